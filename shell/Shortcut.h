// Shortcut files and the user's special folders, as the board window's start-up, the file dialogs and
// the settings save use them. Shortcuts are read from shell links and desktop link files and written as
// desktop link files (platform/Shelllink.h).
#pragma once

#include <cstdint>
#include <string>

namespace quillory {

// A caller-owned record of the texts of a shortcut, each held to `kShortcutFieldChars` UTF-16 units
// with its terminating zero (so at most one fewer), as the shortcut service fills and takes them.
struct ShortcutRecord {
  std::string target;  // path of the file, folder or program the shortcut points to
  std::string arguments;
  std::string description;  // the shortcut's comment
  int32_t iconIndex = 0;
  std::string iconLocation;  // file that holds the icon
  std::string workingFolder;
  int32_t showCommand = 0;      // the window show state read from a shortcut
  std::string desktopFolder;    // filled by GetDesktopFolder
  std::string documentsFolder;  // filled by GetDocumentsFolder
};

inline constexpr int kShortcutFieldChars = 260;

// `text` cut to what a record's field holds: at most kShortcutFieldChars - 1 UTF-16 units, never inside
// a character.
std::string LimitToShortcutField(const std::string& text);

// Writes a shortcut at `path` to the record's target with its arguments, description, icon and working
// folder (show state normal), replacing any file there completely. False when it cannot be written, and
// always in the playback program, which makes no shortcuts.
bool CreateShortcut(const ShortcutRecord& record, const std::string& path);
// Fills the record's shortcut fields from the shortcut at `path`. A path that is no shortcut (or cannot be
// read) leaves them empty (icon index and show command 0); answers true either way.
bool ReadShortcut(ShortcutRecord& record, const std::string& path);
// The user's desktop and documents folders, stored in the record's field and answered; empty when the
// folder cannot be resolved.
std::string GetDesktopFolder(ShortcutRecord& record);
std::string GetDocumentsFolder(ShortcutRecord& record);
// The documents folder without a record: the shell's one answer for it.
std::string DocumentsFolder();

}  // namespace quillory
