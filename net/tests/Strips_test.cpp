// The serving board's background strips and the other boards' pointers: a server and a joined board over
// loopback in one process on the test clock, with a fake background source and a fake board image.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Panelstart.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "render/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Services.h"

namespace quillory::strips_test {
namespace {

using Kind = ShellServices::SharedBackground::Kind;

// Answers with a fixed 800 x 600 board and ignores what it is told to load or write, so that a
// NetShareData can be built without a window. It does not own the document: the pointer is null
// until a Station or a test sets it, and the document has to outlive its use.
class StripHost final : public NetBoardHost {
 public:
  TObj* Document() override { return document; }
  void StopForSnapshot(TObj&) override {}
  void WriteSettings(TPFile&) override {}
  void SnapshotLoaded(TObj&, bool) override {}
  void ReloadSettings(TObj&) override {}
  void ReloadPageInk(int32_t) override {}
  std::optional<NetPageInk> PageInk(int32_t) override { return NetPageInk{{1}, 800, 600}; }
  std::pair<int32_t, int32_t> BoardSize() override { return {800, 600}; }
  TRect CurrentView() override { return {0, 0, 800, 600}; }
  void ApplyView(const TRect&) override {}
  double RunSpeed() override { return 100; }
  void SetRunSpeed(double) override {}
  TObj* document = nullptr;
};

// The board window's background source and the screen under it.
class SourceShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return document; }
  // The size follows the image, and a null image gives 0 x 0. Kind and image are independent here:
  // a test that sets the kind back to None leaves the image in place, so the reader has to go by
  // the kind.
  SharedBackground SharedBackgroundSource() override {
    return {kind, image.get(), image ? image->width() : 0, image ? image->height() : 0};
  }
  // Fills whatever strip it is handed with one opaque colour and notes the top row asked for, so a
  // test can tell both which strips were grabbed and that grabbed pixels reached the joined board.
  bool GrabScreenUnderWindow(int32_t top, TImg& strip) override {
    grabs.push_back(top);
    strip.Fill(screenColour);
    return true;
  }
  void BlitToLayeredWindow(TImg&, int32_t, int32_t top, int32_t mode) override {
    // Packs both arguments into one number, which stays unambiguous while the mode is a single
    // digit: top 13 with mode 1 is kept as 131.
    blits.push_back(top * 10 + mode);
  }
  TObj* document = nullptr;
  Kind kind = Kind::None;
  std::unique_ptr<TImg> image;
  uint32_t screenColour = 0xFF204060;
  std::vector<int32_t> grabs, blits;
};

// The engine: an 800 x 600 board image; invalidations and pointer events are recorded.
class BoardEngine final : public NullWhiteboardServices {
 public:
  BoardEngine() { board.Fill(0xFFFFFFFF); }
  // Clearing hasBoard makes this null, which stands for an engine that has no board image yet.
  const TImg* BoardImage() override { return hasBoard ? &board : nullptr; }
  void InvalidateRect(const TRect& rect) override { invalidated.push_back(rect); }
  void RemotePointerEvent(int32_t code, double value) override { events.emplace_back(code, value); }
  TImg board{800, 600};
  bool hasBoard = true;
  std::vector<TRect> invalidated;
  std::vector<std::pair<int32_t, double>> events;
};

// Pointer pictures are drawn in one colour over the whole picture asked for.
class PointerRender final : public NullRenderServices {
 public:
  void DrawTreeToImage(TObj&, TObj&, TImg& image, double, double, double, bool) override {
    image.Fill(0xFFFF0000);
  }
};

// One background frame as its name describes it. The numbers after "?BackImage." are page, flags,
// background width, background height, then the tile's left, top, right and bottom. In flags, 1
// marks the last strip of a cycle and 2 is expected for the desktop and screen kinds. The size in
// bytes is that of the encoded tile.
struct Tile {
  int64_t page, flags, w, h;
  TRect rect;
  size_t bytes;
};

// Reads decimal numbers separated by one character of whatever sort, and stops at the first piece
// that is no number or does not fit 64 bits, keeping what was read so far. "0,-2,64" gives 0, -2,
// 64. Callers therefore check the count when the text may be malformed.
std::vector<int64_t> Numbers(std::string_view text) {
  std::vector<int64_t> out;
  while (!text.empty()) {
    int64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // A successful from_chars consumes at least one character, so the loop ends.
    if (error != std::errc()) break;
    out.push_back(n);
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (!text.empty()) text.remove_prefix(1);
  }
  return out;
}

// A form that keeps the tiles it receives.
class TileNet final : public TNetF {
 public:
  // Notes the tile before handing the same frame on to TNetF, so the real receiving code still
  // runs and builds the holder. A tile is noted whether or not TNetF accepts it.
  void ReceiveImageFrame(std::string_view name, NetSpan data, uint32_t w, int32_t h) override {
    if (name.starts_with("?BackImage.")) {
      // The prefix "?BackImage." is 11 characters long; the numbers start right after it.
      const std::vector<int64_t> n = Numbers(name.substr(11));
      if (n.size() == 8)
        tiles.push_back({n[0],
                         n[1],
                         n[2],
                         n[3],
                         {static_cast<int32_t>(n[4]), static_cast<int32_t>(n[5]), static_cast<int32_t>(n[6]),
                          static_cast<int32_t>(n[7])},
                         data.size()});
    }
    TNetF::ReceiveImageFrame(name, data, w, h);
  }
  std::vector<Tile> tiles;
};

// One side of the connection: a document, the fake services around it and the network form.
// Members are destroyed in reverse order, so net, declared last, goes first while the document,
// host, shell and engine it was given still exist.
struct Station {
  explicit Station(std::unique_ptr<TObj> document) : doc(std::move(document)) {
    doc->width = 800;
    doc->height = 600;
    host.document = doc.get();
    shell.document = doc.get();
    // Gives the form share data that talks to this station's own StripHost. This has to happen
    // before the form is started, since joining and serving go through it.
    net.Shared = std::make_unique<NetShareData>(net, host);
    net.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    net.ReadLocalHostInfo();
    net.WriteShareInfo = false;
  }
  std::unique_ptr<TObj> doc;
  StripHost host;
  SourceShell shell;
  BoardEngine engine;
  TileNet net;
};

