// The pop-up hint and the help-hint window: the text rules alone, the hint window on faked monitors with
// the test clock, and both in the full program's board window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "platform/Textengine.h"
#include "shell/Hintwindow.h"
#include "shell/Hintwinf.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::hintwindow_test {
namespace {

// --- The text rules ---

constexpr char kToolHint[] = "ペン\n線を描きます。";
// The literals are split after the marker because a hex escape takes as many hex digits as follow
// it. Unsplit, the B of "Board" would join "\x07" and make one character, 0x7B.
constexpr char kRootName[] = "\x07" "Board (0/1)";
constexpr char kPartName[] = "\t" "Board.Part (0/1)";
constexpr char kRootMemo[] = "\x08" "Board (0/1)\nThe board's memo";
constexpr char kPartMemo[] = "\x0B" "Board.Part (0/1)\nThe part's memo";
constexpr char kNoHint[] = "\x0C" "Never shown";

// One raw hint and its row of the table: shown[n] is the text expected at level n, so a row needs
// eight entries.
struct LevelCase {
  const char* raw;
  // What levels 0 to 7 show; nullptr for nothing.
  std::vector<const char*> shown;
};

// Level 1 shows a memo without its name line, level 2 the names with their memos, level 3 the
// unmarked hints. Level 4 is 1 and 3 together, levels 5 to 7 are 2 and 3 together. The "\x0C"
// marker hides a hint at all eight levels.
TEST(HintTextTest, EachLevelShowsItsMarkedAndUnmarkedHints) {
  const char* tool = "ペン\n線を描きます。";
  const char* rootName = "Board (0/1)";
  const char* partName = "Board.Part (0/1)";
  const char* rootMemo = "Board (0/1)\nThe board's memo";
  const char* partMemo = "Board.Part (0/1)\nThe part's memo";
  const std::vector<LevelCase> cases = {
      //              0        1                   2         3        4                   5 6 7
      {kToolHint, {nullptr, nullptr, nullptr, tool, tool, tool, tool, tool}},
      {kRootName, {nullptr, nullptr, rootName, nullptr, nullptr, rootName, rootName, rootName}},
      {kPartName, {nullptr, nullptr, partName, nullptr, nullptr, partName, partName, partName}},
      {kRootMemo, {nullptr, "The board's memo", rootMemo, nullptr, "The board's memo", rootMemo, rootMemo, rootMemo}},
      {kPartMemo, {nullptr, "The part's memo", partMemo, nullptr, "The part's memo", partMemo, partMemo, partMemo}},
      {kNoHint, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const LevelCase& c : cases) {
    // The marker is parsed once and the level applied afterwards, so one MarkedHint has to serve
    // the eight levels without being changed by HintForLevel.
    const MarkedHint hint = ReadHintText(c.raw);
    for (int32_t level = 0; level < 8; ++level) {
      const std::optional<std::string> shown = HintForLevel(hint, level);
      const char* expected = c.shown[static_cast<size_t>(level)];
      // The null rows need their own branch: comparing a std::string with a null const char* is
      // undefined.
      if (expected == nullptr)
        EXPECT_FALSE(shown) << c.raw << " at level " << level << ": " << shown.value_or("");
      else
        EXPECT_EQ(shown.value_or("(none)"), expected) << c.raw << " at level " << level;
    }
  }
}

// Blanks after the marker and at the end go, while the break between name and memo stays. A marker
// with a blank before it is no longer the first character, so that hint counts as unmarked; an
// empty hint does too.
TEST(HintTextTest, TheMarkerGoesWithTheBlanksAroundIt) {
  EXPECT_EQ(ReadHintText("\x08  Name\nMemo \r\n").text, "Name\nMemo");
  EXPECT_EQ(ReadHintText("\x08  Name\nMemo").mark, HintMark::MarkedWithMemo);
  EXPECT_EQ(ReadHintText(" \x08Name").mark, HintMark::Unmarked) << "only the first character marks";
  EXPECT_EQ(ReadHintText("").mark, HintMark::Unmarked);
}

// A paragraph ends at a line that is empty or holds only blanks. A break may be a real newline, CR
// LF or the two characters backslash and n, in any mixture. Written breaks inside the kept
// paragraph stay as they were, since the line layout turns them into lines later. A line with just
// a dot is not empty, and a lone backslash at the end is plain text.
TEST(HintTextTest, OnlyTheFirstParagraphIsKept) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"first\n\nsecond", "first"},
      {"first\nsecond", "first\nsecond"},
      {"first\\n\\nsecond", "first"},
      {"first\\n\nsecond", "first"},
      {"first \n \t\nsecond", "first"},
      {"first\r\n\r\nsecond", "first"},
      {"first\n.\nsecond", "first\n.\nsecond"},
      {"first\\nsecond\\n x\\nthird", "first\\nsecond\\n x\\nthird"},
      {"trailing  \n", "trailing"},
      {"a\\", "a\\"},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(FirstHintParagraph(text), kept) << text;
}

