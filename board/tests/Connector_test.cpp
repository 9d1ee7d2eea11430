// Connectors: the stored record, variable links, connecting and cutting with their undo records and
// notices, value passing along nets (variables, tables, multi-page parts, relays) and the connector
// list operations of a part.
#include <gtest/gtest.h>

#include <cmath>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/tests/Connectors.h"
#include "core/Binio.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::connector_test {
namespace {

using Calls = std::vector<std::string>;

constexpr int32_t kOwnVariable = 0x100000;  // bits 8-23 0x1000: an own user variable

using testing::AddConn;

// Adds an own variable to the part; returns its item index (the name item).
int32_t AddVariable(TObj& part, const std::string& name, TValData* value) {
  // Each variable takes two item indexes with the name at the even one, so the first variable is
  // item 0 and the second item 2.
  part.scriptData.variables.push_back(VariableEntry{name, kOwnVariable, "", OwnedValue(value), nullptr});
  return static_cast<int32_t>(part.scriptData.variables.size() - 1) * 2;
}

// The fixture holds two sibling parts, A and B, under one board. The log is cleared at the end of
// SetUp so that tests see only what they cause themselves.
class Connectors : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    a = TObj::CreateChild(*root, "A", kindControl, -1);
    b = TObj::CreateChild(*root, "B", kindControl, -1);
    services.log.Clear();
  }
  // The variables are the script fake's: the parts must not free them.
  void TearDown() override { ForgetVariables(*root); }
  // Goes through the whole tree, because a test may give variables to a part at any depth.
  static void ForgetVariables(TObj& part) {
    part.scriptData.variables.clear();
    for (auto& c : part.children) ForgetVariables(*c);
  }
  // Values travel along connections only while a board is running; tests that check value passing
  // call this first.
  void Run() { services.run.runningRoot = root.get(); }
  // The filter compares the start of each entry, so "assign" also picks up the "assign-from"
  // entries.
  Calls Values() const { return services.log.Starting({"fill", "assign", "cells"}); }
  // In ValueElements the first field selects the list in use: 0 and 1 go with the numbers, 2 with
  // the strings.
  TValData* Value(const std::string& name, uint8_t flags, ValueElements e = {0, {0}, {}}) {
    return services.script.NewValue(name, flags, std::move(e));
  }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj *a, *b;
};

// --- Connecting and cutting ---

TEST_F(Connectors, ConnectingJoinsBothEndsOnceWithOneRecordAndNoticePerSide) {
  // The undo records of both parts come before either notice, and the notices start with the
  // partner, B.
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.ConnectTo(kb, nullptr);
  EXPECT_EQ(ka.connections, std::vector<TConnector*>{&kb});
  EXPECT_EQ(kb.connections, std::vector<TConnector*>{&ka});
  EXPECT_EQ(services.log.Starting({"undo-connectors", "connectors-changed"}),
            (Calls{"undo-connectors:A:none", "undo-connectors:B:none", "connectors-changed:B:none",
                   "connectors-changed:A:none"}));
  services.log.Clear();
  // Joining the same pair again adds no second entry to either list. It still writes a record and
  // a notice, but only for A, the side the call was made on; the whole log is compared to prove
  // that nothing else happens.
  ka.ConnectTo(kb, b);
  EXPECT_EQ(ka.connections.size(), 1u);
  EXPECT_EQ(kb.connections.size(), 1u);
  EXPECT_EQ(services.log.calls, (Calls{"undo-connectors:A:B", "connectors-changed:A:B"}));
  services.log.Clear();
  // This flag is global, so it is put back right after the cut; left on, it would change the tests
  // that run later in the same process.
  ModeFlags().player = true;  // the player records nothing for undo
  ka.Disconnect(0, nullptr);
  ModeFlags().player = false;
  EXPECT_TRUE(services.log.Starting({"undo-connectors"}).empty());
  EXPECT_EQ(services.log.Starting({"connectors-changed"}).size(), 2u);
}

