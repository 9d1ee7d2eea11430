/*
 * Lays out, paints and refreshes the grid of page thumbnails, and turns pointer input on it into
 * page changes, scrolling and view moves. Change notices render nothing: they set entries in
 * DirtyFlags and switch RefreshPending on, and RefreshStep later renders one page and asks for its
 * cell to be repainted. PaintRect draws what is cached and marks the pages it finds without a
 * thumbnail, which feeds the next steps. Thumbnails, PageIds and DirtyFlags are parallel lists
 * indexed by page and must change together. Cell positions derive from PerLine, Horizontal, the
 * thumbnail size and ScrollPos, so LayoutGrid has to come before them.
 */
#include "docfiles/Pageselect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Clock.h"
#include "core/Img.h"
#include "journal/Services.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

TObj* ShownBoard() { return ShellService().DocumentRoot(); }

// The board's page position with one decimal, as short as it reads: 3 and 2.5.
std::string PagePosText(double pos) {
  // Rounds to the nearest tenth: 2.54 gives floor(25.9) = 25 and prints 2.5. The stream's default
  // of six digits hides the binary residue of multiplying by 0.1, so 3 prints without decimals.
  std::ostringstream s;
  s << std::floor(pos * 10 + 0.5) * 0.1;
  return s.str();
}

bool Meets(const TRect& a, const TRect& b) { return !Intersect(a, b).IsEmpty(); }

TRect Grown(const TRect& r, int32_t d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// A board mouse release less than half a second ago.
bool JustReleased() {
  // Unsigned subtraction survives a wrap of the tick counter: a release at 0xFFFFFFF0 seen at 0x10
  // gives 32.
  const uint32_t since = TickCount() - ShellService().LastReleaseTick();
  return static_cast<int32_t>(since) >= 0 && since < 500;
}

}  // namespace

// Across and down have separate scales because the thumbnail's sides were each cut to whole
// pixels. A board without an area gives no usable scale, so the thumbnail keeps its old pixels.
void RenderThumbnail(TObj& board, int32_t page, TImg& thumbnail) {
  if (board.width <= 0 || board.height <= 0) return;
  TImg fresh(thumbnail.width(), thumbnail.height());
  DrawTreeToImage(board, board, fresh, page, double(thumbnail.width()) / board.width,
                  double(thumbnail.height()) / board.height);
  // Copies in one block, which relies on both images having the same size and 32-bit pixels
  // without padding between rows.
  std::memcpy(thumbnail.pixels(), fresh.pixels(),
              sizeof(uint32_t) * size_t(thumbnail.width()) * size_t(thumbnail.height()));
}

// --- Geometry ---

int32_t TPageSelectF::Pitch() const { return Horizontal ? ThumbWidth + 4 : ThumbHeight + 4; }

// Length along the scroll direction that is left for thumbnails: the button panel takes its height
// from a vertical list but not from a horizontal one.
int32_t TPageSelectF::UsableLength() const {
  return Horizontal ? width() - PerLine - 3 : height() - kPanelHeight - PerLine - 3;
}

int32_t TPageSelectF::MaxScroll() const {
  TObj* board = ShownBoard();
  return board ? (board->PageCount() / PerLine) * Pitch() : 0;
}

// Fits one board into the window, scrolls along the axis with room to spare, then divides the
// scale by PerLine. A 1600 by 900 board in a 614 by 216 window gives 610/1600 = 0.381 across and
// 161/900 = 0.179 down, so the list is horizontal with thumbnails 286 wide. Without a usable board
// the old layout stays.
void TPageSelectF::LayoutGrid(bool snap) {
  TObj* board = ShownBoard();
  if (!board || board->width <= 0 || board->height <= 0) return;
  const double usableWidth = width() - PerLine - 3;
  const double usableHeight = height() - kPanelHeight - PerLine - 3;
  const double sx = usableWidth / board->width, sy = usableHeight / board->height;
  double s = sx;
  Horizontal = sy < sx;
  if (Horizontal) s = sy;
  PerLine = std::max(PerLine, 1);
  s /= PerLine;
  // At least one pixel a side, since PageAtPoint and DragView divide by these sizes.
  ThumbWidth = std::max(static_cast<int32_t>(board->width * s), 1);
  ThumbHeight = std::max(static_cast<int32_t>(board->height * s), 1);
  if (!snap) return;
  const int32_t p = Pitch();
  // Rounds to the nearest line start: with a pitch of 100, 240 becomes 200 and 250 becomes 300.
  ScrollPos = std::min(p * ((ScrollPos + p / 2) / p), MaxScroll());
}

