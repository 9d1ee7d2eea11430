// Clones and replacement: deep copies with pages, keyframes, children, variables, connectors and kind
// streams; the page argument; snapshot mode; replacing a part; linked copies; the kind change's copy of
// the old part; a part saved as a document of its own.
#include <cmath>
#include <cstring>
#include <sstream>

#include "board/Kinddata.h"
#include "board/tests/Docfixture.h"

namespace quillory::clone_test {
namespace {

using testing::DocTest;
using testing::FakeKindData;
using testing::NameOf;
using testing::PutStream;
using testing::StreamText;

// The hub as the clone operations see it: the document of a running operation recording, and what it
// is told.
class CloneJournal final : public NullJournalServices {
 public:
  // Null unless a test sets it, so that ordinary clones are not taken for part of a recorded
  // operation.
  TObj* RecordingDocument() override { return recordingDocument; }
  void CutRecordingPage(TObj& part, int32_t goOn) override {
    calls.push_back("cut-recording:" + part.name + ":" + std::to_string(goOn));
  }
  void ForgetPart(TObj& part) override { calls.push_back("forget:" + part.name); }
  // The old part's state is read during the call, as the hub reads it.
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) override {
    // Turned into text at once, because the removed part may not outlive the call and its kind,
    // parent and children are part of what the tests check.
    std::string old = NameOf(removed);
    if (removed)
      old += "(kind " + std::to_string(removed->kind) + (removed->parent ? ", child" : ", root") + ", " +
             std::to_string(removed->children.size()) + " children)";
    // Reads "replaced:old:new:page:sender", with "none" for an absent part. A pen child dropped by
    // G gives "replaced:P(kind 2, child, 0 children):none:-1:G".
    calls.push_back("replaced:" + old + ":" + NameOf(added) + ":" + std::to_string(page) + ":" +
                    NameOf(sender));
  }
  TObj* recordingDocument = nullptr;
  std::vector<std::string> calls;
};

// The run engine's active part and the connectors it holds aside for it.
class CloneRun final : public NullRunServices {
 public:
  TObj* ActivePart() override { return active; }
  // Does not look at the active part, so a test that clones another part has to empty the list
  // itself.
  std::vector<std::pair<std::string, const TConnector*>> HeldAsideConnectors() override { return heldAside; }
  TObj* active = nullptr;
  // Pairs of a variable's name and the connector linked to it. The connectors are borrowed from
  // the test.
  std::vector<std::pair<std::string, const TConnector*>> heldAside;
};

// The compiler as far as clones use it; names starting with "@" are system variables.
class CloneScript final : public NullScriptServices {
 public:
  // The suffix ":run" appears only when the part is to be run, so an expected entry without it
  // also proves that the clone was compiled but not started.
  void CompilePartTree(TObj& part, bool run) override {
    calls.push_back("compile-tree:" + part.name + (run ? ":run" : ""));
  }
  void CompilePart(TObj& part, bool run) override {
    calls.push_back("compile:" + part.name + (run ? ":run" : ""));
  }
  void RecompileDependants(TObj& part) override { calls.push_back("recompile-dependants:" + part.name); }
  // The clone stands left of the arrow and the source right, so swapped arguments show up in the
  // text.
  void CopyVariableValues(TObj& clone, TObj& source) override {
    calls.push_back("copy-values:" + clone.name + "<-" + source.name);
  }
  // A nonzero result marks a system variable. Zero lets the clone treat the name as an ordinary
  // one.
  int32_t FindSystemVariableId(const std::string& name) override { return name.starts_with("@") ? 7 : 0; }
  std::vector<std::string> calls;
};

// A value holding one number, for variables that own their value. The caller moves it into the
// entry.
OwnedValue NumberValue(double v) {
  OwnedValue value(new TValData());
  value->type = vtDouble;
  value->doubles = {v};
  return value;
}

// Code of a variable that the part owns with its value. IsOwnValue accepts it, so clones copy such
// entries and DescribeTree prints them.
constexpr int32_t kOwnVariable = 1 << 20;
// Code of a reference to a variable of the parent. Clones do not copy the entry itself, as the
// compiler makes it again.
constexpr int32_t kParentVariable = 4 << 20;

// Adds a connector without telling any service. A valueIndex of -1 leaves it without a variable.
TConnector& AddConnector(TObj& owner, double lx, double ly, int32_t valueIndex = -1) {
  auto k = std::make_unique<TConnector>();
  k->owner = &owner;
  k->localX = lx;
  k->localY = ly;
  k->radius = 10;
  k->kind = ckPlain;
  k->valueIndex = valueIndex;
  // Needs the owner and the local position, so it comes after both are set.
  k->UpdateWorldPos();
  // The connector lives on the heap, so the reference stays valid when the owner's vector grows.
  // Connect relies on this, since T gets its second connector after the first is linked.
  return *owner.connectors.emplace_back(std::move(k));
}

// A connection is stored on both sides. A link on one side only would make the checks for kept and
// dropped connections meaningless.
void Connect(TConnector& a, TConnector& b) {
  a.connections.push_back(&b);
  b.connections.push_back(&a);
}

// Writes the keyframe only and leaves the part's current fields alone. One factor serves both
// axes.
void SetKeyframe(TObj& part, int32_t page, double x, double y, double scale, double angle, int16_t alpha) {
  Placement* k = part.GetPlacement(page);
  ASSERT_NE(k, nullptr);
  k->x = x;
  k->y = y;
  k->scaleX = k->scaleY = scale;
  k->angle = angle;
  k->alpha = alpha;
}

std::string Keyframe(const Placement* k) {
  // An absent keyframe gets a text of its own, so it never compares equal to a keyframe of zeros.
  if (k == nullptr) return "none";
  // The stream prints six significant digits, so the comparison does not see smaller differences.
  std::ostringstream s;
  s << k->x << "," << k->y << "," << k->scaleX << "," << k->scaleY << "," << k->angle << "," << k->alpha
    << "," << k->pagePos;
  return s.str();
}

// The subtree as text, every part named by its path below `top`, so that two subtrees under different
// parents or documents compare equal when they hold the same parts, pages, keyframes, own variables,
// connectors with their variable links, and connections among themselves.
void DescribeTree(const TObj& top, const TObj& part, std::ostringstream& s) {
  // Paths are taken relative to the top part, since full paths would differ between a source and
  // its clone even when the trees match.
  const auto rel = [&](const TObj* p) {
    return p == nullptr ? std::string("none") : "/" + p->GetRelativePath(&top);
  };
  // The top part's own name is its new parent's business.
  s << rel(&part) << " " << (&part == &top ? "" : part.name) << " kind " << int(part.kind) << " opts "
    << part.kindOptions << " text '" << part.text << "' memo '" << part.memo << "' script '"
    << part.scriptData.script << "' at " << part.x << "," << part.y << " scale " << part.scaleX << ","
    << part.scaleY << " angle " << part.angle << " alpha " << part.alpha << " page " << part.pagePos
    << " size " << part.width << "x" << part.height << " flags " << part.hidden << part.clipToParent
    << part.relativeScale << " anim";
  // Compared byte by byte, so that each setting in the structure counts without being named here.
  // The cast to int below prints numbers and not characters.
  const auto* anim = reinterpret_cast<const uint8_t*>(&part.anim);
  for (size_t i = 0; i < sizeof part.anim; ++i) s << " " << int(anim[i]);
  s << "\n";
  for (const std::string& line : part.dataLines) s << "  data " << line << "\n";
  for (size_t p = 0; p < part.pages.size(); ++p) {
    s << "  page '" << part.pages[p].text << "' " << part.pageAttributes.DurationAt(int32_t(p), -1) << " "
      << part.pageAttributes.EffectAt(int32_t(p), 0) << "\n";
    // A page may have no placement list at all, which is described like an empty one.
    if (part.pages[p].placements)
      for (const auto& k : *part.pages[p].placements)
        s << "    " << rel(k->part) << " " << Keyframe(k.get()) << "\n";
  }
  for (const VariableEntry& v : part.scriptData.variables) {
    if (!IsOwnValue(v.code)) continue;  // the compiler makes the others
    s << "  var " << v.name << " " << v.code;
    // An own variable may have no value yet. It is then printed by name and code alone.
    if (const TValData* value = v.Value())
      for (double d : value->doubles) s << " " << d;
    s << "\n";
  }
  for (const auto& k : part.connectors) {
    // The linked variable is printed by name. Its index may differ between source and clone, as
    // with "v", which is item 4 in G and item 2 in the copy.
    s << "  connector " << k->localX << "," << k->localY << " r " << k->radius << " kind " << int(k->kind)
      << " value '" << k->GetValueName() << "'";
    for (const TConnector* p : k->connections)
      if (top.IsSelfOrAncestorOf(p->owner)) s << " to " << rel(p->owner);
    s << "\n";
  }
  // Children are visited in list order, so a clone with its children in another order is not
  // equal.
  for (const auto& child : part.children) DescribeTree(top, *child, s);
}

std::string TreeText(const TObj& top) {
  std::ostringstream s;
  DescribeTree(top, top, s);
  return s.str();
}

// Board (2 pages, on page 1)
//   G (2 pages; own variables "a" and "v"; a reference "w" to a variable of its parent; a connector
//      linked to "v"), placed on both board pages
//     P (pen) on both pages of G, its kind stream "!0"
//     T (text) on page 0 of G, using G's "v", its kind streams "!0" and "!1"; connected to P, and to
//       Outside
//   Outside
class CloneTest : public DocTest {
 protected:
  CloneTest() {
    // Starts from the handlers already registered for pens and replaces only Cloned, so pens
    // behave as in the other document tests. The new handler logs the full paths of both sides,
    // because their names alone are the same.
    KindHandlers pen = KindTable(kindPen);
    pen.Cloned = [](KindData& data, KindData& source) {
      FakeKindData::calls.push_back("cloned:" + static_cast<FakeKindData&>(data).part.GetFullPath() + "<-" +
                                    static_cast<FakeKindData&>(source).part.GetFullPath());
    };
    previousPen_ = RegisterKind(kindPen, pen);

    board = NewDocument();
    // The second page exists before G is made, so that PlaceOnAllPages gives G two keyframes.
    board->InsertPage(1, "second", -1);
    board->pageAttributes.pageDurations = std::vector<int32_t>{400, 600};
    // A recognisable value in the header, by which tests tell a copied header from a new one.
    board->container->header.backgroundColor = 0x123456;
    g = TObj::CreateChild(*board, "G", kindControl, 0);
    g->PlaceOnAllPages();
    SetKeyframe(*g, 0, 10, 20, 1, 0, 255);
    // Differs from page 0 in every value, so a clone that takes the wrong page's keyframe is
    // noticed.
    SetKeyframe(*g, 1, 30, -40, 2, 0.5, 128);
    g->InsertPage(1, "g1", -1);
    g->pageAttributes.pageEffects = std::vector<uint32_t>{0x40000, 0x10203};
    g->memo = "memo";
    g->scriptData.script = "v = 1";
    // Stands for compiled code. A clone must not take it over but be compiled itself.
    g->scriptData.code = {1, 2, 3};
    g->dataLines = {"d1", "d2"};
    g->kindOptions = 0x30;
    g->anim.dragFlags = 0x13;
    // Stands first on purpose: a clone leaves it out, which shifts the own variables behind it and
    // makes the connector's old index wrong.
    g->scriptData.variables.push_back({"w", kParentVariable, "", nullptr, nullptr});
    g->scriptData.variables.push_back({"a", kOwnVariable, "", NumberValue(1.5), nullptr});
    g->scriptData.variables.push_back({"v", kOwnVariable, "", NumberValue(2.5), nullptr});
    // The index is not the position in the vector, where "v" is the third entry.
    AddConnector(*g, 4, 5, 4);  // item 4: "v"
    p = TObj::CreateChild(*g, "P", kindPen, 0);
    p->PlaceOnAllPages();
    SetKeyframe(*p, 1, -5, 6, 0.5, 1, 77);
    t = TObj::CreateChild(*g, "T", kindText, 0);
    t->text = "hello";
    // Refers to G's "v" and borrows the value that G owns. Pushing it after G's variables are
    // complete lets it point at the final entry.
    t->scriptData.variables.push_back(
        {"v", kParentVariable, "", nullptr, g->scriptData.variables[2].Value()});
    outside = TObj::CreateChild(*board, "Outside", kindControl, 0);
    // This link lies wholly inside G and must survive a clone of G.
    Connect(AddConnector(*p, 1, 2), AddConnector(*t, 3, 4));
    // Leads out of G. It makes T's connectors stand in a fixed order, with the link to P at 0 and
    // the one to Outside at 1, and the tests index them so.
    Connect(AddConnector(*t, -3, -4), AddConnector(*outside, 0, 0));
    TPFile& file = *board->container;
    // Streams are keyed by the full path of the part, "!" and a number. A clone therefore has to
    // store them under its own path.
    PutStream(file, "Board/G/P!0", "pen bytes");
    PutStream(file, "Board/G/T!0", "text bytes");
    PutStream(file, "Board/G/T!1", "text layout");
    // Page 1 is current, not 0, so that a page argument meaning "the current page" can be told
    // from page 0.
    board->SetPagePos(1);
    // Building the document may log kind calls. They are dropped so that a test sees only its own.
    FakeKindData::calls.clear();
  }
  ~CloneTest() override { RegisterKind(kindPen, previousPen_); }

