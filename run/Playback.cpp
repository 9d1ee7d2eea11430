// Page playback and page transitions of running parts, single page steps, and the pointer position that
// scripts read.
#include "run/Simmain.h"

namespace quillory {

void TSimMainF::StartPlay(TObj&, int32_t, int32_t, TObj*) {}
void TSimMainF::StopPlay(TObj&, TObj*) {}
void TSimMainF::ResetPlayState(TObj&, TObj*) {}
void TSimMainF::GotoPage(TObj&, double) {}
void TSimMainF::CancelPageTransition(TObj&) {}
void TSimMainF::StartPageMove(TObj&, int32_t, int32_t, bool) {}
void TSimMainF::StepPage(TObj&, int32_t, TObj*) {}
double TSimMainF::GetPointerPos(TObj&, bool) { return 0; }
std::pair<double, double> TSimMainF::GetPointerPos(TObj&) { return {0, 0}; }
void TSimMainF::AnimateRunningParts() {}
bool TSimMainF::AdvancePlayback(TObj&) { return false; }
bool TSimMainF::AdvanceTransition(TObj&) { return false; }
bool TSimMainF::IsPagePlaying(TObj&) { return false; }
bool TSimMainF::IsTransitionRunning(TObj&) { return false; }

}  // namespace quillory
