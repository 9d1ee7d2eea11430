// Pages of a part: keyframe look-ups, page positions and their application to the children, page
// attributes (durations, effect words, window modes, page IDs) and the structural page operations.
#include "board/Pages.h"

#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Random.h"
#include "core/Vfile.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Keeps a part's pages: page names with their IDs, the keyframes (placements) that position
// children on each page, and parallel optional lists of durations, effects and IDs. A page
// position is a fraction: its whole part selects the current page, the rest blends each child
// towards its next keyframe. Position changes go through ClampPagePos and then ApplyPagePos, which
// updates the children and recurses into those whose own position moved. Structural operations
// must change the page entries, the attribute lists, the kind's data and the children's jump pages
// together, since all of them are addressed by the same page index.
constexpr double kBeforeEnd = 1e-10;

// A child's page position kept inside its own pages (0 .. count - 1e-10).
double InsideChildPages(double p, const TObj& child) {
  if (p < 0) p = 0;
  // Stopping just short of the count keeps the whole part a valid index: with 3 pages, 3.0 becomes
  // 2.9999999999, which still names page 2.
  if (p >= child.PageCount()) p = child.PageCount() - kBeforeEnd;
  return p;
}

// NaN compares unequal to everything, itself included, so a NaN left in a keyframe would pass the
// range checks and count as a change on each pass.
void ZeroIfNaN(double& v) {
  if (std::isnan(v)) v = 0;
}

// The target index is the entry's final position, counted after the erase: moving 0 to 2 in A B C
// D gives B C A D. An index outside the vector leaves it untouched.
template <class T>
void MoveEntry(std::vector<T>& v, int32_t from, int32_t to) {
  if (from < 0 || to < 0 || from >= static_cast<int32_t>(v.size()) || to >= static_cast<int32_t>(v.size()))
    return;
  T moved = std::move(v[from]);
  v.erase(v.begin() + from);
  v.insert(v.begin() + to, std::move(moved));
}

// An attribute list may be absent or shorter than the page count; a page without an entry has
// nothing to erase.
template <class T>
void EraseEntry(std::optional<std::vector<T>>& v, int32_t i) {
  if (v && i < static_cast<int32_t>(v->size())) v->erase(v->begin() + i);
}

}  // namespace

// An entry reads as ID, tab, name: "12\tIntro" gives 12. Without a tab, with nothing before it, or
// with anything but digits up to it, there is no ID. The result is never negative, so callers can
// use it as an index.
std::optional<int32_t> PageIdOfEntry(const std::string& entry) {
  const size_t tab = entry.find('\t');
  if (tab == std::string::npos || tab == 0) return std::nullopt;
  size_t i = entry[0] == '-' ? 1 : 0;
  if (i >= tab || entry[i] < '0' || entry[i] > '9') return std::nullopt;
  int64_t n = 0;
  // Capping after every digit keeps the 64-bit product from overflowing, however long the run of
  // digits is.
  for (; i < tab && entry[i] >= '0' && entry[i] <= '9'; ++i)
    n = std::min<int64_t>(n * 10 + (entry[i] - '0'), INT32_MAX);
  if (i != tab) return std::nullopt;
  return static_cast<int32_t>(n);
}

// --- Keyframe look-ups ---

PlacementList* TObj::PageList(int32_t page) const {
  // Null covers both an invalid page and a page without keyframes, so callers need one check only.
  if (page < 0 || page >= PageCount()) return nullptr;
  return pages[page].placements.get();
}

// Does not check the page index; the caller must pass an existing page.
PlacementList& TObj::EnsurePageList(int32_t page) {
  auto& list = pages[page].placements;
  if (!list) list = std::make_unique<PlacementList>();
  return *list;
}

// Finds this part's keyframe on a page of the parent. The index found last is remembered per page
// but is only a hint: it is used when that slot still holds this part, otherwise the list is
// searched again. Lists can therefore be reordered or shortened without telling the cache.
Placement* TObj::GetPlacement(int32_t page) {
  if (parent == nullptr) return nullptr;
  PlacementList* list = parent->PageList(page);
  if (list == nullptr) return nullptr;
  // PageList has already rejected negative and too large pages, so the index is valid for the
  // resize.
  if (static_cast<int32_t>(placementIndexCache.size()) <= page) placementIndexCache.resize(page + 1, -1);
  int32_t& cached = placementIndexCache[page];
  if (cached >= 0 && cached < static_cast<int32_t>(list->size()) && (*list)[cached]->part == this)
    return (*list)[cached].get();
  cached = -1;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i]->part == this) {
      cached = static_cast<int32_t>(i);
      return (*list)[i].get();
    }
  return nullptr;
}

// Gives, for each keyframe on the page, the index of the first keyframe of the same child: a list
// holding A, B, A yields 0, 1, 0. The children's index caches serve as the memory of the walk,
// which avoids searching the list for each entry and leaves the caches pointing at first
// keyframes.
std::vector<int32_t> TObj::FirstPlacementIndices(int32_t page) {
  std::vector<int32_t> first;
  const PlacementList* list = PageList(page);
  if (list == nullptr) return first;
  first.reserve(list->size());
  for (size_t k = 0; k < list->size(); ++k) {
    TObj* child = (*list)[k]->part;
    if (child == nullptr) {
      first.push_back(static_cast<int32_t>(k));
      continue;
    }
    // A remembered index before k that still holds the child is its first keyframe, met earlier in
    // this walk; any other is stale, and k is the first.
    std::vector<int32_t>& cache = child->placementIndexCache;
    if (static_cast<int32_t>(cache.size()) <= page) cache.resize(page + 1, -1);
    int32_t& cached = cache[page];
    const bool metBefore = cached >= 0 && static_cast<size_t>(cached) < k && (*list)[cached]->part == child;
    if (!metBefore) cached = static_cast<int32_t>(k);
    first.push_back(cached);
  }
  return first;
}

// The keyframe to blend towards: on the parent's target page if that is a valid page other than
// the current one, otherwise on the following page, wrapping from the last to page 0. Null means
// the part is missing there.
Placement* TObj::GetNextPlacement() {
  if (parent == nullptr) return nullptr;
  const TObj& p = *parent;
  int32_t t = p.anim.targetPage;
  if (t == p.pageIndex || t < 0 || t >= p.PageCount()) {
    t = p.pageIndex + 1;
    if (t >= p.PageCount()) t = 0;
  }
  return GetPlacement(t);
}

Placement* TObj::GetNextPlacementAt(double parentPos) {
  if (parent == nullptr) return nullptr;
  const TObj& p = *parent;
  const int32_t whole = static_cast<int32_t>(std::trunc(parentPos));
  int32_t t = p.anim.targetPage;
  if (whole != pageIndex || t < 0 || t >= p.PageCount()) {
    t = whole + 1;
    if (t >= p.PageCount()) t = 0;
  }
  return GetPlacement(t);
}

