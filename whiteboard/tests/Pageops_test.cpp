// The page operations on small boards with the real edit event hub: blank, duplicated and
// background-copying pages on the board and on a part, the next-page roads, moving, every page-edit code
// with the ink following its pages, the captured picture as the next page and the page menu items. Each
// change is one undo step that undo takes back, ink included, and redo repeats.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Random.h"
#include "docfiles/tests/Pageboard.h"
#include "media/Services.h"

namespace quillory::pageops_test {
namespace {

using testing::BoardText;
using testing::FillPagePicture;
using testing::Pageboard;
using testing::PagePixel;

// The board window as the page operations see it; what they ask of it is logged.
class PageShell final : public NullShellServices {
 public:
  explicit PageShell(TObj* root) : root_(root) {}
  TObj* DocumentRoot() override { return root_; }
  bool IsMainFormDisabled() override { return disabled; }
  bool CameraHoldActive() override { return cameraHold; }
  bool IsTransparentPage() override { return layered; }
  bool BorderStyleNone() override { return borderless; }
  void SetLayeredMode(bool on) override {
    log.push_back(on ? "layered on" : "layered off");
    layered = on;
  }
  void RestartLayeredRefresh() override { log.push_back("layered refresh"); }
  void PostCommand(int32_t code, TObj*, int32_t) override {
    log.push_back("command " + std::to_string(code));
  }
  // The picture goes onto the parent's current page as a copy, as the insertion by mode places one.
  TObj* InsertObjectAtDropPoint(TObj* part, TObj* parent, int32_t code, int32_t options) override {
    log.push_back("insert " + part->name + " into " + parent->name + " page " +
                  std::to_string(parent->pageIndex) + " mode " + std::to_string(code) + " options " +
                  std::to_string(options));
    // The clone is reported to the hub by hand, with the page the parent shows at that moment, so
    // that the insertion can be undone with the rest of the step. Page 1 in the log line above
    // therefore means that the parent had already turned to page 1.
    TObj& placed = TObj::Clone(*parent, *part, -1);
    JournalService().NotifyPartAddedOrRemoved(nullptr, &placed, parent->pageIndex, nullptr);
    return &placed;
  }
  std::vector<std::string> log;
  bool disabled = false, cameraHold = false, layered = false, borderless = false;

 private:
  TObj* root_;
};

// The run engine's page steps and active part.
class PageRun final : public NullRunServices {
 public:
  explicit PageRun(TObj* root) : root_(root) {}
  TObj* RunningRoot() override { return root_; }
  TObj* ActivePart() override { return active; }
  // Logs the request and then really turns the page, so a test can check pageIndex and the road
  // that led there. A page that was added instead of stepped to leaves no entry here.
  void StepPage(TObj& part, int32_t direction) override {
    log.push_back("step " + part.name + " " + std::to_string(direction));
    part.GoToPagePos(nullptr, -1, part.pageIndex + direction);
  }
  std::vector<std::string> log;
  TObj* active = nullptr;

 private:
  TObj* root_;
};

class PageMedia final : public NullMediaServices {
 public:
  // Counts the calls whatever their argument; the tests only need to know whether the hold was
  // touched.
  void HoldBackgroundCamera(bool) override { ++toggles; }
  int32_t toggles = 0;
};

// The page-edit dialog answers as the test says and remembers how it was opened.
class PageDialogs final : public NullDialogsServices {
 public:
  PageEditResult ShowPageEditDlg(int32_t current, int32_t count) override {
    // The pair starts as -1, -1, which no real opening gives, so a test can tell that the dialog
    // was never shown.
    opened = {current, count};
    return answer;
  }
  PageEditResult answer;
  std::pair<int32_t, int32_t> opened{-1, -1};
};

// The saved copy of a page range, as text.
class PageSaves final : public NullDocfilesServices {
 public:
  // The first entry is the mode with the page count, then comes one ink summary for each page. Two
  // pages saved with mode 10 read "10:2 pages", "40x30:67", "40x30:68".
  void SaveFileAs(intptr_t mode, TObj& part) override {
    saved.push_back(std::to_string(mode) + ":" + std::to_string(part.PageCount()) + " pages");
    for (int32_t p = 0; p < part.PageCount(); ++p) saved.push_back(testing::InkSummary(part, p));
  }
  std::vector<std::string> saved;
};

// A board of n pages named "p0", "p1", ... whose ink holds kInk + the page's first index; the engine is the
// whiteboard service, so that its ink follows every page change the hub makes.
class PageOpsTest : public ::testing::Test {
 protected:
  // Page 3 gets the ink byte 64 + 3 = 67. The byte stays with the content it was written for, so
  // after a reorder "p3:67" at another index shows that name and ink moved together.
  static constexpr int32_t kInk = 64;
  void MakeBoard(int32_t n) {
    // Tests call MakeBoard again inside their loops. The old slots point into the old board's
    // objects, so they have to go before those are replaced.
    DropBoard();
    pb = std::make_unique<Pageboard>(n);
    TObj& b = *pb->board;
    for (int32_t p = 0; p < n; ++p) {
      b.SetPageName(p, "p" + std::to_string(p));
      testing::WriteUniformInk(b, p, Pageboard::kWidth, Pageboard::kHeight, static_cast<uint8_t>(kInk + p));
    }
    // Closes the names and ink written above as a step of their own, so that undoing the operation
    // under test does not take them back too.
    pb->hub.MarkUndoStep();
    shell = std::make_unique<PageShell>(pb->board.get());
    shellSlot = std::make_unique<platform::ScopedService<ShellSlot, ShellServices>>(shell.get());
    run = std::make_unique<PageRun>(pb->board.get());
    runSlot = std::make_unique<platform::ScopedService<RunSlot, RunServices>>(run.get());
    whiteboardSlot =
        std::make_unique<platform::ScopedService<WhiteboardSlot, WhiteboardServices>>(&pb->engine);
    dialogsSlot = std::make_unique<platform::ScopedService<DialogsSlot, DialogsServices>>(&dialogs);
    docfilesSlot = std::make_unique<platform::ScopedService<DocfilesSlot, DocfilesServices>>(&saves);
  }
  void TearDown() override {
    DropBoard();
    // The mode flags are shared by the whole process. Tests here switch on the player or switch
    // off the editing tools, and without this reset the next test would start in that mode.
    ModeFlags() = BoardModeFlags{};
  }
  // The slots go back in the order they were taken, then the board.
  void DropBoard() {
    // The slot taken last in MakeBoard is released first. The whiteboard slot points at the engine
    // inside pb and so must be gone before pb is. The media slot is not among them: it belongs to
    // the fixture and serves each board the test makes.
    docfilesSlot.reset();
    dialogsSlot.reset();
    whiteboardSlot.reset();
    runSlot.reset();
    shellSlot.reset();
    pb.reset();
  }
  TObj& Board() { return *pb->board; }
  // The setup is a step of its own; the operation is the next one.
  void OneStep(const std::function<void()>& operation) {
    pb->hub.MarkUndoStep();
    pb->ExpectOneUndoStep(operation);
  }
  TKRExeDM& Engine() { return pb->engine; }

