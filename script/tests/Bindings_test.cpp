#include "script/Bindings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Valdata.h"
#include "platform/Serviceslot.h"
#include "script/Compiler.h"
#include "script/Scriptservices.h"
#include "script/Services.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::bindings_test {
namespace {

constexpr int32_t Flags(RefKind kind, int32_t code) { return static_cast<int32_t>(kind) << 20 | code << 8; }

// A tree of parts with variable tables set up by hand, as the compiler's first pass leaves them:
//   Board / P (v) / Box (v), Empty
//         / Sib (v)
//         / Bare
class BindingsTest : public ::testing::Test {
 protected:
  BindingsTest() {
    TheCompileState().referenceError = "stale";
    Own(p, "v", 1);
    Own(box, "v", 2);
    Own(sib, "v", 3);
  }
  ~BindingsTest() override { ModeFlags().BoardRunning = false; }

  static TObj& Child(TObj& parent, const std::string& name) {
    return *TObj::CreateChild(parent, name, kindControl, -1);
  }

  // An own Double variable holding `x`.
  static TValData& Own(TObj& part, const std::string& name, double x) {
    VariableEntry entry;
    entry.name = name;
    entry.code = Flags(RefKind::Own, 0) | vtDouble;
    entry.ownValue.reset(new TValData);
    TValData& v = *entry.ownValue;
    v.owner = &part;
    v.type = vtDouble;
    v.dimCount = 1;
    v.doubles = {x};
    v.pendingDoubles = {0};
    part.scriptData.variables.push_back(std::move(entry));
    return v;
  }
  // An own String variable holding `text`.
  static TValData& OwnText(TObj& part, const std::string& name, const std::string& text) {
    TValData& v = Own(part, name, 0);
    v.type = vtString;
    v.doubles.clear();
    v.pendingDoubles.clear();
    v.texts = {text};
    v.pendingTexts = {""};
    part.scriptData.variables.back().code = Flags(RefKind::Own, 0) | vtString;
    return v;
  }
  // A reference entry to another part's variable (`code` 0) or to a part's system variable; returns its
  // item index.
  static int32_t Ref(TObj& part, RefKind kind, const std::string& qualifier, const std::string& name,
                     int32_t code, TValData* value, TObj* target) {
    VariableEntry entry;
    entry.name = name;
    entry.code = Flags(kind, code) | (code ? kEntryTypeUnset : vtDouble);
    entry.refName = qualifier;
    entry.refValue = value;
    entry.part = target;
    part.scriptData.variables.push_back(std::move(entry));
    return part.scriptData.ItemCount() - 2;
  }
  static VariableEntry& Entry(TObj& part, int32_t item) { return part.scriptData.variables[item / 2]; }
  static TValData* ValueOf(TObj& part, const std::string& name) {
    for (VariableEntry& e : part.scriptData.variables)
      if (EntrySysCode(e.code) == 0 && e.name == name && e.ownValue) return e.ownValue.get();
    return nullptr;
  }
  // "part.name" for each watcher pair "part:offset".
  static std::vector<std::string> Watchers(const TValData& v) {
    std::vector<std::string> out;
    for (const ValueWatcher& w : v.watchers.value_or(std::vector<ValueWatcher>{}))
      out.push_back(testing::NameOf(w.part) + ":" + std::to_string(w.codeOffset));
    return out;
  }
  // "code:part:offset" for each event binding.
  static std::vector<std::string> Events(const TObj& part) {
    std::vector<std::string> out;
    for (const EventBinding& b : part.scriptData.events)
      out.push_back(std::to_string(CodeOf(b.code)) + ":" + testing::NameOf(b.program) + ":" +
                    std::to_string(b.entry));
    return out;
  }
  std::vector<std::string> Posted() const { return services.log.Starting({"post-command:"}); }

  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  TObj& p = Child(*root, "P");
  TObj& box = Child(p, "Box");
  TObj& empty = Child(p, "Empty");
  TObj& sib = Child(*root, "Sib");
  TObj& bare = Child(*root, "Bare");
};

// --- Resolving ---

struct ResolveCase {
  const char* name;
  RefKind kind;
  const char* from;  // path below Board; "" the root
  const char* qualifier;
  const char* variable;
  int32_t code;
  const char* result;  // "value:<owner>.<name>", "part:<name>" or "none"
  int32_t codeAfter;
  const char* error;
  const char* posted;  // the command 82 posted, "" none
};

const ResolveCase kResolveCases[] = {
    {"OwnVariableIgnoresCase", RefKind::Own, "P", "", "V", 0, "value:P.v", 0, "", ""},
    {"OwnSystemVariableIsThePart", RefKind::Own, "P", "", "x", 2, "part:P", 2, "", ""},
    {"OwnUserVariableBeatsSystem", RefKind::Own, "P", "", "v", 2, "value:P.v", 0, "", ""},
    {"OwnMissingIsNone", RefKind::Own, "P", "", "w", 0, "none", 0, "", ""},
    {"OwnSystemKindIsNone", RefKind::OwnSystem, "P", "", "x", 2, "none", 2, "", ""},
    {"ChildVariable", RefKind::Child, "P", "Box", "v", 0, "value:Box.v", 0, "", ""},
    {"ChildUserVariableBeatsSystem", RefKind::Child, "P", "Box", "V", 2, "value:Box.v", 0, "", ""},
    {"ChildSystemVariable", RefKind::Child, "P", "Box", "x", 2, "part:Box", 2, "", ""},
    {"ChildGetsImplicitVariable", RefKind::Child, "P", "Empty", "w", 0, "value:Empty.w", 0, "", ""},
    {"ChildQualifierComparesExactly", RefKind::Child, "P", "box", "v", 0, "none", 0,
     "子部品 box が見つかりません。", "post-command:82:P:box"},
    {"ParentVariable", RefKind::Parent, "P/Box", "", "v", 0, "value:P.v", 0, "", ""},
    {"ParentGetsImplicitVariable", RefKind::Parent, "P/Empty", "", "w", 0, "value:P.w", 0, "", ""},
    {"ParentSystemVariable", RefKind::Parent, "P/Box", "", "x", 2, "part:P", 2, "", ""},
    {"ParentOfRootIsMissing", RefKind::Parent, "", "", "v", 0, "none", 0, "親部品が見つかりません。", ""},
    {"SiblingVariable", RefKind::Sibling, "P", "Sib", "v", 0, "value:Sib.v", 0, "", ""},
    {"SiblingSystemVariable", RefKind::Sibling, "P", "Sib", "a", 5, "part:Sib", 5, "", ""},
    {"SiblingGetsImplicitVariable", RefKind::Sibling, "P", "Bare", "w", 0, "value:Bare.w", 0, "", ""},
    {"SiblingMissing", RefKind::Sibling, "P", "Nope", "v", 0, "none", 0, "兄弟部品 Nope が見つかりません。",
     "post-command:82:Board:Nope"},
    {"SiblingOfRootNamesNoPart", RefKind::Sibling, "", "Nope", "v", 0, "none", 0,
     "兄弟部品 Nope が見つかりません。", "post-command:82:none:Nope"},
};

class ResolveTest : public BindingsTest, public ::testing::WithParamInterface<ResolveCase> {};

std::string Describe(const ResolvedReference& r) {
  if (r.part) return "part:" + r.part->name;
  if (r.value == nullptr) return "none";
  std::string name = "?";
  for (const VariableEntry& e : r.value->owner->scriptData.variables)
    if (e.ownValue.get() == r.value) name = e.name;
  return "value:" + r.value->owner->name + "." + name;
}

TEST_P(ResolveTest, FindsWhatTheReferenceNames) {
  const ResolveCase& c = GetParam();
  TObj& from = *root->FindByPath(c.from);
  int32_t code = c.code;
  const ResolvedReference r = ResolveReference(c.kind, from, c.qualifier, c.variable, code);
  EXPECT_EQ(Describe(r), c.result);
  EXPECT_EQ(code, c.codeAfter);
  EXPECT_EQ(TheCompileState().referenceError, c.error);
  EXPECT_EQ(Posted(),
            std::string(c.posted).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.posted});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResolveTest, ::testing::ValuesIn(kResolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingsTest, ImplicitVariableIsOneEmptyAutoSizeText) {
  TValData& v = CreateImplicitVariable(bare, "Note");
  ASSERT_EQ(bare.scriptData.variables.size(), 1u);
  const VariableEntry& e = bare.scriptData.variables[0];
  EXPECT_EQ(e.name, "Note");
  EXPECT_EQ(e.code, 0x11100000);
  EXPECT_EQ(e.refName, "");
  EXPECT_EQ(e.ownValue.get(), &v);
  EXPECT_EQ(v.owner, &bare);
  EXPECT_EQ(v.type, vtString);
  EXPECT_EQ(v.texts, std::vector<std::string>{""});
  EXPECT_EQ(v.dimCount, 1);
  EXPECT_EQ(v.elementCount, 1);
  EXPECT_TRUE(v.autoSize);
  EXPECT_EQ(v.valueFlags, 0);
  // A reference resolving again finds the variable it made instead of making another.
  int32_t code = 0;
  EXPECT_EQ(ResolveReference(RefKind::Sibling, p, "Bare", "note", code).value, &v);
  EXPECT_EQ(bare.scriptData.variables.size(), 1u);
}

// A top-level part's "@@x" on the running board, or on the document a recording makes, names a
// variable of the root, not the root's position; other codes stay the root's system variables.
TEST_F(BindingsTest, ParentPositionOfABoardRootIsAVariable) {
  struct Case {
    const char* name;
    bool running, recording;
    int32_t code;
    const char* result;
  };
  const Case cases[] = {
      {"running x", true, false, 2, "value:Board.x"},
      {"recording my", false, true, 8, "value:Board.x"},
      {"running width", true, false, 7, "part:Board"},
      {"not running", false, false, 2, "part:Board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root->scriptData.variables.clear();
    ModeFlags().BoardRunning = c.running;
    services.run.runningRoot = c.running ? root.get() : nullptr;
    services.journal.recordingDocument = c.recording ? root.get() : nullptr;
    int32_t code = c.code;
    const ResolvedReference r = ResolveReference(RefKind::Parent, sib, "", "x", code);
    EXPECT_EQ(Describe(r), c.result);
    EXPECT_EQ(code, r.value ? 0 : c.code);
  }
}

// --- Look-ups by name ---

TEST_F(BindingsTest, FindVariableIndexReadsEveryWrittenForm) {
  TObj& t = bare;
  Own(t, "a", 0);                                             // 0
  Ref(t, RefKind::Child, "Box", "v", 0, nullptr, nullptr);    // 2
  Ref(t, RefKind::Parent, "", "w", 0, nullptr, nullptr);      // 4
  Ref(t, RefKind::OwnSystem, "", "x", 2, nullptr, &t);        // 6: a system variable is never found
  Own(t, "x", 0);                                             // 8
  Ref(t, RefKind::Sibling, "Sib", "s", 0, nullptr, nullptr);  // 10
  const std::pair<const char*, int32_t> cases[] = {
      {"", -1},       {"@", -1},        {"@a", -1},    {"a", 0},     {"A", 0},       {"Box@v", 2},
      {"Box@V", 2},   {"box@v", -1},    {"@@w", 4},    {"w", 4},     {"@@a", 0},     {"x", 8},
      {"@Sib@s", 10}, {"@Sib@ s ", 10}, {"Sib@s", 10}, {"@Sib", -1}, {"@sib@s", -1}, {"b", -1},
  };
  for (const auto& [written, index] : cases) EXPECT_EQ(FindVariableIndex(t, written), index) << written;
  EXPECT_EQ(FindVariableIndex(empty, "a"), -1);
}

TEST_F(BindingsTest, FindSystemVariableIdGivesPublicCodesUnlessAskedForInternal) {
  const struct {
    const char* name;
    bool internal;
    int32_t code;
  } cases[] = {
      {"x", false, 2},      {"X", false, 2},        {"get", false, 0}, {"get", true, 34},
      {"error", false, 43}, {"simtime", false, 27}, {"@x", true, 0},   {"nosuch", true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindSystemVariableId(c.name, c.internal), c.code) << c.name << (c.internal ? " internal" : "");
  ScriptLanguageServices service;
  EXPECT_EQ(service.FindSystemVariableId("get"), 0);
  EXPECT_EQ(service.FindSystemVariableId("mousex"), 24);
}

// --- Registering ---

TEST_F(BindingsTest, WatchersStayInDocumentOrder) {
  // Children lists are sorted by name: Board, Bare, P, Box, Empty, Sib.
  TValData& shared = *ValueOf(p, "v");
  const auto watch = [&](TObj& part, int32_t offset) {
    RegisterBindings({Ref(part, RefKind::Child, "", "v", 0, &shared, nullptr)}, part, offset);
  };
  // Registered out of order; one part's statements keep their own order.
  watch(sib, 1);
  watch(box, 2);
  watch(p, 7);
  watch(bare, 3);
  watch(p, 4);
  watch(*root, 5);
  watch(empty, 6);
  EXPECT_EQ(Watchers(shared),
            (std::vector<std::string>{"Board:5", "Bare:3", "P:7", "P:4", "Box:2", "Empty:6", "Sib:1"}));
  EXPECT_NE(bare.scriptData.variables.back().code & kEntryRegistered, 0);
}

// While a tree compiles, a statement takes the place the walk from the list's start gives, also in a list
// that is out of document order or names parts on their way out of the tree (where halving would miss).
TEST_F(BindingsTest, InsideATreeCompileAStatementTakesTheWalksPlace) {
  TObj& gone = Child(*root, "Gone");
  const std::unique_ptr<TObj> owned = root->children.Take(&gone);  // keeps its parent
  TValData& shared = *ValueOf(p, "v");
  struct Case {
    const char* name;
    std::vector<TObj*> before;
    TObj* part;
    std::vector<std::string> after;
  };
  // Document order: Board, Bare, P, Box, Empty, Sib.
  const Case cases[] = {
      {"in order", {&bare, &p, &sib}, &box, {"Bare", "P", "Box", "Sib"}},
      {"in order, last", {&bare, &p}, &sib, {"Bare", "P", "Sib"}},
      {"in order, first", {&p, &sib}, root.get(), {"Board", "P", "Sib"}},
      {"after its own", {&bare, &p, &p, &sib}, &p, {"Bare", "P", "P", "P", "Sib"}},
      {"empty", {}, &p, {"P"}},
      {"a later part first", {&sib, &bare, &bare, &bare}, &p, {"P", "Sib", "Bare", "Bare", "Bare"}},
      {"a later part early",
       {&bare, &sib, &box, &box, &box},
       &empty,
       {"Bare", "Empty", "Sib", "Box", "Box", "Box"}},
      {"a part on its way out", {&bare, &gone, &sib}, &p, {"Bare", "P", "Gone", "Sib"}},
      {"the new part on its way out", {&bare, &sib}, &gone, {"Bare", "Sib", "Gone"}},
      {"a watcher without a part", {&bare, nullptr, &box}, &p, {"Bare", "none", "P", "Box"}},
  };
  for (const Case& c : cases) {
    for (const bool compiling : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (compiling ? ", compiling" : ""));
      std::vector<ValueWatcher> before;
      for (TObj* part : c.before) before.push_back({part, 0});
      shared.watchers = before;
      const std::optional<BindingOrderScope> tree =
          compiling ? std::make_optional<BindingOrderScope>() : std::nullopt;
      RegisterBindings({Ref(*c.part, RefKind::Child, "", "v", 0, &shared, nullptr)}, *c.part, 0);
      std::vector<std::string> names;
      for (const ValueWatcher& w : *shared.watchers) names.push_back(testing::NameOf(w.part));
      EXPECT_EQ(names, c.after);
    }
  }
}

// Taking a part's bindings out while a tree compiles takes every one of them, wherever they stand, and
// tells the run engine of each that leaves its root's list, last first.
TEST_F(BindingsTest, InsideATreeCompileDetachingTakesEveryBindingOfThePart) {
  ModeFlags().BoardRunning = true;
  services.run.runningRoot = root.get();
  TValData& shared = *ValueOf(p, "v");
  struct Case {
    const char* name;
    std::vector<TObj*> before;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"in order", {&bare, &p, &p, &box, &sib}, {"Bare", "Box", "Sib"}},
      {"out of order", {&p, &sib, &bare, &p, &box, &p}, {"Sib", "Bare", "Box"}},
      {"alone", {&p}, {}},
  };
  for (const Case& c : cases) {
    for (const bool compiling : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (compiling ? ", compiling" : ""));
      services.log.Clear();
      shared.watchers.emplace();
      root->scriptData.events.clear();
      std::vector<std::string> told;
      for (size_t i = c.before.size(); i-- > 0;)
        if (c.before[i] == &p) told.push_back("remove-event-entry:" + std::to_string(i * 3));
      for (TObj* part : c.before) {
        shared.watchers->push_back({part, 0});
        root->scriptData.events.push_back({SysVarCode{27}, part, 0});
      }
      const std::optional<BindingOrderScope> tree =
          compiling ? std::make_optional<BindingOrderScope>() : std::nullopt;
      RemoveWatchers(shared, p);
      RemoveEventBindings(*root, p, std::nullopt);
      std::vector<std::string> watching;
      for (const ValueWatcher& w : shared.watchers.value_or(std::vector<ValueWatcher>{}))
        watching.push_back(testing::NameOf(w.part));
      EXPECT_EQ(watching, c.after);
      EXPECT_EQ(shared.watchers.has_value(), !c.after.empty());
      std::vector<std::string> bound;
      for (const EventBinding& b : root->scriptData.events) bound.push_back(testing::NameOf(b.program));
      EXPECT_EQ(bound, c.after);
      EXPECT_EQ(services.log.Starting({"remove-event-entry:"}), told);
    }
  }
}

