// Kind data of a part: factory and deleter, kind changes, the walks that ask each part's kind data to
// stop, flush or note changes, and the operations that change a part's pixel size and rectangle.
#include "board/Kinddata.h"

#include <algorithm>
#include <cmath>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "render/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

// Keeps a part's kind data, its streams and its box in step when the kind or the size changes.
// Work that depends on the kind goes through the handlers of KindTable, looked up by the part's
// current kind, so the kind byte and the data must always belong together. SetSize changes the
// size around a fixed centre, SetBoundsRect also moves the part's origin and corrects whatever is
// measured from it, and SetContentSize takes over only the size of a rectangle. ChangeKind saves
// the old look, drops the old data and streams, and only then builds the new.
bool KindHasData(uint8_t kind) {
  return kind != kindShell && kind != kindControl && kind != kindOldPicture && kind <= kindShape;
}

void CreateKindData(TObj& part) {
  if (part.kindData) DeleteKindData(part);
  if (!KindHasData(part.kind)) return;
  if (auto create = KindTable(part.kind).create) part.kindData = create(part);
}

void DeleteKindData(TObj& part) { part.kindData.reset(); }

bool PictureSizeFits(const TObj& part) { return part.width <= kMaxPartSide && part.height <= kMaxPartSide; }

namespace {

constexpr int32_t kHalfSpan = kMaxPartSide / 2;

bool IsFixedSize(uint8_t kind) {
  return kind == kindPen || kind == kindPaint || kind == kindSound || kind == kindMidi;
}

bool ResizesContent(uint8_t kind) {
  return IsPictureKind(kind) || kind == kindText || kind == kindExecution || kind == kindTool ||
         kind == kindShape;
}

// Cuts a span above 10000 to 10000 around its middle.
void LimitSpan(int32_t& lo, int32_t& hi) {
  // The difference is taken in 64 bits because it may not fit in 32. A span of -2000..14000 has
  // its middle at 6000 and becomes 1000..11000.
  if (int64_t{hi} - lo <= kMaxPartSide) return;
  const auto m = static_cast<int32_t>((int64_t{lo} + hi) / 2);
  lo = m - kHalfSpan;
  hi = m + kHalfSpan;
}

// Null for a part without a root or a document without a container; the callers test for it.
TPFile* ContainerOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

// Empties the part's stream "<path>!n" when the document has it.
void EmptyKindStream(TObj& part, int32_t n) {
  TPFile* file = ContainerOf(part);
  const std::string name = part.GetFullPath() + "!" + std::to_string(n);
  if (file && file->HasStream(name)) TVFile(file, name).Clear();
}

// Empties every kind stream "<path>!n" of the part, gaps included, so that a new kind never reads what
// the old one left behind.
void EmptyAllKindStreams(TObj& part) {
  TPFile* file = ContainerOf(part);
  if (file == nullptr) return;
  const std::string prefix = part.GetFullPath() + "!";
  for (const std::string& name : file->StreamNames()) {
    // A name equal to the bare prefix is skipped here, since all_of is true for an empty range and
    // would take it as numbered.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const bool numbered =
        std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numbered) TVFile(file, name).Clear();
  }
}

// The content of the kind follows a new rectangle of the part's own frame.
void ResizeContent(TObj& part, const TRect& rect, TObj* sender) {
  if (!part.kindData) return;
  const KindHandlers& h = KindTable(part.kind);
  if (ResizesContent(part.kind) && h.Resize) h.Resize(*part.kindData, rect, sender);
  if (part.kind == kindTable) TableContentChanged(part, sender);
}

void FireSizeEvents(TObj& part, bool widthChanged, bool heightChanged) {
  if (part.scriptData.events.empty()) return;
  if (widthChanged) part.FireEvent(SysVarCode::Width);
  if (heightChanged) part.FireEvent(SysVarCode::Height);
}

// The whiteboard and the board window follow a resized page container.
void FollowPageContainer(TObj& part) {
  WhiteboardServices& board = WhiteboardService();
  // Any part may come through here, but only the one that serves as the page container has an
  // effect.
  if (board.PageContainer() != &part) return;
  board.TakePageSize(part.width, part.height);
  ShellService().FormResize();
  board.ResetZoom();
}

}  // namespace

void TableContentChanged(TObj& part, TObj* sender) {
  if (!part.kindData) return;
  if (auto changed = KindTable(part.kind).Changed) changed(*part.kindData, sender, 0);
  EmptyKindStream(part, 1);
}

// --- Kind changes ---

