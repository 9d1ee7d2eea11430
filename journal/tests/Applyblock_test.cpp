// Applying journal data blocks to a board: block paths, connectors, placements on the parent's pages,
// page lists, whole parts, pictures, streams and information blocks. Blocks are laid out by hand from
// the layout tables where the bytes matter; undo round trips use the builders as the hub does, and
// every damaged block leaves the board as it was.
#include "journal/Applyblock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/tests/Lebytes.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::applyblock_test {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Le;
using testing::Num;

// A block of `type` holding `head` then `text`, ranges (total, text length) and `more`.
TRecArrayData Block(uint8_t type, const Bytes& head, std::string_view text, std::vector<int32_t> more = {}) {
  // The layout puts the text behind the head, so a reader finds it by counting Ranges[1] bytes
  // back from the end. A head of 60 bytes with "A/" gives ranges {62, 2}, the total counting the
  // text too.
  TRecArrayData block;
  block.Type = type;
  block.Data = head;
  block.Data.insert(block.Data.end(), text.begin(), text.end());
  block.Ranges = {static_cast<int32_t>(block.Data.size()), static_cast<int32_t>(text.size())};
  block.Ranges.insert(block.Ranges.end(), more.begin(), more.end());
  return block;
}

// Every field of every connector of `part`, its connections as "<owner>#<index>".
std::string ConnectorState(const TObj& part) {
  // Applying a block may replace the connector objects, so the string names the other end by owner
  // and list position instead of by address. That keeps strings from before and after a round trip
  // comparable. A connector without connections or link reads "(0,0 r0 k0 v-1 w0,0)".
  std::string s;
  for (const auto& k : part.connectors) {
    s += "(" + Num(k->localX) + "," + Num(k->localY) + " r" + std::to_string(k->radius) + " k" +
         std::to_string(k->kind) + " v" + std::to_string(k->valueIndex) + " w" + Num(k->worldX) + "," +
         Num(k->worldY);
    for (const TConnector* c : k->connections) {
      const auto& list = c->owner->connectors;
      // The position is found by pointer identity in the owner's list. A connection whose target
      // is not in that list adds nothing to the string.
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == c) s += " " + c->owner->name + "#" + std::to_string(i);
    }
    s += ")";
  }
  return s;
}

// Every placement of `part` on its parent's pages: page, index and the eight values.
std::string PlacementState(TObj& part) {
  // Pages without a placement list are passed over. The index after "@" counts the placements of
  // other parts as well, so a mere change of z-order shows: A below C on page 0 reads "[0@0 ...",
  // above it "[0@1 ...".
  std::string s;
  for (int32_t page = 0; page < part.parent->PageCount(); ++page)
    if (const PlacementList* list = part.parent->PageList(page))
      for (size_t i = 0; i < list->size(); ++i) {
        const Placement& p = *(*list)[i];
        if (p.part != &part) continue;
        s += "[" + std::to_string(page) + "@" + std::to_string(i) + " a" + std::to_string(p.alpha) + " t" +
             std::to_string(p.targetPage) + " " + Num(p.x) + "," + Num(p.y) + " " + Num(p.scaleX) + "," +
             Num(p.scaleY) + " " + Num(p.angle) + " " + Num(p.pagePos) + "]";
      }
  return s;
}

// A plain connector appended to `part`'s list.
TConnector& NewConnector(TObj& part) {
  // The list holds each connector through a unique_ptr, so the returned reference stays good when
  // later calls grow the list; MakeFirstState relies on that. The owner must be set because
  // ConnectorState follows it from the other end of a connection.
  part.connectors.push_back(std::make_unique<TConnector>());
  part.connectors.back()->owner = &part;
  return *part.connectors.back();
}

// Common board for the tests: A and C are children of the root and B is a child of A, so there are
// siblings to connect, a nested path "A/B/" and a part whose parent is not the root.
class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    a = TObj::CreateChild(*root, "A", kindControl, 0);
    b = TObj::CreateChild(*a, "B", kindControl, 0);
    c = TObj::CreateChild(*root, "C", kindControl, 0);
    // The names of these two roots appear in the expected log lines as the sender, so they must
    // stay as spelled. Tests pass one of them, or null, to say where a block comes from; passing
    // Undo makes the applied block take up the state it replaces.
    undo = TObj::CreateRoot("Undo", kindRecording);
    receive = TObj::CreateRoot("RecForRecive", kindRecording);
    services.shell.documentRoot = root.get();
    services.journal.undoPart = undo.get();
    services.net.receivePart = receive.get();
  }
  TPFile& file() { return *root->container; }
  std::string StreamText(const std::string& name) {
    // A stream that cannot be read gives empty text, so a missing stream and an emptied one look
    // the same to the tests.
    const Bytes bytes = TVFile(&file(), name).ReadWhole().value_or(Bytes{});
    return std::string(bytes.begin(), bytes.end());
  }
  void PutStream(const std::string& name, std::string_view text) {
    TVFile f(&file(), name);
    // Cleared first so that no tail of a longer earlier text stays behind the new bytes.
    f.Clear();
    f.Write(text.data(), static_cast<int64_t>(text.size()));
  }
  std::vector<std::string> Log(std::initializer_list<const char*> prefixes) {
    // Matching calls come back in the order they were made, not in the order of the prefixes, so
    // one expectation checks both which calls happened and their sequence.
    return services.log.Starting(prefixes);
  }

  // Declared before the parts so that it is destroyed after them: members go in reverse order of
  // declaration, and SetUp has stored raw pointers to the parts in here.
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  std::unique_ptr<TObj> undo;
  std::unique_ptr<TObj> receive;
  // Plain pointers into the tree under root. Tests that let a block remove or replace A look it up
  // again by name instead of using this pointer.
  TObj* a = nullptr;
  TObj* b = nullptr;
  TObj* c = nullptr;
};

// --- block paths ---

struct PathCase {
  const char* name;
  const char* path;
  const char* found;  // the part's name, "" for none
};

class BlockPath : public ApplyTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(BlockPath, ResolvesOneNameAtATime) {
  TObj* part = ResolveBlockPath(*root, GetParam().path);
  // A null result is turned into "", which is how the table writes a path that must not resolve.
  EXPECT_EQ(part ? part->name : "", GetParam().found);
}

// Each name has to end in a slash and match a child of the part reached so far, case included.
// "A/B/" goes from the board to A to B, while "B/" fails because B is no child of the board, and
// one bad step spoils the whole path.
const PathCase kPathCases[] = {
    {"EmptyIsTheBoard", "", "Board"}, {"Child", "A/", "A"},
    {"Grandchild", "A/B/", "B"},      {"WithoutTrailingSlash", "A", ""},
    {"GrandchildSkipped", "B/", ""},  {"UnknownName", "A/X/", ""},
    {"EmptyName", "A//", ""},         {"NamesAreExact", "a/", ""},
};
// The lambda supplies the test name suffix, so the names in the table must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BlockPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- connectors ---

