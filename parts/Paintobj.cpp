// Paint parts: the record, the solid, gradient and pattern fills through a figure's mask, the fill
// preview and the bucket icon.
#include "parts/Paintobj.h"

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

constexpr uint8_t kNoFill = 3;
// Mode 0 fills with one colour, 1 runs a gradient along the turned v axis, 2 grows it outwards in
// rectangles and 3 in ellipses; from 4 on the part's children are tiled.
constexpr int8_t kFirstPatternMode = 4;
constexpr int32_t kFirstPaintIcon = 13;
// Tile sides beyond this cover no board; the cap keeps the size arithmetic in range.
constexpr double kMaxTileSide = 16384;

TPaintObjData& PaintData(KindData& d) { return static_cast<TPaintObjData&>(d); }

int32_t Channel(uint32_t colour, int shift) { return static_cast<int32_t>((colour >> shift) & 0xFF); }

// Truncation toward zero into a range where the pixel arithmetic cannot overflow (NaN gives 0).
int64_t Trunc(double v) {
  constexpr double kLimit = 4.0e18;
  if (!(v == v)) return 0;
  // The limit lies below the int64 maximum of about 9.2e18, so even infinities convert, and sums
  // such as 255 - g stay in range.
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

// `colour`'s RGB at coverage a (1..255) over the pixel: k = Ao (255 - a) / 255, each channel
// (a c + old k) / (a + k), alpha the larger of the two.
void Composite(uint32_t& pixel, uint32_t colour, int32_t a) {
  const int32_t ao = static_cast<int32_t>(pixel >> 24);
  const int32_t k = ao * (255 - a) / 255;
  // The sum is a divisor, so a must be at least 1: over a transparent pixel k is 0. Callers drop
  // zero coverage first. With ao = a = 128, k is 63 and the sum 191, so a channel of 255 over 0
  // becomes 170.
  const int32_t sum = a + k;
  uint32_t out = static_cast<uint32_t>(std::max(ao, a)) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= static_cast<uint32_t>((a * Channel(colour, shift) + Channel(pixel, shift) * k) / sum) << shift;
  pixel = out;
}

// Per channel (c1 w1 + c2 w2) / 255.
uint32_t Blend(uint32_t c1, int32_t w1, uint32_t c2, int32_t w2) {
  // The weights must add up to 255, or a channel could spill into the next one. 200 at 51 with 100
  // at 204 gives 120. The top byte stays 0, as Composite takes coverage separately.
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= static_cast<uint32_t>((Channel(c1, shift) * w1 + Channel(c2, shift) * w2) / 255) << shift;
  return out;
}

// C++ remainders keep the dividend's sign: -3 mod 10 is first -3, then 7. n must be above 0, which
// FillPattern ensures by leaving early on an empty tile.
int64_t NonNegativeMod(int64_t v, int64_t n) { return ((v % n) + n) % n; }

// The sign is dropped, so a mirrored part has a tile of the same size. Sides under 0.5 round to 0,
// which FillPattern takes as nothing to draw.
int32_t TileSide(double v) {
  return static_cast<int32_t>(std::min(std::floor(std::fabs(v) + 0.5), kMaxTileSide));
}

// Calls fill(pixel, m, u, v) for every pixel of the target whose mask byte m is not 0, (u, v) being the
// pixel's offset from the figure's centre turned by `theta`.
template <class Fill>
void ForEachMaskedPixel(TImg& target, const uint8_t* mask, const PaintFillArea& area, double theta,
                        Fill fill) {
  if (!target.HasPixels()) return;
  const double cs = std::cos(theta), sn = std::sin(theta);
  for (int32_t y = 0; y < target.height(); ++y) {
    // The mask holds one byte per target pixel, with rows packed at the target's width.
    const uint8_t* m = mask + static_cast<size_t>(y) * target.width();
    uint32_t* row = target.Row(y);
    const double dy = static_cast<double>(y) - area.fillCentreY;
    for (int32_t x = 0; x < target.width(); ++x) {
      if (m[x] == 0) continue;
      const double dx = static_cast<double>(x) - area.fillCentreX;
      // With theta a quarter turn, a pixel 10 to the right of the centre gets u = 0 and v = 10.
      fill(row[x], m[x], dx * cs - dy * sn, dx * sn + dy * cs);
    }
  }
}

}  // namespace