// Exactly on a page, or without a target, the answer is the following page, wrapped at the end.
// Only between two pages does the target page count. Taking at least 1 for the count keeps the
// modulo from dividing by zero.
int32_t TObj::GetNextPage() const {
  const int32_t count = std::max(1, PageCount());
  if (pagePos - std::trunc(pagePos) <= kBeforeEnd || anim.targetPage < 0) return (pageIndex + 1) % count;
  return anim.targetPage % count;
}

// Descends only through the keyframes of each part's current page, so a part counts when every
// ancestor below this one is on its parent's current page too.
bool TObj::IsOnCurrentPages(const TObj* part) const {
  if (part == this) return true;
  if (const PlacementList* list = PageList(pageIndex))
    for (auto& k : *list)
      if (k->part->IsOnCurrentPages(part)) return true;
  return false;
}

// Answers the question for a position that need not be the current one. For each child that is, or
// contains, the part sought, the child's own page position at that moment is worked out from the
// keyframes and the search goes on inside it. Nothing is applied to the parts.
bool TObj::IsVisibleAtPagePos(const TObj* part, double pos) {
  if (part == this) return true;
  if (pos < 0 || pos >= PageCount()) return false;
  const int32_t page = static_cast<int32_t>(std::trunc(pos));
  PlacementList* list = PageList(page);
  if (list == nullptr) return false;
  const double g = pos - page;
  for (size_t j = 0; j < list->size(); ++j) {
    Placement& k = *(*list)[j];
    TObj* child = k.part;
    if (!child->IsSelfOrAncestorOf(part)) continue;
    double p = k.pagePos;
    if (g >= kBeforeEnd)
      if (Placement* n = child->GetNextPlacementAt(pos)) p = (1 - g) * k.pagePos + g * n->pagePos;
    if (p < 0) p = 0;
    if (p >= child->PageCount()) p = child->PageCount() - 1;
    if (child->IsVisibleAtPagePos(part, p)) return true;
  }
  return false;
}

// With a page given, tells whether the parent has a keyframe of this part on some other page. With
// -1, tells whether there are keyframes on at least two pages: the first one found only replaces
// the -1, the second returns true.
bool TObj::IsOnOtherPage(int32_t page) const {
  if (parent == nullptr) return false;
  // GetPlacement refreshes its index cache and so is not const, though the answer changes nothing
  // else.
  TObj& self = const_cast<TObj&>(*this);
  for (int32_t i = 0; i < parent->PageCount(); ++i) {
    if (i == page || self.GetPlacement(i) == nullptr) continue;
    if (page != -1) return true;
    page = 0;
  }
  return false;
}

// The reverse of applying a page: what the children show now is written into the page's keyframes.
void TObj::CapturePlacements(int32_t page) {
  PlacementList* list = PageList(page);
  if (list == nullptr) return;
  for (auto& k : *list) k->part->StoreShownState(*k);
}

void TObj::StoreShownState(Placement& k) const {
  k.alpha = static_cast<int16_t>(alpha);
  k.x = x;
  k.y = y;
  k.scaleX = EffectiveScaleX();
  k.scaleY = EffectiveScaleY();
  k.angle = angle;
  k.pagePos = pagePos;
}

Placement& TObj::KeepShownPlacement(int32_t page) {
  Placement& k = EnsurePlacement(page);
  StoreShownState(k);
  return k;
}

// Searches from the current page onwards and wraps round, so the nearest page ahead wins and the
// current one comes first. Only direct keyframes count, not parts nested deeper. If no page holds
// the part, the position stays as it is.
void TObj::ShowPageOfPart(const TObj* part) {
  const int32_t count = PageCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t page = (i + pageIndex) % count;
    const PlacementList* list = PageList(page);
    if (list && std::any_of(list->begin(), list->end(), [&](auto& k) { return k->part == part; })) {
      SetPagePos(page);
      return;
    }
  }
}

// --- Page positions ---

double TObj::ClampPagePos(double pos) {
  const int32_t count = PageCount();
  if (!(pos >= 0)) pos = 0;  // a position that is no number too: it would name no page
  if (anim.animMode == 1) {
    if (pos >= count) pos = count - kBeforeEnd;
  } else if (pos > count - 1) {
    pos = count - 1;
  }
  if (anim.stepAnim) pos = std::floor(pos);
  // A current page left beyond the end is brought back here, before it can be used as an index.
  if (pageIndex >= count) pageIndex = static_cast<int32_t>(pos);
  return pos;
}

// Moves without a sender and without a journal notice; the events are fired by ApplyPagePos in
// mode 1. Use GoToPagePos where the journal has to be told of the change.
void TObj::SetPagePos(double pos) {
  const double p = ClampPagePos(pos);
  if (p == pagePos) return;
  pagePos = p;
  anim.animPos = p;
  ApplyPagePos(1, nullptr);
}

// The new target page must be in place before the commit, because the children are blended towards
// it. The old position and old target travel along as the old value for the journal.
void TObj::GoToPagePos(TObj* sender, int32_t targetPage, double pos) {
  const double p = ClampPagePos(pos);
  if (p == pagePos) return;
  const double oldPos = pagePos;
  const int32_t oldTarget = anim.targetPage;
  anim.targetPage = targetPage;
  pagePos = p;
  anim.animPos = p;
  CommitPagePos(sender, &oldPos, oldTarget);
}

// Sets the number only: children, keyframes and current page index stay behind until the caller
// applies the position.
void TObj::StorePagePos(double pos) { pagePos = ClampPagePos(pos); }

// Publishes a position that has already been stored. The children are applied in mode 0, which
// leaves this part's own events to this method, so each fires once here. Without an old position
// the change counts as real and the page name event fires as well.
void TObj::CommitPagePos(TObj* sender, const double* oldPos, int32_t oldTarget) {
  if (oldPos && *oldPos == pagePos) return;
  if (ShellService().DocumentRoot() == this) ShellService().InvalidateBoard();
  ApplyPagePos(0, sender);
  FireEvent(SysVarCode::PagePos);
  // The index was updated by ApplyPagePos, so this compares the old page with the new one and must
  // come after it.
  if (!oldPos || static_cast<int32_t>(std::trunc(*oldPos)) != pageIndex) FireEvent(SysVarCode::PageName);
  const OldValue old = oldPos ? OldValue(OldPagePos{*oldPos, static_cast<double>(oldTarget)}) : OldValue();
  JournalService().NotifyPropertyChanged(*this, SysVarCode::PageUID, sender, old, -1);
}

void TObj::CommitPageName(TObj* sender, const std::string* oldName) {
  if (oldName && GetPageName(pageIndex) == *oldName) return;
  ApplyPagePos(0, sender);
  FireEvent(SysVarCode::PageName);
  JournalService().NotifyPropertyChanged(*this, SysVarCode::PageName, sender, OldValueOf(oldName), -1);
}

