// The AVI export's form and options box, shown offscreen and answered through the recording host: the
// controls' texts, what the form shows of the stored settings, the size list and the defaults, OK
// storing what the controls hold and writing the movie, and the options box choosing the compression.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <array>
#include <cstring>
#include <filesystem>

#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Aviexport.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Exportform.h"
#include "docfiles/tests/Movietools.h"
#include "docfiles/tests/Shownform.h"

namespace quillory::saveaviform_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::ProbeStreams;
using quillory::testing::TempDir;
using quillory::testing::Find;
using quillory::testing::Text;

// Runs the AVI export form without a user. A test puts a handler in d.ui.onShowModal, which gets
// the shown window's id, works the Qt controls and returns a modal result. ShowSaveAviForm is then
// judged by form.saved, the settings left in the container header and the streams probed in the
// written file. The handlers capture locals by reference, so a later step that shows another form
// installs a fresh one first.
class SaveAviForm : public ::testing::Test {
 protected:
  SaveAviForm() {
    // Two pages of 300 ms make a 0.6 s movie, short enough to encode quickly and long enough to
    // count frames.
    for (int32_t page = 0; page < d.board->PageCount(); ++page) d.board->SetPageDuration(page, 300);
    form.part = d.board.get();
    form.fileName = dir / "movie.avi";
  }
  // The five settings fields at 2588 of the container header.
  std::array<int32_t, 5> Stored() const {
    std::array<int32_t, 5> fields;
    // Reads raw bytes at a fixed offset, so a change to the header's layout before byte 2608
    // breaks this even if the fields keep their names. 20 bytes are five 32-bit values.
    std::memcpy(fields.data(), reinterpret_cast<const uint8_t*>(&d.board->container->header) + 2588, 20);
    return fields;
  }

  // Declared before the form, which keeps a plain pointer to the board: members go in reverse
  // order, so the form is gone before the board is.
  Docboard d;
  TempDir dir;
  TSaveAVIF form;
};

TEST_F(SaveAviForm, ControlsCarryTheirTextsAndTheCaptionNamesTheFile) {
  // Compared as exact text. Full-width and half-width characters are different code points, so
  // retyping a caption in the other width fails here.
  const struct {
    const char* name;
    const char* text;
  } boxes[] = {{"UseMinMaxTimeCheckBox", "１ファイルの保存時間(秒)"},
               {"HideRecSoundMidiObjCBox", "記録部品やｻｳﾝﾄﾞ,MIDI部品は表示しない"},
               {"AVISaveOptionCBox", "ファイル保存形式のオプション設定を行う."},
               {"OpenAfterSaveCBox", "保存後にフォルダを開く"}},
    buttons[] = {{"OKBtn", "OK"}, {"CancelBtn", "ｷｬﾝｾﾙ"}, {"SetDefaultBtn", "標準に戻す"}};
  std::vector<std::string> sizeItems;
  // The window id is the QWidget's own address, which is why it can be cast back.
  d.ui.onShowModal = [&](platform::WindowId id) {
    EXPECT_EQ(Text(reinterpret_cast<QWidget*>(id)->windowTitle()), "保存 movie.avi");
    for (const auto& b : boxes) EXPECT_EQ(Text(Find<QCheckBox>(id, b.name)->text()), b.text);
    for (const auto& b : buttons) EXPECT_EQ(Text(Find<QPushButton>(id, b.name)->text()), b.text);
    auto* list = Find<QComboBox>(id, "SizeSelectCBox");
    for (int i = 0; i < list->count(); ++i) sizeItems.push_back(Text(list->itemText(i)));
    auto* rate = Find<QSpinBox>(id, "FPSUpDown");
    EXPECT_EQ(rate->minimum(), 1);
    EXPECT_EQ(rate->maximum(), 100);
    Find<QPushButton>(id, "CancelBtn")->click();
    return int(platform::mrCancel);
  };
  ShowSaveAviForm(form);
  // Compares order as well as content, since a size is chosen by its index in this list.
  EXPECT_EQ(sizeItems,
            std::vector<std::string>(std::begin(TSaveAVIF::kSizeItems), std::end(TSaveAVIF::kSizeItems)));
  EXPECT_FALSE(form.saved);
  EXPECT_FALSE(std::filesystem::exists(dir / "movie.avi"));
}

