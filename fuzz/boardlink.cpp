// Fuzzes the board window's side of the local link: requests other programs send it, with the files some
// of them name. Byte 0: bit 0 gives the window a clip object, bit 1 writes the part file a peer hands over
// (the next 16-bit length and bytes), bit 2 writes the edited part's file an edit process saved back
// (likewise) and records its hand-out, bit 3 runs the window as the player. Then requests follow, each a
// 16-bit length and its bytes on the socket; in their texts "@" stands for the temporary folder, "%" for
// the window's id and "#" for the live sender's id. Nothing may crash or write outside that folder.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "core/Procutil.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "platform/Locallink.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Siblinglink.h"

namespace {

using namespace quillory;

constexpr uint32_t kSender = 7;

// The program's services, a private runtime folder for the link's window mutexes and a home of the run's
// own, the window whose first making starts nothing, and a live sender window's mutex: made once for the
// run.
struct LinkWorld {
  LinkWorld() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzzlinkXXXXXX").string();
    runtime = ::mkdtemp(pattern.data());
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The program's settings and data folder stay in the run's own folder.
    std::filesystem::create_directory(runtime + "/home");
    setenv("HOME", (runtime + "/home").c_str(), 1);
    DisableHighDpiScaling();
    static int argc = 1;
    static char name[] = "fuzz_boardlink";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    services = InstallServices();
    fuzzing::QuietDocumentHost();
    { TMainForRunF first; }
    window = std::make_unique<TMainForRunF>();
    window->AcceptFiles = true;
    sender = CreateWindowMutex(kSender);
  }
  std::string runtime;
  std::unique_ptr<InstalledServices> services;
  std::unique_ptr<TMainForRunF> window;
  std::unique_ptr<WindowMutex> sender;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Expanded(const std::string& text, const std::string& folder, uint32_t window) {
  std::string out;
  for (const char c : text) {
    if (c == '@')
      out += folder;
    else if (c == '%')
      out += std::to_string(window);
    else if (c == '#')
      out += std::to_string(kSender);
    else
      out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static LinkWorld* const world = new LinkWorld;
  TMainForRunF& window = *world->window;
  fuzzing::QuietDocumentHost();
  const std::string folder = ShellService().TempFolder();
  if (folder.empty()) return 0;
  fuzz::Input in{data, size};
  const uint8_t flags = in.Byte();
  const bool player = ModeFlags().player;
  ModeFlags().player = (flags & 8) != 0;

  auto board = TObj::CreateRoot("Board", kindControl);
  board->width = 64;
  board->height = 48;
  TObj::CreateChild(*board, "P", kindControl, 0);
  window.PaintState = 0;
  window.SetRootDocument(std::move(board));
  window.clipObject = flags & 1 ? TObj::CreateRoot("Copied", kindControl) : nullptr;
  const std::string handed = folder + "/" + DropObjFileName(kSender);
  if (flags & 2) WriteFile(handed, in.Bytes(in.Word16()));
  const std::string edited = folder + "/edited.bhn";
  window.editLinks.clear();
  if (flags & 4) {
    WriteFile(edited, in.Bytes(in.Word16()));
    window.RecordEditLink("P", edited);
  }
  while (in.size > 0) {
    const std::vector<uint8_t> bytes = in.Bytes(in.Word16());
    std::optional<platform::LinkRequest> request = platform::ParseLinkRequest(std::span(bytes));
    if (!request) continue;
    request->first = Expanded(request->first, folder, window.ClipWindowId);
    request->second = Expanded(request->second, folder, window.ClipWindowId);
    window.OnLinkRequest(*request);
  }
  // What was handed over waits for a command that is not run here.
  while (!window.Commands().Empty()) window.Commands().TakeFirst();
  window.draggedPart = nullptr;
  window.sentPart.reset();
  window.clipObject.reset();
  std::filesystem::remove(handed);
  std::filesystem::remove(edited);
  std::filesystem::remove(folder + "/" + ClipObjFileName(window.ClipWindowId));
  ModeFlags().player = player;
  return 0;
}