// Keeps this part's keyframe in the parent in line with its own page position; between two parent
// pages the nearer keyframe is solved.
void TObj::WriteBackPagePos(TObj* sender) {
  // When the parent is the sender, the position has just been taken from these keyframes; writing
  // it back would let rounding alter them.
  if (parent == nullptr || sender == parent) return;
  Placement* k = GetPlacement(parent->pageIndex);
  if (k == nullptr) return;
  k->targetPage = static_cast<int16_t>(anim.targetPage);
  if (parent->pagePos == parent->pageIndex) {
    k->pagePos = pagePos;
    return;
  }
  // Inverts the blend (1 - f) * k + f * n for one keyframe. With f = 0.25, a next keyframe at 4
  // and a shown position of 2.5, k becomes (2.5 - 1) / 0.75 = 2. Solving for the nearer keyframe
  // keeps the divisor at 0.5 or more, so it never comes near zero.
  const double f = parent->pagePos - parent->pageIndex;
  Placement* n = GetNextPlacement();
  if (n == nullptr)
    k->pagePos = pagePos;
  else if (f < 0.5)
    k->pagePos = (pagePos - n->pagePos * f) / (1 - f);
  else
    n->pagePos = (pagePos - k->pagePos * (1 - f)) / f;
}

// Decides whether going to a page means this part itself must be marked changed. It compares with
// the old pageIndex and must therefore run before ApplyPagePos overwrites that. For tables it is
// more than a question, since the kind's Changed hook is called on the way.
bool TObj::PageChangeNeedsMark(int32_t newIndex) {
  if (GetPageEffect() != 0) return true;
  const int32_t count = PageCount();
  const auto sameNext = KindTable(kind).IsNextPageSame;
  // Two neighbours need no mark only if the kind reports the next page as the same and both window
  // modes agree. Without kind data or hook they count as different.
  auto differs = [&](int32_t a, int32_t b) {
    const bool same = kindData && sameNext && sameNext(*kindData, a);
    return !same || GetPageWindowMode(a) != GetPageWindowMode(b);
  };
  if (IsPictureKind(kind) && count > 0) {
    // A step back is tested from the lower neighbour, as the hook compares a page with its
    // successor. With 4 pages, going from 3 to 0 and from 0 to 3 both ask about page 3.
    if (newIndex == (pageIndex + 1) % count) return differs(pageIndex, newIndex);
    if ((newIndex + 1) % count == pageIndex) return differs(newIndex, pageIndex);
  }
  if (static_cast<int32_t>(std::trunc(pagePos)) == pageIndex) return false;
  switch (kind) {
    case kindTable:
      if (kindData)
        if (auto changed = KindTable(kind).Changed) changed(*kindData, nullptr, 0);
      return true;
    case kindPicture:
    case kindStoredPicture:
    case kindFigure:
    case kindSound:
    case kindMidi:
    case kindRecording:
    case kindText:
      return true;
    default:
      return false;
  }
}

// Makes the stored pagePos take effect. Mode 0 marks changes but leaves this part's events to the
// caller, mode 1 marks and fires, mode 2 fires without marking. The keyframe in the parent is
// brought in line first, then the children follow, and only then do the run engine, the kind and
// the events learn of the page change, so they find the children already in place.
void TObj::ApplyPagePos(int32_t mode, TObj* sender) {
  WriteBackPagePos(sender);
  const int32_t oldIndex = pageIndex;
  const int32_t i = static_cast<int32_t>(std::floor(pagePos));
  const bool pageChanged = i != pageIndex;
  if (mode != 2 && PageChangeNeedsMark(i)) MarkChanged();
  pageIndex = i;
  const double f = pagePos - i;
  if (PlacementList* list = PageList(i)) ApplyChildren(*list, f, pageChanged, mode);
  if (pageChanged) {
    MarkEnteringAndLeaving(PageList(oldIndex), PageList(i));
    if (RunService().RunningRoot() == this && sender && sender == NetService().ReceivePart())
      RunService().SetActivePart(nullptr);
    RunService().PageChanged(*this, oldIndex);
    TellKindPageChanged(sender);
  } else if (kind == kindExecution && PageCount() == 1) {
    TellKindPageChanged(sender);
  }
  if (mode != 0) {
    FireEvent(SysVarCode::PagePos);
    if (pageChanged) FireEvent(SysVarCode::PageName);
  }
}

namespace {

// Direct pass: a child on a page just reached, or exactly on a page, takes its keyframe's values.
void TakeKeyframe(TObj& c, Placement& k) {
  uint8_t m = 0;
  if (c.x != k.x) c.x = k.x, m |= 0x01;
  if (c.y != k.y) c.y = k.y, m |= 0x02;
  if (c.alpha != k.alpha) c.alpha = k.alpha, m |= 0x04;
  if (c.scaleX != k.scaleX) c.scaleX = k.scaleX, m |= 0x08;
  if (c.scaleY != k.scaleY) c.scaleY = k.scaleY, m |= 0x10;
  if (c.angle != k.angle) c.angle = k.angle, m |= 0x20;
  // The repair goes into the keyframe itself, so later passes and interpolations find a number.
  ZeroIfNaN(k.pagePos);
  const double p = InsideChildPages(k.pagePos, c);
  // A child that is playing or in a transition moves through its pages by itself; the keyframe
  // must not pull it back.
  if (c.pagePos != p && !c.anim.playing && !c.anim.transitionState) c.pagePos = p, m |= 0x40;
  c.changeMask |= m;
}

// Interpolation pass: only the properties whose two keyframes differ are touched. The angle is a plain
// number of radians.
void Interpolate(TObj& c, Placement& k, Placement& n, double f) {
  uint8_t m = 0;
  auto blend = [&](double TObj::*field, double Placement::*key, uint8_t bit) {
    // A property with equal keyframes is left alone, even if the child now shows another value; it
    // is the direct pass on reaching the page that brings it to the keyframe.
    if (k.*key == n.*key) return;
    const double v = (1 - f) * (k.*key) + f * (n.*key);
    if (c.*field != v) c.*field = v, m |= bit;
  };
  blend(&TObj::x, &Placement::x, 0x01);
  blend(&TObj::y, &Placement::y, 0x02);
  blend(&TObj::scaleX, &Placement::scaleX, 0x08);
  blend(&TObj::scaleY, &Placement::scaleY, 0x10);
  blend(&TObj::angle, &Placement::angle, 0x20);
  if (k.alpha != n.alpha) {
    // Adding 0.5 before cutting off rounds to the nearest whole alpha: from 100 to 201 at f = 0.25
    // the sum is 125.25, plus 0.5 is 125.75, giving 125.
    const int32_t a = static_cast<int32_t>(std::trunc((1 - f) * k.alpha + f * n.alpha + 0.5));
    if (c.alpha != a) c.alpha = a, m |= 0x04;
  }
  ZeroIfNaN(k.pagePos);
  ZeroIfNaN(n.pagePos);
  if (k.pagePos != n.pagePos) {
    // A child with step animation holds its first keyframe's page until the parent reaches the
    // next page.
    const double p = InsideChildPages(c.anim.stepAnim ? k.pagePos : (1 - f) * k.pagePos + f * n.pagePos, c);
    if (c.pagePos != p && !c.anim.playing && !c.anim.transitionState) {
      // Crossing a whole number means another page of the child, which needs the page name event
      // besides the position event.
      if (std::trunc(c.pagePos) != std::trunc(p)) m |= 0x80;
      c.pagePos = p;
      m |= 0x40;
    }
  }
  c.changeMask |= m;
}

// Links one bit of a child's changeMask to the property it stands for; TakeKeyframe and
// Interpolate set these bits.
struct MaskEvent {
  uint8_t bit;
  SysVarCode code;
};

// Change-mask bits in the order their recorders are told, and in the order their events fire.
constexpr MaskEvent kRecorderOrder[] = {{0x01, SysVarCode::X},      {0x02, SysVarCode::Y},
                                        {0x04, SysVarCode::Alpha},  {0x08, SysVarCode::ScaleX},
                                        {0x10, SysVarCode::ScaleY}, {0x20, SysVarCode::Angle},
                                        {0x40, SysVarCode::PagePos}};
// Unlike the recorder table, this one includes 0x80, so a page name change is fired as an event
// but not handed to the recorders.
constexpr MaskEvent kEventOrder[] = {{0x01, SysVarCode::X},       {0x02, SysVarCode::Y},
                                     {0x04, SysVarCode::Alpha},   {0x08, SysVarCode::ScaleX},
                                     {0x10, SysVarCode::ScaleY},  {0x20, SysVarCode::Angle},
                                     {0x40, SysVarCode::PagePos}, {0x80, SysVarCode::PageName}};

}  // namespace

