// The full program hears the microphone (here a fed device on the test clock playing a tone): a
// recording part that records a stroke keeps the tone in a hidden sound clip that plays again from its
// start step on playback, falls silent while the part is paused and plays on while it is held; a
// record-button session's recording file keeps its clip, and the session starts with the microphone
// forgetting the recording parts that recorded before it; the board's edit-part command opens a sound
// part in the sound editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "journal/Recobj.h"
#include "journal/Services.h"
#include "media/Recsoundforrec.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "parts/Soundobj.h"
#include "platform/Audioin.h"
#include "shell/Boardview.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Partpanelanswer.h"

namespace quillory::microphone_test {
namespace {

using Bytes = std::vector<uint8_t>;

// One period of a tone of 512 stereo 16-bit frames: any whole buffer of 2048 bytes starts in phase.
Bytes Tone() {
  Bytes out;
  for (int i = 0; i < 512; ++i) {
    // At i = 128 the sine is 1, so the left sample is 10000 and the right one 5000. Each sample
    // goes out low byte first, the order in which Sample() reads it back, and the 512 frames of 4
    // bytes make the 2048 bytes.
    const auto v = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * i / 512)));
    for (const int16_t s : {v, static_cast<int16_t>(v / 2)}) {
      out.push_back(static_cast<uint8_t>(s));
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  }
  return out;
}

// The index counts single samples, not frames: even ones are left, odd ones right. The cast brings
// the sign back, so the bytes F0 D8 give 0xD8F0, which is -10000. The caller keeps 2 * i + 1
// inside the buffer.
int16_t Sample(const Bytes& b, size_t i) { return static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8); }

// Looks only at the direct children and keeps their order. The pointers are borrowed: the
// recording part still owns its clips.
std::vector<TObj*> Clips(TObj& recording) {
  std::vector<TObj*> clips;
  for (const auto& child : recording.children)
    if (child->kind == kindSound) clips.push_back(child.get());
  return clips;
}

// An empty result means that the part has no sound data or no sound file, so callers notice it
// through their size checks. The sound is decoded into a scratch stream of the file cache
// installed at the time, and the bytes are copied out before that stream is cleared.
Bytes ClipPcm(TObj& clip) {
  auto* sound = dynamic_cast<TSoundObjData*>(clip.kindData.get());
  if (sound == nullptr || !sound->SoundFile) return {};
  TVFile out(FileM().scratchFile(), "*clip");
  WaveFormat format;
  TWaveM::DecodeSoundStream(format, *sound->SoundFile, out);
  Bytes pcm = out.ReadWhole().value_or(Bytes{});
  out.Clear();
  return pcm;
}

