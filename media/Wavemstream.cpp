// The SoundStream writer, the WAV import and the decoding back to plain PCM.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/Binio.h"
#include "core/Vfile.h"
#include "media/Soundcompress.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// The most plain PCM a SoundStream holds: the stream's size limit less the header.
constexpr int64_t kMaxPcmBytes = TVFile::kMaxSize - SoundHeader::kSize;

// --- RIFF chunks ---

struct Chunk {
  uint64_t body = 0;  // offset of the chunk's bytes in the file
  uint64_t size = 0;  // as the chunk header declares it
};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The first chunk `id` (with the form type `form` in its first four bytes, when given) among the
// chunks from `at` up to `end`. Chunk bodies are padded to an even length.
std::optional<Chunk> FindChunk(const ByteSource& file, uint64_t at, uint64_t end, const char* id,
                               const char* form = nullptr) {
  while (end >= 8 && at <= end - 8) {
    uint8_t head[12] = {};
    if (!file.ReadAt(at, head, 8)) return std::nullopt;
    const Chunk chunk{at + 8, Le32(head + 4)};
    if (std::memcmp(head, id, 4) == 0) {
      if (!form) return chunk;
      if (chunk.body + 4 <= end && file.ReadAt(chunk.body, head + 8, 4) &&
          std::memcmp(head + 8, form, 4) == 0)
        return chunk;
    }
    at = chunk.body + chunk.size + (chunk.size & 1);
  }
  return std::nullopt;
}

// A PCM format every decoder reads, self-consistent.
bool PlayableFormat(const WaveFormat& f) {
  if (f.wFormatTag != 1 || f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < 1 || f.nSamplesPerSec > 192000) return false;
  const uint32_t align = f.nChannels * f.wBitsPerSample / 8u;
  return f.nBlockAlign == align && f.nAvgBytesPerSec == f.nSamplesPerSec * align;
}

}  // namespace

void TWaveM::WriteSoundStream(const WaveFormat& format, TVFile& pcm, TVFile& destination) {
  if (ModeFlags().player) return;
  destination.Clear();
  const int64_t bytes = std::min(pcm.GetSize(), kMaxPcmBytes);
  SoundHeader header{format, 0, static_cast<int32_t>(bytes)};
  header.format.cbSize = Codable(format) ? 1 : 0;
  WriteSoundHeader(destination, header);
  WritePcmData(
      format, bytes,
      [&](int64_t offset, uint8_t* dst, int64_t count) {
        pcm.Seek(offset);
        pcm.Read(dst, count);
        return count;
      },
      destination);
}

int64_t TWaveM::ImportWavFile(const std::string& path, TVFile& destination) {
  if (ModeFlags().player) return -1;
  const std::optional<FileSource> file = FileSource::Open(path);
  return file ? ImportWavFile(*file, destination) : -1;
}

int64_t TWaveM::ImportWavFile(const ByteSource& file, TVFile& destination) {
  if (ModeFlags().player) return -1;
  const uint64_t fileSize = file.Size();
  const std::optional<Chunk> riff = FindChunk(file, 0, fileSize, "RIFF", "WAVE");
  if (!riff) return -1;
  // A RIFF size beyond the file (a recording cut short, a streaming writer) ends with the file.
  const uint64_t riffEnd = std::min(riff->body + riff->size, fileSize);
  const std::optional<Chunk> fmt = FindChunk(file, riff->body + 4, riffEnd, "fmt ");
  if (!fmt || fmt->size < 16 || fmt->size > 65536 || fmt->body + fmt->size > fileSize) return -1;
  uint8_t formatBytes[WaveFormat::kSize] = {};  // a 16-byte chunk has no cbSize: 0
  if (!file.ReadAt(fmt->body, formatBytes, std::min<uint64_t>(fmt->size, WaveFormat::kSize))) return -1;
  WaveFormat format = WaveFormat::FromBytes(formatBytes);
  if (!PlayableFormat(format)) return -1;
  const std::optional<Chunk> data = FindChunk(file, fmt->body + fmt->size + (fmt->size & 1), riffEnd, "data");
  if (!data) return -1;
  // A data chunk that claims more than the file holds brings what it holds.
  const uint64_t bytes = std::min(data->size, fileSize - data->body);
  if (bytes == 0 || bytes > static_cast<uint64_t>(kMaxPcmBytes)) return -1;

  // The codes go straight after the header; the stream ends with them.
  format.cbSize = 1;
  WriteSoundHeader(destination, SoundHeader{format, 0, static_cast<int32_t>(bytes)});
  WritePcmData(
      format, static_cast<int64_t>(bytes),
      [&](int64_t offset, uint8_t* dst, int64_t count) {
        return file.ReadAt(data->body + static_cast<uint64_t>(offset), dst, static_cast<size_t>(count))
                   ? count
                   : 0;
      },
      destination);
  destination.Truncate(destination.Position());
  return static_cast<int64_t>(bytes * 1000 / format.nAvgBytesPerSec);
}

void TWaveM::DecodeSoundStream(WaveFormat& format, TVFile& source, TVFile& destination) {
  if (ModeFlags().player) return;
  destination.Clear();
  TWaveData sound(&source, nullptr);
  format = sound.format();
  format.cbSize = 0;
  const int64_t samples = sound.sampleCount();
  const bool stereo = format.nChannels == 2;
  if (format.wBitsPerSample == 8) {
    std::vector<uint8_t> piece(65536);
    for (int64_t done = 0; done < samples;) {
      const int64_t count = std::min<int64_t>(65536, samples - done);
      for (int64_t i = 0; i < count; ++i, ++done) {
        const int32_t s = stereo && (done & 1) ? sound.ReadSample8R() : sound.ReadSample8L();
        piece[i] = static_cast<uint8_t>(s + 128);
      }
      destination.Write(piece.data(), count);
    }
  } else {
    std::vector<uint8_t> piece(2 * 65536);
    for (int64_t done = 0; done < samples;) {
      const int64_t count = std::min<int64_t>(65536, samples - done);
      for (int64_t i = 0; i < count; ++i, ++done) {
        const auto s =
            static_cast<uint16_t>(stereo && (done & 1) ? sound.ReadSample16R() : sound.ReadSample16L());
        piece[2 * i] = static_cast<uint8_t>(s);
        piece[2 * i + 1] = static_cast<uint8_t>(s >> 8);
      }
      destination.Write(piece.data(), 2 * count);
    }
  }
}

}  // namespace quillory
