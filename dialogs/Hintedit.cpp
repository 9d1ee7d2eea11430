/*
 * Holds the logic behind the part-information window: it makes the texts the window shows, turns
 * entered text and menu items into changes of a part, and interprets the lines of the message
 * list. Placement edits go through small setters that hand the old value to the part's commit
 * call, while flag, memo and script edits record undo first and send the part afterwards.
 * HintEditMessageLines tags each variable line with a number made from its place in the part's
 * compiled table. HintEditWatchOfLine and HintEditDragOfLine decode that number against the same
 * table, so lines must not outlive the table they were made from. Watches and the text cache live
 * in objects the caller keeps.
 */
#include "dialogs/Hintedit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "board/Sysvar.h"
#include "board/Valdata.h"
#include "core/Casefold.h"
#include "core/Textutil.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Diagnostics.h"
#include "script/Exec.h"
#include "script/Parser.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {
namespace {

constexpr double kHintPi = std::numbers::pi;
constexpr int32_t kHintBuildCommand = 58;
constexpr int32_t kHintRenameCommand = 17;
constexpr int32_t kHintTopLayer = 32000;
// Takes the place of a page index in MoveInZOrder when a layer change is meant for more than the
// container's current page.
constexpr int32_t kHintEveryPage = 0x8000;
// Highest system code the message list tracks. Its lookup arrays have one element more, so a code
// serves directly as the index and element 0 stays unused.
constexpr int32_t kHintLastSysCode = 42;
const char kHintNoErrorLine[] = "--文法エラーはありません -- (Ctrl+Enterで構築と実行)";

// The format must consume exactly one double. Output longer than the buffer is cut at 63
// characters, which very large values with "%7.1f" can reach.
std::string HintFormat(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string HintFormatInt(const char* format, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool HintIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string HintTrim(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && HintIsBlank(text[b])) ++b;
  while (e > b && HintIsBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

int32_t HintDepth(const TObj& part) {
  int32_t depth = 0;
  for (const TObj* p = part.parent; p != nullptr; p = p->parent) ++depth;
  return depth;
}

// The parts placed on the current page of `container`, bottom layer first.
std::vector<TObj*> HintPlacedParts(const TObj& container) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(container.pageIndex))
    for (const auto& k : *list)
      if (k && k->part != nullptr) parts.push_back(k->part);
  return parts;
}

// A root has no container and therefore reads as layer 0. A negative index from GetZIndex is also
// shown as 0.
int32_t HintLayer(TObj& part) {
  if (part.parent == nullptr) return 0;
  return std::max(0, part.GetZIndex(part.parent->pageIndex));
}

std::string HintAngleText(double angle, bool radians) {
  // The tiny offset keeps a rounding remainder from showing as minus zero: -1e-12 becomes slightly
  // positive and prints as 0.0 instead of -0.0.
  const double a = angle + 1e-10;
  // Angles beyond one turn lose one decimal so that they still fit the field: 540 degrees prints
  // without decimals, and three half turns in radians print as 9.42.
  const bool oneTurn = std::fabs(angle) <= 2 * kHintPi;
  if (radians) return HintFormat(oneTurn ? "%6.3f" : "%6.2f", a);
  return HintFormat(oneTurn ? "%6.1f" : "%6.0f", a * 180 / kHintPi);
}

// Counts a `number` safe for the setters: NaN and infinities read as 0.
double HintFinite(double number) { return std::isfinite(number) ? number : 0; }

void HintSetScaleX(TObj& part, double value) {
  // The old value must be copied before the setter overwrites it, because the commit call receives
  // it by pointer. The other scale, angle, alpha and position setters keep the same order: copy,
  // set, commit.
  const double old = part.scaleX;
  part.SetScaleX(HintFinite(value));
  part.CommitScaleX(nullptr, &old);
}

void HintSetScaleY(TObj& part, double value) {
  const double old = part.scaleY;
  part.SetScaleY(HintFinite(value));
  part.CommitScaleY(nullptr, &old);
}

void HintSetAngle(TObj& part, double value) {
  const double old = part.angle;
  part.SetAngle(HintFinite(value));
  part.CommitAngle(nullptr, &old);
}

void HintSetAlpha(TObj& part, int32_t value) {
  const int32_t old = part.alpha;
  // Out-of-range values are pulled to the nearest end, so 300 is stored as 255 and -5 as 0.
  part.SetAlpha(std::clamp(value, 0, 255));
  part.CommitAlpha(nullptr, &old);
}

void HintSetX(TObj& part, double value) {
  const double old = part.x;
  part.SetX(HintFinite(value));
  part.CommitX(nullptr, &old);
}

void HintSetY(TObj& part, double value) {
  const double old = part.y;
  part.SetY(HintFinite(value));
  part.CommitY(nullptr, &old);
}

void HintSetLayer(TObj& part, int32_t layer, bool everyPage) {
  // Layers exist only inside a container, so a root is left alone. Below, a negative layer becomes
  // 0, which makes "one step back" from the bottom layer stay at the bottom.
  if (part.parent == nullptr) return;
  part.MoveInZOrder(everyPage ? kHintEveryPage : part.parent->pageIndex, std::max(0, layer), nullptr);
}

// The leading number of `text` with its count of characters after the first ".".
int32_t HintDecimals(const std::string& text) {
  // Returns -1 without a dot, which callers must tell apart from 0 for a dot with nothing behind
  // it. "12.50" gives 2 and "3" gives -1. Whatever follows the dot is counted, digits or not, once
  // outer blanks are trimmed.
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return -1;
  return static_cast<int32_t>(HintTrim(text.substr(dot + 1)).size());
}

TObj* HintRoot(TObj& part) {
  TObj* root = &part;
  while (root->parent != nullptr) root = root->parent;
  return root;
}

// Compares names exactly, including case, and looks through the direct children whether or not
// they are placed on the current page. The result is null when none matches.
TObj* HintChildNamed(TObj& part, const std::string& name) {
  for (const auto& child : part.children)
    if (child->name == name) return child.get();
  return nullptr;
}

// The position of `needle` in `text` or the text's size.
size_t HintCut(const std::string& text, char needle) {
  const size_t at = text.find(needle);
  return at == std::string::npos ? text.size() : at;
}

std::string HintStripMarks(const std::string& lineText) {
  // The two mark columns are blanked rather than removed, so later text keeps its position.
  // Without this, the "=" of an assigned variable in column 1 would be taken for the one before
  // the value.
  std::string s = lineText;
  if (s.size() > 0 && s[0] == '?') s[0] = ' ';
  if (s.size() > 1 && s[1] == '=') s[1] = ' ';
  return s;
}

bool HintIsConditionLine(const std::string& text) {
  // Matches the "if" that HintEditMessageLines puts before texts starting with "(". Such lines
  // have no mark columns.
  return text.size() > 2 && text.compare(0, 3, "if(") == 0;
}

// The UTF-8 length of the character that starts with byte `lead`.
int32_t HintUtf8Length(char16_t c) {
  // The argument is a UTF-16 unit, not a byte: "a" counts 1 and a kana counts 3. For a surrogate
  // pair, 4 and 0 add up to the four bytes of the whole character.
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xD800 && c < 0xDC00) return 4;  // the pair's low half then counts 0
  if (c >= 0xDC00 && c < 0xE000) return 0;
  return 3;
}

bool HintIsWordChar(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@';
}

}  // namespace