// A document with two pages that both have ids. The tests count on the first page having id 0, and
// on the second page for a board that looks elsewhere.
std::unique_ptr<TObj> TwoPages() {
  auto board = TObj::CreateRoot("Board", kindShell);
  board->InsertPage(1, "second", -1);
  board->EnsurePageIds();
  return board;
}

// The pixel at column x, row y of the image's own rows.
uint32_t At(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

std::unique_ptr<TImg> Picture(int32_t w, int32_t h, uint32_t colour) {
  auto image = std::make_unique<TImg>(w, h);
  image->Fill(colour);
  return image;
}

class Strips : public ::testing::Test {
 protected:
  // Brings up the whole connection before each test: the server starts, its share is opened as
  // from the panel, and the client joins through loopback. The part kinds are registered first
  // because documents and holders are built from them.
  Strips() {
    RegisterExeKind();
    RegisterImageKinds();
    server = std::make_unique<Station>(TwoPages());
    client = std::make_unique<Station>(TObj::CreateRoot("Empty", kindShell));
    // A wait inside the network code moves the test clock forward instead of blocking, so no test
    // depends on real time.
    for (Station* s : {server.get(), client.get()})
      s->net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    server->net.BackgroundInterval = 80;  // one strip a tick
    // FreePort is called once and its result put in every slot, so the server has a single port to
    // choose from.
    server->net.SharingPorts.fill(testing::FreePort());
    server->net.ServeAtStart = true;
    Turn(*server, [&] { server->net.Start(server->doc.get(), "", true); });
    Ticks(2);
    Turn(*server, [&] { testing::StartShareFromPanel(server->net); });
    // The record is filled after the share has been started because it takes the port from the
    // server's SharingPort.
    NetServerRecord record;
    record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, "127.0.0.1");
    record.SetInt(serverrecord::kPort, server->net.SharingPort);
    Turn(*client, [&] {
      client->net.Start(client->doc.get(), "", true);
      client->net.JoinServer(record);
    });
    // Thirty ticks are 300 ms of test time, enough for the join to finish; the first test asserts
    // the state it ends in.
    Ticks(30);
    // Before any source the joined board was sent the empty 1 x 1 background.
    TakeTiles();
  }

  // Both stations live in one process but services are looked up through process-wide slots. Each
  // piece of work for a station has to run inside Turn, which installs that station's services for
  // its duration; otherwise the server's code could read the client's shell or document. The
  // document root in the shared recording services is switched too, and stays until the next Turn.
  template <class Work>
  void Turn(Station& s, Work&& work) {
    services.shell.documentRoot = s.doc.get();
    platform::ScopedService<NetSlot, NetServices> net(&s.net);
    platform::ScopedService<ShellSlot, ShellServices> shell(&s.shell);
    platform::ScopedService<WhiteboardSlot, WhiteboardServices> engine(&s.engine);
    platform::ScopedService<RenderSlot, RenderServices> render(&pointerRender);
    work();
  }

  // Polls the server, then the client, and moves the clock once after both, so the two see the
  // same time within a tick. With BackgroundInterval 80 divided over eight strips, a strip is due
  // every 10 ms, which is one tick: Ticks(20) covers two and a half cycles.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      for (Station* s : {server.get(), client.get()})
        Turn(*s, [&] {
          s->net.PollServer();
          s->net.PollSession();
        });
      clock.Advance(10);
    }
  }

  // The tiles with a rectangle that the joined board received since the last call.
  std::vector<Tile> TakeTiles() {
    std::vector<Tile> out;
    // Frames with an empty rectangle carry no picture, just the end of a cycle, and would upset
    // the counts the tests make.
    for (const Tile& t : client->net.tiles)
      if (!t.rect.IsEmpty()) out.push_back(t);
    client->net.tiles.clear();
    return out;
  }

  // The picture the joined board has put together from tiles, or null while there is no holder
  // part, the part has other data, or it has no image. The pointer is borrowed from the holder.
  TImg* Holder() {
    TObj* part = client->net.BackgroundHolder.get();
    auto* data = part ? dynamic_cast<TExeObjData*>(part->kindData.get()) : nullptr;
    return data ? data->cameraImage() : nullptr;
  }

  // The clock, the recording services and the renderer are declared before the stations, so they
  // are still alive when the stations are destroyed.
  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingServices services;
  testing::RecordingParts parts;
  PointerRender pointerRender;
  std::unique_ptr<Station> server, client;
};

// A strip's height is the background's height over eight, rounded up: 100 / 8 gives 13, so strip s
// starts at row 13 * s and the last one, from row 91, is cut off at 100. Twenty ticks run past one
// cycle, so exactly eight tiles also shows that an unchanged picture is not sent twice.
TEST_F(Strips, TheJoinedBoardAsksForItsPageAndGetsTheWholeBackgroundInEightRowStrips) {
  ASSERT_EQ(client->net.State, 8);
  server->shell.kind = Kind::Picture;
  server->shell.image = Picture(64, 100, 0xFF112233);
  Ticks(20);
  const std::vector<Tile> tiles = TakeTiles();
  ASSERT_EQ(tiles.size(), 8u);
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    // 100 rows: seven strips of 13 and one of 9.
    EXPECT_EQ(tiles[s].rect, (TRect{0, 13 * s, 64, s == 7 ? 100 : 13 * s + 13}));
    EXPECT_EQ(tiles[s].flags, s == 7 ? 1 : 0);
    EXPECT_EQ(tiles[s].w, 64);
    EXPECT_EQ(tiles[s].h, 100);
    EXPECT_GT(tiles[s].bytes, 0u);
  }
  ASSERT_NE(Holder(), nullptr);
  // Row 95 lies in the last strip, so this pixel proves that the final, shorter tile was put in
  // place.
  EXPECT_EQ(At(*Holder(), 10, 95), 0xFF112233u);
  // NetService() answers for whichever form is installed, hence the Turn around the check.
  Turn(*client, [&] { EXPECT_EQ(NetService().GetBackgroundPart(), client->net.BackgroundHolder.get()); });
  EXPECT_FALSE(client->net.BackgroundHolder->relativeScale) << "a picture is fitted";
  // Fitting takes the smaller of 800 / 64 = 12.5 and 600 / 100 = 6 for both directions, which
  // keeps the picture's proportions.
  EXPECT_DOUBLE_EQ(client->net.BackgroundHolder->scaleX, 6.0);
  EXPECT_DOUBLE_EQ(client->net.BackgroundHolder->scaleY, 6.0);
}

