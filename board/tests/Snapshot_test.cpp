// Part snapshots, the stream names of a subtree and the copy of kind streams to a clone.
#include "board/tests/Docfixture.h"

namespace quillory::snapshot_test {
namespace {

using testing::DocTest;
using testing::PutStream;
using testing::StreamText;

// Each restorable field gets a recognisable value in SetUp, so a test can overwrite it and tell a
// restored value from an untouched one. root keeps the tree alive; part is a plain pointer into it
// and must not be used after root is gone.
class SnapshotTest : public DocTest {
 protected:
  void SetUp() override {
    root = NewDocument();
    part = TObj::CreateChild(*root, "Part", kindControl, -1);
    // A new part already has page 0, so these two insertions make three pages, one for each entry
    // of the duration and effect lists below.
    part->InsertPage(1, "b", -1);
    part->InsertPage(2, "c", -1);
    part->pageAttributes.pageDurations = std::vector<int32_t>{100, 200, 300};
    part->pageAttributes.pageEffects = std::vector<uint32_t>{1, 2, 3};
    part->memo = "memo";
    part->text = "text";
    part->scriptData.script = "a = 1";
    part->kindOptions = 0x10;
    part->hidden = true;
  }
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

TEST_F(SnapshotTest, RestoresPageAttributesMemoScriptAndFlagsButNotTheText) {
  TVFile stream(root->container.get(), "*snapshot");
  part->SaveSnapshot(stream);
  // Both bits of 0xC0 have to be set after saving; comparing with the mask itself rejects a part
  // that has just one of them.
  EXPECT_EQ(part->anim.dragFlags & 0xC0, 0xC0);

  // Everything is overwritten with values that differ from the saved ones. Otherwise a load that
  // does nothing would pass the checks below.
  part->pageAttributes.pageDurations = std::vector<int32_t>{9, 9, 9};
  part->pageAttributes.pageEffects = std::vector<uint32_t>{9, 9, 9};
  part->memo = "other";
  part->text = "edited";
  part->scriptData.script = "b = 2";
  part->kindOptions = 0;
  part->hidden = false;
  part->anim.playing = 1;
  part->anim.loopCount = 9;
  // Change flags and log are emptied after the edits, so whatever is found in them later comes
  // from loading.
  part->SetChangeFlags(0);
  services.log.calls.clear();

  // Saving leaves the position behind the last byte written, and loading reads from the current
  // position.
  stream.Seek(0);
  part->LoadSnapshot(stream);
  EXPECT_EQ(part->pageAttributes.pageDurations, (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(part->pageAttributes.pageEffects, (std::vector<uint32_t>{1, 2, 3}));
  // 300 is the duration of page 2. In the test with that page deleted the same check expects 200,
  // the duration of page 1.
  EXPECT_EQ(part->anim.pageTime, 300);
  EXPECT_EQ(part->memo, "memo");
  // The text is the one edited field that loading leaves alone, although the snapshot layout has a
  // place for it.
  EXPECT_EQ(part->text, "edited");
  EXPECT_EQ(part->scriptData.script, "a = 1");
  EXPECT_EQ(part->kindOptions, 0x10);
  EXPECT_TRUE(part->hidden);
  EXPECT_EQ(part->anim.playing, 1);    // run state stays
  // SetUp does not touch loopCount, so 1 is the value the part had when it was saved, not the 9
  // written afterwards.
  EXPECT_EQ(part->anim.loopCount, 1);  // settings come back
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
  // A restored script has to be compiled again. The log is searched instead of compared whole,
  // since loading may record other calls too.
  EXPECT_NE(std::find(services.log.calls.begin(), services.log.calls.end(), "compile:Part:run"),
            services.log.calls.end());
}

// The name stored in the snapshot must equal the part's name exactly. "part" differs from "Part"
// in one letter's case and is still another name.
TEST_F(SnapshotTest, SnapshotOfAnotherNameChangesNothing) {
  for (const char* other : {"Other", "part"}) {
    TVFile stream(root->container.get(), "*snapshot");
    // Both passes use the same stream name in one container, so the bytes of the first pass are
    // dropped before the second one saves.
    stream.Clear();
    part->SaveSnapshot(stream);
    part->name = other;
    part->memo = "kept";
    part->pageAttributes.pageDurations = std::vector<int32_t>{9, 9, 9};
    stream.Seek(0);
    part->LoadSnapshot(stream);
    EXPECT_EQ(part->memo, "kept") << other;
    EXPECT_EQ(part->pageAttributes.pageDurations, (std::vector<int32_t>{9, 9, 9})) << other;
    // The next pass must save under "Part" again; with "Other" in the snapshot, the second name
    // would no longer test a difference in case alone.
    part->name = "Part";
  }
}

// Page entries are matched by page ID. The snapshot holds three entries, the part has two pages
// left, and the entry with duration 300 finds no page and is dropped.
TEST_F(SnapshotTest, PageIdsTheTargetLacksAreSkipped) {
  TVFile stream(root->container.get(), "*snapshot");
  part->SaveSnapshot(stream);
  part->DeletePage(2, nullptr);
  // The list is shortened to the two pages that remain, so a load that adds a third duration would
  // show.
  part->pageAttributes.pageDurations = std::vector<int32_t>{9, 9};
  stream.Seek(0);
  part->LoadSnapshot(stream);
  EXPECT_EQ(part->pageAttributes.pageDurations, (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(part->anim.pageTime, 200);
}

// A snapshot of "Part" laid out by hand: hidden, kind options 0x20, a new memo and script, a loop count
// of 5 and the playing byte set in its settings, and three page entries (IDs `ids`, times 11, 22, 33,
// effects 4, 5, 6). `pages` is the page count its header claims.
std::vector<uint8_t> HandSnapshot(const std::vector<int32_t>& ids, int32_t pages) {
  // The fields follow each other without gaps: name, memo, header, text, script, settings and then
  // the page entries. The header's page count is independent of ids, which lets a test claim more
  // entries than follow.
  testing::HandBytes b;
  b.Text("Part").Text("new memo");
  b.Raw(testing::HeaderBytes({.flags = 2, .kindOptions = 0x20, .pages = pages}));
  b.Text("new text").Text("b = 2");
  std::vector<uint8_t> settings(48, 0);
  settings[8] = 5;   // loop count
  settings[10] = 1;  // playing: run state, which the part keeps
  b.Raw(settings);
  // An entry is three 32-bit numbers: page ID, duration and effect. For i = 1 they are ids[1], 22
  // and 5.
  for (size_t i = 0; i < ids.size(); ++i)
    b.I32(ids[i]).I32(11 * static_cast<int32_t>(i + 1)).I32(4 + static_cast<int32_t>(i));
  return b.bytes;
}

TEST_F(SnapshotTest, HandMadeSnapshotIsApplied) {
  part->SetChangeFlags(0);
  const std::vector<uint8_t> bytes =
      HandSnapshot({part->GetPageId(0), part->GetPageId(1), part->GetPageId(2)}, 3);
  TVFile stream(root->container.get(), "*snapshot");
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.Seek(0);
  part->LoadSnapshot(stream);
  // Loading has to stop exactly behind the last page entry, neither short of it nor beyond it.
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(part->memo, "new memo");
  EXPECT_TRUE(part->hidden);
  EXPECT_EQ(part->kindOptions, 0x20);
  // The snapshot carries "new text" and the part still keeps its own.
  EXPECT_EQ(part->text, "text");
  EXPECT_EQ(part->scriptData.script, "b = 2");
  EXPECT_EQ(part->anim.loopCount, 5);
  // The settings have the playing byte set, but run state is not taken from a snapshot, so the
  // part stays stopped.
  EXPECT_EQ(part->anim.playing, 0);
  EXPECT_EQ(part->pageAttributes.pageDurations, (std::vector<int32_t>{11, 22, 33}));
  EXPECT_EQ(part->pageAttributes.pageEffects, (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
}

// A snapshot is taken whole or not at all. Even when the damage sits in the last page entry, the
// memo and script read before it must not have reached the part.
TEST_F(SnapshotTest, DamagedSnapshotChangesNothing) {
  const std::vector<int32_t> ids = {part->GetPageId(0), part->GetPageId(1), part->GetPageId(2)};
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  // Three entries follow in both cases, so the claimed counts of 4 and -1 are the only thing
  // wrong.
  std::vector<Case> cases = {{"page count above the entries", HandSnapshot(ids, 4)},
                             {"negative page count", HandSnapshot(ids, -1)}};
  const std::vector<uint8_t> whole = HandSnapshot(ids, 3);
  // Cuts at 4, 9, 14 and so on end in different fields, and the bound keeps each of them shorter
  // than the whole snapshot.
  for (size_t n = 4; n < whole.size(); n += 5)
    cases.push_back({"cut to " + std::to_string(n) + " bytes",
                     std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))});
  for (const Case& c : cases) {
    part->SetChangeFlags(0);
    TVFile stream(root->container.get(), "*snapshot");
    // The cases differ in length. Without clearing, a short one could be followed by the tail of a
    // longer one and look complete.
    stream.Clear();
    stream.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    stream.Seek(0);
    part->LoadSnapshot(stream);
    EXPECT_EQ(part->memo, "memo") << c.what;
    EXPECT_EQ(part->kindOptions, 0x10) << c.what;
    EXPECT_EQ(part->scriptData.script, "a = 1") << c.what;
    EXPECT_EQ(part->anim.loopCount, 1) << c.what;
    EXPECT_EQ(part->pageAttributes.pageDurations, (std::vector<int32_t>{100, 200, 300})) << c.what;
    EXPECT_EQ(part->changeFlags, 0) << c.what;
  }
}

TEST_F(DocTest, StreamNamesGoToShownOrHiddenByKind) {
  auto root = NewDocument();
  TObj* picture = TObj::CreateChild(*root, "Pic", kindStoredPicture, -1);
  // Two pages with page 1 shown: "!1" is expected among the shown names and "!0" among the hidden
  // ones.
  picture->InsertPage(1, "", -1);
  picture->pageIndex = 1;
  // Pic and Snd get this bit, while Board and Txt go without it and have their streams listed as
  // hidden. The bit counts for each part by itself: Snd is shown although its parent Txt is not.
  picture->anim.runFlags |= 0x10;
  TObj* text = TObj::CreateChild(*root, "Txt", kindText, -1);
  TObj* sound = TObj::CreateChild(*text, "Snd", kindSound, -1);
  sound->anim.runFlags |= 0x10;
  // A shell adds no name to either list.
  TObj::CreateChild(*root, "Shell", kindShell, -1);
  // The entry put in beforehand must survive, because names are appended and the lists are not
  // cleared.
  std::vector<std::string> shown = {"before"}, hidden;
  root->CollectStreamNames(shown, hidden);
  EXPECT_EQ(shown, (std::vector<std::string>{"before", "Board/Pic!1", "Board/Txt/Snd!0"}));
  EXPECT_EQ(hidden,
            (std::vector<std::string>{"Board!0", "Board!1", "Board/Pic!0", "Board/Txt!0", "Board/Txt!1"}));
}

TEST_F(DocTest, KindStreamCopyStopsAtTheKindsLimit) {
  auto root = NewDocument();
  TObj* source = TObj::CreateChild(*root, "Src", kindPicture, -1);
  source->InsertPage(1, "", -1);
  source->InsertPage(2, "", -1);
  TObj* clone = TObj::CreateChild(*root, "Dst", kindPicture, -1);
  clone->InsertPage(1, "", -1);
  clone->InsertPage(2, "", -1);
  // Src has pages 0 to 2. Suffix 3 lies just beyond them and stays behind, while "2i" goes along
  // with page 2.
  for (const char* suffix : {"0", "1", "2", "3", "2i"})
    PutStream(*root->container, "Board/Src!" + std::string(suffix), suffix);
  PutStream(*root->container, "Board/SRC!9", "other case");
  // The call list is static and shared by the tests, so calls from earlier tests and from creating
  // the parts have to go first.
  testing::FakeKindData::calls.clear();
  clone->CopyKindStreams(*source);
  for (const char* suffix : {"0", "1", "2", "2i"})
    EXPECT_EQ(StreamText(*root->container, "Board/Dst!" + std::string(suffix)), suffix);
  EXPECT_FALSE(root->container->HasStream("Board/Dst!3"));
  // The kind data is copied once, however many streams go along.
  EXPECT_EQ(testing::FakeKindData::calls, (std::vector<std::string>{"copy-write:Src"}));

  TObj* bare = TObj::CreateChild(*root, "Bare", kindControl, -1);
  // Bare has a "!1" but no "!0". Without that first stream the later one is not copied either.
  PutStream(*root->container, "Board/Bare!1", "no first stream");
  TObj* copy = TObj::CreateChild(*root, "Copy", kindControl, -1);
  copy->CopyKindStreams(*bare);
  EXPECT_FALSE(root->container->HasStream("Board/Copy!1"));
}

}  // namespace
}  // namespace quillory::snapshot_test
