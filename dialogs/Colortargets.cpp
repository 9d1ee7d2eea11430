/*
 * Runs one session of choosing colours and transparency for a part. The constructor records the
 * opening state, takes untouched picture copies and offers the targets that suit the part. Choose
 * then sets the current target, on which the reading, ticking and writing methods branch. Picture
 * changes are computed from the opening copies and mean values, not from the last result, so
 * repeated changes do not add up. A session ends through Complete, which carries the result to the
 * remaining pages and reports it for undo, or through Restore, which puts the opening state back.
 * Forget must be told of a part that goes away, because the session holds plain pointers.
 */
#include "dialogs/Colortargets.h"

#include <algorithm>
#include <span>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "dialogs/Colorrecolor.h"
#include "dialogs/Textbkcolor.h"
#include "journal/Services.h"
#include "parts/Exeobj.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/Textobj.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "tables/Tableobj.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// One row per target. Offer looks rows up by code, so a code without a row is silently not
// offered.
struct TargetText {
  int32_t code;
  const char* name;
  // Joined to the name with a line break when the target is offered, so it does not repeat the
  // name itself.
  const char* hint;
};

// Row order is free: the constructor sorts the offered entries by code, and the lookup compares
// codes.
constexpr TargetText kTargetTexts[] = {
    {kPartTarget, "部品",
     "部品の色です。画像部品とその子部品の画像部品の色を設定します。OKﾎﾞﾀﾝで全ﾍﾟｰｼﾞに色を設定します。"},
    {kChildrenTarget, "子部品",
     "子部品の色です。画像部品の子部品の画像部品に色を設定します。OKﾎﾞﾀﾝで子部品の全ﾍﾟｰｼﾞに設定します。"},
    {kPageTarget, "ページ",
     "画像部品のﾍﾟｰｼﾞの画像の色を設定します。この場合の透明度は部品の透明度でなく画像の透明度を変更します。"},
    {kBackgroundTarget, "背景色",
     "背景色を設定します。部品や描画のない部分の背景の色が変化します。透明のﾁｪｯｸ時は白になります。"},
    {kSoundTarget, "ｻｳﾝﾄﾞ設定", "ｻｳﾝﾄﾞ部品選択時の設定です。色の設定はなく透明度や自動実行の設定が可能です。"},
    {kMidiTarget, "MIDI設定", "MIDI部品選択時の設定です。色の設定はなく透明度や自動実行の設定が可能です。"},
    {kRecordTarget, "記録設定", "記録部品選択時の設定です。色の設定はなく透明度や自動実行の設定が可能です。"},
    {kIllustrationTarget, "ｲﾗｽﾄ画像",
     "ｲﾗｽﾄ部品を画像部品に変換して色を設定します。この場合の透明度は部品の透明度でなく画像の透明度を変更します。"},
    {kTextTarget, "文字", "文字の色を設定します。"},
    {kFrameTarget, "文字枠", "文字枠の色を設定します。枠の種類はﾃｷｽﾄ編集の枠・背景で設定出来ます。"},
    {kFrame2Target, "文字枠(2)", "文字枠の色(2)を設定します。２色を使った枠の色が設定出来ます。"},
    {kTextBackTarget, "文字背景", "文字の背景色を設定します。背景の種類はﾃｷｽﾄ編集の枠・背景で設定出来ます。"},
    {kShadowTarget, "文字枠影", "文字枠の影の色を設定します。"},
    {kPenTarget, "ﾍﾟﾝ", "ﾍﾟﾝの色です。図形の線の色が変わります。"},
    {kPen2Target, "ﾍﾟﾝ(2)", "ﾍﾟﾝ(2)の色です。ﾍﾟﾝが２色を使う場合のみ表示されます。"},
    {kPaintTarget, "ﾊﾞｹﾂ", "ﾊﾞｹﾂの色です。図形の塗りの色が変わります。"},
    {kPaint2Target, "ﾊﾞｹﾂ(2)", "ﾊﾞｹﾂ(2)の色です。ﾍﾟﾝが２色を使う場合のみ表示されます。"},
    {kWallTarget, "背面", "表・ｸﾞﾗﾌの背面の色です。透明をﾁｪｯｸすることで透明になります。"},
    {kScaleTarget, "目盛り", "表・ｸﾞﾗﾌの目盛りの色です。表の線やｸﾞﾗﾌの軸の色が変化します。"},
    {kLineTarget, "ｸﾞﾗﾌ線", "ｸﾞﾗﾌの線の色です。ｸﾞﾗﾌの線の色が変化します。"},
    {kLine2Target, "ｸﾞﾗﾌ線(2)", "表・ｸﾞﾗﾌの線(2)の色です。線の先頭と最後や線ごとに色を変えることが出来ます。"},
    {kFaceTarget, "ｸﾞﾗﾌ面",
     "表・ｸﾞﾗﾌの面の色です。ｸﾞﾗﾌの場合は面や点の色に表の場合は最小値の色になります。透明の設定も可能です。"},
    {kFace2Target, "ｸﾞﾗﾌ面(2)", "表・ｸﾞﾗﾌの面(2)の色です。ｸﾞﾗﾌの場合は面や点の最後の色に表の場合は最大値の色になります。"},
};

// What each table target reads and writes: its colour keywords (the first is read) and the keyword of its
// line, wall or image type, which 0 makes transparent.
struct TableTarget {
  int32_t code;
  // All of them are written with the same colour, while ReadColor asks only for the first. The
  // scale target thus reports hlinecolor and sets the vertical and frame lines along with it.
  std::vector<const char*> colours;
  // Empty for the font colour, which has no type to switch off.
  std::vector<const char*> types;
};
// Built on the first call and kept until the program ends, so the pointers TableTargetFor hands
// out stay valid.
const std::vector<TableTarget>& TableTargets() {
  static const std::vector<TableTarget> targets = {
      {kTextTarget, {"fontcolor"}, {}},
      {kWallTarget, {"wallcolor1"}, {"walltype"}},
      {kScaleTarget, {"hlinecolor", "vlinecolor", "framelinecolor"}, {"hlinetype", "vlinetype", "framelinetype"}},
      {kLineTarget, {"linecolors"}, {"linetype"}},
      {kLine2Target, {"linecolore"}, {"linetype"}},
      {kFaceTarget, {"imgcolors"}, {"imgtype"}},
      {kFace2Target, {"imgcolore"}, {"imgtype"}},
  };
  return targets;
}
// Null for a code that is not in the list; callers use that to tell whether the target belongs to
// a table.
const TableTarget* TableTargetFor(int32_t code) {
  for (const TableTarget& t : TableTargets())
    if (t.code == code) return &t;
  return nullptr;
}
// Everything a table target may change, remembered at opening.
constexpr const char* kTableKeywords[] = {"fontcolor", "walltype", "wallcolor1", "linetype", "linecolors",
                                          "linecolore", "imgtype", "imgcolors", "imgcolore", "changecolor1",
                                          "hlinetype", "vlinetype", "framelinetype", "hlinecolor", "vlinecolor",
                                          "framelinecolor"};

// The table targets by the type of the first display layer.
std::vector<int32_t> TableTargetsForType(int32_t type) {
  // A plain table has no graph line and is the one case that offers the text colour. Check boxes
  // and buttons have neither scale nor lines, and types not named here get the full graph set
  // without text.
  switch (type) {
    case dtTable:
      return {kWallTarget, kScaleTarget, kFaceTarget, kFace2Target, kTextTarget};
    case dtPieChart:
      return {kWallTarget, kLineTarget, kLine2Target, kFaceTarget, kFace2Target};
    case dtCheckBox:
    case dtPushButton:
      return {kWallTarget, kFaceTarget, kFace2Target};
    default:
      return {kWallTarget, kScaleTarget, kLineTarget, kLine2Target, kFaceTarget, kFace2Target};
  }
}

