#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "media/Cameraservices.h"
#include "media/Mediaimport.h"
#include "media/Wavem.h"
#include "media/tests/Mediafiles.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"
#include "platform/Audioout.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::mediaimport_test {
namespace {

class MediaImportTest : public testing::MediaTest {
 protected:
  // Imports with a dialog that loads `choice` at once.
  std::unique_ptr<TObj> Load(const std::string& name, MediaImportChoice choice, bool limit = true) {
    MediaImport import([&](MediaImport& i) {
      ++dialogs;
      fpsPosition = i.InitialFpsPosition();
      i.Load(choice);
    });
    import.limitHeight = limit;
    import.pump = [&] { if (pump) pump(import); };
    std::unique_ptr<TObj> part = import.Import(File(name), false);
    cancelled = import.cancelled;
    return part;
  }

  static TImageObjData& Pages(TObj& part) { return static_cast<TImageObjData&>(*part.kindData); }
  // The grey of page n's centre pixel.
  static int32_t Grey(TObj& part, int32_t n) {
    std::unique_ptr<TImg> picture = Pages(part).PagePicture(n);
    return static_cast<int32_t>(picture->Row(picture->height() / 2)[picture->width() / 2] & 0xFF);
  }
  static std::vector<int32_t> Durations(TObj& part) {
    std::vector<int32_t> ms;
    for (int32_t k = 0; k < part.PageCount(); ++k) ms.push_back(part.GetPageDuration(k));
    return ms;
  }
  // The sound part's PCM with its format.
  static std::vector<int16_t> Samples(TObj& sound, WaveFormat& format) {
    TVFile pcm(FileM().scratchFile(), "decoded");
    TWaveM::DecodeSoundStream(format, *static_cast<TSoundObjData&>(*sound.kindData).SoundFile, pcm);
    std::vector<int16_t> samples(static_cast<size_t>(pcm.GetSize() / 2));
    pcm.Seek(0).Read(samples.data(), static_cast<int64_t>(samples.size() * 2));
    pcm.Clear();
    return samples;
  }

  int dialogs = 0;
  int32_t fpsPosition = 0;
  bool cancelled = false;
  std::function<void(MediaImport&)> pump;
};


// Colours that went through a video colour space match within a few steps a channel.
::testing::AssertionResult ColourNear(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > 4) return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
  }
  return ::testing::AssertionSuccess();
}

TEST(MediaImportTypes, RefusedExtensionsAreComparedInLowerCase) {
  for (const char* path : {"a.PPTX", "b.pdf", "c.Zip", "d.krr", "e.ISO", "/x.y/f.html"})
    EXPECT_TRUE(MediaImport::IsRefusedType(path)) << path;
  for (const char* path : {"a.mp4", "b.mkv", "c.flac", "pdf", "/x.pdf/clip.avi", "g.pdfx"})
    EXPECT_FALSE(MediaImport::IsRefusedType(path)) << path;
}

TEST(MediaImportTypes, TimesShowMinutesAndHundredths) {
  EXPECT_EQ(MediaImport::FormatTime(0), "00:00.00");
  EXPECT_EQ(MediaImport::FormatTime(75.5), "01:15.50");
  EXPECT_EQ(MediaImport::FormatTime(600.25), "10:00.25");
}

TEST_F(MediaImportTest, RefusedAndUnreadableFilesGiveNoPartWithoutDialogOrMessage) {
  for (const char* name : {"slides.PPTX", "notes.mp4", "missing.mkv"}) {
    EXPECT_EQ(Load(name, {}), nullptr) << name;
    EXPECT_FALSE(cancelled) << name;
  }
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(ui.boxes.empty());
}

// A list that names another file would make the import read a file the user never chose.
TEST_F(MediaImportTest, PlaylistsNamingAnotherFileAreNotFollowed) {
  for (const char* name : {"list.m3u8", "list.ffconcat"}) EXPECT_EQ(Load(name, {}), nullptr) << name;
  EXPECT_EQ(dialogs, 0);
}

TEST_F(MediaImportTest, AStillBecomesOnePageAtItsFullSizeWithoutDialog) {
  std::unique_ptr<TObj> part = Load("still.tiff", {});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(part->kind, kindPicture);
  EXPECT_EQ(part->name, "still");
  EXPECT_EQ(part->PageCount(), 1);
  // No 480-row limit for a still.
  EXPECT_EQ(part->width, 40);
  EXPECT_EQ(part->height, 600);
  std::unique_ptr<TImg> page = Pages(*part).PagePicture(0);
  EXPECT_TRUE(ColourNear(page->Row(300)[20], 0xFFFF0000u));
}

