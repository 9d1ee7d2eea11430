// The drawing and replacing modes on a small shown board: replacing a part, drawing into the ink layer,
// burning a part into its parent's picture and into the page background parts through their own scale
// and turn, drawing a part's look or children into a picture, with one undo and redo of each step; and
// the burn-in's compositing rule against a plain form of it for every pair of alphas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Docboard.h"

namespace quillory::drawmodes_test {
namespace {

using testing::Docboard;
using testing::kDarkGrey;
using testing::kLightGrey;
using testing::kMidGrey;
using testing::kWhitePixel;
using Snapshot = Docboard::Snapshot;

// The rule written out step by step: straight alpha, integer divisions.
uint32_t PlainSampleOver(uint32_t pixel, uint32_t sample) {
  const int a = static_cast<int>(sample >> 24), d = static_cast<int>(pixel >> 24);
  if (a == 0) return pixel;
  if (a == 255) return sample;
  if (d == 0) return sample;
  int channels[3];
  int resultAlpha = 255;
  for (int c = 0; c < 3; ++c) {
    const int s = static_cast<int>((sample >> (16 - 8 * c)) & 0xFF);
    const int p = static_cast<int>((pixel >> (16 - 8 * c)) & 0xFF);
    if (d == 255) {
      channels[c] = (a * s + (255 - a) * p + 127) / 255;
    } else {
      resultAlpha = 255 - ((255 - a) * (255 - d)) / 255;
      const int w = a * 255 / resultAlpha;
      channels[c] = (w * s + (255 - w) * p + 127) / 255;
    }
  }
  return static_cast<uint32_t>(resultAlpha) << 24 | static_cast<uint32_t>(channels[0]) << 16 |
         static_cast<uint32_t>(channels[1]) << 8 | static_cast<uint32_t>(channels[2]);
}

TEST(BurnInRule, MatchesThePlainFormForEverySampleAndPixelAlpha) {
  uint32_t seed = 12345;
  const auto colour = [&] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t d = 0; d < 256; ++d) {
      const uint32_t sample = a << 24 | (colour() & 0xFFFFFF), pixel = d << 24 | (colour() & 0xFFFFFF);
      ASSERT_EQ(BurnOver(pixel, sample), PlainSampleOver(pixel, sample))
          << "sample alpha " << a << ", pixel alpha " << d;
    }
}

TEST(BurnInRule, VisitsExactlyThePixelsLandingInTheSample) {
  // A 4 x 4 opaque sample at (10..14, 20..24) of sample space; the picture's pixel (i, j) lands at
  // (i + 10.5, j + 20.25).
  std::unique_ptr<TImg> sample = TImg::CreateInRect(10, 20, 14, 24);
  sample->Fill(kLightGrey);
  TImg picture(8, 8);  // placed at -4..4
  picture.Fill(kDarkGrey);
  const double toSample[6] = {1, 0, 10.5, 0, 1, 20.25};
  picture.BurnSampled(*sample, toSample);
  for (int32_t j = -4; j < 4; ++j)
    for (int32_t i = -4; i < 4; ++i) {
      const bool inside = i + 10.5 >= 10 && i + 10.5 < 14 && j + 20.25 >= 20 && j + 20.25 < 24;
      const uint32_t p = picture.GetPixel(i, j);
      if (!inside)
        EXPECT_EQ(p, kDarkGrey) << i << "," << j;
      else
        EXPECT_NE(p, kDarkGrey) << i << "," << j;
    }
}

class DrawModeTest : public ::testing::Test, public Docboard {
 public:
  // One step: the set-up's edits closed as a step of their own, the insertion, then its step closed.
  TObj* Insert(TObj* part, TObj* target, int32_t mode) {
    hub.MarkUndoStep();
    TObj* made = InsertObjectByMode(part, target, mode, 0, 0, 0);
    hub.MarkUndoStep();
    return made;
  }
  static std::vector<std::string> NamesOnPage(const TObj& container) {
    std::vector<std::string> names;
    for (TObj* p : CurrentPageParts(container)) names.push_back(p->name);
    return names;
  }
};

TEST_F(DrawModeTest, ReplaceKeepsTheTargetsNameAndPlacementsOnEveryPage) {
  TObj* old = AddPicture(board.get(), "Card", 10, 10, kLightGrey);
  old->x = 7;
  old->StoreX(false, nullptr);
  old->EnsurePlacement(1).x = -9;
  TObj* file = AddPicture(nullptr, "Photo", 12, 6, kDarkGrey);
  const Snapshot before = State();
  TObj* made = Insert(file, old, kInsertReplace);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name, "Card");
  EXPECT_EQ(made->width, 12);
  ASSERT_NE(made->GetPlacement(0), nullptr);
  ASSERT_NE(made->GetPlacement(1), nullptr);
  EXPECT_DOUBLE_EQ(made->GetPlacement(0)->x, 7);
  EXPECT_DOUBLE_EQ(made->GetPlacement(1)->x, -9);
  EXPECT_EQ(PixelOf(*made, 0, 0), kDarkGrey);
  EXPECT_EQ(services.log.Starting({"hide:"}).front(), "hide:Card");
  ExpectUndoRedo(before, State());
}

