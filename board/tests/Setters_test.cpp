// Change flags, the Set / Store / Commit setters, relative scale, z-order and the mouse and animation
// setters, checked against the calls the recording services saw.
#include <gtest/gtest.h>

#include <cmath>

#include "board/Obj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::setters_test {
namespace {

using Calls = std::vector<std::string>;

// Builds three levels, Board over G over P, so that tests can see how far a mark travels. Only P
// has its events bound; a test that wants events of another part must bind them itself. Flags and
// log are cleared last, so that the setup leaves no trace in the results.
class Setters : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    group = TObj::CreateChild(*root, "G", kindControl, -1);
    part = TObj::CreateChild(*group, "P", kindControl, -1);
    testing::BindAllEvents(*part);
    root->changeFlags = group->changeFlags = part->changeFlags = 0;
    services.log.Clear();
  }
  Calls Events() const { return services.log.Starting({"event", "notice", "textnotice"}); }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj *group, *part;
};

// 0x20 has no low bits, so it is merely added to each ancestor. No picture is freed and no update
// is asked for.
TEST_F(Setters, ChangeFlagsWithoutLayoutBitOnlyCarryTheHighNibbleUp) {
  ModeFlags().UpdateNeeded = false;
  part->SetChangeFlags(0x20);
  EXPECT_EQ(part->changeFlags, 0x20);
  EXPECT_EQ(group->changeFlags, 0x20);
  EXPECT_EQ(root->changeFlags, 0x20);
  EXPECT_TRUE(services.log.calls.empty());
  EXPECT_FALSE(ModeFlags().UpdateNeeded);
}

// The part gets 0x73, but its ancestors get 0x70: the low bits stay with the part that changed and
// the high ones go all the way up.
TEST_F(Setters, MarkingChangedWalksUpDroppingOnePicturePerLevel) {
  part->MarkChanged();
  EXPECT_EQ(part->changeFlags, 0x73);
  EXPECT_EQ(group->changeFlags, 0x70);
  EXPECT_EQ(root->changeFlags, 0x70);
  EXPECT_EQ(services.log.calls,
            (Calls{"board-update", "free-picture-below:P", "free-picture-below:G", "free-picture-of:Board"}));
}

// A figure is an exception to the low bits staying below: 0x01 on its pen arrives at the figure as
// 0x03.
TEST_F(Setters, PenUnderAFigureMarksTheFigureForRedraw) {
  TObj* figure = TObj::CreateChild(*root, "F", kindFigure, -1);
  TObj* pen = TObj::CreateChild(*figure, "Pen", kindPen, -1);
  figure->changeFlags = 0;
  pen->SetChangeFlags(0x01);
  EXPECT_EQ(figure->changeFlags, 0x03);
}

struct FakeTable : KindData {
  std::vector<std::string> changedBy;
  bool drawing = false;
};

// A change in a part the table does not refer to gives the table just the high bits, 0x70. A
// change in "Src" marks the table itself with 0x73 and calls its Changed handler. The second
// change of "Src" is not reported because the table says it is drawing, so one entry remains.
TEST_F(Setters, ATableReferringToAChangedPartIsToldUnlessItIsDrawing) {
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakeTable>(); };
  h.RefersToName = [](KindData&, const std::string& name) { return name == "Src"; };
  h.IsDrawing = [](KindData& d) { return static_cast<FakeTable&>(d).drawing; };
  h.Changed = [](KindData& d, TObj* origin, int32_t) {
    static_cast<FakeTable&>(d).changedBy.push_back(origin->name);
  };
  // The handlers must be in place before the table is created, since its kind data comes from them
  // and is cast to FakeTable below. The previous ones are put back at the end.
  const KindHandlers previous = RegisterKind(kindTable, h);
  TObj* table = TObj::CreateChild(*root, "Tab", kindTable, -1);
  TObj* source = TObj::CreateChild(*table, "Src", kindControl, -1);
  TObj* other = TObj::CreateChild(*table, "Other", kindControl, -1);
  auto& data = static_cast<FakeTable&>(*table->kindData);
  table->changeFlags = 0;
  other->MarkChanged();
  EXPECT_EQ(table->changeFlags, 0x70);
  source->MarkChanged();
  EXPECT_EQ(table->changeFlags, 0x73);
  data.drawing = true;
  source->MarkChanged();
  EXPECT_EQ(data.changedBy, std::vector<std::string>{"Src"});
  RegisterKind(kindTable, previous);
}

