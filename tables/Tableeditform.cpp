/*
 * Shows a `TTableEdit` model in a Qt dialog and turns the user's input into calls on it. Typed
 * cells and dragged sizes go into the model's grid at once and reach the part at the next
 * `Commit`, which runs when the selection moves, the focus leaves or the window is deactivated.
 * Handlers that may change counts, order or captions end with `ShowModel`, which redraws the
 * widgets from the model. The model's `Filling` flag and signal blockers keep that redraw from
 * being taken for user input. The part must be set before the dialog is shown, because showing
 * binds the model and hiding closes the undo step.
 */
#include "tables/Tableeditform.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "run/Printlines.h"
#include "shell/Services.h"
#include "tables/Tabledialogs.h"

namespace quillory {

namespace {

// For captions, labels and hints. Cell texts bypass this conversion, so an edited cell is written
// back in the characters it was shown with.
QString EditText(const std::string& text) { return QString::fromStdString(platform::ToDisplayText(text)); }

}  // namespace

// The data cells of the editor's grid; the header row and column are the view's headers.
class TableEditGridModel final : public QAbstractTableModel {
 public:
  TableEditGridModel(TTableEditF& form, QObject* parent) : QAbstractTableModel(parent), form_(form) {}
  int rowCount(const QModelIndex& parent) const override {
    // A flat table: a valid parent is a cell, and cells have no children. The 1 taken off is the
    // grid's header row.
    return parent.isValid() ? 0 : form_.Model().grid.RowCount() - 1;
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : form_.Model().grid.ColCount() - 1;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // The view counts data cells from 0 while the grid has its headers at 0, so view cell (0, 0)
    // is grid cell (1, 1).
    return QString::fromStdString(form_.Model().grid.Cell(index.column() + 1, index.row() + 1));
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole) return false;
    // This changes the grid alone; the part gets the text at the form's next `Commit`.
    form_.CellEdited(index.column(), index.row(), value.toString().toStdString());
    dataChanged(index, index);
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(orientation == Qt::Horizontal ? TTableEdit::ColumnHeader(section)
                                                                : TTableEdit::RowHeader(section));
  }
  // Needed after any change of the grid's size, since the view caches the counts. A reset also
  // invalidates existing indexes, so `ShowModel` saves the current cell first.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TTableEditF& form_;
};

namespace {

// The object name matters beyond styling: the constructor finds the buttons again by it to connect
// them.
QToolButton* EditButton(const char* name, const char* text, const char* hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(EditText(text));
  button->setToolTip(EditText(hint));
  return button;
}

// A count edit with its up-down of 1..`max`.
QLineEdit* CountEdit(const char* name, const char* upDown, int32_t max, QSpinBox*& spin, QWidget* parent,
                     QHBoxLayout* row) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaximumWidth(48);
  spin = new QSpinBox(parent);
  spin->setObjectName(upDown);
  spin->setRange(1, max);
  // Narrow enough to leave little but the arrows; the number itself is typed and read in the line
  // edit beside it.
  spin->setFixedWidth(18);
  row->addWidget(edit);
  row->addWidget(spin);
  return edit;
}

}  // namespace

