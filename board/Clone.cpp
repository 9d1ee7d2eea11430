// Clones and replacement: deep copies of parts with their pages, keyframes, children, variables,
// connectors and kind data; putting a copy in the place of a part; linked copies under another
// container.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "board/Connector.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "board/Objrecord.h"
#include "board/Valdata.h"
#include "board/Variablecopy.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kSnapshotPage = -2;
constexpr int32_t kExecutionCamera = 1;  // the execution part's display type of a camera picture

// Bits 20-23 of a variable's descriptor word: where the variable lives.
constexpr int32_t ReferenceKind(int32_t code) { return (code >> 20) & 0xF; }
constexpr int32_t kParentVariable = 4;

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char p, char q) {
    return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
  });
}

// The part's own user variable named `name` (case-insensitive); none.
const VariableEntry* OwnUserVariable(const TObj& part, const std::string& name) {
  for (const VariableEntry& v : part.scriptData.variables)
    if (IsOwnValue(v.code) && SameNameIgnoringCase(v.name, name)) return &v;
  return nullptr;
}

// A copy of an own variable's entry pair for `owner`.
VariableEntry CopyOwnVariable(TObj& owner, const VariableEntry& source) {
  VariableEntry copy;
  copy.name = source.name;
  copy.code = source.code;
  copy.refName = source.refName;
  if (source.ownValue) copy.ownValue = TValData::CreateCopy(&owner, *source.ownValue);
  return copy;
}

// A copy of `source` owned by `owner`, placed by the owner's position, linked to the owner's variable
// `valueName` when it has one.
void AddConnectorCopy(TObj& owner, const TConnector& source, const std::string& valueName) {
  std::unique_ptr<TConnector> k = TConnector::CreateCopy(source);
  k->owner = &owner;
  k->UpdateWorldPos();
  TConnector& added = *owner.connectors.emplace_back(std::move(k));
  if (!valueName.empty()) added.LinkValueByName(valueName);
}

// The name of the variable entry a connector is linked to; "" when it is not linked.
std::string LinkedEntryName(const TObj& owner, const TConnector& k) {
  if (k.valueIndex < 0 || k.valueIndex >= owner.scriptData.ItemCount()) return "";
  return owner.scriptData.variables[static_cast<size_t>(k.valueIndex / 2)].name;
}

// A keyframe placing `placed` with the scales given and the other current properties of `from`.
std::unique_ptr<Placement> NewKeyframe(TObj& placed, const TObj& from, double sx, double sy) {
  return std::make_unique<Placement>(Placement{&placed, static_cast<int16_t>(from.alpha), 0, from.x, from.y,
                                               sx, sy, from.angle, from.pagePos});
}

}  // namespace

// --- Clone ---

std::unique_ptr<TObj> TObj::Clone(TObj& source, bool rename, int32_t page) {
  std::unique_ptr<TObj> clone = CloneUnlinked(nullptr, source, rename, page);
  if (rename && page != kSnapshotPage) clone->FinishClone(source);
  return clone;
}

TObj& TObj::Clone(TObj& parent, TObj& source, int32_t page) {
  std::unique_ptr<TObj> owned = CloneUnlinked(&parent, source, true, page);
  TObj& clone = *owned;
  parent.children.Insert(std::move(owned));
  const int32_t target = IsCurrentPageArg(page) ? parent.pageIndex : page;
  if (target >= 0 && target < parent.PageCount())
    parent.EnsurePageList(target).push_back(NewKeyframe(clone, clone, clone.scaleX, clone.scaleY));
  // Only a placement on the shown page can leave the parent's page position out of range.
  const int32_t asked = page == -1 || page == 0xFFFF ? parent.pageIndex : page;
  if (asked == parent.pageIndex) parent.SetPagePos(parent.pagePos);
  if (page != kSnapshotPage) clone.FinishClone(source);
  return clone;
}

