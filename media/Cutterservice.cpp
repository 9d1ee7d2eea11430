/*
 * Stores the result of CutScreen in the caller's `loose`, except in player mode.
 */
#include "media/Recscreenbycutterf.h"
#include "media/Waveservices.h"
#include "shell/Services.h"

namespace quillory {

TObj* WaveMediaServices::ShowScreenCutter(TObj&, std::unique_ptr<TObj>& loose) {
  if (!ModeFlags().player) loose = CutScreen();
  return nullptr;
}

}  // namespace quillory
