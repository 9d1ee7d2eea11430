// A drop query answered by a second process: QuilloryPro started as a child on a board, idle, is asked
// over the link whether it takes a drop now, as a board window asks before it hands a part over. Each
// iteration is one query and its answer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Procutil.h"
#include "platform/Locallink.h"
#include "shell/Siblinglink.h"

namespace {

using namespace quillory;
namespace fs = std::filesystem;

void BM_DropQuery(benchmark::State& state) {
  char pattern[] = "/tmp/qlinkbenchXXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  for (const char* folder : {"home", "tmp", "run"}) fs::create_directory(dir + "/" + folder);
  fs::permissions(dir + "/run", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
  ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  const std::string board = dir + "/lesson.bhn";
  fs::copy_file(QUILLORY_FIXTURES "/whiteboard/inked_board.bhn", board);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("HOME", QString::fromStdString(dir + "/home"));
  environment.insert("QUILLORY_ANNOUNCE_READY", "1");
  child.setProcessEnvironment(environment);
  child.start(QUILLORY_PRO_PROGRAM, {QString::fromStdString(board)});
  std::string output;
  while (output.find("ready\n") == std::string::npos && child.waitForReadyRead(120000))
    output += child.readAllStandardOutput().toStdString();
  uint32_t window = 0;
  for (const std::string& endpoint : platform::LinkEndpoints())
    std::from_chars(endpoint.data(), endpoint.data() + endpoint.size(), window);
  if (window == 0 || SendToBoardWindow(window, kDropObjToWindowMsg, 0, {}) != LinkReplyReady) {
    state.SkipWithError("the program did not answer the drop query");
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(SendToBoardWindow(window, kDropObjToWindowMsg, 0, {}));
  }
  child.kill();
  child.waitForFinished(60000);
  fs::remove_all(dir);
}
BENCHMARK(BM_DropQuery)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
