// The two compiler passes over a part's tokens: the first builds the part's variable table (its own
// variables and the references to other parts' variables), the second turns every statement into code
// words, guarded inside "if" and "else" blocks, and binds it to the variables it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/Lexer.h"

namespace quillory {

class TObj;

// The reference kind of a variable-table entry: how its name was written.
enum class RefKind : int32_t {
  Own = 1,        // x (also @@x in a part without a parent)
  OwnSystem = 2,  // @x
  Child = 3,      // part@x
  Parent = 4,     // @@x
  Sibling = 5,    // @part@x
};

// The flags word of a variable-table entry (`VariableEntry::code`): bits 0-7 the value type (0 double,
// 1 int, 2 string, `kEntryTypeUnset` for a system variable and for an own variable not defined in this
// compile), bits 8-19 the `SysVarCode`, bits 20-23 the `RefKind`, and the marks below.
inline constexpr int32_t kEntryTypeMask = 0xFF;
inline constexpr int32_t kEntryTypeUnset = 9;
inline constexpr int32_t kEntryImplicit = 1 << 24;    // exists because another part refers to it
inline constexpr int32_t kEntryAssigned = 1 << 27;    // some statement assigns it
inline constexpr int32_t kEntryMentioned = 1 << 28;   // named in the current compile
inline constexpr int32_t kEntryChanged = 1 << 29;     // set and cleared by the interpreter
inline constexpr int32_t kEntryRegistered = 1 << 30;  // its watchers or event bindings exist
// Every compile starts by clearing bits 25-31.
inline constexpr int32_t kEntryCompileMarks = static_cast<int32_t>(0xFE000000u);

constexpr int32_t EntrySysCode(int32_t flags) { return (flags >> 8) & 0xFFF; }
constexpr RefKind EntryRefKind(int32_t flags) { return static_cast<RefKind>((flags >> 20) & 0xF); }

// Guard words of a statement inside "if"/"else" blocks (43, count, entries); empty for none.
using GuardWords = std::vector<uint32_t>;

// A written variable form taken apart: "@" alone (own system variable with an empty name), "@@n"
// (parent; own in a part without a parent), "@q@n" (sibling), "@n" (own system), "q@n" (child), n (own).
struct WrittenName {
  RefKind kind = RefKind::Own;
  std::string qualifier;  // the part name before the last "@" (child and sibling), else empty
  std::string name;       // untrimmed
};
WrittenName SplitWrittenName(const TObj& part, std::string_view written);

// `TProgF::CheckTokenSequence`: reports bad neighbouring tokens; with `report` off the first fault only
// sets the compile-error flag. Returns false when a fault was found.
bool CheckTokenSequence(TObj& part, const TokenList& tokens, bool report);
// `TProgF::CollectIfConditions`: the text of every "if" condition, once per occurrence.
void CollectIfConditions(const TokenList& tokens, std::vector<std::string>& conditions);
// `TProgF::BuildVariableTable`: the first pass; marks every name followed by "[" an array name.
void BuildVariableTable(TObj& part, TokenList& tokens, const std::vector<std::string>& conditions);
// `TProgF::GenerateCode`: the second pass; a token is replaced for a while and put back.
void GenerateCode(TObj& part, TokenList& tokens);
// `TProgF::CompileStatement`: one statement from token `first`; returns the number of tokens used.
int32_t CompileStatement(TObj& part, TokenList& tokens, int32_t first, std::vector<int32_t>& watch,
                         const GuardWords& guard);
// Ends the statement whose word 0 is at `start` and whose operations begin at `body` (after its guard):
// appends its end and the position word of token `first` and writes its length, with `headerBits`, into
// its header. Once the compile has failed the operations are dropped, so that a statement of a failed
// compile is its frame alone and everything the compiler emits passes the check of stored code.
void EndStatement(std::vector<uint32_t>& code, size_t start, size_t body, int32_t first, uint32_t headerBits);
// `TProgF::IsEquationStatement`.
bool IsEquationStatement(const TokenList& tokens, int32_t first);
// `TProgF::ParseArrayDims`: the dimensions written from the "[" at `firstBracket`; negative when the
// last is open, -1 after a reported fault.
int32_t ParseArrayDims(TObj& part, const TokenList& tokens, int32_t firstBracket);
// `TProgF::FindTableEntry`: the index (first item, always even) of the entry a written name names; -1.
int32_t FindTableEntry(const TObj& part, std::string_view written);
// `TProgF::MarkArrayNames`: every token followed by "[" becomes an array name.
void MarkArrayNames(TokenList& tokens);

// `TProgF::CompileEquation` (script/Equation.cpp): the equation statement from token `first`, with its
// equation block when `makeBlock`; returns the number of tokens used.
int32_t CompileEquation(TObj& part, TokenList& tokens, std::vector<int32_t>& watch, int32_t first,
                        const GuardWords& guard, bool makeBlock);

}  // namespace quillory
