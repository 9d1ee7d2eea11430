#include <algorithm>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "render/Render.h"
#include "shell/Mainforrun.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The shown page of `document` over the whole image, on the document's board colour and without ink: the
// engine lays its ink over the board image itself.
void RenderPage(TObj& document, TImg& page) {
  if (document.container) page.Fill(0xFF000000u | document.container->header.backgroundColor);
  const double zoomX = document.width > 0 ? static_cast<double>(page.width()) / document.width : 1.0;
  const double zoomY = document.height > 0 ? static_cast<double>(page.height()) / document.height : 1.0;
  DrawTreeWithoutInk(document, document, page, zoomX, zoomY);
}

}  // namespace

BoardViewTransform& ViewTransform() {
  static BoardViewTransform transform;
  return transform;
}

void TMainForRunF::UpdateViewTransform() {}
void TMainForRunF::RepaintRect(int32_t, int32_t, int32_t, int32_t) {}
void TMainForRunF::FormPaint(const TRect&) {}

void TMainForRunF::FormResize() {
  if (!isVisible()) return;
  const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
  if (!presented_ || presented_->width() != w || presented_->height() != h) {
    presented_ = std::make_unique<TImg>(w, h);
    // RGB32 shows the colour channels: what the engine composes is opaque on screen.
    presentedView_ = presented_->HasPixels() ? QImage(reinterpret_cast<uchar*>(presented_->pixels()), w, h,
                                                      static_cast<qsizetype>(w) * 4, QImage::Format_RGB32)
                                             : QImage();
  }
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  engine->ResizeView(nullptr, {0, 0, 1, 1}, w, h);
  TImg page(w, h);
  if (page.HasPixels()) {
    RenderPage(document_, page);
    engine->ResizeView(&page, {0, 0, w, h}, w, h);
  }
}

}  // namespace quillory
