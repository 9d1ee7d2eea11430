// The serial link of execution parts over a pseudo-terminal pair: the link opens the slave by its path
// and the test plays the device on the master side.
#include "net/Usbcomm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "net/Netf.h"
#include "platform/Serviceslot.h"
#include "script/Services.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::usbcomm_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// A line whose driver's output queue the test sets, and which notes the size of every read.
class WatchedLine final : public platform::SerialLine {
 public:
  // Both references point into the fixture, so a line must not outlive it; the fixture declares
  // the two values before the link and so destroys them after it.
  WatchedLine(SerialLine&& line, const int32_t& queued, std::vector<size_t>& reads)
      : SerialLine(std::move(line)), queued_(queued), reads_(reads) {}
  int32_t OutputQueued() const override { return queued_; }
  size_t Read(std::span<uint8_t> buffer) override {
    reads_.push_back(buffer.size());
    return SerialLine::Read(buffer);
  }

 private:
  const int32_t& queued_;
  std::vector<size_t>& reads_;
};

// Event 14 of a part runs the test's script for that part.
class PartScripts final : public NullScriptServices {
 public:
  // Calls count even while no script is set, so a test can check how often the event fired with
  // onData empty.
  void Execute(TObj&, int32_t, TObj* source, SysVarCode event) override {
    if (event != SysVarCode::Data || source == nullptr) return;
    ++calls;
    if (onData) onData(*source);
  }
  std::function<void(TObj&)> onData;
  int calls = 0;
};

class SerialLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The master is made non-blocking so that the read loop in FromDevice ends when nothing is
    // left instead of hanging the test.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // ttyname may reuse one buffer, so the name is copied into a string before the second device
    // is asked for its own.
    path = ::ttyname(slave);
    // A second device: a port is held exclusively while open.
    ASSERT_EQ(::openpty(&master2, &slave2, nullptr, nullptr, nullptr), 0);
    ::fcntl(master2, F_SETFL, O_NONBLOCK);
    path2 = ::ttyname(slave2);
    root = TObj::CreateRoot("Board", kindControl);
    for (const char* name : {"A", "B", "C"}) {
      TObj* part = TObj::CreateChild(*root, name, kindControl, 0);
      // The part binds the Data event to itself; this is the event PartScripts answers, with the
      // part as source.
      part->scriptData.events.push_back(EventBinding{SysVarCode::Data, part, 0});
    }
  }
  void TearDown() override {
    // The link goes first, so that the lines it holds are closed while both terminals still exist.
    link.reset();
    ::close(master);
    ::close(slave);
    ::close(master2);
    ::close(slave2);
  }
  TObj& Part(const char* name) { return *root->FindChild(name); }
  std::string Device(const std::string& key) const { return path + ":9600," + key; }
  // The text is the link's input here and also the place where it reports codes such as -2, so
  // each call overwrites an earlier report.
  void Queue(TObj& part, const std::string& text) {
    part.text = text;
    link->QueueByte(part);
  }
  Bytes FromDevice() {
    Bytes all;
    uint8_t buffer[8192];
    // The loop stops at 0 or at the error a non-blocking read gives on an empty terminal; both
    // mean that all that has arrived was taken.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
      all.insert(all.end(), buffer, buffer + n);
    return all;
  }
  void ToDevice(const Bytes& bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    WaitForInput();
  }
  // The terminal hands what the device sent to the reading side a moment later.
  void WaitForInput() {
    // The test's own slave descriptor belongs to the same terminal the link opens, so it shows
    // when input is ready without taking any of it.
    pollfd p{slave, POLLIN, 0};
    ::poll(&p, 1, 60000);
  }

  int master = -1, slave = -1, master2 = -1, slave2 = -1;
  std::string path, path2;
  // Read through a reference by each open line: a test can change it between two polls, and 0
  // stands for an empty driver queue.
  int32_t queued = 0;
  std::vector<size_t> reads;
  testing::RecordingRun run;
  PartScripts scripts;
  // Declared after the scripts it points to, so that the slot is given back before they are
  // destroyed.
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&scripts};
  std::unique_ptr<TObj> root;
  std::unique_ptr<TUSBCommF> link = std::make_unique<TUSBCommF>(
      [this](const std::string& p, std::optional<int32_t> rate) -> std::unique_ptr<platform::SerialLine> {
        // The real open comes first and its failure is passed on as null; only a line that opened
        // is moved into the watching one.
        std::unique_ptr<platform::SerialLine> line = platform::SerialLine::Open(p, rate);
        if (line == nullptr) return nullptr;
        return std::make_unique<WatchedLine>(std::move(*line), queued, reads);
      });
};

