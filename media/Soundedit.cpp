/*
 * Holds a sound as plain PCM in a container stream and rewrites it for each edit. Load decodes the
 * sound, sets format and counts, and selects everything; cuts, fades and insertions then copy the
 * old stream into a new one with the change worked in, and Adopt swaps the streams and recounts.
 * Begin and End bracket the button operations with a busy flag, so a second one is refused
 * meanwhile. Level changes and fades need 16-bit samples and convert first, except silencing,
 * which has an 8-bit path. FrameReader and FrameWriter bring the editable formats to 16-bit left
 * and right values, so ConvertFormat handles the rate alone.
 */
#include "media/Soundedit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "media/Wavem.h"

namespace quillory {
namespace {

constexpr int64_t kPiece = 4096;
const char* const kChangeTitle = "ｻｳﾝﾄﾞ変更";
const char* const kEditStream = "*SoundEdit";

bool FitsStream(double bytes) { return bytes <= static_cast<double>(TVFile::kMaxSize); }

int32_t FramePercent(int64_t done, int64_t total) {
  return total > 0 ? static_cast<int32_t>(done * 100 / total) : 100;
}

// Appends bytes `from` .. `to` of `source` to `destination`; `done` counts the bytes written for the
// progress over `total` (0: none shown).
void CopyBytes(TVFile& source, int64_t from, int64_t to, TVFile& destination, int64_t& done, int64_t total) {
  std::vector<uint8_t> piece(kPiece);
  source.Seek(from);
  for (int64_t at = from; at < to;) {
    const int64_t n = std::min(kPiece, to - at);
    source.Read(piece.data(), n);
    destination.Write(piece.data(), n);
    at += n;
    done += n;
    if (total > 0) UpdateProgress("", FramePercent(done, total));
  }
}

void WriteSilence(uint8_t value, int64_t bytes, TVFile& destination, int64_t& done, int64_t total) {
  const std::vector<uint8_t> piece(kPiece, value);
  for (int64_t left = bytes; left > 0;) {
    const int64_t n = std::min(kPiece, left);
    destination.Write(piece.data(), n);
    left -= n;
    done += n;
    UpdateProgress("", FramePercent(done, total));
  }
}

// Frames read in pieces as (left, right) on the 16-bit scale; a mono source gives R = L.
class FrameReader {
 public:
  // left_ is computed from sampleBytes_ and channels_, so those two must stay declared before it.
  // A trailing part of a frame is dropped by the division.
  FrameReader(const WaveFormat& format, TVFile& source)
      : source_(source),
        sampleBytes_(format.wBitsPerSample == 8 ? 1 : 2),
        channels_(format.nChannels >= 2 ? 2 : 1),
        left_(source.GetSize() / (sampleBytes_ * channels_)) {
    source_.Seek(0);
  }
  int64_t Frames() const { return left_; }
  // Must not be called more often than the source has frames, since past the end Fill buffers
  // nothing and Sample would index outside the buffer.
  std::array<int32_t, 2> Next() {
    if (at_ >= have_) Fill();
    const int32_t l = Sample(at_);
    const int32_t r = channels_ == 2 ? Sample(at_ + 1) : l;
    at_ += channels_;
    return {l, r};
  }

 private:
  void Fill() {
    const int64_t frames = std::min<int64_t>(kPiece / channels_, left_);
    have_ = frames * channels_;
    bytes_.resize(static_cast<size_t>(have_ * sampleBytes_));
    source_.Read(bytes_.data(), static_cast<int64_t>(bytes_.size()));
    left_ -= frames;
    at_ = 0;
  }
  int32_t Sample(int64_t i) const {
    // Unsigned 8-bit centres on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    if (sampleBytes_ == 1) return (bytes_[static_cast<size_t>(i)] - 128) * 256;
    return static_cast<int16_t>(bytes_[static_cast<size_t>(2 * i)] | bytes_[static_cast<size_t>(2 * i + 1)] << 8);
  }

