// The lesson-page generator's work on the part tree. Its form lives in Actionpageform.cpp.
#include "run/Actionpage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Clock.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Random.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "render/Render.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// Shown by StepDrill, which stops there and adds no page.
constexpr const char* kNoHidingPartsForDrill =
    "隠す部品が見つかりません。\r隠すペンや透明ペンで答えを隠す部品を作成して下さい。\r"
    "隠すペンはクリックで次ページと表示開始時に先頭に戻る部品を作成します。";
// Shown by FillIn, which carries on afterwards and makes the buttons alone, as the last sentence
// of the text tells the user.
constexpr const char* kNoHidingPartsForFillIn =
    "穴埋め問題になる隠す部品が見つかりません。\r隠すペンや透明ペンで答えを隠す部品を作成して下さい。\r"
    "操作ボタンのみを作成します。";

constexpr int32_t kCaptionSize = 20;
// Cleared from a part's dragFlags with its complement, so the upper four bits keep their values.
constexpr uint8_t kDragModeBits = 0x0F;
// The mouse byte: "ｸﾘｯｸで次ﾍﾟｰｼﾞへ" (1) or "押している間だけ次ﾍﾟｰｼﾞへ" (2), parent mode 0.
constexpr uint8_t kClickNextPage = 1;
constexpr uint8_t kNextPageWhilePressed = 2;
// FillIn sets the buttons' alpha to 0 while it draws the card pictures and puts this value back at
// the end.
constexpr int32_t kButtonAlpha = 192;

// Whole-number halving toward zero, as the layout rules ask.
int32_t Half(int32_t v) { return v / 2; }

// Sets the position on the part and on its placement on the parent's current page, so the two
// agree. The placement takes part.pagePos rather than `pos`, and so follows whatever SetPagePos
// stored. Without a parent or a placement only the part changes.
void SetOpenPosition(TObj& part, double pos) {
  part.SetPagePos(pos);
  if (part.parent != nullptr)
    if (Placement* k = part.GetPlacement(part.parent->pageIndex)) k->pagePos = part.pagePos;
}

// The colour comes from the file held by the root part, or by the container itself when it has no
// root. Without a file it is white. The top byte is forced to FF, so the result is opaque whatever
// the header holds.
uint32_t DocumentBackground(const TObj& container) {
  const TObj* top = container.root != nullptr ? container.root : &container;
  const TPFile* file = top->container.get();
  return 0xFF000000u | ((file != nullptr ? file->header.backgroundColor : 0xFFFFFFu) & 0xFFFFFFu);
}

// StepScript("Step20") yields if(@d){@@Set("Card","Step20");} and a line end: the card set is
// called only when @d holds.
std::string StepScript(const char* step) {
  return std::string("if(@d){@@Set(\"Card\",\"") + step + "\");}\r\n";
}

}  // namespace

// Number 5 reads index 4: no fill, a frame, and a second page without it. 0 and 7 both fall back
// to index 0.
FillInVariant FillInVariantOf(int32_t number) {
  static constexpr FillInVariant kVariants[6] = {{true, true, false},  {true, true, true},
                                                 {true, false, false}, {false, true, false},
                                                 {false, true, true},  {false, false, false}};
  return kVariants[number >= 1 && number <= 6 ? number - 1 : 0];
}

// The mouse byte is compared as a whole, so a part with a further bit set does not qualify.
// ReworkSlot sets that byte to 0, which keeps finished slots from being taken for hiding parts.
bool TActionPage::IsHidingPart(const TObj& part) {
  const uint8_t mouse = part.anim.mouseModes;
  return part.PageCount() > 1 && part.anim.autoZeroPage != 0 &&
         (mouse == kClickNextPage || mouse == kNextPageWhilePressed);
}

// Looks only at parts placed directly on the current page, not at their children. Call it before
// AddPageAndGo, because it reads the container's pageIndex. The pointers stay owned by the part
// tree.
std::vector<TObj*> TActionPage::FindHidingParts() const {
  std::vector<TObj*> found;
  TObj* container = engine_.Container;
  if (container == nullptr) return found;
  if (const PlacementList* list = container->PageList(container->pageIndex))
    for (const auto& placement : *list)
      if (placement->part != nullptr && IsHidingPart(*placement->part)) found.push_back(placement->part);
  return found;
}

// Success is judged by the page count growing, not by anything AddPage reports. Callers must stop
// on false, before they create or move a part.
bool TActionPage::AddPageAndGo(TObj& container) {
  const int32_t before = container.PageCount();
  engine_.AddPage(&container, true, true, false);
  if (container.PageCount() > before) return true;
  // A full container would otherwise have its current page, the one the user started from, reworked.
  ShowInfoMessage(kLessonPageLimitText);
  return false;
}

