/*
 * Drives the message boxes, the modal-form helpers and the input dialog against recording fakes,
 * so nothing appears on a screen. A test sets up monitors, pointer and foreign windows, calls a
 * routine, and reads from the fakes what was shown, where and with which answer. What holds only
 * while a box is open is caught in the host's onShowModal handler, which runs inside the modal
 * call. Placement is first checked as plain arithmetic through PlaceNear and then again through
 * real calls, with the same numbers.
 */
#include "core/Msgbox.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Progress.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::msgbox_test {
namespace {

using platform::Point;
using platform::Rect;
using testing::RecordingUiHost;

const Rect kWork{0, 0, 1920, 1040};

// The wanted corner is the pointer less half the box: 960 - 150 = 810 and 520 - 60 = 460. The
// limit is 8 px inside the work area, so at the bottom right 1920 - 300 - 8 = 1612 and 1040 - 120
// - 8 = 912. With the topmost window in the way the box ends at y = 304 + 120 = 424, above that
// window's top edge of 440. For a box wider than the work area the right-hand limit wins: 1920 -
// 2000 - 8 = -88.
TEST(PlaceNear, GridWorkAreaAndOtherProgramsWindows) {
  const struct {
    const char* what;
    Point pointer;
    int w, h;
    std::vector<Rect> occupied;
    Point at;
  } cases[] = {
      {"centred on the pointer", {960, 520}, 300, 120, {}, {810, 460}},
      {"top-left corner: 8 px inside", {0, 0}, 300, 120, {}, {8, 8}},
      {"bottom-right corner: on the grid, 8 px inside", {1919, 1039}, 300, 120, {}, {1612, 912}},
      {"next to a small topmost window, on the grid",
       {900, 500},
       300,
       120,
       {{800, 440, 1000, 560}},
       {672, 304}},
      {"windows of half the work area are ignored", {960, 520}, 300, 120, {{0, 0, 1920, 520}}, {810, 460}},
      {"wider than the work area: 8 px from the right", {960, 520}, 2000, 120, {}, {-88, 460}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceNear(kWork, c.pointer, 0, 0, c.w, c.h, c.occupied), c.at) << c.what;
  }
  // The offsets move the wanted position.
  EXPECT_EQ(PlaceNear(kWork, {960, 520}, 32, -48, 300, 120, {}), (Point{842, 412}));
  // A work area that does not start at 0 (a second monitor).
  EXPECT_EQ(PlaceNear({1920, 0, 3840, 1080}, {1925, 5}, 0, 0, 300, 120, {}), (Point{1928, 8}));
}

// The progress state is global to the process, so it is reset both before and after a test;
// otherwise a progress window left by one test would change what the next one sees. The default
// pointer is the centre of the work area, where a 300 x 120 box lands at (810, 460).
class MsgboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgressGlobals() = ProgressState{};
    host.monitors = {{kWork, kWork}};
    host.pointer = {960, 520};
  }
  void TearDown() override { ProgressGlobals() = ProgressState{}; }

  testing::ManualClock clock;
  RecordingUiHost host;
  testing::RecordingShell shell;
  testing::RecordingRun run;
};

TEST_F(MsgboxTest, ABoxIsPlacedAtThePointerStaysOnTopAndIsFreed) {
  platform::WindowId frontDuringModal = 0;
  shell.frontWindow = 0x77;
  // Runs while the box is modal, the one moment when the box itself is the front window. The value
  // is copied out because the old front window, 0x77, is back by the time ShowErrorMessage
  // returns.
  host.onShowModal = [&](platform::WindowId box) {
    frontDuringModal = shell.frontWindow;
    EXPECT_EQ(box, host.boxes.back().id);
    return platform::mrOk;
  };
  ShowErrorMessage("ファイルを開けません。\rもう一度試して下さい。");
  ASSERT_EQ(host.boxes.size(), 1u);
  const auto& box = host.boxes[0];
  EXPECT_EQ(box.type, platform::MsgType::Error);
  EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
  EXPECT_EQ(box.text, "ファイルを開けません。\rもう一度試して下さい。");
  EXPECT_TRUE(box.stayOnTop);
  EXPECT_EQ(box.placedAt, (Point{810, 460}));
  EXPECT_EQ(frontDuringModal, box.id);
  EXPECT_EQ(shell.frontWindow, 0x77u);  // put back
  EXPECT_EQ(host.calls.back(), "destroy");
  EXPECT_FALSE(box.hasActivationHandler);
}

