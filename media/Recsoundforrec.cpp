/*
 * Moves microphone sound from the capture ring into the sound parts of recordings in progress.
 * AddRecording gives a part its slot, placed on the recording's timeline. PollBuffers empties the
 * ring through ProcessBuffer, which makes a clip when a slot has none, then appends the gathered
 * bytes to the slot's stream. RemoveRecording turns that stream into the clip's sound and hands
 * back the start times. The sums between bytes and time use format_, which is set when the device
 * opens, so AddRecording needs an open device.
 */
#include "media/Recsoundforrec.h"

#include <QTimer>

#include <algorithm>
#include <string>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "media/Wavem.h"
#include "parts/Soundobj.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int kTimerMs = 100;
constexpr uint64_t kFallbackMs = 1000;
const char* const kClipScript = "@a=(@@a<0)?@@a:0;";

// Capping the channels changes the frame size, so the derived fields are computed again: 16 bits,
// two channels and 44100 samples a second give a block of 4 bytes and 176400 bytes a second.
WaveFormat CaptureFormat(uint32_t code) {
  WaveFormat format = WaveFormat::FromBytes(TSoundObjData::MakeWaveFormat(code).data());
  format.nChannels = std::min<uint16_t>(format.nChannels, 2);
  format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  return format;
}

TSoundObjData* SoundData(TObj& part) { return dynamic_cast<TSoundObjData*>(part.kindData.get()); }

TRecSoundForRecF*& InstalledForm() {
  static TRecSoundForRecF* form = nullptr;
  return form;
}

}  // namespace

bool& CaptureCollecting() {
  static bool collecting = false;
  return collecting;
}

TRecSoundForRecF* RecSoundForRec() { return InstalledForm(); }
void InstallRecSoundForRec(TRecSoundForRecF* form) { InstalledForm() = form; }

TRecSoundForRecF::TRecSoundForRecF(platform::AudioInput& input, std::function<uint32_t()> formatSetting)
    : input_(input), formatSetting_(std::move(formatSetting)), timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(kTimerMs);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { RecSoundForRecTimerTimer(); });
}

TRecSoundForRecF::~TRecSoundForRecF() {
  timer_->stop();
  device_.reset();
  for (Slot& slot : slots_)
    if (slot.stream) slot.stream->Clear();
}

// --- The device ---

void TRecSoundForRecF::OpenCapture() {
  ring_.Discard();
  if (device_ || !input_.HasDevice()) return;
  format_ = CaptureFormat(formatSetting_());
  const platform::PcmFormat pcm{format_.nChannels, format_.nSamplesPerSec, format_.wBitsPerSample};
  device_ = input_.Open(pcm, ring_);
  if (!device_) return;
  // A device that fails to start is dropped, so IsOpen stays false and the next EnsureRunning
  // tries again.
  if (!device_->Start()) {
    device_.reset();
    return;
  }
  ring_.Discard();
  paused_ = false;
  lastPoll_ = TheClock().NowMs();
  timer_->start();
}

void TRecSoundForRecF::CloseCapture() {
  timer_->stop();
  device_.reset();
  ring_.Discard();
}

// --- What the hub and the journal ask ---

void TRecSoundForRecF::BeginBoardRecording(TObj& part) {
  boardRecording_ = &part;
  if (device_) {
    const WaveFormat wanted = CaptureFormat(formatSetting_());
    if (wanted.wBitsPerSample != format_.wBitsPerSample || wanted.nAvgBytesPerSec != format_.nAvgBytesPerSec)
      CloseCapture();
  }
  EnsureRunning();
}

void TRecSoundForRecF::EndBoardRecording() {
  boardRecording_ = nullptr;
  if (!device_ || !NoSlotInUse()) return;
  ring_.Discard();
  paused_ = true;
}