class Connectors : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    // The only variable of A, hence index 0: a valueIndex of 0 below means linked to "Speed" and
    // -1 means not linked.
    a->scriptData.variables.push_back(VariableEntry{"Speed", 1 << 20, "", nullptr, nullptr, nullptr});
    // C's single connector, index 0, is the far end that blocks for A connect to by the name "C".
    NewConnector(*c);
  }
  // Two connectors: the first linked to "Speed" and connected to C's connector, the second a relay.
  void MakeFirstState() {
    TConnector& k0 = NewConnector(*a);
    TConnector& k1 = NewConnector(*a);
    k0.localX = 1.5, k0.localY = -3, k0.radius = 7, k0.kind = ckReceive;
    k0.valueIndex = 0;
    k1.localX = 0, k1.localY = 8, k1.radius = 10, k1.kind = ckRelay;
    // Connecting changes both ends, which is why the tests also look at the state of C.
    k0.ConnectTo(*c->connectors[0], nullptr);
    // World positions are part of ConnectorState, so they are brought up to date before any state
    // is taken for comparison.
    for (auto& k : a->connectors) k->UpdateWorldPos();
  }
};

TEST_F(Connectors, HandLaidBlockGivesPlacesRadiiTypesLinksAndConnections) {
  NewConnector(*a);  // replaced by the block's
  // Section A is a count, then x, y and a flags word per connector; bit 0x2000000 in the word
  // announces the name of the linked variable. Section B repeats the count, then gives per
  // connector its number of connections, each a sibling's name and a connector index. Here the
  // first connector has one connection, to C's connector 0, and the second has none.
  const Bytes sections = Le().I32(2)
                             .F64(1.5)
                             .F64(-3)
                             .I32(0x12345 | 0x5000000 | 0x2000000)
                             .Str("SPEED")
                             .F64(4)
                             .F64(8)
                             .I32(10 | 0x8000000)
                             .I32(2)
                             .I32(1)
                             .Str("C")
                             .I32(0)
                             .I32(0)
                             .b;
  TRecArrayData block = Block(btConnectors, sections, "A/");
  block.ApplyConnectorData(*root, receive.get());
  ASSERT_EQ(a->connectors.size(), 2u);
  const TConnector& k0 = *a->connectors[0];
  EXPECT_EQ(k0.localX, 1.5);
  EXPECT_EQ(k0.localY, -3);
  // Only the low 16 bits of the word are the radius: 0x12345 loses its bit 16 and leaves 0x2345.
  EXPECT_EQ(k0.radius, 0x2345);
  EXPECT_EQ(k0.kind, ckReceive);
  EXPECT_EQ(k0.valueIndex, 0);  // linked ignoring case
  EXPECT_EQ(k0.owner, a);
  ASSERT_EQ(k0.connections.size(), 1u);
  EXPECT_EQ(k0.connections[0], c->connectors[0].get());
  // The far end must know about the connection as well, or C would keep a list that disagrees with
  // A's.
  EXPECT_TRUE(c->connectors[0]->IsConnectedTo(&k0));
  const TConnector& k1 = *a->connectors[1];
  EXPECT_EQ(k1.kind, ckRelay);
  // Without bit 0x2000000 no name follows in the block and the connector stays unlinked.
  EXPECT_EQ(k1.valueIndex, -1);
  EXPECT_TRUE(k1.connections.empty());
  EXPECT_TRUE(block.Ranges.size() == 2 && block.Data.size() == sections.size() + 2);  // not rebuilt
  // Compared through the mask, so flags outside cfAllChanged do not matter while every bit inside
  // it must be set.
  EXPECT_EQ(a->changeFlags & cfAllChanged, cfAllChanged);
}

struct KindCase {
  const char* name;
  uint32_t flags;
  uint8_t kind;
};

class ConnectorKinds : public Connectors, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ConnectorKinds, FlagsGiveTheType) {
  // The block stops after section A. Such a block is accepted and simply gives connectors without
  // connections.
  TRecArrayData block = Block(btConnectors, Le().I32(1).F64(0).F64(0).I32(GetParam().flags).b, "A/");
  block.ApplyConnectorData(*root, nullptr);
  ASSERT_EQ(a->connectors.size(), 1u);
  EXPECT_EQ(a->connectors[0]->kind, GetParam().kind);
  EXPECT_EQ(a->connectors[0]->radius, static_cast<int32_t>(GetParam().flags & 0xFFFF));
}

// The type bits are 24, 26 and 27, and combinations are settled by precedence. Bits 24 and 26
// together give 2 whatever bit 27 says; bit 26 without 24 gives 5, again with or without 27. Bits
// 24 and 27 give 3, and bits 24 or 27 alone give 1 and 4. So 0xC000000 is 5 and 0xD000000 is 2.
const KindCase kKindCases[] = {
    {"Plain", 5, 0},
    {"Snap", 0x1000000 | 5, 1},
    {"Receive", 0x5000000, 2},
    {"SnapFixed", 0x9000000, 3},
    {"Relay", 0x8000000, 4},
    {"Five", 0x4000000, 5},
    {"Bits24And27AreSnapFixed", 0x9000000 | 0xFFFF, 3},
    {"Bits26And27AreFive", 0xC000000, 5},
    {"AllTypeBitsAreReceive", 0xD000000, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, ConnectorKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connectors, UndoThenRedoGivesBackEachStateExactly) {
  MakeFirstState();
  const std::string first = ConnectorState(*a);
  TRecArrayData block;
  block.SetConnectors(a);  // recorded before the change
  // The edits touch each thing the block records: the number of connectors, a radius, a variable
  // link, a connection and a place. A field left out of the block would show up as a difference
  // below.
  a->DeleteConnector(1, nullptr);
  a->connectors[0]->radius = 3;
  a->connectors[0]->SetValueIndex(-1);
  a->connectors[0]->DisconnectAll(nullptr);
  NewConnector(*a).localX = 20;
  for (auto& k : a->connectors) k->UpdateWorldPos();
  const std::string second = ConnectorState(*a);
  // Guards the test itself: were both states equal, the round trips below would prove nothing.
  ASSERT_NE(first, second);

  // Applying for Undo exchanges states: the board goes back to the first one and the block now
  // holds the second, so the same block serves as the redo.
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a), first);
  // The connection is back at C's end too, pointing at the first connector in A's new list.
  EXPECT_EQ(ConnectorState(*c), "(0,0 r0 k0 v-1 w0,0 A#0)");
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a), second);
  // Redo has to take the connection off C's list as well, otherwise C would still refer to a
  // connector that was replaced.
  EXPECT_EQ(ConnectorState(*c), "(0,0 r0 k0 v-1 w0,0)");
  // A third application shows that the block rebuilt during the redo is again a complete undo.
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a), first);
}

TEST_F(Connectors, RadiusKeepsOnlyItsLow16BitsAndNeverTheTypeBits) {
  struct Case {
    int32_t radius;
    uint8_t kind;
    int32_t applied;
  };
  // The radius shares its word with the type bits. A radius of -1 has all 32 bits set, so without
  // the cut it would switch on every type bit and announce a variable name that is not there; it
  // must come back as 0xFFFF with the kind untouched. 65536 has only bit 16 set and comes back as
  // 0.
  for (const Case& k : {Case{0x12345, ckSnap, 0x2345}, Case{-1, ckSnap, 0xFFFF}, Case{-1, ckPlain, 0xFFFF},
                        Case{65535, ckRelay, 65535}, Case{65536, ckReceive, 0}}) {
    SCOPED_TRACE(k.radius);
    // Starts each case from a single connector, since SetConnectors records the whole list.
    a->connectors.clear();
    NewConnector(*a);
    a->connectors[0]->radius = k.radius;
    a->connectors[0]->kind = k.kind;
    TRecArrayData block;
    block.SetConnectors(a);
    block.ApplyConnectorData(*root, nullptr);
    ASSERT_EQ(a->connectors.size(), 1u);
    EXPECT_EQ(a->connectors[0]->radius, k.applied);
    EXPECT_EQ(a->connectors[0]->kind, k.kind);
  }
}