// Fixed widths make the wrapping independent of installed fonts: 32 ordinary characters fill the
// 320 pixels exactly, and a W with its 400 is wider than a whole line.
int32_t TenPixels(char32_t c) { return c == U'W' ? 400 : 10; }

std::vector<std::string> LinesOf(const std::string& text) { return LayOutHintText(text, TenPixels).lines; }

TEST(HintTextTest, LinesBreakAtBreaksAndWrapBefore320Pixels) {
  // 32 x 10 = 320, the widest line still allowed; one more character would make 330 and has to
  // start the next line.
  const std::string full(32, 'a');
  EXPECT_EQ(LinesOf(full), std::vector{full}) << "exactly 320 pixels fit";
  EXPECT_EQ(LinesOf(full + "b"), (std::vector<std::string>{full, "b"})) << "the character that overflows moves";
  // Newline, written backslash-n, CR LF and a lone CR are one break apiece. Were CR LF counted as
  // two, an empty line would appear between c and d.
  EXPECT_EQ(LinesOf("a\nb\\nc\r\nd\re"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(LinesOf("a\tb"), std::vector<std::string>{"a b"});
  EXPECT_EQ(LinesOf("aWb"), (std::vector<std::string>{"a", "W", "b"})) << "a too wide character stands alone";
  EXPECT_EQ(LinesOf("Wb\nW"), (std::vector<std::string>{"W", "b", "W"})) << "and makes no empty line before it";
  // Empty text still lays out as one empty line, so an empty hint has to be held back elsewhere,
  // before the window shows.
  EXPECT_EQ(LinesOf(""), std::vector<std::string>{""});
  EXPECT_EQ(LinesOf("ペン\n線"), (std::vector<std::string>{"ペン", "線"}));
  // The widest line decides the hint's width, not the first or last: the lines are 30, 320 and 10
  // pixels wide.
  const HintLines lines = LayOutHintText("abc\n" + full + "b", TenPixels);
  EXPECT_EQ(lines.widest, 320);
  EXPECT_EQ(lines.lines.size(), 3u);
}

// The right edge is the widest line plus 16, which with the left edge at 8 leaves 8 pixels of
// margin in the width: 100 gives 8 to 116. The bottom is (text size + 2) per line plus 6: 3 x 17 +
// 6 = 57 and 3 x 22 + 6 = 72.
TEST(HintTextTest, TheRectangleHoldsTheLinesWithTheirMargins) {
  HintLines lines;
  lines.lines = {"a", "b", "c"};
  lines.widest = 100;
  EXPECT_EQ(HintRect(lines, 15), (TRect{8, 2, 116, 57}));
  EXPECT_EQ(HintRect(lines, 20), (TRect{8, 2, 116, 72}));
}

// x and y are the cursor's position on the screen; expected is the hint's final rectangle, with
// exclusive right and bottom edges.
struct PlaceCase {
  const char* name;
  int32_t x, y;
  TRect expected;
};

// A 108 x 57 hint (8, 2, 116, 59) on a work area of (0, 0, 1280, 984).
TEST(HintTextTest, TheHintIsPushedIntoTheWorkAreaAndOpensLeftRatherThanCoverTheCursor) {
  // The hint is first moved by (x, y + 28), so a cursor at (100, 100) gives 108 and 130. Then it
  // is pushed inside the work area: at x 1250 it would span 1258 to 1366 and lands on 1172 to
  // 1280. Only if it then covers the cursor does it open to the left, its right edge 8 pixels
  // before it: 1250 - 8 = 1242. With the cursor at (100, 930) the push up reaches the cursor's
  // height, but the left edge at 108 already clears it.
  const TRect hint{8, 2, 116, 59};
  const TRect work{0, 0, 1280, 984};
  const std::vector<PlaceCase> cases = {
      {"below the cursor", 100, 100, {108, 130, 216, 187}},
      {"pushed from the right edge", 1250, 100, {1172, 130, 1280, 187}},
      {"pushed up from the bottom", 100, 960, {108, 927, 216, 984}},
      {"pushed from the left of a work area", -20, 100, {0, 130, 108, 187}},
      {"bottom-right corner: left of the cursor", 1250, 960, {1134, 927, 1242, 984}},
      {"pushed up but clear of the cursor", 100, 930, {108, 927, 216, 984}},
  };
  for (const PlaceCase& c : cases) EXPECT_EQ(PlaceHintRect(hint, c.x, c.y, work), c.expected) << c.name;
}

// --- The hint window on faked monitors with the test clock ---

class HintEngine final : public TKRExeDM {
 public:
  // The previous engine is read in the initializer, before the body replaces it; the other order
  // would save this object and restore a dangling pointer.
  HintEngine() : previous_(ExeDM()) { InstallExeDM(this); }
  ~HintEngine() override { InstallExeDM(previous_); }

 private:
  // Not owned, only put back by the destructor.
  TKRExeDM* previous_;
};

// The tests drive the hint window by hand: the pointer and monitors come from the faked host, the
// time from the manual clock, and the timer handlers are called directly. Window and source are
// members of the fixture, so a test starts with fresh ones.
class HintWindowTest : public ::testing::Test {
 protected:
  HintWindowTest() {
    // Two monitors side by side; the board window is on the second, whose task bar takes 40 pixels.
    ui.monitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}, {{1280, 0, 2560, 1024}, {1280, 0, 2560, 984}}};
    // Placement follows the board window's monitor, so expected rectangles are cut at 2560 and
    // 984, the work area of the second monitor.
    window.MonitorIndex = 1;
    // At level 5 marked and unmarked hints both show, so tests that are not about levels are not
    // held back by one.
    window.HintLevel = 5;
    engine.Settings.HintDelay = 600;
    ui.pointer = {1400, 100};
    source.setToolTip(QString::fromUtf8(kToolHint));
    source.show();
  }

  TMyHintWindow& Hint() { return *window.HintWindow; }
  // The class library's request: the pointer rested on `widget`.
  void Request(QWidget& widget) {
    // The local point is a dummy; the global one is taken from the faked pointer, so a test that
    // moves the pointer has to do it before the request.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(ui.pointer.x, ui.pointer.y));
    QApplication::sendEvent(&widget, &help);
  }
  // The request once the delay has passed.
  void Shown(QWidget& widget) {
    // With the 600 ms delay the retry timer waits 400, as 200 ms of rest have passed by the
    // request. The manual clock does not drive a QTimer, so its handler is called here once the
    // time is reached.
    Request(widget);
    clock.Advance(400);
    Hint().RetryTimerTimer();
  }
  // Only the global position varies; the local one stays at (1, 1). The button is passed both as
  // the one that changed and as the one held.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, QPointF(1, 1), QPointF(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(&source, &event);
  }
  TRect Geometry() {
    // QRect's right() and bottom() name the last pixel inside, while TRect's edges are exclusive,
    // hence the + 1.
    const QRect g = Hint().geometry();
    return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  }

  // Members are destroyed in reverse order, so window and source go while the engine is still
  // installed and the faked host and clock still exist. Keep these three declared first.
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  HintEngine engine;
  TMainForRunF window;
  QWidget source;
};

