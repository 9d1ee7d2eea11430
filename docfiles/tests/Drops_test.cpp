// Board command 11 on what was dropped: every item kind, presentation and settings files, shortcuts,
// the panel's decision, the panel's result (modes 122, 106, 130, cancel), drops on a page of the page
// list, and the collection of a shell drop.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Dropboard.h"
#include "media/Services.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Shelllink.h"
#include "render/Ink.h"

namespace quillory::drops_test {
namespace {

using testing::Dropboard;
using testing::kDarkGrey;
using testing::kMidGrey;

// An execution part's kind data as the stand-in loader fills it.
struct LinkProbe final : KindData {
  std::string address, label;
};

// Base of the drop tests: adds the text kind to the board and replaces the loader of execution
// parts with one that notes what it was given, so link parts can be checked without a real loader.
class DropTest : public ::testing::Test, public Dropboard {
 protected:
  DropTest() {
    RegisterTextKind();
    KindHandlers link;
    link.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<LinkProbe>(); };
    // Returns true so that the link counts as loaded, whatever the address is.
    link.LoadFile = [](KindData& d, const std::string& address, const std::string& label) {
      static_cast<LinkProbe&>(d).address = address;
      static_cast<LinkProbe&>(d).label = label;
      return true;
    };
    previousLink_ = RegisterKind(kindExecution, link);
  }
  // The handlers are registered outside the fixture and must not stay behind for later tests.
  ~DropTest() override { RegisterKind(kindExecution, previousLink_); }

  // Fills the pending list and opens it directly. The route through TakeDroppedFiles would only
  // post a command, which nothing in these tests carries out.
  void Drop(std::vector<std::string> list) {
    Drops().PendingDropList = std::move(list);
    OpenDroppedFiles(DropForm::Board);
  }

 private:
  KindHandlers previousLink_;
};

// --- Every item kind: the part the panel shows ---

struct ItemCase {
  const char* name;
  // The item as it stands in the drop list. "*1" is followed by a link address, "*2" by plain text
  // and "*3" by a title; a bare "*2" refers to the bitmap held in DropBitmap.
  std::string entry;
  // Goes into DropLinkLabel before the drop; if empty, the part gets a default name.
  std::string label;
  bool bitmap;
  std::string partName;
  uint8_t kind;
  std::string content;  // the text of a text part, the address of a link part
};

class DropItemTest : public DropTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(DropItemTest, ThePanelShowsThePartBuiltForTheItem) {
  const ItemCase& c = GetParam();
  if (c.bitmap) {
    Drops().DropBitmap = std::make_unique<TImg>(3, 2);
    // The top byte is alpha, so 0x00123456 is fully transparent.
    Drops().DropBitmap->Fill(0x00123456);  // transparent as it comes
  }
  Drops().DropLinkLabel = c.label;
  TObj* shown = nullptr;
  std::vector<std::string> linked;  // what the link part shown was set up with
  // Runs while the panel is open. The link's data is copied into a string there, so the later
  // check does not depend on the shown part still existing. Parts of other kinds fail the cast and
  // add nothing.
  engine.onShow = [&](const DropPanelRequest& request) {
    if (const auto* probe = dynamic_cast<LinkProbe*>(request.part->kindData.get()))
      linked.push_back(probe->address + "|" + probe->label);
  };
  engine.result = 0;
  Drop({c.entry});
  ASSERT_EQ(engine.shownNames, std::vector<std::string>{c.partName});
  // The list and the insert mode must both be back at rest, or the next drop would start with
  // leftovers.
  EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{});
  EXPECT_EQ(Drops().PendingInsertMode, -1);
  // Result 0 inserted it with mode 0 onto the board (the names sort the children).
  for (const auto& child : board->children)
    if (child->name == c.partName) shown = child.get();
  ASSERT_NE(shown, nullptr) << ::testing::PrintToString(ChildNames());
  // An inserted picture may have either of two kinds, so a stored picture is counted as a picture.
  EXPECT_EQ(shown->kind == kindStoredPicture ? static_cast<uint8_t>(kindPicture) : shown->kind, c.kind);
  if (c.kind == kindText) {
    EXPECT_EQ(shown->text, c.content);
  }
  if (c.kind == kindExecution) {
    EXPECT_EQ(linked, std::vector<std::string>{c.content + "|" + c.label});
  }
  if (c.bitmap) {
    EXPECT_EQ(shown->width, 3);
    EXPECT_EQ(shown->height, 2);
    // The colour is kept and alpha becomes 255: 0x00123456 turns into 0xFF123456, so a bitmap
    // without usable alpha is still visible.
    EXPECT_EQ(PixelOf(*shown, 0, 0), 0xFF123456u);
  }
}

