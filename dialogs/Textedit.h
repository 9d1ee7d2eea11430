// The widget-free side of the text editor `TTextEditF`: where the window goes beside its part, the tool
// panel's rows, the caption, the part's fit to its text, the point where a first typed character makes
// a new part, and the values typed into its boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Rect.h"
#include "platform/Richtext.h"

namespace quillory::textedit {

// The window's size on its first show.
inline constexpr int32_t kFirstWidth = 642;
inline constexpr int32_t kFirstHeight = 270;
// The gap between the part and the window.
inline constexpr int32_t kPartGap = 32;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// The window's top-left corner for a `width` x `height` window beside the part's screen rectangle `part`
// on a work area of `areaWidth` x `areaHeight`: below, else above, else left, else right of the part, else
// centred vertically.
Point PlaceBesidePart(const TRect& part, int32_t width, int32_t height, int32_t areaWidth,
                      int32_t areaHeight);

// The top-left corner of a `width` x `height` window centred on the pointer, held inside the work area.
Point CentreOnPointer(int32_t px, int32_t py, int32_t width, int32_t height, int32_t areaWidth,
                      int32_t areaHeight);

// The tool panel: one row above a client width of 618 pixels, else two.
struct PanelLayout {
  int32_t height = 28;
  int32_t groupX = 429;  // where the style buttons' group starts
  int32_t groupTop = 3;
  bool operator==(const PanelLayout&) const = default;
};
PanelLayout LayoutPanel(int32_t clientWidth);

// The caption: the standard text attributes, or the bound part's path (empty without one), then the
// caret's line and column counted from 1.
std::string Caption(bool standardMode, bool bound, const std::string& partPath, int32_t line, int32_t column);

// The caret's line and column (from 0) at `position` of `text`, breaks as u'\r'.
Point CaretLineColumn(const std::u16string& text, int32_t position);

// The rectangle (left, top, right, bottom around the part's centre) a part of `width` x `height` takes
// for a text measured at `measured`; none when it keeps its size (a part is only shrunk with auto size).
std::optional<TRect> FitRect(const TRect& measured, int32_t width, int32_t height, bool autoSize);

// The board position (part coordinates: y up) of a new text part typed at the client point (px, py)
// through the view's scale and offset, held to the middle `k` of a `boardWidth` x `boardHeight` board.
struct BoardPoint {
  double x = 0;
  double y = 0;
};
BoardPoint NewPartPosition(double px, double py, double scaleX, double scaleY, int32_t offsetX,
                           int32_t offsetY, bool onToolbar, int32_t boardWidth, int32_t boardHeight);

// Paragraph alignment by the buttons' tags (0 left, 1 right, 2 centre).
platform::TextAlign AlignOfTag(int32_t tag);

// The size the size box's text asks for: its leading integer, held to what a character can take (no
// digits or 0: the smallest size).
int32_t TypedFontSize(std::string_view text);
// The size one step up (at most 999) or down (at least 1).
int32_t StepFontSize(int32_t size, bool larger);
// A typed spacing held to the 16 signed bits the text record stores.
int32_t TypedSpacing(std::string_view text);

// The text holds a character the board shows (code 32 or above); a text of breaks only does not.
bool HasShownCharacter(std::u16string_view text);
// The text with blanks (code 32 and below) cut at both ends.
std::u16string Trimmed(std::u16string_view text);

}  // namespace quillory::textedit