// Two parts name the same device and key: the first owns the port, and the second gets the same
// start values but no line of its own.
TEST_F(SerialLink, APartSharingAKeyHoldsTheOwnersEntryAndIsNeitherWrittenNorReadFor) {
  TObj &a = Part("A"), &b = Part("B"), &c = Part("C");
  link->OpenPort(a, Device("dev"));
  link->OpenPort(b, Device("dev"));
  EXPECT_NE(link->PortOf(a), nullptr);
  EXPECT_EQ(link->PortOf(b), nullptr);
  for (TObj* part : {&a, &b}) {
    EXPECT_EQ(part->text, "-1");
    EXPECT_EQ(part->dataLines, Lines{""});
  }
  // B's byte is queued first, yet only A's 65 may reach the device: a byte queued by a part that
  // merely shares the key is dropped.
  Queue(b, "66");
  Queue(a, "65");
  ToDevice({7});
  link->Poll();
  EXPECT_EQ(FromDevice(), Bytes{65});
  EXPECT_EQ(a.dataLines, (Lines{"1", "7"}));
  EXPECT_EQ(b.dataLines, Lines{""});

  // The owner's close frees the key; the part that shared it opens nothing of its own.
  link->ClosePort(a);
  EXPECT_EQ(link->PortOf(a), nullptr);
  // C can take the key although B has not closed yet, and B's later close must leave C's port
  // alone, since B does not own the entry.
  link->OpenPort(c, Device("dev"));
  EXPECT_NE(link->PortOf(c), nullptr);
  link->ClosePort(b);
  EXPECT_NE(link->PortOf(c), nullptr);
  ToDevice({9});
  link->Poll();
  EXPECT_EQ(c.dataLines, (Lines{"1", "9"}));
  EXPECT_EQ(b.dataLines, Lines{""});
  EXPECT_TRUE(run.lines.empty());
}

TEST_F(SerialLink, OpeningAgainKeepsThePortOfTheSameKeyAndGivesUpAnother) {
  TObj &a = Part("A"), &b = Part("B");
  link->OpenPort(a, Device("x"));
  // The same pointer after the second open shows that the line was kept and not closed and opened
  // anew.
  const platform::SerialLine* first = link->PortOf(a);
  link->OpenPort(a, Device("x"));
  EXPECT_EQ(link->PortOf(a), first);
  // A moves to the second device under key y, which must free x: B then owns a port on the first
  // device instead of sharing A's entry.
  link->OpenPort(a, path2 + ":9600,y");
  link->OpenPort(b, Device("x"));
  EXPECT_NE(link->PortOf(a), nullptr);
  EXPECT_NE(link->PortOf(b), nullptr);
  Queue(a, "1");
  Queue(b, "2");
  link->Poll();
  // Byte 2 on the first device and byte 1 on the second prove which part ended up on which line.
  EXPECT_EQ(FromDevice(), Bytes{2});
  Bytes other(8);
  EXPECT_EQ(::read(master2, other.data(), other.size()), 1);
  EXPECT_EQ(other[0], 1);
}