// The first twenty ticks settle the full picture on both sides; tiles and invalidations are then
// cleared so that what follows comes from the one changed pixel.
TEST_F(Strips, OneChangedPixelSendsOneTileOfThatPixelWithItsRepaint) {
  server->shell.kind = Kind::Picture;
  server->shell.image = Picture(64, 100, 0xFF112233);
  Ticks(20);
  TakeTiles();
  client->engine.invalidated.clear();
  server->shell.image->Row(20)[10] = 0xFF445566;
  Ticks(20);
  const std::vector<Tile> tiles = TakeTiles();
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].rect, (TRect{10, 20, 11, 21}));
  EXPECT_EQ(At(*Holder(), 10, 20), 0xFF445566u);
  EXPECT_EQ(At(*Holder(), 11, 20), 0xFF112233u);
  // Scale 6 about the board's centre, grown by one pixel before and after.
  const std::vector<TRect>& rects = client->engine.invalidated;
  // At scale 6 the picture is 384 wide and starts at 400 - 192 = 208, with its top at 0. Columns 9
  // to 12 and rows 19 to 22, the pixel plus one on each side, become 262 to 280 and 114 to 132.
  // The expected rectangle lies one board pixel further out on every side.
  EXPECT_NE(std::find(rects.begin(), rects.end(), TRect{261, 113, 281, 133}), rects.end());
}

// The client turns to its second page before the source appears, while the server keeps showing
// the first. The five ticks let the client's request for the new page arrive.
TEST_F(Strips, ABoardOnAnotherPageGetsNothingUntilItAsksForThePageShown) {
  client->doc->pageIndex = 1;
  Ticks(5);
  TakeTiles();
  server->shell.kind = Kind::Picture;
  server->shell.image = Picture(64, 100, 0xFF112233);
  Ticks(20);
  EXPECT_TRUE(TakeTiles().empty());
  client->doc->pageIndex = 0;
  Ticks(20);
  const std::vector<Tile> tiles = TakeTiles();
  ASSERT_EQ(tiles.size(), 8u);
  // The request can arrive in the middle of a cycle, so the first strip sent need not be the top
  // one. The tops are compared as a set for that reason, not in order.
  std::set<int32_t> tops;
  for (const Tile& t : tiles) {
    EXPECT_EQ(t.rect.Width(), 64);
    tops.insert(t.rect.top);
  }
  EXPECT_EQ(tops, (std::set<int32_t>{0, 13, 26, 39, 52, 65, 78, 91}));
}

TEST_F(Strips, RemovingTheBackgroundSendsOnePixelThatHidesTheHolder) {
  server->shell.kind = Kind::Picture;
  server->shell.image = Picture(64, 100, 0xFF112233);
  Ticks(20);
  ASSERT_EQ(client->net.BackgroundHolder->alpha, 255);
  // The image stays set; the change of kind alone has to count as removal.
  server->shell.kind = Kind::None;
  Ticks(20);
  const std::vector<Tile> tiles = TakeTiles();
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.back().w, 1);
  EXPECT_EQ(tiles.back().h, 1);
  EXPECT_EQ(client->net.BackgroundHolder->alpha, 0);
  // The holder part still exists after removal but is no longer offered as the background, so
  // callers of GetBackgroundPart must expect null here.
  Turn(*client, [&] { EXPECT_EQ(NetService().GetBackgroundPart(), nullptr); });
}

// In this kind the lowest alpha bit marks a pixel as changed: 0xFF is marked and 0xFE is not.
// Sending takes the marked pixels and clears the bit in the source image itself, so the source is
// written to as well as read.
TEST_F(Strips, TheDesktopSendsOnlyMarkedPixelsClearsTheirMarkAndIsStretched) {
  server->shell.kind = Kind::Desktop;
  server->shell.image = Picture(64, 100, 0xFE808080);  // nothing marked
  server->shell.image->Row(50)[5] = 0xFF0000FF;
  server->shell.image->Row(50)[40] = 0xFF0000FF;
  server->shell.image->Row(3)[7] = 0xFE00FF00;  // changed but not marked
  Ticks(20);
  std::vector<Tile> tiles = TakeTiles();
  // The first cycle sends everything (the background appeared); the marks are taken.
  ASSERT_EQ(tiles.size(), 8u);
  for (const Tile& t : tiles) EXPECT_EQ(t.flags & 2, 2);
  EXPECT_EQ(server->shell.image->Row(50)[5], 0xFE0000FFu) << "the mark is cleared in the source";
  EXPECT_EQ(At(*Holder(), 5, 50), 0xFF0000FFu) << "sent opaque";
  EXPECT_EQ(At(*Holder(), 30, 60) >> 24, 0u) << "unmarked pixels were never taken";
  // Rows 80 and 90 both lie in the strip from 78 to 91. Only the first is marked, so the tile must
  // stay one pixel large; comparing colours instead of marks would stretch it down to row 90.
  server->shell.image->Row(80)[9] = 0xFFFF0000;
  server->shell.image->Row(90)[9] = 0xFEFFFFFF;
  Ticks(20);
  tiles = TakeTiles();
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].rect, (TRect{9, 80, 10, 81}));
  TObj& holder = *client->net.BackgroundHolder;
  EXPECT_TRUE(holder.relativeScale);
  // The two scales differ, 12.5 across and 6 down: this kind fills the board and does not keep its
  // proportions.
  EXPECT_DOUBLE_EQ(holder.scaleX, 800.0 / 64);
  EXPECT_DOUBLE_EQ(holder.scaleY, 600.0 / 100);
}

