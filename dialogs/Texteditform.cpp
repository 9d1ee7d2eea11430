// The text editor window: its rich edit, controls and menu, binding to a part, loading, placement,
// showing and hiding, and its keys. The change path and the formatting commands are in Texteditapply.
#include "dialogs/Texteditform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Dialogform.h"
#include "dialogs/Colorcombo.h"
#include "dialogs/Services.h"
#include "dialogs/Textedit.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "platform/qt/Richdocument.h"
#include "run/Printlines.h"
#include "run/Services.h"
#include "shell/Hintcombobox.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Bit 24 of startCode_: the editor opens with its text emptied. FormShow clears it after use, so a
// later show with the same code keeps the text.
constexpr int32_t kStartEmptyBit = 0x1000000;
// Posted to the shell when Page Down is pressed on the last page while the editing tools are on.
constexpr int32_t kNextPageCommand = 47;
// Tested against the engine's Settings.OperationFlags in FormDeactivate. While it is set, the
// editor closes when its window loses the activation.
constexpr uint32_t kAutoCloseOption = 0x4000;
// Stands in when the default font is not in the FontName list, so there is no item data to take a
// charset from.
constexpr uint8_t kDefaultCharset = 1;

// Addresses of the editors that exist now, entered by the constructor and erased by the
// destructor. The set is built at the first call, so it does not depend on the order in which
// static objects are initialised.
std::set<const void*>& LiveTextEditors() {
  static std::set<const void*> editors;
  return editors;
}

// The tool panel's list boxes are small: a narrow drop-down button leaves their text the room to show a
// three-digit size or a font's name whole.
class NarrowArrowStyle final : public QProxyStyle {
 public:
  // Moves the border between the edit field and the arrow by the width the arrow gives up. With a
  // base arrow of 18 pixels, spare is 8: the arrow's left edge and the field's right edge both
  // move 8 to the right, so the two still meet.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    const QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control != CC_ComboBox || (sub != SC_ComboBoxArrow && sub != SC_ComboBoxEditField)) return rect;
    const int spare = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget).width() - kArrowWidth;
    // A base style whose arrow is already 10 pixels or narrower keeps its own layout.
    if (spare <= 0) return rect;
    return sub == SC_ComboBoxArrow ? rect.adjusted(spare, 0, 0, 0) : rect.adjusted(0, 0, spare, 0);
  }

 private:
  static constexpr int kArrowWidth = 10;
};

// The list of `box` at least as wide as its widest item asks, with a few pixels of margin each side.
void FitListWidth(QComboBox& box) {
  // Starting from zero, an empty list gets just the margins. With a widest item of 60, a frame of
  // 1 and a scroll bar of 16, the minimum is 60 + 8 + 2 + 16 = 86 pixels.
  int widest = 0;
  for (int i = 0; i < box.count(); ++i) widest = std::max(widest, box.fontMetrics().horizontalAdvance(box.itemText(i)));
  const QStyle& style = *box.style();
  box.view()->setMinimumWidth(widest + 8 + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth) +
                              style.pixelMetric(QStyle::PM_ScrollBarExtent));
}

// Gives `box` the narrow drop-down button and a list that follows its items' width.
void NarrowTheArrow(QComboBox& box) {
  auto* style = new NarrowArrowStyle;
  // QWidget::setStyle does not take ownership, so the box is made the parent and deletes the style
  // with itself.
  style->setParent(&box);
  box.setStyle(style);
  FitListWidth(box);
  // Items can arrive after this call, as the font names do when the window is shown, so the width
  // is measured again on each insert or reset. With the box as context, the connections end when
  // it does.
  QObject::connect(box.model(), &QAbstractItemModel::rowsInserted, &box, [&box] { FitListWidth(box); });
  QObject::connect(box.model(), &QAbstractItemModel::modelReset, &box, [&box] { FitListWidth(box); });
}

// Joins the title and the body with a line break, so the title is the tooltip's first line. Both
// are read as UTF-8.
QString Hint(const char* title, const char* body) {
  return QString::fromUtf8(title) + "\n" + QString::fromUtf8(body);
}

// Makes a 22 by 22 button three pixels below the top of its parent. Callers that pass 0 for x
// leave the final place to FormResize. With `toggle` set, the button keeps a checked state.
QToolButton* TextToolButton(QWidget* parent, const char* name, const char* caption, int32_t x, bool toggle) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(caption));
  button->setCheckable(toggle);
  button->setGeometry(x, 3, 22, 22);
  return button;
}

// The up-down control beside a spacing edit: it steps the edit's number within -99..99 and follows
// what is typed.
QSpinBox* SpacingUpDown(QWidget* parent, const char* name, QLineEdit* edit, int32_t x) {
  auto* upDown = new QSpinBox(parent);
  upDown->setObjectName(name);
  upDown->setRange(-99, 99);
  upDown->setGeometry(x, 3, 16, 22);
  upDown->setToolTip(edit->toolTip());
  // The two controls drive each other: a step writes the edit, whose textChanged then sets the
  // same value here with signals blocked, and the round ends there.
  QObject::connect(upDown, &QSpinBox::valueChanged, edit,
                   [edit](int value) { edit->setText(QString::number(value)); });
  QObject::connect(edit, &QLineEdit::textChanged, upDown, [upDown](const QString& text) {
    // Without the block, a typed 120 would be clamped to 99 here and valueChanged would at once
    // overwrite the edit with 99 while the user is still typing.
    const QSignalBlocker quiet(upDown);
    upDown->setValue(std::clamp(LeadingInteger(text.toStdString()), -99, 99));
  });
  return upDown;
}

// QString already holds UTF-16, so the code units are copied as they are. Passing the size keeps
// the copy from ending at an embedded null.
std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString FromU16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// False for a null part and also while no document is open. SetPart uses it to drop a binding left
// from another document.
bool InCurrentDocument(const TObj* part) {
  TObj* root = ShellService().DocumentRoot();
  return part != nullptr && root != nullptr && root->IsSelfOrDescendant(part);
}

}  // namespace

