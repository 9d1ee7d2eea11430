// Text parts: the stored record from hand-laid bytes (whole, damaged, truncated), the defaults of a new
// part, text filtering, wrapping, caps and number fitting, spacing, the frame/background blocks, page-0
// deletion, the scaling floor, saves that leave an unchanged stream alone, and the player's limits.
#include "parts/Textobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "platform/Codepage.h"
#include "platform/Richtext.h"
#include "platform/Textengine.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::textobj_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes laid by hand, independent of the record writer.
struct Lay {
  Bytes b;
  Lay& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Lay& u32(uint32_t v) {
    // The low byte goes first, so 0x302 is laid as 02 03 00 00. A negative argument such as -4
    // arrives as its two's complement, FC FF FF FF.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Lay& str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Lays a block without its FrameLineRSize. Those words stand after all the blocks of the record,
  // so the caller appends one for each block it laid.
  Lay& block(uint32_t type, const std::string& name, uint32_t base) {
    u32(type).u32(static_cast<uint32_t>(name.size())).str(name).u32(base);  // BkTypeWord, name, BkColor
    // Each field gets its own value, base + 1 up to base + 10, so a reader that swaps or skips a
    // field shows up as a wrong number. With base 100, FrameType is 101 and ShadowColor is 110.
    for (uint32_t i = 1; i <= 10; ++i) u32(base + i);                       // FrameType .. ShadowColor
    return *this;
  }
  // Everything between the RTF and the block mask, with recognisable values.
  Lay& settings() {
    // The second word packs two signed halves: 0x0003 below is LineSpace 3 and 0xFFFE above is
    // CharSpace -2. In the last word the low byte 2 is the alignment, and the two bits of 0x300
    // are underline and strike-out. The whole run is 22 bytes long.
    return u8(1).u32(0xFFFE0003).u8(0).u8(1).u8(7).u32(36).u32(0x00123456).u8(1).u8(0).u32(0x302);
  }
};

constexpr char kRtf[] = "{\\rtf1 x}";

TEST(TextRecord, ReadsHandLaidRecordWithBothBlocks) {
  Lay l;
  // The 9 is the length of kRtf without its terminating zero. The mask 3 announces both blocks,
  // and the two closing words are the FrameLineRSize of the first block (17) and of the second
  // (-4).
  l.u32(9).str(kRtf).settings().u32(3).block(0xFF010002, "Bg", 100).block(1, "", 200).u32(17).u32(-4);
  TextRecord r = ReadTextRecord(l.b);
  EXPECT_EQ(std::string(r.Rtf.begin(), r.Rtf.end()), kRtf);
  EXPECT_EQ(r.Vertical, 1);
  EXPECT_EQ(r.LineSpace, 3);
  EXPECT_EQ(r.CharSpace, -2);  // sign-extended upper half
  EXPECT_EQ(r.AutoSize, 0);
  EXPECT_EQ(r.GrayBack, 1);
  EXPECT_EQ(r.Reserved, 7);
  EXPECT_EQ(r.Size, 36);
  EXPECT_EQ(r.Color, 0x00123456u);
  EXPECT_EQ(r.Bold, 1);
  EXPECT_EQ(r.Italic, 0);
  EXPECT_EQ(r.Alignment, 2);
  EXPECT_EQ(r.Underline, 1);
  EXPECT_EQ(r.StrikeOut, 1);
  // Has to stop the test on failure, because the lines below dereference both blocks.
  ASSERT_TRUE(r.BkColorData0 && r.BkColorData1);
  const TTextBkColorData& b0 = *r.BkColorData0;
  EXPECT_EQ(b0.BkTypeWord, 0xFF010002u);
  EXPECT_EQ(b0.BkObjName, "Bg");
  EXPECT_EQ(b0.BkColor, 100u);
  EXPECT_EQ(b0.FrameType, 101);
  EXPECT_EQ(b0.FrameLineSize, 102);
  EXPECT_EQ(b0.FrameAddSizeL, 103);
  EXPECT_EQ(b0.FrameAddSizeB, 106);
  EXPECT_EQ(b0.FrameColor1, 107u);
  EXPECT_EQ(b0.FrameColor2, 108u);
  EXPECT_EQ(b0.ShadowLength, 109);
  EXPECT_EQ(b0.ShadowColor, 110u);
  EXPECT_EQ(b0.FrameLineRSize, 17);
  EXPECT_EQ(r.BkColorData1->BkColor, 200u);
  EXPECT_EQ(r.BkColorData1->FrameLineRSize, -4);
  EXPECT_EQ(WriteTextRecord(r), l.b);  // the writer lays the same bytes
}

TEST(TextRecord, WrittenSizesFollowTheLayout) {
  TextRecord r;
  r.Rtf.assign(263, 'a');
  // 4 bytes of RTF size, 263 of RTF, 22 of settings and 4 of block mask make 293.
  EXPECT_EQ(WriteTextRecord(r).size(), 293u);
  r.Rtf.assign(260, 'a');
  r.BkColorData1 = std::make_unique<TTextBkColorData>();
  // With 260 bytes of RTF the part before the blocks is 290. A block with an empty name takes 13
  // words, 52 bytes, and its FrameLineRSize 4 more, which gives 346.
  EXPECT_EQ(WriteTextRecord(r).size(), 346u);
  r.BkColorData1->BkObjName = "名前";  // 6 bytes of UTF-8
  EXPECT_EQ(WriteTextRecord(r).size(), 352u);
}

// An unusable RTF size gives no RTF, and reading goes on right after the size field.
struct SizeCase {
  const char* name;
  uint32_t size;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class BadRtfSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BadRtfSize, GivesNoRtfAndReadsTheRest) {
  Lay l;
  // After the size field 26 bytes are left, 22 of settings and 4 of mask, so a size of 1000 runs
  // past the end. Were those bytes skipped or consumed as RTF, the settings checked below would be
  // lost.
  l.u32(GetParam().size).settings().u32(0);
  TextRecord r = ReadTextRecord(l.b);
  EXPECT_TRUE(r.Rtf.empty());
  EXPECT_EQ(r.Size, 36);
  EXPECT_EQ(r.Color, 0x00123456u);
  EXPECT_EQ(r.Alignment, 2);
}

// The case name becomes part of the test name, so it has to be unique in the list and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, BadRtfSize,
                         ::testing::Values(SizeCase{"zero", 0u}, SizeCase{"negative", 0xFFFFFFFFu},
                                           SizeCase{"above_million", 1000001u},
                                           SizeCase{"beyond_what_is_left", 1000u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextRecord, TruncatedBlockIsDroppedAndMissingFieldsReadZero) {
  Lay l;
  // The mask promises the first block, but its name claims 50 bytes where 2 are left. The block is
  // dropped whole, while the settings read before it stay valid.
  l.u32(0).settings().u32(1).u32(1).u32(50).str("ab");  // a name longer than what is left
  TextRecord r = ReadTextRecord(l.b);
  EXPECT_FALSE(r.BkColorData0);
  EXPECT_EQ(r.Size, 36);
  // This record ends right after the spacing word, so the fields up to LineSpace hold their values
  // and the later ones fall back to zero.
  TextRecord cut = ReadTextRecord(Lay().u32(0).u8(1).u32(5).b);
  EXPECT_EQ(cut.Vertical, 1);
  EXPECT_EQ(cut.LineSpace, 5);
  EXPECT_EQ(cut.Size, 0);
  EXPECT_FALSE(cut.BkColorData0 || cut.BkColorData1);
}

TEST(TextRecord, MarginPercentages) {
  EXPECT_EQ(MarginPixels(10, 300), 10);
  EXPECT_EQ(MarginPixels(0xFFFFFF, 300), 0xFFFFFF);
  // From 0x1000000 up, the rest of the value is a percentage, and half of that share goes to one
  // margin: 10 * 300 / 200 = 15. Anything below, up to 0xFFFFFF, is taken as pixels as it stands.
  EXPECT_EQ(MarginPixels(0x1000000 + 10, 300), 15);
  EXPECT_EQ(MarginPixels(0x1000000 + 3, 99), 1);  // 297 / 200, truncated
}

struct FilterCase {
  const char* name;
  std::u16string in, out;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, KeepsCrLfOnly) { EXPECT_EQ(FilterText(GetParam().in), GetParam().out); }

// A line break survives only as CR directly followed by LF. In the reversed pair each character
// counts as a lone one, so both go. A tab turns into a blank, where the other control characters
// vanish without a trace.
INSTANTIATE_TEST_SUITE_P(Cases, Filter,
                         ::testing::Values(FilterCase{"tab_is_blank", u"a\tb", u"a b"},
                                           FilterCase{"lone_cr_removed", u"a\rb", u"ab"},
                                           FilterCase{"crlf_kept", u"a\r\nb", u"a\r\nb"},
                                           FilterCase{"lone_lf_removed", u"a\nb", u"ab"},
                                           FilterCase{"trailing_tab", u"a\t", u"a "},
                                           FilterCase{"trailing_cr", u"a\r", u"a"},
                                           FilterCase{"lf_cr", u"a\n\rb", u"ab"},
                                           FilterCase{"other_controls", u"\x01x\x1f", u"x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands in for measuring: the extent is 400 x 100 whatever the part holds, so the scaling tests
// get exact ratios without depending on a font.
TRect FixedExtent(TTextObjData&) { return {0, 0, 400, 100}; }

class TextPart : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp, because creating a child of kindText there relies on the
  // kind being registered.
  static void SetUpTestSuite() { RegisterTextKind(); }
  void SetUp() override {
    // Mode flags and render hooks are shared by the whole process, so they are reset both before
    // and after each test. Otherwise a test that sets the player flag or a hook would change the
    // ones that run after it.
    ModeFlags() = BoardModeFlags{};
    SetTextRenderHooks({});
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindText, 0);
  }
  void TearDown() override {
    ModeFlags() = BoardModeFlags{};
    SetTextRenderHooks({});
  }
  TTextObjData& data() { return static_cast<TTextObjData&>(*part->kindData); }
  std::string Name() const { return part->GetFullPath() + "!0"; }
  // A stream that cannot be read counts as empty, which lets the tests ask whether anything has
  // been written yet.
  Bytes Stream() { return TVFile(root->container.get(), Name()).ReadWhole().value_or(Bytes{}); }
  void Put(const Bytes& b) {
    TVFile f(root->container.get(), Name());
    // Without clearing, a record shorter than the stored one would keep the old tail behind it.
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  // The part's own data was built in SetUp, before a test could store anything. A second object on
  // the same part runs the constructor against the stream as it is now.
  std::unique_ptr<TTextObjData> Fresh() { return std::make_unique<TTextObjData>(*part); }
  std::vector<int32_t> Sizes() {
    // Reloads the rich edit from the part's data first, since the hidden one is shared and may
    // still hold something else. The result has one size in points for each character.
    data().LoadRtfToRichEdit();
    std::vector<int32_t> sizes;
    platform::RichText& rich = HiddenRichEdit();
    for (int32_t i = 0; i < rich.Length(); ++i) sizes.push_back(rich.FormatAt(i).Points());
    return sizes;
  }

  // Declared before the board, so it is built first and destroyed last, and the parts have their
  // services for as long as they live.
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
};

TEST_F(TextPart, NewPartHasDefaultsAndBuildsItsRtfInGothic) {
  TTextObjData& d = data();
  EXPECT_EQ(d.Size, 50);
  EXPECT_EQ(d.Color, 0u);
  EXPECT_EQ(d.Alignment, 0);
  EXPECT_EQ(d.Vertical, 0);
  EXPECT_EQ(d.AutoSize, 1);
  EXPECT_EQ(d.GrayBack, 1);
  EXPECT_EQ(d.Reserved, 0);
  EXPECT_EQ(d.LineSpace, 0);
  EXPECT_FALSE(d.BkColorData0 || d.BkColorData1);
  EXPECT_TRUE(d.Rtf.empty());
  part->text = "abc";
  // Rtf is still empty here, so asking for the font makes the part build its rich text from the
  // plain text set above. The two checks below read what that call left behind and have to follow
  // it.
  EXPECT_EQ(d.GetFontName(), "ＭＳ ゴシック");
  EXPECT_EQ(HiddenRichEdit().FormatAt(0).Points(), 50);
  EXPECT_EQ(d.Text, u"abc");
}

TEST_F(TextPart, ConstructorReadsStoredRecordAndSaveWritesItBack) {
  Lay l;
  // The mask 2 announces the second block alone, so the first stays unset and the closing 5
  // belongs to the second.
  l.u32(0).settings().u32(2).block(0xFF000000, "Bg", 0).u32(5);
  Put(l.b);
  auto d = Fresh();
  EXPECT_EQ(d->Size, 36);
  ASSERT_TRUE(d->BkColorData1);
  EXPECT_TRUE(d->UsesBkObj("Bg"));
  EXPECT_FALSE(d->UsesBkObj("Other"));
  EXPECT_EQ(d->BkColorData1->FrameLineRSize, 5);
  d->Save(nullptr);
  EXPECT_EQ(Stream(), l.b);
}

TEST_F(TextPart, SaveOfUnchangedPartLeavesStreamUntouched) {
  data().SetText(u"hello", 0, nullptr);
  ExtentListPtr runs = root->container->GetExtentList(Name());
  ASSERT_TRUE(runs);
  // The generation is taken after SetText has written the stream. It also reveals a rewrite with
  // identical bytes, which comparing the contents would miss.
  uint64_t before = runs->generation;
  data().Save(nullptr);
  EXPECT_EQ(runs->generation, before);
  data().SetLineSpace(4, nullptr);
  data().Save(nullptr);
  EXPECT_NE(runs->generation, before);
}

TEST_F(TextPart, SetTextFiltersAndKeepsOneBlankForEmpty) {
  EXPECT_EQ(data().SetText(u"a\tb\r", 0, nullptr), u"a b");
  EXPECT_EQ(part->text, "a b");
  EXPECT_EQ(data().Text, u"a b");
  data().SetText(u"", 0, nullptr);
  // An empty text leaves one blank in the rich text while the part's own text is really empty, so
  // the two differ on purpose here.
  EXPECT_EQ(data().Text, u" ");
  EXPECT_EQ(part->text, "");
  EXPECT_FALSE(Stream().empty());
}

TEST_F(TextPart, SetTextWithSizeSetsEverySizeAndCapsAt2048) {
  data().SetText(std::u16string(3000, u'x'), 12, nullptr);
  EXPECT_EQ(data().Size, 12);
  EXPECT_EQ(data().Text.size(), 2048u);
  std::vector<int32_t> sizes = Sizes();
  EXPECT_EQ(sizes.size(), 2048u);
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](int32_t s) { return s == 12; }));
}

TEST_F(TextPart, PlainTextFileGivesAtMost1000CharactersAndEditorTextKeeps2048) {
  std::string path = ::testing::TempDir() + "textpart_plain.txt";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string text(5000, 'q');
    std::fwrite(text.data(), 1, text.size(), f);
    // The file has to be closed before the part loads it, or part of the text could still sit in
    // the stdio buffer.
    std::fclose(f);
  }
  data().LoadText(path, nullptr);
  std::remove(path.c_str());
  EXPECT_EQ(data().Text, std::u16string(1000, u'q'));
  EXPECT_EQ(part->text, std::string(1000, 'q'));
  EXPECT_EQ(HiddenRichEdit().FormatAt(0).Points(), 20);
  platform::RichText editor;
  editor.SetPlainText(std::u16string(3000, u'e'));
  // The cap works on the editor that is passed in as well: its 3000 characters are cut to 2048,
  // not just the copy the part keeps.
  data().SetFromRichEdit(&editor, false, nullptr);
  EXPECT_EQ(data().Text.size(), 2048u);
  EXPECT_EQ(editor.Length(), 2048);
}

