// What lower subsystems ask of media. Until media install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class MediaServices {
 public:
  virtual ~MediaServices() = default;

  // The sound output module `TWaveM` exists; `TWaveM::WaveTimerTimer` runs its timer step.
  virtual bool WaveModuleExists() = 0;
  virtual void WaveTimerTimer() = 0;
  // The recording sound form `TRecSoundForRecF` exists; `PollBuffers` processes its filled buffers.
  virtual bool RecSoundFormExists() = 0;
  virtual void PollBuffers() = 0;
  // --- Run engine: playback ---
  // Pauses or resumes the MIDI module (`TMidiM::Pause`, when it exists) and the wave output
  // (`TWaveM::SetPaused`).
  virtual void SetSoundPaused(bool paused) = 0;
};

class NullMediaServices : public MediaServices {
 public:
  bool WaveModuleExists() override { return false; }
  void WaveTimerTimer() override {}
  bool RecSoundFormExists() override { return false; }
  void PollBuffers() override {}
  // --- Run engine: playback ---
  void SetSoundPaused(bool) override {}
};

using MediaSlot = platform::ServiceSlot<MediaServices, NullMediaServices>;

inline MediaServices& MediaService() { return MediaSlot::Get(); }

}  // namespace quillory
