/*
 * Edits the frame, margins, background and shadow of a text part through a work copy, so the part
 * itself changes only on `Apply`. `Begin` clones the part and gives the copy two blocks, one for
 * the first page and one for the other pages. `ControlsOf` turns a block into control texts and
 * `ReadControls` turns them back, while `RenderPreview` draws the copy. `Apply` writes the blocks
 * and the background parts they name back to the part, so it has to come before `End`, which drops
 * the copy.
 */
#include "dialogs/Textbkcolor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "parts/Imageobj.h"
#include "render/Render.h"
#include "run/Printlines.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory::textbkcolor {

namespace {

// Marks a margin as a percentage: it is added to the number, so 50% is stored as 16777216 + 50 =
// 16777266.
constexpr int32_t kBkPercentBit = 1 << 24;
constexpr int32_t kBkMaxPercent = 10000;
// The shadow length put in when a shadow colour or rate is changed while no shadow is chosen.
constexpr int32_t kBkShadowItemDistance = 5;
constexpr int32_t kBkThumbnailSide = 32;

std::string BkAlphaText(uint32_t colour) { return std::to_string(colour >> 24); }

// The top byte of `rgb` is replaced, not merged, and the typed alpha is clamped first: "300" is
// stored as 255.
uint32_t BkWithAlpha(uint32_t rgb, const std::string& alphaText) {
  return (static_cast<uint32_t>(std::clamp(LeadingInteger(alphaText), 0, 255)) << 24) | (rgb & 0xFFFFFFu);
}

TTextObjData* BkTextDataOf(TObj& part) { return dynamic_cast<TTextObjData*>(part.kindData.get()); }

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters in a file name stay
// intact.
std::string BkLowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

std::string BkFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A picture part named `name` holding the picture file at `path` as page 0. A picture that does not
// load leaves the part a transparent 32 x 32 picture, after the error box.
std::unique_ptr<TObj> BkPicturePart(const std::string& path, const std::string& name,
                                    const std::string& ext) {
  std::unique_ptr<TObj> part = TObj::CreateRoot(name, kindPicture);
  std::unique_ptr<TImg> image = TImg::CreateInRect(0, 0, kBkThumbnailSide, kBkThumbnailSide);
  bool loaded = false;
  const char* label = "PNGﾌｧｲﾙ";
  if (ext == ".bmp" || ext == ".dib") {
    loaded = image->LoadBmpFile(path, false);
    label = "BMPﾌｧｲﾙ";
  } else if (ext == ".png") {
    loaded = image->LoadPngFile(path);
  } else {
    loaded = image->LoadJpegFile(path, false);
    label = "JPEGﾌｧｲﾙ";
  }
  if (!loaded) {
    ShowErrorMessage(std::string(label) + "\r" + path + "\rの読み込みｴﾗｰが発生しました。");
    // Starts again from an empty picture, so nothing of a half-done load reaches the part.
    image = TImg::CreateInRect(0, 0, kBkThumbnailSide, kBkThumbnailSide);
  }
  part->SetSizeCentered(image->width(), image->height(), nullptr);
  if (part->kindData) KindTable(kindPicture).SetPageImage(*part->kindData, 0, *image, nullptr);
  return part;
}

// The part a background file yields; none (after the error box) for a file of no known kind.
std::unique_ptr<TObj> BkLoadFilePart(const std::string& path, const std::string& name) {
  // The extension is looked for in the file name alone; a dot in a directory name must not count.
  const std::string file = BkFileName(path);
  const size_t dot = file.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : BkLowered(file.substr(dot));
  // A JPEG is tried as a document first. If it does not open as one, or opens with kind 0, it
  // falls through to the plain picture loader below.
  if (ext == ".bhn" || ext == ".jpg" || ext == ".jpeg") {
    std::unique_ptr<TObj> document = TObj::OpenDocument(path);
    if (document && document->kind != 0) return document;
  }
  if (ext == ".bhn" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".dib" || ext == ".png")
    return BkPicturePart(path, name, ext);
  if (ext == ".gif") {
    std::unique_ptr<TObj> part = TObj::CreateRoot(name, kindPicture);
    if (auto* data = dynamic_cast<TImageObjData*>(part->kindData.get())) data->ImportAnimatedGif(path);
    return part;
  }
  ShowErrorMessage("ﾌｧｲﾙ\r" + path + "\rの読み込みｴﾗｰが発生しました。");
  return nullptr;
}

}  // namespace

// --- The frame list ---

