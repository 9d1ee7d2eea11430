// The lexer of the script language: a script text split into tokens, each with the vocabulary entry
// that says what it is, as the compiler, the error report, the journal's reader and the generators of
// script text read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/Vocabulary.h"

namespace quillory {

class TObj;

// One token: its text as written (a string constant holds its decoded content without the quotes) and
// the table entry it got, which it never owns.
struct Token {
  std::string text;
  const TokenInfo* info = nullptr;
};
using TokenList = std::vector<Token>;

// The message of a string without its closing quote.
inline constexpr std::string_view kUnterminatedString = "文字列が\"で閉じていません。";

// `TProgF::Tokenize`: appends the tokens of `text` (empty: `part`'s own script source) to `tokens` and,
// when `positions` is given, the 1-based byte offset of each token's first byte (a string's opening
// quote) to it. Returns the text's length plus 3, or 0 for an empty text. Never fails: a string without
// its closing quote is reported once, at its token, through `ScriptReport()`, as a compile error for the
// part's source and as a record warning for any other text, and lexing goes on.
int32_t Tokenize(TObj& part, TokenList& tokens, std::vector<int32_t>* positions, std::string_view text);

}  // namespace quillory
