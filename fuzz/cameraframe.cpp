// Fuzzes a frame header and frame from a camera's shared memory copied into a camera part: the first
// bytes choose the part's options and its picture's size, the rest is the memory (header and frame).
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "fuzz/Fuzzinput.h"
#include "media/Captureimage.h"
#include "media/Captureserver.h"
#include "parts/Exeobj.h"

namespace {

// Plays the camera server to a TCaptureImageF client: the tail of the input fills the shared
// memory named for one device, a frame-ready message for that device is handed in, and the client
// then copies and reads the frame for its one part. The memory is created before the client and
// outlives it, and the part is attached before the message arrives.
constexpr int32_t kFuzzDevice = 250;

// A link to one server window that answers everything.
class QuietLink final : public quillory::CameraLink {
 public:
  quillory::platform::WindowId OwnWindow() override { return 1; }
  void Post(quillory::platform::WindowId, const quillory::CameraLinkMessage&) override {}
  std::optional<int32_t> Send(quillory::platform::WindowId, const quillory::CameraLinkMessage&) override {
    return quillory::FrameReadyCode;
  }
  quillory::platform::WindowId FindServerWindow(int32_t, int32_t) override { return 2; }
  int32_t ServerProcess(int32_t) override { return 0; }
  bool WindowExists(quillory::platform::WindowId) override { return true; }
  void ListenAsServer(int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quillory;
  static const bool registered = [] {
    RegisterExeKind();
    return true;
  }();
  (void)registered;
  if (size > (1 << 20)) return 0;
  fuzz::Input in{bytes, size};
  const uint8_t options = in.Byte();
  const int32_t w = 1 + in.Byte() % 64, h = 1 + in.Byte() % 64;
  const int32_t partW = 1 + in.Byte() % 64, partH = 1 + in.Byte() % 64;
  const std::vector<uint8_t> memoryBytes = in.Bytes(in.size);
  // At least one byte is requested, so an input with no tail still gets a block; the copy is then
  // skipped, since an empty vector's data may be null.
  auto memory = platform::SharedMemory::Create(CameraMemoryName(kFuzzDevice), std::max<size_t>(memoryBytes.size(), 1));
  if (!memory) return 0;
  if (!memoryBytes.empty()) std::memcpy(memory->data(), memoryBytes.data(), memoryBytes.size());
  QuietLink link;
  TCaptureImageF client(link);
  client.StartServer = [](const std::vector<std::string>&, int32_t&) { return 1; };
  const std::unique_ptr<TObj> part = TObj::CreateRoot("Camera", kindExecution);
  part->width = partW;
  part->height = partH;
  // The device fills the low byte and option bits 0, 4, 5 and 6 go to the high byte: options 0x31
  // gives 0x31FA. Bit 7 stays out; it chooses the text below.
  part->kindOptions = static_cast<uint16_t>(kFuzzDevice | (options & 0x71) << 8);
  if (options & 0x80) part->text = "ReqSize=" + std::to_string(partW) + "," + std::to_string(partH);
  client.AttachPart(*part);
  client.HandleLinkMessage({int64_t{kFuzzDevice} << 16 | FrameReadyCode, 2});
  // The unchecked cast relies on the kind registered at the top. The frame's size is drawn
  // separately from the part's, so the two can differ.
  static_cast<TExeObjData&>(*part->kindData).SetCameraFrame(std::make_unique<TImg>(w, h));
  client.CopyFrameToPart(*part);
  int32_t fw = 0, fh = 0;
  client.GetFrame(*part, fw, fh);
  // The part is declared after the client and so destroyed first; it must be detached while both
  // exist.
  client.DetachPart(*part, true);
  return 0;
}
