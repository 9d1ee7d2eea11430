// Fuzzes the serial link without a device: device texts split into port, rate and key, and parts that
// open, close, queue and take delivered bytes in any order, each with a script on event 14 that the
// input drives (changing its lines, its count, or opening and closing ports from inside a delivery).
// Ports are named so that none is a terminal, so no device of the machine is touched.
//
// Input: a text length byte and that text (the device text of the run), then operations of one byte
// each (bits 0-2 the operation, bits 3-4 the part) with their arguments; the scripts take their
// operations from the same input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "fuzz/Fuzzinput.h"
#include "net/Usbcomm.h"
#include "platform/Serialdevice.h"
#include "platform/Serviceslot.h"
#include "script/Services.h"

namespace {

using namespace quillory;

long long CountOf(const std::string& line) {
  const char* begin = line.c_str();
  char* end = nullptr;
  const long long v = std::strtoll(begin, &end, 10);
  return end == begin || v < 0 ? 0 : v;
}

void CheckSplit(const std::string& text) {
  const platform::SerialDeviceText pieces = platform::SplitSerialDeviceText(text);
  // Every piece is a piece of the text, and a text without separators is all three.
  if (text.find(pieces.port) == std::string::npos || text.find(pieces.rate) == std::string::npos ||
      text.find(pieces.key) == std::string::npos)
    __builtin_trap();
  if (text.find_first_of(":,") == std::string::npos && !text.starts_with("\\\\.\\") &&
      (pieces.port != text || pieces.rate != text || pieces.key != text))
    __builtin_trap();
  if (const std::optional<int32_t> rate = platform::SerialRate(pieces.rate); rate && *rate <= 0) __builtin_trap();
}

struct Run {
  fuzz::Input in;
  std::string device;
  std::unique_ptr<TObj> root;
  std::vector<TObj*> parts;
  TUSBCommF link{[](const std::string&, std::optional<int32_t>) { return nullptr; }};
  int depth = 0;

  TObj& PartOf(uint8_t op) { return *parts[(op >> 3) % parts.size()]; }

  void Step(uint8_t op) {
    TObj& part = PartOf(op);
    switch (op & 7) {
      case 0:
        link.OpenPort(part, "x" + device.substr(0, in.Byte() % (device.size() + 1)));
        break;
      case 1:
        link.ClosePort(part);
        break;
      case 2:
        part.text = in.Text(in.Byte() % 8);
        link.QueueByte(part);
        break;
      case 3: {
        const std::vector<uint8_t> bytes = in.Bytes(in.Word16() % 5000);
        const bool takes = !bytes.empty() && !part.dataLines.empty();
        part.text.clear();
        link.DeliverBytes(part, bytes);
        // A delivery that took the bytes leaves no line beyond the count it ends with.
        const std::vector<std::string>& lines = part.dataLines;
        if (takes && part.text != "-3" && !lines.empty() &&
            static_cast<long long>(lines.size()) - 1 > CountOf(lines[0]))
          __builtin_trap();
        break;
      }
      case 4:
        link.Poll();
        break;
      default:
        CheckSplit(in.Text(in.Byte() % 32));
        break;
    }
  }

  // A part's script on event 14.
  void Script(TObj& part) {
    std::vector<std::string>& lines = part.dataLines;
    const uint8_t op = in.Byte();
    switch (op & 7) {
      case 0:
        if (!lines.empty()) lines[0] = std::to_string(static_cast<int16_t>(in.Word16()));
        break;
      case 1:
        if (!lines.empty()) lines[0] = in.Text(in.Byte() % 8);
        break;
      case 2:
        for (int n = in.Byte(); n > 0; --n) lines.push_back(in.Text(2));
        break;
      case 3:
        lines.clear();
        break;
      case 4:
        if (lines.size() > 1) lines.erase(lines.begin() + 1 + in.Byte() % (lines.size() - 1), lines.end());
        break;
      case 5:
        // Scripts may open and close ports, even from inside a delivery, but only so deep.
        if (depth < 4) {
          ++depth;
          Step(in.Byte());
          --depth;
        }
        break;
      default:
        break;
    }
  }
};

struct PartScripts final : NullScriptServices {
  Run* run = nullptr;
  void Execute(TObj&, int32_t, TObj* source, SysVarCode event) override {
    if (event == SysVarCode::Data && source != nullptr) run->Script(*source);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run{fuzz::Input{data, size}, {}, TObj::CreateRoot("Board", kindControl), {}};
  run.device = run.in.Text(run.in.Byte());
  CheckSplit(run.device);
  for (const char* name : {"A", "B", "C"}) {
    TObj* part = TObj::CreateChild(*run.root, name, kindControl, 0);
    part->scriptData.events.push_back(EventBinding{SysVarCode::Data, part, 0});
    run.parts.push_back(part);
  }
  PartScripts scripts;
  scripts.run = &run;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot(&scripts);
  while (run.in.size > 0) run.Step(run.in.Byte());
  return 0;
}
