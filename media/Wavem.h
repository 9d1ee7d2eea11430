// `TWaveM`: the sound output data module, one per process: the SoundStream writer, WAV import and
// decoding back to plain PCM, and the output mixer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/Soundstream.h"
#include "platform/Audioout.h"

class QTimer;

namespace quillory {

class ByteSource;
class TVFile;
class TWaveData;

class TWaveM {
 public:
  // --- SoundStream writer, WAV import, decoding (the playback program has none of them) ---
  // Makes `destination` a compressed SoundStream of the whole of `pcm` in `format`; `pcm` is only read.
  static void WriteSoundStream(const WaveFormat& format, TVFile& pcm, TVFile& destination);
  // Reads the RIFF WAVE file at `path` into `destination` from position 0 as a compressed SoundStream.
  // The sound's length in milliseconds, or -1 with nothing written.
  static int64_t ImportWavFile(const std::string& path, TVFile& destination);
  // The same on the bytes of an open file.
  static int64_t ImportWavFile(const ByteSource& file, TVFile& destination);
  // Empties `destination` and decodes `source` into it as plain PCM; `format` gets the stream's format
  // with cbSize 0.
  static void DecodeSoundStream(WaveFormat& format, TVFile& source, TVFile& destination);

  // --- output device, ring and mixer (added with the output mixer) ---
  // The ring the device loops: 256 blocks of 512 stereo 16-bit frames at 44100 Hz.
  static constexpr int32_t kBlocks = 256;
  static constexpr int32_t kBlockFrames = 512;
  static constexpr int32_t kBlockBytes = kBlockFrames * 4;
  static constexpr int32_t kRingBytes = kBlocks * kBlockBytes;
  static constexpr int32_t kListSlots = 1024;
  static constexpr int32_t kMaxSounds = 1023;

  // Output through `output`, which outlives this object; no device is opened yet.
  explicit TWaveM(platform::AudioOutput& output);
  ~TWaveM();
  TWaveM(const TWaveM&) = delete;
  TWaveM& operator=(const TWaveM&) = delete;

  // Opens the device once and loops the ring; a device that refuses is told once per process with
  // `showError`. Nothing is opened during an offline run or without any device (mixing still runs).
  void StartOutput(bool showError);
  // Clears the ring and marks output stopped; the device stays open, the playing list unchanged.
  void StopOutput();
  // Pauses or resumes the device (nothing without one).
  void SetPaused(bool pause);
  // Recomputes every playing sound's step at the current run speed (each is re-mixed).
  void ResetRates();
  // One timer pass: mixes as many blocks as the device has played since the last one.
  void WaveTimerTimer();
  // The watchdog: a pass when none has run for a second.
  void WaveModuleTimerTimer();
  // Offline: mixes one more block and returns the 2048 bytes of the new current block.
  const uint8_t* MixBlock();
  // Clears the ring and releases every playing sound (export).
  void ResetMix();
  // The sound editor's own output: plays `bytes` of `pcm` from `offset` in `format`, once or looping.
  void PlayPcm(const WaveFormat& format, TVFile& pcm, int64_t offset, int64_t bytes, bool loop);
  void StopPcm();
  // The device stopped by itself: the ring is written again while output is started.
  void WaveOutDone();
  void CloseDevice();

  // --- what the sounds share with the module ---
  int32_t P() const { return p_; }
  bool started() const { return started_; }
  bool paused() const { return paused_; }
  bool deviceOpen() const { return device_ != nullptr; }
  int32_t listCount() const { return count_; }
  TWaveData* listed(int32_t slot) const { return slot >= 0 && slot < count_ ? list_[slot] : nullptr; }
  QTimer& waveModuleTimer() { return *waveModuleTimer_; }
  // The 1024 interleaved samples of ring block `block` (mod 256).
  int16_t* Block(int32_t block) { return ring_.data() + (block & (kBlocks - 1)) * kBlockFrames * 2; }
  int32_t Slot(const TWaveData* sound) const;
  void Insert(TWaveData* sound);
  void Remove(int32_t slot);
  // Unpauses a device the caller opened, unless output is paused.
  void RestartDevice();
  // The master volume in percent for the block being mixed; -1: none applies. The first call after a
  // change tells the caller to re-mix.
  int32_t MasterVolume(bool& changed);

  // --- One voice rendered as the device plays (the MIDI stream) ---
  // Adds `frames` interleaved stereo frames to `block`.
  using Voice = std::function<void(int16_t* block, int32_t frames)>;
  // The voice renders each ring block once, from the one after the play position to 8 blocks ahead
  // of it, at every timer pass; none: no voice.
  void SetVoice(Voice voice);

 private:
  void RenderVoice();
  void ClearBlocks(int32_t first, int32_t count);

  platform::AudioOutput& output_;
  std::unique_ptr<platform::AudioDevice> device_;
  std::vector<int16_t> ring_;
  int32_t p_ = 0;  // the block the device played at the last pass
  bool started_ = false;
  bool paused_ = false;
  bool busy_ = false;
  std::array<TWaveData*, kListSlots> list_{};
  int32_t count_ = 0;
  int32_t lastMasterVolume_ = -1;
  bool openErrorShown_ = false;
  uint32_t lastPassTick_ = 0;
  std::unique_ptr<platform::AudioDevice> pcmDevice_;
  std::vector<uint8_t> pcmBuffer_;
  std::unique_ptr<QTimer> waveModuleTimer_;
  Voice voice_;
  int32_t voiceNext_ = 0;  // the ring block the voice renders next
};

// The one sound output module of the process; none until the program makes it.
TWaveM* WaveM();
void InstallWaveM(TWaveM* module);

}  // namespace quillory
