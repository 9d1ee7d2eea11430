// The byte stream a stored picture lives in: a named stream of a document container, or memory.
// Reads past the end deliver zeros, writes past the end extend the stream with a zero-filled gap.
#pragma once

#include <cstdint>
#include <vector>

namespace quillory {

class PictureStream {
 public:
  virtual ~PictureStream() = default;
  virtual uint64_t GetSize() = 0;
  // Copies `count` bytes at `offset` into `dst`; bytes past the end read as 0.
  virtual void ReadAt(uint64_t offset, void* dst, uint64_t count) = 0;
  // Writes `count` bytes at `offset`, extending the stream as needed.
  virtual void WriteAt(uint64_t offset, const void* src, uint64_t count) = 0;
  // Shortens the stream; a size not below the current one changes nothing.
  virtual void Truncate(uint64_t size) = 0;
  // Empties the stream; the position becomes 0.
  virtual void Clear() = 0;
  // Where sequential writes (SaveJpegToStream) go.
  virtual uint64_t GetPosition() = 0;
  virtual void SetPosition(uint64_t position) = 0;
};

// A stream in memory (network data, tests).
class MemoryPictureStream final : public PictureStream {
 public:
  MemoryPictureStream() = default;
  explicit MemoryPictureStream(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
  uint64_t GetSize() override { return bytes.size(); }
  void ReadAt(uint64_t offset, void* dst, uint64_t count) override;
  void WriteAt(uint64_t offset, const void* src, uint64_t count) override;
  void Truncate(uint64_t size) override {
    if (size < bytes.size()) bytes.resize(size);
  }
  void Clear() override {
    bytes.clear();
    position = 0;
  }
  uint64_t GetPosition() override { return position; }
  void SetPosition(uint64_t p) override { position = p; }

  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

}  // namespace quillory
