#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "player/Services.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The player's control bar takes this strip at the bottom of the client area while it is shown.
constexpr int32_t kControlBarHeight = 24;
// Below this client width a bordered window offers no maximise button.
constexpr int32_t kMaximiseMinWidth = 100;

bool Meets(const TRect& a, const TRect& b) { return !Intersect(a, b).IsEmpty(); }

// The first item from index `from` on that shows a part and meets `area`; the list's size when none does.
// Most items of a large board miss a small area: the scan calls nothing, so that it runs in registers.
size_t NextMeeting(const std::vector<std::unique_ptr<BoardDisplayItem>>& list, size_t from,
                   const TRect area) {
  const size_t n = list.size();
  for (size_t i = from; i < n; ++i) {
    const BoardDisplayItem& item = *list[i];
    if (item.part != nullptr && Meets(item.rect, area)) return i;
  }
  return n;
}

TRect Grown(const TRect& r, int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The board colour of the document, opaque.
uint32_t OpaqueBoardColour(const TObj& document) {
  return 0xFF000000u | (document.container ? document.container->header.backgroundColor : 0u);
}

// The captured desktop seen through the engine's view: `rect` is the image's area in client pixels.
void SampleThroughView(const TImg& background, const TRect& view, const TRect& rect, int32_t clientWidth,
                       int32_t clientHeight, TImg& image) {
  const double rx = static_cast<double>(view.Width()) / clientWidth;
  const double ry = static_cast<double>(view.Height()) / clientHeight;
  const auto x0 = static_cast<int32_t>(std::trunc((view.left + rect.left * rx) * 1024));
  const auto y0 = static_cast<int32_t>(std::trunc((view.top + rect.top * ry) * 1024));
  const auto stepX = static_cast<int32_t>(std::trunc(rx * 1024));
  const auto stepY = static_cast<int32_t>(std::trunc(ry * 1024));
  for (int32_t j = 0; j < image.height(); ++j) {
    uint32_t* row = image.Row(j);
    for (int32_t i = 0; i < image.width(); ++i)
      row[i] = background.SampleBilinear(x0 + i * stepX, y0 + j * stepY).pixel;
  }
}

// The player's bar takes the bottom strip of the client area while it is shown.
bool WithControlBar() { return ModeFlags().player && ShellService().ControlBarShown(); }

// The window system takes the new flags from the native window, which `setWindowFlags` would recreate
// (hiding the window).
void SetBorderIcons(QWidget& window, Qt::WindowFlags flags) {
  window.overrideWindowFlags(flags);
  if (QWindow* handle = window.windowHandle()) handle->setFlags(flags);
}

}  // namespace

void TMainForRunF::UpdateViewTransform() {
  const TObj* document = ShownDocument;
  if (document == nullptr || document->width <= 0 || document->height <= 0) return;
  BoardViewTransform& view = ViewTransform();
  const int32_t w = redraw_.clientWidth, h = redraw_.clientHeight;
  view.scaleX = static_cast<double>(w) / document->width;
  view.scaleY = static_cast<double>(h) / document->height;
  view.offsetX = -(w / 2);
  view.offsetY = -(h / 2);
  const TKRExeDM* engine = ExeDM();
  if (!view.zoomed || engine == nullptr) return;
  view.scaleX *= view.zoomX;
  view.scaleY *= view.zoomY;
  const TRect& v = engine->ViewRect;
  view.offsetX = static_cast<int32_t>(std::floor(view.zoomX * (v.left + v.right - w) * 0.5 - w * 0.5 + 0.5));
  view.offsetY = static_cast<int32_t>(std::floor(view.zoomY * (v.top + v.bottom - h) * 0.5 - h * 0.5 + 0.5));
}

const std::vector<DisplayItem>& TMainForRunF::ToolPartItems() {
  toolPartItems_.clear();
  for (const auto& item : redraw_.displayList) {
    if (item->part == nullptr || item->part->kind != kindTool) continue;
    DisplayItem& tool = toolPartItems_.emplace_back();
    tool.box = item->rect;
    tool.part = item->part;
    tool.transform = item->transform;
  }
  return toolPartItems_;
}

