// Playing a recording part: starting, stepping at the part's own speed, the end rule, ending with the
// board put back, the head of start values, and the reference bookkeeping while parts come and go.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Hub.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
#include "parts/Textobj.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Reports.h"
#include "script/Values.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Playback progress runs from 0 to this level. PlayDueSteps marks the part changed when the level
// moves, not for every step played.
constexpr int32_t kProgressLevels = 50;
constexpr int64_t kMaxSpeed = 9999900;  // 99999 % of the run speed
constexpr double kInversePi = 0.3183098861837907;
constexpr char kPlaybackFault[] = "記録の再生時にエラーが発生しました。";
constexpr char kOutVariable[] = "Out";
// The clear that sets a variable to 0 in the "Out" pulse (101, ReplayOne, sets it to 1).
constexpr auto kPulseZero = static_cast<ExecCause>(100);

bool IsPureWait(const JournalEntry& e) { return e.ref == kWaitRef; }
bool IsVariableEntry(const JournalEntry& e) { return (static_cast<uint32_t>(e.code) & kVariableEntry) != 0; }
int32_t CodeOf(const JournalEntry& e) { return e.code & 0xFF; }
// A pure wait's steps, else the wait bits of the code word.
int64_t WaitOf(const JournalEntry& e) { return IsPureWait(e) ? int64_t{e.value} : CodeWait(e.code); }

// Clamps instead of wrapping, so a count of 3000000000 is stored as 2147483647 and does not turn
// negative.
int32_t Saturated(int64_t n) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A part without a root counts as its own board.
TObj* BoardOf(const TObj& part) { return part.root != nullptr ? part.root : const_cast<TObj*>(&part); }

// The recording part belongs to the board that the run engine runs.
bool OnRunningBoard(const TObj& part) {
  TObj* running = RunService().RunningRoot();
  return running != nullptr && BoardOf(part) == running;
}

}  // namespace

// --- Speed ---

int64_t TRecObjData::PlaybackSpeed() const {
  // Returns hundredths of a journal step per run step, taken from the part's angle: 0 gives 100, a
  // negative angle speeds up and a positive one slows down. An angle of -pi gives (1 + 1) * 100 =
  // 200, and pi gives 100 / (1 + 1) = 50. While the run is paused the speed is 0, unless an
  // offline run is active.
  RunServices& run = RunService();
  if (run.IsPaused() && !run.OfflineRunActive()) return 0;
  const double a = Part->angle;
  if (a == 0 || std::isnan(a)) return 100;
  const double speed =
      a < 0 ? std::floor((-a * kInversePi + 1) * 100 + 0.5) : std::floor(100 / (a * kInversePi + 1) + 0.5);
  // Compared in double so that a huge angle (speed 0 stores -1e10) cannot overflow the conversion.
  if (!(speed > 0)) return 0;
  return speed >= static_cast<double>(kMaxSpeed) ? kMaxSpeed : static_cast<int64_t>(speed);
}

// --- Beginning, stepping, ending ---

void TRecObjData::BeginPlayback() {
  // Playing is set before anything else, so a call that comes back here during the start returns
  // at once. State is left alone; the callers and the end rule handle it.
  if (Playing) return;
  Playing = true;
  ClearReferenceCache();
  TakeStartView();
  HasViewEntries = false;
  ReturnPage = -1;
  // An empty entry list, or one that opens with a wait of zero steps, is built anew before it is
  // played.
  if (IsEmpty() || (Entries.size() >= 3 && Entries[0] == kWaitRef && Entries[1] == 0 && Entries[2] == 0)) {
    Build();
    ComputeInkBounds();
  }
  PlayCounters[kPlayCursor] = 0;
  // These counts must be taken before RefreshStartValues, which may add doubles or strings.
  // EndPlayback compares against them to decide whether the journal has to be saved.
  PlayDoubleCount = DoubleCount;
  PlayStringCount = static_cast<int32_t>(Strings.size());
  // Runs before the first batch is applied, so the head holds the board as it stood before
  // playback. ResetToStart later puts back exactly these values.
  if (OnRunningBoard(*Part)) RefreshStartValues();
  if (!InkBounds.IsEmpty()) SnapshotDrawLayer(BoardOf(*Part));
  PlayAccumulator = PlayedSteps = PlayDueStep = PlayTotalSteps = 0;
  PlayCounters[kPlayProgress] = 0;
  if (EntryCount() > 0) {
    PlayDueStep = WaitOf(EntryAt(0));
    // Waits count by absolute value, because a negative wait means a pause and would otherwise
    // shrink the total that the progress level is measured against.
    for (size_t w = 0; w + 2 < Entries.size(); w += 3)
      PlayTotalSteps += std::abs(WaitOf(JournalEntry{Entries[w], Entries[w + 1], Entries[w + 2]}));
  }
  StorePlayCounters();
  // Registered before the first batch, since a failure in that batch takes the player out again
  // through FailPlayback. Adding it afterwards would leave an ended playback registered.
  if (TCommToLXLinkF* hub = CommToLXLink()) hub->AddPlayer(*Part);
  // A first entry without a wait is due now; otherwise the first batch is left to PlayDueSteps.
  if (PlayDueStep == 0) ApplyDueEntriesCaught();
  Part->MarkChanged();
}