TEST_F(SerialLink, AScriptMayCloseThePortsOfTheTickWhileItsBytesAreDelivered) {
  TObj &a = Part("A"), &b = Part("B");
  link->OpenPort(a, Device("a"));
  link->OpenPort(b, path2 + ":9600,b");
  // Both ports have input before the one poll. The script run for A closes B's port as well, so
  // the link must cope with entries vanishing while it goes through them.
  scripts.onData = [&](TObj& part) {
    if (&part != &a) return;
    link->ClosePort(a);
    link->ClosePort(b);
  };
  ToDevice({1, 2});
  const Bytes toB{3};
  ASSERT_EQ(::write(master2, toB.data(), toB.size()), 1);
  // ToDevice waits for the first terminal only, so the arrival on the second has to be awaited
  // here.
  pollfd arrived{slave2, POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 60000), 1);
  link->Poll();
  // A keeps the lines delivered before its script closed the port, while B's byte is not delivered
  // at all.
  EXPECT_EQ(a.dataLines, (Lines{"2", "1", "2"}));
  EXPECT_EQ(b.dataLines, Lines{""});
  EXPECT_EQ(link->PortOf(a), nullptr);
  EXPECT_EQ(link->PortOf(b), nullptr);
}

TEST_F(SerialLink, APortThatDoesNotOpenAsATerminalGivesOneLineAndKeepsItsKey) {
  const std::string file = std::filesystem::temp_directory_path().string() + "/qserial-link-regular";
  std::ofstream(file) << "x";
  // Each pair holds the device text and the port the message must name: the part before the colon,
  // or the whole text where there is no colon.
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/null:9600,a", "/dev/null"},
      {file + ":9600,b", file},
      {"nowhere:9600,c", "nowhere"},
      {"COM0,d", "COM0,d"},
  };
  TObj &a = Part("A"), &b = Part("B");
  for (const auto& [device, port] : cases) {
    run.lines.clear();
    link->OpenPort(a, device);
    EXPECT_EQ(run.lines, Lines{"Board/A >> USB open error. " + port}) << device;
    EXPECT_EQ(link->PortOf(a), nullptr);
    EXPECT_EQ(a.text, "-1");
    // A later part of the same key takes the failed entry without trying again.
    link->OpenPort(b, device);
    EXPECT_EQ(run.lines.size(), 1u) << device;
    // Queueing and polling on a failed entry must do nothing; the check at the end that the device
    // got no byte covers all the cases.
    Queue(a, "65");
    link->Poll();
    link->ClosePort(a);
    link->ClosePort(b);
  }
  std::filesystem::remove(file);
  EXPECT_TRUE(FromDevice().empty());
}

TEST_F(SerialLink, TextsQueueTheirLeadingNumberAsAByteWrittenWhenTheDriversQueueIsEmpty) {
  TObj& a = Part("A");
  link->OpenPort(a, Device("k"));
  // Only the low byte of the number counts, so 300 gives 300 - 256 = 44. Reading stops at the
  // first character that is no digit, and a text without a number, or -1, queues nothing.
  const std::pair<const char*, std::optional<uint8_t>> cases[] = {
      {"65", 65},
      {"66", 66},
      {"-1", {}},
      {"0", 0},
      {"abc", {}},
      {" 300", 44},
      {"255x", 255},
      {"+7", 7},
      {"", {}},
      {"-0", 0},
      {"99999999999999999999", 255},
  };
  Bytes expected;
  // All texts are queued before a single poll, so the check also covers that the bytes keep their
  // order.
  for (const auto& [text, byte] : cases) {
    Queue(a, text);
    if (byte) expected.push_back(*byte);
  }
  link->Poll();
  EXPECT_EQ(FromDevice(), expected);

  // While the driver still holds bytes nothing is written; the buffer goes out once it is empty.
  queued = 5;
  Queue(a, "1");
  link->Poll();
  EXPECT_TRUE(FromDevice().empty());
  // The second byte joins the one held back, and both go out in one piece after the queue is
  // reported empty.
  Queue(a, "2");
  queued = 0;
  link->Poll();
  EXPECT_EQ(FromDevice(), (Bytes{1, 2}));
}

