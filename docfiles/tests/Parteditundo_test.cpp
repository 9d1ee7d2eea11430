// The whiteboard engine's part-edit actions and part-menu changes against the real edit event hub: each
// is one undo step that one undo takes back and one redo repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "whiteboard/Krpopupmenu.h"
#include "whiteboard/Services.h"

namespace quillory::parteditundo_test {
namespace {

using testing::Pageboard;

TObj* PartOnBoard(Pageboard& t, const std::string& name, int32_t page) {
  TObj* part = TObj::CreateChild(*t.board, name, kindPicture, page);
  part->width = 8;
  part->height = 6;
  part->x = 5;
  part->y = 3;
  part->StoreX(false, nullptr);
  part->StoreY(false, nullptr);
  return part;
}

// The tool-bar runner's road: the action preset on the run's active part (none: the board).
void RunAction(Pageboard& t, int32_t code, TObj* part) {
  t.services.run.active = part;
  t.engine.PartEditPanel.Target = part != nullptr ? part : t.board.get();
  t.engine.PartEditPanel.PresetAction = code;
  t.engine.RunPartEditPanel(nullptr, 0);
}

struct UndoCase {
  const char* name;
  int32_t code;
  bool onBoard;
  int32_t startPage;
};

TEST(PartEditUndoTest, EachActionThatChangesTheBoardIsOneStep) {
  const UndoCase cases[] = {
      {"off the current page", 7, false, 0},
      {"duplicate", 10, false, 0},
      {"next page, appended after the last", 12, false, 1},
      {"next page in the middle", 12, false, 0},
      {"off all pages", 13, false, 0},
      {"on all pages", 14, false, 0},
      {"movable", 18, false, 0},
      {"fixed", 19, false, 0},
      {"every part of the page fixed", 19, true, 0},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pageboard t(2);
    TObj* a = PartOnBoard(t, "A", 0);
    PartOnBoard(t, "B", 0);
    a->EnsurePlacement(1);
    if (c.code == 18) a->anim.dragFlags = 0;
    t.board->GoToPagePos(nullptr, -1, c.startPage);
    t.hub.MarkUndoStep();
    t.ExpectOneUndoStep([&] { RunAction(t, c.code, c.onBoard ? nullptr : a); });
  }
}

// The menu's changes touch values the board text leaves out (angle, alpha): compared one by one.
TEST(PartEditUndoTest, EachMenuChangeIsOneStep) {
  const char* items[] = {"Mag2MItem",    "MagHMItem", "Mag1AndAngle0MItem", "Left90MItem",
                         "Right15MItem", "Tr25MItem", "ZMFMItem",           "ZMFAllMItem"};
  for (const char* name : items) {
    SCOPED_TRACE(name);
    Pageboard t(2);
    TObj* a = PartOnBoard(t, "A", 0);
    PartOnBoard(t, "B", 0);
    a->EnsurePlacement(1);
    PartOnBoard(t, "C", 1);
    a->angle = 0.5;
    a->StoreAngle(false, nullptr);
    t.hub.MarkUndoStep();
    const auto state = [&] {
      return std::to_string(a->scaleX) + "," + std::to_string(a->scaleY) + "," + std::to_string(a->angle) +
             "," + std::to_string(a->alpha) + " z" + std::to_string(a->GetZIndex(0)) +
             std::to_string(a->GetZIndex(1));
    };
    const std::string before = state();
    TMenuItem item;
    item.name = name;
    t.engine.ChangePartByMenu(&item, *a);
    const std::string after = state();
    ASSERT_NE(before, after);
    t.Undo();
    EXPECT_EQ(state(), before);
    t.Redo();
    EXPECT_EQ(state(), after);
  }
}

// The undo of ink a part was drawn into gives back the ink as it was just before, with the stroke made
// after the last snapshot of the ink.
TEST(PartEditUndoTest, InkDrawnFromAPartIsUndoneToTheInkJustBefore) {
  Pageboard t(1);
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> engineSlot{&t.engine};
  // Undo puts ink back only on a running board.
  struct Running {
    Running() { ModeFlags().BoardRunning = true; }
    ~Running() { ModeFlags().BoardRunning = false; }
  } running;
  t.engine.StartBoard(t.board.get());
  InkLayer& ink = t.engine.ink;
  ASSERT_NE(t.engine.ink.LoadPageInk(), nullptr);
  const size_t n = static_cast<size_t>(ink.InkWidth) * ink.InkHeight;
  // A stroke as the pen makes one: snapshot at its start, ink, the notice.
  ink.TakeInkSnapshot();
  for (int32_t y = 0; y < 5; ++y) {
    std::fill_n(ink.ActiveInkMap + y * ink.InkWidth, 10, uint8_t{0xC3});
    std::fill_n(ink.ActiveInkMap + ink.InkBufferSize + y * ink.InkWidth, 10, uint8_t{1});  // change marks
  }
  ink.InkDirty = true;
  const TRect stroke{0, 0, 10, 5};
  t.hub.NotifyDrawLayerChanged(&stroke, -1, nullptr, 0);
  t.hub.MarkUndoStep();
  ++t.services.run.stepCounter;  // a later step of the run loop: no group with the stroke
  const std::vector<uint8_t> withStroke(ink.ActiveInkMap, ink.ActiveInkMap + n);
  TObj* part = PartOnBoard(t, "Photo", 0);
  part->width = Pageboard::kWidth;
  part->height = Pageboard::kHeight;
  part->x = part->y = 0;
  part->StoreX(false, nullptr);
  part->StoreY(false, nullptr);
  testing::FillPagePicture(*part, 0, 0xFF0000FF);
  t.engine.DrawPartIntoInk(*part, 0, -1);
  t.hub.MarkUndoStep();
  const uint8_t* map = ink.GetDrawDataCache(0)->InkPlane();
  ASSERT_NE(std::vector<uint8_t>(map, map + n), withStroke);
  EXPECT_EQ(map[2 * ink.InkWidth + 3], 0xC3) << "the opaque stroke stays over the picture";
  t.Undo();
  map = ink.GetDrawDataCache(0)->InkPlane();
  EXPECT_EQ(std::vector<uint8_t>(map, map + n), withStroke);
}

}  // namespace
}  // namespace quillory::parteditundo_test
