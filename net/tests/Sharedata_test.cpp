// Shared data of board sharing on small boards built here: the snapshot from one board loaded by
// another with the request list in its order, queries, stream frames (also the hand-made ones in
// tests/fixtures/net), journal packets with the input hold, the answers to requested streams, and the
// changed-parts queue with its throttle. The board window, engine and run engine are a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Recarray.h"
#include "journal/Recobj.h"
#include "net/Sharedata.h"
#include "parts/Textobj.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Boardsettings.h"

namespace quillory::sharedata_test {
namespace {

// Adds the .bin ending itself, so tests pass the bare name. A missing fixture fails the test and
// yields an empty frame.
NetBytes Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLORY_FIXTURES) + "/net/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(in) << name;
  return NetBytes(std::istreambuf_iterator<char>(in), {});
}

std::string Text(NetSpan bytes) { return std::string(bytes.begin(), bytes.end()); }

// Stands in for the connections: frames are kept in the order they were queued, one list for each
// direction, and nothing is sent.
class Links final : public NetShareLinks {
 public:
  int32_t SharingState() override { return state; }
  bool HasBoards() override { return hasBoards; }
  void QueueToAllBoards(NetBytes frame) override { toBoards.push_back(std::move(frame)); }
  void QueueToServer(NetBytes frame) override { toServer.push_back(std::move(frame)); }
  // With 4 the changed parts go out to the joined boards; a test that sets 8 gets them in toServer
  // instead.
  int32_t state = 4;
  bool hasBoards = true;
  std::vector<NetBytes> toBoards;
  std::vector<NetBytes> toServer;
};

// Stands in for the board window. The calls list logs the order of events, so comparing the whole
// list also proves that no further logged call came. The document is only pointed to; the test
// owns it. Settings, view and speed changes are not logged but can be read back from the container
// or the fields.
class Host final : public NetBoardHost {
 public:
  TObj* Document() override { return document; }
  void StopForSnapshot(TObj&) override { calls.push_back("stop"); }
  void WriteSettings(TPFile& container) override {
    TVFile entry(&container, "KRExeConfig.dat");
    entry.Clear();
    entry.Write(settings.data(), static_cast<int64_t>(settings.size()));
  }
  void SnapshotLoaded(TObj&, bool sizeChanged) override {
    calls.push_back(sizeChanged ? "loaded:resized" : "loaded");
  }
  void ReloadSettings(TObj&) override { calls.push_back("settings"); }
  void ReloadPageInk(int32_t page) override { calls.push_back("ink:" + std::to_string(page)); }
  // The same three bytes and size come back for any page, so 1600 by 1200 in an answer shows that
  // it was taken from here. The page asked for is kept in the log.
  std::optional<NetPageInk> PageInk(int32_t page) override {
    calls.push_back("inkfor:" + std::to_string(page));
    return NetPageInk{{'r', 'l', 'e'}, 1600, 1200};
  }
  // The base of the zoom fractions: a left edge of 200 in a width of 800 is 0.25.
  std::pair<int32_t, int32_t> BoardSize() override { return {800, 600}; }
  TRect CurrentView() override { return view; }
  void ApplyView(const TRect& rect) override { view = rect; }
  double RunSpeed() override { return speed; }
  void SetRunSpeed(double percent) override { speed = percent; }

  TObj* document = nullptr;
  NetBytes settings{'s', 'e', 't'};
  std::vector<std::string> calls;
  TRect view{0, 0, 800, 600};
  double speed = 100;
};

// A board of three pages on its second: A (shown) on every page with B (not shown) inside, H (not
// shown) on the second page only, and the streams "Board/A!0" and "Board/H!0". Each part has two
// streams, "!0" and "!1".
std::unique_ptr<TObj> MakeBoard() {
  auto board = TObj::CreateRoot("Board", kindShell);
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  // The second page is made current before the parts are created, since H gets no PlaceOnAllPages
  // and is meant to be on that page alone.
  board->pageIndex = 1;
  board->pagePos = 1;
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  a->PlaceOnAllPages();
  // Only A gets this bit, and the expected request list has its streams ahead of those of B and H.
  a->anim.runFlags |= 0x10;
  TObj::CreateChild(*a, "B", kindControl, -1);
  TObj::CreateChild(*board, "H", kindControl, -1);
  // Each stream holds its own name as contents, so a test can tell an untouched stream from an
  // overwritten one.
  for (const char* name : {"Board/A!0", "Board/H!0"}) {
    TVFile stream(board->container.get(), name);
    stream.Write(name, static_cast<int64_t>(std::strlen(name)));
  }
  return board;
}

