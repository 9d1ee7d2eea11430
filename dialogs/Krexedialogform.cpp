/*
 * Builds the settings window from the model's option table and a few fixed lists, and keeps the
 * widgets in step with the model. Construction runs pages, options, buttons, and enters each made
 * control in a shared map under its name. A user's change goes through a connected lambda into the
 * model; most handlers then run `ShowValues`, which rewrites the value widgets from the model with
 * their signals held back. A modal run is enclosed by the model's `FormShow` and `FormHide`, so
 * the widgets may only be filled after the first of them.
 */
#include "dialogs/Krexedialogform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "dialogs/Texteditform.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Hintcombobox.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A tab page that scrolls when the dialog is kept smaller than it (a small screen), and otherwise asks
// for the room to show all of it.
class PageScrollArea final : public QScrollArea {
 public:
  // With the horizontal bar off, a page wider than the view would be cut; `sizeHint` therefore has
  // to ask for enough width.
  explicit PageScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The vertical bar's width is added even when no bar shows: a page 400 wide with a bar of 15
  // asks for 415, so the bar takes nothing from the page when it appears. The page must already be
  // set, as `widget()` is used unchecked.
  QSize sizeHint() const override {
    const QSize page = widget()->sizeHint();
    return {page.width() + verticalScrollBar()->sizeHint().width(), page.height()};
  }
};

// `tab` is a position in `SettingsTabs()`. A null `click` means that the form, not the model,
// handles the button, and `BuildButtons` connects it separately.
struct EditorButton {
  const char* name;
  const char* caption;
  int32_t tab;
  void (KRExeDialog::*click)();
};

// The editors of settings.
const EditorButton kEditorButtons[] = {
    {"KRBtnConfigBtn", "ボタン配置", 0, &KRExeDialog::KRBtnConfigBtnClick},
    {"SetDefaultTextAttrBtn", "テキスト設定", 0, nullptr},
    {"GridBtn", "ｸﾞﾘｯﾄﾞ・枠", 0, &KRExeDialog::GridBtnClick},
    {"TestRecBtn", "録音設定", 0, &KRExeDialog::TestRecBtnClick},
    {"SetDefaultCaptureBtn", "カメラ設定", 0, &KRExeDialog::SetDefaultCaptureBtnClick},
    {"MailDocEditBtn", "説明文の編集", 4, &KRExeDialog::MailDocEditBtnClick},
};

// Each pair is the edit box whose name the model receives and the button that opens the choice for
// it.
const char* const kFolderEdits[][2] = {{"FolderNameEdit", "FolderRefBtn"},
                                       {"LoadFileFolderEdit", "LoadFileFolderRefBtn"},
                                       {"RecFileFolderEdit", "RecFileFolderRefBtn"}};

}  // namespace