// A new document shows the defaults and the creator's size; the size list fills the edits and the
// default button puts everything back.
TEST_F(SaveAviForm, ShowsTheDefaultsTheSizeListAndTheDefaultButton) {
  // Differs from the board's 128 x 96 on purpose: the first look must show the requested size, and
  // the look after the default button the board's own.
  form.requestedWidth = 100;
  form.requestedHeight = 60;
  struct Seen {
    std::string width, height, minTime, maxTime;
    int rate;
    bool split, hide, options, open;
  };
  std::vector<Seen> seen;
  d.ui.onShowModal = [&](platform::WindowId id) {
    const auto look = [&] {
      seen.push_back({Text(Find<QLineEdit>(id, "SaveSizeWEdit")->text()),
                      Text(Find<QLineEdit>(id, "SaveSizeHEdit")->text()),
                      Text(Find<QLineEdit>(id, "MinTimeEdit")->text()),
                      Text(Find<QLineEdit>(id, "MaxTimeEdit")->text()),
                      Find<QSpinBox>(id, "FPSUpDown")->value(),
                      Find<QCheckBox>(id, "UseMinMaxTimeCheckBox")->isChecked(),
                      Find<QCheckBox>(id, "HideRecSoundMidiObjCBox")->isChecked(),
                      Find<QCheckBox>(id, "AVISaveOptionCBox")->isChecked(),
                      Find<QCheckBox>(id, "OpenAfterSaveCBox")->isChecked()});
    };
    look();
    auto* list = Find<QComboBox>(id, "SizeSelectCBox");
    list->setCurrentIndex(3);
    // Qt sends activated only for a choice made by the user, so setCurrentIndex alone would leave
    // the edits as they were. The index is set first, for a slot that reads the box instead of the
    // argument.
    Q_EMIT list->activated(3);
    look();
    // Moves three controls off their defaults, so the button has something to restore and the
    // third look cannot pass by standing still.
    Find<QSpinBox>(id, "FPSUpDown")->setValue(30);
    Find<QLineEdit>(id, "MaxTimeEdit")->setText("9");
    Find<QCheckBox>(id, "OpenAfterSaveCBox")->setChecked(false);
    Find<QPushButton>(id, "SetDefaultBtn")->click();
    look();
    Find<QPushButton>(id, "CancelBtn")->click();
    return int(platform::mrCancel);
  };
  ShowSaveAviForm(form);
  // Stops here if the handler did not reach its three looks; the indexing below would otherwise
  // run past the end.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].width, "100");
  EXPECT_EQ(seen[0].height, "60");
  EXPECT_EQ(seen[0].rate, 10);
  EXPECT_EQ(seen[0].minTime, "180");
  EXPECT_EQ(seen[0].maxTime, "300");
  EXPECT_TRUE(seen[0].split && seen[0].hide && seen[0].open);
  EXPECT_FALSE(seen[0].options);
  // "640x480以下" for a 128 x 96 board.
  EXPECT_EQ(seen[1].width, "640");
  // The board is 4:3 like the entry, so five times 128 x 96 fills 640 x 480 exactly.
  EXPECT_EQ(seen[1].height, "480");
  EXPECT_EQ(seen[2].width, std::to_string(Docboard::kWidth));
  EXPECT_EQ(seen[2].height, std::to_string(Docboard::kHeight));
  EXPECT_EQ(seen[2].rate, 10);
  EXPECT_EQ(seen[2].maxTime, "300");
  EXPECT_TRUE(seen[2].open);
}