TRect TPageSelectF::CellRect(int32_t page) const {
  const int32_t p = Pitch();
  const int32_t d = page - (ScrollPos / p) * PerLine;
  // Pages before the first line in the window share one cell that ends before the client area.
  // Fixing both at -1 avoids division of a negative number, which truncates toward zero.
  const int32_t line = d < 0 ? -1 : d / PerLine, slot = d < 0 ? -1 : d % PerLine;
  const int32_t along = line * p - ScrollPos % p + 2;
  const int32_t left = Horizontal ? along : slot * (ThumbWidth + 1) + 2;
  const int32_t top = Horizontal ? slot * (ThumbHeight + 1) + 2 : along;
  return {left, top, left + ThumbWidth, top + ThumbHeight};
}

void TPageSelectF::ScrollToCurrentPage() {
  TObj* board = ShownBoard();
  if (!isVisible() || !board) return;
  const int32_t c = board->pageIndex, p = Pitch();
  // Whole lines that fit. A current page past them becomes the last whole line: with a pitch of
  // 100, length 350 and PerLine 1, page 5 seen from offset 0 scrolls to (5 - 3 + 1) * 100 = 300,
  // which shows pages 3 to 5.
  const int32_t k = UsableLength() / p;
  const int32_t first = (ScrollPos / p) * PerLine;
  int32_t scroll = ScrollPos;
  if (first > c)
    scroll = (c / PerLine) * p;
  else if (c >= first + k * PerLine)
    scroll = std::max(((c - k * PerLine) / PerLine + 1) * p, 0);
  if (scroll == ScrollPos) return;
  ScrollPos = scroll;
  RepaintAll();
}

// Scales the engine's view down to the current page's cell: view left 400 on a board 1600 wide is
// 50 in a thumbnail 200 wide. A view that covers the whole board gets the whole cell.
TRect TPageSelectF::GetViewFrameRect() const {
  TObj* board = ShownBoard();
  TRect frame{0, 0, ThumbWidth, ThumbHeight};
  const TKRExeDM* engine = ExeDM();
  if (engine && engine->Board && engine->Board->width() > 0 && engine->Board->height() > 0) {
    // During a press the frame follows draggedView, because the engine may not have applied the
    // requested view yet.
    const TRect view = pressed ? draggedView : engine->ViewRect;
    if (view != engine->Board->placeRect()) {
      const double fx = double(ThumbWidth) / engine->Board->width();
      const double fy = double(ThumbHeight) / engine->Board->height();
      frame = {int32_t(view.left * fx), int32_t(view.top * fy), int32_t(view.right * fx),
               int32_t(view.bottom * fy)};
    }
  }
  const TRect cell = CellRect(board ? board->pageIndex : 0);
  return Shifted(frame, cell.left, cell.top);
}

// --- Thumbnail lists ---

void TPageSelectF::GrowTo(int32_t page) {
  TObj* board = ShownBoard();
  // The three lists grow in step; a new entry has no thumbnail and is not dirty. A page of -1 adds
  // nothing.
  while (static_cast<int32_t>(PageIds.size()) <= page) {
    const int32_t k = static_cast<int32_t>(PageIds.size());
    Thumbnails.emplace_back();
    PageIds.push_back(board ? board->GetPageId(k) : kNoPageId);
    DirtyFlags.push_back(0);
  }
}

