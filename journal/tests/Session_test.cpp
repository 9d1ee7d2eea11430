// Recording sessions: the page begin, every cut, the pause, the long-page split, each result of the
// recording-end panel (through a fake panel), and the order of the export mode.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "docfiles/Services.h"
#include "journal/Hub.h"
#include "journal/Receditf.h"
#include "journal/Recobj.h"
#include "journal/Session.h"
#include "journal/tests/Ownvariable.h"
#include "media/Services.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Services.h"

namespace quillory::session_test {
namespace {

// Stands in for the step counter and the pointer. A time of -1 means that no recording is being
// counted; the rig's Step moves the time only from 0 on.
class SessionShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return board; }
  int32_t RecordingTime() override { return time; }
  void SetRecordingTime(int32_t t) override { time = t; }
  bool PointerButtonHeld() override { return held; }
  void CaptureTransparentBackground(TObj&) override { ++captures; }
  TObj* board = nullptr;
  int32_t time = -1;
  bool held = false;
  int32_t captures = 0;
};

// Gives the session the board's ink and settings and plays the recording-end panel from a list of
// prepared answers.
class SessionWhiteboard final : public NullWhiteboardServices {
 public:
  InkLayer* Ink() override { return ink; }
  TKRDrawDataCache* GetDrawDataCache(int32_t page) override { return ink->GetDrawDataCache(page); }
  TObj* CurrentDocument() override { return ink->PageContainer; }
  std::pair<int32_t, int32_t> PageSize() override { return {ink->BoardWidth, ink->BoardHeight}; }
  RecordingSessionSettings SessionSettings() override { return settings; }
  bool ShowRecordingEndPanel(const std::string& title, RecordingEndChoice& choice) override {
    titles.push_back(title);
    // Without a prepared answer the panel reports false and leaves the choice alone. The title is
    // noted before that, so a test can tell a panel that was not shown from one that had no
    // answer.
    if (answers.empty()) return false;
    const RecordingEndChoice answer = answers.front();
    answers.pop_front();
    choice = answer;
    return true;
  }
  InkLayer* ink = nullptr;
  RecordingSessionSettings settings;
  std::deque<RecordingEndChoice> answers;
  std::vector<std::string> titles;
};

class SessionDocfiles final : public NullDocfilesServices {
 public:
  std::string ResolveFolderPath(const std::string&) override { return folder; }
  bool ShowSaveClipDialog(TObj&, bool gif, SaveClipChoice& clip) override {
    clipGifFlags.push_back(gif);
    // An empty list accepts the dialog; otherwise each showing uses up one answer. The area is
    // filled in even when the answer is a refusal.
    const bool ok = clipAnswers.empty() || clipAnswers.front();
    if (!clipAnswers.empty()) clipAnswers.pop_front();
    clip.area = {10, 20, 110, 220};
    return ok;
  }
  std::string folder;
  std::deque<bool> clipAnswers;
  std::vector<bool> clipGifFlags;
};

// Keeps what the session hands to the run engine where the tests can look at it: parts to delete,
// the export area and the export view.
class SessionRun final : public NullRunServices {
 public:
  // Ownership moves here and the part lives on until the list is cleared, which must happen before
  // the board goes.
  void DeleteLater(std::unique_ptr<TObj>& part, TObj*) override { deleted.push_back(std::move(part)); }
  TRect ExportArea() override { return area; }
  void SetExportArea(const TRect& a) override { area = a; }
  void SetExportView(const double v[4]) override { view.assign(v, v + 4); }
  TObj* RunningRoot() override { return root; }
  std::vector<std::unique_ptr<TObj>> deleted;
  TRect area;
  std::vector<double> view;
  TObj* root = nullptr;
};

// The compiler as far as sessions need it: every statement "<name>;" of a script gives the part its own
// double variable of that name; assignments copy the doubles.
class SessionScript final : public NullScriptServices {
 public:
  void CompilePart(TObj& part, bool) override {
    std::istringstream lines(part.scriptData.script);
    // Lines are split at the line feed, so a carriage return stays at the end, behind the
    // semicolon and thus outside the name. A line with no semicolon, or with nothing before it,
    // declares nothing.
    for (std::string line; std::getline(lines, line);) {
      const size_t end = line.find(';');
      if (end == 0 || end == std::string::npos) continue;
      const std::string name = line.substr(0, end);
      // A name the part already has is passed over, so compiling the same script again neither
      // doubles a variable nor resets its value.
      if (!TRecObjData::FindVariable(&part, name)) testing::AddOwnVariable(part, name, vtDouble);
    }
  }
  void Assign(TValData& value, const TValData& source, ExecCause, TObj*) override {
    value.doubles = source.doubles;
  }
};

TRecObjData& JournalOf(TObj& part) { return *static_cast<TRecObjData*>(part.kindData.get()); }

// A shown 400 x 300 picture board with parts "A" and "B" on page 0, its ink, and a session hub.
// The file cache of the rig's containers: made before them, gone after them.
struct FileCacheScope {
  // fileM is declared before previous, so it is constructed by the time this initializer installs
  // it. Swapping the two members would install an object that does not exist yet.
  FileCacheScope() : previous(InstallFileM(&fileM)) {}
  ~FileCacheScope() { InstallFileM(previous); }
  TFileM fileM;
  TFileM* previous;
};

