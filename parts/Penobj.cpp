// Pen parts: the record, the brush of brush pens, the tip preview and the pen icon.
#include "parts/Penobj.h"

#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Img.h"
#include "parts/Stylepart.h"
#include "render/Drawkind.h"
#include "render/Icons.h"

namespace quillory {

namespace {

constexpr uint8_t kNoLineStyle = 3;
constexpr uint32_t kSolidTipColour = 0xFF00FFFFu;
// Brush sides beyond this are no line a board can show; the cap keeps the size arithmetic in range.
constexpr double kMaxBrushSide = 16384;

TPenObjData& PenData(KindData& d) { return static_cast<TPenObjData&>(d); }

// The magnitude is rounded up, so a mirrored part gives the same side as an unmirrored one, and
// only a zero product gives 0: -2.3 becomes 3, 0.1 becomes 1.
int32_t BrushSide(double v) { return static_cast<int32_t>(std::min(std::ceil(std::fabs(v)), kMaxBrushSide)); }

// Every pixel made opaque over `back`: c' = (c a + back (255 - a)) / 255.
void CompositeOverBack(TImg& image, uint32_t back) {
  if (!image.HasPixels()) return;
  uint32_t* p = image.pixels();
  for (size_t i = 0, n = static_cast<size_t>(image.width()) * image.height(); i < n; ++i) {
    const uint32_t a = p[i] >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t c = (p[i] >> shift) & 0xFF, b = (back >> shift) & 0xFF;
      out |= ((c * a + b * (255 - a)) / 255) << shift;
    }
    p[i] = out;
  }
}

// Scales every pixel's alpha of the row by factor / 255.
void ScaleRowAlpha(uint32_t* row, int32_t width, int32_t factor) {
  for (int32_t j = 0; j < width; ++j) {
    const int32_t a = static_cast<int32_t>(row[j] >> 24);
    row[j] = (row[j] & 0xFFFFFFu) | (static_cast<uint32_t>(factor * a / 255) << 24);
  }
}

}  // namespace

TPenObjData::TPenObjData(TObj& owner) : owner_(&owner) { Load(); }

void TPenObjData::ReadRecord(const uint8_t* bytes, size_t length) {
  // The zeroed copy supplies the bytes a short record lacks; the reads below must keep the order
  // WriteRecord writes in.
  uint8_t record[kRecordSize] = {};
  std::copy_n(bytes, std::min(length, kRecordSize), record);
  const MemorySource source{std::span<const uint8_t>(record)};
  ByteReader in(source);
  type = in.U8();
  style = in.U8();
  colour = in.U32();
  backColour = in.U32();
  softness = in.I16();
  recolour = in.U8();
  backFlag = in.U8();
  reserved8 = in.U8();
  reserved16 = in.I16();
}

// The field sizes add up to kRecordSize (1 + 1 + 4 + 4 + 2 + 1 + 1 + 1 + 2 = 17), which the final
// copy relies on.
void TPenObjData::WriteRecord(uint8_t out[kRecordSize]) const {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter w(sink);
  w.U8(type);
  w.U8(style);
  w.U32(colour);
  w.U32(backColour);
  w.I16(softness);
  w.U8(recolour);
  w.U8(backFlag);
  w.U8(reserved8);
  w.I16(reserved16);
  std::copy_n(bytes.begin(), kRecordSize, out);
}

void TPenObjData::Load() {
  const std::vector<uint8_t> bytes = ReadStyleRecord(*owner_, kRecordSize);
  ReadRecord(bytes.data(), bytes.size());
}

void TPenObjData::Save() {
  uint8_t record[kRecordSize];
  WriteRecord(record);
  SaveStyleRecord(*owner_, record);
}

std::unique_ptr<TImg> TPenObjData::MakeBrush(double zoom) {
  TObj& part = *owner_;
  const int32_t w = style == kNoLineStyle ? 0 : BrushSide(part.width * part.scaleX * zoom);
  const int32_t h = BrushSide(part.height * part.scaleY * zoom);
  if (w == 0 || h == 0) return EmptyStyleImage();
  // An odd side puts its spare pixel on the high end, so the children are shifted by half a pixel
  // to stay centred: w 5 gives dx 2, columns -2 to 2 and a shift of 0.5.
  const int32_t dx = w / 2, dy = h / 2;
  std::unique_ptr<TImg> brush = TImg::CreateInRect(-dx, -dy, w - dx, h - dy);
  if (!brush->HasPixels()) return EmptyStyleImage();
  DrawChildrenOf(part, *brush, (w - 2 * dx) * 0.5, (h - 2 * dy) * 0.5, false, false);
  // Recolouring comes first, or the backing would take the line colour too; the fade comes last,
  // because laying the brush over backColour makes each pixel opaque again.
  if (recolour) RecolourRgb(*brush, colour);
  if (backFlag) CompositeOverBack(*brush, backColour);
  // The soft edge fades the rows across the line towards both edges; thin lines keep every row.
  const int32_t a = part.alpha;
  const double f = softness * 0.01;
  // With softness 0, or at most two rows, lim 100 lies above each m, so the division by f is not
  // reached. Softness 50 with 8 rows gives f and lim 0.5: row 1 has m 0.75 and gets a * 0.25 /
  // 0.5, half the alpha, while row 4 has m 0 and gets all of it.
  const double lim = (f == 0 || h <= 2) ? 100 : 1 - f;
  for (int32_t i = 0; i < h; ++i) {
    const double m = std::fabs(i - h / 2.0) * 2 / h;
    const int32_t t = m > 1 ? 0 : m < lim ? a : static_cast<int32_t>(a * (1 - m) / f);
    ScaleRowAlpha(brush->Row(i), w, t);
  }
  return brush;
}

