#include "script/Compiler.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "core/Clock.h"
#include "core/Procutil.h"
#include "dialogs/Services.h"
#include "run/Services.h"
#include "script/Bindings.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

// A byte's line and column, both counted from 1.
struct TextPlace {
  int32_t line = 1;
  int32_t column = 1;
};

// Where a text's line feeds and carriage returns stand, found in one reading, so that placing a byte
// costs two binary searches instead of a reading of the text up to it.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : size_(text.size()) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') lineFeeds_.push_back(i);
      if (text[i] == '\r') returns_.push_back(i);
    }
  }
  // The line and column of the byte at 1-based `start`: 1 + the line feeds before it, and 1 + the
  // bytes since the last of them, carriage returns left out unless `countReturns`.
  TextPlace Place(int32_t start, bool countReturns) const {
    const size_t end = start > 1 ? std::min(static_cast<size_t>(start - 1), size_) : 0;
    const size_t feeds = CountBefore(lineFeeds_, end);
    const size_t lineStart = feeds > 0 ? lineFeeds_[feeds - 1] + 1 : 0;
    size_t column = end - lineStart;
    if (!countReturns) column -= CountBefore(returns_, end) - CountBefore(returns_, lineStart);
    return {static_cast<int32_t>(feeds) + 1, static_cast<int32_t>(column) + 1};
  }

 private:
  static size_t CountBefore(const std::vector<size_t>& offsets, size_t end) {
    return static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), end) - offsets.begin());
  }

  size_t size_;
  std::vector<size_t> lineFeeds_;
  std::vector<size_t> returns_;
};

// A part's source as its error lines see it: its tokens with their starts, and its lines.
struct ErrorSource {
  explicit ErrorSource(TObj& part) : text(part.scriptData.script), lines(text) {
    Tokenize(part, tokens, &positions, "");
  }
  std::string text;
  TextLines lines;
  TokenList tokens;
  std::vector<int32_t> positions;
};

// The error lines of one compile under way: how many its part has, and the part's source, read at the
// first of them for all of them.
struct CompileReport {
  TObj* part = nullptr;
  CompileReport* outer = nullptr;  // the report of the compile this one runs within
  size_t lines = 0;
  std::unique_ptr<ErrorSource> source;
};