  TVFile& source_;
  int sampleBytes_;
  int channels_;
  int64_t left_;
  std::vector<uint8_t> bytes_;
  int64_t have_ = 0;
  int64_t at_ = 0;
};

// Frames written in pieces: to mono the channels' mean (toward zero), 8-bit samples as v / 256 + 128.
class FrameWriter {
 public:
  FrameWriter(const WaveFormat& format, TVFile& destination)
      : destination_(destination), eight_(format.wBitsPerSample == 8), stereo_(format.nChannels >= 2) {
    destination_.Seek(0);
  }
  // Writes the last partial piece, so the destination is complete only after the writer is gone.
  ~FrameWriter() { Flush(); }
  void Put(int32_t l, int32_t r) {
    if (stereo_) {
      Sample(l);
      Sample(r);
    } else {
      Sample((l + r) / 2);
    }
    if (bytes_.size() >= 2 * kPiece) Flush();
  }
  void Flush() {
    destination_.Write(bytes_.data(), static_cast<int64_t>(bytes_.size()));
    bytes_.clear();
  }

 private:
  void Sample(int32_t v) {
    if (eight_) {
      // Division truncates toward zero: -32768 gives 0, -100 gives 128 and 32767 gives 255.
      bytes_.push_back(static_cast<uint8_t>(v / 256 + 128));
    } else {
      bytes_.push_back(static_cast<uint8_t>(v));
      bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
  }

  TVFile& destination_;
  bool eight_;
  bool stereo_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Entry 10 gives 10 % 3 = 1 for 22050 Hz, 10 / 3 = 3 (odd) for 16 bits, and stereo; the block is
// then 4 bytes and the rate 88200 bytes per second. An index outside the list is clamped to its
// nearest end.
WaveFormat EditFormatOfIndex(int32_t index) {
  static constexpr uint32_t kRates[] = {11025, 22050, 44100};
  index = std::clamp(index, 0, 11);
  WaveFormat format;
  format.wFormatTag = 1;
  format.nSamplesPerSec = kRates[index % 3];
  format.wBitsPerSample = (index / 3) % 2 == 1 ? 16 : 8;
  format.nChannels = index > 5 ? 2 : 1;
  format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  return format;
}

int32_t EditFormatIndex(const WaveFormat& format) {
  int32_t index = 0;
  if (format.nChannels >= 2) index += 6;
  if (format.wBitsPerSample > 8) index += 3;
  // The limits lie halfway between neighbouring rates, so 32000 Hz counts as 22050 Hz and 48000 Hz
  // as 44100 Hz.
  if (format.nSamplesPerSec >= 33075) {
    index += 2;
  } else if (format.nSamplesPerSec >= 16537) {
    index += 1;
  }
  return index;
}

bool EditableFormat(const WaveFormat& format) {
  return format.nChannels >= 1 && format.nChannels <= 2 &&
         (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nSamplesPerSec > 0;
}

SoundEditModel::SoundEditModel(TPFile& container)
    : container_(container), pcm_(std::make_unique<TVFile>(&container, kEditStream)) {
  // A valid format from the start keeps bytesPerFrame_ above 0 for the division in Recount.
  TakeFormat(EditFormatOfIndex(0), 0);
}

SoundEditModel::~SoundEditModel() = default;

void SoundEditModel::Load(TVFile& sound) {
  pcm_ = std::make_unique<TVFile>(&container_, kEditStream);
  WaveFormat format;
  TWaveM::DecodeSoundStream(format, sound, *pcm_);
  if (EditableFormat(format)) {
    format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // The real rate is kept while the list shows the nearest entry: 8000 Hz stays 8000 Hz and
    // shows as 11025 Hz.
    TakeFormat(format, EditFormatIndex(format));
  } else {
    pcm_->Clear();
    const int32_t index = EditFormatIndex(format);
    TakeFormat(EditFormatOfIndex(index), index);
  }
  tempCounter_ = 0;
  busy_ = false;
  Recount();
  SelectAll();
}

void SoundEditModel::Close() {
  if (pcm_) pcm_->Clear();
  pcm_ = std::make_unique<TVFile>(&container_, kEditStream);
  bytes_ = frames_ = selStart_ = selEnd_ = 0;
}

void SoundEditModel::Select(int64_t start, int64_t end) {
  // The end is clamped first and the start to that end: with 100 frames, Select(80, 50) gives the
  // empty selection 50..50.
  selEnd_ = std::clamp<int64_t>(end, 0, frames_);
  selStart_ = std::clamp<int64_t>(start, 0, selEnd_);
}

void SoundEditModel::TakeFormat(const WaveFormat& format, int32_t index) {
  format_ = format;
  formatIndex_ = index;
  bytesPerFrame_ = format.nChannels * format.wBitsPerSample / 8;
}

// Needs bytesPerFrame_ of the stream's format, so TakeFormat has to run before it. An incomplete
// last frame stays in bytes_ but is not counted in frames_, and the selection is clamped to the
// new length.
void SoundEditModel::Recount() {
  bytes_ = pcm_->GetSize();
  frames_ = bytes_ / bytesPerFrame_;
  Select(selStart_, selEnd_);
}

bool SoundEditModel::Begin() {
  if (busy_) return false;
  busy_ = true;
  if (stopPreview) stopPreview();
  SetProgressTitle(kChangeTitle, false);
  return true;
}

void SoundEditModel::End() {
  SetProgressTitle("", false);
  if (refreshViews) refreshViews();
  // Cleared last, so an operation started from within refreshViews is refused.
  busy_ = false;
}

// The changed sound goes into a fresh stream by appending, which the container does fastest.
template <class Change>
void SoundEditModel::ForSelectedSamples(const Change& change, int32_t fromPercent, int32_t toPercent, bool write) {
  // From here on positions count 16-bit samples: in stereo, frame 10 starts at sample 20.
  const int64_t first = selStart_ * bytesPerFrame_ / 2;
  const int64_t last = selEnd_ * bytesPerFrame_ / 2;
  // Returning here also means that change is not called for an empty selection, where the fades
  // would divide by zero.
  if (first >= last) return;
  std::unique_ptr<TVFile> result = write ? NewStream() : nullptr;
  int64_t copied = 0;
  if (result) CopyBytes(*pcm_, 0, 2 * first, *result, copied, 0);
  std::vector<uint8_t> piece(2 * kPiece);
  pcm_->Seek(2 * first);
  for (int64_t at = first; at < last;) {
    const int64_t n = std::min(kPiece, last - at);
    pcm_->Read(piece.data(), 2 * n);
    for (int64_t i = 0; i < n; ++i) {
      const auto x = static_cast<int16_t>(piece[2 * i] | piece[2 * i + 1] << 8);
      // Only the low 16 bits are kept, so change has to return a value within the 16-bit range.
      const auto y = static_cast<uint16_t>(change(x, at + i));
      piece[2 * i] = static_cast<uint8_t>(y);
      piece[2 * i + 1] = static_cast<uint8_t>(y >> 8);
    }
    if (result) result->Write(piece.data(), 2 * n);
    at += n;
    UpdateProgress("", fromPercent + static_cast<int32_t>((at - first) * (toPercent - fromPercent) / (last - first)));
  }
  if (!result) return;
  CopyBytes(*pcm_, 2 * last, bytes_, *result, copied, 0);
  Adopt(std::move(result));
}

void SoundEditModel::ChangeLevel(Level level) {
  if (!Begin()) return;
  if (level == Level::DownToZero && format_.wBitsPerSample == 8) {
    int64_t done = 0;
    const int64_t a = selStart_ * bytesPerFrame_;
    pcm_->Seek(a);
    WriteSilence(128, selEnd_ * bytesPerFrame_ - a, *pcm_, done, selEnd_ * bytesPerFrame_ - a);
  } else if (level == Level::DownToZero) {
    ForSelectedSamples([](int32_t, int64_t) { return 0; });
  } else if (Make16Bit(); format_.wBitsPerSample != 16) {
    // The sound could not become 16-bit: the sample operations do not apply.
  } else {
    if (level == Level::Down) {
      ForSelectedSamples([](int32_t x, int64_t) { return x - x / 8; });
    } else {
      const int64_t first = selStart_ * bytesPerFrame_ / 2;
      const int64_t count = selEnd_ * bytesPerFrame_ / 2 - first;
      int32_t mean = 0;
      // Longer selections get a read-only pass first for the mean, which is then taken out of the
      // samples; that pass fills the first half of the progress.
      if (count > 1024) {
        double sum = 0;
        ForSelectedSamples(
            [&sum](int32_t x, int64_t) {
              sum += x;
              return x;
            },
            0, 50, false);
        mean = static_cast<int32_t>(std::trunc(sum / static_cast<double>(count)));
      }
      ForSelectedSamples(
          [mean](int32_t x, int64_t) {
            const int32_t g = x - mean;
            // With a mean of 800 a sample of 8000 becomes 7200 + 900 = 8100; peaks are held at the
            // 16-bit limits.
            return std::clamp(g + g / 8, -32768, 32767);
          },
          count > 1024 ? 50 : 0, 100);
    }
  }
  End();
}

void SoundEditModel::ApplyFade(Fade fade) {
  if (!Begin()) return;
  Make16Bit();
  if (format_.wBitsPerSample != 16) {
    End();
    return;
  }
  const int64_t s = selStart_ * bytesPerFrame_ / 2;
  const int64_t e = selEnd_ * bytesPerFrame_ / 2;
  const double n = static_cast<double>(e - s);
  switch (fade) {
    case Fade::In:
      ForSelectedSamples([s, n](int32_t x, int64_t k) {
        // t is the gain in 65536ths. Over four samples it is 0, 16384, 32768 and 49152; fading out
        // uses the same steps in reverse, ending at 0.
        const auto t = static_cast<int64_t>(std::trunc(static_cast<double>(k - s) * 65536 / n));
        return static_cast<int32_t>(x * t / 65536);
      });
      break;
    case Fade::Out:
      ForSelectedSamples([e, n](int32_t x, int64_t k) {
        const auto t = static_cast<int64_t>(std::trunc(static_cast<double>(e - k - 1) * 65536 / n));
        return static_cast<int32_t>(x * t / 65536);
      });
      break;
    case Fade::Smooth: {
      const int channels = format_.nChannels;
      // The filter's last output for each channel. It starts from the frame before the selection
      // so that the join stays smooth, or from 0 at the beginning of the sound.
      std::array<int32_t, 2> previous{};
      if (selStart_ > 0) {
        std::array<uint8_t, 4> before{};
        pcm_->Seek((selStart_ - 1) * bytesPerFrame_);
        pcm_->Read(before.data(), bytesPerFrame_);
        for (int c = 0; c < channels; ++c) previous[c] = static_cast<int16_t>(before[2 * c] | before[2 * c + 1] << 8);
      }
      ForSelectedSamples([&previous, channels](int32_t x, int64_t k) {
        int32_t& y = previous[static_cast<size_t>(k % channels)];
        // Floor division: the sum can be negative.
        const int32_t sum = 3 * y + x + 2;
        // Plain division would round toward zero: a sum of -5 gives -2 here, not -1.
        y = sum >= 0 ? sum / 4 : -((-sum + 3) / 4);
        return y;
      });
      break;
    }
  }
  End();
}

void SoundEditModel::ApplyCut(Cut cut) {
  if (!Begin()) return;
  const int64_t a = selStart_ * bytesPerFrame_;
  const int64_t b = selEnd_ * bytesPerFrame_;
  const int64_t t = bytes_;
  const bool grows = cut == Cut::Duplicate || cut == Cut::InsertSilence;
  if (grows && !FitsStream(static_cast<double>(t + b - a))) {
    End();
    return;
  }
  std::unique_ptr<TVFile> result = NewStream();
  int64_t done = 0;
  switch (cut) {
    case Cut::Inside:
      CopyBytes(*pcm_, 0, a, *result, done, t - (b - a));
      CopyBytes(*pcm_, b, t, *result, done, t - (b - a));
      break;
    case Cut::Outside:
      CopyBytes(*pcm_, a, b, *result, done, b - a);
      break;
    case Cut::Duplicate:
      // The ranges overlap by the selection: A B C with B selected becomes A B B C.
      CopyBytes(*pcm_, 0, b, *result, done, t + b - a);
      CopyBytes(*pcm_, a, t, *result, done, t + b - a);
      break;
    case Cut::InsertSilence:
      CopyBytes(*pcm_, 0, a, *result, done, t + b - a);
      WriteSilence(format_.wBitsPerSample == 8 ? 128 : 0, b - a, *result, done, t + b - a);
      CopyBytes(*pcm_, a, t, *result, done, t + b - a);
      break;
  }
  Adopt(std::move(result));
  SelectAll();
  End();
}

void SoundEditModel::InsertPcm(const WaveFormat* from, TVFile& pcm) {
  SetProgressTitle(kChangeTitle, false);
  if (from != nullptr) {
    TVFile temp(&container_, "*SoundEdit_Temp");
    temp.Clear();
    if (!ConvertFormat(*from, format_, pcm, temp)) {
      temp.Clear();
      SetProgressTitle("", false);
      return;
    }
    // The caller's stream is itself rewritten in the editor's format, so it no longer holds what
    // was passed in.
    pcm.Clear();
    int64_t done = 0;
    CopyBytes(temp, 0, temp.GetSize(), pcm, done, temp.GetSize());
    temp.Clear();
  }
  // Only whole frames go in, so the sound after the insertion keeps its frames.
  const int64_t inserted = pcm.GetSize() / bytesPerFrame_ * bytesPerFrame_;
  if (inserted == 0) {
    SetProgressTitle("", false);
    return;
  }
  const int64_t a = selStart_ * bytesPerFrame_;
  const int64_t total = bytes_ + inserted;
  if (!FitsStream(static_cast<double>(total))) {
    SetProgressTitle("", false);
    return;
  }
  std::unique_ptr<TVFile> result = NewStream();
  int64_t done = 0;
  CopyBytes(*pcm_, 0, a, *result, done, total);
  CopyBytes(pcm, 0, inserted, *result, done, total);
  CopyBytes(*pcm_, a, bytes_, *result, done, total);
  Adopt(std::move(result));
  SelectAll();
  SetProgressTitle("", false);
  if (refreshViews) refreshViews();
}

void SoundEditModel::ConvertToChosenFormat(int32_t index) {
  SetProgressTitle(kChangeTitle, false);
  // Returns with the progress title set, as on the failure path below; the caller clears it.
  if (index == formatIndex_) return;
  const WaveFormat format = EditFormatOfIndex(index);
  auto converted = std::make_unique<TVFile>(&container_, "*SoundEdit2");
  converted->Clear();
  if (!ConvertFormat(format_, format, *pcm_, *converted)) {
    converted->Clear();
    return;
  }
  // The old PCM is emptied and the converted stream's object destroyed before the rename; pcm_ is
  // then opened anew under the fixed name.
  pcm_->Clear();
  converted.reset();
  container_.RenameStream("*SoundEdit2", kEditStream);
  pcm_ = std::make_unique<TVFile>(&container_, kEditStream);
  TakeFormat(format, index);
  Recount();
}

void SoundEditModel::Make16Bit() {
  if (format_.wBitsPerSample != 8) return;
  if (stopPreview) stopPreview();
  SetProgressTitle("", false);
  // For an 8-bit entry, three further on is the same rate and channels in 16 bits: 1 leads to 4.
  ConvertToChosenFormat(formatIndex_ + 3);
  SetProgressTitle(kChangeTitle, false);
}

std::unique_ptr<TVFile> SoundEditModel::NewStream() {
  // A new number each time keeps the name apart from the current PCM stream, which is still read
  // while this one is written.
  auto stream = std::make_unique<TVFile>(&container_, "*SoundEdit_" + std::to_string(tempCounter_++));
  stream->Clear();
  return stream;
}

void SoundEditModel::Adopt(std::unique_ptr<TVFile> stream) {
  pcm_->Clear();
  pcm_ = std::move(stream);
  Recount();
}

bool SoundEditModel::ConvertFormat(const WaveFormat& from, const WaveFormat& to, TVFile& source,
                                   TVFile& destination) {
  if (!EditableFormat(from) || !EditableFormat(to)) return false;
  const int64_t n = source.GetSize() / (from.nChannels * from.wBitsPerSample / 8);
  const double wanted = std::trunc(static_cast<double>(to.nSamplesPerSec) * static_cast<double>(n) / from.nSamplesPerSec);
  // A result the stream cannot hold would come out cut short.
  if (!FitsStream(wanted * to.nChannels * to.wBitsPerSample / 8 + 8)) return false;
  const auto newCount = static_cast<int64_t>(wanted);
  FrameReader in(from, source);
  FrameWriter out(to, destination);
  const auto progress = [n](int64_t i) {
    if (i % 4096 == 0) UpdateProgress("", FramePercent(i, n));
  };
  // Equal counts need no resampling; this also covers a slightly higher rate on a sound too short
  // to gain a frame.
  if (newCount == n) {
    for (int64_t i = 0; i < n; ++i) {
      progress(i);
      const auto [l, r] = in.Next();
      out.Put(l, r);
    }
  } else if (newCount > n) {
    // Output frames per input frame in 1024ths: 11025 to 22050 Hz gives 2048, so acc takes 0 and
    // 1024, and t is 0 and 512: the frame itself and the midpoint to the next.
    const int64_t step = int64_t{to.nSamplesPerSec} * 1024 / from.nSamplesPerSec;
    int64_t acc = 0;
    std::array<int32_t, 2> p = n > 0 ? in.Next() : std::array<int32_t, 2>{};
    for (int64_t i = 0; i < n; ++i) {
      progress(i);
      // After the last frame there is no next one, so it is held.
      const std::array<int32_t, 2> c = i + 1 < n ? in.Next() : p;
      for (; acc < step; acc += 1024) {
        const int64_t t = acc * 1024 / step;
        out.Put(static_cast<int32_t>(((1024 - t) * p[0] + t * c[0]) / 1024),
                static_cast<int32_t>(((1024 - t) * p[1] + t * c[1]) / 1024));
      }
      acc -= step;
      p = c;
    }
  } else {
    // Input frames per output frame in 1024ths. 32000 to 22050 Hz gives 1486, so acc reaches 2048
    // after two frames and writes their mean, keeps 562, and writes again after one more frame.
    // Frames left over at the end that do not fill a step are not written.
    const int64_t step = int64_t{from.nSamplesPerSec} * 1024 / to.nSamplesPerSec;
    int64_t acc = 0;
    int64_t sumL = 0;
    int64_t sumR = 0;
    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
      progress(i);
      const auto [l, r] = in.Next();
      sumL += l;
      sumR += r;
      ++count;
      acc += 1024;
      if (acc >= step) {
        out.Put(static_cast<int32_t>(sumL / count), static_cast<int32_t>(sumR / count));
        sumL = sumR = count = 0;
        acc -= step;
      }
    }
  }
  return true;
}

}  // namespace quillory
