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

}  // namespace

struct Canvas::State {
  State(uint32_t* pixels, int32_t width, int32_t height)
      : image(reinterpret_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(width) * 4,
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

  QImage image;
  QPainter painter;
  QPen pen{Qt::black};
  QBrush brush{Qt::white};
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

void Canvas::SetBackground(bool opaque, uint32_t colour) {
  state_->painter.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
  state_->painter.setBackground(QBrush(Opaque(colour)));
}

void Canvas::SetWinding(bool winding) {
  state_->figure.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
}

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

void Canvas::StrokeFigure() {
  state_->painter.setPen(state_->pen);
  state_->painter.setBrush(Qt::NoBrush);
  state_->painter.drawPath(state_->figure);
}

void Canvas::FillFigure() {
  state_->painter.setPen(Qt::NoPen);
  state_->painter.setBrush(state_->brush);
  state_->painter.drawPath(state_->figure);
}

void Canvas::FillAndStrokeFigure() {
  state_->painter.setPen(state_->pen);
  state_->painter.setBrush(state_->brush);
  state_->painter.drawPath(state_->figure);
}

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
  state_->painter.drawImage(Box(topLeft, bottomRight), part);
}

}  // namespace quillory::platform
