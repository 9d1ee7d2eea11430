// GIF files written by giflib's encoder for the import tests and benchmark: a logical screen, a global
// palette and frames with their graphic control blocks, laid out by hand.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillory::testing {

struct GifFrameLayout {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width x height, rows top first
  bool control = true;           // writes a graphic control block before the frame
  int disposal = DISPOSAL_UNSPECIFIED;
  int delay = 0;  // hundredths of a second
  int transparent = NO_TRANSPARENT_COLOR;
  bool interlace = false;  // rows are written in the four interlace passes
};

struct GifLayout {
  int width = 0, height = 0;
  std::vector<GifFrameLayout> frames;
  std::optional<int> loops;  // a NETSCAPE2.0 block with this count
  bool globalPalette = true;
  std::vector<GifColorType> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
};

inline int AppendBytes(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// The file bytes; empty when the encoder refuses the layout.
inline std::vector<uint8_t> GifFileBytes(const GifLayout& layout) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendBytes, &error);
  if (gif == nullptr) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = nullptr;
  if (layout.globalPalette) {
    std::vector<GifColorType> colours = layout.palette;
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    colours.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
    map = GifMakeMapObject(size, colours.data());
  }
  bool ok = EGifPutScreenDesc(gif, layout.width, layout.height, 8, 0, map) == GIF_OK;
  if (ok && layout.loops) {
    const uint8_t sub[] = {1, static_cast<uint8_t>(*layout.loops & 0xFF),
                           static_cast<uint8_t>(*layout.loops >> 8)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, sub) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const GifFrameLayout& f : layout.frames) {
    if (!ok) break;
    if (f.control) {
      GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
      GifByteType block[4];
      EGifGCBToExtension(&gcb, block);
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr) == GIF_OK;
    std::vector<int> rows;
    if (f.interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int r = kStart[pass]; r < f.height; r += kStep[pass]) rows.push_back(r);
    } else {
      for (int r = 0; r < f.height; ++r) rows.push_back(r);
    }
    for (const int r : rows) {
      if (!ok) break;
      std::vector<GifPixelType> line(f.indices.begin() + r * f.width, f.indices.begin() + (r + 1) * f.width);
      ok = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return ok ? out : std::vector<uint8_t>{};
}

}  // namespace quillory::testing
