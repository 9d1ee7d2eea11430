// `RiffAviWriter`: our own RIFF AVI writer. One video stream and an optional PCM sound stream; the
// first RIFF part carries the legacy "idx1" index, and a file that grows past the part limit goes on in
// OpenDML "AVIX" parts, each with standard indexes ("ix00", "ix01") that the header's super indexes
// ("indx") list. Every write is checked; after a failure the writer refuses everything but Finish.
#pragma once

#include <cstdint>
#include <vector>

namespace quillory {

class ByteSink;

// What the stream headers say of the video.
struct AviVideoHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rate = 10;          // frames per second
  uint32_t handler = 0;       // FOURCC of the compressor (strh fccHandler and biCompression); 0: DIB
  int16_t bitsPerPixel = 24;  // of the stored frames
  uint32_t frameBytes = 0;    // biSizeImage and the suggested buffer size
};

// 16-bit PCM.
struct AviSoundHeader {
  int32_t sampleRate = 22050;
  int16_t channels = 1;
};

// One entry of a super index: where a standard index chunk is, its size and the samples it covers.
struct AviSuperEntry {
  uint64_t offset;
  uint32_t size;
  uint32_t duration;
};

class RiffAviWriter {
 public:
  // Past this many bytes a RIFF part is closed and an "AVIX" part begins.
  static constexpr uint64_t kDefaultPartLimit = uint64_t{1} << 30;
  // Room for this many parts per stream in the super indexes.
  static constexpr uint32_t kMaxParts = 256;

  // Writes through `sink` from offset 0; `sound` null: video only. `partLimit` is lowered by tests.
  RiffAviWriter(ByteSink& sink, const AviVideoHeader& video, const AviSoundHeader* sound,
                uint64_t partLimit = kDefaultPartLimit);

  // The headers with room for the super indexes. False on a failed write.
  bool Begin();
  // One frame chunk ("00dc"). False on a failed write or with no room for another part.
  bool AddFrame(const uint8_t* data, uint32_t size, bool keyFrame);
  // One sound chunk ("01wb") of whole sample frames.
  bool AddSound(const uint8_t* data, uint32_t size);
  // Closes the last part, writes its indexes and patches every count and size. False when any write
  // failed (now or before).
  bool Finish();

  bool ok() const { return ok_; }
  uint64_t frames() const { return frames_; }
  uint32_t parts() const { return static_cast<uint32_t>(superIndex_[0].size()); }

 private:
  struct IndexEntry {
    uint64_t offset;  // of the chunk header
    uint32_t size;    // of the chunk data
    bool key;
  };

  bool Write(uint64_t offset, const void* data, size_t size);
  bool Append(const void* data, size_t size);
  bool AppendChunkHeader(uint32_t fourcc, uint32_t size);
  bool AddChunk(int stream, const uint8_t* data, uint32_t size, bool key);
  bool StartPartIfFull(uint64_t nextChunkBytes);
  bool ClosePart();
  bool WriteStandardIndex(int stream);
  bool WriteLegacyIndex();
  std::vector<uint8_t> HeaderBytes() const;

  ByteSink& sink_;
  AviVideoHeader video_;
  bool hasSound_;
  AviSoundHeader sound_;
  uint64_t partLimit_;
  bool ok_ = true;
  bool finished_ = false;
  uint64_t pos_ = 0;
  uint64_t partStart_ = 0;  // offset of the current RIFF header
  uint64_t moviStart_ = 0;  // offset of the current "movi" list header
  uint64_t firstMovi_ = 0;  // the first part's, for "idx1"
  uint64_t frames_ = 0;
  uint64_t soundBlocks_ = 0;  // sample frames written
  uint64_t firstPartFrames_ = 0;
  uint32_t firstRiffSize_ = 4;  // RIFF and "movi" sizes of the first part, known once it is closed
  uint32_t firstMoviSize_ = 4;
  uint32_t maxChunk_[2] = {0, 0};
  std::vector<IndexEntry> partIndex_[2];  // chunks of the current part per stream
  std::vector<IndexEntry> legacyIndex_;   // chunks of the first part, in file order
  std::vector<uint8_t> legacyStream_;     // their streams
  std::vector<AviSuperEntry> superIndex_[2];
  uint64_t partDuration_[2] = {0, 0};
};

}  // namespace quillory