// --- Binding ---

bool HintEditIsLive(const TObj* part) {
  // Live means being the running root or lying below it. When nothing runs, no part is live, and
  // HintEditBindTarget then falls back to the document root.
  const TObj* root = RunService().RunningRoot();
  return part != nullptr && root != nullptr && root->IsSelfOrDescendant(part);
}

TObj* HintEditBindTarget(TObj* part) {
  if (HintEditIsLive(part)) return part;
  TObj* document = ShellService().DocumentRoot();
  // With no document either, the running root is the last resort, so the result can be null and
  // callers have to allow for that.
  return document != nullptr ? document : RunService().RunningRoot();
}

// --- Name and page boxes ---

std::vector<HintNameLine> HintEditNameLines(TObj& part, int32_t& selected) {
  // Ancestors are gathered upwards and listed from the root, one blank deeper per level; the
  // part's own level follows, with its placed children directly below it. For root R holding A and
  // B, and C inside A, asking for A gives "R", " A", "  C", " B" and selected 1.
  std::vector<HintNameLine> lines;
  std::vector<TObj*> ancestors;
  for (TObj* a = part.parent; a != nullptr; a = a->parent) ancestors.push_back(a);
  int32_t depth = 0;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it, ++depth)
    lines.push_back({std::string(static_cast<size_t>(depth), ' ') + (*it)->name, *it});
  const std::string indent(static_cast<size_t>(depth), ' ');
  const std::vector<TObj*> level =
      part.parent != nullptr ? HintPlacedParts(*part.parent) : std::vector<TObj*>{&part};
  // Stays -1 when the part is not placed on its container's current page, because the level lists
  // that page alone.
  selected = -1;
  for (TObj* p : level) {
    lines.push_back({indent + p->name, p});
    if (p != &part) continue;
    selected = static_cast<int32_t>(lines.size()) - 1;
    for (TObj* c : HintPlacedParts(part)) lines.push_back({indent + " " + c->name, c});
  }
  return lines;
}

std::string HintEditIndentedName(const TObj& part) {
  return std::string(static_cast<size_t>(HintDepth(part)), ' ') + part.name;
}

std::vector<std::string> HintEditPageLines(TObj& part) {
  std::vector<std::string> lines;
  // Each line reads index, page id in brackets, page count and name: the first of three pages with
  // id 7 becomes "0(7)/3:" and its name. HintEditEnterPage can read this form back.
  const int32_t count = part.PageCount();
  for (int32_t i = 0; i < count; ++i)
    lines.push_back(std::to_string(i) + "(" + std::to_string(part.GetPageId(i)) + ")/" +
                    std::to_string(count) + ":" + part.GetPageName(i));
  return lines;
}

std::string HintEditPageBoxText(TObj& part) {
  const int32_t i = part.pageIndex;
  const std::string rest = "(" + std::to_string(part.GetPageId(i)) + ")/" + std::to_string(part.PageCount()) +
                           ":" + part.GetPageName(i);
  // A whole position is shown as the plain index. Between pages the position gets two decimals, so
  // 1.5 shows as "1.50" in front of the id and name of the page in pageIndex.
  if (part.pagePos == static_cast<double>(i)) return std::to_string(i) + rest;
  return HintFormat("%.2f", part.pagePos) + rest;
}

void HintEditGoToPage(TObj& part, double pos) {
  // The position is saved before the move because the journal needs it afterwards.
  const OldPagePos old{part.pagePos, -1};
  const uint8_t playing = part.anim.playing;
  // SetPagePos runs with the playing flag set to 1, and the former value is put back before the
  // journal is told. Keep the restore directly after the call, or the part stays marked as
  // playing.
  part.anim.playing = 1;
  part.SetPagePos(HintFinite(pos));
  part.anim.playing = playing;
  JournalService().NotifyPropertyChanged(part, SysVarCode::PagePos, nullptr, OldValue(old), -1);
}

bool HintEditEnterPage(TObj& part, const std::string& entered) {
  const std::string text = HintTrim(entered);
  if (text.empty()) return false;
  std::string name = text;
  // A leading digit or dot means a page position, anything else a page name. "2" only moves,
  // "2:Intro" moves and then names the page, and "Intro" names the current one. The box's own text
  // "1(7)/3:Intro" also parses, since the number ends at the bracket and the name starts after the
  // colon.
  if (text[0] == '.' || (text[0] >= '0' && text[0] <= '9')) {
    const double pos = HintEditLeadingNumber(text);
    if (pos != part.pagePos) HintEditGoToPage(part, pos);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return true;
    name = text.substr(colon + 1);
  }
  // Read after the move, so the old name, the new name and the journal entry all concern the page
  // that is current now.
  const std::string oldName = part.GetPageName(part.pageIndex);
  if (name == oldName) return true;
  part.SetPageName(part.pageIndex, name);
  JournalService().NotifyPropertyChanged(part, SysVarCode::RecChangePageName, nullptr,
                                         OldValue(std::string_view(oldName)), part.pageIndex);
  return true;
}

std::string HintEditRenameTo(TObj& target, const std::string& entered) {
  // The name is compared both as typed and after sanitising, so input that cleans up to the
  // present name posts nothing. The part is not renamed here: the unique name goes out as a posted
  // command and is returned, and an empty result means no rename.
  const std::string wanted = HintTrim(entered);
  if (wanted == target.name) return {};
  const std::string clean = SanitizeObjectName(wanted, true);
  if (clean == target.name) return {};
  const std::string unique = target.MakeUniqueName(clean, true);
  ShellService().PostCommandText(kHintRenameCommand, &target, unique);
  return unique;
}

// --- Property fields ---

