/*
 * Draws transitions with TAnimEffectDM::DrawTransition and compares the pixels with stored frames
 * or with values worked out in the test. The current picture is overwritten in place, and a scroll
 * can overwrite the next one too, so pictures are reloaded where an earlier draw would spoil the
 * start. Mode and variant travel packed in one word, built by Word. Random choices persist between
 * calls in a second packed word, held by the part passed in or, without a part, by the module; the
 * later tests seed the module and follow that word as the progress rises and falls.
 */
#include "render/Transitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/tests/Streamtest.h"

namespace quillory::transitions_test {
namespace {

// The golden pictures of tests/fixtures/render/transitions, written by make_transitions.py there from the
// rules alone: the 48 x 32 current and next pictures and, per family and progress, every variant's frame
// stacked from top to bottom. Compared exactly.
constexpr int32_t kW = 48, kH = 32;
// Fixed variants per family, indexed by family number; entry 0 only fills the gap because families
// start at 1. Variants run from 0 to count - 1, and the count itself asks for a random one, as
// Word(2, 8) does below.
constexpr int32_t kCounts[5] = {0, 12, 8, 8, 4};
const char* const kFamilyNames[5] = {"", "Scroll", "Wipe", "Shape", "Blend"};

std::string FixturePath(const std::string& name) {
  return std::string(QUILLORY_FIXTURES) + "/render/transitions/" + name;
}

// A failed load is recorded as a test failure but does not stop the test, and the image object is
// returned even then, so the pointer is not null.
std::unique_ptr<TImg> LoadPicture(const std::string& name) {
  auto img = std::make_unique<TImg>();
  EXPECT_TRUE(img->LoadPngFile(FixturePath(name))) << name;
  return img;
}

// Loads a new copy per call, because DrawTransition changes the image it is given.
std::unique_ptr<TImg> Cur() { return LoadPicture("cur.png"); }
std::unique_ptr<TImg> Next() { return LoadPicture("next.png"); }

// Frame `variant` of a golden sheet.
std::vector<uint32_t> GoldenFrame(int32_t family, int32_t percent, int32_t variant) {
  const auto sheet = LoadPicture("family" + std::to_string(family) + "_p" + std::to_string(percent) + ".png");
  // Frames are kH rows high, so variant 4 starts at row 128. Taking kW * kH pixels from there in
  // one run needs a sheet exactly kW wide with its rows back to back. The pixels are copied out
  // before the sheet is freed.
  const uint32_t* first = sheet->Row(variant * kH);
  return {first, first + kW * kH};
}

// Takes a snapshot, so a picture can still be compared after later draws into it. The width is
// widened to size_t before multiplying, which keeps the product out of 32-bit arithmetic.
std::vector<uint32_t> Pixels(const TImg& img) {
  return {img.pixels(), img.pixels() + static_cast<size_t>(img.width()) * img.height()};
}

// The first differing pixel, for a readable failure.
std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int32_t w) {
  // Walks the length of want, so got must hold at least as many pixels. The index becomes a
  // position through the row width w: with w = 48, index 100 is (4, 2).
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "first difference at (%d, %d): %08X, expected %08X", int(i % w),
                    int(i / w), got[i], want[i]);
      return text;
    }
  return "same";
}

// Mode goes into bits 16 and up, variant into bits 8 to 15, and the low byte stays 0: Word(2, 1)
// is 0x20100. A variant above 255 would spill into the mode.
constexpr uint32_t Word(uint32_t mode, uint32_t variant) { return mode << 16 | variant << 8; }

struct GoldenCase {
  int32_t family;
  int32_t variant;
  int32_t percent;
};

// The four families have 12 + 8 + 8 + 4 = 32 variants, so two percents give 64 cases. A percent
// used here needs a golden sheet for each family.
std::vector<GoldenCase> EveryVariant(std::initializer_list<int32_t> percents) {
  std::vector<GoldenCase> cases;
  for (int32_t family = 1; family <= 4; ++family)
    for (int32_t v = 0; v < kCounts[family]; ++v)
      for (int32_t p : percents) cases.push_back({family, v, p});
  return cases;
}

// GoogleTest needs unique names made of letters, digits and underscores, hence the percent as a
// whole number: Wipe_v4_p30.
std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
  return std::string(kFamilyNames[info.param.family]) + "_v" + std::to_string(info.param.variant) + "_p" +
         std::to_string(info.param.percent);
}

class TransitionGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(TransitionGolden, MatchesTheRulesAtEachProgress) {
  const GoldenCase c = GetParam();
  TAnimEffectDM module(1);
  auto img = Cur(), next = Next();
  const auto cur = Pixels(*img);
  // At 0 nothing changes.
  module.DrawTransition(*img, next.get(), Word(c.family, c.variant), 0.0, nullptr);
  EXPECT_EQ(Pixels(*img), cur);

  // Can go on with the same img because the draw at 0 was just shown to leave it unchanged.
  module.DrawTransition(*img, next.get(), Word(c.family, c.variant), c.percent / 100.0, nullptr);
  const auto want = GoldenFrame(c.family, c.percent, c.variant);
  EXPECT_EQ(Pixels(*img), want) << FirstDifference(Pixels(*img), want, kW);

  // At the end the next picture shows whole.
  auto end = Cur(), freshNext = Next();
  // Starts from newly loaded pictures: the draw above has changed img, and a scroll may have
  // written its result into next as well.
  module.DrawTransition(*end, freshNext.get(), Word(c.family, c.variant), 1.0, nullptr);
  EXPECT_EQ(Pixels(*end), Pixels(*freshNext));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, TransitionGolden, ::testing::ValuesIn(EveryVariant({30, 65})),
                         CaseName);