// A label wins over the default name: the bitmap is called "Photo" with one and "Image" without,
// the link "Example" or "Link". Text parts are called "Text" and hold what follows the
// two-character prefix.
INSTANTIATE_TEST_SUITE_P(
    Items, DropItemTest,
    ::testing::Values(ItemCase{"Bitmap", "*2", "", true, "Image", kindPicture, ""},
                      ItemCase{"BitmapWithTitle", "*2", "Photo", true, "Photo", kindPicture, ""},
                      ItemCase{"LinkWithTitle", "*1http://example.org/page", "Example", false, "Example",
                               kindExecution, "http://example.org/page"},
                      ItemCase{"LinkWithoutTitle", "*1http://example.org/page", "", false, "Link",
                               kindExecution, "http://example.org/page"},
                      ItemCase{"PlainText", "*2two words", "", false, "Text", kindText, "two words"},
                      ItemCase{"Title", "*3Group name", "", false, "Text", kindText, "Group name"}),
    [](const auto& info) { return info.param.name; });

// A bitmap is waiting, but a bare "*3" does not ask for it. Nothing is built, and the bitmap is
// still released so that it cannot turn up in a later drop.
TEST_F(DropTest, AnObjectWithAnotherNumberBuildsNothing) {
  Drops().DropBitmap = std::make_unique<TImg>(3, 2);
  Drop({"*3"});
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_TRUE(ChildNames().empty());
  EXPECT_EQ(Drops().DropBitmap, nullptr);
}

// --- Presentation and settings files ---

TEST_F(DropTest, APresentationAmongTheFilesShowsTheBoardOverItAndInsertsNothing) {
  // The presentation stands between two loadable pictures, which shows that it is found at any
  // place in the list and that the pictures around it are left alone. Its file is never created;
  // the path is enough.
  const std::vector<std::string> list = {PictureFile("first.png"), dir / "talk.pptx",
                                         PictureFile("last.png")};
  // Starts on page 0 so that the move to page 1 can be seen.
  board->SetPagePos(0);
  Drop(list);
  EXPECT_EQ(engine.PresentationFile, dir / "talk.pptx");
  EXPECT_EQ(board->pageIndex, 1);
  EXPECT_EQ(services.log.Starting({"post:"}), std::vector<std::string>{"post:64:none:2"});
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_TRUE(ChildNames().empty());
  EXPECT_EQ(Drops().PendingDropList, list);  // kept until the next drop
}

TEST_F(DropTest, ASettingsFileLoadsTheSettingsAndOpensTheDialog) {
  const std::string krs = dir / "preset.krs";
  std::filesystem::copy_file(std::string(QUILLORY_FIXTURES) + "/settings/current_20110831.krs", krs);
  // Zero before the drop, so a positive count can only come from the loaded file.
  engine.Settings.ButtonCount = 0;
  // The settings file comes second, yet it decides the whole drop: the picture before it is not
  // inserted. Unlike with a presentation, the list is emptied.
  Drop({PictureFile("picture.png"), krs});
  EXPECT_GT(engine.Settings.ButtonCount, 0);
  EXPECT_EQ(dialogs.calls, std::vector<std::string>{"settings"});
  EXPECT_TRUE(Drops().PendingDropList.empty());
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_TRUE(ChildNames().empty());
}