// Everything but the insertion into the parent and the compilation. A clone with a parent is linked to
// it by its parent field only, so that its path (and with it the names of its streams) is already the
// one it will have.
std::unique_ptr<TObj> TObj::CloneUnlinked(TObj* parent, TObj& source, bool rename, int32_t page) {
  std::unique_ptr<TObj> owned(new TObj());
  TObj& c = *owned;
  c.kind = source.kind;
  c.kindOptions = source.kindOptions;
  c.reservedFlags = source.reservedFlags;
  c.memo = source.memo;
  c.text = source.text;
  c.scriptData.script = source.scriptData.script;
  c.dataLines = source.dataLines;
  c.x = source.x;
  c.y = source.y;
  c.scaleX = source.scaleX;
  c.scaleY = source.scaleY;
  c.angle = source.angle;
  c.alpha = source.alpha;
  c.pagePos = source.pagePos;
  c.pageIndex = static_cast<int32_t>(source.pagePos);
  c.hidden = source.hidden;
  c.clipToParent = source.clipToParent;
  c.relativeScale = source.relativeScale;
  c.width = source.width;
  c.height = source.height;
  c.anim = source.anim;
  c.parent = parent;
  c.name = rename && parent ? c.MakeUniqueName(source.name, false) : source.name;

  if (parent) {
    c.root = parent->root;
  } else {
    c.root = &c;
    c.container = FileM().OpenFile("").file;
    c.container->owner = &c;
    if (rename && source.root && source.root->container) c.container->header = source.root->container->header;
  }
  if (TObj* recorded = JournalService().RecordingDocument(); recorded && recorded == c.root)
    source.lastCopy = &c;

  const PageAttributes& from = source.pageAttributes;
  c.pageAttributes.pageDurations = from.pageDurations;
  c.pageAttributes.pageEffects = from.pageEffects;

  // The own variables come before the children, so that a child using one of them finds it in its new
  // parent and does not add a second one.
  c.CopyVariablesFrom(source);

  const bool snapshot = page == kSnapshotPage;
  std::vector<TObj*> sourceChildren;
  std::unordered_map<const TObj*, TObj*> copies;
  for (const auto& child : source.children) {
    std::unique_ptr<TObj> copy = CloneUnlinked(&c, *child, false, snapshot ? kSnapshotPage : -1);
    sourceChildren.push_back(child.get());
    copies[child.get()] = copy.get();
    c.children.push_back(std::move(copy));
  }
  c.CopyChildConnections(sourceChildren);

  c.pages.reserve(source.pages.size());
  for (const PageEntry& p : source.pages) {
    PageEntry& e = c.pages.emplace_back(PageEntry{p.text, nullptr});
    if (!p.placements) continue;
    e.placements = std::make_unique<PlacementList>();
    for (const auto& k : *p.placements) {
      auto copy = std::make_unique<Placement>(*k);
      const auto it = copies.find(k->part);
      copy->part = it == copies.end() ? nullptr : it->second;
      e.placements->push_back(std::move(copy));
    }
  }

  if (!snapshot) c.CopyKindStreams(source);
  CreateKindData(c);
  if (c.kindData && source.kindData)
    if (auto cloned = KindTable(c.kind).Cloned) cloned(*c.kindData, *source.kindData);

  c.CopyParentVariablesFrom(source);
  c.CopyConnectorsFrom(source);
  return owned;
}

void CopyOwnVariables(TObj& owner, const TObj& source) {
  for (const VariableEntry& v : source.scriptData.variables)
    if (IsOwnValue(v.code)) owner.scriptData.variables.push_back(CopyOwnVariable(owner, v));
}

void TObj::CopyVariablesFrom(const TObj& source) { CopyOwnVariables(*this, source); }

// A part that uses a variable of its parent keeps working under a new parent that lacks it.
void TObj::CopyParentVariablesFrom(const TObj& source) {
  if (parent == nullptr || source.parent == nullptr) return;
  for (const VariableEntry& v : source.scriptData.variables) {
    if (RefersToPart(v.code) || ReferenceKind(v.code) != kParentVariable) continue;
    if (ScriptService().FindSystemVariableId(v.name) != 0) continue;
    const VariableEntry* original = OwnUserVariable(*source.parent, v.name);
    if (original == nullptr || OwnUserVariable(*parent, v.name)) continue;
    parent->scriptData.variables.push_back(CopyOwnVariable(*parent, *original));
  }
}

void TObj::CopyConnectorsFrom(const TObj& source) {
  if (source.connectors.empty() && RunService().ActivePart() == &source) {
    for (const auto& [valueName, k] : RunService().HeldAsideConnectors())
      if (k) AddConnectorCopy(*this, *k, valueName);
    return;
  }
  for (const auto& k : source.connectors) AddConnectorCopy(*this, *k, LinkedEntryName(source, *k));
}

// The clone's scripts are compiled but never run: a copy starts in the state the source is in.
void TObj::FinishClone(TObj& source) {
  ScriptServices& scripts = ScriptService();
  scripts.CompilePartTree(*this, false);
  scripts.RecompileDependants(*this);
  scripts.CopyVariableValues(*this, source);
  UpdateChildConnectors(nullptr);
  MarkChanged();
}

// --- Replacement ---

