// Lesson pages: the step drill and the fill-in exercise made from a page with hiding parts, the slot
// pictures of each variant, the answer cards, the card order, the saved page driving the card set, and
// the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/Random.h"
#include "core/tests/Containertest.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "run/Actionpage.h"
#include "run/Services.h"
#include "script/Opcodes.h"
#include "script/tests/Scripttree.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::actionpage_test {
namespace {

using testing::ScriptTree;

// Pixels are 0xAARRGGBB; these four are fully opaque, while 0 is see-through.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlack = 0xFF000000;
// Positions count from the centre, so x runs from -200 to 200 and y from -150 to 150.
constexpr int32_t kW = 400, kH = 300;

// The run slot as far as the generator and the generated scripts reach it.
class CardRun final : public NullRunServices {
 public:
  // Commands are only recorded, as "group:command:caller" with "-" for no caller; no card is moved
  // or hidden by them.
  void CardCommand(TObj& group, const std::string& command, TObj* caller) override {
    commands.push_back(group.name + ":" + command + ":" + (caller ? caller->name : "-"));
  }
  void ShowPart(TObj& part) override { shown.push_back(part.name); }
  void RestoreSlotLabels(TObj& group) override { restored.push_back(group.name); }
  std::vector<std::string> commands, shown, restored;
};

// A picture part of `w` x `h` whose page 0 is `page0` and, when given, whose page 1 is `page1`.
TObj& Picture(TObj& parent, const std::string& name, int32_t w, int32_t h, const TImg& page0,
              const TImg* page1 = nullptr) {
  // The parent owns the part, so the returned reference lives as long as the part stays in the
  // tree.
  TObj& part = *TObj::CreateChild(parent, name, kindPicture, -1);
  part.width = w;
  part.height = h;
  KindTable(kindPicture).SetPageImage(*part.kindData, 0, page0, nullptr);
  if (page1 != nullptr) {
    // The page has to exist before a picture can be set on it; a new part starts with page 0 only.
    part.InsertPage(1, "", -1);
    KindTable(kindPicture).SetPageImage(*part.kindData, 1, *page1, nullptr);
  }
  return part;
}

std::unique_ptr<TImg> Filled(int32_t w, int32_t h, uint32_t colour) {
  auto image = std::make_unique<TImg>(w, h);
  image->Fill(colour);
  return image;
}

// Page `page` of a picture part as a picture of the part's size.
std::unique_ptr<TImg> PagePicture(TObj& part, int32_t page) {
  TVFile* stream = dynamic_cast<TImageObjData*>(part.kindData.get())->GetPageImageStream(page, false);
  const TRect place = TImg(part.width, part.height).placeRect();
  // A page without a stored picture reads as a blank image of the part's size, so callers can
  // compare pixels without a null check.
  if (stream == nullptr) return std::make_unique<TImg>(part.width, part.height);
  return TImg::CreateFromStreamRegion(stream, place, place);
}

// The pixel at column x, row y counted from the image's top-left corner.
uint32_t At(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

class LessonPageTest : public ::testing::Test {
 protected:
  // Other suites of this program rely on text parts without kind data: the text kind goes back after.
  static void SetUpTestSuite() {
    RegisterImageKinds();
    // Read before RegisterTextKind replaces the entry; taken afterwards, it would hold the new
    // handlers and the teardown would restore nothing.
    savedTextKind = KindTable(kindText);
    RegisterTextKind();
  }
  static void TearDownTestSuite() { RegisterKind(kindText, savedTextKind); }
  static inline KindHandlers savedTextKind;
  void SetUp() override {
    // The root stands for the open page container. Its size is set before the engine gets it,
    // because the expected button and card positions are computed from kW and kH.
    root().width = kW;
    root().height = kH;
    engine.Container = &root();
  }
  TObj& root() { return *tree.root; }

  // A hiding part: a cover of `colour` on page 0, open (transparent) on page 1, back to page 0 when shown,
  // next page on a click.
  TObj& HidingPart(const std::string& name, int32_t w, int32_t h, uint32_t colour, double x = 0,
                   double y = 0) {
    // Never painted, so page 1 shows what lies beneath.
    TImg open(w, h);
    TObj& part = Picture(root(), name, w, h, *Filled(w, h, colour), &open);
    // These two values together with the second page are what IsHidingPart looks for; changing one
    // of them here would leave the exercises without answers to work on.
    part.anim.autoZeroPage = 1;
    part.anim.mouseModes = 1;
    part.SetX(x);
    part.SetY(y);
    return part;
  }
  // The children of the container placed on its current page, by name prefix.
  std::vector<TObj*> OnPage(const std::string& prefix) {
    std::vector<TObj*> found;
    if (const PlacementList* list = root().PageList(root().pageIndex))
      for (const auto& k : *list)
        if (k->part->name.rfind(prefix, 0) == 0) found.push_back(k->part);
    return found;
  }
  // Returns "?" for a button without a label, so a wrong structure shows up as a failed text
  // comparison and not as a crash.
  static std::string Caption(TObj& button) {
    TObj* label = button.FindByPath("BtnLabel");
    if (label == nullptr) return "?";
    auto* text = dynamic_cast<TTextObjData*>(label->kindData.get());
    const std::u16string& t = text->GetText();
    return QString::fromStdU16String(t).toStdString();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.boxes) texts.push_back(box.text);
    return texts;
  }

  // Declaration order matters: runSlot takes the address of run, and generator refers to engine,
  // so each must come after what it uses. Destruction runs in reverse, which removes the slot and
  // the generator first.
  ScriptTree tree;
  CardRun run;
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  testing::RecordingUiHost ui;
  TKRExeDM engine;
  TActionPage generator{engine};
};

// --- Hiding parts ---

struct HidingCase {
  // One part to build and the verdict expected for it: the page count and two animation bytes go
  // in, and `hiding` is the answer for both the single check and the page search.
  const char* name;
  int32_t pages;
  uint8_t autoZero;
  uint8_t mouse;
  bool hiding;
};

TEST_F(LessonPageTest, OnlyPartsThatCloseAgainAndOpenOnTheMouseHide) {
  // A part hides with at least two pages, autoZeroPage set and mouse mode 1 or 2. The last case
  // shows that the whole byte counts: 0x11 has 1 in its low half and is still refused.
  const HidingCase cases[] = {{"click", 2, 1, 1, true},
                              {"while pressed", 3, 1, 2, true},
                              {"one page", 1, 1, 1, false},
                              {"autozeropage off", 2, 0, 1, false},
                              {"mouse mode 3", 2, 1, 3, false},
                              {"mouse mode 0", 2, 1, 0, false},
                              {"parent mode set", 2, 1, 0x11, false}};
  for (const HidingCase& c : cases) {
    TObj& part = *TObj::CreateChild(root(), "P", kindControl, -1);
    // Starts at 1 because a new part already has page 0.
    for (int32_t p = 1; p < c.pages; ++p) part.InsertPage(p, "", -1);
    part.anim.autoZeroPage = c.autoZero;
    part.anim.mouseModes = c.mouse;
    EXPECT_EQ(TActionPage::IsHidingPart(part), c.hiding) << c.name;
    EXPECT_EQ(generator.FindHidingParts().size(), c.hiding ? 1u : 0u) << c.name;
    // Without this, a hiding part from one case would still be counted by FindHidingParts in the
    // next.
    TObj::Destroy(&part);
  }
}

// --- Step drill ---

TEST_F(LessonPageTest, StepDrillWithoutHidingPartsOnlyTellsTheUser) {
  EXPECT_EQ(generator.StepDrill(), LessonPageResult::NoHidingParts);
  // The drill refuses before it touches the container: still one page and no children. FillIn
  // differs here, as it goes on and makes a page with buttons.
  EXPECT_EQ(root().PageCount(), 1);
  EXPECT_TRUE(root().children.empty());
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "隠す部品が見つかりません。\r隠すペンや透明ペンで答えを隠す部品を作成して下さい。\r"
                "隠すペンはクリックで次ページと表示開始時に先頭に戻る部品を作成します。"}));
}