TEST_F(DropTest, AShortcutToAPictureShowsItsLinkPartAndInsertsThePictureWithAMode) {
  const std::string target = PictureFile("target.png");
  const std::string lnk = dir / "target.lnk";
  // A desktop link file read through the shortcut reader, under the name a shortcut carries.
  platform::ShellLink link;
  link.target = target;
  ASSERT_TRUE(platform::WriteDesktopLink(link, lnk));
  // With an insert mode as the answer, the picture behind the shortcut goes onto the board; the
  // link part was only what the panel showed. Both are called "target", so the kind check at the
  // end tells them apart.
  engine.result = kInsertAsChild;
  Drop({lnk});
  EXPECT_EQ(engine.shownKinds, std::vector<uint8_t>{kindExecution});  // the link part
  ASSERT_EQ(ChildNames(), std::vector<std::string>{"target"});
  EXPECT_TRUE(IsPictureKind(board->children[0]->kind));
}

// --- The panel's decision ---

struct DecisionCase {
  const char* name;
  // Bit 0x20 of OptionWord2, which asks for the panel on a drop.
  bool settingShowsPanel;
  bool fromFile;  // a dropped picture file; else a part dragged on the board
  // The part "Piece" is active and the pointer is over it; otherwise it is neither.
  bool ontoActivePart;
  // A panel is already open when the drop arrives.
  bool panelShowing;
  bool shown;
  // In name order, not in order of insertion: "photo" comes before "Piece" although it was added
  // later.
  std::vector<std::string> children;  // after the panel answered "nothing" (0)
};

class DropDecisionTest : public DropTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DropDecisionTest, ShowsThePanelOrDecidesAlone) {
  const DecisionCase& c = GetParam();
  engine.Settings.OptionWord2 = c.settingShowsPanel ? 0x20 : 0;
  engine.showing = c.panelShowing;
  engine.result = 0;
  TObj* piece = AddPicture(board.get(), "Piece", 20, 20, kMidGrey);
  if (c.ontoActivePart) {
    // Both conditions are set together: the drop counts as onto the active part when that part
    // lies under the pointer.
    services.run.active = piece;
    shell.pointer = {64, 48};  // the middle of the board, where the piece lies
  } else {
    shell.pointer = {10, 10};
  }
  if (c.fromFile) {
    Drops().PendingDropList = {PictureFile("photo.png")};
  } else {
    Drops().DropSourcePart = AddPicture(board.get(), "Dragged", 10, 10, kDarkGrey);
  }
  OpenDroppedFiles(DropForm::Board);
  EXPECT_EQ(engine.shown.size(), c.shown ? 1u : 0u);
  EXPECT_EQ(ChildNames(), c.children);
}

// A file asks for the panel if the setting is on or if it lands on the active part; otherwise it
// goes in at once. While a panel is open the drop is ignored. A part dragged on the board is
// merely selected, except over the active part: there the panel opens, and the answer 0 inserts a
// copy, "Dragged1", beside the original.
INSTANTIATE_TEST_SUITE_P(
    Decisions, DropDecisionTest,
    ::testing::Values(
        DecisionCase{"FileShowsThePanel", true, true, false, false, true, {"photo", "Piece"}},
        DecisionCase{
            "FileWithoutPanelSettingIsInsertedAtOnce", false, true, false, false, false, {"photo", "Piece"}},
        DecisionCase{
            "FileOntoTheActivePartShowsThePanel", false, true, true, false, true, {"photo", "Piece"}},
        DecisionCase{"PanelAlreadyShowingDoesNothing", true, true, false, true, false, {"Piece"}},
        DecisionCase{
            "PartDraggedOnTheBoardIsOnlySelected", true, false, false, false, false, {"Dragged", "Piece"}},
        DecisionCase{"PartDraggedOntoTheActivePartShowsThePanel",
                     true,
                     false,
                     true,
                     false,
                     true,
                     {"Dragged", "Dragged1", "Piece"}}),
    [](const auto& info) { return info.param.name; });

// Without a panel or an insertion, the drag still has to finish properly: the part is active,
// feedback of kind 6 has started, the insert mode is at rest and the pointer move is to be
// replayed.
TEST_F(DropTest, APartDraggedOnTheBoardBecomesActiveWithFeedback) {
  Drops().DropSourcePart = AddPicture(board.get(), "Dragged", 10, 10, kDarkGrey);
  OpenDroppedFiles(DropForm::Board);
  EXPECT_EQ(services.run.active, board->children[0].get());
  EXPECT_EQ(engine.feedback, std::vector<int32_t>{6});
  EXPECT_EQ(Drops().PendingInsertMode, -1);
  EXPECT_TRUE(Drops().ReplayPointerMove);
}

