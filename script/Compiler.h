// The compile driver: a part's script through the lexer and both passes into code, its connectors kept
// linked, its statements run once; the board's compile-error list and a recording part's message list;
// recompiling the parts that depend on a part; the part-information window's position look-ups; and
// the run-time error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/Lexer.h"
#include "script/Reports.h"

namespace quillory {

class TExecDM;
class TObj;
class TValData;
struct CompileReport;

// The codes of run-time errors; the raiser makes the text.
enum class RunErrorCode : int32_t {
  DivisionByZero = 1,
  ArrayDeclaration = 2,
  Unsolvable = 3,
  RunTime = 4,
  TimeOut = 5,
  StackOverflow = 6,
  UnknownSet = 7,
  UnknownGet = 8,
  RecordingPlayback = 11,
};

// What the compiler keeps between its operations (one instance, user-interface thread).
struct CompileState {
  bool compileError = false;        // set by every reported fault; stops `RunPartCode`
  std::string compileTime;          // "%2d:%02d:%02d" of the last compile's start
  std::vector<int32_t> postfixMap;  // the current statement's postfix items' source tokens
  std::string referenceError;       // left by `ResolveReference` when a named part is missing
  // The last text tokenized for a look-up, with array names marked, and its token positions.
  std::string lookupText;
  TokenList lookupTokens;
  std::vector<int32_t> lookupPositions;
  int32_t errorDepth = 0;    // `AddCompileError` re-entry
  int32_t warningDepth = 0;  // `AddRecordWarning` re-entry
  // --- Compile driver ---
  std::vector<TObj*> compiling;     // the parts whose compile is under way, outermost first
  std::vector<TObj*> deferred;      // of those, the ones asked to compile again once their compile ends
  CompileReport* report = nullptr;  // the error lines of the innermost compile under way
};
CompileState& TheCompileState();
// The look-up cache brought up to date for `text` (`part`'s source when empty): tokenized, with array
// names marked, only when it differs from the cached text.
const CompileState& LookupTokens(TObj& part, const std::string& text);

// `TProgF::CompilePart`.
void CompilePart(TObj& part, bool run);
// The compiler's own recompile of another part: no run, the caller's compile-error flag kept; a part
// whose compile is under way further up is compiled once that compile ends.
void CompileAgain(TObj& part);
// `TProgF::RunPartCode`: every statement with cause 200, the children's first when asked.
void RunPartCode(TObj& part, bool childrenFirst);
// `TProgF::CompilePartTree`.
void CompilePartTree(TObj& part, bool run);
// `TProgF::ClearCompileErrors`.
void ClearCompileErrors(TObj& part, bool withDescendants);
// `TProgF::AddCompileError`: token numbers from 1000000 on are postfix positions of the current statement.
// A part keeps at most `kMaxErrorLines` lines and then one "…" line; later errors only set the flag. A
// compile reads the part's source once for all its lines, so a script full of errors costs time linear
// in its length.
inline constexpr size_t kMaxErrorLines = 100;
void AddCompileError(TObj& part, int32_t token, const std::string& message);
// `TProgF::AddRecordWarning`.
void AddRecordWarning(TObj& part, const std::string& text, int32_t token, const std::string& message,
                      int32_t tokenLength);
// `TProgF::DetachPartFromVariables`.
void DetachPartFromVariables(TObj& part);
// `TProgF::ClearReferenceEntries`.
void ClearReferenceEntries(TObj& part);
// `TProgF::RecompileDependants`.
void RecompileDependants(TObj& part);
// `TProgF::CollectRebindParts`: the parts whose bindings `part`'s new variable `name` changes.
void CollectRebindParts(TObj& part, const std::string& name, TValData& value, std::vector<TObj*>& parts);
// The part-information window's look-ups in `part`'s source.
int32_t GetTokenLengthAt(TObj& part, int32_t position);
int32_t FindNameInSource(TObj& part, std::string_view name, int32_t position, int32_t& length);
int32_t FindIfCondition(TObj& part, int32_t n, int32_t& length);
// `TProgF::ReportRunTimeError`.
void ReportRunTimeError(TExecDM* interp, TObj* part, RunErrorCode code, const std::string& text);

}  // namespace quillory
