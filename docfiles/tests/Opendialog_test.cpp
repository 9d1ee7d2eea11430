// The open dialog and queued file lists, data folders, launching a second process, the import of dropped
// web addresses (against a loopback HTTP server), text parts by name, releasing caches, and what the
// playback program leaves out.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/tests/Containertest.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Docboard.h"
#include "net/Netf.h"
#include "net/Services.h"
#include "net/tests/Httpserver.h"
#include "parts/Textobj.h"
#include "platform/Shellopen.h"
#include "platform/Uihost.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::opendialog_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::HttpServer;
using quillory::testing::TempDir;

// Gives the tests a temporary folder of their own choosing, so they can list what a launch or an
// import leaves there, and a fixed window number that can be recognised in the edit link.
class FilesShell : public quillory::testing::DocboardShell {
 public:
  using DocboardShell::DocboardShell;
  std::string TempFolder() override { return tempFolder; }
  uint32_t ClipWindowId() override { return 4242; }
  std::string tempFolder;
};

// Notes the discard flag of every FreeDrawDataCaches call in call order and frees nothing itself,
// so a test sees both how often it was called and with what.
class FilesWhiteboard : public quillory::testing::DocboardWhiteboard {
 public:
  using DocboardWhiteboard::DocboardWhiteboard;
  void FreeDrawDataCaches(bool discard) override { freed.push_back(discard); }
  std::vector<bool> freed;
};

// Member order matters here. The shell and whiteboard fakes are built on the log inside d, so d
// comes first; each slot takes the address of the fake declared just before it and, being
// destroyed in reverse order, goes before that fake does.
class OpenDialogTest : public ::testing::Test {
 protected:
  // ModeFlags and LaunchStarter hand out references to state that outlives a test, so the old
  // values are kept before anything is replaced. With the recorder in place LaunchLinkedFile
  // starts no real process: its words land in started.
  OpenDialogTest() {
    shell.root = d.board.get();
    whiteboard.root = d.board.get();
    shell.tempFolder = temp.path();
    savedFlags_ = ModeFlags();
    savedStarter_ = LaunchStarter();
    // The lambda holds this, not a copy of startError, so a test may change the error between two
    // launches. 0 stands for a successful start, other values are errno codes.
    LaunchStarter() = [this](const std::vector<std::string>& words) {
      started.push_back(words);
      return startError;
    };
  }
  // Without this the next test would inherit the player or run-only mode, and the starter would
  // still point into a destroyed fixture.
  ~OpenDialogTest() override {
    ModeFlags() = savedFlags_;
    LaunchStarter() = savedStarter_;
  }
  // The log also takes other calls of the fakes, so just the entries that begin with "post:" are
  // kept, in order. A second OpenFileDialog in the same test adds to the earlier posts unless the
  // log is cleared.
  std::vector<std::string> Posts() const {
    std::vector<std::string> posts;
    for (const std::string& call : d.services.log.calls)
      if (call.rfind("post:", 0) == 0) posts.push_back(call);
    return posts;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : d.ui.boxes) texts.push_back(box.text);
    return texts;
  }
  // The temporary stream is closed at the end of the statement, so the file is complete on disk on
  // return. The parent folder must exist already: a failed open goes unreported.
  void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  Docboard d;
  TempDir dir, temp;
  FilesShell shell{d.services.log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  FilesWhiteboard whiteboard{d.services.log};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  std::vector<std::vector<std::string>> started;
  int startError = 0;

 private:
  BoardModeFlags savedFlags_;
  ProgramStarter savedStarter_;
};

