// The latencies a user feels in the full program, on one core (goals: the first page of a 100-page board
// within 1 s of the start, a page change within 100 ms, also on a board of photographs at every page,
// the save of a 40-page board within 0.5 s).
//
// The boards are 1280 x 1024, as on the user's road, and made here once: every page holds its own ink
// (handwriting in a 2560 x 2048 map, as the high-resolution ink setting stores it), four 160 x 120
// pictures, a line of text and a 40 x 40 marker picture whose colour names the page.
//
// BM_ProgramStartToFirstPage: the built QuilloryPro started as a child process on the offscreen
// platform with a 1280 x 1024 screen, the whole process on one CPU, from the start of the child until it
// prints "ready" (the first paint of the window after the board's first page was composed). Argument:
// 0 for the 100-page board, 1 for an old-format board (tests/fixtures/documents/legacy0400.bhn). Each
// start has a fresh home folder; the child is ended after "ready", outside the time.
//
// BM_PageChangeInBoardWindow: the board window of this process (the programs' services installed, the
// start-up run as the program runs it, the run timer ticking every 10 ms) on the 100-page board: PageDown
// sent to the window as a key press and release, timed until the window has painted the next page (the
// marker of the new page is in the painted pixels). The new page is composed by the update pass of the
// next run timer tick, so the time holds the wait for that tick (up to 10 ms; the key comes right after
// the last page's paint here, so nearly all of it). At the last page Home goes back, outside the time.
//
// BM_PhotoPageChangeInBoardWindow: the same on a 200-page board with a photograph of its own on every page
// (a 1920 x 1080 JPEG in a picture part, shown at 2/3 of its size), through every page once from the
// first; besides the mean, the slowest page change.
//
// BM_SaveJpegBoardInBoardWindow: the same window on a 40-page JPEG parts file (".jpeg"), after a pen
// stroke on the shown page and a move of one of its pictures (outside the time): the save command (board
// command 8) posted and the update pass that runs it, timed until it returns; the file is saved in place.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/Runtimer.h"
#include "apps/Startup.h"
#include "bench/Onecpu.h"
#include "bench/Startwindow.h"
#include "bench/Testpictures.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Richtext.h"
#include "render/Ink.h"
#include "shell/Commandqueue.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"

extern char** environ;

namespace quillory {
namespace {

constexpr int32_t kBoardW = 1280, kBoardH = 1024;
constexpr int32_t kMarkerSide = 40;
// Where the marker's centre lies, in board units from the board's centre (y upwards): the top right corner.
constexpr int32_t kMarkerX = 590, kMarkerY = 440;

// The marker colour of `page`: distinct for every page of a board.
uint32_t MarkerColour(int32_t page) {
  return 0xFF000000u | static_cast<uint32_t>((page * 53 % 256) << 16 | (page * 97 % 256) << 8 | 200);
}

TObj* AddPicture(TObj& root, int32_t page, const TImg& picture, double x, double y) {
  TObj* part = TObj::CreateChild(root, "P", kindPicture, page);
  part->width = picture.width();
  part->height = picture.height();
  static_cast<TImageObjData&>(*part->kindData).SetPageImage(0, &picture, nullptr);
  Placement& key = part->EnsurePlacement(page);
  key.x = part->x = x;
  key.y = part->y = y;
  return part;
}

void AddText(TObj& root, int32_t page) {
  TObj* part = TObj::CreateChild(root, "T", kindText, page);
  part->SetSize(480, 60, nullptr);
  platform::RichText& rich = HiddenRichEdit();
  platform::CharFormat format;
  format.SetPoints(20);
  rich.SetDefaultFormat(format);
  rich.SetPlainText(u"ページ " + std::u16string(1, u'0' + page % 10) + u" の板書です。Page notes");
  static_cast<TTextObjData&>(*part->kindData).SetFromRichEdit(&rich, false, nullptr);
  Placement& key = part->EnsurePlacement(page);
  key.x = part->x = -300;
  key.y = part->y = 380;
}

// A board of `pages` pages without content.
std::unique_ptr<TObj> EmptyBoard(int32_t pages) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindPicture);
  root->width = kBoardW;
  root->height = kBoardH;
  for (int32_t page = 1; page < pages; ++page) root->InsertPage(page, "Page", -1);
  return root;
}

