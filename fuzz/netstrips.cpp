// Fuzzes what a joined board takes of a serving board's background and of the other boards' pointers:
// type-6 frames named "?BackImage." (tiles) and "?PointerData." (pointer looks) applied as the sharing
// dispatcher applies them, pointer positions, and drawing the pointers. The input is a list of items,
// each a byte choosing what it is (low 3 bits) and its bytes; tile names are built from fuzzed numbers
// around a sound tile so that the checks behind the name are reached as often as the name reader.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "fuzz/Fuzzinput.h"
#include "net/Netf.h"
#include "net/tests/Boardhost.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "whiteboard/Services.h"

namespace {

using namespace quillory;

class Engine final : public NullWhiteboardServices {
 public:
  const TImg* BoardImage() override { return &board; }
  TImg board{160, 120};
};

// A number near the interesting edges: small, the tile limits, or any 32-bit value.
int64_t Number(fuzz::Input& in) {
  switch (in.Byte() & 3) {
    case 0:
      return static_cast<int8_t>(in.Byte());
    case 1:
      return 16384 - 2 + static_cast<int64_t>(in.Byte() & 3);
    case 2:
      return static_cast<int32_t>(in.Word32());
    default:
      return static_cast<int64_t>(in.Word32()) * 65536;
  }
}

NetBytes StreamFrame(const std::string& name, const std::vector<uint8_t>& data, uint32_t w, int32_t h) {
  NetStream stream;
  stream.width = w & 0xFFFFFF;
  stream.height = h;
  stream.name = name;
  stream.contents = data;
  return WriteStreamFrame(stream).value_or(NetBytes{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterExeKind();
    RegisterImageKinds();
    return true;
  }();
  (void)registered;
  fuzz::Input in{data, size};
  Engine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&engine);
  std::unique_ptr<TObj> doc = TObj::CreateRoot("Board", kindShell);
  doc->EnsurePageIds();
  doc->width = 160;
  doc->height = 120;
  testing::FixedBoardHost host({160, 120}, NetPageInk{});
  host.document = doc.get();
  TNetF net;
  net.Shared = std::make_unique<NetShareData>(net, host);
  net.Root = doc.get();
  net.LastBackgroundPage = doc->GetPageId(0);

  for (int items = 0; items < 64 && in.size > 0; ++items) {
    const uint8_t kind = in.Byte() & 7;
    switch (kind) {
      case 0: {
        std::string name = "?BackImage." + std::to_string(net.LastBackgroundPage);
        for (int i = 0; i < 7; ++i) name += "," + std::to_string(Number(in));
        net.Shared->ApplyStreamData(StreamFrame(name, in.Bytes(in.Word16()), in.Word32(), 0), false);
        break;
      }
      case 1:
        net.Shared->ApplyStreamData(StreamFrame("?BackImage." + in.Text(in.Byte()), in.Bytes(in.Word16()), 0, 0),
                                    false);
        break;
      case 2:
        net.Shared->ApplyStreamData(
            StreamFrame("?PointerData." + std::to_string(Number(in)), in.Bytes(in.Word16()), 0, 0),
            in.Byte() & 1);
        break;
      case 3:
        net.Shared->ApplyStreamData(StreamFrame("?PointerData." + in.Text(in.Byte()), in.Bytes(in.Word16()), 0, 0),
                                    false);
        break;
      case 4: {
        const double x = in.Double(), y = in.Double();
        net.MovePointer(x, y, in.Byte() & 1, in.Byte() & 1 ? 0 : in.Word32(), static_cast<int32_t>(in.Word16()));
        break;
      }
      case 5: {
        const double x = static_cast<int16_t>(in.Word16()), y = static_cast<int16_t>(in.Word16());
        net.MovePointer(x, y, true, static_cast<uint32_t>(doc->GetPageId(0)), in.Byte());
        break;
      }
      case 6: {
        const std::unique_ptr<TImg> target = TImg::CreateFilledInRect({0, 0, 160, 120}, 0xFFFFFFFF);
        const TRect clip{static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte()), in.Byte(), in.Byte()};
        net.DrawPointers(*target, clip);
        break;
      }
      default:
        net.HidePointers();
        break;
    }
  }
  return 0;
}
