// AVI export: segments and names, the stream sources' answers, and whole exports read back by ffprobe
// and ffmpeg (streams, codecs, sizes, counts, a file past the first RIFF part, a file of no frames),
// the fade, the options, unwritable targets, Cancel, the files' modes and the settings in the container
// header.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "board/Objkind.h"
#include "core/Binio.h"
#include "core/Pfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Aviexport.h"
#include "docfiles/Avisources.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Movietools.h"
#include "media/Services.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::aviexport_test {
namespace {

using quillory::testing::DecodeErrors;
using quillory::testing::DecodeSound;
using quillory::testing::Docboard;
using quillory::testing::ProbeStreams;
using quillory::testing::ReadAll;
using quillory::testing::TempDir;

// The expected pairs are frame and sample counts: at 10 frames and 44100 samples a second, a full
// 300 s segment is 3000 frames and 13230000 samples. The 12-minute page is cut at 300 s twice and
// leaves 120 s. Of the three short pages the first two reach 200 s, past the shortest length of
// 180 s, so the cut falls there and the last 30 s stand alone.
TEST(AviSegments, AreCutAtPageEndsPastTheShortestAndAtTheLongestLength) {
  const struct {
    const char* name;
    std::vector<int64_t> pages;
    bool split;
    std::vector<AviSegment> expected;
  } cases[] = {
      {"12 minutes in one page", {720000}, true, {{3000, 13230000}, {3000, 13230000}, {1200, 5292000}}},
      {"pages of 200 s each",
       {200000, 200000, 200000},
       true,
       {{2000, 8820000}, {2000, 8820000}, {2000, 8820000}}},
      {"short pages gather up to the shortest",
       {100000, 100000, 30000},
       true,
       {{2000, 8820000}, {300, 1323000}}},
      {"splitting off", {720000}, false, {{7200, 31752000}}},
      {"no time at all", {0, 0}, true, {{0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lengths are in milliseconds: 180000 is the shortest segment that a page end may close,
    // 300000 the longest before a cut inside a page.
    EXPECT_EQ(SplitAviSegments(c.pages, 10, c.split, 180000, 300000), c.expected);
  }
}

TEST(AviSources, AnswerAsTheSaveFunctionExpects) {
  AviStreamContext context;
  // An odd width makes the row padding visible: 641 pixels of 3 bytes are 1923 bytes, rounded up
  // to a multiple of four, 1924.
  context.width = 641;
  context.height = 3;
  context.frames = 5;
  context.hasSound = true;
  context.samples = 100;
  int64_t framesRead = 0;
  context.frameSource = [&](int64_t, uint8_t*) { ++framesRead; };
  context.soundSource = [](int64_t, int64_t, uint8_t*) {};
  const auto video = CreateAviVideoStream(context);
  const auto sound = CreateAviAudioStream(context);

  // 140 bytes is the exact size of the stream information record, so the same call with 139 has to
  // be refused. Its first eight bytes are the stream type and handler codes.
  std::vector<uint8_t> info(140);
  EXPECT_EQ(video->Info(info.data(), 140), 0);
  EXPECT_EQ(std::memcmp(info.data(), "vidsLxQz", 8), 0);
  uint32_t suggested;
  // Offset 40 holds the suggested buffer size, which for video is one whole uncompressed frame.
  std::memcpy(&suggested, info.data() + 40, 4);
  EXPECT_EQ(suggested, 3u * 1924u) << "641 pixels make rows of 1924 bytes";
  EXPECT_EQ(video->Info(info.data(), 139), kAviErrBufferTooSmall);
  EXPECT_EQ(sound->Info(info.data(), 140), 0);
  EXPECT_EQ(std::memcmp(info.data(), "audsWAVE", 8), 0);

  for (const auto* stream : {video.get(), sound.get()}) {
    int32_t size = 0;
    // A null buffer asks only for the size: 40 bytes of bitmap header for the video, 18 bytes of
    // wave format for the sound.
    EXPECT_EQ(stream->ReadFormat(nullptr, size), 0);
    EXPECT_EQ(size, stream == video.get() ? 40 : 18);
  }
  std::vector<uint8_t> frame(3 * 1924);
  int64_t bytes = 0, samples = 0;
  // Positions count from 0, so frame 4 is the last of five and frame 5 is already out of range.
  EXPECT_EQ(video->Read(4, 1, frame.data(), int64_t(frame.size()), &bytes, &samples), 0);
  EXPECT_EQ(bytes, 3 * 1924);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(framesRead, 1);
  EXPECT_EQ(video->Read(5, 1, frame.data(), int64_t(frame.size()), &bytes, &samples), kAviErrBadParam);
  // The position is valid here and the buffer one byte short, so the answer must name the buffer
  // and not the parameter.
  EXPECT_EQ(video->Read(0, 1, frame.data(), int64_t(frame.size()) - 1, &bytes, &samples),
            kAviErrBufferTooSmall);
  // Sample 100 is one past the end, since the 100 samples run from 0 to 99.
  EXPECT_EQ(sound->Read(100, 1, frame.data(), 4, &bytes, &samples), kAviErrBadParam);
}

// Fails its `failAt`-th write (counted from 0); -1 never.
class FailingSink final : public ByteSink {
 public:
  bool WriteAt(uint64_t offset, const void* src, size_t count) override {
    // The call is counted whether it fails or not, and a failing one stores nothing. With failAt
    // at 2 the third call fails and later ones succeed again, so a save that ignored the one
    // failure would run on to its end.
    if (calls++ == failAt) return false;
    return memory.WriteAt(offset, src, count);
  }
  int64_t failAt = -1;
  int64_t calls = 0;
  std::vector<uint8_t> bytes;
  // This sink is built on the vector above, which therefore has to be declared first.
  VectorSink memory{bytes};
};

TEST(AviSave, AnyFailedWriteFailsTheSave) {
  AviStreamContext context;
  context.width = 8;
  context.height = 8;
  context.frames = 3;
  context.hasSound = true;
  context.samples = 3 * 4410;
  context.frameSource = [](int64_t, uint8_t*) {};
  context.soundSource = [](int64_t, int64_t, uint8_t*) {};
  const auto video = CreateAviVideoStream(context);
  const auto sound = CreateAviAudioStream(context);
  FailingSink whole;
  // The undisturbed save counts the writes, and that count bounds the loop below, so each write
  // gets its turn to fail.
  ASSERT_EQ(AviSaveStreams(whole, *video, sound.get(), {}, nullptr, 600), AviSaveResult::Saved);
  ASSERT_GT(whole.calls, 10);
  for (int64_t k = 0; k < whole.calls; ++k) {
    // A fresh sink restarts the count at 0; the two streams are reused from save to save.
    FailingSink sink;
    sink.failAt = k;
    EXPECT_EQ(AviSaveStreams(sink, *video, sound.get(), {}, nullptr, 600), AviSaveResult::Failed)
        << "write " << k;
  }
}

// The mixer: every block the same level; the test may press Cancel at a given block.
class LevelMixer final : public NullMediaServices {
 public:
  const uint8_t* MixBlock() override {
    // The count is raised before the comparison, so a value of 5 presses Cancel during the fifth
    // call and -1 never matches. The block is still filled and returned, as the exporter learns of
    // the press by its own means.
    if (++blocks == cancelAtBlock && ui) ui->ClickCancel();
    for (int16_t& v : block) v = level;
    return reinterpret_cast<const uint8_t*>(block);
  }
  void ResetMix() override { ++resets; }

  int16_t level = 8000;
  int16_t block[1024] = {};
  int blocks = 0;
  int resets = 0;
  int cancelAtBlock = -1;
  quillory::testing::RecordingUiHost* ui = nullptr;
};

class AviExport : public ::testing::Test {
 protected:
  // Docboard has two pages, so 300 ms each makes a film of 0.6 s, or 6 frames at 10 a second.
  void SetUp() override {
    SetPages(300);
    mixer.ui = &d.ui;
  }
  void SetPages(int32_t ms) {
    for (int32_t page = 0; page < d.board->PageCount(); ++page) d.board->SetPageDuration(page, ms);
  }

  // The form as its creator and the user leave it: 64 x 48, no folder opened.
  TSaveAVIF& Form(const std::string& name = "movie.avi") {
    form.part = d.board.get();
    form.fileName = dir / name;
    // FormShow loads size, rate and options from the board's header, so the part must be set
    // before it and the test's own values after it. A test that calls Form again has to repeat its
    // edits for the same reason.
    form.FormShow();
    form.SaveSizeWEdit = 64;
    form.SaveSizeHEdit = 48;
    form.OpenAfterSaveCBox = false;
    return form;
  }
  TObj& AddSoundPart() { return *TObj::CreateChild(*d.board, "Sound", kindSound, -1); }
  bool Shown(const std::string& text) const {
    for (const auto& box : d.ui.boxes)
      if (box.text == text) return true;
    return false;
  }
  // Files in the folder, temporary ones included.
  size_t FileCount() const {
    // Tests compare this with the number of finished files, so a leftover temporary file shows up
    // as one too many.
    return size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }

  // Members are destroyed in reverse order: the form goes before the board it points to, and the
  // media slot before the mixer it was given.
  Docboard d;
  TempDir dir;
  quillory::testing::ManualClock clock;
  LevelMixer mixer;
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&mixer};
  TSaveAVIF form;
};

TEST_F(AviExport, VideoOneFramesReadBackInEveryReader) {
  Form().OKBtnClick();
  EXPECT_TRUE(form.saved);
  const auto streams = ProbeStreams(dir / "movie.avi");
  ASSERT_EQ(streams.size(), 1u) << "a board without sound parts gives video only";
  EXPECT_EQ(streams[0].at("codec_name"), "msvideo1");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_EQ(streams[0].at("height"), "48");
  EXPECT_EQ(streams[0].at("nb_read_frames"), "6");
  EXPECT_EQ(streams[0].at("r_frame_rate"), "10/1");
  EXPECT_EQ(streams[0].at("duration"), "0.600000");
  EXPECT_EQ(DecodeErrors(dir / "movie.avi"), "");
  EXPECT_EQ(FileCount(), 1u);
  // The export must leave no helper part behind on the board.
  EXPECT_EQ(d.board->children.size(), 0u);
}

TEST_F(AviExport, SegmentsAreNumberedAndStaleNumberedFilesGoOnlyAfterwards) {
  SetPages(1200);
  // Number 4 is missing on purpose. The export writes movie.avi and movie_1.avi, clearing goes on
  // through 2 and 3, and the gap protects 5.
  for (const char* stale : {"movie_2.avi", "movie_3.avi", "movie_5.avi"})
    quillory::testing::WriteAll(dir / stale, {1, 2, 3});
  Form();
  // With this shortest length each 1200 ms page is long enough to end a segment, which gives two
  // files of 12 frames.
  form.MinTimeEdit = "1";
  form.OKBtnClick();
  ASSERT_TRUE(form.saved);
  for (const char* name : {"movie.avi", "movie_1.avi"}) {
    SCOPED_TRACE(name);
    const auto streams = ProbeStreams(dir / name);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("nb_read_frames"), "12");
    EXPECT_EQ(streams[0].at("duration"), "1.200000");
    EXPECT_EQ(DecodeErrors(dir / name), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "movie_2.avi"));
  EXPECT_FALSE(std::filesystem::exists(dir / "movie_3.avi"));
  EXPECT_TRUE(std::filesystem::exists(dir / "movie_5.avi")) << "the numbering stops at the first gap";
}

// Every file of the export gets the mode any saved file gets: the user's default for a new file, the
// old file's own for one it replaces.
TEST_F(AviExport, TheFilesTakeTheModeOfEverySavedFile) {
  // A new file starts from 0666 less the umask: 022 leaves 0644 and 027 leaves 0640. The old mode
  // 0604 is one that neither umask would produce, so it can only come from the replaced file.
  const struct {
    const char* name;
    mode_t umask;
    int oldMode;  // -1: no file there before
    std::filesystem::perms mode;
  } cases[] = {
      {"new under 022", 022, -1, std::filesystem::perms(0644)},
      {"new under 027", 027, -1, std::filesystem::perms(0640)},
      {"replacing a 0604 file", 022, 0604, std::filesystem::perms(0604)},
  };
  SetPages(1200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the previous round would count as replaced ones and pass on their modes.
    for (const char* name : {"movie.avi", "movie_1.avi"}) std::filesystem::remove(dir / name);
    if (c.oldMode >= 0) {
      quillory::testing::WriteAll(dir / "movie.avi", {1, 2, 3});
      std::filesystem::permissions(dir / "movie.avi", std::filesystem::perms(c.oldMode));
    }
    // The umask belongs to the whole process, so it is put back right after the export, before an
    // assertion can leave the test.
    const mode_t before = ::umask(c.umask);
    Form();
    form.MinTimeEdit = "1";
    form.OKBtnClick();
    ::umask(before);
    ASSERT_TRUE(form.saved);
    EXPECT_EQ(std::filesystem::status(dir / "movie.avi").permissions(), c.mode);
    // In the replacing case only movie.avi existed before, so the numbered file has no old mode to
    // keep and is not compared.
    if (c.oldMode < 0)
      EXPECT_EQ(std::filesystem::status(dir / "movie_1.avi").permissions(), c.mode) << "the numbered file";
  }
}

TEST_F(AviExport, SoundIsMixedFadedAndStoredInTheChosenFormat) {
  const struct {
    const char* name;
    bool options;
    const char* video;
    int rate, channels;
  } cases[] = {{"defaults", false, "msvideo1", 22050, 1}, {"options box", true, "rawvideo", 44100, 2}};
  TObj& sound = AddSoundPart();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form();
    form.AVISaveOptionCBox = c.options;
    // The callback is set in both rounds. With the box unticked the file must still come out as
    // msvideo1, which shows that the answer is used only when the box is ticked.
    form.chooseOptions = [](AviCompression& chosen) {
      chosen = {AviVideoCodec::FullFrames, AviSoundFormat::Pcm44100Stereo};
      return true;
    };
    form.OKBtnClick();
    ASSERT_TRUE(form.saved);
    EXPECT_FALSE(sound.hidden) << "hidden flags come back";
    const auto streams = ProbeStreams(dir / "movie.avi");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), c.video);
    EXPECT_EQ(streams[1].at("codec_name"), "pcm_s16le");
    EXPECT_EQ(streams[1].at("sample_rate"), std::to_string(c.rate));
    EXPECT_EQ(streams[1].at("channels"), std::to_string(c.channels));
    EXPECT_EQ(DecodeErrors(dir / "movie.avi"), "");
    // 0.6 s; the last 100 ms fade, and what the mixer had not reached by the last frame is silence.
    const std::vector<int16_t> samples = DecodeSound(dir / "movie.avi");
    // Samples of both channels are interleaved, so a second holds 22050 values in the first round
    // and 88200 in the second.
    const size_t perSecond = size_t(c.rate * c.channels);
    ASSERT_NEAR(double(samples.size()), 0.6 * perSecond, 8.0);
    // A quarter of a second in, the fade has not begun and the mixer's level of 8000 comes
    // through.
    EXPECT_NEAR(samples[perSecond / 4], 8000, 40);
    // The fade starts at 0.5 s, so 0.53 s lies 30 ms into it; a straight line would give 5600. The
    // wide bounds ask only for a value clearly between full level and silence.
    EXPECT_LT(samples[size_t(0.53 * perSecond)], 7000);
    EXPECT_GT(samples[size_t(0.53 * perSecond)], 1000);
    EXPECT_EQ(samples.back(), 0);
  }
}