// The first call also writes the keyframe of page 0 and marks the part; the second finds the value
// unchanged and fires nothing.
TEST_F(Setters, SetStoresFiresOnceAndNothingForTheSameValue) {
  part->SetX(10);
  part->SetX(10);
  EXPECT_EQ(part->x, 10);
  EXPECT_EQ(part->GetPlacement(0)->x, 10);
  EXPECT_EQ(Events(), (Calls{"event:P:2"}));
  EXPECT_EQ(part->changeFlags, 0x73);
}

TEST_F(Setters, EachPropertyFiresItsOwnCode) {
  struct Case {
    void (*set)(TObj&);
    int32_t code;
  };
  const Case cases[] = {{[](TObj& p) { p.SetX(1); }, 2},         {[](TObj& p) { p.SetY(1); }, 3},
                        {[](TObj& p) { p.SetAlpha(7); }, 4},     {[](TObj& p) { p.SetAngle(1); }, 5},
                        {[](TObj& p) { p.SetScaleX(2); }, 6},    {[](TObj& p) { p.SetScaleY(2); }, 8},
                        {[](TObj& p) { p.SetObjText("t"); }, 10}};
  // All rows work on the same part, so the keyframe read afterwards holds the values of all the
  // setters together.
  for (const Case& c : cases) {
    services.log.Clear();
    c.set(*part);
    EXPECT_EQ(Events(), (Calls{"event:P:" + std::to_string(c.code)}));
  }
  const Placement& k = *part->GetPlacement(0);
  EXPECT_EQ(k.y, 1);
  EXPECT_EQ(k.alpha, 7);
  EXPECT_EQ(k.angle, 1);
  EXPECT_EQ(k.scaleX, 2);
  EXPECT_EQ(k.scaleY, 2);
}

// The value is already in the part when it is committed; the old one is passed in for comparison
// and goes out with the notice. Passing the current value as the old one therefore stops the
// commit, while passing none forces it.
TEST_F(Setters, CommitStoresFiresAndSendsTheOldValue) {
  const double old = part->x;
  part->x = 40;
  part->CommitX(nullptr, &old);
  part->CommitX(nullptr, &part->x);  // unchanged: nothing
  part->CommitX(nullptr, nullptr);   // no old value: always
  EXPECT_EQ(Events(), (Calls{"event:P:2", "notice:P:2:none:0:-1", "event:P:2", "notice:P:2:none:none:-1"}));
  EXPECT_EQ(part->GetPlacement(0)->x, 40);
  const std::string oldText = part->text;
  part->text = "new";
  part->CommitText(group, &oldText);
  EXPECT_EQ(Events().back(), "notice:P:10:G::-1");
}

// A negative alpha loses its sign, so -100 becomes 100. Scales are limited to 10000 in either
// direction and keep theirs.
TEST_F(Setters, AlphaAndScaleLimits) {
  part->SetAlpha(-100);
  EXPECT_EQ(part->alpha, 100);
  part->alpha = 255;
  services.log.Clear();
  // The wanted 300 is compared before it is limited, so the event fires although alpha was 255 and
  // stays 255.
  part->SetAlpha(300);
  EXPECT_EQ(part->alpha, 255);
  EXPECT_EQ(part->GetPlacement(0)->alpha, 255);
  EXPECT_EQ(Events(), (Calls{"event:P:4"}));
  part->SetScaleX(20000);
  EXPECT_EQ(part->scaleX, 10000);
  EXPECT_EQ(part->GetPlacement(0)->scaleX, 10000);
  part->SetScaleY(-20000);
  EXPECT_EQ(part->scaleY, -10000);
}