constexpr const char* kTableOneColourHint =
    "一色\nグラフの項目（系列、まとまり）ごとに同じ色を使用します。折れ線グラフでは線ごとに線や点が同じ色になります。";

// The starting hint in Checks; background, pen, paint, block and table targets replace it with
// their own.
constexpr const char* kPartTransparentHint =
    "透明\n部品に透明を設定します。操作があればは有効のままです。部品情報のLocalの設定が更新されます。";
constexpr const char* kDefaultTransparentHint = "透明\n対象の色設定や描画を透明にします。";
constexpr const char* kOneColourHint =
    "一色\n全ての画素に同じ色相を設定します。ﾁｪｯｸなし時は元画像との差を画素ごとに加算します。彩度と明度については常に画素ごとに加算します。";
constexpr const char* kRunHint =
    "実行\n部品に表示開始時に実行を設定します。設定時には色のついたｱｲｺﾝ表示になり、透明と同時に設定時にはﾏｳｽ操作もｸﾘｱされます。";

// A range test: it relies on the MIDI code lying between the sound and the record code, with no
// other target in that range.
bool IsFlagTarget(int32_t code) { return code >= kSoundTarget && code <= kRecordTarget; }
bool IsImageTarget(int32_t code) { return code == kPageTarget || code == kIllustrationTarget; }

// The span borrows the image's memory and is valid only while that image lives. An image without
// pixels gives an empty span, which RecolorPixels and ApplyAlphaOffset refuse. Both sides are
// widened before multiplying, since 50000 x 50000 = 2,500,000,000 does not fit a signed 32-bit
// integer.
std::span<uint32_t> PixelsOf(TImg& image) {
  if (!image.HasPixels()) return {};
  return {image.pixels(), static_cast<size_t>(image.width()) * static_cast<size_t>(image.height())};
}

// Null unless the part is of a picture kind and its data really is image data, so callers can use
// the result as the test.
TImageObjData* ImageDataOf(TObj& part) {
  if (!IsPictureKind(part.kind) || !part.kindData) return nullptr;
  return dynamic_cast<TImageObjData*>(part.kindData.get());
}

// The first child of `kind` placed on the figure's current page.
TObj* StrokeChildOf(TObj& figure, uint8_t kind) {
  // A child without a placement on the current page is passed over, even when its kind fits; the
  // first match in child order wins.
  for (const auto& child : figure.children)
    if (child->kind == kind && child->GetPlacement(figure.pageIndex) != nullptr) return child.get();
  return nullptr;
}

// A plain execution part: its picture is its one image page.
TExeObjData* ExecutionPictureOf(TObj& part) {
  if (part.kind != kindExecution || !part.kindData || !part.HasImagePages()) return nullptr;
  return dynamic_cast<TExeObjData*>(part.kindData.get());
}

// Illustrations are left out on purpose: the constructor handles them separately, with a target of
// their own.
bool HasEditableImage(TObj& part) { return ImageDataOf(part) != nullptr || ExecutionPictureOf(part) != nullptr; }

TWMFObjData* IllustrationOf(TObj& part) {
  if (part.kind != kindMetafile || !part.kindData) return nullptr;
  return dynamic_cast<TWMFObjData*>(part.kindData.get());
}

// Null for a part without a container. The constructor sets document_ only after this gave a
// pointer, which is why the other methods dereference the result for document_ without testing it.
uint32_t* BackgroundOf(TObj& document) {
  return document.container ? &document.container->header.backgroundColor : nullptr;
}

}  // namespace

// The order of steps matters: pictures and their means are read before the entries are sorted,
// because the part's average colour falls back to the picture's mean, and Choose comes last
// because it needs the finished list.
PartColorTargets::PartColorTargets(TObj& part) : part_(&part) {
  const bool editing = ModeFlags().EditingTools;
  // Opening values for Restore; they must be taken before anything below touches the part.
  alphaAtOpening_ = part.alpha;
  localAtOpening_ = part.hidden;
  clipAtOpening_ = part.clipToParent;
  dispAnimAtOpening_ = part.anim.dispAnim;
  mouseAtOpening_ = part.anim.mouseModes;
  dragAtOpening_ = part.anim.dragFlags;
  // A part inside another starts with the part target, a root with the page target. Later offers
  // of the same code are ignored, so the picture branch can offer them again without making
  // duplicates.
  if (part.parent != nullptr) Offer(kPartTarget);
  if (part.parent == nullptr) Offer(kPageTarget);
  if (part.kind == kindSound) Offer(kSoundTarget);
  if (part.kind == kindMidi) Offer(kMidiTarget);
  if (part.kind == kindRecording) Offer(kRecordTarget);
  // Also tells the flag methods whether they have anything to write to: WriteFlagMouse and
  // SetSecond do nothing without it.
  if (part.kind == kindSound || part.kind == kindMidi || part.kind == kindRecording) flagPart_ = &part;
  if (part.kind == kindTable && part.kindData) table_ = dynamic_cast<TTableObjData*>(part.kindData.get());
  if (part.kind == kindText && part.kindData) text_ = dynamic_cast<TTextObjData*>(part.kindData.get());
  if (text_ != nullptr) {
    // Cancel reloads the text from its stream, and undo keeps a copy of the part: both hold the text as
    // it opened, before the dialog adds a block of its own (a copy writes what the text holds).
    text_->Save(nullptr);
    TakeCopy();
    // Deep copies, since the dialog edits the live blocks in place. An empty slot stays empty
    // here, which makes Restore remove a block added below.
    if (text_->BkColorData0) slotsAtOpening_[0] = std::make_unique<TTextBkColorData>(*text_->BkColorData0);
    if (text_->BkColorData1) slotsAtOpening_[1] = std::make_unique<TTextBkColorData>(*text_->BkColorData1);
    // On a page other than the first, the second slot is edited if it exists; otherwise the first
    // slot is used, and it is created when empty.
    if (part.pageIndex != 0 && text_->BkColorData1) {
      block_ = text_->BkColorData1.get();
    } else {
      if (!text_->BkColorData0) {
        text_->BkColorData0 = std::make_unique<TTextBkColorData>();
        TTextObjData::InitBkColorData(*text_->BkColorData0);
        // Lets Complete take the block away again if the user left it without visible effect.
        madeBlock_ = true;
      }
      block_ = text_->BkColorData0.get();
    }
    for (const int32_t code : {kTextTarget, kFrameTarget, kFrame2Target, kTextBackTarget, kShadowTarget}) Offer(code);
  }
  if (part.kind == kindFigure && part.kindData && editing) PrepareStrokes(part);
  if (table_ != nullptr) {
    // Every keyword a table target can write has to be in that list, as Restore puts back only
    // what is remembered here.
    for (const char* keyword : kTableKeywords) tableAtOpening_.emplace_back(keyword, TableValue(keyword));
    for (const int32_t code : TableTargetsForType(table_->GetFirstDispType())) Offer(code);
  }
  if (editing && HasEditableImage(part)) {
    imageTarget_ = &part;
    // The untouched pixels that later recolouring and alpha changes start from. Null when the part
    // has no readable picture; the page target is then still offered, but writing to it leaves the
    // picture alone.
    working_ = ReadImage(part);
    if (working_) {
      // The opening mean stays fixed as the starting point of each hue, saturation and brightness
      // shift; the second variable follows the user's choice.
      imageColorAtOpening_ = imageColor_ = MeanVisibleColor(PixelsOf(*working_));
      imageAlphaAtOpening_ = imageAlpha_ = MeanAlpha(PixelsOf(*working_));
      // Counted once, because the working copy's pixels do not change while the alpha is searched
      // again on each move.
      workingAlphas_ = CountPixelAlphas(PixelsOf(*working_));
    }
    if (part.parent != nullptr) {
      Offer(kPageTarget);
      for (const auto& child : part.children) {
        // Only direct children with an editable picture take part; other children keep their
        // colour and alpha under the children target.
        if (!HasEditableImage(*child)) continue;
        children_.push_back({child.get(), child->alpha, ReadImage(*child)});
      }
      if (!children_.empty()) {
        Offer(kPartTarget);
        Offer(kChildrenTarget);
        // Mean of the children's own alphas, rounded to the nearest value: 255 and 100 give (355 +
        // 1) / 2 = 178. Summing in 64 bits keeps the sum clear of overflow.
        int64_t sum = 0;
        for (const Child& c : children_) sum += c.alphaAtOpening;
        const auto n = static_cast<int64_t>(children_.size());
        childAlphaAtOpening_ = childAlpha_ = static_cast<int32_t>((sum + n / 2) / n);
      }
    }
  }
  // Does not depend on the editing tools, unlike the picture branch above.
  if (IllustrationOf(part) != nullptr) {
    imageTarget_ = &part;
    working_ = ReadImage(part);
    if (working_) {
      imageColorAtOpening_ = imageColor_ = MeanVisibleColor(PixelsOf(*working_));
      imageAlphaAtOpening_ = imageAlpha_ = MeanAlpha(PixelsOf(*working_));
      workingAlphas_ = CountPixelAlphas(PixelsOf(*working_));
    }
    Offer(kIllustrationTarget);
  }
  // The background belongs to the document, so only a root with a container offers it.
  if (editing && part.parent == nullptr && BackgroundOf(part) != nullptr) {
    document_ = &part;
    backgroundAtOpening_ = *BackgroundOf(part);
    Offer(kBackgroundTarget);
  }
  if (!entries_.empty()) {
    // Sorting by code fixes the order the user sees. The test below looks for the part target only
    // at the front, so it relies on that code being the lowest of those offered together.
    std::sort(entries_.begin(), entries_.end(),
              [](const ColorTargetEntry& a, const ColorTargetEntry& b) { return a.code < b.code; });
    if (entries_.front().code == kPartTarget) {
      partColorAtOpening_ = partColor_ = AveragePartColor();
      childColorAtOpening_ = childColor_ = 0;
      // The pixels of all the children are pooled before averaging, so a large picture weighs more
      // than a small one. The colour stays 0 when no child picture could be read.
      std::vector<uint32_t> all;
      for (const Child& c : children_)
        if (c.working) all.insert(all.end(), PixelsOf(*c.working).begin(), PixelsOf(*c.working).end());
      if (!all.empty()) childColorAtOpening_ = childColor_ = MeanVisibleColor(all);
    }
    Choose(0);
  }
}