TEST_F(Connectors, ConnectionsThatDoNotResolveAreSkipped) {
  const auto withLinks = [](const Bytes& sectionB) {
    // Section A is the same for all cases: one unlinked connector at 0,0 with radius 5. Only the
    // connection data varies.
    return Block(btConnectors, Le().I32(1).F64(0).F64(0).I32(5).Raw(sectionB).b, "A/");
  };
  struct Case {
    const char* name;
    Bytes sectionB;
    const char* state;
  };
  // A connection that cannot be made is dropped by itself, while the connector still arrives with
  // radius 5. In CountDiffers section B speaks of two connectors and section A of one; there the
  // whole section is ignored, including its first connection, which would resolve on its own.
  const Case cases[] = {
      {"Resolves", Le().I32(1).I32(1).Str("C").I32(0).b, " C#0)"},
      {"UnknownPart", Le().I32(1).I32(1).Str("X").I32(0).b, ")"},
      {"IndexPastTheList", Le().I32(1).I32(1).Str("C").I32(1).b, ")"},
      {"NoConnector", Le().I32(1).I32(1).Str("C").I32(-1).b, ")"},
      {"NotASibling", Le().I32(1).I32(1).Str("B").I32(0).b, ")"},
      {"CountDiffers", Le().I32(2).I32(1).Str("C").I32(0).I32(0).b, ")"},
  };
  // B gets a connector 0 so that NotASibling fails because B is A's child and not its sibling, not
  // because the index is missing.
  NewConnector(*b);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Removes the link left by the case before, so C's connector starts each case unconnected.
    c->connectors[0]->DisconnectAll(nullptr);
    TRecArrayData block = withLinks(k.sectionB);
    block.ApplyConnectorData(*root, nullptr);
    EXPECT_EQ(ConnectorState(*a), std::string("(0,0 r5 k0 v-1 w0,0") + k.state);
  }
}

TEST_F(Connectors, BoardRootSkipsSectionB) {
  TRecArrayData block =
      Block(btConnectors, Le().I32(1).F64(0).F64(0).I32(5).I32(1).I32(1).Str("A").I32(0).b, "");
  block.ApplyConnectorData(*root, nullptr);
  // Section A still applies to the board itself; only the connection part of the block is passed
  // over.
  ASSERT_EQ(root->connectors.size(), 1u);
  EXPECT_TRUE(root->connectors[0]->connections.empty());
}

// Shared by the connector and placement suites; the block is kept as built, so each test works on
// its own copy.
struct DamagedCase {
  const char* name;
  TRecArrayData block;
};

TRecArrayData WithRanges(TRecArrayData block, std::vector<int32_t> ranges) {
  // Only the header changes and the bytes stay, so the two disagree in exactly the way the case
  // names.
  block.Ranges = std::move(ranges);
  return block;
}

TRecArrayData WithType(TRecArrayData block, uint8_t type) {
  block.Type = type;
  return block;
}

// A sound block body: one connector at 2,3 with radius 9 and a section B that lists no
// connections. It must be defined above the table that uses it, because objects at this level are
// initialised in the order of their definitions.
const Bytes kOneConnector = Le().I32(1).F64(2).F64(3).I32(9).I32(1).I32(0).b;

class DamagedConnectors : public Connectors, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedConnectors, ChangeNothing) {
  // Gives the board connectors, a link and a connection that a half-applied block would destroy.
  MakeFirstState();
  const std::string before = ConnectorState(*a) + ConnectorState(*c);
  services.log.Clear();
  TRecArrayData block = GetParam().block;
  // Undo is the sender because that is the case in which a block gets rebuilt; a block refused too
  // late would then show up as changed data.
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a) + ConnectorState(*c), before);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(services.log.calls.empty()) << services.log.calls.front();
  EXPECT_EQ(block.Data, GetParam().block.Data);  // not rebuilt either
}

// Unlike a connection that does not resolve, malformed bytes refuse the whole block. SectionBCut
// is sound up to the missing index after "C", so the connectors may not be replaced before
// everything has been read. TrailingByte shows that the sections must use up all bytes in front of
// the path.
const DamagedCase kDamagedConnectors[] = {
    {"ThreeRanges", Block(btConnectors, kOneConnector, "A/", {0})},
    {"OneRange", WithRanges(Block(btConnectors, kOneConnector, "A/"), {30})},
    {"TotalIsNotTheData", WithRanges(Block(btConnectors, kOneConnector, "A/"), {31, 2})},
    {"PathLongerThanTheData", WithRanges(Block(btConnectors, kOneConnector, "A/"), {30, 31})},
    {"NegativePathLength", WithRanges(Block(btConnectors, kOneConnector, "A/"), {30, -1})},
    {"WrongType", WithType(Block(btConnectors, kOneConnector, "A/"), btParentChild)},
    {"CountBeyondTheBytes", Block(btConnectors, Le().I32(2).F64(2).F64(3).I32(9).b, "A/")},
    {"NegativeCount", Block(btConnectors, Le().I32(-1).F64(2).F64(3).I32(9).b, "A/")},
    {"NameBeyondTheBytes",
     Block(btConnectors, Le().I32(1).F64(2).F64(3).I32(0x2000000).I32(99).Raw("v").b, "A/")},
    {"NegativeNameLength", Block(btConnectors, Le().I32(1).F64(2).F64(3).I32(0x2000000).I32(-1).b, "A/")},
    {"SectionBCut", Block(btConnectors, Le().I32(1).F64(2).F64(3).I32(9).I32(1).I32(1).Str("C").b, "A/")},
    {"ConnectionCountBeyondTheBytes",
     Block(btConnectors, Le().I32(1).F64(2).F64(3).I32(9).I32(1).I32(1000).b, "A/")},
    {"TrailingByte", Block(btConnectors, Le().Raw(kOneConnector).U8(0).b, "A/")},
    {"UnknownPart", Block(btConnectors, kOneConnector, "X/")},
};
INSTANTIATE_TEST_SUITE_P(Cases, DamagedConnectors, ::testing::ValuesIn(kDamagedConnectors),
                         [](const auto& info) { return std::string(info.param.name); });

// --- placements on the parent's pages ---

class ParentChild : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    root->InsertPage(1, "", -1);
    root->InsertPage(2, "", -1);
    // Gives A a second placement with non-default values, and with x differing from y and scaleX
    // from scaleY, so a lost or swapped field changes PlacementState.
    Placement& k = a->EnsurePlacement(1);
    k.alpha = 90, k.targetPage = 2, k.x = 5, k.y = 6, k.scaleX = 2, k.scaleY = 3, k.angle = 0.25,
    k.pagePos = 1;
  }
};

TEST_F(ParentChild, UndoPutsAMovedAndARemovedPlacementBack) {
  // Precondition for the move below: A starts lowest on page 0, with C above it.
  ASSERT_EQ(a->GetZIndex(0), 0);
  const std::string first = PlacementState(*a);
  TRecArrayData block;
  block.SetParentChildData(a);
  a->MoveInZOrder(0, 1, nullptr);  // above C on page 0
  // Undo has to create this placement anew with all its values, whereas the one on page 0 only
  // needs to move.
  a->RemoveFromPage(1, nullptr);
  const std::string second = PlacementState(*a);
  ASSERT_NE(first, second);
  services.log.Clear();

  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), first);
  EXPECT_EQ(a->GetZIndex(0), 0);
  // Each affected page is refreshed first and the structure is reported once at the end. Page 2,
  // where A has no placement before or after, is not refreshed.
  EXPECT_EQ(Log({"net-structure", "page-list"}),
            (std::vector<std::string>{"page-list:A:0", "page-list:A:1", "net-structure:A:Undo"}));
  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), second);
  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), first);
}

