// Fuzzes the binary reader: the input is both the program of reads (its first bytes) and the data read.
#include <cstdint>
#include <cstring>

#include "core/Binio.h"

// Runs up to 31 reads, picked by the input, on one shared reader and ignores their results, so the
// position each read leaves decides what the next one meets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quillory::ByteReader;
  // A first byte of 35 gives 3 read codes, so reading starts at offset 4.
  const size_t programLength = size > 0 ? data[0] % 32 : 0;
  if (size < 1 + programLength) return 0;
  const uint8_t* program = data + 1;
  quillory::MemorySource source(std::span<const uint8_t>(data, size));
  ByteReader reader(source, 1 + programLength);
  uint8_t scratch[64];
  for (size_t i = 0; i < programLength; ++i) {
    switch (program[i] % 10) {
      case 0: reader.I8(); break;
      case 1: reader.U16(); break;
      case 2: reader.I32(); break;
      case 3: reader.U64(); break;
      case 4: reader.F64(); break;
      case 5: reader.Text(); break;
      // The remainder keeps the length within scratch: code 86 asks for 22 bytes.
      case 6: reader.Bytes(scratch, program[i] % sizeof scratch); break;
      // A negative length widens to a huge unsigned one: -1 becomes 2^64 - 1.
      case 7: reader.Bytes(static_cast<uint64_t>(reader.I32())); break;
      case 8: reader.Count(program[i] / 10); break;
      case 9: reader.Seek(reader.U16()); break;
    }
  }
  return 0;
}
