// Fuzzes a recording part's two streams inside a valid container. The first two bytes give the length
// of "<part>!0"; its bytes follow and the rest is "<part>!1". The journal is loaded, every block is read,
// and the journal is written back: renumbered blocks and "<part>!0" must load again into a journal
// that writes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "journal/Recobj.h"

namespace {

using quillory::TObj;
using quillory::TRecObjData;

void Put(quillory::TPFile& file, const std::string& name, const std::vector<uint8_t>& bytes) {
  quillory::TVFile s(&file, name);
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<uint8_t> Stream(quillory::TPFile& file, const std::string& name) {
  return quillory::TVFile(&file, name).ReadWhole().value_or(std::vector<uint8_t>{});
}

void LoadEveryBlock(TRecObjData& journal) {
  journal.Load();
  if (!journal.Blocks.empty()) journal.EnsureBlockLoaded(static_cast<int32_t>(journal.Blocks.size()) - 1);
  for (const auto& block : journal.Blocks)
    if (block == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  (void)quillory::fuzzing::QuietDocumentHost();
  if (size > (1u << 16)) return 0;
  quillory::fuzz::Input in{bytes, size};
  const size_t low = in.Byte();
  const size_t journalSize = low | size_t{in.Byte()} << 8;
  const std::vector<uint8_t> journalBytes = in.Bytes(journalSize);
  const std::vector<uint8_t> blockBytes = in.Bytes(in.size);

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  TObj* rec = TObj::CreateChild(*root, "Rec", quillory::kindRecording, 0);
  quillory::TPFile& file = *root->container;
  Put(file, "Board/Rec!0", journalBytes);
  Put(file, "Board/Rec!1", blockBytes);

  auto journal = std::make_unique<TRecObjData>(*rec);
  LoadEveryBlock(*journal);
  (void)journal->GetDurationMs();
  journal->SaveBlocks();
  journal->Save();
  const std::vector<uint8_t> journalOnce = Stream(file, "Board/Rec!0");
  const std::vector<uint8_t> blocksOnce = Stream(file, "Board/Rec!1");

  journal = std::make_unique<TRecObjData>(*rec);
  LoadEveryBlock(*journal);
  journal->SaveBlocks();
  journal->Save();
  if (Stream(file, "Board/Rec!0") != journalOnce || Stream(file, "Board/Rec!1") != blocksOnce) std::abort();
  return 0;
}
