// Picture parts filled with many pages at once: an animated GIF composed frame by frame through giflib,
// and the frames a camera execution part recorded.
//
// The GIF is read twice: a first pass walks its blocks without decoding pixels, to count the frames that
// are complete and find the loop count before anything of the part changes; the second decodes one frame
// at a time into the canvas, row by row, so that memory beyond the canvas is one row of the widest frame.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Picfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kGifMaxSide = 10000;
constexpr int32_t kDefaultDelayMs = 100;
const char kLoadingText[] = "画像読込み中";
const char kConvertingText[] = "画像変換中";
const char kPaletteError[] = "GIFImageのパレット所得に失敗しました。";

// --- reading GIF bytes through giflib ---

struct GifBytes {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* s = static_cast<GifBytes*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), s->size - s->pos);
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

GifHandle OpenGif(GifBytes& source) {
  int error = 0;
  return GifHandle(DGifOpen(&source, ReadBytes, &error));
}

// The sub-blocks after an extension's first one, which nobody reads.
bool SkipExtensionRest(GifFileType* gif, GifByteType* block) {
  while (block != nullptr)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// The loop count of a "NETSCAPE2.0" application block (sub-block 1: id 1, count low, count high).
std::optional<int32_t> LoopCountOf(GifFileType* gif, GifByteType* block, bool& ok) {
  std::optional<int32_t> loops;
  ok = true;
  const bool netscape = block != nullptr && block[0] == 11 && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
  if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return ok = false, loops;
  if (netscape && block != nullptr && block[0] >= 3 && block[1] == 1) loops = block[2] | block[3] << 8;
  ok = SkipExtensionRest(gif, block);
  return loops;
}

// What the walk over the blocks found.
struct GifOutline {
  int32_t width = 0, height = 0;
  int32_t frames = 0;  // complete frames from the start
  std::optional<int32_t> loops;
};

// Walks the file's blocks, skipping image data undecoded; stops at the terminator or the first damaged
// block. None when the file is no GIF.
std::optional<GifOutline> ScanGif(const uint8_t* data, size_t size) {
  GifBytes source{data, size};
  const GifHandle gif = OpenGif(source);
  if (!gif) return std::nullopt;
  GifOutline o;
  o.width = gif->SWidth;
  o.height = gif->SHeight;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
      if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) break;
      bool ok = true;
      while (block != nullptr && ok) ok = DGifGetCodeNext(gif.get(), &block) != GIF_ERROR;
      if (!ok) break;
      ++o.frames;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) break;
      bool ok = true;
      if (code == APPLICATION_EXT_FUNC_CODE && !o.loops)
        o.loops = LoopCountOf(gif.get(), block, ok);
      else
        ok = SkipExtensionRest(gif.get(), block);
      if (!ok) break;
    }
  }
  return o;
}

// The graphic control block that applies to the next frame.
struct FrameControl {
  bool found = false;
  int disposal = DISPOSAL_UNSPECIFIED;
  int delay = 0;  // hundredths of a second
  int transparent = NO_TRANSPARENT_COLOR;
};

// The colours of a frame's indices: its own table, else the file's; indices beyond the table are black,
// the transparent index is transparent. False (all transparent) when the frame has no table at all.
bool BuildColourTable(const GifFileType* gif, int transparent, uint32_t (&table)[256]) {
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) {
    std::fill(std::begin(table), std::end(table), 0u);
    return false;
  }
  const int count = std::clamp(map->ColorCount, 0, 256);
  for (int j = 0; j < 256; ++j) {
    const GifColorType c = j < count ? map->Colors[j] : GifColorType{0, 0, 0};
    table[j] = 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
  }
  if (transparent >= 0) table[transparent & 0xFF] = 0;
  return true;
}

// The canvas row of each of the frame's rows in file order (interlaced frames come in four passes).
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int32_t r = 0; r < height; ++r) rows.push_back(r);
    return rows;
  }
  static constexpr int32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t r = kStart[pass]; r < height; r += kStep[pass]) rows.push_back(r);
  return rows;
}

