// The actions on one part of the board: the part-edit panel's action codes (which the tool-bar buttons
// preset as well), duplicating a part, showing it on the next or on every page of its parent, applying
// its scale and rotation to its real size, and the part menu's changes. Each user action ends as one
// undo step.
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel.h"
#include "whiteboard/Krpopupmenu.h"

namespace quillory {
namespace {

// Insert modes of the board window's insertion (`InsertObjectByMode`) that the action codes use.
constexpr int32_t kModeDrawInFrontAndRemove = 102;
constexpr int32_t kModeDrawIntoParentAndRemove = 103;
constexpr int32_t kModeDrawInFront = 107;
constexpr int32_t kModeDrawChildren = 108;
constexpr int32_t kModePageToPart = 110;
constexpr int32_t kModePlaceSeparately = 111;
// Board commands the actions post.
constexpr int32_t kEditSaveCommand = 8;
constexpr int32_t kEditPasteCommand = 25;
constexpr int32_t kEditResizeCommand = 27;
constexpr int32_t kEditCopyCommand = 48;
// Z-order index that stands for the top of any page.
constexpr int32_t kZOrderFront = 32000;

// The parts placed on the container's current page, in z-order.
std::vector<TObj*> PartsOnShownPage(const TObj& container) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(container.pageIndex))
    for (const auto& key : *list) parts.push_back(key->part);
  return parts;
}

// The scale (`scale`) or the rotation turned into the part's real size, announced to the hub first so
// that recordings and shared boards repeat it.
void BakeAnnounced(TObj& part, bool scale) {
  JournalService().NotifyTextChanged(part, SysVarCode::SendApplyMag, scale ? "1" : "0", nullptr, -1, "");
  part.BakeTransform(scale, nullptr);
}

void BakeWithProgress(TObj& part, bool scale) {
  SetProgressTitle((scale ? "拡大縮小の適用 - " : "回転の適用 - ") + part.name, false);
  BakeAnnounced(part, scale);
  SetProgressTitle("", false);
}

// "拡大縮小の適用" (and with `rotation` "拡大縮小回転の適用"): the hub gets the old values of what changed.
void ApplyTransformToSize(TObj& part, bool rotation) {
  const double oldX = part.scaleX, oldY = part.scaleY, oldAngle = part.angle;
  BakeWithProgress(part, true);
  if (rotation) BakeWithProgress(part, false);
  part.CommitScaleX(nullptr, &oldX);
  part.CommitScaleY(nullptr, &oldY);
  if (rotation) part.CommitAngle(nullptr, &oldAngle);
}

// The name of a menu item; the keys pass their items as small numbers in its place.
std::string_view PartMenuItemName(const TMenuItem* item) {
  switch (reinterpret_cast<intptr_t>(item)) {
    case 0:
      return {};
    case TKRExeDM::kCopyItem:
      return "CopyMItem";
    case TKRExeDM::kCutItem:
      return "CutMItem";
    case TKRExeDM::kApplySizeItem:
      return "ResizeUsedRect";
    case TKRExeDM::kApplyScaleItem:
      return "ApplyMag";
    case TKRExeDM::kApplyScaleRotateItem:
      return "ApplyMagAndAngle";
    default:
      return item->name;
  }
}

// The turns of the rotation items: the angle grows by the step to the left and shrinks to the right.
struct PartTurnItem {
  std::string_view left, right;
  double step;
};
constexpr PartTurnItem kPartTurnItems[] = {{"Left15MItem", "Right15MItem", std::numbers::pi / 12},
                                           {"Left45MItem", "Right45MItem", std::numbers::pi / 4},
                                           {"Left90MItem", "Right90MItem", std::numbers::pi / 2},
                                           {"Left180MItem", "Right180MItem", std::numbers::pi},
                                           {"Left360MItem", "Right360MItem", 2 * std::numbers::pi}};

struct PartAlphaItem {
  std::string_view name;
  int32_t alpha;
};
constexpr PartAlphaItem kPartAlphaItems[] = {
    {"Tr100MItem", 255}, {"Tr75MItem", 192}, {"Tr50MItem", 128}, {"Tr25MItem", 64}, {"Tr0MItem", 0}};