namespace {

constexpr int32_t kPostfixBase = 1000000;
constexpr size_t kMaxRecordMessages = 100;
constexpr std::string_view kMessagesStopped = "ﾒｯｾｰｼﾞが100を超えたためﾒｯｾｰｼﾞの追加を中断しました。";
constexpr std::string_view kMoreErrors = "…";

bool Contains(const std::vector<TObj*>& parts, const TObj* part) {
  return std::find(parts.begin(), parts.end(), part) != parts.end();
}

void AddPartOnce(std::vector<TObj*>& parts, TObj* part) {
  if (!Contains(parts, part)) parts.push_back(part);
}

// Holds a re-entry counter raised for its life, also when a step throws.
class DepthGuard {
 public:
  explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int32_t& depth_;
};

// The token a report points at: its 1-based start in the text and its text.
struct ReportedToken {
  int32_t start = 0;
  std::string text;
  bool any = false;  // the text has tokens at all
};

// A token number outside the positions stands for the text's last byte and its last token.
ReportedToken TokenForReport(const TokenList& tokens, const std::vector<int32_t>& positions, int32_t token,
                             size_t textLength) {
  ReportedToken r;
  r.any = !tokens.empty();
  const auto at = static_cast<size_t>(std::max(token, 0));
  if (at < positions.size() && at < tokens.size()) {
    r.start = positions[at];
    r.text = tokens[at].text;
  } else {
    r.start = static_cast<int32_t>(textLength);
    if (!tokens.empty()) r.text = tokens.back().text;
  }
  return r;
}

// One place in a text read for it alone.
TextPlace Locate(std::string_view text, int32_t start, bool countReturns) {
  return TextLines(text).Place(start, countReturns);
}

// " (<line>,<column>) " of a reported token, as an editor without carriage returns shows the text.
std::string LineAndColumn(TextPlace at) {
  return " (" + std::to_string(at.line) + "," + std::to_string(at.column) + ") ";
}

// line x 65536 + column of the byte at 1-based `start`, every byte of the line counted.
int32_t PackedPosition(std::string_view text, int32_t start) {
  const TextPlace at = Locate(text, start, true);
  return at.line * 65536 + at.column;
}

bool IsNameToken(const Token& token) {
  if (!token.info) return false;
  switch (token.info->kind) {
    case TokenKind::Name:
    case TokenKind::ArrayName:
    case TokenKind::UserCall:
    case TokenKind::PartFunction:
      return true;
    default:
      return false;
  }
}

bool IsKind(const Token& token, TokenKind kind) { return token.info && token.info->kind == kind; }

// The own user variable of `part` named `name` (case ignored); none.
TValData* OwnUserVariable(const TObj& part, const std::string& name) {
  for (const VariableEntry& e : part.scriptData.variables)
    if (EntrySysCode(e.code) == 0 && EntryRefKind(e.code) == RefKind::Own && e.ownValue &&
        CompareNames(e.name, name) == 0)
      return e.ownValue.get();
  return nullptr;
}

// `watcher` lies below `part`: its chain of parents reaches `part` before `part`'s own parent.
bool LiesBelow(const TObj& watcher, const TObj& part) {
  for (const TObj* p = watcher.parent; p && p != part.parent; p = p->parent)
    if (p == &part) return true;
  return false;
}

// Every watcher of `value` below `below` gives up its entries of reference kind `kind` (user variables)
// that name the value, and its watcher pairs on it, and is listed to bind anew.
void UnbindWatchersBelow(TValData& value, const TObj& below, RefKind kind, std::vector<TObj*>& parts) {
  if (!value.watchers) return;
  std::vector<TObj*> watchers;
  for (const ValueWatcher& w : *value.watchers)
    if (w.part && LiesBelow(*w.part, below)) AddPartOnce(watchers, w.part);
  for (TObj* w : watchers) {
    for (VariableEntry& e : w->scriptData.variables)
      if (EntryRefKind(e.code) == kind && EntrySysCode(e.code) == 0 && e.refValue == &value)
        e.refValue = nullptr;
    RemoveWatchers(value, *w);
    AddPartOnce(parts, w);
  }
}

// Marks a part's compile as under way, with its error report, for the guard's life.
class CompilingGuard {
 public:
  explicit CompilingGuard(TObj& part) : state_(TheCompileState()) {
    state_.compiling.push_back(&part);
    report_.part = &part;
    report_.outer = state_.report;
    state_.report = &report_;
  }
  ~CompilingGuard() {
    state_.report = report_.outer;
    state_.compiling.pop_back();
  }
  CompilingGuard(const CompilingGuard&) = delete;
  CompilingGuard& operator=(const CompilingGuard&) = delete;

 private:
  CompileState& state_;
  CompileReport report_;
};

// The report of `part`'s innermost compile under way; none outside its compile.
CompileReport* ReportOf(const TObj& part) {
  for (CompileReport* r = TheCompileState().report; r; r = r->outer)
    if (r->part == &part) return r;
  return nullptr;
}

// The lines `part` has in its board's compile-error list.
size_t ErrorLinesOf(const TObj& part) {
  const auto& lines = part.root->scriptRegistry;
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.second == &part; }));
}

void CompileSteps(TObj& part, bool run) {
  CompileState& s = TheCompileState();
  ScriptData& sd = part.scriptData;

  std::vector<std::string> linkedNames;
  for (const auto& c : part.connectors) linkedNames.push_back(c->GetValueName());

  ClearCompileErrors(part, false);
  DetachPartFromVariables(part);

  TokenList tokens;
  Tokenize(part, tokens, nullptr, "");

  CheckTokenSequence(part, tokens, true);
  std::vector<std::string> conditions;
  CollectIfConditions(tokens, conditions);
  BuildVariableTable(part, tokens, conditions);

  sd.code.clear();
  sd.CodeReplaced();
  sd.codeUnverified = false;
  sd.stringConsts.clear();
  sd.numberConsts.clear();
  sd.equations.clear();

  if (!s.compileError && !TrimmedText(sd.script).empty()) GenerateCode(part, tokens);

  std::vector<int32_t> unbound;
  for (size_t k = 0; k < sd.variables.size(); ++k)
    if (!(sd.variables[k].code & (kEntryRegistered | kEntryImplicit)))
      unbound.push_back(static_cast<int32_t>(k * 2));
  if (!unbound.empty()) RegisterBindings(unbound, part, -1);

  for (size_t i = 0; i < part.connectors.size() && i < linkedNames.size(); ++i)
    part.connectors[i]->LinkValueByName(linkedNames[i]);

  if (!s.compileError && run && !sd.code.empty()) RunPartCode(part, false);

  if (part.kind == kindExecution && part.kindData) {
    const KindHandlers& h = KindTable(part.kind);
    if (h.UpdateKind) h.UpdateKind(*part.kindData);
  }
}

}  // namespace

