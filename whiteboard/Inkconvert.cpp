// Ink into parts and back: "$DrawImage" parts for whole ink layers, "Image" parts per group of strokes
// or from the page background, figures from straight figure-pen gestures, and the straightness test.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "parts/Figureobj.h"
#include "parts/Penobj.h"
#include "render/Render.h"
#include "run/Services.h"
#include "script/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Picturepart.h"

namespace quillory {

TObj* NewPicturePart(TObj& parent, const std::string& name, const TImg& image, int32_t picturePage) {
  TObj* part = TObj::CreateChild(parent, name, kindPicture, -1);
  part->width = image.width();
  part->height = image.height();
  if (auto set = part->kindData ? KindTable(part->kind).SetPageImage : nullptr)
    set(*part->kindData, picturePage, image, nullptr);
  return part;
}

namespace {

// Grouping works on cells of 4 x 4 pixels with a border of two cells on every side.
constexpr int32_t kCellSide = 4;
constexpr int32_t kCellBorder = 2;
// Cell values: grown around some ink, reached by the current region fill, found while growing.
constexpr uint8_t kGrown = 1;
constexpr uint8_t kFilled = 2;
constexpr uint8_t kFound = 4;
// Ink cutting grows every drawn pixel over rows -4..4 of these half widths (by distance from its row);
// background cutting over rows -2..2.
constexpr std::array<int32_t, 5> kInkGrowth = {4, 4, 4, 3, 2};
constexpr std::array<int32_t, 3> kPictureGrowth = {2, 2, 1};
// Marks parts made from ink or the page picture in the first run-state byte.
constexpr uint8_t kMadeFromInk = 0x10;
constexpr uint8_t kLayerModeBits = 0x0F;
constexpr uint8_t kFixedLayerMode = 4;
constexpr int32_t kMarkerPenKind = 2;
const std::string kDrawImagePrefix = "$DrawImage";

bool IsDrawnInk(uint8_t b) { return b >= 64; }

class CellGrid {
 public:
  // The grid of a picture of pw x ph pixels.
  CellGrid(int32_t pw, int32_t ph)
      : width(pw / kCellSide + 2 * kCellBorder),
        height(ph / kCellSide + 2 * kCellBorder),
        cells(static_cast<size_t>(width) * height) {}

  uint8_t& At(int32_t cx, int32_t cy) { return cells[static_cast<size_t>(cy) * width + cx]; }
  static int32_t CellOf(int32_t pixel) { return pixel / kCellSide + kCellBorder; }

  // Marks with kGrown the cells around (cx, cy): row offset d gets half width growth[|d|]; clipped.
  void Grow(int32_t cx, int32_t cy, std::span<const int32_t> growth) {
    const auto reach = static_cast<int32_t>(growth.size()) - 1;
    for (int32_t d = -reach; d <= reach; ++d) {
      const int32_t y = cy + d;
      if (y < 0 || y >= height) continue;
      const int32_t half = growth[static_cast<size_t>(std::abs(d))];
      const int32_t from = std::max(0, cx - half), to = std::min(width - 1, cx + half);
      uint8_t* row = &At(0, y);
      for (int32_t x = from; x <= to; ++x) row[x] |= kGrown;
    }
  }