TEST_F(AviExport, PastThePartLimitTheFileGoesOnInAvixPartsWithTheirIndexes) {
  AddSoundPart();
  SetPages(1000);
  Form();
  // One uncompressed 64 x 48 frame takes 9216 bytes, so two frames already exceed 16 KiB and the
  // 20 frames need many parts. This reaches the part change without writing a huge file.
  form.partLimit = 16 * 1024;
  form.AVISaveOptionCBox = true;
  form.chooseOptions = [](AviCompression& chosen) {
    // Only the video codec is changed, so the sound stays at 22050 Hz mono, which the sample count
    // at the end relies on.
    chosen.video = AviVideoCodec::FullFrames;
    return true;
  };
  form.OKBtnClick();
  ASSERT_TRUE(form.saved);
  const std::vector<uint8_t> bytes = ReadAll(dir / "movie.avi");
  const std::string_view avix = "AVIX";
  EXPECT_GT(std::search(bytes.begin(), bytes.end(), avix.begin(), avix.end()) - bytes.begin(), 16 * 1024 - 4096);
  const auto streams = ProbeStreams(dir / "movie.avi");
  ASSERT_EQ(streams.size(), 2u);
  // Two pages of 1000 ms give 20 frames, and the reader finds them all only if it can follow the
  // parts after the first.
  EXPECT_EQ(streams[0].at("nb_read_frames"), "20");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_EQ(DecodeErrors(dir / "movie.avi"), "");
  EXPECT_NEAR(double(DecodeSound(dir / "movie.avi").size()), 2 * 22050, 8.0);
}