// A window of a larger picture shows exactly its part of the whole picture's frame: the geometry is the
// stored picture's, and the scrolls re-read what moves in from the streams.
class TransitionWindow : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(TransitionWindow, ShowsItsPartOfTheWholeFrame) {
  const GoldenCase c = GetParam();
  testing::ScratchStreams streams;
  // Lays the picture out as plain rows of four bytes per pixel without padding, copied into the
  // stream's bytes, so the loaded picture may go away afterwards.
  const auto rawOf = [&](const TImg& img) {
    std::vector<uint8_t> bytes(static_cast<size_t>(kW) * kH * 4);
    std::memcpy(bytes.data(), img.pixels(), bytes.size());
    return streams.Make(bytes);
  };
  // Declared outside the loop so that the streams outlive the images made from them, which scrolls
  // read again while drawing.
  auto curStream = rawOf(*Cur()), nextStream = rawOf(*Next());
  const TRect stored = CenteredRect(kW, kH);
  // An even window, and an odd one whose rows end in a part of eight pixels.
  for (const TRect place : {TRect{-10, -6, 14, 10}, TRect{-21, -3, 2, 5}}) {
    auto img = TImg::CreateFromStreamRegion(curStream.get(), stored, place);
    auto next = TImg::CreateFromStreamRegion(nextStream.get(), stored, place);
    TAnimEffectDM module(1);
    module.DrawTransition(*img, next.get(), Word(c.family, c.variant), c.percent / 100.0, nullptr);

    const auto whole = GoldenFrame(c.family, c.percent, c.variant);
    std::vector<uint32_t> want;
    // Cuts the window out of the golden frame by shifting its coordinates to the stored picture's
    // corner. With that corner at (-24, -16), pixel (-10, -6) is index 10 * 48 + 14 = 494.
    for (int32_t y = place.top; y < place.bottom; ++y)
      for (int32_t x = place.left; x < place.right; ++x)
        want.push_back(whole[static_cast<size_t>(y - stored.top) * kW + (x - stored.left)]);
    EXPECT_EQ(Pixels(*img), want) << place.left << "," << place.top << ": "
                                  << FirstDifference(Pixels(*img), want, place.Width());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, TransitionWindow, ::testing::ValuesIn(EveryVariant({30})), CaseName);

std::unique_ptr<TImg> Solid(int32_t w, int32_t h, uint32_t colour) {
  auto img = std::make_unique<TImg>(w, h);
  img->Fill(colour);
  return img;
}

TEST(Transitions, StraightWipeAtHalfShowsTheLeftHalfOfTheNextPicture) {
  auto img = Solid(100, 10, 0xFF000000), next = Solid(100, 10, 0xFFFFFFFF);
  TAnimEffectDM module(1);
  module.DrawTransition(*img, next.get(), Word(2, 1), 0.5, nullptr);
  // Half of 100 columns is 50, so column 49 already shows white and column 50 is still black.
  for (int32_t x = 0; x < 100; ++x) EXPECT_EQ(img->Row(3)[x], x < 50 ? 0xFFFFFFFFu : 0xFF000000u) << x;
}

TEST(Transitions, TheEndStartsAt0999) {
  TAnimEffectDM module(1);
  auto img = Cur(), next = Next();
  // 0.9989 of 48 columns is about 47.95, just short of the full width, so the pictures must still
  // differ although the top left pixel has already changed. At 0.999 the next picture has to show
  // whole.
  module.DrawTransition(*img, next.get(), Word(2, 1), 0.9989, nullptr);
  EXPECT_NE(Pixels(*img), Pixels(*next));
  EXPECT_EQ(img->Row(0)[0], next->Row(0)[0]);
  module.DrawTransition(*img, next.get(), Word(2, 1), 0.999, nullptr);
  EXPECT_EQ(Pixels(*img), Pixels(*next));
}

TEST(Transitions, NothingIsDrawnForModesOffTheTableOrNoProgress) {
  struct Case {
    const char* name;
    uint32_t word;
    double progress;
  };
  // Modes 0 and 6 lie just outside the valid 1 to 5. Mode 6 at 1.0 shows that the end rule does
  // not bypass the mode check, and NaN is paired with mode 5 because a random mode would leave a
  // trace in the choice word.
  const Case cases[] = {
      {"mode 0", Word(0, 0), 0.5},
      {"mode 6", Word(6, 0), 0.5},
      {"mode 6 at the end", Word(6, 0), 1.0},
      {"progress 1e-10", Word(2, 1), 1e-10},
      {"negative progress", Word(2, 1), -0.5},
      {"NaN progress", Word(5, 0), std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    // A new module per case starts with a choice word of 0, so a nonzero word afterwards can only
    // come from that case.
    TAnimEffectDM module(1);
    auto img = Cur(), next = Next();
    const auto before = Pixels(*img);
    module.DrawTransition(*img, next.get(), c.word, c.progress, nullptr);
    EXPECT_EQ(Pixels(*img), before) << c.name;
    EXPECT_EQ(module.ChoiceWord(), 0u) << c.name;
  }
}

TEST(Transitions, APartWithOnePageEndsTransparentUnlessItScrolls) {
  auto single = TObj::CreateRoot("Single", kindControl);
  ASSERT_EQ(single->PageCount(), 1);
  auto paged = TObj::CreateRoot("Paged", kindControl);
  paged->InsertPage(1, "", -1);
  TAnimEffectDM module(1);
  struct Case {
    const char* name;
    TObj* part;
    uint32_t mode;
    bool withNext;
    const char* shows;  // "transparent", "next", "current"
  };
  // All cases run at 0.999, which counts as the end. The two-page wipe is the control: it differs
  // from the first case only in the part's page count.
  const Case cases[] = {
      {"one page, wipe", single.get(), 2, true, "transparent"},
      {"one page, wipe, no next", single.get(), 2, false, "transparent"},
      {"one page, scroll", single.get(), 1, true, "next"},
      {"one page, scroll, no next", single.get(), 1, false, "current"},
      {"two pages, wipe", paged.get(), 2, true, "next"},
  };
  for (const Case& c : cases) {
    auto img = Cur(), next = Next();
    const auto cur = Pixels(*img);
    module.DrawTransition(*img, c.withNext ? next.get() : nullptr, Word(c.mode, 0), 0.999, c.part);
    // Made a std::string so that == compares the text; on the plain char pointers it would compare
    // addresses.
    const std::string shows = c.shows;
    const auto want = shows == "next" ? Pixels(*next) : shows == "current" ? cur : Pixels(TImg(kW, kH));
    EXPECT_EQ(Pixels(*img), want) << c.name;
  }
}

TEST(Transitions, MoveWithoutANextPictureSlidesOverACopyOfItself) {
  auto img = Cur();
  const auto cur = Pixels(*img);
  TAnimEffectDM module(1);
  module.DrawTransition(*img, nullptr, Word(1, 4), 0.5, nullptr);
  // At half way the copy's right half covers the left half of the picture: x = 0 shows column 24,
  // x = 23 shows column 47, and from x = 24 on the original stays in place.
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(img->Row(y)[x], cur[static_cast<size_t>(y) * kW + (x < kW / 2 ? x + kW / 2 : x)])
          << x << "," << y;
}

TEST(Transitions, MoveLeavesTheResultInTheNextImageToo) {
  auto img = Cur(), next = Next();
  TAnimEffectDM module(1);
  module.DrawTransition(*img, next.get(), Word(1, 9), 0.3, nullptr);
  EXPECT_EQ(Pixels(*next), GoldenFrame(1, 30, 9));
  EXPECT_EQ(Pixels(*img), Pixels(*next));
}

// Cells of `k` pixels that show the next picture (white) in a picture that started black.
int32_t RevealedCells(const TImg& img, int32_t k) {
  int32_t count = 0;
  for (int32_t y = 0; y < img.height(); y += k)
    for (int32_t x = 0; x < img.width(); x += k) {
      // A cell counts only when it is white throughout, so a partly revealed cell adds nothing.
      // The std::min bounds cut off cells that overhang the right or bottom edge.
      bool all = true;
      for (int32_t j = y; j < std::min(y + k, img.height()); ++j)
        for (int32_t i = x; i < std::min(x + k, img.width()); ++i) all = all && img.Row(j)[i] == 0xFFFFFFFFu;
      count += all;
    }
  return count;
}

TEST(Transitions, MosaicRevealsTheSameCellsOnEveryCall) {
  TAnimEffectDM module(1);
  auto first = Solid(64, 64, 0xFF000000), next = Solid(64, 64, 0xFFFFFFFF);
  module.DrawTransition(*first, next.get(), Word(4, 2), 0.5, nullptr);
  // 40 marks in the 9 x 9 grid, 31 of them on the picture's 8 x 8 cells (make_transitions.py prints both).
  EXPECT_EQ(RevealedCells(*first, 8), 31);
  // Drawn by the same module on purpose: cells taken from a generator that moves on between calls
  // would differ here.
  auto second = Solid(64, 64, 0xFF000000);
  module.DrawTransition(*second, next.get(), Word(4, 2), 0.5, nullptr);
  EXPECT_EQ(Pixels(*second), Pixels(*first));
  // A larger progress reveals a superset.
  auto later = Solid(64, 64, 0xFF000000);
  module.DrawTransition(*later, next.get(), Word(4, 2), 0.8, nullptr);
  for (size_t i = 0; i < 64 * 64; ++i)
    if (first->pixels()[i] == 0xFFFFFFFFu) {
      ASSERT_EQ(later->pixels()[i], 0xFFFFFFFFu) << i;
    }
}

// The generator seeded with 5489 yields 3499211612, 581869302, 3890346734 (the standard's sequence).
constexpr uint32_t kSeed = 5489;

// One byte each, lowest first: variant, family, previous percent, latest percent. ChoiceWord(4, 2,
// 30, 65) is 0x411E0204. The last two bytes tell which way the progress was moving.
uint32_t ChoiceWord(uint32_t variant, uint32_t family, uint32_t previous, uint32_t latest) {
  return variant | family << 8 | previous << 16 | latest << 24;
}

TEST(Transitions, ARandomVariantHoldsWhileTheProgressRises) {
  TAnimEffectDM module(kSeed);
  auto part = TObj::CreateRoot("Part", kindControl);
  EXPECT_EQ(part->TransitionChoice, 0);
  auto img = Cur(), next = Next();
  // Variant 8 is one past the wipe's last, so one is drawn at random. A new choice stores the same
  // percent as previous and latest, which leaves the direction open.
  module.DrawTransition(*img, next.get(), Word(2, 8), 0.3, part.get());
  // 3499211612 mod 8 = 4
  EXPECT_EQ(static_cast<uint32_t>(part->TransitionChoice), ChoiceWord(4, 2, 30, 30));
  EXPECT_EQ(Pixels(*img), GoldenFrame(2, 30, 4));

  img = Cur();
  module.DrawTransition(*img, next.get(), Word(2, 8), 0.65, part.get());
  // On a rise the old latest percent moves to previous, giving 30 then 65, and the variant is
  // kept.
  EXPECT_EQ(static_cast<uint32_t>(part->TransitionChoice), ChoiceWord(4, 2, 30, 65));
  EXPECT_EQ(Pixels(*img), GoldenFrame(2, 65, 4));

  // Falling back below the latest progress: a new choice, 581869302 mod 8 = 6.
  img = Cur();
  module.DrawTransition(*img, next.get(), Word(2, 8), 0.3, part.get());
  EXPECT_EQ(static_cast<uint32_t>(part->TransitionChoice), ChoiceWord(6, 2, 30, 30));
  EXPECT_EQ(Pixels(*img), GoldenFrame(2, 30, 6));
}

TEST(Transitions, AChoiceHoldsWhileTheProgressFallsAndCallsWithoutAPartShareTheModuleWord) {
  TAnimEffectDM module(kSeed);
  auto img = Cur(), next = Next();
  // Mode 5: pool entry 3499211612 mod 8 = 4 (family 2), variant 581869302 mod 8 = 6.
  module.DrawTransition(*img, next.get(), Word(5, 0), 0.65, nullptr);
  EXPECT_EQ(module.ChoiceWord(), ChoiceWord(6, 2, 65, 65));
  EXPECT_EQ(Pixels(*img), GoldenFrame(2, 65, 6));
  img = Cur();
  module.DrawTransition(*img, next.get(), Word(5, 0), 0.3, nullptr);
  // From 65 and 65 either direction may follow; falling to 30 fixes it as downward and keeps the
  // choice.
  EXPECT_EQ(module.ChoiceWord(), ChoiceWord(6, 2, 65, 30));
  EXPECT_EQ(Pixels(*img), GoldenFrame(2, 30, 6));
  // The same progress again keeps the word as it is.
  module.DrawTransition(*img, next.get(), Word(5, 0), 0.3, nullptr);
  // Were the word rewritten as 30 and 30 here, the direction would be lost and the rise below
  // would no longer count as a reversal.
  EXPECT_EQ(module.ChoiceWord(), ChoiceWord(6, 2, 65, 30));
  // Rising again reverses the direction: a new choice (3890346734 mod 8 = 6: family 3).
  module.DrawTransition(*img, next.get(), Word(5, 0), 0.65, nullptr);
  EXPECT_EQ(module.ChoiceWord() >> 8 & 0xFF, 3u);
  EXPECT_EQ(module.ChoiceWord() >> 16, 65u << 8 | 65u);
}

TEST(Transitions, RandomModePicksScrollsThreeTimesAsOftenAsBlends) {
  TAnimEffectDM module(kSeed);
  auto img = std::make_unique<TImg>(1, 1);
  int32_t families[5] = {};
  constexpr int32_t kDraws = 8000;
  for (int32_t i = 0; i < kDraws; ++i) {
    // Needs a new part per draw, since a part seen again at the same progress would keep its
    // earlier choice. The 1 x 1 picture without a next one suffices because only the choice is
    // counted.
    auto part = TObj::CreateBlank();
    module.DrawTransition(*img, nullptr, Word(5, 0), 0.5, part.get());
    ++families[part->TransitionChoice >> 8 & 0xFF];
  }
  // Shares out of eight, so 8000 draws should give about 3000, 2000, 2000 and 1000. The margin of
  // 200 is more than four standard deviations, and the fixed seed makes the counts repeatable.
  const int32_t shares[5] = {0, 3, 2, 2, 1};
  for (int32_t f = 1; f <= 4; ++f) EXPECT_NEAR(families[f], kDraws * shares[f] / 8, 200) << "family " << f;
}

TEST(Transitions, VariantNamesPerFamily) {
  // Each list is one longer than the family's entry in kCounts, the extra index being the random
  // variant. Families count from 0 here, so index 2 is family 3 elsewhere.
  const size_t sizes[4] = {13, 9, 9, 5};
  for (int32_t f = 0; f < 4; ++f) {
    const auto* names = TAnimEffectDM::GetVariantNames(f);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->size(), sizes[f]);
  }
  EXPECT_EQ(TAnimEffectDM::GetVariantNames(2)->at(6), "6:時計(時計周り）");
  EXPECT_EQ(TAnimEffectDM::GetVariantNames(4), nullptr);
  EXPECT_EQ(TAnimEffectDM::GetVariantNames(-1), nullptr);
}

}  // namespace
}  // namespace quillory::transitions_test
