/*
 * Compiles the token list of one part's script in two passes that must run in order.
 * BuildVariableTable walks the names and calls, fills the part's variable table, marks array names
 * and user calls in the tokens, and drops entries no longer mentioned. GenerateCode then walks the
 * same tokens, turns ifs and statements into framed code words, finds names through that table and
 * registers what each statement watches. BracketTable and EquationTest answer questions about the
 * tokens from tables built once. Both passes share the global compile state, whose error flag cuts
 * later statements down to their frames.
 */
#include "script/Parser.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Textutil.h"
#include "script/Bindings.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Postfix.h"
#include "script/Reports.h"
#include "script/Values.h"

namespace quillory {
namespace {

using K = TokenKind;

constexpr int32_t kMaxDims = 4;
constexpr int32_t kIfVariableFlags = 0x50100001;  // own, int, mentioned, registered
// The block stack of CodeWriter holds this mark and the next besides entry indexes. Both are
// negative, so a test for slot >= 0 picks out the ifs. The outer mark is never popped, which keeps
// back() valid outside any block.
constexpr int32_t kOuterSlot = -1;
constexpr int32_t kBraceSlot = -2;
// Added to an if's entry index for its else branch: index 6 becomes 65542. CodeWriter::Statement
// masks the low 16 bits to get the index back, so entry indexes have to stay below 0x10000.
constexpr int32_t kElseMark = 0x10000;
// Set on the token position in the last word of a statement's frame; the position itself has the
// lower 31 bits.
constexpr uint32_t kPositionMark = 0x80000000u;
// The codes scripts may read and write as system variables; the rest are internal.
constexpr bool IsPublicSystemCode(int32_t code) {
  // TableBuilder::Function refuses a user call to one of these codes and lets other nonzero codes
  // pass without looking for argument variables.
  return (code >= 1 && code <= 29) || code == 36 || code == 43;
}

// The flag is set along with the message because code generation looks at the flag alone: once it
// is set, the statements that follow keep their frame and lose their body.
void Report(TObj& part, int32_t token, const std::string& message) {
  ScriptReport().AddCompileError(part, token, message);
  TheCompileState().compileError = true;
}

// A position before or past the list gives Kind0, so callers can look one or two tokens ahead at
// the end of a script without a bounds check of their own.
K KindAt(const TokenList& tokens, int32_t at) {
  return at >= 0 && at < static_cast<int32_t>(tokens.size()) ? tokens[at].info->kind : K::Kind0;
}

// Relies on TokenKind listing the operand kinds in one unbroken run from Name to StringConst; a
// kind put between them becomes an operand here.
bool IsOperand(K kind) { return kind >= K::Name && kind <= K::StringConst; }

// A name followed by "[" is an array name; the lexer leaves that to the compiler.
void MarkArrayNameAt(TokenList& tokens, int32_t at) {
  // Only a plain Name changes, so marking the same list a second time does nothing. The position
  // itself must be inside the list.
  if (tokens[at].info->kind == K::Name && KindAt(tokens, at + 1) == K::OpenBracket) {
    tokens[at].info = &TheProgF().EntryOf(K::ArrayName);
  }
}

bool IsOpener(K kind) { return kind == K::OpenParen || kind == K::OpenBracket; }
bool IsCloser(K kind) { return kind == K::CloseParen || kind == K::CloseBracket; }

// Where the brackets of a token list close, found in one walk with a stack per way of counting them.
// Walking forward from every bracket instead made a script of brackets left open cost time quadratic in
// its length. Holds while no bracket of the list changes.
class BracketTable {
 public:
  explicit BracketTable(const TokenList& tokens);

  // The ")" closing the "(" at `open` with round brackets counted alone, or the "]" closing the "[" at
  // `open` with square ones counted alone; -1 when none does.
  int32_t Closing(int32_t open) const { return closing_[open]; }
  // The commas directly inside the "(" or "[" at `open`, both shapes counted alike, up to the bracket
  // of either shape that closes it.
  int32_t CommasInside(int32_t open) const { return commas_[open]; }

 private:
  std::vector<int32_t> closing_;
  std::vector<int32_t> commas_;
};

BracketTable::BracketTable(const TokenList& tokens) : closing_(tokens.size(), -1), commas_(tokens.size(), 0) {
  std::vector<int32_t> parens;
  std::vector<int32_t> squares;
  // This stack lets a closer of one shape end an opener of the other. In "( [ , ) ," the ")" pops
  // the "[", so the first comma counts for the "[" and the second for the "(", while closing_
  // still pairs the "(" with that ")".
  std::vector<int32_t> either;
  auto close = [this](std::vector<int32_t>& open, int32_t at) {
    // A closer with nothing open is ignored, and openers left on the stack at the end keep the -1
    // they were given at construction.
    if (open.empty()) return;
    closing_[open.back()] = at;
    open.pop_back();
  };
  for (int32_t at = 0; at < static_cast<int32_t>(tokens.size()); ++at) {
    const K kind = tokens[at].info->kind;
    if (kind == K::OpenParen) parens.push_back(at);
    if (kind == K::OpenBracket) squares.push_back(at);
    if (kind == K::CloseParen) close(parens, at);
    if (kind == K::CloseBracket) close(squares, at);
    if (IsOpener(kind)) either.push_back(at);
    if (IsCloser(kind) && !either.empty()) either.pop_back();
    if (kind == K::Comma && !either.empty()) ++commas_[either.back()];
  }
}

// `IsEquationStatement` for every statement start of a token list, from tables made in one walk back:
// asking each statement start to walk forward to its decision made a run of statements that leave
// brackets open quadratic in the script's length.
class EquationTest {
 public:
  explicit EquationTest(const TokenList& tokens);

  bool IsEquation(int32_t first) const;