TPaintObjData::TPaintObjData(TObj& owner) : owner_(&owner) { Load(); }

void TPaintObjData::ReadRecord(const uint8_t* bytes, size_t length) {
  // A short record is padded with zeros, so an empty one reads as a solid fill of colour 0. The
  // field order here must match WriteRecord.
  uint8_t record[kRecordSize] = {};
  std::copy_n(bytes, std::min(length, kRecordSize), record);
  const MemorySource source{std::span<const uint8_t>(record)};
  ByteReader in(source);
  mode = in.I8();
  subMode = in.U8();
  colour = in.U32();
  colour2 = in.U32();
  reserved1 = in.U8();
  reserved2 = in.U8();
  useColour1 = in.U8();
  twoColour = in.U8();
}

void TPaintObjData::WriteRecord(uint8_t out[kRecordSize]) const {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter w(sink);
  w.I8(mode);
  w.U8(subMode);
  w.U32(colour);
  w.U32(colour2);
  w.U8(reserved1);
  w.U8(reserved2);
  w.U8(useColour1);
  w.U8(twoColour);
  // The fields written above must come to at least kRecordSize bytes, since that many are copied
  // whatever was written.
  std::copy_n(bytes.begin(), kRecordSize, out);
}

void TPaintObjData::Load() {
  const std::vector<uint8_t> bytes = ReadStyleRecord(*owner_, kRecordSize);
  ReadRecord(bytes.data(), bytes.size());
}

void TPaintObjData::Save() {
  uint8_t record[kRecordSize];
  WriteRecord(record);
  SaveStyleRecord(*owner_, record);
}

// --- fills ---

void TPaintObjData::Fill(TImg& target, const uint8_t* mask, const PaintFillArea& area) {
  // Negative modes (bytes 128-255) are never written and fill nothing.
  if (subMode == kNoFill || mode < 0 || !target.HasPixels() || mask == nullptr) return;
  if (mode == 0) {
    FillSolid(target, mask);
  } else if (mode < kFirstPatternMode) {
    FillGradient(target, mask, area);
  } else {
    FillPattern(target, mask, area);
  }
}

void TPaintObjData::FillSolid(TImg& target, const uint8_t* mask) {
  if (!target.HasPixels()) return;
  const int32_t alpha = owner_->alpha & 0xFF;
  uint32_t* p = target.pixels();
  for (size_t i = 0, n = static_cast<size_t>(target.width()) * target.height(); i < n; ++i) {
    if (mask[i] == 0) continue;
    // Adding 128 rounds the product: alpha 128 and mask 128 give 64. Alpha 1 and mask 100 give 0,
    // and such a pixel must be skipped because Composite divides by the coverage.
    const int32_t a = (alpha * mask[i] + 128) / 255;
    if (a != 0) Composite(p[i], colour, a);
  }
}

void TPaintObjData::FillGradient(TImg& target, const uint8_t* mask, const PaintFillArea& area) {
  const double theta = owner_->angle;
  int64_t w = area.fillWidth, h = area.fillHeight;
  // The extents are enlarged to reach the corners. In mode 3 an unturned figure's corner lies at r
  // = 0.47, inside the 0.5 limit. A turned figure in modes 1 and 2 uses a square of 1.5 times its
  // longer side, more than a square's diagonal of 1.42: 100 x 60 becomes 150 x 150.
  if (mode == 3) {
    w = Trunc(w * 1.5), h = Trunc(h * 1.5);
  } else if (theta != 0) {
    w = h = Trunc(1.5 * static_cast<double>(std::max(w, h)));
  }
  if (w == 0 || h == 0) return;
  const double fw = static_cast<double>(w), fh = static_cast<double>(h);
  // A mirrored paint part weights its colour as the unmirrored one does.
  const double ratio = std::fabs(owner_->EffectiveScaleX() / owner_->EffectiveScaleY());
  // The rim is the outermost pixel of the radius: with a larger extent of 100 it starts at 2r =
  // 0.98, and at 0.99 the coverage is halved.
  const double rim = 1 - 2.0 / std::max(fw, fh);
  const int32_t alpha = owner_->alpha & 0xFF;
  ForEachMaskedPixel(target, mask, area, theta, [&](uint32_t& pixel, int32_t m, double u, double v) {
    double r = 0;
    int64_t g;
    if (mode == 1) {
      g = Trunc(255 * v / fh + 128);
    } else if (mode == 2) {
      g = Trunc(510 * std::max(std::fabs(u / fw), std::fabs(v / fh)));
    } else {
      r = std::hypot(u / fw, v / fh);
      if (r > 0.5) return;
      g = Trunc(510 * r);
    }
    // w1 is the weight of the first colour. In mode 1, g runs from 0 at v = -fh/2 through 128 at
    // the centre to 255 at fh/2, so w1 falls from 255 through 127 to 0.
    int32_t w1 = static_cast<uint8_t>(255 - g);
    // Uneven scaling shifts the blend towards the first colour or away from it: a ratio of 2 turns
    // 100 into 200 and caps 150 at 255.
    w1 = w1 * ratio < 255 ? static_cast<int32_t>(w1 * ratio) : 255;
    const int32_t w2 = 255 - w1;
    uint32_t c = colour;
    int32_t a;
    if (twoColour) {
      c = Blend(colour, w1, colour2, w2);
      a = (m * alpha + 128) / 255;
      if (mode == 3 && 2 * r > rim) a = static_cast<int32_t>(a * (1 - 2 * r) / (1 - rim));
    } else {
      // With one colour the gradient fades into transparency instead. Dividing by 65025, which is
      // 255 * 255, brings three byte factors back to one byte: alpha 255, mask 255 and w1 127 give
      // 127.
      a = (alpha * m * w1 + 32640) / 65025;
    }
    if (a > 0) Composite(pixel, c, a);
  });
}

