// The boards in tests/fixtures/documents, laid out by hand by make_documents.py, opened as documents:
// the small board of every carrier, and the board that uses every part of the object record, with the
// tree, pages, keyframes, scripts, values and connectors the script put there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "board/tests/Docfixture.h"

namespace quillory::documents_test {
namespace {

using testing::DocTest;
using testing::StreamText;

// QUILLORY_FIXTURES has to be a macro that std::string can be built from, such as a quoted path
// set by the build. The name is appended below its documents folder, so callers pass a bare file
// name.
std::string Fixture(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/documents/" + name; }

// One keyframe as the script stored it.
struct Keyframe {
  // Compared with the name of the part that the placement points at, so it names a direct child of
  // the part under test.
  const char* part;
  int16_t alpha;
  int16_t targetPage;
  // The cases fill this struct by position, so reordering fields silently changes what they mean.
  // {"Group", 128, 1, 300, 80, 2, 2, 0.5, 1} reads as alpha 128, targetPage 1, x 300, y 80, both
  // scales 2, angle 0.5 and pagePos 1.
  double x, y, scaleX, scaleY, angle, pagePos;
};

// `page` is an index, not a page ID: the root's pages have IDs 0, 4 and 1002 but are asked for as
// 0, 1 and 2. A failed ASSERT here leaves only this helper, and the calling test goes on.
void ExpectKeyframes(TObj& part, int32_t page, const std::vector<Keyframe>& expected) {
  const PlacementList* list = part.PageList(page);
  // An empty expectation means that the page has no list at all; a list with zero entries would
  // fail here.
  if (expected.empty()) {
    EXPECT_EQ(list, nullptr) << part.name << " page " << page;
    return;
  }
  ASSERT_NE(list, nullptr) << part.name << " page " << page;
  ASSERT_EQ(list->size(), expected.size()) << part.name << " page " << page;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Placement& k = *(*list)[i];
    const Keyframe& e = expected[i];
    const std::string where = part.name + " page " + std::to_string(page) + " " + e.part;
    // Checked first because the next lines read through the pointer.
    ASSERT_NE(k.part, nullptr) << where;
    EXPECT_EQ(k.part->name, e.part) << where;
    // Compares identity, not names: the keyframe has to be bound to a child object of this very
    // part in the opened tree.
    EXPECT_EQ(k.part->parent, &part) << where;
    EXPECT_EQ(k.alpha, e.alpha) << where;
    EXPECT_EQ(k.targetPage, e.targetPage) << where;
    // Exact comparison works for this and the doubles below because the expected numbers, such as
    // -40.5 and 0.125, have exact binary forms and should come back from the file unchanged.
    EXPECT_EQ(k.x, e.x) << where;
    EXPECT_EQ(k.y, e.y) << where;
    EXPECT_EQ(k.scaleX, e.scaleX) << where;
    EXPECT_EQ(k.scaleY, e.scaleY) << where;
    EXPECT_EQ(k.angle, e.angle) << where;
    EXPECT_EQ(k.pagePos, e.pagePos) << where;
  }
}

// The page names and IDs of a part.
void ExpectPages(TObj& part, const std::vector<std::pair<int32_t, std::string>>& pages) {
  // Stops on a wrong count, so the loop below never asks for an index beyond the part's pages.
  ASSERT_EQ(part.PageCount(), static_cast<int32_t>(pages.size())) << part.name;
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(part.GetPageId(static_cast<int32_t>(i)), pages[i].first) << part.name << " page " << i;
    EXPECT_EQ(part.GetPageName(static_cast<int32_t>(i)), pages[i].second) << part.name << " page " << i;
  }
}

// Where a connector of `owner` lies in the owner's parent's frame, y reversed.
std::pair<double, double> WorldOf(const TObj& owner, double localX, double localY) {
  // The local point is scaled first, then rotated, then moved. Only the owner's own placement
  // counts, not that of its ancestors. With angle 0 this reduces to (localX * scaleX + x, localY *
  // scaleY - y), which shows the reversed sign of the owner's y.
  const double b = localX * owner.scaleX, c = localY * owner.scaleY, a = owner.angle;
  return {b * std::cos(a) + c * std::sin(a) + owner.x, -b * std::sin(a) + c * std::cos(a) - owner.y};
}

// Shared base of the suites here. It takes `dir` and `ui` from DocTest and adds opening a fixture
// by name.
class DocumentsTest : public DocTest {
 protected:
  // Opens a copy of the fixture, so that nothing the document does can touch the committed file.
  std::unique_ptr<TObj> Open(const std::string& name) {
    // copy_file without options throws when the target already exists, so a test can open a given
    // fixture only once in the same `dir`.
    std::filesystem::copy_file(Fixture(name), dir / name);
    return TObj::OpenDocument(dir / name);
  }
};

// ---- the small board of every carrier ----

struct CarrierCase {
  // File name below the fixture folder; the part before its first dot also becomes the test's
  // name.
  const char* file;
  // The memo is the one expected value that differs between the carriers; everything else in the
  // test is the same for all of them.
  const char* memo;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CarrierCase. Without it, failure messages would show the struct's raw bytes instead of the file
// name.
void PrintTo(const CarrierCase& c, std::ostream* os) { *os << c.file; }

// DocumentsTest already brings the GoogleTest base class, so only WithParamInterface is added;
// TestWithParam would bring in a second one.
class CarrierDocumentTest : public DocumentsTest, public ::testing::WithParamInterface<CarrierCase> {};

// Runs once per entry of kCarriers and expects the same tree, keyframe and picture bytes whatever
// file the board is carried in.
TEST_P(CarrierDocumentTest, OpensTheSmallBoard) {
  auto root = Open(GetParam().file);
  ASSERT_EQ(root->kind, kindControl);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(root->name, "Board");
  EXPECT_EQ(root->memo, GetParam().memo);
  EXPECT_EQ(root->width, 800);
  EXPECT_EQ(root->height, 600);
  ExpectPages(*root, {{0, "Page 1"}});
  // Fatal on mismatch, because the next line indexes the first child.
  ASSERT_EQ(root->children.size(), 1u);
  TObj& photo = *root->children[0];
  EXPECT_EQ(photo.name, "Photo");
  EXPECT_EQ(photo.kind, kindPicture);
  EXPECT_EQ(photo.memo, "a picture");
  EXPECT_EQ(photo.width, 64);
  EXPECT_EQ(photo.height, 48);
  ExpectKeyframes(*root, 0, {{"Photo", 200, 0, 100, 50, 2, 0.5, 0, 0}});
  EXPECT_TRUE(root->scriptRegistry.empty());
  // The bytes include a zero and several 0xFF, so a reader that stops at either is caught.
  static constexpr char kPhoto[] = "\xFF\xD8photo page 0\xFF\xFF\0\xFF end";
  // The length is passed explicitly and leaves out only the literal's terminator: 23 - 1 = 22
  // bytes. Built from the pointer alone, the string would end at the embedded zero after 16 bytes.
  EXPECT_EQ(StreamText(*root->container, "Board/Photo!0"), std::string(kPhoto, sizeof kPhoto - 1));
}

// A new entry needs a file name whose part before the first dot is unique and made of letters,
// digits or underscores, since it becomes a test name.
const CarrierCase kCarriers[] = {
    {"plain.bhn", "plain"},
    {"parts571.jpg", "JPEG parts 5.71"},
    {"parts570.jpg", "JPEG parts 5.70"},
    {"selfrun.exe", "self-running"},
};

INSTANTIATE_TEST_SUITE_P(Carriers, CarrierDocumentTest, ::testing::ValuesIn(kCarriers),
                         [](const ::testing::TestParamInfo<CarrierCase>& info) {
                           const std::string file = info.param.file;
                           // GoogleTest does not accept dots in parameter names, so "parts571.jpg"
                           // becomes "parts571".
                           return file.substr(0, file.find('.'));
                         });

// ---- the board that uses every part of the record ----

class RecordsBoardTest : public DocumentsTest {
 protected:
  // Opens a new copy of the board for each test and checks the shape of the tree before taking
  // pointers into it. A fatal failure in SetUp keeps the test body from running, so the tests use
  // these pointers without checking them again.
  void SetUp() override {
    root = Open("records.bhn");
    ASSERT_EQ(root->kind, kindControl);
    ASSERT_EQ(root->children.size(), 2u);
    group = root->children[0].get();
    ink = root->children[1].get();
    ASSERT_EQ(group->children.size(), 2u);
    label = group->children[0].get();
    photo = group->children[1].get();
  }

