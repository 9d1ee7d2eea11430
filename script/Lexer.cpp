#include "script/Lexer.h"

#include <array>
#include <cstring>

#include "board/Obj.h"
#include "core/Numbers.h"
#include "script/Reports.h"

namespace quillory {
namespace {

using K = TokenKind;

// The text is scanned with three blanks appended: they end every word and every operator, and leave
// two bytes to look ahead after any byte that starts a token.
constexpr std::string_view kTail = "   ";

constexpr std::array<bool, 256> MakeWordEnds() {
  std::array<bool, 256> ends{};
  for (int c = 0; c <= 32; ++c) ends[c] = true;
  for (const char c : kDelimiters) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}
constexpr std::array<bool, 256> kWordEnds = MakeWordEnds();

bool EndsWord(char c) { return kWordEnds[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t WordEnd(std::string_view s, size_t p) {
  while (!EndsWord(s[p])) ++p;
  return p;
}

// The end of the operator that starts at s[p]: "x=" for the operators that take "=", a doubled "!", "&",
// "|", "?", "<" or ">", then "<<=" and ">>=", and "=" with one of "+-*/&^|%" and "=" ("=+=" ...); else
// the one character.
size_t OperatorEnd(std::string_view s, size_t p) {
  const char a = s[p];
  const char b = s[p + 1];
  if (b == '=' && OneOf(a, "=!><+-*/&^|%#")) return p + 2;
  if (b == a && OneOf(a, "!&|?<>")) return (a == '<' || a == '>') && s[p + 2] == '=' ? p + 3 : p + 2;
  if (a == '=' && OneOf(b, "+-*/&^|%") && s[p + 2] == '=') return p + 3;
  return p + 1;
}

// The index after the closing quote of the string constant whose content starts at s[p], or the text's
// end when there is none (`closed` stays false). The content is decoded into `out` when it is given.
size_t ReadString(std::string_view s, size_t p, std::string* out, bool& closed) {
  const size_t n = s.size();
  while (p < n) {
    size_t run = p;
    while (run < n && s[run] != '"' && s[run] != '\\') ++run;
    if (out) out->append(s.substr(p, run - p));
    p = run;
    if (p == n) break;
    if (s[p] == '"') {
      closed = true;
      return p + 1;
    }
    // A backslash: the blanks at the end guarantee the byte after it.
    const char e = s[p + 1];
    if (e == 'x' && p + 3 < n) {
      const int high = HexValue(s[p + 2]);
      const int low = HexValue(s[p + 3]);
      if (out && high >= 0 && low >= 0) *out += static_cast<char>(high * 16 + low);
      p += 4;
      continue;
    }
    if (out) *out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    p += 2;
  }
  return n;
}

// The index after the "*/" that closes the block comment whose content starts at s[p]. Nested "/*" add a
// level; the scan moves one byte at a time, so two marks may share their middle "*". An unclosed comment
// runs to the end.
size_t BlockCommentEnd(std::string_view s, size_t p) {
  int depth = 1;
  for (; p + 1 < s.size(); ++p) {
    if (s[p] == '/' && s[p + 1] == '*') {
      ++depth;
    } else if (s[p] == '*' && s[p + 1] == '/' && --depth == 0) {
      return p + 2;
    }
  }
  return s.size();
}

// A word that is a number with "e" or "E" at its end goes on over a signed power of ten ("1.5e-3").
bool ContinuesWithExponent(std::string_view word, std::string_view s, size_t p) {
  const char last = word.back();
  return (IsDigit(word[0]) || word[0] == '.') && (last == 'e' || last == 'E') &&
         (s[p] == '+' || s[p] == '-') && IsDigit(s[p + 1]) &&
         word.find_first_of("xX") == std::string_view::npos;
}

// The first byte above 32 from s[p] on; 0 when there is none.
char NextNonBlank(std::string_view s, size_t p) {
  while (p < s.size() && IsBlank(s[p])) ++p;
  return p < s.size() ? s[p] : '\0';
}

// The entry of a word or operator token that ends before s[end].
const TokenInfo& Classify(const TProgF& vocab, std::string_view token, std::string_view s, size_t end) {
  // "@", a part name and a part function written together aim that function at the part.
  if (token[0] == '@') {
    const size_t at = token.find('@', 1);
    if (at != std::string_view::npos && at + 1 < token.size()) {
      if (const TokenInfo* entry = vocab.FindToken(token.substr(at))) return *entry;
    }
  }
  // A built-in function is one only when a call follows; alone its name is a variable's.
  if (const TokenInfo* entry = vocab.FindToken(token)) {
    if (entry->kind != K::BuiltIn || NextNonBlank(s, end) == '(') return *entry;
  }
  if (!IsDigit(token[0]) && token[0] != '.') return vocab.EntryOf(K::Name);
  if (token.find('@') != std::string_view::npos) return vocab.EntryOf(K::Name);
  if (token.size() > 1 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
    return vocab.EntryOf(K::IntConst);
  if (token.find_first_of(".eE") != std::string_view::npos) return vocab.EntryOf(K::FloatConst);
  const double value = ParseNumber(token);
  return vocab.EntryOf(value > 2147483647.0 || value < -2147483647.0 ? K::FloatConst : K::IntConst);
}

bool IsPlus(K kind) { return kind == K::UnaryPlus || kind == K::Plus; }
bool IsMinus(K kind) { return kind == K::UnaryMinus || kind == K::Minus; }
bool IsConstant(K kind) { return kind == K::IntConst || kind == K::FloatConst || kind == K::StringConst; }
bool IsFunction(K kind) { return kind == K::UserCall || kind == K::BuiltIn || kind == K::PartFunction; }
bool IsOpen(K kind) { return kind == K::OpenParen || kind == K::OpenBracket; }
bool IsClose(K kind) { return kind == K::CloseParen || kind == K::CloseBracket; }
// What a range's lower bound ends with; a binary "+" or "-" follows these and array names.
bool EndsOperand(K kind) {
  return kind == K::Name || IsConstant(kind) || kind == K::CloseParen || kind == K::CloseBracket;
}
// What a range's upper bound begins with.
bool BeginsOperand(K kind) {
  return kind == K::Name || kind == K::ArrayName || IsFunction(kind) || IsConstant(kind) ||
         (kind >= K::UnaryPlus && kind <= K::Print) || kind == K::OpenParen || kind == K::NoWatch;
}

// The tokens this call appends, with their 1-based starts when those are wanted; indices count from the
// first token of this call.
class Output {
 public:
  Output(TokenList& tokens, std::vector<int32_t>* positions)
      : tokens_(tokens),
        base_(tokens.size()),
        positions_(positions),
        positionBase_(positions ? positions->size() : 0) {}

  size_t Size() const { return tokens_.size() - base_; }
  Token& operator[](size_t i) { return tokens_[base_ + i]; }
  K KindAt(size_t i) const { return tokens_[base_ + i].info->kind; }
  int32_t StartAt(size_t i) const { return positions_ ? (*positions_)[positionBase_ + i] : 0; }

  void Reserve(size_t count) {
    tokens_.reserve(tokens_.size() + count);
    if (positions_) positions_->reserve(positions_->size() + count);
  }
  void Append(std::string_view text, const TokenInfo& info, size_t start) {
    tokens_.push_back(Token{std::string(text), &info});
    if (positions_) positions_->push_back(static_cast<int32_t>(start + 1));
  }
  void Swap(size_t i, size_t j) {
    std::swap(tokens_[base_ + i], tokens_[base_ + j]);
    if (positions_) std::swap((*positions_)[positionBase_ + i], (*positions_)[positionBase_ + j]);
  }
  void Grow(size_t count) {
    tokens_.resize(tokens_.size() + count);
    if (positions_) positions_->resize(positions_->size() + count);
  }
  void Put(size_t to, Token token, int32_t start) {
    tokens_[base_ + to] = std::move(token);
    if (positions_) (*positions_)[positionBase_ + to] = start;
  }
  void Move(size_t from, size_t to) { Put(to, std::move(tokens_[base_ + from]), StartAt(from)); }

 private:
  TokenList& tokens_;
  size_t base_;
  std::vector<int32_t>* positions_;
  size_t positionBase_;
};

// What the scan found next: the end of the text, a word or operator, or a string constant with or
// without its closing quote.
enum class Lexeme : uint8_t { End, Plain, String, OpenString };

// The next token of the padded text `s` from s[p] on, skipping blanks and comments: its first byte goes to
// `start` and `p` moves past it. A string's content is decoded into `decoded` when it is given.
Lexeme NextLexeme(std::string_view s, size_t& p, size_t& start, std::string* decoded) {
  const size_t n = s.size();
  while (p < n) {
    const char c = s[p];
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    start = p;
    if (c == '"') {
      bool closed = false;
      p = ReadString(s, p + 1, decoded, closed);
      return closed ? Lexeme::String : Lexeme::OpenString;
    }
    if (c == '/' && s[p + 1] == '*') {
      p = BlockCommentEnd(s, p + 2);
      continue;
    }
    if (c == '/' && s[p + 1] == '/') {
      const size_t lineEnd = s.find('\n', p + 2);
      p = lineEnd == std::string_view::npos ? n : lineEnd + 1;
      continue;
    }
    if (EndsWord(c)) {
      p = OperatorEnd(s, p);
    } else {
      p = WordEnd(s, p);
      if (ContinuesWithExponent(s.substr(start, p - start), s, p)) p = WordEnd(s, p + 1);
    }
    return Lexeme::Plain;
  }
  return Lexeme::End;
}

// The room the lists need for the padded text `s`: its tokens, found without decoding or classifying
// any, and the empty strings of open range ends (at most one on each side of a ":"). Sized once, the
// lists of a long text never move their tokens to larger ones.
size_t TokenRoom(std::string_view s) {
  size_t count = 0;
  size_t p = 0;
  size_t start = 0;
  while (NextLexeme(s, p, start, nullptr) != Lexeme::End) count += s[start] == ':' ? 3 : 1;
  return count;
}

// First pass: the tokens of the padded text `s` in source order; returns the indices of the strings that
// lack their closing quote.
std::vector<size_t> SplitText(const TProgF& vocab, std::string_view s, Output& out) {
  std::vector<size_t> unterminated;
  const TokenInfo& stringEntry = vocab.EntryOf(K::StringConst);
  std::string decoded;
  size_t p = 0;
  size_t start = 0;
  for (;;) {
    decoded.clear();
    const Lexeme lexeme = NextLexeme(s, p, start, &decoded);
    if (lexeme == Lexeme::End) break;
    if (lexeme == Lexeme::Plain) {
      const std::string_view text = s.substr(start, p - start);
      out.Append(text, Classify(vocab, text, s, p), start);
      continue;
    }
    if (lexeme == Lexeme::OpenString) unterminated.push_back(out.Size());
    out.Append(decoded, stringEntry, start);
  }
  return unterminated;
}

// Second pass: colons that answer no "?" of their bracket level become range colons, "+" and "-" take
// their unary or binary entry, a function not followed by "(" is a name (or an array name before "["), a
// name followed by "(" is a call, and "??" "?" reads as "?" "??". Each step looks at the kind the previous
// token had before this pass.
void Retype(const TProgF& vocab, Output& out) {
  std::vector<int32_t> questions{0};  // open "?" per bracket level
  K previous = K::Kind0;
  for (size_t i = 0; i < out.Size(); ++i) {
    const K kind = out.KindAt(i);
    if (IsOpen(kind)) {
      questions.push_back(0);
    } else if (IsClose(kind)) {
      if (questions.size() > 1) questions.pop_back();
    } else if (kind == K::Question) {
      ++questions.back();
    } else if (kind == K::Colon) {
      if (questions.back() < 1) {
        out[i].info = &vocab.EntryOf(K::RangeColon);
      } else {
        --questions.back();
      }
    }

    if (IsPlus(kind) || IsMinus(kind)) {
      const bool binary = EndsOperand(previous) || previous == K::ArrayName;
      out[i].info = &vocab.EntryOf(IsPlus(kind) ? (binary ? K::Plus : K::UnaryPlus)
                                                : (binary ? K::Minus : K::UnaryMinus));
    } else if (IsFunction(previous) && kind != K::OpenParen) {
      out[i - 1].info = &vocab.EntryOf(kind == K::OpenBracket ? K::ArrayName : K::Name);
    } else if (previous == K::Name && kind == K::OpenParen) {
      const std::string& name = out[i - 1].text;
      const TokenInfo* partFunction = nullptr;
      if (const size_t at = name.find('@', 1); at != std::string::npos) {
        partFunction = vocab.FindToken(std::string_view(name).substr(at));
      }
      out[i - 1].info = partFunction ? partFunction : &vocab.EntryOf(K::UserCall);
    } else if (previous == K::Print && kind == K::Question) {
      out.Swap(i - 1, i);
    }
    previous = kind;
  }
}

// A range colon that stays one, and whether an empty string goes before and after it for an open end.
struct Range {
  size_t colon;
  bool openLower;
  bool openUpper;
};

// Third pass: a range colon stays one only directly inside "[" (the innermost bracket still open before
// it); the others become ":" again. Returns the ranges that stay.
std::vector<Range> KeepRanges(const TProgF& vocab, Output& out) {
  std::vector<Range> ranges;
  std::vector<K> brackets;
  for (size_t i = 0; i < out.Size(); ++i) {
    const K kind = out.KindAt(i);
    if (IsOpen(kind)) {
      brackets.push_back(kind);
    } else if (IsClose(kind) && !brackets.empty()) {
      brackets.pop_back();
    } else if (kind == K::RangeColon && (brackets.empty() || brackets.back() != K::OpenBracket)) {
      out[i].info = &vocab.EntryOf(K::Colon);
    } else if (kind == K::RangeColon) {
      // A colon before this one that stays a range has an empty string after it already.
      const bool lower =
          i > 0 && (EndsOperand(out.KindAt(i - 1)) || (!ranges.empty() && ranges.back().colon == i - 1));
      const bool upper = i + 1 < out.Size() && BeginsOperand(out.KindAt(i + 1));
      ranges.push_back({i, !lower, !upper});
    }
  }
  return ranges;
}

// Puts an empty string at the colon's position into each open end of the ranges, moving the tokens
// behind back once, from the end.
void FillOpenEnds(const TProgF& vocab, Output& out, const std::vector<Range>& ranges) {
  size_t inserts = 0;
  for (const Range& range : ranges) inserts += range.openLower + range.openUpper;
  if (inserts == 0) return;
  size_t read = out.Size();
  out.Grow(inserts);
  size_t write = out.Size();
  const TokenInfo& emptyString = vocab.EntryOf(K::StringConst);
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    while (read > range->colon + 1) out.Move(--read, --write);
    const int32_t start = out.StartAt(range->colon);
    if (range->openUpper) out.Put(--write, {"", &emptyString}, start);
    out.Move(--read, --write);
    if (range->openLower) out.Put(--write, {"", &emptyString}, start);
  }
}

}  // namespace

int32_t Tokenize(TObj& part, TokenList& tokens, std::vector<int32_t>* positions, std::string_view text) {
  const bool ownSource = text.empty();
  const std::string_view source = ownSource ? std::string_view(part.scriptData.script) : text;
  if (source.empty()) return 0;
  std::string padded;
  padded.reserve(source.size() + kTail.size());
  padded.append(source).append(kTail);

  const TProgF& vocab = TheProgF();
  Output out(tokens, positions);
  out.Reserve(TokenRoom(padded));
  const std::vector<size_t> unterminated = SplitText(vocab, padded, out);
  Retype(vocab, out);
  const std::vector<Range> ranges = KeepRanges(vocab, out);
  FillOpenEnds(vocab, out, ranges);

  // Each string without its closing quote is reported at the number its token has after the empty
  // strings of open range ends were put in before it.
  auto range = ranges.begin();
  size_t shift = 0;
  for (const size_t index : unterminated) {
    for (; range != ranges.end() && range->colon < index; ++range)
      shift += range->openLower + range->openUpper;
    const auto number = static_cast<int32_t>(index + shift);
    if (ownSource) {
      ScriptReport().AddCompileError(part, number, std::string(kUnterminatedString));
    } else {
      // The token as read: its opening quote and the content up to the end of the text.
      const auto length = static_cast<int32_t>(out[index + shift].text.size() + 1);
      ScriptReport().AddRecordWarning(part, std::string(text), number, std::string(kUnterminatedString),
                                      length);
    }
  }
  return static_cast<int32_t>(padded.size());
}

}  // namespace quillory
