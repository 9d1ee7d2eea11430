// The board keys and direct typing: control characters, function and part keys by key source, typing
// into text parts and on the empty board, and the text template that gives new text parts their look.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Clock.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr uint8_t kArrowTool = 4;
constexpr uint32_t kCopiedFromTemplate = 0x1000000;
constexpr uint8_t kCompileNeeded = 0x10;  // change flag: the expression needs compiling
constexpr uint8_t kMoveResizeRotate = 4;  // drag mode (the lock byte's low bits) of a top-level part

// Which key sources a control character accepts: any, the board window and forwarded keys without the
// forward flag (0 and 3), or the board window alone (0).
enum class Sources { Any, WindowOrForwarded, Window };

bool Accepts(Sources sources, int32_t source) {
  switch (sources) {
    case Sources::Any:
      return true;
    case Sources::WindowOrForwarded:
      return source == 0 || source == 3;
    case Sources::Window:
      return source == 0;
  }
  return false;
}

struct ControlKey {
  uint16_t character;
  Sources sources;
};
constexpr std::array<ControlKey, 17> kControlKeys{{
    {19, Sources::Any},                // Ctrl+S save
    {6, Sources::WindowOrForwarded},   // Ctrl+F part search
    {7, Sources::WindowOrForwarded},   // Ctrl+G page list
    {9, Sources::WindowOrForwarded},   // Ctrl+I colour dialog
    {12, Sources::WindowOrForwarded},  // Ctrl+L connector editor
    {16, Sources::WindowOrForwarded},  // Ctrl+P print
    {21, Sources::WindowOrForwarded},  // Ctrl+U animation settings
    {27, Sources::WindowOrForwarded},  // Escape board dialog
    {3, Sources::Window},              // Ctrl+C copy
    {5, Sources::Window},              // Ctrl+E erase the page's ink
    {13, Sources::Window},             // Enter, Ctrl+M: taken
    {18, Sources::Window},             // Ctrl+R: taken
    {20, Sources::Window},             // Ctrl+T size adjustment
    {22, Sources::Window},             // Ctrl+V paste
    {24, Sources::Window},             // Ctrl+X cut
    {25, Sources::Window},             // Ctrl+Y redo
    {26, Sources::Window},             // Ctrl+Z undo
}};

// The bar button a function key F4..F11 presses, or kNoButton.
uint8_t FunctionKeyButton(uint16_t key) {
  constexpr std::array<uint8_t, 8> kIds{2, 0, 3, 4, 5, 6, 7, 8};
  if (key < vkF(4) || key > vkF(11)) return kNoButton;
  return kIds[key - vkF(4)];
}

bool IsPlain(ShiftState shift) { return (shift & (ssCtrl | ssAlt)) == 0; }
bool CtrlWithoutAlt(ShiftState shift) { return (shift & ssCtrl) != 0 && (shift & ssAlt) == 0; }

bool IsInside(const TObj* part, const TObj* container) {
  for (const TObj* p = part; p != nullptr; p = p->parent)
    if (p == container) return true;
  return false;
}

// The digit of a main-keyboard or numeric-pad digit key, or -1.
int32_t DigitOf(uint16_t key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= vkNumpad0 && key <= vkNumpad0 + 9) return key - vkNumpad0;
  return -1;
}