// Works in two phases: first all children get their new values and collect change bits, then
// marks, recorders and events follow child by child. A script run by an event therefore sees the
// whole page in its new state, not half of it.
void TObj::ApplyChildren(PlacementList& list, double f, bool pageChanged, int32_t mode) {
  for (auto& k : list) k->part->changeMask = 0;
  // After a page change between two pages both passes run, this one first: it supplies the
  // properties with equal keyframes, which Interpolate skips.
  if (f == 0 || pageChanged)
    for (auto& k : list) TakeKeyframe(*k->part, *k);
  // A child without a keyframe on the next page is not blended and keeps its values.
  if (f != 0)
    for (auto& k : list)
      if (Placement* n = k->part->GetNextPlacement()) Interpolate(*k->part, *k, *n, f);
  const bool record = f != 0 && ShellService().DocumentRoot() == this && JournalService().IsRecording();
  const int32_t page = pageIndex;
  // Scripts run by the events may change this page's list, so it is fetched anew for every child.
  for (size_t j = 0;; ++j) {
    PlacementList* current = PageList(page);
    if (current == nullptr || j >= current->size()) break;
    TObj& c = *(*current)[j]->part;
    // Copied before anything fires, because an event may apply the page again and reset the
    // child's mask.
    const uint8_t m = c.changeMask;
    if (m == 0) continue;
    if (record)
      for (const MaskEvent& e : kRecorderOrder)
        if (m & e.bit) JournalService().NotifyRecorders(c, e.code);
    if (mode != 2) c.MarkChanged();
    for (const MaskEvent& e : kEventOrder)
      if (m & e.bit) c.FireEvent(e.code);
    // Passing this part as sender stops the child from writing its position back into the keyframe
    // it came from. Mode 2 is handed down, so nothing deeper is marked either.
    if (m & 0x40) c.ApplyPagePos(mode == 2 ? 2 : 1, this);
  }
}

// Marks only the parts whose presence changes. With A and B on the old page and B and C on the new
// one, C still has pageMark 0 and is marked as entering, B is cleared as staying, and A keeps its
// 1 and is marked as leaving. All marks end at 0, which the next call relies on.
void TObj::MarkEnteringAndLeaving(PlacementList* oldList, PlacementList* newList) {
  if (oldList)
    for (auto& k : *oldList) k->part->pageMark = 1;
  if (newList) {
    for (auto& k : *newList)
      if (k->part->pageMark == 0) k->part->MarkChanged();
    for (auto& k : *newList) k->part->pageMark = 0;
  }
  if (oldList)
    for (auto& k : *oldList)
      if (k->part->pageMark == 1) {
        k->part->MarkChanged();
        k->part->pageMark = 0;
      }
}

void TObj::TellKindPageChanged(TObj* sender) {
  switch (kind) {
    case kindRecording:
    case kindSound:
    case kindMidi:
    case kindTable:
    case kindExecution:
      if (kindData)
        if (auto hook = KindTable(kind).PageChanged) hook(*kindData, sender);
      break;
    default:
      break;
  }
}

// Brings this one part to what its keyframes say at the parent's current position, where
// ApplyChildren handles a whole page. Each changed property goes through its own commit with the
// sender.
void TObj::ApplyPlacement(TObj* sender) {
  if (parent == nullptr) return;
  Placement* k = GetPlacement(parent->pageIndex);
  if (k == nullptr) return;
  const double f = parent->pagePos - parent->pageIndex;
  Placement* n = f != 0 ? GetNextPlacement() : nullptr;
  ZeroIfNaN(k->pagePos);
  // All results are worked out in locals before the first commit. Commits can fire events and
  // write to keyframes, so the keyframe pointers are not used again once they start.
  double nx = k->x, ny = k->y, nsx = k->scaleX, nsy = k->scaleY, na = k->angle, np = k->pagePos;
  int32_t nalpha = k->alpha;
  if (n) {
    ZeroIfNaN(n->pagePos);
    nx = (1 - f) * k->x + f * n->x;
    ny = (1 - f) * k->y + f * n->y;
    nsx = (1 - f) * k->scaleX + f * n->scaleX;
    nsy = (1 - f) * k->scaleY + f * n->scaleY;
    na = (1 - f) * k->angle + f * n->angle;
    nalpha = static_cast<int32_t>(std::trunc((1 - f) * k->alpha + f * n->alpha + 0.5));
    np = anim.stepAnim ? k->pagePos : (1 - f) * k->pagePos + f * n->pagePos;
  } else if (f != 0) {
    // A part missing on the next page fades out.
    nalpha = static_cast<int32_t>(std::trunc(k->alpha * (1 - f) + 0.5));
  }
  np = InsideChildPages(np, *this);
  if (x != nx) x = nx, CommitX(sender, nullptr);
  if (y != ny) y = ny, CommitY(sender, nullptr);
  if (alpha != nalpha) alpha = nalpha, CommitAlpha(sender, nullptr);
  if (scaleX != nsx) scaleX = nsx, CommitScaleX(sender, nullptr);
  if (scaleY != nsy) scaleY = nsy, CommitScaleY(sender, nullptr);
  if (angle != na) angle = na, CommitAngle(sender, nullptr);
  if (pagePos != np) pagePos = np, CommitPagePos(sender, nullptr, anim.targetPage);
}

// --- The attribute lists ---

