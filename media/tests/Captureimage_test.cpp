// The camera client: slots, shared devices, size requests, mappings, closed notices, the background
// hold, and frames copied into camera parts from a shared memory the test writes.

#include "media/Captureimage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "media/Captureserver.h"
#include "media/tests/Camerafixture.h"
#include "parts/Exeobj.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::captureimage_test {
namespace {

using testing::CameraNet;
using testing::NetCameraLink;
using Words = std::vector<std::string>;

// Drives the camera client from both ends: the tests act as the board, which owns the camera
// parts, and as the server, which writes frames to shared memory and sends notices. A frame's path
// is WriteFrame into the memory, Notice to the client, which maps the memory for the device's
// slots, then CopyFrameToPart or CopyNewFrames into the part's picture. A test therefore needs the
// server window, the memory and an attached part before its notice, and a picture before it looks
// at pixels. Posted messages are never pumped here; they are checked in the link's log.
constexpr platform::WindowId kBoard = 50;
constexpr platform::WindowId kServer = 60;
constexpr int32_t kServerProcess = 4242;
// Devices far beyond any real or pattern camera: the test makes their shared memory itself.
constexpr int32_t kDevice = 201;
constexpr int32_t kOtherDevice = 202;

// Frame pixels (blue, green, red) as 0xFFRRGGBB.
constexpr uint32_t A = 0xFF102030, B = 0xFF405060, C = 0xFF708090, D = 0xFFA0B0C0, F = 0xFFFFFFFF;

// Holds one board window and one server window on an in-memory link. Each test gets a fresh
// client, but the default words and the run pause are global, so tests that touch them put them
// back themselves.
class CameraClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterExeKind(); }
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    services.shell.documentRoot = root.get();
    // A start returns 0 and the server's process id, or 2 and no id when a test has switched
    // startSucceeds off.
    client.StartServer = [this](const Words& words, int32_t& pid) {
      starts.push_back(words);
      if (!startSucceeds) return 2;
      pid = kServerProcess;
      return 0;
    };
    // Routes notices for the board's window into the client, as the real window would.
    net.Listen(kBoard, [this](const CameraLinkMessage& m) { return client.HandleLinkMessage(m); });
  }
  void TearDown() override {
    // Runs before the root destroys the parts. Some tests have already detached theirs, so
    // DetachPart must accept a part that holds no slot.
    for (TObj* p : parts) client.DetachPart(*p, true);
    services.shell.backgroundCamera.reset();
    root.reset();
  }

  // A live, shown camera part of w x h on `device` under the board.
  TObj& Camera(const std::string& name, int32_t device, int32_t w, int32_t h, const std::string& text = "") {
    TObj& p = *TObj::CreateChild(*root, name, kindExecution, -1);
    p.width = w;
    p.height = h;
    // The device number shares this word with the flip and transparency bits; 201 fits in the low
    // byte.
    p.kindOptions = static_cast<uint16_t>(device);
    p.text = text;
    // Both this position and the run flag are needed for CopyNewFrames to fill the part; tests
    // clear one or the other to get a paused or a hidden camera.
    p.pagePos = 0.1;
    p.anim.runFlags |= 0x10;
    parts.push_back(&p);
    return p;
  }
  // The server's window appears on the link, as a started server's does.
  void ServerAppears(int32_t device) {
    // Called before AttachPart, this lets the client find the window and connect without a start.
    // Called afterwards, it plays the process just started, whose id must match the one
    // StartServer gave out.
    net.servers[device] = kServer;
    net.processes[kServer] = kServerProcess;
    net.Listen(kServer, [this](const CameraLinkMessage& m) {
      atServer.push_back(m);
      // The answer to a sent message, such as the connect request; returning nothing would look
      // like a window that does not answer.
      return FrameReadyCode;
    });
  }
  // The server's shared memory holding a W x H frame of `rows` (top row first, as seen).
  void WriteFrame(int32_t device, int32_t W, int32_t H, const std::vector<std::vector<uint32_t>>& rows) {
    // Made once per device and then rewritten in place, so a mapping the client already holds sees
    // the new frame. After the 16 bytes of header, 4096 bytes leave room for 1360 pixels.
    if (!memory[device]) memory[device] = platform::SharedMemory::Create(CameraMemoryName(device), 4096);
    ASSERT_TRUE(memory[device]);
    const CameraFrameHeader header{W, H, device, 0};
    std::memcpy(memory[device]->data(), &header, sizeof header);
    uint8_t* pixels = memory[device]->data() + 16;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const uint32_t c = rows[y][x];
        // Rows are stored bottom first, three bytes a pixel and without padding. In a 2 x 2 frame
        // the top row starts at (2 - 1 - 0) * 2 * 3 = 6, the bottom row at 0.
        uint8_t* p = pixels + (static_cast<size_t>(H - 1 - y) * W + x) * 3;
        p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
      }
  }
  std::optional<int32_t> Notice(int32_t device, int32_t code) {
    // The device sits above the low 16 bits and the code within them. Delivery is direct, so the
    // client has handled the notice on return and nothing is added to the log.
    return net.Deliver(kBoard, {int64_t{device} << 16 | code, static_cast<int64_t>(kServer)});
  }
  // Valid for execution parts only; a picture part's data is not of this type.
  TExeObjData& Data(TObj& p) { return static_cast<TExeObjData&>(*p.kindData); }
  // The part's picture, made before the copy: of the part's size, or of another while the part is
  // still being adapted.
  void GivePicture(TObj& p, int32_t w = 0, int32_t h = 0) {
    // A width or height of 0 stands for the part's own.
    Data(p).SetCameraFrame(std::make_unique<TImg>(w ? w : p.width, h ? h : p.height));
  }
  std::vector<std::vector<uint32_t>> Picture(TObj& p) {
    // Needs a picture, so GivePicture comes first. The copy has the top row first, like the rows
    // passed to WriteFrame.
    TImg& img = *Data(p).cameraImage();
    std::vector<std::vector<uint32_t>> rows(img.height());
    for (int32_t y = 0; y < img.height(); ++y) rows[y].assign(img.Row(y), img.Row(y) + img.width());
    return rows;
  }
  // Messages the client handed to the server window, as "post:" or "send:" and (wParam, lParam).
  Words ToServer() const {
    Words out;
    for (const auto& d : net.log)
      if (d.to == kServer)
        out.push_back(std::string(d.sent ? "send:" : "post:") + std::to_string(d.message.wParam) + "," +
                      std::to_string(d.message.lParam));
    return out;
  }
  static std::string Size(int32_t w, int32_t h) {
    // A size request carries the board's window and the packed size: 640 x 480 becomes 640 * 65536
    // + 480 = 41943520.
    return "post:" + std::to_string(kBoard) + "," + std::to_string(PackFrameSize(w, h));
  }

  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  CameraNet net;
  // The link refers to the net and the client is built on the link, so this order of members
  // matters.
  NetCameraLink link{net, kBoard};
  TCaptureImageF client{link};
  std::vector<Words> starts;
  bool startSucceeds = true;
  std::vector<TObj*> parts;
  std::vector<CameraLinkMessage> atServer;
  std::map<int32_t, std::unique_ptr<platform::SharedMemory>> memory;
};

