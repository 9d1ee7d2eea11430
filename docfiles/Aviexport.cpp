/*
 * Turns a board part into one or more AVI files by running it offline against a clock that only
 * moves forward. OKBtnClick stores the settings, checks the total length and calls WriteAvi, which
 * cuts the page times into segments, prepares the part and hands a running Export to
 * WriteSegments. AviSaveStreams then pulls a frame and its share of sound in turn, and both pulls
 * move the Export's shared clock, which mixes sound, steps the engine and redraws the image.
 * Offsets kept across segments make the numbered files continue one run. Changes made to the part
 * for the export are undone before WriteAvi returns.
 */
#include "docfiles/Aviexport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "docfiles/Avisources.h"
#include "docfiles/Docfiles.h"
#include "journal/Hub.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "platform/Sysfile.h"
#include "render/Render.h"
#include "run/Services.h"
#include "run/Simmain.h"

namespace quillory {

namespace {

constexpr char kSavingTitle[] = "動画ﾌｧｲﾙ保存中 - ";
constexpr char kWritingText[] = "AVI保存 （ファイル出力中）";
constexpr char kOpeningFolder[] = "フォルダを開いています。";
constexpr char kTooLong[] = "全体の時間が10時間を超えているため保存出来ません。分割して下さい。";
constexpr char kTempName[] = "SaveAVITempFile.avi";
constexpr char kMaybeLocked[] = "書き込み禁止か別アプリケーションで使用中の可能性があります。";
constexpr int32_t kMixBytes = 2048;      // one mixer block: 512 stereo 16-bit samples
// 10 ms are 441 samples of 4 bytes, so the amount is whole and AdvanceTo can count in steps of 10
// ms without rounding.
constexpr int32_t kBytesPer10Ms = 1764;  // 44.1 kHz 16-bit stereo
constexpr int64_t kBytesPerSecond = 176400;
constexpr int64_t kSampleRate = 44100;
// 100 ms at 44.1 kHz, counted in stereo samples.
constexpr int64_t kFadeSamples = 4410;
// The largest frame side accepted from the header or the edits; larger ones fall back to the part's.
constexpr int32_t kMaxFrameSide = 16384;

bool UsableSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// The video settings: five int32 at 2588 of the container header. Word bits: 8-15 frames per second,
// 19 open-folder box NOT checked, 21 hide box NOT checked, 22 options box checked, 24-31 size index.
// | 2588 settings word | 2592 width | 2596 height | 2600 part width | 2604 part height |
constexpr size_t kVideoSettingsOffset = 2588;
struct VideoSettings {
  uint32_t word = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t partWidth = 0;
  int32_t partHeight = 0;
};
// The struct is copied byte for byte to and from the header, so its fields must stay in this order
// with no padding between them.
static_assert(sizeof(VideoSettings) == 20);

VideoSettings ReadVideoSettings(const ContainerHeader& header) {
  VideoSettings s;
  // Copying the bytes avoids reading the header through a pointer of another type or alignment.
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(&header) + kVideoSettingsOffset, sizeof s);
  return s;
}

void WriteVideoSettings(ContainerHeader& header, const VideoSettings& s) {
  std::memcpy(reinterpret_cast<uint8_t*>(&header) + kVideoSettingsOffset, &s, sizeof s);
}

// Page durations in ms; a duration of -1 counts as the part's page time.
std::vector<int64_t> PageDurations(TObj& part) {
  std::vector<int64_t> durations;
  // A part without pages still gives one entry, taken from its page time.
  const int32_t pages = std::max(part.PageCount(), 1);
  for (int32_t page = 0; page < pages; ++page) {
    const int32_t d = part.PageCount() > 0 ? part.GetPageDuration(page) : part.anim.pageTime;
    // The -1 test has to come before the lower bound, which would otherwise turn "use the page
    // time" into 0 ms.
    durations.push_back(d == -1 ? part.anim.pageTime : std::max(d, 0));
  }
  return durations;
}

int64_t Sum(const std::vector<int64_t>& values) {
  int64_t total = 0;
  for (int64_t v : values) total += v;
  return total;
}

// File 0 keeps the plain name: "movie.avi" is followed by "movie_1.avi", then "movie_2.avi".
std::string NumberedName(const std::string& path, int64_t k) {
  return k == 0 ? path : PathWithoutExtension(path) + "_" + std::to_string(k) + ".avi";
}

int64_t ToMs(const std::string& seconds) {
  char* end = nullptr;
  const long long value = std::strtoll(seconds.c_str(), &end, 10);
  // Text without a leading number parses as 0. Clamping before the multiplication keeps a huge
  // entry from overflowing: "180" gives 180000, and the largest result is 36000000.
  return std::clamp<long long>(value, 0, kMaxMovieMs / 1000) * 1000;
}

std::string OpenFailure(const std::string& path) {
  return "ﾌｧｲﾙ " + path + " の書込みオープンに失敗しました。\r" + kMaybeLocked;
}

std::string TempFailure(const std::string& temp) {
  return "AVI保存のための一時ﾌｧｲﾙ " + temp + " の書込みオープンに失敗しました。\r" + kMaybeLocked;
}

// A target can be written when it can be opened for writing, or, when missing, its folder can.
bool TargetWritable(const std::string& path) {
  if (std::filesystem::exists(path)) {
    // Opened without creating or truncating, so the test leaves an existing movie's content as it
    // was.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    return ::close(fd) == 0;
  }
  return ::access(FolderOrCurrent(path).c_str(), W_OK) == 0;
}

// The temporary file as messages name it: it lies beside the target until it takes the target's name.
std::string TempPath(const std::string& path) { return FolderOrCurrent(path) + "/" + kTempName; }

}  // namespace