// Builds a one-cell table part with a text part as its child, then sizes the table around the
// text. The button is created in the container but not positioned; PlaceRow does that.
TObj* TActionPage::AddCardButton(const std::string& caption, const std::string& script) {
  TObj* container = engine_.Container;
  if (container == nullptr) return nullptr;
  TObj* button = TObj::CreateChild(*container, "Btn", kindTable, -1);
  TablesServices& tables = TablesService();
  if (button->kindData != nullptr) {
    KindData& table = *button->kindData;
    tables.SetProperty(table, "fontsize", -1, "20");
    tables.SetProperty(table, "colcount", -1, "1");
    tables.SetProperty(table, "rowcount", -1, "1");
    tables.SetProperty(table, "fontsize", -1, "20");
    tables.SetProperty(table, "framelinewidth", -1, "2");
    // The property is text holding a signed number: opaque black, 0xFF000000, is written as
    // -16777216.
    tables.SetProperty(table, "fontcolor", -1, std::to_string(static_cast<int32_t>(0xFF000000u)));
    tables.SetProperty(table, "DispType", -1, "8");
  }
  TObj* label = TObj::CreateChild(*button, "BtnLabel", kindText, -1);
  label->anim.dragFlags &= static_cast<uint8_t>(~kDragModeBits);
  // These sizes stand only if the label has no text data; otherwise they are read again once the
  // text has been flushed.
  int32_t captionWidth = label->width, captionHeight = label->height;
  if (auto* text = dynamic_cast<TTextObjData*>(label->kindData.get())) {
    text->SetText(platform::Utf8ToUtf16(caption), kCaptionSize, nullptr);
    text->SetColor(0, nullptr);
    text->FlushPendingText(nullptr);
    captionWidth = label->width;
    captionHeight = label->height;
  }
  button->anim.dragFlags &= static_cast<uint8_t>(~kDragModeBits);
  button->anim.mouseModes = kNextPageWhilePressed;
  const int32_t e = button->kindData != nullptr ? tables.ButtonEdgeWidth(*button->kindData) : 10;
  // An edge goes on both sides: with e = 10, a caption of 80 x 24 gives a button of 100 x 44.
  button->SetSizeCentered(2 * e + captionWidth, captionHeight + 2 * e, nullptr);
  button->SetAlpha(kButtonAlpha);
  // The script has to be in place before CompilePart is called on the button.
  button->scriptData.script = script;
  CompilePart(*button, true);
  return button;
}

// Coordinates start at the container's centre, so the left edge is -W/2. With W = 1000 and two
// buttons 100 wide, total is 215 and room 785; right-aligned, the row starts at 285 and the
// buttons are centred on 335 and 440. If room is negative, no button is moved and the negative
// value is returned.
int32_t TActionPage::PlaceRow(TObj& container, const std::vector<TObj*>& buttons, bool rightAligned) const {
  int64_t total = 5;
  for (const TObj* b : buttons) total += b->width + 5;
  const int32_t W = container.width, H = container.height;
  // The sum is kept in 64 bits and clamped before narrowing, so a very wide row still gives a
  // negative result instead of wrapping.
  const auto room = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, W - total));
  if (room < 0) return room;
  int32_t start = rightAligned ? room - Half(W) : Half(room) - Half(W);
  // The y at which the buttons' lower edges rest. With H = 600 and a button height in page of 30
  // it is -270, and a button 44 high is centred on -248.
  const int32_t bottom = engine_.GetButtonHeightInPage() - Half(H);
  for (TObj* b : buttons) {
    b->SetX(Half(b->width) + start);
    b->SetY(bottom + Half(b->height));
    start += b->width + 5;
  }
  return room;
}

void TActionPage::Announce(const std::vector<TObj*>& parts) {
  JournalServices& hub = JournalService();
  for (TObj* part : parts) hub.NotifyPartAddedOrRemoved(nullptr, part, -1, nullptr);
}

// The search only decides whether to go on: unlike FillIn, this leaves the hiding parts as they
// are. It must come before the new page is added, since it looks at the current one.
LessonPageResult TActionPage::StepDrill() {
  TObj* container = engine_.Container;
  if (container == nullptr || FindHidingParts().empty()) {
    ShowInfoMessage(kNoHidingPartsForDrill);
    return LessonPageResult::NoHidingParts;
  }
  if (!AddPageAndGo(*container)) return LessonPageResult::PageLimit;
  static constexpr const char* kSteps[6][2] = {{"0%", "Step0"},   {"20%", "Step20"}, {"40%", "Step40"},
                                               {"60%", "Step60"}, {"80%", "Step80"}, {"100%", "Step100"}};
  std::vector<TObj*> buttons;
  for (const auto& step : kSteps) buttons.push_back(AddCardButton(step[0], StepScript(step[1])));
  PlaceRow(*container, buttons, false);
  for (TObj* b : buttons) RunService().ShowPart(*b);
  Announce(buttons);
  return LessonPageResult::Made;
}

