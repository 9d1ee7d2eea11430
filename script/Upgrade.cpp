#include "script/Upgrade.h"

#include <algorithm>
#include <vector>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "platform/Serviceslot.h"
#include "script/Lexer.h"
#include "script/Reports.h"
#include "script/Vocabulary.h"

namespace quillory {
namespace {

struct Rename {
  std::string_view oldName;  // upper case
  std::string_view newName;
};

// Every new name is shorter than its old one, so each rewrite shortens the text and rewriting ends.
// "@WIDTH" and "@HEIGHT" are not here: they are today's "@width" and "@height" (names ignore case), and
// turning them into names the language does not know broke the scripts that used them.
constexpr Rename kRenames[] = {
    {"@PAGENO", "@P"}, {"@POSX", "@X"},     {"@POSY", "@Y"},  {"@MAGX", "@MX"},
    {"@MAGY", "@MY"},  {"@DRAWRATE", "@R"}, {"@ANGLE", "@A"}, {"@TEXT", "@T"},
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `upperWord` stands at s[at], letters compared without regard to case. ASCII bytes never occur inside
// a multi-byte UTF-8 sequence, so a match is always a match of whole characters.
bool WordAt(std::string_view s, size_t at, std::string_view upperWord) {
  if (at > s.size() || s.size() - at < upperWord.size()) return false;
  for (size_t i = 0; i < upperWord.size(); ++i)
    if (Upper(s[at + i]) != upperWord[i]) return false;
  return true;
}

const Rename* OldNameAt(std::string_view s, size_t at) {
  for (const Rename& r : kRenames)
    if (WordAt(s, at, r.oldName)) return &r;
  return nullptr;
}

// Line breaks and tabs do not count: only the blank and the lexer's punctuation end the word GET.
bool IsDelimiter(std::string_view s, size_t at) {
  return at < s.size() && kDelimiters.find(s[at]) != std::string_view::npos;
}

bool IsWordGet(std::string_view s, size_t at) {
  return WordAt(s, at, "GET") && (at == 0 || IsDelimiter(s, at - 1)) &&
         (at + 3 == s.size() || IsDelimiter(s, at + 3));
}

// Applies `rewrite` to the scripts of `part` and its descendants, storing only what changed.
template <class Rewrite>
void RewriteTree(TObj& part, Rewrite rewrite) {
  std::string& source = part.scriptData.script;
  if (!source.empty()) {
    std::string result = rewrite(source);
    if (result != source) source = std::move(result);
  }
  for (size_t i = 0; i < part.children.size(); ++i) RewriteTree(*part.children[i], rewrite);
}

std::string ConcatQuestion(const TObj& part) {
  const TObj& root = part.root ? *part.root : part;
  return root.name +
         " 部品の古いバージョンの関係式において\r文字列定数の文字列加算に＋の演算子が使われている可能性が"
         "あります。\r+をカットした現バージョンの文字列加算の式に変換しますか？";
}

// The tokens of the part's own script and their 1-based byte positions. An unclosed string is left for
// the compile that follows to report; reporting it here would count it twice.
void TokensOf(TObj& part, TokenList& tokens, std::vector<int32_t>& positions) {
  NullScriptReports quiet;
  platform::ScopedService<ScriptReportSlot, ScriptReports> silence(&quiet);
  Tokenize(part, tokens, &positions, {});
}

// Today's language joins texts with "!!"; "+" adds numbers, and two operands in a row do not compile.
constexpr std::string_view kJoin = "!!";

// Puts "!!" in place of the "+" at each of the ascending byte offsets `at`.
void JoinAt(std::string& source, const std::vector<size_t>& at) {
  std::string out;
  out.reserve(source.size() + at.size() * (kJoin.size() - 1));
  size_t from = 0;
  for (const size_t p : at) {
    out.append(source, from, p - from).append(kJoin);
    from = p + 1;
  }
  out.append(source, from, std::string::npos);
  source = std::move(out);
}

// Replaces every binary "+" of the part's own script that has a string constant before or after it with
// "!!", each one only where its recorded position really holds a "+". With `ask` the user is asked
// before the first and `ask` is cleared after it. False when the user declined: then nothing changed.
bool JoinStringPluses(TObj& part, bool& ask) {
  std::string& source = part.scriptData.script;
  if (source.find('+') == std::string::npos) return true;
  TokenList tokens;
  std::vector<int32_t> positions;
  TokensOf(part, tokens, positions);
  if (positions.size() != tokens.size()) return true;
  const auto isString = [&tokens](size_t i) { return tokens[i].info->kind == TokenKind::StringConst; };
  std::vector<size_t> pluses;
  for (size_t i = 1; i + 1 < tokens.size(); ++i) {
    if (tokens[i].info->kind != TokenKind::Plus || !(isString(i - 1) || isString(i + 1))) continue;
    const int32_t position = positions[i];
    if (position < 1 || static_cast<size_t>(position) > source.size() || source[position - 1] != '+')
      continue;
    if (ask && !AskYesNo(ConcatQuestion(part))) return false;
    ask = false;
    pluses.push_back(static_cast<size_t>(position - 1));
  }
  // Tokens keep the order of the text, but the rebuild relies on it, so it is made sure of.
  std::sort(pluses.begin(), pluses.end());
  pluses.erase(std::unique(pluses.begin(), pluses.end()), pluses.end());
  if (!pluses.empty()) JoinAt(source, pluses);
  return true;
}

}  // namespace

std::string RenameOldSystemVariables(std::string_view source) {
  // A rewritten name is put back in front of the rest of the text and looked at again, because with
  // what follows it may spell another old name ("@TEXTEXT", "@PAGENOOSX"). Old names start with the
  // only "@" they hold, so the rewrites at different "@" never meet, and the order of finding them does
  // not change the result.
  std::string work(source);
  std::string out;
  out.reserve(work.size());
  size_t p = 0;
  while (p < work.size()) {
    const size_t at = work.find('@', p);
    if (at == std::string::npos) {
      out.append(work, p, std::string::npos);
      break;
    }
    out.append(work, p, at - p);
    p = at;
    while (const Rename* r = OldNameAt(work, p)) {
      p += r->oldName.size() - r->newName.size();
      work.replace(p, r->newName.size(), r->newName);
    }
    out += '@';
    ++p;
  }
  return out;
}

std::string ReplaceOldOperators(std::string_view source) {
  // One pass does both rewrites: each puts "#" for a delimiter or a GET that stands between delimiters,
  // so neither changes what the other finds.
  std::string out;
  out.reserve(source.size());
  for (size_t p = 0; p < source.size();) {
    if (IsWordGet(source, p)) {
      out += '#';
      p += 3;
    } else if (source[p] == ':' && p + 1 < source.size() && source[p + 1] == '=') {
      out += '#';
      ++p;
    } else {
      out += source[p++];
    }
  }
  return out;
}

void ConvertOldSystemVariableNames(TObj& part) { RewriteTree(part, RenameOldSystemVariables); }

void ConvertOldOperators(TObj& part) { RewriteTree(part, ReplaceOldOperators); }

int32_t ConvertOldStringConcat(TObj& part, bool ask) {
  if (!JoinStringPluses(part, ask)) return -1;
  // Each child starts from this part's ask: a child's answer does not stand for its later siblings.
  for (size_t i = 0; i < part.children.size(); ++i)
    if (ConvertOldStringConcat(*part.children[i], ask) == -1) return -1;
  return 1;
}

}  // namespace quillory
