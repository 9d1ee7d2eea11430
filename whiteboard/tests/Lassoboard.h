// A small shown board for the scissors' cuts: the 40 x 30 page board with an 80 x 60 ink map (two ink
// pixels per board unit), a board image of one pixel per board unit, and a square outline to cut by.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "whiteboard/Krexe.h"

namespace quillory::testing {

inline constexpr uint8_t kRedInk = 0xC3;
inline constexpr uint8_t kLassoOutlineByte = 192;
// The outline: a square ring of mask pixels from 10 to 50 on both axes of the 80 x 60 map, that is
// board x -15..5 and y -10..10 (y downward).
inline constexpr int32_t kRingLow = 10;
inline constexpr int32_t kRingHigh = 50;

class LassoBoard {
 public:
  LassoBoard() {
    ModeFlags().BoardRunning = true;
    t.engine.StartBoard(t.board.get());
    if (t.engine.ink.LoadPageInk() != nullptr) map = t.engine.ink.ActiveInkMap;
    w = t.engine.ink.InkWidth;
    h = t.engine.ink.InkHeight;
    // The board image: one pixel per board unit, shown whole.
    t.engine.BoardWidth = t.engine.ink.BoardWidth = Pageboard::kWidth;
    t.engine.BoardHeight = t.engine.ink.BoardHeight = Pageboard::kHeight;
    t.engine.Board = TImg::CreateInRect(0, 0, Pageboard::kWidth, Pageboard::kHeight);
    t.engine.ViewRect = t.engine.Board->placeRect();
  }
  ~LassoBoard() { ModeFlags().BoardRunning = false; }
  LassoBoard(const LassoBoard&) = delete;
  LassoBoard& operator=(const LassoBoard&) = delete;

  uint8_t& At(int32_t x, int32_t y) { return map[static_cast<size_t>(y) * w + x]; }
  void Ink(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) At(x, y) = kRedInk;
    t.engine.ink.InkDirty = true;
  }
  // The ring as the cut outline, recorded as made for a width x height map.
  void Outline(int32_t width, int32_t height) {
    InkLayer& ink = t.engine.ink;
    const size_t bytes = 2 * static_cast<size_t>(h + 2) * w + 4;
    ink.CutOutlineMask = AllocInkBuffer(bytes);
    std::memset(ink.CutOutlineMask.get(), 0, bytes);
    uint8_t* mask = ink.CutOutlineMask.get();
    for (int32_t i = kRingLow; i <= kRingHigh; ++i) {
      mask[static_cast<size_t>(kRingLow) * w + i] = mask[static_cast<size_t>(kRingHigh) * w + i] =
          kLassoOutlineByte;
      mask[static_cast<size_t>(i) * w + kRingLow] = mask[static_cast<size_t>(i) * w + kRingHigh] =
          kLassoOutlineByte;
    }
    ink.CutOutlineWidth = width;
    ink.CutOutlineHeight = height;
    ink.CutOutlineRect = {kRingLow / 2, kRingLow / 2, kRingHigh / 2 + 1, kRingHigh / 2 + 1};
  }
  // A one-colour picture part of the board's current page at board (x, y) (y upward) with drag mode.
  TObj& Picture(const std::string& name, int32_t width, int32_t height, double x, double y, uint32_t colour,
                uint8_t dragMode = 4) {
    TObj* part = TObj::CreateChild(*t.board, name, kindPicture, -1);
    part->width = width;
    part->height = height;
    part->SetX(x);
    part->SetY(y);
    FillPagePicture(*part, 0, colour);
    part->anim.dragFlags = static_cast<uint8_t>((part->anim.dragFlags & ~0x0F) | dragMode);
    return *part;
  }

  Pageboard t{1};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> engineSlot{&t.engine};
  uint8_t* map = nullptr;
  int32_t w = 0;
  int32_t h = 0;
};

}  // namespace quillory::testing