  // Owns the whole tree. The four raw pointers below point into it and are valid only while it
  // lives and its children stay in place.
  std::unique_ptr<TObj> root;
  TObj* group = nullptr;
  TObj* ink = nullptr;
  TObj* label = nullptr;
  TObj* photo = nullptr;
};

TEST_F(RecordsBoardTest, TreeAndRecordHeaders) {
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(root->name, "Board");
  // The expected text is a plain narrow literal, so the comparison depends on this source being
  // compiled with UTF-8 strings.
  EXPECT_EQ(root->memo, "ボードのメモ");
  EXPECT_EQ(root->width, 1024);
  EXPECT_EQ(root->height, 768);
  EXPECT_EQ(root->pageIndex, 1);
  EXPECT_EQ(StreamText(*root->container, "Board/Ink!0"), "pen strokes");

  EXPECT_EQ(group->name, "Group");
  EXPECT_EQ(group->GetFullPath(), "Board/Group");
  EXPECT_EQ(group->parent, root.get());
  EXPECT_EQ(group->kind, kindControl);
  EXPECT_EQ(group->memo, "group memo");
  EXPECT_TRUE(group->relativeScale);
  EXPECT_FALSE(group->hidden);
  EXPECT_TRUE(group->clipToParent);
  // Nonzero reserved bits have to survive loading as stored, not be cleared.
  EXPECT_EQ(group->reservedFlags, 0xBEEF);
  EXPECT_EQ(group->width, 300);
  EXPECT_EQ(group->height, 200);
  // The part's own placement is separate from its keyframes: the root stands on page index 1,
  // where Group's keyframe has x 300, y 80 and alpha 128, yet the record's 12.5, -7.25 and 220 are
  // kept.
  EXPECT_EQ(group->x, 12.5);
  EXPECT_EQ(group->y, -7.25);
  EXPECT_EQ(group->alpha, 220);
  EXPECT_EQ(group->scaleX, 1.25);
  EXPECT_EQ(group->scaleY, 0.75);
  EXPECT_EQ(group->angle, 0.125);
  EXPECT_EQ(group->pagePos, 1.5);
  EXPECT_EQ(group->pageIndex, 1);

  EXPECT_EQ(label->name, "Label");
  EXPECT_EQ(label->GetFullPath(), "Board/Group/Label");
  EXPECT_EQ(label->kind, kindText);
  EXPECT_EQ(label->memo, "label memo");
  EXPECT_EQ(label->text, "Hello\r\nWorld");
  EXPECT_EQ(label->width, 120);
  EXPECT_EQ(label->height, 40);
  EXPECT_EQ(label->pagePos, 0);  // stored as not a number
  EXPECT_EQ(label->pageIndex, 0);

  EXPECT_EQ(photo->name, "Photo");
  EXPECT_EQ(photo->kind, kindPicture);
  EXPECT_EQ(photo->kindOptions, 1);
  EXPECT_EQ(photo->pageIndex, 1);

  EXPECT_EQ(ink->name, "Ink");
  EXPECT_EQ(ink->kind, kindPen);
  EXPECT_TRUE(ink->hidden);
  EXPECT_FALSE(ink->relativeScale);
  EXPECT_FALSE(ink->clipToParent);
  EXPECT_EQ(ink->reservedFlags, 0);
  EXPECT_EQ(ink->alpha, 200);
  EXPECT_EQ(ink->x, -40.5);
  EXPECT_EQ(ink->y, 12.25);
  EXPECT_EQ(ink->scaleX, 1.5);
  EXPECT_EQ(ink->scaleY, 0.5);
  EXPECT_EQ(ink->angle, 0.25);

  // Only Group and Label are registered, in this order, and each name is paired with the object in
  // the tree. Ink is absent although it has variables of its own.
  ASSERT_EQ(root->scriptRegistry.size(), 2u);
  EXPECT_EQ(root->scriptRegistry[0], std::make_pair(std::string("Group"), group));
  EXPECT_EQ(root->scriptRegistry[1], std::make_pair(std::string("Label"), label));
}

TEST_F(RecordsBoardTest, PagesKeyframesAndPageAttributes) {
  ExpectPages(*root, {{0, "Title"}, {4, "Middle"}, {1002, "End"}});
  // IDs may have gaps, so the lookup returns the position: ID 1002 is the third page, index 2.
  EXPECT_EQ(root->FindPageById(1002), 2);
  // One entry per page in page order. The attribute is optional, and comparing an absent one with
  // a vector simply fails instead of reading nothing.
  EXPECT_EQ(root->pageAttributes.pageDurations, (std::vector<int32_t>{1500, 2000, 2500}));
  EXPECT_EQ(root->pageAttributes.pageEffects, (std::vector<uint32_t>{0x40000, 0x01030208, 0x00040010}));
  EXPECT_EQ(root->GetPageWindowModeRaw(1), 1);
  ExpectKeyframes(*root, 0, {{"Group", 255, 0, 100, 80, 1, 1, 0, 0}, {"Ink", 255, 0, 0, 0, 1, 1, 0, 0}});
  ExpectKeyframes(
      *root, 1, {{"Group", 128, 1, 300, 80, 2, 2, 0.5, 1}, {"Ink", 200, 0, -40.5, 12.25, 1.5, 0.5, 0.25, 0}});
  // The last page exists but has no placement list, which the helper expects as null.
  ExpectKeyframes(*root, 2, {});

  ExpectPages(*group, {{0, "first"}, {1, "second"}});
  EXPECT_EQ(group->pageAttributes.pageDurations, (std::vector<int32_t>{300, 400}));
  // Absent, which is different from present but empty. Durations and effects are independent: this
  // part has the first without the second.
  EXPECT_FALSE(group->pageAttributes.pageEffects.has_value());
  // Label's keyframe holds a page position that is not a number: it reads as 0.
  ExpectKeyframes(*group, 0, {{"Label", 255, 0, -30, 10, 1, 1, 0, 0}, {"Photo", 255, 0, 40, 10, 1, 1, 0, 0}});
  // A child may be missing from a page: Label has a keyframe on the first page only.
  ExpectKeyframes(*group, 1, {{"Photo", 128, 1, 45, 12, 1, 1, 0, 1}});

  // Photo's second entry was stored as " lit ", without an ID: it gets the first free one.
  ExpectPages(*photo, {{0, ""}, {1, "lit"}});
  // The entry's text is rewritten along with the ID: " lit " loses its outer spaces and gains "1"
  // and a tab in front, as ID 0 is taken by the first entry.
  EXPECT_EQ(photo->pages[1].text, "1\tlit");
  ExpectPages(*ink, {{0, ""}});
  EXPECT_FALSE(ink->pageAttributes.pageDurations.has_value());
  EXPECT_FALSE(ink->pageAttributes.pageEffects.has_value());
}

TEST_F(RecordsBoardTest, AnimationSettings) {
  const AnimSettings& a = group->anim;
  EXPECT_EQ(a.runFlags, 0);
  EXPECT_EQ(a.dispAnim, 1);
  EXPECT_EQ(a.autoZeroPage, 0);
  EXPECT_EQ(a.loopAnim, 1);
  EXPECT_EQ(a.stepAnim, 0);
  EXPECT_EQ(a.mouseModes, 0x21);
  // Includes the 0xC0 bits that the root's settings carry too: 0xD3 is 0xC0 | 0x13.
  EXPECT_EQ(a.dragFlags, 0xD3);
  EXPECT_EQ(a.animMode, 2);
  EXPECT_EQ(a.loopCount, 3);
  EXPECT_EQ(a.mouseJumpPage, -2);
  EXPECT_EQ(a.pageTime, 2500);
  EXPECT_EQ(a.animMinWaitMs, 100);
  EXPECT_EQ(a.animMaxWaitMs, 900);
  EXPECT_EQ(a.targetPage, 1);
  EXPECT_EQ(a.defaultEffect, 0x00050403u);
  EXPECT_EQ(a.animPos, 0);
  EXPECT_EQ(a.transitionTarget, -1.0);
  // The root holds the values of a new part, with the layout marker.
  AnimSettings fresh;
  fresh.dragFlags |= 0xC0;
  // Compares the whole struct as bytes, so a field that is not listed above is covered as well.
  // This needs AnimSettings to stay a plain block of data without pointers to owned storage.
  EXPECT_EQ(std::memcmp(&root->anim, &fresh, sizeof fresh), 0);
}

TEST_F(RecordsBoardTest, ScriptCodeConstantsEquationsAndEvents) {
  EXPECT_EQ(group->scriptData.script, "count = count + 1\r\nn = 2");
  // The words are unsigned, and values with the top bit set must come through unchanged.
  EXPECT_EQ(group->scriptData.code, (std::vector<uint32_t>{0x01000002, 7, 0xFFFFFFFF, 0x80000000}));
  EXPECT_EQ(group->scriptData.numberConsts, (std::vector<double>{1.0, -2.5, 1e100}));
  // The empty string in the middle keeps its place, so the constants after it do not shift to
  // another index.
  EXPECT_EQ(group->scriptData.stringConsts, (std::vector<std::string>{"hello", "", "日本語"}));
  EXPECT_EQ(group->dataLines, (std::vector<std::string>{"d1", "d 2"}));
  ASSERT_EQ(group->scriptData.equations.size(), 1u);
  const TEquationData& block = *group->scriptData.equations[0];
  EXPECT_EQ(block.owner, group);
  EXPECT_EQ(block.codeOffset, 2);
  EXPECT_EQ(block.variableRefs, (std::vector<int32_t>{0, 0x01000002}));
  EXPECT_EQ(block.coefficients, (std::vector<double>{1.0, -3.0}));
  ASSERT_EQ(group->scriptData.events.size(), 2u);
  EXPECT_EQ(group->scriptData.events[0].code, SysVarCode::PagePos);
  // An event's program is a pointer to the part in the tree, here the group that holds the event;
  // the next event points at its child.
  EXPECT_EQ(group->scriptData.events[0].program, group);
  EXPECT_EQ(group->scriptData.events[0].entry, 0);
  EXPECT_EQ(group->scriptData.events[1].code, SysVarCode::Text);
  EXPECT_EQ(group->scriptData.events[1].program, label);  // named before its record was read
  EXPECT_EQ(group->scriptData.events[1].entry, 5);
  EXPECT_TRUE(ink->scriptData.script.empty());
  EXPECT_TRUE(ink->scriptData.code.empty());
  EXPECT_TRUE(ink->scriptData.events.empty());
}

// One variable pair as the script stored it.
void ExpectPair(const TObj& part, size_t i, const char* name, int32_t code, const char* refName) {
  // The bounds check guards the indexing below. When it fails, only this helper returns.
  ASSERT_LT(i, part.scriptData.variables.size()) << part.name;
  EXPECT_EQ(part.scriptData.variables[i].name, name) << part.name << " " << i;
  EXPECT_EQ(part.scriptData.variables[i].code, code) << name;
  EXPECT_EQ(part.scriptData.variables[i].refName, refName) << name;
}

TEST_F(RecordsBoardTest, VariablePairsAndReferences) {
  ASSERT_EQ(group->scriptData.variables.size(), 9u);
  // "count", "n", "grid" and "csv" share this code although their values are a double, two ints
  // and a string, so a value's type cannot be told from the pair's code.
  ExpectPair(*group, 0, "count", 0x10100000, "");
  ExpectPair(*group, 1, "n", 0x10100000, "");
  ExpectPair(*group, 2, "names", 0x11100000, "");
  ExpectPair(*group, 3, "grid", 0x10100000, "");
  ExpectPair(*group, 4, "t", 0x00300A00, "Label");
  ExpectPair(*group, 5, "p", 0x00200100, "");
  ExpectPair(*group, 6, "level", 0x00500000, "Ink");
  ExpectPair(*group, 7, "csv", 0x10100000, "");
  ExpectPair(*group, 8, "fresh", 0x10100000, "");
  EXPECT_EQ(group->scriptData.variables[4].part, label);
  // A reference to Label by this code has a part but no value object, so callers have to expect
  // null here.
  EXPECT_EQ(group->scriptData.variables[4].Value(), nullptr);
  // The reference name is empty, and the pair is bound to the part that holds it.
  EXPECT_EQ(group->scriptData.variables[5].part, group);
  ASSERT_EQ(ink->scriptData.variables.size(), 2u);
  ExpectPair(*ink, 0, "level", 0x10100000, "");
  ExpectPair(*ink, 1, "old", 0x10100000, "");
  // The sibling's value, named before its record was read, is the very value Ink owns.
  ASSERT_NE(ink->scriptData.variables[0].Value(), nullptr);
  EXPECT_EQ(group->scriptData.variables[6].Value(), ink->scriptData.variables[0].Value());
  // Ownership stays with the part that declares the variable; Group only shares the pointer, so
  // the value must not be released through Group.
  EXPECT_EQ(ink->scriptData.variables[0].Value()->owner, ink);
}

TEST_F(RecordsBoardTest, ValueRecordsOfEveryType) {
  ASSERT_EQ(group->scriptData.variables.size(), 9u);
  const TValData* count = group->scriptData.variables[0].Value();
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->owner, group);
  EXPECT_EQ(count->type, vtDouble);
  EXPECT_EQ(count->doubles, std::vector<double>{3.5});
  EXPECT_EQ(count->dimCount, 0);
  EXPECT_EQ(count->elementCount, 1);
  // A single number has dimCount 0 but still one element, and its first dimension reads 1, not 0.
  EXPECT_EQ(count->dims, (std::array<int32_t, 4>{1, 0, 0, 0}));
  // Position in the owner's connector list, matching the group's only connector, whose valueIndex
  // points back at variable 0. A value without a connector holds -1, as "n" does below.
  EXPECT_EQ(count->firstConnector, 0);
  EXPECT_FALSE(count->queued);

