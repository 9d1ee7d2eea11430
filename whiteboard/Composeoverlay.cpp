// The action buttons a gesture or a tool-bar press opens over the board (`FeedbackKind`): small
// translucent buttons with rounded corners, each showing a tool icon or a tool-bar face.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "board/Obj.h"
#include "core/Img.h"
#include "run/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
// Paints the open buttons one after another, each in an image of its own that is scaled into place
// only once it is finished. DrawFeedback fills that image, has DrawFeedbackContent choose an icon
// or face from FeedbackKind, the button's index, the hit button and the active part, then cuts the
// corners and draws the result through a matrix. Choosing can also change state: kinds 1 and 2 may
// reset LastPen.
bool IsOnSeveralPages(TObj& part) {
  if (part.parent == nullptr) return false;
  int32_t pages = 0;
  for (int32_t page = 0; page < part.parent->PageCount() && pages < 2; ++page)
    pages += part.GetPlacement(page) != nullptr;
  return pages > 1;
}

namespace {

// Clears a staircase of 6 pixels at each corner of a button image.
void RoundCorners(TImg& image) {
  const int32_t w = image.width(), h = image.height();
  // Row 0 clears columns 0 to 2, row 1 columns 0 and 1, row 2 column 0, mirrored to the other
  // corners; the checks on h and w keep smaller images in bounds.
  for (int32_t y = 0; y < 3 && y < h; ++y)
    for (int32_t x = 0; x + y < 3 && x < w; ++x) {
      image.Row(y)[x] = image.Row(y)[w - 1 - x] = 0;
      image.Row(h - 1 - y)[x] = image.Row(h - 1 - y)[w - 1 - x] = 0;
    }
}

// Every pixel of the colour at (12, 12) turned green (alpha kept), then the image upside down.
void MarkBackgroundLayer(TImg& icon) {
  // Copied before the loop, which recolours pixel (12, 12) itself. The image must be at least 13
  // pixels each way.
  const uint32_t key = icon.Row(12)[12];
  for (int32_t y = 0; y < icon.height(); ++y)
    for (uint32_t& p : std::span(icon.Row(y), static_cast<size_t>(icon.width())))
      if (p == key) p = (p & 0xFF000000u) | 0x00FF00u;
  for (int32_t y = 0; y < icon.height() / 2; ++y)
    std::swap_ranges(icon.Row(y), icon.Row(y) + icon.width(), icon.Row(icon.height() - 1 - y));
}

}  // namespace

void TKRExeDM::DrawFeedback(TImg& out) {
  const TRect& r = out.placeRect();
  // Clamped so that the loop never indexes past FeedbackButtonRects.
  const int32_t count =
      std::clamp<int32_t>(FeedbackButtonCount, 0, static_cast<int32_t>(FeedbackButtonRects.size()));
  // The buttons take the size of the tool bar's: slot 0's scale from window to face pixels.
  const double scaleX = ButtonTransforms[0][0], scaleY = ButtonTransforms[0][4];
  for (int32_t i = 0; i < count; ++i) {
    const TRect& button = FeedbackButtonRects[static_cast<size_t>(i)];
    const TRect clip = Intersect(r, button);
    if (clip.IsEmpty()) continue;
    TImg image(kFaceSize, kFaceSize);
    if (!image.HasPixels()) continue;
    image.Fill(0xC0FFFFFF);
    DrawFeedbackContent(image, i);
    // After the content, so that icon pixels in the corners are cleared too.
    RoundCorners(image);
    const double centreX = (button.left + button.right) / 2.0, centreY = (button.top + button.bottom) / 2.0;
    const double half = kFaceSize / 2.0;
    // Maps window to face pixels with the button's centre landing on `half`: at scale 2 and centre
    // 100, window x 101 gives 200 + 2 + half - 200 = half + 2.
    const double matrix[6] = {scaleX, 0, half - centreX * scaleX, 0, scaleY, half - centreY * scaleY};
    image.DrawAffine(out, clip, matrix, Settings.ToolbarAlpha, -half, -half);
  }
}

