// The built-in pictures of the tool bar: the 18 atlas icons kept as ink run code, the 45 tool icons kept
// as PNG files, and the network marks on the dialog icon.
#include <algorithm>
#include <new>
#include <optional>

#include "core/Picfile.h"
#include "net/Services.h"
#include "whiteboard/Faceimage.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

#include "Toolicondata.inc"
#include "whiteboard/Iconatlasdata.inc"

static_assert(std::size(kToolIconPngs) == kToolIconCount);

constexpr size_t kAtlasHeaderBytes = 8;
constexpr size_t kAtlasPixels = size_t{kAtlasWidth} * kAtlasHeight;
static_assert(kAtlasPixels <= kIconAtlasBytes);

// An ink byte as a 32-bit pixel: each 2-bit channel v becomes v x 255 / 3.
uint32_t InkBytePixel(uint8_t d) {
  const auto expand = [](uint32_t v) { return (v & 3) * 85; };
  return expand(d >> 6) << 24 | expand(d) << 16 | expand(d >> 2) << 8 | expand(d >> 4);
}

// The network state on atlas icon 0 (or its pressed form 9), read from the network form's status word:
// bits 20-23 a band at the top, the low byte the colours, bits 8-11 and 12-15 the chosen cell of two
// groups of three, bit 16 the look of the second group.
void DrawNetworkMarks(TImg& face, bool pressed) {
  if (!NetService().NetFormExists()) return;
  const std::optional<int32_t> word = NetService().GetStatusWord();
  if (!word) return;
  const auto s = static_cast<uint32_t>(*word);

  if (const uint32_t band = (s >> 20) & 0x0F; band != 0) {
    const uint32_t colour = band == 1 ? 0xFF00C000 : 0xFF0000C0;
    for (int32_t i = 4; i <= 10; ++i) {
      const int32_t row = pressed ? i + 1 : i, column = pressed ? i + 3 : i;
      face.FillRect(FaceRect(face, column, row, column + 48 - 2 * i, row + 1), colour);
    }
  }

  uint32_t light = 0xFFC0C0C0, dark = 0xFF404040;
  const uint32_t state = s & 0xFF;
  if (state == 0) {
    light = dark = 0;
  } else if (state == 3) {
    light = 0xFFC0FFC0, dark = 0xFF00C000;
  } else if (state == 4) {
    light = 0xFFC0C0FF, dark = 0xFF0000FF;
  } else if (state >= 6) {
    light = 0xFFFFC0C0, dark = 0xFFFF0000;
  }

  const int32_t stemTop = pressed ? 42 : 41, stemLeft = pressed ? 24 : 22;
  face.FillRect(FaceRect(face, stemLeft, stemTop, stemLeft + 6, 45), dark);

  const int32_t cellsTop = pressed ? 45 : 44, cellsLeft = pressed ? 6 : 4;
  const uint32_t chosen[2] = {(s >> 12) & 0x0F, (s >> 8) & 0x0F};
  const uint32_t unchosen[2] = {dark, (s & 0x10000) != 0 ? 0xFF404040 : dark};
  for (int32_t cell = 0; cell < 6; ++cell) {
    const int32_t group = cell / 3;
    const uint32_t number = static_cast<uint32_t>(cell % 3 + 1);
    uint32_t colour = chosen[group] == number ? light : unchosen[group];
    // The pressed icon turns a chosen group around: the chosen cell unlit, its neighbours light.
    if (pressed && chosen[group] >= 1 && chosen[group] <= 3)
      colour = chosen[group] == number ? unchosen[group] : light;
    const int32_t left = cellsLeft + 7 * cell;
    face.FillRect(FaceRect(face, left, cellsTop, left + 7, 50), colour);
  }
}

}  // namespace

void DecodeIconAtlasCode(std::span<const uint8_t> code, uint8_t* atlas) {
  if (code.size() <= kAtlasHeaderBytes) return;
  DecodeInkRunCode(code.subspan(kAtlasHeaderBytes), atlas, kAtlasPixels);
}

std::unique_ptr<TImg> DecodeToolIcon(std::span<const uint8_t> png) {
  auto icon = std::make_unique<TImg>(kFaceSize, kFaceSize);
  Bitmap32 picture;
  if (!icon->HasPixels() || !DecodePng(png.data(), png.size(), picture) || picture.width != kFaceSize ||
      picture.height != kFaceSize)
    return icon->HasPixels() ? std::move(icon) : nullptr;
  // The top-left colour is the icon's background wherever it appears.
  const uint32_t key = picture.pixels[0];
  std::replace(picture.pixels.begin(), picture.pixels.end(), key, uint32_t{0});
  std::copy(picture.pixels.begin(), picture.pixels.end(), icon->pixels());
  return icon;
}

void TKRExeDM::DecodeIconAtlas() {
  IconAtlas.reset(new (std::nothrow) uint8_t[kIconAtlasBytes]());
  if (IconAtlas) DecodeIconAtlasCode(kIconAtlasCode, IconAtlas.get());
}

void TKRExeDM::BuildToolIcons() {
  ToolIcons.clear();
  for (const std::span<const uint8_t> png : kToolIconPngs) ToolIcons.push_back(DecodeToolIcon(png));
}

void TKRExeDM::DrawIcon(int32_t code, TImg* face) {
  if (!IsFace(face)) return;
  if (code >= 0 && code < 18) {
    if (!IconAtlas) return;
    uint32_t* out = face->pixels();
    const uint8_t* atlas = IconAtlas.get() + (code / 9) * kFaceSize * kAtlasWidth + (code % 9) * kFaceSize;
    for (int32_t y = 0; y < kFaceSize; ++y)
      for (int32_t x = 0; x < kFaceSize; ++x)
        out[y * kFaceSize + x] = InkBytePixel(atlas[y * kAtlasWidth + x]);
    if (code == 0 || code == 9) DrawNetworkMarks(*face, code == 9);
    FloorFace(*face);
    return;
  }
  int32_t icon = -1;
  switch (code) {
    case 100:
      icon = 10;
      break;
    case 101:
      icon = 12;
      break;
    case 102:
      icon = 2;
      break;
    case 103:
      icon = 0;
      break;
    case 109:
      icon = 11;
      break;
    case 110:
      icon = 13;
      break;
    default:
      return;
  }
  if (static_cast<size_t>(icon) < ToolIcons.size() && IsFace(ToolIcons[icon].get()))
    std::copy_n(ToolIcons[icon]->pixels(), kFaceSize * kFaceSize, face->pixels());
}

void TKRExeDM::DrawToolIcon(TImg& image, int32_t n, bool pressed) {
  if (n < 0 || n >= kToolIconCount || static_cast<size_t>(n) >= ToolIcons.size() || !ToolIcons[n]) return;
  int32_t shift = 0;
  if (pressed && n <= 12) {
    ++n;
  } else if (pressed) {
    shift = 2;
  }
  const TRect& place = image.placeRect();
  const int32_t left = place.left + shift, top = place.top + shift;
  ToolIcons[n]->DrawTo(image, {left, top, left + kFaceSize, top + kFaceSize}, 255);
}

}  // namespace quillory
