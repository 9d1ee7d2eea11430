// Construction, unique names, renaming, paths, look-ups and the small tree queries of the part tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Textutil.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::names_test {
namespace {

// A child of `parent` named exactly `name` (duplicates and unsanitized names included); a nameless
// shell for "".
TObj* ChildNamed(TObj& parent, const std::string& name) {
  if (name.empty()) return TObj::CreateChild(parent, "", kindShell, -1);
  // Created under a stand-by name and then renamed as given, because creation would sanitize the
  // name and make it unique. An empty name cannot take this way, since renaming refuses it, hence
  // the shell above.
  TObj* child = TObj::CreateChild(parent, "x", kindControl, -1);
  child->RenameObject(name, true);
  return child;
}

struct NameCase {
  const char* label;
  // Created in this order as children of one root and named exactly as written, so duplicates and
  // names that sanitizing would change can occur.
  std::vector<std::string> siblings;
  std::string self;  // the name of the part asking; "" a shell
  std::string wanted;
  // Passed on to MakeUniqueName. The paired cases with true and false expect the same name, so the
  // flag must not change these results.
  bool keepSpelling;
  std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class UniqueName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UniqueName, PicksTheSmallestFreeNumberOfTheBase) {
  // Declared before the root so that the recording services exist first and are destroyed last;
  // creating and destroying parts makes calls on them.
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  for (const auto& s : GetParam().siblings) ChildNamed(*root, s);
  // The asking part is itself a child of the root, and its own name must not count as taken. That
  // is what the cases beginning with Own check.
  TObj* part = ChildNamed(*root, GetParam().self);
  EXPECT_EQ(part->MakeUniqueName(GetParam().wanted, GetParam().keepSpelling), GetParam().expected);
}

// A free exact spelling is kept even if its number is in use: Part05 stays beside Part5. If the
// spelling is taken, the smallest free number wins, so Part, Part1 and Part3 give Part2. With
// "Part\t5" and "Part\t" taken, the bare base looks free but is not, and numbering goes on at
// 10001. Once "Part\t10001" exists too, it counts as number 0, and "Part\t1" follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueName,
    ::testing::Values(
        NameCase{"NoSiblings", {}, "", "Part", false, "Part"},
        NameCase{"GapBetweenTakenNumbers", {"Part", "Part1", "Part3"}, "", "Part", false, "Part2"},
        NameCase{"TakenWithLeadingZeroGivesBareBase", {"Part07"}, "", "Part07", false, "Part"},
        NameCase{"TakenWithLeadingZeroGivesNextNumber", {"Part", "Part07"}, "", "Part07", false, "Part1"},
        NameCase{"OtherSpellingKept", {"Part5"}, "", "Part05", true, "Part05"},
        NameCase{"OtherSpellingKeptWithoutKeepSpelling", {"Part5"}, "", "Part05", false, "Part05"},
        NameCase{"ExactNameTaken", {"Part5"}, "", "Part5", true, "Part"},
        NameCase{"ExactNameTakenBesideOtherSpelling", {"Part5", "Part05"}, "", "Part5", true, "Part"},
        NameCase{"ExactNameTakenBesideOtherSpellingNoKeep", {"Part5", "Part05"}, "", "Part5", false, "Part"},
        NameCase{"DuplicateSiblings", {"Part", "Part"}, "", "Part", false, "Part1"},
        NameCase{"CaseMatters", {"part"}, "", "Part", false, "Part"},
        NameCase{"OtherBase", {"Other"}, "", "Part", false, "Part"},
        NameCase{"NumberBeyondTheTable", {"Part"}, "", "Part12345", false, "Part12345"},
        NameCase{"NumberBeyondTheTableCountsAsZero", {"Part12345"}, "", "Part12345", false, "Part1"},
        NameCase{"LeadingBlankCarriesZero", {"Part", " Part1"}, "", "Part", false, "Part1"},
        NameCase{
            "BaseEndingInABlankTakenUnnumbered", {"Part\t5", "Part\t"}, "", "Part\t5", false, "Part\t10001"},
        NameCase{"NumberAbove10000CarriesZero",
                 {"Part\t5", "Part\t", "Part\t10001"},
                 "",
                 "Part\t5",
                 false,
                 "Part\t1"},
        NameCase{"OwnNameIsNoSibling", {}, "Part", "Part", false, "Part"},
        NameCase{"OwnNumberIsFree", {"Part1"}, "Part", "Part1", false, "Part"},
        NameCase{"OwnSpellingAbove10000IsFree",
                 {"Part\t5", "Part\t"},
                 "Part\t10001",
                 "Part\t5",
                 false,
                 "Part\t10001"},
        NameCase{"EmptyName", {"_0"}, "", "", false, "_1"},
        NameCase{"LeadingDigit", {}, "", "3D", false, "_3D"},
        NameCase{"ForbiddenCharacters", {}, "", "a.b c", false, "abc"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(UniqueNameFull, AllNumbersTakenGiveNumbersFrom10001AndFreedOnesComeBack) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  std::vector<TObj*> parts;
  // Makes 10002 parts. The first 10000 use up the bare name and the numbers 1 to 9999; the last
  // two then get 10001 and 10002. The number 10000 is skipped.
  for (int i = 0; i <= 10001; ++i) parts.push_back(TObj::CreateChild(*root, "Part", kindControl, -1));
  EXPECT_EQ(parts[0]->name, "Part");
  EXPECT_EQ(parts[9999]->name, "Part9999");
  EXPECT_EQ(parts[10000]->name, "Part10001");
  EXPECT_EQ(parts[10001]->name, "Part10002");
  TObj::Destroy(parts[5]);
  // Destroying a part must give its number back: 5 is the one gap below 10000 and is chosen before
  // the higher numbers.
  EXPECT_EQ(TObj::CreateChild(*root, "Part", kindControl, -1)->name, "Part5");
  TObj::Destroy(parts[10000]);
  EXPECT_EQ(TObj::CreateChild(*root, "Part", kindControl, -1)->name, "Part10001");
  // 10001 was just given out again and 10002 is still in use, so the search above 10000 arrives at
  // 10003.
  EXPECT_EQ(TObj::CreateChild(*root, "Part", kindControl, -1)->name, "Part10003");
  // Renaming must free the old number just as destroying does.
  parts[7]->RenameObject("Other", false);
  EXPECT_EQ(TObj::CreateChild(*root, "Part", kindControl, -1)->name, "Part7");
  EXPECT_EQ(root->FindChild("Part10002"), parts[10001]);
}

// The naming and ordering rules as plain code over a list of names: the reference that the indexed
// part tree must match step for step.
class NameModel {
 public:
  std::vector<std::pair<TObj*, std::string>> list;  // in list order

  // Compares byte by byte in lower case, so Part and part count as equal in order. The parameters
  // are unsigned char because tolower is undefined for negative values, which bytes above 127
  // could give.
  static bool Less(const std::string& a, const std::string& b) {
    return std::ranges::lexicographical_compare(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
  }
  // The sort must be stable: names that differ just in case, and duplicates, keep the order they
  // already had, and the test compares positions exactly.
  void Sort() {
    std::ranges::stable_sort(list, Less, [](auto& e) { return e.second; });
  }
  // Unlike the ordering, this looks at the exact spelling with case and leaves out the asking
  // part. A null self leaves out nobody.
  bool Taken(const TObj* self, const std::string& name) const {
    return std::ranges::any_of(list, [&](auto& e) { return e.first != self && e.second == name; });
  }
  // With duplicates the first in list order is the answer, so the result depends on the sort and
  // on where loaders append.
  TObj* First(const std::string& name) const {
    auto it = std::ranges::find(list, name, [](auto& e) { return e.second; });
    return it == list.end() ? nullptr : it->first;
  }
  // Returns the sanitized name if nobody else has it. Otherwise it marks the numbers that siblings
  // with the same base carry, takes the smallest open one, where 0 stands for the bare base, and
  // turns to numbers from 10001 when none is open or the chosen name is taken after all.
  std::string Unique(const TObj* self, const std::string& wanted) const {
    const std::string w = SanitizeObjectName(wanted, false);
    if (!Taken(self, w)) return w;
    const std::string base = StripNumberSuffix(w);
    std::vector<bool> used(10000);
    for (auto& [part, name] : list)
      if (part != self && StripNumberSuffix(name) == base) used[Carried(name, base)] = true;
    std::string result;
    for (int m = 0; m < 10000 && result.empty(); ++m)
      if (!used[m]) result = m == 0 ? base : base + std::to_string(m);
    // Runs in two cases: all 10000 numbers are used, or the number 0 is open while the bare base
    // is taken. Each candidate is checked by its full name, so numbers in use above 10000 are
    // skipped.
    for (int m = 10001; result.empty() || Taken(self, result); ++m) result = base + std::to_string(m);
    return result;
  }

 private:
  // Gives the number a name carries behind the base, so 05 counts as 5. It gives 0 for no rest, a
  // rest that is not all digits, more than nine digits, which keeps stoi within int, and values
  // above 9999. For the base Part the name " Part1" leaves "t1" and so carries 0.
  static int Carried(const std::string& name, const std::string& base) {
    const std::string rest = name.size() > base.size() ? name.substr(base.size()) : "";
    if (rest.empty() || rest.size() > 9 ||
        !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    const int n = std::stoi(rest);
    return n <= 9999 ? n : 0;
  }
};

TEST(NameIndex, FollowsEveryWayOfAddingRenamingAndRemovingChildren) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  NameModel model;
  // The names are chosen to collide: spellings that differ in case, leading zeros, numbers on both
  // sides of 9999, blanks and names that sanitizing changes.
  const std::vector<std::string> pool = {"Part",   "part",     "PART",      "Part1",      "Part5",
                                         "Part05", "Part9999", "Part10001", "Part010001", "A",
                                         "a",      "B",        "Part\t",    "Part\t5",    "Part\t10001",
                                         " Part1", "_",        "_0",        "3D",         "x.y"};
  // A fixed seed and a plain remainder, without a standard distribution, give the same sequence of
  // steps on each platform, so a failing step number can be repeated.
  std::mt19937 random(11);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int step = 0; step < 1500; ++step) {
    const std::string name = pool[pick(pool.size())];
    // An empty list allows just creation, as the other steps need a part to work on. Otherwise two
    // of the seven choices create, which lets the list grow.
    const size_t op = model.list.empty() ? 0 : pick(7);
    TObj* part = model.list.empty() ? nullptr : model.list[pick(model.list.size())].first;
    std::string did;
    if (op == 0 || op == 1) {
      did = "create " + name;
      const std::string expected = model.Unique(nullptr, name);
      TObj* made = TObj::CreateChild(*root, name, kindControl, -1);
      model.list.emplace_back(made, expected);
      model.Sort();
    } else if (op == 2) {
      did = "add a shell";
      // A nameless shell goes to the end without sorting. The model must not sort here either, or
      // the positions would differ.
      model.list.emplace_back(TObj::CreateChild(*root, "", kindShell, -1), "");
    } else if (op == 3) {
      did = "append as a loader " + name;
      std::unique_ptr<TObj> loaded = TObj::CreateBlank();
      loaded->parent = root.get();
      loaded->root = root.get();
      loaded->name = name;
      // The pointer is noted before the part is moved into the list, because the unique_ptr is
      // empty afterwards. Appending this way neither sorts nor makes the name unique, so
      // duplicates and names such as "x.y" get in.
      model.list.emplace_back(loaded.get(), name);
      root->children.push_back(std::move(loaded));
    } else if (op == 4) {
      const bool asGiven = pick(2) == 0;
      did = "rename " + part->name + " to " + name + (asGiven ? " as given" : "");
      auto entry = std::ranges::find(model.list, part, [](auto& e) { return e.first; });
      const std::string taken = asGiven ? name : model.Unique(part, name);
      // Renaming to the name the part already has does nothing, not even a sort, so a part that a
      // loader appended out of order stays where it is. The comparison uses the given name, not
      // the unique one.
      if (entry->second != name) {
        entry->second = taken;
        model.Sort();
      }
      part->RenameObject(name, asGiven);
    } else if (op == 5) {
      // The text is put together before the part is destroyed, since its name is gone afterwards.
      // The model compares just pointers.
      did = "destroy " + part->name;
      std::erase_if(model.list, [&](auto& e) { return e.first == part; });
      TObj::Destroy(part);
    } else {
      did = "drop the last as a loader";
      model.list.pop_back();
      // The parent link is cleared before the child is freed: this child leaves through the list
      // alone and not through Destroy, and the name index has to notice that too.
      root->children.back()->parent = nullptr;
      root->children.pop_back();
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + did);
    // ASSERT and not EXPECT: once the tree and the model differ, the later steps would report just
    // consequences of the first difference.
    ASSERT_EQ(root->children.size(), model.list.size());
    for (size_t i = 0; i < model.list.size(); ++i) {
      ASSERT_EQ(root->children[i].get(), model.list[i].first) << i;
      ASSERT_EQ(root->children[i]->name, model.list[i].second) << i;
      ASSERT_EQ(root->children.IndexOf(model.list[i].first), i) << i;
    }
    // A part that is not in the list must give no index; the root is never its own child.
    EXPECT_EQ(root->children.IndexOf(root.get()), std::nullopt);
    TObj* asking = model.list.empty() ? nullptr : model.list[pick(model.list.size())].first;
    for (const std::string& w : pool) {
      EXPECT_EQ(root->FindChild(w), model.First(w)) << w;
      if (asking) {
        // The spelling flag is drawn at random while the model has no such argument, so both
        // values must lead to the same name.
        EXPECT_EQ(asking->MakeUniqueName(w, pick(2) == 0), model.Unique(asking, w)) << w;
      }
    }
  }
}

TEST(Construction, ChildIsPlacedTopmostOnTheParentsCurrentPageAndSorted) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  root->InsertPage(1, "second", -1);
  // New children go onto the page the parent shows, so both placements are expected on page 1 and
  // page 0 must stay empty.
  root->pageIndex = 1;
  TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, 0x8000);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].get(), a);
  EXPECT_EQ(root->PageList(1)->back()->part, a);
  // B was placed first and lies at the bottom, index 0, although A comes before it in the sorted
  // child list: list order and stacking order are separate.
  EXPECT_EQ(b->GetZIndex(-1), 0);
  EXPECT_TRUE(a->IsTopmost());
  // A page that never had a placement has a null list, not an empty one.
  EXPECT_EQ(root->pages[0].placements, nullptr);
  EXPECT_EQ(a->root, root.get());
  EXPECT_EQ(a->changeFlags, 0x73);
}

