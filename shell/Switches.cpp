#include "shell/Switches.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <optional>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Cmdline.h"
#include "core/Pfile.h"
#include "core/Random.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"

namespace quillory {
namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string InkStream(int64_t page) { return "DrawData." + std::to_string(page); }

// The first character of code 32 or less from `from` on, or the end.
size_t TokenEnd(std::string_view line, size_t from) {
  while (from < line.size() && !IsBlankOrControl(line[from])) ++from;
  return from;
}

// Adds the pages of one list item, walked from its start to its end.
void AddListItem(std::string_view item, int32_t pageCount, std::vector<int32_t>& list) {
  const int32_t start = ReadSwitchNumber(item, 0);
  const size_t dash = item.rfind('-');
  const int32_t end = dash == std::string_view::npos ? start : ReadSwitchNumber(item, dash + 1);
  // One step outside the pages on either side stands for all that lie there: they are skipped anyway.
  const int32_t from = std::clamp(start, -1, pageCount);
  const int32_t to = std::clamp(end, -1, pageCount);
  const int32_t step = from <= to ? 1 : -1;
  for (int32_t page = from;; page += step) {
    if (page >= 0 && page < pageCount) {
      if (list.size() >= kMaxListedPages) return;
      list.push_back(page);
    }
    if (page == to) return;
  }
}

bool NamesEveryPageInOrder(std::span<const int32_t> list, int32_t pageCount) {
  if (list.size() != static_cast<size_t>(pageCount)) return false;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] != static_cast<int32_t>(i)) return false;
  return true;
}

// The ink of `page` into `to`, when it has any; `to` is emptied first either way.
void CopyInkLayer(TPFile& file, int32_t page, const std::string& to) {
  TVFile target(&file, to);
  target.Clear();
  if (!file.HasStream(InkStream(page))) return;
  TVFile source(&file, InkStream(page));
  if (source.GetSize() > 0) source.CopyTo(&target);
}

// Puts the copies' ink, kept under "<name>*" while the old pages went, under their pages' names, and
// empties what is left of the old pages' ink beyond them. This does not depend on whether deleting a
// page moved the later pages' ink (it does only for the document the board window shows).
void SettleCopiedInk(TPFile& file, int32_t oldCount, int32_t newCount) {
  for (int32_t page = 0; page < newCount; ++page) {
    const std::string name = InkStream(page);
    if (file.HasStream(name + "*"))
      file.RenameStream(name + "*", name);
    else if (file.HasStream(name))
      TVFile(&file, name).Clear();
  }
  for (int32_t page = newCount; page < oldCount + newCount; ++page)
    if (file.HasStream(InkStream(page))) TVFile(&file, InkStream(page)).Clear();
}

// Copies made after the page IDs ran out carry stand-in IDs from the top of the ID range, which no
// station's IDs reach, until the old pages have gone; the rebuild of the page IDs then gives them real
// ones. Without them every page deletion in between would search the whole ID range again for each
// such copy.
constexpr int32_t kFirstStandInId = kNoPageId - static_cast<int32_t>(kMaxListedPages);

// Copies page `from` as a new last page, the copy at list position `position`. `withId` is cleared once
// the board has used up its page IDs (it may pass their number while the old pages are still there).
void AppendPageCopy(TObj& root, int32_t from, size_t position, bool& withId) {
  const int32_t at = root.PageCount();
  int32_t id = withId ? root.NewPageId() : kNoPageId;
  if (id == kNoPageId) {
    withId = false;
    id = kFirstStandInId + static_cast<int32_t>(position);
  }
  root.AppendPageCopyOf(from, root.GetPageName(from), id);
  if (const PlacementList* keyframes = root.PageList(from); keyframes && !keyframes->empty()) {
    PlacementList& copies = root.EnsurePageList(at);
    for (const auto& keyframe : *keyframes) copies.push_back(std::make_unique<Placement>(*keyframe));
  }
  root.SetPageDuration(at, root.GetPageDuration(from));
  root.StorePageEffect(at, root.GetPageEffectWordAt(from));
}

