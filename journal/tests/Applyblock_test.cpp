// Applying journal data blocks to a board: block paths, connectors, placements on the parent's pages,
// page lists, whole parts, pictures, streams and information blocks. Blocks are laid out by hand from
// the layout tables where the bytes matter; undo round trips use the builders as the hub does, and
// every damaged block leaves the board as it was.
#include "journal/Applyblock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/tests/Lebytes.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Le;
using testing::Num;

// A block of `type` holding `head` then `text`, ranges (total, text length) and `more`.
TRecArrayData Block(uint8_t type, const Bytes& head, std::string_view text, std::vector<int32_t> more = {}) {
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
  std::string s;
  for (const auto& k : part.connectors) {
    s += "(" + Num(k->localX) + "," + Num(k->localY) + " r" + std::to_string(k->radius) + " k" +
         std::to_string(k->kind) + " v" + std::to_string(k->valueIndex) + " w" + Num(k->worldX) + "," +
         Num(k->worldY);
    for (const TConnector* c : k->connections) {
      const auto& list = c->owner->connectors;
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == c) s += " " + c->owner->name + "#" + std::to_string(i);
    }
    s += ")";
  }
  return s;
}

// Every placement of `part` on its parent's pages: page, index and the eight values.
std::string PlacementState(TObj& part) {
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
  part.connectors.push_back(std::make_unique<TConnector>());
  part.connectors.back()->owner = &part;
  return *part.connectors.back();
}

class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    a = TObj::CreateChild(*root, "A", kindControl, 0);
    b = TObj::CreateChild(*a, "B", kindControl, 0);
    c = TObj::CreateChild(*root, "C", kindControl, 0);
    undo = TObj::CreateRoot("Undo", kindRecording);
    receive = TObj::CreateRoot("RecForRecive", kindRecording);
    services.shell.documentRoot = root.get();
    services.journal.undoPart = undo.get();
    services.net.receivePart = receive.get();
  }
  TPFile& file() { return *root->container; }
  std::string StreamText(const std::string& name) {
    const Bytes bytes = TVFile(&file(), name).ReadWhole().value_or(Bytes{});
    return std::string(bytes.begin(), bytes.end());
  }
  void PutStream(const std::string& name, std::string_view text) {
    TVFile f(&file(), name);
    f.Clear();
    f.Write(text.data(), static_cast<int64_t>(text.size()));
  }
  std::vector<std::string> Log(std::initializer_list<const char*> prefixes) {
    return services.log.Starting(prefixes);
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  std::unique_ptr<TObj> undo;
  std::unique_ptr<TObj> receive;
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
  EXPECT_EQ(part ? part->name : "", GetParam().found);
}

const PathCase kPathCases[] = {
    {"EmptyIsTheBoard", "", "Board"}, {"Child", "A/", "A"},
    {"Grandchild", "A/B/", "B"},      {"WithoutTrailingSlash", "A", ""},
    {"GrandchildSkipped", "B/", ""},  {"UnknownName", "A/X/", ""},
    {"EmptyName", "A//", ""},         {"NamesAreExact", "a/", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, BlockPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- connectors ---

class Connectors : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    a->scriptData.variables.push_back(VariableEntry{"Speed", 1 << 20, "", nullptr, nullptr, nullptr});
    NewConnector(*c);
  }
  // Two connectors: the first linked to "Speed" and connected to C's connector, the second a relay.
  void MakeFirstState() {
    TConnector& k0 = NewConnector(*a);
    TConnector& k1 = NewConnector(*a);
    k0.localX = 1.5, k0.localY = -3, k0.radius = 7, k0.kind = ckReceive;
    k0.valueIndex = 0;
    k1.localX = 0, k1.localY = 8, k1.radius = 10, k1.kind = ckRelay;
    k0.ConnectTo(*c->connectors[0], nullptr);
    for (auto& k : a->connectors) k->UpdateWorldPos();
  }
};

