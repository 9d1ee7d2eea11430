// `TMidiM`: the one MIDI player of the process. It converts a Standard MIDI File, event by event and
// track by track, into 12-byte stream events in 8 buffers of 4096 bytes kept queued at the MIDI stream
// (platform/Midistream.h); the stream hands each played buffer back on its own thread, where the
// converter refills it. Volume is the stream's synthesizer line.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "media/Services.h"

class QTimer;

namespace quillory {

namespace platform {
class MidiStream;
}

// One stream buffer: its 4096 event bytes and conversion fields (start offset 0, maximum 4096).
struct MidiBuffer {
  static constexpr int32_t kSize = 4096;
  std::array<uint8_t, kSize> data{};
  int32_t filled = 0;
  uint32_t firstTick = 0;
  bool timeUp = false;

  void Reset() {
    filled = 0;
    firstTick = 0;
    timeUp = false;
  }
};

// The converter from a Standard MIDI File in memory to stream events.
class SmfConverter {
 public:
  enum Result : int32_t {
    kFilled = 0,
    kEndOfPiece = -103,
    kCorruptBefore = -102,
    kCorruptNow = -101,
    kError = 1
  };

  // Reads the header and the track table. False, with nothing kept, when the bytes are no Standard
  // MIDI File: a wrong tag, a header shorter than 6, a track count or track lengths the file cannot
  // hold, division 0. The converter reads `file` until Release; the caller keeps it alive.
  bool Open(std::span<const uint8_t> file);
  void Release();
  bool IsOpen() const { return !tracks_.empty(); }

  // Fills `buffer` (reset by the caller) from the current place; with `first` from the start of the
  // piece. With `loop` the tracks are rewound at the end of the piece.
  int32_t ConvertToBuffer(bool first, MidiBuffer& buffer, bool loop);

  uint16_t division() const { return division_; }
  uint16_t format() const { return format_; }
  size_t trackCount() const { return tracks_.size(); }
  // Microseconds per quarter note from the last tempo event converted; 500000 before any.
  uint32_t fileTempo() const { return fileTempo_.load(); }
  // The tempo percentage the player applies; tempo events are scaled by it.
  std::atomic<int32_t> appliedPercent{100};

 private:
  struct Track {
    size_t offset = 0;  // of its data in the file
    size_t length = 0;  // bytes of it inside the file
    size_t pos = 0;     // the next byte, from offset
    uint32_t nextTick = 0;
    uint8_t runningStatus = 0;
    bool ended = false;
  };
  struct Event {
    uint32_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t length = 0;
    std::array<uint8_t, 3> head{};  // the first bytes of a meta event's data (a tempo's three)
  };
  enum class Added { Accepted, Full };

  void Rewind(Track& track);
  bool ReadByte(Track& track, uint8_t& byte);
  bool ReadNumber(Track& track, uint32_t& value);
  // Reads the track's next event into `event`; false on damaged bytes (the track is then ended).
  bool ReadEvent(Track& track, Event& event);
  Added AddEvent(const Event& event, MidiBuffer& buffer);
  void SetTickLimit();

  std::span<const uint8_t> file_;
  uint16_t format_ = 0;
  uint16_t division_ = 0;
  std::vector<Track> tracks_;
  uint32_t currentTick_ = 0;  // the tick of the last event written
  bool allEnded_ = false;
  bool corrupt_ = false;
  bool pending_ = false;
  bool wroteSinceRewind_ = false;
  Event pendingEvent_;
  std::atomic<uint32_t> fileTempo_{500000};
  uint32_t tickLimit_ = 0;
};

class TMidiM final : public MidiPlayer {
 public:
  static constexpr int32_t kBuffers = 8;
  enum State : int32_t { kPlaying = 0, kStopping = 100, kFinished = 200, kDraining = 300 };

  // Plays through `stream` (none: nothing ever plays), which outlives the player, rendering into the
  // sound output's voice while the player lives.
  explicit TMidiM(platform::MidiStream* stream);
  ~TMidiM() override;
  TMidiM(const TMidiM&) = delete;
  TMidiM& operator=(const TMidiM&) = delete;

  void OpenDevice();
  void Play(TObj& part, const std::vector<uint8_t>& data) override;
  void Stop() override;
  void Pause(bool pause);
  void CloseStream();
  void SetTempo(int32_t percent) override;
  // SetTempo with the percentage last asked for, so that the run speed applies once.
  void ReapplyTempo();
  void SetVolume(int32_t left, int32_t right) override;
  // Every 100 ms while a piece plays: the playing part's tempo and volumes; a piece that has ended
  // is stopped and its stream closed here, on the user-interface thread.
  void MidiModuleTimerTimer();

  bool IsPlaying() override { return Playing; }
  const std::vector<uint8_t>* PlayData() override { return PlayData_; }
  void SetLoop(bool loop) override { Loop = loop; }
  MidiPlacement FromPart(const TObj& part) override;

  QTimer& MidiModuleTimer() { return *midiModuleTimer_; }
  platform::MidiStream* stream() { return stream_; }
  int32_t state() const { return state_.load(); }
  bool buffersSetUp() const { return buffersSetUp_; }
  // Buffers of the last piece the stream has not handed back.
  int32_t buffersWithStream() const { return queued_ - returned_; }
  int32_t appliedTempoPercent() const { return appliedTempo_; }
  int32_t fileTempo() const { return converter_.fileTempo(); }

  const std::vector<uint8_t>* PlayData_ = nullptr;
  std::atomic<bool> Playing{false};
  std::atomic<bool> Loop{true};
  int32_t RequestVolumeL = -1;
  int32_t RequestVolumeR = -1;
  int32_t AppliedVolumeL = -1;
  int32_t AppliedVolumeR = -1;
  int32_t BaseLevel = 0;
  int32_t TempoPercent = 0;
  TObj* PlayingPart = nullptr;

 private:
  bool SetUpBuffers();
  void ReleaseBuffers();
  // The stream callback (the stream's thread): a buffer came back.
  void StreamDone();
  void Finish();  // every buffer is back: state 200 and the event
  bool WaitForReturn();

  platform::MidiStream* stream_;
  std::unique_ptr<QTimer> midiModuleTimer_;
  std::mutex lock_;  // the converter and the buffers
  SmfConverter converter_;
  std::unique_ptr<std::array<MidiBuffer, kBuffers>> buffers_;
  std::atomic<int32_t> state_{kPlaying};
  std::atomic<int32_t> returned_{0};
  std::atomic<int32_t> queued_{0};  // buffers in circulation
  std::atomic<int32_t> index_{0};
  std::atomic<bool> headersPrepared_{false};
  bool buffersSetUp_ = false;
  bool paused_ = false;
  int32_t appliedTempo_ = 100;
  int32_t requestedTempo_ = 100;
  int32_t initialLevelL_ = -1;
  int32_t initialLevelR_ = -1;
  // "Wait For MIDI Buffer Return": set by the callback, reset by the wait that sees it.
  std::mutex eventLock_;
  std::condition_variable eventWake_;
  bool eventSet_ = false;
};

// `MidiM2`: the installed player; none until one is made.
TMidiM* MidiM2();
// The player over FluidSynth with the General MIDI font, made on first use; none without them.
TMidiM* MakeMidiM2();
// Installs a player the caller owns (tests); null goes back to the one made here.
void InstallMidiM(TMidiM* player);
// Frees the player made here (shut-down).
void FreeMidiM2();

}  // namespace quillory
