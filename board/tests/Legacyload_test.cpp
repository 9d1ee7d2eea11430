// Documents of older container versions: the boards of tests/fixtures/documents that make_documents.py
// lays out for every version family (below 501, 501, 502 to 554, 555 to 979, 980) open into the tree
// their records describe; the version fix-ups at their boundaries; damaged records of every older form
// give their numbered errors or fail quietly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Objrecord.h"
#include "board/tests/Docfixture.h"
#include "core/Binio.h"
#include "shell/Services.h"

namespace quillory::legacyload_test {
namespace {

using testing::BuildImage;
using testing::DocTest;
using testing::HandBytes;
using testing::HandHeader;
using testing::HeaderBytes;
using testing::WriteAll;

std::string Fixture(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/documents/" + name; }

// Kind data for the kinds the fixtures hold: a text part renders "rendered text", and every part tells
// which after-load hook it heard.
struct LoggedKindData final : KindData {
  explicit LoggedKindData(TObj& part) : part(part) {}
  TObj& part;
  // Static because the handlers receive nothing but the kind data, so all parts log into one list
  // in call order. The list outlives a test; the LoggedKinds constructor empties it, so a test
  // sees just the calls made since its fixture was built.
  static inline std::vector<std::string> calls;
};

// Registers logging handlers for five part kinds as long as it lives and puts the earlier ones
// back in its destructor. The registry is shared by the whole program, so without that step later
// tests would run with these handlers.
class LoggedKinds {
 public:
  LoggedKinds() {
    KindHandlers h;
    h.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<LoggedKindData>(part); };
    h.Loaded = [](KindData& d, bool) { Log(d, "loaded"); };
    h.LoadedOld = [](KindData& d, int32_t version) { Log(d, "loaded-old:" + std::to_string(version)); };
    h.Render = [](KindData& d) { Log(d, "render"); };
    h.GetPlainText = [](KindData&) { return std::string("rendered text"); };
    // RegisterKind returns the handlers it replaces. Entry i of previous_ belongs to entry i of
    // kinds_, and the destructor relies on that pairing. kinds_ has its initial values before this
    // body runs, as member initializers come first.
    for (uint8_t kind : kinds_) previous_.push_back(RegisterKind(kind, h));
    LoggedKindData::calls.clear();
  }
  ~LoggedKinds() {
    for (size_t i = 0; i < kinds_.size(); ++i) RegisterKind(kinds_[i], previous_[i]);
  }

 private:
  // Writes entries such as "loaded-old:700:Zeta", with the part's name as it is at the time of the
  // call. The cast holds because the create handler registered together with the hooks makes a
  // LoggedKindData and nothing else.
  static void Log(KindData& d, const std::string& what) {
    LoggedKindData::calls.push_back(what + ":" + static_cast<LoggedKindData&>(d).part.name);
  }
  std::vector<uint8_t> kinds_ = {kindPicture, kindPen, kindText, kindStoredPicture, kindSound};
  std::vector<KindHandlers> previous_;
};

class LegacyTest : public DocTest {
 protected:
  // The player flag is a global mode, so one test switching it on would change how documents open
  // in the tests after it. Resetting it here also covers a test that leaves early through a failed
  // ASSERT.
  ~LegacyTest() override { ModeFlags().player = false; }

  // Opens a copy of the fixture, with the version digits of its signature replaced when `version` is
  // given.
  std::unique_ptr<TObj> Open(const std::string& name, int version = -1) {
    // The fixture is copied first, so changing the version digits never touches the stored file.
    // copy_file throws when the target exists, so a test can open a given fixture name just once.
    std::filesystem::copy_file(Fixture(name), dir / name);
    if (version >= 0) SetVersion(dir / name, version);
    return TObj::OpenDocument(dir / name);
  }
  // Opens a container of `version` whose "/" stream holds `tree`.
  std::unique_ptr<TObj> OpenTree(const std::vector<uint8_t>& tree, int version) {
    // The running number gives each call a file of its own, which lets a test open several trees
    // in the same directory.
    const std::string path = dir / ("tree" + std::to_string(++opened_) + ".krb");
    WriteAll(path, BuildImage({{"/", std::string(tree.begin(), tree.end())}}, Signature(version).c_str()));
    return TObj::OpenDocument(path);
  }
  // Gives exactly 16 characters: 10 for the word and its blank, 2 for "02" and 4 for the
  // zero-padded version, so 530 becomes "Lumetrixa 020530". The 17th byte of the buffer is for the
  // terminator. A version of five digits would be cut off by snprintf.
  static std::string Signature(int version) {
    char s[17];
    std::snprintf(s, sizeof s, "Lumetrixa 02%04d", version);
    return s;
  }
  static void SetVersion(const std::string& path, int version) {
    std::vector<uint8_t> bytes = testing::ReadAll(path);
    // Overwrites the 16 signature bytes in place and leaves out the string's terminator, so the
    // bytes behind the signature and the file's length stay as they are. The copy is unchecked:
    // the file must hold at least 2270 bytes.
    std::memcpy(bytes.data() + 2254, Signature(version).data(), 16);
    WriteAll(path, bytes);
  }
  // Picks the script calls a load can cause, in the order they were made. The colon in "compile:"
  // keeps single compilations apart from "compile-tree:", and "convert" covers each conversion
  // that begins with that word.
  std::vector<std::string> ScriptCalls() const {
    return services.log.Starting({"compile:", "compile-tree:Board", "convert"});
  }
  // Serves as the message of failing assertions: when a board does not open, the texts of the
  // error boxes tell which reader gave up.
  std::vector<std::string> ErrorTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.boxes) texts.push_back(box.text);
    return texts;
  }

