// The movie and animated GIF of a finished recording session, asked through the document-files service:
// each choice reaches its writer at the clip's size (and for a GIF its transparency, rate and loop
// count), WMV falls back to the AVI form when the library is missing, and every file reads back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Gifdecode.h"
#include "docfiles/tests/Movietools.h"
#include "run/Simmain.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::exportrecording_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::ProbeStreams;
using quillory::testing::TempDir;

class ExportRecordingTest : public ::testing::Test {
 protected:
  ExportRecordingTest() {
    // Two pages of their own colours, so that each is a frame of its own.
    for (const auto& [page, colour] : {std::pair{0, 0xFF2050C0u}, std::pair{1, 0xFFC03020u}}) {
      d.board->SetPagePos(page);
      Docboard::SetPicture(*d.board, colour);
    }
    d.board->SetPagePos(0);
    d.board->SetPageDuration(0, 300);
    d.board->SetPageDuration(1, 300);
    // The AVI form is answered with OK and its folder left closed.
    d.ui.onShowModal = [this](platform::WindowId id) {
      for (const auto& box : d.ui.boxes)
        if (box.id == id) return int(platform::mrOk);
      auto* form = reinterpret_cast<QWidget*>(id);
      aviShown = form->objectName() == "TSaveAVIF";
      form->findChild<QCheckBox*>("OpenAfterSaveCBox")->setChecked(false);
      form->findChild<QPushButton*>("OKBtn")->click();
      return int(platform::mrOk);
    };
  }
  bool Export(bool gif, bool wmv, const SaveClipChoice& clip, const std::string& name = "session") {
    return BoardDocfilesServices().ExportRecording(*d.board, dir / name, gif, wmv, clip);
  }
  static SaveClipChoice Clip(int32_t width, int32_t height) {
    SaveClipChoice clip;
    clip.width = width;
    clip.height = height;
    return clip;
  }

  Docboard d;
  TempDir dir;
  quillory::testing::ManualClock clock;
  bool aviShown = false;
};

TEST_F(ExportRecordingTest, AGifTakesTheClipsSizeTransparencyRateAndLoops) {
  const struct {
    const char* name;
    bool transparent;
    int32_t fps, loops;
    int32_t transparentEntry;  // of the first frame, -1 none
    int32_t loopRepeats;
    std::vector<int32_t> delays;  // the page change is seen at the first frame past 300 ms
  } cases[] = {{"opaque, endless", false, 10, 0, -1, 0, {40, 20}},
               {"transparent, three times, 4 a second", true, 4, 3, 0, 2, {50, 25}}};
  TSimMainF engine;
  InstallSimMain(&engine);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveClipChoice clip = Clip(64, 48);
    clip.transparent = c.transparent;
    clip.framesPerSecond = c.fps;
    clip.loopCount = c.loops;
    EXPECT_TRUE(Export(true, true, clip));
    const auto gif = quillory::testing::DecodeGifWithGiflib(dir / "session.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 64);
    EXPECT_EQ(gif.height, 48);
    EXPECT_EQ(gif.loopRepeats, c.loopRepeats);
    std::vector<int32_t> delays;
    for (const auto& frame : gif.frames) delays.push_back(frame.delay);
    EXPECT_EQ(delays, c.delays);
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_EQ(gif.frames[0].transparentIndex, c.transparentEntry);
  }
  InstallSimMain(nullptr);
  EXPECT_FALSE(aviShown);
  EXPECT_TRUE(d.ui.boxes.empty());
}

// WMV with the library at the clip's size rounded up to 4; without the library an error box and the AVI
// form at the clip's size; with AVI chosen the AVI form at once.
TEST_F(ExportRecordingTest, AMovieIsWmvOrAviByTheSettingAndTheLibrary) {
  const struct {
    const char* name;
    bool wmv;
    const char* folder;
    const char* file;
    const char* codec;
    const char* width;
    const char* height;
    bool avi, errorBox;
  } cases[] = {
      {"WMV", true, QUILLORY_MOVIRA_DIR, "session.wmv", "wmv2", "68", "52", false, false},
      {"WMV without its library", true, "", "session.avi", "msvideo1", "68", "52", true, true},
      {"AVI", false, QUILLORY_MOVIRA_DIR, "session.avi", "msvideo1", "68", "52", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    d.ui.boxes.clear();
    aviShown = false;
    d.shell.programFolder = c.folder[0] ? c.folder : dir.path();
    EXPECT_TRUE(Export(false, c.wmv, Clip(66, 50)));
    EXPECT_EQ(aviShown, c.avi);
    EXPECT_EQ(!d.ui.boxes.empty(), c.errorBox);
    const auto streams = ProbeStreams(dir / c.file);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("codec_name"), c.codec);
    EXPECT_EQ(streams[0].at("width"), c.width);
    EXPECT_EQ(streams[0].at("height"), c.height);
    EXPECT_EQ(quillory::testing::DecodeErrors(dir / c.file), "");
  }
}

// A write that fails reports nothing written, so that the session keeps its recording as a file.
TEST_F(ExportRecordingTest, AFailedWriteReportsNothingWritten) {
  for (const bool gif : {true, false}) {
    SCOPED_TRACE(gif ? "gif" : "avi");
    d.ui.boxes.clear();
    EXPECT_FALSE(Export(gif, false, Clip(64, 48), "missing/session"));
    EXPECT_FALSE(d.ui.boxes.empty());
  }
}

}  // namespace
}  // namespace quillory::exportrecording_test
