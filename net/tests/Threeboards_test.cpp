// Three boards join a fourth over loopback in one process and edit together. Each board has its own
// `TNetF`, document and recording host; on a board's turn of a tick its document is the shown one and
// its form the installed network services, as each program's single instances would be.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"
#include "net/Netf.h"
#include "net/tests/Loopback.h"
#include "net/tests/Panelstart.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::threeboards_test {
namespace {

// Starts one serving board and three empty ones, then checks that the joiners receive the server's
// objects and streams and that an edit on one board shows up on the others. The fixture's
// constructor starts the server, opens its share and begins the joins; the transfer itself needs
// Ticks, which polls the boards in order and then advances the clock. Work that drives a board
// goes through Turn, because the shown document and the network service slot are shared by the
// whole process.
class Host final : public NetBoardHost {
 public:
  TObj* Document() override { return document; }
  void StopForSnapshot(TObj&) override {}
  void WriteSettings(TPFile& container) override {
    TVFile entry(&container, "KRExeConfig.dat");
    entry.Clear();
    entry.Write("set", 3);
  }
  void SnapshotLoaded(TObj&, bool) override {}
  void ReloadSettings(TObj&) override {}
  void ReloadPageInk(int32_t) override {}
  std::optional<NetPageInk> PageInk(int32_t page) override {
    // The digit makes the ink differ by page: page 1 gives the bytes of "ink1". Adding to '0'
    // yields a digit for 0 to 9 only.
    return NetPageInk{{'i', 'n', 'k', static_cast<uint8_t>('0' + page)}, 800, 600};
  }
  std::pair<int32_t, int32_t> BoardSize() override { return {800, 600}; }
  TRect CurrentView() override { return {0, 0, 800, 600}; }
  void ApplyView(const TRect&) override {}
  double RunSpeed() override { return 100; }
  void SetRunSpeed(double) override {}