TEST_F(Strips, AScreenUnderTheWindowIsGrabbedAStripAtATimeAndTakenOutOfTheWindow) {
  server->shell.kind = Kind::Screen;
  server->shell.image = Picture(64, 100, 0);  // only its size counts
  Ticks(20);
  // A grab is opaque: each step sends its whole strip.
  const std::vector<Tile> tiles = TakeTiles();
  // Unlike a picture, a grabbed strip is sent again in the next cycle even when its colour is the
  // same. Twenty ticks give about twenty steps, so two full cycles of eight are the least to
  // expect.
  ASSERT_GE(tiles.size(), 16u);
  std::set<int32_t> tops;
  for (const Tile& t : tiles) tops.insert(t.rect.top);
  EXPECT_EQ(tops, (std::set<int32_t>{0, 13, 26, 39, 52, 65, 78, 91}));
  for (const Tile& t : tiles) EXPECT_EQ(t.flags & 2, 2);
  const std::vector<int32_t>& grabs = server->shell.grabs;
  ASSERT_EQ(server->shell.blits.size(), grabs.size());
  for (size_t i = 0; i < grabs.size(); ++i) {
    EXPECT_EQ(grabs[i] % 13, 0);
    // With the fake's packing of top and mode, a grab at row 26 has to be followed by a blit noted
    // as 261: the same top, in mode 1.
    EXPECT_EQ(server->shell.blits[i], grabs[i] * 10 + 1)
        << "each grab is taken out of the window where it lies";
  }
  EXPECT_EQ(At(*Holder(), 63, 99), 0xFF204060u);
}

// A server with one joined board that has no connection: what the strip steps queue for it is read back.
class StripServer : public ::testing::Test {
 protected:
  // Sets up a sharing server by hand, without starting it. The board is given -1 for its socket,
  // so frames stay in its SendQueue until Cycle takes them out.
  StripServer() {
    RegisterExeKind();
    doc->width = 800;
    doc->height = 600;
    net.Root = doc.get();
    net.BackgroundInterval = 80;
    net.ShareOpen = true;  // the user started the share
    net.Boards.push_back(std::make_unique<TNetClientData>(-1, net.Budget));
    shell.kind = Kind::Picture;
    shell.image = Picture(64, 100, 0xFF112233);
  }
  TNetClientData& Board() { return *net.Boards[0]; }
  // Eight strip steps; the rectangles of the frames they queued.
  std::vector<TRect> Cycle() {
    // Eight steps of 10 ms make up the 80 ms interval, so each of the eight strips gets its turn
    // once.
    for (int i = 0; i < 8; ++i) {
      clock.Advance(10);
      net.SendBackgroundStrip();
    }
    std::vector<TRect> rects;
    // Each frame is decoded while it is still at the front of the queue, then removed. The order
    // matters because frame refers into the queue and must not be used after SendAll.
    while (!Board().SendQueue.Empty()) {
      const NetBytes& frame = *Board().SendQueue.Front();
      const std::optional<NetStream> stream = ReadStreamFrame(frame);
      if (stream) {
        const std::vector<int64_t> n = Numbers(stream->name.substr(11));
        rects.push_back({static_cast<int32_t>(n[4]), static_cast<int32_t>(n[5]), static_cast<int32_t>(n[6]),
                         static_cast<int32_t>(n[7])});
      }
      // The socket takes one frame at a time.
      bool activity = false;
      bool taken = false;
      Board().SendQueue.SendAll(
          [&](const SockPiece* pieces, int32_t) { return std::exchange(taken, true) ? 0 : pieces[0].length; },
          activity);
    }
    return rects;
  }
  // The order of these members matters: installedShell points at shell and so comes after it, and
  // net comes last so that it is destroyed before the document and the installed service.
  testing::ManualClock clock;
  testing::RecordingServices services;
  SourceShell shell;
  platform::ScopedService<ShellSlot, ShellServices> installedShell{&shell};
  std::unique_ptr<TObj> doc = TwoPages();
  TNetF net;
};

TEST_F(StripServer, ABoardIsSentNothingBeforeItAsksAndAllOfTheFirstPageWhenItDoes) {
  EXPECT_TRUE(Cycle().empty()) << "a board that never asked";
  // The first page's id is 0, the value an unset page number might easily have. Without this check
  // the test could not tell a board that asked for page 0 from one that never asked.
  ASSERT_EQ(doc->GetPageId(0), 0);
  net.Shared->AnswerQuery(Board().Share, "?BackImage.0");
  const std::vector<TRect> rects = Cycle();
  ASSERT_EQ(rects.size(), 8u);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(rects[s].Height(), s == 7 ? 9 : 13);
}

TEST_F(StripServer, ABoardWaitingForTheShareToOpenIsSentNoBackground) {
  // The board does ask here, so the closed share is the one thing that can hold the strips back.
  net.ShareOpen = false;
  net.Shared->AnswerQuery(Board().Share, "?BackImage.0");
  EXPECT_TRUE(Cycle().empty());
}