  // The fakes are declared before the board, so that the document is destroyed before them.
  CloneJournal journal;
  CloneRun run;
  CloneScript script;
  std::unique_ptr<TObj> board;
  TObj* g = nullptr;
  TObj* p = nullptr;
  TObj* t = nullptr;
  TObj* outside = nullptr;

 private:
  // Members are set up before the constructor's body runs, so the fakes are in their slots while
  // the document is built. Declared after the fakes, the slots also end before the objects they
  // point to.
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
  platform::ScopedService<RunSlot, RunServices> runSlot_{&run};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script};
  KindHandlers previousPen_;
};

TEST_F(CloneTest, CloneIntoOwnParentIsAnIndependentCopyWithANewName) {
  // Taken before cloning, to show afterwards that the source was not changed either.
  const std::string sourceTree = TreeText(*g);
  TObj& c = TObj::Clone(*board, *g, -1);

  EXPECT_NE(c.name, "G");
  EXPECT_EQ(board->FindChild(c.name), &c);
  EXPECT_EQ(c.parent, board.get());
  EXPECT_EQ(c.root, board.get());
  // A part inside a document has no container of its own. Its streams go into the container of the
  // board.
  EXPECT_EQ(c.container, nullptr);
  // The same subtree, but every part, list, keyframe and value a new one.
  EXPECT_EQ(TreeText(c), sourceTree);
  EXPECT_EQ(TreeText(*g), sourceTree);
  ASSERT_EQ(c.children.size(), 2u);
  TObj& cp = *c.FindChild("P");
  EXPECT_NE(&cp, p);
  EXPECT_EQ(cp.parent, &c);
  // The keyframes must point at the cloned child. Pointers copied from the source would lead into
  // the old tree.
  EXPECT_EQ((*c.pages[0].placements)[0]->part, &cp);
  EXPECT_EQ(c.scriptData.variables[0].name, "a");
  // "a" is entry 1 in G and entry 0 here, because the reference "w" is not copied. A shared value
  // would be changed or freed through both parts.
  EXPECT_NE(c.scriptData.variables[0].Value(), g->scriptData.variables[1].Value());
  EXPECT_EQ(c.scriptData.variables[0].Value()->owner, &c);
  EXPECT_EQ(c.kindOptions, 0x30);
  EXPECT_EQ(c.anim.dragFlags, 0x13);
  // Compiled, never run, with the source's values; no code copied, no edit notice.
  EXPECT_TRUE(c.scriptData.code.empty());
  // The order matters: the variables have to be compiled before the source's values can be copied
  // into them.
  EXPECT_EQ(script.calls,
            (std::vector<std::string>{"compile-tree:" + c.name, "recompile-dependants:" + c.name,
                                      "copy-values:" + c.name + "<-G"}));
  EXPECT_TRUE(journal.calls.empty());
  // Only the flags of this mask are required. Others may be set too.
  EXPECT_EQ(c.changeFlags & cfAllChanged, cfAllChanged);
  // Kind streams under the new path; the kind data saw its source.
  TPFile& file = *board->container;
  EXPECT_EQ(StreamText(file, "Board/" + c.name + "/P!0"), "pen bytes");
  EXPECT_EQ(StreamText(file, "Board/" + c.name + "/T!0"), "text bytes");
  EXPECT_EQ(StreamText(file, "Board/" + c.name + "/T!1"), "text layout");
  // The pen's data is written out before its stream is copied, and the new data hears of its
  // source last.
  EXPECT_EQ(FakeKindData::calls,
            (std::vector<std::string>{"copy-write:P", "cloned:Board/" + c.name + "/P<-Board/G/P"}));
}