// The pages must exist before `BuildOptions` and `BuildButtons`, which look them up by index, and
// both must have run before the search for push buttons at the end, or later buttons would keep
// their auto-default.
TKRExeDialogF::TKRExeDialogF(QWidget* owner, TKRExeDM& engine) : QDialog(owner), model_(engine) {
  setObjectName("KRExeDialogF");
  setWindowTitle(QString::fromUtf8("設定"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  layout->addWidget(pages_);
  // Tabs are added in table order, so the `tab` number of an option row is also the page's index
  // in the tab control.
  for (const SettingsTab& tab : SettingsTabs()) {
    auto* scroll = new PageScrollArea(pages_);
    auto* page = new QWidget(scroll);
    page->setObjectName(tab.name);
    // The page owns this layout. The builders cast it back to `QFormLayout`, so a page cannot be
    // given another kind without changing them.
    new QFormLayout(page);
    scroll->setWidget(page);
    pages_->addTab(scroll, QString::fromUtf8(tab.caption));
    controls_[tab.name] = page;
  }
  BuildOptions();
  BuildButtons();
  ConstrainWindowPos(*this);
  // The dialog has no default button: Return in a box presses none (Qt would make the first button, the
  // background colour swatch, the default and open the colour dialog).
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  pages_->setCurrentIndex(0);
}

// Takes the engine from `ExeDM()` and opens nothing when there is none. The editor is a local
// object that works on the engine's own template part by address, and it is gone when the modal
// run returns.
void TKRExeDialogF::SetDefaultTextAttrBtnClick() {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  TObj& textTemplate = engine->TextTemplatePart();
  TTextEditF editor(this);
  editor.SetOpening(&textTemplate, TRect{}, 0, true);
  editor.SetPart(&textTemplate);
  editor.ShowModal();
}

// `tab` must be the index of an existing page, since neither cast nor lookup is checked. The cast
// holds because the constructor puts a `PageScrollArea` into each tab.
QWidget* TKRExeDialogF::Page(int32_t tab) const { return static_cast<QScrollArea*>(pages_->widget(tab))->widget(); }

// Uses `find` because `operator[]` would enter a null widget under the unknown name.
QWidget* TKRExeDialogF::Control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found != controls_.end() ? found->second : nullptr;
}

// Rows appear on a page in the order they are added here: the dialog's own boxes come first on
// page 0, then the table's rows, then the wheel boxes and folder buttons.
void TKRExeDialogF::BuildOptions() {
  const auto pageLayout = [this](int32_t tab) {
    return static_cast<QFormLayout*>(Page(tab)->layout());
  };
  // The box starts empty; `ShowValues` gives it its items and its selection.
  const auto addCombo = [&](const std::string& name, int32_t tab, const char* label) {
    auto* box = new HintHoldingComboBox(Page(tab));
    box->setObjectName(Q(name));
    pageLayout(tab)->addRow(QString::fromUtf8(label), box);
    // `activated` is emitted for a user's choice only, also when the same item is chosen again, so
    // refilling the box in code does not come back as a change.
    connect(box, &QComboBox::activated, this, [this, name](int index) {
      model_.SetValue(name, index);
      ShowValues();
    });
    controls_[name] = box;
  };
  const auto addCheck = [&](const std::string& name, int32_t tab, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), Page(tab));
    box->setObjectName(Q(name));
    pageLayout(tab)->addRow(box);
    // `clicked` is not emitted by `setChecked`, so showing a value does not store it again.
    connect(box, &QCheckBox::clicked, this, [this, name](bool checked) {
      model_.SetValue(name, checked ? 1 : 0);
      ShowValues();
    });
    controls_[name] = box;
  };
  addCombo(kSizeBox, 0, "画像サイズ");
  addCombo(kMonitorBox, 0, "モニタ");
  auto* colour = new QPushButton(Page(0));
  colour->setObjectName("BkColorShape");
  colour->setToolTip(
      QString::fromUtf8("背景色\n背景の透明部分に表示される背景色です。クリックで変更可能です。"));
  pageLayout(0)->addRow(QString::fromUtf8("背景色"), colour);
  connect(colour, &QPushButton::clicked, this, [this] {
    model_.BkColorShapeMouseDown();
    ShowValues();
  });
  controls_["BkColorShape"] = colour;
  addCombo(kPageBackBox, 0, "ページ背景");
  addCombo(kWindowModeBox, 0, "ｳｨﾝﾄﾞｳ");
  for (const OptionRow& row : OptionRows()) {
    const std::string name = row.name;
    switch (row.kind) {
      case OptionKind::Check:
        addCheck(name, row.tab, row.caption);
        break;
      case OptionKind::Combo:
        addCombo(name, row.tab, row.caption);
        break;
      case OptionKind::Text: {
        QWidget* page = Page(row.tab);
        // The memo is read-only and gets no connection: its text comes from the model through
        // `ShowValues`, and nothing typed can go back.
        if (name == kMailTextMemo) {
          auto* memo = new QPlainTextEdit(page);
          memo->setObjectName(Q(name));
          memo->setReadOnly(true);
          pageLayout(row.tab)->addRow(memo);
          controls_[name] = memo;
          break;
        }
        auto* edit = new QLineEdit(page);
        edit->setObjectName(Q(name));
        if (name == kPasswordEdit) {
          edit->setEchoMode(QLineEdit::Password);
          edit->setToolTip(QString::fromUtf8("半角英数字31文字以内で入力してください。"));
        }
        pageLayout(row.tab)->addRow(QString::fromUtf8(row.caption), edit);
        // `textEdited` reports typing but not `setText`. A keystroke refreshes just the caption
        // here; the other widgets keep what they show until the next `ShowValues`.
        connect(edit, &QLineEdit::textEdited, this, [this, edit, name](const QString& text) {
          // A refused text (a password too long to keep, a port the sockets cannot take) is taken back as
          // it was.
          if (!model_.SetText(name, text.toStdString())) {
            const QSignalBlocker blocker(edit);
            // With 31 half-width characters held as the password, typing one more makes `SetText`
            // return false, and the box shows the 31 again.
            edit->setText(Q(model_.Text(name)));
          }
          UpdateCaption();
        });
        controls_[name] = edit;
        break;
      }
    }
  }
  // The remote-control port and its box are kept but not offered.
  for (const char* hidden : {"RemotePortEdit", "RemoteShowDialogCBox"})
    pageLayout(5)->setRowVisible(controls_[hidden], false);
  addCheck(kWheelPageBox, 1, "ﾏｳｽﾎｲｰﾙでページ変更");
  addCheck(kWheelZoomBox, 1, "ﾏｳｽﾎｲｰﾙで拡大縮小");
  // The buttons are appended below the rows already on page 2, in the order of the pairs, and not
  // beside their edit boxes.
  for (const auto& pair : kFolderEdits) {
    const std::string edit = pair[0];
    auto* button = new QPushButton(QString::fromUtf8("変更"), Page(2));
    button->setObjectName(pair[1]);
    pageLayout(2)->addRow(button);
    connect(button, &QPushButton::clicked, this, [this, edit] {
      model_.FolderRefBtnClick(edit);
      ShowValues();
    });
    controls_[pair[1]] = button;
  }
}