TEST_F(DrawModeTest, ReplacingTheBoardItselfChangesNothing) {
  TObj* file = AddPicture(nullptr, "Photo", 12, 6, kDarkGrey);
  hub.MarkUndoStep();
  const Snapshot before = State();
  EXPECT_EQ(InsertObjectByMode(file, nullptr, kInsertReplace, 0, 0, 0), nullptr);
  EXPECT_EQ(State().structure, before.structure);
  EXPECT_TRUE(services.log.Starting({"init-run:", "show:"}).empty());
}

TEST_F(DrawModeTest, DrawToInkDrawsAHiddenPartShownAndRemovesIt) {
  TObj* part = AddPicture(board.get(), "Note", 10, 10, kLightGrey);
  part->hidden = true;
  AddPicture(board.get(), "Stays", 10, 10, kLightGrey);
  const Snapshot before = State();
  EXPECT_EQ(Insert(part, nullptr, kInsertDrawToInk), nullptr);
  EXPECT_EQ(services.log.Starting({"draw-to-ink:"}), std::vector<std::string>{"draw-to-ink:Note:0:-1:shown"});
  EXPECT_TRUE(part->hidden);
  EXPECT_EQ(NamesOnPage(*board), std::vector<std::string>{"Stays"});
  ExpectUndoRedo(before, State());
}

TEST_F(DrawModeTest, DrawToInkOfALoadedDocumentEmptiesItsPageButKeepsIt) {
  TObj* doc = AddPicture(nullptr, "Doc", 20, 20, kLightGrey);
  AddPicture(doc, "A", 4, 4, kDarkGrey);
  AddPicture(doc, "B", 4, 4, kDarkGrey);
  Drops().DropTransparencyFlags = 2;
  EXPECT_EQ(InsertObjectByMode(doc, nullptr, kInsertDrawToInk, 0, 0, 0), nullptr);
  EXPECT_EQ(services.log.Starting({"draw-to-ink:"}), std::vector<std::string>{"draw-to-ink:Doc:2:-1:shown"});
  EXPECT_TRUE(NamesOnPage(*doc).empty());
}

TEST_F(DrawModeTest, ChildrenToInkTakesTheSnapshotDrawsAndRemovesTheChildren) {
  TObj* holder = AddPicture(board.get(), "Holder", 20, 20, kLightGrey);
  TObj::CreateChild(*holder, "Rec", kindRecording, -1);
  AddPicture(holder, "Pic", 4, 4, kDarkGrey);
  const Snapshot before = State();
  EXPECT_EQ(Insert(holder, nullptr, kInsertChildrenToInk), nullptr);
  EXPECT_EQ(services.log.Starting({"ink-snapshot", "draw-to-ink:", "hide:"}),
            (std::vector<std::string>{"ink-snapshot", "draw-to-ink:Holder:0:-1:shown", "hide:Rec", "hide:Pic",
                                      "hide:Pic", "hide:Rec", "hide:Rec"}));
  EXPECT_TRUE(NamesOnPage(*holder).empty());
  EXPECT_EQ(NamesOnPage(*board), std::vector<std::string>{"Holder"});
  ExpectUndoRedo(before, State());
}

TEST_F(DrawModeTest, DrawOntoAParentGrowsItToTakeThePartThatSticksOut) {
  TObj* parent = AddPicture(board.get(), "Frame", 20, 20, kDarkGrey);
  TObj* part = AddPicture(parent, "Tag", 10, 10, kLightGrey);
  part->SetX(12);  // spans 7..17 of the parent's -10..10
  const Snapshot before = State();
  EXPECT_EQ(Insert(part, nullptr, kInsertDrawToParent), nullptr);
  EXPECT_EQ(parent->width, 27);
  EXPECT_EQ(parent->height, 20);
  EXPECT_TRUE(NamesOnPage(*parent).empty());
  // The parent's rectangle moved so that nothing moved on screen: the tag's pixels lie right of centre.
  const TRect box = CenteredRect(parent->width, parent->height);
  EXPECT_EQ(PixelOf(*parent, box.right - 1, 0), kLightGrey);
  EXPECT_EQ(PixelOf(*parent, box.left, 0), kDarkGrey);
  ExpectUndoRedo(before, State());
}