// The form and its options box, with and without sound to offer, can be read as they show.
TEST_F(SaveAviForm, TheFormAndItsOptionsBoxCanBeReadAsTheyShow) {
  // Starts as a fault, so a form that never reaches the handler fails instead of passing with an
  // empty list.
  std::vector<std::string> faults{"not shown"};
  d.ui.onShowModal = [&](platform::WindowId id) {
    faults = quillory::testing::ShownFormFaults(id);
    return int(platform::mrCancel);
  };
  ShowSaveAviForm(form);
  EXPECT_EQ(faults, std::vector<std::string>{});
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    // Set again on each pass; the empty list of the pass before would hide a box that was not
    // shown.
    faults = {"not shown"};
    AviCompression compression;
    ShowAviOptionsBox(compression, sound);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

// OK stores what the controls hold in the five header fields and writes the movie at the typed size and
// rate; the next form shows the stored choice.
TEST_F(SaveAviForm, OkStoresTheControlsAndWritesTheMovie) {
  d.ui.onShowModal = [&](platform::WindowId id) {
    // Half the board in both directions, so the typed size and the board's size can be told apart
    // in the header and in the file.
    Find<QLineEdit>(id, "SaveSizeWEdit")->setText("64");
    Find<QLineEdit>(id, "SaveSizeHEdit")->setText("48");
    Find<QSpinBox>(id, "FPSUpDown")->setValue(20);
    Find<QCheckBox>(id, "OpenAfterSaveCBox")->setChecked(false);
    Find<QCheckBox>(id, "HideRecSoundMidiObjCBox")->setChecked(false);
    Find<QPushButton>(id, "OKBtn")->click();
    return int(platform::mrOk);
  };
  // The queue belongs to a shared object and may already hold entries, so only its growth is
  // checked.
  const size_t queued = FileM().commandQueue().size();
  ShowSaveAviForm(form);
  EXPECT_TRUE(form.saved);
  EXPECT_EQ(FileM().commandQueue().size(), queued) << "the folder stays closed";
  const std::array<int32_t, 5> stored = Stored();
  // The rate sits from bit 8 up: 20 << 8 is 0x1400, and with bits 19 and 21 the whole word is
  // 0x281400.
  EXPECT_EQ(uint32_t(stored[0]), 20u << 8 | 1u << 19 | 1u << 21);
  EXPECT_EQ(stored[1], 64);
  EXPECT_EQ(stored[2], 48);
  // The board's size is stored beside the typed one.
  EXPECT_EQ(stored[3], Docboard::kWidth);
  EXPECT_EQ(stored[4], Docboard::kHeight);
  const auto streams = ProbeStreams(dir / "movie.avi");
  // One stream: a board without sound gives a movie with video only.
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("codec_name"), "msvideo1");
  EXPECT_EQ(streams[0].at("width"), "64");
  EXPECT_EQ(streams[0].at("height"), "48");
  EXPECT_EQ(streams[0].at("r_frame_rate"), "20/1");
  // Two pages of 300 ms at 20 frames per second: 0.6 s x 20 = 12.
  EXPECT_EQ(streams[0].at("nb_read_frames"), "12");

  // A second form on the same board has only the header to learn the size and rate from. It is
  // cancelled, so next.avi is not written.
  TSaveAVIF next;
  next.part = d.board.get();
  next.fileName = dir / "next.avi";
  std::string width;
  int rate = 0;
  d.ui.onShowModal = [&](platform::WindowId id) {
    width = Text(Find<QLineEdit>(id, "SaveSizeWEdit")->text());
    rate = Find<QSpinBox>(id, "FPSUpDown")->value();
    return int(platform::mrCancel);
  };
  ShowSaveAviForm(next);
  EXPECT_EQ(width, "64");
  EXPECT_EQ(rate, 20);
}

