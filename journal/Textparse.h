// What the two readers of journal statements share, the journal text's parser (journal/Journaltext.cpp)
// and the network line's (journal/Netline.cpp): the token classes they read, their view of the token
// list, the block names "D<n>", how a value reads and the look-up of a part's own variables.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"
#include "script/Lexer.h"
#include "script/Vocabulary.h"

namespace quillory::journaltext {

using K = TokenKind;

inline constexpr char kNoVariable[] = "設定する変数が見つかりません。";
inline constexpr char kNoValue[] = "設定する値が見つかりません。";
inline constexpr char kMinusString[] = "文字列定数にマイナスは付けられません。";
inline std::string NoBlockMessage(int64_t n) {
  return "ﾃﾞｰﾀ D" + std::to_string(n) + " が記録ﾃﾞｰﾀにありません。";
}

inline bool IsWord(K kind) {
  return (kind >= K::Name && kind <= K::PartFunction) || (kind >= K::IntKeyword && kind <= K::StringKeyword);
}
inline bool IsMinus(K kind) { return kind == K::UnaryMinus || kind == K::Minus; }
inline bool IsPlus(K kind) { return kind == K::UnaryPlus || kind == K::Plus; }
inline bool IsNumber(K kind) { return kind == K::IntConst || kind == K::FloatConst; }

// A statement reader's tokens with the text and 1-based positions they came from, and the token it is at.
// A look-ahead past the last token reads an empty token of no kind; appending empty tokens instead would
// move a long text's tokens to a larger list.
struct StatementTokens {
  const std::string& text;
  const std::vector<Token>& tokens;
  const std::vector<int32_t>& positions;
  size_t i = 0;

  size_t Count() const { return tokens.size(); }
  K KindAt(size_t at) const {
    return at < tokens.size() && tokens[at].info ? tokens[at].info->kind : K::Kind0;
  }
  const std::string& TextAt(size_t at) const {
    static const std::string kNoText;
    return at < tokens.size() ? tokens[at].text : kNoText;
  }
};

// What the journal text and the network line read differently in a value.
struct ValueRules {
  // The value of the "D<n>" word at a token; 0 after its message.
  std::function<JournalValue(size_t at)> blockAt;
  // Integer tokens by their digits (then by their base when that gives 0), else read as reals.
  bool exactIntegers = false;
  // Two numbers make a packed point rather than two doubles.
  bool pointPair = false;
};

// The block number of "D<n>" (or "d<n>") without leading zeros; none for any other word.
inline std::optional<int64_t> BlockNumber(const std::string& word) {
  if (word.size() < 2 || (word[0] != 'D' && word[0] != 'd')) return std::nullopt;
  if (word[1] == '0' && word.size() > 2) return std::nullopt;
  int64_t n = 0;
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data() + 1, end, n);
  if (error != std::errc() || stop != end) return std::nullopt;
  return n;
}

// The part's own user variable of that name, letter case ignored.
inline TValData* FindOwnVariable(const TObj& part, const std::string& name) {
  for (const VariableEntry& entry : part.scriptData.variables)
    if (IsOwnValue(entry.code) && CompareNames(entry.name, name) == 0) return entry.Value();
  return nullptr;
}

}  // namespace quillory::journaltext
