// `TSaveClipF`, the recording clip dialog: which area of the board a movie or an animated GIF films and
// at which size, picked by dragging over a picture of the board or by clicking a part. The model runs
// without a window; the form (Saveclipform.cpp) copies its controls into it before a handler and shows
// its state after.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>

#include "core/Pfile.h"

namespace quillory {

class TObj;
struct SaveClipChoice;

inline constexpr int32_t kClipSizePresetCount = 10;
extern const char* const kClipSizePresets[kClipSizePresetCount];

// The stored choice held to the controls' ranges; an area outside 0..9999 reads as the whole board.
ClipSettings ReadClipSettings(const ClipSettings& stored);

class TSaveClipF {
 public:
  TObj* ClipTarget = nullptr;
  bool ClipGifMode = false;
  bool ClipAccepted = false;
  ClipSettings clip{};
  double ClipScale = 1.0;
  bool pressed = false, dragged = false;
  int32_t pressX = 0, pressY = 0;
  TObj* ClipPickedPart = nullptr;

  // The controls.
  QSize panel{800, 500};  // Panel1's client size
  QRect Image1;
  int32_t AreaComboBox = 0;
  std::string LeftEdit, TopEdit, RightEdit, BottomEdit;
  bool TrGIFCBox = true, MovieSizeAutoAddjustCBox = true;
  int32_t FPSUpDown = 10, LoopCountCBox = 0, SaveSizeSelectCBox = 0;
  std::string SaveSizeWEdit, SaveSizeHEdit;
  QRect Shape2, Shape1;
  QPoint OKBtn2Corner;  // where the small OK button's bottom-right corner goes
  bool OKBtn2Visible = false;
  QImage preview;

  void FormShow();
  void FormHide();
  void Panel1Resize();
  void ShowArea(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void UpdateControls();
  void AreaComboBoxChange();
  // The four area edits after Enter, leaving one or an up-down click.
  void AreaEditsChanged();
  void Image1MouseDown(int32_t x, int32_t y);
  void Image1MouseMove(int32_t x, int32_t y);
  void Image1MouseUp(int32_t x, int32_t y);
  void SaveSizeSelectCBoxChange();
  void MovieSizeAutoAddjustCBoxClick();
  void TrGIFCBoxClick();
  void FPSEditChange();
  void LoopCountCBoxChange();
  void SetDefaultBtnClick();
  void OKBtnClick();
  // The accepted choice as the caller reads it.
  void Result(SaveClipChoice& choice) const;

 private:
  int32_t W() const;
  int32_t H() const;
  void StoreInto(TObj* part) const;
};

// Shows the dialog of `model` modally (Saveclipform.cpp).
int ShowSaveClipForm(TSaveClipF& model);
// The dialog for `target` (a GIF with `gif`); true when accepted, with the choice in `choice`.
bool ShowSaveClipDialog(TObj& target, bool gif, SaveClipChoice& choice);

}  // namespace quillory