PartColorTargets::~PartColorTargets() = default;

// Adding a code twice has no effect, and the list is left unsorted; the constructor sorts it once
// all offers are made.
void PartColorTargets::Offer(int32_t code) {
  for (const ColorTargetEntry& e : entries_)
    if (e.code == code) return;
  for (const TargetText& t : kTargetTexts)
    if (t.code == code) entries_.push_back({code, t.name, std::string(t.name) + "\n" + t.hint});
}

// False when the index is out of range or already chosen, so a caller can skip refreshing its
// controls.
bool PartColorTargets::Choose(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(entries_.size()) || index == selected_) return false;
  selected_ = index;
  current_ = entries_[static_cast<size_t>(index)].code;
  // The picture may have been recoloured under another target since it was last read (the part
  // target writes the same picture), so its mean is taken from the stored picture again.
  if (IsImageTarget(current_) && imageTarget_) {
    if (auto image = ReadImage(*imageTarget_)) imageColor_ = MeanVisibleColor(PixelsOf(*image));
  }
  if (current_ == kPartTarget && part_) partColor_ = AveragePartColor();
  return true;
}

// The name of a root is left out, and so is the target's name while nothing is selected.
std::string PartColorTargets::Caption() const {
  std::string caption = "色 - ";
  if (part_ && part_->parent != nullptr) caption += part_->name;
  if (selected_ >= 0) caption += " " + entries_[static_cast<size_t>(selected_)].name;
  return caption;
}

// --- Reading ---

uint32_t PartColorTargets::ReadColor() {
  switch (current_) {
    case kPartTarget:
      return partColor_;
    case kChildrenTarget:
      return childColor_;
    case kPageTarget:
    case kIllustrationTarget:
      return imageColor_;
    case kBackgroundTarget:
      return document_ ? *BackgroundOf(*document_) & 0xFFFFFF : 0;
    default:
      if (StrokePart* stroke = StrokeOfTarget()) {
        if (TPenObjData* pen = PenDataOf(stroke->part); pen && IsPenTarget())
          return (current_ == kPenTarget ? pen->colour : pen->backColour) & 0xFFFFFF;
        if (TPaintObjData* paint = PaintDataOf(stroke->part); paint && IsPaintTarget())
          return (current_ == kPaintTarget ? paint->colour : paint->colour2) & 0xFFFFFF;
        return 0;
      }
      if (IsBlockTarget()) {
        // The index relies on the codes running on without gaps in this order: frame, second
        // frame, background, shadow.
        const uint32_t colours[] = {block_->FrameColor1, block_->FrameColor2, block_->BkColor, block_->ShadowColor};
        return colours[current_ - kFrameTarget] & 0xFFFFFF;
      }
      // A negative remembered colour means none was written in this session, and the text's own
      // colour is then read.
      if (current_ == kTextTarget && text_)
        return lastTextColour_ >= 0 ? static_cast<uint32_t>(lastTextColour_) : text_->GetColor() & 0xFFFFFF;
      if (const TableTarget* t = TableTargetFor(current_); t && table_)
        return static_cast<uint32_t>(TableValue(t->colours.front()));
      return 0;
  }
}

// Needs a table. Settings keywords come from the table as a whole, the others from its first
// layer, with a default layer standing in when there is none. A keyword that is not listed falls
// through to changecolor1, so a new one must get its own line here.
int32_t PartColorTargets::TableValue(const char* keyword) const {
  const TableSettings& s = table_->settings;
  static const TableLayer kNoLayer{};
  const TableLayer& l = table_->layers.empty() ? kNoLayer : table_->layers.front();
  const std::string k = keyword;
  if (k == "fontcolor") return s.fontcolor;
  if (k == "hlinetype") return s.hlinetype;
  if (k == "vlinetype") return s.vlinetype;
  if (k == "framelinetype") return s.framelinetype;
  if (k == "hlinecolor") return s.hlinecolor;
  if (k == "vlinecolor") return s.vlinecolor;
  if (k == "framelinecolor") return s.framelinecolor;
  if (k == "walltype") return l.walltype;
  if (k == "wallcolor1") return l.wallcolor1;
  if (k == "linetype") return l.linetype;
  if (k == "linecolors") return l.linecolors;
  if (k == "linecolore") return l.linecolore;
  if (k == "imgtype") return l.imgtype;
  if (k == "imgcolors") return l.imgcolors;
  if (k == "imgcolore") return l.imgcolore;
  return l.changecolor1;
}

