// Math, text, date and random functions, and the repetition function "@".
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/Numbers.h"
#include "core/Random.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Opcodes.h"

namespace quillory {
namespace {

// --- Math functions ---

// What a math function signalled. glibc calls no error hook, so each call is bracketed by clearing and
// reading errno and the floating-point flags.
enum class MathError : uint8_t { None, Domain, Pole, Overflow, Underflow };

struct MathResult {
  double value = 0;
  MathError error = MathError::None;
};

using OneArgument = double (*)(double);
using TwoArguments = double (*)(double, double);

MathError RaisedError() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
  if ((raised & FE_INVALID) || errno == EDOM) return MathError::Domain;
  if (raised & FE_DIVBYZERO) return MathError::Pole;
  if (raised & FE_OVERFLOW) return MathError::Overflow;
  // A tiny exact result may raise the flag alone; only a reported range error counts.
  if ((raised & FE_UNDERFLOW) && errno == ERANGE) return MathError::Underflow;
  return MathError::None;
}

// The volatile copies keep the compiler from moving the computation across the clearing and the
// reading of the flags, which it does not see as depending on it.
MathResult Guarded(double first, double second, OneArgument one, TwoArguments two) {
  errno = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double in1 = first;
  volatile double in2 = second;
  volatile double out = one ? one(in1) : two(in1, in2);
  return MathResult{out, RaisedError()};
}

// One math function. `name` is the C function's name that a C-library error report shows; a function
// of the class library has none, and its errors end the statement instead.
struct MathRow {
  Opcode op;
  const char* name;
  OneArgument one;
  TwoArguments two;
};

// Division by zero in a class-library function shows the same text as the integer one.
[[noreturn]] void RaiseClassLibraryFault(MathError error) {
  RaiseFault(error == MathError::Domain ? FaultKind::InvalidOperation
             : error == MathError::Pole ? FaultKind::IntegerDivideByZero
                                        : FaultKind::Overflow);
}

double CoTangent(double x) { return 1 / std::tan(x); }
double LogToBase(double base, double x) { return std::log2(x) / std::log2(base); }

constexpr MathRow kMathRows[] = {
    {Opcode::Abs, "fabs", [](double x) { return std::fabs(x); }, nullptr},
    {Opcode::ACos, "acos", [](double x) { return std::acos(x); }, nullptr},
    {Opcode::ACosh, nullptr, [](double x) { return std::acosh(x); }, nullptr},
    {Opcode::ASin, "asin", [](double x) { return std::asin(x); }, nullptr},
    {Opcode::ASinh, nullptr, [](double x) { return std::asinh(x); }, nullptr},
    {Opcode::ATan, "atan", [](double x) { return std::atan(x); }, nullptr},
    {Opcode::ATan2, "atan2", nullptr, [](double y, double x) { return std::atan2(y, x); }},
    {Opcode::ATanh, nullptr, [](double x) { return std::atanh(x); }, nullptr},
    {Opcode::Ceil, "ceil", [](double x) { return std::ceil(x); }, nullptr},
    {Opcode::Cos, "cos", [](double x) { return std::cos(x); }, nullptr},
    {Opcode::Cosh, "cosh", [](double x) { return std::cosh(x); }, nullptr},
    {Opcode::CoTan, nullptr, CoTangent, nullptr},
    {Opcode::Exp, "exp", [](double x) { return std::exp(x); }, nullptr},
    {Opcode::Floor, "floor", [](double x) { return std::floor(x); }, nullptr},
    {Opcode::Hypot, "hypot", nullptr, [](double x, double y) { return std::hypot(x, y); }},
    {Opcode::Log, "log", [](double x) { return std::log(x); }, nullptr},
    {Opcode::Log2, nullptr, [](double x) { return std::log2(x); }, nullptr},
    {Opcode::Log10, "log10", [](double x) { return std::log10(x); }, nullptr},
    {Opcode::LogN, nullptr, nullptr, LogToBase},
    {Opcode::Pow, "pow", nullptr, [](double x, double y) { return std::pow(x, y); }},
    {Opcode::Sin, "sin", [](double x) { return std::sin(x); }, nullptr},
    {Opcode::Sinh, "sinh", [](double x) { return std::sinh(x); }, nullptr},
    {Opcode::Sqrt, "sqrt", [](double x) { return std::sqrt(x); }, nullptr},
    {Opcode::Tan, "tan", [](double x) { return std::tan(x); }, nullptr},
    {Opcode::Tanh, "tanh", [](double x) { return std::tanh(x); }, nullptr},
};

const MathRow* MathRowOf(Opcode op) {
  for (const MathRow& row : kMathRows)
    if (row.op == op) return &row;
  return nullptr;
}

// The text that the math-error hook adds to the function's name.
const char* MathErrorText(MathError error) {
  switch (error) {
    case MathError::Domain:
      return "定義域外エラー";
    case MathError::Pole:
      return "異常値エラー";
    case MathError::Overflow:
      return "オーバーフロー";
    default:
      return "アンダーフロー";
  }
}

// --- Random draws ---

double UnitDraw() { return NextRandom() * 0x1p-32; }

// --- Characters: one UTF-8 sequence, its length read from its first byte alone ---

size_t CharLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b < 0x80) return 1;
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  return 4;
}

