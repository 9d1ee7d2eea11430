// What lower subsystems ask of media. Until media install their implementation, the null one
// below answers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Serviceslot.h"

namespace quillory {

class TObj;

// --- Document files: opening files ---
// What the media import (`TDShowF::ImportMediaFile`) gives back.
struct MediaImportResult {
  bool available = false;  // the media import exists
  TObj* part = nullptr;    // the new parentless part, owned by the caller; none when none was made
  bool cancelled = false;
  bool hasVideo = false;
  bool hasSound = false;
};

class MediaServices {
 public:
  virtual ~MediaServices() = default;

  // The sound output module `TWaveM` exists; `TWaveM::WaveTimerTimer` runs its timer step.
  virtual bool WaveModuleExists() = 0;
  virtual void WaveTimerTimer() = 0;
  // The recording sound form `TRecSoundForRecF` exists; `PollBuffers` processes its filled buffers.
  virtual bool RecSoundFormExists() = 0;
  virtual void PollBuffers() = 0;
  // --- Run engine: engine ---
  // The camera form `TCaptureImageF` exists; `PollFrames` takes its new frames (may throw).
  virtual bool CameraExists() = 0;
  virtual void PollFrames() = 0;
  // `TWaveM::ResetRates`: every playing sound takes the current run speed (after a timing reset).
  virtual void ResetRates() = 0;
  // Pauses or resumes the MIDI module and the sound output.
  virtual void SetPaused(bool paused) = 0;
  // `TWaveM::StopOutput`: clears the sound output's ring and marks it stopped (run mode ends).
  virtual void StopOutput() = 0;
  // --- Document files: opening files ---
  // The media dialog imports the video or sound file at `path` as a new parentless part.
  virtual MediaImportResult ImportMediaFile(const std::string& path) = 0;
  // --- Board commands (shell/Runcommand.cpp) ---
  // `TCaptureImageF::StartBackgroundCamera`: the camera window, made once, becomes the page background
  // of `root`.
  virtual void StartBackgroundCamera(TObj& root) = 0;
  // The playback program saves the running recording as a video or animated picture (its save-as).
  virtual void SaveRecordingAsVideo() = 0;
  // --- recorder: microphone capture for recording parts ---
  // Makes the microphone ready for a recording.
  virtual void PrepareMicrophone() = 0;
  // Starts capturing sound for `recording` (a recording part).
  virtual void StartSoundCapture(TObj& recording) = 0;
  // Ends the capture for `recording`: the sound captured comes back as new sound children of the part,
  // each with its start in ms since the capture began (none: nothing was captured).
  virtual std::vector<std::pair<TObj*, int32_t>> EndSoundCapture(TObj& recording) = 0;
  // Releases the microphone when no part captures any more.
  virtual void ReleaseMicrophone() = 0;
  // --- recorder: end ---
};

class NullMediaServices : public MediaServices {
 public:
  bool WaveModuleExists() override { return false; }
  void WaveTimerTimer() override {}
  bool RecSoundFormExists() override { return false; }
  void PollBuffers() override {}
  // --- Run engine: engine ---
  bool CameraExists() override { return false; }
  void PollFrames() override {}
  void ResetRates() override {}
  void SetPaused(bool) override {}
  void StopOutput() override {}
  // --- Document files: opening files (no media import yet) ---
  MediaImportResult ImportMediaFile(const std::string&) override { return {}; }
  // --- Board commands: no camera, no recording ---
  void StartBackgroundCamera(TObj&) override {}
  void SaveRecordingAsVideo() override {}
  // --- recorder: no microphone, no sound children ---
  void PrepareMicrophone() override {}
  void StartSoundCapture(TObj&) override {}
  std::vector<std::pair<TObj*, int32_t>> EndSoundCapture(TObj&) override { return {}; }
  void ReleaseMicrophone() override {}
  // --- recorder: end ---
};

using MediaSlot = platform::ServiceSlot<MediaServices, NullMediaServices>;

inline MediaServices& MediaService() { return MediaSlot::Get(); }

}  // namespace quillory
