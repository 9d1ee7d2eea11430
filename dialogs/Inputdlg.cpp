/*
 * Runs one modal dialog that asks for a value, a password, an image size, page ranges or a
 * slide-show start. The caller fills Data, calls FormShow to pick and load the panel for
 * Data.Mode, and then runs the form, as AskPasswordWithInputDlg does. Button handlers store their
 * answer in Data or act on it at once, then accept; the cancel paths reject. Key presses in the
 * controls go through eventFilter first, which gives Enter its meaning for each control and offers
 * other keys to the shell.
 */
#include "dialogs/Inputdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "net/Services.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "run/Printlines.h"
#include "shell/Services.h"
#include "shell/Switches.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The slide-show start in the full program's command numbering and in the player's.
constexpr int32_t kSlideShowCommand = 73;
constexpr int32_t kPlayerSlideShowCommand = 53;

QString Q(const char* text) { return QString::fromUtf8(text); }
std::string Utf8(const QString& text) { return text.toStdString(); }

// Names and places a new widget and returns it with its own type, so a member can be filled in the
// same expression. A null name leaves the object unnamed.
template <class Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int w, int h) {
  if (name) widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  return widget;
}

QLabel* AddLabel(QWidget& parent, const char* text, int x, int y, int w, int h = 17) {
  return Place(new QLabel(Q(text), &parent), nullptr, x, y, w, h);
}

QLineEdit* AddEdit(QWidget& parent, const char* name, int x, int y, int w) {
  return Place(new QLineEdit(&parent), name, x, y, w, 22);
}

// No button answers Enter by itself: which key does what is the dialog's own rule.
QPushButton* AddButton(QWidget& parent, const char* name, const char* caption, int x, int y, int w = 75) {
  auto* button = Place(new QPushButton(Q(caption), &parent), name, x, y, w, 25);
  button->setAutoDefault(false);
  return button;
}

QPlainTextEdit* AddMemo(QWidget& parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* memo = Place(new QPlainTextEdit(text, &parent), name, x, y, w, h);
  memo->setReadOnly(true);
  return memo;
}

// The fixed size matters beyond the panel itself: FormShow reads it to size the whole dialog.
QWidget* NewPanel(QStackedWidget& panels, const char* name, int w, int h) {
  auto* panel = new QWidget(&panels);
  panel->setObjectName(name);
  panel->setFixedSize(w, h);
  return panel;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Edits and values are paired by position, and nothing checks the lengths. There must be at least
// as many values as edits, or the iterator runs past the end of the list.
void SetFields(std::initializer_list<QLineEdit*> edits, std::initializer_list<int32_t> values) {
  auto value = values.begin();
  for (QLineEdit* edit : edits) edit->setText(QString::number(*value++));
}

}  // namespace

TInputDlgF::TInputDlgF(QWidget* owner) : QDialog(owner) {
  setObjectName("InputDlgF");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  // The stack has to exist before the builders below run, because NewPanel makes it the parent of
  // each panel.
  Panels = new QStackedWidget(this);
  Panels->setObjectName("Panels");
  QWidget* input = BuildInputPanel();
  // Both password modes show the one password panel.
  QWidget* password = BuildPassWordPanel();
  // FormShow indexes this array with the mode number, so the entries must stay in the order of the
  // mode constants. The password panel stands in two places for that reason.
  ModePanels = {input, password, password, BuildImageSizePanel(), BuildShufflePanel(), BuildSlideShowPanel()};
  // The check keeps the password panel, listed twice, from being added to the stack twice.
  for (QWidget* panel : ModePanels)
    if (Panels->indexOf(panel) < 0) Panels->addWidget(panel);
  // Comes after the builders, since the search finds only controls that exist by now. A control
  // created later would need the filter installed separately, or its keys would bypass the rules
  // in eventFilter.
  for (QWidget* control : findChildren<QWidget*>())
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractButton*>(control) ||
        qobject_cast<QComboBox*>(control) || qobject_cast<QPlainTextEdit*>(control))
      control->installEventFilter(this);
  ConstrainWindowPos(*this);
}

// --- Panels ---

