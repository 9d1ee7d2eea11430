// The journal's streams: "<part>!0" written field by field and read back against hand-laid bytes of
// its table, streams from before each marker and damaged ones, the block stream's renumbering, and kind
// 6's kind-table entry as the part records and clones use it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"
#include "journal/tests/Lebytes.h"
#include "script/Scriptservices.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::recstream_test {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Le;

// Marker 1 stands between the stored values and the reference tables, marker 2 between those
// tables and the playback state. A load that does not find the marker it is due stops there, which
// is how the tests below tell the stages of the stream apart.
constexpr int32_t kMarker1 = 20111229;
constexpr int32_t kMarker2 = 20160406;

// Fields 1 to 16 of the journal every full fixture below holds: content "rec", three messages, two
// entries (a property and a wait), three double slots, two strings, two blocks and the stored values.
Le UpToMarker1(int32_t wordCount = 6) {
  Le le;
  // A string takes a four-byte length and then its characters, so "rec" fills bytes 0 to 6 and the
  // message count starts at byte 7. Each message is its text followed by its object number. The
  // offsets named further down rest on this layout, so a changed length here moves them all.
  le.Str("rec").I32(3).Str("m1").I32(7).Str("two").I32(-1).Str("").I32(0x12345678);
  le.I32(wordCount);
  // An entry is three words: a part reference, a property code with its wait in the top byte, and
  // a value. 0x1010003 is the whole number 3, stored as 0x10000 + 3 under kind 1. A first word of
  // -2 makes the entry a plain wait, here of 200 steps. For a count other than 6 no words follow
  // at all.
  if (wordCount == 6) le.I32(0).I32(5).I32(0x1010003).I32(-2).I32(0).I32(200);
  le.I32(3).F64(1.5).F64(-2).F64(0);
  le.I32(2).Str("x").Str("");
  le.I32(2).I32(0);
  le.I32(11).I32(-12).F64(0.5).F64(2.5).I32(1).I32(2).I32(3).I32(4).F64(3.25).F64(-1);
  return le;
}

Bytes Head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n)); }
Bytes Tail(const Bytes& b, size_t from) { return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.end()); }

