// Equation statements: a linear equation between a part's own double variables compiles into code that
// pushes every term's coefficient and subscripts and the right-hand side, then solves an equation block
// that lists the unknowns. The unknowns are never read by the code, so only the coefficients, subscripts
// and right-hand side are watched.
#include <optional>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Postfix.h"
#include "script/Reports.h"
#include "script/Values.h"

namespace quillory {
namespace {

using K = TokenKind;

// A token replaced by ";" for as long as this lives, so that an expression ends there.
class SemicolonStandIn {
 public:
  SemicolonStandIn(TokenList& tokens, int32_t at) : tokens_(tokens), at_(at) {
    saved_ = std::exchange(tokens_[at_], Token{";", &TheProgF().EntryOf(K::Semicolon)});
  }
  ~SemicolonStandIn() { tokens_[at_] = std::move(saved_); }
  SemicolonStandIn(const SemicolonStandIn&) = delete;
  SemicolonStandIn& operator=(const SemicolonStandIn&) = delete;

 private:
  TokenList& tokens_;
  int32_t at_;
  Token saved_;
};

class EquationCompiler {
 public:
  EquationCompiler(TObj& part, TokenList& tokens, std::vector<int32_t>& watch, int32_t first)
      : part_(part), code_(part.scriptData.code), tokens_(tokens), watch_(watch), first_(first) {
    scope_.findTableEntry = [&part](std::string_view name) { return FindTableEntry(part, name); };
  }

  // Compiles the statement; returns the number of tokens it uses.
  int32_t Run(const GuardWords& guard, bool makeBlock);

 private:
  // Walks the terms; returns the index after the last token the statement uses.
  int32_t Walk();
  bool Coefficient(int32_t star);
  bool EndTerm(int32_t end);
  bool Subscripts(int32_t end, int32_t& given);
  bool Unknown(int32_t given);
  void RightHandSide(int32_t equals);
  int32_t StatementEnd(int32_t equals) const;
  int32_t MatchingBracket(int32_t open, int32_t end) const;
  // Compiles the expression from token `from` to the ";" or the stand-in at `standIn`; the values it
  // leaves, none when nothing was emitted because the compile has failed.
  std::optional<int32_t> Expression(int32_t from, std::optional<int32_t> standIn);

  K KindAt(int32_t at) const { return tokens_[at].info->kind; }
  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  int32_t CodeSize() const { return static_cast<int32_t>(code_.size()); }
  void Emit(int32_t word) { code_.push_back(static_cast<uint32_t>(word)); }
  void Emit(Opcode op) { Emit(static_cast<int32_t>(op)); }
  bool Fail(std::string message) {
    message_ = std::move(message);
    return false;
  }

