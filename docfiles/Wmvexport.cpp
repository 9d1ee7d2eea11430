/*
 * Exports a part as a WMV movie through a library loaded at run time, falling back to AVI when
 * that library cannot be used. One parameter block, `params_`, carries the exchange with the
 * library: profile queries write into it, and the open and sample calls read from it, so a profile
 * has to be described again before its values are relied on. OkBtnClick prepares the target and
 * the part, then WriteWmv steps an offline run frame by frame, handing over the sound due up to
 * each frame before its picture. Errors gather in `errorFlag_`, which OkBtnClick turns into
 * `cancelled` and `message` for the caller.
 */
#include "docfiles/Wmvexport.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "docfiles/Aviexport.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Services.h"
#include "journal/Hub.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "render/Render.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr char kLibraryName[] = "Movira.so";
constexpr char kStopped[] = "保存を中断しました。";
constexpr int32_t kMixBytes = 2048;
// 44100 samples of 4 bytes make 176400 bytes a second, so 1764 per 10 ms. Whole 10 ms steps keep
// the sound count in exact integers.
constexpr int64_t kBytesPer10Ms = 1764;
constexpr int32_t kMaxProfiles = 1000;

// The next multiple of 4: 638 becomes 640, while 640 stays.
int32_t RoundUp4(int32_t v) { return (v + 3) & ~3; }

// kbit/s with one decimal, rounded or cut.
std::string Kbps(int32_t bitsPerSecond, bool rounded) {
  // Dividing by 100 first leaves tenths of a kbit: 128050 gives 1280.5, shown as 128.1 when
  // rounded and 128.0 when cut.
  const double k =
      rounded ? std::round(bitsPerSecond / 100.0) / 10.0 : std::floor(bitsPerSecond / 100.0) / 10.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", k);
  return text;
}

// Length in milliseconds. A page duration of -1 stands for the part's own page time, other
// negative durations count as 0, and a part without pages counts as one page.
int64_t TotalTime(TObj& part) {
  int64_t total = 0;
  const int32_t pages = std::max(part.PageCount(), 1);
  for (int32_t page = 0; page < pages; ++page) {
    const int32_t d = part.PageCount() > 0 ? part.GetPageDuration(page) : part.anim.pageTime;
    total += d == -1 ? part.anim.pageTime : std::max(d, 0);
  }
  return total;
}

// Memory the caches hold, given back before a frame is tried once more.
void FreeMemory() {
  WhiteboardService().FreeDrawDataCaches(false);
  TObj* running = RunService().RunningRoot();
  TObj* shown = ShellService().DocumentRoot();
  if (running) running->FlushImageStreams();
  // The running and the shown document can be the same object, which is then flushed once.
  if (shown && shown != running) shown->FlushImageStreams();
  DocfilesService().ReleaseCaches();
}

}  // namespace

TSaveWMVF::TSaveWMVF(const std::string& folder) {
  const std::string library = folder + "/" + kLibraryName;
  if (!std::filesystem::exists(library)) {
    message = library + " が見つかりません。\r現在の環境では、WMV動画ファイルの保存は出来ません。";
    ShowErrorMessage(message);
    return;
  }
  library_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto find = [&](const char* name) {
    return library_ ? reinterpret_cast<MoviraEntry>(::dlsym(library_, name)) : nullptr;
  };
  getProf_ = find("_Movira_GetProf");
  fileOpen_ = find("_Movira_FileOpen");
  writeData_ = find("_Movira_WriteData");
  fileClose_ = find("_Movira_FileClose");
  // All four entries are needed. With one absent the library is closed and `library_` goes back to
  // null, the value FormShow and OkBtnClick test before they use an entry.
  if (!getProf_ || !fileOpen_ || !writeData_ || !fileClose_) {
    if (library_) ::dlclose(library_);
    library_ = nullptr;
    message =
        "Media Format が正しく動作していません。\r\r現在の環境では、WMV動画ファイルの保存は出来ません。";
    ShowErrorMessage(message);
  }
}

TSaveWMVF::~TSaveWMVF() {
  if (library_) ::dlclose(library_);
}

void TSaveWMVF::FormShow() {
  // Set even when nothing can be listed. OkBtnClick calls FormShow only while this is false, so a
  // profile chosen in the shown form is not replaced by the default.
  shown_ = true;
  if (part == nullptr) return;
  TObj& root = TopParentOf(*part);
  // The background colour comes from the topmost parent, since a nested part need not have a
  // container of its own; without one it is white. The OR forces full alpha.
  fillColour_ = 0xFF000000 | (root.container ? root.container->header.backgroundColor : 0xFFFFFF);
  if (library_ == nullptr) return;
  FillProfileList();
  ProfNameListBoxClick();
}

