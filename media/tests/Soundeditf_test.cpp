// The sound editor and its recording dialog as forms, offscreen: the part's sound opened, the selection
// with the mouse, the zoom views, OK and Cancel, recording from the fed microphone and loading a file.
#include "media/Soundeditf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "media/Cameraservices.h"
#include "media/Recsoundf.h"
#include "media/Recsoundforrec.h"
#include "media/Wavem.h"
#include "parts/Soundobj.h"
#include "platform/Audioin.h"
#include "platform/qt/Qtuihost.h"
#include "platform/tests/Testprograms.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/Scopedpath.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::soundeditf_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The hub as the editor reports to it.
class EditHub final : public NullJournalServices {
 public:
  // Keeps the two names of a reported change, with an empty string for a null part. The tests
  // count these entries as undo steps, so a Cancel has to leave the list empty.
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t, TObj*) override {
    notices.push_back({removed ? removed->name : "", added ? added->name : ""});
  }
  // The report for the peers is kept apart from the notices, because closing with Cancel still
  // sends this one while it makes no undo step.
  void NetSendPartReplaced(TObj& removed, TObj& added) override {
    peers.push_back({removed.name, added.name});
  }
  std::vector<std::pair<std::string, std::string>> notices;
  std::vector<std::pair<std::string, std::string>> peers;
};

// Builds a board with a group and one sound part under it, installs the services the editor
// reaches through global slots, and hands the tests short helpers to open the editor, press its
// buttons by object name and read back what was stored.
class SoundEditFormTest : public ::testing::Test {
 protected:
  // The sound kind has to be registered before the constructor makes a child of kindSound, and
  // once is enough for the whole suite.
  static void SetUpTestSuite() { RegisterSoundKind(); }
  // The file cache is swapped in first, from the initializer list. This works because cache_ is
  // declared before previousCache_ and so already exists when its address is installed.
  SoundEditFormTest() : previousCache_(InstallFileM(&cache_)) {
    InstallWaveM(&module);
    MediaSlot::Install(&media);
    JournalSlot::Install(&hub);
    InstallRecSoundForRec(&microphone);
    ModeFlags() = BoardModeFlags{};
    ModeFlags().BoardRunning = true;
    root = TObj::CreateRoot("Board", kindControl);
    group = TObj::CreateChild(*root, "Group", kindControl, 0);
    sound = TObj::CreateChild(*group, "S", kindSound, 0);
  }
  // Takes things down in the reverse order of the constructor. The editor goes before the tree
  // that holds its part, and both go while the services are still installed, so their destructors
  // can still reach them. The cache that was installed before the test comes back last.
  ~SoundEditFormTest() override {
    editor.reset();
    root.reset();
    InstallRecSoundForRec(nullptr);
    JournalSlot::Install(nullptr);
    MediaSlot::Install(nullptr);
    InstallWaveM(nullptr);
    ModeFlags() = BoardModeFlags{};
    InstallFileM(previousCache_);
  }

