// Structural page operations: removing a part from a page, inserting, deleting, moving and swapping
// pages with what travels with them, jump-page renumbering and page names.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "core/Img.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::pageops_test {
namespace {

using Calls = std::vector<std::string>;

class PageOps : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    // A new root already has page 0, so the loop adds pages 1 to 3 and page 0 is named separately.
    for (int i = 1; i < 4; ++i) root->InsertPage(i, "p" + std::to_string(i), -1);
    root->SetPageName(0, "p0");
    a = TObj::CreateChild(*root, "A", kindControl, 0);
    a->PlaceOnAllPages();
    // Keyframe x is ten times the original page number, so after a page operation the value tells
    // which page a keyframe came from.
    for (int i = 0; i < 4; ++i) a->GetPlacement(i)->x = i * 10;
    b = TObj::CreateChild(*root, "B", kindControl, 1);
    services.log.Clear();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (int i = 0; i < root->PageCount(); ++i) n.push_back(root->GetPageName(i));
    return n;
  }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  // Not owned: the tree holds these parts. The pointers must not be used once a removed part has
  // been deleted.
  TObj *a, *b;
};

TEST_F(PageOps, RemovingTheOnlyKeyframeTakesThePartOutOfTheTree) {
  // Page 1 holds B's only keyframe, so this removes the part itself. The log fixes the order: B is
  // hidden and reported while still attached, then forgotten by undo and windows, detached,
  // cleared from references, and deleted last.
  b->RemoveFromPage(1, nullptr);
  EXPECT_EQ(root->children.size(), 1u);
  EXPECT_EQ(root->PageList(1)->size(), 1u);
  EXPECT_EQ(services.log.Starting({"cut", "added", "undo", "window", "hide", "clear", "detach", "refresh",
                                   "delete-later", "page-list", "part-deleted"}),
            (Calls{"cut-recording:B:1", "page-list-off:B:-1", "hide:B", "added-removed:B:none:1:none",
                   "undo-forget:B", "window-forget:B:-1:none", "clear-errors:B:deep", "detach-tree:B",
                   "refresh-tree:B", "clear-references:B", "delete-later:B:none", "part-deleted:B"}));
}

TEST_F(PageOps, RemovingFromTheCurrentPageKeepsTheOtherKeyframes) {
  // Page -2 stands for the current page, here 0. Other keyframes remain, so the part stays in the
  // tree, and a change of structure is recorded instead of a removal.
  a->RemoveFromPage(-2, nullptr);
  EXPECT_EQ(a->GetPlacement(0), nullptr);
  EXPECT_NE(a->GetPlacement(1), nullptr);
  // When the last placement leaves a page, its list is dropped rather than kept empty.
  EXPECT_EQ(root->pages[0].placements, nullptr);
  EXPECT_EQ(services.log.Starting({"undo", "window", "net", "hide"}),
            (Calls{"hide:A", "undo-structure:A:none", "window-forget:A:0:none", "net-structure:A:none"}));
}

TEST_F(PageOps, QuietRemovalSendsNoRemovalNotice) {
  // Page -3 also takes the part out, but without the added-removed entry that the other removals
  // log.
  b->RemoveFromPage(-3, nullptr);
  EXPECT_TRUE(services.log.Starting({"added-removed"}).empty());
  EXPECT_EQ(root->children.size(), 1u);
}

TEST_F(PageOps, RemovedPartStaysQueuedDuringARunAndIsNoLongerInTheDocument) {
  // During a run the deletion is postponed: B is out of the tree at once, but its memory stays
  // until DeleteQueued. That is why b can still be passed to IsSelfOrDescendant below.
  services.run.running = true;
  b->RemoveFromPage(-1, nullptr);
  ASSERT_EQ(services.run.queued.size(), 1u);
  EXPECT_FALSE(root->IsSelfOrDescendant(b));
  services.DeleteQueued();
  EXPECT_EQ(services.log.Starting({"part-deleted"}), Calls{"part-deleted:B"});
}

TEST_F(PageOps, InsertPageAddsAttributesAndShiftsJumpPages) {
  a->anim.mouseJumpPage = 2;
  b->anim.mouseJumpPage = 1;
  testing::BindAllEvents(*root);
  // The new page takes index 2, so jump targets from 2 upwards move up by one, 2 to 3, while
  // target 1 lies before it and stays.
  root->InsertPage(2, "new", 777);
  EXPECT_EQ(Names(), (Calls{"p0", "p1", "new", "p2", "p3"}));
  EXPECT_EQ(root->GetPageId(2), 777);
  EXPECT_EQ(root->pages[2].text, "777\tnew");
  EXPECT_EQ(root->pageAttributes.pageDurations->size(), 5u);
  EXPECT_EQ(root->pageAttributes.pageEffects->size(), 5u);
  EXPECT_EQ(a->anim.mouseJumpPage, 3);
  EXPECT_EQ(b->anim.mouseJumpPage, 1);
  EXPECT_EQ(a->GetPlacement(3)->x, 20);  // keyframes travel with their page
  EXPECT_EQ(a->GetPlacement(2), nullptr);
  EXPECT_EQ(services.log.Starting({"event", "notice"}), (Calls{"event:Board:11"}));
  // An index beyond the page count is ignored; one equal to it appends, as in SetUp.
  root->InsertPage(9, "too far", -1);
  EXPECT_EQ(root->PageCount(), 5);
}

