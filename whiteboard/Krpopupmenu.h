// The board's context menu `KRPopupMenu` as a model without widgets: the engine adapts it before it
// opens and the board window shows it as a menu (Krpopupmenuform.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace quillory {

class TKRExeDM;

// One menu item, or a submenu when it has items of its own.
struct TMenuItem {
  std::string name;      // the item's name, also the shown action's object name
  std::string caption;   // "&" marks the access key; "-" makes the item a separator
  std::string shortcut;  // the shortcut text shown beside the caption, "" for none
  bool enabled = true;
  bool checked = false;
  int32_t tag = 0;
  bool breakBefore = false;  // starts a new column
  std::vector<std::unique_ptr<TMenuItem>> items;
  bool isDefault = false;  // shown bold
  std::string hint;
  // The click handler; none for submenus and separators. Shortcuts never reach it: the board keys act.
  std::function<void(const TMenuItem&)> onClick;

  bool IsSeparator() const { return caption == "-"; }
  // This item or the first item below it (depth first) named `itemName`; none when there is none.
  TMenuItem* Find(std::string_view itemName);
  // Appends an item and returns it.
  TMenuItem& Add(std::string itemName, std::string itemCaption, std::string itemShortcut = {});
};

// The menu tree with every item's handler bound to `engine`, before any adaptation.
std::unique_ptr<TMenuItem> MakeKRPopupMenu(TKRExeDM& engine);

// --- The shown menu (Krpopupmenuform.cpp) ---
// The menu as a `QMenu` of its items; the page items of a submenu whose items break into columns are a
// grid of buttons, column by column. Choosing an item runs its handler after the menu closed.
std::unique_ptr<QMenu> BuildPopupQMenu(TMenuItem& menu);
// Shows the menu at the screen point until the user chose or closed it.
void PopupKRPopupMenu(TMenuItem& menu, int32_t x, int32_t y);

}  // namespace quillory