namespace {

// Reading never creates or extends a list; an absent list, a short one and an invalid page all
// give the fallback.
template <class T>
T EntryOr(const std::optional<std::vector<T>>& list, int32_t page, T fallback) {
  if (!list || page < 0 || page >= static_cast<int32_t>(list->size())) return fallback;
  return (*list)[page];
}

// Creates a missing list only. An existing one keeps its length, so callers that index up to the
// page count extend it with FillUp first.
template <class T>
std::vector<T>& Ensure(std::optional<std::vector<T>>& list, int32_t count, T fill) {
  if (!list) list.emplace(count, fill);
  return *list;
}

// The counterpart to Ensure: lengthens an existing short list and leaves an absent one absent.
template <class T>
void FillUp(std::optional<std::vector<T>>& list, int32_t count, T fill) {
  if (list && static_cast<int32_t>(list->size()) < count) list->resize(count, fill);
}

// An index past the end of a short list appends instead of running off the end.
template <class T>
void InsertEntry(std::optional<std::vector<T>>& list, int32_t index, T value) {
  if (list) list->insert(list->begin() + std::min<size_t>(index, list->size()), value);
}

}  // namespace

int32_t PageAttributes::DurationAt(int32_t page, int32_t fallback) const {
  return EntryOr(pageDurations, page, fallback);
}

uint32_t PageAttributes::EffectAt(int32_t page, uint32_t fallback) const {
  return EntryOr(pageEffects, page, fallback);
}

std::vector<int32_t>& PageAttributes::EnsureDurations(int32_t count, int32_t fill) {
  return Ensure(pageDurations, count, fill);
}

std::vector<uint32_t>& PageAttributes::EnsureEffects(int32_t count, uint32_t fill) {
  return Ensure(pageEffects, count, fill);
}

void PageAttributes::FillDurations(int32_t count, int32_t fill) { FillUp(pageDurations, count, fill); }

void PageAttributes::FillEffects(int32_t count, uint32_t fill) { FillUp(pageEffects, count, fill); }

// Requires pageIds to exist; FindPageById sees to that. The last hit is remembered but checked
// against the list before use, since moving or deleting pages shifts the indices. kNoPageId means
// not found.
int32_t PageAttributes::FindId(int32_t id) {
  const std::vector<int32_t>& ids = *pageIds;
  if (id == pageIdCacheId && pageIdCacheIndex >= 0 && pageIdCacheIndex < static_cast<int32_t>(ids.size()) &&
      ids[pageIdCacheIndex] == id)
    return pageIdCacheIndex;
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return kNoPageId;
  pageIdCacheId = id;
  pageIdCacheIndex = static_cast<int32_t>(it - ids.begin());
  return pageIdCacheIndex;
}

// Each station draws from its own block of 1000, so two stations never hand out the same ID.
// Station 2 with 3 pages tries 2003 first, then 2004 and so on, wrapping within the block to 2000.
// With the whole block taken the result is kNoPageId.
int32_t PageAttributes::FreeId(int32_t count, int32_t station) const {
  for (int32_t k = 0; k < 1000; ++k) {
    const int32_t id = (count + k) % 1000 + station * 1000;
    if (!pageIds || std::find(pageIds->begin(), pageIds->end(), id) == pageIds->end()) return id;
  }
  return kNoPageId;
}

// Lists that do not exist stay absent; their pages go on using the fallback values.
void PageAttributes::InsertPage(int32_t index, int32_t id, int32_t duration, uint32_t effect) {
  InsertEntry(pageIds, index, id);
  InsertEntry(pageDurations, index, duration);
  InsertEntry(pageEffects, index, effect);
}

void PageAttributes::ErasePage(int32_t index) {
  EraseEntry(pageIds, index);
  EraseEntry(pageDurations, index);
  EraseEntry(pageEffects, index);
}

void PageAttributes::MovePage(int32_t from, int32_t to) {
  if (pageIds) MoveEntry(*pageIds, from, to);
  if (pageDurations) MoveEntry(*pageDurations, from, to);
  if (pageEffects) MoveEntry(*pageEffects, from, to);
}

// --- Display times ---

int32_t TObj::GetPageDuration(int32_t page) {
  // Two defaults apply: pages missing from an existing list are filled with 1000, while without a
  // list every page uses anim.pageTime.
  pageAttributes.FillDurations(PageCount(), 1000);
  return pageAttributes.DurationAt(page, anim.pageTime);
}

int32_t TObj::GetCurrentPageDuration() { return GetPageDuration(pageIndex); }

void TObj::SetPageDuration(int32_t page, int32_t ms) {
  if (page < 0 || page >= PageCount()) return;
  // Extending comes before creating: together they guarantee an entry for each page, whether the
  // list was short or absent, so indexing by page is valid.
  pageAttributes.FillDurations(PageCount(), 1000);
  std::vector<int32_t>& durations = pageAttributes.EnsureDurations(PageCount(), anim.pageTime);
  if (durations[page] == ms) return;
  MarkChanged();
  durations[page] = ms;
}

// Lengthens each page's time to the longest recording on it, with a minimum of 10; longer times
// stay. A page of 1000 with recordings of 2500 and 4000 gets 4000. The old times go to saved, one
// per page, for RestorePageDurations.
void TObj::ExtendPageDurationsForRecords(std::vector<int32_t>& saved) {
  pageAttributes.FillDurations(PageCount(), anim.pageTime);
  std::vector<int32_t>& durations = pageAttributes.EnsureDurations(PageCount(), anim.pageTime);
  saved.assign(durations.begin(), durations.begin() + PageCount());
  const auto playingTime = KindTable(kindRecording).GetPlayingTime;
  for (int32_t i = 0; i < PageCount(); ++i) {
    int32_t t = 10;
    if (const PlacementList* list = PageList(i))
      for (auto& k : *list) {
        const TObj& c = *k->part;
        // Recordings whose keyframe has a negative scale do not count towards the time.
        if (c.kind == kindRecording && k->scaleX >= 0 && k->scaleY >= 0 && c.kindData && playingTime)
          t = std::max(t, playingTime(*c.kindData));
      }
    if (durations[i] < t) durations[i] = t;
  }
}

void TObj::RestorePageDurations(const std::vector<int32_t>& saved) {
  // Saved times of another length belong to a different set of pages and can no longer be matched,
  // so they are dropped.
  if (!pageAttributes.pageDurations || static_cast<int32_t>(saved.size()) != PageCount()) return;
  pageAttributes.FillDurations(PageCount(), 1000);
  std::copy(saved.begin(), saved.end(), pageAttributes.pageDurations->begin());
}

double TObj::GetTransitionProgress() const {
  const uint32_t t = EffectTransitionTime(GetPageEffectWord());
  const double f = pagePos - pageIndex;
  const int32_t d = pageAttributes.DurationAt(pageIndex, anim.pageTime);
  // The transition time counts in steps of 250 ms and takes up the end of the page's display time.
  // With t = 4 and d = 4000 the share s is 0.25: progress is 0 up to f = 0.75, 0.5 at f = 0.875
  // and 1 at the end. For 0 and for 16 upwards the transition spans the whole page.
  if (t == 0 || t >= 16) return f;
  // Without a display time there is nothing to divide by, and the transition stays at its start.
  if (d <= 0) return 0;
  const double s = std::min(1.0, t * 250.0 / d);
  return std::max(0.0, (f - (1 - s)) / s);
}

// --- Effect words and window modes ---

uint32_t TObj::GetPageEffectWord() const { return GetPageEffectWordAt(-1); }

