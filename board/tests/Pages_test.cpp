// Page positions, their clamping, the application of a page position to the children (direct pass,
// interpolation, nested parts, events and marks), keyframe look-ups and visibility.
#include <gtest/gtest.h>

#include <cmath>

#include "board/Obj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::pages_test {
namespace {

using Calls = std::vector<std::string>;

// Appends behind the last page, so pages already there keep their index, and never removes any.
// For a part with one page, a count of 3 inserts two; a part that already has enough pages is left
// as it is.
void AddPages(TObj& part, int count) {
  while (part.PageCount() < count) part.InsertPage(part.PageCount(), "", -1);
}

struct ClampCase {
  uint8_t mode;
  bool step;
  double wanted;
  double stored;
};

// With three pages, mode 1 lets the position run up to just under 3, so its floor is still the
// last page, 2. Modes 2 and 3 stop at 2 itself, which is why 2.5 is kept in mode 1 but becomes 2
// in mode 3. With stepAnim set the fraction is dropped, so 1.7 is stored as 1.
TEST(PagePos, Clamping) {
  testing::RecordingServices services;
  const ClampCase cases[] = {{1, false, 5, 3 - 1e-10}, {2, false, 5, 2},  {3, false, 5, 2},
                             {1, false, -1, 0},        {1, true, 1.7, 1}, {3, false, 2.5, 2},
                             {1, false, 2.5, 2.5}};
  for (const ClampCase& c : cases) {
    // A fresh root for each row keeps the mode and position of the previous row out of the result.
    auto root = TObj::CreateRoot("Board", kindControl);
    AddPages(*root, 3);
    root->anim.animMode = c.mode;
    root->anim.stepAnim = c.step;
    root->SetPagePos(c.wanted);
    EXPECT_EQ(root->pagePos, c.stored) << int(c.mode) << " " << c.wanted;
    EXPECT_EQ(root->pageIndex, static_cast<int32_t>(std::floor(c.stored)));
  }
}

// Gives the tests a three-page board with one child that has a placement on each page. The log is
// cleared last, so it holds just what the test itself causes. The services are declared before the
// root and are therefore destroyed after it.
class Keyframes : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    AddPages(*root, 3);
    child = TObj::CreateChild(*root, "C", kindControl, 0);
    child->PlaceOnAllPages();
    testing::BindAllEvents(*root);
    testing::BindAllEvents(*child);
    services.log.Clear();
  }
  // Returns the live keyframe, so tests can change it without going through a setter. The pointer
  // is not checked: the child must have a placement on that page.
  Placement& K(int page) { return *child->GetPlacement(page); }
  Calls Events() const { return services.log.Starting({"event", "notice"}); }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* child;
};

// Between two pages each property is (1 - f) times the first keyframe plus f times the second. At
// 0.75, x is 0.25 * -100 + 0.75 * 100 = 50. Alpha is rounded, so 127.5 gives 128. Angles are
// blended as plain numbers, not the shorter way round: 6.0 and 0.2 meet at 3.1.
TEST_F(Keyframes, InterpolationTable) {
  struct Case {
    double f;
    double x0, x1, x;
    int16_t a0, a1;
    int32_t a;
    double g0, g1, g;
  };
  const Case cases[] = {{0.25, 0, 100, 25, 255, 255, 255, 0, 0, 0},
                        {0.5, 0, 100, 50, 0, 255, 128, 6.0, 0.2, 3.1},
                        {0.75, -100, 100, 50, 100, 0, 25, 0, -2, -1.5}};
  for (const Case& c : cases) {
    root->SetPagePos(0);
    K(0).x = c.x0, K(1).x = c.x1, K(0).alpha = c.a0, K(1).alpha = c.a1, K(0).angle = c.g0, K(1).angle = c.g1;
    root->SetPagePos(c.f);
    EXPECT_DOUBLE_EQ(child->x, c.x) << c.f;
    EXPECT_EQ(child->alpha, c.a) << c.f;
    EXPECT_NEAR(child->angle, c.g, 1e-12) << c.f;
  }
  // On a whole position the keyframe of that page counts alone, here the 100 left by the last row.
  root->SetPagePos(1.0);
  EXPECT_EQ(child->x, 100);
}

