// The part tree: construction, names, paths, look-ups, tree operations, change flags, setters and
// events.
#include "board/Obj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/Connector.h"
#include "board/Objrecord.h"
#include "board/Valdata.h"
#include "core/Filem.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Textutil.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "platform/Codepage.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

// Every byte up to the space counts as blank, control characters included. The cast to unsigned
// keeps the bytes of multi-byte UTF-8 characters, which may be negative as char, from being taken
// for blanks. A text of blanks alone gives an empty string.
std::string TrimmedText(const std::string& s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t b = 0;
  size_t e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// --- Construction ---

std::unique_ptr<TObj> TObj::CreateBlank() {
  std::unique_ptr<TObj> part(new TObj());
  part->pages.push_back(PageEntry{});
  return part;
}

// A root is its own root and holds the container, which in turn points back at it as owner. The
// pages come last, so the create handler of the kind already finds the name, the root and the
// container in place.
std::unique_ptr<TObj> TObj::CreateRoot(const std::string& name, uint8_t kind) {
  std::unique_ptr<TObj> part(new TObj());
  part->kind = kind;
  part->root = part.get();
  part->name = SanitizeObjectName(name, false);
  part->container = FileM().OpenFile("").file;
  part->container->owner = part.get();
  part->InitPagesOfKind();
  return part;
}

// The parent's list owns the new part; the returned pointer is a plain view of it.
TObj* TObj::CreateChild(TObj& parent, const std::string& name, uint8_t kind, int32_t page) {
  std::unique_ptr<TObj> owned(new TObj());
  TObj* part = owned.get();
  part->parent = &parent;
  part->kind = kind;
  part->root = parent.root;
  // A shell part joins the list without a name, a placement, pages or kind data.
  if (kind == kindShell) {
    parent.children.push_back(std::move(owned));
    return part;
  }
  // Named before it joins the list: the name search leaves the part itself out either way.
  part->name = part->MakeUniqueName(name, false);
  parent.children.Insert(std::move(owned));
  // A page number outside the parent's pages is no error: the child is then added to the tree but
  // placed on no page.
  if (IsCurrentPageArg(page)) page = parent.pageIndex;
  if (page >= 0 && page < parent.PageCount()) {
    auto placement = std::make_unique<Placement>();
    placement->part = part;
    parent.EnsurePageList(page).push_back(std::move(placement));
  }
  part->InitPagesOfKind();
  return part;
}

// Starts the part over with the pages its kind needs. Sound, MIDI and recording parts get two, a
// first one and "PLAY"; the others get one. The create handler runs last, because it is given a
// part whose pages and position are already set.
void TObj::InitPagesOfKind() {
  pages.clear();
  if (kind == kindSound || kind == kindMidi || kind == kindRecording) {
    width = height = 64;
    pages.push_back(PageEntry{});
    pages.push_back(PageEntry{"PLAY", nullptr});
    anim.loopCount = 1;
    SetPageDuration(0, -1);
    SetPageDuration(1, kind == kindRecording ? 20 : 200);
    if (kind == kindRecording) anim.mouseModes = 3;
  } else {
    pages.push_back(PageEntry{});
  }
  pagePos = 0;
  pageIndex = 0;
  if (auto create = KindTable(kind).create) kindData = create(*this);
}

// A root is left alone, as no child list owns it. Taking the part out of the list first means that
// its destructor finds nothing more to take there and has just the placements on the parent's
// pages to remove.
void TObj::Destroy(TObj* part) {
  if (part == nullptr || part->parent == nullptr) return;
  std::unique_ptr<TObj> owned = part->parent->children.Take(part);
  owned.reset();
}

TObj::~TObj() {
  // The microphone stops writing for the part or into it before anything of it goes.
  MediaService().PartDeleted(*this);
  if (ModeFlags().BoardRunning) JournalService().ForgetPart(*this);
  RunService().PartDeleted(*this);
  scriptData.ReleaseCode();
  dataLines.clear();
  pageAttributes.pageIds.reset();
  if (kind != kindShell) {
    pageAttributes.pageDurations.reset();
    pageAttributes.pageEffects.reset();
    scriptRegistry.clear();
    scriptData.events.clear();
    scriptData.equations.clear();
  }
  // Cleared parents keep the children from unlinking themselves from the list being emptied; a part of
  // kind 0 (a failed open) may hold children as well.
  DestroyChildren(true);
  if (kind != kindShell) {
    kindData.reset();
    pages.clear();
  }
  // By now the part's own children are gone. The container is released after this, so it is still
  // there while the children and the kind data are torn down.
  UnlinkFromParent();
  objectTable.reset();
  container.reset();
}

// Children go last one first. With cutParentLinks a child skips UnlinkFromParent and leaves its
// placements behind, which suits a parent that is being destroyed itself; without it each child
// also removes its placements from the parent's pages.
void TObj::DestroyChildren(bool cutParentLinks) {
  // Taken out all at once rather than one by one: the list rebalances once, not at every child. A
  // child added while the others go goes as well.
  while (!children.empty()) {
    std::vector<std::unique_ptr<TObj>> leaving = children.TakeAll();
    while (!leaving.empty()) {
      if (cutParentLinks) leaving.back()->parent = nullptr;
      leaving.pop_back();
    }
  }
}

void TObj::UnlinkFromParent() {
  if (parent == nullptr) return;
  // Released, not deleted: the destructor calls this, so the part is already going, and letting
  // the pointer delete it would destroy it twice.
  if (std::unique_ptr<TObj> self = parent->children.Take(this)) self.release();
  for (PageEntry& page : parent->pages) {
    if (!page.placements) continue;
    PlacementList& list = *page.placements;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& k) { return k->part == this; });
    if (it == list.end()) continue;
    list.erase(it);
    // A page without placements holds no list at all, so an emptied one is dropped.
    if (list.empty()) page.placements.reset();
  }
}