  // As a member it is built after the DocTest base and destroyed before it. A board held in a
  // local variable of a test, or in a member of a derived fixture, is gone by then, so parts are
  // destroyed while their handlers are still registered.
  LoggedKinds loggedKinds;
  int opened_ = 0;
};

std::vector<std::string> ChildNames(const TObj& part) {
  std::vector<std::string> names;
  for (const auto& c : part.children) names.push_back(c->name);
  return names;
}

// ---- versions 501 to 979 ----

struct OlderCase {
  const char* file;
  int version;
  // Versions 502 to 554 leave the 8-byte page position out of a placement, which makes it 44 bytes
  // long; 501 and the versions from 555 on store it.
  bool keyframesWithPagePos;  // 52-byte placements
};

// GoogleTest finds this overload through the type's namespace and prints the file name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const OlderCase& c, std::ostream* os) { *os << c.file; }

class OlderDocumentTest : public LegacyTest, public ::testing::WithParamInterface<OlderCase> {};

TEST_P(OlderDocumentTest, OpensIntoTheStoredTree) {
  const OlderCase& c = GetParam();
  auto board = Open(c.file);
  // A failed load is seen by the kind of the returned root, a shell, and not by a null pointer.
  // Stopping here keeps the look-ups below from running on a board without children.
  ASSERT_EQ(board->kind, kindControl) << ::testing::PrintToString(ErrorTexts());
  const bool older501 = c.version < 555;
  EXPECT_EQ(board->memo, "ボードのメモ");
  EXPECT_EQ(board->scriptData.script, "カウント = 1");
  EXPECT_EQ(board->scriptData.stringConsts, (std::vector<std::string>{"日本語", "ωmega"}));
  EXPECT_EQ(board->dataLines, std::vector<std::string>{"行1"});
  ASSERT_EQ(board->scriptData.variables.size(), 1u);
  EXPECT_EQ(board->scriptData.variables[0].name, "カウント");
  ASSERT_EQ(board->scriptRegistry.size(), 1u);
  EXPECT_EQ(board->scriptRegistry[0].first, "Alpha");
  EXPECT_EQ(board->GetPageName(0), "表紙");
  EXPECT_EQ(board->GetPageName(1), "終わり");

  // Below 610 the children are sorted by name; 501 to 554 also prefix names beginning with a digit.
  const std::string nine = older501 ? "_9Lives" : "9Lives";
  if (c.version < 610)
    EXPECT_EQ(ChildNames(*board), (std::vector<std::string>{nine, "Alpha", "Note~1", "Zeta"}));
  else
    EXPECT_EQ(ChildNames(*board), (std::vector<std::string>{"Zeta", "Alpha", "Note~1", nine}));

  TObj* zeta = board->FindChild("Zeta");
  TObj* alpha = board->FindChild("Alpha");
  TObj* note = board->FindChild("Note~1");
  // The part is looked up by its prefixed name for 501 to 554, which shows that the name look-up
  // follows the change and not just the name field.
  ASSERT_TRUE(zeta && alpha && note && board->FindChild(nine));
  EXPECT_EQ(zeta->text, "ワイド文字😀");
  EXPECT_EQ(zeta->memo, "秘密のメモ");
  EXPECT_EQ(board->FindChild(nine)->scriptData.script, "表示 = 1");
  // From 555 on a text part shows what its rich text renders; 501 to 554 keep the stored text.
  EXPECT_EQ(note->text, older501 ? "stored text" : "rendered text");

  // A page without placements can have a null list, so the list is tested before its second entry
  // is taken. The entry itself must exist: the index is not checked.
  const Placement* k = board->PageList(0) ? (*board->PageList(0))[1].get() : nullptr;
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->part, alpha);
  EXPECT_EQ(k->x, -5.0);
  EXPECT_EQ(k->y, 7.5);
  EXPECT_EQ(k->targetPage, 1);
  // Where the layout stores no page position, the field must read 0 and not take over bytes of
  // whatever comes next in the record.
  EXPECT_EQ(k->pagePos, c.keyframesWithPagePos ? 1.0 : 0.0);
  const Placement* last = (*board->PageList(1))[0].get();
  EXPECT_EQ(last->scaleY, 3.0);
  EXPECT_EQ(last->angle, 0.5);
  EXPECT_EQ(alpha->pageIndex, 1);

  // Documents of 501 to 554 are converted while loading, and their parts come out marked as
  // changed; from 555 on these parts start unmarked.
  const uint8_t flags = older501 ? cfAllChanged : 0;
  EXPECT_EQ(zeta->changeFlags, flags);
  EXPECT_EQ(alpha->changeFlags, flags);
  // No part may hear the hook for current documents. Searching backwards from position 0 is a test
  // for a prefix, and "loaded-old:" does not match "loaded:" because the seventh character
  // differs.
  for (const std::string& call : LoggedKindData::calls)
    EXPECT_EQ(call.rfind("loaded:", 0), std::string::npos);
  EXPECT_NE(std::find(LoggedKindData::calls.begin(), LoggedKindData::calls.end(),
                      "loaded-old:" + std::to_string(c.version) + ":Zeta"),
            LoggedKindData::calls.end());
}

