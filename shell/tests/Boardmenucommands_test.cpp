// The board commands of the context menu's dialogs as the board window runs them, and the pop-up hint
// level the menu's hint item sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "platform/Serviceslot.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Boardmenuwatch.h"

namespace quillory::boardmenucommands_test {
namespace {

using Log = std::vector<std::string>;

using testing::BoardMenuWatch;

class MenuCommandDialogs final : public NullDialogsServices {
 public:
  explicit MenuCommandDialogs(Log& log) : log_(log), installed_(this) {}
  void ShowBoardDialog() override { log_.push_back("board dialog"); }
  void ShowColorDialog(TObj& part) override { log_.push_back("colour dialog " + part.name); }
  void ShowBoardOperations(intptr_t item) override {
    log_.push_back("operations " + (item ? reinterpret_cast<TObj*>(item)->name : std::string("none")));
  }

 private:
  Log& log_;
  platform::ScopedService<DialogsSlot, DialogsServices> installed_;
};

// The engine of the process, as the window finds it.
class MenuCommandEngine final : public TKRExeDM {
 public:
  MenuCommandEngine() : previous_(ExeDM()) { InstallExeDM(this); }
  ~MenuCommandEngine() override { InstallExeDM(previous_); }
  void EditPart(TObj* part) override { edited.push_back(part); }
  std::vector<TObj*> edited;

 private:
  TKRExeDM* previous_;
};

class BoardMenuCommandTest : public ::testing::Test {
 protected:
  BoardMenuCommandTest() { engine.Container = document; }
  void Run(BoardCommand code) {
    window.PostCommand(nullptr, 0, code);
    window.RunCommand(*window.Commands().TakeFirst());
  }

  Log log;
  MenuCommandDialogs dialogs{log};
  TMainForRunF window;
  MenuCommandEngine engine;
  TObj* document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
  TObj* part = TObj::CreateChild(*document, "Part", kindPen, -1);
};

TEST_F(BoardMenuCommandTest, TheBoardDialogCommandPostsTheModesTheDialogLeftPending) {
  engine.PendingPageMode = 1;
  Run(BoardCommand::bcBoardDialog);
  EXPECT_EQ(log, Log{"board dialog"});
  EXPECT_EQ(engine.PendingPageMode, -1);
  EXPECT_EQ(window.Commands().Count(nullptr, 1, BoardCommand::bcPageDisplayMode), 1);
}

// The colour commands take the menu's target, and only one whose kind has colours.
TEST_F(BoardMenuCommandTest, TheColourCommandsOpenTheDialogForTheMenusTarget) {
  Run(BoardCommand::bcColorDialog);
  engine.SetSelectedPart(part);
  Run(BoardCommand::bcColorDialog);
  engine.SetSelectedPart(TObj::CreateChild(*document, "Figure", kindFigure, -1));
  Run(BoardCommand::bcReserved4);
  EXPECT_EQ(log, (Log{"colour dialog Board", "colour dialog Figure"}));
}

// The edit item and Ctrl+Enter post the editor's command with no part: it edits the active part.
TEST_F(BoardMenuCommandTest, TheEditCommandWithoutAPartOpensTheActivePartsEditor) {
  Run(BoardCommand::bcEditPart);
  EXPECT_EQ(engine.edited, std::vector<TObj*>{nullptr});
}

TEST_F(BoardMenuCommandTest, TheHintLevelGoesIntoTheEngineAndTheDocumentsOptions) {
  ContainerHeader& header = document->container->header;
  header.documentSettings = 0xA0F000FF;
  window.OptionWordB = 0x00F00001;
  window.SetHintLevel(5);
  EXPECT_EQ(window.HintLevel, 5);
  EXPECT_EQ(engine.Settings.HintLevel, 5);
  EXPECT_EQ(header.documentSettings, 0xA05000FFu);
  EXPECT_EQ(window.OptionWordB, 0x00500001u);
  window.SetHintLevel(0);
  EXPECT_EQ(header.documentSettings, 0xA00000FFu);
  EXPECT_EQ(window.OptionWordB, 0x00000001u);
}

TEST_F(BoardMenuCommandTest, TheContextMenuCommandOpensTheBoardMenuUntilThePointerComesBack) {
  engine.SetSelectedPart(part);
  BoardMenuWatch watch;
  const int32_t busy = ModeFlags().UpdateBusy;
  Run(BoardCommand::bcContextMenu);
  EXPECT_TRUE(watch.shown);
  EXPECT_EQ(engine.PopupMenu().Find("SelectPageMItem")->caption, "部品のﾍﾟｰｼﾞ(&P)");
  EXPECT_TRUE(engine.BoardMenuOpen);
  EXPECT_EQ(ModeFlags().UpdateBusy, busy + 1);
  EXPECT_EQ(engine.MenuTarget, nullptr);
  ModeFlags().UpdateBusy = busy;
}

// On the file list the context request comes with the entry under the pointer: with the editing tools
// its pop-up menu opens for it, without them the board-operations dialog takes it.
class ListMenuFiles final : public NullDocfilesServices {
 public:
  explicit ListMenuFiles(Log& log) : log_(log), installed_(this) {}
  void SetListBoardItem(intptr_t item) override { log_.push_back("item " + NameOf(item)); }
  void PopupListMenu(intptr_t item, int32_t, int32_t) override { log_.push_back("menu " + NameOf(item)); }

 private:
  static std::string NameOf(intptr_t item) { return item ? reinterpret_cast<TObj*>(item)->name : "none"; }
  Log& log_;
  platform::ScopedService<DocfilesSlot, DocfilesServices> installed_;
};

TEST_F(BoardMenuCommandTest, TheContextRequestOnTheFileListGoesToTheEntryUnderThePointer) {
  ListMenuFiles files{log};
  window.ListBoard = true;
  const BoardModeFlags saved = ModeFlags();
  for (const bool tools : {true, false}) {
    ModeFlags().EditingTools = tools;
    window.PostCommand(part, 0, BoardCommand::bcContextMenu);
    window.RunCommand(*window.Commands().TakeFirst());
  }
  ModeFlags() = saved;
  EXPECT_EQ(log, (Log{"menu Part", "item Part", "operations Part"}));
}

}  // namespace
}  // namespace quillory::boardmenucommands_test
