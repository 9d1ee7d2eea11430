// Scripts at work as text, for traces, run-time error reports and the part-information window: which
// statement ran (its line and source), why it ran, what a variable holds and who refers to it. These
// read the compiled code, the variable tables and the values and change none of them (except a stale
// first-connector index, which `GetReferrersText` forgets).
#pragma once

#include <cstdint>
#include <string>

#include "script/Exec.h"
#include "script/Lexer.h"

namespace quillory {

class TObj;
class TValData;

// `TProgF::GetStatementSource`: "(" line ") " and, with `showText`, `prefix` and the statement's source
// text; "" when `codeOffset` is no statement start of `part`'s code.
std::string GetStatementSource(TObj& part, int32_t codeOffset, bool showText, const std::string& prefix);
// `TProgF::GetExecutionCauseText`: the trace's suffix naming why a statement of `part` ran.
std::string GetExecutionCauseText(TObj& part, ExecOrigin origin, ExecCause cause);
// `TProgF::FormatVariableValue`: one line of the part-information window's variable list. `object` is
// the entry's `TValData` for a user variable, its part for a system variable.
std::string FormatVariableValue(const std::string& name, int32_t flags, TValData* value, TObj* part);
// `TProgF::FormatDouble`: the general text form, with a "." appended when it has none.
std::string FormatDouble(double x);
// `TProgF::GetReferrersText`.
std::string GetReferrersText(TObj& part, int32_t code, TValData* value);
// `TProgF::FindReferrerName` and `TProgF::GetReferenceName`.
std::string FindReferrerName(TObj& part, int32_t code);
std::string GetReferenceName(TObj& part, int32_t code, TObj& other);
// `TProgF::RefersTo`.
bool RefersTo(TObj& part, int32_t code, TValData* value, TObj& other);
// `TProgF::QuoteListItem`.
std::string QuoteListItem(const TokenList& tokens, int32_t index);

}  // namespace quillory
