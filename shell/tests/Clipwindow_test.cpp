// Copy and paste in the full program's board window: the window's clip id and the clip object it keeps,
// and Ctrl+C then Ctrl+V putting the page back on itself as a part.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "journal/Services.h"
#include "platform/Clipboard.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::clipwindow_test {
namespace {

// Fixture for copy and paste through a real board window. A test that needs a board saves it under
// `dir`, opens it into `board`, sends Ctrl shortcuts with Key, which also lets the program settle,
// and reads the result back with PageParts and the clipboard.
class ClipWindowTest : public testing::ProgramServicesTest {
 protected:
  ClipWindowTest() {
    ModeFlags().EditingTools = true;
    ModeFlags().RunOnly = false;
    // The clipboard outlives a single test, so it is emptied before and after each one; otherwise
    // an earlier copy could be taken for this test's.
    QGuiApplication::clipboard()->clear();
  }
  ~ClipWindowTest() override {
    // The run is stopped while its document still exists, before the reset lets the board go.
    // Tests that open no board skip this.
    if (board) StopDocumentRun(*board->document);
    board.reset();
    QGuiApplication::clipboard()->clear();
  }
  // The run engine's ticks and the window's update passes that follow a key.
  void Settle() {
    for (int turn = 0; turn < 3; ++turn) {
      clock.Advance(10);
      RunTimerTick();
      // The limit of 10 passes ends the loop even if the update flag is raised again by every
      // pass.
      for (int pass = 0; pass < 10 && ModeFlags().UpdateNeeded; ++pass) ShellService().RunBoardUpdateNow();
    }
  }
  void Key(Qt::Key key) {
    QTest::keyClick(board->window.get(), key, Qt::ControlModifier);
    Settle();
  }
  // The names of the parts on the board's current page.
  std::vector<std::string> PageParts() {
    std::vector<std::string> names;
    TObj& root = *board->document;
    // A page without a placement list gives an empty result.
    if (const PlacementList* list = root.PageList(root.pageIndex))
      for (const auto& k : *list) names.push_back(k->part->name);
    return names;
  }

  testing::RecordingUiHost ui;  // no message box waits for an answer
  testing::ManualClock clock;
  testing::TempDir dir;
  std::optional<testing::ShownBoard> board;
};

TEST_F(ClipWindowTest, TheWindowFetchesOnlyItsOwnClipObject) {
  TMainForRunF window;
  EXPECT_NE(window.ClipWindowId, 0u);
  EXPECT_EQ(ShellService().ClipWindowId(), window.ClipWindowId);
  EXPECT_EQ(ShellService().FetchClipObject(window.ClipWindowId), nullptr);
  std::unique_ptr<TObj> part = TObj::CreateRoot("Kept", kindPicture);
  // The address is noted first, because SetClipObject takes the part over and leaves `part` null.
  TObj* const kept = part.get();
  ShellService().SetClipObject(part);
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(window.clipObject.get(), kept);
  EXPECT_EQ(ShellService().FetchClipObject(window.ClipWindowId), kept);
  // Flipping the lowest bit gives an id that is sure to differ from the window's own.
  EXPECT_EQ(ShellService().FetchClipObject(window.ClipWindowId ^ 1), nullptr);
  EXPECT_EQ(ShellService().FetchClipObject(0), nullptr);
}

TEST_F(ClipWindowTest, CopyAndPasteKeysPutThePageOnItselfAsAPart) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Pages", kindPicture);
  root->SetSize(200, 150, nullptr);
  TObj::CreateChild(*root, "Piece", kindPicture, 0)->SetSizeCentered(20, 10, nullptr);
  const std::string path = dir / "pages.bhn";
  ASSERT_EQ(root->SaveDocument(path, false, -1), DocSaveResult::Saved);
  board = testing::OpenShownBoard(path);
  ASSERT_TRUE(board);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(board->window.get()));
  TMainForRunF& window = *board->window;

  Key(Qt::Key_C);
  ASSERT_NE(window.clipObject, nullptr);
  EXPECT_EQ(window.clipObject->parent, nullptr);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/png"));
  // The id is written as a signed number, so an id of 0xFFFFFFFF would read "LXQZ-1".
  EXPECT_EQ(data->data(platform::kClipSignatureFormat).toStdString(),
            "LXQZ" + std::to_string(static_cast<int32_t>(window.ClipWindowId)));
  // Copying leaves the page as it was.
  EXPECT_EQ(PageParts(), std::vector<std::string>{"Piece"});

  // The drop panel asks; "部品として追加" places the kept part.
  ui.onShowModal = [](platform::WindowId) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "KRExePanel3F")
        widget->findChild<QPushButton*>("DragBitBtnNew")->click();
    return platform::mrOk;
  };
  Key(Qt::Key_V);
  const std::vector<std::string> parts = PageParts();
  // Stops here on a wrong count, as the next line indexes the list.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], "Piece");
  EXPECT_NE(window.clipObject, nullptr) << "the kept part stays for the next paste";
}

}  // namespace
}  // namespace quillory::clipwindow_test
