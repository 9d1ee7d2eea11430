// Reading records through the binary reader against copying the same bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/Binio.h"

namespace {

// Each record is an I32, an F64 and a Text, and BM_ReadRecords must read them back in this same
// order.
std::vector<uint8_t> Records(size_t count) {
  std::vector<uint8_t> bytes;
  quillory::VectorSink sink(bytes);
  quillory::ByteWriter writer(sink);
  for (size_t i = 0; i < count; ++i) {
    writer.I32(static_cast<int32_t>(i));
    writer.F64(i * 0.5);
    writer.Text("part");
  }
  return bytes;
}

void BM_ReadRecords(benchmark::State& state) {
  const auto bytes = Records(10000);
  for (auto _ : state) {
    quillory::MemorySource source(bytes);
    quillory::ByteReader reader(source);
    int64_t sum = 0;
    // One check per record is enough, since the buffer holds whole records only; record 3 adds 3,
    // then 1 (1.5 truncated), then 4 for the text's length.
    while (reader.Remaining() > 0) {
      sum += reader.I32();
      sum += static_cast<int64_t>(reader.F64());
      sum += static_cast<int64_t>(reader.Text().size());
    }
    // Without a use of the sum the compiler could drop the decoding.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadRecords);

void BM_MemcpySameBytes(benchmark::State& state) {
  const auto bytes = Records(10000);
  // Allocated ahead of the loop, so that the timing covers the copy alone.
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace

BENCHMARK_MAIN();
