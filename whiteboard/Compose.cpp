// The dirty rectangle and the compositor: every change of the board in pen mode is reported as a
// rectangle, merged into one, and repainted at the board window's next update pass from the board image,
// the ink, the frames and held parts, the grid, the tool bar and the overlays.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "render/Render.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Composegrid.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

TRect Union(const TRect& a, const TRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

int32_t Clamped(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Lowers the paint depth however the paint ends, so that a failed paint never turns every later one
// into mere invalidation.
class PaintDepthGuard {
 public:
  explicit PaintDepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
  ~PaintDepthGuard() { --depth_; }
  PaintDepthGuard(const PaintDepthGuard&) = delete;
  PaintDepthGuard& operator=(const PaintDepthGuard&) = delete;

 private:
  int32_t& depth_;
};

}  // namespace

int32_t TKRExeDM::LayerMode(const TObj& part) { return part.anim.dragFlags & 0x0F; }

TObj* TKRExeDM::CapturedBackgroundPart() const {
  const PlacementList* page = Container != nullptr ? Container->PageList(Container->pageIndex) : nullptr;
  if (page == nullptr) return nullptr;
  const auto captured = std::find_if(page->begin(), page->end(), [](const std::unique_ptr<Placement>& p) {
    return p && p->part != nullptr && LayerMode(*p->part) == 7;
  });
  return captured != page->end() ? (*captured)->part : nullptr;
}

int32_t TKRExeDM::InvalidateRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Board || !Board->HasPixels()) return 0;
  const TRect clipped = Intersect({left, top, right, bottom}, Board->placeRect());
  if (clipped.IsEmpty()) return 0;
  DirtyRect = DirtyPending ? Union(DirtyRect, clipped) : clipped;
  DirtyPending = true;
  ShellService().RequestBoardUpdate();
  return 1;
}

TRect TKRExeDM::ViewToImageRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                bool markInkChanged) {
  TRect result{left, top, right, bottom};
  // An empty view stretches over nothing: its rectangles stay as they are.
  if (IsZoomed() && !ViewRect.IsEmpty()) {
    const auto mapX = [this](int64_t x) { return (x - ViewRect.left) * BoardWidth / ViewRect.Width(); };
    const auto mapY = [this](int64_t y) { return (y - ViewRect.top) * BoardHeight / ViewRect.Height(); };
    result = {Clamped(mapX(left) - 1), Clamped(mapY(top) - 1), Clamped(mapX(right) + 1),
              Clamped(mapY(bottom) + 1)};
  }
  if (markInkChanged) {
    ink.InkDirty = true;
    InvalidateRect(result.left, result.top, result.right, result.bottom);
  }
  return result;
}

void TKRExeDM::PaintDirty() {
  CompleteZoomAnimation();
  if (!DirtyPending) return;
  TRect rect = DirtyRect;
  DirtyPending = false;
  IdlePump();
  if (DirtyPending) {
    rect = Union(rect, DirtyRect);
    DirtyPending = false;
  }
  ComposeView(rect.left, rect.top, rect.right, rect.bottom, true);
}

