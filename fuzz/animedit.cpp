// Fuzzes the animation window's model over the parts of any board: the input is the "/" stream of an
// otherwise valid container, opened as a document from memory. Every part's rows, times, totals, jump
// lists and transition word are shown as the window's refill shows them, then its times are spread,
// scaled and normalised and its transition written, as the window's edits do.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Binio.h"
#include "core/Pfile.h"
#include "dialogs/Animedit.h"
#include "fuzz/Documenthost.h"

namespace {

// A container image holding only the stream "/" with `tree` as its bytes.
std::vector<uint8_t> AnimTreeImage(const uint8_t* tree, size_t size) {
  quillory::ContainerHeader header{};
  std::memcpy(header.signature, "Lumetrixa 021000", 16);
  const int32_t dirSize = 4 + 16 + 1;
  header.directoryOffset = 4096;
  header.directorySize = dirSize;
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + 4096);
  quillory::VectorSink sink(image);
  quillory::ByteWriter out(sink, image.size());
  out.I32(1);
  out.I32(1);
  out.U8('/');
  out.I32(8);
  out.I32(size == 0 ? 0 : 4096 + dirSize);
  out.I32(static_cast<int32_t>(size));
  image.insert(image.end(), tree, tree + size);
  return image;
}

void ShowAndEdit(quillory::TObj& part, int32_t typed) {
  using namespace quillory;
  const int32_t pages = part.PageCount();
  if (pages == 0) return;
  for (int32_t p = 0; p < pages; ++p) {
    (void)PageRowText(part, p);
    const std::string text = AnimTimeText(AnimPageTime(part, p), false);
    if (text.empty()) __builtin_trap();
  }
  const int64_t total = TotalPageTime(part);
  const int32_t pos = TimeToScrollPos(total);
  if (pos < 0 || pos > kAnimScrollMax) __builtin_trap();
  const AnimRows rows = ClampRows(part, {part.pageIndex, part.pageIndex + 3});
  if (rows.top < 0 || rows.bottom >= pages) __builtin_trap();
  (void)AnimTimeText(SelectedTimeSum(part, rows.top, rows.bottom), true);
  const JumpPageList jumps = JumpPageItems(part.anim.mouseJumpPage, part.parent);
  if (jumps.selected >= static_cast<int32_t>(jumps.items.size())) __builtin_trap();
  (void)JumpPageText(part.anim.mouseJumpPage, part.parent);
  const uint32_t w = ShownEffectWord(part);
  (void)EffectAtPageShown(part);
  if (EffectVariantItems(EffectKind(w)).empty()) __builtin_trap();
  ScaleSelectedTimes(part, rows.top, std::max(rows.top, rows.bottom), typed);
  SetTotalPageTime(part, ReadAnimTime(AnimTimeText(total, false)));
  NormalizePageTimes(part);
  SetEffectWord(part, w & ~0xFF00u, (typed & 1) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  if (size < 4 || size > (1u << 20)) return 0;
  int32_t typed = 0;
  std::memcpy(&typed, data, 4);
  const std::vector<uint8_t> image = AnimTreeImage(data + 4, size - 4);
  std::unique_ptr<quillory::TObj> board = quillory::TObj::OpenFromStream(image);
  if (board->kind == quillory::kindShell) return 0;
  std::function<void(quillory::TObj&)> walk = [&](quillory::TObj& part) {
    ShowAndEdit(part, typed);
    for (auto& child : part.children) walk(*child);
  };
  walk(*board);
  return 0;
}