std::string_view FramePattern(int32_t type) {
  static constexpr std::string_view kPatterns[kFrameTypes] = {
      "__******__", "__**__**__", "__***_*___", "__*_***___", "__*_*_*___", "__*_***_*_",
      "_00123455_", "_02450245_", "_0245420__", "_02455420_", "_02555520_"};
  // Types count from 1, so type 1 is `kPatterns[0]`; type 0 (no frame) and anything out of range
  // give an empty view.
  return type >= 1 && type <= kFrameTypes ? kPatterns[type - 1] : std::string_view();
}

std::optional<uint32_t> PatternRowColor(char row) {
  if (row == '*') return 0u;
  if (row < '0' || row > '5') return std::nullopt;
  // Digits are greys in steps of 50: '3' gives 150, which is 0x969696, and '5' gives 250. Other
  // characters, such as '_', have already returned no colour.
  const uint32_t d = static_cast<uint32_t>(row - '0') * 50;
  return (d << 16) | (d << 8) | d;
}

// --- Texts of the boxes ---

std::optional<std::string> ClampedRateText(const std::string& text) {
  // An empty result means the text can stay as typed; a value comes back only when the box has to
  // be rewritten, as "300" to "255".
  const int32_t n = LeadingInteger(text);
  if (n >= 0 && n <= 255) return std::nullopt;
  return std::to_string(std::clamp(n, 0, 255));
}

std::optional<std::string> SizeTextWithoutBadPercent(const std::string& text) {
  if (text.find('%') == std::string::npos) return std::nullopt;
  const int32_t n = LeadingInteger(text);
  if (n >= 0 && n <= kBkMaxPercent) return std::nullopt;
  // Only the percent sign is lost, the number stays: "12000%" becomes "12000".
  return std::to_string(n);
}

int32_t MarginValue(const std::string& text) {
  const int32_t n = LeadingInteger(text);
  // A percentage outside 0 to `kBkMaxPercent` is taken as a plain number, which keeps the marked
  // values in a narrow band above `kBkPercentBit`.
  const bool percent = n >= 0 && n <= kBkMaxPercent && text.find('%') != std::string::npos;
  return percent ? n + kBkPercentBit : n;
}

std::string MarginText(int32_t value) {
  // In 64 bits: a value read from a file may lie at the bottom of the int32 range.
  const int64_t wide = value;
  // Reverses `MarginValue`: 16777266 is above 0xFFFFFF and gives "50%", while 12 gives "12".
  if (std::abs(wide) > 0xFFFFFF) return std::to_string(wide - kBkPercentBit) + "%";
  return std::to_string(value);
}

// --- What the controls hold ---

Controls ControlsOf(const TTextBkColorData& b, const std::vector<std::string>& bkItems,
                    bool individualMargins) {
  Controls c;
  c.frameType = b.FrameType;
  c.frameWidth = std::to_string(b.FrameLineSize);
  c.frameRadius = std::to_string(b.FrameLineRSize);
  c.frameColor = {b.FrameColor1 & 0xFFFFFFu, b.FrameColor2 & 0xFFFFFFu};
  c.frameRate = {BkAlphaText(b.FrameColor1), BkAlphaText(b.FrameColor2)};
  c.margin = {MarginText(b.FrameAddSizeL), MarginText(b.FrameAddSizeR), MarginText(b.FrameAddSizeT),
              MarginText(b.FrameAddSizeB)};
  c.individualMargins = individualMargins;
  // `BkTypeWord` packs three values: the background type in the low 16 bits, the display type in
  // bit 16 and the text's alpha in the top byte. 0xFF010002 means type 2, display type 1 and text
  // rate "255".
  const int32_t type = static_cast<int32_t>(b.BkTypeWord & 0xFFFF);
  if (type > 1) {
    // From type 2 on, the name identifies the background, not the number, as the list position
    // depends on the children. The search skips the two fixed items, so a child with the same name
    // as one of them is still found; an unknown name selects item 0.
    const auto named =
        std::find(bkItems.begin() + std::min<size_t>(2, bkItems.size()), bkItems.end(), b.BkObjName);
    c.bkItem = named == bkItems.end() ? 0 : static_cast<int32_t>(named - bkItems.begin());
  } else {
    c.bkItem = type;
  }
  c.bkText = c.bkItem < static_cast<int32_t>(bkItems.size()) ? bkItems[c.bkItem] : std::string();
  c.bkColor = b.BkColor & 0xFFFFFFu;
  c.bkRate = BkAlphaText(b.BkColor);
  c.dispType = (b.BkTypeWord >> 16) & 1;
  c.textRate = BkAlphaText(b.BkTypeWord);
  c.shadow = b.ShadowLength == 0 ? std::string(kNoShadow) : std::to_string(b.ShadowLength);
  c.shadowColor = b.ShadowColor & 0xFFFFFFu;
  c.shadowRate = BkAlphaText(b.ShadowColor);
  return c;
}

