// `TKRBtnConfigF`: the vocabulary of tool-bar buttons. Every button is known by its id (`ToolbarButtonId`,
// 0..75; 76 no button), has an English key name that scripts and the board command dialog call it by
// (none for 66 undo and 67 redo), a caption, a face and a command. The full program makes one instance
// on first use (`BtnConfig()`); the player has none.
#pragma once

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

 private:
  TKRExeDM& engine_;
  std::unique_ptr<TImg> FaceImage;
  std::string Caption;
  std::vector<std::pair<std::string, int32_t>> KeyNames;  // built on first lookup
};

// The program's instance, made on first use; none in the player.
TKRBtnConfigF* BtnConfig();
// Frees the instance (at shut-down).
void FreeBtnConfig();

}  // namespace quillory
