// Recording fakes and a pressed record for the drag and gesture tests: a board whose root is the running
// root, the engine running on it, edit notices written down by the play fakes, cursors, grid and zoom
// answered by the fakes below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "run/Simmain.h"
#include "run/tests/Playfakes.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

struct WindowPoint {
  double x = 0, y = 0;
};

// The handle cursor answers 5000 + handle for sizing (-1) and 6000 + handle for turning (-2); every
// cursor set is written down.
class DragShell final : public NullShellServices {
 public:
  std::vector<RunPointerState*> StylusPointerRecords() override { return records; }
  platform::CursorId SizingCursor(const TObj&, const TObj*, int32_t handle, int32_t kind) override {
    return (kind == -2 ? 6000 : 5000) + handle;
  }
  void SetBoardCursorId(platform::CursorId cursor) override {
    cursors.push_back(cursor);
    NullShellServices::SetBoardCursorId(cursor);
  }
  std::vector<RunPointerState*> records;
  std::vector<platform::CursorId> cursors;
};

// Grid and zoom of the board view; each zoom request written down.
class DragWhiteboard final : public NullWhiteboardServices {
 public:
  int32_t ShownGridSize() override { return grid; }
  double ZoomToRect(double m, double clientX, double clientY, double pageX, double pageY) override {
    if (m == -1) return zoom;
    zooms.push_back({m, clientX, clientY, pageX, pageY});
    return 1;
  }
  bool GetViewRects(TRect& view, TRect& image) override {
    view = viewRect;
    image = viewRect;
    return true;
  }
  struct Zoom {
    double m, clientX, clientY, pageX, pageY;
  };
  int32_t grid = 0;
  double zoom = 1;
  TRect viewRect{0, 0, 800, 600};
  std::vector<Zoom> zooms;
};

// A running board of 800 x 600 with one page, and the engine running it.
struct DragBoard {
  DragBoard() {
    root->width = 800;
    root->height = 600;
    PlayServices::AddPages(*root, 1);
    engine.runningRoot = root.get();
    engine.runActive = true;
    ViewTransform() = BoardViewTransform();
  }
  ~DragBoard() {
    engine.runActive = false;
    ViewTransform() = BoardViewTransform();
  }
  DragBoard(const DragBoard&) = delete;
  DragBoard& operator=(const DragBoard&) = delete;

  // A child of `parent` (the root when none) of w x h pixels at (x, y), y upward, with `dragMode`.
  TObj& Part(const std::string& name, double x, double y, int32_t w, int32_t h, uint8_t dragMode,
             TObj* parent = nullptr) {
    TObj* p = TObj::CreateChild(parent ? *parent : *root, name, kindControl, 0);
    p->width = w;
    p->height = h;
    p->x = x;
    p->y = y;
    p->anim.dragFlags = dragMode;
    p->StoreX(false, nullptr);
    p->StoreY(false, nullptr);
    return *p;
  }
  // The window pixel of point (u, v) of the part's own frame (y downward).
  WindowPoint Window(const TObj& part, double u, double v) const {
    DrawTransform t;
    part.GetBoundsRect(root.get(), 1, 1, &t);
    return {t.toTarget.X(u, v), t.toTarget.Y(u, v)};
  }
  // The press of the mouse record on `part`'s handle at window pixel (x, y), as the press records it.
  RunPointerState& Press(TObj& part, int32_t x, int32_t y, int16_t handle) {
    RunPointerState& r = engine.mousePointer;
    r = RunPointerState();
    r.Board = r.PressBoard = root.get();
    r.Part = r.DragPart = &part;
    r.Pressed = 1;
    r.Buttons = 1;
    r.PressX = r.LastX = x;
    r.PressY = r.LastY = y;
    r.GrabHandle = r.Handle = handle;
    r.DragMode = part.anim.dragFlags & 0x0F;
    r.KeepAspect = 1;
    r.GrabX = part.x;
    r.GrabY = -part.y;
    r.GrabScaleX = part.scaleX;
    r.GrabScaleY = part.scaleY;
    r.GrabAngle = -part.angle;
    r.PressScaleX = part.scaleX;
    r.PressScaleY = part.scaleY;
    r.PressAngle = part.angle;
    if (part.parent) part.parent->GetBoundsRect(root.get(), 1, 1, &r.ParentXform);
    part.GetBoundsRect(root.get(), 1, 1, &r.PartXform);
    part.GetBoundsRect(part.parent, 1, 1, &r.LocalXform);
    return r;
  }
  int Notices() const { return static_cast<int>(fakes.services.log.Starting({"notice:"}).size()); }

  PlayServices fakes;
  DragShell shell;
  DragWhiteboard whiteboard;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TSimMainF engine;

 private:
  platform::ScopedService<ShellSlot, ShellServices> shellSlot_{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot_{&whiteboard};
};

}  // namespace quillory::testing
