// Undo and redo over the hub's undo journal: counting groups and steps, moving the cursor with the two
// passes over its entries, and removing entries with the values only they use.
#include "journal/Undo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Numbers.h"
#include "journal/Recobj.h"
#include "run/Services.h"
#include "script/Values.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Moves the first `count` items whose `dropped` flag is clear to the front, in their order; `moved[i]`
// becomes the new index of item i (-1 for a dropped one). Returns how many items are kept.
template <class T>
size_t Pack(std::vector<T>& items, size_t count, const std::vector<bool>& dropped,
            std::vector<int32_t>& moved) {
  // Items 0 to 3 with item 1 dropped give `moved` {0, -1, 1, 2} and a result of 3. Slots from the
  // result up to `count` hold leftovers, so the caller must shrink the list or lower its own
  // count.
  moved.assign(count, -1);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (dropped[i]) continue;
    moved[i] = static_cast<int32_t>(kept);
    // Until the first dropped item both indexes are equal; moving an item onto itself is avoided
    // because that may leave a string without its text.
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  return kept;
}

}  // namespace

// --- Counting ---

int32_t TRecObjData::CountUndoStep() const {
  // `Entries` is a flat list of three words per entry: part reference, flags with page id and
  // code, value. `UndoCursor` is a word index: entries before it can be undone, those from it on
  // redone. From entry w, `w + 1` is its own flag word and `w - 2` the previous entry's.
  int32_t n = 0;
  for (int32_t w = std::min<int32_t>(UndoCursor, static_cast<int32_t>(Entries.size())) - 3; w >= 0; w -= 3) {
    if (!(Entries[w + 1] & kUndoGroupContinues)) --n;
    if (w == 0 || Entries[w - 2] & kUndoStepEnds) break;
  }
  // The result is negative, as MoveUndoCursor expects for undo. Nothing counted still gives one
  // group, which moves nothing when the cursor is at 0.
  return n == 0 ? -1 : n;
}

// Mirrors CountUndoStep forwards, but the step's end mark is on its last entry, so that entry is
// counted before the loop stops.
int32_t TRecObjData::CountRedoStep() const {
  int32_t n = 0;
  for (size_t w = static_cast<size_t>(std::max(UndoCursor, 0)); w + 3 <= Entries.size(); w += 3) {
    if (!(Entries[w + 1] & kUndoGroupContinues)) ++n;
    if (Entries[w + 1] & kUndoStepEnds) break;
  }
  return n == 0 ? 1 : n;
}

// Finds the position `groups` groups away from `remembered`, then returns the signed number of
// groups from the cursor to it. With six one-entry groups, the cursor at 18, `remembered` 12 and
// `groups` -1, the target is 9 and the result -3.
int32_t TRecObjData::CountStepsBetween(int32_t remembered, int32_t groups) const {
  const auto words = static_cast<int32_t>(Entries.size() / 3 * 3);
  const int32_t r = std::clamp(remembered, 0, words) / 3 * 3;
  // A group starts at an entry whose predecessor does not chain to it.
  const auto firstOfGroup = [&](int32_t w) { return w == 0 || !(Entries[w - 2] & kUndoGroupContinues); };
  int32_t target = r;
  if (groups < 0) {
    // Start of the journal, kept as the target when fewer groups precede `r` than were asked for;
    // the forward branch falls back to the journal's end likewise.
    target = 0;
    for (int32_t w = r - 3; w >= 0; w -= 3) {
      if (!firstOfGroup(w)) continue;
      if (groups == -1) {
        target = w;
        break;
      }
      ++groups;
    }
  } else if (groups > 0) {
    target = words;
    for (int32_t w = r; w < words; w += 3) {
      if (Entries[w + 1] & kUndoGroupContinues) continue;
      if (--groups == 0) {
        target = w + 3;
        break;
      }
    }
  }
  const int32_t cursor = std::clamp(UndoCursor, 0, words);
  int32_t n = 0;
  // Backwards a group counts at its first entry, forwards at its last, the same places where
  // MoveUndoCursor finishes a group.
  for (int32_t w = cursor - 3; w >= target; w -= 3)
    if (firstOfGroup(w)) --n;
  for (int32_t w = cursor; w < target; w += 3)
    if (!(Entries[w + 1] & kUndoGroupContinues)) ++n;
  return n;
}

// --- Moving the cursor ---

TObj* TRecObjData::UndoEntryPart(int32_t ref) {
  TObj* board = RunService().RunningRoot();
  if (board == nullptr) return nullptr;
  // A reference outside the name list stands for the board itself.
  if (ref < 0 || static_cast<size_t>(ref) >= UndoNames.size()) return board;
  PartRef& row = UndoNames[static_cast<size_t>(ref)];
  // The part is looked up by path on first use and remembered in the row; a path that finds
  // nothing is tried again at the next call.
  if (row.part == nullptr) row.part = board->FindByPath(row.path);
  return row.part;
}

