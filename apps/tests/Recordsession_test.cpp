// The full program records the user's work: with the record button, a pen stroke and a part move in a
// session that the stop command ends with the recording-end panel, whose "保存" saves a recording file
// that opens again as a board and whose "ｱﾆﾒGIF" films the area the clip dialog picks into a GIF that Qt's
// own reader decodes; with a recording part on the board, the same work recorded by a click on the part
// and played back by another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "docfiles/Services.h"
#include "journal/Recobj.h"
#include "journal/Services.h"
#include "platform/Shellopen.h"
#include "render/Ink.h"
#include "shell/Boardview.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Partpanelanswer.h"

namespace quillory::recordsession_test {
namespace {

class RecordSessionTest : public testing::ProgramServicesTest {
 protected:
  // The board is saved before any board window opens (see the board-run tests).
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Lesson", kindControl);
    root->width = 320;
    root->height = 240;
    TObj::CreateChild(*root, "Mover", kindControl, -1);
    ASSERT_EQ(root->SaveDocument(*dir / "lesson.krb", false, -1), DocSaveResult::Saved);
    // The same board with a recording part that shows its next page while pressed.
    TObj* rec = TObj::CreateChild(*root, "Rec", kindRecording, -1);
    rec->InsertPage(1, "", -1);
    rec->anim.mouseModes = 2;
    rec->SetSizeCentered(48, 48, nullptr);
    rec->SetX(-100);
    rec->SetY(60);
    rec->StoreX(false, nullptr);
    rec->StoreY(false, nullptr);
    ASSERT_EQ(root->SaveDocument(*dir / "player.krb", false, -1), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::vector<std::filesystem::path> RecordingFiles(const char* extension = ".krr") {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(*dir / "記録", error))
      if (e.path().extension() == extension) found.push_back(e.path());
    return found;
  }
  // `ticks` main-loop ticks of 10 ms on `clock`.
  static void Step(testing::ManualClock& clock, int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }
  // Starts the record button's session in `window`, and 300 ms later draws a stroke across the board.
  static void StartSessionWithAStroke(TMainForRunF& window, testing::ManualClock& clock) {
    window.StartOperationRecording();
    Step(clock, 1);
    ASSERT_NE(JournalService().RecordingDocument(), nullptr);
    Step(clock, 30);
    WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
    JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  }
  // The user's pen stroke across the board, `steps` ticks later a move of `mover` to `x`, and 20 ticks.
  static void StrokeThenMove(TObj& mover, testing::ManualClock& clock, int32_t steps, double x) {
    WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
    JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
    Step(clock, steps);
    const double old = mover.x;
    mover.SetX(x);
    mover.CommitX(nullptr, &old);
    Step(clock, 20);
  }
  // The client pixel of `part`'s centre in the board window showing `root`.
  static QPoint CentreOf(TObj& root, TObj& part) {
    const BoardViewTransform& view = ViewTransform();
    DrawTransform t;
    part.GetBoundsRect(&root, view.scaleX, view.scaleY, &t);
    return QPoint(static_cast<int>(std::floor(t.toTarget.X(0, 0) - view.offsetX)),
                  static_cast<int>(std::floor(t.toTarget.Y(0, 0) - view.offsetY)));
  }
  static testing::TempDir* dir;
};
testing::TempDir* RecordSessionTest::dir = nullptr;

TEST_F(RecordSessionTest, ARecordButtonSessionEndsAsARecordingFileThatOpensAgain) {
  testing::ManualClock clock;
  const std::string dataFolder = Startup().DataFolder;
  Startup().DataFolder = dir->path() + "/";
  CurrentDocumentPath() = *dir / "lesson.krb";
  auto board = testing::OpenShownBoard(*dir / "lesson.krb");
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;

  window.StartOperationRecording();
  EXPECT_EQ(window.RecordingTime, 0);
  Step(clock, 1);
  ASSERT_NE(JournalService().RecordingDocument(), nullptr);

  // The user's pen stroke and part move.
  WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
  JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  EXPECT_FALSE(JournalService().IsRecordingPending());
  Step(clock, 5);
  TObj* mover = board->document->FindChild("Mover");
  ASSERT_NE(mover, nullptr);
  const double old = mover->x;
  mover->SetX(50);
  mover->CommitX(nullptr, &old);
  Step(clock, 20);
  EXPECT_GT(window.RecordingTime, 0);

  // The panel asks; "保存" saves the recording and queues the opening of its folder (kept here in a
  // file cache of the test's own, so that no file manager starts).
  TFileM cache(64 << 20);
  TFileM* const previousCache = InstallFileM(&cache);
  auto alive = std::make_shared<int>();
  std::string panelTitle;
  testing::AnswerPartPanel(alive, [&panelTitle](QDialog& panel) {
    panelTitle = panel.windowTitle().toStdString();
    panel.findChild<QPushButton*>("RecEdnFolderBtn")->click();
  });
  window.StopOperationRecording();
  InstallFileM(previousCache);
  EXPECT_EQ(panelTitle.rfind("記録終了 - 1ﾍﾟｰｼﾞ ", 0), 0u) << panelTitle;
  const std::vector<std::string> queued = cache.commandQueue();
  EXPECT_EQ(window.RecordingTime, -1);
  EXPECT_EQ(JournalService().RecordingDocument(), nullptr);
  const auto files = RecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("lesson_", 0), 0u) << files[0];
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_TRUE(std::filesystem::equivalent(queued[0], files[0].parent_path())) << "its folder opens";

