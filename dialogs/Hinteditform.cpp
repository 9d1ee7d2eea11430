/*
 * Runs the tool window that shows and edits one part: picture, kind, name, page, flags, number
 * fields, memo, expression and a message list. The bound part is held in part_, which SetPart
 * replaces only after committing the texts of the old one. Key, focus, mouse and drag events of
 * the child widgets pass through eventFilter, which hands them to a handler for the widget
 * concerned. Edits reach the part on Enter, on focus loss, or when the window is deactivated or
 * closed. Changes come back through UpdateDisplay, which overwrites what is shown, or through
 * UpdateDispTimerTimer, which spares boxes in use.
 */
#include "dialogs/Hinteditform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>
#include <algorithm>
#include <functional>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "dialogs/Findf.h"
#include "dialogs/Services.h"
#include "platform/Textengine.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "render/Icons.h"
#include "run/Printlines.h"
#include "run/Services.h"
#include "script/Scriptlist.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

const char kHintEditFontName[] = "ＭＳ ゴシック";
// These two are both the window's minimum size and the lower bounds FormShow applies to a stored
// size.
constexpr int kHintEditMinWidth = 420;
constexpr int kHintEditMinHeight = 240;
constexpr int kHintEditLeftWidth = 206;
// Stands in when the stored panel height is 32 or less, or leaves 32 pixels or less for the editor
// above it.
constexpr int kHintEditDefaultPanel = 110;
constexpr int kHintEditListRows = 24;
constexpr char16_t kHintEditEnter = 13;
constexpr char16_t kHintEditEscape = 27;
const char kHintEditCaption[] = "部品情報";
const char kHintEditFormHint[] =
    "部品情報ｳｨﾝﾄﾞｳ\n部品名,ﾒﾓ,関係式等を編集します。ｳｨﾝﾄﾞｳを閉じる場合は右上の[X]をｸﾘｯｸして下さい。";
const char kHintEditNameHint[] =
    "部品名\n現在選択中の部品名です。上下矢印ｷｰ、右側の▼や右ｸﾘｯｸで部品選択が出来ます。"
    "新しい名前を入力してｴﾝﾀｰｷｰを押すことで変更出来ます。";
const char kHintEditPageHint[] =
    "ﾍﾟｰｼﾞ番号:ﾍﾟｰｼﾞ名\n上下矢印ｷｰや新しい数値を入力してｴﾝﾀｰｷｰを押すことでﾍﾟｰｼﾞ番号の変更が出来ます。"
    "新しいﾍﾟｰｼﾞ名を入力してｴﾝﾀｰｷｰを押すことで変更出来ます。";
const char kHintEditMemoHint[] =
    "部品メモ\n部品メモは、ﾏｳｽ操作が有効な部品の上へﾏｳｽｶｰｿﾙを持って行くことでﾋﾝﾄとしてﾋﾝﾄｳｨﾝﾄﾞｳやｳｨﾝﾄﾞｳの"
    "ﾀｲﾄﾙ部分に表示されます。ﾋﾝﾄｳｨﾝﾄﾞｳ以外は空白行の手前までが表示されます。";
const char kHintEditPictureHint[] = "部品画像\n選択中の部品の画像です。ｸﾘｯｸで編集ダイアログが開きます。";
constexpr int kHintEditPictureSize = 38;
constexpr int32_t kHintEditEditPartCommand = 1;
constexpr int32_t kHintEditEditPanelAtCursor = 4;
const char kHintEditKindHint[] = "部品種類\n部品の種類が表示されます。画像や図形、ﾍﾟﾝなどがあります。";
const char kHintEditEquHint[] =
    "関係式の編集\nCtrlｷｰとｴﾝﾀｰｷｰを同時に押すことで構築と実行が行われます。F1キーでﾍﾙﾌﾟが表示されます。";
const char kHintEditListHint[] =
    "ｴﾗｰﾒｯｾｰｼﾞ,"
    "変数の表示\n変数をｸﾘｯｸやｴﾝﾀｰｷｰで対象に移動します。右ｸﾘｯｸで参照先へ移動、左端ｸﾘｯｸで監視の切り替え、"
    "関係式編集部分へのﾄﾞﾗｯｸﾞで式の追加やｺﾈｸﾀ編集、画面へﾄﾞﾗｯｸﾞで部品の追加が出来ます。";
// The index is the flag number passed to HintEditFlag and ChkBoxClick. This array, the hints below
// and the two local flags[] lists must keep the same order.
const char* const kHintEditFlagNames[] = {"LockChkBox", "LocalChkBox", "ClipChkBox"};
const char* const kHintEditFlagHints[] = {
    "Lock(ﾛｯｸ)設定\nLock(ﾛｯｸ)した部品は親部品を変形しても同じ大きさに見えるよう拡大率を自動調整します。\n\n"
    "子部品に設定することで部品を拡大してもｻｲｽﾞが変わらない部品になります。",
    "Local(ﾛｰｶﾙ)設定\nLocal(ﾛｰｶﾙ)のみ設定した部品はﾏｳｽ操作は有効ですが見えなくなります。",
    "Clip(ｸﾘｯﾌﾟ)設定\nClip(ｸﾘｯﾌﾟ)のみを設定した部品は、親部品の外側に表示されません。Local(ﾛｰｶﾙ)とCLip(ｸﾘｯﾌﾟ)"
    "の"
    "両方を設定した部品は１つ上の階層までしか表示されません。"};

// One line of the expression editor's menu. The name serves as the action's object name and also
// as the key EditorMenuClick compares against.
struct HintEditorItem {
  const char* name;  // "" for a separator
  const char* caption;
  const char* shortcut;
  const char* hint;
};

