// The serving board's live background (a camera picture or the desktop behind a see-through board) sent
// to its joined boards in eight horizontal strips, only what changed, as quality-100 picture tiles; and
// the joined board's side: asking for the current page's background and taking the tiles into the
// background holder that the board window draws behind the page.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Img.h"
#include "net/Netf.h"
#include "parts/Exeobj.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

using BackgroundKind = ShellServices::SharedBackground::Kind;

constexpr int32_t kStrips = 8;
constexpr int32_t kLastStrip = kStrips - 1;
constexpr uint32_t kLastStripFlag = 1;
constexpr uint32_t kDesktopFlag = 2;
constexpr std::string_view kTilePrefix = "?BackImage.";
constexpr std::string_view kPointerPrefix = "?PointerData.";
// A received background larger than this is refused: its holder would take more than 256 MB.
constexpr int64_t kTileSideMax = 16384;
constexpr int64_t kTileAreaMax = int64_t{1} << 26;
// A strip rectangle marked for the whole strip at the next step.
constexpr TRect kWholeStrip{0, 0, -1, 0};

bool IsWhole(const TRect& r) { return r.right < r.left; }

// The smallest rectangle holding both; an empty one adds nothing.
TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The rows of strip `s` of a background `height` rows high: its first row and its row count.
std::pair<int32_t, int32_t> StripRows(int32_t height, int32_t s) {
  const int32_t h = (height + 7) / 8;
  const int32_t top = s * h;
  const int32_t rows = s == kLastStrip ? height - kLastStrip * h : h;
  return {top, std::clamp(std::min(rows, height - top), 0, h)};
}

// The changed span [left, right) of two rows that differ. A change is mostly a rectangle, so the span
// of the row above, `hint`, is tried first: two compares prove it. Otherwise the ends are found a
// block at a time.
std::pair<int32_t, int32_t> ChangedSpan(const uint32_t* from, const uint32_t* to, int32_t w,
                                        std::pair<int32_t, int32_t> hint) {
  const auto [hintLeft, hintRight] = hint;
  if (hintRight > hintLeft && hintRight <= w && from[hintLeft] != to[hintLeft] &&
      from[hintRight - 1] != to[hintRight - 1] &&
      std::memcmp(from, to, static_cast<size_t>(hintLeft) * 4) == 0 &&
      std::memcmp(from + hintRight, to + hintRight, static_cast<size_t>(w - hintRight) * 4) == 0)
    return hint;
  constexpr int32_t kBlock = 64;
  int32_t left = 0, right = w;
  while (left + kBlock <= w && std::memcmp(from + left, to + left, kBlock * 4) == 0) left += kBlock;
  while (from[left] == to[left]) ++left;
  while (right - kBlock >= left && std::memcmp(from + right - kBlock, to + right - kBlock, kBlock * 4) == 0)
    right -= kBlock;
  while (from[right - 1] == to[right - 1]) --right;
  return {left, right};
}

// A picture pixel has changed when it differs from the one sent; it is copied. Whole equal rows cost
// one compare.
TRect CompareRows(const TImg& source, int32_t top, TImg& stored) {
  TRect changed{0, 0, 0, 0};
  const int32_t w = stored.width();
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  std::pair<int32_t, int32_t> span{0, 0};
  for (int32_t y = 0; y < stored.height(); ++y) {
    const uint32_t* from = source.Row(top + y);
    uint32_t* to = stored.Row(y);
    if (std::memcmp(from, to, rowBytes) == 0) continue;
    span = ChangedSpan(from, to, w, span);
    const auto [left, right] = span;
    std::memcpy(to + left, from + left, static_cast<size_t>(right - left) * 4);
    changed = Union(changed, {left, y, right, y + 1});
  }
  return changed;
}

// A desktop pixel has changed when the lowest bit of its alpha is set (the board window sets it on the
// pixels it writes, a screen grab is opaque); it is copied opaque and the bit cleared in the source.
TRect TakeMarkedRows(TImg& source, int32_t top, TImg& stored) {
  constexpr uint32_t kMark = 0x01000000u;
  TRect changed{0, 0, 0, 0};
  const int32_t w = stored.width();
  for (int32_t y = 0; y < stored.height(); ++y) {
    uint32_t* from = source.Row(top + y);
    uint32_t* to = stored.Row(y);
    int32_t left = w, right = 0;
    for (int32_t x = 0; x < w; ++x) {
      if ((from[x] & kMark) == 0) continue;
      to[x] = from[x] | 0xFF000000u;
      from[x] &= ~kMark;
      left = std::min(left, x);
      right = x + 1;
    }
    if (right > left) changed = Union(changed, {left, y, right, y + 1});
  }
  return changed;
}

