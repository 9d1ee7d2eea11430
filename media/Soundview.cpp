/*
 * Draws a waveform straight from the PCM stream. For each image column DrawWaveColumns reads that
 * column's frames, reduces them to their lowest and highest value and hands both, as y positions,
 * to DrawColumn. Since y grows downward, the lowest value gives the bottom end of the line.
 */
#include "media/Soundview.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/Vfile.h"

namespace quillory {
namespace {

// The y of a value: 127 - v / 2 for unsigned 8-bit values, 64 - v / 512 for 16-bit ones.
int32_t WaveY(int32_t v, bool eight) { return eight ? 127 - v / 2 : 64 - v / 512; }

// One frame's value: the sample, or for stereo the channels' sum halved (toward zero).
int32_t FrameValue(const uint8_t* frame, bool eight, bool stereo) {
  if (eight) return stereo ? (frame[0] + frame[1]) / 2 : frame[0];
  const auto left = static_cast<int16_t>(frame[0] | frame[1] << 8);
  if (!stereo) return left;
  const auto right = static_cast<int16_t>(frame[2] | frame[3] << 8);
  return (left + right) / 2;
}

// Both ends are painted, so equal values still give a pixel: 8-bit silence, 128, has y 63 and
// paints row 64.
void DrawColumn(QImage& image, int32_t x, int32_t yFrom, int32_t yTo, QRgb pen) {
  const int32_t top = std::max(yTo + 1, 0);
  const int32_t bottom = std::min(yFrom + 1, image.height() - 1);
  for (int32_t y = top; y <= bottom; ++y) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = pen;
}

}  // namespace

// The result exceeds frames / width, so the whole sound fits: 250 frames in 100 columns give 3,
// room for 300.
int64_t WholeViewFramesPerColumn(int32_t width, int64_t frames) {
  return width > 0 ? (width + frames) / width : 1;
}

void DrawWaveColumns(QImage& image, TVFile& pcm, const WaveFormat& format, int64_t frames, int64_t first,
                     int64_t perColumn, QRgb pen, bool padPastEnd) {
  const bool eight = format.wBitsPerSample == 8;
  const bool stereo = format.nChannels >= 2;
  const int64_t frameBytes = (stereo ? 2 : 1) * (eight ? 1 : 2);
  const int32_t silence = eight ? 128 : 0;
  perColumn = std::max<int64_t>(perColumn, 1);
  std::vector<uint8_t> bytes;
  for (int32_t x = 0; x < image.width(); ++x) {
    const int64_t from = first + x * perColumn;
    const int64_t to = from + perColumn;
    if (from >= frames) break;
    // No break here: when `first` is negative, later columns can still reach frame 0.
    if (to <= 0) continue;
    const int64_t a = std::max<int64_t>(from, 0);
    const int64_t b = std::min(to, frames);
    bytes.resize(static_cast<size_t>((b - a) * frameBytes));
    pcm.Seek(a * frameBytes);
    pcm.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    const bool padded = padPastEnd && to > frames;
    // A padded column starts from silence, so its line reaches the middle: 8-bit values of 200 to
    // 210 then span 128 to 210. Otherwise the first frame read replaces both extremes.
    int32_t low = padded ? silence : INT32_MAX;
    int32_t high = padded ? silence : INT32_MIN;
    for (size_t i = 0; i < bytes.size(); i += static_cast<size_t>(frameBytes)) {
      const int32_t v = FrameValue(bytes.data() + i, eight, stereo);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    DrawColumn(image, x, WaveY(low, eight), WaveY(high, eight), pen);
  }
}

}  // namespace quillory