  // Each page as "<name>:<ink byte>", so that a page shows whether its ink came along.
  std::vector<std::string> Pages() {
    std::vector<std::string> out;
    TObj& b = Board();
    for (int32_t p = 0; p < b.PageCount(); ++p) {
      // The summary is "-" for a page without ink, else size and byte as in "40x30:67", of which
      // the part after the colon is kept. An unnamed page without ink thus reads ":-".
      const std::string ink = testing::InkSummary(b, p);
      out.push_back(b.GetPageName(p) + ":" + (ink == "-" ? "-" : ink.substr(ink.find(':') + 1)));
    }
    return out;
  }
  // The pages as they were: page i "p<i>" with ink kInk + i, reordered by `order`.
  static std::vector<std::string> Expect(const std::vector<int32_t>& order) {
    // A negative entry stands for an unnamed page without ink: {0, -1, 1} gives "p0:64", ":-",
    // "p1:65".
    std::vector<std::string> out;
    for (int32_t i : order)
      out.push_back(i < 0 ? ":-" : "p" + std::to_string(i) + ":" + std::to_string(kInk + i));
    return out;
  }

  std::unique_ptr<Pageboard> pb;
  std::unique_ptr<PageShell> shell;
  std::unique_ptr<PageRun> run;
  PageMedia media;
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  PageDialogs dialogs;
  PageSaves saves;
  std::unique_ptr<platform::ScopedService<ShellSlot, ShellServices>> shellSlot;
  std::unique_ptr<platform::ScopedService<RunSlot, RunServices>> runSlot;
  std::unique_ptr<platform::ScopedService<WhiteboardSlot, WhiteboardServices>> whiteboardSlot;
  std::unique_ptr<platform::ScopedService<DialogsSlot, DialogsServices>> dialogsSlot;
  std::unique_ptr<platform::ScopedService<DocfilesSlot, DocfilesServices>> docfilesSlot;
};

// --- Adding pages ---

TEST_F(PageOpsTest, ABlankPageIsEmptyAndTheLaterInkMovesOn) {
  MakeBoard(3);
  TObj& b = Board();
  TObj* part = TObj::CreateChild(b, "A", kindShape, 0);
  b.StorePageEffect(0, 0x01000005);
  FillPagePicture(b, 0, 0xFF112233);
  // The null part means the board. The second argument asks for a copy of the parts and the last
  // one for the background; with both off the page after the current one starts empty, yet it
  // takes over the effect word of the page before it.
  OneStep([&] { Engine().AddPage(nullptr, false, true, false); });
  EXPECT_EQ(Pages(), Expect({0, -1, 1, 2}));
  EXPECT_EQ(b.pageIndex, 1);
  EXPECT_EQ(b.PageList(1), nullptr);
  EXPECT_EQ(b.GetPageDuration(1), 1000);
  EXPECT_EQ(b.GetPageEffectWordAt(1), 0x01000005u);
  // The picture of page 0 was filled above, so a zero pixel shows that it was not carried over.
  EXPECT_EQ(PagePixel(b, 1), 0u);
  EXPECT_NE(part, nullptr);
}

// The page buttons' overlay opens on a board of any display mode; its first button gives a blank page the
// board shows opaque, keeping the page before it as it was, and one undo takes the page away.
TEST_F(PageOpsTest, ThePageButtonsOverlaysNewPageIsOpaqueWhateverThePageBeforeShows) {
  struct Case {
    const char* name;
    int32_t mode;
  };
  for (const Case c : {Case{"board", 0}, Case{"desktop", 1}, Case{"presentation", 2}, Case{"camera", 3}}) {
    SCOPED_TRACE(c.name);
    MakeBoard(2);
    TObj& b = Board();
    // The window mode sits in the top byte of the effect word: the presentation case stores
    // 0x02000005, which GetPageWindowMode must read back as 2.
    b.StorePageEffect(0, 0x00000005u | static_cast<uint32_t>(c.mode) << 24);
    pb->hub.MarkUndoStep();
    TKRExeDM& e = Engine();
    // The overlay is set up by hand as it stands when open: three buttons at 2..12, 14..24 and
    // 26..36 across. The release at 5, 5 falls into the first one.
    e.FeedbackKind = 8;
    e.FeedbackButtonCount = 3;
    for (int32_t i = 0; i < 3; ++i)
      e.FeedbackButtonRects[static_cast<size_t>(i)] = {2 + 12 * i, 2, 12 + 12 * i, 12};
    e.Board = TImg::CreateInRect(0, 0, Pageboard::kWidth, Pageboard::kHeight);
    e.Tool = 4;  // the arrow: the press drew nothing
    e.PointerButtons = 1;
    ASSERT_TRUE(e.MouseUp(5, 5, 1, nullptr));
    // Closes the step the button began, so that the single Undo below takes back the page and its
    // mode together.
    pb->hub.MarkUndoStep();
    EXPECT_EQ(b.PageCount(), 3);
    EXPECT_EQ(b.pageIndex, 1);
    // A direct AddPage hands on the whole effect word, but this road clears the mode. For the
    // camera case 0x03000005 on page 0 becomes mode 0 with the low byte 5 on page 1.
    EXPECT_EQ(b.GetPageWindowMode(1), 0);
    EXPECT_EQ(b.GetPageEffectWordAt(1) & 0xFFu, 5u) << "the rest of the effect word is kept";
    EXPECT_EQ(b.GetPageWindowMode(0), c.mode);
    EXPECT_EQ(e.FeedbackKind, 0);
    pb->Undo();
    EXPECT_EQ(b.PageCount(), 2);
    EXPECT_EQ(b.GetPageWindowMode(0), c.mode);
    pb->Redo();
    EXPECT_EQ(b.PageCount(), 3);
    EXPECT_EQ(b.GetPageWindowMode(1), 0);
  }
}

TEST_F(PageOpsTest, DuplicatingPageTwoOfFiveCopiesItsPartsInkTimeAndEffect) {
  MakeBoard(5);
  TObj& b = Board();
  b.SetPagePos(2);
  TObj* part = TObj::CreateChild(b, "A", kindShape, 2);
  // The position is set on the part and on its placement, so both agree and the copy must show 40
  // whichever of them it is taken from.
  part->x = 40;
  (*b.PageList(2))[0]->x = 40;
  b.SetPageDuration(2, 2500);
  b.StorePageEffect(2, 0x03000007);
  OneStep([&] { Engine().AddPage(nullptr, true, true, false); });
  // The copy lands right after its source, at index 3. It has the same ink byte 66 but an empty
  // name, since names are not duplicated.
  EXPECT_EQ(Pages(), (std::vector<std::string>{"p0:64", "p1:65", "p2:66", ":66", "p3:67", "p4:68"}));
  EXPECT_EQ(b.pageIndex, 3);
  ASSERT_NE(b.PageList(3), nullptr);
  ASSERT_EQ(b.PageList(3)->size(), 1u);
  // A duplicated page gets a new placement of the same part, not a clone of the part.
  EXPECT_EQ((*b.PageList(3))[0]->part, part);
  EXPECT_EQ((*b.PageList(3))[0]->x, 40);
  EXPECT_EQ(b.GetPageDuration(3), 2500);
  EXPECT_EQ(b.GetPageEffectWordAt(3), 0x03000007u);
}

TEST_F(PageOpsTest, CopyingTheBackgroundTakesThePictureAndTheBackgroundPartsOnly) {
  MakeBoard(1);
  TObj& b = Board();
  FillPagePicture(b, 0, 0xFF445566);
  TObj* movable = TObj::CreateChild(b, "Back5", kindShape, 0);
  // Drag modes 5 and 6 make a part background, mode 4 does not. So the new page gets two
  // placements out of three, and none of the ink.
  movable->SetMouseDragMode(5, nullptr);
  TObj* fixed = TObj::CreateChild(b, "Back6", kindShape, 0);
  fixed->SetMouseDragMode(6, nullptr);
  TObj::CreateChild(b, "Front", kindShape, 0)->SetMouseDragMode(4, nullptr);
  OneStep([&] { Engine().AddPage(nullptr, false, true, true); });
  EXPECT_EQ(Pages(), Expect({0, -1}));
  EXPECT_EQ(PagePixel(b, 1), 0xFF445566u);
  ASSERT_NE(b.PageList(1), nullptr);
  std::vector<std::string> names;
  for (const auto& k : *b.PageList(1)) names.push_back(k->part->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Back5", "Back6"}));
}

TEST_F(PageOpsTest, APartGetsItsPageWithoutTouchingTheBoardsInk) {
  struct Case {
    const char* name;
    uint8_t kind;
    bool copyParts, copyBackground;
    uint8_t kindAfter;
    // Counted on the part's second page. A null page list counts as 0, the same as an empty one.
    size_t placements;  // on the new page
  };
  const Case cases[] = {
      {"blank page of a figure part: it becomes a picture", kindFigure, false, false, kindPicture, 0},
      {"duplicate keeps the kind and the parts", kindFigure, true, false, kindFigure, 2},
      {"figure with background: its strokes come along", kindFigure, false, true, kindFigure, 1},
  };
  for (const Case& c : cases) {
    MakeBoard(2);
    TObj& b = Board();
    TObj* k = TObj::CreateChild(b, "K", c.kind, 0);
    // A kind that starts without pages gets its first one here. The two children need a page 0 to
    // stand on, and the count of 2 expected below relies on a start from one.
    if (k->PageCount() == 0) k->InsertPage(0, "", -1);
    TObj::CreateChild(*k, "Stroke", kindPen, 0);
    TObj::CreateChild(*k, "Other", kindShape, 0);
    OneStep([&] { Engine().AddPage(k, c.copyParts, true, c.copyBackground); });
    // The new page belongs to K, so the board keeps its two pages with their ink at the same
    // indexes.
    EXPECT_EQ(Pages(), Expect({0, 1})) << c.name;
    // A part that changed its kind may come back from undo and redo as another object.
    k = nullptr;
    for (auto& child : b.children)
      if (child->name == "K") k = child.get();
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->PageCount(), 2) << c.name;
    EXPECT_EQ(k->pageIndex, 1) << c.name;
    // Several kinds count as pictures, so they are folded into kindPicture before the comparison;
    // any other kind has to match exactly.
    EXPECT_EQ(IsPictureKind(k->kind) ? kindPicture : k->kind, c.kindAfter) << c.name;
    const PlacementList* list = k->PageList(1);
    EXPECT_EQ(list ? list->size() : 0u, c.placements) << c.name;
  }
}

TEST_F(PageOpsTest, ADuplicatedPagePlacesItsPartsWhereTheyAreNow) {
  MakeBoard(1);
  TObj& b = Board();
  TObj* part = TObj::CreateChild(b, "A", kindShape, 0);
  // Only the live part changes here, its placement on page 0 still says x 0. The copy must take 25
  // and 90 from the part, while the source page keeps its stored 0.
  part->x = 25;  // moved since its keyframe was stored
  part->alpha = 90;
  Engine().AddPage(nullptr, true, true, false);
  ASSERT_NE(b.PageList(1), nullptr);
  EXPECT_EQ((*b.PageList(1))[0]->x, 25);
  EXPECT_EQ((*b.PageList(1))[0]->alpha, 90);
  EXPECT_EQ((*b.PageList(0))[0]->x, 0);
}

// The hub's calls of one page added, recorded instead of carried out.
class AddRecorder final : public NullJournalServices {
 public:
  void StopRecording(TObj& part) override { log.push_back("stop " + part.name); }
  void DetachSoundParts(TObj& part, bool when, TObj*) override {
    log.push_back("detach " + part.name + (when ? " yes" : " no"));
  }
  // Logged without the part or the range, since the tests only ask whether and when the page list
  // was recorded.
  void UndoRecordPageList(TObj&, int32_t, int32_t, TObj*) override { log.push_back("undo page list"); }
  void MarkUndoStep() override { log.push_back("undo step"); }
  std::vector<std::string> log;
};

TEST_F(PageOpsTest, RecordingPartsOnThePageStopAndKeepTheirSoundOnlyWhenItIsRecorded) {
  for (const bool recordSound : {false, true}) {
    MakeBoard(1);
    TObj::CreateChild(Board(), "Rec", kindRecording, 0);
    // The two values differ in bit 0x10 alone: clear gives "detach Rec no", set gives "detach Rec
    // yes".
    Engine().Settings.FlagsA = recordSound ? 0x20 : 0x30;
    AddRecorder recorder;
    // Taken after MakeBoard, so the log holds nothing of the setup. At the end of each round the
    // slot is released before the recorder it points to, and before the next board is made.
    platform::ScopedService<JournalSlot, JournalServices> slot(&recorder);
    Engine().AddPage(nullptr, false, true, false);
    // The order is part of the check: the page list is recorded first, then the recording is
    // stopped and its sound handled, and the undo step is closed last.
    const std::vector<std::string> expected = {"undo page list", "stop Rec",
                                               recordSound ? "detach Rec no" : "detach Rec yes", "undo step"};
    EXPECT_EQ(recorder.log, expected) << recordSound;
  }
}

TEST_F(PageOpsTest, TheThousandthPageIsTheLastAndAFullBoardMarksNoStep) {
  MakeBoard(1);
  TObj& b = Board();
  while (b.PageCount() < 999) b.InsertPage(b.PageCount(), "", -1);
  AddRecorder recorder;
  platform::ScopedService<JournalSlot, JournalServices> slot(&recorder);
  Engine().AddPage(nullptr, false, true, false);
  EXPECT_EQ(b.PageCount(), 1000);
  // Page 1000 was added rightly and left its entries. With those cleared, an empty log at the end
  // shows that the calls on the full board recorded nothing and closed no step.
  recorder.log.clear();
  Engine().AddPage(nullptr, true, true, true);
  Engine().NextPage();
  EXPECT_EQ(b.PageCount(), 1000);
  EXPECT_EQ(recorder.log, std::vector<std::string>{});
}

// --- The next page ---

struct NextPageCase {
  const char* name;
  int32_t pages, current;
  // Shifted into the top byte of each page's effect word; the rows use 0 for a plain page, 1 for a
  // transparent and 3 for a camera page.
  int32_t windowMode;  // of every page
  bool disabled, cameraHold, capturedBackground, noBackgroundCopy, layered, borderless;
  int32_t pagesAfter, currentAfter, toggles;
  std::vector<std::string> shellLog;
  std::vector<std::string> runLog;
};

// NextPage gives up on a disabled window. A held camera picture without a captured background is
// only released, and the board stays where it is. Otherwise it steps through the run engine, or
// adds a page when the current one is the last. Afterwards the page reached decides: a camera page
// posts command 65, and a transparent one on a borderless window switches layered mode on if it
// was off and restarts the refresh.
TEST_F(PageOpsTest, NextPageRoads) {
  // clang-format off
  const NextPageCase cases[] = {
      {"disabled window: nothing", 2, 0, 0, true, false, false, false, false, false, 2, 0, 0, {}, {}},
      {"before the last page: a step", 3, 1, 0, false, false, false, false, false, false, 3, 2, 0, {}, {"step Board 1"}},
      {"on the last page: a page is added", 2, 1, 0, false, false, false, false, false, false, 3, 2, 0, {}, {}},
      {"held camera picture: released only", 2, 1, 3, false, true, false, false, false, false, 2, 1, 1, {}, {}},
      {"camera page with a captured background: on", 2, 0, 3, false, true, true, false, false, false, 2, 1, 0,
       {"command 65"}, {"step Board 1"}},
      {"camera page without hold: on, the camera asked", 1, 0, 3, false, false, false, false, false, false, 2,
       1, 0, {"command 65"}, {}},
      {"transparent page on a borderless window: layered", 1, 0, 1, false, false, false, false, false, true, 2,
       1, 0, {"layered on", "layered refresh"}, {}},
      {"transparent page in a bordered window: as it was", 1, 0, 1, false, false, false, false, false, false,
       2, 1, 0, {}, {}},
      {"already layered: the refresh restarts", 2, 0, 1, false, false, false, false, true, true, 2, 1, 0,
       {"layered refresh"}, {"step Board 1"}},
  };
  // clang-format on
  for (const NextPageCase& c : cases) {
    MakeBoard(c.pages);
    TObj& b = Board();
    for (int32_t p = 0; p < c.pages; ++p) b.StorePageEffect(p, static_cast<uint32_t>(c.windowMode) << 24);
    b.SetPagePos(c.current);
    // A picture with drag mode 7 on the current page counts as the captured background. It turns
    // the held camera row from "released only" into a step with command 65.
    if (c.capturedBackground)
      TObj::CreateChild(b, "Captured", kindPicture, c.current)->SetMouseDragMode(7, nullptr);
    shell->disabled = c.disabled;
    shell->cameraHold = c.cameraHold;
    shell->layered = c.layered;
    shell->borderless = c.borderless;
    if (c.noBackgroundCopy) Engine().Settings.OptionWord2 |= 0x0400;
    Engine().NextPage();
    EXPECT_EQ(b.PageCount(), c.pagesAfter) << c.name;
    EXPECT_EQ(b.pageIndex, c.currentAfter) << c.name;
    EXPECT_EQ(media.toggles, c.toggles) << c.name;
    EXPECT_EQ(shell->log, c.shellLog) << c.name;
    EXPECT_EQ(run->log, c.runLog) << c.name;
    // MakeBoard renews the shell and the run engine with their logs, but media lives as long as
    // the fixture, so its count has to be cleared for the next row.
    media.toggles = 0;
  }
}

TEST_F(PageOpsTest, NextPageCopiesTheBackgroundByTheSetting) {
  for (const bool copy : {true, false}) {
    MakeBoard(1);
    TObj& b = Board();
    FillPagePicture(b, 0, 0xFF778899);
    TObj::CreateChild(b, "Back", kindShape, 0)->SetMouseDragMode(5, nullptr);
    // Setting bit 0x0400 switches the copying of the background off; clear means copy.
    if (!copy) Engine().Settings.OptionWord2 |= 0x0400;
    OneStep([&] { Engine().NextPage(); });
    EXPECT_EQ(b.pageIndex, 1) << copy;
    EXPECT_EQ(PagePixel(b, 1), copy ? 0xFF778899u : 0u) << copy;
    // The background part is the only one on the page, so without copying the new page has no list
    // at all, not an empty one.
    EXPECT_EQ(b.PageList(1) != nullptr, copy) << copy;
  }
}

// --- Moving ---

struct MoveCase {
  const char* name;
  int32_t current;
  bool forward;
  // -1 moves the page one place in the direction of `forward`; any other value is the index it
  // should land on, held to the last page. Page 1 of four sent to 9 lands on 3.
  int32_t target;
  std::vector<int32_t> order;
  int32_t currentAfter;
};

TEST_F(PageOpsTest, MovePagesEdges) {
  const MoveCase cases[] = {
      {"one step forward", 1, true, -1, {0, 2, 1, 3}, 2},
      {"one step back", 2, false, -1, {0, 2, 1, 3}, 1},
      {"to the front", 3, false, 0, {3, 0, 1, 2}, 0},
      {"to the end", 0, true, 3, {1, 2, 3, 0}, 3},
      {"beyond the end: to the last", 1, true, 9, {0, 2, 3, 1}, 3},
  };
  for (const MoveCase& c : cases) {
    MakeBoard(4);
    Board().SetPagePos(c.current);
    OneStep([&] { Engine().MovePages(c.forward, c.target); });
    EXPECT_EQ(Pages(), Expect(c.order)) << c.name;
    // The board follows the page it moved: after page 0 goes to the end, the current index is 3.
    EXPECT_EQ(Board().pageIndex, c.currentAfter) << c.name;
  }
}

TEST_F(PageOpsTest, TheFirstPageGoesNoFurtherBackAndTheLastNoFurtherOn) {
  MakeBoard(3);
  Engine().MovePages(false, -1);
  EXPECT_EQ(Pages(), Expect({0, 1, 2}));
  Board().SetPagePos(2);
  Engine().MovePages(true, -1);
  EXPECT_EQ(Pages(), Expect({0, 1, 2}));
  EXPECT_EQ(Board().pageIndex, 2);
}

// --- The page-edit dialog ---

struct EditCase {
  const char* name;
  int32_t pages;
  // In order: code, first page, last page and a number whose use depends on the code. Code 0 moves
  // the range, 1 shuffles it, 2 deletes it and 3 saves it. The last number is the target index for
  // a move and the block size for a shuffle.
  DialogsServices::PageEditResult answer;
  std::vector<int32_t> order;  // -1 an empty page
};

// The target of a move counts in the pages that remain once the range is taken out. With {0, 1, 2,
// 3} on six pages 0, 3, 4, 5 remain, and 1, 2 go in at index 3: 0, 3, 4, 1, 2, 5. A target of 5
// exceeds those four pages and becomes 4, the end. A range 7..9 on four pages shrinks to 3..3.
TEST_F(PageOpsTest, EditPagesCodes) {
  const EditCase cases[] = {
      {"move towards the front", 6, {0, 2, 3, 0}, {2, 3, 0, 1, 4, 5}},
      {"move towards the back", 6, {0, 1, 2, 3}, {0, 3, 4, 1, 2, 5}},
      {"move a block past the last page: it stops at the end", 6, {0, 1, 2, 5}, {0, 3, 4, 5, 1, 2}},
      {"move from beyond the pages: first and last clamped", 4, {0, 7, 9, 0}, {3, 0, 1, 2}},
      {"last before first becomes first", 4, {0, 2, 1, 0}, {2, 0, 1, 3}},
      {"delete a range", 5, {2, 1, 3, 0}, {0, 4}},
  };
  for (const EditCase& c : cases) {
    MakeBoard(c.pages);
    dialogs.answer = c.answer;
    OneStep([&] { Engine().EditPages(); });
    EXPECT_EQ(Pages(), Expect(c.order)) << c.name;
    // Unlike MovePages, the editor does not follow a moved page; the board stays on its index.
    EXPECT_EQ(Board().pageIndex, 0) << c.name;
  }
}

TEST_F(PageOpsTest, DeletingEveryPageLeavesOneEmptyPage) {
  MakeBoard(3);
  // The range -5..8 is clamped to 0..2, which is the whole board. A container keeps at least one
  // page, so the result is one page without name or ink.
  dialogs.answer = {2, -5, 8, 0};
  Engine().EditPages();
  EXPECT_EQ(Pages(), Expect({-1}));
}

// The last page left is emptied, not removed: undo puts its content back on that same page, and redo
// empties it again.
TEST_F(PageOpsTest, UndoingTheDeletionOfTheOnlyPageGivesThatPageBackInPlace) {
  struct Case {
    const char* name;
    int32_t pages;
    bool onAPart;   // the part K of one page is the container, else the board
    bool byEditor;  // the page editor deletes every page, else the current page goes
  };
  const Case cases[] = {
      {"the board's only page", 1, false, false},
      {"a part's only page", 1, true, false},
      {"every page of the board through the page editor", 3, false, true},
  };
  for (const Case& c : cases) {
    MakeBoard(c.pages);
    TObj& b = Board();
    FillPagePicture(b, 0, 0xFF112233);
    TObj* container = &b;
    if (c.onAPart) {
      container = TObj::CreateChild(b, "K", kindPicture, 0);
      container->SetPageName(0, "k0");
      FillPagePicture(*container, 0, 0xFF445566);
    }
    container->SetPageDuration(0, 2500);
    TObj::CreateChild(*container, "A", kindShape, 0)->x = 12;
    (*container->PageList(0))[0]->x = 12;
    // The id tells the same page from a new one with equal content; after undo it must be the id
    // noted here.
    const int32_t id = container->GetPageId(0);
    // DeleteCurrentPage takes the page from the engine's container, so the part's row needs K set
    // here. The page editor's row works on the board.
    Engine().Container = container;
    dialogs.answer = {2, 0, c.pages - 1, 0};
    OneStep([&] { c.byEditor ? Engine().EditPages() : Engine().DeleteCurrentPage(); });
    TObj* k = c.onAPart ? b.children.Named("K") : &b;
    ASSERT_NE(k, nullptr) << c.name;
    ASSERT_EQ(k->PageCount(), 1) << c.name;
    EXPECT_EQ(k->PageList(0), nullptr) << c.name;
    EXPECT_EQ(k->GetPageName(0), "") << c.name;
    pb->Undo();
    ASSERT_EQ(k->PageCount(), c.pages) << c.name;
    EXPECT_EQ(k->GetPageId(0), id) << c.name;
    EXPECT_EQ(k->GetPageName(0), c.onAPart ? "k0" : "p0") << c.name;
    EXPECT_EQ(k->GetPageDuration(0), 2500) << c.name;
    ASSERT_NE(k->PageList(0), nullptr) << c.name;
    ASSERT_EQ(k->PageList(0)->size(), 1u) << c.name;
    EXPECT_EQ((*k->PageList(0))[0]->part->name, "A") << c.name;
    EXPECT_EQ(PagePixel(*k, 0), c.onAPart ? 0xFF445566u : 0xFF112233u) << c.name;
    // Holds for the part's row as well: emptying and restoring K's page must leave the ink of the
    // board's first page alone.
    EXPECT_EQ(Pages().front(), "p0:" + std::to_string(kInk)) << c.name;
  }
}

TEST_F(PageOpsTest, EditPagesOpensOnTheCurrentPageAndACancelChangesNothing) {
  MakeBoard(4);
  Board().SetPagePos(2);
  AddRecorder recorder;
  platform::ScopedService<JournalSlot, JournalServices> slot(&recorder);
  // -1 is the cancelled dialog and 4 lies past the last known code. Neither may touch the hub, so
  // the log is shared by both rounds and never cleared.
  for (const int32_t code : {-1, 4}) {
    dialogs.answer = {code, 0, 3, 1};
    Engine().EditPages();
    // The dialog gets the zero-based index of the current page and the number of pages.
    EXPECT_EQ(dialogs.opened, std::make_pair(2, 4));
    EXPECT_EQ(Pages(), Expect({0, 1, 2, 3})) << code;
    EXPECT_EQ(recorder.log, std::vector<std::string>{}) << code;
  }
}

TEST_F(PageOpsTest, AShuffleIsSeededKeepsItsRangeAndTakesTheInkAlong) {
  MakeBoard(8);
  // Seeded directly before the edit, here and in the second run, so both draw the same numbers
  // whatever making the board may have drawn.
  SeedRandom(12345);
  dialogs.answer = {1, 0, 5, 1};
  OneStep([&] { Engine().EditPages(); });
  const std::vector<std::string> once = Pages();
  // The same seed gives the same order; pages after the range stay.
  MakeBoard(8);
  SeedRandom(12345);
  Engine().EditPages();
  EXPECT_EQ(Pages(), once);
  EXPECT_EQ(once[6], "p6:70");
  EXPECT_EQ(once[7], "p7:71");
  // Without this check a shuffle that moves nothing would pass all the others.
  EXPECT_NE(once, Expect({0, 1, 2, 3, 4, 5, 6, 7}));
  // Maps each name to the ink found beside it, so "p3" must still give "67" wherever the shuffle
  // put it.
  std::map<std::string, std::string> inkOf;
  for (const std::string& page : once)
    inkOf[page.substr(0, page.find(':'))] = page.substr(page.find(':') + 1);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(inkOf["p" + std::to_string(i)], std::to_string(kInk + i));
}

TEST_F(PageOpsTest, AShuffleOfOnePageOrOneBlockMovesNothing) {
  // Only whole blocks change places. The first range holds one page. The second holds pages 1..4
  // in blocks of 3, one whole block and a rest of one page that stays. In the third the block of 9
  // is larger than the six pages.
  const DialogsServices::PageEditResult answers[] = {{1, 3, 3, 1}, {1, 1, 4, 3}, {1, 0, 5, 9}};
  for (const auto& answer : answers) {
    MakeBoard(6);
    SeedRandom(7);
    dialogs.answer = answer;
    Engine().EditPages();
    EXPECT_EQ(Pages(), Expect({0, 1, 2, 3, 4, 5})) << answer.first << ".." << answer.last;
  }
}

TEST_F(PageOpsTest, SavingARangeWritesItsPagesWithTheirInkAndLeavesTheBoard) {
  MakeBoard(6);
  dialogs.answer = {3, 3, 4, 0};
  const std::string before = BoardText(Board());
  Engine().EditPages();
  EXPECT_EQ(saves.saved, (std::vector<std::string>{"10:2 pages", "40x30:67", "40x30:68"}));
  EXPECT_EQ(BoardText(Board()), before);
}

TEST_F(PageOpsTest, TheSavedCopysPagesReachNoHub) {
  MakeBoard(4);
  dialogs.answer = {3, 1, 2, 0};
  AddRecorder recorder;
  platform::ScopedService<JournalSlot, JournalServices> slot(&recorder);
  Engine().EditPages();
  EXPECT_EQ(saves.saved.front(), "10:2 pages");
  // Building the two-page copy reports no page list change. The one entry is the mark that closes
  // the edit, so undo never meets pages that belong to the copy.
  EXPECT_EQ(recorder.log, std::vector<std::string>{"undo step"});
}

TEST_F(PageOpsTest, AfterAnEditTheBoardShowsTheSameIndexOrItsLastPage) {
  MakeBoard(5);
  Board().SetPagePos(4);
  dialogs.answer = {2, 0, 1, 0};
  Engine().EditPages();
  EXPECT_EQ(Pages(), Expect({2, 3, 4}));
  // Index 4 no longer exists once two of five pages are gone, so the board falls back to its last
  // page, 2.
  EXPECT_EQ(Board().pageIndex, 2);
  Board().SetPagePos(1);
  dialogs.answer = {0, 2, 2, 0};
  Engine().EditPages();
  EXPECT_EQ(Pages(), Expect({4, 2, 3}));
  // Index 1 still exists and stays, though it now shows p2 where it showed p3 before the move.
  EXPECT_EQ(Board().pageIndex, 1);
}

// --- A captured picture as the next page ---

TEST_F(PageOpsTest, ACapturedPictureOnTheLastPageGetsANewPage) {
  MakeBoard(1);
  TObj& b = Board();
  auto image = TObj::CreateRoot("Shot", kindPicture);
  Engine().InsertCapturedImageAsPage(image.get(), &b);
  EXPECT_EQ(Pages(), Expect({0, -1}));
  EXPECT_EQ(b.PageCount(), 2);
  EXPECT_EQ(b.pageIndex, 1);
  // The log says page 1, so the page was added and turned to before the picture was inserted; the
  // other order would put it on page 0.
  EXPECT_EQ(shell->log, (std::vector<std::string>{"insert Shot into Board page 1 mode 134 options 0"}));
}

TEST_F(PageOpsTest, ACapturedPictureAlreadyOnTheNextPageIsNotInsertedAgain) {
  MakeBoard(2);
  TObj& b = Board();
  // The picture already has a placement on page 1, so only the page is turned and the shell is
  // asked for nothing.
  TObj* image = TObj::CreateChild(b, "Shot", kindPicture, 1);
  Engine().InsertCapturedImageAsPage(image, &b);
  EXPECT_EQ(b.PageCount(), 2);
  EXPECT_EQ(b.pageIndex, 1);
  EXPECT_EQ(shell->log, std::vector<std::string>{});
}

TEST_F(PageOpsTest, ACapturedPictureInAPartStaysStillAndThePartTurnsPages) {
  MakeBoard(1);
  TObj* k = TObj::CreateChild(Board(), "K", kindPicture, 0);
  auto image = TObj::CreateRoot("Shot", kindPicture);
  image->SetMouseDragMode(4, nullptr);
  Engine().InsertCapturedImageAsPage(image.get(), k);
  EXPECT_EQ(k->PageCount(), 2);
  ASSERT_NE(k->PageList(1), nullptr);
  TObj* inserted = (*k->PageList(1))[0]->part;
  // The source was set to drag mode 4, yet the low four bits of the inserted copy are 0, while
  // those of K's mouse modes become 1.
  EXPECT_EQ(inserted->anim.dragFlags & 0x0F, 0);
  EXPECT_EQ(k->anim.mouseModes & 0x0F, 1);
  EXPECT_EQ(Pages(), Expect({0}));
}

// --- The page items of the context menu ---

TEST_F(PageOpsTest, PageMenuItemsActOnTheActivePartBelowTheBoardElseOnTheBoard) {
  MakeBoard(3);
  TObj& b = Board();
  TObj* k = TObj::CreateChild(b, "K", kindPicture, 0);
  k->InsertPage(1, "", -1);
  auto outside = TObj::CreateRoot("Outside", kindPicture);
  b.SetPagePos(1);
  // The active part is a root of its own and not below the board, so the first two clicks go to
  // the board.
  run->active = outside.get();
  Engine().PrvPageMItemClick();
  Engine().NextPageMItemClick();
  run->active = k;
  Engine().NextPageMItemClick();
  Engine().ZeroPageMItemClick();
  EXPECT_EQ(run->log, (std::vector<std::string>{"step Board -1", "step Board 1", "step K 1"}));
  // K went from 0 to 1 and back. The way to page 0 does not use StepPage, which is why the log has
  // no fourth entry.
  EXPECT_EQ(k->pageIndex, 0);
  EXPECT_EQ(b.pageIndex, 1);
}

TEST_F(PageOpsTest, NextPageItemOnTheLastPageAddsOne) {
  MakeBoard(2);
  TObj& b = Board();
  b.SetPagePos(1);
  Engine().NextPageMItemClick();
  // On the board the item only posts command 47 and leaves the adding to whoever handles it; the
  // page count stays 2.
  EXPECT_EQ(shell->log, std::vector<std::string>{"command 47"});
  EXPECT_EQ(b.PageCount(), 2);
  // On a part the page is a copy with its background, added at once.
  TObj* k = TObj::CreateChild(b, "K", kindPicture, 1);
  TObj::CreateChild(*k, "Back", kindShape, 0);
  run->active = k;
  OneStep([&] { Engine().NextPageMItemClick(); });
  EXPECT_EQ(k->PageCount(), 2);
  EXPECT_EQ(k->pageIndex, 1);
  ASSERT_NE(k->PageList(1), nullptr);
  // Without editing tools the last page stays the last.
  ModeFlags().EditingTools = false;
  Engine().NextPageMItemClick();
  EXPECT_EQ(k->PageCount(), 2);
}

// --- The player ---

TEST_F(PageOpsTest, ThePlayerOnlyAddsPagesAndRecordsNoUndoForThem) {
  MakeBoard(3);
  TObj& b = Board();
  b.SetPagePos(2);
  ModeFlags().player = true;
  AddRecorder recorder;
  platform::ScopedService<JournalSlot, JournalServices> slot(&recorder);
  dialogs.answer = {2, 0, 1, 0};
  Engine().DeleteCurrentPage();
  Engine().MovePages(false, 0);
  Engine().EditPages();
  Engine().NextPage();
  Engine().NextPageMItemClick();
  // All five calls above were refused: the pages are unchanged, the dialog never opened and the
  // shell was asked for nothing.
  EXPECT_EQ(Pages(), Expect({0, 1, 2}));
  EXPECT_EQ(dialogs.opened, std::make_pair(-1, -1));
  EXPECT_EQ(shell->log, std::vector<std::string>{});
  Engine().AddPage(nullptr, false, true, false);
  EXPECT_EQ(b.PageCount(), 4);
  // AddPage still closes its step but records no page list. As the log was never cleared, this
  // also shows that the refused calls left nothing in it.
  EXPECT_EQ(recorder.log, std::vector<std::string>{"undo step"});
}

}  // namespace
}  // namespace quillory::pageops_test
