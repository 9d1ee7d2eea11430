// Keys while a board runs: key events of scripts, table input, nudging the active part, page keys.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Procutil.h"
#include "journal/Services.h"
#include "platform/Codepage.h"
#include "run/Simmain.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

constexpr const char* kKeyBindingErrorText = "関係式の呼び出しｴﾗｰが発生しました。";
constexpr int32_t kKeyDownEvent = 20;  // key-press 21, key-up 22
constexpr int32_t kNextPageCommand = 47;
constexpr int32_t kFrontIndex = 32000;  // the z-order move clamps it to the front
constexpr ShiftState kModifiers = ssShift | ssAlt | ssCtrl;

// --- Key events ---

bool IsKeyEvent(SysVarCode code) {
  const int32_t c = CodeOf(code);
  return c >= kKeyDownEvent && c <= kKeyDownEvent + 2;
}

// The text and the served part of key event `which` (0 down, 1 press, 2 up).
struct KeySlot {
  std::string& text;
  TObj*& part;
};
KeySlot SlotOf(TSimMainF& engine, int32_t which) {
  if (which == 0) return {engine.KeyDownText, engine.KeyDownPart};
  if (which == 1) return {engine.KeyPressText, engine.KeyPressPart};
  return {engine.KeyUpText, engine.KeyUpPart};
}

// During a run a part taken out of the tree waits in the engine's deletion list until the next tick,
// so a pointer kept across a script stays valid and tells by this that its part has gone.
bool LeftTree(TSimMainF& engine, const TObj& part) {
  for (const TObj* p = &part; p != nullptr; p = p->parent)
    if (engine.IsQueuedForDeletion(*p)) return true;
  return false;
}

// `child` is still placed visibly on `part`'s current page: a script may have moved, hidden or removed
// it since the page's list was copied, or turned the page.
bool ShownOnPage(TObj& child, const TObj& part) {
  if (child.parent != &part) return false;
  const Placement* k = child.GetPlacement(part.pageIndex);
  return k != nullptr && k->alpha != 0;
}

// The children placed on `part`'s current page, in list order.
std::vector<TObj*> PlacedChildren(const TObj& part) {
  std::vector<TObj*> children;
  if (const PlacementList* list = part.PageList(part.pageIndex)) {
    children.reserve(list->size());
    for (const auto& k : *list) children.push_back(k->part);
  }
  return children;
}

// --- Built-in keys ---

// The zoom item a key asks for with the modifiers held; -1 none.
int32_t ZoomItemOf(uint16_t key, ShiftState shift) {
  const bool withShift = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
  if (withShift && !ctrl) {
    if (key == vkHome) return WhiteboardServices::kZoom100;
    if (key == vkPrior) return WhiteboardServices::kZoomIn;
    if (key == vkNext) return WhiteboardServices::kZoomOut;
  }
  if (ctrl && !withShift) {
    const int32_t low = key & 0x7F;
    if (key == '0' || key == vkNumpad0) return WhiteboardServices::kZoom100;
    if (low == 59 || key == vkAdd) return WhiteboardServices::kZoomIn;
    if (low == 45 || low == 61 || key == vkSubtract) return WhiteboardServices::kZoomOut;
  }
  return -1;
}

// One property of the part changed with its setter and committed with the old value, so that its
// events fire and the hub records it; a move registers the part as the moving one meanwhile, so that
// its connectors pull the connected parts along.
void ChangeProperty(TSimMainF& engine, TObj& part, double TObj::*field, void (TObj::*set)(double),
                    void (TObj::*commit)(TObj*, const double*), double value, bool move) {
  const double old = part.*field;
  if (move) engine.MovingPart = &part;
  (part.*set)(value);
  (part.*commit)(nullptr, &old);
  if (move) engine.MovingPart = nullptr;
}

// Left and Down go to the largest multiple of the step at most one step below, Right and Up to the
// smallest at least one step above.
void MoveByKey(TSimMainF& engine, TObj& part, uint16_t key, double step) {
  const auto below = [step](double v) { return std::floor((v - step) / step) * step; };
  const auto above = [step](double v) { return std::ceil((v + step) / step) * step; };
  if (key == vkLeft || key == vkRight) {
    const double x = key == vkLeft ? below(part.x) : above(part.x);
    ChangeProperty(engine, part, &TObj::x, &TObj::SetX, &TObj::CommitX, x, true);
  } else if (key == vkUp || key == vkDown) {
    const double y = key == vkUp ? above(part.y) : below(part.y);
    ChangeProperty(engine, part, &TObj::y, &TObj::SetY, &TObj::CommitY, y, true);
  }
}