std::vector<AviSegment> SplitAviSegments(const std::vector<int64_t>& durations, int32_t fps, bool split,
                                         int64_t minMs, int64_t maxMs) {
  std::vector<AviSegment> segments;
  // Both divisions round down, and the samples follow from the whole frames so that sound and
  // picture end together. 1234 ms at 10 fps gives 12 frames and 52920 samples, which is 1.2 s of
  // each.
  const auto emit = [&](int64_t ms) {
    const int64_t frames = ms * fps / 1000;
    segments.push_back({frames, fps > 0 ? frames * kSampleRate / fps : 0});
  };
  // With a maximum of 0 the cutting loop below would never end.
  maxMs = std::max<int64_t>(maxMs, 1);
  int64_t acc = 0;
  for (int64_t d : durations) {
    acc += d;
    if (!split) continue;
    // With limits of 180 s and 300 s, pages of 100, 100 and 700 s give files of 200, 300, 300 and
    // 100 s. The second page passes the minimum and closes a file; the third is cut at the
    // maximum, and its rest is carried on to be joined by later pages.
    if (acc > maxMs) {
      while (acc > maxMs) {
        emit(maxMs);
        acc -= maxMs;
      }
    } else if (acc > minMs) {
      emit(acc);
      acc = 0;
    }
  }
  if (acc > 0) emit(acc);
  // Callers can rely on at least one segment, so an export of no length still goes through the
  // writing of its first file.
  if (segments.empty()) emit(0);
  return segments;
}