void TKRExeDM::ComposeView(int32_t left, int32_t top, int32_t right, int32_t bottom, bool pumped) {
  if (Container == nullptr || !Board || !Board->HasPixels() || ink.ActiveInkMap == nullptr) return;
  const TRect rect = Intersect({left, top, right, bottom}, Board->placeRect());
  if (rect.IsEmpty()) return;
  if (PaintDepth > 0) {
    InvalidateRect(rect.left, rect.top, rect.right, rect.bottom);
    return;
  }
  const PaintDepthGuard depth(PaintDepth);
  if (FacesStale) {
    FacesStale = false;
    BuildButtonImages();
    DrawPageNumberButton();
    NextPageButtonState += 100;
  }
  RefreshNextPageButton();
  std::optional<PumpLockGuard> pumpLock;
  if (!pumped) pumpLock.emplace();
  if (DirtyPending && Union(DirtyRect, rect) == rect) DirtyPending = false;

  const InkSampling sampling = GetInkSampling();
  // Every pixel of the output is written before anything is drawn over it, so that the last paint's
  // output serves again at the same size.
  if (ComposeOutput && ComposeOutput->width() == rect.Width() && ComposeOutput->height() == rect.Height())
    ComposeOutput->MovePlaceRect(rect.left, rect.top);
  else
    ComposeOutput = TImg::CreateInRect(rect.left, rect.top, rect.right, rect.bottom);
  const std::unique_ptr<TImg>& out = ComposeOutput;
  if (out->HasPixels()) {
    const bool sliding = DrawPageSlide(*out);
    // The player has no grid, tool outline, tool bar or tool feedback.
    const bool player = ModeFlags().player;
    const int32_t gridGroup = player || sliding ? -1 : ShownGridGroup();
    const std::unique_ptr<GridLines> grid = MakeGridLines(rect, gridGroup);
    const PartLayers layers = PartLayersOf(sliding);
    const bool marks = ShowsConnectorMarks(gridGroup);
    // The grid lines go over each row as the board and ink are composed when nothing comes between.
    const bool gridInRows = grid && layers.Empty() && !marks;
    // So do the faces when nothing else comes between them and the rows: each band of rows is then
    // finished by the thread that composed it.
    const bool facesInRows = !player && ToolbarShown && !sliding && layers.Empty() && !marks &&
                             (!grid || gridInRows) && !ink.CutMask;
    if (!sliding) DrawBoardAndInk(*out, sampling, gridInRows ? grid.get() : nullptr, facesInRows);
    DrawPartLayers(*out, layers);
    if (marks) DrawConnectorMarks(*out);
    if (grid && !gridInRows)
      for (int32_t y = 0; y < out->height(); ++y) grid->BlendRow(out->Row(y), y);
    if (!player && !sliding) ComposeToolOutline(*out, sampling);
    if (!player && ToolbarShown && !facesInRows) DrawFaces(*out, out->placeRect());
    if (!player && FeedbackKind != 0) DrawFeedback(*out);
    JournalService().DrawRecordingPointers(*out, rect);
    if (!player) NetService().DrawPointers(*out, rect);
    if (InputPadMode != 0 && InputPadImage) InputPadImage->DrawTo(*out, InputPadImage->placeRect(), 255);
    if (pumped) IdlePump();
    ShellService().PresentLayeredImage(*out, rect);
  }
  if (DirtyPending) ShellService().RequestBoardUpdate();
}

bool TKRExeDM::DrawPageSlide(TImg& out) const {
  const double moved = PagePosDragged - PagePosAtPress;
  if (GestureState != 102 || std::abs(moved) < 0.01 || PageDragDirection == -1 || !PageDragImage ||
      PageDragImage->width() != Board->width() || PageDragImage->height() != Board->height())
    return false;
  out.Fill(0);
  if (PageDragDirection != 1 && PageDragDirection != 2) return true;  // the output stays transparent
  const int64_t width = Board->width();
  const int64_t shift = std::llround(static_cast<double>(width) * moved);
  const TRect& r = out.placeRect();
  const TRect& b = Board->placeRect();
  // Direction 1 shows the dragged page right of the board, direction 2 left of it.
  const TImg& before = PageDragDirection == 1 ? *Board : *PageDragImage;
  const TImg& after = PageDragDirection == 1 ? *PageDragImage : *Board;
  const int64_t split = PageDragDirection == 1 ? width : 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = out.Row(y - r.top);
    const uint32_t* first = before.Row(y - b.top);
    const uint32_t* second = after.Row(y - b.top);
    for (int32_t x = r.left; x < r.right; ++x) {
      const int64_t s = x - b.left + shift;
      // A shift beyond a whole page leaves nothing to show.
      const int64_t column = s < split ? s + width - split : s - split;
      if (column >= 0 && column < width) row[x - r.left] = (s < split ? first : second)[column];
    }
  }
  return true;
}