TEST_F(Connectors, CuttingTheOnlyConnectionEmptiesBothListsAndQueuesThePruning) {
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.ConnectTo(kb, nullptr);
  services.log.Clear();
  ka.Disconnect(0, nullptr);
  EXPECT_TRUE(ka.connections.empty());
  EXPECT_TRUE(kb.connections.empty());
  // Pruning is only queued here, so ka and kb still exist and can be read after the cut.
  EXPECT_EQ(services.log.Starting({"prune-later"}), (Calls{"prune-later:B", "prune-later:A"}));
  // The list is empty now, so index 0 is as invalid as -1. Both calls simply have to return.
  ka.Disconnect(0, nullptr);  // nothing left to cut
  ka.Disconnect(-1, nullptr);
}

TEST_F(Connectors, DisconnectAllCutsEveryPartner) {
  TObj* c = TObj::CreateChild(*root, "C", kindControl, -1);
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  TConnector& kc = AddConn(*c, 0, 0);
  ka.ConnectTo(kb, nullptr);
  // One connector may hold several partners, so the cut has to go through its whole list and clear
  // the matching entry on each partner.
  ka.ConnectTo(kc, nullptr);
  a->DisconnectConnectors(nullptr);
  EXPECT_TRUE(ka.connections.empty());
  EXPECT_TRUE(kb.connections.empty());
  EXPECT_TRUE(kc.connections.empty());
}

TEST_F(Connectors, APartLeavingTheTreeCutsItsPartnersLinksFirst) {
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.ConnectTo(kb, nullptr);
  a->RemoveFromPage(-1, nullptr);
  // Only B's side is checked, since that is where a pointer to the removed part's connector would
  // otherwise be left behind.
  EXPECT_TRUE(kb.connections.empty());
  EXPECT_EQ(root->children.size(), 1u);
}

// --- Links to variables ---

TEST_F(Connectors, LinkingByNameIgnoresCaseAndUnlinksForAnUnknownName) {
  // A variable in front moves Speed to item 2, so a link that always ended up at the first
  // variable would be noticed.
  AddVariable(*a, "Other", Value("Other", 0));
  const int32_t item = AddVariable(*a, "Speed", Value("Speed", 0));
  TConnector& k = AddConn(*a, 0, 0);
  k.LinkValueByName("sPEED");
  EXPECT_EQ(k.valueIndex, item);
  EXPECT_EQ(k.GetValueName(), "Speed");
  k.LinkValueByName("nothing");
  EXPECT_EQ(k.valueIndex, -1);
  EXPECT_EQ(k.GetValueName(), "");
}

// The script side keeps the lowest index among the connectors linked to a variable, so it must be
// worked out again on each link and unlink: 2 with only k2, 0 once k0 joins, and 2 again when k0
// leaves.
TEST_F(Connectors, FirstConnectorIndexFollowsTheLinkedConnectors) {
  TValData* v = Value("V", 0);
  const int32_t item = AddVariable(*a, "V", v);
  TConnector& k0 = AddConn(*a, 0, 0);
  AddConn(*a, 0, 0);
  TConnector& k2 = AddConn(*a, 0, 0);
  k2.SetValueIndex(item);
  EXPECT_EQ(services.script.FirstConnectorIndex(*v), 2);
  k0.SetValueIndex(item);
  EXPECT_EQ(services.script.FirstConnectorIndex(*v), 0);
  k0.SetValueIndex(-1);
  EXPECT_EQ(services.script.FirstConnectorIndex(*v), 2);
}

TEST_F(Connectors, LinksOutsideTheVariablesOrToOtherReferenceKindsActAsUnlinked) {
  AddVariable(*a, "V", Value("V", 2));
  a->scriptData.variables.push_back(VariableEntry{"P", 4 << 20, "", nullptr, nullptr});
  TConnector& k = AddConn(*a, 0, 0);
  // V would be found at item 0. These miss it in different ways: -5 is negative, 1 is V's second
  // item and not its name, 2 is P with another reference kind, and 9 lies past the four items.
  for (int32_t index : {-5, 1, 2, 9}) {
    k.valueIndex = index;
    std::vector<const TConnector*> visited;
    EXPECT_EQ(k.FindNetValue(visited), nullptr) << index;
  }
}

// --- Value passing ---

struct NetCase {
  bool running;
  Calls onConnect;
  Calls onCut;
};