// Renaming an entry means changing the matching branch in EditorMenuClick, and for load, save and
// find the calls in EquMemoKey too. A name without a branch there gives a menu line that does
// nothing.
const HintEditorItem kHintEditorItems[] = {
    {"EquUndoMItem", "元に戻す(&U)", "Ctrl+Z", "編集した操作を元に戻します。もう一度行うを元に戻ります。"},
    {"EquResetMItem", "構築時に戻す(&R)", "", "テキストを最後に構築された状態に戻します。"},
    {"", "", "", ""},
    {"EquCutMItem", "切り取り(&T)", "Ctrl+X", "選択中の範囲をクリップﾎﾞｰﾄﾞに切り取ります。"},
    {"EquCopyMItem", "コピー(&C)", "Ctrl+C", "選択中の範囲をクリップﾎﾞｰﾄﾞにコピーします。"},
    {"EquPasteMItem", "貼り付け(&P)", "Ctrl+V", "クリップﾎﾞｰﾄﾞの内容をカーソル位置に貼り付けます。"},
    {"EquSelectAllMItem", "全て選択(&L)", "Ctrl+A", "全てのテキストを選択します。"},
    {"EquDeleteAllMItem", "全て削除(&D)", "",
     "全てのテキストを削除します。削除直後であれば元に戻すで戻せます。"},
    {"", "", "", ""},
    {"EquFindMItem", "検索・置換(&F)", "Ctrl+F", "テキストの検索・置換を行うﾀﾞｲｱﾛｸﾞを表示します。"},
    {"PrintWinMIteem", "ﾒｯｾｰｼﾞｳｨﾝﾄﾞｳ(&M)", "", ""},
    {"", "", "", ""},
    {"LoadFromFileMItem", "ﾌｧｲﾙから読込(&I)", "Ctrl+R",
     "関係式の読込みを行います。ﾌｧｲﾙに保存で保存したﾃｷｽﾄﾌｧｲﾙが対象となります。"},
    {"SaveToFileMItem", "ﾌｧｲﾙに保存(&O)", "Ctrl+W",
     "全関係式をテキスト形式で保存します。外部のエディタ等で編集してから、読込みで再度読み込む事が出来ます"
     "。"},
};

// The length is passed explicitly, so text containing a zero byte is not cut short.
QString HintEditUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Eats the application's hints while a list of the window is open.
class HintEditHintBlock final : public QObject {
 public:
  // Returning true consumes the event. The filter sits on the application object and so sees the
  // events of every widget, but it stops tooltips alone.
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// A combo box whose open list suspends the board window's hints.
class HintEditComboBox final : public QComboBox {
 public:
  explicit HintEditComboBox(QWidget* parent) : QComboBox(parent) {}
  // Runs before the list opens.
  std::function<void()> dropDown;
  // dropDown goes first, so that the list opens on the row it chose. The hints are silenced before
  // the list appears, and hidePopup has to follow to bring them back.
  void showPopup() override {
    if (dropDown) dropDown();
    QToolTip::hideText();
    ShellService().SuspendHints(true);
    QCoreApplication::instance()->installEventFilter(&block_);
    QComboBox::showPopup();
  }
  // Qt also calls this when a choice or a click outside closes the list, so the suspension ends on
  // those paths too.
  void hidePopup() override {
    QComboBox::hidePopup();
    QCoreApplication::instance()->removeEventFilter(&block_);
    ShellService().SuspendHints(false);
  }

 private:
  // Held by value: if the box is destroyed with its list open, the QObject destructor takes the
  // filter off the application.
  HintEditHintBlock block_;
};

// Plain text only, whatever the clipboard holds; a variable dragged from the message list goes to
// `variableDrop` instead of the text.
class HintEditTextEdit final : public QPlainTextEdit {
 public:
  explicit HintEditTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}
  std::function<void()> variableDrop;

 protected:
  // Decides whether a paste or drop is offered to the editor at all. A variable drag counts only
  // once variableDrop is set, so the memo editor does not take one on that ground.
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return source != nullptr && (source->hasText() || (variableDrop && source->hasFormat(kVariableDragMime)));
  }
  // Pastes and drops both end here. The variable format is tested before the text, so a drag
  // carrying both never leaves its text in the editor.
  void insertFromMimeData(const QMimeData* source) override {
    if (source == nullptr) return;
    if (source->hasFormat(kVariableDragMime)) {
      if (variableDrop) variableDrop();
      return;
    }
    insertPlainText(source->text());
  }
};

// Without a completer or an insert policy, the typed text stays exactly as typed and Enter adds no
// row. The object is in fact a HintEditComboBox, which the constructor relies on when it casts
// PageCBox to set dropDown.
QComboBox* HintEditBox(QWidget* parent, const char* name, const char* hint) {
  auto* box = new HintEditComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(kHintEditListRows);
  box->setToolTip(QString::fromUtf8(hint));
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(box, &QWidget::customContextMenuRequested, box, [box] { box->showPopup(); });
  return box;
}

// An editor writing in characters of `textSize` pixels, a tab stop every two widths of "A".
QPlainTextEdit* HintEditEditor(QWidget* parent, const char* name, const char* hint, int32_t textSize) {
  // The caller receives the base type, but the constructor casts EquMemo back to HintEditTextEdit
  // to set variableDrop, so this class must stay the one created here.
  auto* editor = new HintEditTextEdit(parent);
  editor->setObjectName(name);
  editor->setToolTip(QString::fromUtf8(hint));
  QFont font(QString::fromStdString(platform::FontFamilyFor(kHintEditFontName)));
  font.setPixelSize(textSize);
  editor->setFont(font);
  editor->setTabStopDistance(2 * QFontMetricsF(font).horizontalAdvance(QLatin1Char('A')));
  return editor;
}

// Brings a combo box's items to `texts`, writing only what differs.
void HintEditSyncItems(QComboBox& box, const std::vector<std::string>& texts,
                       const std::vector<TObj*>* parts) {
  while (box.count() > static_cast<int>(texts.size())) box.removeItem(box.count() - 1);
  // Surplus rows are already gone from the end. With 2 rows and 4 texts, rows 0 and 1 are compared
  // and rows 2 and 3 appended. Leaving equal rows alone keeps the selection steady across timer
  // refreshes.
  for (size_t i = 0; i < texts.size(); ++i) {
    const QString text = HintEditUtf8(texts[i]);
    // The part's address travels as a plain integer and can outlive the part, so whoever reads it
    // back must ask HintEditIsLive before using it. When parts is given it must be as long as
    // texts.
    const auto data =
        parts != nullptr ? QVariant::fromValue(reinterpret_cast<quintptr>((*parts)[i])) : QVariant();
    const int row = static_cast<int>(i);
    if (row >= box.count()) {
      box.addItem(text, data);
      continue;
    }
    if (box.itemText(row) != text) box.setItemText(row, text);
    if (box.itemData(row) != data) box.setItemData(row, data);
  }
}

}  // namespace

