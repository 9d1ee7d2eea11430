// Fuzzes pen and paint records and what is drawn from them. The first bytes give the sizes, scales,
// angles and alphas of a pen part and a paint part (each with one one-colour picture child), the zoom
// and the figure box of the fill; then come the pen record and the paint record, each as a length byte
// and that many bytes, and the rest is the fill mask. Each record is read from the document, written
// back (which must give its bytes again, zero-padded), and the brush, tip preview, fills, fill preview
// and both icons are made from it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Imageobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "render/Drawkind.h"
#include "render/Icons.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace {

using quillory::TImg;
using quillory::TObj;
using quillory::fuzz::Input;

void Write(quillory::TPFile& file, const std::string& name, const std::vector<uint8_t>& bytes) {
  quillory::TVFile s(&file, name);
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A style part of `kind` under the root, with a picture child of its size in one colour.
TObj* MakeStylePart(TObj& root, uint8_t kind, Input& in) {
  TObj* part = TObj::CreateChild(root, kind == quillory::kindPen ? "Pen" : "Paint", kind, 0);
  part->width = in.Byte() % 24;
  part->height = in.Byte() % 24;
  part->scaleX = static_cast<int8_t>(in.Byte()) / 16.0;
  part->scaleY = static_cast<int8_t>(in.Byte()) / 16.0;
  part->angle = in.Byte() / 40.0;
  part->alpha = in.Byte();
  TObj* child = TObj::CreateChild(*part, "C", quillory::kindPicture, 0);
  child->width = std::max(1, part->width), child->height = std::max(1, part->height);
  Write(*root.container, child->GetFullPath() + "!0", in.Bytes(4));
  static_cast<quillory::TImageObjData&>(*child->kindData).ReopenStreams();
  return part;
}

// The record's bytes as stored again after reading `bytes`: the first `size` bytes, zero-padded.
template <class Data>
void CheckRoundTrip(const Data& data, const std::vector<uint8_t>& bytes) {
  uint8_t out[Data::kRecordSize];
  data.WriteRecord(out);
  for (size_t i = 0; i < Data::kRecordSize; ++i)
    if (out[i] != (i < bytes.size() ? bytes[i] : 0)) std::abort();
}

void DrawIcon(quillory::KindData& data, quillory::DrawRoutine draw, TObj& root) {
  auto icon = TImg::CreateInRect(-16, -16, 16, 16);
  quillory::IconTargetImage() = icon.get();
  const quillory::DrawTransform t{{1.25, 0.1, 2, -0.1, 0.8, -1}, {0.8, -0.1, -1.7, 0.1, 1.25, 1.1}};
  draw(data, quillory::DrawCall{*icon, icon->placeRect(), t, 200, 1, 1, &root});
  quillory::IconTargetImage() = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static auto* ui = new quillory::testing::RecordingUiHost();  // quiet message boxes, for the whole run
  static auto* shell = [] {
    auto* s = new quillory::testing::RecordingShell(*new std::vector<std::string>());
    static TImg share(32, 32);
    for (int32_t i = 0; i < 32 * 32; ++i) share.pixels()[i] = 0xFF000000u | (i % 7 == 0 ? 0xFFFFFF : i * 997);
    for (int32_t i = 0; i < 34; ++i) s->shareIcons[i] = &share;
    auto* fileM = new quillory::TFileM(8 << 20);
    quillory::InstallFileM(fileM);
    quillory::RegisterImageKinds();
    quillory::RegisterPenKind();
    quillory::RegisterPaintKind();
    return s;
  }();
  (void)shell;
  ui->boxes.clear();
  ui->calls.clear();
  if (size > (1u << 12)) return 0;
  Input in{bytes, size};
  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* pen = MakeStylePart(*root, quillory::kindPen, in);
  TObj* paint = MakeStylePart(*root, quillory::kindPaint, in);
  const double zoom = static_cast<int8_t>(in.Byte()) / 32.0;
  quillory::PaintFillArea area;
  area.fillCentreX = static_cast<int8_t>(in.Byte());
  area.fillCentreY = static_cast<int8_t>(in.Byte());
  area.fillWidth = in.Byte();
  area.fillHeight = in.Byte();
  area.fillZoom = in.Byte() / 32.0;

  const std::vector<uint8_t> penRecord = in.Bytes(in.Byte() % 24);
  const std::vector<uint8_t> paintRecord = in.Bytes(in.Byte() % 24);
  Write(*root->container, pen->GetFullPath() + "!0", penRecord);
  Write(*root->container, paint->GetFullPath() + "!0", paintRecord);
  auto* penData = quillory::PenDataOf(pen);
  auto* paintData = quillory::PaintDataOf(paint);
  penData->Load();
  paintData->Load();
  CheckRoundTrip(*penData, penRecord);
  CheckRoundTrip(*paintData, paintRecord);
  penData->Save();
  paintData->Save();

  (void)penData->MakeBrush(zoom);
  (void)penData->MakeTipPreview(zoom);
  DrawIcon(*penData, quillory::DrawRoutineOf(quillory::kindPen), *root);

  TImg target(24, 16);
  std::vector<uint8_t> mask = in.Bytes(24 * 16);
  mask.resize(24 * 16, 0xFF);
  paintData->Fill(target, mask.data(), area);
  (void)paintData->MakePreview(zoom);
  DrawIcon(*paintData, quillory::DrawRoutineOf(quillory::kindPaint), *root);
  return 0;
}