TEST_F(Connectors, ComputedVariablePassesAcrossAConnectionAndTheCutResetsTheOther) {
  for (const NetCase& c :
       {NetCase{true, {"assign:Y=X:205:B"}, {"assign-from:Y=B:100:205:B"}}, NetCase{false, {}, {}}}) {
    services.run.runningRoot = c.running ? root.get() : nullptr;
    // Lists are emptied directly and not through Disconnect, so no reset from the previous case
    // runs.
    a->scriptData.variables.clear();
    b->scriptData.variables.clear();
    a->connectors.clear();
    b->connectors.clear();
    TConnector& ka = AddConn(*a, 0, 0);
    TConnector& kb = AddConn(*b, 0, 0);
    // X carries flag 0x02, which makes it the source; Y has no flags and takes the value. With no
    // board running, the same steps must log nothing.
    ka.SetValueIndex(AddVariable(*a, "X", Value("X", 0x02, {0, {4}, {}})));
    kb.SetValueIndex(AddVariable(*b, "Y", Value("Y", 0)));
    services.log.Clear();
    ka.ConnectTo(kb, nullptr);
    EXPECT_EQ(Values(), c.onConnect) << c.running;
    services.log.Clear();
    ka.Disconnect(0, nullptr);
    EXPECT_EQ(Values(), c.onCut) << c.running;
  }
}

struct ResetCase {
  uint8_t flags;
  Calls expected;
};

TEST_F(Connectors, ResetPassFillsEveryVariableNotSolvedByAnEquation) {
  Run();
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  // Linked by hand, because ConnectTo would already pass values before the flags of the case are
  // set.
  ka.connections = {&kb};
  kb.connections = {&ka};
  TValData* y = Value("Y", 0);
  kb.SetValueIndex(AddVariable(*b, "Y", y));
  for (const ResetCase& c :
       {ResetCase{0x01, {}}, ResetCase{0x00, {"fill:Y:204:B"}}, ResetCase{0x02, {"fill:Y:204:B"}}}) {
    services.script.Fake(*y).flags = c.flags;
    services.log.Clear();
    std::vector<const TConnector*> visited;
    // A null value makes this a reset pass. It fills Y for flags 0x00 and 0x02 and leaves it alone
    // for 0x01.
    ka.PassValue(nullptr, visited);
    EXPECT_EQ(Values(), c.expected) << int(c.flags);
  }
}

struct PageCase {
  ValueElements value;
  double expected;
};

// ka has no variable, so a value arriving there goes to the child part lying under it and becomes
// its page position. Text is read up to the first character that does not fit a number, so "
// 1.5abc" gives 1.5 and "abc" gives 0. With three pages the last position is 2, which is where 7
// ends up.
TEST_F(Connectors, ValueMovesAMultiPagePartUnderAnUnlinkedConnector) {
  Run();
  TObj* pages = TObj::CreateChild(*a, "Pages", kindControl, -1);
  pages->width = pages->height = 100;
  pages->pages.resize(3);
  TConnector& ka = AddConn(*a, 10, 10);
  TConnector& kb = AddConn(*b, 0, 0);
  TValData* v = Value("V", 0x02);
  kb.SetValueIndex(AddVariable(*b, "V", v));
  for (const PageCase& c :
       {PageCase{{0, {1.5}, {}}, 1.5}, PageCase{{2, {}, {"  1.5abc"}}, 1.5}, PageCase{{1, {2}, {}}, 2},
        PageCase{{0, {7}, {}}, 2}, PageCase{{2, {}, {"abc"}}, 0}}) {
    services.script.Fake(*v).elements = c.value;
    // No case expects 0.25, so a position left over from an earlier case cannot pass for a result,
    // not even where 0 is expected.
    pages->pagePos = 0.25;
    ka.connections.clear();
    kb.connections.clear();
    ka.ConnectTo(kb, nullptr);
    EXPECT_DOUBLE_EQ(pages->pagePos, c.expected) << c.expected;
  }
}

