/*
 * Builds and searches the script language's word lists: one table of tokens and two of "@" names
 * with numeric codes. The constructor lists the tokens, then SortTokens orders and numbers them
 * and derives two shortcuts, an index by first byte and a pointer per remembered kind, on which
 * the lookups rely. Sorting and searching share one order, CompareNames, and the sorts are stable,
 * so among equal names the one listed first is what a plain lookup returns. One shared instance,
 * built on first use, serves the callers of TheProgF.
 */
#include "script/Vocabulary.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

namespace quillory {
namespace {

using K = TokenKind;
using O = Opcode;

// Lies below the operator precedences, which run from 2 to 18, just as kBracket lies above them,
// so neither value can be mistaken for an operator's.
constexpr int32_t kKeyword = -3;  // precedence of keywords, ";" and functions
constexpr int32_t kBracket = 100;

// Folds A to Z only and ignores the locale; bytes of 128 and above pass unchanged, so accented
// letters stay case-sensitive.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The kinds whose first entry the lexer and parser attach to tokens they retype.
constexpr TokenKind kRemembered[] = {
    K::Name,        K::ArrayName,     K::UserCall,      K::IntConst,  K::FloatConst, K::StringConst,
    K::IntKeyword,  K::DoubleKeyword, K::StringKeyword, K::Semicolon, K::OpenParen,  K::CloseParen,
    K::OpenBracket, K::CloseBracket,  K::Assign,        K::UnaryPlus, K::UnaryMinus, K::Plus,
    K::Concat,      K::Minus,         K::RangeColon,    K::Comma,     K::Colon,
};

// "@error" is listed with code 43 first: looking the name up gives the run-time error event.
const SystemName kSystemVariables[] = {
    {"@p", SysVarCode{1}},
    {"@x", SysVarCode{2}},
    {"@y", SysVarCode{3}},
    {"@r", SysVarCode{4}},
    {"@a", SysVarCode{5}},
    {"@mx", SysVarCode{6}},
    {"@width", SysVarCode{7}},
    {"@my", SysVarCode{8}},
    {"@height", SysVarCode{9}},
    {"@t", SysVarCode{10}},
    {"@pagecount", SysVarCode{11}},
    {"@", SysVarCode{12}},
    {"@n", SysVarCode{13}},
    {"@d", SysVarCode{14}},
    {"@pagename", SysVarCode{15}},
    {"@mousedown", SysVarCode{16}},
    {"@mouseclick", SysVarCode{17}},
    {"@mouseselect", SysVarCode{18}},
    {"@mousedrag", SysVarCode{19}},
    {"@keydown", SysVarCode{20}},
    {"@keypress", SysVarCode{21}},
    {"@keyup", SysVarCode{22}},
    {"@mouseover", SysVarCode{23}},
    {"@mousex", SysVarCode{24}},
    {"@mousey", SysVarCode{25}},
    {"@simstart", SysVarCode{26}},
    {"@simtime", SysVarCode{27}},
    {"@nowtime", SysVarCode{28}},
    {"@nowdate", SysVarCode{29}},
    {"@getimage", SysVarCode{30}},
    {"@getbackimage", SysVarCode{31}},
    {"@getviewimage", SysVarCode{32}},
    {"@set", SysVarCode{33}},
    {"@get", SysVarCode{34}},
    {"@setpagetime", SysVarCode{35}},
    {"@error", SysVarCode{43}},
    {"@error", SysVarCode{36}},
    {"@stop", SysVarCode{37}},
    {"@goto", SysVarCode{38}},
    {"@draw", SysVarCode{39}},
    {"@run", SysVarCode{44}},
};

// These names are searched only after kSystemVariables has no match. The two lists share no name
// and no code, so the search order does not affect the result; a new entry has to keep that, and
// must not use code 0, which FindSystemNameId returns for an unknown name.
const SystemName kInternalCommands[] = {
    {"@CommToLXZoomData", SysVarCode{52}},
    {"@PosZToNet", SysVarCode{53}},
    {"@RunOrStop", SysVarCode{54}},
    {"@m", SysVarCode{55}},
    {"@RecMoveChildObjToPage2", SysVarCode{60}},
    {"@SendApplyMag", SysVarCode{61}},
    {"@AutoSizeAddjust", SysVarCode{62}},
    {"@SendResize", SysVarCode{63}},
    {"@SendPageNoToBoard", SysVarCode{64}},
    {"@RecChangeObj", SysVarCode{90}},
    {"@RecChangeObjImg", SysVarCode{91}},
    {"@RecChangeObjVFile", SysVarCode{92}},
    {"@RecChangeObjInfo", SysVarCode{93}},
    {"@RecChangeObjName", SysVarCode{94}},
    {"@RecChangePageNoList", SysVarCode{95}},
    {"@MouseActionAndDrag", SysVarCode{96}},
    {"@AnimEffectData", SysVarCode{97}},
    {"@AnimJumpPageNo", SysVarCode{98}},
    {"@AnimFlages", SysVarCode{99}},
    {"@RecChangePageName", SysVarCode{102}},
    {"@PageUID_", SysVarCode{103}},
    {"@Connector", SysVarCode{104}},
    {"@ParentChildData", SysVarCode{105}},
    {"@p1_", SysVarCode{111}},
    {"@x1", SysVarCode{112}},
    {"@y1", SysVarCode{113}},
    {"@r1", SysVarCode{114}},
    {"@a1", SysVarCode{115}},
    {"@mx1", SysVarCode{116}},
    {"@w1", SysVarCode{117}},
    {"@my1", SysVarCode{118}},
    {"@h1", SysVarCode{119}},
    {"@p2_", SysVarCode{121}},
    {"@x2", SysVarCode{122}},
    {"@y2", SysVarCode{123}},
    {"@r2", SysVarCode{124}},
    {"@a2", SysVarCode{125}},
    {"@mx2", SysVarCode{126}},
    {"@w2", SysVarCode{127}},
    {"@my2", SysVarCode{128}},
    {"@h2", SysVarCode{129}},
    {"@PageUID", SysVarCode{131}},
    {"@p1", SysVarCode{132}},
    {"@p2", SysVarCode{133}},
    {"@simspeed", SysVarCode{150}},
};

bool NameLess(std::string_view a, std::string_view b) { return CompareNames(a, b) < 0; }

// Sorted by name; entries with equal names keep the order they were listed in.
std::vector<SystemName> SortedNames(std::span<const SystemName> names) {
  std::vector<SystemName> table(names.begin(), names.end());
  // Stability matters for "@error", listed with 43 and then 36: the binary search in FindName
  // lands on the first of equal names, so 43 has to stay in front.
  std::stable_sort(table.begin(), table.end(),
                   [](const SystemName& a, const SystemName& b) { return NameLess(a.name, b.name); });
  return table;
}

}  // namespace

// Gives -1, 0 or 1, ignoring ASCII case. When one name is the start of the other, the shorter
// sorts first: "Log" against "log10" agrees on three characters, then 3 < 5 gives -1. The tables
// are sorted by this order and searched with it, so a change here affects both together.
int CompareNames(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes of 128 and above sort after ASCII. The first-byte index in
    // SortTokens counts bytes from 0 to 255 and needs the same order.
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Lists the vocabulary, then sorts it. Order matters among entries with equal text, because the
// stable sort keeps it and FindToken returns the first.
TProgF::TProgF() {
  // Entries without text: the lexer and parser attach them to source text.
  AddToken("", K::Kind0, 0, 0, O::StatementStart);
  AddToken("", K::Kind1, 0, 0, O::StatementStart);
  AddToken("", K::Name, 0, 0, O::StatementStart);
  AddToken("", K::ArrayName, 0, 0, O::StatementStart);
  AddToken("", K::UserCall, 0, -1, O::StatementStart);
  AddToken("", K::IntConst, 0, 0, O::IntConst);
  AddToken("", K::FloatConst, 0, 0, O::NumberConst);
  AddToken("", K::StringConst, 0, 0, O::StringConst);
  // Has no text because ":" is already listed as Colon. A text lookup therefore finds Colon, and
  // this entry is reached by kind through EntryOf; precedence and arity match Colon's, while the
  // opcode differs.
  AddToken("", K::RangeColon, 18, 2, O::Range);

  // Punctuation and keywords.
  AddToken(";", K::Semicolon, kKeyword, 0, O::StatementStart);
  AddToken(",", K::Comma, 16, 2, O::Comma);
  AddToken("(", K::OpenParen, kBracket, 0, O::StatementStart);
  AddToken(")", K::CloseParen, kBracket, 0, O::StatementStart);
  AddToken("[", K::OpenBracket, kBracket, 0, O::StatementStart);
  AddToken("]", K::CloseBracket, kBracket, 0, O::StatementStart);
  AddToken("{", K::OpenBrace, kBracket, 0, O::StatementStart);
  AddToken("}", K::CloseBrace, kBracket, 0, O::StatementStart);
  AddToken("if", K::If, kKeyword, 1, O::StatementStart);
  AddToken("else", K::Else, kKeyword, 1, O::StatementStart);
  AddToken("int", K::IntKeyword, 0, 0, O::StatementStart);
  AddToken("double", K::DoubleKeyword, 0, 0, O::StatementStart);
  AddToken("string", K::StringKeyword, 0, 0, O::StatementStart);
  AddToken("?", K::Question, 15, 2, O::StatementStart);
  AddToken(":", K::Colon, 18, 2, O::StatementStart);

  // Operators: unary ones bind at 2.
  AddToken("+", K::UnaryPlus, 2, 1, O::UnaryPlus);
  // The unary signs are listed before the binary ones, so FindToken("-") returns Negate.
  // FindOverload("-", 2) walks on to the next "-" and returns Subtract.
  AddToken("-", K::UnaryMinus, 2, 1, O::Negate);
  AddToken("!", K::Not, 2, 1, O::Not);
  AddToken("~", K::BitNot, 2, 1, O::BitNot);
  AddToken("??", K::Print, 2, 1, O::Print);
  AddToken("#", K::NoWatch, 2, 1, O::StatementStart);
  // Among the binary operators a smaller number binds tighter: "*" at 4 comes before "+" at 5,
  // comparisons at 8 and "||" at 14.
  AddToken("*", K::Times, 4, 2, O::Multiply);
  AddToken("/", K::Divide, 4, 2, O::Divide);
  AddToken("%", K::Modulo, 4, 2, O::Modulo);
  AddToken("+", K::Plus, 5, 2, O::Add);
  AddToken("-", K::Minus, 5, 2, O::Subtract);
  AddToken("!!", K::Concat, 6, 2, O::Concat);
  AddToken("<<", K::ShiftLeft, 7, 2, O::ShiftLeft);
  AddToken(">>", K::ShiftRight, 7, 2, O::ShiftRight);
  AddToken(">", K::Greater, 8, 2, O::Greater);
  AddToken("<", K::Less, 8, 2, O::Less);
  AddToken(">=", K::GreaterEqual, 8, 2, O::GreaterEqual);
  AddToken("<=", K::LessEqual, 8, 2, O::LessEqual);
  AddToken("==", K::Equal, 9, 2, O::Equal);
  AddToken("!=", K::NotEqual, 9, 2, O::NotEqual);
  // "&", "^" and "&&" share the kind AndLike, as "|" and "||" share OrLike, so only precedence and
  // opcode tell them apart.
  AddToken("&", K::AndLike, 10, 2, O::BitAnd);
  AddToken("^", K::AndLike, 11, 2, O::BitXor);
  AddToken("|", K::OrLike, 12, 2, O::BitOr);
  AddToken("&&", K::AndLike, 13, 2, O::LogicalAnd);
  AddToken("||", K::OrLike, 14, 2, O::LogicalOr);

  // Assignments, all at 16. A compound assignment of the first group carries its operator's code.
  constexpr int32_t kAssign = 16;
  AddToken("=", K::Assign, kAssign, 0, O::Store);
  AddToken("#=", K::Assign, kAssign, 2, O::QueueStore);
  const std::pair<const char*, Opcode> compound[] = {
      {"*=", O::Multiply},
      {"/=", O::Divide},
      {"%=", O::Modulo},
      {"+=", O::Add},
      {"-=", O::Subtract},
      {"&=", O::BitAnd},
      {"^=", O::BitXor},
      {"|=", O::BitOr},
      {"<<=", O::ShiftLeft},
      {">>=", O::ShiftRight},
      {"=+=", O::AccumulateAdd},
      {"=-=", O::AccumulateSubtract},
      {"=*=", O::AccumulateMultiply},
      {"=/=", O::AccumulateDivide},
      {"=%=", O::AccumulateModulo},
      {"=&=", O::AccumulateAnd},
      {"=|=", O::AccumulateOr},
      {"=^=", O::AccumulateXor},
  };
  // "*=" carries the same opcode as "*", so the kind CompoundAssign is what separates the two; the
  // opcode alone is not enough.
  for (const auto& [text, opcode] : compound) AddToken(text, K::CompoundAssign, kAssign, 2, opcode);

  // Built-in functions, overloaded by their number of arguments. "@" takes any number; the code
  // generator handles its count.
  const std::tuple<const char*, int32_t, Opcode> builtIns[] = {
      {"Abs", 1, O::Abs},
      {"ACos", 1, O::ACos},
      {"ACosh", 1, O::ACosh},
      {"ASin", 1, O::ASin},
      {"ASinh", 1, O::ASinh},
      {"ATan", 1, O::ATan},
      {"ATan2", 2, O::ATan2},
      {"ATanh", 1, O::ATanh},
      {"Ceil", 1, O::Ceil},
      {"Cos", 1, O::Cos},
      {"Cosh", 1, O::Cosh},
      {"CoTan", 1, O::CoTan},
      {"Exp", 1, O::Exp},
      {"Fact", 1, O::Fact},
      {"Floor", 1, O::Floor},
      {"Hypot", 2, O::Hypot},
      {"Log", 1, O::Log},
      {"Log2", 1, O::Log2},
      {"Log10", 1, O::Log10},
      {"LogN", 2, O::LogN},
      {"GetDays", 1, O::GetDays},
      {"GetDate", 1, O::GetDate},
      {"Load", 2, O::Load},
      {"Line", 2, O::Line2},
      {"Line", 4, O::Line4},
      {"Line", 5, O::Line5},
      {"Line", 6, O::Line6},
      {"Pow", 2, O::Pow},
      {"RandG", 2, O::RandG},
      {"Rand", 1, O::Rand1},
      {"Rand", 0, O::Rand0},
      {"Sin", 1, O::Sin},
      {"Sinh", 1, O::Sinh},
      {"Sqrt", 1, O::Sqrt},
      {"Tan", 1, O::Tan},
      {"Tanh", 1, O::Tanh},
      {"Str", 1, O::Str1},
      {"Str", 2, O::Str2},
      {"StrF", 2, O::StrF},
      {"StrH", 1, O::StrH1},
      {"StrH", 2, O::StrH2},
      {"StrPos", 2, O::StrPos2},
      {"StrPos", 3, O::StrPos3},
      {"$", 1, O::Dollar},
      {"Num", 1, O::Num},
      {"CharCode", 1, O::CharCode},
      {"SubString", 3, O::SubString},
      {"@", 0, O::Repetition},
      {"SimStop", 0, O::SimStop},
      {"SimStart", 0, O::SimStart},
      {"SimEnd", 0, O::SimEnd},
  };
  // Each overload is an entry of its own under the same text. "Line" has four, with 2, 4, 5 and 6
  // arguments, and FindOverload picks among them.
  for (const auto& [text, arity, opcode] : builtIns) AddToken(text, K::BuiltIn, kKeyword, arity, opcode);

  // Part functions: alone on the own part, after "name@" on that part.
  const std::tuple<const char*, int32_t, Opcode> partFunctions[] = {
      {"@GetImage", 3, O::GetImage},
      {"@GetBackImage", 4, O::GetBackImage},
      {"@GetViewImage", 4, O::GetViewImage},
      {"@Set", 2, O::Set2},
      {"@Set", 3, O::Set3},
      {"@Get", 1, O::Get1},
      {"@Get", 2, O::Get2},
      {"@SetPageTime", 1, O::SetPageTime1},
      {"@SetPageTime", 2, O::SetPageTime2},
      {"@Run", 0, O::Run0},
      {"@Run", 1, O::Run1},
      {"@Run", 2, O::Run2},
      {"@Stop", 0, O::Stop},
      {"@Goto", 1, O::Goto1},
      {"@Goto", 2, O::Goto2},
      {"@Draw", 2, O::Draw2},
      {"@Draw", 3, O::Draw3},
  };
  // These names also stand in kSystemVariables, in lower case: "@Run" is found here as a token and
  // there as code 44. The tables are separate, so the entries do not collide.
  for (const auto& [text, arity, opcode] : partFunctions) {
    AddToken(text, K::PartFunction, kKeyword, arity, opcode);
  }

  // Has to follow the last AddToken: a later entry would have no index, would break the sort order
  // and could move the vector's storage, leaving the pointers in byKind_ dangling.
  SortTokens();
  systemVariables_ = SortedNames(kSystemVariables);
  internalCommands_ = SortedNames(kInternalCommands);
}

void TProgF::AddToken(std::string text, TokenKind kind, int32_t precedence, int32_t arity, Opcode opcode) {
  // The index 0 is a placeholder until SortTokens numbers the entries.
  tokens_.push_back({std::move(text), TokenInfo{0, kind, precedence, arity, opcode}});
}

// Orders the tokens, then derives from the final positions what the lookups use. The steps cannot
// be swapped, since the indices, byte stretches and pointers all describe the sorted vector.
void TProgF::SortTokens() {
  std::stable_sort(tokens_.begin(), tokens_.end(),
                   [](const TokenEntry& a, const TokenEntry& b) { return NameLess(a.text, b.text); });
  // FindOverload starts its walk at this index, so it must equal the entry's position in tokens_.
  for (size_t i = 0; i < tokens_.size(); ++i) tokens_[i].info.index = static_cast<int32_t>(i);
  // Texts sort by their lowered first byte first; the empty texts come before every stretch.
  size_t at = tokens_.size();
  // Walks down from 256 so that firstByteStart_[b] is the first entry whose lowered first byte is
  // at least b. Nine entries have empty text, so "!" (byte 33) starts at 9; "!", "!!" and "!="
  // follow, and byte 34 starts at 12. The slot for 256 holds the table size and closes the stretch
  // of byte 255.
  for (int byte = 256; byte >= 0; --byte) {
    while (byte < 256 && at > 0 && !tokens_[at - 1].text.empty() &&
           static_cast<unsigned char>(LowerAscii(tokens_[at - 1].text[0])) >= byte)
      --at;
    // The positions are stored in 16 bits, so the table must stay below 65,536 entries.
    firstByteStart_[static_cast<size_t>(byte)] = static_cast<uint16_t>(at);
  }
  // From the end, so each kind keeps its entry of the lowest index.
  for (auto entry = tokens_.rbegin(); entry != tokens_.rend(); ++entry) {
    const TokenKind kind = entry->info.kind;
    if (std::find(std::begin(kRemembered), std::end(kRemembered), kind) != std::end(kRemembered)) {
      // Points into tokens_, so the vector must not grow or be reordered afterwards. Where a kind
      // has several entries the last write wins, which is the lowest index: for Assign that is
      // "#=", as "#" sorts before "=".
      byKind_[static_cast<size_t>(kind)] = &entry->info;
    }
    if (kind == K::BuiltIn && entry->text == "Sum") sum_ = &entry->info;
  }
}

// Matches the whole text, ignoring ASCII case, and returns the first entry with that name or null.
// It does not look for a longest prefix, so the caller has to pass a complete token such as "<<=".
const TokenInfo* TProgF::FindToken(std::string_view text) const {
  auto begin = tokens_.begin();
  auto end = tokens_.end();
  // An empty text has no first byte and lies before every stretch, so it is searched over the full
  // table and yields the first empty entry, Kind0.
  if (!text.empty()) {
    const auto byte = static_cast<unsigned char>(LowerAscii(text[0]));
    begin = tokens_.begin() + firstByteStart_[byte];
    end = tokens_.begin() + firstByteStart_[byte + 1u];
  }
  const auto first = std::lower_bound(
      begin, end, text, [](const TokenEntry& e, std::string_view t) { return NameLess(e.text, t); });
  // lower_bound gives the first entry not less than the text, which may be a different name, so
  // equality still has to be checked.
  if (first == end || CompareNames(first->text, text) != 0) return nullptr;
  return &first->info;
}

// Equal names are neighbours after sorting, so a walk from the first one sees every overload and
// stops at the next name. "Line" with 5 passes the entries for 2 and 4 and returns Line5; "Line"
// with 3 returns null, the same answer as for an unknown name.
const TokenInfo* TProgF::FindOverload(std::string_view text, int32_t arity) const {
  const TokenInfo* first = FindToken(text);
  if (first == nullptr) return nullptr;
  for (size_t i = static_cast<size_t>(first->index); i < tokens_.size(); ++i) {
    if (CompareNames(tokens_[i].text, text) != 0) break;
    if (tokens_[i].info.arity == arity) return &tokens_[i].info;
  }
  return nullptr;
}

// Valid only for the kinds in kRemembered, since SortTokens sets no pointer for others and nothing
// is checked here. A kind added to that list also needs an entry in the constructor.
const TokenInfo& TProgF::EntryOf(TokenKind kind) const { return *byKind_[static_cast<size_t>(kind)]; }

// Binary search, so the table must come from SortedNames. For "@error" it returns 43, the first of
// the two codes.
std::optional<SysVarCode> TProgF::FindName(const std::vector<SystemName>& table, std::string_view name) {
  const auto first =
      std::lower_bound(table.begin(), table.end(), name,
                       [](const SystemName& e, std::string_view n) { return NameLess(e.name, n); });
  if (first == table.end() || CompareNames(first->name, name) != 0) return std::nullopt;
  return first->code;
}

// Scans from the start because the tables are sorted by name, not by code. The pointer refers into
// the table and is null for an unknown code.
const std::string* TProgF::NameOf(const std::vector<SystemName>& table, SysVarCode code) {
  for (const SystemName& entry : table) {
    if (entry.code == code) return &entry.name;
  }
  return nullptr;
}

int32_t TProgF::FindSystemNameId(std::string_view name) const {
  std::optional<SysVarCode> code = FindName(systemVariables_, name);
  if (!code) code = FindName(internalCommands_, name);
  return code ? static_cast<int32_t>(*code) : 0;
}

// Returns the name as spelled in the lists, or an empty string for an unknown code. The way back
// is not exact for one code: 36 gives "@error", which FindSystemNameId turns into 43.
std::string TProgF::GetSystemNameById(int32_t code) const {
  const std::string* name = NameOf(systemVariables_, SysVarCode{code});
  if (!name) name = NameOf(internalCommands_, SysVarCode{code});
  return name ? *name : std::string();
}

TProgF& TheProgF() {
  // Built on the first call and kept until the program ends, so token pointers handed out by the
  // lookups stay usable as long as tokens_ is left unchanged.
  static TProgF progF;
  return progF;
}

}  // namespace quillory
