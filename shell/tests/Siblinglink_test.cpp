// The edit-link process's save back to the file its owner reads, the presentation extensions, and the
// board window's side of the link: its answers to peers' requests over the real socket.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "net/Services.h"
#include "platform/Locallink.h"
#include "platform/Serviceslot.h"
#include "platform/Sysfile.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Mainforrun.h"
#include "shell/Partdrag.h"
#include "shell/Services.h"
#include "shell/Siblinglink.h"
#include "shell/tests/Linkpeer.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::siblinglink_test {
namespace {

// Drives one board window's saving and messaging and checks the results as another process would
// see them. The edit-link tests call ShellService(), which writes the window's root to the
// process-wide CurrentDocumentPath(), and then read the file back. The link tests run in a private
// runtime folder, where the window's id names both its endpoint and its mutex; requests carry a
// message, a code and a text, and leave from a second thread while the test thread processes
// events. When the window is the one asking, a LinkPeer under a made-up id plays the other side
// and records what it receives. Document path and mode flags are shared by the whole process, so
// they are put back afterwards.
class EditLinkTest : public testing::ProgramServicesTest {
 protected:
  EditLinkTest() : savedPath_(CurrentDocumentPath()) {
    document = testing::ShowRoot(window, TObj::CreateRoot("Edited", kindPicture));
    window.EditLinkName = "Board/Part";
  }
  ~EditLinkTest() override { CurrentDocumentPath() = savedPath_; }

  // Declared before the window so that it outlives it: members are destroyed in reverse order.
  testing::RecordingUiHost ui;
  TMainForRunF window;
  TObj* document = nullptr;
  testing::TempDir dir;

 private:
  std::string savedPath_;
};

// The extension alone decides: "part.JPEG" passes in capitals, while "part.krr" is refused
// although the window and its root are the same. A refusal must also leave no file behind, hence
// the second check on the disk.
TEST_F(EditLinkTest, TheDocumentIsWrittenByItsExtensionOrNotAtAll) {
  ASSERT_TRUE(ShellService().IsEditLink());
  struct Case {
    const char* file;
    bool written;
  };
  for (const Case& c : {Case{"part.bhn", true}, Case{"part.JPEG", true}, Case{"part.jpg", true},
                        Case{"part.exe", false}, Case{"part.krr", false}}) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    CurrentDocumentPath() = path;
    EXPECT_EQ(ShellService().SendEditLinkResult(), c.written);
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (c.written) {
      // Reading the name back proves that the window's root was written, not merely that some file
      // appeared.
      EXPECT_EQ(TObj::OpenDocument(path)->name, "Edited");
    }
  }
  CurrentDocumentPath().clear();
  EXPECT_FALSE(ShellService().SendEditLinkResult()) << "no file to write";
  // The extension is a good one here, so the failure can only come from the folder that does not
  // exist.
  CurrentDocumentPath() = dir / "missing-folder/part.bhn";
  EXPECT_FALSE(ShellService().SendEditLinkResult()) << "a failed write is no save";
}

TEST_F(EditLinkTest, AWindowOfItsOwnIsNoEditLink) {
  window.EditLinkName.clear();
  EXPECT_FALSE(ShellService().IsEditLink());
}

class JoinedNet final : public NullNetServices {
 public:
  bool IsJoined() override { return joined; }
  bool joined = false;
};

TEST(PresentationFileTest, TheNineLowerCaseExtensionsWhileNotJoined) {
  JoinedNet net;
  // Declared after the net it installs, so the slot is given back before that net is destroyed.
  const platform::ScopedService<NetSlot, NetServices> installed(&net);
  for (const char* extension : {".ppt", ".pptx", ".pptm", ".pot", ".potx", ".potm", ".pps", ".ppsx", ".ppsm"})
    EXPECT_TRUE(IsPresentationFile(extension)) << extension;
  // The match is exact: capitals, a missing dot and one letter too many (".pptxx") all fail.
  for (const char* extension : {".PPT", ".pdf", "", "ppt", ".pptxx"})
    EXPECT_FALSE(IsPresentationFile(extension)) << extension;
  net.joined = true;
  EXPECT_FALSE(IsPresentationFile(".pptx")) << "a joined board shows the server's pages";
}