AviSaveResult AviSaveStreams(ByteSink& sink, AviSourceStream& video, AviSourceStream* sound,
                             const AviCompression& compression, const std::function<bool()>& progress,
                             uint64_t partLimit) {
  uint8_t info[AviSourceStream::kInfoBytes];
  uint8_t format[40];
  int32_t formatSize = sizeof format;
  if (video.Info(info, sizeof info) != 0 || video.ReadFormat(format, formatSize) != 0)
    return AviSaveResult::Failed;
  // The fields are taken at the offsets AviSourceStream writes them to: rate at 24 and length at
  // 32 of the stream info, width at 4 and height at 8 of the format.
  uint32_t rate, frames;
  int32_t width, height;
  std::memcpy(&rate, info + 24, 4);
  std::memcpy(&frames, info + 32, 4);
  std::memcpy(&width, format + 4, 4);
  std::memcpy(&height, format + 8, 4);
  int64_t samples = 0;
  if (sound != nullptr) {
    uint8_t soundInfo[AviSourceStream::kInfoBytes];
    uint32_t length;
    if (sound->Info(soundInfo, sizeof soundInfo) != 0) return AviSaveResult::Failed;
    std::memcpy(&length, soundInfo + 32, 4);
    samples = length;
  }
  auto encoder = AviVideoEncoder::Create(compression.video, width, height, int32_t(rate));
  // The converter exists exactly when there is a sound stream, so later tests of either one agree.
  auto converter = sound ? AviSoundConverter::Create(compression.sound) : nullptr;
  if (!encoder || (sound && !converter)) return AviSaveResult::Failed;
  const AviSoundHeader soundHeader = converter ? converter->Header() : AviSoundHeader{};
  RiffAviWriter writer(sink, encoder->Header(), converter ? &soundHeader : nullptr, partLimit);
  if (!writer.Begin()) return AviSaveResult::Failed;

  std::vector<uint8_t> dib(size_t(AviRowBytes(width) * height));
  std::vector<uint8_t> chunk, stereo, converted;
  // With no frames the body is skipped, which also keeps the divisions by `frames` from meeting a
  // zero.
  for (int64_t i = 0; i < frames; ++i) {
    if (progress && progress()) return AviSaveResult::Cancelled;
    bool key = true;
    if (video.Read(i, 1, dib.data(), int64_t(dib.size()), nullptr, nullptr) != 0 ||
        !encoder->Encode(dib.data(), chunk, key) ||
        !writer.AddFrame(chunk.data(), uint32_t(chunk.size()), key))
      return AviSaveResult::Failed;
    if (sound == nullptr) continue;
    // Taking both bounds from the running product spreads the remainder and loses no sample. With
    // 44100 samples over 11 frames, frame 0 takes 0 to 4009, frame 1 takes 4009 to 8018, and the
    // last one ends at 44100.
    const int64_t first = i * samples / frames, end = (i + 1) * samples / frames;
    if (end <= first) continue;
    // Samples the sound source does not reach stay silent.
    stereo.assign(size_t(end - first) * 4, 0);
    if (sound->Read(first, end - first, stereo.data(), int64_t(stereo.size()), nullptr, nullptr) != 0 ||
        !converter->Convert(stereo.data(), end - first, converted))
      return AviSaveResult::Failed;
    if (!converted.empty() && !writer.AddSound(converted.data(), uint32_t(converted.size())))
      return AviSaveResult::Failed;
  }
  if (converter) {
    // The resampler may still hold the tail of the sound, which has to be written before the file
    // is finished.
    if (!converter->Flush(converted)) return AviSaveResult::Failed;
    if (!converted.empty() && !writer.AddSound(converted.data(), uint32_t(converted.size())))
      return AviSaveResult::Failed;
  }
  return writer.Finish() ? AviSaveResult::Saved : AviSaveResult::Failed;
}