// The shown size grows or shrinks by a step and is rounded to whole steps. A part without width or
// height on that axis keeps its scale: there is nothing to divide by.
void SizeByKey(TSimMainF& engine, TObj& part, uint16_t key, double step) {
  const auto rounded = [step](double v) { return std::floor(v / step + 0.5) * step; };
  if ((key == vkLeft || key == vkRight) && part.width > 0) {
    const double w = rounded(part.width * part.EffectiveScaleX() + (key == vkRight ? step : -step));
    ChangeProperty(engine, part, &TObj::scaleX, &TObj::SetScaleX, &TObj::CommitScaleX, w / part.width, false);
  } else if ((key == vkUp || key == vkDown) && part.height > 0) {
    const double h = rounded(part.height * part.EffectiveScaleY() + (key == vkUp ? step : -step));
    ChangeProperty(engine, part, &TObj::scaleY, &TObj::SetScaleY, &TObj::CommitScaleY, h / part.height,
                   false);
  }
}

// Left and Right turn by one whole degree from the nearest whole degree; Up, Down, Home and End
// restack the part on its parent's current page (the last index is the front).
void TurnOrRestackByKey(TSimMainF& engine, TObj& part, uint16_t key) {
  constexpr double kDegree = std::numbers::pi / 180;
  if (key == vkLeft || key == vkRight) {
    const double d = std::floor(-part.angle / kDegree + 0.5);
    const double angle = -(key == vkLeft ? d - 1 : d + 1) * kDegree;
    ChangeProperty(engine, part, &TObj::angle, &TObj::SetAngle, &TObj::CommitAngle, angle, false);
    return;
  }
  const int32_t i = part.GetZIndex(-1);
  if (key == vkUp) part.MoveInZOrder(-1, i - 1, nullptr);
  if (key == vkDown) part.MoveInZOrder(-1, i + 1, nullptr);
  if (key == vkHome) part.MoveInZOrder(-1, 0, nullptr);
  if (key == vkEnd) part.MoveInZOrder(-1, kFrontIndex, nullptr);
}

void NudgeActivePart(TSimMainF& engine, TObj& part, uint16_t key, ShiftState shift) {
  const bool withShift = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
  const double step = withShift ? 5.0 : 1.0;
  if (ctrl && withShift)
    TurnOrRestackByKey(engine, part, key);
  else if (ctrl)
    SizeByKey(engine, part, key, step);
  else
    MoveByKey(engine, part, key, step);
}

// The part goes to a page position and any page transition of it ends there.
void GoToPageNow(TSimMainF& engine, TObj& part, double pos) {
  part.GoToPagePos(nullptr, -1, pos);
  engine.CancelPageTransition(part);
}

// Next, previous, first and last page of the board (or, with Ctrl, of the active part). Without the
// editing tools the root wraps around; with them PageDown on its last page appends a page. The
// player turns only its board's pages, without Ctrl, and stops at both ends.
void PageKeys(TSimMainF& engine, TObj& part, uint16_t key, ShiftState shift) {
  const BoardModeFlags& flags = ModeFlags();
  const bool withShift = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
  if (flags.player && (&part != engine.runningRoot || ctrl)) return;
  TObj* active = engine.activePart;
  TObj& t = ctrl && !withShift && active != nullptr ? *active : part;
  const bool wraps = !flags.player && &t == engine.runningRoot;
  const int32_t n = t.PageCount();
  const double p = t.pagePos;
  const bool forward = key == vkNext || (key == vkSpace && active == nullptr) ||
                       (key == vkReturn && active == nullptr && (shift & kModifiers) == 0);
  const bool back = key == vkPrior || (key == vkBack && active == nullptr);
  if ((key == vkHome || key == vkEnd) && !withShift) {
    GoToPageNow(engine, t, key == vkHome ? 0 : n - 1);
  } else if (forward) {
    if (p < n - 1) {
      if (withShift)
        t.GoToPagePos(nullptr, -1, std::min(std::trunc(p + 5), static_cast<double>(n - 1)));
      else
        engine.StepPage(t, 1);
    } else if (wraps) {
      if (flags.EditingTools)
        ShellService().PostCommand(kNextPageCommand, nullptr, 0);
      else
        GoToPageNow(engine, t, 0);
    }
  } else if (back) {
    if (p > 0) {
      if (withShift)
        t.GoToPagePos(nullptr, -1, std::max(std::trunc(p - 5), 0.0));
      else
        engine.StepPage(t, -1);
    } else if (wraps && !flags.EditingTools) {
      engine.StepPage(t, -1);
    }
  } else if ((key == vkSpace || key == vkReturn) && !flags.player && active != nullptr &&
             active->kind != kindText) {
    engine.SetActivePart(nullptr);
  }
}

}  // namespace

