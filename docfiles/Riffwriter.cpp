#include "docfiles/Riffwriter.h"

#include "core/Binio.h"

namespace quillory {

namespace {

constexpr uint32_t Fourcc(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t kChunkId[2] = {Fourcc("00dc"), Fourcc("01wb")};
constexpr uint32_t kStdIndexId[2] = {Fourcc("ix00"), Fourcc("ix01")};
constexpr uint32_t kKeyFrameFlag = 0x10;       // idx1: AVIIF_KEYFRAME
constexpr uint32_t kDeltaFrameBit = 1u << 31;  // standard index: not a key frame
constexpr uint32_t kSuperIndexBytes = 24 + 16 * RiffAviWriter::kMaxParts;
constexpr char kVideoName[] = "Video Stream.";  // with its terminator: 14 bytes
constexpr char kSoundName[] = "Audio Stream.";

// A chunk of `size` bytes takes this much room with its header and pad byte.
uint64_t ChunkRoom(uint64_t size) { return 8 + size + (size & 1); }

void ChunkHeader(ByteWriter& out, uint32_t fourcc, uint32_t size) {
  out.U32(fourcc);
  out.U32(size);
}

// Main header, 56 bytes:
// | 0 | microseconds per frame | 4 max bytes per second | 8 padding | 12 flags (has index, interleaved) |
// | 16 total frames of the first part | 20 initial frames | 24 streams | 28 suggested buffer |
// | 32 width | 36 height | 40 reserved[4] |
void MainHeader(ByteWriter& out, const AviVideoHeader& v, uint32_t streams, uint64_t firstFrames,
                uint32_t suggested) {
  ChunkHeader(out, Fourcc("avih"), 56);
  out.U32(v.rate > 0 ? 1000000u / uint32_t(v.rate) : 0);
  out.U32(0);
  out.U32(0);
  out.U32(0x10 | 0x100);
  out.U32(uint32_t(std::min<uint64_t>(firstFrames, UINT32_MAX)));
  out.U32(0);
  out.U32(streams);
  out.U32(suggested);
  out.U32(uint32_t(v.width));
  out.U32(uint32_t(v.height));
  for (int i = 0; i < 4; ++i) out.U32(0);
}

// Stream header, 56 bytes: type, handler, flags, priority and language, initial frames, scale, rate,
// start, length, suggested buffer, quality, sample size, frame rectangle (4 x int16).
void StreamHeader(ByteWriter& out, uint32_t type, uint32_t handler, uint32_t rate, uint64_t length,
                  uint32_t suggested, uint32_t sampleSize, int16_t width, int16_t height) {
  ChunkHeader(out, Fourcc("strh"), 56);
  out.U32(type);
  out.U32(handler);
  out.U32(0);
  out.U32(0);
  out.U32(0);
  out.U32(1);
  out.U32(rate);
  out.U32(0);
  out.U32(uint32_t(std::min<uint64_t>(length, UINT32_MAX)));
  out.U32(suggested);
  out.U32(0xFFFFFFFF);
  out.U32(sampleSize);
  out.I16(0);
  out.I16(0);
  out.I16(width);
  out.I16(height);
}

// Super index: 24 bytes of header (entry size in longs, sub type, type 0 = index of indexes, entries in
// use, chunk id, 3 reserved), then kMaxParts entries of offset (64), size, duration.
void SuperIndex(ByteWriter& out, uint32_t chunkId, const std::vector<AviSuperEntry>& entries) {
  ChunkHeader(out, Fourcc("indx"), kSuperIndexBytes);
  out.U16(4);
  out.U8(0);
  out.U8(0);
  out.U32(uint32_t(entries.size()));
  out.U32(chunkId);
  for (int i = 0; i < 3; ++i) out.U32(0);
  for (uint32_t i = 0; i < RiffAviWriter::kMaxParts; ++i) {
    const AviSuperEntry e = i < entries.size() ? entries[i] : AviSuperEntry{0, 0, 0};
    out.U64(e.offset);
    out.U32(e.size);
    out.U32(e.duration);
  }
}

void StreamName(ByteWriter& out, const char (&name)[14]) {
  ChunkHeader(out, Fourcc("strn"), sizeof name);
  out.Bytes(name, sizeof name);
}

}  // namespace

RiffAviWriter::RiffAviWriter(ByteSink& sink, const AviVideoHeader& video, const AviSoundHeader* sound,
                             uint64_t partLimit)
    : sink_(sink), video_(video), hasSound_(sound != nullptr), partLimit_(partLimit) {
  if (sound) sound_ = *sound;
}

bool RiffAviWriter::Write(uint64_t offset, const void* data, size_t size) {
  if (ok_ && !sink_.WriteAt(offset, data, size)) ok_ = false;
  return ok_;
}

bool RiffAviWriter::Append(const void* data, size_t size) {
  if (!Write(pos_, data, size)) return false;
  pos_ += size;
  return true;
}

bool RiffAviWriter::AppendChunkHeader(uint32_t fourcc, uint32_t size) {
  const uint32_t header[2] = {fourcc, size};
  return Append(header, sizeof header);
}

std::vector<uint8_t> RiffAviWriter::HeaderBytes() const {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  const uint32_t streams = hasSound_ ? 2 : 1;
  const uint32_t strlVideo = 4 + 64 + 48 + 8 + kSuperIndexBytes + 22;
  const uint32_t strlSound = 4 + 64 + 26 + 8 + kSuperIndexBytes + 22;
  const uint32_t hdrl = 4 + 64 + 8 + strlVideo + (hasSound_ ? 8 + strlSound : 0) + 8 + 4 + 256;
  ChunkHeader(out, Fourcc("RIFF"), firstRiffSize_);
  out.U32(Fourcc("AVI "));
  ChunkHeader(out, Fourcc("LIST"), hdrl);
  out.U32(Fourcc("hdrl"));
  MainHeader(out, video_, streams, firstPartFrames_, std::max(maxChunk_[0], maxChunk_[1]));

  ChunkHeader(out, Fourcc("LIST"), strlVideo);
  out.U32(Fourcc("strl"));
  StreamHeader(out, Fourcc("vids"), video_.handler, uint32_t(video_.rate), frames_, maxChunk_[0], 0,
               int16_t(video_.width), int16_t(video_.height));
  // BITMAPINFOHEADER: size, width, height (bottom-up), planes, bits, compression, image size,
  // resolution x and y, colours used and important.
  ChunkHeader(out, Fourcc("strf"), 40);
  out.U32(40);
  out.I32(video_.width);
  out.I32(video_.height);
  out.U16(1);
  out.U16(uint16_t(video_.bitsPerPixel));
  out.U32(video_.handler);
  out.U32(video_.frameBytes);
  for (int i = 0; i < 4; ++i) out.U32(0);
  SuperIndex(out, kChunkId[0], superIndex_[0]);
  StreamName(out, kVideoName);

  if (hasSound_) {
    const uint16_t block = uint16_t(sound_.channels * 2);
    ChunkHeader(out, Fourcc("LIST"), strlSound);
    out.U32(Fourcc("strl"));
    StreamHeader(out, Fourcc("auds"), 0, uint32_t(sound_.sampleRate), soundBlocks_, maxChunk_[1], block, 0,
                 0);
    // WAVEFORMATEX: PCM, channels, rate, bytes per second, block, bits, no extra bytes.
    ChunkHeader(out, Fourcc("strf"), 18);
    out.U16(1);
    out.U16(uint16_t(sound_.channels));
    out.U32(uint32_t(sound_.sampleRate));
    out.U32(uint32_t(sound_.sampleRate) * block);
    out.U16(block);
    out.U16(16);
    out.U16(0);
    SuperIndex(out, kChunkId[1], superIndex_[1]);
    StreamName(out, kSoundName);
  }

  // OpenDML extended header: the frames of all parts, then 244 reserved bytes.
  ChunkHeader(out, Fourcc("LIST"), 4 + 256);
  out.U32(Fourcc("odml"));
  ChunkHeader(out, Fourcc("dmlh"), 248);
  out.U32(uint32_t(std::min<uint64_t>(frames_, UINT32_MAX)));
  for (int i = 0; i < 61; ++i) out.U32(0);

  ChunkHeader(out, Fourcc("LIST"), firstMoviSize_);
  out.U32(Fourcc("movi"));
  if (!out.Ok()) bytes.clear();
  return bytes;
}

bool RiffAviWriter::Begin() {
  const std::vector<uint8_t> header = HeaderBytes();
  if (header.empty()) ok_ = false;
  if (!Append(header.data(), header.size())) return false;
  partStart_ = 0;
  moviStart_ = firstMovi_ = header.size() - 12;
  return true;
}

bool RiffAviWriter::AddFrame(const uint8_t* data, uint32_t size, bool keyFrame) {
  if (!AddChunk(0, data, size, keyFrame)) return false;
  ++frames_;
  return true;
}

bool RiffAviWriter::AddSound(const uint8_t* data, uint32_t size) {
  const uint32_t block = uint32_t(sound_.channels) * 2;
  if (!hasSound_ || size % block != 0) return ok_ = false;
  if (!AddChunk(1, data, size, true)) return false;
  soundBlocks_ += size / block;
  return true;
}

bool RiffAviWriter::AddChunk(int stream, const uint8_t* data, uint32_t size, bool key) {
  if (finished_ || !StartPartIfFull(ChunkRoom(size))) return ok_ = false;
  const uint64_t at = pos_;
  if (!AppendChunkHeader(kChunkId[stream], size) || !Append(data, size)) return false;
  if (size & 1) {
    const uint8_t pad = 0;
    if (!Append(&pad, 1)) return false;
  }
  partIndex_[stream].push_back({at, size, key});
  if (partStart_ == 0) {
    legacyIndex_.push_back({at, size, key});
    legacyStream_.push_back(uint8_t(stream));
  }
  maxChunk_[stream] = std::max(maxChunk_[stream], size);
  partDuration_[stream] += stream == 0 ? 1 : size / (uint32_t(sound_.channels) * 2);
  return true;
}

bool RiffAviWriter::StartPartIfFull(uint64_t nextChunkBytes) {
  // Room for the chunk, both standard indexes and, in the first part, the legacy index.
  const uint64_t entries = partIndex_[0].size() + partIndex_[1].size() + 1;
  const uint64_t indexes = 2 * 32 + entries * 8 + (partStart_ == 0 ? 8 + entries * 16 : 0);
  if (entries == 1 || pos_ - partStart_ + nextChunkBytes + indexes <= partLimit_) return ok_;
  if (superIndex_[0].size() + 1 >= kMaxParts || superIndex_[1].size() + 1 >= kMaxParts) return ok_ = false;
  if (!ClosePart()) return false;
  partStart_ = pos_;
  const uint32_t header[5] = {Fourcc("RIFF"), 0, Fourcc("AVIX"), Fourcc("LIST"), 0};
  if (!Append(header, sizeof header)) return false;
  moviStart_ = pos_ - 8;
  const uint32_t movi = Fourcc("movi");
  return Append(&movi, 4);
}

// Standard index: fourcc, size, then entry size in longs (2), sub type 0, type 1 (index of chunks),
// entries in use, chunk id, base offset (64), reserved; then per chunk the data offset from the base
// and the size (top bit set for a delta frame).
bool RiffAviWriter::WriteStandardIndex(int stream) {
  std::vector<IndexEntry>& chunks = partIndex_[stream];
  if (chunks.empty()) return ok_;
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  const uint32_t size = 24 + 8 * uint32_t(chunks.size());
  ChunkHeader(out, kStdIndexId[stream], size);
  out.U16(2);
  out.U8(0);
  out.U8(1);
  out.U32(uint32_t(chunks.size()));
  out.U32(kChunkId[stream]);
  out.U64(partStart_);
  out.U32(0);
  for (const IndexEntry& c : chunks) {
    out.U32(uint32_t(c.offset + 8 - partStart_));
    out.U32(c.size | (c.key ? 0 : kDeltaFrameBit));
  }
  if (!out.Ok()) return ok_ = false;
  superIndex_[stream].push_back({pos_, uint32_t(bytes.size()), uint32_t(partDuration_[stream])});
  chunks.clear();
  partDuration_[stream] = 0;
  return Append(bytes.data(), bytes.size());
}

// Legacy index: per chunk of the first part its id, flags, offset of its header from the "movi"
// fourcc, and size.
bool RiffAviWriter::WriteLegacyIndex() {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  ChunkHeader(out, Fourcc("idx1"), uint32_t(legacyIndex_.size() * 16));
  for (size_t i = 0; i < legacyIndex_.size(); ++i) {
    const IndexEntry& c = legacyIndex_[i];
    out.U32(kChunkId[legacyStream_[i]]);
    out.U32(c.key ? kKeyFrameFlag : 0);
    out.U32(uint32_t(c.offset - (firstMovi_ + 8)));
    out.U32(c.size);
  }
  if (!out.Ok()) return ok_ = false;
  legacyIndex_.clear();
  legacyIndex_.shrink_to_fit();
  return Append(bytes.data(), bytes.size());
}

bool RiffAviWriter::ClosePart() {
  if (!WriteStandardIndex(0) || !WriteStandardIndex(1)) return false;
  const uint32_t moviSize = uint32_t(pos_ - moviStart_ - 8);
  if (partStart_ == 0) {
    firstPartFrames_ = frames_;
    firstMoviSize_ = moviSize;
    if (!WriteLegacyIndex()) return false;
    firstRiffSize_ = uint32_t(pos_ - 8);
    return ok_;
  }
  const uint32_t riffSize = uint32_t(pos_ - partStart_ - 8);
  return Write(partStart_ + 4, &riffSize, 4) && Write(moviStart_ + 4, &moviSize, 4);
}

bool RiffAviWriter::Finish() {
  if (finished_) return ok_;
  finished_ = true;
  if (!ClosePart()) return false;
  const std::vector<uint8_t> header = HeaderBytes();
  if (header.empty()) return ok_ = false;
  return Write(0, header.data(), header.size());
}

}  // namespace quillory
