// What lower subsystems ask of media. Until media install their implementation, the null one
// below answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Locallink.h"
#include "platform/Serviceslot.h"
#include "platform/Uihost.h"

namespace quillory {

class TObj;
class TVFile;
class TWaveData;
class SoundOwner;

// What a MIDI part sets on the player: the tempo in percent of the written one and the synthesizer
// volumes (4096 = full).
struct MidiPlacement {
  int32_t tempoPercent = 100;
  int32_t left = 4096;
  int32_t right = 4096;
};

// The one MIDI player `TMidiM`, as MIDI parts use it.
class MidiPlayer {
 public:
  virtual ~MidiPlayer() = default;
  // `Playing`: a piece is running.
  virtual bool IsPlaying() = 0;
  // `PlayData`: the copy the player reads (the part's `MidiData`); none before the first piece.
  virtual const std::vector<uint8_t>* PlayData() = 0;
  // `Loop`: the piece starts again at its end.
  virtual void SetLoop(bool loop) = 0;
  // Plays `data` (kept alive by the part until it stops the player) for `part`.
  virtual void Play(TObj& part, const std::vector<uint8_t>& data) = 0;
  // Stops the piece; waits at most 2 s for the stream's buffers.
  virtual void Stop() = 0;
  virtual void SetTempo(int32_t percent) = 0;
  // 0..4096 each; -1: none.
  virtual void SetVolume(int32_t left, int32_t right) = 0;
  // Tempo and volumes from the part's angle, alpha, scale y and place.
  virtual MidiPlacement FromPart(const TObj& part) = 0;
};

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
  // The camera client `TCaptureImageF` exists; `CopyNewFrames` copies its new frames into the parts.
  virtual bool CameraExists() = 0;
  virtual void CopyNewFrames() = 0;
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
  // `TCaptureImageF::StartBackgroundCamera`: the page-background camera of the board window showing
  // `root` is made once with the default settings, or made live again.
  virtual void StartBackgroundCamera(TObj& root) = 0;
  // --- Microphone capture for recording parts ---
  // Makes the microphone ready for a recording.
  virtual void PrepareMicrophone() = 0;
  // Starts capturing sound for `recording` (a recording part).
  virtual void StartSoundCapture(TObj& recording) = 0;
  // Ends the capture for `recording`: the sound captured comes back as new sound children of the part,
  // each with its start in ms since the capture began (none: nothing was captured).
  virtual std::vector<std::pair<TObj*, int32_t>> EndSoundCapture(TObj& recording) = 0;
  // Releases the microphone when no part captures any more.
  virtual void ReleaseMicrophone() = 0;
  // A board recording into the document `root` begins (the microphone opens in the format now set), and
  // ends.
  virtual void BeginBoardRecording(TObj& root) = 0;
  virtual void EndBoardRecording() = 0;
  // `part` is being freed: the microphone stops writing for it or into it.
  virtual void PartDeleted(TObj& part) = 0;
  // A recording session starts: the microphone forgets every recording part it captured for.
  virtual void ForgetRecordings() = 0;
  // `TWaveData::SetPaused` on a sound part's sound: pausing acts on a playing sound, resuming on one that
  // holds a paused position; false when there was nothing to act on.
  virtual bool SetSoundPaused(TObj& sound, bool paused) = 0;
  // --- Sound and MIDI parts ---
  // A player (`TWaveData`) of a sound part's stream, owned by the part; none without sound output.
  virtual TWaveData* NewPartSound(TVFile* stream, SoundOwner& owner) = 0;
  // `TWaveData::UpdateFromPart`: speed, pan, volume and loop from the owner's placement.
  virtual void UpdatePartSound(TWaveData& player) = 0;
  // Stops the player (its mixed blocks removed) and plays it from the beginning.
  virtual void RestartPartSound(TWaveData& player) = 0;
  // Stops the player (with `unmix` its mixed blocks are removed) and frees it.
  virtual void FreePartSound(TWaveData* player, bool unmix) = 0;
  virtual void SetPartSoundStream(TWaveData& player, TVFile* stream) = 0;
  // `TWaveM::ImportWav`: the WAV file at `path` into `destination` as a SoundStream; negative on failure.
  virtual int64_t ImportWav(const std::string& path, TVFile& destination) = 0;
  // `MidiM2`, made on first use; none without a synthesizer.
  virtual MidiPlayer* MidiM() = 0;
  // --- Board window: the player's volume steps ---
  // The MIDI player's left and right volumes as last set (0..4096, -1 none); {-1, -1} while no player
  // was made.
  virtual std::pair<int32_t, int32_t> MidiVolume() = 0;
  // `TMidiM::SetVolume` on the MIDI player when one was made (none is made for it); it scales the levels
  // by the board window's volume.
  virtual void SetMidiVolume(int32_t left, int32_t right) = 0;
  // --- The end of a board ---
  // `TMidiM::CloseStream` on the MIDI player when one was made (none is made for it).
  virtual void CloseMidiStream() = 0;
  // `TCaptureImageF::CameraPartEvent` (client made on first use): 1 attaches the execution part to its
  // camera, 4 does so when its page position is not 0, 5 resends the frame size, 8 detaches it; other
  // events do nothing. Errors stay inside the camera client.
  virtual void CameraPartEvent(int32_t event, TObj& part) = 0;
  // --- Document files: movie export ---
  // `TWaveM::MixBlock`: mixes one more block offline; its 2048 bytes (512 stereo 16-bit samples).
  virtual const uint8_t* MixBlock() = 0;
  // `TWaveM::ResetMix`: clears the ring and releases every playing sound.
  virtual void ResetMix() = 0;
  // --- Inserting new parts (whiteboard/Newparts.cpp) ---
  // The sound editor `TSoundEditF` for the sound `part`, shown modally: for a new sound made (owner: the
  // board window) and kept in its global while it is open, with its start-at-once flag set, and freed;
  // else the one making a new sound when it exists, or one made and freed for this use. True when the
  // editor still held the part when it closed.
  virtual bool ShowSoundEditor(TObj& part, bool newSound) = 0;
  // The screen cutter `TRecScreenByCutterF` and the screen capture dialog `TRecScreenF` (area list at its
  // first entry "指定範囲", the desktop captured once before showing), each made with `target`, shown
  // modally and freed. The part it put into the target's board, or none; a part it made outside the board
  // is handed over in `loose` instead. Neither when cancelled.
  virtual TObj* ShowScreenCutter(TObj& target, std::unique_ptr<TObj>& loose) = 0;
  virtual TObj* ShowScreenCaptureDialog(TObj& target, std::unique_ptr<TObj>& loose) = 0;
  // The camera still dialog `TAddCameraImageF`, made on first use and kept, shown modally.
  virtual void ShowCameraImageDialog() = 0;
  // --- Page operations (whiteboard/Pageops.cpp) ---
  // `TCaptureImageF::HoldBackgroundCamera`: with a page-background camera, a lost server is attached
  // again; then `live` makes the picture live, false toggles between live and held.
  virtual void HoldBackgroundCamera(bool live) = 0;
  // --- Part editing (whiteboard/Parteditors.cpp) ---
  // The camera settings dialog loads the camera part's settings (`TCaptureImageF::LoadSettings`(part, 0))
  // and is shown modally; OK stores them into the part.
  virtual void EditCameraPart(TObj& part) = 0;
  // --- Cameras (media/Captureimage.cpp, media/Camerasettings.cpp) ---
  // A "/*2" process: the capture server of the text after "/*2" starts in the board window (the widget
  // `boardWindow`), which becomes the server window; false when this program has none.
  virtual bool StartCaptureServer(const std::string& request, platform::WindowId boardWindow) = 0;
  // A request of the camera message ("Lumetrixa_CaptureImage_Msg") reached the board window over the
  // link: its answer, none for a request that is no camera message or is left unanswered.
  virtual std::optional<uint32_t> ServeCameraLinkRequest(const platform::LinkRequest& request) = 0;
  // `TCaptureImageF::AddCameraPart`: a live camera part with its record and pause buttons under `parent`.
  virtual TObj* AddCameraPart(TObj& parent) = 0;
  // The camera settings dialog edits `CameraDefaults`, shown modally.
  virtual void ShowCameraDefaultsDialog() = 0;
  // The page-background camera takes the default settings (`LoadSettings` with defaults, then OK).
  virtual void ApplyCameraDefaultsToBackground() = 0;
  // The page-background camera shows a live picture.
  virtual bool BackgroundCameraLive() = 0;
  // The board's end: the still-picture dialog, when made, leaves its camera and goes.
  virtual void FreeCameraImageDialog() = 0;
};