// Checks the new page, then each button's caption, script, look and place. The expected row is
// recomputed from the real button widths, since these depend on the label's font.
TEST_F(LessonPageTest, StepDrillAddsAPageWithSixCentredStepButtons) {
  HidingPart("Cover", 40, 20, kRed);
  ASSERT_EQ(generator.StepDrill(), LessonPageResult::Made);
  ASSERT_EQ(root().PageCount(), 2);
  EXPECT_EQ(root().pageIndex, 1);
  // The cover is placed on the new page as well, so the start page and the drill page share one
  // part.
  EXPECT_EQ(OnPage("Cover").size(), 1u) << "the new page shows the same hiding part";
  const std::vector<TObj*> buttons = OnPage("Btn");
  ASSERT_EQ(buttons.size(), 6u);
  const char* steps[] = {"0", "20", "40", "60", "80", "100"};
  // Five units before the first button and after each one: six buttons 50 wide would give 5 + 6 *
  // 55 = 335.
  int64_t total = 5;
  for (const TObj* b : buttons) total += b->width + 5;
  // Whole-number division comes first: with a total of 335 this is 65 / 2 - 200 = 32 - 200 = -168.
  // A button 50 wide would then be centred at 25 - 168 = -143.
  double left = (kW - total) / 2 - kW / 2;
  for (size_t i = 0; i < 6; ++i) {
    TObj& b = *buttons[i];
    EXPECT_EQ(Caption(b), std::string(steps[i]) + "%");
    EXPECT_EQ(b.scriptData.script, "if(@d){@@Set(\"Card\",\"Step" + std::string(steps[i]) + "\");}\r\n");
    EXPECT_EQ(b.kind, kindTable);
    EXPECT_EQ(b.alpha, 192);
    EXPECT_EQ(b.anim.mouseModes, 2);
    EXPECT_EQ(b.anim.dragFlags & 0x0F, 0);
    TObj& label = *b.FindByPath("BtnLabel");
    EXPECT_EQ(b.width, 20 + label.width) << "edge 10 on each side";
    EXPECT_EQ(b.height, label.height + 20);
    EXPECT_EQ(b.x, b.width / 2 + left) << i;
    // The row lies one page button height in from the container's edge at y = -kH / 2.
    EXPECT_EQ(b.y, engine.GetButtonHeightInPage() + b.height / 2 - kH / 2) << i;
    left += b.width + 5;
  }
  EXPECT_EQ(run.shown.size(), 6u);
}