double HintEditLeadingNumber(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
  // Only a plain decimal number counts: no hex, no "nan" or "inf" words.
  size_t e = b;
  // The sign is stepped over but stays in the text given to strtod, since b still points at it.
  if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
  bool digits = false;
  bool dot = false;
  bool exponent = false;
  while (e < text.size()) {
    const char c = text[e];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !dot && !exponent) {
      // One dot is accepted, and none after an exponent: "1.2.3" reads as 1.2.
      dot = true;
    } else if ((c == 'e' || c == 'E') && digits && !exponent && e + 1 < text.size() &&
               ((text[e + 1] >= '0' && text[e + 1] <= '9') ||
                ((text[e + 1] == '-' || text[e + 1] == '+') && e + 2 < text.size() && text[e + 2] >= '0' &&
                 text[e + 2] <= '9'))) {
      // An exponent counts only with a digit behind it, optionally signed, so "2e+3" is 2000 while
      // "2em" is 2. The extra step skips the "e", and the common step below then skips the sign or
      // first digit already checked.
      exponent = true;
      ++e;
    } else {
      break;
    }
    ++e;
  }
  // A lone sign, a lone dot or plain text reads as 0, and so does a number too large for a double,
  // which HintFinite turns from infinity into 0.
  if (!digits) return 0;
  const std::string number(text.substr(b, e - b));
  return HintFinite(std::strtod(number.c_str(), nullptr));
}

std::string HintEditFieldText(TObj& part, HintField field, bool radians) {
  switch (field) {
    case HintField::Layer:
      return HintFormatInt("%4d", HintLayer(part));
    case HintField::Alpha:
      return HintFormatInt("%4d", part.alpha);
    case HintField::Angle:
      return HintAngleText(part.angle, radians);
    case HintField::X:
      return HintFormat("%7.1f", part.x);
    case HintField::Y:
      return HintFormat("%7.1f", part.y);
    case HintField::Width:
      // The size shown is the inner size times the magnification. HintEditCommitField does the
      // reverse division, as the inner size itself is not edited here.
      return HintFormat("%7.1f", part.width * part.scaleX);
    case HintField::Height:
      return HintFormat("%7.1f", part.height * part.scaleY);
    case HintField::MagX:
      return HintFormat("%4.1f", part.scaleX);
    case HintField::MagY:
      return HintFormat("%4.1f", part.scaleY);
  }
  return {};
}

bool HintEditCommitField(TObj& part, HintField field, const std::string& text, bool radians) {
  // Text without a leading number counts as 0 and is still committed, so an emptied field sets 0.
  // Callers learn of a refused entry through the false result.
  const double v = HintEditLeadingNumber(text);
  switch (field) {
    case HintField::X:
      HintSetX(part, v);
      return true;
    case HintField::Y:
      HintSetY(part, v);
      return true;
    case HintField::Layer:
      if (part.parent != nullptr)
        HintSetLayer(part, static_cast<int32_t>(std::floor(std::min(v, 1e9) + 0.5)), false);
      return true;
    case HintField::Width:
      // A part without internal width has no magnification that shows a given width.
      if (part.width == 0) return false;
      // Only the magnification changes: with an inner width of 200, entering 100 sets 0.5. A
      // negative entry gives a negative magnification.
      HintSetScaleX(part, v / part.width);
      return true;
    case HintField::Height:
      if (part.height == 0) return false;
      HintSetScaleY(part, v / part.height);
      return true;
    case HintField::Alpha:
      // The clamp works on the double before the cast, so huge input cannot overflow the integer.
      // Fractions are cut: 127.9 becomes 127.
      HintSetAlpha(part, static_cast<int32_t>(std::clamp(v, 0.0, 255.0)));
      return true;
    case HintField::MagX:
      HintSetScaleX(part, v);
      return true;
    case HintField::MagY:
      HintSetScaleY(part, v);
      return true;
    case HintField::Angle:
      // Parts keep their angle in radians, so an entry in degrees is converted: 180 becomes pi.
      HintSetAngle(part, radians ? v : v * kHintPi / 180);
      return true;
  }
  return false;
}

std::string HintEditStepText(const std::string& text, bool up, bool ctrl, bool shift, bool magnification) {
  double v = HintEditLeadingNumber(text);
  const int32_t decimals = HintDecimals(text);
  // The step is one place coarser than the last decimal typed: "1.26" steps by 0.1 and "1.255" by
  // 0.01. Text without a dot steps by 1.
  double step = decimals < 0 ? 1 : std::pow(0.1, decimals - 1);
  if (ctrl) step *= 0.1;
  // This replaces the step, so Ctrl has no effect on a magnification. Shift is applied afterwards
  // and still makes it 1.
  if (magnification) step = 0.1;
  if (shift) step *= 10;
  // So many decimals that the step vanishes: the value stays as it is.
  if (!(step > 0) || !std::isfinite(v / step)) step = 0;
  // The value is first rounded to a multiple of the step and then moved: "1.26" going up becomes
  // 1.3 and then 1.4, going down 1.2.
  if (step > 0) v = std::floor(v / step + 0.5) * step;
  v += up ? step : -step;
  char out[64];
  // Fifteen significant digits hide the binary remainder of the sum, so 1.3 plus 0.1 is written as
  // 1.4. Trailing zeros vanish too, which can change the step the next call derives from this
  // text.
  std::snprintf(out, sizeof out, "%.15g", v);
  return out;
}

