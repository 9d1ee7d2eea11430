// Connectors: the stored record, variable links, connecting and cutting, net searches and value passing,
// and the connector operations of TObj.
#include "board/Connector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Msgbox.h"
#include "core/Numbers.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"

namespace quillory {

namespace {

// Stores connectors, links them to script variables, joins them into nets and carries values
// through those nets. Connections are kept on both sides: ConnectTo and Disconnect call themselves
// on the partner until the two lists agree, then look for the net's value and pass it on. A pass
// walks the net depth first through PassOn, and ApplyAtTarget writes either the linked variable or
// the table or paged part under the connector. Walks carry a visited list, because nets may
// contain loops. Many steps can change the very lists being walked, so loops go by index and check
// the size again.
bool Contains(const std::vector<const TConnector*>& list, const TConnector* k) {
  return std::find(list.begin(), list.end(), k) != list.end();
}

int32_t IndexIn(const std::vector<std::unique_ptr<TConnector>>& list, const TConnector* k) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == k) return static_cast<int32_t>(i);
  return -1;
}

// A variable's elements as table lines.
std::vector<std::string> ElementLines(const ValueElements& e) {
  // Type 2 holds texts, which are used as they are. Type 1 is printed as whole numbers, so 3.7
  // becomes 3, and other types keep their decimals.
  if (e.type == 2) return e.texts;
  std::vector<std::string> lines;
  for (double v : e.numbers)
    lines.push_back(e.type == 1 ? std::to_string(static_cast<int32_t>(v)) : DoubleText(v));
  return lines;
}

double FirstElement(const ValueElements& e) {
  // An empty variable counts as 0, and a text counts by the number it starts with.
  if (e.type == 2) return e.texts.empty() ? 0 : LeadingDecimal(e.texts.front());
  return e.numbers.empty() ? 0 : e.numbers.front();
}

// The player keeps no undo records of connections.
void RecordForUndo(TObj* owner, TObj* sender) {
  if (owner && !ModeFlags().player) JournalService().UndoRecordConnectors(*owner, sender);
}

// False when nothing is running or the connector has no owner. PassOn relies on this both to keep
// values still outside a run and to know that owner is set.
bool InRunningDocument(const TObj* owner) {
  TObj* running = RunService().RunningRoot();
  return owner && running && owner->root == running;
}

}  // namespace

// --- Construction and the stored record ---

std::unique_ptr<TConnector> TConnector::CreateCopy(const TConnector& source) {
  // Number, variable link and connections are not taken over, and the owner is still the source's.
  // The caller has to set the new owner and rebuild the connections, for example with
  // CopyConnections.
  auto k = std::make_unique<TConnector>();
  k->localX = source.localX;
  k->localY = source.localY;
  k->radius = source.radius;
  k->kind = source.kind;
  k->worldX = source.worldX;
  k->worldY = source.worldY;
  k->owner = source.owner;
  return k;
}

// The record is 48 bytes plus 4 for each connection, so 56 with two. Partners are stored by
// number, which means numbers must be assigned before saving. A partner without an owner or a
// positive number is written as 0, still counts in the result, and is dropped on loading.
int32_t TConnector::SaveToStream(ByteWriter& out) const {
  out.F64(localX);
  out.F64(localY);
  out.F64(worldX);
  out.F64(worldY);
  out.I32(radius);
  out.U8(kind);
  const uint8_t reserved[3] = {0, 0, 0};
  out.Bytes(reserved, sizeof reserved);
  out.I32(valueIndex);
  const auto n = static_cast<int32_t>(connections.size());
  out.I32(n);
  for (const TConnector* p : connections) out.I32(p->owner && p->number > 0 ? p->number : 0);
  return n;
}

