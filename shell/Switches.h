// The command-line switches of the board window: scanning a command line for them, the page list and
// the shuffle that rebuild a document's pages, the password check the start-up makes with the password
// a switch gave, and the playback program's screen-saver start. `TMainForRunF::ApplyCommandLineSwitches`
// (Switches.cpp) applies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

class TObj;

// One switch found on a command line: "/" after a blank or control character (code 32 or less), a
// letter, a value up to the next such character. Positions are byte indices into the scanned line.
struct CommandLineSwitch {
  char letter = 0;        // upper case
  size_t valueBegin = 0;  // right after the letter
  size_t valueEnd = 0;    // the first character of code 32 or less after it, or the line's end
  int32_t number = 0;     // ReadSwitchNumber from valueBegin; it may read past valueEnd
};

// The switches of `line` in order. A double quote hides everything up to the next one; a "/" that
// follows any other character, or ends the line, is no switch; scanning goes on after a switch's value.
std::vector<CommandLineSwitch> ScanSwitches(std::string_view line);

// The whole number at `from`: characters of code 32 or less skipped, an optional sign, the digits up to
// the first non-digit; 0 without digits. Values beyond 32 bits give the nearest 32-bit value.
int32_t ReadSwitchNumber(std::string_view text, size_t from);

// A rebuilt board keeps at most this many pages.
constexpr size_t kMaxListedPages = 1000;

// The page indices a page list names for a document of `pageCount` pages: comma-separated items
// "start", "start-end" (the last "-" gives the end; an empty end is 0; "-5" reads -5 up to 5), each
// walked from start to end in its direction. Indices outside the document are skipped, empty items
// too; the list stops at kMaxListedPages. The walk is clamped to the document first, so its cost
// does not depend on how far outside an item reaches.
std::vector<int32_t> ReadPageList(std::string_view value, int32_t pageCount);

// Rebuilds the pages of the document root `root` as copies of the pages `list` names, in its order:
// each copy takes the page's keyframes, name, display time, effect word and ink layer, and a fresh
// page ID; the old pages are deleted (parts left on no page go with them). Then the page IDs are
// rebuilt, the root is marked changed and the page count reported. False, changing nothing, for an
// empty list, one that names every page once in order, or one naming a page the root lacks.
bool RebuildPagesFromList(TObj& root, std::span<const int32_t> list);

// Shuffles the pages after page `keep` (-1: all of them) with the process's random source: each page
// from keep + 1 on, but the last, swaps with one drawn from the other pages of that range; ink layers
// follow their pages. Nothing when `keep` is -2 or less or fewer than two pages lie after it.
void ShufflePages(TObj& root, int32_t keep);

// The stored document password equals the given one. Takes the same time wherever the texts differ,
// so that the time of a failed try tells nothing about the password.
bool PasswordMatches(std::string_view stored, std::string_view given);

// The password typed by the user (UTF-8) is the stored one, which the document keeps in code page 932.
// A character that code page cannot hold never matches, even where the conversion writes it as "?".
bool PasswordTyped(std::string_view stored, const std::string& typed);

// How the playback program starts for a command line (`line`, whose first part is the program, quoted
// when it holds a blank) when its program file is `programFile`. A program file named "*.scr" (in any
// case) runs as a screen saver: the first "/" among the arguments, else the first "-", tells the mode.
enum class ScreenSaverStart {
  Run,             // not a screen saver, or asked to show or preview ("a", "l", "p", "s")
  ShowNoSettings,  // asked for settings ("c") or no mode given: the no-settings message, exit code 1
  Exit,            // any other mode: exit code 1 at once
};
ScreenSaverStart ScreenSaverStartOf(const std::string& programFile, std::string_view line);
// The screen saver's no-settings message and the application title it is shown under.
inline constexpr char kNoSettingsMessage[] = "   設定項目はありません。  ";
inline constexpr char kNoSettingsTitle[] = "設定";

}  // namespace quillory
