// Fuzzes the pen mode on a small board with picture parts: pointer presses, moves and releases at any
// position (far away ones too) with any button mask (256 the tool-bar key), clock steps between them,
// script ink lines of any end points, ink and width, the conversions and stroke ends that follow
// gestures, and the cuts and splits they post (run after the step, as the board window's queue runs
// them) or the input asks for, fed to one engine in the order the input gives. Nothing may crash or
// touch memory outside its buffers.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Penobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace {

using quillory::TKRExeDM;
using quillory::TObj;

constexpr int32_t kBoardWidth = 48;
constexpr int32_t kBoardHeight = 32;

// A position: mostly on or near the board, sometimes anywhere in 32 bits.
int32_t Position(quillory::fuzz::Input& in, int32_t side) {
  const uint8_t b = in.Byte();
  if (b >= 0xF0) return static_cast<int32_t>(in.Word32());
  return static_cast<int32_t>(b) * (side + 16) / 0xF0 - 8;
}

int32_t Mask(quillory::fuzz::Input& in) {
  static constexpr int32_t kMasks[] = {0, 1, 2, 3, 4, 5, 6, 7, 256};
  const uint8_t b = in.Byte();
  return b < 9 * 28 ? kMasks[b % 9] : static_cast<int32_t>(in.Word16());
}

// Parts of the previous input's board are gone: the engine keeps none of them.
void ForgetParts(TKRExeDM& engine) {
  engine.Selected = engine.PartUnderPointer = engine.PartAtPress = engine.HeldFigure = nullptr;
  engine.DragCopyPart = engine.DragCopySource = engine.CarriedPart = engine.LastNewPart = nullptr;
  engine.PartEditPanel = {};
  engine.ink.DrawObjectInk(nullptr, nullptr, 0);
}

// The board window's queue as far as the pen mode posts to it: the commands wait for the step's end.
class PostedCommands final : public quillory::NullShellServices {
 public:
  void PostCommand(int32_t code, TObj* /*part*/, int32_t parameter) override {
    if (posted.size() < 16) posted.emplace_back(code, parameter);
  }
  std::vector<std::pair<int32_t, int32_t>> posted;
};

constexpr int32_t kLasso = 0, kRectangle = 1;

// A cut or split as the board window's queue runs commands 36 to 38.
void RunCutCommand(TKRExeDM& engine, TObj& root, int32_t code, int32_t parameter) {
  if (code == 36 && parameter == 0) engine.CutWithScissors(kLasso, true, false);
  if (code == 36 && parameter == 1 && !engine.CutWithScissors(kLasso, false, false))
    engine.CutAroundPenStroke();
  if (code == 36 && parameter == 3) engine.CutWithScissors(kLasso, true, true);
  if (code == 37) {
    if (parameter == 3)
      engine.CutWithScissors(kRectangle, true, true);
    else
      engine.CutWithScissors(kRectangle, engine.Tool == quillory::pointer::kScissors, false);
  }
  if (code == 38) engine.SplitPartsAlongLine(root);
}