void TObj::ChangeKind(uint8_t k, TObj* sender) {
  if (ModeFlags().player || k == kind) return;
  // Picture kinds share their data, so only the kind byte changes, and no undo record is made.
  if (IsPictureKind(kind) && IsPictureKind(k)) {
    kind = k;
    return;
  }
  // The part as it was, for the hub's undo record; a part changing itself keeps none.
  std::unique_ptr<TObj> before = sender == this ? nullptr : Clone(*this, true, -1);
  // The look has to be drawn while the old data still exists; it becomes the picture of the new
  // kind further down.
  std::unique_ptr<TImg> look;
  if (IsPictureKind(k) || k == kindExecution) {
    const TRect r = CenteredRect(width, height);
    look = TImg::CreateInRect(r.left, r.top, r.right, r.bottom);
    RenderService().DrawSelfToImage(*this, *look);
  }
  // Must come before the kind changes, as the handlers are chosen by the kind byte.
  DeleteKindData(*this);
  if (k != kindFigure) {
    // Collected first, because removing a part may change the list of children being walked.
    std::vector<TObj*> drawn;
    for (auto& c : children)
      if (c->kind == kindPen || c->kind == kindPaint) drawn.push_back(c.get());
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) (*it)->RemoveFromPage(-1, sender);
  }
  EmptyAllKindStreams(*this);
  kind = k;
  CreateKindData(*this);
  if (look && kindData) {
    const KindHandlers& h = KindTable(kind);
    if (h.ReopenStreams) h.ReopenStreams(*kindData);
    // Only the current page's picture is set and kept, since the look shows that page alone.
    if (IsPictureKind(kind)) {
      if (h.SetPageImage) h.SetPageImage(*kindData, pageIndex, *look, sender);
      if (h.KeepCurrentPageOnly) h.KeepCurrentPageOnly(*kindData);
    } else if (h.SetImage) {
      h.SetImage(*kindData, *look);
    }
  }
  // Told last, when the part has its new kind and content to set against the copy.
  if (before) JournalService().NotifyPartAddedOrRemoved(before.get(), this, -1, sender);
}

// --- Walks over a subtree ---

void TObj::StopSounds() {
  if (kind == kindSound && kindData)
    if (auto stop = KindTable(kind).StopSound) stop(*kindData);
  // Goes through all children, whether or not the current page places them.
  for (auto& c : children) c->StopSounds();
}

void TObj::FlushImageStreams() {
  if (IsPictureKind(kind) && kindData)
    if (auto release = KindTable(kind).ReleaseWorkStreams) release(*kindData);
  for (auto& c : children) c->FlushImageStreams();
}

int32_t TObj::FlushRecordParts(bool markOnly) {
  const PlacementList* list = PageList(pageIndex);
  if (list == nullptr) return 0;
  // The size is read again on each turn, so the loop stays in bounds if a handler changes the
  // list.
  for (size_t i = 0; i < list->size(); ++i) {
    TObj* c = (*list)[i]->part;
    if (c == nullptr) continue;
    if (c->kind == kindRecording) {
      if (markOnly)
        c->MarkChanged();
      else if (c->kindData)
        if (auto stop = KindTable(c->kind).StopRecording) stop(*c->kindData);
    }
    if (!c->children.empty()) c->FlushRecordParts(markOnly);
  }
  // Counts the placements on the current page, not the recordings that were stopped or marked.
  return static_cast<int32_t>(list->size());
}

void TObj::MarkContentChanged() {
  if (!kindData) return;
  const KindHandlers& h = KindTable(kind);
  if ((kind == kindText || kind == kindMetafile) && h.MarkChanged) h.MarkChanged(*kindData, nullptr);
  if (kind == kindTable && h.Changed) h.Changed(*kindData, nullptr, 0);
}

// --- Sizes ---

void TObj::SetSize(int32_t w, int32_t h, TObj* sender) {
  if (w == width && h == height) return;
  const bool widthChanged = w != width;
  const bool heightChanged = h != height;
  width = w;
  height = h;
  // The centre stays where it is, so no placement, child or connector has to move, unlike in
  // SetBoundsRect.
  ResizeContent(*this, CenteredRect(w, h), sender);
  FireSizeEvents(*this, widthChanged, heightChanged);
  FollowPageContainer(*this);
  MarkChanged();
}

void TObj::SetSizeCentered(int32_t w, int32_t h, TObj* sender) {
  // Going through SetBoundsRect applies the size limit and the fixed size of some kinds.
  const TRect r = CenteredRect(w, h);
  SetBoundsRect(r.left, r.top, r.right, r.bottom, sender);
}

