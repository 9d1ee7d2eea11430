// The text frame dialog's model: the texts of its boxes, reading and showing a block, which blocks a part
// keeps, the preview fit, and the work copy from opening to OK (background files included).
#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "dialogs/Textbkcolor.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {
namespace {

using namespace textbkcolor;

// A result means the box must be rewritten. Text already in 0..255 gives nullopt, and so does text
// that is no number: "abc" is left as typed. "99999999999" is too large for 32 bits and must still
// clamp to 255 instead of wrapping.
TEST(TextBkColorTexts, TransparenciesAreClampedAndRewritten) {
  const struct {
    const char* typed;
    std::optional<std::string> shown;
  } cases[] = {{"300", "255"},        {"-5", "0"},    {"255", std::nullopt}, {"0", std::nullopt},
               {"128", std::nullopt}, {"256", "255"}, {"abc", std::nullopt}, {"99999999999", "255"}};
  for (const auto& c : cases) EXPECT_EQ(ClampedRateText(c.typed), c.shown) << c.typed;
}

// Only the percent sign is dropped, the number stays: "10001%" becomes "10001", while "10000%" is
// the last percent accepted. A number without the sign is not limited here, so "99999" is left
// alone.
TEST(TextBkColorTexts, PercentOutsideItsRangeIsDropped) {
  const struct {
    const char* typed;
    std::optional<std::string> shown;
  } cases[] = {{"20000%", "20000"},   {"10000%", std::nullopt}, {"10001%", "10001"},    {"-3%", "-3"},
               {"12%", std::nullopt}, {"30", std::nullopt},     {"99999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(SizeTextWithoutBadPercent(c.typed), c.shown) << c.typed;
}

// A percent is stored as the number plus 16777216 (1 << 24), so "12%" becomes 16777228 and "0%"
// differs from a plain 0. A percent outside 0..10000 loses its sign and is stored plain, as "-4%"
// is stored as -4. An empty box reads as 0.
TEST(TextBkColorTexts, MarginsStoreAPercentInBit24AndShowItAgain) {
  const struct {
    const char* typed;
    int32_t stored;
    const char* shown;
  } cases[] = {{"12%", 12 + 16777216, "12%"},
               {"0%", 16777216, "0%"},
               {"10000%", 10000 + 16777216, "10000%"},
               {"20000%", 20000, "20000"},
               {"7", 7, "7"},
               {"", 0, "0"},
               {"-4", -4, "-4"},
               {"-4%", -4, "-4"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MarginValue(c.typed), c.stored) << c.typed;
    // The text comes from the stored value, not from what was typed, so "20000%" comes back as
    // "20000" and an empty box as "0".
    EXPECT_EQ(MarginText(c.stored), c.shown) << c.typed;
  }  // Values from a file at the ends of the range.
  // Both ends are shown as percents, with 16777216 taken off: -2147483648 - 16777216 =
  // -2164260864. That does not fit in 32 bits, so the subtraction has to be done in a wider type.
  EXPECT_EQ(MarginText(INT32_MIN), "-2164260864%");
  EXPECT_EQ(MarginText(INT32_MAX), "2130706431%");
}

// Patterns are numbered 1 to 11, and a number on either side gives an empty text. A digit stands
// for a grey of 50 times its value: '3' is 150 (0x96) and '5' is 250 (0xFA). '*' is black like
// '0', and '_' has no colour because that row is not drawn.
TEST(TextBkColorFrameList, PatternRowsAreBlackGreyOrUndrawn) {
  EXPECT_EQ(FramePattern(1), "__******__");
  EXPECT_EQ(FramePattern(11), "_02555520_");
  EXPECT_EQ(FramePattern(0), "");
  EXPECT_EQ(FramePattern(12), "");
  EXPECT_EQ(PatternRowColor('*'), 0u);
  EXPECT_EQ(PatternRowColor('0'), 0u);
  EXPECT_EQ(PatternRowColor('3'), 0x969696u);
  EXPECT_EQ(PatternRowColor('5'), 0xFAFAFAu);
  EXPECT_EQ(PatternRowColor('_'), std::nullopt);
}

// The position in this list is the background type kept in the low 16 bits of BkTypeWord: 0 is
// none, 1 a plain fill, and child parts start at 2, so "Logo" is 3. The last entry stands for
// loading a background file.
const std::vector<std::string> kBkItems{"なし", "指定色で塗る", "Back", "Logo", "(背景の読込み)"};

// Every field set here differs from its neighbours, so two controls swapped in either direction
// would show up in the final comparison.
TEST(TextBkColorControls, ABlockShownAndReadBackIsTheSame) {
  TTextBkColorData block;
  block.FrameType = 7;
  block.FrameLineSize = 15;
  block.FrameLineRSize = 4;
  block.FrameAddSizeL = 3;
  block.FrameAddSizeR = 25 + 16777216;
  block.FrameAddSizeT = 0;
  block.FrameAddSizeB = 9;
  // The top byte is the alpha and goes to the rate box as a decimal number (0x80 is "128"). The
  // lower 24 bits, 0x123456, go to the colour box.
  block.FrameColor1 = 0x80123456;
  block.FrameColor2 = 0x00FF00FF;
  // Three values share this word: the alpha of the text in the top byte (192), the display type
  // from bit 16 (1) and the background item in the low 16 bits (3).
  block.BkTypeWord = (192u << 24) | (1u << 16) | 3;
  block.BkObjName = "Logo";
  block.BkColor = 0x40ABCDEF;
  block.ShadowLength = 12;
  block.ShadowColor = 0xC0000000;
  // The last argument turns individual margins on. Without it, reading back would copy the left
  // margin over the other three, and the blocks would differ.
  Controls c = ControlsOf(block, kBkItems, true);
  EXPECT_EQ(c.frameRate[0], "128");
  EXPECT_EQ(c.frameColor[0], 0x123456u);
  EXPECT_EQ(c.margin[1], "25%");
  EXPECT_EQ(c.bkItem, 3);
  EXPECT_EQ(c.bkText, "Logo");
  EXPECT_EQ(c.dispType, 1);
  EXPECT_EQ(c.textRate, "192");
  EXPECT_EQ(c.shadow, "12");
  TTextBkColorData read;
  ReadControls(c, Sender::None, read);
  EXPECT_EQ(read, block);
}

TEST(TextBkColorControls, ABackgroundPartFoundByNameElseNone) {
  TTextBkColorData block;
  // The name wins over the index, so a block still finds its background after the list of children
  // has changed order.
  block.BkTypeWord = 0xFF000000 | 2;  // the index says "Back", the name says "Logo"
  block.BkObjName = "Logo";
  EXPECT_EQ(ControlsOf(block, kBkItems, false).bkItem, 3);
  block.BkObjName = "Gone";
  // A name that is no longer in the list falls back to item 0, and the box text follows it instead
  // of keeping the lost name.
  const Controls gone = ControlsOf(block, kBkItems, false);
  EXPECT_EQ(gone.bkItem, 0);
  EXPECT_EQ(gone.bkText, "なし");
  // Type 1 is the plain fill and needs no child, so the name "Gone" still in the block does not
  // matter.
  block.BkTypeWord = 0xFF000001;
  EXPECT_EQ(ControlsOf(block, kBkItems, false).bkItem, 1);
}

// The sender is the control the user touched. Changing the colour, rate or size of a feature that
// is off gives it a starting value: frame type 1, background item 1 or shadow length 5.
// Sender::None switches nothing on.
TEST(TextBkColorControls, TouchingAFeatureThatIsOffSwitchesItOn) {
  const struct {
    Sender sender;
    int32_t frameType;
    uint32_t bkType;
    int32_t shadow;
  } cases[] = {{Sender::None, 0, 0, 0},        {Sender::FrameColor, 1, 0, 0}, {Sender::FrameRate, 1, 0, 0},
               {Sender::FrameSize, 1, 0, 0},   {Sender::BkColor, 0, 1, 0},    {Sender::BkRate, 0, 1, 0},
               {Sender::ShadowColor, 0, 0, 5}, {Sender::ShadowRate, 0, 0, 5}};
  for (const auto& k : cases) {
    Controls c = ControlsOf(TTextBkColorData{}, kBkItems, false);
    ASSERT_EQ(c.shadow, kNoShadow);
    TTextBkColorData b;
    ReadControls(c, k.sender, b);
    EXPECT_EQ(b.FrameType, k.frameType) << static_cast<int>(k.sender);
    // The mask leaves out the upper half of the word, where the display type and the alpha of the
    // text are kept.
    EXPECT_EQ(b.BkTypeWord & 0xFFFF, k.bkType) << static_cast<int>(k.sender);
    EXPECT_EQ(b.ShadowLength, k.shadow) << static_cast<int>(k.sender);
    // ReadControls also writes to the controls it is given, so the shadow box shows the new length
    // and the next read finds the feature on.
    EXPECT_EQ(c.shadow, k.shadow ? "5" : kNoShadow);
  }
  // A feature already on keeps its own value.
  Controls c = ControlsOf(TTextBkColorData{}, kBkItems, false);
  c.frameType = 4;
  c.shadow = "30";
  TTextBkColorData b;
  ReadControls(c, Sender::FrameColor, b);
  ReadControls(c, Sender::ShadowColor, b);
  EXPECT_EQ(b.FrameType, 4);
  EXPECT_EQ(b.ShadowLength, 30);
}

TEST(TextBkColorControls, WithoutIndividualMarginsAllFourFollowTheLeft) {
  Controls c = ControlsOf(TTextBkColorData{}, kBkItems, false);
  // The order is left, right, top, bottom. The last three values are there to be overwritten by
  // the left one.
  c.margin = {"12%", "1", "2", "3"};
  TTextBkColorData b;
  ReadControls(c, Sender::None, b);
  for (int32_t m : {b.FrameAddSizeL, b.FrameAddSizeR, b.FrameAddSizeT, b.FrameAddSizeB})
    EXPECT_EQ(m, 12 + 16777216);
  // The boxes are rewritten along with the block, so the dialog shows the margins that are in
  // effect.
  EXPECT_EQ(c.margin[3], "12%");
  c.individualMargins = true;
  c.margin = {"1", "2", "3", "4"};
  ReadControls(c, Sender::None, b);
  EXPECT_EQ(b.FrameAddSizeR, 2);
  EXPECT_EQ(b.FrameAddSizeT, 3);
  EXPECT_EQ(b.FrameAddSizeB, 4);
}

// The box has a text for each item, but only a child part's text is a name to look up. Item 1
// therefore stores an empty name, and item 2 stores "Back".
TEST(TextBkColorControls, TheBackgroundNameIsKeptOnlyForAChildPart) {
  Controls c = ControlsOf(TTextBkColorData{}, kBkItems, false);
  c.bkItem = 1;
  c.bkText = "指定色で塗る";
  TTextBkColorData b;
  ReadControls(c, Sender::None, b);
  EXPECT_EQ(b.BkObjName, "");
  c.bkItem = 2;
  c.bkText = "Back";
  ReadControls(c, Sender::None, b);
  EXPECT_EQ(b.BkObjName, "Back");
  EXPECT_EQ(b.BkTypeWord & 0xFFFF, 2u);
}

// BlockShows asks whether the block draws anything different, BlockInUse whether it has to be
// kept. They part over margins, which draw nothing but still count; even "0%" does, being stored
// as 16777216. A frame needs a width and one visible colour, and a child background needs a name,
// for which "0" is good enough.
TEST(TextBkColorInUse, EachFeatureAloneDecides) {
  const struct {
    const char* name;
    void (*change)(TTextBkColorData&);
    bool shows;
    bool inUse;
  } cases[] = {
      {"defaults", [](TTextBkColorData&) {}, false, false},
      {"shadow", [](TTextBkColorData& b) { b.ShadowLength = 5; }, true, true},
      {"invisible shadow", [](TTextBkColorData& b) { b.ShadowLength = 5, b.ShadowColor = 0x00000000; }, false,
       false},
      {"frame", [](TTextBkColorData& b) { b.FrameType = 1; }, true, true},
      {"frame of no width", [](TTextBkColorData& b) { b.FrameType = 1, b.FrameLineSize = 0; }, false, false},
      {"invisible frame",
       [](TTextBkColorData& b) { b.FrameType = 2, b.FrameColor1 = 0x00000000, b.FrameColor2 = 0x00FFFFFF; },
       false, false},
      {"frame of one visible colour",
       [](TTextBkColorData& b) { b.FrameType = 2, b.FrameColor1 = 0x00000000; }, true, true},
      {"colour", [](TTextBkColorData& b) { b.BkTypeWord = 0xFF000001; }, true, true},
      {"invisible colour", [](TTextBkColorData& b) { b.BkTypeWord = 0xFF000001, b.BkColor = 0x00FFFFFF; },
       false, false},
      {"child without name", [](TTextBkColorData& b) { b.BkTypeWord = 0xFF000002; }, false, false},
      {"child", [](TTextBkColorData& b) { b.BkTypeWord = 0xFF000002, b.BkObjName = "0"; }, true, true},
      {"margin", [](TTextBkColorData& b) { b.FrameAddSizeB = 1; }, false, true},
      {"percent margin", [](TTextBkColorData& b) { b.FrameAddSizeL = 16777216; }, false, true},
      {"text alpha", [](TTextBkColorData& b) { b.BkTypeWord = 0x80000000; }, true, true},
  };
  for (const auto& c : cases) {
    TTextBkColorData b;
    // Each change is made to a fresh default block, so one feature alone decides the result.
    c.change(b);
    EXPECT_EQ(BlockShows(b), c.shows) << c.name;
    EXPECT_EQ(BlockInUse(b), c.inUse) << c.name;
  }
}

// The zoom is 200 divided by the longer side, and it enlarges too: 50x50 gets 4. The other side is
// cut to a whole number: 299 * 200 / 300 = 199.33 gives 199. One to one skips the fit, and a part
// with a side of 0 keeps zoom 1.
TEST(TextBkColorPreview, TheLongerSideFitsTwoHundred) {
  const struct {
    int32_t w, h;
    bool oneToOne;
    double zoom;
    int32_t width, height;
  } cases[] = {{400, 100, false, 0.5, 200, 50}, {100, 400, false, 0.5, 50, 200},
               {50, 50, false, 4, 200, 200},    {300, 299, false, 200.0 / 300, 200, 199},
               {400, 100, true, 1, 400, 100},   {0, 10, false, 1, 0, 10}};
  for (const auto& c : cases) {
    const PreviewFit fit = FitPreview(c.w, c.h, c.oneToOne);
    EXPECT_DOUBLE_EQ(fit.zoom, c.zoom) << c.w << "x" << c.h;
    EXPECT_EQ(fit.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(fit.height, c.height) << c.w << "x" << c.h;
  }
}

// The work object is declared last and so is destroyed first, while the root still owns the part
// it was begun on.
class TextBkColorWorkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterTextKind();
    RegisterImageKinds();
  }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "T", kindText, 0);
    part->SetSize(120, 40, nullptr);
    // With AutoSize at 0 the part still measures 120 by 40 after its text is set. The preview and
    // background scale tests count on that size.
    Data().AutoSize = 0;
    Data().SetText(u"Hi", 0, nullptr);
  }
  TTextObjData& Data() { return static_cast<TTextObjData&>(*part->kindData); }
  std::string Picture(const char* name, int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    const std::string path = dir / name;
    image.save(QString::fromStdString(path));
    return path;
  }
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TextBkColorWork work;
};