TEST_F(Connectors, ValueOutsideThePartUnderTheConnectorReachesNoPart) {
  Run();
  TObj* pages = TObj::CreateChild(*a, "Pages", kindControl, -1);
  pages->width = pages->height = 20;
  pages->pages.resize(3);
  // The part is 20 wide around its centre and so ends at x = 10; the connector at 30 misses it and
  // the value 1 has no effect.
  TConnector& ka = AddConn(*a, 30, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  kb.SetValueIndex(AddVariable(*b, "V", Value("V", 0x02, {0, {1}, {}})));
  ka.ConnectTo(kb, nullptr);
  EXPECT_EQ(pages->pagePos, 0);
}

struct TableCase {
  ValueElements value;
  std::string cells;
};

TEST_F(Connectors, TableUnderAnUnlinkedConnectorReceivesTheElementsAsCells) {
  Run();
  TObj* table = TObj::CreateChild(*a, "T", kindTable, -1);
  // The table fake keeps its data by the address of kindData, so each table part needs an object
  // of its own.
  table->kindData = std::make_unique<KindData>();
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  TValData* v = Value("V", 0x02);
  kb.SetValueIndex(AddVariable(*b, "V", v));
  for (const TableCase& c :
       {TableCase{{0, {1.5, 2}, {}}, "cells:1.5|2:A"}, TableCase{{1, {3, -4}, {}}, "cells:3|-4:A"},
        TableCase{{2, {}, {"x", "y z"}}, "cells:x|y z:A"}}) {
    services.script.Fake(*v).elements = c.value;
    ka.connections.clear();
    kb.connections.clear();
    services.log.Clear();
    ka.ConnectTo(kb, nullptr);
    // The pass of the variable, then the table's own data passed on from the connector over it.
    ASSERT_FALSE(Values().empty());
    EXPECT_EQ(Values().front(), c.cells);
  }
}

TEST_F(Connectors, TableDataPassesToATableAcrossTheNet) {
  Run();
  TObj* source = TObj::CreateChild(*a, "T1", kindTable, -1);
  source->kindData = std::make_unique<KindData>();
  TObj* target = TObj::CreateChild(*b, "T2", kindTable, -1);
  target->kindData = std::make_unique<KindData>();
  services.tables.dataLines[source->kindData.get()] = {"1\t2", "3\t4"};
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  // Neither connector has a variable, so the tables under them act as the ends: the lines of T1
  // arrive in T2 as soon as the connection is made.
  ka.ConnectTo(kb, nullptr);
  EXPECT_EQ(services.tables.cells[target->kindData.get()], (std::vector<std::string>{"1\t2", "3\t4"}));
  // A text part's own data lines pass the same way, an empty one as one empty line.
  TObj* plain = TObj::CreateChild(*root, "Plain", kindControl, -1);
  plain->pages.resize(2);
  TConnector& kp = AddConn(*plain, 0, 0);
  // Without this the rows from the first half could hide a pass that never came.
  services.tables.cells.clear();
  std::vector<const TConnector*> visited;
  // One direction is enough here, since the event starts at kp and only has to reach kb.
  kp.connections = {&kb};
  kp.PassEvent(*plain, SysVarCode::Data, visited);
  // One empty line differs from no lines at all, which is what an unwritten entry would give. The
  // sender's own dataLines gets the same single line.
  EXPECT_EQ(services.tables.cells[target->kindData.get()], std::vector<std::string>{""});
  EXPECT_EQ(plain->dataLines, std::vector<std::string>{""});
}

TEST_F(Connectors, ReceiveOnlyConnectorTakesValuesButPassesNoPageOfItsOwn) {
  Run();
  TObj* pages = TObj::CreateChild(*a, "Pages", kindControl, -1);
  pages->width = pages->height = 100;
  pages->pages.resize(3);
  TObj* follower = TObj::CreateChild(*b, "Follower", kindControl, -1);
  follower->width = follower->height = 100;
  follower->pages.resize(3);
  TConnector& ka = AddConn(*a, 0, 0, ckReceive);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.ConnectTo(kb, nullptr);
  pages->GoToPagePos(nullptr, -1, 2);
  EXPECT_EQ(follower->pagePos, 0);  // nothing leaves the receive-only end
  // pages stands at 2 from its own move, so reaching 1 proves that the value came from follower.
  follower->GoToPagePos(nullptr, -1, 1);
  EXPECT_EQ(pages->pagePos, 1);  // but it receives
}

TEST_F(Connectors, RelayPassesValuesThroughWithoutApplyingThem) {
  Run();
  TObj* r = TObj::CreateChild(*root, "R", kindControl, -1);
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kr = AddConn(*r, 0, 0, ckRelay);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.SetValueIndex(AddVariable(*a, "X", Value("X", 0x02, {0, {4}, {}})));
  kr.SetValueIndex(AddVariable(*r, "Z", Value("Z", 0)));
  kb.SetValueIndex(AddVariable(*b, "Y", Value("Y", 0)));
  // The net is built in two steps and the log cleared between them, so only the pass set off by
  // the second connection is compared.
  ka.ConnectTo(kr, nullptr);
  services.log.Clear();
  kr.ConnectTo(kb, nullptr);
  // X goes from A through the relay to Y. Z is linked to the relay and still gets no assignment.
  EXPECT_EQ(Values(), (Calls{"assign:Y=X:205:B"}));
}

TEST_F(Connectors, PageChangeOfAPartPassesItsPositionAlongTheNet) {
  Run();
  TObj* pages = TObj::CreateChild(*a, "Pages", kindControl, -1);
  pages->width = pages->height = 100;
  pages->pages.resize(4);
  TObj* follower = TObj::CreateChild(*b, "Follower", kindControl, -1);
  follower->width = follower->height = 100;
  follower->pages.resize(4);
  TConnector& ka = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.ConnectTo(kb, nullptr);
  // The position leaves through ka, the connector over the part, and reaches follower under kb.
  // The way back works alike, since a connection has no fixed direction.
  pages->GoToPagePos(nullptr, -1, 2);
  EXPECT_DOUBLE_EQ(follower->pagePos, 2);
  // And back the other way.
  follower->GoToPagePos(nullptr, -1, 1);
  EXPECT_DOUBLE_EQ(pages->pagePos, 1);
}

// --- Stored record ---

TEST_F(Connectors, RecordHoldsTheFieldsAndThePartnerNumbers) {
  // The record is 48 bytes and then 4 for each partner: position 16, world position 16, radius 4,
  // kind 1, padding 3, variable item 4 and count 4. Two partners make 56.
  TConnector& k = AddConn(*a, 1.5, -2.25, ckSnapFixed, 12);
  k.valueIndex = 4;
  TConnector& p7 = AddConn(*b, 0, 0);
  p7.number = 7;
  TConnector& p12 = AddConn(*b, 0, 0);
  p12.number = 12;
  TConnector orphan;
  orphan.number = 9;
  k.connections = {&p7, &p12};
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  EXPECT_EQ(k.SaveToStream(out), 2);
  ASSERT_EQ(bytes.size(), 56u);
  MemorySource source(bytes);
  ByteReader in(source);
  EXPECT_EQ(in.F64(), 1.5);
  EXPECT_EQ(in.F64(), -2.25);
  // Skips the world position, which is recomputed on reading.
  in.Skip(16);
  EXPECT_EQ(in.I32(), 12);
  EXPECT_EQ(in.U8(), 3);
  in.Skip(3);
  EXPECT_EQ(in.I32(), 4);
  EXPECT_EQ(in.I32(), 2);
  EXPECT_EQ(in.I32(), 7);
  EXPECT_EQ(in.I32(), 12);
  k.connections = {&orphan, &p7};
  bytes.clear();
  ByteWriter again(sink);
  k.SaveToStream(again);
  // The first partner number begins at offset 48. The orphan has number 9, but without an owner
  // nothing could find it again on reading.
  EXPECT_EQ(bytes[48], 0);  // a partner without owner is stored as 0
}

// Stands in for a loader's number table. The connector for a number is created when first asked
// for and kept by the map, so a number that occurs twice gives the same address.
class TableOfNumbers final : public ConnectorNumbers {
 public:
  TConnector* ConnectorAt(int32_t number) override {
    auto& slot = entries[number];
    if (!slot) slot = std::make_unique<TConnector>();
    return slot.get();
  }
  std::map<int32_t, std::unique_ptr<TConnector>> entries;
};

// Builds a record in the layout SaveToStream writes. INT32_MIN means the count is taken from the
// list; any other value is written as it is, so that a test can claim a wrong count.
std::vector<uint8_t> Record(int32_t kind, const std::vector<int32_t>& partners, int32_t count = INT32_MIN) {
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.F64(3);
  out.F64(4);
  // A world position that cannot result from local (3, 4), so a reader that trusted it would be
  // noticed.
  out.F64(99);
  out.F64(99);
  out.I32(10);
  out.U8(static_cast<uint8_t>(kind));
  // Padding bytes are filled with junk that must not reach the kind or any other field.
  out.U8(0xAA);
  out.U8(0xBB);
  out.U8(0xCC);
  out.I32(-1);
  out.I32(count == INT32_MIN ? static_cast<int32_t>(partners.size()) : count);
  for (int32_t p : partners) out.I32(p);
  return bytes;
}

TEST_F(Connectors, ReadingResolvesPartnersThroughTheTableAndDropsBadNumbers) {
  TConnector& k = AddConn(*a, 0, 0);
  a->x = 100;
  const std::vector<uint8_t> bytes = Record(1, {5, 0, -3, 20, 21, 5});
  MemorySource source(bytes);
  ByteReader in(source);
  TableOfNumbers table;
  // The second argument is an exclusive upper limit for partner numbers. With 21, the numbers 5
  // and 20 are kept, while 0, -3 and 21 are dropped. The repeated 5 stays in the list twice.
  ASSERT_TRUE(k.LoadFromStream(in, 21, &table));
  EXPECT_EQ(k.localX, 3);
  EXPECT_EQ(k.localY, 4);
  EXPECT_EQ(k.worldX, 103);  // recomputed, not the stored 99
  EXPECT_EQ(k.worldY, 4);
  EXPECT_EQ(k.kind, 1);
  EXPECT_EQ(k.radius, 10);
  EXPECT_EQ(k.valueIndex, -1);
  EXPECT_EQ(k.connections, (std::vector<TConnector*>{table.entries[5].get(), table.entries[20].get(),
                                                     table.entries[5].get()}));
}

TEST_F(Connectors, ReadingWithoutTableFindsPartnersOnThePageAndReportsMissingOnes) {
  testing::RecordingUiHost host;
  TConnector& k = AddConn(*a, 0, 0);
  TConnector& p = AddConn(*b, 0, 0);
  p.number = 6;
  const std::vector<uint8_t> bytes = Record(0, {6, 8});
  MemorySource source(bytes);
  ByteReader in(source);
  // Without a table the partners are looked up by number among the connectors on the page. 6 is
  // found; 8 is below the limit but belongs to no connector, so it is left out and reported in one
  // message box, while the read still succeeds.
  ASSERT_TRUE(k.LoadFromStream(in, 100, nullptr));
  EXPECT_EQ(k.connections, std::vector<TConnector*>{&p});
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "ｺﾈｸﾀ情報の読み込みエラーが発生しました。");
}

