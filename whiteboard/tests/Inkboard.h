// A whiteboard engine bound to a small board with the page's ink loaded, for the tests of ink work.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "board/Obj.h"
#include "whiteboard/Krexe.h"

namespace quillory::testing {

// Binds the engine to `root` as a w x h board; high-resolution ink doubles the map.
inline void StartInkBoard(TKRExeDM& engine, TObj& root, int32_t w, int32_t h, bool highRes) {
  root.width = w;
  root.height = h;
  engine.StartBoard(&root);
  engine.Settings.HighResInk = highRes;
  engine.ResizeView(nullptr, {0, 0, 1, 1}, w, h);
  engine.LoadPageInk();
  ASSERT_NE(engine.ink.ActiveInkMap, nullptr);
}

// The byte of map pixel (x, y) of the active map.
inline uint8_t& InkAt(TKRExeDM& engine, int32_t x, int32_t y) {
  return engine.ink.ActiveInkMap[static_cast<size_t>(y) * engine.ink.InkWidth + x];
}

}  // namespace quillory::testing