// --- Fill-in exercise ---

int64_t TActionPage::GroupColour(const TImg& cover) {
  // Only the centre pixel counts. 0xFFFF8000 gives 0xFF8000, while a fully transparent or black
  // centre gives -1, which CardScript takes as no group.
  const TRect& r = cover.placeRect();
  const uint32_t centre = cover.GetPixel(r.left + r.Width() / 2, r.top + r.Height() / 2);
  if ((centre >> 24) == 0 || (centre & 0xFFFFFF) == 0) return -1;
  return centre & 0xFFFFFF;
}

// The colour is written in lower-case hex without leading zeros: group 0x0000FF gives the line
// Group=0xff;. With a negative group that line is left out.
std::string TActionPage::CardScript(const std::string& slotName, int64_t group) {
  std::string script = "@r,@t=\"BoxAnser_" + slotName + "\";\r\n";
  if (group >= 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(group));
    script += std::string("Group=") + hex + ";\r\n";
  }
  return script + "if(@r){@@Set(\"Card\",\"Show\");}else{@@Set(\"Card\",\"Hide\");}\r\n";
}

// A wholly transparent cover leaves the picture whole, since masking with it would erase
// everything. The size check matters because one index runs through both pixel arrays. Partly
// transparent cover pixels count as cover.
void TActionPage::KeepUnderCover(TImg& picture, const TImg& cover) {
  if (cover.IsTransparent() || !picture.HasPixels() || picture.width() != cover.width() ||
      picture.height() != cover.height())
    return;
  const size_t n = static_cast<size_t>(picture.width()) * picture.height();
  uint32_t* p = picture.pixels();
  const uint32_t* k = cover.pixels();
  for (size_t i = 0; i < n; ++i)
    if ((k[i] >> 24) == 0) p[i] = 0;
}

// Adding the zone's offset from UTC turns the clock's seconds into local ones. Runs within the
// same second get the same seed.
uint32_t TActionPage::CardOrderSeed() {
  return static_cast<uint32_t>(TheClock().WallSeconds() + LocalNow().tm_gmtoff);
}

// Each card draws once and, if its place is taken, moves on to the next free one, wrapping at n.
// With n = 4 and draws 6, 2, 3, 3 the places are 2, 3, 0, 1. A free place always remains, because
// only i are taken when card i draws. For n of 0 or less the result is empty and the modulo is
// never reached.
std::vector<int32_t> TActionPage::CardPlaces(int32_t n) {
  std::vector<int32_t> placeOf(static_cast<size_t>(std::max(n, 0)), -1);
  std::vector<bool> taken(placeOf.size(), false);
  for (int32_t i = 0; i < n; ++i) {
    int32_t p = Rand15() % n;
    while (taken[p]) p = (p + 1) % n;
    taken[p] = true;
    placeOf[i] = p;
  }
  return placeOf;
}

// Works in `cover` itself, so the caller's image is changed. The first copy into page1 is made
// after the fill but before the frame; it survives only when unframedSecond is set, and is
// otherwise replaced by the framed picture.
void TActionPage::MakeSlotPictures(TImg& cover, const FillInVariant& variant, uint32_t background,
                                   std::unique_ptr<TImg>& page0, std::unique_ptr<TImg>& page1) {
  const uint32_t paint = 0xFF000000u | background;
  if (variant.fill) {
    // With no visible pixel to recolour, the whole rectangle is painted; otherwise only the
    // visible pixels are, which keeps the cover's shape.
    if (cover.IsTransparent()) {
      cover.Fill(paint);
    } else {
      const size_t n = static_cast<size_t>(cover.width()) * cover.height();
      uint32_t* p = cover.pixels();
      for (size_t i = 0; i < n; ++i)
        if ((p[i] >> 24) != 0) p[i] = paint;
    }
  }
  page1 = TImg::CreateCopy(cover);
  if (variant.frame) {
    // The outermost rectangle is cleared and two black ones are drawn inside it. From 0,0,100,50
    // the black ones are 1,1,99,49 and 2,2,98,48.
    TRect ring = cover.placeRect();
    cover.FrameRect(ring, 0);
    for (int i = 0; i < 2; ++i) {
      ring = {ring.left + 1, ring.top + 1, ring.right - 1, ring.bottom - 1};
      cover.FrameRect(ring, 0xFF000000u);
    }
  }
  page0 = TImg::CreateCopy(cover);
  if (!variant.unframedSecond) page1 = TImg::CreateCopy(cover);
}

