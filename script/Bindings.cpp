// Part references: resolving what a written reference names, binding statements to it in document
// order, keeping the bindings right as parts are renamed, removed and copied, and the name look-ups.
#include "script/Bindings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "script/Compiler.h"
#include "script/Values.h"
#include "script/Vocabulary.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// Kind 1, implicit, mentioned in the current compile, no type yet.
constexpr int32_t kImplicitEntryFlags = 0x11100000;
// "@mousex" to "@nowdate" belong to the whole board: their bindings live on the document root.
constexpr int32_t kFirstBoardWideCode = 24;
constexpr int32_t kLastBoardWideCode = 29;
// "@" names the part itself and watches nothing.
constexpr int32_t kPartItselfCode = 12;
// The deferred board command that makes a missing text part.
constexpr int32_t kMakeTextPartCommand = 82;
// Codes from here on are internal unless listed as public below.
constexpr int32_t kFirstInternalCode = 30;

bool HasTable(const TObj& part) { return !part.scriptData.variables.empty(); }

bool HasWatchers(const TValData& value) { return value.watchers && !value.watchers->empty(); }

// What an entry stands for is its value (its own or another part's) or, for a system variable, a part.
void ForgetObject(VariableEntry& entry) {
  entry.refValue = nullptr;
  entry.part = nullptr;
}

// `TProgF`'s own user variable of `part` named `name`: the first entry of kind 1 without a system code.
VariableEntry* FindOwnUserVariable(TObj& part, const std::string& name) {
  for (VariableEntry& entry : part.scriptData.variables)
    if (IsOwnValue(entry.code) && CompareNames(entry.name, name) == 0) return &entry;
  return nullptr;
}

TObj& DocumentRootOf(TObj& part) {
  TObj* top = &part;
  while (top->parent) top = top->parent;
  return *top;
}

bool IsRunningRoot(const TObj& part) {
  return ModeFlags().BoardRunning && RunService().RunningRoot() == &part;
}

// The variable `name` of a related part, else the part itself for a system variable, else a new implicit
// variable of it that the reference can bind to.
ResolvedReference ResolveInRelative(TObj& relative, const std::string& name, int32_t& code) {
  if (VariableEntry* own = FindOwnUserVariable(relative, name)) {
    code = 0;
    return {own->Value(), nullptr};
  }
  if (code != 0) return {nullptr, &relative};
  return {&CreateImplicitVariable(relative, name), nullptr};
}

// Position and scale of a board's root mean nothing to its top-level parts, so there "@@x" is a variable.
bool IsPlacementCode(int32_t code) {
  return code == 2 || code == 3 || code == 4 || code == 5 || code == 6 || code == 8;
}

bool IsBoardRoot(const TObj& part) {
  return IsRunningRoot(part) || JournalService().RecordingDocument() == &part;
}

// A missing child or sibling becomes a text part when the board next runs its commands, so that the
// reference resolves when the tree is compiled again.
void RequestTextPart(TObj* under, const std::string& name) {
  ShellService().PostCommandText(kMakeTextPartCommand, under, name);
}

// Document order: a depth-first walk of the tree that visits a parent before its children, in the
// children lists' order. Answers whether other parts come after one part, walking only the ancestors and
// the children of the one parent where the two branches part.
class DocumentOrder {
 public:
  explicit DocumentOrder(const TObj& part) : part_(part), chain_(ChainOf(part)) {}

  bool Follows(const TObj* other) {
    if (other == nullptr || other == &part_) return false;
    if (other == lastAsked_) return lastAnswer_;
    lastAsked_ = other;
    lastAnswer_ = Compare(*other);
    return lastAnswer_;
  }