// An answer kept with the stream read from it (the stream views the frame).
struct Answer {
  // A missing answer becomes an empty frame. If the frame can't be read, the expectation fails and
  // s stays a default stream, so later checks fail instead of crashing. Build an Answer in place:
  // the stream in a copy would still view the frame of the first.
  explicit Answer(std::optional<NetBytes> answer) : frame(answer.value_or(NetBytes{})) {
    const std::optional<NetStream> read = ReadStreamFrame(frame);
    EXPECT_TRUE(read);
    s = read.value_or(NetStream{});
  }
  NetBytes frame;
  NetStream s;
};

// The result is dereferenced directly, so name and contents must be ones that WriteStreamFrame
// accepts. Height is 20 throughout, as these tests never look at it.
NetBytes StreamFrame(std::string_view name, std::string_view contents, uint32_t width = 10) {
  NetStream s;
  s.width = width;
  s.height = 20;
  s.name = name;
  s.contents = {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()};
  return *WriteStreamFrame(s);
}

// Makes a packet without a block; unless a test names a page, it carries kJournalNoPage.
NetBytes JournalFrame(std::string_view text, uint32_t pageId = kJournalNoPage) {
  NetJournal j;
  j.pageId = pageId;
  j.text = text;
  return *WriteJournalFrame(j);
}

// Every test gets a new board, recording fakes and a NetShareData wired to them. The document is
// set both in the host and as the shell's root, so a test that changes boards has to consider
// both.
class Sharedata : public ::testing::Test {
 public:
  // Needed once before any test creates a kindText part.
  static void SetUpTestSuite() { RegisterTextKind(); }
  Sharedata() {
    board = MakeBoard();
    host.document = board.get();
    receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
    // ApplyJournalLines gets this part to work with, so it needs its recording data before the
    // first packet is applied.
    receivePart->kindData = std::make_unique<TRecObjData>(*receivePart);
    services.net.receivePart = receivePart.get();
    services.shell.documentRoot = board.get();
  }

  std::string StreamText(TObj& doc, const std::string& name) {
    const auto bytes = TVFile(doc.container.get(), name).ReadWhole();
    return bytes ? Text(*bytes) : "<none>";
  }

  // The order of these members matters. NetShareData is built from links and host, so it follows
  // them, and the boards come last so that they are destroyed first, while the services are still
  // in place.
  testing::ManualClock clock;
  testing::RecordingServices services;
  testing::RecordingParts parts;
  Links links;
  Host host;
  NetShareData data{links, host};
  std::unique_ptr<TObj> board;
  std::unique_ptr<TObj> receivePart;
};

// --- Snapshot and request list ---