TKRExeDM::PartLayers TKRExeDM::PartLayersOf(bool sliding) {
  PartLayers layers;
  ShellServices& shell = ShellService();
  const uint32_t effect =
      Container->pageAttributes.EffectAt(Container->pageIndex, Container->anim.defaultEffect);
  if (!sliding && EffectWindowMode(effect) == 1 && shell.WindowMode() == 2)
    layers.captured = CapturedBackgroundPart();
  layers.held = HeldFigure;
  const std::vector<DisplayItem>* items = shell.ToolPartItems();
  if (items != nullptr && !items->empty()) layers.toolParts = items;
  if (!sliding) {
    const PlacementList* page = Container->PageList(Container->pageIndex);
    layers.scissorsFrames = ScissorsFrameColor != 0 && page != nullptr && !page->empty();
    TObj* active = RunService().ActivePart();
    if (active != Container) layers.active = active;
  }
  return layers;
}

void TKRExeDM::DrawPartLayers(TImg& out, const PartLayers& layers) {
  if (layers.Empty()) return;
  ShellServices& shell = ShellService();
  const auto [scrollX, scrollY] = shell.ScrollOffset();
  // Named copies, not a structured binding: the frame lambda captures them.
  const std::pair<double, double> zoom = shell.ZoomFactors();
  const double zoomX = zoom.first, zoomY = zoom.second;
  const TRect rect = out.placeRect();
  out.MovePlaceRect(rect.left + scrollX, rect.top + scrollY);
  const TRect clip = out.placeRect();
  const auto frame = [&](TObj& part, int32_t style, int32_t band) {
    DrawTransform t;
    const TRect bounds = part.GetBoundsRect(Container, zoomX, zoomY, &t);
    // A band frame has no handles.
    RenderService().DrawSelectionFrame(part, &out, bounds, t, Container, style, band, 0, 0);
  };
  if (layers.captured != nullptr) frame(*layers.captured, 11, -12);
  if (layers.held != nullptr) {
    DrawTransform t;
    layers.held->GetBoundsRect(Container, zoomX, zoomY, &t);
    DrawByKind(*layers.held, out, clip, t, *Container, zoomX, zoomY);
  }
  if (layers.toolParts != nullptr)
    for (const DisplayItem& item : *layers.toolParts) {
      const TRect area = Intersect(item.box, clip);
      if (item.part != nullptr && !area.IsEmpty())
        DrawByKind(*item.part, out, area, item.transform, *Container, zoomX, zoomY);
    }
  if (layers.scissorsFrames)
    for (const auto& p : *Container->PageList(Container->pageIndex))
      if (p->part != nullptr) frame(*p->part, 5, -4);
  if (layers.active != nullptr)
    layers.active->DrawSelectionWithChildren(&out, Container, zoomX, zoomY, nullptr, nullptr);
  out.MovePlaceRect(rect.left, rect.top);
}

void TKRExeDM::DrawFaces(TImg& out, const TRect& band) const {
  const TRect r = Intersect(out.placeRect(), band);
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  // The inverse transforms map window pixels to face pixels counted from the face's top-left corner;
  // the offset takes them to the face's centred placement.
  const auto draw = [&](const TImg& face, const TRect& slot, const FaceTransform& t) {
    const TRect clip = Intersect(r, slot);
    if (!clip.IsEmpty()) face.DrawAffine(out, clip, t.data(), Settings.ToolbarAlpha, -25, -25);
  };
  for (int32_t i = 0; i < count; ++i) {
    const int32_t state = ButtonStates[i];
    if (state < 0 || state > 1 || !ButtonFaces[i][state]) continue;
    draw(*ButtonFaces[i][state], ButtonRects[i], ButtonTransforms[i]);
    draw(*ButtonFaces[i][state], ButtonRects2[i], ButtonTransforms2[i]);
  }
}

}  // namespace quillory