CompileState& TheCompileState() {
  static CompileState state;
  return state;
}

const CompileState& LookupTokens(TObj& part, const std::string& text) {
  CompileState& s = TheCompileState();
  if (text != s.lookupText) {
    TokenList tokens;
    std::vector<int32_t> positions;
    Tokenize(part, tokens, &positions, text);
    MarkArrayNames(tokens);
    s.lookupText = text;
    s.lookupTokens = std::move(tokens);
    s.lookupPositions = std::move(positions);
  }
  return s;
}

void CompilePart(TObj& part, bool run) {
  CompileState& s = TheCompileState();
  s.compileError = false;
  const std::tm now = LocalNow();
  char time[16];
  std::snprintf(time, sizeof time, "%2d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  s.compileTime = time;
  {
    CompilingGuard compiling(part);
    // A compile that runs out of memory stops where it was; the part keeps what the steps made and
    // runs nothing more.
    try {
      CompileSteps(part, run);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  // A compile of this part asked for while it was under way comes now, once.
  const auto it = std::find(s.deferred.begin(), s.deferred.end(), &part);
  if (it != s.deferred.end() && !Contains(s.compiling, &part)) {
    s.deferred.erase(it);
    CompileAgain(part);
  }
}

void CompileAgain(TObj& part) {
  CompileState& s = TheCompileState();
  if (Contains(s.compiling, &part)) {
    AddPartOnce(s.deferred, &part);
    return;
  }
  const bool callerError = s.compileError;
  CompilePart(part, false);
  s.compileError = callerError;
}

void RunPartCode(TObj& part, bool childrenFirst) {
  const CompileState& s = TheCompileState();
  if (childrenFirst) {
    // Statements may change the children; the list is read anew for every child.
    for (size_t i = 0; i < part.children.size() && !s.compileError; ++i) RunPartCode(*part.children[i], true);
  }
  // The code list is read anew after every statement, which may compile the part again.
  size_t at = 0;
  while (!s.compileError) {
    const std::vector<uint32_t>& code = part.scriptData.code;
    if (at >= code.size()) break;
    CodeWalker walker(std::span<const uint32_t>(code).subspan(at));
    if (!walker.Next()) break;
    const uint32_t length = StatementHeader::Length(code[at + kHeaderWord]);
    ScriptReport().Execute(part, static_cast<int32_t>(at), nullptr, ExecCause::Compiled);
    at += length;
  }
}

void CompilePartTree(TObj& part, bool run) {
  // Children before their parent, so that a parent's references find its children's variables.
  std::vector<TObj*> order;
  auto collect = [&](auto& self, TObj& p) -> void {
    for (size_t i = 0; i < p.children.size(); ++i) {
      TObj& child = *p.children[i];
      self(self, child);
      order.push_back(&child);
    }
  };
  collect(collect, part);
  {
    // Compiling moves no part: the bindings keep their lists in document order as they go.
    const BindingOrderScope steady;
    for (TObj* p : order) CompilePart(*p, false);
    CompilePart(part, false);
  }
  if (run) RunPartCode(part, true);
}

void ClearCompileErrors(TObj& part, bool withDescendants) {
  if (part.root) {
    auto& lines = part.root->scriptRegistry;
    for (size_t i = lines.size(); i-- > 0;)
      if (lines[i].second == &part) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    if (CompileReport* report = ReportOf(part)) report->lines = 0;
  }
  if (withDescendants)
    for (size_t i = 0; i < part.children.size(); ++i) ClearCompileErrors(*part.children[i], true);
}

void AddCompileError(TObj& part, int32_t token, const std::string& message) {
  CompileState& s = TheCompileState();
  s.compileError = true;
  if (s.errorDepth > 0 || !part.root) return;
  DepthGuard depth(s.errorDepth);

  auto& registry = part.root->scriptRegistry;
  CompileReport* report = ReportOf(part);
  const size_t lines = report ? report->lines : ErrorLinesOf(part);
  if (lines > kMaxErrorLines) return;
  if (report) ++report->lines;
  if (lines == kMaxErrorLines) {
    registry.emplace_back(std::string(kMoreErrors), &part);
    return;
  }

  if (token >= kPostfixBase) {
    const auto item = static_cast<size_t>(token - kPostfixBase);
    if (item < s.postfixMap.size()) token = s.postfixMap[item];
  }
  // Outside a compile of the part its source is read for this line alone.
  std::unique_ptr<ErrorSource> own;
  std::unique_ptr<ErrorSource>& source = report ? report->source : own;
  if (!source || source->text != part.scriptData.script) source = std::make_unique<ErrorSource>(part);
  const ReportedToken at = TokenForReport(source->tokens, source->positions, token, source->text.size());
  std::string line = "** ｴﾗｰ ** " + part.GetFullPath() + LineAndColumn(source->lines.Place(at.start, false)) +
                     "\"" + at.text + "\" << " + message + " >>";
  registry.emplace_back(std::move(line), &part);
}

void AddRecordWarning(TObj& part, const std::string& text, int32_t token, const std::string& message,
                      int32_t tokenLength) {
  CompileState& s = TheCompileState();
  s.compileError = true;
  if (part.kind != kindRecording || !part.kindData || s.warningDepth > 0) return;
  const KindHandlers& h = KindTable(part.kind);
  if (!h.RecordMessageCount || !h.AddRecordMessage) return;
  DepthGuard depth(s.warningDepth);

  const auto count = static_cast<size_t>(h.RecordMessageCount(*part.kindData));
  if (count > kMaxRecordMessages) return;
  const std::string shown = count == kMaxRecordMessages ? std::string(kMessagesStopped) : message;

  const CompileState& cache = LookupTokens(part, text + " ");
  const ReportedToken at = TokenForReport(cache.lookupTokens, cache.lookupPositions, token, text.size());
  std::string line = "** 警告 ** " + part.GetFullPath() + LineAndColumn(Locate(text, at.start, false));
  if (at.any) line += "\"" + at.text + "\" ";
  line += "<< " + shown + " >>";
  h.AddRecordMessage(*part.kindData, line, tokenLength);
}

void DetachPartFromVariables(TObj& part) {
  for (VariableEntry& e : part.scriptData.variables) {
    if (EntrySysCode(e.code) != 0 && e.part) {
      TObj& owner = *e.part;
      RemoveEventBindings(owner, part, std::nullopt);
      if (owner.root) RemoveEventBindings(*owner.root, part, std::nullopt);
    } else if (TValData* value = e.Value()) {
      RemoveWatchers(*value, part);
    }
  }
}

void ClearReferenceEntries(TObj& part) {
  auto& variables = part.scriptData.variables;
  for (size_t k = variables.size(); k-- > 0;) {
    VariableEntry& e = variables[k];
    if (EntryRefKind(e.code) == RefKind::Own) continue;
    e.name.clear();
    e.refValue = nullptr;
    e.part = nullptr;
  }
}

void RecompileDependants(TObj& part) {
  std::vector<TObj*> parts;
  if (part.root)
    for (const auto& line : part.root->scriptRegistry)
      if (line.second) AddPartOnce(parts, line.second);
  for (VariableEntry& e : part.scriptData.variables)
    if (EntrySysCode(e.code) == 0 && EntryRefKind(e.code) == RefKind::Own && e.ownValue)
      CollectRebindParts(part, e.name, *e.ownValue, parts);
  for (TObj* p : parts) CompileAgain(*p);
}

void CollectRebindParts(TObj& part, const std::string& name, TValData&, std::vector<TObj*>& parts) {
  const int32_t code = FindSystemVariableId(name, true);
  if (code == 0) {
    TObj* parent = part.parent;
    if (!parent) return;
    if (TValData* inParent = OwnUserVariable(*parent, name))
      UnbindWatchersBelow(*inParent, part, RefKind::Parent, parts);
    if (TObj* grandparent = parent->parent) {
      TValData* namesake = nullptr;
      for (size_t i = 0; i < grandparent->children.size(); ++i) {
        const TObj& sibling = *grandparent->children[i];
        if (sibling.name != part.name) continue;
        if (TValData* v = OwnUserVariable(sibling, name)) namesake = v;
      }
      if (namesake) UnbindWatchersBelow(*namesake, *parent, RefKind::Sibling, parts);
    }
    return;
  }
  // Bindings of `part`'s system variable move to the new user variable of the same name.
  const auto event = static_cast<SysVarCode>(code);
  std::vector<TObj*> programs;
  for (const EventBinding& b : part.scriptData.events)
    if (b.code == event && b.program) AddPartOnce(programs, b.program);
  for (TObj* program : programs) {
    for (VariableEntry& e : program->scriptData.variables)
      if (EntrySysCode(e.code) == code && e.part == &part) e.part = nullptr;
    RemoveEventBindings(part, *program, event);
    AddPartOnce(parts, program);
  }
}

int32_t GetTokenLengthAt(TObj& part, int32_t position) {
  if (ModeFlags().player) return 0;
  const std::string& source = part.scriptData.script;
  const CompileState& s = LookupTokens(part, source);
  const auto& tokens = s.lookupTokens;
  const auto& positions = s.lookupPositions;
  const auto sourceLength = static_cast<int32_t>(source.size());
  for (size_t i = 0; i < positions.size() && i < tokens.size(); ++i) {
    if (positions[i] < position || tokens[i].text.empty()) continue;
    const int32_t end = i + 1 < positions.size() ? positions[i + 1] : sourceLength + 1;
    // An editor shows a line break as one character.
    int32_t length = 0;
    bool seenReturn = false;
    for (int32_t b = positions[i]; b < end && b <= sourceLength; ++b) {
      const bool isReturn = source[static_cast<size_t>(b - 1)] == '\r';
      if (!isReturn || !seenReturn) ++length;
      seenReturn = seenReturn || isReturn;
    }
    return length;
  }
  if (positions.empty()) return sourceLength;
  return sourceLength - positions.back();
}

int32_t FindNameInSource(TObj& part, std::string_view name, int32_t position, int32_t& length) {
  if (ModeFlags().player) return -1;
  const std::string& source = part.scriptData.script;
  const CompileState& s = LookupTokens(part, source);
  const auto& tokens = s.lookupTokens;
  const auto& positions = s.lookupPositions;
  std::optional<size_t> first;
  std::optional<size_t> after;
  for (size_t i = 0; i < positions.size() && i < tokens.size(); ++i) {
    if (!IsNameToken(tokens[i]) || CompareNames(tokens[i].text, name) != 0) continue;
    if (!first) first = i;
    if (positions[i] > position) {
      after = i;
      break;
    }
  }
  const std::optional<size_t> found = after ? after : first;
  if (!found) return -1;
  const std::string& text = tokens[*found].text;
  length =
      static_cast<int32_t>(text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), '\r')));
  return PackedPosition(source, positions[*found]);
}