// The property is set as text, then the table is told once and the part marked. Setting several
// keywords therefore repeats the notification for each.
void PartColorTargets::SetTableValue(const char* keyword, int32_t value) {
  if (!table_ || !part_) return;
  table_->SetProperty(keyword, 0, std::to_string(value), true);
  table_->Changed(nullptr, false);
  part_->MarkChanged();
}

// Works out both tick boxes from the live data and not from stored ticks, so they stay right after
// a colour change has itself switched a frame or pen on.
TargetChecks PartColorTargets::Checks() const {
  TargetChecks c;
  const bool local = part_ && part_->hidden;
  c.transparentHint = kPartTransparentHint;
  c.secondCaption = IsFlagTarget(current_) ? "実行" : "一色";
  c.secondHint = IsFlagTarget(current_) ? kRunHint : kOneColourHint;
  switch (current_) {
    case kPartTarget:
      c.transparentEnabled = part_ != nullptr;
      c.transparentTicked = local;
      break;
    case kChildrenTarget:
      break;
    case kPageTarget:
    case kIllustrationTarget:
      c.transparentEnabled = part_ && part_->parent != nullptr;
      c.transparentTicked = local;
      break;
    case kBackgroundTarget:
      c.transparentEnabled = true;
      // White counts as transparent for the background, matching SetTransparent, which writes
      // white when the box is ticked.
      c.transparentTicked = document_ && (*BackgroundOf(*document_) & 0xFFFFFF) == 0xFFFFFF;
      c.transparentHint = "透明\n背景画像を透明に戻します。";
      break;
    default:
      c.transparentEnabled = part_ != nullptr;
      // A starting value only; the pen, paint, block and table branches below can replace it.
      c.transparentTicked = IsFlagTarget(current_) || current_ == kTextTarget ? local : local && part_ && !part_->clipToParent;
      if (IsPenTarget() || IsPaintTarget()) {
        const StrokePart& stroke = IsPenTarget() ? pen_ : paint_;
        c.transparentEnabled = stroke.part != nullptr;
        // Style 3 of a pen, like subMode 3 of a paint, is the transparent state that
        // SetStrokeTransparent sets.
        if (TPenObjData* pen = PenDataOf(stroke.part); pen && IsPenTarget()) c.transparentTicked = pen->style == 3;
        if (TPaintObjData* paint = PaintDataOf(stroke.part); paint && IsPaintTarget())
          c.transparentTicked = paint->subMode == 3;
        static const char* const kStrokeHints[] = {
            "透明\nペンを透明にします。線の部分が透明になります。継承中は、継承の方が優先されます。",
            "透明\nペンを明にします。線の部分が透明になります。継承中は、継承の方が優先されます。",
            "透明\nバケツを透明にします塗りの部分が透明になります。継承中は、継承の方が優先されます。",
            "透明\nバケツを透明にします。塗りの部分が透明になります。継承中は、継承の方が優先されます。"};
        // Needs the four codes in a row: pen, second pen, paint, second paint.
        c.transparentHint = kStrokeHints[current_ - kPenTarget];
      }
      if (IsBlockTarget()) {
        const TTextBkColorData& b = *block_;
        c.transparentHint = kDefaultTransparentHint;
        switch (current_) {
          case kFrameTarget:
            // Three things must hold for the frame to show: a type, a line width and an alpha.
            // Type 1, width 3 and colour 0x80FF0000 leave the box unticked; the same with
            // 0x00FF0000 ticks it.
            c.transparentTicked = !(b.FrameType != 0 && b.FrameLineSize != 0 && (b.FrameColor1 >> 24) != 0);
            break;
          case kFrame2Target:
            // The second colour needs a type above 1, since type 1 draws the frame with one
            // colour.
            c.transparentTicked = !(b.FrameType > 1 && b.FrameLineSize != 0 && (b.FrameColor2 >> 24) != 0);
            break;
          case kTextBackTarget:
            // Only the low 16 bits hold the background type; the high half is ignored here and
            // preserved by the writers.
            c.transparentTicked = !((b.BkTypeWord & 0xFFFF) == 1 && (b.BkColor >> 24) != 0);
            break;
          default:
            c.transparentTicked = !(b.ShadowLength != 0 && (b.ShadowColor >> 24) != 0);
            break;
        }
      }
      if (IsTableTarget()) {
        c.transparentHint = kDefaultTransparentHint;
        // The first type keyword speaks for the whole target, though ticking the box writes every
        // one of them.
        c.transparentTicked = TableValue(TableTargetFor(current_)->types.front()) == 0;
      }
      break;
  }
  if (current_ == kPartTarget || current_ == kChildrenTarget || IsImageTarget(current_)) {
    c.secondEnabled = true;
    c.secondTicked = oneColour_;
  } else if (IsFlagTarget(current_)) {
    c.secondEnabled = true;
    c.secondTicked = part_ && part_->anim.dispAnim != 0;
  } else if (IsPenTarget() || IsPaintTarget()) {
    const StrokePart& stroke = IsPenTarget() ? pen_ : paint_;
    c.secondCaption = "継承";
    c.secondHint =
        "継承\n親部品のペンやバケツを継承します。親部品が図形の場合には親部品に合わせて子部品の図形の色も自動で変化します。";
    c.secondEnabled = stroke.part != nullptr;
    // The hidden flag of a pen or paint child has a special sense here: not hidden means the
    // stroke is inherited.
    c.secondTicked = stroke.part != nullptr && !stroke.part->hidden;
  } else if (IsTableTarget()) {
    const int32_t type = table_->GetFirstDispType();
    c.secondHint = kTableOneColourHint;
    c.secondEnabled = type != dtTable && type != dtPieChart && type != dtBubbleChart;
    // Inverted: the value 0 means one colour per item.
    c.secondTicked = TableValue("changecolor1") == 0;
  }
  return c;
}

// --- Writing ---

