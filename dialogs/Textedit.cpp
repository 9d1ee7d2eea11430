/*
 * Works out window positions, caret coordinates, part sizes and typed values from plain numbers
 * and strings. Nothing here touches a widget or keeps state between calls, so the functions can
 * run in any order. Positions are held to the area or board passed in, and typed text is turned
 * into an integer first and then clamped, so odd input ends at a limit instead of failing.
 */
#include "dialogs/Textedit.h"

#include <algorithm>
#include <cmath>

#include "run/Printlines.h"

namespace quillory::textedit {

Point PlaceBesidePart(const TRect& part, int32_t width, int32_t height, int32_t areaWidth,
                      int32_t areaHeight) {
  Point p;
  p.x = std::min(std::max((part.left + part.right) / 2 - width / 2, 0), areaWidth - width);
  p.y = part.bottom + kPartGap;
  // For a part from y 100 to 200 and a window 270 high, below means y = 232. If 232 + 270 exceeds
  // the area, above gives 100 - 270 - 32 = -202, and the negative value sends the code on to the
  // sides.
  if (p.y + height > areaHeight) p.y = part.top - height - kPartGap;
  if (p.y < 0) {
    const int32_t left = part.left - width - kPartGap;
    if (left >= 0) {
      p.x = left;
      p.y = (part.top + part.bottom) / 2 - height / 2;
    } else if (width + part.right + kPartGap < areaWidth) {
      p.x = part.right + kPartGap;
      p.y = (part.top + part.bottom) / 2 - height / 2;
    } else {
      // x keeps the value centred on the part, so the window may cover it.
      p.y = (areaHeight - height) / 2;
    }
  }
  return p;
}

Point CentreOnPointer(int32_t px, int32_t py, int32_t width, int32_t height, int32_t areaWidth,
                      int32_t areaHeight) {
  // The outer max wins: a window larger than the area starts at 0.
  return Point{std::max(std::min(px - width / 2, areaWidth - width), 0),
               std::max(std::min(py - height / 2, areaHeight - height), 0)};
}

PanelLayout LayoutPanel(int32_t clientWidth) {
  if (clientWidth > 618) return PanelLayout{28, 429, 3};
  return PanelLayout{52, 81, 27};
}

std::string Caption(bool standardMode, bool bound, const std::string& partPath, int32_t line,
                    int32_t column) {
  std::string caption = standardMode ? " 標準のﾃｷｽﾄ属性の設定" : bound ? " ﾃｷｽﾄ - " + partPath : " ﾃｷｽﾄ - ";
  return caption + " ( " + std::to_string(line + 1) + " , " + std::to_string(column + 1) + " )";
}

Point CaretLineColumn(const std::u16string& text, int32_t position) {
  Point p;
  const int32_t end = std::clamp(position, 0, static_cast<int32_t>(text.size()));
  for (int32_t i = 0; i < end; ++i) {
    if (text[static_cast<size_t>(i)] == u'\r') {
      ++p.y;
      p.x = 0;
    } else {
      ++p.x;
    }
  }
  return Point{p.x, p.y};
}

std::optional<TRect> FitRect(const TRect& measured, int32_t width, int32_t height, bool autoSize) {
  if (autoSize) return measured;
  const bool wider = measured.right - measured.left > width;
  const bool taller = measured.bottom - measured.top > height;
  if (wider && taller) return measured;
  // The bottom is derived from the top so that an odd height survives the halving: 41 gives -20 to
  // 21.
  if (wider) return TRect{measured.left, -(height / 2), measured.right, -(height / 2) + height};
  if (taller) return TRect{-(width / 2), measured.top, -(width / 2) + width, measured.bottom};
  return std::nullopt;
}

BoardPoint NewPartPosition(double px, double py, double scaleX, double scaleY, int32_t offsetX,
                           int32_t offsetY, bool onToolbar, int32_t boardWidth, int32_t boardHeight) {
  const double k = onToolbar ? 0.8 : 1.0;
  double x = (std::trunc(px) + offsetX) / scaleX;
  double y = (std::trunc(py) + offsetY) / scaleY;
  // On a board 1000 wide the limit is 500 either side of the centre, or 400 from the toolbar.
  const double halfW = k * boardWidth / 2, halfH = k * boardHeight / 2;
  x = std::clamp(x, -halfW, halfW);
  y = std::clamp(y, -halfH, halfH);
  return BoardPoint{x, -y};
}

platform::TextAlign AlignOfTag(int32_t tag) {
  if (tag == 1) return platform::TextAlign::Right;
  if (tag == 2) return platform::TextAlign::Center;
  return platform::TextAlign::Left;
}

int32_t TypedFontSize(std::string_view text) {
  return std::clamp(LeadingInteger(text), 1, platform::CharFormat::kMaxHalfPoints / 2);
}

int32_t StepFontSize(int32_t size, bool larger) {
  // Only the limit in the step's direction applies: down from 1200 gives 1199.
  return larger ? std::min(size + 1, 999) : std::max(size - 1, 1);
}

int32_t TypedSpacing(std::string_view text) {
  return std::clamp(LeadingInteger(text), static_cast<int32_t>(INT16_MIN), static_cast<int32_t>(INT16_MAX));
}

bool HasShownCharacter(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 32; });
}

std::u16string Trimmed(std::u16string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= 32) ++first;
  while (last > first && text[last - 1] <= 32) --last;
  return std::u16string(text.substr(first, last - first));
}

}  // namespace quillory::textedit
