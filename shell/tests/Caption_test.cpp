// The board window's caption, application title and run-time menu states, from the window's fields, the
// document, the run engine's active part and pause, and the whiteboard engine's view.
#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "docfiles/Services.h"
#include "player/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::caption_test {
namespace {

// The run engine's active part and pause flag as a test sets them.
class CaptionRunEngine final : public NullRunServices {
 public:
  bool IsPaused() override { return paused; }
  TObj* ActivePart() override { return active; }

  bool paused = false;
  TObj* active = nullptr;
};

// The file-list board's page builds, as "<root name>:<page>".
class ListPageBuildRecorder final : public NullDocfilesServices {
 public:
  void BuildListBoardPage(TObj& root, int32_t page) override {
    builds.push_back(root.name + ":" + std::to_string(page));
  }
  std::vector<std::string> builds;
};

class ControlBarRecorder final : public NullPlayerServices {
 public:
  void ReevaluateControlBar() override { ++reevaluations; }
  int reevaluations = 0;
};

// Counts the window's title changes.
class TitleChangeCounter final : public QObject {
 public:
  // Returning false lets the event go on to the window; the filter only watches.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange) ++changes;
    return false;
  }
  int changes = 0;
};

// A document root named `name` with `count` pages.
std::unique_ptr<TObj> RootWithPages(const std::string& name, int32_t count) {
  auto root = TObj::CreateRoot(name, kindControl);
  while (root->PageCount() < count) root->InsertPage(root->PageCount(), "", -1);
  return root;
}

// The document file Lesson.jpeg, its root on page index 2 of 5 and not moving.
class CaptionTest : public ::testing::Test {
 protected:
  // A page position equal to the page index means the root is not moving. Both count from 0, and
  // the caption shows them that way: index 2 of 5 pages reads 2/5.
  CaptionTest() {
    CurrentDocumentPath() = "/home/user/Lesson.jpeg";
    root->pageIndex = 2;
    root->pagePos = 2;
  }
  ~CaptionTest() override {
    // The document path and the mode flags are reached through shared accessors, so each test
    // clears the one and restores the other.
    CurrentDocumentPath().clear();
    ModeFlags() = savedFlags;
  }

  // The order of these members matters: the flags are copied before the window is built, and the
  // run engine is installed before it too. Destruction goes the other way, so the window is gone
  // before the engine is.
  const BoardModeFlags savedFlags = ModeFlags();
  CaptionRunEngine runEngine;
  platform::ScopedService<RunSlot, RunServices> installedRunEngine{&runEngine};
  TMainForRunF window;
  TObj* root = testing::ShowRoot(window, RootWithPages("Lesson", 5));
};

struct PagePositionCase {
  const char* name;
  double position;
  int32_t target;
  const char* caption;
};

class CaptionPagePositionTest : public CaptionTest, public ::testing::WithParamInterface<PagePositionCase> {};