// --- Key names ---

std::string TSimMainF::KeyName(uint16_t key) {
  switch (key) {
    case vkBack:
      return "BACKSPACE";
    case vkReturn:
      return "ENTER";
    case vkShift:
      return "SHIFT";
    case vkControl:
      return "CONTROL";
    case vkMenu:
      return "ALT";
    case vkPause:
      return "PAUSE";
    case vkEscape:
      return "ESC";
    case vkSpace:
      return " ";
    case vkPrior:
      return "PAGEUP";
    case vkNext:
      return "PAGEDOWN";
    case vkEnd:
      return "END";
    case vkHome:
      return "HOME";
    case vkLeft:
      return "LEFT";
    case vkUp:
      return "UP";
    case vkRight:
      return "RIGHT";
    case vkDown:
      return "DOWN";
    case vkInsert:
      return "INSERT";
    case vkDelete:
      return "DELETE";
    case vkMultiply:
      return "MULTIPLY";
    case vkAdd:
      return "ADD";
    case vkSeparator:
      return "SEPARATOR";
    case vkSubtract:
      return "SUBTRACT";
    case vkDecimal:
      return "DECIMAL";
    case vkDivide:
      return "DIVIDE";
    case vkNumLock:
      return "NUMLOCK";
    case vkScroll:
      return "SCROLLLOCK";
    case vkOemComma:
      return ",";
    case vkOemMinus:
      return "-";
    case vkOemPeriod:
      return ".";
    case 191:
      return "/";
    default:
      break;
  }
  std::string name;
  if (key >= vkNumpad0 && key <= vkNumpad0 + 9) {
    name = "NUMPAD";
    name += static_cast<char>('0' + key - vkNumpad0);
  } else if (key >= vkF(1) && key <= vkF(12)) {
    name = "F";
    name += std::to_string(key - vkF1 + 1);
  } else {
    name = static_cast<char>(key & 0x7F);
  }
  return name;
}

// --- Key operations ---

void TSimMainF::KeyDown(TObj& part, uint16_t& key, ShiftState shift) {
  RunPointerState* pointer = CurrentPointerRecord();
  if (pointer == nullptr || !IsRunning()) return;
  const bool player = ModeFlags().player;
  if (key == vkReturn && (shift & kModifiers) == ssShift) {
    if (!player && activePart != nullptr) CalcTextPart(*activePart);
    key = 0;
    return;
  }
  if (player) {
    // The player's table keys go to its board itself, and the key events still follow.
    if (part.kind == kindTable && OfferKeyToTable(part, key, 0, shift, false)) key = 0;
  } else if (TObj* under = pointer->Part;
             under != nullptr && under->kind == kindTable && (activePart == nullptr || activePart == &part)) {
    if (OfferKeyToTable(*under, key, 0, shift, false)) {
      key = 0;
      return;
    }
  }
  if (ModeFlags().EditingTools) {
    if (const int32_t item = ZoomItemOf(key, shift); item >= 0) {
      WhiteboardService().ZoomMItemClick(item);
      key = 0;
    }
  }
  if (!player && activePart != nullptr) NudgeActivePart(*this, *activePart, key, shift);
  TObj& target = !player && activePart != nullptr ? *activePart : part;
  KeyDownText = KeyName(key);
  KeyConsumed = false;
  FireKeyDown(target, 0, {});
  KeyDownText = "-1";
  FireKeyDown(target, 0, {});
  if (KeyConsumed) {
    key = 0;
    return;
  }
  if (WhiteboardService().PageKeysDisabled()) return;
  PageKeys(*this, part, key, shift);
}

void TSimMainF::KeyPress(TObj& part, uint16_t& character) {
  KeyTyped = true;
  RunPointerState* pointer = CurrentPointerRecord();
  if (pointer == nullptr) return;
  const bool running = IsRunning();
  TObj* under = pointer->Part;
  if (running && under != nullptr && under->kind == kindTable &&
      OfferKeyToTable(*under, 0, character, 0, false)) {
    if (character > 32 || character == vkReturn) character = 0;
    // The typing happened during a press: its release must be no click.
    ShellService().MarkPointerMoved();
    return;
  }
  KeyPressText = platform::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(character)));
  TObj* t = under != nullptr ? under : &part;
  TObj* target = t->kind == kindText || t->kind == kindControl ? t
                 : running && activePart != nullptr            ? activePart
                                                               : &part;
  FireKeyPress(*target, 0, {});
  KeyPressText = "-1";
  FireKeyPress(*target, 0, {});
  if (!running || HasKeyHandlers(target)) return;
  TObj* into = activePart != nullptr && activePart->kind == kindText ? activePart : &part;
  WhiteboardService().TypeIntoPart(into, character, ShellService().CurrentShiftState());
}

