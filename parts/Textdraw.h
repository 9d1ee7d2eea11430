// Text rendering: the text of a text part laid out from the hidden rich edit and drawn glyph by glyph as
// 4x4-supersampled one-bit masks into a 32-bit picture; the frames, backgrounds and shadows of the
// part's blocks; drawing with the page transition and sharp (magnified) text. The TTextObjData
// operations declared in parts/Textobj.h under "rendering" are defined in Textdraw.cpp.
//
// Content-rendered parts (text and metafile parts) share how their picture is kept and drawn: the look
// as an ImageBlob of quality 100 in "<path>!1" (what the document keeps) and a raw cache of width x
// height x 4 bytes in "<path>!2", rebuilt from "<path>!1" on demand and read only where it is drawn.
// A part whose size does not fit (board/Kinddata.h, PictureSizeFits) comes from a damaged record: it is
// neither rendered nor drawn, and its stored look is kept as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Rect.h"

namespace quillory {

class TImg;
class TObj;
class TVFile;
struct DrawTransform;

// --- Content-rendered parts: "<path>!1" and "<path>!2" ---

// Writes `image` (the part's size) into "<path>!1" as an ImageBlob of quality 100 and raw into `raw`
// ("<path>!2"). Costs one JPEG encode; nothing is written without a document container.
void StoreRenderedLook(TObj& part, TImg& image, TVFile& raw);
// Makes `raw` hold the part's width x height x 4 bytes when it does not: read raw from "<path>!1" when
// that has exactly this size (or, with `solidColourLook`, fewer than 5 bytes: one colour B, G, R, A),
// else decoded from it as an ImageBlob (transparent when damaged or missing). "<path>!1" is never
// rewritten. Costs one decode when rebuilt. Nothing for a part whose size does not fit
// (board/Kinddata.h, PictureSizeFits).
void EnsureRawLook(TObj& part, TVFile& raw, bool solidColourLook);
// Draws the look held in `raw` (already complete, see EnsureRawLook) into `clip` of `target` through
// `t` at `alpha` 0-255, reading only the rows and columns drawn; during the part's appear transition the
// region passes through the page transition first. Nothing for a part whose size does not fit.
void DrawRenderedLook(TObj& part, TVFile& raw, TImg& target, const TRect& clip, const DrawTransform& t,
                      int32_t alpha);

// --- Text parts ---

// A sharp render of a text part kept for the next draw: valid while the factor, the part's size, its RTF,
// spacings, writing direction and "<path>!Effect" bytes are those it was made from. The renders kept by
// all parts together stay within 256 MiB; a render beyond that is drawn and not kept.
struct SharpRender {
  ~SharpRender();
  int32_t factor = 0, width = 0, height = 0;
  int32_t lineSpace = 0, charSpace = 0;
  uint8_t vertical = 0;
  std::vector<uint8_t> rtf, effect;
  std::unique_ptr<TImg> image;  // factor times the part's size, placed at 0, 0
  double rx = 1, ry = 1;        // the render's extent over the extent at scale 1, per axis
  int64_t keptBytes = 0;        // counted against the bytes all parts may keep (256 MiB)
};

// Installs the text kind's render hooks and its draw routine (called by RegisterTextKind).
void RegisterTextDraw();

}  // namespace quillory
