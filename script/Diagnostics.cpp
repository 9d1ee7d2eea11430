/*
 * Builds the text that describes a part's script at work from its compiled code, its variable
 * table and the values behind it. A variable's line starts in `FormatVariableValue`, where the
 * system code packed in the flags picks the user or the system form; for the part's own variables
 * both forms then ask the parent, the siblings, the children and the connectors who refers to the
 * variable. Statement source and execution cause are separate paths: one follows the statement
 * markers in the code back to source positions, the other looks up the table entry that matches
 * what fired. The variable and referrer lookups return empty results in player mode.
 */
#include "script/Diagnostics.h"

#include <algorithm>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "core/Textutil.h"
#include "script/Compiler.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Values.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {
namespace {

// A value list stops once the text it is written into has grown beyond this many bytes.
constexpr size_t kListLimit = 256;
// Drops the top bit of a statement's position word; the remaining 31 bits are used as a token
// index.
constexpr uint32_t kTokenMask = 0x7FFFFFFF;
// System variable codes without a `SysVarCode` name: the repetition index "@" and the editor's
// page-change flag.
constexpr int32_t kRepetitionIndexCode = 12;
constexpr int32_t kEditorPageChangeCode = 36;

std::string Quoted(std::string_view text) { return "\"" + EscapeText(text) + "\""; }

std::string OwnerName(const TValData& value) { return value.owner ? value.owner->name : std::string(); }

// How a user variable of another part is written in the part that names it.
std::string UserDisplayName(RefKind kind, const std::string& name, const TValData& value) {
  // For a variable v of part A the forms are "A@v" for a child, "@@v" for the parent and "@A@v"
  // for a sibling. The part's own variables keep the bare name.
  switch (kind) {
    case RefKind::Child:
      return OwnerName(value) + "@" + name;
    case RefKind::Parent:
      return "@@" + name;
    case RefKind::Sibling:
      return "@" + OwnerName(value) + "@" + name;
    default:
      return name;
  }
}

// Appends `count` elements to `out`, " ," between them; a list that has made `out` too long stops with
// ",,," behind the separator.
template <class ElementText>
void AppendList(std::string& out, size_t count, ElementText element) {
  // The limit is tested after a separator and against the whole of `out`, including what stood
  // there before the list. An element is therefore never cut, and a list that starts beyond the
  // limit still shows its first one. Three short elements give "1 ,2 ,3".
  for (size_t i = 0; i < count; ++i) {
    out += element(i);
    if (i + 1 == count) return;
    out += " ,";
    if (out.size() > kListLimit) {
      out += ",,,";
      return;
    }
  }
}

// The value's elements in order; with `pending`, the pending value wherever its mark is set.
void AppendElements(std::string& out, const TValData& v, bool pending) {
  // A missing mark list, or one shorter than the value, counts as unmarked, so the current element
  // is shown. The same fallback applies below when the pending list is too short for a marked
  // index.
  auto marked = [&](size_t i) {
    return pending && v.pendingMarks && i < v.pendingMarks->size() && (*v.pendingMarks)[i] != 0;
  };
  switch (v.type) {
    case vtInt:
      AppendList(out, v.ints.size(), [&](size_t i) {
        return std::to_string(marked(i) && i < v.pendingInts.size() ? v.pendingInts[i] : v.ints[i]);
      });
      break;
    case vtDouble:
      AppendList(out, v.doubles.size(), [&](size_t i) {
        return FormatDouble(marked(i) && i < v.pendingDoubles.size() ? v.pendingDoubles[i] : v.doubles[i]);
      });
      break;
    case vtString:
      AppendList(out, v.texts.size(), [&](size_t i) {
        return Quoted(marked(i) && i < v.pendingTexts.size() ? v.pendingTexts[i] : v.texts[i]);
      });
      break;
    default:
      break;
  }
}

std::string UserVariableLine(const std::string& name, RefKind kind, TValData& value) {
  // Four question marks tell a value without an owner from a missing value, which
  // `FormatVariableValue` writes with three. The return also guards the `*value.owner` below.
  if (!value.owner) return name + " = ????";
  std::string out = UserDisplayName(kind, name, value);
  // Referrers are gathered only for the part's own variables; a line about another part's variable
  // carries the name prefix instead.
  const bool annotated = kind != RefKind::Child && kind != RefKind::Parent && kind != RefKind::Sibling;
  const std::string referrers = annotated ? GetReferrersText(*value.owner, 0, &value) : std::string();
  // Taking the smaller of the two keeps the index inside `dims` whatever `dimCount` holds.
  const auto dims = std::min<size_t>(value.dimCount, value.dims.size());
  for (size_t d = 0; d < dims; ++d) out += "[" + std::to_string(value.dims[d]) + "]";
  if (!referrers.empty()) out += " <" + referrers + ">";
  out += " = ";
  AppendElements(out, value, false);
  // A queued value is written twice, first as it stands and then with the marked elements
  // replaced. With 1, 2, 3 and a pending 7 marked at index 1, the line ends in "1 ,2 ,3 (1 ,7
  // ,3)".
  if (value.queued) {
    out += " (";
    AppendElements(out, value, true);
    out += ")";
  }
  return out;
}

void AppendSystemValue(std::string& out, int32_t code, TObj& part) {
  switch (static_cast<SysVarCode>(code)) {
    case SysVarCode::PagePos:
      out += FormatDouble(part.pagePos);
      break;
    case SysVarCode::X:
      out += FormatDouble(part.x);
      break;
    case SysVarCode::Y:
      out += FormatDouble(part.y);
      break;
    case SysVarCode::Angle:
      out += FormatDouble(part.angle);
      break;
    case SysVarCode::ScaleX:
      out += FormatDouble(part.scaleX);
      break;
    case SysVarCode::ScaleY:
      out += FormatDouble(part.scaleY);
      break;
    case SysVarCode::Alpha:
      out += std::to_string(part.alpha);
      break;
    case SysVarCode::Width:
      out += std::to_string(part.width);
      break;
    case SysVarCode::Height:
      out += std::to_string(part.height);
      break;
    case SysVarCode::Text:
      out += Quoted(part.text);
      break;
    case SysVarCode::PageCount:
      out += std::to_string(part.PageCount());
      break;
    case SysVarCode::Name:
      out += std::to_string(part.GetNameNumber());
      break;
    case SysVarCode::Data:
      // For a part that is not a table nothing is appended, so the line shows no value.
      if (part.kind == kindTable) {
        const std::vector<std::string> cells = part.GetDataLines();
        AppendList(out, cells.size(), [&](size_t i) { return Quoted(cells[i]); });
      }
      break;
    case SysVarCode::PageName:
      out += Quoted(part.GetPageName(part.pageIndex));
      break;
    default:
      if (code == kRepetitionIndexCode) {
        out += "?";
      } else if (code == kEditorPageChangeCode) {
        out += part.editorPageChange ? "1" : "0";
      } else {
        out += " = ...";
      }
      break;
  }
}

std::string SystemVariableLine(const std::string& name, int32_t code, RefKind kind, TObj& part) {
  std::string out;
  std::string referrers;
  // The prefix depends on how the script reaches `part`, the part that holds the variable.
  // Referrers are asked for by system code, with no value, and only when the variable is the
  // part's own.
  switch (kind) {
    case RefKind::Own:
    case RefKind::OwnSystem:
      out = "@";
      referrers = GetReferrersText(part, code, nullptr);
      break;
    case RefKind::Child:
      out = part.name + "@";
      break;
    case RefKind::Parent:
      out = "@@";
      break;
    case RefKind::Sibling:
      out = "@" + part.name + "@";
      break;
  }
  std::string shown = name;
  // A table's data shows its shape in place of the name: 3 columns, 2 rows and 6 data lines give
  // "D[3][2]:6". `kindData` must be set because both counts dereference it.
  if (code == CodeOf(SysVarCode::Data) && part.kind == kindTable && part.kindData) {
    TablesServices& tables = TablesService();
    shown = "D[" + std::to_string(tables.ColumnCount(*part.kindData)) + "][" +
            std::to_string(tables.RowCount(*part.kindData)) +
            "]:" + std::to_string(part.GetDataLines().size());
  }
  out += referrers.empty() ? shown + " = " : shown + " <" + referrers + "> = ";
  AppendSystemValue(out, code, part);
  // The page-change code is 36, outside the range below 30, so it is tested by itself; otherwise
  // it would be labelled as a part function.
  const bool systemVariable = code < 30 || code == kEditorPageChangeCode || code == CodeOf(SysVarCode::Error);
  out += systemVariable ? " (ｼｽﾃﾑ変数)" : " (部品関数)";
  return out;
}

// The text of connector `k` of `part`: its number, its place and the other variables of its net.
std::string ConnectorText(TObj& part, size_t k, const TValData* value) {
  // `k` must be a valid connector index; `AppendConnectorTexts` keeps to that by looping below
  // `connectors.size()`.
  TConnector& connector = *part.connectors[k];
  // The vertical place is written with its sign turned: a `localY` of -20 appears as 20.
  std::string out = "(ｺﾈｸﾀ" + std::to_string(k) + "(" + std::to_string(ClampedInt(connector.localX)) + "," +
                    std::to_string(ClampedInt(-connector.localY)) + ")";
  std::vector<TConnector*> net;
  NetValues values;
  connector.CollectNet(net, values);
  bool first = true;
  for (const auto& [name, netValue] : values) {
    // The value being described is left out, so only the others on its net are listed, as in
    // "@A@v,@B@w". An entry with no value or no owner leaves the part name blank.
    if (netValue == value) continue;
    out += first ? "@" : ",@";
    out += (netValue ? OwnerName(*netValue) : std::string()) + "@" + name;
    first = false;
  }
  return out + ")";
}

// The annotation's connector part: every connector from the value's first one on that is linked to the
// same variable item. A first-connector index that names no connector is forgotten.
void AppendConnectorTexts(std::string& out, TObj& part, TValData& value) {
  const int32_t first = value.firstConnector;
  // Storing -1 makes `GetReferrersText` skip the connector part from then on, until another index
  // is set.
  if (first < 0 || static_cast<size_t>(first) >= part.connectors.size()) {
    value.firstConnector = -1;
    return;
  }
  // The first connector's `valueIndex` is the key for the rest. With indexes 4, 7, 4, 7 and a
  // first connector of 1, connectors 1 and 3 are written.
  const int32_t link = part.connectors[static_cast<size_t>(first)]->valueIndex;
  for (size_t k = static_cast<size_t>(first); k < part.connectors.size(); ++k) {
    if (part.connectors[k]->valueIndex != link) continue;
    if (!out.empty()) out += ",";
    out += ConnectorText(part, k, &value);
  }
}

}  // namespace