  // Borrowed from the owning Board, which sets it in its constructor and keeps the object in doc.
  TObj* document = nullptr;
};

// Two pages; A (shown) with a stream and B inside it; H, not shown, with a stream.
std::unique_ptr<TObj> ServedBoard() {
  auto board = TObj::CreateRoot("Board", kindShell);
  board->InsertPage(1, "second", -1);
  TObj* a = TObj::CreateChild(*board, "A", kindControl, -1);
  a->PlaceOnAllPages();
  a->anim.runFlags |= 0x10;
  a->x = 11;
  TObj::CreateChild(*a, "B", kindControl, -1)->PlaceOnAllPages();
  TObj::CreateChild(*board, "H", kindControl, -1);
  // Each stream holds its own name, 9 characters long like the length passed, so two swapped
  // streams would fail the comparison in the join test.
  for (const char* name : {"Board/A!0", "Board/H!0"}) TVFile(board->container.get(), name).Write(name, 9);
  return board;
}

struct Board {
  explicit Board(std::unique_ptr<TObj> document) : doc(std::move(document)) {
    // Read from doc, since the parameter was moved from and is now null.
    host.document = doc.get();
    net.Shared = std::make_unique<NetShareData>(net, host);
    net.Socks().SetHostInfo(SockHostInfo{"board", testing::kLoopback});
    net.ReadLocalHostInfo();
    net.WriteShareInfo = false;
  }
  // Members are destroyed in reverse order, so net goes first, while the host and document behind
  // its share data still exist. Keep this order.
  std::unique_ptr<TObj> doc;
  Host host;
  TNetF net;
};

std::string Stream(TObj& doc, const std::string& name) {
  const auto bytes = TVFile(doc.container.get(), name).ReadWhole();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

// Needs a send part whose kindData is set, as both are dereferenced unchecked. Data of another
// kind makes the reference cast throw std::bad_cast.
TRecObjData& SendJournal(TNetF& net) { return dynamic_cast<TRecObjData&>(*net.SendPart()->kindData); }

class ThreeBoards : public ::testing::Test {
 protected:
  ThreeBoards() {
    boards.push_back(std::make_unique<Board>(ServedBoard()));
    for (int i = 0; i < 3; ++i)
      boards.push_back(std::make_unique<Board>(TObj::CreateRoot("Empty", kindShell)));
    for (auto& b : boards) b->net.Sleeper = [this](uint32_t ms) { clock.Advance(ms); };
    TNetF& server = boards[0]->net;
    const int32_t port = testing::FreePort();
    // With the same port in every entry, there is no second port the server could end up on.
    server.SharingPorts.fill(port);
    server.ServeAtStart = true;
    Turn(*boards[0], [&] { server.Start(boards[0]->doc.get(), "", true); });
    Ticks(2);
    EXPECT_EQ(server.State, 4);
    Turn(*boards[0], [&] { testing::StartShareFromPanel(server); });
    NetServerRecord record;
    record.SetText(serverrecord::kAddressText, serverrecord::kAddressTextSize, "127.0.0.1");
    record.SetInt(serverrecord::kPort, server.SharingPort);
    for (size_t i = 1; i < boards.size(); ++i)
      Turn(*boards[i], [&] {
        boards[i]->net.Start(boards[i]->doc.get(), "", true);
        boards[i]->net.JoinServer(record);
      });
  }

  // `work` with `board`'s document shown and its form installed.
  template <class Work>
  void Turn(Board& board, Work&& work) {
    // This is not put back afterwards: once a turn ends, the shown document is still that of the
    // board that had the last turn.
    services.shell.documentRoot = board.doc.get();
    platform::ScopedService<NetSlot, NetServices> installed(&board.net);
    work();
  }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      for (auto& b : boards)
        Turn(*b, [&] {
          b->net.PollServer();
          b->net.PollSession();
        });
      clock.Advance(10);
    }
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  testing::RecordingServices services;
  testing::RecordingParts parts;
  std::vector<std::unique_ptr<Board>> boards;
};

TEST_F(ThreeBoards, JoinAndLoadTheServersBoardWithItsStreams) {
  Ticks(30);
  TObj& served = *boards[0]->doc;
  for (size_t i = 1; i < boards.size(); ++i) {
    SCOPED_TRACE(i);
    Board& b = *boards[i];
    EXPECT_EQ(b.net.State, 8);
    EXPECT_EQ(b.net.StationNumber(), static_cast<int32_t>(i));
    // Finding A/B also proves that A exists, so A can be dereferenced below without a check of its
    // own.
    ASSERT_NE(b.doc->FindByPath("A/B"), nullptr);
    ASSERT_NE(b.doc->FindByPath("H"), nullptr);
    EXPECT_EQ(b.doc->FindByPath("A")->x, 11);
    EXPECT_EQ(b.doc->PageCount(), served.PageCount());
    EXPECT_TRUE(b.net.Shared->LastRequestedName.empty()) << "every requested stream arrived";
    EXPECT_EQ(b.net.ComputeStatusWord() & 0xFF, 4);
    for (const char* name : {"Board/A!0", "Board/H!0"})
      EXPECT_EQ(Stream(*b.doc, name), Stream(served, name)) << name;
  }
  EXPECT_EQ(boards[0]->net.ComputeStatusWord() & 0xFF, 3);
}

// Each board moves A in turn; within three ticks every other board, and the server, sees it.
TEST_F(ThreeBoards, EditsOfEveryBoardReachAllOthersWithinThreeTicks) {
  Ticks(30);
  for (size_t from = 0; from < boards.size(); ++from) {
    SCOPED_TRACE(from);
    // The value differs in each round, 100 for the server up to 103 for the last joiner, so a
    // position left from an earlier round cannot pass the check.
    const int x = 100 + static_cast<int>(from);
    Board& editor = *boards[from];
    Turn(editor, [&] {
      TObj* a = editor.doc->FindByPath("A");
      a->x = x;
      SendJournal(editor.net).NetAddProperty(a, nullptr, 2, -1);
    });
    Ticks(3);
    for (auto& b : boards) EXPECT_EQ(b->doc->FindByPath("A")->x, x);
  }
}

}  // namespace
}  // namespace quillory::threeboards_test