// Both keyframes hold 0 for x, yet the 7 written straight into the child survives: a property is
// not touched while its two keyframes agree. The page index stays 0 as well, so the board fires 1
// but not 15.
TEST_F(Keyframes, EqualKeyframesLeaveThePropertyAlone) {
  child->x = 7;
  root->SetPagePos(0.25);
  EXPECT_EQ(child->x, 7);
  EXPECT_EQ(Events(), (Calls{"event:Board:1"}));
}

// The order is x, y, alpha, scaleX, scaleY and then angle, so code 5 comes after 6 and 8. The
// board's own events follow those of its child, and 15 joins 1 because the page index moves from 0
// to 1.
TEST_F(Keyframes, ChangedPropertiesFireInOrderThenTheContainer) {
  K(1).x = 10, K(1).y = 10, K(1).alpha = 0, K(1).scaleX = 2, K(1).scaleY = 2, K(1).angle = 1;
  child->changeFlags = 0;
  root->SetPagePos(1);
  EXPECT_EQ(Events(), (Calls{"event:C:2", "event:C:3", "event:C:4", "event:C:6", "event:C:8", "event:C:5",
                             "event:Board:1", "event:Board:15"}));
  // Six properties changed and six bits are set in the mask.
  EXPECT_EQ(child->changeMask, 0x3F);
  EXPECT_EQ(child->changeFlags, 0x73);
  EXPECT_EQ(services.log.Starting({"run-page-changed"}), (Calls{"run-page-changed:Board:0"}));
}

// The position is not moved here; the keyframe under it was edited. Applying it with mode 2 brings
// the new x into the child and fires the events, but leaves the change flags at 0.
TEST_F(Keyframes, QuietRefreshMarksNothing) {
  K(0).x = 10;
  child->changeFlags = 0;
  root->ApplyPagePos(2, nullptr);
  EXPECT_EQ(child->x, 10);
  EXPECT_EQ(child->changeFlags, 0);
  EXPECT_EQ(Events(), (Calls{"event:C:2", "event:Board:1"}));
}

TEST_F(Keyframes, RecordersHearTheInBetweenFramesOfTheShownBoard) {
  K(1).x = 10;
  K(1).angle = 1;
  services.shell.documentRoot = root.get();
  services.journal.recording = true;
  root->SetPagePos(0.5);
  EXPECT_EQ(services.log.Starting({"recorders"}), (Calls{"recorders:C:2", "recorders:C:5"}));
  services.log.Clear();
  root->SetPagePos(1);  // exactly on a page: nothing in between
  EXPECT_TRUE(services.log.Starting({"recorders"}).empty());
}

// The child's own page position is blended like any other property: halfway between 0 and 2 it is
// 1.0. That is a whole page of the child, so the inner part takes x = 50 from its keyframe there
// without blending.
TEST_F(Keyframes, NestedPartsFollowTheirInterpolatedPagePosition) {
  TObj* inner = TObj::CreateChild(*child, "I", kindControl, 0);
  AddPages(*child, 3);
  inner->PlaceOnAllPages();
  inner->GetPlacement(1)->x = 50;
  K(0).pagePos = 0;
  K(1).pagePos = 2;
  services.log.Clear();
  root->SetPagePos(0.5);
  EXPECT_EQ(child->pagePos, 1.0);
  EXPECT_EQ(child->pageIndex, 1);
  EXPECT_EQ(inner->x, 50);
  // The container fires the child's events, then the child applies its new position and fires its own.
  EXPECT_EQ(services.log.Starting({"event:C"}),
            (Calls{"event:C:1", "event:C:15", "event:C:1", "event:C:15"}));

  // Two states keep the child's position from being blended. With stepAnim it stays at 0 where the
  // blend would give 1, and while it is playing it stays at 0 where 0.6 would give 1.2.
  root->SetPagePos(0);
  child->anim.stepAnim = 1;
  root->SetPagePos(0.5);
  EXPECT_EQ(child->pagePos, 0);
  child->anim.stepAnim = 0;
  child->anim.playing = 1;
  root->SetPagePos(0.6);
  EXPECT_EQ(child->pagePos, 0);
}

