// The journal's text form: writing the entries as statements, and building them back from the text the
// user may have edited, with messages for what does not read.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <unordered_map>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Numbers.h"
#include "core/Textutil.h"
#include "journal/Recobj.h"
#include "journal/Textparse.h"
#include "run/Services.h"
#include "script/Lexer.h"
#include "script/Reports.h"

namespace quillory {

namespace {

using namespace journaltext;

// System name ids that need their own text form: kViewCode is written as "+zoom=", kPointerCode
// takes a number pair as one packed point, and kDataCode gets a special quoting for single-string
// blocks.
constexpr uint8_t kViewCode = 52;
constexpr uint8_t kPointerCode = 55;
constexpr uint8_t kDataCode = 14;
constexpr size_t kMaxGroup = 11;  // a number and up to ten further ones

const char kNoParent[] = "記録対象となる親部品がないため記録や再生が出来ません。";
const char kNoWait[] = "#の後に数値がありません。";
const char kShortZoom[] = "Zoomﾃﾞｰﾀが４つありません。";

// Orders map keys with the same comparison as name lookups, so spellings that CompareNames holds
// equal share one entry.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareNames(a, b) < 0; }
};

TObj* RootOf(TObj* part) {
  while (part->parent) part = part->parent;
  return part;
}

// The names a build looks up, indexed once per part it asks of: a part's children and its own variables,
// the first in list order of each name (compared ignoring ASCII case). Read only while the tree does not
// change, as during a build.
class NameIndex {
 public:
  // The first call for a parent indexes all its children; later calls only search. emplace keeps
  // the entry already there, which is what makes the first of several equal names win.
  TObj* Child(const TObj& parent, const std::string& name) {
    auto [names, made] = children_.try_emplace(&parent);
    if (made)
      for (const auto& child : parent.children) names->second.emplace(child->name, child.get());
    const auto found = names->second.find(name);
    return found == names->second.end() ? nullptr : found->second;
  }
  TValData* OwnVariable(const TObj& part, const std::string& name) {
    auto [names, made] = variables_.try_emplace(&part);
    if (made)
      for (const VariableEntry& entry : part.scriptData.variables)
        if (IsOwnValue(entry.code)) names->second.emplace(entry.name, entry.Value());
    const auto found = names->second.find(name);
    return found == names->second.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<const TObj*, std::map<std::string, TObj*, NameLess>> children_;
  std::unordered_map<const TObj*, std::map<std::string, TValData*, NameLess>> variables_;
};

// An integer token's value: its decimal digits, or, when they give 0, the whole text as an unsigned
// number with its base ("0x1F" is 31).
double IntegerOf(const std::string& text, bool negative) {
  // from_chars stops at the "x" of "0x1F" with n = 0, and leaves n at 0 for digits too long for 64
  // bits, so both cases go on to ParseNumber.
  int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  if (n == 0) return ParseNumber(text);
  return negative ? -static_cast<double>(n) : static_cast<double>(n);
}

// A coordinate of a pointer pair: its whole part, and beyond the int range too it wraps into the packed
// point's 15 bits as whole numbers within the range do (PackPoint). What is no number gives 0.
int32_t PointCoordinate(double v) {
  // The remainder lies within -32767..32767, so the cast cannot overflow: 40000.7 is cut to 40000
  // and gives 7232. Infinity and NaN have to be caught first, as converting them to an integer is
  // undefined.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::fmod(std::trunc(v), 32768.0));
}

}  // namespace

// Gives the text of a value without looking into blocks, which WriteText handles itself. A string
// index out of range or doubles that cannot be decoded give an empty text.
std::string TRecObjData::PlainValueText(JournalValue value) const {
  const int32_t index = ValueIndex(value);
  switch (ValueKind(value)) {
    case jvInteger:
      return std::to_string(ValueInteger(value));
    case jvString:
      return static_cast<size_t>(index) < Strings.size() ? "\"" + EscapeText(Strings[index]) + "\""
                                                         : std::string();
    case jvBlock:
      return "D" + std::to_string(index);
    case jvDouble:
    case jvView:
    case jvPlacement:
    case jvTwoDoubles:
    case jvFiveDoubles: {
      // The kind alone fixes how many numbers are written, and ReadValue picks the kind from that
      // count again, so the two must agree.
      const int32_t count = DoublesOfKind(ValueKind(value));
      const double* d = DecodeDoubles(value, count);
      if (d == nullptr) return {};
      std::string text = DoubleText(d[0]);
      for (int32_t i = 1; i < count; ++i) text += "," + DoubleText(d[i]);
      return text;
    }
    case jvPoint:
      return std::to_string(PointX(value)) + "," + std::to_string(PointY(value));
    default:
      return {};
  }
}

// Builds the left side of a statement, up to and including "=" or "#=". Returns nothing when the
// part or variable no longer resolves, and WriteText then leaves the entry out.
std::optional<std::string> TRecObjData::StatementTarget(const JournalEntry& entry, bool fromTarget) {
  auto prefixOf = [&](TObj* part) {
    // Parts directly under the recording part's own parent-child link get the "+/" form, which
    // readPath resolves from Part instead of Target.
    if (part->parent == Part) return "+/" + part->name + "/";
    return fromTarget ? part->GetRelativePathPrefix(Target) : part->GetPathPrefix();
  };
  const auto code = static_cast<uint32_t>(entry.code);
  if (code & kVariableEntry) {
    TValData* var = ResolveVariableRef(entry.ref);
    if (!var || !var->owner) return std::nullopt;
    // Only the name after the last slash is used, since the owner's prefix is worked out afresh.
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which takes the whole path.
    const std::string& path = VarRefs[entry.ref].path;
    return prefixOf(var->owner) + path.substr(path.rfind('/') + 1) + ((code & 0xFF) ? "#=" : "=");
  }
  TObj* part = ResolvePartRef(entry.ref);
  if (!part) return std::nullopt;
  // Ink and view entries carry no path: ParseText ties both to the root of the tree, whichever
  // part they are written from.
  if ((code & 0xFF) == kInkChangeCode) return "+kr=";
  if ((code & 0xFF) == kViewCode) return "+zoom=";
  return prefixOf(part) + TheProgF().GetSystemNameById(code & 0xFF) + "=";
}

// Turns Entries into Content, one statement per line, and updates the total step count on the way.
// An empty journal leaves Content empty and the count as it was.
void TRecObjData::WriteText() {
  // The lines go into the old text's memory: a long journal written again touches no new pages.
  std::string lines = std::move(Content);
  lines.clear();
  Content.clear();
  if (IsEmpty()) return;
  // The recording part's parent may have moved below the document being shown: paths are then taken
  // from the target so that they build back from it.
  TObj* running = RunService().RunningRoot();
  const bool shown = running && RootOf(Part) == running;
  auto valueText = [&](uint32_t value, uint8_t code) -> std::string {
    if (ValueKind(value) != jvBlock) return PlainValueText(value);
    const int32_t index = ValueIndex(value);
    // The block has to be loaded before its type and strings are looked at below.
    EnsureBlockLoaded(index);
    const TRecArrayData* block = static_cast<size_t>(index) < Blocks.size() ? Blocks[index].get() : nullptr;
    // A block holding one string is written out in place, so the user can edit it; other blocks
    // appear only as "D" and their number.
    if (block && block->Type == btStrings && block->StringData.size() == 1) {
      const std::string& s = block->StringData[0];
      // Text that ParseNumber and DoubleText give back unchanged is written bare, as a number.
      if (DoubleText(ParseNumber(s)) == s) return s;
      if (code == kDataCode) return "\" " + EscapeText(s) + "\"";
      return "\"" + s + "\"";
    }
    return "D" + std::to_string(index);
  };

  int64_t total = 0;
  for (int32_t i = 0; i < EntryCount(); ++i) {
    const JournalEntry entry = EntryAt(i);
    if (entry.ref == kWaitRef) {
      // Waits may be negative and count by their size. Widening before abs keeps the lowest 32-bit
      // value from overflowing.
      total += std::abs(static_cast<int64_t>(entry.value));
      lines += "#" + std::to_string(entry.value) + ";\r\n";
      continue;
    }
    const std::optional<std::string> target = StatementTarget(entry, shown);
    // An entry skipped here also loses its packed wait, both in the text and in the total.
    if (!target) continue;
    // A wait packed into the entry's code becomes a statement of its own in front: a wait of 3 on
    // a view entry reads "#3;" and then "+zoom=...;". Building folds the two together again.
    const int32_t wait = CodeWait(entry.code);
    total += wait;
    if (wait != 0) lines += "#" + std::to_string(wait) + ";\r\n";
    lines += *target + valueText(static_cast<uint32_t>(entry.value), entry.code & 0xFF) + ";\r\n";
  }
  // The sum is kept in 64 bits and capped only here, so a very long journal shows the largest int
  // instead of a wrapped one.
  PlayCounters[kPlayTotalSteps] =
      static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));

  char header[160];
  std::snprintf(header, sizeof header, "// \r\n// 記録作成 %04d/%02d/%02d %02d:%02d:%02d(%.2fsec)\r\n// \r\n",
                StartDate.year, StartDate.month, StartDate.day, StartTime.hour, StartTime.minute,
                StartTime.second, static_cast<double>(total) * 0.01);
  // The header goes in last because it states the total, known only after the loop; at a hundredth
  // of a second per step, 250 steps print as 2.50sec.
  lines.insert(0, header);
  Content = std::move(lines);
}