// --- Page limit ---

TEST_F(LessonPageTest, AFullContainerIsLeftAsItWas) {
  // Kept by reference so that the end of the loop can prove the very same part is still placed,
  // with its two pages, and was not swapped for a copy.
  TObj& cover = HidingPart("Cover", 40, 20, kRed);
  while (root().PageCount() < 1000) root().InsertPage(root().PageCount(), "", -1);
  // Both commands must refuse at 1000 pages. They run on the same container, so the second one
  // also shows that the first left nothing behind.
  for (const bool drill : {true, false}) {
    ui.boxes.clear();
    const LessonPageResult result = drill ? generator.StepDrill() : generator.FillIn(1, {});
    EXPECT_EQ(result, LessonPageResult::PageLimit);
    EXPECT_EQ(root().PageCount(), 1000);
    EXPECT_EQ(root().pageIndex, 0);
    EXPECT_EQ(OnPage("").size(), 1u) << "no button, slot or card on the start page";
    EXPECT_EQ(OnPage("Cover").front(), &cover);
    EXPECT_EQ(cover.PageCount(), 2);
    // Only the last box is compared, so earlier messages would not matter.
    EXPECT_EQ(Messages().back(), kLessonPageLimitText);
  }
}

// --- Fill-in exercise ---

TEST_F(LessonPageTest, FillInWithoutHidingPartsMakesThePageWithTheButtonsOnly) {
  for (const bool shuffle : {true, false}) {
    // A successful FillIn leaves its new page current, so the second round has to go back to the
    // start page or it would begin on a page that already has buttons.
    root().GoToPagePos(nullptr, -1, 0);
    ui.boxes.clear();
    LessonPageOptions options;
    options.addShuffle = shuffle;
    // Unlike the step drill, the exercise still reports Made here, after telling the user that
    // only the buttons are created.
    EXPECT_EQ(generator.FillIn(1, options), LessonPageResult::Made);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "穴埋め問題になる隠す部品が見つかりません。\r隠すペンや透明ペンで答えを隠す部品を"
                  "作成して下さい。\r操作ボタンのみを作成します。"}));
    // Placement order is the order of creation, with シャッフル last, although it stands leftmost on
    // the page. The captions are therefore checked before sorting by x.
    std::vector<TObj*> buttons = OnPage("Btn");
    std::vector<std::string> captions;
    for (TObj* b : buttons) captions.push_back(Caption(*b));
    const std::vector<std::string> made = shuffle ? std::vector<std::string>{"答え", "もう一度", "シャッフル"}
                                                  : std::vector<std::string>{"答え", "もう一度"};
    EXPECT_EQ(captions, made);
    EXPECT_TRUE(OnPage("Image").empty());
    // Right-aligned row: シャッフル, 答え, もう一度, the last right edge 10 inside the container's.
    std::sort(buttons.begin(), buttons.end(), [](TObj* a, TObj* b) { return a->x < b->x; });
    EXPECT_EQ(Caption(*buttons.back()), "もう一度");
    // x is the button's centre, so half the width is added to reach its right edge: 200 - 10 =
    // 190.
    EXPECT_EQ(buttons.back()->x + buttons.back()->width / 2, kW / 2 - 10);
    if (shuffle) {
      EXPECT_EQ(Caption(*buttons.front()), "シャッフル");
    }
    EXPECT_EQ(buttons[0]->alpha, 192);
  }
}

