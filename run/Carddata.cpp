// Card sets: the commands of "@Set" "card", the step of their moves, and the engine's list of sets.
#include "run/Carddata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Random.h"
#include "core/Textutil.h"
#include "run/Simmain.h"
#include "script/Services.h"
#include "script/Values.h"

namespace quillory {

namespace {

// Compared with case, and cut off by length: "BoxAnser_12" has the answer id "12".
constexpr std::string_view kCardPrefix = "BoxAnser_";
// Strips the wobble flag from a move's progress: 0x10005 gives step 5.
constexpr int32_t kProgressMask = 0xFFFF;
// Farther than this in x or y, a card is not yet where a move would take it.
constexpr double kNear = 0.1;

// Only the letters A to Z change. Other bytes, such as those of UTF-8 Japanese text, pass through
// untouched, so names in Japanese compare exactly.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The celebration's turn at progress p: two full swings of 0.1 radian over the move.
double Wobble(int32_t p) { return std::sin(p * 4 * std::numbers::pi / 100) * 0.1; }

// The value of a move at progress p, from hundredths: it ends exactly on the target.
double MoveValue(int32_t p, int32_t from, int32_t to) {
  // One factor of 100 undoes the percentage and the other the hundredths: halfway from 1000 to
  // 2000 is (50 * 1000 + 50 * 2000) / 10000 = 15.0.
  return ((100.0 - p) * from + static_cast<double>(p) * to) / 10000.0;
}

// The card lies farther than kNear from (x, y) in x or in y.
bool Away(const TObj& card, double x, double y) {
  return std::abs(card.x - x) > kNear || std::abs(card.y - y) > kNear;
}

// The product is taken in 64 bits so that two large sides cannot overflow. Boxes that do not meet
// count as 0.
int64_t Area(const TRect& r) { return r.IsEmpty() ? 0 : int64_t{r.Width()} * r.Height(); }

bool IsFlipCard(const TObj& part) {
  return part.PageCount() > 1 && part.anim.autoZeroPage != 0 && part.GetMouseMode() == 1 &&
         part.GetMouseParentMode() == 0;
}

// The parts placed on `page` of `group`, in page order.
std::vector<TObj*> PagePartsOf(const TObj& group, int32_t page) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = group.PageList(page)) {
    parts.reserve(list->size());
    for (const auto& k : *list)
      if (k->part) parts.push_back(k->part);
  }
  return parts;
}

}  // namespace

TCardData::TCardData(TSimMainF& engine, TObj& group)
    : GroupPart(&group), Page(group.pageIndex), engine_(engine) {}

// --- Helpers ---

bool TCardData::IsAnswerCard(const TObj& part) { return part.text.starts_with(kCardPrefix); }

// The caller must have checked `IsAnswerCard` first: `substr` throws for a text shorter than the
// prefix.
std::string TCardData::AnswerId(const TObj& part) { return part.text.substr(kCardPrefix.size()); }