// MsgListBox takes MessagePanel as its parent, and members are initialised in the order the class
// declares them, so MessagePanel must be declared first.
THintEditF::THintEditF(int32_t textSize)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      IconImgPaintBox(new QLabel(this)),  // the children are owned by the window
      IconName(new QLabel(this)),
      ObjNameCBox(HintEditBox(this, "ObjNameCBox", kHintEditNameHint)),
      PageCBox(HintEditBox(this, "PageCBox", kHintEditPageHint)),
      LockChkBox(new QCheckBox("Lock", this)),
      LocalChkBox(new QCheckBox("Local", this)),
      ClipChkBox(new QCheckBox("Clip", this)),
      ObjMemo(HintEditEditor(this, "ObjMemo", kHintEditMemoHint, textSize)),
      EquMemo(HintEditEditor(this, "EquMemo", kHintEditEquHint, textSize)),
      Splitter1(new QSplitter(Qt::Vertical, this)),
      MessagePanel(new QWidget(this)),
      MsgListBox(new QListWidget(MessagePanel)),
      EquEditPopupMenu(new QMenu(this)) {
  setObjectName("HintEditF");
  setWindowTitle(QString::fromUtf8(kHintEditCaption));
  setToolTip(QString::fromUtf8(kHintEditFormHint));
  setMinimumSize(kHintEditMinWidth, kHintEditMinHeight);
  QFont font(QString::fromStdString(platform::FontFamilyFor(kHintEditFontName)));
  font.setPixelSize(12);
  setFont(font);

  auto* left = new QWidget(this);
  left->setObjectName("Panel2");
  left->setFixedWidth(kHintEditLeftWidth);
  BuildLeftColumn(*left);

  EquMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  MessagePanel->setObjectName("MessagePanel");
  MessagePanel->setMinimumHeight(64);
  MsgListBox->setObjectName("MsgListBox");
  MsgListBox->setToolTip(QString::fromUtf8(kHintEditListHint));
  MsgListBox->setFont(EquMemo->font());
  SetTextSize(textSize);
  MsgListBox->setUniformItemSizes(true);
  // Right clicks belong to MsgListMouse, so neither this list nor a parent widget may answer them
  // with a context menu.
  MsgListBox->setContextMenuPolicy(Qt::PreventContextMenu);
  MsgListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Drag events are delivered to the viewport and not to the list, and without this they would
  // never reach MsgListDrop.
  MsgListBox->viewport()->setAcceptDrops(true);
  auto* panelLayout = new QVBoxLayout(MessagePanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(MsgListBox);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(6);
  Splitter1->addWidget(EquMemo);
  Splitter1->addWidget(MessagePanel);
  // Neither pane can be dragged down to nothing, so the editor and the messages both remain
  // reachable.
  Splitter1->setChildrenCollapsible(false);
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(left);
  layout->addWidget(Splitter1, 1);

  // An open list takes the keys itself, so its view needs a filter apart from the one on the box.
  // Qt runs the filter installed last first, which puts OpenListKey ahead of the combo box's own
  // handling.
  ObjNameCBox->view()->installEventFilter(this);
  PageCBox->view()->installEventFilter(this);
  static_cast<HintEditComboBox*>(PageCBox)->dropDown = [this] { PageCBoxDropDown(); };
  // The message list appears twice because keys arrive at the list while mouse and drag events
  // arrive at its viewport.
  for (QWidget* w :
       {static_cast<QWidget*>(ObjNameCBox), static_cast<QWidget*>(PageCBox), static_cast<QWidget*>(ObjMemo),
        static_cast<QWidget*>(EquMemo), static_cast<QWidget*>(MsgListBox), MsgListBox->viewport()})
    w->installEventFilter(this);
  // activated is emitted for a user's choice and not for setCurrentIndex, so refreshing the boxes
  // does not switch parts or pages.
  connect(ObjNameCBox, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { ObjNameCBoxSelect(i); });
  connect(PageCBox, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { PageCBoxSelect(i); });
  QCheckBox* flags[] = {LockChkBox, LocalChkBox, ClipChkBox};
  for (int32_t b = 0; b < 3; ++b) {
    flags[b]->setObjectName(kHintEditFlagNames[b]);
    flags[b]->setToolTip(QString::fromUtf8(kHintEditFlagHints[b]));
    // clicked, unlike toggled, stays silent when SetFlagBoxes calls setChecked, so showing a
    // part's flags does not write them back.
    connect(flags[b], &QCheckBox::clicked, this, [this, b] { ChkBoxClick(b); });
  }
  static_cast<HintEditTextEdit*>(EquMemo)->variableDrop = [this] { EquMemoVariableDrop(); };
  BuildEditorMenu();
  // The memo is committed on each change while typing. setPlainText emits this signal too, and
  // loading_ keeps a text that is merely being shown from being committed as an edit.
  connect(ObjMemo, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_ && Live()) HintEditCommitMemo(*part_, ObjMemo->toPlainText().toStdString(), true);
  });
  ConstrainWindowPos(*this);
}

THintEditF::~THintEditF() = default;