class NullMediaServices : public MediaServices {
 public:
  bool WaveModuleExists() override { return false; }
  void WaveTimerTimer() override {}
  bool RecSoundFormExists() override { return false; }
  void PollBuffers() override {}
  // --- Run engine: engine ---
  bool CameraExists() override { return false; }
  void CopyNewFrames() override {}
  void ResetRates() override {}
  void SetPaused(bool) override {}
  void StopOutput() override {}
  // --- Document files: opening files (no media import yet) ---
  MediaImportResult ImportMediaFile(const std::string&) override { return {}; }
  // --- Board commands: no camera, no recording ---
  void StartBackgroundCamera(TObj&) override {}
  // --- No microphone, no sound children ---
  void PrepareMicrophone() override {}
  void StartSoundCapture(TObj&) override {}
  std::vector<std::pair<TObj*, int32_t>> EndSoundCapture(TObj&) override { return {}; }
  void ReleaseMicrophone() override {}
  void BeginBoardRecording(TObj&) override {}
  void EndBoardRecording() override {}
  void PartDeleted(TObj&) override {}
  void ForgetRecordings() override {}
  bool SetSoundPaused(TObj&, bool) override { return false; }
  // --- No sound output, no MIDI player ---
  TWaveData* NewPartSound(TVFile*, SoundOwner&) override { return nullptr; }
  void UpdatePartSound(TWaveData&) override {}
  void RestartPartSound(TWaveData&) override {}
  void FreePartSound(TWaveData*, bool) override {}
  void SetPartSoundStream(TWaveData&, TVFile*) override {}
  int64_t ImportWav(const std::string&, TVFile&) override { return -1; }
  MidiPlayer* MidiM() override { return nullptr; }
  std::pair<int32_t, int32_t> MidiVolume() override { return {-1, -1}; }
  void SetMidiVolume(int32_t, int32_t) override {}
  void CloseMidiStream() override {}
  // --- No camera ---
  void CameraPartEvent(int32_t, TObj&) override {}
  // --- Document files: without a sound module the mix is silence ---
  const uint8_t* MixBlock() override {
    static const uint8_t silence[2048] = {};
    return silence;
  }
  void ResetMix() override {}
  // --- Inserting new parts: no sound editor, screen dialogs or camera dialog; each answers cancelled ---
  bool ShowSoundEditor(TObj&, bool) override { return false; }
  TObj* ShowScreenCutter(TObj&, std::unique_ptr<TObj>&) override { return nullptr; }
  TObj* ShowScreenCaptureDialog(TObj&, std::unique_ptr<TObj>&) override { return nullptr; }
  void ShowCameraImageDialog() override {}
  void HoldBackgroundCamera(bool) override {}
  // --- Part editing: no sound editor, no camera window ---
  void EditCameraPart(TObj&) override {}
  // --- Cameras: no server, no client, no dialogs; nothing is made ---
  bool StartCaptureServer(const std::string&, platform::WindowId) override { return false; }
  std::optional<uint32_t> ServeCameraLinkRequest(const platform::LinkRequest&) override {
    return std::nullopt;
  }
  TObj* AddCameraPart(TObj&) override { return nullptr; }
  void ShowCameraDefaultsDialog() override {}
  void ApplyCameraDefaultsToBackground() override {}
  bool BackgroundCameraLive() override { return false; }
  void FreeCameraImageDialog() override {}
};

using MediaSlot = platform::ServiceSlot<MediaServices, NullMediaServices>;

inline MediaServices& MediaService() { return MediaSlot::Get(); }

}  // namespace quillory