// Rebuilds the entries and their tables from Content. Blocks are kept, because the text refers to
// them by number and does not hold their data.
void TRecObjData::Build() {
  Entries.clear();
  PartRefs.clear();
  VarRefs.clear();
  Doubles = {};
  DoubleCount = 0;
  Strings = {};
  Messages.emplace();
  TokenList tokens;
  std::vector<int32_t> positions;
  if (!Content.empty()) Tokenize(*Part, tokens, &positions, Content);
  MessageCount = 0;
  ParseText(Content, tokens, positions);
  // Statements that did read are kept behind the extra front entry that marks a build with
  // messages. With neither messages nor entries a zero wait is added, so Entries does not stay
  // empty.
  if (MessageCount > 0) {
    Entries.insert(Entries.begin(), {0, 0, -2});
  } else if (Entries.empty()) {
    PushEntry(kWaitRef, 0, 0);
  }
}

void TRecObjData::AddMessage(const std::string& text, const std::vector<int32_t>& positions, int32_t token,
                             const std::string& message) {
  StatementFailed = true;
  ++MessageCount;
  const size_t at = static_cast<size_t>(token);
  // The marked length runs to the start of the next token, so tokens starting at 4 and 9 give 5,
  // any space between included. The last token has no successor and gets 0.
  const int32_t length = at + 1 < positions.size() ? positions[at + 1] - positions[at] : 0;
  ScriptReport().AddRecordWarning(*Part, text, token, message.empty() ? "文法エラーがあります。" : message,
                                  length);
}