// Turns the table into actions. The shortcut follows a tab in the caption, which Qt draws in the
// shortcut column without binding the key. Each action captures its own copy of the name for
// EditorMenuClick.
void THintEditF::BuildEditorMenu() {
  EquEditPopupMenu->setObjectName("EquEditPopupMenu");
  for (const HintEditorItem& item : kHintEditorItems) {
    if (*item.name == '\0') {
      EquEditPopupMenu->addSeparator();
      continue;
    }
    // The shortcut is shown only: the editor's keys act through its key handling.
    QAction* action = EquEditPopupMenu->addAction(QString::fromUtf8(item.caption) + "\t" + item.shortcut);
    action->setObjectName(item.name);
    action->setStatusTip(QString::fromUtf8(item.hint));
    const std::string name = item.name;
    connect(action, &QAction::triggered, this, [this, name] { EditorMenuClick(name); });
  }
  EquMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(EquMemo, &QWidget::customContextMenuRequested, this, [this] {
    // exec returns only when the menu has closed, so these two calls span exactly the time it is
    // open.
    ShellService().SuspendHints(true);
    EquEditPopupMenu->exec(QCursor::pos() - QPoint(8, 8));
    ShellService().SuspendHints(false);
  });
}

// Shared by the menu and by the Ctrl keys in EquMemoKey, so both take the same path.
void THintEditF::EditorMenuClick(const std::string& item) {
  if (item == "EquUndoMItem") {
    if (EquMemo->document()->isUndoAvailable()) EquMemo->undo();
  } else if (item == "EquResetMItem") {
    if (!Live()) return;
    // SetTexts replaces the whole document, which also empties the undo history: a reset that
    // changed the text cannot be undone.
    SetTexts(*EquMemo, part_->scriptData.script);
    UpdateDisplay();
  } else if (item == "EquCutMItem") {
    EquMemo->cut();
  } else if (item == "EquCopyMItem") {
    EquMemo->copy();
  } else if (item == "EquPasteMItem") {
    EquMemo->paste();
  } else if (item == "EquSelectAllMItem") {
    EquMemo->selectAll();
  } else if (item == "EquDeleteAllMItem") {
    EquMemo->selectAll();
    // Removing through a cursor is an ordinary edit that undo can bring back. Clearing the editor
    // with setPlainText would lose the history.
    EquMemo->textCursor().removeSelectedText();
  } else if (item == "EquFindMItem") {
    // Made on first use and kept for later searches. Closing it commits the expression, since the
    // dialog works on the editor directly and may have changed its text.
    if (!findDialog_) {
      findDialog_ = std::make_unique<TFindF>(this);
      findDialog_->Closing = [this] { EquMemoExit(); };
    }
    findDialog_->Execute(*EquMemo);
  } else if (item == "PrintWinMIteem") {
    // A null result from PrintForm, or one that is not a widget, fails the cast and the command
    // does nothing.
    if (auto* window = dynamic_cast<QWidget*>(PrintForm())) window->show();
  } else if (item == "LoadFromFileMItem") {
    // Loading and saving leave as posted commands; LoadFromFile and SaveToFile are not called from
    // here.
    ShellService().PostCommand(29, nullptr, 0);
  } else if (item == "SaveToFileMItem") {
    ShellService().PostCommand(28, nullptr, 0);
  }
}

// The widgets were created as children of the window and are moved to the panel here. Everything
// down to the number rows has a fixed position, and only the memo below them grows with the
// window.
void THintEditF::BuildLeftColumn(QWidget& panel) {
  IconImgPaintBox->setParent(&panel);
  IconImgPaintBox->setObjectName("IconImgPaintBox");
  IconImgPaintBox->setGeometry(2, 2, kHintEditPictureSize, kHintEditPictureSize);
  IconImgPaintBox->setToolTip(QString::fromUtf8(kHintEditPictureHint));
  IconImgPaintBox->installEventFilter(this);
  IconName->setParent(&panel);
  IconName->setObjectName("IconName");
  IconName->setGeometry(2, 40, 38, 18);
  IconName->setAlignment(Qt::AlignCenter);
  IconName->setToolTip(QString::fromUtf8(kHintEditKindHint));
  ObjNameCBox->setParent(&panel);
  ObjNameCBox->setGeometry(44, 2, 158, 20);
  PageCBox->setParent(&panel);
  PageCBox->setGeometry(44, 24, 158, 20);
  // The flags side by side, each as wide as its caption asks.
  int x = 44;
  // Each flag starts two pixels after the one before: a first flag 50 wide at 44 puts the second
  // at 96.
  for (QCheckBox* flag : {LockChkBox, LocalChkBox, ClipChkBox}) {
    flag->setParent(&panel);
    flag->setGeometry(x, 46, flag->sizeHint().width(), 18);
    x += flag->width() + 2;
  }
  // The rows are 22 pixels apart, from 66 to 198. Adding one means moving the memo's top, given as
  // 222 both in its geometry and in the column margin.
  BuildFieldRow(panel, 66, {HintField::Layer}, "ZBtn", "PosZMenu");
  BuildFieldRow(panel, 88, {HintField::X, HintField::Y}, "XYBtn", "PosXYMenu");
  BuildFieldRow(panel, 110, {HintField::Width, HintField::Height}, "SizeBtn", "SizeMenu");
  BuildFieldRow(panel, 132, {HintField::Alpha}, "DrawRateBtn", "DrawRateMenu");
  BuildFieldRow(panel, 154, {HintField::Angle}, "AngleBtn", "AngleMenu");
  BuildFieldRow(panel, 176, {HintField::MagX}, "MagXBtn", "MagXMenu");
  BuildFieldRow(panel, 198, {HintField::MagY}, "MagYBtn", "MagYMenu");
  ObjMemo->setParent(&panel);
  ObjMemo->setGeometry(2, 222, 198, 60);
  auto* column = new QVBoxLayout(&panel);
  // The top margin keeps the layout below the fixed rows. The memo is its only item and so takes
  // all the remaining height, overriding the geometry set above.
  column->setContentsMargins(2, 222, 2, 2);
  column->addWidget(ObjMemo);
}

// Gets the keys that no child widget used up.
void THintEditF::keyPressEvent(QKeyEvent* event) {
  if (!ForwardKey(*event)) QWidget::keyPressEvent(event);
}