// With the options box ticked, OK asks for the compression with the progress window put away: the
// choice reaches the file, the sound formats are offered only when the board has sound, and Cancel in
// the box writes nothing.
TEST_F(SaveAviForm, TheOptionsBoxChoosesTheCompression) {
  const struct {
    const char* name;
    bool sound;
    const char* video;  // the button clicked; none: Cancel
    const char* audio;
    std::vector<std::string> codecs;  // none: no file
  } cases[] = {
      {"full frames without sound", false, "FullFramesRBtn", nullptr, {"rawvideo"}},
      {"Video 1 with stereo sound", true, "Video1RBtn", "Pcm44100StereoRBtn", {"msvideo1", "pcm_s16le"}},
      {"cancelled", true, nullptr, nullptr, {}},
  };
  // The board is shared by the cases and the sound parts added to it stay, so the case without
  // sound has to come first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the cancelled case would find the movie of the case before it.
    std::filesystem::remove(dir / "movie.avi");
    if (c.sound) TObj::CreateChild(*d.board, "Sound", kindSound, -1);
    // Both flags start at the value that fails, so a box that never appears is noticed.
    bool soundOffered = !c.sound;
    bool progressUnderBox = true;
    d.ui.onShowModal = [&](platform::WindowId id) {
      auto* widget = reinterpret_cast<QWidget*>(id);
      // The same handler serves the export form and the box its OK leads to; the object name tells
      // them apart.
      if (widget->objectName() == "AviOptionsBox") {
        // Holds in the later cases too: full frames or stereo chosen in one export is not carried
        // into the next.
        EXPECT_TRUE(Find<QRadioButton>(id, "Video1RBtn")->isChecked()) << "the defaults are offered first";
        EXPECT_TRUE(Find<QRadioButton>(id, "Pcm22050MonoRBtn")->isChecked());
        soundOffered = Find<QGroupBox>(id, "SoundGroup")->isEnabled();
        progressUnderBox = d.ui.progress.visible;
        if (!c.video) {
          Find<QPushButton>(id, "CancelBtn")->click();
          return int(platform::mrCancel);
        }
        Find<QRadioButton>(id, c.video)->click();
        // A case without an audio button leaves the sound choice as offered.
        if (c.audio) Find<QRadioButton>(id, c.audio)->click();
        Find<QPushButton>(id, "OKBtn")->click();
        return int(platform::mrOk);
      }
      Find<QLineEdit>(id, "SaveSizeWEdit")->setText("64");
      Find<QLineEdit>(id, "SaveSizeHEdit")->setText("48");
      Find<QCheckBox>(id, "OpenAfterSaveCBox")->setChecked(false);
      Find<QCheckBox>(id, "AVISaveOptionCBox")->setChecked(true);
      Find<QPushButton>(id, "OKBtn")->click();
      return int(platform::mrOk);
    };
    TSaveAVIF one;
    one.part = d.board.get();
    one.fileName = dir / "movie.avi";
    ShowSaveAviForm(one);
    EXPECT_EQ(soundOffered, c.sound);
    EXPECT_FALSE(progressUnderBox) << "the progress window is put away while the box asks";
    EXPECT_EQ(one.saved, !c.codecs.empty());
    std::vector<std::string> codecs;
    // For the cancelled case the probe has no file to read and must give no streams, matching the
    // empty codec list.
    for (const auto& stream : ProbeStreams(dir / "movie.avi")) codecs.push_back(stream.at("codec_name"));
    EXPECT_EQ(codecs, c.codecs);
    if (c.audio) {
      const auto streams = ProbeStreams(dir / "movie.avi");
      // The video stream comes first, so index 1 below is the sound.
      ASSERT_EQ(streams.size(), 2u);
      EXPECT_EQ(streams[1].at("sample_rate"), "44100");
      EXPECT_EQ(streams[1].at("channels"), "2");
    }
  }
}

}  // namespace
}  // namespace quillory::saveaviform_test
