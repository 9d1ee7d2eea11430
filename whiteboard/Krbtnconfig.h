// `TKRBtnConfigF`: the vocabulary of tool-bar buttons. Every button is known by its id (`ToolbarButtonId`,
// 0..75; 76 no button), has an English key name that scripts and the board command dialog call it by
// (none for 66 undo and 67 redo), a caption, a face and a command. The full program makes one instance
// on first use (`BtnConfig()`); the player has none.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Img.h"

namespace quillory {

class TKRExeDM;
class TObj;
struct BoardSettings;

// The last button id; 76 (`kNoButton`) is no button.
constexpr uint8_t kLastButtonId = 75;
// The tool bar holds at most this many buttons.
constexpr int32_t kBarSlots = 32;

// The script of a board button for `id` with key name `key`: it watches its click value and sets the
// "Tool" property to the key name, for pens also their kind, size and colour, for the eraser its size.
std::string BoardButtonScript(uint8_t id, std::string_view key, const BoardSettings& settings);

class TKRBtnConfigF {
 public:
  explicit TKRBtnConfigF(TKRExeDM& engine);
  ~TKRBtnConfigF();
  TKRBtnConfigF(const TKRBtnConfigF&) = delete;
  TKRBtnConfigF& operator=(const TKRBtnConfigF&) = delete;

  // Draws id's face into `FaceImage` and sets `Caption`; an id above 75 leaves both unchanged.
  void BuildButtonFace(uint8_t id);
  // Runs id's command, then posts the window or page mode the command left pending.
  void ExecuteButtonCommand(uint8_t id);
  // The id whose key name equals `name` without regard to case, -1 when none.
  int32_t ButtonIdByName(std::string_view name);
  // id's key name, empty for undo, redo and ids above 75.
  std::string_view KeyName(uint8_t id) const;
  void ExecuteButtonCommandByName(std::string_view name);
  void ShowToolPanelByName(std::string_view name);
  void SetPenKindByName(std::string_view name, std::string_view value);
  void SetPenSizeByName(std::string_view name, std::string_view value);
  void SetPenColorByName(std::string_view name, std::string_view value);

  // --- Board buttons (Boardbutton.cpp) ---
  // A push-button part for `id` on the board's page container at client point (x, y), kept 24 pixels
  // inside the window and whole inside the page, showing `face` (none: id's own face); compiled, run once
  // and announced as added. None without a page container or for an id above 75.
  TObj* CreateBoardButton(uint8_t id, int32_t x, int32_t y, const TImg* face);

  // The face of the last request (50 x 50) and its caption.
  const TImg* Face() const { return FaceImage.get(); }
  const std::string& FaceCaption() const { return Caption; }

  // --- The configuration form "ﾎﾞﾀﾝ配置設定 (ダイレクトアクセス)": its state and handlers. The widgets
  // (Krbtnconfigform.cpp) set a list's `itemIndex` before its click handler and show the state after
  // each handler. Nothing reaches the engine before OK. ---
  // An owner-drawn list: the item texts, the button id of each item and the selection (-1 none).
  struct ListBoxState {
    std::vector<std::string> items;
    std::vector<int32_t> objects;
    int32_t itemIndex = -1;
  };
  enum class FormResult { None, OK, Cancel };
  // Starts the copy of the engine's bar, which waits for the engine's tool icons.
  void FormShow();
  // Does nothing until the engine's first tool icon exists; then takes the bar and fills the lists.
  void StartTimerTimer();
  void BtnListBoxClick();
  void DispBtnListBoxClick();
  // Adds the selected button after the selected slot (or last) and selects the next button; refused at
  // 32 slots, without a selection or for a button already on the bar.
  void AddBtnClick();
  void DelBtnClick();
  void MoveUpBtnClick();
  void MoveDownBtnClick();
  // "標準に戻す": the default bar of 14 buttons, no key strings.
  void Button1Click();
  void KeyStrCBoxClick();
  // Writes the working bar and key strings into the engine and rebuilds the bar; the form closes.
  void OKBtnClick();
  // The form closes; the engine keeps its bar.
  void CancelBtnClick();
  void FillButtonList();
  void FillSlotList();
  void UpdateButtons();
  // Keeps the memo's text for the current key-string button and shows the key string of `id` (-1: the
  // current one, or pen 0).
  void SelectKeyStringButton(int32_t id);
  // id's 25 x 25 thumbnail, none before the button list was filled.
  const TImg* Thumbnail(int32_t id) const;

  ListBoxState BtnListBox;      // all 76 buttons, item index = id
  ListBoxState DispBtnListBox;  // the working slots
  bool AddBtnEnabled = false, DelBtnEnabled = false, MoveUpBtnEnabled = false, MoveDownBtnEnabled = false;
  bool KeyStrCBoxChecked = false;
  std::string KeyStrLabelCaption = "キー文字列 (ボタンクリック)";
  std::string KeyStrMemoText;
  bool StartTimerEnabled = false;
  FormResult ModalResult = FormResult::None;
  int32_t WorkCount = 0;
  std::array<int32_t, kBarSlots> WorkIds{};
  std::vector<std::pair<std::string, int32_t>> WorkKeyStrings;  // key string, button id
  int32_t KeyStringButton = -1;

 private:
  TKRExeDM& engine_;
  std::unique_ptr<TImg> FaceImage;
  std::string Caption;
  std::vector<std::pair<std::string, int32_t>> KeyNames;  // built on first lookup
  std::array<std::unique_ptr<TImg>, 80> Thumbnails;       // ids 0..75, made on the first fill
};

// The program's instance, made on first use; none in the player.
TKRBtnConfigF* BtnConfig();
// Frees the instance (at shut-down).
void FreeBtnConfig();

}  // namespace quillory