TEST_F(CameraClient, TheFirstPartOfADeviceStartsItsServerWithTheLargestRequest) {
  Camera("A", kDevice, 320, 240);
  client.AttachPart(*parts[0]);
  Camera("B", kDevice, 1280, 720);
  client.AttachPart(*parts[1]);
  ASSERT_EQ(starts.size(), 1u);
  // The start carries the size of the only part attached so far; the larger one of B is asked for
  // once the server shows itself.
  EXPECT_EQ(starts[0], (Words{"/proc/self/exe", "/*250," + std::to_string(kDevice) + ",320,240,10"}));
  EXPECT_TRUE(client.IsServerStarting());
  ASSERT_EQ(client.slots().size(), 2u);
  // B joins the start already under way: it takes over the process id from the device's other slot
  // and launches nothing.
  EXPECT_EQ(client.slots()[1].serverProcess, kServerProcess);
  // The server's first frame notice maps its memory for both parts and asks for the largest size.
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  EXPECT_EQ(Notice(kDevice, FrameReadyCode), FrameReadyCode);
  EXPECT_FALSE(client.IsServerStarting());
  EXPECT_TRUE(client.slots()[0].view);
  // One mapping is shared by all slots of a device.
  EXPECT_EQ(client.slots()[0].view, client.slots()[1].view);
  EXPECT_EQ(client.slots()[1].serverWindow, kServer);
  EXPECT_EQ(ToServer(), (Words{Size(1280, 720)}));
  // A second notice maps nothing again and asks nothing.
  Notice(kDevice, FrameReadyCode);
  EXPECT_EQ(ToServer().size(), 1u);
}

