// The scissors' work on a cut mask: one byte per ink-map pixel telling whether it lies inside the region
// being cut (a byte whose two low bits are both set is outside, any other inside; a position beyond the
// plane counts as outside and is never read). Splitting a picture into its inside and outside, erasing the
// inside from a part's picture, classifying a part against the region, raising the resolution of the new
// picture, and the cover page of a hide part.
//
// All per-pixel mappings are integer fixed point with 64-bit products; a transform that is not finite or
// not invertible is refused before any pixel is touched.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "board/Geometry.h"
#include "core/Rect.h"

namespace quillory {

class TImg;
class TObj;

// A read-only view of a mask of width x height bytes (the buffer may hold spare bytes beyond them).
struct CutMaskPlane {
  const uint8_t* bytes = nullptr;
  int32_t width = 0;
  int32_t height = 0;

  bool Exists() const { return bytes != nullptr && width > 0 && height > 0; }
  // Whether (x, y) is inside the region; positions beyond the plane are outside.
  bool InsideAt(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && (bytes[y * width + x] & 3) != 3;
  }
};

// How a part lies against the region: 0 not in it, 1 partly, 2 wholly (within one mask pixel).
enum CutClass : int32_t { ccNone = 0, ccPartly = 1, ccWhole = 2 };

// Moves the inside pixels of `image` (its rectangle in image pixels, centred like the mask) into a new
// piece; the image keeps its outside. `mx`, `my`: mask pixels per image pixel. With `trim` the piece is
// the box of its opaque pixels widened toward 16 within the source; without, the source's rectangle.
// Transparent piece pixels carry the board colour's colour bits. None without a mask, with scales that
// are not finite, or when the inside holds no visible pixel (the image is then left as it was).
std::unique_ptr<TImg> CutImageByMask(const CutMaskPlane& mask, TImg& image, double mx, double my, bool trim,
                                     uint32_t boardColour);

// Clears the alpha of the pixels of a part's picture that lie at least two mask pixels inside the region.
// `box`: mask positions (right and bottom exclusive) that may be cleared; `toBoard`: part pixels to board
// units relative to the board part at scale 1; the board is boardWidth x boardHeight units. With `crop`
// the result is cut down to its visible pixels. The picture comes back unchanged without a mask, with a
// board without size or with a transform that is not finite.
std::unique_ptr<TImg> EraseCutFromImage(const CutMaskPlane& mask, std::unique_ptr<TImg> picture,
                                        const TRect& box, const Affine& toBoard, int32_t boardWidth,
                                        int32_t boardHeight, bool crop);

// The class of a part already rendered into `rendered` (its own frame at scale 1) against the mask
// positions of `box` (centred, right and bottom exclusive); `t` maps the part to centred mask positions
// and back. ccNone without a mask or for a transform that is not finite or not invertible.
CutClass ClassifyRenderedByMask(const CutMaskPlane& mask, const TRect& box, const TImg& rendered,
                                const DrawTransform& t);

// Renders `part` with its children at scale 1 into an image of its own tree bounds and classifies it;
// `t`: the part's transform relative to the board part at the zoom of the mask.
CutClass ClassifyPartByMask(const CutMaskPlane& mask, const TRect& box, TObj& part, const DrawTransform& t);

// Raises `sx`, `sy` (new-picture pixels per board unit) to the resolution of `part` and its children
// where they meet the region. `box`: centred mask positions; rx, ry: mask pixels per board unit. Hidden
// and invisible parts raise nothing, children included; pens, buckets, figures, recordings, sounds and
// MIDI parts leave it to their children.
void RaiseCutResolution(TObj& boardPart, TObj& part, const CutMaskPlane& mask, const TRect& box, double rx,
                        double ry, double& sx, double& sy);

// The document's board colour 0x00RRGGBB (transparency takes it as the key colour; transparent pixels of
// a cut-out piece carry it). Defined with the part-into-ink drawing in Partink.cpp.
uint32_t DocumentBackColour(const TObj& container);

// The opacity of a hide part's cover by the pen's transparency level (clamped to 0..7).
inline constexpr std::array<int32_t, 8> HideAlphaTable = {0, 32, 64, 96, 128, 160, 224, 255};
int32_t HideCoverAlpha(int32_t level);

// What the cover page of a hide part is made of.
struct HideCoverSource {
  const TImg* background = nullptr;  // G: the board without movable parts and ink, opaque
  const TImg* topLayer = nullptr;    // T: the movable parts (transparent pen only), may be none
  uint32_t colour = 0;               // the pen's colour 0x00RRGGBB
  int32_t level = 0;                 // transparency level, clamped to 0..7
  bool transparentPen = false;       // the transparent pen tints only where the top layer is opaque
};

// Fills `cover` (its rectangle the part's picture box): pixel (j, i) lies at mask column
// trunc(j * mx + originX) and row trunc(i * my + originY). Inside positions take the cover colour mixed
// with the background; others stay transparent. Without a usable mask the whole cover is the opaque
// colour.
void PaintHideCover(TImg& cover, const HideCoverSource& source, const CutMaskPlane& mask, double mx,
                    double my, double originX, double originY);

}  // namespace quillory