Bytes Baseline() {
  // Two planes of (height + 2) x width bytes, here (1 + 2) x 3 = 9 each, and four more bytes. The
  // mask is the second plane, hence the offset 9 used for it below. Rising values make a plane
  // read from the wrong place show up.
  Bytes b(22);  // (1 + 2) x 3 x 2 + 4
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

// Fields 17 to 28 after marker 1.
Le References(Le le) { return std::move(le.I32(2).Str("+/S").Str("").I32(2).Str("v").Str("A/w")); }
Le Playback(Le le, int32_t state, int32_t playing) {
  // The state, the playing flag and the six counters come before the baseline, whose width, height
  // and page precede its bytes. The four view doubles, the view flag and the return page close the
  // stream, which makes 315 bytes for the full fixture.
  le.I32(kMarker2).I32(state).I32(playing);
  for (int32_t i = 1; i <= 6; ++i) le.I32(i);
  le.I32(3).I32(1).I32(2).Raw(Baseline());
  le.F64(0.125).F64(0.25).F64(0.75).F64(0.5).U8(1).I32(5);
  return le;
}
Bytes FullStream(int32_t state = 3, int32_t playing = 0) {
  // The default state 3 is what a journal with jsStopped writes; FillFull below has to describe
  // the same journal, since the save tests compare its bytes with these.
  return Playback(References(UpToMarker1().I32(kMarker1)), state, playing).b;
}

// Two blocks of the block-stream form: ints {11} and ints {12, 13}.
Bytes TwoBlocks() {
  // Each block has four header words before its values, the third being the number of ints. The
  // first block therefore ends at byte 20 and the second at byte 44, which the tail and count
  // tests below rely on.
  return Le().I32(2).I32(0).I32(1).I32(1).I32(11).I32(2).I32(0).I32(2).I32(1).I32(12).I32(13).b;
}

// Holds one journal beside the part "Board/Rec" instead of inside it, so tests can load and save
// without kind 6 being registered. The part's path gives the streams their names, "Board/Rec!0"
// for the journal and "Board/Rec!1" for its blocks.
class JournalStream : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    rec = TObj::CreateChild(*root, "Rec", kindRecording, 0);
    journal = std::make_unique<TRecObjData>(*rec);
  }
  TPFile& file() { return *root->container; }
  Bytes Stream(const std::string& name) {
    // An absent stream comes back as no bytes, checked by name first so that looking does not open
    // a stream object for it.
    if (!file().HasStream(name)) return {};
    return *TVFile(&file(), name).ReadWhole();
  }
  void Put(const std::string& name, const Bytes& bytes) {
    TVFile f(&file(), name);
    // Clearing first keeps the tail of a longer earlier stream from surviving behind shorter
    // bytes.
    f.Clear();
    f.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // The generation moves when the stream is written, so comparing two of them tells a save that
  // wrote from one that found nothing to do, which equal bytes could not.
  uint64_t Generation() { return file().GetExtentList("Board/Rec!0")->generation; }
  // The journal the full fixtures hold.
  void FillFull(TRecObjData& j) {
    j.Content = "rec";
    j.Messages = std::vector<JournalMessage>{{"m1", 7}, {"two", -1}, {"", 0x12345678}};
    j.Entries = {0, 5, 0x1010003, -2, 0, 200};
    j.Doubles = {1.5, -2, 0};
    // Three slots but only two in use: the stream carries the slots with their full count, so the
    // unused third one is written as 0.
    j.DoubleCount = 2;
    j.Strings = {"x", ""};
    // Two empty pointers stand for blocks not read yet. Only their number goes into "<part>!0";
    // the contents belong to "<part>!1".
    j.Blocks.resize(2);
    j.StoredInt1 = 11, j.StoredInt2 = -12;
    j.StoredDouble1 = 0.5, j.StoredDouble2 = 2.5, j.StoredDouble3 = 3.25, j.StoredDouble4 = -1;
    j.InkBounds = {1, 2, 3, 4};
    // The second reference has a part and an empty path. A pointer has no bytes in the stream, so
    // after a load only the path is back and the part is null.
    j.PartRefs = {{"+/S", nullptr}, {"", root.get()}};
    j.VarRefs = {{"v", nullptr}, {"A/w", nullptr}};
    j.State = jsStopped;
    for (int32_t i = 0; i < 6; ++i) j.PlayCounters[i] = i + 1;
    j.InkWidth = 3, j.InkHeight = 1, j.InkPage = 2;
    j.InkBase = Baseline();
    // The mask points into InkBase rather than owning bytes, so it has to be set again after each
    // assignment to InkBase and be null when InkBase is empty.
    j.InkMask = j.InkBase.data() + 9;
    j.SavedView[0] = 0.125, j.SavedView[1] = 0.25, j.SavedView[2] = 0.75, j.SavedView[3] = 0.5;
    j.HasViewEntries = true;
    j.ReturnPage = 5;
  }
  // Fields 1 to 15 as FullStream holds them.
  void ExpectFullUpToMarker1(const TRecObjData& j) {
    // Entries are left out on purpose, because a stream without marker 1 loses them while keeping
    // what is checked here. A failed ASSERT leaves only this helper, and the calling test goes on.
    EXPECT_EQ(j.Content, "rec");
    ASSERT_TRUE(j.Messages.has_value());
    ASSERT_EQ(j.Messages->size(), 3u);
    EXPECT_EQ((*j.Messages)[0].text, "m1");
    EXPECT_EQ((*j.Messages)[1].object, -1);
    EXPECT_EQ((*j.Messages)[2].text, "");
    EXPECT_EQ((*j.Messages)[2].object, 0x12345678);
    EXPECT_EQ(j.Doubles, (std::vector<double>{1.5, -2, 0}));
    EXPECT_EQ(j.Strings, (std::vector<std::string>{"x", ""}));
    ASSERT_EQ(j.Blocks.size(), 2u);
    EXPECT_EQ(j.Blocks[0], nullptr);  // read on demand
    EXPECT_EQ(j.StoredInt1, 11);
    EXPECT_EQ(j.StoredInt2, -12);
    EXPECT_EQ(j.StoredDouble1, 0.5);
    EXPECT_EQ(j.StoredDouble2, 2.5);
    EXPECT_EQ(j.InkBounds.left, 1);
    EXPECT_EQ(j.InkBounds.bottom, 4);
    EXPECT_EQ(j.StoredDouble3, 3.25);
    EXPECT_EQ(j.StoredDouble4, -1);
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  // The journal refers to a part of this tree and is declared after it, so it is destroyed before
  // the tree is.
  std::unique_ptr<TObj> root;
  TObj* rec = nullptr;
  std::unique_ptr<TRecObjData> journal;
};

// --- "<part>!0" field by field ---

TEST_F(JournalStream, SaveWritesEveryFieldInTableOrder) {
  FillFull(*journal);
  journal->Save();
  EXPECT_EQ(Stream("Board/Rec!0"), FullStream());
  // The scratch file must not be left holding a copy under the stream's own name once the save is
  // done.
  EXPECT_EQ(TVFile(FileM().scratchFile(), "Board/Rec!0").GetSize(), 0);
}

TEST_F(JournalStream, LoadReadsEveryField) {
  Put("Board/Rec!0", FullStream(jsPlaying, 1));
  // The block count in "<part>!0" is checked against the size of this stream, so a fixture that
  // names two blocks needs it even though a load does not read the blocks themselves.
  Put("Board/Rec!1", TwoBlocks());
  journal->Load();
  ExpectFullUpToMarker1(*journal);
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{0, 5, 0x1010003, -2, 0, 200}));
  ASSERT_EQ(journal->PartRefs.size(), 2u);
  EXPECT_EQ(journal->PartRefs[0].path, "+/S");
  EXPECT_EQ(journal->PartRefs[1].path, "");
  EXPECT_EQ(journal->PartRefs[1].part, nullptr);
  ASSERT_EQ(journal->VarRefs.size(), 2u);
  EXPECT_EQ(journal->VarRefs[1].path, "A/w");
  EXPECT_EQ(journal->State, jsPlaying);
  EXPECT_TRUE(journal->Playing);
  EXPECT_EQ(journal->PlayCounters[5], 6);
  EXPECT_EQ(journal->InkWidth, 3);
  EXPECT_EQ(journal->InkHeight, 1);
  EXPECT_EQ(journal->InkPage, 2);
  EXPECT_EQ(journal->InkBase, Baseline());
  EXPECT_EQ(journal->InkMask, journal->InkBase.data() + 9);
  EXPECT_EQ(journal->SavedView[0], 0.125);
  EXPECT_EQ(journal->SavedView[3], 0.5);
  EXPECT_TRUE(journal->HasViewEntries);
  EXPECT_EQ(journal->ReturnPage, 5);
  EXPECT_EQ(journal->BlockStream, nullptr);  // loading reads only "<part>!0"
}

