// TWMFObjData: the kind data of metafile parts (kind 14, illustrations). The part keeps a vector drawing
// and shows it as a picture of the part's size in which one key colour is transparent:
//
//   stream       content
//   "<path>!0"   the metafile as imported (an enhanced or a placeable Windows metafile), never rewritten
//                but by LoadMetafile
//   "<path>!1"   the picture as an ImageBlob of quality 100 (what the document keeps)
//   "<path>!2"   the picture raw (width x height x 4 bytes); a cache, emptied when the document is saved
//                and rebuilt from "<path>!1" when drawn
//
// The flips live in the part's kindOptions: 16 mirrors left to right, 32 top to bottom. Picture keeping
// and drawing are those of text parts (parts/Textdraw.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "board/Objkind.h"
#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
class TVFile;
struct DrawTransform;

// No side of a metafile part is larger.
inline constexpr int32_t kMaxMetafileSide = 10000;

// The key number of a palette (0x00RRGGBB entries): the smallest of 1..299 that no entry's green x 256 +
// blue equals, 300 when all are taken; 0xFFFF without a palette.
uint32_t MetafileKey(std::span<const uint32_t> palette);

// Renders the metafile bytes into a w x h picture (placed at 0, 0): filled with the key colour, the
// drawing stretched over it, flipped, then every pixel whose low 16 bits equal the key transparent and
// every other one opaque. Bytes that are no playable metafile, or a damaged record, give a transparent
// picture. An empty image when a side is above 10000 or w x h cannot be allocated.
std::unique_ptr<TImg> RenderMetafile(std::span<const uint8_t> bytes, int32_t w, int32_t h, bool flipX,
                                     bool flipY);

class TWMFObjData final : public KindData {
 public:
  // Opens "<path>!2"; the flips from the part's kindOptions.
  explicit TWMFObjData(TObj& owner);
  ~TWMFObjData() override;

  // After a rename: "<path>!2" under the new path.
  void ReopenRenderStream();
  // Stores the metafile of the file at `path` (the clipboard's for "") in "<path>!0", gives the part
  // w x h (each capped at 10000; the drawing's own size when w is 0) and renders. False when the bytes
  // cannot be read or are no playable metafile: "<path>!2" is then empty and the rest unchanged. Refused
  // (false) in the player.
  bool LoadMetafile(const std::string& path, int32_t w, int32_t h);
  // Renders "<path>!0" into "<path>!1" and "<path>!2"; clears NeedRender. Costs one play of the metafile
  // and one JPEG encode. A part whose size does not fit (board/Kinddata.h, PictureSizeFits) keeps its
  // streams as they are.
  void Render();
  // Draws the picture into `clip` of `target` through `t` at `alpha` 0-255; renders first when
  // NeedRender is set and rebuilds "<path>!2" from "<path>!1" when it is incomplete.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha);
  // The current picture, placed (0, 0)-(width, height); null in the player, empty when the part's size
  // does not fit.
  std::unique_ptr<TImg> GetImage();
  // A recoloured picture of the part's size becomes the part's look in "<path>!1" and "<path>!2", so
  // that it survives a save; the next render (size, flip, bake) draws the metafile again. Another size,
  // and the player, change nothing.
  void SetImage(const TImg& image);
  // Toggles the flips and writes them into the part's kindOptions.
  void Flip(bool toggleX, bool toggleY);
  // Renders when NeedRender is set, then empties "<path>!2" (before a save). Nothing in the player.
  void ReleaseRenderCache();
  // Empties "<path>!2".
  void ClearRawCache();
  // Flags a re-render and queues the part for board sharing; a change the network delivered is ignored;
  // the player only flags.
  void MarkChanged(TObj* source);

  TObj* Obj;
  std::unique_ptr<TVFile> RawImageFile;
  uint8_t NeedRender = 0;
  uint8_t FlipX = 0;
  uint8_t FlipY = 0;

 private:
  void CompleteRawCache();
};

// The metafile kind's (14) entries of the kind table and its draw routine.
void RegisterMetafileKind();

}  // namespace quillory