TEST_F(Sharedata, ASnapshotLoadsOnAnotherBoardAndRequestsItsStreamsInOrder) {
  const std::optional<NetBytes> frame = data.WriteSnapshot(3);
  ASSERT_TRUE(frame);
  // The first word holds the frame type in its top four bits and the whole length, header
  // included, below them: a snapshot of 200 bytes would begin with 0x700000C8.
  uint32_t header = 0;
  std::memcpy(&header, frame->data(), 4);
  EXPECT_EQ(header, frame->size() | 0x70000000u);
  const std::optional<NetSnapshot> snapshot = ReadSnapshotFrame(*frame);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->station, 3);
  EXPECT_EQ(StreamText(*board, "/"), Text(snapshot->root)) << "the root stream keeps what was sent";
  EXPECT_EQ(StreamText(*board, "KRExeConfig.dat"), "set") << "settings written before the snapshot";

  // The joining board: another document of one page with a part of its own.
  auto joined = TObj::CreateRoot("Other", kindShell);
  TObj::CreateChild(*joined, "Old", kindControl, -1);
  // Uses the name of a stream the sender also has, so the check further down shows that old
  // contents don't survive until the new ones arrive.
  TVFile(joined->container.get(), "Board/A!0").Write("stale", 5);
  Links clientLinks;
  Host clientHost;
  clientHost.document = joined.get();
  services.shell.documentRoot = joined.get();
  NetShareData client(clientLinks, clientHost);

  EXPECT_EQ(client.ReadSnapshot(*frame), 3);
  EXPECT_EQ(joined->name, "Board");
  EXPECT_EQ(joined->PageCount(), 3);
  EXPECT_EQ(joined->pageIndex, 1);
  EXPECT_EQ(joined->FindByPath("Old"), nullptr);
  ASSERT_NE(joined->FindByPath("A/B"), nullptr);
  ASSERT_NE(joined->FindByPath("H"), nullptr);
  // The running board is stopped before its parts are replaced, and the host hears of the new
  // document only after that.
  EXPECT_EQ(clientHost.calls, (std::vector<std::string>{"stop", "loaded"}));
  EXPECT_EQ(parts.runAnswersCleared, 1);

  // What the user sees comes first: the settings, the ink of the current page 1 and both streams
  // of the shown part A. Then follow the ink of pages 0 and 2 and the streams of the parts not
  // shown, B and H. That is one settings entry, three inks and two streams for each of three
  // parts, ten names.
  const std::vector<std::string> expected{"KRExeConfig.dat", "DrawData.1", "Board/A!0",   "Board/A!1",
                                          "DrawData.0",      "DrawData.2", "Board/A/B!0", "Board/A/B!1",
                                          "Board/H!0",       "Board/H!1"};
  ASSERT_EQ(clientLinks.toServer.size(), 1u);
  const NetBytes& request = clientLinks.toServer[0];
  EXPECT_EQ(NetFrameHeaderOf(request).Type(), 5u);
  EXPECT_EQ(NetFrameHeaderOf(request).Length(), request.size());
  // Past the four header bytes the names are joined by CR LF, with none after the last.
  EXPECT_EQ(Text(NetSpan(request).subspan(4)),
            "KRExeConfig.dat\r\nDrawData.1\r\nBoard/A!0\r\nBoard/A!1\r\nDrawData.0\r\nDrawData.2\r\n"
            "Board/A/B!0\r\nBoard/A/B!1\r\nBoard/H!0\r\nBoard/H!1");
  EXPECT_EQ(client.LastRequestedName, "Board/H!1");
  EXPECT_EQ(client.AwaitedNames, std::unordered_set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(StreamText(*joined, "Board/A!0"), "") << "a requested stream is empty until it arrives";

  // The join completes with the last requested stream, wherever the others are.
  EXPECT_TRUE(client.ApplyStreamData(StreamFrame("Board/A!0", "AAA"), false));
  EXPECT_EQ(client.LastRequestedName, "Board/H!1");
  EXPECT_TRUE(client.ApplyStreamData(StreamFrame("Board/H!1", "HHH"), false));
  EXPECT_EQ(client.LastRequestedName, "");
  EXPECT_EQ(StreamText(*joined, "Board/A!0"), "AAA");
  // The parts are noted in the order their streams came, ready for reloading, although eight of
  // the ten names are still awaited.
  EXPECT_EQ(client.PartsToReload, (std::vector<std::string>{"Board/A!0", "Board/H!1"}));
}

TEST_F(Sharedata, TheRequestListLeavesOutNamesTooLongForTheContainer) {
  TObj* deep = board.get();
  // Nests three parts of 100 letters. The streams of the second have 6 + 100 + 1 + 100 + 2 = 209
  // characters and stay; those of the third have 310 and pass the limit of 300.
  for (char c : {'a', 'b', 'c'}) deep = TObj::CreateChild(*deep, std::string(100, c), kindControl, -1);
  const std::vector<std::string> names = NetShareData::BuildRequestList(*board);
  // An empty list would pass the loop below without checking a single name.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) EXPECT_LE(name.size(), 300u) << name;
  const std::string two = "Board/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "!0";
  EXPECT_NE(std::find(names.begin(), names.end(), two), names.end()) << "the shorter paths stay";
}