TEST_F(LessonPageTest, ThreeHiddenAnswersBecomeSlotsAndShuffledCards) {
  // Three covers with different colours and widths, so that slots and cards of different sizes are
  // made; the shared prefix lets OnPage collect them together.
  HidingPart("Ans", 40, 20, kRed, -100, 50);
  HidingPart("Ans1", 30, 20, kBlue, 0, 50);
  HidingPart("Ans2", 20, 20, kGreen, 100, 50);
  // A fixed clock lets the test ask CardOrderSeed again further down and expect the seed that the
  // generator used.
  tree.clock.wallSeconds = 1700000000;
  ASSERT_EQ(generator.FillIn(1, {}), LessonPageResult::Made);
  // The start page keeps its hiding parts; the new page has copies as slotParts.
  EXPECT_EQ(root().PageList(0)->size(), 3u);
  const std::vector<TObj*> slotParts = OnPage("Ans");
  ASSERT_EQ(slotParts.size(), 3u);
  for (TObj* s : slotParts) {
    // The copies carry names of their own that still begin with "Ans". The cards refer to slots by
    // these names, so the originals on the start page cannot be meant.
    EXPECT_FALSE(s->name == "Ans" || s->name == "Ans1" || s->name == "Ans2") << s->name;
    EXPECT_EQ(s->kind, kindPicture);
    EXPECT_EQ(s->PageCount(), 2);
    EXPECT_EQ(s->anim.mouseModes, 0);
    EXPECT_EQ(s->anim.autoZeroPage, 1);
  }
  const std::vector<TObj*> cards = OnPage("Image");
  ASSERT_EQ(cards.size(), 3u);
  const std::vector<TObj*> buttons = OnPage("Btn");
  ASSERT_EQ(buttons.size(), 3u);
  // 答え is created first and is therefore at index 0. The cards line up with its edge.
  TObj& answer = *buttons[0];
  int64_t total = 5;
  for (const TObj* b : buttons) total += b->width + 5;
  // Width left over beside the button row. The three cards divide it into four parts: with D =
  // 150, places 0, 1 and 2 give offsets 37, 75 and 112, so x is -163, -125 and -88.
  const int64_t D = kW - total;
  // Replays the generator's shuffle: the same seed followed by the same number of cards gives the
  // same places. Another Rand15 draw between these two lines would break the match.
  SeedRand15(TActionPage::CardOrderSeed());
  const std::vector<int32_t> places = TActionPage::CardPlaces(3);
  for (size_t i = 0; i < 3; ++i) {
    TObj& card = *cards[i];
    EXPECT_EQ(card.x, -kW / 2 + (places[i] + 1) * D / 4) << i;
    EXPECT_EQ(card.y, answer.y - answer.height / 2 + card.height / 2) << i;
    EXPECT_EQ(card.anim.mouseModes, 1);
    // The pairing of answer and slot lives in this script: card i names slot i in its text,
    // however the cards are shuffled on the page.
    EXPECT_EQ(card.scriptData.script,
              "@r,@t=\"BoxAnser_" + slotParts[i]->name +
                  "\";\r\nif(@r){@@Set(\"Card\",\"Show\");}else{@@Set(\"Card\",\"Hide\");}\r\n");
    EXPECT_EQ(card.text, "BoxAnser_" + slotParts[i]->name) << "the script ran once";
  }
  EXPECT_EQ(run.restored, std::vector<std::string>{"Board"});
  EXPECT_EQ(run.shown.size(), 3u);
  // The edit hub hears of the buttons, then the slots, then the cards, each added on all pages.
  std::vector<std::string> added;
  // Keeps the calls that end in ":-1:none", which is 8 characters long; the size test comes first
  // so that the subtraction cannot wrap around.
  for (const std::string& call : tree.services.log.Starting({"added-removed:none:"}))
    if (call.size() > 12 && call.compare(call.size() - 8, 8, ":-1:none") == 0) added.push_back(call);
  std::vector<std::string> expected;
  for (const auto* list : {&buttons, &slotParts, &cards})
    for (const TObj* part : *list) expected.push_back("added-removed:none:" + part->name + ":-1:none");
  EXPECT_EQ(added, expected);
}

TEST_F(LessonPageTest, ButtonsWiderThanTheContainerStayCentredAndCardsSpreadWithTheNegativeRoom) {
  // Far narrower than the button row, so the usual right-aligned layout has no room.
  root().width = 60;
  HidingPart("S", 10, 10, kRed);
  ASSERT_EQ(generator.FillIn(1, {}), LessonPageResult::Made);
  const std::vector<TObj*> buttons = OnPage("Btn");
  int64_t total = 5;
  for (const TObj* b : buttons) {
    total += b->width + 5;
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(b->y, 0);
  }
  // The case is only meaningful when the row really is wider than the container, so the test stops
  // here if it is not.
  ASSERT_LT(60 - total, 0);
  TObj& card = *OnPage("Image").at(0);
  // One card at place 0 gives (0 + 1) * D / 2 with D negative: a total of 260 would mean D = -200
  // and x = -130, outside the container. The formula is used as it stands, without a limit.
  EXPECT_EQ(card.x, -30 + (60 - total) / 2);
}

TEST_F(LessonPageTest, AfterAllCorrectEverySlotChangesTogether) {
  HidingPart("A", 20, 20, kRed, -50, 0);
  HidingPart("B", 20, 20, kRed, 50, 0);
  for (const bool afterAll : {false, true}) {
    // Each round starts from the page with the original covers, since the previous exercise is
    // still the current page.
    root().GoToPagePos(nullptr, -1, 0);
    LessonPageOptions options;
    options.changeAfterAll = afterAll;
    generator.FillIn(1, options);
    // The option reaches the slots as stepAnim, 1 when they are to change together and 0
    // otherwise.
    for (TObj* slot : OnPage("A")) EXPECT_EQ(slot->anim.stepAnim, afterAll ? 1 : 0);
  }
}