// Up to four picture parts of any size, place and drag mode, hidden or not, some also on page 1.
void AddParts(quillory::fuzz::Input& in, TObj& root) {
  for (int32_t n = in.Byte() % 5; n > 0; --n) {
    TObj* part = TObj::CreateChild(root, "Pic", quillory::kindPicture, -1);
    part->width = 1 + in.Byte() % 40;
    part->height = 1 + in.Byte() % 30;
    part->SetX(static_cast<double>(Position(in, kBoardWidth)) - kBoardWidth / 2);
    part->SetY(static_cast<double>(Position(in, kBoardHeight)) - kBoardHeight / 2);
    const uint8_t flags = in.Byte();
    part->anim.dragFlags = static_cast<uint8_t>((part->anim.dragFlags & ~0x0F) | (flags & 7));
    part->hidden = (flags & 8) != 0;
    quillory::TImg picture(part->width, part->height);
    picture.Fill(in.Word32());
    quillory::KindTable(part->kind).SetPageImage(*part->kindData, 0, picture, nullptr);
    if (flags & 16) {
      auto placement = std::make_unique<quillory::Placement>();
      placement->part = part;
      root.EnsurePageList(1).push_back(std::move(placement));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size > 4096) return 0;
  static quillory::testing::ManualClock* const clock = [] {
    quillory::RegisterImageKinds();
    quillory::RegisterFigureKind();
    quillory::RegisterPenKind();
    return new quillory::testing::ManualClock();
  }();
  static PostedCommands* const queue = [] {
    auto* q = new PostedCommands();
    quillory::ShellSlot::Install(q);
    return q;
  }();
  static TKRExeDM* const engine = [] {
    auto* e = new TKRExeDM();
    quillory::WhiteboardSlot::Install(e);
    quillory::InstallExeDM(e);
    return e;
  }();
  // The board of the last input; kept to the end of the process like the engine.
  static auto* const root = new std::unique_ptr<TObj>();

  quillory::fuzz::Input in{data, size};
  auto board = TObj::CreateRoot("Board", in.Byte() & 1 ? quillory::kindPicture : quillory::kindShell);
  board->width = kBoardWidth;
  board->height = kBoardHeight;
  board->InsertPage(1, "", -1);
  AddParts(in, *board);
  ForgetParts(*engine);
  queue->posted.clear();
  engine->StartBoard(board.get());
  *root = std::move(board);
  const uint8_t setup = in.Byte();
  engine->Settings.HighResInk = (setup & 1) != 0;
  engine->ResizeView(nullptr, {0, 0, 1, 1}, kBoardWidth, kBoardHeight);
  engine->LoadPageInk();
  for (int32_t tool = 5; tool <= 10; ++tool) {
    engine->Settings.PenKind[tool] = in.Byte() % 12;
    engine->Settings.PenWidthIndex[tool] = in.Byte() % 10;
    engine->Settings.PenFlags[tool] = static_cast<int32_t>(in.Word16());
    engine->Settings.PenColor[tool] = static_cast<int32_t>(in.Word32() & 0xFFFFFF);
  }
  engine->SetTool(static_cast<uint8_t>(2 + (setup >> 1) % 9));

  for (int32_t step = 0; step < 256 && in.size > 0; ++step) {
    const uint8_t op = in.Byte();
    switch (op % 10) {
      case 0:
        engine->MouseDown(Position(in, kBoardWidth), Position(in, kBoardHeight), Mask(in), nullptr);
        break;
      case 1:
      case 2:
        engine->MouseDrag(Position(in, kBoardWidth), Position(in, kBoardHeight), Mask(in), nullptr);
        break;
      case 3:
        engine->MouseUp(Position(in, kBoardWidth), Position(in, kBoardHeight), Mask(in), nullptr);
        break;
      case 4:
        clock->Advance(in.Word16());
        break;
      case 5: {
        // Half pixels of the map.
        const int32_t x0 = Position(in, 4 * kBoardWidth), y0 = Position(in, 4 * kBoardHeight);
        const int32_t x1 = Position(in, 4 * kBoardWidth), y1 = Position(in, 4 * kBoardHeight);
        const auto ink = static_cast<int8_t>(in.Byte());
        const int32_t width = static_cast<int8_t>(in.Byte()) % 40;
        engine->DrawInkLine(x0, y0, x1, y1, ink < -100 ? -1 : static_cast<uint8_t>(ink), width);
        break;
      }
      case 6: {
        engine->StrokePoints.clear();
        for (int32_t n = in.Byte() % 12; n > 0; --n)
          engine->StrokePoints.push_back(Position(in, 10 * kBoardWidth));
        engine->StrokePointsPrev = engine->StrokePoints;
        if (op & 0x10)
          engine->StrokeToFigure();
        else
          engine->IsStrokeStraight();
        break;
      }
      case 7:
        engine->InkToImageParts((op & 0x10) != 0);
        break;
      case 8: {
        engine->ink.StrokeBounds = {Position(in, kBoardWidth), Position(in, kBoardHeight),
                                    Position(in, kBoardWidth), Position(in, kBoardHeight)};
        engine->ink.CutOutlineRect = engine->ink.StrokeBounds;
        engine->MovedPastTap = (op & 0x10) != 0;
        if (op & 0x20)
          engine->FillRuledStroke();
        else
          engine->FinishEnclosingStroke(0, 0, static_cast<uint32_t>(clock->NowMs()), (op & 0x40) != 0,
                                        static_cast<int32_t>(in.Word16()));
        break;
      }
      default:
        if (op & 0x10)
          engine->FlattenPage();
        else if (op & 0x20)
          RunCutCommand(*engine, **root, 36 + in.Byte() % 3, in.Byte() % 4);
        else
          engine->InvalidateStrokeRect({Position(in, kBoardWidth), Position(in, kBoardHeight),
                                        Position(in, kBoardWidth), Position(in, kBoardHeight)});
        break;
    }
    const std::vector<std::pair<int32_t, int32_t>> posted = std::move(queue->posted);
    queue->posted.clear();
    for (const auto& [code, parameter] : posted) RunCutCommand(*engine, **root, code, parameter);
  }
  return 0;
}