bool HintEditMenuCommand(TObj& part, const std::string& item, bool& radians) {
  struct Turn {
    const char* name;
    double amount;
  };
  static const Turn kTurns[] = {{"15MItem", 0.2617993877991494},
                                {"45MItem", kHintPi / 4},
                                {"90MItem", kHintPi / 2},
                                {"180MItem", kHintPi},
                                {"360MItem", 2 * kHintPi}};
  // Item names are a direction plus a table name, such as "Left45MItem". Left adds to the angle
  // and Right subtracts; no wrapping is done here, so a 360 item really adds a whole turn.
  for (const Turn& t : kTurns) {
    if (item == std::string("Left") + t.name) {
      HintSetAngle(part, part.angle + t.amount);
      return true;
    }
    if (item == std::string("Right") + t.name) {
      HintSetAngle(part, part.angle - t.amount);
      return true;
    }
  }
  // Magnifications and layer are read before any setter runs, so an item that changes both axes
  // works from the values the part had on entry.
  const double mx = part.scaleX;
  const double my = part.scaleY;
  const int32_t layer = HintLayer(part);
  if (item == "PosXY0MItem") {
    HintSetX(part, 0);
    HintSetY(part, 0);
  } else if (item == "PosXYXMItem") {
    HintSetX(part, 0);
  } else if (item == "PosXYYMItem") {
    HintSetY(part, 0);
  } else if (item == "MagXY1MItem" || item == "MagXYM2MItem" || item == "MagXYD2MItem") {
    const double f = item == "MagXYM2MItem" ? 2 : 0.5;
    HintSetScaleX(part, item == "MagXY1MItem" ? 1 : mx * f);
    HintSetScaleY(part, item == "MagXY1MItem" ? 1 : my * f);
  } else if (item == "ApplyMagMItem") {
    // Posted as a command to the shell; the part is not changed by the time this function returns
    // true.
    ShellService().PostCommand(32, nullptr, 0);
  } else if (item == "MagX1MItem") {
    HintSetScaleX(part, 1);
  } else if (item == "MagXM2MItem") {
    HintSetScaleX(part, mx * 2);
  } else if (item == "MagXD2MItem") {
    HintSetScaleX(part, mx * 0.5);
  } else if (item == "MagXRevMItem") {
    HintSetScaleX(part, -mx);
  } else if (item == "MagXSameYMItem") {
    HintSetScaleX(part, my);
  } else if (item == "MagY1MItem") {
    HintSetScaleY(part, 1);
  } else if (item == "MagYM2MItem") {
    HintSetScaleY(part, my * 2);
  } else if (item == "MagYD2MItem") {
    HintSetScaleY(part, my * 0.5);
  } else if (item == "MagYRevMItem") {
    HintSetScaleY(part, -my);
  } else if (item == "MagYSameXMItem") {
    HintSetScaleY(part, mx);
  } else if (item == "Angle0MItem") {
    HintSetAngle(part, 0);
  } else if (item == "AngleScaleDMItem") {
    radians = false;
  } else if (item == "AngleScaleRMItem") {
    radians = true;
  } else if (item == "ZMFMItem") {
    HintSetLayer(part, kHintTopLayer, false);
  } else if (item == "ZMBMItem") {
    HintSetLayer(part, 0, false);
  } else if (item == "ZFMItem") {
    HintSetLayer(part, layer + 1, false);
  } else if (item == "ZBMItem") {
    HintSetLayer(part, layer - 1, false);
  } else if (item == "ZMFAllMItem") {
    HintSetLayer(part, kHintTopLayer, true);
  } else if (item == "ZMBAllMItem") {
    HintSetLayer(part, 0, true);
  } else if (item == "Tr100MItem" || item == "Tr25MItem" || item == "Tr50MItem" || item == "Tr75MItem" ||
             item == "Tr0MItem") {
    const int32_t alpha = item == "Tr100MItem"  ? 255
                          : item == "Tr25MItem" ? 192
                          : item == "Tr50MItem" ? 128
                          : item == "Tr75MItem" ? 64
                                                : 0;
    HintSetAlpha(part, alpha);
  } else {
    return false;
  }
  return true;
}

bool HintEditFlag(const TObj& part, int32_t box) {
  // Box 0 is the relative scale and 1 the hidden flag; every other number means clipping to the
  // parent. HintEditSetFlag must keep the same mapping, because it compares through this function
  // before it writes.
  switch (box) {
    case 0:
      return part.relativeScale;
    case 1:
      return part.hidden;
    default:
      return part.clipToParent;
  }
}

void HintEditSetFlag(TObj& part, int32_t box, bool on) {
  // Setting a flag to its present value must leave no undo step and no network message.
  if (HintEditFlag(part, box) == on) return;
  JournalServices& journal = JournalService();
  // The undo record has to hold the old flag, so it comes before the change, and the send comes
  // last so that it carries the new one.
  journal.UndoRecordPartInfo(part, nullptr);
  if (box == 0) {
    part.SetRelativeScale(on);
  } else if (box == 1) {
    part.hidden = on;
  } else {
    part.clipToParent = on;
  }
  part.MarkChanged();
  journal.NetSendPartInfo(part, nullptr);
}

// --- Memo and expression ---

std::string HintEditTrimEnd(const std::string& text) {
  size_t e = text.size();
  while (e > 0 && HintIsBlank(text[e - 1])) --e;
  return text.substr(0, e);
}

bool HintEditCommitMemo(TObj& part, const std::string& text, bool recorded) {
  const std::string memo = HintEditTrimEnd(text);
  // Both sides are compared without trailing blanks, so adding empty lines at the end is not a
  // change.
  if (memo == HintEditTrimEnd(part.memo)) return false;
  JournalServices& journal = JournalService();
  // With recorded off, the memo is still stored, the part marked and the board refreshed, but
  // undo, network and caption are left out.
  if (recorded) journal.UndoRecordPartInfo(part, nullptr);
  part.memo = memo;
  if (recorded) journal.NetSendPartInfo(part, nullptr);
  part.MarkChanged();
  ShellService().RequestBoardUpdate();
  if (recorded) ShellService().UpdateCaption();
  return true;
}

std::string HintEditCommitExpression(TObj& part, const std::string& text) {
  const std::string trimmed = HintEditTrimEnd(text);
  // Returns the text as stored, without trailing blanks, in both cases, so the caller can show it
  // again.
  if (trimmed == part.scriptData.script) return trimmed;
  JournalServices& journal = JournalService();
  journal.UndoRecordPartInfo(part, nullptr);
  // Must be worked out before the script is overwritten. Blanks at either end do not count: a
  // change in leading blanks alone is stored, recorded and sent, but triggers no build.
  const bool build = HintTrim(trimmed) != HintTrim(part.scriptData.script);
  part.scriptData.script = trimmed;
  if (build) {
    part.MarkChanged();
    ShellService().PostCommandToPart(kHintBuildCommand, nullptr, 0, &part);
  }
  journal.NetSendPartInfo(part, nullptr);
  return trimmed;
}

void HintEditBuildAndRun(TObj& part, const std::string& text) {
  // An unchanged script is built all the same, but without undo or network traffic. Unlike
  // HintEditCommitExpression, the text is stored exactly as given, trailing blanks included.
  if (text == part.scriptData.script) {
    ShellService().PostCommandToPart(kHintBuildCommand, nullptr, 0, &part);
    return;
  }
  JournalServices& journal = JournalService();
  journal.UndoRecordPartInfo(part, nullptr);
  part.scriptData.script = text;
  part.MarkChanged();
  ShellService().PostCommandToPart(kHintBuildCommand, nullptr, 0, &part);
  journal.NetSendPartInfo(part, nullptr);
}

