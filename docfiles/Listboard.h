// The file-list board: the board window shows the settings files and the boards of the data folder as a
// generated board of clickable entries, and the operations on one entry (open, new window, trash,
// rename, shortcut).
//
// Units: Listboard.cpp (gathering, page build, thumbnails, reload, settings command), Listops.cpp (the
// entry operations), Openpopup.cpp (the list's pop-up menu).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;

namespace quillory {

class TObj;

// The four lines that describe one listed file: sort key, full path, date text, size text.
std::string FileListLine(const std::filesystem::path& file, bool presetKeys);
// Line `index` (0-based) of a `FileListLine`; empty when it has fewer lines.
std::string FileListField(const std::string& line, int32_t index);
// The lists' one fixed order: by whole line, byte for byte.
void SortFileList(std::vector<std::string>& list);

// What the board window keeps for its file-list board.
struct ListBoardState {
  std::optional<std::vector<std::string>> SettingsList;
  std::optional<std::vector<std::string>> DocumentList;
  std::unique_ptr<TObj> ThumbnailCache;
  bool thumbnailsLoading = false;  // the re-entry guard of the thumbnail pass
  std::set<std::string> failedThumbnails;  // entries whose file gave no picture since the gathering
  uint64_t generation = 0;                 // counts the gatherings
};
ListBoardState& ListBoard();

// Slots and pages for nS settings files and nD boards.
int32_t SettingsSlots(int32_t settingsCount);
int32_t ListPageCount(int32_t settingsCount, int32_t documentCount);

// The settings folder the list shows.
std::string ListSettingsFolder();
// Reads both folders into the lists, prepares the board root and builds page 0.
void GatherFileLists();
// Builds `page` of `root` unless it has a placement list already.
void BuildListBoardPage(TObj& root, int32_t page);
// Gives the board entries of the current page their thumbnails, about 100 ms at a time.
void UpdateListThumbnails();
// Empties the thumbnail cache and gathers the lists again.
void ReloadFileList();
// Board command 61: the settings dialog, then a rebuild when the settings folder changed.
void RunSettingsCommand();

// --- Entry operations (Listops.cpp) ---
enum class ListMenuItem : int32_t { None = 0, Open, OpenNewWindow, Delete, Rename, Shortcut };
// Which operations an entry offers.
struct ListMenuStates {
  bool open = false, openNewWindow = false, remove = false, rename = false, shortcut = false;
};
ListMenuStates ListMenuStatesFor(const TObj* part);
// The entry `part` belongs to (a label's entry); `part` itself when it is in no entry.
TObj* ListEntryOf(TObj* part);
// The part the next operation acts on (the pop-up's or the board-operations dialog's).
void SetListContextPart(TObj* part);
// Runs `item` on the context part; failures are shown as messages.
void RunListOperation(ListMenuItem item);

// `KROpenPopupMenu` for `part`, its items enabled as the entry allows; shown at a screen point.
std::unique_ptr<QMenu> CreateListPopupMenu(TObj* part);
void PopupListMenu(TObj* part, int32_t x, int32_t y);

}  // namespace quillory
