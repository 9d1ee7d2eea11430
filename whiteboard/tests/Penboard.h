// A small offscreen board for scripted pointer sequences of the pen mode: the engine bound to a 320 x 240
// page (high-resolution ink unless told otherwise) with recording fakes of the board window, the run
// engine and the journal installed, and a clock the test moves by hand. Press, Move and Release stand
// for the board window's handlers and advance the clock first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Rect.h"
#include "platform/Serviceslot.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::testing {

// The run engine: its active part, its step counter and the playbacks it was asked to stop.
class PenRun : public FakeRun {
 public:
  int32_t StepCounter() override { return step; }
  void StopPlay(TObj& part, TObj*) override { stopped.push_back(&part); }
  bool IsPagePlaying(TObj&) override { return playing; }

  int32_t step = 0;
  bool playing = false;
  std::vector<TObj*> stopped;
};

// The journal: ink notices and undo requests.
class PenJournal : public FakeJournal {
 public:
  struct InkNotice {
    bool whole;  // no rectangle: the whole page
    TRect rect;
    int32_t page;
    int32_t undo;
  };
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj*, int32_t undo) override {
    inkNotices.push_back({rect == nullptr, rect != nullptr ? *rect : TRect{}, page, undo});
  }
  void RequestUndo() override { ++undoRequests; }
  void RequestRedo() override { ++redoRequests; }
  void RequestUndoJump(int32_t groups) override { undoJumps.push_back(groups); }
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t, TObj*) override {
    partsRemoved.push_back(removed);
    partsAdded.push_back(added);
  }

  std::vector<InkNotice> inkNotices;
  int32_t undoRequests = 0;
  int32_t redoRequests = 0;
  std::vector<int32_t> undoJumps;
  std::vector<TObj*> partsRemoved, partsAdded;
};

// The engine with the calls into its other share recorded, by name, in order.
class PenEngine : public TKRExeDM {
 public:
  void StartFeedback(int32_t kind, int32_t x, int32_t y) override {
    calls.push_back("feedback " + std::to_string(kind) + " at " + std::to_string(x) + "," +
                    std::to_string(y));
  }
  void ClearFeedback() override {
    calls.push_back("clear feedback");
    TKRExeDM::ClearFeedback();
  }
  void CloseInputPad() override {
    calls.push_back("close input pad");
    TKRExeDM::CloseInputPad();
  }
  void FinishTransformDrag(int32_t flag) override {
    calls.push_back("finish transform drag " + std::to_string(flag));
    TKRExeDM::FinishTransformDrag(flag);
  }
  void PageDragFeedback() override {
    calls.push_back("show page buttons");
    TKRExeDM::PageDragFeedback();
  }
  void ShowToolPanel(int32_t tool) override { calls.push_back("tool panel " + std::to_string(tool)); }
  void EditPart(TObj* part) override { calls.push_back(std::string("edit ") + (part ? part->name : "none")); }
  void UndoMItemClick() override { calls.push_back("undo item"); }
  void RedoMItemClick() override { calls.push_back("redo item"); }

  std::vector<std::string> calls;
};

class Penboard {
 public:
  static constexpr int32_t kWidth = 320;
  static constexpr int32_t kHeight = 240;

  explicit Penboard(bool highRes = true, int32_t pages = 1) {
    ModeFlags() = BoardModeFlags{};
    shell.clientSize = {kWidth, kHeight};
    shell.scrollOffset = {-kWidth / 2, -kHeight / 2};  // the page's centre in the window's centre
    root->width = kWidth;
    root->height = kHeight;
    while (root->PageCount() < pages) root->InsertPage(root->PageCount(), "", -1);
    engine.StartBoard(root.get());
    engine.Settings.HighResInk = highRes;
    engine.ResizeView(nullptr, {0, 0, 1, 1}, kWidth, kHeight);
    engine.PaintDirty();
    shell.presented.clear();
  }
  ~Penboard() { ModeFlags() = BoardModeFlags{}; }
  Penboard(const Penboard&) = delete;
  Penboard& operator=(const Penboard&) = delete;

  // The board window's handlers; `part` is the part under the pointer.
  bool Press(int32_t x, int32_t y, int32_t buttons, TObj* part = nullptr) {
    clock.Advance(stepMs);
    return engine.MouseDown(x, y, buttons, part);
  }
  bool Move(int32_t x, int32_t y, int32_t buttons, TObj* part = nullptr) {
    clock.Advance(stepMs);
    engine.MouseHover(x, y, part, 0);
    return engine.MouseDrag(x, y, buttons, part);
  }
  bool Release(int32_t x, int32_t y, int32_t buttons, TObj* part = nullptr) {
    clock.Advance(stepMs);
    return engine.MouseUp(x, y, buttons, part);
  }
  // A left-button stroke through the points, pressed at the first and released at the last.
  void Stroke(const std::vector<std::pair<int32_t, int32_t>>& points) {
    if (points.empty()) return;
    Press(points.front().first, points.front().second, 1);
    for (size_t i = 1; i < points.size(); ++i) Move(points[i].first, points[i].second, 1);
    Release(points.back().first, points.back().second, 1);
  }
  // The centre of the first slot holding button `id`, (-1, -1) when the bar has none.
  std::pair<int32_t, int32_t> ButtonPoint(uint8_t id) const {
    const int32_t slot = engine.FindButtonSlot(id);
    if (slot < 0) return {-1, -1};
    const TRect& r = engine.ButtonRects[slot];
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Clicks button `id` of the bar (press and release at its centre).
  void Click(uint8_t id) {
    const auto [x, y] = ButtonPoint(id);
    Press(x, y, 1);
    Release(x, y, 1);
  }
  // Gives pen `tool` (6..10) its kind, width index and colour and makes it the tool.
  void UsePen(uint8_t tool, uint8_t kind, int32_t widthIndex, int32_t colour) {
    engine.Settings.PenKind[tool] = kind;
    engine.Settings.PenWidthIndex[tool] = widthIndex;
    engine.Settings.PenColor[tool] = colour;
    engine.SwitchTool(tool);
  }
  // The ink byte at ink pixel (x, y) of the current page's map, 0 off the map.
  uint8_t InkAt(int32_t x, int32_t y) const {
    const InkLayer& ink = engine.ink;
    if (ink.ActiveInkMap == nullptr || x < 0 || y < 0 || x >= ink.InkWidth || y >= ink.InkHeight) return 0;
    return ink.ActiveInkMap[static_cast<size_t>(y) * ink.InkWidth + x];
  }
  // Ink pixels of the current page with opacity bits.
  int64_t InkedPixels() const {
    int64_t count = 0;
    for (int32_t y = 0; y < engine.ink.InkHeight; ++y)
      for (int32_t x = 0; x < engine.ink.InkWidth; ++x) count += (InkAt(x, y) & 0xC0) != 0;
    return count;
  }

  ManualClock clock;
  uint64_t stepMs = 10;  // clock advance of each handler call
  FakeShell shell;
  PenRun run;
  PenJournal journal;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  PenEngine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

}  // namespace quillory::testing