TEST_F(CloneTest, CloneIsPlacedOnTheCurrentPageWithTheSourceProperties) {
  TObj& c = TObj::Clone(*board, *g, -1);
  EXPECT_EQ(Keyframe(c.GetPlacement(1)), Keyframe(g->GetPlacement(1)));
  // G stands on both board pages, but its clone is placed on the current one only.
  EXPECT_EQ(c.GetPlacement(0), nullptr);
  // The new part comes last in the page's list, behind the parts already there.
  EXPECT_EQ(board->PageList(1)->back()->part, &c);
}

struct PageCase {
  const char* name;
  int32_t page;
  int32_t placedOn;  // the board is on page 1
};

// GoogleTest finds this function by its name and argument type and uses it to print the case in
// place of raw bytes.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name << " (" << c.page << ")"; }

class ClonePage : public CloneTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ClonePage, PlacementGoesToThePageTheArgumentNames) {
  TObj& c = TObj::Clone(*board, *outside, GetParam().page);
  // Both pages are checked, so a clone placed on the right page and also on the other one fails.
  for (int32_t page = 0; page < 2; ++page)
    EXPECT_EQ(c.GetPlacement(page) != nullptr, page == GetParam().placedOn) << page;
}

// Only 0 and 1 name a page here. 0xFFFF and 0x8000 are the 16-bit forms of -1 and -32768, and like
// the negative arguments they mean the current page.
INSTANTIATE_TEST_SUITE_P(Arguments, ClonePage,
                         ::testing::Values(PageCase{"MinusOne", -1, 1}, PageCase{"FFFF", 0xFFFF, 1},
                                           PageCase{"Snapshot", -2, 1}, PageCase{"MostNegative", -32768, 1},
                                           PageCase{"Bit15", 0x8000, 1}, PageCase{"PageZero", 0, 0},
                                           PageCase{"PageOne", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloneTest, ParentlessCloneIsADocumentWithItsOwnContainer) {
  std::unique_ptr<TObj> c = TObj::Clone(*g, true, -1);
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(c->root, c.get());
  ASSERT_NE(c->container, nullptr);
  EXPECT_EQ(c->container->owner, c.get());
  EXPECT_EQ(c->name, "G");
  // Compares the whole header and not just the colour set in the fixture.
  EXPECT_EQ(std::memcmp(&c->container->header, &board->container->header, sizeof(ContainerHeader)), 0);
  // The stream is stored under the clone's own path: as G is now the root, "Board/G/P!0" becomes
  // "G/P!0".
  EXPECT_EQ(StreamText(*c->container, "G/P!0"), "pen bytes");
  EXPECT_EQ(StreamText(*c->container, "G/T!1"), "text layout");
  EXPECT_FALSE(c->container->HasStream("Board/G/P!0"));
  EXPECT_EQ(script.calls.front(), "compile-tree:G");

  // Without the rename flag: no header of the source's, no compilation.
  script.calls.clear();
  std::unique_ptr<TObj> plain = TObj::Clone(*g, false, -1);
  EXPECT_NE(plain->container->header.backgroundColor, 0x123456u);
  EXPECT_TRUE(script.calls.empty());
  // The flag changes the header and the compilation only. The copied subtree is the same with and
  // without it.
  EXPECT_EQ(TreeText(*plain), TreeText(*g));
}

TEST_F(CloneTest, SnapshotModeCopiesStructureButNoStreamsAndCompilesNothing) {
  // The page argument -2 selects snapshot mode. It is not a page number.
  std::unique_ptr<TObj> c = TObj::Clone(*g, true, -2);
  EXPECT_EQ(TreeText(*c), TreeText(*g));
  EXPECT_FALSE(c->container->HasStream("G/P!0"));
  EXPECT_FALSE(c->container->HasStream("G/T!0"));
  EXPECT_TRUE(script.calls.empty());

  TObj& inside = TObj::Clone(*board, *g, -2);
  // In snapshot mode a clone with a parent is still placed on the current page.
  EXPECT_NE(inside.GetPlacement(1), nullptr);
  EXPECT_FALSE(board->container->HasStream("Board/" + inside.name + "/P!0"));
  EXPECT_TRUE(script.calls.empty());
}

TEST_F(CloneTest, InsideConnectionsAreKeptAndOutsideOnesDropped) {
  std::unique_ptr<TObj> c = TObj::Clone(*g, true, -1);
  TObj& cp = *c->FindChild("P");
  TObj& ct = *c->FindChild("T");
  ASSERT_EQ(cp.connectors.size(), 1u);
  ASSERT_EQ(ct.connectors.size(), 2u);
  // Comparing the whole list shows two things at once: the partner is the cloned connector, and no
  // link back to the source was kept.
  EXPECT_EQ(cp.connectors[0]->connections, std::vector<TConnector*>{ct.connectors[0].get()});
  EXPECT_EQ(ct.connectors[0]->connections, std::vector<TConnector*>{cp.connectors[0].get()});
  // The connector itself is copied. Only its link to Outside is missing.
  EXPECT_TRUE(ct.connectors[1]->connections.empty());
  EXPECT_EQ(ct.connectors[1]->owner, &ct);
  // The sources keep theirs.
  EXPECT_EQ(t->connectors[1]->connections, std::vector<TConnector*>{outside->connectors[0].get()});
  // Still a single partner, so the clone has not added itself to a connector outside the cloned
  // subtree.
  EXPECT_EQ(outside->connectors[0]->connections.size(), 1u);
}

TEST_F(CloneTest, ConnectorsArePlacedByTheCloneAndRelinkedByName) {
  // Plain numbers without a turn, so that the world position can be worked out by hand.
  g->x = 100;
  g->y = 50;
  g->scaleX = 2;
  g->scaleY = 3;
  g->angle = 0;
  std::unique_ptr<TObj> c = TObj::Clone(*g, true, -1);
  const TConnector& k = *c->connectors[0];
  EXPECT_EQ(k.owner, c.get());
  // Local x is scaled and moved: 4 * 2 + 100 = 108.
  EXPECT_DOUBLE_EQ(k.worldX, 4 * 2 + 100);
  // The part's y counts the other way in world coordinates, so 50 is subtracted: 5 * 3 - 50 = -35.
  EXPECT_DOUBLE_EQ(k.worldY, 5 * 3 - 50);
  // "w" refers to the parent's variable and stays with the compiler, so "v" is item 2 in the copy.
  ASSERT_EQ(c->scriptData.variables.size(), 2u);
  EXPECT_EQ(k.valueIndex, 2);
  EXPECT_EQ(k.GetValueName(), "v");
}

TEST_F(CloneTest, HeldAsideConnectorsOfTheActivePartAreCopied) {
  TObj* active = TObj::CreateChild(*board, "Active", kindControl, -1);
  TConnector held;
  held.owner = active;
  held.localX = 7;
  held.radius = 12;
  held.kind = ckRelay;
  // The variable has to exist in the source, because the clone links the copied connector by the
  // name given with it.
  active->scriptData.variables.push_back({"n", kOwnVariable, "", NumberValue(1), nullptr});
  run.active = active;
  run.heldAside = {{"n", &held}};
  std::unique_ptr<TObj> c = TObj::Clone(*active, true, -1);
  ASSERT_EQ(c->connectors.size(), 1u);
  EXPECT_EQ(c->connectors[0]->owner, c.get());
  EXPECT_EQ(c->connectors[0]->radius, 12);
  EXPECT_EQ(c->connectors[0]->kind, ckRelay);
  EXPECT_EQ(c->connectors[0]->GetValueName(), "n");
  // Cloning reads the connectors held aside but does not give them back to the active part.
  EXPECT_TRUE(active->connectors.empty());

  // Another part than the active one has only its own connectors.
  run.heldAside.clear();
  std::unique_ptr<TObj> other = TObj::Clone(*outside, true, -1);
  EXPECT_EQ(other->connectors.size(), 1u);
}

TEST_F(CloneTest, ParentVariableIsCopiedIntoANewParentThatLacksIt) {
  // T uses "v" of its parent G, and Outside has no such variable, so the clone would otherwise
  // refer to nothing.
  TObj& c = TObj::Clone(*outside, *t, -1);
  const VariableEntry* v = nullptr;
  for (const VariableEntry& e : outside->scriptData.variables)
    if (e.name == "v") v = &e;
  ASSERT_NE(v, nullptr);
  // What was a reference in T is an own variable in the new parent, with a value of its own.
  EXPECT_EQ(v->code, kOwnVariable);
  ASSERT_NE(v->Value(), nullptr);
  EXPECT_NE(v->Value(), g->scriptData.variables[2].Value());
  EXPECT_EQ(v->Value()->owner, outside);
  EXPECT_EQ(v->Value()->doubles, std::vector<double>{2.5});
  EXPECT_EQ(c.scriptData.variables.size(), 0u);  // the reference itself is the compiler's

  // A parent that has it, or a clone of the whole group, gets no second one.
  const size_t before = g->scriptData.variables.size();
  // G already has "v", so the same clone must leave its variables alone.
  TObj::Clone(*g, *t, -1);
  EXPECT_EQ(g->scriptData.variables.size(), before);
  TObj& group = TObj::Clone(*board, *g, -1);
  // Just "a" and "v": T's reference finds "v" in the cloned group itself.
  EXPECT_EQ(group.scriptData.variables.size(), 2u);
}

TEST_F(CloneTest, SystemVariableNamesAreNotCopiedIntoTheParent) {
  // Set up like "v" with an owner and a reference, so that only the name decides that it is not
  // copied.
  g->scriptData.variables.push_back({"@x", kOwnVariable, "", NumberValue(3), nullptr});
  t->scriptData.variables.push_back({"@x", kParentVariable, "", nullptr, nullptr});
  TObj::Clone(*outside, *t, -1);
  for (const VariableEntry& e : outside->scriptData.variables) EXPECT_NE(e.name, "@x");
}

TEST_F(CloneTest, CloneIntoTheRecordedDocumentBecomesTheSourcesLastCopy) {
  TObj& c = TObj::Clone(*board, *outside, -1);
  // Without a recording operation the source does not remember its clone.
  EXPECT_EQ(outside->lastCopy, nullptr);
  journal.recordingDocument = board.get();
  TObj& d = TObj::Clone(*board, *outside, -1);
  EXPECT_EQ(outside->lastCopy, &d);
  EXPECT_NE(&c, &d);
  // A clone without a parent is a document of its own and not part of the recorded one, so it does
  // not replace d.
  std::unique_ptr<TObj> detached = TObj::Clone(*outside, true, -1);
  EXPECT_EQ(outside->lastCopy, &d);
}

// --- Replacement ---

TEST_F(CloneTest, ReplaceWithKeepsNameParentAndKeyframes) {
  // Kept as text, so that the comparison after the replacement does not need the old part.
  const std::string k0 = Keyframe(g->GetPlacement(0));
  const std::string k1 = Keyframe(g->GetPlacement(1));
  const size_t children = board->children.size();
  TObj& c = TObj::ReplaceWith(*g, *outside, false, nullptr);

  EXPECT_EQ(c.name, "G");
  EXPECT_EQ(c.parent, board.get());
  EXPECT_EQ(board->FindChild("G"), &c);
  EXPECT_EQ(board->children.size(), children);
  EXPECT_EQ(c.kind, kindControl);
  EXPECT_TRUE(c.children.empty());  // the look is the source's
  EXPECT_EQ(Keyframe(c.GetPlacement(0)), k0);
  EXPECT_EQ(Keyframe(c.GetPlacement(1)), k1);
  // Looks through both board pages for keyframes left without a part by the removal.
  for (const PageEntry& page : board->pages)
    for (const auto& k : *page.placements) EXPECT_NE(k->part, nullptr);
  EXPECT_EQ(board->PageList(0)->size(), 2u);  // G's replacement and Outside
  EXPECT_EQ(board->PageList(1)->size(), 1u);
  // The hub is told last. By then the old part has been taken out of the board, hence "root", but
  // still has its two children.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"cut-recording:G:1", "forget:G", "cut-recording:G:1",
                                                     "replaced:G(kind 5, root, 2 children):G:-1:none"}));
}