  // Stores `pcm` in list format `index` as the part's sound and opens the editor on it.
  void Open(int32_t index, const Bytes& pcm) {
    // The samples pass through a scratch stream because the writer takes a stream and not bytes.
    // It is cleared first since a test may call Open several times, and a shorter sound would
    // otherwise keep the tail of the longer one before it.
    TVFile plain(cache_.scratchFile(), "plain");
    plain.Clear();
    plain.Write(pcm.data(), static_cast<int64_t>(pcm.size()));
    // The part's sound lives in the root's container under the part's full path followed by "!0".
    // Stored() has to use the same name to find it.
    TVFile stored(root->container.get(), sound->GetFullPath() + "!0");
    TWaveM::WriteSoundStream(EditFormatOfIndex(index), plain, stored);
    // Assigning here destroys the editor of an earlier Open, so pointers to its controls or its
    // recording dialog are dead afterwards.
    editor = std::make_unique<TSoundEditF>();
    editor->SetPart(sound);
    editor->show();
  }
  // Decodes the part's stored sound back to plain samples, so a test can compare what OK wrote
  // with what it put in. A failed read gives an empty vector, which the size checks of the callers
  // catch.
  Bytes Stored() {
    TVFile stored(root->container.get(), sound->GetFullPath() + "!0");
    TVFile out(cache_.scratchFile(), "decoded");
    WaveFormat format;
    TWaveM::DecodeSoundStream(format, stored, out);
    return out.ReadWhole().value_or(Bytes{});
  }
  template <class W>
  W* Find(const char* name) {
    return editor->findChild<W*>(name);
  }
  // The assertion leaves only this helper when the button is missing. The test marks itself failed
  // but runs on with its next line.
  void Click(const char* name) {
    auto* button = Find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  std::string Label() { return Find<QLabel>("TimeLabel")->text().toStdString(); }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  // Output and microphone both take their time from the manual clock, so sound time passes only
  // when a test calls Advance.
  platform::SilentOutput output{[this] { return clock.NowMs(); }, true};
  TWaveM module{output};
  CameraMediaServices media{module};
  EditHub hub;
  // The microphone delivers the constant byte 150. It differs from the 128 most of these tests use
  // as existing sound, so recorded samples can be told from old ones.
  platform::FedInput input{[this] { return clock.NowMs(); }, Bytes(4096, 150)};
  TRecSoundForRecF microphone{input, [] { return 0u; }};
  TFileM cache_{16 << 20};
  // Must stay below cache_: members are initialized in declaration order, and this one's
  // initializer installs that cache.
  TFileM* previousCache_;
  std::unique_ptr<TObj> root;
  TObj* group = nullptr;
  TObj* sound = nullptr;
  std::unique_ptr<TSoundEditF> editor;
};

TEST_F(SoundEditFormTest, OpensTheStoredFormatsEntryWithTheWholeSoundSelected) {
  // 44100 * 4 bytes at four bytes per frame are 44100 frames, which the label below shows as 1.00
  // second.
  Open(11, Bytes(44100 * 4, 0));
  EXPECT_EQ(Find<QComboBox>("SoundTypeComboBox")->currentIndex(), 11);
  EXPECT_EQ(editor->Model().BytesPerFrame(), 4);
  EXPECT_EQ(editor->Model().Frames(), 44100);
  EXPECT_EQ(editor->windowTitle().toStdString(), "ｻｳﾝﾄﾞ編集 - Group/S");
  EXPECT_EQ(Label(), "選択範囲 0.00秒  - 1.00秒 ( 1.00秒)");
  EXPECT_EQ(editor->WholeView().size(), QSize(500, 130));
  EXPECT_EQ(editor->StartView().size(), QSize(229, 130));
  EXPECT_EQ(editor->EndView().size(), QSize(230, 130));
}

// The editor's captions are whole and no control covers another, also with the longest time texts.
TEST_F(SoundEditFormTest, ItsControlsCanBeRead) {
  const struct {
    const char* sound;
    int32_t index;
    size_t bytes;
  } cases[] = {{"one second", 11, 44100 * 4}, {"ten minutes", 0, 11025 * 600}};
  // Ten minutes of 11025 bytes per second stretch the time label much further than one second
  // does. Each round opens a fresh editor, so the layout is judged from its first showing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound);
    Open(c.index, Bytes(c.bytes, 128));
    EXPECT_EQ(testing::LayoutFaults(*editor), std::vector<std::string>{});
  }
}