void TPageSelectF::Mark(int32_t page) {
  if (page < 0) return;
  GrowTo(page);
  DirtyFlags[static_cast<size_t>(page)] = 1;
  RefreshPending = true;
}

void TPageSelectF::MarkPagesShowing(const TObj* part) {
  TObj* board = ShownBoard();
  if (!board || !part) return;
  for (int32_t i = 0; i < board->PageCount(); ++i) {
    // A page already marked needs no visibility test: its flag was set together with
    // RefreshPending, which stays on until no flag is left.
    if (i < static_cast<int32_t>(DirtyFlags.size()) && DirtyFlags[static_cast<size_t>(i)]) continue;
    if (board->IsVisibleAtPagePos(part, i)) Mark(i);
  }
}

// Null means that nothing fitting is cached, either because the page is new to the lists or
// because the thumbnail has another size than the current layout. The image stays owned by
// Thumbnails.
const TImg* TPageSelectF::GetThumbnail(int32_t page) {
  if (page < 0) return nullptr;
  if (page >= static_cast<int32_t>(Thumbnails.size())) {
    GrowTo(page);
    return nullptr;
  }
  std::unique_ptr<TImg>& cached = Thumbnails[static_cast<size_t>(page)];
  if (cached && (cached->width() != ThumbWidth || cached->height() != ThumbHeight)) cached.reset();
  return cached.get();
}

// --- Notices ---

void TPageSelectF::InvalidatePage(int32_t page) {
  if (page >= 0) {
    Mark(page);
    return;
  }
  TObj* board = ShownBoard();
  const int32_t count = board ? board->PageCount() : 0;
  GrowTo(count - 1);
  std::fill(DirtyFlags.begin(), DirtyFlags.end(), uint8_t{1});
  RefreshPending = true;
}

// The page number counts when the part is the shown board itself. For another part the pages are
// found by asking the board where it is visible.
void TPageSelectF::InvalidateObjectPage(TObj& part, int32_t page) {
  if (&part == ShownBoard())
    Mark(page);
  else
    MarkPagesShowing(&part);
}

// For a direct child of the shown board the given page is enough; -1 or a deeper part falls back
// to the visibility test.
void TPageSelectF::InvalidatePartPage(TObj& part, int32_t page) {
  if (part.parent != nullptr && part.parent == ShownBoard() && page != -1)
    Mark(page);
  else
    MarkPagesShowing(&part);
}

void TPageSelectF::InvalidateObject(TObj& part) {
  if (&part == ShownBoard())
    InvalidatePage(-1);
  else
    MarkPagesShowing(&part);
}

void TPageSelectF::InvalidateParts(TObj* first, TObj* second) {
  MarkPagesShowing(first);
  MarkPagesShowing(second);
}

void TPageSelectF::PropertyChanged(TObj& part, int32_t code) {
  TObj* board = ShownBoard();
  if (&part != board) {
    MarkPagesShowing(&part);
  } else if (code == 131) {
    // Marks no page: RefreshStep takes a pending full repaint as work even when no flag is set.
    FullRepaintPending = RefreshPending = true;
  } else {
    Mark(board->pageIndex);
  }
}