struct CharWalk {
  size_t offset = 0;    // the byte offset after the characters walked
  int64_t counted = 0;  // the characters walked: fewer than asked when the text ended first
};

// Walks `n` characters from the start of `text`; a sequence cut off by the end counts as one.
CharWalk Walk(std::string_view text, int64_t n) {
  CharWalk walk;
  while (walk.counted < n && walk.offset < text.size()) {
    walk.offset = std::min(text.size(), walk.offset + CharLength(text[walk.offset]));
    ++walk.counted;
  }
  return walk;
}

int64_t CharCount(std::string_view text) { return Walk(text, INT64_MAX).counted; }

int32_t StrPosOf(std::string_view text, std::string_view sub, int32_t start) {
  std::string_view rest = text;
  if (start != 0) rest.remove_prefix(start < 0 ? rest.size() : Walk(rest, start).offset);
  const size_t p = sub.empty() ? rest.size() : rest.find(sub);
  if (p == std::string_view::npos) return -1;
  return static_cast<int32_t>(start + CharCount(rest.substr(0, p)));
}

std::string SubStringOf(std::string_view text, int32_t start, int32_t count) {
  const int64_t end = start < 0 ? count : int64_t{start} + count;
  if (end < 1) return {};
  const CharWalk head = Walk(text, std::max(start, 0));
  if (start >= 1 && head.counted < start) return {};
  const size_t endOffset = Walk(text, end).offset;
  // A negative count puts the end before the start: the text up to the end is the answer.
  if (endOffset < head.offset) return std::string(text.substr(0, endOffset));
  return std::string(text.substr(head.offset, endOffset - head.offset));
}

std::string HexText(int32_t x, int32_t w) {
  char buffer[8];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint32_t>(x), 16).ptr;
  std::string text(buffer, end);
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' ? c - 'a' + 'A' : c; });
  const auto width = static_cast<size_t>(std::min<int64_t>(std::abs(int64_t{w}), 16));
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// The bytes of `code` from the most significant one that its size needs; a zero byte ends the text.
std::string CodeText(int32_t code) {
  const auto u = static_cast<uint32_t>(code);
  const int bytes = u < 0x100 ? 1 : u < 0x10000 ? 2 : u < 0x1000000 ? 3 : 4;
  std::string text;
  for (int k = bytes - 1; k >= 0; --k) {
    const auto byte = static_cast<char>((u >> (8 * k)) & 0xFF);
    if (byte == 0) break;
    text += byte;
  }
  return text;
}

double CharCodeOf(std::string_view text) {
  if (text.empty()) return 0;
  const size_t length = CharLength(text[0]);
  uint32_t code = 0;
  for (size_t k = 0; k < length; ++k)
    code = code << 8 | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
  return code;
}

// The decimals a number text shows: the characters after its first "." when all are digits, else
// 255 (no limit).
int32_t DecimalsShown(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot + 1 == text.size()) return 255;
  const std::string_view decimals = text.substr(dot + 1);
  if (!std::all_of(decimals.begin(), decimals.end(), [](char c) { return c >= '0' && c <= '9'; })) return 255;
  return static_cast<int32_t>(std::min<size_t>(decimals.size(), 255));
}

void SetResultText(StackSlot& slot, std::string text) {
  slot.kind = SlotKind::String;
  slot.text = std::move(text);
}