void TRecObjData::PlaybackStep() {
  if (!Playing || State == jsPaused) return;
  TObj* board = BoardOf(*Part);
  RunServices& run = RunService();
  // A board that is not the current document is stepped only when it is the running root of an
  // offline run.
  if (board != WhiteboardService().CurrentDocument() &&
      !(run.OfflineRunActive() && board == run.RunningRoot()))
    return;
  // Batches are already caught in ApplyDueEntriesCaught; this also covers faults from the end
  // rule, which ends or restarts playback.
  try {
    PlayDueSteps();
  } catch (const std::exception&) {
    FailPlayback();
  }
}

// Adds the speed to the accumulator and plays one step per 100, carrying the rest to the next
// call. At speed 250 the first call plays 2 steps and keeps 50, and the second has 300 and plays
// 3. Steps are taken in jumps that stop at each due batch, so batches are applied in order and at
// their own step.
void TRecObjData::PlayDueSteps() {
  PlayAccumulator += PlaybackSpeed();
  while (PlayAccumulator >= 100) {
    // The whole steps up to the next due batch at once: at high speeds a run-engine step plays
    // thousands of steps, and the steps between batches only count.
    const bool batchWaits = static_cast<size_t>(PlayCounters[kPlayCursor]) < Entries.size();
    // At least one step is used up per round, even when the batch is already due, as after a
    // pause, which does not advance PlayDueStep. The accumulator therefore shrinks each time and
    // the loop ends.
    const int64_t untilDue = batchWaits ? std::max<int64_t>(PlayDueStep - PlayedSteps, 1) : 1;
    const int64_t steps = std::min(PlayAccumulator / 100, untilDue);
    PlayAccumulator -= steps * 100;
    PlayedSteps += steps;
    const int32_t progress = ProgressLevel(PlayedSteps);
    if (progress != PlayCounters[kPlayProgress]) {
      PlayCounters[kPlayProgress] = progress;
      Part->MarkChanged();
    }
    const bool atEnd = static_cast<size_t>(PlayCounters[kPlayCursor]) >= Entries.size();
    if (PlayedSteps >= PlayDueStep && !atEnd) {
      // After a failure the playback has already been ended and reported, so nothing more is
      // touched here.
      if (!ApplyDueEntriesCaught()) return;
      // An applied entry may have paused or stopped this playback.
      if (!Playing || State == jsPaused) break;
    }
    // The cursor is read again because the batch just applied may have been the last one; the end
    // rule then follows in the same round.
    if (static_cast<size_t>(PlayCounters[kPlayCursor]) >= Entries.size()) {
      ApplyEndRule();
      return;
    }
  }
  StorePlayCounters();
}

// Maps played steps to a level from 0 to 50 and remembers the range of steps that shares the
// level, so most calls need no division. With a total of 120, step 30 gives 30 * 50 / 120 = 12,
// and the range kept is 29 up to but not including 32.
int32_t TRecObjData::ProgressLevel(int64_t steps) {
  ProgressSpan& span = progressSpan_;
  const int64_t total = PlayTotalSteps;
  if (span.total == total && steps >= span.from && steps < span.to) return span.level;
  // Once the total is reached the level stays at 50 however far the steps run on. A total of 0
  // with steps at 0 or more also ends here, before the divisions.
  if (total <= steps) {
    span = {total, total, std::numeric_limits<int64_t>::max(), kProgressLevels};
  } else if (steps < 0) {
    return static_cast<int32_t>(steps * kProgressLevels / total);
  } else {
    // The steps s with floor(s * 50 / total) = level: from ceil(level * total / 50) up to the next one.
    const int64_t level = steps * kProgressLevels / total;
    span = {total, (level * total + kProgressLevels - 1) / kProgressLevels,
            ((level + 1) * total + kProgressLevels - 1) / kProgressLevels, static_cast<int32_t>(level)};
  }
  return span.level;
}

