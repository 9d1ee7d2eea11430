// The MIDI stream and its synthesizer: FluidSynth with a General MIDI sound font, rendering into the
// program's one sound output. The player queues buffers of 12-byte stream events; the stream plays them
// at their times and tempo as the output asks it for samples, and a thread of its own hands each played
// buffer back through the done callback. The synthesizer line is the stream's own left and right level:
// no system mixer is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillory::platform {

// One stream event as queued, little-endian:
//
//   offset size field
//        0    4 delta     ticks after the event before it
//        4    4 stream id 0
//        8    4 event     bits 24-29 the type (0 short message, 1 tempo), bit 30 a callback mark (ignored);
//                         short message: status | data1 << 8 | data2 << 16; tempo: microseconds per
//                         quarter note in bits 0-23
inline constexpr size_t kMidiEventSize = 12;
inline constexpr uint32_t kMidiEventTempo = 0x01;

// The sound font the programs use.
inline constexpr const char* kGeneralMidiFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

class MidiStream {
 public:
  // Called on the stream's thread with the index given to Queue; never while a stream call of the
  // caller's thread holds the stream's lock.
  using DoneCallback = std::function<void(int32_t buffer)>;
  static constexpr int32_t kMaxLevel = 65535;

  // The synthesizer at `rate` Hz with `soundFont`; none when FluidSynth or the font cannot be loaded.
  // Costs the font's loading (about a second for the General MIDI font).
  static std::unique_ptr<MidiStream> Create(const std::string& soundFont, uint32_t rate);
  ~MidiStream();
  MidiStream(const MidiStream&) = delete;
  MidiStream& operator=(const MidiStream&) = delete;

  // --- the stream (one at a time) ---
  // Opens the stream stopped, 96 ticks per quarter note at 500000 us; false when one is open.
  bool Open(DoneCallback done);
  bool IsOpen() const;
  // Stops and closes; the callback is not called any more.
  void Close();
  // Ticks per quarter note; an SMPTE division (bit 15 set) gives frames per second and ticks per frame.
  void SetTimeDivision(uint16_t division);
  void SetTempo(uint32_t microsecondsPerQuarter);
  // Queues `bytes` of events at `events` (whole events; the caller keeps them in place until the
  // buffer comes back). False without an open stream.
  bool Queue(int32_t buffer, const uint8_t* events, size_t bytes);
  // Plays from where it stands (a new stream starts paused).
  bool Restart();
  void Pause();
  // Every queued buffer comes back at once, the position returns to 0.
  bool Stop();
  // Sounding notes end.
  bool Reset();
  // Blocks until every buffer handed back so far has been through the done callback.
  void WaitIdle();

  // --- the synthesizer line (0..65535 each; 65535 at creation) ---
  void GetLevels(int32_t& left, int32_t& right) const;
  void SetLevels(int32_t left, int32_t right);

  // --- the output ---
  // Plays `frames` stereo frames of the stream and adds what the synthesizer renders to the
  // interleaved 16-bit `block`. Nothing sounds while closed, paused or not started.
  void Render(int16_t* block, int32_t frames);

 private:
  struct Impl;
  explicit MidiStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillory::platform
