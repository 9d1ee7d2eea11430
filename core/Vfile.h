// `TVFile`: a named, seekable byte stream inside a container, created for one access and freed after it.
// Its bytes are the runs of the container's directory entry; writes are copy-on-write into 4 KB blocks
// of the work file, so the base file is never written here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Binio.h"
#include "core/Pfile.h"

namespace quillory {

struct PageSpan;

// One byte range of a gathered read: `count` bytes from stream position `position` into `dst`; `ok` tells
// how its read went.
struct ReadRange {
  int64_t position = 0;
  int64_t count = 0;
  void* dst = nullptr;
  bool ok = true;
};

class TVFile {
 public:
  static constexpr int64_t kMaxSize = 0x7FFFFFFF;

  // Binds to the entry `name` of `owner`, entering it empty when missing; position 0.
  TVFile(TPFile* owner, const std::string& name);
  // Binds to the entry `name` of `owner` when the directory holds it: one look-up where asking first
  // and binding then take two. None, with nothing entered, when it is missing.
  static std::optional<TVFile> OpenExisting(TPFile* owner, const std::string& name);

  // True when the directory's entry `name` holds this stream's runs.
  bool IsNamed(const std::string& name) const;
  const std::string& name() const { return name_; }
  TPFile* owner() const { return owner_; }
  // Changes whenever the stream's bytes may have changed (a write, a resize, a rename); no other state
  // of any stream shares it, so it identifies what a copy of the bytes was taken from.
  uint64_t ContentStamp() const { return list_->generation; }
  // The stream size; 0 for a deleted stream. A stream with no runs also sets the position to 0.
  int64_t GetSize();
  // Sets the position; any value, also beyond the end.
  TVFile& Seek(int64_t position);
  int64_t Position() const { return position_; }
  // Shortens the stream to `newSize`; a size not below the current one changes nothing.
  void Truncate(int64_t newSize);
  // Empties the stream and frees its work blocks; position 0. The entry stays.
  void Clear();
  // The whole stream from offset 0. Nothing when the stream is larger than its container's files can
  // hold (a damaged directory), when memory for it runs out or when a read fails; the position is then
  // undefined.
  std::optional<std::vector<uint8_t>> ReadWhole();

  // Reads `count` bytes at the position and advances it; bytes past the end read as 0, a deleted
  // stream reads zeros. False on an I/O error of the files (the buffer is then zero from the failure
  // on).
  bool Read(void* buffer, int64_t count);
  // Reads every range as Read would, one after another, leaving the position after the last; the bytes
  // are copied on the row workers when they are many, so the ranges' buffers must not overlap. Each
  // range's `ok` is Read's result for it.
  void ReadMany(std::span<ReadRange> ranges);
  // Writes `count` bytes at the position and advances it; writing past the end extends the stream
  // with a zero gap. A deleted stream takes nothing. False when the work file could not take the bytes
  // (the runs are left consistent; part of the bytes may be written).
  bool Write(const void* buffer, int64_t count);

  char ReadChar() { return Scalar<char>(); }
  void WriteChar(char v) { Write(&v, 1); }
  uint8_t ReadByte() { return Scalar<uint8_t>(); }
  void WriteByte(uint8_t v) { Write(&v, 1); }
  uint32_t ReadDword() { return Scalar<uint32_t>(); }
  void WriteDword(uint32_t v) { Write(&v, 4); }
  int32_t ReadInt() { return Scalar<int32_t>(); }
  void WriteInt(int32_t v) { Write(&v, 4); }
  double ReadDouble() { return Scalar<double>(); }
  void WriteDouble(double v) { Write(&v, 8); }
  // Rectangle as left, top, right, bottom.
  std::array<int32_t, 4> ReadRect() { return Scalar<std::array<int32_t, 4>>(); }
  void WriteRect(const std::array<int32_t, 4>& r) { Write(r.data(), 16); }

  // Writes the int32 byte length of `utf8`, then its bytes.
  void WriteString(const std::string& utf8);
  // Reads a stream text (core/Storedtext.h): UTF-8, UTF-16 or the legacy scrambled form, returned as
  // UTF-8. Bytes past the end read as zeros.
  std::string ReadString();
  // Reads a text of older documents (core/Storedtext.h): 1..0xFFFFF bytes of system-code-page text,
  // or a UTF-16 or legacy text as ReadString reads them.
  std::string ReadAnsiString();