// --- Cards: what lies under the cover ---

TEST_F(LessonPageTest, ACardKeepsOnlyWhatLayUnderTheCover) {
  // A blue page picture under a cover whose left half hides and right half is see-through.
  Picture(root(), "Back", kW, kH, *Filled(kW, kH, kBlue));
  // FillRect counts from the image's centre, so this rectangle paints columns 0 to 9 and leaves 10
  // to 19 clear.
  TImg cover(20, 10);
  cover.FillRect({-10, -5, 0, 5}, kRed);
  TImg open(20, 10);
  TObj& hiding = Picture(root(), "Hide", 20, 10, cover, &open);
  hiding.anim.autoZeroPage = 1;
  hiding.anim.mouseModes = 2;
  // Variant 6 neither fills nor frames its slots; the card's picture is checked on its own below.
  ASSERT_EQ(generator.FillIn(6, {}), LessonPageResult::Made);
  const std::vector<TObj*> cards = OnPage("Image");
  ASSERT_EQ(cards.size(), 1u);
  TObj& card = *cards[0];
  ASSERT_EQ(card.width, 20);
  ASSERT_EQ(card.height, 10);
  auto picture = PagePicture(card, 0);
  // The card shows the blue page and none of the cover's red: its pixels come from beneath the
  // cover, and the cover only decides which of them stay.
  for (int32_t x = 0; x < 20; ++x)
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(At(*picture, x, y), x < 10 ? kBlue : 0u) << x << "," << y;
}

TEST_F(LessonPageTest, KeepUnderCoverClearsOnlyWhereTheCoverIsClear) {
  TImg picture(4, 1), cover(4, 1);
  picture.Fill(kGreen);
  cover.pixels()[1] = kRed;
  // Alpha 1 is nearly invisible but still counts as cover, so the test is for alpha above zero and
  // not for full opacity.
  cover.pixels()[2] = 0x01000000;
  TActionPage::KeepUnderCover(picture, cover);
  EXPECT_EQ(std::vector<uint32_t>(picture.pixels(), picture.pixels() + 4),
            (std::vector<uint32_t>{0, kGreen, kGreen, 0}));
  TImg clear(4, 1);
  // The call works in place and has cleared two pixels, so the picture is painted again before the
  // next check.
  picture.Fill(kGreen);
  TActionPage::KeepUnderCover(picture, clear);
  EXPECT_EQ(At(picture, 0, 0), kGreen) << "a cover without visible pixels keeps the whole picture";
}

TEST_F(LessonPageTest, ARotatedCoverGivesAnUprightCardOfTheWholeRectangle) {
  // The page is red left of the centre and blue right of it; a 40 x 20 cover turned a quarter turn
  // stands over the centre, its corners see-through.
  Picture(root(), "Left", kW / 2, kH, *Filled(kW / 2, kH, kRed)).SetX(-kW / 4);
  Picture(root(), "Right", kW / 2, kH, *Filled(kW / 2, kH, kBlue)).SetX(kW / 4);
  TImg cover(40, 20);
  // Paints only the middle 20 x 10 of the 40 x 20 cover. An upright cover like this would cut the
  // card down to that middle.
  cover.FillRect({-10, -5, 10, 5}, kBlack);
  TImg open(40, 20);
  TObj& hiding = Picture(root(), "Hide", 40, 20, cover, &open);
  hiding.anim.autoZeroPage = 1;
  hiding.anim.mouseModes = 1;
  // The slot and its card keep this angle, while width and height stay those of the unturned part:
  // 40 x 20, not 20 x 40.
  hiding.SetAngle(std::numbers::pi / 2);
  ASSERT_EQ(generator.FillIn(6, {}), LessonPageResult::Made);
  TObj& card = *OnPage("Image").at(0);
  EXPECT_EQ(card.angle, std::numbers::pi / 2);
  ASSERT_EQ(card.width, 40);
  ASSERT_EQ(card.height, 20);
  auto picture = PagePicture(card, 0);
  // Turned back upright, the left side of the page (red) lies along the top, even in the corners.
  for (const int32_t x : {1, 20, 38}) {
    EXPECT_EQ(At(*picture, x, 1), kRed) << x;
    EXPECT_EQ(At(*picture, x, 18), kBlue) << x;
  }
}

// --- Groups ---

struct GroupCase {
  const char* name;
  // Put in the cover's middle pixel only; the alpha byte decides whether it counts, and the other
  // three bytes form the group.
  uint32_t centre;
  const char* groupLine;  // "" when none
};

