/*
 * Keeps a part's children in a treap ordered by position, beside maps that index the same children
 * by pointer, exact name and base. Index records a child, Split, Merge and Append arrange the
 * nodes, and Forget drops the record when a child leaves or is renamed. Entries point at nodes,
 * which keep their address while trees are cut and joined, so a child's position is found by
 * climbing from its node. The searches by name bounds rely on sorted_, which push_back may clear
 * and Sort restores.
 */
#include "board/Childlist.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>

#include "board/Obj.h"
#include "core/Textutil.h"

namespace quillory {
namespace {

constexpr int32_t kLargestCarried = 9999;
// 10000 belongs to neither range: after a base it counts as carried 0 and as no spelled number.
constexpr int32_t kFirstSpelled = 10001;

// A name that is a prefix of another sorts first. The casts matter because tolower is undefined
// for negative char values.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
    const unsigned char cb = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// The number of an all-digit text; -1 when it is empty, holds anything else or exceeds 9999.
int32_t SmallNumber(std::string_view digits) {
  // Nine digits reach at most 999999999, so n cannot overflow before the range check.
  if (digits.empty() || digits.size() > 9) return -1;
  int32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= kLargestCarried ? n : -1;
}

// The number a name carries after its base: 0 when it has none or it lies outside 0..9999.
int32_t CarriedNumber(const std::string& name, const std::string& base) {
  if (name.size() <= base.size()) return 0;
  const int32_t n = SmallNumber(std::string_view(name).substr(base.size()));
  return n < 0 ? 0 : n;
}

// The number from 10001 on that the name spells out after the base without leading zeros.
std::optional<int32_t> SpelledNumber(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) return std::nullopt;
  const std::string_view digits = std::string_view(name).substr(base.size());
  // Ten digits can exceed int32_t, hence the 64-bit sum and the check against the maximum below.
  if (digits[0] == '0' || digits.size() > 10) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < kFirstSpelled || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(n);
}

}  // namespace

// --- NumberSet ---

void ChildList::NumberSet::Add(int32_t n) {
  // Only the first child to carry n changes the runs; later ones just raise the count.
  if (counts_[n]++ > 0) return;
  // Join the run ending just below and the run starting just above.
  auto above = runs_.find(n + 1);
  // With runs 0..2 and 4..6, adding 3 takes last = 6 from the upper run, erases that run and
  // stretches the lower one to 0..6.
  const int32_t last = above == runs_.end() ? n : above->second;
  if (above != runs_.end()) runs_.erase(above);
  auto next = runs_.upper_bound(n);
  if (next != runs_.begin() && std::prev(next)->second == n - 1) {
    std::prev(next)->second = last;
    return;
  }
  runs_.emplace(n, last);
}

void ChildList::NumberSet::Remove(int32_t n) {
  auto count = counts_.find(n);
  // Past this line n was in use, so some run holds it and the lookup below cannot miss.
  if (count == counts_.end() || --count->second > 0) return;
  counts_.erase(count);
  // Split the run holding n.
  auto run = std::prev(runs_.upper_bound(n));
  const int32_t first = run->first;
  const int32_t last = run->second;
  // Both ends were copied first because erasing invalidates the iterator. Removing 3 from 0..6
  // leaves 0..2 and 4..6.
  runs_.erase(run);
  if (first < n) runs_.emplace(first, n - 1);
  if (n < last) runs_.emplace(n + 1, last);
}

// Runs are never adjacent, so the number after a run's end is free. With 0..4 in use and from 0
// the answer is 5; an except of 2 makes it 2 if one child carries 2, but leaves 5 if two do.
int32_t ChildList::NumberSet::FirstFreeFrom(int32_t from, std::optional<int32_t> except) const {
  int32_t free = from;
  auto next = runs_.upper_bound(from);
  if (next != runs_.begin() && std::prev(next)->second >= from) free = std::prev(next)->second + 1;
  // Without `except`, its number is free when nobody else carries it; nothing below `free` is.
  if (except && *except >= from && *except < free && counts_.at(*except) == 1) free = *except;
  return free;
}

// --- The tree by position ---

ChildList::const_iterator::reference ChildList::const_iterator::operator*() const { return node_->part; }