// Decodes the current frame's rows over the canvas: transparent indices leave the canvas as it was,
// pixels beyond it are dropped. False when the data is damaged (the rows so far stay drawn).
bool ComposeFrame(GifFileType* gif, const uint32_t (&table)[256], int transparent, TImg& canvas) {
  const GifImageDesc& d = gif->Image;
  std::vector<GifPixelType> line(static_cast<size_t>(std::max(d.Width, 1)));
  const int skip = transparent >= 0 ? (transparent & 0xFF) : -1;
  for (const int32_t r : RowOrder(d.Height, d.Interlace)) {
    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
    const int32_t y = d.Top + r;
    if (y < 0 || y >= canvas.height()) continue;
    uint32_t* row = canvas.Row(y);
    const int32_t x0 = std::max(0, -d.Left), x1 = std::min(d.Width, canvas.width() - d.Left);
    for (int32_t c = x0; c < x1; ++c)
      if (line[static_cast<size_t>(c)] != skip) row[d.Left + c] = table[line[static_cast<size_t>(c)]];
  }
  return true;
}

// GIF89a's "restore to background": the frame's own rectangle becomes transparent.
void ClearFrameRect(const GifImageDesc& d, TImg& canvas) {
  const TRect& place = canvas.placeRect();
  canvas.FillRect(
      {place.left + d.Left, place.top + d.Top, place.left + d.Left + d.Width, place.top + d.Top + d.Height},
      0);
}

int32_t FrameDurationMs(const FrameControl& control) {
  return control.found && control.delay != 0 ? control.delay * 10 : kDefaultDelayMs;
}

// A frame's stored size from the sizes list: width + height * 65536.
struct FrameSize {
  int32_t width, height;
};
FrameSize FrameSizeOf(int32_t packed) {
  const auto v = static_cast<uint32_t>(packed);
  return {static_cast<int32_t>(v & 0xFFFF), static_cast<int32_t>(v >> 16)};
}

}  // namespace

// --- animated GIF ---

int32_t TImageObjData::ImportAnimatedGif(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return 0;
  return ImportAnimatedGif(bytes.data(), bytes.size());
}