// At rest only the page is shown, even with a target. Otherwise the position is rounded to one
// decimal, halves up and without a trailing zero: 2.46 gives 2.5, 2.25 gives 2.3, 3 gives 3. A
// target follows after a colon only if that page exists: with five pages 0 and 4 are shown, -1 and
// 5 are not.
TEST_P(CaptionPagePositionTest, ShowsThePageOrThePositionToOneDecimal) {
  root->pagePos = GetParam().position;
  root->anim.targetPage = GetParam().target;
  EXPECT_EQ(window.CaptionText(), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionPagePositionTest,
    ::testing::Values(PagePositionCase{"OnItsPage", 2, -1, "Lesson (2/5) "},
                      PagePositionCase{"OnItsPageATargetIsNotShown", 2, 4, "Lesson (2/5) "},
                      PagePositionCase{"MovingWithTarget", 2.46, 4, "Lesson (2.5:4/5) "},
                      PagePositionCase{"MovingToTheFirstPage", 2.46, 0, "Lesson (2.5:0/5) "},
                      PagePositionCase{"MovingWithoutTarget", 2.46, -1, "Lesson (2.5/5) "},
                      PagePositionCase{"TargetPastTheLastPageIsNotShown", 2.46, 5, "Lesson (2.5/5) "},
                      PagePositionCase{"HalfATenthRoundsUp", 2.25, -1, "Lesson (2.3/5) "},
                      PagePositionCase{"TenthsInTheShortestForm", 0.26, -1, "Lesson (0.3/5) "},
                      PagePositionCase{"WholePositionOffItsPage", 3, -1, "Lesson (3/5) "}),
    [](const auto& info) { return std::string(info.param.name); });

struct RunStateCase {
  const char* name;
  int32_t volume;
  int32_t speed;
  bool paused;
  const char* ending;
};

class CaptionRunStateTest : public CaptionTest, public ::testing::WithParamInterface<RunStateCase> {};

// A volume or speed of 100 is normal and adds nothing. A pause takes the place of the speed, and a
// volume of -1 suppresses the whole ending, pause and speed included. A volume of 0 is a real
// value and shows as 0%, while a speed of -1 is left out.
TEST_P(CaptionRunStateTest, EndsWithVolumePauseAndSpeed) {
  window.Volume = GetParam().volume;
  window.Speed = GetParam().speed;
  runEngine.paused = GetParam().paused;
  EXPECT_EQ(window.CaptionText(), std::string("Lesson (2/5) ") + GetParam().ending);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionRunStateTest,
    ::testing::Values(RunStateCase{"Normal", 100, 100, false, ""},
                      RunStateCase{"VolumeAndPause", 80, 100, true, "音量Ctrl↓[80%] [Pause] "},
                      RunStateCase{"PauseHidesTheSpeed", 100, 50, true, "[Pause] "},
                      RunStateCase{"Speed", 100, 50, false, "速度Ctrl←[50%] "},
                      RunStateCase{"NoSpeedShown", 100, -1, false, ""},
                      RunStateCase{"Limits", 0, 500, false, "音量Ctrl↓[0%] 速度Ctrl←[500%] "},
                      RunStateCase{"NoVolumeHidesEverything", -1, 50, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine's board image is 800 x 600; the cases give its view.
struct ZoomCase {
  const char* name;
  TRect view;
  bool EditingTools;
  int32_t volume;
  const char* ending;
};

class CaptionZoomTest : public CaptionTest, public ::testing::WithParamInterface<ZoomCase> {
 protected:
  CaptionZoomTest() {
    // The caption's magnification comes from the installed engine, and the cases' views are
    // measured against this 800 x 600 image.
    InstallExeDM(&engine);
    engine.Board = std::make_unique<TImg>(800, 600);
    engine.Board->MovePlaceRect(0, 0);
  }
  // This body runs before the engine member is destroyed, so the program does not keep a pointer
  // to a dead engine.
  ~CaptionZoomTest() override { InstallExeDM(nullptr); }

  TKRExeDM engine;
};

TEST_P(CaptionZoomTest, ShowsTheMagnificationOfAPartialView) {
  engine.ViewRect = GetParam().view;
  ModeFlags().EditingTools = GetParam().EditingTools;
  window.Volume = GetParam().volume;
  EXPECT_EQ(window.CaptionText(), std::string("Lesson (2/5) ") + GetParam().ending);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionZoomTest,
    ::testing::Values(ZoomCase{"WholeImage", {0, 0, 800, 600}, true, 100, ""},
                      ZoomCase{"Half", {100, 100, 500, 400}, true, 100, "拡大[200%] "},
                      ZoomCase{"ThirdTruncates", {0, 0, 300, 225}, true, 100, "拡大[266%] "},
                      ZoomCase{"AfterVolume", {0, 0, 400, 300}, true, 80, "音量Ctrl↓[80%] 拡大[200%] "},
                      ZoomCase{"WithoutEditingTools", {0, 0, 400, 300}, false, 100, ""},
                      ZoomCase{"NoVolumeShown", {0, 0, 400, 300}, true, -1, ""},
                      // A view without width has no magnification (and no division by zero).
                      ZoomCase{"EmptyView", {0, 0, 0, 0}, true, 100, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The name part of the caption: the document's file name, the container's marks and the edit link.
struct CaptionNameCase {
  const char* name;
  const char* document;
  bool container;
  bool containerReadOnly;
  const char* editLink;
  const char* caption;
};

class CaptionNameTest : public CaptionTest, public ::testing::WithParamInterface<CaptionNameCase> {};

// The edit link wins over everything else, then a read-only container, which hides even a known
// file name, then a container without a document path. Without a container an empty path gives an
// empty name, so the caption starts with the blank before the page.
TEST_P(CaptionNameTest, NamesTheDocumentOrSaysItHasNoName) {
  CurrentDocumentPath() = GetParam().document;
  // A fatal check, because the next step may write through the container pointer.
  ASSERT_NE(root->container, nullptr);
  if (GetParam().container)
    root->container->readOnly = GetParam().containerReadOnly;
  else
    root->container.reset();
  window.EditLinkName = GetParam().editLink;
  EXPECT_EQ(window.CaptionText(), GetParam().caption);
}

// A .jpeg ending is dropped here in either letter case, but .exe stays, unlike in the application
// title.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionNameTest,
    ::testing::Values(
        CaptionNameCase{"JpegExtensionDropped", "/d/Lesson.JPEG", false, false, "", "Lesson (2/5) "},
        CaptionNameCase{"OtherExtensionKept", "/d/Board.exe", false, false, "", "Board.exe (2/5) "},
        CaptionNameCase{"NoContainerNoName", "", false, false, "", " (2/5) "},
        CaptionNameCase{"ContainerNoName", "", true, false, "", "ﾌｧｲﾙ名なし (2/5) "},
        CaptionNameCase{"ContainerWithName", "/d/Lesson.jpeg", true, false, "", "Lesson (2/5) "},
        CaptionNameCase{"ContainerWithoutSaveName", "/d/Lesson.jpeg", true, true, "",
                        "保存ﾌｧｲﾙ名なし (2/5) "},
        CaptionNameCase{"EditLink", "/d/Lesson.jpeg", true, true, "Sheet 1",
                        "編集中(上書きで更新) Sheet 1 (2/5) "}),
    [](const auto& info) { return std::string(info.param.name); });

struct TitleCase {
  const char* name;
  const char* document;
  const char* editLink;
  const char* title;
};

class ApplicationTitleTest : public CaptionTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ApplicationTitleTest, NamesTheDocumentAndTheProgram) {
  CurrentDocumentPath() = GetParam().document;
  window.EditLinkName = GetParam().editLink;
  EXPECT_EQ(window.ApplicationTitleText(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationTitleTest,
    ::testing::Values(TitleCase{"NewBoard", "", "", "新規作成 - Quillory"},
                      TitleCase{"JpegDropped", "/d/Lesson.Jpeg", "", "Lesson - Quillory"},
                      TitleCase{"ProgramDropped", "/d/Board.exe", "", "Board - Quillory"},
                      TitleCase{"JpegThenProgramDropped", "/d/Run.exe.jpeg", "", "Run - Quillory"},
                      TitleCase{"ProgramOnlyAfterJpeg", "/d/Run.jpeg.exe", "", "Run.jpeg - Quillory"},
                      TitleCase{"OtherExtensionKept", "/d/Plan.krb", "", "Plan.krb - Quillory"},
                      TitleCase{"BlanksTrimmed", "/d/ Plan .exe", "", "Plan - Quillory"},
                      TitleCase{"OnlyBlanksIsNew", "/d/  .jpeg", "", "新規作成 - Quillory"},
                      TitleCase{"EditLinkReplaces", "/d/Lesson.jpeg", "Sheet 1", "Sheet 1 - Quillory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The active part comes between the root's page and the run state. Its path starts below the root,
// and its page follows the same rules as the root's: position 1.5 is off page index 1 and target 2
// exists, so it reads 1.5:2/3.
TEST_F(CaptionTest, ActivePartAddsItsPathAndPage) {
  TObj* group = TObj::CreateChild(*root, "Group", kindControl, -1);
  TObj* inner = TObj::CreateChild(*group, "Inner", kindControl, -1);
  while (inner->PageCount() < 3) inner->InsertPage(inner->PageCount(), "", -1);
  inner->pageIndex = 1;
  inner->pagePos = 1.5;
  inner->anim.targetPage = 2;
  runEngine.active = inner;
  window.Volume = 80;
  EXPECT_EQ(window.CaptionText(), "Lesson (2/5) Group/Inner (1.5:2/3) 音量Ctrl↓[80%] ");
}

// Updating the caption of a file-list board also has its page built, through the document service.
// The root is at page index 2, so one build of Lesson:2 is expected, and the title gets a prefix.
TEST_F(CaptionTest, FileListBoardBuildsTheShownPageAndSaysSo) {
  ListPageBuildRecorder docfiles;
  platform::ScopedService<DocfilesSlot, DocfilesServices> installed(&docfiles);
  window.ListBoard = true;
  window.UpdateCaption();
  EXPECT_EQ(docfiles.builds, std::vector<std::string>{"Lesson:2"});
  EXPECT_EQ(window.windowTitle().toStdString(), "一覧 - Lesson (2/5) ");
}

TEST_F(CaptionTest, PlayerShowsTheNameAndRunStateOnly) {
  ControlBarRecorder player;
  platform::ScopedService<PlayerSlot, PlayerServices> installed(&player);
  ModeFlags().player = true;
  ModeFlags().EditingTools = false;
  // The display name belongs to the application and outlasts a test, so a known value is set
  // first; finding it unchanged shows that the player leaves it alone.
  QGuiApplication::setApplicationDisplayName("before");
  runEngine.active = TObj::CreateChild(*root, "Part", kindControl, -1);
  window.Volume = 80;
  runEngine.paused = true;
  window.UpdateCaption();
  EXPECT_EQ(window.windowTitle().toStdString(), "Lesson 音量Ctrl↓[80%] [Pause] ");
  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "before");
  EXPECT_EQ(player.reevaluations, 1);
}

TEST_F(CaptionTest, TitlesAreSetOnlyWhenTheyChange) {
  TitleChangeCounter counter;
  window.installEventFilter(&counter);
  QGuiApplication::setApplicationDisplayName("before");
  // The spy starts after the name has been set to "before", so that change is not counted.
  QSignalSpy titleChanges(qGuiApp, &QGuiApplication::applicationDisplayNameChanged);

  window.UpdateCaption();
  window.UpdateCaption();
  EXPECT_EQ(window.windowTitle().toStdString(), "Lesson (2/5) ");
  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Lesson - Quillory");
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(titleChanges.count(), 1);

  // Volume is part of the window's title but not of the application's, so only the first counter
  // moves.
  window.Volume = 80;
  window.UpdateCaption();
  EXPECT_EQ(window.windowTitle().toStdString(), "Lesson (2/5) 音量Ctrl↓[80%] ");
  EXPECT_EQ(counter.changes, 2);
  EXPECT_EQ(titleChanges.count(), 1);
}

TEST_F(CaptionTest, NothingChangesWhileTheShownPartHasNoPages) {
  window.setWindowTitle("before");
  // As a part read from a file that stored no pages.
  const std::unique_ptr<TObj> pageless = TObj::CreateBlank();
  // With no pages there is no position to describe, so the update has to leave the old title
  // rather than set part of one.
  pageless->pages.clear();
  runEngine.active = pageless.get();
  window.UpdateCaption();
  EXPECT_EQ(window.windowTitle().toStdString(), "before");

  // Let go before the pageless part is destroyed at the end of the test. A window without a root
  // document must keep its title as well.
  runEngine.active = nullptr;
  window.RootDocument = nullptr;
  window.UpdateCaption();
  EXPECT_EQ(window.windowTitle().toStdString(), "before");
}

// The shell service reads and sets the window's own speed. The starting value of 100 is not shown
// in the caption, so another one is needed to see it there.
TEST_F(CaptionTest, TheRunEnginesSpeedShowsInTheCaption) {
  ShellServices& shell = ShellService();
  EXPECT_EQ(shell.ShownSpeed(), 100);
  shell.SetShownSpeed(250);
  EXPECT_EQ(window.Speed, 250);
  shell.UpdateCaption();
  EXPECT_EQ(window.windowTitle().toStdString(), "Lesson (2/5) 速度Ctrl←[250%] ");
}

// Each item's name and caption, in the menu's order with its separators ("-").
TEST_F(CaptionTest, RunTimeMenuHoldsItsItems) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FullScreenMItem", "全画面表示(&F) F11"},
      {"DispBoarderMItem", "ｳｨﾝﾄﾞｳ枠表示(&W)"},
      {"DispTrMItem", "半透明表示(&T)"},
      {"PauseMItem", "一時停止(&P)"},
      {"-", ""},
      {"SoundUpMItem", "音量を上げる"},
      {"SoundDownMItem", "音量を下げる"},
      {"-", ""},
      {"SpeedDownMItem", "再生速度を遅く"},
      {"SpeedUpMItem", "再生速度を速く"},
      {"-", ""},
      {"Zoom100MItem", "等倍表示(&R,Ctrl 0)"},
      {"ZoomUpMItem", "拡大(ﾎｲｰﾙ&Up,Ctrl +)"},
      {"ZoomDownMItem", "縮小(ﾎｲｰﾙ&Dn,Ctrl -)"},
      {"-", ""},
      {"RuTimeVesionMItem", "ﾊﾞｰｼﾞｮﾝ情報(&I）"},
      {"ExitMItem", "終了(&Q)"}};
  std::vector<std::pair<std::string, std::string>> items;
  for (const QAction* action : window.RunTimePopupMenu->actions())
    items.emplace_back(action->isSeparator() ? "-" : action->objectName().toStdString(),
                       action->text().toStdString());
  EXPECT_EQ(items, expected);
  EXPECT_EQ(window.RunTimePopupMenu->parent(), &window);
}

struct MenuLimitCase {
  const char* name;
  int32_t volume;
  int32_t speed;
  bool soundUp, soundDown, speedUp, speedDown;
};

class RunTimeMenuLimitTest : public CaptionTest, public ::testing::WithParamInterface<MenuLimitCase> {};

// findChild returns null for an unknown name and the result is used at once, so the name must be
// one of the object names listed in RunTimeMenuHoldsItsItems.
bool MenuItemEnabled(TMainForRunF& window, const char* name) {
  return window.RunTimePopupMenu->findChild<QAction*>(name)->isEnabled();
}

// Volume runs from 0 to 100 and speed from 0 to 500. At a limit only the item leading past it is
// disabled: at volume 100 SoundUpMItem is off and SoundDownMItem on, while at 99 and 499 all four
// are on.
TEST_P(RunTimeMenuLimitTest, VolumeAndSpeedItemsStopAtTheirLimits) {
  window.Volume = GetParam().volume;
  window.Speed = GetParam().speed;
  // Emitting the signal by hand runs the handlers that opening the menu would, without showing it.
  Q_EMIT window.RunTimePopupMenu->aboutToShow();
  EXPECT_EQ(MenuItemEnabled(window, "SoundUpMItem"), GetParam().soundUp);
  EXPECT_EQ(MenuItemEnabled(window, "SoundDownMItem"), GetParam().soundDown);
  EXPECT_EQ(MenuItemEnabled(window, "SpeedUpMItem"), GetParam().speedUp);
  EXPECT_EQ(MenuItemEnabled(window, "SpeedDownMItem"), GetParam().speedDown);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunTimeMenuLimitTest,
                         ::testing::Values(MenuLimitCase{"Zero", 0, 0, true, false, true, false},
                                           MenuLimitCase{"Hundred", 100, 100, false, true, true, true},
                                           MenuLimitCase{"SpeedFiveHundred", 50, 500, true, true, false,
                                                         true},
                                           MenuLimitCase{"JustInside", 99, 499, true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks are brought up to date when the menu is popped up, so the popup is called again after
// the states change.
TEST_F(CaptionTest, RunTimeMenuChecksFollowTheWindowAndThePause) {
  auto checked = [this](const char* name) {
    return window.RunTimePopupMenu->findChild<QAction*>(name)->isChecked();
  };
  window.RunTimePopupMenuPopup();
  EXPECT_FALSE(checked("FullScreenMItem"));
  EXPECT_FALSE(checked("PauseMItem"));
  EXPECT_TRUE(checked("DispBoarderMItem"));
  EXPECT_FALSE(checked("DispTrMItem"));

  // A maximized window checks the full-screen item, a frameless one unchecks the border item, and
  // an opacity of 0.75 checks the translucency item.
  window.setWindowState(Qt::WindowMaximized);
  runEngine.paused = true;
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.setWindowOpacity(0.75);
  window.RunTimePopupMenuPopup();
  EXPECT_TRUE(checked("FullScreenMItem"));
  EXPECT_TRUE(checked("PauseMItem"));
  EXPECT_FALSE(checked("DispBoarderMItem"));
  EXPECT_TRUE(checked("DispTrMItem"));
}

}  // namespace
}  // namespace quillory::caption_test