TEST_F(MsgboxTest, AFormFramedAfterItWasPlacedIsPlacedAgainWithItsFrame) {
  // A 300 x 130 form; the window manager's frame adds 1 px at the sides, a 20-px title bar and 5 px below.
  constexpr platform::WindowId kForm = 0x500;
  // The expected frames are 302 x 155, which is 300 + 1 + 1 by 130 + 20 + 5. Centred on the
  // pointer that gives 960 - 151 = 809 and 520 - 77 = 443. At the bottom the limit is 1040 - 8 -
  // 155 = 877, at the right 1920 - 8 - 302 = 1610.
  const struct {
    const char* what;
    Point pointer;
    Rect frame;
  } cases[] = {
      {"centred on the pointer, title bar included", {960, 520}, {809, 443, 1111, 598}},
      {"top-left corner: the title bar 8 px inside", {0, 0}, {8, 8, 310, 163}},
      {"bottom edge: on the grid, then the lower edge 8 px inside", {960, 1039}, {752, 877, 1054, 1032}},
      {"bottom-right corner: on the grid, the right edge 8 px inside", {1919, 1039}, {1610, 864, 1912, 1019}},
  };
  for (const auto& c : cases) {
    host.windows[kForm] = {0, 0, 300, 130};
    // The same form serves all four cases, so its size and its framed mark are put back before it
    // is placed again.
    host.framed.clear();
    host.pointer = c.pointer;
    PlaceFormAtCursor(kForm);
    // The pointer moving on before the frame comes does not move the form.
    host.pointer = {100, 100};
    host.Frame(kForm, 1, 20, 1, 5);
    EXPECT_EQ(host.windows[kForm], c.frame) << c.what;
  }
}

TEST_F(MsgboxTest, OnlyOtherProgramsVisibleTopmostWindowsAreAvoided) {
  host.pointer = {900, 500};
  const Rect small{800, 440, 1000, 560};
  // Each of the last three windows misses one condition: it belongs to this process, is hidden, or
  // is not topmost. Their 600 x 300 is well below half the work area, so size is not what rules
  // them out. The box must land where PlaceNear puts it for `small` alone.
  host.desktop = {
      {0x901, getpid() + 1, true, true, "他のプログラム", {}, {}},
      {0x902, getpid(), true, true, "自分の窓", {}, {}},
      {0x903, getpid() + 1, false, true, "隠れた窓", {}, {}},
      {0x904, getpid() + 1, true, false, "普通の窓", {}, {}},
  };
  for (platform::WindowId id : {0x902, 0x903, 0x904}) host.windows[id] = {0, 0, 600, 300};
  host.windows[0x901] = small;
  ShowInfoMessage("情報");
  EXPECT_EQ(host.boxes[0].placedAt, (Point{672, 304}));
}

TEST_F(MsgboxTest, AnswersAsEachRoutineReportsThem) {
  using namespace platform;
  // Lambdas without captures convert to the plain function pointer `ask`, and int() brings the
  // yes/no routines to the same type as those that return a code. Note the two styles of result:
  // AskYesNo gives 1 or 0, while AskYesNoCancel gives 2 for cancel and 7 for no.
  // ShowConfirmMessage gives 1 even when the box was cancelled.
  struct Case {
    int clicked;
    int (*ask)(const std::string&);
    int expected;
    MsgButtons buttons;
  };
  const Case cases[] = {
      {mrYes, [](const std::string& t) { return int(AskYesNo(t)); }, 1, MsgButtons::YesNo},
      {mrNo, [](const std::string& t) { return int(AskYesNo(t)); }, 0, MsgButtons::YesNo},
      {mrOk, [](const std::string& t) { return int(AskOkCancel(t)); }, 1, MsgButtons::OkCancel},
      {mrCancel, [](const std::string& t) { return int(AskOkCancel(t)); }, 0, MsgButtons::OkCancel},
      {mrYes, [](const std::string& t) { return int(AskYesCancel(t)); }, 1, MsgButtons::YesCancel},
      {mrCancel, [](const std::string& t) { return AskYesNoCancel(t); }, 2, MsgButtons::YesNoCancel},
      {mrNo, [](const std::string& t) { return AskYesNoCancel(t); }, 7, MsgButtons::YesNoCancel},
      {mrYesToAll, [](const std::string& t) { return AskYesNoAll(t); }, 10, MsgButtons::YesNoYesToAll},
      {mrCancel, [](const std::string& t) { return AskYesNoAll(t); }, 2,
       MsgButtons::YesNoYesToAll},  // closed
      {mrCancel, [](const std::string& t) { return ShowConfirmMessage(t); }, 1, MsgButtons::Ok},
  };
  for (const auto& c : cases) {
    host.answers = {c.clicked};
    EXPECT_EQ(c.ask("?"), c.expected);
    EXPECT_EQ(host.boxes.back().buttons, c.buttons);
    EXPECT_EQ(host.boxes.back().type, MsgType::Confirmation);
  }
}