TEST_F(TextPart, LoadTextWithStarLoadsNothing) {
  data().LoadText("*", nullptr);
  EXPECT_EQ(part->text, "");
}

TEST_F(TextPart, WhileRunningTheStreamWaitsForTheNextSave) {
  ModeFlags().BoardRunning = true;
  data().SetText(u"run", 0, nullptr);
  EXPECT_EQ(data().Text, u"run");
  EXPECT_EQ(data().TextPending, 0);
  // While the board runs, the text changes in memory at once and the stream is not written. The
  // Save below writes it.
  EXPECT_TRUE(Stream().empty());
  data().Save(nullptr);
  EXPECT_FALSE(Stream().empty());
}

TEST_F(TextPart, NumberTooWideIsShownWithTheDigitsThatFit) {
  data().AutoSize = 0;
  data().SetText(u"x", 30, nullptr);
  // 30 points at 96 pixels per inch are 30 * 96 / 72 = 40 pixels, so this font measures what the
  // part will draw.
  platform::TextFont font{"ＭＳ ゴシック", 40};
  int32_t zero = platform::TextWidth(font, "0");
  ASSERT_GT(zero, 0) << "the pinned font is missing";
  // Room for five digits beside 12 pixels that the text cannot use. The font is monospaced, so the
  // point takes a digit's width too, and the number is rounded to the five characters 3.142. Size
  // 0 in the call below keeps the 30 points.
  part->width = 12 + 5 * zero;
  part->height = 200;
  data().SetText(u"3.14159265358979", 0, nullptr);
  EXPECT_EQ(data().Text, u"3.142");
  EXPECT_EQ(part->text, "3.14159265358979");  // the part keeps what was set
}