  std::unique_ptr<TObj> opened = TObj::OpenDocument(files[0].string());
  ASSERT_TRUE(IsPictureKind(opened->kind));
  EXPECT_EQ(opened->width, 320);
  EXPECT_NE(opened->FindChild("$Rec0_0"), nullptr);
  EXPECT_NE(opened->FindChild("Mover"), nullptr);
  Startup().DataFolder = dataFolder;
  CurrentDocumentPath().clear();
}

TEST_F(RecordSessionTest, ARecordButtonSessionEndingInAGifFilmsTheAreaTheClipDialogPicks) {
  testing::ManualClock clock;
  clock.wallSeconds += 7200;  // a file name of its own
  const std::string dataFolder = Startup().DataFolder;
  Startup().DataFolder = dir->path() + "/";
  CurrentDocumentPath() = *dir / "lesson.krb";
  auto board = testing::OpenShownBoard(*dir / "lesson.krb");
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_NO_FATAL_FAILURE(StartSessionWithAStroke(window, clock));
  // A second stroke across the middle half of the board (the ink map's half pixels).
  const InkLayer* ink = WhiteboardService().Ink();
  ASSERT_NE(ink, nullptr);
  const int32_t w = ink->InkWidth, h = ink->InkHeight;
  WhiteboardService().DrawInkLine(w * 3 / 5, h * 3 / 5, w * 7 / 5, h * 7 / 5, 0xC3, 4);
  JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  Step(clock, 30);  // time enough for a few frames

  // "ｱﾆﾒGIF" on the panel, then the middle half of the board in the clip dialog.
  TFileM cache(64 << 20);
  TFileM* const previousCache = InstallFileM(&cache);
  auto alive = std::make_shared<int>();
  bool clipShown = false;
  testing::AnswerPartPanel(alive,
                           [](QDialog& panel) { panel.findChild<QPushButton*>("SaveImageBtn")->click(); });
  testing::AnswerModalForm(alive, "TSaveClipF", [&clipShown](QWidget& form) {
    clipShown = true;
    auto* area = form.findChild<QComboBox*>("AreaComboBox");
    area->setCurrentIndex(1);
    Q_EMIT area->activated(1);
    form.findChild<QPushButton*>("OKBtn")->click();
  });
  window.StopOperationRecording();
  InstallFileM(previousCache);
  alive.reset();
  EXPECT_TRUE(clipShown);
  const auto gifs = RecordingFiles(".gif");
  ASSERT_EQ(gifs.size(), 1u);

  QImageReader reader(QString::fromStdString(gifs[0].string()));
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.format(), "gif");
  std::vector<QImage> frames;
  for (QImage frame; reader.read(&frame);) frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
  ASSERT_GE(frames.size(), 2u);
  for (const QImage& frame : frames) EXPECT_EQ(frame.size(), QSize(160, 120));
  // The film starts on the white board and ends with the stroke's ink in it.
  auto inked = [](const QImage& frame) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) count += (frame.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return count;
  };
  EXPECT_EQ(inked(frames.front()), 0);
  EXPECT_GT(inked(frames.back()), 20);
  // The area fills the frame: the middle stroke, up to 7/10 of the board, reaches its last quarter.
  int32_t rightmost = -1;
  for (int y = 0; y < frames.back().height(); ++y)
    for (int x = 0; x < frames.back().width(); ++x)
      if ((frames.back().pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) rightmost = std::max(rightmost, x);
  EXPECT_GT(rightmost, frames.back().width() * 3 / 4);
  Startup().DataFolder = dataFolder;
  CurrentDocumentPath().clear();
}

