// Fuzzes the text part's record: the input is the stream "<path>!0" of a 64 x 32 text part. The part is
// read from it, reloaded, its RTF loaded, and the setters run over it (text with fitting when the
// record turns automatic sizing off, spacing, blocks, page deletion, save); the record written back must
// read back to the same bytes. The part is then drawn with its blocks, turned, and as sharp text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Textobj.h"
#include "render/Render.h"
#include "tests/fakes/RecordingUiHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using quillory::TObj;
  static auto* ui = new quillory::testing::RecordingUiHost();  // quiet message boxes, for the whole run
  static quillory::TFileM* cache = [] {
    auto* fileM = new quillory::TFileM(8 << 20);
    quillory::InstallFileM(fileM);
    quillory::RegisterTextKind();
    return fileM;
  }();
  (void)cache;
  ui->boxes.clear();
  ui->calls.clear();
  if (size > (1u << 16)) return 0;

  std::span<const uint8_t> input(bytes, size);
  std::vector<uint8_t> again = quillory::WriteTextRecord(quillory::ReadTextRecord(input));
  if (quillory::WriteTextRecord(quillory::ReadTextRecord(again)) != again) std::abort();

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* part = TObj::CreateChild(*root, "T", quillory::kindText, 0);
  part->InsertPage(1, "", -1);
  part->width = 64;
  part->height = 32;
  {
    quillory::TVFile stream(root->container.get(), part->GetFullPath() + "!0");
    stream.Write(bytes, static_cast<int64_t>(size));
  }
  auto& data = static_cast<quillory::TTextObjData&>(*part->kindData);
  data.Reload();
  data.GetFontName();
  data.SetText(u"3.14159265358979", 0, nullptr);
  data.SetText(u"a long\ttext that wraps\r\nover lines", 8, nullptr);
  data.SetLineSpace(data.LineSpace + 1, nullptr);
  data.SetCharSpace(-3, nullptr);
  data.SetBkColor(1, 0xFF123456);
  data.DeleteRange(2, 5);
  data.SetColor(0x00FF00, nullptr);
  data.UsesBkObj("x");
  data.OnPageDeleted(0);
  data.Save(nullptr);
  // Drawing: blocks, the stored look through a turned transform, and sharp text.
  quillory::TImg target(96, 48);
  quillory::DrawTransform t;
  t.toLocal = {0.8, 0.6, 0.5, -0.6, 0.8, 0.5};
  t.toTarget = {0.8, -0.6, -0.1, 0.6, 0.8, -0.7};
  data.Draw(target, target.placeRect(), t, 255);
  quillory::MagnifiedTextFlag() = true;
  t.toLocal = {0.5, 0, 0, 0, 0.5, 0};
  t.toTarget = {2, 0, 0, 0, 2, 0};
  data.Draw(target, target.placeRect(), t, 255);
  quillory::MagnifiedTextFlag() = false;
  return 0;
}