// --- Names ---

std::string TObj::MakeUniqueName(const std::string& wanted, bool) const {
  const std::string w = SanitizeObjectName(wanted, false);
  if (parent == nullptr || !parent->children.HasNamed(w, this)) return w;
  // A sibling named exactly w carries w's own number, so the number search never gives w back, and
  // other spellings of that number (the keepSpelling case) cannot change what it finds.
  const ChildList& siblings = parent->children;
  // For a taken "Box3" the base is "Box". If the smallest free number is 2 the result is "Box2",
  // and if it is 0 the result is the bare "Box". When that search gives nothing usable, a number
  // from the range above 10000 is taken.
  const std::string base = StripNumberSuffix(w);
  if (const std::optional<int32_t> m = siblings.SmallestFreeNumber(base, this)) {
    std::string name = *m == 0 ? base : base + std::to_string(*m);
    // A base ending in a blank is no name of its own base, so a sibling may hold it unnumbered.
    if (!siblings.HasNamed(name, this)) return name;
  }
  return base + std::to_string(siblings.SmallestFreeNumberAbove10000(base, this));
}

// With asGiven the name is used without being sanitized or made unique, so the caller answers for
// both. An empty name is refused before anything changes.
RenameResult TObj::RenameObject(const std::string& newName, bool asGiven) {
  if (name == newName) return RenameResult::Renamed;
  const std::string taken = asGiven ? newName : MakeUniqueName(newName, true);
  if (taken.empty()) return RenameResult::EmptyName;
  // The part's streams and those of its whole subtree follow the new path.
  const std::string oldPath = GetFullPath();
  // Both paths are worked out while the part still has its old name, and the container renames the
  // streams before ReopenStreams has the subtree open them again.
  const std::string newPath = (parent ? parent->GetFullPath() + "/" : "") + taken;
  if (root && root->container) root->container->RenameObjectStreams(oldPath, newPath);
  if (parent) {
    // A child is renamed through its parent's list, which looks children up by name and would
    // otherwise go on knowing the old one.
    parent->children.Rename(*this, taken);
    parent->SortChildren();
  } else {
    name = taken;
  }
  ReopenStreams();
  ScriptServices& scripts = ScriptService();
  // A name starting with "*" takes the part tree out of compiling: its errors are cleared and it
  // is detached from variables. With another name the tree is compiled, and then the parts that
  // depend on it.
  if (name[0] == '*') {
    scripts.ClearCompileErrors(*this, true);
    scripts.DetachPartFromVariables(*this);
    scripts.RefreshReferencesToPartTree(*this);
  } else {
    scripts.CompilePartTree(*this, false);
    scripts.RefreshReferencesToPart(*this);
    scripts.RecompileDependants(*this);
  }
  FireEvent(SysVarCode::Name);
  MarkChanged();
  return RenameResult::Renamed;
}