TEST_F(MsgboxTest, AShownProgressWindowHidesForTheBoxAndComesBack) {
  SetProgressTitle("保存", false);
  UpdateProgress("", -1);
  ASSERT_TRUE(host.progress.visible);
  // Starts as true so that the check below also fails if the handler did not run.
  bool visibleDuringBox = true;
  host.onShowModal = [&](platform::WindowId) {
    visibleDuringBox = host.progress.visible;
    return platform::mrOk;
  };
  ShowWarningMessage("注意");
  EXPECT_FALSE(visibleDuringBox);
  EXPECT_TRUE(host.progress.visible);
  SetProgressTitle("", false);
}

TEST_F(MsgboxTest, TheRunEngineLendsItsActivationHandler) {
  // The first box test leaves this flag alone and sees no handler, so the handler comes with the
  // run form.
  run.formExists = true;
  ShowInfoMessage("x");
  EXPECT_TRUE(host.boxes[0].hasActivationHandler);
}

TEST_F(MsgboxTest, NestedModalFormsRestoreFrontWindowInReverseOrder) {
  std::vector<platform::WindowId> seen;
  host.windows[0x10] = {0, 0, 100, 100};
  host.windows[0x20] = {0, 0, 100, 100};
  // The handler is entered again for the inner form, which gives four entries: 0x10 on entering
  // the outer form, 0x20 twice inside the inner one, and 0x10 once the inner form has closed.
  // After the outer form the front window is 0 again, as before the first call.
  host.onShowModal = [&](platform::WindowId form) {
    seen.push_back(shell.frontWindow);
    if (form == 0x10) ShowModalTracked(0x20);
    seen.push_back(shell.frontWindow);
    return 1;
  };
  ShowModalTracked(0x10);
  EXPECT_EQ(seen, (std::vector<platform::WindowId>{0x10, 0x20, 0x20, 0x10}));
  EXPECT_EQ(shell.frontWindow, 0u);
}

TEST_F(MsgboxTest, ConstrainWindowPosKeepsTheSizeWithinMinimumAndWorkArea) {
  constexpr platform::WindowId kForm = 0x300;
  // The first two numbers are the minimum size. 50 x 50 is raised to 200 x 100, 500 x 400 passes
  // unchanged, and 5000 x 3000 is cut to the work area of 1920 x 1040.
  host.forms[kForm] = {200, 100, false, "ToolF", 0};
  const struct {
    int32_t cx, cy, wantCx, wantCy;
  } cases[] = {{50, 50, 200, 100}, {500, 400, 500, 400}, {5000, 3000, 1920, 1040}};
  for (const auto& c : cases) {
    WindowPos pos{kForm, 0, 10, 10, c.cx, c.cy, 0};
    ConstrainWindowPos(pos);
    EXPECT_EQ(pos.cx, c.wantCx);
    EXPECT_EQ(pos.cy, c.wantCy);
    EXPECT_EQ(pos.flags, 0u);
  }
  WindowPos foreign{0x999, 0, 0, 0, 1, 1, 0};  // not one of the program's forms: untouched
  ConstrainWindowPos(foreign);
  EXPECT_EQ(foreign.cx, 1);
}

TEST_F(MsgboxTest, ConstrainWindowPosKeepsAStayOnTopFormBehindTheHintAndSiblingTools) {
  constexpr platform::WindowId kForm = 0x300, kTool = 0x301, kOwner = 0x100, kAfter = 0x302, kHint = 0x303;
  host.forms[kForm] = {0, 0, true, "PartInfoF", kOwner};
  host.forms[kTool] = {0, 0, true, "PaletteF", kOwner};
  host.owners[kAfter] = kOwner;
  host.focusWindow = kTool;
  shell.hintWindow = kHint;
  // Sends a request to place the form behind kAfter while `active` is the active window, and
  // returns the resulting flags. SWP_NOZORDER means the form keeps its place in the window order.
  // The checks below change one condition at a time and put it back before the next, so a 0 can be
  // traced to that condition.
  auto flagsWhenActive = [&](platform::WindowId active, uint32_t flags = 0) {
    host.activeWindow = active;
    WindowPos pos{kForm, kAfter, 0, 0, 100, 100, flags};
    ConstrainWindowPos(pos);
    return pos.flags;
  };
  EXPECT_EQ(flagsWhenActive(kTool), SWP_NOZORDER);  // a named stay-on-top tool of the same owner
  EXPECT_EQ(flagsWhenActive(kHint), SWP_NOZORDER);  // the hint window
  EXPECT_EQ(flagsWhenActive(kForm), 0u);            // the form itself
  EXPECT_EQ(flagsWhenActive(0), 0u);
  host.forms[kTool].name = "";
  EXPECT_EQ(flagsWhenActive(kTool), 0u);  // an unnamed form does not count
  host.forms[kTool].name = "PaletteF";
  host.owners[kAfter] = 0x555;
  EXPECT_EQ(flagsWhenActive(kTool), 0u);  // another owner
  host.owners[kAfter] = kOwner;
  host.disabled.insert(kTool);
  EXPECT_EQ(flagsWhenActive(kTool), 0u);  // a disabled active window
  host.disabled.clear();
  host.appActive = false;
  EXPECT_EQ(flagsWhenActive(kTool), 0u);  // the program is in the background
  host.appActive = true;
  host.forms[kForm].stayOnTop = false;
  EXPECT_EQ(flagsWhenActive(kTool), 0u);  // only stay-on-top forms are held back
}