 private:
  const TokenList& tokens_;
  // From each token: the first that ends every statement (";", "{", "}", a compound assignment, "#="),
  // and on the token's own bracket level the first that decides (",", "if", "?", "=") and the first
  // operator that makes an "=" an equation's; the token count when there is none.
  std::vector<int32_t> end_;
  std::vector<int32_t> decision_;
  std::vector<int32_t> arithmetic_;
};

bool EndsEveryStatement(const TokenInfo& info) {
  switch (info.kind) {
    case K::Semicolon:
    case K::OpenBrace:
    case K::CloseBrace:
    case K::CompoundAssign:
      return true;
    default:
      return info.kind == K::Assign && info.opcode == Opcode::QueueStore;
  }
}

bool DecidesOnItsLevel(K kind) {
  return kind == K::Comma || kind == K::If || kind == K::Question || kind == K::Assign;
}

bool IsArithmetic(K kind) {
  switch (kind) {
    case K::UnaryPlus:
    case K::UnaryMinus:
    case K::Plus:
    case K::Minus:
    case K::Times:
    case K::Divide:
      return true;
    default:
      return false;
  }
}

EquationTest::EquationTest(const TokenList& tokens) : tokens_(tokens) {
  const auto count = static_cast<int32_t>(tokens.size());
  end_.resize(count);
  decision_.resize(count);
  arithmetic_.resize(count);
  // The bracket level before each token, shifted to stay at or above 0.
  std::vector<int32_t> level(count);
  // A list of n tokens can close at most n brackets, so starting at n keeps the level from going
  // negative, and it cannot rise above 2n. That is why the two tables indexed by level have 2n + 1
  // places.
  int32_t depth = count;
  for (int32_t at = 0; at < count; ++at) {
    level[at] = depth;
    const K kind = tokens[at].info->kind;
    depth += IsOpener(kind) ? 1 : IsCloser(kind) ? -1 : 0;
  }
  std::vector<int32_t> nextDecision(2 * count + 1, count);
  std::vector<int32_t> nextArithmetic(2 * count + 1, count);
  int32_t nextEnd = count;
  for (int32_t at = count - 1; at >= 0; --at) {
    const TokenInfo& info = *tokens[at].info;
    // Tested first because "#=" has the kind Assign too and differs only by its opcode; tested
    // later it would be taken for a deciding "=".
    if (EndsEveryStatement(info)) {
      nextEnd = at;
    } else if (DecidesOnItsLevel(info.kind)) {
      nextDecision[level[at]] = at;
    } else if (IsArithmetic(info.kind)) {
      nextArithmetic[level[at]] = at;
    }
    // The tables by level are not cleared where a statement ends, so the entries stored here may
    // point into a later statement. IsEquation therefore has to compare them with end_.
    end_[at] = nextEnd;
    decision_[at] = nextDecision[level[at]];
    arithmetic_[at] = nextArithmetic[level[at]];
  }
}

// An "=" on the statement's own level, with "+", "-", "*" or "/" on that level before it and nothing
// before it that ends the statement or makes it something else.
bool EquationTest::IsEquation(int32_t first) const {
  if (first < 0 || first >= static_cast<int32_t>(tokens_.size())) return false;
  const int32_t decision = decision_[first];
  // The comparison with end_ comes first for a second reason: a missing decision equals the token
  // count, which is never below end_, so the index into the tokens stays in range.
  if (decision >= end_[first] || tokens_[decision].info->kind != K::Assign) return false;
  // In "a + b = 3;" the "+" is token 1 and the "=" token 3, so this is an equation. In "a = b +
  // 1;" the "=" comes first. In "x[i + 1] = 2;" the "+" is one level deeper and does not count for
  // the statement's start.
  return arithmetic_[first] < decision;
}

// The condition as written, without blanks: the name of its `IfVariable`.
std::string ConditionText(const TokenList& tokens, int32_t open, int32_t close) {
  std::string text;
  for (int32_t at = open; at <= close; ++at) {
    const Token& token = tokens[at];
    // String constants get their quotes back and are escaped, so that a comparison with the text
    // "a" and one with a variable a give different names and do not share one IfVariable.
    text += token.info->kind == K::StringConst ? "\"" + EscapeText(token.text) + "\"" : token.text;
  }
  return text;
}

// Code words, guards and bindings name an entry by twice its slot: slot 3 is index 6. Code that
// works on the table vector itself uses the plain slot, so the two must not be mixed.
int32_t EntryIndex(size_t slot) { return static_cast<int32_t>(2 * slot); }

// Values that left a table in a first pass still under way; freed at its end.
std::vector<const TValData*>& DoomedValues() {
  // One list serves all builders, since a compile started from inside another has to see the
  // values the outer one has dropped.
  static std::vector<const TValData*> values;
  return values;
}
bool IsDoomed(const TValData* value) {
  const auto& doomed = DoomedValues();
  return value != nullptr && std::find(doomed.begin(), doomed.end(), value) != doomed.end();
}

// The slot of the entry with this kind, qualifier and name; -1.
int32_t FindSlot(const ScriptData& data, RefKind kind, const std::string& qualifier, std::string_view name,
                 bool skipDoomed) {
  for (size_t slot = 0; slot < data.variables.size(); ++slot) {
    const VariableEntry& entry = data.variables[slot];
    if (EntryRefKind(entry.code) != kind || entry.refName != qualifier || CompareNames(entry.name, name) != 0)
      continue;
    // An entry may still refer to a value dropped by a pass under way. Passing over it makes the
    // caller resolve the name anew instead of keeping a value about to be freed.
    if (skipDoomed && IsDoomed(entry.Value())) continue;
    return static_cast<int32_t>(slot);
  }
  return -1;
}

// Packs one table word: type in the low bits, system code from bit 8, reference kind from bit 20.
// Code 10, for example, adds 0xA00; a code of 4096 or more would run into the kind. Entries made
// this way count as mentioned at once.
int32_t FlagsWord(RefKind kind, int32_t code, int32_t type) {
  return (static_cast<int32_t>(kind) << 20) | kEntryMentioned | (code << 8) | type;
}

OwnedValue NewOwnValue(TObj& part, uint8_t type, int32_t dims, bool open) {
  OwnedValue value(new TValData());
  value->owner = &part;
  ChangeType(*value, type, nullptr);
  SetDims(*value, dims);
  value->autoSize = open;
  return value;
}

// `ParseArrayDims`, telling whether it reported a fault.
int32_t CountDims(TObj& part, const TokenList& tokens, const BracketTable& brackets, int32_t firstBracket,
                  bool& faulted) {
  // The result is the number of groups, made negative when the last one is empty, and 0 when no
  // "[" stands at the start. A fault gives -1, which is also the proper answer for "a[]", so only
  // `faulted` tells the two apart.
  int32_t count = 0;
  int32_t emptyGroup = -1;  // the "[" of the first empty group
  int32_t at = firstBracket;
  while (KindAt(tokens, at) == K::OpenBracket) {
    // Four groups pass; the "[" of a fifth is the token reported.
    if (++count > kMaxDims) {
      Report(part, at, "配列宣言は、４次元までしか使用出来ません。");
      faulted = true;
      return -1;
    }
    if (KindAt(tokens, at + 1) == K::CloseBracket && emptyGroup < 0) emptyGroup = at;
    const int32_t close = brackets.Closing(at);
    // A group that is never closed still counts, but nothing after it can be located, so the walk
    // ends there.
    if (close < 0) break;
    at = close + 1;
  }
  if (emptyGroup < 0) return count;
  // Only the last group may be left empty; its "]" is then the token before `at`.
  if (emptyGroup + 2 != at) {
    Report(part, emptyGroup, "要素なし宣言の[]は、最後の次元にしか使用出来ません。");
    faulted = true;
    return -1;
  }
  // For "a[2][]" with the first "[" at token 1, the empty group is at 4 and the walk ends at 6, so
  // the result is -2. For "a[][2]" the empty group is at 1 and the walk also ends at 6, which is
  // the fault above.
  return -count;
}

// The first pass over one part's tokens.
class TableBuilder {
 public:
  TableBuilder(TObj& part, TokenList& tokens, const std::vector<std::string>& conditions)
      : part_(part), data_(part.scriptData), tokens_(tokens), brackets_(tokens), conditions_(conditions) {}
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;
  // The dropped values are freed only now, so that compiles nested in this one skip them.
  ~TableBuilder() {
    // The pointers leave the registry before the member doomed_ frees the values; otherwise the
    // registry would keep addresses that a later allocation could reuse, and IsDoomed would match
    // the wrong value.
    auto& registry = DoomedValues();
    for (const OwnedValue& value : doomed_) std::erase(registry, value.get());
  }