TEST(Construction, KindsGetTheirPages) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* sound = TObj::CreateChild(*root, "S", kindSound, -1);
  TObj* rec = TObj::CreateChild(*root, "R", kindRecording, -1);
  TObj* text = TObj::CreateChild(*root, "T", kindText, -1);
  // Sound parts start with two pages, an unnamed one with the duration -1 and PLAY with 200.
  // Recordings have 20 on the second page instead.
  EXPECT_EQ(sound->PageCount(), 2);
  EXPECT_EQ(sound->GetPageName(0), "");
  EXPECT_EQ(sound->GetPageName(1), "PLAY");
  EXPECT_EQ(sound->GetPageDuration(0), -1);
  EXPECT_EQ(sound->GetPageDuration(1), 200);
  EXPECT_EQ(sound->width, 64);
  EXPECT_EQ(rec->GetPageDuration(1), 20);
  EXPECT_EQ(rec->anim.mouseModes, 3);
  EXPECT_EQ(text->PageCount(), 1);
  EXPECT_EQ(text->width, 32);
  EXPECT_EQ(text->anim.dragFlags, 4);
  EXPECT_EQ(text->anim.defaultEffect, 0x40000u);
}

TEST(Destruction, UnlinksFromThePageItWasTheOnlyPlacementOf) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, -1);
  TObj::CreateChild(*a, "Inner", kindControl, -1);
  TObj::Destroy(a);
  EXPECT_TRUE(root->children.empty());
  // The list goes back to null when its last placement is removed, the same state as on a page
  // that never had one.
  EXPECT_EQ(root->pages[0].placements, nullptr);
  EXPECT_EQ(services.log.Starting({"part-deleted"}),
            (std::vector<std::string>{"part-deleted:A", "part-deleted:Inner"}));
}