// The running export: the offline run, the mixed sound and the frame image that the stream sources
// read, segment by segment.
class TSaveAVIF::Export {
 public:
  // `fps` must be above 0, since it divides below; WriteAvi clamps it to 1 to 100. The stream
  // callbacks capture `this`, so the object must stay where it was built while they are in use.
  Export(TObj& part, int32_t width, int32_t height, int32_t fps, int64_t totalMs, uint32_t background)
      : part_(part), totalMs_(totalMs), background_(0xFF000000 | background) {
    totalFrames_ = totalMs * fps / 1000;
    hasSound_ = part.ContainsKind(kindSound);
    // Derived from whole frames like the segments: 10 frames at 10 fps give 176400 bytes, one
    // second.
    soundBytes_ = hasSound_ ? totalFrames_ * kBytesPerSecond / fps : 0;
    // The rectangle is centred on the origin. An odd size puts the extra pixel on the right or
    // bottom: a width of 101 runs from -50 to 51.
    image_ = TImg::CreateInRect(-(width / 2), -(height / 2), width - width / 2, height - height / 2);
    scaleX_ = part.width > 0 ? double(width) / part.width : 1.0;
    scaleY_ = part.height > 0 ? double(height) / part.height : 1.0;
    context.rate = fps;
    context.width = width;
    context.height = height;
    context.hasSound = hasSound_;
    context.frameSource = [this](int64_t n, uint8_t* buffer) { ReadAviVideoFrame(n, buffer); };
    context.soundSource = [this](int64_t s, int64_t count, uint8_t* buffer) {
      ReadAviAudio(s, count, buffer);
    };
  }

  bool ok() const { return image_ != nullptr && image_->HasPixels(); }
  bool hasSound() const { return hasSound_; }

  void Begin() {
    MediaService().ResetMix();
    if (TSimMainF* engine = SimMain()) engine->BeginOfflineRun(part_, 0);
    // The first frame asks for time 0, where AdvanceTo returns at once because the clock already
    // stands there, so its picture must be drawn here.
    Redraw();
  }

  void End() {
    MediaService().ResetMix();
    if (TSimMainF* engine = SimMain()) engine->EndOfflineRun();
  }

  // To be called before a segment's streams are read. The count for the fade restarts here, while
  // the clock and the mixed sound run on from the segment before.
  void StartSegment(const AviSegment& segment) {
    context.frames = segment.frames;
    context.samples = hasSound_ ? segment.samples : 0;
    segmentSamples_ = segment.samples;
    mixedInSegment_ = 0;
  }

  // Moves the offsets past the finished segment, so that frame 0 and sample 0 of the next one
  // continue where this one ended.
  void FinishSegment(const AviSegment& segment) {
    frameOffset_ += segment.frames;
    sampleOffset_ += segment.samples;
  }

  // The percentage of the run so far.
  int32_t Percent() const { return totalMs_ > 0 ? int32_t(clock_ * 100 / totalMs_) : 0; }

  AviStreamContext context;

 private:
  // Frame n of the segment as a bottom-up 24-bit DIB.
  void ReadAviVideoFrame(int64_t n, uint8_t* buffer) {
    // The frame's place in the whole movie gives its time. In a movie of 1000 ms at 30 fps, frame
    // 1 falls at 33 ms, which TimeOf turns into 30.
    if (totalFrames_ > 0) AdvanceTo(TimeOf(totalMs_ * (n + frameOffset_) / totalFrames_));
    const int32_t w = image_->width(), h = image_->height();
    const int64_t rowBytes = AviRowBytes(w);
    for (int32_t y = 0; y < h; ++y) {
      // Image rows run from the top and DIB rows from the bottom, so row 0 goes to the end of the
      // buffer.
      uint8_t* out = buffer + (h - 1 - y) * rowBytes;
      const uint32_t* in = image_->Row(y);
      for (int32_t x = 0; x < w; ++x) {
        // Stored as blue, green, red; the top byte of the pixel is dropped.
        out[3 * x] = uint8_t(in[x]);
        out[3 * x + 1] = uint8_t(in[x] >> 8);
        out[3 * x + 2] = uint8_t(in[x] >> 16);
      }
      std::memset(out + 3 * w, 0, size_t(rowBytes - 3 * w));
    }
  }