TEST_F(Sharedata, ABoardWithoutPartsSendsItsRootRecordAlone) {
  auto empty = TObj::CreateRoot("Board", kindShell);
  host.document = empty.get();
  const std::optional<NetBytes> frame = data.WriteSnapshot(1);
  ASSERT_TRUE(frame);
  const std::optional<NetSnapshot> snapshot = ReadSnapshotFrame(*frame);
  ASSERT_TRUE(snapshot);
  // Builds the expected root by hand: the number 1, then the document's own record, with nothing
  // after it because there are no children.
  NetBytes alone;
  VectorSink sink(alone);
  ByteWriter out(sink);
  out.I32(1);
  empty->SaveObjectForNet(out);
  EXPECT_EQ(NetBytes(snapshot->root.begin(), snapshot->root.end()), alone);
  // Sixteen bytes surround the root record, and the last four of them are zero when no part
  // follows.
  EXPECT_EQ(frame->size(), 16 + alone.size());
  EXPECT_EQ(std::vector<uint8_t>(frame->end() - 4, frame->end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(Sharedata, DamagedSnapshotsChangeNothing) {
  for (const char* name : {"bad_snapshot_root", "bad_snapshot_count", "bad_snapshot_entry"}) {
    EXPECT_FALSE(data.ReadSnapshot(Fixture(name))) << name;
    EXPECT_NE(board->FindByPath("A/B"), nullptr) << name;
  }
  // Not even "stop" was logged, so the damage is found before the running board is disturbed.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(links.toServer.empty());
  EXPECT_EQ(parts.runAnswersCleared, 0);
}

// --- Queries ---

TEST_F(Sharedata, QueriesAnswerFromTheBoardsState) {
  NetBoardShare share;
  // Starts on page 7 with both flags set, so the first query can show what asking for the same
  // page again resets and what it leaves alone.
  share.BackgroundPage = 7;
  share.BackgroundIdle = share.BackgroundCycleOpen = true;
  EXPECT_FALSE(data.AnswerQuery(share, "?BackImage.7"));
  EXPECT_FALSE(share.StripsWhole) << "the same page keeps the strips";
  EXPECT_FALSE(share.BackgroundIdle);
  EXPECT_FALSE(share.BackgroundCycleOpen);
  // "12x" reads as 0, which differs from 7, so this counts as a change of page and asks for whole
  // strips.
  EXPECT_FALSE(data.AnswerQuery(share, "?BackImage.12x"));
  EXPECT_TRUE(share.StripsWhole);
  EXPECT_EQ(share.BackgroundPage, 0) << "a page ID that is no number reads as 0";

  EXPECT_FALSE(data.AnswerQuery(share, "?HostName.理科室-PC"));
  EXPECT_EQ(share.HostName, "理科室-PC");
  for (const char* silent : {"?Pointer.", "?Other", "?"}) EXPECT_FALSE(data.AnswerQuery(share, silent));
  // Checked before the query as well, to prove that the query and nothing earlier sets it.
  EXPECT_FALSE(data.SetTopBoxJoined);
  EXPECT_FALSE(data.AnswerQuery(share, "?STB_V1."));
  EXPECT_TRUE(data.SetTopBoxJoined);

  const std::optional<NetBytes> zoom = data.AnswerQuery(share, "?Zoom.");
  ASSERT_TRUE(zoom);
  // Two words stand before the text: the header, with type 8 in the top bits and the length below,
  // and a second fixed word. The text therefore starts at byte 8.
  uint32_t words[2];
  std::memcpy(words, zoom->data(), 8);
  EXPECT_EQ(words[0], zoom->size() | 0x80000000u);
  EXPECT_EQ(words[1], 0x000FFFFFu);
  EXPECT_EQ(Text(NetSpan(*zoom).subspan(8)), "+zoom=0,0,1,1,100");

  // Against the 800 by 600 board this gives 200/800, 150/600, 600/800 and 450/600, so 0.25, 0.25,
  // 0.75, 0.75, followed by the speed.
  host.view = {200, 150, 600, 450};
  host.speed = 250;
  EXPECT_EQ(Text(NetSpan(data.ZoomAnswerFrame()).subspan(8)), "+zoom=0.25,0.25,0.75,0.75,250");
}

// The second "DrawData.3" is ignored and the first keeps its place, so answers follow the order of
// the first requests.
TEST_F(Sharedata, RequestedNamesAreKeptOnce) {
  NetBoardShare share;
  for (const char* name : {"DrawData.3", "Board/A!0", "DrawData.3"}) share.AddRequestedName(name);
  EXPECT_EQ(share.RequestedNames(), (std::deque<std::string>{"DrawData.3", "Board/A!0"}));
}

// --- Stream frames ---

TEST_F(Sharedata, StreamNamesAPeerMayWrite) {
  struct Case {
    std::string name;
    bool taken;
  };
  // A "!" needs a name before it and nothing but digits after it, and names starting with ":", "*"
  // or "?" are refused. A line break is refused too; request lists use line breaks between names.
  // The length limit is 300, the same as for the request list.
  const Case cases[] = {
      {"KRExeConfig.dat", true},
      {"DrawData.12", true},
      {"Board/A!0", true},
      {"Board/A!123", true},
      {"Board/A!j", false},
      {"Board/A!1x", false},
      {"Board/A!", false},
      {"!0", false},
      {":icon", false},
      {"*Board/A!0", false},
      {"?PointerData.1", false},
      {"", false},
      {"a\nb", false},
      {std::string(300, 'n'), true},
      {std::string(301, 'n'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(NetStreamNameAcceptable(c.name), c.taken) << c.name;
}

TEST_F(Sharedata, AJoinedBoardWritesOnlyTheStreamsItAwaits) {
  // False as the second argument of ApplyStreamData means the frame did not come from a joined
  // board. The awaited set then decides: a name outside it is refused, and a name that arrives
  // leaves the set.
  data.AwaitedNames = {"DrawData.3", "KRExeConfig.dat", "Board/A!0"};
  EXPECT_FALSE(data.ApplyStreamData(StreamFrame("Board/H!0", "new"), false)) << "never asked for";
  EXPECT_EQ(StreamText(*board, "Board/H!0"), "Board/H!0");

  // The hand-made frame: "DrawData.3" with "ink".
  EXPECT_TRUE(data.ApplyStreamData(Fixture("stream_plain"), false));
  EXPECT_EQ(StreamText(*board, "DrawData.3"), "ink");
  EXPECT_FALSE(data.ApplyStreamData(Fixture("stream_plain"), false)) << "once arrived, no longer asked for";
  EXPECT_TRUE(data.ApplyStreamData(StreamFrame("KRExeConfig.dat", "cfg"), false));
  EXPECT_TRUE(data.ApplyStreamData(StreamFrame("Board/A!0", "a0"), false));
  // The number in "DrawData.3" picks the page whose ink is reloaded. A part stream makes no host
  // call; it goes to PartsToReload.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"ink:3", "settings"}));
  EXPECT_EQ(data.PartsToReload, (std::vector<std::string>{"Board/A!0"}));
  EXPECT_TRUE(data.AwaitedNames.empty());
}

TEST_F(Sharedata, AServerTakesOnlyLooksAndPointersFromJoinedBoards) {
  // Awaits the very name sent next, to show that the set gives a joined board no right to write
  // here.
  data.AwaitedNames = {"Board/A!0"};
  EXPECT_FALSE(data.ApplyStreamData(StreamFrame("Board/A!0", "x"), true));
  EXPECT_FALSE(data.ApplyStreamData(Fixture("stream_missing"), true));
  EXPECT_TRUE(data.ApplyStreamData(StreamFrame("?PointerData.2", "p"), true));
  EXPECT_EQ(StreamText(*board, "Board/A!0"), "Board/A!0");
  // A look for a part that takes none is refused.
  EXPECT_FALSE(data.ApplyStreamData(StreamFrame("Board/A!j", "look"), true));
}

// A name with a leading "*" says that the sender has no such part. It is acted on although nothing
// is awaited, and it takes the part off all the pages it was placed on.
TEST_F(Sharedata, AMissingPartAtTheSenderLeavesEveryPage) {
  TObj* t = TObj::CreateChild(*board, "T", kindControl, -1);
  t->PlaceOnAllPages();
  EXPECT_TRUE(data.ApplyStreamData(Fixture("stream_missing"), false));  // "*Board/T"
  EXPECT_EQ(board->FindByPath("T"), nullptr);
  EXPECT_FALSE(data.ApplyStreamData(StreamFrame("*Board/Nothing", ""), false));
  EXPECT_FALSE(data.ApplyStreamData(StreamFrame("*Board", ""), false)) << "the document stays";
}

// The notice names the part without a stream number, so it has to match the awaited "Board/Gone!1"
// by its path. The call returns false, as there is no part to remove, but still clears the name;
// the join would otherwise wait for a stream that never comes.
TEST_F(Sharedata, AnswerForAMissingPartEndsTheJoin) {
  data.LastRequestedName = "Board/Gone!1";
  EXPECT_FALSE(data.ApplyStreamData(StreamFrame("*Board/Gone", ""), false));
  EXPECT_EQ(data.LastRequestedName, "");
}

TEST_F(Sharedata, AMalformedLookChangesNothing) {
  // A text part can take a look, so the refusal comes from the five bytes and not from the kind of
  // part.
  TObj* t = TObj::CreateChild(*board, "T", kindText, -1);
  const int32_t w = t->width;
  EXPECT_FALSE(data.ApplyStreamData(Fixture("stream_relay"), false));  // "Board/T!j" with 5 bytes
  EXPECT_EQ(t->width, w);
}

// --- Journal packets ---

TEST_F(Sharedata, JournalPacketsAreQueuedWithTheirBlock) {
  EXPECT_TRUE(data.QueueJournalPacket(Fixture("journal_block")));
  EXPECT_TRUE(data.QueueJournalPacket(Fixture("journal_noblock")));
  for (const char* bad : {"bad_journal_block_long", "bad_journal_block_short", "bad_journal_block_missing"})
    EXPECT_FALSE(data.QueueJournalPacket(Fixture(bad))) << bad;
  // Only the two good packets are in the queue, so the three refused ones left nothing behind. The
  // test stops here on any other count because the lines are read by index.
  ASSERT_EQ(data.JournalLines.size(), 2u);
  const NetJournalLine& first = data.JournalLines[0];
  EXPECT_EQ(first.text, "obj=1;");
  EXPECT_EQ(first.pageId, 0x123u);
  EXPECT_EQ(first.station, 5);
  EXPECT_TRUE(first.hasBlock);
  EXPECT_EQ(first.block.size(), 16u);
  EXPECT_FALSE(data.JournalLines[1].hasBlock);
}

TEST_F(Sharedata, ZoomLinesSetTheViewUnlessHeldAndAFifthNumberTheSpeed) {
  struct Case {
    const char* line;
    bool hold;
    TRect view;
    double speed;
  };
  // On the 800 by 600 board 0.25,0.25,0.75,0.75 gives 200, 150, 600, 450. The hold blocks the view
  // but not the speed. A speed of 0 is ignored while the view still applies, and a line with only
  // two numbers changes nothing. The closing semicolon may be missing.
  const Case cases[] = {
      {"+zoom=0,0,1,1,100;", false, {0, 0, 800, 600}, 100},
      {"+zoom=0.25,0.25,0.75,0.75;", false, {200, 150, 600, 450}, 100},
      {"+zoom=0.25,0.25,0.75,0.75,200", false, {200, 150, 600, 450}, 200},
      {"+zoom=0.5,0.5,1,1,0;", false, {400, 300, 800, 600}, 100},
      {"+zoom=0.25,0.25,0.75,0.75,300", true, {1, 2, 3, 4}, 300},
      {"+zoom=0.25,0.25;", false, {1, 2, 3, 4}, 100},
  };
  for (const Case& c : cases) {
    // No case produces this view, so finding it afterwards proves that the line left the view
    // alone.
    host.view = {1, 2, 3, 4};
    host.speed = 100;
    data.InputHold = c.hold;
    ASSERT_TRUE(data.QueueJournalPacket(JournalFrame(c.line)));
    data.ApplyJournalLines(*receivePart);
    EXPECT_EQ(host.view, c.view) << c.line;
    EXPECT_EQ(host.speed, c.speed) << c.line;
    EXPECT_TRUE(data.JournalLines.empty());
  }
}

TEST_F(Sharedata, PageLinesDuringTheHoldAreDropped) {
  const int32_t third = board->GetPageId(2);
  // Names the third page by its ID, not its index; the checks below use the index, 2.
  const std::string line = "@PageUID=" + std::to_string(third) + "," + std::to_string(third) + ";";
  data.InputHold = true;
  ASSERT_TRUE(data.QueueJournalPacket(JournalFrame(line)));
  data.ApplyJournalLines(*receivePart);
  data.InputHold = false;
  // Applies once more after the hold has ended, which would show the page if the line had been
  // kept.
  data.ApplyJournalLines(*receivePart);
  EXPECT_EQ(board->pageIndex, 1) << "dropped, not delayed";
  EXPECT_EQ(data.DeferredPage, -1);

  ASSERT_TRUE(data.QueueJournalPacket(JournalFrame(line)));
  data.ApplyJournalLines(*receivePart);
  EXPECT_EQ(board->pageIndex, 2) << "without the hold the line shows the page";
}

TEST_F(Sharedata, InkLinesApplyAtOnceAndDeferTheirPage) {
  TRecArrayData ink;
  ink.Type = btInkChange;
  ink.Ranges = {0, 4, 4, 6};
  ink.Data = {4, 0, 4, 0, 0xFF, 0xFF};
  NetBytes block;
  VectorSink sink(block);
  ByteWriter out(sink);
  ASSERT_GT(ink.WriteToMemory(out), 0);
  NetJournal packet;
  // The ink belongs to the third page while the second is shown, so the packet asks for a page
  // change that the hold has to delay.
  packet.pageId = static_cast<uint32_t>(board->GetPageId(2));
  packet.block = NetSpan(block).subspan(4);
  packet.text = "+kr=$0;";
  data.InputHold = true;
  ASSERT_TRUE(data.QueueJournalPacket(*WriteJournalFrame(packet)));
  data.ApplyJournalLines(*receivePart);
  // Here the hold keeps the page by its index for later; a plain page line in the same state is
  // dropped and leaves -1.
  EXPECT_EQ(data.DeferredPage, 2);
  EXPECT_EQ(board->pageIndex, 1) << "the page waits for the hold to end";
}

TEST_F(Sharedata, AnExecutionPartArrivingWholeAsksAgainBeforeItStarts) {
  struct Case {
    uint8_t kind;
    int32_t cleared;
  };
  for (const Case c : {Case{kindControl, 0}, Case{kindExecution, 1}}) {
    TObj* x = TObj::CreateChild(*board, "X", kindControl, -1);
    // The kind is changed only while the part is written to the block and put back before removal,
    // so the local part is handled as a control in both rounds.
    x->kind = c.kind;
    TRecArrayData part;
    part.SetPart(nullptr, x);
    NetBytes block;
    VectorSink sink(block);
    ByteWriter out(sink);
    ASSERT_GT(part.WriteToMemory(out), 0);
    x->kind = kindControl;
    x->RemoveFromPage(-1, nullptr);
    // Removal only queues the part for deletion. The queue is emptied here so that X is really
    // gone and the packet has to create it.
    services.DeleteQueued();
    ASSERT_EQ(board->FindByPath("X"), nullptr);

    // Reset after the setup, so only the arrival of the packet is counted.
    parts.runAnswersCleared = 0;
    NetJournal packet;
    packet.pageId = static_cast<uint32_t>(board->GetPageId(1));
    packet.block = NetSpan(block).subspan(4);
    packet.text = "X/@obj=$0;";
    ASSERT_TRUE(data.QueueJournalPacket(*WriteJournalFrame(packet)));
    data.ApplyJournalLines(*receivePart);
    TObj* arrived = board->FindByPath("X");
    ASSERT_NE(arrived, nullptr) << int(c.kind);
    EXPECT_EQ(arrived->kind, c.kind);
    EXPECT_EQ(parts.runAnswersCleared, c.cleared) << int(c.kind);
    // The part that arrived is turned back into a control and removed, so the next round starts
    // without an X.
    arrived->kind = kindControl;
    arrived->RemoveFromPage(-1, nullptr);
    services.DeleteQueued();
  }
}

// --- Answers to requested streams ---

TEST_F(Sharedata, AnswersCarryTheStreamWithItsSize) {
  TObj* a = board->FindByPath("A");
  a->width = 120;
  a->height = 90;
  const Answer part(data.AnswerStreamRequest("Board/A!0"));
  EXPECT_EQ(part.s.name, "Board/A!0");
  EXPECT_EQ(Text(part.s.contents), "Board/A!0");
  EXPECT_EQ(part.s.width, 120u);
  EXPECT_EQ(part.s.height, 90);
  EXPECT_FALSE(part.s.relay);

  // For a missing part the answer is its path with a leading "*" and no stream number, with zero
  // width and no contents, the same notice that ApplyStreamData understands.
  const Answer gone(data.AnswerStreamRequest("Board/Gone!0"));
  EXPECT_EQ(gone.s.name, "*Board/Gone");
  EXPECT_EQ(gone.s.width, 0u);
  EXPECT_TRUE(gone.s.contents.empty());

  const Answer ink(data.AnswerStreamRequest("DrawData.2"));
  EXPECT_EQ(Text(ink.s.contents), "rle");
  EXPECT_EQ(ink.s.width, 1600u);
  EXPECT_EQ(ink.s.height, 1200);
  // The board has three pages. The answer is still a readable frame, only empty, and the log below
  // shows that the host was not asked for this page.
  const Answer noPage(data.AnswerStreamRequest("DrawData.9"));
  EXPECT_TRUE(noPage.s.contents.empty()) << "no such page";
  EXPECT_EQ(host.calls, (std::vector<std::string>{"inkfor:2"}));
}

TEST_F(Sharedata, ServedSettingsCarryNoDocumentPassword) {
  BoardSettings settings = StandardSettings();
  settings.PasswordRequired = true;
  settings.Password = "kyoushitsu-2026";
  NetBytes bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  WriteSettingsRecord(out, settings, nullptr);
  {
    // The inner block ends this entry's life before the stream is requested.
    TVFile entry(board->container.get(), "KRExeConfig.dat");
    entry.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  const Answer answer(data.AnswerStreamRequest("KRExeConfig.dat"));
  const NetStream& s = answer.s;
  // The settings stream carries the board's size from the host in its width and height.
  EXPECT_EQ(s.width, 800u);
  EXPECT_EQ(s.height, 600);
  const std::string sent = Text(s.contents);
  // Searches the raw bytes as well as the parsed record below, so a password left anywhere in the
  // stream as plain text would be found.
  EXPECT_EQ(sent.find("kyoushitsu-2026"), std::string::npos);
  MemorySource source(s.contents);
  ByteReader in(source);
  BoardSettings received;
  ReadSettingsRecord(in, received, {800, 600});
  EXPECT_EQ(received.Password, "");
  EXPECT_EQ(received.BoardBackColor, settings.BoardBackColor);
  // The password is taken out of the copy that is sent; the entry in the container stays byte for
  // byte as it was.
  EXPECT_EQ(StreamText(*board, "KRExeConfig.dat"), Text(bytes)) << "the board keeps its own";
}

// --- Changed parts ---

TEST_F(Sharedata, AChangedPartIsQueuedOnceAndSentOnce) {
  TObj* t = TObj::CreateChild(*board, "T", kindText, -1);
  t->width = 300;
  t->height = 40;
  // The result tells whether the part was already waiting: 0 when it is added, 1 when it was
  // there. Two calls therefore make one frame.
  EXPECT_EQ(data.QueueChangedPart(*t), 0);
  EXPECT_EQ(data.QueueChangedPart(*t), 1);
  data.FlushChangedParts();
  EXPECT_FALSE(data.HasChangedParts());
  ASSERT_EQ(links.toBoards.size(), 1u);
  const Answer sent(links.toBoards[0]);
  const NetStream& s = sent.s;
  EXPECT_EQ(s.name, "Board/T!j");
  EXPECT_EQ(s.width, 300u);
  EXPECT_TRUE(s.partFlag);
  EXPECT_TRUE(s.relay);
  EXPECT_EQ(s.height, 40);
  EXPECT_FALSE(s.contents.empty());

  // A joined board sends it to its server.
  links.state = 8;
  // Moves the clock well past the wait that the first frame caused, so the throttle can't hold
  // back the second.
  clock.Advance(100000);
  data.QueueChangedPart(*t);
  data.FlushChangedParts();
  EXPECT_EQ(links.toServer.size(), 1u);
}

TEST_F(Sharedata, ALargeLookIsThrottledByItsLength) {
  TObj* t = TObj::CreateChild(*board, "T", kindText, -1);
  // The look carries the text's raw content: about 50,000 bytes make about 500 ms.
  const std::string content(50000, 'x');
  TVFile(board->container.get(), "Board/T!0").Write(content.data(), static_cast<int64_t>(content.size()));
  data.QueueChangedPart(*t);
  data.FlushChangedParts();
  ASSERT_EQ(links.toBoards.size(), 1u);
  // The pause grows with the frame just sent: its length divided by the bytes allowed per
  // millisecond.
  const uint64_t wait = links.toBoards[0].size() / kChangedPartBytesPerMs;
  ASSERT_GE(wait, 500u);
  // One millisecond short of the pause the part must stay queued; at the exact end of it the next
  // flush sends it, without being queued again.
  clock.Advance(wait - 1);
  data.QueueChangedPart(*t);
  data.FlushChangedParts();
  EXPECT_EQ(links.toBoards.size(), 1u);
  EXPECT_TRUE(data.HasChangedParts()) << "it stays queued";
  clock.Advance(1);
  data.FlushChangedParts();
  EXPECT_EQ(links.toBoards.size(), 2u);
  EXPECT_FALSE(data.HasChangedParts());
}

// Three parts that give no frame, each for its own reason: a picture has no look, one part belongs
// to another document, and one is taken out before the flush. The flush must drop the first two
// from the queue too, or they would be tried again each time.
TEST_F(Sharedata, PartsWithoutLookOrOutsideTheBoardLeaveWithoutFrame) {
  TObj* picture = TObj::CreateChild(*board, "P", kindControl, -1);
  picture->kind = kindPicture;
  auto elsewhere = TObj::CreateRoot("Elsewhere", kindShell);
  TObj* outside = TObj::CreateChild(*elsewhere, "T", kindText, -1);
  TObj* deleted = TObj::CreateChild(*board, "D", kindText, -1);
  for (TObj* p : {picture, outside, deleted}) data.QueueChangedPart(*p);
  data.RemoveChangedPart(*deleted);
  data.FlushChangedParts();
  EXPECT_FALSE(data.HasChangedParts());
  EXPECT_TRUE(links.toBoards.empty());
  // Put back before the board is torn down, since the part was created as a control.
  picture->kind = kindControl;
}

// With nobody joined a flush keeps the queue, so the first flush after a board joins sends the
// change without a new call to QueueChangedPart.
TEST_F(Sharedata, WithoutJoinedBoardsChangedPartsWait) {
  TObj* t = TObj::CreateChild(*board, "T", kindText, -1);
  links.hasBoards = false;
  data.QueueChangedPart(*t);
  data.FlushChangedParts();
  EXPECT_TRUE(data.HasChangedParts());
  EXPECT_TRUE(links.toBoards.empty());
  links.hasBoards = true;
  data.FlushChangedParts();
  EXPECT_EQ(links.toBoards.size(), 1u);
}

}  // namespace
}  // namespace quillory::sharedata_test
