// Rewriting a plain SoundStream as delta codes, shared by `TWaveData` and the writers of `TWaveM`.
#pragma once

namespace quillory {

class TVFile;

// The temporary stream the compressors write into, in the sound's own container.
inline constexpr char kTempWaveDataName[] = "*TempWaveData";

// Rewrites `stream` as codes when it holds plain PCM of `bits` (16 or 8) bits in one or two channels:
// the codes go to "*TempWaveData", which then replaces the stream and is emptied. False when nothing
// was rewritten (another width, already coded, no header, no container, or the work file full).
bool CompressSoundStream(TVFile& stream, int bits);

}  // namespace quillory