TEST_P(OlderDocumentTest, AnimationSettingsOfOlderLayoutsAreConverted) {
  const OlderCase& c = GetParam();
  auto board = Open(c.file);
  ASSERT_EQ(board->kind, kindControl);
  // These references point into parts owned by the board, so the board must stay alive until the
  // last check.
  const AnimSettings& zeta = board->FindChild("Zeta")->anim;
  const AnimSettings& alpha = board->FindChild("Alpha")->anim;
  const AnimSettings& note = board->FindChild("Note~1")->anim;
  if (c.version >= 555) {  // stored as held
    EXPECT_EQ(zeta.dragFlags, 0xC1);
    EXPECT_EQ(zeta.mouseModes, 0x97);
    EXPECT_EQ(zeta.animMode, 0xFE);
    // The conversion for versions below 555 would turn a low byte of 0x85 into 0x0A: without bit 7
    // it is 5, and doubled it is 10. The upper bytes 0x000302 stay. The older cases are checked
    // for that result further down.
    EXPECT_EQ(alpha.defaultEffect, 0x00030285u);
    EXPECT_EQ(note.loopCount, 12);
    EXPECT_EQ(note.playDirection, -1);
    return;
  }
  // Both marker bits clear: mouse mode 7 becomes drag flag 4, parent mode 9 becomes 1.
  EXPECT_EQ(zeta.dragFlags, 0x54);
  // The parent mode sits in the high four bits and the mouse mode in the low four, so 0x10 is
  // parent mode 1 with mouse mode 0: the old mouse mode 7 has moved out into the drag flags.
  EXPECT_EQ(zeta.mouseModes, 0x10);
  EXPECT_EQ(zeta.loopCount, 4);
  EXPECT_EQ(zeta.animMode, 2);
  EXPECT_EQ(zeta.playDirection, 1);
  EXPECT_EQ(zeta.transitionTarget, -1.0);
  // Bit 7 alone: the low byte of the default effect doubles its low 7 bits.
  EXPECT_EQ(alpha.defaultEffect, 0x0003020Au);
  EXPECT_EQ(alpha.playDirection, 1);
  // Bit 6 alone: playing from the run flags, the playback state reset, 12 loops become endless.
  EXPECT_EQ(note.playing, 1);
  EXPECT_EQ(note.transitionState, 0);
  EXPECT_EQ(note.loopsLeft, 0);
  EXPECT_EQ(note.defaultEffect, 0u);
  EXPECT_EQ(note.loopCount, 0);
  EXPECT_EQ(note.playDirection, 1);
}

TEST_P(OlderDocumentTest, ScriptsAreCompiledAgainWithTheFixUpsOfTheVersion) {
  const OlderCase& c = GetParam();
  auto board = Open(c.file);
  ASSERT_EQ(board->kind, kindControl);
  // The list is built in the order the calls must be made, so the test also pins the sequence:
  // conversions run before the tree is compiled. Version 554 expects all four calls, 555 three,
  // 700 just the tree compilation and 979 none.
  std::vector<std::string> expected;
  // The part whose name got the underscore is compiled on its own, ahead of the conversions.
  // Version 555 keeps the name 9Lives and so has no such call.
  if (c.version < 555) expected.push_back("compile:_9Lives:run");
  if (c.version < 610) expected.push_back("convert-operators:Board");
  // The limit includes 610 itself, while the conversion of operators stops one version earlier.
  if (c.version <= 610) expected.push_back("convert-concat:Board:ask");
  if (c.version < 970) expected.push_back("compile-tree:Board:run");
  EXPECT_EQ(ScriptCalls(), expected);
}

// The cases sit on the edges of the layout families: 501 alone, 502 and 554 around the short
// placements, 555 and 979 as the first and last of the next family, with 530 and 700 inside.
const OlderCase kOlderCases[] = {
    {"older0501.bhn", 501, true},  {"older0502.bhn", 502, false}, {"older0530.bhn", 530, false},
    {"older0554.bhn", 554, false}, {"older0555.bhn", 555, true},  {"older0700.bhn", 700, true},
    {"older0979.bhn", 979, true},
};
INSTANTIATE_TEST_SUITE_P(Versions, OlderDocumentTest, ::testing::ValuesIn(kOlderCases),
                         [](const auto& info) { return "V" + std::to_string(info.param.version); });

TEST_F(LegacyTest, Version980ReadsUtf16AndScrambledTextsWithoutRecompiling) {
  auto board = Open("current0980.bhn");
  ASSERT_EQ(board->kind, kindControl);
  TObj* wide = board->FindChild("Wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->text, "ワイド😀");
  EXPECT_EQ(wide->memo, "古いメモ");
  // Comparing the whole log shows more than the one hook: neither loaded-old nor render was
  // called, so the text checked above is the stored one.
  EXPECT_EQ(LoggedKindData::calls, std::vector<std::string>{"loaded:Wide"});
  EXPECT_TRUE(ScriptCalls().empty());
}

// ---- versions below 501 ----

class LegacyDocumentTest : public LegacyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LegacyDocumentTest, OpensIntoTheTreeOfItsRecords) {
  auto board = Open(GetParam());
  ASSERT_EQ(board->kind, kindPicture) << ::testing::PrintToString(ErrorTexts());  // stored as kind 5
  EXPECT_EQ(board->name, "Board");
  EXPECT_EQ(board->memo, "ボードΩ");
  EXPECT_EQ(board->text, "表題");
  EXPECT_EQ(board->scriptData.script, "x = 1");
  EXPECT_EQ(board->width, 640);
  EXPECT_EQ(board->y, -10.0);  // settings size 40: y and angle change sign
  EXPECT_EQ(board->angle, -0.5);
  // The mask leaves room for other flags; just the bits of cfAllChanged must be set.
  EXPECT_EQ(board->changeFlags & cfAllChanged, cfAllChanged);
  EXPECT_EQ(board->pageAttributes.pageDurations, (std::vector<int32_t>{1500, 2500}));
  EXPECT_FALSE(board->pageAttributes.pageEffects);
  EXPECT_EQ(board->GetPageName(0), "表紙");
  EXPECT_EQ(board->GetPageName(1), "End");
  EXPECT_EQ(board->GetPageId(1), 1);

