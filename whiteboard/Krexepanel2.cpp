// `TKRExePanel2F`'s model: the controls' captions, tags and hints, what each show fills in, the
// results of the choosing panels, and the panels that act themselves (mail text, grid and frames,
// loading, resetting and saving the board settings).
#include "whiteboard/Krexepanel2.h"

#include <charconv>
#include <filesystem>

#include "board/Obj.h"
#include "core/Colors.h"
#include "core/Msgbox.h"
#include "dialogs/Services.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// Keeps the panel as a map of named controls and turns clicks on them into results or changes of
// the engine's settings. A use starts with `Show`, which clears the result, builds the caption and
// fills the controls of the current mode; edits then land in the map, where `Click` and the store
// functions read them. `PanelResult` stays at -1 until a choosing button sets it. Settings files
// take two steps: `Click` only answers that loading or saving is wanted, and `LoadConfig` or
// `SaveConfig` does it once the form is out of the way.
constexpr const char* kSettingsFilter = "設定ﾌｧｲﾙ(*.krs)|*.krs";
constexpr const char* kNoGrid = "なし";
constexpr const char* kColourEditorTitle = "色設定";
constexpr const char* kNotASettingsFile = "設定ファイルとして読込めませんでした。\r";

// One row of the start state; `name` is the map key by which the form and the model find the
// control later.
struct ControlSeed {
  const char* name;
  const char* caption;
  // The result for choosing buttons and the preset number for the reset radios. Cancel buttons
  // carry 0 too, but `Click` does not copy their tag, so they leave the result at -1.
  int32_t tag;
};

// `FormCreate`'s controls, by panel; the captions of SaveType1Btn and mode 7's file follow each show.
constexpr ControlSeed kSeeds[] = {
    {"SaveType1Btn", "", 1},
    {"SaveType3Btn", "単体実行ファイル保存", 3},
    {"SaveType2Btn", "画像保存", 2},
    {"SaveAVITypeBtn", "動画・アニメGIF保存", 7},
    {"SaveCancelBtn", "キャンセル", 0},
    {"SaveAndExitBtn", "保存して、終了", 0},
    {"ExitBtn", "保存なしで、終了", 0},
    {"CloseBtn", "キャンセル", 0},
    {"Memo", "", 0},
    {"OKBtn", "OK", 0},
    {"SetDefaultButton", "標準に戻す", 0},
    {"CancelBtn", "キャンセル", 0},
    {"GridSizeCBox3", "", 0},
    {"GridColor1Shape3", "", 0},
    {"GridColor2Shape3", "", 0},
    {"GridTrColorCBox3", "", 0},
    {"GridSizeCBox0", "", 0},
    {"GridColor1Shape0", "", 0},
    {"GridColor2Shape0", "", 0},
    {"GridTrColorCBox0", "", 0},
    {"DispConnectorAtEditModeCBox", "ｸﾞﾘｯﾄﾞ表示中はｺﾈｸﾀや透明部品を表示する", 0},
    {"RectColor1Shape6", "", 0},
    {"RectColor2Shape6", "", 0},
    {"RectTrColorCBox6", "", 0},
    {"PageDragColor1Shape", "", 0},
    {"PageDragColor2Shape", "", 0},
    {"PageDragTrColorCBox", "", 0},
    {"GridOKBtn", "OK", 0},
    {"SetDefaultGridBtn", "標準に戻す", 0},
    {"CancelBtn1", "キャンセル", 0},
    {"LoadKRConfigRBtn", "ファイルから読込む", 0},
    {"ResetKRConfigRBtn", "ｲﾝｽﾄｰﾙ時の標準設定に戻す", 0},
    {"ResetKRConfigSimpleRBtn", "ｲﾝｽﾄｰﾙ時の簡単操作モードに戻す", 1},
    {"ResetKRConfigNoHintRBtn", "ｲﾝｽﾄｰﾙ時のヒント表示ありに戻す", 2},
    {"UpdateSizeAndColorCBox", "画面サイズと背景色も更新する", 0},
    {"LoadConfigOKBtn", "OK", 0},
    {"KRConfigCancelBtn", "キャンセル", 0},
    {"SaveKRConfigRBtn", "ファイル名を指定して保存", 0},
    {"SaveToDefaultRBtn", "標準設定のファイル名で保存", 0},
    {"CreateShortCutCBox", "デスクトップにショートカットを作成", 0},
    {"SaveConfigOKBtn", "OK", 0},
    {"BitBtn2", "キャンセル", 0},
    {"AddRecImgBtn2", "PC画面の取り込み", 1},
    {"DrawToObjBtn", "描画を部品に変換", 4},
    {"BkToObjBtn", "背景を部品に変換  ", 6},
    {"PageToObjBtn", "ページを部品に変換  ", 7},
    {"CancelBtn10", "キャンセル", 0},
    {"AddCameraImage", "カメラ画像の取り込み", 5},
    {"AddCameraBtn", "部品としてカメラを追加", 0},
    {"SetCameraModeBtn", "背景としてカメラを追加", 1},
    {"ConfigCameraBtn", "カメラの設定", 2},
    {"Cancel5Btn", "キャンセル", 0},
};

