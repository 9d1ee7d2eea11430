// The widget-free side of the image effect editor `TEffectEditF`: the ranges, labels and reset values of
// the colour-change and transform parameters by type, the preview zoom, the nine-item colour list, and
// the part's stored effect.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/Colorcombo.h"
#include "render/Effect.h"

namespace quillory {

class TImg;
class TObj;

namespace effectedit {

struct BarRange {
  int32_t min = 0;
  int32_t max = 0;
};

// The four labels, track-bar ranges and reset positions of colour-change type `type` (0..4; any other
// value reads as 0).
std::array<std::string, 4> ColorLabels(int32_t type);
std::array<BarRange, 4> ColorRanges(int32_t type);
std::array<int32_t, 4> ColorResets(int32_t type);
// The four labels of transform type `type` (0..2; any other value reads as 0); the bars run 0..100.
std::array<std::string, 4> TransLabels(int32_t type);
inline constexpr BarRange kTransRange{0, 100};

// The first tab's reset values: frame, shadow and blur off with their initial numbers and black.
void ResetFirstTab(TEffect& effect);

inline constexpr double kMinZoom = 0.01;
inline constexpr double kMaxZoom = 5.0;
// The zoom at which a part of `partW` x `partH` fits a client area, cut to hundredths and clamped.
double FitZoom(int32_t clientW, int32_t clientH, int32_t partW, int32_t partH);
// The zoom after choosing item `index` of the zoom box ("標準" is 0), from `zoom`.
double StepZoom(double zoom, int32_t index, int32_t clientH, int32_t partH);

// The colour lists are the shared colour box's.
using colorcombo::kFreeColorItem;

// The part's effect from its "!Effect" stream; the default effect without one.
TEffect LoadPartEffect(TObj& part);
// Writes `effect` into the part's "!Effect" stream.
void SavePartEffect(TObj& part, TEffect effect);
// The preview image: the part rendered at scale 1 on page `page` (its page position restored after)
// with `effect` applied.
std::unique_ptr<TImg> RenderPreview(TObj& part, int32_t page, const TEffect& effect);
// `result` over 8 x 8 checks of opaque light grey and white, opaque.
std::unique_ptr<TImg> OverChecks(const TImg& result);

}  // namespace effectedit
}  // namespace quillory