// A stroke drawn while the record button records belongs to the board: the record button stops the
// session, and whatever the recording-end panel then does with the recording (dropped, saved as a
// recording file or filmed as a GIF), Ctrl+S saves the stroke with the board's page and the board goes on
// showing it.
TEST_F(RecordSessionTest, AStrokeDrawnWhileRecordingIsSavedByCtrlSWhateverTheEndPanelDoes) {
  struct Case {
    const char* button;
    bool clip;  // the clip dialog follows
  };
  int32_t n = 0;
  for (const Case& c :
       {Case{"RecEndCloseBtn", false}, Case{"RecEdnFolderBtn", false}, Case{"SaveImageBtn", true}}) {
    SCOPED_TRACE(c.button);
    // The saved recording's folder goes to a desktop opener that takes it: whether the command thread
    // has already reported when the ticks below step its queue must not decide whether a box waits for
    // an answer no one gives.
    const struct Opener {
      std::string previous = platform::InstallDesktopOpener("true");
      ~Opener() { platform::InstallDesktopOpener(previous); }
    } opener;
    testing::ManualClock clock;
    clock.wallSeconds += 10800 + 600 * n;  // a recording file name of its own
    const std::string dataFolder = Startup().DataFolder;
    Startup().DataFolder = dir->path() + "/";
    const std::string path = *dir / ("inked" + std::to_string(n++) + ".jpeg");
    {
      auto root = TObj::OpenDocument(*dir / "lesson.krb");
      ASSERT_EQ(root->SaveDocumentAs(path), DocSaveResult::Saved);
    }
    CurrentDocumentPath() = path;
    auto board = testing::OpenShownBoard(path);
    ASSERT_TRUE(board);
    TMainForRunF& window = *board->window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NO_FATAL_FAILURE(StartSessionWithAStroke(window, clock));

    TFileM cache(64 << 20);
    TFileM* const previousCache = InstallFileM(&cache);
    auto alive = std::make_shared<int>();
    testing::AnswerPartPanel(alive,
                             [&c](QDialog& panel) { panel.findChild<QPushButton*>(c.button)->click(); });
    if (c.clip)
      testing::AnswerModalForm(alive, "TSaveClipF",
                               [](QWidget& form) { form.findChild<QPushButton*>("OKBtn")->click(); });
    ASSERT_FALSE(JournalService().IsRecordingPending());
    // The record button stops the session: a press and a release of button 0, as the function keys
    // give them.
    ExeDM()->MouseDown(0, 0, 256, nullptr);
    ExeDM()->MouseUp(0, 0, 256, nullptr);
    Step(clock, 3);
    InstallFileM(previousCache);
    alive.reset();
    ASSERT_EQ(JournalService().RecordingDocument(), nullptr);
    const TKRDrawDataCache* shown = WhiteboardService().GetDrawDataCache(0);
    ASSERT_TRUE(shown && shown->InkPlane());
    const size_t shownPixels = static_cast<size_t>(shown->width) * static_cast<size_t>(shown->height);
    const std::vector<uint8_t> drawn(shown->InkPlane(), shown->InkPlane() + shownPixels);

    const auto saved = std::filesystem::last_write_time(path);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    Step(clock, 3);
    ASSERT_NE(std::filesystem::last_write_time(path), saved) << "Ctrl+S saved nothing";
    shown = WhiteboardService().GetDrawDataCache(0);
    ASSERT_TRUE(shown && shown->InkPlane());
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), shown->InkPlane())) << "the board lost the stroke";
    board.reset();
    auto opened = TObj::OpenDocument(path);
    ASSERT_NE(opened->kind, kindShell);
    const std::optional<InkMapData> ink = LoadDrawData(*opened, 0);
    ASSERT_TRUE(ink.has_value()) << "the saved page has no ink";
    const size_t pixels = static_cast<size_t>(ink->width) * static_cast<size_t>(ink->height);
    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint8_t b) { return b != 0; }), 100);
    EXPECT_EQ(std::vector<uint8_t>(ink->map.get(), ink->map.get() + pixels), drawn);
    Startup().DataFolder = dataFolder;
    CurrentDocumentPath().clear();
  }
}