TEST_F(CloneTest, ReplaceWithKeepingPropertiesTakesOnlyTheScaleFromTheSource) {
  // The two parts differ in each property checked below, so it is clear from which one the result
  // was taken.
  outside->scaleX = 3;
  outside->scaleY = 4;
  outside->x = 999;
  g->hidden = true;
  g->anim.dragFlags = 0x12;
  outside->anim.dragFlags = 0x04;
  // Copied before the call, since the old part is replaced by it.
  const double x = g->x, y = g->y, angle = g->angle;
  const int32_t alpha = g->alpha;
  TObj& c = TObj::ReplaceWith(*g, *outside, true, nullptr);
  EXPECT_DOUBLE_EQ(c.x, x);
  EXPECT_DOUBLE_EQ(c.y, y);
  EXPECT_DOUBLE_EQ(c.angle, angle);
  EXPECT_EQ(c.alpha, alpha);
  EXPECT_TRUE(c.hidden);
  EXPECT_EQ(c.anim.dragFlags, 0x12);
  EXPECT_DOUBLE_EQ(c.scaleX, 3);
  // The scale also has to reach the keyframes, or setting the page again would bring back the old
  // one.
  EXPECT_DOUBLE_EQ(c.GetPlacement(1)->scaleX, 3);
  EXPECT_DOUBLE_EQ(c.GetPlacement(1)->scaleY, 4);
}