// Both boards are due the same strip in the same step but have seen different things: the early
// one lacks a single pixel, the late one the whole strip. Each has to get a tile cut for itself,
// with contents that match its own rectangle.
TEST_F(StripServer, BoardsOwedDifferentAreasInOneStepEachGetTheirOwnArea) {
  net.Boards.push_back(std::make_unique<TNetClientData>(-1, net.Budget));
  TNetClientData& early = *net.Boards[0];
  TNetClientData& late = *net.Boards[1];
  net.Shared->AnswerQuery(early.Share, "?BackImage.0");
  Cycle();
  // The early board asks again after a change; the late board asks for the first time.
  shell.image->Row(5)[10] = 0xFF445566;
  net.Shared->AnswerQuery(early.Share, "?BackImage.0");
  net.Shared->AnswerQuery(late.Share, "?BackImage.0");
  // Row 5 lies in the first strip, rows 0 to 13. Setting the index makes the single step below
  // handle that strip for both boards.
  net.StripIndex = 0;
  clock.Advance(10);
  net.SendBackgroundStrip();
  struct Owed {
    TNetClientData* board;
    TRect rect;
  };
  for (const Owed& owed : {Owed{&early, {10, 5, 11, 6}}, Owed{&late, {0, 0, 64, 13}}}) {
    ASSERT_FALSE(owed.board->SendQueue.Empty());
    const std::optional<NetStream> stream = ReadStreamFrame(*owed.board->SendQueue.Front());
    ASSERT_TRUE(stream);
    const std::vector<int64_t> n = Numbers(stream->name.substr(11));
    const TRect rect{static_cast<int32_t>(n[4]), static_cast<int32_t>(n[5]), static_cast<int32_t>(n[6]),
                     static_cast<int32_t>(n[7])};
    ASSERT_EQ(rect, owed.rect);
    TImg tile(rect.Width(), rect.Height());
    tile.LoadFromMemory(stream->contents.data(), stream->contents.size());
    // A tile of more than one colour is a JPEG: near, not equal.
    const auto near = [](uint32_t a, uint32_t b) {
      // Compares the three colour channels and leaves alpha out. The tolerance of 12 absorbs
      // compression loss yet still separates the two colours used here, which are 51 apart in each
      // channel (0x11 against 0x44).
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12)
          return false;
      return true;
    };
    // Picture position (10, 5) is turned into tile coordinates: (0, 0) in the early board's
    // one-pixel tile and (10, 5) in the late board's strip.
    EXPECT_TRUE(near(At(tile, 10 - rect.left, 5 - rect.top), 0xFF445566u));
    // In a one-pixel tile the bottom right corner is the changed pixel itself; in the full strip
    // it is (63, 12), which kept the old colour.
    const uint32_t corner = rect.Width() == 1 ? 0xFF445566u : 0xFF112233u;
    EXPECT_TRUE(near(At(tile, rect.Width() - 1, rect.Height() - 1), corner));
  }
}

// A change drawn into the first strip and the tile expected for it. A row may be listed more than
// once, which is how a row with a gap between its changed parts is described.
struct ChangedRowsCase {
  const char* label;
  std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> rows;  // row, changed columns [from, to)
  TRect tile;
};

class ChangedRows : public StripServer, public ::testing::WithParamInterface<ChangedRowsCase> {};

// Whatever the shape of a change, its tile bounds it and the strip kept for the next compare holds
// every changed pixel, so that the next cycle sends nothing.
TEST_P(ChangedRows, TheTileBoundsTheChangeAndTheKeptStripTakesAllOfIt) {
  // The first request and cycle bring the kept strips level with the picture, so that the next
  // cycle has just the case's own change to find.
  net.Shared->AnswerQuery(Board().Share, "?BackImage.0");
  Cycle();
  for (const auto& [row, columns] : GetParam().rows)
    for (int32_t x = columns.first; x < columns.second; ++x) shell.image->Row(row)[x] = 0xFF445566;
  net.Shared->AnswerQuery(Board().Share, "?BackImage.0");
  std::vector<TRect> tiles = Cycle();
  // When an earlier strip was sent but the last one has nothing new, the end of the cycle still
  // comes as a frame with an empty rectangle. A cycle with no change at all queues no frame, as
  // the last check of this test requires.
  std::erase_if(tiles, [](const TRect& r) { return r.IsEmpty(); });  // the cycle's end
  EXPECT_EQ(tiles, std::vector<TRect>({GetParam().tile}));
  // All cases change rows below 13, so the first stored strip is the one to compare: 64 pixels of
  // 4 bytes in each row. A pixel left out of it would be found again as a change in the next
  // cycle.
  for (int32_t y = 0; y < 13; ++y)
    EXPECT_EQ(std::memcmp(net.StoredStrips[0]->Row(y), shell.image->Row(y), 64 * 4), 0) << "row " << y;
  net.Shared->AnswerQuery(Board().Share, "?BackImage.0");
  EXPECT_TRUE(Cycle().empty());
}

// Each tile is the smallest rectangle around all changed pixels, with right and bottom exclusive.
// For "shifted below", columns 0 to 8 in row 2 and 56 to 64 in row 3 give {0, 2, 64, 4}, although
// neither row is changed across its whole width.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ChangedRows,
    ::testing::Values(
        ChangedRowsCase{"a rectangle", {{2, {10, 20}}, {3, {10, 20}}, {4, {10, 20}}}, {10, 2, 20, 5}},
        ChangedRowsCase{"wider below", {{2, {10, 20}}, {3, {5, 30}}}, {5, 2, 30, 4}},
        ChangedRowsCase{"narrower below", {{2, {5, 30}}, {3, {12, 13}}}, {5, 2, 30, 4}},
        ChangedRowsCase{"shifted below", {{2, {0, 8}}, {3, {56, 64}}}, {0, 2, 64, 4}},
        ChangedRowsCase{
            "same ends, a gap below", {{2, {10, 20}}, {3, {10, 11}}, {3, {19, 20}}}, {10, 2, 20, 4}},
        ChangedRowsCase{
            "same ends, more on the left below", {{2, {10, 20}}, {3, {10, 20}}, {3, {3, 4}}}, {3, 2, 20, 4}},
        ChangedRowsCase{"same ends, more on the right below",
                        {{2, {10, 20}}, {3, {10, 20}}, {3, {25, 26}}},
                        {10, 2, 26, 4}},
        ChangedRowsCase{"rows apart", {{1, {30, 31}}, {9, {30, 31}}, {12, {0, 64}}}, {0, 1, 64, 13}}),
    [](const ::testing::TestParamInfo<ChangedRowsCase>& info) {
      // GoogleTest accepts just letters, digits and underscores in these names, so "same ends, a
      // gap below" becomes "same_ends__a_gap_below". Labels have to stay distinct after this
      // replacement.
      std::string name = info.param.label;
      for (char& c : name)
        if (c == ' ' || c == ',') c = '_';
      return name;
    });

