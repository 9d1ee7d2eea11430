#include <string>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Exec.h"
#include "script/Parser.h"
#include "script/Values.h"

namespace quillory {

void TExecDM::PushInt() {
  StackSlot& slot = Push();
  slot.kind = SlotKind::Int;
  slot.i = static_cast<int32_t>(Operand());
}

void TExecDM::PushNumberConstant() {
  const uint32_t index = Operand();
  StackSlot& slot = Push();
  slot.kind = SlotKind::Double;
  slot.d = part_->scriptData.numberConsts[index];
}

void TExecDM::PushStringConstant() {
  const int32_t index = static_cast<int32_t>(Operand());
  StackSlot& slot = Push();
  slot.kind = SlotKind::String;
  if (index < 0)
    slot.text.clear();
  else
    slot.text = part_->scriptData.stringConsts[static_cast<size_t>(index)];
}

void TExecDM::PushReference() {
  const int32_t k = static_cast<int32_t>(Operand());
  StackSlot& slot = Push();
  slot.kind = SlotKind::Reference;
  slot.i = k;
  slot.indexCount = 0;
}

void TExecDM::PushIndexedReference() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::PushElement(bool) { RaiseFault(FaultKind::Other, "not built"); }

void TExecDM::DropValues() {
  const int32_t n = static_cast<int32_t>(Operand());
  height_ = std::max(height_ - n, run_.frame + 1);
}

// Minimal: the first element of a plain user variable.
void TExecDM::ResolveTop() {
  StackSlot& slot = Top();
  if (slot.kind != SlotKind::Reference) {
    if (slot.kind == SlotKind::Range) RaiseFault(FaultKind::Other, "not built");
    return;
  }
  TValData* value = Entry(slot.i).Value();
  if (!value || RefersToPart(Entry(slot.i).code) || slot.indexCount)
    RaiseFault(FaultKind::Other, "not built");
  switch (value->type) {
    case vtDouble:
      slot.kind = SlotKind::Double;
      slot.d = value->doubles[0];
      break;
    case vtInt:
      slot.kind = SlotKind::Int;
      slot.i = value->ints[0];
      break;
    case vtString:
      slot.kind = SlotKind::String;
      slot.text = value->texts[0];
      break;
    default:
      slot.kind = SlotKind::Double;
      slot.d = 0;
      break;
  }
}

void TExecDM::ReadSystemVariable(TObj&, SysVarCode) { RaiseFault(FaultKind::Other, "not built"); }
int32_t TExecDM::SkipOperand(int32_t position) const { return position; }
int32_t TExecDM::GetBlockOffset(int32_t&) { RaiseFault(FaultKind::Other, "not built"); }
int32_t TExecDM::StoreBlock(uint8_t, TValData&, bool, int32_t, int32_t, int32_t) {
  RaiseFault(FaultKind::Other, "not built");
}

// Minimal: an immediate store of a number or text into element 0 of a plain user variable.
void TExecDM::Assign(bool immediate, bool) {
  if (!immediate) RaiseFault(FaultKind::Other, "not built");
  ResolveTop();
  StackSlot& value = Top();
  StackSlot& target = At(height_ - 2);
  const int32_t k = target.i;
  TValData* v = Entry(k).Value();
  if (!v || RefersToPart(Entry(k).code)) RaiseFault(FaultKind::Other, "not built");
  if (v->type == vtUntyped) ChangeType(*v, value.kind == SlotKind::String ? vtString : vtDouble, this);
  bool changed = false;
  switch (v->type) {
    case vtDouble: {
      const double x = value.kind == SlotKind::Int ? value.i : value.d;
      changed = v->doubles[0] != x;
      v->doubles[0] = x;
      break;
    }
    case vtInt: {
      const int32_t x = value.kind == SlotKind::Int ? value.i : ClampedInt(value.d);
      changed = v->ints[0] != x;
      v->ints[0] = x;
      break;
    }
    case vtString:
      changed = v->texts[0] != value.text;
      v->texts[0] = value.text;
      break;
    default:
      break;
  }
  std::swap(target, value);
  --height_;
  if (!changed) return;
  if (!(Entry(k).code & kEntryChanged)) v->notifyFlags = 0;
  MarkChanged(k);
  v->notifyFlags |= 1;
}

void TExecDM::AssignElement(bool) { RaiseFault(FaultKind::Other, "not built"); }

void TExecDM::MarkChanged(int32_t k) {
  VariableEntry& entry = Entry(k);
  if (entry.code & kEntryChanged) return;
  if (changeCount_ >= kChangeListSize) RaiseFault(FaultKind::StackLimit);
  entry.code |= kEntryChanged;
  changes_[changeCount_++] = k;
}

}  // namespace quillory