  const TValData* n = group->scriptData.variables[1].Value();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->type, vtInt);
  EXPECT_EQ(n->ints, std::vector<int32_t>{-42});
  EXPECT_EQ(n->valueFlags, vfTypeFixed);
  EXPECT_EQ(n->firstConnector, -1);

  const TValData* names = group->scriptData.variables[2].Value();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->type, vtString);
  EXPECT_EQ(names->texts, (std::vector<std::string>{"alpha", "ベータ"}));
  // The pending list has one slot per element even when nothing waits in it.
  EXPECT_EQ(names->pendingTexts, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(names->autoSize);
  EXPECT_EQ(names->dimCount, 1);
  EXPECT_EQ(names->dims, (std::array<int32_t, 4>{2, 0, 0, 0}));

  const TValData* grid = group->scriptData.variables[3].Value();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->type, vtInt);
  EXPECT_EQ(grid->valueFlags, vfAssigned);
  EXPECT_EQ(grid->dimCount, 2);
  EXPECT_EQ(grid->dims, (std::array<int32_t, 4>{2, 3, 0, 0}));
  // The product of the used dimensions, 2 * 3; the unused ones stay 0 and are not multiplied in.
  EXPECT_EQ(grid->elementCount, 6);
  EXPECT_EQ(grid->ints, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(grid->queued);
  // Pending numbers are kept beside the current ones, which still read 1 to 6. The marks flag
  // elements 0, 3 and 5, yet the unmarked slots keep their stored numbers too.
  EXPECT_EQ(grid->pendingInts, (std::vector<int32_t>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(grid->pendingMarks, (std::vector<uint8_t>{1, 0, 0, 1, 0, 1}));

  const TValData* level = ink->scriptData.variables[0].Value();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->type, vtDouble);
  EXPECT_EQ(level->doubles, std::vector<double>{0.75});
  EXPECT_EQ(level->valueFlags, vfAssigned);  // the record's list bits are not kept
  EXPECT_EQ(level->firstConnector, 0);
  ASSERT_TRUE(level->watchers.has_value());
  EXPECT_EQ(*level->watchers, (std::vector<ValueWatcher>{{group, 3}}));
  EXPECT_EQ(level->equationBlocks, std::vector<int32_t>{0});

  // A record with flag 0x08 ends after its equation list and holds one number, whatever its type byte.
  const TValData* old = ink->scriptData.variables[1].Value();
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->type, vtDouble);
  EXPECT_EQ(old->valueFlags, vfEquation);
  EXPECT_EQ(old->dimCount, 0);
  EXPECT_EQ(old->elementCount, 1);
  EXPECT_EQ(old->dims, (std::array<int32_t, 4>{1, 0, 0, 0}));
  // Only the presence of the one number is checked, not what it is.
  EXPECT_EQ(old->doubles.size(), 1u);
  EXPECT_EQ(old->equationBlocks, std::vector<int32_t>{1});
}