// --- round trips of the optional fields ---

struct RoundTripCase {
  // Each case starts from the full journal and alters only what its name says, so a difference
  // after the round trip points at that field.
  const char* name;
  void (*change)(TRecObjData&);
};

const RoundTripCase kRoundTrips[] = {
    {"NoMessageList", [](TRecObjData& j) { j.Messages.reset(); }},
    {"EmptyMessageList", [](TRecObjData& j) { j.Messages.emplace(); }},
    {"NoBaseline",
     [](TRecObjData& j) {
       j.InkBase.clear();
       j.InkMask = nullptr;
       j.InkWidth = j.InkHeight = 0;
       j.InkPage = -1;
     }},
    {"BaselineSidesWithoutPlanes",
     [](TRecObjData& j) {
       // The sides and the page are kept as they are even when no plane bytes go with them: 4, -1
       // and 7 come back unchanged and the baseline stays empty. A load must not take sides alone
       // as a promise of planes.
       j.InkBase.clear();
       j.InkMask = nullptr;
       j.InkWidth = 4, j.InkHeight = -1, j.InkPage = 7;
     }},
    {"EmptyJournal",
     [](TRecObjData& j) {
       // The text goes together with the entries, since saving a journal that has text but no
       // entries would build it anew and so fill what this case wants empty.
       j.Content.clear();
       j.Entries.clear();
       j.Doubles.clear();
       j.Strings.clear();
       j.Blocks.clear();
       j.PartRefs.clear();
       j.VarRefs.clear();
       j.State = jsEmpty;
     }},
    {"PausedWithView",
     [](TRecObjData& j) {
       j.State = jsPaused;
       j.SavedView[1] = -3.5;
       j.HasViewEntries = false;
       j.ReturnPage = -1;
     }},
};

class StreamRoundTrip : public JournalStream, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(StreamRoundTrip, LoadGivesBackWhatSaveWrote) {
  FillFull(*journal);
  GetParam().change(*journal);
  journal->Save();
  const Bytes first = Stream("Board/Rec!0");
  // The save wrote a block count of 2 but no blocks, so the block stream is laid by hand before
  // loading; the empty case, with a count of 0, is not disturbed by it.
  Put("Board/Rec!1", TwoBlocks());
  TRecObjData loaded(*rec);
  loaded.Load();
  EXPECT_EQ(loaded.Messages.has_value(), journal->Messages.has_value());
  if (loaded.Messages) {
    EXPECT_EQ(loaded.Messages->size(), journal->Messages->size());
  }
  EXPECT_EQ(loaded.Entries, journal->Entries);
  EXPECT_EQ(loaded.State, journal->State);
  EXPECT_EQ(loaded.InkWidth, journal->InkWidth);
  EXPECT_EQ(loaded.InkHeight, journal->InkHeight);
  EXPECT_EQ(loaded.InkPage, journal->InkPage);
  EXPECT_EQ(loaded.InkBase, journal->InkBase);
  EXPECT_EQ(loaded.SavedView[1], journal->SavedView[1]);
  EXPECT_EQ(loaded.HasViewEntries, journal->HasViewEntries);
  EXPECT_EQ(loaded.ReturnPage, journal->ReturnPage);
  // Writing the loaded journal again and comparing the bytes also covers the fields that have no
  // check of their own above.
  loaded.Save();
  EXPECT_EQ(Stream("Board/Rec!0"), first);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalStream, MessageListPresenceIsItsOwnCount) {
  journal->Entries = {0, 2, 0x1010001};  // an empty journal would be built from its text, with a list
  journal->Messages.reset();
  journal->Save();
  // The content takes the first four bytes as a zero length and the message count the next four:
  // -1 says there is no list, 0 that there is one with nothing in it. Reading both as empty would
  // lose that difference.
  EXPECT_EQ(Head(Stream("Board/Rec!0"), 8), Le().I32(0).I32(-1).b);
  journal->Messages.emplace();
  journal->Save();
  EXPECT_EQ(Head(Stream("Board/Rec!0"), 8), Le().I32(0).I32(0).b);
}