// --- The rich edit ---

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName("RichEdit");
  // Lines break only where the text itself has a break, so a long line scrolls sideways instead of
  // wrapping.
  setLineWrapMode(QTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab has to reach the key handling instead of moving the focus, because RichEditKeyDown turns
  // it into a space.
  setTabChangesFocus(false);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

std::u16string TRichEdit::Text() const { return ToU16(toPlainText()); }

// Converts the whole document to the text model on each call and returns a separate value, so
// changing the result leaves the editor as it was.
platform::RichText TRichEdit::Content() const { return platform::RichTextFromDocument(*document()); }

void TRichEdit::SetContent(const platform::RichText& text) {
  platform::RichTextToDocument(text, *document());
}

// With nothing selected, this is the caret's position.
int32_t TRichEdit::SelStart() const { return textCursor().selectionStart(); }

int32_t TRichEdit::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }

// Selects a range and leaves the caret at its end. Both ends are clamped on their own, so a range
// that reaches past the text is shortened instead of refused.
void TRichEdit::SetSelection(int32_t start, int32_t length) {
  QTextCursor cursor(document());
  // characterCount includes the closing paragraph mark, so the last valid position is one less.
  // For "abc" the count is 4 and last is 3: start 2 with length 5 selects just the "c".
  const int32_t last = document()->characterCount() - 1;
  cursor.setPosition(std::clamp(start, 0, last));
  cursor.setPosition(std::clamp(start + length, 0, last), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

platform::RichText TRichEdit::SelectedContent() const {
  const int32_t start = SelStart(), length = SelLength();
  platform::RichText piece = Content();
  // The tail goes first, because removing the head would shift the offsets. In "abcdef" with start
  // 2 and length 3, this leaves "abcde" and the next call leaves "cde".
  piece.Delete(start + length, piece.Length());
  piece.Delete(0, start);
  return piece;
}

// Puts the selection on the clipboard as RTF and as plain UTF-8 text. With nothing selected it
// returns early, so the earlier clipboard content stays.
void TRichEdit::CopyToClipboard() {
  if (SelLength() == 0) return;
  const platform::RichText piece = SelectedContent();
  platform::Ui().SetClipboardRichText(piece.WriteRtf(), platform::Utf16ToUtf8(piece.PlainText()));
}

void TRichEdit::CutToClipboard() {
  if (SelLength() == 0) return;
  // The copy has to come first, since it reads the selection that the next line removes.
  CopyToClipboard();
  textCursor().removeSelectedText();
}

// Tries RTF first and falls back to plain text when the RTF cannot be read or holds no characters.
// Returns false, with the document unchanged, when there is no plain text either.
bool TRichEdit::PasteFromClipboard() {
  platform::RichText pasted;
  if (pasted.ReadRtf(platform::Ui().ClipboardRtf()) && pasted.Length() > 0) {
    InsertModel(pasted);
    return true;
  }
  const std::string plain = platform::Ui().ClipboardPlainText();
  if (plain.empty()) return false;
  ReplaceSelection(platform::Utf8ToUtf16(plain));
  return true;
}

// Replaces the selection, or inserts at the caret, using the format in force there. Each tab
// becomes one space, so the length of the text stays the same.
void TRichEdit::ReplaceSelection(const std::u16string& text) {
  std::u16string filtered = text;
  for (char16_t& c : filtered)
    if (c == u'\t') c = u' ';
  textCursor().insertText(FromU16(filtered));
}

// Goes through a temporary document, because a cursor takes formatted content as a fragment. The
// fragment holds its own copy, so the temporary may end with this call. A selection is replaced.
void TRichEdit::InsertModel(const platform::RichText& text) {
  QTextDocument piece;
  platform::RichTextToDocument(text, piece);
  textCursor().insertFragment(QTextDocumentFragment(&piece));
}

// Data with neither RTF nor text, such as a bare image, is refused here before insertFromMimeData
// is reached.
bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasFormat("text/rtf") || source->hasText();
}

// Dropped data takes the same road as a paste: "text/rtf" through the text model, else plain text.
void TRichEdit::insertFromMimeData(const QMimeData* source) {
  platform::RichText pasted;
  const QByteArray rtf = source->data("text/rtf");
  if (pasted.ReadRtf(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size()))) &&
      pasted.Length() > 0)
    InsertModel(pasted);
  else if (source->hasText())
    ReplaceSelection(ToU16(source->text()));
}

// Replaces the formats QTextEdit would offer, so a dragged selection carries the same RTF and
// plain text as CopyToClipboard. The caller takes ownership of the returned object.
QMimeData* TRichEdit::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  const platform::RichText piece = SelectedContent();
  const std::string rtf = piece.WriteRtf();
  data->setData("text/rtf", QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  data->setText(FromU16(piece.PlainText()));
  return data;
}

// --- The editor window ---

TTextObjData* TTextEditF::TextDataOf(TObj* part) {
  // The kind has to be checked before the cast: kindData is held through a general pointer, and
  // static_cast does no check of its own. Callers must be ready for null.
  if (part == nullptr || part->kind != kindText || !part->kindData) return nullptr;
  return static_cast<TTextObjData*>(part->kindData.get());
}

// Only compares the address with the registered ones and never reads through it, so a pointer to
// an editor that has since been destroyed may be passed.
bool TTextEditF::IsLive(const void* editor) {
  return editor != nullptr && LiveTextEditors().count(editor) > 0;
}