// A private runtime folder for the link's sockets and window mutexes, set before the window is made.
class ScopedRuntimeFolder {
 public:
  ScopedRuntimeFolder() {
    // The value is copied into a string at once, because the setenv that follows may invalidate
    // the pointer getenv returned.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
  }
  ~ScopedRuntimeFolder() {
    if (old_) {
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  testing::TempDir dir_;
  // Empty when the variable was not set at all, which differs from set to an empty text: the first
  // is undone with unsetenv, the second with setenv.
  std::optional<std::string> old_;
};

class BoardLinkTest : public testing::ProgramServicesTest {
 protected:
  // A shown root and AcceptFiles make the window idle and willing to take drops, the state in
  // which the drop query answers LinkReplyReady. Tests that need a refusal change it from there.
  BoardLinkTest() {
    document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindShell));
    window.AcceptFiles = true;
  }
  ~BoardLinkTest() override {
    ModeFlags().EditingTools = editingTools_;
    ModeFlags().player = player_;
  }

  // Asks the window from another thread while this one serves it, as a peer process would.
  std::optional<uint32_t> Ask(const char* message, uint32_t code, const std::string& text) {
    std::optional<uint32_t> answer;
    std::atomic<bool> answered{false};
    // The lambda captures locals by reference, which holds because the thread is joined before
    // this method returns. The join also makes the peer's write to the answer visible here.
    std::thread peer([&] {
      answer = testing::AskBoardWindow(window.ClipWindowId, message, code, text);
      // Set before the wake-up call is queued. In the other order the waiting loop could use up
      // the wake-up, still read false, and wait again with nothing left to wake it.
      answered = true;
      QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);  // wakes the wait below
    });
    // Not an event loop: once an earlier test has ended the program, the application's quit ends every
    // loop at once.
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    peer.join();
    return answer;
  }
  std::string TempPath(const std::string& name) const { return ShellService().TempFolder() + "/" + name; }

  // Must stay above the window: the window takes its socket and mutex from this folder when it is
  // made, and has to be gone before the folder is.
  ScopedRuntimeFolder runtime;
  testing::RecordingUiHost ui;
  TMainForRunF window;
  TObj* document = nullptr;

 private:
  // Both flags are read while the fixture is built, before a test body can change them, and the
  // destructor writes them back.
  bool editingTools_ = ModeFlags().EditingTools;
  bool player_ = ModeFlags().player;
};

TEST_F(BoardLinkTest, TheWindowIsFoundByItsIdAndAnswersTheModeAndPresenceQueries) {
  ASSERT_GE(window.ClipWindowId, 1u);
  ASSERT_LE(window.ClipWindowId, kMaxBoardWindowId);
  EXPECT_TRUE(IsWindowMutexTaken(window.ClipWindowId));
  EXPECT_EQ(ShellService().ClipWindowId(), window.ClipWindowId);
  EXPECT_EQ(ShellService().BoardWindowHandle(), platform::IdOf(&window)) << "the forms' owner";
  // The exact list of one holds only because the runtime folder is private; in the user's own
  // folder, running boards would be listed too.
  EXPECT_EQ(platform::LinkEndpoints(), std::vector<std::string>{std::to_string(window.ClipWindowId)});
  ModeFlags().EditingTools = true;
  EXPECT_EQ(Ask(kFromLumetrixaMsg, kLinkModeQuery, {}), LinkModeEditor);
  // The same query gets a different answer without restarting the link, so the flag is read for
  // each request.
  ModeFlags().EditingTools = false;
  EXPECT_EQ(Ask(kFromLumetrixaMsg, kLinkModeQuery, {}), LinkModeRunOnly);
  EXPECT_EQ(Ask(kMinimizeAppMsg, 0, {}), 1u);
  // A window with a border stays as it is.
  window.show();
  EXPECT_EQ(Ask(kMinimizeAppMsg, 1, {}), 0u);
  EXPECT_FALSE(window.isMinimized());
  // The camera's message belongs to another endpoint: no answer at all.
  EXPECT_EQ(Ask("Lumetrixa_CaptureImage_Msg", 0, {}), std::nullopt);
  // Copied first, so the checks after the stop do not depend on what the stop leaves in the field.
  const uint32_t id = window.ClipWindowId;
  window.StopSiblingLink();
  EXPECT_FALSE(IsWindowMutexTaken(id));
  EXPECT_EQ(platform::LinkEndpoints(), std::vector<std::string>{});
}

