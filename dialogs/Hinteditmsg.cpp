// The message list of the part-information window: errors and variables, jumps, watches, references,
// traces and the variable drag.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "dialogs/Hinteditform.h"
#include "dialogs/Services.h"
#include "platform/qt/Qtkeys.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Diagnostics.h"
#include "script/Parser.h"
#include "shell/Services.h"

namespace quillory {

// Draws a message line in the colour its first character chooses.
class HintEditItemDelegate final : public QStyledItemDelegate {
 public:
  explicit HintEditItemDelegate(THintEditF& form) : QStyledItemDelegate(&form), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    form_.PaintMessageItem(*painter, option.rect, index.data().toString(),
                           (option.state & QStyle::State_Selected) != 0);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row height comes from the form, since SetTextSize decides it, and only the width from
    // the base class, so a size of 15 gives rows 17 high.
    return {QStyledItemDelegate::sizeHint(option, index).width(), form_.messageItemHeight_};
  }

 private:
  THintEditF& form_;
};

namespace {

// Width in pixels of the strip at the list's left edge where a left or middle press toggles a
// watch: x = 15 still toggles, x = 16 only selects the line.
constexpr int kHintWatchMargin = 15;

}  // namespace

void THintEditF::PaintMessageItem(QPainter& painter, const QRect& rect, const QString& text,
                                  bool selected) const {
  painter.fillRect(rect, selected ? palette().highlight() : palette().base());
  QColor colour = selected ? QColor(Qt::white) : QColor(Qt::black);
  bool bold = false;
  // An empty line has no first character to read, so it gets a null one, which matches no marker
  // and leaves the line plain. The marker is not stripped; it is drawn with the rest of the text.
  const QChar first = text.isEmpty() ? QChar() : text.at(0);
  if (first == '*') {
    // A selected line takes a lighter shade of its colour, so that errors stay readable on the
    // highlight background.
    colour = selected ? QColor(255, 224, 224) : QColor(Qt::red);
  } else if (first == '-') {
    colour = selected ? QColor(0, 255, 0) : QColor(0, 128, 0);
  } else if (first == '?') {
    // The question mark is the one ToggleWatch writes into a line's first character, so watched
    // variables show in bold.
    bold = true;
  }
  QFont font = MsgListBox->font();
  font.setBold(bold);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
}

void THintEditF::SetTextSize(int32_t size) {
  for (QWidget* control :
       {static_cast<QWidget*>(ObjMemo), static_cast<QWidget*>(EquMemo), static_cast<QWidget*>(MsgListBox)}) {
    QFont font = control->font();
    font.setPixelSize(size);
    control->setFont(font);
  }
  messageItemHeight_ = size + 2;
  // The rows keep their old heights until they are laid out again, so the new item height needs
  // this call to take effect.
  MsgListBox->doItemsLayout();
}

void THintEditF::UpdateMessageList() {
  // Runs only while the board runs, the window is visible and the bound part is live; otherwise
  // the list, the caption and the kept lines stay as they were.
  if (!ModeFlags().BoardRunning || !isVisible() || !Live()) return;
  // The delegate is installed on the first refresh and recognised by its type afterwards, so later
  // refreshes create no second one. The list's own dragging is switched off because MsgListMouse
  // starts the drags itself.
  if (MsgListBox->itemDelegate() == nullptr ||
      dynamic_cast<HintEditItemDelegate*>(MsgListBox->itemDelegate()) == nullptr) {
    MsgListBox->setItemDelegate(new HintEditItemDelegate(*this));
    MsgListBox->setDragEnabled(false);
  }
  const QString caption = QString::fromUtf8("部品情報 - ") + QString::fromStdString(part_->GetPath());
  if (windowTitle() != caption) setWindowTitle(caption);
  watches_.DropGone();
  std::vector<HintMessageLine> lines = HintEditMessageLines(*part_, watches_, errorCount_, &messageCache_);
  const int width = MsgListBox->viewport()->width();
  const int height = MsgListBox->viewport()->height();
  // With the same viewport size and line count the rows are rewritten in place, which keeps the
  // selection and the scroll position. Another shape rebuilds the list, and clearing it drops the
  // current row.
  const bool sameShape = width == lastListWidth_ && height == lastListHeight_ &&
                         MsgListBox->count() == static_cast<int>(lines.size());
  if (sameShape) {
    for (size_t i = 0; i < lines.size(); ++i) {
      // Lines whose text and object have not changed are skipped, so a periodic refresh touches
      // just the rows that differ from the last one.
      if (i < messages_.size() && messages_[i].text == lines[i].text &&
          messages_[i].object == lines[i].object)
        continue;
      MsgListBox->item(static_cast<int>(i))->setText(QString::fromStdString(lines[i].text));
    }
  } else {
    MsgListBox->clear();
    for (const HintMessageLine& l : lines) MsgListBox->addItem(QString::fromStdString(l.text));
  }
  messages_ = std::move(lines);
  lastListWidth_ = width;
  lastListHeight_ = height;
}

