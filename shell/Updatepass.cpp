#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

void TMainForRunF::UpdatePass() {
  ModeFlags().UpdateNeeded = false;
  if (TKRExeDM* engine = ExeDM()) engine->PaintDirty();
  ScheduleUpdate();
}

void TMainForRunF::RunBoardUpdateNow() {}
void TMainForRunF::InvalidateBoard() {}
void TMainForRunF::AppDeactivated() {}
void TMainForRunF::AppActivated() {}
void TMainForRunF::AppMinimised() {}
void TMainForRunF::AppRestored() {}
void TMainForRunF::FormDeactivate() {}
void TMainForRunF::PrintMItemClick() {}
TRect TMainForRunF::GetBoardRect() const { return {}; }

}  // namespace quillory
