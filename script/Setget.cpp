// "@Set", "@Get" and the tool commands: part settings that have no system variable of their own, named
// by a text so that a script can compute the name; the names that are commands rather than settings
// ("tool", "card", "message"); and the fallback to the property keywords of table parts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Numbers.h"
#include "core/Textutil.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Exec.h"
#include "script/Values.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr int32_t kControlTextCommand = 84;  // board command: the board window runs a control text
constexpr int32_t kToolButtonCommand = 85;   // board command: a tool-bar button's command by key name

enum class Property : uint8_t {
  None,
  Name,
  Memo,
  PosZ,
  Tool,
  Card,
  Message,
  DispAnim,
  AnimCount,
  LoopAnim,
  AnimMinWaitTime,
  AnimMaxWaitTime,
  PageTime,
  AnimMode,
  AutoZeroPage,
  StepAnim,
  MouseDragMode,
  MouseMode,
  MouseParentMode,
  MouseJumpPage,
  MouseOverAnim,
  AnimEffectTime,
  AnimEffectMode,
  AnimEffectParam,
};

struct PropertyName {
  const char* name;  // lower case
  Property property;
};

constexpr PropertyName kProperties[] = {
    {"name", Property::Name},
    {"memo", Property::Memo},
    {"posz", Property::PosZ},
    {"tool", Property::Tool},
    {"card", Property::Card},
    {"message", Property::Message},
    {"dispanim", Property::DispAnim},
    {"animcount", Property::AnimCount},
    {"loopanim", Property::LoopAnim},
    {"animminwaittime", Property::AnimMinWaitTime},
    {"animmaxwaittime", Property::AnimMaxWaitTime},
    {"pagetime", Property::PageTime},
    {"animmode", Property::AnimMode},
    {"autozeropage", Property::AutoZeroPage},
    {"stepanim", Property::StepAnim},
    {"mousedragmode", Property::MouseDragMode},
    {"mousemode", Property::MouseMode},
    {"mouseparentmode", Property::MouseParentMode},
    {"mousejumppage", Property::MouseJumpPage},
    {"mouseoveranim", Property::MouseOverAnim},
    {"animeffecttime", Property::AnimEffectTime},
    {"animeffectmode", Property::AnimEffectMode},
    {"animeffectparam", Property::AnimEffectParam},
};

// Letter case folds for ASCII letters only, so that no other character changes the comparison.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The property that the trimmed, lower-cased `key` names; None when no row does.
Property FindProperty(const std::string& key) {
  for (const PropertyName& row : kProperties)
    if (key == row.name) return row.property;
  return Property::None;
}

std::string IntText(int64_t value) { return std::to_string(value); }
std::string FlagText(uint8_t flag) { return flag != 0 ? "1" : "0"; }
// Milliseconds as seconds.
std::string SecondsText(int32_t ms) { return DoubleText(ms * 0.001); }

// The effect word with the byte of effect property `p` taken from `x` (b its truncation).
uint32_t WithEffectByte(uint32_t word, Property p, double x, int32_t b) {
  switch (p) {
    case Property::AnimEffectTime: {
      // Quarter seconds, 16 the longest transition.
      const double quarters = std::trunc(x * 4);
      const uint32_t t = quarters >= 16 ? 16 : quarters >= 0 ? static_cast<uint32_t>(quarters) : 0;
      return (word & ~0xFFu) | t;
    }
    case Property::AnimEffectParam:
      return (word & ~0xFF00u) | static_cast<uint32_t>(std::clamp(b, 0, 255)) << 8;
    default:
      return (word & ~0xFF0000u) | static_cast<uint32_t>(std::clamp(b, 0, 255)) << 16;
  }
}

std::string EffectByteText(uint32_t word, Property p) {
  switch (p) {
    case Property::AnimEffectTime:
      return DoubleText((word & 0xFF) * 0.25);
    case Property::AnimEffectParam:
      return IntText((word >> 8) & 0xFF);
    default:
      return IntText((word >> 16) & 0xFF);
  }
}

