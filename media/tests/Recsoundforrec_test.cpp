/*
 * Runs the sound recorder against a fed microphone and a hand-moved clock, so the amount of sound
 * is plain arithmetic: 88200 bytes per second at the default format, in buffers of 2048 bytes. A
 * typical test prepares the microphone, starts a capture for a recording part, moves time with
 * Run, which also polls the form, and ends the capture to get the clips with their start times in
 * ms. Collected buffers end up in hidden sound parts under the recording part, and their decoded
 * PCM is compared with the tone fed in.
 */
#include "media/Recsoundforrec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "media/Cameraservices.h"
#include "media/Wavem.h"
#include "parts/Soundobj.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::recsoundforrec_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStereo16At22050 = 0x22000000 | 22050;  // 88200 bytes per second
// One byte per frame, so 11025 bytes per second, the value the format test expects in
// nAvgBytesPerSec.
constexpr uint32_t kMono8At11025 = 0x11000000 | 11025;

// A tone of 16-bit stereo frames: left a sine, right its negative, 4 frames short of 500.
Bytes Tone() {
  // The tone is 496 * 4 = 1984 bytes, deliberately not a divisor of the 2048-byte buffer: each
  // buffer starts 16 frames further into the tone than the one before, so a lost or repeated
  // buffer shows up in the comparison. The opposite signs of left and right make swapped channels
  // show as well.
  Bytes out;
  for (int i = 0; i < 496; ++i) {
    const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.05)));
    for (const int16_t s : {v, static_cast<int16_t>(-v)}) {
      // Low byte first. The cast to uint16_t makes the shift work on a non-negative value: -12000
      // is 0xD120 and gives the bytes 0x20, 0xD1.
      out.push_back(static_cast<uint8_t>(s));
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  }
  return out;
}

// The index counts single 16-bit samples, not frames, so even ones are left and odd ones right.
// The final cast brings back the sign: bytes 0x20, 0xD1 read as -12000.
int16_t Sample(const Bytes& b, size_t i) { return static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8); }

class MicrophoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterSoundKind(); }
  // cache_ is declared before previousCache_, so it is already constructed when it is installed
  // here; the order of those two members matters.
  MicrophoneTest() : previousCache_(InstallFileM(&cache_)) {
    InstallWaveM(&module);
    MediaSlot::Install(&media);
    InstallRecSoundForRec(form.get());
    ModeFlags() = BoardModeFlags{};
    // Polling collects sound only while this flag is set, as NothingIsCollectedWhileNoBoardRuns
    // shows.
    ModeFlags().BoardRunning = true;
    root = TObj::CreateRoot("Board", kindControl);
    rec = TObj::CreateChild(*root, "Rec", kindRecording, 0);
  }
  ~MicrophoneTest() override {
    // The parts go first, while the form and the services are still installed, because freeing a
    // recording part makes the form end that part's slot. The form goes next, before the file
    // cache it writes its streams to is replaced. The members themselves die only after this body,
    // so no installed pointer outlives its object.
    root.reset();
    form.reset();
    InstallRecSoundForRec(nullptr);
    MediaSlot::Install(nullptr);
    InstallWaveM(nullptr);
    ModeFlags() = BoardModeFlags{};
    InstallFileM(previousCache_);
  }

  // Moves the clock and collects, as the idle pump does.
  void Run(uint64_t ms) {
    clock.Advance(ms);
    form->PollBuffers();
  }
  static std::vector<TObj*> Clips(TObj& recording) {
    std::vector<TObj*> clips;
    // Looks at direct children only and returns borrowed pointers: the recording owns the clips,
    // so a pointer is dead once its clip is destroyed.
    for (const auto& child : recording.children)
      if (child->kind == kindSound && child->hidden) clips.push_back(child.get());
    return clips;
  }
  // The PCM a clip part holds.
  Bytes ClipPcm(TObj& clip) {
    auto& sound = static_cast<TSoundObjData&>(*clip.kindData);
    TVFile out(cache_.scratchFile(), "decoded");
    WaveFormat format;
    TWaveM::DecodeSoundStream(format, *sound.SoundFile, out);
    EXPECT_EQ(format.nSamplesPerSec, form->Format().nSamplesPerSec);
    // A failed read turns into an empty result, which the size checks of the callers then report.
    return out.ReadWhole().value_or(Bytes{});
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  platform::SilentOutput output{[this] { return clock.NowMs(); }};
  TWaveM module{output};
  CameraMediaServices media{module};
  Bytes tone = Tone();
  platform::FedInput input{[this] { return clock.NowMs(); }, tone};
  uint32_t formatCode = kStereo16At22050;
  // The lambda reads formatCode at the time of the call, so a test can change the wanted format
  // after the form is built.
  std::unique_ptr<TRecSoundForRecF> form =
      std::make_unique<TRecSoundForRecF>(input, [this] { return formatCode; });
  TFileM cache_{16 << 20};
  TFileM* previousCache_;
  std::unique_ptr<TObj> root;
  TObj* rec = nullptr;
};

