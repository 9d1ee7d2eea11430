// Construction, unique names, renaming, paths, look-ups and the small tree queries of the part tree.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory {
namespace {

struct NameCase {
  std::vector<std::string> siblings;
  std::string wanted;
  bool keepSpelling;
  std::string expected;
};

class UniqueName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UniqueName, PicksTheSmallestFreeNumberOfTheBase) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  for (const auto& s : GetParam().siblings) TObj::CreateChild(*root, s, kindShell, -1)->name = s;
  TObj* part = TObj::CreateChild(*root, "", kindShell, -1);
  EXPECT_EQ(part->MakeUniqueName(GetParam().wanted, GetParam().keepSpelling), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueName,
    ::testing::Values(NameCase{{}, "Part", false, "Part"},
                      NameCase{{"Part", "Part1", "Part3"}, "Part", false, "Part2"},
                      NameCase{{"Part07"}, "Part07", false, "Part"},
                      NameCase{{"Part", "Part07"}, "Part07", false, "Part1"},
                      NameCase{{"Part5"}, "Part05", true, "Part05"},
                      NameCase{{"Part5"}, "Part5", true, "Part"}, NameCase{{"Other"}, "Part", false, "Part"},
                      NameCase{{"Part"}, "Part12345", false, "Part12345"}, NameCase{{"_0"}, "", false, "_1"},
                      NameCase{{}, "3D", false, "_3D"}, NameCase{{}, "a.b c", false, "abc"}));

TEST(UniqueNameFull, AllNumbersTakenGivesBase10001AndNeverAnExistingName) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  TObj::CreateChild(*root, "Part", kindShell, -1)->name = "Part";
  for (int i = 1; i <= 9999; ++i)
    TObj::CreateChild(*root, "", kindShell, -1)->name = "Part" + std::to_string(i);
  TObj* part = TObj::CreateChild(*root, "", kindShell, -1);
  EXPECT_EQ(part->MakeUniqueName("Part", false), "Part10001");
  TObj::CreateChild(*root, "", kindShell, -1)->name = "Part10001";
  EXPECT_EQ(part->MakeUniqueName("Part", false), "Part10002");
}

TEST(Construction, ChildIsPlacedTopmostOnTheParentsCurrentPageAndSorted) {
  testing::RecordingServices services;
  auto root = TObj::CreateRoot("Board", kindControl);
  root->InsertPage(1, "second", -1);
  root->pageIndex = 1;
  TObj* b = TObj::CreateChild(*root, "B", kindControl, -1);
  TObj* a = TObj::CreateChild(*root, "A", kindControl, 0x8000);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].get(), a);
  EXPECT_EQ(root->PageList(1)->back()->part, a);
  EXPECT_EQ(b->GetZIndex(-1), 0);
  EXPECT_TRUE(a->IsTopmost());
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
  EXPECT_EQ(root->pages[0].placements, nullptr);
  EXPECT_EQ(services.log.Starting({"part-deleted"}),
            (std::vector<std::string>{"part-deleted:A", "part-deleted:Inner"}));
}

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    a = TObj::CreateChild(*root, "A", kindControl, -1);
    b = TObj::CreateChild(*a, "B", kindControl, -1);
    c = TObj::CreateChild(*root, "C", kindText, -1);
  }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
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
  EXPECT_EQ(b->GetRelativePath(c), "A/B");
  EXPECT_EQ(b->GetRelativePathPrefix(a), "B/");
  EXPECT_EQ(b->GetRelativePathPrefix(c), "Board/A/B/");
  EXPECT_EQ(b->GetRelativePathPrefix(b), "");
}

TEST_F(Tree, LookUps) {
  struct Case {
    const char* how;
    std::string path;
    TObj* expected;
  };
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
    TObj* got = how == "child"  ? root->FindChild(k.path)
                : how == "path" ? root->FindByPath(k.path)
                : how == "self" ? root->FindByPathOrSelf(k.path)
                                : root->FindByFullPath(k.path);
    EXPECT_EQ(got, k.expected) << k.how << " " << k.path;
  }
}

TEST_F(Tree, TreeQueries) {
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
  testing::BindAllEvents(*a);
  a->changeFlags = 0;
  services.log.Clear();
  EXPECT_EQ(a->RenameObject("Z", false), RenameResult::Renamed);
  EXPECT_EQ(root->children.back().get(), a);
  EXPECT_EQ(b->GetFullPath(), "Board/Z/B");
  EXPECT_EQ(
      services.log.Starting({"compile", "refresh", "recompile", "event"}),
      (std::vector<std::string>{"compile-tree:Z", "refresh:Z", "recompile-dependants:Z", "event:Z:13"}));
  EXPECT_EQ(a->changeFlags, 0x73);
  EXPECT_EQ(a->RenameObject("Z", false), RenameResult::Renamed);
  EXPECT_EQ(a->RenameObject("", true), RenameResult::EmptyName);
  EXPECT_EQ(a->name, "Z");
}

TEST_F(Tree, RenameToAStarNameLeavesScripting) {
  services.log.Clear();
  EXPECT_EQ(a->RenameObject("*Hidden", true), RenameResult::Renamed);
  EXPECT_EQ(
      services.log.Starting({"clear-errors", "detach", "refresh", "compile"}),
      (std::vector<std::string>{"clear-errors:*Hidden:deep", "detach:*Hidden", "refresh-tree:*Hidden"}));
}

TEST_F(Tree, RenameKeepsSpellingUnlessTheExactNameIsTaken) {
  TObj* p5 = TObj::CreateChild(*root, "Part5", kindControl, -1);
  TObj* q = TObj::CreateChild(*root, "Q", kindControl, -1);
  q->RenameObject("Part05", false);
  EXPECT_EQ(q->name, "Part05");
  q->RenameObject("Part5", false);
  EXPECT_EQ(q->name, "Part");
  EXPECT_EQ(p5->GetNameNumber(), 5);
  EXPECT_EQ(q->GetNameNumber(), 0);
}

TEST_F(Tree, HintText) {
  root->InsertPage(1, "", -1);
  for (int i = 0; i < 3; ++i) root->InsertPage(1, "", -1);
  a->pagePos = 2.37;
  a->InsertPage(1, "", -1);
  a->InsertPage(1, "", -1);
  a->InsertPage(1, "", -1);
  a->InsertPage(1, "", -1);
  a->memo = "  note ";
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
    h.create = [](TObj&) { return std::make_unique<KindData>(); };
    const KindHandlers previous = RegisterKind(c.kind, h);
    TObj* part = TObj::CreateChild(*root, "K", c.kind, -1);
    EXPECT_EQ(part->GetKindName(), c.name) << int(c.kind);
    EXPECT_EQ(part->HasImagePages(), c.imagePages) << int(c.kind);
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
  c->variables.push_back(VariableEntry{"v", 0x4 << 20, "", nullptr, other.get()});
  c->variables.push_back(VariableEntry{"v", 0x1 << 20, "", OwnedValue(number), nullptr});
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
  services.render.items = {{lower, 0, 50},  {c, 30, 0},    {a, 0, 0},
                           {table, 0, 100}, {left, 10, 0}, {label, 5, 101}};
  EXPECT_EQ(root->CollectPageText(), u"left\r\nright\r\nbelow\r\nsum  : 42\r\n");
  RegisterKind(kindTable, previous);
}

}  // namespace
}  // namespace quillory
