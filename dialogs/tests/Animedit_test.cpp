// The animation window's model: time texts and typed times, the scroll mapping at every band edge, the
// page-time arithmetic with its rounding and its 64-bit sums, the wait steps, the item lists, the
// transition words, the edit bracket, and the page operations on a real board with its ink and undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "core/Img.h"
#include "dialogs/Animedit.h"
#include "docfiles/tests/Pageboard.h"
#include "render/Transitions.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

using testing::Pageboard;

// The ends of the int32 range, the expected results where reading, scaling or stepping a time
// would otherwise leave it.
constexpr int32_t kMaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt32 = std::numeric_limits<int32_t>::min();

// A pixel counted from the image's top left corner.
uint32_t Px(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

// Reads each page through AnimPageTime instead of the list, so the result also holds after
// pageDurations is dropped and anim.pageTime counts for the pages.
std::vector<int32_t> Times(TObj& part) {
  std::vector<int32_t> times;
  for (int32_t p = 0; p < part.PageCount(); ++p) times.push_back(AnimPageTime(part, p));
  return times;
}

// Appends pages to a new root until there is one for each entry, then sets the whole list. Pass at
// least as many times as a new root has pages, or the list ends before the pages do. The default
// time is 0, so a time wrongly taken from it differs from the nonzero times of the list.
std::unique_ptr<TObj> PartWithTimes(const std::vector<int32_t>& times) {
  RegisterImageKinds();
  std::unique_ptr<TObj> part = TObj::CreateRoot("Anim", kindPicture);
  while (part->PageCount() < static_cast<int32_t>(times.size())) part->InsertPage(part->PageCount(), "", -1);
  part->pageAttributes.pageDurations = times;
  part->anim.pageTime = 0;
  return part;
}

TEST(AnimEditTimeText, ShowsStopsSecondsAndMinutes) {
  struct Case {
    // 64 bits, because the function is also given sums of pages: 5000000000 ms are 5000000 s, or
    // 83333 minutes and 20 seconds.
    int64_t ms;
    bool editBox;
    const char* text;
  };
  // Under a minute the text has three decimals, from 60000 ms on minutes and two decimals, so
  // 90505 ms rounds to 30.51 seconds. Any of the negative times here reads as the stop, and the
  // edit box form has no leading blank.
  const Case cases[] = {
      {-1, false, " -1:停止"},
      {-1000, true, "-1:停止"},
      {0, false, "   0.000"},
      {1500, false, "   1.500"},
      {59999, false, "  59.999"},
      {60000, false, " 1'00.00"},
      {90500, false, " 1'30.50"},
      {90505, false, " 1'30.51"},
      {3599995, false, "59'59.00"},
      // Sums of many pages pass the int32 range and still read as their minutes.
      {5000000000LL, false, "83333'20.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnimTimeText(c.ms, c.editBox), c.text) << c.ms;
}

// The part before the apostrophe counts minutes: "1'30.5" is 60000 + 30500 = 90500 ms. Reading
// ends at the first character that does not belong to the number, so "12.5秒" gives 12500 and "1e9"
// only 1000, and a text without a number gives 0. "3000000" would be 3000000000 ms and is held to
// the int32 maximum.
TEST(AnimEditTimeText, TypedTimesAreHeldToTheInt32Range) {
  struct Case {
    const char* text;
    int32_t ms;
  };
  const Case cases[] = {
      {"1'30.5", 90500},
      {" 1'30.50", 90500},
      {"2", 2000},
      {" 1.2346", 1235},
      {"-2", -1999},
      {"abc", 0},
      {"", 0},
      {"0'5", 5000},
      {"1e9", 1000},
      {"12.5秒", 12500},
      {"99999'", kMaxInt32},
      {"-99999'", kMinInt32},
      {"3000000", kMaxInt32},
      {"99999999999999999999", kMaxInt32},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAnimTime(c.text), c.ms) << c.text;
}

TEST(AnimEditScroll, PositionsMapToTimesAtEveryBandEdge) {
  // Each pair of neighbours encloses a change of step. The steps are 10 ms from position 0, 50 ms
  // from 20, 100 ms from 36, 1 s from 126, 5 s from 146 and 1 min from 176; for example 36 + 89 is
  // position 125, 1000 + 89 * 100 = 9900 ms. Position 234 lies behind the hour and means the stop.
  const std::pair<int32_t, int32_t> edges[] = {
      {0, 0},       {19, 190},    {20, 200},     {35, 950},     {36, 1000},     {125, 9900},  {126, 10000},
      {145, 29000}, {146, 30000}, {175, 175000}, {176, 180000}, {233, 3600000}, {234, -1000},
  };
  for (const auto& [pos, ms] : edges) EXPECT_EQ(ScrollPosToTime(pos), ms) << pos;
  // Times between two positions and outside the scale need a position too: 199 ms goes to 20,
  // which stands for 200 ms, a negative time to the stop at 234, and anything above an hour to
  // 233.
  const std::pair<int64_t, int32_t> back[] = {
      {-1, 234},    {0, 0},        {199, 20},     {200, 20},      {999, 36},
      {1000, 36},   {9900, 125},   {9999, 126},   {10000, 126},   {29999, 146},
      {30000, 146}, {179999, 176}, {180000, 176}, {3600000, 233}, {5000000000LL, 233},
  };
  for (const auto& [ms, pos] : back) EXPECT_EQ(TimeToScrollPos(ms), pos) << ms;
  // Each position must come back from its own time, so no two positions below kAnimScrollMax may
  // share one. A changed band table that overlaps at an edge fails here.
  for (int32_t pos = 0; pos < kAnimScrollMax; ++pos)
    EXPECT_EQ(TimeToScrollPos(ScrollPosToTime(pos)), pos) << pos;
}

TEST(AnimEditPageTimes, SelectedPagesScaleToTheTypedSum) {
  struct Case {
    std::vector<int32_t> before;
    // `top` and `bottom` are page indices counted from 0, both included; `v` is the sum the
    // selected pages should reach.
    int32_t top, bottom, v;
    std::vector<int32_t> after;
  };
  // Each selected time becomes time * v / old sum: 1000, 2000 and 3000 add up to 6000, so 12000
  // doubles them. With an old sum of 0 there is no ratio and each page gets v / count; 10 over
  // three pages gives 3 each, so the new sum can miss `v` by rounding. Pages outside the range
  // keep their times, as 500 and 7 in the fourth case do.
  const Case cases[] = {
      {{1000, 2000, 3000}, 0, 2, 12000, {2000, 4000, 6000}},
      {{0, 0, 0}, 0, 2, 12000, {4000, 4000, 4000}},
      {{0, 0, 0}, 0, 2, 10, {3, 3, 3}},
      {{500, 1000, 3000, 7}, 1, 2, 2000, {500, 500, 1500, 7}},
      {{1000, 1000, 1000}, 1, 1, 90500, {1000, 90500, 1000}},
      // Their sum passes the int32 range: a 32-bit sum would wrap and scale them wrongly.
      {{2000000000, 2000000000}, 0, 1, 1000, {500, 500}},
      // Scaled beyond the int32 range, each time is held to it.
      {{2000, -1000}, 0, 1, kMaxInt32, {kMaxInt32, -kMaxInt32}},
      // A stop typed for one page stays exactly the stop.
      {{1000, 2000}, 1, 1, -1000, {1000, -1000}},
      {{1000, 3000}, 0, 1, -1000, {-250, -750}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TObj> part = PartWithTimes(c.before);
    ScaleSelectedTimes(*part, c.top, c.bottom, c.v);
    EXPECT_EQ(Times(*part), c.after) << c.v;
  }
  // 4000000000 does not fit in an int32, where it would wrap to -294967296. Both sums therefore
  // have to be added up in 64 bits from the first page on.
  std::unique_ptr<TObj> big = PartWithTimes({2000000000, 2000000000});
  EXPECT_EQ(SelectedTimeSum(*big, 0, 1), 4000000000LL);
  EXPECT_EQ(TotalPageTime(*big), 4000000000LL);
}

TEST(AnimEditPageTimes, TotalsSpreadUpAndDownWithTheirRounding) {
  struct Case {
    std::vector<int32_t> before;
    int32_t v;
    std::vector<int32_t> after;
  };
  // Rounding follows the direction of the change. From 3000 to 3001 the shares 1000.33 and 2000.67
  // go up to 1001 and 2001; down to 2999 the shares 999.67 and 1999.33 go down to 999 and 1999. A
  // stop page is left out of the sum and keeps its stop, unless all pages are stops: then each
  // gets an equal share. A negative total makes every page a stop.
  const Case cases[] = {
      {{1000, 3000}, 6000, {1500, 4500}},
      {{1000, 3000}, 2000, {500, 1500}},
      {{1000, 2000}, 3001, {1001, 2001}},
      {{1000, 2000}, 2999, {999, 1999}},
      {{1000, 2000}, 0, {0, 0}},
      {{1000, 2000}, -5, {-1000, -1000}},
      {{-1000, 1000, 3000}, 8000, {-1000, 2000, 6000}},
      {{-1000, -1000}, 4000, {2000, 2000}},
      {{1, 1}, kMaxInt32, {1073741824, 1073741824}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TObj> part = PartWithTimes(c.before);
    SetTotalPageTime(*part, c.v);
    EXPECT_EQ(Times(*part), c.after) << c.v;
  }
  // Without a list the four pages share anim.pageTime. The new total is divided into it, 10000 / 4
  // = 2500, and no list may appear.
  std::unique_ptr<TObj> shared = PartWithTimes({1, 1, 1, 1});
  shared->pageAttributes.pageDurations.reset();
  shared->anim.pageTime = 1000;
  SetTotalPageTime(*shared, 10000);
  EXPECT_FALSE(shared->pageAttributes.pageDurations);
  EXPECT_EQ(shared->anim.pageTime, 2500);
  // When all pages are stops the total is itself the stop value, not the sum -2000 and not 0.
  EXPECT_EQ(TotalPageTime(*PartWithTimes({-1000, -1000})), -1000);
}

// Equal entries move into anim.pageTime and the list goes, which must not change the time read for
// any page. A mixed list stays.
TEST(AnimEditPageTimes, NormalisingDropsAListOfEqualTimes) {
  std::unique_ptr<TObj> equal = PartWithTimes({700, 700, 700});
  NormalizePageTimes(*equal);
  EXPECT_FALSE(equal->pageAttributes.pageDurations);
  EXPECT_EQ(equal->anim.pageTime, 700);
  EXPECT_EQ(Times(*equal), (std::vector<int32_t>{700, 700, 700}));
  std::unique_ptr<TObj> mixed = PartWithTimes({700, 800});
  // A default that differs from 0 beforehand, so that the check below proves it is cleared while
  // the list is in use.
  mixed->anim.pageTime = 1000;
  NormalizePageTimes(*mixed);
  ASSERT_TRUE(mixed->pageAttributes.pageDurations);
  EXPECT_EQ(mixed->anim.pageTime, 0);
  EXPECT_EQ(Times(*mixed), (std::vector<int32_t>{700, 800}));
}

// A part of the pages only changes their entries. Once the range covers all pages the default time
// follows as well, here from 0 to 400.
TEST(AnimEditPageTimes, SettingAllPagesChangesTheDefaultTime) {
  std::unique_ptr<TObj> part = PartWithTimes({100, 200, 300});
  SetSelectedTimes(*part, 1, 2, 900);
  EXPECT_EQ(Times(*part), (std::vector<int32_t>{100, 900, 900}));
  SetSelectedTimes(*part, 0, 2, 400);
  EXPECT_EQ(part->anim.pageTime, 400);
  EXPECT_EQ(Times(*part), (std::vector<int32_t>{400, 400, 400}));
}

TEST(AnimEditSteps, PageTimesAndWaitsStepWithCtrlAndShift) {
  struct Case {
    int32_t typed;
    bool up, ctrl, shift;
    int32_t result;
  };
  // The result lies on a grid of 100 ms, with Ctrl 10 and with Shift 1000; Shift wins when both
  // are held. So 1234 goes up to 1300 but down to 1100, not to 1200. Results below 0 are held to
  // 0, which is also how a step up leaves the stop, and the int32 maximum does not wrap.
  const Case cases[] = {
      {1234, true, false, false, 1300}, {1234, false, false, false, 1100},
      {1234, true, true, false, 1240},  {1234, true, false, true, 2000},
      {1234, true, true, true, 2000},   {50, false, false, false, 0},
      {-1000, true, false, false, 0},   {kMaxInt32, true, false, false, kMaxInt32},
  };
  for (const Case& c : cases) EXPECT_EQ(StepPageTime(c.typed, c.up, c.ctrl, c.shift), c.result) << c.typed;
  // Waits are rounded to the nearest grid point before the step: with Shift 59.5 becomes 60 and
  // then 61. Going down ends at 0, going up at 600.
  EXPECT_DOUBLE_EQ(StepWaitSeconds(59.5, true, false, true), 61.0);
  // Tenths and hundredths have no exact binary form, so these results are compared with a
  // tolerance.
  EXPECT_NEAR(StepWaitSeconds(1.23, true, false, false), 1.3, 1e-9);
  EXPECT_NEAR(StepWaitSeconds(0.05, false, true, false), 0.04, 1e-9);
  EXPECT_DOUBLE_EQ(StepWaitSeconds(0.05, false, false, true), 0.0);
  EXPECT_DOUBLE_EQ(StepWaitSeconds(599.95, true, false, false), 600.0);
  // Unlike a page time, a wait above a minute still reads in seconds.
  EXPECT_EQ(WaitText(61), " 61.000");
  // The milliseconds are held to 0 to 60000, so 75 s gives 60000; in between they are rounded,
  // 1234.5 to 1235.
  EXPECT_EQ(WaitSecondsToMs(75), 60000);
  EXPECT_EQ(WaitSecondsToMs(-3), 0);
  EXPECT_EQ(WaitSecondsToMs(1.2345), 1235);
}

// Up to 15 the item index is the loop count, with 0 as the endless loop, which makes 16 items. A
// larger count is appended as one more item, so index 16 stands for the count in its text, here
// 20, and has to be read back from there.
TEST(AnimEditItems, CountBoxGetsItsSeventeenthItemAboveFifteen) {
  EXPECT_EQ(LoopCountItems(15).size(), 16u);
  EXPECT_EQ(LoopCountItems(0).front(), "連続");
  EXPECT_EQ(LoopCountItems(3)[3], "３回");
  ASSERT_EQ(LoopCountItems(20).size(), 17u);
  EXPECT_EQ(LoopCountItems(20).back(), "20回");
  // Only the leading number counts: blanks before it and any text behind it are skipped. No number
  // gives 0, the count of the endless loop.
  EXPECT_EQ(ReadAnimCount("20回"), 20);
  EXPECT_EQ(ReadAnimCount("  -3x"), -3);
  EXPECT_EQ(ReadAnimCount("回"), 0);
}

TEST(AnimEditItems, JumpListsNameTheParentsPages) {
  RegisterImageKinds();
  std::unique_ptr<TObj> parent = TObj::CreateRoot("P", kindPicture);
  while (parent->PageCount() < 3) parent->InsertPage(parent->PageCount(), "", -1);
  for (int32_t p = 0; p < 3; ++p) parent->SetPageName(p, "n" + std::to_string(p));
  // The target 5 lies beyond the parent's three pages. The list is extended up to it with
  // bracketed entries, so the current setting can be shown as selected.
  const JumpPageList list = JumpPageItems(5, parent.get());
  const std::vector<std::string> expected = {"-7:ｸﾘｯｸで移動しない",
                                             "-6:ｱﾆﾒ効果なしで前",
                                             "-5:ｱﾆﾒ効果なしで次",
                                             "-4:前ﾍﾟｰｼﾞ(先頭まで)",
                                             "-3:次ﾍﾟｰｼﾞ(最後まで)",
                                             "-2:ひとつ前のﾍﾟｰｼﾞ",
                                             "-1:ひとつ次のﾍﾟｰｼﾞ",
                                             "0:n0",
                                             "1:n1",
                                             "2:n2",
                                             "(3):",
                                             "(4):",
                                             "(5):"};
  EXPECT_EQ(list.items, expected);
  // Seven fixed entries for -7 to -1 come before page 0, so the index is target + 7: 5 gives 12
  // and -7 gives 0.
  EXPECT_EQ(list.selected, 12);
  EXPECT_EQ(JumpPageItems(-7, parent.get()).selected, 0);
  // Without a parent there is still an entry for page 0. A huge target does not make a huge list:
  // the pages end at 1000, which gives 1001 entries. A target below -7 has no entry and selects
  // nothing.
  EXPECT_EQ(JumpPageItems(-1, nullptr).items.size(), 8u);
  EXPECT_EQ(JumpPageItems(30000, nullptr).items.size(), 7u + 1001u);
  EXPECT_EQ(JumpPageItems(-20, nullptr).selected, -1);
  // The text for -1 is worded differently here than in the list, so the two cannot be matched by
  // comparing strings. A page the parent lacks gets an empty name and no brackets.
  EXPECT_EQ(JumpPageText(-1, parent.get()), "-1:ひとつ後のﾍﾟｰｼﾞ");
  EXPECT_EQ(JumpPageText(-7, parent.get()), "-7:ｸﾘｯｸで移動しない");
  EXPECT_EQ(JumpPageText(1, parent.get()), "1:n1");
  EXPECT_EQ(JumpPageText(5, parent.get()), "5:");
  EXPECT_EQ(JumpPageText(0, nullptr), "0:");
}

TEST(AnimEditEffects, PerPageTransitionsOnAndOff) {
  std::unique_ptr<TObj> part = PartWithTimes({1000, 1000, 1000, 1000});
  part->pageAttributes.pageEffects.reset();
  part->anim.defaultEffect = 0x0104000A;  // blend variant 0, 10 units, window mode 1
  part->SetPagePos(2);
  const uint32_t wipe = 0x00030102;
  // With `false` the word applies to the whole part: every page reads it, not only page 2, which
  // is current.
  SetEffectWord(*part, wipe, false);
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(part->GetPageEffectWordAt(p), wipe) << p;
  EXPECT_FALSE(EffectAtPageShown(*part));

  std::unique_ptr<TObj> own = PartWithTimes({1000, 1000, 1000, 1000});
  own->pageAttributes.pageEffects.reset();
  own->anim.defaultEffect = 0x0004000A;
  own->SetPagePos(2);
  // With `true` only the current page gets the word, and the bit kEffectAtPage is added to mark it
  // as the page's own. ShownEffectWord returns the word with that bit, so code that compares
  // transitions has to allow for it.
  SetEffectWord(*own, wipe, true);
  EXPECT_EQ(own->GetPageEffectWordAt(2), wipe | kEffectAtPage);
  // The pages not edited keep the transition they had.
  for (int32_t p : {0, 1, 3}) EXPECT_EQ(own->GetPageEffectWordAt(p), 0x0004000Au) << p;
  EXPECT_TRUE(EffectAtPageShown(*own));
  EXPECT_EQ(ShownEffectWord(*own), wipe | kEffectAtPage);

  std::unique_ptr<TObj> plain = PartWithTimes({1000});
  plain->pageAttributes.pageEffects.reset();
  plain->anim.defaultEffect = 0x0104000A;
  EXPECT_EQ(ShownEffectWord(*plain), 0x0104000Au);
  EXPECT_FALSE(EffectAtPageShown(*plain));
  // With no list of page words the shown word is the default, so the bit in the default alone
  // switches the display.
  plain->anim.defaultEffect |= kEffectAtPage;
  EXPECT_TRUE(EffectAtPageShown(*plain));
}

TEST(AnimEditEffects, VariantListsFollowTheMode) {
  // Pairs of mode and list length. Modes without variants, here 0, 5 and 9, still get one item, so
  // the list is not empty.
  const std::pair<uint32_t, size_t> counts[] = {{0, 1}, {1, 13}, {2, 9}, {3, 9}, {4, 5}, {5, 1}, {9, 1}};
  for (const auto& [mode, n] : counts) EXPECT_EQ(EffectVariantItems(mode).size(), n) << mode;
  EXPECT_EQ(EffectVariantItems(0).front(), "なし");
  EXPECT_EQ(EffectVariantItems(3).front(), "0:四角(外側から）");
}

TEST(AnimEditPreview, PicturesAndPhasesFollowTheTransition) {
  const int32_t w = 64;
  const int32_t h = 48;
  AnimPreview preview(w, h);
  // The bottom left corner lies outside the digit and shows the plain ground colour: red for the
  // first picture, blue for the second.
  EXPECT_EQ(Px(preview.Image(), 0, h - 1), 0xFFFF0000u);
  const uint32_t word = 0x00040004;  // blend, 4 units: one second each way
  // The generator is shared through AnimEffectDM(), so earlier tests may have advanced it. A fixed
  // seed makes this run repeatable.
  AnimEffectDM().Random().Seed(1);
  std::vector<double> phases;
  for (int tick = 0; tick < 11; ++tick) {
    ASSERT_TRUE(preview.Step(word));
    phases.push_back(preview.Phase());
  }
  // Five ticks take the phase through one direction, 0.2 for each tick. Index 4 is the fifth tick
  // with phase 1.0, index 9 the tenth with 2.0, the end of the way back.
  EXPECT_NEAR(phases[4], 1.0, 1e-9);
  EXPECT_NEAR(phases[9], 2.0, 1e-9);
  // The picture of a step is DrawTransition of the same two pictures at that progress.
  AnimPreview again(w, h);
  for (int tick = 0; tick < 2; ++tick) again.Step(word);
  std::unique_ptr<TImg> from = AnimPreview::Picture(w, h, false);
  std::unique_ptr<TImg> to = AnimPreview::Picture(w, h, true);
  // The transition is drawn into `from`, which is the expected picture afterwards. The progress is
  // 0.2 after two steps because the first step draws the start, progress 0.
  AnimEffectDM().DrawTransition(*from, to.get(), word, 0.2, nullptr);
  for (int32_t y = 0; y < h; y += 7)
    for (int32_t x = 0; x < w; x += 5) ASSERT_EQ(Px(again.Image(), x, y), Px(*from, x, y)) << x << "," << y;
  // A corner that is neither pure red nor pure blue proves that blending took place. Without this,
  // two untouched pictures would also compare as equal.
  const uint32_t mid = Px(again.Image(), 0, h - 1);
  EXPECT_NE(mid, 0xFFFF0000u);
  EXPECT_NE(mid, 0xFF0000FFu);
  // Mode 0 stops on the plain "０" once, then draws nothing more.
  EXPECT_TRUE(preview.Step(0));
  EXPECT_EQ(preview.Phase(), 0.1);
  EXPECT_EQ(Px(preview.Image(), 0, h - 1), 0xFFFF0000u);
  EXPECT_FALSE(preview.Step(0));
}

TEST(AnimEditPreview, TheDigitIsDrawnWhiteOnItsColour) {
  std::unique_ptr<TImg> zero = AnimPreview::Picture(64, 48, false);
  std::unique_ptr<TImg> one = AnimPreview::Picture(64, 48, true);
  // Both grounds have a green byte of 0, so a green value above 0x80 can only come from the white
  // digit. The limit of 20 pixels is low so that the test does not depend on the exact glyph
  // shape.
  int whiteish = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      if ((Px(*zero, x, y) & 0xFF00) > 0x8000) ++whiteish;
  EXPECT_GT(whiteish, 20);
  EXPECT_EQ(Px(*one, 0, 47), 0xFF0000FFu);
}

// --- The board: bracket, moves with ink, deletes, renames ---

class AnimEditBoard : public ::testing::Test {
 protected:
  // The flag is global to the process; TearDown clears it so that later tests do not run as if a
  // board were open.
  void SetUp() override { ModeFlags().BoardRunning = true; }
  void TearDown() override { ModeFlags().BoardRunning = false; }
};

TEST_F(AnimEditBoard, BracketRecordsUndoAndSendsOnlyForPartsOfTheBoard) {
  testing::RecordingServices services;
  RegisterImageKinds();
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  std::unique_ptr<TObj> outside = TObj::CreateRoot("Outside", kindPicture);
  TObj& child = *TObj::CreateChild(*board, "A", kindPicture, 0);
  // This root decides what belongs to the board: the root itself and its child do, while `outside`
  // is a root of its own.
  services.shell.documentRoot = board.get();
  for (TObj* part : {board.get(), &child}) {
    services.log.Clear();
    { const AnimEditBracket bracket(*part); }
    // The inner braces end the bracket before the log is read, so work done in its destructor is
    // included. The order is fixed: the undo record, then the network message, then the closing of
    // the undo step.
    EXPECT_EQ(services.log.Starting({"undo-", "net-"}),
              (std::vector<std::string>{"undo-info:" + part->name + ":none",
                                        "net-info:" + part->name + ":none", "undo-step"}));
  }
  services.log.Clear();
  { const AnimEditBracket bracket(*outside); }
  EXPECT_TRUE(services.log.Starting({"undo-", "net-"}).empty());
  EXPECT_FALSE(IsBoardPart(*outside));
}

TEST_F(AnimEditBoard, OneUndoStepRestoresTheTimesOfABracketedEdit) {
  Pageboard t(3);
  // The bracket lives inside the lambda and so has ended when the lambda returns. Scaling and
  // normalising share it and must count as one step together.
  t.ExpectOneUndoStep([&] {
    const AnimEditBracket bracket(*t.board);
    ScaleSelectedTimes(*t.board, 0, 1, 5000);
    NormalizePageTimes(*t.board);
  });
}

TEST_F(AnimEditBoard, MovesOnTheRootCarryTheInkWithTheirPages) {
  Pageboard t(5);
  // Ink values 64 to 68 mark the pages, so ink left behind by a move shows as a wrong number.
  for (int32_t p = 0; p < 5; ++p)
    testing::WriteUniformInk(*t.board, p, Pageboard::kWidth, Pageboard::kHeight,
                             static_cast<uint8_t>(64 + p));
  std::vector<int32_t> ids;
  for (int32_t p = 0; p < 5; ++p) ids.push_back(t.board->GetPageId(p));
  t.board->SetPagePos(1);
  ASSERT_TRUE(MoveSelectedPages(&t.engine, *t.board, {1, 2}, true));
  // Entry p is the old index of the page now at p. Moving the block 1..2 later puts the old page 3
  // in front of it, so page 1 must carry the ink 64 + 3 = 67.
  const int32_t later[] = {0, 3, 1, 2, 4};
  for (int32_t p = 0; p < 5; ++p) {
    EXPECT_EQ(t.board->GetPageId(p), ids[later[p]]) << p;
    EXPECT_EQ(testing::InkSummary(*t.board, p), "40x30:" + std::to_string(64 + later[p])) << p;
  }
  // The current page was 1, inside the block, and moves along with it to 2.
  EXPECT_EQ(t.board->pageIndex, 2);
  // Back again: page 1 (the old page 3) moves behind the block 2..3.
  ASSERT_TRUE(MoveSelectedPages(&t.engine, *t.board, {2, 3}, false));
  for (int32_t p = 0; p < 5; ++p) {
    EXPECT_EQ(t.board->GetPageId(p), ids[p]) << p;
    EXPECT_EQ(testing::InkSummary(*t.board, p), "40x30:" + std::to_string(64 + p)) << p;
  }
  EXPECT_EQ(t.board->pageIndex, 1);
  // A block at the first page cannot go earlier and one at the last page cannot go later; both
  // calls report false.
  EXPECT_FALSE(MoveSelectedPages(&t.engine, *t.board, {0, 1}, false));
  EXPECT_FALSE(MoveSelectedPages(&t.engine, *t.board, {3, 4}, true));
}

TEST_F(AnimEditBoard, MovesOnAChildLeaveTheBoardsInkAlone) {
  Pageboard t(2);
  for (int32_t p = 0; p < 2; ++p)
    testing::WriteUniformInk(*t.board, p, Pageboard::kWidth, Pageboard::kHeight,
                             static_cast<uint8_t>(64 + p));
  TObj& child = *TObj::CreateChild(*t.board, "A", kindPicture, 0);
  while (child.PageCount() < 5) child.InsertPage(child.PageCount(), "", -1);
  for (int32_t p = 0; p < 5; ++p) child.SetPageName(p, "c" + std::to_string(p));
  // Moving the block 1..2 earlier puts c0 behind it. The child's page numbers 0 and 1 also exist
  // on the board, so a move applied to the wrong part would disturb the ink checked below.
  ASSERT_TRUE(MoveSelectedPages(&t.engine, child, {1, 2}, false));
  const char* names[] = {"c1", "c2", "c0", "c3", "c4"};
  for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(child.GetPageName(p), names[p]) << p;
  EXPECT_EQ(child.pageIndex, 0);
  EXPECT_EQ(testing::InkSummary(*t.board, 0), "40x30:64");
  EXPECT_EQ(testing::InkSummary(*t.board, 1), "40x30:65");
  // A part outside the board moves nothing.
  std::unique_ptr<TObj> outside = TObj::CreateRoot("Outside", kindPicture);
  while (outside->PageCount() < 3) outside->InsertPage(outside->PageCount(), "", -1);
  EXPECT_FALSE(MoveSelectedPages(&t.engine, *outside, {0, 0}, true));
}

TEST_F(AnimEditBoard, DeletingEveryPageKeepsTheLastWithItsInk) {
  Pageboard t(5);
  for (int32_t p = 0; p < 5; ++p)
    testing::WriteUniformInk(*t.board, p, Pageboard::kWidth, Pageboard::kHeight,
                             static_cast<uint8_t>(64 + p));
  const int32_t lastId = t.board->GetPageId(4);
  // The range covers all five pages, but a part keeps at least one. The survivor is the last page
  // with its own id and ink, 64 + 4 = 68, not a fresh empty page.
  DeletePageRange(&t.engine, *t.board, {0, 4});
  ASSERT_EQ(t.board->PageCount(), 1);
  EXPECT_EQ(t.board->GetPageId(0), lastId);
  EXPECT_EQ(testing::InkSummary(*t.board, 0), "40x30:68");
}

TEST_F(AnimEditBoard, AChildLeftWithOnePageStopsTurningPagesOnClicks) {
  struct Case {
    uint8_t mouse;
    uint8_t after;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}}) {
    Pageboard t(1);
    TObj& child = *TObj::CreateChild(*t.board, "A", kindPicture, 0);
    while (child.PageCount() < 3) child.InsertPage(child.PageCount(), "", -1);
    // Two settings share the byte: the child's own click mode in the low bits and the mode for the
    // parent above them, 0x20 reading back as 2. Only the first may be cleared when the pages run
    // out.
    child.anim.mouseModes = static_cast<uint8_t>(0x20 | c.mouse);
    // With two pages left there is still something to turn to, so the click mode stays.
    DeletePageRange(&t.engine, child, {1, 1});
    EXPECT_EQ(child.PageCount(), 2);
    EXPECT_EQ(child.GetMouseMode(), c.mouse);
    // The end 5 lies past the last page; the range is accepted and one page remains.
    DeletePageRange(&t.engine, child, {0, 5});
    EXPECT_EQ(child.PageCount(), 1);
    EXPECT_EQ(child.GetMouseMode(), c.after) << int{c.mouse};
    EXPECT_EQ(child.GetMouseParentMode(), 2);
  }
}

TEST_F(AnimEditBoard, RenamingSendsTheNoticeOnlyOnAChange) {
  testing::RecordingServices services;
  std::unique_ptr<TObj> board = PartWithTimes({1000, 1000, 1000});
  board->name = "Board";
  board->SetPageName(1, "old");
  board->SetPagePos(1);
  // The dialog answers with the name the page already has, which counts as no change: the result
  // is false and no notice goes out.
  services.dialogs.answerText = "old";
  services.log.Clear();
  EXPECT_FALSE(RenamePage(*board));
  // The caption gives the page index counted from 0, then the page count.
  EXPECT_EQ(services.dialogs.caption, "ﾍﾟｰｼﾞ名の入力 - Board (1/3)");
  EXPECT_EQ(services.dialogs.initialText, "old");
  EXPECT_TRUE(services.log.Starting({"notice:"}).empty());
  services.dialogs.answerText = "新しい名前";
  EXPECT_TRUE(RenamePage(*board));
  EXPECT_EQ(board->GetPageName(1), "新しい名前");
  // The notice carries the old name; the new one is already set on the part.
  EXPECT_EQ(services.log.Starting({"notice:"}), (std::vector<std::string>{"notice:Board:102:none:old:-1"}));
}

TEST_F(AnimEditBoard, ARenameIsOneUndoStep) {
  Pageboard t(3);
  testing::RecordingDialogs dialogs;
  t.board->SetPageName(1, "old");
  t.board->SetPagePos(1);
  // The answer must differ from "old", since an unchanged name is no rename and would leave
  // nothing to undo.
  dialogs.answerText = "new";
  t.ExpectOneUndoStep([&] { EXPECT_TRUE(RenamePage(*t.board)); });
}

}  // namespace
}  // namespace quillory
