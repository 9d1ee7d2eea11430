#include "media/Wavedata.h"

#include "core/Vfile.h"

namespace quillory {

TWaveData::TWaveData(TVFile* stream, SoundOwner* owner) : owner_(owner), stream_(stream) {}

void TWaveData::SetStream(TVFile* stream) { stream_ = stream; }

void TWaveData::Compress16(TVFile&) {}

void TWaveData::Compress8(TVFile&) {}

void TWaveData::RestartDecoding() {}

int32_t TWaveData::ReadSample8(int) { return 0; }

int32_t TWaveData::ReadSample16(int) { return 0; }

}  // namespace quillory
