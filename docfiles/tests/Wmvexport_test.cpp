// WMV export: loading the library, the profile filter and choice, the description, sizes, frame and
// sound counts, every error text through the test library failing on demand, the fallback to AVI, and
// files of the real library read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "core/tests/Containertest.h"
#include "docfiles/Wmvexport.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Exportform.h"
#include "docfiles/tests/Movietools.h"
#include "media/Services.h"
#include "movira/testlib/Moviratest.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::wmvexport_test {
namespace {

using quillory::testing::DecodeErrors;
using quillory::testing::Docboard;
using quillory::testing::ProbeStreams;
using quillory::testing::TempDir;

// The mixer: silence; the test may press Cancel at a given block.
class CancellingMixer final : public NullMediaServices {
 public:
  // Blocks count from 1, so cancelAtBlock = 20 presses Cancel during the twentieth call, in the
  // middle of the export. The block is still returned afterwards.
  const uint8_t* MixBlock() override {
    if (++blocks == cancelAtBlock && ui) ui->ClickCancel();
    return block;
  }
  // Zero bytes are silence in 16-bit PCM; 2048 bytes hold 512 stereo samples of 4 bytes.
  uint8_t block[2048] = {};
  int blocks = 0;
  // The count is at least 1 when compared, so -1 means Cancel is not pressed.
  int cancelAtBlock = -1;
  quillory::testing::RecordingUiHost* ui = nullptr;
};

// Runs the export without widgets: tests set the form's fields, call its handlers directly and
// read the results from the library's state, the recorded message boxes and the files written. The
// forms are locals of the tests, so they are gone before TearDown releases the handle.
class WmvExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test library stays loaded while the form has it open; its state starts afresh per test.
    handle = ::dlopen(QUILLORY_MOVIRA_TEST_DIR "/Movira.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto state = reinterpret_cast<MoviraTestState* (*)()>(::dlsym(handle, "MoviraTest_State"));
    ASSERT_NE(state, nullptr);
    library = state();
    *library = MoviraTestState{};
    // The board has two pages, so this makes a film of 10 s.
    SetPages(5000);
    mixer.ui = &d.ui;
  }
  void TearDown() override {
    if (handle) ::dlclose(handle);
  }
  void SetPages(int32_t ms) {
    for (int32_t page = 0; page < d.board->PageCount(); ++page) d.board->SetPageDuration(page, ms);
  }
  // The constructor already tries to load the library from the folder, so message can be checked
  // on the returned form before any handler is called.
  std::unique_ptr<TSaveWMVF> Form(const char* folder = QUILLORY_MOVIRA_TEST_DIR) {
    auto form = std::make_unique<TSaveWMVF>(folder);
    form->part = d.board.get();
    form->path = dir / "movie.wmv";
    form->OpenFolderCBox = false;
    return form;
  }
  // The text must match a whole box exactly, line breaks included; boxes stay recorded until a
  // test clears them.
  bool Shown(const std::string& text) const {
    for (const auto& box : d.ui.boxes)
      if (box.text == text) return true;
    return false;
  }

  Docboard d;
  TempDir dir;
  quillory::testing::ManualClock clock;
  CancellingMixer mixer;
  // Declared after the mixer, so it is destroyed first and the slot does not outlive what it
  // points to.
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&mixer};
  void* handle = nullptr;
  MoviraTestState* library = nullptr;
};

TEST_F(WmvExport, AMissingOrIncompleteLibraryIsToldAndLeftUnused) {
  const std::string missing =
      dir.path() + "/Movira.so が見つかりません。\r現在の環境では、WMV動画ファイルの保存は出来ません。";
  const std::string broken =
      "Media Format が正しく動作していません。\r\r現在の環境では、WMV動画ファイルの保存は出来ません。";
  // The temporary directory holds no library at all, while the next folder has one that lacks
  // something the form needs; the two cases have different texts.
  EXPECT_EQ(Form(dir.path().c_str())->message, missing);
  EXPECT_EQ(Form(QUILLORY_MOVIRA_INCOMPLETE_DIR)->message, broken);
  EXPECT_TRUE(Shown(missing));
  EXPECT_TRUE(Shown(broken));
  EXPECT_EQ(Form()->message, "");
}