TEST_F(TextPart, LongTextWrapsAtTheUsableWidth) {
  data().AutoSize = 0;
  data().SetText(u"x", 30, nullptr);
  platform::TextFont font{"ＭＳ ゴシック", 40};
  int32_t em = platform::TextWidth(font, "あ");
  ASSERT_GT(em, 0) << "the pinned font is missing";
  // Two full-width characters fit on a line, so five characters need three lines, and the height
  // of four leaves room for them.
  part->width = 12 + 2 * em;
  part->height = 4 * em;
  data().SetText(u"あいうえお", 0, nullptr);
  EXPECT_EQ(data().Text, u"あい\r\nうえ\r\nお");
  part->height = 2 * 40;  // no room for two lines
  data().SetText(u"あいうえお", 0, nullptr);
  EXPECT_EQ(data().Text, u"あいうえお");
}

TEST_F(TextPart, SpacingChangesOnlyWhenDifferent) {
  // The spacing of a new part is already 0, so this call must neither ask for a render nor queue
  // the part.
  data().SetLineSpace(0, nullptr);
  EXPECT_EQ(data().NeedRender, 0);
  EXPECT_TRUE(services.net.queued.empty());
  data().SetLineSpace(-3, nullptr);
  data().SetCharSpace(7, nullptr);
  EXPECT_EQ(data().NeedRender, 1);
  EXPECT_EQ(services.net.queued, std::vector<TObj*>({part, part}));
  data().Save(nullptr);
  TextRecord r = ReadTextRecord(Stream());
  // Both spacings share one word, here 0x0007FFFD. The negative lower half must be cut to 16 bits
  // when packed, or its sign bits would overwrite the 7.
  EXPECT_EQ(r.LineSpace, -3);
  EXPECT_EQ(r.CharSpace, 7);
}

