/*
 * Turns the infix tokens of one statement into postfix order and then emits code words from that
 * list. PostfixBuilder passes tokens through an operator stack and notes the source token of each
 * postfix item, so that a later fault can be reported where it was written. CodeEmitter walks the
 * items over a stack that models the values present at run time, and patches words already emitted
 * once a read proves to be an assignment target or a skip distance is known. Both report through
 * the ExpressionScope, whose compileError, once set, keeps emission from starting.
 */
#include "script/Postfix.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "script/Reports.h"

namespace quillory {
namespace {

using K = TokenKind;

// Errors found while emitting code name a postfix position above this base.
constexpr int32_t kPostfixBase = 1000000;
// The test comes before the new "(" is counted and uses ">", so 1024 can be open at once: with
// 1023 open the next is still taken, with 1024 it is reported.
constexpr int32_t kMaxOpenParens = 1023;
// Compared with the modelled stack, markers included, after each postfix item. Reaching 256 fails,
// so an expression may hold 255 entries between items.
constexpr size_t kMaxStack = 256;
// A pending "?" and an end of a condition give way to operators binding no tighter than this.
constexpr int32_t kConditionPrecedence = 18;
// Lower numbers bind tighter. A "?" first sends the operators on top with a precedence up to 14 to
// the output, as part of its condition. An earlier end of condition counts as 18 and stays, so a
// second "?" after a ":" nests in the false branch.
constexpr int32_t kQuestionPrecedence = 15;
// The same bit as kEntryAssigned in script/Parser.h, one of the marks cleared at the start of
// every compile; the two have to change together.
constexpr uint32_t kTargetMark = 1u << 27;

// The flag set here stops CodeEmitter::Run before its first item. The builder itself goes on after
// a report, so one statement can give several messages.
void Report(TObj& part, ExpressionScope& scope, int32_t token, const std::string& message) {
  ScriptReport().AddCompileError(part, token, message);
  scope.compileError = true;
}

bool IsCallKind(K kind) { return kind == K::UserCall || kind == K::BuiltIn || kind == K::PartFunction; }
bool IsUnary(K kind) {
  return kind == K::UnaryPlus || kind == K::UnaryMinus || kind == K::Not || kind == K::BitNot ||
         kind == K::Print;
}
bool IsAssignment(K kind) { return kind == K::Assign || kind == K::CompoundAssign; }

// An item of the operator stack.
struct StackOp {
  // PendingQuestion is a "?" waiting for its ":", which replaces it by EndOfCondition, waiting in
  // turn for the false branch to end. Either one leaves the stack as a ")" item of the Colon kind.
  enum class Role : uint8_t { Plain, PendingQuestion, EndOfCondition };
  std::string text;
  const TokenInfo* info = nullptr;
  int32_t token = 0;
  Role role = Role::Plain;
  bool opensArguments = false;  // a "(" right after a function

  bool IsOpenParen() const { return role == Role::Plain && info->kind == K::OpenParen; }
  bool IsOpenBracket() const { return role == Role::Plain && info->kind == K::OpenBracket; }
  int32_t Precedence() const { return role == Role::Plain ? info->precedence : kConditionPrecedence; }
};

// Grouping parentheses vanish in the result, while calls and subscripts keep one opening item as a
// marker: f(x, y) becomes ( x y f and a[1][2] becomes [ 1 2 a.
class PostfixBuilder {
 public:
  PostfixBuilder(TObj& part, const TokenList& tokens, PostfixList& out, ExpressionScope& scope)
      : part_(part), tokens_(tokens), out_(out), scope_(scope) {}

  int32_t Run(int32_t first);

 private:
  void Output(std::string text, const TokenInfo* info, int32_t token) {
    out_.items.push_back({std::move(text), info});
    out_.sourceTokens.push_back(token);
  }
  // A pending "?" leaves the stack as the end of a condition without ":".
  void PopToOutput() {
    StackOp op = std::move(ops_.back());
    ops_.pop_back();
    // Keeps openParens_ equal to the number of "(" on the stack; CloseParen relies on it to know
    // whether one is left to match.
    if (op.IsOpenParen()) --openParens_;
    if (op.role == StackOp::Role::Plain) {
      Output(std::move(op.text), op.info, op.token);
    } else {
      Output(")", colon_, op.token);
    }
  }
  void Push(const Token& token, int32_t number, StackOp::Role role = StackOp::Role::Plain) {
    ops_.push_back({token.text, token.info, number, role, false});
  }
  bool NextIs(int32_t at, K kind) const {
    return at + 1 < static_cast<int32_t>(tokens_.size()) && tokens_[at + 1].info->kind == kind;
  }
  void CloseParen(int32_t at);
  void CloseBracket(int32_t at);
  bool SeparatesArguments() const;
  void Question(const Token& token, int32_t at);
  void Colon(const Token& token, int32_t at);
  void Operator(const Token& token, int32_t at);