// The cache is a base class because bases are built before members and destroyed after them, which
// puts it around the board and the session document.
struct SessionRig : FileCacheScope {
  SessionRig() {
    // The kinds are registered once per process, as many rigs are made in one run.
    static const bool registered = [] {
      RegisterRecordingKind();
      RegisterImageKinds();
      return true;
    }();
    (void)registered;
    // Folder and file names come from local time, so a fixed zone keeps the expected names the
    // same on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    board->SetSizeCentered(400, 300, nullptr);
    // The page's text carries its id, 500, and the id list has to be rebuilt after the text is
    // set. Sessions remember which board page they recorded by this id.
    board->pages[0].text = "500\t";
    board->RebuildPageIds();
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    b = TObj::CreateChild(*board, "B", kindText, -1);
    ink.PageContainer = board.get();
    ink.BoardWidth = 400;
    ink.BoardHeight = 300;
    shell.board = board.get();
    whiteboard.ink = &ink;
    run.root = board.get();
    static int32_t serial = 0;
    // The process number keeps parallel runs apart and the serial keeps the rigs of one run apart,
    // since tests count the files they find in the folder.
    folder = std::filesystem::temp_directory_path() /
             ("quillory-session-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    files.folder = folder.string();
  }
  ~SessionRig() {
    // The parts the run engine took over go before the board they were taken from.
    run.deleted.clear();
    std::filesystem::remove_all(folder);
  }

  // The record button: count 0, the session, the first page at the next step.
  void Start() {
    // The count has to be at 0 before the session starts; the step then moves it to 1 and lets the
    // hub open the first page, still waiting for a change.
    shell.time = 0;
    hub.StartRecordingSession();
    Step();
  }
  // `n` run steps: the count moves, then the hub's step.
  void Step(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      // The count moves before the hub looks at it, and stands still while the recording is
      // paused. The hub's step runs in either case.
      if (shell.time >= 0 && !hub.IsRecordingPaused()) ++shell.time;
      hub.Tick();
    }
  }
  // A user move of part A.
  void MoveA(double x) {
    const double old = a->x;
    // SetX changes the value and CommitX reports the change with the old one. The null source
    // marks it as the user's, which is what starts a waiting session.
    a->SetX(x);
    a->CommitX(nullptr, &old);
  }
  TObj& Doc() { return *hub.SessionDocument; }
  // Every session page holds a finished recording, as the recorder leaves one that recorded changes.
  void FinishRecordings() {
    for (TObj* page : hub.SessionPages) {
      JournalOf(*page).State = jsStopped;
      JournalOf(*page).Recording = false;
    }
  }
  std::vector<std::filesystem::path> Files() {
    std::vector<std::filesystem::path> out;
    // Searches below the folder too, so a recording in a day folder is found as well.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out.push_back(e.path());
    return out;
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  SessionShell shell;
  SessionWhiteboard whiteboard;
  SessionDocfiles files;
  SessionRun run;
  // Each slot comes after the service it installs and is therefore taken down before it. The
  // board, the ink and the hub follow the slots, so they are created and destroyed while the fakes
  // are in place. Keep this order when adding a member.
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  platform::ScopedService<DocfilesSlot, DocfilesServices> docfilesSlot{&files};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  SessionScript script;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Lesson", kindPicture);
  InkLayer ink;
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&hub};
  TObj* a = nullptr;
  TObj* b = nullptr;
  std::filesystem::path folder;
};

// The rig is separate from the fixture so that table tests can make a new one for each case.
class Session : public ::testing::Test, public SessionRig {};

TEST_F(Session, FirstPageCopiesTheBoardAndWaitsForTheFirstUserChange) {
  TKRDrawDataCache& cache = *ink.GetDrawDataCache(0);
  // Marks the pixel in column 7 of row 5 and leaves the plane unsaved, so the copy must come from
  // the plane in memory and not from what the board has stored.
  cache.InkPlane()[5 * cache.width + 7] = 0xC3;
  cache.dirty = true;
  Start();
  TObj& doc = Doc();
  EXPECT_EQ(doc.kind, kindPicture);
  EXPECT_EQ(doc.name, "Lesson");
  EXPECT_EQ(doc.alpha, 255);
  EXPECT_EQ(doc.PageCount(), 1);
  EXPECT_EQ(board->lastCopy, &doc);
  ASSERT_NE(a->lastCopy, nullptr);
  EXPECT_EQ(a->lastCopy->root, &doc);
  // Board part and session part point at each other as last copies, so either can be found from
  // the other.
  EXPECT_EQ(a->lastCopy->lastCopy, a);
  TObj* rec = doc.FindChild("$Rec0_0");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(hub.SessionRecorder, rec);
  EXPECT_EQ(rec->memo, "記録ﾎﾞﾀﾝによって作成された記録部品です。");
  EXPECT_EQ(rec->y, -75);
  EXPECT_EQ(rec->anim.autoZeroPage, 1);
  // The ink went to the session page; the board's own write-back is still pending.
  const std::optional<InkMapData> copied = LoadDrawData(doc, 0);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(copied->map[5 * copied->width + 7], 0xC3);
  EXPECT_TRUE(cache.dirty);
  EXPECT_TRUE(hub.IsRecordingPending());
  // A script's change does not start the session; the user's does, with the count from 0.
  const double old = a->x;
  a->SetX(5);
  a->CommitX(&doc, &old);
  EXPECT_TRUE(hub.IsRecordingPending());
  // Seven steps pass while the session still waits; the user's move then sets the count back to 0,
  // so the waiting time is no part of the recording.
  Step(7);
  MoveA(9);
  EXPECT_FALSE(hub.IsRecordingPending());
  EXPECT_EQ(shell.time, 0);
  EXPECT_TRUE(hub.SessionStarted);
}

