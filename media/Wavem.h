// `TWaveM`: the sound output data module, one per process: the SoundStream writer, WAV import and
// decoding back to plain PCM, and the output mixer.
#pragma once

#include <cstdint>
#include <string>

#include "media/Soundstream.h"

namespace quillory {

class TVFile;

class TWaveM {
 public:
  // --- SoundStream writer, WAV import, decoding (the playback program has none of them) ---
  // Makes `destination` a compressed SoundStream of the whole of `pcm` in `format`; `pcm` is only read.
  static void WriteSoundStream(const WaveFormat& format, TVFile& pcm, TVFile& destination);
  // Reads the RIFF WAVE file at `path` into `destination` from position 0 as a compressed SoundStream.
  // The sound's length in milliseconds, or -1 with nothing written.
  static int64_t ImportWavFile(const std::string& path, TVFile& destination);
  // Empties `destination` and decodes `source` into it as plain PCM; `format` gets the stream's format
  // with cbSize 0.
  static void DecodeSoundStream(WaveFormat& format, TVFile& source, TVFile& destination);

  // --- output device, ring and mixer (added with the output mixer) ---
};

}  // namespace quillory
