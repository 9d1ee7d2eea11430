// Fuzzes the WAV import: the input is the file; what it imports is decoded back to plain PCM.
#include <cstdint>
#include <memory>
#include <span>

#include "core/Binio.h"
#include "core/Vfile.h"
#include "fuzz/Scratchfile.h"
#include "media/Wavem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::TVFile stream(quillory::fuzz::ScratchFile(), "sound!0");
  stream.Clear();
  const quillory::MemorySource file(std::span<const uint8_t>(data, size));
  if (quillory::TWaveM::ImportWavFile(file, stream) >= 0) {
    quillory::TVFile decoded(quillory::fuzz::ScratchFile(), "*decoded");
    quillory::WaveFormat format;
    quillory::TWaveM::DecodeSoundStream(format, stream, decoded);
    decoded.Clear();
  }
  stream.Clear();
  return 0;
}