void AppendUtf8(std::string& text, char16_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Removes the last whole UTF-8 character: its continuation bytes go with it.
void RemoveLastCharacter(std::string& text) {
  if (text.empty()) return;
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.erase(end);
}

// Backspace on a text part: CR LF at the end goes as one when the text is longer than two bytes.
void Backspace(std::string& text) {
  if (text.size() > 2 && text.ends_with("\r\n"))
    text.erase(text.size() - 2);
  else
    RemoveLastCharacter(text);
}

std::string StripTrailingDigits(const std::string& name) {
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  return name.substr(0, end);
}

TTextObjData* TextDataOf(TObj* part) {
  return part != nullptr && part->kind == kindText ? dynamic_cast<TTextObjData*>(part->kindData.get())
                                                   : nullptr;
}

// A placement that may serve as the text template.
bool IsTemplateCandidate(const Placement& placement, bool needsSize) {
  TObj* part = placement.part;
  if (part == nullptr || part->hidden || placement.alpha < 64 || std::fabs(placement.scaleX) < 0.1 ||
      std::fabs(placement.scaleY) < 0.1 || part->PageCount() >= 2 || part->kind != kindText)
    return false;
  const TTextObjData* data = TextDataOf(part);
  return data != nullptr && data->AutoSize != 0 && (!needsSize || data->Size != 0);
}

TObj* FindTemplateOnPage(TObj& container, int32_t page, bool needsSize) {
  const PlacementList* list = container.PageList(page);
  if (list == nullptr) return nullptr;
  for (auto it = list->rbegin(); it != list->rend(); ++it)
    if (*it && IsTemplateCandidate(**it, needsSize)) return (*it)->part;
  return nullptr;
}

// The background presets 1..7 of the style word, 0x00BBGGRR.
constexpr std::array<uint32_t, 7> kBackgroundPresets{0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080,
                                                     0xFF80FF, 0xFFFF80, 0xFFFFFF};

uint32_t BgrToRgb(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

bool TKRExeDM::KeyPress(uint16_t key, int32_t source) {
  if (ModeFlags().player) return false;
  const auto* entry = std::find_if(kControlKeys.begin(), kControlKeys.end(),
                                   [key](const ControlKey& k) { return k.character == key; });
  if (entry == kControlKeys.end() || !Accepts(entry->sources, source)) return false;
  ShellServices& shell = ShellService();
  RunServices& run = RunService();
  switch (key) {
    case 19:
      shell.PostCommand(8, nullptr, 0);
      break;
    case 6:
      FindObjMItemClick();
      break;
    case 7:
      PageDialogMItemClick();
      break;
    case 9:
      shell.PostCommand(5, nullptr, 0);
      break;
    case 12:
      ConnectorEditMItemClick();
      break;
    case 16:
      run.SetActivePart(shell.DocumentRoot());
      shell.PostCommand(19, nullptr, 0);
      break;
    case 21:
      shell.PostCommand(6, nullptr, 0);
      break;
    case 27:
      shell.PostCommand(0, nullptr, 0);
      break;
    case 3:
      shell.PostCommand(48, nullptr, kCopyItem);
      break;
    case 24:
      shell.PostCommand(48, nullptr, kCutItem);
      break;
    case 5:
      ink.ClearPageInk();
      break;
    case 20:
      shell.PostCommand(32, nullptr, kApplySizeItem);
      break;
    case 22:
      PasteFromClipboard(nullptr);
      break;
    case 25:
      RedoMItemClick();
      break;
    case 26:
      UndoMItemClick();
      break;
    default:  // 13 and 18 are taken without an action
      break;
  }
  return true;
}

bool TKRExeDM::KeyDown(uint16_t key, ShiftState shift, int32_t source, TObj* part) {
  if (ModeFlags().player || KeyPressActive != 0) return false;
  ShellServices& shell = ShellService();
  RunServices& run = RunService();
  TObj* active = run.ActivePart();
  if (key == vkF(1)) {
    if (shift & ssCtrl)
      HintWinMItemClick();
    else if (shift & ssShift)
      GridMItemClick();
    else
      shell.PostCommand(21, nullptr, 0);
    return true;
  }
  if (key == vkF(2) && IsPlain(shift)) {
    if (active == nullptr) run.SetActivePart(part != nullptr && IsInside(part, Container) ? part : Container);
    ObjInfoMItemClick();
    return true;
  }
  if (key == vkF(3) && IsPlain(shift)) {
    int32_t& mode = Settings.ToolbarDisplayMode;
    if (mode == 1 && !ToolbarShown)
      mode = 0;
    else if (mode == 0 && ToolbarShown)
      mode = 1;
    ShowToolbar(!ToolbarShown, true);
    UpdateCursorAndHint(true, part);
    if (ToolbarShown) ToolbarShowTime = TickCount();
    return true;
  }
  if (source > 2) return false;
  if (key == vkF(12) && CtrlWithoutAlt(shift)) return true;
  if (key == vkInsert) {
    shell.PostCommand(1, active, 6);
    return true;
  }
  if (const uint8_t id = FunctionKeyButton(key); id != kNoButton && IsPlain(shift)) {
    if (active != nullptr) active->MarkChanged();
    KeyPressActive = 1;
    shell.SetBoardCursorId(platform::crDefault);
    MouseDown(id, 0, 256, nullptr);
    return true;
  }
  if (source > 1 || !CtrlWithoutAlt(shift)) return false;
  if (key == vkReturn) {
    shell.PostCommand(34, nullptr, 0);
    return true;
  }
  if (key == 'R') {
    if (active != nullptr) {
      const double oldAngle = active->angle;
      active->angle = 0;
      active->CommitAngle(nullptr, &oldAngle);
      if ((shift & ssShift) == 0) {
        const double oldX = active->scaleX, oldY = active->scaleY;
        active->scaleX = 1.0;
        active->CommitScaleX(nullptr, &oldX);
        active->scaleY = 1.0;
        active->CommitScaleY(nullptr, &oldY);
      }
    }
    return true;
  }
  if (key == 'M') {
    shell.PostCommand(32, nullptr, (shift & ssShift) ? kApplyScaleRotateItem : kApplyScaleItem);
    return true;
  }
  if (const int32_t digit = DigitOf(key); digit >= 0) {
    TObj* target = active != nullptr && IsInside(active, Container) ? active : Container;
    if (target != nullptr && target->PageCount() > 0) {
      const int32_t page = std::min(digit, target->PageCount() - 1);
      target->GoToPagePos(nullptr, page, page);
    }
    // The run engine still gets the key.
    return false;
  }
  return false;
}

bool TKRExeDM::KeyUp(uint16_t key, ShiftState shift, int32_t source, TObj* part) {
  if (ModeFlags().player) return false;
  KeyPressActive = 0;
  if (source >= 4) return false;
  ShellServices& shell = ShellService();
  if (key == vkDelete && IsPlain(shift) && source == 0) {
    shell.PostCommand(1, RunService().ActivePart(), 5);
    return true;
  }
  if (!IsPlain(shift)) return false;
  const uint8_t id = FunctionKeyButton(key);
  if (id == kNoButton) return false;
  MouseUp(id, 0, 256, nullptr);
  // The window below a transparent page updates its pointer only when the pointer moves.
  if (shell.IsTransparentPage()) {
    shell.MovePointerBy(1, 0);
    shell.MovePointerBy(-1, 0);
  } else {
    shell.FeedPointerMoveAtCursor();
  }
  UpdateCursorAndHint(true, part);
  shell.FocusBoardWindow();
  shell.SetLayeredInputCapture(Tool != kArrowTool);
  return true;
}

TObj* TKRExeDM::FindTextTemplate(TObj* container) {
  TObj& builtin = TextTemplatePart();
  if (container == nullptr) return &builtin;
  if (TObj* found = FindTemplateOnPage(*container, container->pageIndex, true)) return found;
  if (container->pageIndex > 0)
    if (TObj* found = FindTemplateOnPage(*container, container->pageIndex - 1, false)) return found;
  return &builtin;
}

TObj* TKRExeDM::NewTextPart(TObj& parent) {
  TObj* part = MakeTextPart(parent, false);
  TextStartWord |= kCopiedFromTemplate;
  return part;
}

// A copy of the template under `parent` without connectors, children and expression (and with
// `firstPageOnly` without the pages after the first), at page position 0; compiled.
TObj* TKRExeDM::MakeTextPart(TObj& parent, bool firstPageOnly) {
  TObj* tmpl = FindTextTemplate(Container);
  TObj* part =
      tmpl != nullptr ? &TObj::Clone(parent, *tmpl, -1) : TObj::CreateChild(parent, "Text", kindText, -1);
  part->connectors.clear();
  while (!part->children.empty()) TObj::Destroy(part->children.back().get());
  if (firstPageOnly)
    for (int32_t page = part->PageCount() - 1; page > 0; --page) part->DeletePage(page, nullptr);
  const std::string& script = part->scriptData.script;
  if (std::any_of(script.begin(), script.end(), [](char ch) { return static_cast<unsigned char>(ch) > ' '; }))
    part->scriptData.script.clear();
  part->pagePos = 0;
  // The built-in template has the document's scale; a container part's scale is undone.
  if (tmpl == BuiltinTextTemplate.get() && Container != nullptr && Container->parent != nullptr) {
    const double sx = Container->EffectiveScaleX(), sy = Container->EffectiveScaleY();
    if (sx != 0) part->scaleX /= sx;
    if (sy != 0) part->scaleY /= sy;
  }
  part->SetChangeFlags(part->changeFlags | kCompileNeeded);
  ScriptService().CompilePart(*part, false);
  ScriptService().RecompileDependants(*part);
  return part;
}

// Places a new text part at (px, py) of page units (y upwards), kept within `limit` of the container's
// half extents. A part of the board's page container moves, resizes and turns; one deeper down stays.
void TKRExeDM::PlaceTextPart(TObj& part, double px, double py, double limit) {
  const int32_t w = Container->width, h = Container->height;
  const double mx = std::floor(limit * w / 2), my = std::floor(limit * h / 2);
  part.x = std::clamp(std::round(px), -mx, mx);
  part.y = std::clamp(std::round(py), -my, my);
  part.StoreX(false, nullptr);
  part.StoreY(false, nullptr);
  const uint8_t lock = part.parent == Container ? kMoveResizeRotate : 0;
  part.anim.dragFlags = static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | lock);
}

void TKRExeDM::TypeCharacter(intptr_t styleWord) {
  if (GestureState != 0 || Container == nullptr) return;
  RunServices& run = RunService();
  TObj* active = run.ActivePart();
  TObj* part = nullptr;
  if (active != nullptr &&
      (active->kind == kindControl || active->kind == kindText || active->kind == kindTable)) {
    part = active;
    TextStartWord = -2;
  } else {
    part = MakeTextPart(*Container, true);
    if (StripTrailingDigits(part->name).rfind("Text", 0) != 0) part->RenameObject("Text", false);
    part->SetObjText(" ");
    TextStartWord = static_cast<int32_t>(kCopiedFromTemplate);
    const auto [px, py] = PagePoint(PointerX, PointerY);
    PlaceTextPart(*part, px, py, 0.8);
  }
  const uint32_t s = static_cast<uint32_t>(styleWord);
  if (s != 0) {
    if (TTextObjData* data = TextDataOf(part)) {
      data->SetColor(s & 0xFFFFFF, part);
      data->Vertical = (s >> 30) & 1;
      const uint32_t preset = (s >> 24) & 0xF;
      if (preset == 0)
        data->ClearBkColorData();
      else if (preset <= kBackgroundPresets.size())
        data->SetBkColorAll(0xC0000000 | BgrToRgb(kBackgroundPresets[preset - 1]));
      data->MarkChanged(part);
    }
  }
  if (part != active) {
    LastNewPart = part;
    JournalService().NotifyPartAddedOrRemoved(nullptr, part, Container->pageIndex, nullptr);
  }
  PartToEdit = part;
  ShellService().PostCommand(2, part, 0);
}

void TKRExeDM::TypeIntoPart(TObj* part, uint16_t c, ShiftState shift) {
  if (ModeFlags().player) return;
  // A key typed while a gesture runs takes its stroke back. A gesture the dialog or record button
  // ended (-1) has none left: the ink holds finished strokes, which a key never takes back.
  if (GestureState > 0) {
    ink.UndoInkToolStroke();
    GestureState = 104;
  }
  if ((shift & ssCtrl) || (c == 13 && (shift & ssShift))) return;
  RunServices& run = RunService();
  if (part != nullptr && part->kind == kindText) {
    const std::string old = part->text;
    std::string text = old;
    if (c == 8)
      Backspace(text);
    else if (c == 13)
      text += "\r\n";
    else if (c >= 32 && (c < 0xD800 || c > 0xDFFF))
      AppendUtf8(text, c);
    part->text = text;
    part->CommitText(nullptr, &old);
    if (run.ActivePart() != part) run.SetActivePart(part);
    OpenTextEditorWindowCaretToEnd();
    return;
  }
  if (c <= 32 || (c >= 0xD800 && c <= 0xDFFF) || Container == nullptr) return;
  ShellServices& shell = ShellService();
  TObj* typed = MakeTextPart(*Container, false);
  if (StripTrailingDigits(typed->name) != "Text") typed->RenameObject("Text", false);
  // Typed text reacts to no click, whatever the template does.
  typed->anim.mouseModes = 0;
  int32_t x = 0, y = 0;
  if (const auto over = shell.CursorOverBoard()) {
    std::tie(x, y) = *over;
  } else {
    const auto [w, h] = shell.ClientSize();
    x = w / 2;
    y = h / 2;
  }
  const auto [px, py] = PagePoint(x, y);
  PlaceTextPart(*typed, px, py, IsPointOnToolbar(x, y) ? 0.8 : 1.0);
  const std::string old = typed->text;
  typed->text.clear();
  AppendUtf8(typed->text, c);
  TypingTarget = typed;
  if (TTextObjData* data = TextDataOf(typed)) data->Save(typed);
  JournalService().NotifyPartAddedOrRemoved(nullptr, typed, Container->pageIndex, nullptr);
  typed->CommitText(nullptr, &old);
  run.SetActivePart(typed);
  shell.SetTypingFlag();
}

}  // namespace quillory