TEST_F(CloneTest, ReplacingTheRootOrAPartByItselfOrInThePlayerChangesNothing) {
  const std::string before = TreeText(*board);
  // Each refused replacement returns the old part, so a caller can go on with the result in any
  // case.
  EXPECT_EQ(&TObj::ReplaceWith(*board, *g, true, nullptr), board.get());
  EXPECT_EQ(&TObj::ReplaceWith(*g, *g, true, nullptr), g);
  ModeFlags().player = true;
  EXPECT_EQ(&TObj::ReplaceWith(*g, *outside, true, nullptr), g);
  outside->CopyOrUpdateInto(*g);
  // The mode is global, so it is switched back before the final checks and cannot affect later
  // tests.
  ModeFlags().player = false;
  EXPECT_EQ(TreeText(*board), before);
  EXPECT_TRUE(journal.calls.empty());
}

// --- Linked copies ---

TEST_F(CloneTest, LinkedCopyIsMadeOnceAndThenFollowsThePart) {
  TObj* target = TObj::CreateChild(*board, "Target", kindControl, -1);
  target->InsertPage(1, "t1", -1);
  // There is no copy in the target yet, so this call makes one.
  outside->CopyOrUpdateInto(*target);
  ASSERT_EQ(target->children.size(), 1u);
  TObj* copy = target->children[0].get();
  EXPECT_EQ(outside->lastCopy, copy);
  // The link is kept on both sides. Through it the next call finds the copy and updates it instead
  // of adding another.
  EXPECT_EQ(copy->lastCopy, outside);
  EXPECT_NE(copy->GetPlacement(0), nullptr);

  outside->x = 12;
  outside->y = -8;
  outside->alpha = 90;
  // Changes the target's page, so that the update has to work on a page other than the one the
  // copy was made on.
  target->SetPagePos(1);
  outside->CopyOrUpdateInto(*target);
  ASSERT_EQ(target->children.size(), 1u);
  EXPECT_DOUBLE_EQ(copy->x, 12);
  EXPECT_DOUBLE_EQ(copy->y, -8);
  EXPECT_EQ(copy->alpha, 90);
  ASSERT_NE(copy->GetPlacement(1), nullptr);
  // The values reach the keyframe of the page now current as well as the copy's fields.
  EXPECT_DOUBLE_EQ(copy->GetPlacement(1)->x, 12);
  EXPECT_EQ(copy->GetPlacement(1)->alpha, 90);
}