void TSaveWMVF::Describe(int32_t profile) {
  params_.describeIndex = profile;
  getProf_(&params_);
}

void TSaveWMVF::FillProfileList() {
  // Zeroed first, so a query that leaves the count alone yields an empty list.
  params_.profileCount = 0;
  Describe(0);
  const int32_t count = std::clamp(params_.profileCount, 0, kMaxProfiles);
  ProfNameListBox.clear();
  selected = -1;
  int32_t best = 0;
  for (int32_t i = 0; i < count; ++i) {
    Describe(i);
    if (params_.hasVideo == 0) continue;
    const WmvParamBlock& p = params_;
    // A profile smaller than the part still passes from 640 wide and 240 high. For an 800x600
    // part, 640x480 stays and 320x240 is dropped because of its width.
    if ((p.videoWidth < part->width && p.videoWidth < 640) ||
        (p.videoHeight < part->height && p.videoHeight < 240))
      continue;
    ProfNameListBox.push_back({std::string(p.name, strnlen(p.name, sizeof p.name)), i});
    // The strict comparison keeps the first of equal rates. `selected` is a row of the filtered
    // list, not the library's index, which the item carries.
    if (p.totalBitRate > best) {
      best = p.totalBitRate;
      selected = int32_t(ProfNameListBox.size()) - 1;
    }
  }
}

void TSaveWMVF::ProfNameListBoxClick() {
  if (selected < 0 || selected >= int32_t(ProfNameListBox.size())) return;
  Describe(ProfNameListBox[size_t(selected)].index);
  const WmvParamBlock& p = params_;
  const int32_t w = ChangeSizeCheckBox ? RoundUp4(part->width) : p.videoWidth;
  const int32_t h = ChangeSizeCheckBox ? RoundUp4(part->height) : p.videoHeight;
  std::string text = "( " + std::to_string(w) + "x" + std::to_string(h);
  if (p.frameDuration != 0) {
    // The frame duration is in 100 ns units, so 1e8 divided by it gives tenths of a frame per
    // second: 400000 gives 250, shown as 25fps, and 800000 gives 125, shown as 12.5fps.
    const int64_t tenths = std::llround(1e8 / double(p.frameDuration));
    text +=
        " " + std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + "fps";
  }
  text += "," + Kbps(p.totalBitRate, true) + "Kbps ";
  if (p.videoBitRate != 0) text += ",Video=" + Kbps(p.videoBitRate, false) + "Kbps";
  if (p.audioBitRate != 0) text += ",Audio=" + Kbps(p.audioBitRate, false) + "Kbps";
  text += " )\n" + std::string(p.description, strnlen(p.description, sizeof p.description));
  ProfDescMemo = text;
}

void TSaveWMVF::OkBtnClick() {
  if (part == nullptr || library_ == nullptr) return;
  if (!shown_) FormShow();
  if (selected < 0) {
    message = "保存形式が不明です。";
    ShowErrorMessage(message);
    return;
  }
  totalTime_ = TotalTime(*part);
  if (totalTime_ > kMaxMovieMs) {
    ShowWarningMessage("Total time is too long. (over 10 hours)");
    cancelled = true;
    return;
  }
  FastDrawFlag() = false;
  RenderStartHook();
  const std::string target = PathWithoutExtension(path.empty() ? std::string("Video") : path) + ".wmv";
  if (std::filesystem::exists(target)) {
    // Opening an existing target for writing shows early whether it is locked or read-only. It
    // also empties the file, before any frame is written.
    FILE* file = std::fopen(target.c_str(), "w+");
    if (file == nullptr || std::fclose(file) != 0) {
      ShowErrorMessage("ファイルの書き込みに失敗しました。\r別のアプリで開いていないか確認下さい。 \r" +
                       target);
      cancelled = true;
      return;
    }
  }
  SetProgressTitle("動画ファイル保存 - " + part->name, true);
  UpdateProgress("", -1);
  cancelled = false;
  errorFlag_ = false;
  MediaService().ResetMix();

  TObj* const original = part;
  std::unique_ptr<TObj> clone;
  // The offline run advances the part it exports, so a running document is exported as a clone.
  // `part` points to the clone until the writing is over.
  if (RunService().RunningRoot() == part) {
    clone = CloneWithInk(*part, false);
    part = clone.get();
  }
  std::vector<TObj*> hidden;
  HideRecSoundMidiParts(*part, hidden);
  WriteWmv(target);
  // The list may point into the clone, so the parts are shown again before the clone is destroyed.
  for (TObj* p : hidden) p->hidden = false;
  if (clone) {
    if (TCommToLXLinkF* hub = CommToLXLink()) hub->ClearPlaybackList();
    clone.reset();
    part = original;
  }
  if (errorFlag_) cancelled = true;
  if (cancelled) message = kStopped;
  if (!cancelled && OpenFolderCBox) {
    if (UpdateProgress("フォルダを開いています ", 95)) cancelled = true;
    const std::string folder = FolderOrCurrent(target);
    if (!cancelled && std::filesystem::is_directory(folder)) FileM().QueueCommand(folder, "");
  }
}