void TRecObjData::ReportAt(const StatementTokens& in, size_t at, const std::string& message) {
  // Callers may look past the last token, so the index is held to the token count.
  AddMessage(in.text, in.positions, static_cast<int32_t>(std::min(at, in.Count())), message);
}

// Reads one value at in.i and moves past the tokens it takes. A result of 0 means that no value
// was read, and callers drop the statement on it.
JournalValue TRecObjData::ReadValue(StatementTokens& in, const ValueRules& rules) {
  size_t& i = in.i;
  bool negative = false;
  if (IsMinus(in.KindAt(i))) {
    negative = true;
    ++i;
  }
  const K kind = in.KindAt(i);
  if (IsWord(kind) && BlockNumber(in.TextAt(i))) return rules.blockAt(i++);
  if (kind == K::StringConst) {
    if (negative) {
      ReportAt(in, i, kMinusString);
      return 0;
    }
    return MakeValue(jvString, AddString(in.TextAt(i++)));
  }
  if (!IsNumber(kind)) {
    ReportAt(in, i, kNoValue);
    return 0;
  }
  auto numberAt = [&](size_t at, bool minus) {
    if (rules.exactIntegers && in.KindAt(at) == K::IntConst) return IntegerOf(in.TextAt(at), minus);
    return minus ? -ParseNumber(in.TextAt(at)) : ParseNumber(in.TextAt(at));
  };
  double group[kMaxGroup] = {numberAt(i++, negative)};
  size_t n = 1;
  // The index moves only once a number follows the comma, so in "1,-2,x" the group is 1 and -2 and
  // in.i stays on the second comma.
  while (n < kMaxGroup && in.KindAt(i) == K::Comma) {
    const bool minus = IsMinus(in.KindAt(i + 1));
    const size_t at = i + 1 + (minus ? 1 : 0);
    if (!IsNumber(in.KindAt(at))) break;
    group[n++] = numberAt(at, minus);
    i = at + 1;
  }
  switch (n) {
    case 2:
      // Only a pointer statement packs its pair into a point; elsewhere two numbers are stored as
      // doubles.
      if (rules.pointPair) return PackPoint(PointCoordinate(group[0]), PointCoordinate(group[1]));
      return MakeValue(jvTwoDoubles, AddDoubles({group[0], group[1]}));
    case 3:
      return MakeValue(jvPlacement, AddDoubles({group[0], group[1], group[2]}));
    case 4:
      return MakeValue(jvView, AddDoubles({group[0], group[1], group[2], group[3]}));
    case 5:
      return MakeValue(jvFiveDoubles, AddDoubles({group[0], group[1], group[2], group[3], group[4]}));
    // One number, or a group of six to eleven, ends here and keeps only the first number.
    default:
      return EncodeNumber(group[0]);
  }
}

