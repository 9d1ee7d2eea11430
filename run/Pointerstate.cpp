// The pointer records of a running board and the dispatch of pen contacts.
#include "run/Simmain.h"

namespace quillory {

void RunPointerState::InitMouse() { *this = RunPointerState(); }

void RunPointerState::InitStylus(int32_t id, TObj* board) {
  *this = RunPointerState();
  Id = id;
  IsMouse = 0;
  Board = board;
}

void RunPointerState::Dispatch(int32_t, double, double) {}

void RunPointerState::RestoreOnCancel() {}

void TSimMainF::NotePointer(int32_t, int32_t, TObj*, TObj*, platform::WindowId, double, double,
                            RunPointerState*) {}

}  // namespace quillory
