// The full program saves a shown, running board by save-as type 7: the file dialog's name chooses an
// animated GIF or a movie, the export dialog's movie panel is confirmed, and the movie is WMV through the
// library beside the program or, without it, AVI through the AVI form. ffprobe opens every file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "apps/tests/Programsuite.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Movietools.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::movieexport_test {
namespace {

class MovieExportTest : public testing::ProgramSuiteTest {
 protected:
  // The board is saved before any board window opens (see the board-run tests): two short pages.
  static void SetUpTestSuite() {
    ProgramSuiteTest::SetUpTestSuite();
    auto root = TObj::CreateRoot("Movie", kindControl);
    root->width = 160;
    root->height = 120;
    root->InsertPage(1, "second", -1);
    root->SetPageDuration(0, 300);
    root->SetPageDuration(1, 300);
    TObj::CreateChild(*root, "Mover", kindControl, -1);
    ASSERT_EQ(root->SaveDocument(*dir / "movie.krb", false, -1), DocSaveResult::Saved);
  }
};

// Confirms each form with its folder left closed; message boxes get OK. `forms` lists the forms shown.
void AnswerForms(testing::RecordingUiHost& ui, std::vector<std::string>& forms) {
  ui.onShowModal = [&ui, &forms](platform::WindowId id) {
    if (ui.FindBox(id)) return int(platform::mrOk);
    auto* form = reinterpret_cast<QWidget*>(id);
    const std::string name = form->objectName().toStdString();
    forms.push_back(name);
    const bool avi = name == "TSaveAVIF";
    form->findChild<QCheckBox*>(avi ? "OpenAfterSaveCBox" : "OpenAfterSaveCBox2")->setChecked(false);
    form->findChild<QPushButton*>(avi ? "OKBtn" : "OKBtn2")->click();
    return int(platform::mrOk);
  };
}

TEST_F(MovieExportTest, SaveAsType7WritesGifWmvAndAviThatFfprobeOpens) {
  const std::string programs = std::filesystem::path(QUILLORY_PRO_PROGRAM).parent_path().string() + "/";
  const struct {
    const char* typed;
    bool library;  // the WMV library beside the program
    const char* written;
    const char* codec;
    const char* frames;  // in 0.6 s of a still board: a GIF keeps its one picture
    std::vector<std::string> forms;
    bool errorBox;
  } cases[] = {
      {"clip.gif", true, "clip.gif", "gif", "1", {"TSaveImageF"}, false},
      {"clip.wmv", true, "clip.wmv", "wmv2", "17", {"TSaveImageF"}, false},
      {"clip.avi", false, "clip.avi", "msvideo1", "6", {"TSaveImageF", "TSaveAVIF"}, true},
  };
  const std::string programFolder = Startup().ProgramFolder;
  auto board = testing::OpenShownBoard(*dir / "movie.krb");
  ASSERT_TRUE(board);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Startup().ProgramFolder = c.library ? programs : dir->path() + "/";
    testing::RecordingUiHost ui;
    ui.fileDialogAnswers.push_back({true, {*dir / c.typed}, 0});
    std::vector<std::string> forms;
    AnswerForms(ui, forms);
    DocfilesService().SaveFileAs(kSaveVideo, *board->document);
    EXPECT_EQ(forms, c.forms);
    EXPECT_EQ(!ui.boxes.empty(), c.errorBox);
    const auto streams = testing::ProbeStreams(*dir / c.written);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("codec_name"), c.codec);
    EXPECT_EQ(streams[0].at("width"), "160");
    EXPECT_EQ(streams[0].at("height"), "120");
    EXPECT_EQ(streams[0].at("nb_read_frames"), c.frames);
    EXPECT_EQ(testing::DecodeErrors(*dir / c.written), "");
  }
  Startup().ProgramFolder = programFolder;
  EXPECT_EQ(board->document->PageCount(), 2) << "the shown board is left as it was";
}

}  // namespace
}  // namespace quillory::movieexport_test