void TPaintObjData::FillPattern(TImg& target, const uint8_t* mask, const PaintFillArea& area) {
  TObj& part = *owner_;
  const int32_t tw = TileSide(part.EffectiveScaleX() * part.width * area.fillZoom);
  const int32_t th = TileSide(part.EffectiveScaleY() * part.height * area.fillZoom);
  if (tw == 0 || th == 0 || !target.HasPixels()) return;
  // Odd sides put the extra pixel on the far side: 5 spans -2 to 3. The children are then drawn
  // with a half-pixel shift, which is 0 for even sides.
  const std::unique_ptr<TImg> tile = TImg::CreateInRect(-(tw / 2), -(th / 2), tw - tw / 2, th - th / 2);
  if (!tile->HasPixels()) return;
  DrawChildrenOf(part, *tile, (tw - 2 * (tw / 2)) * 0.5, -(th - 2 * (th / 2)) * 0.5, false, true);
  const int32_t alpha = part.alpha & 0xFF;
  // For tw = 10, u = 0 lands on column 5 and u = -6 on column 9 of the tile before.
  ForEachMaskedPixel(target, mask, area, part.angle, [&](uint32_t& pixel, int32_t m, double u, double v) {
    // The 1000.5 tiles keep the argument positive and put a tile's centre on the figure's centre.
    const int64_t col = NonNegativeMod(Trunc(tw * 1000.5 + u), tw);
    const int64_t row = NonNegativeMod(Trunc(th * 1000.5 + v), th);
    const uint32_t texel = tile->Row(static_cast<int32_t>(row))[col];
    uint32_t c = useColour1 ? colour : texel;
    const int32_t t = static_cast<int32_t>(texel >> 24);
    int32_t a;
    // With two colours the second shows through where the tile is transparent, so the whole mask
    // is covered; otherwise the tile's alpha cuts the coverage.
    if (twoColour) {
      c = Blend(c, t, colour2, 255 - t);
      a = (m * alpha + 128) / 255;
    } else {
      a = (m * t * alpha + 32640) / 65025;
    }
    if (a != 0) Composite(pixel, c, a);
  });
}

// --- preview and icon ---