TEST(CollectForeignTopmostWindows, CutsTitlesTo1024Characters) {
  std::vector<WindowEntry> list;
  std::string title;
  // The character takes three bytes in UTF-8, so the limit of 1024 characters leaves 3072 bytes. A
  // limit counted in bytes would fail the last check.
  for (int i = 0; i < 1100; ++i) title += "窓";
  EXPECT_TRUE(CollectForeignTopmostWindows({0x5, getpid() + 1, true, true, title, {}, {}}, list));
  // The program's own window is left out of the list but still answered with true, so the result
  // does not tell whether a window was taken.
  EXPECT_TRUE(CollectForeignTopmostWindows({0x6, getpid(), true, true, "own", {}, {}}, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].handle, 0x5u);
  EXPECT_EQ(list[0].title.size(), 1024u * 3);
}

TEST_F(MsgboxTest, InputNamePromptsByKindAndMarksAnUnconfirmedRename) {
  testing::RecordingDialogs dialogs;
  host.windows[testing::RecordingDialogs::kDialog] = {0, 0, 400, 200};
  // `typed` without a value leaves the initial text in the dialog. Without OK, kind 2 returns the
  // text with a leading "\r", by which a caller can tell an unconfirmed rename, while kind 3
  // returns the initial text unmarked.
  const struct {
    int kind;
    std::optional<std::string> typed;
    bool ok;
    const char* prompt;
    const char* result;
  } cases[] = {
      {0, "表紙", true, "新しいﾍﾟｰｼﾞ名を入力してOKﾎﾞﾀﾝを押して下さい。", "表紙"},
      {3, std::nullopt, false, "新しい値を入力してOKﾎﾞﾀﾝを押して下さい。", "元"},
      {2, std::nullopt, false, "名前を変更または確認してOKﾎﾞﾀﾝを押して下さい。", "\r元"},
      {2, "新名", false, "名前を変更または確認してOKﾎﾞﾀﾝを押して下さい。", "\r新名"},  // Enter
      {2, "新名", true, "名前を変更または確認してOKﾎﾞﾀﾝを押して下さい。", "新名"},
      {1, "部品", true, "新しい部品名を入力してOKﾎﾞﾀﾝを押して下さい。", "部品"},
  };
  for (const auto& c : cases) {
    dialogs.answerText = c.typed;
    dialogs.okPressed = c.ok;
    EXPECT_EQ(InputName("名前", "元", c.kind), c.result) << c.kind;
    EXPECT_EQ(dialogs.prompt, c.prompt);
    EXPECT_EQ(dialogs.caption, "名前");
  }
  // Six cases, six dialogs: each one is freed whether or not OK was pressed.
  EXPECT_EQ(dialogs.freed, 6);
  // The top edge at the pointer, centred on it.
  const Rect r = host.windows[testing::RecordingDialogs::kDialog];
  EXPECT_EQ(r.left, 960 - 200);
  EXPECT_EQ(r.top, 520);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MsgboxTest, InputNameOfAPartNameSanitisesAfterTheWarning) {
  testing::RecordingDialogs dialogs;
  dialogs.answerText = "2nd try.x";
  dialogs.okPressed = true;
  // The blank and the point are dropped, and "_" goes in front because the name would begin with a
  // digit.
  EXPECT_EQ(InputName("部品名", "a", 1), "_2ndtryx");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].type, platform::MsgType::Warning);
}

TEST(InputName, WithoutADialogTheInitialTextStays) {
  EXPECT_EQ(InputName("c", "old", 0), "old");
  EXPECT_EQ(InputName("c", "old", 2), "\rold");
}

TEST(RichEditTabStops, OneStopEveryTwoWidthsOfA) {
  const std::vector<int32_t> stops = RichEditTabStops(400, 96);  // 300 points for 40 "A"
  ASSERT_EQ(stops.size(), 40u);
  // 400 units at 96 per inch are 400 x 72 / 96 = 300 points for 40 letters, so one letter is 7.5
  // points and two are 15. The fortieth stop is 40 x 15 = 600.
  EXPECT_EQ(stops[0], 15);
  EXPECT_EQ(stops[1], 30);
  EXPECT_EQ(stops[39], 600);
  EXPECT_EQ(RichEditTabStops(333, 96)[0], 12);  // floor(249.75 x 0.05)
}

}  // namespace
}  // namespace quillory::msgbox_test