// Each test gets its own clock, fed input and microphone form, while the saved board is shared by
// the whole suite. Tests either open it through OpenWithArrow(), which fills `board`, `window` and
// `rec`, or hold a board of their own in a local variable. Time passes for the microphone only
// when Step() moves the clock.
class MicrophoneProgramTest : public testing::ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    ProgramServicesTest::SetUpTestSuite();
    dir = new testing::TempDir;
    auto root = TObj::CreateRoot("Lesson", kindControl);
    root->width = 320;
    root->height = 240;
    TObj* rec = TObj::CreateChild(*root, "Rec", kindRecording, -1);
    rec->InsertPage(1, "", -1);
    // The test that holds the part down depends on this mode: with it a press plays the part and
    // the release pauses it.
    rec->anim.mouseModes = 2;
    rec->SetSizeCentered(48, 48, nullptr);
    rec->SetX(-100);
    rec->SetY(60);
    rec->StoreX(false, nullptr);
    rec->StoreY(false, nullptr);
    TObj* sound = TObj::CreateChild(*root, "Snd", kindSound, -1);
    // The same format value is what the microphone form's format function returns below.
    static_cast<TSoundObjData&>(*sound->kindData).LoadFile("", 0x22000000 | 22050);
    ASSERT_EQ(root->SaveDocument(*dir / "mic.krb", false, -1), DocSaveResult::Saved);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
  }
  // The form installed before is read in the initializer, ahead of the body replacing it. The
  // destructor's body puts it back while `form` is still alive, so the global never points to a
  // destroyed form.
  MicrophoneProgramTest() : previous_(RecSoundForRec()) { InstallRecSoundForRec(&form); }
  ~MicrophoneProgramTest() override { InstallRecSoundForRec(previous_); }

  // One tick stands for 10 ms, so Step(100) is a second. The clock moves first, so that the tick
  // already sees the new time and the input due by then.
  void Step(int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) {
      clock.Advance(10);
      RunTimerTick();
    }
  }
  // The middle of `part` of the board `document` in its window.
  static QPoint MiddleOf(TObj& document, TObj& part) {
    const BoardViewTransform& view = ViewTransform();
    DrawTransform t;
    // The transform maps the part's own origin to board view coordinates, and taking off the
    // view's offset gives window coordinates. Rounding down keeps negative values on the same
    // pixel grid as positive ones.
    part.GetBoundsRect(&document, view.scaleX, view.scaleY, &t);
    return {static_cast<int>(std::floor(t.toTarget.X(0, 0) - view.offsetX)),
            static_cast<int>(std::floor(t.toTarget.Y(0, 0) - view.offsetY))};
  }
  // A click on the middle of `part` of the board `document` shown in `window`, and a main-loop tick.
  void Click(TMainForRunF& window, TObj& document, TObj& part) {
    const QPoint at = MiddleOf(document, part);
    // Press and release both arrive before the tick. To hold a part down, a test sends them itself
    // with a tick in between.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at);
    Step(1);
  }

  // Opens the board with the arrow tool chosen (put back after the test) and finds its recording part.
  void OpenWithArrow() {
    // A failed assertion here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    board = testing::OpenShownBoard(*dir / "mic.krb");
    ASSERT_TRUE(board);
    window = board->window.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    savedTool_ = ExeDM()->Tool;
    ExeDM()->SwitchTool(pointer::kArrow);
    Step(1);
    rec = board->document->FindChild("Rec");
    ASSERT_NE(rec, nullptr);
  }
  void TearDown() override {
    // Tests that keep their board in a local variable leave this member empty and never changed
    // the tool through OpenWithArrow(), so there is nothing to put back.
    if (!board) return;
    ExeDM()->SwitchTool(savedTool_);
    board.reset();
  }
  // Valid only once OpenWithArrow() has found `rec`; the cast is unchecked and relies on the part
  // being of the recording kind.
  TRecObjData& Journal() { return static_cast<TRecObjData&>(*rec->kindData); }
  void ClickRec() { Click(*window, *board->document, *rec); }
  // A click that arms the recording part, a stroke that starts it, a tick, and a second later a click that
  // stops it.
  void RecordASecond() {
    ClickRec();
    ASSERT_EQ(Journal().State, jsArmed);
    EXPECT_TRUE(form.IsOpen()) << "an armed recording makes the microphone ready";
    Step(10);
    // Being armed is not enough to record: the part passes to jsRecording only after this stroke
    // and the notice of the changed drawing layer.
    WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
    JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
    ASSERT_EQ(Journal().State, jsRecording);
    Step(100);  // a second of the tone
    ClickRec();
    ASSERT_EQ(Journal().State, jsStopped);
  }

  std::optional<testing::ShownBoard> board;
  TMainForRunF* window = nullptr;
  TObj* rec = nullptr;
  // The order of these members matters: the input is built from the clock and the tone, and the
  // form from the input. They are destroyed in reverse, so the form goes first.
  testing::ManualClock clock;
  Bytes tone = Tone();
  platform::FedInput input{[this] { return clock.NowMs(); }, tone};
  TRecSoundForRecF form{input, [] { return 0x22000000u | 22050; }};
  static inline testing::TempDir* dir = nullptr;

 private:
  TRecSoundForRecF* previous_;
  uint8_t savedTool_ = 0;
};