TEST_F(CloneTest, RecordingPartsAreNeverCopied) {
  TObj* recording = TObj::CreateChild(*board, "Rec", kindRecording, -1);
  recording->CopyOrUpdateInto(*outside);
  EXPECT_TRUE(outside->children.empty());
  EXPECT_EQ(recording->lastCopy, nullptr);
}

// --- The kind change's copy and a part saved as a document ---

TEST_F(CloneTest, ChangeKindTellsTheHubAboutACopyOfTheOldPart) {
  // The part changes in place, so g stays valid. What the hub is given as the old part is a
  // parentless copy with both children.
  g->ChangeKind(kindFigure, nullptr);
  EXPECT_EQ(g->kind, kindFigure);
  EXPECT_EQ(journal.calls, std::vector<std::string>{"replaced:G(kind 5, root, 2 children):G:-1:none"});

  // A part changing itself keeps no copy: the hub hears only of the pen child it drops.
  journal.calls.clear();
  // The second argument is the sender. When it is the part itself, no copy of the old state is
  // reported.
  g->ChangeKind(kindControl, g);
  EXPECT_EQ(journal.calls, std::vector<std::string>{"replaced:P(kind 2, child, 0 children):none:-1:G"});
}

TEST_F(CloneTest, PartSavedAsDocumentOpensAsItsSubtree) {
  // Saved once itself, the board carries what every save adds (page IDs, layout marks).
  ASSERT_EQ(board->SaveDocument(dir / "board.krb", false, -1), DocSaveResult::Saved);
  ASSERT_EQ(g->SavePartAsDocument(dir / "part.krb"), DocSaveResult::Saved);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(dir / "part.krb");
  ASSERT_NE(opened->kind, kindShell);
  EXPECT_EQ(opened->parent, nullptr);
  EXPECT_EQ(TreeText(*opened), TreeText(*g));
  // The streams have moved to paths that start at G, the root of the new document.
  EXPECT_EQ(StreamText(*opened->container, "G/T!1"), "text layout");
  EXPECT_EQ(opened->container->header.backgroundColor, 0x123456u);
  // The source document keeps its own file state and tree.
  EXPECT_EQ(board->FindChild("G"), g);
}

}  // namespace
}  // namespace quillory::clone_test