TEST_F(PageOps, DeletingAPageBeforeTheCurrentOneKeepsTheShownPage) {
  root->SetPagePos(3);
  // Read before the deletion, because the log names the page by an id that is gone afterwards.
  const int32_t id1 = root->GetPageId(1);
  root->SetPageDuration(1, 5000);
  services.log.Clear();
  // The current page slides from index 3 to 2 but is still p3, so A keeps showing x = 30. The 5000
  // ms go with the deleted page, and the new page 1 reads 1000 again.
  root->DeletePage(1, nullptr);
  EXPECT_EQ(Names(), (Calls{"p0", "p2", "p3"}));
  EXPECT_EQ(root->pageIndex, 2);
  EXPECT_EQ(root->pagePos, 2);
  EXPECT_EQ(a->x, 30);
  EXPECT_EQ(a->GetPlacement(1)->x, 20);
  EXPECT_EQ(root->children.size(), 1u);  // B was only on page 1
  EXPECT_EQ(root->pageAttributes.pageIds->size(), 3u);
  EXPECT_EQ(root->GetPageDuration(1), 1000);
  EXPECT_EQ(services.log.Starting({"undo-pages", "pages-changed", "run-page-changed"}),
            (Calls{"undo-pages:Board:" + std::to_string(id1) + ":1048575:none", "run-page-changed:Board:2",
                   "pages-changed:Board:" + std::to_string(id1) + ":1048575:none"}));
}

TEST_F(PageOps, DeletingAPageOfTheShownBoardMovesItsInk) {
  // Making this board the document's root is what brings ink into play. The ink is freed, cleared
  // and then loaded again for the page that is left.
  services.shell.documentRoot = root.get();
  root->DeletePage(2, nullptr);
  EXPECT_EQ(services.log.Starting({"free-ink", "clear-ink", "load-ink"}),
            (Calls{"free-ink", "clear-ink-changed", "load-ink"}));
}

TEST_F(PageOps, DeletingTheOnlyPageEmptiesIt) {
  auto single = TObj::CreateRoot("S", kindControl);
  single->SetPageName(0, "x");
  single->SetPageDuration(0, 4000);
  TObj::CreateChild(*single, "C", kindControl, 0);
  // A part keeps at least one page. Deleting the last one resets it instead: no name, the default
  // time of 1000, no children and no placement list.
  single->DeletePage(0, nullptr);
  EXPECT_EQ(single->PageCount(), 1);
  EXPECT_EQ(single->GetPageName(0), "");
  EXPECT_EQ(single->GetPageDuration(0), 1000);
  EXPECT_TRUE(single->children.empty());
  EXPECT_EQ(single->pages[0].placements, nullptr);
}

// Records each stored picture as text, page:WIDTHxHEIGHT, with :blank added when every pixel is 0.
struct FakePicture : KindData {
  std::vector<std::string> images;
};

TEST_F(PageOps, DeletingTheOnlyPageOfAPictureLeavesABlankPicture) {
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakePicture>(); };
  h.SetPageImage = [](KindData& d, int32_t page, const TImg& image, TObj*) {
    // HasPixels is tested first, so that all_of does not read from a picture without pixel data.
    const bool blank =
        image.HasPixels() && std::all_of(image.pixels(), image.pixels() + image.width() * image.height(),
                                         [](uint32_t p) { return p == 0; });
    static_cast<FakePicture&>(d).images.push_back(std::to_string(page) + ":" + std::to_string(image.width()) +
                                                  "x" + std::to_string(image.height()) +
                                                  (blank ? ":blank" : ""));
  };
  const KindHandlers previous = RegisterKind(kindPicture, h);
  TObj* picture = TObj::CreateChild(*root, "Pic", kindPicture, 0);
  picture->width = 40;
  picture->height = 30;
  // The emptied page gets a new transparent picture in the part's own size, 40 x 30, so the
  // picture part is not left without an image.
  picture->DeletePage(0, nullptr);
  EXPECT_EQ(static_cast<FakePicture&>(*picture->kindData).images, std::vector<std::string>{"0:40x30:blank"});
  RegisterKind(kindPicture, previous);
}

TEST_F(PageOps, DeletingTheCurrentFirstPageShowsTheNewFirstPage) {
  // Index 0 stays current but now means the old page 1, so A has to be placed anew and moves from
  // x = 0 to 10. Deleting page 7, which does not exist, is ignored.
  root->DeletePage(0, nullptr);
  EXPECT_EQ(root->pageIndex, 0);
  EXPECT_EQ(a->x, 10);
  root->DeletePage(7, nullptr);
  EXPECT_EQ(root->PageCount(), 3);
}