// True when the library returns 0. The data pointer is cleared afterwards so that `params_` keeps
// no address of a buffer the caller may reuse or free.
bool TSaveWMVF::WriteSample(int32_t kind, const void* data, int32_t length) {
  params_.sampleKind = kind;
  params_.sampleData = data;
  params_.sampleLength = length;
  const int32_t result = writeData_(&params_);
  params_.sampleData = nullptr;
  return result == 0;
}

// Writes the sound owed in whole mixer blocks, and with `tail` the rest as one short block.
void TSaveWMVF::WriteOwedSound(int64_t& owed, bool tail) {
  bool failed = false;
  // What is left below one block stays in `owed` for the next frame: 5292 bytes go out as two
  // blocks, and 1196 carry over. Without `tail` a failed block ends the writing at once; with it
  // the remaining blocks are still tried and the error is reported once.
  while (owed >= kMixBytes) {
    owed -= kMixBytes;
    if (!WriteSample(kMoviraSoundSample, MediaService().MixBlock(), kMixBytes)) {
      if (!tail) {
        ShowErrorMessage("WMV save error 1");
        errorFlag_ = true;
        return;
      }
      failed = true;
    }
  }
  if (failed) {
    ShowErrorMessage("保存エラー(3)が発生しました。");
    errorFlag_ = true;
  }
  if (tail && owed > 0) {
    if (!WriteSample(kMoviraSoundSample, MediaService().MixBlock(), int32_t(owed))) {
      ShowErrorMessage("保存エラー(4)が発生しました。");
      errorFlag_ = true;
    }
    owed = 0;
  }
}