  TObj& part_;
  const TokenList& tokens_;
  PostfixList& out_;
  ExpressionScope& scope_;
  const TokenInfo* colon_ = &TheProgF().EntryOf(K::Colon);
  std::vector<StackOp> ops_;
  int32_t openParens_ = 0;
};

// Returns how many tokens the statement took. A closing ";" and an "if" or "else" are counted, a
// brace is left to the caller: from first = 0, "a;" gives 2 and "a }" gives 1.
int32_t PostfixBuilder::Run(int32_t first) {
  out_.items.clear();
  out_.sourceTokens.clear();
  const auto count = static_cast<int32_t>(tokens_.size());
  int32_t at = first;
  std::optional<int32_t> ender;  // the ";", "{" or "}" that ended the statement
  for (; at < count; ++at) {
    const Token& token = tokens_[at];
    const K kind = token.info->kind;
    if (kind == K::Semicolon || kind == K::OpenBrace || kind == K::CloseBrace) {
      ender = at;
      if (kind == K::Semicolon) ++at;
      break;
    }
    if (kind == K::If || kind == K::Else) {
      ++at;
      break;
    }
    if (kind == K::ArrayName) {
      if (NextIs(at, K::OpenBracket)) {
        Push(token, at);
        // Written once, ahead of all subscripts, as the marker down to which CodeEmitter counts
        // them. The brackets themselves go only onto the operator stack.
        Output("[", tokens_[at + 1].info, at);
      } else {
        Output(token.text, token.info, at);
      }
    } else if (IsCallKind(kind)) {
      Push(token, at);
      // Marks where the arguments begin; the number of values above it later selects the overload
      // or the argument variables.
      if (NextIs(at, K::OpenParen)) Output("(", tokens_[at + 1].info, at);
    } else if (kind == K::OpenParen) {
      if (openParens_ > kMaxOpenParens) {
        Report(part_, scope_, at, "'('の数が多すぎます。");
        continue;
      }
      Push(token, at);
      // Lets SeparatesArguments tell a comma between arguments, which is dropped, from a comma
      // operator inside grouping parentheses.
      ops_.back().opensArguments = at > 0 && IsCallKind(tokens_[at - 1].info->kind);
      ++openParens_;
    } else if (kind == K::OpenBracket || IsUnary(kind)) {
      // Whatever is on the stack still waits for the operand that starts here, so nothing is
      // popped first.
      Push(token, at);
    } else if (kind == K::NoWatch) {
      Push(token, at);
      // The item with empty text opens the unwatched stretch, and the token itself closes it when
      // it is popped like an operator: "#x" gives the empty item, x, "#".
      Output("", token.info, at);
    } else if (kind == K::CloseParen) {
      CloseParen(at);
    } else if (kind == K::CloseBracket) {
      CloseBracket(at);
    } else if (kind == K::Comma && SeparatesArguments()) {
      while (!ops_.back().IsOpenParen()) PopToOutput();
    } else if (kind == K::Question) {
      Question(token, at);
    } else if (kind == K::Colon) {
      Colon(token, at);
    } else if (static_cast<int>(kind) >= static_cast<int>(K::Assign)) {
      // Depends on the order of TokenKind: kinds from Assign on that no branch above took are
      // operators with a precedence. CodeEmitter::Item uses the same boundary.
      Operator(token, at);
    } else {
      Output(token.text, token.info, at);
    }
  }
  const int32_t reportAt = ender ? *ender : count - 1;
  // The end of the statement closes everything still waiting. Unmatched brackets are reported and
  // popped like the rest, and a pending "?" turns into its end of condition, so "c ? a" comes out
  // as c ? a ).
  while (!ops_.empty()) {
    if (ops_.back().IsOpenParen()) Report(part_, scope_, reportAt, "対応する')'がありません。");
    if (ops_.back().IsOpenBracket()) Report(part_, scope_, reportAt, "対応する']'がありません。");
    PopToOutput();
  }
  return at - first;
}

void PostfixBuilder::CloseParen(int32_t at) {
  if (openParens_ == 0) {
    Report(part_, scope_, at, "対応する'('がありません。");
    return;
  }
  while (!ops_.empty() && !ops_.back().IsOpenParen()) {
    if (ops_.back().IsOpenBracket()) Report(part_, scope_, at, "対応する']'がありません。");
    PopToOutput();
  }
  if (ops_.empty()) {
    Report(part_, scope_, at, "対応する'('がありません。");
    return;
  }
  // The "(" goes without any output. A function name below it stays on the stack and is popped
  // later by precedence or at the end of the statement.
  ops_.pop_back();
  --openParens_;
}

// A bracket of the other kind still open inside the pair is unmatched, as one left at the statement's end.
void PostfixBuilder::CloseBracket(int32_t at) {
  while (!ops_.empty() && !ops_.back().IsOpenBracket()) {
    if (ops_.back().IsOpenParen()) Report(part_, scope_, at, "対応する')'がありません。");
    PopToOutput();
  }
  if (ops_.empty()) {
    Report(part_, scope_, at, "対応する'['がありません。");
    return;
  }
  ops_.pop_back();
  // The array name waits below its "[" until its last subscript is closed.
  if (!NextIs(at, K::OpenBracket) && !ops_.empty()) PopToOutput();
}

// The innermost open bracket is the "(" of a function's arguments.
bool PostfixBuilder::SeparatesArguments() const {
  // Passes over operators down to the nearest opening bracket. In f((a, b)) that is the inner
  // grouping "(", and in a[i, j] it is the "[", so the comma is an operator in both.
  for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
    if (it->IsOpenParen()) return it->opensArguments;
    if (it->IsOpenBracket()) return false;
  }
  return false;
}

void PostfixBuilder::Question(const Token& token, int32_t at) {
  while (!ops_.empty() && ops_.back().role != StackOp::Role::PendingQuestion &&
         ops_.back().Precedence() < kQuestionPrecedence) {
    PopToOutput();
  }
  Output(token.text, token.info, at);
  Push(token, at, StackOp::Role::PendingQuestion);
}

// Operators of the true branch and finished inner conditionals go out first: "a ? b ? c : d : e"
// becomes a ? b ? c : d ) : e ). An open bracket stops the search, so a ":" cannot pair with a "?"
// outside its own brackets.
void PostfixBuilder::Colon(const Token& token, int32_t at) {
  while (!ops_.empty() && ops_.back().role != StackOp::Role::PendingQuestion && !ops_.back().IsOpenParen() &&
         !ops_.back().IsOpenBracket()) {
    PopToOutput();
  }
  if (ops_.empty() || ops_.back().role != StackOp::Role::PendingQuestion) {
    Report(part_, scope_, at, "'：'に対応する'？'がありません。");
    return;
  }
  ops_.pop_back();
  // The text has to differ from ":", since both items carry the Colon kind and CodeEmitter::Item
  // tells them apart by text alone.
  ops_.push_back({")", token.info, at, StackOp::Role::EndOfCondition, false});
  Output(token.text, token.info, at);
}

void PostfixBuilder::Operator(const Token& token, int32_t at) {
  const int32_t precedence = token.info->precedence;
  // At equal precedence the operator on the stack goes out first, which groups a - b - c from the
  // left. Assignments are the exception: a = b = 1 keeps both on the stack and comes out as a b 1
  // = =.
  const bool pushNow = ops_.empty() || ops_.back().IsOpenParen() ||
                       ops_.back().role == StackOp::Role::PendingQuestion ||
                       precedence < ops_.back().Precedence() ||
                       (IsAssignment(token.info->kind) && ops_.back().Precedence() >= precedence);
  if (!pushNow) {
    while (!ops_.empty() && ops_.back().Precedence() <= precedence) PopToOutput();
  }
  Push(token, at);
}

// --- code ---

class CodeEmitter {
 public:
  // Words are appended to `code`, and the positions kept in entries and conditions are indices
  // into that whole vector, not offsets from the start of this expression.
  CodeEmitter(const PostfixList& postfix, TObj& part, std::vector<uint32_t>& code, ExpressionScope& scope)
      : postfix_(postfix), part_(part), data_(part.scriptData), code_(code), scope_(scope) {}