  // `count` samples from `s` of the segment; those not mixed yet are left as they are.
  void ReadAviAudio(int64_t s, int64_t count, uint8_t* buffer) {
    const int64_t start = s + sampleOffset_, end = start + count;
    // Moves the run to the time of the last sample asked for, so reading a frame's sound may
    // already bring the clock to the next frame's time.
    if (soundBytes_ > 0) AdvanceTo(TimeOf(totalMs_ * 4 * end / soundBytes_));
    // Copies the overlap of the asked range and the samples still held, which are those from
    // mixedBase_ up to writePos_ / 4.
    const int64_t from = std::max(start, mixedBase_), to = std::min(end, writePos_ / 4);
    if (from < to)
      std::memcpy(buffer + (from - start) * 4, mixed_.data() + (from - mixedBase_) * 4,
                  size_t(to - from) * 4);
    // What is read is not read again: drop it once it is large.
    const int64_t done = std::min(end, writePos_ / 4) - mixedBase_;
    // Erasing from the front moves the rest of the vector down, so it waits for more than 65536
    // samples (256 KB). The base moves by the same amount to keep the index arithmetic in step.
    if (done > 65536) {
      mixed_.erase(mixed_.begin(), mixed_.begin() + done * 4);
      mixedBase_ += done;
    }
  }

  // A time in ms rounded down to a run step, within the movie.
  int64_t TimeOf(int64_t ms) const { return std::min(ms / 10 * 10, std::max<int64_t>(totalMs_ - 1, 0)); }

  // Shared by picture and sound reads. Times at or before the clock do nothing, so either stream
  // may ask first and the run is not stepped twice.
  void AdvanceTo(int64_t t) {
    if (t <= clock_) return;
    // A step need not fill a mixer block, so the rest is carried over. 100 ms bring 17640 bytes,
    // which make 8 blocks of 2048 and leave 1256 pending.
    pending_ += (t - clock_) / 10 * kBytesPer10Ms;
    while (pending_ >= kMixBytes) {
      pending_ -= kMixBytes;
      if (!hasSound_ || writePos_ >= soundBytes_) break;
      MixOne();
    }
    if (TSimMainF* engine = SimMain()) engine->AdvanceOfflineRun(int32_t(t));
    clock_ = t;
    // The flag reports a change since the last drawing. Clearing it here lets unchanged frames
    // reuse the image without rendering.
    if (part_.changeFlags & cfExported) {
      part_.changeFlags &= uint8_t(~cfExported);
      Redraw();
    }
  }