// Keyed by control name. Each name also stands in `kSeeds`, so the constructor completes existing
// entries; a name missing there would create a new control without a caption.
constexpr std::pair<const char*, const char*> kHints[] = {
    {"DrawToObjBtn",
     "描画を部品に変換\n前面の描画を部品に変換します。部品にすることでﾄﾞﾗｯｸﾞ移動や変形が可能です。"
     "削除ははさみでｸﾘｯｸして行えます。\n\n"},
    {"BkToObjBtn",
     "背景を部品に変換\n背景画像を部品に変換します。部品にすることでﾄﾞﾗｯｸﾞ移動や変形が可能です。"
     "削除ははさみでｸﾘｯｸして行えます。\n\n"},
    {"SaveToDefaultRBtn",
     "標準設定として設定ファイルに保存します。標準設定は、新しいボードを作成する場合に使用されます。"
     "すでに保存済みのファイルを開く場合は保存時の設定が優先されます。"},
    {"SaveType2Btn",
     "画像・GIFﾌｧｲﾙ保存\n画像ファイルとして保存します。GIF,BMP,JPEG,ｱｲｺﾝ,PNG形式の保存が可能です。"},
    {"SaveAVITypeBtn",
     "動画ﾌｧｲﾙ保存\n動画ファイルやアニメＧＩＦ形式の保存です。保存したファイルをメディアプレーヤー等で再生出"
     "来ます。"},
    {"SaveType3Btn",
     "配布用実行ファイル保存\n単体で実行可能な配布用ファイルとして保存します。ファイルをＵＳＢメモリ等に入れ"
     "て"
     "別のＰＣ上で動かすことが出来ます。実行時の保存は出来ません。設定ダイアログでの設定も同時に保存されます"
     "。"},
    {"PageToObjBtn",
     "ﾍﾟｰｼﾞを部品に変換\n表示中のﾍﾟｰｼﾞの内容を部品に変換します。部品にすることで移動や縮小等が出来るように"
     "なります。\n\n背景と部品と前面の描画から部品を作成します。背景だけや前面だけを部品にしたい場合ははさみ"
     "の"
     "ﾀﾞｲｱﾛｸﾞで行います。"},
};

// The buttons that close with their tag as the result.
bool IsTagResultButton(const std::string& name) {
  // A tag of 0 is a real answer here: `AddCameraBtn` yields 0, which differs from the -1 of a
  // cancelled panel.
  for (const char* b : {"SaveType1Btn", "SaveType3Btn", "SaveType2Btn", "SaveAVITypeBtn", "AddCameraImage",
                        "AddCameraBtn", "SetCameraModeBtn", "ConfigCameraBtn"})
    if (name == b) return true;
  return false;
}