TEST_F(BoardLinkTest, TextsAroundTheCutTravelWhole) {
  // The first piece holds at most 250 bytes of this plain text: 249 and 250 leave the second piece
  // empty, 251 splits into 250 and 1, and 600 into 250 and 350.
  for (const size_t length : {size_t{249}, size_t{250}, size_t{251}, size_t{600}}) {
    std::string text(length, 'x');
    // Distinct ends show up pieces joined in the wrong order, which a text of nothing but 'x'
    // would hide.
    text[0] = 'A';
    text[length - 1] = 'Z';
    const auto [first, second] = PackLinkText(text);
    EXPECT_EQ(first.size(), std::min<size_t>(length, length < 250 ? length : 250)) << length;
    EXPECT_EQ(first + second, text);
    window.lastNoticeText.clear();
    EXPECT_EQ(Ask(kFromLumetrixaMsg, kLinkNotice, text), 0u);
    EXPECT_EQ(window.lastNoticeText, text) << length;
  }
  // A character beyond the basic plane on the cut goes whole into the second piece.
  const std::string wide = std::string(249, 'x') + "\xF0\x9F\x98\x80" + "tail";
  // The wide character begins at offset 249, so a cut at 250 would fall inside it. The cut moves
  // back instead, and the first piece is one shorter than its limit.
  const auto [first, second] = PackLinkText(wide);
  EXPECT_EQ(first, std::string(249, 'x'));
  EXPECT_EQ(second, "\xF0\x9F\x98\x80tail");
}

// An empty text makes the drop message a query; a text makes it a delivery. Any single obstacle is
// enough to turn the answer from LinkReplyReady to 0.
TEST_F(BoardLinkTest, TheDropQueryIsReadyOnlyForAnIdleWindowThatTakesDrops) {
  struct Case {
    const char* state;
    uint32_t answer;
  };
  for (const Case& c : {Case{"idle", LinkReplyReady}, Case{"panel", 0}, Case{"commands", 0},
                        Case{"no drops", 0}, Case{"player", 0}}) {
    SCOPED_TRACE(c.state);
    const std::string state = c.state;
    // Every pass sets all four conditions, so the obstacle of the pass before is lifted and each
    // case has just its own.
    window.PanelOpen = state == "panel";
    window.runningCommands = state == "commands";
    window.AcceptFiles = state != "no drops";
    ModeFlags().player = state == "player";
    EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, {}), c.answer);
  }
}

