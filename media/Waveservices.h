// What lower subsystems ask of the sound output, answered by the one `TWaveM`.
#pragma once

#include "core/Vfile.h"
#include "media/Midim.h"
#include "media/Recsoundforrec.h"
#include "media/Services.h"
#include "media/Soundedit.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"

namespace quillory {

// The sound output's answers; the cameras' are `CameraMediaServices`, which completes it.
class WaveMediaServices : public MediaServices {
 public:
  explicit WaveMediaServices(TWaveM& module) : module_(module) {}
  bool WaveModuleExists() override { return true; }
  void WaveTimerTimer() override { module_.WaveTimerTimer(); }
  // The MIDI player, when one was made, follows the run speed and pauses with the sound output.
  void ResetRates() override {
    module_.ResetRates();
    if (TMidiM* midi = MidiM2()) midi->ReapplyTempo();
  }
  void SetPaused(bool paused) override {
    if (TMidiM* midi = MidiM2()) midi->Pause(paused);
    module_.SetPaused(paused);
  }
  void StopOutput() override { module_.StopOutput(); }
  TWaveData* NewPartSound(TVFile* stream, SoundOwner& owner) override {
    return new TWaveData(stream, &owner);
  }
  void UpdatePartSound(TWaveData& player) override { player.UpdateFromPart(); }
  void RestartPartSound(TWaveData& player) override {
    player.Stop(false, true);
    player.Play(0);
  }
  void FreePartSound(TWaveData* player, bool unmix) override {
    if (!player) return;
    player->Stop(false, unmix);
    delete player;
  }
  void SetPartSoundStream(TWaveData& player, TVFile* stream) override { player.SetStream(stream); }
  int64_t ImportWav(const std::string& path, TVFile& destination) override {
    return TWaveM::ImportWavFile(path, destination);
  }
  MidiPlayer* MidiM() override { return MakeMidiM2(); }
  std::pair<int32_t, int32_t> MidiVolume() override {
    TMidiM* midi = MidiM2();
    return midi ? std::pair{midi->RequestVolumeL, midi->RequestVolumeR} : std::pair{-1, -1};
  }
  void SetMidiVolume(int32_t left, int32_t right) override {
    if (TMidiM* midi = MidiM2()) midi->SetVolume(left, right);
  }
  void CloseMidiStream() override {
    if (TMidiM* midi = MidiM2()) midi->CloseStream();
  }
  // --- The microphone of recording parts, when the program made it ---
  bool RecSoundFormExists() override { return RecSoundForRec() != nullptr; }
  void PollBuffers() override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->PollBuffers();
  }
  void PrepareMicrophone() override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->EnsureRunning();
  }
  void StartSoundCapture(TObj& recording) override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->AddRecording(recording);
  }
  std::vector<std::pair<TObj*, int32_t>> EndSoundCapture(TObj& recording) override {
    TRecSoundForRecF* form = RecSoundForRec();
    return form ? form->RemoveRecording(recording) : std::vector<std::pair<TObj*, int32_t>>{};
  }
  void ReleaseMicrophone() override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->PauseIfIdle();
  }
  void BeginBoardRecording(TObj& root) override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->BeginBoardRecording(root);
  }
  void EndBoardRecording() override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->EndBoardRecording();
  }
  void PartDeleted(TObj& part) override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->PartFreed(part);
  }
  void ForgetRecordings() override {
    if (TRecSoundForRecF* form = RecSoundForRec()) form->ForgetRecordings();
  }
  bool SetSoundPaused(TObj& sound, bool paused) override;
  bool ShowSoundEditor(TObj& part, bool newSound) override { return RunSoundEditor(part, newSound); }
  // --- Media file import: the dialog `TDShowF`, none in the player ---
  MediaImportResult ImportMediaFile(const std::string& path) override;
  // --- The screen cutter: its picture part belongs to no board, so it is handed over loose ---
  TObj* ShowScreenCutter(TObj& target, std::unique_ptr<TObj>& loose) override;
  // --- The screen capture dialog `TRecScreenF`, none in the player ---
  TObj* ShowScreenCaptureDialog(TObj& target, std::unique_ptr<TObj>& loose) override;

  const uint8_t* MixBlock() override { return module_.MixBlock(); }
  void ResetMix() override { module_.ResetMix(); }

 private:
  TWaveM& module_;
};

}  // namespace quillory