// First pass of a cursor move. Geometry codes 1 to 9 are only swapped here and get their
// UndoApplyEntry call from CommitUndoEntry; the codes in the default branch get it at once.
void TRecObjData::ApplyUndoEntry(int32_t word) {
  if (word < 0 || static_cast<size_t>(word) + 3 > Entries.size()) return;
  const auto word1 = static_cast<uint32_t>(Entries[static_cast<size_t>(word) + 1]);
  if (word1 & kVariableEntry) return;
  TObj* part = UndoEntryPart(Entries[static_cast<size_t>(word)]);
  if (part == nullptr) return;
  const auto value = static_cast<JournalValue>(Entries[static_cast<size_t>(word) + 2]);
  const auto code = static_cast<int32_t>(word1 & 0xFF);
  // Bits 0 to 7 hold the code and bits 8 to 27 the page id: 0x335 is code 53 on page id 3.
  const auto pageId = static_cast<int32_t>(word1 >> 8 & 0xFFFFF);
  // The page id is looked up among the parent's pages; a part without a parent uses its own.
  TObj& pages = part->parent != nullptr ? *part->parent : *part;
  const int32_t found = pages.FindPageById(pageId);
  const int32_t page = found == kNoPageId ? -1 : found;
  TObj* board = RunService().RunningRoot();
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      SwapGeometry(*part, code, value);
      return;
    case 50:
      if (TRecArrayData* block = DecodeBlock(value); block != nullptr && page >= 0)
        SwapDrawLayerBlock(page, *block);
      return;
    case 53:
      // The entry holds the z index to go back to; it keeps the one it leaves for the way back.
      if (const std::optional<std::string> z =
              ValueKind(value) == jvString ? DecodeText(value) : std::nullopt;
          z && page >= 0) {
        // The index must be read before the move, otherwise the entry would keep the new index and
        // the next pass over it could not go back.
        const int32_t current = part->GetZIndex(page);
        part->MoveInZOrder(page, ClampedInt(LeadingDecimal(*z)), Part);
        WriteBackText(word + 2, std::to_string(current));
      }
      return;
    case 91:
      if (TRecArrayData* block = DecodeBlock(value)) block->ApplyImageData(*board, pageId, Part);
      return;
    case 93:
      if (TRecArrayData* block = DecodeBlock(value)) block->ApplyPartInfo(*board, Part);
      return;
    case 104:
      if (TRecArrayData* block = DecodeBlock(value)) block->ApplyConnectorData(*board, Part);
      return;
    case 105:
      if (TRecArrayData* block = DecodeBlock(value)) block->ApplyParentChildData(*board, Part);
      return;
    default:
      UndoApplyEntry(*part, code, word, pageId);
      return;
  }
}

// Second pass, for geometry entries only. It runs after the whole range has been through
// ApplyUndoEntry; other codes return here because they are already finished.
void TRecObjData::CommitUndoEntry(int32_t word) {
  if (word < 0 || static_cast<size_t>(word) + 3 > Entries.size()) return;
  const auto word1 = static_cast<uint32_t>(Entries[static_cast<size_t>(word) + 1]);
  const auto code = static_cast<int32_t>(word1 & 0xFF);
  if (word1 & kVariableEntry || code < 1 || code > 9) return;
  if (TObj* part = UndoEntryPart(Entries[static_cast<size_t>(word)]))
    UndoApplyEntry(*part, code, word, static_cast<int32_t>(word1 >> 8 & 0xFFFFF));
}

// Negative `groups` undoes, positive redoes, and asking for too many stops at the journal's end on
// that side. With the cursor at 9, -1, and the second entry chained to the third, the entries at 6
// and 3 are applied, then both committed, and the cursor becomes 3.
void TRecObjData::MoveUndoCursor(int32_t groups) {
  RunServices& run = RunService();
  if (run.ActivePart() != nullptr) run.SetActivePart(nullptr);
  const auto words = static_cast<int32_t>(Entries.size() / 3 * 3);
  const int32_t from = std::clamp(UndoCursor, 0, words) / 3 * 3;
  int32_t to = from;
  if (groups < 0 && from > 0) {
    to = 0;
    for (int32_t w = from - 3; w >= 0; w -= 3) {
      ApplyUndoEntry(w);
      // The chain flag sits on the earlier entry, so going back it is the predecessor that tells
      // whether the group goes on.
      if (w >= 3 && Entries[w - 2] & kUndoGroupContinues) continue;
      if (groups == -1) {
        to = w;
        break;
      }
      ++groups;
    }
    for (int32_t w = from - 3; w >= to; w -= 3) CommitUndoEntry(w);
  } else if (groups > 0 && from < words) {
    to = words;
    for (int32_t w = from; w < words; w += 3) {
      ApplyUndoEntry(w);
      if (Entries[w + 1] & kUndoGroupContinues) continue;
      if (groups == 1) {
        to = w + 3;
        break;
      }
      --groups;
    }
    for (int32_t w = from; w < to; w += 3) CommitUndoEntry(w);
  }
  UndoCursor = to;
  ShowUndoState();
}