TEST_F(BoardLinkTest, TheClipObjectIsSavedOnlyIntoItsOwnFileInTheTemporaryFolder) {
  const std::string own = TempPath(ClipObjFileName(window.ClipWindowId));
  EXPECT_EQ(Ask(kSaveClipObjToFileMsg, 0, own), 0u) << "no clip object yet";
  EXPECT_FALSE(std::filesystem::exists(own));
  window.clipObject = TObj::CreateRoot("Copied", kindPicture);
  EXPECT_EQ(Ask(kSaveClipObjToFileMsg, 0, own), LinkReplyDone);
  ASSERT_TRUE(std::filesystem::exists(own));
  EXPECT_EQ(TObj::OpenDocument(own)->name, "Copied");

  testing::TempDir elsewhere;
  const std::string target = elsewhere / "precious.bhn";
  testing::WriteAll(target, std::vector<uint8_t>{'k', 'e', 'e', 'p'});
  // This link bears a valid clip file name, but for another window's id, and leads out of the
  // temporary folder. Writing through it would destroy the target's four bytes.
  const std::string link = TempPath(ClipObjFileName(window.ClipWindowId + 1));
  std::filesystem::create_symlink(target, link);
  const std::string otherLink = TempPath("linked-folder");
  std::filesystem::create_directory_symlink(elsewhere.path(), otherLink);
  // The clip object is still set, so a refusal can only come from the path. In turn: another
  // window's id, a name without an id, the right name in a foreign folder, the right name through
  // a linked folder that only looks like the temporary one, and the right name with no folder.
  for (const std::string& path :
       {TempPath(ClipObjFileName(window.ClipWindowId + 1)), TempPath("lumetrixaclipobj.bhn"),
        elsewhere / ClipObjFileName(window.ClipWindowId),
        otherLink + "/" + ClipObjFileName(window.ClipWindowId),
        std::string(ClipObjFileName(window.ClipWindowId))}) {
    EXPECT_EQ(Ask(kSaveClipObjToFileMsg, 0, path), 0u) << path;
  }
  EXPECT_EQ(testing::ReadAll(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / ClipObjFileName(window.ClipWindowId)));
  // Removing a symbolic link removes the link itself and leaves its target alone.
  std::filesystem::remove(link);
  std::filesystem::remove(otherLink);
  std::filesystem::remove(own);
}

TEST_F(BoardLinkTest, APartHandedOverWaitsForCommandTwelveAndAFileOfNoLiveSenderIsRefused) {
  constexpr uint32_t kSender = 12345;
  const std::string path = TempPath(DropObjFileName(kSender));
  // The file is written before the first request, so that the refusal is due to the missing sender
  // and not to a missing file.
  ASSERT_EQ(TObj::CreateRoot("Handed", kindPicture)->SaveDocument(path, false, -1), DocSaveResult::Saved);
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), 0u) << "the sender window is gone";
  EXPECT_EQ(window.draggedPart, nullptr);

  // Holding the mutex of an id is what makes its window count as live. It is kept to the end of
  // the test, so the later refusals have other reasons.
  std::unique_ptr<WindowMutex> sender = CreateWindowMutex(kSender);
  ASSERT_NE(sender, nullptr);
  const auto queued = [&] {
    return window.CountQueuedCommands(nullptr, window.ClipWindowId, BoardCommand::bcPasteSiblingPart);
  };
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), LinkReplyDone);
  ASSERT_NE(window.draggedPart, nullptr);
  EXPECT_EQ(window.draggedPart->name, "Handed");
  EXPECT_EQ(queued(), 1);
  // A second drop before the command frees the first.
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), LinkReplyDone);
  // The window's sentPart owns the part and draggedPart only points at it. Both must change
  // together, or draggedPart would be left pointing at a freed part.
  EXPECT_EQ(window.draggedPart, window.sentPart.get());
  // Command 12 pastes a copy into the board and frees the part; a command for another window's id
  // only frees it.
  window.PasteSentPart(window.ClipWindowId);
  EXPECT_EQ(window.draggedPart, nullptr);
  EXPECT_EQ(window.sentPart, nullptr);
  ASSERT_NE(document->FindChild("Handed"), nullptr) << "the board takes a copy";
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), LinkReplyDone);
  window.PasteSentPart(window.ClipWindowId + 1);
  EXPECT_EQ(window.sentPart, nullptr);
  // "Handed" is taken by the first copy, so a second paste would show under a numbered name.
  EXPECT_EQ(document->FindChild("Handed1"), nullptr);
  // Leaves a part waiting, so the busy drop that follows has an older part to clear as well as its
  // own.
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), LinkReplyDone);
  // Busy: the part is read, freed, and the answer is still "done".
  window.PanelOpen = true;
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), LinkReplyDone);
  EXPECT_EQ(window.draggedPart, nullptr);
  EXPECT_EQ(window.sentPart, nullptr);
  window.PanelOpen = false;
  // A file that holds no document: read, nothing to place.
  testing::WriteAll(path, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'b', 'o', 'a', 'r', 'd'});
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, path), LinkReplyDone);
  EXPECT_EQ(window.draggedPart, nullptr);
  EXPECT_EQ(window.sentPart, nullptr);
  // Only the sender's own file name is read.
  const std::string renamed = TempPath(ClipObjFileName(kSender));
  std::filesystem::copy_file(path, renamed);
  // The same bytes were answered with LinkReplyDone under the drop name just above, so the 0 here
  // comes from the file name alone.
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, renamed), 0u);
  // The window's own id is live too, yet a file named after it is not taken as a sender's.
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, TempPath(DropObjFileName(window.ClipWindowId))), 0u);
  std::filesystem::remove(renamed);
  std::filesystem::remove(path);
}