TEST_F(TextPart, MarkChangedQueuesBySource) {
  auto other = TObj::CreateChild(*root, "O", kindControl, 0);
  services.net.receivePart = other;
  // A change that comes from the part the network is receiving is ignored entirely, so it is not
  // sent back.
  data().MarkChanged(other);
  EXPECT_EQ(data().NeedRender, 0);  // the network's own change
  auto editor = TObj::CreateChild(*root, "E", kindControl, 0);
  data().MarkChanged(editor);
  EXPECT_EQ(data().NeedRender, 1);
  EXPECT_TRUE(services.net.queued.empty());  // sharing inactive
  services.net.sharingActive = true;
  data().MarkChanged(editor);
  // Sharing goes off again so that the next call is queued only because its source is the part
  // being undone. The three queued entries come from the shared edit, the undo and the call
  // without a source.
  services.net.sharingActive = false;
  services.journal.undoPart = editor;
  data().MarkChanged(editor);
  data().MarkChanged(nullptr);
  EXPECT_EQ(services.net.queued.size(), 3u);
}

TEST_F(TextPart, BlockOperations) {
  data().SetBkColor(0, 0xFF112233);
  ASSERT_TRUE(data().BkColorData0 && data().BkColorData1);
  EXPECT_EQ(data().BkColorData0->BkTypeWord, 1u);
  EXPECT_EQ(data().BkColorData0->BkColor, 0xFF112233u);
  // Colouring one side creates both blocks, and the untouched one keeps its default values.
  EXPECT_EQ(*data().BkColorData1, TTextBkColorData{});
  data().SetBkColor(1, 0xFF445566);
  EXPECT_EQ(data().BkColorData1->BkTypeWord, 0xFF000000u);
  data().SetBkColorAll(0xFF000099);
  EXPECT_EQ(data().BkColorData0->BkTypeWord, 0xFF000001u);
  EXPECT_EQ(data().BkColorData1->BkColor, 0xFF000099u);
  data().ClearBkColorData();
  EXPECT_FALSE(data().BkColorData0 || data().BkColorData1);
  // With no blocks present, colouring all creates only the first one. Above, where both existed,
  // both were coloured.
  data().SetBkColorAll(5);
  EXPECT_TRUE(data().BkColorData0 && !data().BkColorData1);
  // Masked, so every bit of 0x73 has to be set while other flags may be set as well.
  EXPECT_EQ(part->changeFlags & 0x73, 0x73);
}