// The child has a single page, so a keyframe asking for 7 leaves it just under 1. A keyframe
// holding NaN is itself repaired to 0, and the child takes that 0.
TEST_F(Keyframes, ChildPagePositionsStayInsideTheChildsPages) {
  K(1).pagePos = 7;
  root->SetPagePos(1);
  EXPECT_EQ(child->pagePos, 1 - 1e-10);
  K(2).pagePos = NAN;
  root->SetPagePos(2);
  EXPECT_EQ(K(2).pagePos, 0);
  EXPECT_EQ(child->pagePos, 0);
}

TEST_F(Keyframes, EnteringAndLeavingChildrenAreMarked) {
  TObj* only1 = TObj::CreateChild(*root, "Only1", kindControl, 1);
  TObj* only0 = TObj::CreateChild(*root, "Only0", kindControl, 0);
  // Cleared after creation, so that what is found later comes from the page change.
  child->changeFlags = only1->changeFlags = only0->changeFlags = 0;
  root->SetPagePos(1);
  // A child that appears and a child that disappears both get the full 0x73, while the one present
  // on both pages with equal keyframes gets nothing. The page marks are back at 0 when the change
  // is done.
  EXPECT_EQ(only1->changeFlags, 0x73);
  EXPECT_EQ(only0->changeFlags, 0x73);
  EXPECT_EQ(child->changeFlags, 0);
  EXPECT_EQ(only1->pageMark, 0);
  EXPECT_EQ(only0->pageMark, 0);
}

// While the board stands on page 0, the child's new position and its target page both go into
// keyframe 0.
TEST_F(Keyframes, SettingAChildsPageWritesItBackIntoItsKeyframe) {
  AddPages(*child, 4);
  child->anim.targetPage = 3;
  child->SetPagePos(2);
  EXPECT_EQ(K(0).pagePos, 2);
  EXPECT_EQ(K(0).targetPage, 3);
  K(1).pagePos = 3;
  root->SetPagePos(0.25);  // the child shows 2.25 now
  child->SetPagePos(1);
  // Between two pages the nearer keyframe is solved so that the blend gives the wanted position,
  // and the other keeps its value. Here 0.75 * k + 0.25 * 3 = 1, so k becomes 1/3.
  EXPECT_NEAR(0.75 * K(0).pagePos + 0.25 * K(1).pagePos, 1, 1e-12);
  EXPECT_EQ(K(1).pagePos, 3);
}

// The notice carries the values from before the move: position 0 and target -1.
TEST_F(Keyframes, GoToPagePosCommitsWithTheOldPositionAndTarget) {
  root->GoToPagePos(nullptr, 2, 1);
  EXPECT_EQ(root->anim.targetPage, 2);
  EXPECT_EQ(Events(), (Calls{"event:Board:1", "event:Board:15", "notice:Board:131:none:0,-1:-1"}));
  services.log.Clear();
  // The board is already at position 1, so the call has no effect at all; even the new target 0 is
  // not taken over.
  root->GoToPagePos(nullptr, 0, 1);
  EXPECT_EQ(root->anim.targetPage, 2);
  EXPECT_TRUE(Events().empty());
  // Without an old position to compare with, the commit fires 15 too, although 1.5 is still on
  // page 1, and the notice has no old value to give.
  root->StorePagePos(1.5);
  root->CommitPagePos(nullptr, nullptr, -1);
  EXPECT_EQ(Events(), (Calls{"event:Board:1", "event:Board:15", "notice:Board:131:none:none:-1"}));
}

TEST_F(Keyframes, CommittingThePageOfTheShownBoardRepaintsItAll) {
  services.shell.documentRoot = root.get();
  root->GoToPagePos(nullptr, -1, 2);
  EXPECT_EQ(services.log.Starting({"invalidate-board"}), Calls{"invalidate-board"});
}

TEST_F(Keyframes, APageChangeFromTheNetworkClearsTheActivePartOfTheRunningBoard) {
  services.run.runningRoot = root.get();
  services.net.receivePart = child;
  // ApplyPagePos works on the position already stored; its first argument is a mode, not a page.
  // So the store has to come first. The sender is the same part that the network side names as
  // receiving.
  root->StorePagePos(1);
  root->ApplyPagePos(1, child);
  EXPECT_EQ(services.log.Starting({"set-active"}), Calls{"set-active:none"});
}

