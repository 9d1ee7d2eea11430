/*
 * Connects a Qt grid, type buttons and check boxes to the table model. User input goes into the
 * model first, and ShowModel then writes its caption, headers and sizes back to the widgets. The
 * widget grid has no header cells of its own, so a widget index is one less than the model's.
 * Writing back happens under signal blockers, so that it is not taken for new input. A type button
 * or Enter in the grid builds the part and closes the dialog, and ShowAddTableDialog hands the
 * result to its caller.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "tables/Addtable.h"
#include "tables/Addtableform.h"
#include "tables/Tabledialogs.h"

namespace quillory {
namespace {

QString AddText(const std::string& text) { return QString::fromStdString(platform::ToDisplayText(text)); }

}  // namespace

// Widgets are created with the dialog as parent and Qt deletes them with it, so the raw member
// pointers own nothing.
TAddTableObjF::TAddTableObjF(TObj& parent, QWidget* owner) : QDialog(owner), model_(parent) {
  setObjectName("TAddTableObjF");
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  auto* outer = new QVBoxLayout(this);
  auto* label = new QLabel(AddText("ｸﾘｯｸかﾄﾞﾗｯｸﾞで範囲を指定して種類ﾎﾞﾀﾝを押して下さい。枠ｻｲｽﾞもﾄﾞﾗｯｸﾞで変更出来ます。"), this);
  label->setObjectName("Label1");
  outer->addWidget(label);
  TableStrGrid = new QTableWidget(TAddTableObj::kRows - 1, TAddTableObj::kColumns - 1, this);
  TableStrGrid->setObjectName("TableStrGrid");
  TableStrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableStrGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  TableStrGrid->horizontalHeader()->setDefaultSectionSize(TAddTableObj::kColumnWidth);
  TableStrGrid->verticalHeader()->setDefaultSectionSize(TAddTableObj::kRowHeight);
  TableStrGrid->horizontalHeader()->setSectionsMovable(true);
  TableStrGrid->verticalHeader()->setSectionsMovable(true);
  // Lets eventFilter see Enter before the grid handles the key itself.
  TableStrGrid->installEventFilter(this);
  outer->addWidget(TableStrGrid, 1);
  auto* buttons = new QGridLayout;
  const std::pair<const char*, const char*> names[] = {{"TableObjBtn2", "表 [  ]"},  {"TableObjBtn3", "表 [0]"},
                                                       {"GraphObjBtn2", "折れ線"},    {"AreaGraphObjBtn2", "面ｸﾞﾗﾌ"},
                                                       {"BarGraphObjBtn2", "棒ｸﾞﾗﾌ"}, {"CircleGraphObjBtn2", "円ｸﾞﾗﾌ"}};
  // Runs parallel to `names`: the same index gives a button's name, its text and its kind, so both
  // lists must keep one order.
  const TAddTableObj::Button kinds[] = {TAddTableObj::Button::Table, TAddTableObj::Button::NumberedTable,
                                        TAddTableObj::Button::Line,  TAddTableObj::Button::Area,
                                        TAddTableObj::Button::Bar,   TAddTableObj::Button::Pie};
  for (size_t i = 0; i < std::size(names); ++i) {
    auto* button = new QPushButton(AddText(names[i].second), this);
    button->setObjectName(names[i].first);
    // Push buttons in a QDialog are auto-default otherwise, and Enter could then press one of
    // them.
    button->setAutoDefault(false);
    buttons->addWidget(button, 0, static_cast<int>(i));
    const TAddTableObj::Button kind = kinds[i];
    // The kind is captured by value, since the array is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, kind] { TableObjBtnClick(kind); });
  }
  outer->addLayout(buttons);
  auto* bottom = new QHBoxLayout;
  InputEnableCBox = new QCheckBox(AddText("ドラッグやキー入力での値の入力有効"), this);
  InputEnableCBox->setObjectName("InputEnableCBox");
  InputEnableCBox->setChecked(true);
  MinLabelCBox = new QCheckBox(AddText("グラフの最小値を表示"), this);
  MinLabelCBox->setObjectName("MinLabelCBox");
  MinLabelCBox->setChecked(true);
  auto* cancel = new QPushButton(AddText("キャンセル"), this);
  cancel->setObjectName("CancelBtn");
  cancel->setAutoDefault(false);
  bottom->addWidget(InputEnableCBox);
  bottom->addWidget(MinLabelCBox);
  bottom->addStretch(1);
  bottom->addWidget(cancel);
  outer->addLayout(bottom);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(TableStrGrid, &QTableWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  // The selection change of the mouse press has already stored the clicked cell in the model. The
  // model may widen it to a block from the first cell, which is then marked in the grid.
  connect(TableStrGrid, &QTableWidget::cellClicked, this, [this] {
    model_.TableStrGridClick();
    SelectModelRange();
    ShowModel();
  });
  connect(TableStrGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) { model_.colWidths[static_cast<size_t>(section) + 1] = size; });
  connect(TableStrGrid->verticalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) { model_.rowHeights[static_cast<size_t>(section) + 1] = size; });
  for (QHeaderView* header : {TableStrGrid->horizontalHeader(), TableStrGrid->verticalHeader()}) {
    const bool columns = header == TableStrGrid->horizontalHeader();
    // The move is undone in the header and carried out in the model's sizes instead. Moving
    // section 0 to 2 with sizes 60, 45, 50 gives 45, 50, 60. The blocker keeps the move back from
    // arriving here as another move.
    connect(header, &QHeaderView::sectionMoved, this, [this, header, columns](int, int from, int to) {
      // The moved size goes with its place; the headers keep naming places.
      QSignalBlocker block(header);
      header->moveSection(to, from);
      auto& sizes = columns ? model_.colWidths : model_.rowHeights;
      const int32_t size = sizes[static_cast<size_t>(from) + 1];
      // Both positions are offset by one for the header slot. Inserting after the erase puts the
      // size at index `to` in either direction of movement.
      sizes.erase(sizes.begin() + from + 1);
      sizes.insert(sizes.begin() + to + 1, size);
      ShowModel();
    });
  }
  ShowModel();
  // The window is made at the size it shows at: made at another and sized as it shows, the window system
  // could still report one of the passing sizes after the show, and the dialog would keep that one.
  ensurePolished();
  resize(sizeHint());
}

// With nothing marked the model falls back to the first data cell. Otherwise the first range alone
// is used, which relies on the contiguous selection mode set in the constructor.
void TAddTableObjF::SelectionChanged() {
  const QList<QTableWidgetSelectionRange> ranges = TableStrGrid->selectedRanges();
  if (ranges.isEmpty()) {
    model_.SetSelection(1, 1, 1, 1);
  } else {
    const QTableWidgetSelectionRange& range = ranges.front();
    model_.SetSelection(range.leftColumn() + 1, range.topRow() + 1, range.rightColumn() + 1, range.bottomRow() + 1);
  }
  ShowModel();
}

// Needed after each change of the model, whose caption and headers are plain strings that notify
// nobody.
void TAddTableObjF::ShowModel() {
  setWindowTitle(AddText(model_.caption));
  QStringList columns, rows;
  for (const std::string& h : model_.columnHeaders) columns << AddText(h);
  for (const std::string& h : model_.rowHeaders) rows << AddText(h);
  TableStrGrid->setHorizontalHeaderLabels(columns);
  TableStrGrid->setVerticalHeaderLabels(rows);
  // Setting widths and heights would emit sectionResized, whose handlers write into the very sizes
  // being read here.
  QSignalBlocker blockColumns(TableStrGrid->horizontalHeader()), blockRows(TableStrGrid->verticalHeader());
  for (int c = 1; c < TAddTableObj::kColumns; ++c)
    TableStrGrid->setColumnWidth(c - 1, model_.colWidths[static_cast<size_t>(c)]);
  for (int r = 1; r < TAddTableObj::kRows; ++r)
    TableStrGrid->setRowHeight(r - 1, model_.rowHeights[static_cast<size_t>(r)]);
}

// Without the blocker, clearSelection would reach SelectionChanged with no range and reset the
// model to the first cell before its range is read below. Qt takes the range as top, left, bottom,
// right.
void TAddTableObjF::SelectModelRange() {
  QSignalBlocker block(TableStrGrid);
  TableStrGrid->clearSelection();
  TableStrGrid->setRangeSelected(
      QTableWidgetSelectionRange(model_.top - 1, model_.left - 1, model_.bottom - 1, model_.right - 1), true);
}

void TAddTableObjF::TableObjBtnClick(TAddTableObj::Button button) {
  // The check boxes have no handlers of their own; their state enters the model here and so has to
  // be copied before the part is built.
  model_.inputEnable = InputEnableCBox->isChecked();
  model_.minLabel = MinLabelCBox->isChecked();
  model_.TableObjBtnClick(button);
  accept();
}

// Return and the keypad's Enter both make a plain table, and returning true stops further handling
// of the key. Other events take the base class's path.
bool TAddTableObjF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TableStrGrid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TableObjBtnClick(TAddTableObj::Button::Table);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TAddTableObjF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const platform::WindowId id = platform::IdOf(this);
  platform::Ui().SetStayOnTop(id, true);
  PlaceFormAtCursor(id);
  // Each showing starts again from the first data cell; the grid is marked to match afterwards.
  model_.FormShow();
  SelectModelRange();
  // NoUpdate moves the current cell without touching the selection just made.
  TableStrGrid->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
  ShowModel();
  TableStrGrid->setFocus();
}

// The result is read before the form, and the model inside it, is destroyed on return. It is null
// when no type was chosen, for example after Cancel; the form does not delete the part.
TObj* ShowAddTableDialog(TObj& parent) {
  auto form = std::make_unique<TAddTableObjF>(parent, QApplication::activeWindow());
  ShowModalTracked(platform::IdOf(form.get()));
  return form->Model().result;
}

}  // namespace quillory