// Takes the stand-in IDs off the pages' entries, for the rebuild of the page IDs to give them real ones.
void DropStandInIds(TObj& root) {
  for (PageEntry& page : root.pages)
    if (const std::optional<int32_t> id = PageIdOfEntry(page.text); id && *id >= kFirstStandInId)
      page.text = page.text.substr(page.text.find('\t'));
}

// The border switch: 0 and 1 a sizeable border, 2 none (other borderless board windows are asked to
// minimise), anything else leaves the window as it is.
void ApplyBorderSwitch(TMainForRunF& window, int32_t value) {
  if (value < 0 || value > 2) return;
  const bool borderless = value == 2;
  if (window.windowFlags().testFlag(Qt::FramelessWindowHint) != borderless) {
    // Changing the frame hides a shown window.
    const bool shown = window.isVisible();
    window.setWindowFlag(Qt::FramelessWindowHint, borderless);
    if (shown) window.show();
  }
  if (borderless) window.MinimizeOtherBoards();
}

}  // namespace

std::vector<CommandLineSwitch> ScanSwitches(std::string_view line) {
  std::vector<CommandLineSwitch> found;
  char previous = ' ';
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) break;
      previous = '"';
      i = close + 1;
      continue;
    }
    if (c != '/' || !IsBlankOrControl(previous) || i + 1 >= line.size()) {
      previous = c;
      ++i;
      continue;
    }
    const size_t letter = i + 1;
    const size_t end = TokenEnd(line, letter);
    if (end > letter) {
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(line[letter])));
      found.push_back({upper, letter + 1, end, ReadSwitchNumber(line, letter + 1)});
    }
    if (end >= line.size()) break;
    previous = line[end];
    i = end + 1;
  }
  return found;
}