// Lets a test choose the answer about the next page and collects the senders of page changes by
// name.
struct FakeHooks : KindData {
  bool same = false;
  std::vector<std::string> pageChanged;
};

class KindHooks : public Keyframes {
 protected:
  void SetUp() override {
    Keyframes::SetUp();
    KindHandlers h;
    h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakeHooks>(); };
    h.IsNextPageSame = [](KindData& d, int32_t) { return static_cast<FakeHooks&>(d).same; };
    h.PageChanged = [](KindData& d, TObj* sender) {
      static_cast<FakeHooks&>(d).pageChanged.push_back(testing::NameOf(sender));
    };
    // RegisterKind returns the handlers it replaces. They are kept so that TearDown can put them
    // back, since the registration outlives a single test.
    for (uint8_t k : {kindPicture, kindRecording, kindExecution, kindText})
      previous.emplace_back(k, RegisterKind(k, h));
  }
  void TearDown() override {
    for (auto& [k, h] : previous) RegisterKind(k, h);
  }
  // The cast is unchecked. It holds just for parts of the four kinds registered in SetUp, and only
  // if they were created after that.
  static FakeHooks& Data(TObj& p) { return static_cast<FakeHooks&>(*p.kindData); }
  std::vector<std::pair<uint8_t, KindHandlers>> previous;
};

// The page effects are cleared first. Each row is then marked exactly when the handler says the
// next page is not the same, going forwards, backwards or over two pages.
TEST_F(KindHooks, PicturesAreMarkedOnlyWhenTheNextPageLooksDifferent) {
  TObj* pic = TObj::CreateChild(*root, "Pic", kindPicture, 0);
  AddPages(*pic, 3);
  pic->pageAttributes.pageEffects.reset();
  pic->anim.defaultEffect = 0;
  struct Case {
    bool same;
    int32_t from, to;
    bool marked;
  };
  const Case cases[] = {{true, 0, 1, false}, {false, 0, 1, true}, {true, 1, 0, false},
                        {false, 1, 0, true}, {true, 0, 2, false}, {true, 2, 0, false}};
  for (const Case& c : cases) {
    Data(*pic).same = c.same;
    // The index holds the old page and the position the new one. Writing both directly gives
    // ApplyPagePos a page change to find without a setter doing the work earlier.
    pic->pageIndex = c.from;
    pic->pagePos = c.to;
    pic->changeFlags = 0;
    pic->ApplyPagePos(1, nullptr);
    EXPECT_EQ(pic->changeFlags != 0, c.marked) << c.same << " " << c.from << "->" << c.to;
  }
  TObj* text = TObj::CreateChild(*root, "T", kindText, 0);
  AddPages(*text, 3);
  text->changeFlags = 0;
  text->SetPagePos(2);
  EXPECT_EQ(text->changeFlags, 0x73);
  // For a control the low four bits stay clear after its own page change, unlike the text part
  // above.
  child->changeFlags = 0;
  AddPages(*child, 3);
  child->SetPagePos(2);
  EXPECT_EQ(child->changeFlags & 0x0F, 0);
}

TEST_F(KindHooks, KindDataHearsAboutPageChanges) {
  TObj* rec = TObj::CreateChild(*root, "R", kindRecording, 0);
  rec->GoToPagePos(root.get(), -1, 1);
  EXPECT_EQ(Data(*rec).pageChanged, std::vector<std::string>{"Board"});
  TObj* exe = TObj::CreateChild(*root, "E", kindExecution, 0);
  exe->ApplyPagePos(1, nullptr);
  exe->ApplyPagePos(1, nullptr);
  EXPECT_EQ(Data(*exe).pageChanged.size(), 2u);  // a one-page execution part hears every application
}

// The name passed in is the old one, and it is compared with the current name of the page. The
// second call fires because "Old" differs from "Intro", though nothing was renamed in between.
TEST_F(Keyframes, CommitPageNameSkipsAnUnchangedName) {
  root->SetPageName(0, "Intro");
  services.log.Clear();
  const std::string same = "Intro";
  root->CommitPageName(nullptr, &same);
  EXPECT_TRUE(Events().empty());
  const std::string old = "Old";
  root->CommitPageName(nullptr, &old);
  EXPECT_EQ(Events(), (Calls{"event:Board:15", "notice:Board:15:none:Old:-1"}));
}

