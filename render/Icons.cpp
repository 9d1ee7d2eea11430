#include "render/Icons.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "render/Render.h"

namespace quillory {

namespace {

constexpr int32_t kIconSide = 32;
constexpr int64_t kIconBytes = int64_t{kIconSide} * kIconSide * 4;
// Where an icon stream's pixels land in the target's placement coordinates.
constexpr TRect kIconRect{-16, -16, 16, 16};

TPFile* ContainerOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

// The pixels of the part's icon stream `suffix` when it holds exactly a 32 x 32 raw picture (with or
// without its trailing zero byte); a missing stream is not created.
std::optional<std::vector<uint32_t>> ReadIconStream(const TObj& part, const char* suffix) {
  TPFile* file = ContainerOf(part);
  const std::string name = part.GetFullPath() + suffix;
  if (file == nullptr || !file->HasStream(name)) return std::nullopt;
  TVFile stream(file, name);
  const int64_t size = stream.GetSize();
  if (size != kIconBytes && size != kIconBytes + 1) return std::nullopt;
  const auto bytes = stream.ReadWhole();
  if (!bytes || static_cast<int64_t>(bytes->size()) != size) return std::nullopt;
  MemorySource source(*bytes);
  ByteReader in(source);
  std::vector<uint32_t> pixels(kIconSide * kIconSide);
  for (uint32_t& p : pixels) p = in.U32();
  if (!in.Ok()) return std::nullopt;
  return pixels;
}

// Replaces the target's pixels within the icon rectangle by the icon's.
void PutIcon(const std::vector<uint32_t>& icon, TImg& target) {
  const TRect& place = target.placeRect();
  const TRect r = Intersect(kIconRect, place);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* from = icon.data() + (y - kIconRect.top) * kIconSide - kIconRect.left;
    uint32_t* to = target.Row(y - place.top) - place.left;
    std::copy(from + r.left, from + r.right, to + r.left);
  }
}

// Empties the stream and writes the 32 x 32 target's pixels into it.
void WriteIconStream(TObj& part, const TImg& target) {
  TPFile* file = ContainerOf(part);
  if (file == nullptr) return;
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  for (int32_t i = 0; i < kIconSide * kIconSide; ++i) out.U32(target.pixels()[i]);
  if (!out.Ok()) return;
  TVFile stream(file, part.GetFullPath() + "!Icon");
  stream.Clear();
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool IsIconSized(const TImg& target) {
  return target.HasPixels() && target.width() == kIconSide && target.height() == kIconSide;
}

// Whether an item of the icon's display list is drawn: pens and paint buckets only as the part itself,
// `Local` items only with `allParts`.
bool DrawnInIcon(const DisplayItem& item, const TObj& part, bool allParts) {
  if (!item.drawn) return false;
  if (item.part->kind == kindPen || item.part->kind == kindPaint) return item.part == &part;
  return allParts || item.part == &part || !item.part->hidden;
}

// Renders the part into the target at the zoom that fits its larger side into the target's width, with
// bilinear sampling and the target recorded as the icon image.
void RenderIcon(TObj& part, TImg& target, bool allParts) {
  const TRect unit = part.GetBoundsRect(&part, 1, 1, nullptr);
  const int32_t side = std::max(unit.Width(), unit.Height());
  if (side <= 0) return;
  const double zoom = static_cast<double>(target.width()) / side;
  bool& fast = FastDrawFlag();
  const bool savedFast = fast;
  fast = false;
  const TRect clip = part.GetBoundsRect(&part, zoom, zoom, nullptr);
  DrawTransform unscaled;
  unscaled.toLocal = unscaled.toTarget = {1, 0, 0, 0, 1, 0};
  {
    PumpLockGuard pump;
    DrawBackgroundPart(part, part, target, zoom, zoom, part.pageIndex);
    std::vector<DisplayItem> list;
    BuildDisplayList(part, part, part.pagePos, zoom, zoom, list);
    IconTargetImage() = &target;
    for (const DisplayItem& item : list) {
      if (!DrawnInIcon(item, part, allParts)) continue;
      const bool ownTool = item.part->kind == kindPen || item.part->kind == kindPaint;
      DrawByKind(*item.part, target, clip, ownTool ? unscaled : item.transform, part, zoom, zoom);
    }
    IconTargetImage() = nullptr;
    for (DisplayItem& item : list) RestoreDisplayItem(item);
  }
  fast = savedFast;
}

}  // namespace

TImg*& IconTargetImage() {
  static TImg* target = nullptr;
  return target;
}

bool GetIcon(TObj& part, TImg& target, bool allParts) {
  const bool iconSized = IsIconSized(target);
  if (iconSized) {
    auto icon = ReadIconStream(part, "!UserIcon");
    if (!icon && (part.changeFlags & cfIconStale) == 0) icon = ReadIconStream(part, "!Icon");
    if (icon) {
      PutIcon(*icon, target);
      return true;
    }
  }
  RenderIcon(part, target, allParts);
  if (iconSized) {
    WriteIconStream(part, target);
    part.SetChangeFlags(part.changeFlags & ~cfIconStale);
    part.SetChangeFlags(part.changeFlags | cfIcon);
  }
  return false;
}

void DrawInfoIcon(TObj& part, TImg& target) {
  const TPFile* file = ContainerOf(part);
  const uint32_t colour = file ? file->header.backgroundColor : 0xFFFFFF;
  target.Fill(0xFF000000 | (colour & 0xFFFFFF));
  if (part.parent == nullptr) return;
  if (auto icon = ReadIconStream(part, "!UserIcon"))
    PutIcon(*icon, target);
  else
    RenderIcon(part, target, false);
}

void InvalidateIcon(TObj& part) {
  part.SetChangeFlags(part.changeFlags | cfIcon);
  TPFile* file = ContainerOf(part);
  const std::string name = part.GetFullPath() + "!Icon";
  if (file && file->HasStream(name)) TVFile(file, name).Clear();
}

void InvalidateIcons(TObj& part) {
  InvalidateIcon(part);
  for (auto& child : part.children) InvalidateIcons(*child);
}

void TreeRenderServices::InvalidateIcon(TObj& part) { quillory::InvalidateIcon(part); }

}  // namespace quillory