TEST_F(CameraClient, DetachingTheLastPartOfADeviceDisconnectsAndFreedSlotsAreReused) {
  ServerAppears(kDevice);
  TObj& a = Camera("A", kDevice, 320, 240);
  TObj& b = Camera("B", kDevice, 1280, 720);
  client.AttachPart(a);
  client.AttachPart(b);
  EXPECT_TRUE(starts.empty());
  const std::string board = std::to_string(kBoard);
  // The connect request, -2, is sent once for the device and waited for; each attach then posts
  // the largest size wanted so far.
  EXPECT_EQ(ToServer(), (Words{"send:" + board + ",-2", Size(320, 240), Size(1280, 720)}));
  client.DetachPart(b, true);
  // A still uses the camera, so nothing is said to the server.
  EXPECT_EQ(ToServer().size(), 3u);
  // Freed slots never count: the size asked again is A's alone.
  client.SendSizeRequest(a);
  EXPECT_EQ(ToServer().back(), Size(320, 240));
  TObj& c = Camera("C", kDevice, 160, 120);
  client.AttachPart(c);
  EXPECT_EQ(client.slots()[1].part, &c);
  client.DetachPart(a, false);
  // With C gone the device has no part left and the disconnect, -1, goes out. The second argument
  // chooses how: true posts it, false sends it and waits, as the last check shows.
  client.DetachPart(c, true);
  EXPECT_EQ(ToServer().back(), "post:" + board + ",-1");
  client.AttachPart(a);
  client.DetachPart(a, false);
  EXPECT_EQ(ToServer().back(), "send:" + board + ",-1");
}

TEST_F(CameraClient, TheMemoryOfAStartedServerIsTakenOnlyFromThatProcess) {
  TObj& a = Camera("A", kDevice, 2, 2);
  client.AttachPart(a);
  ASSERT_EQ(client.slots()[0].serverProcess, kServerProcess);
  ServerAppears(kDevice);
  net.processes[kServer] = kServerProcess + 1;  // another process serves the camera
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  // The slot remembers process 4242 but the window belongs to 4243, so the memory stays unmapped
  // although it exists, and the two failure lines are logged. Once the ids agree, the next notice
  // maps it.
  Notice(kDevice, FrameReadyCode);
  EXPECT_FALSE(client.slots()[0].view);
  EXPECT_EQ(services.run.lines.size(), 2u);
  net.processes[kServer] = kServerProcess;
  Notice(kDevice, FrameReadyCode);
  EXPECT_TRUE(client.slots()[0].view);
}

TEST_F(CameraClient, AFailedStartIsNotRepeatedForTheSameDevice) {
  startSucceeds = false;
  TObj& a = Camera("A", kDevice, 320, 240);
  TObj& b = Camera("B", kOtherDevice, 320, 240);
  client.AttachPart(a);
  EXPECT_EQ(client.slots()[0].serverProcess, 0);
  client.DetachPart(a, true);
  // Attaching A again must not launch a second time; only B's other device causes another start.
  client.AttachPart(a);
  client.AttachPart(b);
  EXPECT_EQ(starts.size(), 2u);  // device kDevice once, kOtherDevice once
  EXPECT_TRUE(client.IsServerStarting());
}

TEST_F(CameraClient, RequestedSizesComeFromReqSizeOrTheDefaults) {
  struct Case {
    uint8_t kind;
    const char* text;
    int32_t flags;
    std::pair<int32_t, int32_t> want;
  };
  // In an execution part, each number that is missing, zero or negative is replaced by the part's
  // own width or height: "-5,7" gives 300 x 7. Fractions are cut off. A picture part ignores its
  // text and takes the capture item from bits 8 to 15 of the first default word: 0x0C is item 12,
  // 1280 x 720, while 0x14 is beyond the items and gives 1280 x 960.
  const Case cases[] = {
      {kindExecution, "0.2,320x240,ReqSize=640,480,TrColor=16777215", 0, {640, 480}},
      {kindExecution, "", 0, {300, 200}},
      {kindExecution, "ReqSize=0,0", 0, {300, 200}},
      {kindExecution, "ReqSize=-5,7", 0, {300, 7}},
      {kindExecution, "ReqSize=640.9,480.2", 0, {640, 480}},
      {kindExecution, "ReqSize=640", 0, {640, 200}},
      {kindExecution, "ReqSize x=12,13", 0, {12, 13}},
      {kindPicture, "ReqSize=640,480", 0, {1280, 960}},
      {kindPicture, "", static_cast<int32_t>(0x80000C02), {1280, 720}},
      {kindPicture, "", static_cast<int32_t>(0x80001402), {1280, 960}},
  };
  for (const Case& c : cases) {
    TObj& p = *TObj::CreateChild(*root, "P", c.kind, -1);
    p.width = 300;
    p.height = 200;
    p.text = c.text;
    CameraDefaults()[0] = c.flags;
    EXPECT_EQ(TCaptureImageF::GetRequestedSize(&p), c.want) << c.text << " " << c.flags;
  }
  // Needed for the null case below, and because SetUp does not clear the global defaults for the
  // tests that follow.
  CameraDefaults()[0] = 0;
  EXPECT_EQ(TCaptureImageF::GetRequestedSize(nullptr), (std::pair{1280, 960}));
}

