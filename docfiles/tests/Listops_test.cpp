// The operations on one entry of the file-list board: the pop-up menu's states, open here and in a new
// window, the trash, every rename case, and each desktop shortcut read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <cstdlib>
#include <filesystem>

#include "core/Filem.h"
#include "docfiles/tests/Listboardfixture.h"
#include "platform/Shellopen.h"

namespace quillory {
namespace {

using testing::ListBoardFixture;

// Puts an environment variable for the life of the object.
class ListEnvVariable {
 public:
  // Reads the old value before the new one is put. The text is copied into a string because the
  // pointer getenv returns may stop being valid once setenv changes the variable.
  ListEnvVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was absent before is removed again rather than left empty, so code that tests
  // for its presence sees the same environment as before the test.
  ~ListEnvVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was not set at all, which is a different case from being set to an
  // empty text.
  std::optional<std::string> old_;
};

class ListOpsTest : public ListBoardFixture {
 protected:
  // The three environment members below are already set when this body runs, so the list is first
  // built with the home folder inside the temporary folder. The files must exist before
  // ReloadFileList, which makes the entries the tests look up.
  ListOpsTest() {
    std::filesystem::create_directories(dir.path() + "/home/Desktop");
    std::filesystem::create_directories(dir.path() + "/home/.local/share");
    // The date lies well before 2021, so a test can tell a renewed file from an untouched one by
    // comparing its time with 1 January 2021.
    board = WriteBoard("my board", 0xFF808080, LocalTime(2020, 1, 1, 0, 0, 0));
    WriteFile(settings() + "/quiet.krs", "q", LocalTime(2020, 1, 1, 0, 0, 0));
    ReloadFileList();
  }
  // An entry by its name, or by its file's name without extension (part names lose blanks).
  TObj& Entry(const std::string& name) {
    for (auto& child : Root().children) {
      // A height of 195 marks a board entry, whose text has several fields with the path in field
      // 1. The text of other entries is taken whole as the path.
      const std::string path = child->height == 195 ? FileListField(child->text, 1) : child->text;
      if (child->name == name || std::filesystem::path(path).stem().string() == name) return *child;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a valid reference
    // still has to be returned.
    ADD_FAILURE() << "no entry " << name;
    return Root();
  }
  // The operation works on the context part, so that has to be set before the item is run. This
  // goes past the menu, and a disabled item can be run as well.
  void Run(TObj& part, ListMenuItem item) {
    SetListContextPart(&part);
    RunListOperation(item);
  }
  bool Shown(const std::string& text) const {
    for (const auto& box : d.ui.boxes)
      if (box.text == text) return true;
    return false;
  }
  std::string Rename(const std::string& answer) {
    dialogs.answer = answer;
    Run(Entry("my board"), ListMenuItem::Rename);
    return board;
  }

  std::string board;
  // As members of the derived class these are destroyed before those of the fixture, so the
  // variables are back to their old values before the temporary folder object goes.
  ListEnvVariable home{"HOME", dir.path() + "/home"};
  ListEnvVariable config{"XDG_CONFIG_HOME", dir.path() + "/home/.config"};
  ListEnvVariable dataHome{"XDG_DATA_HOME", dir.path() + "/home/.local/share"};
};

TEST_F(ListOpsTest, MenuStatesFollowTheEntryKind) {
  TObj* other = TObj::CreateChild(Root(), "other", kindText, 0);
  struct Case {
    TObj* part;
    bool open, openNewWindow, remove, rename, shortcut;
  };
  // The flags stand in the order open, open in new window, delete, rename, shortcut. The last two
  // rows are a part that is no list entry and no part at all; a menu is still made for both, with
  // these five items disabled.
  const Case cases[] = {
      {&Entry("my board"), true, true, true, true, true},
      {&Entry("新しいボード"), true, true, false, false, true},
      {&Entry("ファイルを開く"), true, true, false, false, true},
      {&Entry("設定の変更"), true, false, false, false, false},
      {&Entry("quiet"), true, true, true, true, true},
      {other, false, false, false, false, false},
      {nullptr, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<QMenu> menu = CreateListPopupMenu(c.part);
    const std::string name = c.part ? c.part->name : "none";
    // Items are found by their object names, not their captions, so renaming an action object
    // breaks this lookup.
    auto enabled = [&](const char* item) { return menu->findChild<QAction*>(item)->isEnabled(); };
    EXPECT_EQ(enabled("OpenMenuItem"), c.open) << name;
    EXPECT_EQ(enabled("OpenNewWindowMenuItem"), c.openNewWindow) << name;
    EXPECT_EQ(enabled("DeleteMenuItem"), c.remove) << name;
    EXPECT_EQ(enabled("ChangeFileNameMItem"), c.rename) << name;
    EXPECT_EQ(enabled("MakeShortCutMItem"), c.shortcut) << name;
    EXPECT_TRUE(enabled("ReLoadMItem"));
    EXPECT_EQ(menu->defaultAction()->text().toStdString(), "開く(&O)");
  }
  // A label stands for its entry.
  EXPECT_EQ(ListEntryOf(Entry("my board").FindChild("更新日時")), &Entry("my board"));
  EXPECT_EQ(ListEntryOf(other), other);
  // A board entry without a path offers neither delete nor rename, and they do nothing when asked.
  TObj& entry = Entry("my board");
  entry.SetObjText("no lines");
  EXPECT_FALSE(ListMenuStatesFor(&entry).remove);
  // Run does not look at the menu state, so this checks that the operation itself refuses an entry
  // without a path.
  Run(entry, ListMenuItem::Delete);
  EXPECT_TRUE(std::filesystem::exists(board));
}

TEST_F(ListOpsTest, OpenHandsTheTargetToTheBoardWindow) {
  Run(Entry("my board"), ListMenuItem::Open);
  EXPECT_EQ(CurrentDocumentPath(), board);
  EXPECT_EQ(run.stops, 1);
  Run(Entry("quiet"), ListMenuItem::Open);
  EXPECT_EQ(StartSettingsPath(), settings() + "/quiet.krs");
  EXPECT_EQ(CurrentDocumentPath(), "*");
  Run(Entry("透明なボード"), ListMenuItem::Open);
  EXPECT_EQ(CurrentDocumentPath(), "**");
  EXPECT_EQ(run.stops, 3);
  Run(Entry("設定の変更"), ListMenuItem::Open);
  // Changing the settings goes through one posted command and leaves the stop count at 3, one for
  // each of the three opens before it.
  EXPECT_EQ(shell.posted, (std::vector<int32_t>{61}));
  EXPECT_EQ(run.stops, 3);
  // Another program file opens nothing.
  shell.programFile = "/opt/quillory/KRPlayer";
  // Emptied first, so that a path written by either of the two calls below would show.
  CurrentDocumentPath().clear();
  Run(Entry("my board"), ListMenuItem::Open);
  Run(Entry("my board"), ListMenuItem::OpenNewWindow);
  EXPECT_EQ(CurrentDocumentPath(), "");
  EXPECT_EQ(run.stops, 3);
}

TEST_F(ListOpsTest, OpenInANewWindowQueuesTheProgramWithTheTargetAsOneArgument) {
  Run(Entry("my board"), ListMenuItem::OpenNewWindow);
  const std::vector<std::string>& queue = FileM().commandQueue();
  // The queue may hold earlier commands, so the program and its argument text are read from the
  // end. The board's name contains a blank; getting one word back from SplitArguments shows that
  // the path was quoted.
  ASSERT_GE(queue.size(), 2u);
  EXPECT_EQ(queue[queue.size() - 2], shell.programFile);
  EXPECT_EQ(platform::SplitArguments(queue.back()), (std::vector<std::string>{board}));
}

TEST_F(ListOpsTest, DeleteMovesTheFileToTheTrashAndHidesTheEntry) {
  TObj& entry = Entry("my board");
  Run(entry, ListMenuItem::Delete);
  EXPECT_FALSE(std::filesystem::exists(board));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/home/.local/share/Trash/files/my board.jpeg"));
  // The entry stays in the list with alpha 0, which is why the second lookup below still finds it
  // after its file has gone.
  EXPECT_EQ(entry.alpha, 0);
  EXPECT_TRUE(d.ui.boxes.empty());
  // Gone already: the failure is shown with the path.
  TObj& again = Entry("my board");
  Run(again, ListMenuItem::Delete);
  EXPECT_TRUE(Shown("ゴミ箱への移動に失敗しました。\r" + board));
}

TEST_F(ListOpsTest, RenameCleansTheNameFindsAFreeOneAndRenewsTheDate) {
  struct Case {
    std::string answer, existing, result;
  };
  // In the first row the dot and the question mark drop out, giving "abc". In the second nothing
  // usable remains and "_" takes its place. In the third "abc" is taken, so the first number, 0,
  // is appended.
  const Case cases[] = {
      {"a.b?c", "", "abc.jpeg"},
      {"  /\\:*<>|\"?. ", "", "_.jpeg"},
      {"abc", "abc.jpeg", "abc_0.jpeg"},
      {"My Board", "", "My Board.jpeg"},  // only the case differs: a new name
  };
  for (const Case& c : cases) {
    // The round before renamed this file away, so it is written anew with the old date, and the
    // list is reloaded to give it an entry.
    board = WriteBoard("my board", 0xFF808080, LocalTime(2020, 1, 1, 0, 0, 0));
    if (!c.existing.empty()) WriteFile(data() + "/" + c.existing, "taken", LocalTime(2020, 1, 1, 0, 0, 0));
    ReloadFileList();
    Rename(c.answer);
    const std::string renamed = data() + "/" + c.result;
    EXPECT_TRUE(std::filesystem::exists(renamed)) << c.answer;
    EXPECT_FALSE(std::filesystem::exists(board)) << c.answer;
    EXPECT_GT(Stat(renamed).st_mtime, LocalTime(2021, 1, 1, 0, 0, 0)) << c.answer;
    EXPECT_EQ(FileListField(ListBoard().DocumentList->back(), 1), renamed) << "newest after the rebuild";
    // "taken" is five bytes long, so an unchanged size shows that the file already there was not
    // overwritten.
    if (!c.existing.empty()) EXPECT_EQ(Stat(data() + "/" + c.existing).st_size, 5) << "left alone";
    std::filesystem::remove(renamed);
    if (!c.existing.empty()) std::filesystem::remove(data() + "/" + c.existing);
  }
  EXPECT_TRUE(d.ui.boxes.empty());
  EXPECT_EQ(dialogs.asked.front(), "ﾌｧｲﾙ名の変更・日時更新|my board");
}

TEST_F(ListOpsTest, TheSameNameOnlyRenewsTheDateAndCancelDoesNothing) {
  dialogs.ok = false;
  Rename("other");
  EXPECT_TRUE(std::filesystem::exists(board));
  EXPECT_LT(Stat(board).st_mtime, LocalTime(2021, 1, 1, 0, 0, 0));
  dialogs.ok = true;
  Rename("my board");
  EXPECT_TRUE(std::filesystem::exists(board));
  EXPECT_GT(Stat(board).st_mtime, LocalTime(2021, 1, 1, 0, 0, 0));
}

TEST_F(ListOpsTest, ARenameNeverReplacesAFile) {
  WriteFile(data() + "/abc.jpeg", "taken", LocalTime(2020, 1, 1, 0, 0, 0));
  // With abc.jpeg and the numbers 0 to 999 there are 1001 taken names. The search ends at abc_999,
  // which is taken too, so the rename has to fail rather than replace that file.
  for (int i = 0; i <= 999; ++i)
    WriteFile(data() + "/abc_" + std::to_string(i) + ".jpeg", "taken", LocalTime(2020, 1, 1, 0, 0, 0));
  ReloadFileList();
  Rename("abc");
  const std::string last = data() + "/abc_999.jpeg";
  EXPECT_TRUE(Shown("ﾌｧｲﾙ名の変更に失敗しました。\r" + board + "\r" + last));
  EXPECT_TRUE(std::filesystem::exists(board));
  EXPECT_EQ(Stat(last).st_size, 5);
  EXPECT_LT(Stat(board).st_mtime, LocalTime(2021, 1, 1, 0, 0, 0)) << "no date renewed";
}

TEST_F(ListOpsTest, ShortcutsAreWrittenOnTheDesktopWithEachArgumentItsOwnWord) {
  const std::string desktop = dir.path() + "/home/Desktop/";
  const std::string quiet = settings() + "/quiet.krs";
  struct Case {
    const char* entry;
    std::string settingsPath, link, target;
    std::vector<std::string> words;
    std::string description;
  };
  const std::string program = shell.programFile;
  // The words are the arguments after splitting: the settings file if there is one, then the mark
  // of the entry. The "quiet" entry supplies its own settings path although none is set, and a
  // board file is itself the target, without arguments.
  const Case cases[] = {
      {"新しいボード", quiet, "新しいボード_quiet", program, {quiet, "*"}, "新しいボード_quietへのショートカット"},
      {"新しいボード", "", "新しいボード", program, {"*"}, "新しいボードへのショートカット"},
      {"透明なボード", quiet, "透明なボード_quiet", program, {quiet, "**"}, "透明なボード_quietへのショートカット"},
      {"透明なボード", "", "透明なボード", program, {"**"}, "透明なボードへのショートカット"},
      {"ファイルを開く", quiet, "Quillory_quiet", program, {quiet}, "Quillory_quietへのショートカット"},
      {"ファイルを開く", "", "Quillory", program, {}, "Quillory へのショートカット"},
      {"quiet", "", "quietボード", program, {quiet, "***"}, "quietボードへのショートカット"},
      {"my board", "", "my board", board, {}, "my board.jpeg へのショートカット"},
  };
  for (const Case& c : cases) {
    StartSettingsPath() = c.settingsPath;
    Run(Entry(c.entry), ListMenuItem::Shortcut);
    ShortcutRecord record;
    ReadShortcut(record, desktop + c.link + ".desktop");
    EXPECT_EQ(record.target, c.target) << c.link;
    EXPECT_EQ(platform::SplitArguments(record.arguments), c.words) << c.link;
    EXPECT_EQ(record.description, c.description) << c.link;
  }
  EXPECT_TRUE(Shown("ﾃﾞｽｸﾄｯﾌﾟにｼｮｰﾄｶｯﾄを作成しました。\rｼｮｰﾄｶｯﾄのﾀﾞﾌﾞﾙｸﾘｯｸで起動出来ます。\r"
                    "ｼｮｰﾄｶｯﾄをﾀｽｸﾊﾞｰにﾄﾞﾗｯｸﾞして追加する事も可能です。"));
  // A desktop that cannot be written: the failure names the target.
  std::filesystem::permissions(desktop, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  StartSettingsPath().clear();
  Run(Entry("my board"), ListMenuItem::Shortcut);
  // Files in a folder without write permission cannot be deleted, so the permission is given back
  // for the clean-up of the temporary folder.
  std::filesystem::permissions(desktop, std::filesystem::perms::owner_all);
  // The superuser is not bound by permission bits and can still write the shortcut, so the failure
  // is expected for other users only.
  if (::geteuid() != 0)
    EXPECT_TRUE(Shown("ｼｮｰﾄｶｯﾄの作成に失敗しました。ﾌｧｲﾙが書き込み禁止でないか確認下さい。\r" + board));
}

}  // namespace
}  // namespace quillory