// The two IDs select the case: no old ID inserts newId, no new ID deletes oldId, and two IDs move
// oldId to the place newId holds. The three lists get the same edit, so the other pages keep their
// thumbnails.
void TPageSelectF::PageListChanged(TObj& container, int32_t oldId, int32_t newId) {
  TObj* board = ShownBoard();
  if (&container != board) {
    MarkPagesShowing(&container);
    return;
  }
  const auto length = static_cast<int32_t>(PageIds.size());
  const auto at = [&](size_t i) { return static_cast<std::ptrdiff_t>(i); };
  if (oldId == kNoPageId) {
    const int32_t to = board->FindPageById(newId);
    // A position past the lists needs no entry yet, as GrowTo adds it when the page is first asked
    // for.
    if (to >= 0 && to < length) {
      Thumbnails.insert(Thumbnails.begin() + to, nullptr);
      PageIds.insert(PageIds.begin() + to, newId);
      DirtyFlags.insert(DirtyFlags.begin() + to, 0);
    }
  } else {
    const auto found = std::find(PageIds.begin(), PageIds.end(), oldId);
    if (found == PageIds.end()) return;
    const auto from = static_cast<size_t>(found - PageIds.begin());
    if (newId == kNoPageId) {
      Thumbnails[from].reset();
      if (length >= 2) {
        Thumbnails.erase(Thumbnails.begin() + at(from));
        PageIds.erase(PageIds.begin() + at(from));
        DirtyFlags.erase(DirtyFlags.begin() + at(from));
      } else {
        DirtyFlags[from] = 1;
      }
      // The deletion above leaves at least one entry, so index 0 exists.
      if (board->PageCount() == 1) PageIds[0] = board->GetPageId(0);
    } else {
      const auto target = std::find(PageIds.begin(), PageIds.end(), newId);
      if (target == PageIds.end()) return;
      const auto to = static_cast<size_t>(target - PageIds.begin());
      // The target index was taken before the erase, so the page ends at the index newId had: in A
      // B C D, moving A to C gives B C A D, and moving D to B gives A D B C.
      const auto move = [&](auto& list) {
        auto item = std::move(list[from]);
        list.erase(list.begin() + at(from));
        list.insert(list.begin() + at(to), std::move(item));
      };
      move(Thumbnails);
      move(PageIds);
      move(DirtyFlags);
    }
  }
  FullRepaintPending = RefreshPending = true;
}

void TPageSelectF::RepaintAll() { update(); }

void TPageSelectF::CurrentPageChanged() {
  TObj* board = ShownBoard();
  if (board && RunService().ActivePart()) Mark(board->pageIndex);
  ScrollToCurrentPage();
}

// With the lists empty, the next paint finds no thumbnails and marks the pages in sight for
// rendering again.
void TPageSelectF::ClearThumbnails() {
  Thumbnails.clear();
  PageIds.clear();
  DirtyFlags.clear();
  RepaintAll();
}

// Rewrites x and y in place. On a board 1600 wide with thumbnails 200 wide, 150 pixels into a cell
// becomes 150 * 1600 / 200 - 800 = 400 right of the centre. The returned number is not checked
// against the page count.
int32_t TPageSelectF::PageAtPoint(int32_t& x, int32_t& y) {
  LayoutGrid(false);
  TObj* board = ShownBoard();
  const int32_t w = board ? board->width : 0, h = board ? board->height : 0;
  const int32_t px = x - 2, py = y - 2;
  if (Horizontal) {
    const int32_t column = (ScrollPos + px) / (ThumbWidth + 4), row = py / (ThumbHeight + 1);
    x = (px + ScrollPos - column * (ThumbWidth + 4)) * w / ThumbWidth - w / 2;
    y = (py - row * (ThumbHeight + 1)) * h / ThumbHeight - h / 2;
    return row + column * PerLine;
  }
  const int32_t column = px / (ThumbWidth + 1), row = (ScrollPos + py) / (ThumbHeight + 4);
  x = (px - column * (ThumbWidth + 1)) * w / ThumbWidth - w / 2;
  y = (py + ScrollPos - row * (ThumbHeight + 4)) * h / ThumbHeight - h / 2;
  return column + row * PerLine;
}

// --- Refresh ---

void TPageSelectF::RepaintCell(const TRect& cell) {
  const TRect visible = Intersect(cell, TRect{0, 0, width() - 4, height() - kPanelHeight - 4});
  if (!visible.IsEmpty()) update(visible.left, visible.top, visible.Width(), visible.Height());
}

