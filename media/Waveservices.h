// What lower subsystems ask of the sound output, answered by the one `TWaveM`.
#pragma once

#include "media/Services.h"
#include "media/Wavem.h"

namespace quillory {

class WaveMediaServices : public NullMediaServices {
 public:
  explicit WaveMediaServices(TWaveM& module) : module_(module) {}
  bool WaveModuleExists() override { return true; }
  void WaveTimerTimer() override { module_.WaveTimerTimer(); }
  void ResetRates() override { module_.ResetRates(); }
  void SetPaused(bool paused) override { module_.SetPaused(paused); }
  void StopOutput() override { module_.StopOutput(); }
  const uint8_t* MixBlock() override { return module_.MixBlock(); }
  void ResetMix() override { module_.ResetMix(); }

 private:
  TWaveM& module_;
};

}  // namespace quillory