// The page an index names for reading a per-page list of `count` entries: negative as the first, beyond
// the end as the last.
int32_t ReadPage(int32_t index, int32_t count) { return std::max(0, std::min(index, count - 1)); }

// "pagetime": -1 drops the per-page times for one default; a page below the page count gets its own time
// (the list made from the default first). Other indices name no page.
void SetPageTime(TObj& part, int32_t index, double x) {
  const int32_t ms = WrappedInt(x * 1000 + 0.5);
  if (index == -1) {
    part.pageAttributes.pageDurations.reset();
    part.anim.pageTime = ms;
    return;
  }
  if (index < 0 || index >= part.PageCount()) return;
  std::vector<int32_t>& times = part.pageAttributes.EnsureDurations(part.PageCount(), part.anim.pageTime);
  if (index < static_cast<int32_t>(times.size())) times[static_cast<size_t>(index)] = ms;
}

// The three effect properties; `sender` is the running part, the origin of the change notices.
void SetEffectByte(TObj& part, Property p, int32_t index, double x, int32_t b, TObj* sender) {
  if (!part.pageAttributes.pageEffects) {
    // Without per-page words the current page's word changes; for several pages that makes the list.
    part.SetPageEffect(WithEffectByte(part.GetPageEffectWord(), p, x, b), sender, -1);
    return;
  }
  if (index == -1) {
    for (int32_t page = 0; page < part.PageCount(); ++page)
      part.SetPageEffect(WithEffectByte(part.GetPageEffectWordAt(page), p, x, b), sender, page);
    return;
  }
  if (index < 0 || index >= part.PageCount()) return;
  part.SetPageEffect(WithEffectByte(part.GetPageEffectWordAt(index), p, x, b), sender, index);
}

std::string PageTimeText(const TObj& part, int32_t index, int32_t& count) {
  int32_t ms = part.anim.pageTime;
  count = 0;
  if (const auto& times = part.pageAttributes.pageDurations; times && !times->empty()) {
    ms = (*times)[static_cast<size_t>(ReadPage(index, static_cast<int32_t>(times->size())))];
    count = part.PageCount();
  }
  return ms >= 0 ? SecondsText(ms) : "-1";
}

std::string EffectText(const TObj& part, Property p, int32_t index) {
  uint32_t word = part.anim.defaultEffect;
  if (part.pageAttributes.pageEffects)
    word = part.pageAttributes.EffectAt(ReadPage(index, part.PageCount()), word);
  return EffectByteText(word, p);
}

// The tool command's words: the trimmed text split at its first blank, the rest once more.
struct ToolWords {
  std::string first, second, third;
};

ToolWords SplitToolCommand(const std::string& text) {
  ToolWords words;
  const std::string command = LowerAscii(TrimmedText(text));
  const size_t blank = command.find(' ');
  words.first = TrimmedText(command.substr(0, blank));
  if (blank == std::string::npos) return words;
  const std::string rest = TrimmedText(command.substr(blank + 1));
  const size_t next = rest.find(' ');
  words.second = TrimmedText(rest.substr(0, next));
  if (next != std::string::npos) words.third = TrimmedText(rest.substr(next + 1));
  return words;
}

}  // namespace

bool TExecDM::RunSetGet(Opcode op) {
  if (op != Opcode::Set2 && op != Opcode::Set3 && op != Opcode::Get1 && op != Opcode::Get2) return false;
  const bool set = op == Opcode::Set2 || op == Opcode::Set3;
  const bool indexGiven = op == Opcode::Set3 || op == Opcode::Get2;
  // The operands leave the stack before anything runs: a property's services may run other statements,
  // which use the slots above the current height.
  std::string value;
  if (set) {
    TopToString();
    value = Top().text;
    --height_;
  }
  int32_t index = -1;
  if (indexGiven) {
    TopToInt();
    index = Top().i;
    --height_;
  }
  TopToString();
  const std::string name = Top().text;
  --height_;
  const auto r = static_cast<int32_t>(Operand());
  if (!indexGiven) index = n_ != 0 ? i_ : -1;

  TObj* const target = r == -1 ? part_ : Entry(r).part;
  std::string result;
  if (target != nullptr) {
    if (set)
      SetPropertyByName(*target, name, index, value);
    else
      result = GetPropertyByName(*target, name, index);
  }
  StackSlot& slot = Push();
  if (set) {
    SetInt(slot, 0);
  } else {
    slot.kind = SlotKind::String;
    slot.text = std::move(result);
  }
  return true;
}