 private:
  // Root first.
  static std::vector<const TObj*> ChainOf(const TObj& part) {
    std::vector<const TObj*> chain;
    for (const TObj* p = &part; p; p = p->parent) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  bool Compare(const TObj& other) const {
    const std::vector<const TObj*> theirs = ChainOf(other);
    if (theirs.front() != chain_.front()) return other.GetTreeIndex() > part_.GetTreeIndex();
    size_t d = 0;
    while (d < chain_.size() && d < theirs.size() && chain_[d] == theirs[d]) ++d;
    if (d == theirs.size()) return false;  // an ancestor comes first
    if (d == chain_.size()) return true;   // a descendant comes later
    // The branch met first in the parent's children comes first.
    const ChildList& children = chain_[d - 1]->children;
    const std::optional<size_t> mine = children.IndexOf(chain_[d]);
    const std::optional<size_t> their = children.IndexOf(theirs[d]);
    if (mine || their) return mine && (!their || *mine < *their);
    // A part on its way out of the tree keeps its parent but is no child any more: by its tree index.
    return other.GetTreeIndex() > part_.GetTreeIndex();
  }

  const TObj& part_;
  std::vector<const TObj*> chain_;
  const TObj* lastAsked_ = nullptr;
  bool lastAnswer_ = false;
};

// What the tree compile under way knows of a list it binds into: whether its elements' parts all stand
// in the tree of `root` in document order, and its length then, so that a list changed by other means
// is read again.
struct ListOrder {
  bool ordered = true;
  const TObj* root = nullptr;
  size_t size = 0;
};

struct SteadyTrees {
  int32_t depth = 0;
  std::unordered_map<const void*, ListOrder> lists;
};

SteadyTrees& Steady() {
  static SteadyTrees steady;
  return steady;
}

// The root of `part`'s document when every part on the way up is in its parent's children list; none
// for a part on its way out of its tree.
const TObj* PlacedRoot(const TObj* part) {
  if (part == nullptr) return nullptr;
  for (; part->parent; part = part->parent)
    if (!part->parent->children.IndexOf(part)) return nullptr;
  return part;
}

template <class List, class PartOf>
ListOrder ReadOrder(const List& list, PartOf partOf) {
  ListOrder order;
  order.size = list.size();
  for (size_t i = 0; i < list.size() && order.ordered; ++i) {
    const TObj* part = partOf(list[i]);
    const TObj* root = PlacedRoot(part);
    order.ordered =
        root && (i == 0 || (root == order.root && !DocumentOrder(*part).Follows(partOf(list[i - 1]))));
    order.root = root;
  }
  return order;
}

// Whether `list` is known to be in document order while the trees hold still, with `part` placed in the
// same tree, so that the elements whose parts come later than `part` are the list's tail.
template <class List, class PartOf>
bool OrderedAround(const List& list, const TObj& part, PartOf partOf) {
  SteadyTrees& steady = Steady();
  if (steady.depth == 0) return false;
  const auto [at, added] = steady.lists.try_emplace(&list);
  if (added || at->second.size != list.size()) at->second = ReadOrder(list, partOf);
  const ListOrder& order = at->second;
  const TObj* root = PlacedRoot(&part);
  return order.ordered && root && (order.root == nullptr || order.root == root);
}

// After `part`'s elements went into `list` or left it, in their place in document order when `kept`.
template <class List>
void NoteChange(const List& list, const TObj& part, bool kept) {
  SteadyTrees& steady = Steady();
  const auto at = steady.lists.find(&list);
  if (at == steady.lists.end()) return;
  ListOrder& order = at->second;
  if (list.empty()) {
    order = ListOrder{};
    return;
  }
  order.size = list.size();
  order.ordered = order.ordered && kept;
  if (order.ordered && order.root == nullptr) order.root = PlacedRoot(&part);
}

// Before the first element whose part comes later than `part`; after all when none does. In a list in
// document order those elements are its tail, found by halving.
template <class List, class PartOf>
size_t InsertionPoint(const List& list, const TObj& part, PartOf partOf, bool ordered) {
  DocumentOrder order(part);
  const auto comesLater = [&](const auto& element) { return order.Follows(partOf(element)); };
  if (ordered)
    return static_cast<size_t>(
        std::partition_point(list.begin(), list.end(), [&](const auto& e) { return !comesLater(e); }) -
        list.begin());
  size_t at = 0;
  while (at < list.size() && !comesLater(list[at])) ++at;
  return at;
}

// The run of `part`'s own elements in a list in document order: after the parts that come before it,
// before those that come later.
template <class List, class PartOf>
std::pair<size_t, size_t> OwnRun(const List& list, const TObj& part, PartOf partOf) {
  DocumentOrder order(part);
  const auto comesBefore = [&](const auto& e) { return partOf(e) != &part && !order.Follows(partOf(e)); };
  const auto first = std::partition_point(list.begin(), list.end(), comesBefore);
  const auto last =
      std::partition_point(first, list.end(), [&](const auto& e) { return partOf(e) == &part; });
  return {static_cast<size_t>(first - list.begin()), static_cast<size_t>(last - list.begin())};
}

const TObj* WatcherPart(const ValueWatcher& w) { return w.part; }
const TObj* ProgramOf(const EventBinding& b) { return b.program; }

void AddWatcher(TValData& value, TObj& part, int32_t codeOffset) {
  std::vector<ValueWatcher>& watchers = value.watchers ? *value.watchers : value.watchers.emplace();
  const bool ordered = OrderedAround(watchers, part, WatcherPart);
  const size_t at = InsertionPoint(watchers, part, WatcherPart, ordered);
  watchers.insert(watchers.begin() + static_cast<std::ptrdiff_t>(at), ValueWatcher{&part, codeOffset});
  NoteChange(watchers, part, ordered);
}

void AddEventBinding(TObj& target, int32_t code, TObj& part, int32_t codeOffset) {
  std::vector<EventBinding>& events = target.scriptData.events;
  const bool ordered = OrderedAround(events, part, ProgramOf);
  const size_t at = InsertionPoint(events, part, ProgramOf, ordered);
  // The run engine keeps word positions of the step, time and date bindings of its root's list.
  if (IsRunningRoot(target)) RunService().InsertEventEntry(static_cast<int32_t>(at * 3), code);
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(at),
                EventBinding{static_cast<SysVarCode>(code), &part, codeOffset});
  NoteChange(events, part, ordered);
}

