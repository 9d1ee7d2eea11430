/*
 * Turns a stored metafile into a pixel picture with one key colour cut out, and keeps that picture
 * in step with the part's size and flips. Importing checks the bytes, stores them as "!0", sizes
 * the part and renders; rendering plays "!0" and hands the result to the shared picture-keeping
 * helpers, and drawing then goes through the raw "!2" stream. NeedRender links these paths: a
 * change sets it, and drawing, fetching the image or releasing the cache renders first while it is
 * set.
 */
#include "parts/Metafileobj.h"

#include <algorithm>
#include <new>
#include <vector>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "parts/Metaplayer.h"
#include "parts/Textdraw.h"
#include "platform/Uihost.h"
#include "render/Drawkind.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr uint32_t kNoPaletteKey = 0xFFFF;
constexpr uint32_t kLastKey = 300;
constexpr uint16_t kFlipXOption = 16;
constexpr uint16_t kFlipYOption = 32;
// A metafile file larger than this is not read.
constexpr uint64_t kMaxMetafileBytes = uint64_t{512} << 20;

// Null for a part without a root or a root without a container; each caller tests for that before
// opening a stream.
TPFile* FileOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

bool Editing() { return !ModeFlags().player; }

std::optional<std::vector<uint8_t>> ReadMetafileFile(const std::string& path) {
  std::optional<FileSource> file = FileSource::Open(path);
  // The size is tested before the buffer is made, so an oversized file costs no allocation. A file
  // of exactly 536,870,912 bytes still passes.
  if (!file || file->Size() > kMaxMetafileBytes) return std::nullopt;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(file->Size()));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!file->ReadAt(0, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

void Flip(TImg& img, bool flipX, bool flipY) {
  const int32_t w = img.width(), h = img.height();
  // With an odd height the middle row stays put: for h = 5, rows 0 and 4 and rows 1 and 3 change
  // places.
  if (flipY)
    for (int32_t y = 0; y < h / 2; ++y) std::swap_ranges(img.Row(y), img.Row(y) + w, img.Row(h - 1 - y));
  if (flipX)
    for (int32_t y = 0; y < h; ++y) std::reverse(img.Row(y), img.Row(y) + w);
}

// The cast is unchecked: it relies on these handlers being registered only for the kind whose
// create handler makes a TWMFObjData.
TWMFObjData& MetafileData(KindData& d) { return static_cast<TWMFObjData&>(d); }

}  // namespace

uint32_t MetafileKey(std::span<const uint32_t> palette) {
  if (palette.empty()) return kNoPaletteKey;
  bool taken[kLastKey] = {};
  for (const uint32_t entry : palette)
    if ((entry & 0xFFFF) < kLastKey) taken[entry & 0xFFFF] = true;
  // The search starts at 1, so the key is never black's 0. Red plays no part: the entries 0x000001
  // and 0xFF0002 take 1 and 2, which makes the key 3.
  for (uint32_t k = 1; k < kLastKey; ++k)
    if (!taken[k]) return k;
  return kLastKey;
}

std::unique_ptr<TImg> RenderMetafile(std::span<const uint8_t> bytes, int32_t w, int32_t h, bool flipX,
                                     bool flipY) {
  if (w > kMaxMetafileSide || h > kMaxMetafileSide) return std::make_unique<TImg>();
  auto img = TImg::CreateInRect(0, 0, w, h);
  if (!img->HasPixels()) return img;
  const std::optional<MetafileInfo> info = ReadMetafileInfo(bytes);
  const uint32_t key =
      MetafileKey(info ? std::span<const uint32_t>(info->palette) : std::span<const uint32_t>());
  img->Fill(0xFF000000u | key);
  // A damaged metafile shows nothing, not the records before the damage.
  if (info && !PlayMetafile(bytes, img->pixels(), w, h)) img->Fill(0xFF000000u | key);
  Flip(*img, flipX, flipY);
  uint32_t* p = img->pixels();
  // Only green and blue are compared, as in MetafileKey. Without a palette the key is 0xFFFF, so
  // white (0xFFFFFF) becomes transparent along with the 0x00FFFF fill.
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i)
    p[i] = (p[i] & 0xFFFF) == key ? 0 : p[i] | 0xFF000000u;
  return img;
}

TWMFObjData::TWMFObjData(TObj& owner) : Obj(&owner) {
  ReopenRenderStream();
  FlipX = (owner.kindOptions & kFlipXOption) != 0;
  FlipY = (owner.kindOptions & kFlipYOption) != 0;
}

TWMFObjData::~TWMFObjData() = default;

void TWMFObjData::ReopenRenderStream() {
  // The stream is opened by its full path, so a renamed part needs a new one. Without a container
  // it is null, which the other methods test for.
  TPFile* file = FileOf(*Obj);
  RawImageFile = file ? std::make_unique<TVFile>(file, Obj->GetFullPath() + "!2") : nullptr;
}

bool TWMFObjData::LoadMetafile(const std::string& path, int32_t w, int32_t h) {
  TPFile* file = FileOf(*Obj);
  if (!Editing() || !file) return false;
  if (RawImageFile) RawImageFile->Clear();
  std::optional<std::vector<uint8_t>> bytes;
  if (path.empty()) {
    const std::string clip = platform::Ui().ClipboardMetafile();
    bytes.emplace(clip.begin(), clip.end());
  } else {
    bytes = ReadMetafileFile(path);
  }
  if (!bytes) return false;
  const std::optional<MetafileInfo> info = ReadMetafileInfo(*bytes);
  // The bytes must parse before "!0" is cleared, so a failed import leaves the previous drawing in
  // place.
  if (!info) return false;
  TVFile stream(file, Obj->GetFullPath() + "!0");
  stream.Clear();
  stream.Write(bytes->data(), static_cast<int64_t>(bytes->size()));
  // A zero w takes both sides from the drawing and ignores h. An enhanced metafile with a frame
  // 2540 units (25.4 mm) wide gives 96 pixels; the clamp below lifts an empty side to 1.
  if (w == 0) {
    w = info->width;
    h = info->height;
  }
  Obj->SetSize(std::clamp(w, 1, kMaxMetafileSide), std::clamp(h, 1, kMaxMetafileSide), nullptr);
  Render();
  Obj->MarkChanged();
  return true;
}