TEST_F(BoardLinkTest, AnEditLinkNoticeReplacesOnlyAPartHandedOutKeepingCentreAndScale) {
  TObj* part = TObj::CreateChild(*document, "Edited", kindControl, -1);
  ASSERT_NE(part, nullptr);
  part->SetX(100);
  part->SetY(-40);
  part->SetScaleX(2.0);
  part->SetScaleY(0.5);
  TObj* inner = TObj::CreateChild(*part, "Inner", kindControl, -1);
  ASSERT_NE(inner, nullptr);
  // Measured in the document's coordinates and kept as numbers, because the old part must not be
  // used once it has been replaced.
  const TRect before = part->GetTreeBounds(document, 1.0, 1.0, false, false);
  const std::string file = TempPath("edited-copy.bhn");
  std::unique_ptr<TObj> saved = TObj::CreateRoot("Saved", kindControl);
  // The offset child gives the saved tree other bounds than the old part, so copying the left and
  // top edges would not keep the centre.
  TObj::CreateChild(*saved, "Other", kindControl, -1)->SetX(30);
  ASSERT_EQ(saved->SaveDocument(file, false, -1), DocSaveResult::Saved);
  const std::string notice = "EditLink*Edited*" + file;

  // LinkReplyDone does not mean that a part was replaced: the notices that are ignored get it as
  // well. Only the tree shows the difference.
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, notice), LinkReplyDone);
  EXPECT_EQ(document->FindChild("Edited/Other"), nullptr) << "not handed out by this window";

  // Records which file the part was handed out in. A notice must match both the part's path and
  // that file, as the next request shows with the right part and another file.
  ShellService().RecordEditLink("Edited", file);
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, "EditLink*Edited*" + TempPath("another.bhn")), LinkReplyDone);
  EXPECT_EQ(document->FindChild("Edited/Other"), nullptr) << "another file";
  EXPECT_EQ(Ask(kDropObjToWindowMsg, 0, notice), LinkReplyDone);
  // Looked up by the old name: the replacement is still "Edited", although the root of the saved
  // file is called "Saved".
  TObj* replaced = document->FindChild("Edited");
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced->FindChild("Other"), nullptr);
  EXPECT_DOUBLE_EQ(replaced->EffectiveScaleX(), 2.0);
  EXPECT_DOUBLE_EQ(replaced->EffectiveScaleY(), 0.5);
  const TRect after = replaced->GetTreeBounds(document, 1.0, 1.0, false, false);
  // Halving whole numbers drops the remainder, so the two centres may differ by one.
  EXPECT_LE(std::abs((after.left + after.right) / 2 - (before.left + before.right) / 2), 1);
  EXPECT_LE(std::abs((after.top + after.bottom) / 2 - (before.top + before.bottom) / 2), 1);
  std::filesystem::remove(file);
}