// A delay of 600 ms counts from the pointer's rest, 200 ms before the first request.
TEST_F(HintWindowTest, TheFirstHintShowsOnceTheDelayHasPassed) {
  Request(source);
  EXPECT_FALSE(Hint().isVisible());
  ASSERT_TRUE(Hint().RetryTimer.isActive());
  // 600 - 200 = 400. A handler call that comes too early must not show the hint but wait for the
  // rest: after 399 ms it restarts with an interval of 1.
  EXPECT_EQ(Hint().RetryTimer.interval(), 400);
  clock.Advance(399);
  Hint().RetryTimerTimer();
  EXPECT_FALSE(Hint().isVisible());
  EXPECT_EQ(Hint().RetryTimer.interval(), 1);
  clock.Advance(1);
  Hint().RetryTimerTimer();
  EXPECT_TRUE(Hint().isVisible());
  EXPECT_EQ(Hint().Text, "ペン\n線を描きます。");
  EXPECT_EQ(Hint().Lines.lines, (std::vector<std::string>{"ペン", "線を描きます。"}));
  EXPECT_FALSE(Hint().RetryTimer.isActive());
}

TEST_F(HintWindowTest, ANewHintWaitsForTheDelayAgain) {
  Shown(source);
  ASSERT_TRUE(Hint().isVisible());
  // The long pause lies between the cancel and the next request, so it must not count towards the
  // new hint's delay.
  Hint().CancelHint();
  source.setToolTip("Other");
  clock.Advance(100000);
  Request(source);
  EXPECT_FALSE(Hint().isVisible()) << "the tick restarts with the first request after a hint";
}

// Levels above 7 count as 0 in the full program; the player takes the level as it is.
TEST_F(HintWindowTest, TheWindowsLevelFiltersTheHint) {
  const std::vector<std::tuple<int8_t, const char*, bool>> cases = {
      {3, kToolHint, true}, {1, kToolHint, false}, {1, kPartMemo, true},
      {8, kToolHint, false}, {0, kPartMemo, false}, {7, kNoHint, false},
      // Nothing left to read shows no empty box.
      {3, " \t", false},
  };
  for (const auto& [level, text, shows] : cases) {
    // The field is set directly because SetHintLevel also switches the window's ShowHint; here the
    // level alone should decide.
    window.HintLevel = level;
    source.setToolTip(QString::fromUtf8(text));
    // Without the cancel, a hint left from the case before could pass for this one's.
    Hint().CancelHint();
    Shown(source);
    EXPECT_EQ(Hint().isVisible(), shows) << int{level} << " " << text;
  }
  // The flag is shared by the whole program and the fixture does not restore it, so it goes back
  // as soon as the hint has been requested.
  ModeFlags().player = true;
  window.HintLevel = 8;
  source.setToolTip(QString::fromUtf8(kToolHint));
  Hint().CancelHint();
  Shown(source);
  ModeFlags().player = false;
  EXPECT_TRUE(Hint().isVisible()) << "the player shows every hint above level 4";
}