// The value changes of the menu: scales, angle and alpha set in the part's fields; false for any other
// item.
bool ChangeMenuValues(std::string_view name, TObj& part) {
  if (name == "Mag1MItem" || name == "Mag1AndAngle0MItem") {
    part.scaleX = 1;
    part.scaleY = 1;
  } else if (name == "Mag2MItem" || name == "Mag05MItem") {
    const double f = name == "Mag2MItem" ? 2 : 0.5;
    part.scaleX *= f;
    part.scaleY *= f;
  } else if (name == "MagHMItem") {
    part.scaleX *= -1;
  } else if (name == "MagVMItem") {
    part.scaleY *= -1;
  } else if (name != "Angle0MItem") {
    for (const PartTurnItem& turn : kPartTurnItems)
      if (name == turn.left || name == turn.right) {
        part.angle += name == turn.left ? turn.step : -turn.step;
        return true;
      }
    for (const PartAlphaItem& item : kPartAlphaItems)
      if (name == item.name) {
        part.alpha = item.alpha;
        return true;
      }
    return false;
  }
  if (name == "Angle0MItem" || name == "Mag1AndAngle0MItem") part.angle = 0;
  return true;
}

// The layer items: z-order on the parent's current page, or on every page; false for any other item.
bool ChangeMenuLayer(std::string_view name, TObj& part) {
  constexpr int32_t kCurrentPage = -1, kEveryPage = -2;
  if (name == "ZFMItem" || name == "ZBMItem")
    part.MoveInZOrder(kCurrentPage, part.GetZIndex(kCurrentPage) + (name == "ZFMItem" ? 1 : -1), nullptr);
  else if (name == "ZMFMItem" || name == "ZMBMItem")
    part.MoveInZOrder(kCurrentPage, name == "ZMFMItem" ? kZOrderFront : 0, nullptr);
  else if (name == "ZMFAllMItem" || name == "ZMBAllMItem")
    part.MoveInZOrder(kEveryPage, name == "ZMFAllMItem" ? kZOrderFront : 0, nullptr);
  else
    return false;
  return true;
}

// Code 10: a copy of the part beside it, connected to nothing.
TObj* CopyPartBeside(TObj& part) {
  if (part.parent == nullptr) return nullptr;
  RunServices& run = RunService();
  SetProgressTitle("複写中 - " + part.name, false);
  TObj& copy = TObj::Clone(*part.parent, part, -1);
  copy.anim.runFlags |= 0x10;
  copy.DisconnectConnectors(nullptr);
  part.MarkChanged();
  ScriptService().CompilePart(copy, true);
  ScriptService().RecompileDependants(copy);
  // Part y grows upwards: the copy lies 8 units to the right and 8 below.
  copy.x = part.x + 8;
  copy.y = part.y - 8;
  copy.StoreX(false, nullptr);
  copy.StoreY(false, nullptr);
  if ((copy.anim.dragFlags & 0x0F) == 0) copy.anim.dragFlags |= 4;
  run.InitPartTreeForRun(copy);
  run.PageChanged(copy, copy.pageIndex);
  run.ShowPart(copy);
  JournalService().NotifyPartAddedOrRemoved(nullptr, &copy, -1, nullptr);
  SetProgressTitle("", false);
  return &copy;
}

// Code 12: the part also on its parent's next page, a page added after the last; the parent shows it.
TObj* ShowPartOnNextPage(TKRExeDM& dm, TObj& part) {
  TObj* parent = part.parent;
  if (parent == nullptr) return nullptr;
  JournalServices& hub = JournalService();
  hub.UndoRecordPartStructure(part, nullptr);
  if (dm.ink.InkDirty && parent == dm.Container) dm.ink.SaveCurrentInk();
  const int32_t next = parent->pageIndex + 1;
  // The appended page belongs to this action's undo step.
  if (next >= parent->PageCount()) dm.AddPageInStep(parent, false, false, false);
  if (next >= parent->PageCount()) return nullptr;
  SetProgressTitle("複写中 - " + part.name, false);
  part.KeepShownPlacement(next);
  hub.NetSendPartStructure(part, nullptr);
  parent->GoToPagePos(nullptr, -1, next);
  SetProgressTitle("", false);
  return &part;
}