int32_t TCardData::Hundredths(double value) {
  // Cuts toward zero on both sides: 1.239 gives 123 and -1.239 gives -123. NaN and out-of-range
  // values are caught before the cast, which would be undefined for them.
  const double h = std::trunc(value * 100);
  if (std::isnan(h)) return 0;
  if (h >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (h <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(h);
}

CardPose TCardData::PoseOf(const TObj& part) {
  return {Hundredths(part.x), Hundredths(part.y), Hundredths(part.EffectiveScaleX()),
          Hundredths(part.EffectiveScaleY()), Hundredths(part.angle)};
}

int32_t TCardData::StepNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t n = 0;
  // The cap at 2^32 after each digit keeps the next multiplication far inside 64 bits however long
  // the digits run, and is still large enough for the clamp below to saturate either sign.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    n = std::min<int64_t>(n * 10 + (text[i] - '0'), int64_t{1} << 32);
  if (negative) n = -n;
  return static_cast<int32_t>(
      std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TValData* TCardData::FindPartVariable(const TObj& part, const std::string& name) {
  for (const VariableEntry& v : part.scriptData.variables)
    if (IsUserVariable(v.code) && v.name == name && v.Value()) return v.Value();
  return nullptr;
}

bool TCardData::OnRunningBoard() const {
  TObj* root = engine_.runningRoot;
  return GroupPart && root && root->IsSelfOrDescendant(GroupPart);
}

TObj* TCardData::GrabbedPart() const { return engine_.GetCurrentPointer().dragged; }

// --- The page scan ---

const TCardData::PageScan& TCardData::Scan(int32_t page) {
  // Resolving -1 to the real page number first lets both ways of asking share one cached scan.
  // Without a group part the page stays -1 and the scan is empty.
  if (page < 0 && GroupPart) page = GroupPart->pageIndex;
  if (scan_ && scan_->page == page) return *scan_;
  scan_ = std::make_unique<PageScan>();
  PageScan& s = *scan_;
  s.page = page;
  if (GroupPart) s.parts = PagePartsOf(*GroupPart, page);
  s.boxes.resize(s.parts.size());
  for (size_t i = 0; i < s.parts.size(); ++i) {
    TObj& part = *s.parts[i];
    const bool card = IsAnswerCard(part);
    const bool slot = IsSlot(part);
    if (card) s.cards.push_back(i);
    if (slot) s.slots.push_back(i);
    if (card || slot) s.boxes[i] = part.GetBoundsRect(GroupPart, 1, 1, nullptr);
  }
  return s;
}

// The lookup ignores case while `Matches` compares exactly. With the home answer "A", a part with
// text "a" counts as a slot but does not take that card by its id.
bool TCardData::IsSlot(const TObj& part) const {
  return HomeLayout && answerIds_.contains(LowerAscii(part.text));
}

TObj* TCardData::SlotUnder(const PageScan& scan, size_t cardIndex) const {
  if (!HomeLayout || !GroupPart || scan.page < 0 || scan.page >= GroupPart->PageCount()) return nullptr;
  const TRect& box = scan.boxes[cardIndex];
  TObj* best = nullptr;
  // Starting at 0 with a strict comparison rules out slots that do not overlap at all and leaves a
  // tie with the earlier slot.
  int64_t bestArea = 0;
  for (size_t j : scan.slots) {
    if (scan.parts[j] == nullptr) continue;
    const int64_t area = Area(Intersect(box, scan.boxes[j]));
    if (area > bestArea) {
      bestArea = area;
      best = scan.parts[j];
    }
  }
  return best;
}

TObj* TCardData::FindSlotUnder(TObj& card, int32_t page) {
  const PageScan& s = Scan(page);
  const auto it = std::find(s.parts.begin(), s.parts.end(), &card);
  if (it != s.parts.end()) return SlotUnder(s, static_cast<size_t>(it - s.parts.begin()));
  // A card of another page: its box against the slots of this one.
  PageScan single;
  // The foreign card is appended to a copy, so the cached scan keeps describing the page as it is.
  // `cards` stays empty because `SlotUnder` does not read it.
  single.page = s.page;
  single.parts = s.parts;
  single.slots = s.slots;
  single.boxes = s.boxes;
  single.parts.push_back(&card);
  single.boxes.push_back(card.GetBoundsRect(GroupPart, 1, 1, nullptr));
  return SlotUnder(single, single.parts.size() - 1);
}

// --- Checking ---

bool TCardData::Matches(const TObj& slot, const TObj& card, const std::string& answer) {
  if (slot.text == answer) return true;
  const TValData* own = FindPartVariable(card, "Group");
  if (own == nullptr || card.parent == nullptr) return false;
  // Only the card's own value is cut, the others are compared as they are: a card with "Group" 2.7
  // looks for a neighbour with exactly 2.
  const double g = std::trunc(AsDouble(*own));
  // Reads the page of the card's parent directly, since this static function has no scan to use.
  for (const TObj* other : PagePartsOf(*card.parent, card.parent->pageIndex)) {
    if (other == &card || !IsAnswerCard(*other)) continue;
    const TValData* group = FindPartVariable(*other, "Group");
    if (group && AsDouble(*group) == g && slot.text == AnswerId(*other)) return true;
  }
  return false;
}

int32_t TCardData::CountWrong() {
  const PageScan& s = Scan(-1);
  int32_t wrong = 0;
  for (size_t i : s.cards) {
    TObj* card = s.parts[i];
    if (card == nullptr) continue;
    TObj* slot = SlotUnder(s, i);
    if (slot == nullptr || !Matches(*slot, *card, AnswerId(*card))) ++wrong;
  }
  // Slots left over count as wrong and surplus cards cancel out. Three slots with two cards placed
  // right give 0 + (3 - 2) = 1; three filled slots with two loose cards give 2 + (3 - 5) = 0.
  if (HomeLayout) wrong += static_cast<int32_t>(s.slots.size()) - static_cast<int32_t>(s.cards.size());
  return wrong;
}

int32_t TCardData::Refresh() {
  const PageScan& s = Scan(-1);
  std::vector<TObj*> slots;
  for (size_t j : s.slots) slots.push_back(s.parts[j]);
  // The count of CountWrong, taken in the same pass.
  std::vector<TObj*> filled;
  int32_t wrong = 0;
  for (size_t i : s.cards) {
    TObj* card = s.parts[i];
    if (card == nullptr) continue;
    TObj* slot = SlotUnder(s, i);
    if (slot && Matches(*slot, *card, AnswerId(*card)))
      filled.push_back(slot);
    else
      ++wrong;
  }
  if (HomeLayout) wrong += static_cast<int32_t>(s.slots.size()) - static_cast<int32_t>(s.cards.size());
  // Page changes run the slots' scripts: the scan is not looked at again meanwhile.
  for (TObj* slot : slots) {
    if (slot == nullptr) continue;
    // A slot with `stepAnim` on waits for the whole exercise, the others answer for themselves.
    // With one of two slots filled right, a plain slot turns to page 1 and a `stepAnim` one stays
    // on page 0.
    const bool on =
        slot->anim.stepAnim ? wrong == 0 : std::find(filled.begin(), filled.end(), slot) != filled.end();
    const double target = on ? 1 : 0;
    // A slot already on its page is left alone, so a refresh that changes nothing causes no page
    // change and none of its scripts.
    if (slot->pagePos != target) slot->GoToPagePos(nullptr, -1, target);
  }
  return wrong;
}

// --- The home layout ---

void TCardData::ForgetHomeLayout() {
  HomeLayout.reset();
  IndexHomeLayout();
}

void TCardData::IndexHomeLayout() {
  rowByCard_.clear();
  answerIds_.clear();
  if (HomeLayout)
    for (size_t r = 0; r < HomeLayout->size(); ++r) {
      // `emplace` keeps the first row when two cards share a name. The index stores positions in
      // `HomeLayout`, so it must be rebuilt whenever the rows change.
      rowByCard_.emplace(LowerAscii((*HomeLayout)[r].card), r);
      answerIds_.insert(LowerAscii((*HomeLayout)[r].answer));
    }
  // Which parts are slots depends on `answerIds_`, so a scan taken with the old ids is out of
  // date.
  Invalidate();
}

// The result points into `HomeLayout` and is good only until the layout is recorded anew or
// forgotten.
const CardHomeRow* TCardData::FindRow(const std::string& cardName) const {
  const auto it = rowByCard_.find(LowerAscii(cardName));
  return it == rowByCard_.end() ? nullptr : &(*HomeLayout)[it->second];
}

void TCardData::RebuildHomeLayout() {
  std::vector<CardHomeRow> rows;
  if (GroupPart)
    for (TObj* part : PagePartsOf(*GroupPart, GroupPart->pageIndex)) {
      if (!IsAnswerCard(*part)) continue;
      rows.push_back({part->name, AnswerId(*part), PoseOf(*part)});
    }
  // With no card on the page the layout is set but empty. `EnsureHomeLayout` treats that like a
  // missing one and tries again next time.
  HomeLayout = std::move(rows);
  IndexHomeLayout();
}

void TCardData::EnsureHomeLayout() {
  if (!HomeLayout || HomeLayout->empty()) RebuildHomeLayout();
}

void TCardData::CaptureHomeLayout() {
  if (GroupPart == nullptr) return;
  // Rows of another page would make the wrong parts count as slots in the check below, so they are
  // dropped first.
  if (GroupPart->pageIndex != Page) {
    Page = GroupPart->pageIndex;
    ForgetHomeLayout();
  }
  // Cards lying correctly on their slots never become the home layout.
  if (HomeLayout && !HomeLayout->empty() && CountWrong() == 0) return;
  RebuildHomeLayout();
  if (HomeLayout->empty()) return;
  const std::vector<TObj*> parts = PagePartsOf(*GroupPart, GroupPart->pageIndex);
  // The first answer stands for all: if no part bears it as text, the labels of the whole page are
  // restored. The slots can then be found by the text that `IsSlot` looks for.
  const std::string& first = HomeLayout->front().answer;
  if (std::none_of(parts.begin(), parts.end(), [&](const TObj* p) { return p->text == first; }))
    engine_.RestoreSlotLabels(*GroupPart);
}

// --- Moves ---

bool TCardData::HasMove(const TObj& part) const {
  return std::any_of(MoveList.begin(), MoveList.end(), [&](const CardMove& m) { return m.part == &part; });
}

// The start is frozen at the pose of this moment. A part already in `MoveList` is not looked for
// here; callers that keep the old list check `HasMove` first.
void TCardData::AddMove(TObj& part, const CardPose& to) {
  CardMove m;
  m.part = &part;
  m.xFrom = Hundredths(part.x);
  m.yFrom = Hundredths(part.y);
  m.scaleXFrom = Hundredths(part.EffectiveScaleX());
  m.scaleYFrom = Hundredths(part.EffectiveScaleY());
  m.angleFrom = Hundredths(part.angle);
  m.xTo = to.x;
  m.yTo = to.y;
  m.scaleXTo = to.scaleX;
  m.scaleYTo = to.scaleY;
  m.angleTo = to.angle;
  MoveList.push_back(m);
}

void TCardData::Answer() {
  MoveList.clear();
  // The new generation tells an `AdvanceMove` still on the call stack, whose scripts gave this
  // command, that its index no longer fits the list.
  ++moveGeneration_;
  EnsureHomeLayout();
  const PageScan& s = Scan(-1);
  for (size_t i : s.cards) {
    TObj* card = s.parts[i];
    if (card == nullptr) continue;
    const std::string answer = AnswerId(*card);
    for (TObj* p : s.parts) {
      if (p == nullptr || p->text != answer) continue;
      // A bearer of the id that the card already lies on is passed over and the search goes on, so
      // a card in place gets no move unless another part has the same text farther off.
      if (!Away(*card, p->x, p->y)) continue;
      AddMove(*card, PoseOf(*p));
      break;
    }
  }
}

void TCardData::MoveHome() {
  MoveList.clear();
  ++moveGeneration_;
  EnsureHomeLayout();
  const PageScan& s = Scan(-1);
  for (size_t i : s.cards) {
    TObj* card = s.parts[i];
    const CardHomeRow* row = card ? FindRow(card->name) : nullptr;
    if (row == nullptr) continue;
    // Stored hundredths are turned back into units. The cut loses less than 0.01, well below
    // `kNear`: a card at 12.349 is stored as 1234, read as 12.34, and counts as being at home.
    if (!Away(*card, row->pose.x * 0.01, row->pose.y * 0.01)) continue;
    AddMove(*card, row->pose);
  }
}

// Unlike the other move commands this one adds to the running list and keeps the generation, so
// moves under way continue. A card over no slot stays where it was dropped.
void TCardData::Settle() {
  EnsureHomeLayout();
  TObj* const grabbed = GrabbedPart();
  const PageScan& s = Scan(-1);
  // The z-order change of a held card runs its scripts: decide every card's move first.
  bool lift = false;
  for (size_t i : s.cards) {
    TObj* card = s.parts[i];
    if (card == nullptr) continue;
    if (card == grabbed) {
      lift = !card->IsTopmost();
      continue;
    }
    if (HasMove(*card)) continue;
    TObj* slot = SlotUnder(s, i);
    if (slot == nullptr) continue;
    if (Matches(*slot, *card, AnswerId(*card))) {
      if (Away(*card, slot->x, slot->y)) AddMove(*card, PoseOf(*slot));
    } else if (const CardHomeRow* row = FindRow(card->name)) {
      if (Away(*card, row->pose.x * 0.01, row->pose.y * 0.01)) AddMove(*card, row->pose);
    }
  }
  // `lift` is set only when a non-null card equals `grabbed`, so the pointer is not null here.
  if (lift) grabbed->MoveInZOrder(-1, 99999, nullptr);
}

void TCardData::Shuffle() {
  // A card still on its way counts as being where it was heading.
  std::vector<std::pair<const TObj*, std::pair<int32_t, int32_t>>> heading;
  // Destinations must be copied before the list is cleared, as the cards themselves are still
  // somewhere on their way.
  for (const CardMove& m : MoveList)
    if (m.part) heading.push_back({m.part, {m.xTo, m.yTo}});
  MoveList.clear();
  ++moveGeneration_;
  EnsureHomeLayout();
  std::vector<TObj*> list;
  {
    const PageScan& s = Scan(-1);
    for (size_t i : s.cards)
      if (s.parts[i]) list.push_back(s.parts[i]);
    // A page without answer cards shuffles its draggable parts instead, leaving out tables.
    if (list.empty())
      for (TObj* p : s.parts)
        if (p && (p->anim.dragFlags & 0x0F) != 0 && p->kind != kindTable) list.push_back(p);
  }
  const size_t n = list.size();
  // Fewer than two cards cannot change places, and the remainder by n - 1 below would divide by
  // zero for a single card.
  if (n < 2) return;
  std::vector<int64_t> perm(n, -1);
  for (size_t i = 0; i < n; ++i) {
    // Each card starts at a random entry from 1 to n - 1 and takes the first free one from there,
    // wrapping round. With n = 3 and starts 1, 1, 2 the entries become perm = {2, 0, 1}.
    const size_t c = static_cast<size_t>(Rand15()) % (n - 1) + 1;
    for (size_t j = 0; j < n; ++j) {
      int64_t& entry = perm[(c + j) % n];
      if (entry == -1) {
        entry = static_cast<int64_t>(i);
        break;
      }
    }
  }
  // Makes sure no card keeps its own place. Entry 0 cannot hold 0, because card 0 is placed first
  // and starts at 1 or later, so one swap with it cures each match: {2, 1, 0} becomes {1, 2, 0}.
  for (size_t i = 0; i < n; ++i)
    if (perm[i] == static_cast<int64_t>(i)) std::swap(perm[0], perm[i]);
  std::vector<TObj*> target(n);
  for (size_t i = 0; i < n; ++i) target[i] = list[static_cast<size_t>(perm[i])];
  // Each card takes the stacking place of the card whose place it takes, lowest first.
  std::vector<int32_t> z(n);
  // All stacking places are read before the first card is restacked, since restacking one card can
  // shift the others.
  for (size_t i = 0; i < n; ++i) z[i] = target[i]->GetZIndex(-1);
  std::vector<bool> used(n, false);
  for (size_t round = 0; round < n; ++round) {
    size_t pick = n;
    for (size_t j = 0; j < n; ++j)
      if (!used[j] && (pick == n || z[j] < z[pick])) pick = j;
    used[pick] = true;
    list[pick]->MoveInZOrder(-1, z[pick], nullptr);
  }
  Invalidate();
  for (size_t i = 0; i < n; ++i) {
    // Scale and angle stay; the place is the other card's, or where it was heading.
    CardPose to = PoseOf(*list[i]);
    to.x = Hundredths(target[i]->x);
    to.y = Hundredths(target[i]->y);
    // If the other card was on its way to x = 50, this one heads for 50 and not for the point it
    // had reached.
    for (const auto& [part, at] : heading)
      if (part == target[i]) {
        to.x = at.first;
        to.y = at.second;
        break;
      }
    AddMove(*list[i], to);
  }
}

void TCardData::Step(int32_t percent) {
  // Set before the check for a group part, so the set ends on the next run step in either case.
  Finished = 1;
  if (GroupPart == nullptr) return;
  std::vector<TObj*> flips;
  for (TObj* p : PagePartsOf(*GroupPart, GroupPart->pageIndex))
    if (IsFlipCard(*p)) flips.push_back(p);
  // Wide: the product of a page's worth of cards and a saturated percentage.
  const int64_t turned = (static_cast<int64_t>(flips.size()) * percent + 50) / 100;
  // Seven flip cards at 50 percent give (350 + 50) / 100 = 4 turns. Above 100 percent the loop
  // stops when no card is left; a negative count turns none to page 0.
  for (int64_t k = 0; k < turned && !flips.empty(); ++k) {
    const size_t pick = static_cast<size_t>(Rand15()) % flips.size();
    TObj* card = flips[pick];
    // Removing the drawn card means none is picked twice, and what remains is exactly the group
    // for page 1.
    flips.erase(flips.begin() + static_cast<std::ptrdiff_t>(pick));
    card->GoToPagePos(nullptr, -1, 0);
  }
  for (TObj* card : flips) card->GoToPagePos(nullptr, -1, 1);
}

void TCardData::Hide(TObj* caller) {
  if (!HomeLayout || GroupPart == nullptr) return;
  AnimateStep();
  // The step above can run scripts, and these may delete the group part.
  if (GroupPart == nullptr) return;
  const bool onPage = GroupPart->pageIndex == Page;
  // A hide given by an answer card on the shown page concerns that card alone. Any other caller,
  // or a group part that has turned its page, resets the whole page.
  const bool counted = caller && IsAnswerCard(*caller) && onPage;
  if (Page >= 0 && Page < GroupPart->PageCount()) {
    // Scans the page the set was made for, not the current one: the group part may already show
    // another page while the cards to reset belong to the old one.
    const PageScan& s = Scan(Page);
    for (size_t i = 0; i < s.parts.size(); ++i) {
      TObj* card = s.parts[i];
      if (card == nullptr || (counted && card != caller)) continue;
      const CardHomeRow* row = FindRow(card->name);
      Placement* k = card->GetPlacement(Page);
      // Any slot counts here, right or wrong. A card lying on none keeps its keyframe.
      if (row && k && IsAnswerCard(*card) && SlotUnder(s, i)) {
        // Straight into the keyframe: the page shows the card at home next time, without events.
        k->x = row->pose.x * 0.01;
        k->y = row->pose.y * 0.01;
        k->scaleX = row->pose.scaleX * 0.01;
        k->scaleY = row->pose.scaleY * 0.01;
        k->angle = row->pose.angle * 0.01;
      }
      if (counted) break;
    }
  }
  if (!(counted && !HomeLayout->empty())) Finished = 1;
  // -1 matches no real page, so a "show" that reaches this set before it is freed drops the old
  // layout.
  if (!onPage) Page = -1;
}

// --- Commands and steps ---

void TCardData::Run(std::string_view command, TObj* caller) {
  // Parts may have moved since the last command without the set hearing of it, so each command
  // starts from a fresh scan.
  Invalidate();
  if (command == "show") {
    ShowPending = 1;
  } else if (command == "hide") {
    Hide(caller);
  } else if (command == "anser") {
    Answer();
  } else if (command == "move1") {
    MoveHome();
  } else if (command == "move0,0") {
    Settle();
  } else if (command == "shuffle") {
    Shuffle();
  } else if (command.starts_with("step")) {
    Step(StepNumber(command.substr(4)));
    // Flip cards have no part in the slot count, so the refresh is left out.
    return;
  }
  if (GroupPart) Refresh();
}

void TCardData::WobbleCards(int32_t progress) {
  const PageScan& s = Scan(-1);
  // The turn given one step earlier, needed to tell a card's own angle from the swing. At progress
  // 0 it is 0.
  const double before = Wobble(progress > 0 ? progress - 1 : 0);
  const double now = Wobble(progress);
  std::vector<std::pair<TObj*, double>> turns;
  for (size_t i : s.cards) {
    TObj* card = s.parts[i];
    if (card == nullptr) continue;
    TObj* slot = SlotUnder(s, i);
    // A card whose angle is just the last swing stands upright and gets the new swing alone. A
    // tilted one swings about the angle of the slot below it, or about 0 without a slot.
    const double angle = std::abs(card->angle - before) > 1e-10 ? now + (slot ? slot->angle : 0) : now;
    turns.push_back({card, angle});
  }
  // Angles are worked out for all cards before the first commit, because a commit can run scripts
  // that discard the scan.
  for (auto& [card, angle] : turns) {
    const double old = card->angle;
    card->angle = angle;
    card->CommitAngle(nullptr, &old);
  }
  Invalidate();
}

bool TCardData::AdvanceMove(size_t index, bool wobble, double w) {
  // A copy, since the commits below can run scripts that grow or replace `MoveList` and would
  // leave a reference dangling.
  const CardMove m = MoveList[index];
  const uint32_t generation = moveGeneration_;
  const int32_t p = m.progress & kProgressMask;
  // A held card is left under the pointer, yet its progress still counts up below, so a move can
  // run out while the card is held.
  if (m.part != GrabbedPart()) {
    TObj& part = *m.part;
    const double x = MoveValue(p, m.xFrom, m.xTo), y = MoveValue(p, m.yFrom, m.yTo);
    const double sx = MoveValue(p, m.scaleXFrom, m.scaleXTo), sy = MoveValue(p, m.scaleYFrom, m.scaleYTo);
    const double angle = MoveValue(p, m.angleFrom, m.angleTo) + (wobble ? w : 0);
    const double oldX = part.x, oldY = part.y, oldSx = part.scaleX, oldSy = part.scaleY,
                 oldAngle = part.angle;
    part.x = x;
    part.y = y;
    // The whole pose is written before the first commit, so a script run by one of them sees no
    // half-moved part. When only the place changes, scale and angle are not committed.
    if (part.scaleX != sx || part.scaleY != sy || part.angle != angle) {
      part.scaleX = sx;
      part.scaleY = sy;
      part.angle = angle;
      part.CommitX(nullptr, &oldX);
      part.CommitY(nullptr, &oldY);
      part.CommitScaleX(nullptr, &oldSx);
      part.CommitScaleY(nullptr, &oldSy);
      part.CommitAngle(nullptr, &oldAngle);
    } else {
      part.CommitX(nullptr, &oldX);
      part.CommitY(nullptr, &oldY);
    }
  }
  // The commits ran scripts: a command may have replaced the list meanwhile.
  if (generation != moveGeneration_ || index >= MoveList.size() || MoveList[index].part != m.part)
    return false;
  // A move takes 101 steps, 0 to 100. Step 100 lands on the target and only then is the entry
  // removed.
  const int32_t next = p + 1;
  if (next > 100) {
    MoveList.erase(MoveList.begin() + static_cast<std::ptrdiff_t>(index));
  } else {
    MoveList[index].progress = next | (wobble ? CardMove::kWobble : 0);
  }
  return true;
}

bool TCardData::AnimateStep() {
  if (engine_.offlineRun) return false;
  Invalidate();
  if (ShowPending) {
    ShowPending = 0;
    CaptureHomeLayout();
  }
  // True asks the engine to free the set, which happens one run step after a command has set
  // `Finished`.
  if (Finished || !OnRunningBoard()) return true;
  std::erase_if(MoveList, [](const CardMove& m) { return m.part == nullptr; });
  if (MoveList.empty()) return false;
  const int32_t first = MoveList.front().progress;
  bool wobble = (first & CardMove::kWobble) != 0;
  // The move that completes the exercise: everything celebrates while it runs.
  if (!wobble && MoveList.size() == 1 && (first & kProgressMask) == 0 && CountWrong() == 0) {
    MoveList.front().progress |= CardMove::kWobble;
    wobble = true;
  }
  const int32_t p = first & kProgressMask;
  if (wobble) WobbleCards(p);
  const double w = Wobble(p);
  for (size_t i = 0; i < MoveList.size();) {
    if (MoveList[i].part == nullptr) {
      MoveList.erase(MoveList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const size_t before = MoveList.size();
    if (!AdvanceMove(i, wobble, w)) break;
    // When an entry was erased the next one has slipped into index `i`, so the index advances only
    // if the size is unchanged.
    if (MoveList.size() == before) ++i;
  }
  Invalidate();
  // With the last move done the slots turn to the pages that fit the final places.
  if (MoveList.empty() && GroupPart) Refresh();
  return Finished != 0;
}

void TCardData::ForgetPart(const TObj& part) {
  // Entries are emptied and not erased, so indices held by a running step or by the scan's `cards`
  // and `slots` keep their meaning. Loops over them must skip null parts.
  for (CardMove& m : MoveList)
    if (m.part == &part) m.part = nullptr;
  if (scan_)
    for (TObj*& p : scan_->parts)
      if (p == &part) p = nullptr;
  if (GroupPart == &part) GroupPart = nullptr;
}

// --- The engine's card sets ---

void TSimMainF::CardCommand(TObj& group, const std::string& command, TObj* caller) {
  if (offlineRun) return;
  const std::string lower = LowerAscii(command);
  TCardData* set = nullptr;
  // A discarded set may still be in the list during a step loop; it is passed over and a new one
  // is made. The raw pointer outlasts growth of the list because each set sits in its own
  // allocation.
  for (const auto& s : cardSets)
    if (!s->Discarded && s->GroupPart == &group) set = s.get();
  if (set == nullptr) set = cardSets.emplace_back(std::make_unique<TCardData>(*this, group)).get();
  set->Finished = 0;
  // Runs before the check of the running board, so the page is noted even when the command itself
  // is not carried out.
  if (lower == "show") {
    if (group.pageIndex != set->Page) set->ForgetHomeLayout();
    set->Page = group.pageIndex;
  }
  if (runningRoot == nullptr || !runningRoot->IsSelfOrDescendant(&group)) return;
  // While the count is above 0 no set is freed. Scripts run by the command may delete the group
  // part or give commands of their own, and the set must outlive them.
  ++cardBusy;
  set->Run(lower, caller);
  --cardBusy;
  DropForgottenCardSets();
}

void TSimMainF::AnimateCardSets() {
  ++cardBusy;
  // A step's scripts may give commands that add sets: the list is read afresh at each index.
  for (size_t i = 0; i < cardSets.size(); ++i) {
    TCardData& set = *cardSets[i];
    if (!set.Discarded && set.AnimateStep()) set.Discarded = true;
  }
  --cardBusy;
  // Only the outermost call frees sets; a nested one would pull them from under the loop or
  // command that is still using them.
  if (cardBusy == 0) std::erase_if(cardSets, [](const auto& s) { return s->Discarded; });
  DropForgottenCardSets();
}

void TSimMainF::DropForgottenCardSets() {
  if (cardBusy == 0) std::erase_if(cardSets, [](const auto& s) { return s->GroupPart == nullptr; });
}

void TSimMainF::ForgetCardPart(TObj& part) {
  for (const auto& set : cardSets) set->ForgetPart(part);
  DropForgottenCardSets();
}

// Running moves go on, as each entry carries its own target. The layout is recorded anew by the
// next command that needs it.
void TSimMainF::ClearCardCaches() {
  for (const auto& set : cardSets) set->ForgetHomeLayout();
}

void TSimMainF::SendCardMove(TObj& dropped) {
  // The groups are collected first because `CardCommand` can add or free sets, which would upset a
  // loop over `cardSets`.
  std::vector<TObj*> groups;
  for (const auto& set : cardSets)
    if (!set->Discarded && set->GroupPart && set->GroupPart == dropped.parent)
      groups.push_back(set->GroupPart);
  for (TObj* group : groups) CardCommand(*group, "move0,0", &dropped);
}

void TSimMainF::RestoreSlotLabels(TObj& group) {
  const std::vector<TObj*> parts = PagePartsOf(group, group.pageIndex);
  for (TObj* card : parts) {
    if (!TCardData::IsAnswerCard(*card)) continue;
    const std::string answer = TCardData::AnswerId(*card);
    // The slot is found by its name: the card "BoxAnser_A1" looks for a part named "A1" with a
    // different text. Once its text is "A1" it no longer qualifies, so a repeated call does not
    // prepend the line again.
    const auto slot = std::find_if(parts.begin(), parts.end(),
                                   [&](const TObj* p) { return p->name == answer && p->text != answer; });
    if (slot == parts.end()) continue;
    TObj& s = **slot;
    s.SetObjText(answer);
    // The id is one string constant, whatever it holds: it never adds script of its own. The line ends
    // its statement, so that the slot's own script after it still compiles.
    s.scriptData.script = "@t=\"" + EscapeText(answer) + "\";\r\n" + s.scriptData.script;
    // Compiled after the line is prepended, so that the compiled script includes it.
    ScriptService().CompilePart(s, false);
  }
}

}  // namespace quillory