  TObj& part_;
  std::vector<uint32_t>& code_;
  TokenList& tokens_;
  std::vector<int32_t>& watch_;
  const int32_t first_;
  ExpressionScope scope_;
  TEquationData* block_ = nullptr;
  int32_t blockIndex_ = 0;
  int32_t state_ = 0;  // 1 once the current term's coefficient is read
  int32_t sign_ = 1;   // the current term's sign
  int32_t j_ = 0;      // where the current term, or the part of it being read, starts
  int32_t values_ = 0;
  int32_t rightHandSideEnd_ = 0;
  std::string message_;
};

int32_t EquationCompiler::Run(const GuardWords& guard, bool makeBlock) {
  const int32_t start = CodeSize();
  Emit(Opcode::StatementStart);
  Emit(0);
  code_.insert(code_.end(), guard.begin(), guard.end());
  const auto body = code_.size();
  auto& equations = part_.scriptData.equations;
  blockIndex_ = static_cast<int32_t>(equations.size());
  if (makeBlock) {
    equations.emplace_back(new TEquationData(&part_));
    block_ = equations.back().get();
    block_->codeOffset = start;
  }

  const int32_t end = Walk();

  if (block_ != nullptr && values_ > 0) block_->coefficients.emplace(static_cast<size_t>(values_), 0.0);
  if (!message_.empty()) {
    ScriptReport().AddCompileError(part_, j_, "方程式エラー " + message_);
    TheCompileState().compileError = true;
  }
  EndStatement(code_, static_cast<size_t>(start), body, first_, StatementHeader::kEquationOrRestart);
  return end - first_;
}

int32_t EquationCompiler::Walk() {
  int32_t at = first_;
  if (at < Count() && (KindAt(at) == K::UnaryMinus || KindAt(at) == K::UnaryPlus)) {
    sign_ = KindAt(at) == K::UnaryMinus ? -1 : 1;
    ++at;
  }
  j_ = at;
  int32_t depth = 0;
  for (; at < Count(); ++at) {
    const K kind = KindAt(at);
    if (kind == K::OpenParen || kind == K::OpenBracket) {
      ++depth;
      continue;
    }
    if (kind == K::CloseParen || kind == K::CloseBracket) {
      --depth;
      continue;
    }
    if (depth > 0) continue;
    switch (kind) {
      case K::Times:
        if (!Coefficient(at)) return at + 1;
        break;
      case K::Assign:
        if (!EndTerm(at)) return at + 1;
        RightHandSide(at);
        return StatementEnd(at);
      case K::Plus:
      case K::Minus:
        if (!EndTerm(at)) return at + 1;
        state_ = 0;
        sign_ = kind == K::Minus ? -1 : 1;
        j_ = at + 1;
        break;
      case K::Name:
      case K::ArrayName:
      case K::IntConst:
      case K::FloatConst:
        break;
      default:
        Fail("\"" + tokens_[at].text + "\"が方程式の文法に一致しません。");
        return at + 1;
    }
  }
  return Count();
}

bool EquationCompiler::Coefficient(int32_t star) {
  if (state_ == 1) return Fail("係数が見つかりません");
  const std::optional<int32_t> left = Expression(j_, star);
  ++values_;
  if (left && *left != 1) return Fail("係数が見つかりません");
  state_ = 1;
  if (sign_ < 0) Emit(Opcode::Negate);
  j_ = star + 1;
  return true;
}

bool EquationCompiler::EndTerm(int32_t end) {
  if (state_ == 0) {
    Emit(Opcode::IntConst);
    Emit(j_ != first_ && tokens_[j_ - 1].text == "-" ? -1 : 1);
    ++values_;
  }
  int32_t given = 0;
  if (KindAt(j_) == K::ArrayName && !Subscripts(end, given)) return false;
  return Unknown(given);
}

// The subscripts after the array name at j; j is back at the name when they are all read.
bool EquationCompiler::Subscripts(int32_t end, int32_t& given) {
  const int32_t name = j_;
  for (j_ = name + 1; j_ != end; ++given) {
    // A fifth group would be left out of the code; the unknown takes four subscripts at most.
    if (KindAt(j_) != K::OpenBracket || given == 4) return Fail("[]のエラー");
    const int32_t close = MatchingBracket(j_, end);
    if (close < 0) return Fail("[ に対応する ] がありません");
    const std::optional<int32_t> left = Expression(j_ + 1, close);
    ++values_;
    if (left && *left != 1) return Fail("[]のエラー");
    j_ = close + 1;
  }
  j_ = name;
  return true;
}

// The "]" closing the "[" at `open`, before the term's end and any ";"; -1 none.
int32_t EquationCompiler::MatchingBracket(int32_t open, int32_t end) const {
  int32_t depth = 0;
  for (int32_t at = open; at < end; ++at) {
    const K kind = KindAt(at);
    if (kind == K::Semicolon) break;
    if (kind == K::OpenBracket) ++depth;
    if (kind == K::CloseBracket && --depth == 0) return at;
  }
  return -1;
}

bool EquationCompiler::Unknown(int32_t given) {
  if (KindAt(j_) != K::Name && KindAt(j_) != K::ArrayName) return Fail("*変数 が見つかりません");
  const int32_t index = FindTableEntry(part_, tokens_[j_].text);
  VariableEntry* entry = index >= 0 ? &part_.scriptData.variables[index / 2] : nullptr;
  if (entry == nullptr || EntryRefKind(entry->code) != RefKind::Own || !entry->ownValue) {
    return Fail("方程式の変数には、他の部品の変数やｼｽﾃﾑ変数は使用出来ません");
  }
  TValData& value = *entry->ownValue;
  if (value.type != vtDouble) {
    ChangeType(value, vtDouble, nullptr);
    if (value.type != vtDouble) return Fail("方程式の変数がdouble型でありません");
  }
  value.valueFlags |= vfTypeFixed;
  if (value.valueFlags & vfAssigned) return Fail("方程式の変数が既に代入で使用されています");
  if (value.dimCount != given) return Fail("方程式の変数が配列です。変数名[0]等を使用下さい");
  value.valueFlags |= vfEquation;
  if (block_ != nullptr) {
    block_->variableRefs.push_back(index);
    if (!value.equationBlocks) value.equationBlocks.emplace();
    value.equationBlocks->push_back(blockIndex_);
  }
  return true;
}

// The solve step takes the one value the right-hand side leaves: an "=" with nothing after it is no
// equation.
void EquationCompiler::RightHandSide(int32_t equals) {
  const std::optional<int32_t> left = Expression(equals + 1, std::nullopt);
  ++values_;
  if (left && *left != 1) {
    j_ = equals;
    Fail("\"" + tokens_[equals].text + "\"が方程式の文法に一致しません。");
  }
  Emit(Opcode::SolveEquations);
  Emit(blockIndex_);
}

// The first ";" or "else" after the "=", or a "," outside brackets, ends the statement with it; a "{"
// or "}" before them ends it where the right-hand side's code ended.
int32_t EquationCompiler::StatementEnd(int32_t equals) const {
  int32_t depth = 0;
  for (int32_t at = equals + 1; at < Count(); ++at) {
    switch (KindAt(at)) {
      case K::Semicolon:
      case K::Else:
        return at + 1;
      case K::OpenBrace:
      case K::CloseBrace:
        return rightHandSideEnd_;
      case K::OpenParen:
      case K::OpenBracket:
        ++depth;
        break;
      case K::CloseParen:
      case K::CloseBracket:
        --depth;
        break;
      case K::Comma:
        if (depth == 0) return at + 1;
        break;
      default:
        break;
    }
  }
  return Count();
}

std::optional<int32_t> EquationCompiler::Expression(int32_t from, std::optional<int32_t> standIn) {
  std::optional<SemicolonStandIn> semicolon;
  if (standIn) semicolon.emplace(tokens_, *standIn);
  CompileState& state = TheCompileState();
  scope_.compileError = state.compileError;
  PostfixList postfix;
  const int32_t used = ToPostfix(part_, tokens_, postfix, from, scope_);
  if (!standIn) rightHandSideEnd_ = from + used;
  std::optional<int32_t> left;
  if (!scope_.compileError) {
    state.postfixMap = postfix.sourceTokens;
    left = EmitExpression(postfix, part_, code_, watch_, scope_);
    if (scope_.compileError) left.reset();
  }
  state.compileError = scope_.compileError;
  return left;
}

}  // namespace

int32_t CompileEquation(TObj& part, TokenList& tokens, std::vector<int32_t>& watch, int32_t first,
                        const GuardWords& guard, bool makeBlock) {
  return EquationCompiler(part, tokens, watch, first).Run(guard, makeBlock);
}

}  // namespace quillory
