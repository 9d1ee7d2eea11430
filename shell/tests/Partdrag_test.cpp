// Dragging a part out: the drag-out file's name, how the drop source ends a drag, the data that writes
// the parts file only when asked, and a release over a peer board window handing the part over.
#include "shell/Partdrag.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Procutil.h"
#include "core/tests/Containertest.h"
#include "platform/Locallink.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Mainforrun.h"
#include "shell/Siblinglink.h"
#include "shell/tests/Linkpeer.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::partdrag_test {
namespace {

// Leading dots are dropped, slashes, backslashes and control characters (0x7F among them) each
// become one underscore, and a name with nothing left becomes "part". In "./x" the dot goes and
// the slash turns into the underscore, giving "_x". Text beyond ASCII passes through unchanged.
TEST(DragOutNameTest, NamesBecomeOneFileNameComponent) {
  const std::pair<std::string, std::string> cases[] = {
      {"Star", "Star"},         {"a/b\\c", "a_b_c"},   {"..hidden", "hidden"}, {"...", "part"},
      {"", "part"},             {"tab\there", "tab_here"}, {"line\nbreak\x7F", "line_break_"},
      {"日本語", "日本語"},     {"./x", "_x"},
  };
  for (const auto& [name, wanted] : cases) EXPECT_EQ(FileNameComponent(name), wanted) << name;
}

// A part gives its own name to the file, while the root gives the document's. Only the last
// extension comes off, so lesson.plan.bhn keeps "lesson.plan".
TEST(DragOutNameTest, TheRootTakesTheDocumentsNameAndEveryNameTheDragsTime) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj* star = TObj::CreateChild(*root, "Star", kindControl, -1);
  std::tm local{};
  // tm_mon counts from zero, so 2 has to print as 03 in the expected 0304.
  local.tm_mon = 2;  // March
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 7;
  EXPECT_EQ(DragOutFileName(*root, root.get(), "/home/u/lesson.plan.bhn", local), "lesson.plan_0304_050607.jpeg");
  EXPECT_EQ(DragOutFileName(*root, root.get(), "", local), "Board_0304_050607.jpeg");
  EXPECT_EQ(DragOutFileName(*star, root.get(), "/home/u/lesson.bhn", local), "Star_0304_050607.jpeg");
  // Taking .bhn off "..bhn" leaves a lone dot, which is no usable name, so the root's own name
  // stands in just as it does for an empty path.
  EXPECT_EQ(DragOutFileName(*root, root.get(), "/home/u/..bhn", local), "Board_0304_050607.jpeg");
}

// Starts each test in the middle of a drag: the window is its own drag source and holds the part
// being dragged. Tests that call the drop source directly override these two fields case by case.
class PartDragTest : public testing::ProgramServicesTest {
 protected:
  PartDragTest() {
    document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindControl));
    part = TObj::CreateChild(*document, "Star", kindControl, -1);
    window.dragSourceForm = &window;
    window.draggedPart = part;
  }
  // The fixed time in the name keeps the path the same on every call, so a test can remove, write
  // and look for one file without depending on the clock.
  std::string File() const { return dir / "Star_0101_000000.jpeg"; }

  testing::RecordingUiHost ui;
  TMainForRunF window;
  TObj* document = nullptr;
  TObj* part = nullptr;
  testing::TempDir dir;
};