// Renders at most one page, so a burst of changes is spread over many ticks. It waits while a
// pointer button is held and shortly after a release; RefreshAtOnce skips that wait for one step.
void TPageSelectF::RefreshStep() {
  TObj* board = ShownBoard();
  if (!RefreshPending || !board) return;
  if (RefreshAtOnce) {
    RefreshAtOnce = false;
  } else {
    if (ShellService().PointerButtonHeld()) return;
    if (RefreshCursor != -1 && JustReleased()) return;
  }
  // -1 asks for a fresh start, as FormShow does: the layout is snapped and the cursor put one
  // before the current page, so the scan tries that page first.
  if (RefreshCursor == -1) {
    LayoutGrid(true);
    ScrollToCurrentPage();
    RefreshCursor = board->pageIndex - 1;
  }
  const auto n = static_cast<int32_t>(DirtyFlags.size());
  int32_t page = -1;
  for (int32_t i = 0; i < n && page < 0; ++i) {
    // Walks the flags as a ring from the page after the last one rendered: with n = 5 and the
    // cursor at 3 the order is 4, 0, 1, 2, 3. This keeps one busy page from holding up the others.
    const int32_t k = ((RefreshCursor + i + 1) % n + n) % n;
    if (DirtyFlags[static_cast<size_t>(k)]) page = k;
  }
  if (page >= 0) {
    RefreshCursor = page;
  } else if (!FullRepaintPending) {
    RefreshPending = false;
    return;
  } else {
    page = n == 0 ? 0 : std::max(RefreshCursor, 0);
  }
  LayoutGrid(false);
  const TRect cell = CellRect(page);
  const TRect visible{0, 0, width() - 4, height() - kPanelHeight - 4};
  const bool exists = page < board->PageCount();
  // Must come before the reference below is taken, since growing the vector can move its elements.
  GrowTo(page);
  std::unique_ptr<TImg>& cached = Thumbnails[static_cast<size_t>(page)];
  if (Meets(cell, visible) && exists) {
    if (cached && (cached->width() != ThumbWidth || cached->height() != ThumbHeight)) cached.reset();
    if (!cached) cached = std::make_unique<TImg>(ThumbWidth, ThumbHeight);
    RenderThumbnail(*board, page, *cached);
    RepaintCell(cell);
  } else {
    // A page out of sight or past the end gives up its image. Its flag is still cleared; PaintRect
    // marks it again once it scrolls into view.
    cached.reset();
    if (!FullRepaintPending) RepaintCell(cell);
  }
  if (FullRepaintPending) {
    FullRepaintPending = false;
    RepaintAll();
  }
  if (page < static_cast<int32_t>(DirtyFlags.size())) DirtyFlags[static_cast<size_t>(page)] = 0;
}

// --- Painting ---