// "?BackImage.<page>,<flags>,<W>,<H>,<left>,<top>,<right>,<bottom>"
std::string TileName(int32_t page, uint32_t flags, int32_t w, int32_t h, const TRect& r) {
  std::string name(kTilePrefix);
  for (const int64_t n : {int64_t{page}, int64_t{flags}, int64_t{w}, int64_t{h}, int64_t{r.left},
                          int64_t{r.top}, int64_t{r.right}, int64_t{r.bottom}})
    name += std::to_string(n) + ',';
  name.pop_back();
  return name;
}

// Nullopt when the tile would not fit a frame.
std::optional<NetBytes> TileFrame(const std::string& name, int32_t w, int32_t h, NetSpan tile) {
  if (16 + name.size() + tile.size() > kNetFrameMaxLength) return std::nullopt;
  const uint32_t length = static_cast<uint32_t>(16 + name.size() + tile.size());
  NetBytes frame;
  frame.reserve(length);
  frame.resize(16 + name.size());
  const uint32_t words[4] = {length | 0x60000000u, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                             static_cast<uint32_t>(name.size())};
  std::memcpy(frame.data(), words, sizeof words);
  std::memcpy(frame.data() + 16, name.data(), name.size());
  // The tile, the bulk of the frame, is written once.
  frame.insert(frame.end(), tile.begin(), tile.end());
  return frame;
}

// Up to `count` decimal integers separated by commas, each read in 64 bits; nullopt when the text is
// anything else.
std::optional<std::vector<int64_t>> ReadNumbers(std::string_view text, size_t count) {
  std::vector<int64_t> numbers;
  while (numbers.size() < count) {
    int64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc()) return std::nullopt;
    numbers.push_back(n);
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (text.empty()) break;
    if (text[0] != ',') return std::nullopt;
    text.remove_prefix(1);
  }
  if (numbers.size() != count || !text.empty()) return std::nullopt;
  return numbers;
}

TExeObjData* HolderData(TObj* holder) {
  return holder != nullptr ? dynamic_cast<TExeObjData*>(holder->kindData.get()) : nullptr;
}

}  // namespace

// --- Server ---