TEST_F(Session, APageTakesTheCurrentValuesOfTheBoardsOwnVariables) {
  board->scriptData.script = "Score;\r\n";
  script.CompilePart(*board, false);
  TValData* score = TRecObjData::FindVariable(board.get(), "Score");
  score->doubles = {7};
  Start();
  const TValData* copied = TRecObjData::FindVariable(&Doc(), "Score");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->doubles, (std::vector<double>{7}));
  // A later page takes them as they are then.
  MoveA(1);
  Step(20);
  // The value changes between the cut and the step that opens the next page. The same variable of
  // the session document is read again below, as the document has one set of variables for its
  // pages.
  score->doubles = {8};
  hub.CutRecordingPage(*a, 1);
  Step();
  EXPECT_EQ(copied->doubles, (std::vector<double>{8}));
}

TEST_F(Session, NamesSkipThoseTheBoardOrTheDocumentHave) {
  TObj::CreateChild(*board, "$Rec0_0", kindControl, -1);
  Start();
  // The first number is the session page, the second counts up until the name is free; the board's
  // own "$Rec0_0" therefore pushes the recorder to "$Rec0_1".
  EXPECT_NE(Doc().FindChild("$Rec0_1"), nullptr);
}

// Each change that a recording cannot replay cuts the page; the next step opens the next one, which
// records at once.
TEST(SessionTable, CutsEndThePageAndTheNextStepOpensAnother) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> change;
    bool cuts;
  };
  const Case cases[] = {
      {"text by the user",
       [](SessionRig& s) {
         // The fourth argument is the source of the change: null is the user, the undo part an
         // undo, and any other part a script. User and undo cut the page, a script does not.
         JournalService().NotifyTextChanged(*s.b, SysVarCode::Text, "y", nullptr, -1, "");
       },
       true},
      {"text by undo",
       [](SessionRig& s) {
         JournalService().NotifyTextChanged(*s.b, SysVarCode::Text, "y", s.hub.UndoPart(), -1, "");
       },
       true},
      {"text by a script",
       [](SessionRig& s) { JournalService().NotifyTextChanged(*s.b, SysVarCode::Text, "y", s.b, -1, ""); },
       false},
      {"z order", [](SessionRig& s) { s.a->MoveInZOrder(-1, 100, nullptr); }, false},
      {"picture",
       [](SessionRig& s) {
         TImg img(4, 4);
         JournalService().NotifyImageChanged(*s.a, img, 0, nullptr, img);
       },
       true},
      {"part added",
       [](SessionRig& s) {
         TObj* c = TObj::CreateChild(*s.board, "C", kindControl, -1);
         s.hub.NotifyPartAddedOrRemoved(nullptr, c, -1, nullptr);
       },
       true},
      {"board page", [](SessionRig& s) { s.hub.NotifyBoardPageChanged(); }, true},
      {"part replaced", [](SessionRig& s) { s.hub.CutRecordingPage(*s.a, 1); }, true},
      {"the session recorder itself",
       [](SessionRig& s) { s.hub.CutRecordingPage(*s.hub.SessionRecorder, 1); }, false},
      {"a property", [](SessionRig& s) { s.MoveA(40); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig s;
    // The move is needed because a session still waiting for its first change has nothing to cut.
    // It also sets the count to 0, so the 25 steps make a page of 25 x 10 = 250 ms.
    s.Start();
    s.MoveA(1);
    s.Step(25);
    c.change(s);
    s.Step();
    EXPECT_EQ(s.Doc().PageCount(), c.cuts ? 2 : 1);
    EXPECT_EQ(s.hub.SessionPages.size(), c.cuts ? 2u : 1u);
    if (!c.cuts) continue;
    EXPECT_EQ(s.Doc().GetPageDuration(0), 250);
    EXPECT_EQ(s.Doc().FindChild("$Rec0_0")->kind, kindRecording);
    ASSERT_NE(s.Doc().FindChild("$Rec1_0"), nullptr);
    EXPECT_TRUE(s.hub.SessionStarted);
    // The cuts happen without leaving the board page, so both session pages carry its id.
    EXPECT_EQ(s.hub.SessionPageIds, (std::vector<int32_t>{500, 500}));
  }
}

// What page n of a picture part shows, pixel by pixel.
std::vector<uint32_t> Look(TObj& part, int32_t n) {
  auto& data = static_cast<TImageObjData&>(*part.kindData);
  const TRect box = CenteredRect(part.width, part.height);
  // Reads the page through the picture part and turns it into pixels, so a JPEG and a raw picture
  // that look alike compare equal.
  const std::unique_ptr<TImg> img = TImg::CreateFromStreamRegion(data.GetPageImageStream(n, false), box, box);
  return {img->pixels(), img->pixels() + static_cast<size_t>(img->width()) * img->height()};
}

// The bytes page n of a picture part holds in its own stream.
std::vector<uint8_t> Stored(TObj& part, int32_t n) {
  // Reads the stream under the part directly, past any decoded form the part keeps, so equal
  // results here mean that the picture was passed on without being coded again.
  return *TVFile(part.root->container.get(), part.GetFullPath() + "!" + std::to_string(n)).ReadWhole();
}

// A 400 x 300 picture: colour bands with a see-through corner.
std::unique_ptr<TImg> BandPicture(uint32_t seed) {
  auto img = std::make_unique<TImg>(400, 300);
  // The bands are 50 pixels wide and 60 high and opaque, except for the corner of 40 x 30, which
  // is 0. The pixel at 50, 60 gets seed x 2 x 2. The product is cut to 24 bits before the opaque
  // alpha is joined to it.
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x)
      img->Row(y)[x] = x < 40 && y < 30 ? 0 : 0xFF000000u | (seed * (x / 50 + 1) * (y / 60 + 1) & 0xFFFFFF);
  return img;
}

TImageObjData& PictureOf(TObj& part) { return static_cast<TImageObjData&>(*part.kindData); }