TEST_F(TextBkColorWorkTest, TheWorkCopyHasTwoPagesBothBlocksAndPreviewTextWhileThePartStays) {
  // Blanks would leave nothing to see in the preview, so the copy gets "ABC" in their place. The
  // part must keep its own text.
  Data().SetText(u"  ", 0, nullptr);
  ASSERT_TRUE(work.Begin(*part));
  TObj& copy = *work.Copy();
  EXPECT_EQ(copy.PageCount(), 2);
  EXPECT_EQ(static_cast<TTextObjData&>(*copy.kindData).GetText(), u"ABC");
  EXPECT_NE(static_cast<TTextObjData&>(*copy.kindData).BkColorData0, nullptr);
  EXPECT_NE(static_cast<TTextObjData&>(*copy.kindData).BkColorData1, nullptr);
  EXPECT_EQ(part->PageCount(), 1);
  EXPECT_EQ(Data().GetText(), u"  ");
  EXPECT_EQ(Data().BkColorData0, nullptr);
  EXPECT_FALSE(work.PartHadOtherPagesBlock());
  EXPECT_FALSE(work.PartClicksToNextPage());
}

TEST_F(TextBkColorWorkTest, NoTextPartIsRefused) {
  TObj* picture = TObj::CreateChild(*root, "P", kindPicture, 0);
  EXPECT_FALSE(work.Begin(*picture));
  EXPECT_EQ(work.Copy(), nullptr);
  EXPECT_EQ(work.Part(), nullptr);
}