TEST_F(SoundEditFormTest, APressTakesTheNearerEdgeAndDraggingTheStartPastTheEndDrivesTheEnd) {
  Open(0, Bytes(100000, 128));
  // The whole view is 500 columns wide. 100000 / 500 is 200, and one more frame per column makes
  // sure the last frames still fit, hence 201. Every position below is a column times 201.
  ASSERT_EQ(editor->FramesPerColumn(), 201);
  editor->MainPaintBoxMouseDown(250, false);  // equally far: the end moves
  EXPECT_EQ(editor->Model().SelStart(), 0);
  EXPECT_EQ(editor->Model().SelEnd(), 50250);
  editor->MainPaintBoxMouseUp(250);
  // Column 10 is frame 2010, much nearer to the start at 0 than to the end at 50250, so this press
  // picks the start and the following moves belong to it.
  editor->MainPaintBoxMouseDown(10, false);  // the start moves
  EXPECT_EQ(editor->Model().SelStart(), 2010);
  // Column 300 is frame 60300. The dragged start may not pass the end, so it stays at 2010 and the
  // end takes the new position, which keeps the start at or before the end.
  editor->MainPaintBoxMouseMove(300);  // past the end at 50250
  EXPECT_EQ(editor->Model().SelStart(), 2010);
  EXPECT_EQ(editor->Model().SelEnd(), 60300);
  // Releasing the button applies its own column once more: 320 * 201 = 64320. At 11025 frames per
  // second 2010 and 64320 are the 0.18 and 5.83 seconds of the label.
  editor->MainPaintBoxMouseUp(320);
  EXPECT_EQ(editor->Model().SelEnd(), 64320);
  EXPECT_EQ(Label(), "選択範囲 0.18秒  - 5.83秒 ( 5.65秒)");
  // Frame 1005 lies before the start at 2010. The end goes there all the same and pulls the start
  // along, which leaves an empty selection and not a reversed one.
  editor->MainPaintBoxMouseDown(5, true);  // the right button always takes the end
  EXPECT_EQ(editor->Model().SelEnd(), 1005);
  EXPECT_EQ(editor->Model().SelStart(), 1005);
}

TEST_F(SoundEditFormTest, TheZoomScrollBarsSetTheFramesPerColumnAndTheZoomViewsMoveTheEdges) {
  Open(3, Bytes(20000, 0));
  auto* start = Find<QScrollBar>("StartScaleScrollBar");
  // The bar runs against the scale: position 63 means one frame per column and position 0 means
  // 64.
  start->setValue(63);
  EXPECT_EQ(editor->StartScale(), 1);
  EXPECT_EQ(Find<QLabel>("StartScaleLabel")->text().toStdString(), "表示倍率 (1/1)");
  Find<QScrollBar>("EndScaleScrollBar")->setValue(0);
  EXPECT_EQ(editor->EndScale(), 64);
  EXPECT_EQ(Find<QLabel>("EndScaleLabel")->text().toStdString(), "表示倍率 (1/64)");
  // The start view is 229 columns wide with the start edge at column 114. A click moves the edge
  // by its distance from there times the scale, here 100 * 1.
  editor->StartPaintBoxMouseUp(114 + 100);  // 100 columns right of the middle, 1 frame each
  EXPECT_EQ(editor->Model().SelStart(), 100);
  // The end view is 230 wide and centred on column 115. Ten columns to the left at 64 frames each
  // move the end back by 640, from 10000 to 9360.
  editor->EndPaintBoxMouseUp(115 - 10);  // 10 columns left, 64 frames each
  EXPECT_EQ(editor->Model().SelEnd(), 10000 - 640);
}