std::unique_ptr<TImg> TPenObjData::MakeTipPreview(double zoom) {
  TObj& part = *owner_;
  const PreviewHalfSize size = PreviewSize(part, zoom);
  const int32_t hw = size.hw, hh = size.hh;
  if (hw <= 0 || hh <= 0) return EmptyStyleImage();
  std::unique_ptr<TImg> tip = TImg::CreateInRect(-hw, -hh, hw, hh);
  if (!tip->HasPixels()) return EmptyStyleImage();
  // Lifts faint pens in the preview: alpha 255 gives 191 + 64 = 255, alpha 1 gives 64, and alpha 0
  // stays 0.
  const int32_t level = part.alpha == 0 ? 0 : part.alpha * 3 / 4 + 64;
  if (type < 2) {
    tip->Fill(kSolidTipColour);
  } else {
    DrawChildrenOf(part, *tip, 0, 0, true, false);
    if (backFlag) CompositeOverBack(*tip, backColour);
  }
  // The scaled matrix takes a preview pixel to tip coordinates where 1 is half the part's width or
  // height, so one test against 1 serves a turned or stretched tip.
  const double mx0 = size.matrix[0] * 2 / part.width, mx1 = size.matrix[1] * 2 / part.width;
  const double my0 = size.matrix[2] * 2 / part.height, my1 = size.matrix[3] * 2 / part.height;
  double e = softness * 0.01;
  // A hard edge still fades over about one pixel of the shorter half side: 10 pixels give e 0.1. A
  // negative softness gets lim 999, so the division by e is not reached.
  if (e == 0) e = 1.0 / std::min(hw, hh);
  const double lim = e > 0 ? 1 - e : 999;
  const bool round = type == 0 || type == 2;
  for (int32_t j = -hh; j < hh; ++j) {
    uint32_t* row = tip->Row(j + hh);
    for (int32_t i = -hw; i < hw; ++i) {
      const double p = mx0 * i + mx1 * j, q = my0 * i + my1 * j;
      const double d = round ? std::hypot(p, q) : std::max(std::fabs(p), std::fabs(q));
      // The negated test also sends a NaN distance to 0 instead of into the integer cast.
      const int32_t factor = !(d <= 1) ? 0 : d < lim ? level : static_cast<int32_t>(level * (1 - d) / e);
      ScaleRowAlpha(row + (i + hw), 1, factor);
    }
  }
  return tip;
}

void TPenObjData::Draw(const DrawCall& call) {
  if (IconTargetImage() != &call.target || drawingIcon) return;
  drawingIcon = true;
  std::unique_ptr<TImg> icon = NewIconImage();
  double s = 1;
  const double w = owner_->EffectiveScaleX() * owner_->width, h = owner_->EffectiveScaleY() * owner_->height;
  // Both sides must fit in 20 pixels: 40 x 60 first gives s 0.5, but 60 * 0.5 is still 30, so s
  // becomes 20 / 60 and the width about 13.
  if (w > 20) s = 20 / w;
  if (h * s > 20) s = 20 / h;
  if (const std::unique_ptr<TImg> tip = MakeTipPreview(s)) icon->StampCentered(-7, -6, *tip);
  // A brush that is not recoloured takes its colours from the children, so the pen's colour would
  // say nothing about it and the overlay is white.
  const bool white = style == 2 || style == 3 || style == 5 || (type >= 2 && !recolour);
  OverlayShareIcon(*icon, style, 31, 0, 20, 12, white ? 0xFFFFFFu : colour);
  if (s < 1) MarkReducedPreview(*icon);
  DrawIconImage(*icon, call);
  drawingIcon = false;
}

TPenObjData* PenDataOf(TObj* part) {
  if (part == nullptr || part->kind != kindPen) return nullptr;
  return dynamic_cast<TPenObjData*>(part->kindData.get());
}

void RegisterPenKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TPenObjData>(part); };
  // With forNet set, the document's stream is left as it is.
  k.WriteForRecord = [](KindData& d, bool forNet) {
    if (!forNet) PenData(d).Save();
  };
  k.WriteForCopy = [](KindData& d) { PenData(d).Save(); };
  k.Reload = [](KindData& d) { PenData(d).Load(); };
  RegisterKind(kindPen, k);
  RegisterDrawRoutine(kindPen, [](KindData& d, const DrawCall& call) { PenData(d).Draw(call); });
  RegisterDrawingIconQuery(kindPen, [](KindData& d) { return PenData(d).drawingIcon; });
}

}  // namespace quillory