TTextEditF::TTextEditF(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TextEditF");
  setMinimumSize(365, 160);
  // Qt holds back the resize event of a hidden widget until it is shown, so FormResize first runs
  // when the controls created below exist.
  resize(661, 165);
  BuildPanel();
  RichEdit = new TRichEdit(this);
  RichEdit->setToolTip(Hint("ﾃｷｽﾄ入力ｴﾘｱ",
                            "テキストを編集します。文字を選択するには、ｼﾌﾄｷｰを押しながらｶｰｿﾙ移動か、ﾏｳｽのﾄﾞﾗｯ"
                            "ｸﾞで行います。全てを選択する場合はCtrl+Aで行います。"));
  // The text area and the panel stay hidden until LoadText has a part to show.
  RichEdit->hide();
  RichEdit->installEventFilter(this);
  connect(RichEdit, &QTextEdit::textChanged, this, [this] { RichEditChange(); });
  // The caret can move with nothing selected, and a selection can be dropped without the caret
  // moving, so both signals lead to the same update.
  connect(RichEdit, &QTextEdit::cursorPositionChanged, this, [this] { RichEditSelectionChange(true); });
  connect(RichEdit, &QTextEdit::selectionChanged, this, [this] { RichEditSelectionChange(true); });
  OKBtn = new QPushButton(QString::fromUtf8("OK (Ctrl+Enter)"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setToolTip(
      Hint("編集終了",
           "ﾃｷｽﾄ編集を終了します。Ctrl+Enterｷｰや部品やﾎﾞｰﾄﾞをｸﾘｯｸやﾄﾞﾗｯｸﾞした場合も編集を終了します。"));
  OKBtn->hide();
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  CalcBtn = new QPushButton(QString::fromUtf8("計算 (Shift+Enter)"), this);
  CalcBtn->setObjectName("CalcBtn");
  CalcBtn->setToolTip(Hint("計算",
                           "ﾃｷｽﾄ編集を終了して計算可能であれば表やボタンにします。１行で計算ありの表、２行で"
                           "チェックボックス、３行以上は計算なしの表になります。"));
  CalcBtn->hide();
  connect(CalcBtn, &QPushButton::clicked, this, [this] { CalcBtnClick(); });
  for (QPushButton* button : {OKBtn, CalcBtn}) button->adjustSize();
  // Has to follow the creation of RichEdit, because it changes that widget's context menu policy
  // and connects to it.
  BuildMenu();
  ConstrainWindowPos(*this);
  // A text part outside the document that serves while no part is bound. FormHide drops it and
  // FormShow makes a new one when needed.
  workPart_ = TObj::CreateRoot("Text", kindText);
  LiveTextEditors().insert(this);
}

TTextEditF::~TTextEditF() { LiveTextEditors().erase(this); }

// Builds the controls first and connects them afterwards, so setting their first texts, items and
// checks runs no handler. Controls given no position here, or an x of 0, are placed by FormResize.
void TTextEditF::BuildPanel() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->hide();
  ClrAttrBtn = TextToolButton(Panel1, "ClrAttrBtn", "Ｃ", 3, false);
  ConfigBtn = TextToolButton(Panel1, "ConfigBtn", "効", 25, false);
  ConfigBtn->setToolTip(Hint("文字に対する枠や影等の設定",
                             "文字に対して枠や影等の効果の設定を行ないます。ﾃｷｽﾄ作成先にすでにﾃｷｽﾄ部品があれ"
                             "ばその設定を使用します。"));
  TextBkColorEditBtn = TextToolButton(Panel1, "TextBkColorEditBtn", "枠", 47, false);
  TextBkColorEditBtn->setToolTip(Hint("ﾃｷｽﾄ枠・背景等の設定",
                                      "ﾃｷｽﾄ全体に対しての枠や背景等の設定を行ないます。ﾃｷｽﾄ作成先にすでにﾃｷｽﾄ"
                                      "部品があればその設定を使用します。"));
  ApplayMagBtn = TextToolButton(Panel1, "ApplayMagBtn", "1", 68, false);
  ApplayMagBtn->setToolTip(
      Hint("１倍に調整",
           "拡大率を部品サイズに適用して拡大率を１倍にします。拡大表示されている部品に対して内部ｻｲｽﾞを調整す"
           "ることで描画がきれいになります。拡大率に合わせて文字ｻｲｽﾞが自動調整されます。"));
  AutoSizeBtn = TextToolButton(Panel1, "AutoSizeBtn", "自", 90, true);
  AutoSizeBtn->setToolTip(Hint("自動ｻｲｽﾞ調整",
                               "文字が全て表示されるように部品のｻｲｽﾞを自動調整します。自動ｻｲｽﾞ調整なしの場合"
                               "でもｻｲｽﾞに入りきらなくなる場合には部品ｻｲｽﾞを大きくします。"));
  VerticalBtn = TextToolButton(Panel1, "VerticalBtn", "縦", 112, true);
  VerticalBtn->setToolTip(Hint("縦書き表示",
                               "縦書きで表示します。半角文字は回転した表示になります。文字サイズが異なる場合"
                               "は中心を揃えます。ﾃｷｽﾄ編集自体は横書きで行ないます。"));
  LineSpaceEdit = new QLineEdit(QStringLiteral("0"), Panel1);
  LineSpaceEdit->setObjectName("LineSpaceEdit");
  LineSpaceEdit->setGeometry(136, 3, 36, 22);
  LineSpaceEdit->setToolTip(Hint("行間隔",
                                 "行と行の間の空白を設定出来ます。行と行を近づけたり重ねる場合はﾏｲﾅｽの数値を"
                                 "設定します。テキスト全体に対しての設定になります。"));
  UpDown2 = SpacingUpDown(Panel1, "UpDown2", LineSpaceEdit, 172);
  CharSpaceEdit = new QLineEdit(QStringLiteral("0"), Panel1);
  CharSpaceEdit->setObjectName("CharSpaceEdit");
  CharSpaceEdit->setGeometry(192, 3, 36, 22);
  CharSpaceEdit->setToolTip(Hint("字間隔",
                                 "字と字の間の空白を設定出来ます。字と字を近づけたり重ねる場合はﾏｲﾅｽの数値を"
                                 "設定します。テキスト全体に対しての設定になります。"));
  UpDown1 = SpacingUpDown(Panel1, "UpDown1", CharSpaceEdit, 228);
  FontName = new HintHoldingComboBox(Panel1);
  FontName->setObjectName("FontName");
  FontName->setEditable(true);
  FontName->setGeometry(248, 3, 100, 22);
  FontName->setToolTip(Hint("文字ﾌｫﾝﾄ名",
                            "選択中の文字のﾌｫﾝﾄを設定します。ﾃｷｽﾄ部品は文字とｲﾒｰｼﾞの両方を保存するためﾃｷｽﾄ変"
                            "更がなければﾌｫﾝﾄがなくても同じ表示が行われます。"));
  FontSize = new HintHoldingComboBox(Panel1);
  FontSize->setObjectName("FontSize");
  FontSize->setEditable(true);
  for (const char* size : {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36",
                           "48", "72", "100", "150", "200"})
    FontSize->addItem(QString::fromUtf8(size));
  FontSize->setToolTip(
      Hint("文字ﾌｫﾝﾄｻｲｽﾞ", "選択中の文字の文字サイズを設定します。Ctrl+上下矢印でも変更可能です。"));
  ColorComboBox = colorcombo::NewColorComboBox(Panel1, "ColorComboBox");
  ColorComboBox->setToolTip(Hint("文字色",
                                 "選択中の文字の色を設定します。Ctrl+1から9でも選択が可能です。Ctrl+"
                                 "0は全ての文字を選択してから色選択を表示します。"));
  BoldBtn = TextToolButton(Panel1, "BoldBtn", "B", 0, true);
  BoldBtn->setToolTip(Hint("ﾎﾞｰﾙﾄﾞ・太字", "選択中の文字を太字にします。Ctrl+Bでも変更可能です。"));
  ItalicBtn = TextToolButton(Panel1, "ItalicBtn", "I", 0, true);
  ItalicBtn->setToolTip(Hint("ｲﾀﾘｯｸ・斜体", "選択中の文字を斜体にします。Ctrl+Ｉでも変更可能です。"));
  UnderlineBtn = TextToolButton(Panel1, "UnderlineBtn", "U", 0, true);
  UnderlineBtn->setToolTip(Hint("ｱﾝﾀﾞｰﾗｲﾝ・下線", "選択中の文字に下線を付けます。Ctrl+Uでも変更可能です。"));
  StrikeBtn = TextToolButton(Panel1, "StrikeBtn", "S", 0, true);
  StrikeBtn->setToolTip(Hint("取り消し線", "選択中の文字に取り消し線を付けます。Ctrl+Kでも変更可能です。"));
  LeftAlign = TextToolButton(Panel1, "LeftAlign", "左", 0, true);
  LeftAlign->setToolTip(Hint(
      "左揃え",
      "文字を左に揃えて表示します。文字サイズが異なる横書きの場合は下側を揃えます。行ごとに設定可能です。"));
  CenterAlign = TextToolButton(Panel1, "CenterAlign", "中", 0, true);
  CenterAlign->setToolTip(Hint("中央揃え",
                               "文字を中央に揃えて表示します。文字サイズが異なる横書きの場合は中心を揃えます"
                               "。行ごとに設定可能です。"));
  RightAlign = TextToolButton(Panel1, "RightAlign", "右", 0, true);
  RightAlign->setToolTip(Hint(
      "右揃え",
      "文字を右に揃えて表示します。文字サイズが異なる横書きの場合は上側を揃えます。行ごとに設定可能です。"));
  GrayBtn = TextToolButton(Panel1, "GrayBtn", "灰", 0, true);
  GrayBtn->setChecked(true);
  GrayBtn->setToolTip(
      Hint("ﾃｷｽﾄ入力ｴﾘｱ灰色表示",
           "編集用のｳｨﾝﾄﾞｳの背景を灰色にします。白の文字などの編集を見やすくするために使われます。"));

  // clicked comes from a real click and not from setChecked, so code can show the state of the
  // text on these buttons without applying a style.
  for (QToolButton* button : {BoldBtn, ItalicBtn, UnderlineBtn, StrikeBtn})
    connect(button, &QToolButton::clicked, this, [this, button] { StyleBtnClick(button); });
  // The tags are alignment codes: 0 left, 1 right, 2 centre. They do not follow the order on
  // screen, and the menu passes the same codes to AlignClick.
  for (const std::pair<QToolButton*, int32_t>& align :
       {std::pair{LeftAlign, 0}, std::pair{RightAlign, 1}, std::pair{CenterAlign, 2}}) {
    const int32_t tag = align.second;
    align.first->setProperty("tag", tag);
    connect(align.first, &QToolButton::clicked, this, [this, tag] { AlignClick(tag); });
  }
  connect(ClrAttrBtn, &QToolButton::clicked, this, [this] { ClrAttrBtnClick(); });
  connect(ConfigBtn, &QToolButton::clicked, this, [this] { ConfigBtnClick(); });
  connect(TextBkColorEditBtn, &QToolButton::clicked, this, [this] { TextBkColorEditBtnClick(); });
  connect(ApplayMagBtn, &QToolButton::clicked, this, [this] { ApplayMagBtnClick(); });
  connect(AutoSizeBtn, &QToolButton::clicked, this, [this] { AutoSizeBtnClick(); });
  connect(VerticalBtn, &QToolButton::clicked, this, [this] { VerticalBtnClick(); });
  connect(GrayBtn, &QToolButton::clicked, this, [this] { GrayBtnClick(); });
  // textChanged also fires when code sets the text, as LoadText and FormShow do. Both have busy_
  // set at that time.
  connect(LineSpaceEdit, &QLineEdit::textChanged, this, [this] { ApplyLineSpace(); });
  connect(CharSpaceEdit, &QLineEdit::textChanged, this, [this] { ApplyCharSpace(); });
  // A choice from an opened list gives the focus back to the text.
  for (QComboBox* box : {FontName, FontSize, ColorComboBox}) {
    // The three boxes share one flag. It is set when a list opens and used up by the next choice,
    // so a choice made with the arrow keys in a closed box leaves the focus there.
    static_cast<HintHoldingComboBox*>(box)->dropDown = [this] { listDropped_ = true; };
    connect(box, &QComboBox::activated, this, [this] {
      if (!listDropped_) return;
      listDropped_ = false;
      RichEdit->setFocus();
    });
  }
  NarrowTheArrow(*FontSize);
  NarrowTheArrow(*FontName);
  connect(FontName, &QComboBox::activated, this, [this] { FontNameSelect(); });
  // Connected after the sizes were added, because filling the box changes its current text and
  // would otherwise apply a font size during construction.
  connect(FontSize, &QComboBox::currentTextChanged, this, [this] { ApplyFontSize(); });
  connect(ColorComboBox, &QComboBox::activated, this, [this] { ColorComboBoxChange(); });
  // In an editable combo box, mouse events over the text go to the inner line edit, so the double
  // click on the font name has to be caught there.
  FontName->lineEdit()->installEventFilter(this);
  for (QWidget* box : {static_cast<QWidget*>(FontName), static_cast<QWidget*>(FontSize),
                       static_cast<QWidget*>(ColorComboBox), static_cast<QWidget*>(LineSpaceEdit),
                       static_cast<QWidget*>(CharSpaceEdit)})
    box->installEventFilter(this);
}

void TTextEditF::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Adds one action and keeps its callback in the connection. RichEditKeyDown searches these menus
  // by shortcut, so a key given here also works from the text while the menu is closed.
  const auto add = [this](QMenu* menu, const char* name, const char* caption, QKeySequence keys,
                          std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
  };
  // A click flips a checkable button by itself, but a menu choice does not. The state is flipped
  // first so that StyleBtnClick meets the same state as after a click.
  const auto toggle = [this](QToolButton* button) {
    button->setChecked(!button->isChecked());
    StyleBtnClick(button);
  };
  add(PopupMenu1, "OKMItem", "編集終了(&E)", QKeySequence(Qt::CTRL | Qt::Key_Return),
      [this] { OKBtnClick(); });
  add(PopupMenu1, "CalcMItem", "編集終了・計算(&E)", QKeySequence(Qt::SHIFT | Qt::Key_Return),
      [this] { CalcBtnClick(); });
  PopupMenu1->addSeparator();
  add(PopupMenu1, "UndoMItem", "元に戻す(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z),
      [this] { RichEdit->undo(); });
  add(PopupMenu1, "CutMItem", "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X),
      [this] { RichEdit->CutToClipboard(); });
  add(PopupMenu1, "CopyMItem", "ｺﾋﾟｰ(&C)", QKeySequence(Qt::CTRL | Qt::Key_C),
      [this] { RichEdit->CopyToClipboard(); });
  add(PopupMenu1, "PasteMItem", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V),
      [this] { PasteMItemClick(); });
  add(PopupMenu1, "SelectAllMItem", "全て選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A),
      [this] { RichEdit->selectAll(); });
  PopupMenu1->addSeparator();
  add(PopupMenu1, "BoldMItem", "ﾎﾞｰﾙﾄﾞ(太字)", QKeySequence(Qt::CTRL | Qt::Key_B), [=] { toggle(BoldBtn); });
  add(PopupMenu1, "ItalicMItem", "ｲﾀﾘｯｸ(斜体)", QKeySequence(Qt::CTRL | Qt::Key_I),
      [=] { toggle(ItalicBtn); });
  add(PopupMenu1, "UnderLineMItem", "ｱﾝﾀﾞｰﾗｲﾝ(下線)", QKeySequence(Qt::CTRL | Qt::Key_U),
      [=] { toggle(UnderlineBtn); });
  add(PopupMenu1, "StrikeMItem", "打ち消し線", QKeySequence(Qt::CTRL | Qt::Key_K),
      [=] { toggle(StrikeBtn); });
  QMenu* justify = PopupMenu1->addMenu(QString::fromUtf8("揃え"));
  justify->menuAction()->setObjectName("JustifyMItem");
  add(justify, "LeftJustifyMItem", "左揃え(&L)", QKeySequence(Qt::CTRL | Qt::Key_L),
      [this] { AlignClick(0); });
  add(justify, "CenterJustifyMItem", "中央揃え(&C)", QKeySequence(Qt::CTRL | Qt::Key_E),
      [this] { AlignClick(2); });
  add(justify, "RightJustifyMItem", "右揃え(&R)", QKeySequence(Qt::CTRL | Qt::Key_R),
      [this] { AlignClick(1); });
  add(PopupMenu1, "FontDialogMitem", "ﾌｫﾝﾄ選択", QKeySequence(Qt::CTRL | Qt::Key_F),
      [this] { FontNameDblClick(); });
  add(PopupMenu1, "LargeFontMItem", "文字拡大", QKeySequence(Qt::CTRL | Qt::Key_Up),
      [this] { FontMItemClick(true); });
  add(PopupMenu1, "SmallFontMItem", "文字縮小", QKeySequence(Qt::CTRL | Qt::Key_Down),
      [this] { FontMItemClick(false); });
  QMenu* colours = PopupMenu1->addMenu(QString::fromUtf8("文字色"));
  colours->menuAction()->setObjectName("FontColorMItem");
  const char* captions[] = {"黒", "赤", "緑", "黄", "青", "紫", "水色", "白", "選択", "全選択"};
  for (int32_t i = 0; i < 10; ++i) {
    const std::string name = "FontColor" + std::to_string(i) + "MItem";
    // Items 0 to 8 get Ctrl+1 to Ctrl+9, and the last one gets Ctrl+0. For i = 0 that is Ctrl+1
    // with colour 0. For i = 9 it is Ctrl+0 with index 8, the same choice as Ctrl+9 but with the
    // flag for the whole text.
    const int key = i == 9 ? Qt::Key_0 : Qt::Key_1 + i;
    add(colours, name.c_str(), captions[i], QKeySequence(Qt::CTRL | key),
        [this, i] { FontColorClick(std::min(i, 8), i == 9); });
  }
  add(PopupMenu1, "E1", "画像効果(&E)", QKeySequence(Qt::CTRL | Qt::Key_T), [this] { ConfigBtnClick(); });
  add(PopupMenu1, "F1", "枠・背景(&F)", QKeySequence(Qt::CTRL | Qt::Key_W),
      [this] { TextBkColorEditBtnClick(); });
  // Turns off QTextEdit's standard menu in favour of this one. The requested point is relative to
  // the edit, hence the mapping to the screen.
  RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RichEdit, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(RichEdit->mapToGlobal(at)); });
}