bool TConnector::LoadFromStream(ByteReader& in, int32_t tableSize, ConnectorNumbers* table) {
  const double lx = in.F64();
  const double ly = in.F64();
  const double wx = in.F64();
  const double wy = in.F64();
  const int32_t r = in.I32();
  const uint8_t k = in.U8();
  in.Skip(3);
  const int32_t vi = in.I32();
  const uint32_t n = in.Count(4);
  std::vector<int32_t> numbers(n);
  for (int32_t& number : numbers) number = in.I32();
  // Everything is read into locals first, so a short or broken record leaves the connector as it
  // was.
  if (!in.Ok()) return false;
  localX = lx;
  localY = ly;
  worldX = wx;
  worldY = wy;
  radius = r;
  kind = k;
  valueIndex = vi;
  // With an owner, the position is worked out from the part and replaces the stored one; without,
  // the stored one stands.
  if (owner) UpdateWorldPos();
  connections.clear();
  for (int32_t number : numbers) {
    // Valid numbers run from 1 to tableSize - 1.
    if (number <= 0 || number >= tableSize) continue;
    TConnector* partner = table ? table->ConnectorAt(number) : FindByNumber(number);
    if (partner == nullptr && table == nullptr) ShowErrorMessage("ｺﾈｸﾀ情報の読み込みエラーが発生しました。");
    // Only this side is filled, without undo, notice or value passing. The partner's own record
    // brings the other direction.
    if (partner) connections.push_back(partner);
  }
  return true;
}

// Searches the parts beside the owner on the parent's current page, not their children, and
// returns the first match. The owner itself is left out.
TConnector* TConnector::FindByNumber(int32_t wanted) const {
  if (owner == nullptr || owner->parent == nullptr) return nullptr;
  const TObj& p = *owner->parent;
  const PlacementList* list = p.PageList(p.pageIndex);
  if (list == nullptr) return nullptr;
  for (const auto& placement : *list) {
    const TObj* part = placement->part;
    if (part == nullptr || part == owner) continue;
    for (const auto& c : part->connectors)
      if (c->number == wanted) return c.get();
  }
  return nullptr;
}

// --- Position and variable link ---

void TConnector::UpdateWorldPos() {
  if (owner == nullptr) return;
  const TObj& o = *owner;
  // World y is the scaled local y minus the part's y. With localY 5, scaleY 1 and y 30 the
  // connector lies at -25. An ownerless connector keeps its last position.
  const double b = localX * o.scaleX;
  const double c = localY * o.scaleY;
  if (o.angle == 0) {
    worldX = b + o.x;
    worldY = c - o.y;
    return;
  }
  worldX = b * std::cos(o.angle) + c * std::sin(o.angle) + o.x;
  worldY = -b * std::sin(o.angle) + c * std::cos(o.angle) - o.y;
}

bool TConnector::HasValidLink() const {
  return valueIndex != -1 && owner && valueIndex >= 0 && valueIndex < owner->scriptData.ItemCount();
}

TValData* TConnector::LinkedValue() const {
  return HasValidLink() ? owner->scriptData.VariableOfItem(valueIndex) : nullptr;
}

std::string TConnector::GetValueName() const {
  if (!HasValidLink()) return "";
  // Each variable takes two items, the even one for its name and the odd one for its refName. Item
  // 3 is therefore the refName of variable 1.
  const VariableEntry& v = owner->scriptData.variables[valueIndex / 2];
  return valueIndex % 2 == 0 ? v.name : v.refName;
}