TEST_F(PageOps, MovingAndSwappingCarryKeyframesIdsAndAttributes) {
  const int32_t id1 = root->GetPageId(1);
  const int32_t id3 = root->GetPageId(3);
  root->SetPageDuration(1, 1111);
  // The second argument is the final index: page 1 is taken out, pages 2 and 3 close up, and it
  // ends at 3. Keyframes, id and display time go with it, so B, which was on page 1, is now on
  // page 3.
  root->MovePage(1, 3, nullptr);
  EXPECT_EQ(Names(), (Calls{"p0", "p2", "p3", "p1"}));
  EXPECT_EQ(a->GetPlacement(3)->x, 10);
  EXPECT_NE(b->GetPlacement(3), nullptr);
  EXPECT_EQ(root->GetPageId(3), id1);
  EXPECT_EQ(root->GetPageDuration(3), 1111);
  EXPECT_EQ(services.log.Starting({"undo-pages", "pages-changed"}),
            (Calls{"undo-pages:Board:" + std::to_string(id1) + ":" + std::to_string(id3) + ":none",
                   "pages-changed:Board:" + std::to_string(id1) + ":" + std::to_string(id3) + ":none"}));
  root->SwapPages(0, 2, nullptr);
  EXPECT_EQ(Names(), (Calls{"p3", "p2", "p0", "p1"}));
  EXPECT_EQ(a->GetPlacement(0)->x, 30);
  EXPECT_EQ(a->GetPlacement(2)->x, 0);
}

TEST_F(PageOps, JumpPageRenumbering) {
  struct Case {
    int32_t a, b;
    std::vector<int16_t> before, after;
  };
  // The pair is a move from a to b; -1 as a means an insertion at b, and -1 as b a deletion of a.
  // Moving 1 to 3 turns target 1 into 3, 2 into 1 and 3 into 2. Deleting 2 lowers target 3 to 2
  // but leaves target 2. Negative targets such as -2 are not page numbers and stay.
  const Case cases[] = {{1, 3, {0, 1, 2, 3, 4, -2}, {0, 3, 1, 2, 4, -2}},
                        {3, 1, {0, 1, 2, 3, 4}, {0, 2, 3, 1, 4}},
                        {-1, 2, {0, 1, 2, 3}, {0, 1, 3, 4}},
                        {2, -1, {0, 1, 2, 3}, {0, 1, 2, 2}},
                        {2, 2, {0, 1, 2, 3}, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    auto p = TObj::CreateRoot("R", kindControl);
    std::vector<TObj*> kids;
    for (size_t i = 0; i < c.before.size(); ++i) {
      kids.push_back(TObj::CreateChild(*p, "K" + std::to_string(i), kindControl, 0));
      kids.back()->anim.mouseJumpPage = c.before[i];
    }
    p->RenumberChildJumpPages(c.a, c.b);
    for (size_t i = 0; i < kids.size(); ++i)
      EXPECT_EQ(kids[i]->anim.mouseJumpPage, c.after[i]) << c.a << "," << c.b;
  }
}

TEST_F(PageOps, ThePlayerRecordsNoUndoAndSharesNothing) {
  ModeFlags().player = true;
  // Outside the player, station 4 would draw its ids from the 4000s. The player ignores the
  // station, so the id stays below 1000.
  services.net.station = 4;
  a->RemoveFromPage(0, nullptr);
  b->RemoveFromPage(1, nullptr);
  const int32_t id = root->NewPageId();
  // The flag is global and this fixture does not restore it, so it must be put back here for the
  // tests that follow.
  ModeFlags().player = false;
  EXPECT_EQ(services.log.Starting({"undo", "net", "page-list"}), Calls{});
  EXPECT_LT(id, 1000);
}

TEST_F(PageOps, PageNames) {
  root->pages[0].text = "12\tIntro";
  root->pages[1].text = "Intro";
  EXPECT_EQ(root->GetPageName(0), "Intro");
  EXPECT_EQ(root->GetPageName(1), "Intro");
  EXPECT_EQ(root->GetPageName(4), "");
  testing::BindAllEvents(*root);
  // Replaces what follows the tab and keeps the id in front of it, so 12 stays the id of page 0.
  root->SetPageName(0, "End");
  root->SetPageName(1, "X");
  // There is no page 4, so nothing changes and no event is sent; the two events expected below
  // belong to pages 0 and 1.
  root->SetPageName(4, "none");
  EXPECT_EQ(root->pages[0].text, "12\tEnd");
  EXPECT_EQ(root->pages[1].text, "IntroX");
  EXPECT_EQ(services.log.Starting({"event"}), (Calls{"event:Board:15", "event:Board:15"}));
}

}  // namespace
}  // namespace quillory::pageops_test