TEST_F(MicrophoneProgramTest, ARecordingPartKeepsTheToneHeardWhileItRecordedAndPlaysItAgainInStep) {
  ASSERT_NO_FATAL_FAILURE(OpenWithArrow());
  ASSERT_NO_FATAL_FAILURE(RecordASecond());

  const std::vector<TObj*> clips = Clips(*rec);
  ASSERT_EQ(clips.size(), 1u);
  TObj* clip = clips[0];
  EXPECT_EQ(clip->name, "Sound");
  EXPECT_TRUE(clip->hidden);
  const Bytes pcm = ClipPcm(*clip);
  // 40 buffers are 81920 bytes, about 0.93 s, which leaves a little room below the full second of
  // 88200 bytes.
  ASSERT_GE(pcm.size(), 40u * 2048) << "about a second at 88200 bytes per second";
  // This is 1024 samples, one period of both channels. The comparison starts at phase 0, so a clip
  // that began or skipped inside a buffer would fail. Sample 256, the left peak of 10000, may lie
  // between 9997 and 10003.
  const size_t samples = tone.size() / 2;
  for (size_t i = 0; i < pcm.size() / 2; ++i)
    ASSERT_LE(std::abs(Sample(pcm, i) - Sample(tone, i % samples)), 3) << "sample " << i;

  // Playback turns the clip to its page 1 at its start step (the recording's first), so that it sounds.
  EXPECT_EQ(static_cast<TSoundObjData&>(*clip->kindData).Player, nullptr);
  ClickRec();
  ASSERT_EQ(Journal().State, jsPlaying);
  Step(20);
  EXPECT_NE(static_cast<TSoundObjData&>(*clip->kindData).Player, nullptr) << "the clip is mixed in";
}

TEST_F(MicrophoneProgramTest, ARecordingPartHeldDownPlaysItsSoundClipAndLetGoPausesIt) {
  ASSERT_NO_FATAL_FAILURE(OpenWithArrow());
  ASSERT_NO_FATAL_FAILURE(RecordASecond());
  const std::vector<TObj*> clips = Clips(*rec);
  ASSERT_EQ(clips.size(), 1u);
  // The reference points into data owned by the clip, so it holds only while the board stays open.
  auto& clip = static_cast<TSoundObjData&>(*clips[0]->kindData);
  ClickRec();
  Step(20);
  ASSERT_EQ(Journal().State, jsPlaying);
  ASSERT_NE(clip.Player, nullptr);
  ASSERT_TRUE(clip.Player->playing);

  // The part plays while it is held down (its mouse mode 2): a click's release pauses it.
  ClickRec();
  ASSERT_EQ(Journal().State, jsPaused);
  ASSERT_NE(clip.Player, nullptr) << "a paused clip keeps its sound";
  EXPECT_FALSE(clip.Player->playing) << "the clip falls silent while the recording part is paused";
  // The paused position is 0 or more while the clip is silent and -1 once it plays again, as
  // checked further down.
  EXPECT_GE(clip.Player->pausedFrame, 0);
  EXPECT_EQ(clips[0]->pageIndex, 0);
  // Another 200 ms of ticks must not wake the paused clip.
  Step(20);
  EXPECT_FALSE(clip.Player->playing);

  const QPoint at = MiddleOf(*board->document, *rec);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
  Step(1);
  ASSERT_EQ(Journal().State, jsPlaying);
  ASSERT_NE(clip.Player, nullptr);
  EXPECT_TRUE(clip.Player->playing) << "held down again, the clip plays on from where it paused";
  EXPECT_EQ(clip.Player->pausedFrame, -1);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
  Step(1);
  EXPECT_EQ(Journal().State, jsPaused);
  EXPECT_FALSE(clip.Player->playing);
}