// The board window's keys first: true when it used the key up.
bool THintEditF::ForwardKey(QKeyEvent& event) {
  ShellServices& shell = ShellService();
  // The shell reports a key as used by setting the variable it is given to 0, which is why a local
  // is passed and tested again afterwards.
  if (uint16_t key = platform::VirtualKeyOf(event.key(), event.modifiers()); key != 0) {
    shell.ForwardKeyDown(key, platform::ShiftStateOf(event.modifiers(), QGuiApplication::mouseButtons()));
    if (key == 0) return true;
  }
  for (const char16_t c : platform::CharactersOf(event.key(), event.modifiers(), event.text())) {
    // These characters are withheld from the shell because the boxes and editors act on them.
    // Enter is still offered as a key down; if that is not used, the result is false and
    // NameBoxKey, for example, goes on to rename.
    if (c == kHintEditEnter || c == kHintEditEscape || c == '\t') continue;
    // The loop variable is const, and the shell needs something it can set to 0.
    uint16_t character = c;
    shell.ForwardKeyPress(character);
    if (character == 0) return true;
  }
  return false;
}

// Returning true keeps the event from the watched widget. The focus-out commits do not return, so
// the widget still processes its own loss of focus.
bool THintEditF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == EquMemo) EquMemoExit();
    if (watched == ObjMemo) CommitMemo();
    for (int32_t f = 0; f < kHintFieldCount; ++f)
      if (watched == Edits[static_cast<size_t>(f)]) CommitField(static_cast<HintField>(f));
  }
  if (watched == IconImgPaintBox && event->type() == QEvent::MouseButtonRelease) {
    IconImgPaintBoxClick();
    return true;
  }
  if (watched == MsgListBox->viewport() &&
      (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
       event->type() == QEvent::Drop))
    return MsgListDrop(*event);
  if (watched == MsgListBox->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseMove))
    return MsgListMouse(*event);
  // Only key presses get past this line, which the cast below depends on.
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto& key = *static_cast<QKeyEvent*>(event);
  if (watched == ObjNameCBox->view()) return OpenListKey(*ObjNameCBox, key);
  if (watched == PageCBox->view()) return OpenListKey(*PageCBox, key);
  if (watched == ObjNameCBox) return NameBoxKey(key);
  if (watched == PageCBox) return PageBoxKey(key);
  if (watched == EquMemo) return EquMemoKey(key);
  if (watched == ObjMemo) return MemoKey(key);
  if (watched == MsgListBox) return MsgListKey(key);
  for (int32_t f = 0; f < kHintFieldCount; ++f)
    if (watched == Edits[static_cast<size_t>(f)]) return FieldKey(static_cast<HintField>(f), key);
  return QWidget::eventFilter(watched, event);
}

// --- Binding and refresh ---

bool THintEditF::Live() const { return ModeFlags().BoardRunning && HintEditIsLive(part_); }

// HintEditBindTarget may substitute another part or refuse with null. Binding the part already
// shown does nothing, so text being typed is left alone.
void THintEditF::SetPart(TObj* part) {
  part = HintEditBindTarget(part);
  if (part == nullptr || part == part_) return;
  // Must come before part_ changes, because both commits write to part_. A part that is no longer
  // live is skipped and its uncommitted text dropped.
  if (Live()) {
    CommitMemo();
    CommitExpression();
  }
  part_ = part;
  // UpdateDisplay sets these too, but returns early while the board is not running. Without these
  // lines the old part's texts would then stand against the new part.
  SetTexts(*ObjMemo, part->memo);
  SetTexts(*EquMemo, part->scriptData.script);
  UpdateDisplay();
}

// Equal text is left untouched, which preserves the cursor, selection and undo history through
// repeated refreshes. loading_ is raised only around the replacement, so ObjMemo's change handler
// ignores it.
void THintEditF::SetTexts(QPlainTextEdit& editor, const std::string& text) {
  const QString shown = HintEditUtf8(text);
  if (editor.toPlainText() == shown) return;
  loading_ = true;
  editor.setPlainText(shown);
  loading_ = false;
}

// The full refresh. It replaces both editors with the part's stored texts, so anything typed has
// to be committed first, as EquMemoExit does.
void THintEditF::UpdateDisplay() {
  if (!ModeFlags().BoardRunning) return;
  // When the bound part is gone the window falls back to the running root, which can itself be
  // null.
  if (!HintEditIsLive(part_)) part_ = RunService().RunningRoot();
  if (part_ == nullptr) return;
  SetTexts(*ObjMemo, part_->memo);
  SetTexts(*EquMemo, part_->scriptData.script);
  IconImgPaintBoxPaint();
  SetKindLabel();
  SetFlagBoxes();
  // A full refresh follows edits the fingerprints do not see.
  messageCache_.Clear();
  UpdateNameList(false);
  UpdatePageList(false);
  UpdateNumberFields(false);
  UpdateMessageList();
  if (!pendingSelection_.empty()) SelectPending();
}

// The light refresh. It leaves both editors alone, redraws the picture only if it is marked stale,
// and does not rebuild the message list while the user is in it.
void THintEditF::UpdateDispTimerTimer() {
  if (!ModeFlags().BoardRunning || !Live()) return;
  if ((part_->changeFlags & cfIconStale) != 0) IconImgPaintBoxPaint();
  SetKindLabel();
  SetFlagBoxes();
  UpdateNameList(true);
  UpdatePageList(true);
  UpdateNumberFields(true);
  if (!MsgListBox->hasFocus()) UpdateMessageList();
}

void THintEditF::IconImgPaintBoxPaint() {
  // Clears this one bit and keeps the others; left set, it would make the timer redraw the picture
  // on every tick. part_ must not be null here, which both callers check.
  part_->SetChangeFlags(part_->changeFlags & ~cfIconStale);
  TImg picture(kHintEditPictureSize, kHintEditPictureSize);
  picture.MovePlaceRect(-kHintEditPictureSize / 2, -kHintEditPictureSize / 2);
  DrawInfoIcon(*part_, picture);
  QImage shown(kHintEditPictureSize, kHintEditPictureSize, QImage::Format_RGB32);
  picture.AssignToBitmap(shown);
  IconImgPaintBox->setPixmap(QPixmap::fromImage(shown));
}