bool LeftScripting(const TObj& part) {
  for (const TObj* p = &part; p; p = p->parent)
    if (!p->name.empty() && p->name[0] == '*') return true;
  return false;
}

void AddOnce(std::vector<TObj*>& parts, TObj* part) {
  if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
}

std::vector<TObj*> ChildrenOf(const TObj& part) {
  std::vector<TObj*> children;
  for (const auto& child : part.children) children.push_back(child.get());
  return children;
}

// The children of `part` by their exact names, those of one name in list order.
std::unordered_map<std::string, std::vector<TObj*>> ChildrenByName(const TObj& part) {
  std::unordered_map<std::string, std::vector<TObj*>> byName;
  byName.reserve(part.children.size());
  for (const auto& child : part.children) byName[child->name].push_back(child.get());
  return byName;
}

// Whether the own user variables listed in `table` include one named `name`.
bool NamesOwnUserVariable(const std::vector<VariableEntry>& table, const std::string& name) {
  return std::any_of(table.begin(), table.end(), [&](const VariableEntry& entry) {
    return IsOwnValue(entry.code) && CompareNames(entry.name, name) == 0;
  });
}

// Every own user variable of `source` named like `target`'s `entry` gives it its elements, telling nobody.
void AssignFromNamesake(const VariableEntry& entry, const TObj& source) {
  TValData* value = entry.Value();
  if (value == nullptr) return;
  for (const VariableEntry& from : source.scriptData.variables)
    if (IsOwnValue(from.code) && from.Value() && CompareNames(from.name, entry.name) == 0)
      Assign(*value, *from.Value(), ExecCause::Compiled);
}

// Statements bound to the properties the copy's script names run as they would after a change; scripts
// run here may change the table, so it is read anew at every step.
void FireReferencedEvents(TObj& copy, bool ofCopy) {
  for (size_t k = 0; k < copy.scriptData.variables.size(); ++k) {
    const VariableEntry& entry = copy.scriptData.variables[k];
    const int32_t code = EntrySysCode(entry.code);
    if (code == 0 || entry.part == nullptr || (entry.part == &copy) != ofCopy) continue;
    entry.part->FireEvent(static_cast<SysVarCode>(code));
  }
}

}  // namespace

