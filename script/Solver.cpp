#include "script/Solver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Numbers.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Diagnostics.h"
#include "script/Exec.h"
#include "script/Reports.h"
#include "script/Values.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Bits 0-23 of a variable reference name the variable; the term flag above them is never produced by
// the compiler and does not change how the term is read.
constexpr int32_t kVariableIndexMask = 0x00FFFFFF;
constexpr double kTried = 1e100;
// The matrix with its copy must stay a modest allocation: a system this large (about 2000 unknowns)
// is refused as unsolvable instead of exhausting memory or the run step.
constexpr int64_t kMaxMatrixEntries = int64_t{1} << 22;
// Results of a solve beside those of `Eliminate`.
constexpr int32_t kTooLarge = 2;
constexpr int32_t kOverflowingSolution = 3;
constexpr int32_t kInvalidSolution = 4;

bool IsWalked(const std::vector<const TConnector*>& walked, const TConnector* k) {
  return std::find(walked.begin(), walked.end(), k) != walked.end();
}

// The connector of `part` that a variable names as its first one; none when the index is stale.
TConnector* FirstConnector(const TObj& part, const TValData& v) {
  if (v.firstConnector < 0 || static_cast<size_t>(v.firstConnector) >= part.connectors.size()) return nullptr;
  return part.connectors[static_cast<size_t>(v.firstConnector)].get();
}

// Reads a block's coefficients in order; past the end of the array (a block loaded with fewer values
// than its terms ask for) every further read gives 0.
class CoefficientReader {
 public:
  explicit CoefficientReader(const TEquationData& block) : block_(block) {}
  double Next() {
    const auto& c = block_.coefficients;
    return c && next_ < c->size() ? (*c)[next_++] : 0.0;
  }
  double RightHandSide() const {
    const auto& c = block_.coefficients;
    return c && !c->empty() ? c->back() : 0.0;
  }

 private:
  const TEquationData& block_;
  size_t next_ = 0;
};

// The element a term's subscripts address, row-major with each subscript truncated, as the script
// addresses elements; clamped into the value's `count` elements (count > 0).
int32_t ElementOffset(const TValData& v, CoefficientReader& reader, int32_t count) {
  double offset = 0;
  const int32_t subscripts = std::min<int32_t>(v.dimCount, 4);
  for (int32_t d = 0; d < subscripts; ++d)
    offset = offset * v.dims[static_cast<size_t>(d)] + std::trunc(reader.Next());
  if (!(offset >= 0)) return 0;
  return offset > count - 1 ? count - 1 : static_cast<int32_t>(offset);
}

// One solve: the blocks and variables it gathers and the linear system it forms from them.
class EquationSystem {
 public:
  // `TEquationData::CollectSystem`.
  void CollectSystem(TEquationData& block);
  // `TEquationData::SolveSystem` up to the stores: 0 and the solution stored (the changed variables
  // in `changed`), else the failing result of `Eliminate`, `kTooLarge` or a solution that is not
  // finite, and nothing stored.
  int32_t SolveSystem(std::vector<TValData*>& changed);
  // The message-window lines that list the gathered equations.
  std::vector<std::string> Listing() const;
  // Clears the flags of every gathered block.
  void Release();

 private:
  struct Variable {
    TValData* value;
    TObj* part;
    int32_t leader = -1;      // position of the variable it is joined to through connectors; -1 none
    int64_t firstColumn = 0;  // its first column
    int32_t count = 0;        // its elements
  };

  // Walks the net behind connector `k`, handing every variable linked to it to `reached`.
  template <typename Reached>
  void WalkNet(TConnector& k, std::vector<const TConnector*>& walked, const Reached& reached);
  template <typename Reached>
  void WalkPartners(const TConnector& k, std::vector<const TConnector*>& walked, const Reached& reached);
  void Gather(TObj& part, TValData& v);
  void Append(TValData& v, TObj& part);
  void Group();
  // Calls `term`(variable, element, coefficient) for each term of `block` whose variable the solve
  // holds; returns the right-hand side.
  template <typename Term>
  double ForEachTerm(const TEquationData& block, const Term& term) const;
  int32_t PositionOf(const TValData* v) const {
    const auto it = positions_.find(v);
    return it == positions_.end() ? -1 : it->second;
  }
  // The steps of the solve after grouping; false when the system is too large to form.
  bool NumberUnknowns();
  bool FillRows();
  void DropDuplicateRows();
  void HoldUnmentionedUnknowns();
  std::optional<int64_t> EliminateWithRetries();
  int32_t UnknownOf(const Variable& v, int32_t k) const {
    return unknownOf_[static_cast<size_t>(v.firstColumn + k)];
  }
  std::vector<double>::iterator Row(int64_t r) { return matrix_.begin() + r * w_; }