// --- Received tiles: what a peer may send ---

struct TileCase {
  const char* label;
  std::string name;
  bool holderMade;
};

class ReceivedTiles : public ::testing::TestWithParam<TileCase> {};

// Every case receives the same well-formed 2 x 2 picture, so the name alone decides whether a
// holder is made. The page asked for is set to 7, which is what the first number is held against.
TEST_P(ReceivedTiles, OnlySoundTilesMakeOrChangeTheHolder) {
  RegisterExeKind();
  testing::RecordingServices services;
  BoardEngine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&engine);
  TNetF net;
  auto doc = TwoPages();
  net.Root = doc.get();
  net.LastBackgroundPage = 7;
  TImg tile(2, 2);
  tile.Fill(0xFF00FF00);
  // ReceiveImageFrame takes encoded bytes, so the tile is saved to a scratch stream and read back.
  // The bytes are copied out into data before the stream is cleared.
  TVFile stream(FileM().scratchFile(), "TileCase");
  tile.SaveToStream(&stream, 100);
  const NetBytes data = stream.ReadWhole().value_or(NetBytes{});
  stream.Clear();
  net.ReceiveImageFrame(GetParam().name, data, 0, 0);
  EXPECT_EQ(net.BackgroundHolder != nullptr, GetParam().holderMade);
}