// Emptying a part's children all at once keeps what one by one did: the last child goes first, its
// placements and its name go with it, and a destroyed part's own children follow it.
TEST(Destruction, ReleasingAPartDestroysItsChildrenLastFirstAndForgetsTheirNames) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  // The three equal names become P, P1 and P2, so the sorted list is P, P1, P2, Q. Released from
  // the end, Q goes first with its child Inner, then P2, P1 and P.
  for (const char* name : {"Q", "P", "P", "P"}) TObj::CreateChild(*root, name, kindControl, -1);
  TObj::CreateChild(*root->FindChild("Q"), "Inner", kindControl, -1);
  services.log.calls.clear();

  root->ReleaseContents();

  EXPECT_TRUE(root->children.empty());
  EXPECT_TRUE(root->pages.empty());
  EXPECT_EQ(services.log.Starting({"part-deleted"}),
            (std::vector<std::string>{"part-deleted:Q", "part-deleted:Inner", "part-deleted:P2",
                                      "part-deleted:P1", "part-deleted:P"}));
  EXPECT_EQ(root->FindChild("P"), nullptr);
  EXPECT_FALSE(root->children.HasNamed("Q", nullptr));
  // 0 means that the bare name is free again. A number left behind in the index would give the
  // next P a suffix it does not need.
  EXPECT_EQ(root->children.SmallestFreeNumber("P", nullptr), 0);
}