ResolvedReference ResolveReference(RefKind kind, TObj& part, const std::string& qualifier,
                                   const std::string& name, int32_t& code) {
  std::string& error = TheCompileState().referenceError;
  error.clear();
  switch (kind) {
    case RefKind::Own:
      if (VariableEntry* own = FindOwnUserVariable(part, name)) {
        code = 0;
        return {own->Value(), nullptr};
      }
      return code != 0 ? ResolvedReference{nullptr, &part} : ResolvedReference{};
    case RefKind::Child: {
      error = "子部品 " + qualifier + " が見つかりません。";
      TObj* child = part.children.Named(qualifier);
      if (child == nullptr) {
        RequestTextPart(&part, qualifier);
        return {};
      }
      error.clear();
      return ResolveInRelative(*child, name, code);
    }
    case RefKind::Parent: {
      if (part.parent == nullptr) {
        error = "親部品が見つかりません。";
        return {};
      }
      TObj& parent = *part.parent;
      if (IsPlacementCode(code) && IsBoardRoot(parent) && !FindOwnUserVariable(parent, name)) code = 0;
      return ResolveInRelative(parent, name, code);
    }
    case RefKind::Sibling: {
      error = "兄弟部品 " + qualifier + " が見つかりません。";
      TObj* sibling = part.parent ? part.parent->children.Named(qualifier) : nullptr;
      if (sibling == nullptr) {
        RequestTextPart(part.parent, qualifier);
        return {};
      }
      error.clear();
      return ResolveInRelative(*sibling, name, code);
    }
    case RefKind::OwnSystem:
      break;
  }
  return {};
}

TValData& CreateImplicitVariable(TObj& part, const std::string& name) {
  OwnedValue value(new TValData);
  value->owner = &part;
  value->valueFlags = 0;
  value->autoSize = true;
  SetDims(*value, 1);
  ChangeType(*value, vtString, nullptr);
  TValData& made = *value;
  VariableEntry entry;
  entry.name = name;
  entry.code = kImplicitEntryFlags;
  entry.ownValue = std::move(value);
  part.scriptData.variables.push_back(std::move(entry));
  return made;
}

int32_t FindVariableIndex(const TObj& part, std::string_view written) {
  const std::vector<VariableEntry>& table = part.scriptData.variables;
  if (written.empty() || table.empty()) return -1;
  std::string_view qualifier;
  std::string_view name = written;
  if (written[0] == '@') {
    if (written.size() == 1) return -1;
    if (written[1] == '@') {
      name = written.substr(2);
    } else {
      const size_t second = written.find('@', 1);
      if (second == std::string_view::npos) return -1;
      qualifier = written.substr(1, second - 1);
      name = written.substr(second + 1);
    }
  } else if (const size_t at = written.find('@'); at != std::string_view::npos) {
    qualifier = written.substr(0, at);
    name = written.substr(at + 1);
  }
  const std::string trimmed = TrimmedText(std::string(name));
  for (size_t k = 0; k < table.size(); ++k) {
    const VariableEntry& entry = table[k];
    if (EntrySysCode(entry.code) == 0 && entry.refName == qualifier && CompareNames(entry.name, trimmed) == 0)
      return static_cast<int32_t>(k * 2);
  }
  return -1;
}

void RegisterBindings(const std::vector<int32_t>& entries, TObj& part, int32_t codeOffset) {
  if (LeftScripting(part)) return;
  for (const int32_t item : entries) {
    if (item < 0 || item >= part.scriptData.ItemCount() || item % 2 != 0) continue;
    VariableEntry& entry = part.scriptData.variables[static_cast<size_t>(item / 2)];
    entry.code |= kEntryRegistered;
    const int32_t code = EntrySysCode(entry.code);
    if (code == 0) {
      if (TValData* value = entry.Value()) AddWatcher(*value, part, codeOffset);
    } else if (code != kPartItselfCode && entry.part) {
      const bool boardWide = code >= kFirstBoardWideCode && code <= kLastBoardWideCode;
      AddEventBinding(boardWide ? DocumentRootOf(*entry.part) : *entry.part, code, part, codeOffset);
    }
  }
}

BindingOrderScope::BindingOrderScope() { ++Steady().depth; }

BindingOrderScope::~BindingOrderScope() {
  SteadyTrees& steady = Steady();
  if (--steady.depth == 0) steady.lists.clear();
}

void RemoveWatchers(TValData& value, const TObj& part) {
  if (!value.watchers) return;
  std::vector<ValueWatcher>& watchers = *value.watchers;
  if (OrderedAround(watchers, part, WatcherPart)) {
    const auto [first, last] = OwnRun(watchers, part, WatcherPart);
    watchers.erase(watchers.begin() + static_cast<std::ptrdiff_t>(first),
                   watchers.begin() + static_cast<std::ptrdiff_t>(last));
  } else {
    std::erase_if(watchers, [&](const ValueWatcher& w) { return w.part == &part; });
  }
  NoteChange(watchers, part, true);
  if (watchers.empty()) value.watchers.reset();
}

