// The capture server in this process with the pattern camera; the test's windows are its clients.

#include "media/Captureserver.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "media/tests/Camerafixture.h"

namespace quillory::captureserver_test {
namespace {

using testing::CameraNet;
using testing::NetCameraLink;
using testing::PatternCameraScope;
using testing::RecordingServerWindow;
using Lines = std::vector<std::string>;

// Window ids that exist in CameraNet, not real windows. Client A is named in the start requests
// the fixture sends, and client B joins later through kCameraConnect.
constexpr platform::WindowId kServer = 900;
constexpr platform::WindowId kClientA = 101;
constexpr platform::WindowId kClientB = 102;

// An empty last field is accepted and reads as 0, while an empty field in the middle rejects the
// whole text. A device number too large for 32 bits is clamped to INT32_MAX, but a 20-digit client
// number rejects the text.
TEST(CaptureStartRequestTest, ReadsExactlyFiveDecimalFields) {
  struct Case {
    const char* text;
    CaptureStartRequest want;
  };
  // Rejected text must give a fresh request, with nothing kept from fields already read:
  // "123,0,640,480,10,1" has five good fields before the extra one and still has to compare equal
  // to this.
  const CaptureStartRequest bad{};
  const Case cases[] = {
      {"123,0,640,480,10", {123, 0, 640, 480, 10}},
      {"-7,2,320,240,10", {-7, 2, 320, 240, 10}},
      {"123,0,640,480,", {123, 0, 640, 480, 0}},
      {"123,0,640,480", bad},
      {"123,0,640,480,10,1", bad},
      {"", bad},
      {"x,0,640,480,10", bad},
      {"123,,640,480,10", bad},
      {"123,0,64 0,480,10", bad},
      {"123,0,640,480,10 ", bad},
      {"99999999999999999999,0,1,1,1", bad},
      {"1,99999999999,1,1,1", {1, INT32_MAX, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const CaptureStartRequest r = ParseStartRequest(c.text);
    EXPECT_EQ(r.client, c.want.client) << c.text;
    EXPECT_EQ(r.device, c.want.device) << c.text;
    EXPECT_EQ(r.width, c.want.width) << c.text;
    EXPECT_EQ(r.height, c.want.height) << c.text;
    EXPECT_EQ(r.rate, c.want.rate) << c.text;
  }
}

// The result is width * height * 3 when that plus the 16 header bytes fits the mapping, otherwise
// 0. A 4x2 frame needs 24 bytes, so a mapping of 40 is enough and 39 is not.
TEST(CaptureFrameHeaderTest, AFrameMustLieInsideTheMapping) {
  struct Case {
    CameraFrameHeader header;
    size_t mapping;
    size_t want;
  };
  // Each row guards one trap. -4 * -2 is a positive 8, so the signs must be checked one by one.
  // 65536 * 65536 wraps to 0 in 32 bits. INT32_MAX squared times 3 fits in an unsigned 64-bit
  // value but not in a signed one. A mapping of 15 is shorter than the header, so subtracting 16
  // from it unsigned would give a huge size.
  const Case cases[] = {
      {{4, 2, 0, 0}, 16 + 24, 24},
      {{4, 2, 0, 0}, 16 + 23, 0},
      {{4, 2, 0, 0}, 100, 24},
      {{0, 2, 0, 0}, 100, 0},
      {{-4, -2, 0, 0}, 100, 0},
      {{65536, 65536, 0, 0}, 1 << 20, 0},
      {{INT32_MAX, INT32_MAX, 0, 0}, SIZE_MAX, static_cast<size_t>(uint64_t{INT32_MAX} * INT32_MAX * 3)},
      {{1, 1, 0, 0}, 15, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameBytesInMapping(c.header, c.mapping), c.want) << c.header.width << "x" << c.header.height;
}

// Drives one server by hand: Start opens the camera, Post plays a client's message, and Frame
// delivers a picture and runs the timer step. What the server sends back passes through the link
// and net to Answer, which records it and supplies the reply.
class CaptureServer : public ::testing::Test {
 protected:
  void SetUp() override {
    device = PatternCameraScope::Device();
    // The handler looks up server at each call because Start replaces the object. A message to
    // kServer before the first Start would dereference null.
    net.Listen(kServer, [this](const CameraLinkMessage& m) { return server->HandleLinkMessage(m); });
    // Both clients listen from the beginning, so a connect from B comes from a live window, unlike
    // one from an unregistered id such as 777.
    for (platform::WindowId c : {kClientA, kClientB}) net.Listen(c, [this, c](const CameraLinkMessage& m) { return Answer(c, m); });
  }
  // Members are destroyed in reverse order, which would end received and answer before server.
  // Resetting here keeps Answer usable for whatever the server sends while it closes.
  void TearDown() override { server.reset(); }

  std::optional<int32_t> Answer(platform::WindowId client, const CameraLinkMessage& m) {
    received.push_back({client, m});
    return answer;
  }
  // The old server must be gone before the new one opens the same device. The list is cleared
  // after that, so messages sent during the old server's closing are not counted for the new one.
  void Start(const std::string& text) {
    server.reset();
    received.clear();
    server = std::make_unique<TCaptureServerF>(link, window);
    server->StartRequest(text);
  }
  std::string Request(platform::WindowId client, int32_t w, int32_t h) const {
    return std::to_string(client) + "," + std::to_string(device) + "," + std::to_string(w) + "," + std::to_string(h) + ",10";
  }
  // One frame from the camera and one notification cycle.
  void Frame() {
    // Delivering stores the picture; the clients hear of it in the timer step, which is called
    // directly so that no test has to wait for a real timer.
    ASSERT_TRUE(platform::DeliverPatternFrame());
    server->CaptureServerTimerTimer();
  }
  // The sender's window id travels in wParam, and lParam holds either a command or a size from
  // PackFrameSize.
  void Post(platform::WindowId client, int64_t lParam) { server->HandleLinkMessage({static_cast<int64_t>(client), lParam}); }
  // The header lies at the very start of the shared memory and the pixels follow at byte 16. This
  // needs an opened camera, since memory() is dereferenced.
  CameraFrameHeader Header() const {
    CameraFrameHeader h;
    std::memcpy(&h, server->memory()->data(), sizeof h);
    return h;
  }
  // The memo can restart and become shorter than a remembered size; the clamp then gives an empty
  // list instead of an iterator past the end.
  Lines MemoFrom(size_t first) const {
    const Lines& memo = server->CaptureMemo();
    return Lines(memo.begin() + std::min(first, memo.size()), memo.end());
  }
  std::string N() const { return std::to_string(device); }

  // Declared first, so the pattern camera is set up before the other members and outlives them.
  PatternCameraScope pattern;
  int32_t device = 0;
  CameraNet net;
  NetCameraLink link{net, kServer};
  RecordingServerWindow window;
  std::unique_ptr<TCaptureServerF> server;
  std::vector<std::pair<platform::WindowId, CameraLinkMessage>> received;
  // The reply of both clients. FrameReadyCode counts as an answer; a test sets 0 to make the
  // clients fail.
  std::optional<int32_t> answer = FrameReadyCode;
};

TEST_F(CaptureServer, OpensThePatternCameraAtTheClosestSizeAndLogsEachStep) {
  // The fields are smallest width and height, largest width and height, and bits per pixel. The
  // wish of 330x250 lies inside the first range, so format 0 can meet it exactly while format 1 is
  // fixed at 320x240.
  platform::PatternCamera().capabilities = {{160, 120, 640, 480, 24}, {320, 240, 320, 240, 24}, {800, 600, 800, 600, 8}};
  Start(Request(kClientA, 330, 250));
  EXPECT_EQ(server->CaptureMemo(),
            (Lines{"カメラ初期化開始  デバイス番号 = " + N() + " サイズ = 330x250",
                   "ｷｬﾌﾟﾁｬｰ設定可能ｻｲｽﾞ(0) = 160x120-640x480 24Bits",
                   "ｷｬﾌﾟﾁｬｰ設定可能ｻｲｽﾞ(1) = 320x240-320x240 24Bits",
                   "ｷｬﾌﾟﾁｬｰ設定可能ｻｲｽﾞ(2) = 800x600-800x600 8Bits", "ｷｬﾌﾟﾁｬｰ設定要求番号 = 0",
                   "ｷｬﾌﾟﾁｬｰ設定要求ｻｲｽﾞ(0) = 330x250", "ｷｬﾌﾟﾁｬｰ設定ｻｲｽﾞ = 330x250 24Bits", "カメラ初期化正常終了",
                   "カメラ取込み開始"}));
  ASSERT_EQ(server->capabilities().size(), 3u);
  // Each format carries the wish clamped to its range: 330 stays 330 in 160-640 and becomes 320 in
  // the fixed format. The 8-bit format gets -10000, which keeps it out of the choice.
  EXPECT_EQ(server->capabilities()[0].width, 330);
  EXPECT_EQ(server->capabilities()[1].width, 320);
  EXPECT_EQ(server->capabilities()[2].width, -10000);
  EXPECT_EQ(server->openDevice(), device);
  EXPECT_TRUE(server->TimerRunning());
  EXPECT_EQ(window.titles, (Lines{"ｶﾒﾗ設定中", "ｶﾒﾗ" + N() + " 取込み中"}));
  EXPECT_EQ(window.caption, "Camera" + N() + " Capture\t ｶﾒﾗ接続用ｳｨﾝﾄﾞｳ ");
  EXPECT_EQ(net.servers[device], kServer);
  // The memory holds the largest clamped size of every format; the header the size delivered.
  EXPECT_EQ(server->memory()->size(), 800u * 600 * 3 + 16);
  const CameraFrameHeader h = Header();
  EXPECT_EQ(h.width, 330);
  EXPECT_EQ(h.height, 250);
  EXPECT_EQ(h.device, device);
}

TEST_F(CaptureServer, TheSharedMemoryIsThisUsersOnlyAndGoesWithTheServer) {
  Start(Request(kClientA, 320, 240));
  const std::string name = platform::SharedMemoryName(CameraMemoryName(device));
  EXPECT_NE(name.find(" Quillory-" + std::to_string(::getuid())), std::string::npos);
  // Opened by name, as another process would do it, to read the permission bits of the real
  // object.
  const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ::close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  server.reset();
  // The name must be removed along with the server, so opening it again has to fail.
  EXPECT_LT(::shm_open(name.c_str(), O_RDONLY, 0), 0);
}

TEST_F(CaptureServer, AFrameGoesToEveryClientWithTheFrameReadyNotice) {
  Start(Request(kClientA, 320, 240));
  Post(kClientB, kCameraConnect);
  Frame();
  ASSERT_EQ(received.size(), 2u);
  for (const auto& [client, m] : received) {
    // The device number sits above bit 16 and the code in the low 16 bits; device 2 would give
    // 131072 | FrameReadyCode. lParam names the server's window as the sender.
    EXPECT_EQ(m.wParam, int64_t{device} << 16 | FrameReadyCode);
    EXPECT_EQ(m.lParam, static_cast<int64_t>(kServer));
  }
  EXPECT_EQ(received[0].first, kClientA);
  EXPECT_EQ(received[1].first, kClientB);
  // State 0 means the picture has been handed on and the next one may be stored.
  EXPECT_EQ(server->FrameState(), 0);
  EXPECT_EQ(window.caption, "Camera" + N() + " Capture\t 1 ｶﾒﾗ接続用ｳｨﾝﾄﾞｳ");
  // The pattern's first frame, bottom row first: its counter, its red top quarter.
  const uint8_t* frame = server->memory()->data() + 16;
  EXPECT_EQ(platform::PatternFrameCounter(frame, 320, 240), 1u);
  // Rows are stored bottom up with 320 * 3 = 960 bytes each, so row 239 is the top of the picture
  // and byte 30 is its pixel 10. The bytes run blue, green, red, which puts red at index 2.
  const uint8_t* top = frame + size_t{239} * 320 * 3 + 30;
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[0], 0);
  // Without a new frame the cycle notifies nobody.
  server->CaptureServerTimerTimer();
  EXPECT_EQ(received.size(), 2u);
}

TEST_F(CaptureServer, AFrameArrivingWhileTheLastIsHandedOnIsDropped) {
  Start(Request(kClientA, 160, 120));
  ASSERT_TRUE(platform::DeliverPatternFrame());
  // No timer step has run since the first picture, so this one must not overwrite it: the counter
  // in memory stays 1.
  ASSERT_TRUE(platform::DeliverPatternFrame());
  EXPECT_EQ(platform::PatternFrameCounter(server->memory()->data() + 16, 160, 120), 1u);
  server->CaptureServerTimerTimer();
  Frame();
  // The camera counted the dropped picture too, so the next stored one is number 3, not 2.
  EXPECT_EQ(platform::PatternFrameCounter(server->memory()->data() + 16, 160, 120), 3u);
}

TEST_F(CaptureServer, TheLargestWidthAndHeightOfAllClientsAreAskedFor) {
  struct Case {
    int32_t aw, ah, bw, bh;
  };
  // Width and height are maximised separately. In the second case 640x240 and 320x480 give
  // 640x480, a size neither client asked for.
  for (const Case c : {Case{320, 240, 640, 480}, Case{640, 240, 320, 480}, Case{320, 480, 640, 240}}) {
    Start(Request(kClientA, c.aw, c.ah));
    // B has to connect first, because a size from a window that is not a client is ignored.
    Post(kClientB, kCameraConnect);
    Post(kClientB, PackFrameSize(c.bw, c.bh));
    EXPECT_EQ(server->frameWidth(), 640);
    EXPECT_EQ(server->frameHeight(), 480);
    EXPECT_EQ(Header().width, 640);
    EXPECT_EQ(Header().height, 480);
    EXPECT_GE(server->memory()->size(), 640u * 480 * 3 + 16);
  }
}

TEST_F(CaptureServer, RenegotiationPrefersTheClientsAspectAndSaysWhenNothingChanges) {
  platform::PatternCamera().capabilities = {{640, 480, 640, 480, 24}, {640, 360, 640, 360, 24}, {1280, 720, 1280, 720, 16}};
  Start(Request(kClientA, 640, 480));
  EXPECT_EQ(server->frameWidth(), 640);
  EXPECT_EQ(server->frameHeight(), 480);
  // Remembering the length lets the check below compare just the lines added by the size request.
  const size_t before = server->CaptureMemo().size();
  Post(kClientA, PackFrameSize(1280, 720));
  EXPECT_EQ(MemoFrom(before), (Lines{"カメラ設定メッセージ受信 1280x720 " + std::to_string(kClientA), "カメラ動作停止",
                                     "カメラ取込みサイズ変更  デバイス番号 = " + N() + " サイズ = 1280x720",
                                     "ｷｬﾌﾟﾁｬｰ設定要求番号 = 2", "ｷｬﾌﾟﾁｬｰ設定要求ｻｲｽﾞ(2) = 1280x720",
                                     "ｷｬﾌﾟﾁｬｰ設定ｻｲｽﾞ = 1280x720 24Bits", "カメラ初期化正常終了", "カメラ取込み開始"}));
  EXPECT_EQ(server->frameWidth(), 1280);
  // A size request for the same choice changes nothing.
  const size_t again = server->CaptureMemo().size();
  // 1270x715 is still closest to format 2, so the camera keeps running: the log shows no stop and
  // no new start.
  Post(kClientA, PackFrameSize(1270, 715));
  EXPECT_EQ(MemoFrom(again), (Lines{"カメラ設定メッセージ受信 1270x715 " + std::to_string(kClientA), "カメラ設定変更なし"}));
  // A wish of 16:9 below the 4:3 size still takes the 16:9 format.
  Post(kClientA, PackFrameSize(600, 340));
  // 600 / 340 is about 1.76, much nearer to 640 / 360 = 1.78 than to 640 / 480 = 1.33.
  EXPECT_EQ(server->frameWidth(), 640);
  EXPECT_EQ(server->frameHeight(), 360);
}

TEST_F(CaptureServer, ConnectsAndDisconnectsFromKnownLiveWindowsOnly) {
  Start(Request(kClientA, 320, 240));
  Post(777, kCameraConnect);  // no such window
  Post(kClientB, kCameraConnect);
  // A second connect from the same window must not add a second entry.
  Post(kClientB, kCameraConnect);
  ASSERT_EQ(server->clients().size(), 2u);
  // A client that connects without naming a size starts with the size currently in use.
  EXPECT_EQ(server->clients()[1].width, 320);
  EXPECT_EQ(server->clients()[1].height, 240);
  Post(777, PackFrameSize(1600, 1200));  // not a client
  EXPECT_EQ(server->frameWidth(), 320);
  Post(777, kCameraDisconnect);
  EXPECT_EQ(server->clients().size(), 2u);
  Post(kClientA, kCameraDisconnect);
  EXPECT_EQ(server->clients().size(), 1u);
  // The window stays open while one client is left; the disconnect of the last one closes it.
  EXPECT_EQ(window.closed, 0);
  Post(kClientB, kCameraDisconnect);
  EXPECT_TRUE(server->clients().empty());
  EXPECT_EQ(window.closed, 1);
  EXPECT_EQ(MemoFrom(server->CaptureMemo().size() - 1), (Lines{"カメラ接続解除メッセージ受信 " + std::to_string(kClientB)}));
}

TEST_F(CaptureServer, AClientThatDoesNotAnswerIsDroppedAfterOneCycle) {
  Start(Request(kClientA, 320, 240));
  Post(kClientB, kCameraConnect);
  net.Vanish(kClientA);
  Frame();
  ASSERT_EQ(server->clients().size(), 1u);
  EXPECT_EQ(server->clients()[0].window, kClientB);
  // Dropping a client renegotiates the size for those left. B holds the same 320x240, so the
  // outcome is that nothing changes.
  EXPECT_EQ(MemoFrom(server->CaptureMemo().size() - 1), (Lines{"カメラ設定変更なし"}));
  EXPECT_NE(std::find(server->CaptureMemo().begin(), server->CaptureMemo().end(), "カメラメッセージエラー"),
            server->CaptureMemo().end());
  // A wrong answer counts as none; with nobody left the server's window closes.
  answer = 0;
  Frame();
  EXPECT_TRUE(server->clients().empty());
  EXPECT_EQ(window.closed, 1);
}

TEST_F(CaptureServer, OnlyOneFailingClientIsDroppedPerCycle) {
  Start(Request(kClientA, 320, 240));
  Post(kClientB, kCameraConnect);
  answer = 0;
  Frame();
  EXPECT_EQ(server->clients().size(), 1u);
  // Both clients answer wrongly, yet one cycle removes just B, the later of the two. A is left for
  // a following cycle.
  EXPECT_EQ(server->clients()[0].window, kClientA);
}

TEST_F(CaptureServer, AStartRequestForAnotherDeviceIsIgnoredWhileOneIsOpen) {
  Start(Request(kClientA, 320, 240));
  const size_t lines = server->CaptureMemo().size();
  server->StartRequest(std::to_string(kClientB) + "," + std::to_string(device + 1) + ",640,480,10");
  EXPECT_EQ(server->clients().size(), 1u);
  EXPECT_EQ(server->CaptureMemo().size(), lines);
}

TEST_F(CaptureServer, ACameraWithoutAUsableFormatFailsWithTheSettingErrorAndTheClosedNotice) {
  // Neither format is usable: the first has 8 bits, and the second has 24 bits but is fixed at
  // 20000x20000. The chosen number is then -1, as the last log line shows.
  platform::PatternCamera().capabilities = {{160, 120, 640, 480, 8}, {20000, 20000, 20000, 20000, 24}};
  Start(Request(kClientA, 320, 240));
  EXPECT_FALSE(server->TimerRunning());
  EXPECT_EQ(server->openDevice(), -1);
  EXPECT_EQ(window.titles.back(), "ｶﾒﾗ" + N() + " 設定ｴﾗｰ");
  ASSERT_EQ(received.size(), 1u);
  // The notice still carries the requested device number, although openDevice() is already -1.
  EXPECT_EQ(received[0].second.wParam, int64_t{device} << 16 | ServerClosedCode);
  EXPECT_EQ(server->CaptureMemo().back(), "ｷｬﾌﾟﾁｬｰ設定要求番号 = -1");
}

TEST_F(CaptureServer, ACameraThatDoesNotStartLogsTheRunFailure) {
  // Has to be set before Start, since the camera is opened inside StartRequest.
  platform::PatternCamera().failStart = true;
  Start(Request(kClientA, 320, 240));
  EXPECT_EQ(server->CaptureMemo().back(), "MediaControl->Run() Failed!");
  EXPECT_EQ(window.titles.back(), "ｶﾒﾗ" + N() + " 設定ｴﾗｰ");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].second.wParam & 0xFFFF, ServerClosedCode);
}

TEST_F(CaptureServer, ARefusedFormatIsLoggedAndTheOpeningGoesOn) {
  platform::PatternCamera().failFormat = true;
  Start(Request(kClientA, 320, 240));
  // Searched for in the whole memo rather than at its end, because the opening continues and logs
  // further lines.
  EXPECT_NE(std::find(server->CaptureMemo().begin(), server->CaptureMemo().end(), "SetFormat Error!"),
            server->CaptureMemo().end());
}

TEST_F(CaptureServer, AMissingCameraNumberIsReported) {
  Start(std::to_string(kClientA) + "," + std::to_string(device + 3) + ",320,240,10");
  EXPECT_EQ(server->CaptureMemo().back(), "カメラ" + std::to_string(device + 3) + " が見つかりません");
  EXPECT_EQ(window.titles.back(), "ｶﾒﾗ" + std::to_string(device + 3) + " 設定ｴﾗｰ");
}

TEST_F(CaptureServer, WithoutAnyCameraTheLogSaysSo) {
  unsetenv("QUILLORY_PATTERN_CAMERA");
  // The message depends on an empty device list, which a machine with a real camera cannot give
  // even without the pattern camera.
  if (!platform::ListCameraDevices().empty()) GTEST_SKIP() << "this machine has a camera";
  Start(Request(kClientA, 320, 240));
  EXPECT_EQ(server->CaptureMemo().back(), "カメラが見つかりません");
}

TEST_F(CaptureServer, ACameraWhoseFirstFramesAreBlackIsReopenedOnce) {
  platform::PatternCamera().blackFrames = 2;
  Start(Request(kClientA, 160, 120));
  Frame();
  Frame();
  ASSERT_TRUE(platform::DeliverPatternFrame());  // the first picture
  // Taken between delivery and timer step, because the reopening happens in the timer step and its
  // lines must fall after this mark.
  const size_t before = server->CaptureMemo().size();
  server->CaptureServerTimerTimer();
  const Lines after = MemoFrom(before);
  ASSERT_GE(after.size(), 3u);
  // The measured time differs from run to run, so just the fixed start of the line is compared.
  EXPECT_TRUE(after[0].starts_with("ゼロ以外時間 dt = ")) << after[0];
  EXPECT_EQ(after[1], "カメラ再オープン");
  EXPECT_EQ(after[2], "カメラ動作停止");
  EXPECT_TRUE(server->TimerRunning());
  // The reopened camera starts black again: no second reopening in this process.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(std::count(server->CaptureMemo().begin(), server->CaptureMemo().end(), "カメラ再オープン"), 1);
}

TEST_F(CaptureServer, AShortSampleIsCopiedOnlyAsFarAsItGoes) {
  // Exactly one row of 160 pixels at 3 bytes, so the sample ends after row 118 of 0 to 119.
  platform::PatternCamera().frameBytesShort = 160 * 3;
  Start(Request(kClientA, 160, 120));
  Frame();
  const uint8_t* frame = server->memory()->data() + 16;
  // The top row (stored last) was not in the sample and stays as the opening left it.
  EXPECT_TRUE(std::all_of(frame + 119 * 160 * 3, frame + 120 * 160 * 3, [](uint8_t b) { return b == 0; }));
  // The first pixel of the bottom row is not black, which proves that the rest of the sample was
  // copied.
  EXPECT_NE(frame[0] | frame[1] | frame[2], 0);
}

TEST_F(CaptureServer, AFullReopenKeepsTheMemoryAndGrowsItWhenNeeded) {
  platform::PatternCamera().capabilities = {{160, 120, 320, 240, 24}};
  Start(Request(kClientA, 320, 240));
  EXPECT_EQ(server->memory()->size(), 320u * 240 * 3 + 16);
  const platform::SharedMemory* first = server->memory();
  platform::PatternCamera().capabilities = {{160, 120, 800, 600, 24}};
  server->OpenCamera(-1, device, 800, 600);
  // The same memory object must stay in place while its size grows from 230416 to 1440016 bytes.
  EXPECT_EQ(server->memory(), first);
  EXPECT_EQ(server->memory()->size(), 800u * 600 * 3 + 16);
  EXPECT_EQ(Header().width, 800);
}

TEST_F(CaptureServer, TheMemoRestartsPastTwoHundredLinesButErrorsAreKept) {
  Start(Request(kClientA, 320, 240));
  for (int i = 0; i < 250; ++i) server->Log("line");
  // The 250 lines come on top of those from the opening, so the memo must have restarted at least
  // once to stay within 201.
  EXPECT_LE(server->CaptureMemo().size(), 201u);
  const size_t n = server->CaptureMemo().size();
  server->LogError("error");
  EXPECT_EQ(server->CaptureMemo().size(), n + 1);
  // The window is told the new line count as well, so its display keeps pace with the memo.
  EXPECT_EQ(window.shownLines, n + 1);
}

}  // namespace
}  // namespace quillory::captureserver_test