  // Emits the whole list; false at the first fault.
  bool Run();
  int32_t Depth() const { return static_cast<int32_t>(stack_.size()); }
  // The variables read without "#", in order of first reading.
  std::vector<int32_t> Watched() const;

 private:
  // Only a Variable can be assigned. A Marker stands for the opening item of a call or subscript
  // and limits what operators and argument counts can reach.
  enum class Sort : uint8_t { Value, Variable, Constant, Marker };
  struct Entry {
    Sort sort;
    int32_t codeAt;    // the entry's first word; -1 outside the code (constants, markers)
    int32_t watchAt;   // its place in the watch list; -1 not watched
    int32_t variable;  // table index of a variable
    int32_t position;  // postfix position
  };
  // A "?" whose ":" or end is still to come.
  struct Condition {
    // The stack depth once the condition's value is taken; a branch that has left its one value
    // stands exactly one higher.
    int32_t depth;
    // Index of the operand word still waiting for its distance, first that of the SkipIfFalse,
    // later that of the Skip.
    int32_t placeholder;
    bool colonSeen;
  };

  bool Item(int32_t position);
  bool Fail(int32_t position, const std::string& message) {
    Report(part_, scope_, SourceToken(position), message);
    return false;
  }
  int32_t SourceToken(int32_t position) const {
    const auto& map = postfix_.sourceTokens;
    return position >= 0 && position < static_cast<int32_t>(map.size()) ? map[position]
                                                                        : kPostfixBase + position;
  }
  void Emit(int32_t word) { code_.push_back(static_cast<uint32_t>(word)); }
  // Appends an operation with its operands; returns the position of its code word.
  int32_t EmitOperation(Opcode code, std::initializer_list<int32_t> operands) {
    const int32_t at = CodeSize();
    Emit(static_cast<int32_t>(code));
    for (int32_t operand : operands) Emit(operand);
    return at;
  }
  int32_t CodeSize() const { return static_cast<int32_t>(code_.size()); }
  void PushVariable(int32_t variable, int32_t codeAt, int32_t position);
  void Push(Sort sort, int32_t codeAt, int32_t position) {
    stack_.push_back({sort, codeAt, -1, -1, position});
  }
  // The slot is cleared, not erased, because other entries hold indices into watch_. Only this one
  // read is dropped: in a = a + 1 the a on the right has its own slot and stays watched.
  void Unwatch(Entry& entry) {
    if (entry.watchAt >= 0) watch_[entry.watchAt] = -1;
    entry.watchAt = -1;
  }
  // Values on top of the stack, down to the nearest marker (excluded).
  int32_t ValuesAboveMarker() const;
  // Pops `n` values and the marker below them, when there is one.
  void PopArguments(int32_t n);
  // Makes the skip operand at `placeholder` land on `target`.
  void SetJump(int32_t placeholder, int32_t target) {
    // The distance counts from the word after the operand: from placeholder 3 to target 8 it is 4,
    // passing over words 4 to 7.
    code_[placeholder] = static_cast<uint32_t>(target - placeholder - 1);
  }
  int32_t Lookup(std::string_view name) const {
    return scope_.findTableEntry ? scope_.findTableEntry(name) : -1;
  }

