// The recorder side of a recording part's journal: starting a recording and the writers that the edit
// event hub calls for every active recorder.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Clock.h"
#include "core/Procutil.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "media/Services.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

bool IsOneOf(int32_t code, std::initializer_list<int32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

JournalTime TRecObjData::NowTime() {
  const std::tm now = LocalNow();
  return JournalTime{static_cast<uint8_t>(now.tm_min), static_cast<uint8_t>(now.tm_hour),
                     static_cast<uint8_t>(TheClock().NowMs() / 10 % 100), static_cast<uint8_t>(now.tm_sec)};
}

void TRecObjData::StartClock(int32_t step) {
  StartStep = step;
  LastStep = step;
  const std::tm now = LocalNow();
  StartDate = JournalDate{now.tm_year + 1900, static_cast<uint8_t>(now.tm_mday),
                          static_cast<uint8_t>(now.tm_mon + 1)};
  StartTime = NowTime();
  StartTick = TickCount();
  if (!ModeFlags().player) MediaService().StartSoundCapture(*Part);
}

void TRecObjData::StartRecording(TObj* target) {
  if (Recording || ModeFlags().player) return;
  TRect view;
  TRect image;
  const auto [boardWidth, boardHeight] = WhiteboardService().PageSize();
  if (WhiteboardService().GetViewRects(view, image) && boardWidth > 0 && boardHeight > 0) {
    SavedView[0] = static_cast<double>(view.left) / boardWidth;
    SavedView[1] = static_cast<double>(view.top) / boardHeight;
    SavedView[2] = static_cast<double>(view.right) / boardWidth;
    SavedView[3] = static_cast<double>(view.bottom) / boardHeight;
  }
  HasViewEntries = false;
  Entries.clear();
  PartRefs.clear();
  VarRefs.clear();
  lastPartRef_ = 0;
  Doubles.assign(kDoubleGrowth, 0);
  DoubleCount = 0;
  Strings.clear();
  Blocks.clear();
  NextBlockToRead = 0;
  BlockReadPos = 0;
  StoredInt1 = StoredInt2 = 0;
  StoredDouble1 = StoredDouble2 = 1.0;
  Target = target ? target : Part->parent ? Part->parent : Part;
  TargetClone = TObj::Clone(*Target, false, -2);
  FreeBaseline();
  if (!Target->parent) SnapshotDrawLayer(Target);
  Recording = true;
  if (TCommToLXLinkF* hub = CommToLXLink()) hub->AddRecorder(*Part);
  StartStep = LastStep = 0;
  InkBounds = TRect{};
  StartPage = Target->pageIndex;
  MediaService().PrepareMicrophone();
  if (!target) return;
  State = jsRecording;
  StartClock(RunService().StepCounter() - 1);
}

// --- The recorder rule ---

int32_t TRecObjData::RecorderWait() {
  const int32_t now = RunService().StepCounter();
  if (State == jsArmed) {
    State = jsRecording;
    StartClock(now);
    Part->SetChangeFlags(Part->changeFlags | cfAllChanged);
    return 1;
  }
  const int64_t wait = int64_t{now} - LastStep;
  LastStep = now;
  return static_cast<int32_t>(std::clamp<int64_t>(wait, 0, INT32_MAX));
}

void TRecObjData::CheckWordLimit() {
  if (Entries.size() <= static_cast<size_t>(kMaxEntryWords)) return;
  LogMessage(Part->GetFullPath(), "記録行数が1000000を超えたため記録を停止します。");
  State = jsStopped;
  EndRecording();
  Part->SetChangeFlags(Part->changeFlags | cfAllChanged);
}

// A sender inside the recorded tree that is no recording part is the tree acting on itself (a script,
// a table): its effects follow from what was recorded already.
bool TRecObjData::SenderInsideTarget(const TObj* sender) const {
  return sender && Target->IsSelfOrDescendant(sender) && sender->kind != kindRecording;
}

// --- Writers ---

void TRecObjData::RecordChange(TObj* part, TValData* var, int32_t code, TObj* sender) {
  if (!Recording || !part || part == Part || !Target || !Target->IsSelfOrDescendant(part)) return;
  if ((part->kind == kindRecording || part->kind == kindSound || part->kind == kindExecution) &&
      IsOneOf(code, {1, 15, 17, 54, 103, 131}))
    return;
  if (part == Target && IsOneOf(code, {1, 15, 38, 54})) return;
  if (SenderInsideTarget(sender) && part != Part->parent) return;
  if (var) {
    const JournalValue value = code == 0 ? EncodeVariable(var) : EncodeChangedElements(var);
    if (value == 0) return;
    const int32_t wait = RecorderWait();
    AppendEntry(GetVariableRefId(var), static_cast<int32_t>(kVariableEntry | static_cast<uint32_t>(code)),
                wait, value);
  } else {
    const int32_t stored = code == 6 ? 7 : code == 8 ? 9 : code;
    const int32_t wait = RecorderWait();
    const JournalValue value = EncodeProperty(part, static_cast<uint8_t>(stored), nullptr);
    AppendEntry(GetPartRefId(part), stored == 51 ? 17 : stored, wait, value);
  }
  CheckWordLimit();
}

void TRecObjData::RecordPointer(TObj* board, int32_t x, int32_t y) {
  if (!Recording || State == jsArmed || !board || !Target || !Target->IsSelfOrDescendant(board)) return;
  if (!WhiteboardService().RecordsPointer()) return;
  const int32_t wait = RecorderWait();
  AppendEntry(GetPartRefId(board), 55, wait,
              PackPoint(std::clamp(x, -16384, 16383), std::clamp(y, -16384, 16383)));
  CheckWordLimit();
}

void TRecObjData::RecordPlacementDifferences(TObj* board, TObj* sender) {
  if (!board || board->pagePos == std::floor(board->pagePos)) return;
  const PlacementList* list = board->PageList(board->pageIndex);
  if (!list) return;
  // A recording can end inside RecordChange (the word limit); the list itself is not changed by it.
  for (size_t i = 0; i < list->size(); ++i) {
    const Placement& p = *(*list)[i];
    TObj* part = p.part;
    if (!part) continue;
    if (p.alpha != part->alpha) RecordChange(part, nullptr, 4, sender);
    if (p.x != part->x) RecordChange(part, nullptr, 2, sender);
    if (p.y != part->y) RecordChange(part, nullptr, 3, sender);
    if (p.scaleX != part->scaleX) RecordChange(part, nullptr, 6, sender);
    if (p.scaleY != part->scaleY) RecordChange(part, nullptr, 8, sender);
    if (p.angle != part->angle) RecordChange(part, nullptr, 5, sender);
    if (p.pagePos != part->pagePos) RecordChange(part, nullptr, 1, sender);
  }
}

void TRecObjData::RecordDrawLayer(const TKRDrawDataCache& cache, const TRect& rect, int32_t page,
                                  TObj* sender) {
  if (!Recording || !Target || Target->parent || SenderInsideTarget(sender)) return;
  if (page != Target->pageIndex || InkBase.empty() || !cache.InkPlane() || !cache.changePlane) return;
  if (InkWidth != cache.width || InkHeight != cache.height) ResizeBaseline(cache.width, cache.height);
  auto block = std::make_unique<TRecArrayData>();
  if (block->SetInkChange(this, cache.width, cache.height, rect.left, rect.top, rect.right, rect.bottom,
                          cache.InkPlane(), cache.changePlane, false) == 0)
    return;
  const int32_t wait = RecorderWait();
  AppendEntry(GetPartRefId(Target), 50, wait, AddBlock(std::move(block)));
  CheckWordLimit();
}

void TRecObjData::RecordView(const double view[4], TObj* sender) {
  if (!Recording || !Target || Target->parent || SenderInsideTarget(sender)) return;
  const int32_t wait = RecorderWait();
  AppendEntry(GetPartRefId(Target), 52, wait,
              MakeValue(jvView, AddDoubles({view[0], view[1], view[2], view[3]})));
  HasViewEntries = true;
  CheckWordLimit();
}

}  // namespace quillory
