// GIF89a files of the picture and animation export: the file's own blocks (header, global colour table,
// looping block, trailer), each frame's blocks (graphic control, image descriptor, LZW data) and the
// ordered alpha dither that turns partial alpha into on/off transparency. The export itself
// (`TSaveImageF::SaveGif`) lives in Gifwriter.cpp beside them.
//
// | offset | size  | content                                                       |
// |      0 |     6 | "GIF89a"                                                      |
// |      6 |     2 | logical screen width                                          |
// |      8 |     2 | logical screen height                                         |
// |     10 |     1 | 0x80 + (table bits - 1)                                       |
// |     11 |     2 | background index 0, aspect ratio 0                            |
// |     13 | 3 x n | global colour table (entries past the colour count are black) |
// |      - |    19 | "NETSCAPE2.0" looping block (animations that repeat)          |
// |      - |     - | frames                                                        |
// |    end |     1 | trailer 0x3B                                                  |
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Compresscolor.h"
#include "platform/Sysfile.h"

namespace quillory {

class TImg;

// Largest delay one frame carries, in hundredths of a second; a longer one repeats the frame.
inline constexpr int64_t kGifMaxDelay = 65535;

// Bits of the colour table for `colours` palette entries: 1 for 2 or fewer, up to 8 above 128.
int32_t GifTableBits(int32_t colours);

// One frame as the frame writer takes it: a rectangle of the logical screen and its palette indices
// (width x height bytes, rows top first).
struct GifFrame {
  int32_t left = 0, top = 0, width = 1, height = 1;
  int64_t delayMs = 0;
  bool transparent = false;  // index 0 is transparent
  int32_t disposal = 1;      // 1 leave in place, 2 restore to background
  std::vector<uint8_t> indices;
};

// Appends the LZW image data of the indices (minimum code size byte, sub-blocks of at most 255 bytes,
// block end) for a palette of `colours` entries.
void AppendGifLzw(const uint8_t* indices, size_t count, int32_t colours, std::vector<uint8_t>& out);

// Appends a frame's blocks; a delay above kGifMaxDelay hundredths repeats the frame until the time is
// spent.
void AppendGifFrame(const GifFrame& frame, int32_t colours, std::vector<uint8_t>& out);

// Whether the frames differ visibly: a pixel counts as unchanged when both alphas are 7 or less or every
// channel differs by 3 or less. Stops at the first changed pixel.
bool GifFramesDiffer(const TImg& a, const TImg& b);

// The frame to write for a changed picture: the whole picture when `first`, else the box of what shows
// (with transparency) or of what changed; `previous` becomes the picture, `indices` (one byte per pixel of
// the picture) its palette indices. The quantiser's palette must be built.
GifFrame TakeGifFrame(const TImg& frame, TImg& previous, bool first, bool transparent,
                      TCompressColorF& quantiser, std::vector<uint8_t>& indices);

// A GIF file written beside its target and put in its place by Finish, so that a failed export leaves
// any earlier file of that name as it was. Every write is checked; after a failure the rest do nothing.
class GifFileWriter {
 public:
  // Creates the new file; false when it cannot be made (the target's folder is not writable).
  bool Begin(const std::string& path);
  // The header and the global table of `colours` entries of the palette.
  void WriteHeader(int32_t width, int32_t height, const Palette768& palette, int32_t colours);
  // The looping block for the loop setting: 0 endless, 1 none (plays once), n repeats n - 1 times.
  void WriteLoopBlock(int32_t loops);
  void WriteFrame(const GifFrame& frame, int32_t colours);
  // Writes the trailer and puts the file in place; false when any write or the close failed.
  bool Finish();
  bool ok() const { return ok_; }

 private:
  void Flush();

  std::optional<platform::FileReplacement> file_;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
  bool ok_ = false;
};

// The ordered alpha dither of transparent exports: alpha above 192 stays, below 15 goes; in between one
// pixel in four (15..63), every other (64..127) or three in four (128..192) keep their alpha, by the
// parity of the row and of the pixel's index.
void DitherGifAlpha(TImg& image);

}  // namespace quillory