// `c` is changed as well as read: the caller gets back the values that were switched on or evened
// out here.
void ReadControls(Controls& c, Sender sender, TTextBkColorData& b) {
  // Changing a detail of something that is switched off switches it on. Without this the user
  // would pick a frame colour and see no frame; background and shadow work alike.
  if ((sender == Sender::FrameColor || sender == Sender::FrameRate || sender == Sender::FrameSize) &&
      c.frameType == 0)
    c.frameType = 1;
  if ((sender == Sender::BkColor || sender == Sender::BkRate) && c.bkItem == 0) c.bkItem = 1;
  if ((sender == Sender::ShadowColor || sender == Sender::ShadowRate) && c.shadow == kNoShadow)
    c.shadow = std::to_string(kBkShadowItemDistance);
  b.FrameType = c.frameType;
  b.FrameLineSize = LeadingInteger(c.frameWidth);
  b.FrameLineRSize = LeadingInteger(c.frameRadius);
  b.FrameColor1 = BkWithAlpha(c.frameColor[0], c.frameRate[0]);
  b.FrameColor2 = BkWithAlpha(c.frameColor[1], c.frameRate[1]);
  // With a single margin box the left value rules all four sides.
  if (!c.individualMargins) c.margin[1] = c.margin[2] = c.margin[3] = c.margin[0];
  b.FrameAddSizeL = MarginValue(c.margin[0]);
  b.FrameAddSizeR = MarginValue(c.margin[1]);
  b.FrameAddSizeT = MarginValue(c.margin[2]);
  b.FrameAddSizeB = MarginValue(c.margin[3]);
  // A list without a selection (-1) is stored as type 0.
  b.BkTypeWord = static_cast<uint32_t>(std::max(c.bkItem, 0) & 0xFFFF) | (c.dispType != 0 ? 1u << 16 : 0u) |
                 (static_cast<uint32_t>(std::clamp(LeadingInteger(c.textRate), 0, 255)) << 24);
  b.BkObjName = c.bkItem < 2 ? std::string() : c.bkText;
  b.BkColor = BkWithAlpha(c.bkColor, c.bkRate);
  b.ShadowLength = LeadingInteger(c.shadow);
  b.ShadowColor = BkWithAlpha(c.shadowColor, c.shadowRate);
}

// --- Which blocks a part keeps ---

bool BlockShows(const TTextBkColorData& b) {
  // A block shows when at least one of its effects would be visible: a shadow, frame or fill with
  // non-zero alpha, a named background part, or text that is not fully opaque.
  const uint32_t bkType = b.BkTypeWord & 0xFFFF;
  return (b.ShadowLength != 0 && (b.ShadowColor >> 24) != 0) ||
         (b.FrameType != 0 && b.FrameLineSize != 0 &&
          ((b.FrameColor1 >> 24) != 0 || (b.FrameColor2 >> 24) != 0)) ||
         (bkType == 1 && (b.BkColor >> 24) != 0) || (bkType >= 2 && !b.BkObjName.empty()) ||
         (b.BkTypeWord >> 24) < 0xFF;
}

// Margins draw nothing themselves but still count, so a block holding only margins is kept by
// `Apply`.
bool BlockInUse(const TTextBkColorData& b) {
  return BlockShows(b) || b.FrameAddSizeL != 0 || b.FrameAddSizeR != 0 || b.FrameAddSizeT != 0 ||
         b.FrameAddSizeB != 0;
}

// --- The preview ---

PreviewFit FitPreview(int32_t w, int32_t h, bool oneToOne) {
  // Otherwise the longer side is scaled to `kPreviewSide`, up or down: 400 x 100 gets the full
  // width and a quarter of it as height. The products are taken in 64 bits so that large parts do
  // not overflow.
  if (oneToOne || w <= 0 || h <= 0) return {1, std::max(w, 0), std::max(h, 0)};
  if (h < w) {
    const double zoom = static_cast<double>(kPreviewSide) / w;
    return {zoom, kPreviewSide, static_cast<int32_t>(static_cast<int64_t>(h) * kPreviewSide / w)};
  }
  const double zoom = static_cast<double>(kPreviewSide) / h;
  return {zoom, static_cast<int32_t>(static_cast<int64_t>(w) * kPreviewSide / h), kPreviewSide};
}

