// The board's context menu shown as a Qt menu over its model. Shortcut texts stand beside the captions
// only: the menu registers no shortcuts, the board keys carry them out.
#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include "whiteboard/Krpopupmenu.h"

namespace quillory {
namespace {

QString MenuText(const TMenuItem& item) {
  QString text = QString::fromStdString(item.caption);
  if (!item.shortcut.empty()) text += '\t' + QString::fromStdString(item.shortcut);
  return text;
}

void AddMenuItems(QMenu& menu, TMenuItem& model);

void AddMenuAction(QMenu& menu, TMenuItem& item) {
  if (item.IsSeparator()) {
    menu.addSeparator();
    return;
  }
  if (!item.items.empty()) {
    QMenu* submenu = menu.addMenu(QString::fromStdString(item.caption));
    submenu->setObjectName(QString::fromStdString(item.name));
    submenu->menuAction()->setObjectName(QString::fromStdString(item.name));
    submenu->setEnabled(item.enabled);
    AddMenuItems(*submenu, item);
    return;
  }
  QAction* action = menu.addAction(MenuText(item));
  action->setObjectName(QString::fromStdString(item.name));
  action->setEnabled(item.enabled);
  action->setCheckable(item.checked);
  action->setChecked(item.checked);
  action->setToolTip(QString::fromStdString(item.hint));
  if (item.isDefault) menu.setDefaultAction(action);
  QObject::connect(action, &QAction::triggered, action, [&item] {
    if (item.onClick) item.onClick(item);
  });
}

// One button of the page grid; a click closes the whole menu before the item's handler runs.
QToolButton* MakeGridButton(TMenuItem& item) {
  auto* button = new QToolButton;
  QString text = QString::fromStdString(item.caption);
  if (!item.shortcut.empty()) text += "    " + QString::fromStdString(item.shortcut);
  button->setText(text);
  button->setObjectName(QString::fromStdString(item.name));
  button->setToolTip(QString::fromStdString(item.hint));
  button->setAutoRaise(true);
  button->setEnabled(item.enabled);
  button->setCheckable(item.checked);
  button->setChecked(item.checked);
  if (item.isDefault) {
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
  }
  QObject::connect(button, &QToolButton::clicked, button, [&item] {
    QWidget* popup = nullptr;
    while ((popup = QApplication::activePopupWidget()) != nullptr && popup->close()) {
    }
    if (item.onClick) item.onClick(item);
  });
  return button;
}

// The items from `first` on, a column each from a column break to the next.
void AddItemGrid(QMenu& menu, TMenuItem& model, size_t first) {
  auto* grid = new QWidget;
  grid->setObjectName("PageGrid");
  auto* layout = new QGridLayout(grid);
  layout->setSpacing(0);
  int column = 0, row = 0;
  for (size_t i = first; i < model.items.size(); ++i) {
    TMenuItem& item = *model.items[i];
    if (item.breakBefore && row > 0) {
      ++column;
      row = 0;
    }
    layout->addWidget(MakeGridButton(item), row++, column, Qt::AlignLeft);
  }
  auto* action = new QWidgetAction(&menu);
  action->setDefaultWidget(grid);
  menu.addAction(action);
}

// A menu whose items break into columns shows the items after its last separator as a grid.
void AddMenuItems(QMenu& menu, TMenuItem& model) {
  size_t gridStart = 0;
  bool breaks = false;
  for (size_t i = 0; i < model.items.size(); ++i) {
    if (model.items[i]->IsSeparator()) gridStart = i + 1;
    breaks = breaks || model.items[i]->breakBefore;
  }
  if (!breaks) gridStart = model.items.size();
  for (size_t i = 0; i < gridStart; ++i) AddMenuAction(menu, *model.items[i]);
  if (gridStart < model.items.size()) AddItemGrid(menu, model, gridStart);
}

}  // namespace

std::unique_ptr<QMenu> BuildPopupQMenu(TMenuItem& menu) {
  auto shown = std::make_unique<QMenu>();
  shown->setObjectName(QString::fromStdString(menu.name));
  AddMenuItems(*shown, menu);
  return shown;
}

void PopupKRPopupMenu(TMenuItem& menu, int32_t x, int32_t y) {
  const std::unique_ptr<QMenu> shown = BuildPopupQMenu(menu);
  shown->exec(QPoint(x, y));
}

}  // namespace quillory