QWidget* TInputDlgF::BuildInputPanel() {
  QWidget* panel = NewPanel(*Panels, "InputPanel", 320, 128);
  Memo1 = AddMemo(*panel, "Memo1", Q("新しい値を入力してｴﾝﾀｰｷｰを押して下さい\n。"), 8, 8, 304, 54);
  NewValEdit = AddEdit(*panel, "NewValEdit", 8, 68, 304);
  NewValEdit->setToolTip(Q("値を入力して下さい。"));
  OKBtn = AddButton(*panel, "OKBtn", "OK", 156, 98);
  CancelBtn = AddButton(*panel, "CancelBtn", "ｷｬﾝｾﾙ", 237, 98);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  return panel;
}

QWidget* TInputDlgF::BuildPassWordPanel() {
  QWidget* panel = NewPanel(*Panels, "PassWordPanel", 360, 150);
  AddLabel(*panel, "パスワードが設定されています", 8, 8, 344);
  AddLabel(*panel, "正しいﾊﾟｽﾜｰﾄﾞを入力してからOKﾎﾞﾀﾝを押して下さい", 8, 28, 344);
  MaskEdit1 = AddEdit(*panel, "MaskEdit1", 8, 52, 344);
  MaskEdit1->setEchoMode(QLineEdit::Password);
  MaskEdit1->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  // The echo mode sets the input-method switch again, so it is switched off after it.
  MaskEdit1->setAttribute(Qt::WA_InputMethodEnabled, false);
  MaskEdit1->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
  SavePasswordTextCBox = Place(new QCheckBox(Q("ﾃｷｽﾄﾌｧｲﾙに保存して次回から参照する"), panel),
                               "SavePasswordTextCBox", 8, 84, 344, 20);
  SavePasswordTextCBox->setToolTip(
      Q("ﾃｷｽﾄﾌｧｲﾙに保存して次回から参照することで次回から入力不要になります。ﾌｧｲﾙはこのﾌｧｲﾙと同じ場所に[ﾌｧｲﾙ名_"
        "Password.txt]で保存されます。"));
  PasswordOkBtn = AddButton(*panel, "PasswordOkBtn", "OK", 196, 116);
  CancleBtn = AddButton(*panel, "CancleBtn", "ｷｬﾝｾﾙ", 277, 116);
  CancleBtn->setToolTip(Q("ｷｬﾝｾﾙﾎﾞﾀﾝで読み込みをｷｬﾝｾﾙ出来ます。"));
  connect(MaskEdit1, &QLineEdit::textChanged, this, [this] { MaskEdit1Change(); });
  connect(PasswordOkBtn, &QPushButton::clicked, this, [this] { PasswordOkBtnClick(); });
  connect(CancleBtn, &QPushButton::clicked, this, [this] { CancleBtnClick(); });
  return panel;
}

QWidget* TInputDlgF::BuildImageSizePanel() {
  QWidget* panel = NewPanel(*Panels, "ImageSizePanel", 300, 100);
  AddLabel(*panel, "W x H", 8, 11, 44);
  SaveSizeWEdit = AddEdit(*panel, "SaveSizeWEdit", 54, 8, 64);
  AddLabel(*panel, "X", 124, 11, 12);
  SaveSizeHEdit = AddEdit(*panel, "SaveSizeHEdit", 140, 8, 64);
  SizeSelectCBox = Place(new QComboBox(panel), "SizeSelectCBox", 8, 40, 196, 22);
  SizeSelectCBox->setToolTip(Q("画像ｻｲｽﾞを選択します。選択後に直接値を設定することも可能です。"));
  SizeOKBtn = AddButton(*panel, "SizeOKBtn", "OK", 216, 8);
  ImageSizeCBox = Place(new QCheckBox(Q("アニメーションGIF透明有効 (背景を透明にする）"), panel), "ImageSizeCBox",
                        8, 72, 284, 20);
  ImageSizeCBox->hide();
  // This signal comes only from a choice by the user, so filling the list in ShowImageSizePanel
  // does not overwrite the two size fields.
  connect(SizeSelectCBox, &QComboBox::activated, this, [this] { SizeSelectCBoxClick(*SizeSelectCBox); });
  connect(SizeOKBtn, &QPushButton::clicked, this, [this] { SizeOKBtnClick(); });
  return panel;
}

