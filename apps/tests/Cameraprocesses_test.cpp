// The camera in two real processes: this process is the camera client of a board window, the capture
// server is the built QuilloryPro started by it with the pattern camera, under the offscreen platform
// with one runtime folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/tests/Containertest.h"
#include "media/Cameralink.h"
#include "media/Captureimage.h"
#include "media/Captureserver.h"
#include "parts/Exeobj.h"
#include "platform/Locallink.h"
#include "platform/Patterncamera.h"
#include "platform/Shellopen.h"
#include "platform/qt/Linklistener.h"
#include "tests/Childprocess.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::cameraprocesses_test {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

constexpr platform::WindowId kThisBoard = 424242;
constexpr platform::WindowId kOtherBoard = 434343;

class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs the event loop until `done` holds or two minutes have passed (the server is a whole program that
// starts under the sanitizers); false then.
bool Await(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(120000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Runs `ask`, a request to the server, on a thread of its own as another process would, while this thread
// goes on answering the server's frame notices. Asked from this thread, the request would wait for a
// server that waits for this thread's answer, and the server would drop this board as failing.
template <typename Answer>
Answer AskAside(const std::function<Answer()>& ask) {
  Answer answer{};
  QEventLoop loop;
  std::thread asking([&] {
    answer = ask();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  asking.join();
  return answer;
}

// Whether `pid` is still a camera server: once the server has ended its process id may already belong to
// another program (a test running beside this one), which must be neither waited for nor killed.
bool ProcessAlive(int32_t pid) {
  if (pid <= 0) return false;
  return testing::ProcessCommandLine(pid).find(std::string("\0/*2", 4)) != std::string::npos;
}

class CameraProcesses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterExeKind(); }
  CameraProcesses() {
    for (const char* folder : {"home", "tmp", "run"}) fs::create_directory(dir / folder);
    fs::permissions(dir / "run", fs::perms::owner_all);
    services.shell.boardWindow = kThisBoard;
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 640;
    root->height = 480;
    services.shell.documentRoot = root.get();
    listener = platform::LinkListener::Listen(
        std::to_string(kThisBoard), [this](const platform::LinkRequest& r) { return link.Serve(r); });
    // The server is the built program, not this test program.
    client.StartServer = [this](const Words& words, int32_t& pid) {
      Words program = words;
      program[0] = QUILLORY_PRO_PROGRAM;
      starts.push_back(program);
      const int rc = platform::StartProgramWithId(program, pid);
      serverPid = pid;
      return rc;
    };
    device = static_cast<int32_t>(platform::ListCameraDevices().size()) - 1;
  }
  ~CameraProcesses() override {
    for (TObj* p : parts) client.DetachPart(*p, true);
    if (ProcessAlive(serverPid)) ::kill(serverPid, SIGKILL);
  }

  TObj& Camera(const std::string& name, int32_t w, int32_t h) {
    TObj& p = *TObj::CreateChild(*root, name, kindExecution, -1);
    p.width = w;
    p.height = h;
    p.kindOptions = static_cast<uint16_t>(device);
    p.pagePos = 0.1;
    p.anim.runFlags |= 0x10;
    auto picture = std::make_unique<TImg>(w, h);
    picture->Fill(0);
    static_cast<TExeObjData&>(*p.kindData).SetCameraFrame(std::move(picture));
    parts.push_back(&p);
    return p;
  }
  TImg& Picture(TObj& p) { return *static_cast<TExeObjData&>(*p.kindData).cameraImage(); }
  // The frame counter the pattern wrote into the part's picture (top-left pixel: blue, green, red).
  uint32_t Counter(TObj& p) {
    const uint32_t c = Picture(p).Row(0)[0];
    return (c & 0xFF) | (c >> 8 & 0xFF) << 8 | (c >> 16 & 0xFF) << 16;
  }
  // Runs until a frame later than `after` is in the part.
  bool FrameAfter(TObj& p, uint32_t after) {
    return Await([&] {
      client.CopyNewFrames();
      return Counter(p) > after && Counter(p) < 0x10000;
    });
  }
  bool ServerGone() {
    return Await([&] { return !ProcessAlive(serverPid); });
  }
  bool ServerLeftNothing() {
    const auto endpoints = platform::LinkEndpoints();
    const bool socket =
        std::find(endpoints.begin(), endpoints.end(), "camera" + std::to_string(device)) != endpoints.end();
    const int fd = ::shm_open(platform::SharedMemoryName(CameraMemoryName(device)).c_str(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    return !socket && fd < 0;
  }

  testing::TempDir dir;
  EnvironmentVariable runtime{"XDG_RUNTIME_DIR", dir / "run"};
  EnvironmentVariable temp{"TMPDIR", dir / "tmp"};
  EnvironmentVariable home{"HOME", dir / "home"};
  EnvironmentVariable platformName{"QT_QPA_PLATFORM", "offscreen"};
  EnvironmentVariable pattern{"QUILLORY_PATTERN_CAMERA", "1"};
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  LocalCameraLink link{[this](const CameraLinkMessage& m) { return client.HandleLinkMessage(m); }};
  TCaptureImageF client{link};
  std::unique_ptr<platform::LinkListener> listener;
  std::vector<Words> starts;
  int32_t serverPid = 0;
  int32_t device = 0;
  std::vector<TObj*> parts;
};

TEST_F(CameraProcesses, OneServerFeedsBothPartsUprightAndEndsWithTheLastDetach) {
  ASSERT_TRUE(listener);
  TObj& a = Camera("A", 320, 240);
  TObj& b = Camera("B", 320, 240);
  client.AttachPart(a);
  client.AttachPart(b);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0][1], "/*2" + std::to_string(kThisBoard) + "," + std::to_string(device) + ",320,240,10");
  ASSERT_TRUE(FrameAfter(a, 0)) << "no frame from the server";
  ASSERT_TRUE(FrameAfter(b, Counter(b)));
  EXPECT_EQ(client.slots()[0].view, client.slots()[1].view);
  EXPECT_NE(AskAside<platform::WindowId>([&] { return link.FindServerWindow(device, 0); }), 0u);
  // The pattern's red quarter is at the top of the picture.
  EXPECT_EQ(Picture(a).Row(10)[100], 0xFFFF0000u);
  EXPECT_NE(Picture(a).Row(230)[100], 0xFFFF0000u);
  client.DetachPart(a, true);
  ASSERT_TRUE(FrameAfter(b, Counter(b)));
  EXPECT_TRUE(ProcessAlive(serverPid));
  client.DetachPart(b, false);
  EXPECT_TRUE(ServerGone());
  EXPECT_TRUE(ServerLeftNothing());
}

TEST_F(CameraProcesses, AClientThatVanishedIsDroppedAndTheServerGoesOn) {
  ASSERT_TRUE(listener);
  TObj& a = Camera("A", 160, 120);
  client.AttachPart(a);
  ASSERT_TRUE(FrameAfter(a, 0));
  // A second board window joins the server, then vanishes as a killed process would.
  auto other =
      platform::LinkListener::Listen(std::to_string(kOtherBoard), [](const platform::LinkRequest& r) {
        return r.code == kCameraLinkWhoCode ? std::optional<uint32_t>(kOtherBoard)
                                            : std::optional<uint32_t>(FrameReadyCode);
      });
  ASSERT_TRUE(other);
  const platform::WindowId server = client.slots()[0].serverWindow;
  ASSERT_NE(server, 0u);
  EXPECT_EQ(AskAside<std::optional<int32_t>>([&] {
              return link.Send(server, {static_cast<int64_t>(kOtherBoard), kCameraConnect});
            }),
            FrameReadyCode);
  ASSERT_TRUE(FrameAfter(a, Counter(a)));
  other.reset();
  ASSERT_TRUE(FrameAfter(a, Counter(a) + 2));
  // Had the vanished window stayed a client, the server would outlive this one.
  client.DetachPart(a, false);
  EXPECT_TRUE(ServerGone());
}

}  // namespace
}  // namespace quillory::cameraprocesses_test