TEST_F(Connectors, HandLaidBlockGivesPlacesRadiiTypesLinksAndConnections) {
  NewConnector(*a);  // replaced by the block's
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
  EXPECT_EQ(k0.radius, 0x2345);
  EXPECT_EQ(k0.kind, ckReceive);
  EXPECT_EQ(k0.valueIndex, 0);  // linked ignoring case
  EXPECT_EQ(k0.owner, a);
  ASSERT_EQ(k0.connections.size(), 1u);
  EXPECT_EQ(k0.connections[0], c->connectors[0].get());
  EXPECT_TRUE(c->connectors[0]->IsConnectedTo(&k0));
  const TConnector& k1 = *a->connectors[1];
  EXPECT_EQ(k1.kind, ckRelay);
  EXPECT_EQ(k1.valueIndex, -1);
  EXPECT_TRUE(k1.connections.empty());
  EXPECT_TRUE(block.Ranges.size() == 2 && block.Data.size() == sections.size() + 2);  // not rebuilt
  EXPECT_EQ(a->changeFlags & cfAllChanged, cfAllChanged);
}

struct KindCase {
  const char* name;
  uint32_t flags;
  uint8_t kind;
};

class ConnectorKinds : public Connectors, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ConnectorKinds, FlagsGiveTheType) {
  TRecArrayData block = Block(btConnectors, Le().I32(1).F64(0).F64(0).I32(GetParam().flags).b, "A/");
  block.ApplyConnectorData(*root, nullptr);
  ASSERT_EQ(a->connectors.size(), 1u);
  EXPECT_EQ(a->connectors[0]->kind, GetParam().kind);
  EXPECT_EQ(a->connectors[0]->radius, static_cast<int32_t>(GetParam().flags & 0xFFFF));
}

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
  a->DeleteConnector(1, nullptr);
  a->connectors[0]->radius = 3;
  a->connectors[0]->SetValueIndex(-1);
  a->connectors[0]->DisconnectAll(nullptr);
  NewConnector(*a).localX = 20;
  for (auto& k : a->connectors) k->UpdateWorldPos();
  const std::string second = ConnectorState(*a);
  ASSERT_NE(first, second);

  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a), first);
  EXPECT_EQ(ConnectorState(*c), "(0,0 r0 k0 v-1 w0,0 A#0)");
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a), second);
  EXPECT_EQ(ConnectorState(*c), "(0,0 r0 k0 v-1 w0,0)");
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a), first);
}

TEST_F(Connectors, RadiusKeepsOnlyItsLow16BitsAndNeverTheTypeBits) {
  struct Case {
    int32_t radius;
    uint8_t kind;
    int32_t applied;
  };
  for (const Case& k : {Case{0x12345, ckSnap, 0x2345}, Case{-1, ckSnap, 0xFFFF}, Case{-1, ckPlain, 0xFFFF},
                        Case{65535, ckRelay, 65535}, Case{65536, ckReceive, 0}}) {
    SCOPED_TRACE(k.radius);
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
    return Block(btConnectors, Le().I32(1).F64(0).F64(0).I32(5).Raw(sectionB).b, "A/");
  };
  struct Case {
    const char* name;
    Bytes sectionB;
    const char* state;
  };
  const Case cases[] = {
      {"Resolves", Le().I32(1).I32(1).Str("C").I32(0).b, " C#0)"},
      {"UnknownPart", Le().I32(1).I32(1).Str("X").I32(0).b, ")"},
      {"IndexPastTheList", Le().I32(1).I32(1).Str("C").I32(1).b, ")"},
      {"NoConnector", Le().I32(1).I32(1).Str("C").I32(-1).b, ")"},
      {"NotASibling", Le().I32(1).I32(1).Str("B").I32(0).b, ")"},
      {"CountDiffers", Le().I32(2).I32(1).Str("C").I32(0).I32(0).b, ")"},
  };
  NewConnector(*b);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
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
  ASSERT_EQ(root->connectors.size(), 1u);
  EXPECT_TRUE(root->connectors[0]->connections.empty());
}