QWidget* TInputDlgF::BuildShufflePanel() {
  QWidget* panel = NewPanel(*Panels, "ShufflePanel", 560, 270);
  // One row of the table describes one group box. It holds the addresses of the member pointers,
  // so the loop can both create the controls and store them in the form.
  struct Group {
    const char* title;
    const char* explanation;
    std::array<std::pair<QLineEdit**, const char*>, 3> fields;
    std::array<const char*, 3> labels;
    QPushButton** button;
    const char* buttonName;
    const char* caption;
  };
  const Group groups[] = {
      {"移動", "開始ページから終了ページまでのページを移動先に移動します。",
       {{{&MoveSEdit, "MoveSEdit"}, {&MoveEEdit, "MoveEEdit"}, {&MoveToEdit, "MoveToEdit"}}},
       {"開始", "終了", "移動先"}, &MovePageBtn, "MovePageBtn", "移動"},
      {"シャッフル", "開始ページから終了ページまでページ間隔でシャッフルします。",
       {{{&SfSEdit, "SfSEdit"}, {&SfEEdit, "SfEEdit"}, {&SfIntEdit, "SfIntEdit"}}},
       {"開始", "終了", "間隔"}, &ShufflePageBtn, "ShufflePageBtn", "シャッフル"},
      {"削除", "開始ページから終了ページまで削除します。",
       {{{&DelPageSEdit, "DelPageSEdit"}, {&DelPageEEdit, "DelPageEEdit"}, {nullptr, nullptr}}},
       {"開始", "終了", nullptr}, &DelPageBtn, "DelPageBtn", "削除"},
      {"保存", "開始ページから終了ページまでファイルに保存します。",
       {{{&SaveSEdit, "SaveSEdit"}, {&SaveEEdit, "SaveEEdit"}, {nullptr, nullptr}}},
       {"開始", "終了", nullptr}, &SavePageBtn, "SavePageBtn", "保存"},
  };
  for (size_t g = 0; g < std::size(groups); ++g) {
    const Group& group = groups[g];
    // Two groups stand in each row: group 3 gets column 1 and row 1, which is x = 284 and y = 120.
    auto* box = Place(new QGroupBox(Q(group.title), panel), nullptr, 8 + 276 * static_cast<int>(g % 2),
                      8 + 112 * static_cast<int>(g / 2), 268, 104);
    AddLabel(*box, group.explanation, 8, 20, 252, 34)->setWordWrap(true);
    for (size_t f = 0; f < group.fields.size(); ++f) {
      // A null slot marks a group with only two fields; its label is null too and must not reach
      // AddLabel.
      if (!group.fields[f].first) continue;
      const int x = 8 + 64 * static_cast<int>(f);
      AddLabel(*box, group.labels[f], x, 56, 60);
      *group.fields[f].first = AddEdit(*box, group.fields[f].second, x, 74, 56);
    }
    *group.button = AddButton(*box, group.buttonName, group.caption, 196, 73, 68);
  }
  CancelBtn2 = AddButton(*panel, "CancelBtn2", "ｷｬﾝｾﾙ", 477, 238);
  // The button members are filled by the loop above, so the connections can be made only after it.
  connect(MovePageBtn, &QPushButton::clicked, this, [this] { MovePageBtnClick(); });
  connect(ShufflePageBtn, &QPushButton::clicked, this, [this] { ShufflePageBtnClick(); });
  connect(DelPageBtn, &QPushButton::clicked, this, [this] { DelPageBtnClick(); });
  connect(SavePageBtn, &QPushButton::clicked, this, [this] { SavePageBtnClick(); });
  connect(CancelBtn2, &QPushButton::clicked, this, [this] { CancleBtnClick(); });
  return panel;
}

QWidget* TInputDlgF::BuildSlideShowPanel() {
  QWidget* panel = NewPanel(*Panels, "SlideShowPanel", 380, 180);
  Memo3 = AddMemo(*panel, "Memo3",
                  Q("ネットワーク接続先からのページ更新やスライドショーを開始します。\n"
                    "スライドショーはページボタンやダイアログボタンで終了します。"),
                  8, 8, 364, 74);
  PageTimeCBox = Place(new QComboBox(panel), "PageTimeCBox", 8, 88, 364, 22);
  for (const std::string& item : PageTimeItems()) PageTimeCBox->addItem(QString::fromStdString(item));
  FullScreenCBox = Place(new QCheckBox(Q("スライドショー中は全画面表示、道具ﾎﾞﾀﾝを一時的に隠す。"), panel),
                         "FullScreenCBox", 8, 118, 364, 20);
  SlideShowOKBtn = AddButton(*panel, "SlideShowOKBtn", "開始", 216, 148);
  SlidShowCancelBtn = AddButton(*panel, "SlidShowCancelBtn", "ｷｬﾝｾﾙ", 297, 148);
  connect(PageTimeCBox, &QComboBox::activated, this, [this] { SizeSelectCBoxClick(*PageTimeCBox); });
  connect(SlideShowOKBtn, &QPushButton::clicked, this, [this] { SlideShowOKBtnClick(); });
  connect(SlidShowCancelBtn, &QPushButton::clicked, this, [this] { CancleBtnClick(); });
  return panel;
}