// A click on the recording part arms it, the pen stroke and the part move are recorded, a second click
// ends the recording (the board goes back to its start) and a third plays the work back.
TEST_F(RecordSessionTest, AClickOnARecordingPartPlaysBackTheRecordedStrokeAndMove) {
  testing::ManualClock clock;
  auto board = testing::OpenShownBoard(*dir / "player.krb");
  ASSERT_TRUE(board);
  TMainForRunF* window = board->window.get();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const uint8_t tool = ExeDM()->Tool;
  ExeDM()->SwitchTool(pointer::kArrow);
  Step(clock, 1);
  TObj* rec = board->document->FindChild("Rec");
  TObj* mover = board->document->FindChild("Mover");
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(mover, nullptr);
  auto& journal = static_cast<TRecObjData&>(*rec->kindData);
  // A press and release at the part's centre, as the user clicks it.
  auto click = [&] {
    const QPoint at = CentreOf(*board->document, *rec);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    Step(clock, 1);
  };
  // The ink byte halfway along the stroke.
  auto inkAtStroke = [&]() -> int32_t {
    TKRDrawDataCache* cache = WhiteboardService().GetDrawDataCache(board->document->pageIndex);
    if (!cache || cache->width <= 110 || cache->height <= 70) return -1;
    return cache->InkPlane()[70 * cache->width + 110];
  };

  const double startX = mover->x;
  const int32_t inkBefore = inkAtStroke();
  click();
  EXPECT_EQ(journal.State, jsArmed);
  StrokeThenMove(*mover, clock, 5, 50);
  const int32_t inkDrawn = inkAtStroke();
  EXPECT_NE(inkDrawn, inkBefore);
  EXPECT_EQ(journal.State, jsRecording);

  click();
  ASSERT_EQ(journal.State, jsStopped);
  // The end of the recording puts the board back as it was when the recording began.
  EXPECT_EQ(mover->x, startX);
  EXPECT_EQ(inkAtStroke(), inkBefore);

  click();
  EXPECT_EQ(journal.State, jsPlaying);
  EXPECT_EQ(mover->x, startX);
  Step(clock, 40);
  EXPECT_EQ(mover->x, 50);
  EXPECT_EQ(inkAtStroke(), inkDrawn);
  ExeDM()->SwitchTool(tool);
}

// "残す" keeps the recording as a part on the board, and the record editor opened on it at once sets it
// to repeat: Ctrl+Z takes back the setting alone, and the part stays.
TEST_F(RecordSessionTest, UndoAfterTheRecordEditorOnAKeptRecordingTakesBackOnlyItsSetting) {
  testing::ManualClock clock;
  clock.wallSeconds += 14400;  // a file name of its own
  const std::string dataFolder = Startup().DataFolder;
  Startup().DataFolder = dir->path() + "/";
  auto board = testing::OpenShownBoard(*dir / "lesson.krb");
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NO_FATAL_FAILURE(StartSessionWithAStroke(window, clock));
  Step(clock, 20);
  auto alive = std::make_shared<int>();
  testing::AnswerPartPanel(
      alive, [](QDialog& panel) { panel.findChild<QPushButton*>("RecEndClickAndKeepRecObjBtn")->click(); });
  window.StopOperationRecording();
  const auto keptPart = [&]() -> TObj* {
    for (const auto& child : board->document->children)
      if (child->kind == kindRecording && board->document->IsOnCurrentPages(child.get())) return child.get();
    return nullptr;
  };
  TObj* kept = keptPart();
  ASSERT_NE(kept, nullptr);
  ASSERT_GT(kept->scaleX, 0);
  Step(clock, 3);

  testing::AnswerModalForm(alive, "RecEditF", [](QWidget& form) {
    form.findChild<QCheckBox*>("LoopPlayCBox")->click();
    form.findChild<QPushButton*>("CloseBtn")->click();
  });
  ExeDM()->EditPart(kept);
  ASSERT_LT(kept->scaleX, 0) << "the editor set no repeat";
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  Step(clock, 3);
  kept = keptPart();
  ASSERT_NE(kept, nullptr) << "the undo took the recording part";
  EXPECT_GT(kept->scaleX, 0);
  alive.reset();
  Startup().DataFolder = dataFolder;
}