void THintEditF::IconImgPaintBoxClick() {
  if (!Live()) return;
  RunService().SetActivePart(part_);
  ShellService().PostCommand(kHintEditEditPartCommand, part_, kHintEditEditPanelAtCursor);
}

// A part without a parent is labelled as the board whatever its kind. The text is written only on
// a change, so the timer does not cause needless repaints.
void THintEditF::SetKindLabel() {
  const QString kind = HintEditUtf8(part_->parent == nullptr ? std::string("ﾎﾞｰﾄﾞ") : part_->GetKindName());
  if (IconName->text() != kind) IconName->setText(kind);
}

void THintEditF::SetFlagBoxes() {
  QCheckBox* flags[] = {LockChkBox, LocalChkBox, ClipChkBox};
  for (int32_t b = 0; b < 3; ++b)
    if (flags[b]->isChecked() != HintEditFlag(*part_, b)) flags[b]->setChecked(HintEditFlag(*part_, b));
}

// An open list is never rebuilt. With polite set, a focused box is also skipped if its trimmed
// text differs from the part's name, since that is a rename being typed.
void THintEditF::UpdateNameList(bool polite) {
  if (!Live() || ObjNameCBox->view()->isVisible()) return;
  if (polite && ObjNameCBox->hasFocus() && ObjNameCBox->currentText().trimmed().toStdString() != part_->name)
    return;
  // Stays -1 if the part has no line in the list; the box then shows its indented name with no row
  // selected.
  int32_t selected = -1;
  const std::vector<HintNameLine> lines = HintEditNameLines(*part_, selected);
  std::vector<std::string> texts;
  std::vector<TObj*> parts;
  for (const HintNameLine& l : lines) {
    texts.push_back(l.text);
    parts.push_back(l.part);
  }
  HintEditSyncItems(*ObjNameCBox, texts, &parts);
  // The edit text is set after this because a change of row overwrites it. When the row is already
  // right, Qt leaves the typed text in place, so the text needs its own comparison below.
  if (ObjNameCBox->currentIndex() != selected) ObjNameCBox->setCurrentIndex(selected);
  if (selected < 0)
    ObjNameCBox->setEditText(HintEditUtf8(HintEditIndentedName(*part_)));
  else if (ObjNameCBox->currentText() != ObjNameCBox->itemText(selected))
    ObjNameCBox->setEditText(ObjNameCBox->itemText(selected));
}

void THintEditF::UpdatePageList(bool polite) {
  // Stricter than the name list: a polite refresh skips the box whenever it has focus, whatever it
  // contains.
  if (!Live() || PageCBox->view()->isVisible() || (polite && PageCBox->hasFocus())) return;
  HintEditSyncItems(*PageCBox, HintEditPageLines(*part_), nullptr);
  const QString text = HintEditUtf8(HintEditPageBoxText(*part_));
  if (PageCBox->currentText() != text) PageCBox->setEditText(text);
}

// --- Name and page boxes ---

void THintEditF::ObjNameCBoxSelect(int index) {
  if (!ModeFlags().BoardRunning || index < 0) return;
  auto* part = reinterpret_cast<TObj*>(ObjNameCBox->itemData(index).value<quintptr>());
  // The stored address is checked for being live before use, as the part may have been deleted
  // since the list was filled.
  if (part != nullptr && part != part_ && HintEditIsLive(part)) RunService().SetActivePart(part);
}

// Renames the part of the current row, which can differ from the bound part after OpenListKey has
// moved the row. Without a usable row the bound part is renamed.
void THintEditF::ObjNameCBoxEnter() {
  if (!Live()) return;
  const int index = ObjNameCBox->currentIndex();
  TObj* target = index >= 0 ? reinterpret_cast<TObj*>(ObjNameCBox->itemData(index).value<quintptr>()) : part_;
  if (target == nullptr || !HintEditIsLive(target)) target = part_;
  const std::string renamed = HintEditRenameTo(*target, ObjNameCBox->currentText().toStdString());
  if (renamed.empty()) return;
  // Rebuilds the indent in front of the new name. A part named "Pen" listed with two leading
  // spaces gives 5 - 3 = 2 spaces.
  ObjNameCBox->setEditText(HintEditUtf8(
      std::string(static_cast<size_t>(HintEditIndentedName(*target).size() - target->name.size()), ' ') +
      renamed));
}

// Drops the typed name: the forced refresh writes the part's name back even though the box has
// focus.
void THintEditF::ObjNameCBoxEscape() {
  if (!Live()) return;
  UpdateNameList(false);
  if (QLineEdit* line = ObjNameCBox->lineEdit()) line->selectAll();
}

bool THintEditF::NameBoxKey(QKeyEvent& event) {
  if (ForwardKey(event)) return true;
  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    ObjNameCBoxEnter();
    return true;
  }
  if (key == Qt::Key_Escape) {
    ObjNameCBoxEscape();
    return true;
  }
  // Opens the list. Left to Qt, these keys would step through the rows of the closed box and
  // activate each one, switching parts on the way.
  if ((key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) &&
      !ObjNameCBox->view()->isVisible()) {
    ObjNameCBox->showPopup();
    return true;
  }
  return false;
}

void THintEditF::PageCBoxSelect(int index) {
  if (!Live() || index < 0) return;
  HintEditGoToPage(*part_, index);
  UpdateDisplay();
}

// Runs just before the list opens and moves it to the row of the typed number. With 12 rows, 30
// becomes row 11 and -2 becomes row 0.
void THintEditF::PageCBoxDropDown() {
  // An empty list would make the upper bound -1, below the lower one, which std::clamp does not
  // allow.
  if (PageCBox->count() == 0) return;
  const double typed = HintEditLeadingNumber(PageCBox->currentText().toStdString());
  // Clamped as a double before the conversion, so a very large typed number cannot overflow the
  // int.
  const int line = static_cast<int>(std::clamp(typed, 0.0, static_cast<double>(PageCBox->count() - 1)));
  if (PageCBox->currentIndex() != line) PageCBox->setCurrentIndex(line);
  if (PageCBox->currentText() != PageCBox->itemText(line)) PageCBox->setEditText(PageCBox->itemText(line));
}