TEST_F(BindingsTest, SystemVariablesBindOnThePartOrTheBoardRoot) {
  const int32_t x = Ref(p, RefKind::Child, "Box", "x", 2, nullptr, &box);
  const int32_t simtime = Ref(p, RefKind::Child, "Box", "simtime", 27, nullptr, &box);
  const int32_t itself = Ref(p, RefKind::Child, "Box", "", 12, nullptr, &box);
  const int32_t v = Ref(p, RefKind::Child, "Box", "v", 0, ValueOf(box, "v"), nullptr);
  RegisterBindings({x, simtime, itself, v}, p, 9);
  EXPECT_EQ(Events(box), std::vector<std::string>{"2:P:9"});
  EXPECT_EQ(Events(*root), std::vector<std::string>{"27:P:9"});
  EXPECT_EQ(Watchers(*ValueOf(box, "v")), std::vector<std::string>{"P:9"});
  for (int32_t item : {x, simtime, itself, v}) EXPECT_NE(Entry(p, item).code & kEntryRegistered, 0) << item;
  // Unresolved entries are marked but bind nothing.
  const int32_t lost = Ref(p, RefKind::Child, "Gone", "y", 3, nullptr, nullptr);
  RegisterBindings({lost}, p, 1);
  EXPECT_NE(Entry(p, lost).code & kEntryRegistered, 0);
  EXPECT_EQ(Events(box), std::vector<std::string>{"2:P:9"});
}