// "Box12" gives 12 and a name without a number gives 0. The sum is kept in 64 bits and capped at
// INT32_MAX after each digit, so a long row of digits cannot overflow.
int32_t TObj::GetNameNumber() const {
  const std::string base = StripNumberSuffix(name);
  if (base.size() >= name.size()) return 0;
  int64_t n = 0;
  for (size_t i = base.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    n = std::min<int64_t>(n * 10 + (name[i] - '0'), INT32_MAX);
  return static_cast<int32_t>(n);
}

std::vector<std::string> TObj::GetDataLines() {
  if (kind == kindTable && kindData) return TablesService().DataLines(*kindData);
  // Outside tables there is at least one line, and the empty one is stored in the part itself.
  // What the caller gets is a copy, so changing it does not change the part.
  if (dataLines.empty()) dataLines.emplace_back();
  return dataLines;
}

void TObj::SortChildren() { children.Sort(); }

void TObj::SortChildrenDeep() {
  SortChildren();
  for (auto& c : children) c->SortChildrenDeep();
}

std::string TObj::GetKindName() const {
  if (!kindData) return "";
  switch (kind) {
    case kindPicture:
    case kindStoredPicture:
      return "画像";
    case kindPen:
      return "ペン";
    case kindPaint:
      return "ﾊﾞｹﾂ";
    case kindFigure:
      return "図形";
    case kindRecording:
      return "記録";
    case kindText:
      return "ﾃｷｽﾄ";
    case kindSound:
      return "ｻｳﾝﾄﾞ";
    case kindMidi:
      return "MIDI";
    case kindTable:
      return "表ｸﾞﾗﾌ";
    case kindExecution:
      return "実行";
    case kindMetafile:
      return "ｲﾗｽﾄ";
    case kindTool:
      return "道具";
    case kindShape:
      return "形";
    default:
      return "???";
  }
}

// --- Paths ---

std::string TObj::GetFullPath() const {
  // Includes the name of the root: part B in A under the root Doc gives "Doc/A/B".
  std::string s = name;
  for (const TObj* p = parent; p; p = p->parent) s = p->name + "/" + s;
  return s;
}

// As GetFullPath but without the root's name: "A/B" for the same part, and an empty string for the
// root itself.
std::string TObj::GetPath() const {
  if (parent == nullptr) return "";
  std::string s = name;
  for (const TObj* p = parent; p->parent; p = p->parent) s = p->name + "/" + s;
  return s;
}

// The path with a slash after each name, ready for a child's name to be added: "A/B/" for B, and
// an empty string for the root.
std::string TObj::GetPathPrefix() const {
  std::string s;
  for (const TObj* q = this; q->parent; q = q->parent) s = q->name + "/" + s;
  return s;
}

// Names from below the ancestor down to this part, each with its slash. If the ancestor is not
// above this part, the walk goes on to the top and the root's name is included.
std::string TObj::GetRelativePathPrefix(const TObj* ancestor) const {
  std::string s;
  for (const TObj* q = this; q && q != ancestor; q = q->parent) s = q->name + "/" + s;
  return s;
}

std::string TObj::GetRelativePath(const TObj* ancestor) const {
  if (this == ancestor) return "";
  std::string s = name;
  // Unlike the prefix above, this walk also stops below the root, so a child's relative path
  // leaves out the root's name even if the ancestor is never met.
  for (const TObj* q = parent; q && q != ancestor && q->parent; q = q->parent) s = q->name + "/" + s;
  return s;
}

// --- Look-ups ---

TObj* TObj::FindChild(const std::string& path) const {
  if (children.empty()) return nullptr;
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return children.Named(path);
  TObj* child = children.Named(std::string_view(path).substr(0, slash));
  return child ? child->FindChild(path.substr(slash + 1)) : nullptr;
}

// An empty path means this part, so "A/" gives A. The names are matched one level at a time, and a
// missing one ends the search with null.
TObj* TObj::FindByPath(const std::string& path) const {
  if (path.empty()) return const_cast<TObj*>(this);
  const size_t slash = path.find('/');
  TObj* child = children.Named(std::string_view(path).substr(0, slash));
  if (child == nullptr || slash == std::string::npos) return child;
  return child->FindByPath(path.substr(slash + 1));
}

TObj* TObj::FindByPathOrSelf(const std::string& path) const {
  // This is tested anew at each level, so an "@" at the start of any segment stops there and gives
  // the part reached so far: "A/@x" gives A.
  if (path.empty() || path[0] == '@') return const_cast<TObj*>(this);
  const size_t slash = path.find('/');
  TObj* child = children.Named(std::string_view(path).substr(0, slash));
  if (child == nullptr || slash == std::string::npos) return child;
  return child->FindByPathOrSelf(path.substr(slash + 1));
}

TObj* TObj::FindByFullPath(const std::string& path) const {
  std::string_view rest(path);
  if (rest.empty() || rest[0] != '/') {
    if (rest == name) return const_cast<TObj*>(this);
    // The character after the name must be a slash, so a root named "Doc" does not accept
    // "Document/A". A path that starts with a slash skips this test and is taken from this part.
    if (rest.size() <= name.size() || rest.substr(0, name.size()) != name || rest[name.size()] != '/')
      return nullptr;
    rest.remove_prefix(name.size());
  }
  const TObj* part = this;
  while (!rest.empty() && rest[0] == '/') {
    rest.remove_prefix(1);
    const size_t slash = rest.find('/');
    part = part->children.Named(rest.substr(0, slash));
    if (part == nullptr || slash == std::string_view::npos) return const_cast<TObj*>(part);
    // Leaves the slash at the front, which is what the loop condition looks for before the next
    // name.
    rest.remove_prefix(slash);
  }
  return const_cast<TObj*>(part);
}

// --- Tree operations ---

int32_t TObj::CountSubtree() const {
  int32_t n = 1;
  for (auto& c : children) n += c->CountSubtree();
  return n;
}

// The part's position when the tree is listed with each parent before its children, the root being
// 0. Each level up adds one for the parent and the whole subtrees of the earlier siblings. If the
// root holds A, with a child C, and then B, the indexes are A 1, C 2 and B 3.
int32_t TObj::GetTreeIndex() const {
  int32_t index = 0;
  for (const TObj* q = this; q->parent; q = q->parent) {
    index += 1;
    for (auto& sibling : q->parent->children) {
      if (sibling.get() == q) break;
      index += sibling->CountSubtree();
    }
  }
  return index;
}

bool TObj::ContainsKind(uint8_t k) const {
  if (kind == k) return true;
  for (auto& c : children)
    if (c->ContainsKind(k)) return true;
  return false;
}

// An execution part counts as well when its display type is 0; without kind data it does not.
bool TObj::HasImagePages() const {
  if (IsPictureKind(kind)) return true;
  if (kind != kindExecution || !kindData) return false;
  auto displayType = KindTable(kind).DisplayType;
  return displayType && displayType(*kindData) == 0;
}

// Searches downwards from this part and compares addresses, so the parent links of the other part
// are not followed. Asked of a root, a part queued for deletion counts as no longer in the tree.
bool TObj::IsSelfOrDescendant(const TObj* other) const {
  if (other == nullptr) return false;
  if (parent == nullptr && RunService().IsQueuedForDeletion(*other)) return false;
  if (other == this) return true;
  for (auto& c : children)
    if (c->IsSelfOrDescendant(other)) return true;
  return false;
}

// Climbs from the other part instead, which costs its depth and not the size of this subtree, but
// needs its parent links to be valid.
bool TObj::IsSelfOrAncestorOf(const TObj* other) const {
  for (const TObj* q = other; q; q = q->parent)
    if (q == this) return true;
  return false;
}

void TObj::ClearCopyLinks() {
  lastCopy = nullptr;
  for (auto& c : children) c->ClearCopyLinks();
}

// When there is no placement yet the part must have a parent, since the new one goes into the
// parent's page list. Added at the end, it lies on top of the others.
Placement& TObj::EnsurePlacement(int32_t page) {
  if (Placement* k = GetPlacement(page)) return *k;
  return *parent->EnsurePageList(page).emplace_back(std::make_unique<Placement>(Placement{this}));
}

void TObj::PlaceOnAllPages() {
  if (parent == nullptr) return;
  const int32_t count = parent->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    UpdateProgress("", i * 100 / count);
    // Pages that already hold the part keep their keyframe; the others get one with the part's
    // present values, its scale being the one relative to the parent where relativeScale is set.
    if (GetPlacement(i)) continue;
    auto k = std::make_unique<Placement>(Placement{this, static_cast<int16_t>(alpha), 0, x, y,
                                                   EffectiveScaleX(), EffectiveScaleY(), angle, pagePos});
    parent->EnsurePageList(i).push_back(std::move(k));
  }
  parent->MarkChanged();
}

