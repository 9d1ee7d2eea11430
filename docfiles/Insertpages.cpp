// Copying whole pages of one part into another after the target's current page: every page with its
// name, display time and effect word, its own picture made visible on the target, and the children
// placed on it with their keyframes scaled to the target. Each page is reported to the hub as it is
// inserted, so that the pages inserted before a Cancel stay undoable.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pagecopy.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr char kAddingPagesTitle[] = "ﾍﾟｰｼﾞ追加中";
constexpr int32_t kExecutionPageMs = 1000;
// The drag-mode byte of a page picture added to the document: a fixed part drawn as page background.
constexpr uint8_t kPagePictureDragByte = 7;

bool addingPages = false;

// Sets the board window's page-adding flag for its life.
class AddingPagesFlag {
 public:
  AddingPagesFlag() { addingPages = true; }
  ~AddingPagesFlag() { addingPages = false; }
  AddingPagesFlag(const AddingPagesFlag&) = delete;
  AddingPagesFlag& operator=(const AddingPagesFlag&) = delete;
};

// How the two operations differ.
struct PageCopyRules {
  // A range: one scale for both axes (the smaller), a figure baked first, progress over the range; else
  // one scale per axis.
  bool range = false;
  int32_t transparencyFlags = 0;
  bool skipDrawImages = false;  // "$DrawImage" children stay behind
};

bool IsPenOrBucket(const TObj& part) { return part.kind == kindPen || part.kind == kindPaint; }

// A source of the board's own document is worked on as a copy when the sizes differ, so that rendering
// and baking never touch the board.
std::unique_ptr<TObj> WorkingCopy(TObj& target, TObj& source) {
  TObj* board = ShellService().DocumentRoot();
  const bool sizesDiffer = source.width != target.width || source.height != target.height;
  if (&source == &target || !sizesDiffer || board == nullptr || !board->IsSelfOrDescendant(&source))
    return nullptr;
  return TObj::Clone(source, false, -1);
}

std::pair<double, double> PageScale(const TObj& target, const TObj& source, bool oneFactor) {
  if (&source == &target || (source.width == target.width && source.height == target.height) ||
      source.width <= 0 || source.height <= 0)
    return {1, 1};
  const double sx = static_cast<double>(target.width) / source.width;
  const double sy = static_cast<double>(target.height) / source.height;
  if (!oneFactor) return {sx, sy};
  const double s = std::min(sx, sy);
  return {s, s};
}

// The copy of a page's rendered picture on the target: a picture part "Image" on the document's
// current page, or the target's own picture of page `page` reported with the blank page it replaces.
void PlacePagePicture(TObj& target, int32_t page, TImg& picture, double sx, double sy) {
  auto setImage = KindTable(kindPicture).SetPageImage;
  if (IsBoardDocument(target)) {
    TObj* image = TObj::CreateChild(target, "Image", kindPicture, -1);
    image->width = picture.width();
    image->height = picture.height();
    if (setImage && image->kindData) setImage(*image->kindData, 0, picture, nullptr);
    image->SetScaleX(sx);
    image->SetScaleY(sy);
    image->anim.dragFlags = kPagePictureDragByte;
    return;
  }
  if (!setImage || !target.kindData) return;
  const TImg blank(target.width, target.height);
  setImage(*target.kindData, page, picture, nullptr);
  JournalService().NotifyImageChanged(target, picture, page, nullptr, blank);
}

