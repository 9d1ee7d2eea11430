// Fuzzes the paste into a small board: the input puts any types with any bytes on the process's own
// clipboard (the types a paste reads, picked from a table, or named by the input), optionally after a copy
// of a part or of the page whose clip object the own signed picture fetches, and pastes them as the keys
// or the menu do. Whatever the drop panel is shown it places with the default mode. Nothing may crash,
// touch memory outside its buffers or allocate without bound.
#include <QGuiApplication>
#include <QMimeData>
#include <QClipboard>
#include <cstdint>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "core/Img.h"
#include "fuzz/Fuzzinput.h"
#include "fuzz/Smallboard.h"
#include "parts/Imageobj.h"
#include "run/Services.h"

namespace {

using quillory::TObj;

constexpr int32_t kBoardWidth = 48;
constexpr int32_t kBoardHeight = 32;
// A small id, so that the input can name it: "LXQZ7", or 0, 0, 0, 7 in the alpha bytes.
constexpr uint32_t kWindowId = 7;

// The board window: the board, the clip id and the clip object it keeps.
class PasteWindow final : public quillory::NullShellServices {
 public:
  TObj* DocumentRoot() override { return board.get(); }
  uint32_t ClipWindowId() override { return kWindowId; }
  TObj* FetchClipObject(uint32_t id) override { return id == kWindowId ? clip.get() : nullptr; }
  void SetClipObject(std::unique_ptr<TObj>& part) override { clip = std::move(part); }
  std::pair<int32_t, int32_t> ClientSize() override { return {kBoardWidth, kBoardHeight}; }
  std::pair<int32_t, int32_t> CursorClientPos() override { return {cursorX, cursorY}; }

  std::unique_ptr<TObj> board;
  std::unique_ptr<TObj> clip;
  int32_t cursorX = 0, cursorY = 0;
};

constexpr const char* kFormats[] = {
    "text/uri-list", "text/x-moz-url", "image/png",  "image/bmp",   "image/jpeg",  "image/gif",
    "text/plain",    "image/x-emf",    "image/emf",  "image/wmf",   "image/x-wmf", "image/x-icon",
    "text/html",     "application/x-qt-image",       "application/x-quillory-clip-signature"};


// A picture part of the board's middle, on the current page.
TObj* AddPicture(TObj& board, int32_t w, int32_t h, uint32_t colour) {
  TObj* part = TObj::CreateChild(board, "Pic", quillory::kindPicture, 0);
  part->SetSizeCentered(w, h, nullptr);
  quillory::TImg image(w, h);
  image.Fill(colour);
  if (auto* data = dynamic_cast<quillory::TImageObjData*>(part->kindData.get()))
    data->SetPageImage(-1, &image, nullptr);
  return part;
}

// The run engine's active part: the part a copy takes (none: the page).
class SelectedPart final : public quillory::NullRunServices {
 public:
  TObj* ActivePart() override { return part; }
  void SetActivePart(TObj* p) override { part = p; }
  TObj* part = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static SelectedPart* const run = [] {
    auto* r = new SelectedPart();
    quillory::RunSlot::Install(r);
    return r;
  }();
  static auto* const window = new PasteWindow();
  quillory::TKRExeDM& engine = quillory::fuzzing::SmallBoardEngine(*window);

  quillory::fuzz::Input in{data, size};
  // The last input's board goes once the engine holds this one; its clip object and drop state first.
  run->part = nullptr;
  window->clip.reset();
  quillory::fuzzing::StartSmallBoard(engine, window->board, kBoardWidth, kBoardHeight, 1);
  engine.Settings.OptionWord2 = in.Byte();  // 0x40: a menu's paste asks for the panel
  window->cursorX = in.Byte() % (kBoardWidth + 8) - 4;
  window->cursorY = in.Byte() % (kBoardHeight + 8) - 4;
  TObj* picture = AddPicture(*window->board, 1 + in.Byte() % 9, 1 + in.Byte() % 9, 0xFF000000u | in.Word32());
  // A copy first gives the window a clip object for the own signed picture to fetch.
  const uint8_t copy = in.Byte();
  if (copy & 1) {
    run->part = copy & 2 ? picture : nullptr;
    engine.CopyToClipboard(nullptr);
  }
  QGuiApplication::clipboard()->setMimeData(quillory::fuzzing::ReadOffer(in, kFormats, 6, 16));
  engine.PasteFromClipboard(in.Byte() & 1 ? &engine : nullptr);
  QGuiApplication::clipboard()->clear();
  return 0;
}