TEST_F(JournalStream, SavingAnUnchangedJournalLeavesTheStreamUntouched) {
  FillFull(*journal);
  journal->Save();
  const uint64_t before = Generation();
  journal->Save();
  // An unchanged generation shows that the second save did not write at all; the changed return
  // page then proves that the comparison does notice one differing field.
  EXPECT_EQ(Generation(), before);
  journal->ReturnPage = 6;
  journal->Save();
  EXPECT_NE(Generation(), before);
}

// Whatever "<part>!0" held before, a save leaves exactly the journal's bytes in it.
struct OverwriteCase {
  const char* name;
  // A function rather than the bytes themselves, so the held stream is made only when its test
  // runs.
  Bytes (*held)();
};

// GoogleTest would otherwise print the case as raw memory, with pointer values in it.
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class JournalStreamOverwrite : public JournalStream, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(JournalStreamOverwrite, SaveLeavesExactlyTheJournalsBytes) {
  // The held streams run from none through 40 bytes, which end right before the word count, to
  // 5000, far more than the 315 to be written. The save has to extend a short one, cut a long one
  // and replace bytes in the middle.
  Put("Board/Rec!0", GetParam().held());
  FillFull(*journal);
  journal->Save();
  EXPECT_EQ(Stream("Board/Rec!0"), FullStream());
}

INSTANTIATE_TEST_SUITE_P(
    Held, JournalStreamOverwrite,
    ::testing::Values(OverwriteCase{"Nothing", [] { return Bytes{}; }},
                      OverwriteCase{"AFirstPart", [] { return Head(FullStream(), 40); }},
                      OverwriteCase{"MoreAfterIt", [] { return Le().Raw(FullStream()).I32(99).I32(98).b; }},
                      OverwriteCase{"AnotherState", [] { return FullStream(jsPlaying, 1); }},
                      OverwriteCase{"OtherBytesThroughout", [] { return Bytes(5000, 0xEE); }}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return std::string(info.param.name); });

TEST_F(JournalStream, SaveStartsTheSoundsBelowThePartFromTheirBeginning) {
  TObj* sound = TObj::CreateChild(*rec, "S", kindSound, 0);
  TObj* picture = TObj::CreateChild(*rec, "P", kindPicture, 0);
  // A second page is needed before the position can be 1. Both parts are moved there, so the
  // picture serves as the counterexample: a save rewinds sounds only.
  for (TObj* part : {sound, picture}) {
    part->InsertPage(1, "", 0);
    part->SetPagePos(1);
  }
  journal->Save();
  EXPECT_EQ(sound->pagePos, 0);
  EXPECT_EQ(picture->pagePos, 1);
}

// --- older and damaged streams ---

TEST_F(JournalStream, MissingOrEmptyStreamGivesAnEmptyJournal) {
  // Filled beforehand so that a load which merely returned early on finding nothing would leave
  // the old values and fail.
  FillFull(*journal);
  journal->Load();
  EXPECT_TRUE(journal->Content.empty());
  EXPECT_TRUE(journal->Entries.empty());
  EXPECT_TRUE(journal->Doubles.empty());
  EXPECT_TRUE(journal->Strings.empty());
  EXPECT_TRUE(journal->Blocks.empty());
  EXPECT_TRUE(journal->PartRefs.empty());
  EXPECT_FALSE(journal->Messages.has_value());
  EXPECT_EQ(journal->State, jsEmpty);
  EXPECT_FALSE(file().HasStream("Board/Rec!0"));  // looking did not enter it

  // The second half repeats this with a stream that exists but has no bytes, which has to count
  // the same as none.
  FillFull(*journal);
  Put("Board/Rec!0", {});
  journal->Load();
  EXPECT_TRUE(journal->Content.empty());
  EXPECT_EQ(journal->State, jsEmpty);
}