// Returns false when the batch failed and FailPlayback has run; the caller must then stop
// stepping. The 0 makes entries follow the page each part's parent shows instead of the recorded
// page.
bool TRecObjData::ApplyDueEntriesCaught() {
  try {
    ApplyDueEntries(0);
    StorePlayCounters();
    return true;
  } catch (const std::exception&) {
    FailPlayback();
    return false;
  }
}

void TRecObjData::FailPlayback() {
  // A setter failed part-way (out of memory, a library fault): the board is left as far as the step
  // got, playback ends and the part reports it; the run goes on.
  try {
    EndPlayback();
  } catch (const std::exception&) {
    // Ending failed as well; what follows still takes the part out of playback.
  }
  // The fault may have come from an ending already under way, which cleared the flag first.
  Playing = false;
  // Repeated here because EndPlayback returns at once when Playing is already cleared, and may
  // throw before it reaches its own removal.
  if (TCommToLXLinkF* hub = CommToLXLink()) hub->RemovePlayer(*Part);
  State = jsStopped;
  ScriptReport().ReportRunTimeError(nullptr, Part, static_cast<int32_t>(RunErrorCode::RecordingPlayback),
                                    kPlaybackFault);
}

// Chooses what follows the last batch, and the order of the tests matters. A negative horizontal
// scale on a journal with entries restarts it at once, ahead of the other rules. Empty content
// ends as jsEmpty, and autoZeroPage ends as jsStopped. Otherwise Playing stays true and the player
// stays registered, while the paused state keeps PlaybackStep from going on.
void TRecObjData::ApplyEndRule() {
  Part->MarkChanged();
  StorePlayCounters();
  if (Part->EffectiveScaleX() < 0 && EntryCount() > 0) {
    EndPlayback();
    BeginPlayback();
  } else if (Content.empty()) {
    EndPlayback();
    State = jsEmpty;
  } else if (Part->anim.autoZeroPage) {
    EndPlayback();
    State = jsStopped;
  } else {
    // Paused at the end: the board keeps its played state until the next activation.
    State = jsPaused;
    DropPointerCopy();
  }
}

// Copies the 64-bit running counts into the 32-bit counters that ResumeLoadedPlayback reads back.
// The cursor and the progress level are not copied here, as they live in PlayCounters directly.
void TRecObjData::StorePlayCounters() {
  PlayCounters[kPlayAccumulator] = Saturated(PlayAccumulator);
  PlayCounters[kPlayPlayedSteps] = Saturated(PlayedSteps);
  PlayCounters[kPlayDueStep] = Saturated(PlayDueStep);
  PlayCounters[kPlayTotalSteps] = Saturated(PlayTotalSteps);
}

// Takes up a playback from its stored counters, without going through BeginPlayback: no start
// values are refreshed, no view is taken and no batch is applied. The cursor is already in
// PlayCounters, so the next step goes on from there.
void TRecObjData::ResumeLoadedPlayback() {
  Playing = true;
  PlayAccumulator = PlayCounters[kPlayAccumulator];
  PlayedSteps = PlayCounters[kPlayPlayedSteps];
  PlayDueStep = PlayCounters[kPlayDueStep];
  PlayTotalSteps = PlayCounters[kPlayTotalSteps];
  // EndPlayback needs these as its baseline here too, or it would compare with counts from another
  // playback.
  PlayDoubleCount = DoubleCount;
  PlayStringCount = static_cast<int32_t>(Strings.size());
  if (TCommToLXLinkF* hub = CommToLXLink()) hub->AddPlayer(*Part);
}

