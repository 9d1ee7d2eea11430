// Fuzzes the pen mode's pointer handlers on a small board: arbitrary sequences of presses, moves, hovers
// and releases with any positions (near the board or anywhere in the int32 range), button masks, tablet
// offsets and pressures, clock steps, run steps and tool and pen choices. The first byte chooses the ink
// resolution and the page count; then each event is eight bytes: kind, button mask, x and y (16 bits,
// or 32 bits when the kind's bit 7 is set), the time step in ms and a spare byte for the kind's value.
#include <cstdint>
#include <limits>

#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Figureobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "whiteboard/tests/Penboard.h"

namespace {

using quillory::testing::Penboard;

// The board window's tablet as the input sets it.
class FuzzShell : public quillory::testing::FakeShell {
 public:
  std::pair<double, double> TabletOffset() override { return offset; }
  int32_t TabletPressure() override { return pressure; }
  std::pair<double, double> offset{0, 0};
  int32_t pressure = -1;
};

// A buttons byte as the window sends it: the three buttons, or the tool-bar id press.
int32_t Buttons(uint8_t b) { return (b & 0x80) != 0 ? 256 : b & 7; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool kinds = [] {
    quillory::RegisterFigureKind();
    quillory::RegisterPenKind();
    quillory::RegisterPaintKind();
    return true;
  }();
  (void)kinds;
  quillory::fuzzing::QuietDocumentHost();
  if (size < 1 || size > (1u << 14)) return 0;
  quillory::fuzz::Input in{bytes, size};
  const uint8_t setup = in.Byte();
  Penboard board((setup & 1) != 0, 1 + (setup >> 1) % 4);
  FuzzShell shell;
  shell.clientSize = board.shell.clientSize;
  shell.scrollOffset = board.shell.scrollOffset;
  quillory::TKRExeDM& engine = board.engine;
  while (in.size > 0) {
    const uint8_t kind = in.Byte();
    const int32_t buttons = Buttons(in.Byte());
    int32_t x, y;
    if ((kind & 0x80) != 0) {
      x = static_cast<int32_t>(in.Word32());
      y = static_cast<int32_t>(in.Word32());
    } else {
      x = static_cast<int16_t>(in.Word16());
      y = static_cast<int16_t>(in.Word16());
    }
    board.clock.Advance(in.Byte());
    const uint8_t value = in.Byte();
    switch (kind & 0x0F) {
      case 0:
        engine.MouseDown(x, y, buttons, nullptr);
        break;
      case 1:
      case 2:
        engine.MouseHover(x, y, nullptr, value);
        engine.MouseDrag(x, y, buttons, nullptr);
        break;
      case 3:
        engine.MouseUp(x, y, buttons, nullptr);
        break;
      case 4:
        engine.SwitchTool(static_cast<uint8_t>(2 + value % 9));
        break;
      case 5:
        if (engine.Tool >= 6 && engine.Tool <= 10) {
          engine.Settings.PenKind[engine.Tool] = value % 11;
          engine.Settings.PenWidthIndex[engine.Tool] = static_cast<int8_t>(x);
          engine.Settings.PenFlags[engine.Tool] = y;
        }
        break;
      case 6:
        shell.offset = {static_cast<int8_t>(value) / 16.0, x / 256.0};
        shell.pressure = y < 0 ? -1 : y % 4097;  // as the board window reports it: 0..4096, or none
        break;
      case 7:
        board.run.step += value;
        break;
      case 8:
        engine.UndoAvailable = (value & 1) != 0;
        engine.RedoAvailable = (value & 2) != 0;
        engine.Settings.SwipeEnabled = (value & 4) != 0;
        engine.Settings.EraserButtonAction = (value >> 3) % 4;
        break;
      default:
        engine.PaintDirty();
        break;
    }
  }
  if (engine.HeldFigure != nullptr) {
    engine.HeldFigure->RemoveFromPage(-2, nullptr);
    engine.HeldFigure = nullptr;
  }
  return 0;
}