// The board page stored as a loaded document holds it: a JPEG picture, decoded once as a draw does.
void StoreJpegPage(TObj& board) {
  TVFile page(board.container.get(), board.GetFullPath() + "!0");
  BandPicture(0x204060)->SaveToStream(&page, 80);
  // The bytes were written past the part, so its streams are reopened before it is asked for the
  // picture. Asking once makes the decoded form exist beside the stored one.
  PictureOf(board).ReopenStreams();
  PictureOf(board).GetPageImageStream(0, false);
}

// A session page shows what the board page showed when the page began or ended, whatever form the
// board stores it in; a stored picture travels as its bytes, undecoded.
TEST(SessionTable, SessionPagesShowTheBoardPicture) {
  // With no between step a case checks only the first session page; with one, even an empty one,
  // it cuts and checks a second page as well.
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> before;   // the board's picture before the session
    std::function<void(SessionRig&)> between;  // after the first page's cut, before the next page
    bool sameBytes;                            // the last session page holds the board page's bytes
  };
  const Case cases[] = {
      {"raw picture",
       [](SessionRig& s) { PictureOf(*s.board).SetPageImage(0, BandPicture(0x102030).get(), nullptr); },
       nullptr, true},
      {"stored JPEG picture", [](SessionRig& s) { StoreJpegPage(*s.board); }, nullptr, true},
      {"picture never stored", [](SessionRig&) {}, nullptr, false},
      {"decode rewritten with pixels",
       [](SessionRig& s) {
         StoreJpegPage(*s.board);
         const std::unique_ptr<TImg> drawn = BandPicture(0x0A0B0C);
         // Writes 400 x 300 pixels of four bytes over the decoded form and leaves the stored JPEG
         // as it was. The page then shows something its stored bytes do not, so copying those
         // bytes would give the wrong picture.
         TVFile* read = PictureOf(*s.board).GetPageImageStream(0, false);
         read->Clear();
         read->Write(drawn->pixels(), 400 * 300 * 4);
       },
       nullptr, false},
      {"the same picture on the next page",
       [](SessionRig& s) { PictureOf(*s.board).SetPageImage(0, BandPicture(0x102030).get(), nullptr); },
       [](SessionRig&) {}, false},
      {"stored JPEG picture on the next page", [](SessionRig& s) { StoreJpegPage(*s.board); },
       [](SessionRig&) {}, false},
      {"picture cleared before the next page",
       [](SessionRig& s) { PictureOf(*s.board).SetPageImage(0, BandPicture(0x102030).get(), nullptr); },
       [](SessionRig& s) { PictureOf(*s.board).SetPageImage(0, nullptr, nullptr); }, false},
      {"picture drawn before the next page", [](SessionRig&) {},
       [](SessionRig& s) { PictureOf(*s.board).SetPageImage(0, BandPicture(0x302010).get(), nullptr); },
       true},
      {"board widened before the next page",
       [](SessionRig& s) { PictureOf(*s.board).SetPageImage(0, BandPicture(0x102030).get(), nullptr); },
       [](SessionRig& s) { s.board->SetSizeCentered(420, 300, nullptr); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig s;
    c.before(s);
    // Taken before the session starts, as the between step may change what the board shows.
    const std::vector<uint32_t> first = Look(*s.board, 0);
    s.Start();
    ASSERT_EQ(s.Doc().PageCount(), 1);
    EXPECT_EQ(Look(s.Doc(), 0), first);
    if (c.between) {
      s.MoveA(1);
      s.Step(5);
      s.hub.CutRecordingPage(*s.a, 1);
      c.between(s);
      s.Step();
      ASSERT_EQ(s.Doc().PageCount(), 2);
      EXPECT_EQ(s.Doc().width, s.board->width);
      // The widened board gives the document a width of 420, and a look at that size has a
      // different number of pixels from the first one.
      if (s.Doc().width == 400) {
        EXPECT_EQ(Look(s.Doc(), 0), first);
      }
    }
    const int32_t last = s.Doc().PageCount() - 1;
    EXPECT_EQ(Look(s.Doc(), last), Look(*s.board, 0));
    if (c.sameBytes) {
      EXPECT_EQ(Stored(s.Doc(), last), Stored(*s.board, 0));
    }
  }
}

TEST_F(Session, NoCutWhileTheCountStandsAtThePageStart) {
  Start();
  MoveA(1);
  // A cut here would make a page of no length, so it is ignored although a user's text change cuts
  // otherwise.
  shell.time = hub.PageStartCount;
  hub.NotifyTextChanged(*b, SysVarCode::Text, "y", nullptr, -1, "");
  Step();
  EXPECT_EQ(Doc().PageCount(), 1);
}

TEST_F(Session, APageOfOneStepLasts20Ms) {
  Start();
  MoveA(1);
  // One step is 10 ms, but a page's duration does not go below 20.
  shell.time = hub.PageStartCount + 1;
  hub.CutRecordingPage(*a, 1);
  EXPECT_EQ(Doc().GetPageDuration(0), 20);
}

TEST_F(Session, PauseStopsCountCutsAndPendingStarts) {
  Start();
  MoveA(1);
  Step(10);
  // The second argument decides: 0 pauses the recording, 1 cuts the page. While it is paused the
  // count stands, and neither a text change, a change of board page nor a request to cut ends the
  // page or the pause.
  hub.CutRecordingPage(*a, 0);
  EXPECT_TRUE(hub.IsRecordingPaused());
  const int32_t count = shell.time;
  Step(20);
  EXPECT_EQ(shell.time, count);
  EXPECT_EQ(Doc().PageCount(), 1);
  hub.NotifyTextChanged(*b, SysVarCode::Text, "y", nullptr, -1, "");
  hub.NotifyBoardPageChanged();
  hub.CutRecordingPage(*b, 1);
  Step();
  EXPECT_EQ(Doc().PageCount(), 1);
  EXPECT_TRUE(hub.IsRecordingPaused());
}

TEST_F(Session, PausedBeforeAnyChangeTheSessionDoesNotStart) {
  Start();
  Step(3);
  hub.CutRecordingPage(*a, 0);
  // This move would start a session that is merely waiting; the pause keeps it waiting.
  MoveA(3);
  EXPECT_TRUE(hub.IsRecordingPending());
}

TEST_F(Session, LongPagesAreCutAfterThreeMinutesOrSixWhileThePointerIsHeld) {
  Start();
  MoveA(1);
  // Three minutes are 18000 steps of 10 ms. The count reaches 17998, then 18000 with the pointer
  // held, which does not cut, and 35999 without a cut. The last two steps reach the limit of 36000
  // and open the next page, so the first lasts 360000 ms.
  Step(17998);
  EXPECT_EQ(Doc().PageCount(), 1);
  shell.held = true;
  Step(2);
  EXPECT_EQ(Doc().PageCount(), 1);
  Step(17999);
  EXPECT_EQ(Doc().PageCount(), 1);
  Step(2);
  EXPECT_EQ(Doc().PageCount(), 2);
  EXPECT_EQ(Doc().GetPageDuration(0), 360000);
}

TEST_F(Session, ASessionEndedBeforeAnyChangeIsSavedAsOnePageOfOneSecond) {
  Start();
  Step(4);
  hub.EndRecordingSession();
  EXPECT_EQ(hub.SessionDocument, nullptr);
  // Nothing was recorded, so there is no choice to offer: no panel, and no command to open the
  // file.
  EXPECT_TRUE(whiteboard.titles.empty());
  EXPECT_TRUE(fileM.commandQueue().empty());
  const auto saved = Files();
  ASSERT_EQ(saved.size(), 1u);
  // 2023-11-14 22:13:20 UTC, a Tuesday.
  EXPECT_EQ(saved[0].parent_path().filename().string(), "2023年11月14日(火)");
  EXPECT_EQ(saved[0].filename().string(), "Lesson_2023年11月14日22時13分20秒.krr");
  std::unique_ptr<TObj> opened = TObj::OpenDocument(saved[0].string());
  ASSERT_TRUE(IsPictureKind(opened->kind));
  EXPECT_EQ(opened->PageCount(), 1);
  // The four steps were only waiting time, so the page gets a fixed second in place of a measured
  // length.
  EXPECT_EQ(opened->GetPageDuration(0), 1000);
}

// The microphone hears of the session's document as its board recording begins and ends.
class SessionMicrophone final : public NullMediaServices {
 public:
  void BeginBoardRecording(TObj& root) override { log.push_back("begin " + root.name); }
  void EndBoardRecording() override { log.push_back("end"); }
  void PrepareMicrophone() override { log.push_back("prepare"); }
  std::vector<std::string> log;
};

TEST_F(Session, TheMicrophoneTakesTheSessionDocumentAsItsBoardRecordingAndReleasesItAtTheEnd) {
  SessionMicrophone microphone;
  platform::ScopedService<MediaSlot, MediaServices> slot(&microphone);
  hub.StartRecordingSession();
  ASSERT_NE(hub.SessionDocument, nullptr);
  ASSERT_FALSE(microphone.log.empty());
  // The document has to be announced before anything else is asked of the microphone, and its name
  // is already set by then.
  EXPECT_EQ(microphone.log[0], "begin Lesson");
  EXPECT_EQ(std::count(microphone.log.begin(), microphone.log.end(), "end"), 0);
  Step(4);
  hub.EndRecordingSession();
  // One begin is matched by one end, which comes only when the session ends and not during the
  // steps.
  EXPECT_EQ(std::count(microphone.log.begin(), microphone.log.end(), "end"), 1);
  EXPECT_EQ(std::count(microphone.log.begin(), microphone.log.end(), "begin Lesson"), 1);
}

TEST_F(Session, WithThePanelOffTheSessionIsSavedWithoutOpeningTheFolder) {
  whiteboard.settings.showEndPanel = false;
  whiteboard.settings.folderPerDay = false;
  Start();
  MoveA(1);
  Step(30);
  hub.EndRecordingSession();
  EXPECT_TRUE(whiteboard.titles.empty());
  EXPECT_TRUE(fileM.commandQueue().empty());
  const auto saved = Files();
  ASSERT_EQ(saved.size(), 1u);
  // With no folder per day the file goes straight into the recording folder.
  EXPECT_EQ(saved[0].parent_path(), folder);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(saved[0].string());
  ASSERT_TRUE(IsPictureKind(opened->kind));
  EXPECT_NE(opened->FindChild("$Rec0_0"), nullptr);
}

// Today's recording folder in a shared place may be held by another user, or be a link of theirs: the
// recording is not written into it. The user hears which folder is in the way (as of the temporary
// folder), and the recording goes into the recording folder itself.
TEST(SessionTable, ADayFolderOfAnotherUserOrALinkIsRefused) {
  enum Held { kLink, kOtherUser };
  std::vector<Held> cases{kLink};
  if (::geteuid() == 0) cases.push_back(kOtherUser);  // only the administrator can give a folder away
  for (const Held held : cases) {
    SCOPED_TRACE(held == kLink ? "link" : "another user's folder");
    SessionRig s;
    s.whiteboard.settings.showEndPanel = false;
    // Lies beside the rig's folder, outside what the rig removes, and is therefore removed at the
    // end of the case.
    const std::filesystem::path theirs = s.folder.string() + "-theirs";
    std::filesystem::create_directories(theirs);
    const std::filesystem::path day = s.folder / DayFolderName(LocalTime(s.clock.wallSeconds));
    if (held == kLink) {
      std::filesystem::create_directory_symlink(theirs, day);
    } else {
      std::filesystem::create_directory(day);
      ASSERT_EQ(::chown(day.c_str(), 4321, 4321), 0);
    }
    s.Start();
    s.MoveA(1);
    s.Step(30);
    s.hub.EndRecordingSession();
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].text, "一時ﾌｧｲﾙの作成が出来ません。\r\r" + day.string());
    std::vector<std::filesystem::path> saved;
    // Looks at the recording folder alone and not below it, so a recording that went through the
    // day folder would not be counted here.
    for (const auto& e : std::filesystem::directory_iterator(s.folder))
      if (e.is_regular_file()) saved.push_back(e.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].extension(), ".krr");
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    if (held == kOtherUser) EXPECT_TRUE(std::filesystem::is_empty(day));
    std::filesystem::remove_all(theirs);
  }
}