// What every page of the boards holds on top of its pictures: its marker, a line of text and its ink.
void AddMarkerTextAndInk(TObj& root, int32_t page, const std::vector<uint8_t>& ink) {
  TImg marker(kMarkerSide, kMarkerSide);
  marker.Fill(MarkerColour(page));
  AddPicture(root, page, marker, kMarkerX, kMarkerY);
  AddText(root, page);
  TVFile stream(root.container.get(), DrawDataStreamName(page));
  WriteInkStream(stream, 2 * kBoardW, 2 * kBoardH, ink.data());
}

// A board of `pages` pages as described at the top, saved at `path` (a JPEG parts file for ".jpeg").
void WriteBoard(const std::string& path, int32_t pages) {
  std::unique_ptr<TObj> root = EmptyBoard(pages);
  const std::unique_ptr<TImg> photo = Photo(160, 120, [](int32_t, int32_t) { return 255; });
  const std::vector<uint8_t> ink = Handwriting(2 * kBoardW, 2 * kBoardH, 2);
  for (int32_t page = 0; page < pages; ++page) {
    for (int32_t n = 0; n < 4; ++n) AddPicture(*root, page, *photo, -450 + n * 300, 200 - n * 60);
    AddMarkerTextAndInk(*root, page, ink);
  }
  if (std::filesystem::path(path).extension() == ".jpeg")
    root->SaveDocumentAs(path);
  else
    root->SaveDocument(path, false, -1);
}

// A board of `pages` pages, each with a photograph of 1920 x 1080 of its own under its marker, text and
// ink: a picture part holding it as a JPEG (quality 75), shown at 2/3 of its size across the board.
void WritePhotoBoard(const std::string& path, int32_t pages) {
  std::unique_ptr<TObj> root = EmptyBoard(pages);
  const std::unique_ptr<TImg> base = Photo(1920, 1080, [](int32_t, int32_t) { return 255; });
  const std::vector<uint8_t> ink = Handwriting(2 * kBoardW, 2 * kBoardH, 2);
  for (int32_t page = 0; page < pages; ++page) {
    // Pages differ: a band of the picture takes the page's marker colour.
    const std::unique_ptr<TImg> photo = TImg::CreateCopy(*base);
    for (int32_t y = page * 5 % 1040; y < page * 5 % 1040 + 40; ++y)
      std::fill_n(photo->Row(y), photo->width(), MarkerColour(page));
    TObj* part = AddPicture(*root, page, *photo, 0, 0);
    Placement& key = part->EnsurePlacement(page);
    key.scaleX = key.scaleY = part->scaleX = part->scaleY = 2.0 / 3;
    static_cast<TImageObjData&>(*part->kindData).CompressPages(75);
    AddMarkerTextAndInk(*root, page, ink);
  }
  root->SaveDocument(path, false, -1);
}

// The offscreen platform's screen: 1280 x 1024, as the user's road has it.
std::string OffscreenPlatform(const testing::TempDir& dir) {
  const std::string config = dir / "screen.json";
  std::ofstream(config) << R"({"screens": [{"name": "Bench", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  return "offscreen:configfile=" + config;
}

// ---- The program as a child ----

// The child's environment: ours, with a home, temporary and runtime folder of its own, the offscreen
// platform and the ready announcement.
std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& platform) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "TMPDIR" && name != "XDG_RUNTIME_DIR" && name != "QT_QPA_PLATFORM" &&
        name != "DISPLAY" && name != "WAYLAND_DISPLAY")
      env.push_back(entry);
  }
  for (const char* folder : {"tmp", "run"}) std::filesystem::create_directories(home + "/" + folder);
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  env.push_back("HOME=" + home);
  env.push_back("TMPDIR=" + home + "/tmp");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  env.push_back("QT_QPA_PLATFORM=" + platform);
  env.push_back("QUILLORY_ANNOUNCE_READY=1");
  return env;
}

