// Fuzzes the texts that reach a running board: the input is split in lines, each one a card command on
// the group part of a small card page ("c:<command>"), a number of run steps ("s:<n>", at most 200), a
// control text ("t:") or a message line ("m:"). The page holds answer cards (two of one "Group", one
// whose every move gives a card command of its own), their slots (one that lost its label), flip cards
// and a plain part; the board runs in the run engine on a clock moved 10 ms per tick.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "fuzz/Scripthost.h"
#include "platform/Serviceslot.h"
#include "run/Carddata.h"
#include "run/Printlines.h"
#include "run/Simmain.h"
#include "script/Compiler.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::fuzz {
namespace {

// Steps of one input, so that every input ends soon.
constexpr int kMaxStepsPerInput = 2000;

TObj& Child(TObj& parent, const std::string& name, double x, double y, const std::string& text,
            const std::string& script) {
  TObj& part = *TObj::CreateChild(parent, name, kindControl, -1);
  part.width = part.height = 20;
  part.x = x;
  part.y = y;
  part.StoreX(false, nullptr);
  part.StoreY(false, nullptr);
  part.text = text;
  part.scriptData.script = script;
  return part;
}

std::unique_ptr<TObj> CardPage(TObj*& group) {
  auto root = TObj::CreateRoot("Board", kindControl);
  group = TObj::CreateChild(*root, "G", kindControl, -1);
  group->width = group->height = 400;
  group->InsertPage(1, "", -1);
  for (int i = 0; i < 3; ++i) {
    const std::string id = "S" + std::to_string(i);
    TObj& slot = Child(*group, id, 40.0 * i, 0, i == 2 ? "" : id, "");
    slot.InsertPage(1, "", -1);
    slot.anim.stepAnim = i == 1;
    const char* script = i < 2 ? "Group = 1;" : "@@Set(\"card\", \"move0,0\" !! SubString(\"\", 0, @x * 0));";
    Child(*group, "C" + std::to_string(i), 40.0 * i, -60, "BoxAnser_" + id, script);
  }
  for (int i = 0; i < 2; ++i) {
    TObj& flip = Child(*group, "F" + std::to_string(i), 30.0 * i, 80, "", "");
    flip.InsertPage(1, "", -1);
    flip.anim.autoZeroPage = 1;
    flip.anim.mouseModes = 1;
  }
  Child(*group, "P", 100, 100, "", "");
  return root;
}

int32_t StepCount(std::string_view text) { return std::clamp(TCardData::StepNumber(text), 0, 200); }

}  // namespace
}  // namespace quillory::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillory;
  fuzz::ScriptHost host;
  testing::ManualClock clock;
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  TObj* group = nullptr;
  auto root = fuzz::CardPage(group);
  CompilePartTree(*root, true);
  engine.StartRun(root.get());
  PrintLines messages;
  int steps = 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t begin = 0; begin <= input.size() && steps < fuzz::kMaxStepsPerInput;) {
    size_t end = input.find('\n', begin);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(begin, end - begin);
    begin = end + 1;
    if (line.size() < 2 || line[1] != ':') continue;
    const std::string_view text = line.substr(2);
    switch (line[0]) {
      case 'c':
        // The group part is freed only with the board; its set may come and go.
        engine.CardCommand(*group, std::string(text), nullptr);
        break;
      case 's':
        for (int n = fuzz::StepCount(text); n > 0 && steps < fuzz::kMaxStepsPerInput; --n, ++steps) {
          clock.Advance(10);
          engine.SimMainLoopTimerTimer();
        }
        break;
      case 't':
        engine.ControlText(*group, std::string(text));
        break;
      case 'm': {
        // Queued, moved on as a tick would, and clicked: the part the line names is looked up.
        messages.Queue(std::string(text));
        messages.MoveQueued();
        (void)root->FindByFullPath(ParseSourceLine(text).path);
        break;
      }
      default:
        break;
    }
  }
  engine.StopRun(true, true);
  return 0;
}