TEST_F(JournalStream, StreamFromBeforeTheFirstMarkerKeepsOnlyItsContent) {
  Put("Board/Rec!0", UpToMarker1().b);
  Put("Board/Rec!1", TwoBlocks());
  journal->Load();
  ExpectFullUpToMarker1(*journal);
  // The six words were in the stream, yet without marker 1 they are dropped, as their part
  // references would follow only after it. The text, messages and stored values stay, and the
  // state is stopped rather than empty.
  EXPECT_TRUE(journal->Entries.empty());
  EXPECT_TRUE(journal->PartRefs.empty());
  EXPECT_EQ(journal->State, jsStopped);
  EXPECT_EQ(journal->InkWidth, 0);
}

TEST_F(JournalStream, StreamFromBeforeTheSecondMarkerHasNoBaselineOrCounters) {
  FillFull(*journal);
  // What this stream does not carry is cleared first, so the zeros checked below show that the
  // load invented nothing for it.
  journal->InkBase.clear();
  journal->InkWidth = 0;
  journal->InkPage = -1;
  journal->PlayCounters[0] = 0;
  Put("Board/Rec!0", References(UpToMarker1().I32(kMarker1)).b);
  Put("Board/Rec!1", TwoBlocks());
  journal->Load();
  EXPECT_EQ(journal->Entries.size(), 6u);
  EXPECT_EQ(journal->PartRefs.size(), 2u);
  EXPECT_EQ(journal->State, jsStopped);
  EXPECT_FALSE(journal->Playing);
  EXPECT_EQ(journal->InkWidth, 0);
  EXPECT_EQ(journal->PlayCounters[0], 0);
}

TEST_F(JournalStream, WordCountNotAWholeEntryReadsOnFromTheNextWord) {
  // Four words are no whole number of three-word entries. The fixture lays none of them, so the
  // double count comes straight after the word count, and the rest of the stream only reads right
  // if the load skips nothing.
  Put("Board/Rec!0", Playback(References(UpToMarker1(4).I32(kMarker1)), 3, 0).b);
  Put("Board/Rec!1", TwoBlocks());
  // Old entries must go even though the stream supplies none.
  journal->Entries = {1, 2, 3};
  journal->Load();
  EXPECT_TRUE(journal->Entries.empty());
  ExpectFullUpToMarker1(*journal);
  EXPECT_EQ(journal->PartRefs.size(), 2u);
  EXPECT_EQ(journal->ReturnPage, 5);
}

// A count the bytes left cannot hold ends the read there, as a missing marker does.
struct DamagedCase {
  const char* name;
  Bytes stream;
  bool entriesKept;  // the read got past the reference tables
  uint8_t state;
};

Bytes Replace(Bytes b, size_t at, int32_t value) {
  // The bytes are copied because a field may start at any offset, such as 7, where reading or
  // writing an int directly would be misaligned. The stream is taken by value, so each case
  // damages its own copy.
  std::memcpy(b.data() + at, &value, 4);
  return b;
}

// Offsets into FullStream: the message count, the word count, the double, string and block counts, the
// part reference count, and the baseline width.
constexpr size_t kMessageCountAt = 7;
// 7 + 4 for the message count, then 10, 11 and 8 bytes for the three messages, gives 40. Four more
// and six words lead to the double count at 68, and four more and three doubles to the string
// count at 96.
constexpr size_t kWordCountAt = 40;
constexpr size_t kDoubleCountAt = 68;
constexpr size_t kStringCountAt = 96;
constexpr size_t kBlockCountAt = 109;
// Four bytes after marker 1, which stands at 173. The two reference tables take 31 bytes, then
// marker 2, state, playing flag and six counters take 36, which gives 244 for the baseline width.
constexpr size_t kPartRefCountAt = 177;
constexpr size_t kBaselineWidthAt = 244;