void RemoveEventBindings(TObj& owner, const TObj& program, std::optional<SysVarCode> code) {
  std::vector<EventBinding>& events = owner.scriptData.events;
  const bool runningRoot = IsRunningRoot(owner);
  const auto [first, last] = OrderedAround(events, program, ProgramOf)
                                 ? OwnRun(events, program, ProgramOf)
                                 : std::pair<size_t, size_t>{0, events.size()};
  for (size_t i = last; i-- > first;) {
    if (events[i].program != &program || (code && events[i].code != *code)) continue;
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
    if (runningRoot) RunService().RemoveEventEntry(static_cast<int32_t>(i * 3));
  }
  NoteChange(events, program, true);
}

void RefreshReferencesToPart(TObj& part) {
  std::vector<TObj*> candidates;
  for (const EventBinding& binding : part.scriptData.events)
    if (binding.program && binding.program != &part && HasTable(*binding.program))
      AddOnce(candidates, binding.program);
  std::vector<TValData*> referred;
  for (const VariableEntry& entry : part.scriptData.variables) {
    TValData* value = entry.Value();
    if (value == nullptr || EntrySysCode(entry.code) != 0) continue;
    const RefKind kind = EntryRefKind(entry.code);
    if (kind == RefKind::Own) {
      RunService().PurgeChangedValue(*value);
      if (value->watchers)
        for (const ValueWatcher& watcher : *value->watchers)
          if (watcher.part && watcher.part != &part && HasTable(*watcher.part))
            AddOnce(candidates, watcher.part);
    } else if (kind == RefKind::Child || kind == RefKind::Parent || kind == RefKind::Sibling) {
      referred.push_back(value);
    }
  }

  std::vector<TObj*> stale;
  for (TObj* candidate : candidates) {
    // Resolving may give other parts implicit variables, never the candidate: index, not iterator.
    for (size_t k = 0; k < candidate->scriptData.variables.size(); ++k) {
      VariableEntry& entry = candidate->scriptData.variables[k];
      TValData* value = entry.Value();
      if (entry.part != &part && (value == nullptr || value->owner != &part)) continue;
      int32_t code = EntrySysCode(entry.code);
      const ResolvedReference now =
          ResolveReference(EntryRefKind(entry.code), *candidate, entry.refName, entry.name, code);
      VariableEntry& same = candidate->scriptData.variables[k];
      if (now.value == same.Value() && now.part == same.part) continue;
      ForgetObject(same);
      AddOnce(stale, candidate);
    }
  }
  for (TObj* candidate : stale) CompileAgain(*candidate);
  if (!referred.empty()) RemoveUnusedImplicitVariablesAround(part, referred);
}

void RefreshReferencesToPartTree(TObj& part) {
  RefreshReferencesToPart(part);
  for (TObj* child : ChildrenOf(part)) RefreshReferencesToPartTree(*child);
}

void DetachPartTreeFromVariables(TObj& part) {
  DetachPartFromVariables(part);
  for (TObj* child : ChildrenOf(part)) DetachPartTreeFromVariables(*child);
}

void DropVariableEntry(int32_t index, const std::string&, TValData& value, std::vector<TObj*>* parts) {
  TObj* owner = value.owner;
  if (owner)
    for (const auto& connector : owner->connectors) {
      if (connector->valueIndex == index)
        connector->valueIndex = -1;
      else if (connector->valueIndex > index)
        connector->valueIndex -= 2;
    }
  if (!value.watchers) return;
  for (const ValueWatcher& watcher : *value.watchers) {
    TObj* watching = watcher.part;
    if (watching == nullptr || watching == owner || !HasTable(*watching)) continue;
    for (VariableEntry& entry : watching->scriptData.variables)
      if (EntrySysCode(entry.code) == 0 && entry.refValue == &value) {
        ForgetObject(entry);
        break;
      }
    if (parts) AddOnce(*parts, watching);
  }
}

