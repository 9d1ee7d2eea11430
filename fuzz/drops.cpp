// Fuzzes drops on a small board: the input's types and bytes make the data a drop offers, which lands on
// the board window's side (read once: local files as a shell drop, anything else as the one OLE item) or
// on the page list through its drop event; what was dropped is then opened as board command 11 opens
// it. Byte 0: bit 0 drops on the page list, bit 1 makes the engine ask for the drop panel; then the
// pointer's place and the offer. Nothing may crash, touch memory outside its buffers or allocate
// without bound.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pageselect.h"
#include "fuzz/Fuzzinput.h"
#include "fuzz/Smallboard.h"
#include "platform/qt/Dropdata.h"
#include "shell/Services.h"

namespace {

using quillory::TObj;

constexpr int32_t kBoardWidth = 48;
constexpr int32_t kBoardHeight = 32;
constexpr int32_t kOpenDroppedFiles = 11;
constexpr int32_t kBitmapKind = 2;

// The board window as drops ask it: the board, the pointer, and the commands posted to it.
class DropWindow final : public quillory::NullShellServices {
 public:
  TObj* DocumentRoot() override { return board.get(); }
  std::pair<int32_t, int32_t> ClientSize() override { return {kBoardWidth, kBoardHeight}; }
  std::pair<int32_t, int32_t> CursorClientPos() override { return {cursorX, cursorY}; }
  quillory::TRect GetBoardRect() override { return {0, 0, kBoardWidth, kBoardHeight}; }
  bool AcceptsOleDrops() override { return true; }
  void PostCommand(int32_t code, TObj* data, int32_t) override {
    if (code == kOpenDroppedFiles) openings.push_back(data);
  }

  std::unique_ptr<TObj> board;
  int32_t cursorX = 0, cursorY = 0;
  std::vector<TObj*> openings;
};

constexpr const char* kFormats[] = {"text/uri-list", "text/x-moz-url", "text/plain", "application/x-qt-image",
                                    "image/png",     "image/bmp",      "text/html"};


// What the board window does with a drop it takes (shell/Oledrop.cpp).
void DropOnBoardWindow(const QMimeData& offer) {
  quillory::platform::DropData drop = quillory::platform::ReadDropData(offer);
  if (!drop.files.empty()) {
    quillory::TakeDroppedFiles(drop.files, quillory::DropForm::Board);
    return;
  }
  std::unique_ptr<quillory::TImg> picture = quillory::DroppedBitmapOf(drop.picture);
  if (!picture && drop.link.empty() && drop.text.empty() && drop.title.empty()) return;
  const int32_t kind = picture ? kBitmapKind : 0;
  quillory::TakeOleDropItem(drop.link, drop.title, std::move(picture), kind, drop.text);
  quillory::ShellService().PostCommand(kOpenDroppedFiles, nullptr, 0);
}

// A drop delivered to the page list as the desktop delivers it: the drag enters, then drops.
void DropOnPageList(QMimeData& offer) {
  quillory::DocfilesService().ShowPageList();
  quillory::TPageSelectF* list = quillory::PageSelectF();
  if (list == nullptr) return;
  QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &offer, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list, &enter);
  QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &offer, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list, &drop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static auto* const window = new DropWindow();
  quillory::TKRExeDM& engine = quillory::fuzzing::SmallBoardEngine(*window);

  quillory::fuzz::Input in{data, size};
  window->openings.clear();
  engine.Container = &quillory::fuzzing::StartSmallBoard(engine, window->board, kBoardWidth, kBoardHeight, 2);
  engine.Settings.PageListRect = {0, 0, 300, 120};
  const uint8_t mode = in.Byte();
  engine.Settings.OptionWord2 = mode & 2 ? 0x40 : 0x20;
  window->cursorX = in.Byte() % (kBoardWidth + 8) - 4;
  window->cursorY = in.Byte() % (kBoardHeight + 8) - 4;
  std::unique_ptr<QMimeData> offer(quillory::fuzzing::ReadOffer(in, kFormats, 5, 32));
  if (mode & 1)
    DropOnPageList(*offer);
  else
    DropOnBoardWindow(*offer);
  // Board command 11, as the board window runs it.
  for (TObj* form : window->openings) {
    quillory::OpenDroppedFiles(quillory::DropFormOf(form));
    quillory::DocfilesService().ClearDropText();
  }
  quillory::FreePageSelectF();
  return 0;
}