TEST_F(MicrophoneTest, ARecordingPartGetsAHiddenClipHoldingWhatTheMicrophoneHeard) {
  media.PrepareMicrophone();
  ASSERT_TRUE(form->IsOpen());
  EXPECT_EQ(input.lastFormat.rate, 22050u);
  EXPECT_EQ(input.lastFormat.channels, 2);
  media.StartSoundCapture(*rec);
  // 10 ms are 882 bytes, less than the 2048 of one buffer.
  Run(10);  // not a whole buffer yet: no clip
  EXPECT_TRUE(Clips(*rec).empty());
  for (int i = 0; i < 100; ++i) Run(10);
  const auto clips = media.EndSoundCapture(*rec);
  ASSERT_EQ(clips.size(), 1u);
  TObj& clip = *clips[0].first;
  EXPECT_EQ(clips[0].second, 1) << "the first buffer starts the clip at 1 ms";
  EXPECT_EQ(clip.parent, rec);
  EXPECT_EQ(clip.name, "Sound");
  EXPECT_EQ(clip.scriptData.script, "@a=(@@a<0)?@@a:0;");
  EXPECT_TRUE(clip.hidden);
  EXPECT_TRUE(clip.clipToParent);
  EXPECT_EQ(clip.anim.mouseModes, 3);
  EXPECT_EQ(clip.anim.dragFlags & 0x0F, 4);
  EXPECT_EQ(clip.pagePos, 0);
  ASSERT_EQ(clip.connectors.size(), 1u);
  EXPECT_EQ(clip.connectors[0]->kind, 2);
  EXPECT_EQ(clip.connectors[0]->radius, 10);
  EXPECT_EQ(clip.connectors[0]->localX, 0);
  EXPECT_EQ(clip.connectors[0]->localY, 0);
  // 1010 ms at 88200 bytes per second: 43 whole buffers.
  const Bytes pcm = ClipPcm(clip);
  // 1010 ms are 89082 bytes, and 89082 / 2048 gives 43 with 1018 bytes left over. Ending the
  // capture does not add that unfinished buffer to the clip.
  ASSERT_EQ(pcm.size(), 43u * 2048);
  // The fed tone repeats, hence the modulo by its 992 samples. A difference of up to 3 is allowed
  // because the PCM comes back through the clip's stored form.
  for (size_t i = 0; i < pcm.size() / 2; ++i)
    ASSERT_LE(std::abs(Sample(pcm, i) - Sample(tone, i % (tone.size() / 2))), 3) << "sample " << i;
  EXPECT_EQ(form->SlotCount(), 0u);
}

TEST_F(MicrophoneTest, ClipsStandInRowsOfFiveByTheirNumbers) {
  struct Row {
    int32_t number;
    double x, y;
  };
  media.PrepareMicrophone();
  // The column is number % 5 and the row number / 5, both in steps of 64, with x starting at 64
  // and y going down from 0. Number 7 is column 2 of row 1: x = 64 + 2 * 64 = 192, y = -64.
  for (const Row& row : {Row{0, 64, 0}, Row{5, 64, -64}, Row{7, 192, -64}, Row{12, 192, -128}}) {
    // Taken names push the clip to the wanted number.
    for (int32_t n = 0; n < row.number; ++n) {
      const std::string name = n == 0 ? "Sound" : "Sound" + std::to_string(n);
      // The recording part is shared by all rows, so clips and fillers of earlier rows still hold
      // their names. For number 7 the names up to Sound5 exist already and only Sound6 is added.
      if (!rec->FindChild(name)) TObj::CreateChild(*rec, name, kindSound, 0);
    }
    media.StartSoundCapture(*rec);
    Run(100);
    const auto clips = media.EndSoundCapture(*rec);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].first->GetNameNumber(), row.number);
    EXPECT_EQ(clips[0].first->x, row.x) << row.number;
    EXPECT_EQ(clips[0].first->y, row.y) << row.number;
  }
}