void TNetF::SendBackgroundStrip() {
  const uint32_t now = TickCount();
  if (now - LastStripTime < static_cast<uint32_t>(std::max(BackgroundInterval, 0)) / kStrips) return;
  LastStripTime = now;
  if (Root == nullptr) return;
  const int32_t page = Root->GetPageId(Root->pageIndex);
  std::vector<TNetClientData*> onPage;
  for (auto& board : Boards)
    if (board && SharesWith(*board) && board->Share.BackgroundPage == page) onPage.push_back(board.get());
  if (onPage.empty()) return;
  ShellServices& shell = ShellService();
  const ShellServices::SharedBackground source = shell.SharedBackgroundSource();
  if (source.kind == BackgroundKind::Wait) return;
  const bool present = source.kind != BackgroundKind::None && source.width > 0 && source.height > 0;
  const int32_t w = present ? source.width : 1, h = present ? source.height : 1;
  const int32_t s = StripIndex;
  const auto [top, rows] = StripRows(h, s);

  std::unique_ptr<TImg>& stored = StoredStrips[static_cast<size_t>(s)];
  if (!stored || stored->width() != w || stored->height() != rows) {
    stored = std::make_unique<TImg>(w, rows);
    if (stored->HasPixels()) stored->Fill(0);
  }
  TRect changed;
  if (present && rows > 0 && stored->HasPixels()) {
    if (source.kind == BackgroundKind::Picture) {
      changed = CompareRows(*source.image, top, *stored);
    } else if (source.kind == BackgroundKind::Desktop) {
      changed = TakeMarkedRows(*source.image, top, *stored);
    } else {
      TImg grab(w, rows);
      if (shell.GrabScreenUnderWindow(top, grab)) {
        shell.BlitToLayeredWindow(grab, 0, top, 1);
        changed = TakeMarkedRows(grab, 0, *stored);
      }
    }
  }

  if (present != BackgroundPresent) {
    for (TNetClientData* board : onPage) {
      board->Share.StripsWhole = true;
      board->Share.BackgroundCycleOpen = true;
    }
  }
  BackgroundPresent = present;
  for (TNetClientData* board : onPage) {
    NetBoardShare& share = board->Share;
    if (std::exchange(share.StripsWhole, false)) share.StripRects.fill(kWholeStrip);
    TRect& r = share.StripRects[static_cast<size_t>(s)];
    if (IsWhole(r))
      r = {0, 0, w, rows};
    else
      r = Union(r, changed);
  }

  TRect encoded{0, 0, -1, -1};
  // The encoder's own buffer, good until the next encode.
  NetSpan tile;
  std::string sentName;
  bool sentTile = false;
  NetBlock sent;
  for (TNetClientData* board : onPage) {
    NetBoardShare& share = board->Share;
    if (share.BackgroundIdle) continue;
    TRect r = share.StripRects[static_cast<size_t>(s)];
    const bool hasTile = !r.IsEmpty();
    if (hasTile) {
      if (r != encoded) {
        // Strips only grow inside the stored strip, so the area lies inside it.
        TImg area(r.Width(), r.Height());
        for (int32_t y = 0; y < r.Height(); ++y)
          std::memcpy(area.Row(y), stored->Row(r.top + y) + r.left, static_cast<size_t>(r.Width()) * 4);
        tile = area.EncodeBlob(100);
        encoded = r;
      }
      share.StripRects[static_cast<size_t>(s)] = {};
      share.BackgroundCycleOpen = true;
    } else if (s != kLastStrip || !share.BackgroundCycleOpen) {
      continue;
    }
    if (s == kLastStrip) {
      share.BackgroundIdle = true;
      share.BackgroundCycleOpen = false;
      // A strip still marked whole is owed too.
      if (std::any_of(share.StripRects.begin(), share.StripRects.end(),
                      [](const TRect& rect) { return !rect.IsEmpty() || IsWhole(rect); })) {
        share.BackgroundIdle = false;
        share.BackgroundCycleOpen = true;
      }
    }
    r.left = std::min(r.left, w - 1);
    r.right = std::min(r.right, w);
    if (top + r.bottom > h) {
      r.top = std::min(r.top, std::max(rows - 1, 0));
      r.bottom = std::min(r.bottom, rows);
    }
    const uint32_t flags = (s == kLastStrip ? kLastStripFlag : 0) |
                           (source.kind == BackgroundKind::Desktop || source.kind == BackgroundKind::Screen
                                ? kDesktopFlag
                                : 0);
    std::string name = TileName(page, flags, w, h, Shifted(r, 0, top));
    // Boards sent the same tile share one frame.
    if (name != sentName || hasTile != sentTile) {
      std::optional<NetBytes> frame = TileFrame(name, w, h, hasTile ? tile : NetSpan());
      sent = frame ? MakeNetBlock(std::move(*frame)) : nullptr;
      sentName = std::move(name);
      sentTile = hasTile;
    }
    if (sent) board->Queue(sent);
  }
  StripIndex = (s + 1) % kStrips;
}

// --- Joined board ---

void TNetF::QueueBackgroundRequest() {
  QueueTextFrame(ClientQueue, std::string(kTilePrefix) + std::to_string(LastBackgroundPage));
}

void TNetF::RequestBackground() {
  if (Root == nullptr || Station == 0) return;
  const int32_t page = Root->GetPageId(Root->pageIndex);
  if (page == LastBackgroundPage) return;
  if (TExeObjData* data = HolderData(BackgroundHolder.get()))
    if (TImg* image = data->cameraImage(); image != nullptr && image->HasPixels()) image->Fill(0);
  LastBackgroundPage = page;
  QueueBackgroundRequest();
}

TObj* TNetF::GetBackgroundPart() {
  return BackgroundHolder && BackgroundHolder->alpha != 0 ? BackgroundHolder.get() : nullptr;
}

void TNetF::ReceiveImageFrame(std::string_view name, NetSpan data, uint32_t, int32_t) {
  if (name.starts_with(kTilePrefix)) {
    ReceiveTile(name.substr(kTilePrefix.size()), data);
    return;
  }
  if (!name.starts_with(kPointerPrefix)) return;
  const std::optional<std::vector<int64_t>> owner = ReadNumbers(name.substr(kPointerPrefix.size()), 1);
  if (!owner || (*owner)[0] < 0 || (*owner)[0] > kStationLimit) return;
  SetPointerLook(static_cast<int32_t>((*owner)[0]), data);
}