std::unique_ptr<TImg> TPageSelectF::PaintRect(const TRect& rect) {
  TObj* board = ShownBoard();
  const TRect client{0, 0, width(), height() - kPanelHeight};
  if (!board || !Meets(rect, client)) return nullptr;
  setWindowTitle(QString::fromStdString("ページ一覧 (" + PagePosText(board->pagePos) + "/" +
                                        std::to_string(board->PageCount()) + ") "));
  // One pixel more than asked for, because cell borders are drawn one pixel outside the
  // thumbnails.
  const TRect area = Intersect(Grown(rect, 1), client);
  std::unique_ptr<TImg> image = TImg::CreateInRect(area.left, area.top, area.right, area.bottom);
  image->Fill(0xFFFFFFFF);
  TImg label(120, 40);
  LayoutGrid(false);
  const int32_t p = Pitch();
  const int32_t first = ScrollPos / p;
  const int32_t length = Horizontal ? width() - 4 : height() - kPanelHeight - 4;
  int32_t page = first * PerLine;
  // One line beyond the whole lines covers those cut off at both ends by a scroll between line
  // starts.
  for (int32_t line = first; line <= first + length / p + 1; ++line) {
    for (int32_t slot = 0; slot < PerLine; ++slot, ++page) {
      const TRect cell = CellRect(page);
      if (!Meets(Grown(cell, 1), area)) continue;
      if (page < board->PageCount()) {
        if (const TImg* thumb = GetThumbnail(page))
          thumb->DrawTo(*image, cell, 255);
        else
          InvalidatePage(page);
      } else {
        // Cells past the last page are plain grey; ClickAt takes a click there as a request for a
        // new page.
        image->FillRect(cell, 0xFFE0E0E0);
      }
      image->FrameRect(Grown(cell, 1), 0xFF000000);
      if (Horizontal) {
        label.Fill(0);
        label.DrawText(" " + std::to_string(page), 40, 0, false);
        // The label is 120 by 40, so in a smaller cell its rows are cut to the cell before
        // drawing.
        const TRect box = Intersect(TRect{cell.left, cell.top, cell.left + 120, cell.top + 40}, cell);
        if (!box.IsEmpty()) {
          TImg part(box.Width(), box.Height());
          for (int32_t y = 0; y < box.Height(); ++y)
            std::memcpy(part.Row(y), label.Row(y), sizeof(uint32_t) * size_t(box.Width()));
          part.DrawTo(*image, box, 255);
        }
      }
      if (page == board->pageIndex) {
        const TRect frame = GetViewFrameRect();
        image->FrameRect(Grown(frame, 1), 0xFF0000FF);
        image->FrameRect(frame, 0xFF0000FF);
        image->FrameRect(Grown(frame, -1), 0xFFFFFFFF);
      }
    }
  }
  return image;
}

// --- Pointer ---

void TPageSelectF::FormMouseDown(int32_t x, int32_t y) {
  TObj* board = ShownBoard();
  if (board) {
    RunServices& run = RunService();
    if (run.IsTransitionRunning(*board)) run.CancelPageTransition(*board);
    if (run.IsPagePlaying(*board)) run.StopPlay(*board, nullptr);
  }
  // Order matters: once pressed is set GetViewFrameRect reads draggedView, so that has to be
  // filled before the frame is asked for.
  pressed = true;
  moved = false;
  pressX = x;
  pressY = y;
  pressScrollPos = ScrollPos;
  if (const TKRExeDM* engine = ExeDM()) pressView = engine->ViewRequested ? engine->RequestedViewRect : engine->ViewRect;
  draggedView = pressView;
  const TRect frame = GetViewFrameRect();
  const bool inFrame = x >= frame.left && x < frame.right && y >= frame.top && y < frame.bottom;
  // 2 drags the view frame, 1 is a press in a frame as wide as the thumbnail, 0 is a press
  // elsewhere. A frame 90 wide in a thumbnail 200 wide gives 2.
  DragMode = inFrame ? (frame.Width() < ThumbWidth ? 2 : 1) : 0;
  lastFrame = frame;
}

void TPageSelectF::DragView(int32_t dx, int32_t dy) {
  const TKRExeDM* engine = ExeDM();
  if (!engine || !engine->Board) return;
  const int32_t iw = engine->Board->width(), ih = engine->Board->height();
  // Starts from the view at the press, so rounding does not add up over many moves. A pointer move
  // of 10 on a 200 pixel thumbnail of a 1600 pixel board shifts the view by 80.
  TRect view = Shifted(pressView, dx * iw / ThumbWidth, dy * ih / ThumbHeight);
  // Shifting back inside the board, instead of cutting, keeps the view's size and so the zoom.
  if (view.left < 0) view = Shifted(view, -view.left, 0);
  if (view.right > iw) view = Shifted(view, iw - view.right, 0);
  if (view.top < 0) view = Shifted(view, 0, -view.top);
  if (view.bottom > ih) view = Shifted(view, 0, ih - view.bottom);
  RequestView(view);
}