TEST_F(SoundEditFormTest, TheViewsDrawEachColumnOverItsFramesOnTheirBackgrounds) {
  Bytes pcm(300, 128);  // silence up to frame 100, then the loudest 8-bit value
  std::fill(pcm.begin() + 100, pcm.end(), 255);
  Open(0, pcm);
  // The selection is set on the model directly, without a mouse event, so the test calls DrawAll
  // itself before it looks at pixels.
  editor->Model().Select(100, 300);
  Find<QScrollBar>("StartScaleScrollBar")->setValue(63);  // one frame per column
  Find<QScrollBar>("EndScaleScrollBar")->setValue(63);
  editor->DrawAll();
  const QRgb lime = 0xFF00FF00, black = 0xFF000000, blue = 0xFF000084, green = 0xFF008000;
  const QImage& start = editor->StartView();
  // Column c shows frame 100 + c - 114: silence is the line at 127 - 128 / 2 + 1, 255 the one at 1.
  EXPECT_EQ(start.pixel(5, 64), black) << "columns before the first frame stay empty";
  // Column 20 shows frame 6, which is silent and lies before the selection: the wave is one lime
  // dot on the middle line and the background is black.
  EXPECT_EQ(start.pixel(20, 64), lime);
  EXPECT_EQ(start.pixel(20, 1), black);
  // Column 120 shows frame 106, inside both the loud part and the selection. The wave is at the
  // top line, and the middle line shows the blue background of selected frames.
  EXPECT_EQ(start.pixel(120, 1), lime);
  EXPECT_EQ(start.pixel(120, 64), blue);
  const QImage& end = editor->EndView();
  // In the end view column c shows frame 300 + c - 115. Column 100 is frame 285, still loud and
  // selected, while column 120 would be frame 305, beyond the 300 frames of the sound.
  EXPECT_EQ(end.pixel(100, 1), lime);
  EXPECT_EQ(end.pixel(100, 64), blue);
  EXPECT_EQ(end.pixel(120, 1), black) << "nothing past the end";
  const QImage& whole = editor->WholeView();
  // The pixel checks of the whole view take column numbers for frame numbers, which holds only at
  // one frame per column. Column 350 is then past the last frame and stays empty.
  ASSERT_EQ(editor->FramesPerColumn(), 1);
  EXPECT_EQ(whole.pixel(50, 64), green);
  EXPECT_EQ(whole.pixel(150, 1), green);
  EXPECT_EQ(whole.pixel(150, 64), black);
  EXPECT_EQ(whole.pixel(350, 64), black);
}

TEST_F(SoundEditFormTest, ThePreviewBarFollowsThePlayedTimeAndStopsPastTheSelection) {
  Open(0, Bytes(11025 * 3, 128));  // 3 s, 67 frames per column
  editor->Model().Select(11025, 22050);
  // Opening the editor may already have used the output, so the test compares with the count taken
  // just before the press.
  const int opened = output.opened;
  Click("PlayBtn");
  EXPECT_EQ(output.opened, opened + 1) << "the editor's own output plays the selection";
  auto* bar = Find<QProgressBar>("PlayProgress");
  // The clock is not advanced in this test, so the ticks alone move the bar. Five of them stand
  // for one second, from frame 11025 to 22050, which is column 22050 / 67 = 329. The sixth goes
  // past the selection and puts the bar back to 0.
  for (int i = 0; i < 5; ++i) editor->Timer1Timer();  // 1 s
  EXPECT_EQ(bar->value(), static_cast<int>(22050 / editor->FramesPerColumn()));
  editor->Timer1Timer();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(SoundEditFormTest, OkWithAPartOfTheSoundSelectedAsksAndCancelSelectsTheWholeSound) {
  Bytes pcm(22050);
  // A slow ramp that climbs by one every three samples. Its values depend on the position, so a
  // cut at the wrong place would show up in the comparison further down.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + (i / 3) % 90);
  Open(1, pcm);
  editor->Model().Select(1000, 3000);
  // The answer has to be set before the click, because the question is asked and answered inside
  // it.
  ui.answers = {platform::mrCancel};
  Click("OkBtn");
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->Model().SelStart(), 0);
  EXPECT_EQ(editor->Model().SelEnd(), 22050);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "サウンドの一部分が選択されています。\r範囲外を削除してから更新しますか？");
  // The cancelled question widened the selection to the whole sound, so the part has to be
  // selected again for OK to ask a second time.
  editor->Model().Select(1000, 3000);
  ui.answers = {platform::mrYes};
  Click("OkBtn");
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(editor->Accepted());
  EXPECT_EQ(editor->Part(), sound);
  // Yes cut the sound to frames 1000 to 2999, so 2000 bytes remain and stored byte i comes from
  // pcm[1000 + i]. The coding of stored sound may shift a sample slightly, hence the tolerance of
  // 3.
  const Bytes stored = Stored();
  ASSERT_EQ(stored.size(), 2000u);
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_LE(std::abs(stored[i] - pcm[1000 + i]), 3) << i;
  // One undo step: the part before and after; peers hear of the part as well.
  ASSERT_EQ(hub.notices.size(), 1u);
  EXPECT_EQ(hub.notices[0].second, "S");
  EXPECT_EQ(hub.peers.size(), 1u);
}

