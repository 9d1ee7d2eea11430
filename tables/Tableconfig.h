// `TTableConfig`, the display settings dialog of a table part without its widgets: the state of every
// control by its name, the way controls and the part's settings block and display layers fill each other,
// the layer list operations, the preview picture and the backup that Cancel puts back. The form
// `TTableConfigF` (Tableconfigform.h) shows these states and hands the user's changes back.
//
// Units: Tableconfig.cpp (controls <-> records), Tableconfiglayers.cpp (showing, closing, layer list,
// colours, preview).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Img.h"
#include "tables/Tableobj.h"

namespace quillory {

// One control of the dialog as the model keeps it. Each kind of control uses its own fields: combos
// `items` and `index`, colour combos `index` and `tag`, edits `text`, check boxes and chart-type
// buttons `checked`, labels and check boxes `caption`.
struct ConfigControl {
  std::string caption;
  std::vector<std::string> items;
  int32_t index = -1;
  std::string text;
  bool checked = false;
  bool enabled = true;
  int32_t tag = 0;  // colour combos: the colour as 0x00RRGGBB
  bool visible = true;
  std::string hint;  // set here only where the hint is built from the dialog's own texts
};

// An edit that has an up-down beside it, and the up-down's range.
struct ConfigUpDown {
  const char* edit;
  const char* upDown;
  int32_t min, max;
};
const std::vector<ConfigUpDown>& ConfigUpDowns();

class TTableConfig {
 public:
  // The preview's size in pixels.
  static constexpr int32_t kPreviewWidth = 240, kPreviewHeight = 180;
  // The colour combos' item that opens the colour dialog.
  static constexpr int32_t kCustomColorItem = 8;

  TTableConfig();

  // The state of the control named `name` (made on first use).
  ConfigControl& Control(const std::string& name) { return controls_[name]; }
  const std::map<std::string, ConfigControl>& Controls() const { return controls_; }

  // --- Showing and closing ---
  // Takes the backups of the part's records, fills the choice lists and the controls. Nothing more for
  // no table data.
  void FormShow(TTableObjData* data);
  // Cancel, Esc or closing: puts the backup back unless OK took it away.
  void FormHide();
  // Keeps everything as it is now and marks the part changed.
  void OKBtnClick();

  // --- Handlers ---
  // After the user changed a control's state: controls into the records, then the controls again.
  void DataChange();
  // After the chart-type buttons' states changed: the first pressed one sets the layer's display type.
  void DispTypeChange();
  void DefaultBtnClick();
  void AddButtonClick();
  void DeleteButtonClick();
  void LeftBtnClick();
  void RightBtnClick();
  // The user chose `item` in colour combo `name`: a basic colour, or the colour dialog for item 8.
  void ColorComboBoxChange(const std::string& name, int32_t item);
  // Another layer tab became active.
  void PageControlChange(int32_t tab);

  // --- State ---
  // The layer tabs' captions and the active one (-1: none).
  const std::vector<std::string>& LayerTabs() const { return layerTabs_; }
  int32_t ActiveLayerTab() const { return activeTab_; }
  // The layer of the active tab; none when the part has no layer or no tab is active.
  TableLayer* GetCurrentLayer();
  // The preview picture, kPreviewWidth x kPreviewHeight, made by every reload.
  const TImg& Preview() const { return *preview_; }
  TTableObjData* TableData() const { return tableData_; }
  // The backup is still held (Cancel would restore it).
  bool HoldsBackup() const { return layerBackups_.has_value(); }

  void UpdatePreview();
  // Data into the controls; nothing while the dialog is being opened.
  void LoadControls();

 private:
  void FillChoiceLists();
  void LoadSettings();
  void LoadLayer(TableLayer& layer);
  void LoadTypeCaptions(int32_t type);
  void EnableTypeControls(int32_t type);
  void StoreSettings();
  void StoreLayer(TableLayer& layer);
  void LoadColor(const char* name, int32_t rgb);
  void MoveCurrentLayer(int32_t step);
  void RestoreBackup();

  std::map<std::string, ConfigControl> controls_;
  TTableObjData* tableData_ = nullptr;
  TObj* ownerPart_ = nullptr;
  TableSettings settingsBackup_;
  std::optional<std::vector<TableLayer>> layerBackups_;
  bool loading_ = true;
  bool opening_ = true;
  std::vector<std::string> layerTabs_;
  int32_t activeTab_ = -1;
  std::unique_ptr<TImg> preview_;
};

// What the dialog's opener does once it closed, confirmed or not: the part redrawn with its margins, saved
// with notice and the board updated at once.
void FinishTableConfig(TTableObjData& data);

}  // namespace quillory
