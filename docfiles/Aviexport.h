// `TSaveAVIF`: a board or part as AVI video with sound. The board is stepped offline to each frame's
// time, frames are rendered only when the part changed, sound is mixed as the frames advance; long
// movies are cut into numbered files at page boundaries or at a maximum length. Each file is written to
// a temporary file beside the target and takes the target's name only when complete.
//
// The model behind the form: the form unit binds the controls to the fields below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docfiles/Avicodec.h"
#include "docfiles/Riffwriter.h"

namespace quillory {

class AviSourceStream;
class ByteSink;
class TImg;
class TObj;

// Longest total duration an export accepts, in ms (10 hours).
constexpr int64_t kMaxMovieMs = 36000000;

struct AviSegment {
  int64_t frames = 0;
  int64_t samples = 0;  // at 44.1 kHz
  bool operator==(const AviSegment&) const = default;
};

// The files of an export: pages of `durations` ms cut at page ends past `minMs` and at `maxMs` while
// `split`; one empty segment when there is nothing to cut.
std::vector<AviSegment> SplitAviSegments(const std::vector<int64_t>& durations, int32_t fps, bool split,
                                         int64_t minMs, int64_t maxMs);

enum class AviSaveResult { Saved, Cancelled, Failed };

// Pulls every frame and sample of the streams' current segment through the compressors into one AVI
// file through `sink`. `progress` is asked once per frame and stops the save by returning true.
AviSaveResult AviSaveStreams(ByteSink& sink, AviSourceStream& video, AviSourceStream* sound,
                             const AviCompression& compression, const std::function<bool()>& progress,
                             uint64_t partLimit = RiffAviWriter::kDefaultPartLimit);

class TSaveAVIF {
 public:
  static constexpr const char* kSizeItems[] = {"今のｻｲｽﾞ",    "1/2ｻｲｽﾞ",     "1/4ｻｲｽﾞ",  "640x480以下",
                                               "320x240以下", "160x120以下", "80x60以下"};

  TSaveAVIF();
  ~TSaveAVIF();

  // Control values from the document's settings and the part (FormShow).
  void FormShow();
  // Applies entry `index` of the size list to the size edits.
  void SizeSelectCBoxClick(int32_t index);
  void SetDefaultBtnClick();
  // Stores the settings and writes the movie; `saved` tells the result.
  void OKBtnClick();
  // The writer: `path` as ".avi" (and numbered files) of width x height. False when nothing complete
  // was written or the export was cancelled.
  bool WriteAvi(const std::string& path, int32_t width, int32_t height);
  // The caption shown: "保存 " + the file name.
  std::string Caption() const;

  // --- set by the creator, read after ---
  std::string fileName;
  TObj* part = nullptr;
  bool saved = false;
  int32_t requestedWidth = -1;
  int32_t requestedHeight = -1;

  // --- the controls ---
  int32_t SaveSizeWEdit = 0;
  int32_t SaveSizeHEdit = 0;
  int32_t SizeSelectCBox = 0;
  int32_t FPSUpDown = 10;
  bool UseMinMaxTimeCheckBox = true;
  std::string MinTimeEdit = "180";
  std::string MaxTimeEdit = "300";
  bool HideRecSoundMidiObjCBox = true;
  bool AVISaveOptionCBox = false;
  bool OpenAfterSaveCBox = true;

  // The options box of `AVISaveOptionCBox`; false when cancelled. None: the defaults.
  std::function<bool(AviCompression&)> chooseOptions;
  // Tests lower the size at which a file goes on in "AVIX" parts.
  uint64_t partLimit = RiffAviWriter::kDefaultPartLimit;

 private:
  class Export;
  void StoreSettings();
  bool WriteSegments(Export& run, const std::string& path, const std::vector<AviSegment>& segments,
                     const AviCompression& compression);

  std::unique_ptr<TObj> clone_;
};

// Shows the form modally (Saveaviform.cpp): Qt widgets over the model, its OK writing the movie; with
// `AVISaveOptionCBox` the options box asks for the compression. Returns the modal result.
int ShowSaveAviForm(TSaveAVIF& form);
// The options box: Video 1 or full frames, and with `sound` the sound format; false when cancelled.
bool ShowAviOptionsBox(AviCompression& compression, bool sound);

// The topmost parent of the part.
TObj& TopParentOf(TObj& part);
// The folder before the path's last "/"; "." when it has none.
std::string FolderOrCurrent(const std::string& path);

}  // namespace quillory