// Draws the slot's surroundings twice, open and covered, to get the answer and its mask. It needs
// the slot's original pages and so must run before ReworkSlot. The slot is left at position 0.
TObj* TActionPage::MakeCard(TObj& container, TObj& slot, bool useGroup) {
  // What lies under the open cover, in the container's frame.
  SetOpenPosition(slot, 1);
  DrawTransform t;
  const TRect r = slot.GetBoundsRect(&container, 1, 1, &t);
  auto under = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
  DrawTreeToImage(container, container, *under, container.pagePos, 1, 1);
  // The cover alone.
  SetOpenPosition(slot, 0);
  // The cover image is created with `r`, the rectangle of the open drawing, so that both images
  // have the same size and their pixels correspond; r0 only tells the drawing where the closed
  // slot lies.
  const TRect r0 = slot.GetBoundsRect(&container, 1, 1, &t);
  auto cover = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
  DrawByKind(slot, *cover, r0, t, container, 1, 1);
  const int64_t group = useGroup ? GroupColour(*cover) : -1;

  // The card takes over the slot's place and angle. As the part itself is turned, its picture has
  // to be stored upright.
  TObj* card = TObj::CreateChild(container, "Image", kindPicture, -1);
  card->SetX(slot.x);
  card->SetY(slot.y);
  card->SetAngle(slot.angle);
  std::unique_ptr<TImg> picture;
  if (slot.angle == 0) {
    KeepUnderCover(*under, *cover);
    picture = std::move(under);
  } else {
    // Turned upright: the picture of the slot's size at angle 0, the rendering drawn into it backwards.
    const double angle = slot.angle;
    // The angle is zeroed only to measure the upright bounds and is put back at once.
    slot.angle = 0;
    const TRect upright = slot.GetBoundsRect(&container, 1, 1, nullptr);
    slot.angle = angle;
    picture = std::make_unique<TImg>(upright.Width(), upright.Height());
    under->MovePlaceRect(-under->width() / 2, -under->height() / 2);
    // The matrix has no translation and so turns about the origin, which is why the image is moved
    // by half its size first: -100, -50 for one of 200 x 100. The angle is in radians.
    const double c = std::cos(angle), s = std::sin(angle);
    const double m[6] = {c, s, 0, -s, c, 0};
    under->DrawAffine(*picture, picture->placeRect(), m, 255, 0, 0);
  }
  card->anim.mouseModes = kClickNextPage;
  card->scriptData.script = CardScript(slot.name, group);
  CompilePart(*card, true);
  // The card is as large as its picture, not padded to a new part's default size.
  card->SetSizeCentered(picture->width(), picture->height(), nullptr);
  if (auto* data = dynamic_cast<TImageObjData*>(card->kindData.get()))
    data->SetPageImage(0, picture.get(), nullptr);
  return card;
}

// Turns the cloned hiding part into a plain picture part. The cover must be drawn first, because
// changing the kind and deleting pages discards what it is drawn from. The slot needs a parent,
// which is used to find the background colour.
void TActionPage::ReworkSlot(TObj& slot, const FillInVariant& variant, const LessonPageOptions& options) {
  slot.BakeTransform(true, nullptr);
  TImg cover(slot.width, slot.height);
  SetOpenPosition(slot, 0);
  DrawTreeToImage(slot, slot, cover, 0, 1, 1);
  if (!IsPictureKind(slot.kind)) slot.ChangeKind(kindPicture, nullptr);
  while (slot.PageCount() > 1) slot.DeletePage(slot.PageCount() - 1, nullptr);
  // Ends the click behaviour of the hiding part. Automatic return to the first page comes back
  // below for two-page slots; the mouse byte stays 0.
  slot.anim.autoZeroPage = 0;
  slot.anim.mouseModes = 0;
  std::unique_ptr<TImg> page0, page1;
  MakeSlotPictures(cover, variant, DocumentBackground(*slot.parent), page0, page1);
  auto* data = dynamic_cast<TImageObjData*>(slot.kindData.get());
  if (data != nullptr) data->SetPageImage(0, page0.get(), nullptr);
  if (!options.twoPageSlots) return;
  // The page is inserted before its image is set, as index 1 does not exist until then.
  slot.InsertPage(1, "", slot.NewPageId());
  if (data != nullptr) data->SetPageImage(1, page1.get(), nullptr);
  slot.anim.autoZeroPage = 1;
  slot.anim.stepAnim = options.changeAfterAll ? 1 : 0;
}