Bytes PlacementRecord(int32_t pageId, int32_t index, int16_t alpha, double x) {
  // A record takes 60 bytes: two 32-bit numbers, two 16-bit ones for alpha and target page, and
  // six doubles starting with x and y. The fixed values read "t-1", y 2, scales 1,1 and zeros in
  // PlacementState.
  return Le().I32(pageId).I32(index).I16(alpha).I16(-1).F64(x).F64(2).F64(1).F64(1).F64(0).F64(0).b;
}

TEST_F(ParentChild, RecordsPlaceMoveSkipAndRemove) {
  // Cleared so that bit 0x10, checked below, can only have been set by applying the block.
  a->anim.runFlags = 0;
  // The records are the full list of A's placements. Index 5 on the empty page 2 becomes 0, and
  // index 9 on page 0, which holds A and C, becomes 1. Page 1 has no record, so A's placement
  // there goes away.
  const Bytes records = Le().Raw(PlacementRecord(999999, 0, 10, 1))              // no such page: skipped
                            .Raw(PlacementRecord(root->GetPageId(2), 5, 40, 7))  // new, past the list
                            .Raw(PlacementRecord(root->GetPageId(0), 9, 50, 3))  // moved to the last place
                            .b;
  services.log.Clear();
  TRecArrayData block = Block(btParentChild, records, "A/");
  block.ApplyParentChildData(*root, receive.get());
  EXPECT_EQ(PlacementState(*a), "[0@1 a50 t-1 3,2 1,1 0 0][2@0 a40 t-1 7,2 1,1 0 0]");  // page 1's removed
  EXPECT_EQ(root->PageList(1), nullptr);  // its list emptied and freed
  EXPECT_EQ(a->anim.runFlags & 0x10, 0x10);
  // Refreshes come in page order although the block names page 2 before page 0, and page 1 is
  // included because it lost a placement.
  EXPECT_EQ(Log({"net-structure", "page-list"}),
            (std::vector<std::string>{"page-list:A:0", "page-list:A:1", "page-list:A:2",
                                      "net-structure:A:RecForRecive"}));
  EXPECT_EQ(a->x, 3);  // the part took its placement on the current page

  // This block names only page 2, so the placement on page 0, the current page, must go.
  TRecArrayData elsewhere = Block(btParentChild, PlacementRecord(root->GetPageId(2), 0, 40, 7), "A/");
  elsewhere.ApplyParentChildData(*root, nullptr);
  EXPECT_EQ(PlacementState(*a), "[2@0 a40 t-1 7,2 1,1 0 0]");
  EXPECT_EQ(a->anim.runFlags & 0x10, 0);  // not on the shown page any more
}

TEST_F(ParentChild, PartBelowAnotherPartRefreshesItsOwnPages) {
  // The page id comes from A because a record names a page of the part's parent, and B's parent is
  // A, not the board.
  TRecArrayData block = Block(btParentChild, PlacementRecord(a->GetPageId(0), 0, 40, 7), "A/B/");
  services.log.Clear();
  block.ApplyParentChildData(*root, nullptr);
  // One refresh with page -1 for B takes the place of the refreshes per page seen for children of
  // the board.
  EXPECT_EQ(Log({"page-list"}), (std::vector<std::string>{"page-list:B:-1"}));
}

class DamagedParentChild : public ParentChild, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedParentChild, ChangeNothing) {
  const std::string before = PlacementState(*a);
  services.log.Clear();
  TRecArrayData block = GetParam().block;
  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), before);
  EXPECT_TRUE(services.log.calls.empty()) << services.log.calls.front();
  EXPECT_EQ(block.Data, GetParam().block.Data);
}

// A complete record that the cases below spoil one way at a time; it has to stand above the table
// for the same reason as kOneConnector.
const Bytes kRecord = PlacementRecord(0, 0, 1, 1);
// The bytes in front of the path must divide into whole records, so both 59 and 61 bytes are
// refused. With the path a sound block has 62 bytes, which makes a stated total of 63 wrong by
// one. An empty path resolves to the board, but the board has no parent whose pages could hold a
// placement.
const DamagedCase kDamagedParentChild[] = {
    {"RecordCut", Block(btParentChild, Bytes(kRecord.begin(), kRecord.end() - 1), "A/")},
    {"ByteAfterTheRecord", Block(btParentChild, Le().Raw(kRecord).U8(0).b, "A/")},
    {"ThreeRanges", Block(btParentChild, kRecord, "A/", {0})},
    {"TotalIsNotTheData", WithRanges(Block(btParentChild, kRecord, "A/"), {63, 2})},
    {"WrongType", WithType(Block(btParentChild, kRecord, "A/"), btConnectors)},
    {"BoardHasNoParent", Block(btParentChild, kRecord, "")},
    {"UnknownPart", Block(btParentChild, kRecord, "X/")},
};
INSTANTIATE_TEST_SUITE_P(Cases, DamagedParentChild, ::testing::ValuesIn(kDamagedParentChild),
                         [](const auto& info) { return std::string(info.param.name); });

// --- page lists ---

std::string Ids(TObj& container) {
  // Uses the same comma-separated form as the recorded list in a page list block, so the result
  // can be pasted into a block's text or compared with it.
  std::string s;
  for (int32_t i = 0; i < container.PageCount(); ++i)
    s += (i ? "," : "") + std::to_string(container.GetPageId(i));
  return s;
}

// A container (not the shown board) whose pages have `ids`.
std::unique_ptr<TObj> PeerPages(const std::vector<int32_t>& ids) {
  // A new root comes with a page of its own. The wanted pages are added behind it and that page is
  // deleted last, because a part's last page is emptied and not removed. For {5010, 5020} the list
  // grows to three pages and ends as "5010,5020".
  std::unique_ptr<TObj> peer = TObj::CreateRoot("Peer", kindControl);
  for (size_t i = 0; i < ids.size(); ++i) peer->InsertPage(static_cast<int32_t>(i) + 1, "", ids[i]);
  peer->DeletePage(0, nullptr);
  return peer;
}

TRecArrayData PageListBlock(const std::string& text, const Bytes& document = {}) {
  // The text holds the id of a page to remove, the id of a page to add, the position as a page id
  // with an optional fraction, and then the recorded page order. A saved page may precede it as a
  // document.
  return Block(btPageList, document, text);
}

class PageLists : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    root->InsertPage(1, "second", -1);
    root->InsertPage(2, "third", -1);
    services.run.runningRoot = root.get();
    for (int32_t i = 0; i < 3; ++i) id[i] = root->GetPageId(i);
    // Ink streams are named by page index, not by id. Texts of different length show which page's
    // ink ended up at which index.
    PutStream("DrawData.0", "a");
    PutStream("DrawData.1", "bb");
    PutStream("DrawData.2", "ccc");
  }
  std::string Ink() {
    return StreamText("DrawData.0") + "|" + StreamText("DrawData.1") + "|" + StreamText("DrawData.2");
  }
  std::string Text(const TRecArrayData& block) {
    // The list is the tail of the data; whatever precedes it is the saved page.
    return std::string(block.Data.end() - block.Ranges[1], block.Data.end());
  }
  int32_t id[3] = {};
};