TEST_F(HintWindowTest, AHintShowsItsFirstParagraphWrappedAt320Pixels) {
  const std::string longLine(60, 'M');
  source.setToolTip(QString::fromStdString(longLine + "\n\nSecond paragraph"));
  Shown(source);
  ASSERT_TRUE(Hint().isVisible());
  EXPECT_EQ(Hint().Text, longLine);
  ASSERT_GE(Hint().Lines.lines.size(), 2u);
  // The same face and size as the hint's own text, so the widths measured here can be held against
  // its wrapping. The lines depend on the real font, and the checks therefore test limits instead
  // of fixed texts.
  const platform::TextFont font{"ＭＳ Ｐゴシック", window.TextSize};
  int32_t widest = 0;
  for (const std::string& line : Hint().Lines.lines) {
    const int32_t width = platform::TextWidth(font, line);
    EXPECT_LE(width, kHintWrapWidth) << line;
    widest = std::max(widest, width);
  }
  // Joining the first two lines shows that wrapping neither drops nor adds a character. The
  // comparison is cut to the shorter length, so it holds whether 60 letters need two lines or
  // more.
  const std::string joined = Hint().Lines.lines[0] + Hint().Lines.lines[1];
  EXPECT_EQ(joined.substr(0, longLine.size()), longLine.substr(0, joined.size()));
  // The next character is an M too, so a line that would still fit with one more was broken too
  // early.
  EXPECT_GT(platform::TextWidth(font, Hint().Lines.lines[0] + "M"), kHintWrapWidth)
      << "a line holds what fits";
  // The layout adds up single character widths, while TextWidth measures the whole line, so a
  // small difference is allowed.
  EXPECT_NEAR(Hint().Lines.widest, widest, 2);
}

TEST_F(HintWindowTest, TheHintOpensBelowTheCursorOnTheBoardWindowsMonitor) {
  Shown(source);
  ASSERT_TRUE(Hint().isVisible());
  // 128 is the pointer's 100 plus the 28 pixels that keep the hint below the cursor; the
  // rectangle's own top of 2 makes it 130.
  const TRect rect = HintRect(Hint().Lines, window.TextSize);
  EXPECT_EQ(Geometry(), Shifted(rect, 1400, 128));
  EXPECT_EQ(Hint().RememberedPoint, QPoint(1400, 100));
}

TEST_F(HintWindowTest, NearTheCornerOfTheWorkAreaTheHintIsPushedInAndOpensLeftOfTheCursor) {
  ui.pointer = {2550, 970};
  Shown(source);
  ASSERT_TRUE(Hint().isVisible());
  const TRect rect = HintRect(Hint().Lines, window.TextSize);
  // Pushing alone would put the hint over the pointer at (2550, 970), so its right edge goes to
  // 2550 - 8 = 2542 and its bottom stays at 984.
  EXPECT_EQ(Geometry(), (TRect{2550 - rect.Width() - 8, 984 - rect.Height(), 2542, 984}));

  // The text is unchanged, so the rectangle measured above still applies. At height 100 the hint
  // starts 30 pixels below the pointer, and the push to the left cannot cover it.
  Hint().CancelHint();
  ui.pointer = {2550, 100};
  Shown(source);
  EXPECT_EQ(Geometry(), (TRect{2560 - rect.Width(), 130, 2560, 130 + rect.Height()}))
      << "pushed from the right edge, still clear of the cursor";
}

TEST_F(HintWindowTest, ASmallMoveKeepsTheHintForThatMoveOnly) {
  Shown(source);
  ASSERT_TRUE(Hint().isVisible());
  // Four pixels are tolerated, five are not. The first tolerated move also clears RememberedPoint,
  // which uses the tolerance up.
  Send(QEvent::MouseMove, QPoint(1404, 100));
  EXPECT_TRUE(Hint().isVisible());
  EXPECT_EQ(Hint().RememberedPoint, QPoint(TMyHintWindow::kNoPoint, TMyHintWindow::kNoPoint));
  // Qt hands a mouse move that a widget ignores on to its parent, so one movement can arrive twice
  // at the same place. The repeat must not end the hint, but the next real move does, even by one
  // pixel.
  Send(QEvent::MouseMove, QPoint(1404, 100));
  EXPECT_TRUE(Hint().isVisible()) << "the same move handed on to a parent";
  Send(QEvent::MouseMove, QPoint(1405, 100));
  EXPECT_FALSE(Hint().isVisible());
}

