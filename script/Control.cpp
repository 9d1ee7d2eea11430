// Declarations, "if" guards and if-variables, "?:", script functions, equation calls, "@Draw" and
// "Load": the operations that shape a statement's flow or reach beyond it.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Procutil.h"
#include "platform/Shellopen.h"
#include "platform/Sysfile.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"
#include "script/Parser.h"
#include "script/Solver.h"
#include "script/Values.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr uint32_t kConditionNegated = 0x10000;
constexpr uint32_t kFirstOperation = 2;  // the word after a statement's start and header

// The variable of item `k`; none beyond the table or for an entry that names no variable.
TValData* VariableAt(const ScriptData& data, int32_t k) {
  if (k < 0 || static_cast<size_t>(k) / 2 >= data.variables.size()) return nullptr;
  const VariableEntry& entry = data.variables[static_cast<size_t>(k) / 2];
  return RefersToPart(entry.code) ? nullptr : entry.Value();
}

// Element `e` of an if-variable as a number; the compiler makes them Int, a stored document may not.
double ConditionElement(const TValData& v, int32_t e) {
  const auto i = static_cast<size_t>(e);
  switch (v.type) {
    case vtDouble:
      return i < v.doubles.size() ? v.doubles[i] : 0.0;
    case vtInt:
      return i < v.ints.size() ? v.ints[i] : 0;
    case vtString:
      return i < v.texts.size() ? ParseNumber(v.texts[i]) : 0.0;
    default:
      return 0.0;
  }
}

template <class T>
bool StoreIfDifferent(std::vector<T>& list, size_t i, const T& x) {
  if (i >= list.size() || list[i] == x) return false;
  list[i] = x;
  return true;
}

// Stores a truth value (1 or 0) into element `e` of an if-variable; true when the element changed.
bool StoreCondition(TValData& v, int32_t e, bool truth) {
  const auto i = static_cast<size_t>(e);
  switch (v.type) {
    case vtDouble:
      return StoreIfDifferent(v.doubles, i, truth ? 1.0 : 0.0);
    case vtInt:
      return StoreIfDifferent(v.ints, i, truth ? 1 : 0);
    case vtString:
      return StoreIfDifferent(v.texts, i, std::string(truth ? "1" : "0"));
    default:
      return false;
  }
}

// Sets every element to `x`; true when one of them changed.
template <class T>
bool FillWith(std::vector<T>& list, const T& x) {
  bool changed = false;
  for (T& element : list) {
    if (element == x) continue;
    element = x;
    changed = true;
  }
  return changed;
}

// --- "Load" ---

// The folder part of a path, with its trailing separator; empty without one.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsFolder(const std::string& path) {
  const std::optional<platform::PathInfo> info = platform::StatPath(path);
  return info && info->folder;
}

// Where relative names are looked for: the running board's folder, else the folder it was last saved
// to, else the data folder.
std::string LoadBaseFolder() {
  const TObj* root = RunService().RunningRoot();
  if (root && root->container) {
    const std::string current = FolderOf(root->container->fileName);
    if (!current.empty() && IsFolder(current)) return current;
    const std::string other = FolderOf(root->container->savePath);
    if (!other.empty()) return other;
  }
  return ShellService().DataFolder();
}

