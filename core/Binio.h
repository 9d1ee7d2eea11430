// The little-endian reader and writer through which every stored structure is read and written.
//
// The reader checks each count against what is left before it reads or allocates: a read that would go
// past the end, a negative or oversized length, or an I/O error marks the reader damaged. From then on
// every read returns zero (or empty) and `Ok()` stays false, so a caller can read a whole record and test
// once at the end. The writer likewise remembers its first failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sysfile.h"

namespace quillory {

// Bytes read at absolute offsets: a memory span or an open file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies `count` bytes at `offset` into `dst`; false on an I/O error or a short read.
  virtual bool ReadAt(uint64_t offset, void* dst, size_t count) const = 0;
  // The bytes themselves when they lie in memory, else nullptr.
  virtual const uint8_t* Contiguous() const { return nullptr; }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  explicit MemorySource(std::string_view bytes)
      : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* dst, size_t count) const override;
  const uint8_t* Contiguous() const override { return bytes_.data(); }

 private:
  std::span<const uint8_t> bytes_;
};

// A file opened read-only; its size is taken when it is opened.
class FileSource final : public ByteSource {
 public:
  // Opens `path`; nullopt when it cannot be opened.
  static std::optional<FileSource> Open(const std::string& path);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* dst, size_t count) const override;

 private:
  FileSource(platform::UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  platform::UniqueFd fd_;
  uint64_t size_;
};

class ByteReader {
 public:
  enum class Error { None, Truncated, BadLength, Io };

  explicit ByteReader(const ByteSource& source, uint64_t start = 0);

  bool Ok() const { return error_ == Error::None; }
  Error error() const { return error_; }
  uint64_t Pos() const { return pos_; }
  uint64_t Size() const { return size_; }
  uint64_t Remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  // Moves to an absolute offset; a position past the end is damage.
  void Seek(uint64_t pos);
  void Skip(uint64_t count);
  // Marks the reader damaged from outside, for a value the caller found invalid.
  void Fail(Error error = Error::BadLength);

  int8_t I8() { return Scalar<int8_t>(); }
  uint8_t U8() { return Scalar<uint8_t>(); }
  int16_t I16() { return Scalar<int16_t>(); }
  uint16_t U16() { return Scalar<uint16_t>(); }
  int32_t I32() { return Scalar<int32_t>(); }
  uint32_t U32() { return Scalar<uint32_t>(); }
  int64_t I64() { return Scalar<int64_t>(); }
  uint64_t U64() { return Scalar<uint64_t>(); }
  double F64() { return Scalar<double>(); }

  // Reads `count` bytes into `dst`; on damage fills `dst` with zeros.
  void Bytes(void* dst, size_t count);
  // Reads `count` bytes; empty on damage.
  std::vector<uint8_t> Bytes(uint64_t count);
  // Reads an int32 byte length and that many bytes of UTF-8; a negative length or one beyond what is
  // left is damage.
  std::string Text();
  // Reads an int32 count and checks that `count * minBytesEach` bytes can still follow; returns the
  // count, or 0 with the reader damaged. For lists whose elements are read one by one.
  uint32_t Count(uint32_t minBytesEach);

 private:
  template <class T>
  T Scalar() {
    T value{};
    Bytes(&value, sizeof value);
    return value;  // the platform is little-endian, as the stored forms are
  }
  bool Take(uint64_t count);

  const ByteSource& source_;
  const uint8_t* memory_;
  uint64_t size_;
  uint64_t pos_;
  Error error_ = Error::None;
};

// Where written bytes go: a growing memory buffer or an open file, written at absolute offsets.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False on an I/O error; nothing is promised about the bytes at `offset` then.
  virtual bool WriteAt(uint64_t offset, const void* src, size_t count) = 0;
};

// Grows the vector as needed; running out of memory is a failed write.
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool WriteAt(uint64_t offset, const void* src, size_t count) override;

 private:
  std::vector<uint8_t>& bytes_;
};

// Writes to a descriptor the caller owns.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool WriteAt(uint64_t offset, const void* src, size_t count) override;

 private:
  int fd_;
};

class ByteWriter {
 public:
  explicit ByteWriter(ByteSink& sink, uint64_t start = 0) : sink_(sink), pos_(start) {}

  bool Ok() const { return ok_; }
  uint64_t Pos() const { return pos_; }
  void Seek(uint64_t pos) { pos_ = pos; }

  void I8(int8_t v) { Scalar(v); }
  void U8(uint8_t v) { Scalar(v); }
  void I16(int16_t v) { Scalar(v); }
  void U16(uint16_t v) { Scalar(v); }
  void I32(int32_t v) { Scalar(v); }
  void U32(uint32_t v) { Scalar(v); }
  void I64(int64_t v) { Scalar(v); }
  void U64(uint64_t v) { Scalar(v); }
  void F64(double v) { Scalar(v); }
  void Bytes(const void* src, size_t count);
  void Bytes(std::span<const uint8_t> bytes) { Bytes(bytes.data(), bytes.size()); }
  // Writes the int32 byte length of `utf8`, then its bytes.
  void Text(std::string_view utf8);

 private:
  template <class T>
  void Scalar(T v) {
    Bytes(&v, sizeof v);
  }

  ByteSink& sink_;
  uint64_t pos_;
  bool ok_ = true;
};

}  // namespace quillory
