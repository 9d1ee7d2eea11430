// Fuzzes opening a file into the board: the first byte chooses the extension the rest of the bytes are
// written under, and the file is opened in preload mode (as a drop does first) with the kinds of the
// parts library registered; the part built, if any, is freed.
#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "docfiles/Docfiles.h"
#include "fuzz/Documenthost.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Textobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {".bmp", ".dib",  ".png", ".jpg", ".jpeg", ".ico", ".csv", ".wmf",
                                            ".emf", ".gif",  ".wav", ".mid", ".txt",  ".rtf", ".exe", ".lnk",
                                            ".url", ".html", ".htm", ".bhn", ".krr",  ".avi"};
  static const std::string folder = [] {
    quillory::RegisterImageKinds();
    quillory::RegisterMetafileKind();
    quillory::RegisterTextKind();
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzzloadXXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  if (size == 0) return 0;
  quillory::fuzzing::QuietDocumentHost();
  const std::string path = folder + "/input" + kExtensions[data[0] % std::size(kExtensions)];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  quillory::LoadFile(path, nullptr, 0, 0, 0, true, 0, 0);
  std::unique_ptr<quillory::TObj> part(quillory::Drops().PreloadedPart);
  quillory::Drops().PreloadedPart = nullptr;
  std::filesystem::remove(path);
  return 0;
}