// Compares without regard to case, steps over the even items only, and takes the first match. When
// nothing matches, the existing link is removed and not kept.
void TConnector::LinkValueByName(const std::string& wanted) {
  if (owner == nullptr || owner->scriptData.variables.empty()) {
    SetValueIndex(-1);
    return;
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string key = lower(wanted);
  for (int32_t item = 0; item < owner->scriptData.ItemCount(); item += 2)
    if (owner->scriptData.IsUserVariableItem(item) &&
        lower(owner->scriptData.variables[item / 2].name) == key) {
      SetValueIndex(item);
      return;
    }
  SetValueIndex(-1);
}

int32_t TConnector::SetValueIndex(int32_t index) {
  ScriptServices& script = ScriptService();
  // Each user variable remembers the lowest position of a connector linked to it. Before this link
  // goes, that is reset and given to the first other connector with the same link. This must
  // happen while valueIndex still holds the old item.
  if (HasValidLink() && owner->scriptData.IsUserVariableItem(valueIndex))
    if (TValData* v = owner->scriptData.VariableOfItem(valueIndex)) {
      script.SetFirstConnectorIndex(*v, -1);
      for (size_t i = 0; i < owner->connectors.size(); ++i) {
        const TConnector* other = owner->connectors[i].get();
        if (other != this && other->valueIndex == valueIndex) {
          script.SetFirstConnectorIndex(*v, static_cast<int32_t>(i));
          break;
        }
      }
    }
  if (index != -1 && owner)
    if (TValData* v = owner->scriptData.VariableOfItem(index)) {
      const int32_t p = IndexIn(owner->connectors, this);
      // The new variable takes this position only if it has none yet or a higher one. A connector
      // not yet in its owner's list has no position and leaves the variable's record alone.
      const int32_t first = script.FirstConnectorIndex(*v);
      if (p >= 0 && (first == -1 || first > p)) script.SetFirstConnectorIndex(*v, p);
    }
  valueIndex = index;
  return index;
}

// --- Connections ---

bool TConnector::IsConnectedTo(const TConnector* other) const {
  return std::find(connections.begin(), connections.end(), other) != connections.end();
}

// The partner's call finds this connector already in place, so the mutual calls end after one step
// each way. Both sides then run the value search below, the partner first.
void TConnector::ConnectTo(TConnector& other, TObj* sender) {
  if (&other == this) return;
  RecordForUndo(owner, sender);
  if (!IsConnectedTo(&other)) connections.push_back(&other);
  if (!other.IsConnectedTo(this)) other.ConnectTo(*this, sender);
  // The search and the pass need separate lists, or the connectors marked during the search would
  // be skipped by the pass.
  std::vector<const TConnector*> visited;
  if (TValData* v = FindNetValue(visited)) {
    std::vector<const TConnector*> passed;
    PassValue(v, passed);
  }
  // A connector without a variable speaks for the part it lies on: a table sends its data, a part
  // with several pages its page position. Receive connectors only take values, so they send
  // nothing.
  if (owner && kind != ckReceive && !HasValidLink()) {
    if (TObj* target = FindValueTarget(*this, *owner)) {
      std::vector<const TConnector*> passed;
      if (target->kind == kindTable)
        PassEvent(*target, SysVarCode::Data, passed);
      else if (target->PageCount() > 1)
        PassEvent(*target, SysVarCode::PagePos, passed);
    }
  }
  if (owner) JournalService().NotifyConnectorsChanged(*owner, sender);
}

void TConnector::Disconnect(int32_t index, TObj* sender) {
  if (index < 0 || index >= static_cast<int32_t>(connections.size())) return;
  RecordForUndo(owner, sender);
  std::vector<const TConnector*> visited;
  // The value must be looked up before the cut, as it may be reachable only through the partner
  // about to be removed.
  TValData* before = FindNetValue(visited);
  TConnector* other = connections[index];
  connections.erase(connections.begin() + index);
  // The search is repeated after each cut because the partner's Disconnect changes its list. The
  // entry on this side is already gone, so the partner does not call back for it.
  for (auto it = std::find(other->connections.begin(), other->connections.end(), this);
       it != other->connections.end();
       it = std::find(other->connections.begin(), other->connections.end(), this))
    other->Disconnect(static_cast<int32_t>(it - other->connections.begin()), sender);
  TValData* after = nullptr;
  if (before) {
    visited.clear();
    after = FindNetValue(visited);
  }
  std::vector<const TConnector*> passed;
  // If another variable now supplies this half of the net, its value is passed on. If none does
  // and this connector has a link, a Reset event goes out instead. When the supplier is unchanged,
  // nothing is sent.
  if (after && after != before)
    PassValue(after, passed);
  else if (after == nullptr && valueIndex != -1 && owner)
    PassEvent(*owner, SysVarCode::Reset, passed);
  if (owner) {
    // Pruning is queued and not done here, since callers such as DisconnectAll go on using this
    // connector afterwards.
    RunService().QueueConnectorPrune(*owner);
    JournalService().NotifyConnectorsChanged(*owner, sender);
  }
}

void TConnector::DisconnectAll(TObj* sender) {
  // Runs from the end and checks the size again, because one cut can remove more than one entry.
  for (int32_t i = static_cast<int32_t>(connections.size()) - 1; i >= 0; --i)
    if (i < static_cast<int32_t>(connections.size())) Disconnect(i, sender);
}

// --- Nets and value passing ---

TValData* TConnector::FindNetValue(std::vector<const TConnector*>& visited) const {
  // Depth first, with the connector's own variable tried before those of its partners, so the
  // nearest along the first branch wins. A linked variable counts only if one of the two low flag
  // bits is set. The list must be empty at the start of a search.
  visited.push_back(this);
  if (TValData* v = LinkedValue())
    if (ScriptService().ValueFlags(*v) & 0x03) return v;
  for (const TConnector* p : connections)
    if (!Contains(visited, p))
      if (TValData* v = p->FindNetValue(visited)) return v;
  return nullptr;
}

// Gathers every connector reachable from this one. Each variable is listed once, under the name
// seen by the first connector that leads to it, and, unlike in FindNetValue, its flags play no
// part.
void TConnector::CollectNet(std::vector<TConnector*>& net, NetValues& values) {
  net.push_back(this);
  if (TValData* v = LinkedValue()) {
    const bool known = std::any_of(values.begin(), values.end(), [&](auto& e) { return e.second == v; });
    if (!known) values.emplace_back(GetValueName(), v);
  }
  for (TConnector* p : connections)
    if (std::find(net.begin(), net.end(), p) == net.end()) p->CollectNet(net, values);
}

// Finds the part under connector k, starting from `part` and going through the current pages.
// Children are tried from the top down and before their parent, so the innermost, uppermost match
// wins. A child that is hit but has no table or paged part around it gives null, and the search
// goes on below it.
TObj* TConnector::FindValueTarget(const TConnector& k, TObj& part) {
  if (const PlacementList* list = part.PageList(part.pageIndex))
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      if ((*it)->part)
        if (TObj* r = FindValueTarget(k, *(*it)->part)) return r;
  // The owner needs no position test, so it is the fallback when no child qualifies.
  if (&part == k.owner) return &part;
  DrawTransform t;
  part.GetBoundsRectUniform(k.owner, 1.0, &t);
  // The connector's point is carried into this part's own frame, whose origin is the centre. A
  // width of 41 accepts whole positions from -20 to 20.
  const double px = std::trunc(t.toLocal.X(k.localX, k.localY));
  const double py = std::trunc(t.toLocal.Y(k.localX, k.localY));
  const int32_t hw = part.width / 2;
  const int32_t hh = part.height / 2;
  if (px < -hw || px > hw || py < -hh || py > hh) return nullptr;
  // From the part that was hit the search climbs to the nearest table or paged part, stopping
  // below the owner.
  for (TObj* q = &part; q && q != k.owner; q = q->parent)
    if (q->kind == kindTable || q->PageCount() > 1) return q;
  return nullptr;
}

void TConnector::PassValue(TValData* value, std::vector<const TConnector*>& visited) {
  PassOn(value, nullptr, SysVarCode{}, visited);
}

void TConnector::PassEvent(TObj& source, SysVarCode code, std::vector<const TConnector*>& visited) {
  PassOn(nullptr, &source, code, visited);
}

// One pass step: a value pass when `source` is none, else an event pass of `source` with `code`.
void TConnector::PassOn(TValData* value, TObj* source, SysVarCode code,
                        std::vector<const TConnector*>& visited) {
  // passBusy keeps a pass from coming back into the connector where an event started, and nothing
  // flows unless the owner belongs to the running document.
  if (passBusy || !InRunningDocument(owner)) return;
  visited.push_back(this);
  // A relay only hands on what it gets; its own variable or part stays unchanged.
  if (kind != ckRelay) ApplyAtTarget(value, source, code);
  for (size_t i = 0; i < connections.size(); ++i) {
    TConnector* p = connections[i];
    if (!Contains(visited, p)) p->PassOn(value, source, code, visited);
  }
}

void TConnector::ApplyAtTarget(TValData* value, TObj* source, SysVarCode code) {
  ScriptServices& script = ScriptService();
  // A valid link decides everything: the variable may be written, but the part under the connector
  // is never touched. Variables with flag bit 0x01 are left alone.
  if (HasValidLink()) {
    TValData* t = LinkedValue();
    if (t == nullptr || (script.ValueFlags(*t) & 0x01)) return;
    if (source)
      if (script.HasStatementWatcher(*t))
        script.AssignFromPart(*t, *source, code, ExecCause::ConnectorValue, owner);
    if (source == nullptr) {
      // A pass with neither value nor source clears the variable, whether or not it is watched.
      // Assignments from a value or a part happen only when a statement watches the variable.
      if (value == nullptr)
        script.FillAll(*t, ExecCause::ConnectorCleared, owner);
      else if (script.HasStatementWatcher(*t))
        script.Assign(*t, *value, ExecCause::ConnectorValue, owner);
    }
    return;
  }
  // Owner is known to be set here, because PassOn has already checked it.
  TObj* target = FindValueTarget(*this, *owner);
  if (target == nullptr) return;
  if (source == nullptr) {
    const ValueElements elements = value ? script.Elements(*value) : ValueElements{};
    // A table takes all elements as lines, a paged part only the first one as its position.
    // Without a value a paged part goes to position 0.
    if (target->kind == kindTable && value) {
      if (target->kindData) TablesService().SetCells(*target->kindData, ElementLines(elements), owner);
    } else if (target->PageCount() > 1) {
      target->GoToPagePos(target, -1, value ? FirstElement(elements) : 0);
    }
    return;
  }
  if (target->kind == kindTable) {
    std::vector<std::string> lines;
    if (code == SysVarCode::PagePos)
      lines = {DoubleText(source->pagePos)};
    else if (code == SysVarCode::Text)
      lines = {source->text};
    else if (code == SysVarCode::Data)
      lines = source->GetDataLines();
    else
      return;
    if (target->kindData) TablesService().SetCells(*target->kindData, lines, owner);
  } else if (target->PageCount() > 1) {
    double pos = 0;
    if (code == SysVarCode::PagePos) pos = source->pagePos;
    if (code == SysVarCode::Text) pos = LeadingDecimal(source->text);
    if (code == SysVarCode::Data) {
      const std::vector<std::string> lines = source->GetDataLines();
      pos = lines.empty() ? 0 : LeadingDecimal(lines.front());
    }
    // A source may have more pages than the target. With 5 pages here, a position of 7 becomes 4.
    pos = std::min<double>(pos, target->PageCount() - 1);
    target->GoToPagePos(target, -1, pos);
  }
}

// --- TObj: connector lists ---

void TObj::UpdateConnectors(TObj* sender) {
  // All positions are refreshed before the first drag, because DragConnected hands them on as
  // targets and a commit may lead to other connectors of this part.
  for (auto& k : connectors) k->UpdateWorldPos();
  const bool dragged = RunService().ConnectorDragPart() == this;
  // A drag may change the list through the commits it makes, so it is indexed anew each time.
  for (size_t i = 0; i < connectors.size(); ++i) {
    TConnector* k = connectors[i].get();
    // While this part is itself being dragged by a connector, only its plain connectors pull
    // others along.
    if (dragged && !IsPlainKind(k->kind)) continue;
    k->DragConnected(sender);
  }
}

int32_t TObj::UpdateChildConnectors(TObj* sender) {
  const PlacementList* list = PageList(pageIndex);
  if (list == nullptr) return 0;
  for (size_t i = 0; i < list->size(); ++i) {
    TObj* child = (*list)[i]->part;
    if (child == nullptr) continue;
    // Inner parts go first, then the child itself. The list is reached by index since drags may
    // change it.
    child->UpdateChildConnectors(sender);
    child->UpdateConnectors(sender);
  }
  // Counts the placements on the current page, including any without a part.
  return static_cast<int32_t>(list->size());
}

void TObj::DisconnectConnectors(TObj* sender) {
  // Cutting may shorten the connector list itself, hence the second check of the index.
  for (int32_t i = static_cast<int32_t>(connectors.size()) - 1; i >= 0; --i)
    if (i < static_cast<int32_t>(connectors.size())) connectors[i]->DisconnectAll(sender);
}

// A negative index deletes all connectors, last to first; otherwise just the one given. With three
// connectors, -1 visits 2, 1 and 0, while index 1 visits only 1.
void TObj::DeleteConnector(int32_t index, TObj* sender) {
  if (connectors.empty()) return;
  JournalService().UndoRecordConnectors(*this, sender);
  const int32_t last = static_cast<int32_t>(connectors.size()) - 1;
  for (int32_t i = index >= 0 ? index : last; i >= (index >= 0 ? index : 0); --i) {
    if (i >= static_cast<int32_t>(connectors.size())) continue;
    TConnector* k = connectors[i].get();
    // The link is dropped while the connector is still in the list, so that SetValueIndex can hand
    // the variable over to another one.
    if (k->valueIndex != -1) k->SetValueIndex(-1);
    k->DisconnectAll(sender);
    if (connectors.empty()) break;
    // Cutting the connections may already have changed the list, so the entry is erased only if it
    // is still the same connector.
    if (i < static_cast<int32_t>(connectors.size()) && connectors[i].get() == k)
      connectors.erase(connectors.begin() + i);
  }
  // Erasing shifts the later connectors down, but the variables remember positions. Relinking by
  // name writes them anew: after deleting connector 0, a variable that pointed to 2 has to point
  // to 1.
  if (!scriptData.variables.empty())
    for (auto& k : connectors) k->LinkValueByName(k->GetValueName());
  JournalService().NotifyConnectorsChanged(*this, sender);
  MarkChanged();
}

void TObj::AddConnector(int32_t x, int32_t y, TObj* sender) {
  // Earlier plain connectors that were neither joined nor linked are removed, so repeated calls do
  // not pile up unused ones.
  for (int32_t i = static_cast<int32_t>(connectors.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int32_t>(connectors.size())) continue;
    const TConnector& k = *connectors[i];
    if (k.kind == ckPlain && k.connections.empty() && k.valueIndex == -1) DeleteConnector(i, sender);
  }
  JournalService().UndoRecordConnectors(*this, sender);
  PruneFreeConnectors(sender);
  DrawTransform t;
  // The point arrives in the parent's frame, and the transform turns it into the part's own
  // coordinates, where it stays valid when the part is later moved or scaled.
  GetBoundsRect(parent, 1.0, 1.0, &t);
  auto k = std::make_unique<TConnector>();
  k->kind = ckPlain;
  k->owner = this;
  k->localX = t.toLocal.X(x, y);
  k->localY = t.toLocal.Y(x, y);
  k->radius = 10;
  connectors.push_back(std::move(k));
  JournalService().NotifyConnectorsChanged(*this, sender);
  // Gives the new connector its world position, which the searches by point depend on. The null
  // sender also lifts the driver checks in DragConnected.
  UpdateConnectors(nullptr);
  MarkChanged();
}

void TObj::PruneFreeConnectors(TObj* sender) {
  for (int32_t i = static_cast<int32_t>(connectors.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int32_t>(connectors.size())) continue;
    const TConnector& k = *connectors[i];
    // Free means without a link and without connections. The reference k is not used after the
    // deletion, which destroys what it refers to.
    if (IsPlainKind(k.kind) && k.valueIndex == -1 && k.connections.empty()) DeleteConnector(i, sender);
  }
}

namespace {

template <class Admit>
TConnector* NearestConnector(const TObj& part, int32_t x, int32_t y, int32_t margin, Admit admit) {
  TConnector* found = nullptr;
  double best = 1e100;
  for (const auto& k : part.connectors) {
    if (!admit(*k)) continue;
    const double dx = x - k->worldX;
    const double dy = y - k->worldY;
    const double d2 = dx * dx + dy * dy;
    // The edge counts as a hit, and on equal distance the first connector wins. Margin 5 and
    // radius 10 reach 15 units, so a point 9 across and 12 down is just found. Stored world
    // positions are used, so they must be up to date.
    const int64_t reach = static_cast<int64_t>(margin) + k->radius;
    if (static_cast<double>(reach * reach) >= d2 && d2 < best) {
      found = k.get();
      best = d2;
    }
  }
  return found;
}

}  // namespace

TConnector* TObj::FindConnectorAt(int32_t x, int32_t y, int32_t margin) const {
  return NearestConnector(*this, x, y, margin, [](const TConnector&) { return true; });
}

TConnector* TObj::FindSnapPartnerAt(int32_t x, int32_t y, int32_t margin) const {
  // Plain connectors are accepted too, the same choice Admits makes for a snap connector.
  return NearestConnector(*this, x, y, margin,
                          [](const TConnector& k) { return k.kind != ckReceive && k.kind != ckRelay; });
}

TConnector* TObj::FindPlainConnectorAt(int32_t x, int32_t y, int32_t margin) const {
  return NearestConnector(*this, x, y, margin, [](const TConnector& k) { return IsPlainKind(k.kind); });
}

int32_t TObj::CountSnapConnectors() const {
  return static_cast<int32_t>(
      std::count_if(connectors.begin(), connectors.end(), [](auto& k) { return IsSnapKind(k->kind); }));
}

namespace {

int32_t IndexOfPart(const std::vector<TObj*>& list, const TObj* part, size_t step) {
  for (size_t i = 0; i < list.size(); i += step)
    if (list[i] == part) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

void TObj::CopyChildConnections(const std::vector<TObj*>& sourceChildren) {
  // The two lists must run in parallel, copy j belonging to source j; different sizes mean nothing
  // is copied.
  if (children.empty() || children.size() != sourceChildren.size()) return;
  // The place of each source child, its first one, looked up once the first connection asks.
  std::unordered_map<const TObj*, int32_t> places;
  const auto placeOf = [&](const TObj* part) {
    if (places.empty())
      for (size_t i = 0; i < sourceChildren.size(); ++i)
        places.try_emplace(sourceChildren[i], static_cast<int32_t>(i));
    const auto found = places.find(part);
    return found == places.end() ? -1 : found->second;
  };
  for (size_t j = 0; j < children.size(); ++j) {
    TObj& d = *children[j];
    const TObj* s = sourceChildren[j];
    if (s == nullptr) continue;
    const size_t n = std::min(d.connectors.size(), s->connectors.size());
    for (size_t k = 0; k < n; ++k)
      for (const TConnector* p : s->connectors[k]->connections) {
        // A partner is translated by place: the part's place among the children and the
        // connector's place in that part. Partners outside the copied group have no place and are
        // skipped, so copies never connect to originals here.
        const int32_t a = placeOf(p->owner);
        const int32_t b = p->owner ? IndexIn(p->owner->connectors, p) : -1;
        if (a < 0 || b < 0) continue;
        TObj& copy = *children[a];
        if (b < static_cast<int32_t>(copy.connectors.size()))
          d.connectors[k]->connections.push_back(copy.connectors[b].get());
      }
  }
}

// The list alternates source and copy: in A, A', B, B' the partner B is found at place 2 and its
// copy at 3. All copies need their connectors before the call. Returned is the length of the list,
// not the number of connections made.
int32_t TObj::CopyConnections(const std::vector<TObj*>& pairs) {
  for (size_t m = 0; m + 1 < pairs.size(); m += 2) {
    const TObj* source = pairs[m];
    TObj* copy = pairs[m + 1];
    if (source == nullptr || copy == nullptr) continue;
    const size_t n = std::min(copy->connectors.size(), source->connectors.size());
    for (size_t k = 0; k < n; ++k)
      for (const TConnector* p : source->connectors[k]->connections) {
        const int32_t a = IndexOfPart(pairs, p->owner, 1);
        const int32_t b = p->owner ? IndexIn(p->owner->connectors, p) : -1;
        if (a < 0 || b < 0 || a + 1 >= static_cast<int32_t>(pairs.size()) || pairs[a + 1] == nullptr)
          continue;
        TObj& target = *pairs[a + 1];
        if (b < static_cast<int32_t>(target.connectors.size()))
          copy->connectors[k]->connections.push_back(target.connectors[b].get());
      }
  }
  return static_cast<int32_t>(pairs.size());
}

void TObj::PruneOutsideConnections() {
  for (auto& k : connectors)
    for (int32_t i = static_cast<int32_t>(k->connections.size()) - 1; i >= 0; --i) {
      const TConnector* p = k->connections[i];
      // Erased directly and not through Disconnect, so there is no undo record, no event and no
      // notice, and the partner's own list is left as it is.
      if (p->owner == nullptr || p->owner->parent != parent) k->connections.erase(k->connections.begin() + i);
    }
  for (auto& c : children) c->PruneOutsideConnections();
}

void TObj::PassEventToConnectors(TObj& source, SysVarCode code) {
  // Climbs from this part through all its ancestors, since a connector of any of them may lie over
  // the source.
  for (TObj* p = this; p; p = p->parent)
    for (size_t i = 0; i < p->connectors.size(); ++i) {
      TConnector& k = *p->connectors[i];
      // Receive connectors send nothing, and linked ones speak for their variable and not for a
      // part.
      if (k.kind == ckReceive || k.valueIndex != -1 || k.passBusy) continue;
      k.passBusy = 1;
      // The event leaves only through connectors whose target is the source itself; one lying over
      // another part stays quiet.
      if (!k.connections.empty() && TConnector::FindValueTarget(k, *p) == &source) {
        std::vector<const TConnector*> visited{&k};
        for (size_t j = 0; j < k.connections.size(); ++j) {
          TConnector* q = k.connections[j];
          // The pass starts at the partners because k is marked busy and would refuse it. This
          // also keeps the event from being applied to the source it came from.
          if (!Contains(visited, q)) q->PassEvent(source, code, visited);
        }
      }
      k.passBusy = 0;
    }
}

}  // namespace quillory