TEST_F(MediaImportTest, TallVideosAreScaledTo480RowsWhenTheSettingIsOn) {
  struct Case {
    bool limit;
    int32_t width, height;
  };
  for (const Case& c : {Case{true, 853, 480}, Case{false, 1280, 720}}) {
    std::unique_ptr<TObj> part = Load("wide.mkv", {}, c.limit);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->width, c.width);
    EXPECT_EQ(part->height, c.height);
    std::unique_ptr<TImg> page = Pages(*part).PagePicture(0);
    EXPECT_TRUE(ColourNear(page->Row(c.height - 1)[c.width - 1], 0xFF0000FFu));
  }
}

// A frame past the size limit is never decoded: such a file is taken for its sound alone.
TEST_F(MediaImportTest, VideoPastTheSizeLimitIsLeftOut) {
  std::unique_ptr<TObj> part = Load("toowide.mkv", {0, 100, 5});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->kind, kindSound);
  part = Load("widest.mkv", {0, 100, 5}, false);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->kind, kindPicture);
  EXPECT_EQ(part->width, 10000);
}

TEST_F(MediaImportTest, TheFrameRateBarStartsByTheLength) {
  for (const auto& [name, position] : {std::pair{"clip.mkv", 5}, {"s50.mkv", 5}, {"s200.mkv", 15}, {"s2000.mkv", 1}}) {
    fpsPosition = 0;
    Load(name, {0, 0, 1});
    EXPECT_EQ(fpsPosition, position) << name;
  }
}

// Five pages a second of a ten-frame-a-second clip: every second frame, each page lasting until the next
// was taken, the last until the end of the file.
TEST_F(MediaImportTest, PagesAreTheFramesTakenByTimeWithTheirTimes) {
  std::unique_ptr<TObj> part = Load("silent.mkv", {0, 100, 5});
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 10);
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(Grey(*part, k), k * 20) << k;
  EXPECT_EQ(Durations(*part), std::vector<int32_t>(10, 200));
  EXPECT_TRUE(part->children.empty());
  EXPECT_EQ(part->anim.autoZeroPage, 1);
  EXPECT_EQ(part->anim.animMode, 3);
  EXPECT_EQ(part->anim.loopCount, 1);
  EXPECT_EQ(part->anim.dispAnim, 0);
}

// With sound, page 0 holds the first frame from time 0 on and the sound is a hidden child on page 1.
TEST_F(MediaImportTest, WithSoundTheFirstFrameAlsoCoversTheTimeBeforeIt) {
  // Start bar 2: 0.04 s; the first frame taken is the one at 0.1 s, then every 0.2 s up to 1.0 s.
  std::unique_ptr<TObj> part = Load("clip.mkv", {2, 50, 5});
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 6);
  EXPECT_EQ(Grey(*part, 0), 10);
  for (int32_t k = 1; k < 6; ++k) EXPECT_EQ(Grey(*part, k), 10 + (k - 1) * 20) << k;
  EXPECT_EQ(Durations(*part), (std::vector<int32_t>{60, 200, 200, 200, 200, 100}));
  ASSERT_EQ(part->children.size(), 1u);
  TObj& sound = *part->children[0];
  EXPECT_EQ(sound.kind, kindSound);
  EXPECT_EQ(sound.name, "Sound");
  EXPECT_TRUE(sound.hidden);
  EXPECT_EQ(sound.pagePos, 1.0);
  WaveFormat format;
  const std::vector<int16_t> samples = Samples(sound, format);
  EXPECT_EQ(format.nChannels, 1);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.wBitsPerSample, 16);
  // From the start to the stop (1.0 s), in blocks of the file.
  EXPECT_NEAR(static_cast<double>(samples.size()), 22050 * 0.96, 22050 * 0.1);
}

TEST_F(MediaImportTest, AStopAtTheStartGivesTheFrameThereWithoutSound) {
  std::unique_ptr<TObj> part = Load("clip.mkv", {50, 50, 5});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->PageCount(), 1);
  EXPECT_EQ(Grey(*part, 0), 100);
  EXPECT_TRUE(part->children.empty());
}

// "読込終了" during the pictures keeps the pages so far and skips the sound.
TEST_F(MediaImportTest, StoppingTheLoadingKeepsThePagesAndSkipsTheSound) {
  int steps = 0;
  pump = [&](MediaImport& import) {
    if (++steps == 8) import.Load({});
  };
  std::unique_ptr<TObj> part = Load("clip.mkv", {0, 100, 5});
  ASSERT_NE(part, nullptr);
  EXPECT_GT(part->PageCount(), 1);
  EXPECT_LT(part->PageCount(), 10);
  EXPECT_TRUE(part->children.empty());
  EXPECT_FALSE(cancelled);
}

TEST_F(MediaImportTest, NoFrameTakenIsReportedAndGivesNoPart) {
  pump = [](MediaImport& import) { import.stopflag = true; };
  EXPECT_EQ(Load("silent.mkv", {}), nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "読込に失敗しました。");
}