// The lower-case text after the last "." of the file name, ignoring line breaks and "?"; "" without one.
std::string LoadExtension(const std::string& name) {
  std::string clean;
  for (char c : name)
    if (c != '\n' && c != '\r' && c != '?') clean += c;
  const size_t dot = clean.rfind('.');
  const size_t separator = clean.find_last_of("/\\");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
  std::string extension = clean.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

// A whole number with an optional sign, as the value of a switch.
bool IsDigitText(const std::string& word) {
  const size_t from = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  return word.size() > from && word.find_first_not_of("0123456789", from) == std::string::npos;
}

// The switches of the board window that a board may hand to the board it opens; the letters whose value
// is a number read it from the next word when the switch stands alone.
bool IsBoardSwitch(const std::string& word) {
  return word.size() >= 2 && word[0] == '/' &&
         std::string_view("HLPRSVWhlprsvw").find(word[1]) != std::string_view::npos;
}
bool TakesNumber(char letter) {
  return std::string_view("HRSVWhrsvw").find(letter) != std::string_view::npos;
}

// Of the argument text split at blanks outside double quotes, the board switches with their values. A
// board must not add a document or any other switch to the program it starts: every other word is
// dropped with a line for `path`.
std::vector<std::string> BoardSwitches(const std::string& arguments, const std::string& path) {
  const std::vector<std::string> words = platform::SplitArguments(arguments);
  std::vector<std::string> kept;
  for (size_t i = 0; i < words.size(); ++i) {
    if (!IsBoardSwitch(words[i])) {
      LogMessage(path, "Load関数の引数 " + words[i] + " は使えないため、無視しました。");
      continue;
    }
    kept.push_back(words[i]);
    if (words[i].size() == 2 && TakesNumber(words[i][1]) && i + 1 < words.size() && IsDigitText(words[i + 1]))
      kept.push_back(words[++i]);
  }
  return kept;
}

// A name that begins with a drive letter names no file here.
bool HasDriveLetter(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Queues a new instance of this program on the board file `fileName` with the board switches of
// `arguments`, once the board's user allowed it, or writes for `part` why not. The resolved name is one
// argument of this program and each switch another: nothing of the texts is run as a command.
void LoadBoard(TObj& part, std::string fileName, const std::string& arguments) {
  std::string name = TrimmedText(fileName);
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::string extension = LoadExtension(name);
  const bool drive = HasDriveLetter(name);
  if (!drive) name = LoadBaseFolder() + (name.starts_with('/') ? name.substr(1) : name);
  const std::string path = part.GetFullPath();
  if (extension != "jpeg" && extension != "bhn") {
    LogMessage(path, "ファイル " + name + " はLoad関数の対象外です。");
    return;
  }
  if (drive || !platform::FileExists(name)) {
    LogMessage(path, "Load関数で呼び出すファイル " + name + " が見つかりません。");
    return;
  }
  // The probe closes before the user is asked, so that nothing of this program holds the file then.
  platform::OpenFailure failure = platform::OpenFailure::None;
  const bool opens = platform::OpenShared(name, platform::FileAccess::ReadWrite, platform::FileShare::Read,
                                          platform::FileCreate::OpenExisting, &failure)
                         .valid();
  if (!opens) {
    LogMessage(path, failure == platform::OpenFailure::SharingViolation
                         ? "ファイル " + name + " は他のｱﾌﾟﾘｹｰｼｮﾝが使用中です。"
                         : "ファイル " + name + " が開けません。");
    return;
  }
  std::vector<std::string> words = BoardSwitches(arguments, path);
  if (!RunService().MayLaunch(part, name, platform::JoinArguments(words))) return;
  words.insert(words.begin(), name);
  FileM().QueueCommand(ProgramPath(), platform::JoinArguments(words));
}

// Gives the argument scratch entries of one call back when the call ends, by any path.
class ScratchClaim {
 public:
  ScratchClaim(int32_t& top, int32_t count) : top_(top), base_(top) { top += count; }
  ~ScratchClaim() { top_ = base_; }
  ScratchClaim(const ScratchClaim&) = delete;
  ScratchClaim& operator=(const ScratchClaim&) = delete;

 private:
  int32_t& top_;
  int32_t base_;
};

}  // namespace

void TExecDM::DeclareArray() {
  const auto k = static_cast<int32_t>(Operand());
  const auto n = static_cast<int32_t>(Operand());
  if (TValData* v = VariableAt(part_->scriptData, k)) {
    std::array<int32_t, 4> sizes{0, 0, 0, 0};
    for (int32_t j = n - 1; j >= 0; --j) {
      int32_t size = 1;
      if (Top().kind == SlotKind::Range) {
        ReportRunTimeError(this, part_, RunErrorCode::ArrayDeclaration,
                           "配列宣言には、範囲の指定は出来ません。");
      } else {
        TopToDouble();
        const std::optional<int32_t> read = TruncatedInt(Top().d);
        if (!read) RaiseFault(FaultKind::InvalidOperation);
        size = std::max(*read, 1);
      }
      --height_;
      if (j < 4) sizes[static_cast<size_t>(j)] = size;
    }
    bool differs = false;
    for (int32_t j = 0; j < std::min(n, 4); ++j) differs = differs || sizes[j] != v->dims[j];
    if (differs) {
      Resize(*v, sizes, this);
      MarkChanged(k);
      v->notifyFlags |= 1;
    }
  }
  StackSlot& reference = Push();
  reference.kind = SlotKind::Reference;
  reference.i = k;
  reference.indexCount = 0;
}

void TExecDM::CallEquation() {
  TEquationData& block = *part_->scriptData.equations[Operand()];
  const auto n = static_cast<int32_t>(block.coefficients ? block.coefficients->size() : 0);
  std::vector<double> values(static_cast<size_t>(n));
  for (int32_t j = n - 1; j >= 0; --j) {
    TopToDouble();
    values[static_cast<size_t>(j)] = Top().d;
    --height_;
  }
  Solve(block, values.data(), n);
}

bool TExecDM::TestGuard() {
  const auto count = static_cast<int32_t>(Operand());
  bool skip = false;
  for (int32_t c = 0; c < count; ++c) {
    const uint32_t word = Operand();
    const TValData* v = VariableAt(part_->scriptData, static_cast<int32_t>(word & kConditionIndexMask));
    if (!v) continue;
    const int32_t elements = v->elementCount;
    // A guard over an if-variable of several elements repeats the guarded statement over them.
    if (elements > 1 && elements - 1 > n_) n_ = elements;
    const bool zero = ConditionElement(*v, i_ >= elements ? elements - 1 : i_) == 0;
    if ((word & kConditionNegated) ? !zero : zero) skip = true;
  }
  return skip;
}

void TExecDM::StoreIfVariable(uint32_t condition) {
  const auto k = static_cast<int32_t>(condition & kConditionIndexMask);
  TValData* v = VariableAt(part_->scriptData, k);
  if (!v) return;
  // The condition value is the slot the statement's drop just left above the top.
  if (height_ >= kStackSize) RaiseFault(FaultKind::StackLimit);
  ++height_;
  if (Top().kind == SlotKind::Reference || Top().kind == SlotKind::Range) ResolveTop();
  const bool truth = Truth(Top());
  --height_;
  if (n_ != v->elementCount && !(n_ == 0 && v->elementCount == 1)) {
    Resize(*v, {n_, 0, 0, 0}, this);
    v->notifyFlags |= 1;
  }
  if (StoreCondition(*v, i_, truth)) Entry(k).code |= kEntryChanged;
}

void TExecDM::EndIfStatement() {
  const uint32_t condition = Operand();
  const auto k = static_cast<int32_t>(condition & kConditionIndexMask);
  const bool last = i_ >= n_ - 1;
  StoreIfVariable(condition);
  if (i_ < n_ - 1) {
    // Not the last repetition, or the condition's value raised the count.
    ++i_;
    ip_ = static_cast<uint32_t>(run_.start) + kFirstOperation;
    if (!last) TimeCheck();
    return;
  }
  CommitChanges(run_.changeStart);
  changeCount_ = run_.changeStart;
  ScriptData& data = part_->scriptData;
  if (data.codeGeneration != run_.generation) return;
  TValData* v = VariableAt(data, k);
  const auto header = [&]() -> uint32_t& { return data.code[static_cast<size_t>(run_.start) + kHeaderWord]; };
  bool notified = false;
  if (v && (Entry(k).code & kEntryChanged) && !(header() & StatementHeader::kEquationOrRestart)) {
    NotifyChanged(*v, ExecCause::IfVariableChanged);
    if (data.codeGeneration != run_.generation) return;
    notified = true;
  }
  if (notified && (header() & StatementHeader::kReentered)) {
    // A guarded statement led back here while it ran: one more pass, which never notifies.
    header() = run_.header | StatementHeader::kEquationOrRestart;
    run_.restarting = true;
    ip_ = static_cast<uint32_t>(run_.start);
    height_ = run_.frame + 1;
    i_ = 0;
    n_ = 0;
    changeCount_ = run_.changeStart;
    return;
  }
  header() = run_.header & ~StatementHeader::kStateBits;
  ip_ = kEndLoop;
  if (VariableAt(data, k)) Entry(k).code &= ~kEntryChanged;
}

void TExecDM::JumpIfFalse() {
  const uint32_t skip = Operand();
  ResolveTop();
  const bool truth = Truth(Top());
  --height_;
  if (!truth) ip_ += skip;
}

void TExecDM::Jump() {
  const uint32_t skip = Operand();
  ip_ += skip;
}

void TExecDM::CallFunction() {
  const auto f = static_cast<int32_t>(Operand());
  const auto n = static_cast<int32_t>(Operand());
  const uint32_t argumentsAt = ip_;
  // Calls nest through the notifications below, so each call takes its own run of scratch entries.
  if (n < 0 || n > kArgumentScratchSize - scratchTop_) RaiseFault(FaultKind::StackLimit);
  if (n_ == 0) n_ = 1;
  ScriptData& data = part_->scriptData;
  const int32_t base = scratchTop_;
  const auto argumentOf = [&](int32_t k) {
    return VariableAt(data, static_cast<int32_t>(data.code[argumentsAt + static_cast<uint32_t>(k)]));
  };
  int32_t repetition = 0;
  {
    // Held from the first store: a conversion that reports an error already runs other statements.
    const ScratchClaim claim(scratchTop_, n);
    for (int32_t k = n - 1; k >= 0; --k) {
      ResolveTop();
      TValData* v = argumentOf(k);
      argumentScratch_[static_cast<size_t>(base + n - 1 - k)] = v && TakeArgument(*v) ? v : nullptr;
      --height_;
    }
    ip_ += static_cast<uint32_t>(n);
    repetition = i_;
    for (int32_t e = 0; e < n; ++e) {
      TValData* changed = argumentScratch_[static_cast<size_t>(base + e)];
      // A statement run by an earlier notice may have rebound the entry: only the variable it still
      // names is told.
      if (!changed || argumentOf(n - 1 - e) != changed) continue;
      NotifyChanged(*changed, ExecCause::FunctionArgument);
      if (data.codeGeneration != run_.generation) return;
    }
  }
  if (TValData* function = VariableAt(data, f)) {
    NotifyChanged(*function, ExecCause::FunctionCalled);
    if (data.codeGeneration != run_.generation) return;
  }
  i_ = repetition;
  StackSlot& result = Push();
  result.kind = SlotKind::Reference;
  result.i = f;
  result.indexCount = 0;
  ResolveTop();
}

bool TExecDM::TakeArgument(TValData& v) {
  const auto kind = static_cast<uint8_t>(Top().kind);
  // A text meeting a number or untyped variable, or a number meeting a text variable: the variable
  // takes the value's kind, unless its type is fixed.
  if ((kind ^ v.type) & 2) ChangeType(v, kind, this);
  switch (v.type) {
    case vtDouble:
      TopToDouble();
      return FillWith(v.doubles, Top().d);
    case vtInt:
      TopToDouble();
      return FillWith(v.ints, ClampedInt(Top().d));
    case vtString:
      TopToString();
      return FillWith(v.texts, Top().text);
    default:
      // An untyped variable takes no number.
      return false;
  }
}

void TExecDM::Draw(bool withMode) {
  const auto r = static_cast<int32_t>(Operand());
  int32_t mode = 255;
  if (withMode) {
    TopToInt();
    mode = Top().i;
    --height_;
  }
  TopToDouble();
  const double y = Top().d;
  --height_;
  TopToDouble();
  const double x = Top().d;
  --height_;
  TObj* target = r == -1 ? part_ : Entry(r).part;
  if (target) RunService().RegisterDraw(*target, x, y, mode, part_);
  StackSlot& result = Push();
  result.kind = SlotKind::Int;
  result.i = 0;
}

void TExecDM::LoadFile() {
  TopToString();
  const std::string arguments = Top().text;
  --height_;
  TopToString();
  const std::string fileName = Top().text;
  --height_;
  LoadBoard(*part_, fileName, arguments);
  StackSlot& result = Push();
  result.kind = SlotKind::Int;
  result.i = 0;
}

}  // namespace quillory