// The media import finds video in every file it is given.
class VideoMedia final : public NullMediaServices {
 public:
  MediaImportResult ImportMediaFile(const std::string&) override {
    MediaImportResult r;
    r.available = true;
    r.hasVideo = true;
    // The result carries a raw pointer, so the part is released here and the receiver of the
    // result becomes its owner.
    r.part = TObj::CreateRoot("clip", kindPicture).release();
    r.part->width = r.part->height = 8;
    return r;
  }
};

TEST_F(DropTest, AVideoFileIsInsertedWithoutThePanel) {
  VideoMedia media;
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  const std::string clip = dir / "clip.mp4";
  std::filesystem::copy_file(std::string(QUILLORY_FIXTURES) + "/docfiles/broken.png", clip);
  engine.result = -1;  // a panel would cancel
  Drop({clip});
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"clip"});
}

// --- The panel's result ---

TEST_F(DropTest, CancelFreesThePreparedPartAndInsertsNothing) {
  // Cancel comes after the picture was loaded for the panel, so the prepared part has to be freed
  // and the list emptied although nothing reaches the board.
  engine.result = -1;
  Drop({PictureFile("photo.png")});
  EXPECT_EQ(engine.shownNames, std::vector<std::string>{"photo"});
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
  EXPECT_TRUE(Drops().PendingDropList.empty());
  EXPECT_TRUE(ChildNames().empty());
  EXPECT_EQ(Drops().PendingInsertMode, -1);
}

struct ModeCase {
  const char* name;
  int32_t mode;
  // Pages the engine is asked for, which must equal the growth of the board.
  int32_t pagesAdded;
  size_t failedLoads;  // the broken second and third file tell each load by its message
};

class DropModeTest : public DropTest, public ::testing::WithParamInterface<ModeCase> {};

// The first file loads; the second and third are broken and bring one message each when loading is
// tried. The number of boxes therefore tells how many further files were taken up, even though
// none of them can arrive on the board.
TEST_P(DropModeTest, TheFilesAfterTheFirstFollowTheMode) {
  const ModeCase& c = GetParam();
  engine.result = c.mode;
  const int32_t pages = board->PageCount();
  Drop({PictureFile("one.png"), PictureFile("two.png", true), PictureFile("three.png", true)});
  EXPECT_EQ(engine.addPageCalls, c.pagesAdded);
  EXPECT_EQ(board->PageCount(), pages + c.pagesAdded);
  EXPECT_EQ(ui.boxes.size(), c.failedLoads) << ::testing::PrintToString(BoxTexts());
  EXPECT_TRUE(Drops().PendingDropList.empty());
}