// The counts are chosen to miss other rules: -2 is not the -1 of an absent list, and 300000 is a
// whole number of entries. 0x7FFFFFFF doubles would overflow a size kept in 32 bits. The block
// stream's 44 bytes are 11 words, so 12 blocks cannot fit even at one word each. A width of
// 0x40000 asks for 1572868 baseline bytes. The last two streams say playing, yet stopped is
// expected, so a state already read must not outlive the damage.
const DamagedCase kDamaged[] = {
    {"MessagesBeyondTheEnd", Replace(FullStream(), kMessageCountAt, 100000), false, jsStopped},
    {"NegativeMessageCount", Replace(FullStream(), kMessageCountAt, -2), false, jsStopped},
    {"WordsBeyondTheEnd", Replace(FullStream(), kWordCountAt, 300000), false, jsStopped},
    {"DoublesBeyondTheEnd", Replace(FullStream(), kDoubleCountAt, 0x7FFFFFFF), false, jsStopped},
    {"StringsBeyondTheEnd", Replace(FullStream(), kStringCountAt, 0x10000000), false, jsStopped},
    {"BlocksBeyondTheBlockStream", Replace(FullStream(), kBlockCountAt, 12), false, jsStopped},
    {"ReferencesBeyondTheEnd", Replace(FullStream(), kPartRefCountAt, 1000), false, jsStopped},
    {"BaselineBeyondTheEnd", Replace(FullStream(jsPlaying, 1), kBaselineWidthAt, 0x40000), true, jsStopped},
    {"CutInsideTheView", Head(FullStream(jsPlaying, 1), FullStream(jsPlaying, 1).size() - 10), true,
     jsStopped},
};

class DamagedStream : public JournalStream, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedStream, EndsTheReadAsAMissingMarkerDoes) {
  const DamagedCase& c = GetParam();
  Put("Board/Rec!0", c.stream);
  Put("Board/Rec!1", TwoBlocks());
  journal->Load();
  // The damage always lies behind the content, so the text survives in each case. Entries and part
  // references stand or fall together, because entries name parts by their place in that table.
  EXPECT_EQ(journal->Content, "rec");
  EXPECT_EQ(journal->Entries.size(), c.entriesKept ? 6u : 0u);
  EXPECT_EQ(journal->PartRefs.size(), c.entriesKept ? 2u : 0u);
  EXPECT_EQ(journal->State, c.state);
  EXPECT_FALSE(journal->Playing);
  EXPECT_TRUE(journal->InkBase.empty());
  EXPECT_EQ(journal->InkMask, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStream, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalStream, FixtureOffsetsNameTheirFields) {
  const Bytes full = FullStream();
  auto at = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, full.data() + offset, 4);
    return v;
  };
  EXPECT_EQ(at(kMessageCountAt), 3);
  EXPECT_EQ(at(kWordCountAt), 6);
  EXPECT_EQ(at(kDoubleCountAt), 3);
  EXPECT_EQ(at(kStringCountAt), 2);
  EXPECT_EQ(at(kBlockCountAt), 2);
  // The count 2 occurs several times in the stream, so here the marker right before it is checked
  // instead.
  EXPECT_EQ(at(kPartRefCountAt - 4), kMarker1);
  EXPECT_EQ(at(kBaselineWidthAt), 3);
}

// --- "<part>!1" ---

TEST_F(JournalStream, SaveBlocksRenumbersByFirstUseAndDropsUnusedBlocks) {
  const int32_t ints[] = {10, 20, 30};
  for (int32_t i = 0; i < 3; ++i) {
    journal->Blocks.push_back(std::make_unique<TRecArrayData>());
    journal->Blocks.back()->SetInts(1, &ints[i]);
  }
  // Block 2 is named first, block 0 later and twice, block 1 never; a wait of as many steps as a
  // block value word stays a wait.
  journal->Entries = {0, 9, 0x4000002, 0, 9, 0x4000000, -2, 0, 0x4000001, 1, 9, 0x4000000, 0, 9, 0x1010000};
  journal->SaveBlocks();
  // Block 2 is met first and becomes 0, block 0 becomes 1 in both entries that name it, and block
  // 1 falls away. The wait keeps 0x4000001 because its first word is -2, so its third word is a
  // number of steps.
  EXPECT_EQ(journal->Entries, (std::vector<int32_t>{0, 9, 0x4000000, 0, 9, 0x4000001, -2, 0, 0x4000001, 1, 9,
                                                    0x4000001, 0, 9, 0x1010000}));
  ASSERT_EQ(journal->Blocks.size(), 2u);
  EXPECT_EQ(Stream("Board/Rec!1"),
            Le().I32(2).I32(0).I32(1).I32(1).I32(30).I32(2).I32(0).I32(1).I32(1).I32(10).b);
}

TEST_F(JournalStream, SaveBlocksReadsTheBlocksNotYetReadFirst) {
  Put("Board/Rec!0", FullStream());
  Put("Board/Rec!1", TwoBlocks());
  journal->Load();
  // Neither block has been read at this point. Saving has to fetch the old contents before it
  // rewrites the stream they come from, or block 1 would be lost as it moves to place 0.
  journal->Entries = {0, 9, 0x4000001};
  journal->SaveBlocks();
  ASSERT_EQ(journal->Blocks.size(), 1u);
  EXPECT_EQ(Stream("Board/Rec!1"), Tail(TwoBlocks(), 20));
  // A second pass changes nothing.
  journal->SaveBlocks();
  EXPECT_EQ(Stream("Board/Rec!1"), Tail(TwoBlocks(), 20));
}

