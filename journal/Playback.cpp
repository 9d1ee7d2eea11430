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
// An entry that waits before it applies begins the next batch.
bool StartsBatch(const JournalEntry& e) { return IsPureWait(e) || CodeWait(e.code) != 0; }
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
  // The entry list read in place by word index (anew each time: an applied entry may rebuild it), as
  // this runs for every batch of every player.
  const auto entryAt = [this](size_t w) {
    const int32_t* p = Entries.data() + w;
    return JournalEntry{p[0], p[1], p[2]};
  };

  // The part an entry names; none for waits, variables and lost parts.
  const auto partOf = [this](const JournalEntry& e) -> TObj* {
    return IsPureWait(e) || IsVariableEntry(e) ? nullptr : ResolvePartRef(e.ref);
  };
  // The page an entry is meant for: the recorded one, or the page the part's parent shows.
  const auto pageOf = [useRecordedPages](const JournalEntry& e, const TObj& part) {
    return useRecordedPages ? e.code >> 8 & kAnyPageIndex : ParentPage(part);
  };
  // Whether a geometry entry (codes 1-9) is meant for the page its part is shown on; always so when
  // entries follow the shown page, which spares reading the parent for most entries played.
  const auto onShownPage = [useRecordedPages](const JournalEntry& e, const TObj& part) {
    return !useRecordedPages || PageMatches(part, e.code >> 8 & kAnyPageIndex);
  };

  // Geometry first, straight into the parts, so that the notices and events of the second pass see
  // every part of the batch where the batch puts it. This pass changes no entry, so it also finds where
  // the batch ends: at the next entry that waits.
  const size_t first = static_cast<size_t>(cursor);
  size_t end = first;
  do {
    const JournalEntry e = entryAt(end);
    end += 3;
    TObj* part = partOf(e);
    if (part == nullptr) continue;
    const int32_t code = CodeOf(e);
    const auto value = static_cast<JournalValue>(e.value);
    if (code >= 1 && code <= 9) {
      if (onShownPage(e, *part))
        SetGeometryDirect(*part, code, value);
      else
        SetPlacementValue(*part, pageOf(e, *part), code, value);
    } else if (PlacementCode(code)) {
      SetPlacementValue(*part, pageOf(e, *part), code, value);
    }
  } while (end + 2 < Entries.size() && !StartsBatch(entryAt(end)));

  for (size_t w = first; w < end && w + 2 < Entries.size(); w += 3) {
    const JournalEntry e = entryAt(w);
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
    TObj* found = partOf(e);
    if (found == nullptr) continue;
    TObj& part = *found;
    if (code >= 1 && code <= 9) {
      if (onShownPage(e, part)) ApplyEntry(part, code, value, -1);
      continue;
    }
    const int32_t page = pageOf(e, part);
    if (code == kInkChangeCode) {
      TObj* running = RunService().RunningRoot();
      if (TRecArrayData* block = DecodeBlock(value); block != nullptr && running != nullptr)
        ApplyDrawLayerBlock(running->pageIndex, *block);
    } else if (code == kZOrderCode) {
      if (ValueKind(value) == jvString)
        if (const std::optional<std::string> text = DecodeText(value))
          part.MoveInZOrder(page, ClampedInt(ParseNumber(*text)), ApplySender());
    } else if (code < 111) {
      ApplyEntry(part, code, value, page);
    } else if ((code >= 111 && code <= 119) || code == 132) {
      if (part.parent != nullptr && part.parent->pageIndex == page) RefreshFromPlacement(part, code);
    } else if ((code >= 121 && code <= 129) || code == 133) {
      if (part.parent == nullptr) continue;
      int32_t recorded = kNoPageId;
      if (const double* d = ValueKind(value) == jvPlacement ? DecodeDoubles(value, 3) : nullptr;
          d != nullptr && d[1] >= 0 && d[1] < std::numeric_limits<int32_t>::max())
        recorded = part.parent->FindPageById(static_cast<int32_t>(d[1]));
      if (part.parent->pageIndex == page || part.parent->pageIndex == recorded)
        RefreshFromPlacement(part, code);
    } else {
      ApplyEntry(part, code, value, page);
    }
  }

  PlayCounters[kPlayCursor] = static_cast<int32_t>(end);
  if (end / 3 >= static_cast<size_t>(EntryCount())) return;
  const JournalEntry next = entryAt(end);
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