void TRecObjData::ShowUndoState() const {
  // Only the undo journal's cursor is what the buttons show: the network send buffer and the recordings
  // remove entries too.
  if (!ShowsUndoButtons) return;
  WhiteboardService().SetUndoRedoState(UndoCursor > 0, static_cast<size_t>(UndoCursor) < Entries.size());
}

// --- Removing entries ---

void TRecObjData::RemoveEntries(int32_t first, bool toEnd, int32_t count) {
  const auto words = static_cast<int32_t>(Entries.size() / 3 * 3);
  // Removing from 0 to the end and keeping the last 0 words both mean everything, so the lists are
  // emptied without remapping. `Doubles` keeps its size; `DoubleCount` alone says how many are in
  // use.
  if (first <= 0 && count == -1) {
    DoubleCount = 0;
    Strings.clear();
    Blocks.clear();
    Entries.clear();
    UndoCursor = 0;
    PartRefs.clear();
    VarRefs.clear();
    ShowUndoState();
    return;
  }
  int32_t begin = 0;
  int32_t end = 0;
  if (count != -1) {
    begin = std::clamp(first, 0, words) / 3 * 3;
    end = begin + std::clamp(count, 0, words - begin) / 3 * 3;
  } else if (toEnd) {
    begin = std::clamp(first, 0, words) / 3 * 3;
    end = words;
  } else {
    // Here `first` is the number of newest words to keep, rounded up to whole entries: of 30 words
    // with `first` 10, 18 go and 12 stay, and a cursor at 27 moves to 9. The other branches leave
    // the cursor alone apart from the cap at the end.
    end = std::max(words - first, 0) / 3 * 3;
    UndoCursor = std::max(UndoCursor - end, 0);
  }
  // The values the removed entries use are dropped; blocks are freed at once.
  const auto doubles =
      static_cast<size_t>(std::clamp<int32_t>(DoubleCount, 0, static_cast<int32_t>(Doubles.size())));
  std::vector<bool> doubleDropped(doubles, false);
  std::vector<bool> stringDropped(Strings.size(), false);
  std::vector<bool> blockDropped(Blocks.size(), false);
  for (int32_t w = begin; w < end; w += 3) {
    const auto value = static_cast<uint32_t>(Entries[w + 2]);
    // These entries have no index into the value lists in their third word, so it must not be read
    // as one.
    if (Entries[w] == kWaitRef || value >= kListedValueEnd) continue;
    const auto index = static_cast<size_t>(ValueIndex(value));
    const uint32_t kind = ValueKind(value);
    if (kind == jvString && index < Strings.size()) stringDropped[index] = true;
    if (kind == jvBlock && index < Blocks.size()) {
      blockDropped[index] = true;
      Blocks[index].reset();
    }
    // A value may take several doubles in a row; all of them are dropped with it.
    for (size_t i = index; i < index + static_cast<size_t>(DoublesOfKind(kind)) && i < doubles; ++i)
      doubleDropped[i] = true;
  }
  Entries.erase(Entries.begin() + begin, Entries.begin() + end);
  std::vector<int32_t> doubleMoved;
  std::vector<int32_t> stringMoved;
  std::vector<int32_t> blockMoved;
  // The double list keeps its capacity.
  DoubleCount = static_cast<int32_t>(Pack(Doubles, doubles, doubleDropped, doubleMoved));
  Strings.resize(Pack(Strings, Strings.size(), stringDropped, stringMoved));
  Blocks.resize(Pack(Blocks, Blocks.size(), blockDropped, blockMoved));
  // Every remaining value word follows its value; one whose value was dropped with another entry, or
  // that named nothing, keeps its word.
  for (size_t w = 0; w + 3 <= Entries.size(); w += 3) {
    const auto value = static_cast<uint32_t>(Entries[w + 2]);
    if (Entries[w] == kWaitRef || value >= kListedValueEnd) continue;
    const uint32_t kind = ValueKind(value);
    const auto index = static_cast<size_t>(ValueIndex(value));
    const std::vector<int32_t>* moved = kind == jvString      ? &stringMoved
                                        : kind == jvBlock     ? &blockMoved
                                        : DoublesOfKind(kind) ? &doubleMoved
                                                              : nullptr;
    // Only the index changes, the kind stays. Pack keeps the order, so the doubles of a fully kept
    // value stay adjacent and its first index is enough.
    if (moved != nullptr && index < moved->size() && (*moved)[index] >= 0)
      Entries[w + 2] = static_cast<int32_t>(MakeValue(static_cast<JournalValueKind>(kind), (*moved)[index]));
  }
  UndoCursor = std::min(UndoCursor, static_cast<int32_t>(Entries.size()));
  ShowUndoState();
}

// The oldest entries go first, which also shifts the cursor; the second check needs that new
// position to cut what could be redone. A cursor that reaches 0 with entries left empties the
// whole journal.
void TRecObjData::TrimUndoJournal() {
  if (Entries.size() > static_cast<size_t>(kUndoMaxWords)) RemoveEntries(kUndoKeptWords, false, -1);
  if (static_cast<size_t>(UndoCursor) < Entries.size()) RemoveEntries(UndoCursor, true, -1);
  ShowUndoState();
}

}  // namespace quillory