int32_t HintEditEditorPosition(std::u16string_view text, int32_t line, int32_t byteColumn, int32_t& lineEnd) {
  // Line and column count from 1, the returned position from 0. For column 4 in a line starting
  // with a kana, the byte count goes from 1 to 4 after one character, so the position is the
  // second character. A line or column past the end stops at the end of the text or line.
  int32_t at = 0;
  int32_t current = 1;
  const auto size = static_cast<int32_t>(text.size());
  while (at < size && current < line) {
    if (text[static_cast<size_t>(at)] == u'\n') ++current;
    ++at;
  }
  // Within the line, bytes of the compiler's column become the editor's characters.
  int32_t bytes = 1;
  while (at < size && text[static_cast<size_t>(at)] != u'\n' && text[static_cast<size_t>(at)] != u'\r' &&
         bytes < byteColumn) {
    bytes += HintUtf8Length(text[static_cast<size_t>(at)]);
    ++at;
  }
  // The end excludes the line break, so the range from the position to lineEnd stays on one line.
  lineEnd = at;
  while (lineEnd < size && text[static_cast<size_t>(lineEnd)] != u'\n' &&
         text[static_cast<size_t>(lineEnd)] != u'\r')
    ++lineEnd;
  return at;
}

int32_t HintEditCharLength(std::u16string_view text, int32_t position, int32_t byteLength) {
  // A character only partly covered by the byte length counts whole: 4 bytes of two kana give 2.
  // The count stops at the end of the text.
  int32_t at = position;
  int32_t bytes = 0;
  while (at < static_cast<int32_t>(text.size()) && bytes < byteLength) {
    bytes += HintUtf8Length(text[static_cast<size_t>(at)]);
    ++at;
  }
  return at - position;
}

std::u16string HintEditHelpKeyword(std::u16string_view text, int32_t caret, int32_t selectionLength) {
  // The caret is the start of the selection here and must lie within the text, since substr throws
  // beyond it. A selection of nothing but blanks gives an empty keyword.
  if (selectionLength > 0) {
    std::u16string s(text.substr(static_cast<size_t>(caret), static_cast<size_t>(selectionLength)));
    const size_t b = s.find_first_not_of(u" \t\r\n");
    if (b == std::u16string::npos) return {};
    return s.substr(b, s.find_last_not_of(u" \t\r\n") - b + 1);
  }
  // The caret is limited to the text, then moves right over blanks and line breaks. In "a =
  // Foo(1)" a caret at 7, just before the bracket, steps back and gives "Foo", while a caret at 1
  // reaches "=" and returns that single character.
  auto at = static_cast<size_t>(std::clamp<int32_t>(caret, 0, static_cast<int32_t>(text.size())));
  while (at < text.size() && text[at] <= 32) ++at;
  // The word before the caret counts when the caret stands right after it.
  if ((at >= text.size() || !HintIsWordChar(text[at])) && at > 0 && HintIsWordChar(text[at - 1])) --at;
  if (at >= text.size()) return {};
  if (!HintIsWordChar(text[at])) return std::u16string(1, text[at]);
  size_t b = at;
  while (b > 0 && HintIsWordChar(text[b - 1])) --b;
  size_t e = at;
  while (e < text.size() && HintIsWordChar(text[e])) ++e;
  return std::u16string(text.substr(b, e - b));
}

// --- Watches ---

bool HintWatchList::Contains(const TObj* part, int32_t code, const std::string& name) const {
  // A system variable is identified by part and code alone. Code 0 marks a user variable, for
  // which the name must match as well.
  return std::any_of(watches_.begin(), watches_.end(), [&](const Watch& w) {
    return w.part == part && w.code == code && (code != 0 || w.name == name);
  });
}

void HintWatchList::Toggle(TObj* part, int32_t code, const std::string& name) {
  const auto at = std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) {
    return w.part == part && w.code == code && (code != 0 || w.name == name);
  });
  if (at != watches_.end()) {
    watches_.erase(at);
  } else {
    // The name is dropped for system codes because the comparisons ignore it there.
    watches_.push_back({part, code, code != 0 ? std::string() : name});
  }
}

void HintWatchList::DropGone() {
  // Watches hold plain part pointers, so entries for parts outside the running tree are removed
  // here.
  std::erase_if(watches_, [](const Watch& w) { return !HintEditIsLive(w.part); });
}

// --- Message list ---

