// Fuzzes the file-list board's thumbnails: a data folder holds one board file and, optionally, the
// thumbnail cache, both from the input; the list is gathered and its first page given its thumbnails
// twice, gathered anew (the second pass reads the cache the first one filled). Byte 0: bit 0 writes the cache file from
// the next (16-bit length) bytes; the rest is the board file. Nothing may crash or allocate without bound.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Listboard.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "shell/Services.h"

namespace {

using quillory::TObj;

// The board window: the data folder, and the list board it is handed.
class ListWindow final : public quillory::NullShellServices {
 public:
  TObj* DocumentRoot() override { return root.get(); }
  std::string DataFolder() override { return folder; }
  void SwitchDocument(std::unique_ptr<TObj>& part) override { root = std::move(part); }

  std::string folder;
  std::unique_ptr<TObj> root;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static ListWindow* const window = [] {
    quillory::RegisterImageKinds();
    quillory::RegisterTextKind();
    quillory::RegisterExeKind();
    auto* w = new ListWindow;
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzzlistXXXXXX").string();
    w->folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directory(w->folder + "/設定");
    return w;
  }();
  quillory::fuzzing::QuietDocumentHost();
  quillory::platform::ScopedService<quillory::ShellSlot, quillory::ShellServices> shellSlot(window);
  quillory::fuzz::Input in{data, size};
  const uint8_t flags = in.Byte();
  const std::string cache = window->folder + "/設定/サムネイル.jpeg";
  std::filesystem::remove(cache);
  if (flags & 1) WriteFile(cache, in.Bytes(in.Word16()));
  WriteFile(window->folder + "/board.jpeg", in.Bytes(in.size));

  quillory::ListBoard() = {};
  window->root.reset();
  for (int pass = 0; pass < 2; ++pass) {
    quillory::GatherFileLists();
    quillory::UpdateListThumbnails();
  }
  quillory::ListBoard() = {};
  window->root.reset();
  return 0;
}