TEST_F(BindingsTest, RunningRootHearsOfEachBindingBeforeItIsInserted) {
  ModeFlags().BoardRunning = true;
  services.run.runningRoot = root.get();
  root->scriptData.events = {{SysVarCode{26}, &bare, 0}, {SysVarCode{28}, &sib, 0}};
  const int32_t item = Ref(p, RefKind::Parent, "", "nowtime", 28, nullptr, root.get());
  RegisterBindings({item}, p, 4);
  EXPECT_EQ(Events(*root), (std::vector<std::string>{"26:Bare:0", "28:P:4", "28:Sib:0"}));
  EXPECT_EQ(services.log.Starting({"insert-event-entry:"}),
            std::vector<std::string>{"insert-event-entry:3:28"});
  // Another part's list is none of the engine's concern.
  const int32_t y = Ref(p, RefKind::Sibling, "Sib", "y", 3, nullptr, &sib);
  RegisterBindings({y}, p, 5);
  EXPECT_EQ(Events(sib), std::vector<std::string>{"3:P:5"});
  EXPECT_EQ(services.log.Starting({"insert-event-entry:"}).size(), 1u);
}

TEST_F(BindingsTest, PartsUnderAnAsteriskNameBindNothing) {
  TObj& group = Child(*root, "Group");
  TObj& inner = Child(group, "Inner");
  group.RenameObject("*Group", true);  // new parts get sanitized names; a rename keeps the asterisk
  for (TObj* part : {&group, &inner}) {
    SCOPED_TRACE(part->name);
    const int32_t v = Ref(*part, RefKind::Sibling, "Sib", "v", 0, ValueOf(sib, "v"), nullptr);
    const int32_t x = Ref(*part, RefKind::Sibling, "Sib", "x", 2, nullptr, &sib);
    RegisterBindings({v, x}, *part, 0);
    EXPECT_EQ(Entry(*part, v).code & kEntryRegistered, 0);
    EXPECT_EQ(Entry(*part, x).code & kEntryRegistered, 0);
  }
  EXPECT_FALSE(ValueOf(sib, "v")->watchers.has_value());
  EXPECT_TRUE(sib.scriptData.events.empty());
}

