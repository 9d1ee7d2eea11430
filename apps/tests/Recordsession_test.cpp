// The full program records the user's work with the record button: a pen stroke and a part move in a
// session that the stop command ends as a recording file (no recording-end panel exists yet, which ends
// a session as with the panel switched off), and the file opens again as a board.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Services.h"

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
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  static std::vector<std::filesystem::path> RecordingFiles() {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(*dir / "記録", error))
      if (e.path().extension() == ".krr") found.push_back(e.path());
    return found;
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
  auto step = [&](int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  };
  step(1);
  ASSERT_NE(JournalService().RecordingDocument(), nullptr);

  // The user's pen stroke and part move.
  WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
  JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  EXPECT_FALSE(JournalService().IsRecordingPending());
  step(5);
  TObj* mover = board->document->FindChild("Mover");
  ASSERT_NE(mover, nullptr);
  const double old = mover->x;
  mover->SetX(50);
  mover->CommitX(nullptr, &old);
  step(20);
  EXPECT_GT(window.RecordingTime, 0);

  window.StopOperationRecording();
  EXPECT_EQ(window.RecordingTime, -1);
  EXPECT_EQ(JournalService().RecordingDocument(), nullptr);
  const auto files = RecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("lesson_", 0), 0u) << files[0];

  std::unique_ptr<TObj> opened = TObj::OpenDocument(files[0].string());
  ASSERT_TRUE(IsPictureKind(opened->kind));
  EXPECT_EQ(opened->width, 320);
  EXPECT_NE(opened->FindChild("$Rec0_0"), nullptr);
  EXPECT_NE(opened->FindChild("Mover"), nullptr);
  Startup().DataFolder = dataFolder;
  CurrentDocumentPath().clear();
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