TEST_F(CameraClient, SizeRequestsAreClampedBeforePacking) {
  struct Case {
    int32_t w, h;
    int64_t want;
  };
  // Each side is held to 1 to 4096 before it is packed, so neither a negative nor an oversized
  // value can spill into the other half: 0 x -3 packs as 1 x 1.
  for (const Case c : {Case{640, 480, 640 << 16 | 480}, Case{4096, 4096, int64_t{4096} << 16 | 4096},
                       Case{4097, 70000, int64_t{4096} << 16 | 4096}, Case{0, -3, 1 << 16 | 1},
                       Case{INT32_MIN, INT32_MAX, 1 << 16 | 4096}})
    EXPECT_EQ(PackFrameSize(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST_F(CameraClient, AMissingSharedMemoryIsLoggedOnEveryPartAndTriedAgain) {
  ServerAppears(kDevice);
  TObj& a = Camera("A", kDevice, 320, 240);
  TObj& b = Camera("B", kDevice, 320, 240);
  client.AttachPart(a);
  client.AttachPart(b);
  EXPECT_EQ(Notice(kDevice, FrameReadyCode), FrameReadyCode);
  const std::string a1 = a.GetFullPath() + " >> ｶﾒﾗとの接続に失敗しました。";
  const std::string a2 =
      a.GetFullPath() + " >> ｶﾒﾗが接続されていないか、別ｱﾌﾟﾘｹｰｼｮﾝがｶﾒﾗを使用中の可能性があります。 ";
  // Two lines for each of the two parts. The notice is still answered with the frame code, and the
  // slots stay attached for another try.
  ASSERT_EQ(services.run.lines.size(), 4u);
  EXPECT_EQ(services.run.lines[0], a1);
  EXPECT_EQ(services.run.lines[1], a2);
  EXPECT_EQ(ToServer().back(), Size(320, 240));
  EXPECT_FALSE(client.slots()[0].view);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  Notice(kDevice, FrameReadyCode);
  EXPECT_TRUE(client.slots()[0].view);
  // The successful retry logs nothing more.
  EXPECT_EQ(services.run.lines.size(), 4u);
}

// Another user's object under the camera's shared-memory name keeps the camera away until someone
// clears it: the failure names it.
TEST_F(CameraClient, ASharedMemoryNameHeldByAnotherUserIsNamedInTheFailure) {
  // Changing the owner below needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can make an object of another user";
  const std::string name = platform::SharedMemoryName(CameraMemoryName(kDevice));
  // O_EXCL makes the call fail if the name is already in use, rather than take over an existing
  // object.
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // The result is kept and asserted only after the unlink. A shared memory object outlives the
  // process, so leaving the test early here would leave the name taken for later runs.
  const bool given = ::fchown(fd, 4321, 4321) == 0 && ::ftruncate(fd, 4096) == 0;
  ::close(fd);
  ServerAppears(kDevice);
  TObj& a = Camera("A", kDevice, 320, 240);
  client.AttachPart(a);
  Notice(kDevice, FrameReadyCode);
  ::shm_unlink(name.c_str());
  ASSERT_TRUE(given);
  EXPECT_FALSE(client.slots()[0].view);
  // The two usual lines come first, then one with the name of the object that is in the way.
  ASSERT_EQ(services.run.lines.size(), 3u);
  EXPECT_EQ(services.run.lines[0], a.GetFullPath() + " >> ｶﾒﾗとの接続に失敗しました。");
  EXPECT_EQ(services.run.lines[2], a.GetFullPath() + " >> 共有ﾒﾓﾘ " + name + " を別のﾕｰｻﾞｰが使用中です。");
}

TEST_F(CameraClient, AClosedNoticeDropsTheViewsUntilTheNextFrame) {
  ServerAppears(kDevice);
  TObj& a = Camera("A", kDevice, 2, 2);
  client.AttachPart(a);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  Notice(kDevice, FrameReadyCode);
  ASSERT_TRUE(client.slots()[0].view);
  EXPECT_FALSE(client.IsServerLost(a));
  EXPECT_EQ(Notice(kDevice, ServerClosedCode), std::nullopt);
  EXPECT_FALSE(client.slots()[0].view);
  // Only the mapping is dropped. The slot keeps the server's window, so the missing view alone
  // makes the server count as lost.
  EXPECT_EQ(client.slots()[0].serverWindow, kServer);
  EXPECT_TRUE(client.IsServerLost(a));
  Notice(kDevice, FrameReadyCode);
  EXPECT_TRUE(client.slots()[0].view);
  // Any other code does nothing.
  EXPECT_EQ(Notice(kDevice, 0x1234), std::nullopt);
}

TEST_F(CameraClient, AServerIsLostOnlyWhenNoStartIsPendingAndItsWindowOrViewIsGone) {
  TObj& a = Camera("A", kDevice, 2, 2);
  TObj& none = Camera("N", kOtherDevice, 2, 2);
  EXPECT_FALSE(client.IsServerLost(none));
  client.AttachPart(a);
  EXPECT_FALSE(client.IsServerLost(a));  // starting
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  Notice(kDevice, FrameReadyCode);
  EXPECT_FALSE(client.IsServerLost(a));
  // The reverse case: the view is still mapped but the window no longer exists. A part without a
  // slot is never lost, as the checks on the other part show.
  net.Vanish(kServer);
  EXPECT_TRUE(client.IsServerLost(a));
  EXPECT_FALSE(client.IsServerLost(none));
}

TEST_F(CameraClient, TheBackgroundHoldTogglesAndReattachesALostServer) {
  client.HoldBackgroundCamera(false);
  EXPECT_FALSE(client.backgroundLive);  // no background camera: nothing
  services.shell.backgroundCamera = TObj::CreateRoot("Camera", kindExecution);
  TObj& bg = *services.shell.backgroundCamera;
  ServerAppears(kDevice);
  bg.kindOptions = kDevice;
  client.AttachPart(bg);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  Notice(kDevice, FrameReadyCode);
  // True makes the background live whatever it was before; false flips the state, as the next two
  // calls show.
  client.HoldBackgroundCamera(true);
  EXPECT_TRUE(client.backgroundLive);
  client.HoldBackgroundCamera(false);
  EXPECT_FALSE(client.backgroundLive);
  client.HoldBackgroundCamera(false);
  EXPECT_TRUE(client.backgroundLive);
  // Remembered so that only the messages caused by the reattachment are compared.
  const size_t before = ToServer().size();
  Notice(kDevice, ServerClosedCode);
  client.HoldBackgroundCamera(true);
  const Words all = ToServer();
  const Words after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  const std::string board = std::to_string(kBoard);
  // The lost server is disconnected and connected again, both waited for, and then asked for 32 x
  // 32, the size a new object has when nobody sets one.
  EXPECT_EQ(after, (Words{"send:" + board + ",-1", "send:" + board + ",-2", Size(32, 32)}));
  EXPECT_TRUE(client.backgroundLive);
  // The background is not in the parts list, so TearDown would not detach it.
  client.DetachPart(bg, true);
}

// --- frames into parts ---

struct PixelCase {
  const char* name;
  int32_t w, h;  // the picture
  int32_t flip;  // 1 left-right, 2 upside down
  std::vector<std::vector<uint32_t>> want;
};

// A picture of 2n x 2n pixels in four quarters of one colour each.
std::vector<std::vector<uint32_t>> Quarters(size_t n, uint32_t topLeft, uint32_t topRight,
                                            uint32_t bottomLeft, uint32_t bottomRight) {
  std::vector<uint32_t> top(n, topLeft), bottom(n, bottomLeft);
  top.insert(top.end(), n, topRight);
  bottom.insert(bottom.end(), n, bottomRight);
  std::vector<std::vector<uint32_t>> rows(n, top);
  rows.insert(rows.end(), n, bottom);
  return rows;
}

TEST_F(CameraClient, FramesAreCopiedWholeLetterboxedAndMirrored) {
  // The frame (top row first) is C D / A B; F is the board colour.
  const PixelCase cases[] = {
      {"same size", 2, 2, 0, {{C, D}, {A, B}}},
      {"left-right", 2, 2, 1, {{D, C}, {B, A}}},
      {"upside down", 2, 2, 2, {{A, B}, {C, D}}},
      {"both", 2, 2, 3, {{B, A}, {D, C}}},
      {"bars left and right", 4, 2, 0, {{F, C, D, F}, {F, A, B, F}}},
      {"bars left and right, mirrored", 4, 2, 1, {{F, D, C, F}, {F, B, A, F}}},
      {"bars above and below", 2, 4, 0, {{F, F}, {C, D}, {A, B}, {F, F}}},
      {"bars above and below, upside down", 2, 4, 2, {{F, F}, {A, B}, {C, D}, {F, F}}},
      {"scaled up", 4, 4, 0, {{C, C, D, D}, {C, C, D, D}, {A, A, B, B}, {A, A, B, B}}},
      {"scaled down", 1, 1, 0, {{A}}},
      // Each frame row stands for many picture rows, across the pieces the rows are shared out in.
      {"scaled up far, upside down", 100, 100, 2, Quarters(50, A, B, C, D)},
      {"scaled up far, mirrored", 100, 100, 1, Quarters(50, D, C, B, A)},
  };
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  for (const PixelCase& c : cases) {
    // The part has the frame's aspect; its picture keeps another size until it is adapted.
    TObj& p = Camera("P", kDevice, 2, 2);
    // The flip bits are added to the device in the same word.
    p.kindOptions = static_cast<uint16_t>(kDevice | ((c.flip & 1) ? kCameraFlipH : 0) |
                                          ((c.flip & 2) ? kCameraFlipV : 0));
    client.AttachPart(p);
    Notice(kDevice, FrameReadyCode);
    GivePicture(p, c.w, c.h);
    // Cleared so that the bits checked below can only come from the copy.
    p.changeFlags = 0;
    client.CopyFrameToPart(p);
    EXPECT_EQ(Picture(p), c.want) << c.name;
    EXPECT_EQ(p.changeFlags & 0x73, 0x73) << c.name;
    // Frees the slot, so each case has the camera to itself.
    client.DetachPart(p, true);
  }
}

TEST_F(CameraClient, ALargeFrameInAWidePartGetsBarsOfTheFrameAspect) {
  // 640 x 480 into 320 x 180: the whole frame 240 wide in the middle.
  ServerAppears(kDevice);
  // Made by hand because this frame needs 921616 bytes, far more than WriteFrame allots. One grey
  // value in every byte makes row and colour order irrelevant.
  memory[kDevice] = platform::SharedMemory::Create(CameraMemoryName(kDevice), 640 * 480 * 3 + 16);
  const CameraFrameHeader header{640, 480, kDevice, 0};
  std::memcpy(memory[kDevice]->data(), &header, sizeof header);
  std::memset(memory[kDevice]->data() + 16, 0x40, 640 * 480 * 3);
  // 240 x 180 already has the frame's 4:3, so fitting leaves the part alone. In the picture the
  // scale is 180 / 480 = 0.375, giving 240 columns with bars of (320 - 240) / 2 = 40 on both
  // sides.
  TObj& p = Camera("P", kDevice, 240, 180);
  client.AttachPart(p);
  Notice(kDevice, FrameReadyCode);
  GivePicture(p, 320, 180);
  client.CopyFrameToPart(p);
  const auto rows = Picture(p);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], F);
    EXPECT_EQ(row[319], F);
    EXPECT_EQ(row[160], 0xFF404040u);
  }
}