// The children placed on source page `s` become children of the target placed on its page `t`: a child
// met for the first time is copied, one met again gets one more keyframe for its copy.
void CopyPageChildren(TObj& target, TObj& source, int32_t s, int32_t t, double sx, double sy,
                      double targetPos, const PageCopyRules& rules, std::map<TObj*, TObj*>& copies) {
  std::vector<Placement> placements;
  if (const PlacementList* list = source.PageList(s))
    for (const auto& k : *list) placements.push_back(*k);
  ScriptServices& script = ScriptService();
  RunServices& run = RunService();
  for (const Placement& k : placements) {
    TObj* child = k.part;
    if (child == nullptr) continue;
    if (IsPenOrBucket(*child) && target.kind != kindFigure) continue;
    if (rules.skipDrawImages && child->name.starts_with("$DrawImage")) continue;
    auto found = copies.find(child);
    const bool first = found == copies.end();
    TObj& copy = first ? TObj::Clone(target, *child, -1) : *found->second;
    if (first) copies.emplace(child, &copy);
    Placement& placed = copy.EnsurePlacement(t);
    placed.alpha = k.alpha;
    placed.x = k.x * sx;
    placed.y = k.y * sy;
    placed.scaleX = k.scaleX * sx;
    placed.scaleY = k.scaleY * sy;
    placed.angle = k.angle;
    placed.pagePos = k.pagePos;
    if (child == &target) {
      copy.SetPagePos(targetPos);
      copy.DeletePage(t, nullptr);
    }
    if (first) {
      script.CompilePartTree(copy, true);
      script.RecompileDependants(copy);
      copy.UpdateChildConnectors(nullptr);
    }
    run.InitPartTreeForRun(copy);
    run.PageChanged(copy, static_cast<int32_t>(std::trunc(copy.pagePos)));
  }
}

// Inserts source pages first..last after the target's current page, one page at a time, each one
// reported to the hub; Cancel stops after the last whole page.
void CopyPages(TObj& target, TObj& original, int32_t first, int32_t last, const PageCopyRules& rules) {
  std::unique_ptr<TObj> copy = WorkingCopy(target, original);
  TObj& source = copy ? *copy : original;
  if (rules.range && source.kind == kindFigure) source.BakeTransform(true, nullptr);
  const auto [sx, sy] = PageScale(target, source, rules.range);
  const bool board = IsBoardDocument(target);
  const double targetPos = target.pagePos;
  const int32_t t0 = target.pageIndex + 1;
  const bool withPicture = IsPictureKind(target.kind);
  const TObj* document = ShellService().DocumentRoot();
  const uint32_t boardBackground =
      document != nullptr && document->container ? document->container->header.backgroundColor : 0xFFFFFF;
  JournalServices& hub = JournalService();
  std::map<TObj*, TObj*> copies;

  for (int32_t s = first; s <= last; ++s) {
    const int32_t t = t0 + (s - first);
    const int32_t percent =
        rules.range ? (s - first) * 100 / (last - first + 1) : s * 100 / (last - first + 2);
    if (UpdateProgress(kAddingPagesTitle, percent)) break;
    const int32_t id = target.NewPageId();
    hub.UndoRecordPageList(target, kNoPageId, id, nullptr);
    target.InsertPage(t, source.GetPageName(s), id);
    target.SetPageDuration(t, source.kind == kindExecution ? kExecutionPageMs : source.GetPageDuration(s));
    target.StorePageEffect(t, source.GetPageEffectWordAt(s));
    target.SetPagePos(t);
    if (withPicture) {
      const double zx = board ? 1 : sx, zy = board ? 1 : sy;
      TImg picture(board ? source.width : target.width, board ? source.height : target.height);
      if (picture.HasPixels()) {
        DrawSelfToImage(source, source, picture, s, zx, zy);
        if (rules.transparencyFlags != 0)
          picture.MakeBackgroundTransparent(rules.transparencyFlags, boardBackground);
        if (!picture.IsTransparent()) PlacePagePicture(target, t, picture, sx, sy);
      }
    }
    CopyPageChildren(target, source, s, t, sx, sy, targetPos, rules, copies);
    target.RebuildPageIds();
    target.ApplyPagePos(2, nullptr);
    hub.NotifyPageListChanged(target, kNoPageId, id, nullptr);
  }

  target.FirePageCountChanged();
  RunService().ShowPart(target);
  target.UpdateChildConnectors(nullptr);
  SetProgressTitle("", false);
  target.MarkChanged();
}

}  // namespace

bool IsBoardDocument(const TObj& part) { return &part == ShellService().DocumentRoot(); }