  std::vector<TEquationData*> blocks_;
  std::vector<Variable> variables_;
  std::unordered_map<const TValData*, int32_t> positions_;
  std::vector<int32_t> unknownOf_;  // by column
  std::vector<bool> used_;          // by unknown
  std::vector<bool> held_;          // by unknown: held at 0 for want of an equation that mentions it
  int32_t u_ = 0;                   // unknowns
  std::vector<double> matrix_;      // row-major, w_ entries a row: the unknowns, the right-hand side
  int64_t w_ = 1;
  int64_t t_ = 0;  // rows holding equations
  int32_t result_ = 0;
};

void EquationSystem::CollectSystem(TEquationData& block) {
  block.visited = true;
  if (!block.hasValues) {
    ScriptReport().Execute(*block.owner, block.codeOffset, nullptr, ExecCause::EquationStatement);
    if (!block.hasValues) {
      block.visited = false;
      return;
    }
  }
  blocks_.push_back(&block);
  TObj& owner = *block.owner;
  // Indexed anew each time: the statements gathering runs may change the lists.
  for (size_t r = 0; r < block.variableRefs.size(); ++r) {
    TValData* v = owner.scriptData.VariableOfItem(block.variableRefs[r] & kVariableIndexMask);
    if (v == nullptr || (v->valueFlags & (vfEquation | vfSolverMark)) != vfEquation) continue;
    const uint8_t flags = v->valueFlags;
    Append(*v, owner);
    Gather(owner, *v);
    if (TConnector* k = FirstConnector(owner, *v)) {
      std::vector<const TConnector*> walked{k};
      WalkPartners(*k, walked, [&](TObj& part, TValData& w) {
        if (w.valueFlags != flags) return;
        Append(w, part);
        Gather(part, w);
      });
    }
  }
}

void EquationSystem::Append(TValData& v, TObj& part) {
  v.valueFlags |= vfSolverMark;
  positions_.emplace(&v, static_cast<int32_t>(variables_.size()));
  variables_.push_back({&v, &part});
}

// Gathers the blocks of `part` that use `v`; an index beyond the part's list is replaced by 0.
void EquationSystem::Gather(TObj& part, TValData& v) {
  for (size_t j = 0; v.equationBlocks && j < v.equationBlocks->size(); ++j) {
    auto& list = part.scriptData.equations;
    int32_t index = (*v.equationBlocks)[j];
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
      index = 0;
      (*v.equationBlocks)[j] = 0;
    }
    if (list.empty()) continue;
    TEquationData* other = list[static_cast<size_t>(index)].get();
    if (other != nullptr && !other->visited && other->owner != nullptr) CollectSystem(*other);
  }
}

template <typename Reached>
void EquationSystem::WalkNet(TConnector& k, std::vector<const TConnector*>& walked, const Reached& reached) {
  walked.push_back(&k);
  TValData* w = k.LinkedValue();
  if (w == nullptr) {
    // A part's connectors that link no variable form one junction: what reaches one of them reaches
    // the partners of all of them, this one's own included.
    WalkPartners(k, walked, reached);
    if (k.owner == nullptr) return;
    for (size_t i = 0; i < k.owner->connectors.size(); ++i) {
      const TConnector* other = k.owner->connectors[i].get();
      if (other == nullptr || IsWalked(walked, other) || other->LinkedValue() != nullptr ||
          other->connections.empty())
        continue;
      WalkPartners(*other, walked, reached);
    }
    return;
  }
  reached(*k.owner, *w);
  WalkPartners(k, walked, reached);
}

template <typename Reached>
void EquationSystem::WalkPartners(const TConnector& k, std::vector<const TConnector*>& walked,
                                  const Reached& reached) {
  for (size_t i = 0; i < k.connections.size(); ++i) {
    TConnector* p = k.connections[i];
    if (p != nullptr && !IsWalked(walked, p)) WalkNet(*p, walked, reached);
  }
}

