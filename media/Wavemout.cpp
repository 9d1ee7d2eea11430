// The output side of the sound module: the device looping the ring, timer passes and the watchdog,
// offline blocks for export, and the sound editor's plain output.
#include <QTimer>

#include <algorithm>
#include <new>

#include "core/Clock.h"
#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "core/Vfile.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// Keeps one ring of sound blocks moving, either under a device that loops it or, offline, by one
// block per call. StartOutput empties the ring and the playing list and opens the device; each
// timer pass then reads how far the device has played, clears the blocks it has passed, has the
// listed sounds and the voice mix again and moves p_ up. MixBlock advances the same ring and p_
// without asking a device. PlayPcm and StopPcm work apart from this, with a second device and a
// buffer of their own.
TWaveM* installedWaveM = nullptr;

const platform::PcmFormat kOutputFormat{2, 44100, 16};

}  // namespace

TWaveM* WaveM() { return installedWaveM; }
void InstallWaveM(TWaveM* module) { installedWaveM = module; }

TWaveM::TWaveM(platform::AudioOutput& output)
    : output_(output), ring_(kRingBytes / 2), waveModuleTimer_(std::make_unique<QTimer>()) {
  waveModuleTimer_->setInterval(100);
  QObject::connect(waveModuleTimer_.get(), &QTimer::timeout, [this] { WaveModuleTimerTimer(); });
}

TWaveM::~TWaveM() {
  CloseDevice();
  StopPcm();
}

// --- The ring device ---

void TWaveM::StartOutput(bool showError) {
  if (started_) return;
  // Set before the device is tried, because MixBlock mixes the listed sounds only while this is
  // set, and an offline run returns below without opening a device.
  started_ = true;
  p_ = 0;
  count_ = 0;
  std::fill(ring_.begin(), ring_.end(), 0);
  if (RunService().OfflineRunActive() || !output_.HasDevice()) return;
  waveModuleTimer_->start();
  // StopOutput leaves the device open, so a restart can find it here; the next pass writes the
  // ring again if the device reports Done.
  if (device_) return;
  device_ = output_.Open(kOutputFormat);
  if (!device_) {
    if (showError && !openErrorShown_) {
      openErrorShown_ = true;
      ShowErrorMessage("ｻｳﾝﾄﾞ再生ﾃﾞﾊﾞｲｽが開けません。");
    }
    return;
  }
  device_->Pause(true);
  if (!device_->Prepare(reinterpret_cast<const uint8_t*>(ring_.data()), kRingBytes, true))
    LogMessage("Err WaveOutPrepareHeader");
  if (!device_->Write()) LogMessage("Err WaveOutWrite");
  device_->Pause(false);
}

void TWaveM::StopOutput() {
  std::fill(ring_.begin(), ring_.end(), 0);
  if (!started_) return;
  started_ = false;
  waveModuleTimer_->stop();
}

void TWaveM::SetPaused(bool pause) {
  if (!device_) return;
  paused_ = pause;
  device_->Pause(pause);
}

void TWaveM::RestartDevice() {
  if (device_ && !paused_) device_->Pause(false);
}

void TWaveM::WaveOutDone() {
  if (!started_ || !device_) return;
  if (!device_->Write()) LogMessage("Err WaveOutWrite ");
}

// started_ stays as it is, so after a close StartOutput opens nothing until StopOutput has run.
void TWaveM::CloseDevice() {
  if (!device_) return;
  // The container keeps no last-error text yet; a device that does not stop cleanly is closed anyway.
  device_->Reset();
  device_->Unprepare();
  device_.reset();
}

// --- Timer passes ---

void TWaveM::WaveTimerTimer() {
  if (!device_ || paused_ || busy_) return;
  busy_ = true;
  lastPassTick_ = TickCount();
  if (device_->Done()) WaveOutDone();
  const auto newP = static_cast<int32_t>((device_->BytesPlayed() / kBlockBytes) % kBlocks);
  // The mask wraps the distance round the ring, which needs kBlocks to be a power of two: from the
  // last block to block 2 gives 3. A lag of exactly one lap reads as 0.
  const int32_t k = (newP - p_) & (kBlocks - 1);
  if (k < 1) {
    busy_ = false;
    return;
  }
  ClearBlocks(p_, k);
  for (int32_t i = 0; i < k; ++i)
    for (int32_t slot = 0; slot < count_; ++slot)
      if (TWaveData* sound = list_[slot]) sound->MixBlock();
  // The sounds mix while p_ still names the old block; RenderVoice measures from p_ and so has to
  // come after the move.
  p_ = newP;
  RenderVoice();
  for (int32_t slot = 0; slot < count_; ++slot)
    if (TWaveData* sound = list_[slot]; sound && sound->owner()) sound->UpdateFromPart();
  busy_ = false;
}

void TWaveM::SetVoice(Voice voice) {
  voice_ = std::move(voice);
  voiceNext_ = (p_ + 1) & (kBlocks - 1);
  RenderVoice();
}