uint32_t TObj::GetPageEffectWordAt(int32_t page) const {
  return pageAttributes.EffectAt(page == -1 ? pageIndex : page, anim.defaultEffect);
}

// Changes one page's effect word and journals the old one; -1 means the current page. A single
// page without a list keeps its word in anim.defaultEffect, so no list is made for it.
void TObj::SetPageEffect(uint32_t word, TObj* sender, int32_t page) {
  if (page == -1) page = pageIndex;
  if (!pageAttributes.pageEffects && PageCount() == 1) {
    const uint32_t old = anim.defaultEffect;
    if (word == old) return;
    anim.defaultEffect = word;
    JournalService().NotifyPropertyChanged(*this, SysVarCode::AnimEffectData, sender, old, page);
    return;
  }
  std::vector<uint32_t>& effects = pageAttributes.EnsureEffects(PageCount(), anim.defaultEffect);
  if (page < 0 || page >= static_cast<int32_t>(effects.size())) return;
  const uint32_t old = effects[page];
  if (word == old) return;
  effects[page] = word;
  JournalService().NotifyPropertyChanged(*this, SysVarCode::AnimEffectData, sender, old, page);
}

// Stores the word without telling the journal and marks the part changed instead. For a single
// page the default takes the word and the list is dropped, as EffectAt would otherwise still
// prefer the list's entry.
void TObj::StorePageEffect(int32_t page, uint32_t word) {
  if (page < 0 || page >= PageCount()) return;
  if (PageCount() == 1) {
    if (word != anim.defaultEffect) {
      anim.defaultEffect = word;
      MarkChanged();
    }
    pageAttributes.pageEffects.reset();
    return;
  }
  pageAttributes.FillEffects(PageCount(), 0);
  std::vector<uint32_t>& effects = pageAttributes.EnsureEffects(PageCount(), anim.defaultEffect);
  if (effects[page] == word) return;
  MarkChanged();
  effects[page] = word;
}

// The effect that really applies to the current page: 0 for kinds without page effects, otherwise
// the effect word. Effect kind 4 needs a picture kind with several pages and is dropped where the
// next page is the same.
uint32_t TObj::GetPageEffect() const {
  if (!IsPictureKind(kind) && kind != kindText && kind != kindTable && kind != kindMetafile) return 0;
  const uint32_t w = GetPageEffectWord();
  switch (EffectKind(w)) {
    case 0:
      return 0;
    case 4: {
      if (!IsPictureKind(kind) || PageCount() <= 1) return 0;
      const auto sameNext = KindTable(kind).IsNextPageSame;
      const bool same = kindData && sameNext && sameNext(*kindData, pageIndex);
      return same ? 0 : w;
    }
    default:
      return w;
  }
}

int32_t TObj::GetPageWindowMode(int32_t page) const {
  // The player never shares a board, so it reads the modes as they are.
  if (!ModeFlags().player && NetService().IsJoined()) return 0;
  return GetPageWindowModeRaw(page);
}

int32_t TObj::GetPageWindowModeRaw(int32_t page) const { return EffectWindowMode(GetPageEffectWordAt(page)); }

void TObj::SetPageWindowMode(int32_t mode, TObj* sender) {
  uint32_t w = GetPageEffectWord();
  // The list is created before SetPageEffect runs, so even with a single page the mode lands in
  // that page's entry and not in anim.defaultEffect.
  if (pageAttributes.pageEffects)
    w = pageAttributes.EffectAt(pageIndex, w);
  else
    pageAttributes.EnsureEffects(PageCount(), w);
  SetPageEffect(WithWindowMode(w, mode), sender, -1);
}

// --- Animation timing ---

int32_t TObj::GetRandomWaitTime() const {
  const int32_t lo = anim.animMinWaitMs;
  const int32_t hi = anim.animMaxWaitMs;
  if (hi <= lo) return lo;
  // Both limits can be drawn: from 200 to 500 there are 301 values, hence the + 1. Subtracting in
  // 64 bits avoids overflow when the limits lie far apart.
  return lo + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(int64_t{hi} - lo) + 1u));
}

void TObj::SetLoopCount(int32_t count) {
  if (count == anim.loopCount) return;
  anim.loopCount = static_cast<uint8_t>(count);
  // An animation already running starts its countdown afresh from the new count; a stopped one is
  // left alone.
  if (anim.playing) anim.loopsLeft = static_cast<int16_t>(count > 0 ? count : 0);
}

// --- Page IDs ---

void TObj::RebuildPageIds() {
  std::optional<std::vector<int32_t>>& pageIds = pageAttributes.pageIds;
  if (pages.empty()) {
    pageIds.reset();
    return;
  }
  pageIds.emplace();
  std::vector<bool> inUse;
  auto use = [&](int32_t id) {
    if (static_cast<size_t>(id) >= inUse.size()) inUse.resize(id + 1, false);
    inUse[id] = true;
  };
  auto used = [&](int32_t id) { return static_cast<size_t>(id) < inUse.size() && inUse[id]; };
  // Repairs wait until all pages are read; otherwise a new number could take an ID that a later
  // page rightly holds.
  std::vector<int32_t> repair;
  for (int32_t i = 0; i < PageCount(); ++i) {
    const std::optional<int32_t> id = PageIdOfEntry(pages[i].text);
    if (id && *id < kNoPageId && !used(*id))
      use(*id);
    else
      repair.push_back(i);
    pageIds->push_back(id.value_or(0));
  }
  // The search never goes back, because a number once in use is not released during the rebuild.
  int32_t n = 0;
  for (int32_t i : repair) {
    while (used(n)) ++n;
    use(n);
    pages[i].text = std::to_string(n) + "\t" + TrimmedText(pages[i].text);
    (*pageIds)[i] = n;
  }
}

// Goes down the whole tree, so afterwards every part below with pages has its ID list.
void TObj::EnsurePageIds() {
  if (!pageAttributes.pageIds) RebuildPageIds();
  for (auto& c : children) c->EnsurePageIds();
}

int32_t TObj::GetPageId(int32_t page) {
  if (!pageAttributes.pageIds) RebuildPageIds();
  std::optional<std::vector<int32_t>>& pageIds = pageAttributes.pageIds;
  if (!pageIds || page < 0 || page >= static_cast<int32_t>(pageIds->size())) return kNoPageId;
  const int32_t id = (*pageIds)[page];
  // An entry at or above kNoPageId is no usable ID and is replaced in the list on first request;
  // the page's text is not touched here.
  if (id < kNoPageId) return id;
  const int32_t fresh = NewPageId();
  (*pageIds)[page] = fresh;
  return fresh;
}

int32_t TObj::NewPageId() {
  if (!pageAttributes.pageIds) RebuildPageIds();
  return pageAttributes.FreeId(PageCount(), ModeFlags().player ? 0 : NetService().StationNumber());
}

int32_t TObj::FindPageById(int32_t id) {
  if (id == kNoPageId) return kNoPageId;
  if (!pageAttributes.pageIds) RebuildPageIds();
  // A part without pages has no list even after the rebuild, and FindId needs one.
  if (!pageAttributes.pageIds) return kNoPageId;
  return pageAttributes.FindId(id);
}

