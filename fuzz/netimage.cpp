// Fuzzes what board sharing receives for a part: a NetImageData block in either form with any width and
// height, and a kind-data stream holding any bytes that is then named for sending, taken up and sent on
// as a block. A block that GetNetImageData made must be taken again.
//
// Input: byte 0 mode, bytes 1-2 and 3-4 the width and height (int16), then the bytes.
//   mode bit 0: 0 apply the bytes as a block, 1 put them into a stream
//   mode bit 1: the full form (applying)
//   mode bits 2-3: the part's kind: text, execution, metafile, table
//   mode bit 4: the part's render stream holds a raw picture before
//   mode bits 5-7: the stream suffix asked for (streams)
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Boardrun.h"

namespace {

using quillory::TObj;

constexpr uint8_t kKinds[4] = {quillory::kindText, quillory::kindExecution, quillory::kindMetafile,
                               quillory::kindTable};
const char* const kSuffixes[8] = {"0", "1", "007", "2x", "", "99999999999", "-1", "Icon"};

void Put(TObj& part, const std::string& name, std::span<const uint8_t> bytes) {
  quillory::TVFile stream(part.root->container.get(), name);
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A board of two pages holding part T of `kind` on both, with children A and B on both of T's pages.
TObj& SharedPart(TObj& root, uint8_t kind, int32_t w, int32_t h) {
  root.InsertPage(1, "second", -1);
  TObj* part = TObj::CreateChild(root, "T", kind, 0);
  part->PlaceOnAllPages();
  part->width = w;
  part->height = h;
  part->InsertPage(1, "t1", -1);
  for (const char* name : {"A", "B"})
    TObj::CreateChild(*part, name, quillory::kindControl, 0)->PlaceOnAllPages();
  return *part;
}

int32_t Int16At(const uint8_t* data) {
  int16_t v;
  std::memcpy(&v, data, 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::PrepareBoardRun();
  if (size < 5 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  const int32_t w = Int16At(data + 1);
  const int32_t h = Int16At(data + 3);
  const std::span<const uint8_t> bytes(data + 5, size - 5);
  // Sizes a part may have but that only cost time are left out; the checks come before any of it.
  if (w > 0 && h > 0 && int64_t{w} * h > (1 << 16)) return 0;

  auto root = TObj::CreateRoot("Board", quillory::kindControl);
  const uint8_t kind = kKinds[(mode >> 2) & 3];
  if ((mode & 1) == 0) {
    TObj& part = SharedPart(*root, kind, 4, 3);
    if (mode & 0x10) {
      const std::vector<uint8_t> pixels(4 * 3 * 4, 0x7F);
      Put(part, part.GetFullPath() + (kind == quillory::kindExecution ? "!0" : "!2"), pixels);
    }
    part.ApplyNetImageData(bytes, w, h, (mode & 2) != 0);
    return 0;
  }

  const int32_t side = (w & 63) + 1, other = (h & 63) + 1;
  TObj* picture = TObj::CreateChild(*root, "P", quillory::kindPicture, -1);
  picture->width = side;
  picture->height = other;
  const std::string suffix = kSuffixes[(mode >> 5) & 7];
  Put(*picture, "Board/P!" + suffix, bytes);
  picture->GetTransferStreamName("Board/P!" + suffix);

  TObj& part = SharedPart(*root, kind, side, other);
  const std::string path = part.GetFullPath();
  Put(part, path + "!1", bytes);
  Put(part, path + "!0", bytes);
  if (mode & 0x10) Put(part, path + "!2", bytes);
  part.GetTransferStreamName(path + "!" + suffix);
  std::vector<std::pair<std::string, TObj*>> received = {{path + "!1", &part}};
  part.ReloadContent(path + "!1", &received);
  int32_t offset = 0;
  const std::optional<std::vector<uint8_t>> block = part.GetNetImageData(&offset);
  if (!block || !part.ApplyNetImageData(*block, side, other, true)) __builtin_trap();
  return 0;
}