namespace {

uint64_t HintMix(uint64_t h, uint64_t v) {
  // Mixing depends on the order of the values, so swapping two array elements changes the
  // fingerprint as a rule.
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t HintMixDouble(uint64_t h, double d) {
  uint64_t bits = 0;
  // The bit pattern is mixed, not the number. An unchanged NaN therefore still matches itself,
  // although NaN never compares equal.
  std::memcpy(&bits, &d, sizeof bits);
  return HintMix(h, bits);
}

uint64_t HintMixText(uint64_t h, const std::string& text) {
  return HintMix(h, std::hash<std::string>{}(text));
}

// What a user variable's text shows: its shape, its elements and its pending elements.
uint64_t HintValueKey(uint64_t h, const TValData& v) {
  h = HintMix(h, reinterpret_cast<uintptr_t>(v.owner));
  // The name is mixed in besides the address because a renamed owner keeps its address.
  if (v.owner != nullptr) h = HintMixText(h, v.owner->name);
  // Type, dimension count and queued flag share one word: the count starts at bit 8 and the flag
  // sits at bit 16.
  h = HintMix(h, v.type | v.dimCount << 8 | (v.queued ? 1u : 0u) << 16);
  h = HintMix(h, static_cast<uint32_t>(v.firstConnector));
  for (int32_t d : v.dims) h = HintMix(h, static_cast<uint32_t>(d));
  for (double d : v.doubles) h = HintMixDouble(h, d);
  for (double d : v.pendingDoubles) h = HintMixDouble(h, d);
  for (int32_t i : v.ints) h = HintMix(h, static_cast<uint32_t>(i));
  for (int32_t i : v.pendingInts) h = HintMix(h, static_cast<uint32_t>(i));
  for (const std::string& t : v.texts) h = HintMixText(h, t);
  for (const std::string& t : v.pendingTexts) h = HintMixText(h, t);
  if (v.pendingMarks)
    for (uint8_t m : *v.pendingMarks) h = HintMix(h, m);
  return h;
}

// The placement fields and texts a system variable of `part` shows.
uint64_t HintPartKey(uint64_t h, TObj& part) {
  // One key covers the fields of all system variables of a part, so moving the part refreshes its
  // angle line as well. That costs a little formatting but needs no table of which code shows
  // which field.
  for (double d : {part.pagePos, part.x, part.y, part.angle, part.scaleX, part.scaleY})
    h = HintMixDouble(h, d);
  h = HintMix(h, static_cast<uint32_t>(part.alpha));
  h = HintMix(h, static_cast<uint32_t>(part.width) | static_cast<uint64_t>(static_cast<uint32_t>(part.height))
                                                         << 32);
  h = HintMix(h, static_cast<uint32_t>(part.PageCount()) | static_cast<uint64_t>(part.pageIndex) << 32);
  h = HintMix(h, part.editorPageChange);
  h = HintMixText(h, part.text);
  h = HintMixText(h, part.name);
  return HintMixText(h, part.GetPageName(part.pageIndex));
}

// The compiled tables of the relatives, which decide the referrers a variable's text lists.
uint64_t HintRelativesKey(TObj& part) {
  uint64_t h = HintMix(0, reinterpret_cast<uintptr_t>(&part));
  auto add = [&h](const TObj& other) {
    h = HintMix(h, reinterpret_cast<uintptr_t>(&other));
    // A new code generation or another table size in the part, its parent, a sibling or a child
    // changes the key. Mixing in addresses also catches relatives that were added, removed or
    // reordered.
    h = HintMix(h, other.scriptData.codeGeneration | static_cast<uint64_t>(other.scriptData.variables.size())
                                                         << 32);
  };
  add(part);
  if (part.parent != nullptr) {
    add(*part.parent);
    for (const auto& sibling : part.parent->children) add(*sibling);
  }
  for (const auto& child : part.children) add(*child);
  return h;
}

// The fingerprint of one table entry's text; 0 when its text is made afresh every time.
uint64_t HintEntryKey(const VariableEntry& entry) {
  uint64_t h = HintMix(HintMixText(1, entry.name), static_cast<uint32_t>(entry.code));
  const int32_t code = EntrySysCode(entry.code);
  if (code != 0 && !IsUserVariable(entry.code)) {
    // The tables' cells and the codes without a plain field are read afresh.
    if (entry.part == nullptr || static_cast<SysVarCode>(code) == SysVarCode::Data) return 0;
    // Setting the lowest bit keeps a real key from being 0, the value that means "do not cache".
    return HintPartKey(HintMix(h, reinterpret_cast<uintptr_t>(entry.part)), *entry.part) | 1;
  }
  const TValData* value = entry.Value();
  if (value == nullptr) return HintMix(h, 0) | 1;
  return HintValueKey(h, *value) | 1;
}

}  // namespace

std::vector<HintMessageLine> HintEditMessageLines(TObj& part, const HintWatchList& watches,
                                                  int32_t& errorCount, HintMessageCache* cache) {
  std::vector<HintMessageLine> lines;
  // Errors are kept at the root of the tree, so the error lines and their count are the same for
  // every part in it. They carry object 0, which marks them as not belonging to a variable.
  const TObj& root = *HintRoot(part);
  const auto& errors = root.scriptRegistry;
  errorCount = static_cast<int32_t>(errors.size());
  if (errors.empty()) {
    lines.push_back({kHintNoErrorLine, 0});
  } else {
    lines.push_back({"--エラーが " + std::to_string(errors.size()) + " あります " +
                         TheCompileState().compileTime + "-- (Ctrl+Enterで構築と実行)",
                     0});
    for (const auto& e : errors) lines.push_back({e.first, 0});
  }
  std::vector<HintMessageLine> variables;
  bool present[kHintLastSysCode + 1] = {};
  const auto& table = part.scriptData.variables;
  if (cache != nullptr) {
    const uint64_t relatives = HintRelativesKey(part);
    // A variable's text can list its referrers, which the entry keys do not cover. The whole cache
    // is therefore dropped when the part or its relatives' tables change; afterwards it is fitted
    // to the table so that index k is valid.
    if (cache->part_ != &part || cache->relatives_ != relatives) cache->entries_.clear();
    cache->part_ = &part;
    cache->relatives_ = relatives;
    cache->entries_.resize(table.size());
  }
  for (size_t k = 0; k < table.size(); ++k) {
    const VariableEntry& entry = table[k];
    const int32_t code = EntrySysCode(entry.code);
    const bool system = code != 0 && !IsUserVariable(entry.code);
    TValData* value = entry.Value();
    // The low sixteen bits hold twice the table index, so entry 3 is stored as 6 and halved again
    // when the line is decoded. Values from kHintRelativeBase upwards are reserved for lines
    // without a table entry.
    uint32_t object = kHintLineVariable | static_cast<uint32_t>(2 * k);
    bool watched = false;
    if (system) {
      if (code <= kHintLastSysCode) present[code] = true;
      // System codes from 31 upwards are never marked as watched. User variables are looked up
      // under their value's owner, which need not be the part shown.
      watched = code < 31 && watches.Contains(entry.part, code, {});
    } else {
      watched = value != nullptr && watches.Contains(value->owner, 0, entry.name);
    }
    if (watched) object |= kHintLineWatched;
    if (!system && (entry.code & kEntryAssigned) != 0) object |= kHintLineAssigned;
    const uint64_t key = cache != nullptr ? HintEntryKey(entry) : 0;
    // A key of 0 forces the text to be made anew. The entry stored below then also holds 0 and can
    // never match.
    if (key != 0 && k < cache->entries_.size() && cache->entries_[k].key == key) {
      variables.push_back({cache->entries_[k].text, object});
      continue;
    }
    variables.push_back(
        {FormatVariableValue(entry.name, entry.code, value, system ? entry.part : nullptr), object});
    if (cache != nullptr) cache->entries_[k] = {key, variables.back().text};
  }
  // One pass over the relatives finds the codes any of them refers to; the compiler's look-up then
  // names only those, instead of walking every sibling for every code.
  bool referred[kHintLastSysCode + 1] = {};
  auto markReferences = [&part, &referred](const TObj& other) {
    for (const VariableEntry& e : other.scriptData.variables) {
      const int32_t code = EntrySysCode(e.code);
      if (e.part == &part && code > 0 && code <= kHintLastSysCode) referred[code] = true;
    }
  };
  if (part.parent != nullptr) {
    markReferences(*part.parent);
    for (const auto& sibling : part.parent->children)
      if (sibling.get() != &part) markReferences(*sibling);
  }
  for (const auto& child : part.children) markReferences(*child);
  for (int32_t code = 1; code <= kHintLastSysCode; ++code) {
    // Adds a line for a system variable that the part's own script does not use but a relative
    // refers to. Codes already listed from the table are left out to avoid duplicates.
    if (present[code] || !referred[code]) continue;
    const std::string name = FindReferrerName(part, code);
    if (name.empty()) continue;
    // There is no table entry to point at, so the code itself is stored above kHintRelativeBase.
    uint32_t object = kHintLineVariable | (kHintRelativeBase + static_cast<uint32_t>(code));
    if (code < 31 && watches.Contains(&part, code, {})) object |= kHintLineWatched;
    variables.push_back({FormatVariableValue(name, code << 8, nullptr, &part), object});
  }
  std::vector<std::pair<std::u16string, size_t>> order;
  order.reserve(variables.size());
  // Case-folded text is the sort key, and the index settles ties, so equal texts keep their table
  // order.
  for (size_t i = 0; i < variables.size(); ++i) order.emplace_back(FoldCase(variables[i].text), i);
  std::stable_sort(order.begin(), order.end());
  // The first pass writes variables, the second the conditions, recognised by a leading "(" and
  // prefixed with "if". Variables get two mark columns instead: a watched and assigned "u=3"
  // becomes "?=u=3". Either way the text proper starts at index 2, which the line parsers rely on.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& o : order) {
      HintMessageLine& v = variables[o.second];
      const bool condition = !v.text.empty() && v.text[0] == '(';
      if (condition != (pass == 1)) continue;
      if (condition) {
        lines.push_back({"if" + v.text, v.object});
        continue;
      }
      const bool w = (v.object & kHintLineWatched) != 0;
      const bool a = (v.object & kHintLineAssigned) != 0;
      lines.push_back({std::string(w ? "?" : " ") + (a ? "=" : " ") + v.text, v.object});
    }
  }
  return lines;
}