// gone.png is never created, so five chosen names become four queued ones; the folder "pictures"
// counts as existing and stays in the list.
TEST_F(OpenDialogTest, ChosenFilesAndFoldersThatExistAreQueuedAsOneDrop) {
  for (const char* name : {"a.png", "b.jpeg", "c.bmp"}) Touch(dir / name);
  std::filesystem::create_directory(dir / "pictures");
  d.ui.fileDialogAnswers.push_back(
      {true, {dir / "a.png", dir / "b.jpeg", dir / "c.bmp", dir / "pictures", dir / "gone.png"}, 0});
  // Left-over values other than zero, so that the zeros expected below prove that opening files
  // resets both settings of an earlier drop.
  Drops().PendingInsertMode = 122;
  Drops().DropTransparencyFlags = 3;
  OpenFileDialog();
  ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
  const platform::FileDialogRequest& dialog = d.ui.fileDialogs[0];
  EXPECT_EQ(dialog.title, "開く - ﾌｧｲﾙを開いて追加します");
  EXPECT_TRUE(dialog.multiSelect);
  EXPECT_FALSE(dialog.save);
  EXPECT_EQ(dialog.filterIndex, 1);
  EXPECT_TRUE(dialog.filter.ends_with("|全てのﾌｧｲﾙ (*.*)|*.*"));
  EXPECT_EQ(Drops().PendingDropList,
            (std::vector<std::string>{dir / "a.png", dir / "b.jpeg", dir / "c.bmp", dir / "pictures"}));
  EXPECT_EQ(Drops().PendingInsertMode, 0);
  EXPECT_EQ(Drops().DropTransparencyFlags, 0);
  // Four queued entries still give a single post.
  EXPECT_EQ(Posts(), (std::vector<std::string>{"post:11:none:0"}));

  // The next dialog starts where the files were chosen.
  d.ui.fileDialogAnswers.push_back({false, {}, 0});
  OpenFileDialog();
  EXPECT_EQ(d.ui.fileDialogs.at(1).initialFolder, dir.path());
  // The cancelled second dialog adds no post: the count stays at the one from the first.
  EXPECT_EQ(Posts().size(), 1u);
}

// lesson.krs is never created, yet its path comes back: the choice is returned without asking
// whether the file exists, and unlike OpenFileDialog nothing is posted. A cancelled dialog gives
// an empty string.
TEST_F(OpenDialogTest, TheFileListBoardsOpenEntryChoosesOneFileAndTheNextDialogStartsBesideIt) {
  d.ui.fileDialogAnswers.push_back({true, {dir / "lesson.krs"}, 0});
  EXPECT_EQ(ChooseListBoardFile(), dir / "lesson.krs");
  ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
  const platform::FileDialogRequest& dialog = d.ui.fileDialogs[0];
  EXPECT_EQ(dialog.title, "ファイルを開く");
  EXPECT_EQ(dialog.defaultExt, ".jpeg");
  EXPECT_EQ(dialog.fileName, "");
  EXPECT_FALSE(dialog.multiSelect);
  EXPECT_TRUE(
      dialog.filter.starts_with("読み込み可能なﾌｧｲﾙ (*.jpeg,*.gif,*.bmp,*.dib,*.png,,,)|*.jpeg;*.bhn;"));
  EXPECT_TRUE(Posts().empty());
  d.ui.fileDialogAnswers.push_back({false, {}, 0});
  EXPECT_EQ(ChooseListBoardFile(), "");
  EXPECT_EQ(d.ui.fileDialogs.at(1).initialFolder, dir.path());
}