// --- Upkeep after rename, removal and copy ---

TEST_F(BindingsTest, RenamedChildStopsResolvingAndIsRequestedAgain) {
  TValData& boxV = *ValueOf(box, "v");
  const int32_t v = Ref(p, RefKind::Child, "Box", "v", 0, &boxV, nullptr);
  const int32_t x = Ref(p, RefKind::Child, "Box", "x", 2, nullptr, &box);
  const int32_t parentV = Ref(p, RefKind::Sibling, "Sib", "v", 0, ValueOf(sib, "v"), nullptr);
  RegisterBindings({v, x, parentV}, p, 0);
  box.RenameObject("Crate", true);
  services.log.Clear();

  // P's compile held as under way keeps its requested recompile waiting, so the unbound entries show.
  TheCompileState().compiling = {&p};
  RefreshReferencesToPart(box);
  EXPECT_EQ(TheCompileState().deferred, std::vector<TObj*>{&p});
  TheCompileState().compiling.clear();
  TheCompileState().deferred.clear();
  EXPECT_EQ(Entry(p, v).refValue, nullptr);
  EXPECT_EQ(Entry(p, x).part, nullptr);
  EXPECT_EQ(Entry(p, parentV).refValue, ValueOf(sib, "v"));  // not a reference to the renamed part
  EXPECT_EQ(TheCompileState().referenceError, "子部品 Box が見つかりません。");
  EXPECT_EQ(
      services.log.Starting({"post-command:", "purge-value:"}),
      (std::vector<std::string>{"purge-value:Crate", "post-command:82:P:Box", "post-command:82:P:Box"}));
}