void TSaveWMVF::WriteWmv(const std::string& target) {
  // The path must leave room in the fixed array for its terminating zero, which the copy below
  // includes.
  if (selected < 0 || target.size() >= sizeof params_.path) {
    if (selected >= 0) {
      ShowErrorMessage("ファイルの書き込みに失敗しました。\r別のアプリで開いていないか確認下さい。 \r" +
                       target);
      errorFlag_ = true;
    }
    return;
  }
  std::memcpy(params_.path, target.c_str(), target.size() + 1);
  const int32_t profile = ProfNameListBox[size_t(selected)].index;
  Describe(profile);
  params_.profile = profile;
  int32_t width, height;
  // An explicit size wins over the part's size, and that over the profile's. In the last case -1
  // goes to the library, while the local width and height still size the picture.
  if (requestedWidth >= 1 && requestedHeight >= 1) {
    width = params_.width = RoundUp4(requestedWidth);
    height = params_.height = RoundUp4(requestedHeight);
  } else if (ChangeSizeCheckBox) {
    width = params_.width = RoundUp4(part->width);
    height = params_.height = RoundUp4(part->height);
  } else {
    width = params_.videoWidth;
    height = params_.videoHeight;
    params_.width = params_.height = -1;
  }
  params_.reserved = -1;
  const int64_t d = params_.frameDuration;
  params_.openFrameDuration = d;
  if (d <= 0 || width < 1 || height < 1) return;

  // An uncompressed 32-bit picture; the positive height means its rows run bottom to top.
  const MoviraBitmapInfo bitmap{40, width, height, 1, 32, 0, uint32_t(width) * uint32_t(height) * 4,
                                0,  0,     0,      0};
  const MoviraWaveFormat wave{1, 2, 44100, 176400, 4, 16, 18};
  params_.bitmapInfo = &bitmap;
  params_.waveFormat = &wave;
  // Milliseconds times 10000 are 100 ns units. 1000 ms at a duration of 400000 makes 25 frames; a
  // partial last frame is dropped.
  const int64_t frames = totalTime_ * 10000 / d;
  fileOpen_(&params_);
  // Both structures are locals, so their addresses are not left in the block.
  params_.bitmapInfo = nullptr;
  params_.waveFormat = nullptr;

  TSimMainF* engine = SimMain();
  if (engine) engine->BeginOfflineRun(*part, 0);
  std::unique_ptr<TImg> image =
      TImg::CreateInRect(-(width / 2), -(height / 2), width - width / 2, height - height / 2);
  std::vector<uint32_t> rows(size_t(width) * size_t(height));
  const double sx = part->width > 0 ? double(width) / part->width : 1,
               sy = part->height > 0 ? double(height) / part->height : 1;
  int64_t owed = 0, previous = 0, i = 0;
  for (; i < frames; ++i) {
    if (UpdateProgress("ファイル出力中", int32_t(i * 95 / frames))) cancelled = true;
    if (cancelled || errorFlag_) break;
    // Frame time cut down to 10 ms. It is computed from `i`, so the cuts do not add up: with
    // 333333 the times run 0, 30, 60, 90, 130, and the sound owed follows these steps.
    const int64_t t = i * d / 10000 / 10 * 10;
    if (engine) engine->AdvanceOfflineRun(int32_t(t));
    owed += (t - previous) / 10 * kBytesPer10Ms;
    previous = t;
    WriteOwedSound(owed, false);
    // An unchanged part is not drawn again; `rows` still holds the last picture. The flag is
    // cleared before drawing, so a change raised meanwhile counts for the next frame.
    if (i == 0 || (part->changeFlags & cfExported)) {
      part->changeFlags &= uint8_t(~cfExported);
      image->Fill(fillColour_);
      DrawViewToImage(*part, *image, sx, sy);
      JournalService().DrawRecordingPointers(*image, image->placeRect());
      // Rows are copied in reverse order to match the bottom-up bitmap.
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(&rows[size_t(height - 1 - y) * size_t(width)], image->Row(y), size_t(width) * 4);
    }
    const int32_t bytes = width * height * 4;
    params_.sampleKind = kMoviraVideoSample;
    params_.sampleData = rows.data();
    params_.sampleLength = bytes;
    int32_t result = writeData_(&params_);
    // Written directly rather than through WriteSample because the result code matters here:
    // running out of memory earns one retry after the caches are freed.
    if (result == kMoviraOutOfMemory) {
      FreeMemory();
      result = writeData_(&params_);
    }
    params_.sampleData = nullptr;
    if (result != 0) {
      ShowErrorMessage("保存エラー(2," + std::to_string(result) + ")が発生しました。");
      errorFlag_ = true;
      break;
    }
  }
  // Reached after a stop or an error too, so the remaining sound, the end of the run and the
  // closing of the file happen on those paths as well. After a complete loop `i` equals `frames`,
  // which adds the sound of the last frame.
  const int64_t t = i * d / 10000 / 10 * 10;
  if (engine) engine->AdvanceOfflineRun(int32_t(t));
  owed += std::max<int64_t>(t - previous, 0) / 10 * kBytesPer10Ms;
  WriteOwedSound(owed, true);
  image.reset();
  MediaService().ResetMix();
  if (engine) engine->EndOfflineRun();
  fileClose_(&params_);
}

bool ExportVideo(TObj& part, const std::string& base, int32_t width, int32_t height, bool wmv,
                 const std::string& programFolder, const std::function<void(TSaveAVIF&)>& showAvi) {
  bool written = false;
  if (wmv) {
    TSaveWMVF form(programFolder);
    // Right after construction a message means the library is unusable, and only that leads on to
    // AVI. A WMV export that fails or is cancelled later returns false without trying AVI.
    if (form.message.empty()) {
      form.part = &part;
      form.path = base + ".wmv";
      form.requestedWidth = width;
      form.requestedHeight = height;
      form.OkBtnClick();
      SetProgressTitle("", false);
      return !form.cancelled && form.message.empty();
    }
  }
  TSaveAVIF form;
  form.fileName = base + ".avi";
  form.part = &part;
  form.requestedWidth = width;
  form.requestedHeight = height;
  if (showAvi) {
    showAvi(form);
  } else {
    form.FormShow();
    form.OKBtnClick();
  }
  written = form.saved;
  SetProgressTitle("", false);
  return written;
}

}  // namespace quillory