// These four can be clicked or dragged, and both ways deliver the tag. They form their own group
// because `Click` must answer `HideAndClose` for them.
bool IsScissorsButton(const std::string& name) {
  return name == "AddRecImgBtn2" || name == "DrawToObjBtn" || name == "BkToObjBtn" || name == "PageToObjBtn";
}

// A combo box's text as a decimal integer; "なし" and anything that is no number read as 0.
int32_t ComboNumber(const std::string& text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "40" gives 40, while "40px", " 40", an empty text and a
  // number too large for 32 bits give 0. A leading minus is accepted, so "-5" gives -5.
  return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

// The error code overload reports a failed lookup without throwing, so a missing or unreadable
// path just counts as no folder.
bool IsSettingsFolder(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_directory(path, ignored);
}

// Works on the text alone: a bare file name gives an empty folder, which `IsSettingsFolder` then
// turns down.
std::string SettingsFolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string SettingsFileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Without a data folder the name stays relative and resolves against the current directory.
std::string InDataFolder(const std::string& dataFolder, const std::string& name) {
  return dataFolder.empty() ? name : dataFolder + "/" + name;
}

// The settings dialog leaves the top while a file dialog of the panel runs.
bool RunSettingsFileDialog(platform::FileDialogRequest& request) {
  // Set here so that loading and saving offer the same kind of file; title, folder and file name
  // are the caller's part.
  request.filter = kSettingsFilter;
  request.defaultExt = ".krs";
  DialogsServices& dialogs = DialogsService();
  dialogs.SetSettingsDialogTopmost(false);
  // True only with at least one file, which is why both callers take `request.files.front()`
  // without a test of their own.
  const bool chosen = platform::Ui().RunFileDialog(request) && !request.files.empty();
  // Runs after a cancelled file dialog too, because the outcome is already held in `chosen`.
  dialogs.SetSettingsDialogTopmost(true);
  return chosen;
}

}  // namespace

// Ties each grid group to its control names, so `FillGrid` and `StoreGrid` walk the same rows and
// agree on which box belongs to which column. Both skip the step where its name is null.
const std::vector<GridGroupControls>& GridControlTable() {
  static const std::vector<GridGroupControls> table = {
      {kGridNormal, "GridSizeCBox3", "GridColor1Shape3", "GridColor2Shape3", "GridTrColorCBox3"},
      {kGridDrawing, "GridSizeCBox0", "GridColor1Shape0", "GridColor2Shape0", "GridTrColorCBox0"},
      {kGridCaptured, nullptr, "RectColor1Shape6", "RectColor2Shape6", "RectTrColorCBox6"},
      {kGridPageDrag, nullptr, "PageDragColor1Shape", "PageDragColor2Shape", "PageDragTrColorCBox"},
  };
  return table;
}

// The first item is the text `FillGrid` writes for step 0; being no number, it comes back from
// `ComboNumber` as 0.
const std::vector<std::string>& GridStepItems() {
  static const std::vector<std::string> items = {kNoGrid, "2",  "5",  "10", "20", "30", "40",
                                                 "50",    "60", "70", "80", "90", "100"};
  return items;
}

// Offered values, not limits: `FillGrid` can show another number, and `StoreGrid` takes whatever
// integer the text holds.
const std::vector<std::string>& GridOpacityItems() {
  static const std::vector<std::string> items = {"255", "224", "192", "160", "128",
                                                 "96",  "64",  "32",  "16",  "0"};
  return items;
}

std::string Panel2Caption(int32_t mode) {
  switch (mode) {
    case kSaveTypeMode:
      return "別名保存";
    case kExitMode:
      return "終了";
    case kMemoEditMode:
      return "ﾃｷｽﾄ編集";
    case kGridMode:
      return "ｸﾞﾘｯﾄﾞ・枠設定";
    case kLoadConfigMode:
      return "設定読込・初期化";
    case kSaveConfigMode:
      // Ends in a separator because `Show` appends the file name.
      return "設定保存 - ";
    case kCutterMode:
      return "はさみ";
    case kCameraMode:
      return "カメラ";
    default:
      return "";
  }
}