// Blocks back at their defaults are not in use, so Apply deletes them from the part instead of
// storing default blocks.
TEST_F(TextBkColorWorkTest, OkWithDefaultsRemovesBothBlocks) {
  Data().BkColorData0 = std::make_unique<TTextBkColorData>();
  Data().BkColorData0->FrameType = 3;
  Data().BkColorData1 = std::make_unique<TTextBkColorData>();
  ASSERT_TRUE(work.Begin(*part));
  EXPECT_TRUE(work.PartHadOtherPagesBlock());
  work.ResetBlocks();
  // Cleared so that the flags checked below can only come from Apply.
  part->changeFlags = 0;
  work.Apply(false, false);
  EXPECT_EQ(Data().BkColorData0, nullptr);
  EXPECT_EQ(Data().BkColorData1, nullptr);
  EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged);
}

TEST_F(TextBkColorWorkTest, OnlyTheCharactersAlphaKeepsThePage0Block) {
  ASSERT_TRUE(work.Begin(*part));
  // 128 << 24 sets the alpha of the text to half and leaves the background type at 0. That alone
  // is enough to keep the block.
  work.Block(false).BkTypeWord = 128u << 24;
  work.Apply(false, false);
  ASSERT_NE(Data().BkColorData0, nullptr);
  EXPECT_EQ(Data().BkColorData0->BkTypeWord, 128u << 24);
  EXPECT_EQ(Data().BkColorData1, nullptr);
  EXPECT_EQ(part->PageCount(), 1);
}