TEST_F(MicrophoneTest, ASecondRecordingGetsItsOwnSlotAndALaterOneReusesAFreedSlot) {
  TObj* rec2 = TObj::CreateChild(*root, "Rec2", kindRecording, 0);
  TObj* rec3 = TObj::CreateChild(*root, "Rec3", kindRecording, 0);
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  Run(100);
  media.StartSoundCapture(*rec2);
  EXPECT_EQ(form->SlotPart(0), rec);
  EXPECT_EQ(form->SlotPart(1), rec2);
  Run(100);
  ASSERT_EQ(Clips(*rec).size(), 1u);
  ASSERT_EQ(Clips(*rec2).size(), 1u);
  // Each slot writes to a scratch stream numbered by its index, so two recordings at once do not
  // mix their sound.
  EXPECT_TRUE(cache_.scratchFile()->HasStream("*RecSoundForRecObj_0"));
  EXPECT_TRUE(cache_.scratchFile()->HasStream("*RecSoundForRecObj_1"));
  media.EndSoundCapture(*rec);
  EXPECT_EQ(form->SlotPart(0), nullptr);
  media.StartSoundCapture(*rec3);
  // The freed index 0 is taken again while Rec2 keeps index 1; the slots do not move up.
  EXPECT_EQ(form->SlotPart(0), rec3);
  EXPECT_EQ(form->SlotCount(), 2u);
}

TEST_F(MicrophoneTest, NothingIsCollectedWhileNoBoardRuns) {
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  ModeFlags().BoardRunning = false;
  Run(500);
  EXPECT_TRUE(Clips(*rec).empty());
  EXPECT_TRUE(media.EndSoundCapture(*rec).empty());
  EXPECT_TRUE(Clips(*rec).empty());
}

TEST_F(MicrophoneTest, AFormatChangeTakesEffectAtTheNextBoardRecordingOnly) {
  media.PrepareMicrophone();
  ASSERT_EQ(input.opened, 1);
  // Neither a capture nor releasing and preparing the microphone again looks at the new code. Only
  // BeginBoardRecording reopens the device, and only if the format differs from the open one.
  formatCode = kMono8At11025;
  media.StartSoundCapture(*rec);
  media.EndSoundCapture(*rec);
  media.ReleaseMicrophone();
  media.PrepareMicrophone();
  EXPECT_EQ(input.opened, 1) << "single recordings keep the device's format";
  EXPECT_EQ(form->Format().nSamplesPerSec, 22050u);
  media.BeginBoardRecording(*root);
  EXPECT_EQ(input.opened, 2);
  EXPECT_EQ(input.lastFormat.rate, 11025u);
  EXPECT_EQ(input.lastFormat.bits, 8);
  EXPECT_EQ(form->Format().nAvgBytesPerSec, 11025u);
  media.BeginBoardRecording(*root);
  EXPECT_EQ(input.opened, 2) << "the same format keeps the device";
  media.EndBoardRecording();
  EXPECT_TRUE(form->Paused());
}

// Buffers the device filled before a part started recording came before its start.
TEST_F(MicrophoneTest, BuffersWaitingAtTheStartDoNotMoveTheRecordingsTimeline) {
  TObj* rec2 = TObj::CreateChild(*root, "Rec2", kindRecording, 0);
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  clock.Advance(500);  // 21 buffers wait uncollected
  media.StartSoundCapture(*rec2);
  // Polls without moving the clock, so only the buffers already waiting are collected.
  Run(0);
  ASSERT_EQ(Clips(*rec2).size(), 1u);
  // A freed clip makes the next buffer start a new one, whose start shows the slot's position.
  TObj::Destroy(Clips(*rec2)[0]);
  Run(100);
  const auto clips = media.EndSoundCapture(*rec2);
  ASSERT_EQ(clips.size(), 1u);
  // Had the 21 waiting buffers moved the position of Rec2, this start would be 487 ms.
  EXPECT_EQ(clips[0].second, 1) << "the waiting buffers count before the start";
}