std::string TObj::GetVariableText(const std::string& wanted) const { return scriptData.VariableText(wanted); }

// The result ends with a slash. A document without a container, or whose file name has no folder
// in it, falls back to the data folder.
std::string TObj::GetDocumentFolder() const {
  const std::string file = root && root->container ? root->container->fileName : "";
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) return file.substr(0, slash + 1);
  return ShellService().DataFolder();
}

std::string TObj::GetHintText() const {
  const std::string note = TrimmedText(memo);
  // The first character is a code for the reader of the hint: tab for a child without a note and
  // 0x0B with one, 0x07 for a root without a note and 0x08 with one. A note of blanks alone counts
  // as none.
  std::string s(1, parent ? (note.empty() ? '\t' : '\x0B') : (note.empty() ? '\x07' : '\x08'));
  s += parent ? GetPath() : GetFullPath();
  // The page position is cut, not rounded, to one decimal: 2.57 becomes 25 tenths and shows as
  // 2.5.
  s += " (" + DoubleText(std::trunc(pagePos * 10) * 0.1) + "/" + std::to_string(PageCount()) + ")";
  if (!note.empty()) s += "\n" + note;
  return s;
}

// Takes the text and table parts drawn on the current page, orders them by position, folds the
// texts inside a table into that table's label, and writes one entry per remaining part.
std::u16string TObj::CollectPageText() const {
  struct Item {
    TObj* part;
    double key;
    std::string label;
    bool dropped = false;
  };
  std::vector<DisplayItem> list;
  TObj& self = const_cast<TObj&>(*this);
  RenderService().BuildDisplayList(self, self, pageIndex, 1, 1, list);
  std::vector<Item> found;
  for (DisplayItem& d : list) {
    if (d.drawn && d.part && (d.part->kind == kindText || d.part->kind == kindTable)) {
      const double tx = d.transform.toTarget.c, ty = d.transform.toTarget.f;
      // One key orders by y first and by x within the same y, because a step of 1 in y adds 20000.
      // A part at x 50, y 10 gets 200210050 and one at x 0, y 11 gets 200230000, so it comes
      // later.
      found.push_back({d.part, std::trunc((tx + 10000) + (ty + 10000) * 20000), ""});
    }
    // Done for each item, drawn or not, and after its transform has been read.
    RenderService().RestoreDisplayItem(d);
  }
  // Repeated selection of the smallest key keeps the first of equal keys first.
  std::vector<Item> items;
  while (!found.empty()) {
    auto smallest = found.begin();
    for (auto it = found.begin(); it != found.end(); ++it)
      if (it->key < smallest->key) smallest = it;
    items.push_back(std::move(*smallest));
    found.erase(smallest);
  }
  for (Item& table : items) {
    if (table.part->kind != kindTable) continue;
    for (Item& t : items)
      if (!t.dropped && t.part->kind == kindText && table.part->IsSelfOrDescendant(t.part)) {
        // The first table in reading order that contains the text takes it. A text "Total" in a
        // table with the value "12" gives the label "Total " and the line "Total  : 12"; a table
        // without a value writes nothing, and its texts are left out with it.
        table.label += t.part->text + " ";
        t.dropped = true;
      }
  }
  std::string s;
  for (const Item& item : items) {
    if (item.dropped) continue;
    if (item.part->kind == kindText) {
      s += item.part->text + "\r\n";
      continue;
    }
    auto getValue = KindTable(kindTable).GetTextValue;
    const std::string value = item.part->kindData && getValue ? getValue(*item.part->kindData) : "";
    if (!value.empty()) s += item.label + " : " + value + "\r\n";
  }
  return platform::Utf8ToUtf16(s);
}