  bool Name(const PostfixItem& item, int32_t position);
  bool ArrayName(const PostfixItem& item, int32_t position);
  bool UserCall(const PostfixItem& item, int32_t position);
  bool BuiltIn(const PostfixItem& item, int32_t position);
  void IntConst(const std::string& text);
  bool Assign(const PostfixItem& item, int32_t position);
  bool CompoundAssign(const PostfixItem& item, int32_t position);
  void MarkTarget(Entry& target);
  bool DefinitionComma(int32_t position);
  bool ReachesDeclaredName() const;
  bool Question(int32_t position);
  bool Colon(int32_t position);
  void EndTrueBranch(Condition& condition);
  void PushEmptyText(int32_t position);
  bool EndOfCondition(int32_t position);
  bool Operator(const PostfixItem& item, int32_t position);
  bool CloseDefinition();

  const PostfixList& postfix_;
  TObj& part_;
  ScriptData& data_;
  std::vector<uint32_t>& code_;
  ExpressionScope& scope_;
  std::vector<Entry> stack_;
  std::vector<int32_t> watch_;  // -1 where a read became a target
  std::vector<Condition> conditions_;
  // Above zero between the opening and closing item of a "#". It is a count, so the end of a
  // nested one leaves the outer one in force.
  int32_t unwatched_ = 0;
  // Markers of calls and subscripts still open. At zero, a comma in a definition separates
  // declared names instead of acting as an operator.
  int32_t brackets_ = 0;
  bool definition_ = false;
  int32_t declaredDepth_ = 0;  // the names of a definition below it are declared: no assignment reaches them
};

bool CodeEmitter::Run() {
  if (scope_.compileError) return false;
  for (int32_t position = 0; position < static_cast<int32_t>(postfix_.items.size()); ++position) {
    if (!Item(position)) return false;
    if (stack_.size() >= kMaxStack) return Fail(position, "計算が複雑すぎます。");
  }
  return !definition_ || brackets_ != 0 || CloseDefinition();
}

std::vector<int32_t> CodeEmitter::Watched() const {
  std::vector<int32_t> out;
  for (int32_t variable : watch_) {
    if (variable >= 0 && std::find(out.begin(), out.end(), variable) == out.end()) out.push_back(variable);
  }
  return out;
}

void CodeEmitter::PushVariable(int32_t variable, int32_t codeAt, int32_t position) {
  Entry entry{Sort::Variable, codeAt, -1, variable, position};
  if (unwatched_ == 0) {
    entry.watchAt = static_cast<int32_t>(watch_.size());
    watch_.push_back(variable);
  }
  stack_.push_back(entry);
}

int32_t CodeEmitter::ValuesAboveMarker() const {
  int32_t n = 0;
  for (auto it = stack_.rbegin(); it != stack_.rend() && it->sort != Sort::Marker; ++it) ++n;
  return n;
}

void CodeEmitter::PopArguments(int32_t n) {
  // The marker goes with the arguments, so the result pushed next takes the place of the whole
  // call or element.
  stack_.resize(stack_.size() - n);
  if (!stack_.empty() && stack_.back().sort == Sort::Marker) stack_.pop_back();
}

bool CodeEmitter::Item(int32_t position) {
  const PostfixItem& item = postfix_.items[position];
  switch (item.info->kind) {
    case K::Name:
      return Name(item, position);
    case K::ArrayName:
      return ArrayName(item, position);
    case K::UserCall:
      return UserCall(item, position);
    case K::BuiltIn:
    case K::PartFunction:
      return BuiltIn(item, position);
    case K::IntConst:
      IntConst(item.text);
      Push(Sort::Constant, -1, position);
      return true;
    case K::FloatConst:
      Emit(static_cast<int32_t>(Opcode::NumberConst));
      Emit(static_cast<int32_t>(data_.numberConsts.size()));
      data_.numberConsts.push_back(ParseNumber(item.text));
      Push(Sort::Constant, -1, position);
      return true;
    case K::StringConst:
      Emit(static_cast<int32_t>(Opcode::StringConst));
      Emit(static_cast<int32_t>(data_.stringConsts.size()));
      data_.stringConsts.push_back(item.text);
      Push(Sort::Constant, -1, position);
      return true;
    case K::IntKeyword:
    case K::DoubleKeyword:
    case K::StringKeyword:
      // Holds for the rest of the expression, where brackets after a name now declare an array.
      definition_ = true;
      return true;
    case K::OpenParen:
    case K::OpenBracket:
      Push(Sort::Marker, -1, position);
      ++brackets_;
      return true;
    case K::NoWatch:
      unwatched_ += item.text.empty() ? 1 : -1;
      return true;
    case K::Assign:
      return Assign(item, position);
    case K::CompoundAssign:
      return CompoundAssign(item, position);
    case K::Question:
      return Question(position);
    case K::Colon:
      return item.text == ":" ? Colon(position) : EndOfCondition(position);
    case K::Comma:
      if (definition_ && brackets_ == 0) return DefinitionComma(position);
      return Operator(item, position);
    default:
      if (static_cast<int>(item.info->kind) >= static_cast<int>(K::Assign)) return Operator(item, position);
      return true;
  }
}

std::string_view Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

bool CodeEmitter::Name(const PostfixItem& item, int32_t position) {
  const int32_t variable = Lookup(Trimmed(item.text));
  if (variable < 0) return Fail(position, "変数が見つかりません。");
  PushVariable(variable, EmitOperation(Opcode::PushVariable, {variable}), position);
  return true;
}

bool CodeEmitter::ArrayName(const PostfixItem& item, int32_t position) {
  const int32_t variable = Lookup(item.text);
  if (variable < 0) return Fail(position, "変数 " + item.text + " が見つかりません。");
  // Table indices are even, two to an entry, so half of one is the place in data_.variables.
  const VariableEntry& entry = data_.variables[variable / 2];
  const int32_t subscripts = ValuesAboveMarker();
  const int32_t counted = std::min(subscripts, 5);
  const bool system = RefersToPart(entry.code);
  const TValData* value = entry.Value();
  const int32_t dims = system || value == nullptr ? 0 : value->dimCount;
  // An own variable takes one subscript more than it has dimensions: one for a plain variable,
  // three for a two-dimensional array.
  const int32_t allowed = system ? 3 : dims + 1;
  if (counted > allowed) {
    return Fail(position, !system && dims == 0 ? "配列でない変数に[]を２回以上使用しています。"
                                               : "[]の数が多すぎます。");
  }
  PopArguments(subscripts);
  --brackets_;
  PushVariable(variable, EmitOperation(Opcode::PushElement, {variable, subscripts}), position);
  return true;
}

bool CodeEmitter::UserCall(const PostfixItem& item, int32_t position) {
  const int32_t function = Lookup(item.text);
  if (function < 0) return Fail(position, "関数 " + item.text + " が見つかりません。");
  const int32_t n = ValuesAboveMarker();
  const int32_t codeAt = CodeSize();
  if (RefersToPart(data_.variables[function / 2].code)) {
    // A system variable written with brackets reads as the variable itself.
    if (n != 0) return Fail(position, "引数の数が一致しません。");
    // The entry pushed for it below is a Value, not a Variable, so it joins no watch list and
    // cannot be assigned.
    EmitOperation(Opcode::PushVariable, {function});
  } else {
    std::vector<int32_t> arguments;
    for (int32_t k = 1; k <= n; ++k) {
      // Parameters are variables named after the function and numbered from 1: f(a, b) needs f_1
      // and f_2. They are looked up before the call is emitted, so a missing one leaves no partial
      // call in the code.
      const std::string name = item.text + "_" + std::to_string(k);
      const int32_t argument = Lookup(name);
      if (argument < 0) return Fail(position, "変数 " + name + " が見つかりません。");
      arguments.push_back(argument);
    }
    EmitOperation(Opcode::CallFunction, {function, n});
    for (int32_t argument : arguments) Emit(argument);
  }
  PopArguments(n);
  --brackets_;
  Push(Sort::Value, codeAt, position);
  return true;
}

bool CodeEmitter::BuiltIn(const PostfixItem& item, int32_t position) {
  const int32_t n = ValuesAboveMarker();
  const int32_t codeAt = CodeSize();
  if (item.info->opcode == Opcode::Repetition) {
    // The argument count travels in the code here instead of selecting an overload.
    EmitOperation(Opcode::Repetition, {n});
  } else {
    const TokenInfo* overload = TheProgF().FindOverload(TheProgF().TextOf(*item.info), n);
    if (overload == nullptr)
      return Fail(position, "引数の数が一致する " + item.text + " 関数が見つかりません。");
    Emit(static_cast<int32_t>(overload->opcode));
    // A lookup of -1 is not a fault here: TExecDM::ActionTarget reads that operand as the running
    // part itself.
    if (item.info->kind == K::PartFunction) Emit(Lookup(item.text));
  }
  PopArguments(n);
  --brackets_;
  Push(Sort::Value, codeAt, position);
  return true;
}

// As a 32-bit strtol reads it: decimal, a reading of 0 again with C's automatic base ("0x" hexadecimal),
// values beyond int32 saturated.
void CodeEmitter::IntConst(const std::string& text) {
  // "0x10" reads as 0 in decimal and then as 16, while "010" stays 10; "5000000000" becomes
  // 2147483647.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value == 0) value = std::strtoll(text.c_str(), nullptr, 0);
  value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
  Emit(static_cast<int32_t>(Opcode::IntConst));
  Emit(static_cast<int32_t>(value));
}

// Expects the assigned value on top and `target` right below it. Only the value is popped, so the
// target stands for the result and a = b = 1 can go on to assign a.
void CodeEmitter::MarkTarget(Entry& target) {
  VariableEntry& entry = data_.variables[target.variable / 2];
  entry.code = static_cast<int32_t>(static_cast<uint32_t>(entry.code) | kTargetMark);
  if (IsOwnValue(entry.code) && entry.ownValue) entry.ownValue->valueFlags |= vfAssigned;
  Unwatch(target);
  stack_.pop_back();
}

bool CodeEmitter::Assign(const PostfixItem& item, int32_t position) {
  // Constants and markers have a codeAt of -1, so they must be refused before codeAt serves as an
  // index into code_.
  if (stack_.size() < 2 || stack_[stack_.size() - 2].codeAt < 0 || ReachesDeclaredName())
    return Fail(position, "式の構文エラーです。");
  Entry& target = stack_[stack_.size() - 2];
  if (target.sort != Sort::Variable) {
    return Fail(position, "代入先" + postfix_.items[target.position].text + "が変数ではありません。");
  }
  const bool queued = item.info->opcode == Opcode::QueueStore;
  if (queued && RefersToPart(data_.variables[target.variable / 2].code)) {
    return Fail(position, "ｼｽﾃﾑ変数への#=での値のｾｯﾄは出来ません。");
  }
  // Each branch rewrites this word before it calls Emit, whose push_back may move code_ and leave
  // the reference dangling.
  uint32_t& word = code_[target.codeAt];
  if (word == static_cast<uint32_t>(Opcode::PushVariable)) {
    word = static_cast<uint32_t>(Opcode::TargetVariable);
    Emit(static_cast<int32_t>(queued ? Opcode::QueueStore : Opcode::Store));
  } else if (word == static_cast<uint32_t>(Opcode::PushElement) && definition_) {
    // The brackets of a definition declare the array and select no element, so the initial value
    // goes through the plain store.
    word = static_cast<uint32_t>(Opcode::DeclareArrayTarget);
    Emit(static_cast<int32_t>(queued ? Opcode::QueueStore : Opcode::Store));
  } else if (word == static_cast<uint32_t>(Opcode::PushElement)) {
    word = static_cast<uint32_t>(Opcode::TargetElement);
    Emit(static_cast<int32_t>(queued ? Opcode::QueueStoreElement : Opcode::StoreElement));
  } else {
    // Reached when the word has already become a target, as in (a = 1) = 2.
    return Fail(position, "式の構文エラーです。");
  }
  MarkTarget(target);
  return true;
}

bool CodeEmitter::CompoundAssign(const PostfixItem& item, int32_t position) {
  if (stack_.size() < 2 || stack_[stack_.size() - 2].sort != Sort::Variable) {
    return Fail(position, "代入先が変数ではありません。");
  }
  if (ReachesDeclaredName()) return Fail(position, "式の構文エラーです。");
  Entry& target = stack_[stack_.size() - 2];
  // A copy, because the Emit below can move code_; the word is then written through its index. For
  // x += 2 the code becomes CompoundTarget x, IntConst 2, the operation, StoreFirst.
  const uint32_t word = code_[target.codeAt];
  const bool element = word == static_cast<uint32_t>(Opcode::PushElement);
  if (element && definition_) return Fail(position, "式の構文エラーです。");
  Emit(static_cast<int32_t>(item.info->opcode));
  code_[target.codeAt] =
      static_cast<uint32_t>(element ? Opcode::CompoundTargetElement : Opcode::CompoundTarget);
  Emit(static_cast<int32_t>(element ? Opcode::StoreElement : Opcode::StoreFirst));
  MarkTarget(target);
  return true;
}

// Only a declared name (or the target of its initial value) is dropped here: the code of anything else
// leaves a value that nothing takes.
bool CodeEmitter::DefinitionComma(int32_t position) {
  if (stack_.empty() || stack_.back().sort != Sort::Variable) return Fail(position, "式の構文エラーです。");
  Entry& defined = stack_.back();
  if (code_[defined.codeAt] == static_cast<uint32_t>(Opcode::PushElement)) {
    code_[defined.codeAt] = static_cast<uint32_t>(Opcode::DeclareArray);
  }
  Unwatch(defined);
  stack_.pop_back();
  // An assignment's target has the index Depth() - 2. With declaredDepth_ at 1, a stack of a and 1
  // gives index 0, which ReachesDeclaredName refuses, while a, c and 1 give index 1 and pass.
  declaredDepth_ = Depth();
  return true;
}

// An assignment after an operator takes what stands before it as its target ("a = b - c = 1" reads
// "(a = b - c) = 1"), which in a definition reaches past the "," onto a name declared before it.
bool CodeEmitter::ReachesDeclaredName() const { return definition_ && Depth() - 2 < declaredDepth_; }

bool CodeEmitter::Question(int32_t position) {
  if (stack_.empty() || stack_.back().sort == Sort::Marker) return Fail(position, "計算が出来ません。");
  stack_.pop_back();
  // The distance is unknown until the true branch ends, so a zero is emitted and the position of
  // that operand is remembered.
  conditions_.push_back({Depth(), EmitOperation(Opcode::SkipIfFalse, {0}) + 1, false});
  return true;
}

// The "?" skip lands behind the skip emitted here, which will jump over the false branch.
void CodeEmitter::EndTrueBranch(Condition& condition) {
  // For c ? 1 : 2 from word 0, the SkipIfFalse operand is word 3 and the true branch ends before
  // word 6. The Skip takes words 6 and 7, so the target is 8 and the operand becomes 4.
  SetJump(condition.placeholder, CodeSize() + 2);
  condition.placeholder = EmitOperation(Opcode::Skip, {0}) + 1;
}

void CodeEmitter::PushEmptyText(int32_t position) {
  EmitOperation(Opcode::StringConst, {-1});
  Push(Sort::Constant, -1, position);
}

bool CodeEmitter::Colon(int32_t position) {
  if (conditions_.empty()) return Fail(position, "計算が出来ません。");
  Condition& condition = conditions_.back();
  if (Depth() == condition.depth) {
    // Nothing was written between "?" and ":", so the empty text becomes the value of the true
    // branch.
    PushEmptyText(position);
  } else if (Depth() != condition.depth + 1) {
    return Fail(position, "計算が出来ません。");
  }
  // Only one branch runs, so the value of the true branch leaves the model before the false branch
  // adds its own.
  stack_.pop_back();
  EndTrueBranch(condition);
  condition.colonSeen = true;
  return true;
}

// A conditional leaves one value whichever branch runs: the branch that ends here must have left one,
// the true branch when no ":" came (the empty text stands in for the false one), else the false branch.
bool CodeEmitter::EndOfCondition(int32_t position) {
  if (conditions_.empty()) return Fail(position, "式の構文エラーです。");
  Condition& condition = conditions_.back();
  if (Depth() != condition.depth + 1 || stack_.back().sort == Sort::Marker) {
    return Fail(position, "式の構文エラーです。");
  }
  if (!condition.colonSeen) {
    stack_.pop_back();
    EndTrueBranch(condition);
    PushEmptyText(position);
  }
  // In c ? 1 : 2 the Skip operand is word 7 and the code now ends before word 10, so it becomes 2
  // and passes over the false branch.
  SetJump(condition.placeholder, CodeSize());
  conditions_.pop_back();
  return true;
}

bool CodeEmitter::Operator(const PostfixItem& item, int32_t position) {
  const int32_t arity = item.info->arity;
  // Counting stops at the marker, so an operator inside a call or subscript cannot take values
  // that stand before the bracket.
  if (ValuesAboveMarker() < arity) return Fail(position, "演算子 " + item.text + " の計算が出来ません。");
  const int32_t codeAt = arity > 0 ? stack_[stack_.size() - arity].codeAt : CodeSize();
  stack_.resize(stack_.size() - arity);
  // An operator whose opcode is StatementStart adds no word, yet its operands are still joined
  // into one Value.
  if (item.info->opcode != Opcode::StatementStart) Emit(static_cast<int32_t>(item.info->opcode));
  // A leading constant has no position, so the last word emitted stands in. A negative one would
  // make CloseDefinition treat the result as a constant.
  Push(Sort::Value, codeAt < 0 ? CodeSize() - 1 : codeAt, position);
  return true;
}

// The names a definition declares stay as declarations; a constant among them cannot be declared.
bool CodeEmitter::CloseDefinition() {
  // The entries stay on the stack, so Depth() still counts them after a definition.
  for (int32_t depth = Depth() - 1; depth >= 0; --depth) {
    Entry& entry = stack_[depth];
    if (entry.codeAt < 0) return Fail(depth, "式の構文エラーです。");
    if (code_[entry.codeAt] == static_cast<uint32_t>(Opcode::PushElement)) {
      code_[entry.codeAt] = static_cast<uint32_t>(Opcode::DeclareArray);
    }
    Unwatch(entry);
  }
  return true;
}

}  // namespace

int32_t ToPostfix(TObj& part, const TokenList& tokens, PostfixList& out, int32_t first,
                  ExpressionScope& scope) {
  return PostfixBuilder(part, tokens, out, scope).Run(first);
}

// Returns the number of entries left on the modelled stack. After a fault that is only the state
// at the failing item, and `code` keeps the words emitted before it, so the caller has to consult
// scope.compileError. Variables already in `watch` keep their place and new ones are added behind
// them.
int32_t EmitExpression(const PostfixList& postfix, TObj& part, std::vector<uint32_t>& code,
                       std::vector<int32_t>& watch, ExpressionScope& scope) {
  CodeEmitter emitter(postfix, part, code, scope);
  emitter.Run();
  for (int32_t variable : emitter.Watched()) {
    if (std::find(watch.begin(), watch.end(), variable) == watch.end()) watch.push_back(variable);
  }
  return emitter.Depth();
}

}  // namespace quillory