// --- Page operations ---

void TObj::RemoveFromPage(int32_t page, TObj* sender) {
  const int32_t passed = page;
  // Read before anything is changed, so LeavePage can put the active and the selected part back
  // afterwards.
  TObj* active = RunService().ActivePart();
  TObj* selected = WhiteboardService().SelectedPart();
  if (active == this) RunService().SetActivePart(nullptr);
  // A part without a parent belongs to whoever made it; only its owner can free it.
  if (parent == nullptr) return;
  const bool quiet = page == -3;
  if (page == -3) page = -1;
  if (page == -2) page = parent->pageIndex;
  // A sound inside a recording is always removed as a whole, never from a single page.
  if (kind == kindSound && parent->kind == kindRecording) page = -1;
  JournalServices& hub = JournalService();
  if (sender == nullptr || sender == hub.UndoPart()) hub.CutRecordingPage(*this, 1);
  MarkChanged();
  // Taking away the last keyframe would leave a child on no page, so this becomes a full removal.
  if (page != -1 && !IsOnOtherPage(page)) page = -1;
  // The player has no page list window.
  if (!ModeFlags().player) DocfilesService().InvalidatePartPage(*this, page);
  if (page == -1 || page == parent->pageIndex) RunService().HidePart(*this);
  if (page != -1)
    LeavePage(page, sender, active, selected);
  else
    LeaveTree(quiet ? std::nullopt : std::optional<int32_t>(passed), sender);
}

// Takes this part's keyframe off one page of the parent; the part stays in the tree.
void TObj::LeavePage(int32_t page, TObj* sender, TObj* active, TObj* selected) {
  JournalServices& hub = JournalService();
  // The player keeps no undo and shares nothing.
  const bool player = ModeFlags().player;
  // Undo needs the state before the change and the network the state after it, hence one call on
  // each side of the removal.
  if (!player) hub.UndoRecordPartStructure(*this, sender);
  ShellService().ForgetPart(*this, page, sender);
  if (PlacementList* list = parent->PageList(page)) {
    auto it = std::find_if(list->begin(), list->end(), [&](auto& k) { return k->part == this; });
    if (it != list->end()) list->erase(it);
    // An emptied list is released, so a page without keyframes looks the same as one that never
    // had any.
    if (list->empty()) parent->pages[page].placements.reset();
  }
  if (!player) hub.NetSendPartStructure(*this, sender);
  // Only when the page taken is not the one shown are the former active and selected parts
  // restored, and only if they still belong to the tree.
  if (page == parent->pageIndex || root == nullptr) return;
  if (active && root->IsSelfOrDescendant(active)) RunService().SetActivePart(active);
  if (selected && root->IsSelfOrDescendant(selected)) WhiteboardService().SetSelectedPart(selected);
}

// Takes this part off every page and out of the tree, with its scripts and streams, and hands it to
// the run engine. `noticePage` is the page argument for the removal notice; none sends no notice.
void TObj::LeaveTree(std::optional<int32_t> noticePage, TObj* sender) {
  JournalServices& hub = JournalService();
  if (noticePage) hub.NotifyPartAddedOrRemoved(this, nullptr, *noticePage, sender);
  if (!ModeFlags().player) hub.UndoForgetPart(*this);
  ShellService().ForgetPart(*this, -1, sender);
  // Partners keep pointers to this part's connectors; they are cut while both ends still exist.
  DisconnectConnectors(sender);
  for (PageEntry& entry : parent->pages) {
    if (!entry.placements) continue;
    PlacementList& list = *entry.placements;
    std::erase_if(list, [&](auto& k) { return k->part == this; });
    if (list.empty()) entry.placements.reset();
  }
  // From here the local pointer alone keeps this object alive. It is given away in the last
  // statement, after which no member may be touched.
  std::unique_ptr<TObj> owned = parent->children.Take(this);
  ScriptServices& scripts = ScriptService();
  scripts.ClearCompileErrors(*this, true);
  scripts.DetachPartTreeFromVariables(*this);
  scripts.RefreshReferencesToPartTree(*this);
  scripts.ClearVariableReferences(*this);
  ReopenStreams();
  if (root && root->container) {
    StopSounds();
    if (root->container->DeleteObjectStreams(GetFullPath(), true)) ReopenStreams();
  }
  // During a run the engine takes the part over; otherwise it is freed here, at once.
  if (owned) RunService().DeleteLater(owned, sender);
}

void TObj::InsertPage(int32_t index, const std::string& pageName, int32_t id) {
  InsertPageWith(index, pageName, id, -1);
}

// At index 0 the source becomes -1, the same as for a page inserted without a source.
void TObj::InsertPageCopy(int32_t index, const std::string& pageName, int32_t id) {
  InsertPageWith(index, pageName, id, index - 1);
}

// A source page that does not exist turns into -1 instead of failing.
void TObj::AppendPageCopyOf(int32_t from, const std::string& pageName, int32_t id) {
  InsertPageWith(PageCount(), pageName, id, from >= 0 && from < PageCount() ? from : -1);
}

// The shared path of the three insert methods. The source page matters only to the data of picture
// kinds; the new page starts without keyframes in any case. An id of -1 asks for a fresh one, and
// the index may equal the page count to append.
void TObj::InsertPageWith(int32_t index, const std::string& pageName, int32_t id, int32_t source) {
  if (index < 0 || index > PageCount()) return;
  // Lists are completed for the old page count first, so the new entry lands at the same index in
  // each of them.
  pageAttributes.FillDurations(PageCount(), 1000);
  pageAttributes.EnsureDurations(PageCount(), anim.pageTime);
  pageAttributes.FillEffects(PageCount(), 0);
  pageAttributes.EnsureEffects(PageCount(), anim.defaultEffect);
  if (!pageAttributes.pageIds) RebuildPageIds();
  if (id == -1) id = NewPageId();
  pages.insert(pages.begin() + index, PageEntry{std::to_string(id) + "\t" + pageName, nullptr});
  pageAttributes.InsertPage(index, id, anim.pageTime, anim.defaultEffect);
  if (IsPictureKind(kind) && kindData)
    if (auto insert = KindTable(kind).InsertPage) insert(*kindData, source, index);
  RenumberChildJumpPages(-1, index);
}