TEST(Destruction, APartLeavingOnItsOwnKeepsItsSiblingsPlacementsInOrder) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  std::vector<TObj*> parts;
  // The children are sorted A to D, but the placements keep the order of creation, D, C, B, A.
  // Destroying C must take out just its placement and leave D, B, A.
  for (const char* name : {"D", "C", "B", "A"})
    parts.push_back(TObj::CreateChild(*root, name, kindControl, -1));
  TObj::Destroy(parts[1]);
  std::vector<TObj*> placed;
  for (auto& k : *root->PageList(0)) placed.push_back(k->part);
  EXPECT_EQ(placed, (std::vector<TObj*>{parts[0], parts[2], parts[3]}));
  EXPECT_EQ(root->children.size(), 3u);
}

class Tree : public ::testing::Test {
 protected:
  // Builds Board with the children A and C and with B inside A. C is a text part, which the
  // queries by kind rely on.
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    a = TObj::CreateChild(*root, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    c = TObj::CreateChild(*root, "C", kindText, -1);
  }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  // Plain pointers into the tree, which the root owns; they are valid until a test destroys the
  // part.
  TObj *a, *b, *c;
};

TEST_F(Tree, Paths) {
  EXPECT_EQ(b->GetFullPath(), "Board/A/B");
  EXPECT_EQ(b->GetPath(), "A/B");
  EXPECT_EQ(b->GetPathPrefix(), "A/B/");
  EXPECT_EQ(root->GetFullPath(), "Board");
  EXPECT_EQ(root->GetPath(), "");
  EXPECT_EQ(root->GetPathPrefix(), "");
  EXPECT_EQ(b->GetRelativePath(a), "B");
  EXPECT_EQ(b->GetRelativePath(root.get()), "A/B");
  EXPECT_EQ(b->GetRelativePath(b), "");
  // C is no ancestor of B, so the relative path falls back to the path below the root.
  EXPECT_EQ(b->GetRelativePath(c), "A/B");
  EXPECT_EQ(b->GetRelativePathPrefix(a), "B/");
  // The prefix form falls back differently from the path itself: with a part that is no ancestor
  // it begins with the root's name.
  EXPECT_EQ(b->GetRelativePathPrefix(c), "Board/A/B/");
  EXPECT_EQ(b->GetRelativePathPrefix(b), "");
}

