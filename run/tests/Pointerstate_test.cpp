// Pointer records: the current record, freeing pen records, the dispatch of pen contacts with and without
// two-finger gestures, and the restore of a cancelled contact.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "run/tests/Pointerfakes.h"

namespace quillory::pointerstate_test {
namespace {

using Lines = std::vector<std::string>;
using testing::PointerBoard;

// Drives single pointer records through Dispatch and RestoreOnCancel and compares their fields,
// the part and the call log afterwards. In these calls 2 presses, 1 moves and 4 releases. Each
// test has its own running board and sets what the shell finds under the contact before it
// dispatches. Gesture fields are sometimes written directly, to reach a state without playing
// through the contacts that lead to it.
class PointerState : public ::testing::Test {
 protected:
  RunPointerState& Contact(int32_t id) {
    RunPointerState* r = b.engine.InitStylusPointer(id);
    // Creating the record in the engine is not enough: the engine asks the shell for its pen
    // records, so an unlisted one would not be found as the current record.
    b.shell.records.push_back(r);
    return *r;
  }
  PointerBoard b;
};

TEST_F(PointerState, TheCurrentRecordIsTheFirstListedOneOutsideAGesture) {
  // With no pen record listed, the mouse record is the fallback.
  EXPECT_EQ(b.engine.CurrentPointerRecord(), &b.engine.mousePointer);
  RunPointerState& first = Contact(1);
  RunPointerState& second = Contact(2);
  EXPECT_EQ(b.engine.CurrentPointerRecord(), &first);
  first.InGesture = 1;
  EXPECT_EQ(b.engine.CurrentPointerRecord(), &second);
  second.InGesture = 1;
  // Both pens are still listed here, but records in a gesture are passed over, which leads back to
  // the mouse.
  EXPECT_EQ(b.engine.CurrentPointerRecord(), &b.engine.mousePointer);
}

TEST_F(PointerState, ScriptsReadThePressAndClickValuesOfTheCurrentRecord) {
  TObj& part = b.Child(*b.root, "P", 1);
  RunPointerState& pen = Contact(1);
  pen.Part = &part;
  // Only the pen record gets values, so an answer taken from the mouse record would fail the
  // checks below.
  pen.DownValue = 4;
  pen.ClickValue = 1;
  pen.DragPart = &part;
  const RunPointer pointer = b.engine.GetCurrentPointer();
  EXPECT_EQ(pointer.pressed, &part);
  EXPECT_EQ(pointer.pressValue, 4);
  EXPECT_EQ(pointer.clickValue, 1);
  EXPECT_EQ(pointer.dragged, &part);
}

TEST_F(PointerState, AFreedRecordIsNoOtherRecordsLeaderOrPartner) {
  RunPointerState& leader = Contact(1);
  RunPointerState& partner = Contact(2);
  RunPointerState& mouse = b.engine.mousePointer;
  // The mouse is not in the shell's list, yet it can name a pen as leader or partner, so it has to
  // be cleared as well.
  for (RunPointerState* r : {&leader, &partner, &mouse}) {
    r->InGesture = r->Pressed = 1;
    r->GestureLeader = &leader;
    r->GesturePartner = &partner;
  }
  // Taken off the list first, so that the shell cannot hand the engine a pointer to a freed
  // record.
  b.shell.records.erase(b.shell.records.begin());
  // Kept for comparing addresses only; it must not be dereferenced after the next call.
  const RunPointerState* freed = &leader;
  b.engine.FreeStylusPointer(&leader);
  // The records left restart their gesture without the freed one.
  for (RunPointerState* r : {&partner, &mouse}) {
    EXPECT_NE(r->GestureLeader, freed);
    EXPECT_NE(r->GesturePartner, freed);
  }
  // The mouse record is never freed.
  b.engine.FreeStylusPointer(&mouse);
  // The partner is still listed, so getting the mouse here also shows that the partner still
  // counts as being in a gesture.
  mouse.InGesture = 0;
  EXPECT_EQ(b.engine.CurrentPointerRecord(), &mouse);
  EXPECT_EQ(mouse.Id, -1);
}

TEST_F(PointerState, WithoutPinchZoomEachContactPressesOnItsOwn) {
  TObj& part = b.Child(*b.root, "P", 1);
  // Lets the press grab the part, which shows in DragPart.
  part.anim.dragFlags = 1;
  b.shell.hit = &part;
  RunPointerState& a = Contact(1);
  RunPointerState& c = Contact(2);
  a.Dispatch(2, 10, 10);
  c.Dispatch(2, 30, 10);
  for (RunPointerState* r : {&a, &c}) {
    EXPECT_EQ(r->Pressed, 1);
    EXPECT_EQ(r->InGesture, 0);
    EXPECT_EQ(r->DragPart, &part);
    EXPECT_EQ(r->Buttons, 1u);
  }
  EXPECT_EQ(c.PressX, 30);
  // Only the second contact lifts; the first must keep its drag of the same part.
  c.Dispatch(4, 30, 10);
  EXPECT_EQ(c.Pressed, 0);
  EXPECT_EQ(c.DragPart, nullptr);
  EXPECT_EQ(a.DragPart, &part);
  // One undo step covers both presses and the single release.
  EXPECT_EQ(b.Log({"undo-step"}).size(), 1u);
}

TEST_F(PointerState, WithPinchZoomASecondContactOnTheHeldPartFormsAGesture) {
  b.whiteboard.pinch = true;
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.dragFlags = 1;
  // A click turns the page, so the page index tells whether the first press was completed as a
  // click.
  part.anim.mouseModes = 0x01;
  b.shell.hit = &part;
  RunPointerState& a = Contact(1);
  RunPointerState& c = Contact(2);
  a.Dispatch(2, 10, 10);
  ASSERT_EQ(a.InGesture, 0);
  // The shell reports the same part for both contacts, which is what joins them into one gesture.
  c.Dispatch(2, 30, 10);
  for (RunPointerState* r : {&a, &c}) {
    EXPECT_EQ(r->InGesture, 1);
    EXPECT_EQ(r->Pressed, 1);
    EXPECT_EQ(r->Part, &part);
  }
  // The first press ended with its release: its click applied.
  EXPECT_EQ(part.pageIndex, 1);
  // The contact is still down (Pressed is 1), but its button press is over.
  EXPECT_EQ(a.Buttons, 0u);
}

TEST_F(PointerState, WithPinchZoomAPressOnEmptyAreaBeginsAViewGesture) {
  b.whiteboard.pinch = true;
  RunPointerState& a = Contact(1);
  a.Dispatch(2, 10, 10);
  EXPECT_EQ(a.InGesture, 1);
  EXPECT_EQ(a.Pressed, 1);
  EXPECT_EQ(a.Buttons, 0u);
  // Its release ends the engine's own drag, as no part was gestured.
  a.GestureLeader = &a;
  // Nothing was hit, so the gesture has no part and moves the view. The logged flag is 0 for this
  // normal end and 1 for a cancel.
  a.Dispatch(4, 10, 10);
  EXPECT_EQ(a.InGesture, 0);
  EXPECT_EQ(a.Pressed, 0);
  EXPECT_EQ(b.Log({"finish-transform-drag:"}), (Lines{"finish-transform-drag:0"}));
}

TEST_F(PointerState, PositionsOutsideTheIntegersAreClampedBeforeConversion) {
  RunPointerState& a = Contact(1);
  // Converting NaN or an out-of-range double to an integer is undefined in C++. NaN becomes 0 and
  // infinity the upper limit of 1000000000.
  a.Dispatch(2, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(a.PressX, 0);
  EXPECT_EQ(a.PressY, 1000000000);
  // -1e300 stops at the lower limit, while 5.9 is in range and only loses its fraction, giving 5.
  a.Dispatch(1, -1e300, 5.9);
  a.Dispatch(4, -1e300, 5.9);
  EXPECT_EQ(a.LastX, -1000000000);
  EXPECT_EQ(a.LastY, 5);
}

TEST_F(PointerState, ACancelledContactPutsBackWhatItsPressChanged) {
  TObj& part = b.Child(*b.root, "P", 1);
  part.anim.dragFlags = 1;
  // Values other than zero tell a true restore from a mere reset.
  part.x = 5;
  part.y = 7;
  part.angle = 0.25;
  b.shell.hit = &part;
  RunPointerState& a = Contact(1);
  a.Dispatch(2, 10, 10);
  // Changed directly, as a drag would, without any move being dispatched.
  part.x = 80;
  part.y = -40;
  part.angle = 2;
  part.scaleY = 3;
  a.RestoreOnCancel();
  EXPECT_EQ(part.x, 5);
  EXPECT_EQ(part.y, 7);
  EXPECT_DOUBLE_EQ(part.angle, 0.25);
  EXPECT_EQ(part.scaleY, 1);
  EXPECT_EQ(a.DragMode, 0);
  EXPECT_EQ(a.ModeByte, 0);
}

TEST_F(PointerState, CancellingAPlayWhilePressedStopsIt) {
  TObj& part = b.Child(*b.root, "P", 3);
  part.anim.mouseModes = 0x05;
  part.anim.dragFlags = 0;
  b.shell.hit = &part;
  RunPointerState& a = Contact(1);
  a.Dispatch(2, 10, 10);
  // No release is dispatched, so the logged stop can only come from the cancel.
  a.RestoreOnCancel();
  EXPECT_EQ(b.Log({"start-play:", "stop-play:"}), (Lines{"start-play:P:-1:0", "stop-play:P"}));
}

TEST_F(PointerState, ACancelledViewGesturePutsTheViewBack) {
  RunPointerState& a = Contact(1);
  // The gesture is set up by hand with no part in it, so cancelling has only the view to put back.
  a.Pressed = a.InGesture = 1;
  a.GestureLeader = &a;
  a.GestureViewRect = {10, 20, 110, 220};
  // Zoom 1 is restored as the whole page (flag 1) and zoom 2 as a part of it (flag 0), with the
  // same rectangle. The second pass works on the record as the first cancel left it.
  for (double zoom : {1.0, 2.0}) {
    a.GestureZoom = zoom;
    a.RestoreOnCancel();
  }
  EXPECT_EQ(b.Log({"restore-view:", "finish-transform-drag:"}),
            (Lines{"restore-view:1:10,20,110,220", "finish-transform-drag:1", "restore-view:0:10,20,110,220",
                   "finish-transform-drag:1"}));
}

TEST_F(PointerState, APartGoingAwayLeavesNoPenRecordOrPruneEntryNamingIt) {
  TObj& part = b.Child(*b.root, "P", 1);
  RunPointerState& a = Contact(1);
  a.Part = a.DragPart = a.PressBoard = &part;
  b.engine.QueueConnectorPrune(part);
  // Only the notice is given; the part itself still exists, so the checks are about the references
  // being dropped.
  b.engine.PartDeleted(part);
  EXPECT_EQ(a.Part, nullptr);
  EXPECT_EQ(a.DragPart, nullptr);
  EXPECT_EQ(a.PressBoard, nullptr);
  EXPECT_TRUE(b.engine.ConnectorPruneList.empty());
}

}  // namespace
}  // namespace quillory::pointerstate_test