// A text list stored as one comma text: its count has bit 30 set and is the prefix of a UTF-16 text.
TEST_F(RecordsBoardTest, StringValueStoredAsCommaText) {
  ASSERT_EQ(group->scriptData.variables.size(), 9u);
  const TValData* csv = group->scriptData.variables[7].Value();
  ASSERT_NE(csv, nullptr);
  EXPECT_EQ(csv->owner, group);
  EXPECT_EQ(csv->type, vtString);
  // With the count field used as the text's prefix, the number of elements has to come from
  // splitting the text. The space in "two three" does not split it, and the quotes inside the
  // third item are kept.
  EXPECT_EQ(csv->elementCount, 4);
  EXPECT_EQ(csv->texts, (std::vector<std::string>{"one", "two three", "say \"hi\"", "日本"}));
  // Parentheses matter here: this builds four empty strings, one for each element.
  EXPECT_EQ(csv->pendingTexts, (std::vector<std::string>(4)));
}

// An own variable stored with the number -1 is still followed by its value record: the record is read
// past, the entry holds no value, and what follows the pair reads as stored (the code words after the
// variables are checked above).
TEST_F(RecordsBoardTest, OwnVariableNumberedMinusOneStillHasItsValueRecord) {
  ASSERT_EQ(group->scriptData.variables.size(), 9u);
  EXPECT_EQ(group->scriptData.variables[8].name, "fresh");
  EXPECT_EQ(group->scriptData.variables[8].Value(), nullptr);
  // No part is bound either, unlike "p", which has an empty reference name too but points at the
  // group.
  EXPECT_EQ(group->scriptData.variables[8].part, nullptr);
  EXPECT_EQ(group->scriptData.code, (std::vector<uint32_t>{0x01000002, 7, 0xFFFFFFFF, 0x80000000}));
}

