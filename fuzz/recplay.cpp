// Fuzzes playing a recording part's streams inside a valid container on a small shown and running board.
// Byte 0 chooses the playback: bits 0-2 the angle (0, -pi, pi, -1e10, NaN, 1e10, -0.5, 2), bit 3 repeat
// (negative scale x), bit 4 the return-to-start flag, bit 5 StepAnim. The next two bytes give the length
// of "<part>!0"; its bytes follow and the rest is "<part>!1". The journal is loaded and played for 1,000
// steps with its pointer drawn every 100 steps, then playback ends.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace {

using namespace quillory;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};
struct Run final : NullRunServices {
  TObj* running = nullptr;
  TObj* RunningRoot() override { return running; }
  bool IsRunning() override { return true; }
};
// The board window shows the board through a view image of its whole 64 x 48 page.
struct Whiteboard final : NullWhiteboardServices {
  TObj* shown = nullptr;
  TObj* CurrentDocument() override { return shown; }
  std::pair<int32_t, int32_t> PageSize() override { return {64, 48}; }
  bool GetViewRects(TRect& view, TRect& viewImage) override {
    view = viewImage = TRect{0, 0, 64, 48};
    return true;
  }
};

void Put(TPFile& file, const std::string& name, const std::vector<uint8_t>& bytes) {
  TVFile s(&file, name);
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Board of 64 x 48 with pages 0-2; A (with B) and C; the recording part Rec with a pointer picture and
// a variable "Out".
std::unique_ptr<TObj> SmallBoard() {
  auto board = TObj::CreateRoot("Board", kindControl);
  board->width = 64;
  board->height = 48;
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, 0);
  TObj::CreateChild(*a, "B", kindControl, 0);
  TObj::CreateChild(*board, "C", kindControl, 0);
  a->EnsurePlacement(1).x = 5;
  TObj* rec = TObj::CreateChild(*board, "Rec", kindRecording, 0);
  rec->PlaceOnAllPages();
  TObj* pointer = TObj::CreateChild(*rec, "$Pointer", kindControl, 0);
  pointer->hidden = true;
  pointer->width = 8;
  pointer->height = 8;
  rec->scriptData.variables.push_back(VariableEntry{"Out", 1 << 20, "", nullptr, nullptr, nullptr});
  rec->scriptData.variables.back().ownValue.reset(new TValData());
  rec->scriptData.variables.back().ownValue->owner = rec;
  return board;
}

constexpr double kAngles[8] = {0, -3.141592653589793, 3.141592653589793, -1e10, NAN, 1e10, -0.5, 2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  (void)fuzzing::QuietDocumentHost();
  if (size > (1u << 16)) return 0;
  fuzz::Input in{bytes, size};
  const uint8_t choice = in.Byte();
  const size_t low = in.Byte();
  const size_t journalSize = low | size_t{in.Byte()} << 8;
  const std::vector<uint8_t> journalBytes = in.Bytes(journalSize);
  const std::vector<uint8_t> blockBytes = in.Bytes(in.size);

  std::unique_ptr<TObj> board = SmallBoard();
  Shell shell;
  shell.shown = board.get();
  Run run;
  run.running = board.get();
  Whiteboard whiteboard;
  whiteboard.shown = board.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  platform::ScopedService<RunSlot, RunServices> runSlot(&run);
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot(&whiteboard);
  TCommToLXLinkF hub;

  TObj* rec = board->FindChild("Rec");
  Put(*board->container, "Board/Rec!0", journalBytes);
  Put(*board->container, "Board/Rec!1", blockBytes);
  rec->angle = kAngles[choice & 7];
  rec->scaleX = (choice & 8) ? -1 : 1;
  rec->anim.autoZeroPage = (choice & 16) != 0;
  rec->anim.stepAnim = (choice & 32) != 0;
  rec->kindData = std::make_unique<TRecObjData>(*rec);
  auto& journal = *static_cast<TRecObjData*>(rec->kindData.get());
  journal.Load();
  journal.State = jsPlaying;
  journal.BeginPlayback();
  const auto image = TImg::CreateInRect(0, 0, 64, 48);
  for (int32_t step = 1; step <= 1000; ++step) {
    hub.Tick();
    if (step % 100 == 0) {
      hub.DrawRecordingPointers(*image, image->placeRect());
      hub.DrawPlaybackPointers(*image);
    }
  }
  journal.EndPlayback();
  return 0;
}
