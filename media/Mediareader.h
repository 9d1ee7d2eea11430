// A video or sound file read through FFmpeg for the media import: one video and one sound stream,
// frames in time order scaled bilinearly to a chosen size, and sound as 16-bit PCM of at most two
// channels at the file's own rate. Only the `file` protocol and common audio and video demuxers are
// allowed, so that no playlist, concatenation or stream list can make the reader open other files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/Soundstream.h"

namespace quillory {

class TImg;

class MediaReader {
 public:
  MediaReader();
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // Opens the file at `path`; false when it holds neither a usable video nor a usable sound stream, or
  // when a frame would not fit in memory. An earlier file is closed first.
  bool OpenFile(const std::string& path);
  // The same on `size` bytes at `data`, which must outlive the reader's use of them.
  bool OpenMemory(const uint8_t* data, size_t size);

  bool HasVideo() const { return videoIndex_ >= 0; }
  bool HasSound() const { return soundIndex_ >= 0; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The earliest media time and the end of the file in seconds; both 0 when the length is unknown.
  double Start() const { return start_; }
  double Stop() const { return stop_; }
  // The format of the sound ReadSound delivers.
  const WaveFormat& SoundFormat() const { return soundFormat_; }

  // Back to the beginning of the file; false when the file cannot seek.
  bool Rewind();
  // Decodes the next video frame; its time in seconds in `time`. False at the end or on damage.
  bool NextFrame(double& time);
  // The frame NextFrame decoded last (also after it reached the end), scaled bilinearly onto the whole of
  // `target`; false without one.
  bool TakeFrame(TImg& target);
  // Decodes the next block of sound, appending its PCM to `pcm`, its start in seconds in `time`. False at
  // the end or on damage.
  bool NextSound(std::vector<uint8_t>& pcm, double& time);

  // The largest side a frame may have: that of a part, so that no page is cut.
  static constexpr int32_t kMaxSide = 10000;

 private:
  struct Impl;
  bool Open();
  void Close();

  std::unique_ptr<Impl> impl_;
  int32_t videoIndex_ = -1;
  int32_t soundIndex_ = -1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double start_ = 0;
  double stop_ = 0;
  WaveFormat soundFormat_;
};

}  // namespace quillory
