// Fuzzes what a camera device reports and reads out: the first twelve bytes are the format the device
// says it took (width, height, bytes per line, 32-bit little-endian), the rest are read-outs, each a
// 16-bit length and its bytes. The layout must stay within the frame cap, and a read-out turns into a
// frame only when it holds every row, the frame's rows being the read-out's rows bottom first.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz/Fuzzinput.h"
#include "platform/Cameradevice.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quillory::platform;
  if (size > (1 << 20)) return 0;
  quillory::fuzz::Input in{bytes, size};
  const uint32_t width = in.Word32(), height = in.Word32(), bytesPerLine = in.Word32();
  const std::optional<CameraFrameLayout> layout = CameraFrameLayoutOf(width, height, bytesPerLine);
  if (!layout) return 0;
  const size_t rowBytes = static_cast<size_t>(layout->width) * 3;
  Check(layout->width > 0 && layout->height > 0 && layout->stride >= rowBytes);
  Check(layout->stride * static_cast<size_t>(layout->height) <= kMaxCameraFrameBytes);
  std::vector<uint8_t> frame;
  while (in.size > 0) {
    const std::vector<uint8_t> raw = in.Bytes(in.Word16());
    const bool whole = TurnCameraFrame(*layout, raw.data(), raw.size(), frame);
    Check(whole == (raw.size() / layout->stride >= static_cast<size_t>(layout->height)));
    if (!whole) continue;
    Check(frame.size() == rowBytes * static_cast<size_t>(layout->height));
    Check(std::memcmp(frame.data() + frame.size() - rowBytes, raw.data(), rowBytes) == 0);
    Check(std::memcmp(frame.data(), raw.data() + (layout->height - 1) * layout->stride, rowBytes) == 0);
  }
  return 0;
}