// Steps to the leftmost node of the right subtree, or else up to the first ancestor reached from
// its left side. From the last child the climb ends at null, which equals end().
ChildList::const_iterator& ChildList::const_iterator::operator++() {
  if (node_->right) {
    node_ = node_->right.get();
    while (node_->left) node_ = node_->left.get();
    return *this;
  }
  while (node_->up && node_->up->right.get() == node_) node_ = node_->up;
  node_ = node_->up;
  return *this;
}

// Must run after a node's child links change. It leaves the node's own up pointer alone, which is
// for whoever attaches the node to set.
void ChildList::Update(Node& node) {
  node.size = 1 + SizeOf(node.left) + SizeOf(node.right);
  if (node.left) node.left->up = &node;
  if (node.right) node.right->up = &node;
}

// Recurses down one path and repairs sizes on the way back. With 3 nodes on the left and a count
// of 5, the left side and the root go to the first tree and the right side is split at 5 - 3 - 1 =
// 1. The up pointers of the returned roots may be stale.
std::pair<ChildList::NodePtr, ChildList::NodePtr> ChildList::Split(NodePtr tree, size_t count) {
  if (!tree) return {};
  const size_t left = SizeOf(tree->left);
  if (count <= left) {
    auto [first, rest] = Split(std::move(tree->left), count);
    tree->left = std::move(rest);
    Update(*tree);
    return {std::move(first), std::move(tree)};
  }
  auto [first, rest] = Split(std::move(tree->right), count - left - 1);
  tree->right = std::move(first);
  Update(*tree);
  return {std::move(tree), std::move(rest)};
}

ChildList::NodePtr ChildList::Merge(NodePtr first, NodePtr second) {
  if (!first) return second;
  if (!second) return first;
  // Everything in first stays before second, whichever becomes the root. On a tie second goes on
  // top, matching Append, which also stops its descent at an equal priority.
  if (first->priority > second->priority) {
    first->right = Merge(std::move(first->right), std::move(second));
    Update(*first);
    return first;
  }
  second->left = Merge(std::move(first), std::move(second->left));
  Update(*second);
  return second;
}

ChildList::NodePtr ChildList::NewNode(Owned child) {
  auto node = std::make_unique<Node>();
  node->part = std::move(child);
  // These xorshift steps never turn a non-zero state into zero, so the sequence cannot get stuck.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  node->priority = random_;
  return node;
}

void ChildList::InsertAt(NodePtr node, size_t at) {
  auto [before, after] = Split(std::move(root_), at);
  root_ = Merge(Merge(std::move(before), std::move(node)), std::move(after));
  // Climbing loops stop at a null up pointer, so one left over from the split would lead them
  // astray.
  root_->up = nullptr;
}

void ChildList::Append(NodePtr node) {
  // Where merging the tree with the node would put it: down the right spine past the nodes of higher
  // priority, taking the rest of the spine as its left subtree.
  Node* up = nullptr;
  NodePtr* slot = &root_;
  while (*slot && (*slot)->priority > node->priority) {
    // Nodes passed on the way down gain one descendant, and no Update follows for them.
    ++(*slot)->size;
    up = slot->get();
    slot = &(*slot)->right;
  }
  node->left = std::move(*slot);
  Update(*node);
  node->up = up;
  *slot = std::move(node);
}

// Requires at < size(). The node comes out with no children and size 1, ready to be placed again.
ChildList::NodePtr ChildList::RemoveAt(size_t at) {
  auto [before, rest] = Split(std::move(root_), at);
  auto [node, after] = Split(std::move(rest), 1);
  root_ = Merge(std::move(before), std::move(after));
  if (root_) root_->up = nullptr;
  node->up = nullptr;
  // A structured binding is not moved implicitly on return, so the unique_ptr needs the explicit
  // move.
  return std::move(node);
}

// A node with 2 on its left, itself the right child of a root with 3 on its left, stands at 2 + 3
// + 1 = 6.
size_t ChildList::PositionOf(const Node& node) {
  size_t at = SizeOf(node.left);
  for (const Node* n = &node; n->up; n = n->up)
    if (n->up->right.get() == n) at += SizeOf(n->up->left) + 1;
  return at;
}