TEST_F(MediaImportTest, ASoundFileBecomesAClickableSoundPart) {
  std::unique_ptr<TObj> part = Load("tone.flac", {0, 100, 5});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->kind, kindSound);
  EXPECT_EQ(part->name, "tone");
  EXPECT_FALSE(part->hidden);
  EXPECT_EQ(part->pagePos, 0.0);
  EXPECT_EQ(part->anim.mouseModes, 3);
  EXPECT_EQ(part->memo, "ｸﾘｯｸでｻｳﾝﾄﾞを再生します。");
  WaveFormat format;
  const std::vector<int16_t> samples = Samples(*part, format);
  EXPECT_EQ(format.nSamplesPerSec, 16000u);
  EXPECT_EQ(format.nChannels, 1);
  EXPECT_NEAR(static_cast<double>(samples.size()), 16000, 1600);
}

// Six float channels become two 16-bit ones at the file's rate: still the tone, not noise.
TEST_F(MediaImportTest, A51FloatTrackBecomesStereo16Bit) {
  std::unique_ptr<TObj> part = Load("surround.mka", {0, 100, 5});
  ASSERT_NE(part, nullptr);
  WaveFormat format;
  const std::vector<int16_t> samples = Samples(*part, format);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.nSamplesPerSec, 48000u);
  ASSERT_GT(samples.size(), 48000u);
  int32_t peak = 0, step = 0;
  for (size_t i = 2; i < samples.size(); ++i) {
    peak = std::max(peak, std::abs(int32_t{samples[i]}));
    step = std::max(step, std::abs(samples[i] - samples[i - 2]));
  }
  EXPECT_GT(peak, 3000);
  // A 440 Hz sine moves by at most 6 % of its peak from one sample to the next at 48 kHz.
  EXPECT_LT(step, peak / 8);
}

TEST_F(MediaImportTest, TestPlayShowsTheFramesInTimeUpToTheStop) {
  testing::ManualClock clock;
  MediaImport import([&](MediaImport& i) {
    std::vector<double> shown;
    i.onFrame = [&](const TImg& frame) {
      EXPECT_EQ(frame.width(), 16);
      shown.push_back(static_cast<double>(clock.NowMs()));
    };
    double last = -1;
    i.onTime = [&](double t) { last = t; };
    const uint64_t begin = clock.NowMs();
    i.pump = [&] { clock.Advance(10); };
    i.TestPlay({0, 50, 5}, 16, 12);
    // Frames 0.0 .. 0.9 s, each when the clock reached its time.
    ASSERT_EQ(shown.size(), 10u);
    for (size_t k = 0; k < shown.size(); ++k) {
      EXPECT_GE(shown[k] - begin, 100.0 * k) << k;
      EXPECT_LT(shown[k] - begin, 100.0 * k + 20) << k;
    }
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(i.TestPlaying());
    EXPECT_FALSE(i.stopflag);
  });
  EXPECT_EQ(import.Import(File("silent.mkv"), false), nullptr);
}

// The sound of a test play goes to the sound output unless its box is off.
TEST_F(MediaImportTest, TestPlaySendsTheSoundUpToTheStopToTheOutput) {
  testing::ManualClock clock;
  platform::SilentOutput output{[&] { return clock.NowMs(); }};
  TWaveM module{output};
  InstallWaveM(&module);
  for (const bool playSound : {false, true}) {
    MediaImport import([&](MediaImport& i) {
      i.pump = [&] { clock.Advance(10); };
      i.TestPlay({0, 50, 5, playSound}, 16, 12);
    });
    import.Import(File("clip.mkv"), false);
  }
  InstallWaveM(nullptr);
  // Only the play with the box on opened the output.
  EXPECT_EQ(output.opened, 1);
}

TEST_F(MediaImportTest, CancelInTheProgressWindowEndsTheImportAsCancelled) {
  ui.onPump = [&] { ui.ClickCancel(); };
  EXPECT_EQ(Load("clip.mkv", {}), nullptr);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(dialogs, 0);
}

TEST_F(MediaImportTest, ThePlayerHasNoMediaImport) {
  testing::ManualClock clock;
  platform::SilentOutput output{[&] { return clock.NowMs(); }};
  TWaveM module{output};
  CameraMediaServices media{module};
  ModeFlags().player = true;
  // A still would need no dialog to become a part.
  const MediaImportResult result = media.ImportMediaFile(File("still.tiff"));
  const std::unique_ptr<TObj> part(result.part);
  ModeFlags() = BoardModeFlags{};
  EXPECT_FALSE(result.available);
  EXPECT_EQ(part, nullptr);
}

}  // namespace
}  // namespace quillory::mediaimport_test
