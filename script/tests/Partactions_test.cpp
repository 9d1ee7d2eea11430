// Part actions, image functions and "Line", run from compiled scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/tests/Scripttree.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::partactions_test {
namespace {

using testing::ScriptTree;

// The run engine's playback and pause as calls, with the pause state and a running transition the test
// sets.
class PlaybackRun final : public NullRunServices {
 public:
  void StartPlay(TObj& part, int32_t loops, int32_t wait, TObj* sender) override {
    calls.push_back("start:" + part.name + ":" + std::to_string(loops) + ":" + std::to_string(wait) + ":" +
                    (sender ? sender->name : "-"));
  }
  // Needs a non-null sender, whose name is read directly.
  void StopPlay(TObj& part, TObj* sender) override {
    calls.push_back("stop:" + part.name + ":" + sender->name);
  }
  // This fake leaves `pagePos` alone, so an entry "goto:P:1>2" shows that the part already stood
  // at page 1 when the engine was asked for page 2.
  void GotoPage(TObj& part, double position) override {
    calls.push_back("goto:" + part.name + ":" + DoubleText(part.pagePos) + ">" + DoubleText(position));
  }
  void CancelPageTransition(TObj& part) override { calls.push_back("cancel:" + part.name); }
  bool IsTransitionRunning(TObj& part) override { return &part == transitioning; }
  bool IsPaused() override { return paused; }
  // Flips the flag as well as noting the call, so a script that runs afterwards sees the new state
  // through `IsPaused`.
  void TogglePause() override {
    calls.push_back("toggle-pause");
    paused = !paused;
  }
  // Log lines share the list with the engine calls, which lets a test check that the line comes
  // before the toggle.
  void AddLine(const std::string& line) override { calls.push_back("line:" + line); }

  std::vector<std::string> calls;
  TObj* transitioning = nullptr;
  bool paused = false;
};

class PostingShell final : public NullShellServices {
 public:
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    posted.push_back(std::to_string(code) + ":" + (part ? part->name : "-") + ":" +
                     std::to_string(parameter));
  }
  std::vector<std::string> posted;
};

// A script tree with the playback fakes and the board-running flag the test sets.
class PartActions : public ::testing::Test {
 protected:
  // gtest calls this once per suite, and the suites derived from this fixture inherit it, so the
  // registration can run several times in one process.
  static void SetUpTestSuite() { RegisterImageKinds(); }
  // The running flag outlives the fixture. Left on, it would let scripts play in a later test that
  // expects a stopped board.
  void TearDown() override { ModeFlags().BoardRunning = false; }

  std::vector<std::string> Notices() { return tree.services.log.Starting({"notice:"}); }

  ScriptTree tree;
  PlaybackRun run;
  PostingShell shell;
  // The slots point at `run` and `shell` and are declared after them: members are destroyed in
  // reverse order, so the slots go while both fakes still exist.
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
};

// --- Playback and run control ---

struct PlaybackCase {
  const char* name;
  const char* script;  // run by part P; part B exists
  std::vector<std::string> calls;
};

class Playback : public PartActions, public ::testing::WithParamInterface<PlaybackCase> {};

