// Inserting pages of one part into another: where the new pages go, what they carry (names, display
// times, pictures, children with their keyframes scaled, ink for the board), the two scale rules, the
// skip flag, and one undo taking back the whole insertion.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Pageboard.h"

namespace quillory::insertpages_test {
namespace {

using testing::InkSummary;
using testing::Pageboard;
using testing::PagePixel;
using testing::WriteUniformInk;

// A standalone document of `pages` pages named "S<n>", each lasting 100 + n ms.
std::unique_ptr<TObj> ReceivedDocument(int32_t pages, int32_t w, int32_t h, uint8_t kind = kindControl) {
  auto doc = TObj::CreateRoot("Received", kind);
  doc->width = w;
  doc->height = h;
  while (doc->PageCount() < pages) doc->InsertPage(doc->PageCount(), "", -1);
  // Names and durations both carry the page number, so a page can be recognised wherever it ends
  // up in the target.
  for (int32_t p = 0; p < pages; ++p) {
    doc->SetPageName(p, "S" + std::to_string(p));
    doc->SetPageDuration(p, 100 + p);
  }
  return doc;
}

// A child of `parent` placed on the given pages at (x, y) with scale (sx, sy).
TObj* PlacedChild(TObj& parent, const std::string& name, const std::vector<int32_t>& pages, double x,
                  double y, double sx = 1, double sy = 1) {
  // The list of pages must not be empty, since its first entry is where the child is created. The
  // loop then visits that page again to give it the same keyframe as the others.
  TObj* child = TObj::CreateChild(parent, name, kindControl, pages.front());
  for (int32_t p : pages) {
    Placement& k = child->EnsurePlacement(p);
    k.x = x;
    k.y = y;
    k.scaleX = sx;
    k.scaleY = sy;
  }
  return child;
}

std::vector<std::string> PageNames(const TObj& part) {
  std::vector<std::string> names;
  for (int32_t p = 0; p < part.PageCount(); ++p) names.push_back(part.GetPageName(p));
  return names;
}

TEST(InsertPagesTest, AReceivedPartGoesAfterTheCurrentPageAndTheBoardInkMovesUp) {
  Pageboard t(5);
  for (int32_t p = 0; p < 5; ++p) {
    t.board->SetPageName(p, "B" + std::to_string(p));
    // Each board page gets its own ink value, 64 to 68, and the received ones use 200 and 202, so
    // the summaries show which ink went where.
    WriteUniformInk(*t.board, p, Pageboard::kWidth, Pageboard::kHeight, static_cast<uint8_t>(64 + p));
  }
  // With page 1 current, the three received pages become pages 2 to 4, and the old pages 2 to 4
  // move to 5 to 7.
  t.board->SetPagePos(1);
  auto received = ReceivedDocument(3, Pageboard::kWidth, Pageboard::kHeight);
  WriteUniformInk(*received, 0, 20, 10, 200);
  WriteUniformInk(*received, 2, 20, 10, 202);

  t.ExpectOneUndoStep([&] { InsertPages(t.board.get(), received.get()); });

  EXPECT_EQ(PageNames(*t.board), (std::vector<std::string>{"B0", "B1", "S0", "S1", "S2", "B2", "B3", "B4"}));
  // Received page 1 has no ink and must show "-" on board page 3 rather than keep what B3 had
  // there. The received ink also stays 20x10 and is not stretched to the board's 40x30.
  const std::vector<std::string> ink = {"40x30:64",  "40x30:65", "20x10:200", "-",
                                        "20x10:202", "40x30:66", "40x30:67",  "40x30:68"};
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(InkSummary(*t.board, p), ink[p]) << "page " << p;
  // Page 3 is received page "S1", so it lasts 100 + 1 ms.
  EXPECT_EQ(t.board->GetPageDuration(3), 101);
}

TEST(InsertPagesTest, AnExecutionPartGivesItsPagesOneSecond) {
  Pageboard t(1);
  auto received = ReceivedDocument(2, Pageboard::kWidth, Pageboard::kHeight, kindExecution);
  InsertPages(t.board.get(), received.get());
  ASSERT_EQ(t.board->PageCount(), 3);
  // The document's own 100 and 101 ms are overridden for this kind.
  EXPECT_EQ(t.board->GetPageDuration(1), 1000);
  EXPECT_EQ(t.board->GetPageDuration(2), 1000);
}

TEST(InsertPagesTest, AChildOnSeveralPagesIsCopiedOnceWithAKeyframePerPage) {
  Pageboard t(1);
  auto received = ReceivedDocument(3, Pageboard::kWidth, Pageboard::kHeight);
  // The board has one page, so received page p becomes page p + 1: the keyframes on 0 and 2 land
  // on 1 and 3, and page 2 stays without one.
  PlacedChild(*received, "Star", {0, 2}, 5, 6);
  // The pen checks that pens are left behind, which is why the board ends with a single child.
  PlacedChild(*received, "Pen", {1}, 0, 0)->kind = kindPen;

  t.ExpectOneUndoStep([&] { InsertPages(t.board.get(), received.get()); });

  ASSERT_EQ(t.board->children.size(), 1u);
  TObj* star = t.board->FindChild("Star");
  ASSERT_NE(star, nullptr);
  EXPECT_NE(star->GetPlacement(1), nullptr);
  EXPECT_EQ(star->GetPlacement(2), nullptr);
  ASSERT_NE(star->GetPlacement(3), nullptr);
  EXPECT_EQ(star->GetPlacement(3)->x, 5);
}

// The range insertion scales both axes by the smaller factor, the page append each axis by its own.
struct ScaleCase {
  const char* name;
  bool range;
  // A part of 200 x 100 going into 100 x 100 gives the factors 0.5 and 1. The keyframe starts at
  // (40, 20) with scale 2. The range insertion uses 0.5 throughout: (20, 10), scales 1 and 1. The
  // append uses 0.5 across and 1 upward: (20, 20), scales 1 and 2.
  double x, y, scaleX, scaleY;
};

class KeyframeScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(KeyframeScale, OfAWidePartIntoASquareOne) {
  Pageboard t(1);
  TObj* square = TObj::CreateChild(*t.board, "Square", kindPicture, 0);
  square->width = 100;
  square->height = 100;
  auto wide = ReceivedDocument(1, 200, 100);
  PlacedChild(*wide, "Dot", {0}, 40, 20, 2, 2);

