// Fuzzes a picture part's streams: the first bytes give the part's width and height (1..16 each), its
// page count (1..4), its page position and the operations to run; then, for every page stream, every
// work stream and the two icon streams in turn, a length byte and that many bytes. The part is drawn
// (shifted and turned), its pixels and pages are queried, and the page operations, the save encoding,
// a resize and a bake run over it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "fuzz/Partpicture.h"
#include "parts/Imageobj.h"

namespace {

using quillory::TImageObjData;
using quillory::TImg;
using quillory::TObj;
using quillory::fuzz::Input;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    quillory::RegisterImageKinds();
    return true;
  }();
  (void)registered;
  if (size > (1u << 16)) return 0;
  Input in{bytes, size};
  const int32_t w = in.Byte() % 16 + 1, h = in.Byte() % 16 + 1, pages = in.Byte() % 4 + 1;
  const int32_t position = in.Byte();
  const uint8_t ops = in.Byte();

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  for (int32_t i = 1; i < pages; ++i) root->InsertPage(i, "", -1);
  TObj* part = TObj::CreateChild(*root, "P", quillory::kindPicture, 0);
  for (int32_t i = 1; i < pages; ++i) part->InsertPage(i, "", -1);
  part->width = w;
  part->height = h;
  quillory::TPFile& file = *root->container;
  const std::string path = part->GetFullPath() + "!";
  const size_t raw = static_cast<size_t>(w) * h * 4;
  for (int32_t i = 0; i < pages; ++i) quillory::fuzz::FillStream(file, path + std::to_string(i), raw, in);
  for (int32_t i = 0; i < pages; ++i)
    quillory::fuzz::FillStream(file, path + std::to_string(i) + "i", raw + 1, in);
  quillory::fuzz::FillStream(file, path + "Icon", 32 * 32 * 4, in);
  quillory::fuzz::FillStream(file, path + "UserIcon", 32 * 32 * 4, in);
  auto& data = static_cast<TImageObjData&>(*part->kindData);
  data.ReopenStreams();
  part->pageIndex = position % pages;
  part->pagePos = part->pageIndex + (position & 0x80 ? 0.5 : 0);
  if (ops & 1) part->SetPageEffect(((ops >> 4) % 6) << 16 | (ops & 0x0F) << 8, nullptr, part->pageIndex);

  quillory::fuzz::DrawSmall(data, {quillory::Affine{1, 0, -3, 0, 1, 2}, quillory::Affine{1, 0, 3, 0, 1, -2}});
  quillory::fuzz::DrawSmall(data, {quillory::Affine{0.6, 0.8, 0.5, -0.8, 0.6, -1},
                                   quillory::InverseOf({0.6, 0.8, 0.5, -0.8, 0.6, -1})});
  data.GetPixel(position - 100, w / 2);
  for (int32_t i = 0; i < pages; ++i) data.IsNextPageSame(i);
  data.GetUsedRect();
  switch (ops >> 1 & 7) {
    case 0:
      part->InsertPageCopy(pages, "", -1);
      part->DeletePage(0, nullptr);
      break;
    case 1:
      part->MovePage(0, pages - 1, nullptr);
      break;
    case 2: {
      std::vector<std::string> names;
      data.EncodePagesForSave(position % 100 + 1, names);
      for (const std::string& name : names) file.RenameStream(":" + name, name);
      data.ReopenStreams();
      break;
    }
    case 3:
      data.CompressPages(position % 100 + 1);
      break;
    case 4:
      part->SetSizeCentered(w + 3, h / 2 + 1, nullptr);
      break;
    case 5:
      data.BakeTransform({0, 1, 0, -1, 0, 0}, h, w);
      part->width = h, part->height = w;
      break;
    case 6: {
      const TImg picture(w + 1, h);
      data.SetPageImage(pages - 1, &picture, nullptr);
      break;
    }
    default:
      data.KeepCurrentPageOnly();
      data.DropDuplicatePages(-1);
      break;
  }
  quillory::fuzz::DrawSmall(data, {quillory::Affine{1, 0, 0, 0, 1, 0}, quillory::Affine{1, 0, 0, 0, 1, 0}});
  data.GetPixel(0, 0);
  return 0;
}