// Builds all widgets first and connects them afterwards, as the connections look the buttons up by
// name. No part is bound here; that happens in `showEvent`.
TTableEditF::TTableEditF(QWidget* parent) : QDialog(parent) {
  setObjectName("TTableEditF");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(EditText(model_.caption));
  setMinimumSize(500, 200);
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(EditButton("ConfigBtn", "設定", "表やグラフの表示を設定します。", panel));
  row->addWidget(EditButton("ReadBtn", "読込", "CSVやテキストのファイルから表データを読み込みます。", panel));
  row->addWidget(EditButton("WriteBtn", "保存", "表データをファイルに保存して開きます。", panel));
  row->addWidget(EditButton("ChartTypeBtn1", "表", "表として表示します。", panel));
  row->addWidget(EditButton("ChartTypeBtn2", "折線", "折れ線グラフとして表示します。", panel));
  row->addWidget(EditButton("ChartTypeBtn4", "棒", "棒グラフとして表示します。", panel));
  row->addWidget(new QLabel(EditText("列数"), panel));
  ColCountEdit = CountEdit("ColCountEdit", "ColCountUpDown", TTableEdit::kMaxColumns, ColCountUpDown, panel, row);
  row->addWidget(new QLabel(EditText("行数"), panel));
  RowCountEdit = CountEdit("RowCountEdit", "RowCountUpDown", 999, RowCountUpDown, panel, row);
  row->addStretch(1);
  auto* close = new QPushButton(EditText("閉じる"), panel);
  close->setObjectName("CloseBtn");
  // An auto-default button would be clicked by an Enter that reaches the dialog, closing the
  // editor while the user is entering data.
  close->setAutoDefault(false);
  row->addWidget(close);
  outer->addWidget(panel);
  StringGrid = new QTableView(this);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setToolTip(EditText("表のデータです。スクリプトからは配列変数 D として読み書きできます。"));
  gridModel_ = new TableEditGridModel(*this, this);
  // The view gets its selection model from this call, so the connection to `currentChanged` below
  // has to come later.
  StringGrid->setModel(gridModel_);
  StringGrid->horizontalHeader()->setSectionsMovable(true);
  StringGrid->verticalHeader()->setSectionsMovable(true);
  // Lets the view take over very narrow columns and rows from the grid instead of widening them to
  // the style's minimum.
  StringGrid->horizontalHeader()->setMinimumSectionSize(1);
  StringGrid->verticalHeader()->setMinimumSectionSize(1);
  StringGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  outer->addWidget(StringGrid, 1);
  BuildPopupMenu();

  auto toolButton = [this](const char* name) { return findChild<QToolButton*>(name); };
  connect(toolButton("ConfigBtn"), &QToolButton::clicked, this, [this] { ConfigBtnClick(); });
  connect(toolButton("ReadBtn"), &QToolButton::clicked, this, [this] { ReadBtnClick(); });
  connect(toolButton("WriteBtn"), &QToolButton::clicked, this, [this] { WriteBtnClick(); });
  for (const auto& [name, kind] :
       {std::pair{"ChartTypeBtn1", 1}, std::pair{"ChartTypeBtn2", 2}, std::pair{"ChartTypeBtn4", 4}}) {
    const int32_t button = kind;
    connect(toolButton(name), &QToolButton::clicked, this, [this, button] {
      model_.ChartTypeBtn1Click(button);
      ShowModel();
    });
  }
  // Rejecting hides the dialog, so `hideEvent` still commits the grid; this button does not
  // discard edits.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  for (QLineEdit* edit : {ColCountEdit, RowCountEdit}) {
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CountEditExit(edit); });
  }
  connect(ColCountUpDown, &QSpinBox::valueChanged, this, [this](int value) {
    // Setting the text from code does not emit `editingFinished`, so the new count is applied
    // once, by the call that follows.
    ColCountEdit->setText(QString::number(value));
    CountEditExit(ColCountEdit);
  });
  connect(RowCountUpDown, &QSpinBox::valueChanged, this, [this](int value) {
    RowCountEdit->setText(QString::number(value));
    CountEditExit(RowCountEdit);
  });
  // Both are watched because key presses and focus changes arrive at the view, but mouse releases
  // over the cells arrive at its viewport.
  StringGrid->installEventFilter(this);
  StringGrid->viewport()->installEventFilter(this);
  connect(StringGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Commit(); });
  connect(StringGrid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // The delegate gives this hint when Enter ends an edit. Tab and Escape carry other
            // hints and are left to the view.
            if (hint != QAbstractItemDelegate::SubmitModelCache) return;
            const QModelIndex at = StringGrid->currentIndex();
            // `CellAfterEnter` works in grid positions, so 1 is added on the way in and taken off
            // on the way out.
            const auto [column, row] = model_.CellAfterEnter(at.column() + 1, at.row() + 1);
            StringGrid->setCurrentIndex(gridModel_->index(row - 1, column - 1));
            Commit();
          },
          // After the view has closed the editor itself.
          Qt::QueuedConnection);
  connect(StringGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    // Without the `Filling` test, the sizes that `ShowModel` sets, or that a reset brings, would
    // overwrite the grid's widths. Section 0 is grid column 1.
    if (!model_.Filling) model_.grid.colWidths[static_cast<size_t>(section) + 1] = size;
  });
  connect(StringGrid->verticalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (!model_.Filling) model_.grid.rowHeights[static_cast<size_t>(section) + 1] = size;
  });
  for (QHeaderView* header : {StringGrid->horizontalHeader(), StringGrid->verticalHeader()}) {
    const bool columns = header == StringGrid->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, [this, header, columns](int, int from, int to) {
      // The grid itself moves the cells: the view keeps its sections in order.
      QSignalBlocker block(header);
      header->moveSection(to, from);
      // Dragging the third column to the front arrives as 2 to 0 and moves grid column 3 to 1.
      model_.StringGridMoved(columns, from + 1, to + 1);
      ShowModel();
    });
    // Pending edits reach the part before a header drag can start to reorder the cells.
    connect(header, &QHeaderView::sectionPressed, this, [this] { Commit(); });
  }
}