TEST_F(BoardLinkTest, AnEditProcessTellsOnlyALiveOwnerThatTakesDropsButAlwaysSaves) {
  bool ownerBusy = false;
  // Plays the owner's side: an empty text is the query whether it takes a drop, anything else is
  // the notice itself.
  testing::LinkPeer owner(54321, [&](const platform::LinkRequest& r) {
    if (r.first.empty()) return std::optional<uint32_t>(ownerBusy ? 0 : LinkReplyReady);
    return std::optional<uint32_t>(LinkReplyDone);
  });
  ASSERT_TRUE(owner.Ok());
  window.EditLinkName = "Board/Part";
  const std::string saved = CurrentDocumentPath();
  testing::TempDir dir;
  // A path long enough to travel in two pieces.
  const std::string folder = (dir / std::string(120, 'f')) + "/" + std::string(120, 'g');
  std::filesystem::create_directories(folder);
  // The two folder names and "/part.bhn" come to 250 characters with the slash between them, and
  // the notice's "EditLink*Board/Part*" adds 20. The text therefore exceeds one piece wherever the
  // temporary folder lies.
  const std::string path = folder + "/part.bhn";
  CurrentDocumentPath() = path;
  struct Case {
    const char* name;
    int32_t owner;
    bool busy;
    size_t requests;
  };
  // A live owner gets the query and then the notice, a busy one only the query. The last id has no
  // window behind it, so nothing is sent and the peer's count stays as it was.
  for (const Case& c : {Case{"live owner", 54321, false, 2}, Case{"busy owner", 54321, true, 1},
                        Case{"no such window", 54322, false, 0}}) {
    SCOPED_TRACE(c.name);
    window.EditLinkWindow = c.owner;
    ownerBusy = c.busy;
    const size_t before = owner.Seen().size();
    // The file of the pass before is removed, so finding one afterwards proves that this pass
    // saved it.
    std::filesystem::remove(path);
    EXPECT_TRUE(ShellService().SendEditLinkResult());
    EXPECT_TRUE(std::filesystem::exists(path));
    const std::vector<platform::LinkRequest> seen = owner.Seen();
    ASSERT_EQ(seen.size() - before, c.requests);
    if (c.requests == 2) {
      EXPECT_EQ(seen.back().message, kDropObjToWindowMsg);
      EXPECT_EQ(seen.back().first + seen.back().second, "EditLink*Board/Part*" + path);
      EXPECT_FALSE(seen.back().second.empty());
    }
  }
  CurrentDocumentPath() = saved;
}

TEST_F(BoardLinkTest, APasteFetchesTheClipObjectAPeerSaves) {
  constexpr uint32_t kPeer = 31337;
  bool saves = true;
  // The peer writes its own object to the path it is told, joining the two pieces first, just as a
  // real window answers a save request.
  testing::LinkPeer peer(kPeer, [&](const platform::LinkRequest& r) {
    const std::string path = r.first + r.second;
    if (!saves) return std::optional<uint32_t>(0);
    TObj::CreateRoot("PeersCopy", kindControl)->SaveDocument(path, false, -1);
    return std::optional<uint32_t>(LinkReplyDone);
  });
  ASSERT_TRUE(peer.Ok());
  TObj* fetched = ShellService().FetchClipObject(kPeer);
  ASSERT_NE(fetched, nullptr);
  EXPECT_EQ(fetched->name, "PeersCopy");
  // The window keeps ownership of the fetched object; the caller gets a plain pointer and must not
  // free it.
  EXPECT_EQ(fetched, window.fetchedClipObject.get());
  ASSERT_EQ(peer.Seen().size(), 1u);
  EXPECT_EQ(peer.Seen()[0].message, kSaveClipObjToFileMsg);
  EXPECT_EQ(peer.Seen()[0].first, TempPath(ClipObjFileName(kPeer)));
  saves = false;
  EXPECT_EQ(ShellService().FetchClipObject(kPeer), nullptr);
  EXPECT_EQ(ShellService().FetchClipObject(kPeer + 1), nullptr) << "no live window";
  // One request for the successful fetch and one for the refused one. The id without a window adds
  // none.
  EXPECT_EQ(peer.Seen().size(), 2u);
  std::filesystem::remove(TempPath(ClipObjFileName(kPeer)));
}