void TMainForRunF::RepaintRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (PaintState != 0 || ShownDocument == nullptr) return;
  const int32_t clientWidth = redraw_.clientWidth, clientHeight = redraw_.clientHeight;
  // The player's bar shows below the board in a window with a border.
  const int32_t shownHeight = WithControlBar() ? std::max(clientHeight, height()) : clientHeight;
  TRect rect = Intersect({left, top, right, bottom}, {0, 0, clientWidth, shownHeight});
  if (rect.IsEmpty()) return;
  // The idle pump may deliver a paint request or a resize: it waits for the next pass.
  if (repainting_) {
    AddPendingPaintRect(rect);
    return;
  }
  repainting_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{repainting_};

  IdlePump();
  rect = Grown(rect, 1);
  const BoardViewTransform view = ViewTransform();
  const TRect area = Shifted(rect, view.offsetX, view.offsetY);
  IdlePump();

  TObj& root = *ShownDocument;
  ShellServices& shell = ShellService();
  const bool player = ModeFlags().player;
  const int32_t windowMode = root.GetPageWindowMode(root.pageIndex);
  const bool captured = !player && shell.RemoveBackgroundCapture(-1, false);
  TKRExeDM* engine = ExeDM();
  if (engine != nullptr && (clientWidth != engine->BoardWidth || clientHeight != engine->BoardHeight))
    engine->ResizeView(nullptr, {0, 0, 1, 1}, clientWidth, clientHeight);

  // The image of the area and its fill under the parts: the board colour, or on a translucent board the
  // desktop behind a desktop page, transparent or (zoomed) its captured picture through the view.
  const uint32_t boardColour = OpaqueBoardColour(root);
  uint32_t fill = boardColour;
  bool throughView = false;
  if (!LayeredBoard || player) {
    fill = ListBoard ? 0xFFCCCCCCu : boardColour;
  } else if (windowMode != 0 && windowMode != 3 &&
             (windowMode != 2 || PresentationState == 1 || PresentationState == 2) && !captured) {
    fill = 0;
    throughView = ViewZoomed() && BackgroundImage && BackgroundImage->HasPixels();
  }
  const std::unique_ptr<TImg> image = TImg::CreateFilledInRect(area, fill);
  if (!image->HasPixels()) return;
  if (throughView)
    SampleThroughView(*BackgroundImage, engine->ViewRect, rect, clientWidth, clientHeight, *image);
  if (!captured && !player) DrawBackgroundPart(root, root, *image, view.scaleX, view.scaleY, root.pageIndex);

  // The parts meeting the area, back to front; every draw is clipped to the image, so a part outside it
  // (a control part too) would draw nothing. The pump may change the list: it is walked by index.
  IdlePump();
  const TObj* moving = engine != nullptr ? engine->MovingPart : nullptr;
  const auto& list = redraw_.displayList;
  for (size_t i = NextMeeting(list, 0, area); i < list.size(); i = NextMeeting(list, i + 1, area)) {
    const BoardDisplayItem& item = *list[i];
    TObj* part = item.part;
    // Tool parts lie over the ink: the engine draws them (`ToolPartItems`).
    if (part == moving || part->kind == kindTool) continue;
    DrawByKind(*part, *image, item.rect, item.transform, root, view.scaleX, view.scaleY);
    IdlePump();
  }

  TObj* active = RunService().ActivePart();
  if (active != nullptr && active != &root) {
    int32_t frameX = 0, frameY = 0;
    const TRect frame = Shifted(
        active->DrawSelectionWithChildren(image.get(), &root, view.scaleX, view.scaleY, &frameX, &frameY),
        -view.offsetX, -view.offsetY);
    if (!frame.IsEmpty()) {
      redraw_.activeHandleX = frameX;
      redraw_.activeHandleY = frameY;
      TRect& held = redraw_.activeFrameRect;
      held = held.IsEmpty() ? frame
                            : TRect{std::min(held.left, frame.left), std::min(held.top, frame.top),
                                    std::max(held.right, frame.right), std::max(held.bottom, frame.bottom)};
    }
  }

  // The player's seek tip shows over the board; in full screen the shown bar lies over its bottom rows.
  if (ModeFlags().RecordingPlayback) {
    image->MovePlaceRect(rect.left, rect.top);
    PlayerServices& player = PlayerService();
    player.DrawSeekTip(*image);
    if (clientHeight == height() && player.ControlBarShown()) player.DrawPlayerBar(*image);
    image->MovePlaceRect(area.left, area.top);
  }
  // The player's bar strip is drawn by its painter and copied to the window; the engine gets the rest.
  TRect toEngine = rect;
  if (WithControlBar()) {
    const TRect strip = Intersect(rect, {0, clientHeight, clientWidth, shownHeight});
    if (!strip.IsEmpty()) {
      const std::unique_ptr<TImg> bar = TImg::CreateInRect(strip.left, strip.top, strip.right, strip.bottom);
      if (bar->HasPixels()) {
        shell.PaintControlBar(*bar);
        PresentLayeredImage(*bar, strip);
      }
      toEngine.bottom = std::min(toEngine.bottom, clientHeight);
    }
  }
  if (engine != nullptr && !toEngine.IsEmpty()) {
    // The engine's board is the board area: the player's bar below it is no part of it.
    const bool recorded = ModeFlags().EditingTools || WithControlBar();
    engine->ResizeView(image.get(), toEngine, recorded ? clientWidth : width(),
                       recorded ? clientHeight : height());
  }

  if (redraw_.synthesiseMove) {
    redraw_.synthesiseMove = false;
    const QPoint at = mapFromGlobal(QCursor::pos());
    FormMouseMove(MouseSender::None, lastShift, at.x(), at.y());
  }
}

