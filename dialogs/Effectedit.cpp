/*
 * Holds the widget-free work of an effect editor: tables looked up by effect type, zoom
 * arithmetic, and the part's effect both as stored data and as a picture. LoadPartEffect and
 * SavePartEffect meet in the same named stream of the file that the part's root holds.
 * RenderPreview draws one page and applies an effect to it; OverChecks then lays that result on a
 * pattern, so that transparent areas can be seen. Apart from constant tables, nothing is kept
 * between calls.
 */
#include "dialogs/Effectedit.h"

#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Textobj.h"

namespace quillory::effectedit {

namespace {

// An out-of-range type falls back to 0, not to the nearest end: type 7 with last 4 gives 0. The
// table lookups below rely on this to stay inside their arrays.
int32_t ClampEffectType(int32_t type, int32_t last) { return type < 0 || type > last ? 0 : type; }

TPFile* EffectFileOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

}  // namespace

std::array<std::string, 4> ColorLabels(int32_t type) {
  static const std::array<std::array<std::string, 4>, 5> kLabels{{
      {"透明度増分", "赤増分", "緑増分", "青増分"},
      {"透明度倍率", "赤倍率", "緑倍率", "青倍率"},
      {"色相倍率", "色相増分", "", ""},
      {"彩度倍率", "彩度増分", "", ""},
      {"明度倍率", "明度増分", "", ""},
  }};
  return kLabels[ClampEffectType(type, 4)];
}

std::array<BarRange, 4> ColorRanges(int32_t type) {
  static const std::array<std::array<BarRange, 4>, 5> kRanges{{
      {{{-255, 255}, {-255, 255}, {-255, 255}, {-255, 255}}},
      {{{0, 200}, {0, 200}, {0, 200}, {0, 200}}},
      {{{0, 200}, {0, 360}, {0, 200}, {0, 200}}},
      {{{0, 200}, {-100, 100}, {0, 200}, {0, 200}}},
      {{{0, 200}, {-100, 100}, {0, 200}, {0, 200}}},
  }};
  return kRanges[ClampEffectType(type, 4)];
}

// Multiplier slots return to 100 and increment slots to 0; types 2 to 4 have one of each, in that
// order.
std::array<int32_t, 4> ColorResets(int32_t type) {
  switch (ClampEffectType(type, 4)) {
    case 0:
      return {0, 0, 0, 0};
    case 1:
      return {100, 100, 100, 100};
    default:
      return {100, 0, 0, 0};
  }
}

std::array<std::string, 4> TransLabels(int32_t type) {
  static const std::array<std::array<std::string, 4>, 3> kLabels{{
      {"傾き", "Ｘ拡大", "", ""},
      {"Ｘ傾き", "Ｙ傾き", "Ｘ拡大", "Ｙ拡大"},
      {"Ｘ周期", "Ｘ振幅", "Ｙ周期", "Ｙ振幅"},
  }};
  return kLabels[ClampEffectType(type, 2)];
}

// Copies field by field, so the colour-change and transform values in effect survive.
void ResetFirstTab(TEffect& effect) {
  const TEffect initial;
  effect.Shadow = initial.Shadow;
  effect.ShadowAngle = initial.ShadowAngle;
  effect.ShadowLen = initial.ShadowLen;
  effect.ShadowDrawRate = initial.ShadowDrawRate;
  effect.ShadowColorFlag = initial.ShadowColorFlag;
  effect.ShadowColor = initial.ShadowColor;
  effect.Frame = initial.Frame;
  effect.FrameOutWidth = initial.FrameOutWidth;
  effect.FrameInWidth = initial.FrameInWidth;
  effect.FrameLight = initial.FrameLight;
  effect.FrameShade = initial.FrameShade;
  effect.FrameColorFlag = initial.FrameColorFlag;
  effect.FrameColor = initial.FrameColor;
  effect.JustFrame = initial.JustFrame;
  effect.Shade = initial.Shade;
  effect.ShadeR = initial.ShadeR;
  effect.ShadeRate = initial.ShadeRate;
}

// The tighter side decides: a 600 x 300 part in a 400 x 300 area gives min(0.666, 1), cut to 0.66.
double FitZoom(int32_t clientW, int32_t clientH, int32_t partW, int32_t partH) {
  const double z = std::min(static_cast<double>(clientW) / std::max(partW, 1),
                            static_cast<double>(clientH) / std::max(partH, 1));
  // Hundredths are cut with a small allowance, so 0.2 computed as 0.19999... stays 0.2.
  return std::clamp(std::trunc(z * 100 + 1e-9) * 0.01, kMinZoom, kMaxZoom);
}

// Multiplies the zoom in force, first capped at the height fit. From 0.5, with a client 300 high
// and a part 400 high, the cap is 0.75 and index 2 gives 3 * 0.5 = 1.5.
double StepZoom(double zoom, int32_t index, int32_t clientH, int32_t partH) {
  const double fitHeight = static_cast<double>(clientH) / std::max(partH, 1);
  if (zoom > fitHeight) zoom = fitHeight;
  return std::clamp((index + 1) * zoom, kMinZoom, kMaxZoom);
}

TEffect LoadPartEffect(TObj& part) {
  TPFile* file = EffectFileOf(part);
  if (!file) return TEffect();
  TVFile stream(file, part.GetFullPath() + "!Effect");
  return TEffect::CreateFromStream(&stream);
}

void SavePartEffect(TObj& part, TEffect effect) {
  TPFile* file = EffectFileOf(part);
  if (!file) return;
  TVFile stream(file, part.GetFullPath() + "!Effect");
  effect.SaveToStream(stream);
}

std::unique_ptr<TImg> RenderPreview(TObj& part, int32_t page, const TEffect& effect) {
  auto* data = dynamic_cast<TTextObjData*>(part.kindData.get());
  auto result = std::make_unique<TImg>(part.width, part.height);
  if (!data || !result->HasPixels()) return result;
  // SetPagePos moves the live part, so its position is kept here, fraction included, and put back
  // after the drawing.
  const double kept = part.pagePos;
  part.SetPagePos(page);
  data->Render(result.get());
  effect.Apply(*result);
  part.SetPagePos(kept);
  return result;
}

std::unique_ptr<TImg> OverChecks(const TImg& result) {
  auto shown = std::make_unique<TImg>(result.width(), result.height());
  if (!shown->HasPixels()) return shown;
  // Integer division numbers the squares: pixel (9, 3) is in square 1 + 0 = 1 and turns white,
  // pixel (9, 9) in 1 + 1 = 2 and turns grey.
  for (int32_t y = 0; y < shown->height(); ++y) {
    uint32_t* row = shown->Row(y);
    for (int32_t x = 0; x < shown->width(); ++x)
      row[x] = ((x / 8 + y / 8) % 2 == 0) ? 0xFFF0F0F0u : 0xFFFFFFFFu;
  }
  // Both images are placed about their centre: the result's corner goes on the checks' corner.
  if (result.HasPixels()) result.DrawTo(*shown, shown->placeRect(), 255);
  return shown;
}

}  // namespace quillory::effectedit