TEST_F(PageLists, UndoneDeletionBringsThePageBackWhole) {
  // X is left on the second page alone, so deleting that page must take X along and restoring it
  // must bring X back.
  TObj* x = TObj::CreateChild(*root, "X", kindControl, 1);
  x->RemoveFromPage(0, nullptr);
  ASSERT_NE(x->GetPlacement(1), nullptr);
  // Duration, effect and position are set to distinctive values, so their return below can only
  // come from the saved page and the recorded list.
  root->SetPageDuration(1, 777);
  root->StorePageEffect(1, 0x50001);
  root->StorePagePos(2);
  const std::string all = Ids(*root);

  // The first item names the second page as the one to go. The position is the third page's id,
  // and the recorded order lists only the two pages that remain.
  TRecArrayData block = PageListBlock(std::to_string(id[1]) + ",1048575," + std::to_string(id[2]) + "," +
                                      std::to_string(id[0]) + "," + std::to_string(id[2]));
  block.ApplyPageList(*root, undo.get(), true);
  EXPECT_EQ(Ids(*root), std::to_string(id[0]) + "," + std::to_string(id[2]));
  EXPECT_EQ(root->FindChild("X"), nullptr);
  EXPECT_EQ(Ink(), "a|ccc|");
  // The position follows the page and not the index: the third page has moved from index 2 to 1.
  EXPECT_EQ(root->pagePos, 1);
  // The rebuilt text is the way back: the first two items have changed places, and the recorded
  // order is the full list from before the deletion.
  EXPECT_EQ(Text(block), "1048575," + std::to_string(id[1]) + "," + DoubleText(id[2]) + "," + all);
  EXPECT_GT(block.Ranges[0], block.Ranges[1]);  // the deleted page as a document

  services.log.Clear();
  block.ApplyPageList(*root, undo.get(), true);
  EXPECT_EQ(Ids(*root), all);
  EXPECT_EQ(root->GetPageName(1), "second");
  x = root->FindChild("X");
  ASSERT_NE(x, nullptr);
  // The restored X must be on the page that came back and nowhere else, even though the page's
  // index was reused in between.
  EXPECT_NE(x->GetPlacement(1), nullptr);
  EXPECT_EQ(x->GetPlacement(0), nullptr);
  EXPECT_EQ(root->GetPageDuration(1), 777);
  EXPECT_EQ(root->GetPageEffectWordAt(1), 0x50001u);
  EXPECT_EQ(Ink(), "a|bb|ccc");
  EXPECT_EQ(root->pagePos, 2);
  EXPECT_EQ(Log({"pages-changed"}),
            std::vector<std::string>{"pages-changed:Board:1048575:" + std::to_string(id[1]) + ":Undo"});
  // After the restore the block again describes the deletion, so undo and redo can go on
  // alternating.
  EXPECT_EQ(Text(block), std::to_string(id[1]) + ",1048575," + DoubleText(id[2]) + "," +
                             std::to_string(id[0]) + "," + std::to_string(id[2]));
  // The total equals the text length: a block that deletes a page carries no document.
  EXPECT_EQ(block.Ranges[0], block.Ranges[1]);
}

TEST_F(PageLists, OrderFollowsTheRecordedListAndTheInkFollowsThePages) {
  // No page has the id 999999, so nothing is removed or added and only the order changes. The
  // position is the first page's id plus .5; that page ends at index 1, hence the 1.5 below.
  TRecArrayData block =
      PageListBlock("999999,999999," + std::to_string(id[0]) + ".5," + std::to_string(id[2]) + "," +
                    std::to_string(id[0]) + "," + std::to_string(id[1]));
  services.log.Clear();
  block.ApplyPageList(*root, nullptr, false);
  EXPECT_EQ(Ids(*root), std::to_string(id[2]) + "," + std::to_string(id[0]) + "," + std::to_string(id[1]));
  EXPECT_EQ(root->GetPageName(0), "third");
  EXPECT_EQ(Ink(), "ccc|a|bb");
  // Ink is freed once and loaded once for the whole reordering, not once per moved page.
  EXPECT_EQ(Log({"free-ink", "load-ink"}), (std::vector<std::string>{"free-ink", "load-ink"}));
  EXPECT_EQ(root->pagePos, 1.5);
}

// The receiving container may have other pages than the sender recorded: `pages` is what it has,
// `recorded` the sender's order and `after` the expected outcome.
struct InsertCase {
  const char* name;
  std::vector<int32_t> pages;
  std::vector<int32_t> recorded;
  int32_t newId;
  const char* after;
};

class PageInsertion : public ApplyTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(PageInsertion, LandsAmongItsRecordedNeighbours) {
  std::unique_ptr<TObj> peer = PeerPages(GetParam().pages);
  // The block carries no document, so only the placing of the new page is under test; the position
  // item names a page that exists.
  std::string text =
      "1048575," + std::to_string(GetParam().newId) + "," + std::to_string(GetParam().pages[0]);
  for (int32_t recorded : GetParam().recorded) text += "," + std::to_string(recorded);
  TRecArrayData block = PageListBlock(text);
  block.ApplyPageList(*peer, nullptr, false);
  EXPECT_EQ(Ids(*peer), GetParam().after);
}