// Just stores the values; FormShow reads them, so this has to be called before the window is
// shown. The template is a borrowed pointer that ForgetPart clears.
void TTextEditF::SetOpening(TObj* templatePart, const TRect& placement, int32_t startCode,
                            bool standardMode) {
  template_ = templatePart;
  placement_ = placement;
  startCode_ = startCode;
  standardMode_ = standardMode;
}

void TTextEditF::SetPart(TObj* part) {
  // A part of another kind is treated as no part at all, which ends the current binding.
  if (part != nullptr && part->kind != kindText) part = nullptr;
  // Done before `before` is taken, so a part outside the current document is neither cloned nor
  // written to the journal below.
  if (bound_ != nullptr && !InCurrentDocument(bound_)) bound_ = nullptr;
  // Binding the same part again keeps the text, the caret and the snapshot as they are.
  if (part == bound_) return;
  TObj* before = bound_;
  bound_ = part;
  if (part == nullptr && before != nullptr) {
    // A new text typed next takes the look of the part edited last.
    workPart_ = TObj::Clone(*before, false, -1);
    workPart_->SetObjText("");
  }
  // Hands the journal the copy made when the old part was bound together with the part as it is
  // now. It has to run before the next line replaces that snapshot.
  if (before != nullptr) JournalService().NotifyPartAddedOrRemoved(snapshot_.get(), before, -1, nullptr);
  if (part != nullptr) snapshot_ = TObj::Clone(*part, false, -1);
  LoadText();
  // LoadText tries to restore the old selection, which belonged to another text, so the caret is
  // placed anew.
  CaretToEnd();
}