TEST_F(BoardLinkTest, EveryPeerIsAskedToMinimiseAndOnlyABorderlessWindowDoes) {
  testing::LinkPeer peer(777, [](const platform::LinkRequest&) { return std::optional<uint32_t>(0); });
  ASSERT_TRUE(peer.Ok());
  // Another kind of endpoint is no board window.
  auto camera = platform::LinkServer::Listen("camera1", [](const platform::LinkRequest&) { return 0u; });
  ASSERT_NE(camera, nullptr);
  window.MinimizeOtherBoards();
  const std::vector<platform::LinkRequest> seen = peer.Seen();
  // The peer saw a single request, with code 1, the code that asks a window to minimise.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, kMinimizeAppMsg);
  EXPECT_EQ(seen[0].code, 1u);
  window.setWindowFlag(Qt::FramelessWindowHint, true);
  // Changing a window flag hides a Qt window, so it has to be shown after the change.
  window.show();
  // The reply is 0 for a window with a border as well, so the state of the window has to be
  // checked to tell the two apart.
  EXPECT_EQ(Ask(kMinimizeAppMsg, 1, {}), 0u);
  EXPECT_TRUE(window.isMinimized());
}

TEST_F(BoardLinkTest, APartDragReleasedOverTheWindowTellsItsSourceAndNeverReadsTheFile) {
  testing::LinkPeer peer(778,
                         [](const platform::LinkRequest&) { return std::optional<uint32_t>(LinkReplyDone); });
  ASSERT_TRUE(peer.Ok());
  // Asking for the address would write the file: these data fail the test when asked.
  class UnreadData : public QMimeData {
   public:
    QStringList formats() const override { return {"text/uri-list", kPartDragMime}; }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }
    mutable bool asked = false;

   protected:
    // QMimeData's readers, such as urls() and data(), fetch their content through this method, so
    // one flag here catches them all. It is mutable because the method is const.
    QVariant retrieveData(const QString& type, QMetaType preferred) const override {
      if (type == "text/uri-list") asked = true;
      return type == kPartDragMime ? QVariant(QByteArray::number(source))
                                   : QMimeData::retrieveData(type, preferred);
    }

   public:
    uint32_t source = 0;
  };
  window.setAcceptDrops(true);  // as the start-up makes a window that takes drops
  window.show();
  const auto drop = [&](uint32_t source) {
    UnreadData data;
    data.source = source;
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    // Qt delivers a drop to the widget that accepted the drag's entry, so the enter event has to
    // go first.
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent event(QPointF(10, 10), Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    return std::pair{event.isAccepted(), data.asked};
  };
  EXPECT_EQ(drop(778), std::pair(true, false));
  const std::vector<platform::LinkRequest> seen = peer.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, kPartDropTargetMsg);
  // The code carries this window's id, which tells the source where its part was released.
  EXPECT_EQ(seen[0].code, window.ClipWindowId);
  // The window's own drag: the release is noted for the drag's end.
  window.draggedPart = document;
  window.partDragReleasedHere = false;
  EXPECT_EQ(drop(window.ClipWindowId), std::pair(true, false));
  EXPECT_TRUE(window.partDragReleasedHere);
  // Ends the window's own drag, so that the next drop is not taken for one.
  window.draggedPart = nullptr;
  // The data of a window that is gone are an ordinary drop.
  window.partDragReleasedHere = false;
  // The result is not checked, because an ordinary drop may well ask for the address.
  drop(779);
  // Still the one request from the first drop: neither the window's own drag nor the vanished
  // source sent anything to the peer.
  EXPECT_EQ(peer.Seen().size(), 1u);
  EXPECT_FALSE(window.partDragReleasedHere);
}

}  // namespace
}  // namespace quillory::siblinglink_test