int32_t ReadSwitchNumber(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && IsBlankOrControl(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit);
  const int64_t value = negative ? -magnitude : magnitude;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::vector<int32_t> ReadPageList(std::string_view value, int32_t pageCount) {
  std::vector<int32_t> list;
  size_t start = 0;
  while (start <= value.size() && list.size() < kMaxListedPages) {
    const size_t comma = std::min(value.find(',', start), value.size());
    if (comma > start) AddListItem(value.substr(start, comma - start), pageCount, list);
    start = comma + 1;
  }
  return list;
}

bool RebuildPagesFromList(TObj& root, std::span<const int32_t> list) {
  const int32_t oldCount = root.PageCount();
  list = list.first(std::min(list.size(), kMaxListedPages));
  if (list.empty() || NamesEveryPageInOrder(list, oldCount)) return false;
  if (std::any_of(list.begin(), list.end(), [&](int32_t page) { return page < 0 || page >= oldCount; }))
    return false;
  TPFile* file = root.container.get();
  bool withId = true;
  for (size_t i = 0; i < list.size(); ++i) {
    AppendPageCopy(root, list[i], i, withId);
    if (file) CopyInkLayer(*file, list[i], InkStream(static_cast<int64_t>(i)) + "*");
  }
  for (int32_t page = oldCount - 1; page >= 0; --page) root.DeletePage(page, nullptr);
  if (file) SettleCopiedInk(*file, oldCount, static_cast<int32_t>(list.size()));
  if (!withId) DropStandInIds(root);
  root.RebuildPageIds();
  root.SetChangeFlags(root.changeFlags | cfAllChanged);
  root.FirePageCountChanged();
  return true;
}

void ShufflePages(TObj& root, int32_t keep) {
  if (keep <= -2) return;
  const int64_t first = int64_t{keep} + 1;
  const int64_t count = root.PageCount() - first;
  if (count < 2) return;
  TPFile* file = root.container.get();
  for (int64_t j = 0; j <= count - 2; ++j) {
    const int64_t step = 1 + RandomBelow(static_cast<uint32_t>(count - 1));
    const auto page = static_cast<int32_t>(first + j);
    const auto partner = static_cast<int32_t>(first + (j + step) % count);
    if (file) {
      file->RenameStream(InkStream(page), "DrawData.000");
      file->RenameStream(InkStream(partner), InkStream(page));
      file->RenameStream("DrawData.000", InkStream(partner));
    }
    root.SwapPages(page, partner, nullptr);
  }
  root.RebuildPageIds();
}

bool PasswordMatches(std::string_view stored, std::string_view given) {
  const size_t length = std::max(stored.size(), given.size());
  unsigned difference = stored.size() != given.size() ? 1u : 0u;
  for (size_t i = 0; i < length; ++i) {
    const auto a = static_cast<unsigned char>(i < stored.size() ? stored[i] : 0);
    const auto b = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    difference |= a ^ b;
  }
  return difference == 0;
}

bool PasswordTyped(std::string_view stored, const std::string& typed) {
  size_t replaced = 0;
  const std::string coded = platform::Utf8ToCp932(typed, &replaced);
  // A character the code page cannot hold is never part of a stored password, even where the
  // conversion writes it as "?".
  const bool matches = PasswordMatches(stored, coded);
  return matches && replaced == 0;
}

ScreenSaverStart ScreenSaverStartOf(const std::string& programFile, std::string_view line) {
  if (platform::LowerExtension(programFile) != ".scr") return ScreenSaverStart::Run;
  const std::string_view arguments = ArgumentsAfterProgram(line);
  size_t mark = arguments.find('/');
  if (mark == std::string_view::npos) mark = arguments.find('-');
  if (mark == std::string_view::npos) return ScreenSaverStart::ShowNoSettings;
  const char mode = mark + 1 < arguments.size() ? arguments[mark + 1] : '\0';
  switch (std::tolower(static_cast<unsigned char>(mode))) {
    case 'c':
      return ScreenSaverStart::ShowNoSettings;
    case 'a':
    case 'l':
    case 'p':
    case 's':
      return ScreenSaverStart::Run;
    default:
      return ScreenSaverStart::Exit;
  }
}

void TMainForRunF::ApplyCommandLineSwitches(TObj* root, int32_t& startPage) {
  const std::string& line = ProcessCommandLine();
  const std::vector<CommandLineSwitch> switches = ScanSwitches(line);
  std::optional<std::string> pageList;
  std::optional<int32_t> shuffle;
  for (const CommandLineSwitch& s : switches) {
    switch (s.letter) {
      case 'H':
        shuffle = s.number;
        break;
      case 'L':
        pageList = line.substr(s.valueBegin, s.valueEnd - s.valueBegin);
        break;
      case 'P':
        CommandLinePassword.assign(line, s.valueBegin, s.valueEnd - s.valueBegin);
        break;
      case 'R':
        startPage = s.number;
        break;
      case 'S':
        Speed = std::clamp(s.number, 0, 500);
        if (TSimMainF* engine = SimMain()) engine->SetSpeed(Speed, nullptr);
        if (root) JournalService().NotifyPropertyChanged(*root, SysVarCode::SimSpeed, nullptr, {}, -1);
        break;
      case 'V':
        Volume = std::clamp(s.number, 0, 100);
        break;
      case 'W':
        ApplyBorderSwitch(*this, s.number);
        break;
      default:
        break;
    }
  }
  // The password leaves the command line once read: its letter and text become "-", which a later
  // scan passes over, so the password read first stays.
  for (const CommandLineSwitch& s : switches)
    if (s.letter == 'P') BlankProcessCommandLine(s.valueBegin - 1, s.valueEnd - s.valueBegin + 1, '-');
  if (root == nullptr) return;
  if (pageList) RebuildPagesFromList(*root, ReadPageList(*pageList, root->PageCount()));
  if (shuffle) ShufflePages(*root, *shuffle);
}

}  // namespace quillory