  int32_t width;
  int32_t height;
  std::vector<uint8_t> cells;
};

// Scanline fill of the 4-connected cells of value kGrown around (x, y) with kFilled, through a work list
// of seeds so that a winding region needs no deep stack. Returns the cell box (right and bottom
// exclusive); empty when the start cell is not kGrown.
TRect FillRegion(uint8_t* grid, int32_t w, int32_t h, int32_t x, int32_t y) {
  TRect box{w, h, 0, 0};
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  struct Seed {
    int32_t x, y;
  };
  std::vector<Seed> work{{x, y}};
  while (!work.empty()) {
    const Seed s = work.back();
    work.pop_back();
    uint8_t* row = grid + static_cast<size_t>(s.y) * w;
    if (row[s.x] != kGrown) continue;
    int32_t left = s.x, right = s.x;
    while (left > 0 && row[left - 1] == kGrown) --left;
    while (right < w - 1 && row[right + 1] == kGrown) ++right;
    std::fill(row + left, row + right + 1, kFilled);
    box = {std::min(box.left, left), std::min(box.top, s.y), std::max(box.right, right + 1),
           std::max(box.bottom, s.y + 1)};
    // One seed per run of fillable cells in the rows above and below the span.
    for (const int32_t ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = grid + static_cast<size_t>(ny) * w;
      for (int32_t i = left; i <= right; ++i)
        if (next[i] == kGrown && (i == left || next[i - 1] != kGrown)) work.push_back({i, ny});
    }
  }
  return box.left < box.right ? box : TRect{};
}

// Cuts every grown region of the grid out of a pw x ph picture: `drawn`(x, y) tells the pixels that
// belong to a region, `take`(x, y, pixel) moves one of them into the region's image and `make`(pixel
// box, image) receives each image that is not empty. Seeds are visited in row order.
template <class Drawn, class Take, class Make>
void CutRegions(CellGrid& grid, int32_t pw, int32_t ph, Drawn drawn, Take take, Make make) {
  const int32_t lastCol = pw / kCellSide + 1, lastRow = ph / kCellSide + 1;
  // Calls visit(x, y) for every pixel in the picture of the cells of value kFilled in the cell box.
  auto forFilledPixels = [&](const TRect& cells, auto visit) {
    for (int32_t cy = cells.top; cy < cells.bottom; ++cy)
      for (int32_t cx = cells.left; cx < cells.right; ++cx) {
        // The border cells hold no pixels.
        if (grid.At(cx, cy) != kFilled || cx < kCellBorder || cy < kCellBorder) continue;
        const int32_t x0 = (cx - kCellBorder) * kCellSide, x1 = std::min(pw, x0 + kCellSide);
        const int32_t y0 = (cy - kCellBorder) * kCellSide, y1 = std::min(ph, y0 + kCellSide);
        for (int32_t y = y0; y < y1; ++y)
          for (int32_t x = x0; x < x1; ++x) visit(x, y);
      }
  };
  for (int32_t sy = kCellBorder; sy <= lastRow; ++sy)
    for (int32_t sx = kCellBorder; sx <= lastCol; ++sx) {
      if (grid.At(sx, sy) != kGrown) continue;
      const TRect cells = FillRegion(grid.cells.data(), grid.width, grid.height, sx, sy);
      TRect box{pw, ph, 0, 0};
      forFilledPixels(cells, [&](int32_t x, int32_t y) {
        if (!drawn(x, y)) return;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
      });
      std::unique_ptr<TImg> image;
      if (box.left < box.right) image = std::make_unique<TImg>(box.Width(), box.Height());
      // Out of memory the region's pixels stay where they are.
      if (image && image->HasPixels())
        forFilledPixels(cells, [&](int32_t x, int32_t y) {
          if (drawn(x, y)) take(x, y, image->Row(y - box.top)[x - box.left]);
        });
      for (int32_t cy = cells.top; cy < cells.bottom; ++cy)
        for (int32_t cx = cells.left; cx < cells.right; ++cx)
          if (grid.At(cx, cy) == kFilled) grid.At(cx, cy) = 0;
      if (image && image->HasPixels()) make(box, std::move(image));
    }
}

// A picture part made from ink.
TObj* MakePicturePart(TObj& parent, const std::string& name, const TImg& image, int32_t picturePage) {
  TObj* part = NewPicturePart(parent, name, image, picturePage);
  part->anim.runFlags |= kMadeFromInk;
  return part;
}

void SetLayerMode(TObj& part, uint8_t mode) {
  part.anim.dragFlags = static_cast<uint8_t>((part.anim.dragFlags & ~kLayerModeBits) | mode);
}

bool IsDocumentRoot(const TObj& part) {
  return part.parent == nullptr && part.root == &part && part.container;
}

bool IsDrawImage(const TObj& part) { return part.name.starts_with(kDrawImagePrefix); }

// The children placed on `page` of the container whose names mark them as ink, in placement order.
std::vector<TObj*> DrawImagesOnPage(TObj& container, int32_t page) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = container.PageList(page))
    for (const auto& placement : *list)
      if (placement->part != nullptr && IsDrawImage(*placement->part)) parts.push_back(placement->part);
  return parts;
}

// Renders the parts relative to the container at scale 1 into a w x h picture and converts every pixel
// with alpha into ink; none when memory runs out.
InkBuffer RenderPartsToInk(TObj& container, std::span<TObj* const> parts, int32_t w, int32_t h) {
  const auto plane = InkPlaneBytes(w, h);
  if (!plane) return nullptr;
  TImg picture(w, h);
  InkBuffer map = AllocInkBuffer(*plane + 4);
  if (!picture.HasPixels() || !map) return nullptr;
  for (TObj* part : parts) DrawObjectsToImage(*part, container, picture, -1, 1, 1);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = picture.Row(y);
    uint8_t* out = map.get() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x)
      if ((row[x] >> 24) != 0) out[x] = ArgbToInk(row[x]);
  }
  return map;
}