// Starts the program on `board`, waits for "ready" on its output and ends it; false when it did not come.
bool StartUntilReady(const std::string& board, const std::vector<std::string>& env,
                     std::chrono::steady_clock::duration& took) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = QUILLORY_PRO_PROGRAM;
  std::vector<char*> argv{program.data(), const_cast<char*>(board.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string got;
  bool ready = false;
  while (spawned == 0 && !ready) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
    ready = got.find("ready\n") != std::string::npos;
  }
  took = std::chrono::steady_clock::now() - start;
  ::close(out[0]);
  if (spawned == 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  return ready;
}

void BM_ProgramStartToFirstPage(benchmark::State& state) {
  testing::TempDir dir;
  const std::string platform = OffscreenPlatform(dir);
  const std::string board = dir / "lesson.bhn";
  if (state.range(0) == 0)
    WriteBoard(board, 100);
  else
    testing::WriteAll(board, testing::ReadAll(QUILLORY_FIXTURES "/documents/legacy0400.bhn"));
  const OneCpu pinned(true);
  int run = 0;
  for (auto _ : state) {
    const std::vector<std::string> env = ChildEnvironment(dir / ("home" + std::to_string(run++)), platform);
    std::chrono::steady_clock::duration took{};
    if (!StartUntilReady(board, env, took))
      state.SkipWithError("the program did not announce its first page");
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
}
BENCHMARK(BM_ProgramStartToFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("oldFormat")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// ---- The board window in this process ----

// Watches the window's paints for the marker of a page.
class MarkerWatch final : public QObject {
 public:
  explicit MarkerWatch(TMainForRunF& window) : window_(window) { window.installEventFilter(this); }

  // Runs the event loop until the window has painted the marker of `page`; false after 10 s.
  bool WaitForPage(int32_t page) {
    wanted_ = MarkerColour(page);
    if (Shows(wanted_)) return true;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop_, &QEventLoop::quit);
    limit.start(10000);
    seen_ = false;
    loop_.exec();
    return seen_;
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || checking_) return false;
    // The paint is done by the time the loop looks: it draws what the engine presented last.
    QTimer::singleShot(0, this, [this] {
      if (!seen_ && Shows(wanted_)) {
        seen_ = true;
        loop_.quit();
      }
    });
    return false;
  }

 private:
  // The window's pixel at the marker, through its own paint of that pixel.
  bool Shows(uint32_t colour) {
    checking_ = true;
    // Board units grow upwards; the window shows the whole board.
    const QPoint at((kMarkerX + kBoardW / 2) * window_.width() / kBoardW,
                    (kBoardH / 2 - kMarkerY) * window_.height() / kBoardH);
    const QImage pixel = window_.grab(QRect(at, QSize(1, 1))).toImage();
    checking_ = false;
    return (pixel.pixel(0, 0) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
  }

  TMainForRunF& window_;
  QEventLoop loop_;
  uint32_t wanted_ = 0;
  bool seen_ = false;
  bool checking_ = false;
};

// The board window started on `board` as the program starts it; null when the board did not open.
std::unique_ptr<TMainForRunF> StartWindow(const testing::TempDir& dir, const std::string& board,
                                          int32_t pages) {
  auto window = StartBoardWindow(dir / "QuilloryPro", board);
  if (window->RootDocument == nullptr || window->RootDocument->PageCount() != pages) return nullptr;
  return window;
}

void SendKey(QWidget& window, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(&window, &release);
}

// A pen stroke across the window, as the pointer draws it, and the ticks that settle it.
void DrawStroke(QWidget& window, int32_t y) {
  const auto send = [&](QEvent::Type type, int32_t x, Qt::MouseButtons buttons) {
    const QPointF at(x, y);
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
  };
  send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
  for (int32_t x = 110; x <= 400; x += 10) {
    send(QEvent::MouseMove, x, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  send(QEvent::MouseButtonRelease, 400, Qt::NoButton);
  QEventLoop settle;
  QTimer::singleShot(50, &settle, &QEventLoop::quit);
  settle.exec();
}

// A new board of `pages` pages written to `board` by `write` and started in the board window, its first
// page shown; null, with the benchmark skipped, when it did not open or show.
std::unique_ptr<TMainForRunF> StartShownBoard(benchmark::State& state, const testing::TempDir& dir,
                                              const std::string& board, int32_t pages,
                                              void (*write)(const std::string&, int32_t) = WriteBoard) {
  write(board, pages);
  auto window = StartWindow(dir, board, pages);
  if (!window) {
    state.SkipWithError("the board did not open");
    return nullptr;
  }
  if (!MarkerWatch(*window).WaitForPage(0)) {
    state.SkipWithError("the first page was not shown");
    return nullptr;
  }
  return window;
}

void BM_PageChangeInBoardWindow(benchmark::State& state) {
  constexpr int32_t kPages = 100;
  testing::TempDir dir;
  const OneCpu pinned(true);
  const RunTimer runTimer;
  auto window = StartShownBoard(state, dir, dir / "lesson.bhn", kPages);
  if (!window) return;
  MarkerWatch watch(*window);
  for (auto _ : state) {
    TObj& root = *window->RootDocument;
    if (root.pageIndex == kPages - 1) {
      state.PauseTiming();
      SendKey(*window, Qt::Key_Home);
      if (!watch.WaitForPage(0)) state.SkipWithError("Home did not show the first page");
      state.ResumeTiming();
    }
    const int32_t next = root.pageIndex + 1;
    SendKey(*window, Qt::Key_PageDown);
    if (!watch.WaitForPage(next)) state.SkipWithError("PageDown did not show the next page");
  }
}
BENCHMARK(BM_PageChangeInBoardWindow)->UseRealTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_PhotoPageChangeInBoardWindow(benchmark::State& state) {
  constexpr int32_t kPages = 200;
  testing::TempDir dir;
  const std::string board = dir / "photos.bhn";
  const OneCpu pinned(true);
  const RunTimer runTimer;
  auto window = StartShownBoard(state, dir, board, kPages, WritePhotoBoard);
  if (!window) return;
  MarkerWatch watch(*window);
  double slowest = 0;
  for (auto _ : state) {
    const int32_t next = window->RootDocument->pageIndex + 1;
    const auto start = std::chrono::steady_clock::now();
    SendKey(*window, Qt::Key_PageDown);
    if (!watch.WaitForPage(next)) state.SkipWithError("PageDown did not show the next page");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowest = std::max(slowest, took);
    state.SetIterationTime(took);
  }
  state.counters["slowest_ms"] = slowest * 1000;
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(board));
}
BENCHMARK(BM_PhotoPageChangeInBoardWindow)->UseManualTime()->Iterations(199)->Unit(benchmark::kMillisecond);

void BM_SaveJpegBoardInBoardWindow(benchmark::State& state) {
  constexpr int32_t kPages = 40;
  testing::TempDir dir;
  const OneCpu pinned(true);
  const RunTimer runTimer;
  const std::string board = dir / "lesson.jpeg";
  auto window = StartShownBoard(state, dir, board, kPages);
  if (!window) return;
  MarkerWatch watch(*window);
  // A picture of the shown page moves before each save.
  TObj* picture = nullptr;
  for (const auto& child : window->RootDocument->children)
    if (IsPictureKind(child->kind) && child->GetPlacement(0) != nullptr) picture = child.get();
  if (picture == nullptr) {
    state.SkipWithError("no picture on the first page");
    return;
  }
  int32_t stroke = 0;
  for (auto _ : state) {
    state.PauseTiming();
    picture->SetX(picture->x + 1);
    DrawStroke(*window, 150 + 10 * stroke++);
    state.ResumeTiming();
    window->PostCommand(nullptr, 0, BoardCommand::bcSave);
    window->UpdatePass();
    if (!window->RootDocument->container || window->RootDocument->changeFlags != 0)
      state.SkipWithError("the board was not saved");
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(board));
}
BENCHMARK(BM_SaveJpegBoardInBoardWindow)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
  quillory::DisableHighDpiScaling();
  const quillory::testing::TempDir screen;
  qputenv("QT_QPA_PLATFORM", quillory::OffscreenPlatform(screen).c_str());
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
