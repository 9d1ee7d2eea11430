// The pen and eraser panel `TKRExePanelF` without its widgets: a pen's kind, size, option and colour, or
// the eraser's size and one of its clearing actions. The model decides the faces, the down buttons, the
// enabling and the result from the clicks the form (Krexepanelform.cpp) hands back; the caller
// (`TKRExeDM::ShowToolPanel`, Toolpanel.cpp) fills it, shows it and applies the result.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace quillory {

// Panel modes.
constexpr int32_t kPenPanelMode = 0;
constexpr int32_t kErasePanelMode = 1;

// The swatch grid: 8 x 8 swatches of 30 x 30 pixels with a pitch of 32, the first one at (115, 8).
constexpr int32_t kSwatchCount = 64;
constexpr int32_t kSwatchLeft = 115;
constexpr int32_t kSwatchTop = 8;
constexpr int32_t kSwatchPitch = 32;
constexpr int32_t kSwatchSide = 30;
constexpr int32_t kPenSizeCount = 8;
constexpr int32_t kEraserSizeCount = 10;

// The colour value (0x00BBGGRR) of swatch `index` (0..63, row by row).
uint32_t SwatchColor(int32_t index);
// Where the current-colour marker stands for a colour value: left and top in the pen panel.
std::pair<int32_t, int32_t> ColorMarkerPlace(uint32_t colour);

// How one size button looks.
struct SizeFace {
  std::string caption;
  int32_t fontHeight = 0;
  uint32_t fontColour = 0;  // 0x00RRGGBB
};

// One button of the eraser panel as the panel leaves it.
struct EraseButton {
  std::string caption;
  std::string hint;
  std::string glyph;  // the control whose glyph it shows; empty: its own
  int32_t code = 0;   // the clearing action
  bool enabled = true;
};

// What the eraser panel reads of the board when it shows.
struct EraseSituation {
  bool frontEmpty = true;       // the ink map holds no ink
  bool backgroundEmpty = true;  // no background picture and no background part on the page
  bool pageWindowMode = false;  // the board's current page has a window display mode
  bool undoOrRedo = false;      // the engine can undo or redo
  bool activePart = false;      // the run engine has an active part
};

class TKRExePanel {
 public:
  TKRExePanel() { ResetResult(); }
  // Mode 0, `SwatchPressed` false, `PanelResult`, `PenKind` and `SizeIndex` -1.
  void ResetResult();

  // `FormShow`'s part: the saved copies taken, the visible panel laid out. The pen panel commits its
  // colour from now on; the eraser panel enables its actions by `situation`.
  void Show(const EraseSituation& situation);

  // What a click asks of the form.
  enum class Answer { Stay, Close };
  // `PenTypeBtnClick` with the kind or size button `sender` (empty: a refresh).
  Answer PenTypeBtnClick(const std::string& sender);
  // `PenOptionBtnClick` with the option button's new down state.
  void PenOptionBtnClick(bool down);
  // A press on swatch `index` with mouse button `button` (1 left, 2 right, 4 middle).
  void Shape1MouseDown(int32_t index, int32_t button);
  // A release on swatch `index`: closes when a swatch was pressed since the panel showed.
  Answer Shape1MouseUp(int32_t index);
  // "閉じる": the kind, size and options as they were at show, nothing to apply.
  void PenConfigCancelBtnClick();
  // An eraser size button: the size taken, the panel closes.
  void EraseSizeBtnClick(int32_t tag);
  // An action button: its code is the result, the panel closes.
  void AnimConfigBtnClick(const std::string& name);
  // `BitBtn7`: nothing to apply.
  void CloseBtnClick() { PanelResult = -1; }
  // The end of an action button's drag: its code when it ended over the panel, else nothing.
  void BtnEndDrag(const std::string& name, bool insidePanel);

  // --- What the form shows ---
  std::string Caption;           // the form's caption
  std::string Focused;           // the control that gets the focus
  std::string SizeGroupCaption;  // `PenSizeGroupBox`
  std::array<SizeFace, kPenSizeCount> SizeFaces;
  std::string KindDown;        // the kind button pressed down, empty: none
  int32_t SizeDown = -1;       // the size button pressed down (0..7), -1 none
  bool OptionVisible = false;  // `PenOptionBtn`
  std::string OptionCaption;
  std::string OptionHint;
  bool OptionDown = false;
  int32_t MarkerLeft = 0, MarkerTop = 0;  // `PenColorCurShape`
  bool SecondMarkerVisible = true;        // `PenColorShape2`
  int32_t EraseSizeDown = -1;             // the eraser size button pressed down, -1 none
  std::map<std::string, EraseButton> EraseButtons;

  // --- Fields ---
  int32_t PanelMode = kPenPanelMode;
  int32_t PanelResult = -1;
  uint32_t CurColor = 0;  // 0x00BBGGRR
  int32_t PenKind = -1;
  int32_t SizeIndex = -1;
  int32_t PenOptions = 0;
  int32_t SavedKind = -1, SavedSize = -1, SavedOptions = 0;
  bool SwatchPressed = false;
  bool FrontEmpty = true;
  bool BackgroundEmpty = true;

 private:
  // Kinds 5 and 10 with a straight-line width selector.
  bool LineMode() const;
  void RefreshFaces();
  void MoveMarker();
  void ShowErasePanel(const EraseSituation& situation);
};

// The panel's one instance, made on first use.
TKRExePanel& KRExePanel();

// The form (Krexepanelform.cpp): shows the panel modally at the pointer; false when it cannot be shown
// (no widgets), the panel's fields then unchanged.
bool ShowKRExePanel(TKRExePanel& panel, const EraseSituation& situation);
// The pen panel is on the screen.
bool KRExePanelVisible();

}  // namespace quillory