// Makes and registers the button but leaves placing it to the caller. With a `click` the model's
// method runs first and the widgets are refilled after it, as one action can change many settings;
// with null the caller connects its own slot.
QPushButton* TKRExeDialogF::AddButton(QWidget* parent, const char* name, const char* caption,
                                      void (KRExeDialog::*click)()) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  if (click != nullptr) {
    connect(button, &QPushButton::clicked, this, [this, click] {
      (model_.*click)();
      ShowValues();
    });
  }
  controls_[name] = button;
  return button;
}

// The editor buttons must be made first, because the text settings button is then looked up by
// name to get its slot.
void TKRExeDialogF::BuildButtons() {
  for (const EditorButton& b : kEditorButtons)
    static_cast<QFormLayout*>(Page(b.tab)->layout())
        ->addRow(AddButton(Page(b.tab), b.name, b.caption, b.click));
  connect(static_cast<QPushButton*>(controls_["SetDefaultTextAttrBtn"]), &QPushButton::clicked, this,
          &TKRExeDialogF::SetDefaultTextAttrBtnClick);
  auto* row = new QHBoxLayout();
  // The constructor gave the dialog a vertical layout holding the tabs, so this row lands beneath
  // them.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  QPushButton* ok = AddButton(this, "OKBtn", "OK", nullptr);
  ok->setToolTip(QString::fromUtf8("ＯＫ"));
  connect(ok, &QPushButton::clicked, this, &TKRExeDialogF::OKBtnClick);
  QPushButton* cancel = AddButton(this, "CancelBtn", "ｷｬﾝｾﾙ", nullptr);
  cancel->setToolTip(QString::fromUtf8("キャンセル"));
  connect(cancel, &QPushButton::clicked, this, &TKRExeDialogF::CancelBtnClick);
  QPushButton* write = AddButton(this, "WriteConfigBtn", "保存", &KRExeDialog::WriteConfigBtnClick);
  write->setToolTip(QString::fromUtf8("設定保存"));
  QPushButton* read = AddButton(this, "ReadConfigBtn", "読込", &KRExeDialog::ReadConfigBtnClick);
  read->setToolTip(QString::fromUtf8("設定読込・初期化"));
  QPushButton* reset = AddButton(this, "ResetConfigBtn", "標準に戻す", &KRExeDialog::ResetConfigBtnClick);
  reset->setToolTip(QString::fromUtf8("標準に戻す"));
  for (QPushButton* b : {ok, cancel, write, read, reset}) row->addWidget(b);
}