void UnbindSystemVariable(TObj& part, int32_t code) {
  const auto event = static_cast<SysVarCode>(code);
  std::vector<EventBinding>& events = part.scriptData.events;
  std::vector<TObj*> unbound;
  for (size_t i = events.size(); i-- > 0;) {
    TObj* program = events[i].program;
    if (events[i].code == event && program != nullptr && program != &part && HasTable(*program))
      AddOnce(unbound, program);
  }
  for (TObj* program : unbound) {
    RemoveEventBindings(part, *program, event);
    for (VariableEntry& entry : program->scriptData.variables)
      if (EntrySysCode(entry.code) == code && entry.part == &part) {
        ForgetObject(entry);
        break;
      }
  }
  if (events.empty()) events.shrink_to_fit();
  for (TObj* program : unbound) CompileAgain(*program);
}

void RemoveUnusedImplicitVariables(TObj& part, const std::vector<TValData*>* values) {
  std::vector<VariableEntry>& table = part.scriptData.variables;
  bool shifted = false;
  for (size_t k = table.size(); k-- > 0;) {
    VariableEntry& entry = table[k];
    TValData* value = entry.ownValue.get();
    if ((entry.code & kEntryImplicit) == 0 || value == nullptr || HasWatchers(*value)) continue;
    if (values && std::find(values->begin(), values->end(), value) == values->end()) continue;
    const OwnedValue owned = std::move(entry.ownValue);
    const std::string name = entry.name;
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < table.size()) shifted = true;
    DropVariableEntry(static_cast<int32_t>(k * 2), name, *value, nullptr);
    ForgetValueReferencesAround(part, value);
  }
  // Entries after a removed one moved down. Connectors were renumbered with them; the part's own code
  // still names the old places and is compiled again.
  if (!shifted) return;
  if (!part.scriptData.code.empty()) CompileAgain(part);
  RefreshReferencesToPart(part);
  RecompileDependants(part);
  part.MarkChanged();
}

void RemoveUnusedImplicitVariablesAround(TObj& part, const std::vector<TValData*>& values) {
  if (part.parent) {
    RemoveUnusedImplicitVariables(*part.parent, &values);
    for (TObj* sibling : ChildrenOf(*part.parent))
      if (sibling != &part) RemoveUnusedImplicitVariables(*sibling, &values);
  }
  for (TObj* child : ChildrenOf(part)) RemoveUnusedImplicitVariables(*child, &values);
}

void ForgetValueReferences(TObj& part, const TValData* value) {
  for (VariableEntry& entry : part.scriptData.variables)
    if (entry.refValue == value) ForgetObject(entry);
}

void ForgetValueReferencesAround(TObj& owner, const TValData* value) {
  for (TObj* child : ChildrenOf(owner)) ForgetValueReferences(*child, value);
  if (owner.parent) {
    ForgetValueReferences(*owner.parent, value);
    for (TObj* sibling : ChildrenOf(*owner.parent)) ForgetValueReferences(*sibling, value);
  }
}

void CopyVariableValues(TObj& copy, TObj& source) {
  if (HasTable(copy) && HasTable(source)) {
    for (const VariableEntry& entry : copy.scriptData.variables)
      if (IsOwnValue(entry.code)) AssignFromNamesake(entry, source);
    FireReferencedEvents(copy, false);
    FireReferencedEvents(copy, true);
  }
  if (copy.children.empty() || source.children.empty()) return;
  // Every child of the copy takes the values of each of the source's children of its name in turn; the
  // children are paired through their names once, so that a copy of n siblings costs n pairings, not n².
  const std::unordered_map<std::string, std::vector<TObj*>> originals = ChildrenByName(source);
  for (TObj* child : ChildrenOf(copy))
    if (const auto namesakes = originals.find(child->name); namesakes != originals.end())
      for (TObj* original : namesakes->second) CopyVariableValues(*child, *original);
}

void CopyVariableValuesExcept(TObj& target, TObj& source, const std::vector<VariableEntry>* except) {
  for (const VariableEntry& entry : target.scriptData.variables)
    if (IsOwnValue(entry.code) && !(except && NamesOwnUserVariable(*except, entry.name)))
      AssignFromNamesake(entry, source);
}

int32_t FindSystemVariableId(std::string_view name, bool internal) {
  const std::optional<SysVarCode> found =
      TProgF::FindName(TheProgF().SystemVariableTable(), "@" + std::string(name));
  if (!found) return 0;
  const int32_t code = CodeOf(*found);
  return internal || code < kFirstInternalCode || code == 36 || code == 43 ? code : 0;
}

}  // namespace quillory