TEST_F(WmvExport, ProfilesWithVideoThatFitAreListedAndTheFirstOfTheHighestRateChosen) {
  // Small drops out for the larger board. Wide stays listed at 1280x720 although its own size is
  // 640x480, so a profile need not be as large as the board.
  const struct {
    int32_t width, height;
    std::vector<std::string> listed;
  } cases[] = {{128, 96, {"Small", "Wide", "Huge", "Huge again"}},
               {1280, 720, {"Wide", "Huge", "Huge again"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    d.board->width = c.width;
    d.board->height = c.height;
    auto form = Form();
    form->FormShow();
    std::vector<std::string> names;
    for (const auto& item : form->ProfNameListBox) names.push_back(item.name);
    EXPECT_EQ(names, c.listed);
    // A negative row would turn into a huge index in the cast below.
    ASSERT_GE(form->selected, 0);
    EXPECT_EQ(form->ProfNameListBox[size_t(form->selected)].name, "Huge");
  }
}

TEST_F(WmvExport, TheDescriptionGivesSizeRateAndBitRates) {
  d.board->width = 641;
  d.board->height = 481;
  auto form = Form();
  form->FormShow();
  EXPECT_EQ(form->ProfDescMemo,
            "( 644x484 30fps,8192.0Kbps ,Video=8000.0Kbps,Audio=192.0Kbps )\nAbout Huge.");
  // Setting the fields does not rebuild the description; the click handler called below does.
  form->ChangeSizeCheckBox = false;
  form->selected = 0;
  form->ProfNameListBoxClick();
  EXPECT_EQ(form->ProfDescMemo,
            "( 640x480 30fps,1100.0Kbps ,Video=1000.0Kbps,Audio=100.0Kbps )\nAbout Wide.");
}

TEST_F(WmvExport, FramesAndSoundFollowTheFrameDurationAndTheSizeIsRoundedUpTo4) {
  auto form = Form();
  form->requestedWidth = 641;
  form->requestedHeight = 481;
  // FormShow is not called before this, so OK has to find its profile by itself.
  form->OkBtnClick();
  EXPECT_FALSE(form->cancelled);
  EXPECT_EQ(form->message, "");
  EXPECT_EQ(library->opens, 1);
  EXPECT_EQ(library->closes, 1);
  EXPECT_EQ(std::string(library->opened.path), dir / "movie.wmv");
  EXPECT_EQ(library->opened.profile, 3);
  EXPECT_EQ(library->opened.width, 644);
  EXPECT_EQ(library->opened.height, 484);
  EXPECT_EQ(library->opened.reserved, -1);
  // The unit is 100 ns: 333667 is 33.3667 ms, or about 29.97 frames per second.
  EXPECT_EQ(library->opened.openFrameDuration, 333667);
  EXPECT_EQ(library->bitmap.biWidth, 644);
  EXPECT_EQ(library->bitmap.biBitCount, 32);
  // 32 bits are 4 bytes a pixel, so rows need no padding.
  EXPECT_EQ(library->bitmap.biSizeImage, 644u * 484u * 4u);
  EXPECT_EQ(library->wave.nSamplesPerSec, 44100u);
  EXPECT_EQ(library->wave.cbSize, 18);
  // 10 s at 29.97 frames per second: 299 frames; the sound up to the last frame's time (9970 ms) in
  // 2048-byte blocks and a tail.
  EXPECT_EQ(library->calls[0], 299);
  EXPECT_EQ(library->bytes[0], 299LL * 644 * 484 * 4);
  // 10 ms of sound is 441 samples of 4 bytes, or 1764 bytes, and 9970 ms is 997 such steps.
  EXPECT_EQ(library->bytes[1], 997LL * 1764);
  // 997 x 1764 = 1758708 bytes make 858 full blocks and a tail of 1524 bytes, 859 calls in all.
  EXPECT_EQ(library->lastSoundLength, 997 * 1764 % 2048);
  EXPECT_EQ(library->firstPixel, 0xFF404040u) << "the board's background colour, opaque";
}

TEST_F(WmvExport, EveryWriteErrorIsToldAndEndsTheExport) {
  const struct {
    const char* name;
    // The call to fail is counted from 0, and times says how many calls in a row fail. Kind 0 is
    // frames and kind 1 is sound.
    int32_t kind, at, result, times;
    const char* text;
    // Refused calls count too. A frame that fails with -2 is tried once more: one failure gives
    // 299 + 1 = 300 calls, while two give frames 0 to 3 and the retry, 5 calls. Result -7 gets no
    // retry, so it stops at 4.
    int32_t frames, soundCalls;
  } cases[] = {
      // Frame i goes at i x 33.3667 ms; whatever the end, the sound up to the frames reached is written.
      {"memory short once", 0, 3, -2, 1, nullptr, 300, 859},
      {"memory short twice", 0, 3, -2, 2, "保存エラー(2,-2)が発生しました。", 5, 9},
      {"frame refused", 0, 3, -7, 1, "保存エラー(2,-7)が発生しました。", 4, 9},
      {"sound refused", 1, 2, -1, 1, "WMV save error 1", 3, 9},
      {"sound refused at the end", 1, 856, -1, 1, "保存エラー(3)が発生しました。", 299, 859},
      {"the tail refused", 1, 858, -1, 1, "保存エラー(4)が発生しました。", 299, 859},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *library = MoviraTestState{c.kind, c.at, c.result, c.times};
    // The boxes outlive each case, so they are emptied for the count below to cover one export.
    d.ui.boxes.clear();
    auto form = Form();
    form->OkBtnClick();
    EXPECT_EQ(d.ui.boxes.size(), c.text ? 1u : 0u);
    if (c.text) {
      EXPECT_TRUE(Shown(c.text));
    }
    // The box names the error, while message says just that saving was broken off.
    EXPECT_EQ(form->message, c.text ? "保存を中断しました。" : "");
    EXPECT_EQ(library->calls[0], c.frames);
    EXPECT_EQ(library->calls[1], c.soundCalls);
    EXPECT_EQ(library->closes, 1);
  }
}

TEST_F(WmvExport, CancelStopsTheFramesAndStillWritesTheSoundAndClosesTheFile) {
  // Twenty blocks are 40960 bytes, about 232 ms of sound, so Cancel falls early in the 10 s film.
  mixer.cancelAtBlock = 20;
  auto form = Form();
  form->OpenFolderCBox = true;
  form->OkBtnClick();
  EXPECT_TRUE(form->cancelled);
  EXPECT_EQ(form->message, "保存を中断しました。");
  EXPECT_LT(library->calls[0], 299);
  EXPECT_EQ(library->closes, 1);
  // The sound must end on a whole stereo sample of 4 bytes, even when it is cut short.
  EXPECT_EQ(library->bytes[1] % 4, 0);
  // Cancelling is the user's choice and not an error, so no box appears.
  EXPECT_EQ(d.ui.boxes.size(), 0u);
}

TEST_F(WmvExport, TheTenHourLimitRefusesOneMillisecondMore) {
  // Ten hours are 36000000 ms; the two pages add up to 36000001.
  d.board->SetPageDuration(0, 18000000);
  d.board->SetPageDuration(1, 18000001);
  auto form = Form();
  form->OkBtnClick();
  EXPECT_TRUE(Shown("Total time is too long. (over 10 hours)"));
  EXPECT_EQ(library->opens, 0);
}

TEST_F(WmvExport, APathTooLongForTheParameterBlockIsRefusedNotCut) {
  auto form = Form();
  // The path runs past 300 characters, while each name in it stays below the usual limit of 255.
  // It has no extension, so the box shows it with .wmv added.
  form->path = dir / (std::string(200, 'a') + "/" + std::string(100, 'b'));
  form->OkBtnClick();
  EXPECT_TRUE(Shown("ファイルの書き込みに失敗しました。\r別のアプリで開いていないか確認下さい。 \r" +
                    form->path + ".wmv"));
  EXPECT_EQ(form->message, "保存を中断しました。");
  EXPECT_EQ(library->opens, 0);
}

TEST_F(WmvExport, TheRealLibraryWritesAsfThatReadsBack) {
  SetPages(500);
  auto form = Form(QUILLORY_MOVIRA_DIR);
  ASSERT_EQ(form->message, "");
  form->OkBtnClick();
  ASSERT_EQ(form->message, "");
  const auto streams = ProbeStreams(dir / "movie.wmv");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("codec_name"), "wmv2");
  EXPECT_EQ(streams[0].at("width"), "128");
  EXPECT_EQ(streams[0].at("height"), "96");
  // Two pages of 500 ms last 1 s, and 1000 / 33.3667 = 29.97 is cut to 29 frames.
  EXPECT_EQ(streams[0].at("nb_read_frames"), "29");
  EXPECT_EQ(streams[1].at("codec_name"), "wmav2");
  EXPECT_EQ(streams[1].at("sample_rate"), "44100");
  EXPECT_EQ(streams[1].at("channels"), "2");
  EXPECT_EQ(DecodeErrors(dir / "movie.wmv"), "");
}

TEST_F(WmvExport, WithoutTheLibraryTheVideoIsWrittenAsAvi) {
  SetPages(300);
  // The last argument is the folder searched for the library, here one without it. The path
  // carries no extension, and the fallback adds .avi.
  EXPECT_TRUE(ExportVideo(*d.board, dir / "movie", 64, 48, true, dir.path()));
  const auto streams = ProbeStreams(dir / "movie.avi");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("codec_name"), "msvideo1");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_FALSE(std::filesystem::exists(dir / "movie.wmv"));
}