  const AnimSettings& a = board->anim;
  EXPECT_EQ(a.dispAnim, 1);
  EXPECT_EQ(a.autoZeroPage, 1);
  EXPECT_EQ(a.loopAnim, 0);
  EXPECT_EQ(a.stepAnim, 1);
  EXPECT_EQ(a.mouseModes, 3);  // mode 3 maps to 3; bit 3 is the drag flag
  EXPECT_EQ(a.dragFlags, 1);
  EXPECT_EQ(a.animMode, 2);
  EXPECT_EQ(a.loopCount, 3);
  EXPECT_EQ(a.mouseJumpPage, 1);
  EXPECT_EQ(a.pageTime, 2000);
  EXPECT_EQ(a.animMinWaitMs, 100);
  EXPECT_EQ(a.animMaxWaitMs, 900);
  EXPECT_EQ(a.defaultEffect, 0x040201u);
  EXPECT_EQ(a.animPos, 0.5);
  EXPECT_EQ(a.targetPage, -1);
  EXPECT_EQ(a.transitionTarget, -1.0);

  // Children come in the order of their first placement; the opener sorts them below 610.
  EXPECT_EQ(ChildNames(*board), (std::vector<std::string>{"Old", "Pen1", "Pic", "Shape", "Txt"}));
  TObj* pen = board->FindChild("Pen1");
  TObj* pic = board->FindChild("Pic");
  TObj* shape = board->FindChild("Shape");
  TObj* old = board->FindChild("Old");
  TObj* txt = board->FindChild("Txt");
  ASSERT_TRUE(pen && pic && shape && old && txt);
  EXPECT_EQ(pen->kind, kindPen);
  EXPECT_EQ(pic->kind, kindStoredPicture);         // 9
  EXPECT_EQ(shape->kind, kindPicture);             // 6
  EXPECT_EQ(shape->FindChild("Inner")->kind, 50);  // a "Lumetrixa" signature keeps 20, 30 and 50
  EXPECT_EQ(pen->memo, "秘密");
  EXPECT_TRUE(pen->relativeScale);

  // The same child named on two pages (in another case) was read once and placed twice.
  const PlacementList* first = board->PageList(0);
  const PlacementList* second = board->PageList(1);
  // The sizes are checked before the lists are indexed. Two and four placements make six for five
  // children, because Pen1 stands on both pages.
  ASSERT_TRUE(first && second && first->size() == 2 && second->size() == 4);
  EXPECT_EQ((*first)[0]->part, pen);
  EXPECT_EQ((*second)[0]->part, pen);
  const Placement& k = *(*first)[0];
  EXPECT_EQ(k.alpha, 128);  // the low 16 bits
  EXPECT_EQ(k.x, 5.0);
  EXPECT_EQ(k.y, -8.0);  // sub-version below 534: negated
  EXPECT_EQ(k.angle, -0.25);
  EXPECT_EQ(k.scaleX, 2.0);
  EXPECT_EQ(k.targetPage, 0);
  EXPECT_EQ(k.pagePos, 0.0);

  // Settings size 0: 44 bytes passed over, the block all 0.
  EXPECT_EQ(pen->y, -0.0);
  EXPECT_EQ(pen->anim.pageTime, 0);
  // A settings block of zeros does not leave these two fields at zero: the loop count comes out as
  // 1, and the animation mode 0 is moved up to 1.
  EXPECT_EQ(pen->anim.loopCount, 1);
  EXPECT_EQ(pen->anim.animMode, 1);
  EXPECT_EQ(pen->pageAttributes.pageDurations, std::vector<int32_t>{});
  // Size 32: a page time of 0 becomes 1000, the animation mode grows by 1, bytes 32 to 35 are 0.
  EXPECT_EQ(pic->anim.pageTime, 1000);
  EXPECT_EQ(pic->anim.animMode, 4);
  EXPECT_EQ(pic->anim.loopCount, 1);
  EXPECT_EQ(pic->anim.defaultEffect, 0u);
  EXPECT_EQ(pic->pageAttributes.pageDurations, std::vector<int32_t>{700});
  // Above 40 with sub-version 534: the area's text, y and angle kept, and the keyframes below as stored.
  EXPECT_EQ(shape->text, "形の文字");
  EXPECT_EQ(shape->y, 4.0);
  EXPECT_EQ(shape->angle, 0.1);
  // The list of the first page of Shape is used without a null test, so a load that lost the
  // placement of Inner would end the test here.
  const Placement& inner = *(*shape->PageList(0))[0];
  EXPECT_EQ(inner.y, 2.0);
  EXPECT_EQ(inner.angle, 0.3);
  // Size 20: passed over, the animation mode 0 becomes 1.
  EXPECT_EQ(shape->FindChild("Inner")->anim.animMode, 1);
  // Above 40 with another sub-version: the rest passed over, y negated, the block's mode kept.
  EXPECT_EQ(old->y, -3.0);
  // The counterpart of the smaller sizes, where mode 0 becomes 1: above 40 the stored mode is
  // already in the newer numbering and must not be moved up.
  EXPECT_EQ(old->anim.animMode, 0);
  // A sound part that was hidden clips to its parent and stays hidden.
  EXPECT_TRUE(old->hidden);
  EXPECT_TRUE(old->clipToParent);
  // Sub-version 533: the area's text, y negated; the page index is the page position truncated.
  EXPECT_EQ(txt->text, "新しい文字");
  EXPECT_EQ(txt->y, -6.0);
  EXPECT_EQ(txt->pageIndex, 1);