void PartColorTargets::WriteColor(uint32_t colour) {
  const uint32_t c24 = colour & 0xFFFFFF;
  switch (current_) {
    case kPartTarget:
      partColor_ = c24;
      // The part's own picture is shifted by the difference between the part's opening average and
      // the new colour, not from the picture's own mean.
      if (imageTarget_ && working_) RecolorImage(partColorAtOpening_, c24);
      // Set before the loop because Complete recolours the children's other pages towards this
      // value, also when the part target was the one used.
      childColor_ = c24;
      for (Child& child : children_) {
        if (!child.part || !child.working) continue;
        // The stored picture is read afresh for its alphas, while the colours come from the
        // opening copy. A child whose picture has changed size since is refused by RecolorPixels
        // and stays as it is.
        if (auto stored = ReadImage(*child.part);
            stored && RecolorPixels(PixelsOf(*child.working), PixelsOf(*stored), childColorAtOpening_, c24, oneColour_))
          StoreImage(*child.part, *stored);
      }
      break;
    case kChildrenTarget:
      childColor_ = c24;
      for (Child& child : children_) {
        if (!child.part || !child.working) continue;
        if (auto stored = ReadImage(*child.part);
            stored && RecolorPixels(PixelsOf(*child.working), PixelsOf(*stored), childColorAtOpening_, c24, oneColour_))
          StoreImage(*child.part, *stored);
      }
      break;
    case kPageTarget:
    case kIllustrationTarget:
      imageColor_ = c24;
      if (imageTarget_ && working_) RecolorImage(imageColorAtOpening_, c24);
      break;
    case kBackgroundTarget:
      if (document_) {
        *BackgroundOf(*document_) = colour;
        document_->MarkChanged();
      }
      break;
    default:
      if (IsBlockTarget()) {
        WriteBlockColour(colour);
        break;
      }
      if (StrokePart* stroke = StrokeOfTarget()) {
        if (TPenObjData* pen = PenDataOf(stroke->part); pen && IsPenTarget()) {
          (current_ == kPenTarget ? pen->colour : pen->backColour) = colour;
          pen->Save();
        } else if (TPaintObjData* paint = PaintDataOf(stroke->part); paint && IsPaintTarget()) {
          (current_ == kPaintTarget ? paint->colour : paint->colour2) = colour;
          paint->Save();
        }
        MarkStrokeChanged(*stroke->part);
        // Choosing a main colour ends inheritance (hidden set) and lifts the transparent style, so
        // that the choice can show. The second colours leave both states alone.
        if (current_ == kPenTarget || current_ == kPaintTarget) {
          stroke->part->hidden = true;
          SetStrokeTransparent(false);
        }
      }
      if (current_ == kTextTarget && text_ && part_) {
        // Compared in 64 bits, so that the negative "none yet" value cannot be mistaken for a
        // colour such as 0xFFFFFFFF. An equal colour is dropped to avoid setting the text again.
        if (static_cast<int64_t>(colour) == lastTextColour_) break;
        lastTextColour_ = colour;
        text_->SetColor(colour, nullptr);
        part_->MarkChanged();
        break;
      }
      if (const TableTarget* t = TableTargetFor(current_); t && table_) {
        if (current_ == kTextTarget && static_cast<int32_t>(colour) == TableValue("fontcolor")) break;
        for (const char* keyword : t->colours) SetTableValue(keyword, static_cast<int32_t>(colour));
      }
      break;
  }
}

// Callers must have checked the target and the working copy. Because RecolorPixels keeps the
// alphas of the stored picture, transparency chosen earlier in the session survives a new colour.
void PartColorTargets::RecolorImage(uint32_t from, uint32_t to) {
  std::unique_ptr<TImg> stored = ReadImage(*imageTarget_);
  if (!stored || !RecolorPixels(PixelsOf(*working_), PixelsOf(*stored), from, to, oneColour_)) return;
  StoreImage(*imageTarget_, *stored);
}

// Clearing the clip is one-way: passing false leaves the flag as it is and does not set it again.
void PartColorTargets::SetPartLocal(bool local, bool clearClip) {
  if (!part_) return;
  part_->hidden = local;
  if (clearClip) part_->clipToParent = false;
  part_->MarkChanged();
}

// Brings mouse handling and the first page durations in line with both tick boxes together, so
// each caller passes the state of the other box as well.
void PartColorTargets::WriteFlagMouse(bool transparent, bool run) {
  if (!flagPart_) return;
  TObj& p = *flagPart_;
  // Replaces the low four bits and keeps the high ones: 0x53 with a low value of 1 becomes 0x51.
  auto setLow = [&p](uint8_t low) { p.anim.mouseModes = static_cast<uint8_t>((p.anim.mouseModes & 0xF0) | low); };
  if (transparent && run) {
    setLow(0);
  } else if (p.kind == kindRecording) {
    setLow(3);
  } else if (p.EffectiveScaleX() >= 0) {
    setLow(3);
    // Two pages are needed because page 1 is written too. Testing page 0 first means that
    // durations already in this state are not overwritten on a second call.
    if (p.PageCount() > 1 && p.GetPageDuration(0) != -1) {
      p.SetPageDuration(0, -1);
      p.SetPageDuration(1, 200);
    }
  } else {
    setLow(1);
    // The counterpart for a negative scale: durations are rewritten only when page 0 holds -1, so
    // other durations stay.
    if (p.PageCount() > 1 && p.GetPageDuration(0) == -1) {
      p.SetPageDuration(0, 1000);
      p.SetPageDuration(1, 1000);
    }
  }
  p.MarkChanged();
}

// `second` is the state of the other box, needed only by the flag targets; `current` is the colour
// that comes back when the background's box is unticked.
void PartColorTargets::SetTransparent(bool ticked, bool second, uint32_t current) {
  switch (current_) {
    case kPageTarget:
    case kIllustrationTarget:
      SetPartLocal(ticked, false);
      break;
    case kBackgroundTarget:
      if (!document_) break;
      if (ticked) {
        *BackgroundOf(*document_) = 0xFFFFFF;
        document_->MarkChanged();
      } else {
        WriteColor(current);
      }
      break;
    case kSoundTarget:
    case kMidiTarget:
    case kRecordTarget:
      SetPartLocal(ticked, false);
      WriteFlagMouse(ticked, second);
      break;
    case kChildrenTarget:
      break;
    default:
      if (IsTableTarget()) {
        for (const char* keyword : TableTargetFor(current_)->types) SetTableValue(keyword, ticked ? 0 : 1);
        break;
      }
      if (IsBlockTarget()) {
        SetBlockTransparent(ticked);
        break;
      }
      if (IsPenTarget() || IsPaintTarget()) {
        SetStrokeTransparent(ticked);
        break;
      }
      // For the part and its text, ticking also clears the clip flag; unticking shows the part
      // again but leaves the clip alone.
      SetPartLocal(ticked, ticked);
      break;
  }
}

// The second box has three meanings: run at display for flag targets, inherit for pen and paint,
// one colour otherwise. `transparent` is passed on only for the flag targets.
void PartColorTargets::SetSecond(bool ticked, bool transparent, uint32_t current) {
  if (IsFlagTarget(current_)) {
    if (!flagPart_) return;
    flagPart_->anim.dispAnim = ticked ? 1 : 0;
    WriteFlagMouse(transparent, ticked);
    return;
  }
  if (IsTableTarget()) {
    // Inverted, as in Checks: ticked writes 0.
    SetTableValue("changecolor1", ticked ? 0 : 1);
    return;
  }
  if (StrokePart* stroke = StrokeOfTarget()) {
    stroke->part->hidden = !ticked;
    MarkStrokeChanged(*stroke->part);
    return;
  }
  oneColour_ = ticked;
  // Written again with the same colour so that the new hue mode shows at once; pictures start from
  // the opening copy again, so switching the box back and forth loses nothing.
  WriteColor(current);
}

// --- The text's frame block ---

namespace {

// `colour` with the alpha byte of `old`, made opaque when that byte is 0.
uint32_t KeepAlpha(uint32_t old, uint32_t colour) {
  // Setting 0x00FF0000 over 0x80112233 gives 0x80FF0000, so a half-transparent frame stays so;
  // over 0x00112233 it gives 0xFFFF0000, as the new colour would otherwise stay invisible.
  const uint32_t alpha = (old >> 24) == 0 ? 0xFF000000u : old & 0xFF000000u;
  return alpha | (colour & 0xFFFFFF);
}

}  // namespace