void GoToPage(TObj& part, int32_t page) {
  part.pagePos = page;
  part.pageIndex = page;
}

void RestorePagePos(TObj& part, double pos) {
  part.pageIndex = static_cast<int32_t>(std::lround(pos));
  part.SetPagePos(pos);
}

// One page's ink as a "$DrawImage" part of the target, placed and scaled to cover the same area; none
// for a page without ink.
TObj* PageInkToPart(TObj& source, TObj& target, int32_t page) {
  const auto ink = LoadDrawData(source, page);
  if (!ink) return nullptr;
  const int32_t mw = ink->width, mh = ink->height;
  const uint8_t* map = ink->map.get();
  TRect box{mw, mh, 0, 0};
  for (int32_t y = 0; y < mh; ++y)
    for (int32_t x = 0; x < mw; ++x)
      if (IsDrawnInk(map[static_cast<size_t>(y) * mw + x]))
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
  if (box.left >= box.right) return nullptr;
  TImg image(box.Width(), box.Height());
  if (!image.HasPixels()) return nullptr;
  for (int32_t y = box.top; y < box.bottom; ++y) {
    uint32_t* row = image.Row(y - box.top);
    for (int32_t x = box.left; x < box.right; ++x) {
      const uint8_t b = map[static_cast<size_t>(y) * mw + x];
      if (IsDrawnInk(b)) row[x - box.left] = InkToArgb(b);
    }
  }
  const double sx = static_cast<double>(target.width) / mw, sy = static_cast<double>(target.height) / mh;
  TObj* part = MakePicturePart(target, "$DrawImage", image, 0);
  SetLayerMode(*part, 0);
  ScriptService().CompilePart(*part, false);
  ScriptService().RecompileDependants(*part);
  // The box's centre from the map's centre, y upward; right and bottom lie one past the box.
  const double x = (box.left + box.right) / 2.0 - mw / 2.0;
  const double y = mh / 2.0 - (box.top + box.bottom) / 2.0;
  part->SetScaleX(sx);
  part->SetScaleY(sy);
  part->SetX(x * sx);
  part->SetY(y * sy);
  return part;
}

}  // namespace

TObj* DrawDataToImageParts(TObj& source, TObj* target, int32_t page) {
  if (!IsDocumentRoot(source)) return nullptr;
  TObj& to = target != nullptr ? *target : source;
  const double sourcePos = source.pagePos, targetPos = to.pagePos;
  TObj* last = nullptr;
  if (page == -1) {
    for (int32_t p = 0; p < source.PageCount(); ++p) {
      GoToPage(source, p);
      GoToPage(to, p);
      if (TObj* part = PageInkToPart(source, to, p)) last = part;
    }
  } else {
    const int32_t p = source.pageIndex;
    GoToPage(to, p);
    last = PageInkToPart(source, to, p);
  }
  RestorePagePos(source, sourcePos);
  if (&to != &source) RestorePagePos(to, targetPos);
  if (&to == &source) {
    TPFile* file = source.container.get();
    for (int32_t p = 0; p < source.PageCount(); ++p)
      if (file->HasStream(DrawDataStreamName(p))) TVFile(file, DrawDataStreamName(p)).Clear();
  }
  return last;
}

void CopyDrawImagesToDrawData(TObj& source, TObj& target, int32_t firstPage, int32_t lastPage,
                              int32_t targetFirstPage) {
  const double pos = source.pagePos;
  for (int32_t p = std::max(0, firstPage); p <= lastPage && p < source.PageCount(); ++p) {
    const std::vector<TObj*> parts = DrawImagesOnPage(source, p);
    if (parts.empty()) continue;
    // The part's keyframe on page p places it.
    source.SetPagePos(p);
    const InkBuffer map = RenderPartsToInk(source, std::span(parts.data(), 1), target.width, target.height);
    if (map) SaveDrawData(target, p - firstPage + targetFirstPage, target.width, target.height, map.get());
  }
  if (source.pagePos != pos) RestorePagePos(source, pos);
}