std::string GetStatementSource(TObj& part, int32_t codeOffset, bool showText, const std::string& prefix) {
  const std::vector<uint32_t>& code = part.scriptData.code;
  const auto count = static_cast<int64_t>(code.size());
  const int64_t i = codeOffset;
  // A statement starts with a 0 word followed by a header word that holds its length. Any other
  // offset gives an empty result.
  if (i < 0 || i + 1 >= count || code[i] != 0) return {};
  const int64_t length = StatementHeader::Length(code[i + 1]);
  // The length counts from the 0 word to the end of the statement, whose last two words are a 1
  // and the position word. For offset 10 and length 8 these are words 16 and 17, and the next
  // statement starts at 18.
  const int64_t e = i + length - 2;
  if (e < 0 || e + 1 >= count || code[e] != 1 || !(code[e + 1] & kPositionFlag)) return {};

  const int64_t s = code[e + 1] & kTokenMask;
  int64_t t = -1;  // the token before the next statement's first one
  const int64_t next = i + length;
  // When no further statement is found here, `t` stays -1 and the text is taken up to the end of
  // the source.
  if (next < count - 4 && code[next] == 0) {
    const int64_t e2 = next + StatementHeader::Length(code[next + 1]) - 2;
    if (e2 < count - 2 && (code[e2 + 1] & kPositionFlag))
      t = static_cast<int64_t>(code[e2 + 1] & kTokenMask) - 1;
  }

  const std::string& source = part.scriptData.script;
  const std::vector<int32_t>& positions = LookupTokens(part, source).lookupPositions;
  const auto size = static_cast<int64_t>(source.size());
  const auto known = static_cast<int64_t>(positions.size());
  // A token index past the known positions falls back to the source size instead of reading
  // outside the list.
  const int64_t p = s < known ? positions[static_cast<size_t>(s)] : size;
  const int64_t q = t >= 0 && t < known ? positions[static_cast<size_t>(t)] : size;

  const int64_t upToP = std::clamp<int64_t>(p, 0, size);
  // Counts the line breaks up to the statement's first byte. In "a=1;", a line break and "b=2;",
  // the b is at position 6 and one break precedes it, so the head is "(2) ".
  const auto line = 1 + std::count(source.begin(), source.begin() + upToP, '\n');
  const std::string head = "(" + std::to_string(line) + ") ";
  if (!showText) return head;

  // Positions count from 1: the statement's bytes are those from its first token to the token t.
  const int64_t start = std::clamp<int64_t>(p - 1, 0, size);
  // Token t itself is left out: with p at 1 and a ";" at 4, three bytes are taken and "a=1;" gives
  // "a=1". The clamp turns a t that lies before p into an empty text.
  const int64_t taken = std::clamp<int64_t>(q - p, 0, size - start);
  std::string text = TrimmedText(source.substr(static_cast<size_t>(start), static_cast<size_t>(taken)));
  if (const size_t feed = text.find('\n'); feed != std::string::npos) text.resize(feed);
  // A block that opens on the statement's line ends its text; a block that closes there ends it after
  // the brace. The last character never counts.
  bool inString = false;
  // Writing the test as `k + 1 < size()` keeps it false for an empty text, where `size() - 1`
  // would wrap around.
  for (size_t k = 0; k + 1 < text.size(); ++k) {
    const char c = text[k];
    if (c == '"') inString = !inString;
    if (inString) continue;
    if (c == '{') {
      text.resize(k);
      break;
    }
    if (c == '}') {
      text.resize(k + 1);
      break;
    }
  }
  // Trimmed again because a cut at a brace can leave a space: "if (a) { b=1" is cut to "if (a) "
  // and shown as "if (a)".
  return head + prefix + TrimmedText(text);
}

