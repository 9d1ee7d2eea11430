// Image effects of a part: a frame around the opaque shape, a drop shadow, a blur, a colour change and a
// geometric transform, applied in that order to a rendered picture of the part. The settings live in the
// part's stream "<path>!Effect":
//
// | offset | size | field                                                                          |
// |--------|------|--------------------------------------------------------------------------------|
// | 0      | 4    | version: 4244 when written; 458 and 990621 are read as well                    |
// | 4      | 1    | Shadow                                                                         |
// | 5      | 4    | ShadowAngle                                                                    |
// | 9      | 4    | ShadowLen                                                                      |
// | 13     | 4    | reserved                                                                       |
// | 17     | 4    | reserved                                                                       |
// | 21     | 4    | ShadowDrawRate                                                                 |
// | 25     | 1    | ShadowColorFlag                                                                |
// | 26     | 4    | ShadowColor                                                                    |
// | 30     | 1    | Frame                                                                          |
// | 31     | 4    | FrameOutWidth                                                                  |
// | 35     | 4    | FrameInWidth                                                                   |
// | 39     | 4    | FrameLight                                                                     |
// | 43     | 4    | FrameShade                                                                     |
// | 47     | 1    | FrameColorFlag                                                                 |
// | 48     | 4    | FrameColor                                                                     |
// | 52     | 1    | JustFrame                                                                      |
// | 53     | 1    | Shade                                                                          |
// | 54     | 4    | ShadeR                                                                         |
// | 58     | 4    | ShadeRate                                                                      |
// | 62     | 1    | ChangeColor                                                                    |
// | 63     | 4    | ColorType                                                                      |
// | 67     | var  | four reserved texts (stream texts, core/Storedtext.h)                          |
// |        | 32   | ColorParam: four doubles; four int32 (16 bytes) in versions 458 and 990621     |
// |        | var  | four reserved texts                                                            |
// |        | 1    | Trans                                                                          |
// |        | 4    | TransType                                                                      |
// |        | var  | four reserved texts                                                            |
// |        | 32   | TransParam: as ColorParam                                                      |
// |        | var  | two reserved texts                                                             |
// |        | 2    | two reserved bytes, 0                                                          |
// |        | 4    | reserved list count, 0 (the list itself is never written)                      |
//
// The reader stops after the second pair of reserved texts; the reserved texts are skipped and written
// empty. Geometric settings are in pixels of a picture at scale 1 and are multiplied by `Scale`.
#pragma once

#include <array>
#include <cstdint>

namespace quillory {

class TImg;
class TVFile;

class TEffect {
 public:
  static constexpr int32_t kVersion = 4244;
  // Older versions whose colour and transform parameters are stored as int32.
  static constexpr int32_t kIntegerVersionA = 458;
  static constexpr int32_t kIntegerVersionB = 990621;
  // The largest blur radius in pixels of the scaled picture.
  static constexpr int32_t kMaxShadeRadius = 160;

  // Default settings, `Scale` 1.
  TEffect() { SetDefaults(); }

  // Every setting from `Shadow` on to its default; `Version` and `Scale` stay.
  void SetDefaults();
  // The settings of an open "!Effect" stream, read from its start; default settings without a stream or
  // with an unknown version word. Missing bytes of a short stream read as zeros. `Scale` is 1.
  static TEffect CreateFromStream(TVFile* stream);
  // Sets `Version` to 4244 and replaces the stream's bytes with the settings.
  void SaveToStream(TVFile& stream);
  // Copies every setting from `Shadow` on; `Version` and `Scale` stay.
  void Assign(const TEffect& other);

  // Applies the enabled effects to the image's pixels in place (frame, shadow, blur, colour change,
  // transform); the placement rectangle stays. Precondition: 1 <= `Scale` <= 64. The shadow, blur and
  // transform pump pending events once per row, the colour change once every 256 pixels (guarded). Costs
  // grow with the radii: the frame searches a disc around each pixel near the outline, the blur visits 2r
  // row chords per pixel. An effect whose working memory cannot be had leaves the picture as it was.
  void Apply(TImg& image) const;

  int32_t Version = 0;
  int32_t Scale = 1;
  uint8_t Shadow;
  int32_t ShadowAngle;  // degrees, 0 to the right, 90 downwards
  int32_t ShadowLen;
  std::array<int32_t, 2> ShadowReserved;
  int32_t ShadowDrawRate;  // 0..255
  uint8_t ShadowColorFlag;
  uint32_t ShadowColor;  // 0x00RRGGBB
  uint8_t Frame;
  int32_t FrameOutWidth;
  int32_t FrameInWidth;
  int32_t FrameLight;  // -100..100, brightness change by edge direction
  int32_t FrameShade;  // softness of the far edges in pixels
  uint8_t FrameColorFlag;
  uint32_t FrameColor;  // 0x00RRGGBB
  uint8_t JustFrame;
  uint8_t Shade;
  int32_t ShadeR;
  int32_t ShadeRate;  // 10 plain blur, smaller weaker, negative sharpens
  uint8_t ChangeColor;
  int32_t ColorType;  // 0 add, 1 percent, 2 hue, 3 saturation, 4 brightness
  std::array<double, 4> ColorParam;
  uint8_t Trans;
  int32_t TransType;  // 0 trapezoid, 1 slant, 2 wave
  std::array<double, 4> TransParam;
};

}  // namespace quillory