TEST_F(Connectors, DamagedRecordsAreRefusedAndLeaveTheConnectorAsItWas) {
  TConnector& k = AddConn(*a, 7, 7);
  TableOfNumbers table;
  // The damage is a count of 3 with two partners present, a count whose size in bytes (0x40000000
  // * 4) wraps to 0 in 32 bits, a negative count, and a record one byte short of the fixed 48.
  for (const auto& bytes :
       {Record(0, {1, 2}, 3), Record(0, {1}, 0x40000000), Record(0, {1}, -1), std::vector<uint8_t>(47, 0)}) {
    MemorySource source(bytes);
    ByteReader in(source);
    EXPECT_FALSE(k.LoadFromStream(in, 100, &table));
    // The records hold 3 for this field, so 7 shows that nothing was stored before the checks were
    // done.
    EXPECT_EQ(k.localX, 7);
  }
}

TEST_F(Connectors, RoundTripKeepsEveryStoredField) {
  TConnector& k = AddConn(*a, -8.5, 16.25, ckRelay, 33);
  k.valueIndex = 2;
  TConnector& p = AddConn(*b, 0, 0);
  p.number = 3;
  k.connections = {&p};
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  k.SaveToStream(out);
  // Placed on the same part as k, because the world position is recomputed from the owner and
  // would differ on another part.
  TConnector& back = AddConn(*a, 0, 0);
  MemorySource source(bytes);
  ByteReader in(source);
  ASSERT_TRUE(back.LoadFromStream(in, 10, nullptr));
  EXPECT_EQ(back.localX, k.localX);
  EXPECT_EQ(back.localY, k.localY);
  EXPECT_EQ(back.worldX, k.worldX);
  EXPECT_EQ(back.worldY, k.worldY);
  EXPECT_EQ(back.radius, 33);
  EXPECT_EQ(back.kind, ckRelay);
  EXPECT_EQ(back.valueIndex, 2);
  EXPECT_EQ(back.connections, std::vector<TConnector*>{&p});
}