TEST_F(JournalStream, SaveBlocksWithoutBlocksEmptiesTheStream) {
  Put("Board/Rec!1", TwoBlocks());
  // The entry names block 1 although the list is empty, so nothing can be kept for it and the
  // stream ends up with no bytes.
  journal->Entries = {0, 9, 0x4000001};
  journal->SaveBlocks();
  EXPECT_TRUE(journal->Blocks.empty());
  EXPECT_TRUE(Stream("Board/Rec!1").empty());
}

TEST_F(JournalStream, InkBoundsReadTheBlocksNotYetRead) {
  // One ink-change block of a 10 x 4 page, pixels 12 to 14 (row 1, columns 2 to 4), laid out by hand.
  Put("Board/Rec!1",
      Le().I32(4).I32(0).I32(4).I32(16).I32(19).I32(btInkChange).U16(10).U16(4).U8(1).U8(1).U8(1).b);
  journal->Blocks.resize(1);
  journal->Entries = {0, 50, static_cast<int32_t>(MakeValue(jvBlock, 0))};
  journal->ComputeInkBounds();
  // Pixel 12 is 1 x 10 + 2. From the page's centre the pixels cover -3 to 0 across and -1 to 0
  // down, right and bottom exclusive; one pixel more on each side gives -4, -2, 1, 1.
  EXPECT_EQ(journal->InkBounds, (TRect{-4, -2, 1, 1}));
}

TEST_F(JournalStream, AJournalWithoutAContainerReadsNoBlocks) {
  const std::unique_ptr<TObj> blank = TObj::CreateBlank();
  TRecObjData loose(*blank);
  loose.Blocks.resize(1);
  loose.Entries = {0, 50, static_cast<int32_t>(MakeValue(jvBlock, 0))};
  loose.ComputeInkBounds();
  // A blank part has no container to read from, so the block stays null and computing the bounds
  // has to cope with that.
  EXPECT_EQ(loose.Blocks[0], nullptr);
}

TEST_F(JournalStream, TheConnectorPropertyBecomesAConnectorBlock) {
  const JournalValue value = journal->EncodeProperty(rec, 104, nullptr);
  // The kind is settled before the index is used, since an index means a place in Blocks only for
  // a block value.
  ASSERT_EQ(ValueKind(value), jvBlock);
  ASSERT_LT(static_cast<size_t>(ValueIndex(value)), journal->Blocks.size());
  EXPECT_EQ(journal->Blocks[static_cast<size_t>(ValueIndex(value))]->Type, btConnectors);
}

// The recorder's own steps (reference, value by the number rule, append with its wait) saved as their
// words and doubles: whole numbers in the word, others in the double list, which grows by 1024 slots when
// its last slot fills; a second part and back, a wait beyond 127 steps as its own entry, and the computed
// geometry codes.
TEST_F(JournalStream, RecordedPropertyChangesSaveAsTheirWordsAndDoubles) {
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
  const auto record = [&](TObj* part, uint8_t code, int32_t wait) {
    // References are handed out in order of first use, so "A" becomes 0 and "B" becomes 1 in the
    // words below.
    const int32_t ref = journal->GetPartRefId(part);
    journal->AppendEntry(ref, code, wait, journal->EncodeProperty(part, code, nullptr));
  };
  a->x = 120, a->angle = 0.3, a->width = 40, a->scaleX = 1.5;
  b->alpha = 128, b->height = 32, b->scaleY = 0.25;
  record(a, 2, 3);
  record(a, 5, 0);
  record(b, 4, 300);
  a->x = -3;
  record(a, 2, 127);
  record(a, 7, 0);
  record(b, 9, 0);
  record(b, 8, 0);
  a->x = 70000;
  record(a, 2, 0);
  // The wait of 3 sits in the top byte above code 2, and x = 120 is 0x10000 + 0x78. The wait of
  // 300 does not fit beside a code, so -2, 0, 300 goes before the change. x = -3 is 0x10000 - 3,
  // code 7 gives 40 x 1.5 = 60 and code 9 gives 32 x 0.25 = 8. 0.3, 0.25 and 70000 go to double
  // slots 0, 1 and 2.
  std::vector<int32_t> words = {0, 0x03000002, 0x01010078, 0, 5,          0x02000000, -2, 0, 300,
                                1, 4,          0x01010080, 0, 0x7F000002, 0x0100FFFD, 0,  7, 0x0101003C,
                                1, 9,          0x01010008, 1, 8,          0x02000001, 0,  2, 0x02000002};
  std::vector<double> doubles = {0.3, 0.25, 70000};
  // Up to 1024 doubles: the last fills the first 1024 slots, and the list grows at once.
  for (int32_t i = 3; i < 1024; ++i) {
    a->angle = i + 0.5;
    record(a, 5, 1);
    words.insert(words.end(), {0, 0x01000005, 0x02000000 | i});
    doubles.push_back(i + 0.5);
  }
  // The change that used slot 1023 filled the list, so the saved count is 2048 with zeros in the
  // new half, while DoubleCount stays at 1024.
  doubles.resize(2048);
  journal->Save();
  Le expected;
  expected.Str("").I32(-1).I32(static_cast<int32_t>(words.size()));
  for (const int32_t word : words) expected.I32(word);
  expected.I32(2048);
  for (const double d : doubles) expected.F64(d);
  const Bytes saved = Stream("Board/Rec!0");
  // Head must not be asked for more bytes than there are, so the length is a condition for the
  // comparison.
  ASSERT_GE(saved.size(), expected.b.size());
  EXPECT_EQ(Head(saved, expected.b.size()), expected.b);
  EXPECT_EQ(journal->DoubleCount, 1024);
}

