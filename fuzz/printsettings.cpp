// Fuzzes the print and clip choices a document's header carries: the input's bytes become the header's
// print and clip fields, the paper size and the board's page count; the print dialog lays out and draws
// the preview of a sheet, and the clip dialog shows its area, picks a size and takes a drag and a click.
// Nothing may crash, divide by zero, touch memory outside its buffers or allocate without bound.
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "docfiles/Printboard.h"
#include "docfiles/Saveclip.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Imageobj.h"

namespace {

using quillory::TObj;

// The header's print fields (2288..2315 and 2552..2567) and its clip fields (2612..2647) from the input.
void FillPrintAndClipFields(quillory::ContainerHeader& header, quillory::fuzz::Input& in) {
  auto* bytes = reinterpret_cast<uint8_t*>(&header);
  for (size_t at = 2288; at < 2316; ++at)
    if (at != 2297) bytes[at] = in.Byte();
  for (size_t at = 2552; at < 2568; ++at) bytes[at] = in.Byte();
  for (size_t at = 2612; at < 2648; ++at) bytes[at] = in.Byte();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  static int argc = 1;
  static char name[] = "fuzz_printsettings";
  static char* argv[] = {name, nullptr};
  static auto* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quillory::RegisterImageKinds();
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  quillory::fuzzing::QuietDocumentHost();

  quillory::fuzz::Input in{data, size};
  auto board = TObj::CreateRoot("Board", quillory::kindPicture);
  board->width = 1 + in.Byte() % 64;
  board->height = 1 + in.Byte() % 64;
  const int32_t pages = 1 + in.Byte() % 20;
  for (int32_t p = 1; p < pages; ++p) board->InsertPage(p, "", -1);
  board->pageIndex = in.Byte() % pages;
  if (!board->container) return 0;
  quillory::ContainerHeader& header = board->container->header;
  FillPrintAndClipFields(header, in);

  quillory::TPrinterF print;
  print.target = board.get();
  if (!quillory::ReadPrintSettings(header, print.settings)) print.settings = quillory::PrintSettings{};
  print.paperWidth = 1 + static_cast<int32_t>(in.Word16() % 600);
  print.paperHeight = 1 + static_cast<int32_t>(in.Word16() % 600);
  print.currentSheet = in.Byte();
  print.SheetEvent();
  print.UpdatePreview();

  quillory::TSaveClipF clip;
  clip.ClipTarget = board.get();
  clip.ClipGifMode = in.Byte() & 1;
  clip.panel = QSize(static_cast<int>(in.Word16() % 1200), static_cast<int>(in.Word16() % 1200));
  clip.FormShow();
  clip.SaveSizeSelectCBox = in.Byte() % quillory::kClipSizePresetCount;
  clip.SaveSizeSelectCBoxChange();
  const int32_t x = in.Byte(), y = in.Byte();
  clip.Image1MouseDown(x, y);
  clip.Image1MouseMove(x + in.Byte() - 128, y + in.Byte() - 128);
  clip.Image1MouseUp(in.Byte(), in.Byte());
  clip.Image1MouseDown(x, y);
  clip.Image1MouseUp(x, y);
  clip.OKBtnClick();
  return 0;
}