// Puts the board back and takes the part out of playback. Playing is cleared first, so a change
// made while resetting cannot enter this method a second time.
void TRecObjData::EndPlayback() {
  if (!Playing) return;
  Playing = false;
  const bool playedToEnd = static_cast<size_t>(PlayCounters[kPlayCursor]) >= Entries.size();
  DropPointerCopy();
  StopSoundChildren(playedToEnd);
  // The board is put back only when it is the running one and no offline run is active. With
  // stepAnim the played values stay, though the page and the view are still returned.
  if (OnRunningBoard(*Part) && !RunService().OfflineRunActive()) {
    if (!Part->anim.stepAnim) ResetToStart();
    TObj* parent = Part->parent;
    if (ReturnPage != -1 && parent != nullptr && ReturnPage != parent->pageIndex)
      parent->GoToPagePos(Part, -1, ReturnPage);
    if (HasViewEntries && parent != nullptr && parent == WhiteboardService().CurrentDocument())
      ApplyView(SavedView[0], SavedView[1], SavedView[2], SavedView[3]);
  }
  // Refreshed start values that needed new doubles or strings are kept with the document.
  if (DoubleCount != PlayDoubleCount || static_cast<int32_t>(Strings.size()) != PlayStringCount) Save();
  if (TCommToLXLinkF* hub = CommToLXLink()) hub->RemovePlayer(*Part);
  // The variable goes to 0, then 1, then 0, so the step to 1 is a real change even if it already
  // held 1.
  if (TValData* out = FindVariable(Part, kOutVariable)) {
    Clear(*out, kPulseZero);
    Clear(*out, ExecCause::ReplayOne);
    Clear(*out, kPulseZero);
  }
  Part->MarkChanged();
}

void TRecObjData::StopSoundChildren(bool /*playedToEnd*/) {
  for (const auto& child : Part->children) {
    if (child->kind != kindSound) continue;
    child->SetPagePos(0);
    if (auto stop = KindTable(child->kind).StopSound; stop != nullptr && child->kindData)
      stop(*child->kindData);
  }
}

// Keeps the view as fractions of the page size, so a left edge at 200 on a page 800 wide is stored
// as 0.25. Without a usable page size or view the whole page, 0 to 1, is kept, which also avoids
// dividing by zero.
void TRecObjData::TakeStartView() {
  const auto [width, height] = WhiteboardService().PageSize();
  TRect view, image;
  if (width <= 0 || height <= 0 || !WhiteboardService().GetViewRects(view, image)) {
    SavedView[0] = SavedView[1] = 0;
    SavedView[2] = SavedView[3] = 1;
    return;
  }
  SavedView[0] = static_cast<double>(view.left) / width;
  SavedView[1] = static_cast<double>(view.top) / height;
  SavedView[2] = static_cast<double>(view.right) / width;
  SavedView[3] = static_cast<double>(view.bottom) / height;
}

// --- The head of start values ---

int32_t TRecObjData::HeadEnd() {
  // Counts the entries, not words, before the first one that waits. An entry 0 that waits gives an
  // empty head. A waiting variable entry whose variable is gone does not end the head, so the
  // entries behind it still belong to it.
  int32_t end = 0;
  for (; end < EntryCount(); ++end) {
    const JournalEntry e = EntryAt(end);
    if (IsPureWait(e)) break;
    if (CodeWait(e.code) == 0) continue;
    // A variable entry ends the head only when its variable still resolves.
    if (!IsVariableEntry(e) || ResolveVariableRef(e.ref) != nullptr) break;
  }
  return end;
}

// Applies the head in two passes. Geometry and text go first, so that whatever the second pass
// sets off finds the parts already in place.
void TRecObjData::ResetToStart() {
  if (IsEmpty()) return;
  const int32_t end = HeadEnd();
  for (int32_t i = 0; i < end; ++i) {
    const JournalEntry e = EntryAt(i);
    if (IsVariableEntry(e)) continue;
    TObj* part = ResolvePartRef(e.ref);
    if (part == nullptr) continue;
    const int32_t code = CodeOf(e);
    const auto value = static_cast<JournalValue>(e.value);
    if (code >= 1 && code <= 9) {
      SetGeometryDirect(*part, code, value);
    } else if (code == 10) {
      // Text is applied and flushed here, which is why the second pass leaves code 10 out.
      ApplyEntry(*part, code, value, -1);
      if (auto* text = part->kind == kindText ? dynamic_cast<TTextObjData*>(part->kindData.get()) : nullptr)
        text->FlushPendingText(Part);
    }
  }
  for (int32_t i = 0; i < end; ++i) {
    const JournalEntry e = EntryAt(i);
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
    TObj* part = ResolvePartRef(e.ref);
    if (part != nullptr && code != 10 && code != kInkChangeCode) ApplyEntry(*part, code, value, -1);
  }
  // Ink entries were skipped above; the drawing layer comes back as a whole from the snapshot
  // taken at the start.
  if (!InkBase.empty()) RestoreDrawLayer();
  // Sounds placed on the first page stop with it.
  for (const auto& child : Part->children)
    if (child->kind == kindSound && child->GetPlacement(0) != nullptr) child->SetPagePos(0);
}

