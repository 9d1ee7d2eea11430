// The ink of a board in the user's hands: the full board window, driven by real Qt mouse and key events
// under the offscreen platform, on a board of three pages saved as a JPEG parts file. What the tests
// look at are the window's pixels and the saved "DrawData.<n>" streams, decoded here from the stream's
// table by a reader of their own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "script/Compiler.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory::boardink_test {
namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint8_t kPen = 6;
constexpr uint32_t kPenColour = 0x00FF00;
constexpr uint8_t kPreviousPageId = 11;
constexpr uint8_t kUndoId = 66;
constexpr uint8_t kRedoId = 67;

// --- The saved ink, read back by the stream's table ---

struct SavedInk {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row; empty: the page has no ink
  uint8_t At(int32_t x, int32_t y) const {
    return pixels.empty() ? 0 : pixels[static_cast<size_t>(y) * width + x];
  }
};

// int32 width, int32 height (little-endian), then codes: 0 an empty pixel; 1..59 n, v (v n + 1 times);
// 60..63 a count n of 1..4 big-endian bytes, then v (n + 1 times); 64..255 one pixel of that value.
SavedInk DecodeSavedInk(const std::vector<uint8_t>& bytes) {
  SavedInk ink;
  if (bytes.size() < 8) return ink;
  auto le32 = [&](size_t at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
  };
  ink.width = le32(0);
  ink.height = le32(4);
  const size_t total = static_cast<size_t>(ink.width) * ink.height;
  size_t at = 8;
  auto next = [&]() -> uint8_t { return at < bytes.size() ? bytes[at++] : 0; };
  while (ink.pixels.size() < total && at < bytes.size()) {
    const uint8_t b = next();
    if (b == 0 || b >= 64) {
      ink.pixels.push_back(b);
      continue;
    }
    uint32_t n = b;
    if (b >= 60)
      for (int i = 0, size = b - 59; i < size; ++i) n = i == 0 ? next() : n << 8 | next();
    const uint8_t v = next();
    for (uint64_t i = 0; i <= n && ink.pixels.size() < total; ++i) ink.pixels.push_back(v);
  }
  ink.pixels.resize(total, 0);
  return ink;
}

SavedInk ReadSavedInk(const std::string& path, int32_t page) {
  std::unique_ptr<TObj> document = TObj::OpenDocument(path);
  const std::string name = "DrawData." + std::to_string(page);
  if (!document->container || !document->container->HasStream(name)) return {};
  TVFile stream(document->container.get(), name);
  return DecodeSavedInk(stream.Seek(0).ReadWhole().value_or(std::vector<uint8_t>{}));
}

// The inked rows of a page's map, in page pixels: the first and the last row holding ink, or none.
std::optional<std::pair<int32_t, int32_t>> InkedRows(const SavedInk& ink) {
  if (ink.pixels.empty()) return std::nullopt;
  std::optional<std::pair<int32_t, int32_t>> rows;
  for (int32_t y = 0; y < ink.height; ++y)
    for (int32_t x = 0; x < ink.width; ++x) {
      if (ink.At(x, y) < 64) continue;
      const int32_t row = y * kHeight / ink.height;
      rows = rows ? std::make_pair(rows->first, row) : std::make_pair(row, row);
      break;
    }
  return rows;
}

// --- The real mouse and keys ---

using testing::OwnEngine;
using testing::SendMouseEvent;