// The view becomes the engine's pending board view; the board window's update pass applies it.
void TPageSelectF::RequestView(const TRect& view) {
  TKRExeDM* engine = ExeDM();
  if (!engine || !engine->Board) return;
  const int32_t iw = engine->Board->width(), ih = engine->Board->height();
  engine->RequestedViewRect = view;
  engine->ViewRequested = true;
  engine->InvalidateRect(0, 0, iw, ih);
  draggedView = view;
  const TRect frame = GetViewFrameRect();
  const TRect both{std::min(frame.left, lastFrame.left), std::min(frame.top, lastFrame.top),
                   std::max(frame.right, lastFrame.right), std::max(frame.bottom, lastFrame.bottom)};
  // The old and new frames together, grown by 2 to cover the outline that PaintRect draws one
  // pixel outside the frame.
  const TRect dirty = Grown(both, 2);
  update(dirty.left, dirty.top, dirty.Width(), dirty.Height());
  lastFrame = frame;
}

void TPageSelectF::FormMouseMove(int32_t x, int32_t y) {
  if (!pressed) return;
  const int32_t dx = x - pressX, dy = y - pressY;
  if (DragMode == 2) {
    // Dragging the frame starts with the first move. Otherwise the pointer must travel more than
    // 32 pixels (32 * 32 = 1024) before the press becomes a scroll and stops being a click.
    moved = true;
  } else if (dx * dx + dy * dy > 1024) {
    moved = true;
    DragMode = 0;
  }
  if (!moved) return;
  if (DragMode == 2) {
    DragView(dx, dy);
    return;
  }
  // Scrolls twice the pointer's distance from the press, with the sign of the larger component: a
  // move of (-30, -40) is 50 long and scrolls 100 forward from pressScrollPos.
  const auto s = static_cast<int32_t>(2 * std::sqrt(double(dx * dx + dy * dy)));
  const int32_t component = std::abs(dx) > std::abs(dy) ? dx : dy;
  const int32_t scroll = std::clamp(component < 0 ? pressScrollPos + s : pressScrollPos - s, 0, MaxScroll());
  if (scroll == ScrollPos) return;
  ScrollPos = scroll;
  RepaintAll();
}

void TPageSelectF::ClickAt(int32_t x, int32_t y) {
  TObj* board = ShownBoard();
  if (!board) return;
  const int32_t px = x - 2, py = y - 2;
  const int32_t page = Horizontal ? ((ScrollPos + px) / (ThumbWidth + 4)) * PerLine + py / (ThumbHeight + 1)
                                  : ((ScrollPos + py) / (ThumbHeight + 4)) * PerLine + px / (ThumbWidth + 1);
  if (page >= board->PageCount()) {
    const int32_t last = board->PageCount() - 1;
    // Goes to the last page before the new one is added from there.
    if (board->pageIndex != last) board->GoToPagePos(nullptr, -1, last);
    if (TKRExeDM* engine = ExeDM()) engine->AddPage(engine->Container, false, true, true);
  } else if (page != board->pageIndex && page >= 0) {
    // The page turns as a played page does (a sound that plays on goes on), then the board's playback
    // is as it was.
    const uint8_t playing = board->anim.playing;
    board->anim.playing = 1;
    board->GoToPagePos(nullptr, -1, page);
    board->anim.playing = playing;
  }
  const int32_t scroll = ScrollPos;
  LayoutGrid(true);
  if (scroll != ScrollPos) RepaintAll();
  JournalService().MarkUndoStep();
}

// A press ends as a view drag, a scroll snapped to a line, or a click at the point of the press.
// The state is reset last because RequestView still needs pressed to place the frame by
// draggedView.
void TPageSelectF::FormMouseUp() {
  if (pressed && moved && DragMode == 2) {
    RequestView(draggedView);
    JournalService().MarkUndoStep();
  } else if (pressed && moved) {
    const int32_t scroll = ScrollPos;
    LayoutGrid(true);
    if (scroll != ScrollPos) RepaintAll();
  } else if (pressed) {
    ClickAt(pressX, pressY);
  }
  pressed = moved = false;
  DragMode = 0;
}

}  // namespace quillory