TEST_F(Keyframes, NextKeyframeFollowsTheTargetPage) {
  AddPages(*root, 8);
  // K does not check for a missing placement, so the child needs one on all eight pages before the
  // loop. Each x then tells which page a keyframe belongs to.
  child->PlaceOnAllPages();
  for (int i = 0; i < 8; ++i) K(i).x = i;
  struct Case {
    int32_t index, target, next;
  };
  // A valid target other than the current page wins. Target 2 is the current page, -1 is no page
  // and 9 is past the end, so those rows go on to page 3. From the last page, 7, the next one is
  // 0.
  const Case cases[] = {{2, 5, 5}, {2, 2, 3}, {2, -1, 3}, {2, 9, 3}, {7, -1, 0}};
  for (const Case& c : cases) {
    root->pageIndex = c.index;
    root->anim.targetPage = c.target;
    EXPECT_EQ(child->GetNextPlacement()->x, c.next) << c.index << " " << c.target;
  }
  // On a whole position the next page is simply the following one, 3, despite the target; once the
  // board is under way at 2.5 it is the target, 5.
  root->pageIndex = 2;
  root->pagePos = 2;
  root->anim.targetPage = 5;
  EXPECT_EQ(root->GetNextPage(), 3);
  root->pagePos = 2.5;
  EXPECT_EQ(root->GetNextPage(), 5);
}

// With no keyframe on page 1, x is taken unblended from page 0, while alpha fades with the
// position: 255 * 0.5 = 127.5, rounded to 128. Each changed property fires its event and then
// sends its notice.
TEST_F(Keyframes, ApplyPlacementCommitsAndFadesOutWithoutANextKeyframe) {
  root->RemoveFromPage(0, nullptr);  // keeps the root: without a parent nothing happens
  child->RemoveFromPage(1, nullptr);
  K(0).x = 30;
  root->pageIndex = 0;
  root->pagePos = 0.5;
  services.log.Clear();
  child->ApplyPlacement(nullptr);
  EXPECT_EQ(child->x, 30);
  EXPECT_EQ(child->alpha, 128);
  EXPECT_EQ(Events(),
            (Calls{"event:C:2", "notice:C:2:none:none:-1", "event:C:4", "notice:C:4:none:none:-1"}));
}

// The board stands on page 0, where -1 and 0 give the same answers. Once the child is left on page
// 0 alone, it counts as being on another page only when asked from page 1. It is still visible at
// 0.5, which lies on page 0, but not at 1 or at 3, which is past the last page.
TEST_F(Keyframes, PresenceOnPages) {
  EXPECT_TRUE(child->IsOnOtherPage(-1));
  EXPECT_TRUE(child->IsOnOtherPage(0));
  child->RemoveFromPage(1, nullptr);
  child->RemoveFromPage(2, nullptr);
  EXPECT_FALSE(child->IsOnOtherPage(-1));
  EXPECT_FALSE(child->IsOnOtherPage(0));
  EXPECT_TRUE(child->IsOnOtherPage(1));
  EXPECT_TRUE(root->IsOnCurrentPages(child));
  EXPECT_TRUE(root->IsVisibleAtPagePos(child, 0.5));
  EXPECT_FALSE(root->IsVisibleAtPagePos(child, 1));
  EXPECT_FALSE(root->IsVisibleAtPagePos(child, 3));
  root->SetPagePos(1);
  EXPECT_FALSE(root->IsOnCurrentPages(child));
  root->ShowPageOfPart(child);
  EXPECT_EQ(root->pageIndex, 0);
}

// The values go into the page that is asked for, not the one shown: keyframe 2 is written while
// the board is on page 0, and keyframe 0 keeps its x.
TEST_F(Keyframes, CapturePlacementsStoresTheChildrensCurrentValues) {
  child->x = 3;
  child->alpha = 9;
  child->pagePos = 0;
  root->CapturePlacements(2);
  EXPECT_EQ(K(2).x, 3);
  EXPECT_EQ(K(2).alpha, 9);
  EXPECT_EQ(K(0).x, 0);
}

}  // namespace
}  // namespace quillory::pages_test