TEST_F(Tree, LookUps) {
  struct Case {
    const char* how;
    std::string path;
    TObj* expected;
  };
  // An empty path means the starting part, and "@" does so just for FindByPathOrSelf, where a step
  // beginning with @ ends the walk: "A/@x" gives A. A full path must begin with the root's whole
  // name, so Boardx finds nothing, or with a slash in its place.
  const Case cases[] = {{"child", "A/B", b},
                        {"child", "A", a},
                        {"child", "X", nullptr},
                        {"child", "A/X", nullptr},
                        {"path", "", root.get()},
                        {"path", "@", nullptr},
                        {"path", "A/B", b},
                        {"self", "@", root.get()},
                        {"self", "", root.get()},
                        {"self", "A/@x", a},
                        {"full", "Board", root.get()},
                        {"full", "Board/A/B", b},
                        {"full", "/A", a},
                        {"full", "/A/B", b},
                        {"full", "Other/A", nullptr},
                        {"full", "Boardx", nullptr}};
  for (const Case& k : cases) {
    const std::string how = k.how;
    // The label picks the look-up function; a label other than the first three falls through to
    // FindByFullPath.
    TObj* got = how == "child"  ? root->FindChild(k.path)
                : how == "path" ? root->FindByPath(k.path)
                : how == "self" ? root->FindByPathOrSelf(k.path)
                                : root->FindByFullPath(k.path);
    EXPECT_EQ(got, k.expected) << k.how << " " << k.path;
  }
}

