#include "script/Values.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Numbers.h"
#include "run/Services.h"
#include "script/Reports.h"

namespace quillory {

int32_t ClampedInt(double v) {
  if (std::isnan(v) || v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t WrappedInt(double v) {
  // 2^63 is the first double a 64-bit truncation cannot hold.
  if (std::isnan(v) || std::fabs(v) >= 9223372036854775808.0) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v))));
}

std::optional<int32_t> TruncatedInt(double v) {
  const double t = std::trunc(v);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(t);
}

namespace {

constexpr int32_t kRunErrorArray = 2;
constexpr int32_t kGrowthCap = 1000;
// System variables read by `AssignFromPart` that the board model's codes do not name.
constexpr int32_t kNowTime = 28;
constexpr int32_t kNowDate = 29;
constexpr int32_t kOne = 101;

// Which copy of the elements an operation reads or writes.
enum class Copy { values, pending };

const std::vector<double>& Doubles(const TValData& v, Copy c) {
  return c == Copy::values ? v.doubles : v.pendingDoubles;
}
const std::vector<int32_t>& Ints(const TValData& v, Copy c) {
  return c == Copy::values ? v.ints : v.pendingInts;
}
const std::vector<std::string>& Texts(const TValData& v, Copy c) {
  return c == Copy::values ? v.texts : v.pendingTexts;
}

// Element i of one copy in each form; an element the value does not hold is 0 or empty.
double ElementDouble(const TValData& v, Copy c, size_t i) {
  switch (v.type) {
    case vtDouble:
      return i < Doubles(v, c).size() ? Doubles(v, c)[i] : 0.0;
    case vtInt:
      return i < Ints(v, c).size() ? Ints(v, c)[i] : 0;
    case vtString:
      return i < Texts(v, c).size() ? ParseNumber(Texts(v, c)[i]) : 0.0;
    default:
      return 0.0;
  }
}

int32_t ElementInt(const TValData& v, Copy c, size_t i) {
  if (v.type == vtInt) return i < Ints(v, c).size() ? Ints(v, c)[i] : 0;
  return ClampedInt(ElementDouble(v, c, i));
}

std::string ElementText(const TValData& v, Copy c, size_t i) {
  switch (v.type) {
    case vtDouble:
      return i < Doubles(v, c).size() ? DoubleText(Doubles(v, c)[i]) : "0";
    case vtInt:
      return i < Ints(v, c).size() ? std::to_string(Ints(v, c)[i]) : "0";
    case vtString:
      return i < Texts(v, c).size() ? Texts(v, c)[i] : std::string();
    default:
      return std::string();
  }
}

// Stores into element i of the values when it differs; true when it did. A NaN always counts as a change.
bool Store(std::vector<double>& list, size_t i, double x) {
  if (i >= list.size() || list[i] == x) return false;
  list[i] = x;
  return true;
}
template <class T>
bool Store(std::vector<T>& list, size_t i, T x) {
  if (i >= list.size() || list[i] == x) return false;
  list[i] = std::move(x);
  return true;
}

// Element `from` of `source`, converted to this value's type, into element `to` of this value's values.
bool StoreElement(TValData& v, size_t to, const TValData& source, Copy c, size_t from) {
  switch (v.type) {
    case vtDouble:
      return Store(v.doubles, to, ElementDouble(source, c, from));
    case vtInt:
      return Store(v.ints, to, ElementInt(source, c, from));
    case vtString:
      return Store(v.texts, to, ElementText(source, c, from));
    default:
      return false;
  }
}

void ReportArrayError(TValData& v, TExecDM* interp) {
  ScriptReport().ReportRunTimeError(interp, v.owner, kRunErrorArray,
                                    "配列ﾒﾓﾘ確保エラー ( " + std::to_string(v.elementCount) + " )");
}

// After a failed resize or growth: all dimensions 1 and one 0 or empty element in both copies.
void ResetToOneElement(TValData& v) {
  v.dims = {1, 1, 1, 1};
  v.elementCount = 1;
  v.pendingMarks.reset();
  switch (v.type) {
    case vtDouble:
      v.doubles.assign(1, 0.0);
      v.pendingDoubles.assign(1, 0.0);
      break;
    case vtInt:
      v.ints.assign(1, 0);
      v.pendingInts.assign(1, 0);
      break;
    case vtString:
      v.texts.assign(1, std::string());
      v.pendingTexts.assign(1, std::string());
      break;
    default:
      break;
  }
}

// Both copies converted to `type` into fresh lists; true when a text converted to a number does not
// read back as the same text. Throws std::bad_alloc with `v` untouched.
template <class T, class Convert>
bool ConvertedCopies(const TValData& v, std::vector<T>& values, std::vector<T>& pending, Convert convert) {
  const auto n = static_cast<size_t>(v.elementCount);
  values.assign(n, T());
  pending.assign(n, T());
  bool lossy = false;
  for (Copy c : {Copy::values, Copy::pending}) {
    std::vector<T>& out = c == Copy::values ? values : pending;
    for (size_t i = 0; i < n; ++i) {
      out[i] = convert(c, i);
      const std::vector<std::string>& old = Texts(v, c);
      // A pending text never stored is empty and loses nothing.
      if (!lossy && v.type == vtString && i < old.size() && (c == Copy::values || !old[i].empty())) {
        if constexpr (std::is_same_v<T, double>) lossy = DoubleText(out[i]) != old[i];
        if constexpr (std::is_same_v<T, int32_t>) lossy = std::to_string(out[i]) != old[i];
      }
    }
  }
  return lossy;
}

void FreeElements(TValData& v) {
  v.doubles = {};
  v.pendingDoubles = {};
  v.ints = {};
  v.pendingInts = {};
  v.texts = {};
  v.pendingTexts = {};
}

// The product of the first `count` dimensions, stopping once it passes `limit`.
int64_t DimensionProduct(const TValData& v, int32_t count, int64_t limit) {
  int64_t product = 1;
  for (int32_t i = 0; i < count && product <= limit; ++i) product *= v.dims[static_cast<size_t>(i)];
  return product;
}

// Lines of a text: each CR ends a line (CR LF is one break), a lone LF stays in its line, and what
// follows the last break is a line when it is not empty.
std::vector<std::string> SplitAtCarriageReturns(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A String value takes one text per line, as a one-dimensional list of their count; true when an
// element or the shape changed.
bool StoreLines(TValData& v, std::vector<std::string>& lines) {
  const auto n = static_cast<int32_t>(lines.size());
  bool changed = false;
  if (v.texts.size() == lines.size()) {
    for (size_t i = 0; i < lines.size(); ++i) changed = Store(v.texts, i, std::move(lines[i])) || changed;
  } else {
    v.pendingTexts = lines;
    v.texts = std::move(lines);
    if (v.pendingMarks) v.pendingMarks->resize(v.texts.size(), 0);
    changed = true;
  }
  if (v.dimCount != 1) changed = true;
  v.dimCount = 1;
  v.dims = {n, 1, 1, 1};
  v.elementCount = n;
  return changed;
}

// The local clock as hours × 10000 + minutes × 100 + seconds, or the date as year × 10000 + month × 100
// + day.
int32_t LocalClockValue(bool date) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (date) return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
  return local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
}

// What `AssignFromPart` takes: a number, or a text when `isText`.
struct PartProperty {
  double number = 0;
  std::string text;
  bool isText = false;
};

PartProperty Number(double x) { return {x, std::string(), false}; }
PartProperty Text(std::string text) { return {0, std::move(text), true}; }

PartProperty PropertyOf(TObj& part, int32_t code) {
  switch (code) {
    case CodeOf(SysVarCode::PagePos):
      return Number(part.pagePos);
    case CodeOf(SysVarCode::X):
      return Number(part.x);
    case CodeOf(SysVarCode::Y):
      return Number(part.y);
    case CodeOf(SysVarCode::Alpha):
      return Number(static_cast<double>(part.alpha));
    case CodeOf(SysVarCode::Angle):
      return Number(part.angle);
    case CodeOf(SysVarCode::ScaleX):
      return Number(part.scaleX);
    case CodeOf(SysVarCode::Width):
      return Number(static_cast<double>(part.width));
    case CodeOf(SysVarCode::ScaleY):
      return Number(part.scaleY);
    case CodeOf(SysVarCode::Height):
      return Number(static_cast<double>(part.height));
    case CodeOf(SysVarCode::Text):
      return Text(part.text);
    case CodeOf(SysVarCode::PageCount):
      return Number(static_cast<double>(part.PageCount()));
    case CodeOf(SysVarCode::Name):
      return Number(static_cast<double>(part.GetNameNumber()));
    case CodeOf(SysVarCode::PageName):
      return Text(part.GetPageName(part.pageIndex));
    case kNowTime:
      return Number(static_cast<double>(RunService().RunningRoot() ? RunService().LastTimeValue()
                                                                   : LocalClockValue(false)));
    case kNowDate:
      return Number(static_cast<double>(RunService().RunningRoot() ? RunService().LastDateValue()
                                                                   : LocalClockValue(true)));
    case kOne:
      return Number(1.0);
    default:
      return Number(0.0);
  }
}

// A one-element source for storing a number or a text through the element conversions.
TValData Scalar(const PartProperty& p) {
  TValData s;
  if (p.isText) {
    s.type = vtString;
    s.texts = {p.text};
  } else {
    s.type = vtDouble;
    s.doubles = {p.number};
  }
  return s;
}

// Passes the value into the nets of the owner's connectors linked to the same variable as the first
// one; busy connectors and the visited list keep it from running around a loop.
void PassAlongConnectors(TValData& v) {
  TObj* owner = v.owner;
  if (owner == nullptr || v.firstConnector < 0 ||
      static_cast<size_t>(v.firstConnector) >= owner->connectors.size()) {
    v.firstConnector = -1;
    return;
  }
  const int32_t linked = owner->connectors[static_cast<size_t>(v.firstConnector)]->valueIndex;
  std::vector<const TConnector*> visited;
  for (size_t i = static_cast<size_t>(v.firstConnector); i < owner->connectors.size(); ++i) {
    TConnector& k = *owner->connectors[i];
    if (k.kind == ckReceive || k.valueIndex != linked || k.passBusy) continue;
    k.passBusy = 1;
    if (!k.connections.empty()) {
      visited.push_back(&k);
      for (size_t j = 0; j < k.connections.size(); ++j) k.connections[j]->PassValue(&v, visited);
    }
    k.passBusy = 0;
  }
}

}  // namespace