void TMainForRunF::FormPaint(const TRect& clip) {
  if (PaintState == 2 || !ModeFlags().BoardRunning || BoardClosing) return;
  const TRect rect = clip.IsEmpty() ? TRect{0, 0, width(), height()} : clip;
  if (ModeFlags().EditingTools) {
    TKRExeDM* engine = ExeDM();
    if (engine == nullptr) return;
    engine->InvalidateRect(rect.left, rect.top, rect.right, rect.bottom);
    if (!WithControlBar() || !engine->Board) return;
    const int32_t top = redraw_.clientHeight;
    const TRect strip = Intersect(rect, {0, top, width(), top + kControlBarHeight});
    if (strip.IsEmpty()) return;
    if (ModeFlags().UpdateNeeded && !IsRunPaused())
      AddPendingPaintRect(strip);
    else
      RepaintRect(strip.left, strip.top, strip.right, strip.bottom);
    return;
  }
  if (redraw_.immediatePaint || RenderDepth() > 0)
    RepaintRect(rect.left, rect.top, rect.right, rect.bottom);
  else
    AddPendingPaintRect(rect);
}

void TMainForRunF::FormResize() {
  if (RootDocument == nullptr) return;
  if (width() == 0) {
    resize(1, height());
    return;
  }
  const bool bordered = !(windowFlags() & Qt::FramelessWindowHint);
  redraw_.clientWidth = width();
  const int32_t boardHeight = height() - (WithControlBar() && bordered ? kControlBarHeight : 0);
  if (boardHeight <= 0) {
    redraw_.clientHeight = 1;
    return;
  }
  redraw_.clientHeight = boardHeight;
  ShellServices& shell = ShellService();
  if (TKRExeDM* engine = ExeDM())
    engine->ResizeView(nullptr, {0, 0, 1, 1}, redraw_.clientWidth, redraw_.clientHeight);
  UpdateViewTransform();
  redraw_.synthesiseMove = true;
  if (WithControlBar()) shell.LayoutControlBar();

  if (bordered) {
    const Qt::WindowFlags flags = windowFlags();
    const bool maximisable = flags.testFlag(Qt::WindowMaximizeButtonHint);
    if (redraw_.clientWidth >= kMaximiseMinWidth && !maximisable)
      SetBorderIcons(*this, flags | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowMaximizeButtonHint);
    else if (redraw_.clientWidth < kMaximiseMinWidth && maximisable)
      SetBorderIcons(*this, (flags & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
                                Qt::WindowSystemMenuHint);
  }

  if (PaintState == 0 && ShownDocument != nullptr) {
    redraw_.displayList.clear();
    ShownDocument->SetChangeFlags(ShownDocument->changeFlags | cfLayout | cfRepaint);
    shell.RequestBoardUpdate();
  }
}

// Paint requests are served from the pixels the engine last presented; what changed on the board comes
// through the update pass.
void TMainForRunF::paintEvent(QPaintEvent* event) {
  EnsureStylusModule();
  QPainter painter(this);
  if (!LayeredBitmap.isNull()) {
    // The layered picture replaces the window's pixels, alpha included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(event->rect(), LayeredBitmap, event->rect());
    return;
  }
  painter.drawImage(event->rect(), presentedView_, event->rect());
}

void TMainForRunF::resizeEvent(QResizeEvent*) {
  GuardWindowPosition();
  const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
  if (!presented_ || presented_->width() != w || presented_->height() != h) {
    presented_ = std::make_unique<TImg>(w, h);
    // RGB32 shows the colour channels: what the engine composes is opaque on screen.
    presentedView_ = presented_->HasPixels() ? QImage(reinterpret_cast<uchar*>(presented_->pixels()), w, h,
                                                      static_cast<qsizetype>(w) * 4, QImage::Format_RGB32)
                                             : QImage();
    unpresented_ = QRegion(0, 0, w, h);
  }
  FormResize();
}

// A window resized before it was shown gets its resize event while still hidden.
void TMainForRunF::showEvent(QShowEvent*) { resizeEvent(nullptr); }

void TMainForRunF::WatchScreens() {
  const auto changed = [this] { displayChanged = true; };
  const auto watch = [this, changed](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::availableGeometryChanged, this, changed);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [changed, watch](QScreen* screen) {
    watch(screen);
    changed();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, changed);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
}

}  // namespace quillory