TEST_F(HintWindowTest, PressesKeysAFarMoveAndTheHidePauseEndTheHint) {
  // Every entry has to end a visible hint by itself. The move goes 5 pixels down, just past the
  // tolerance, and the hide pause is 30000 ms, tested one millisecond short and then exactly.
  const std::vector<std::pair<const char*, std::function<void()>>> endings = {
      {"move 5 pixels down", [this] { Send(QEvent::MouseMove, QPoint(1400, 105)); }},
      {"left press", [this] { Send(QEvent::MouseButtonPress, QPoint(1400, 100), Qt::LeftButton); }},
      {"right press", [this] { Send(QEvent::MouseButtonPress, QPoint(1400, 100), Qt::RightButton); }},
      {"middle press", [this] { Send(QEvent::MouseButtonPress, QPoint(1400, 100), Qt::MiddleButton); }},
      {"key",
       [this] {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
         QApplication::sendEvent(&source, &key);
       }},
      {"hide pause",
       [this] {
         clock.Advance(29999);
         Hint().HideTimerTimer();
         EXPECT_TRUE(Hint().isVisible()) << "29999 ms";
         clock.Advance(1);
         Hint().HideTimerTimer();
       }},
      {"cancel", [] { ShellService().CancelHint(); }},
      {"suspend", [] { ShellService().SuspendHints(true); }},
  };
  for (const auto& [name, ending] : endings) {
    // Cleared so that the point kept by one ending cannot influence the next round.
    Hint().RememberedPoint = QPoint(TMyHintWindow::kNoPoint, TMyHintWindow::kNoPoint);
    Shown(source);
    ASSERT_TRUE(Hint().isVisible()) << name;
    // Painting the hint stores this anchor; it is set by hand so that the round does not depend on
    // a paint having happened.
    window.hintAnchorX = 1400;
    ending();
    EXPECT_FALSE(Hint().isVisible()) << name;
    // The suspend ending leaves hints switched off, and this lifts it again before anything else
    // asks for one.
    ShellService().SuspendHints(false);
  }
}

TEST_F(HintWindowTest, NoHintWhileHintsAreSuspendedAButtonIsHeldOrAPartIsInserted) {
  // Each function switches its block on or off, so the loop can show that the hint is missing with
  // it and returns without it. In the faked button state 1 is left, 2 is right and 4 is middle.
  const std::vector<std::pair<const char*, std::function<void(bool)>>> blocks = {
      {"suspended", [](bool on) { ShellService().SuspendHints(on); }},
      {"left button", [this](bool on) { ui.mouseButtons = on ? 1 : 0; }},
      {"right button", [this](bool on) { ui.mouseButtons = on ? 2 : 0; }},
      {"inserting", [this](bool on) { engine.SetInsertBusy(on); }},
  };
  for (const auto& [name, block] : blocks) {
    Hint().CancelHint();
    block(true);
    Shown(source);
    EXPECT_FALSE(Hint().isVisible()) << name;
    block(false);
    // The second request under otherwise equal conditions proves that the block, and not the delay
    // or the level, held the hint back.
    Hint().CancelHint();
    Shown(source);
    EXPECT_TRUE(Hint().isVisible()) << name << " over";
  }
  Hint().CancelHint();
  ui.mouseButtons = 4;
  Shown(source);
  EXPECT_TRUE(Hint().isVisible()) << "the middle button does not hold hints back";
}

TEST_F(HintWindowTest, LevelZeroSwitchesTheBoardWindowsOwnHintsOff) {
  window.setToolTip(QString::fromUtf8(kToolHint));
  window.SetHintLevel(0);
  EXPECT_FALSE(window.ShowHint);
  // SetHintLevel(0) cleared both the level and ShowHint. Raising only the level leaves ShowHint as
  // the one reason for the board window's own hint to stay away.
  window.HintLevel = 5;
  Shown(window);
  EXPECT_FALSE(Hint().isVisible());
  Shown(source);
  EXPECT_TRUE(Hint().isVisible()) << "other windows' hints follow the level alone";
  window.SetHintLevel(3);
  EXPECT_TRUE(window.ShowHint);
}

// The frame runs along the edges, the text is black, and the hint's place becomes the anchor the
// pointer watch compares with.
TEST_F(HintWindowTest, ThePaintedHintHasItsFrameTextAndAnchor) {
  source.setToolTip("WWWW");
  Shown(source);
  ASSERT_TRUE(Hint().isVisible());
  // A value no pointer here has, so the later check shows that the paint wrote the anchor.
  window.hintAnchorX = -1000;
  // grab() paints the widget at once, without waiting for the event loop, and so also runs the
  // code that stores the anchor.
  const QImage image = Hint().grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 0), Qt::black);
  EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), Qt::black);
  EXPECT_NE(image.pixelColor(image.width() / 2, image.height() - 2), Qt::black) << "inside the frame";
  int32_t dark = 0;
  // The loops stay clear of the frame, so the dark pixels counted can only come from the text.
  for (int y = 4; y < image.height() - 2; ++y)
    for (int x = 4; x < image.width() - 4; ++x) dark += image.pixelColor(x, y).lightness() < 64;
  EXPECT_GT(dark, 20);
  EXPECT_EQ(window.hintAnchorX, 1400);
  EXPECT_EQ(window.hintAnchorY, 100);
  EXPECT_NE(ShellService().HintWindowHandle(), 0u);
}