// --- Connector lists of a part ---

TEST_F(Connectors, AddingAConnectorReplacesTheFreePlainOne) {
  a->x = 50;
  a->y = 20;
  AddConn(*a, 0, 0);
  // The point is given in world coordinates. With the part at (50, 20) the offset is 60 - 50 = 10
  // across and -10 + 20 = 10 down, as a part's y counts upwards. The connector from AddConn is
  // plain and unconnected, so it is dropped and one remains.
  a->AddConnector(60, -10, nullptr);
  ASSERT_EQ(a->connectors.size(), 1u);
  const TConnector& k = *a->connectors[0];
  EXPECT_DOUBLE_EQ(k.localX, 10);
  EXPECT_DOUBLE_EQ(k.localY, 10);
  EXPECT_EQ(k.radius, 10);
  EXPECT_EQ(k.kind, ckPlain);
  EXPECT_DOUBLE_EQ(k.worldX, 60);
  EXPECT_DOUBLE_EQ(k.worldY, -10);
}

// A connector is hit when its distance is at most its radius of 10 plus the margin. The first and
// third are exactly 10 away, which still counts.
TEST_F(Connectors, FindingAConnectorTakesTheNearestWithinMarginAndRadius) {
  AddConn(*a, 10, 0);
  AddConn(*a, 10.5, 0);
  AddConn(*a, 0, -10);
  EXPECT_EQ(a->FindConnectorAt(0, 0, 0), a->connectors[0].get());  // ties go to the first
  EXPECT_EQ(a->FindConnectorAt(0, 20, 0), nullptr);
  a->connectors.erase(a->connectors.begin());
  // After the first erase the list has shifted, so this removes the one at (0, -10) and leaves the
  // one at 10.5, which margin 0 misses and margin 1 reaches.
  a->connectors.erase(a->connectors.begin() + 1);
  EXPECT_EQ(a->FindConnectorAt(0, 0, 0), nullptr);  // 10.5 away
  EXPECT_EQ(a->FindConnectorAt(0, 0, 1), a->connectors[0].get());
}

