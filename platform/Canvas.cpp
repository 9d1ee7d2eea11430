#include "platform/Canvas.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <optional>
#include <vector>

namespace quillory::platform {
namespace {

QColor Opaque(uint32_t colour) { return QColor::fromRgb(0xFF000000u | (colour & 0xFFFFFFu)); }

QPointF Q(CanvasPoint p) { return {p.x, p.y}; }

QRectF Box(CanvasPoint a, CanvasPoint b) { return QRectF(Q(a), Q(b)).normalized(); }

Qt::PenStyle QtPenStyle(PenStyle style) {
  switch (style) {
    case PenStyle::Solid:
      return Qt::SolidLine;
    case PenStyle::Dash:
      return Qt::DashLine;
    case PenStyle::Dot:
      return Qt::DotLine;
    case PenStyle::DashDot:
      return Qt::DashDotLine;
    case PenStyle::DashDotDot:
      return Qt::DashDotDotLine;
    case PenStyle::Null:
      return Qt::NoPen;
  }
  return Qt::SolidLine;
}

Qt::BrushStyle QtHatch(int32_t hatch) {
  static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  return hatch >= 0 && hatch < 6 ? kHatches[hatch] : Qt::SolidPattern;
}

// The colour bits of a ternary raster operation on brush p, drawn s and pixel d: the union of the terms
// (p or not p) and (s or not s) and (d or not d) whose bit is set in `rop`.
uint32_t ApplyRop(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((rop >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r & 0xFFFFFFu;
}

}  // namespace

struct Canvas::State {
  State(uint32_t* pixels, int32_t width, int32_t height)
      : pixels(pixels),
        width(width),
        image(reinterpret_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(width) * 4,
              QImage::Format_ARGB32),
        painter(&image) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }

  void ApplyClip() {
    if (clip)
      painter.setClipRegion(*clip);
    else
      painter.setClipping(false);
  }

  // The whole pixels of `bounds` that lie on the image and within the clip's bounds.
  QRect Area(const QRectF& bounds) const {
    QRect area = bounds.toAlignedRect().intersected(image.rect());
    if (clip) area = area.intersected(clip->boundingRect());
    return area;
  }

  // A transparent layer over `area` in which `draw` (given the offset of the layer's origin from the
  // image's) paints as on the image, with the clip, brush origin and background of the canvas. Null
  // when memory runs short.
  template <class Draw>
  QImage Layer(const QRect& area, Draw&& draw) const {
    QImage layer(area.size(), QImage::Format_ARGB32);
    if (layer.isNull()) return layer;
    layer.fill(0);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (clip) p.setClipRegion(clip->translated(-area.topLeft()));
    p.setBackgroundMode(painter.backgroundMode());
    p.setBackground(painter.background());
    p.setBrushOrigin(-area.left(), -area.top());
    draw(p, QPointF(-area.left(), -area.top()));
    return layer;
  }

  // Paints what `draw` draws within `bounds`: straight onto the image for a copy, else through a layer
  // whose covered pixels each become the raster operation of the brush, the drawn pixel and the pixel
  // under it.
  template <class Draw>
  void Paint(const QRectF& bounds, Draw&& draw) {
    if (rop == kRopCopy) {
      draw(painter, QPointF());
      return;
    }
    const QRect area = Area(bounds);
    if (area.isEmpty()) return;
    const QImage drawn = Layer(area, draw);
    QImage pattern;
    if (RopUsesBrush(rop)) {
      pattern = Layer(area, [this, &area](QPainter& p, QPointF) {
        p.fillRect(QRect({0, 0}, area.size()), brush);
      });
      if (pattern.isNull()) return;
    }
    if (drawn.isNull()) return;
    for (int32_t y = 0; y < area.height(); ++y) {
      const auto* s = reinterpret_cast<const uint32_t*>(drawn.constScanLine(y));
      const auto* b =
          pattern.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(pattern.constScanLine(y));
      uint32_t* d = pixels + static_cast<qsizetype>(area.top() + y) * width + area.left();
      for (int32_t x = 0; x < area.width(); ++x) {
        if (s[x] >> 24 != 0xFF) continue;
        d[x] = 0xFF000000u | ApplyRop(rop, b ? b[x] : 0, s[x], d[x]);
      }
    }
  }

  // The bounds of the figure, with room for the pen when it is stroked.
  QRectF FigureBounds(bool stroked) const {
    const qreal grow = stroked ? pen.widthF() / 2 + 2 : 2;
    return figure.controlPointRect().adjusted(-grow, -grow, grow, grow);
  }

  void DrawFigure(bool stroked, bool filled) {
    Paint(FigureBounds(stroked), [this, stroked, filled](QPainter& p, QPointF offset) {
      p.setPen(stroked ? pen : QPen(Qt::NoPen));
      p.setBrush(filled ? brush : QBrush(Qt::NoBrush));
      p.drawPath(offset.isNull() ? figure : figure.translated(offset));
    });
  }

  uint32_t* pixels;
  int32_t width;
  QImage image;
  QPainter painter;
  QPen pen{Qt::black};
  QBrush brush{Qt::white};
  uint8_t rop = kRopCopy;
  QPainterPath figure;
  std::optional<QRegion> clip;  // none: the whole image
  std::vector<std::optional<QRegion>> saved;
};

Canvas::Canvas(uint32_t* pixels, int32_t width, int32_t height)
    : state_(std::make_unique<State>(pixels, width, height)) {}

Canvas::~Canvas() = default;

void Canvas::SetPen(PenStyle style, double width, uint32_t colour) {
  QPen& pen = state_->pen;
  pen.setStyle(QtPenStyle(style));
  pen.setColor(Opaque(colour));
  // Width 0 is Qt's one-pixel cosmetic pen.
  pen.setWidthF(width < 1.5 ? 0 : width);
}

void Canvas::SetBrush(BrushStyle style, uint32_t colour, int32_t hatch) {
  if (style == BrushStyle::Null)
    state_->brush = QBrush(Qt::NoBrush);
  else
    state_->brush = QBrush(Opaque(colour), style == BrushStyle::Hatched ? QtHatch(hatch) : Qt::SolidPattern);
}

void Canvas::SetPatternBrush(const uint32_t* tile, int32_t width, int32_t height) {
  const QImage view(reinterpret_cast<const uchar*>(tile), width, height, static_cast<qsizetype>(width) * 4,
                    QImage::Format_RGB32);
  state_->brush = QBrush(view.copy());
}

void Canvas::SetBackground(bool opaque, uint32_t colour) {
  state_->painter.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
  state_->painter.setBackground(QBrush(Opaque(colour)));
}

void Canvas::SetWinding(bool winding) {
  state_->figure.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
}

void Canvas::SetRasterOp(uint8_t rop) { state_->rop = rop; }

void Canvas::ClearFigure() {
  const Qt::FillRule rule = state_->figure.fillRule();
  state_->figure = QPainterPath();
  state_->figure.setFillRule(rule);
}

void Canvas::MoveTo(CanvasPoint p) { state_->figure.moveTo(Q(p)); }

void Canvas::LineTo(CanvasPoint p) {
  if (state_->figure.elementCount() == 0) state_->figure.moveTo(Q(p));
  state_->figure.lineTo(Q(p));
}

void Canvas::CubicTo(CanvasPoint c1, CanvasPoint c2, CanvasPoint p) {
  if (state_->figure.elementCount() == 0) state_->figure.moveTo(Q(c1));
  state_->figure.cubicTo(Q(c1), Q(c2), Q(p));
}

void Canvas::ArcTo(CanvasPoint topLeft, CanvasPoint bottomRight, double startDegrees, double sweepDegrees,
                   bool newSubpath) {
  const QRectF box = Box(topLeft, bottomRight);
  if (newSubpath || state_->figure.elementCount() == 0) state_->figure.arcMoveTo(box, startDegrees);
  state_->figure.arcTo(box, startDegrees, sweepDegrees);
}

void Canvas::AddRect(CanvasPoint topLeft, CanvasPoint bottomRight) {
  state_->figure.addRect(Box(topLeft, bottomRight));
}

void Canvas::AddRoundRect(CanvasPoint topLeft, CanvasPoint bottomRight, double cornerWidth,
                          double cornerHeight) {
  state_->figure.addRoundedRect(Box(topLeft, bottomRight), cornerWidth / 2, cornerHeight / 2);
}

void Canvas::AddEllipse(CanvasPoint topLeft, CanvasPoint bottomRight) {
  state_->figure.addEllipse(Box(topLeft, bottomRight));
}

void Canvas::CloseFigure() { state_->figure.closeSubpath(); }

CanvasPoint Canvas::CurrentPoint() const {
  const QPointF p = state_->figure.currentPosition();
  return {p.x(), p.y()};
}

void Canvas::StrokeFigure() { state_->DrawFigure(true, false); }

void Canvas::FillFigure() { state_->DrawFigure(false, true); }

void Canvas::FillAndStrokeFigure() { state_->DrawFigure(true, true); }

namespace {

QRegion Combine(const std::optional<QRegion>& clip, const QRegion& area, ClipMode mode, const QRect& whole) {
  switch (mode) {
    case ClipMode::Intersect:
      return clip ? clip->intersected(area) : area;
    case ClipMode::Replace:
      return area;
    case ClipMode::Unite:
      return clip ? clip->united(area) : QRegion(whole);
    case ClipMode::Exclude:
      return (clip ? *clip : QRegion(whole)).subtracted(area);
  }
  return area;
}

}  // namespace

void Canvas::ClipToFigure(ClipMode mode) {
  // Only the part on the image matters; a region from a polygon much larger than the image comes out
  // empty (and leaks inside Qt).
  QPainterPath image;
  image.addRect(QRectF(state_->image.rect()).adjusted(-1, -1, 1, 1));
  const QPainterPath inside = state_->figure.intersected(image);
  const QRegion area(inside.toFillPolygon().toPolygon(), inside.fillRule());
  state_->clip = Combine(state_->clip, area, mode, state_->image.rect());
  state_->ApplyClip();
}

void Canvas::ClipToRect(CanvasPoint topLeft, CanvasPoint bottomRight, ClipMode mode) {
  const QRegion area(Box(topLeft, bottomRight).toRect());
  state_->clip = Combine(state_->clip, area, mode, state_->image.rect());
  state_->ApplyClip();
}

void Canvas::ResetClip() {
  state_->clip.reset();
  state_->ApplyClip();
}

void Canvas::Save() { state_->saved.push_back(state_->clip); }

void Canvas::Restore() {
  if (state_->saved.empty()) return;
  state_->clip = std::move(state_->saved.back());
  state_->saved.pop_back();
  state_->ApplyClip();
}

void Canvas::DrawPicture(const uint32_t* source, int32_t srcWidth, int32_t srcHeight, int32_t srcX,
                         int32_t srcY, int32_t srcW, int32_t srcH, CanvasPoint topLeft,
                         CanvasPoint bottomRight) {
  const QImage whole(reinterpret_cast<const uchar*>(source), srcWidth, srcHeight,
                     static_cast<qsizetype>(srcWidth) * 4, QImage::Format_RGB32);
  // A destination given right to left or bottom to top mirrors the picture.
  const bool flipX = bottomRight.x < topLeft.x, flipY = bottomRight.y < topLeft.y;
  QImage part = whole.copy(srcX, srcY, srcW, srcH);
  if (flipX || flipY) part = part.mirrored(flipX, flipY);
  const QRectF target = Box(topLeft, bottomRight);
  state_->Paint(target, [&target, &part](QPainter& p, QPointF offset) {
    p.drawImage(target.translated(offset), part);
  });
}

void Canvas::PutPixels(const uint32_t* source, int32_t x, int32_t y, int32_t w, int32_t h) {
  const QRect area = state_->Area(QRectF(x, y, w, h));
  if (area.isEmpty()) return;
  // Without a clip every pixel of the area is put; with one, those a fill would reach.
  QImage covered;
  if (state_->clip) {
    covered = state_->Layer(area, [&area](QPainter& p, QPointF) {
      p.fillRect(QRect({0, 0}, area.size()), Qt::white);
    });
    if (covered.isNull()) return;
  }
  for (int32_t row = 0; row < area.height(); ++row) {
    const auto* c =
        covered.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(covered.constScanLine(row));
    const uint32_t* s = source + static_cast<qsizetype>(area.top() + row - y) * w + (area.left() - x);
    uint32_t* d = state_->pixels + static_cast<qsizetype>(area.top() + row) * state_->width + area.left();
    for (int32_t col = 0; col < area.width(); ++col)
      if (!c || c[col] >> 24 == 0xFF) d[col] = s[col];
  }
}

}  // namespace quillory::platform