  // Connectors joined their parts after the tree was read, linked and connected where they overlap.
  ASSERT_EQ(pen->connectors.size(), 1u);
  ASSERT_EQ(pic->connectors.size(), 1u);
  const TConnector& c = *pen->connectors[0];
  EXPECT_EQ(c.owner, pen);
  EXPECT_EQ(c.radius, 10);
  EXPECT_EQ(c.kind, ckSnap);
  EXPECT_EQ(c.valueIndex, -1);
  EXPECT_EQ(c.number, 0);
  // The connection is a plain pointer to the connector that Pic owns. Comparing whole lists also
  // shows that there is exactly one link.
  EXPECT_EQ(c.connections, std::vector<TConnector*>{pic->connectors[0].get()});
  EXPECT_TRUE(board->connectors.empty());
  // The variables were passed over: the compiler builds them.
  EXPECT_TRUE(board->scriptData.variables.empty());
  // The tree is compiled once before the conversions and once again after them, as the second pass
  // must see the converted scripts. Both fixtures lie above version 200, so no conversion of
  // system variables is expected.
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"compile-tree:Board:run", "convert-operators:Board",
                                                     "convert-concat:Board:ask", "compile-tree:Board:run"}));
}

// The first ten characters, such as legacy0400, are the test name; the dot of the file extension
// is not allowed in GoogleTest names.
INSTANTIATE_TEST_SUITE_P(Versions, LegacyDocumentTest, ::testing::Values("legacy0400.bhn", "legacy0500.bhn"),
                         [](const auto& info) { return std::string(info.param).substr(0, 10); });

// ---- fix-ups at their version boundaries ----

struct FixUpCase {
  const char* name;
  const char* file;
  int version;
  // The complete list of script calls in their order, so a conversion that runs too often or at
  // the wrong place fails as well as one left out.
  std::vector<std::string> calls;
  bool sorted;
};

void PrintTo(const FixUpCase& c, std::ostream* os) { *os << c.name; }

class FixUpTest : public LegacyTest, public ::testing::WithParamInterface<FixUpCase> {};

TEST_P(FixUpTest, ConvertsAndSortsByVersion) {
  const FixUpCase& c = GetParam();
  // Only the signature's digits change and the records keep the layout of their file. A new case
  // must therefore pick a version whose layout matches its fixture, as 609 to 970 do with the file
  // of version 700.
  auto board = Open(c.file, c.version);
  ASSERT_NE(board->kind, kindShell);
  EXPECT_EQ(ScriptCalls(), c.calls);
  const std::vector<std::string> names = ChildNames(*board);
  // is_sorted compares bytes with case, while the opener's sort ignores case. Both agree here
  // because the child names in these fixtures begin with a digit or a capital letter; a lowercase
  // or underscore name could break the check.
  EXPECT_EQ(std::is_sorted(names.begin(), names.end()), c.sorted) << ::testing::PrintToString(names);
}

const std::string kTree = "compile-tree:Board:run";
const std::string kConcat = "convert-concat:Board:ask";
const std::string kOperators = "convert-operators:Board";