// The cases sit on both sides of the limits. Width 16384 passes and 16385 does not, even with 10
// rows. An area of 16384 * 4096 = 67108864 passes and one more row does not. 4294967360 is 2^32 +
// 64, which would look like a sound width of 64 if it were cut to 32 bits before the check.
INSTANTIATE_TEST_SUITE_P(Strips, ReceivedTiles,
                         ::testing::Values(TileCase{"Sound", "?BackImage.7,0,64,100,0,0,2,2", true},
                                           TileCase{"OtherPage", "?BackImage.8,0,64,100,0,0,2,2", false},
                                           TileCase{"TooWide", "?BackImage.7,0,16385,10,0,0,2,2", false},
                                           TileCase{"TooLarge", "?BackImage.7,0,16384,4097,0,0,2,2", false},
                                           TileCase{"LargestArea", "?BackImage.7,0,16384,4096,0,0,2,2", true},
                                           TileCase{"NoWidth", "?BackImage.7,0,0,10,0,0,2,2", false},
                                           TileCase{"Negative", "?BackImage.7,0,-64,100,0,0,2,2", false},
                                           TileCase{"Wrapping", "?BackImage.7,0,4294967360,100,0,0,2,2",
                                                    false},
                                           TileCase{"TooFewNumbers", "?BackImage.7,0,64,100,0,0,2", false},
                                           TileCase{"NotANumber", "?BackImage.7,0,64,1x0,0,0,2,2", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StripTiles, ATileLargerThanItsBackgroundOrPartlyOutsideChangesOnlyWhatLiesInside) {
  RegisterExeKind();
  testing::RecordingServices services;
  BoardEngine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&engine);
  TNetF net;
  auto doc = TwoPages();
  net.Root = doc.get();
  net.LastBackgroundPage = 7;
  TImg tile(4, 4);
  tile.Fill(0xFF00FF00);
  TVFile stream(FileM().scratchFile(), "TileOutside");
  tile.SaveToStream(&stream, 100);
  const NetBytes data = stream.ReadWhole().value_or(NetBytes{});
  stream.Clear();
  // The 4 x 4 tile goes to columns 6 to 10 and rows -2 to 2 of an 8 x 8 background, so columns 6
  // and 7 of rows 0 and 1 are all it may change. The three pixels checked are one inside, one just
  // left and one just below.
  net.ReceiveImageFrame("?BackImage.7,0,8,8,6,-2,10,2", data, 0, 0);
  auto* holder = dynamic_cast<TExeObjData*>(net.BackgroundHolder->kindData.get());
  const TImg& image = *holder->cameraImage();
  EXPECT_EQ(At(image, 7, 1), 0xFF00FF00u);
  EXPECT_EQ(At(image, 5, 1), 0u);
  EXPECT_EQ(At(image, 7, 2), 0u);
  // A rectangle wider than the background is refused; its last-strip flag still asks again, but only
  // for the page asked for.
  ASSERT_EQ(net.ClientQueue.Count(), 0u);
  // The rectangle is 9 wide on a background of 8, so no pixel changes, but the flags value 1 still
  // queues the request for the next cycle. Without that the joined board would stop getting strips
  // after one bad tile.
  net.ReceiveImageFrame("?BackImage.7,1,8,8,0,0,9,1", data, 0, 0);
  EXPECT_EQ(At(image, 0, 0), 0u);
  EXPECT_EQ(net.ClientQueue.Count(), 1u);
  net.ReceiveImageFrame("?BackImage.8,1,8,8,0,0,1,1", data, 0, 0);
  EXPECT_EQ(net.ClientQueue.Count(), 1u);
}

// --- What the shared data hands on ---

class DisplayLinks final : public NetShareLinks {
 public:
  int32_t SharingState() override { return 8; }
  bool HasBoards() override { return false; }
  void QueueToAllBoards(NetBytes) override {}
  void QueueToServer(NetBytes) override {}
  void ReceiveImageFrame(std::string_view name, NetSpan data, uint32_t w, int32_t h) override {
    // Packs one frame into a line of name, byte count and size, such as "?PointerData.2:3:64x100"
    // for three bytes.
    frames.push_back(std::string(name) + ":" + std::to_string(data.size()) + ":" + std::to_string(w) + "x" +
                     std::to_string(h));
  }
  void MovePointer(double x, double y, bool hasBlock, uint32_t pageId, int32_t sender) override {
    moves.push_back({x, y, hasBlock, pageId, sender});
  }
  struct Move {
    double x, y;
    bool hasBlock;
    uint32_t pageId;
    int32_t sender;
  };
  std::vector<std::string> frames;
  std::vector<Move> moves;
};

TEST(StripRouting, RemoteDisplayFramesAndPointerLinesReachTheirHooksAndNothingElse) {
  testing::RecordingServices services;
  StripHost host;
  auto doc = TwoPages();
  host.document = doc.get();
  auto receivePart = TObj::CreateRoot("RecForRecive", kindRecording);
  receivePart->kindData = std::make_unique<TRecObjData>(*receivePart);
  DisplayLinks links;
  NetShareData data(links, host);
  NetStream tile;
  tile.width = 64;
  tile.height = 100;
  tile.name = "?BackImage.0,1,64,100,0,0,1,1";
  const NetBytes contents{1, 2, 3};
  tile.contents = contents;
  // The second argument differs between the two calls, and both frames must still reach the hook.
  EXPECT_TRUE(data.ApplyStreamData(*WriteStreamFrame(tile), false));
  tile.name = "?PointerData.2";
  EXPECT_TRUE(data.ApplyStreamData(*WriteStreamFrame(tile), true));
  EXPECT_EQ(links.frames,
            (std::vector<std::string>{"?BackImage.0,1,64,100,0,0,1,1:3:64x100", "?PointerData.2:3:64x100"}));
  EXPECT_EQ(TVFile::OpenExisting(doc->container.get(), "?BackImage.0,1,64,100,0,0,1,1"), std::nullopt)
      << "kept out of the document";

  NetJournal packet;
  packet.pageId = 7;
  packet.text = "@m=12.5,-40;";
  // Queueing just stores the packet; the pointer moves when ApplyJournalLines works through the
  // queue. The line "@m=12.5,-40;" supplies x and y, while the page id comes from the packet
  // around it.
  ASSERT_TRUE(data.QueueJournalPacket(*WriteJournalFrame(packet)));
  data.ApplyJournalLines(*receivePart);
  ASSERT_EQ(links.moves.size(), 1u);
  EXPECT_DOUBLE_EQ(links.moves[0].x, 12.5);
  EXPECT_DOUBLE_EQ(links.moves[0].y, -40);
  EXPECT_EQ(links.moves[0].pageId, 7u);
  EXPECT_FALSE(links.moves[0].hasBlock);
}

// --- Pointers ---

class Pointers : public ::testing::Test {
 protected:
  Pointers() {
    RegisterImageKinds();
    doc->width = 800;
    doc->height = 600;
    net.Root = doc.get();
  }
  // The id of the page now shown, which is what pointer packets carry, not its index.
  int32_t Page() { return doc->GetPageId(doc->pageIndex); }
  testing::ManualClock clock;
  testing::RecordingServices services;
  BoardEngine engine;
  PointerRender render;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> installedEngine{&engine};
  platform::ScopedService<RenderSlot, RenderServices> installedRender{&render};
  std::unique_ptr<TObj> doc = TwoPages();
  TNetF net;
};

// Positions count from the board's centre with y upwards: (100, 50) is 400 + 100 = 500 across and
// 300 - 50 = 250 down. The drawn rectangle starts one pixel before that, at (499, 249), and is 34
// pixels each way. For (-100, -50) the same sum gives (299, 349).
TEST_F(Pointers, APointerIsPlacedFromBoardCoordinatesWithItsTopLeftAtThePosition) {
  net.MovePointer(100, 50, true, static_cast<uint32_t>(Page()), 3);
  ASSERT_EQ(net.Pointers.size(), 1u);
  EXPECT_EQ(net.Pointers[0].owner, 3);
  EXPECT_EQ(net.Pointers[0].part->name, "$Pointer");
  EXPECT_EQ(net.Pointers[0].drawn, (TRect{499, 249, 533, 283}));
  ASSERT_FALSE(engine.invalidated.empty());
  EXPECT_EQ(engine.invalidated.back(), (TRect{499, 249, 533, 283}));
  engine.invalidated.clear();
  net.MovePointer(-100, -50, true, static_cast<uint32_t>(Page()), 3);
  EXPECT_EQ(net.Pointers[0].drawn, (TRect{299, 349, 333, 383}));
  // The old rectangle has to be invalidated as well, and before the new one, or the picture of the
  // pointer would stay behind at its former place.
  EXPECT_EQ(engine.invalidated.front(), (TRect{499, 249, 533, 283})) << "the old place is repainted";
}

struct HiddenCase {
  const char* label;
  double x, y;
  int pageOffset;
};

class HiddenPointers : public Pointers, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenPointers, HideThePointer) {
  // The pointer is first made visible, so an empty rectangle afterwards is the effect of the
  // second move and not just the initial state.
  net.MovePointer(10, 10, true, static_cast<uint32_t>(Page()), 2);
  ASSERT_FALSE(net.Pointers[0].drawn.IsEmpty());
  const HiddenCase& c = GetParam();
  net.MovePointer(c.x, c.y, true, static_cast<uint32_t>(Page() + c.pageOffset), 2);
  EXPECT_TRUE(net.Pointers[0].drawn.IsEmpty());
}