// The voice is heard 8 blocks after it renders, as a sound that starts playing is; blocks the device
// passed before the voice got to them stay without it.
void TWaveM::RenderVoice() {
  if (!voice_) return;
  // Counts the blocks from voiceNext_ up to p_ + 8. With p_ = 10 and voiceNext_ = 18 that is 1;
  // right after SetVoice it is 8. More than 9 means the device has overtaken the voice, which then
  // starts over just ahead of p_.
  int32_t count = (p_ + 9 - voiceNext_) & (kBlocks - 1);
  if (count > 9) {
    voiceNext_ = (p_ + 1) & (kBlocks - 1);
    count = 8;
  }
  for (; count > 0; --count) {
    voice_(Block(voiceNext_), kBlockFrames);
    voiceNext_ = (voiceNext_ + 1) & (kBlocks - 1);
  }
}

void TWaveM::WaveModuleTimerTimer() {
  if (started_ && device_ && !paused_ && TickCount() - lastPassTick_ > 1000) WaveTimerTimer();
}

void TWaveM::ResetRates() {
  for (int32_t slot = 0; slot < count_; ++slot) {
    if (TWaveData* sound = list_[slot]) {
      const int32_t f = sound->rateFactor();
      // Zeroed first, so that SetRate does not find the factor it is given already in place.
      sound->rateFactor_ = 0;
      sound->SetRate(f);
    }
  }
}

int32_t TWaveM::MasterVolume(bool& changed) {
  const int32_t v = ShellService().MasterVolume();
  changed = false;
  if (v == -1) return -1;
  // A first reading after -1 is no change. A failed reading leaves the last value alone, so 40,
  // -1, 50 still reports a change at 50.
  changed = v != lastMasterVolume_ && lastMasterVolume_ != -1;
  lastMasterVolume_ = v;
  return v;
}

// --- Offline mixing ---

const uint8_t* TWaveM::MixBlock() {
  const int32_t a = p_;
  // The block returned is the one after the block just cleared. It lies in the ring itself and the
  // next call clears it, so the caller must use it before then.
  p_ = (p_ + 1) & (kBlocks - 1);
  ClearBlocks(a, 1);
  if (started_)
    for (int32_t slot = 0; slot < count_; ++slot)
      if (TWaveData* sound = list_[slot]) sound->MixBlock();
  return reinterpret_cast<const uint8_t*>(Block(p_));
}

void TWaveM::ResetMix() {
  std::fill(ring_.begin(), ring_.end(), 0);
  for (int32_t slot = 0; slot < count_; ++slot)
    if (TWaveData* sound = list_[slot]) sound->Stop(true, false);
  // One full lap, which leaves p_ where it was.
  for (int32_t i = 0; i < kBlocks; ++i) MixBlock();
}

// --- The playing list ---

int32_t TWaveM::Slot(const TWaveData* sound) const {
  for (int32_t slot = 0; slot < count_; ++slot)
    if (list_[slot] == sound) return slot;
  return -1;
}

void TWaveM::Insert(TWaveData* sound) {
  for (int32_t slot = 0; slot < count_; ++slot) {
    if (!list_[slot]) {
      list_[slot] = sound;
      return;
    }
  }
  if (count_ < kListSlots) list_[count_++] = sound;
}

void TWaveM::Remove(int32_t slot) {
  // Slots are emptied, not closed up, so a loop over the list keeps its indices when a sound
  // leaves during it; only empty slots at the end shorten the list.
  list_[slot] = nullptr;
  while (count_ > 0 && !list_[count_ - 1]) --count_;
}

void TWaveM::ClearBlocks(int32_t first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::fill_n(Block(first + i), kBlockFrames * 2, int16_t{0});
}

// --- The sound editor's output ---

void TWaveM::PlayPcm(const WaveFormat& format, TVFile& pcm, int64_t offset, int64_t bytes, bool loop) {
  StopPcm();
  if (!output_.HasDevice()) return;
  pcmDevice_ = output_.Open({format.nChannels, format.nSamplesPerSec, format.wBitsPerSample});
  if (!pcmDevice_) {
    ShowWarningMessage("ｻｳﾝﾄﾞ出力ﾃﾞﾊﾞｲｽが開けません。");
    return;
  }
  // Bytes past the end of the stream would only be silence: the buffer holds what the stream has.
  const int64_t size = pcm.GetSize();
  offset = std::clamp<int64_t>(offset, 0, size);
  // With 1000 bytes in the stream, an offset of 900 and a request for 300, 100 bytes are played.
  bytes = std::clamp<int64_t>(bytes, 0, size - offset);
  try {
    pcmBuffer_.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    pcmBuffer_.clear();
  }
  if (!pcmBuffer_.empty()) pcm.Seek(offset).Read(pcmBuffer_.data(), static_cast<int64_t>(pcmBuffer_.size()));
  pcmDevice_->Pause(true);
  if (!pcmDevice_->Prepare(pcmBuffer_.data(), pcmBuffer_.size(), loop))
    LogMessage("Err WaveOutPrepareHeader");
  if (!pcmDevice_->Write()) LogMessage("Err WaveOutWrite");
  pcmDevice_->Pause(false);
}

void TWaveM::StopPcm() {
  // The device goes first, since it was prepared with a pointer into pcmBuffer_.
  if (pcmDevice_) {
    pcmDevice_->Reset();
    pcmDevice_->Unprepare();
    pcmDevice_.reset();
  }
  pcmBuffer_.clear();
  pcmBuffer_.shrink_to_fit();
}

}  // namespace quillory