void TExecDM::SetPropertyByName(TObj& part, const std::string& name, int32_t index,
                                const std::string& value) {
  TObj* const running = part_;
  const std::string key = LowerAscii(TrimmedText(name));
  const Property p = FindProperty(key);
  const double x = ParseNumber(value);
  const int32_t b = WrappedInt(x);
  AnimSettings& a = part.anim;
  int32_t count = 0;
  switch (p) {
    case Property::Memo:
      if (part.memo != value) part.memo = value;
      break;
    case Property::PosZ:
      if (part.parent) part.MoveInZOrder(-1, b, &part);
      break;
    case Property::Tool:
      RunToolCommand(value);
      break;
    case Property::Card:
      RunService().CardCommand(part, value, running);
      break;
    case Property::Message:
      ShellService().PostCommandText(kControlTextCommand, &part, value);
      break;
    case Property::DispAnim:
      a.dispAnim = b != 0;
      RunService().ResetPlayState(part, &part);
      break;
    case Property::AnimCount:
      part.SetLoopCount(b);
      break;
    case Property::LoopAnim:
      a.loopAnim = b != 0;
      RunService().ResetPlayState(part, &part);
      break;
    case Property::AnimMinWaitTime:
      a.animMinWaitMs = static_cast<uint16_t>(WrappedInt(x * 1000));
      break;
    case Property::AnimMaxWaitTime:
      a.animMaxWaitMs = static_cast<uint16_t>(WrappedInt(x * 1000));
      break;
    case Property::PageTime:
      // An index below -1 names no page: nothing changes.
      if (index >= -1) SetPageTime(part, index, x);
      count = part.PageCount();
      break;
    case Property::AnimMode:
      a.animMode = b <= 0 ? 1 : b == 1 ? 3 : 2;
      break;
    case Property::AutoZeroPage:
      a.autoZeroPage = b != 0;
      break;
    case Property::StepAnim:
      a.stepAnim = b != 0;
      if (b != 0) part.SetPagePos(std::floor(part.pagePos));
      break;
    case Property::MouseDragMode:
      part.SetMouseDragMode(static_cast<uint8_t>(std::clamp(b, 0, 15)), running);
      break;
    case Property::MouseMode:
      part.SetMouseMode(static_cast<uint8_t>(std::clamp(b, 0, 15)), running);
      break;
    case Property::MouseParentMode:
      part.SetMouseParentMode(static_cast<uint8_t>(std::clamp(b, 0, 15)), running);
      break;
    case Property::MouseJumpPage: {
      int32_t page = std::max(b, -4);
      if (page >= part.PageCount()) page = part.PageCount() - 1;
      part.SetMouseJumpPage(static_cast<int16_t>(page), running);
      break;
    }
    case Property::MouseOverAnim:
      a.dragFlags = static_cast<uint8_t>((a.dragFlags & ~0x10) | (b != 0 ? 0x10 : 0));
      break;
    case Property::AnimEffectTime:
    case Property::AnimEffectMode:
    case Property::AnimEffectParam:
      if (index >= -1) SetEffectByte(part, p, index, x, b, running);
      count = part.PageCount();
      break;
    case Property::Name:
    case Property::None: {
      bool found = false;
      if (part.kind == kindTable && part.kindData) {
        count = TablesService().SetProperty(*part.kindData, key, index, value);
        found = count > 0;
      } else {
        found = FindTablePropertyKeyword(key) >= 0;
      }
      if (!found)
        ReportRunTimeError(this, running, RunErrorCode::UnknownSet, "@Set " + name + " is not found.");
      break;
    }
  }
  if (count > n_) n_ = count;
}