void MergeDrawImagesIntoDrawData(TObj& container, TObj& target) {
  const double pos = container.pagePos;
  for (int32_t p = 0; p < container.PageCount(); ++p) {
    const std::vector<TObj*> parts = DrawImagesOnPage(container, p);
    if (parts.empty()) continue;
    container.SetPagePos(p);
    const InkBuffer map = RenderPartsToInk(container, parts, target.width, target.height);
    // Out of memory the parts stay, so that no ink is lost.
    if (!map) continue;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) (*it)->RemoveFromPage(p, nullptr);
    SaveDrawData(target, p, target.width, target.height, map.get());
  }
  RestorePagePos(container, pos);
}

void TKRExeDM::InkToImageParts(bool fixed) {
  uint8_t* map = ink.ActiveInkMap;
  if (Container == nullptr || map == nullptr || Container->width <= 0 || Container->height <= 0) return;
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  const double sx = static_cast<double>(w) / Container->width,
               sy = static_cast<double>(h) / Container->height;
  const uint64_t pixels = static_cast<uint64_t>(w) * h;
  if (std::any_of(map, map + pixels, [](uint8_t b) { return b != 0; })) ink.InkDirty = true;
  ink.TakeInkSnapshot();

  CellGrid grid(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = map + static_cast<size_t>(y) * w;
    const int32_t cy = CellGrid::CellOf(y);
    uint8_t* cellRow = &grid.At(0, cy);
    int32_t x = 0;
    while (x < w) {
      // Eight empty bytes at a time.
      if (x + 8 <= w) {
        uint64_t eight;
        std::memcpy(&eight, row + x, 8);
        if ((eight & 0xC0C0C0C0C0C0C0C0ull) == 0) {
          x += 8;
          continue;
        }
      }
      const int32_t cx = CellGrid::CellOf(x);
      if ((cellRow[cx] & kFound) != 0) {
        x = (x / kCellSide + 2) * kCellSide;
        continue;
      }
      if (!IsDrawnInk(row[x])) {
        ++x;
        continue;
      }
      grid.Grow(cx, cy, kInkGrowth);
      cellRow[cx] |= kFound;
      x = (x / kCellSide + 2) * kCellSide;
    }
  }
  for (uint8_t& cell : grid.cells) cell &= kGrown;

  uint8_t* changes = map + ink.InkBufferSize;
  const int32_t halfW = Container->width / 2, halfH = Container->height / 2;
  TObj* first = nullptr;
  auto drawn = [&](int32_t x, int32_t y) { return IsDrawnInk(map[static_cast<size_t>(y) * w + x]); };
  auto take = [&](int32_t x, int32_t y, uint32_t& pixel) {
    const size_t at = static_cast<size_t>(y) * w + x;
    pixel = InkToArgb(map[at]);
    map[at] = 0;
    changes[at] |= 1;
  };
  auto make = [&](const TRect& box, std::unique_ptr<TImg> image) {
    TObj* part = MakePicturePart(*Container, "Image", *image, -1);
    SetLayerMode(*part, fixed ? kFixedLayerMode : 0);
    part->SetScaleX(1 / sx);
    part->SetScaleY(1 / sy);
    part->SetX((box.left + box.right) / (2 * sx) - halfW);
    part->SetY(-((box.top + box.bottom) / (2 * sy) - halfH));
    JournalService().NotifyPartAddedOrRemoved(nullptr, part, Container->pageIndex, nullptr);
    if (first == nullptr) first = part;
  };
  CutRegions(grid, w, h, drawn, take, make);

  AfterBoardChange();
  if (first != nullptr) RunService().SetActivePart(first);
  InvalidateInkChanges();
  JournalService().NotifyDrawLayerChanged(nullptr, Container->pageIndex, nullptr, 1);
}