// --- Showing ---

void TInputDlgF::FormShow() {
  // Reset on each showing, so that an answer from an earlier use of the form does not count for
  // this one.
  Data.OKFlag = false;
  // A mode out of range becomes the nearest valid one, which keeps the array index below in
  // bounds.
  const int32_t mode = std::clamp<int32_t>(Data.Mode, kInputValueMode, kInputSlideShowMode);
  QWidget* panel = ModePanels[static_cast<size_t>(mode)];
  Panels->setCurrentWidget(panel);
  // No layout manages the stack, so it is sized by hand to the chosen panel and the dialog is then
  // fixed to the same size.
  Panels->setGeometry(0, 0, panel->width(), panel->height());
  setFixedSize(panel->size());
  switch (mode) {
    case kInputValueMode:
      NewValEdit->setText(QString::fromStdString(Data.ValueText));
      NewValEdit->selectAll();
      NewValEdit->setFocus();
      break;
    case kInputPasswordMode:
    case kInputPasswordNoSaveMode:
      ShowPasswordPanel();
      break;
    case kInputImageSizeMode:
      ShowImageSizePanel();
      break;
    case kInputPageRangesMode:
      ShowShufflePanel();
      break;
    default:
      ShowSlideShowPanel();
      break;
  }
  const platform::WindowId id = platform::IdOf(this);
  platform::Ui().SetStayOnTop(id, true);
  // Placed last, when the form already has the size of its panel.
  PlaceFormAtCursor(id);
}

void TInputDlgF::ShowPasswordPanel() {
  const bool offered = Data.Mode == kInputPasswordMode;
  SavePasswordTextCBox->setVisible(offered);
  // Without the offer the box is unticked as well as hidden, because PasswordOkBtnClick looks at
  // the tick alone to decide whether to write the file.
  SavePasswordTextCBox->setChecked(offered);
  MaskEdit1->clear();
  // Clearing a field that is already empty sends no change signal, so the OK button's state is
  // worked out here explicitly for the current expected password.
  MaskEdit1Change();
  MaskEdit1->setFocus();
}

void TInputDlgF::ShowImageSizePanel() {
  // The choices depend on the root size in Data, so the list is built anew at each showing instead
  // of growing.
  SizeSelectCBox->clear();
  for (const std::string& item : SizeSelectItems(Data.RootWidth, Data.RootHeight))
    SizeSelectCBox->addItem(QString::fromStdString(item));
  // The fields start with the root size passed through HeldImageSize, the same step ImageSize
  // applies when it reads them back.
  SaveSizeWEdit->setText(QString::number(HeldImageSize(Data.RootWidth)));
  SaveSizeHEdit->setText(QString::number(HeldImageSize(Data.RootHeight)));
  // With the focus on the button, Enter accepts the proposed size at once; the filter turns it
  // into a click.
  SizeOKBtn->setFocus();
}

void TInputDlgF::ShowShufflePanel() {
  const PageFieldsAtShow fields = PageFieldsFor(Data.CurrentPage, Data.PageCount);
  SetFields({MoveSEdit, MoveEEdit, MoveToEdit}, {fields.move[0], fields.move[1], fields.move[2]});
  SetFields({SfSEdit, SfEEdit, SfIntEdit}, {fields.shuffle[0], fields.shuffle[1], fields.shuffle[2]});
  SetFields({DelPageSEdit, DelPageEEdit}, {fields.remove[0], fields.remove[1]});
  SetFields({SaveSEdit, SaveEEdit}, {fields.save[0], fields.save[1]});
  // Enter pressed straight after the panel opens therefore runs the move with the proposed pages.
  MovePageBtn->setFocus();
}

void TInputDlgF::ShowSlideShowPanel() {
  // The first item is the choice that starts no show, as SlideShowOKBtnClick treats index 0.
  PageTimeCBox->setCurrentIndex(0);
  FullScreenCBox->setChecked(false);
  SlideShowOKBtn->setFocus();
}

