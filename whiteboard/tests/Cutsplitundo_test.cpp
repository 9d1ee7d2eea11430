// One undo takes a straight-line split back: the crossed part, or the page's parts and ink, return as
// they were, and one redo splits again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Boardview.h"
#include "whiteboard/Krexe.h"

namespace quillory::cutsplitundo_test {
namespace {

using testing::Pageboard;

struct UndoCase {
  const char* name;
  uint8_t dragMode;  // of the part under the line: movable splits the part, fixed the page
};

class CutSplitUndo : public ::testing::TestWithParam<UndoCase> {
 protected:
  void TearDown() override { ViewTransform() = BoardViewTransform{}; }
};

TEST_P(CutSplitUndo, OneUndoGivesBackThePageAndOneRedoTheSplit) {
  Pageboard t(1);
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> engineSlot{&t.engine};
  // Undo puts ink back only on a running board.
  struct Running {
    Running() { ModeFlags().BoardRunning = true; }
    ~Running() { ModeFlags().BoardRunning = false; }
  } running;
  t.engine.StartBoard(t.board.get());
  InkLayer& ink = t.engine.ink;
  ASSERT_NE(ink.LoadPageInk(), nullptr);
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  const int32_t bw = Pageboard::kWidth, bh = Pageboard::kHeight;  // the map has twice as many pixels
  for (int32_t x = 2; x < 12; ++x) ink.ActiveInkMap[static_cast<size_t>(4) * w + x] = 0xC3;
  ink.InkDirty = true;

  TObj* part = TObj::CreateChild(*t.board, "Pic", kindPicture, -1);
  part->width = 20;
  part->height = 10;
  TImg picture(20, 10);
  picture.Fill(0xFFFF0000);
  KindTable(part->kind).SetPageImage(*part->kindData, 0, picture, nullptr);
  part->anim.dragFlags = static_cast<uint8_t>((part->anim.dragFlags & ~0x0F) | GetParam().dragMode);
  t.hub.MarkUndoStep();

  // A vertical line down the middle of the 40 x 30 board, shown 1:1 from its top left corner.
  ViewTransform().offsetX = -bw / 2;
  ViewTransform().offsetY = -bh / 2;
  auto split = [&] {
    const size_t bytes = 2 * static_cast<size_t>(h + 2) * w + 4;
    ink.CutOutlineMask = AllocInkBuffer(bytes);
    std::memset(ink.CutOutlineMask.get(), 0, bytes);
    for (int32_t y = 1; y < h - 1; ++y) ink.CutOutlineMask[static_cast<size_t>(y) * w + w / 2] = 192;
    ink.CutOutlineWidth = w;
    ink.CutOutlineHeight = h;
    t.engine.PressX = t.engine.ReleaseX = bw / 2;
    t.engine.PressY = 1;
    t.engine.ReleaseY = bh - 2;
    t.engine.SplitPartsAlongLine(*t.board);
  };
  const std::vector<uint8_t> inkBefore(ink.ActiveInkMap, ink.ActiveInkMap + static_cast<size_t>(w) * h);
  if (GetParam().dragMode != 0) {
    t.ExpectOneUndoStep(split);
    return;
  }
  // The page split's redo is checked by its parts only: a redone side picture may keep colour bits in
  // pixels without alpha.
  const std::string before = testing::BoardText(*t.board);
  split();
  t.hub.MarkUndoStep();
  ASSERT_NE(testing::BoardText(*t.board), before);
  EXPECT_EQ(ink.ActiveInkMap[static_cast<size_t>(4) * w + 5], 0);
  t.Undo();
  EXPECT_EQ(testing::BoardText(*t.board), before);
  EXPECT_TRUE(std::equal(inkBefore.begin(), inkBefore.end(), ink.ActiveInkMap));
  t.Redo();
  EXPECT_EQ(t.board->PageList(0)->size(), 2u);
  EXPECT_EQ(ink.ActiveInkMap[static_cast<size_t>(4) * w + 5], 0);
}

INSTANTIATE_TEST_SUITE_P(Splits, CutSplitUndo, ::testing::Values(UndoCase{"Part", 4}, UndoCase{"Page", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::cutsplitundo_test
