// The value-change queue: variables stored with "#=" wait here for the next run step, which commits them
// all and then notifies their watchers, one hop per step.
#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Services.h"
#include "run/Simmain.h"
#include "script/Values.h"

namespace quillory {

void TSimMainF::QueueChangedValue(TValData& value) {
  int32_t& count = queue.count;
  TValData** slots = queue.entries.get();
  if (value.queueSlot >= 0 && value.queueSlot < count && slots[value.queueSlot] == &value) return;
  if (count < ValueChangeQueue::kMaxCount) {
    value.queueSlot = count;
    slots[count++] = &value;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i] == nullptr) {
      slots[i] = &value;
      value.queueSlot = i;
      return;
    }
  }
  // No slot is free: the change takes effect now rather than being lost with a flag that would keep the
  // value out of the queue for good.
  value.queued = false;
  value.queueSlot = ValueChangeQueue::kNoSlot;
  if (CommitPending(value)) NotifyChanged(value, ExecCause::Deferred);
}

void TSimMainF::DequeueChangedValue(TValData& value) {
  if (drainAt >= 0) ForgetDrainedValue(value);
  int32_t& count = queue.count;
  const int32_t slot = value.queueSlot;
  if (count == 0 || !value.queued || slot < 0 || slot >= count || queue.entries[slot] != &value) return;
  queue.entries[slot] = nullptr;
  value.queued = false;
  value.queueSlot = ValueChangeQueue::kNoSlot;
  if (slot == count - 1) --count;
}

void TSimMainF::ForgetDrainedValue(TValData& value) {
  TValData** scratch = queue.scratch.get();
  const int32_t at = value.queueSlot - kDrainSlot;
  if (at >= 0 && at < drainTaken) {
    if (scratch[at] == &value) scratch[at] = nullptr;
    value.queueSlot = ValueChangeQueue::kNoSlot;
    return;
  }
  // Queued again by a watcher of this drain: its slot index names the new slot, so it is looked for.
  if (!value.queued) return;
  for (int32_t i = drainAt + 1; i < drainTaken; ++i)
    if (scratch[i] == &value) scratch[i] = nullptr;
}

void TSimMainF::PurgeChangedValue(TValData& value) {
  for (int32_t i = 0; i < queue.count; ++i) {
    if (queue.entries[i] != &value) continue;
    queue.entries[i] = nullptr;
    value.queued = false;
    if (i == queue.count - 1) --queue.count;
  }
}

void TSimMainF::DrainChangedValues() {
  JournalService().Tick();
  if (queue.count == 0) return;
  TValData** slots = queue.entries.get();
  TValData** scratch = queue.scratch.get();
  int32_t taken = 0;
  for (int32_t i = 0; i < queue.count; ++i) {
    TValData* v = slots[i];
    if (v == nullptr || !v->queued) continue;
    v->queued = false;
    v->queueSlot = ValueChangeQueue::kNoSlot;
    scratch[taken++] = v;
  }
  queue.count = 0;
  // Every commit of the step comes before the first notification, so each watcher sees all the values
  // changed in the previous step.
  int32_t kept = 0;
  for (int32_t i = 0; i < taken; ++i) {
    TValData* v = scratch[i];
    if (!CommitPending(*v)) continue;
    v->queueSlot = kDrainSlot + kept;
    scratch[kept++] = v;
  }
  drainTaken = kept;
  for (drainAt = 0; drainAt < drainTaken; ++drainAt) {
    TValData* v = scratch[drainAt];
    if (v == nullptr) continue;  // destroyed by an earlier watcher
    if (v->queueSlot == kDrainSlot + drainAt) v->queueSlot = ValueChangeQueue::kNoSlot;
    NotifyChanged(*v, ExecCause::Deferred);
  }
  drainAt = -1;
  drainTaken = 0;
}

void TSimMainF::CollectQueuedValues(TObj* part) {
  if (part == nullptr) {
    queue.count = 0;
    if (runningRoot) CollectQueuedValues(runningRoot);
    return;
  }
  for (const VariableEntry& entry : part->scriptData.variables) {
    TValData* v = entry.Value();
    if (!IsUserVariable(entry.code) || v == nullptr || !v->queued ||
        queue.count >= ValueChangeQueue::kMaxCount)
      continue;
    v->queueSlot = queue.count;
    queue.entries[queue.count++] = v;
  }
  for (auto& child : part->children) CollectQueuedValues(child.get());
}

}  // namespace quillory
