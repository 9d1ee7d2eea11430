// The burn-in of the draw-onto-parent mode: a part drawn at a page background part's resolution is
// composited into the background's picture through the background's own scale and rotation.
#pragma once

#include <cstdint>

namespace quillory {

class TImg;
struct Affine;

// Straight-alpha "over" of one bilinear sample onto a picture pixel (both 0xAARRGGBB): a transparent
// sample leaves the pixel, an opaque sample or a transparent pixel takes the sample.
uint32_t CompositeSampleOver(uint32_t pixel, uint32_t sample);
// For every pixel (i, j) of `picture` (its placement coordinates) whose point through `toSample` lies in
// `sample`'s placement rectangle, composites the bilinear sample there (1/1024 pixel) over the pixel.
// Visits only the columns of each row that can land in the sample.
void BurnSampleInto(TImg& picture, const TImg& sample, const Affine& toSample);

}  // namespace quillory