void TRecSoundForRecF::EnsureRunning() {
  if (!device_) OpenCapture();
  if (!device_ || !NoSlotInUse()) return;
  // Nobody receives what waits: it is dropped.
  ring_.Discard();
  paused_ = false;
}

void TRecSoundForRecF::AddRecording(TObj& part) {
  if (!device_) return;
  device_->CatchUp();
  auto slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.part == nullptr; });
  if (slot == slots_.end()) slot = slots_.insert(slots_.end(), Slot{});
  // What the device took in before this moment is still on its way: the slot's timeline starts after it.
  const uint64_t delivered = ring_.Published() + ring_.Dropped();
  const uint64_t taken = device_->BytesCaptured() / kBufferBytes;
  // Still to come are the buffers waiting in the ring and those the device took but has not
  // delivered; the comparison keeps the unsigned difference from wrapping. With 12 taken, 10
  // delivered and 3 waiting, 5 are pending.
  const uint64_t pending = ring_.Waiting() + (taken > delivered ? taken - delivered : 0);
  // The run's time not yet stepped has already passed for the recording.
  const int64_t elapsed = paused_ ? 0 : std::max(RunService().UnsteppedSteps(), 0);
  slot->part = &part;
  // Steps count as hundredths of a second. At 176400 bytes a second, 5 steps make 8820 bytes; 2
  // pending buffers take off 4096, so the slot starts at 4724 and reaches 8820 once they have
  // passed. The result can be negative.
  slot->bytePos = elapsed * format_.nAvgBytesPerSec / 100 - static_cast<int64_t>(pending * kBufferBytes);
}

std::vector<std::pair<TObj*, int32_t>> TRecSoundForRecF::RemoveRecording(TObj& part) {
  auto slot = std::find_if(slots_.begin(), slots_.end(), [&part](const Slot& s) { return s.part == &part; });
  if (slot == slots_.end()) return {};
  FinishClip(*slot);
  std::vector<std::pair<TObj*, int32_t>> clips;
  for (const auto& [clip, ms] : slot->clips)
    clips.emplace_back(clip, static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX)));
  FreeSlot(*slot);
  return clips;
}

void TRecSoundForRecF::PauseIfIdle() {
  if (!device_ || !NoSlotInUse() || boardRecording_) return;
  ring_.Discard();
  // The device stays open while paused; ProcessBuffer ignores its buffers until EnsureRunning
  // lifts the pause.
  paused_ = true;
}

void TRecSoundForRecF::PartFreed(TObj& part) {
  if (boardRecording_ == &part) boardRecording_ = nullptr;
  for (Slot& slot : slots_) {
    if (slot.part == &part) {
      FreeSlot(slot);
      continue;
    }
    if (slot.soundPart == &part) {
      // The next buffer starts a new clip.
      slot.soundPart = nullptr;
      if (slot.stream) slot.stream->Clear();
    }
    // Without this, RemoveRecording would hand back a pointer to a freed part.
    std::erase_if(slot.clips, [&part](const auto& clip) { return clip.first == &part; });
  }
}

void TRecSoundForRecF::ForgetRecordings() {
  for (Slot& slot : slots_)
    if (slot.stream) slot.stream->Clear();
  slots_.clear();
}

// --- Collection ---

void TRecSoundForRecF::PollBuffers() {
  if (!ModeFlags().BoardRunning || CaptureCollecting()) return;
  CaptureCollecting() = true;
  lastPoll_ = TheClock().NowMs();
  if (device_) {
    device_->CatchUp();
    // The last argument is the level of silence: 8-bit PCM is unsigned around 128, 16-bit PCM is
    // signed around 0.
    ring_.Collect([this](const uint8_t* data, size_t bytes) { ProcessBuffer(data, bytes); },
                  format_.wBitsPerSample == 8 ? 128 : 0);
    // One write per slot and collection.
    for (Slot& slot : slots_) {
      if (slot.collected.empty() || !slot.stream) continue;
      slot.stream->Seek(slot.stream->GetSize());
      slot.stream->Write(slot.collected.data(), static_cast<int64_t>(slot.collected.size()));
      slot.collected.clear();
    }
  }
  CaptureCollecting() = false;
}

