// Frames from a capture server in its own process to two clients (goal: none of 200 frames dropped by
// the server, each in both pictures within 30 ms of its capture).
//
// The server is the built QuilloryPro with the pattern camera at 10 frames per second, started by the
// first client; both clients are board windows of this process with their own endpoints, each with one
// 320 x 240 camera part. The pattern stamps each frame with its counter and its capture time (monotonic
// clock, ms); a client reads both from its part's picture when it copies the frame in. Reported:
// frames missing from the counters seen by either client, and the largest capture-to-picture delay.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "media/Cameralink.h"
#include "media/Captureimage.h"
#include "parts/Exeobj.h"
#include "platform/Patterncamera.h"
#include "platform/Shellopen.h"
#include "platform/qt/Linklistener.h"

namespace quillory {
namespace {

constexpr int kFrames = 200;

// One board window of this process: its endpoint, its camera client and one camera part.
struct BenchBoard {
  BenchBoard(platform::WindowId window, int32_t device)
      : link([this](const CameraLinkMessage& m) { return client.HandleLinkMessage(m); }, window), client(link) {
    listener = platform::LinkListener::Listen(std::to_string(window),
                                              [this](const platform::LinkRequest& r) { return link.Serve(r); });
    part = TObj::CreateRoot("Camera", kindExecution);
    part->width = 320;
    part->height = 240;
    part->kindOptions = static_cast<uint16_t>(device);
    part->pagePos = 0.1;
    part->anim.runFlags |= 0x10;
    auto picture = std::make_unique<TImg>(320, 240);
    picture->Fill(0);
    static_cast<TExeObjData&>(*part->kindData).SetCameraFrame(std::move(picture));
  }
  ~BenchBoard() { client.DetachPart(*part, true); }
  // Copies a new frame in; its counter and delay are kept when it is one not seen before.
  void Take() {
    client.CopyNewFrames();
    const uint32_t* row = static_cast<TExeObjData&>(*part->kindData).cameraImage()->Row(0);
    const auto value = [](uint32_t c) { return (c & 0xFF) | (c >> 8 & 0xFF) << 8 | (c >> 16 & 0xFF) << 16; };
    const uint32_t counter = value(row[0]);
    if (counter == 0 || seen.count(counter)) return;
    seen.insert(counter);
    const uint32_t delay = (platform::PatternClockMs() - value(row[1])) & 0xFFFFFF;
    maxDelay = std::max(maxDelay, delay);
  }

  LocalCameraLink link;
  TCaptureImageF client;
  std::unique_ptr<platform::LinkListener> listener;
  std::unique_ptr<TObj> part;
  std::set<uint32_t> seen;
  uint32_t maxDelay = 0;
};

void BM_FramesToTwoClients(benchmark::State& state) {
  RegisterExeKind();
  const std::filesystem::path run = std::filesystem::temp_directory_path() / ("camera-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  ::setenv("QUILLORY_PATTERN_CAMERA", "1", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto device = static_cast<int32_t>(platform::ListCameraDevices().size()) - 1;
  for (auto _ : state) {
    {
      BenchBoard first(515151, device), second(525252, device);
      // The server ends itself once both clients have left it.
      first.client.StartServer = [](const std::vector<std::string>& words, int32_t& pid) {
        std::vector<std::string> program = words;
        program[0] = QUILLORY_PRO_PROGRAM;
        return platform::StartProgramWithId(program, pid);
      };
      first.client.AttachPart(*first.part);
      const QDeadlineTimer started(30000);
      while (first.seen.empty() && !started.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        first.Take();
      }
      second.client.AttachPart(*second.part);
      first.seen.clear(), second.seen.clear();
      first.maxDelay = second.maxDelay = 0;
      const QDeadlineTimer deadline(kFrames * 100 + 20000);
      while ((first.seen.size() < kFrames || second.seen.size() < kFrames) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        first.Take();
        second.Take();
      }
      const auto missing = [](const std::set<uint32_t>& seen) {
        return seen.empty() ? kFrames : static_cast<int>(*seen.rbegin() - *seen.begin() + 1 - seen.size());
      };
      state.counters["frames"] = static_cast<double>(std::min(first.seen.size(), second.seen.size()));
      state.counters["dropped"] = std::max(missing(first.seen), missing(second.seen));
      state.counters["max_delay_ms"] = std::max(first.maxDelay, second.maxDelay);
    }
  }
  std::filesystem::remove_all(run);
}
BENCHMARK(BM_FramesToTwoClients)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
