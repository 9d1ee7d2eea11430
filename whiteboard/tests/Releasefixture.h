// A small board for the tests of the pointer release: an engine whose other share records what it is
// asked, a 200 x 150 board with an ink map of the same size (its change plane and snapshot), a page
// container of three pages with a part and its child, a tool bar down the left edge, and fakes of the
// board window (posted commands as "code data parameter"), the run engine and the journal. The tests
// set the gesture fields the press and the moves would leave, then release.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Buttonfakes.h"

namespace quillory::testing {

inline bool Logged(const Log& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// A zero w x h ink map with its change plane, made the engine's active map; the caller keeps it and
// takes it away from the engine before freeing it.
inline InkBuffer AttachInkMap(TKRExeDM& engine, int32_t w, int32_t h) {
  const uint64_t plane = static_cast<uint64_t>(w) * (h + 2);
  InkBuffer map = AllocInkBuffer(2 * plane + 4);
  engine.ink.ActiveInkMap = map.get();
  engine.ink.InkWidth = w;
  engine.ink.InkHeight = h;
  engine.ink.InkBufferSize = static_cast<int32_t>(plane);
  return map;
}

// The other share, recorded.
class ReleaseEngine : public TKRExeDM {
 public:
  explicit ReleaseEngine(Log& log) : log_(log) {}
  void StartFeedback(int32_t kind, int32_t x, int32_t y) override {
    log_.push_back("overlay " + std::to_string(kind) + " at " + std::to_string(x) + "," + std::to_string(y));
    FeedbackKind = static_cast<uint8_t>(kind);
    FeedbackX = x;
    FeedbackY = y;
  }
  void ClearFeedback() override {
    log_.push_back("close overlay");
    FeedbackKind = 0;
  }
  void CreateBoardButton(uint8_t id, int32_t x, int32_t y) override {
    log_.push_back("board button " + std::to_string(id) + " at " + std::to_string(x) + "," +
                   std::to_string(y));
  }
  void AddPage(TObj*, bool copy, bool, bool) override { log_.push_back(copy ? "copy page" : "add page"); }
  void AddOpaquePage() override { log_.push_back("add opaque page"); }
  void DeleteCurrentPage() override { log_.push_back("delete page"); }
  void DragToolbarToEdge(int32_t x, int32_t y) override {
    log_.push_back("move bar to " + std::to_string(x) + "," + std::to_string(y));
  }
  void PlaceRecordingPart(int32_t x, int32_t y) override {
    log_.push_back("record part at " + std::to_string(x) + "," + std::to_string(y));
  }
  void WriteSettings(TPFile*) override { log_.push_back("write settings"); }

 private:
  Log& log_;
};

// The board window: posted commands by their code, data and parameter, parts by name ("board" for none).
class ReleaseShell final : public NullShellServices {
 public:
  static std::string Name(const TObj* part) { return part ? part->name : "board"; }
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    commands.push_back(std::to_string(code) + " " + Name(part) + " " + std::to_string(parameter));
  }
  void PostCommandToPart(int32_t code, TObj* part, int32_t data, TObj* parameter) override {
    char word[16];
    std::snprintf(word, sizeof word, "%08X", static_cast<uint32_t>(data));
    commands.push_back(std::to_string(code) + " " + (part ? part->name : std::string(word)) + " " +
                       Name(parameter));
  }
  TObj* PartAtPoint(int32_t, int32_t) override { return partAtPoint; }
  TObj* HitTest(double, double) override { return hit; }
  int32_t RecordingTime() override { return recordingTime; }
  void StartOperationRecording() override { commands.push_back("start recording"); }
  bool IsOnSelectedPart(int32_t, int32_t) override { return false; }
  void DoPanelCommand(TObj& part, int32_t command) override {
    commands.push_back("panel " + std::to_string(command) + " " + part.name);
  }

  std::vector<std::string> commands;
  TObj* partAtPoint = nullptr;
  TObj* hit = nullptr;
  int32_t recordingTime = -1;
};

class ReleaseTest : public ::testing::Test {
 public:
  static constexpr int32_t kW = 200, kH = 150;