bool ChangeType(TValData& v, uint8_t type, TExecDM* interp) {
  if ((v.valueFlags & vfTypeFixed) || type == v.type) return false;
  bool lossy = false;
  try {
    switch (type) {
      case vtDouble: {
        std::vector<double> values, pending;
        lossy = ConvertedCopies(v, values, pending, [&](Copy c, size_t i) { return ElementDouble(v, c, i); });
        FreeElements(v);
        v.doubles = std::move(values);
        v.pendingDoubles = std::move(pending);
        break;
      }
      case vtInt: {
        std::vector<int32_t> values, pending;
        lossy = ConvertedCopies(v, values, pending, [&](Copy c, size_t i) { return ElementInt(v, c, i); });
        FreeElements(v);
        v.ints = std::move(values);
        v.pendingInts = std::move(pending);
        break;
      }
      case vtString: {
        std::vector<std::string> values, pending;
        ConvertedCopies(v, values, pending, [&](Copy c, size_t i) { return ElementText(v, c, i); });
        FreeElements(v);
        v.texts = std::move(values);
        v.pendingTexts = std::move(pending);
        break;
      }
      default:
        // Any other type is the untyped one, which holds no elements.
        FreeElements(v);
        type = vtUntyped;
        break;
    }
  } catch (const std::bad_alloc&) {
    ReportArrayError(v, interp);
    return false;
  }
  v.type = type;
  return lossy;
}