int32_t TObj::SetBoundsRect(int32_t l, int32_t t, int32_t r, int32_t b, TObj* sender) {
  LimitSpan(l, r);
  LimitSpan(t, b);
  if (IsFixedSize(kind)) l = t = -16, r = b = 16;
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  if (r == l) ++r;
  if (b == t) ++b;
  // The new centre in the part's old frame: -50..150 gives 100 / 2 = 50. Adding as doubles cannot
  // overflow.
  const auto cx = static_cast<int32_t>((double(l) + r) * 0.5);
  const auto cy = static_cast<int32_t>((double(t) + b) * 0.5);
  if (r - l == width && b - t == height && cx == 0 && cy == 0) return 0;
  // A side of 1 is widened to 2 around the centre: 3..4 has cx = 3 and becomes 2..4.
  if (r - l < 2) l = cx - 1, r = cx + 1;
  if (b - t < 2) t = cy - 1, b = cy + 1;
  const double savedPos = pagePos;
  // The positions are rewritten with the part on a whole page; the saved position, fraction
  // included, returns at the end.
  SetPagePos(pageIndex);
  double fx[1] = {double(cx)}, fy[1] = {double(cy)};
  // Finds where the new centre lies in the parent's frame. This has to happen before x, y or the
  // size change.
  if (parent) LocalToAncestor(parent, fx, fy, 1);
  if (kind == kindFigure && kindData)
    if (auto move = KindTable(kind).MoveDrawing) move(*kindData, -cx, -cy);
  ResizeContent(*this, TRect{l, t, r, b}, sender);
  if (parent) {
    // The shift of the centre, measured with the part's present scale and angle, is applied to its
    // placement on each page of the parent. For an unturned part at scale 1 and cx = 50, dx is -50
    // and the placements move by +50.
    const double dx = x - fx[0];
    const double dy = -y - fy[0];
    for (int32_t i = 0; i < parent->PageCount(); ++i)
      if (Placement* k = GetPlacement(i)) {
        k->x -= dx;
        k->y += dy;
      }
  }
  // The origin moved by (cx, cy), so the children move the other way to stay in place. Their
  // stored y points up, hence the plus sign.
  for (PageEntry& page : pages)
    if (page.placements)
      for (auto& k : *page.placements) {
        k->x -= cx;
        k->y += cy;
      }
  if (const PlacementList* list = PageList(pageIndex))
    for (size_t i = 0; i < list->size(); ++i)
      if (TObj* c = (*list)[i]->part) {
        // The live positions are held apart from the placements and need the same correction.
        c->x -= cx;
        c->y += cy;
        c->StoreX(true, nullptr);
        c->StoreY(true, nullptr);
      }
  SetX(fx[0]);
  SetY(-fy[0]);
  for (auto& k : connectors) {
    // Connector positions have y down like the part's own frame, so both coordinates are reduced.
    k->localX -= cx;
    k->localY -= cy;
  }
  const bool widthChanged = r - l != width;
  const bool heightChanged = b - t != height;
  width = r - l;
  height = b - t;
  FireSizeEvents(*this, widthChanged, heightChanged);
  // Rendered again only now, when the new width and height are set.
  if (kind == kindMetafile && kindData)
    if (auto render = KindTable(kind).Render) render(*kindData);
  FollowPageContainer(*this);
  SetPagePos(savedPos);
  MarkChanged();
  if (ShellService().DocumentRoot() == this) {
    ShellService().UpdateViewTransform();
    if (WhiteboardService().PageContainer()) WhiteboardService().LoadPageInk();
  }
  return 0;
}

void TObj::SetContentSize(int32_t l, int32_t t, int32_t r, int32_t b, TObj* sender) {
  const bool player = ModeFlags().player;
  // Outside the player, a size that comes from the receiving part is ignored.
  if (!player && sender && sender == NetService().ReceivePart()) return;
  LimitSpan(l, r);
  LimitSpan(t, b);
  const int32_t w = r - l;
  const int32_t h = b - t;
  // Only the size of the rectangle is used, not its place. An empty or reversed one is refused
  // rather than swapped as in SetBoundsRect.
  if ((w == width && h == height) || w < 1 || h < 1) return;
  const PumpLockGuard lock;
  const double savedPos = pagePos;
  SetPagePos(pageIndex);
  const bool relative = relativeScale;
  // Relative scaling stays off until the page position and the connectors have been brought up to
  // date for the new size.
  if (relative) SetRelativeScale(false);
  const bool widthChanged = w != width;
  const bool heightChanged = h != height;
  width = w;
  height = h;
  FireSizeEvents(*this, widthChanged, heightChanged);
  if (kind == kindText && kindData)
    if (auto mark = KindTable(kind).MarkChanged) mark(*kindData, sender);
  ApplyPagePos(1, sender);
  UpdateConnectors(nullptr);
  if (relative) SetRelativeScale(true);
  SetPagePos(savedPos);
}

}  // namespace quillory