struct DamagedCase {
  const char* name;
  TRecArrayData block;
};

TRecArrayData WithRanges(TRecArrayData block, std::vector<int32_t> ranges) {
  block.Ranges = std::move(ranges);
  return block;
}

TRecArrayData WithType(TRecArrayData block, uint8_t type) {
  block.Type = type;
  return block;
}

const Bytes kOneConnector = Le().I32(1).F64(2).F64(3).I32(9).I32(1).I32(0).b;

class DamagedConnectors : public Connectors, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedConnectors, ChangeNothing) {
  MakeFirstState();
  const std::string before = ConnectorState(*a) + ConnectorState(*c);
  services.log.Clear();
  TRecArrayData block = GetParam().block;
  block.ApplyConnectorData(*root, undo.get());
  EXPECT_EQ(ConnectorState(*a) + ConnectorState(*c), before);
  EXPECT_TRUE(services.log.calls.empty()) << services.log.calls.front();
  EXPECT_EQ(block.Data, GetParam().block.Data);  // not rebuilt either
}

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
    Placement& k = a->EnsurePlacement(1);
    k.alpha = 90, k.targetPage = 2, k.x = 5, k.y = 6, k.scaleX = 2, k.scaleY = 3, k.angle = 0.25,
    k.pagePos = 1;
  }
};

TEST_F(ParentChild, UndoPutsAMovedAndARemovedPlacementBack) {
  ASSERT_EQ(a->GetZIndex(0), 0);
  const std::string first = PlacementState(*a);
  TRecArrayData block;
  block.SetParentChildData(a);
  a->MoveInZOrder(0, 1, nullptr);  // above C on page 0
  a->RemoveFromPage(1, nullptr);
  const std::string second = PlacementState(*a);
  ASSERT_NE(first, second);
  services.log.Clear();

  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), first);
  EXPECT_EQ(a->GetZIndex(0), 0);
  EXPECT_EQ(Log({"net-structure", "page-list"}),
            (std::vector<std::string>{"page-list:A:0", "page-list:A:1", "net-structure:A:Undo"}));
  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), second);
  block.ApplyParentChildData(*root, undo.get());
  EXPECT_EQ(PlacementState(*a), first);
}

Bytes PlacementRecord(int32_t pageId, int32_t index, int16_t alpha, double x) {
  return Le().I32(pageId).I32(index).I16(alpha).I16(-1).F64(x).F64(2).F64(1).F64(1).F64(0).F64(0).b;
}

TEST_F(ParentChild, RecordsPlaceMoveSkipAndRemove) {
  a->anim.runFlags = 0;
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
  EXPECT_EQ(Log({"net-structure", "page-list"}),
            (std::vector<std::string>{"page-list:A:0", "page-list:A:1", "page-list:A:2",
                                      "net-structure:A:RecForRecive"}));
  EXPECT_EQ(a->x, 3);  // the part took its placement on the current page

  TRecArrayData elsewhere = Block(btParentChild, PlacementRecord(root->GetPageId(2), 0, 40, 7), "A/");
  elsewhere.ApplyParentChildData(*root, nullptr);
  EXPECT_EQ(PlacementState(*a), "[2@0 a40 t-1 7,2 1,1 0 0]");
  EXPECT_EQ(a->anim.runFlags & 0x10, 0);  // not on the shown page any more
}

TEST_F(ParentChild, PartBelowAnotherPartRefreshesItsOwnPages) {
  TRecArrayData block = Block(btParentChild, PlacementRecord(a->GetPageId(0), 0, 40, 7), "A/B/");
  services.log.Clear();
  block.ApplyParentChildData(*root, nullptr);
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

const Bytes kRecord = PlacementRecord(0, 0, 1, 1);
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

}  // namespace
}  // namespace quillory