TEST_F(DrawModeTest, DrawOntoTheBoardIsCutToThePageAndBurnsIntoEveryBackgroundPart) {
  SetPicture(*board, 0xFF808080);
  // Backgrounds: one at half the board's resolution stretched over it, one shrunk to nothing.
  TObj* stretched = AddPicture(board.get(), "Stretched", 64, 48, kMidGrey);
  stretched->SetMouseDragMode(6, nullptr);
  stretched->SetScaleX(2);
  stretched->SetScaleY(2);
  TObj* flat = AddPicture(board.get(), "Flat", 40, 40, kMidGrey);
  flat->SetMouseDragMode(6, nullptr);
  flat->SetScaleX(0);
  TObj* part = AddPicture(board.get(), "Stamp", 20, 10, kLightGrey);
  part->SetX(60);  // spans 50..70 of the board's -64..64
  hub.MarkUndoStep();

  const Snapshot before = State();
  EXPECT_EQ(Insert(part, nullptr, kInsertDrawToParent), nullptr);
  EXPECT_EQ(board->width, kWidth);
  EXPECT_EQ(PixelOf(*board, 55, 0), kLightGrey);
  EXPECT_EQ(PixelOf(*board, 45, 0), 0xFF808080u);
  // Board point (55, 0) is pixel (27, 0) of the stretched background.
  EXPECT_EQ(PixelOf(*stretched, 27, 0), kLightGrey);
  EXPECT_EQ(PixelOf(*stretched, 23, 0), kMidGrey);
  EXPECT_EQ(NamesOnPage(*board), (std::vector<std::string>{"Stretched", "Flat"}));
  ExpectUndoRedo(before, State());
}

TEST_F(DrawModeTest, BurnInFollowsATurnedBackground) {
  TObj* turned = AddPicture(board.get(), "Turned", 40, 40, kMidGrey);
  turned->SetMouseDragMode(6, nullptr);
  turned->SetAngle(M_PI / 2);
  TObj* part = AddPicture(board.get(), "Stamp", 10, 4, kLightGrey);
  part->SetX(12);  // board x 7..17, y -2..2
  EXPECT_EQ(Insert(part, nullptr, kInsertDrawToParent), nullptr);
  // A quarter turn counter-clockwise carries the background's +y axis (down in its picture) onto the
  // board's +x axis: its pixel (0, 12) lies under board point (12, 0), its pixel (0, -12) under (-12, 0)
  // and its pixel (12, 0) under (0, -12).
  EXPECT_EQ(PixelOf(*turned, 0, 12), kLightGrey);
  EXPECT_EQ(PixelOf(*turned, 0, -12), kMidGrey);
  EXPECT_EQ(PixelOf(*turned, 12, 0), kMidGrey);
}

TEST_F(DrawModeTest, ReplacePictureGivesTheTargetThePartsLookAtItsSize) {
  TObj* target = AddPicture(board.get(), "Screen", 20, 10, kMidGrey);
  TObj* file = AddPicture(nullptr, "Flag", 40, 20, kLightGrey);
  TImg halves(40, 20);
  halves.Fill(kLightGrey);
  halves.FillRect({0, -10, 20, 10}, kDarkGrey);
  PictureOf(*file).SetPageImage(0, &halves, nullptr);
  const Snapshot before = State();
  EXPECT_EQ(Insert(file, target, kInsertReplacePicture), nullptr);
  EXPECT_EQ(target->width, 20);
  EXPECT_EQ(PixelOf(*target, -5, 0), kLightGrey);
  EXPECT_EQ(PixelOf(*target, 5, 0), kDarkGrey);
  ExpectUndoRedo(before, State());
}

TEST_F(DrawModeTest, ChildrenToPictureDrawsThemIntoThePartAndRemovesThem) {
  TObj* holder = AddPicture(board.get(), "Holder", 20, 20, kMidGrey);
  TObj* child = AddPicture(holder, "Dot", 4, 4, kLightGrey);
  child->SetX(5);
  const Snapshot before = State();
  EXPECT_EQ(Insert(holder, nullptr, kInsertChildrenToPicture), nullptr);
  EXPECT_TRUE(NamesOnPage(*holder).empty());
  EXPECT_EQ(PixelOf(*holder, 5, 0), kLightGrey);
  EXPECT_EQ(PixelOf(*holder, -5, 0), kMidGrey);
  ExpectUndoRedo(before, State());
}

TEST(DrawModeCodes, AreTheDrawingAndReplacingModes) {
  for (int32_t mode = 0; mode < 140; ++mode)
    EXPECT_EQ(IsDrawMode(mode), mode == 102 || mode == 103 || (mode >= 106 && mode <= 109)) << mode;
}

}  // namespace
}  // namespace quillory::drawmodes_test