void TObj::ReopenStreams() {
  if (kindData)
    if (auto reopen = KindTable(kind).ReopenStreams) reopen(*kindData);
  for (auto& c : children) c->ReopenStreams();
}

// --- Change flags and events ---

void TObj::SetChangeFlags(uint8_t flags) {
  // The flags replace the old ones, so a caller that wants to add a bit must pass the present
  // flags along with it. The ancestors are treated otherwise: the upper four bits are added to
  // what they have.
  changeFlags = flags;
  const uint8_t up = flags & 0xF0;
  if (!(flags & cfLayout)) {
    for (TObj* p = parent; p; p = p->parent) p->changeFlags |= up;
    return;
  }
  ShellService().RequestBoardUpdate();
  // For a layout change the walk goes up link by link, with c the child through which the change
  // reaches p. A parent whose own content depends on that child, such as a figure with a pen or a
  // table or text that refers to its name, is marked with 0x03 too.
  TObj* c = this;
  for (; c->parent; c = c->parent) {
    TObj* p = c->parent;
    RunService().FreeRenderedPictureBelow(*c);
    if (p->kind == kindFigure && (c->kind == kindPen || c->kind == kindPaint)) p->changeFlags |= 0x03;
    const KindHandlers& h = KindTable(p->kind);
    if (p->kind == kindTable && p->kindData && !(h.IsDrawing && h.IsDrawing(*p->kindData)) &&
        h.RefersToName && h.RefersToName(*p->kindData, c->name)) {
      // The handler is given the part that changed, while the name test above uses the direct
      // child on the way to it.
      if (h.Changed) h.Changed(*p->kindData, this, 0);
      p->changeFlags |= 0x03;
    }
    if (p->kind == kindText && p->kindData && h.RefersToName && h.RefersToName(*p->kindData, c->name))
      p->changeFlags |= 0x03;
    p->changeFlags |= up;
  }
  // c has reached the root here.
  RunService().FreeRenderedPictureOf(*c);
}

void TObj::FireEvent(SysVarCode code) {
  // Scripts run here may change the list, so its length is read anew for every binding.
  for (size_t i = 0; i < scriptData.events.size(); ++i) {
    // A copy, because the script may change the list and leave a reference into it dangling.
    const EventBinding b = scriptData.events[i];
    if (b.code == code && b.entry != -1 && b.program)
      ScriptService().Execute(*b.program, b.entry, this, code);
  }
  // Connectors hear of the data of a table, and of the page position of other parts if they have
  // two pages or more. Other events stay with the part's own scripts.
  if (kind == kindTable ? code == SysVarCode::Data : (PageCount() >= 2 && code == SysVarCode::PagePos))
    PassEventToConnectors(*this, code);
}

// --- Setters ---

namespace {

constexpr double kScaleLimit = 10000;

double LimitScale(double v) { return std::clamp(v, -kScaleLimit, kScaleLimit); }

// Cuts the fraction and limits the key to 0..255, so a rounding offset has to be added by the
// caller.
int16_t AlphaKey(double v) { return static_cast<int16_t>(std::clamp<double>(std::trunc(v), 0, 255)); }

// Needs a parent. Without a placement on the parent's current page there is nothing to store, and
// when the parent stands exactly on a page, or no next placement exists, the key simply takes the
// value.
void StoreIntoKeyframe(TObj* part, double TObj::*field, double Placement::*key) {
  TObj* p = part->parent;
  Placement* k = part->GetPlacement(p->pageIndex);
  if (k == nullptr) return;
  const double v = part->*field;
  Placement* n = p->pagePos == p->pageIndex ? nullptr : part->GetNextPlacement();
  if (n == nullptr) {
    k->*key = v;
    return;
  }
  // With d = 0.25, a next key of 40 and a wanted 25, the near key becomes (25 - 10) / 0.75 = 20,
  // and the blend 0.75 * 20 + 0.25 * 40 is 25 again. Solving for the nearer key keeps the divisor
  // at 0.5 or more, so the result is not blown up near a page.
  const double d = p->pagePos - p->pageIndex;
  if (d < 0.5)
    k->*key = (v - d * (n->*key)) / (1 - d);
  else
    n->*key = (v - (1 - d) * (k->*key)) / d;
}

// Writes a numeric property into the keyframe on the parent's current page. Between two pages the
// nearer keyframe is solved so that the blend shows the new value.
void StoreNumeric(TObj* part, double TObj::*field, double Placement::*key, TObj* sender) {
  // Done before the test for a parent, so the limits hold for a root too.
  if (field == &TObj::scaleX || field == &TObj::scaleY) part->*field = LimitScale(part->*field);
  TObj* p = part->parent;
  if (p == nullptr) return;
  part->MarkChanged();
  // When the sender is the parent or the part itself, the keyframe is left as it is and the field
  // alone carries the value.
  if (sender != p && sender != part) StoreIntoKeyframe(part, field, key);
  // Shown parts take their connectors along, which drags what hangs on them.
  if (part->anim.runFlags & 0x10) part->UpdateConnectors(sender);
}

// Commit: after the caller changed the field, store without the event, fire, and send the notice.
void CommitNumeric(TObj& part, double TObj::*field, void (TObj::*store)(bool, TObj*), SysVarCode code,
                   TObj* sender, const double* old) {
  // The field already holds the new value, so the old one must come from the caller. Null skips
  // the comparison and goes through with the commit.
  if (old && *old == part.*field) return;
  (part.*store)(false, sender);
  // The event is held back in the store and fired here, so that scripts have run before the notice
  // goes out.
  part.FireEvent(code);
  JournalService().NotifyPropertyChanged(part, code, sender, OldValueOf(old), -1);
}

}  // namespace