void TRecObjData::ParseText(const std::string& text, const std::vector<Token>& tokens,
                            const std::vector<int32_t>& positions) {
  Entries.clear();
  PartRefs.clear();
  VarRefs.clear();
  // Doubles starts with spare room and DoubleCount tracks the part in use; the tail is cut off at
  // the end of the parse.
  Doubles.assign(kDoubleGrowth, 0);
  DoubleCount = 0;
  Strings.clear();
  StatementTokens in{text, tokens, positions};
  const size_t count = in.Count();
  size_t& i = in.i;
  // The reference tables start empty and only this build adds to them: each part and variable gets its
  // row once, found again through these indexes instead of a walk over the rows.
  NameIndex lookup;
  std::unordered_map<const TObj*, int32_t> partRows;
  std::unordered_map<const TValData*, int32_t> variableRows;
  auto partRef = [&](TObj* part) {
    const auto [row, made] = partRows.try_emplace(part, 0);
    if (made) row->second = AddPartRef(part);
    return row->second;
  };
  auto variableRef = [&](TValData* var) {
    const auto [row, made] = variableRows.try_emplace(var, 0);
    if (made) row->second = AddVariableRef(var);
    return row->second;
  };

  // Steps read from "#" statements but not yet stored. They add up here until an entry takes them
  // along or they are pushed as a wait entry.
  int64_t wait = 0;
  auto pushWait = [&](int64_t steps) { PushEntry(kWaitRef, 0, static_cast<int32_t>(steps)); };
  auto addWait = [&](int64_t steps) {
    // Pushes the sum before it would pass the int range: two waits of 2000000000 become one wait
    // entry and 2000000000 still pending.
    if (wait + steps > std::numeric_limits<int32_t>::max()) {
      pushWait(wait);
      wait = 0;
    }
    wait += steps;
  };
  auto addEntry = [&](int32_t ref, uint32_t code, JournalValue value) {
    // A short wait travels in the top byte of the code, so 5 steps before a view entry (52) give
    // 0x05000034. A longer one does not fit there and goes ahead as its own entry.
    if (wait > kMaxCodeWait) {
      pushWait(wait);
      wait = 0;
    }
    PushEntry(ref, static_cast<int32_t>(static_cast<uint32_t>(wait) << 24 | code),
              static_cast<int32_t>(value));
    wait = 0;
  };
  // "D<n>" at token `at` as a block value; 0 with a message when the journal has no block n.
  auto blockValue = [&](size_t at) -> JournalValue {
    // The number is used unchecked, so callers must first have seen BlockNumber accept this token.
    const std::optional<int64_t> n = BlockNumber(in.TextAt(at));
    if (*n >= static_cast<int64_t>(Blocks.size())) {
      ReportAt(in, at, NoBlockMessage(*n));
      return 0;
    }
    return MakeValue(jvBlock, static_cast<int32_t>(*n));
  };
  ValueRules rules;
  rules.blockAt = [&](size_t at) {
    const JournalValue value = blockValue(at);
    if (!value) ReportAt(in, at, kNoValue);
    return value;
  };
  rules.exactIntegers = true;

  // "+kr=" and "+zoom=" from the "+" at token i.
  auto readPlusStatement = [&] {
    const size_t wordAt = i + 1;
    const std::string& word = in.TextAt(wordAt);
    const bool ink = IsWord(in.KindAt(wordAt)) && CompareNames(word, "kr") == 0;
    const bool zoom = IsWord(in.KindAt(wordAt)) && CompareNames(word, "zoom") == 0;
    if (!ink && !zoom) {
      ReportAt(in, wordAt, "+の後の " + word + " に一致する単語が見つかりません。");
      return;
    }
    i = wordAt + 1;
    // "#=" is an Assign token too, hence the comparison of the text.
    if (in.KindAt(i) != K::Assign || in.TextAt(i) != "=") {
      ReportAt(in, i, "+" + word + "の後の=がありません。");
      return;
    }
    ++i;
    const int32_t root = partRef(RootOf(Part));
    if (ink) {
      if (!IsWord(in.KindAt(i)) || !BlockNumber(in.TextAt(i))) {
        ReportAt(in, i, "+" + word + "に設定する値が見つかりません。");
        return;
      }
      if (const JournalValue value = blockValue(i++)) addEntry(root, kInkChangeCode, value);
      return;
    }
    // Numbers left out keep these defaults: "+zoom=10,20" stores 10, 20, 1, 1 and also reports the
    // short list.
    double view[4] = {0, 0, 1, 1};
    int n = 0;
    while (n < 4) {
      const bool minus = IsMinus(in.KindAt(i));
      const size_t at = i + (minus ? 1 : 0);
      if (!IsNumber(in.KindAt(at)) && in.KindAt(at) != K::StringConst) break;
      view[n++] = minus ? -ParseNumber(in.TextAt(at)) : ParseNumber(in.TextAt(at));
      i = at + 1;
      if (n < 4 && in.KindAt(i) != K::Comma) break;
      if (n < 4) ++i;
    }
    addEntry(root, kViewCode, MakeValue(jvView, AddDoubles({view[0], view[1], view[2], view[3]})));
    if (n < 4) ReportAt(in, i, kShortZoom);
  };

  // Paths already walked, without their last name ("+/" marks those from the recording part).
  std::map<std::string, TObj*, NameLess> walked;
  // A path from token i (after "+/" when `fromPart`), then its assignment.
  auto readPath = [&](bool fromPart) {
    std::vector<size_t> names;
    std::string parentPath = fromPart ? "+/" : "";
    while (IsWord(in.KindAt(i)) || in.KindAt(i) == K::Divide) {
      if (in.KindAt(i) != K::Divide) {
        // A name joins parentPath only when another name follows, so "A/B/x" gives "A/B/" and the
        // last name stays out of the cache key.
        if (!names.empty()) parentPath += in.TextAt(names.back()) + "/";
        names.push_back(i);
      }
      ++i;
    }
    const bool assign = in.KindAt(i) == K::Assign;
    if (names.empty() || (!assign && in.KindAt(i) != K::Semicolon)) {
      ReportAt(in, i, kNoVariable);
      return;
    }
    TObj* part = fromPart ? Part : Target;
    if (names.size() > 1) {
      const auto cached = walked.find(parentPath);
      // Only walks that succeeded are cached. A path without an assignment is walked every time,
      // as checking its parts is all it does.
      if (cached != walked.end() && assign) {
        part = cached->second;
      } else {
        for (size_t n = 0; n + 1 < names.size(); ++n) {
          TObj* child = lookup.Child(*part, in.TextAt(names[n]));
          if (!child) {
            // A name missing directly under Part ends the statement without a message; missing
            // anywhere else, it is reported.
            if (part != Part) ReportAt(in, names[n], "部品名 " + in.TextAt(names[n]) + " が見つかりません。");
            return;
          }
          part = child;
        }
        walked.emplace(parentPath, part);
      }
    }
    if (!assign) return;
    const bool changedElements = in.TextAt(i) == "#=";
    ++i;
    const std::string& last = in.TextAt(names.back());
    const int32_t code = last[0] == '@' ? TheProgF().FindSystemNameId(last) : 0;
    TValData* var = last[0] == '@' ? nullptr : lookup.OwnVariable(*part, last);
    // The rules object is shared by all statements, so this has to be set anew for each one.
    rules.pointPair = code == kPointerCode;
    const JournalValue value = ReadValue(in, rules);
    // The value is read before the target is judged, so an unknown name is reported only when its
    // value was good.
    if (!value) return;
    if (var) {
      addEntry(variableRef(var), kVariableEntry | (changedElements ? 1u : 0u), value);
    } else if (code != 0) {
      addEntry(partRef(part), static_cast<uint32_t>(code), value);
    } else {
      ReportAt(in, names.back(), kNoVariable);
    }
  };

  if (!Part->parent) {
    ReportAt(in, 0, kNoParent);
  } else {
    while (i < count) {
      const K kind = in.KindAt(i);
      if (kind == K::Semicolon) {
        ++i;
        continue;
      }
      if (kind == K::NoWatch) {
        if (in.KindAt(i + 1) == K::IntConst) {
          // Capping as a double before the cast keeps it in range: "#9999999999" waits 2147483647
          // steps.
          addWait(static_cast<int64_t>(std::min(IntegerOf(in.TextAt(i + 1), false), 2147483647.0)));
          i += 2;
        } else if (IsMinus(in.KindAt(i + 1)) && in.KindAt(i + 2) == K::IntConst) {
          // The pending wait goes out first to keep the order. A negative wait is then stored by
          // itself, since only the pending sum is ever packed into a code.
          if (wait != 0) pushWait(wait);
          wait = 0;
          pushWait(-static_cast<int64_t>(std::min(IntegerOf(in.TextAt(i + 2), false), 2147483647.0)));
          i += 3;
        } else {
          ReportAt(in, i + 1, kNoWait);
        }
      } else if (IsPlus(kind) && in.KindAt(i + 1) == K::Divide) {
        i += 2;
        readPath(true);
      } else if (IsPlus(kind)) {
        readPlusStatement();
      } else if (IsWord(kind)) {
        readPath(false);
      } else {
        // A token that cannot start a statement is passed over silently, and the next one is tried
        // as a start.
        ++i;
        continue;
      }
      // The rest of the statement goes unread, and with it whatever failed.
      StatementFailed = false;
      while (i < count && in.KindAt(i) != K::Semicolon) ++i;
    }
    // Waits after the last statement have no entry to ride on and are stored as an entry of their
    // own.
    if (wait != 0) pushWait(wait);
  }
  Doubles.resize(DoubleCount);
  Doubles.shrink_to_fit();
}

}  // namespace quillory
