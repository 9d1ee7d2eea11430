// The pop-up settings panel `TKRExePanel2F` without its widgets: one stay-on-top form that shows one of
// its panels per use (save type, exit, mail text, grid and frames, loading and saving the board
// settings, the scissors' actions, the camera's actions) and answers the choice. The model fills the
// controls before a show, keeps what the user changed and carries out the panels that act themselves;
// the form (Krexepanel2form.cpp) lays the controls out and hands clicks and edits back here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillory {

class TKRExeDM;

// Panel modes.
constexpr int32_t kSaveTypeMode = 0;
constexpr int32_t kExitMode = 1;
constexpr int32_t kMemoEditMode = 2;
constexpr int32_t kGridMode = 3;
constexpr int32_t kLoadConfigMode = 6;
constexpr int32_t kSaveConfigMode = 7;
constexpr int32_t kCutterMode = 11;
constexpr int32_t kCameraMode = 12;

// One control as the model leaves it.
struct Panel2Control {
  std::string caption;
  std::string hint;
  int32_t tag = 0;
  bool enabled = true;
  bool checked = false;  // radio buttons and check boxes
  std::string text;      // combo boxes and the memo
  uint32_t colour = 0;   // colour shapes, in the control order 0x00BBGGRR
};

// What a show reads of the program besides the engine's settings.
struct Panel2Situation {
  bool selfRunningEditable = false;  // the board is a self-running file with editing
  std::string documentFile;          // the current document's file name
  std::string settingsFile;          // the current settings file; empty: none
  std::string dataFolder;
  bool hasNoInk = true;            // no byte of the page's ink map is set
  bool hasNoBackground = true;     // no background picture pixels and no background part
  bool pageHasPlacements = false;  // the root's current page has a placement list
};

// One grid group's controls: step and opacity boxes, first and second colour shapes.
struct GridGroupControls {
  int32_t group;
  const char* step;  // none: the group's step is not edited
  const char* colour1;
  const char* colour2;
  const char* opacity;
};
const std::vector<GridGroupControls>& GridControlTable();
// The items of the step and opacity boxes.
const std::vector<std::string>& GridStepItems();
const std::vector<std::string>& GridOpacityItems();

// The panel's caption for `mode` ("" for modes without a panel); mode 7's is completed by the show.
std::string Panel2Caption(int32_t mode);
// The form's offset from the pointer for `mode`; `nearCursor` false: placed at the pointer.
struct Panel2Placement {
  bool nearCursor = false;
  int32_t dx = 0, dy = 0;
};
Panel2Placement Panel2PlacementOf(int32_t mode);
// The default settings file: "標準設定.krs" in the folder "設定" of the data folder.
std::string DefaultSettingsFile(const std::string& dataFolder);
// The settings file a load or save starts from: the current one, or the default when it is empty or
// missing.
std::string SettingsStartPath(const std::string& current, const std::string& dataFolder);
// The folder a load or save dialog opens in: the start path's folder, else "設定" of the data folder,
// else the data folder.
std::string SettingsStartFolder(const std::string& startPath, const std::string& dataFolder);

class TKRExePanel2 {
 public:
  // `FormCreate`: every control with its caption, tag and hint; mode 0.
  TKRExePanel2();

  // --- Showing ---
  // `FormShow`'s part for `PanelMode`: result -1, the caption, the controls of the panel filled.
  void Show(const Panel2Situation& situation);
  // The grid controls take `GridTable` and `GridShown` of the engine's settings.
  void FillGrid();

  // --- Controls ---
  Panel2Control& Control(const std::string& name);
  const Panel2Control* FindControl(const std::string& name) const;

  // What a click asks of the form besides the result.
  enum class ClickAnswer { Close, StayOpen, HideAndClose, LoadSettings, SaveSettings, EditColour };
  // The click on control `name`: stores the result, acts for the buttons that act at once, and says what
  // the form does next.
  ClickAnswer Click(const std::string& name);
  // The end of dragging scissors button `name`, dropped inside the form or not.
  void EndDrag(const std::string& name, bool inside);
  // The colour editor on shape `name`; the shape takes a changed colour (stored only by the grid's OK).
  void EditShapeColour(const std::string& name);
  // `LoadConfigOKBtnClick` and `SaveConfigOKBtnClick` after the form was hidden.
  void LoadConfig();
  void SaveConfig();
  // `GridOKBtnClick`: the controls into `GridTable` and `GridShown`, then the board repaints.
  void StoreGrid();

  // --- Fields ---
  TKRExeDM* Engine = nullptr;  // the engine whose settings the panels edit
  int32_t PanelMode = 0;
  int32_t PanelResult = -1;
  bool HasNoInk = true;
  bool HasNoBackground = true;
  std::string Caption;
  std::string SettingsPath;  // mode 7's file
  Panel2Situation Situation;

 private:
  void SetSaveType1(bool recording);
  void FillCutter();
  std::map<std::string, Panel2Control> controls_;
};

// The panel's one instance, made on first use.
TKRExePanel2& KRExePanel2();
// What a show reads of the program now.
Panel2Situation CurrentPanel2Situation(TKRExeDM& engine);

// The form (Krexepanel2form.cpp): shows the panel of `PanelMode` modally at the pointer; false when the
// form cannot be shown (no widgets).
bool ShowKRExePanel2(TKRExePanel2& panel);

}  // namespace quillory