// --- The help-hint window ---

TEST_F(HintWindowTest, TheHelpHintWindowMirrorsTheHintUnderThePointerInsteadOfPoppingItUp) {
  THintWinF& help = *window.HintWinF;
  ShellService().ShowHelpHintWindow();
  ASSERT_TRUE(help.isVisible());
  EXPECT_EQ(help.windowTitle(), "ヒント");
  EXPECT_EQ(help.Memo->objectName(), "Memo");
  EXPECT_EQ(help.Memo->toPlainText(), "") << "the form's own hint is empty";

  // The window mirrors hints whatever the level: at 0 the memo below still receives the text, name
  // line included.
  window.HintLevel = 0;
  // The blank and control character added at the end have to be trimmed like the marker in front.
  source.setToolTip(QString::fromUtf8(kPartMemo) + " \x01");
  Send(QEvent::MouseMove, QPoint(1400, 100));
  EXPECT_EQ(help.Memo->toPlainText().toStdString(), "Board.Part (0/1)\nThe part's memo");
  Shown(source);
  EXPECT_FALSE(Hint().isVisible()) << "no pop-up while the window is open";

  // The child lives on the stack although it has a parent. It is destroyed at the end of the test,
  // before source, and takes itself off the parent's list, so it is not deleted twice.
  QWidget child(&source);
  Send(QEvent::MouseMove, QPoint(1402, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1403, 100), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  source.setToolTip("Parent's hint");
  QApplication::sendEvent(&child, &move);
  EXPECT_EQ(help.Memo->toPlainText(), "Parent's hint") << "a widget without a hint shows its parent's";

  help.hide();
  source.setToolTip("Later");
  Send(QEvent::MouseMove, QPoint(1410, 100));
  EXPECT_EQ(help.Memo->toPlainText(), "Parent's hint") << "a hidden window keeps its text";
}

TEST_F(HintWindowTest, ShrinkingTheHelpHintWindowAwayHidesItAndSwitchesHintsOff) {
  THintWinF& help = *window.HintWinF;
  // 10 pixels are still enough in both directions; falling below that in one of them closes the
  // window.
  const std::vector<std::tuple<int, int, bool>> sizes = {{10, 10, true}, {9, 200, false}, {200, 9, false}};
  for (const auto& [w, h, stays] : sizes) {
    // A round that hides the window leaves the level at 0, so level and size are set anew before
    // the next shrink.
    window.SetHintLevel(4);
    ShellService().ShowHelpHintWindow();
    help.resize(200, 200);
    ASSERT_TRUE(help.isVisible());
    help.resize(w, h);
    EXPECT_EQ(help.isVisible(), stays) << w << " x " << h;
    EXPECT_EQ(window.HintLevel, stays ? 4 : 0) << w << " x " << h;
    // The level is also kept in bits 20 to 23 of the option word, which has to follow when the
    // window switches hints off.
    EXPECT_EQ((window.OptionWordB >> 20) & 0x0F, stays ? 4u : 0u);
  }
}

TEST_F(HintWindowTest, TheHelpHintWindowsMemoIsTwoPixelsAboveTheTextSize) {
  window.HintWinF->SetTextSize(20);
  EXPECT_EQ(window.HintWinF->Memo->font().pixelSize(), 22);
}

TEST_F(HintWindowTest, ThePlayerHasNoHelpHintWindow) {
  // The constructor decides by these flags whether the help-hint window is made, so they are set
  // before the window is built and restored right after it.
  ModeFlags().player = true;
  ModeFlags().EditingTools = false;
  TMainForRunF player;
  ModeFlags().player = false;
  ModeFlags().EditingTools = true;
  EXPECT_EQ(player.HintWinF, nullptr);
  EXPECT_NE(player.HintWindow, nullptr);
}

// --- Readable as they show ---

// The pen button's hint while the figure pen is chosen: the longest hint the tool bar gives.
constexpr char kLongHint[] =
    "ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F9ｷｰ)\n作図はドラッグで図形を作成するか１点ごとのｸﾘｯｸで図形を作ります。"
    "1点ごとのｸﾘｯｸの場合は図形を閉じるか同じ点のｸﾘｯｸで終了です。最初のﾄﾞﾗｯｸﾞは円や四角を作成します。"
    "作図中のﾄﾞﾗｯｸﾞは進行方向ならば作図終了または矢印を作成,内側なら円弧,手前なら取り消しになります。";

// What of the painted hint cannot be read by the hint font's metrics: a line running into the frame on
// the right, or a line's cell reaching the frame's bottom row.
std::vector<std::string> HintTextFaults(const TMyHintWindow& hint, int32_t textSize) {
  const platform::TextFont font{"ＭＳ Ｐゴシック", textSize};
  // The font's cell height need not equal the line step of textSize + 2, so the last line can
  // reach the frame although the steps add up.
  const int32_t cell = platform::FontMetrics(font).height;
  std::vector<std::string> faults;
  for (size_t i = 0; i < hint.Lines.lines.size(); ++i) {
    const std::string& line = hint.Lines.lines[i];
    // The paint writes line i from (4, (textSize + 2) * i + 4); the frame is the outermost pixels.
    const int32_t right = 4 + platform::TextWidth(font, line);
    const int32_t bottom = (textSize + 2) * static_cast<int32_t>(i) + 4 + cell;
    // The right end is exclusive and the frame is column width - 1. In a hint 108 wide a line may
    // end at 107: its last pixel is 106, next to the frame.
    if (right > hint.width() - 1)
      faults.push_back("line " + std::to_string(i) + " ends at " + std::to_string(right) + " in a hint " +
                       std::to_string(hint.width()) + " wide");
    if (bottom > hint.height() - 1)
      faults.push_back("line " + std::to_string(i) + " ends at row " + std::to_string(bottom) +
                       " in a hint " + std::to_string(hint.height()) + " high");
  }
  // An empty list means that the text is readable; otherwise the entries tell by how much a line
  // misses.
  return faults;
}

TEST_F(HintWindowTest, ALongJapaneseHintFitsInsideItsFrameAtEveryTextSize) {
  source.setToolTip(QString::fromUtf8(kLongHint));
  for (const int32_t textSize : {9, 15, 24, 40}) {
    SCOPED_TRACE(textSize);
    window.SetTextSize(textSize);
    Hint().CancelHint();
    // The hint is reopened at the same pointer position for the next size, so the remembered point
    // is cleared along with the old hint.
    Hint().RememberedPoint = QPoint(TMyHintWindow::kNoPoint, TMyHintWindow::kNoPoint);
    Shown(source);
    ASSERT_TRUE(Hint().isVisible());
    // The text has a single break of its own, so more than three lines show that wrapping took
    // place and the fit is tested on wrapped lines.
    ASSERT_GT(Hint().Lines.lines.size(), 3u) << "the hint wraps";
    EXPECT_EQ(HintTextFaults(Hint(), textSize), std::vector<std::string>{});
    EXPECT_EQ(testing::LayoutFaults(Hint()), std::vector<std::string>{});
  }
}

// The help-hint window at the size it opens with, showing the long hint at the usual and a large text
// size: its memo fills it and wraps the text.
TEST_F(HintWindowTest, TheHelpHintWindowCanBeReadWithALongJapaneseHint) {
  // Returns a factory, so that the form is built only when the check asks for it. The size is
  // captured by value because the inner function outlives this call.
  const auto helpHint = [this](int32_t textSize) {
    return [this, textSize] {
      auto form = std::make_unique<THintWinF>(window);
      form->SetTextSize(textSize);
      form->setToolTip(QString::fromUtf8(kLongHint));
      return std::unique_ptr<QWidget>(std::move(form));
    };
  };
  testing::ExpectFormsReadable(
      {{"THintWinF text size 15", helpHint(15)}, {"THintWinF text size 40", helpHint(40)}});
}

// --- In the full program ---

constexpr char kHintBoardFile[] = QUILLORY_FIXTURES "/whiteboard/inked_board.bhn";

// Closes every modal window as soon as it is shown, for as long as it lives.
class ModalCloser {
 public:
  // With interval 0 the timer fires whenever an event loop runs, including the nested loop of a
  // modal dialog. That is what ends a box while the call that opened it is still waiting.
  ModalCloser() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Here the hint passes through the whole program: a real board is opened, the tool bar supplies
// the text, and timer ticks are run by hand.
class ProgramHintTest : public testing::ProgramServicesTest {
 protected:
  // One tick stands for 10 ms; the clock moves first so that the tick's work sees the new time.
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }
  testing::ManualClock clock;
};

TEST_F(ProgramHintTest, AToolBarButtonShowsItsHintAtLevelThree) {
  auto board = testing::OpenShownBoard(kHintBoardFile);
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  TKRExeDM& engine = *ExeDM();
  engine.ShowToolbar(true, true);
  const int32_t slot = engine.FindButtonSlot(13);
  // A negative slot means the button is not on the bar and must not be used as an index below.
  ASSERT_GE(slot, 0);
  const TRect& r = engine.ButtonRects[slot];
  const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The cursor is moved as well as the event sent, so code that asks for the pointer's position
  // finds the same place as code that gets the move.
  QCursor::setPos(window.mapToGlobal(at));
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(window.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  Step(1);
  // The buttons are not widgets of their own: the board window's tool tip takes the text of the
  // button under the pointer.
  const std::string hint = window.toolTip().toStdString();
  ASSERT_FALSE(hint.empty());
  ASSERT_EQ(ReadHintText(hint).mark, HintMark::Unmarked) << "a tool's hint";

  window.SetHintLevel(1);
  QHelpEvent request(QEvent::ToolTip, at, window.mapToGlobal(at));
  QApplication::sendEvent(&window, &request);
  // The whole delay is more than the request needs, so when no hint follows, the level is the
  // reason.
  clock.Advance(static_cast<uint64_t>(engine.Settings.HintDelay));
  window.HintWindow->RetryTimerTimer();
  EXPECT_FALSE(window.HintWindow->isVisible()) << "level 1 shows part memos only";

  window.SetHintLevel(3);
  // The same request is sent again with only the level changed, so the two results can be compared
  // directly.
  QApplication::sendEvent(&window, &request);
  clock.Advance(static_cast<uint64_t>(engine.Settings.HintDelay));
  window.HintWindow->RetryTimerTimer();
  ASSERT_TRUE(window.HintWindow->isVisible());
  EXPECT_EQ(window.HintWindow->Text, FirstHintParagraph(ReadHintText(hint).text));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.HintWindow.get()));
}

