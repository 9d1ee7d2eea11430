// The user's next-page roads in the full program's board window: on a new one-page board PageDown,
// Space, Enter, a click on the tool bar's next-page button and the context menu's "次ページへ(&N)" each
// add a page after the last and show it; a board of 1000 pages takes none of them.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::nextpage_test {
namespace {

// Saves two blank boards once for the whole suite, then has each test open one of them and try the
// same list of actions on its window. Each action is followed by clock ticks, after which the test
// reads the page count and shown page from the document. The actions share one open board within a
// test, so each starts from the page the one before it left.
constexpr uint8_t kNextPageButton = 13;

class NextPageTest : public testing::ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    for (const int32_t pages : {1, 1000}) {
      auto root = TObj::CreateRoot("Board", kindPicture);
      root->width = 640;
      root->height = 480;
      while (root->PageCount() < pages) root->InsertPage(root->PageCount(), "", -1);
      ASSERT_EQ(root->SaveDocument(Path(pages), false, -1), DocSaveResult::Saved);
    }
  }
  // Undoes the set-up in reverse: the folder with the saved boards goes before the services, and
  // the null pointer leaves nothing stale behind.
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::string Path(int32_t pages) { return *dir / ("pages" + std::to_string(pages) + ".krb"); }

  // The user's ways to the next page, each followed by the main loop's ticks that carry it out.
  std::vector<std::pair<std::string, std::function<void()>>> Roads(TMainForRunF& window) {
    // The closures run after this call has returned, so k is captured by value, while window
    // refers to the caller's window and must outlive the list.
    auto key = [&window](Qt::Key k) { return [&window, k] { QTest::keyClick(&window, k); }; };
    return {
        {"PageDown", key(Qt::Key_PageDown)},
        {"Space", key(Qt::Key_Space)},
        {"Enter", key(Qt::Key_Return)},
        {"next-page button",
         [&window] {
           TKRExeDM& engine = *ExeDM();
           engine.ShowToolbar(true, true);
           const int32_t slot = engine.FindButtonSlot(kNextPageButton);
           // A negative slot would index ButtonRects out of range. The ASSERT leaves only this
           // lambda, so the test goes on to its page checks.
           ASSERT_GE(slot, 0);
           const TRect& r = engine.ButtonRects[slot];
           // The middle of the button: edges at 100 and 124 give 112.
           const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
           QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
           QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at);
         }},
        {"次ページへ(&N)", [] { ExeDM()->NextPageMItemClick(); }},
    };
  }
  // Each tick first moves the clock by 10, so Step(3) advances it by 30 in three ticks rather than
  // in one jump.
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }

  testing::ManualClock clock;
  static testing::TempDir* dir;
};
testing::TempDir* NextPageTest::dir = nullptr;

TEST_F(NextPageTest, EachRoadAddsAPageOnTheLastPageAndShowsIt) {
  auto board = testing::OpenShownBoard(Path(1));
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TObj& document = *board->document;
  // The expected count grows with the list: five entries take the board from 1 page to 6.
  int32_t pages = 1;
  for (auto& [name, road] : Roads(window)) {
    road();
    Step(3);
    ++pages;
    EXPECT_EQ(document.PageCount(), pages) << name;
    EXPECT_EQ(document.pageIndex, pages - 1) << name;
    // The title pairs the page index, counted from 0, with the page count: "(1/2)" after the first
    // entry and "(5/6)" after the last.
    const std::string shown = "(" + std::to_string(pages - 1) + "/" + std::to_string(pages) + ")";
    EXPECT_NE(window.windowTitle().toStdString().find(shown), std::string::npos)
        << name << ": " << window.windowTitle().toStdString();
  }
}

TEST_F(NextPageTest, AThousandPagesTakeNoMore) {
  auto board = testing::OpenShownBoard(Path(1000));
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TObj& document = *board->document;
  // Page 999 is the last, counting from 0. From an earlier page the next one would already exist,
  // and the limit would not be put to the test.
  document.GoToPagePos(nullptr, -1, 999);
  Step(1);
  for (auto& [name, road] : Roads(window)) {
    road();
    Step(3);
    EXPECT_EQ(document.PageCount(), 1000) << name;
    EXPECT_EQ(document.pageIndex, 999) << name;
  }
}

}  // namespace
}  // namespace quillory::nextpage_test