// At 2.25 page 2 is nearer, so its keyframe is solved from 0.75 * k + 0.25 * 200 = 100, about
// 66.7, and page 3 stays as it is. At 2.75 page 3 is solved instead: with 0 on page 2 it becomes
// 100 / 0.75, about 133.3.
TEST_F(Setters, StoreBetweenTwoPagesSolvesTheNearerKeyframe) {
  group->InsertPage(1, "", -1);
  group->InsertPage(2, "", -1);
  group->InsertPage(3, "", -1);
  part->PlaceOnAllPages();
  part->GetPlacement(3)->x = 200;
  part->GetPlacement(3)->alpha = 200;
  group->pageIndex = 2;
  group->pagePos = 2.25;
  part->x = 100;
  part->StoreX(false, nullptr);
  EXPECT_NEAR(part->GetPlacement(2)->x, (100 - 0.25 * 200) / 0.75, 1e-9);
  EXPECT_EQ(part->GetPlacement(3)->x, 200);
  group->pagePos = 2.75;
  part->GetPlacement(2)->x = 0;
  part->StoreX(false, nullptr);
  EXPECT_NEAR(part->GetPlacement(3)->x, 100 / 0.75, 1e-9);
  EXPECT_EQ(part->GetPlacement(2)->x, 0);
  group->pagePos = 2.25;
  part->GetPlacement(2)->alpha = 0;
  part->alpha = 100;
  part->StoreAlpha(false, nullptr);
  // Adding half of the divisor before the division rounds the result: 50.375 / 0.75 is about 67.17
  // and is cut to 67, where 50 / 0.75 would be cut to 66.
  EXPECT_EQ(part->GetPlacement(2)->alpha,
            static_cast<int16_t>(std::trunc((100 - 0.25 * 200 + 0.5 * 0.75) / 0.75)));
}

// The event fires both times, but the keyframe keeps its 0 when the sender is the part itself or
// its parent.
TEST_F(Setters, StoreWithTheParentOrThePartAsSenderWritesNoKeyframe) {
  part->x = 5;
  part->StoreX(true, part);
  part->StoreX(true, group);
  EXPECT_EQ(part->GetPlacement(0)->x, 0);
  EXPECT_EQ(Events(), (Calls{"event:P:2", "event:P:2"}));
}

TEST_F(Setters, RootKeepsItsValuesWithoutMarksButFires) {
  testing::BindAllEvents(*root);
  root->SetX(3);
  EXPECT_EQ(root->changeFlags, 0);
  EXPECT_EQ(Events(), (Calls{"event:Board:2"}));
}

// Text is not what this part shows, so it gets 0x10 alone instead of the full 0x73; the text is
// still stored and the event fired.
TEST_F(Setters, TextOnANonTextPartOnlyAddsTheIconBit) {
  part->SetObjText("hello");
  EXPECT_EQ(part->changeFlags, 0x10);
  EXPECT_EQ(part->text, "hello");
  EXPECT_EQ(Events(), (Calls{"event:P:10"}));
}

struct FakeText : KindData {
  std::string plain;
};

// A text part passes the new text on to its kind data through SetText, has the editor load it and
// is marked in full. The handlers are registered before the part is created, so that its data is a
// FakeText.
TEST_F(Setters, TextOnATextPartUpdatesItsTextDataAndEditor) {
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakeText>(); };
  h.GetPlainText = [](KindData& d) { return static_cast<FakeText&>(d).plain; };
  h.SetText = [](KindData& d, const std::string& t, int32_t, TObj*) { static_cast<FakeText&>(d).plain = t; };
  const KindHandlers previous = RegisterKind(kindText, h);
  TObj* text = TObj::CreateChild(*group, "T", kindText, -1);
  services.log.Clear();
  text->SetObjText("abc");
  EXPECT_EQ(static_cast<FakeText&>(*text->kindData).plain, "abc");
  EXPECT_EQ(services.log.Starting({"load-text"}), (Calls{"load-text:T"}));
  EXPECT_EQ(text->changeFlags, 0x73);
  RegisterKind(kindText, previous);
}

// Switching to relative multiplies the stored scale by the parent's, 3 * 2 = 6, and the effective
// scale divides it out again, 6 / 2 = 3. Switching back stores that 3 in the part and its
// keyframe.
TEST_F(Setters, RelativeScaleRoundTripKeepsScalesAndKeyframes) {
  group->scaleX = 2;
  group->scaleY = 2;
  part->scaleX = 3;
  part->SetRelativeScale(true);
  EXPECT_EQ(part->scaleX, 6);
  EXPECT_EQ(part->GetPlacement(0)->scaleX, 6);
  EXPECT_EQ(part->EffectiveScaleX(), 3);
  part->SetRelativeScale(false);
  EXPECT_EQ(part->scaleX, 3);
  EXPECT_EQ(part->scaleY, 1);
  EXPECT_EQ(part->GetPlacement(0)->scaleX, 3);
  // The flag is set directly so that the stored scale is not converted. With a parent scale of 0
  // the result is a tiny positive number instead of a division by zero.
  group->scaleX = 0;
  part->relativeScale = true;
  EXPECT_EQ(part->EffectiveScaleX(), 1e-10);
}