void TInputDlgF::SetPrompt(const std::string& prompt) { Memo1->setPlainText(QString::fromStdString(prompt)); }

// Reads the fields at the time of the call. SizeOKBtnClick copies no size into Data, so a caller
// must ask while the form still exists.
std::pair<int32_t, int32_t> TInputDlgF::ImageSize() const {
  return {HeldImageSize(LeadingInteger(Utf8(SaveSizeWEdit->text()))),
          HeldImageSize(LeadingInteger(Utf8(SaveSizeHEdit->text())))};
}

// --- The value prompt ---

void TInputDlgF::NewValEditKeyPress() {
  // Enter stores the text and accepts, but leaves OKFlag false as FormShow set it; the OK button
  // is what sets the flag.
  Data.ValueText = Utf8(NewValEdit->text());
  accept();
}

void TInputDlgF::OKBtnClick() {
  Data.OKFlag = true;
  Data.ValueText = Utf8(NewValEdit->text());
  accept();
}

void TInputDlgF::CancelBtnClick() {
  // Puts back the text the prompt opened with, so nothing typed remains in the field after a
  // cancel.
  NewValEdit->setText(QString::fromStdString(Data.ValueText));
  // The base class is called by name, because this class's own reject() leads back to this handler
  // in value mode and would recurse.
  QDialog::reject();
}

// --- The password prompts ---

void TInputDlgF::MaskEdit1Change() {
  // Runs at each change of the text, so the button can be pressed only while the typed text passes
  // the check.
  PasswordOkBtn->setEnabled(PasswordTyped(Data.ExpectedPassword, Utf8(MaskEdit1->text())));
}

void TInputDlgF::MaskEdit1KeyPress() {
  // Enter goes through the button and not straight to its handler, so it does nothing while the
  // button is disabled.
  if (PasswordOkBtn->isEnabled()) PasswordOkBtn->click();
}

void TInputDlgF::PasswordOkBtnClick() {
  Data.OKFlag = true;
  // The text is checked again at the click. A mismatch empties the field and keeps the dialog open
  // for another try.
  if (!PasswordTyped(Data.ExpectedPassword, Utf8(MaskEdit1->text()))) {
    MaskEdit1->clear();
    return;
  }
  Data.PasswordAccepted = true;
  // The typed password is not kept in the form once it has served.
  MaskEdit1->clear();
  // The file is written only when the box is ticked and a path is known; the tests before the
  // write stop it otherwise. A failed write gives a warning but does not undo the acceptance, so
  // the dialog closes either way.
  if (SavePasswordTextCBox->isChecked() && !Data.PasswordFilePath.empty() &&
      !WritePasswordFile(Data.PasswordFilePath, Data.ExpectedPassword))
    ShowWarningMessage(PasswordFileWarning(Data.PasswordFilePath));
  accept();
}

void TInputDlgF::CancleBtnClick() { QDialog::reject(); }

// --- The size prompt ---

void TInputDlgF::SizeSelectCBoxClick(const QComboBox& sender) {
  const auto [w, h] = SizeOfSelectItem(sender.currentIndex(), Utf8(sender.currentText()), Data.RootWidth,
                                       Data.RootHeight,
                                       {LeadingInteger(Utf8(SaveSizeWEdit->text())),
                                        LeadingInteger(Utf8(SaveSizeHEdit->text()))});
  SaveSizeWEdit->setText(QString::number(w));
  SaveSizeHEdit->setText(QString::number(h));
}

void TInputDlgF::SizeOKBtnClick() {
  Data.OKFlag = true;
  accept();
}

void TInputDlgF::SizeCancelBtnClick() { QDialog::reject(); }

// --- The page-range prompt ---

void TInputDlgF::PageGroupClick(int32_t operation, std::initializer_list<const QLineEdit*> fields) {
  Data.PageOperation = operation;
  // Cleared first, because the groups fill different numbers of values. A delete with 2 and 5
  // typed stores those two and leaves the rest at their defaults, not at a number from an earlier
  // click.
  Data.PageValues = {};
  size_t i = 0;
  // The values are stored in the order of the list the caller passes: start, end, then target or
  // interval where the group has one.
  for (const QLineEdit* field : fields) Data.PageValues[i++] = LeadingInteger(Utf8(field->text()));
  accept();
}