// To be called while the part's subtree is still intact: a bound or template part anywhere below
// `part` is forgotten too, not just the part itself.
void TTextEditF::ForgetPart(TObj& part) {
  if (bound_ != nullptr && part.IsSelfOrDescendant(bound_)) bound_ = nullptr;
  if (template_ != nullptr && part.IsSelfOrDescendant(template_)) template_ = nullptr;
}

void TTextEditF::CaretToEnd() {
  QTextCursor cursor = RichEdit->textCursor();
  cursor.movePosition(QTextCursor::End);
  // textCursor returns a copy, so the moved cursor has to be set back to take effect.
  RichEdit->setTextCursor(cursor);
}

// Blocks the caller in a nested event loop until the window is hidden, when FormHide quits the
// loop. The front window known to the shell is swapped for this time and put back afterwards.
void TTextEditF::ShowModal() {
  ShellServices& shell = ShellService();
  const platform::WindowId previous = shell.FrontWindow();
  shell.SetFrontWindow(platform::IdOf(this));
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  modalLoop_ = &loop;
  show();
  // If the window was already hidden again during show, FormHide's quit came before exec and would
  // have no effect, so the loop must not be started.
  if (isVisible()) loop.exec();
  // The loop lives on this stack frame, so a later FormHide must not find the pointer.
  modalLoop_ = nullptr;
  setWindowModality(Qt::NonModal);
  shell.SetFrontWindow(previous);
}