  ReleaseTest() {
    root = TObj::CreateRoot("Board", kindShell);
    root->width = kW;
    root->height = kH;
    root->InsertPage(1, "", -1);
    root->InsertPage(2, "", -1);
    part = TObj::CreateChild(*root, "Part", kindShell, 0);
    child = TObj::CreateChild(*part, "Child", kindShell, 0);
    part->name = "Part";
    child->name = "Child";
    part->InsertPage(0, "", -1);
    part->EnsurePlacement(0);
    child->EnsurePlacement(0);
    engine.Container = root.get();
    engine.Board = TImg::CreateInRect(0, 0, kW, kH);
    engine.Board->Fill(0xFFFFFFFF);
    engine.BoardWidth = kW;
    engine.BoardHeight = kH;
    engine.ViewRect = {0, 0, kW, kH};
    const uint64_t plane = static_cast<uint64_t>(kW) * (kH + 2);
    map = AttachInkMap(engine, kW, kH);
    engine.ink.BoardWidth = kW;
    engine.ink.BoardHeight = kH;
    engine.ink.InkSnapshot = AllocInkBuffer(plane + 4);
    engine.ink.SnapshotWidth = kW;
    engine.ink.SnapshotHeight = kH;
    engine.ink.SnapshotValid = 1;
    // The tool bar: magnifier, scissors, arrow, eraser, pens 6 and 7, the page buttons, user button 20.
    const int32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 20};
    int32_t slot = 0;
    for (int32_t id : ids) {
      engine.Settings.ButtonIds[static_cast<size_t>(slot)] = id;
      engine.ButtonRects[static_cast<size_t>(slot)] = {0, 10 * slot, 10, 10 * slot + 10};
      engine.ButtonRects2[static_cast<size_t>(slot)] = {-100000, -100000, -100000, -100000};
      ++slot;
    }
    engine.Settings.ButtonCount = slot;
    engine.ToolbarShown = true;
  }
  ~ReleaseTest() override { engine.ink.ActiveInkMap = nullptr; }

  // The window point of tool-bar button `id`.
  std::pair<int32_t, int32_t> ButtonPoint(uint8_t id) const {
    const TRect& r = engine.ButtonRects[static_cast<size_t>(engine.FindButtonSlot(id))];
    return {r.left + 5, r.top + 5};
  }
  // A gesture of `state` with `tool` pressed at (x, y) with the left button, held since now.
  void Press(uint8_t tool, int32_t state, int32_t x, int32_t y) {
    engine.Tool = tool;
    engine.GestureState = state;
    engine.PointerButtons = 1;
    engine.PressX = engine.PointerX = x;
    engine.PressY = engine.PointerY = y;
    engine.PressTick = TickCount();
    engine.MovedPastTap = engine.MovedPastSlide = false;
    engine.ink.StrokeBounds = {x, y, x + 1, y + 1};
    // The outline tools draw into a cut mask of their own.
    if (state == 11 || state == 12)
      engine.ink.CutMask = AllocInkBuffer(2 * static_cast<uint64_t>(kW) * (kH + 2) + 4);
  }
  // The moves to (x, y): bounds, distance flags and, for the outline tools, the outline in the cut mask.
  void MoveTo(int32_t x, int32_t y, bool outline) {
    TRect& b = engine.ink.StrokeBounds;
    const int32_t x0 = engine.PointerX, y0 = engine.PointerY;
    const int32_t steps = std::max(std::abs(x - x0), std::abs(y - y0));
    for (int32_t i = 1; i <= steps; ++i) {
      const int32_t px = x0 + (x - x0) * i / steps, py = y0 + (y - y0) * i / steps;
      b = {std::min(b.left, px), std::min(b.top, py), std::max(b.right, px + 1), std::max(b.bottom, py + 1)};
      if (outline && engine.ink.CutMask) {
        if (px >= 0 && py >= 0 && px < kW && py < kH)
          engine.ink.CutMask[static_cast<size_t>(py) * kW + px] = 192;
      }
      const int64_t dx = px - engine.PressX, dy = py - engine.PressY;
      if (dx * dx + dy * dy >= 32 * 32) engine.MovedPastTap = true;
      if (dx * dx + dy * dy >= 64 * 64) engine.MovedPastSlide = true;
    }
    engine.PointerX = x;
    engine.PointerY = y;
  }
  uint8_t& Ink(int32_t x, int32_t y) { return map[static_cast<size_t>(y) * kW + x]; }
  // An overlay of `kind` with `count` buttons of 20 x 20 in a row from (100, 100), opened at (110, 90).
  void Overlay(uint8_t kind, int32_t count) {
    engine.FeedbackKind = kind;
    engine.FeedbackButtonCount = count;
    for (int32_t i = 0; i < count; ++i)
      engine.FeedbackButtonRects[static_cast<size_t>(i)] = {100 + 25 * i, 100, 120 + 25 * i, 120};
    engine.FeedbackX = 110;
    engine.FeedbackY = 90;
  }
  // A left press and release on overlay button i.
  bool ReleaseOnOverlayButton(int32_t i) {
    Press(5, 0, 110 + 25 * i, 110);
    return engine.MouseUp(110 + 25 * i, 110, 1, nullptr);
  }
  // A press on tool-bar button `id` in gesture `state` and the release there.
  bool ClickButton(uint8_t tool, uint8_t id, int32_t state) {
    const auto [x, y] = ButtonPoint(id);
    Press(tool, state, x, y);
    engine.PressedButton = id;
    return engine.MouseUp(x, y, 1, nullptr);
  }

  Log log;
  ManualClock clock;
  ReleaseEngine engine{log};
  ButtonServices services{log, engine};
  ReleaseShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TObj* child = nullptr;
  InkBuffer map;
};

}  // namespace quillory::testing