TObj& TObj::ReplaceWith(TObj& part, TObj& source, bool keepProperties, TObj* sender) {
  if (ModeFlags().player || part.parent == nullptr || &part == &source) return part;
  JournalServices& hub = JournalService();
  if (ModeFlags().BoardRunning && (part.anim.runFlags & 0x10) != 0) RunService().HidePart(part);
  if (sender == nullptr || sender == hub.UndoPart()) hub.CutRecordingPage(part, 1);

  const std::string name = part.name;
  std::unique_ptr<TObj> before = Clone(part, true, -1);
  const bool relative = part.relativeScale;
  const bool hidden = part.hidden;
  const bool clip = part.clipToParent;
  const double x = part.x;
  const double y = part.y;
  const double angle = part.angle;
  const int32_t alpha = part.alpha;
  const uint8_t dragFlags = part.anim.dragFlags;

  TObj& parent = *part.parent;
  int32_t last = -1;
  for (int32_t i = 0; i < parent.PageCount(); ++i)
    if (part.GetPlacement(i)) last = i;
  TObj& c = Clone(parent, source, last);

  // The copy takes over the part's keyframes; the keyframe the copy was given goes with the part.
  const PlacementList* target = parent.PageList(last < 0 ? parent.pageIndex : last);
  const Placement* added =
      target && !target->empty() && target->back()->part == &c ? target->back().get() : nullptr;
  for (PageEntry& page : parent.pages)
    if (page.placements)
      for (auto& k : *page.placements) {
        if (k.get() == added)
          k->part = &part;
        else if (k->part == &part)
          k->part = &c;
      }
  // The part may be deleted as it leaves its last page; the hub forgets it while it still exists.
  hub.ForgetPart(part);
  part.RemoveFromPage(-3, sender);

  if (c.name != name) c.RenameObject(name, false);
  ScriptServices& scripts = ScriptService();
  scripts.CompilePart(c, false);
  scripts.RecompileDependants(c);
  if (c.root && !c.root->scriptRegistry.empty()) {
    std::vector<TObj*> compiled;
    for (const auto& [registered, p] : c.root->scriptRegistry)
      if (p && std::find(compiled.begin(), compiled.end(), p) == compiled.end()) {
        compiled.push_back(p);
        scripts.CompilePart(*p, false);
      }
  }

  if (keepProperties) {
    c.SetRelativeScale(relative);
    c.hidden = hidden;
    c.clipToParent = clip;
    c.SetX(x);
    c.SetY(y);
    c.StoreScaleX(true, nullptr);
    c.StoreScaleY(true, nullptr);
    c.anim.dragFlags = dragFlags;
    c.SetAngle(angle);
    c.SetAlpha(alpha);
  }

  // The change from the part's page position to the source's is committed like any page change.
  if (c.root && c.root->IsVisibleAtPagePos(&c, c.root->pagePos))
    if (const Placement* k = c.GetPlacement(parent.pageIndex); k && k->pagePos != c.pagePos) {
      const double wanted = c.pagePos;
      c.pagePos = k->pagePos;
      c.GoToPagePos(nullptr, -1, wanted);
    }

  hub.NotifyPartAddedOrRemoved(before.get(), &c, -1, sender);
  return c;
}

// --- Linked copies ---

void TObj::CopyOrUpdateInto(TObj& container) {
  if (ModeFlags().player || kind == kindRecording) return;
  const bool camera = kind == kindExecution && kindData && KindTable(kind).DisplayType &&
                      KindTable(kind).DisplayType(*kindData) == kExecutionCamera;
  TObj* copy = !camera && lastCopy && lastCopy->lastCopy == this ? lastCopy : nullptr;
  if (copy == nullptr) {
    TObj& made = Clone(container, *this, -1);
    lastCopy = &made;
    made.lastCopy = this;
    return;
  }
  const double sx = EffectiveScaleX();
  const double sy = EffectiveScaleY();
  const int32_t page = container.pageIndex;
  const PlacementList* list = container.PageList(page);
  const bool placed =
      list && std::any_of(list->begin(), list->end(), [&](auto& k) { return k->part == copy; });
  if (!placed && page >= 0 && page < container.PageCount()) {
    container.EnsurePageList(page).push_back(NewKeyframe(*copy, *this, sx, sy));
  }
  copy->SetAlpha(alpha);
  copy->SetX(x);
  copy->SetY(y);
  copy->SetScaleX(sx);
  copy->SetScaleY(sy);
  copy->SetAngle(angle);
  copy->SetPagePos(pagePos);
  // With itself as sender the copy moves its connectors without writing keyframes.
  copy->StoreX(false, copy);
  copy->StoreY(false, copy);
  copy->StoreScaleX(false, copy);
  copy->StoreScaleY(false, copy);
}

}  // namespace quillory