void HintEditErrorPlace(const std::string& errorText, const std::string& partPath, int32_t& line,
                        int32_t& column) {
  line = 0;
  column = 0;
  // A "(" in a part's name must not be read as the place: the place follows the path.
  size_t from = errorText.find(partPath);
  from = from == std::string::npos ? 0 : from + partPath.size();
  const size_t open = errorText.find('(', from);
  if (open == std::string::npos) return;
  // Limited before the cast, so any number in the text fits the integer. Without a comma the
  // column stays 0.
  line = static_cast<int32_t>(std::clamp(HintEditLeadingNumber(errorText.substr(open + 1)), -1e9, 1e9));
  const size_t comma = errorText.find(',', open);
  if (comma == std::string::npos) return;
  column = static_cast<int32_t>(std::clamp(HintEditLeadingNumber(errorText.substr(comma + 1)), -1e9, 1e9));
}

std::string HintEditVariableReference(const std::string& lineText) {
  // Marks go first, then the text is cut at "=", "[" and "<" in turn: "?=u[3]=5" gives "u".
  std::string s = HintStripMarks(lineText);
  s.resize(HintCut(s, '='));
  s.resize(HintCut(s, '['));
  s.resize(HintCut(s, '<'));
  return HintTrim(s);
}

std::vector<std::string> HintEditReferenceLines(const std::string& lineText, std::string& base) {
  const std::string text = HintTrim(lineText.size() > 2 ? lineText.substr(2) : std::string());
  base = text;
  // The base is the bare variable name, which HintEditResolveReference needs for captions in angle
  // brackets.
  base.resize(std::min({HintCut(base, '<'), HintCut(base, '('), HintCut(base, ' ')}));
  std::vector<std::string> lines;
  char opener = 0;
  std::string token;
  auto flush = [&] {
    const std::string t = HintTrim(token);
    token.clear();
    // Numbers inside brackets, such as sizes, are not names and get no menu line.
    if (t.empty() || t[0] == '-' || (t[0] >= '0' && t[0] <= '9')) return;
    if (opener == '(') {
      lines.push_back("(" + t + ") へ移動");
    } else if (opener == '<') {
      lines.push_back("<" + t + "> へ移動");
    } else {
      lines.push_back(t + " へ移動");
    }
  };
  // Each delimiter closes the name before it, and the last opening bracket decides its form.
  // "u(b,c)=5" gives lines for u, (b) and (c). Reading ends at the first "=", so the value is
  // never searched for names.
  for (const char c : text) {
    if (c == '(' || c == '<') {
      flush();
      opener = c;
    } else if (c == ')' || c == ',' || c == '=' || c == '>') {
      flush();
    } else {
      token.push_back(c);
    }
    if (c == '=') break;
  }
  return lines;
}

TObj* HintEditResolveReference(TObj& bound, const std::string& caption, const std::string& base,
                               std::string& pending) {
  char opener = 0;
  size_t b = 0;
  if (!caption.empty() && (caption[0] == '(' || caption[0] == '<')) {
    opener = caption[0];
    b = 1;
  }
  // The name ends at the first blank or closing bracket, which drops the words
  // HintEditReferenceLines appended.
  size_t e = caption.find_first_of(" )>", b);
  if (e == std::string::npos) e = caption.size();
  const std::string name = HintTrim(caption.substr(b, e - b));
  TObj* relative = &bound;  // the part the variable text is relative to
  TObj* target = nullptr;
  std::string variable;
  // In angle brackets the name is a part that refers to the bound part's variable `base`: "@@" is
  // the parent, "@s" the sibling s, and a bare name a child.
  if (opener == '<') {
    variable = base;
    if (name == "@@") {
      target = bound.parent;
    } else if (!name.empty() && name[0] == '@') {
      target = bound.parent != nullptr ? HintChildNamed(*bound.parent, name.substr(1)) : nullptr;
    } else {
      target = HintChildNamed(bound, name);
    }
  } else if (name.rfind("@@", 0) == 0) {
    target = bound.parent;
    variable = name.substr(2);
  } else if (!name.empty() && name[0] == '@') {
    const size_t second = name.find('@', 1);
    if (second == std::string::npos) {
      target = &bound;
      variable = name.substr(1);
    } else {
      target = bound.parent != nullptr ? HintChildNamed(*bound.parent, name.substr(1, second - 1)) : nullptr;
      variable = name.substr(second + 1);
    }
  } else if (const size_t at = name.find('@'); at != std::string::npos && at > 0) {
    target = HintChildNamed(bound, name.substr(0, at));
    variable = name.substr(at + 1);
  } else {
    target = &bound;
    variable = name;
  }
  if (target == nullptr) return nullptr;
  // Outside angle brackets the variable belongs to the target itself, so the pending text is just
  // its name.
  if (opener != '<') relative = target;
  // The pending text is the variable as the target's own list writes it. For the bound part P and
  // variable u, the parent shows "P@u", a sibling "@P@u" and a child "@@u".
  if (target == relative) {
    pending = variable;
  } else if (target == relative->parent) {
    pending = relative->name + "@" + variable;
  } else if (target->parent != nullptr && target->parent == relative->parent) {
    pending = "@" + relative->name + "@" + variable;
  } else {
    pending = "@@" + variable;
  }
  return target;
}