// Counts the children that sort before the name, which holds only while the list is sorted.
size_t ChildList::LowerBound(const std::string& name) const {
  size_t at = 0;
  for (const Node* n = root_.get(); n;) {
    if (!LessIgnoringCase(n->part->name, name)) {
      n = n->left.get();
    } else {
      at += SizeOf(n->left) + 1;
      n = n->right.get();
    }
  }
  return at;
}

size_t ChildList::UpperBound(const std::string& name) const {
  size_t at = 0;
  for (const Node* n = root_.get(); n;) {
    if (LessIgnoringCase(name, n->part->name)) {
      n = n->left.get();
    } else {
      at += SizeOf(n->left) + 1;
      n = n->right.get();
    }
  }
  return at;
}

void ChildList::MoveParts(Node* tree, std::vector<Owned>& into) {
  if (tree == nullptr) return;
  MoveParts(tree->left.get(), into);
  into.push_back(std::move(tree->part));
  MoveParts(tree->right.get(), into);
}

void ChildList::Place(NodePtr node, size_t from) {
  // A stable sort keeps the child after the equal names that stood before it and before the others.
  const std::string& name = node->part->name;
  // If equal names fill places 3 to 5, the bounds are 3 and 6: from 8 becomes 6, from 1 becomes 3,
  // and 4 stays. Moving the node leaves name valid, since the part itself does not move.
  InsertAt(std::move(node), std::clamp(from, LowerBound(name), UpperBound(name)));
}

// --- ChildList ---

ChildList::ChildList() = default;

// Defined here because destroying the owned parts needs the complete TObj, which the header only
// declares.
ChildList::~ChildList() = default;

ChildList::const_iterator ChildList::begin() const {
  const Node* n = root_.get();
  while (n && n->left) n = n->left.get();
  return const_iterator(n);
}

size_t ChildList::size() const { return SizeOf(root_); }

// Requires i < size(); a larger index would run off the tree into a null node.
const ChildList::Owned& ChildList::operator[](size_t i) const {
  const Node* n = root_.get();
  for (;;) {
    const size_t left = SizeOf(n->left);
    if (i == left) return n->part;
    if (i < left) {
      n = n->left.get();
    } else {
      i -= left + 1;
      n = n->right.get();
    }
  }
}

std::optional<size_t> ChildList::IndexOf(const TObj* child) const {
  const Entry* e = EntryOf(child);
  if (e == nullptr) return std::nullopt;
  return PositionOf(*e->node);
}

void ChildList::push_back(Owned child) {
  // Equal names keep the list sorted. Comparing with the last child is enough, as sorted_ already
  // speaks for those before it.
  if (!empty() && LessIgnoringCase(child->name, back()->name)) sorted_ = false;
  NodePtr node = NewNode(std::move(child));
  Index(*node);
  Append(std::move(node));
}

// The list must not be empty. The part lives until last goes out of scope, after the index has let
// go of it.
void ChildList::pop_back() {
  NodePtr last = RemoveAt(size() - 1);
  Forget(*last->part);
}

void ChildList::Insert(Owned child) {
  if (!sorted_) {
    push_back(std::move(child));
    Sort();
    return;
  }
  NodePtr node = NewNode(std::move(child));
  Index(*node);
  // Starting from the end, the clamp in Place yields the upper bound, so the child lands after its
  // equals.
  Place(std::move(node), size());
}

ChildList::Owned ChildList::Take(const TObj* child) {
  const Entry* e = child ? EntryOf(child) : nullptr;
  if (e == nullptr) return nullptr;
  // The node is read from the entry before Forget erases that entry.
  NodePtr node = RemoveAt(PositionOf(*e->node));
  Forget(*child);
  return std::move(node->part);
}

std::vector<ChildList::Owned> ChildList::TakeAll() {
  std::vector<Owned> all;
  all.reserve(size());
  // The nodes left behind own no parts, so resetting the root destroys none of the children.
  MoveParts(root_.get(), all);
  root_.reset();
  entries_.clear();
  byName_.clear();
  byBase_.clear();
  return all;
}

void ChildList::Rename(TObj& child, const std::string& name) {
  const Entry* e = EntryOf(&child);
  if (e == nullptr) {
    child.name = name;
    return;
  }
  // Forget destroys the entry e points to, so the node is fetched first.
  Node& node = *e->node;
  Forget(child);
  child.name = name;
  Index(node);
  if (!sorted_) return;
  const size_t at = PositionOf(node);
  // The node leaves the tree before Place searches by name, so the bounds are taken over children
  // that are still in order.
  Place(RemoveAt(at), at);
}