  if (GetParam().range)
    InsertPageRange(square, wide.get(), 0, 0, 0, false);
  else
    InsertPages(square, wide.get());

  ASSERT_EQ(square->PageCount(), 2);
  const TObj* dot = square->FindChild("Dot");
  ASSERT_NE(dot, nullptr);
  // Page 0 is the square's own, so the copied keyframe is on page 1.
  const Placement* k = const_cast<TObj*>(dot)->GetPlacement(1);
  ASSERT_NE(k, nullptr);
  EXPECT_DOUBLE_EQ(k->x, GetParam().x);
  EXPECT_DOUBLE_EQ(k->y, GetParam().y);
  EXPECT_DOUBLE_EQ(k->scaleX, GetParam().scaleX);
  EXPECT_DOUBLE_EQ(k->scaleY, GetParam().scaleY);
}

INSTANTIATE_TEST_SUITE_P(InsertPages, KeyframeScale,
                         ::testing::Values(ScaleCase{"RangeHalvesBothAxes", true, 20, 10, 1, 1},
                                           ScaleCase{"AppendHalvesOnlyX", false, 20, 20, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsertPageRangeTest, DuplicatingTheCurrentPageKeepsTheKeyframes) {
  Pageboard t(1);
  TObj* part = TObj::CreateChild(*t.board, "Part", kindPicture, 0);
  part->width = 20;
  part->height = 20;
  part->InsertPage(1, "two", -1);
  PlacedChild(*part, "Leaf", {0, 1}, 3, 4, 1.5, 1.5);
  part->SetPagePos(1);

  // Source and target are the same part here, and -1 for both ends of the range means the current
  // page. Page 1, named "two", is copied to page 2, which then becomes the current one.
  t.ExpectOneUndoStep([&] { InsertPageRange(part, part, -1, -1, 0, false); });

  ASSERT_EQ(part->PageCount(), 3);
  EXPECT_EQ(part->pageIndex, 2);
  EXPECT_EQ(part->GetPageName(2), "two");
  // The copy is a second child under another name, not a further keyframe of "Leaf". The loop
  // therefore expects the original to be absent from page 2 and the other child to carry its
  // values, unscaled because the sizes are equal.
  ASSERT_EQ(part->children.size(), 2u);
  for (auto& child : part->children) {
    const Placement* k = child->GetPlacement(2);
    if (child->name == "Leaf") {
      EXPECT_EQ(k, nullptr);
      continue;
    }
    ASSERT_NE(k, nullptr) << child->name;
    EXPECT_EQ(k->x, 3);
    EXPECT_EQ(k->scaleX, 1.5);
  }
}

TEST(InsertPageRangeTest, TheSkipFlagLeavesInkPicturesBehind) {
  for (const bool skip : {false, true}) {
    Pageboard t(1);
    auto doc = ReceivedDocument(1, Pageboard::kWidth, Pageboard::kHeight);
    // Both children are of the same kind and have the same keyframe, so only the name "$DrawImage"
    // can make the flag apply.
    PlacedChild(*doc, "$DrawImage", {0}, 0, 0);
    PlacedChild(*doc, "Kept", {0}, 0, 0);
    InsertPageRange(t.board.get(), doc.get(), 0, 0, 0, skip);
    EXPECT_EQ(t.board->children.size(), skip ? 1u : 2u) << skip;
    EXPECT_NE(t.board->FindChild("Kept"), nullptr);
  }
}

TEST(InsertPageRangeTest, PagePicturesReachAPictureTargetAndTheBoardAsAPart) {
  Pageboard t(1);
  auto picture = TObj::CreateRoot("Picture", kindPicture);
  picture->width = 20;
  picture->height = 20;
  // Adds a second page that never gets a picture. It should still become a page of the target.
  picture->InsertPage(1, "", -1);
  testing::FillPagePicture(*picture, 0, 0xFF00FF00);  // page 1 stays transparent
  TObj* frame = TObj::CreateChild(*t.board, "Frame", kindPicture, 0);
  frame->width = 20;
  frame->height = 20;

  t.ExpectOneUndoStep([&] { InsertPageRange(frame, picture.get(), 0, 1, 0, false); });
  ASSERT_EQ(frame->PageCount(), 3);
  EXPECT_EQ(PagePixel(*frame, 1), 0xFF00FF00u);
  EXPECT_EQ(PagePixel(*frame, 2), 0u);

  // The board does not take the picture into a page picture of its own, as the frame does. It gets
  // a child whose name starts with "Image", on the page that received the picture.
  InsertPageRange(t.board.get(), picture.get(), 0, 1, 0, false);
  std::vector<std::string> images;
  for (auto& child : t.board->children)
    if (child->name.starts_with("Image")) images.push_back(child->name);
  ASSERT_EQ(images.size(), 1u);  // the transparent page adds no picture
  TObj* image = t.board->FindChild(images[0]);
  EXPECT_EQ(PagePixel(*image, 0), 0xFF00FF00u);
  // Two pages were added at the end and the first of them has the picture, hence the last page but
  // one.
  EXPECT_NE(image->GetPlacement(t.board->PageCount() - 2), nullptr);
  EXPECT_EQ(image->anim.dragFlags, 7);
}

}  // namespace
}  // namespace quillory::insertpages_test