TEST_F(BindingsTest, RefreshLeavesReferencesThatStillResolve) {
  TValData& boxV = *ValueOf(box, "v");
  const int32_t v = Ref(p, RefKind::Child, "Box", "v", 0, &boxV, nullptr);
  const int32_t x = Ref(p, RefKind::Child, "Box", "x", 2, nullptr, &box);
  RegisterBindings({v, x}, p, 0);
  RefreshReferencesToPartTree(p);
  EXPECT_EQ(Entry(p, v).refValue, &boxV);
  EXPECT_EQ(Entry(p, x).part, &box);
  EXPECT_TRUE(Posted().empty());
}

// "@@w" gives the parent an implicit variable; once nothing watches it, the next refresh removes it and
// the references to it.
TEST_F(BindingsTest, ImplicitVariableGoesWhenNobodyWatchesIt) {
  int32_t code = 0;
  TValData* w = ResolveReference(RefKind::Parent, box, "", "w", code).value;
  ASSERT_NE(w, nullptr);
  const int32_t item = Ref(box, RefKind::Parent, "", "w", 0, w, nullptr);
  RegisterBindings({item}, box, 0);
  p.changeFlags = 0;

  RefreshReferencesToPart(box);  // still watched
  EXPECT_EQ(ValueOf(p, "w"), w);

  w->watchers.reset();  // as detaching the box's statements leaves it
  RefreshReferencesToPart(box);
  EXPECT_EQ(ValueOf(p, "w"), nullptr);
  EXPECT_EQ(Entry(box, item).refValue, nullptr);
  EXPECT_EQ(p.scriptData.variables.size(), 1u);
  EXPECT_EQ(p.changeFlags, 0);  // the last entry went: nothing moved
}

TEST_F(BindingsTest, RemovingAnImplicitVariableRenumbersAndMarksThePart) {
  TValData& early = CreateImplicitVariable(bare, "early");  // item 0
  TValData& kept = CreateImplicitVariable(bare, "kept");    // item 2, watched
  TValData& other = CreateImplicitVariable(bare, "other");  // item 4, not in the list given
  kept.watchers.emplace({ValueWatcher{&p, 0}});
  const int32_t item = Ref(sib, RefKind::Sibling, "Bare", "early", 0, &early, nullptr);
  for (int32_t linked : {0, 2, 4, -1}) {
    bare.connectors.push_back(std::make_unique<TConnector>());
    bare.connectors.back()->owner = &bare;
    bare.connectors.back()->valueIndex = linked;
  }
  bare.changeFlags = 0;

  const std::vector<TValData*> values{&early, &kept};
  RemoveUnusedImplicitVariables(bare, &values);
  ASSERT_EQ(bare.scriptData.variables.size(), 2u);
  EXPECT_EQ(bare.scriptData.variables[0].ownValue.get(), &kept);
  EXPECT_EQ(bare.scriptData.variables[1].ownValue.get(), &other);
  std::vector<int32_t> links;
  for (const auto& k : bare.connectors) links.push_back(k->valueIndex);
  EXPECT_EQ(links, (std::vector<int32_t>{-1, 0, 2, -1}));
  EXPECT_EQ(Entry(sib, item).refValue, nullptr);
  EXPECT_EQ(bare.changeFlags, cfAllChanged);
}

