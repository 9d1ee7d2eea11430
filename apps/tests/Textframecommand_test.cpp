// The text part's decoration commands in the full program on a shown board: the queued frame command
// opens the frame and background dialog for the part, whose OK gives the part its background on the
// board and whose Cancel leaves the part exactly as it was; the queued effect command opens the image
// effect editor, whose OK stores the effect.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Effectedit.h"
#include "dialogs/Effecteditform.h"
#include "dialogs/Textbkcolorform.h"
#include "parts/Textobj.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::textframecommand_test {
namespace {

// A text part over the whole board, its few characters in the top left corner.
struct NoteBoard {
  static constexpr const char* kName = "note.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    TObj* note = TObj::CreateChild(*root, "Note", kindText, 0);
    // The part takes 600 by 440 of the 640 by 480 board, so the centre that the frame test samples
    // falls on its background, clear of the single letter.
    note->SetSize(600, 440, nullptr);
    auto& data = static_cast<TTextObjData&>(*note->kindData);
    data.AutoSize = 0;
    data.SetText(u"i", 10, nullptr);
    return root;
  }
};
using TextFrameCommandTest = testing::ProgramBoardTest<NoteBoard>;

// Grabs the window as drawn and masks off the alpha byte, so an opaque blue 0xFF0000FF comes back
// as 0x0000FF.
uint32_t NoteCentrePixel(QWidget& window) {
  const QImage shown = window.grab().toImage();
  return shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFFu;
}

TEST_F(TextFrameCommandTest, TheFrameCommandOpensTheDialogCancelKeepsThePartAndOkPaintsItsBackground) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TObj* note = board->document->FindChild("Note");
  ASSERT_NE(note, nullptr);
  auto& data = static_cast<TTextObjData&>(*note->kindData);
  const uint32_t before = NoteCentrePixel(window);
  // If the centre were already blue, the pixel check after OK would prove nothing.
  ASSERT_NE(before, 0x0000FFu);
  // The serialized record lets the Cancel round compare everything WriteTextRecord writes, not
  // just a few chosen fields.
  const std::vector<uint8_t> recordBefore = WriteTextRecord(data);
  const int32_t pagesBefore = note->PageCount();
  testing::RecordingUiHost ui;
  // Cancel has to come first: its checks compare with the untouched part, which the OK round then
  // changes for good.
  for (bool ok : {false, true}) {
    std::vector<std::string> shown;
    // Runs in place of the modal loop and works the form itself. It captures this round's locals
    // by reference, so it is set anew each round and must not be called once the round is over.
    ui.onShowModal = [&](platform::WindowId id) {
      auto* form = dynamic_cast<TTextBkColorEditF*>(reinterpret_cast<QWidget*>(id));
      EXPECT_NE(form, nullptr);
      if (form == nullptr) return int(platform::mrCancel);
      form->show();
      shown.push_back(form->windowTitle().toStdString());
      form->BkColorComboBox->setCurrentIndex(4);
      // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
      // emits it by hand.
      form->BkColorComboBox->activated(4);
      form->FrameLineSizeComboBox->setEditText("6");
      form->UseOther0PageConfigCheckBox->click();
      QTest::mouseClick(ok ? form->OkBtn : form->CancelBtn, Qt::LeftButton);
      return int(ok ? platform::mrOk : platform::mrCancel);
    };
    // The command is only queued here, with the part's pointer passed as an integer; the dialog
    // opens during the ticks that follow, so the handler must already be in place.
    window.PostCommand(nullptr, reinterpret_cast<intptr_t>(note), BoardCommand::bcTextFrameEditor);
    Step(3);
    // Comparing the whole list also proves that the dialog opened exactly once in this round.
    EXPECT_EQ(shown, std::vector<std::string>{"ﾃｷｽﾄ枠・背景 - Note"});
    if (!ok) {
      EXPECT_EQ(WriteTextRecord(data), recordBefore);
      EXPECT_EQ(note->PageCount(), pagesBefore);
      EXPECT_EQ(note->GetMouseMode(), 0);
      EXPECT_EQ(NoteCentrePixel(window), before);
    }
  }
  // These pointers are dereferenced below, so a null one has to end the test here.
  ASSERT_NE(data.BkColorData0, nullptr);
  EXPECT_EQ(data.BkColorData0->BkColor, 0xFF0000FFu);
  EXPECT_EQ(data.BkColorData0->BkTypeWord & 0xFFFF, 1u);
  EXPECT_EQ(data.BkColorData0->FrameType, 1);
  EXPECT_EQ(data.BkColorData0->FrameLineSize, 6);
  ASSERT_NE(data.BkColorData1, nullptr);
  EXPECT_EQ(*data.BkColorData1, *data.BkColorData0);
  EXPECT_EQ(note->PageCount(), 2);
  EXPECT_EQ(note->GetMouseMode(), 1);
  // The stored colour 0xFF0000FF reaches the screen as 0x0000FF once the alpha is masked off.
  EXPECT_EQ(NoteCentrePixel(window), 0x0000FFu);
}

TEST_F(TextFrameCommandTest, TheEffectCommandOpensTheEffectEditorWhoseOkStoresTheEffect) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TObj* note = board->document->FindChild("Note");
  ASSERT_NE(note, nullptr);
  testing::RecordingUiHost ui;
  std::vector<std::string> shown;
  ui.onShowModal = [&](platform::WindowId id) {
    auto* form = dynamic_cast<TEffectEditF*>(reinterpret_cast<QWidget*>(id));
    EXPECT_NE(form, nullptr);
    // An ASSERT cannot be used in a lambda that returns a value, so a wrong form is reported above
    // and answered with Cancel.
    if (form == nullptr) return int(platform::mrCancel);
    form->show();
    shown.push_back(form->windowTitle().toStdString());
    form->FrameCBox->setChecked(true);
    form->FrameColorComboBox->setCurrentIndex(1);
    form->FrameColorComboBox->activated(1);
    QTest::mouseClick(form->OKBtn, Qt::LeftButton);
    return int(platform::mrOk);
  };
  window.PostCommand(nullptr, reinterpret_cast<intptr_t>(note), BoardCommand::bcEffectEditor);
  Step(3);
  EXPECT_EQ(shown, std::vector<std::string>{"文字の枠や影の設定 - Note"});
  // Reads the effect back from the part, not from the form, so the checks cover what OK stored.
  const TEffect stored = effectedit::LoadPartEffect(*note);
  EXPECT_EQ(stored.Frame, 1);
  EXPECT_EQ(stored.FrameColor, 0xFF0000u);
}

}  // namespace
}  // namespace quillory::textframecommand_test