// Neighbouring cases show what each limit switches off: 201 drops the conversion of system
// variables, 610 drops the operators and the sorting, 969 no longer converts concatenations, and
// 970 stops compiling the tree.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FixUpTest,
    ::testing::Values(FixUpCase{"Legacy200",
                                "legacy0400.bhn",
                                200,
                                {kTree, "convert-sysvars:Board", kOperators, kConcat, kTree},
                                true},
                      FixUpCase{
                          "Legacy201", "legacy0400.bhn", 201, {kTree, kOperators, kConcat, kTree}, true},
                      FixUpCase{"Older609", "older0700.bhn", 609, {kOperators, kConcat, kTree}, true},
                      FixUpCase{"Older610", "older0700.bhn", 610, {kConcat, kTree}, false},
                      FixUpCase{"Older969", "older0700.bhn", 969, {kTree}, false},
                      FixUpCase{"Older970", "older0700.bhn", 970, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LegacyTest, PlayerOpensOnlyVersionsFrom555) {
  // Set in the test body, after the fixture is built, and taken back by the destructor of
  // LegacyTest.
  ModeFlags().player = true;
  EXPECT_EQ(Open("legacy0500.bhn")->kind, kindShell);
  EXPECT_EQ(Open("older0554.bhn")->kind, kindShell);
  EXPECT_EQ(Open("older0555.bhn")->kind, kindControl);
}

// ---- damaged records of versions 501 to 979 ----

// A board whose root "Board" has one child record (number 1) placed on its page; the arguments change
// what the child's record holds. 44-byte placements for 502 to 554.
std::vector<uint8_t> BoardWithChild(int version, const std::string& childName, double childPagePos,
                                    const std::vector<uint8_t>& equationBytes, int32_t equations,
                                    uint8_t childMouseModes = 0) {
  std::vector<uint8_t> childHeader = HeaderBytes({.kind = kindControl, .pagePos = childPagePos});
  // The count of equations is an int32 at byte 96 of the header. With 1 the reader takes
  // equationBytes as the equation that follows the two texts, so the count and the bytes must be
  // changed together.
  std::memcpy(childHeader.data() + 96, &equations, 4);
  std::vector<uint8_t> rootHeader = HeaderBytes({});
  const int32_t one = 1;
  std::memcpy(rootHeader.data() + 104, &one, 4);
  HandBytes b;
  b.I32(2).Text("Board").Text("").Raw(rootHeader).Text("").Text("").Zeros(48).I32(0);
  b.I32(1).Text(childName).Text("").Raw(childHeader).Text("").Text("").Raw(equationBytes);
  // The child's settings block has 5 + 1 + 42 = 48 bytes, the same length as the root's block of
  // zeros, with the mouse modes in byte 5.
  b.Zeros(5).U8(childMouseModes).Zeros(42).I32(0);
  b.Text("0\t").I32(0);
  b.Text("0\tpage").I32(1).I32(1).Put<int16_t>(255).Put<int16_t>(0).Zeros(8 * 5);
  // A placement has 2 + 2 + 5 * 8 = 44 bytes after its part number, and this page position makes
  // it 52. With the wrong choice for a version the reader would be 8 bytes off for the rest of the
  // tree.
  if (version <= 501 || version >= 555) b.F64(0);
  b.I32(0);
  return b.bytes;
}

struct OlderDamageCase {
  const char* name;
  int version;
  std::string childName;
  // The child has a single page, so 0 is in range and 1 is the first value outside it.
  double childPagePos;
  bool badEquation;
  const char* error;  // none: opens
};

void PrintTo(const OlderDamageCase& c, std::ostream* os) { *os << c.name; }

class OlderDamageTest : public LegacyTest, public ::testing::WithParamInterface<OlderDamageCase> {};

TEST_P(OlderDamageTest, GivesTheNumberedErrorOfItsReader) {
  const OlderDamageCase& c = GetParam();
  HandBytes equation;
  if (c.badEquation) equation.I32(0).I32(-1);  // a negative count of variable references
  // badEquation is passed as the equation count too: true becomes 1 and false 0, in step with the
  // bytes, which stay empty for an intact record.
  auto board = OpenTree(BoardWithChild(c.version, c.childName, c.childPagePos, equation.bytes, c.badEquation),
                        c.version);
  if (c.error == nullptr) {
    EXPECT_NE(board->kind, kindShell);
    EXPECT_TRUE(ui.boxes.empty());
    return;
  }
  EXPECT_EQ(board->kind, kindShell);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // Compares just the first line of the message, up to the carriage return; what follows it is
  // left open. In a text without one, find gives npos and the whole text is compared.
  EXPECT_EQ(ui.boxes[0].text.substr(0, ui.boxes[0].text.find('\r')),
            std::string("部品が正しく読み込めません。") + c.error);
}

// The same damage has its own number in each reader: a star name gives #5 at 700 but #9 at 501 and
// 530, and a page position outside gives #7 or #10. A failing equation stops the load at 700 and
// is passed over at 530.
INSTANTIATE_TEST_SUITE_P(
    Readers, OlderDamageTest,
    ::testing::Values(OlderDamageCase{"StarName700", 700, "*C", 0, false, "#5"},
                      OlderDamageCase{"Opens700", 700, "C", 0, false, nullptr},
                      OlderDamageCase{"FailingEquation700", 700, "C", 0, true, "#6"},
                      OlderDamageCase{"PagePosOutside700", 700, "C", 1, false, "#7"},
                      OlderDamageCase{"StarName530", 530, "*C", 0, false, "#9"},
                      OlderDamageCase{"FailingEquationGoesOn530", 530, "C", 0, true, nullptr},
                      OlderDamageCase{"PagePosOutside530", 530, "C", 1, false, "#10"},
                      OlderDamageCase{"StarName501", 501, "*C", 0, false, "#9"},
                      OlderDamageCase{"TildeNameKept700", 700, "C~1", 0, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LegacyTest, OldMouseParentModesOfTheGrandparentPageAreDroppedWithAWarning) {
  for (uint8_t parentMode : {7, 8, 10, 11}) {
    ui.boxes.clear();
    // Parent mode 10 is stored as 0xA0, which loses bit 7 and reads as 0x20, mode 2. Parent mode 8
    // is 0x80, below 0x90, and stays 8.
    auto board = OpenTree(BoardWithChild(530, "C", 0, {}, 0, static_cast<uint8_t>(parentMode << 4)), 530);
    ASSERT_EQ(board->kind, kindControl) << int{parentMode};
    ASSERT_EQ(ui.boxes.size(), 1u) << int{parentMode};
    EXPECT_EQ(ui.boxes[0].text, "C の親の親ﾍﾟｰｼﾞに対する操作は削除されました。");
    // The mode stays; a byte of 0x90 or more then loses bit 7.
    EXPECT_EQ(board->FindChild("C")->anim.mouseModes >> 4, parentMode >= 9 ? parentMode - 8 : parentMode);
  }
  ui.boxes.clear();
  // Parent mode 9 lies between the dropped modes 8 and 10 but is a valid old value, so it is
  // converted without a warning.
  auto board = OpenTree(BoardWithChild(530, "C", 0, {}, 0, 0x96), 530);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(board->FindChild("C")->anim.mouseModes, 0x10);  // parent mode 9 becomes 1, mode 6 a drag flag
  EXPECT_EQ(board->FindChild("C")->anim.dragFlags, 0x41);
}

// ---- legacy records built by hand ----

// A settings area: the int32 size `n`, then `bytes` zero bytes.
std::vector<uint8_t> Area(int32_t n, size_t bytes) {
  HandBytes b;
  b.I32(n).Zeros(bytes);
  return b.bytes;
}

// One legacy record in the layout of a "Lumetrixa" signature unless `otherLayout`: the fields a case
// changes. At most the first page is stored.
struct LegacyFields {
  // The defaults make up a record that loads: one page, no connectors, no variables and a settings
  // area of size 0. Each case then changes just the field it is about.
  uint8_t kind = kindPen;
  std::string name = "P";
  uint8_t flags = 0;
  double pagePos = 0;
  int32_t connectorCount = 0;
  std::vector<uint8_t> variables = {0, 0, 0, 0};  // int32 count and the entries
  std::vector<uint8_t> area = Area(0, 44);
  // This number is written as given and need not fit the pages that follow. A count of 2 with its
  // single stored page makes the reader run past the end.
  int32_t pageCount = 1;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> children{};  // placed on the first page
  bool otherLayout = false;
};

std::vector<uint8_t> LegacyRecord(const LegacyFields& f) {
  HandBytes b;
  b.U8(f.kind).U8(0).Text(f.name).Text("memo").U8(f.flags);
  // The older layout has four more bytes behind the flag byte, but just when bit 0 is set. Leaving
  // them out would shift each field after them.
  if (f.otherLayout && (f.flags & 1)) b.I32(-1);
  b.U8(0).U8(0).I32(10).I32(20).F64(1.0).F64(2.0).I32(0).I32(255).F64(1).F64(1).F64(0).F64(f.pagePos).Text(
      "");
  b.I32(f.connectorCount);
  for (int32_t i = 0; i < f.connectorCount; ++i) b.Text("k").F64(0).F64(0).I32(5).U8(0).U8(0);
  b.Raw(f.variables).Raw(f.area).I32(f.pageCount);
  if (f.pageCount > 0) {
    b.Text("page").Zeros(24).I32(static_cast<int32_t>(f.children.size()));
    for (const auto& [name, record] : f.children) {
      b.Text(name);
      // The older placement has x and y first, the alpha 77 after them and a single byte at the
      // end, 49 bytes in all. The other one begins with the alpha and ends with the page position,
      // 52 bytes.
      if (f.otherLayout)
        b.F64(3).F64(4).I32(0).I32(77).F64(1).F64(1).F64(0).U8(0);
      else
        b.I32(77).F64(3).F64(4).F64(1).F64(1).F64(0).F64(0);
      // The child's record stands directly behind its placement, so records nest to any depth and
      // a damaged child is met in the middle of its parent.
      b.Raw(record);
    }
  }
  return b.bytes;
}

class LegacyRecordTest : public LegacyTest {
 protected:
  // Reads `bytes` as a legacy record into a new root whose container carries `signature`.
  bool Read(const std::vector<uint8_t>& bytes, const char* signature = "Lumetrixa 020400") {
    board = NewDocument();
    // The signature decides the layout and the renumbering of kinds. The copy takes 16 bytes, so
    // each signature passed in must have at least that many characters.
    std::memcpy(board->container->header.signature, signature, 16);
    MemorySource source(bytes);
    ByteReader in(source);
    // Connectors of an earlier call name a part of the board that was just replaced as their
    // owner, so they must not be carried over into this one.
    connectors.clear();
    return LoadLegacyObject(*board, in, connectors);
  }
  std::unique_ptr<TObj> board;
  // Declared after the board and so destroyed before it, while the parts that the connectors name
  // as owners still exist.
  LegacyConnectors connectors;
};

TEST_F(LegacyRecordTest, KindsOfTheEarliestSignaturesAreRenumbered) {
  struct Case {
    const char* signature;
    uint8_t stored, read;
  } cases[] = {{"LQ2_Beta_0619___", 20, kindPicture},
               {"LQ2_Beta_0619___", 30, kindPen},
               {"LQ2_Beta_0619___", 50, kindFigure},
               {"LQ2_Beta_0626___", 20, 20},
               {"LQ0200A_0XXXXXXX", 30, 30},
               {"Lumetrixa 020315", 50, 50},
               {"LQ2_Beta_0626___", 9, kindStoredPicture},
               {"LQ2_Beta_0619___", 5, kindPicture},
               {"Lumetrixa 020400", 6, kindPicture}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Read(LegacyRecord({.kind = c.stored}), c.signature)) << c.signature;
    EXPECT_EQ(board->kind, c.read) << c.signature << " " << int{c.stored};
  }
}

TEST_F(LegacyRecordTest, OtherSignaturesStoreTheOlderFlagAndPlacementLayout) {
  // The child is built in the newer layout although its parent uses the older one. Both give the
  // same bytes here, since its flag bit 0 is clear and it has no children.
  const std::vector<uint8_t> child = LegacyRecord({.name = "C"});
  ASSERT_TRUE(
      Read(LegacyRecord({.flags = 1, .children = {{"C", child}}, .otherLayout = true}), "LQ2_Beta_0626___"));
  ASSERT_EQ(board->children.size(), 1u);
  const Placement& k = *(*board->PageList(0))[0];
  EXPECT_EQ(k.alpha, 77);
  EXPECT_EQ(k.x, 3.0);
  EXPECT_EQ(k.y, -4.0);
  EXPECT_TRUE(board->relativeScale);
}

TEST_F(LegacyRecordTest, ConnectorsAreHandedToTheCaller) {
  ASSERT_TRUE(Read(LegacyRecord({.connectorCount = 2})));
  ASSERT_EQ(connectors.size(), 2u);
  EXPECT_EQ(connectors[0].first, "k");
  EXPECT_EQ(connectors[0].second->owner, board.get());
  EXPECT_EQ(connectors[0].second->radius, 5);
  // Reading a record hands its connectors out and attaches none of them; joining them to parts is
  // a later step, done when the whole tree is there.
  EXPECT_TRUE(board->connectors.empty());
}

// 10000 is the largest accepted count; the damage cases try 10001.
TEST_F(LegacyRecordTest, TenThousandConnectorsAreRead) {
  EXPECT_TRUE(Read(LegacyRecord({.connectorCount = 10000})));
  EXPECT_EQ(connectors.size(), 10000u);
}

// A legacy variable entry with a value: name, type, mark -2, dimensions, then `payload`.
std::vector<uint8_t> Variables(uint8_t type, std::vector<int16_t> dims, const std::vector<uint8_t>& payload) {
  HandBytes b;
  b.I32(1).Text("v").U8(type).U8(0).Put<int16_t>(-2);
  // Four dimensions of 32767 multiply to about 1.15e18 elements, far more than 32 bits can count,
  // so a size computed in too narrow a type could wrap to a small number and pass.
  for (int16_t d : dims) b.Put(d);
  b.Raw(payload);
  return b.bytes;
}

struct LegacyDamageCase {
  const char* name;
  LegacyFields fields;
  const char* error;  // none: fails without a message
};

void PrintTo(const LegacyDamageCase& c, std::ostream* os) { *os << c.name; }

class LegacyDamageTest : public LegacyRecordTest, public ::testing::WithParamInterface<LegacyDamageCase> {};

TEST_P(LegacyDamageTest, FailsWithItsNumberedErrorOrQuietly) {
  const LegacyDamageCase& c = GetParam();
  EXPECT_FALSE(Read(LegacyRecord(c.fields)));
  if (c.error == nullptr) {
    EXPECT_TRUE(ui.boxes.empty()) << ::testing::PrintToString(ErrorTexts());
    return;
  }
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text.substr(0, ui.boxes[0].text.find('\r')),
            std::string("部品が正しく読み込めません。") + c.error);
}

// The placement names the child C, and just the record's own name has the star. Error #13
// therefore shows that a nested record goes through the same name check as the root.
const std::vector<uint8_t> kStarChild = LegacyRecord({.name = "*C"});

// The limits are met from both sides: with one page a position must be at least 0 and below 1, so
// -0.5 and 1 both give #15, and page counts of 0 and -3 both give #14. The cases without a number
// must fail without opening a box.
INSTANTIATE_TEST_SUITE_P(
    Records, LegacyDamageTest,
    ::testing::Values(LegacyDamageCase{"StarName", {.name = "*P"}, "#13"},
                      LegacyDamageCase{"NoPages", {.pageCount = 0}, "#14"},
                      LegacyDamageCase{"NegativePageCount", {.pageCount = -3}, "#14"},
                      LegacyDamageCase{"PagePosAtPageCount", {.pagePos = 1}, "#15"},
                      LegacyDamageCase{"NegativePagePos", {.pagePos = -0.5}, "#15"},
                      LegacyDamageCase{"ChildWithStarName", {.children = {{"C", kStarChild}}}, "#13"},
                      LegacyDamageCase{"EmptyName", {.name = ""}, nullptr},
                      LegacyDamageCase{"EmptyChildName", {.children = {{"", {}}}}, nullptr},
                      LegacyDamageCase{"TenThousandAndOneConnectors", {.connectorCount = 10001}, nullptr},
                      LegacyDamageCase{"NegativeSettingsSize", {.area = Area(-1, 44)}, nullptr},
                      LegacyDamageCase{"SettingsSize43StepsBack", {.area = Area(43, 44)}, nullptr},
                      LegacyDamageCase{"VariableOfUnknownElementSize",
                                       {.variables = Variables(3, {1, 1, 1, 1}, {0, 0, 0, 0})},
                                       nullptr},
                      LegacyDamageCase{"VariableLargerThanTheRecord",
                                       {.variables = Variables(0, {32767, 32767, 32767, 32767}, {})},
                                       nullptr},
                      LegacyDamageCase{"PagesBeyondTheRecord", {.pageCount = 2}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LegacyRecordTest, SettingsAreaOfSize44WithAnotherSubVersionIsRead) {
  HandBytes area;
  // 40 zero bytes and the int32 sub-version 7 make up the announced 44 bytes. A sub-version unlike
  // 533 and 534 is no error: the rest is passed over.
  area.I32(44).Zeros(40).I32(7);
  EXPECT_TRUE(Read(LegacyRecord({.area = area.bytes})));
}

}  // namespace
}  // namespace quillory::legacyload_test
