/*
 * Turns a media file into a picture part with a page for each frame taken, a sound part, or a
 * picture with a sound child. `Import` opens the file and hands control to the dialog callback,
 * which calls `Load` or `TestPlay` on this object and must not return before they are done, as
 * `Import` then gives away `part_`. Both pump events while they run, so a second call can arrive
 * inside the first: it sees the busy flag, sets `stopflag` and returns. Video loads before sound,
 * because the sound is attached to the picture.
 */
#include "media/Mediaimport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "media/Wavem.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"

namespace quillory {

namespace {

constexpr const char* kRefusedTypes[] = {
    ".krr", ".ppt", ".pptx", ".pptm", ".pot", ".potx", ".potm", ".pps", ".ppsx", ".ppsm", ".cab",
    ".chm", ".css", ".cur", ".dat",  ".dot",  ".eml", ".exe", ".doc",  ".dbx",  ".dic", ".dll",
    ".hlp", ".html", ".inf", ".ini", ".lnk",  ".jhd", ".jtd", ".log",  ".lzh",  ".mdb", ".pdf",
    ".scr", ".slk",  ".sys", ".ttc", ".ttf",  ".wab", ".xls", ".zip",  ".iso"};

constexpr int32_t kMaxRows = 480;
// Frame times are sums of decimal fractions: a frame due at the next time must not miss it by a rounding.
constexpr double kTimeSlack = 1e-6;

// Gives the last suffix with its dot, as `kRefusedTypes` lists them: "a.b.ZIP" gives ".zip".
// Entries there must be lower case to match.
std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

int32_t Milliseconds(double t, double from) { return static_cast<int32_t>(std::trunc((t - from) * 1000)); }

// Adds an empty page after the last one of a picture part, transparent in its kind data at `index`.
void AppendPage(TObj& part, int32_t index) {
  part.pages.push_back(PageEntry{});
  part.RebuildPageIds();
  static_cast<TImageObjData&>(*part.kindData).InsertPage(-1, index);
}

void StorePage(TObj& part, int32_t index, const TImg& image) {
  static_cast<TImageObjData&>(*part.kindData).SetPageImage(index, &image, nullptr);
}

// Each page lasts until the next frame was taken, the last until the loading stopped.
void SetPageTimes(TObj& part, const std::vector<int32_t>& times) {
  const int32_t pages = part.PageCount();
  for (int32_t k = 0; k < pages && static_cast<size_t>(k) + 1 < times.size(); ++k) {
    // `times` holds each page's time since the chosen start, then the end time. The first page
    // also covers the wait before its frame: {20, 120, 320} gives two pages of 120 and 200 ms.
    const int32_t ms = k == 0 ? times[1] : times[static_cast<size_t>(k) + 1] - times[static_cast<size_t>(k)];
    part.SetPageDuration(k, std::max(ms, 0));
  }
}

}  // namespace

MediaImport::MediaImport(Dialog dialog) : dialog_(std::move(dialog)) {}
MediaImport::~MediaImport() = default;

bool MediaImport::IsRefusedType(const std::string& path) {
  const std::string ext = LowerExtension(path);
  return std::find(std::begin(kRefusedTypes), std::end(kRefusedTypes), ext) != std::end(kRefusedTypes);
}

// 75.5 gives "01:15.50"; there is no hour field, so 3600 gives "60:00.00".
std::string MediaImport::FormatTime(double seconds) {
  const int32_t minutes = static_cast<int32_t>(std::trunc(seconds / 60));
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%05.2f", minutes, seconds - minutes * 60.0);
  return text;
}

int32_t MediaImport::InitialFpsPosition() const {
  const double frames = Duration() * kFrameRate;
  // Long files start at a rate that yields about 3000 pages: 6000 frames give 90000 / 6000 = 15,
  // every second frame. Shorter ones start near 5 pages a second. The clamp keeps very long files
  // at position 1 instead of 0, which `Load` would divide by.
  const double position = frames > 3000 ? std::trunc(90000 / frames) : std::trunc(150 / kFrameRate);
  return static_cast<int32_t>(std::clamp(position, 1.0, 30.0));
}

// `position` is a percentage: 25 in a file of 8 seconds starting at 0 gives 2.
double MediaImport::ChosenTime(int32_t position) const { return Start() + 0.01 * position * Duration(); }

std::unique_ptr<TObj> MediaImport::Import(const std::string& path, bool soundOnly) {
  stopflag = cancelled = false;
  foundVideo = foundSound = false;
  part_.reset();
  partName_ = std::filesystem::path(path).stem().string();
  if (IsRefusedType(path)) return nullptr;
  SetProgressTitle("ﾌｧｲﾙ読み込み - " + std::filesystem::path(path).filename().string(), true);
  UpdateProgress("", -1);
  const bool opened = reader_.OpenFile(path);
  // A true result counts as a cancel. It is asked only after the file was opened, and the found
  // flags are still false then.
  if (UpdateProgress("", 50)) {
    SetProgressTitle("", false);
    stopflag = cancelled = true;
    return nullptr;
  }
  SetProgressTitle("", false);
  if (!opened) return nullptr;
  foundVideo = reader_.HasVideo();
  foundSound = reader_.HasSound();
  takevideo_ = foundVideo && !soundOnly;
  takesound_ = foundSound;
  // Only video without a duration is a still; sound goes to the dialog whatever its length.
  // `part_` stays null if the dialog ends without a load.
  if (takevideo_ && Duration() <= 0)
    ImportStill();
  else if (takevideo_ || takesound_)
    dialog_(*this);
  return std::move(part_);
}

// A single picture: one page at the video's own size, without the dialog.
void MediaImport::ImportStill() {
  part_ = TObj::CreateRoot(partName_, kindPicture);
  part_->SetSizeCentered(reader_.Width(), reader_.Height(), nullptr);
  TImg page(reader_.Width(), reader_.Height());
  double t = 0;
  // A file that gives no frame leaves the page transparent.
  if (page.HasPixels() && reader_.NextFrame(t) && reader_.TakeFrame(page)) StorePage(*part_, 0, page);
}

void MediaImport::Load(const MediaImportChoice& choice) {
  if (loading_) {
    stopflag = true;
    return;
  }
  loading_ = true;
  const double interval = 1.0 / (choice.fpsPosition * kFrameRate / 30.0);
  const double chosenStart = ChosenTime(choice.startPosition);
  double chosenStop = ChosenTime(choice.stopPosition);
  // An empty range means one picture without sound: `LoadVideo` still takes the first frame at or
  // after the start.
  if (chosenStop <= chosenStart) {
    takesound_ = false;
    chosenStop = chosenStart;
  }
  bool loaded = true;
  if (takevideo_) loaded = LoadVideo(chosenStart, chosenStop, interval);
  // A stop during the video skips the sound but keeps the pages loaded so far.
  if (loaded && takesound_ && !stopflag) LoadSound(chosenStart, chosenStop);
  Action("");
  loading_ = false;
}

// Builds into a local part and moves it to `part_` only on success, so a failure leaves nothing
// behind.
bool MediaImport::LoadVideo(double chosenStart, double chosenStop, double interval) {
  Action("画像読込中");
  int32_t width = reader_.Width(), height = reader_.Height();
  if (limitHeight && height > kMaxRows) {
    // 1920 x 1080 becomes 853 x 480; the 64-bit product can't overflow, and a very narrow video
    // keeps one column.
    width = std::max(1, static_cast<int32_t>(int64_t{width} * kMaxRows / height));
    height = kMaxRows;
  }
  std::unique_ptr<TObj> part = TObj::CreateRoot(partName_, kindPicture);
  part->SetSizeCentered(width, height, nullptr);
  TImg page(width, height);
  int32_t frames = 0;
  double next = chosenStart;
  double t = chosenStart;
  std::vector<int32_t> times;
  auto take = [&](double at) {
    if (!reader_.TakeFrame(page)) return;
    if (frames > 0) AppendPage(*part, frames);
    // With sound the first frame is stored twice, as pages 0 and 1; `LoadSound` gives the sound
    // page position 1. The 0 put in front keeps `times` in step with the pages.
    if (takesound_ && frames == 0) {
      StorePage(*part, 0, page);
      frames = 1;
      times.insert(times.begin(), 0);
      AppendPage(*part, frames);
    }
    times.push_back(Milliseconds(at, chosenStart));
    StorePage(*part, frames, page);
    ++frames;
  };
  if (page.HasPixels() && reader_.Rewind()) {
    while (!stopflag) {
      Pump();
      if (stopflag) break;
      if (!reader_.NextFrame(t)) {
        // At the end the position is the end of the file; with no frame yet the last one is taken.
        t = std::max(t, Stop());
        if (frames == 0) take(t);
        break;
      }
      Time(t);
      if (t >= chosenStop && frames > 0) break;
      // The interval counts from the last frame taken, not from a fixed grid: with frames 0.04 s
      // apart and an interval of 0.1 s, those at 0, 0.12 and 0.24 are taken.
      if (t < chosenStart - kTimeSlack || t < next - kTimeSlack) continue;
      next = t + interval;
      take(t);
    }
  }
  // The closing entry that gives the last page its end.
  times.push_back(Milliseconds(t, chosenStart));
  Time(0);
  if (frames == 0) {
    ShowErrorMessage("読込に失敗しました。");
    return false;
  }
  part->anim.dispAnim = 0;
  part->anim.loopAnim = 0;
  if (frames >= 2) {
    part->anim.autoZeroPage = 1;
    part->anim.animMode = 3;
  }
  part->anim.loopCount = 1;
  SetPageTimes(*part, times);
  part_ = std::move(part);
  return true;
}

void MediaImport::LoadSound(double chosenStart, double chosenStop) {
  Action("サウンド読込中");
  TObj* sound = nullptr;
  if (part_) {
    sound = TObj::CreateChild(*part_, "Sound", kindSound, 1);
    sound->hidden = true;
    sound->SetPagePos(1);
  } else {
    part_ = TObj::CreateRoot(partName_, kindSound);
    sound = part_.get();
    sound->SetPagePos(0);
    sound->memo = "ｸﾘｯｸでｻｳﾝﾄﾞを再生します。";
    sound->anim.mouseModes = 3;
  }
  // The stream's name is fixed and `GatherSound` appends, so it is cleared before use.
  TVFile pcm(FileM().scratchFile(), "*Sound");
  pcm.Clear();
  GatherSound(chosenStart, chosenStop, pcm, false);
  auto& data = static_cast<TSoundObjData&>(*sound->kindData);
  if (data.SoundFile) TWaveM::WriteSoundStream(reader_.SoundFormat(), pcm, *data.SoundFile);
  pcm.Clear();
}

// Appends the sound from `from` to `to` (media times) to `pcm`; `fromStart` gathers from the file's
// beginning whatever `from` is.
void MediaImport::GatherSound(double from, double to, TVFile& pcm, bool fromStart) {
  if (!reader_.Rewind()) return;
  bool gathering = fromStart || from == 0;
  std::vector<uint8_t> block;
  double t = 0;
  while (!stopflag) {
    block.clear();
    if (!reader_.NextSound(block, t)) break;
    // Blocks are kept or dropped whole. With blocks at 0, 0.5, 1.0 and 1.5, the range 0.7 to 1.2
    // keeps only the one at 1.0.
    if (t >= from) gathering = true;
    if (t > to) break;
    Time(t);
    Pump();
    // A stream that cannot grow further ends the sound where it is.
    if (gathering && !block.empty() && !pcm.Write(block.data(), static_cast<int64_t>(block.size()))) break;
  }
}

// Plays from the beginning of the file to the chosen stop; the start and rate positions are not
// used here.
void MediaImport::TestPlay(const MediaImportChoice& choice, int32_t previewWidth, int32_t previewHeight) {
  if (testPlaying_) {
    stopflag = true;
    return;
  }
  testPlaying_ = true;
  const double chosenStop = ChosenTime(choice.stopPosition);
  Action("ﾃｽﾄ再生中");
  TVFile pcm(FileM().scratchFile(), "*TempData");
  pcm.Clear();
  TWaveM* output = WaveM();
  if (takesound_ && choice.playSound && output != nullptr) {
    GatherSound(Start(), chosenStop, pcm, true);
    output->PlayPcm(reader_.SoundFormat(), pcm, 0, pcm.GetSize(), false);
  }
  TImg preview(std::max(previewWidth, 1), std::max(previewHeight, 1));
  // The clock starts after the sound was gathered and set playing, so that work doesn't delay the
  // pictures.
  const uint64_t begin = TheClock().NowMs();
  auto elapsed = [&] { return Start() + static_cast<double>(TheClock().NowMs() - begin) / 1000; };
  bool more = takevideo_ && reader_.Rewind();
  double t = Start();
  while (!stopflag) {
    // Once the frames run out `more` stays false, and the loop follows the clock to the chosen
    // stop so the sound can play on. Late frames are shown at once, not dropped.
    if (more && (more = reader_.NextFrame(t))) {
      // The frame shows when its time has come.
      while (!stopflag && elapsed() < t && t < chosenStop) Pump();
      if (t >= chosenStop) break;
      if (reader_.TakeFrame(preview) && onFrame) onFrame(preview);
      Time(t);
      continue;
    }
    t = elapsed();
    if (t >= chosenStop) break;
    Time(t);
    Pump();
  }
  // Playback stops before the stream it was given is cleared.
  if (output != nullptr) output->StopPcm();
  pcm.Clear();
  if (!stopflag) Time(0);
  // Reset, or a later `Load` from the same dialog would end before its first frame.
  stopflag = false;
  Action("");
  testPlaying_ = false;
}

// Moves the reader, which does no harm because loading and test play rewind first.
bool MediaImport::PreviewFirstFrame(TImg& target) {
  double t = 0;
  return takevideo_ && reader_.Rewind() && reader_.NextFrame(t) && reader_.TakeFrame(target);
}

// `stopflag` alone ends a loop and keeps its result; `cancelled` also tells the caller that the
// user gave up.
void MediaImport::Cancel() { cancelled = stopflag = true; }

void MediaImport::Time(double t) {
  if (onTime) onTime(t);
}

void MediaImport::Action(const std::string& text) {
  if (onAction) onAction(text);
}

void MediaImport::Pump() {
  if (pump) pump();
}

}  // namespace quillory