TEST_F(Setters, ZOrderMovesWithinTheListAndNotifiesEveryPage) {
  TObj* q = TObj::CreateChild(*group, "Q", kindControl, -1);
  TObj::CreateChild(*group, "R", kindControl, -1);
  services.log.Clear();
  // The index is limited to the end of the list, but the notice repeats the 99 that was asked for.
  // Q moves down to 0.
  part->MoveInZOrder(-1, 99, nullptr);
  EXPECT_TRUE(part->IsTopmost());
  EXPECT_EQ(q->GetZIndex(-1), 0);
  EXPECT_EQ(Events(), (Calls{"textnotice:P:53:99:none:0:"}));
  group->InsertPage(1, "", -1);
  services.log.Clear();
  // With 0x8000 as the page, the move covers both pages of the group and sends one notice for
  // each.
  part->MoveInZOrder(0x8000, 0, q);
  EXPECT_EQ(part->GetZIndex(0), 0);
  EXPECT_EQ(Events(), (Calls{"textnotice:P:53:0:Q:0:", "textnotice:P:53:0:Q:1:"}));
}

// The low four bits of mouseModes hold the mouse mode and the high four the parent mode. Asking
// for mode 1 when the byte is 0x31 changes nothing and sends nothing.
TEST_F(Setters, MouseAndAnimationSetters) {
  part->anim.mouseModes = 0x31;
  part->SetMouseMode(1, nullptr);
  EXPECT_TRUE(Events().empty());
  part->anim.mouseModes = 0x32;
  part->SetMouseMode(1, nullptr);
  EXPECT_EQ(part->anim.mouseModes, 0x31);
  part->SetMouseParentMode(5, nullptr);
  part->SetMouseDragMode(2, nullptr);
  part->SetMouseJumpPage(3, nullptr);
  part->SetAnimFlags(1, 0, 1, 0, nullptr);
  part->SetAnimFlags(1, 0, 1, 0, nullptr);
  // Each 96 notice carries the byte from before its change, times 256. The third still shows 0x51
  // because the drag mode is kept in dragFlags. The repeated SetAnimFlags call sends no second 99.
  EXPECT_EQ(Events(), (Calls{"notice:P:96:none:" + std::to_string(0x32 * 256 + 4) + ":-1",
                             "notice:P:96:none:" + std::to_string(0x31 * 256 + 4) + ":-1",
                             "notice:P:96:none:" + std::to_string(0x51 * 256 + 4) + ":-1",
                             "notice:P:98:none:0:-1", "notice:P:99:none:0:-1"}));
  EXPECT_EQ(part->anim.dragFlags, 2);
  EXPECT_EQ(part->GetMouseParentMode(), 5);
  // The root reports parent mode 1 although its high four bits hold 2.
  root->anim.mouseModes = 0x21;
  EXPECT_EQ(root->GetMouseParentMode(), 1);
}

// With animMode 3, tool 6 switches the mouse mode off on the last page but not on the page before;
// tool 1 leaves it on there. While the part's parent is held, the mode is 0 regardless of that.
TEST_F(Setters, ActiveMouseModeOnTheLastPageWithAPen) {
  part->anim.mouseModes = 0x01;
  part->anim.animMode = 3;
  part->InsertPage(1, "", -1);
  services.whiteboard.tool = 6;
  EXPECT_EQ(part->GetActiveMouseMode(), 1);
  part->pageIndex = 1;
  EXPECT_EQ(part->GetActiveMouseMode(), 0);
  services.whiteboard.tool = 1;
  EXPECT_EQ(part->GetActiveMouseMode(), 1);
  services.run.held = group;
  EXPECT_EQ(part->GetActiveMouseMode(), 0);
}

}  // namespace
}  // namespace quillory::setters_test