// Needs a block. Besides the colour it fills in whatever else Checks wants to see before it calls
// the item visible, so picking a colour also switches the item on. Values that are already set are
// kept.
void PartColorTargets::WriteBlockColour(uint32_t colour) {
  TTextBkColorData& b = *block_;
  const TTextBkColorData before = b;
  switch (current_) {
    case kFrameTarget:
      b.FrameColor1 = KeepAlpha(b.FrameColor1, colour);
      if (b.FrameType == 0) b.FrameType = 1;
      if (b.FrameLineSize == 0) b.FrameLineSize = 3;
      break;
    case kFrame2Target:
      b.FrameColor2 = KeepAlpha(b.FrameColor2, colour);
      // Types above 2 already use the second colour and are left as chosen.
      if (b.FrameType == 0 || b.FrameType == 1) b.FrameType = 2;
      if (b.FrameLineSize == 0) b.FrameLineSize = 3;
      break;
    case kTextBackTarget:
      b.BkColor = KeepAlpha(b.BkColor, colour);
      // Only the low half changes: 0x00050000 becomes 0x00050001.
      if ((b.BkTypeWord & 0xFFFF) != 1) b.BkTypeWord = (b.BkTypeWord & 0xFFFF0000u) | 1;
      break;
    default:
      b.ShadowColor = KeepAlpha(b.ShadowColor, colour);
      if (b.ShadowLength == 0) b.ShadowLength = 5;
      break;
  }
  // Choosing the value already present marks nothing as changed.
  if (b == before || !part_) return;
  text_->MarkChanged(nullptr);
  part_->MarkChanged();
}

// Ticking clears the alpha byte but keeps the colour, so unticking brings the same colour back,
// though fully opaque: 0x80FF0000 becomes 0x00FF0000 and then 0xFFFF0000. The frame's line width
// is kept on ticking, while the shadow's length is set to 0 and returns as 5.
void PartColorTargets::SetBlockTransparent(bool ticked) {
  TTextBkColorData& b = *block_;
  const TTextBkColorData before = b;
  auto opaque = [](uint32_t& c) { c |= 0xFF000000u; };
  auto clear = [](uint32_t& c) { c &= 0xFFFFFFu; };
  switch (current_) {
    case kFrameTarget:
      if (ticked) {
        clear(b.FrameColor1);
        b.FrameType = 0;
      } else {
        opaque(b.FrameColor1);
        if (b.FrameType == 0) b.FrameType = 1;
        if (b.FrameLineSize == 0) b.FrameLineSize = 3;
      }
      break;
    case kFrame2Target:
      if (ticked) {
        clear(b.FrameColor2);
        // Falls back to the one-colour type, so the frame itself stays in its first colour.
        if (b.FrameType != 1) b.FrameType = 1;
      } else {
        opaque(b.FrameColor2);
        if (b.FrameType == 0 || b.FrameType == 1) b.FrameType = 2;
        if (b.FrameLineSize == 0) b.FrameLineSize = 3;
      }
      break;
    case kTextBackTarget:
      if (ticked) {
        clear(b.BkColor);
        b.BkTypeWord &= 0xFFFF0000u;
      } else {
        opaque(b.BkColor);
        if ((b.BkTypeWord & 0xFFFF) != 1) b.BkTypeWord = (b.BkTypeWord & 0xFFFF0000u) | 1;
      }
      break;
    default:
      if (ticked) {
        clear(b.ShadowColor);
        b.ShadowLength = 0;
      } else {
        opaque(b.ShadowColor);
        if (b.ShadowLength == 0) b.ShadowLength = 5;
      }
      break;
  }
  if (b == before || !part_) return;
  text_->MarkChanged(nullptr);
  part_->MarkChanged();
}

bool PartColorTargets::BlockInUse() const { return textbkcolor::BlockShows(*block_); }

// --- A figure's pen and paint ---

void PartColorTargets::PrepareStrokes(TObj& figure) {
  auto* drawing = dynamic_cast<TDrawObjData*>(figure.kindData.get());
  if (drawing == nullptr) return;
  // What the figure draws with now, perhaps inherited from an enclosing figure.
  TObj* usedPen = drawing->FindPen();
  // Both lookups come before any child is created, so they describe the figure as it opened.
  TObj* usedPaint = drawing->FindPaint();
  pen_.part = StrokeChildOf(figure, kindPen);
  if (pen_.part == nullptr) {
    pen_.part = TObj::CreateChild(figure, "Pen", kindPen, -1);
    pen_.made = true;
    // Hidden, which in this dialog means not inherited.
    pen_.part->hidden = true;
    pen_.part->scaleX = pen_.part->scaleY = 0.09375;
    TPenObjData* made = PenDataOf(pen_.part);
    if (made != nullptr) {
      made->type = 0;
      made->colour = 0xFF000000;
      // The new pen starts transparent even when a pen in use lends its type, colours and scale
      // below.
      made->style = 3;
      if (TPenObjData* used = PenDataOf(usedPen)) {
        pen_.part->scaleX = usedPen->scaleX;
        pen_.part->scaleY = usedPen->scaleY;
        made->type = used->type;
        made->colour = used->colour;
        made->backColour = used->backColour;
      }
      made->Save();
    }
  }
  paint_.part = StrokeChildOf(figure, kindPaint);
  if (paint_.part == nullptr) {
    paint_.part = TObj::CreateChild(figure, "Paint", kindPaint, -1);
    paint_.made = true;
    paint_.part->hidden = true;
    if (TPaintObjData* made = PaintDataOf(paint_.part)) {
      made->subMode = 3;
      made->Save();
    }
  }
  if (TPenObjData* pen = PenDataOf(pen_.part)) {
    // Remembered before the drawn values are copied in below; otherwise Restore would write the
    // inherited look into the child as if it were its own.
    pen_ = {pen_.part, pen_.made, pen->style, pen->colour, pen->backColour, pen_.part->hidden, pen_.part->alpha};
    // The dialog starts from what is drawn.
    if (TPenObjData* used = PenDataOf(usedPen); used && usedPen != pen_.part) {
      pen->style = used->style;
      pen->colour = used->colour;
      pen->backColour = used->backColour;
    }
    Offer(kPenTarget);
    // The second colour is offered only for a pen that uses one; the flag belongs to this child
    // and is not copied from the pen in use.
    if (pen->backFlag != 0) Offer(kPen2Target);
  }
  if (TPaintObjData* paint = PaintDataOf(paint_.part)) {
    paint_ = {paint_.part, paint_.made, paint->subMode, paint->colour, paint->colour2, paint_.part->hidden,
              paint_.part->alpha};
    // Skipped when the child is itself what the figure draws with, since it already holds those
    // values.
    if (TPaintObjData* used = PaintDataOf(usedPaint); used && usedPaint != paint_.part) {
      paint->subMode = used->subMode;
      paint->colour = used->colour;
      paint->colour2 = used->colour2;
    }
    Offer(kPaintTarget);
    if (paint->twoColour != 0) Offer(kPaint2Target);
  }
}

// Null for other targets and after the child was forgotten or could not be made, so one test
// covers both.
PartColorTargets::StrokePart* PartColorTargets::StrokeOfTarget() {
  StrokePart* stroke = IsPenTarget() ? &pen_ : IsPaintTarget() ? &paint_ : nullptr;
  return stroke != nullptr && stroke->part != nullptr ? stroke : nullptr;
}

// The parent is marked too, because the figure is what shows the change of its pen or paint.
void PartColorTargets::MarkStrokeChanged(TObj& stroke) {
  stroke.MarkChanged();
  if (stroke.parent != nullptr) stroke.parent->MarkChanged();
}