TEST_F(Tree, TreeQueries) {
  // The index counts parents before their children and siblings in list order: Board 0, A 1, B 2,
  // C 3.
  EXPECT_EQ(root->GetTreeIndex(), 0);
  EXPECT_EQ(a->GetTreeIndex(), 1);
  EXPECT_EQ(b->GetTreeIndex(), 2);
  EXPECT_EQ(c->GetTreeIndex(), 3);
  EXPECT_EQ(root->CountSubtree(), 4);
  EXPECT_TRUE(root->ContainsKind(kindText));
  EXPECT_FALSE(a->ContainsKind(kindText));
  EXPECT_TRUE(root->IsSelfOrDescendant(b));
  EXPECT_FALSE(a->IsSelfOrDescendant(c));
  EXPECT_TRUE(a->IsSelfOrAncestorOf(b));
  EXPECT_FALSE(b->IsSelfOrAncestorOf(a));
  EXPECT_EQ(c->GetKindName(), "");  // no kind data without the part kinds
}

TEST_F(Tree, RenameSortsCompilesFiresAndMarks) {
  // Events are bound so that the rename event reaches the log, and flags and log are cleared
  // afterwards, so what is found later comes from the rename alone.
  testing::BindAllEvents(*a);
  a->changeFlags = 0;
  services.log.Clear();
  EXPECT_EQ(a->RenameObject("Z", false), RenameResult::Renamed);
  // Z sorts behind C, so the part moves to the end of the list while the pointer to it stays
  // valid.
  EXPECT_EQ(root->children.back().get(), a);
  EXPECT_EQ(b->GetFullPath(), "Board/Z/B");
  EXPECT_EQ(
      services.log.Starting({"compile", "refresh", "recompile", "event"}),
      (std::vector<std::string>{"compile-tree:Z", "refresh:Z", "recompile-dependants:Z", "event:Z:13"}));
  EXPECT_EQ(a->changeFlags, 0x73);
  // The present name is accepted as a rename, but an empty name is refused even when it is to be
  // taken as given, and the old name stays.
  EXPECT_EQ(a->RenameObject("Z", false), RenameResult::Renamed);
  EXPECT_EQ(a->RenameObject("", true), RenameResult::EmptyName);
  EXPECT_EQ(a->name, "Z");
}

