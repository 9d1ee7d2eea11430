// Playing a journal on the board: the batch of entries that is due, applied in two passes.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Numbers.h"
#include "journal/Recobj.h"
#include "run/Services.h"
#include "script/Values.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr int32_t kZOrderCode = 53;

// Set while a batch is applied: a change it makes may step another player, which must not apply its
// own batch inside this one. Main thread only, so a plain flag.
bool applyingDueEntries = false;

struct ApplyingGuard {
  ApplyingGuard() { applyingDueEntries = true; }
  ~ApplyingGuard() { applyingDueEntries = false; }
  ApplyingGuard(const ApplyingGuard&) = delete;
  ApplyingGuard& operator=(const ApplyingGuard&) = delete;
};

bool IsPureWait(const JournalEntry& e) { return e.ref == kWaitRef; }
bool IsVariableEntry(const JournalEntry& e) { return (static_cast<uint32_t>(e.code) & kVariableEntry) != 0; }
int32_t CodeOf(const JournalEntry& e) { return e.code & 0xFF; }

// The page index of the parent that `part` is shown on; kAnyPageIndex without a parent.
int32_t ParentPage(const TObj& part) {
  return part.parent != nullptr ? part.parent->pageIndex : kAnyPageIndex;
}

bool PageMatches(const TObj& part, int32_t page) {
  return page == kAnyPageIndex || part.parent == nullptr || part.parent->pageIndex == page;
}

bool PlacementCode(int32_t code) {
  return (code >= 111 && code <= 119) || (code >= 121 && code <= 129) || code == 132 || code == 133;
}

}  // namespace

void TRecObjData::ApplyDueEntries(uint8_t useRecordedPages) {
  if (applyingDueEntries) return;
  const ApplyingGuard guard;
  const int32_t cursor = PlayCounters[kPlayCursor];
  if (cursor < 0 || cursor % 3 != 0 || cursor / 3 >= EntryCount()) return;
  // The entry list read in place (anew each time: an applied entry may rebuild it), as this runs for
  // every batch of every player.
  const auto entryAt = [this](int32_t i) {
    const int32_t* w = Entries.data() + static_cast<size_t>(i) * 3;
    return JournalEntry{w[0], w[1], w[2]};
  };
  const int32_t first = cursor / 3;
  int32_t end = first + 1;
  while (end < EntryCount()) {
    const JournalEntry e = entryAt(end);
    if (IsPureWait(e) || CodeWait(e.code) != 0) break;
    ++end;
  }

  // The part an entry names with the page it is meant for; none for waits, variables and lost parts.
  struct Target {
    TObj* part;
    int32_t page;
  };
  auto targetOf = [&](const JournalEntry& e) -> std::optional<Target> {
    if (IsPureWait(e) || IsVariableEntry(e)) return std::nullopt;
    TObj* part = ResolvePartRef(e.ref);
    if (part == nullptr) return std::nullopt;
    return Target{part, useRecordedPages ? e.code >> 8 & kAnyPageIndex : ParentPage(*part)};
  };

  // Geometry first, straight into the parts, so that the notices and events of the second pass see
  // every part of the batch where the batch puts it.
  for (int32_t i = first; i < end && i < EntryCount(); ++i) {
    const JournalEntry e = entryAt(i);
    const std::optional<Target> t = targetOf(e);
    if (!t) continue;
    const int32_t code = CodeOf(e);
    const auto value = static_cast<JournalValue>(e.value);
    if (code >= 1 && code <= 9) {
      if (PageMatches(*t->part, t->page))
        SetGeometryDirect(*t->part, code, value);
      else
        SetPlacementValue(*t->part, t->page, code, value);
    } else if (PlacementCode(code)) {
      SetPlacementValue(*t->part, t->page, code, value);
    }
  }

  for (int32_t i = first; i < end && i < EntryCount(); ++i) {
    const JournalEntry e = entryAt(i);
    if (IsPureWait(e)) continue;
    const int32_t code = CodeOf(e);
    const auto value = static_cast<JournalValue>(e.value);
    if (IsVariableEntry(e)) {
      if (TValData* var = ResolveVariableRef(e.ref)) {
        if (code == 0)
          ApplyVariableValue(*var, value);
        else
          ApplyVariableElements(*var, value);
      }
      continue;
    }
    const std::optional<Target> t = targetOf(e);
    if (!t) continue;
    TObj& part = *t->part;
    if (code >= 1 && code <= 9) {
      if (PageMatches(part, t->page)) ApplyEntry(part, code, value, -1);
    } else if (code == kInkChangeCode) {
      TObj* running = RunService().RunningRoot();
      if (TRecArrayData* block = DecodeBlock(value); block != nullptr && running != nullptr)
        ApplyDrawLayerBlock(running->pageIndex, *block);
    } else if (code == kZOrderCode) {
      if (ValueKind(value) == jvString)
        if (const std::optional<std::string> text = DecodeText(value))
          part.MoveInZOrder(t->page, ClampedInt(ParseNumber(*text)), ApplySender());
    } else if (code < 111) {
      ApplyEntry(part, code, value, t->page);
    } else if ((code >= 111 && code <= 119) || code == 132) {
      if (part.parent != nullptr && part.parent->pageIndex == t->page) RefreshFromPlacement(part, code);
    } else if ((code >= 121 && code <= 129) || code == 133) {
      if (part.parent == nullptr) continue;
      int32_t recorded = kNoPageId;
      if (const double* d = ValueKind(value) == jvPlacement ? DecodeDoubles(value, 3) : nullptr;
          d != nullptr && d[1] >= 0 && d[1] < std::numeric_limits<int32_t>::max())
        recorded = part.parent->FindPageById(static_cast<int32_t>(d[1]));
      if (part.parent->pageIndex == t->page || part.parent->pageIndex == recorded)
        RefreshFromPlacement(part, code);
    } else {
      ApplyEntry(part, code, value, t->page);
    }
  }

  PlayCounters[kPlayCursor] = end * 3;
  if (end >= EntryCount()) return;
  const JournalEntry next = EntryAt(end);
  const int64_t wait = IsPureWait(next) ? next.value : CodeWait(next.code);
  if (wait < 0) {
    // A pause: the batch after it is due at once when playback resumes.
    if (State != jsPaused) State = jsPaused;
    DropPointerCopy();
    Part->MarkChanged();
    return;
  }
  PlayDueStep += wait;
}

}  // namespace quillory
