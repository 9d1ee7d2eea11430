// Fuzzes the image-effect settings stream: byte 0 chooses the scale (bits 0-1: 1..4) and the picture
// (bit 2: a translucent disc on a transparent 14 x 11 picture, else an opaque 9 x 12 picture with a hole);
// the other bytes are the "!Effect" stream. The settings read are applied to the picture, saved and read
// back, and must read back as saved.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Img.h"
#include "core/Vfile.h"
#include "core/tests/Streamtest.h"
#include "render/Effect.h"

namespace {

using quillory::TEffect;
using quillory::TImg;

void Draw(TImg& img, bool disc) {
  for (int32_t y = 0; y < img.height(); ++y)
    for (int32_t x = 0; x < img.width(); ++x) {
      const int32_t dx = x - 7, dy = y - 5;
      uint32_t p =
          0xFF000000u | static_cast<uint32_t>(x * 18) << 16 | static_cast<uint32_t>(y * 20) << 8 | 0x40;
      if (disc)
        p = dx * dx + dy * dy <= 12 ? (p & 0xFFFFFF) | static_cast<uint32_t>(40 + dx * dx * 10) << 24 : 0;
      if (!disc && x == 4 && y == 6) p = 0;
      img.Row(y)[x] = p;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static auto* streams = new quillory::testing::ScratchStreams();
  static quillory::TVFile* stream = streams->Make().release();  // one stream for the whole run
  if (size == 0 || size > 4096) return 0;
  const uint8_t mode = bytes[0];
  stream->Clear();
  stream->Write(bytes + 1, static_cast<int64_t>(size - 1));
  TEffect e = TEffect::CreateFromStream(stream);
  e.Scale = (mode & 3) + 1;
  const bool disc = mode & 4;
  TImg img(disc ? 14 : 9, disc ? 11 : 12);
  Draw(img, disc);
  e.Apply(img);

  e.SaveToStream(*stream);
  const TEffect back = TEffect::CreateFromStream(stream);
  // Every setting must come back; doubles compared by their bits, so NaN matches itself.
  const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (back.Version != TEffect::kVersion || !same(back.ColorParam, e.ColorParam) ||
      !same(back.TransParam, e.TransParam) || back.Shadow != e.Shadow || back.ShadowAngle != e.ShadowAngle ||
      back.ShadowLen != e.ShadowLen || back.ShadowReserved != e.ShadowReserved ||
      back.ShadowDrawRate != e.ShadowDrawRate || back.ShadowColorFlag != e.ShadowColorFlag ||
      back.ShadowColor != e.ShadowColor || back.Frame != e.Frame || back.FrameOutWidth != e.FrameOutWidth ||
      back.FrameInWidth != e.FrameInWidth || back.FrameLight != e.FrameLight ||
      back.FrameShade != e.FrameShade || back.FrameColorFlag != e.FrameColorFlag ||
      back.FrameColor != e.FrameColor || back.JustFrame != e.JustFrame || back.Shade != e.Shade ||
      back.ShadeR != e.ShadeR || back.ShadeRate != e.ShadeRate || back.ChangeColor != e.ChangeColor ||
      back.ColorType != e.ColorType || back.Trans != e.Trans || back.TransType != e.TransType)
    std::abort();
  return 0;
}