// The default mode tries both further files without adding pages. The background mode needs a page
// for each of them, so three files add 3 - 1 = 2 pages. The two replace modes stop after the first
// file, so no message appears, but the rest of the list is still dropped.
INSTANTIATE_TEST_SUITE_P(
    Modes, DropModeTest,
    ::testing::Values(ModeCase{"Default", kInsertDefault, 0, 2},
                      ModeCase{"BackgroundAddsAPageForEachFurtherFile", kInsertBackground, 2, 2},
                      ModeCase{"ReplaceTakesTheFirst", kInsertReplace, 0, 0},
                      ModeCase{"ReplacePictureTakesTheFirst", kInsertReplacePicture, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(DropTest, Result130OpensTheLastFileInASecondProcess) {
  std::vector<std::vector<std::string>> started;
  const ProgramStarter previous = LaunchStarter();
  // Stands in for starting a program: it notes the arguments and returns 0, so no process is
  // launched.
  LaunchStarter() = [&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return 0;
  };
  engine.result = 130;
  const std::string last = PictureFile("b.png");
  Drop({PictureFile("a.png"), last});
  // Put back before the first ASSERT. A failing ASSERT leaves the test at once, and the starter
  // would keep references to locals that are gone.
  LaunchStarter() = previous;
  ASSERT_EQ(started.size(), 1u);
  // Of the two files the last one is handed over, as the final argument, and the current board
  // stays empty.
  EXPECT_EQ(started[0].back(), last);
  EXPECT_TRUE(ChildNames().empty());
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
}

TEST_F(DropTest, ThePanelsBoxesAskForTransparencyOnlyDuringTheInsertion) {
  engine.result = kInsertDefault;
  engine.backColour = true;
  engine.outside = true;
  Drop({PictureFile("photo.png")});
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"photo"});
  // The two boxes set flags for the insertion alone; if they stayed set, they would also affect
  // the next drop.
  EXPECT_EQ(Drops().DropTransparencyFlags, 0);
}

// --- Drops on the page list ---

class PageListDropTest : public DropTest {
 protected:
  // The board has pages 0 to 4 and the drop aims at page 7, so pages are missing at first. A
  // picture file is already waiting; tests that drag a part or the board clear the list again.
  PageListDropTest() {
    while (board->PageCount() < 5) board->InsertPage(board->PageCount(), "", -1);
    shell.pointer = {30, 20};
    Drops().DropTargetPage = 7;
    Drops().PendingDropList = {PictureFile("photo.png")};
  }
};

TEST_F(PageListDropTest, PagesAreAddedUntilThePageExistsAndTheFileLandsOnIt) {
  OpenDroppedFiles(DropForm::PageList);
  // Page index 7 needs eight pages, so three are added to the five.
  EXPECT_EQ(board->PageCount(), 8);
  ASSERT_EQ(ChildNames(), std::vector<std::string>{"photo"});
  TObj& photo = *board->children[0];
  const Placement* placement = photo.GetPlacement(7);
  ASSERT_NE(placement, nullptr);
  // On the page list the pointer is taken from the top left corner, with only y negated: (30, 20)
  // becomes (30, -20). On the board itself the middle would be the origin.
  EXPECT_EQ(placement->x, 30);
  EXPECT_EQ(placement->y, -20);
  // The setting that asks for the panel is on in this fixture, but a drop on the page list does
  // not use it.
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
}

TEST_F(PageListDropTest, NothingIsPlacedWhenAPageIsRefused) {
  // The first added page makes six and the next request is refused. The opening must stop asking
  // then, although page 7 does not exist; the page already added stays, and the prepared part and
  // the list are cleared.
  engine.pagesAllowed = 1;
  OpenDroppedFiles(DropForm::PageList);
  EXPECT_EQ(board->PageCount(), 6);
  EXPECT_TRUE(ChildNames().empty());
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
  EXPECT_TRUE(Drops().PendingDropList.empty());
}

TEST_F(PageListDropTest, APartDraggedOntoAnotherPageGetsAPlacementThere) {
  TObj* piece = AddPicture(board.get(), "Piece", 20, 20, kMidGrey);
  // The waiting file is removed so that the dragged part is what gets dropped.
  Drops().PendingDropList.clear();
  Drops().DropTargetPage = 3;
  Drops().DropSourcePart = piece;
  board->SetPagePos(0);
  OpenDroppedFiles(DropForm::PageList);
  ASSERT_NE(piece->GetPlacement(3), nullptr);
  EXPECT_EQ(piece->GetPlacement(3)->x, 30);
  EXPECT_EQ(piece->GetPlacement(3)->y, -20);
  // Still one child: the part gains a second placement on page 3 and is not copied.
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"Piece"});
  EXPECT_EQ(Drops().DropSourcePart, nullptr);
}