void TSimMainF::KeyUp(TObj& part, uint16_t& key, ShiftState) {
  RunPointerState* pointer = CurrentPointerRecord();
  if (pointer == nullptr) return;
  const bool running = IsRunning();
  TObj* under = pointer->Part;
  if (running && under != nullptr && under->kind == kindTable &&
      (activePart == nullptr || activePart == &part) && OfferKeyToTable(*under, key, 0, 0, true)) {
    key = 0;
    return;
  }
  KeyUpText = KeyName(key);
  TObj& target = running && activePart != nullptr ? *activePart : part;
  FireKeyUp(target, 0, {});
  KeyUpText = "-1";
  FireKeyUp(target, 0, {});
}

bool TSimMainF::OfferKeyToTable(TObj& table, uint16_t key, uint16_t character, ShiftState shift, bool keyUp) {
  if (!table.kindData) return false;
  double x = 0, y = 0;
  PointerInPart(table, x, y);
  return TablesService().KeyInput(*table.kindData, x, y, key, character, shift, keyUp);
}

// --- Key events ---

void TSimMainF::FireKeyDown(TObj& part, int32_t replaceText, const std::string& text) {
  FireKey(0, part, replaceText != 0, text);
}

void TSimMainF::FireKeyPress(TObj& part, int32_t replaceText, const std::string& text) {
  FireKey(1, part, replaceText != 0, text);
}

void TSimMainF::FireKeyUp(TObj& part, int32_t replaceText, const std::string& text) {
  FireKey(2, part, replaceText != 0, text);
}

void TSimMainF::FireKey(int32_t which, TObj& part, bool replaceText, const std::string& text) {
  if (replaceText) {
    std::string& current = SlotOf(*this, which).text;
    const std::string saved = current;
    current = text;
    RunKeyEntries(which, part);
    current = saved;
    return;
  }
  RunKeyEntries(which, part);
  // Scripts of the part or of a child may change the page's list, so a copy is walked and each child
  // is checked again before it is served.
  if (part.PageList(part.pageIndex) == nullptr) return;
  for (TObj* child : PlacedChildren(part))
    if (ShownOnPage(*child, part) && !LeftTree(*this, *child)) FireKey(which, *child, false, {});
}

void TSimMainF::RunKeyEntries(int32_t which, TObj& part) {
  const SysVarCode code = static_cast<SysVarCode>(kKeyDownEvent + which);
  const std::vector<EventBinding>& live = part.scriptData.events;
  if (std::none_of(live.begin(), live.end(), [code](const EventBinding& b) { return b.code == code; }))
    return;
  // A recompile started by a handler rebuilds the list; the copy keeps this delivery's entries, and
  // each is checked again just before it runs.
  const std::vector<EventBinding> bindings = live;
  const bool player = ModeFlags().player;
  ScriptServices& scripts = ScriptService();
  TObj*& serving = SlotOf(*this, which).part;
  bool notified = false;
  for (const EventBinding& b : bindings) {
    if (b.code != code || b.entry < 0) continue;
    TObj* program = b.program;
    if (LeftTree(*this, part)) return;
    if (program != nullptr && LeftTree(*this, *program)) continue;
    const bool valid = program != nullptr && static_cast<size_t>(b.entry) < program->scriptData.code.size() &&
                       scripts.IsStatementStart(*program, b.entry);
    if (!valid) {
      if (!player)
        LogMessage(program != nullptr ? program->GetFullPath() : std::string(), kKeyBindingErrorText);
      continue;
    }
    serving = &part;
    if (!notified) {
      JournalService().NotifyPropertyChanged(part, code, nullptr, 0.0, -1);
      notified = true;
    }
    scripts.Execute(*program, b.entry, runningRoot, code);
    serving = nullptr;
  }
}

bool TSimMainF::HasKeyHandlers(const TObj* part) {
  if (part == nullptr) return false;
  const std::vector<EventBinding>& events = part->scriptData.events;
  if (std::any_of(events.begin(), events.end(), [](const EventBinding& b) { return IsKeyEvent(b.code); }))
    return true;
  const PlacementList* list = part->PageList(part->pageIndex);
  if (list == nullptr) return false;
  return std::any_of(list->begin(), list->end(),
                     [](const auto& k) { return k->alpha != 0 && HasKeyHandlers(k->part); });
}

RunKey TSimMainF::LastKey(int32_t which) {
  if (which < 0 || which > 2) return {};
  const KeySlot slot = SlotOf(*this, which);
  return {slot.part, slot.text};
}

}  // namespace quillory