// --- Dates: day numbers from 31 December 1899 = 0, proleptic Gregorian, years 1 to 9999 ---

constexpr int64_t kDayZeroFromEpoch = -25568;  // 1899-12-31 counted from 1970-01-01

// Days of y-m-d from 1970-01-01 (the civil-calendar count of eras of 400 years).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int64_t year, month, day;
};

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{yearOfEra + era * 400 + (month <= 2), month, day};
}

int64_t DaysInMonth(int64_t year, int64_t month) {
  static constexpr int64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int32_t DayNumberOf(int32_t yyyymmdd) {
  const int64_t year = std::max(yyyymmdd / 10000, 0);
  const int64_t month = std::clamp(yyyymmdd / 100 % 100, 1, 12);
  const int64_t day = std::clamp(yyyymmdd % 100, 1, 31);
  if (year < 1 || year > 9999 || day > DaysInMonth(year, month)) return 0;
  return static_cast<int32_t>(DaysFromCivil(year, month, day) - kDayZeroFromEpoch);
}

int32_t DateOfDayNumber(int32_t days) {
  const CivilDate date = CivilFromDays(int64_t{days} + kDayZeroFromEpoch);
  if (date.year < 1 || date.year > 9999) return 0;
  return static_cast<int32_t>(date.year * 10000 + date.month * 100 + date.day);
}

}  // namespace

bool TExecDM::RunBuiltin(Opcode op) {
  switch (op) {
    case Opcode::Repetition:
      Repetition(Operand());
      return true;
    case Opcode::Fact:
      Factorial();
      return true;
    case Opcode::Rand0:
    case Opcode::Rand1:
    case Opcode::RandG:
      RandomFunction(op);
      return true;
    case Opcode::Str1:
    case Opcode::Str2:
    case Opcode::StrF:
    case Opcode::StrH1:
    case Opcode::StrH2:
    case Opcode::Dollar:
    case Opcode::Num:
    case Opcode::CharCode:
    case Opcode::StrPos2:
    case Opcode::StrPos3:
    case Opcode::SubString:
      TextFunction(op);
      return true;
    case Opcode::GetDays:
    case Opcode::GetDate:
      DateFunction(op);
      return true;
    default:
      return MathFunction(op);
  }
}

void TExecDM::Repetition(uint32_t count) {
  if (count == 0) {
    // The operation table promises one slot to what follows; pushing nothing would let the next
    // operation take a slot below this statement's own.
    SetInt(Push(), 0);
    return;
  }
  if (count == 1) {
    TopToInt();
    n_ = std::max(1, std::min(Top().i, 1000));
    SetInt(Top(), i_);
    return;
  }
  const auto a = static_cast<int32_t>(count);
  if (n_ < a) n_ = a;
  const int32_t chosen = i_ % a;
  StackSlot held;
  for (int32_t k = a - 1; k >= 0; --k) {
    ResolveTop();
    if (k == chosen) SwapSlots(held, Top());
    --height_;
  }
  SwapSlots(Push(), held);
}

void TExecDM::ResolveTopThree() {
  ResolveTop();
  StackSlot third;
  SwapSlots(third, Top());
  --height_;
  ResolveTopTwo();
  SwapSlots(Push(), third);
}

bool TExecDM::MathFunction(Opcode op) {
  const MathRow* row = MathRowOf(op);
  if (row == nullptr) return false;
  double second = 0;
  if (row->two) {
    TopTwoToDouble();
    second = Top().d;
    --height_;
  } else {
    TopToDouble();
  }
  StackSlot& result = Top();
  const double first = result.d;
  // The angle of the origin is 0 without asking the library.
  if (op == Opcode::ATan2 && first == 0 && second == 0) {
    result.d = 0;
    return true;
  }
  const MathResult r = Guarded(first, second, row->one, row->two);
  if (r.error == MathError::None) {
    result.d = r.value;
    return true;
  }
  if (row->name == nullptr) {
    // The class library's arithmetic ignores underflow.
    if (r.error != MathError::Underflow) RaiseClassLibraryFault(r.error);
    result.d = r.value;
    return true;
  }
  result.d = 0;
  ReportRunTimeError(this, part_, RunErrorCode::RunTime,
                     std::string(row->name) + " " + MathErrorText(r.error));
  return true;
}