// An x of 9999 or more hides the pointer, as does a page other than the one shown. The remaining
// cases are values that cannot be converted to a 32-bit pixel position; in C++ such a conversion
// is undefined, so they have to be caught while still doubles.
INSTANTIATE_TEST_SUITE_P(
    Strips, HiddenPointers,
    ::testing::Values(HiddenCase{"AtHiddenX", 9999, 0, 0}, HiddenCase{"BeyondHiddenX", 1e300, 0, 0},
                      HiddenCase{"OtherPage", 10, 10, 1},
                      HiddenCase{"NotANumberX", std::numeric_limits<double>::quiet_NaN(), 0, 0},
                      HiddenCase{"NotANumberY", 0, std::numeric_limits<double>::quiet_NaN(), 0},
                      HiddenCase{"InfiniteY", 0, -std::numeric_limits<double>::infinity(), 0},
                      HiddenCase{"FarY", 0, 1e200, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Pointers, PositionsFarOutAreComputedWithoutOverflow) {
  // The x stays just short of the range that the next test uses for events, so this is still
  // handled as a position.
  net.MovePointer(-14999, 2e9, true, static_cast<uint32_t>(Page()), 1);
  // Far above and left of the board: in 32 bits the product would wrap onto it.
  EXPECT_TRUE(Intersect(net.Pointers[0].drawn, {0, 0, 800, 600}).IsEmpty());
  EXPECT_LE(net.Pointers[0].drawn.bottom, 0);
}

// An x this far to the left is not a place but carries an event. Here -15001 arrives as code 0 and
// the y of 5000 as the value 0.5, a ten-thousandth of what was sent.
TEST_F(Pointers, AnEventPositionReachesTheEngineHookAndMovesNoPointer) {
  net.MovePointer(-15001, 5000, true, static_cast<uint32_t>(Page()), 1);
  ASSERT_EQ(engine.events.size(), 1u);
  EXPECT_EQ(engine.events[0].first, 0);
  EXPECT_DOUBLE_EQ(engine.events[0].second, 0.5);
  EXPECT_TRUE(net.Pointers.empty());
}

TEST_F(Pointers, OwnersOutsideTheStationsAndPacketsWithoutBlockPlaceNothing) {
  net.MovePointer(1, 1, true, static_cast<uint32_t>(Page()), kStationLimit + 1);
  net.MovePointer(1, 1, true, static_cast<uint32_t>(Page()), -1);
  net.MovePointer(1, 1, false, static_cast<uint32_t>(Page()), 1);
  EXPECT_TRUE(net.Pointers.empty());
  // The owner number in the name has to be a whole number in range: 1047 is the last one accepted,
  // and a sign, trailing letters or more digits than fit are refused. An accepted owner gets a
  // pointer part even when the frame is empty.
  net.ReceiveImageFrame("?PointerData.1048", {}, 0, 0);
  net.ReceiveImageFrame("?PointerData.-1", {}, 0, 0);
  net.ReceiveImageFrame("?PointerData.1x", {}, 0, 0);
  net.ReceiveImageFrame("?PointerData.99999999999999999999", {}, 0, 0);
  EXPECT_TRUE(net.Pointers.empty());
  net.ReceiveImageFrame("?PointerData.1047", {}, 0, 0);
  ASSERT_EQ(net.Pointers.size(), 1u);
  EXPECT_EQ(net.Pointers[0].part->name, "$Pointer");
}

// The bytes are no readable part, yet the owner still ends up with a pointer part. It has no
// parent and cannot be found by path, so it is not saved or drawn with the document, and the
// failed opening raises no message box.
TEST_F(Pointers, AReceivedLookStaysOutsideTheDocumentAndOneThatDoesNotOpenShowsNoBox) {
  testing::RecordingUiHost ui;
  const NetBytes garbage(64, 0xAB);
  net.ReceiveImageFrame("?PointerData.4", garbage, 0, 0);
  ASSERT_EQ(net.Pointers.size(), 1u);
  ASSERT_NE(net.Pointers[0].part, nullptr);
  EXPECT_EQ(net.Pointers[0].part->parent, nullptr);
  EXPECT_EQ(doc->FindByPath("$Pointer"), nullptr);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Pointers, PointersAreDrawnOnlyInsideTheClip) {
  net.MovePointer(100, 50, true, static_cast<uint32_t>(Page()), 3);
  const auto target = TImg::CreateFilledInRect({0, 0, 800, 600}, 0xFFFFFFFF);
  // The pointer covers columns 499 to 533 and rows 249 to 283, much more than the clip. Of the
  // three pixels checked, all lie under the pointer but the second is left of the clip and the
  // third below it, so they must stay white.
  net.DrawPointers(*target, {510, 260, 520, 270});
  EXPECT_EQ(target->GetPixel(515, 265), 0xFFFF0000u);
  EXPECT_EQ(target->GetPixel(505, 265), 0xFFFFFFFFu);
  EXPECT_EQ(target->GetPixel(515, 275), 0xFFFFFFFFu);
  engine.hasBoard = false;
  const auto untouched = TImg::CreateFilledInRect({0, 0, 800, 600}, 0xFFFFFFFF);
  net.DrawPointers(*untouched, {0, 0, 800, 600});
  EXPECT_EQ(untouched->GetPixel(515, 265), 0xFFFFFFFFu) << "nothing without a board image";
}

// Uses the connected fixture because the hiding happens while the form is polled. After 290 ticks,
// 2900 ms, the pointer is still there; 20 more make 3100 ms and it is gone. Hiding sets x to 9999,
// the same value a packet uses to hide a pointer.
TEST_F(Strips, PointersHideThreeSecondsAfterTheLastVisibleUpdate) {
  Turn(*client,
       [&] { client->net.MovePointer(10, 10, true, static_cast<uint32_t>(client->doc->GetPageId(0)), 0); });
  ASSERT_FALSE(client->net.Pointers[0].drawn.IsEmpty());
  Ticks(290);
  EXPECT_FALSE(client->net.Pointers[0].drawn.IsEmpty());
  Ticks(20);
  EXPECT_TRUE(client->net.Pointers[0].drawn.IsEmpty());
  EXPECT_EQ(client->net.Pointers[0].x, 9999);
}

}  // namespace
}  // namespace quillory::strips_test
