/*
 * Drives the sound editor's model without its window and compares the PCM it leaves byte for byte.
 * Each fixture case loads a sound, selects a range of frames, runs one operation and checks
 * format, length, bytes and the idle state against the expected file. Separate tests cover the
 * choice of a list entry for a stored format, an operation started inside another, sounds the
 * editor cannot use, and a conversion too large to store.
 */
#include "media/Soundedit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "media/Wavem.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::soundedit_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty result, not
// an error.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/soundedit/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One line of the cases the fixture script wrote from the operations' formulas.
struct EditCase {
  std::string name;
  std::string op;
  // List entry of the sound's format before the operation; `outIndex` is the entry expected after
  // it.
  int32_t index = 0;
  // Selection in frames, not bytes, with the end exclusive.
  int64_t start = 0;
  int64_t end = 0;
  int32_t outIndex = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

std::vector<EditCase> Cases() {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/soundedit/cases.txt");
  std::vector<EditCase> cases;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    EditCase c;
    // The columns are split at white space, so no field may contain a space or be left out.
    fields >> c.name >> c.op >> c.index >> c.start >> c.end >> c.outIndex;
    cases.push_back(c);
  }
  return cases;
}

// The order of members matters: the model refers to the scratch file and that comes from the
// cache, so they are built in this order and destroyed in reverse.
struct EditFixture {
  testing::RecordingUiHost ui;
  TFileM cache{8 << 20};
  std::unique_ptr<TPFile> scratch = cache.OpenFile("").file;
  SoundEditModel model{*scratch};

  // Puts `pcm` of list entry `index` into the editor as its sound, as loading a SoundStream would.
  void Start(int32_t index, const Bytes& pcm) {
    TVFile plain(scratch.get(), "plain");
    plain.Clear();
    plain.Write(pcm.data(), static_cast<int64_t>(pcm.size()));
    TVFile sound(scratch.get(), "sound");
    TWaveM::WriteSoundStream(EditFormatOfIndex(index), plain, sound);
    model.Load(sound);
    // The stored coding may round 16-bit samples; the cases start from the exact PCM.
    model.Pcm().Clear();
    model.Pcm().Write(pcm.data(), static_cast<int64_t>(pcm.size()));
    model.ConvertToChosenFormat(index);
    SetProgressTitle("", false);
  }
  // A failed read comes back as an empty vector, which the size comparisons then report.
  Bytes Pcm() { return model.Pcm().ReadWhole().value_or(Bytes{}); }
};

class SoundEditCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(SoundEditCases, GivesTheBytesOfTheFormulas) {
  const EditCase& c = GetParam();
  EditFixture f;
  const Bytes in = ReadFixture(c.name + ".in");
  f.Start(c.index, in);
  ASSERT_EQ(f.model.FormatIndex(), c.index);
  // Confirms that the model holds exactly the fixture's input, so that a later difference can only
  // come from the operation.
  ASSERT_EQ(f.Pcm(), in);
  f.model.Select(c.start, c.end);
  // Checks that the selection was taken over unchanged; otherwise the expected bytes would belong
  // to another range.
  ASSERT_EQ(f.model.SelStart(), c.start);
  ASSERT_EQ(f.model.SelEnd(), c.end);
  int refreshed = 0;
  f.model.refreshViews = [&refreshed] { ++refreshed; };
  if (c.op == "up") f.model.ChangeLevel(SoundEditModel::Level::Up);
  if (c.op == "down") f.model.ChangeLevel(SoundEditModel::Level::Down);
  if (c.op == "zero") f.model.ChangeLevel(SoundEditModel::Level::DownToZero);
  if (c.op == "fadein") f.model.ApplyFade(SoundEditModel::Fade::In);
  if (c.op == "fadeout") f.model.ApplyFade(SoundEditModel::Fade::Out);
  if (c.op == "smooth") f.model.ApplyFade(SoundEditModel::Fade::Smooth);
  if (c.op == "cutin") f.model.ApplyCut(SoundEditModel::Cut::Inside);
  if (c.op == "cutout") f.model.ApplyCut(SoundEditModel::Cut::Outside);
  if (c.op == "dup") f.model.ApplyCut(SoundEditModel::Cut::Duplicate);
  if (c.op == "silence") f.model.ApplyCut(SoundEditModel::Cut::InsertSilence);
  if (c.op == "convert") {
    f.model.ConvertToChosenFormat(c.outIndex);
    SetProgressTitle("", false);
  }
  if (c.op.starts_with("insert")) {
    TVFile pcm(f.scratch.get(), "*RecSound");
    const Bytes ins = ReadFixture(c.name + ".ins");
    pcm.Write(ins.data(), static_cast<int64_t>(ins.size()));
    // Goes back to the first byte, since the write above moved the position to the end.
    pcm.Seek(0);
    if (c.op == "insert") {
      f.model.InsertPcm(nullptr, pcm);
    } else {
      // Dropping seven characters removes "insert" and one separator; the number left is the list
      // entry of the inserted sound's own format.
      const WaveFormat from = EditFormatOfIndex(std::stoi(c.op.substr(7)));
      f.model.InsertPcm(&from, pcm);
    }
  }
  const Bytes out = ReadFixture(c.name + ".out");
  EXPECT_EQ(f.model.FormatIndex(), c.outIndex);
  EXPECT_EQ(f.model.Format(), EditFormatOfIndex(c.outIndex));
  EXPECT_EQ(f.model.Bytes(), static_cast<int64_t>(out.size()));
  EXPECT_EQ(f.model.Frames(), static_cast<int64_t>(out.size()) / f.model.BytesPerFrame());
  const Bytes got = f.Pcm();
  ASSERT_EQ(got.size(), out.size());
  // Stops at the first wrong byte and names its offset, which says more than two long dumps.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(got[i], out[i]) << "byte " << i;
  if (c.op.starts_with("cut") || c.op == "dup" || c.op == "silence" ||
      (c.op.starts_with("insert") && static_cast<int64_t>(out.size()) != f.model.Bytes())) {
    EXPECT_EQ(f.model.SelStart(), 0);
    EXPECT_EQ(f.model.SelEnd(), f.model.Frames());
  }
  if (c.op != "convert") EXPECT_FALSE(f.model.Busy());
  EXPECT_FALSE(IsProgressActive());
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores. It is also the stem of the fixture files.
INSTANTIATE_TEST_SUITE_P(Fixtures, SoundEditCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(SoundEditFormatsTest, TheListEntryOfAStoredFormat) {
  struct Row {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    int32_t index;
  };
  // The entry is the rate step, plus 3 for 16 bits, plus 6 for stereo. A rate goes to the nearest
  // of 11025, 22050 and 44100: 16536 is still the lowest while 16537 moves up, and 33075, halfway
  // between the upper two, goes to 44100.
  for (const Row& row : {Row{2, 44100, 16, 11}, Row{1, 32000, 8, 1}, Row{1, 16536, 8, 0}, Row{1, 16537, 16, 4},
                         Row{2, 33075, 8, 8}, Row{1, 8000, 16, 3}}) {
    WaveFormat format;
    format.nChannels = row.channels;
    format.nSamplesPerSec = row.rate;
    format.wBitsPerSample = row.bits;
    EXPECT_EQ(EditFormatIndex(format), row.index) << row.rate;
  }
  const WaveFormat nine = EditFormatOfIndex(9);
  EXPECT_EQ(nine.nSamplesPerSec, 11025u);
  EXPECT_EQ(nine.wBitsPerSample, 16);
  EXPECT_EQ(nine.nChannels, 2);
  // Two channels of 2 bytes make 4 bytes a frame, and 11025 frames of these make the 44100 bytes a
  // second below.
  EXPECT_EQ(nine.nBlockAlign, 4);
  EXPECT_EQ(nine.nAvgBytesPerSec, 44100u);
}

TEST(SoundEditModelTest, AnOperationStartedWhileAnotherRunsIsRefused) {
  EditFixture f;
  // Entry 3 is 16-bit mono, so the 400 bytes are 200 frames with the value 0x1010, or 4112.
  f.Start(3, Bytes(400, 0x10));
  f.model.Select(0, 100);
  int nested = 0;
  // This hook is called from inside ChangeLevel, which makes both calls in it nested. A count of 1
  // also shows that the refused calls do not stop the preview again.
  f.model.stopPreview = [&] {
    ++nested;
    f.model.ApplyCut(SoundEditModel::Cut::Inside);  // the preview stops while the first one runs
    f.model.ChangeLevel(SoundEditModel::Level::DownToZero);
  };
  f.model.ChangeLevel(SoundEditModel::Level::Down);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(f.model.Frames(), 200);  // nothing was cut
  const Bytes got = f.Pcm();
  EXPECT_EQ(got[0], 0x0E) << "softer (4112 - 514 = 0x0E0E), not silenced";
  EXPECT_EQ(got[1], 0x0E);
  // Byte 200 starts frame 100, the first one outside the exclusive end of the selection.
  EXPECT_EQ(got[200], 0x10) << "past the selection";
}

TEST(SoundEditModelTest, ASoundTheEditorCannotUseOpensEmptyInItsNearestEntry) {
  struct Row {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    int32_t index;
  };
  // Three channels count as stereo and none as mono, 24 bits as 16, and a rate of 0 as the lowest.
  // The entry is thus still defined although the samples are not used.
  for (const Row& row : {Row{3, 44100, 16, 11}, Row{2, 0, 16, 9}, Row{1, 22050, 24, 4}, Row{0, 22050, 8, 1}}) {
    EditFixture f;
    TVFile sound(f.scratch.get(), "sound");
    SoundHeader header;
    header.format.nChannels = row.channels;
    header.format.nSamplesPerSec = row.rate;
    header.format.wBitsPerSample = row.bits;
    header.format.nBlockAlign = static_cast<uint16_t>(row.channels * row.bits / 8);
    // The header's length matches the 64 bytes that follow, so the sound opens empty because of
    // its format and not because data is short.
    header.pcmBytes = 64;
    WriteSoundHeader(sound, header);
    const Bytes body(64, 7);
    sound.Write(body.data(), 64);
    f.model.Load(sound);
    EXPECT_EQ(f.model.FormatIndex(), row.index) << row.channels << " " << row.rate << " " << row.bits;
    EXPECT_EQ(f.model.Format(), EditFormatOfIndex(row.index));
    EXPECT_EQ(f.model.Bytes(), 0);
    EXPECT_EQ(f.model.Frames(), 0);
  }
}

TEST(SoundEditModelTest, AConversionWhoseResultNoStreamCouldHoldWritesNothingAndChangesNothing) {
  EditFixture f;
  const Bytes pcm(400, 0x22);
  f.Start(11, pcm);
  // An empty selection marks a point inside the 100 frames, so an insertion that went ahead would
  // show up in the bytes.
  f.model.Select(10, 10);
  WaveFormat slow;  // 1 Hz: 20000 frames become 882 million at 44100 Hz, 3.5 GB
  slow.nChannels = 1;
  slow.nSamplesPerSec = 1;
  slow.wBitsPerSample = 8;
  TVFile source(f.scratch.get(), "source");
  const Bytes frames(20000, 200);
  source.Write(frames.data(), static_cast<int64_t>(frames.size()));
  TVFile destination(f.scratch.get(), "destination");
  EXPECT_FALSE(SoundEditModel::ConvertFormat(slow, EditFormatOfIndex(11), source, destination));
  // The size has to be refused before the first write; a conversion that gave up halfway would
  // leave bytes here.
  EXPECT_EQ(destination.GetSize(), 0);
  // Inserting needs the same oversized conversion, so it has to give up with the editor's sound
  // untouched and no progress left showing.
  f.model.InsertPcm(&slow, source);
  EXPECT_EQ(f.Pcm(), pcm);
  EXPECT_FALSE(IsProgressActive());
}

}  // namespace
}  // namespace quillory::soundedit_test
