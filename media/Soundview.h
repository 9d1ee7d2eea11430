// The sound editor's waveform views, drawn into 32-bit images: each column one vertical line over the
// range of its frames' values (a stereo frame counts as the mean of its channels).
#pragma once

#include <QImage>

#include <cstdint>

#include "media/Soundstream.h"

namespace quillory {

class TVFile;

// Frames per column of the whole-sound view: (width + frames) / width.
int64_t WholeViewFramesPerColumn(int32_t width, int64_t frames);

// Draws the columns of `image` with `pen`, column c over the `perColumn` frames from `first` +
// c x `perColumn` of the `frames` frames of `pcm`. Columns wholly before frame 0 stay empty, with
// `padPastEnd` a column reaching past the end counts silence there, and drawing stops at the first
// column wholly past the end.
void DrawWaveColumns(QImage& image, TVFile& pcm, const WaveFormat& format, int64_t frames, int64_t first,
                     int64_t perColumn, QRgb pen, bool padPastEnd);

}  // namespace quillory