TEST_F(TextPart, DeletingPageZeroOfTwoKeepsTheOtherPagesBlock) {
  part->InsertPage(1, "", -1);
  data().SetBkColor(0, 0xFF000001);
  data().SetBkColor(1, 0xFF000002);
  data().OnPageDeleted(0);
  ASSERT_TRUE(data().BkColorData0);
  // The second block moves into the first place when its page becomes page 0, and the second place
  // is left empty.
  EXPECT_EQ(data().BkColorData0->BkColor, 0xFF000002u);
  EXPECT_FALSE(data().BkColorData1);
}

TEST_F(TextPart, DeletingALaterPageOfThreeKeepsBothBlocks) {
  part->InsertPage(1, "", -1);
  part->InsertPage(2, "", -1);
  data().SetBkColor(0, 0xFF000001);
  data().SetBkColor(1, 0xFF000002);
  // There are only two blocks for three pages, so removing page 2 must not shift either of them.
  data().OnPageDeleted(2);
  EXPECT_EQ(data().BkColorData0->BkColor, 0xFF000001u);
  EXPECT_EQ(data().BkColorData1->BkColor, 0xFF000002u);
}

TEST_F(TextPart, ScalingFarBelowTheExtentKeepsSizesAtLeastOne) {
  data().SetText(u"abc", 40, nullptr);
  data().LineSpace = 10;
  SetTextRenderHooks({FixedExtent, nullptr});
  // The ratio is 4 / 400 = 0.01. A size of 40 would become 0.4 and is held at 1, while a spacing
  // of 10 becomes 0.1 and may drop to 0.
  data().ScaleToSize(4, 1, nullptr);
  EXPECT_EQ(Sizes(), std::vector<int32_t>({1, 1, 1}));
  EXPECT_EQ(data().LineSpace, 0);
  // Size and spacing are set anew, because scaling changed the stored values and would otherwise
  // start from 1 and 0.
  data().SetText(u"abc", 40, nullptr);
  data().LineSpace = 10;
  data().ScaleToSize(200, 100, nullptr);  // half the measured width
  EXPECT_EQ(Sizes(), std::vector<int32_t>({20, 20, 20}));
  EXPECT_EQ(data().LineSpace, 5);
}

