// Fuzzes the command-line switches. Byte 0: bits 0-2 the board's page count less one (1 to 8 pages),
// bit 3 the board is the one the board window shows (deleting its pages moves the later pages' ink
// itself), bits 4-7 the random seed. The rest is a command line: scanned, and its last page list and
// shuffle applied to a small board whose pages carry their own part, display time and ink, as the
// board window applies them. Every page must keep what it is a copy of.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "core/Random.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"
#include "shell/Switches.h"

namespace {

using namespace quillory;

struct Shell final : NullShellServices {
  TObj* shown = nullptr;
  TObj* DocumentRoot() override { return shown; }
};

std::string Ink(int32_t page) { return "DrawData." + std::to_string(page); }

std::string StreamText(TPFile& file, const std::string& name) {
  if (!file.HasStream(name)) return "";
  const std::optional<std::vector<uint8_t>> bytes = TVFile(&file, name).ReadWhole();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "?";
}

// Pages "0" to count - 1; page i places the part "C<i>", lasts 100 + i ms and has the ink "ink<i>",
// but page 1 has none.
std::unique_ptr<TObj> SmallBoard(int32_t count) {
  auto board = TObj::CreateRoot("Board", kindControl);
  board->SetPageName(0, "0");
  for (int32_t i = 1; i < count; ++i) board->InsertPage(i, std::to_string(i), -1);
  for (int32_t i = 0; i < count; ++i) {
    TObj::CreateChild(*board, "C" + std::to_string(i), kindControl, i);
    board->SetPageDuration(i, 100 + i);
    if (i != 1) TVFile(board->container.get(), Ink(i)).Write(("ink" + std::to_string(i)).data(), 4);
  }
  return board;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckPages(TObj& board, int32_t count) {
  Check(board.PageCount() == count);
  for (int32_t page = 0; page < count; ++page) {
    const std::string name = board.GetPageName(page);
    Check(!name.empty() && name.size() == 1);
    const int32_t origin = name[0] - '0';
    const PlacementList* parts = board.PageList(page);
    Check(parts && parts->size() == 1 && (*parts)[0]->part->name == "C" + name);
    Check(board.GetPageDuration(page) == 100 + origin);
    Check(StreamText(*board.container, Ink(page)) == (origin == 1 ? "" : "ink" + name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::QuietDocumentHost();
  fuzz::Input in{data, size};
  const uint8_t mode = in.Byte();
  const std::string line = in.Text(in.size);
  std::optional<std::string> pageList;
  std::optional<int32_t> shuffle;
  for (const CommandLineSwitch& s : ScanSwitches(line)) {
    Check(s.valueBegin <= s.valueEnd && s.valueEnd <= line.size());
    if (s.letter == 'L') pageList = line.substr(s.valueBegin, s.valueEnd - s.valueBegin);
    if (s.letter == 'H') shuffle = s.number;
  }

  const int32_t count = (mode & 7) + 1;
  std::unique_ptr<TObj> board = SmallBoard(count);
  Shell shell;
  if (mode & 8) shell.shown = board.get();
  platform::ScopedService<ShellSlot, ShellServices> shellSlot(&shell);
  SeedRandom(mode >> 4);
  int32_t pages = count;
  if (pageList) {
    const std::vector<int32_t> list = ReadPageList(*pageList, count);
    Check(list.size() <= kMaxListedPages);
    if (RebuildPagesFromList(*board, list)) pages = static_cast<int32_t>(list.size());
  }
  if (shuffle) ShufflePages(*board, *shuffle);
  CheckPages(*board, pages);
  return 0;
}
