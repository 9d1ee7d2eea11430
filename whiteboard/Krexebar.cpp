/*
 * Finds the toolbar button under a point, keeps the buttons' pressed states, and passes undo, redo
 * and waiting board updates on to services. Callers name a button by id, while the state and
 * rectangle arrays are indexed by slot, so an id is first looked up among the slots in use. An id
 * without a slot changes nothing and reads as not pressed. A state change only invalidates the
 * button's areas.
 */
#include <algorithm>
#include <string>

#include "journal/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The clamp bounds every slot loop here: a negative count from the settings gives no slots, a
// large one stops at kMaxButtons.
int32_t SlotCount(const TKRExeDM& dm) { return std::clamp(dm.Settings.ButtonCount, 0, kMaxButtons); }
uint8_t SlotId(const TKRExeDM& dm, int32_t slot) { return static_cast<uint8_t>(dm.Settings.ButtonIds[slot]); }

bool Contains(const TRect& r, int32_t x, int32_t y) {
  // Right and bottom edges are outside, so touching rectangles share no point and an empty one
  // holds none.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The slot whose rectangle, on the bar or its mirror, holds the client point; -1 while the bar is hidden
// or the point lies on the selected part.
int32_t SlotAt(const TKRExeDM& dm, int32_t x, int32_t y) {
  if (!dm.ToolbarShown || ShellService().IsOnSelectedPart(x, y)) return -1;
  for (int32_t slot = 0; slot < SlotCount(dm); ++slot)
    if (Contains(dm.ButtonRects[slot], x, y) || Contains(dm.ButtonRects2[slot], x, y)) return slot;
  return -1;
}

void InvalidateSlot(TKRExeDM& dm, int32_t slot) {
  dm.InvalidateRect(dm.ButtonRects[slot]);
  dm.InvalidateRect(dm.ButtonRects2[slot]);
}

}  // namespace

uint8_t TKRExeDM::ButtonAt(int32_t x, int32_t y) const {
  const int32_t slot = SlotAt(*this, x, y);
  if (slot < 0) return kNoButton;
  const uint8_t id = SlotId(*this, slot);
  return id > kNoButton ? kNoButton : id;
}

int32_t TKRExeDM::FindButtonSlot(uint8_t id) const {
  for (int32_t slot = 0; slot < SlotCount(*this); ++slot)
    if (SlotId(*this, slot) == id) return slot;
  return -1;
}

int32_t TKRExeDM::GetFaceIndex(uint8_t id) const {
  const int32_t slot = FindButtonSlot(id);
  // Two faces per slot, up then down: slot 3 gives 6 when up and 7 when pressed.
  return slot < 0 ? -1 : 2 * slot + (ButtonStates[slot] != 0 ? 1 : 0);
}

int32_t TKRExeDM::IsButtonPressed(uint8_t id) const {
  const int32_t slot = FindButtonSlot(id);
  return slot < 0 ? 0 : ButtonStates[slot];
}

void TKRExeDM::SetButtonPressed(uint8_t id, int32_t state) {
  const int32_t slot = FindButtonSlot(id);
  if (slot < 0) return;
  // A negative state toggles: any nonzero state becomes 0, and 0 becomes 1. Other values are
  // stored as given.
  const int32_t wanted = state < 0 ? (ButtonStates[slot] != 0 ? 0 : 1) : state;
  if (wanted == ButtonStates[slot]) return;
  ButtonStates[slot] = wanted;
  InvalidateSlot(*this, slot);
}

void TKRExeDM::InvalidateButton(uint8_t id) {
  const int32_t slot = FindButtonSlot(id);
  if (slot >= 0) InvalidateSlot(*this, slot);
}

bool TKRExeDM::IsPointOnToolbar(int32_t x, int32_t y) const { return SlotAt(*this, x, y) >= 0; }

void TKRExeDM::UndoMItemClick() {
  if (!ModeFlags().player) JournalService().RequestUndo();
}

void TKRExeDM::RedoMItemClick() {
  if (!ModeFlags().player) JournalService().RequestRedo();
}

// Nothing follows a change of the board's buttons or a page made into a part yet.
void TKRExeDM::AfterBoardChange() {}

void TKRExeDM::ClearCommand(int32_t type) { ink.ClearCommand(type); }

void TKRExeDM::RunEarlierCommands() {
  BoardModeFlags& flags = ModeFlags();
  if (flags.UpdateBusy != 1) return;
  // The update runs with the count at 0 and the count is restored afterwards. Deeper nesting, a
  // count of 2 or more, has already returned.
  --flags.UpdateBusy;
  ShellService().RunBoardUpdateNow();
  ++flags.UpdateBusy;
}

}  // namespace quillory