void DuplicateFirstPage(TObj& part) {
  // The placements are copied before the insertion, since afterwards index 0 is the new page. The
  // old first page becomes the second, with the same layout.
  auto copied = std::make_unique<PlacementList>();
  if (const PlacementList* first = part.PageList(0))
    for (const auto& k : *first) copied->push_back(std::make_unique<Placement>(*k));
  part.InsertPage(0, "", part.NewPageId());
  part.pages[0].placements = std::move(copied);
}

// --- The work copy ---

TextBkColorWork::TextBkColorWork() = default;
TextBkColorWork::~TextBkColorWork() = default;

bool TextBkColorWork::Begin(TObj& part) {
  // Any earlier copy goes first, so a failed `Begin` leaves no work in progress.
  End();
  if (part.kind != kindText || !BkTextDataOf(part)) return false;
  std::unique_ptr<TObj> copy = TObj::Clone(part, false, -1);
  TTextObjData* data = copy ? BkTextDataOf(*copy) : nullptr;
  if (!data) return false;
  part_ = &part;
  copy_ = std::move(copy);
  // The copy needs a second page to preview the block of the other pages; the part itself gets one
  // only in `Apply`.
  if (copy_->PageCount() == 1) DuplicateFirstPage(*copy_);
  const std::u16string& text = data->GetText();
  // A blank text, including one of full-width spaces, would leave the preview without letters. The
  // sample goes into the copy only.
  if (text.find_first_not_of(u" \t\r\n\u3000") == std::u16string::npos) data->SetText(u"ABC", 0, nullptr);
  const TTextObjData& own = *BkTextDataOf(part);
  hadOtherPages_ = own.BkColorData1 != nullptr;
  clicksToNext_ = part.GetMouseMode() == 1;
  // The part's blocks as they are in memory: a change not yet saved is not in the copied streams.
  data->BkColorData0 =
      std::make_unique<TTextBkColorData>(own.BkColorData0 ? *own.BkColorData0 : TTextBkColorData{});
  data->BkColorData1 =
      std::make_unique<TTextBkColorData>(own.BkColorData1 ? *own.BkColorData1 : TTextBkColorData{});
  return true;
}

void TextBkColorWork::End() {
  copy_.reset();
  part_ = nullptr;
}

void TextBkColorWork::ForgetPart(const TObj& part) {
  // True also when an ancestor of the edited part is deleted. The copy stays usable for the
  // preview, but `Apply` then does nothing.
  if (part_ && part.IsSelfOrDescendant(part_)) part_ = nullptr;
}

// Requires a successful `Begin`, which creates the copy and both blocks; there is no check here.
TTextBkColorData& TextBkColorWork::Block(bool otherPages) {
  TTextObjData& data = *BkTextDataOf(*copy_);
  return otherPages ? *data.BkColorData1 : *data.BkColorData0;
}

// Switching on starts the other pages from the first page's settings. Switching off keeps the
// settings on screen: if the other pages' block was showing, it becomes the only one.
void TextBkColorWork::SwitchPerPage(bool on, bool showingOther) {
  if (!copy_) return;
  if (on)
    Block(true) = Block(false);
  else if (showingOther)
    Block(false) = Block(true);
}

void TextBkColorWork::ResetBlocks() {
  if (!copy_) return;
  TTextObjData::InitBkColorData(Block(false));
  TTextObjData::InitBkColorData(Block(true));
}

void TextBkColorWork::ShowPage(bool other) {
  if (copy_) copy_->SetPagePos(other && copy_->PageCount() > 1 ? 1.0 : 0.0);
}

std::pair<int32_t, int32_t> TextBkColorWork::PreviewExtent() const {
  if (!copy_) return {0, 0};
  const TRect bounds = copy_->GetBoundsRect(copy_.get(), 1, 1, nullptr);
  return {bounds.Width(), bounds.Height()};
}

std::unique_ptr<TImg> TextBkColorWork::RenderPreview(bool other, double zoom) {
  if (!copy_) return nullptr;
  const auto [w, h] = PreviewExtent();
  if (w <= 0 || h <= 0) return nullptr;
  const double pagePos = other && copy_->PageCount() > 1 ? 1.0 : 0.0;
  const TRect box = copy_->GetBoundsRect(copy_.get(), zoom, zoom, nullptr);
  // The bounds need not start at 0, so the image is created over the same rectangle the part is
  // drawn in.
  std::unique_ptr<TImg> image = TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
  if (!image->HasPixels()) return nullptr;
  // The block drawn is the one of the page the copy shows.
  copy_->SetPagePos(pagePos);
  // Opaque white goes underneath, so that semi-transparent colours blend with it.
  image->FillRect(box, 0xFFFFFFFFu);
  DrawSelfToImage(*copy_, *copy_, *image, pagePos, zoom, zoom);
  return image;
}

