// `TActionPageF`, the lesson-page form: its buttons hand the choice to the generator (Actionpage.cpp)
// for the whiteboard's current container and close the form.
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "run/Actionpage.h"
#include "run/Simmain.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// The modal result of キャンセル.
constexpr int kCancelResult = 5;
// The value equals `QDialog::Accepted`. Both kinds of generator button end with it, whether or not
// an engine was there to run on.
constexpr int kDoneResult = 1;

// The controls are created with the form as parent, so Qt deletes them with it and the members
// below are plain borrowed pointers. Only controls that are read or changed after construction are
// kept.
class TActionPageF final : public QDialog {
 public:
  TActionPageF() {
    setObjectName("ActionPageF");
    setWindowTitle(QString::fromUtf8("教材ページ作成"));
    auto* column = new QVBoxLayout(this);
    // The outer lambda may capture by reference because it runs only inside the constructor. The
    // connected one outlives it, so it holds its own copy of `variant`.
    const auto fillIn = [&](const char* name, const char* caption, int32_t variant) {
      QPushButton* button = AddButton(column, name, caption);
      connect(button, &QPushButton::clicked, this, [this, variant] { BoxAnser1BtnClick(variant); });
      return button;
    };
    fillIn("BoxAnser1Btn", "穴埋め問題１ (部品を移動して当てはめます)", 1);
    BoxAnser15Btn = fillIn("BoxAnser15Btn", "穴埋め問題２ (正解時に枠線を消します、塗りあり）", 2);
    fillIn("BoxAnser2Btn", "穴埋め問題３ (枠線なしで枠の中を塗ります）", 3);
    fillIn("BoxAnser3Btn", "穴埋め問題４ (枠線ありで枠の中を塗りません）", 4);
    BoxAnser35Btn = fillIn("BoxAnser35Btn", "穴埋め問題５ (正解時に枠線を消します、塗りなし）", 5);
    fillIn("BoxAnser4Btn", "穴埋め問題６ (枠線なしで枠の中を塗りません）", 6);
    QPushButton* flash = AddButton(column, "Flash1Btn", "ステップドリル （隠す比率（％）が変わります)");
    connect(flash, &QPushButton::clicked, this, [this] { Flash1BtnClick(); });
    UseGroupCBox =
        AddBox(column, "UseGroupCBox", "穴埋めは黒以外の同じ色で隠したグループを正解とする", false);
    AddShuffleBtnCBox =
        AddBox(column, "AddShuffleBtnCBox", "穴埋めにシャッフル（並び替え）ボタンを追加する", true);
    // Starts checked, in step with the three controls that depend on it starting enabled. The
    // click handler does not run during construction, so a changed default here needs matching
    // `setEnabled` calls.
    Use2PageAnserCBox = AddBox(column, "Use2PageAnserCBox", "答え枠を２ページにして正解で変更", true);
    Use2PageAnserAffertAllCBox = AddBox(column, "Use2PageAnserAffertAllCBox", "全て正解後に変更", false);
    connect(Use2PageAnserCBox, &QCheckBox::clicked, this, [this] { Use2PageAnserCBoxClick(); });
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    memo->setPlainText(
        QString::fromUtf8("ページ内の隠す部品等を対象とした教材ページを作成します。\n"
                          "隠すペンで答えを隠したページから穴埋め問題等が作れます。\n"
                          "穴埋め問題の開始位置を変更する場合は変更したページの\n"
                          "ままで上書き保存を行なって下さい。"));
    column->addWidget(memo);
    CloseBtn = AddButton(column, "CloseBtn", "キャンセル");
    // Ends the dialog through `done()` directly. Calling `reject()` here would loop, because the
    // override clicks this same button.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(kCancelResult); });
  }

  // Keeps the form on top, near the pointer, with キャンセル active.
  void FormShow() {
    // The size must be settled before `height()` is read for the offset below: a form 400 high
    // gives 400 / 5 - 40 = 40, one 100 high gives -20.
    adjustSize();
    const platform::WindowId id = platform::IdOf(this);
    platform::Ui().SetStayOnTop(id, true);
    PlaceFormNearCursor(id, 0, height() / 5 - 40);
    CloseBtn->setFocus();
  }

  // Esc presses キャンセル.
  void reject() override { CloseBtn->click(); }

 private:
  QPushButton* AddButton(QVBoxLayout* column, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(name);
    // Push buttons in a `QDialog` are auto-default unless told otherwise, and Enter could then
    // press one of the generator buttons.
    button->setAutoDefault(false);
    column->addWidget(button);
    return button;
  }
  QCheckBox* AddBox(QVBoxLayout* column, const char* name, const char* caption, bool checked) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), this);
    box->setObjectName(name);
    box->setChecked(checked);
    column->addWidget(box);
    return box;
  }

  // Disabling a check box leaves its check mark alone, so `changeAfterAll` is still passed on as
  // it was last set.
  void Use2PageAnserCBoxClick() {
    const bool on = Use2PageAnserCBox->isChecked();
    Use2PageAnserAffertAllCBox->setEnabled(on);
    BoxAnser15Btn->setEnabled(on);
    BoxAnser35Btn->setEnabled(on);
  }
  void Flash1BtnClick() {
    if (TKRExeDM* engine = ExeDM()) TActionPage(*engine).StepDrill();
    done(kDoneResult);
  }
  // `variant` is the 1 to 6 given in the constructor. The boxes are read at the moment of the
  // click, so the options need no state of their own.
  void BoxAnser1BtnClick(int32_t variant) {
    LessonPageOptions options;
    options.useGroup = UseGroupCBox->isChecked();
    options.addShuffle = AddShuffleBtnCBox->isChecked();
    options.twoPageSlots = Use2PageAnserCBox->isChecked();
    options.changeAfterAll = Use2PageAnserAffertAllCBox->isChecked();
    if (TKRExeDM* engine = ExeDM()) TActionPage(*engine).FillIn(variant, options);
    done(kDoneResult);
  }

  QPushButton* BoxAnser15Btn = nullptr;
  QPushButton* BoxAnser35Btn = nullptr;
  QPushButton* CloseBtn = nullptr;
  QCheckBox* UseGroupCBox = nullptr;
  QCheckBox* AddShuffleBtnCBox = nullptr;
  QCheckBox* Use2PageAnserCBox = nullptr;
  QCheckBox* Use2PageAnserAffertAllCBox = nullptr;
};

TActionPageF* openForm = nullptr;

}  // namespace

// A second call while the form is up returns at once. The form lives on this stack frame, so
// `openForm` must be cleared before the function ends or it would point at a dead object.
void ShowLessonPageForm() {
  if (openForm != nullptr) return;
  TActionPageF form;
  openForm = &form;
  form.FormShow();
  ShowModalTracked(platform::IdOf(&form));
  openForm = nullptr;
}

// Gives 0 while no form is open.
intptr_t OpenLessonPageForm() { return reinterpret_cast<intptr_t>(openForm); }

void TSimMainF::ShowLessonPages() { ShowLessonPageForm(); }

}  // namespace quillory