void THintEditF::SelectPending() {
  // The request is copied and cleared before it is served, because GoToMessage may store a new one
  // when the line leads to another part. Clearing afterwards would wipe that new request.
  const std::string pending = pendingSelection_;
  pendingSelection_.clear();
  int row = -1;
  // A leading 0 marks a plain row number, as GoToMessage writes it: "04" selects row 4. Other
  // requests are looked up by their text among the lines.
  if (pending[0] == '0') {
    row = static_cast<int>(HintEditLeadingNumber(pending.substr(1)));
  } else {
    row = HintEditPendingLine(messages_, static_cast<size_t>(errorCount_), pending);
  }
  if (row < 0 || row >= MsgListBox->count()) return;
  MsgListBox->setCurrentRow(row);
  GoToMessage(row);
}

void THintEditF::GoToMessage(int index) {
  if (!Live()) return;
  if (index < 0 || index >= static_cast<int>(messages_.size())) index = 0;
  if (messages_.empty()) return;
  lastMessageIndex_ = index;
  if (index == 0) {
    // Setting the position without keeping the anchor drops the selection and leaves the caret
    // where it is.
    QTextCursor cursor = EquMemo->textCursor();
    cursor.setPosition(cursor.position());
    EquMemo->setTextCursor(cursor);
    return;
  }
  TObj* part = part_;
  int32_t line = 1;
  int32_t column = 1;
  int32_t byteLength = 0;
  bool errorLine = false;
  if (index <= errorCount_) {
    const TObj* root = part_;
    while (root->parent != nullptr) root = root->parent;
    const auto& errors = root->scriptRegistry;
    const size_t e = static_cast<size_t>(index - 1);
    if (e >= errors.size()) return;
    part = errors[e].second;
    // The part of an error can be gone by now; the jump is then given up before the pointer is
    // used.
    if (part == nullptr || !HintEditIsLive(part)) return;
    HintEditErrorPlace(errors[e].first, part->GetFullPath(), line, column);
    errorLine = true;
  } else {
    const std::string& text = messages_[static_cast<size_t>(index)].text;
    int32_t packed = 65536 + 1;
    if (text.rfind("if(", 0) == 0) {
      int32_t n = 0;
      for (int i = errorCount_ + 1; i < index; ++i)
        if (messages_[static_cast<size_t>(i)].text.rfind("if(", 0) == 0) ++n;
      packed = FindIfCondition(*part_, n, byteLength);
    } else if (text.find('=') != std::string::npos) {
      const QTextCursor cursor = EquMemo->textCursor();
      // The source holds two characters per line end where the editor counts one.
      const QString before = EquMemo->toPlainText().left(cursor.selectionEnd());
      // Each line before the cursor adds one byte for the line end the editor leaves out. With the
      // cursor at the end of "a=1" and "b" on two lines, 5 bytes plus block number 1 give 6.
      const int32_t position = static_cast<int32_t>(before.toUtf8().size()) + cursor.block().blockNumber();
      packed = FindNameInSource(*part_, HintEditVariableReference(text), position, byteLength);
      if (packed < 0) {
        packed = 65536 + 1;
        byteLength = 0;
      }
    }
    line = packed / 65536;
    column = packed % 65536;
  }
  if (part != part_) {
    // An error keeps its row number in the other part's list, because the index counts entries of
    // the shared root registry. The number is stored before the switch, so SelectPending finds it
    // however soon it runs.
    pendingSelection_ = "0" + std::to_string(index);
    if (SelectPartHook) {
      SelectPartHook(*part);
    } else {
      RunService().SetActivePart(part);
    }
    return;
  }
  const std::u16string text = EquMemo->toPlainText().toStdU16String();
  int32_t lineEnd = 0;
  const int32_t at = HintEditEditorPosition(text, std::max(line, 1), std::max(column, 1), lineEnd);
  if (errorLine) {
    // The token's byte offset in the source: its line's start plus the column.
    const std::string& source = part_->scriptData.script;
    size_t start = 0;
    for (int32_t l = 1; l < line && start != std::string::npos; ++l) {
      start = source.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    byteLength =
        start == std::string::npos ? 0 : GetTokenLengthAt(*part_, static_cast<int32_t>(start) + column);
  }
  QTextCursor cursor = EquMemo->textCursor();
  // The first call puts the anchor at the start of the place, the second moves only the caret, so
  // the text between them becomes selected.
  cursor.setPosition(at);
  cursor.setPosition(at + HintEditCharLength(text, at, byteLength), QTextCursor::KeepAnchor);
  EquMemo->setTextCursor(cursor);
}

void THintEditF::ToggleWatch(int index) {
  if (!Live() || index < errorCount_ || index >= static_cast<int>(messages_.size())) return;
  HintMessageLine& line = messages_[static_cast<size_t>(index)];
  TObj* part = nullptr;
  int32_t code = 0;
  std::string name;
  if (!HintEditWatchOfLine(*part_, line.object, part, code, name)) return;
  // Read before the toggle, since the mark written below has to show the state after it.
  const bool watched = watches_.Contains(part, code, name);
  // An if line has no marker column; its first character belongs to the text and must not be
  // overwritten.
  if (line.text.rfind("if(", 0) != 0 && !line.text.empty()) {
    // A line that becomes watched gets the question mark, unless its code is 31 or more; then it
    // stays blank though the watch is still toggled. The kept line and the shown item change
    // together, because UpdateMessageList compares against the kept text.
    line.text[0] = !watched && (code == 0 || code < 31) ? '?' : ' ';
    MsgListBox->item(index)->setText(QString::fromStdString(line.text));
  }
  watches_.Toggle(part, code, name);
}

std::vector<std::string> THintEditF::ReferenceLines(int index) {
  if (!Live() || index <= errorCount_ || index >= static_cast<int>(messages_.size())) return {};
  const std::string& text = messages_[static_cast<size_t>(index)].text;
  if (text.rfind("if(", 0) == 0) return {};
  return HintEditReferenceLines(text, referenceBase_);
}

void THintEditF::ReferenceClick(const std::string& caption) {
  if (!Live()) return;
  std::string pending;
  TObj* target = HintEditResolveReference(*part_, caption, referenceBase_, pending);
  if (target == nullptr) return;
  pendingSelection_ = pending;
  if (SelectPartHook) {
    SelectPartHook(*target);
  } else {
    RunService().SetActivePart(target);
  }
}

int32_t THintEditF::PrintErrorTrace(TExecDM& interp, int32_t depth, const std::string& message) {
  return HintEditWriteTrace(interp, depth, message);
}

void THintEditF::TraceWatchedChange(TExecDM& interp, const std::string& name, int32_t flags, TObj* target,
                                    TValData* value, int32_t depth) {
  const int32_t code = EntrySysCode(flags);
  const bool system = code != 0 && !IsUserVariable(flags);
  // A system variable is watched by the part it belongs to and its code, with an empty name; a
  // user variable by its value's owner and its name, with code 0. A user variable without a value
  // has no owner and writes no trace.
  TObj* part = system ? target : (value != nullptr ? value->owner : nullptr);
  if (part == nullptr || !watches_.Contains(part, system ? code : 0, system ? std::string() : name)) return;
  PrintErrorTrace(
      interp, depth,
      " ( " + FormatVariableValue(name, flags, system ? nullptr : value, system ? target : nullptr) + " )");
}

bool THintEditF::BeginVariableDrag(int index) {
  // The old payload goes first, so a refused start leaves nothing behind that a drop could take.
  drag_ = {};
  if (!Live() || index < errorCount_ || index >= static_cast<int>(messages_.size())) return false;
  drag_ = HintEditDragOfLine(*part_, messages_[static_cast<size_t>(index)]);
  return drag_.part != nullptr;
}

void THintEditF::VariableDropped() {
  drag_.name.clear();
  UpdateDisplay();
}

bool THintEditF::MsgListKey(QKeyEvent& event) {
  if (ForwardKey(event)) return true;
  const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
  if (event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
    GoToMessage(MsgListBox->currentRow());
    return true;
  }
  if (ctrl && event.key() == Qt::Key_F) {
    DialogsService().ShowFindObj(true);
    return true;
  }
  if (ctrl && event.key() == Qt::Key_S) {
    ShellService().PostCommand(8, nullptr, 0);
    return true;
  }
  if (event.key() == Qt::Key_Up || event.key() == Qt::Key_Down || event.key() == Qt::Key_PageUp ||
      event.key() == Qt::Key_PageDown || event.key() == Qt::Key_Home || event.key() == Qt::Key_End) {
    // The list moves first; the new line is jumped to when it differs from the last one.
    static_cast<QObject*>(MsgListBox)->removeEventFilter(this);
    // The filter is off while the key is sent, because the event would otherwise come back to this
    // method and recurse without end. Sending is synchronous, so the current row is already the
    // new one below.
    QApplication::sendEvent(MsgListBox, &event);
    MsgListBox->installEventFilter(this);
    if (MsgListBox->currentRow() != lastMessageIndex_) GoToMessage(MsgListBox->currentRow());
    return true;
  }
  return false;
}

void THintEditF::StartVariableDrag(int row) {
  if (!BeginVariableDrag(row)) return;
  // The MIME data carries only the type and no bytes; the variable itself travels in drag_, which
  // therefore must stay filled until exec returns.
  auto* data = new QMimeData;
  data->setData(kVariableDragMime, QByteArray());
  auto* drag = new QDrag(MsgListBox);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
  // Dropped or cancelled: no later drop may take the payload.
  drag_ = {};
  raise();
}

bool THintEditF::MsgListMouse(QEvent& event) {
  auto& mouse = static_cast<QMouseEvent&>(event);
  if (!Live()) return false;
  const QPoint at = mouse.position().toPoint();
  QListWidgetItem* item = MsgListBox->itemAt(at);
  const int row = item != nullptr ? MsgListBox->row(item) : -1;
  if (event.type() == QEvent::MouseMove) {
    // A drag needs the left button held, a press that began on a line, and a move of at least the
    // system's drag distance. Smaller moves are left to the list.
    if ((mouse.buttons() & Qt::LeftButton) == 0 || pressRow_ < 0 ||
        (at - pressPoint_).manhattanLength() < QApplication::startDragDistance())
      return false;
    const int pressed = pressRow_;
    // Cleared before the drag starts, since the drag runs its own event loop and further moves
    // must not start a second one.
    pressRow_ = -1;
    StartVariableDrag(pressed);
    return true;
  }
  if (event.type() == QEvent::MouseButtonPress) {
    pressRow_ = mouse.button() == Qt::LeftButton ? row : -1;
    pressPoint_ = at;
    // A press below the last line deselects, and the stored row of -1 keeps a following move from
    // starting a drag.
    if (row < 0) {
      MsgListBox->clearSelection();
      MsgListBox->setCurrentRow(-1);
      return true;
    }
    MsgListBox->setCurrentRow(row);
    if ((mouse.button() == Qt::LeftButton || mouse.button() == Qt::MiddleButton) &&
        at.x() <= kHintWatchMargin && row >= errorCount_)
      ToggleWatch(row);
    return true;
  }
  // Events other than a move or a press end here: the right button opens the reference menu,
  // another button jumps to the line.
  if (row < 0) return true;
  if (mouse.button() != Qt::RightButton) {
    GoToMessage(row);
    return true;
  }
  ShowReferenceMenu(row);
  return true;
}

void THintEditF::ShowReferenceMenu(int row) {
  const std::vector<std::string> lines = ReferenceLines(row);
  if (lines.empty()) return;
  // Hints are suspended only once there is something to show, so the early return above cannot
  // leave them off. The menu call blocks, and a chosen reference is handled before hints return.
  ShellService().SuspendHints(true);
  QMenu menu(this);
  menu.setObjectName("MsgPopupMenu");
  for (const std::string& line : lines) {
    QAction* action = menu.addAction(QString::fromStdString(line));
    connect(action, &QAction::triggered, this, [this, line] { ReferenceClick(line); });
  }
  // The menu opens 8 pixels up and left of the cursor: at (200, 100) its corner is at (192, 92),
  // so the pointer lies inside it.
  menu.exec(QCursor::pos() - QPoint(8, 8));
  ShellService().SuspendHints(false);
}

// A variable dragged back onto the list: the reference menu of the line it lands on.
bool THintEditF::MsgListDrop(QEvent& event) {
  auto& drag = static_cast<QDropEvent&>(event);
  if (drag.mimeData() == nullptr || !drag.mimeData()->hasFormat(kVariableDragMime)) return false;
  // Enter and move events are accepted as well, because Qt delivers no drop to a widget that
  // refused the drag before it. Only the drop itself opens the menu.
  drag.acceptProposedAction();
  if (event.type() != QEvent::Drop) return true;
  if (QListWidgetItem* item = MsgListBox->itemAt(drag.position().toPoint()))
    ShowReferenceMenu(MsgListBox->row(item));
  return true;
}

}  // namespace quillory