// Joins each connected variable to the first one of its net in list order that has the same flags.
void EquationSystem::Group() {
  for (Variable& v : variables_) v.value->valueFlags &= static_cast<uint8_t>(~vfSolverMark);
  for (int32_t p = 0; p < static_cast<int32_t>(variables_.size()); ++p) {
    Variable& v = variables_[static_cast<size_t>(p)];
    if (v.leader >= 0) continue;
    TConnector* k = FirstConnector(*v.part, *v.value);
    if (k == nullptr) continue;
    std::vector<const TConnector*> walked{k};
    WalkPartners(*k, walked, [&](TObj&, TValData& w) {
      const int32_t q = PositionOf(&w);
      if (q <= p || w.valueFlags != v.value->valueFlags) return;
      Variable& member = variables_[static_cast<size_t>(q)];
      if (member.leader < 0) member.leader = p;
    });
  }
}

template <typename Term>
double EquationSystem::ForEachTerm(const TEquationData& block, const Term& term) const {
  CoefficientReader reader(block);
  for (int32_t ref : block.variableRefs) {
    const double coefficient = reader.Next();
    const TValData* v = block.owner->scriptData.VariableOfItem(ref & kVariableIndexMask);
    if (v == nullptr) continue;
    const int32_t p = PositionOf(v);
    const int32_t count = p < 0 ? 0 : variables_[static_cast<size_t>(p)].count;
    if (count == 0) {
      for (int32_t d = std::min<int32_t>(v->dimCount, 4); d > 0; --d) reader.Next();
      continue;
    }
    term(variables_[static_cast<size_t>(p)], ElementOffset(*v, reader, count), coefficient);
  }
  return reader.RightHandSide();
}

int32_t EquationSystem::SolveSystem(std::vector<TValData*>& changed) {
  Group();
  if (!NumberUnknowns() || !FillRows()) return kTooLarge;
  DropDuplicateRows();
  HoldUnmentionedUnknowns();
  const std::optional<int64_t> solution = EliminateWithRetries();
  if (!solution) return result_;
  const auto x = Row(*solution);
  for (int32_t i = 0; i < u_; ++i) {
    if (!used_[static_cast<size_t>(i)] || std::isfinite(x[i])) continue;
    return std::isnan(x[i]) ? kInvalidSolution : kOverflowingSolution;
  }
  for (const Variable& v : variables_) {
    bool any = false;
    for (int32_t k = 0; k < v.count; ++k) {
      const int32_t i = UnknownOf(v, k);
      double& element = v.value->doubles[static_cast<size_t>(k)];
      if (!used_[static_cast<size_t>(i)] || element == x[i]) continue;
      element = x[i];
      any = true;
    }
    if (any) changed.push_back(v.value);
  }
  return 0;
}

bool EquationSystem::NumberUnknowns() {
  int64_t columns = 0;
  for (Variable& v : variables_) {
    v.count = v.value->type == vtDouble ? static_cast<int32_t>(v.value->doubles.size()) : 0;
    v.firstColumn = columns;
    columns += v.count;
  }
  if (columns > kMaxMatrixEntries) return false;
  // A leader's element has an unknown of its own; a member's element shares its leader's element of
  // the same number while the leader has one, and past the leader's elements has its own.
  unknownOf_.assign(static_cast<size_t>(columns), 0);
  u_ = 0;
  for (const Variable& v : variables_) {
    const Variable* leader = v.leader >= 0 ? &variables_[static_cast<size_t>(v.leader)] : nullptr;
    for (int32_t k = 0; k < v.count; ++k)
      unknownOf_[static_cast<size_t>(v.firstColumn + k)] =
          leader != nullptr && k < leader->count ? UnknownOf(*leader, k) : u_++;
  }
  // An unknown is used when one of the elements that share it occurs in an equation.
  used_.assign(static_cast<size_t>(u_), false);
  for (const TEquationData* block : blocks_)
    ForEachTerm(*block, [&](const Variable& v, int32_t k, double) {
      used_[static_cast<size_t>(UnknownOf(v, k))] = true;
    });
  return true;
}