TEST_F(SoundEditFormTest, OkSetsTheParentsPageTimeToTheSoundsLengthWhenAsked) {
  // 27563 / 11025 is a hair over 2.5 seconds, and the page time comes out as 2500 whole
  // milliseconds.
  Open(0, Bytes(27563, 128));  // 2.5 s at 11025 Hz
  Find<QCheckBox>("AdjustParentPageTimeCBox")->click();
  // The option lands in the lowest bit of the part's kindOptions at the click, before OK is
  // pressed.
  EXPECT_EQ(sound->kindOptions & 1, 1);
  Click("OkBtn");
  EXPECT_EQ(group->GetPageDuration(group->pageIndex), 2500);
}

TEST_F(SoundEditFormTest, CancelPutsTheOptionsBackAndForgetsThePart) {
  sound->SetScaleX(2);
  // Both halves of this byte are in use, so the test can see that the no-mouse option clears the
  // low four bits and that Cancel brings back the full value.
  sound->anim.mouseModes = 0x12;
  Open(0, Bytes(1000, 128));
  Find<QCheckBox>("LoopPlayCheckBox")->click();
  Find<QCheckBox>("StereoPlayCBox")->click();
  Find<QCheckBox>("NoMouseCBox")->click();
  // The play options are kept as the signs of the part's scales. They take effect on the part at
  // once, which is why Cancel has to restore the scales to 2 and 1.
  EXPECT_LT(sound->EffectiveScaleX(), 0);
  EXPECT_LT(sound->EffectiveScaleY(), 0);
  EXPECT_EQ(sound->anim.mouseModes & 0x0F, 0);
  Click("CancelBtn");
  EXPECT_EQ(sound->scaleX, 2);
  EXPECT_EQ(sound->scaleY, 1);
  EXPECT_EQ(sound->anim.mouseModes, 0x12);
  EXPECT_FALSE(editor->Accepted());
  EXPECT_EQ(editor->Part(), nullptr);
  EXPECT_TRUE(hub.notices.empty()) << "no undo step";
  EXPECT_EQ(hub.peers.size(), 1u) << "the closing report reaches the peers only";
}

TEST_F(SoundEditFormTest, TheRecordingDialogRecordsTheMicrophoneIntoTheSelectionStart) {
  Open(0, Bytes(11025, 128));  // 1 s of 11025 Hz 8-bit mono
  // An empty selection replaces nothing, so the recording is inserted at frame 5000 and the old
  // sound after it moves back.
  editor->Model().Select(5000, 5000);
  // The fake host calls this in place of a modal loop, while the click on RecBtn is still running.
  // The value it returns is the dialog's result.
  ui.onShowModal = [&](platform::WindowId) {
    TRecSoundF* dialog = editor->RecDialog();
    // EXPECT followed by a return is needed because the ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return int{platform::mrCancel};
    dialog->show();
    EXPECT_TRUE(dialog->DeviceOpen());
    // 300 ms at 11025 bytes per second bring 3307 bytes, one whole buffer of 2048. It arrives
    // before the start button is pressed and so feeds only the level display.
    clock.Advance(300);
    dialog->RecSoundTimerTimer();
    EXPECT_EQ(dialog->LeftLevel(), 0) << "the fed sound is a constant";
    dialog->findChild<QPushButton*>("StartRecBtn")->click();
    clock.Advance(2000);  // by 2.3 s twelve whole buffers came, eleven of them after the press
    dialog->RecSoundTimerTimer();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "録音中 -     2.0秒");
    dialog->findChild<QPushButton*>("StopRecBtn")->click();
    return int{platform::mrOk};
  };
  Click("RecBtn");
  // The eleven buffers are 22528 bytes, about 2.04 seconds, which the title shows as 2.0. They
  // fill frames 5000 to 27527, and the pixels of old sound on either side keep their 128.
  EXPECT_EQ(editor->Model().Frames(), 11025 + 11 * 2048);
  const Bytes pcm = editor->Model().Pcm().ReadWhole().value_or(Bytes{});
  ASSERT_EQ(pcm.size(), 11025u + 11 * 2048);
  EXPECT_EQ(pcm[4999], 128);
  EXPECT_EQ(pcm[5000], 150);
  EXPECT_EQ(pcm[5000 + 11 * 2048 - 1], 150);
  EXPECT_EQ(pcm[5000 + 11 * 2048], 128);
}