// Expects x to be set already and carries it into the keyframe and the connectors. The Store
// methods for y, the scales and the angle work the same way.
void TObj::StoreX(bool fire, TObj* sender) {
  StoreNumeric(this, &TObj::x, &Placement::x, sender);
  if (fire) FireEvent(SysVarCode::X);
}

void TObj::CommitX(TObj* sender, const double* old) {
  CommitNumeric(*this, &TObj::x, &TObj::StoreX, SysVarCode::X, sender, old);
}

void TObj::StoreY(bool fire, TObj* sender) {
  StoreNumeric(this, &TObj::y, &Placement::y, sender);
  if (fire) FireEvent(SysVarCode::Y);
}

void TObj::CommitY(TObj* sender, const double* old) {
  CommitNumeric(*this, &TObj::y, &TObj::StoreY, SysVarCode::Y, sender, old);
}

void TObj::StoreScaleX(bool fire, TObj* sender) {
  StoreNumeric(this, &TObj::scaleX, &Placement::scaleX, sender);
  if (fire) FireEvent(SysVarCode::ScaleX);
}

void TObj::CommitScaleX(TObj* sender, const double* old) {
  CommitNumeric(*this, &TObj::scaleX, &TObj::StoreScaleX, SysVarCode::ScaleX, sender, old);
}

void TObj::StoreScaleY(bool fire, TObj* sender) {
  StoreNumeric(this, &TObj::scaleY, &Placement::scaleY, sender);
  if (fire) FireEvent(SysVarCode::ScaleY);
}

void TObj::CommitScaleY(TObj* sender, const double* old) {
  CommitNumeric(*this, &TObj::scaleY, &TObj::StoreScaleY, SysVarCode::ScaleY, sender, old);
}

void TObj::StoreAngle(bool fire, TObj* sender) {
  StoreNumeric(this, &TObj::angle, &Placement::angle, sender);
  if (fire) FireEvent(SysVarCode::Angle);
}

void TObj::CommitAngle(TObj* sender, const double* old) {
  CommitNumeric(*this, &TObj::angle, &TObj::StoreAngle, SysVarCode::Angle, sender, old);
}

// Sets, stores and fires, but unlike CommitX sends no property notice. The null sender matches
// neither the part nor its parent, so the keyframe is written. The setters below follow the same
// pattern.
void TObj::SetX(double value) {
  if (value == x) return;
  x = value;
  StoreX(true, nullptr);
}

void TObj::SetY(double value) {
  if (value == y) return;
  y = value;
  StoreY(true, nullptr);
}

void TObj::SetScaleX(double value) {
  if (value == scaleX) return;
  scaleX = value;
  StoreScaleX(true, nullptr);
}

void TObj::SetScaleY(double value) {
  if (value == scaleY) return;
  scaleY = value;
  StoreScaleY(true, nullptr);
}

void TObj::SetAngle(double value) {
  if (value == angle) return;
  angle = value;
  StoreAngle(true, nullptr);
}

void TObj::SetAlpha(int32_t value) {
  // A negative value stands for its positive counterpart, so -100 sets 100. The upper limit of 255
  // is applied in StoreAlpha.
  if (value < 0) value = -value;
  if (value == alpha) return;
  alpha = value;
  StoreAlpha(true, nullptr);
}

void TObj::StoreAlpha(bool fire, TObj* sender) {
  if (alpha < 0) alpha = -alpha;
  if (alpha > 255) alpha = 255;
  if (parent) {
    MarkChanged();
    if (sender != parent && sender != this) {
      if (Placement* k = GetPlacement(parent->pageIndex)) {
        Placement* n = parent->pagePos == parent->pageIndex ? nullptr : GetNextPlacement();
        // The same blend as in StoreIntoKeyframe, but the keys are whole numbers: the extra term
        // comes to 0.5 after the division, which makes the cut in AlphaKey round. With d = 0.25, a
        // next key of 200 and a wanted 100, 50.375 / 0.75 = 67.17 gives 67. If the solved key
        // falls outside 0..255, the blend can merely come close.
        const double d = parent->pagePos - parent->pageIndex;
        if (n == nullptr)
          k->alpha = static_cast<int16_t>(alpha);
        else if (d < 0.5)
          k->alpha = AlphaKey((alpha - d * n->alpha + 0.5 * (1 - d)) / (1 - d));
        else
          n->alpha = AlphaKey((alpha - (1 - d) * k->alpha + 0.5 * d) / d);
      }
    }
  }
  if (fire) FireEvent(SysVarCode::Alpha);
}