// Fills the editor and the panel from the current part. busy_ marks the time in which signals come
// from loading and not from the user, and it also stops a nested load.
void TTextEditF::LoadText() {
  if (busy_) return;
  TObj* part = Part();
  if (part == nullptr) return;
  notYetLoaded_ = false;
  busy_ = true;
  UpdateCaption();
  RichEdit->show();
  Panel1->show();
  // Read before SetContent replaces the document, which loses the selection.
  const int32_t selStart = RichEdit->SelStart(), selLength = RichEdit->SelLength();
  TTextObjData* data = TextDataOf(part);
  if (data != nullptr) {
    platform::RichText text;
    if (!data->Rtf.empty()) {
      text.ReadRtf(std::string_view(reinterpret_cast<const char*>(data->Rtf.data()), data->Rtf.size()));
      // With no plain text, the characters of the RTF's first line are removed and the model goes
      // on with what remains of the RTF.
      if (data->Text.empty()) text.Delete(0, text.Lines().front().length);
    } else {
      platform::CharFormat format;
      format.fontName = kDefaultFont;
      // findText gives -1 when the font is not listed; the charset then falls back to
      // kDefaultCharset. The new text starts in black at 20 points.
      const int index = FontName->findText(QString::fromUtf8(kDefaultFont));
      format.charset = index >= 0 ? FontName->itemData(index).toInt() : kDefaultCharset;
      format.colour = 0;
      format.SetPoints(20);
      text.SetDefaultFormat(format);
      text.SetPlainText(u"");
    }
    RichEdit->SetContent(text);
    VerticalBtn->setChecked(data->Vertical != 0);
    GrayBtn->setChecked(data->GrayBack != 0);
    AutoSizeBtn->setChecked(data->AutoSize != 0);
    SetGrayBackground(GrayBtn->isChecked());
    LineSpaceEdit->setText(QString::number(data->LineSpace));
    CharSpaceEdit->setText(QString::number(data->CharSpace));
    EnableTools();
    if (!data->Text.empty()) RichEdit->SetSelection(selStart, selLength);
    RichEditSelectionChange(false);
  }
  // Filling the document is not an edit by the user, so the modified mark is cleared once all
  // content is in place.
  RichEdit->document()->setModified(false);
  busy_ = false;
}

void TTextEditF::EnableTools() {
  for (QWidget* control : std::initializer_list<QWidget*>{
           ConfigBtn, TextBkColorEditBtn, ApplayMagBtn, AutoSizeBtn, VerticalBtn, LineSpaceEdit,
           CharSpaceEdit, FontName, UnderlineBtn, StrikeBtn, LeftAlign, CenterAlign, RightAlign, ClrAttrBtn})
    control->setEnabled(true);
  // The standard-attributes editor has no calculation, so its button is off there; PlaceButtons
  // hides it as well.
  CalcBtn->setEnabled(!standardMode_);
}

// Changes just the palette of the edit widget, not the text or its colours. Without grey it takes
// the application's own base colour instead of a fixed white.
void TTextEditF::SetGrayBackground(bool grey) {
  QPalette palette = RichEdit->palette();
  palette.setColor(QPalette::Base,
                   grey ? QColor(192, 192, 192) : QApplication::palette().color(QPalette::Base));
  RichEdit->setPalette(palette);
}

void TTextEditF::UpdateCaption() {
  const QTextCursor cursor = RichEdit->textCursor();
  const std::string caption = textedit::Caption(standardMode_, bound_ != nullptr,
                                                bound_ != nullptr ? bound_->GetPath() : std::string(),
                                                cursor.blockNumber(), cursor.positionInBlock());
  const QString title = QString::fromStdString(caption);
  // Setting the title only when it differs avoids needless work in the window system when an
  // update leads to the same caption.
  if (windowTitle() != title) setWindowTitle(title);
}

void TTextEditF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. These must not load the text again over what is being edited.
  if (!event->spontaneous()) FormShow();
}