TEST(SessionTable, PanelResultsSaveOpenOrDrop) {
  enum Opened { kNothing, kTheFile, kTheFolder };
  struct Case {
    int32_t result;
    size_t files;
    Opened opened;
  };
  // -1 drops the recording, 0 saves and opens the file, 2 saves and opens its folder.
  const Case cases[] = {{-1, 0, kNothing}, {0, 1, kTheFile}, {2, 1, kTheFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    SessionRig s;
    s.Start();
    s.MoveA(1);
    // 141 steps are 1.41 seconds, which the title rounds up to 2.
    s.Step(141);
    s.whiteboard.answers.push_back(RecordingEndChoice{c.result});
    s.hub.EndRecordingSession();
    ASSERT_EQ(s.whiteboard.titles.size(), 1u);
    EXPECT_EQ(s.whiteboard.titles[0], "記録終了 - 1ﾍﾟｰｼﾞ 約 2 秒");
    EXPECT_EQ(s.hub.SessionDocument, nullptr);
    // The board pointed at the document as its last copy; that pointer has to be gone once the
    // document is.
    EXPECT_EQ(s.board->lastCopy, nullptr);
    const auto saved = s.Files();
    ASSERT_EQ(saved.size(), c.files);
    const std::vector<std::string> queued =
        c.opened == kNothing   ? std::vector<std::string>{}
        : c.opened == kTheFile ? std::vector<std::string>{saved[0].string(), ""}
                               : std::vector<std::string>{saved[0].parent_path().string(), ""};
    EXPECT_EQ(s.fileM.commandQueue(), queued);
  }
}

TEST(SessionTable, MovieAndGifGoThroughTheClipDialogAndWithoutExportAreSavedAsRecordingFiles) {
  for (const int32_t result : {1, 3}) {
    SessionRig s;
    s.Start();
    s.MoveA(1);
    s.Step(30);
    // The first clip dialog is cancelled: the panel comes back.
    s.whiteboard.answers = {RecordingEndChoice{result}, RecordingEndChoice{result}};
    s.files.clipAnswers = {false, true};
    s.hub.EndRecordingSession();
    EXPECT_EQ(s.whiteboard.titles.size(), 2u);
    EXPECT_EQ(s.files.clipGifFlags, (std::vector<bool>{result == 3, result == 3}));
    ASSERT_EQ(s.Files().size(), 1u);
    EXPECT_EQ(s.Files()[0].extension(), ".krr");
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_NE(s.ui.boxes[0].text.find(".krr"), std::string::npos);
    // The export area was cleared after the export.
    EXPECT_TRUE(s.run.area.IsEmpty());
    EXPECT_EQ(s.fileM.commandQueue().size(), 2u);
  }
}

TEST_F(Session, PlacingPutsOnePartPerSessionPageInTheFreeSlots) {
  Start();
  MoveA(1);
  Step(20);
  hub.CutRecordingPage(*a, 1);
  Step();
  MoveA(2);
  Step(20);
  hub.CutRecordingPage(*a, 1);
  Step();
  MoveA(3);
  Step(20);
  // The pages are marked as finished before the end, because placing takes over recordings and not
  // ones still running.
  FinishRecordings();
  whiteboard.answers.push_back(RecordingEndChoice{6});
  hub.EndRecordingSession();
  EXPECT_EQ(hub.SessionDocument, nullptr);
  EXPECT_TRUE(Files().empty());
  std::vector<double> xs;
  for (const auto& k : *board->PageList(0)) {
    if (k->part->kind != kindRecording) continue;
    xs.push_back(k->x);
    EXPECT_EQ(k->y, -75);
    EXPECT_EQ(k->scaleX, 1);
    EXPECT_EQ(k->scaleY, -1);
    EXPECT_EQ(k->part->anim.autoZeroPage, 1);
    EXPECT_EQ(k->part->anim.stepAnim, 1);
    EXPECT_EQ(JournalOf(*k->part).State, jsStopped);
    EXPECT_EQ(k->part->name.rfind("Rec", 0), 0u);
  }
  std::sort(xs.begin(), xs.end());
  // Three session pages take three free places 96 apart. The list is sorted first because the
  // order of the parts on the page is not what is tested.
  EXPECT_EQ(xs, (std::vector<double>{0, 96, 192}));
}

TEST(SessionTable, PlacedScalesAndBytesFollowTheButtonAndTheBoxes) {
  struct Case {
    int32_t result;
    bool pause, notRestore;
    double sx, sy;
    uint8_t byte2, byte4;
  };
  // Results 4 and 6 give scales 1 and -1, 5 gives 1 and 1, 7 and 8 give -1 and -1. In these rows
  // byte2 is 1 only when both boxes are off, and byte4 is 0 only for notRestore without pause, as
  // with result 7. Result 4 has both boxes on and keeps byte4 at 1.
  const Case cases[] = {
      {4, true, true, 1, -1, 0, 1},   {5, false, false, 1, 1, 1, 1},   {6, true, false, 1, -1, 0, 1},
      {7, false, true, -1, -1, 0, 0}, {8, false, false, -1, -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    SessionRig s;
    s.Start();
    s.MoveA(1);
    s.Step(20);
    RecordingEndChoice choice{c.result};
    choice.usePlayPause = c.pause;
    choice.notRestore = c.notRestore;
    s.FinishRecordings();
    s.whiteboard.answers.push_back(choice);
    s.hub.EndRecordingSession();
    TObj* placed = s.board->FindChild("Rec");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->scaleX, c.sx);
    EXPECT_EQ(placed->scaleY, c.sy);
    EXPECT_EQ(placed->anim.autoZeroPage, c.byte2);
    EXPECT_EQ(placed->anim.stepAnim, c.byte4);
  }
}

// With the connector box the placed parts pulse "Out" through a connector at their right edge and take
// a start at their left edge; without it they get neither.
TEST(SessionTable, TheConnectorBoxGivesEveryPlacedPartItsOutConnectors) {
  for (const bool box : {false, true}) {
    SCOPED_TRACE(box);
    SessionRig s;
    s.Start();
    s.MoveA(1);
    s.Step(20);
    s.hub.CutRecordingPage(*s.a, 1);
    s.Step();
    s.MoveA(2);
    s.Step(20);
    s.FinishRecordings();
    RecordingEndChoice choice{5};
    choice.addConnector = box;
    s.whiteboard.answers.push_back(choice);
    s.hub.EndRecordingSession();
    int32_t placed = 0;
    for (const auto& k : *s.board->PageList(0)) {
      TObj& part = *k->part;
      // The board's own parts "A" and "B" are in the same list and have to be passed over.
      if (part.kind != kindRecording) continue;
      ++placed;
      if (!box) {
        EXPECT_TRUE(part.connectors.empty());
        continue;
      }
      // The script declares the variable that the outgoing connector names, so the two have to
      // agree. The incoming one has no variable, hence its index of -1.
      EXPECT_EQ(part.scriptData.script, "Out;\r\n");
      ASSERT_EQ(part.connectors.size(), 2u);
      const TConnector& in = *part.connectors[0];
      const TConnector& out = *part.connectors[1];
      EXPECT_EQ(in.kind, 2);
      EXPECT_EQ(out.kind, 5);
      EXPECT_EQ(in.localX, -(part.width / 2));
      EXPECT_EQ(out.localX, part.width / 2);
      EXPECT_EQ(in.localY, 0);
      EXPECT_EQ(out.localY, 0);
      EXPECT_EQ(in.radius, 10);
      EXPECT_EQ(out.radius, 10);
      EXPECT_EQ(in.valueIndex, -1);
      EXPECT_EQ(out.GetValueName(), "Out");
    }
    // Guards the loop, which would pass without checking anything if no part had been placed.
    EXPECT_EQ(placed, 2);
  }
}

// Placed from the last session page to the first, each part puts the board back to its page's start:
// at the end the board shows the session's beginning again.
TEST_F(Session, PlacedPartsPutTheBoardBackToTheStartOfTheirPages) {
  Start();
  MoveA(1);  // starts the session: the first page begins with A at 1
  Step(20);
  MoveA(5);
  Step(20);
  hub.CutRecordingPage(*a, 1);
  Step();  // the second page begins with A at 5
  MoveA(7);
  Step(20);
  FinishRecordings();
  whiteboard.answers.push_back(RecordingEndChoice{5});
  hub.EndRecordingSession();
  // A ends the session at 7. The second page's part puts it back to 5, then the first page's part
  // to 1; the other way round it would be left at 5.
  EXPECT_EQ(a->x, 1);
  int32_t placed = 0;
  for (const auto& k : *board->PageList(0))
    if (k->part->kind == kindRecording) {
      ++placed;
      EXPECT_EQ(JournalOf(*k->part).State, jsStopped);
    }
  EXPECT_EQ(placed, 2);
}

TEST_F(Session, PlacedInkIsUndoneByOneUndo) {
  // Undo works on the board while it runs.
  ModeFlags().BoardRunning = true;
  Start();
  MoveA(1);
  // The session page's ink differs from the board's at its end.
  TKRDrawDataCache& cache = *ink.GetDrawDataCache(0);
  const std::vector<uint8_t> before(cache.InkPlane(), cache.InkPlane() + 400 * 300);
  {
    std::vector<uint8_t> drawn = before;
    // Row 10, column 10 is written into the session document's own ink stream while the board's
    // plane stays untouched, so the pixel can reach the board only through placing.
    drawn[10 * 400 + 10] = 0xFF;
    TVFile stream(Doc().container.get(), DrawDataStreamName(0));
    ASSERT_TRUE(WriteInkStream(stream, 400, 300, drawn.data()));
  }
  Step(20);
  FinishRecordings();
  whiteboard.answers.push_back(RecordingEndChoice{5});
  hub.EndRecordingSession();
  EXPECT_EQ(cache.InkPlane()[10 * 400 + 10], 0xFF);
  // One undo takes back the placed part with its ink.
  hub.RequestUndo();
  hub.RunUndoRequest();
  EXPECT_EQ(board->FindChild("Rec"), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(cache.InkPlane(), cache.InkPlane() + 400 * 300), before);
  run.deleted.clear();
  ModeFlags().BoardRunning = false;
}

// A part kept at the recording's end and set in the record editor at once: one undo takes back the
// editor's setting and leaves the part, a second the part.
TEST_F(Session, TheRecordEditorsChangeOfAKeptPartIsAnUndoStepOfItsOwn) {
  ModeFlags().BoardRunning = true;
  Start();
  MoveA(1);
  Step(20);
  FinishRecordings();
  whiteboard.answers.push_back(RecordingEndChoice{4});
  hub.EndRecordingSession();
  TObj* kept = board->FindChild("Rec");
  ASSERT_NE(kept, nullptr);
  // Result 4 places the part with a positive horizontal scale. Looping makes it negative, so the
  // sign alone shows which of the two undo steps has run.
  ASSERT_GT(kept->scaleX, 0);
  TRecEditF editor;
  editor.EditedPart = kept;
  editor.show();
  editor.LoopPlayCBox->click();
  editor.CloseBtn->click();
  ASSERT_FALSE(editor.isVisible());
  ASSERT_LT(kept->scaleX, 0);
  hub.RequestUndo();
  hub.RunUndoRequest();
  // Looked up by name again, as the undo may have put another object in the place of the one kept
  // above.
  TObj* part = board->FindChild("Rec");
  ASSERT_NE(part, nullptr);
  EXPECT_GT(part->scaleX, 0);
  hub.RequestUndo();
  hub.RunUndoRequest();
  EXPECT_EQ(board->FindChild("Rec"), nullptr);
  run.deleted.clear();
  ModeFlags().BoardRunning = false;
}

TEST_F(Session, PlacingSkipsPagesWhoseBoardPageIsGone) {
  Start();
  MoveA(1);
  Step(20);
  // No page of the board has the id 777, so the recording has nowhere to go and no part is placed.
  hub.SessionPageIds[0] = 777;
  FinishRecordings();
  whiteboard.answers.push_back(RecordingEndChoice{5});
  hub.EndRecordingSession();
  EXPECT_EQ(board->FindChild("Rec"), nullptr);
}

TEST_F(Session, ExportModeSetsTheListsAsideOnlyInOrder) {
  TObj* player = a;
  hub.Players = {player};
  hub.SessionPages = {b};
  hub.SetExportMode(true);
  EXPECT_TRUE(hub.Players.empty());
  EXPECT_TRUE(hub.SessionPages.empty());
  // No export area was set, so the view is the whole board, in fractions of its size.
  EXPECT_EQ(run.view, (std::vector<double>{0, 0, 1, 1}));
  // Entering twice only shows the message. Were the lists set aside again, the empty ones would
  // replace those kept, and leaving the mode could not bring them back; a second leave is refused
  // in the same way.
  hub.SetExportMode(true);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ExecForAVIStartStop");
  hub.SetExportMode(false);
  EXPECT_EQ(hub.Players, (std::vector<TObj*>{player}));
  EXPECT_EQ(hub.SessionPages, (std::vector<TObj*>{b}));
  hub.SetExportMode(false);
  EXPECT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(hub.Players, (std::vector<TObj*>{player}));
}

TEST_F(Session, ExportViewIsTheStartViewWhenGivenElseTheClipArea) {
  run.area = {100, 60, 300, 240};
  hub.SetExportMode(true);
  // The area is divided by the board's 400 x 300: 100 / 400 = 0.25, 60 / 300 = 0.2, 300 / 400 =
  // 0.75 and 240 / 300 = 0.8.
  EXPECT_EQ(run.view, (std::vector<double>{0.25, 0.2, 0.75, 0.8}));
  hub.SetExportMode(false);
  hub.ExportViewGiven = true;
  hub.StartView[0] = 0.5;
  hub.SetExportMode(true);
  // The area is still set, so this shows that a given start view goes before it.
  EXPECT_EQ(run.view, (std::vector<double>{0.5, 0, 1, 1}));
  hub.SetExportMode(false);
}

TEST(SessionTexts, DurationInThePanelTitle) {
  // The argument counts steps of 10 ms. Parts of a second round up, 6100 steps are 61 seconds, and
  // even 0 is shown as one second.
  EXPECT_EQ(SessionDurationText(141), "約 2 秒");
  EXPECT_EQ(SessionDurationText(30), "約 1 秒");
  EXPECT_EQ(SessionDurationText(6100), "約 1 分 1 秒");
  EXPECT_EQ(SessionDurationText(0), "約 1 秒");
}

TEST(SessionTexts, MovieHeightLimit) {
  // A movie higher than 480 is scaled to that height: 1024 x 480 / 768 = 640, and 1024 x 480 / 481
  // = 1021.9, cut down to 1021. Exactly 480 is left alone, and without the flag no limit applies.
  EXPECT_EQ(SessionOutputSize(1024, 768, true), std::make_pair(640, 480));
  EXPECT_EQ(SessionOutputSize(1024, 480, true), std::make_pair(1024, 480));
  EXPECT_EQ(SessionOutputSize(1024, 481, true), std::make_pair(1021, 480));
  EXPECT_EQ(SessionOutputSize(1024, 768, false), std::make_pair(1024, 768));
}

TEST(SessionTexts, TheDayFolderStaysInsideTheRecordingFolder) {
  // No rig is used here, so the test sets the zone itself; time 0 then falls on Thursday, 1
  // January 1970.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("quillory-dayfolder-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const std::string made = SessionOutputFolder((root / "a" / "b").string(), true, 0);
  EXPECT_EQ(made, (root / "a" / "b" / "1970年01月01日(木)").string());
  EXPECT_TRUE(std::filesystem::is_directory(made));
  // The folders above the day folder did not exist either, and each one made on the way must be
  // open to its owner only.
  for (const std::filesystem::path& folder :
       {root, root / "a", root / "a" / "b", std::filesystem::path(made)})
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << folder;
  EXPECT_EQ(SessionOutputFolder((root / "c").string(), false, 0), (root / "c").string());
  // Without a day folder the path is only returned; nothing is created for it.
  EXPECT_FALSE(std::filesystem::exists(root / "c"));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quillory::session_test