TEST_F(PageListDropTest, TheBoardDroppedOnAPageCopiesItsCurrentPageThereWithTheInkOfEachPage) {
  // Returns the first ink byte of a page as its mark, or -1 if the page has no ink.
  auto inkByte = [&](int32_t page) {
    const std::optional<InkMapData> ink = LoadDrawData(*board, page);
    return ink ? static_cast<int32_t>(ink->map[0]) : -1;
  };
  for (int32_t p = 0; p < 5; ++p) {
    // Each page's ink is filled with its own value, 64 for page 0 up to 68 for page 4, so a page
    // can be recognised after the others have moved.
    std::vector<uint8_t> map(4 * 6 + 4, static_cast<uint8_t>(64 + p));
    SaveDrawData(*board, p, 4, 4, map.data());
  }
  Drops().PendingDropList.clear();
  Drops().DropTargetPage = 3;
  Drops().DropSourcePart = board.get();
  board->SetPagePos(1);
  OpenDroppedFiles(DropForm::PageList);
  ASSERT_EQ(board->PageCount(), 6);
  std::vector<int32_t> inks;
  for (int32_t p = 0; p < 6; ++p) inks.push_back(inkByte(p));
  // The copy of page 1 (65) is inserted at index 3, and the former pages 3 and 4 (67, 68) move to
  // 4 and 5. Ink is stored per page number, so it has to move along with them; otherwise the
  // strokes would appear on the wrong pages.
  EXPECT_EQ(inks, (std::vector<int32_t>{64, 65, 66, 65, 67, 68}));
}

// --- Collecting a shell drop ---

TEST_F(DropTest, AShellDropStartsANewListAndQueuesTheOpening) {
  // Leftovers of an earlier drop: both the mode and the old list must be replaced, not extended.
  // The empty path is skipped, and the opening is posted as command 11 instead of being run inside
  // the drop.
  Drops().PendingInsertMode = 122;
  Drops().PendingDropList = {"old"};
  TakeDroppedFiles({"/tmp/a.png", "", "/tmp/b.png"}, DropForm::Board);
  EXPECT_EQ(Drops().PendingDropList, (std::vector<std::string>{"/tmp/a.png", "/tmp/b.png"}));
  EXPECT_EQ(Drops().PendingInsertMode, 0);
  EXPECT_EQ(services.log.Starting({"post:"}), std::vector<std::string>{"post:11:none:0"});
}

TEST_F(DropTest, ThePasteOfCopiedFilesCollectsTheClipboardsFiles) {
  ui.clipboardFiles = {"/tmp/copied.png"};
  // Copied files take the same way as a shell drop: collected into the list, then opened by the
  // posted command.
  TakeClipboardFiles();
  EXPECT_EQ(Drops().PendingDropList, std::vector<std::string>{"/tmp/copied.png"});
  EXPECT_EQ(services.log.Starting({"post:"}), std::vector<std::string>{"post:11:none:0"});
}

TEST_F(DropTest, ThePlayerOpensNoDroppedFiles) {
  ModeFlags().player = true;
  Drop({PictureFile("photo.png")});
  // The flag is shared by the whole program, so it is reset before the checks.
  ModeFlags().player = false;
  EXPECT_TRUE(engine.shown.empty());
  EXPECT_TRUE(ChildNames().empty());
}

TEST_F(DropTest, OnTheFileListBoardTheLastDroppedFileOpensInItsPlace) {
  shell.listBoard = true;
  // The document path outlives the test, so it is saved here and put back at the end.
  const std::string previous = CurrentDocumentPath();
  // With two files the last one wins. It becomes the current document at once, so no opening is
  // posted and no panel or insertion follows.
  TakeDroppedFiles({"/tmp/a.jpeg", "/tmp/b.jpeg"}, DropForm::Board);
  EXPECT_EQ(CurrentDocumentPath(), "/tmp/b.jpeg");
  EXPECT_TRUE(services.log.Starting({"post:"}).empty());
  CurrentDocumentPath() = previous;
}

TEST_F(DropTest, ThePasteOfCopiedFilesLandsInTheMiddleOfTheWindow) {
  engine.result = -1;
  Drops().PendingDropList = {PictureFile("photo.png")};
  // Mode -2 marks the paste: the pointer at (5, 5) is ignored and the drop point becomes the
  // middle of the window, (64, 48). The panel cancels, but the point and the target found before
  // it remain to be checked.
  Drops().PendingInsertMode = -2;
  shell.pointer = {5, 5};
  OpenDroppedFiles(DropForm::Board);
  EXPECT_EQ(Drops().DropPointX, 64);
  EXPECT_EQ(Drops().DropPointY, 48);
  EXPECT_EQ(Drops().DropTarget, board.get());
}

}  // namespace
}  // namespace quillory::drops_test
