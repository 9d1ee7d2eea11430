// The sound editor's PCM and the operations that change it: louder, softer and silent, fades, smoothing,
// cuts, duplication, silence, inserting PCM and converting between the editor's twelve formats. The PCM
// lives in a stream of the part's container and is worked through in pieces, never whole in memory.
// `TSoundEditF` shows it; this model holds no widget. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/Soundstream.h"

namespace quillory {

class TObj;
class TPFile;
class TVFile;

// The format of entry `index` (0..11) of the editor's format list: rate by index mod 3 (11025, 22050,
// 44100 Hz), 16 bits when index div 3 is odd, stereo above 5; cbSize 0.
WaveFormat EditFormatOfIndex(int32_t index);
// The entry a sound of `format` shows as: 0, + 6 for stereo, + 3 for 16 bits, + 2 for 33075 Hz or more,
// else + 1 for 16537 Hz or more. A format the editor cannot use counts as its nearest entry.
int32_t EditFormatIndex(const WaveFormat& format);
// The editor works on 8- and 16-bit PCM of one or two channels at a rate above 0.
bool EditableFormat(const WaveFormat& format);

// Shows the sound editor modally on the sound part `part`; with `recordAtOnce` the recording dialog
// opens right after. True when OK wrote the sound into the part. The playback program has none.
bool RunSoundEditor(TObj& part, bool recordAtOnce);

class SoundEditModel {
 public:
  enum class Level { Up, Down, DownToZero };
  enum class Fade { In, Out, Smooth };
  enum class Cut { Inside, Outside, Duplicate, InsertSilence };

  // Works in `container` (the part's document container), which outlives the model.
  explicit SoundEditModel(TPFile& container);
  ~SoundEditModel();
  SoundEditModel(const SoundEditModel&) = delete;
  SoundEditModel& operator=(const SoundEditModel&) = delete;

  // Decodes the SoundStream `sound` into "*SoundEdit" and selects the whole sound. A sound the editor
  // cannot use opens empty in its nearest listed format.
  void Load(TVFile& sound);
  // Empties and drops the PCM stream.
  void Close();

  // --- The button operations; each refused while another runs ---
  void ChangeLevel(Level level);
  void ApplyFade(Fade fade);
  void ApplyCut(Cut cut);
  // Inserts `pcm` at the selection start: converted from `from` first, or, without it, already in the
  // editor's format. The selection becomes the whole sound. An empty `pcm`, or a result a stream could
  // not hold, changes nothing.
  void InsertPcm(const WaveFormat* from, TVFile& pcm);
  // Converts into list entry `index` when it differs from the current one (a progress phase begins;
  // the caller ends it).
  void ConvertToChosenFormat(int32_t index);
  // An 8-bit sound becomes the 16-bit entry of the same rate and channels.
  void Make16Bit();
  // Converts all of `source` into `destination` from position 0; false, with nothing written, when
  // either format is not one the editor works on or the result would not fit in a stream.
  static bool ConvertFormat(const WaveFormat& from, const WaveFormat& to, TVFile& source, TVFile& destination);

  // Clamped to 0 <= start <= end <= frames.
  void Select(int64_t start, int64_t end);
  void SelectAll() { Select(0, frames_); }

  TVFile& Pcm() { return *pcm_; }
  const WaveFormat& Format() const { return format_; }
  int32_t FormatIndex() const { return formatIndex_; }
  int32_t BytesPerFrame() const { return bytesPerFrame_; }
  int64_t Bytes() const { return bytes_; }
  int64_t Frames() const { return frames_; }
  int64_t SelStart() const { return selStart_; }
  int64_t SelEnd() const { return selEnd_; }
  bool Busy() const { return busy_; }

  // Called before every operation (the preview stops) and after it (the views are redrawn).
  std::function<void()> stopPreview;
  std::function<void()> refreshViews;

 private:
  // The frame of the button operations: refused while busy; preview stopped, progress phase, redraw.
  bool Begin();
  void End();
  // The sound with the selection's 16-bit samples changed piece by piece becomes the PCM stream;
  // `change` gets the sample and its index. Progress runs from `fromPercent` to `toPercent`; without
  // `write` the samples are only read.
  template <class Change>
  void ForSelectedSamples(const Change& change, int32_t fromPercent = 0, int32_t toPercent = 100,
                          bool write = true);
  // A fresh "*SoundEdit_<n>".
  std::unique_ptr<TVFile> NewStream();
  // Makes `stream` the PCM stream, leaving the old one emptied; counts from its size.
  void Adopt(std::unique_ptr<TVFile> stream);
  void Recount();
  void TakeFormat(const WaveFormat& format, int32_t index);

  TPFile& container_;
  std::unique_ptr<TVFile> pcm_;
  WaveFormat format_;
  int32_t formatIndex_ = 0;
  int32_t bytesPerFrame_ = 1;
  int64_t bytes_ = 0;
  int64_t frames_ = 0;
  int64_t selStart_ = 0;
  int64_t selEnd_ = 0;
  bool busy_ = false;
  int32_t tempCounter_ = 0;
};

}  // namespace quillory