TEST_F(CameraClient, TheKeyColourBecomesTransparentAfterTheFlips) {
  // The key is red; the other pixels are black, far from it.
  constexpr uint32_t kRed = 0xFFFF0000, kBlack = 0xFF000000;
  ServerAppears(kDevice);
  // The key colour is in the top left only, so its place after the copy tells whether the
  // mirroring was applied.
  WriteFrame(kDevice, 2, 2, {{kRed, kBlack}, {kBlack, kBlack}});
  TObj& p = Camera("P", kDevice, 2, 2, "ReqSize=2,2,TrColor=" + std::to_string(kRed & 0xFFFFFF));
  p.kindOptions = static_cast<uint16_t>(kDevice | kCameraTransparent | kCameraFlipH);
  client.AttachPart(p);
  Notice(kDevice, FrameReadyCode);
  GivePicture(p);
  client.CopyFrameToPart(p);
  const auto rows = Picture(p);
  EXPECT_EQ(rows[0][1] >> 24, 0u);  // the key, mirrored to the right
  EXPECT_EQ(rows[0][0], kBlack);
  EXPECT_EQ(rows[1][1], kBlack);
}

TEST_F(CameraClient, KeyColoursOfThePartText) {
  // A missing, zero or unreadable value gives white. Only the low 24 bits count: 33488896 is
  // 0x1FF0000 and yields 0xFF0000.
  EXPECT_EQ(PartKeyColour(""), 0xFFFFFFu);
  EXPECT_EQ(PartKeyColour("TrColor=0"), 0xFFFFFFu);
  EXPECT_EQ(PartKeyColour("a,b,ReqSize=1,2,TrColor=33488896"), 0xFF0000u);
  EXPECT_EQ(PartKeyColour("TrColor=255"), 0x0000FFu);
  EXPECT_EQ(PartKeyColour("TrColor=x"), 0xFFFFFFu);
}