// A key in an open list: the arrows move in it, Enter and Escape close it as usual, Home and End choose
// the first and the last line, and any other key closes it on the line chosen, the text selected.
bool THintEditF::OpenListKey(QComboBox& box, QKeyEvent& event) {
  if (ForwardKey(event)) return true;
  switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
      return false;
    default:
      break;
  }
  // Read before the list closes. Keys other than Home and End keep the highlighted row, and with
  // none highlighted the row is -1 and no choice is made.
  int row = box.view()->currentIndex().row();
  if (event.key() == Qt::Key_Home) row = 0;
  if (event.key() == Qt::Key_End) row = box.count() - 1;
  box.hidePopup();
  if (row >= 0 && row < box.count()) {
    // A page choice takes effect at once. A name only becomes the current row, since
    // setCurrentIndex emits no activated signal: the active part stays and Enter would rename the
    // part of that row.
    if (&box == PageCBox) {
      PageCBoxSelect(row);
    } else {
      box.setCurrentIndex(row);
    }
  }
  if (QLineEdit* line = box.lineEdit()) line->selectAll();
  return true;
}

void THintEditF::PageCBoxEnter() {
  if (!Live()) return;
  HintEditEnterPage(*part_, PageCBox->currentText().toStdString());
  // Forced, because the box still has focus here and a polite refresh would leave the typed text
  // standing.
  UpdatePageList(false);
  if (QLineEdit* line = PageCBox->lineEdit()) line->selectAll();
}

bool THintEditF::PageBoxKey(QKeyEvent& event) {
  if (ForwardKey(event)) return true;
  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    PageCBoxEnter();
    return true;
  }
  // Escape discards the typed page text and selects the restored one, ready to be typed over.
  if (key == Qt::Key_Escape) {
    UpdatePageList(false);
    if (QLineEdit* line = PageCBox->lineEdit()) line->selectAll();
    return true;
  }
  if ((key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) &&
      !PageCBox->view()->isVisible()) {
    PageCBox->showPopup();
    return true;
  }
  return false;
}

// --- Memo and expression editor ---

void THintEditF::CommitMemo() {
  if (Live()) HintEditCommitMemo(*part_, ObjMemo->toPlainText().toStdString(), false);
}

// Plain Tab goes to the editor before the board window can see it, and plain Insert is swallowed.
// Other keys are offered to the board first, even Ctrl+A.
bool THintEditF::MemoKey(QKeyEvent& event) {
  if (event.key() == Qt::Key_Tab && !(event.modifiers() & Qt::ControlModifier)) return false;
  if (event.key() == Qt::Key_Insert && event.modifiers() == Qt::NoModifier) return true;
  if (ForwardKey(event)) return true;
  if (event.key() == Qt::Key_A && (event.modifiers() & Qt::ControlModifier)) {
    ObjMemo->selectAll();
    return true;
  }
  return false;
}

// Commit first, then refresh: the other order would overwrite the typed expression with the stored
// one. Focus loss, closing, deactivation, saving and the find dialog all come through here.
void THintEditF::EquMemoExit() {
  if (!Live()) return;
  CommitExpression();
  UpdateDisplay();
}

// Without the refresh: a binding commits the last part's text before it shows the next part, and a
// refresh in between would act on a pending selection meant for the next part.
void THintEditF::CommitExpression() {
  // The commit returns the text to show, which goes back into the editor. There is no check of
  // part_ here, so callers must have tested Live() first.
  SetTexts(*EquMemo, HintEditCommitExpression(*part_, EquMemo->toPlainText().toStdString()));
}

void THintEditF::BuildAndRun() {
  if (!Live()) return;
  HintEditBuildAndRun(*part_, EquMemo->toPlainText().toStdString());
}

bool THintEditF::EquMemoKey(QKeyEvent& event) {
  const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
  const int key = event.key();
  // With no live part the key goes to the board window and is consumed in any case, so the editor
  // cannot take in text that belongs to no part.
  if (!Live()) {
    ForwardKey(event);
    return true;
  }
  // Tested before ForwardKey, so the board window does not get Ctrl+Enter while a part is live.
  if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    BuildAndRun();
    return true;
  }
  if (key == Qt::Key_Tab && !ctrl) return false;
  if (key == Qt::Key_Insert && event.modifiers() == Qt::NoModifier) return true;
  // These combinations are settled before the board window is asked. X and Z fall to the editor's
  // own cut and undo, L is swallowed, and the rest go on to ForwardKey.
  if (ctrl) {
    switch (key) {
      case Qt::Key_A:
        EquMemo->selectAll();
        return true;
      case Qt::Key_C:
        EquMemo->copy();
        return true;
      case Qt::Key_V:
        EquMemo->paste();
        return true;
      case Qt::Key_R:
        EditorMenuClick("LoadFromFileMItem");
        return true;
      case Qt::Key_W:
        EditorMenuClick("SaveToFileMItem");
        return true;
      case Qt::Key_F:
        EditorMenuClick("EquFindMItem");
        return true;
      case Qt::Key_L:
        return true;
      case Qt::Key_X:
      case Qt::Key_Z:
        return false;
      default:
        break;
    }
  }
  return ForwardKey(event);
}

// Binds the part and selects from the given column to the end of the line. Lines and columns count
// from 1, and a column below 1 is taken as 1. The current texts are committed even when the part
// given is null.
void THintEditF::ShowSourcePos(TObj* part, int32_t line, int32_t column) {
  if (part != part_ && Live()) {
    CommitMemo();
    CommitExpression();
  }
  if (part == nullptr || !ModeFlags().BoardRunning) return;
  SetPart(part);
  UpdateDisplay();
  if (line <= 0 || line > EquMemo->blockCount()) return;
  const std::u16string text = EquMemo->toPlainText().toStdU16String();
  int32_t lineEnd = 0;
  const int32_t at = HintEditEditorPosition(text, line, std::max(column, 1), lineEnd);
  QTextCursor cursor = EquMemo->textCursor();
  // The first call sets the anchor and the second drags the selection to the line end: positions 3
  // and 5 select two characters. Qt counts in UTF-16 units, hence the u16string.
  cursor.setPosition(at);
  cursor.setPosition(lineEnd, QTextCursor::KeepAnchor);
  EquMemo->setTextCursor(cursor);
}