std::vector<std::string> TextBkColorWork::BackgroundItems(bool withChildren) const {
  // The order is fixed: positions 0 and 1 equal the stored background types, children follow from
  // 2, and the load item is last.
  std::vector<std::string> items{kNoShadow, "指定色で塗る"};
  if (!withChildren || !copy_) return items;
  for (const auto& child : copy_->children) items.push_back(child->name);
  items.emplace_back(kLoadBackgroundItem);
  return items;
}

std::optional<std::string> TextBkColorWork::LoadBackground(const std::string& path) {
  if (!copy_) return std::nullopt;
  const std::string file = BkFileName(path);
  // For a name without a dot `find_last_of` returns npos, and `min` then keeps the whole name.
  const std::string name = file.substr(0, std::min(file.find_last_of('.'), file.size()));
  std::unique_ptr<TObj> loaded = BkLoadFilePart(path, name);
  if (!loaded) return std::nullopt;
  TObj& child = TObj::Clone(*copy_, *loaded, -1);
  loaded.reset();
  // A parts file's part, too, is named by the file.
  if (child.name != name) child.RenameObject(name, false);
  child.x = 0;
  child.y = -copy_->height / 2.0;
  child.angle = 0;
  // Scales the child to a 32 x 32 thumbnail whatever its size: a width of 64 gives 0.5. An extent
  // of zero keeps scale 1 to avoid dividing by it.
  child.scaleX = child.width > 0 ? static_cast<double>(kBkThumbnailSide) / child.width : 1;
  child.scaleY = child.height > 0 ? static_cast<double>(kBkThumbnailSide) / child.height : 1;
  child.hidden = true;
  // Comes after position, scale and `hidden` are set, so that the current page's placement records
  // these values.
  if (Placement* k = child.GetPlacement(copy_->pageIndex)) child.StoreShownState(*k);
  child.SetRelativeScale(true);
  if ((child.anim.dragFlags & 0x0F) == 0)
    child.anim.dragFlags = static_cast<uint8_t>(child.anim.dragFlags | 4);
  return child.name;
}

void TextBkColorWork::Apply(bool perPage, bool clickToNextPage) {
  if (!part_ || !copy_) return;
  TTextObjData* target = BkTextDataOf(*part_);
  if (!target) return;
  TObj& part = *part_;
  // The first block is dropped when it has no effect. The second follows `perPage` alone, even
  // when empty, because its mere presence means that the other pages differ.
  const bool inUse[2] = {BlockInUse(Block(false)), perPage};
  std::unique_ptr<TTextBkColorData>* slots[2] = {&target->BkColorData0, &target->BkColorData1};
  for (int32_t i = 0; i < 2; ++i)
    *slots[i] = inUse[i] ? std::make_unique<TTextBkColorData>(Block(i == 1)) : nullptr;
  for (auto* slot : slots) {
    // A background part is copied over only when the part has no child of that name yet, so
    // applying again adds no duplicate.
    if (!*slot || (*slot)->BkObjName.empty() || part.children.NamedIgnoringCase((*slot)->BkObjName)) continue;
    TObj* loaded = copy_->children.NamedIgnoringCase((*slot)->BkObjName);
    if (!loaded) continue;
    TObj& child = TObj::Clone(part, *loaded, -1);
    // On a running board the new child missed the start-up of the others, so it is initialised,
    // put on its page and shown here.
    if (ModeFlags().BoardRunning) {
      RunService().InitPartTreeForRun(child);
      RunService().PageChanged(child, static_cast<int32_t>(child.pagePos));
      RunService().ShowPart(child);
    }
  }
  // Separate settings for other pages need a second page to appear on.
  if (target->BkColorData1 && part.PageCount() == 1) DuplicateFirstPage(part);
  // The low four bits hold the mouse mode and the high four are preserved. Without the option only
  // mode 1 is cleared; a different mode set elsewhere survives.
  if (clickToNextPage)
    part.anim.mouseModes = static_cast<uint8_t>((part.anim.mouseModes & 0xF0) | 1);
  else if (part.GetMouseMode() == 1)
    part.anim.mouseModes = static_cast<uint8_t>(part.anim.mouseModes & 0xF0);
  part.SetChangeFlags(part.changeFlags | cfAllChanged);
}

}  // namespace quillory::textbkcolor