TEST_F(TextBkColorWorkTest, PerPageSettingsGiveASecondPageAndTheClickMode) {
  // Upper bits are set beforehand to show that Apply changes only the click mode: 0x30 becomes
  // 0x31 and later 0x30 again.
  part->anim.mouseModes = 0x30;
  ASSERT_TRUE(work.Begin(*part));
  work.Block(false).FrameType = 1;
  // Switching per-page settings on copies the page 0 block to the other pages, so they start with
  // the same frame. The fill set after this belongs to the other pages only.
  work.SwitchPerPage(true, false);
  EXPECT_EQ(work.Block(true).FrameType, 1);
  work.Block(true).BkTypeWord = 0xFF000001;
  work.Apply(true, true);
  ASSERT_NE(Data().BkColorData1, nullptr);
  EXPECT_EQ(Data().BkColorData1->FrameType, 1);
  EXPECT_EQ(Data().BkColorData1->BkTypeWord & 0xFFFF, 1u);
  EXPECT_EQ(Data().BkColorData0->BkTypeWord & 0xFFFF, 0u);
  EXPECT_EQ(part->PageCount(), 2);
  EXPECT_EQ(part->anim.mouseModes, 0x31);
  // Opened again and applied without the click: the mode goes, its upper bits stay.
  ASSERT_TRUE(work.Begin(*part));
  EXPECT_TRUE(work.PartHadOtherPagesBlock());
  EXPECT_TRUE(work.PartClicksToNextPage());
  work.Apply(true, false);
  EXPECT_EQ(part->anim.mouseModes, 0x30);
  EXPECT_EQ(part->PageCount(), 2);
}

