// A test suite that runs with the full program's services, installed once for the whole suite.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "platform/Serviceslot.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

// A mouse event of the real kind sent to `window` at its client point `at`.
inline void SendMouseEvent(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButton button,
                           Qt::MouseButtons held) {
  QMouseEvent event(type, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &event);
}

// The whiteboard engine as the start-up makes it, fresh for each test: no test's engine keeps a board
// an earlier test freed.
class OwnEngine {
 public:
  OwnEngine() : previous_(ExeDM()) { InstallExeDM(&engine_); }
  ~OwnEngine() { InstallExeDM(previous_); }
  OwnEngine(const OwnEngine&) = delete;
  OwnEngine& operator=(const OwnEngine&) = delete;

 private:
  TKRExeDM engine_;
  TKRExeDM* previous_;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> slot_{&engine_};
};

class ProgramServicesTest : public ::testing::Test {
 protected:
  // The process's first board window would start the start-up on its timer: one made and freed first
  // leaves the tests' windows to the calls they make.
  static void SetUpTestSuite() {
    services_ = InstallServices();
    static const bool spent = [] {
      TMainForRunF first;
      return true;
    }();
    (void)spent;
  }
  static void TearDownTestSuite() { services_.reset(); }

 private:
  static inline std::unique_ptr<InstalledServices> services_;
};

// The suites' plain board: one empty page of `Width` x `Height`.
template <int32_t Width, int32_t Height>
struct EmptyBoard {
  static constexpr const char* kName = "empty.krb";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = Width;
    root->height = Height;
    return root;
  }
};

// A suite with the full program's services over one board that `Board::Make()` builds, saved once in a
// folder of the suite's own as `Board::kName`; `Step` runs the run timer on the test clock.
template <typename Board>
class ProgramBoardTest : public ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new TempDir;
    const std::unique_ptr<TObj> root = Board::Make();
    ASSERT_EQ(root->SaveDocument(Path(), false, -1), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::string Path() { return *dir / Board::kName; }
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }

  ManualClock clock;
  static inline TempDir* dir = nullptr;
};

// Hands `root` to `window` as its shown document, as the start-up does, and answers it.
inline TObj* ShowRoot(TMainForRunF& window, std::unique_ptr<TObj> root) {
  window.PaintState = 0;
  return window.SetRootDocument(std::move(root));
}

// A board window and the document it opened from a file and owns.
struct ShownBoard {
  std::unique_ptr<TMainForRunF> window;
  TObj* document = nullptr;
};

// Opens the board file at `path` and shows it in a board window of its page size (kept within the
// screen's work area), bound to the whiteboard engine and running: the start-up's result for a board,
// without its other steps. Nullopt when the file cannot be opened as a board.
inline std::optional<ShownBoard> OpenShownBoard(const std::string& path) {
  std::unique_ptr<TObj> document = TObj::OpenDocument(path);
  if (document->kind == kindShell) return std::nullopt;
  ShownBoard board{std::make_unique<TMainForRunF>(), document.get()};
  board.window->SetRootDocument(std::move(document));
  const QRect work = board.window->screen()->availableGeometry();
  board.window->resize(std::clamp(board.document->width, 1, std::max(work.width(), 1)),
                       std::clamp(board.document->height, 1, std::max(work.height(), 1)));
  ExeDM()->StartBoard(board.document);
  board.window->PaintState = 0;
  board.window->show();
  StartDocumentRun(*board.document);
  return board;
}

// ProgramBoardTest's board opened and shown for each test (`OpenShownBoard`), the tool it found put back
// afterwards; `Step` also paints the board into the window.
template <typename Board>
class ShownProgramBoardTest : public ProgramBoardTest<Board> {
 protected:
  void SetUp() override {
    board = OpenShownBoard(this->Path());
    ASSERT_TRUE(board);
    window = board->window.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    savedTool_ = ExeDM()->Tool;
    Step(1);
  }
  void TearDown() override {
    if (TKRExeDM* engine = ExeDM()) engine->SwitchTool(savedTool_);
    board.reset();
  }
  // Main-loop ticks, then the board painted into the window.
  void Step(int32_t ticks) {
    ProgramBoardTest<Board>::Step(ticks);
    window->RepaintRect(0, 0, window->width(), window->height());
    ExeDM()->PaintDirty();
    QCoreApplication::processEvents();
  }
  // Drags the pointer with the left button along the corners, in steps of 10 ms.
  void Drag(const std::vector<QPoint>& corners) {
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, corners.front());
    for (size_t c = 1; c < corners.size(); ++c)
      for (int32_t i = 1; i <= 10; ++i) {
        this->clock.Advance(10);
        const QPoint from = corners[c - 1], to = corners[c];
        QTest::mouseMove(window, from + (to - from) * i / 10);
      }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, corners.back());
  }

  std::optional<ShownBoard> board;
  TMainForRunF* window = nullptr;

 private:
  uint8_t savedTool_ = 0;
};

}  // namespace quillory::testing