void TObj::CommitAlpha(TObj* sender, const int32_t* old) {
  if (old && *old == alpha) return;
  StoreAlpha(false, sender);
  FireEvent(SysVarCode::Alpha);
  JournalService().NotifyPropertyChanged(*this, SysVarCode::Alpha, sender, OldValueOf(old), -1);
}

void TObj::SetObjText(const std::string& value) {
  if (value == text) return;
  text = value;
  StoreText(true, nullptr);
}

void TObj::StoreText(bool fire, TObj* sender) {
  if (kind == kindText) {
    MarkChanged();
    const KindHandlers& h = KindTable(kind);
    // The content is replaced when its plain text really differs, so storing the same text again
    // does not disturb it.
    if (kindData && h.GetPlainText && h.GetPlainText(*kindData) != text) {
      if (h.SetText) h.SetText(*kindData, text, 0, sender);
      DialogsService().LoadText(*this);
    }
  } else {
    // Other kinds add the icon flag to those already set, without MarkChanged.
    SetChangeFlags(changeFlags | cfIcon);
  }
  if (fire) FireEvent(SysVarCode::Text);
}

void TObj::CommitText(TObj* sender, const std::string* old) {
  if (old && *old == text) return;
  StoreText(false, sender);
  FireEvent(SysVarCode::Text);
  JournalService().NotifyPropertyChanged(*this, SysVarCode::Text, sender, OldValueOf(old), -1);
}

// --- Scale under the parent ---

double TObj::EffectiveScaleX() const {
  // With relativeScale the stored scale includes the parent's, and this divides it out again. The
  // divisor is the parent's stretch along the part's turned axis: with a parent scale of 2 by 1
  // and a scaleX of 3 the result is 1.5 at angle 0, and 3 after a quarter turn, where the parent's
  // y scale counts. A divisor near zero gives 1e-10 in place of a division.
  if (!relativeScale || parent == nullptr) return scaleX;
  const double b = angle == 0 ? std::fabs(parent->scaleX)
                              : std::hypot(std::fabs(parent->scaleY) * std::sin(-angle),
                                           std::fabs(parent->scaleX) * std::cos(-angle));
  return b < 1e-10 ? 1e-10 : scaleX / b;
}

double TObj::EffectiveScaleY() const {
  if (!relativeScale || parent == nullptr) return scaleY;
  const double b = angle == 0 ? std::fabs(parent->scaleY)
                              : std::hypot(std::fabs(parent->scaleY) * std::cos(-angle),
                                           std::fabs(parent->scaleX) * std::sin(-angle));
  return b < 1e-10 ? 1e-10 : scaleY / b;
}

// Switches how the scale is stored while the effective scale stays the same. Under a parent of
// scale 2 at angle 0, switching on turns a scaleX of 3 into 6, which EffectiveScaleX divides back
// to 3.
void TObj::SetRelativeScale(bool on) {
  if (on == relativeScale) return;
  MarkChanged();
  if (parent == nullptr) {
    relativeScale = on;
    return;
  }
  const double a = -angle;
  const double h = std::hypot(std::cos(a) * parent->scaleX, std::sin(a) * parent->scaleY);
  const double v = std::hypot(std::sin(a) * parent->scaleX, std::cos(a) * parent->scaleY);
  const double fx = on ? h : 1 / h;
  const double fy = on ? v : 1 / v;
  scaleX *= fx;
  scaleY *= fy;
  // The keyframes on the parent's other pages hold scales in the same sense as the field, so they
  // are converted by the same factors.
  for (int32_t i = 0; i < parent->PageCount(); ++i)
    if (Placement* k = GetPlacement(i)) {
      k->scaleX *= fx;
      k->scaleY *= fy;
    }
  // Set before the stores below, so that scripts run by their events already see the new mode. A
  // factor of 1 changes nothing and fires no event.
  relativeScale = on;
  if (h != 1) StoreScaleX(true, nullptr);
  if (v != 1) StoreScaleY(true, nullptr);
}

// --- Z-order ---

int32_t TObj::GetZIndex(int32_t page) const {
  // 0 is the lowest place. It is also the answer for a root and for a part not on that page, so it
  // does not prove that the part is placed there.
  if (parent == nullptr) return 0;
  if (IsCurrentPageArg(page)) page = parent->pageIndex;
  const PlacementList* list = parent->PageList(page);
  if (list == nullptr) return 0;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i]->part == this) return static_cast<int32_t>(i);
  return 0;
}

bool TObj::IsTopmost() const {
  if (parent == nullptr) return false;
  const PlacementList* list = parent->PageList(parent->pageIndex);
  return list && !list->empty() && list->back()->part == this;
}