// Distances grow from receive to snap to plain, so a variant that ignored the kind would return
// the first connector each time.
TEST_F(Connectors, FindVariantsAdmitTheirKinds) {
  AddConn(*a, 0, 0, ckReceive);
  AddConn(*a, 1, 0, ckSnap);
  AddConn(*a, 2, 0, ckPlain);
  EXPECT_EQ(a->FindConnectorAt(0, 0, 0), a->connectors[0].get());
  EXPECT_EQ(a->FindSnapPartnerAt(0, 0, 0), a->connectors[1].get());
  EXPECT_EQ(a->FindPlainConnectorAt(0, 0, 0), a->connectors[2].get());
  EXPECT_EQ(a->CountSnapConnectors(), 1);
}

TEST_F(Connectors, DeletingAConnectorRelinksTheOthersByName) {
  TValData* v = Value("V", 0);
  const int32_t item = AddVariable(*a, "V", v);
  TConnector& k0 = AddConn(*a, 0, 0);
  TConnector& k1 = AddConn(*a, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  k0.SetValueIndex(item);
  k1.SetValueIndex(item);
  k0.ConnectTo(kb, nullptr);
  services.log.Clear();
  a->DeleteConnector(0, nullptr);
  ASSERT_EQ(a->connectors.size(), 1u);
  EXPECT_TRUE(kb.connections.empty());
  // k1 has moved from index 1 to 0, so the variable's first connector index has to be worked out
  // again, while the link itself keeps its item.
  EXPECT_EQ(services.script.FirstConnectorIndex(*v), 0);
  EXPECT_EQ(a->connectors[0]->valueIndex, item);
  EXPECT_EQ(services.log.Starting({"connectors-changed:A"}).size(), 2u);  // the cut and the deletion
  // With -1 the remaining connector goes as well.
  a->DeleteConnector(-1, nullptr);
  EXPECT_TRUE(a->connectors.empty());
}

// Only a plain connector with neither variable nor partner is removed. The first is dropped, and
// the free snap one moves up to index 0.
TEST_F(Connectors, PruningKeepsLinkedAndConnectedOnes) {
  AddConn(*a, 0, 0);
  AddConn(*a, 0, 0, ckSnap);
  TConnector& linked = AddConn(*a, 0, 0);
  linked.SetValueIndex(AddVariable(*a, "V", Value("V", 0)));
  TConnector& joined = AddConn(*a, 0, 0);
  joined.ConnectTo(AddConn(*b, 0, 0), nullptr);
  a->PruneFreeConnectors(nullptr);
  ASSERT_EQ(a->connectors.size(), 3u);
  EXPECT_EQ(a->connectors[0]->kind, ckSnap);
}

TEST_F(Connectors, ConnectionsToPartsUnderAnotherParentArePruned) {
  TObj* inner = TObj::CreateChild(*a, "Inner", kindControl, -1);
  TConnector& kb = AddConn(*b, 0, 0);
  TConnector& ki = AddConn(*inner, 0, 0);
  TConnector& ka = AddConn(*a, 0, 0);
  // Set by hand to get a link between parts at different levels: Inner sits under A, while B is a
  // child of the board.
  kb.connections = {&ki, &ka};
  ki.connections = {&kb};
  ka.connections = {&kb};
  // A and B share a parent, so their link stays. The link to Inner is removed from both lists, so
  // neither side keeps a one-way pointer.
  root->PruneOutsideConnections();
  EXPECT_EQ(kb.connections, std::vector<TConnector*>{&ka});
  EXPECT_TRUE(ki.connections.empty());
  EXPECT_EQ(ka.connections, std::vector<TConnector*>{&kb});
}

TEST_F(Connectors, CopiedGroupsGetTheConnectionsOfTheirSources) {
  TObj* a2 = TObj::CreateChild(*root, "A2", kindControl, -1);
  TObj* b2 = TObj::CreateChild(*root, "B2", kindControl, -1);
  TObj* c = TObj::CreateChild(*root, "C", kindControl, -1);
  TConnector& ka = AddConn(*a, 0, 0);
  AddConn(*b, 0, 0);
  TConnector& kb = AddConn(*b, 0, 0);
  ka.ConnectTo(kb, nullptr);
  ka.ConnectTo(AddConn(*c, 0, 0), nullptr);
  // The copies need connectors at the same indexes as their sources, because the partners are
  // matched by position.
  AddConn(*a2, 0, 0);
  AddConn(*b2, 0, 0);
  AddConn(*b2, 0, 0);
  // The list alternates source and copy. ka is joined to B's connector 1, so A2's connector 0 is
  // joined to B2's connector 1. C is not in the list, so that link has no counterpart on the copy.
  EXPECT_EQ(TObj::CopyConnections({a, a2, b, b2}), 4);
  EXPECT_EQ(a2->connectors[0]->connections, std::vector<TConnector*>{b2->connectors[1].get()});
  EXPECT_EQ(b2->connectors[1]->connections, std::vector<TConnector*>{a2->connectors[0].get()});
}

// The offset (10, 0) is scaled to (20, 0) and turned by 90 degrees to (0, -20), which is upwards
// in world coordinates. Adding x = 5 and subtracting y = 7 gives (5, -27).
TEST_F(Connectors, WorldPositionFollowsScaleAndTurn) {
  TConnector& k = AddConn(*a, 10, 0);
  a->x = 5;
  a->y = 7;
  a->scaleX = 2;
  a->angle = M_PI / 2;
  k.UpdateWorldPos();
  EXPECT_NEAR(k.worldX, 5, 1e-9);
  EXPECT_NEAR(k.worldY, -20 - 7, 1e-9);
}

}  // namespace
}  // namespace quillory::connector_test