void TNetF::ReceiveTile(std::string_view numbers, NetSpan data) {
  const std::optional<std::vector<int64_t>> n = ReadNumbers(numbers, 8);
  if (!n || (*n)[0] != LastBackgroundPage) return;
  const int64_t flags = (*n)[1];
  const int64_t w = (*n)[2], h = (*n)[3];
  if (w >= 1 && h >= 1 && w <= kTileSideMax && h <= kTileSideMax && w * h <= kTileAreaMax)
    PutTile(static_cast<int32_t>(w), static_cast<int32_t>(h), (flags & kDesktopFlag) != 0,
            {(*n)[4], (*n)[5], (*n)[6], (*n)[7]}, data);
  if ((flags & kLastStripFlag) != 0) QueueBackgroundRequest();
}

void TNetF::PutTile(int32_t w, int32_t h, bool stretched, std::array<int64_t, 4> rect, NetSpan data) {
  if (!BackgroundHolder) {
    BackgroundHolder = TObj::CreateRoot("BackImage", kindExecution);
    BackgroundHolder->alpha = 0;
  }
  TObj& holder = *BackgroundHolder;
  TExeObjData* holderData = HolderData(&holder);
  if (holderData == nullptr) return;
  if (holder.width != w || holder.height != h) {
    holder.SetSizeCentered(w, h, nullptr);
    holder.alpha = w == 1 && h == 1 ? 0 : 255;
    if (Root != nullptr) Root->MarkChanged();
  }
  TImg* image = holderData->cameraImage();
  if (image == nullptr || image->width() != w || image->height() != h) {
    auto fresh = std::make_unique<TImg>(w, h);
    if (!fresh->HasPixels()) return;
    fresh->Fill(0);
    image = fresh.get();
    holderData->ShowLiveImage(std::move(fresh));
  }
  const auto [left, top, right, bottom] = rect;
  const int64_t tileW = right - left, tileH = bottom - top;
  if (data.empty() || tileW < 1 || tileH < 1 || tileW > w || tileH > h) return;
  // The tile decodes at its rectangle's size whatever its data claims.
  TImg tile(static_cast<int32_t>(tileW), static_cast<int32_t>(tileH));
  if (!tile.HasPixels()) return;
  tile.LoadFromMemory(data.data(), data.size());
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(right, w), y1 = std::min<int64_t>(bottom, h);
  if (x1 <= x0 || y1 <= y0) return;
  const TRect to{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                 static_cast<int32_t>(y1)};
  for (int32_t y = to.top; y < to.bottom; ++y)
    std::memcpy(image->Row(y) + to.left, tile.Row(static_cast<int32_t>(y - top)) + (x0 - left),
                static_cast<size_t>(to.Width()) * 4);
  if (Root == nullptr || LastBackgroundPage != Root->GetPageId(Root->pageIndex) || Root->width <= 0 ||
      Root->height <= 0)
    return;
  holder.relativeScale = stretched;
  const double sx = static_cast<double>(Root->width) / w, sy = static_cast<double>(Root->height) / h;
  holder.scaleX = stretched ? sx : std::min(sx, sy);
  holder.scaleY = stretched ? sy : std::min(sx, sy);
  InvalidateTile(to, w, h);
}

void TNetF::InvalidateTile(const TRect& tile, int32_t w, int32_t h) {
  WhiteboardServices& engine = WhiteboardService();
  const TImg* board = engine.BoardImage();
  if (board == nullptr || Root == nullptr) return;
  const int32_t bw = board->width(), bh = board->height();
  const double fx = bw * BackgroundHolder->scaleX / Root->width;
  const double fy = bh * BackgroundHolder->scaleY / Root->height;
  // Each corner of the grown tile, centred on the background, in board-image pixels.
  auto at = [](int32_t v, double f, int32_t size) {
    return static_cast<int32_t>(std::clamp(v * f, -1e9, 1e9)) + size / 2;
  };
  const TRect r{at(tile.left - 1 - w / 2, fx, bw) - 1, at(tile.top - 1 - h / 2, fy, bh) - 1,
                at(tile.right + 1 - w / 2, fx, bw) + 1, at(tile.bottom + 1 - h / 2, fy, bh) + 1};
  const TRect inside = Intersect(r, {0, 0, bw, bh});
  if (!inside.IsEmpty()) engine.InvalidateRect(inside);
}

}  // namespace quillory
