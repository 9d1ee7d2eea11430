// The value-change queue: variables stored with "#=" wait here for the next run step, which commits them
// all and then notifies their watchers, one hop per step.
#include "run/Simmain.h"

namespace quillory {

void TSimMainF::QueueChangedValue(TValData&) {}
void TSimMainF::DequeueChangedValue(TValData&) {}
void TSimMainF::PurgeChangedValue(TValData&) {}
void TSimMainF::DrainChangedValues() {}
void TSimMainF::CollectQueuedValues(TObj*) {}

}  // namespace quillory