TEST_F(TextBkColorWorkTest, SwitchingPerPageOffWhileTheOtherPagesShowKeepsTheirLook) {
  ASSERT_TRUE(work.Begin(*part));
  work.Block(false).ShadowLength = 3;
  work.Block(true).ShadowLength = 8;
  // The second argument tells whether the other pages are on show. If they are not, page 0 keeps
  // its length of 3; if they are, their block with length 8 replaces it, so the look on screen
  // does not jump.
  work.SwitchPerPage(false, false);
  EXPECT_EQ(work.Block(false).ShadowLength, 3);
  work.SwitchPerPage(false, true);
  EXPECT_EQ(work.Block(false).ShadowLength, 8);
}

TEST_F(TextBkColorWorkTest, ALoadedBackgroundLivesInTheCopyUntilOk) {
  const std::string path = Picture("Sky.png", 64, 16, qRgb(0, 0, 255));
  ASSERT_TRUE(work.Begin(*part));
  const std::optional<std::string> name = work.LoadBackground(path);
  ASSERT_EQ(name, "Sky");
  TObj* child = work.Copy()->children.NamedIgnoringCase("Sky");
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->hidden);
  EXPECT_EQ(child->width, 64);
  EXPECT_EQ(child->height, 16);
  // The 64x16 picture is scaled to 32 by 32: 64 * 0.5 and 16 * 2.
  EXPECT_DOUBLE_EQ(child->scaleX, 0.5);
  EXPECT_DOUBLE_EQ(child->scaleY, 2);
  EXPECT_DOUBLE_EQ(child->y, -20);
  EXPECT_TRUE(child->relativeScale);
  // The child is hidden but still listed, at position 2. That is the type the block is given
  // below.
  EXPECT_EQ(work.BackgroundItems(true),
            (std::vector<std::string>{"なし", "指定色で塗る", "Sky", "(背景の読込み)"}));
  EXPECT_TRUE(part->children.empty());
  // Cancel: the work ends and the part never had the child.
  work.End();
  EXPECT_TRUE(part->children.empty());
  ASSERT_TRUE(work.Begin(*part));
  ASSERT_EQ(work.LoadBackground(path), "Sky");
  work.Block(false).BkTypeWord = 0xFF000002;
  work.Block(false).BkObjName = "Sky";
  work.Apply(false, false);
  ASSERT_EQ(part->children.size(), 1u);
  EXPECT_EQ(part->children[0]->name, "Sky");
  EXPECT_TRUE(part->children[0]->hidden);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TextBkColorWorkTest, ABackgroundNamedLikeAChildInAnyCaseIsNotCopiedAgain) {
  TObj::CreateChild(*part, "sky", kindPicture, 0);
  const std::string path = Picture("Sky.png", 8, 8, qRgb(0, 255, 0));
  ASSERT_TRUE(work.Begin(*part));
  ASSERT_TRUE(work.LoadBackground(path));
  work.Block(false).BkTypeWord = 0xFF000002;
  // This spelling matches neither "sky" nor "Sky", so Apply must ignore case when it looks for a
  // child the part already has.
  work.Block(false).BkObjName = "SKY";
  work.Apply(false, false);
  EXPECT_EQ(part->children.size(), 1u);
}

