// Expression compilation: a statement's tokens reordered into postfix order by the vocabulary's
// precedences, and the postfix list turned into code words of the part's compiled code, with operand
// counts, assignment targets and function arities checked on a compile-time stack.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/Lexer.h"

namespace quillory {

class TObj;

// One postfix item. A bracket marker has the text "(" or "[" and stands before a function's arguments
// or an array's subscripts; an empty text with the "#" entry marks where an unwatched operand begins; an
// item with the ":" entry and the text ")" ends a conditional expression.
struct PostfixItem {
  std::string text;
  const TokenInfo* info = nullptr;
};

// The postfix list of one statement with, per item, the number of the source token it came from, so
// faults found while emitting code are reported at the token the reader wrote.
struct PostfixList {
  std::vector<PostfixItem> items;
  std::vector<int32_t> sourceTokens;
};

// What the statement layer lends an expression: its variable-table look-up and the compile's error flag.
struct ExpressionScope {
  // `TProgF::FindTableEntry`: the variable index (first item of its pair, so twice the entry's place in
  // `ScriptData::variables`) of a written name in the part's variable table; -1 none.
  std::function<int32_t(std::string_view)> findTableEntry;
  // Set by every reported fault; once set, `EmitExpression` emits nothing.
  bool compileError = false;
};

// `TProgF::ToPostfix`: converts the statement starting at token `first` of `tokens` into `out` (cleared
// first). Returns the number of tokens used, a closing ";", "if" or "else" included, "{" and "}" not.
// Unbalanced brackets and a ":" without its "?" are reported to `ScriptReport()`; conversion goes on.
int32_t ToPostfix(TObj& part, const TokenList& tokens, PostfixList& out, int32_t first,
                  ExpressionScope& scope);

// `TProgF::EmitExpression`: appends the code of `postfix` to `code`, its constants to the part's number
// and string constants, and the variable indices it reads without "#" to `watch` (no repeats). Returns
// the number of values left on the stack. Stops at its first fault, reported to `ScriptReport()`;
// the words appended so far stay.
int32_t EmitExpression(const PostfixList& postfix, TObj& part, std::vector<uint32_t>& code,
                       std::vector<int32_t>& watch, ExpressionScope& scope);

}  // namespace quillory