TEST_F(CameraClient, OnlyShownLivePartsWithANoticeTakeNewFrames) {
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  TObj& live = Camera("L", kDevice, 2, 2);
  TObj& paused = Camera("P", kDevice, 2, 2);
  TObj& hidden = Camera("H", kDevice, 2, 2);
  paused.pagePos = 0;
  hidden.anim.runFlags = 0;
  for (TObj* p : {&live, &paused, &hidden}) {
    client.AttachPart(*p);
    GivePicture(*p);
    // Zero is none of the frame's colours, so a picture that was not copied into is easy to tell.
    Data(*p).cameraImage()->Fill(0);
  }
  client.CopyNewFrames();  // no notice yet
  EXPECT_EQ(Picture(live)[0][0], 0u);
  Notice(kDevice, FrameReadyCode);
  client.CopyNewFrames();
  EXPECT_EQ(Picture(live)[0][0], C);
  EXPECT_EQ(Picture(paused)[0][0], 0u);
  EXPECT_EQ(Picture(hidden)[0][0], 0u);
  // The notice was used up.
  WriteFrame(kDevice, 2, 2, {{A, A}, {A, A}});
  // The memory holds a new frame, but no notice has announced it, so the live part keeps the old
  // picture.
  client.CopyNewFrames();
  EXPECT_EQ(Picture(live)[0][0], C);
}