// --- kind 6 ---

class RecordingKind : public JournalStream {
 protected:
  void SetUp() override {
    // The present entry is kept and the kind registered before the base creates "Rec", so that the
    // part gets its journal as kindData. The table outlives the test, hence the entry is put back
    // in TearDown.
    previous = KindTable(kindRecording);
    RegisterRecordingKind();
    JournalStream::SetUp();
  }
  void TearDown() override { RegisterKind(kindRecording, previous); }
  // Valid only for a recording part made while the kind was registered, as the cast is not
  // checked.
  static TRecObjData& JournalOf(TObj& part) { return static_cast<TRecObjData&>(*part.kindData); }
  KindHandlers previous;
};

TEST_F(RecordingKind, TheCompilersWarningsFillTheMessageListUpToTheNotice) {
  CompilerReports reports;
  platform::ScopedService<ScriptReportSlot, ScriptReports> slot(&reports);
  TRecObjData& j = JournalOf(*rec);
  for (int i = 0; i < 150; ++i) j.Content += "C/@x=1;\r\n";
  j.Build();
  ASSERT_TRUE(j.Messages.has_value());
  ASSERT_EQ(j.Messages->size(), 101u);
  EXPECT_EQ((*j.Messages)[0].text, "** 警告 ** Board/Rec (1,1) \"C\" << 部品名 C が見つかりません。 >>");
  EXPECT_EQ((*j.Messages)[0].object, 1);
  EXPECT_EQ((*j.Messages)[100].text,
            "** 警告 ** Board/Rec (101,1) \"C\" << ﾒｯｾｰｼﾞが100を超えたためﾒｯｾｰｼﾞの追加を中断しました。 >>");
}

TEST_F(RecordingKind, TheDocumentSavesAndLoadsTheJournal) {
  FillFull(JournalOf(*rec));
  // Two unread blocks with no block stream behind them would make the saved count too large for a
  // later load.
  JournalOf(*rec).Blocks.clear();
  JournalOf(*rec).Entries = {0, 5 | 40 << 24, 0x1010003, -2, 0, 200};
  // The wait of 40 in the first entry and the 200 of the wait entry make 240 steps of 10 ms, so
  // 2400 ms.
  EXPECT_EQ(KindTable(kindRecording).GetPlayingTime(*rec->kindData), 2400);
  std::vector<uint8_t> image;
  root->SaveToMemoryStream(image, 100);
  const std::unique_ptr<TObj> opened = TObj::OpenFromStream(image);
  TObj* copy = opened->FindByPath("Rec");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->kindData, nullptr);
  EXPECT_EQ(JournalOf(*copy).Content, "rec");
  EXPECT_EQ(JournalOf(*copy).Entries, JournalOf(*rec).Entries);
  EXPECT_EQ(JournalOf(*copy).InkBase, Baseline());
}

TEST_F(RecordingKind, AClonedPartReadsTheJournalItWasCopiedWith) {
  JournalOf(*rec).Content = "c";
  // Entries are given along with the text, so the copy is checked against words that building "c"
  // did not make.
  JournalOf(*rec).Entries = {0, 5, 0x1010003};
  TObj& clone = TObj::Clone(*root, *rec, 0);
  ASSERT_NE(&clone, rec);
  EXPECT_EQ(JournalOf(clone).Content, "c");
  EXPECT_EQ(JournalOf(clone).Entries, (std::vector<int32_t>{0, 5, 0x1010003}));
}

}  // namespace
}  // namespace quillory::recstream_test