void TObj::MoveInZOrder(int32_t page, int32_t n, TObj* sender) {
  if (parent == nullptr) return;
  int32_t first = page;
  int32_t last = page;
  // -1 must be tested first: it has all its bits set and would also pass the 0x8000 test, which
  // selects all pages.
  if (page == -1) {
    first = last = static_cast<int32_t>(std::trunc(parent->pagePos));
  } else if (page & 0x8000) {
    first = 0;
    last = parent->PageCount() - 1;
  }
  for (int32_t i = first; i <= last; ++i) {
    // Sent for each page in the range before it is known whether the part lies there or moves, and
    // with n as given, not the limited place.
    JournalService().NotifyTextChanged(*this, SysVarCode::PosZToNet, std::to_string(n), sender, i, "");
    PlacementList* list = parent->PageList(i);
    if (list == nullptr) continue;
    const int32_t to = std::clamp<int32_t>(n, 0, static_cast<int32_t>(list->size()) - 1);
    auto it = std::find_if(list->begin(), list->end(), [&](auto& k) { return k->part == this; });
    if (it == list->end() || it - list->begin() == to) continue;
    std::unique_ptr<Placement> k = std::move(*it);
    // Removed first, so that `to` is the place in the finished list. Moving A to 2 in A, B, C
    // leaves B, C, and inserting at 2 gives B, C, A.
    list->erase(it);
    list->insert(list->begin() + to, std::move(k));
    MarkChanged();
  }
}

// --- Mouse and animation settings ---

namespace {

// Both mouse bytes in one number, as the notices carry them: modes 3 and flags 5 give 773. It must
// be taken before either byte is changed.
int32_t MouseOld(const AnimSettings& a) { return a.mouseModes * 256 + a.dragFlags; }

}  // namespace

void TObj::SetMouseDragMode(uint8_t mode, TObj* sender) {
  if ((anim.dragFlags & 0x0F) == mode) return;
  const int32_t old = MouseOld(anim);
  // The mode fills the lower four bits and the upper ones stay: flags 0x25 with mode 3 become
  // 0x23.
  anim.dragFlags = static_cast<uint8_t>((anim.dragFlags & 0xF0) | (mode & 0x0F));
  JournalService().NotifyPropertyChanged(*this, SysVarCode::MouseActionAndDrag, sender, old, -1);
  MarkChanged();
}

void TObj::SetMouseMode(uint8_t mode, TObj* sender) {
  if ((anim.mouseModes & 0x0F) == mode) return;
  const int32_t old = MouseOld(anim);
  anim.mouseModes = static_cast<uint8_t>((anim.mouseModes & 0xF0) | (mode & 0x0F));
  JournalService().NotifyPropertyChanged(*this, SysVarCode::MouseActionAndDrag, sender, old, -1);
  MarkChanged();
}

void TObj::SetMouseParentMode(uint8_t mode, TObj* sender) {
  if ((anim.mouseModes >> 4) == mode) return;
  const int32_t old = MouseOld(anim);
  // The mode under the parent shares the byte with the part's own mode and sits in the upper four
  // bits, so the lower ones are kept.
  anim.mouseModes = static_cast<uint8_t>((anim.mouseModes & 0x0F) | ((mode & 0x0F) << 4));
  JournalService().NotifyPropertyChanged(*this, SysVarCode::MouseActionAndDrag, sender, old, -1);
  MarkChanged();
}

void TObj::SetMouseJumpPage(int16_t page, TObj* sender) {
  if (anim.mouseJumpPage == page) return;
  const int32_t old = anim.mouseJumpPage;
  anim.mouseJumpPage = page;
  JournalService().NotifyPropertyChanged(*this, SysVarCode::AnimJumpPageNo, sender, old, -1);
}

void TObj::SetAnimFlags(uint8_t dispAnim, uint8_t autoZeroPage, uint8_t loopAnim, uint8_t stepAnim,
                        TObj* sender) {
  if (ModeFlags().player) return;  // the player does not edit animation switches
  AnimSettings& a = anim;
  if (a.dispAnim == dispAnim && a.autoZeroPage == autoZeroPage && a.loopAnim == loopAnim &&
      a.stepAnim == stepAnim)
    return;
  // The four old switches as bits 8, 4, 2 and 1: dispAnim and loopAnim on give 10. They are packed
  // before the new values overwrite them.
  const int32_t old =
      (a.dispAnim != 0) * 8 + (a.autoZeroPage != 0) * 4 + (a.loopAnim != 0) * 2 + (a.stepAnim != 0);
  a.dispAnim = dispAnim;
  a.autoZeroPage = autoZeroPage;
  a.loopAnim = loopAnim;
  a.stepAnim = stepAnim;
  JournalService().NotifyPropertyChanged(*this, SysVarCode::AnimFlages, sender, old, -1);
}

uint8_t TObj::GetMouseMode() const { return anim.mouseModes & 0x0F; }

uint8_t TObj::GetMouseParentMode() const {
  // A root has no parent to act under, so a mode set there gives way to the root's own mode; 0 is
  // returned as it is.
  if (parent == nullptr && (anim.mouseModes >> 4) != 0) return anim.mouseModes & 0x0F;
  return anim.mouseModes >> 4;
}

uint8_t TObj::GetActiveMouseMode() const {
  TObj* held = RunService().HeldPart();
  // While one part is held, the others report no mouse mode.
  if (held && held != this) return 0;
  const int32_t tool = WhiteboardService().BoardTool();
  if (GetMouseMode() == 1 && tool >= 5 && tool <= 10 && anim.animMode == 3 && pageIndex == PageCount() - 1)
    return 0;
  // For a child the whole byte is returned, with the mode under the parent in the upper four bits;
  // a root gives its own mode alone.
  return parent == nullptr ? GetMouseMode() : anim.mouseModes;
}

}  // namespace quillory