TEST_F(ProgramHintTest, F1ShowsTheHelpHintWindow) {
  auto board = testing::OpenShownBoard(kHintBoardFile);
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Step(1);
  ASSERT_NE(window.HintWinF, nullptr);
  EXPECT_FALSE(window.HintWinF->isVisible());
  // Without a help file the help says so in a box first.
  const ModalCloser closer;
  // The box may open inside this call, which then waits in the box's own event loop. The closer
  // therefore has to be running before the key is sent.
  QTest::keyClick(&window, Qt::Key_F1);
  Step(3);
  EXPECT_TRUE(window.HintWinF->isVisible());
  EXPECT_EQ(window.HintWinF->windowTitle(), "ヒント");

  // The memo follows the pointer over the tool bar.
  TKRExeDM& engine = *ExeDM();
  engine.ShowToolbar(true, true);
  const int32_t slot = engine.FindButtonSlot(13);
  ASSERT_GE(slot, 0);
  const TRect& r = engine.ButtonRects[slot];
  const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(window.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  const std::string hint = window.toolTip().toStdString();
  ASSERT_FALSE(hint.empty());
  // The memo shows the whole trimmed hint, not just the first paragraph that the pop-up would
  // take.
  EXPECT_EQ(window.HintWinF->Memo->toPlainText().toStdString(), TrimmedText(hint));
  EXPECT_FALSE(window.HintWindow->isVisible());

  // The memo's keys reach the board: Shift+F1 is the grid's key.
  const bool grid = ExeDM()->Settings.GridDisplay;
  // The key is sent to the memo, not to the board window. Pressing it twice shows that it toggles
  // and leaves the grid setting as it was.
  QTest::keyClick(window.HintWinF->Memo, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_NE(ExeDM()->Settings.GridDisplay, grid);
  QTest::keyClick(window.HintWinF->Memo, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(ExeDM()->Settings.GridDisplay, grid);
}

// The new-board panel tells the board window it is open, and its open size list keeps hints away.
TEST_F(HintWindowTest, TheNewBoardPanelIsMarkedOpenAndItsOpenSizeListHoldsTheHintsOff) {
  // Both start with the failing value, so the test cannot pass if the panel's callback never runs.
  bool markedOpen = false, hintOverList = true;
  // The callback takes the place of the panel's modal loop: it runs while ShowNewBoardPanel is
  // still waiting, the only time the panel is open. The window id is the dialog's pointer, which
  // gives access to the size list.
  ui.onShowModal = [&](platform::WindowId id) {
    markedOpen = window.PanelOpen;
    auto* sizes = reinterpret_cast<QDialog*>(id)->findChild<QComboBox*>("KRSizeCBox");
    sizes->showPopup();
    Shown(source);
    hintOverList = Hint().isVisible();
    sizes->hidePopup();
    // The panel is answered as cancelled, so the call returns without a board being chosen and the
    // marks can be checked afterwards.
    return platform::mrCancel;
  };
  engine.ShowNewBoardPanel();
  EXPECT_TRUE(markedOpen);
  EXPECT_FALSE(window.PanelOpen) << "cleared when the panel hides";
  EXPECT_FALSE(hintOverList);
  Shown(source);
  EXPECT_TRUE(Hint().isVisible()) << "closing the list lets hints show again";
}

}  // namespace
}  // namespace quillory::hintwindow_test