TTableEditF::~TTableEditF() = default;

// Needs `StringGrid` to exist already, as the menu is attached to it at the end.
void TTableEditF::BuildPopupMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("PopupMenu1");
  const std::pair<const char*, const char*> fills[] = {{"ClaerAllDataMItem", "全ﾃﾞｰﾀｸをﾘｱ(&C)"},
                                                       {"SetRandDataMItem", "0～99の乱数を設定(&R)"},
                                                       {"Set0ToNDataMItem", "0～N-1の値を設定(&0)"},
                                                       {"Set1ToNDataMItem", "1～Nの値を設定(&1)"},
                                                       {"SetN2Data", "-N/2～N/2の値を設定(&2)"}};
  // Runs parallel to `fills`: the same index gives the text and the action. A new fill needs an
  // entry at the same place in both, since the loop takes its length from `fills` alone.
  const TTableEdit::Fill kinds[] = {TTableEdit::Fill::ClearAll, TTableEdit::Fill::Random, TTableEdit::Fill::ZeroToN,
                                    TTableEdit::Fill::OneToN, TTableEdit::Fill::MinusHalfToHalf};
  for (size_t i = 0; i < std::size(fills); ++i) {
    QAction* action = menu->addAction(EditText(fills[i].second));
    action->setObjectName(fills[i].first);
    const TTableEdit::Fill fill = kinds[i];
    connect(action, &QAction::triggered, this, [this, fill] {
      model_.FillCells(fill);
      ShowModel();
    });
  }
  menu->addSeparator()->setObjectName("N1");
  QAction* reset = menu->addAction(EditText("幅と高さを初期化(&I)"));
  reset->setObjectName("ResetRowColSizeMItem");
  connect(reset, &QAction::triggered, this, [this] {
    model_.ResetRowColSize();
    ShowModel();
  });
  // A scroll area reports this position relative to its viewport, so the viewport does the
  // mapping.
  connect(StringGrid, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(StringGrid->viewport()->mapToGlobal(at)); });
}

