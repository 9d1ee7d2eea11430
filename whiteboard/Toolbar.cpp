// The layout of the tool bar: the square slots along an edge of the board area, their face transforms,
// the mirrored second rectangles and the widened hit rectangles.
#include <algorithm>

#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The face's mapping onto a rectangle of `size` at (x, y): board-to-face first, then face-to-board.
FaceTransform FaceMapping(int32_t x, int32_t y, int32_t size) {
  const double s = size / static_cast<double>(kFaceSize);
  return {1 / s, 0, -x / s, 0, 1 / s, -y / s, s, 0, static_cast<double>(x), 0, s, static_cast<double>(y)};
}

// The side of a button on an edge of `edge` pixels holding `slots` buttons; the bar takes `length` pixels.
int32_t ButtonSize(int32_t setting, int32_t edge, int32_t slots, int32_t& length) {
  const int32_t k = slots + 1;
  int32_t size = 0;
  if (setting <= 8) {
    size = 70 - 5 * setting;
    length = k * size;
    if (length > edge) {
      length = edge;
      size = edge / k;
    }
  } else {
    // A share of the edge: setting 9 the whole share, each step above it 10 % less.
    size = std::max(edge / k * (19 - setting) / 10, 16);
    length = k * size;
    if (length >= edge) {
      length = edge;
      size = edge / k;
    }
  }
  return std::max(size, 1);
}

}  // namespace

void TKRExeDM::LayoutToolbar() {
  if (!Board || ModeFlags().player) return;
  // A moved bar or a changed zoom repaints the whole board, the magnifier face with it.
  DrawMagnifierButton(-1);
  const auto oldRects = ButtonRects;
  const auto oldRects2 = ButtonRects2;
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  for (int32_t i = 0; i < kMaxButtons; ++i)
    ButtonStates[i] = i < count && (Settings.ButtonIds[i] & 0xFF) == Tool ? 1 : 0;

  const TRect area = ShellService().UsesBoardArea() ? ShellService().GetBoardRect() : Board->placeRect();
  const int32_t p = Settings.ToolbarPosition;
  const bool vertical = p <= 8;
  int32_t length = 0;
  const int32_t size =
      ButtonSize(Settings.ButtonSizeSetting, vertical ? area.Height() : area.Width(), count, length);
  const int32_t k = count + 1;

  ButtonTransforms.fill(FaceMapping(1, 1, kFaceSize));
  ButtonTransforms2.fill(FaceMapping(1, 1, kFaceSize));

  if (p < 0 || count == 0) {
    ButtonRects.fill({-10000, -10000, -10000 + size, -10000 + size});
  } else if (ToolbarShown) {
    const bool mirrored = p == 4 || p == 5 || p == 8;
    for (int32_t j = 0; j < count; ++j) {
      int32_t x = 0, y = 0;
      if (vertical) {
        const bool right = p == 0 || p == 1 || p == 6;
        x = right ? area.right - size : area.left;
        if (p == 0 || p == 2 || p == 4) {
          y = area.bottom - length * (k - j) / k + size / 2;
        } else if (p == 1 || p == 3 || p == 5) {
          y = area.top + j * length / k + size / 2;
        } else {
          y = area.top + std::max((area.Height() - length) / 2, 0) + j * length / k + size / 2;
        }
      } else {
        const int32_t align = (p - 9) % 3;
        y = p >= 9 && p <= 11 ? area.bottom - size : area.top;
        if (align == 0) {
          x = area.left + j * size + std::max(area.right - k * size + size / 2, 0);
        } else if (align == 1) {
          x = area.left + j * size + size / 2;
        } else {
          x = area.left + j * size + std::max((area.right - (area.left + k * size)) / 2 + size / 2, 0);
        }
      }
      ButtonRects[j] = {x, y, x + size, y + size};
      ButtonTransforms[j] = FaceMapping(x, y, size);
      if (mirrored) {
        const int32_t x2 = area.right - size;
        ButtonRects2[j] = {x2, y, x2 + size, y + size};
        ButtonTransforms2[j] = FaceMapping(x2, y, size);
      } else {
        ButtonRects2[j] = {-100000, -100000, -100000, -100000};
      }
    }

    // Hit rectangles reach a little beyond the faces, except on a bar of one or two buttons.
    if (count >= 3) {
      const int32_t d = size / 10;
      const bool horizontal = ButtonRects[0].top == ButtonRects[1].top;
      const auto widen = [&](std::array<TRect, kMaxButtons>& rects) {
        for (int32_t j = 0; j < count; ++j) {
          if (horizontal) {
            rects[j].top -= d;
            rects[j].bottom += d;
          } else {
            rects[j].left -= d;
            rects[j].right += d;
          }
        }
        if (horizontal) {
          rects[0].left -= d;
          rects[count - 1].right += d;
        } else {
          rects[0].top -= d;
          rects[count - 1].bottom += d;
        }
      };
      widen(ButtonRects);
      if (mirrored) widen(ButtonRects2);
    }
  }

  if (ButtonRects != oldRects || ButtonRects2 != oldRects2) {
    const TRect& whole = Board->placeRect();
    InvalidateRect(whole.left, whole.top, whole.right, whole.bottom);
  }
}

}  // namespace quillory