TEST_F(OpenDialogTest, AChosenPresentationShowsTheBoardsLastPageOverItAndQueuesNothing) {
  TKRExeDM engine;
  // The engine is a local of this test, so it has to be uninstalled again at the end, before it
  // goes out of scope.
  InstallExeDM(&engine);
  Touch(dir / "talk.pptx");
  Touch(dir / "a.png");
  struct Case {
    const char* name;
    int32_t page;
  };
  for (const Case& c : {Case{"from the first page", 0}, Case{"already on the last page", 1}}) {
    SCOPED_TRACE(c.name);
    // Page positions count from 0 and the last page here is 1. The first case has to move there,
    // the second is there already, and both must post the same message.
    d.board->GoToPagePos(nullptr, c.page, c.page);
    d.services.log.calls.clear();
    // A marker entry: it must survive, which shows that neither the presentation nor the a.png
    // chosen with it reaches the drop list.
    Drops().PendingDropList = {"earlier"};
    engine.PresentationFile.clear();
    // Upper-case extensions count too: the dialog's answer is lower-cased before the question.
    const std::string talk = dir / (c.page == 0 ? "talk.pptx" : "TALK.PPTX");
    // On a case-sensitive file system TALK.PPTX is a different file from talk.pptx and has to be
    // created too.
    if (c.page == 1) Touch(talk);
    d.ui.fileDialogAnswers.push_back({true, {talk, dir / "a.png"}, 0});
    OpenFileDialog();
    EXPECT_EQ(d.board->pageIndex, 1);
    EXPECT_EQ(engine.PresentationFile, talk);
    EXPECT_EQ(Posts(), (std::vector<std::string>{"post:64:none:2"}));
    EXPECT_EQ(Drops().PendingDropList, (std::vector<std::string>{"earlier"})) << "nothing is inserted";
  }
  InstallExeDM(nullptr);
}

// On the file list board the first chosen name alone decides. In the second round gone.jpeg comes
// first, so the existing b.jpeg behind it does not step in, and the list keeps a.jpeg from the
// first round.
TEST_F(OpenDialogTest, TheFileListBoardQueuesOnlyTheChosenBoardWhenItExists) {
  shell.listBoard = true;
  Touch(dir / "a.jpeg");
  Touch(dir / "b.jpeg");
  d.ui.fileDialogAnswers.push_back({true, {dir / "a.jpeg", dir / "b.jpeg"}, 0});
  OpenFileDialog();
  EXPECT_EQ(Drops().PendingDropList, (std::vector<std::string>{dir / "a.jpeg"}));
  EXPECT_EQ(Posts(), (std::vector<std::string>{"post:11:none:0"}));
  d.services.log.calls.clear();
  d.ui.fileDialogAnswers.push_back({true, {dir / "gone.jpeg", dir / "b.jpeg"}, 0});
  OpenFileDialog();
  EXPECT_TRUE(Posts().empty()) << "a chosen board that does not exist queues nothing";
  EXPECT_EQ(Drops().PendingDropList, (std::vector<std::string>{dir / "a.jpeg"}));
}

TEST_F(OpenDialogTest, AListOfNamesThatNoLongerExistQueuesNothing) {
  // The empty name is treated like a missing file. With no name left there is no post either, so
  // an empty list is not announced.
  QueueFileList({dir / "gone.png", ""});
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(Drops().PendingDropList.empty());
}

// True means that the folder was created by this call, so a folder that already exists gives false
// without a message. The three restricted modes also refuse silently; a box appears just when
// creation was tried and failed, as with "file/sub", where "file" is a regular file.
TEST_F(OpenDialogTest, EnsureFolderCreatesMissingFoldersOnlyWhereBoardsAreEdited) {
  Touch(dir / "file");
  struct Case {
    const char* name;
    std::string folder;
    bool runOnly, selfRunning, player;
    bool result;
    bool message;
  };
  const std::vector<Case> cases{
      {"missing with parents", dir / "data/設定", false, false, false, true, false},
      {"existing", dir.path(), false, false, false, false, false},
      {"run-only board", dir / "r", true, false, false, false, false},
      {"self-running board", dir / "s", false, true, false, false, false},
      {"player", dir / "p", false, false, true, false, false},
      {"under a file", dir / "file/sub", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeFlags().RunOnly = c.runOnly;
    ModeFlags().SelfRunningEditable = c.selfRunning;
    ModeFlags().player = c.player;
    d.ui.boxes.clear();
    EXPECT_EQ(EnsureFolder(c.folder, true), c.result);
    // The folder is on disk afterwards if it was created now or was the existing one of the second
    // case; a refused call must leave nothing behind.
    EXPECT_EQ(std::filesystem::is_directory(c.folder), c.result || c.folder == dir.path());
    EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{c.folder + " の作成に失敗しました。"}
                                    : std::vector<std::string>{});
  }
}

