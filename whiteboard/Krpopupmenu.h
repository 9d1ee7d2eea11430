// The board's context menu `KRPopupMenu` as a model without widgets: the engine adapts it before it
// opens and the board window shows it as a menu.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillory {

// One menu item, or a submenu when it has items of its own.
struct TMenuItem {
  std::string name;      // the item's name, also the shown action's object name
  std::string caption;   // "&" marks the access key
  std::string shortcut;  // the shortcut text shown beside the caption, "" for none
  bool enabled = true;
  bool checked = false;
  int32_t tag = 0;
  bool breakBefore = false;  // starts a new column
  std::vector<std::unique_ptr<TMenuItem>> items;
};

}  // namespace quillory