// The new page goes behind the nearest recorded neighbour that exists here. It passes pages with
// lower ids only if a higher id follows before the next neighbour: with 5012 and 5030 in between,
// 5015 lands after 5012, but with 5012 alone it lands directly behind 5010. Without a neighbour in
// front it goes before the one behind, and an id missing from the recorded list goes last.
const InsertCase kInsertCases[] = {
    {"BetweenItsNeighbours", {5010, 5020}, {5010, 5015, 5020}, 5015, "5010,5015,5020"},
    {"AfterLowerIdsBeforeAHigherOne",
     {5010, 5012, 5030, 5020},
     {5010, 5015, 5020},
     5015,
     "5010,5012,5015,5030,5020"},
    {"BackAfterTheNeighbourWhenNoIdThereIsHigher",
     {5010, 5012, 5020},
     {5010, 5015, 5020},
     5015,
     "5010,5015,5012,5020"},
    {"FirstWithoutANeighbourBefore", {5020, 5030}, {5015, 5020, 5030}, 5015, "5015,5020,5030"},
    {"LastWithoutANeighbourAfter", {5010}, {5010, 5015}, 5015, "5010,5015"},
    {"NeighboursMissingHereAreSkipped", {5010, 5030}, {5010, 5011, 5015, 5020, 5030}, 5015, "5010,5015,5030"},
    {"NotRecordedGoesLast", {5010, 5020}, {5010, 5020}, 5015, "5010,5020,5015"},
    // A part's last page is emptied, never removed: it keeps its id and takes its content back in place.
    {"TheOnlyPageKeepingTheIdIsNotAddedAgain", {5010}, {5010}, 5010, "5010"},
    {"APageKeepingTheIdIsNotAddedAgain", {5010, 5020}, {5010}, 5010, "5010,5020"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PageInsertion, ::testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageLists, ReceivedInsertionWithAShortListSendsTheWholeList) {
  std::unique_ptr<TObj> peer = PeerPages({5010, 5020, 5030});
  services.log.Clear();
  // The sender's order does not know page 5030, which this container has, so the two lists differ
  // after the insertion.
  TRecArrayData block = PageListBlock("1048575,5015,5010,5010,5015,5020");
  block.ApplyPageList(*peer, receive.get(), false);
  EXPECT_EQ(Ids(*peer), "5010,5015,5020,5030");
  // The insertion is reported under the receiving part. The second report, with equal ids and no
  // sender, passes on the complete list.
  EXPECT_EQ(Log({"pages-changed"}), (std::vector<std::string>{"pages-changed:Peer:1048575:5015:RecForRecive",
                                                              "pages-changed:Peer:5010:5010:none"}));
}

TEST_F(PageLists, PositionIsLeftAloneOnlyWhileLocalInputHoldsReceivedChanges) {
  struct Case {
    const char* name;
    bool fromPeer;
    bool held;
    double pagePos;
  };
  // Both conditions are needed to keep the position at 0: the block comes from a peer and local
  // input is holding such changes. In the other cases it becomes 2.25, the third page's index plus
  // the fraction.
  for (const Case& k : {Case{"Held", true, true, 0}, Case{"NotHeld", true, false, 2.25},
                        Case{"LocalSender", false, true, 2.25}}) {
    SCOPED_TRACE(k.name);
    root->StorePagePos(0);
    services.net.holdsPageInput = k.held;
    // The recorded order is the present one and 999999 names no page, so the position is the only
    // thing this block could change.
    TRecArrayData block = PageListBlock("999999,999999," + std::to_string(id[2]) + ".25," + Ids(*root));
    block.ApplyPageList(*root, k.fromPeer ? receive.get() : nullptr, false);
    EXPECT_EQ(root->pagePos, k.pagePos);
  }
}

struct DamagedPageList {
  const char* name;
  TRecArrayData block;
};

class DamagedPageLists : public PageLists, public ::testing::WithParamInterface<DamagedPageList> {};

TEST_P(DamagedPageLists, ChangeNothing) {
  std::unique_ptr<TObj> peer = PeerPages({5010, 5020});
  // Put on the second page so that a position taken from a refused block would be noticed.
  peer->StorePagePos(1);
  services.log.Clear();
  TRecArrayData block = GetParam().block;
  block.ApplyPageList(*peer, nullptr, true);
  EXPECT_EQ(Ids(*peer), "5010,5020");
  EXPECT_EQ(peer->pagePos, 1);
  EXPECT_EQ(Log({"pages-changed", "free-ink", "load-ink", "event:", "notice"}), std::vector<std::string>{});
  EXPECT_EQ(block.Data, GetParam().block.Data);
}

// Everything is parsed before anything is done: RecordedIdNotANumber has its bad item last and
// still must not delete 5010. "inf" and "1e300" can be read as doubles but cannot name a page. A
// block without a document may add a page, yet one whose document does not load is refused as a
// whole.
const DamagedPageList kDamagedPageLists[] = {
    {"TwoItems", PageListBlock("1048575,5015")},
    {"IdNotANumber", PageListBlock("1048575,x,5010,5010,5015")},
    {"IdTooLarge", PageListBlock("1048575,99999999999,5010,5010")},
    {"PositionNotFinite", PageListBlock("1048575,5015,inf,5010,5015")},
    {"PositionBeyondAnId", PageListBlock("1048575,5015,1e300,5010,5015")},
    {"RecordedIdNotANumber", PageListBlock("5010,1048575,5020,5020,abc")},
    {"EmptyItem", PageListBlock("5010,1048575,5020,5020,")},
    {"DocumentThatDoesNotLoad", PageListBlock("1048575,5015,5010,5010,5015", Bytes{1, 2, 3, 4, 5, 6, 7, 8})},
    {"OneRange", WithRanges(PageListBlock("5010,1048575,5020,5020"), {22})},
    {"TextLongerThanTheData", WithRanges(PageListBlock("5010,1048575,5020,5020"), {22, 23})},
    {"WrongType", WithType(PageListBlock("5010,1048575,5020,5020"), btPart)},
};
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPageLists, ::testing::ValuesIn(kDamagedPageLists),
                         [](const auto& info) { return std::string(info.param.name); });

// --- whole parts ---

// The document bytes of a part block built for `part`.
Bytes PartDocument(TObj& part) {
  TRecArrayData block;
  block.SetPart(nullptr, &part);
  // Cuts off the path at the end, so a test can join the document to a different path such as
  // "Gone/".
  return Bytes(block.Data.begin(), block.Data.end() - block.Ranges[1]);
}

TEST_F(ApplyTest, ExchangedPartBlockRemovesAndRestoresThePart) {
  // A path without a document describes a state in which the part does not exist, so applying it
  // removes A.
  TRecArrayData block = Block(btPart, {}, "A/");
  block.Param = root->GetPageId(0);
  EXPECT_EQ(block.ExchangePartData(*root, undo.get()), 1);
  EXPECT_EQ(root->FindChild("A"), nullptr);
  ASSERT_EQ(block.Ranges[1], 2);
  EXPECT_GT(block.Ranges[0], 2);  // the removed part, saved

  services.log.Clear();
  EXPECT_EQ(block.ExchangePartData(*root, undo.get()), 1);
  TObj* back = root->FindChild("A");
  ASSERT_NE(back, nullptr);
  // The document holds the part with its children, so B returns along with A.
  EXPECT_NE(back->FindChild("B"), nullptr);
  EXPECT_NE(back->GetPlacement(0), nullptr);
  // The part is initialised and shown before it is reported as added. "renamed" is among the
  // prefixes to prove that A gets its own name back, as it is free again.
  EXPECT_EQ(Log({"added-removed", "init-run", "mark-shown", "run-page-changed", "renamed"}),
            (std::vector<std::string>{"init-run:A", "run-page-changed:A:0", "mark-shown:A",
                                      "added-removed:none:A:0:Undo"}));
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{2, 2}));  // only the path: the way back removes it
  EXPECT_EQ(block.Param, root->GetPageId(0));

  block.ExchangePartData(*root, undo.get());
  EXPECT_EQ(root->FindChild("A"), nullptr);
}

TEST_F(ApplyTest, ExchangedPartBlockReplacesThePartAndKeepsTheOldOne) {
  // The document is taken while A has the new values. A then gets the old ones back, so the two
  // versions can be told apart after the exchange.
  a->memo = "new";
  a->x = 40;
  const Bytes document = PartDocument(*a);
  a->memo = "old";
  a->x = 10;
  a->StoreX(false, nullptr);
  TRecArrayData block = Block(btPart, document, "A/");
  block.Param = root->GetPageId(0);
  services.log.Clear();
  block.ExchangePartData(*root, undo.get());
  TObj* now = root->FindChild("A");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->memo, "new");
  EXPECT_EQ(now->GetPlacement(0)->x, 40);
  // The replacement reports for all pages, the block for the page it names.
  EXPECT_EQ(Log({"added-removed"}),
            (std::vector<std::string>{"added-removed:A:A:-1:Undo", "added-removed:A:A:0:Undo"}));
  ASSERT_EQ(block.Ranges[1], 2);
  // Without the two bytes of "A/" the rebuilt data must load as a part by itself, and it is the
  // replaced version.
  std::unique_ptr<TObj> old = TObj::OpenFromStream(std::span(block.Data).first(block.Data.size() - 2));
  EXPECT_EQ(old->memo, "old");
}

