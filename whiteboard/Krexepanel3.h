// The part panel `TKRExePanel3F` without its widgets: one pop-up with four panels (part edit, drop,
// recording end, new board), of which one is laid out per use. The layout decides captions, codes
// (tags), enabling, visibility and hints of the panel's buttons from the situation; the form
// (Krexepanel3form.cpp) shows the buttons as laid out and hands their clicks back here. The callers
// carry the chosen action out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Uihost.h"

namespace quillory {

class TKRExeDM;
class TObj;
struct DropPanelRequest;
struct RecordingEndChoice;

// Panel modes.
constexpr int32_t kObjEditMode = 6;
constexpr int32_t kDropObjMode = 7;
constexpr int32_t kRecEndMode = 8;
constexpr int32_t kNewKRMode = 9;

// One button (or check box) as the layout leaves it.
struct PanelButton {
  std::string caption;
  std::string hint;
  std::string glyph;  // the store button whose glyph it shows; empty: its own or none
  int32_t tag = 0;
  int32_t width = 0;  // 0: the form's own
  bool enabled = true;
  bool visible = true;
  bool checked = false;  // check boxes
};

// What the layout reads of the program besides the parts.
struct PanelSituation {
  TObj* board = nullptr;  // the running board part (the page container)
  bool selfRunningEditable = false;
  bool runOnlyBorderless = false;  // `RunOnly` with a board window without border
  bool clipboardHasData = false;
  bool frontEmpty = true;       // the ink map holds no ink
  bool backgroundEmpty = true;  // the board's background picture is empty (or it has none)
  bool cameraTarget = false;    // the target (mode 6) or source (mode 7) is a camera execution part
};

// A part is fixed (not draggable) by its drag mode.
bool IsFixedPart(const TObj& part);
// A part has an operation: a mouse mode, an acting control part or a table taking input.
bool HasOperation(const TObj& part);
// An execution part of the camera type.
bool IsCameraExecPart(const TObj& part);

// The sizes `TKRExeDialogF::FillSizeList` offers: one per monitor, the fixed sizes, and the custom
// entry with the board size; `selected` is the first entry beginning with the board size, else the
// last.
struct SizeList {
  std::vector<std::string> items;
  int32_t selected = 0;
};
SizeList FillSizeList(const std::vector<platform::MonitorInfo>& monitors, int32_t boardWidth,
                      int32_t boardHeight);
// Width and height of a size entry: the leading integer, then the leading integer after the first "x".
std::pair<int32_t, int32_t> ParseBoardSize(const std::string& text);
// The arguments of a new board process ("*****", width, height, name); none when a side is below 1.
// Sides are capped at 8192; the name loses path separators, "*", quotes and control characters, keeps
// at most 100 characters and is "KR" when nothing is left.
std::vector<std::string> NewBoardArguments(int32_t width, int32_t height, const std::string& name);

class TKRExePanel3 {
 public:
  TKRExePanel3() { ResetResult(); }
  // Mode 0, `CallerType` 0, `PanelResult` -1, the out-fields, `BoardWindow` and `OwnPartPending` cleared.
  void ResetResult();

  // --- Layouts ---
  // `FormShow`'s part for the mode: result -1, `AddCount` 2, the panel laid out and the focus chosen.
  void Show(const PanelSituation& situation);
  void LayoutObjEdit();
  void LayoutDropObj();
  void LayoutRecEnd();
  // The new-board panel with `sizes`, item 0 selected.
  void LayoutNewKR(const SizeList& sizes);
  // The offset from the pointer at which the form of `width` x `height` is centred.
  platform::Point PlacementOffset(int32_t width, int32_t height) const;

  // --- Buttons ---
  // The button `name`; made (visible, enabled, empty) on first use.
  PanelButton& Button(const std::string& name);
  const PanelButton* FindButton(const std::string& name) const;

  // What a click asks of the form besides the result.
  enum class ClickAnswer { Close, StayOpen, HideAndClose, TableSettings, CustomSize, NewBoard };
  // The click on button `name`: stores the result, posts the commands of the buttons that act at once,
  // and says what the form does next.
  ClickAnswer Click(const std::string& name);
  // The custom size chosen as `width` x `height` becomes the last entry, selected.
  void SetCustomSize(int32_t width, int32_t height);
  // `KRSizeCBoxSelect`: selects entry `index`; the last one asks the size dialog (mode 2) on the page
  // container for the custom size, and a cancelled dialog leaves the list as it was.
  void KRSizeCBoxSelect(int32_t index);
  // `ChangeNewKROKBtnClick`: a board of the selected size, replacing the shown one when
  // `ClearAllPageCBox` is ticked, else queued as a new process of the program. Sides below 1 make none.
  void ChangeNewKROKBtnClick();

  // --- Fields ---
  TKRExeDM* Engine = nullptr;  // the engine that opened the panel
  int32_t PanelMode = 0;
  int32_t PanelResult = -1;
  int32_t CallerType = 0;
  TObj* EditTarget = nullptr;
  TObj* DropDest = nullptr;
  TObj* DropSource = nullptr;
  void* BoardWindow = nullptr;
  bool OwnPartPending = false;  // the board window holds a part of its own waiting to be placed
  TObj* BoardPart = nullptr;
  int32_t AddCount = 2;
  TObj* TextEditPart = nullptr;
  TObj* KindEditPart = nullptr;
  bool FrontEmpty = true;
  bool BackgroundEmpty = true;
  bool MouseCheck = false;  // the pointer watch runs
  std::string Caption;      // the form's caption
  std::string Focused;      // the button that gets the focus
  SizeList Sizes;           // `KRSizeCBox`
  int32_t SizeIndex = 0;    // its selection
  PanelSituation Situation;

 private:
  void SetCodes(const char* name, const char* caption, int32_t tag, const char* glyph);
  void DropCloseLook(bool fromThisBoard);
  void DropExtras(TObj& s, TObj& d, TObj& b);
  void DropObjImgButtons(TObj& s, TObj& d, TObj& b, bool sHasChildren);
  void DropTPager(TObj& s);
  void DropCaption(TObj& s, TObj& d, TObj& b);
  int32_t ConvertPageCode(int32_t code) const;
  void NumberAddButton();
  std::map<std::string, PanelButton> buttons_;
};

// The panel's one instance, made on first use.
TKRExePanel3& KRExePanel3();
// What the layout reads of the program now; `subject` is the part whose camera type matters.
PanelSituation CurrentPanelSituation(TKRExeDM& engine, const TObj* subject);

// The form (Krexepanel3form.cpp): lays out and shows the panel modally at the pointer; false when the
// form cannot be shown (no widgets).
bool ShowKRExePanel3(TKRExePanel3& panel);
// The form is showing.
bool KRExePanel3Showing();

}  // namespace quillory
