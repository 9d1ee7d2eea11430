// ChildList: the children of a part in list order, kept sorted by name, with an index of their names.
// Adding, removing, renaming and finding a child and naming a new one cost O(log n): the list is a
// balanced tree by position (a treap), and the index counts names and the numbers they carry per base.
//
// A child's name changes only through Rename while the child is in a list: the index keeps the name each
// child had when it was last added or renamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillory {

class TObj;

class ChildList {
  struct Node;

 public:
  using Owned = std::unique_ptr<TObj>;

  // Walks the children in list order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Owned;
    using difference_type = std::ptrdiff_t;
    using pointer = const Owned*;
    using reference = const Owned&;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    friend class ChildList;
    explicit const_iterator(const Node* node) : node_(node) {}
    const Node* node_ = nullptr;
  };

  ChildList();
  ~ChildList();
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;

  // --- Reading, in list order; indexing and back() cost O(log n) ---
  const_iterator begin() const;
  const_iterator end() const { return const_iterator(); }
  size_t size() const;
  bool empty() const { return root_ == nullptr; }
  const Owned& operator[](size_t i) const;
  const Owned& back() const { return (*this)[size() - 1]; }
  // The child's place in list order; none when it is not in the list. Cost: O(log n).
  std::optional<size_t> IndexOf(const TObj* child) const;

  // --- Changing ---
  // Appends the child as it comes (loaders keep the stored order; a nameless shell stays last until the
  // next sort).
  void push_back(Owned child);
  // Destroys the last child after taking it out of the list.
  void pop_back();
  // Puts the child where sorting the list with it appended last would put it.
  void Insert(Owned child);
  // Takes the child out of the list; none when it is not in it.
  Owned Take(const TObj* child);
  // Takes every child out at once, in list order, leaving the list empty. Cost: O(n), where taking them
  // one by one costs O(n log n) and rebalances the tree at every step.
  std::vector<Owned> TakeAll();
  // Gives the child its new name and, in a sorted list, the place sorting would give it. A part that is
  // not in the list only takes the name.
  void Rename(TObj& child, const std::string& name);
  // Sorts by name ignoring ASCII case (one fixed order); children of equal names keep their order. Costs
  // nothing when the list is already sorted.
  void Sort();

  // --- Names ---
  // The first child in list order named exactly `name`; none.
  TObj* Named(std::string_view name) const;
  // The first child in list order whose name equals `name` ignoring ASCII case; none. Cost: linear.
  TObj* NamedIgnoringCase(const std::string& name) const;
  // Whether a child other than `except` is named exactly `name`.
  bool HasNamed(const std::string& name, const TObj* except) const;
  // The names of a base are those StripNumberSuffix turns into it; each carries a number after it: the
  // value of the characters after the base's length when they are up to 9 digits worth 0..9999, else 0.
  // The smallest number 0..9999 that no child of the base other than `except` carries; none when all
  // are taken.
  std::optional<int32_t> SmallestFreeNumber(const std::string& base, const TObj* except) const;
  // The smallest number from 10001 on that no child other than `except` spells out after `base`
  // (named base followed by the number without leading zeros).
  int32_t SmallestFreeNumberAbove10000(const std::string& base, const TObj* except) const;

 private:
  using NodePtr = std::unique_ptr<Node>;
  // A place in the list: the children before it are those of the left subtree and of the ancestors
  // reached from the right; `priority` keeps the tree balanced.
  struct Node {
    Owned part;
    NodePtr left;
    NodePtr right;
    Node* up = nullptr;
    uint32_t priority = 0;
    size_t size = 1;  // of the subtree
  };

  // Numbers with how many children carry each, and the runs of consecutive numbers in use, so that the
  // first free number is found in O(log n).
  class NumberSet {
   public:
    void Add(int32_t n);
    void Remove(int32_t n);
    bool empty() const { return counts_.empty(); }
    // The smallest number from `from` on that is not in use, were `except` (when given) used once less.
    int32_t FirstFreeFrom(int32_t from, std::optional<int32_t> except) const;

   private:
    std::map<int32_t, int32_t> counts_;  // number in use: how many children carry it
    std::map<int32_t, int32_t> runs_;    // first number of a run of numbers in use: its last number
  };
  struct Numbers {
    NumberSet carried;  // 0..9999, as every name of the base carries one
    NumberSet spelled;  // 10001 and on, for the names that spell one out after the base
  };
  // What the index knows of one child: its place, the name it was added or renamed with and what that
  // name counts as.
  struct Entry {
    Node* node = nullptr;
    std::string name;
    std::string base;
    int32_t carried = 0;
    std::optional<int32_t> spelled;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  // --- The tree by position ---
  static size_t SizeOf(const NodePtr& node) { return node ? node->size : 0; }
  static void Update(Node& node);
  // The first `count` places and the rest.
  static std::pair<NodePtr, NodePtr> Split(NodePtr tree, size_t count);
  static NodePtr Merge(NodePtr first, NodePtr second);
  NodePtr NewNode(Owned child);
  void InsertAt(NodePtr node, size_t at);
  // InsertAt the end, without splitting the tree.
  void Append(NodePtr node);
  NodePtr RemoveAt(size_t at);
  static size_t PositionOf(const Node& node);
  // Where `name` would go among the sorted children: before the equal names (lower) or after them.
  size_t LowerBound(const std::string& name) const;
  size_t UpperBound(const std::string& name) const;
  // Moves the parts of the subtree into `into` in list order; the nodes stay.
  static void MoveParts(Node* tree, std::vector<Owned>& into);
  // Puts the node at `from`, moved within the children of equal names to where sorting would keep it.
  void Place(NodePtr node, size_t from);

  // --- The index ---
  void Index(Node& node);
  void Forget(const TObj& child);
  const Entry* EntryOf(const TObj* child) const;

  NodePtr root_;
  uint32_t random_ = 2463534242u;  // xorshift state for the priorities; fixed, so runs repeat
  bool sorted_ = true;             // the list is in order of the current names
  std::unordered_map<const TObj*, Entry> entries_;
  std::unordered_map<std::string, std::vector<TObj*>, Hash, std::equal_to<>> byName_;
  std::unordered_map<std::string, Numbers> byBase_;
};

}  // namespace quillory