  // Clears `dest`, copies all bytes into it from its position 0; false on an I/O error.
  bool CopyTo(TVFile* dest);
  // True when `other` has the same size and bytes.
  bool Equals(TVFile* other);
  // True when the stream's bytes equal the first GetSize() bytes of `memory` (which holds that many).
  bool EqualsBuffer(const uint8_t* memory);
  // Appends a whole disk file at the position; "ﾌｧｲﾙが読めません。" + path when it cannot be read and
  // `showError` is set.
  bool ImportFile(const std::string& path, bool showError);
  // Writes the whole stream to a disk file, beside it and renamed over it once complete, so a failure
  // leaves an old file of that name as it was; "ﾌｧｲﾙに書けません。" + path when that fails and
  // `showError` is set.
  bool ExportFile(const std::string& path, bool showError);

  // The first free block of the bitmap from the word that holds `hint` on, now taken; -1 when the work
  // file is full.
  static int32_t AllocBlockFrom(std::vector<uint32_t>& bitmap, int32_t hint);

 private:
  TVFile(TPFile* owner, const std::string& name, ExtentListPtr list);
  template <class T>
  T Scalar() {
    T v{};
    Read(&v, sizeof v);
    return v;
  }
  bool Deleted() const { return list_->deleted; }
  void Sync();
  void RebuildOffsets(size_t from);
  size_t FindExtent(int64_t position);
  int64_t RunStart(size_t i) const { return ends_[i] - Magnitude(list_->runs[i].length); }
  static int64_t Magnitude(int32_t length) { return length < 0 ? -int64_t{length} : length; }
  // The file handle and file offset of byte `from` of the run; handle -1 when its file is not open.
  std::pair<int, uint32_t> RunPlace(const Extent& run, int64_t from) const;
  // Hands the runs under the `left` bytes from stream position p to `part(run, from, dst, n)` in turn,
  // the stream's end ending them; `left` and `out` then tell what lies past it. False when a part failed
  // (`left` and `out` then at that run).
  template <class Part>
  bool ForRuns(int64_t p, int64_t& left, uint8_t*& out, const Part& part);
  bool ReadRun(const Extent& run, int64_t from, void* dst, int64_t n);
  bool GatherRange(const ReadRange& range, std::vector<PageSpan>& spans);
  bool GatherRun(const Extent& run, int64_t from, uint8_t* dst, int64_t n, std::vector<PageSpan>& spans);
  bool WriteBlock(int32_t offset, const void* src, int64_t n);
  bool WriteBytesOrZeros(int32_t offset, const uint8_t* src, int64_t n);
  void FreeBlock(int32_t offset);
  bool JoinFollowing(size_t i);
  int64_t WriteIntoWorkRun(size_t i, int64_t p, const uint8_t* src, int64_t c, bool* ok);
  int64_t WriteIntoBaseRun(size_t i, int64_t p, const uint8_t* src, int64_t c, bool* ok);
  bool Append(const uint8_t* src, int64_t c);
  void Changed(size_t from);

  int32_t cursor_ = 0;
  ExtentListPtr list_;
  std::vector<int64_t> ends_;
  uint64_t generation_ = 0;
  int64_t position_ = 0;
  TPFile* owner_;
  std::string name_;
};

// A stream seen as a ByteSource and ByteSink, so ByteReader and ByteWriter run over it. Reads past the
// end fail here (the reader's own rule), unlike TVFile::Read.
class VFileBytes final : public ByteSource, public ByteSink {
 public:
  explicit VFileBytes(TVFile& file) : file_(&file) {}
  uint64_t Size() const override { return static_cast<uint64_t>(file_->GetSize()); }
  bool ReadAt(uint64_t offset, void* dst, size_t count) const override;
  bool WriteAt(uint64_t offset, const void* src, size_t count) override;

 private:
  TVFile* file_;
};

// A stream rewritten with new bytes as a ByteSink that changes it only where they differ from the bytes
// it holds: writes are compared with them up to the first difference, where the stream is cut and the
// rest written anew. A stream given the bytes it already holds is never changed (its container blocks
// stay as they are). The writer must give every byte from offset 0 to its end, as a fresh stream needs.
class VFileUpdate final : public ByteSink {
 public:
  explicit VFileUpdate(TVFile& file);
  bool WriteAt(uint64_t offset, const void* src, size_t count) override;
  // Cuts off what the stream held beyond the last byte written. True when the stream changed.
  bool Finish();

 private:
  // Compares [offset, offset + count) with the held bytes; the offset of the first difference, or the
  // end when they are equal. Reading the held bytes fails as a difference.
  uint64_t FirstDifference(uint64_t offset, const uint8_t* src, size_t count);

  TVFile* file_;
  uint64_t heldSize_;
  uint64_t writeFrom_;  // from here on the new bytes are written without comparing
  uint64_t end_ = 0;    // the end of the bytes written so far
  bool changed_ = false;
  std::vector<uint8_t> window_;  // held bytes from windowStart_ on
  uint64_t windowStart_ = 0;
};

}  // namespace quillory
