/*
 * Reads PCM through a callback piece by piece, turns each piece into codes or passes it through,
 * and writes the result at the output stream's position. CompressSoundStream puts a changed header
 * into a temporary stream, lets WritePcmData add the codes, and copies the temporary stream back
 * over the sound only if WritePcmData reports success. The encoder objects live for one
 * WritePcmData call and carry their state from piece to piece, so the pieces must arrive in order
 * and the closing call must come last.
 */
#include "media/Soundcompress.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/Vfile.h"
#include "media/Soundstream.h"

namespace quillory {

namespace {

// Reads `bytes` in pieces of `pieceSize` and writes each piece's codes, as `encode(piece, count, codes)`
// makes them, to `out` (a piece of 128 KB of 16-bit samples gives 64 ... 128 KB of codes, a piece of 64 KB
// of 8-bit samples at most 96 KB); `encode(nullptr, 0, codes)` closes the codes.
template <class Encode>
bool EncodePieces(int64_t bytes, int64_t pieceSize, const PcmReader& read, TVFile& out, Encode encode) {
  std::vector<uint8_t> piece(static_cast<size_t>(pieceSize));
  std::vector<uint8_t> codes;
  codes.reserve(static_cast<size_t>(2 * pieceSize + 2));
  for (int64_t at = 0; at < bytes;) {
    const int64_t count = read(at, piece.data(), std::min(pieceSize, bytes - at));
    // A short source is no failure: the loop ends, the codes are still closed below, and the
    // function can return true.
    if (count <= 0) break;
    encode(piece.data(), count, codes);
    if (!out.Write(codes.data(), static_cast<int64_t>(codes.size()))) return false;
    // The encoders append to this vector, and the plain path's closing call leaves it as it is, so
    // codes kept here would be written twice.
    codes.clear();
    at += count;
  }
  encode(nullptr, 0, codes);
  return out.Write(codes.data(), static_cast<int64_t>(codes.size()));
}

}  // namespace

bool Codable(const WaveFormat& format) {
  return (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
         (format.nChannels == 1 || format.nChannels == 2);
}

bool WritePcmData(const WaveFormat& format, int64_t bytes, const PcmReader& read, TVFile& out) {
  if (!Codable(format)) {
    return EncodePieces(bytes, 65536, read, out,
                        [](const uint8_t* piece, int64_t count, std::vector<uint8_t>& codes) {
                          if (piece) codes.assign(piece, piece + count);
                        });
  }
  if (format.wBitsPerSample == 16) {
    Delta16Encoder encoder(format.nChannels);
    int pendingLow = -1;  // the low byte of a sample split between two reads
    return EncodePieces(bytes, 131072, read, out,
                        [&](const uint8_t* piece, int64_t count, std::vector<uint8_t>& codes) {
                          int64_t i = 0;
                          if (piece && pendingLow >= 0 && count > 0) {
                            // PCM stores the low byte first: a pending 0x34 and a first byte of
                            // 0x12 give the sample 0x1234.
                            encoder.Put(static_cast<int16_t>(pendingLow | piece[0] << 8), codes);
                            pendingLow = -1;
                            i = 1;
                          }
                          const size_t start = codes.size();
                          codes.resize(start + static_cast<size_t>(count));  // two bytes per sample at most
                          uint8_t* out = codes.data() + start;
                          for (; i + 1 < count; i += 2)
                            out = encoder.Put(static_cast<int16_t>(piece[i] | piece[i + 1] << 8), out);
                          codes.resize(static_cast<size_t>(out - codes.data()));
                          if (i < count) pendingLow = piece[i];  // a last odd byte is no whole sample
                        });
  }
  Nibble8Encoder encoder(format.nChannels);
  return EncodePieces(bytes, 65536, read, out,
                      [&](const uint8_t* piece, int64_t count, std::vector<uint8_t>& codes) {
                        if (!piece) encoder.Finish(codes);
                        for (int64_t i = 0; i < count; ++i) encoder.Put(piece[i], codes);
                      });
}

bool CompressSoundStream(TVFile& stream, int bits) {
  std::optional<SoundHeader> header = ReadSoundHeader(stream);
  if (!header || !stream.owner()) return false;
  const WaveFormat f = header->format;
  if (f.wBitsPerSample != bits || f.cbSize != 0 || !Codable(f)) return false;

  TVFile temp(stream.owner(), kTempWaveDataName);
  temp.Clear();
  header->format.cbSize = 1;
  WriteSoundHeader(temp, *header);
  // A stream shorter than its header counts as empty instead of giving a negative length.
  const int64_t bytes = std::max<int64_t>(stream.GetSize() - SoundHeader::kSize, 0);
  const bool written = WritePcmData(
      f, bytes,
      [&](int64_t offset, uint8_t* dst, int64_t count) {
        stream.Seek(SoundHeader::kSize + offset);
        stream.Read(dst, count);
        return count;
      },
      temp);
  // The sound is overwritten only here, so a failure while coding leaves it as it was; the
  // temporary stream is emptied in both cases.
  if (written) temp.CopyTo(&stream);
  temp.Clear();
  return written;
}

}  // namespace quillory
