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
  void ExecuteButtonCommandByName(std::string_view name);
  void ShowToolPanelByName(std::string_view name);
  void SetPenKindByName(std::string_view name, std::string_view value);
  void SetPenSizeByName(std::string_view name, std::string_view value);
  void SetPenColorByName(std::string_view name, std::string_view value);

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