TEST_F(MicrophoneProgramTest, ARecordButtonSessionsRecordingFileKeepsTheSoundClip) {
  const std::string dataFolder = Startup().DataFolder;
  Startup().DataFolder = dir->path() + "/";
  CurrentDocumentPath() = *dir / "mic.krb";
  auto board = testing::OpenShownBoard(*dir / "mic.krb");
  ASSERT_TRUE(board);
  TMainForRunF& window = *board->window;
  window.StartOperationRecording();
  // The session gets up to ten ticks to reach its pending state; the assertions after the loop
  // report it if that was too few.
  for (int i = 0; i < 10 && !JournalService().IsRecordingPending(); ++i) Step(1);
  ASSERT_NE(JournalService().RecordingDocument(), nullptr);
  ASSERT_TRUE(JournalService().IsRecordingPending()) << "the first page waits for the first change";
  EXPECT_TRUE(form.IsOpen()) << "the session's board recording opens the microphone";
  WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
  JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  EXPECT_FALSE(JournalService().IsRecordingPending());
  Step(100);
  EXPECT_EQ(form.SlotCount(), 1u) << "the session's page records the microphone";
  // A cache of 64 MiB serves only while the session is stopped and its file written. The previous
  // one is installed again before this local object ends.
  TFileM cache(64 << 20);
  TFileM* const previousCache = InstallFileM(&cache);
  auto alive = std::make_shared<int>();
  // The answer is arranged before the stop, which brings up the panel it clicks.
  testing::AnswerPartPanel(alive,
                           [](QDialog& panel) { panel.findChild<QPushButton*>("RecEdnFolderBtn")->click(); });
  window.StopOperationRecording();
  InstallFileM(previousCache);
  EXPECT_TRUE(form.Paused()) << "the board recording ended";
  std::vector<std::filesystem::path> files;
  // With an error code the iterator does not throw on a missing folder but yields nothing, so the
  // count of files below reports the failure.
  std::error_code error;
  for (const auto& e : std::filesystem::recursive_directory_iterator(*dir / "記録", error))
    if (e.path().extension() == ".krr") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(files[0].string());
  TObj* page = opened->FindChild("$Rec0_0");
  ASSERT_NE(page, nullptr);
  const std::vector<TObj*> clips = Clips(*page);
  ASSERT_EQ(clips.size(), 1u);
  // 30 buffers are 61440 bytes, about 0.7 s of the second recorded.
  EXPECT_GT(ClipPcm(*clips[0]).size(), 30u * 2048);
  Startup().DataFolder = dataFolder;
  CurrentDocumentPath().clear();
}

TEST_F(MicrophoneProgramTest, ARecordButtonSessionStartsWithTheMicrophoneForgettingTheRecordingParts) {
  ASSERT_NO_FATAL_FAILURE(OpenWithArrow());
  ClickRec();
  Step(10);
  WhiteboardService().DrawInkLine(40, 40, 400, 240, 0xC3, 4);
  JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  ASSERT_EQ(Journal().State, jsRecording);
  Step(10);
  // The part is left recording on purpose, so that it occupies a microphone slot when the session
  // starts.
  ASSERT_EQ(form.SlotPart(0), rec);

  window->StartOperationRecording();
  // Checked before any further tick: starting the session itself must empty the slots, ahead of
  // its own page taking one.
  EXPECT_EQ(form.SlotCount(), 0u) << "the session starts with no recording part on the microphone";
  for (int i = 0; i < 10 && !JournalService().IsRecordingPending(); ++i) Step(1);
  ASSERT_TRUE(JournalService().IsRecordingPending());
  WhiteboardService().DrawInkLine(40, 240, 400, 40, 0xC3, 4);
  JournalService().NotifyDrawLayerChanged(nullptr, -1, nullptr, 0);
  Step(10);
  ASSERT_EQ(form.SlotCount(), 1u) << "only the session's page records the microphone";
  EXPECT_NE(form.SlotPart(0), rec);
  auto alive = std::make_shared<int>();
  testing::AnswerPartPanel(alive,
                           [](QDialog& panel) { panel.findChild<QPushButton*>("RecEndCloseBtn")->click(); });
  window->StopOperationRecording();
}

TEST_F(MicrophoneProgramTest, TheEditPartCommandOpensASoundPartInTheSoundEditor) {
  auto board = testing::OpenShownBoard(*dir / "mic.krb");
  ASSERT_TRUE(board);
  TObj* sound = board->document->FindChild("Snd");
  ASSERT_NE(sound, nullptr);
  auto alive = std::make_shared<int>();
  std::string caption;
  // The caption is written through a reference, so it must outlive the answer. If the editor never
  // opens it stays empty and the last comparison fails.
  testing::AnswerModalForm(alive, "SoundEditF", [&caption](QWidget& editor) {
    caption = editor.windowTitle().toStdString();
    editor.findChild<QPushButton*>("CancelBtn")->click();
  });
  TEventData item;
  item.Code = static_cast<uint8_t>(BoardCommand::bcEditPart);
  // The command carries the part as a plain integer and does not own it; the board must stay open
  // while the command runs.
  item.Param = reinterpret_cast<intptr_t>(sound);
  board->window->RunCommand(item);
  alive.reset();
  EXPECT_EQ(caption, "ｻｳﾝﾄﾞ編集 - Snd");
}

}  // namespace
}  // namespace quillory::microphone_test