TEST_F(RecordsBoardTest, ConnectorPairIsConnectedAndLinked) {
  ASSERT_EQ(group->connectors.size(), 1u);
  ASSERT_EQ(ink->connectors.size(), 1u);
  const TConnector& g = *group->connectors[0];
  const TConnector& k = *ink->connectors[0];
  EXPECT_EQ(g.owner, group);
  EXPECT_EQ(g.localX, 20);
  EXPECT_EQ(g.localY, -8);
  EXPECT_EQ(g.radius, 10);
  EXPECT_EQ(g.kind, ckPlain);
  EXPECT_EQ(g.valueIndex, 0);
  // Links are pointers to the other connector object and run both ways. Ink's connector names no
  // partner itself, so its link back has to come from the group's record.
  EXPECT_EQ(g.connections, std::vector<TConnector*>{ink->connectors[0].get()});
  EXPECT_EQ(k.owner, ink);
  EXPECT_EQ(k.localX, -10);
  EXPECT_EQ(k.localY, 5);
  EXPECT_EQ(k.radius, 12);
  EXPECT_EQ(k.kind, ckSnap);
  EXPECT_EQ(k.valueIndex, 0);
  EXPECT_EQ(k.connections, std::vector<TConnector*>{group->connectors[0].get()});  // its partner 0 names none
  // The stored world positions are wrong on purpose: they are computed from the owner.
  for (const TConnector* c : {&g, &k}) {
    const auto [wx, wy] = WorldOf(*c->owner, c->localX, c->localY);
    // Allows a few units in the last place, since the sine and cosine terms may be rounded
    // differently. For the group, the scaled point is (25, -6); turned by 0.125 and moved by its x
    // and y, it lands near (36.56, -1.82).
    EXPECT_DOUBLE_EQ(c->worldX, wx) << c->owner->name;
    EXPECT_DOUBLE_EQ(c->worldY, wy) << c->owner->name;
  }
  EXPECT_EQ(g.GetValueName(), "count");
  // valueIndex counts within the owner's own variables: index 0 is "level" in Ink but "count" in
  // Group.
  EXPECT_EQ(k.GetValueName(), "level");
}

}  // namespace
}  // namespace quillory::documents_test