TEST_F(AviExport, ABoardOfNoTimeGivesOneReadableFileOfNoFrames) {
  // With no time the export still has one segment, of 0 frames, so a file with complete headers is
  // written.
  SetPages(0);
  Form().OKBtnClick();
  ASSERT_TRUE(form.saved);
  const auto streams = ProbeStreams(dir / "movie.avi");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("duration_ts"), "0");
  EXPECT_EQ(streams[0].at("codec_name"), "msvideo1");
  EXPECT_EQ(DecodeErrors(dir / "movie.avi"), "");
}

TEST_F(AviExport, TheTenHourLimitAcceptsTenHoursAndRefusesOneMillisecondMore) {
  // The folder does not exist, so an accepted length fails at opening, and the limit is tested
  // without writing ten hours of film.
  const std::string target = dir / "missing/movie.avi";
  const std::string openFailure = "ﾌｧｲﾙ " + target + " の書込みオープンに失敗しました。\r" +
                                  "書き込み禁止か別アプリケーションで使用中の可能性があります。";
  const std::string tooLong = "全体の時間が10時間を超えているため保存出来ません。分割して下さい。";
  // 18000000 ms is five hours. With the first page the sum is exactly 36000000 ms, or ten hours,
  // and then one millisecond more.
  for (const int32_t last : {18000000, 18000001}) {
    SCOPED_TRACE(last);
    // Shown looks through all recorded boxes, so a message from the previous round would be found
    // again.
    d.ui.boxes.clear();
    d.board->SetPageDuration(0, 18000000);
    d.board->SetPageDuration(1, last);
    Form("missing/movie.avi").OKBtnClick();
    // The accepted length goes on to the target, which cannot be written here.
    EXPECT_EQ(Shown(openFailure), last == 18000000);
    EXPECT_EQ(Shown(tooLong), last != 18000000);
    EXPECT_FALSE(form.saved);
  }
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(AviExport, CancelStopsAndLeavesTheEarlierFileAndNoTemporaryFile) {
  // Cancel is pressed from inside the mixer, so the board needs a sound part for the export to ask
  // for blocks.
  AddSoundPart();
  quillory::testing::WriteAll(dir / "movie.avi", {7, 7, 7});
  mixer.cancelAtBlock = 5;
  Form().OKBtnClick();
  EXPECT_FALSE(form.saved);
  EXPECT_EQ(ReadAll(dir / "movie.avi"), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(AviExport, SettingsComeBackFromTheContainerHeader) {
  // The export fails for want of the folder, yet the settings must be stored all the same.
  Form("missing/movie.avi");
  form.FPSUpDown = 25;
  form.SizeSelectCBoxClick(3);
  form.OpenAfterSaveCBox = false;
  form.HideRecSoundMidiObjCBox = false;
  form.AVISaveOptionCBox = true;
  form.OKBtnClick();
  int32_t stored[5];
  std::memcpy(stored, reinterpret_cast<const uint8_t*>(&d.board->container->header) + 2588, sizeof stored);
  // The first word packs the rate from bit 8 up, option flags in bits 19, 21 and 22, and the size
  // choice from bit 24 up: 25 and 3 give 0x03681900.
  EXPECT_EQ(uint32_t(stored[0]), 25u << 8 | 1u << 19 | 1u << 21 | 1u << 22 | 3u << 24);
  EXPECT_EQ(stored[1], 640);
  EXPECT_EQ(stored[2], 480);
  // The last two fields keep the part's own size beside the chosen 640 x 480.
  EXPECT_EQ(stored[3], Docboard::kWidth);
  EXPECT_EQ(stored[4], Docboard::kHeight);

  // A new form carries no values over from the first, so what it shows has come from the header.
  TSaveAVIF next;
  next.part = d.board.get();
  next.FormShow();
  EXPECT_EQ(next.FPSUpDown, 25);
  EXPECT_EQ(next.SizeSelectCBox, 3);
  EXPECT_EQ(next.SaveSizeWEdit, 640);
  EXPECT_FALSE(next.OpenAfterSaveCBox);
  EXPECT_FALSE(next.HideRecSoundMidiObjCBox);
  EXPECT_TRUE(next.AVISaveOptionCBox);

  // Damaged fields: a rate past 100 and a size no frame can have.
  stored[0] = int32_t(200u << 8);
  stored[1] = 100000;
  std::memcpy(reinterpret_cast<uint8_t*>(&d.board->container->header) + 2588, stored, sizeof stored);
  next.FormShow();
  EXPECT_EQ(next.FPSUpDown, 100);
  // Only the stored width is bad and the height is still 480, yet both fall back to the part's
  // size, so no mixed pair can appear.
  EXPECT_EQ(next.SaveSizeWEdit, Docboard::kWidth);
  EXPECT_EQ(next.SaveSizeHEdit, Docboard::kHeight);
}

TEST_F(AviExport, TheSizeListFitsThePartsProportionsIntoEachBox) {
  const struct {
    // Rows 0 to 2 are the whole, half and quarter of the part's 128 x 96. They follow one another,
    // and a quarter after a half gives 32 x 24, so the size is taken from the part and not from
    // the fields' last values.
    int32_t index, width, height;
  } cases[] = {{0, 128, 96}, {1, 64, 48}, {2, 32, 24}, {3, 640, 480}, {5, 160, 120}, {6, 80, 60}};
  d.board->width = 128;
  Form();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    form.SizeSelectCBoxClick(c.index);
    EXPECT_EQ(form.SaveSizeWEdit, c.width);
    EXPECT_EQ(form.SaveSizeHEdit, c.height);
  }
}

}  // namespace
}  // namespace quillory::aviexport_test
