#include "core/Vfile.h"
#include "media/Wavem.h"

namespace quillory {

void TWaveM::WriteSoundStream(const WaveFormat&, TVFile&, TVFile&) {}

int64_t TWaveM::ImportWavFile(const std::string&, TVFile&) { return -1; }

void TWaveM::DecodeSoundStream(WaveFormat&, TVFile&, TVFile&) {}

}  // namespace quillory