// Removes the page's keyframes, then the page itself with its ink, kind data and attributes. The
// only page is never deleted but emptied.
void TObj::DeletePage(int32_t index, TObj* sender) {
  if (index < 0 || index >= PageCount()) return;
  // Last keyframe first; each removal shortens the list.
  for (;;) {
    PlacementList* list = PageList(index);
    if (list == nullptr || list->empty()) break;
    TObj* child = list->back()->part;
    const size_t before = list->size();
    // A child also found on other pages loses just this keyframe; a child living only here leaves
    // the tree.
    child->RemoveFromPage(child->IsOnOtherPage(index) ? index : -1, sender);
    list = PageList(index);
    // If a removal did not shorten the list, another try would not either; stopping avoids an
    // endless loop.
    if (list && list->size() >= before) break;
  }
  const int32_t id = GetPageId(index);
  JournalServices& hub = JournalService();
  hub.UndoRecordPageList(*this, id, kNoPageId, sender);
  // The renaming of ink streams counts up to the old page count, so it must happen before the
  // entry is erased.
  if (ShellService().DocumentRoot() == this) DropPageInk(index);
  if (PageCount() == 1) {
    EmptyOnlyPage(id, sender);
    return;
  }
  // The index has to drop when an earlier page goes, or when the current page goes and has a
  // predecessor. With page 3 current, deleting page 1 makes the same page number 2, while deleting
  // page 3 moves to page 2.
  const bool moves = index < pageIndex || (index == pageIndex && pageIndex >= 1);
  if ((IsPictureKind(kind) || kind == kindText) && kindData)
    if (auto drop = KindTable(kind).DeletePage) drop(*kindData, index);
  RenumberChildJumpPages(index, -1);
  if (moves) {
    // Position and index are set together without applying them, since the entry is still there.
    // They are applied only after the erase, when indices and pages agree again.
    StorePagePos(pageIndex - 1);
    pageIndex = static_cast<int32_t>(std::trunc(pagePos));
  }
  pages.erase(pages.begin() + index);
  pageAttributes.ErasePage(index);
  if (moves) {
    if (RunService().RunningRoot() == this && sender) RunService().SetActivePart(nullptr);
    RunService().PageChanged(*this, pageIndex);
    ApplyPagePos(1, sender);
  } else if (index == 0 && pageIndex == 0) {
    // The old page 0 was current: its successor becomes current in its place.
    ApplyPagePos(1, sender);
  }
  // A run keeps the page controls in step: laid out for the pages left, removed with the last but one.
  if (ModeFlags().BoardRunning) SetupPageControls(false, false, sender);
  hub.NotifyPageListChanged(*this, id, kNoPageId, sender);
  FirePageCountChanged();
  MarkChanged();
}

// The ink of the board's pages follows a deleted page: the page's ink stream is emptied and the later
// ones take the next lower numbers.
void TObj::DropPageInk(int32_t index) {
  WhiteboardServices& board = WhiteboardService();
  board.FreeDrawDataCaches(false);
  auto ink = [](int32_t page) { return "DrawData." + std::to_string(page); };
  if (container && container->HasStream(ink(index))) TVFile(container.get(), ink(index)).Clear();
  // The ink went into the container, not into the board's file: the board keeps its unsaved changes.
  const bool unsaved = board.HasUnsavedChanges();
  board.ClearInkChanged();
  if (unsaved) board.NoteUnsavedChange();
  // Goes upwards so that each name is given up before the next stream takes it: deleting page 1 of
  // 4 renames 2 to 1, then 3 to 2.
  if (container)
    for (int32_t j = index; j <= PageCount() - 2; ++j) container->RenameStream(ink(j + 1), ink(j));
  board.LoadPageInk();
}

// Deleting the only page keeps the page and empties it.
void TObj::EmptyOnlyPage(int32_t id, TObj* sender) {
  if (IsPictureKind(kind) && kindData)
    if (auto setImage = KindTable(kind).SetPageImage) {
      const TImg blank(width, height);
      setImage(*kindData, 0, blank, sender);
    }
  // Collected first, because each removal takes a part out of children and would upset a loop over
  // it.
  std::vector<TObj*> leaving;
  for (auto& c : children) leaving.push_back(c.get());
  for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) (*it)->RemoveFromPage(-1, sender);
  SetPageName(0, "");
  RebuildPageIds();
  SetPageDuration(0, 1000);
  MarkChanged();
  RenumberChildJumpPages(0, -1);
  JournalService().NotifyPageListChanged(*this, id, kNoPageId, sender);
}

// Both IDs are read before the move, as afterwards the two indices may name other pages. Page
// entries, attribute lists and the kind's data are moved alike so they stay parallel.
void TObj::MovePage(int32_t from, int32_t to, TObj* sender) {
  if (from < 0 || to < 0 || from >= PageCount() || to >= PageCount()) return;
  const int32_t idA = GetPageId(from);
  const int32_t idB = GetPageId(to);
  JournalService().UndoRecordPageList(*this, idA, idB, sender);
  RenumberChildJumpPages(from, to);
  if (IsPictureKind(kind) && kindData)
    if (auto move = KindTable(kind).MovePage) move(*kindData, from, to);
  MoveEntry(pages, from, to);
  pageAttributes.MovePage(from, to);
  JournalService().NotifyPageListChanged(*this, idA, idB, sender);
}

void TObj::SwapPages(int32_t a, int32_t b, TObj* sender) {
  if (a == b) return;
  const int32_t lo = std::min(a, b);
  const int32_t hi = std::max(a, b);
  MovePage(lo, hi, sender);
  // The first move shifted the page from hi down by one. Swapping 0 and 3 in A B C D gives B C D
  // A, then moving 2 to 0 gives D B C A.
  MovePage(hi - 1, lo, sender);
}

// Keeps the children's jump pages pointing at the same pages. A first argument of -1 means a page
// inserted at b, a second of -1 means page a deleted, and two indices mean a move from a to b.
// Negative jump pages stay as they are.
void TObj::RenumberChildJumpPages(int32_t a, int32_t b) {
  for (auto& c : children) {
    int16_t& j = c->anim.mouseJumpPage;
    if (j < 0) continue;
    if (a == -1) {
      if (j >= b) ++j;
    } else if (b == -1) {
      // A jump to the deleted page itself keeps its number and so leads to the page that moves
      // into its place.
      if (j > a) --j;
    } else if (a < b) {
      // The moved page takes its jumps along and those between close the gap: moving 1 to 3 turns
      // 1 into 3, 2 into 1 and 3 into 2.
      if (j == a)
        j = static_cast<int16_t>(b);
      else if (j >= a && j <= b)
        --j;
    } else if (b < a) {
      // The mirror case: moving 3 to 1 turns 3 into 1, 1 into 2 and 2 into 3.
      if (j == a)
        j = static_cast<int16_t>(b);
      else if (j >= b && j <= a)
        ++j;
    }
  }
  FirePageCountChanged();
}

// The name is what follows the first tab, so later tabs belong to it. An entry without a tab is
// all name, and an invalid page gives an empty one.
std::string TObj::GetPageName(int32_t page) const {
  if (page < 0 || page >= PageCount()) return "";
  const std::string& entry = pages[page].text;
  const size_t tab = entry.find('\t');
  return tab == std::string::npos ? entry : entry.substr(tab + 1);
}

void TObj::SetPageName(int32_t page, const std::string& pageName) {
  if (page < 0 || page >= PageCount()) return;
  std::string& entry = pages[page].text;
  const size_t tab = entry.find('\t');
  if (tab == std::string::npos)
    entry += pageName;
  else
    entry = entry.substr(0, tab + 1) + pageName;
  // Fires for any valid page, not just the current one, and even if the name is the same as
  // before.
  FireEvent(SysVarCode::PageName);
}

}  // namespace quillory