TEST_F(ApplyTest, ReceivedPartWhoseNameIsTakenGetsAUniqueNameAndTellsThePeers) {
  // No part answers to "Gone/", so the block adds one, but the name inside the document is "A",
  // which the board already has.
  TRecArrayData block = Block(btPart, PartDocument(*a), "Gone/");
  const size_t before = root->children.size();
  block.ApplyPartData(*root, root->GetPageId(0), receive.get());
  ASSERT_EQ(root->children.size(), before + 1);
  const std::vector<std::string> renamed = Log({"renamed"});
  ASSERT_EQ(renamed.size(), 1u);
  // The log entry reads "renamed:A:<new name>:none". Dropping the prefix and the 5 characters of
  // ":none" leaves the generated name, which the test does not predict.
  const std::string newName = renamed[0].substr(std::string("renamed:A:").size(),
                                                renamed[0].size() - std::string("renamed:A:").size() - 5);
  EXPECT_NE(newName, "A");
  EXPECT_EQ(renamed[0], "renamed:A:" + newName + ":none");
  ASSERT_NE(root->FindChild(newName), nullptr);
  EXPECT_NE(root->FindChild(newName)->GetPlacement(0), nullptr);
  EXPECT_EQ(block.Ranges[1], 5);  // the receiver's variant keeps the block
}

struct DamagedPart {
  const char* name;
  TRecArrayData block;
};

class PartBlocks : public ApplyTest {
 protected:
  void ExpectBoardUnchanged() {
    // Compares the pointer, so removing A and building an equal one would fail too. It is an
    // ASSERT because `a` is dereferenced further down and must still be the living part.
    ASSERT_EQ(root->FindChild("A"), a);
    EXPECT_EQ(root->children.size(), 2u);
    EXPECT_NE(a->GetPlacement(0), nullptr);
    EXPECT_EQ(Log({"added-removed", "renamed", "delete-later", "init-run", "notice"}),
              std::vector<std::string>{});
  }
};

TEST_F(PartBlocks, BlockForAMissingPartWithoutDocumentChangesNothing) {
  TRecArrayData block = Block(btPart, {}, "Gone/");
  block.ApplyPartData(*root, root->GetPageId(0), receive.get());
  ExpectBoardUnchanged();
  block.Param = root->GetPageId(0);
  block.ExchangePartData(*root, undo.get());
  ExpectBoardUnchanged();
  EXPECT_EQ(block.Ranges, (std::vector<int32_t>{0, 0}));  // no part then, none now: nothing to name
}

class DamagedParts : public PartBlocks, public ::testing::WithParamInterface<DamagedPart> {};

TEST_P(DamagedParts, ChangeNothing) {
  // Both ways of applying a part block must refuse the same damage, each with the sender it is
  // used with elsewhere in these tests.
  for (const bool exchange : {false, true}) {
    SCOPED_TRACE(exchange);
    services.log.Clear();
    TRecArrayData block = GetParam().block;
    block.Param = root->GetPageId(0);
    if (exchange)
      block.ExchangePartData(*root, undo.get());
    else
      block.ApplyPartData(*root, block.Param, receive.get());
    ExpectBoardUnchanged();
    EXPECT_EQ(block.Data, GetParam().block.Data);
  }
}

// A path that names no part is not in this table: with a document it adds a part. Here the path
// itself is malformed, the ranges disagree with the bytes, or the document cannot be loaded.
const DamagedPart kDamagedParts[] = {
    {"DocumentThatDoesNotLoad", Block(btPart, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "A/")},
    {"PathWithoutSlash", Block(btPart, {}, "A")},
    {"OneRange", WithRanges(Block(btPart, {}, "A/"), {2})},
    {"PathLongerThanTheData", WithRanges(Block(btPart, {}, "A/"), {2, 3})},
    {"WrongType", WithType(Block(btPart, {}, "A/"), btPartInfo)},
};
INSTANTIATE_TEST_SUITE_P(Cases, DamagedParts, ::testing::ValuesIn(kDamagedParts),
                         [](const auto& info) { return std::string(info.param.name); });

// --- pictures ---

struct FakePicture final : KindData {};
// Lives outside the fixture because the handlers that fill it capture nothing; SetUp empties it so
// that each test sees only its own pictures.
std::vector<std::string> storedPictures;

std::string PictureText(const TImg& image) {
  return std::to_string(image.width()) + "x" + std::to_string(image.height());
}

// Channels within 2 of each other, as a quality-100 JPEG keeps a flat colour.
bool Near(uint32_t p, uint32_t q) {
  // Compares the four bytes one by one, the top one included, since a difference of the whole
  // numbers would let a small step in a high channel look huge.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 2)
      return false;
  return true;
}

class Pictures : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    KindHandlers h;
    h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<FakePicture>(); };
    h.SetPageImage = [](KindData&, int32_t page, const TImg& image, TObj* sender) {
      storedPictures.push_back("page " + std::to_string(page) + ":" + PictureText(image) + ":" +
                               testing::NameOf(sender) + ":" + std::to_string(image.GetPixel(3, 3)));
    };
    h.SetImage = [](KindData&, const TImg& image) {
      storedPictures.push_back("picture:" + PictureText(image) + ":" + std::to_string(image.GetPixel(3, 3)));
    };
    // RegisterKind returns the handlers it replaces. They are kept for TearDown, because the
    // registration outlives the fixture and would otherwise leak the fakes into other tests.
    for (uint8_t k : {kindPicture, kindExecution}) previous.emplace_back(k, RegisterKind(k, h));
    storedPictures.clear();
  }
  void TearDown() override {
    for (auto& [k, h] : previous) RegisterKind(k, h);
  }
  TRecArrayData ImageBlock(TObj& part, uint32_t colour) {
    // The picture has the part's own size, and 7 is an arbitrary page word that must come through
    // as Ranges[2].
    TImg image(part.width, part.height);
    image.Fill(colour);
    TRecArrayData block;
    block.SetImage(&part, &image, 7);
    return block;
  }
  uint32_t BlockColour(const TRecArrayData& block) {
    TImg back(32, 32);
    // The picture bytes end where the path begins, so the path's length is taken off.
    back.LoadFromMemory(block.Data.data(), block.Data.size() - block.Ranges[1]);
    return back.GetPixel(1, 1);
  }
  std::vector<std::pair<uint8_t, KindHandlers>> previous;
};

TEST_F(Pictures, UndoStoresThePictureAndKeepsTheLookBefore) {
  TObj* p = TObj::CreateChild(*root, "P", kindPicture, 0);
  TRecArrayData block = ImageBlock(*p, 0xFF2080C0);
  services.log.Clear();
  block.ApplyImageData(*root, p->GetPageId(0), undo.get());
  ASSERT_EQ(storedPictures.size(), 1u);
  const std::string prefix = "page 0:32x32:Undo:";
  // rfind with start 0 tests for a prefix. It is an ASSERT because the text behind the prefix is
  // parsed as a number next.
  ASSERT_EQ(storedPictures[0].rfind(prefix, 0), 0u);
  EXPECT_TRUE(Near(static_cast<uint32_t>(std::stoul(storedPictures[0].substr(prefix.size()))), 0xFF2080C0));
  EXPECT_EQ(Log({"image-changed"}), (std::vector<std::string>{"image-changed:P:0:Undo:32x32:32x32"}));
  // The look before is obtained by drawing the part itself, once; that drawing is what the rebuilt
  // block holds afterwards.
  EXPECT_EQ(services.render.drawnSelf, std::vector<TObj*>{p});
  EXPECT_EQ(block.Ranges[2], 7);  // the page word stays
  EXPECT_EQ(std::string(block.Data.end() - 2, block.Data.end()), "P/");
  EXPECT_TRUE(Near(BlockColour(block), services.render.selfColour));
  EXPECT_EQ(p->changeFlags & cfAllChanged, cfAllChanged);
}