void ShiftPageInk(TObj& board, int32_t first, int32_t n) {
  TPFile* file = board.container.get();
  if (file == nullptr || n <= 0) return;
  WhiteboardService().FreeDrawDataCaches(false);
  for (int32_t j = board.PageCount() - 1; j >= first; --j) {
    const std::string from = DrawDataStreamName(j), to = DrawDataStreamName(j + n);
    if (file->HasStream(from)) {
      TVFile source(file, from);
      TVFile dest(file, to);
      source.CopyTo(&dest);
    } else if (file->HasStream(to)) {
      TVFile(file, to).Clear();
    }
  }
}

namespace {

// The layer widened or heightened to the board's aspect ratio, the old pixels centred; none when the
// ratios agree within 1 % or memory runs out.
std::optional<InkMapData> FitInkAspect(const InkMapData& layer, const TObj& board) {
  if (board.width <= 0 || board.height <= 0) return std::nullopt;
  const double e = static_cast<double>(board.width) / board.height;
  const double f = static_cast<double>(layer.width) / layer.height;
  int32_t w = layer.width, h = layer.height;
  if (f * 1.01 < e)
    w = static_cast<int32_t>(std::trunc(e / f * layer.width));
  else if (e * 1.01 < f)
    h = static_cast<int32_t>(std::trunc(f / e * layer.height));
  if (w == layer.width && h == layer.height) return std::nullopt;
  const auto plane = InkPlaneBytes(w, h);
  if (!plane) return std::nullopt;
  InkMapData fitted{AllocInkBuffer(*plane + 4), w, h};
  if (!fitted.map) return std::nullopt;
  const int32_t dx = (w - layer.width) / 2, dy = (h - layer.height) / 2;
  for (int32_t y = 0; y < layer.height; ++y)
    std::copy_n(layer.map.get() + static_cast<size_t>(y) * layer.width, layer.width,
                fitted.map.get() + static_cast<size_t>(y + dy) * w + dx);
  return fitted;
}

}  // namespace

void CopyPageInk(TObj& board, int32_t boardFirst, TObj& source, int32_t sourceFirst, int32_t n,
                 bool fitAspect) {
  TPFile* file = board.container.get();
  if (file == nullptr) return;
  TObj& sourceRoot = source.root != nullptr ? *source.root : source;
  for (int32_t k = boardFirst; k < boardFirst + n; ++k) {
    std::optional<InkMapData> layer = LoadDrawData(sourceRoot, k - boardFirst + sourceFirst);
    if (!layer) {
      if (file->HasStream(DrawDataStreamName(k))) TVFile(file, DrawDataStreamName(k)).Clear();
      continue;
    }
    if (fitAspect)
      if (std::optional<InkMapData> fitted = FitInkAspect(*layer, board)) layer = std::move(fitted);
    SaveDrawData(board, k, layer->width, layer->height, layer->map.get());
  }
}

bool IsAddingPages() { return addingPages; }

void InsertPages(TObj* target, TObj* source) {
  if (target == nullptr || source == nullptr || source->PageCount() == 0) return;
  const int32_t n = source->PageCount();
  const int32_t t0 = target->pageIndex + 1;
  SetProgressTitle(kAddingPagesTitle, true);
  if (IsBoardDocument(*target)) {
    ShiftPageInk(*target, t0, n);
    CopyPageInk(*target, t0, *source, 0, n, false);
  }
  CopyPages(*target, *source, 0, n - 1, PageCopyRules{});
}

void InsertPageRange(TObj* target, TObj* source, int32_t first, int32_t last, int32_t transparencyFlags,
                     bool skipDrawingLayers) {
  if (target == nullptr || source == nullptr || source->PageCount() == 0) return;
  AddingPagesFlag adding;
  if (first < 0) first = source->pageIndex;
  if (last < 0) last = source->pageIndex;
  first = std::clamp(first, 0, source->PageCount() - 1);
  last = std::clamp(last, first, source->PageCount() - 1);
  SetProgressTitle(kAddingPagesTitle, true);
  CopyPages(*target, *source, first, last, PageCopyRules{true, transparencyFlags, skipDrawingLayers});
}

}  // namespace quillory