void TInputDlgF::MovePageBtnClick() { PageGroupClick(kPageOpMove, {MoveSEdit, MoveEEdit, MoveToEdit}); }
void TInputDlgF::ShufflePageBtnClick() { PageGroupClick(kPageOpShuffle, {SfSEdit, SfEEdit, SfIntEdit}); }
void TInputDlgF::DelPageBtnClick() { PageGroupClick(kPageOpDelete, {DelPageSEdit, DelPageEEdit}); }
void TInputDlgF::SavePageBtnClick() { PageGroupClick(kPageOpSave, {SaveSEdit, SaveEEdit}); }

// --- The slide-show prompt ---

void TInputDlgF::SlideShowOKBtnClick() {
  const int32_t item = PageTimeCBox->currentIndex();
  const bool player = ModeFlags().player;
  // Covers the first item and also -1, a box with no selection; neither starts a show.
  if (item <= 0) {
    // The player has no share to follow.
    if (!player) NetService().ClearInputHold();
  } else {
    // Stored before the command is posted, so the setting is in place when the command is handled.
    // Without an engine the setting is skipped, but the command is still posted.
    if (TKRExeDM* engine = ExeDM()) engine->Settings.SlideShow = SlideShowWord(item, FullScreenCBox->isChecked());
    ShellService().PostCommand(player ? kPlayerSlideShowCommand : kSlideShowCommand, nullptr, 0);
  }
  accept();
}

// --- Keys ---

void TInputDlgF::reject() {
  switch (Data.Mode) {
    case kInputValueMode:
      CancelBtnClick();
      break;
    case kInputImageSizeMode:
      SizeCancelBtnClick();
      break;
    default:
      CancleBtnClick();
      break;
  }
}

// Offers a key to the shell, first as a key-down and then as characters. The shell takes a key by
// setting the variable it is given to 0; the result is then true and the control never sees the
// key.
bool TInputDlgF::ForwardKey(QKeyEvent& event) {
  ShellServices& shell = ShellService();
  // A key without a virtual code gives 0 from the start, so it skips this step and is offered by
  // its characters alone.
  if (uint16_t key = platform::VirtualKeyOf(event.key(), event.modifiers()); key != 0) {
    shell.ForwardKeyDown(key, platform::ShiftStateOf(event.modifiers()));
    if (key == 0) return true;
  }
  for (const char16_t c : platform::CharactersOf(event.key(), event.modifiers(), event.text())) {
    // The shell needs a variable it may change, hence the copy of the constant loop character.
    uint16_t character = c;
    shell.ForwardKeyPress(character);
    if (character == 0) return true;
  }
  return false;
}

bool TInputDlgF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto& key = *static_cast<QKeyEvent*>(event);
  const bool enter = IsEnterKey(key.key());
  // Keys typed into the password field go directly to it and are not offered to the shell. Enter
  // is the exception: it is handled here and goes no further.
  if (watched == MaskEdit1) {
    if (enter) MaskEdit1KeyPress();
    return enter;
  }
  if (enter && watched == NewValEdit) {
    NewValEditKeyPress();
    return true;
  }
  // Enter clicks the button that has the focus and is swallowed on the other controls, so a tick
  // box or list does not close the dialog. The two text fields with their own rule must be tested
  // before this.
  if (enter) {
    if (auto* button = qobject_cast<QPushButton*>(watched)) button->click();
    return true;
  }
  // Left alone so that it reaches the dialog, which answers it with reject().
  if (key.key() == Qt::Key_Escape) return false;
  return ForwardKey(key);
}

// --- Callers ---

QWidget* InputDlgOwner() { return platform::WidgetOf(ShellService().BoardWindowHandle()); }

bool AskPasswordWithInputDlg(const std::string& caption, const std::string& expected,
                             const std::string& passwordFile) {
  TInputDlgF form(InputDlgOwner());
  // Without a file path there is nowhere to save the password, so the mode that hides the save box
  // is chosen.
  form.Data.Mode = passwordFile.empty() ? kInputPasswordNoSaveMode : kInputPasswordMode;
  form.Data.ExpectedPassword = expected;
  form.Data.PasswordFilePath = passwordFile;
  form.setWindowTitle(QString::fromStdString(caption));
  // Has to follow the assignments to Data: it reads the mode to pick the panel and the expected
  // password to set the OK button.
  form.FormShow();
  ShowModalTracked(platform::IdOf(&form));
  // Answers with the flag that PasswordOkBtnClick sets after a match, not with the dialog's
  // result.
  return form.Data.PasswordAccepted;
}

}  // namespace quillory