TEST_F(OpenDialogTest, LaunchingAPartWritesItsCopyAndPassesTheEditLink) {
  // Star is nested in Group so that the link shows a path of two names.
  TObj* group = d.AddPicture(d.board.get(), "Group", 20, 20, quillory::testing::kMidGrey);
  TObj* star = d.AddPicture(group, "Star", 8, 8, quillory::testing::kDarkGrey);
  LaunchLinkedFile(star, "");
  ASSERT_EQ(started.size(), 1u);
  // A copy, not a reference: the second launch appends to started, which may move its elements,
  // and words[0] is still needed after that.
  const std::vector<std::string> words = started[0];
  ASSERT_EQ(words.size(), 3u);
  // The second process is this same program, found through its own /proc entry.
  EXPECT_EQ(words[0], std::filesystem::read_symlink("/proc/self/exe").string());
  // The path runs from below the board down to the part, joined by "/" and without the board's own
  // name, followed by ":" and the window number from FilesShell.
  EXPECT_EQ(words[1], "/EditLink*Group/Star:4242");
  EXPECT_EQ(std::filesystem::path(words[2]).extension(), ".bhn");
  std::unique_ptr<TObj> copy = TObj::OpenDocument(words[2]);
  EXPECT_EQ(copy->name, "Star");
  EXPECT_EQ(copy->width, 8);
  copy.reset();
  // The copy is the only file the launch leaves in the temporary folder.
  const std::string copyName = std::filesystem::path(words[2]).filename().string();
  EXPECT_EQ(quillory::testing::FileNames(temp), std::vector<std::string>{copyName});
  std::filesystem::remove(words[2]);

  // Without a part the file's path is passed as it is. The space in its name needs no quoting, as
  // each word is a separate element.
  LaunchLinkedFile(nullptr, dir / "other board.jpeg");
  EXPECT_EQ(started.at(1), (std::vector<std::string>{words[0], dir / "other board.jpeg"}));

  // A part that left the board starts nothing.
  std::unique_ptr<TObj> loose = TObj::CreateRoot("Loose", kindPicture);
  LaunchLinkedFile(loose.get(), "");
  EXPECT_EQ(started.size(), 2u);
}

// The starter's errno picks the sentence: ENOENT gives the prefix, the text for a file not found
// and "\r\r". EACCES and EPERM have no text, so those launches fail without a box.
TEST_F(OpenDialogTest, AFailedLaunchSaysWhyWhereThereIsAText) {
  const std::string prefix = "子プロセスの起動に失敗しました。\r\n";
  struct Case {
    int error;
    std::string text;  // empty: nothing is shown
  };
  for (const Case& c :
       {Case{ENOMEM, "システムに､ メモリまたはリソースが足りません。"},
        Case{ENOENT, "指定されたファイルが見つかりませんでした。"},
        Case{ENOTDIR, "指定されたパスが見つかりませんでした。"},
        Case{ENOEXEC, ".EXEファイルが無効です (Win32 .EXEではないか､ .EXEイメージ内のエラーです)。"},
        Case{EACCES, ""}, Case{EPERM, ""}}) {
    SCOPED_TRACE(c.error);
    d.ui.boxes.clear();
    startError = c.error;
    LaunchLinkedFile(nullptr, dir / "a.jpeg");
    EXPECT_EQ(Messages(), c.text.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{prefix + c.text + "\r\r"});
  }
}

TEST_F(OpenDialogTest, TheRealStarterReportsAMissingProgram) {
  // Calls the platform function directly, past the recorder of the fixture. The missing program
  // must be reported as the return value to the caller, which is what the messages of a failed
  // launch depend on.
  EXPECT_EQ(platform::StartProgram({dir / "no-such-program"}), ENOENT);
}