void TKRExeDM::FlattenPage() {
  if (Container == nullptr) return;
  std::unique_ptr<TImg> picture = ReadPagePicture(*Container);
  if (!picture) return;
  const std::unique_ptr<TImg> old = TImg::CreateCopy(*picture);
  MoveBackgroundPartsIntoPicture(*Container, *picture);

  const int32_t pw = picture->width(), ph = picture->height();
  CellGrid grid(pw, ph);
  for (int32_t y = 0; y < ph; ++y) {
    const uint32_t* row = picture->Row(y);
    const int32_t cy = CellGrid::CellOf(y);
    for (int32_t x = 0; x < pw;) {
      if ((row[x] >> 24) == 0) {
        ++x;
        continue;
      }
      grid.Grow(CellGrid::CellOf(x), cy, kPictureGrowth);
      x = (x / kCellSide + 2) * kCellSide;
    }
  }

  const int32_t w = Container->width, h = Container->height;
  TObj* first = nullptr;
  auto drawn = [&](int32_t x, int32_t y) { return (picture->Row(y)[x] >> 24) != 0; };
  auto take = [&](int32_t x, int32_t y, uint32_t& pixel) {
    pixel = picture->Row(y)[x];
    picture->Row(y)[x] = 0;
  };
  auto make = [&](const TRect& box, std::unique_ptr<TImg> image) {
    TObj* part = MakePicturePart(*Container, "Image", *image, -1);
    part->anim.dragFlags |= kFixedLayerMode;
    part->SetX((box.left + box.right) / 2 - w / 2);
    part->SetY(h / 2 - (box.top + box.bottom) / 2);
    JournalService().NotifyPartAddedOrRemoved(nullptr, part, Container->pageIndex, nullptr);
    if (first == nullptr) first = part;
  };
  CutRegions(grid, pw, ph, drawn, take, make);

  picture->Fill(0);
  StorePagePicture(*Container, *picture);
  JournalService().NotifyImageChanged(*Container, *picture, Container->pageIndex, nullptr, *old);
  Container->MarkChanged();
  AfterBoardChange();
  if (first != nullptr) RunService().SetActivePart(first);
}

void TKRExeDM::FillCellRegion(uint8_t* grid, int32_t gridWidth, int32_t gridHeight, int32_t x, int32_t y) {
  FillRegion(grid, gridWidth, gridHeight, x, y);
}

void TKRExeDM::StrokeToFigure() {
  if (StrokePointsPrev.size() <= 2 || Container == nullptr) return;
  const double w = ink.GetPenWidth(Tool) * (Settings.HighResInk ? 1 : 2);
  const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(Settings.PenColor[Tool]);

  TObj* figure = TObj::CreateChild(*Container, "Draw", kindFigure, -1);
  figure->anim.dragFlags |= kFixedLayerMode;
  TObj* pen = TObj::CreateChild(*figure, "Pen", kindPen, -1);
  pen->SetScaleX(w / 32);
  pen->SetScaleY(w / 32);
  auto& penData = static_cast<TPenObjData&>(*pen->kindData);
  penData.type = 0;
  penData.style = 0;
  penData.colour = colour;
  if (PenKind(Tool) == kMarkerPenKind) pen->SetAlpha(128);
  penData.Save();
  pen->hidden = true;

  std::vector<int32_t> points = StrokePointsPrev;
  // A gesture without its trailing figure mode draws a plain line.
  int32_t mode = 1;
  if (points.size() % 2 != 0) {
    mode = points.back();
    points.pop_back();
  }
  auto& figureData = static_cast<TDrawObjData&>(*figure->kindData);
  if (points.size() == 4)
    figureData.MakeFromGesture({points[0], points[1], points[2], points[3]}, ink.InkWidth, ink.InkHeight,
                               mode);
  figureData.Save();
  JournalService().NotifyPartAddedOrRemoved(nullptr, figure, Container->pageIndex, nullptr);
}

bool TKRExeDM::IsStrokeStraight() {
  const std::vector<int32_t>& p = StrokePoints;
  if (p.size() <= 3) return false;
  const size_t pairs = p.size() / 2;
  const int64_t sx = p[0], sy = p[1];
  // In doubles: points far apart in 32 bits have squared distances beyond 64.
  auto distanceSq = [&](size_t i) {
    const auto dx = static_cast<double>(p[2 * i] - sx), dy = static_cast<double>(p[2 * i + 1] - sy);
    return dx * dx + dy * dy;
  };
  size_t far = 0;
  double best = 0;
  for (size_t i = 1; i < pairs; ++i)
    if (const double d = distanceSq(i); d > best) {
      best = d;
      far = i;
    }
  if (best == 0) return false;
  const double length = std::sqrt(best);
  const double nx = -(p[2 * far + 1] - sy) / length, ny = (p[2 * far] - sx) / length;
  const double limit = length * 10 * 0.01;
  for (size_t i = 0; i < pairs; ++i) {
    const double off = std::abs(std::round((p[2 * i] - sx) * nx + (p[2 * i + 1] - sy) * ny));
    if (off > limit) return false;
  }
  const int32_t fx = p[2 * far], fy = p[2 * far + 1];
  StrokePoints = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), fx, fy, 0};
  StraightLineRect = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), fx, fy};
  return true;
}

}  // namespace quillory