int32_t TImageObjData::ImportAnimatedGif(const uint8_t* data, size_t size) {
  if (data == nullptr || File() == nullptr) return 0;
  const std::optional<GifOutline> outline = ScanGif(data, size);
  if (!outline || outline->frames == 0) return 0;
  // The canvas is the one picture the import holds; without memory for it the file cannot be loaded.
  const int32_t w = std::min(outline->width, kGifMaxSide), h = std::min(outline->height, kGifMaxSide);
  auto canvas = std::make_unique<TImg>(w, h);
  if (!canvas->HasPixels()) return 0;
  GifBytes source{data, size};
  const GifHandle gif = OpenGif(source);
  if (!gif) return 0;

  TObj& part = *owner_;
  part.SetSizeCentered(w, h, nullptr);
  if (part.width != w || part.height != h) {
    canvas = std::make_unique<TImg>(part.width, part.height);
    if (!canvas->HasPixels()) return 0;
  }
  const int32_t n = outline->frames;
  if (n > 1) {
    part.SetMouseMode(4, nullptr);
    if (ModeFlags().BoardRunning) RunService().StartPlay(part, -1, 0, nullptr);
  }

  bool cancelled = false;
  FrameControl control;
  for (int32_t i = 0; i < n;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) break;
      GraphicsControlBlock gcb;
      if (code == GRAPHICS_EXT_FUNC_CODE && !control.found && block != nullptr &&
          DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        control = {true, gcb.DisposalMode, gcb.DelayTime, gcb.TransparentColor};
      if (!SkipExtensionRest(gif.get(), block)) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (UpdateProgress(kLoadingText, static_cast<int32_t>(int64_t{i} * 100 / n))) {
      cancelled = true;
      break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
    uint32_t table[256];
    if (!BuildColourTable(gif.get(), control.transparent, table)) ShowErrorMessage(kPaletteError);
    std::unique_ptr<TImg> saved;
    if (control.disposal == DISPOSE_PREVIOUS) saved = TImg::CreateCopy(*canvas);
    // A frame whose data breaks off is not shown; the pages before it stay.
    if (!ComposeFrame(gif.get(), table, control.transparent, *canvas)) break;
    if (i > 0) {
      part.pages.push_back(PageEntry{});
      part.RebuildPageIds();
      InsertPage(-1, i);
    }
    SetPageImage(i, canvas.get(), nullptr);
    part.SetPageDuration(i, FrameDurationMs(control));
    part.StorePageEffect(i, 0);
    if (control.disposal == DISPOSE_BACKGROUND) ClearFrameRect(gif->Image, *canvas);
    // Without memory for the copy the frame stays drawn, as with no disposal.
    if (saved && saved->HasPixels()) std::memcpy(canvas->pixels(), saved->pixels(), size_t{4} * w * h);
    control = {};
    ++i;
  }
  if (outline->loops) part.anim.loopCount = static_cast<uint8_t>(*outline->loops & 0xFF);
  return cancelled ? -1 : part.PageCount();
}

// --- recorded frames ---

void TImageObjData::AppendPartPage() {
  owner_->pages.push_back(PageEntry{});
  owner_->RebuildPageIds();
  AppendPage();
}

void TImageObjData::BuildFromRecordedFrames(const std::string& recorder, const std::vector<int32_t>& times,
                                            const std::vector<int32_t>& sizes, TObj* sender) {
  TPFile* file = File();
  const int32_t n = static_cast<int32_t>(std::min(times.size(), sizes.size()));
  if (file == nullptr || n == 0) return;
  TObj& part = *owner_;
  auto frameName = [&](int32_t i) { return recorder + "!rec" + std::to_string(i); };
  auto isPartSize = [&](FrameSize s) {
    return (s.width == part.width && s.height == part.height) || s.width == 0 || s.height == 0;
  };
  {
    // No repaint may see the part half rebuilt.
    PumpLockGuard pump;
    for (int32_t p = part.PageCount() - 1; p >= 1; --p) part.DeletePage(p, sender);
    part.SetPagePos(0);
    part.SetPageDuration(0, 0);
    const FrameSize first = FrameSizeOf(sizes[0]);
    if (!isPartSize(first)) {
      const double fx = double(part.width) / first.width, fy = double(part.height) / first.height;
      part.SetScaleX(part.EffectiveScaleX() * fx);
      part.SetScaleY(part.EffectiveScaleY() * fy);
      part.SetSizeCentered(first.width, first.height, sender);
      if (TObj* parent = part.parent) {
        for (int32_t p = 0; p < parent->PageCount(); ++p) {
          if (p == parent->pageIndex) continue;
          if (Placement* k = part.GetPlacement(p)) {
            k->scaleX *= fx;
            k->scaleY *= fy;
          }
        }
      }
    }
    TVFile frame(file, frameName(0));
    const FrameSize stored = isPartSize(first) ? FrameSize{part.width, part.height} : first;
    TImg image(stored.width, stored.height);
    image.LoadFromStream(&frame);
    if (image.width() != part.width || image.height() != part.height) image.Resample(part.width, part.height);
    SetPageImage(0, image.HasPixels() ? &image : nullptr, sender);
    frame.Clear();
  }

  SetProgressTitle(kConvertingText, false);
  for (int32_t i = 1; i < n; ++i) {
    if (i % 10 == 9) UpdateProgress(kConvertingText, static_cast<int32_t>(int64_t{i} * 100 / n));
    const FrameSize size = FrameSizeOf(sizes[static_cast<size_t>(i)]);
    if (!isPartSize(size)) {
      TVFile frame(file, frameName(i));
      TImg image(size.width, size.height);
      // Without memory for the decode the frame keeps its size; the page reader fits it to the part.
      if (image.HasPixels()) {
        image.LoadFromStream(&frame);
        image.Resample(part.width, part.height);
        frame.Clear();
        image.SaveToStream(&frame, 100);
      }
    }
    file->RenameStream(frameName(i), PageName(i));
    AppendPartPage();
  }

  const int32_t now = RunService().StepCounter();
  for (int32_t i = 0; i < n; ++i) {
    const int64_t next = i + 1 < n ? times[static_cast<size_t>(i) + 1] : now;
    // Steps of 10 ms; a gap of more than a second shows for one second, a damaged backward one for none.
    const int64_t steps = std::clamp<int64_t>(next - times[static_cast<size_t>(i)], 0, 100);
    part.SetPageDuration(i, static_cast<int32_t>(steps * 10));
  }
  if (part.pageAttributes.pageEffects) part.pageAttributes.pageEffects->assign(static_cast<size_t>(n), 0);
  part.SetMouseMode(0, sender);
  if (part.PageCount() > 1) {
    part.anim.animMode = 3;
    part.anim.dispAnim = 1;
    part.UpdatePageControls(true, false, nullptr);
  }
  SetProgressTitle("", false);
}

}  // namespace quillory