// A recording part that pauses where it stops (its "一時停止" box) keeps playing through a save, and so
// does one paused by a click: reopened, the first plays on by itself and the second once pressed again.
TEST_F(RecordSessionTest, ARecordingSavedPlayingOrPausedPlaysOnAfterReopening) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    testing::ManualClock clock;
    const std::string saved = *dir / (paused ? "paused.krb" : "playing.krb");
    double startX = 0;
    {
      auto board = testing::OpenShownBoard(*dir / "player.krb");
      ASSERT_TRUE(board);
      TMainForRunF& window = *board->window;
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      const uint8_t tool = ExeDM()->Tool;
      ExeDM()->SwitchTool(pointer::kArrow);
      Step(clock, 1);
      TObj* rec = board->document->FindChild("Rec");
      TObj* mover = board->document->FindChild("Mover");
      ASSERT_NE(rec, nullptr);
      ASSERT_NE(mover, nullptr);
      rec->anim.autoZeroPage = 0;
      auto& journal = static_cast<TRecObjData&>(*rec->kindData);
      const QPoint at = CentreOf(*board->document, *rec);
      const auto click = [&] {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
        Step(clock, 1);
      };
      startX = mover->x;
      // Recorded: a stroke, and 200 ms later the move.
      click();
      StrokeThenMove(*mover, clock, 20, 50.5);
      ASSERT_EQ(journal.State, jsRecording);
      click();
      ASSERT_EQ(journal.State, jsStopped);
      click();
      ASSERT_EQ(journal.State, jsPlaying);
      if (paused) {
        click();
        ASSERT_EQ(journal.State, jsPaused);
      }
      ASSERT_EQ(mover->x, startX) << "the move is still to come";
      ASSERT_EQ(board->document->SaveDocument(saved, false, -1), DocSaveResult::Saved);
      ASSERT_EQ(journal.State, paused ? jsPaused : jsPlaying);
      ExeDM()->SwitchTool(tool);
    }
    auto board = testing::OpenShownBoard(saved);
    ASSERT_TRUE(board);
    TMainForRunF& window = *board->window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const uint8_t tool = ExeDM()->Tool;
    ExeDM()->SwitchTool(pointer::kArrow);
    TObj* rec = board->document->FindChild("Rec");
    TObj* mover = board->document->FindChild("Mover");
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(mover, nullptr);
    auto& journal = static_cast<TRecObjData&>(*rec->kindData);
    EXPECT_TRUE(journal.Playing);
    EXPECT_EQ(journal.State, paused ? jsPaused : jsPlaying);
    EXPECT_EQ(mover->x, startX);
    const QPoint at = CentreOf(*board->document, *rec);
    if (paused) {
      Step(clock, 60);
      EXPECT_EQ(mover->x, startX) << "a paused recording waits for its press";
      QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
      EXPECT_EQ(journal.State, jsPlaying);
    }
    Step(clock, 60);
    EXPECT_EQ(mover->x, 50.5) << "the recording did not play on";
    EXPECT_EQ(journal.State, jsPaused) << "played to its end, it pauses there";
    if (paused) QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at);
    ExeDM()->SwitchTool(tool);
  }
}

TEST_F(RecordSessionTest, TheSessionEndsByItselfAt99Minutes59Seconds) {
  testing::ManualClock clock;
  clock.wallSeconds += 3600;  // a file name of its own
  const std::string dataFolder = Startup().DataFolder;
  Startup().DataFolder = dir->path() + "/";
  const size_t before = RecordingFiles().size();
  auto board = testing::OpenShownBoard(*dir / "lesson.krb");
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  window.StartOperationRecording();
  clock.Advance(10);
  RunTimerTick();
  window.RecordingTime = 599898;
  clock.Advance(10);
  RunTimerTick();
  EXPECT_EQ(window.RecordingTime, 599899);
  clock.Advance(10);
  RunTimerTick();
  EXPECT_EQ(window.RecordingTime, -1);
  EXPECT_EQ(JournalService().RecordingDocument(), nullptr);
  // Ended before any change: saved as a recording file all the same.
  EXPECT_EQ(RecordingFiles().size(), before + 1);
  Startup().DataFolder = dataFolder;
}

}  // namespace
}  // namespace quillory::recordsession_test