// Code 14: the part on every page of its parent as it shows now.
void ShowPartOnAllPages(TObj& part) {
  TObj& parent = *part.parent;
  JournalServices& hub = JournalService();
  SetProgressTitle("複写中 - " + part.name, false);
  UpdateProgress("", -1);
  hub.UndoRecordPartStructure(part, nullptr);
  const int32_t count = parent.PageCount();
  for (int32_t page = 0; page < count; ++page) {
    UpdateProgress("", page * 100 / count);
    part.KeepShownPlacement(page);
  }
  hub.NetSendPartStructure(part, nullptr);
  SetProgressTitle("", false);
  parent.MarkChanged();
}

// Carries out action `code` on the part with the action point (x, y) in client pixels; the part the
// action made or kept, or none.
TObj* RunPartEditCode(TKRExeDM& dm, int32_t code, TObj& part, int32_t x, int32_t y) {
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  TObj* const parent = part.parent;
  const bool board = &part == dm.Container;
  // The insertions start from no active part and no background removal.
  const auto insert = [&](TObj& source, TObj& into, int32_t mode) {
    run.SetActivePart(nullptr);
    shell.ClearBackgroundRemoval();
    return shell.InsertObjectByMode(&source, &into, mode, x, y);
  };
  const auto activate = [&](TObj* made, TObj* fallback) {
    if (TObj* now = made != nullptr ? made : fallback != dm.Container ? fallback : nullptr)
      run.SetActivePart(now);
  };
  switch (code) {
    case 1:
      dm.DeleteCurrentPage();
      break;
    case 2:
      return insert(part, part, kModeDrawInFront);
    case 3:
    case 108: {
      TObj* made = insert(part, part, kModeDrawChildren);
      activate(made, &part);
      return made;
    }
    case 4:
    case 6:
      dm.AddPage(nullptr, code == 4, true, false);
      break;
    case 5: {
      dm.ink.SaveCurrentInk();
      std::tie(x, y) = shell.CursorClientPos();
      TObj* made = insert(*dm.Container, *dm.Container, kModePageToPart);
      run.SetActivePart(made);
      dm.Container->MarkChanged();
      return made;
    }
    case 7:
      if (parent != nullptr) part.RemoveFromPage(static_cast<int32_t>(std::trunc(parent->pagePos)), nullptr);
      break;
    case 8:
      return insert(part, part.root != nullptr ? *part.root : part, kModeDrawInFrontAndRemove);
    case 9: {
      TObj* made = parent != nullptr ? insert(part, *parent, kModeDrawIntoParentAndRemove)
                                     : insert(part, part, kModeDrawChildren);
      activate(made, parent);
      return made;
    }
    case 10:
      return CopyPartBeside(part);
    case 11:
      if (parent != nullptr && !board) return insert(part, *parent, kModePlaceSeparately);
      break;
    case 12:
      return ShowPartOnNextPage(dm, part);
    case 13:
      if (parent != nullptr && !board) {
        JournalService().UndoRecordPartStructure(part, nullptr);
        part.RemoveFromPage(-1, nullptr);
      }
      break;
    case 14:
      if (parent != nullptr && !board) ShowPartOnAllPages(part);
      break;
    case 15:
      DialogsService().ShowColorDialog(part);
      break;
    case 16:
      dm.ObjInfoMItemClick();
      break;
    case 17:
      dm.ShowAnimationEditor();
      break;
    case 18:
    case 19:
      for (TObj* each : board ? PartsOnShownPage(part) : std::vector<TObj*>{&part})
        each->SetMouseDragMode(code == 18 ? 4 : 0, nullptr);
      break;
    case 20:
      for (TObj* each : board ? PartsOnShownPage(part) : std::vector<TObj*>{&part})
        BakeAnnounced(*each, true);
      break;
    case 22:
      // A self-running program keeps its parts to itself.
      if (!ModeFlags().SelfRunningEditable) shell.PostCommandToPart(kEditSaveCommand, nullptr, 1, &part);
      break;
    case 23:
      dm.FindObjMItemClick();
      break;
    case 24:
    case 25:
      for (TObj* each : board ? PartsOnShownPage(part) : std::vector<TObj*>{&part})
        shell.DoPanelCommand(*each, code);
      break;
    case 26:
      dm.ShowConnectorEditor(part);
      break;
    case 34:
      shell.PostCommand(kEditCopyCommand, nullptr, 0);
      break;
    case 35:
      shell.PostCommand(kEditPasteCommand, nullptr, 0);
      break;
    default:  // -1 cancelled, and codes without an action
      break;
  }
  return nullptr;
}

}  // namespace