// The text is handed over as UTF-16 so that the cursor's offsets fit it. A bare caret gives a
// selection length of 0.
std::string THintEditF::GetHelpKeyword() const {
  if (part_ == nullptr) return {};
  const QTextCursor cursor = EquMemo->textCursor();
  const std::u16string text = EquMemo->toPlainText().toStdU16String();
  const std::u16string keyword =
      HintEditHelpKeyword(text, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
  return QString::fromStdU16String(keyword).toStdString();
}

void THintEditF::SaveToFile() {
  // Commits the typed expression first, so that the saved scripts include it.
  EquMemoExit();
  if (part_ != nullptr) SaveScriptList(*part_);
}

void THintEditF::LoadFromFile() {
  if (!Live()) return;
  // Disabled for the length of the load, so that no typing or clicking reaches the window while
  // the scripts are replaced.
  setEnabled(false);
  LoadScriptList(*part_);
  setEnabled(true);
  // Live() is asked again because the load may have changed the parts. The editor is refreshed
  // only if the bound part's script now differs from what is shown.
  if (Live() && EquMemo->toPlainText() != HintEditUtf8(part_->scriptData.script)) {
    SetTexts(*EquMemo, part_->scriptData.script);
    UpdateDisplay();
  }
  ShellService().RequestBoardUpdate();
}

void THintEditF::EquMemoVariableDrop() {
  if (!Live()) return;
  // Held in a local so that the check after the connector editor concerns the same part even if
  // part_ has been rebound meanwhile.
  TObj* part = part_;
  if (TKRExeDM* engine = ExeDM()) engine->ShowConnectorEditor(*part);
  if (!HintEditIsLive(part)) return;
  SetTexts(*EquMemo, part->scriptData.script);
  UpdateDisplay();
}

// --- The window ---

void THintEditF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow(true);
  // A hidden window's binding leaves the list as it was; it is filled once it shows.
  UpdateMessageList();
}

// Restores the stored window size and panel height, falling back to the minimum size and the
// default panel when there is no engine to read them from.
void THintEditF::FormShow(bool showEvent) {
  raise();
  int width = kHintEditMinWidth;
  int height = kHintEditMinHeight;
  int panel = 0;
  if (TKRExeDM* engine = ExeDM()) {
    // Width and height share one number, packed by resizeEvent as width * 65536 + height: 27525360
    // gives 420 and 240.
    width = engine->Settings.PartInfoSize / 65536;
    height = engine->Settings.PartInfoSize % 65536;
    panel = engine->Settings.MessagePanelHeight;
  }
  platform::Rect work{0, 0, 1280, 1024};
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    // QRect's right and bottom are the last pixels inside, while this rectangle wants the edge
    // after them: a 1920 wide screen starting at 0 has right 1919 and edge 1920.
    work = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }
  // The inner max keeps the upper bound from falling below the lower on a screen smaller than the
  // minimum size, which std::clamp does not allow.
  width = std::clamp(width, kHintEditMinWidth, std::max(kHintEditMinWidth, work.Width()));
  height = std::clamp(height, kHintEditMinHeight, std::max(kHintEditMinHeight, work.Height()));
  resize(width, height);
  // The panel height is checked against the splitter's height at the new size.
  layout()->activate();
  const int client = Splitter1->height();
  // With a splitter 400 high, stored heights of 33 to 367 are kept and others replaced, including
  // the 0 that stands when there is no engine.
  if (panel <= 32 || panel >= client - 32) panel = kHintEditDefaultPanel;
  // The editor gets what is left: 400 high with a 110 panel and a 6 pixel handle leaves 284, and
  // never less than 24 is asked for.
  Splitter1->setSizes({std::max(24, client - panel - Splitter1->handleWidth()), panel});
  if (showEvent) PlaceFormAtCursor(platform::IdOf(this));
  lastListWidth_ = -1;
}

void THintEditF::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  TKRExeDM* engine = ExeDM();
  // Sizes given to the window while hidden are not the user's choice and must not replace the
  // stored one.
  if (engine == nullptr || !isVisible()) return;
  // The size without the window manager's frame, which the restore sets: the frame is unknown until the
  // window manager has framed the window, and a size with it would grow by it each time.
  const int32_t size = width() * 65536 + height();
  // Restoring the stored size in FormShow ends here, without writing the settings again.
  if (size == engine->Settings.PartInfoSize) return;
  engine->Settings.PartInfoSize = size;
  WhiteboardService().WriteSettings(nullptr);
}

// Qt emits this for a dragged handle and not for setSizes, so the height FormShow applies is not
// stored as if the user had chosen it.
void THintEditF::SplitterMoved() {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr || MessagePanel->height() == engine->Settings.MessagePanelHeight) return;
  engine->Settings.MessagePanelHeight = MessagePanel->height();
  WhiteboardService().WriteSettings(nullptr);
}

void THintEditF::closeEvent(QCloseEvent* event) {
  // Closing must not lose an expression that has been typed but not yet committed.
  EquMemoExit();
  QWidget::closeEvent(event);
}

void THintEditF::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // Coming to the front refreshes the view, since the board may have changed meanwhile; going to
  // the back commits what was typed.
  if (isActiveWindow()) {
    UpdateDisplay();
  } else {
    FormDeactivate();
  }
}

// The expression goes last because EquMemoExit ends in a full refresh, which would overwrite a
// number field or memo not yet committed.
void THintEditF::FormDeactivate() {
  for (int32_t f = 0; f < kHintFieldCount; ++f)
    if (Edits[static_cast<size_t>(f)]->hasFocus()) CommitField(static_cast<HintField>(f));
  CommitMemo();
  EquMemoExit();
}

}  // namespace quillory