// A one-coloured opaque picture encoded in memory. The buffer has to be open for writing before
// save, and the string keeps the zero bytes of the PNG because it is built with its length.
std::string PngBytes(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(0xFF336699);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Puts the real network service in the slot, declared after net for the same reason as the slots
// of the base fixture, and gives it a local server to fetch from.
class ImportTest : public OpenDialogTest {
 protected:
  TNetF net;
  platform::ScopedService<NetSlot, NetServices> netSlot{&net};
  HttpServer server;
};

TEST_F(ImportTest, APlainAddressOfAPictureBecomesAPicturePart) {
  server.On("/img/a.png", {HttpServer::Ok(PngBytes(30, 20)), false});
  // The query goes to the server with the request but is left out of the part's name:
  // "/img/a.png?size=big" gives "a". The 32 characters compared below are exactly the request
  // line.
  std::unique_ptr<TObj> part = ImportFileAsPart(server.Url("/img/a.png?size=big"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->name, "a");
  EXPECT_TRUE(IsPictureKind(part->kind));
  EXPECT_EQ(part->width, 30);
  EXPECT_EQ(part->height, 20);
  EXPECT_EQ(server.Requests().at(0).substr(0, 32), "GET /img/a.png?size=big HTTP/1.1");
  // The download must not stay in the temporary folder once the part is made.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(ImportTest, ABoardFromTheWebIsReadAsAPictureOnly) {
  // The child is what gives the test its force: the saved file holds a board with a part in it, so
  // an empty child list after the import shows that just the picture was read.
  d.AddPicture(d.board.get(), "Inner", 8, 8, quillory::testing::kDarkGrey);
  ASSERT_EQ(d.board->SaveDocumentAs(dir / "board.jpg"), DocSaveResult::Saved);
  std::ifstream in(dir / "board.jpg", std::ios::binary);
  server.On("/b.jpg", {HttpServer::Ok({std::istreambuf_iterator<char>(in), {}}), false});
  std::unique_ptr<TObj> part = ImportFileAsPart(server.Url("/b.jpg"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->name, "b");
  EXPECT_TRUE(IsPictureKind(part->kind));
  EXPECT_TRUE(part->children.empty());
}

TEST_F(ImportTest, AddressesThatGiveNoPartAndLeaveNoFile) {
  // A good picture under an upper-case extension, so the missing part can come from the address
  // alone.
  server.On("/a.PNG", {HttpServer::Ok(PngBytes(4, 4)), false});
  server.On("/err.png", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false});
  // The PNG itself is whole, but 5000 bytes are promised and far fewer arrive before the
  // connection closes, so the import has to fail on the length.
  server.On("/cut.png",
            {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + PngBytes(4, 4), false});
  // 67108865 is 64 MiB (67108864) plus one byte. The reply text carries no body, just the
  // announced length.
  server.On("/huge.png", {"HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", true});
  // Redirects to itself, so the import must give up after some number of hops instead of following
  // for ever.
  server.On("/loop.png", {HttpServer::Redirect("/loop.png"), false});
  server.On("/bad.png", {HttpServer::Ok("not a picture"), false});
  const std::string https =
      "https:// "
      "からのファイルドラッグには対応していません。リンクとして追加します。\r画像として読み込む場合は一度ファ"
      "イルに保存してから読み込んで下さい。";
  struct Case {
    std::string address;
    std::string message;
  };
  const std::vector<Case> cases{
      {"https://127.0.0.1/a.png", https},
      {"ftp://127.0.0.1/a.png", ""},
      {server.Url("/a.PNG"), ""},
      {server.Url("/page.html"), ""},
      {server.Url("/err.png"), ""},
      {server.Url("/cut.png"), ""},
      {server.Url("/huge.png"), ""},
      {server.Url("/loop.png"), ""},
      {server.Url("/bad.png"), "PNGﾌｧｲﾙ\r" + server.Url("/bad.png") + "\rの読み込みｴﾗｰが発生しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    d.ui.boxes.clear();
    EXPECT_EQ(ImportFileAsPart(c.address), nullptr);
    EXPECT_EQ(Messages(),
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // Checked after each address, so a left-over file is reported under the case that caused it.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
  // Neither the upper-case extension nor the page was fetched.
  for (const std::string& head : server.Requests()) {
    EXPECT_EQ(head.find("/a.PNG"), std::string::npos);
    EXPECT_EQ(head.find("/page.html"), std::string::npos);
  }
}

TEST_F(OpenDialogTest, ReleaseCachesDropsInkCachesAndFlushesTheBoard) {
  ReleaseCaches();
  // Exactly one call, with discard false.
  EXPECT_EQ(whiteboard.freed, (std::vector<bool>{false}));
}

TEST_F(OpenDialogTest, ThePlayerNeitherLaunchesNorImportsNorMakesFolders) {
  ModeFlags().player = true;
  LaunchLinkedFile(nullptr, dir / "a.jpeg");
  EXPECT_TRUE(started.empty());
  // The same https address brings up a message outside the player; here it must give no part and
  // no box.
  EXPECT_EQ(ImportFileAsPart("https://127.0.0.1/a.png"), nullptr);
  EXPECT_TRUE(d.ui.boxes.empty());
  EXPECT_FALSE(EnsureFolder(dir / "new", true));
  ShowHelp();
  EXPECT_TRUE(d.ui.boxes.empty());
  // The open dialog stays.
  Touch(dir / "a.png");
  d.ui.fileDialogAnswers.push_back({true, {dir / "a.png"}, 0});
  OpenFileDialog();
  EXPECT_EQ(Drops().PendingDropList, (std::vector<std::string>{dir / "a.png"}));
}

// The program folder comes with its closing "/" and may come without: the help file's path is joined once.
TEST_F(OpenDialogTest, HelpNamesAMissingHelpFile) {
  // The folder is never created, so the help file is missing for both spellings, and both must
  // lead to the same text with a single "/".
  const std::string folder = dir / "program";
  for (const std::string& given : {folder + "/", folder}) {
    SCOPED_TRACE(given);
    shell.programFolder = given;
    d.ui.boxes.clear();
    ShowHelp();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Helpﾌｧｲﾙ " + folder + "/KRSoft_Help.chm がないため、Helpを起動出来ません。");
  }
}

}  // namespace
}  // namespace quillory::opendialog_test

namespace quillory::opendialog_test {
namespace {

TEST_F(OpenDialogTest, ATextPartByNameIsMadeOnceUnderAPartOfTheBoard) {
  RegisterTextKind();
  // The name is trimmed but the content is not: the part is called "Hello" while its text data
  // keeps " Hello " with both spaces.
  CreateTextPartByName(*d.board, " Hello ");
  TObj* part = d.board->FindChild("Hello");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->kind, kindText);
  EXPECT_EQ(part->text, "Hello");
  EXPECT_EQ(dynamic_cast<TTextObjData&>(*part->kindData).GetText(), u" Hello ");
  const size_t children = d.board->children.size();
  // The trimmed name finds the part made above, so the number of children stays the same.
  CreateTextPartByName(*d.board, "Hello");
  EXPECT_EQ(d.board->children.size(), children);

  std::unique_ptr<TObj> loose = TObj::CreateRoot("Loose", kindPicture);
  // A picture outside the board's tree gets no text part, even though the name is free there.
  CreateTextPartByName(*loose, "Hello");
  EXPECT_TRUE(loose->children.empty());

  ModeFlags().player = true;
  CreateTextPartByName(*d.board, "Other");
  EXPECT_EQ(d.board->FindChild("Other"), nullptr);
}

}  // namespace
}  // namespace quillory::opendialog_test
