// Scripts of documents that older versions wrote, rewritten in place into today's language when such a
// document is opened, before its first compile: old names of system variables, the word GET and ":="
// for "#" and "#=", and "+" that joined a string constant for "!!".
// The document opener chooses the rewrites by the container's version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillory {

class TObj;

// `TProgF::ConvertOldSystemVariableNames`: in the scripts of `part` and its descendants every old name
// of a system variable ("@POSX", "@pageno" ...) becomes today's ("@X", "@P" ...), wherever it stands,
// also inside longer names, string constants and comments; letters compare without regard to case.
void ConvertOldSystemVariableNames(TObj& part);

// `TProgF::ConvertOldOperators`: in the scripts of `part` and its descendants the word GET (letters of
// any case, a lexer delimiter or the text's end on each side) becomes "#", and every ":=" becomes "#=".
void ConvertOldOperators(TObj& part);

// `TProgF::ConvertOldStringConcat`: in the scripts of `part` and its descendants every binary "+" next to
// a string constant becomes "!!", today's operator that joins texts (two operands in a row would not
// compile). With `ask` the user is asked first, with the root part's name, once for a part and the
// descendants below it that have such a "+". Returns 1, or -1 when the user declined; declining changes
// nothing more anywhere.
int32_t ConvertOldStringConcat(TObj& part, bool ask);

// The text rewrites of one script, as the operations above apply them to every part; texts need not be
// valid UTF-8, and bytes other than the rewritten ASCII ones are kept as they are.
std::string RenameOldSystemVariables(std::string_view source);
std::string ReplaceOldOperators(std::string_view source);

}  // namespace quillory