// The run engine with five steps due that it has not made yet.
class LateRun final : public NullRunServices {
 public:
  int32_t UnsteppedSteps() override { return 5; }
};

TEST_F(MicrophoneTest, RunStepsDueButNotYetMadeCountAsRecordedTimeBeforeTheFirstBuffer) {
  LateRun run;
  // Declared after run, so the slot lets go of it before it is destroyed.
  platform::ScopedService<RunSlot, RunServices> slot(&run);
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  Run(100);
  const auto clips = media.EndSoundCapture(*rec);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].second, 50) << "5 steps of 10 ms";
}

TEST_F(MicrophoneTest, AClipFreedDuringTheRecordingLeavesItsSlotAndTheNextStartsWhereTheSoundIs) {
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  Run(500);  // 21 buffers
  ASSERT_EQ(Clips(*rec).size(), 1u);
  TObj::Destroy(Clips(*rec)[0]);
  Run(500);  // 22 more
  const auto clips = media.EndSoundCapture(*rec);
  ASSERT_EQ(clips.size(), 1u);
  // 43008000 / 88200 is cut to 487 ms, the time of the 21 buffers that went into the freed clip.
  // The new clip takes its start from the sound so far, not from zero.
  EXPECT_EQ(clips[0].second, 21 * 2048 * 1000 / 88200);
  EXPECT_EQ(ClipPcm(*clips[0].first).size(), 22u * 2048);
}

TEST_F(MicrophoneTest, ARecordingPartFreedDuringTheRecordingEndsItsSlotFirst) {
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  Run(500);
  // The fixture's rec pointer dangles from here on and must not be used again in this test.
  TObj::Destroy(rec);
  EXPECT_EQ(form->SlotCount(), 0u);
  Run(500);  // nothing is written anywhere
  EXPECT_EQ(form->SlotCount(), 0u);
}

TEST_F(MicrophoneTest, AStallLosesItsSoundAndLaterSoundStaysInStep) {
  media.PrepareMicrophone();
  media.StartSoundCapture(*rec);
  Run(100);   // 4 buffers
  Run(4000);  // by 4.1 s 176 buffers came: the ring held 128, the 44 after them were dropped
  Run(200);   // by 4.3 s 185
  const auto clips = media.EndSoundCapture(*rec);
  ASSERT_EQ(clips.size(), 1u);
  const Bytes pcm = ClipPcm(*clips[0].first);
  ASSERT_EQ(pcm.size(), 185u * 2048) << "every buffer is there, as sound or as silence";
  const size_t samples = tone.size() / 2;
  // A buffer holds 1024 samples. Sound is expected in the first 4 + 128 = 132 buffers, silence in
  // the 44 dropped ones up to 176, and sound again up to 185. The last stretch matches only if the
  // gap was filled to its full length.
  for (size_t i = 0; i < 132 * 1024; ++i)
    ASSERT_LE(std::abs(Sample(pcm, i) - Sample(tone, i % samples)), 3) << i;
  for (size_t i = 132 * 1024; i < 176 * 1024; ++i) ASSERT_EQ(Sample(pcm, i), 0) << i;
  for (size_t i = 176 * 1024; i < 185 * 1024; ++i)
    ASSERT_LE(std::abs(Sample(pcm, i) - Sample(tone, i % samples)), 3) << "in step at " << i;
}

TEST_F(MicrophoneTest, WithoutACaptureDeviceRecordingsGoWithoutSound) {
  input.present = false;
  media.PrepareMicrophone();
  EXPECT_FALSE(form->IsOpen());
  media.StartSoundCapture(*rec);
  Run(500);
  EXPECT_TRUE(media.EndSoundCapture(*rec).empty());
  input.present = true;
  // The second way to fail: the device is there but refuses to open. The form then stays closed
  // and a capture takes no slot.
  input.refuse = true;
  media.BeginBoardRecording(*root);
  EXPECT_FALSE(form->IsOpen());
  media.StartSoundCapture(*rec);
  EXPECT_EQ(form->SlotCount(), 0u);
}

}  // namespace
}  // namespace quillory::recsoundforrec_test
