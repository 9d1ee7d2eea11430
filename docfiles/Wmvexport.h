// `TSaveWMVF`: a board or part as WMV video with 44.1 kHz stereo sound through the WMV library
// `Movira.so` in the program folder. The form is never shown: its creator checks `message`, sets the
// part, the path and the size and calls OkBtnClick, which picks the profile of the highest bit rate
// that fits and writes every frame from the offline run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movira/Movira.h"

namespace quillory {

class TImg;
class TObj;
class TSaveAVIF;

class TSaveWMVF {
 public:
  // An item of `ProfNameListBox`: the name and the profile index it carries.
  struct ProfileItem {
    std::string name;
    int32_t index;
  };

  // Loads the library from `folder` (the program folder); when it is missing or incomplete, `message`
  // says so (also in an error box).
  explicit TSaveWMVF(const std::string& folder);
  ~TSaveWMVF();
  TSaveWMVF(const TSaveWMVF&) = delete;
  TSaveWMVF& operator=(const TSaveWMVF&) = delete;

  // The profile list and the description for the part (FormShow).
  void FormShow();
  // Fills `ProfNameListBox` with the profiles that have video and fit the part; selects the first of
  // the highest total bit rate.
  void FillProfileList();
  // The description of the selected profile (`ProfDescMemo`): size, rate and bit rates, then the
  // library's text.
  void ProfNameListBoxClick();
  // Writes the movie (see the header comment).
  void OkBtnClick();
  // The writer, to `target`.
  void WriteWmv(const std::string& target);

  // --- set by the creator ---
  TObj* part = nullptr;
  std::string path;
  int32_t requestedWidth = -1;
  int32_t requestedHeight = -1;

  // --- read after ---
  std::string message;  // empty when the library is usable; else the last error or the cancel text
  bool cancelled = false;

  // --- the controls ---
  std::vector<ProfileItem> ProfNameListBox;
  int32_t selected = -1;  // item of ProfNameListBox, -1 none
  std::string ProfDescMemo;
  bool ChangeSizeCheckBox = true;
  bool OpenFolderCBox = true;

 private:
  void Describe(int32_t profile);
  bool WriteSample(int32_t kind, const void* data, int32_t length);
  void WriteOwedSound(int64_t& owed, bool tail);

  void* library_ = nullptr;
  MoviraEntry getProf_ = nullptr, fileOpen_ = nullptr, writeData_ = nullptr, fileClose_ = nullptr;
  bool errorFlag_ = false;
  bool shown_ = false;
  int64_t totalTime_ = 0;
  uint32_t fillColour_ = 0xFF000000;
  WmvParamBlock params_{};
};

// Shows the form modally (Savewmvform.cpp): the profile list, its description and the two boxes over
// the model; OK writes the movie. Returns the modal result.
int ShowSaveWmvForm(TSaveWMVF& form);

// The video of a movie export: WMV when `wmv` and the library in `programFolder` is usable, otherwise
// AVI through `TSaveAVIF` with `showAvi` (the modal form; none: written at once with the stored
// settings). `base` is the target without extension. Ends the progress; true when a movie was written.
bool ExportVideo(TObj& part, const std::string& base, int32_t width, int32_t height, bool wmv,
                 const std::string& programFolder, const std::function<void(TSaveAVIF&)>& showAvi = {});

}  // namespace quillory
