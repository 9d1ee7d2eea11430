// What the table displays share beyond TTableObjData's drawing operations: the faults of the layer pass
// with the checked arithmetic that raises them, and the text mask.
//
// The pass never lets the processor trap: a division or conversion whose operands come from the part's
// data or size goes through the checks below, and a failed check throws TableRenderError, which
// TTableObjData::RenderImage turns into the part's run-time error and a grey picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Textengine.h"

namespace quillory {

class TImg;
struct TableSettings;
struct TableLayer;
struct TRect;

// The alpha bits of an opaque colour.
inline constexpr uint32_t kOpaque = 0xFF000000u;
// The colour's RGB bits made opaque.
inline uint32_t Opaque(int32_t colour) { return (static_cast<uint32_t>(colour) & 0xFFFFFF) | kOpaque; }

// The floating-point faults the pass can raise, named as their messages read.
enum class TableFault : uint8_t { DivByZero, InvalidOp, InvalidArgument, Overflow, Underflow };

struct TableRenderError {
  TableFault fault;
};

// The text reported for a fault, as the user reads it.
std::string TableFaultText(TableFault fault);

// a / b; b = 0 raises DivByZero.
int64_t CheckedDiv(int64_t a, int64_t b);
double CheckedDiv(double a, double b);
// a / b as CheckedDiv, except that a finite a over a far smaller b gives an infinite quotient instead of
// raising Overflow.
double CheckedRatio(double a, double b);
// A double becoming a pixel or index: truncated toward zero; not a number or outside int32 raises
// InvalidOp.
int32_t CheckedTrunc(double v);
// A double becoming a 64-bit count: truncated toward zero; not a number or outside int64 raises InvalidOp.
int64_t CheckedTrunc64(double v);
// A 64-bit geometry value becoming an int32 coordinate; outside int32 raises InvalidOp.
int32_t CheckedNarrow(int64_t v);
// A result that must be finite: infinity raises Overflow, not a number InvalidOp.
double CheckedFinite(double v);

// The area (right and bottom exclusive) cut by the layer's display percentages `xdispspos`,
// `xdispepos`, `ydispspos`, `ydispepos`, each applied when above 0; with `signedBytes` they count as
// signed bytes, as the input hit test reads them. A cut outside int32 raises InvalidOp.
TRect CutByDisplayPercent(const TableLayer& layer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          bool signedBytes);

// Whether step k of a line of `linetype` (1 solid, 2-5 the dash patterns) is drawn.
bool LineStepDrawn(int32_t linetype, int64_t k);

// The one-bit text mask of a layer: texts drawn with ink as set bits at twice the image's size, then
// blended into the image in the font colour. Fonts come from the platform's text engine at 96 pixels per
// inch; an empty font name is the font table's default face.
class TableTextMask {
 public:
  // Whitens the mask for an image of w x h pixels and takes the settings' face and style. On memory
  // shortage the mask stays empty and draws nothing.
  void Begin(int32_t imageWidth, int32_t imageHeight, const TableSettings& settings);
  // The font height in mask pixels, as the canvas takes it (positive: cell height; negative: em height).
  // No letter is drawn taller than the mask or 1024 mask pixels, whichever is larger.
  void SetFontHeight(int32_t height);
  // The cell height of the current font in mask pixels.
  int32_t FontHeight() const;
  // The advance width of a line in mask pixels.
  int32_t TextWidth(std::string_view text) const;
  // A line with the top of its cell at (x, y), in mask pixels.
  void DrawText(int32_t x, int32_t y, std::string_view text);
  // A line as DrawText, inked only inside the rectangle (mask pixels, right and bottom exclusive).
  void DrawTextClipped(int32_t x, int32_t y, std::string_view text, int32_t clipLeft, int32_t clipTop,
                       int32_t clipRight, int32_t clipBottom);
  // Bold and italic of the face taken at Begin.
  void SetFontStyle(bool bold, bool italic);
  // A line turned a quarter turn to read upwards; (x, y) is the top-left of its turned cell.
  void DrawTextUpwards(int32_t x, int32_t y, std::string_view text);
  // A line turned a quarter turn the other way, reading downwards; (x, y) is the top-left of its turned
  // cell.
  void DrawTextDownwards(int32_t x, int32_t y, std::string_view text);
  // Blends the mask over the whole image in `colour` (0x00RRGGBB) when anything was drawn.
  void BlendInto(TImg& image, int32_t colour) const;
  bool Used() const { return used_; }

 private:
  // Ink bits of the columns [u0, u1) and rows [v0, v1) of a run drawn lying with its cell's top-left at
  // (0, 0); bits empty on memory shortage.
  struct RunWindow {
    std::vector<uint8_t> bits;
    int32_t stride;
    int64_t u0, v0;
    bool Ink(int64_t u, int64_t v) const {
      const int64_t c = u - u0;
      return bits[static_cast<size_t>(v - v0) * static_cast<size_t>(stride) + static_cast<size_t>(c / 8)] &
             (0x80 >> (c % 8));
    }
  };
  RunWindow DrawRunWindow(std::string_view text, int32_t ascent, int64_t u0, int64_t v0, int64_t u1,
                          int64_t v1) const;
  // The characters of a run (pen starting at 0 along it) that can ink its stretch [from, to), and where
  // their pen starts.
  struct RunPart {
    std::string_view text;
    int64_t pen = 0;
  };
  RunPart VisiblePart(std::string_view text, int64_t from, int64_t to) const;
  void DrawTurned(int32_t x, int32_t y, std::string_view text, bool upwards);

  std::vector<uint8_t> bits_;
  int32_t width_ = 0, height_ = 0, stride_ = 0;
  platform::TextFont font_;
  bool used_ = false;
};

}  // namespace quillory
