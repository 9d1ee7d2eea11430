// The two displays that turn a table part into a control: the check box and the push button. Both show
// only cell (0, 0), whatever rows and columns the layer names.
#include <algorithm>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "render/Services.h"
#include "run/Services.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

constexpr uint32_t kBevelAlpha = 0xC0000000u;

// The control's face: the layer area shrunk by a pixel on every side, in placement coordinates, and
// its left and top in pixel coordinates of the image.
struct Face {
  int32_t left, top, right, bottom;
  int32_t L, T, w, h;
};

Face FaceOf(const TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Face f{left + 1, top + 1, right - 1, bottom - 1, 0, 0, 0, 0};
  f.w = f.right - f.left;
  f.h = f.bottom - f.top;
  f.L = f.left - image.placeRect().left;
  f.T = f.top - image.placeRect().top;
  return f;
}

// Per channel (k x c1 + (100 - k) x c2) / 100.
uint32_t Mix(uint32_t c1, uint32_t c2, uint32_t k) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((k * ((c1 >> shift) & 0xFF) + (100 - k) * ((c2 >> shift) & 0xFF)) / 100) << shift;
  return out;
}

}  // namespace

void TTableObjData::DrawCheckBox(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const TableSettings& s, const TableLayer& layer, const ShownRows*,
                                 int32_t count) {
  const Face f = FaceOf(image, left, top, right, bottom);
  AddDrawnRect(f.left, f.top, f.right, f.bottom);
  if (f.w <= 0 || f.h <= 0 || count == 0 || colcount == 0) return;
  DrawWall(image, layer, f.left, f.top, f.right, f.bottom, -1);
  const TRect face{f.left, f.top, f.left + f.w + 1, f.top + f.h + 1};
  const bool checked = LeadingDecimal(GetCellText(0, 0)) >= 1;
  TObj* child = layer.imgtype >= 2 ? ChildNamed(layer.imgname) : nullptr;
  if (layer.imgtype == 1) {
    image.FillRect(face,
                   (static_cast<uint32_t>(checked ? layer.imgcolore : layer.imgcolors) & 0xFFFFFF) | kOpaque);
  } else if (child) {
    const int32_t pages = child->PageCount();
    if (pages != 1 || checked) {
      TImg picture(f.w, f.h);
      RenderService().DrawTreeToImage(*child, *child, picture, pages != 1 && checked ? 1 : 0, 1, 1, false);
      picture.DrawTo(image, face, 255);
    }
    // A picture of several pages shows the state by itself.
    if (pages > 1) return;
  } else if (checked) {
    image.FillRect(face, kOpaque);
  }
  const int32_t d = std::max<int32_t>(s.framelinewidth, 1);
  const uint32_t colour = (static_cast<uint32_t>(s.framelinecolor) & 0xFFFFFF) | kOpaque;
  const int32_t L = f.L, T = f.T, w = f.w, h = f.h;
  DrawStyledLine(image, L, T + d / 2, L + w, T + d / 2, d, s.framelinetype, colour);
  DrawStyledLine(image, L, T + h - (d - 1) / 2, L + w, T + h - (d - 1) / 2, d, s.framelinetype, colour);
  DrawStyledLine(image, L + d / 2, T, L + d / 2, T + h, d, s.framelinetype, colour);
  DrawStyledLine(image, L + w - (d - 1) / 2, T, L + w - (d - 1) / 2, T + h, d, s.framelinetype, colour);
}

void TTableObjData::DrawPushButton(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   const TableSettings&, const TableLayer& layer, const ShownRows*,
                                   int32_t count) {
  const Face f = FaceOf(image, left, top, right, bottom);
  AddDrawnRect(f.left, f.top, f.right, f.bottom);
  if (f.w <= 0 || f.h <= 0 || count == 0 || colcount == 0) return;
  int32_t state = LeadingDecimal(GetCellText(0, 0)) >= 1 ? 1 : 0;
  if (pushstep != 0) {
    state = 1;
    RunService().AddPressedButton(owner_);
  }
  DrawWall(image, layer, f.left, f.top, f.right, f.bottom, state);
  const int32_t b = layer.imgsize;
  if (b <= 0) return;
  const auto c1 = static_cast<uint32_t>(layer.wallcolor1), c2 = static_cast<uint32_t>(layer.wallcolor2);
  const uint32_t shadow = Mix(c1, c2, state == 0 ? 80 : 60);
  const uint32_t highlight = Mix(c1, shadow, state == 0 ? 60 : 40);
  const int64_t L = f.L, T = f.T, w = f.w, h = f.h;
  const auto line = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t width, uint32_t colour) {
    const auto clamp = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    DrawStyledLine(image, clamp(x1), clamp(y1), clamp(x2), clamp(y2), width, 1, colour | kBevelAlpha);
  };
  line(L, T + h - (b - 1) / 2, L + w, T + h - (b - 1) / 2, b, shadow);
  line(L + w - (b - 1) / 2, T, L + w - (b - 1) / 2, T + h, b, shadow);
  // Past the image's right and bottom edges neither highlight line has a pixel to draw.
  for (int64_t i = 0; i < b && (T + i < image.height() || L + i < image.width()); ++i) {
    line(L, T + i, L + w - i, T + i, 1, highlight);
    line(L + i, T, L + i, T + h - i, 1, highlight);
  }
}

}  // namespace quillory
