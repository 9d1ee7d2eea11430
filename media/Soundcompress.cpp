#include "media/Soundcompress.h"

#include <vector>

#include "core/Vfile.h"
#include "media/Soundstream.h"

namespace quillory {

namespace {

constexpr int64_t kCodePiece = 65536;  // codes are written to the temporary stream in pieces of this size

// Encodes the plain data of `stream` from `from` on with `encode(piece, count, codes)` piece by piece
// into `temp`; false when the temporary stream does not take the codes.
template <class Encode>
bool EncodeData(TVFile& stream, int64_t from, int64_t pieceSize, TVFile& temp, Encode encode) {
  const int64_t end = stream.GetSize();
  std::vector<uint8_t> piece(static_cast<size_t>(pieceSize));
  std::vector<uint8_t> codes;
  codes.reserve(static_cast<size_t>(kCodePiece + 2 * pieceSize));
  for (int64_t at = from; at < end; at += pieceSize) {
    const int64_t count = std::min(pieceSize, end - at);
    stream.Seek(at);
    stream.Read(piece.data(), count);
    encode(piece.data(), count, codes);
    if (static_cast<int64_t>(codes.size()) >= kCodePiece) {
      if (!temp.Write(codes.data(), static_cast<int64_t>(codes.size()))) return false;
      codes.clear();
    }
  }
  encode(nullptr, 0, codes);  // the end: a pending nibble
  return codes.empty() || temp.Write(codes.data(), static_cast<int64_t>(codes.size()));
}

}  // namespace

bool CompressSoundStream(TVFile& stream, int bits) {
  std::optional<SoundHeader> header = ReadSoundHeader(stream);
  if (!header || !stream.owner()) return false;
  const WaveFormat& f = header->format;
  if (f.wBitsPerSample != bits || f.cbSize != 0 || (f.nChannels != 1 && f.nChannels != 2)) return false;

  TVFile temp(stream.owner(), kTempWaveDataName);
  temp.Clear();
  header->format.cbSize = 1;
  WriteSoundHeader(temp, *header);
  bool written;
  if (bits == 16) {
    Delta16Encoder encoder(f.nChannels);
    // A last odd byte is no whole sample and is dropped.
    written = EncodeData(stream, SoundHeader::kSize, 131072, temp,
                         [&](const uint8_t* piece, int64_t count, std::vector<uint8_t>& codes) {
                           for (int64_t i = 0; i + 1 < count; i += 2)
                             encoder.Put(static_cast<int16_t>(piece[i] | piece[i + 1] << 8), codes);
                         });
  } else {
    Nibble8Encoder encoder(f.nChannels);
    written = EncodeData(stream, SoundHeader::kSize, 65536, temp,
                         [&](const uint8_t* piece, int64_t count, std::vector<uint8_t>& codes) {
                           if (!piece) encoder.Finish(codes);
                           for (int64_t i = 0; i < count; ++i) encoder.Put(piece[i], codes);
                         });
  }
  if (written) temp.CopyTo(&stream);
  temp.Clear();
  return written;
}

}  // namespace quillory