// Sizes and spacings come from stored records and scripts: the largest ones stay within what the rich
// edit accepts instead of overflowing.
TEST_F(TextPart, HugeSizesAndSpacingsAreHeldAtTheLimits) {
  data().Size = INT32_MAX;
  data().LoadRtfToRichEdit();
  // The rich edit counts in half points, so the size has to be limited before it is doubled, or
  // INT32_MAX would overflow.
  EXPECT_EQ(HiddenRichEdit().FormatAt(0).halfPoints, platform::CharFormat::kMaxHalfPoints);
  data().SetText(u"abc", INT32_MAX, nullptr);
  EXPECT_EQ(Sizes(), std::vector<int32_t>(3, platform::CharFormat::kMaxHalfPoints / 2));
  data().LineSpace = INT32_MAX;
  SetTextRenderHooks({FixedExtent, nullptr});
  data().ScaleToSize(8000, 4000, nullptr);  // twenty times the measured extent
  EXPECT_EQ(data().LineSpace, INT32_MAX);
  EXPECT_EQ(Sizes(), std::vector<int32_t>(3, platform::CharFormat::kMaxHalfPoints / 2));
}

TEST_F(TextPart, ARecordedSizeOfMillionsOfPointsDrawsAt999) {
  data().Size = 16843009;
  data().LoadRtfToRichEdit();
  // The limit is written as a number here and not taken from the constant, so a change to the
  // constant shows up as a failure.
  EXPECT_EQ(HiddenRichEdit().FormatAt(0).Points(), 999);
}