// The order matters: find the hiding parts, add the page, clone them, lay out the buttons, draw
// all cards, and only then rework the slots. With no hiding parts the loops over slots and cards
// do nothing and a page with buttons alone results.
LessonPageResult TActionPage::FillIn(int32_t variant, const LessonPageOptions& options) {
  TObj* container = engine_.Container;
  if (container == nullptr) return LessonPageResult::NoHidingParts;
  // Every return after this line has to switch the busy state off again.
  engine_.SetInsertBusy(true);
  const std::vector<TObj*> hiding = FindHidingParts();
  if (hiding.empty()) ShowInfoMessage(kNoHidingPartsForFillIn);
  if (!AddPageAndGo(*container)) {
    engine_.SetInsertBusy(false);
    return LessonPageResult::PageLimit;
  }
  engine_.InkToImageParts(false);
  RunService().SetActivePart(nullptr);

  std::vector<TObj*> slotParts;
  for (TObj* part : hiding) {
    TObj& slot = TObj::Clone(*container, *part, -1);
    // Opened so that the covers of neighbouring slots do not show in a card's picture; MakeCard
    // sets the position itself for the slot it draws.
    SetOpenPosition(slot, 1);
    slotParts.push_back(&slot);
  }
  // A separate loop, run once all the clones exist, since the clones are made from these parts.
  for (TObj* part : hiding) part->RemoveFromPage(-2, nullptr);

  std::vector<TObj*> made;
  // This button must stay first in `made`: the cards are aligned to made[0] further down.
  made.push_back(AddCardButton("答え", StepScript("Anser")));
  // Here @d is part of the call instead of a condition around it, so StepScript does not fit.
  made.push_back(AddCardButton("もう一度", "@@Set(\"Card\",\"Move\"!!@d);\r\n"));
  if (options.addShuffle) made.push_back(AddCardButton("シャッフル", StepScript("Shuffle")));
  // Invisible while the cards are drawn, because MakeCard renders the container's whole tree.
  for (TObj* b : made) b->SetAlpha(0);
  // The row reads シャッフル, 答え, もう一度 (答え, もう一度 without the shuffle button).
  const auto n = static_cast<int32_t>(made.size());
  std::vector<TObj*> row;
  // Rotates the creation order: with three buttons the indices are 2, 0, 1, with two they stay 0,
  // 1.
  for (int32_t k = 0; k < n; ++k) row.push_back(made[(k + 2) % n]);
  // The width left free by the buttons, over which the cards are spread below.
  const int32_t D = PlaceRow(*container, row, true);

  std::vector<TObj*> cards;
  // All cards are made before the first slot is reworked, so each is drawn while the slots still
  // have their original pages.
  for (TObj* slot : slotParts) cards.push_back(MakeCard(*container, *slot, options.useGroup));
  const FillInVariant look = FillInVariantOf(variant);
  for (TObj* slot : slotParts) ReworkSlot(*slot, look, options);

  // Seeded directly before the draws, so the order depends on this seed alone.
  SeedRand15(CardOrderSeed());
  const auto count = static_cast<int32_t>(cards.size());
  const std::vector<int32_t> places = CardPlaces(count);
  const TObj& answer = *made[0];
  const int32_t W = container->width;
  for (int32_t i = 0; i < count; ++i) {
    TObj& card = *cards[i];
    // Divides the free width into count + 1 equal steps: with D = 700, W = 1000 and three cards,
    // places 0, 1, 2 give x = -325, -150, 25. The product is formed in 64 bits to avoid overflow.
    const int64_t spread = (static_cast<int64_t>(places[i]) + 1) * D / (count + 1);
    card.SetX(static_cast<double>(-Half(W) + spread));
    // Puts the card's lower edge level with the answer button's: a button 44 high at -248 and a
    // card 80 high give -230, both resting at -270.
    card.SetY(answer.y - Half(answer.height) + Half(card.height));
  }
  RunService().RestoreSlotLabels(*container);
  for (TObj* b : made) {
    b->SetAlpha(kButtonAlpha);
    RunService().ShowPart(*b);
  }
  // The busy state ends before the new parts are announced, and they are announced only once their
  // size, place and pages are final.
  engine_.SetInsertBusy(false);
  Announce(made);
  Announce(slotParts);
  Announce(cards);
  return LessonPageResult::Made;
}

}  // namespace quillory