std::string GetExecutionCauseText(TObj& part, ExecOrigin origin, ExecCause cause) {
  const auto c = static_cast<int32_t>(cause);
  // Cause 0 and causes 204 to 210 name a user variable. Causes 200 to 203 have fixed texts, and
  // whatever is left is treated as a system variable code.
  if (c == 0 || (c >= 204 && c <= 210)) {
    std::string name;
    if (origin.value) {
      for (const VariableEntry& e : part.scriptData.variables) {
        // Matched by the address of the value, so the name is the one this part's own table uses
        // for it. With no match the name stays empty and the sentence is still returned.
        if (EntrySysCode(e.code) != 0 || e.Value() != origin.value) continue;
        name = UserDisplayName(EntryRefKind(e.code), e.name, *origin.value);
        break;
      }
    }
    switch (c) {
      case 204:
      case 205:
        return " << 変数 " + name + " (ｺﾈｸﾀ)による実行";
      case 206:
        return " << 変数 " + name + " による遅延実行";
      case 207:
        return " << 変数 " + name + " (関数の引数)による実行";
      case 208:
        return " << 変数 " + name + " (関数の呼出)による実行";
      case 209:
        return " << If変数 " + name + " による実行";
      case 210:
        return " << 記録部品からの変数更新 " + name + " による実行";
      default:
        return " << 変数 " + name + " による実行";
    }
  }
  if (c == 200) return " << 関係式の更新による実行";
  if (c >= 201 && c <= 203) return " << 方程式による実行";

  // An event: named as the part's script writes the fired part's system variable.
  const std::vector<VariableEntry>& table = part.scriptData.variables;
  TObj* fired = origin.part;
  const VariableEntry* found = nullptr;
  // An entry for the very part that fired is preferred, since only then can the name say whether
  // that part is this one, a child, the parent or another.
  if (fired) {
    for (const VariableEntry& e : table)
      if (EntrySysCode(e.code) == c && e.part == fired) {
        found = &e;
        break;
      }
  }
  std::string name;
  if (found) {
    if (fired == &part)
      name = "@" + found->name;
    else if (fired->parent == &part)
      name = fired->name + "@" + found->name;
    else if (part.parent == fired)
      name = "@@" + found->name;
    else
      name = "@" + fired->name + "@" + found->name;
  } else {
    // Without such an entry, the first one with the same code supplies the name, whichever part it
    // belongs to. If there is none, no cause is given.
    const auto any = std::find_if(table.begin(), table.end(),
                                  [&](const VariableEntry& e) { return EntrySysCode(e.code) == c; });
    if (any == table.end()) return {};
    name = "@" + any->name;
  }
  return " << ｼｽﾃﾑ変数 " + name + " による実行";
}