TEST_F(SerialLink, OutputPiledBeyondTheLimitIsDroppedWithMinusTwo) {
  TObj& a = Part("A");
  link->OpenPort(a, Device("k"));
  queued = 1;
  // The loop runs to the limit inclusive and so queues one byte too many; the whole pile is then
  // dropped, not just the surplus.
  for (size_t i = 0; i <= kSerialBufferLimit; ++i) Queue(a, "3");
  queued = 0;
  link->Poll();
  EXPECT_EQ(a.text, "-2");
  EXPECT_TRUE(FromDevice().empty());
  // A later byte goes through again, so the drop leaves the port usable.
  Queue(a, "4");
  link->Poll();
  EXPECT_EQ(FromDevice(), Bytes{4});

  // Exactly the limit is sent, over as many ticks as the device takes.
  a.text = "-1";
  for (size_t i = 0; i < kSerialBufferLimit; ++i) Queue(a, "5");
  Bytes sent;
  // The terminal takes only part of the pile at a time, so polling and draining alternate; the
  // tick cap keeps a stalled link from looping forever.
  for (int tick = 0; tick < 1000 && sent.size() < kSerialBufferLimit; ++tick) {
    link->Poll();
    const Bytes got = FromDevice();
    sent.insert(sent.end(), got.begin(), got.end());
  }
  EXPECT_EQ(sent, Bytes(kSerialBufferLimit, 5));
  // The text still holds the last queued value, which shows that no error code was written at
  // exactly the limit.
  EXPECT_EQ(a.text, "5");
}

struct DeliveryCase {
  const char* name;
  Lines before;
  Bytes bytes;
  std::function<void(TObj&)> script;
  Lines after;
  int events;
};