// Puts the first batch on the board without starting playback and returns the word index behind
// it: 4 entries give 12. The counters are reset and the cursor stays at 0, so a later start begins
// from the first entry.
int32_t TRecObjData::ApplyStartValues() {
  if (IsEmpty()) {
    Build();
    ComputeInkBounds();
  }
  PlayAccumulator = PlayedSteps = PlayDueStep = PlayTotalSteps = 0;
  PlayCounters[kPlayCursor] = 0;
  StorePlayCounters();
  if (EntryCount() == 0) return 0;
  // Entry 0 belongs to the batch whatever wait it carries, unlike in HeadEnd, where it would end
  // the head.
  int32_t end = 1;
  while (end < EntryCount() && !IsPureWait(EntryAt(end)) && CodeWait(EntryAt(end).code) == 0) ++end;
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < end; ++i) {
      const JournalEntry e = EntryAt(i);
      if (IsPureWait(e)) continue;
      const int32_t code = CodeOf(e);
      const auto value = static_cast<JournalValue>(e.value);
      if (IsVariableEntry(e)) {
        // Variables wait for the second pass, when the first has already been through the part
        // entries.
        TValData* var = pass == 1 ? ResolveVariableRef(e.ref) : nullptr;
        if (var != nullptr && code == 0) ApplyVariableValue(*var, value);
        if (var != nullptr && code != 0) ApplyVariableElements(*var, value);
        continue;
      }
      TObj* part = ResolvePartRef(e.ref);
      if (part == nullptr || code == kInkChangeCode) continue;
      if (pass == 0)
        SetGeometryDirect(*part, code, value);
      else
        ApplyEntry(*part, code, value, -1);
    }
  return end * 3;
}

// Overwrites the recorded values in the head with what the board holds now, so that ending returns
// to the state before this playback and not to that of the recording. Refs and codes stay as they
// are; only value words and the data behind them change.
void TRecObjData::RefreshStartValues() {
  const int32_t end = HeadEnd();
  for (int32_t i = 0; i < end; ++i) {
    const JournalEntry e = EntryAt(i);
    // An entry is three words, ref, code and value, so the value of entry 4 is word 14.
    const auto word = static_cast<size_t>(i) * 3 + 2;
    if (IsVariableEntry(e)) {
      if (TValData* var = ResolveVariableRef(e.ref)) RefreshVariableValue(word, *var);
      continue;
    }
    TObj* part = ResolvePartRef(e.ref);
    const int32_t code = CodeOf(e);
    if (part == nullptr || code == kInkChangeCode) continue;
    if (code >= 1 && code <= 9) {
      RefreshNumber(word, PropertyNumber(*part, static_cast<uint8_t>(code)));
    } else if (code == 14) {
      RefreshTableCells(word, *part);
    } else if (code == 104) {
      RefreshConnectors(word, *part);
    } else if (code == 10 || code == 15) {
      WriteBackText(static_cast<int32_t>(word), PropertyText(*part, static_cast<uint8_t>(code)));
    } else if (code == 103) {
      RefreshNumber(word, PageUidOf(*part, part->pagePos));
    } else if (code == 131) {
      // The page ID always as a double: kept as the first of the entry's doubles where it has them.
      const auto value = static_cast<JournalValue>(Entries[word]);
      const double uid = PageUidOf(*part, part->pagePos);
      // Only the first double is replaced; the second keeps its recorded value.
      if (ValueKind(value) == jvTwoDoubles && DecodeDoubles(value, 2) != nullptr)
        Doubles[static_cast<size_t>(ValueIndex(value))] = uid;
      else
        WriteBackNumber(static_cast<int32_t>(word), uid);
    }
  }
}