// Unticking does something only from the transparent state: the style goes to 0, then takes over
// style and colours of another pen the figure finds, if there is one. Ticking an already
// transparent stroke returns without marking a change.
void PartColorTargets::SetStrokeTransparent(bool ticked) {
  StrokePart* stroke = StrokeOfTarget();
  if (stroke == nullptr) return;
  if (TPenObjData* pen = PenDataOf(stroke->part); pen && IsPenTarget()) {
    if (ticked) {
      if (pen->style == 3) return;
      pen->style = 3;
    } else if (pen->style == 3) {
      pen->style = 0;
      auto* drawing = stroke->part->parent && stroke->part->parent->kind == kindFigure
                          ? dynamic_cast<TDrawObjData*>(stroke->part->parent->kindData.get())
                          : nullptr;
      // Looked up only after the own style has left 3, since the search runs on the live children.
      TObj* used = drawing ? drawing->FindPen() : nullptr;
      if (TPenObjData* inherited = PenDataOf(used); inherited && used != stroke->part) {
        pen->style = inherited->style;
        pen->colour = inherited->colour;
        pen->backColour = inherited->backColour;
      }
    }
    pen->Save();
  } else if (TPaintObjData* paint = PaintDataOf(stroke->part); paint && IsPaintTarget()) {
    if (ticked) {
      if (paint->subMode == 3) return;
      paint->subMode = 3;
    } else if (paint->subMode == 3) {
      paint->subMode = 0;
      auto* drawing = stroke->part->parent && stroke->part->parent->kind == kindFigure
                          ? dynamic_cast<TDrawObjData*>(stroke->part->parent->kindData.get())
                          : nullptr;
      TObj* used = drawing ? drawing->FindPaint() : nullptr;
      if (TPaintObjData* inherited = PaintDataOf(used); inherited && used != stroke->part) {
        paint->subMode = inherited->subMode;
        paint->colour = inherited->colour;
        paint->colour2 = inherited->colour2;
      }
    }
    paint->Save();
  }
  MarkStrokeChanged(*stroke->part);
}

// --- Transparency ---

int32_t PartColorTargets::Alpha() const {
  if (IsImageTarget(current_)) return imageAlpha_;
  if (current_ == kChildrenTarget) return childAlpha_;
  if (IsPenTarget() || IsPaintTarget()) {
    const StrokePart& stroke = IsPenTarget() ? pen_ : paint_;
    return stroke.part ? stroke.part->alpha : 255;
  }
  return part_ ? part_->alpha : 255;
}

void PartColorTargets::SetAlpha(int32_t alpha) {
  // Clamped first, so that the comparisons below see the value that would really be set.
  alpha = std::clamp(alpha, 0, 255);
  if (IsImageTarget(current_)) {
    if (alpha != imageAlpha_) SetImageAlpha(alpha);
    return;
  }
  if (current_ == kChildrenTarget) {
    if (alpha != childAlpha_) SetChildrenAlpha(alpha);
    return;
  }
  if (IsPenTarget() || IsPaintTarget()) {
    if (StrokePart* stroke = StrokeOfTarget(); stroke && stroke->part->alpha != alpha) {
      stroke->part->SetAlpha(alpha);
      MarkStrokeChanged(*stroke->part);
    }
    return;
  }
  if (!part_ || part_->alpha == alpha) return;
  part_->SetAlpha(alpha);
  part_->MarkChanged();
}

// Shifts every pixel's alpha by one offset, so soft edges keep their shape. Working alphas 255 and
// 55 have the mean 155; asking for 100 needs an offset near -55, giving 200 and 2, as a visible
// pixel keeps the minimum alpha. The colours of the stored picture are kept, so an earlier
// recolouring survives.
void PartColorTargets::SetImageAlpha(int32_t alpha) {
  if (!imageTarget_ || !working_) return;
  const std::span<const uint32_t> working = PixelsOf(*working_);
  const int32_t offset = SearchAlphaOffset(workingAlphas_, alpha, imageAlphaAtOpening_);
  std::unique_ptr<TImg> stored = ReadImage(*imageTarget_);
  if (!stored || !ApplyAlphaOffset(working, PixelsOf(*stored), offset)) return;
  StoreImage(*imageTarget_, *stored);
  // Reached only after a successful store; on failure the old value stays, and asking for the same
  // alpha again tries anew.
  imageAlpha_ = alpha;
}

// One offset for all the children keeps their differences: 200 and 100 (mean 150) asked for 180
// become about 230 and 130. It starts from the opening alphas, so differences lost to clamping
// return when the alpha is moved back.
void PartColorTargets::SetChildrenAlpha(int32_t alpha) {
  if (children_.empty()) return;
  std::vector<int32_t> alphas;
  // Forgotten children still count, so the list matches the one behind the opening mean.
  for (const Child& c : children_) alphas.push_back(c.alphaAtOpening);
  const int32_t offset = SearchAlphaOffset(CountAlphas(alphas), alpha, childAlphaAtOpening_);
  for (Child& c : children_) {
    if (!c.part) continue;
    c.part->SetAlpha(std::clamp(c.alphaAtOpening + offset, 0, 255));
    c.part->MarkChanged();
  }
  childAlpha_ = alpha;
}

bool PartColorTargets::BackgroundToTransparent() {
  if (!imageTarget_ || !working_) return false;
  std::unique_ptr<TImg> stored = ReadImage(*imageTarget_);
  if (!stored || !stored->HasPixels()) return false;
  const TObj* root = imageTarget_->root ? imageTarget_->root : imageTarget_;
  // The document's background is the colour to key out; white serves when the root has no
  // container.
  const uint32_t key = root->container ? root->container->header.backgroundColor & 0xFFFFFF : 0xFFFFFF;
  stored->MakeBackgroundTransparent(1, key);
  StoreImage(*imageTarget_, *stored);
  imageAlphaAtOpening_ = imageAlpha_ = MeanAlpha(PixelsOf(*stored));
  return true;
}

// --- Pictures ---

std::unique_ptr<TImg> PartColorTargets::ReadImage(TObj& part) const {
  if (TWMFObjData* illustration = IllustrationOf(part)) {
    std::unique_ptr<TImg> image = illustration->GetImage();
    return image && image->HasPixels() ? std::move(image) : nullptr;
  }
  if (TExeObjData* exe = ExecutionPictureOf(part)) {
    std::unique_ptr<TImg> image = exe->LoadImage(exe->pictureStream(), CenteredRect(part.width, part.height));
    return image && image->HasPixels() ? std::move(image) : nullptr;
  }
  TImageObjData* data = ImageDataOf(part);
  if (data == nullptr) return nullptr;
  // A negative page index is read as page 0, and StoreImage does the same.
  std::unique_ptr<TImg> image = data->PagePicture(std::max(part.pageIndex, 0));
  if (!image || !image->HasPixels()) return nullptr;
  return image;
}

// The kinds are tested in the same order as in ReadImage, so a picture goes back to where it was
// read from. A part of another kind is left untouched and unmarked.
void PartColorTargets::StoreImage(TObj& part, const TImg& image) const {
  if (TWMFObjData* illustration = IllustrationOf(part)) {
    illustration->SetImage(image);
    part.MarkChanged();
    return;
  }
  if (TExeObjData* exe = ExecutionPictureOf(part)) {
    exe->SetImage(&image);
    part.MarkChanged();
    return;
  }
  TImageObjData* data = ImageDataOf(part);
  if (data == nullptr) return;
  data->SetPageImage(std::max(part.pageIndex, 0), &image, nullptr);
  part.MarkChanged();
}

// Draws the part with its children into a picture the size of their bounds and averages what is
// visible. A root, empty bounds or a picture that cannot be made fall back to the picture's mean
// colour.
uint32_t PartColorTargets::AveragePartColor() const {
  if (!part_ || !part_->parent) return imageColor_;
  const TRect bounds = part_->GetTreeBounds(part_->parent, 1, 1, false, false);
  if (bounds.Width() <= 0 || bounds.Height() <= 0) return imageColor_;
  std::unique_ptr<TImg> image = TImg::CreateInRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
  if (!image || !image->HasPixels()) return imageColor_;
  DrawTreeToImage(*part_, *part_->parent, *image, -1, 1, 1);
  return MeanVisibleColor(PixelsOf(*image));
}