TEST_F(PartDragTest, TheDropSourceGoesOnCancelsOrEndsByWhereTheButtonWasReleased) {
  using Step = TDropSource::Step;
  constexpr uint32_t kLeft = TDropSource::kLeftButton, kRight = TDropSource::kRightButton;
  struct Case {
    const char* name;
    bool sourceSet, escape, foreign;
    uint32_t keys;
    Step step;
    bool posted, written;
  };
  // Escape and a second button cancel even over a foreign window. With no button left down, the
  // place of the release decides: at home the drag is cancelled and finished through a queued
  // command, elsewhere it becomes a real drop and the file is written.
  const Case cases[] = {
      {"no drag", false, false, false, kLeft, Step::Cancel, false, false},
      {"escape", true, true, true, 0, Step::Cancel, false, false},
      {"both buttons", true, false, true, kLeft | kRight, Step::Cancel, false, false},
      {"held", true, false, true, kLeft, Step::Continue, false, false},
      {"released here", true, false, false, 0, Step::Cancel, true, false},
      {"released elsewhere", true, false, true, 0, Step::Drop, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (!window.Commands().Empty()) window.Commands().TakeFirst();
    window.dragSourceForm = c.sourceSet ? &window : nullptr;
    // Cleared so that the check below can tell who set it: a release at home puts the part back
    // for the queued command to use, and the other cases must leave it null.
    window.draggedPart = nullptr;
    std::filesystem::remove(File());
    TDropSource source(window, *part, File());
    // The target has to be reported first, because QueryContinueDrag receives only the keys and
    // relies on this for where the pointer is.
    source.ReleasedOver(c.foreign);
    EXPECT_EQ(source.QueryContinueDrag(c.escape, c.keys), c.step);
    EXPECT_EQ(window.CountQueuedCommands(nullptr, 0, BoardCommand::bcEndPartDrag), c.posted ? 1 : 0);
    EXPECT_EQ(window.draggedPart, c.posted ? part : nullptr);
    EXPECT_EQ(std::filesystem::exists(File()), c.written);
    if (c.written) {
      EXPECT_EQ(window.dragSourceForm, nullptr);
      // Despite its .jpeg name the written file opens as a document, whose root has the dragged
      // part's kind.
      EXPECT_EQ(TObj::OpenDocument(File())->kind, kindControl);
    }
  }
}

TEST_F(PartDragTest, TheBoardsCursorShowsOverTheBoardAndTheSystemsOverOtherPrograms) {
  struct Case {
    const char* name;
    bool sourceSet, layered, noEffect;
    DragTarget target;
    DragCursor cursor;
    bool foreign, boardFollows;
  };
  // A refused drop shows the board's cursor even over another program. A see-through board does so
  // too and doesn't count that target as foreign, so its row expects false where the plain
  // window's expects true.
  const Case cases[] = {
      {"no drag", false, false, false, DragTarget::BoardWindow, DragCursor::Unchanged, false, false},
      {"nothing takes it", true, false, true, DragTarget::ForeignWindow, DragCursor::Board, false, false},
      {"over the board", true, false, false, DragTarget::BoardWindow, DragCursor::Board, false, true},
      {"over another program", true, false, false, DragTarget::ForeignWindow, DragCursor::System, true, false},
      {"over the page list", true, false, false, DragTarget::PageList, DragCursor::System, false, false},
      {"over a tool window", true, false, false, DragTarget::OwnWindow, DragCursor::Unchanged, false, false},
      {"see-through, over another program", true, true, false, DragTarget::ForeignWindow, DragCursor::Board,
       false, false},
      {"see-through, over the board", true, true, false, DragTarget::BoardWindow, DragCursor::Board, false,
       true},
  };
  // These flags are shared beyond this window, so they are put back at the end for later tests.
  const BoardModeFlags saved = ModeFlags();
  ModeFlags().BoardRunning = true;  // the board takes pointer moves while it runs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.dragSourceForm = c.sourceSet ? &window : nullptr;
    window.LayeredBoard = c.layered;
    // A position no case passes, so finding 17, 23 afterwards proves that this call moved the
    // board's pointer.
    window.moveX = window.moveY = -1;
    TDropSource source(window, *part, File());
    source.ReleasedOver(true);
    EXPECT_EQ(source.GiveFeedback(c.noEffect, c.target, 17, 23), c.cursor);
    // ReleasedOver(true) came first, so a false here means GiveFeedback replaced the earlier
    // answer. Without a drag it returns before touching it, and the true remains.
    EXPECT_EQ(source.OverForeignWindow(), c.foreign || !c.sourceSet);
    EXPECT_EQ(window.moveX == 17 && window.moveY == 23, c.boardFollows);
  }
  window.LayeredBoard = false;
  ModeFlags() = saved;
}