class BoardInkTest : public testing::ProgramServicesTest {
 public:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }

  void SetUp() override {
    saved_ = ModeFlags();
    savedPath_ = CurrentDocumentPath();
  }
  void TearDown() override {
    Close();
    ModeFlags().EditingTools = saved_.EditingTools;
    ModeFlags().RunOnly = saved_.RunOnly;
    CurrentDocumentPath() = savedPath_;
  }

  // A new board of three empty pages, saved as `name` in the suite's folder; its script turns to the
  // second page on Scroll Lock.
  static std::string MakeBoard(const std::string& name) {
    std::unique_ptr<TObj> root = TObj::CreateRoot("Pages", kindPicture);
    root->SetSize(kWidth, kHeight, nullptr);
    root->InsertPage(1, "", -1);
    root->InsertPage(2, "", -1);
    root->scriptData.script = "if (@keydown == \"SCROLLLOCK\") { @p = 1; }";
    CompilePart(*root, true);
    const std::string path = *dir / name;
    EXPECT_EQ(root->SaveDocumentAs(path), DocSaveResult::Saved);
    return path;
  }

  // Opens the board as the program does for a user with editing tools, with the first pen as the tool.
  TMainForRunF& Open(const std::string& path) {
    ModeFlags().EditingTools = true;
    ModeFlags().RunOnly = false;
    CurrentDocumentPath() = path;
    board_ = testing::OpenShownBoard(path);
    EXPECT_TRUE(board_);
    // As the start-up leaves it: nothing to undo.
    JournalService().ClearUndoJournal();
    TMainForRunF& window = *board_->window;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.EnsureStylusModule();
    TKRExeDM& engine = *ExeDM();
    engine.Settings.PenKind[kPen] = 0;
    engine.Settings.PenWidthIndex[kPen] = 3;
    engine.Settings.PenColor[kPen] = static_cast<int32_t>(kPenColour);
    engine.SwitchTool(kPen);
    Settle();
    return window;
  }
  // Ends the board as closing its window does, so that its file is free to read.
  void Close() {
    if (!board_) return;
    StopDocumentRun(*board_->document);
    board_.reset();
  }
  TObj& Document() { return *board_->document; }
  TMainForRunF& Window() { return *board_->window; }

  // What follows the user's input before the next: run-engine ticks (undo requests, posted commands)
  // and the window's update passes.
  void Settle() {
    for (int turn = 0; turn < 3; ++turn) {
      clock.Advance(10);
      RunTimerTick();
      for (int pass = 0; pass < 10 && ModeFlags().UpdateNeeded; ++pass) ShellService().RunBoardUpdateNow();
    }
  }

  // A stroke with the left button from `from` to `to` in steps of 10 pixels.
  void Stroke(QPoint from, QPoint to) {
    QWidget& w = Window();
    SendMouseEvent(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / 10;
    for (int i = 1; i <= steps; ++i) {
      clock.Advance(10);
      SendMouseEvent(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    }
    SendMouseEvent(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    Settle();
  }
  void Click(QPoint at) {
    QWidget& w = Window();
    SendMouseEvent(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    clock.Advance(50);
    SendMouseEvent(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    Settle();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&Window(), key, modifiers);
    Settle();
  }

  // The colour the window shows at a client point.
  uint32_t Colour(QPoint at) {
    return Window().grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(at) & 0xFFFFFF;
  }
  // The centre of the tool-bar button with `id`, as the window shows it.
  QPoint ButtonCentre(uint8_t id) {
    const TKRExeDM& engine = *ExeDM();
    for (int32_t slot = 0; slot < engine.Settings.ButtonCount; ++slot)
      if ((engine.Settings.ButtonIds[slot] & 0xFF) == id) {
        const TRect& r = engine.ButtonRects[slot];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      }
    ADD_FAILURE() << "no button " << int{id} << " on the tool bar";
    return {};
  }
  // The tool-bar button with `id` as the window shows it.
  QImage Look(uint8_t id) {
    const TKRExeDM& engine = *ExeDM();
    const int32_t slot = engine.FindButtonSlot(id);
    if (slot < 0) return {};
    const TRect& r = engine.ButtonRects[slot];
    return Window()
        .grab(QRect(r.left, r.top, r.Width(), r.Height()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // A copy of the shown page's ink map.
  std::vector<uint8_t> ActiveMap() {
    const InkLayer& ink = ExeDM()->ink;
    if (ink.ActiveInkMap == nullptr) return {};
    return {ink.ActiveInkMap, ink.ActiveInkMap + static_cast<size_t>(ink.InkWidth) * ink.InkHeight};
  }

  static testing::TempDir* dir;
  testing::ManualClock clock;
  OwnEngine own;

 private:
  std::optional<testing::ShownBoard> board_;
  BoardModeFlags saved_;
  std::string savedPath_;
};
testing::TempDir* BoardInkTest::dir = nullptr;

// --- Ink follows the page, whichever way the page turns ---

struct TurnCase {
  std::string name;
  int32_t from, to;
  std::function<void(BoardInkTest&)> turn;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }
std::string TurnName(const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; }

class PageTurnInkTest : public BoardInkTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(PageTurnInkTest, InkDrawnAfterTheTurnStaysOnItsOwnPageOnScreenAndInTheSavedFile) {
  const TurnCase& c = GetParam();
  const std::string path = MakeBoard("turn-" + c.name + ".jpeg");
  Open(path);
  Key(static_cast<Qt::Key>(Qt::Key_0 + c.from), Qt::ControlModifier);
  const QPoint onFirst(200, 100), onSecond(200, 300);
  const uint32_t paper = Colour(onFirst);

  Stroke({100, 100}, {300, 100});
  ASSERT_EQ(Colour(onFirst), kPenColour) << "the stroke shows";

  c.turn(*this);
  ASSERT_EQ(Document().pageIndex, c.to);
  EXPECT_EQ(Colour(onFirst), paper) << "the ink left with its page";

  Stroke({100, 300}, {300, 300});
  EXPECT_EQ(Colour(onSecond), kPenColour);

  Key(static_cast<Qt::Key>(Qt::Key_0 + c.from), Qt::ControlModifier);
  ASSERT_EQ(Document().pageIndex, c.from);
  EXPECT_EQ(Colour(onFirst), kPenColour) << "the page shows its own ink again";
  EXPECT_EQ(Colour(onSecond), paper) << "and not the other page's";

  Key(Qt::Key_S, Qt::ControlModifier);
  Close();
  const auto first = InkedRows(ReadSavedInk(path, c.from));
  const auto second = InkedRows(ReadSavedInk(path, c.to));
  ASSERT_TRUE(first);
  EXPECT_GE(first->first, 80);
  EXPECT_LE(first->second, 120) << "the page keeps only its own stroke";
  ASSERT_TRUE(second) << "the page turned to keeps the stroke drawn on it";
  EXPECT_GE(second->first, 280);
  EXPECT_LE(second->second, 320);
  EXPECT_FALSE(InkedRows(ReadSavedInk(path, 3 - c.from - c.to))) << "the third page has no ink";
}

INSTANTIATE_TEST_SUITE_P(
    Turns, PageTurnInkTest,
    ::testing::Values(TurnCase{"PageDownKey", 0, 1, [](BoardInkTest& t) { t.Key(Qt::Key_PageDown); }},
                      TurnCase{"CtrlDigitKey", 0, 2,
                               [](BoardInkTest& t) { t.Key(Qt::Key_2, Qt::ControlModifier); }},
                      TurnCase{"PreviousPageButton", 2, 1,
                               [](BoardInkTest& t) { t.Click(t.ButtonCentre(kPreviousPageId)); }},
                      TurnCase{"Script", 0, 1, [](BoardInkTest& t) { t.Key(Qt::Key_ScrollLock); }}),
    TurnName);

// The undo entry of a stroke belongs to the page it was drawn on.
TEST_F(BoardInkTest, UndoOnTheNextPageTakesBackOnlyThatPagesStroke) {
  Open(MakeBoard("undo-page.jpeg"));
  const QPoint on(200, 100);
  const uint32_t paper = Colour(on);
  Stroke({100, 100}, {300, 100});
  Key(Qt::Key_PageDown);
  const std::vector<uint8_t> empty = ActiveMap();
  Stroke({100, 100}, {300, 100});
  ASSERT_EQ(Colour(on), kPenColour);

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ActiveMap(), empty) << "the second page is empty again";
  EXPECT_EQ(Colour(on), paper);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Colour(on), kPenColour) << "the first page keeps its stroke";
}

// --- Undo from the tool bar and the keys ---

TEST_F(BoardInkTest, TheUndoButtonShowsWhetherThereIsAnythingToUndoAndLeavesThePenWorking) {
  Open(MakeBoard("undo-button.jpeg"));
  const QPoint on(200, 100);
  const uint32_t paper = Colour(on);
  const QImage nothingToUndo = Look(kUndoId);
  const QImage nothingToRedo = Look(kRedoId);

  Click(ButtonCentre(kUndoId));
  Stroke({100, 100}, {300, 100});
  ASSERT_EQ(Colour(on), kPenColour) << "a click on undo with nothing to undo leaves the pen drawing";
  EXPECT_NE(Look(kUndoId), nothingToUndo) << "undo shows that it can run";
  EXPECT_EQ(Look(kRedoId), nothingToRedo);

  Click(ButtonCentre(kUndoId));
  EXPECT_EQ(Colour(on), paper) << "one click undoes the stroke";
  EXPECT_EQ(ExeDM()->Tool, kPen) << "the pen stays the tool";
  EXPECT_EQ(Look(kUndoId), nothingToUndo);
  EXPECT_NE(Look(kRedoId), nothingToRedo) << "redo shows that it can run";

  Stroke({100, 100}, {300, 100});
  EXPECT_EQ(Colour(on), kPenColour) << "the pen draws again";
  EXPECT_EQ(Look(kRedoId), nothingToRedo) << "a new stroke leaves nothing to redo";
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Colour(on), paper) << "Ctrl+Z undoes it";
}

TEST_F(BoardInkTest, UndoingAStrokeGivesTheInkBackAsItWasWhereItCrossedAnOlderOne) {
  const std::string path = MakeBoard("crossing.jpeg");
  Open(path);
  Stroke({100, 200}, {400, 200});
  const std::vector<uint8_t> before = ActiveMap();
  const int32_t width = ExeDM()->ink.InkWidth;
  Stroke({250, 100}, {250, 300});
  ASSERT_NE(ActiveMap(), before);

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ActiveMap(), before) << "the ink map is the one from before the second stroke, byte for byte";

  Key(Qt::Key_S, Qt::ControlModifier);
  Close();
  const SavedInk saved = ReadSavedInk(path, 0);
  ASSERT_EQ(saved.width, width);
  ASSERT_EQ(saved.pixels.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    ASSERT_EQ(saved.pixels[i], before[i] < 64 ? 0 : before[i])
        << "saved pixel " << i % width << "," << i / width << " differs";
}

}  // namespace
}  // namespace quillory::boardink_test