void TRecObjData::RefreshTableCells(size_t word, TObj& part) {
  if (part.kind != kindTable || !part.kindData) return;
  const std::vector<std::string> cells = TablesService().DataLines(*part.kindData);
  // A block is refilled in place. An entry without one holds a single text and takes the first
  // cell, or an empty text when there are no cells.
  if (TRecArrayData* block = DecodeBlock(static_cast<JournalValue>(Entries[word])))
    block->RefillStrings(cells);
  else
    WriteBackText(static_cast<int32_t>(word), cells.empty() ? std::string() : cells.front());
}

void TRecObjData::RefreshConnectors(size_t word, TObj& part) {
  if (TRecArrayData* block = DecodeBlock(static_cast<JournalValue>(Entries[word])))
    block->SetConnectors(&part);
  else
    Entries[word] = static_cast<int32_t>(AddConnectorBlock(&part));
}

// Keeps an integer entry as an integer when the number is whole and lies between -65535 and 65535;
// 12 stays in the word, while 12.5 goes through WriteBackNumber. The range is tested before the
// conversion, so a huge number or NaN never reaches the cast.
void TRecObjData::RefreshNumber(size_t word, double number) {
  const auto value = static_cast<JournalValue>(Entries[word]);
  if (ValueKind(value) == jvInteger && number > -65536 && number < 65536 &&
      number == static_cast<int32_t>(number))
    Entries[word] = static_cast<int32_t>(IntegerValue(static_cast<int32_t>(number)));
  else
    WriteBackNumber(static_cast<int32_t>(word), number);
}

// An entry that has a block keeps it and is refilled by the variable's present type. An untyped
// variable leaves the recorded value alone, with or without a block, unless it has several
// elements and no block.
void TRecObjData::RefreshVariableValue(size_t word, TValData& var) {
  if (TRecArrayData* block = DecodeBlock(static_cast<JournalValue>(Entries[word]))) {
    if (var.type == vtString)
      block->RefillStrings(var.texts);
    else if (var.type == vtInt)
      block->RefillNumbers(std::vector<double>(var.ints.begin(), var.ints.end()), false);
    else if (var.type == vtDouble)
      block->RefillNumbers(var.doubles, true);
    return;
  }
  if (var.elementCount > 1) {
    // A result of 0 means nothing was encoded, and the old value word is kept.
    if (const JournalValue current = EncodeVariable(&var)) Entries[word] = static_cast<int32_t>(current);
  } else if (var.type == vtString) {
    WriteBackText(static_cast<int32_t>(word), var.texts.empty() ? std::string() : var.texts[0]);
  } else if (var.type != vtUntyped) {
    RefreshNumber(word, AsDouble(var));
  }
}

// --- Page changes and references ---

void TRecObjData::OnBoardPageChanged() {
  // An empty InkBase means no snapshot is held. Otherwise the layer is put back before a new
  // snapshot is taken; the other way round, the restore would use the one just made.
  if (InkBase.empty()) return;
  RestoreDrawLayer();
  SnapshotDrawLayer(BoardOf(*Part));
}

// Drops only the pointers. The rows stay, because the entries name them by their refs.
void TRecObjData::ClearReferenceCache() {
  for (PartRef& row : PartRefs) row.part = nullptr;
  for (VariableRef& row : VarRefs) row.var = nullptr;
}

// Must be called while the tree is still alive, since the cached pointers are compared with it.
// They are dropped before playback ends, so the reset does not use cached pointers into the
// leaving tree.
void TRecObjData::ForgetPartTree(TObj* part) {
  for (PartRef& row : PartRefs)
    if (row.part != nullptr && part->IsSelfOrDescendant(row.part)) row.part = nullptr;
  for (VariableRef& row : VarRefs)
    if (row.var != nullptr && row.var->owner != nullptr && part->IsSelfOrDescendant(row.var->owner))
      row.var = nullptr;
  // The rest applies only when the recording part itself is leaving; a recording or playback under
  // way then ends with it.
  if (!part->IsSelfOrDescendant(Part)) return;
  if (State != jsRecording && State != jsPlaying && State != jsPaused) return;
  State = jsStopped;
  if (Recording) EndRecording();
  EndPlayback();
}

void TRecObjData::LearnAddedPart(TObj* part) {
  // Only a direct child of Target is taken into the clone; parts added deeper down are passed
  // over.
  if (TargetClone == nullptr || Target == nullptr || part->parent != Target) return;
  TObj::Clone(*TargetClone, *part, -2);
}

}  // namespace quillory