TEST_F(TextPart, PlayerKeepsSettersButRefusesEditing) {
  ModeFlags().player = true;
  data().SetText(u"play", 0, nullptr);
  EXPECT_EQ(data().Text, u"play");
  data().SetLineSpace(5, nullptr);
  data().SetBkColor(0, 1);
  EXPECT_EQ(data().LineSpace, 0);
  EXPECT_FALSE(data().BkColorData0);
  data().MarkChanged(nullptr);
  // The same call without a source queues the part in the editor, as MarkChangedQueuesBySource
  // shows.
  EXPECT_EQ(data().NeedRender, 1);  // the player only flags a render
  EXPECT_TRUE(services.net.queued.empty());
}

TEST_F(TextPart, KindTableEntries) {
  const KindHandlers& k = KindTable(kindText);
  k.SetText(*part->kindData, "a\tb", 0, nullptr);
  EXPECT_EQ(k.GetPlainText(*part->kindData), "a b");
  // Creates the block whose object name is set next. RefersToName finds the part through that
  // name.
  data().SetBkColor(0, 1);
  data().BkColorData0->BkObjName = "Pic";
  EXPECT_TRUE(k.RefersToName(*part->kindData, "Pic"));
  part->text = "stored";
  TreePartsServices parts;
  std::optional<TextStyle> style = parts.TextStyleOf(*part);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->size, 50);
  EXPECT_EQ(style->fontName, "ＭＳ ゴシック");
  // The root is a kindControl object, which has no text style to report.
  EXPECT_FALSE(parts.TextStyleOf(*root));
}

}  // namespace
}  // namespace quillory::textobj_test