// --- Showing, OK and hiding ---

void PartColorTargets::TakeCopy() {
  // Only the first call copies; later ones keep the earliest state, which is the one undo has to
  // return to.
  if (part_ && !copy_) copy_ = TObj::Clone(*part_, false, -1);
}

// Carries the live changes through to the end. The current page already shows them, so the loops
// below handle only the other pages.
void PartColorTargets::Complete() {
  // An illustration leaves as a picture part of its recoloured look, changed or not.
  if (imageTarget_ && IllustrationOf(*imageTarget_) != nullptr) imageTarget_->ChangeKind(kindPicture, nullptr);
  if (current_ == kPartTarget && imageTarget_ && working_) {
    TImageObjData* data = ImageDataOf(*imageTarget_);
    for (int32_t page = 0; data && page < imageTarget_->PageCount(); ++page) {
      if (page == imageTarget_->pageIndex) continue;
      std::unique_ptr<TImg> image = data->PagePicture(page);
      if (!image || !image->HasPixels()) continue;
      // The other pages have no opening copy, so each is converted in place from its own colours,
      // once and with the final shift.
      RecolorPixels(PixelsOf(*image), PixelsOf(*image), partColorAtOpening_, partColor_, oneColour_);
      data->SetPageImage(page, image.get(), nullptr);
    }
  }
  // Runs whatever the current target is, with the children's opening and latest colours as the
  // shift.
  for (Child& child : children_) {
    TImageObjData* data = child.part ? ImageDataOf(*child.part) : nullptr;
    for (int32_t page = 0; data && page < child.part->PageCount(); ++page) {
      if (page == child.part->pageIndex) continue;
      std::unique_ptr<TImg> image = data->PagePicture(page);
      if (!image || !image->HasPixels()) continue;
      RecolorPixels(PixelsOf(*image), PixelsOf(*image), childColorAtOpening_, childColor_, oneColour_);
      data->SetPageImage(page, image.get(), nullptr);
    }
  }
  if (document_) WhiteboardService().SetBoardBackColor(*BackgroundOf(*document_) & 0xFFFFFF);
  // A block the dialog made goes again when nothing of it shows.
  if (text_ && block_ && madeBlock_ && !BlockInUse()) {
    if (text_->BkColorData0.get() == block_) text_->BkColorData0.reset();
    if (text_->BkColorData1.get() == block_) text_->BkColorData1.reset();
    text_->MarkChanged(nullptr);
  }
  // Saved after an unused block has gone, so the stream holds the final state.
  if (text_ && part_) text_->Save(nullptr);
  // May point to a block that was just released.
  block_ = nullptr;
  // From here on Restore only drops the copy, so it can be called on closing whether or not the
  // user confirmed.
  kept_ = true;
  if (part_ && copy_) {
    // A child is reported on its parent's current page; a root has no parent and uses its own.
    const int32_t page = part_->parent ? part_->parent->pageIndex : part_->pageIndex;
    JournalService().NotifyPartAddedOrRemoved(copy_.get(), part_, page, nullptr);
  }
}

// Puts the opening state back in the live parts. Each section is skipped when its target was never
// set up or has been forgotten.
void PartColorTargets::Restore() {
  if (kept_) {
    copy_.reset();
    return;
  }
  if (imageTarget_ && IllustrationOf(*imageTarget_) != nullptr) {
    IllustrationOf(*imageTarget_)->Render();
    imageTarget_->MarkChanged();
  } else if (imageTarget_ && working_) {
    // Only the page shown at opening has a working copy, and during the session only the current
    // page is written.
    StoreImage(*imageTarget_, *working_);
  }
  for (Child& child : children_) {
    if (!child.part) continue;
    if (child.working) StoreImage(*child.part, *child.working);
    child.part->SetAlpha(child.alphaAtOpening);
  }
  if (document_) {
    *BackgroundOf(*document_) = backgroundAtOpening_;
    document_->MarkChanged();
  }
  if (flagPart_) {
    flagPart_->hidden = localAtOpening_;
    flagPart_->anim.dispAnim = dispAnimAtOpening_;
    flagPart_->anim.mouseModes = mouseAtOpening_;
    flagPart_->anim.dragFlags = dragAtOpening_;
    flagPart_->MarkChanged();
  }
  if (text_ && part_) {
    // The slots as they were (a block the dialog made goes), then the text as saved at opening.
    for (int32_t slot = 0; slot < 2; ++slot) {
      std::unique_ptr<TTextBkColorData>& target = slot == 0 ? text_->BkColorData0 : text_->BkColorData1;
      // A new copy is made for the slot, or the slot is emptied if it had no block at opening.
      target = slotsAtOpening_[slot] ? std::make_unique<TTextBkColorData>(*slotsAtOpening_[slot]) : nullptr;
    }
    // Replacing the slots has destroyed the block this pointed to.
    block_ = nullptr;
    text_->Reload();
    text_->SetFromRichEdit(nullptr, true, nullptr);
  }
  if (table_ && part_) {
    // Unchanged keywords are skipped, and the table is notified once after the loop.
    for (const auto& [keyword, value] : tableAtOpening_)
      if (TableValue(keyword) != value) table_->SetProperty(keyword, 0, std::to_string(value), true);
    table_->Changed(nullptr, false);
  }
  for (StrokePart* stroke : {&pen_, &paint_}) {
    if (stroke->part == nullptr) continue;
    // A child the dialog created is removed altogether; there are no opening values worth putting
    // back.
    if (stroke->made) {
      stroke->part->RemoveFromPage(-1, nullptr);
      stroke->part = nullptr;
      continue;
    }
    if (TPenObjData* pen = PenDataOf(stroke->part)) {
      // These are the child's own values, without the inherited look the dialog had copied in for
      // a start.
      pen->style = stroke->subType;
      pen->colour = stroke->colour;
      pen->backColour = stroke->colour2;
      pen->Save();
    } else if (TPaintObjData* paint = PaintDataOf(stroke->part)) {
      paint->subMode = stroke->subType;
      paint->colour = stroke->colour;
      paint->colour2 = stroke->colour2;
      paint->Save();
    }
    stroke->part->hidden = stroke->local;
    stroke->part->SetAlpha(stroke->alpha);
    MarkStrokeChanged(*stroke->part);
  }
  if (part_ && part_->parent) {
    part_->SetAlpha(alphaAtOpening_);
    part_->hidden = localAtOpening_;
    part_->clipToParent = clipAtOpening_;
    part_->MarkChanged();
  }
  copy_.reset();
}

// Compares addresses only, so it can be called for any part. The entries in children_ stay with a
// null part, which is why the loops over them test it.
void PartColorTargets::Forget(const TObj& part) {
  auto forget = [&part](TObj*& p) {
    if (p == &part) p = nullptr;
  };
  forget(part_);
  forget(document_);
  forget(imageTarget_);
  forget(flagPart_);
  forget(pen_.part);
  forget(paint_.part);
  // The table, text and block pointers lead into data the part owns, so they must not outlive it.
  if (part_ == nullptr) {
    table_ = nullptr;
    text_ = nullptr;
    block_ = nullptr;
  }
  for (Child& child : children_) forget(child.part);
}

}  // namespace quillory
