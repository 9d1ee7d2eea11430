// The words of the script language as the compiler object `TProgF` holds them: the token table of
// keywords, punctuation, operators and functions with the code each compiles to, the system variables and
// internal change commands by name and code, and the lexer's delimiters. Built once, read-only after;
// every name compares without regard to ASCII letter case, in one byte order on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Sysvar.h"
#include "script/Opcodes.h"

namespace quillory {

// What a token is. Kinds 2 to 12 are operands; 0 and 1 belong to table entries no token carries.
enum class TokenKind : uint8_t {
  Kind0 = 0,
  Kind1 = 1,
  Name = 2,          // a variable, possibly qualified with "@"
  ArrayName = 3,     // a name directly followed by "["
  UserCall = 4,      // a name directly followed by "(" that is no built-in
  BuiltIn = 5,       // built-in function
  PartFunction = 6,  // a name beginning with "@" that acts on a part
  IntConst = 10,
  FloatConst = 11,
  StringConst = 12,
  IntKeyword = 13,     // "int"
  DoubleKeyword = 14,  // "double"
  StringKeyword = 15,  // "string"
  Semicolon = 17,
  OpenParen = 18,
  CloseParen = 19,
  OpenBracket = 20,
  CloseBracket = 21,
  OpenBrace = 22,
  CloseBrace = 23,
  Assign = 24,          // "=" and "#="
  CompoundAssign = 25,  // "+=" ... ">>=", "=+=" ... "=^="
  UnaryPlus = 26,
  UnaryMinus = 27,
  Not = 28,     // "!"
  BitNot = 29,  // "~"
  Print = 30,   // "??"
  Plus = 31,
  Concat = 32,  // "!!"
  Minus = 33,
  Times = 34,
  Divide = 35,
  Modulo = 36,
  AndLike = 37,  // "&", "^" and "&&"
  OrLike = 38,   // "|" and "||"
  ShiftLeft = 40,
  ShiftRight = 41,
  Equal = 42,
  NotEqual = 43,
  Greater = 44,
  Less = 45,
  GreaterEqual = 46,
  LessEqual = 47,
  NoWatch = 48,     // "#": read without watching
  RangeColon = 49,  // a ":" between "[" and its "]"
  Comma = 50,
  If = 51,
  Question = 52,
  Else = 53,
  Colon = 54,
};

// One entry of the token table, shared by every token the lexer makes of it.
struct TokenInfo {
  int32_t index = 0;  // position in the sorted token table
  TokenKind kind = TokenKind::Kind0;
  int32_t precedence = 0;  // smaller binds tighter; 100 brackets; -3 keywords, ";" and functions
  int32_t arity = 0;       // operands or arguments; -1 any number (user functions)
  Opcode opcode = Opcode::StatementStart;  // emitted by the code generator; 0 none of its own
};

struct TokenEntry {
  std::string text;  // empty for the entries the lexer and parser attach to source text
  TokenInfo info;
};

// A (name, code) pair of the system-variable and internal-command tables.
struct SystemName {
  std::string name;  // with its leading "@"
  SysVarCode code{};
};

// <0, 0 or >0 as `a` sorts before, with or after `b`: bytes compared after lowering ASCII letters.
int CompareNames(std::string_view a, std::string_view b);

// The characters that end a word besides those of code 32 or less (the first is a blank).
inline constexpr std::string_view kDelimiters = " ?\";:+-*/%#,!=<>&|^~()[]{}";

// The compiler object's vocabulary; reached through `TheProgF()`.
class TProgF {
 public:
  TProgF();
  TProgF(const TProgF&) = delete;
  TProgF& operator=(const TProgF&) = delete;

  // The sorted token table; tokens point at its entries' `info`, which stay in place for good.
  const std::vector<TokenEntry>& TokenTable() const { return tokens_; }
  // The first entry whose text equals `text`; none.
  const TokenInfo* FindToken(std::string_view text) const;
  // Among the entries whose text equals `text`, the first taking `arity` arguments; none.
  const TokenInfo* FindOverload(std::string_view text, int32_t arity) const;
  // The entry of `kind` remembered for retyping tokens (the lowest index of that kind): one of the kinds
  // 2, 3, 4, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 24, 26, 27, 31, 32, 33, 49, 50 and 54.
  // Precondition: `kind` is one of them.
  const TokenInfo& EntryOf(TokenKind kind) const;
  // The built-in "Sum" that equation compilation asks for; the table holds none.
  const TokenInfo* SumEntry() const { return sum_; }
  // The text of a table entry.
  const std::string& TextOf(const TokenInfo& info) const { return tokens_[info.index].text; }

  const std::vector<SystemName>& SystemVariableTable() const { return systemVariables_; }
  const std::vector<SystemName>& InternalCommandTable() const { return internalCommands_; }
  // The code of the first entry named `name` ("@error" gives 43); none.
  static std::optional<SysVarCode> FindName(const std::vector<SystemName>& table, std::string_view name);
  // The name of the first entry with `code`; none.
  static const std::string* NameOf(const std::vector<SystemName>& table, SysVarCode code);
  // The code of `name` among the system variables, else the internal commands; 0 for neither.
  int32_t FindSystemNameId(std::string_view name) const;
  // The name of `code` among the system variables, else the internal commands; "" for neither.
  std::string GetSystemNameById(int32_t code) const;

 private:
  void AddToken(std::string text, TokenKind kind, int32_t precedence, int32_t arity, Opcode opcode);
  void SortTokens();

  std::vector<TokenEntry> tokens_;
  // Where the texts starting with each byte (letters lowered) begin in `tokens_`; the last item is the
  // table's end. A look-up searches only its own byte's stretch.
  std::array<uint16_t, 257> firstByteStart_{};
  std::array<const TokenInfo*, 55> byKind_{};  // indexed by kind
  const TokenInfo* sum_ = nullptr;
  std::vector<SystemName> systemVariables_;
  std::vector<SystemName> internalCommands_;
};

// The one compiler object, its vocabulary built on first use.
TProgF& TheProgF();

}  // namespace quillory