// The recording dialog can be read as the editor shows it, before and while it records.
TEST_F(SoundEditFormTest, TheRecordingDialogsControlsCanBeRead) {
  Open(0, Bytes(11025, 128));
  std::vector<std::vector<std::string>> faults;
  ui.onShowModal = [&](platform::WindowId) {
    TRecSoundF* dialog = editor->RecDialog();
    dialog->show();
    faults.push_back(testing::LayoutFaults(*dialog));
    dialog->findChild<QPushButton*>("StartRecBtn")->click();
    clock.Advance(1000);
    dialog->RecSoundTimerTimer();
    faults.push_back(testing::LayoutFaults(*dialog));
    dialog->findChild<QPushButton*>("CancelBtn")->click();
    return int{platform::mrCancel};
  };
  Click("RecBtn");
  // Two empty lists are expected, not an empty vector: that also proves the dialog was shown and
  // checked both times.
  EXPECT_EQ(faults, (std::vector<std::vector<std::string>>{{}, {}}));
}

TEST_F(SoundEditFormTest, ANewSoundPartOpensTheRecordingDialogOnceRightAfterShowing) {
  int shown = 0;
  ui.onShowModal = [&](platform::WindowId) {
    ++shown;
    return int{platform::mrCancel};
  };
  static_cast<TSoundObjData&>(*sound->kindData).LoadFile("", 0x11000000 | 11025);
  editor = std::make_unique<TSoundEditF>();
  editor->SetPart(sound);
  // Set before show(), since the start timer is already expected to run right after it.
  editor->recordAtOnce = true;
  editor->show();
  auto* timer = editor->findChild<QTimer*>("StartTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(shown, 0) << "not before the timer";
  // The handler is called directly, so the test neither waits for the timer nor depends on the
  // event loop.
  editor->StartTimerTimer();
  EXPECT_EQ(shown, 1);
  EXPECT_NE(editor->RecDialog(), nullptr);
  EXPECT_FALSE(timer->isActive()) << "once";
}

TEST_F(SoundEditFormTest, CancelInTheRecordingDialogDiscardsTheRecording) {
  Open(0, Bytes(11025, 128));
  ui.onShowModal = [&](platform::WindowId) {
    TRecSoundF* dialog = editor->RecDialog();
    dialog->show();
    dialog->findChild<QPushButton*>("StartRecBtn")->click();
    clock.Advance(1000);
    dialog->RecSoundTimerTimer();
    // Without this check the test would also pass if nothing had been recorded and Cancel had
    // nothing to discard.
    EXPECT_TRUE(dialog->Recording());
    dialog->findChild<QPushButton*>("CancelBtn")->click();
    return int{platform::mrCancel};
  };
  Click("RecBtn");
  EXPECT_EQ(editor->Model().Frames(), 11025);
}

TEST_F(SoundEditFormTest, WithoutAMicrophoneTheDialogSaysSoAndRecordsNothing) {
  // Switched off before the dialog is shown, because showing is what opens the device.
  input.present = false;
  Open(0, Bytes(100, 128));
  ui.onShowModal = [&](platform::WindowId) {
    TRecSoundF* dialog = editor->RecDialog();
    dialog->show();
    EXPECT_FALSE(dialog->DeviceOpen());
    // Start and stop can still be pressed without a device. Even though the dialog ends with OK,
    // the sound keeps its 100 frames.
    dialog->findChild<QPushButton*>("StartRecBtn")->click();
    dialog->findChild<QPushButton*>("StopRecBtn")->click();
    return int{platform::mrOk};
  };
  Click("RecBtn");
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text,
            "録音デバイスが開けません。録音なしで動作します。\rｻｳﾝﾄﾞﾚｺｰﾀﾞｰやｺﾝﾄﾛｰﾙﾊﾟﾈﾙ等で録音可能かどうかを"
            "確認下さい。");
  EXPECT_EQ(editor->Model().Frames(), 100);
}

