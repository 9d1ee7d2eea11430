#include <cmath>
#include <utility>

#include "script/Exec.h"

namespace quillory {

void RaiseFault(FaultKind kind, std::string message) { throw ExecFault{kind, std::move(message)}; }

double Finite(double result) {
  if (std::isinf(result)) RaiseFault(FaultKind::Overflow);
  if (std::isnan(result)) RaiseFault(FaultKind::InvalidOperation);
  return result;
}

void TExecDM::TopToInt() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::TopToDouble() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::TopToString() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::TopTwoToString() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::TopTwoToInt() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::TextAndDouble() { RaiseFault(FaultKind::Other, "not built"); }
bool TExecDM::PrepareComparison() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::Unary(int32_t) { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::Compare(int32_t) { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::Accumulate(int32_t) { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::RangeColon() { RaiseFault(FaultKind::Other, "not built"); }
void TExecDM::Print() { RaiseFault(FaultKind::Other, "not built"); }
bool TExecDM::AdaptVariableType(TValData&, const StackSlot&) { RaiseFault(FaultKind::Other, "not built"); }
bool TExecDM::Truth(const StackSlot&) { RaiseFault(FaultKind::Other, "not built"); }

// Minimal: numbers only.
void TExecDM::TopTwoToDouble() {
  ResolveTop();
  StackSlot& right = Top();
  if (right.kind == SlotKind::Int) right.d = right.i;
  right.kind = SlotKind::Double;
  --height_;
  ResolveTop();
  StackSlot& left = Top();
  if (left.kind == SlotKind::Int) left.d = left.i;
  left.kind = SlotKind::Double;
  ++height_;
}

// Minimal: "+" only.
void TExecDM::Binary(int32_t code) {
  if (code != 116 && code != 26) RaiseFault(FaultKind::Other, "not built");
  TopTwoToDouble();
  const double right = Top().d;
  --height_;
  Top().d = Finite(Top().d + right);
}

}  // namespace quillory