TEST_F(LessonPageTest, OnlyANonBlackVisibleCentreMakesAGroup) {
  // The alpha byte is dropped from the result and the number is written without leading zeros, so
  // 0x80000010 gives 0x10. Black with full alpha and any colour with zero alpha give no group
  // line.
  const GroupCase cases[] = {{"red ink", kRed, "Group=0xff0000;\r\n"},
                             {"dark blue", 0x80000010, "Group=0x10;\r\n"},
                             {"black ink", kBlack, ""},
                             {"transparent centre", 0x00FF0000, ""}};
  for (const GroupCase& c : cases) {
    TImg cover(5, 3);
    cover.Fill(kGreen);
    // Row 1, column 2 of a 5 x 3 image, index 7. All other pixels are green, so reading a
    // neighbour would show up as a different group.
    cover.pixels()[1 * 5 + 2] = c.centre;
    const int64_t group = TActionPage::GroupColour(cover);
    EXPECT_EQ(TActionPage::CardScript("S", group),
              std::string("@r,@t=\"BoxAnser_S\";\r\n") + c.groupLine +
                  "if(@r){@@Set(\"Card\",\"Show\");}else{@@Set(\"Card\",\"Hide\");}\r\n")
        << c.name;
  }
}

// The group line depends on the option: the exercise with three answers uses a red cover too, and
// its card script has no such line under the default options.
TEST_F(LessonPageTest, GroupBoxGivesRedCardsTheirColour) {
  HidingPart("Red", 20, 20, kRed);
  LessonPageOptions options;
  options.useGroup = true;
  generator.FillIn(1, options);
  const std::string script = OnPage("Image").at(0)->scriptData.script;
  EXPECT_NE(script.find("\r\nGroup=0xff0000;\r\n"), std::string::npos) << script;
}

// --- Slot pictures ---

struct SlotCase {
  // What a variant number means for the pictures: whether the inside is painted with the page
  // background, whether there is a frame, and whether the second page goes without it.
  int32_t variant;
  bool fill, frame, unframedSecond;
};