// The mixer is looked up in the absolute folders of PATH; a relative or empty entry names the current
// folder, whose program of that name never starts.
TEST_F(SoundEditFormTest, TheMixerButtonsStartTheDesktopMixerFromThePathOnItsRecordingAndPlaybackPages) {
  testing::ProgramFolder folder;
  std::filesystem::create_directory(folder / "bin");
  testing::WriteScript(folder / "bin/pavucontrol", "exit 0\n");
  // This second program lies in the folder that becomes the current one, so a lookup that followed
  // "." or an empty PATH entry would find it and fail the test.
  testing::WriteScript(folder / "pavucontrol", "exit 0\n");
  const std::string mixer = folder / "bin/pavucontrol";
  struct Case {
    std::string path;
    std::vector<std::vector<std::string>> started;
  };
  const Case cases[] = {
      {folder / "bin", {{mixer, "--tab=4"}, {mixer, "--tab=3"}}},
      {"/nonexistent:" + (folder / "bin"), {{mixer, "--tab=4"}, {mixer, "--tab=3"}}},
      {"/nonexistent", {}},
      {"", {}},
      {".:" + (folder / "nothing"), {}},
      {":bin", {}},
  };
  const std::filesystem::path before = std::filesystem::current_path();
  // The relative entries of the cases only point at the two scripts from inside this folder. The
  // old folder is put back at the end, and the loop uses EXPECT so that a failing case does not
  // skip that.
  std::filesystem::current_path(folder / "");
  for (const Case& c : cases) {
    const testing::ScopedPath path(c.path);
    Open(0, Bytes(100, 128));
    std::vector<std::vector<std::string>> started;
    ui.onShowModal = [&](platform::WindowId) {
      TRecSoundF* dialog = editor->RecDialog();
      // Takes the place of starting a process and notes the words. It is set before the buttons
      // are pressed, and the order of the entries then shows the recording page first and the
      // playback page second.
      dialog->startProgram = [&](const std::vector<std::string>& words) {
        started.push_back(words);
        return 0;
      };
      dialog->show();
      dialog->findChild<QPushButton*>("RecVolumeBtn")->click();
      dialog->findChild<QPushButton*>("PlayVolumeBtn")->click();
      dialog->findChild<QPushButton*>("CancelBtn")->click();
      return int{platform::mrCancel};
    };
    Click("RecBtn");
    EXPECT_EQ(started, c.started) << '"' << c.path << '"';
  }
  std::filesystem::current_path(before);
}