void TKRExeDM::DrawFaceOf(TImg& image, uint8_t id) {
  const int32_t index = GetFaceIndex(id);
  if (index < 0 || index >= 2 * kMaxButtons) return;
  // Two faces per slot: index 7 is slot 3, second face. A slot without a face leaves the image as
  // it was.
  if (const TImg* face = ButtonFaces[static_cast<size_t>(index / 2)][static_cast<size_t>(index % 2)].get())
    face->DrawTo(image, image.placeRect(), 255);
}

void TKRExeDM::DrawFeedbackContent(TImg& image, int32_t i) {
  const bool pressed = i == FeedbackHit;
  const bool two = FeedbackButtonCount == 2;
  const auto icon = [&](int32_t n) { DrawToolIcon(image, n, pressed); };
  TObj* q = RunService().ActivePart();
  switch (FeedbackKind) {
    case 1:
    case 2:
      // The fallback is stored, so LastPen stays 6 after this paint.
      if (FindButtonSlot(LastPen) < 0) LastPen = 6;
      if (two && i == 0) {
        if (FeedbackKind == 1)
          icon(0);
        else
          DrawFaceOf(image, 4);
      } else if (i == (two ? 1 : 0)) {
        DrawFaceOf(image, LastPen);
      }
      break;
    case 3:
      if (two && i == 0)
        DrawFaceOf(image, 4);
      else if (i == (two ? 1 : 0))
        icon(6);
      break;
    case 4:
      icon(i == 0 ? 8 : 6);
      break;
    case 5:
      icon(i == 0 ? 18 : 24);
      break;
    case 6: {
      if (q == nullptr) break;
      const int32_t layer = LayerMode(*q);
      const bool front = layer >= 1 && layer <= 5;
      if (i == 0) {
        icon(front ? 16 : q->hidden ? 15 : 34);
      } else if (i == 1) {
        int32_t m = q->anim.mouseModes;
        // Only the local copy changes: a table that takes input is shown as mode 1, the part keeps
        // its 0.
        if (m == 0 && q->kind == kindTable && q->kindData && TablesService().IsInputEnabled(*q->kindData))
          m = 1;
        if (IsOnSeveralPages(*q))
          icon(m >> 4 == 7 ? 29 : m >> 4 == 9 ? 19 : m != 0 ? 20 : 23);
        else
          icon(m != 0 ? 20 : 19);
      } else if (i == 2) {
        icon(38);
      } else if (FeedbackButtonCount == 6 && i == 3) {
        // With six buttons, index 3 is an extra one and moves the layer button from 3 to 4.
        icon(17);
      } else if (i == (FeedbackButtonCount == 6 ? 4 : 3)) {
        if (front) {
          icon(q->IsTopmost() ? 14 : 39);
        } else {
          // Built apart because MarkBackgroundLayer rewrites a whole image, which here would
          // include the button's own fill.
          TImg layerIcon(kFaceSize, kFaceSize);
          if (!layerIcon.HasPixels()) break;
          DrawToolIcon(layerIcon, 14, pressed);
          MarkBackgroundLayer(layerIcon);
          layerIcon.DrawTo(image, image.placeRect(), 255);
        }
      } else {
        icon(22);
      }
      break;
    }
    case 7:
      if (q == nullptr) break;
      if (i == 0)
        icon(FeedbackData ? 42 : q->PageCount() == 1 ? 40 : 41);
      else if (i >= 1 && i <= 3)
        icon(i == 1 ? 43 : i == 2 ? 38 : 44);
      break;
    case 8:
      if (i <= 2) icon(i == 0 ? 27 : i == 1 ? 28 : 22);
      break;
    case 9:
      DrawFaceOf(image, NextPenCandidate);
      break;
    case 10:
      icon(26);
      break;
    case 11:
      DrawIcon(pressed ? 9 : 0, &image);
      break;
    default:
      break;
  }
}

}  // namespace quillory
