// Fuzzes the WAV import: the input is the file; what it imports is decoded back to plain PCM.
#include <cstdint>
#include <memory>
#include <span>

#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Vfile.h"
#include "media/Wavem.h"

namespace {

struct Scratch {
  quillory::TFileM cache{16 << 20};
  std::unique_ptr<quillory::TPFile> file = cache.OpenFile("").file;
};

Scratch& Shared() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::TVFile stream(Shared().file.get(), "sound!0");
  stream.Clear();
  const quillory::MemorySource file(std::span<const uint8_t>(data, size));
  if (quillory::TWaveM::ImportWavFile(file, stream) >= 0) {
    quillory::TVFile decoded(Shared().file.get(), "*decoded");
    quillory::WaveFormat format;
    quillory::TWaveM::DecodeSoundStream(format, stream, decoded);
    decoded.Clear();
  }
  stream.Clear();
  return 0;
}