void TRecSoundForRecF::RecSoundForRecTimerTimer() {
  // A collection 900 ms ago keeps this tick idle. While no board runs, PollBuffers leaves
  // lastPoll_ alone, so later ticks keep trying.
  if (TheClock().NowMs() - lastPoll_ > kFallbackMs) PollBuffers();
}

void TRecSoundForRecF::ProcessBuffer(const uint8_t* data, size_t bytes) {
  if (!device_ || paused_) return;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    if (slot.part == nullptr) continue;
    const int64_t p = slot.bytePos;
    slot.bytePos += static_cast<int64_t>(bytes);
    if (!slot.stream) {
      slot.stream =
          std::make_unique<TVFile>(FileM().scratchFile(), "*RecSoundForRecObj_" + std::to_string(i));
      slot.stream->Clear();
    }
    if (slot.soundPart == nullptr) {
      slot.soundPart = MakeClip(*slot.part);
      // A buffer at byte 8820 of 176400 a second starts at 50 ms. Pending sound can put the
      // position below zero; the start is then raised to 1.
      const int64_t ms = format_.nAvgBytesPerSec > 0 ? p * 1000 / format_.nAvgBytesPerSec : 0;
      slot.clips.emplace_back(slot.soundPart, std::max<int64_t>(1, ms));
    }
    slot.collected.insert(slot.collected.end(), data, data + bytes);
  }
}

// --- Clips ---

TObj* TRecSoundForRecF::MakeClip(TObj& recording) const {
  TObj* clip = TObj::CreateChild(recording, "Sound", kindSound, -1);
  clip->scriptData.script = kClipScript;
  ScriptService().CompilePart(*clip, true);
  clip->SetPagePos(0);
  // Clips stand in rows of five, 64 apart.
  const int32_t n = clip->GetNameNumber();
  // Clip 7 gets x = 2 * 64 + 64 = 192 and y = -64.
  clip->x = (n % 5) * 64 + 64;
  clip->y = -(n / 5) * 64;
  clip->anim.mouseModes = 3;
  clip->anim.dragFlags = static_cast<uint8_t>((clip->anim.dragFlags & 0xF0) | 4);
  clip->hidden = true;
  clip->clipToParent = true;
  auto connector = std::make_unique<TConnector>();
  connector->kind = 2;
  connector->owner = clip;
  connector->radius = 10;
  connector->UpdateWorldPos();
  clip->connectors.push_back(std::move(connector));
  if (recording.pages.size() > 1) clip->PlaceOnAllPages();
  return clip;
}

// A part without sound data or a sound file gets nothing written, yet the stream is still emptied
// for the next clip.
void TRecSoundForRecF::FinishClip(Slot& slot) {
  if (slot.soundPart == nullptr) return;
  TSoundObjData* sound = SoundData(*slot.soundPart);
  if (sound && sound->SoundFile && slot.stream) {
    // What the first Reload returns is passed to the second, which must follow the write to meet
    // the new sound.
    const int32_t playing = sound->Reload(0);
    TWaveM::WriteSoundStream(format_, *slot.stream, *sound->SoundFile);
    sound->Reload(playing);
  }
  if (slot.stream) slot.stream->Clear();
  slot.soundPart = nullptr;
}

// A freed entry stays in the list while another slot is in use, because ProcessBuffer names
// streams by index. With slots 0 and 1, freeing 0 leaves both entries; freeing 1 then clears the
// list, which is what NoSlotInUse tests.
void TRecSoundForRecF::FreeSlot(Slot& slot) {
  if (slot.stream) slot.stream->Clear();
  slot = Slot{};
  if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.part != nullptr; }))
    slots_.clear();
}

}  // namespace quillory