Panel2Placement Panel2PlacementOf(int32_t mode) {
  if (mode == kExitMode) return {true, 0, 25};
  if (mode == kCutterMode) return {true, 0, 50};
  return {};
}

std::string DefaultSettingsFile(const std::string& dataFolder) {
  return InDataFolder(dataFolder, "設定/標準設定.krs");
}

std::string SettingsStartPath(const std::string& current, const std::string& dataFolder) {
  // Checked at each call, so a settings file deleted in the meantime gives way to the default one.
  // The default is returned whether or not it exists.
  return current.empty() || !platform::FileExists(current) ? DefaultSettingsFile(dataFolder) : current;
}

std::string SettingsStartFolder(const std::string& startPath, const std::string& dataFolder) {
  // With data folder "D:/board" and no current file, the start path is "D:/board/設定/標準設定.krs" and
  // the first candidate "D:/board/設定". If that is no folder, the second test fails likewise and
  // "D:/board" is returned unchecked.
  if (const std::string folder = SettingsFolderOf(startPath); IsSettingsFolder(folder)) return folder;
  if (const std::string settings = InDataFolder(dataFolder, "設定"); IsSettingsFolder(settings))
    return settings;
  return dataFolder;
}

TKRExePanel2::TKRExePanel2() {
  // The seeds come first because they create the entries; the second loop only adds hints to them.
  for (const ControlSeed& seed : kSeeds) {
    Panel2Control& c = controls_[seed.name];
    c.caption = seed.caption;
    c.tag = seed.tag;
  }
  for (const auto& [name, hint] : kHints) controls_[name].hint = hint;
}

// An unknown name creates an enabled, empty control. References handed out stay valid when others
// are added, since `std::map` does not move its nodes.
Panel2Control& TKRExePanel2::Control(const std::string& name) { return controls_[name]; }