bool EquationSystem::FillRows() {
  w_ = int64_t{u_} + 1;
  // Room for a row per block, one per unknown held at 0, the retry's row and the solution.
  const int64_t capacity = static_cast<int64_t>(blocks_.size()) + u_ + 2;
  if (w_ * capacity > kMaxMatrixEntries) return false;
  try {
    matrix_.assign(static_cast<size_t>(w_ * capacity), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  t_ = 0;
  for (const TEquationData* block : blocks_) {
    const auto r = Row(t_++);
    r[u_] = ForEachTerm(
        *block, [&](const Variable& v, int32_t k, double coefficient) { r[UnknownOf(v, k)] += coefficient; });
  }
  return true;
}

// The same equation stated again, or multiplied by a positive factor, counts once.
void EquationSystem::DropDuplicateRows() {
  for (int64_t j = 0; j < t_; ++j) {
    for (int64_t k = j + 1; k < t_;) {
      const auto a = Row(j);
      const auto b = Row(k);
      double ratio = 0;
      bool differ = false;
      for (int64_t c = 0; c < w_ && !differ; ++c) {
        if (a[c] != 0) {
          if (b[c] == 0)
            differ = true;
          else if (ratio == 0)
            ratio = a[c] / b[c];
          else
            differ = std::fabs(a[c] - b[c] * ratio) > ratio * 1e-10;
        } else if (b[c] != 0) {
          differ = true;
        }
      }
      if (differ || ratio == 0) {
        ++k;
        continue;
      }
      std::copy(Row(k + 1), Row(t_), Row(k));
      std::fill(Row(t_ - 1), Row(t_), 0.0);
      --t_;
    }
  }
}

void EquationSystem::HoldUnmentionedUnknowns() {
  held_.assign(static_cast<size_t>(u_), false);
  for (int32_t x = 0; x < u_; ++x) {
    bool mentioned = false;
    for (int64_t r = 0; r < t_ && !mentioned; ++r) mentioned = Row(r)[x] != 0;
    if (mentioned) continue;
    Row(t_++)[x] = 1;
    held_[static_cast<size_t>(x)] = true;
  }
}

// Eliminates; when that fails (too few equations or a contradiction), tries again holding one unknown
// at 0 at a time, the one whose element is nearest to 0 first. The row of the solution, or none with
// the last failure in `result_`.
std::optional<int64_t> EquationSystem::EliminateWithRetries() {
  std::vector<double> copy;
  try {
    copy.assign(matrix_.begin(), Row(t_));
  } catch (const std::bad_alloc&) {
    result_ = kTooLarge;
    return std::nullopt;
  }
  const auto columns = static_cast<int32_t>(w_);
  result_ = Eliminate(matrix_, columns, static_cast<int32_t>(t_));
  if (result_ == 0) return t_;

  std::vector<double> weight(static_cast<size_t>(u_), 0.0);
  for (const Variable& v : variables_)
    for (int32_t k = 0; k < v.count; ++k)
      if (v.leader < 0 || k >= variables_[static_cast<size_t>(v.leader)].count)
        weight[static_cast<size_t>(UnknownOf(v, k))] = std::fabs(v.value->doubles[static_cast<size_t>(k)]);
  // Holding an unknown that is held already cannot help: such tries are skipped, which spares a large
  // array with few elements in equations a try for each of its other elements.
  for (int32_t x = 0; x < u_; ++x)
    if (held_[static_cast<size_t>(x)]) weight[static_cast<size_t>(x)] = kTried;
  for (;;) {
    int32_t pick = -1;
    for (int32_t x = 0; x < u_; ++x)
      if (weight[static_cast<size_t>(x)] < kTried &&
          (pick < 0 || weight[static_cast<size_t>(x)] < weight[static_cast<size_t>(pick)]))
        pick = x;
    if (pick < 0) return std::nullopt;
    weight[static_cast<size_t>(pick)] = kTried;
    std::copy(copy.begin(), copy.end(), matrix_.begin());
    std::fill(Row(t_), Row(t_ + 1), 0.0);
    Row(t_)[pick] = 1;
    result_ = Eliminate(matrix_, columns, static_cast<int32_t>(t_ + 1));
    if (result_ == 0) return t_ + 1;
  }
}

std::vector<std::string> EquationSystem::Listing() const {
  std::vector<std::string> lines;
  for (const TEquationData* block : blocks_) {
    TObj& owner = *block->owner;
    std::string terms;
    CoefficientReader reader(*block);
    for (int32_t ref : block->variableRefs) {
      const double coefficient = reader.Next();
      const int32_t item = ref & kVariableIndexMask;
      const TValData* v = owner.scriptData.VariableOfItem(item);
      if (v != nullptr)
        for (int32_t d = std::min<int32_t>(v->dimCount, 4); d > 0; --d) reader.Next();
      const std::string name =
          v != nullptr ? owner.scriptData.variables[static_cast<size_t>(item / 2)].name : "";
      if (terms.empty())
        terms = DoubleText(coefficient);
      else
        terms += coefficient < 0 ? "-" + DoubleText(-coefficient) : "+" + DoubleText(coefficient);
      terms += "*" + name;
    }
    std::string source = GetStatementSource(owner, block->codeOffset, true, "");
    const size_t first = source.find_first_not_of(" \t\r\n");
    const size_t last = source.find_last_not_of(" \t\r\n");
    source = first == std::string::npos ? "" : source.substr(first, last - first + 1);
    lines.push_back("? " + owner.GetFullPath() + source + " << " + terms + " = " +
                    DoubleText(reader.RightHandSide()) + " >>");
  }
  return lines;
}

void EquationSystem::Release() {
  for (TEquationData* block : blocks_) {
    block->visited = false;
    block->hasValues = false;
  }
}

const char* FailureText(int32_t result) {
  if (result == -1) return "方程式計算エラー(式が不足しています)";
  if (result == 1) return "方程式計算エラー(式に矛盾があります)";
  return "方程式計算エラー";
}

}  // namespace

void Solve(TEquationData& block, const double* values, int32_t count) {
  if (values != nullptr && block.coefficients) {
    const size_t n = std::min(block.coefficients->size(), static_cast<size_t>(std::max(count, 0)));
    std::copy(values, values + n, block.coefficients->begin());
  }
  block.hasValues = true;
  if (block.visited) return;
  if (block.owner == nullptr) {
    block.hasValues = false;
    return;
  }

  EquationSystem system;
  system.CollectSystem(block);
  std::vector<TValData*> changed;
  const int32_t result = system.SolveSystem(changed);
  // The blocks are free again before anyone hears of the outcome, so that a watcher may start the
  // next solve.
  if (result == kOverflowingSolution || result == kInvalidSolution) {
    system.Release();
    RaiseFault(result == kOverflowingSolution ? FaultKind::Overflow : FaultKind::InvalidOperation);
  }
  if (result != 0) {
    if (WhiteboardService().IgnoreDivisionByZero()) {
      system.Release();
      return;
    }
    const std::vector<std::string> lines = system.Listing();
    system.Release();
    for (const std::string& line : lines) RunService().AddLine(line);
    ScriptReport().ReportRunTimeError(nullptr, block.owner, static_cast<int32_t>(RunErrorCode::Unsolvable),
                                      FailureText(result));
    return;
  }
  system.Release();
  for (TValData* v : changed) NotifyChanged(*v, ExecCause::EquationSolved);
}

int32_t Eliminate(std::vector<double>& matrix, int32_t columns, int32_t rows) {
  const int32_t w = columns;
  const int32_t u = columns - 1;
  auto at = [&](int32_t r, int32_t c) -> double& {
    return matrix[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)];
  };
  double threshold = 0;
  for (int32_t i = 0; i < u; ++i) {
    int32_t pivot = i;
    double largest = 0;
    for (int32_t r = i; r < rows; ++r) {
      const double m = std::fabs(at(r, i));
      if (m > largest) {
        largest = m;
        pivot = r;
      }
    }
    if (!(largest > threshold)) return -1;
    threshold = std::max(threshold, 1e-10 * largest);
    if (pivot != i)
      for (int32_t c = 0; c < w; ++c) std::swap(at(pivot, c), at(i, c));
    for (int32_t j = i + 1; j < rows; ++j) {
      const double e = at(j, i);
      if (e == 0) continue;
      const double f = e / at(i, i);
      for (int32_t c = i + 1; c < w; ++c) at(j, c) -= f * at(i, c);
      at(j, i) = 0;
    }
  }
  for (int32_t i = u - 1; i >= 0; --i) {
    double sum = at(i, u);
    for (int32_t k = i + 1; k < u; ++k) sum -= at(i, k) * at(rows, k);
    at(rows, i) = std::fabs(at(i, i)) > 1e-100 ? sum / at(i, i) : 0;
  }
  for (int32_t r = 0; r < rows; ++r) {
    double magnitude = 0;
    for (int32_t c = 0; c < u; ++c) magnitude += std::fabs(at(r, c));
    if (magnitude < 1e-10 && std::fabs(at(r, u)) > 1e-10) return 1;
  }
  return 0;
}

}  // namespace quillory