// Prepares the window for each opening: its place, the fonts, the panel and then the text. busy_
// covers the filling of the controls and has to be off again before LoadText.
void TTextEditF::FormShow() {
  busy_ = true;
  ClrAttrBtn->setToolTip(
      standardMode_ ? Hint("ﾃｷｽﾄ属性ｸﾘｱ", "設定中の標準のﾃｷｽﾄ属性をｸﾘｱします。")
                    : Hint("ﾃｷｽﾄ属性ｸﾘｱ",
                           "文字の色やｻｲｽﾞ、ﾌｫﾝﾄ、影、枠、拡大、回転、透明度、背景（子部品は除く）等の属性を"
                           "標準のﾃｷｽﾄ属性に戻します。標準のﾃｷｽﾄ属性は設定ﾀﾞｲｱﾛｸﾞで変更可能です。"));
  // The starting size is set just once, so a size chosen by the user lasts for later openings.
  if (firstShow_) {
    firstShow_ = false;
    resize(textedit::kFirstWidth, textedit::kFirstHeight);
  }
  // Taken once and captured, so the second placement, when the real frame is known, uses the same
  // point even if the mouse has moved.
  const platform::Point pointer = platform::Ui().PointerPos();
  // The whole frame stays on the screen: placed again with the frame the window manager gives it.
  const auto place = [this, pointer] {
    const std::vector<platform::MonitorInfo> monitors = platform::Ui().Monitors();
    if (monitors.empty()) return;
    const platform::Rect& area = monitors.front().workArea;
    const int32_t areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    const QSize frame = platform::FrameGeometry(*this).size();
    // The standard-attributes editor opens from the settings dialog, where the pointer is.
    const textedit::Point at =
        standardMode_
            ? textedit::CentreOnPointer(pointer.x, pointer.y, frame.width(), frame.height(), areaWidth, areaHeight)
            : textedit::PlaceBesidePart(placement_, frame.width(), frame.height(), areaWidth, areaHeight);
    move(at.x, at.y);
  };
  place();
  platform::Ui().RefitWhenFramed(platform::IdOf(this), place);
  PlaceButtons();
  // An editor closed with nothing typed has neither part; typing into it again needs a work part.
  if (bound_ == nullptr && workPart_ == nullptr) workPart_ = TObj::CreateRoot("Text", kindText);
  FillFontNames();
  LineSpaceEdit->setText("0");
  CharSpaceEdit->setText("0");
  const platform::CharFormat format = platform::FromQtFormat(RichEdit->currentCharFormat());
  if (FontName->isEnabled())
    FontName->setCurrentIndex(FontName->findText(QString::fromStdString(format.fontName)));
  FontSize->setEditText(QString::number(format.Points()));
  SelectColorItem(format.colour);
  // LoadText returns at once while busy_ is set, so clearing it later would leave the editor
  // without its text.
  busy_ = false;
  // The code -2 needs its own test, because as a negative number it has bit 24 set too. A code of
  // 0x1000003 empties the text and is stored as 3 afterwards.
  if (startCode_ != -2 && (startCode_ & kStartEmptyBit) != 0) {
    LoadText();
    RichEdit->selectAll();
    // Runs with busy_ off, so the removal goes through the change handler as a deletion by the
    // user would.
    RichEdit->textCursor().removeSelectedText();
    startCode_ &= ~kStartEmptyBit;
  } else {
    LoadText();
  }
  RichEdit->setFocus();
  if (TTextObjData* data = TextDataOf(bound_)) {
    // A part that has no RTF was just loaded as empty text in the default format, so its RTF is
    // built and the text is loaded a second time.
    if (data->Rtf.empty()) {
      data->BuildDefaultRtf();
      LoadText();
    }
    // The part's own text wins over a stale RTF.
    const std::u16string shown = RichEdit->Text();
    // Both sides are trimmed, so a difference in just what Trimmed cuts off does not rewrite the
    // text and lose its mixed formatting.
    if (textedit::Trimmed(data->Text) != textedit::Trimmed(shown)) {
      RichEdit->selectAll();
      RichEdit->ReplaceSelection(data->Text);
    }
    bound_->SetChangeFlags(bound_->changeFlags | kTextChangeFlags);
  }
  RichEdit->setFocus();
  // The standard-attributes editor leaves a disabled main form as it is.
  if (!standardMode_ && ShellService().IsMainFormDisabled()) ShellService().EnableMainForm();
}

// Places the buttons from the right edge with a margin of 22 and a gap of 4. At width 661 with
// buttons 120 and 110 wide, the right one starts at 519 and the left one at 405, ending at 515.
void TTextEditF::PlaceButtons() {
  const int32_t top = height() - OKBtn->height() - 22;
  OKBtn->show();
  CalcBtn->setVisible(!standardMode_);
  // In standard mode the calculation button is hidden, so OK takes the corner.
  QPushButton* right = standardMode_ ? OKBtn : CalcBtn;
  QPushButton* left = standardMode_ ? CalcBtn : OKBtn;
  right->move(width() - right->width() - 22, top);
  left->move(width() - right->width() - left->width() - 26, top);
  // The buttons lie over the text area, which would cover them if it were higher in the stacking
  // order.
  OKBtn->raise();
  CalcBtn->raise();
}

void TTextEditF::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TTextEditF::FormResize() {
  const textedit::PanelLayout layout = textedit::LayoutPanel(width());
  Panel1->setGeometry(0, 0, width(), layout.height);
  const int32_t x = layout.groupX, top = layout.groupTop;
  // The size and colour boxes sit just left of the button group. With groupX at 400, the size box
  // covers 322 to 364, the colour box 365 to 399, and the bold button starts at 400.
  FontSize->setGeometry(x - 78, top + 1, 42, 22);
  ColorComboBox->setGeometry(x - 35, top + 1, 34, 22);
  const std::pair<QToolButton*, int32_t> row[] = {{BoldBtn, 0},      {ItalicBtn, 24}, {UnderlineBtn, 46},
                                                  {StrikeBtn, 68},   {LeftAlign, 92}, {CenterAlign, 114},
                                                  {RightAlign, 136}, {GrayBtn, 158}};
  for (const auto& [button, dx] : row) button->move(x + dx, top);
  RichEdit->setGeometry(0, layout.height, width(), height() - layout.height);
  PlaceButtons();
}

void TTextEditF::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising the window also hides it, but as a spontaneous event, and must not end the editing.
  if (!event->spontaneous()) FormHide();
}