std::string FormatVariableValue(const std::string& name, int32_t flags, TValData* value, TObj* part) {
  if (ModeFlags().player) return {};
  const int32_t code = EntrySysCode(flags);
  if (code == 0) return value ? UserVariableLine(name, EntryRefKind(flags), *value) : name + " = ???";
  return part ? SystemVariableLine(name, code, EntryRefKind(flags), *part) : name + " = ???";
}

std::string FormatDouble(double x) {
  std::string text = DoubleText(x);
  // Marks the number as a double: a text of "3" becomes "3.".
  if (text.find('.') == std::string::npos) text += ".";
  return text;
}

// Callers pass code 0 with a value for a user variable, or a system code with a null value. The
// order is parent, siblings, children, connectors; if the parent, a sibling B and a child C all
// refer to the variable, the result is "@@,@B,C".
std::string GetReferrersText(TObj& part, int32_t code, TValData* value) {
  if (ModeFlags().player) return {};
  std::string out;
  if (TObj* parent = part.parent) {
    if (RefersTo(part, code, value, *parent)) out = "@@";
    for (const auto& sibling : parent->children) {
      if (sibling.get() == &part || !RefersTo(part, code, value, *sibling)) continue;
      out += out.empty() ? "@" : ",@";
      out += sibling->name;
    }
  }
  for (const auto& child : part.children) {
    if (!RefersTo(part, code, value, *child)) continue;
    if (!out.empty()) out += ",";
    out += child->name;
  }
  if (value && value->firstConnector != -1) AppendConnectorTexts(out, part, *value);
  return out;
}