void TWMFObjData::Render() {
  // Cleared before the early return, so a part that cannot be rendered does not try again at each
  // draw.
  NeedRender = 0;
  TPFile* file = FileOf(*Obj);
  // A part of a damaged record's size keeps the look it has.
  if (!file || !RawImageFile || !PictureSizeFits(*Obj)) return;
  RawImageFile->Clear();
  // A missing "!0" counts as empty bytes, which render as a fully transparent picture.
  const std::vector<uint8_t> bytes =
      TVFile(file, Obj->GetFullPath() + "!0").ReadWhole().value_or(std::vector<uint8_t>{});
  const std::unique_ptr<TImg> img = RenderMetafile(bytes, Obj->width, Obj->height, FlipX, FlipY);
  // An unallocated picture leaves no stale look behind.
  if (!img->HasPixels()) TVFile(file, Obj->GetFullPath() + "!1").Clear();
  StoreRenderedLook(*Obj, *img, *RawImageFile);
}

void TWMFObjData::CompleteRawCache() {
  // Rendering comes first, since refilling "!2" from "!1" while a change is pending would bring
  // back the outdated look.
  if (NeedRender) Render();
  if (RawImageFile) EnsureRawLook(*Obj, *RawImageFile, true);
}

void TWMFObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha) {
  CompleteRawCache();
  if (RawImageFile) DrawRenderedLook(*Obj, *RawImageFile, target, clip, t, alpha);
}

std::unique_ptr<TImg> TWMFObjData::GetImage() {
  if (!Editing()) return nullptr;
  CompleteRawCache();
  if (!PictureSizeFits(*Obj)) return std::make_unique<TImg>();
  const TRect box{0, 0, Obj->width, Obj->height};
  if (!RawImageFile) return TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
  return TImg::CreateFromStreamRegion(RawImageFile.get(), box, box);
}

void TWMFObjData::SetImage(const TImg& image) {
  if (!Editing() || !RawImageFile || image.width() != Obj->width || image.height() != Obj->height) return;
  const std::unique_ptr<TImg> copy = TImg::CreateCopy(image);
  // NeedRender stays as it was: if a render is already pending, the next draw replaces this
  // picture with the metafile.
  StoreRenderedLook(*Obj, *copy, *RawImageFile);
}

void TWMFObjData::Flip(bool toggleX, bool toggleY) {
  // The flips must stay 0 or 1, because the options are computed by multiplying them: both set
  // give 16 + 32 = 48. The stored picture changes only at the next Render.
  FlipX ^= toggleX ? 1 : 0;
  FlipY ^= toggleY ? 1 : 0;
  Obj->kindOptions = static_cast<uint16_t>(FlipX * kFlipXOption + FlipY * kFlipYOption);
}

void TWMFObjData::ReleaseRenderCache() {
  if (!Editing()) return;
  // A pending change has to reach "!1" before "!2" is emptied, as the picture is later rebuilt
  // from "!1".
  if (NeedRender) Render();
  ClearRawCache();
}

void TWMFObjData::ClearRawCache() {
  if (RawImageFile) RawImageFile->Clear();
}

void TWMFObjData::MarkChanged(TObj* source) {
  NetServices& net = NetService();
  // This test precedes the flag, so a part arriving from the network is neither marked for
  // rendering nor queued to be sent back.
  if (source && source == net.ReceivePart()) return;
  NeedRender = 1;
  if (!Editing()) return;
  // A change with another source is queued only while sharing is active; one without a source, or
  // from the undo part, is queued regardless.
  if (!source || source == JournalService().UndoPart() || net.IsSharingActive()) net.QueueChangedPart(*Obj);
}

void RegisterMetafileKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TWMFObjData>(part); };
  k.ReopenStreams = [](KindData& d) { MetafileData(d).ReopenRenderStream(); };
  k.WriteForRecord = [](KindData& d, bool forNet) {
    if (!forNet) MetafileData(d).ReleaseRenderCache();
  };
  k.PrepareForSave = [](KindData& d, int32_t, std::vector<std::string>&) { MetafileData(d).ClearRawCache(); };
  k.Recompress = [](KindData& d, int32_t) { MetafileData(d).ClearRawCache(); };
  k.Render = [](KindData& d) { MetafileData(d).Render(); };
  k.MarkChanged = [](KindData& d, TObj* sender) { MetafileData(d).MarkChanged(sender); };
  k.ToggleFlip = [](KindData& d, bool flipX, bool flipY) { MetafileData(d).Flip(flipX, flipY); };
  k.RenderIfOutdated = [](KindData& d) {
    if (MetafileData(d).NeedRender) MetafileData(d).Render();
  };
  k.LoadFile = [](KindData& d, const std::string& path, const std::string&) {
    return MetafileData(d).LoadMetafile(path, 0, 0);
  };
  RegisterKind(kindMetafile, k);
  RegisterDrawRoutine(kindMetafile, [](KindData& d, const DrawCall& c) {
    MetafileData(d).Draw(c.target, c.clip, c.transform, c.alpha);
  });
}

}  // namespace quillory