std::unique_ptr<TImg> TPaintObjData::MakePreview(double zoom) {
  TObj& part = *owner_;
  if (mode >= kFirstPatternMode) {
    const PreviewHalfSize size = PreviewSize(part, zoom);
    if (size.hw <= 0 || size.hh <= 0) return EmptyStyleImage();
    std::unique_ptr<TImg> tiles = TImg::CreateInRect(-size.hw, -size.hh, size.hw, size.hh);
    if (!tiles->HasPixels()) return EmptyStyleImage();
    DrawChildrenOf(part, *tiles, 0, 0, true, true);
    if (useColour1) RecolourRgb(*tiles, colour);
    if (!twoColour) return tiles;
    // The second colour is laid down opaque and the tiles are stamped over it, matching how
    // FillPattern blends.
    std::unique_ptr<TImg> back = TImg::CreateInRect(-size.hw, -size.hh, size.hw, size.hh);
    back->Fill(colour2 | 0xFF000000u);
    back->StampCentered(0, 0, *tiles);
    return back;
  }
  std::unique_ptr<TImg> preview = TImg::CreateInRect(-16, -16, 17, 17);
  if (!preview->HasPixels() || mode < 0) return preview;
  if (mode == 0) {
    preview->Fill(colour | 0xFF000000u);
    return preview;
  }
  const double cs = std::cos(part.angle), sn = std::sin(part.angle);
  for (int32_t y = -16; y <= 16; ++y) {
    uint32_t* row = preview->Row(y + 16);
    for (int32_t x = -16; x <= 16; ++x) {
      const double u = x * cs - y * sn, v = x * sn + y * cs;
      // The swatch is a square turned with the part; pixels outside it keep what the new image
      // held.
      if (std::fabs(u) > 16 || std::fabs(v) > 16) continue;
      double t;
      if (mode == 1) {
        t = (16 - v) * 0.03125;
      } else if (mode == 2) {
        t = 1 - std::max(std::fabs(u), std::fabs(v)) * 0.0625;
      } else {
        const double d = std::hypot(u, v) * 0.0625;
        if (d > 1) continue;
        t = 1 - d;
      }
      // The last tenth of the round gradient fades its edge: t = 0.05 gives alpha 127.
      uint32_t pixel = mode == 3 && t < 0.1 ? static_cast<uint32_t>(t * 2550) << 24 : 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        // With one colour the preview fades to mid grey, not to transparency as the fill does.
        const int32_t base = twoColour ? Channel(colour2, shift) : 128;
        pixel |= static_cast<uint32_t>(base * (1 - t) + t * Channel(colour, shift)) << shift;
      }
      row[x + 16] = pixel;
    }
  }
  return preview;
}

void TPaintObjData::Draw(const DrawCall& call) {
  // The flag makes a nested call return at once while the icon is being built, and the
  // drawing-icon query reports it.
  if (IconTargetImage() != &call.target || drawingIcon) return;
  drawingIcon = true;
  std::unique_ptr<TImg> icon = NewIconImage();
  double s = 1;
  const bool pattern = mode >= kFirstPatternMode;
  if (pattern) {
    const double w = owner_->EffectiveScaleX() * owner_->width,
                 h = owner_->EffectiveScaleY() * owner_->height;
    // The larger side is brought to 20: for 40 x 60, s is first 0.5, then 1/3 because the height
    // would still be 30.
    if (w > 20) s = 20 / w;
    if (h * s > 20) s = 20 / h;
  }
  if (const std::unique_ptr<TImg> preview = MakePreview(s))
    icon->StampCentered(pattern ? -7 : 0, pattern ? 6 : 0, *preview);
  const int32_t alpha = owner_->alpha & 0xFF;
  const uint32_t k = static_cast<uint32_t>(alpha * 3 / 4);
  // Alpha 255 gives k = 191 and so 65535, while alpha 1 still gives 16448; only alpha 0 passes 0.
  OverlayShareIcon(*icon, kFirstPaintIcon + subMode, 0, 0, 15, 8, alpha == 0 ? 0 : k * 257 + 16448);
  if (s < 1) MarkReducedPreview(*icon);
  DrawIconImage(*icon, call);
  drawingIcon = false;
}

TPaintObjData* PaintDataOf(TObj* part) {
  if (part == nullptr || part->kind != kindPaint) return nullptr;
  return dynamic_cast<TPaintObjData*>(part->kindData.get());
}

void RegisterPaintKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TPaintObjData>(part); };
  k.WriteForRecord = [](KindData& d, bool forNet) {
    // Records written for the net skip the save, so the stored style record keeps its earlier
    // values there.
    if (!forNet) PaintData(d).Save();
  };
  k.WriteForCopy = [](KindData& d) { PaintData(d).Save(); };
  k.Reload = [](KindData& d) { PaintData(d).Load(); };
  RegisterKind(kindPaint, k);
  RegisterDrawRoutine(kindPaint, [](KindData& d, const DrawCall& call) { PaintData(d).Draw(call); });
  RegisterDrawingIconQuery(kindPaint, [](KindData& d) { return PaintData(d).drawingIcon; });
}

}  // namespace quillory
