// Shared set-up of the document tests: a file cache, a scratch folder, the recording services, fake
// kind data for pens and pictures that write their streams when asked, a board that uses every record
// feature, and a field-by-field tree comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objrecord.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::testing {

inline std::string StreamText(TPFile& file, const std::string& name) {
  const std::optional<std::vector<uint8_t>> bytes = TVFile(&file, name).ReadWhole();
  EXPECT_TRUE(bytes) << name;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline void PutStream(TPFile& file, const std::string& name, const std::string& bytes) {
  TVFile f(&file, name);
  f.Clear();
  f.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Little-endian bytes laid out by hand from the stored tables, so that readers are tested on bytes our
// writers did not make.
struct HandBytes {
  template <class T>
  HandBytes& Put(T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
    return *this;
  }
  HandBytes& U8(uint8_t v) { return Put(v); }
  HandBytes& I32(int32_t v) { return Put(v); }
  HandBytes& F64(double v) { return Put(v); }
  HandBytes& Raw(std::string_view b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  HandBytes& Raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // int32 byte length, then the bytes.
  HandBytes& Text(std::string_view utf8) { return I32(static_cast<int32_t>(utf8.size())).Raw(utf8); }
  HandBytes& Zeros(size_t n) {
    bytes.resize(bytes.size() + n, 0);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// The fields of a record header that hand-made records set; the other bytes of the 112 are 0.
struct HandHeader {
  uint8_t kind = kindControl;
  int32_t flags = 0;
  int16_t alpha = 255;
  uint16_t kindOptions = 0;
  double pagePos = 0;
  int32_t pages = 1;
  int32_t variableEntries = 0;
};

// The 112 bytes of a record header, by offset: 0 kind, 4 flags, 32 alpha, 34 kind options, 40 and 48
// scales (1), 64 page position, 72 page count, 80 variable-entry count.
inline std::vector<uint8_t> HeaderBytes(const HandHeader& h) {
  std::vector<uint8_t> b(112, 0);
  const auto put = [&b](size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
  put(0, h.kind);
  put(4, h.flags);
  put(32, h.alpha);
  put(34, h.kindOptions);
  put(40, 1.0);
  put(48, 1.0);
  put(64, h.pagePos);
  put(72, h.pages);
  put(80, h.variableEntries);
  return b;
}

// The "/" stream of a board whose root "Board" holds `pairs` variable pairs (their bytes given), one
// page and nothing else: table size, name, memo, header, text, script, the pairs, 48 zero bytes of
// settings, page-list flags 0, the page entry with no placements, an empty registry.
inline std::vector<uint8_t> BoardWithVariables(const HandBytes& pairBytes, int32_t pairs) {
  HandBytes b;
  b.I32(1024).Text("Board").Text("").Raw(HeaderBytes({.variableEntries = 2 * pairs})).Text("").Text("");
  b.Raw(pairBytes.bytes).Zeros(48).I32(0).Text("0\tpage").I32(0).I32(0);
  return b.bytes;
}

// A value record head without watchers or equations: type, flags 0, first connector -1, the dimension
// byte, the element count and the dimensions {count, 0, 0, 0}. The elements follow.
inline HandBytes ValueHead(uint8_t type, uint8_t dimByte, int32_t count) {
  HandBytes b;
  b.U8(type).U8(0).I32(-1).U8(dimByte).I32(count).I32(count).I32(0).I32(0).I32(0);
  return b;
}

// Kind data that writes "<kind>:<name>" into "<path>!0" before its record is written, moves its
// picture aside for carrier saves and counts what it was asked.
struct FakeKindData final : KindData {
  explicit FakeKindData(TObj& part) : part(part) {}
  TObj& part;
  bool dirty = true;  // the kind's bytes are not in its stream yet
  int loaded = 0;
  static inline std::vector<std::string> calls;
};

inline void WritePending(FakeKindData& d) {
  if (!d.dirty) return;
  PutStream(*d.part.root->container, d.part.GetFullPath() + "!0",
            "kind" + std::to_string(d.part.kind) + ":" + d.part.name);
  d.dirty = false;
}

inline void FakeWriteForRecord(KindData& data, bool forNet) {
  auto& d = static_cast<FakeKindData&>(data);
  WritePending(d);
  FakeKindData::calls.push_back(std::string(forNet ? "net-write:" : "write:") + d.part.name);
}

inline void FakeLoaded(KindData& data, bool) {
  auto& d = static_cast<FakeKindData&>(data);
  ++d.loaded;
  FakeKindData::calls.push_back("loaded:" + d.part.name);
}

inline void FakePrepareForSave(KindData& data, int32_t quality, std::vector<std::string>& moved) {
  auto& d = static_cast<FakeKindData&>(data);
  WritePending(d);
  TPFile& file = *d.part.root->container;
  const std::string name = d.part.GetFullPath() + "!0";
  file.RenameStream(name, ":" + name);
  PutStream(file, name, "q" + std::to_string(quality));
  moved.push_back(name);
}

inline void FakeWriteForCopy(KindData& data) {
  FakeKindData::calls.push_back("copy-write:" + static_cast<FakeKindData&>(data).part.name);
}

// Registers the fake kind data for pens and pictures for the life of the object.
class FakeKinds {
 public:
  FakeKinds() {
    KindHandlers h;
    h.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<FakeKindData>(part); };
    h.WriteForRecord = FakeWriteForRecord;
    h.Loaded = FakeLoaded;
    h.PrepareForSave = FakePrepareForSave;
    h.WriteForCopy = FakeWriteForCopy;
    for (uint8_t kind : kinds_) previous_.push_back(RegisterKind(kind, h));
    FakeKindData::calls.clear();
  }
  ~FakeKinds() {
    for (size_t i = 0; i < kinds_.size(); ++i) RegisterKind(kinds_[i], previous_[i]);
  }

 private:
  std::vector<uint8_t> kinds_ = {kindPen, kindPicture};
  std::vector<KindHandlers> previous_;
};

class DocTest : public ::testing::Test {
 protected:
  DocTest() : previousCache_(InstallFileM(&cache)) {}
  ~DocTest() override { InstallFileM(previousCache_); }

  // A new document root with an empty container from the test's cache.
  std::unique_ptr<TObj> NewDocument(const std::string& name = "Board") {
    return TObj::CreateRoot(name, kindControl);
  }

  // A board that uses every record feature: three pages with IDs, durations and effects, nested parts
  // placed on several pages, variables of every type (queued, watched, forward references to parts
  // and values), equations, events, code and constants, kind streams and a script registry.
  std::unique_ptr<TObj> RichBoard() {
    auto root = NewDocument();
    root->InsertPage(1, "second", -1);
    root->InsertPage(2, "third", -1);
    root->pageAttributes.pageDurations = std::vector<int32_t>{500, 700, 900};
    root->pageAttributes.pageEffects = std::vector<uint32_t>{0x40000, 0x12345, 7};
    root->memo = "memo of the board";
    TObj* a = TObj::CreateChild(*root, "A", kindPen, -1);
    a->PlaceOnAllPages();
    TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
    TObj* c = TObj::CreateChild(*b, "C", kindPicture, -1);
    b->InsertPage(1, "b1", -1);
    b->pagePos = 1;
    b->pageIndex = 1;
    c->x = 12.5;
    c->y = -3.25;
    c->angle = 0.5;
    c->scaleX = 2;
    c->alpha = 100;
    c->hidden = true;
    c->relativeScale = true;
    c->clipToParent = true;
    c->reservedFlags = 0xBEEF;
    c->kindOptions = 0x30;
    c->text = "text of C";
    c->scriptData.script = "x = 1";
    c->scriptData.code = {1, 2, 3, 0xFFFFFFFF};
    c->scriptData.numberConsts = {1.5, -2.25};
    c->scriptData.stringConsts = {"s1", ""};
    c->dataLines = {"line 1", "line 2"};
    c->width = 640;
    c->height = 480;

    auto* own = new TValData();
    own->type = vtDouble;
    own->dimCount = 1;
    own->dims = {2, 0, 0, 0};
    own->elementCount = 2;
    own->doubles = {1.0, 2.0};
    own->pendingDoubles = {0, 0};
    own->valueFlags = vfEquation | vfTypeFixed;
    own->equationBlocks = std::vector<int32_t>{0};
    root->scriptData.variables.push_back({"v", 1 << 20, "", OwnedValue(own), nullptr});
    auto* block = new TEquationData(root.get());
    block->codeOffset = 9;
    block->variableRefs = {0};
    block->coefficients = std::vector<double>{1.0, 5.0};
    root->scriptData.equations.emplace_back(block);

    auto* text = new TValData();
    text->type = vtString;
    text->dimCount = 1;
    text->dims = {2, 1, 1, 1};
    text->elementCount = 2;
    text->autoSize = true;
    text->texts = {"x", "yz"};
    text->pendingTexts = {"", ""};
    text->watchers = std::vector<ValueWatcher>{{c, 4}, {a, -1}};
    text->firstConnector = -1;
    b->scriptData.variables.push_back({"s", 1 << 20, "", OwnedValue(text), nullptr});
    auto* queued = new TValData();
    queued->type = vtInt;
    queued->elementCount = 3;
    queued->dimCount = 1;
    queued->dims = {3, 0, 0, 0};
    queued->ints = {1, 2, 3};
    queued->pendingInts = {4, 5, 6};
    queued->queued = true;
    queued->pendingMarks = std::vector<uint8_t>{1, 0, 1};
    b->scriptData.variables.push_back({"q", 1 << 20, "", OwnedValue(queued), nullptr});
    b->scriptData.variables.push_back({"u", 1 << 20, "", OwnedValue(new TValData()), nullptr});

    a->scriptData.variables.push_back(
        {"bs", 2 << 20, "B.s", nullptr, text});  // a value read before its record
    a->scriptData.variables.push_back({"cpart", 1 << 16, "C", nullptr, nullptr, c});
    a->scriptData.variables.push_back({"both", (1 << 20) | (1 << 10), "", nullptr, nullptr, c});
    a->scriptData.events = {{SysVarCode::Angle, b, 12}, {SysVarCode::Width, a, 3}};
    root->scriptRegistry = {{"B", b}, {"C", c}};

    // Connectors: A's first joins B's (a partner read before its record), A's second is linked.
    for (auto [owner, lx, kind, valueIndex] :
         {std::tuple{a, 5.0, ckSnap, -1}, std::tuple{a, -7.5, ckPlain, 2}, std::tuple{b, 0.0, ckRelay, -1}}) {
      auto connector = std::make_unique<TConnector>();
      connector->owner = owner;
      connector->localX = lx;
      connector->localY = -3;
      connector->radius = 10;
      connector->kind = kind;
      connector->valueIndex = valueIndex;
      connector->UpdateWorldPos();
      owner->connectors.push_back(std::move(connector));
    }
    a->connectors[0]->connections.push_back(b->connectors[0].get());
    b->connectors[0]->connections.push_back(a->connectors[0].get());
    return root;
  }

  RecordingUiHost ui;
  RecordingServices services;
  FakeKinds kinds;
  TempDir dir;
  TFileM cache{16 << 20};

 private:
  TFileM* previousCache_;
};

inline void ExpectSameValue(const TValData* a, const TValData* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a) {
    EXPECT_TRUE(*a == *b) << where;
  }
}

inline std::string PathOf(const TObj* part) { return part ? part->GetFullPath() : "none"; }

// The two trees hold the same parts with the same fields, lists and references.
inline void ExpectSameTree(const TObj& a, const TObj& b) {
  const std::string at = a.GetFullPath();
  EXPECT_EQ(a.name, b.name) << at;
  EXPECT_EQ(a.memo, b.memo) << at;
  EXPECT_EQ(a.kind, b.kind) << at;
  EXPECT_EQ(std::memcmp(&a.anim, &b.anim, sizeof a.anim), 0) << at;
  const ObjectRecordHeader ha = MakeRecordHeader(a), hb = MakeRecordHeader(b);
  EXPECT_EQ(std::memcmp(&ha, &hb, sizeof ha), 0) << at;
  EXPECT_EQ(a.pageIndex, b.pageIndex) << at;
  EXPECT_EQ(a.text, b.text) << at;
  EXPECT_EQ(a.scriptData.script, b.scriptData.script) << at;
  EXPECT_EQ(a.scriptData.code, b.scriptData.code) << at;
  EXPECT_EQ(a.scriptData.numberConsts, b.scriptData.numberConsts) << at;
  EXPECT_EQ(a.scriptData.stringConsts, b.scriptData.stringConsts) << at;
  EXPECT_EQ(a.dataLines, b.dataLines) << at;
  EXPECT_EQ(a.pageAttributes.pageDurations, b.pageAttributes.pageDurations) << at;
  EXPECT_EQ(a.pageAttributes.pageEffects, b.pageAttributes.pageEffects) << at;
  ASSERT_EQ(a.scriptData.variables.size(), b.scriptData.variables.size()) << at;
  for (size_t i = 0; i < a.scriptData.variables.size(); ++i) {
    const VariableEntry &x = a.scriptData.variables[i], &y = b.scriptData.variables[i];
    EXPECT_EQ(x.name, y.name) << at;
    EXPECT_EQ(x.code, y.code) << at;
    EXPECT_EQ(x.refName, y.refName) << at;
    EXPECT_EQ(PathOf(x.part), PathOf(y.part)) << at << " " << x.name;
    ExpectSameValue(x.Value(), y.Value(), at + " " + x.name);
  }
  ASSERT_EQ(a.connectors.size(), b.connectors.size()) << at;
  for (size_t i = 0; i < a.connectors.size(); ++i) {
    const TConnector &x = *a.connectors[i], &y = *b.connectors[i];
    EXPECT_TRUE(x.localX == y.localX && x.localY == y.localY && x.worldX == y.worldX &&
                x.worldY == y.worldY && x.radius == y.radius && x.kind == y.kind &&
                x.valueIndex == y.valueIndex)
        << at << " connector " << i;
    EXPECT_EQ(y.owner, &b) << at;
    ASSERT_EQ(x.connections.size(), y.connections.size()) << at;
    for (size_t k = 0; k < x.connections.size(); ++k)
      EXPECT_EQ(PathOf(x.connections[k]->owner), PathOf(y.connections[k]->owner)) << at;
  }
  ASSERT_EQ(a.scriptData.equations.size(), b.scriptData.equations.size()) << at;
  for (size_t i = 0; i < a.scriptData.equations.size(); ++i)
    EXPECT_TRUE(*a.scriptData.equations[i] == *b.scriptData.equations[i]) << at;
  ASSERT_EQ(a.scriptData.events.size(), b.scriptData.events.size()) << at;
  for (size_t i = 0; i < a.scriptData.events.size(); ++i) {
    EXPECT_EQ(a.scriptData.events[i].code, b.scriptData.events[i].code) << at;
    EXPECT_EQ(PathOf(a.scriptData.events[i].program), PathOf(b.scriptData.events[i].program)) << at;
    EXPECT_EQ(a.scriptData.events[i].entry, b.scriptData.events[i].entry) << at;
  }
  ASSERT_EQ(a.pages.size(), b.pages.size()) << at;
  for (size_t p = 0; p < a.pages.size(); ++p) {
    EXPECT_EQ(a.pages[p].text, b.pages[p].text) << at;
    ASSERT_EQ(a.pages[p].placements == nullptr, b.pages[p].placements == nullptr) << at;
    if (!a.pages[p].placements) continue;
    const PlacementList &la = *a.pages[p].placements, &lb = *b.pages[p].placements;
    ASSERT_EQ(la.size(), lb.size()) << at;
    for (size_t k = 0; k < la.size(); ++k) {
      EXPECT_EQ(PathOf(la[k]->part), PathOf(lb[k]->part)) << at;
      const Placement &ka = *la[k], &kb = *lb[k];
      EXPECT_TRUE(ka.alpha == kb.alpha && ka.targetPage == kb.targetPage && ka.x == kb.x && ka.y == kb.y &&
                  ka.scaleX == kb.scaleX && ka.scaleY == kb.scaleY && ka.angle == kb.angle &&
                  ka.pagePos == kb.pagePos)
          << at;
    }
  }
  ASSERT_EQ(a.scriptRegistry.size(), b.scriptRegistry.size()) << at;
  for (size_t i = 0; i < a.scriptRegistry.size(); ++i) {
    EXPECT_EQ(a.scriptRegistry[i].first, b.scriptRegistry[i].first) << at;
    EXPECT_EQ(PathOf(a.scriptRegistry[i].second), PathOf(b.scriptRegistry[i].second)) << at;
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << at;
  for (size_t i = 0; i < a.children.size(); ++i) {
    EXPECT_EQ(b.children[i]->parent, &b) << at;
    ExpectSameTree(*a.children[i], *b.children[i]);
  }
}

}  // namespace quillory::testing