TEST_F(TextBkColorWorkTest, ABackgroundFromAFileNamedZeroIsCopiedLikeAnyOther) {
  const std::string path = Picture("0.png", 8, 8, qRgb(0, 255, 0));
  ASSERT_TRUE(work.Begin(*part));
  // Part names do not start with a digit.
  ASSERT_EQ(work.LoadBackground(path), "_0");
  work.Block(false).BkTypeWord = 0xFF000002;
  // The block has to carry the name LoadBackground returned, not the name of the file, because the
  // child is looked up by it.
  work.Block(false).BkObjName = "_0";
  work.Apply(false, false);
  ASSERT_EQ(part->children.size(), 1u);
  EXPECT_EQ(part->children[0]->name, "_0");
}

// The extension picks the reader and the wording of the error, in either case of letters, as
// "Missing.BMP" shows. A file of a known type that cannot be read still gives a named child, 32
// wide, after one message. An unknown type gives a message but no child.
TEST_F(TextBkColorWorkTest, BackgroundFilesByTypeAndTheirErrors) {
  const std::string broken = dir / "Broken.png";
  {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.save(QString::fromStdString(dir / "Real.bmp"), "BMP");
  }
  std::FILE* f = std::fopen(broken.c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  std::FILE* bad = std::fopen((dir / "Bad.jpg").c_str(), "wb");
  std::fputs("neither", bad);
  std::fclose(bad);
  const struct {
    std::string path;
    std::optional<std::string> name;
    std::string error;
    int32_t width;
  } cases[] = {
      {dir / "Real.bmp", "Real", "", 4},
      {broken, "Broken", "PNGﾌｧｲﾙ\r" + broken + "\rの読み込みｴﾗｰが発生しました。", 32},
      {dir / "Bad.jpg", "Bad", "JPEGﾌｧｲﾙ\r" + dir / "Bad.jpg" + "\rの読み込みｴﾗｰが発生しました。", 32},
      {dir / "Missing.BMP", "Missing", "BMPﾌｧｲﾙ\r" + dir / "Missing.BMP" + "\rの読み込みｴﾗｰが発生しました。",
       32},
      {dir / "Notes.txt", std::nullopt, "ﾌｧｲﾙ\r" + dir / "Notes.txt" + "\rの読み込みｴﾗｰが発生しました。", 0},
      {std::string(QUILLORY_FIXTURES) + "/gif/cross.gif", "cross", "", -1},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    // Beginning again replaces the copy, so children loaded by an earlier case are not counted in
    // this one.
    ASSERT_TRUE(work.Begin(*part));
    EXPECT_EQ(work.LoadBackground(c.path), c.name) << c.path;
    if (c.error.empty()) {
      EXPECT_TRUE(ui.boxes.empty()) << c.path;
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u) << c.path;
      EXPECT_EQ(ui.boxes[0].text, c.error);
    }
    const size_t children = work.Copy()->children.size();
    EXPECT_EQ(children, c.name ? 1u : 0u) << c.path;
    // A width of -1 in the table means the size is not checked.
    if (c.name && c.width >= 0) {
      EXPECT_EQ(work.Copy()->children[0]->width, c.width) << c.path;
    }
  }
}