  void Run();

 private:
  void Prepare();
  void Mention(int32_t at);
  void MentionNew(int32_t at, const WrittenName& written, const std::string& name, int32_t dims);
  void Function(int32_t at);
  void FunctionArguments(int32_t at, const WrittenName& written, const std::string& name);
  void Enter(int32_t at, RefKind kind, const std::string& qualifier, const std::string& name, int32_t code,
             ResolvedReference target, int32_t systemType, const std::string& failure);
  void CleanUp();
  void Finish();
  // The count lets a caller compare before and after to learn whether its own step failed. The
  // global error flag cannot tell that, as an earlier fault may have set it already.
  void Fault(int32_t at, const std::string& message) {
    Report(part_, at, message);
    ++faults_;
  }

  TObj& part_;
  ScriptData& data_;
  TokenList& tokens_;
  // Marking names and calls changes no bracket.
  const BracketTable brackets_;
  const std::vector<std::string>& conditions_;
  // The walk's statement state.
  int32_t sinceStart_ = 0;
  // Holds for the whole statement once it has opened with a type keyword, whereas defining_ holds
  // only while the next name is one being declared.
  bool definition_ = false;
  bool defining_ = false;
  uint8_t definedType_ = vtDouble;
  // Open square brackets in the statement. A comma inside them also turns defining_ on, and this
  // depth keeps a repeated name there from being reported as a second definition.
  int32_t depth_ = 0;
  int32_t faults_ = 0;
  bool createdOwn_ = false;
  std::vector<int32_t> shadowedCodes_;
  // Filled by DropVariableEntry with the parts that Finish compiles again.
  std::vector<TObj*> rebind_;
  // Values whose reference entries CleanUp removed. Finish hands them on so that implicit
  // variables left without a user can go.
  std::vector<TValData*> referenced_;
  std::vector<OwnedValue> doomed_;
};

void TableBuilder::Run() {
  Prepare();
  const auto count = static_cast<int32_t>(tokens_.size());
  for (int32_t at = 0; at < count; ++at) {
    const K kind = tokens_[at].info->kind;
    if (kind == K::IntKeyword || kind == K::DoubleKeyword || kind == K::StringKeyword) {
      if (sinceStart_ != 0) {
        Fault(at, "変数定義は行の先頭にしか書けません。");
      } else {
        definition_ = defining_ = true;
        definedType_ = kind == K::IntKeyword ? vtInt : kind == K::DoubleKeyword ? vtDouble : vtString;
      }
    } else if (kind == K::Comma) {
      // In "int a = b, c;" the "=" ends the declaring, so b is a use, and this comma starts it
      // again for c with the same type.
      if (definition_) defining_ = true;
    } else if (kind == K::Semicolon || kind == K::OpenBrace || kind == K::CloseBrace) {
      sinceStart_ = 0;
      definition_ = defining_ = false;
      depth_ = 0;
      // Skips the increment below, so the token after a separator sees a count of 0, the one place
      // where a type keyword is accepted.
      continue;
    } else if (kind == K::OpenBracket || kind == K::CloseBracket) {
      depth_ += kind == K::OpenBracket ? 1 : -1;
      // Names inside the brackets of a declared array are uses, not declarations: in "int a[n]"
      // only a is defined.
      defining_ = false;
    } else if (kind == K::Assign || kind == K::CompoundAssign) {
      defining_ = false;
    } else if (kind == K::Name || kind == K::UserCall) {
      Mention(at);
    }
    ++sinceStart_;
  }
  // Calls wait until the names of the whole list are in the table, because a call may stand before
  // the first mention of its function or of the argument variables name_1, name_2 and so on.
  for (int32_t at = 0; at < count; ++at) {
    const K kind = tokens_[at].info->kind;
    const bool function = kind == K::UserCall || kind == K::BuiltIn || kind == K::PartFunction;
    if (function && TheProgF().TextOf(*tokens_[at].info) != "@") Function(at);
  }
  for (int32_t code : shadowedCodes_) UnbindSystemVariable(part_, code);
  CleanUp();
  Finish();
}

void TableBuilder::Prepare() {
  auto& table = data_.variables;
  // An entry left with neither a value nor a part refers to nothing any more. Once it is gone, the
  // next mention of its name resolves it afresh.
  table.erase(
      std::remove_if(table.begin(), table.end(),
                     [](const VariableEntry& e) { return e.Value() == nullptr && e.part == nullptr; }),
      table.end());
  for (VariableEntry& entry : table) {
    // Marks from the last compile have to go before the walk, because Mention and CleanUp take a
    // set kEntryMentioned as proof that this pass has met the name.
    entry.code &= ~kEntryCompileMarks;
    if (entry.ownValue) {
      // What the last compile left on the value is cleared too; vfTypeFixed comes back in Mention
      // only if the script still declares the variable.
      entry.ownValue->equationBlocks.reset();
      entry.ownValue->valueFlags = 0;
    }
  }
}

void TableBuilder::Mention(int32_t at) {
  const bool defined = defining_;
  int32_t dims = 0;
  MarkArrayNameAt(tokens_, at);
  const int32_t faultsBefore = faults_;
  if (tokens_[at].info->kind == K::ArrayName) {
    bool faulted = false;
    // The dimensions are checked for uses as well, but the count matters only for a declaration.
    // CountDims reports by itself without Fault, so its failure is added to faults_ by hand.
    const int32_t counted = CountDims(part_, tokens_, brackets_, at + 1, faulted);
    if (faulted) ++faults_;
    if (defined) dims = counted;
  }
  const WrittenName written = SplitWrittenName(part_, tokens_[at].text);
  const std::string name = TrimmedText(written.name);
  // A lone "@" is split into the kind OwnSystem with an empty name, the one form in which a
  // missing name is accepted.
  const bool ownSystemAlone = written.kind == RefKind::OwnSystem && name.empty();
  if (name.empty() && !ownSystemAlone) Fault(at, "変数名がありません。");
  // SplitWrittenName cuts at the first "@" only, so "a@b@c" arrives here as qualifier a and name
  // "b@c".
  if (name.find('@') != std::string::npos) Fault(at, "変数名部分に@が含まれています。");
  if (name.find('.') != std::string::npos) Fault(at, "変数名部分に.が含まれています。");
  if (defined && written.kind == RefKind::OwnSystem) Fault(at, "ｼｽﾃﾑ変数に対して変数定義は出来ません。");
  if (defined && written.kind != RefKind::Own && written.kind != RefKind::OwnSystem)
    Fault(at, "自分自身以外の変数に対して変数定義は出来ません。");

  const int32_t slot = FindSlot(data_, written.kind, written.qualifier, name, true);
  if (slot < 0) {
    // A name that has just failed a check gets no entry, while a name already in the table is
    // still marked below despite the fault.
    if (faults_ == faultsBefore) MentionNew(at, written, name, dims);
    return;
  }
  VariableEntry& entry = data_.variables[slot];
  if (entry.code & kEntryMentioned) {
    // The first mention settles type and dimensions, so a declaration after it is too late,
    // whether the earlier mention was a use or another declaration.
    if (defined && depth_ == 0) Fault(at, "変数が２回以上か使用後に定義されています。");
    return;
  }
  if (written.kind == RefKind::Own && entry.ownValue) {
    TValData& value = *entry.ownValue;
    int32_t type = kEntryTypeUnset;
    if (!defined) {
      // A name used without a declaration is a one-dimensional array that grows as needed. The
      // value keeps the type it already had, and the entry records the type as unset.
      value.autoSize = true;
      if (value.dimCount != 1) SetDims(value, 1);
    } else {
      // The value object is kept and altered only where type or dimension count differ. The sign
      // of dims marks an open last dimension, so the comparison takes the absolute value: -2
      // matches two dimensions.
      if (value.type != definedType_) ChangeType(value, definedType_, nullptr);
      if (value.dimCount != std::abs(dims)) SetDims(value, dims);
      if (dims < 0) value.autoSize = true;
      value.valueFlags |= vfTypeFixed;
      type = definedType_;
    }
    entry.code = (entry.code & ~kEntryTypeMask) | type;
  }
  entry.code |= kEntryMentioned;
}

void TableBuilder::MentionNew(int32_t at, const WrittenName& written, const std::string& name, int32_t dims) {
  const RefKind kind = written.kind;
  if (kind == RefKind::Own) {
    const bool defined = defining_;
    // Without a declaration a new variable starts as a double array of one open dimension, the
    // same shape Mention gives to an existing undeclared one.
    OwnedValue value =
        defined ? NewOwnValue(part_, definedType_, dims, dims < 0) : NewOwnValue(part_, vtDouble, 1, true);
    if (defined) value->valueFlags |= vfTypeFixed;
    const int32_t type = defined ? definedType_ : kEntryTypeUnset;
    data_.variables.push_back({name, FlagsWord(kind, 0, type), "", std::move(value), nullptr, nullptr});
    createdOwn_ = true;
    // An own variable may bear the name of a system variable. The code is noted here, and Run
    // unbinds it once the calls have been handled too.
    if (const int32_t code = FindSystemVariableId(name, false); code != 0) shadowedCodes_.push_back(code);
    return;
  }
  if (kind == RefKind::OwnSystem) {
    const int32_t code = FindSystemVariableId(name, false);
    if (code == 0) {
      Fault(at, "変数が見つかりません。");
      return;
    }
    data_.variables.push_back({name, FlagsWord(kind, code, kEntryTypeUnset), "", nullptr, nullptr, &part_});
    return;
  }
  int32_t code = FindSystemVariableId(name, false);
  // Resolving comes before the failure text is put together, because that text takes in the
  // referenceError the resolving leaves in the compile state.
  const ResolvedReference target = ResolveReference(kind, part_, written.qualifier, name, code);
  Enter(at, kind, written.qualifier, name, code, target, kEntryTypeUnset,
        "変数が見つかりません。" + TheCompileState().referenceError);
}

// Appends a reference entry for `target`, or reports `failure` when it resolved to nothing.
void TableBuilder::Enter(int32_t at, RefKind kind, const std::string& qualifier, const std::string& name,
                         int32_t code, ResolvedReference target, int32_t systemType,
                         const std::string& failure) {
  // A value found wins over a part, and its own type goes into the entry. With only a part the
  // target is a system variable, which has no value to ask, so the caller supplies the type.
  if (target.value != nullptr) {
    data_.variables.push_back(
        {name, FlagsWord(kind, code, target.value->type), qualifier, nullptr, target.value, nullptr});
  } else if (target.part != nullptr) {
    data_.variables.push_back(
        {name, FlagsWord(kind, code, systemType), qualifier, nullptr, nullptr, target.part});
  } else {
    Fault(at, failure);
  }
}

void TableBuilder::Function(int32_t at) {
  const WrittenName written = SplitWrittenName(part_, tokens_[at].text);
  const std::string name = TrimmedText(written.name);
  const bool reference = written.kind != RefKind::Own && written.kind != RefKind::OwnSystem;
  int32_t slot = FindSlot(data_, written.kind, written.qualifier, name, true);
  int32_t code = 0;
  bool failed = false;
  if (slot >= 0) {
    code = EntrySysCode(data_.variables[slot].code);
    // Counts as a mention, so CleanUp keeps the function's entry even if the first walk did not
    // mark it.
    data_.variables[slot].code |= kEntryMentioned;
  } else if (reference) {
    code = FindSystemVariableId(name, true);
    const ResolvedReference target = ResolveReference(written.kind, part_, written.qualifier, name, code);
    const int32_t faultsBefore = faults_;
    Enter(at, written.kind, written.qualifier, name, code, target, vtDouble,
          "関数が見つかりません。" + TheCompileState().referenceError);
    // Enter has then reported the failure, and this keeps the check further down from reporting
    // the same token again. On success the new entry is the last of the table.
    failed = faults_ != faultsBefore;
    if (!failed) slot = static_cast<int32_t>(data_.variables.size()) - 1;
  }
  Token& token = tokens_[at];
  // A variable in the table goes before a built-in or part function of the same name: the token
  // becomes a user call, and the second pass reads it as one.
  if (slot >= 0 && code == 0 && token.info->kind != K::UserCall) {
    token.info = &TheProgF().EntryOf(K::UserCall);
  }
  if (token.info->kind != K::UserCall) return;
  if (IsPublicSystemCode(code)) {
    Fault(at, "ｼｽﾃﾑ変数は、関数としての使用は出来ません。");
    return;
  }
  // A nonzero code that gets this far belongs to an internal system function, which has no
  // argument variables in the table to look for.
  if (code != 0) return;
  if (slot < 0) {
    if (!failed) Fault(at, "関数が見つかりません。");
    return;
  }
  FunctionArguments(at, written, name);
}

// The argument variables name_1 ... name_n of a user function call at `at`.
void TableBuilder::FunctionArguments(int32_t at, const WrittenName& written, const std::string& name) {
  int32_t arguments = 0;
  if (KindAt(tokens_, at + 1) == K::OpenParen && KindAt(tokens_, at + 2) != K::CloseParen) {
    // Only commas directly inside the call count: "f(a, g(b, c))" gives f two arguments and g two.
    // "f()" and a bare "f" give none, which the test above takes care of.
    arguments = 1 + brackets_.CommasInside(at + 1);
  }
  const bool reference = written.kind != RefKind::Own && written.kind != RefKind::OwnSystem;
  for (int32_t k = 1; k <= arguments; ++k) {
    const std::string argument = name + "_" + std::to_string(k);
    const int32_t slot = FindSlot(data_, written.kind, written.qualifier, argument, true);
    if (slot >= 0) {
      // The script may never write f_1 itself. Without this mark CleanUp would remove the variable
      // the call passes its argument in.
      data_.variables[slot].code |= kEntryMentioned;
    } else if (reference) {
      int32_t code = FindSystemVariableId(argument, true);
      const ResolvedReference target =
          ResolveReference(written.kind, part_, written.qualifier, argument, code);
      const int32_t systemType = code == 10 || code == 14 ? vtString : code == 12 ? vtInt : vtDouble;
      Enter(at, written.kind, written.qualifier, argument, code, target, systemType,
            "引数 " + argument + " が見つかりません。" + TheCompileState().referenceError);
    } else {
      // Argument variables of the part itself are not created here; they must exist already,
      // whereas those of another part can still be entered by reference above.
      Fault(at, "引数 " + argument + " が見つかりません。");
    }
  }
}

void TableBuilder::CleanUp() {
  auto& table = data_.variables;
  // Goes from the end so that erasing an entry moves only slots already dealt with.
  for (auto slot = static_cast<int32_t>(table.size()) - 1; slot >= 0; --slot) {
    VariableEntry& entry = table[slot];
    const bool implicit = entry.code & kEntryImplicit;
    entry.code &= ~kEntryImplicit;
    if (entry.code & kEntryMentioned) continue;
    if (EntryRefKind(entry.code) == RefKind::Own && entry.ownValue) {
      // An unmentioned implicit variable stays while something watches it, and gets back the mark
      // just cleared. A mentioned one loses the mark and is an ordinary variable from then on.
      if (implicit && entry.ownValue->watchers && !entry.ownValue->watchers->empty()) {
        entry.code |= kEntryImplicit;
        continue;
      }
      // The result variables of ifs are never mentioned by name. They are recognised by the text
      // of their condition, which is their entry's name.
      const bool condition =
          std::any_of(conditions_.begin(), conditions_.end(),
                      [&](const std::string& text) { return CompareNames(text, entry.name) == 0; });
      if (condition) continue;
      // Name and value are moved out first, because erasing the entry invalidates the reference to
      // it while both are still needed below.
      const std::string name = std::move(entry.name);
      OwnedValue value = std::move(entry.ownValue);
      table.erase(table.begin() + slot);
      DoomedValues().push_back(value.get());
      DropVariableEntry(EntryIndex(slot), name, *value, &rebind_);
      // A part whose table is still being built holds the value without watching it yet.
      ForgetValueReferencesAround(part_, value.get());
      // Kept alive until the builder goes: the compiles started from Finish can still meet
      // pointers to this value and compare them with the registry.
      doomed_.push_back(std::move(value));
      continue;
    }
    if (entry.refValue != nullptr && EntrySysCode(entry.code) == 0) referenced_.push_back(entry.refValue);
    table.erase(table.begin() + slot);
  }
}

void TableBuilder::Finish() {
  // Runs last because these calls compile other parts, which may look names up in this part's
  // table; by now the table is complete.
  for (TObj* other : rebind_) CompileAgain(*other);
  if (createdOwn_) RecompileDependants(part_);
  if (!referenced_.empty()) RemoveUnusedImplicitVariablesAround(part_, referenced_);
}

// One statement compiled from token `first`: the tokens it used and the values its expression left
// behind the drop (none once the compile has failed, when the statement keeps only its frame).
struct CompiledStatement {
  int32_t used = 0;
  int32_t left = 0;
};

CompiledStatement CompileStatementWords(TObj& part, TokenList& tokens, int32_t first,
                                        std::vector<int32_t>& watch, const GuardWords& guard) {
  auto& code = part.scriptData.code;
  // A statement's frame is StatementStart, a header word set to 0 until EndStatement knows the
  // length, the guard words if there are any, the body, then StatementEnd and the position.
  const auto start = code.size();
  code.push_back(static_cast<uint32_t>(Opcode::StatementStart));
  code.push_back(0);
  code.insert(code.end(), guard.begin(), guard.end());
  const auto body = code.size();

  CompileState& state = TheCompileState();
  ExpressionScope scope;
  scope.findTableEntry = [&part](std::string_view name) { return FindTableEntry(part, name); };
  // The error flag is carried into the scope and back, so a fault from an earlier statement still
  // counts here. The text is parsed even then, since the caller needs the number of tokens used to
  // move on.
  scope.compileError = state.compileError;
  PostfixList postfix;
  CompiledStatement compiled;
  compiled.used = ToPostfix(part, tokens, postfix, first, scope);
  state.compileError = scope.compileError;
  if (!state.compileError) {
    state.postfixMap = postfix.sourceTokens;
    const int32_t left = EmitExpression(postfix, part, code, watch, scope);
    state.compileError = scope.compileError;
    // Values the expression leaves over are dropped at the end of the statement. CodeWriter::If
    // relies on this drop being the last thing before the frame's end.
    if (left >= 1 && !state.compileError) {
      code.push_back(static_cast<uint32_t>(Opcode::DropSlots));
      code.push_back(static_cast<uint32_t>(left));
      compiled.left = left;
    }
  }
  EndStatement(code, start, body, first, 0);
  return compiled;
}

// The second pass over one part's tokens.
class CodeWriter {
 public:
  CodeWriter(TObj& part, TokenList& tokens)
      : part_(part), data_(part.scriptData), tokens_(tokens), brackets_(tokens), equations_(tokens) {}