void TExecDM::Factorial() {
  TopToInt();
  const int32_t n = Top().i;
  double product = 1;
  for (int32_t k = 2; k <= n; ++k) {
    product *= k;
    if (std::isinf(product)) {
      SetDouble(Top(), 0);
      ReportRunTimeError(this, part_, RunErrorCode::RunTime, "Fact関数 オーバーフロー");
      return;
    }
  }
  SetDouble(Top(), product);
}

void TExecDM::RandomFunction(Opcode op) {
  // A statement that draws counts as repeated once.
  if (n_ == 0) n_ = 1;
  if (op == Opcode::Rand0) {
    SetDouble(Push(), RandomBelow(2147483647) * 4.656612875245797e-10);
    return;
  }
  if (op == Opcode::Rand1) {
    TopToInt();
    const int32_t m = Top().i;
    const auto r = static_cast<double>(RandomBelow(static_cast<uint32_t>(std::abs(int64_t{m}))));
    SetDouble(Top(), m < 0 ? -r : r);
    return;
  }
  TopTwoToDouble();
  const double deviation = Top().d;
  --height_;
  const double mean = Top().d;
  double u = 0;
  double s = 0;
  do {
    u = 2 * UnitDraw() - 1;
    const double v = 2 * UnitDraw() - 1;
    s = u * u + v * v;
  } while (s >= 1);
  // Computed as the class library does, so a zero s or a huge deviation ends the statement.
  errno = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile const double value = mean + deviation * u * std::sqrt(-2 * std::log(s) / s);
  const MathError error = RaisedError();
  if (error != MathError::None && error != MathError::Underflow) RaiseClassLibraryFault(error);
  SetDouble(Top(), value);
}

void TExecDM::TextFunction(Opcode op) {
  switch (op) {
    case Opcode::Str1:
      TopToString();
      return;
    case Opcode::Str2: {
      ResolveTopTwo();
      TopToInt();
      const int32_t w = Top().i;
      --height_;
      StackSlot& x = Top();
      const bool text = x.kind == SlotKind::String;
      const double value = NumberOf(x);
      SetResultText(x, FormatSignificant(value, w, text ? DecimalsShown(x.text) : 255));
      return;
    }
    case Opcode::StrF: {
      TextAndDouble();
      const double x = Top().d;
      --height_;
      std::string formatted;
      try {
        formatted = FormatNumber(Top().text, x);
      } catch (const std::exception&) {
        formatted.clear();  // a failed conversion gives the empty text
      }
      SetResultText(Top(), std::move(formatted));
      return;
    }
    case Opcode::StrH1:
      TopToInt();
      SetResultText(Top(), HexText(Top().i, 0));
      return;
    case Opcode::StrH2: {
      TopTwoToInt();
      const int32_t w = Top().i;
      --height_;
      SetResultText(Top(), HexText(Top().i, w));
      return;
    }
    case Opcode::Dollar:
      TopToInt();
      SetResultText(Top(), CodeText(Top().i));
      return;
    case Opcode::Num:
      TopToString();
      SetDouble(Top(), ParseNumber(Top().text));
      return;
    case Opcode::CharCode:
      TopToString();
      SetDouble(Top(), CharCodeOf(Top().text));
      return;
    case Opcode::StrPos2:
      TopTwoToString();
      --height_;
      SetInt(Top(), StrPosOf(Top().text, At(height_).text, 0));
      return;
    case Opcode::StrPos3: {
      ResolveTopThree();
      TopToInt();
      const int32_t start = Top().i;
      --height_;
      TopTwoToString();
      --height_;
      SetInt(Top(), StrPosOf(Top().text, At(height_).text, start));
      return;
    }
    default: {  // SubString
      ResolveTopThree();
      TopToInt();
      const int32_t count = Top().i;
      --height_;
      TopToInt();
      const int32_t start = Top().i;
      --height_;
      TopToString();
      SetResultText(Top(), SubStringOf(Top().text, start, count));
      return;
    }
  }
}

void TExecDM::DateFunction(Opcode op) {
  TopToInt();
  StackSlot& slot = Top();
  SetInt(slot, op == Opcode::GetDays ? DayNumberOf(slot.i) : DateOfDayNumber(slot.i));
}

}  // namespace quillory
