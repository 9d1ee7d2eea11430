// Reading and writing the NetImageData block.
#include "board/Netimage.h"

#include <cmath>
#include <limits>
#include <new>

#include "core/Binio.h"

namespace quillory {

namespace {

// Five doubles of 8 bytes. The parent keyframe below takes three doubles, 24 bytes, and the child
// keyframe seven, 56 bytes; the reader and the writer must keep to the same counts.
constexpr uint64_t kTrailerSize = 40;
constexpr uint64_t kParentKeyframeSize = 24;
constexpr uint64_t kChildKeyframeSize = 56;

// A length stored as a double: finite, within 0..limit, truncated.
std::optional<uint64_t> StoredLength(double v, uint64_t limit) {
  // The range is tested before the cast, because converting a double that does not fit the integer
  // type is undefined. A stored 40.9 becomes 40.
  if (!std::isfinite(v) || v < 0 || v > static_cast<double>(limit)) return std::nullopt;
  return static_cast<uint64_t>(v);
}

// A page ID or child number stored as a double: it must be finite and fit an int32 before it is
// truncated; a damaged reader gives nothing.
std::optional<int32_t> StoredInt(ByteReader& in) {
  const double v = in.F64();
  if (!in.Ok() || !std::isfinite(v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

// A coordinate, scale or angle: any finite double.
bool ReadFinite(ByteReader& in, double& out) {
  out = in.F64();
  return in.Ok() && std::isfinite(out);
}

// Hands out the next count bytes as a view and moves `at` past them. subspan does not check its
// bounds, so the caller must have made sure that at + count lies within the block.
std::span<const uint8_t> Take(std::span<const uint8_t> block, uint64_t& at, uint64_t count) {
  const std::span<const uint8_t> part = block.subspan(at, count);
  at += count;
  return part;
}

bool ReadParentKeyframes(ByteReader& in, uint64_t count, std::vector<NetParentKeyframe>& out) {
  out.resize(count);
  for (NetParentKeyframe& k : out) {
    const std::optional<int32_t> id = StoredInt(in);
    if (!id || !ReadFinite(in, k.scaleX) || !ReadFinite(in, k.scaleY)) return false;
    k.pageId = *id;
  }
  return true;
}

bool ReadChildKeyframes(ByteReader& in, uint64_t count, std::vector<NetChildKeyframe>& out) {
  out.resize(count);
  for (NetChildKeyframe& k : out) {
    const std::optional<int32_t> id = StoredInt(in);
    const std::optional<int32_t> child = StoredInt(in);
    if (!id || !child) return false;
    for (double* v : {&k.x, &k.y, &k.scaleX, &k.scaleY, &k.angle})
      if (!ReadFinite(in, *v)) return false;
    k.pageId = *id;
    k.child = *child;
  }
  return true;
}

// The names of field 5, each ended by ",".
std::vector<std::string> SplitNames(std::span<const uint8_t> field) {
  // An empty name between two commas is kept, so that child numbers still point at the right
  // entry: "a,,b," gives "a", "" and "b". A last name without its comma counts too, and an empty
  // field gives no names.
  std::vector<std::string> names;
  std::string current;
  for (uint8_t c : field) {
    if (c == ',') {
      names.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(c);
    }
  }
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

std::optional<NetImageData> ReadFull(std::span<const uint8_t> block) {
  const uint64_t size = block.size();
  // Tested before the subtraction below, which is unsigned and would wrap round for a shorter
  // block.
  if (size < kTrailerSize) return std::nullopt;
  const MemorySource source(block);
  // The trailer is read first, since the fields before it cannot be found without its lengths.
  ByteReader trailer(source, size - kTrailerSize);
  const double storedD = trailer.F64(), storedE = trailer.F64(), storedK = trailer.F64();
  NetImageData data;
  if (!ReadFinite(trailer, data.scaleX) || !ReadFinite(trailer, data.scaleY)) return std::nullopt;
  const uint64_t room = size - kTrailerSize;
  const std::optional<uint64_t> d = StoredLength(storedD, room);
  const std::optional<uint64_t> e = StoredLength(storedE, room);
  const std::optional<uint64_t> k = StoredLength(storedK, room);
  // The 4 is the names length field. Each length is at most room by now, so the sum cannot
  // overflow, and the Take calls below stay within the block.
  if (!d || !e || !k || *k % kParentKeyframeSize != 0 || *d + *e + *k + 4 > room) return std::nullopt;

  uint64_t at = 0;
  data.look = Take(block, at, *d);
  data.text = Take(block, at, *e);
  ByteReader in(source, at);
  if (!ReadParentKeyframes(in, *k / kParentKeyframeSize, data.parentKeyframes)) return std::nullopt;
  const int32_t n = in.I32();
  if (!in.Ok() || n < 0 || static_cast<uint64_t>(n) > room - in.Pos()) return std::nullopt;
  at = in.Pos();
  data.childNames = SplitNames(Take(block, at, static_cast<uint64_t>(n)));
  // The child keyframes have no stored length; they are whatever lies between the names and the
  // trailer. With d = 100, e = 0, k = 48 and n = 4, a block of 252 bytes has room 212, the names
  // end at 156, and the remaining 56 bytes are one keyframe.
  const uint64_t rest = room - at;
  if (rest % kChildKeyframeSize != 0) return std::nullopt;
  in.Seek(at);
  if (!ReadChildKeyframes(in, rest / kChildKeyframeSize, data.childKeyframes)) return std::nullopt;
  return data;
}

}  // namespace

// The order of the calls is the format, and ReadFull depends on it. The trailer goes last and
// repeats the sizes of the first three fields in bytes, not in entries.
void WriteNetImageData(const NetImageData& data, ByteWriter& out) {
  out.Bytes(data.look);
  out.Bytes(data.text);
  for (const NetParentKeyframe& k : data.parentKeyframes) {
    out.F64(k.pageId);
    out.F64(k.scaleX);
    out.F64(k.scaleY);
  }
  std::string names;
  for (const std::string& name : data.childNames) names += name + ",";
  out.I32(static_cast<int32_t>(names.size()));
  out.Bytes(names.data(), names.size());
  for (const NetChildKeyframe& k : data.childKeyframes)
    for (double v : {double(k.pageId), double(k.child), k.x, k.y, k.scaleX, k.scaleY, k.angle}) out.F64(v);
  out.F64(static_cast<double>(data.look.size()));
  out.F64(static_cast<double>(data.text.size()));
  out.F64(static_cast<double>(data.parentKeyframes.size() * kParentKeyframeSize));
  out.F64(data.scaleX);
  out.F64(data.scaleY);
}

std::optional<NetImageData> ReadNetImageData(std::span<const uint8_t> block) {
  // The lists are bounded by the block, which is already in memory; running out is still a refusal.
  try {
    return ReadFull(block);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<NetImageShort> ReadNetImageShort(std::span<const uint8_t> block) {
  // Keeps the start position of the scales from wrapping below zero.
  if (block.size() < 16) return std::nullopt;
  const MemorySource source(block);
  ByteReader in(source, block.size() - 16);
  NetImageShort data;
  data.look = block;
  if (!ReadFinite(in, data.scaleX) || !ReadFinite(in, data.scaleY)) return std::nullopt;
  return data;
}

}  // namespace quillory