TEST_F(CameraClient, NothingIsCopiedWhileTheRunIsPausedOrIntoPictureParts) {
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  TObj& p = Camera("P", kDevice, 2, 2);
  client.AttachPart(p);
  Notice(kDevice, FrameReadyCode);
  GivePicture(p);
  Data(p).cameraImage()->Fill(0);
  // The pause is a global toggle; the second call puts it back before any check.
  ToggleRunPause();
  client.CopyFrameToPart(p);
  ToggleRunPause();
  EXPECT_EQ(Picture(p)[0][0], 0u);
  // A picture part only reads the memory (the still dialog's preview).
  TObj& preview = *TObj::CreateChild(*root, "CameraCapture", kindPicture, -1);
  preview.kindOptions = kDevice;
  client.AttachPart(preview);
  // The preview has no camera picture to fill, so this must pass without effect; GetFrame still
  // hands out the mapped pixels and their size.
  client.CopyFrameToPart(preview);
  int32_t w = 0, h = 0;
  EXPECT_NE(client.GetFrame(preview, w, h), nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  client.DetachPart(preview, true);
}

TEST_F(CameraClient, AHeldOrJoinedBackgroundKeepsItsPicture) {
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  services.shell.backgroundCamera = TObj::CreateRoot("Camera", kindExecution);
  TObj& bg = *services.shell.backgroundCamera;
  // Square like the frame, so fitting does not change the size.
  bg.width = bg.height = 2;
  bg.kindOptions = kDevice;
  client.AttachPart(bg);
  Notice(kDevice, FrameReadyCode);
  GivePicture(bg);
  Data(bg).cameraImage()->Fill(0);
  // Held before the first picture: the first is still drawn, later ones not.
  client.CopyFrameToPart(bg);
  EXPECT_EQ(Picture(bg)[0][0], C);
  WriteFrame(kDevice, 2, 2, {{A, A}, {A, A}});
  client.CopyFrameToPart(bg);
  EXPECT_EQ(Picture(bg)[0][0], C);
  client.backgroundLive = true;
  services.net.joined = true;
  // Live now, but joined: either condition alone is enough to keep the old picture. The last copy
  // goes through because neither holds any longer.
  client.CopyFrameToPart(bg);
  EXPECT_EQ(Picture(bg)[0][0], C);
  services.net.joined = false;
  client.CopyFrameToPart(bg);
  EXPECT_EQ(Picture(bg)[0][0], A);
  client.DetachPart(bg, true);
}

TEST_F(CameraClient, AFrameHeaderBeyondTheMappingIsSkipped) {
  ServerAppears(kDevice);
  WriteFrame(kDevice, 2, 2, {{C, D}, {A, B}});
  TObj& p = Camera("P", kDevice, 2, 2);
  client.AttachPart(p);
  Notice(kDevice, FrameReadyCode);
  GivePicture(p);
  Data(p).cameraImage()->Fill(0);
  // Such a frame would need 4000 * 4000 * 3 + 16 = 48000016 bytes while 4096 are mapped. The size
  // has to be compared with the mapping before any pixel is read, or the copy would run past its
  // end.
  const CameraFrameHeader huge{4000, 4000, kDevice, 0};
  std::memcpy(memory[kDevice]->data(), &huge, sizeof huge);
  client.CopyFrameToPart(p);
  EXPECT_EQ(Picture(p)[0][0], 0u);
  // Grown by the server: the client maps it again and reads the frame.
  ASSERT_TRUE(memory[kDevice]->Grow(4000 * 4000 * 3 + 16));
  client.CopyFrameToPart(p);
  // The huge frame is square too, so the part keeps its size.
  EXPECT_EQ(p.width, 2);
  int32_t w = 0, h = 0;
  EXPECT_NE(client.GetFrame(p, w, h), nullptr);
  EXPECT_EQ(w, 4000);
}

TEST_F(CameraClient, APartFitsTheFrameAspectAndItsChildrenMoveOutward) {
  TObj& p = Camera("P", kDevice, 320, 240, "ReqSize=640,480");
  p.pagePos = 0;  // the children show their keyframes as they are
  TObj& left = *TObj::CreateChild(p, "L", kindPicture, -1);
  TObj& right = *TObj::CreateChild(p, "R", kindPicture, -1);
  left.SetX(-10);
  left.SetY(-20);
  right.SetX(5);
  right.SetY(30);
  // 1280 x 720 within the requested 640 x 480 gives 640 x 360. The part grows by 320 and 120, so
  // each child moves half of that away from the centre: x from -10 to -170 and from 5 to 165, y
  // from -20 to -80 and from 30 to 90.
  TCaptureImageF::FitPartToFrame(p, 1280, 720);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 360);
  EXPECT_EQ(left.x, -170);
  EXPECT_EQ(left.y, -80);
  EXPECT_EQ(right.x, 165);
  EXPECT_EQ(right.y, 90);
  // The keyframe moves along with the child; otherwise the next placement from it would put the
  // child back.
  EXPECT_EQ(left.GetPlacement(p.pageIndex)->x, -170);
  // A taller frame: the requested height, the width of its aspect.
  TCaptureImageF::FitPartToFrame(p, 480, 640);
  // The height limits this time: 480 * 480 / 640 = 360.
  EXPECT_EQ(p.width, 360);
  EXPECT_EQ(p.height, 480);
  // A size of 0 changes nothing.
  for (const auto& [W, H] : {std::pair{0, 480}, std::pair{640, 0}, std::pair{-5, 480}}) {
    TCaptureImageF::FitPartToFrame(p, W, H);
    EXPECT_EQ(p.width, 360);
    EXPECT_EQ(p.height, 480);
  }
  // A requested width of 0 falls back to the part's own, which is 0 as well, so there is no size
  // to fit and the part stays as it is.
  p.text = "ReqSize=0,0";
  p.width = 0;
  TCaptureImageF::FitPartToFrame(p, 640, 480);
  EXPECT_EQ(p.width, 0);
}

TEST_F(CameraClient, CameraEventsAttachResendAndDetach) {
  ServerAppears(kDevice);
  TObj& p = Camera("P", kDevice, 320, 240);
  p.pagePos = 0;
  // Event 4 attaches only a live part: nothing happens at position 0, while the same event at 0.1
  // further down takes a slot. Event 1 attaches even at 0.
  client.CameraPartEvent(4, p);
  EXPECT_TRUE(client.slots().empty());
  client.CameraPartEvent(1, p);
  ASSERT_EQ(client.slots().size(), 1u);
  client.CameraPartEvent(11, p);
  // Counted after event 11, so only what event 5 causes is measured: one message to the server.
  const size_t n = ToServer().size();
  client.CameraPartEvent(5, p);
  EXPECT_EQ(ToServer().size(), n + 1);
  client.CameraPartEvent(8, p);
  // The slot stays in the list with no part, ready for the next attach.
  EXPECT_FALSE(client.slots()[0].part);
  p.pagePos = 0.1;
  client.CameraPartEvent(4, p);
  EXPECT_TRUE(client.slots()[0].part);
}

}  // namespace
}  // namespace quillory::captureimage_test