TEST_F(WmvExport, SaveAsVideoWritesAnAviOfTheBoardsSize) {
  SetPages(300);
  // The answers to the file dialog and the export form are both prepared first, because SaveFileAs
  // goes through the two dialogs before it returns.
  d.ui.fileDialogAnswers.push_back({true, {dir / "out.avi"}, 0});
  quillory::testing::AnswerExportForm(d.ui, "OKBtn2");
  EXPECT_EQ(SaveFileAs(kSaveVideo, *d.board), dir / "out.avi");
  const auto streams = ProbeStreams(dir / "out.avi");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("width"), "128");
  // 600 ms of film give 6 frames, one for every 100 ms.
  EXPECT_EQ(streams[0].at("nb_read_frames"), "6");
}

// "WMVﾌｧｲﾙで動画保存" off: the save dialog offers AVI where it offered WMV, and the file written is an AVI
// that ffprobe reads; with the box on it still offers WMV.
TEST_F(WmvExport, TheAviSettingOffersAndWritesAvi) {
  TKRExeDM engine;
  InstallExeDM(&engine);
  SetPages(300);
  struct Case {
    bool avi;
    const char* offered;
    const char* other;
  };
  // The AVI case comes last on purpose: its flag stays set for the real save after the loop.
  for (const Case& c : {Case{false, "(*.wmv)|*.wmv", "avi"}, Case{true, "(*.avi)|*.avi", "wmv"}}) {
    SCOPED_TRACE(c.offered);
    engine.Settings.OperationFlags = c.avi ? engine.Settings.OperationFlags | kOptVideoAsAvi
                                           : engine.Settings.OperationFlags & ~kOptVideoAsAvi;
    d.ui.fileDialogs.clear();
    // The dialog is answered as cancelled, so this pass records the filter offered and writes no
    // file.
    d.ui.fileDialogAnswers.push_back({false, {}, 0});
    SaveFileAs(kSaveVideo, *d.board);
    ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
    const std::string& filter = d.ui.fileDialogs[0].filter;
    EXPECT_NE(filter.find(c.offered), std::string::npos) << filter;
    EXPECT_EQ(filter.find(c.other), std::string::npos) << filter;
  }
  d.ui.fileDialogAnswers.push_back({true, {dir / "chosen.avi"}, 0});
  quillory::testing::AnswerExportForm(d.ui, "OKBtn2");
  const std::string written = SaveFileAs(kSaveVideo, *d.board);
  // The engine is a local, so it is taken out before the assertions below, any of which may leave
  // the test at once.
  InstallExeDM(nullptr);
  ASSERT_EQ(written, dir / "chosen.avi");
  const auto streams = ProbeStreams(dir / "chosen.avi");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("codec_name"), "msvideo1");
  EXPECT_FALSE(std::filesystem::exists(dir / "chosen.wmv"));
}

}  // namespace
}  // namespace quillory::wmvexport_test