void TTableEditF::ShowModel() {
  // The old value is put back at the end rather than false, because `showEvent` calls this with
  // the flag already set and needs it to stay set.
  const bool filling = model_.Filling;
  model_.Filling = true;
  setWindowTitle(EditText(model_.caption));
  StringGrid->setVisible(model_.gridVisible);
  const QModelIndex current = StringGrid->currentIndex();
  {
    // Keeps the reset and the restored current cell from triggering `Commit` while the view is
    // half rebuilt.
    QSignalBlocker block(StringGrid->selectionModel());
    gridModel_->Reset();
    // The old cell is clamped to the new size: with row 7 current and 4 rows left, row 3 becomes
    // current.
    if (current.isValid())
      StringGrid->setCurrentIndex(gridModel_->index(std::min(current.row(), gridModel_->rowCount({}) - 1),
                                                    std::min(current.column(), gridModel_->columnCount({}) - 1)));
  }
  const TableEditGrid& grid = model_.grid;
  // Index 0 of the grid's sizes belongs to the header column and row, which the view keeps as
  // separate header widgets.
  StringGrid->verticalHeader()->setFixedWidth(grid.colWidths[0]);
  StringGrid->horizontalHeader()->setFixedHeight(grid.rowHeights[0]);
  for (int32_t c = 1; c < grid.ColCount(); ++c) StringGrid->setColumnWidth(c - 1, grid.colWidths[static_cast<size_t>(c)]);
  for (int32_t r = 1; r < grid.RowCount(); ++r) StringGrid->setRowHeight(r - 1, grid.rowHeights[static_cast<size_t>(r)]);
  for (auto [edit, spin, value] : {std::tuple{ColCountEdit, ColCountUpDown, model_.colCountPosition},
                                   std::tuple{RowCountEdit, RowCountUpDown, model_.rowCountPosition}}) {
    // Unblocked, `setValue` would emit `valueChanged`, which applies the count and calls this
    // method again.
    QSignalBlocker blockEdit(edit), blockSpin(spin);
    edit->setText(QString::number(value));
    spin->setValue(value);
  }
  model_.Filling = filling;
}

// Refreshes the title but not the grid, so it can run on each move of the selection without
// resetting the view and the cell being worked in.
void TTableEditF::Commit() {
  model_.CommitGrid();
  setWindowTitle(EditText(model_.caption));
}

void TTableEditF::CellEdited(int32_t column, int32_t row, const std::string& text) {
  model_.grid.SetCell(column + 1, row + 1, text);
}

// Which edit was left decides between columns and rows. The redraw then replaces the typed text
// with the count the model holds.
void TTableEditF::CountEditExit(QLineEdit* edit) {
  model_.CountEditExit(edit == ColCountEdit, edit->text().toStdString());
  ShowModel();
}

void TTableEditF::ConfigBtnClick() {
  // Committed first so that the settings dialog works on the part with the latest cells.
  model_.CommitGrid();
  if (model_.Part != nullptr && model_.Part->kind == kindTable && model_.TableData != nullptr) {
    ShowTableConfigDialog(*model_.Part);
    model_.ConfigClosed();
  }
  ShowModel();
}

void TTableEditF::ReadBtnClick() {
  model_.CommitGrid();
  if (model_.Part == nullptr) return;
  const platform::WindowId id = platform::IdOf(this);
  // The editor stays above other windows and could cover the file dialog, so this is lifted while
  // the dialog runs and set again on both outcomes. The early return stands before it for that
  // reason.
  platform::Ui().SetStayOnTop(id, false);
  platform::FileDialogRequest request;
  request.title = "表データを開く";
  request.filter = "ﾃｷｽﾄ,CSVﾌｧｲﾙ (*.txt,*csv)|*.txt;*.csv|全てのﾌｧｲﾙ (*.*)|*.*";
  request.defaultExt = ".csv";
  request.initialFolder = ShellService().DataFolder();
  // A cancelled dialog leaves the table as it was.
  if (platform::Ui().RunFileDialog(request) && !request.files.empty()) model_.ReadFile(request.files.front());
  platform::Ui().SetStayOnTop(id, true);
  ShowModel();
}

