// Shortcut files: Windows shell links (".lnk", read through liblnk) and freedesktop link files
// (".desktop", read and written here). A desktop file's `Exec` line is never read: a shortcut names a
// target, it never starts a command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillory::platform {

// What a shortcut file says, in UTF-8.
struct ShellLink {
  std::string target;  // file-system path; empty when the link names no file-system path
  std::string arguments;
  std::string description;
  std::string iconLocation;
  int32_t iconIndex = 0;
  std::string workingFolder;
  int32_t showCommand = 0;  // the window show state; desktop files have none and read as normal (1)

  bool operator==(const ShellLink&) const = default;
};

// Shortcut files larger than this are not read at all.
inline constexpr uint64_t kMaxShortcutFileSize = 1 << 20;

// Reads the shortcut file at `path`, whichever of the two kinds its bytes show. Nothing when the path
// names no regular file, the file is too large, or its bytes are neither kind.
std::optional<ShellLink> ReadShellLink(const std::string& path);

// A shell link read from the open regular file `fd` (the descriptor stays open). Nothing when liblnk
// does not take it. Only the link information's local (else network) path gives the target: a link to a
// shell item without one has an empty target.
std::optional<ShellLink> ReadLnk(int fd);
// True when `bytes` begin as a shell link does (header size 0x4C and the shell-link class id).
bool HasLnkSignature(std::string_view bytes);

// A desktop file's "[Desktop Entry]" group read as a link. Keys used: Type ("Link" or "Application",
// anything else is no link); URL (a Link's target: a "file:" address or an absolute path, any other
// address gives an empty target); TryExec (an Application's target, an absolute path only); Path (the
// working folder); Comment (the description); Icon; and this program's own X-Quillory-Arguments and
// X-Quillory-IconIndex. Localised keys ("Comment[ja]") are not used. Nothing when `bytes` hold no such
// group.
std::optional<ShellLink> ParseDesktopLink(std::string_view bytes);
// The desktop file text of `link`: a Link entry (Type=Link, URL as a "file:" address), the keys above.
std::string DesktopLinkText(const ShellLink& link);
// Writes `DesktopLinkText(link)` to `path`, replacing whatever file was there completely; false when the
// file could not be written (the old file then stays as it was).
bool WriteDesktopLink(const ShellLink& link, const std::string& path);

}  // namespace quillory::platform