TEST_F(Tree, RenameToAStarNameLeavesScripting) {
  services.log.Clear();
  EXPECT_EQ(a->RenameObject("*Hidden", true), RenameResult::Renamed);
  // The filter includes "compile", so the expected list also shows that nothing is compiled. The
  // entries have the new name, which means the part is renamed before it is detached.
  EXPECT_EQ(
      services.log.Starting({"clear-errors", "detach", "refresh", "compile"}),
      (std::vector<std::string>{"clear-errors:*Hidden:deep", "detach:*Hidden", "refresh-tree:*Hidden"}));
}

TEST_F(Tree, RenameKeepsSpellingUnlessTheExactNameIsTaken) {
  TObj* p5 = TObj::CreateChild(*root, "Part5", kindControl, -1);
  TObj* q = TObj::CreateChild(*root, "Q", kindControl, -1);
  q->RenameObject("Part05", false);
  EXPECT_EQ(q->name, "Part05");
  // Part5 is held by the sibling, so the number is dropped, and the bare base Part is free.
  q->RenameObject("Part5", false);
  EXPECT_EQ(q->name, "Part");
  EXPECT_EQ(p5->GetNameNumber(), 5);
  EXPECT_EQ(q->GetNameNumber(), 0);
}

TEST_F(Tree, HintText) {
  root->InsertPage(1, "", -1);
  for (int i = 0; i < 3; ++i) root->InsertPage(1, "", -1);
  // Shown as 2.3: the page position is cut after one decimal, not rounded to 2.4. A whole position
  // such as 2.0 is shown without decimals.
  a->pagePos = 2.37;
  a->InsertPage(1, "", -1);
  a->InsertPage(1, "", -1);
  a->InsertPage(1, "", -1);
  a->InsertPage(1, "", -1);
  a->memo = "  note ";
  // The expected text is split after the escape because A and B are hexadecimal digits and would
  // otherwise be read as part of it. The blanks around the memo are trimmed.
  EXPECT_EQ(a->GetHintText(),
            "\x0B"
            "A (2.3/5)\nnote");
  a->memo = "";
  a->pagePos = 2.0;
  EXPECT_EQ(a->GetHintText(), "\tA (2/5)");
  EXPECT_EQ(root->GetHintText(),
            "\x07"
            "Board (0/5)");
  root->memo = "m";
  EXPECT_EQ(root->GetHintText(),
            "\x08"
            "Board (0/5)\nm");
}

TEST_F(Tree, PlaceOnAllPagesAddsMissingKeyframes) {
  root->InsertPage(1, "", -1);
  root->InsertPage(2, "", -1);
  // Changes the part and not its placement, so pages 1 and 2 get the new values while the
  // placement on page 0 keeps x at 0.
  c->x = 5;
  c->alpha = 100;
  c->PlaceOnAllPages();
  ASSERT_NE(c->GetPlacement(1), nullptr);
  EXPECT_EQ(c->GetPlacement(2)->x, 5);
  EXPECT_EQ(c->GetPlacement(2)->alpha, 100);
  EXPECT_EQ(c->GetPlacement(0)->x, 0);  // the existing keyframe stays
  EXPECT_EQ(root->PageList(1)->size(), 1u);
}

TEST_F(Tree, KindNamesAndImagePagesNeedKindData) {
  struct Case {
    uint8_t kind;
    const char* name;
    bool imagePages;
  };
  const Case cases[] = {{kindPicture, "画像", true},    {kindStoredPicture, "画像", true},
                        {kindText, "ﾃｷｽﾄ", false},      {kindShape, "形", false},
                        {kindMidi, "MIDI", false},      {kindTable, "表ｸﾞﾗﾌ", false},
                        {kindOldPicture, "???", false}, {40, "???", false}};
  for (const Case& c : cases) {
    KindHandlers h;
    // A kind without handlers creates no kind data, and the name is then empty. An otherwise empty
    // handler set is enough to make names and image pages appear.
    h.create = [](TObj&) { return std::make_unique<KindData>(); };
    const KindHandlers previous = RegisterKind(c.kind, h);
    TObj* part = TObj::CreateChild(*root, "K", c.kind, -1);
    EXPECT_EQ(part->GetKindName(), c.name) << int(c.kind);
    EXPECT_EQ(part->HasImagePages(), c.imagePages) << int(c.kind);
    // The part goes before the earlier handlers come back, so its data is created and destroyed
    // under the same registration.
    TObj::Destroy(part);
    RegisterKind(c.kind, previous);
  }
  EXPECT_EQ(a->GetKindName(), "");  // control parts have no kind data
}

