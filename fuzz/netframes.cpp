// Fuzzes what a sharing connection receives: the bytes are cut into frames in pieces of a size the input
// picks, and every frame goes through every frame parser and the relay test. A frame that reads must lie
// inside the bytes it came from.
//
// Input: byte 0 the piece size (0 means 65536), then the received bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "net/Framereader.h"

namespace {

using namespace quillory;

bool Inside(NetSpan part, NetSpan frame) {
  return part.empty() ||
         (part.data() >= frame.data() && part.data() + part.size() <= frame.data() + frame.size());
}

bool Inside(std::string_view text, NetSpan frame) {
  return Inside(NetSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()), frame);
}

void ParseAll(NetSpan frame) {
  bool ok = true;
  NetFrameRelayed(frame);
  if (const auto c = ReadControlFrame(frame)) ok &= Inside(c->document, frame);
  ReadRefusalFrame(frame);
  for (const std::string_view line : SplitTextLines(frame)) ok &= !line.empty() && Inside(line, frame);
  if (const auto s = ReadStreamFrame(frame)) ok &= Inside(s->name, frame) && Inside(s->contents, frame);
  if (const auto s = ReadSnapshotFrame(frame)) ok &= Inside(s->root, frame);
  if (const auto j = ReadJournalFrame(frame))
    ok &= (!j->block || Inside(*j->block, frame)) && Inside(j->text, frame);
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] ? data[0] : 65536;
  const uint8_t* bytes = data + 1;
  const size_t count = size - 1;
  NetBufferBudget budget(uint64_t{8} << 20);
  NetFrameReader reader(budget);
  size_t pos = 0;
  auto receive = [&](uint8_t* buffer, int32_t room) -> int32_t {
    const size_t n = std::min({piece, count - pos, static_cast<size_t>(room)});
    std::memcpy(buffer, bytes + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  };
  NetSpan frame;
  for (;;) {
    const NetFrameReader::Result r = reader.Step(receive, &frame);
    if (r == NetFrameReader::Result::Broken || (r == NetFrameReader::Result::Waiting && pos == count)) break;
    if (r == NetFrameReader::Result::Waiting) continue;
    if (NetFrameHeaderOf(frame).Length() != frame.size()) __builtin_trap();
    ParseAll(frame);
  }
  if (budget.Used() > (uint64_t{8} << 20)) __builtin_trap();
  return 0;
}