TEST_F(TextBkColorWorkTest, APartsFileGivesItsPartAndAPlainJpegAPicture) {
  {
    std::unique_ptr<TObj> stamp = TObj::CreateRoot("Board", kindPicture);
    stamp->width = 48;
    stamp->height = 24;
    TObj::CreateChild(*stamp, "Dot", kindPicture, 0);
    ASSERT_EQ(stamp->SaveDocument(dir / "Stamp.bhn", false, -1), DocSaveResult::Saved);
  }
  QImage photo(20, 10, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  ASSERT_TRUE(photo.save(QString::fromStdString(dir / "Photo.jpg"), "JPG"));
  ASSERT_TRUE(work.Begin(*part));
  // The root of the saved file becomes the child, under the name of the file instead of its own
  // name "Board", and it brings its size and its children with it.
  ASSERT_EQ(work.LoadBackground(dir / "Stamp.bhn"), "Stamp");
  TObj* stamp = work.Copy()->children.NamedIgnoringCase("Stamp");
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->width, 48);
  ASSERT_EQ(stamp->children.size(), 1u);
  EXPECT_EQ(stamp->children[0]->name, "Dot");
  ASSERT_EQ(work.LoadBackground(dir / "Photo.jpg"), "Photo");
  TObj* picture = work.Copy()->children.NamedIgnoringCase("Photo");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->kind, kindPicture);
  EXPECT_EQ(picture->width, 20);
  EXPECT_EQ(picture->height, 10);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(TextBkColorWorkTest, AForgottenPartIsNotWritten) {
  ASSERT_TRUE(work.Begin(*part));
  work.Block(false).FrameType = 1;
  // The root is passed, not the part itself: forgetting a part also covers the parts inside it.
  // Apply then has nothing to write to.
  work.ForgetPart(*root);
  EXPECT_EQ(work.Part(), nullptr);
  work.Apply(false, false);
  EXPECT_EQ(Data().BkColorData0, nullptr);
}

TEST_F(TextBkColorWorkTest, ThePreviewShowsTheBlockOfThePageChosen) {
  ASSERT_TRUE(work.Begin(*part));
  work.Block(false).BkTypeWord = 0xFF000001;
  work.Block(false).BkColor = 0xFFFF0000;
  work.Block(true).BkTypeWord = 0xFF000001;
  work.Block(true).BkColor = 0xFF0000FF;
  const auto [w, h] = work.PreviewExtent();
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 40);
  for (bool other : {false, true}) {
    // The zoom scales the image itself, so 120x40 at 0.5 gives 60x20.
    const std::unique_ptr<TImg> image = work.RenderPreview(other, 0.5);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 60);
    EXPECT_EQ(image->height(), 20);
    // A corner pixel lies on the background, away from the text.
    EXPECT_EQ(image->Row(1)[1], other ? 0xFF0000FFu : 0xFFFF0000u) << other;
  }
  // Without a fill the preview is white.
  work.ResetBlocks();
  EXPECT_EQ(work.RenderPreview(false, 1)->Row(1)[1], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quillory
