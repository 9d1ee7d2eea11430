// Turning plain PCM into the delta codes of a SoundStream, shared by `TWaveData` and the writers of
// `TWaveM`.
#pragma once

#include <cstdint>
#include <functional>

namespace quillory {

class TVFile;
struct WaveFormat;

// The temporary stream the compressors write into, in the sound's own container.
inline constexpr char kTempWaveDataName[] = "*TempWaveData";

// Whether PCM of `format` is stored as codes: 8 or 16 bits in one or two channels. Other PCM stays plain.
bool Codable(const WaveFormat& format);

// Gives up to `count` bytes of plain PCM from `offset` on into `dst`; the number given, 0 at the end.
using PcmReader = std::function<int64_t(int64_t offset, uint8_t* dst, int64_t count)>;

// Writes `bytes` of the PCM that `read` gives at the position of `out`: as codes when `format` is
// codable, else plain; reading stops early when `read` gives nothing. False when `out` does not take
// them (the work file is full).
bool WritePcmData(const WaveFormat& format, int64_t bytes, const PcmReader& read, TVFile& out);

// Rewrites `stream` as codes when it holds plain PCM of `bits` (16 or 8) bits in one or two channels:
// the codes go to "*TempWaveData", which then replaces the stream and is emptied. False when nothing
// was rewritten (another width, already coded, no header, no container, or the work file full).
bool CompressSoundStream(TVFile& stream, int bits);

}  // namespace quillory