void ChildList::Sort() {
  if (sorted_) return;
  std::vector<NodePtr> nodes;
  nodes.reserve(size());
  while (!empty()) nodes.push_back(RemoveAt(size() - 1));
  std::reverse(nodes.begin(), nodes.end());
  std::stable_sort(nodes.begin(), nodes.end(), [](const NodePtr& a, const NodePtr& b) {
    return LessIgnoringCase(a->part->name, b->part->name);
  });
  // The nodes themselves are reused, so the index entries pointing at them stay valid.
  for (NodePtr& node : nodes) Append(std::move(node));
  sorted_ = true;
}

TObj* ChildList::Named(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  if (it->second.size() == 1) return it->second[0];
  // The index lists equal names in the order they were recorded, not in list order, so duplicates
  // need a walk.
  for (const Owned& c : *this)
    if (c->name == name) return c.get();
  return nullptr;
}

TObj* ChildList::NamedIgnoringCase(const std::string& name) const {
  for (const Owned& c : *this)
    if (!LessIgnoringCase(c->name, name) && !LessIgnoringCase(name, c->name)) return c.get();
  return nullptr;
}

bool ChildList::HasNamed(const std::string& name, const TObj* except) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return false;
  // Forget drops emptied name lists, so element 0 exists. With two or more holders, at least one
  // is not except.
  return it->second.size() > 1 || it->second[0] != except;
}

std::optional<int32_t> ChildList::SmallestFreeNumber(const std::string& base, const TObj* except) const {
  auto it = byBase_.find(base);
  if (it == byBase_.end()) return 0;
  const Entry* e = EntryOf(except);
  // The exception applies only if that child shares the base. With 0, 1 and 3 carried the answer
  // is 2, or 1 when except is the sole carrier of 1.
  const std::optional<int32_t> own = e && e->base == base ? std::optional<int32_t>(e->carried) : std::nullopt;
  const int32_t n = it->second.carried.FirstFreeFrom(0, own);
  // A full range 0..9999 forms one run, and the first free number is then 10000.
  if (n > kLargestCarried) return std::nullopt;
  return n;
}

int32_t ChildList::SmallestFreeNumberAbove10000(const std::string& base, const TObj* except) const {
  auto it = byBase_.find(base);
  if (it == byBase_.end()) return kFirstSpelled;
  const Entry* e = EntryOf(except);
  return it->second.spelled.FirstFreeFrom(kFirstSpelled, e && e->base == base ? e->spelled : std::nullopt);
}

// --- The index ---

void ChildList::Index(Node& node) {
  TObj& child = *node.part;
  Entry e;
  e.node = &node;
  e.name = child.name;
  e.base = StripNumberSuffix(e.name);
  e.carried = CarriedNumber(e.name, e.base);
  e.spelled = SpelledNumber(e.name, e.base);
  byName_[e.name].push_back(&child);
  Numbers& numbers = byBase_[e.base];
  numbers.carried.Add(e.carried);
  if (e.spelled) numbers.spelled.Add(*e.spelled);
  // The entry is moved away last, since the steps above still read its name and numbers.
  entries_.insert_or_assign(&child, std::move(e));
}

void ChildList::Forget(const TObj& child) {
  auto entry = entries_.find(&child);
  if (entry == entries_.end()) return;
  // Works from the recorded name rather than the child's current one, so it undoes exactly what
  // Index added.
  const Entry& e = entry->second;
  auto named = byName_.find(e.name);
  std::erase(named->second, &child);
  if (named->second.empty()) byName_.erase(named);
  auto numbers = byBase_.find(e.base);
  numbers->second.carried.Remove(e.carried);
  if (e.spelled) numbers->second.spelled.Remove(*e.spelled);
  // Every name of a base adds a carried number, so an empty carried set means no child of the base
  // is left.
  if (numbers->second.carried.empty()) byBase_.erase(numbers);
  // Erased last because e refers into this entry.
  entries_.erase(entry);
}

const ChildList::Entry* ChildList::EntryOf(const TObj* child) const {
  auto it = entries_.find(child);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace quillory