  // One mixer block, faded over the last 100 ms of the segment.
  void MixOne() {
    int16_t block[kMixBytes / 2];
    std::memcpy(block, MediaService().MixBlock(), kMixBytes);
    mixedInSegment_ += 512;
    if (segmentSamples_ - kFadeSamples < mixedInSegment_) {
      for (int64_t j = 0; j < kMixBytes / 2; ++j) {
        // A percentage of the full level. The condition above keeps it below 100, and the lower
        // bound of 0 silences what lies past the segment's end instead of inverting it.
        const int64_t m = std::max<int64_t>((segmentSamples_ - mixedInSegment_ - j) * 100 / kFadeSamples, 0);
        block[j] = int16_t(block[j] * m / 100);
      }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    mixed_.insert(mixed_.end(), bytes, bytes + kMixBytes);
    writePos_ += kMixBytes;
  }

  // Fills the whole image first, since it still holds the previous drawing; the recording pointers
  // go on top of the tree.
  void Redraw() {
    image_->Fill(background_);
    DrawTreeToImage(part_, part_, *image_, part_.pagePos, scaleX_, scaleY_);
    JournalService().DrawRecordingPointers(*image_, image_->placeRect());
  }

  TObj& part_;
  int64_t totalMs_;
  uint32_t background_;
  int64_t totalFrames_ = 0;
  bool hasSound_ = false;
  int64_t soundBytes_ = 0;  // the most sound the export mixes
  std::unique_ptr<TImg> image_;
  double scaleX_ = 1, scaleY_ = 1;
  int64_t frameOffset_ = 0, sampleOffset_ = 0;
  int64_t segmentSamples_ = 0, mixedInSegment_ = 0;
  int64_t clock_ = 0;
  int64_t pending_ = 0;
  int64_t writePos_ = 0;  // bytes mixed so far
  std::vector<uint8_t> mixed_;
  int64_t mixedBase_ = 0;  // the sample mixed_ starts with
};

TSaveAVIF::TSaveAVIF() = default;

// WriteAvi drops the clone itself when it returns, so this matters when it was left early, as by
// an exception.
TSaveAVIF::~TSaveAVIF() {
  if (clone_) {
    if (TCommToLXLinkF* hub = CommToLXLink()) hub->ClearPlaybackList();
    clone_.reset();
  }
}

std::string TSaveAVIF::Caption() const { return "保存 " + fileName.substr(fileName.rfind('/') + 1); }

void TSaveAVIF::FormShow() {
  saved = false;
  if (part == nullptr) return;
  TObj& root = TopParentOf(*part);
  const VideoSettings s = root.container ? ReadVideoSettings(root.container->header) : VideoSettings{};
  // A stored size counts only while the part still has the size it was stored for; a resized part
  // starts from its own dimensions.
  const bool stored =
      UsableSize(s.width, s.height) && s.partWidth == part->width && s.partHeight == part->height;
  SaveSizeWEdit = stored ? s.width : part->width;
  SaveSizeHEdit = stored ? s.height : part->height;
  if (requestedWidth > 0) SaveSizeWEdit = requestedWidth;
  if (requestedHeight > 0) SaveSizeHEdit = requestedHeight;
  const int32_t rate = int32_t(s.word >> 8 & 0xFF);
  // A rate of 0 means none was stored and becomes 10. The byte can hold up to 255, hence the clamp
  // to 100.
  FPSUpDown = rate == 0 ? 10 : std::clamp(rate, 1, 100);
  AVISaveOptionCBox = (s.word & 1u << 22) != 0;
  OpenAfterSaveCBox = (s.word & 1u << 19) == 0;
  HideRecSoundMidiObjCBox = (s.word & 1u << 21) == 0;
  const int32_t index = int32_t(s.word >> 24);
  constexpr int32_t kItems = int32_t(std::size(kSizeItems));
  // A list entry is worked out again from the part's present size instead of relying on the stored
  // numbers.
  if (index > 0 && index < kItems) {
    SizeSelectCBoxClick(index);
  } else {
    SizeSelectCBox = 0;
  }
}

void TSaveAVIF::SizeSelectCBoxClick(int32_t index) {
  if (part == nullptr) return;
  SizeSelectCBox = index;
  const int32_t w = part->width, h = part->height;
  static constexpr int32_t kBoxes[][2] = {{640, 480}, {320, 240}, {160, 120}, {80, 60}};
  // Entry 0 and indexes outside the list give the part's own size.
  if (index <= 0 || index > 6) {
    SaveSizeWEdit = w;
    SaveSizeHEdit = h;
  } else if (index <= 2) {
    SaveSizeWEdit = index == 1 ? w / 2 : w / 4;
    SaveSizeHEdit = index == 1 ? h / 2 : h / 4;
  } else if (w > 0 && h > 0) {
    // The smaller ratio makes both sides fit and keeps the proportions. For 1920 x 1080 and the
    // 640 x 480 box the ratios are 0.333 and 0.444, giving 640 x 360. A part smaller than the box
    // is enlarged to it.
    const double s = std::min(double(kBoxes[index - 3][0]) / w, double(kBoxes[index - 3][1]) / h);
    SaveSizeWEdit = int32_t(std::lround(w * s));
    SaveSizeHEdit = int32_t(std::lround(h * s));
  }
}

void TSaveAVIF::SetDefaultBtnClick() {
  FPSUpDown = 10;
  AVISaveOptionCBox = false;
  OpenAfterSaveCBox = true;
  HideRecSoundMidiObjCBox = true;
  SizeSelectCBoxClick(0);
  UseMinMaxTimeCheckBox = true;
  MinTimeEdit = "180";
  MaxTimeEdit = "300";
}

// Needs `part` to be set. The settings live in the topmost parent's container, and without one
// they are not kept.
void TSaveAVIF::StoreSettings() {
  TObj& root = TopParentOf(*part);
  if (!root.container) return;
  VideoSettings s;
  s.word = uint32_t(std::clamp(FPSUpDown, 1, 100)) << 8;
  if (!OpenAfterSaveCBox) s.word |= 1u << 19;
  if (!HideRecSoundMidiObjCBox) s.word |= 1u << 21;
  if (AVISaveOptionCBox) s.word |= 1u << 22;
  if (SizeSelectCBox > 0) s.word |= uint32_t(SizeSelectCBox) << 24;
  s.width = SaveSizeWEdit;
  s.height = SaveSizeHEdit;
  s.partWidth = part->width;
  s.partHeight = part->height;
  WriteVideoSettings(root.container->header, s);
}

void TSaveAVIF::OKBtnClick() {
  if (part == nullptr) return;
  saved = true;
  // Stored before the checks and the writing, so the choices are kept even when the export is
  // refused or fails.
  StoreSettings();
  // Sides of 0, as when a quarter of a tiny part rounds down, or sides over the limit fall back to
  // the part's size as a pair.
  const bool edited = UsableSize(SaveSizeWEdit, SaveSizeHEdit);
  const int32_t width = edited ? SaveSizeWEdit : part->width;
  const int32_t height = edited ? SaveSizeHEdit : part->height;
  std::vector<int32_t> durations;
  // The durations are extended just to measure the total and put back at once, before a message
  // can appear or the function can return.
  ExtendPageDurationsForExport(*part, durations);
  const int64_t total = Sum(PageDurations(*part));
  part->RestorePageDurations(durations);
  if (total > kMaxMovieMs) {
    ShowWarningMessage(kTooLong);
    saved = false;
    return;
  }
  FastDrawFlag() = false;
  RenderStartHook();
  SetProgressTitle(kSavingTitle + part->name, true);
  UpdateProgress("", -1);
  bool ok = WriteAvi(fileName, width, height);
  if (ok && OpenAfterSaveCBox) {
    if (UpdateProgress(kOpeningFolder, 95)) ok = false;
    const std::string folder = FolderOrCurrent(PathWithoutExtension(fileName) + ".avi");
    if (ok && std::filesystem::is_directory(folder)) FileM().QueueCommand(folder, "");
  }
  SetProgressTitle("", false);
  if (!ok) saved = false;
}

bool TSaveAVIF::WriteAvi(const std::string& target, int32_t width, int32_t height) {
  const std::string path = PathWithoutExtension(target) + ".avi";
  // Checked before the long run starts, so a locked target is reported right away.
  if (!TargetWritable(path)) {
    ShowErrorMessage(OpenFailure(path));
    return false;
  }
  const int32_t fps = std::clamp(FPSUpDown, 1, 100);
  TObj* exported = part;
  std::vector<int32_t> savedDurations;
  ExtendPageDurationsForExport(*part, savedDurations);
  const std::vector<int64_t> durations = PageDurations(*part);
  const std::vector<AviSegment> segments = SplitAviSegments(
      durations, fps, UseMinMaxTimeCheckBox, ToMs(MinTimeEdit), std::max<int64_t>(ToMs(MaxTimeEdit), 1));
  // Restored before the options box opens, so the part keeps its own durations while the user
  // decides, and a cancel there has nothing to undo.
  part->RestorePageDurations(savedDurations);

  AviCompression compression;
  if (AVISaveOptionCBox && chooseOptions) {
    // The options box is answered with no progress window over it; the progress comes back after.
    SetProgressTitle("", false);
    const bool chosen = chooseOptions(compression);
    SetProgressTitle(kSavingTitle + part->name, true);
    UpdateProgress("", -1);
    if (!chosen) return false;
  }

  // The document the run engine shows is exported as a clone with its ink.
  if (RunService().RunningRoot() == part) {
    clone_ = CloneWithInk(*part, false);
    exported = clone_.get();
  }
  // From here on the changes go to `exported`. When that is the clone, the document on show keeps
  // its own durations and visibility.
  std::vector<TObj*> hidden;
  if (HideRecSoundMidiObjCBox) HideRecSoundMidiParts(*exported, hidden);
  ExtendPageDurationsForExport(*exported, savedDurations);
  TObj& root = TopParentOf(*exported);
  const uint32_t background = root.container ? root.container->header.backgroundColor : 0xFFFFFF;
  bool ok = false;
  {
    // The Export refers to the exported part, so this block ends its life before the clone is
    // released below.
    Export run(*exported, width, height, fps, Sum(durations), background);
    if (run.ok()) {
      run.Begin();
      ok = WriteSegments(run, path, segments, compression);
      run.End();
    } else {
      ShowErrorMessage(TempFailure(TempPath(path)));
    }
  }
  // Reached on success, failure and cancel alike, because the steps above record their result in
  // `ok` instead of returning.
  exported->RestorePageDurations(savedDurations);
  for (TObj* p : hidden) p->hidden = false;
  if (clone_) {
    if (TCommToLXLinkF* hub = CommToLXLink()) hub->ClearPlaybackList();
    clone_.reset();
  }
  return ok;
}

bool TSaveAVIF::WriteSegments(Export& run, const std::string& path, const std::vector<AviSegment>& segments,
                              const AviCompression& compression) {
  auto video = CreateAviVideoStream(run.context);
  auto sound = run.hasSound() ? CreateAviAudioStream(run.context) : nullptr;
  bool cancelled = false;
  const auto progress = [&] {
    // A true result from UpdateProgress is a request to stop.
    if (UpdateProgress(kWritingText, run.Percent())) cancelled = true;
    return cancelled;
  };
  run.context.tempName = kTempName;
  // The files are written in order from the one run, since its clock cannot go back. A failure at
  // file k ends the export and leaves the files before it in place.
  for (size_t k = 0; k < segments.size(); ++k) {
    run.StartSegment(segments[k]);
    const std::string name = NumberedName(path, int64_t(k));
    const std::string temp = TempPath(path);
    // The file is written as every saved file is: it takes its name, with the user's file mode, only
    // once it is complete, and a failed one leaves nothing behind.
    std::optional<platform::FileReplacement> file = platform::FileReplacement::Begin(
        name, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
    if (!file) {
      ShowErrorMessage(TempFailure(temp));
      return false;
    }
    FdSink sink(file->fd());
    AviSaveResult result = AviSaveStreams(sink, *video, sound.get(), compression, progress, partLimit);
    // The name is taken only after AviSaveStreams has finished the file. A failed commit shows its
    // own message, and the else keeps the general one from following it; a cancel shows none.
    if (result == AviSaveResult::Saved && !file->Commit()) {
      ShowErrorMessage("AVI保存のための一時ﾌｧｲﾙ " + temp + " から\r" + name +
                       " への名前の変更に失敗しました。\r" + kMaybeLocked);
      result = AviSaveResult::Failed;
    } else if (result == AviSaveResult::Failed) {
      ShowErrorMessage(TempFailure(temp));
    }
    if (result != AviSaveResult::Saved) return false;
    run.FinishSegment(segments[k]);
  }
  // Numbered files of an earlier, longer export go only now that every new file is in place.
  for (int64_t k = int64_t(segments.size()); k < 1000000; ++k) {
    const std::string stale = NumberedName(path, k);
    // Stops at the first gap. If five files existed and three were written, "_3" and "_4" are
    // removed and the missing "_5" ends the search. The first file is not at risk, as there is at
    // least one segment.
    if (!std::filesystem::exists(stale)) break;
    std::remove(stale.c_str());
  }
  return true;
}

TObj& TopParentOf(TObj& part) {
  // A part without a parent is its own root.
  TObj* root = &part;
  while (root->parent) root = root->parent;
  return *root;
}

std::string FolderOrCurrent(const std::string& path) {
  // "docs/movie.avi" gives "docs", and "movie.avi" gives ".".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace quillory