void TTableEditF::WriteBtnClick() {
  model_.CommitGrid();
  if (model_.Part == nullptr) return;
  const platform::WindowId id = platform::IdOf(this);
  platform::Ui().SetStayOnTop(id, false);
  platform::FileDialogRequest request;
  request.save = true;
  request.title = "表データを保存";
  request.filter = "ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt|CSVﾌｧｲﾙ (*.csv)|*.csv";
  request.defaultExt = ".txt";
  // The part's name is offered as the file name.
  request.fileName = model_.Part->name;
  if (platform::Ui().RunFileDialog(request) && !request.files.empty()) model_.WriteFile(request.files.front());
  platform::Ui().SetStayOnTop(id, true);
  ShowModel();
}

bool TTableEditF::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit == ColCountEdit || edit == RowCountEdit) {
    if (event->type() == QEvent::MouseButtonRelease) {
      // Selects the whole number after a click, so that typing replaces it.
      edit->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int32_t n = LeadingInteger(edit->text().toStdString());
        // Up turns 5 into 6 and Down turns it into 4. The count is applied at once, and the key is
        // consumed.
        edit->setText(QString::number(key == Qt::Key_Up ? n + 1 : n - 1));
        CountEditExit(edit);
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CountEditExit(edit);
        // Consumed here, so the Enter does not travel on to the dialog.
        return true;
      }
    }
    return false;
  }
  // An Enter that a cell's editor passes on is the one the delegate's close moves on.
  QWidget* focus = QApplication::focusWidget();
  // True while the focus is inside the grid, as in an open cell editor. Handling Enter then as
  // well would move the current cell twice, here and in the `closeEditor` handler.
  const bool editing = focus != nullptr && focus != StringGrid && StringGrid->isAncestorOf(focus);
  if (watched == StringGrid && event->type() == QEvent::KeyPress && !editing) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const QModelIndex at = StringGrid->currentIndex();
      const auto [column, row] = model_.CellAfterEnter(at.column() + 1, at.row() + 1);
      StringGrid->setCurrentIndex(gridModel_->index(row - 1, column - 1));
      Commit();
      return true;
    }
  }
  // Commits on mouse release and focus loss without consuming the event, so the view still does
  // its own work.
  if (watched == StringGrid->viewport() && event->type() == QEvent::MouseButtonRelease) Commit();
  if (watched == StringGrid && event->type() == QEvent::FocusOut) Commit();
  return false;
}

void TTableEditF::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Goes on only when the window has just lost activation; gaining it changes nothing.
  if (event->type() != QEvent::ActivationChange || isActiveWindow()) return;
  QWidget* focused = focusWidget();
  // A count typed but not yet confirmed is applied before the user works in another window. The
  // comparison just made proves the widget is a line edit, so the cast holds.
  if (focused == ColCountEdit || focused == RowCountEdit) CountEditExit(static_cast<QLineEdit*>(focused));
  Commit();
}

void TTableEditF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const platform::WindowId id = platform::IdOf(this);
  platform::Ui().SetStayOnTop(id, true);
  PlaceFormAtCursor(id);
  // Binds the model and fills its grid, so it has to come before `ShowModel`. The flag then stays
  // set until the first cell is current, which keeps the setup's section sizes out of the grid.
  model_.FormShow();
  model_.Filling = true;
  ShowModel();
  if (StringGrid->isVisible()) {
    StringGrid->setFocus();
    StringGrid->setCurrentIndex(gridModel_->index(0, 0));
  }
  model_.Filling = false;
}

void TTableEditF::hideEvent(QHideEvent* event) {
  // The last edits must be in the part before `FormHide` saves it and makes the undo step.
  model_.CommitGrid();
  model_.FormHide();
  QDialog::hideEvent(event);
}

// `width` and `height` go both ways: positive values size the dialog, others leave its default,
// and the final size is handed back for the next opening. `part` must outlive the call, as the
// model keeps a pointer to it.
void ShowTableEditDialog(TObj& part, int32_t& width, int32_t& height) {
  auto form = std::make_unique<TTableEditF>(QApplication::activeWindow());
  form->Model().Part = &part;
  if (width > 0 && height > 0) form->resize(width, height);
  ShowModalTracked(platform::IdOf(form.get()));
  width = form->width();
  height = form->height();
}

}  // namespace quillory
