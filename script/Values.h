// Script variables at work: the operations of the script language on the values of board/Valdata
// (`TValData`): type conversion, resizing and automatic growth, assignment from other values and from
// part properties, the commit of deferred stores, and telling watchers and connector nets of a change.
// The value keeps its data in board/Valdata; these operations keep its invariants (both copies of the
// elements hold the element count, which is the product of the counted dimensions).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "board/Valdata.h"
#include "script/Services.h"

namespace quillory {

class TExecDM;
class TObj;

// --- Double to int32: each caller family has its own rule ---
// Stores and value conversions: truncation toward zero, clamped to the int32 range; NaN gives INT32_MIN.
int32_t ClampedInt(double v);
// Operators: the low 32 bits of the 64-bit truncation; 0 when the double has none (NaN, |v| >= 2^63).
int32_t WrappedInt(double v);
// Indices and counts: the truncation toward zero; none when it does not fit an int32 (NaN included),
// which the caller reports as an arithmetic error.
std::optional<int32_t> TruncatedInt(double v);

// --- Elements ---
// Converts every element of both copies to `type` (untyped frees them). Nothing changes when the type is
// fixed or already `type`. Returns true when a text did not read back as the same text (lossy). When
// the new arrays cannot be allocated, reports run-time error 2 with `interp` as context, leaves the
// value as it was and returns false.
bool ChangeType(TValData& value, uint8_t type, TExecDM* interp);
// Sets the dimension count to |n|; when it changed, resizes to {1, 1, 1, 1}.
void SetDims(TValData& value, int32_t n);
// New sizes for the counted dimensions (a size below 1 counts as 1); a queued value leaves the queue.
// New elements are 0 or empty. More than 100,000,000 elements, or an allocation failure, reports
// run-time error 2 with `interp` as context and leaves one 0 or empty element with all dimensions 1.
void Resize(TValData& value, const std::array<int32_t, 4>& dims, TExecDM* interp);
// Changes the last dimension so that the element count reaches `target` (0 counts as 1), never beyond
// 1000 elements; new elements repeat the last old one. True whenever the target differed from the
// element count of a value with dimensions. A value whose leading dimensions already hold more than
// 1000 elements is left unchanged (false). An allocation failure reports run-time error 2 and leaves
// one element, as `Resize` does.
bool Grow(TValData& value, int32_t target, TExecDM* interp);

// --- Assignment (each notifies the watchers with `cause` when an element changed) ---
// Copies the source's elements, converted to this value's type; a shorter source repeats its last
// element. An auto-size value first grows to the source's element count; a value of another type
// first takes the source's type unless its type is fixed.
void Assign(TValData& value, const TValData& source, ExecCause cause);
// Takes the property `code` of `part`: a number into element 0 (one-dimensional, Double), a text into
// element 0, a text of lines or the data lines ("@d") into one text per line.
void AssignFromPart(TValData& value, TObj& part, SysVarCode code, ExecCause cause);
// Sets every element to 0 or the empty text (to 1 or "1" for cause 101, a recording part's pulse); an
// auto-size value first shrinks to one element. The board model calls it `FillAll`.
void Clear(TValData& value, ExecCause cause);

// --- Deferred stores and notification ---
// Moves the pending elements into the values: a single element always, more elements only where
// marked (the marks are then all cleared). True when an element changed.
bool CommitPending(TValData& value);
// Runs the watchers' statements in list order (a watcher whose part lost its code is dropped), then
// passes the value along the connectors linked to it unless it is an equation variable. Cause 200
// (compiled or updated) tells nobody.
void NotifyChanged(TValData& value, ExecCause cause);

// --- Questions ---
// The variable's name in its owner's variable table; "" when not found.
std::string GetName(const TValData& value);
// The first element as a number: a text by its leading decimal number; 0 for an untyped value.
double AsDouble(const TValData& value);
// The text form of the first element; false for an untyped value.
bool ValueText(const TValData& value, std::string& text);

}  // namespace quillory