TEST_F(BindingsTest, DroppedEntryUnbindsEveryOtherWatcherOnce) {
  TValData& v = *ValueOf(sib, "v");
  const int32_t first = Ref(p, RefKind::Sibling, "Sib", "v", 0, &v, nullptr);
  const int32_t second = Ref(p, RefKind::Sibling, "Sib", "V", 0, &v, nullptr);
  const int32_t fromBare = Ref(bare, RefKind::Sibling, "Sib", "v", 0, &v, nullptr);
  v.watchers.emplace(
      {ValueWatcher{&sib, 0}, ValueWatcher{&p, 1}, ValueWatcher{&bare, 3}, ValueWatcher{&empty, 4}});
  std::vector<TObj*> parts;
  DropVariableEntry(0, "v", v, &parts);
  EXPECT_EQ(Entry(p, first).refValue, nullptr);
  EXPECT_EQ(Entry(p, second).refValue, &v);  // one entry for each watcher pair
  EXPECT_EQ(Entry(bare, fromBare).refValue, nullptr);
  EXPECT_EQ(parts, (std::vector<TObj*>{&p, &bare}));  // Empty has no table
}

TEST_F(BindingsTest, UnbindingASystemVariableDropsOtherPartsBindings) {
  const int32_t fromP = Ref(p, RefKind::Sibling, "Sib", "x", 2, nullptr, &sib);
  const int32_t fromBare = Ref(bare, RefKind::Sibling, "Sib", "x", 2, nullptr, &sib);
  const int32_t y = Ref(bare, RefKind::Sibling, "Sib", "y", 3, nullptr, &sib);
  sib.scriptData.events = {{SysVarCode{2}, &p, 0},
                           {SysVarCode{3}, &bare, 1},
                           {SysVarCode{2}, &bare, 2},
                           {SysVarCode{2}, &sib, 3},
                           {SysVarCode{2}, &p, 4}};
  // The parts' compiles held as under way keep their requested recompiles waiting, so the unbound
  // entries show.
  TheCompileState().compiling = {&p, &bare};
  UnbindSystemVariable(sib, 2);
  EXPECT_EQ(TheCompileState().deferred, (std::vector<TObj*>{&p, &bare}));
  TheCompileState().compiling.clear();
  TheCompileState().deferred.clear();
  EXPECT_EQ(Events(sib), (std::vector<std::string>{"3:Bare:1", "2:Sib:3"}));
  EXPECT_EQ(Entry(p, fromP).part, nullptr);
  EXPECT_EQ(Entry(bare, fromBare).part, nullptr);
  EXPECT_EQ(Entry(bare, y).part, &sib);
}

