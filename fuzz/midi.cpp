// Fuzzes the MIDI player's converter: the input is a Standard MIDI File; it is opened and converted
// buffer by buffer to the end, once straight and once looping (a bounded number of buffers), as the
// player's stream buffers would be filled.
#include <cstdint>
#include <span>

#include "media/Midim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::SmfConverter converter;
  if (!converter.Open(std::span<const uint8_t>(data, size))) return 0;
  for (const bool loop : {false, true}) {
    for (int i = 0; i < 4096; ++i) {
      quillory::MidiBuffer buffer;
      const int32_t r = converter.ConvertToBuffer(i == 0, buffer, loop);
      if (buffer.filled < 0 || buffer.filled > quillory::MidiBuffer::kSize || buffer.filled % 12)
        __builtin_trap();
      if (r != quillory::SmfConverter::kFilled) break;
    }
  }
  converter.Release();
  return 0;
}
