// The playback program saves what it plays through its video-save command: the file dialog's name
// chooses an animated GIF or a movie, the recording clip dialog picks the area and size, and the movie is
// WMV through the library beside the program or, without it, AVI through the AVI form. ffprobe opens
// every file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/tests/Programsuite.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "docfiles/tests/Movietools.h"
#include "shell/Commandqueue.h"
#include "shell/Services.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::playervideo_test {
namespace {

class PlayerVideoTest : public testing::ProgramSuiteTest {
 protected:
  // The services are those of the playback program; the recording file is saved, as the full program
  // saves it, before any board window opens (see the board-run tests): two short pages.
  static void SetUpTestSuite() {
    ModeFlags().player = true;
    ModeFlags().EditingTools = false;
    ProgramSuiteTest::SetUpTestSuite();
    ModeFlags().player = false;
    auto root = TObj::CreateRoot("Played", kindControl);
    root->width = 160;
    root->height = 120;
    root->InsertPage(1, "second", -1);
    root->SetPageDuration(0, 300);
    root->SetPageDuration(1, 300);
    TObj::CreateChild(*root, "Mover", kindControl, -1);
    ASSERT_EQ(root->SaveDocument(*dir / "played.krr", false, -1), DocSaveResult::Saved);
    ModeFlags().player = true;
  }
  static void TearDownTestSuite() {
    ProgramSuiteTest::TearDownTestSuite();
    ModeFlags() = BoardModeFlags{};
  }
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }

  testing::ManualClock clock;
};

// The clip dialog takes the middle half of the board; the AVI form is confirmed with its folder left
// closed; message boxes get OK. `forms` lists the forms shown.
void AnswerPlayerForms(testing::RecordingUiHost& ui, std::vector<std::string>& forms) {
  ui.onShowModal = [&ui, &forms](platform::WindowId id) {
    if (ui.FindBox(id)) return int(platform::mrOk);
    auto* form = reinterpret_cast<QWidget*>(id);
    const std::string name = form->objectName().toStdString();
    forms.push_back(name);
    if (name == "TSaveClipF") {
      auto* area = form->findChild<QComboBox*>("AreaComboBox");
      area->setCurrentIndex(1);
      Q_EMIT area->activated(1);
      form->findChild<QPushButton*>("OKBtn")->click();
    } else if (name == "TSaveAVIF") {
      form->findChild<QCheckBox*>("OpenAfterSaveCBox")->setChecked(false);
      form->findChild<QPushButton*>("OKBtn")->click();
    }
    return int(platform::mrOk);
  };
}

TEST_F(PlayerVideoTest, TheVideoSaveCommandWritesAGifOrAMovieOfTheClipsArea) {
  const std::string programs = std::filesystem::path(QUILLORY_PRO_PROGRAM).parent_path().string() + "/";
  const struct {
    const char* typed;
    bool library;  // the WMV library beside the program
    const char* written;
    const char* codec;
    std::vector<std::string> forms;
  } cases[] = {
      {"clip.gif", true, "clip.gif", "gif", {"TSaveClipF"}},
      {"clip.wmv", true, "clip.wmv", "wmv2", {"TSaveClipF"}},
      {"clip.avi", false, "clip.avi", "msvideo1", {"TSaveClipF", "TSaveAVIF"}},
  };
  const std::string programFolder = Startup().ProgramFolder;
  CurrentDocumentPath() = *dir / "played.krr";
  auto board = testing::OpenShownBoard(*dir / "played.krr");
  ASSERT_TRUE(board);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Startup().ProgramFolder = c.library ? programs : dir->path() + "/";
    testing::RecordingUiHost ui;
    ui.fileDialogAnswers.push_back({true, {*dir / c.typed}, 0});
    std::vector<std::string> forms;
    AnswerPlayerForms(ui, forms);
    const std::optional<BoardCommand> command = BoardCommandFromSender(40, true);
    ASSERT_TRUE(command.has_value());
    board->window->PostCommand(nullptr, 0, *command);
    Step(2);
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0].fileName, "played.wmv");
    EXPECT_EQ(ui.fileDialogs[0].filter, "動画ﾌｧｲﾙ (*.wmv)|*.wmv|ｱﾆﾒｰｼｮﾝGIFﾌｧｲﾙ (*.gif)|*.gif");
    EXPECT_EQ(forms, c.forms);
    const auto streams = testing::ProbeStreams(*dir / c.written);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("codec_name"), c.codec);
    EXPECT_EQ(streams[0].at("width"), "80") << "the clip dialog's middle half";
    EXPECT_EQ(streams[0].at("height"), "60");
    EXPECT_EQ(testing::DecodeErrors(*dir / c.written), "");
  }
  Startup().ProgramFolder = programFolder;
  CurrentDocumentPath().clear();
  EXPECT_EQ(board->document->PageCount(), 2) << "the played board is left as it was";
}

// A cancelled file dialog or clip dialog writes nothing.
TEST_F(PlayerVideoTest, ACancelledDialogWritesNothing) {
  CurrentDocumentPath() = *dir / "played.krr";
  auto board = testing::OpenShownBoard(*dir / "played.krr");
  ASSERT_TRUE(board);
  for (const bool clipCancelled : {false, true}) {
    SCOPED_TRACE(clipCancelled ? "clip dialog" : "file dialog");
    testing::RecordingUiHost ui;
    if (clipCancelled) ui.fileDialogAnswers.push_back({true, {*dir / "cancelled.gif"}, 0});
    std::vector<std::string> forms;
    ui.onShowModal = [&forms](platform::WindowId id) {
      auto* form = reinterpret_cast<QWidget*>(id);
      forms.push_back(form->objectName().toStdString());
      form->findChild<QPushButton*>("CancelBtn")->click();
      return 2;
    };
    board->window->PostCommand(nullptr, 0, BoardCommand::bcSaveVideo);
    Step(2);
    EXPECT_EQ(forms, clipCancelled ? std::vector<std::string>{"TSaveClipF"} : std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(*dir / "cancelled.gif"));
  }
  CurrentDocumentPath().clear();
}

}  // namespace
}  // namespace quillory::playervideo_test