// Walks the whole map, which also holds pages and push buttons; those match none of the casts and
// are left alone. The blocker lasts for one widget's turn.
void TKRExeDialogF::ShowValues() {
  for (auto& [name, widget] : controls_) {
    const QSignalBlocker blocker(widget);
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      box->setChecked(model_.Value(name) != 0);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      // The list is rebuilt each time because the model can offer different items. The index is
      // set last, since clearing drops the selection.
      combo->clear();
      for (const std::string& item : model_.Items(name)) combo->addItem(Q(item));
      combo->setCurrentIndex(model_.Value(name));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // An unchanged text is not written again, because `setText` would move the cursor to the
      // end.
      if (edit->text().toStdString() != model_.Text(name)) edit->setText(Q(model_.Text(name)));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
      memo->setPlainText(Q(model_.Text(name)));
    }
  }
  static_cast<QCheckBox*>(controls_["UseTabletCBox"])->setText(QString::fromUtf8(model_.TabletBoxCaption()));
  // The shape shows the colour with red and blue exchanged, as the system draws it.
  const uint32_t rgb = model_.BackgroundColour();
  // Six hex digits with leading zeros: 0x008000 becomes #008000, where unpadded output would give
  // just 8000.
  controls_["BkColorShape"]->setStyleSheet(
      QString("background-color: #%1").arg(static_cast<qulonglong>(rgb & 0xFFFFFF), 6, 16, QChar('0')));
  UpdateCaption();
}

void TKRExeDialogF::UpdateCaption() { setWindowTitle(Q(model_.Caption())); }

// `FormShow` fills the model before the widgets read it, and `FormHide` follows the modal run
// whether it ended with OK or Cancel. As the form is reused, it is set back to the first page each
// time.
int TKRExeDialogF::ShowSettings() {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  model_.FormShow();
  ShowValues();
  pages_->setCurrentIndex(0);
  // Placed by its laid-out size: before the first show the form still has the default one. A screen too
  // small for all of it keeps it smaller (ConstrainWindowPos), and its pages scroll.
  resize(sizeHint());
  FitWindowPos(*this);
  PlaceFormAtCursor(platform::IdOf(this));
  const int result = ShowModalTracked(platform::IdOf(this));
  model_.FormHide();
  return result;
}

// When the model refuses to close, the widgets are refilled and the modal run goes on; otherwise
// `accept` ends it.
void TKRExeDialogF::OKBtnClick() {
  if (!model_.OKBtnClick()) {
    ShowValues();
    return;
  }
  accept();
}

void TKRExeDialogF::CancelBtnClick() { reject(); }

// `ForwardKeyDown` can set `key` to 0, which is why it is tested twice. A key without a virtual
// code starts at 0 and skips both steps, so Escape reaches `QDialog`, and closes the dialog, only
// if the board left it.
void TKRExeDialogF::keyPressEvent(QKeyEvent* event) {
  uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers());
  if (key != 0)
    ShellService().ForwardKeyDown(
        key, platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons()));
  // A key the board window used up goes no further.
  if (key != 0) QDialog::keyPressEvent(event);
}

}  // namespace quillory