std::string FindReferrerName(TObj& part, int32_t code) {
  if (ModeFlags().player) return {};
  // Candidates go in the order parent, siblings, children, and the first name found wins. The
  // result is the variable's name in that part's table, not the part's name.
  std::vector<TObj*> candidates;
  if (TObj* parent = part.parent) {
    candidates.push_back(parent);
    for (const auto& sibling : parent->children)
      if (sibling.get() != &part) candidates.push_back(sibling.get());
  }
  for (const auto& child : part.children) candidates.push_back(child.get());
  for (TObj* other : candidates)
    if (std::string name = GetReferenceName(part, code, *other); !name.empty()) return name;
  return {};
}

std::string GetReferenceName(TObj& part, int32_t code, TObj& other) {
  // Code 0 stands for user variables, which cannot be told apart by code and part, so it finds
  // nothing here.
  if (ModeFlags().player || code == 0) return {};
  for (const VariableEntry& e : other.scriptData.variables)
    if (EntrySysCode(e.code) == code && e.part == &part) return e.name;
  return {};
}

bool RefersTo(TObj& part, int32_t code, TValData* value, TObj& other) {
  if (ModeFlags().player) return false;
  const std::vector<VariableEntry>& table = other.scriptData.variables;
  // A system variable is identified by its code together with its part, a user variable by the
  // address of its value.
  if (code != 0)
    return std::any_of(table.begin(), table.end(), [&](const VariableEntry& e) {
      return EntrySysCode(e.code) == code && e.part == &part;
    });
  // The null test comes first because a null `value` would otherwise match an entry that has no
  // value.
  return value && std::any_of(table.begin(), table.end(), [&](const VariableEntry& e) {
           return EntrySysCode(e.code) == 0 && e.Value() == value;
         });
}

std::string QuoteListItem(const TokenList& tokens, int32_t index) {
  // An index outside the list gives an empty text, so callers need not check it. The token's text
  // goes between the quotes as it is, without the escaping that `Quoted` does.
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return {};
  return " \"" + tokens[static_cast<size_t>(index)].text + "\" ";
}

}  // namespace quillory