  void Run();

 private:
  int32_t Depth() const { return static_cast<int32_t>(blocks_.size()) - 1; }
  // An "if" at `at`; returns where the walk goes on.
  int32_t If(int32_t at);
  int32_t IfVariable(const std::string& condition);
  void Else(int32_t at);
  // A statement from `at`; returns where the walk goes on.
  int32_t Statement(int32_t at);
  // An "if" slot on top ends unless an "else" follows at `next`.
  void CloseIfBlock(int32_t next) {
    // An if's index has to stay on the stack across "} else {", since the else branch is guarded
    // by the same variable. In all other cases the if is over after its block.
    if (blocks_.back() >= 0 && KindAt(tokens_, next) != K::Else) blocks_.pop_back();
  }

  TObj& part_;
  ScriptData& data_;
  TokenList& tokens_;
  // A token set aside for a while is back before either is asked again.
  const BracketTable brackets_;
  const EquationTest equations_;
  std::vector<int32_t> blocks_{kOuterSlot};
};

void CodeWriter::Run() {
  const auto count = static_cast<int32_t>(tokens_.size());
  int32_t at = 0;
  while (at < count) {
    const K kind = tokens_[at].info->kind;
    if (kind == K::OpenBrace) {
      blocks_.push_back(kBraceSlot);
      ++at;
    } else if (kind == K::CloseBrace) {
      // A "}" may only close a brace on top of the stack. On a mismatch nothing is popped and the
      // walk goes on to find further faults.
      if (Depth() == 0 || blocks_.back() != kBraceSlot) {
        Report(part_, at, "{} の数が一致していません。");
      } else {
        blocks_.pop_back();
      }
      CloseIfBlock(++at);
    } else if (kind == K::If) {
      at = If(at);
    } else if (kind == K::Else) {
      Else(at);
      ++at;
    } else {
      at = Statement(at);
      CloseIfBlock(at);
    }
  }
  if (Depth() != 0) Report(part_, count - 1, "{} の数が一致していません。");
}

int32_t CodeWriter::If(int32_t at) {
  const auto count = static_cast<int32_t>(tokens_.size());
  const int32_t open = at + 1;
  // A "(" that is the last token can have no ")" after it. The walk then goes on right after the
  // "if".
  if (open >= count - 1 || tokens_[open].info->kind != K::OpenParen) {
    Report(part_, open, "if()内の式が正しくありません。");
    return open;
  }
  const int32_t close = brackets_.Closing(open);
  // The ")" must not be the last token either, because the token behind it is replaced next.
  if (close < 0 || close == count - 1) {
    Report(part_, open, "if()内の式が正しくありません。");
    return open;
  }
  // The condition ends at its ")" as a statement of its own.
  Token setAside = std::exchange(tokens_[close + 1], Token{";", &TheProgF().EntryOf(K::Semicolon)});
  const int32_t variable = IfVariable(ConditionText(tokens_, open, close));
  blocks_.push_back(variable);

  auto& code = data_.code;
  const auto start = static_cast<int32_t>(code.size());
  std::vector<int32_t> watch;
  // The empty guard means a condition carries no IfGuard words, even when its if stands inside
  // another one.
  const CompiledStatement condition = CompileStatementWords(part_, tokens_, open, watch, {});
  // The truth value is read from the slot the condition's drop has just left; a condition that leaves
  // none ("if ()") has no value to read.
  if (condition.left == 0 && !TheCompileState().compileError)
    Report(part_, open, "if()内の式が正しくありません。");
  // After an error the condition stays a plain statement of its frame alone.
  if (condition.left > 0) {
    // Takes off StatementEnd and its position and puts them back behind the two words that store
    // the result, so the header length grows by 2: a statement of 10 words becomes 12.
    code.resize(code.size() - 2);
    for (uint32_t word :
         {static_cast<uint32_t>(Opcode::IfVariableEnd), static_cast<uint32_t>(variable),
          static_cast<uint32_t>(Opcode::StatementEnd), kPositionMark + static_cast<uint32_t>(open)}) {
      code.push_back(word);
    }
    code[start + 1] += 2;
  }
  RegisterBindings(watch, part_, start);

  tokens_[close + 1] = std::move(setAside);
  if (tokens_[close + 1].info->kind != K::OpenBrace) Report(part_, close, "if()の後には、{文} が必要です。");
  // The walk resumes at the token put back, normally the "{". If the brace is missing, the if
  // stays on the stack for just the one statement that follows.
  return close + 1;
}

// The index of the condition's `IfVariable`, made when missing.
int32_t CodeWriter::IfVariable(const std::string& condition) {
  auto& table = data_.variables;
  // Two ifs with the same condition text share one variable. One kept from an earlier compile is
  // found again the same way and has its flags set anew.
  for (size_t slot = 0; slot < table.size(); ++slot) {
    if (CompareNames(table[slot].name, condition) == 0) {
      table[slot].code = kIfVariableFlags;
      return EntryIndex(slot);
    }
  }
  table.push_back({condition, kIfVariableFlags, "", NewOwnValue(part_, vtInt, 1, false), nullptr, nullptr});
  return EntryIndex(table.size() - 1);
}

void CodeWriter::Else(int32_t at) {
  if (blocks_.back() < 0) {
    Report(part_, at, "else に対応するifが見つかりません。");
    return;
  }
  // Turns the index on top into its else form. With index 6 the statements of the first block are
  // guarded by 6 and those of the else block by 65542.
  blocks_.back() += kElseMark;
  if (KindAt(tokens_, at + 1) != K::OpenBrace) Report(part_, at, "else の後には、{文} が必要です。");
}

int32_t CodeWriter::Statement(int32_t at) {
  GuardWords guard;
  std::vector<int32_t> watch;
  for (int32_t slot : blocks_) {
    if (slot < 0) continue;
    guard.push_back(static_cast<uint32_t>(slot));
    // The statement also watches the results of the ifs around it, so its bindings take in the
    // conditions as well as the variables it reads. The else mark is no part of an entry index and
    // comes off here.
    watch.push_back(slot & (kElseMark - 1));
  }
  if (!guard.empty()) {
    // Inside two ifs with indexes 6 and 8 the guard reads IfGuard, 2, 6, 8, from the outermost if
    // to the innermost. Outside any if it stays empty.
    guard.insert(guard.begin(),
                 {static_cast<uint32_t>(Opcode::IfGuard), static_cast<uint32_t>(guard.size())});
  }
  const auto start = static_cast<int32_t>(data_.code.size());
  const int32_t used = equations_.IsEquation(at) ? CompileEquation(part_, tokens_, watch, at, guard, true)
                                                 : CompileStatement(part_, tokens_, at, watch, guard);
  RegisterBindings(watch, part_, start);
  // A statement always takes its first token, so the walk cannot stall.
  return at + std::max(used, 1);
}

}  // namespace

WrittenName SplitWrittenName(const TObj& part, std::string_view written) {
  WrittenName out;
  if (written == "@") {
    out.kind = RefKind::OwnSystem;
    return out;
  }
  // Has to come before the single "@" test, which would read "@@x" as a sibling with an empty
  // name. In a part without a parent, "@@x" means the part's own x.
  if (written.starts_with("@@")) {
    out.kind = part.parent != nullptr ? RefKind::Parent : RefKind::Own;
    out.name = written.substr(2);
  } else if (written.starts_with("@")) {
    // A second "@" makes the difference: "@x" is a system variable x of the part itself, "@s@x" is
    // x in the sibling s. Without the leading "@", "c@x" is x in the child c.
    const size_t second = written.find('@', 1);
    if (second == std::string_view::npos) {
      out.kind = RefKind::OwnSystem;
      out.name = written.substr(1);
    } else {
      out.kind = RefKind::Sibling;
      out.qualifier = written.substr(1, second - 1);
      out.name = written.substr(second + 1);
    }
  } else if (const size_t at = written.find('@'); at != std::string_view::npos) {
    out.kind = RefKind::Child;
    out.qualifier = written.substr(0, at);
    out.name = written.substr(at + 1);
  } else {
    out.name = written;
  }
  return out;
}

bool CheckTokenSequence(TObj& part, const TokenList& tokens, bool report) {
  bool clean = true;
  for (int32_t at = 1; at < static_cast<int32_t>(tokens.size()); ++at) {
    const K before = tokens[at - 1].info->kind;
    const K kind = tokens[at].info->kind;
    std::string message;
    if (kind == K::OpenBracket && before != K::Name && before != K::ArrayName && before != K::CloseBracket) {
      message = "\"[\"は、\"]\"か変数の後にしか書けません。";
    } else if (IsOperand(before) && IsOperand(kind)) {
      message = "変数、定数や関数が演算子なしで連続しています。";
    } else {
      continue;
    }
    clean = false;
    // A silent check stops at the first fault and leaves only the error flag; a reporting one goes
    // on and gives each faulty pair its own message.
    if (!report) {
      TheCompileState().compileError = true;
      return false;
    }
    Report(part, at, message);
  }
  return clean;
}

void CollectIfConditions(const TokenList& tokens, std::vector<std::string>& conditions) {
  const BracketTable brackets(tokens);
  for (int32_t at = 0; at + 1 < static_cast<int32_t>(tokens.size()); ++at) {
    // Only a "(" right after the "if" makes a condition, and one without its ")" is skipped;
    // CodeWriter::If reports both cases in the second pass.
    if (tokens[at].info->kind != K::If || tokens[at + 1].info->kind != K::OpenParen) continue;
    const int32_t close = brackets.Closing(at + 1);
    // The text comes from the same function that names the variable in CodeWriter::If. If the two
    // ever differed, CleanUp would drop the result variables at each compile.
    if (close >= 0) conditions.push_back(ConditionText(tokens, at + 1, close));
  }
}

void BuildVariableTable(TObj& part, TokenList& tokens, const std::vector<std::string>& conditions) {
  TableBuilder(part, tokens, conditions).Run();
}

void GenerateCode(TObj& part, TokenList& tokens) { CodeWriter(part, tokens).Run(); }

int32_t CompileStatement(TObj& part, TokenList& tokens, int32_t first, std::vector<int32_t>& watch,
                         const GuardWords& guard) {
  return CompileStatementWords(part, tokens, first, watch, guard).used;
}

void EndStatement(std::vector<uint32_t>& code, size_t start, size_t body, int32_t first,
                  uint32_t headerBits) {
  // After an error the body goes, but start, guard and end remain, so the frame is still well
  // formed and its length is right.
  if (TheCompileState().compileError) code.resize(body);
  code.push_back(static_cast<uint32_t>(Opcode::StatementEnd));
  code.push_back(kPositionMark + static_cast<uint32_t>(first));
  // The length counts from StatementStart up to and including the position word. The header bits
  // are joined by "or", so they must lie above any length that can occur.
  code[start + kHeaderWord] = static_cast<uint32_t>(code.size() - start) | headerBits;
}

bool IsEquationStatement(const TokenList& tokens, int32_t first) {
  // Builds the tables for the whole list to answer one question. A caller with many statements
  // should keep an EquationTest, as CodeWriter does.
  return EquationTest(tokens).IsEquation(first);
}

int32_t ParseArrayDims(TObj& part, const TokenList& tokens, int32_t firstBracket) {
  bool faulted = false;
  // The fault flag is not passed on, so a caller tells a fault from the -1 of "a[]" by the compile
  // error that Report sets.
  return CountDims(part, tokens, BracketTable(tokens), firstBracket, faulted);
}

int32_t FindTableEntry(const TObj& part, std::string_view written) {
  const WrittenName split = SplitWrittenName(part, written);
  // Entries with doomed values are not passed over here, unlike in the first pass. The result is
  // an entry index, so it is even, or -1 when the name has no entry.
  const int32_t slot = FindSlot(part.scriptData, split.kind, split.qualifier, split.name, false);
  return slot < 0 ? -1 : EntryIndex(slot);
}

void MarkArrayNames(TokenList& tokens) {
  for (int32_t at = 0; at < static_cast<int32_t>(tokens.size()); ++at) MarkArrayNameAt(tokens, at);
}

}  // namespace quillory