std::string TExecDM::GetPropertyByName(TObj& part, const std::string& name, int32_t index) {
  const std::string key = LowerAscii(TrimmedText(name));
  const Property p = FindProperty(key);
  const AnimSettings& a = part.anim;
  std::string text;
  int32_t count = 0;
  switch (p) {
    case Property::Name:
      text = part.name;
      break;
    case Property::Memo:
      text = part.memo;
      break;
    case Property::PosZ:
      if (part.parent) text = IntText(part.GetZIndex(-1));
      break;
    case Property::Tool:
      break;
    case Property::DispAnim:
      text = FlagText(a.dispAnim);
      break;
    case Property::AnimCount:
      text = IntText(a.loopCount);
      break;
    case Property::LoopAnim:
      text = FlagText(a.loopAnim);
      break;
    case Property::AnimMinWaitTime:
      text = SecondsText(a.animMinWaitMs);
      break;
    case Property::AnimMaxWaitTime:
      text = SecondsText(a.animMaxWaitMs);
      break;
    case Property::PageTime:
      text = PageTimeText(part, index, count);
      break;
    case Property::AnimMode:
      text = a.animMode == 3 ? "1" : a.animMode == 2 ? "2" : "0";
      break;
    case Property::AutoZeroPage:
      text = FlagText(a.autoZeroPage);
      break;
    case Property::StepAnim:
      text = FlagText(a.stepAnim);
      break;
    case Property::MouseDragMode:
      text = IntText(a.dragFlags & 0x0F);
      break;
    case Property::MouseMode:
      text = IntText(a.mouseModes & 0x0F);
      break;
    case Property::MouseParentMode:
      text = IntText(a.mouseModes >> 4);
      break;
    case Property::MouseJumpPage:
      text = IntText(a.mouseJumpPage);
      break;
    case Property::MouseOverAnim:
      text = FlagText(a.dragFlags & 0x10);
      break;
    case Property::AnimEffectTime:
    case Property::AnimEffectMode:
    case Property::AnimEffectParam:
      text = EffectText(part, p, index);
      count = part.PageCount();
      break;
    case Property::Card:
    case Property::Message:
    case Property::None: {
      bool found = false;
      if (part.kind == kindTable && part.kindData) {
        text = TablesService().GetScriptValue(*part.kindData, key, found);
        count = found ? 1 : 0;
      } else {
        found = FindTablePropertyKeyword(key) >= 0;
      }
      if (!found) {
        text.clear();
        ReportRunTimeError(this, part_, RunErrorCode::UnknownGet, "@Get " + name + " is not found.");
      }
      break;
    }
  }
  if (count > n_) n_ = count;
  return text;
}

void TExecDM::RunToolCommand(const std::string& text) {
  const ToolWords words = SplitToolCommand(text);
  // The player has no tool bar to steer.
  if (ModeFlags().player) return;
  WhiteboardServices& board = WhiteboardService();
  if (words.first == "show" || words.first == "hide") {
    // As the tool-bar key does: the script's choice ends a temporary showing.
    board.ShowToolbar(words.first == "show", true);
  } else if (words.second == "show") {
    board.ShowToolPanelByName(words.first);
  } else if (words.second == "type") {
    board.SetPenKindByName(words.first, words.third);
  } else if (words.second == "size") {
    board.SetPenSizeByName(words.first, words.third);
  } else if (words.second == "color") {
    board.SetPenColorByName(words.first, words.third);
  } else {
    ShellService().PostCommandText(kToolButtonCommand, part_, words.first);
  }
  board.RebuildToolbar();
}

}  // namespace quillory