int32_t FindIfCondition(TObj& part, int32_t n, int32_t& length) {
  constexpr int32_t kFirstLine = 65536 + 1;
  if (ModeFlags().player) return kFirstLine;
  const std::string& source = part.scriptData.script;
  const CompileState& s = LookupTokens(part, source);
  const auto& tokens = s.lookupTokens;
  const auto& positions = s.lookupPositions;
  const size_t count = std::min(tokens.size(), positions.size());
  int32_t seen = -1;
  for (size_t i = 0; i < count; ++i) {
    if (!IsKind(tokens[i], TokenKind::If) || ++seen != n) continue;
    // The token after the ")" that closes the condition; the end of the source without one.
    int32_t end = static_cast<int32_t>(source.size()) + 1;
    int32_t depth = 0;
    for (size_t j = i + 1; j < count; ++j) {
      if (IsKind(tokens[j], TokenKind::OpenParen)) {
        ++depth;
      } else if (IsKind(tokens[j], TokenKind::CloseParen) && --depth <= 0) {
        if (j + 1 < count) end = positions[j + 1];
        break;
      }
    }
    length = end - positions[i];
    return PackedPosition(source, positions[i]);
  }
  return kFirstLine;
}

void ReportRunTimeError(TExecDM* interp, TObj* part, RunErrorCode code, const std::string& text) {
  RunServices& run = RunService();
  TObj* reported = part ? part : run.RunningRoot();
  run.SetErrorPart(reported);
  run.SetErrorText(std::to_string(static_cast<int32_t>(code)) + ":" + text);
  if (reported) reported->FireEvent(SysVarCode::Error);
  WhiteboardServices& settings = WhiteboardService();
  if ((code == RunErrorCode::DivisionByZero && settings.IgnoreDivisionByZero()) ||
      settings.SilenceScriptErrors())
    run.SetErrorText("");
  run.SetErrorPart(nullptr);
  if (run.ErrorText().empty()) return;

  run.SetErrorText("");
  TheCompileState().compileError = true;
  run.MakeRoomForError();
  // The playback program has no part-information window to trace with.
  if (interp && !ModeFlags().player) DialogsService().PrintErrorTrace(*interp, " << RunTime Err >>");
  if (reported)
    LogMessage(reported->GetFullPath(), text);
  else
    LogMessage(text);
}

}  // namespace quillory