TEST_F(LessonPageTest, SlotPicturesOfEachVariant) {
  const SlotCase cases[] = {{1, true, true, false},  {2, true, true, true},  {3, true, false, false},
                            {4, false, true, false}, {5, false, true, true}, {6, false, false, false}};
  constexpr uint32_t kBackground = 0x123456;
  for (const SlotCase& c : cases) {
    // An 8 x 8 cover: red with a transparent pixel at (3, 3).
    TImg cover(8, 8);
    cover.Fill(kRed);
    // This hole must stay see-through in all six variants, filled or not, because a slot keeps the
    // shape of its cover.
    cover.Row(3)[3] = 0;
    std::unique_ptr<TImg> page0, page1;
    TActionPage::MakeSlotPictures(cover, FillInVariantOf(c.variant), kBackground, page0, page1);
    // The background comes without alpha, so a filled inside is expected as 0xFF123456; an
    // unfilled one keeps the cover's red.
    const uint32_t inside = c.fill ? 0xFF000000 | kBackground : kRed;
    for (int32_t page = 0; page < 2; ++page) {
      const TImg& image = page == 0 ? *page0 : *page1;
      const bool framed = c.frame && !(page == 1 && c.unframedSecond);
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
          // Distance to the nearest edge: (0, 5) gives 0, (1, 4) gives 1 and (3, 4) gives 3. A
          // framed picture has a clear outermost ring, two black rings and then the inside.
          const int32_t ring = std::min(std::min(x, y), std::min(7 - x, 7 - y));
          // The hole at (3, 3) is on ring 3, so the frame rules below never apply to it.
          uint32_t expected = x == 3 && y == 3 ? 0 : inside;
          if (framed && ring == 0) expected = 0;
          if (framed && (ring == 1 || ring == 2)) expected = kBlack;
          EXPECT_EQ(At(image, x, y), expected)
              << "variant " << c.variant << " page " << page << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(LessonPageTest, AnEmptyCoverIsPaintedWhole) {
  // A cover with no visible pixel gives no shape to fill, so the whole rectangle is painted, and
  // the background becomes opaque: 0x00FFFFFF turns into 0xFFFFFFFF.
  TImg cover(4, 4);
  std::unique_ptr<TImg> page0, page1;
  TActionPage::MakeSlotPictures(cover, FillInVariantOf(3), 0x00FFFFFF, page0, page1);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(page0->pixels()[i], 0xFFFFFFFFu) << i;
}

TEST_F(LessonPageTest, SlotsTakeTheirPicturesAndTheSecondPageOnlyWhenAsked) {
  for (const bool twoPages : {true, false}) {
    root().GoToPagePos(nullptr, -1, 0);
    // The cover is made in the first round only; in the second one it is found again on the start
    // page.
    if (OnPage("S").empty()) HidingPart("S", 10, 10, kRed);
    LessonPageOptions options;
    options.twoPageSlots = twoPages;
    generator.FillIn(2, options);
    TObj& slot = *OnPage("S").at(0);
    // With a single page there is nothing to return from, so autoZeroPage goes off together with
    // the second page.
    EXPECT_EQ(slot.PageCount(), twoPages ? 2 : 1);
    EXPECT_EQ(slot.anim.autoZeroPage, twoPages ? 1 : 0);
    auto page0 = PagePicture(slot, 0);
    // In a 10 x 10 slot, (0, 0) is on the clear outer ring, (1, 1) on the black frame and (5, 5)
    // inside it.
    EXPECT_EQ(At(*page0, 0, 0), 0u);
    EXPECT_EQ(At(*page0, 1, 1), kBlack);
    EXPECT_EQ(At(*page0, 5, 5), 0xFFFFFFFF) << "painted with the page background";
    if (!twoPages) continue;
    auto page1 = PagePicture(slot, 1);
    EXPECT_EQ(At(*page1, 0, 0), 0xFFFFFFFF) << "variant 2: the second page has no frame";
  }
}

// --- Card order ---

TEST_F(LessonPageTest, CardOrderFillsTheNextFreePlace) {
  SeedRand15(12345);
  std::vector<int32_t> draws;
  // Taken from the same seed that is set again before CardPlaces, so draws[i] is the place card i
  // asked for first.
  for (int i = 0; i < 5; ++i) draws.push_back(Rand15() % 5);
  SeedRand15(12345);
  const std::vector<int32_t> places = TActionPage::CardPlaces(5);
  // Every place once, and each card at its draw or the first free place after it.
  std::vector<bool> seen(5, false);
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_FALSE(seen[places[i]]);
    seen[places[i]] = true;
    // Walks from the drawn place to the final one; each place passed on the way must belong to an
    // earlier card, otherwise the card skipped a free one.
    for (int32_t p = draws[i]; p != places[i]; p = (p + 1) % 5)
      EXPECT_TRUE(std::find(places.begin(), places.begin() + i, p) != places.begin() + i) << i;
  }
  EXPECT_TRUE(TActionPage::CardPlaces(0).empty());
  EXPECT_EQ(TActionPage::CardPlaces(1), std::vector<int32_t>{0});
}

// --- The saved page, opened again and run ---

TEST_F(LessonPageTest, TheSavedPageOpensEqualAndItsButtonsDriveTheCardSet) {
  HidingPart("Ans", 20, 20, kRed, -50, 0);
  HidingPart("Ans1", 20, 20, kBlue, 50, 0);
  ASSERT_EQ(generator.FillIn(1, {}), LessonPageResult::Made);
  // もう一度 runs at once; each card runs once and, not shown on a running board, asks to be hidden.
  EXPECT_EQ(run.commands,
            (std::vector<std::string>{"Board:Move:Btn1", "Board:Hide:Image", "Board:Hide:Image1"}));
  testing::TempDir dir;
  ASSERT_EQ(root().SaveDocument(dir / "lesson.krb", false, -1), DocSaveResult::Saved);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(dir / "lesson.krb");
  ASSERT_EQ(opened->PageCount(), 2);
  // Children of both pages are compared, the original covers as well as the generated buttons,
  // slots and cards, each found again by its unique name.
  for (const auto& child : root().children) {
    TObj* copy = opened->FindByPath(child->name);
    ASSERT_NE(copy, nullptr) << child->name;
    EXPECT_EQ(copy->kind, child->kind) << child->name;
    EXPECT_EQ(copy->scriptData.script, child->scriptData.script) << child->name;
    EXPECT_EQ(copy->PageCount(), child->PageCount()) << child->name;
    EXPECT_EQ(copy->x, child->x) << child->name;
    EXPECT_EQ(copy->y, child->y) << child->name;
    EXPECT_EQ(copy->alpha, child->alpha) << child->name;
    EXPECT_EQ(copy->anim.stepAnim, child->anim.stepAnim) << child->name;
  }
  // Pressed (value 1), each button sends its command to the container's card set.
  run.commands.clear();
  for (const char* name : {"Btn", "Btn1", "Btn2"}) {
    TObj& button = *opened->FindByPath(name);
    // The scripts begin with if(@d), so without this value the button would send nothing.
    button.dataLines = {"1"};
    // Compiles without running, so that Execute below is the only source of the recorded command.
    CompilePart(button, false);
    // The script's one statement (an "if" runs its block itself).
    CodeWalker walker(button.scriptData.code);
    const auto statement = walker.Next();
    ASSERT_TRUE(statement.has_value()) << name;
    // Runs the opened copy's button, and the command reaches its own container, also named Board.
    // もう一度 sends Move1 when pressed, whereas its first run during generation sent Move.
    tree.interp.Execute(button, static_cast<int32_t>(*statement), {}, ExecCause::Compiled);
  }
  EXPECT_EQ(run.commands,
            (std::vector<std::string>{"Board:Anser:Btn", "Board:Move1:Btn1", "Board:Shuffle:Btn2"}));
}

// --- The form ---

class LessonPageFormTest : public LessonPageTest {
 protected:
  void SetUp() override {
    LessonPageTest::SetUp();
    // The form takes its engine from this global, so it is set after the base has given the engine
    // its container, and cleared in TearDown before the fixture and its engine are destroyed.
    InstallExeDM(&engine);
  }
  void TearDown() override { InstallExeDM(nullptr); }
  template <typename T>
  static T* Find(QWidget* form, const char* name) {
    // A missing widget is reported by its name and still returned as null.
    T* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
};

TEST_F(LessonPageFormTest, ControlsTextsAndEnabling) {
  int shows = 0;
  // Stands in for the modal loop: the form is alive while this runs, and the returned number is
  // its result. Since the function returns a value, only EXPECT checks can be used inside, as
  // gtest's ASSERT needs a void function.
  ui.onShowModal = [&](platform::WindowId id) {
    ++shows;
    auto* form = reinterpret_cast<QWidget*>(id);
    EXPECT_EQ(form->windowTitle().toStdString(), "教材ページ作成");
    EXPECT_EQ(Find<QPushButton>(form, "BoxAnser15Btn")->text().toStdString(),
              "穴埋め問題２ (正解時に枠線を消します、塗りあり）");
    EXPECT_EQ(Find<QPushButton>(form, "CloseBtn")->text().toStdString(), "キャンセル");
    EXPECT_EQ(form->focusWidget(), Find<QPushButton>(form, "CloseBtn"));
    EXPECT_FALSE(Find<QCheckBox>(form, "UseGroupCBox")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(form, "AddShuffleBtnCBox")->isChecked());
    EXPECT_TRUE(Find<QPlainTextEdit>(form, "Memo1")->isReadOnly());
    auto* twoPages = Find<QCheckBox>(form, "Use2PageAnserCBox");
    EXPECT_TRUE(twoPages->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(form, "Use2PageAnserAffertAllCBox")->isEnabled());
    // Without a second slot page there is nothing to change to on a correct answer, so two
    // exercise buttons and the box for changing all slots together are switched off; the others
    // stay usable.
    twoPages->click();
    for (const char* name : {"BoxAnser15Btn", "BoxAnser35Btn"})
      EXPECT_FALSE(Find<QPushButton>(form, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QCheckBox>(form, "Use2PageAnserAffertAllCBox")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(form, "BoxAnser1Btn")->isEnabled());
    twoPages->click();
    EXPECT_TRUE(Find<QPushButton>(form, "BoxAnser35Btn")->isEnabled());
    // One form at a time: command 70 does nothing while this one is open.
    EXPECT_NE(OpenLessonPageForm(), 0);
    ShowLessonPageForm();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &escape);
    // Read straight after the key event, which is delivered synchronously, so the button's result
    // is already set.
    const int result = static_cast<QDialog*>(form)->result();
    EXPECT_EQ(result, 5) << "Esc presses キャンセル";
    return result;
  };
  ShowLessonPageForm();
  EXPECT_EQ(shows, 1);
  // Zero after closing shows that the mark for an open form was taken back and the form can be
  // opened again.
  EXPECT_EQ(OpenLessonPageForm(), 0);
  EXPECT_EQ(root().PageCount(), 1) << "キャンセル makes nothing";
}

// The form reads as it opens and with the two-page slots switched off, which disables two of its buttons.
TEST_F(LessonPageFormTest, TheFormCanBeReadAsItShows) {
  ui.onShowModal = [&](platform::WindowId id) {
    auto* form = reinterpret_cast<QDialog*>(id);
    // The recording host does not show the window itself, so the test does and waits until it is
    // exposed before the layout is judged.
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(testing::LayoutFaults(*form), std::vector<std::string>{});
    // Checked a second time because the disabled state changes how the form is drawn.
    Find<QCheckBox>(form, "Use2PageAnserCBox")->click();
    EXPECT_EQ(testing::LayoutFaults(*form), std::vector<std::string>{});
    return 5;
  };
  ShowLessonPageForm();
}

TEST_F(LessonPageFormTest, AFillInButtonMakesItsVariantWithTheBoxesChosen) {
  HidingPart("S", 10, 10, kRed);
  ui.onShowModal = [&](platform::WindowId id) {
    auto* form = reinterpret_cast<QWidget*>(id);
    // Both boxes start ticked, so one click each turns them off: no シャッフル button, hence two
    // buttons, and slots with one page.
    Find<QCheckBox>(form, "AddShuffleBtnCBox")->click();
    Find<QCheckBox>(form, "Use2PageAnserCBox")->click();
    Find<QPushButton>(form, "BoxAnser4Btn")->click();
    return 1;
  };
  ShowLessonPageForm();
  ASSERT_EQ(root().PageCount(), 2);
  EXPECT_EQ(OnPage("Btn").size(), 2u);
  TObj& slot = *OnPage("S").at(0);
  EXPECT_EQ(slot.PageCount(), 1);
  // In a 10 x 10 slot, (1, 1) would be black with a frame and (5, 5) white with a fill, so two red
  // pixels rule out both.
  auto page0 = PagePicture(slot, 0);
  EXPECT_EQ(At(*page0, 5, 5), kRed) << "variant 6 keeps the cover's look";
  EXPECT_EQ(At(*page0, 1, 1), kRed) << "and has no frame";
}

}  // namespace
}  // namespace quillory::actionpage_test