void TKRExeDM::ShowPartPopup(TObj* part, bool first, bool second) {
  ClearFeedback();
  ShellService().PostCommand(1, part, first ? 1 : second ? 2 : 3);
}

void TKRExeDM::RunPartEditPanel(TObj* part, int32_t flag) {
  // A command that comes in while the pen panel is up waits for no second panel over it.
  if (Container == nullptr || KRExePanelVisible()) return;
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  const bool preset = part == nullptr;
  TObj* target = preset ? PartEditPanel.Target : part;
  if (target == nullptr) target = Container;
  run.SetActivePart(target == Container ? nullptr : target);
  RunEarlierCommands();
  int32_t x = 0, y = 0;
  if (preset) {
    const auto [w, h] = shell.ClientSize();
    x = w / 2;
    y = h / 2;
  } else {
    std::tie(x, y) = shell.CursorClientPos();
  }
  SetBusyHook(1);
  if (!preset) {
    PartEditPanel.Target = target;
    ShowPartEditPanel(*target, flag);
  }
  const int32_t code = preset ? PartEditPanel.PresetAction : PartEditPanel.ResultAction;
  ink.SaveCurrentInk();
  if (PartEditPanel.EditTarget1 != nullptr)
    EditPart(PartEditPanel.EditTarget1);
  else if (PartEditPanel.EditTarget2 != nullptr)
    EditPart(PartEditPanel.EditTarget2);
  TObj* made = RunPartEditCode(*this, code, *target, x, y);
  if (made != nullptr && (made->anim.dragFlags & 0x0F) != 0)
    run.SetActivePart(made);
  else if (TObj* active = run.ActivePart(); active != nullptr && !Container->IsSelfOrDescendant(active))
    run.SetActivePart(nullptr);
  shell.SetSynthesiseMove();
  SetBusyHook(0);
  JournalService().MarkUndoStep();
}

void TKRExeDM::ChangePartByMenu(const TMenuItem* item, TObj& part) {
  const std::string_view name = PartMenuItemName(item);
  if (name == "ApplyMag" || name == "ApplyMagAndAngle") {
    ApplyTransformToSize(part, name == "ApplyMagAndAngle");
  } else {
    const double oldX = part.scaleX, oldY = part.scaleY, oldAngle = part.angle;
    const int32_t oldAlpha = part.alpha;
    if (ChangeMenuValues(name, part)) {
      part.CommitScaleX(nullptr, &oldX);
      part.CommitScaleY(nullptr, &oldY);
      part.CommitAngle(nullptr, &oldAngle);
      part.CommitAlpha(nullptr, &oldAlpha);
    } else if (!ChangeMenuLayer(name, part)) {
      return;
    }
  }
  JournalService().MarkUndoStep();
}

void TKRExeDM::ApplyMagnification(const TMenuItem* item) {
  if (Container == nullptr) return;
  TObj* active = RunService().ActivePart();
  TObj* target = active != nullptr ? active : MenuTarget != nullptr ? MenuTarget : Container;
  if (!Container->IsSelfOrDescendant(target)) target = Container;
  const std::string_view name = PartMenuItemName(item);
  SetBusyHook(1);
  if (name.empty() || name == "ApplyMag" || name == "ApplyMagAndAngle") {
    ApplyTransformToSize(*target, name == "ApplyMagAndAngle");
    JournalService().MarkUndoStep();
  } else {
    // The size item opens the size dialog for the part the menu's change items act on.
    TObj* sized = active != nullptr && Container->IsSelfOrDescendant(active) ? active : Container;
    ShellService().PostCommand(kEditResizeCommand, sized, 0);
  }
  SetBusyHook(0);
}

}  // namespace quillory
