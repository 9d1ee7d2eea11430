// Fuzzes opening a sound: the input is a SoundStream (header and plain PCM or codes) in a stream of a
// scratch container; it is opened as a playing sound would open it (a plain 16-bit stream is compressed
// in place), read sample by sample, mixed through the output ring, and decoded to plain PCM.
#include <cstdint>
#include <memory>

#include "core/Vfile.h"
#include "fuzz/Scratchfile.h"
#include "media/Wavedata.h"
#include "media/Wavem.h"

namespace {

// No output device: the mixer still mixes, as for an export.
class NoOutput final : public quillory::platform::AudioOutput {
 public:
  bool HasDevice() override { return false; }
  std::unique_ptr<quillory::platform::AudioDevice> Open(const quillory::platform::PcmFormat&) override {
    return nullptr;
  }
};

struct Mixer {
  NoOutput output;
  quillory::TWaveM module{output};
};

Mixer& Shared() {
  static Mixer mixer;
  return mixer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::TVFile stream(quillory::fuzz::ScratchFile(), "sound!0");
  stream.Clear();
  stream.Write(data, static_cast<int64_t>(size));
  {
    quillory::TWaveData sound(&stream, nullptr);
    const bool eight = sound.format().wBitsPerSample == 8;
    const bool stereo = sound.format().nChannels == 2;
    for (int64_t i = 0; i < sound.sampleCount(); ++i) {
      if (eight)
        (void)(stereo && (i & 1) ? sound.ReadSample8R() : sound.ReadSample8L());
      else
        (void)(stereo && (i & 1) ? sound.ReadSample16R() : sound.ReadSample16L());
    }
    // Then played through the output mixer for 300 blocks, as an export pulls them.
    quillory::InstallWaveM(&Shared().module);
    sound.Play(0);
    for (int i = 0; i < 300; ++i) Shared().module.MixBlock();
  }
  quillory::TVFile decoded(quillory::fuzz::ScratchFile(), "*decoded");
  quillory::WaveFormat format;
  quillory::TWaveM::DecodeSoundStream(format, stream, decoded);
  decoded.Clear();
  stream.Clear();
  return 0;
}
