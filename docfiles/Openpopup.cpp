// `KROpenPopupMenu`: the file-list board's menu of one entry. Each item's action is named as the form's
// item; the item states follow the entry the menu opens for.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPoint>
#include <memory>

#include "docfiles/Listboard.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kListCloseBoardWindow = 10;

// A null `name` marks a separator row, whose `caption` and `item` are not read. Elsewhere `name`
// becomes the action's object name.
struct ListPopupRow {
  const char* name;
  const char* caption;
  ListMenuItem item;
};

const ListPopupRow kListOperationRows[] = {
    {"OpenMenuItem", "開く(&O)", ListMenuItem::Open},
    {"OpenNewWindowMenuItem", "新しいｳｨﾝﾄﾞｳで開く(&W)", ListMenuItem::OpenNewWindow},
    {nullptr, "-", ListMenuItem::None},
    {"DeleteMenuItem", "削除・ゴミ箱に移動(&D)", ListMenuItem::Delete},
    {"ChangeFileNameMItem", "ﾌｧｲﾙ名の変更・日時更新(&M)", ListMenuItem::Rename},
    {"MakeShortCutMItem", "ｼｮｰﾄｶｯﾄをﾃﾞｽｸﾄｯﾌﾟに作成(&S)", ListMenuItem::Shortcut},
};

// `None`, or a value without a case, gives false, so a row added without its case here stays
// greyed out.
bool ListEnabledFor(const ListMenuStates& states, ListMenuItem item) {
  switch (item) {
    case ListMenuItem::Open:
      return states.open;
    case ListMenuItem::OpenNewWindow:
      return states.openNewWindow;
    case ListMenuItem::Delete:
      return states.remove;
    case ListMenuItem::Rename:
      return states.rename;
    case ListMenuItem::Shortcut:
      return states.shortcut;
    case ListMenuItem::None:
      break;
  }
  return false;
}

}  // namespace

// The states are read once, while the menu is built, so a menu kept for longer would show old
// ones. The caller owns the menu, and the menu owns its actions.
std::unique_ptr<QMenu> CreateListPopupMenu(TObj* part) {
  auto menu = std::make_unique<QMenu>();
  menu->setObjectName("KROpenPopupMenu");
  const ListMenuStates states = ListMenuStatesFor(part);
  for (const ListPopupRow& row : kListOperationRows) {
    if (row.name == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(row.caption));
    action->setObjectName(row.name);
    action->setEnabled(ListEnabledFor(states, row.item));
    const ListMenuItem item = row.item;
    // `part` is held as a bare pointer and must outlive the menu. It is set as the context first
    // because `RunListOperation` is given only the item.
    QObject::connect(action, &QAction::triggered, [part, item] {
      SetListContextPart(part);
      RunListOperation(item);
    });
  }
  // The lookup goes by object name, so it must follow the loop and match the table's spelling;
  // otherwise it yields null and no entry is the default.
  menu->setDefaultAction(menu->findChild<QAction*>("OpenMenuItem"));
  menu->addSeparator();
  QAction* reload = menu->addAction(QString::fromUtf8("最新の情報に更新(&R)"));
  reload->setObjectName("ReLoadMItem");
  QObject::connect(reload, &QAction::triggered, [] { ReloadFileList(); });
  QAction* exit = menu->addAction(QString::fromUtf8("終了(&Q)"));
  exit->setObjectName("ExitMenuItem");
  QObject::connect(exit, &QAction::triggered, [] { ShellService().PostCommand(kListCloseBoardWindow, nullptr, 0); });
  return menu;
}

// `x` and `y` are global screen coordinates. `exec` blocks until the menu closes, which keeps the
// local menu alive while a chosen action runs.
void PopupListMenu(TObj* part, int32_t x, int32_t y) {
  const std::unique_ptr<QMenu> menu = CreateListPopupMenu(part);
  menu->exec(QPoint(x, y));
}

}  // namespace quillory
