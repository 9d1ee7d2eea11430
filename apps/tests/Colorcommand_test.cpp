// The full program's colour command on a shown board: Ctrl+I opens the colour chooser for the document,
// a colour for "背景色" repaints the board in it at once, Cancel brings the old colour back and OK makes
// the new one the board's.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "dialogs/Coloreditdialog.h"
#include "dialogs/Colortargets.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::colorcommand_test {
namespace {

// A bare 640 by 480 picture root with no child parts, so nothing on the board covers its middle,
// where the test samples the colour.
struct PlainBoard {
  static constexpr const char* kName = "colour.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindPicture);
    root->width = 640;
    root->height = 480;
    return root;
  }
};
using ColorCommandTest = testing::ProgramBoardTest<PlainBoard>;

// Grabbing renders the widget afresh; the mask drops alpha, so the result compares directly with
// 0xRRGGBB values.
uint32_t CentrePixel(QWidget& window) {
  const QImage shown = window.grab().toImage();
  return shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFFu;
}

TEST_F(ColorCommandTest, CtrlIEditsTheBoardColourLiveCancelRestoresAndOkKeeps) {
  auto board = testing::OpenShownBoard(Path());
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TObj& document = *board->document;
  ASSERT_NE(document.container, nullptr);
  const uint32_t before = document.container->header.backgroundColor & 0xFFFFFF;
  // If the board already had the picked colour, neither the live repaint nor the restore could be
  // told from no change.
  ASSERT_NE(before, 0x336699u);
  testing::RecordingUiHost ui;
  // Cancel has to come first: after an OK pass the board would hold 0x336699, and a cancelled edit
  // could no longer return it to `before`.
  for (bool ok : {false, true}) {
    std::vector<std::string> shown;
    std::vector<uint32_t> liveCentre;
    ui.onShowModal = [&](platform::WindowId id) {
      auto* form = dynamic_cast<TColorEditDialogF*>(reinterpret_cast<QWidget*>(id));
      // EXPECT with an explicit return, because ASSERT returns void and this handler must answer
      // an int.
      EXPECT_NE(form, nullptr);
      if (form == nullptr) return int(platform::mrCancel);
      form->show();
      const auto& entries = form->PartTargets()->Entries();
      // Buttons and entries share an index. The target is chosen before the title is read and the
      // colour picked, since both depend on it.
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == kBackgroundTarget) form->TargetRBtns[i]->click();
      shown.push_back(form->windowTitle().toStdString());
      form->PickColor(0x336699, true);
      // Sampled before either button is clicked, so it shows the preview and not the result of OK.
      liveCentre.push_back(CentrePixel(window));
      QTest::mouseClick(ok ? form->OKBtn : form->CancelBtn, Qt::LeftButton);
      return int(ok ? platform::mrOk : platform::mrCancel);
    };
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    Step(3);
    EXPECT_EQ(shown, std::vector<std::string>{"色 -  背景色"});
    EXPECT_EQ(liveCentre, std::vector<uint32_t>{0x336699u}) << "the board itself is the preview";
    Step(3);
    EXPECT_EQ(document.container->header.backgroundColor & 0xFFFFFF, ok ? 0x336699u : before);
    EXPECT_EQ(CentrePixel(window), ok ? 0x336699u : before);
  }
  ASSERT_NE(ExeDM(), nullptr);
  // The last pass ended with OK, so the program's settings hold the picked colour too.
  EXPECT_EQ(ExeDM()->Settings.BoardBackColor, 0x336699u);
}

}  // namespace
}  // namespace quillory::colorcommand_test
