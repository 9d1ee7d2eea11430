// One run-mode drag step, as the board window's mouse-move handler or the engine's pen pass makes it:
//  - the body move of a shown part that has 20 connectors, each connected to the snap connector of one of
//    20 shown parts, which the move drags along;
//  - a corner sizing step of a part keeping its aspect;
//  - a two-finger update of a part gesture.
// Each iteration alternates between two pointer positions, so every step commits a change. Left out:
// hit tests, cursors and redrawing (the board window's), edit notices and events (null hub, no script
// bindings), which cost the same whoever drags.
// Goal: each under 0.2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "shell/Services.h"

namespace {

using namespace quillory;

class TwoContacts final : public NullShellServices {
 public:
  std::vector<RunPointerState*> StylusPointerRecords() override { return records; }
  std::vector<RunPointerState*> records;
};

class DragBoard {
 public:
  DragBoard() : previousRun_(RunSlot::Install(&engine)), previousShell_(ShellSlot::Install(&shell)) {
    root->width = 1600;
    root->height = 1200;
    engine.runningRoot = root.get();
    engine.runActive = true;
  }
  ~DragBoard() {
    engine.runActive = false;
    root.reset();
    ShellSlot::Install(previousShell_);
    RunSlot::Install(previousRun_);
  }
  DragBoard(const DragBoard&) = delete;
  DragBoard& operator=(const DragBoard&) = delete;

  TObj& Part(const std::string& name, double x, double y, uint8_t dragMode) {
    TObj* p = TObj::CreateChild(*root, name, kindControl, -1);
    p->width = 80;
    p->height = 40;
    p->x = x;
    p->y = y;
    p->anim.dragFlags = dragMode;
    p->anim.runFlags |= 0x10;  // shown: its connectors follow its moves
    p->StoreX(false, nullptr);
    p->StoreY(false, nullptr);
    return *p;
  }
  // The pressed mouse record on `part`'s handle at its own point (u, v).
  RunPointerState& Press(TObj& part, double u, double v, int16_t handle) {
    RunPointerState& r = engine.mousePointer;
    r = RunPointerState();
    r.Board = r.PressBoard = root.get();
    r.Part = r.DragPart = &part;
    r.Pressed = 1;
    part.GetBoundsRect(root.get(), 1, 1, &r.PartXform);
    root->GetBoundsRect(root.get(), 1, 1, &r.ParentXform);
    part.GetBoundsRect(root.get(), 1, 1, &r.LocalXform);
    r.PressX = r.LastX = static_cast<int32_t>(r.PartXform.toTarget.X(u, v));
    r.PressY = r.LastY = static_cast<int32_t>(r.PartXform.toTarget.Y(u, v));
    r.GrabHandle = r.Handle = handle;
    r.DragMode = part.anim.dragFlags;
    r.KeepAspect = 1;
    r.GrabX = part.x;
    r.GrabY = -part.y;
    r.GrabScaleX = r.PressScaleX = part.scaleX;
    r.GrabScaleY = r.PressScaleY = part.scaleY;
    r.GrabAngle = -part.angle;
    return r;
  }

  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TSimMainF engine;
  TwoContacts shell;

 private:
  RunServices* previousRun_;
  ShellServices* previousShell_;
};

// The timed drag steps of a pressed record: to (dx, dy) from the press and one pixel right of it in turn.
void DragToAndFro(benchmark::State& state, DragBoard& board, RunPointerState& r, int32_t dx, int32_t dy) {
  int32_t step = 0;
  for (auto _ : state) {
    step ^= 1;
    board.engine.ProcessDrag(r.PressX + dx + step, r.PressY + dy, &r);
  }
}

void BM_BodyMoveWith20Connectors(benchmark::State& state) {
  DragBoard board;
  TObj& p = board.Part("P", 0, 0, 4);
  for (int i = 0; i < 20; ++i) {
    TObj& q = board.Part("Q" + std::to_string(i), -40 + 4 * i, 40, 0);
    p.connectors.push_back(std::make_unique<TConnector>());
    q.connectors.push_back(std::make_unique<TConnector>());
    TConnector& a = *p.connectors.back();
    TConnector& b = *q.connectors.back();
    a.owner = &p;
    b.owner = &q;
    a.kind = ckPlain;  // a plain connector drags a part hanging on it by one snap connector
    b.kind = ckSnap;
    a.radius = b.radius = 10;
    a.localX = -40 + 4 * i;
    a.localY = -20;
    b.localY = 20;
    a.UpdateWorldPos();
    b.UpdateWorldPos();
    a.ConnectTo(b, nullptr);
  }
  DragToAndFro(state, board, board.Press(p, 0, 0, 1), 5, 3);
  benchmark::DoNotOptimize(p.x);
}
BENCHMARK(BM_BodyMoveWith20Connectors);

void BM_CornerSizingStep(benchmark::State& state) {
  DragBoard board;
  TObj& p = board.Part("P", 0, 0, 3);
  DragToAndFro(state, board, board.Press(p, 40, 20, 7), 30, 10);
  benchmark::DoNotOptimize(p.scaleX);
}
BENCHMARK(BM_CornerSizingStep);

void BM_TwoFingerUpdate(benchmark::State& state) {
  DragBoard board;
  TObj& p = board.Part("P", 0, 0, 4);
  RunPointerState lead, partner;
  board.shell.records = {&lead, &partner};
  DrawTransform t;
  p.GetBoundsRect(board.root.get(), 1, 1, &t);
  for (RunPointerState* r : {&lead, &partner}) {
    r->Board = board.root.get();
    r->Part = &p;
    r->Pressed = 1;
    r->InGesture = 1;
    r->X = t.toTarget.X(r == &lead ? -30 : 30, 5);
    r->Y = t.toTarget.Y(r == &lead ? -30 : 30, 5);
  }
  lead.BeginGesture();
  const double x0 = partner.X;
  int32_t step = 0;
  for (auto _ : state) {
    step ^= 1;
    partner.X = x0 + 10 + step;
    partner.Y += step ? 1 : -1;
    lead.UpdateGesture();
  }
  benchmark::DoNotOptimize(p.angle);
}
BENCHMARK(BM_TwoFingerUpdate);

}  // namespace

BENCHMARK_MAIN();