// The mixer is a normal window: the dialog and the editor stay on top no longer once it is asked for.
TEST_F(SoundEditFormTest, TheMixerButtonsFirstTakeTheDialogAndTheEditorOutOfAlwaysOnTop) {
  // Looks at the flags of the widget as well as those of its native window, since the two can
  // differ. It needs a window handle, so the form must have been shown before.
  const auto onTop = [](const QWidget* form) {
    return form->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ||
           form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
  };
  testing::ProgramFolder folder;
  testing::WriteScript(folder / "pavucontrol", "exit 0\n");
  const testing::ScopedPath path(folder / "");
  for (const char* button : {"RecVolumeBtn", "PlayVolumeBtn"}) {
    Open(0, Bytes(100, 128));
    std::vector<std::pair<bool, bool>> atStart;
    ui.onShowModal = [&](platform::WindowId) {
      TRecSoundF* dialog = editor->RecDialog();
      dialog->startProgram = [&](const std::vector<std::string>&) {
        // The flags are read at the moment the mixer would start. Checking after the click would
        // not tell whether the windows stepped down before or after it.
        atStart.emplace_back(onTop(dialog), onTop(editor.get()));
        return 2;
      };
      dialog->show();
      EXPECT_TRUE(onTop(dialog)) << button;
      EXPECT_TRUE(onTop(editor.get())) << button;
      // A QtUiHost takes over for the button presses, because the flags of real windows are what
      // is examined here.
      platform::QtUiHost desktop;
      const platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed(&desktop);
      dialog->findChild<QPushButton*>(button)->click();
      dialog->findChild<QPushButton*>("CancelBtn")->click();
      return int{platform::mrCancel};
    };
    Click("RecBtn");
    // One entry with both values false: the mixer was started once, and neither window was on top
    // by then.
    EXPECT_EQ(atStart, (std::vector<std::pair<bool, bool>>{{false, false}})) << button;
  }
}

TEST_F(SoundEditFormTest, LoadingAWavFileInsertsItAndAFileThatIsNoSoundShowsTheLoadError) {
  Open(9, Bytes(4000, 0));
  ui.fileDialogAnswers.push_back({true, {std::string(QUILLORY_FIXTURES) + "/sound/stereo16.wav"}});
  editor->LoadSoundFile();
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  EXPECT_EQ(ui.fileDialogs[0].title, "ｻｳﾝﾄﾞﾌｧｲﾙの読込み");
  EXPECT_EQ(ui.fileDialogs[0].defaultExt, ".wav");
  EXPECT_GT(editor->Model().Frames(), 1000);
  const int64_t frames = editor->Model().Frames();
  // A text file stands for a file that is no sound. The frame count taken before it has to be
  // unchanged, so a failed load leaves the earlier insertion alone.
  ui.fileDialogAnswers.push_back({true, {std::string(QUILLORY_FIXTURES) + "/soundedit/cases.txt"}});
  editor->LoadSoundFile();
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text,
            "サウンド読込みエラーが発生しました。\rファイルからのサウンド読込みに失敗しました。");
  EXPECT_EQ(editor->Model().Frames(), frames);
}

TEST(RecordingLevelsTest, SilenceIsLevelZeroAndAFullSwingOfHalfTheRangeIs64) {
  // 128 is the middle of unsigned 8-bit samples. The level measures the swing and not the height,
  // which is also why the constant 150 of the recording test reads as 0.
  const Bytes silent(2048, 128);
  EXPECT_EQ(BufferLevels(silent.data(), silent.size(), 8, 1), std::make_pair(0, 0));
  Bytes swing;
  for (int i = 0; i < 1024; ++i) {
    // The samples jump between -16384 and 16384, a span of 32768 or half the 16-bit range, which
    // gives 64. Mono sound reports the same level for both sides.
    const int16_t v = i % 2 ? 16384 : -16384;
    swing.push_back(static_cast<uint8_t>(v));
    swing.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  EXPECT_EQ(BufferLevels(swing.data(), swing.size(), 16, 1), std::make_pair(64, 64));
  // Stereo: left swings, right is still.
  Bytes stereo;
  // The channels are interleaved, left first. The left span is half of the one above and gives 32,
  // and a still right side at 0 shows that the channels are measured apart.
  for (int i = 0; i < 512; ++i)
    for (const int16_t v : {static_cast<int16_t>(i % 2 ? 8192 : -8192), int16_t{0}}) {
      stereo.push_back(static_cast<uint8_t>(v));
      stereo.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  EXPECT_EQ(BufferLevels(stereo.data(), stereo.size(), 16, 2), std::make_pair(32, 0));
}

}  // namespace
}  // namespace quillory::soundeditf_test