// The lookup for names that may be unknown: it gives null and leaves the map as it is.
const Panel2Control* TKRExePanel2::FindControl(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

void TKRExePanel2::Show(const Panel2Situation& situation) {
  // Stored before the switch because `FillCutter` reads it, and kept because `LoadConfig` and
  // `SaveConfig` need its file and folder after the show.
  Situation = situation;
  // The model outlives a show, so the last answer has to be cleared; cancelling relies on this -1
  // staying in place.
  PanelResult = -1;
  Caption = Panel2Caption(PanelMode);
  Control("SaveAndExitBtn").enabled = !situation.selfRunningEditable;
  switch (PanelMode) {
    case kSaveTypeMode:
      // The extension is compared in lower case, so "board.KRR" counts as a recording as well.
      SetSaveType1(platform::LowerExtension(situation.documentFile) == ".krr");
      break;
    case kMemoEditMode:
      Control("Memo").text = Engine != nullptr ? Engine->Settings.MailText : "";
      break;
    case kGridMode:
      FillGrid();
      break;
    case kLoadConfigMode:
      // Choices left from an earlier show are overwritten here, so the panel opens on the plain
      // reset with size and colour included.
      Control("UpdateSizeAndColorCBox").checked = true;
      for (const char* radio :
           {"LoadKRConfigRBtn", "ResetKRConfigRBtn", "ResetKRConfigSimpleRBtn", "ResetKRConfigNoHintRBtn"})
        Control(radio).checked = std::string(radio) == "ResetKRConfigRBtn";
      break;
    case kSaveConfigMode:
      SettingsPath = SettingsStartPath(situation.settingsFile, situation.dataFolder);
      // The caption was rebuilt above, so the name is appended once per show, as in "設定保存 -
      // 標準設定.krs".
      Caption += SettingsFileNameOf(SettingsPath);
      Control("SaveToDefaultRBtn").checked = true;
      Control("SaveKRConfigRBtn").checked = false;
      Control("CreateShortCutCBox").checked = false;
      break;
    case kCutterMode:
      FillCutter();
      break;
    default:
      break;
  }
}

void TKRExePanel2::SetSaveType1(bool recording) {
  Panel2Control& b = Control("SaveType1Btn");
  if (recording) {
    b.caption = "記録ファイル保存";
    b.hint =
        "記録ファイル保存\nﾌﾟﾚｰﾔｰで再生する記録ﾌｧｲﾙで保存します。記録ﾌｧｲﾙを開いている場合に表示されます。";
  } else {
    b.caption = "別名保存 (標準形式)";
    b.hint =
        "別名保存(標準形式)\n画像ファイルに部品データを含んだJPEGファイル形式で保存します。"
        "部品ﾃﾞｰﾀを含まない保存は画像・動画ﾌｧｲﾙ保存で行います。";
  }
}

void TKRExePanel2::FillCutter() {
  HasNoInk = Situation.hasNoInk;
  HasNoBackground = Situation.hasNoBackground;
  Control("DrawToObjBtn").enabled = !HasNoInk;
  Control("BkToObjBtn").enabled = !HasNoBackground;
  // One source with content is enough: with placements but neither ink nor background, this is the
  // only one of the three conversion buttons left enabled.
  Control("PageToObjBtn").enabled = Situation.pageHasPlacements || !HasNoInk || !HasNoBackground;
}

void TKRExePanel2::FillGrid() {
  if (Engine == nullptr) return;
  const BoardSettings& s = Engine->Settings;
  for (const GridGroupControls& g : GridControlTable()) {
    // The group number is the column of `GridTable`; its rows 0 to 3 hold step, first colour,
    // second colour and opacity.
    const auto column = static_cast<size_t>(g.group);
    if (g.step != nullptr) {
      const int32_t step = s.GridTable[0][column];
      Control(g.step).text = step == 0 ? kNoGrid : std::to_string(step);
    }
    // Red and blue trade places on the way into the control order: 0x00112233 in the table becomes
    // 0x00332211 in the shape.
    Control(g.colour1).colour = SwapRedBlue(static_cast<uint32_t>(s.GridTable[1][column]));
    Control(g.colour2).colour = SwapRedBlue(static_cast<uint32_t>(s.GridTable[2][column]));
    Control(g.opacity).text = std::to_string(s.GridTable[3][column]);
  }
  Control("DispConnectorAtEditModeCBox").checked = s.GridShown;
}

void TKRExePanel2::StoreGrid() {
  if (Engine == nullptr) return;
  BoardSettings& s = Engine->Settings;
  for (const GridGroupControls& g : GridControlTable()) {
    const auto column = static_cast<size_t>(g.group);
    // A group without a step box keeps the step already in the table.
    if (g.step != nullptr) s.GridTable[0][column] = ComboNumber(Control(g.step).text);
    s.GridTable[1][column] = static_cast<int32_t>(ColorToRgb(Control(g.colour1).colour));
    s.GridTable[2][column] = static_cast<int32_t>(ColorToRgb(Control(g.colour2).colour));
    s.GridTable[3][column] = ComboNumber(Control(g.opacity).text);
  }
  s.GridShown = Control("DispConnectorAtEditModeCBox").checked;
  // The document root comes first and the engine's container stands in for it. With neither, the
  // settings are still stored but nothing is marked as changed.
  TObj* shown = ShellService().DocumentRoot();
  if (shown == nullptr) shown = Engine->Container;
  if (shown != nullptr) shown->MarkChanged();
}

void TKRExePanel2::EditShapeColour(const std::string& name) {
  Panel2Control& shape = Control(name);
  // The editor gets a copy, so the shape keeps its colour unless the editor is confirmed.
  uint32_t colour = shape.colour;
  if (DialogsService().EditColor(kColourEditorTitle, colour) && colour != shape.colour) shape.colour = colour;
}

TKRExePanel2::ClickAnswer TKRExePanel2::Click(const std::string& name) {
  const Panel2Control* control = FindControl(name);
  // An unknown or disabled control neither changes the result nor closes the form.
  if (control == nullptr || !control->enabled) return ClickAnswer::StayOpen;
  if (IsTagResultButton(name)) {
    PanelResult = control->tag;
    return ClickAnswer::Close;
  }
  if (IsScissorsButton(name)) {
    PanelResult = control->tag;
    return ClickAnswer::HideAndClose;
  }
  // Together with `CloseBtn`, which leaves -1, the exit panel has three distinct answers: 0 to
  // leave without saving, 1 to save first, -1 to stay.
  if (name == "ExitBtn") PanelResult = 0;
  if (name == "SaveAndExitBtn") PanelResult = 1;
  if (name == "OKBtn" && Engine != nullptr) Engine->Settings.MailText = Control("Memo").text;
  if (name == "SetDefaultButton") {
    // Only the memo changes here; the standard text reaches the engine's settings when `OKBtn` is
    // clicked.
    Control("Memo").text = StandardSettings().MailText;
    return ClickAnswer::StayOpen;
  }
  if (name == "GridOKBtn") StoreGrid();
  if (name == "SetDefaultGridBtn") {
    if (Engine != nullptr) LoadBuiltinPresets(Engine->Settings);
    // Rereads the table, which replaces edits in the controls that were not stored yet.
    FillGrid();
    return ClickAnswer::StayOpen;
  }
  // Nothing is loaded yet: the form hides itself on this answer and then calls `LoadConfig`.
  // Saving follows the same path.
  if (name == "LoadConfigOKBtn") return ClickAnswer::LoadSettings;
  if (name == "SaveConfigOKBtn") return ClickAnswer::SaveSettings;
  return ClickAnswer::Close;
}

void TKRExePanel2::EndDrag(const std::string& name, bool inside) {
  const Panel2Control* control = FindControl(name);
  // A drop inside the form answers like a click, for example 4 for `DrawToObjBtn`; a drop outside,
  // or a disabled or unknown button, cancels.
  PanelResult = inside && control != nullptr && control->enabled ? control->tag : -1;
}

void TKRExePanel2::LoadConfig() {
  if (Engine == nullptr) return;
  const bool full = Control("UpdateSizeAndColorCBox").checked;
  if (!Control("LoadKRConfigRBtn").checked) {
    // 0 is the plain reset; the simple and the hint radio replace it with their tags, 1 and 2.
    int32_t preset = 0;
    for (const char* radio : {"ResetKRConfigSimpleRBtn", "ResetKRConfigNoHintRBtn"})
      if (Control(radio).checked) preset = Control(radio).tag;
    Engine->ResetSettings(full, preset);
    return;
  }
  const std::string start = SettingsStartPath(Situation.settingsFile, Situation.dataFolder);
  platform::FileDialogRequest request;
  request.title = "設定をﾌｧｲﾙから読込む";
  request.initialFolder = SettingsStartFolder(start, Situation.dataFolder);
  if (!RunSettingsFileDialog(request)) return;
  // A file that is no settings file leaves the settings as they were; the user hears why nothing changed.
  if (!Engine->LoadSettingsFile(request.files.front(), full))
    ShowErrorMessage(kNotASettingsFile + request.files.front());
}

void TKRExePanel2::SaveConfig() {
  if (Engine == nullptr) return;
  const bool shortcut = Control("CreateShortCutCBox").checked;
  if (!Control("SaveKRConfigRBtn").checked) {
    Engine->SaveSettingsFile("", shortcut);
    return;
  }
  const std::string start = SettingsStartPath(Situation.settingsFile, Situation.dataFolder);
  platform::FileDialogRequest request;
  request.save = true;
  request.title = "設定をﾌｧｲﾙに保存";
  request.initialFolder = SettingsStartFolder(start, Situation.dataFolder);
  // Suggests the current file's name, or the default file's when there is no current one.
  request.fileName = SettingsFileNameOf(start);
  if (!RunSettingsFileDialog(request)) return;
  Engine->SaveSettingsFile(request.files.front(), shortcut);
}

TKRExePanel2& KRExePanel2() {
  // One object serves all uses, so `PanelMode`, `Engine` and the control contents persist, and
  // `Show` refills only the controls its mode needs.
  static TKRExePanel2 panel;
  return panel;
}

}  // namespace quillory
