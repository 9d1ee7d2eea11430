// The file-list board over a temporary data folder: gathering, the entries of each kind, paging, the
// thumbnails on the test clock, board command 61.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/Cmdline.h"
#include "core/Jpeg.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Listboard.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Listboardfixture.h"
#include "parts/Exeobj.h"
#include "parts/Textobj.h"
#include "render/Effect.h"

namespace quillory {
namespace {

using testing::ListBoardFixture;

class ListBoardTest : public ListBoardFixture {};

TEST_F(ListBoardTest, FileListLineHoldsKeyPathDateAndSize) {
  // The size and the date are chosen to show the formatting: seven digits need two separators, and
  // the single-digit month, day and hour show where zeros are added.
  const std::string path = WriteFile(data() + "/a.jpeg", std::string(1234567, 'x'), LocalTime(2022, 3, 5, 9, 5, 3));
  const std::string line = FileListLine(path, false);
  // The key on the first line is zero-filled from the year down, so comparing keys as text also
  // orders them by time. The date for display leaves the hour unfilled, 9 rather than 09.
  EXPECT_EQ(line, "2022/03/05 09:05:03\n" + path + "\n更新日時 2022年03月05日(土)9:05:03\nﾌｧｲﾙｻｲｽﾞ 1,234,567 ﾊﾞｲﾄ\n");
  EXPECT_EQ(FileListField(line, 1), path);
  // The line has four fields, 0 to 3, each ended by a line break. Asking for one beyond them gives
  // an empty string.
  EXPECT_EQ(FileListField(line, 4), "");
}

TEST_F(ListBoardTest, SlotAndPageCounts) {
  struct Case {
    int32_t settings, documents, slots, pages;
  };
  // The commands take one slot and every four settings, or part of four, take another: 5 settings
  // give 1 + 2 = 3. Each document takes a slot, and a page holds nine: 0 settings and 8 documents
  // fill 1 + 8 = 9, while 4 settings and 8 documents need 2 + 8 = 10 and so a second page.
  for (const Case& c : {Case{0, 0, 1, 1}, Case{1, 0, 2, 1}, Case{4, 0, 2, 1}, Case{5, 0, 3, 1}, Case{8, 0, 3, 1},
                        Case{0, 8, 1, 1}, Case{0, 9, 1, 2}, Case{4, 8, 2, 2}}) {
    EXPECT_EQ(SettingsSlots(c.settings), c.slots) << c.settings;
    EXPECT_EQ(ListPageCount(c.settings, c.documents), c.pages) << c.settings << " " << c.documents;
  }
}

TEST_F(ListBoardTest, EmptyFoldersShowTheCommandEntriesAndTheEndButton) {
  ReloadFileList();
  TObj& root = Root();
  EXPECT_TRUE(shell.listBoard);
  EXPECT_EQ(root.PageCount(), 1);
  EXPECT_EQ(root.width, 800);
  EXPECT_EQ(root.height, 600);
  EXPECT_EQ(root.anim.pageTime, -1);
  EXPECT_EQ(root.container->header.backgroundColor, 0xCCCCCCu);
  EXPECT_EQ(Placed(root, 0), (std::vector<std::string>{"終了", "新しいボード", "透明なボード", "ファイルを開く", "設定の変更"}));
  const char* names[] = {"新しいボード", "透明なボード", "ファイルを開く", "設定の変更"};
  for (int u = 0; u < 4; ++u) {
    TObj& entry = *root.FindChild(names[u]);
    EXPECT_EQ(entry.kind, kindExecution);
    EXPECT_EQ(entry.width, 255);
    EXPECT_EQ(entry.height, 48);
    EXPECT_EQ(entry.text, "?");
    EXPECT_DOUBLE_EQ(entry.x, -271);
    // The four entries share one slot and are stacked 48 apart, at 271, 223, 175 and 127. Their
    // combined height of 192 fits the 195 of a board entry.
    EXPECT_DOUBLE_EQ(entry.y, 271 - u * 48);
    EXPECT_EQ(entry.GetMouseMode(), 3);
    EXPECT_NE(entry.scriptData.script.find("_CommandLine$ = \"?\";\r\n"), std::string::npos);
    EXPECT_EQ(entry.PageCount(), 2);
    EXPECT_NE(entry.FindChild("名前"), nullptr);
  }
  EXPECT_EQ(root.FindChild("新しいボード")->memo,
            "クリックで新しいボードを作成します。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。");
  TObj& end = *root.FindChild("終了");
  EXPECT_DOUBLE_EQ(end.y, -250);
  EXPECT_NE(end.scriptData.script.find("((@P==0)&&(Push))?SimEnd();\r\n"), std::string::npos);
  EXPECT_EQ(end.GetMouseMode(), 2);
}

TEST_F(ListBoardTest, SettingsComeWithPresetsFirstThenNewestAndNeverTheStandardFile) {
  WriteFile(settings() + "/old.krs", "o", LocalTime(2020, 1, 1, 0, 0, 0));
  WriteFile(settings() + "/new.krs", "n", LocalTime(2021, 1, 1, 0, 0, 0));
  // Both presets are older than the other files, so only the preset rule can put them first.
  WriteFile(settings() + "/ヒント表示あり.krs", "h", LocalTime(2019, 1, 1, 0, 0, 0));
  WriteFile(settings() + "/簡単操作モード 道具の自動切替なし.krs", "k", LocalTime(2019, 1, 1, 0, 0, 0));
  // It has the newest date of all, so its absence from the list cannot come from its place in the
  // order.
  WriteFile(settings() + "/標準設定.krs", "s", LocalTime(2023, 1, 1, 0, 0, 0));
  ReloadFileList();
  TObj& root = Root();
  // Four settings: slot 0 the commands, slot 1 the settings, top to bottom.
  const char* order[] = {"ヒント表示あり", "簡単操作モード 道具の自動切替なし", "new", "old"};
  for (int u = 0; u < 4; ++u) {
    TObj* entry = EntryWithText(root, settings() + "/" + order[u] + ".krs");
    ASSERT_NE(entry, nullptr) << order[u];
    EXPECT_EQ(entry->kind, kindExecution);
    // Slots are 256 apart, so the second one lies at -271 + 256 = -15.
    EXPECT_DOUBLE_EQ(entry->x, -15);
    EXPECT_DOUBLE_EQ(entry->y, 271 - u * 48) << order[u];
    EXPECT_EQ(entry->text, settings() + "/" + order[u] + ".krs");
    EXPECT_EQ(entry->memo, std::string("クリックで\"") + order[u] +
                               "\"設定の新しいボードを開きます。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。");
  }
  EXPECT_EQ(EntryWithText(root, settings() + "/標準設定.krs"), nullptr);
}

TEST_F(ListBoardTest, BoardEntriesNewestFirstWithPlaceholderLabelsAndScript) {
  // The boards are written oldest first, so the order in which the files were made cannot produce
  // the expected result.
  const std::string older = WriteBoard("older", 0xFF0000FF, LocalTime(2022, 3, 4, 10, 0, 0));
  const std::string newer = WriteBoard("newer", 0xFFFF0000, LocalTime(2022, 3, 5, 9, 5, 3));
  ReloadFileList();
  TObj& root = Root();
  TObj& first = *root.FindChild("newer");
  TObj& second = *root.FindChild("older");
  // Slot 0 holds the commands: the boards take slots 1 and 2 of the top row.
  EXPECT_DOUBLE_EQ(first.x, -15);
  EXPECT_DOUBLE_EQ(first.y, 198);
  EXPECT_DOUBLE_EQ(second.x, 241);
  EXPECT_EQ(first.width, 255);
  EXPECT_EQ(first.height, 195);
  // The scale tells a placeholder from a loaded thumbnail: 0.98 until the picture has arrived, 1.0
  // afterwards.
  EXPECT_DOUBLE_EQ(first.scaleX, 0.98);
  // A board entry keeps its whole file list line as its text, so the path has to be taken out as
  // field 1. A settings entry has the bare path there.
  EXPECT_EQ(FileListField(first.text, 1), newer);
  EXPECT_EQ(first.memo, "クリックで\"newer.jpeg\"を開きます。ここにﾌｧｲﾙをﾄﾞﾗｯｸﾞして開くことも出来ます。右ｸﾘｯｸか大きくﾄﾞﾗｯｸﾞでﾀﾞｲｱﾛｸﾞが表示されます。");
  EXPECT_NE(first.scriptData.script.find("_CommandLine$ = \"" + newer + "\";"), std::string::npos);
  TObj& date = *first.FindChild("更新日時");
  EXPECT_EQ(date.text, "3月05日(土)9:05");
  EXPECT_DOUBLE_EQ(date.y, -77);
  EXPECT_EQ(first.FindChild("名前")->text, "newer");
  // An entry has two pages, the second shown while it is pressed. Labels placed on the first alone
  // would vanish on a press.
  for (int32_t page = 0; page < 2; ++page)
    EXPECT_EQ(Placed(first, page), (std::vector<std::string>{"名前", "更新日時"})) << "labels stay while pressed";
  // The placeholder: white face over grey shadow.
  EXPECT_TRUE(Near(EntryPixel(first, 100, 100), 0xFFEEEEEE)) << std::hex << EntryPixel(first, 100, 100);
  EXPECT_TRUE(Near(EntryPixel(first, 252, 192), 0xFF444444)) << std::hex << EntryPixel(first, 252, 192);
}

TEST_F(ListBoardTest, PagesAreBuiltWhenShownAndCarryNavigationButtons) {
  // Nine boards and the command slot need ten slots, one more than a page holds, so the oldest
  // board goes to page 1.
  for (int i = 0; i < 9; ++i) WriteBoard("b" + std::to_string(i), 0xFF808080, LocalTime(2022, 1, 1 + i, 0, 0, 0));
  ReloadFileList();
  TObj& root = Root();
  ASSERT_EQ(root.PageCount(), 2);
  EXPECT_EQ(root.PageList(1), nullptr) << "not shown yet";
  const std::vector<std::string> first = Placed(root, 0);
  EXPECT_EQ(first.front(), "先頭ページ");
  // Negative codes stand in for page numbers, so the same button can serve whichever page is
  // showing.
  EXPECT_EQ(root.FindChild("前ページ")->anim.mouseJumpPage, -2);
  EXPECT_EQ(root.FindChild("次ページ")->anim.mouseJumpPage, -1);
  EXPECT_EQ(root.FindChild("先頭ページ")->GetMouseParentMode(), 1);
  // The buttons' white frame and tint, stored with the board.
  TObj& back = *root.FindChild("前ページ");
  TVFile stream(root.container.get(), back.GetFullPath() + "!Effect");
  const TEffect effect = TEffect::CreateFromStream(&stream);
  EXPECT_EQ(effect.Frame, 1);
  EXPECT_EQ(effect.FrameOutWidth, 2);
  EXPECT_EQ(effect.FrameColor, 0xFFFFFFFFu);
  EXPECT_EQ(effect.ChangeColor, 1);
  EXPECT_EQ(effect.ColorParam, (std::array<double, 4>{2, 0, -100, -100}));
  // Page 0: 3 buttons, the end, the commands and eight boards, newest first.
  EXPECT_EQ(first.size(), 4u + 4u + 8u);
  EXPECT_EQ(first.back(), "b1");
  BuildListBoardPage(root, 1);
  const std::vector<std::string> second = Placed(root, 1);
  // Three navigation buttons, the end button and the one remaining board. The command entries are
  // not repeated after page 0.
  EXPECT_EQ(second.size(), 5u);
  EXPECT_EQ(second.back(), "b0");
  BuildListBoardPage(root, 1);
  EXPECT_EQ(Placed(root, 1).size(), 5u) << "a built page is not built again";
}

TEST_F(ListBoardTest, ThumbnailsArriveOnePassAtATimeAndTheCacheServesThemAgain) {
  // Its date makes it the newest, so the first pass is spent on a file that cannot be decoded.
  // That is why the expected counts start at 0.
  WriteFile(data() + "/broken.jpeg", "no picture", LocalTime(2022, 1, 9, 0, 0, 0));
  for (int i = 0; i < 3; ++i)
    WriteBoard("b" + std::to_string(i), 0xFF00FF00, LocalTime(2022, 1, 1 + i, 0, 0, 0));
  ReloadFileList();
  TObj& root = Root();
  const size_t placed = Placed(root, 0).size();
  // Every entry outlasts the budget: each pass does one, the broken file (newest) first.
  clock.step = 200;
  const int expected[] = {0, 1, 2, 3};
  for (int pass = 0; pass < 4; ++pass) {
    // The page name serves as the mark of completion: it is empty while entries are pending and
    // holds the number of placed parts once each has been tried, whether it decoded or not.
    EXPECT_EQ(root.GetPageName(0), "") << pass;
    UpdateListThumbnails();
    EXPECT_EQ(LoadedBoards(root), expected[pass]) << pass;
  }
  EXPECT_EQ(root.GetPageName(0), std::to_string(placed)) << "complete with the broken one grey";
  EXPECT_DOUBLE_EQ(root.FindChild("broken")->scaleX, 0.98);
  const uint32_t loaded = EntryPixel(*root.FindChild("b0"), 100, 100);
  EXPECT_TRUE(Near(loaded, 0xFF00FF00)) << std::hex << loaded;
  TObj& cache = *ListBoard().ThumbnailCache;
  // Only pictures that decoded get a page in the cache. The broken file gets none.
  EXPECT_EQ(cache.PageCount(), 3);
  EXPECT_EQ(cache.GetPageName(0).substr(0, 10), "2022/01/03");
  // A complete page is not scanned again.
  clock.step = 0;
  WriteBoard("b0", 0xFF00FF00, LocalTime(2022, 1, 1, 0, 0, 0));
  // A scale that the code does not set itself serves as a marker: a new scan would put it back to
  // 1.0.
  root.FindChild("b1")->scaleX = 0.5;
  UpdateListThumbnails();
  EXPECT_DOUBLE_EQ(root.FindChild("b1")->scaleX, 0.5);
  // The same file (same date and size) comes from the cache even when it no longer decodes.
  const std::string b2 = data() + "/b2.jpeg";
  const struct stat before = Stat(b2);
  // The content is replaced by undecodable bytes of the same length, and the old time is restored.
  // Date and size are what the cache goes by, so the entry still matches.
  WriteFile(b2, std::string(static_cast<size_t>(before.st_size), 'z'), before.st_mtime);
  // Gathering again makes the page incomplete but leaves the cache alone, unlike the full reload
  // further down.
  GatherFileLists();
  UpdateListThumbnails();
  EXPECT_DOUBLE_EQ(root.FindChild("b2")->scaleX, 1.0);
  // A reload empties the cache: now the file is decoded again and fails.
  ReloadFileList();
  UpdateListThumbnails();
  EXPECT_DOUBLE_EQ(root.FindChild("b2")->scaleX, 0.98);
  // The reload also made this entry anew, so the 0.5 marker is gone and its thumbnail has been
  // loaded again.
  EXPECT_DOUBLE_EQ(root.FindChild("b1")->scaleX, 1.0);
}

// The decoder keeps the window alive; what the window does meanwhile may rebuild the list, and the pass
// then leaves the entries it no longer owns alone.
TEST_F(ListBoardTest, AListRebuiltWhileAPictureDecodesEndsThePass) {
  for (int i = 0; i < 2; ++i) WriteBoard("b" + std::to_string(i), 0xFF00FF00, LocalTime(2022, 1, 1 + i, 0, 0, 0));
  ReloadFileList();
  TObj& root = Root();
  d.ui.activeWindow = testing::ListShell::kBoardWindow;
  clock.step = 20;  // past the pump's 10 ms between two rows
  int pumps = 0;
  d.ui.onPump = [&] {
    // Only the first pump rebuilds the list. The counter goes on, to show that the decoder pumped
    // at all.
    if (pumps++ == 0) GatherFileLists();
  };
  UpdateListThumbnails();
  EXPECT_GT(pumps, 0) << "the decoder pumps";
  EXPECT_EQ(LoadedBoards(root), 0);
  // The interrupted pass must not mark the page as complete, or the next one would skip the
  // rebuilt entries.
  EXPECT_EQ(root.GetPageName(0), "");
  // The callback refers to a local counter, so it is removed before the second pass, which has to
  // run undisturbed.
  d.ui.onPump = nullptr;
  clock.step = 0;
  UpdateListThumbnails();
  EXPECT_EQ(LoadedBoards(root), 2);
}

TEST_F(ListBoardTest, SettingsCommandShowsTheDialogAndRebuildsOnAChangedFolder) {
  WriteFile(settings() + "/one.krs", "1", LocalTime(2022, 1, 1, 0, 0, 0));
  ReloadFileList();
  RunSettingsCommand();
  EXPECT_EQ(dialogs.settingsShown, 1);
  EXPECT_NE(Root().FindChild("one"), nullptr);
  WriteFile(settings() + "/two.krs", "2", LocalTime(2022, 1, 2, 0, 0, 0));
  // Stands for a settings file having been chosen. The command has to use it up, which the empty
  // path afterwards shows.
  CurrentDocumentPath() = "*krs";
  RunSettingsCommand();
  EXPECT_EQ(dialogs.settingsShown, 1) << "a chosen settings file is loaded, no dialog";
  EXPECT_EQ(CurrentDocumentPath(), "");
  // The second file was written after the first listing, so it can only be found if the folder was
  // gathered again.
  EXPECT_NE(Root().FindChild("two"), nullptr) << "the list was rebuilt";
}

TEST_F(ListBoardTest, NoDataFolderLeavesEverythingAsItWas) {
  shell.dataFolder = dir.path() + "/missing";
  ReloadFileList();
  // The missing folder has to be noticed before anything changes: the shell is not switched to the
  // list board, and page 0 gets no parts.
  EXPECT_FALSE(shell.listBoard);
  EXPECT_EQ(Root().PageList(0), nullptr);
}

}  // namespace
}  // namespace quillory