// Ends the editing however the window was closed. The work part and the snapshot are dropped in
// each case; the steps on the board follow only for a bound part on a running board.
void TTextEditF::FormHide() {
  TTextObjData* data = TextDataOf(bound_);
  if (standardMode_ && data != nullptr) data->Save(nullptr);
  workPart_.reset();
  snapshot_.reset();
  // Just marks the loop to end. ShowModal goes on after this handler has returned, so the steps
  // below still run first.
  if (modalLoop_ != nullptr) modalLoop_->quit();
  // The text template lies outside the board: it never becomes the active part.
  if (bound_ == nullptr || standardMode_ || !ModeFlags().BoardRunning) return;
  TObj* part = bound_;
  RunService().SetActivePart(part);
  part->SetChangeFlags(part->changeFlags | kTextChangeFlags);
  // An emptied part (nothing but breaks) goes when editing ends.
  if (data != nullptr && !textedit::HasShownCharacter(data->Text) && part->parent != nullptr &&
      part->root == ShellService().DocumentRoot()) {
    // The binding is cleared before the removal, so the editor does not keep a pointer to a part
    // that is leaving the page. A part without a parent, or from another document, is not removed.
    bound_ = nullptr;
    part->RemoveFromPage(-1, nullptr);
  }
  if (TKRExeDM* engine = ExeDM()) engine->PartToEdit = nullptr;
}

// --- The colour box ---

void TTextEditF::SelectColorItem(uint32_t colour) {
  // Showing the colour at the caret is not a choice by the user, so the box stays silent.
  const QSignalBlocker quiet(ColorComboBox);
  colorcombo::SetColorComboIndex(*ColorComboBox, colour);
}

// --- Keys and activation ---

bool TTextEditF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == FontName->lineEdit()) {
    FontNameDblClick();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto& key = static_cast<QKeyEvent&>(*event);
  // The board window sees every key first: full screen, pause and the run-mode keys work here too.
  uint16_t vk = platform::VirtualKeyOf(key.key(), key.modifiers());
  if (vk != 0) {
    ShellService().ForwardKeyDown(vk, platform::ShiftStateOf(key.modifiers()));
    // ForwardKeyDown can set vk to zero, which marks the key as used up by the board. The editor
    // must then not act on it a second time.
    if (vk == 0) return true;
  }
  if (watched != RichEdit) {
    // Enter and Escape in the boxes give the focus back to the text.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape) {
      RichEdit->setFocus();
      return true;
    }
    // The box handles its other keys itself; the menu shortcuts are searched only for keys pressed
    // in the text.
    return false;
  }
  return RichEditKeyDown(key);
}

// Returns true when the key is used up here and false to let QTextEdit handle it. The order
// matters: keypad colours come first, then the menu shortcuts, then the plain keys.
bool TTextEditF::RichEditKeyDown(QKeyEvent& key) {
  const Qt::KeyboardModifiers mods =
      key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Ctrl with a keypad digit picks a colour; keypad 9 first takes the whole text.
  if ((key.modifiers() & Qt::KeypadModifier) && mods == Qt::ControlModifier && key.key() >= Qt::Key_0 &&
      key.key() <= Qt::Key_9) {
    // The keypad digit is the colour index itself, unlike the main row, where Ctrl+1 stands for
    // index 0. Keypad 3 gives index 3, while Ctrl+3 in the main row gives index 2.
    const int32_t digit = key.key() - Qt::Key_0;
    FontColorClick(std::min(digit, 8), digit == 9);
    return true;
  }
  // Arrow keys may come with the keypad mark; the shortcuts name the keys without it.
  const QKeySequence pressed(
      QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key.key())));
  // A std::function, because the search calls itself for submenus. An entry that opens a submenu
  // is searched but never returned itself.
  const std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
    for (QAction* action : menu->actions()) {
      if (action->menu() != nullptr) {
        if (QAction* inner = find(action->menu())) return inner;
      } else if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
        return action;
      }
    }
    return nullptr;
  };
  if (QAction* action = find(PopupMenu1)) {
    // The key is used up even when the action is disabled, so QTextEdit's own binding for the same
    // key does not run in its place.
    if (action->isEnabled()) action->trigger();
    return true;
  }
  if (key.key() == Qt::Key_Insert && mods == Qt::NoModifier) return true;
  // A new paragraph keeps the alignment of the one it breaks, also after an empty one.
  if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
    QTextCursor cursor = RichEdit->textCursor();
    // The edit block makes removing the selection and adding the paragraph a single undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertBlock();
    cursor.endEditBlock();
    RichEdit->setTextCursor(cursor);
    return true;
  }
  // Tabs are turned into spaces here just as ReplaceSelection does for pasted plain text.
  if (key.key() == Qt::Key_Tab && mods == Qt::NoModifier) {
    RichEdit->ReplaceSelection(u" ");
    return true;
  }
  // The page keys turn the board's pages only while the editor holds no text beyond what Trimmed
  // removes. Otherwise they fall through and scroll the text.
  if ((key.key() == Qt::Key_PageDown || key.key() == Qt::Key_PageUp) &&
      textedit::Trimmed(RichEdit->Text()).empty()) {
    TObj* document = RunService().RunningRoot();
    if (document == nullptr) return true;
    const double p = document->pagePos;
    const int32_t n = document->PageCount();
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    if (key.key() == Qt::Key_PageDown) {
      // Positions count from zero, so n - 1 is the last page. Shift moves five pages and stops at
      // the ends: from 7 of 10 pages, 12 is cut to 9, and going back from 3, -2 becomes 0.
      if (p < n - 1) {
        if (shift)
          document->GoToPagePos(nullptr, std::min(static_cast<int32_t>(p + 5), n - 1),
                                std::min(static_cast<int32_t>(p + 5), n - 1));
        else
          RunService().StepPage(*document, 1);
      } else if (ModeFlags().EditingTools) {
        ShellService().PostCommand(kNextPageCommand, nullptr, 0);
      }
    } else if (p > 0) {
      if (shift)
        document->GoToPagePos(nullptr, std::max(static_cast<int32_t>(p - 5), 0),
                              std::max(static_cast<int32_t>(p - 5), 0));
      else
        RunService().StepPage(*document, -1);
    }
    // Used up even when there is no page to go to.
    return true;
  }
  return false;
}

void TTextEditF::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // This event comes both when the window gains and when it loses the activation; isActiveWindow
  // picks out the loss.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
}

void TTextEditF::FormDeactivate() {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr || (engine->Settings.OperationFlags & kAutoCloseOption) == 0) return;
  // The editor's own dialogs take the activation without ending the editing.
  if (ownDialogOpen_ || QApplication::activeModalWidget() != nullptr) return;
  // close leads through hideEvent to FormHide, which ends the editing. Hiding can itself cause a
  // loss of activation, and the visibility test keeps that from closing the window again.
  if (isVisible()) close();
}

}  // namespace quillory