void SetDims(TValData& v, int32_t n) {
  const int32_t count = std::abs(n);
  if (count == v.dimCount) return;
  v.dimCount = static_cast<uint8_t>(count);
  Resize(v, {1, 1, 1, 1}, nullptr);
}

void Resize(TValData& v, const std::array<int32_t, 4>& dims, TExecDM* interp) {
  if (dims == v.dims) return;
  for (size_t i = 0; i < v.dimCount && i < 4; ++i) v.dims[i] = std::max(dims[i], 1);
  const int64_t product = DimensionProduct(v, std::min<int32_t>(v.dimCount, 4), TValData::kMaxElements);
  bool failed = product > TValData::kMaxElements;
  const auto count = static_cast<size_t>(failed ? 1 : product);
  if (v.queued) {
    RunService().DequeueChangedValue(v);
    v.queued = false;
    v.queueSlot = TValData::kNoQueueSlot;
  }
  try {
    switch (v.type) {
      case vtDouble:
        v.doubles.resize(count, 0.0);
        v.pendingDoubles.resize(count, 0.0);
        break;
      case vtInt:
        v.ints.resize(count, 0);
        v.pendingInts.resize(count, 0);
        break;
      case vtString:
        v.texts.resize(count);
        v.pendingTexts.resize(count);
        break;
      default:
        break;
    }
    if (v.pendingMarks) v.pendingMarks->resize(count, 0);
    v.elementCount = static_cast<int32_t>(count);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (!failed) return;
  ReportArrayError(v, interp);
  ResetToOneElement(v);
}

bool Grow(TValData& v, int32_t target, TExecDM* interp) {
  if (target == 0) target = 1;
  if (target == v.elementCount || v.dimCount == 0) return false;
  const int32_t counted = std::min<int32_t>(v.dimCount, 4);
  const int64_t lead = DimensionProduct(v, counted - 1, kGrowthCap);
  // No last dimension of at least 1 fits under the cap: the value keeps its size.
  if (lead > kGrowthCap || lead < 1) return false;
  int64_t last = std::max<int64_t>((int64_t{target} + lead - 1) / lead, 1);
  if (lead * last > kGrowthCap) last = kGrowthCap / lead;
  const auto count = static_cast<size_t>(lead * last);
  try {
    switch (v.type) {
      case vtDouble:
        v.doubles.resize(count, v.doubles.empty() ? 0.0 : v.doubles.back());
        v.pendingDoubles.resize(count, v.pendingDoubles.empty() ? 0.0 : v.pendingDoubles.back());
        break;
      case vtInt:
        v.ints.resize(count, v.ints.empty() ? 0 : v.ints.back());
        v.pendingInts.resize(count, v.pendingInts.empty() ? 0 : v.pendingInts.back());
        break;
      case vtString: {
        const std::string repeated = v.texts.empty() ? std::string() : v.texts.back();
        v.texts.resize(count, repeated);
        v.pendingTexts.resize(count, repeated);
        break;
      }
      default:
        break;
    }
    if (v.pendingMarks) v.pendingMarks->resize(count, 0);
  } catch (const std::bad_alloc&) {
    ReportArrayError(v, interp);
    ResetToOneElement(v);
    return true;
  }
  v.dims[static_cast<size_t>(counted - 1)] = static_cast<int32_t>(last);
  v.elementCount = static_cast<int32_t>(count);
  return true;
}

void Assign(TValData& v, const TValData& source, ExecCause cause) {
  bool changed = v.autoSize && Grow(v, source.elementCount, nullptr);
  if (source.type != v.type) ChangeType(v, source.type, nullptr);
  const auto last = static_cast<size_t>(std::max(source.elementCount, 1) - 1);
  for (size_t i = 0; i < static_cast<size_t>(v.elementCount); ++i)
    changed = StoreElement(v, i, source, Copy::values, std::min(i, last)) || changed;
  if (changed) NotifyChanged(v, cause);
}

void AssignFromPart(TValData& v, TObj& part, SysVarCode code, ExecCause cause) {
  bool changed = false;
  if (code == SysVarCode::Data) {
    std::vector<std::string> lines = part.GetDataLines();
    // A value keeps at least one element, also for a table that gives no lines.
    if (lines.empty()) lines.emplace_back();
    if (v.type != vtString) ChangeType(v, vtString, nullptr);
    if (v.type == vtString) {
      changed = StoreLines(v, lines);
    } else {
      // A fixed type other than String takes the first line.
      SetDims(v, 1);
      changed = StoreElement(v, 0, Scalar(Text(lines.front())), Copy::values, 0);
    }
    if (changed) NotifyChanged(v, cause);
    return;
  }
  const PartProperty p = PropertyOf(part, CodeOf(code));
  if (v.dimCount != 1) {
    SetDims(v, 1);
    changed = true;
  }
  const uint8_t wanted = p.isText ? vtString : vtDouble;
  if (v.type != wanted) {
    ChangeType(v, wanted, nullptr);
    changed = true;
  }
  if (p.isText && v.type == vtString && p.text.find('\r') != std::string::npos) {
    std::vector<std::string> lines = SplitAtCarriageReturns(p.text);
    changed = StoreLines(v, lines) || changed;
  } else {
    changed = StoreElement(v, 0, Scalar(p), Copy::values, 0) || changed;
  }
  if (changed) NotifyChanged(v, cause);
}

void Clear(TValData& v, ExecCause cause) {
  bool changed = v.autoSize && Grow(v, 1, nullptr);
  const bool one = cause == ExecCause::ReplayOne;
  for (size_t i = 0; i < v.doubles.size(); ++i) changed = Store(v.doubles, i, one ? 1.0 : 0.0) || changed;
  for (size_t i = 0; i < v.ints.size(); ++i) changed = Store(v.ints, i, one ? 1 : 0) || changed;
  for (size_t i = 0; i < v.texts.size(); ++i)
    changed = Store(v.texts, i, std::string(one ? "1" : "")) || changed;
  if (changed) NotifyChanged(v, cause);
}

bool CommitPending(TValData& v) {
  bool changed = false;
  const auto commit = [&v, &changed](size_t i) {
    changed = StoreElement(v, i, v, Copy::pending, i) || changed;
  };
  if (v.elementCount == 1) {
    commit(0);
  } else if (v.pendingMarks) {
    std::vector<uint8_t>& marks = *v.pendingMarks;
    for (size_t i = 0; i < marks.size(); ++i)
      if (marks[i] == 1) commit(i);
    std::fill(marks.begin(), marks.end(), 0);
  }
  return changed;
}

void NotifyChanged(TValData& v, ExecCause cause) {
  if (cause == ExecCause::Compiled) return;
  if (v.watchers) {
    // Statements run here may add watchers; the length is read anew at every step to visit them too.
    for (size_t i = 0; v.watchers && i < v.watchers->size();) {
      const ValueWatcher w = (*v.watchers)[i];
      if (w.codeOffset == -1) {
        ++i;
      } else if (w.part == nullptr || w.part->scriptData.code.empty()) {
        v.watchers->erase(v.watchers->begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ScriptReport().Execute(*w.part, w.codeOffset, &v, cause);
        ++i;
      }
    }
  }
  if (v.firstConnector != -1 && !(v.valueFlags & vfEquation)) PassAlongConnectors(v);
}

std::string GetName(const TValData& v) {
  if (v.owner == nullptr) return std::string();
  for (const VariableEntry& e : v.owner->scriptData.variables)
    if (e.Value() == &v) return e.name;
  return std::string();
}

double AsDouble(const TValData& v) {
  switch (v.type) {
    case vtDouble:
      return v.doubles.empty() ? 0.0 : v.doubles[0];
    case vtInt:
      return v.ints.empty() ? 0.0 : v.ints[0];
    case vtString:
      return v.texts.empty() ? 0.0 : LeadingDecimal(v.texts[0]);
    default:
      return 0.0;
  }
}

bool ValueText(const TValData& v, std::string& text) {
  if (v.type != vtDouble && v.type != vtInt && v.type != vtString) return false;
  text = ElementText(v, Copy::values, 0);
  return true;
}

}  // namespace quillory