int32_t HintEditPendingLine(const std::vector<HintMessageLine>& lines, size_t first,
                            const std::string& pending) {
  // The plain name is tried over all lines before the form with "@" in front, so an exact name
  // wins even if it stands further down.
  for (const std::string& wanted : {pending, "@" + pending}) {
    for (size_t i = first; i < lines.size(); ++i) {
      const std::string& text = lines[i].text;
      // Matching starts behind the two mark columns. The size test comes first because compare
      // throws when its start lies beyond the text.
      if (text.size() < 2 || text.compare(2, wanted.size(), wanted) != 0) continue;
      // The whole name: "u" is not the line of "u2".
      const size_t after = 2 + wanted.size();
      const auto next = after < text.size() ? static_cast<unsigned char>(text[after]) : ' ';
      // Bytes from 0x80 belong to multi-byte characters and count as part of a name. The end of
      // the text was turned into a blank above, so a line ending right after the name matches.
      if (std::isalnum(next) == 0 && next != '_' && next < 0x80) return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool HintEditWatchOfLine(TObj& bound, uint32_t object, TObj*& part, int32_t& code, std::string& name) {
  // Header and error lines carry 0 and cannot be watched. On a false result part and code must not
  // be used.
  if (object == 0) return false;
  const uint32_t low = object & 0xFFFF;
  name.clear();
  // A referrer line stands for a system variable of the bound part, and the rest above the base is
  // its code.
  if (low >= kHintRelativeBase) {
    part = &bound;
    code = static_cast<int32_t>(low - kHintRelativeBase);
    return true;
  }
  const auto& table = bound.scriptData.variables;
  const size_t k = low / 2;
  // Guards against a line made before the table became shorter.
  if (k >= table.size()) return false;
  const VariableEntry& entry = table[k];
  const int32_t sys = EntrySysCode(entry.code);
  if (sys != 0 && !IsUserVariable(entry.code)) {
    if (entry.part == nullptr) return false;
    part = entry.part;
    code = sys;
    return true;
  }
  TValData* value = entry.Value();
  if (value == nullptr) return false;
  part = value->owner;
  code = 0;
  name = entry.name;
  return true;
}

// --- Traces ---

int32_t HintEditWriteTrace(const TExecDM& interp, int32_t depth, const std::string& message) {
  RunServices& run = RunService();
  // A depth beyond the stack is cut to its height, so Frame is never asked for a missing level.
  depth = std::min(depth, interp.GetStackHeight());
  std::string indent;
  int32_t count = 0;
  for (int32_t level = 0; level < depth; ++level) {
    const ExecFrame& frame = interp.Frame(level);
    if (frame.part == nullptr) continue;
    TObj& part = *frame.part;
    std::string line =
        "? " + indent + part.GetFullPath() + HintTrim(GetStatementSource(part, frame.statement, true, ""));
    // The message is attached to the last requested level. Frames without a part are skipped and
    // do not deepen the indent.
    if (level == depth - 1) line += message;
    line += GetExecutionCauseText(part, frame.origin, frame.cause);
    run.AddLine(line);
    indent += "- ";
    // Once kHintTraceLevels is exceeded, a closing "..." line is written and the walk stops. That
    // line is not included in the returned count.
    if (++count > kHintTraceLevels) {
      run.AddLine("? " + indent + part.GetFullPath() + "...");
      break;
    }
  }
  return count;
}

// --- Variable drag ---

HintVariableDrag HintEditDragOfLine(TObj& bound, const HintMessageLine& line) {
  HintVariableDrag drag;
  drag.part = &bound;
  // A null part in the result means the line cannot be dragged. This covers headers, errors,
  // conditions and lines without a value; the search for "=" starts at 2 to pass over the assigned
  // mark.
  if (line.object == 0 || HintIsConditionLine(line.text) || line.text.find('=', 2) == std::string::npos) {
    drag.part = nullptr;
    return drag;
  }
  const std::string reference = HintEditVariableReference(line.text);
  const size_t lastAt = reference.rfind('@');
  // The path to another part is cut off, since drag.part already names it: "b@X" becomes "@X".
  const std::string sysName = lastAt == std::string::npos ? reference : reference.substr(lastAt);
  auto tableDims = [&drag](TObj& part) {
    // The data variable of a table part is described as two-dimensional, columns first and rows
    // second. For other names or kinds the fields keep their initial values.
    if (drag.name != "@D" || part.kind != kindTable || !part.kindData) return;
    drag.dimsFlag = 2;
    drag.type = 2;
    drag.dims = {TablesService().ColumnCount(*part.kindData), TablesService().RowCount(*part.kindData)};
  };
  const uint32_t low = line.object & 0xFFFF;
  if (low >= kHintRelativeBase) {
    drag.name = sysName;
    drag.sysCode = static_cast<int32_t>(low - kHintRelativeBase);
    tableDims(bound);
    return drag;
  }
  const auto& table = bound.scriptData.variables;
  const size_t k = low / 2;
  if (k >= table.size()) {
    drag.part = nullptr;
    return drag;
  }
  const VariableEntry& entry = table[k];
  const int32_t sys = EntrySysCode(entry.code);
  if (sys != 0 && !IsUserVariable(entry.code)) {
    drag.name = sysName;
    drag.sysCode = sys;
    // The variable may belong to another part than the bound one, so the drag takes the entry's
    // own part. No value is attached for a system variable.
    drag.part = entry.part;
    if (drag.part != nullptr) tableDims(*drag.part);
    // A bare "@" names no variable and cannot be dragged.
    if (drag.name == "@") drag.part = nullptr;
    return drag;
  }
  TValData* value = entry.Value();
  drag.name = entry.name;
  drag.value = value;
  drag.part = value != nullptr ? value->owner : nullptr;
  if (value != nullptr) {
    drag.type = value->type;
    drag.dimsFlag = value->dimCount;
    // At most four sizes are copied, while dimsFlag keeps the value's full dimension count.
    for (int32_t i = 0; i < value->dimCount && i < 4; ++i)
      drag.dims.push_back(value->dims[static_cast<size_t>(i)]);
  }
  return drag;
}

}  // namespace quillory