// Both ends are included: Count(1, 3) gives 1, 2, 3.
Bytes Count(int from, int to) {
  Bytes b;
  for (int i = from; i <= to; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

Lines CountLines(const std::string& first, int from, int to) {
  Lines l{first};
  for (int i = from; i <= to; ++i) l.push_back(std::to_string(i));
  return l;
}

TEST_F(SerialLink, ReceivedBytesBecomeLinesTheScriptConsumes) {
  // Makes a script that writes the same count at each call. The first call changes the count and
  // the second does not, which ends the loop after 2 calls.
  const auto setCount = [](const char* text) { return [text](TObj& p) { p.dataLines[0] = text; }; };
  const DeliveryCase cases[] = {
      {"NoScript", {""}, {1, 2, 3}, nullptr, {"3", "1", "2", "3"}, 1},
      {"ConsumesTwo",
       {""},
       {1, 2, 3},
       [](TObj& p) {
         // Lowering the count from 3 to 1 consumes the two oldest lines and leaves "3"; the next
         // call sees "1", changes nothing and ends the loop.
         if (p.dataLines[0] == "3") p.dataLines[0] = "1";
       },
       {"1", "3"},
       2},
      {"ConsumesAll", {""}, {1, 2, 3}, setCount("0"), {"0"}, 2},
      {"NegativeCountsAsZero", {""}, {1, 2, 3}, setCount("-5"), {"-5"}, 2},
      {"UnreadLinesStayFirst", {"2", "8", "9"}, {1}, nullptr, {"3", "8", "9", "1"}, 1},
      {"ACountBeyondTheLinesIsZero", {"7"}, {1}, nullptr, {"1", "1"}, 1},
      {"LinesBeyondTheCountGo",
       {""},
       {1, 2, 3},
       [](TObj& p) { p.dataLines.push_back("x"); },
       {"3", "1", "2", "3"},
       1},
      // One byte consumed per call: the loop gives up after 100 calls.
      {"HundredRounds",
       {""},
       Count(1, 150),
       [](TObj& p) { p.dataLines[0] = std::to_string(std::stoi(p.dataLines[0]) - 1); },
       CountLines("50", 101, 150),
       100},
  };
  TObj& a = Part("A");
  link->OpenPort(a, Device("k"));
  for (const DeliveryCase& c : cases) {
    // The cases share one open port, so lines, call count and script are set anew for each.
    a.dataLines = c.before;
    scripts.calls = 0;
    scripts.onData = c.script;
    ToDevice(c.bytes);
    link->Poll();
    EXPECT_EQ(a.dataLines, c.after) << c.name;
    EXPECT_EQ(scripts.calls, c.events) << c.name;
  }
  // An emptied line list takes nothing.
  scripts.onData = nullptr;
  a.dataLines.clear();
  ToDevice({1});
  link->Poll();
  EXPECT_TRUE(a.dataLines.empty());
}

TEST_F(SerialLink, BytesThatWouldTakeTheUnreadLinesOverTheLimitAreDroppedWithMinusThree) {
  TObj& a = Part("A");
  link->OpenPort(a, Device("k"));
  // With limit - 6 lines unread, 7 bytes would pass the limit by one and are dropped together,
  // while 6 fill it exactly. The list is one longer than the unread lines because of its count
  // line.
  const size_t unread = kSerialBufferLimit - 6;
  a.dataLines = CountLines(std::to_string(unread), 1, static_cast<int>(unread));
  ToDevice(Bytes(7, 1));
  link->Poll();
  EXPECT_EQ(a.text, "-3");
  EXPECT_EQ(a.dataLines.size(), unread + 1);
  ToDevice(Bytes(6, 2));
  link->Poll();
  EXPECT_EQ(a.dataLines.size(), kSerialBufferLimit + 1);
  EXPECT_EQ(a.dataLines[0], std::to_string(kSerialBufferLimit));
  EXPECT_EQ(a.dataLines.back(), "2");
}

TEST_F(SerialLink, EachTickReadsOnceAtMostAChunkAndTheRestWaitsForTheNext) {
  TObj& a = Part("A");
  link->OpenPort(a, Device("k"));
  ToDevice(Bytes(5000, 1));
  int ticks = 0;
  // The cap of 10 ticks ends the test if bytes get lost; at least 2 ticks are expected because
  // 5000 bytes must not fit into one read.
  for (; ticks < 10 && a.dataLines[0] != "5000"; ++ticks) {
    WaitForInput();
    link->Poll();
  }
  EXPECT_EQ(a.dataLines[0], "5000");
  EXPECT_EQ(a.dataLines.size(), 5001u);
  EXPECT_GE(ticks, 2);
  // One entry per tick, each of the chunk size, proves that a tick reads once and asks for no more
  // than a chunk.
  EXPECT_EQ(reads, std::vector<size_t>(static_cast<size_t>(ticks), kSerialReadChunk));
  // Nothing waiting: no read at all.
  link->Poll();
  EXPECT_EQ(reads.size(), static_cast<size_t>(ticks));
}

TEST_F(SerialLink, TheNetworkFormMakesTheLinkForTheFirstSerialPart) {
  TObj& a = Part("A");
  TNetF net;
  a.text = "65";
  // Sending, closing and polling before any open must be harmless and must not create the link as
  // a side effect.
  net.SendTextAsByte(a);
  net.ClosePort(a);
  net.PollSerial();
  EXPECT_FALSE(net.SerialLinkExists());
  net.OpenPort(a, Device("k"));
  EXPECT_TRUE(net.SerialLinkExists());
  EXPECT_EQ(a.text, "-1");
  a.text = "65";
  net.SendTextAsByte(a);
  net.PollSerial();
  EXPECT_EQ(FromDevice(), Bytes{65});
  net.ClosePort(a);
  // After the close the part has no port, so its byte must not reach the device.
  a.text = "66";
  net.SendTextAsByte(a);
  net.PollSerial();
  EXPECT_TRUE(FromDevice().empty());
}

}  // namespace
}  // namespace quillory::usbcomm_test
