// What the input dialog `TInputDlgF` is asked and answers, and the rules of its prompts, free of widgets:
// the image-size list, the page fields, the slide-show word and the file that remembers a password.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory {

// The prompts, one panel each.
enum InputDlgMode : int32_t {
  kInputValueMode = 0,
  kInputPasswordMode = 1,        // with the box that remembers the password beside the document
  kInputPasswordNoSaveMode = 2,  // without it
  kInputImageSizeMode = 3,
  kInputPageRangesMode = 4,
  kInputSlideShowMode = 5,
};

// The page operations of the page-range prompt.
enum InputDlgPageOperation : int32_t {
  kPageOpCancelled = -1,
  kPageOpMove = 0,
  kPageOpShuffle = 1,
  kPageOpDelete = 2,
  kPageOpSave = 3,
};

struct InputDlgData {
  int32_t Mode = kInputValueMode;
  // Value prompt: the initial value on entry, the entered text on return.
  std::string ValueText;
  // Set by the OK buttons of the value, password and size prompts; cleared at every show.
  bool OKFlag = false;
  // Password prompts: the password as the document stores it (the system code page) and where the
  // remembered password goes; none for a document that has no file.
  std::string ExpectedPassword;
  std::string PasswordFilePath;
  // Password prompts: the typed password was the expected one.
  bool PasswordAccepted = false;
  // Size prompt: the board root's size the list is made from.
  int32_t RootWidth = 1;
  int32_t RootHeight = 1;
  // Page-range prompt: the root's current page index and page count on entry; the group pressed and its
  // first page, last page and move target or shuffle interval on return.
  int32_t CurrentPage = 0;
  int32_t PageCount = 1;
  int32_t PageOperation = kPageOpCancelled;
  std::array<int32_t, 3> PageValues{};
};

// --- Page fields ---

struct PageFieldsAtShow {
  std::array<int32_t, 3> move;
  std::array<int32_t, 3> shuffle;
  std::array<int32_t, 2> remove;
  std::array<int32_t, 2> save;
};
PageFieldsAtShow PageFieldsFor(int32_t current, int32_t count);

// --- Image sizes ---

constexpr int64_t kMinImageSize = 1;
constexpr int64_t kMaxImageSize = 32768;
// A width or height held to 1 .. 32768.
int32_t HeldImageSize(int64_t value);
// The size list for a root of w x h: "x1", "x2", "x1/2", then the width for each of the heights 120,
// 240, 480, 540, 600 and 1080 at the root's proportions, followed by "x" and that height.
std::vector<std::string> SizeSelectItems(int32_t w, int32_t h);
// The size after choosing item `index` (text `item`) with `edited` in the edits: item 0 the root's size,
// 1 the edits doubled, 2 halved, any other the numbers before and after the item's first "x"; each held
// to the size range. A text with no "x" leaves the edits as they are.
std::pair<int32_t, int32_t> SizeOfSelectItem(int32_t index, std::string_view item, int32_t rootWidth,
                                              int32_t rootHeight, std::pair<int32_t, int32_t> edited);

// --- Slide show ---

// The items of the slide-show list: item 0 follows the network connection, item i > 0 selects slide-show
// mode i - 1.
const std::vector<std::string>& PageTimeItems();
// The engine's slide-show word for list item `item` (1 and up): the mode item - 1 in the low 16 bits,
// bit 16 set when the show stays in the window.
int32_t SlideShowWord(int32_t item, bool fullScreen);

// --- Passwords ---
// The three lines of the password file for `password` (as the document stores it), each ended by CR LF,
// in the system code page: the notice, the computer's name and the password's computer-bound code.
std::string PasswordFileText(const std::string& password);
// Writes the password file at `path`, readable by its owner alone from its creation on; the old file
// stays as it was when writing fails. False on failure.
bool WritePasswordFile(const std::string& path, const std::string& password);
// The warning shown when the password file cannot be written.
std::string PasswordFileWarning(const std::string& path);

}  // namespace quillory