// The run engine keeps positions in the running root's event list: it hears of each binding that leaves
// it, as it hears of each that goes in, and of none in another list.
TEST_F(BindingsTest, UnbindingFromTheRunningRootTellsTheRunEngine) {
  const struct {
    const char* name;
    bool running;
    std::vector<std::string> calls;
  } cases[] = {
      {"running root", true, {"remove-event-entry:9", "remove-event-entry:3"}},
      {"not running", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.log.Clear();
    ModeFlags().BoardRunning = c.running;
    services.run.runningRoot = c.running ? root.get() : nullptr;
    p.scriptData.variables.clear();
    bare.scriptData.variables.clear();
    Ref(p, RefKind::Parent, "", "x", 2, nullptr, root.get());
    Ref(bare, RefKind::Parent, "", "x", 2, nullptr, root.get());
    root->scriptData.events = {{SysVarCode{26}, &sib, 0},
                               {SysVarCode{2}, &p, 1},
                               {SysVarCode{28}, &sib, 2},
                               {SysVarCode{2}, &bare, 3}};
    TheCompileState().compiling = {&p, &bare};
    UnbindSystemVariable(*root, 2);
    TheCompileState().compiling.clear();
    TheCompileState().deferred.clear();
    EXPECT_EQ(Events(*root), (std::vector<std::string>{"26:Sib:0", "28:Sib:2"}));
    EXPECT_EQ(services.log.Starting({"remove-event-entry:"}), c.calls);
  }
}

// A copy takes its variables' values by name, its like-named children too, without running watchers;
// then the statements bound to the properties its script names run, others' before its own.
TEST_F(BindingsTest, CopyTakesValuesByNameAndFiresItsReferences) {
  std::unique_ptr<TObj> source = TObj::CreateRoot("Source", kindControl);
  std::unique_ptr<TObj> copy = TObj::CreateRoot("Copy", kindControl);
  Own(*source, "Speed", 5);
  OwnText(Child(*source, "Kid"), "k", "hi");
  TValData& speed = Own(*copy, "speed", 0);
  TValData& k = OwnText(Child(*copy, "Kid"), "k", "");
  TValData& other = OwnText(Child(*copy, "Other"), "k", "");
  speed.watchers.emplace({ValueWatcher{copy.get(), 0}});
  Ref(*copy, RefKind::OwnSystem, "", "y", 3, nullptr, copy.get());
  Ref(*copy, RefKind::Sibling, "Sib", "x", 2, nullptr, &sib);
  copy->scriptData.events = {{SysVarCode{3}, copy.get(), 8}};
  sib.scriptData.events = {{SysVarCode{2}, copy.get(), 7}};

  CopyVariableValues(*copy, *source);
  EXPECT_EQ(speed.doubles, std::vector<double>{5});
  EXPECT_EQ(k.texts, std::vector<std::string>{"hi"});
  EXPECT_EQ(other.texts, std::vector<std::string>{""});
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_EQ(services.log.Starting({"execute:"}),
            (std::vector<std::string>{"execute:Copy:7:Sib:2", "execute:Copy:8:Copy:3"}));
}

// Children pair by exact name: each child of the copy takes the values of every source child of its name,
// in the source's list order (so the last one's values stand), and so do their children; a child without
// a namesake keeps its values, and names differing in case do not pair.
TEST_F(BindingsTest, CopyPairsEveryNamesakeInListOrderAndSkipsMissingNames) {
  std::unique_ptr<TObj> source = TObj::CreateRoot("Source", kindControl);
  std::unique_ptr<TObj> copy = TObj::CreateRoot("Copy", kindControl);
  // Two children of one name each, as a loader may keep them: the second renamed after the first.
  const auto namesakes = [](TObj& parent) {
    TObj& first = Child(parent, "Kid");
    TObj& second = Child(parent, "Kid1");
    parent.children.Rename(second, "Kid");
    return std::pair<TObj*, TObj*>{&first, &second};
  };
  auto [s1, s2] = namesakes(*source);
  OwnText(*s1, "k", "one");
  OwnText(*s1, "a", "first only");
  OwnText(*s2, "k", "two");
  OwnText(Child(*s1, "G"), "g", "g1");
  OwnText(Child(*s2, "G"), "g", "g2");
  OwnText(Child(*source, "Lone"), "k", "lone");
  auto [c1, c2] = namesakes(*copy);
  TValData* k[] = {&OwnText(*c1, "k", ""), &OwnText(*c2, "k", "")};
  TValData* a[] = {&OwnText(*c1, "a", ""), &OwnText(*c2, "a", "")};
  TValData* g[] = {&OwnText(Child(*c1, "G"), "g", ""), &OwnText(Child(*c2, "G"), "g", "")};
  TValData& other = OwnText(Child(*copy, "Other"), "k", "kept");
  TValData& lower = OwnText(Child(*copy, "kid"), "k", "kept");
  // Each pairing runs the statements bound to the copy child's own property once.
  Ref(*c1, RefKind::OwnSystem, "", "y", 3, nullptr, c1);
  c1->scriptData.events = {{SysVarCode{3}, c1, 4}};
  ASSERT_EQ(source->children[0].get(), s1);
  ASSERT_EQ(copy->children[0].get(), c1);

  CopyVariableValues(*copy, *source);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(k[i]->texts, std::vector<std::string>{"two"});
    EXPECT_EQ(a[i]->texts, std::vector<std::string>{"first only"});
    EXPECT_EQ(g[i]->texts, std::vector<std::string>{"g2"});
  }
  EXPECT_EQ(other.texts, std::vector<std::string>{"kept"});
  EXPECT_EQ(lower.texts, std::vector<std::string>{"kept"});
  EXPECT_EQ(services.log.Starting({"execute:"}),
            (std::vector<std::string>{"execute:Kid:4:Kid:3", "execute:Kid:4:Kid:3"}));
}

TEST_F(BindingsTest, CopyExceptSkipsTheListedNames) {
  TValData& a = Own(bare, "a", 0);
  TValData& b = Own(bare, "b", 0);
  Own(sib, "A", 1);
  Own(sib, "b", 2);
  std::vector<VariableEntry> except(1);
  except[0].name = "B";
  except[0].code = Flags(RefKind::Own, 0);
  CopyVariableValuesExcept(bare, sib, &except);
  EXPECT_EQ(a.doubles, std::vector<double>{1});
  EXPECT_EQ(b.doubles, std::vector<double>{0});
  CopyVariableValuesExcept(bare, sib, nullptr);
  EXPECT_EQ(b.doubles, std::vector<double>{2});
  EXPECT_TRUE(reports.lines.empty());
}

// --- Order after edits of the tree ---

// A board compiled and edited as the program does it: the root's children read its variable w
// ("@@w"), and parts at every depth the board-wide "@mousex", whose bindings live on the root.
//   Board (w) / A, G / G1, G2 ; K ; M
class BindingOrderTest : public ::testing::Test {
 protected:
  BindingOrderTest() {
    TheCompileState() = CompileState();
    root->scriptData.script = "w = 1;";
    Part(*root, "A", "a = @@w + @mousex;");
    TObj& g = Part(*root, "G", "g = @mousex;");
    Part(g, "G1", "x = @mousex;");
    Part(g, "G2", "x = @mousex + 1;");
    Part(*root, "K", "k = @@w;");
    Part(*root, "M", "m = @@w + @mousex;");
    CompilePartTree(*root, false);
  }
  ~BindingOrderTest() override {
    copy.reset();
    root.reset();
    TheCompileState() = CompileState();
  }

  static TObj& Part(TObj& parent, const std::string& name, const std::string& script) {
    TObj& part = *TObj::CreateChild(parent, name, kindControl, -1);
    part.scriptData.script = script;
    return part;
  }
  TObj& Named(const std::string& name) const { return *root->children.Named(name); }

