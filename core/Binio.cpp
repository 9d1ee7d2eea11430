/*
 * Moves bytes between stored structures and memory or files. Scalars and texts all pass through
 * the pointer form of Bytes, which advances the position only after the whole transfer succeeds.
 * Sources and sinks keep no position; reader and writer hand them an absolute offset on each call.
 */
#include "core/Binio.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Sysfile.h"

static_assert(std::endian::native == std::endian::little, "stored forms are read in place");

namespace quillory {

bool MemorySource::ReadAt(uint64_t offset, void* dst, size_t count) const {
  // Subtracting after the first test cannot wrap, while offset + count could. With 10 bytes,
  // offset 8 and count 3, 3 > 2 fails.
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  if (count) std::memcpy(dst, bytes_.data() + offset, count);
  return true;
}

std::optional<FileSource> FileSource::Open(const std::string& path) {
  platform::UniqueFd fd = platform::OpenShared(
      path, platform::FileAccess::Read, platform::FileShare::ReadWrite, platform::FileCreate::OpenExisting);
  if (!fd.valid()) return std::nullopt;
  const uint64_t size = platform::FileSize(fd.get());
  return FileSource(std::move(fd), size);
}

bool FileSource::ReadAt(uint64_t offset, void* dst, size_t count) const {
  return platform::ReadFully(fd_.get(), dst, count, offset);
}

ByteReader::ByteReader(const ByteSource& source, uint64_t start)
    : source_(source), memory_(source.Contiguous()), size_(source.Size()), pos_(start) {
  if (start > size_) Fail(Error::Truncated);
}

void ByteReader::Fail(Error error) {
  // The first error stays, so a later failure cannot hide the original cause.
  if (error_ == Error::None) error_ = error;
}

bool ByteReader::Take(uint64_t count) {
  if (!Ok()) return false;
  if (count > Remaining()) {
    Fail(Error::Truncated);
    return false;
  }
  return true;
}

void ByteReader::Seek(uint64_t pos) {
  if (!Ok()) return;
  if (pos > size_) {
    Fail(Error::Truncated);
    return;
  }
  pos_ = pos;
}

void ByteReader::Skip(uint64_t count) {
  if (Take(count)) pos_ += count;
}

void ByteReader::Bytes(void* dst, size_t count) {
  if (!Take(count)) {
    if (count) std::memset(dst, 0, count);
    return;
  }
  if (memory_) {
    if (count) std::memcpy(dst, memory_ + pos_, count);
  } else if (!source_.ReadAt(pos_, dst, count)) {
    // A failed read may have filled part of dst, so it is cleared again.
    std::memset(dst, 0, count);
    Fail(Error::Io);
    return;
  }
  pos_ += count;
}

std::vector<uint8_t> ByteReader::Bytes(uint64_t count) {
  if (!Take(count)) return {};
  std::vector<uint8_t> out(count);
  Bytes(out.data(), out.size());
  if (!Ok()) return {};
  return out;
}

std::string ByteReader::Text() {
  const int32_t length = I32();
  if (length < 0) Fail(Error::BadLength);
  // After a negative length the reader has already failed, so Take(0) returns false and the string
  // is never sized from it.
  if (!Take(length < 0 ? 0 : static_cast<uint64_t>(length))) return {};
  std::string out(static_cast<size_t>(length), '\0');
  Bytes(out.data(), out.size());
  if (!Ok()) return {};
  return out;
}

uint32_t ByteReader::Count(uint32_t minBytesEach) {
  const int32_t count = I32();
  if (!Ok()) return 0;
  // The product is formed in 64 bits and cannot overflow. A count of 5 at 4 bytes each needs 20
  // left; 19 is damage.
  if (count < 0 || static_cast<uint64_t>(count) * minBytesEach > Remaining()) {
    Fail(Error::BadLength);
    return 0;
  }
  return static_cast<uint32_t>(count);
}

bool VectorSink::WriteAt(uint64_t offset, const void* src, size_t count) {
  if (offset > std::numeric_limits<size_t>::max() - count) return false;
  const size_t end = static_cast<size_t>(offset) + count;
  try {
    // Only grows: rewriting an earlier offset keeps the bytes after it, and a gap left by seeking
    // ahead is filled with zeros.
    if (end > bytes_.size()) bytes_.resize(end);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (count) std::memcpy(bytes_.data() + offset, src, count);
  return true;
}

bool FdSink::WriteAt(uint64_t offset, const void* src, size_t count) {
  return platform::WriteFully(fd_, src, count, offset);
}

void ByteWriter::Bytes(const void* src, size_t count) {
  if (!ok_) return;
  if (!sink_.WriteAt(pos_, src, count)) {
    ok_ = false;
    return;
  }
  pos_ += count;
}

void ByteWriter::Text(std::string_view utf8) {
  // The length prefix is a signed 32-bit value; a longer text fails before any of it is written.
  if (utf8.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    ok_ = false;
    return;
  }
  I32(static_cast<int32_t>(utf8.size()));
  Bytes(utf8.data(), utf8.size());
}

}  // namespace quillory
