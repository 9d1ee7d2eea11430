/*
 * Holds the message window's lines in two stages, a queue filled as messages arrive and a text
 * area that `MoveQueued` feeds in portions, and turns lines and speed entries into values. `Queue`
 * raises the pending flag, and each later `MoveQueued` returns the lines it added so that the
 * window can append the same ones. Both stages are bounded, so a flood of messages cannot grow
 * them without end. The parsing functions keep no state and accept malformed text, giving 0 where
 * no number is found.
 */
#include "run/Printlines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "board/Obj.h"

namespace quillory {

// --- Queue and text area ---

bool PrintLines::Queue(std::string line) {
  // A full queue refuses the new line and keeps the old ones; on false, `TPrintF::AddLine` does
  // not wake its timer.
  if (queue_.size() > kMaxQueued) return false;
  queue_.push_back(std::move(line));
  displayPending_ = true;
  return true;
}

void PrintLines::MakeRoomForError() {
  // Below the threshold nothing is lost. At or above it the whole queue gives way to one line
  // saying so, while the text area stays untouched.
  if (queue_.size() < kErrorRoomAt) return;
  queue_.clear();
  queue_.emplace_back(kClearedForErrorLine);
}

std::vector<std::string> PrintLines::MoveQueued() {
  displayPending_ = false;
  std::vector<std::string> added;
  if (queue_.empty()) return added;
  // The bound is the queue's current length, which shrinks with every line moved.
  for (size_t i = 0; i < kLinesPerTick && i < queue_.size() && text_.size() < kMaxTextLines; ++i) {
    // As `i` rises while the queue shrinks, a short queue is halved per call: 10 lines move 5, 5
    // move 3, and 1 moves 1.
    AppendToText(queue_.front(), added);
    queue_.pop_front();
  }
  // The notice takes the text one past the limit, so neither the loop nor this test applies again
  // until `Clear`.
  if (text_.size() == kMaxTextLines) {
    text_.emplace_back(kTextFullLine);
    added.emplace_back(kTextFullLine);
    queue_.clear();
  }
  if (!queue_.empty()) displayPending_ = true;
  return added;
}

void PrintLines::AppendToText(const std::string& line, std::vector<std::string>& added) {
  size_t start = 0;
  while (text_.size() < kMaxTextLines) {
    // Each piece becomes its own entry, because `Memo1Click` finds a line by its block number.
    // "a\r\nb\n" gives "a", "b" and an empty line.
    const size_t end = line.find_first_of("\r\n", start);
    std::string piece = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    text_.push_back(piece);
    added.push_back(std::move(piece));
    if (end == std::string::npos) return;
    start = end + (line.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void PrintLines::Clear() {
  // The next tick finds the queue empty and drops the flag again.
  displayPending_ = true;
  queue_.clear();
  text_.clear();
}

std::string PrintLines::FileBytes() const {
  // The UTF-8 byte order mark comes first, even when there are no lines.
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string& line : text_) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// --- Speed box ---

int32_t ClampShownSpeed(double percent) {
  if (!(percent >= 1)) return 1;  // NaN included
  if (percent > 99999) return 99999;
  return static_cast<int32_t>(percent);
}

std::string SpeedBoxText(int32_t percent) {
  const char* word = percent == 100 ? ":標準" : percent < 100 ? ":低速" : ":高速";
  return std::to_string(percent) + word;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

int32_t Saturated(double value) {
  // Limits are tested before the cast, which is undefined for a value outside the 32-bit range.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(value));
}

// The number at the start of `text` (blanks, sign, digits, decimal point, exponent) cut to an integer;
// 0 when there is none. Parsed without the locale, whose decimal point may differ.
int32_t LeadingNumber(std::string_view text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  // The sign stays out of the parsed range, as `from_chars` rejects a plus; it is applied at the
  // end.
  const size_t begin = at;
  at = SkipDigits(text, at);
  bool digits = at > begin;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction = at + 1;
    at = SkipDigits(text, fraction);
    digits = digits || at > fraction;
  }
  if (!digits) return 0;
  bool tinyExponent = false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    size_t e = at + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) tinyExponent = text[e++] == '-';
    // An exponent counts only with digits: "2e3" is 2000, but "2e" is 2.
    if (const size_t end = SkipDigits(text, e); end > e) at = end;
  }
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data() + begin, text.data() + at, value);
  (void)stop;
  // `from_chars` leaves `value` alone when out of range, so the exponent's sign decides: "1e-999"
  // gives 0, "1e999" the largest integer.
  if (error == std::errc::result_out_of_range) value = tinyExponent ? 0 : std::numeric_limits<double>::max();
  return Saturated(negative ? -value : value);
}

bool IsDecoration(char c) { return c == '?' || c == '|' || c == '>' || c == '-' || c == ' '; }

// The line without the marks traces and logs put before the part path. The last character is never
// looked at, so a line of marks alone stays as it is.
std::string_view StripDecoration(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '#') {
      // A '#' takes everything up to the next blank with it: "#12 |> A/B(3)" becomes "A/B(3)".
      if (const size_t blank = text.find(' ', i + 1); blank != std::string_view::npos) i = blank;
      continue;
    }
    if (!IsDecoration(text[i])) return text.substr(i);
  }
  return text;
}

}  // namespace

int32_t LeadingInteger(std::string_view text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    // The cap stops long input from overflowing, yet lies above the 32-bit range, so the result
    // still saturates.
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{1} << 32);
  }
  return Saturated(static_cast<double>(negative ? -value : value));
}

SourceLine ParseSourceLine(std::string_view text) {
  const std::string_view s = StripDecoration(text);
  const size_t paren = s.find('(');
  std::string_view path = s;
  SourceLine result;
  if (paren != std::string_view::npos) {
    path = s.substr(0, paren);
    result.line = LeadingNumber(s.substr(paren + 1));
  } else {
    result.line = LeadingNumber(s);
  }
  path = path.substr(0, path.find('='));
  path = path.substr(0, path.find('>'));
  result.path = TrimmedText(std::string(path));
  return result;
}

// --- The process's window ---

namespace {
PrintWindow* installedWindow = nullptr;
}

PrintWindow* PrintForm() { return installedWindow; }

// Returns the window installed before, so a caller can put it back; ownership is not taken.
PrintWindow* InstallPrintForm(PrintWindow* window) { return std::exchange(installedWindow, window); }

}  // namespace quillory