  // The paths of the parts whose scripts name `marker` (only the board and its children when
  // `children`), in a walk of the document that visits a parent before its children, in the children
  // lists' order.
  static void Walk(const TObj& part, const std::string& marker, bool children,
                   std::vector<std::string>& out) {
    const bool counted = !children || !part.parent || !part.parent->parent;
    if (counted && part.scriptData.script.find(marker) != std::string::npos)
      out.push_back(part.GetFullPath());
    for (const auto& child : part.children) Walk(*child, marker, children, out);
  }
  static std::vector<std::string> WalkOrder(const TObj& board, const std::string& marker, bool children) {
    std::vector<std::string> out;
    Walk(board, marker, children, out);
    return out;
  }
  static std::vector<std::string> Watching(const TObj& board) {
    std::vector<std::string> out;
    const TValData* w = ValueNamed(board, "w");
    if (w && w->watchers)
      for (const ValueWatcher& watcher : *w->watchers) out.push_back(watcher.part->GetFullPath());
    return out;
  }
  static std::vector<std::string> Reacting(const TObj& board) {
    std::vector<std::string> out;
    for (const EventBinding& b : board.scriptData.events) out.push_back(b.program->GetFullPath());
    return out;
  }
  static const TValData* ValueNamed(const TObj& part, const std::string& name) {
    for (const VariableEntry& e : part.scriptData.variables)
      if (EntrySysCode(e.code) == 0 && e.name == name && e.Value()) return e.Value();
    return nullptr;
  }
  static void ExpectDocumentOrder(const TObj& board) {
    // The board's own statement reads w too.
    EXPECT_EQ(Watching(board), WalkOrder(board, "w", true));
    EXPECT_EQ(Reacting(board), WalkOrder(board, "@mousex", false));
  }

  std::vector<std::string> CompileErrors() const {
    std::vector<std::string> out;
    for (const std::string& line : reports.lines)
      if (line.starts_with("error ")) out.push_back(line);
    return out;
  }

  testing::RecordingServices services;
  testing::RecordingScriptReports reports;
  ScriptLanguageServices language;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&language};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
  std::unique_ptr<TObj> copy;
};

TEST_F(BindingOrderTest, BindingsFollowTheDocumentThroughEdits) {
  ExpectDocumentOrder(*root);
  ASSERT_EQ(Reacting(*root).size(), 5u);
  ASSERT_EQ(Watching(*root).size(), 4u);
  // One after the other, each on what the ones before left.
  struct Case {
    const char* name;
    std::function<TObj&()> edit;  // the board to look at afterwards
    size_t reacting;              // its bindings of "@mousex"
    size_t watching;              // the watchers of its w
  };
  const Case cases[] = {
      {"a part moves last by its new name",
       [this]() -> TObj& {
         Named("A").RenameObject("N", true);
         return *root;
       },
       5, 4},
      {"a part moves first by its new name",
       [this]() -> TObj& {
         Named("M").RenameObject("B", true);
         return *root;
       },
       5, 4},
      {"a tree pasted beside its source",
       [this]() -> TObj& {
         TObj::Clone(*root, Named("G"), -1);
         return *root;
       },
       8, 4},
      {"a part pasted into a group",
       [this]() -> TObj& {
         TObj::Clone(Named("G"), Named("B"), -1);
         return *root;
       },
       9, 4},
      {"a part deleted",
       [this]() -> TObj& {
         Named("K").RemoveFromPage(-1, nullptr);
         return *root;
       },
       9, 3},
      {"a group deleted",
       [this]() -> TObj& {
         Named("G").RemoveFromPage(-1, nullptr);
         return *root;
       },
       5, 3},
      {"a part compiled again",
       [this]() -> TObj& {
         CompileAgain(Named("N"));
         return *root;
       },
       5, 3},
      {"the board copied",
       [this]() -> TObj& {
         copy = TObj::Clone(*root, true, -1);
         return *copy;
       },
       5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TObj& board = c.edit();
    EXPECT_EQ(Reacting(board).size(), c.reacting);
    EXPECT_EQ(Watching(board).size(), c.watching);
    ExpectDocumentOrder(board);
    ExpectDocumentOrder(*root);
  }
  EXPECT_EQ(CompileErrors(), std::vector<std::string>{});
}

// Many statements bound to one variable and to one board-wide property, compiled as a tree: groups and
// parts named so that the children lists' order is not the order they were made in.
TEST_F(BindingOrderTest, ManyStatementsCompiledAsATreeStandInDocumentOrder) {
  for (int g = 0; g < 20; ++g) {
    TObj& group = Part(*root, "Q" + std::to_string((g * 7) % 20), "v = @@w + @mousex;");
    for (int n = 0; n < 25; ++n) Part(group, "R" + std::to_string((n * 11) % 25), "x = @mousex;");
  }
  CompilePartTree(*root, false);
  EXPECT_EQ(Reacting(*root).size(), 525u);
  EXPECT_EQ(Watching(*root).size(), 24u);
  ExpectDocumentOrder(*root);
  // Parts compiled one by one in another order take their places among the others.
  for (const auto& group : root->children)
    if (!group->children.empty()) CompileAgain(*group->children.back());
  CompileAgain(Named("Q3"));
  ExpectDocumentOrder(*root);
  EXPECT_EQ(CompileErrors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillory::bindings_test