// Runs the same part twice, first with the board stopped and then running. The action yields 0
// both times, so only the list of engine calls tells the two runs apart.
TEST_P(Playback, ActsOnlyWhileTheBoardRuns) {
  const PlaybackCase& c = GetParam();
  tree.Ran("B", "");
  TObj& p = tree.Part("P", c.script);
  p.InsertPage(1, "", -1);
  p.InsertPage(2, "", -1);
  tree.Run(p);
  EXPECT_EQ(run.calls, std::vector<std::string>{}) << "not running";
  EXPECT_EQ(ScriptTree::Elements(p, "y"), "0");

  ModeFlags().BoardRunning = true;
  tree.Run(p);
  EXPECT_EQ(run.calls, c.calls);
  EXPECT_EQ(ScriptTree::Elements(p, "y"), "0");
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    PartActions, Playback,
    ::testing::Values(PlaybackCase{"RunWithTheLoopCount", "y = @Run();", {"start:P:-1:-1:P"}},
                      PlaybackCase{"RunTimes", "y = @Run(3.9);", {"start:P:3:-1:P"}},
                      PlaybackCase{"RunTimesAfterAWait", "y = @Run(2, 1.5);", {"start:P:2:1500:P"}},
                      PlaybackCase{
                          "RunWaitRoundsToMilliseconds", "y = @Run(\"1\", 0.0004);", {"start:P:1:0:P"}},
                      PlaybackCase{"RunAnotherPart", "y = @B@Run();", {"start:B:-1:-1:B"}},
                      PlaybackCase{"Stop", "y = @Stop();", {"stop:P:P"}},
                      PlaybackCase{"GotoFromTheCurrentPosition", "y = @Goto(2);", {"goto:P:0>2"}},
                      PlaybackCase{"GotoFromAGivenPosition", "y = @Goto(1, 2);", {"goto:P:1>2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The order matters: the transition is cancelled before playback stops. The table's Stop case has
// no transition, and there no cancel appears.
TEST_F(PartActions, StopEndsARunningPageTransitionFirst) {
  TObj& p = tree.Part("P", "y = @Stop();");
  run.transitioning = &p;
  ModeFlags().BoardRunning = true;
  tree.Run(p);
  EXPECT_EQ(run.calls, (std::vector<std::string>{"cancel:P", "stop:P:P"}));
}

// The notice names B, the part being moved, and then P. B's own script is empty, so P can only
// come from the script that makes the call.
TEST_F(PartActions, GotoTellsTheHubTheOldPositionWithTheRunningPartAsOrigin) {
  tree.Ran("B", "");
  TObj& p = tree.Part("P", "y = @B@Goto(1.5);");
  ModeFlags().BoardRunning = true;
  tree.Run(p);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_TRUE(Notices()[0].starts_with("notice:B:1:P:")) << Notices()[0];
  EXPECT_EQ(run.calls, std::vector<std::string>{"goto:B:0>1.5"});
}

// Of the four runs the first and third act, each adding a log line and then a toggle. The
// board-running flag stays off throughout, so unlike playback these functions work without it.
TEST_F(PartActions, SimStopAndSimStartLogAndToggleOnlyFromTheOtherState) {
  TObj& p = tree.Ran("P", "");
  // Replaces the text of a part that has already run; the test relies on `Run` taking up the new
  // text.
  p.scriptData.script = "y = SimStop();";
  tree.Run(p);
  run.paused = true;
  tree.Run(p);  // paused already: nothing
  p.scriptData.script = "y = SimStart();";
  tree.Run(p);
  tree.Run(p);  // running again: nothing
  ASSERT_EQ(run.calls.size(), 4u) << ::testing::PrintToString(run.calls);
  EXPECT_TRUE(run.calls[0].starts_with("line:Board/P")) << run.calls[0];
  EXPECT_TRUE(run.calls[0].ends_with(" > Pause by SimStop()")) << run.calls[0];
  EXPECT_EQ(run.calls[1], "toggle-pause");
  EXPECT_TRUE(run.calls[2].ends_with(" > Start by SimStart()")) << run.calls[2];
  EXPECT_EQ(run.calls[3], "toggle-pause");
  EXPECT_FALSE(run.paused);
}

TEST_F(PartActions, SimEndAsksTheBoardWindowToClose) {
  TObj& p = tree.Ran("P", "y = SimEnd();");
  EXPECT_EQ(shell.posted, std::vector<std::string>{"10:-:0"});
  EXPECT_EQ(ScriptTree::Elements(p, "y"), "0");
}

// --- Page times ---

struct PageTimeCase {
  const char* name;
  const char* script;
  int32_t pageTime;
  std::vector<int32_t> list;  // empty: no per-page list
};

class PageTime : public PartActions, public ::testing::WithParamInterface<PageTimeCase> {};

// Three inserted pages make four with the one a part starts with, hence the four entries in the
// table's lists.
TEST_P(PageTime, SetsTheDefaultOrOnePageAndMarksThePart) {
  const PageTimeCase& c = GetParam();
  TObj& p = tree.Part("P", c.script);
  for (int32_t page = 1; page < 4; ++page) p.InsertPage(page, "", -1);
  p.anim.pageTime = 1000;
  p.changeFlags = 0;
  tree.Run(p);  // whether or not the board runs
  EXPECT_EQ(p.anim.pageTime, c.pageTime);
  // Checked apart from the contents, because `value_or` below turns a missing list into an empty
  // one and cannot tell them apart.
  EXPECT_EQ(p.pageAttributes.pageDurations.has_value(), !c.list.empty());
  EXPECT_EQ(p.pageAttributes.pageDurations.value_or(std::vector<int32_t>{}), c.list);
  // All five bits of the mask must be set; other bits are not looked at.
  EXPECT_EQ(p.changeFlags & 0x73, 0x73);
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
}

// Seconds become rounded milliseconds: 0.0015 is 1.5 ms and gives 2. With a page number, the other
// pages get the default, and the number is held to 0 to 3, so -3 sets page 0 and 9 sets page 3.
// The repeated form has one argument yet fills the list, @ + 1 giving 1 to 4 seconds, and leaves
// the default at 1000.
INSTANTIATE_TEST_SUITE_P(
    PartActions, PageTime,
    ::testing::Values(
        PageTimeCase{"DefaultTime", "y = @SetPageTime(2.5);", 2500, {}},
        PageTimeCase{"RoundsHalfMilliseconds", "y = @SetPageTime(0.0015);", 2, {}},
        PageTimeCase{"OnePage", "y = @SetPageTime(2, 0.25);", 1000, {1000, 1000, 250, 1000}},
        PageTimeCase{"PageBelowZeroIsTheFirst", "y = @SetPageTime(-3, 1.5);", 1000, {1500, 1000, 1000, 1000}},
        PageTimeCase{"PageBeyondTheLastIsTheLast", "y = @SetPageTime(9, 3);", 1000, {1000, 1000, 1000, 3000}},
        // "@" repeats the statement: it runs for every page.
        PageTimeCase{"RepeatedOverThePages", "y = @SetPageTime(@ + 1);", 1000, {1000, 2000, 3000, 4000}}),
    [](const auto& info) { return std::string(info.param.name); });

// One time for the whole part becomes the new default, and the list must be gone, or its 10 and 20
// would still stand beside it.
TEST_F(PartActions, OneArgumentWithoutRepetitionDropsThePageList) {
  TObj& p = tree.Part("P", "y = @SetPageTime(0.5);");
  p.InsertPage(1, "", -1);
  p.pageAttributes.pageDurations = std::vector<int32_t>{10, 20};
  tree.Run(p);
  EXPECT_FALSE(p.pageAttributes.pageDurations.has_value());
  EXPECT_EQ(p.anim.pageTime, 500);
}

// Page 0 keeps its 10, page 1 is filled with the default of 700 and page 2 gets the 4 seconds.
// Without the filling there would be no third entry to set.
TEST_F(PartActions, AShortPageListIsFilledUpBeforeAPageIsSet) {
  TObj& p = tree.Part("P", "y = @SetPageTime(2, 4);");
  p.InsertPage(1, "", -1);
  p.InsertPage(2, "", -1);
  p.anim.pageTime = 700;
  p.pageAttributes.pageDurations = std::vector<int32_t>{10};
  tree.Run(p);
  EXPECT_EQ(p.pageAttributes.pageDurations.value_or(std::vector<int32_t>{}),
            (std::vector<int32_t>{10, 700, 4000}));
}

// --- "@GetImage" ---

// Pixel (c, r) of the 6 x 4 test picture: each channel tells the column or the row.
uint32_t Pixel(int32_t c, int32_t r) {
  // Column 3, row 2 gives 0x83122332: alpha and green carry the column, red and blue the row. The
  // ranges of the four channels don't overlap, so a byte from the wrong channel is noticed.
  return uint32_t(0x80 + c) << 24 | uint32_t(0x10 + r) << 16 | uint32_t(0x20 + c) << 8 | uint32_t(0x30 + r);
}

// Makes the part as large as its image, so one unit of part coordinates is one pixel. The kind
// must have a data object, since `kindData` is dereferenced.
TObj& Picture(ScriptTree& tree, const std::string& name, const TImg& image, uint8_t kind = kindPicture) {
  TObj& part = tree.Part(name, "", kind);
  part.width = image.width();
  part.height = image.height();
  KindTable(kind).SetPageImage(*part.kindData, 0, image, nullptr);
  return part;
}

TObj& TestPicture(ScriptTree& tree) {
  TImg image(6, 4);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) image.Row(r)[c] = Pixel(c, r);
  return Picture(tree, "Pic", image);
}

struct ImageCase {
  const char* name;
  const char* call;  // of the picture part Pic
  uint32_t result;
};

class GetImage : public PartActions, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(GetImage, ReadsAPixelOrOneByteAtPartCentredCoordinates) {
  TestPicture(tree);
  TObj& p = tree.Ran("P", std::string("y = ") + GetParam().call + ";");
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
  // The script's number is signed: Pixel(1, 1) is 0x81112131 and comes out negative, so the
  // expected value goes through the same conversion.
  EXPECT_EQ(ScriptTree::Elements(p, "y"), std::to_string(int32_t(GetParam().result)));
}

// x counts to the right and y upwards. y is rounded down before it is taken from row 2: 1.5 gives
// row 1 and -0.1 gives row 3. Positions outside are held to the edge, so (-100, 100) reads column
// 0, row 0. Mode -1 acts like 3 and gives the blue byte 0x32.
INSTANTIATE_TEST_SUITE_P(
    PartActions, GetImage,
    ::testing::Values(
        // (0, 0) is column 3, row 2.
        ImageCase{"AlphaAtTheCentre", "@Pic@GetImage(0, 0, 0)", 0x83},
        ImageCase{"Red", "@Pic@GetImage(1, 0, 0)", 0x12}, ImageCase{"Green", "@Pic@GetImage(2, -3, 2)", 0x20},
        ImageCase{"Blue", "@Pic@GetImage(3, 2.5, -1.5)", 0x33},
        ImageCase{"WholePixel", "@Pic@GetImage(4, -2, 1.5)", Pixel(1, 1)},
        ImageCase{"ModesAboveFourAreWhole", "@Pic@GetImage(9, 0.9, -0.1)", Pixel(3, 3)},
        ImageCase{"OutsideReadsTheNearestEdge", "@Pic@GetImage(4, -100, 100)", Pixel(0, 0)},
        ImageCase{"FarOutsideReadsTheNearestEdge", "@Pic@GetImage(4, 1e300, -1e300)", Pixel(5, 3)},
        ImageCase{"NegativeModeWrapsTheByte", "@Pic@GetImage(-1, 0, 0)", 0x32},
        ImageCase{"TextArguments", "@Pic@GetImage(\"2\", \"2\", \"0\")", 0x25}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixels are numbered 1 to 12 in row order, so the list shows the order of the visit. The sum
// 12 * 13 / 2 = 78 shows that `=+=` adds up the value of every repetition.
TEST_F(PartActions, GetImageModeFiveVisitsEveryPixelRowByRow) {
  TImg image(4, 3);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) image.Row(r)[c] = uint32_t(r * 4 + c + 1);
  Picture(tree, "Pic", image);
  TObj& p = tree.Ran("P", "v = @Pic@GetImage(5, 0, 0); s =+= @Pic@GetImage(5, 0, 0);");
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
  EXPECT_EQ(ScriptTree::Elements(p, "v"), "1,2,3,4,5,6,7,8,9,10,11,12");
  EXPECT_EQ(ScriptTree::Elements(p, "s"), "78");
}

TEST_F(PartActions, GetImageOfAPartWithoutPixelsIsZero) {
  tree.Ran("C", "");
  TImg image(2, 2);
  // Not zero anywhere, so a pixel that was read after all would not pass as 0.
  image.Fill(0xFFFFFFFF);
  // The kind is changed only after the image is stored, since storing goes through the picture
  // kind's table.
  Picture(tree, "Exe", image, kindPicture).kind = kindExecution;  // no pixel reader for its kind yet
  TObj& c = *tree.root->FindByPath("C");
  c.width = 3;
  c.height = 2;
  TObj& p = tree.Ran("P", "a = @C@GetImage(4, 0, 0); b = @Exe@GetImage(4, 0, 0); c = @C@GetImage(5, 0, 0);");
  EXPECT_EQ(ScriptTree::Elements(p, "a"), "0");
  EXPECT_EQ(ScriptTree::Elements(p, "b"), "0");
  // Mode 5 still visits the part's w x h positions.
  EXPECT_EQ(ScriptTree::Elements(p, "c"), "0,0,0,0,0,0");
}

// --- "@GetViewImage" and "@GetBackImage" ---

struct ViewCase {
  const char* name;
  const char* call;  // of the picture part Pic, drawn at the board's centre
  uint32_t result;
};

class ViewImage : public PartActions, public ::testing::WithParamInterface<ViewCase> {};

// A 9 x 9 picture, opaque grey (alpha 255, red 100, green 150, blue 200), with the centre pixel
// (alpha 40, red 10, green 20, blue 30), the pixel right of it (alpha 250, red 250) and the corner
// pixels transparent.
TObj& ViewPicture(ScriptTree& tree) {
  TImg image(9, 9);
  image.Fill(0xFF6496C8);
  image.Row(4)[4] = 0x280A141E;
  image.Row(4)[5] = 0xFAFA0000;
  for (int32_t r : {0, 8})
    for (int32_t c : {0, 8}) image.Row(r)[c] = 0;
  return Picture(tree, "Pic", image);
}

TEST_P(ViewImage, CombinesTheRenderedPixelsOfADisc) {
  ViewPicture(tree);
  TObj& p = tree.Ran("P", std::string("y = ") + GetParam().call + ";");
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
  EXPECT_EQ(ScriptTree::Elements(p, "y"), std::to_string(int32_t(GetParam().result)));
}

// The mode picks the way of combining and the channel: 0 and 1 average alpha and red, 5 and 6 take
// their maximum, 10 and 13 the minimum of alpha and blue, and 4 returns a packed pixel. Averages
// are cut to whole numbers: alpha is (1785 + 40 + 250) / 9 = 230, red (700 + 10 + 250) / 9 = 106.
INSTANTIATE_TEST_SUITE_P(
    PartActions, ViewImage,
    ::testing::Values(
        ViewCase{"OnePixelPacked", "@Pic@GetViewImage(4, 0, 0, 1)", 0x280A141E},
        ViewCase{"RadiusBelowOneIsOne", "@Pic@GetViewImage(4, 1, 0, -5)", 0xFAFA0000},
        ViewCase{"MaximumAlphaOfADisc", "@Pic@GetViewImage(5, 0, 0, 3)", 255},
        ViewCase{"MaximumRed", "@Pic@GetViewImage(6, 0, 0, 2)", 250},
        ViewCase{"MinimumAlpha", "@Pic@GetViewImage(10, 0, 0, 2)", 40},
        ViewCase{"MinimumBlue", "@Pic@GetViewImage(13, 0, 0, 2)", 0},
        // Radius 2 takes the 13 pixels of (dx, dy) with dx^2 + dy^2 <= 4 out of the 3 x 3 square:
        // the disc of radius 2 is cut to the square, so 9 pixels.
        ViewCase{"AverageAlpha", "@Pic@GetViewImage(0, 0, 0, 2)", (255 * 7 + 40 + 250) / 9},
        ViewCase{"AverageRed", "@Pic@GetViewImage(1, 0, 0, 2)", (100 * 7 + 10 + 250) / 9},
        ViewCase{"TheCornerIsTransparent", "@Pic@GetViewImage(4, -4, 4, 1)", 0},
        // A disc reaching past the picture counts the transparent pixels around it.
        ViewCase{"MinimumReachingPastThePicture", "@Pic@GetViewImage(10, 4, 0, 3)", 0},
        ViewCase{"AverageOfAHugeDisc", "@Pic@GetViewImage(0, 0, 0, 2000000000)", 0},
        ViewCase{"MaximumOfAHugeDisc", "@Pic@GetViewImage(5, 1e300, 0, 100000)", 0},
        ViewCase{"NegativeModeIsZero", "@Pic@GetViewImage(-1, 0, 0, 3)", 0},
        // Without the part only what lies below it would be drawn: for a part that is not the shown
        // board, nothing.
        ViewCase{"BackImageOfAPart", "@Pic@GetBackImage(5, 0, 0, 3)", 0},
        ViewCase{"BackImagePacked", "@Pic@GetBackImage(4, 0, 0, 1)", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Moving the picture does not change the coordinates a script uses, so centre, right neighbour and
// corner give the same values as in the table. A view around the parent's origin would miss the
// picture, which now spans x 6 to 14.
TEST_F(PartActions, AViewOfAPartIsTakenWhereThePartStandsInItsParent) {
  TObj& picture = ViewPicture(tree);
  picture.x = 10;
  picture.y = 5;
  TObj& p = tree.Ran("P",
                     "a = @Pic@GetViewImage(4, 0, 0, 1); b = @Pic@GetViewImage(4, 1, 0, 1);"
                     "c = @Pic@GetViewImage(4, -4, 4, 1); d = @Pic@GetBackImage(4, 0, 0, 1);");
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
  EXPECT_EQ(ScriptTree::Elements(p, "a"), std::to_string(int32_t(0x280A141E)));
  EXPECT_EQ(ScriptTree::Elements(p, "b"), std::to_string(int32_t(0xFAFA0000)));
  EXPECT_EQ(ScriptTree::Elements(p, "c"), "0");
  EXPECT_EQ(ScriptTree::Elements(p, "d"), "0");
}

// --- "Line" ---

// The script tree's board bound to a whiteboard engine with its ink map (the board's size).
class LineInk : public PartActions {
 protected:
  // The map has 40 * 20 = 800 bytes, with board (0, 0) at column 20, row 10 and y pointing up.
  void SetUp() override { testing::StartInkBoard(engine, *tree.root, 40, 20, false); }
  void TearDown() override {
    // The caches are freed while the engine and the tree still exist; both are destroyed only
    // after this method.
    engine.ink.FreeDrawDataCaches(true);
    PartActions::TearDown();
  }
  // The page's ink as saved into its stream and read back.
  std::vector<uint8_t> SavedInk() {
    // Goes through the stream instead of the live map, so ink that was drawn but not saved is
    // missing from the result.
    engine.SaveAllInk();
    TKRDrawDataCache read(engine.ink, tree.root.get(), 0);
    read.Load();
    // Without a plane the result is empty, which fails the callers' size check before they index
    // into it.
    if (read.InkPlane() == nullptr) return {};
    return std::vector<uint8_t>(read.InkPlane(), read.InkPlane() + size_t(read.width) * read.height);
  }
  // There is no range check, so callers first make sure that the ink holds 800 bytes.
  static uint8_t At(const std::vector<uint8_t>& ink, int32_t x, int32_t y) { return ink[size_t(y) * 40 + x]; }

  TKRExeDM engine;
  // Declared after the engine it points to, so it is destroyed first.
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

struct ColourCase {
  int32_t colour;
  uint8_t ink;
};

// The ink byte is 0xC0 plus the colour's low three bits moved up by two, the next two bits at the
// bottom and bit 5 in place: 7 gives 0xC0 + 0x1C = 0xDC, 24 gives 0xC3 and 63 fills all eight
// bits. Higher bits drop out, so 64 + 5 is drawn as 5, 0xD4.
TEST_F(LineInk, EachColourBecomesItsInkByteInTheSavedPage) {
  const ColourCase cases[] = {{63, 0xFF}, {0, 0xC0},  {1, 0xC4},  {2, 0xC8},  {3, 0xCC}, {4, 0xD0},
                              {8, 0xC1},  {16, 0xC2}, {24, 0xC3}, {32, 0xE0}, {7, 0xDC}, {64 + 5, 0xD4}};
  for (const ColourCase& c : cases) {
    // Wipes the previous colour's line, so each check sees only the ink of its own run.
    std::fill_n(engine.ink.ActiveInkMap, 800, uint8_t{0});
    // Board (-10, 1) .. (10, 1) is map row 9 from column 10 to 30.
    tree.Ran("P" + std::to_string(c.colour), "y = Line(-10, 1, 10, 1, " + std::to_string(c.colour) + ", 2);");
    const std::vector<uint8_t> ink = SavedInk();
    ASSERT_EQ(ink.size(), 800u);
    EXPECT_EQ(At(ink, 15, 9), c.ink) << c.colour;
    EXPECT_EQ(At(ink, 25, 9), c.ink) << c.colour;
    EXPECT_EQ(At(ink, 1, 9), 0) << c.colour;
    EXPECT_EQ(At(ink, 15, 2), 0) << c.colour;
  }
  EXPECT_EQ(tree.reports.errors, std::vector<std::string>{});
}

// Calls in one script share the end point, colour and width. `b` goes on from (-4, 5) in the
// colour 24 given to `a`; `c` names both ends, so it takes over only colour and width.
TEST_F(LineInk, TwoArgumentsContinueFromTheLastEndPointWithItsColourAndWidth) {
  // Map row 5 from column 4 to 16, then on to 26; then column 10 from row 12 to 18.
  tree.Ran("P", "a = Line(-16, 5, -4, 5, 24, 2); b = Line(6, 5); c = Line(-10, -2, -10, -8);");
  const std::vector<uint8_t> ink = SavedInk();
  ASSERT_EQ(ink.size(), 800u);
  // Spans the joint at column 16, so a gap between the two lines would be found.
  for (int32_t x = 6; x < 25; ++x) EXPECT_EQ(At(ink, x, 5), 0xC3) << x;
  EXPECT_EQ(At(ink, 30, 5), 0);
  EXPECT_EQ(At(ink, 10, 9), 0);
  EXPECT_EQ(At(ink, 10, 15), 0xC3);  // the next line starts anew with the same colour and width
  EXPECT_EQ(At(ink, 20, 15), 0);
}

// Board y 0 is map row 10. Row 2 must keep its 0xFF, which tells erasing along the line from
// clearing the page.
TEST_F(LineInk, ANegativeColourErases) {
  std::fill_n(engine.ink.ActiveInkMap, 800, uint8_t{0xFF});
  // The map was filled directly and not by drawing, so the cache is marked as changed by hand.
  engine.ink.ActiveCache->dirty = true;
  tree.Ran("P", "y = Line(-16, 0, 16, 0, -1, 2);");
  const std::vector<uint8_t> ink = SavedInk();
  ASSERT_EQ(ink.size(), 800u);
  EXPECT_EQ(At(ink, 20, 10), 0);
  EXPECT_EQ(At(ink, 20, 2), 0xFF);
}

TEST_F(LineInk, ALineInAGroupIsMappedToTheBoard) {
  // The group's centre is board (8, 2), twice the size: its (-2, 0.5) .. (2, 0.5) is board (4, 3) .. (12, 3),
  // map row 7 from column 24 to 32, and the width doubles.
  TObj& group = tree.Part("G", "");
  group.width = 10;
  group.height = 10;
  group.x = 8;
  group.y = 2;
  group.scaleX = group.scaleY = 2;
  tree.Part("P", "y = Line(-2, 0.5, 2, 0.5, 63, 1);", kindControl, &group);
  tree.Run(*group.children.begin()->get());
  const std::vector<uint8_t> ink = SavedInk();
  ASSERT_EQ(ink.size(), 800u);
  EXPECT_EQ(At(ink, 3, 7), 0);
  // Coordinates taken without the group would put the line in columns 18 to 22, outside this
  // range.
  for (int32_t x = 25; x < 32; ++x) EXPECT_EQ(At(ink, x, 7), 0xFF) << x;
  EXPECT_EQ(At(ink, 37, 7), 0);
}

// 1e300 fits no pixel index, and stepping along the full length would not end in practice. Cut to
// the board, the line fills row 9 from edge to edge.
TEST_F(LineInk, FarCoordinatesAreClippedBeforeTheWalk) {
  tree.Ran("P", "a = Line(-1e300, 1, 1e300, 1, 63, 2);");
  const std::vector<uint8_t> ink = SavedInk();
  ASSERT_EQ(ink.size(), 800u);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(At(ink, x, 9), 0xFF) << x;
}

}  // namespace
}  // namespace quillory::partactions_test