TEST_F(Tree, ExecutionPartsShowingAPictureHaveImagePages) {
  KindHandlers h;
  h.create = [](TObj&) { return std::make_unique<KindData>(); };
  h.DisplayType = [](KindData&) { return 0; };
  const KindHandlers previous = RegisterKind(kindExecution, h);
  EXPECT_TRUE(TObj::CreateChild(*root, "E", kindExecution, -1)->HasImagePages());
  RegisterKind(kindExecution, previous);
}

TEST_F(Tree, VariableTextReadsOnlyOwnUserVariables) {
  auto other = std::make_unique<TValData>();
  auto* number = new TValData();  // owned by the part's variable table
  services.script.values = {{number, "3.5"}, {other.get(), "x"}};
  // The entry with the borrowed value comes first under the same name v. A search by name alone
  // would return its "x"; expecting 3.5 shows that it is passed over.
  c->scriptData.variables.push_back(VariableEntry{"v", 0x4 << 20, "", nullptr, other.get()});
  // OwnedValue hands the value to the variable table, which frees it, while the value of the first
  // entry stays with the local unique_ptr.
  c->scriptData.variables.push_back(VariableEntry{"v", 0x1 << 20, "", OwnedValue(number), nullptr});
  EXPECT_EQ(c->GetVariableText("v"), "3.5");
  EXPECT_EQ(c->GetVariableText("w"), "");
}

TEST_F(Tree, DocumentFolderFallsBackToTheDataFolder) { EXPECT_EQ(c->GetDocumentFolder(), "/data/Quillory/"); }

std::string TextValue(KindData&) { return "42"; }

TEST_F(Tree, PageTextInReadingOrderWithTablesCollectingTheirTexts) {
  KindHandlers tableHandlers;
  tableHandlers.create = [](TObj&) { return std::make_unique<KindData>(); };
  tableHandlers.GetTextValue = TextValue;
  const KindHandlers previous = RegisterKind(kindTable, tableHandlers);
  TObj* table = TObj::CreateChild(*root, "Tab", kindTable, -1);
  TObj* label = TObj::CreateChild(*table, "L", kindText, -1);
  TObj* lower = TObj::CreateChild(*root, "Low", kindText, -1);
  c->text = "right";
  lower->text = "below";
  label->text = "sum";
  TObj* left = TObj::CreateChild(*root, "Left", kindText, -1);
  left->text = "left";
  // Sets just the translation of the transform, c for x and f for y, which is what the reading
  // order is taken from.
  const auto item = [](TObj* part, double tx, double ty) {
    DisplayItem d;
    d.part = part;
    d.transform.toTarget.c = tx;
    d.transform.toTarget.f = ty;
    return d;
  };
  // The items are given out of order on purpose. Sorted by y and then x they read left at 10,
  // right at 30 and below in the next row. The control part A adds no text, and the label inside
  // the table is joined with the table's value into "sum  : 42".
  services.render.items = {item(lower, 0, 50),  item(c, 30, 0),    item(a, 0, 0),
                           item(table, 0, 100), item(left, 10, 0), item(label, 5, 101)};
  EXPECT_EQ(root->CollectPageText(), u"left\r\nright\r\nbelow\r\nsum  : 42\r\n");
  RegisterKind(kindTable, previous);
}

}  // namespace
}  // namespace quillory::names_test