TEST_F(Pictures, UndoOnAnotherPageKeepsThatPagesLookForRedo) {
  TObj* p = TObj::CreateChild(*root, "P", kindPicture, 0);
  // The new page does not become the current one, so the block below targets a page that is not
  // shown.
  p->InsertPage(1, "", -1);
  ASSERT_EQ(p->pageIndex, 0);
  TRecArrayData block = ImageBlock(*p, 0xFF2080C0);
  block.ApplyImageData(*root, p->GetPageId(1), undo.get());
  ASSERT_EQ(storedPictures.size(), 1u);
  EXPECT_EQ(storedPictures[0].rfind("page 1:", 0), 0u);
  // The look kept for redo has to be drawn from the page the picture goes to, not from the current
  // one. The part must still stand on page 0 afterwards.
  EXPECT_EQ(services.render.drawnSelfPages, std::vector<int32_t>{1});
  EXPECT_EQ(p->pageIndex, 0);
  EXPECT_EQ(p->pagePos, 0);
}

TEST_F(Pictures, ReceivedPictureOfAnExecutionPartKeepsTheBlock) {
  TObj* e = TObj::CreateChild(*root, "E", kindExecution, 0);
  TRecArrayData block = ImageBlock(*e, 0xFF2080C0);
  const Bytes before = block.Data;
  services.log.Clear();
  block.ApplyImageData(*root, e->GetPageId(0), receive.get());
  ASSERT_EQ(storedPictures.size(), 1u);
  // This kind takes the picture through SetImage, without a page, where the picture part uses
  // SetPageImage.
  EXPECT_EQ(storedPictures[0].rfind("picture:32x32:", 0), 0u);
  // The trailing 0x0 is the size of the look before: none is drawn when the block is not being
  // kept for redo.
  EXPECT_EQ(Log({"image-changed"}), (std::vector<std::string>{"image-changed:E:0:RecForRecive:32x32:0x0"}));
  EXPECT_EQ(block.Data, before);
}

TEST_F(Pictures, BlockForAMissingPageOrPartChangesNothing) {
  TObj* p = TObj::CreateChild(*root, "P", kindPicture, 0);
  for (TRecArrayData block : {ImageBlock(*p, 0xFF000000), WithRanges(ImageBlock(*p, 0xFF000000), {0, 0}),
                              Block(btImage, {}, "X/", {0})}) {
    const Bytes before = block.Data;
    services.log.Clear();
    // Only the first block has three ranges and more than 3 bytes, so it alone gets the page id
    // that does not exist. The other two get a valid id and must fail for their own reasons, the
    // ranges and the unknown part "X/".
    block.ApplyImageData(*root, block.Ranges.size() == 3 && block.Data.size() > 3 ? 999999 : p->GetPageId(0),
                         undo.get());
    EXPECT_TRUE(storedPictures.empty());
    EXPECT_TRUE(services.log.calls.empty());
    EXPECT_EQ(block.Data, before);
  }
}

// --- streams ---

struct StreamCase {
  const char* name;
  const char* text;
  const char* stream;  // the stream that takes the bytes; "" none
  const char* part;    // the part that reloads
};

class Streams : public ApplyTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, OnlyNumberedStreamsOfAResolvedPartTakeTheBytes) {
  // Binds the events of both parts that can be named, so a reload of the wrong part would appear
  // in the log.
  testing::BindAllEvents(*a);
  testing::BindAllEvents(*root);
  services.log.Clear();
  TRecArrayData block = Block(btStream, Le().Raw("xyz").b, GetParam().text);
  block.ApplyStreamData(*root, receive.get());
  const std::vector<std::string> events = Log({"event:"});
  if (*GetParam().stream == 0) {
    EXPECT_TRUE(events.empty());
    // Searches every stream, since a refused suffix might still have put the bytes under some
    // other name.
    for (const std::string& name : file().StreamNames()) EXPECT_NE(StreamText(name), "xyz") << name;
    return;
  }
  EXPECT_EQ(StreamText(GetParam().stream), "xyz");
  const std::string part = GetParam().part;
  // The part that owns the stream gets event 10 and then event 14, and no other part gets one.
  EXPECT_EQ(events, (std::vector<std::string>{"event:" + part + ":10", "event:" + part + ":14"}));
}

// The text is a part path, a comma and a suffix made of "!" and digits. The suffix is appended to
// the part's full name, so "A/,!12" becomes "Board/A!12", and the board's empty path gives
// "Board!0". "!1/../C!0" is refused although it starts with a digit, because all characters after
// the bang have to be digits.
const StreamCase kStreamCases[] = {
    {"Digit", "A/,!3", "Board/A!3", "A"},
    {"Digits", "A/,!12", "Board/A!12", "A"},
    {"OfTheBoard", ",!0", "Board!0", "Board"},
    {"BangOnly", "A/,!", "", ""},
    {"Letter", "A/,!a", "", ""},
    {"NoBang", "A/,0", "", ""},
    {"PathInTheSuffix", "A/,!1/../C!0", "", ""},
    {"Negative", "A/,!-1", "", ""},
    {"NoComma", "A/", "", ""},
    {"UnknownPart", "X/,!0", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, Streams, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- part information ---

TEST_F(ApplyTest, InformationBlockUndoesAndRedoes) {
  b->memo = "first";
  TRecArrayData block;
  block.SetPartInfo(b);
  b->memo = "second";
  services.log.Clear();
  // As with the other blocks, applying for Undo exchanges the contents: B gets "first" and the
  // block takes "second" for the redo.
  block.ApplyPartInfo(*root, undo.get());
  EXPECT_EQ(b->memo, "first");
  EXPECT_EQ(Log({"net-info", "hint-edit", "anim-edit"}),
            (std::vector<std::string>{"net-info:B:Undo", "hint-edit-update", "anim-edit-update"}));
  block.ApplyPartInfo(*root, undo.get());
  EXPECT_EQ(b->memo, "second");
  // A null sender applies the block and leaves it as it is. Had it been rebuilt, it would hold
  // "second" and the next application would bring that back.
  block.ApplyPartInfo(*root, nullptr);
  EXPECT_EQ(b->memo, "first");
  block.ApplyPartInfo(*root, nullptr);  // not rebuilt without the Undo part
  EXPECT_EQ(b->memo, "first");

  // The first copy has one range too many. The second swaps the 4 bytes of "A/B/" for a path that
  // names no part, leaving the information itself intact.
  for (TRecArrayData bad : {WithRanges(block, {block.Ranges[0], block.Ranges[1], 0}),
                            Block(btPartInfo, Bytes(block.Data.begin(), block.Data.end() - 4), "X/")}) {
    // Differs from both values the block has held, so any application of the bad copies would be
    // visible.
    b->memo = "kept";
    services.log.Clear();
    bad.ApplyPartInfo(*root, undo.get());
    EXPECT_EQ(b->memo, "kept");
    EXPECT_TRUE(services.log.calls.empty());
  }
}

}  // namespace
}  // namespace quillory::applyblock_test