TEST_F(PartDragTest, ADragCancelledWithTheButtonDownGivesTheBoardThePointerUntilTheRelease) {
  struct Case {
    const char* name;
    bool sourceSet;
    int32_t held;
    uint32_t buttonsDown;
    bool captured;
  };
  // Capture needs all three conditions: the drag is over, the board saw the press, and the button
  // is physically still down. Each later row breaks just one of them.
  const Case cases[] = {
      {"cancelled, button still down", false, 1, 1, true},
      {"button already up", false, 1, 0, false},
      {"the board saw no press", false, 0, 1, false},
      {"the drag goes on", true, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.capture = 0;
    window.dragSourceForm = c.sourceSet ? &window : nullptr;
    window.heldButtons = c.held;
    ui.mouseButtons = c.buttonsDown;
    window.TakePointerBackAfterDrag();
    EXPECT_EQ(ui.capture, c.captured ? platform::IdOf(&window) : 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_EQ(ui.capture, 0u) << "the release ends the capture";
    // The window is shared by the cases, so the mark is cleared by hand to keep one case from
    // affecting the next.
    window.pointerTakenBack = false;
  }
  window.heldButtons = 0;
}

TEST_F(PartDragTest, TheDataWritesTheFileOnlyWhenAnOutsideTargetAsks) {
  PartDragData data(std::make_shared<TDropSource>(window, *part, File()), window.ClipWindowId);
  EXPECT_TRUE(data.hasFormat("text/uri-list"));
  EXPECT_EQ(PartDragWindow(data), window.ClipWindowId);
  EXPECT_FALSE(std::filesystem::exists(File())) << "announcing the address writes nothing";
  EXPECT_FALSE(data.Delivered());
  // Asking for the addresses is what triggers delivery: the file is written, the data counts as
  // delivered and the window lets go of the part.
  const QList<QUrl> urls = data.urls();
  ASSERT_EQ(urls.size(), 1);
  EXPECT_EQ(urls[0].toLocalFile().toStdString(), File());
  EXPECT_TRUE(data.Delivered());
  EXPECT_TRUE(std::filesystem::exists(File()));
  EXPECT_EQ(window.draggedPart, nullptr);
  QMimeData other;
  other.setData(kPartDragMime, "not a number");
  EXPECT_EQ(PartDragWindow(other), 0u);
  // This is the largest uint32_t, so it parses as a number yet is still refused with 0, as
  // unreadable text is.
  other.setData(kPartDragMime, "4294967295");
  EXPECT_EQ(PartDragWindow(other), 0u);
}

TEST_F(PartDragTest, ADeletedPartIsNotDroppedAndThePeerThatTookTheReleaseGetsThePart) {
  // A peer board window of this user: ready for drops, takes the handed file.
  constexpr uint32_t kPeer = 424242;
  // Declared before the peer so that it outlives the peer's thread, which writes it and is joined
  // in the peer's destructor.
  std::string handedName;
  testing::LinkPeer peer(kPeer, [&](const platform::LinkRequest& r) {
    // The first request carries no text and asks whether the peer is ready; the second carries the
    // path, split over two fields. The file must be opened inside this rule, since the sender
    // deletes it once answered.
    if (!r.first.empty()) handedName = TObj::OpenDocument(r.first + r.second)->name;
    return std::optional<uint32_t>(r.first.empty() ? LinkReplyReady : LinkReplyDone);
  });
  ASSERT_TRUE(peer.Ok());

  window.partDragTarget = kPeer;
  window.FinishPartDrag();
  EXPECT_EQ(window.draggedPart, nullptr);
  EXPECT_EQ(window.dragSourceForm, nullptr);
  EXPECT_EQ(window.partDragTarget, 0u);
  // The rule runs under the lock Seen() takes, so this call also makes handedName, written on the
  // peer's thread, readable here.
  const std::vector<platform::LinkRequest> seen = peer.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, kDropObjToWindowMsg);
  EXPECT_EQ(seen[1].first + seen[1].second,
            ShellService().TempFolder() + "/" + DropObjFileName(window.ClipWindowId));
  EXPECT_EQ(handedName, "Star");
  EXPECT_FALSE(std::filesystem::exists(seen[1].first + seen[1].second)) << "the sender removes it";

  // A part deleted during the drag goes nowhere.
  window.draggedPart = part;
  // The first FinishPartDrag cleared the drag's fields, so they are set again to make the deletion
  // the only difference.
  window.dragSourceForm = &window;
  // Must come before Destroy, while the pointer is still valid; otherwise the window would go on
  // holding a dangling part.
  window.ForgetPart(part, nullptr, -1);  // as the program's deletion tells the board window
  TObj::Destroy(part);
  window.partDragTarget = kPeer;
  window.FinishPartDrag();
  // The count stays at the two requests of the first drag, so the peer isn't even asked whether it
  // is ready.
  EXPECT_EQ(peer.Seen().size(), 2u);
}

}  // namespace
}  // namespace quillory::partdrag_test
