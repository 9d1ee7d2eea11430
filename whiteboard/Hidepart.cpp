// Hide parts: the hide pen and the transparent pen turn the picture their cut made into a two-page part
// whose cover (page 0) hides what the cut took (page 1) until a click.
#include <cstdint>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "shell/Services.h"
#include "whiteboard/Cutmask.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

// Renders the board below the cut's box, paints a cover from those pictures, the pen and the cut
// mask, and puts it in front of the part's own picture as a new page. The background picture is
// made for both pens, while the transparent pen may add a second one of the children that belong
// above it. Both renders read the live board, so HiddenForRender blanks children for one render
// and must restore them before the next begins.
constexpr uint8_t kHidePenKind = 5;
constexpr uint8_t kTransparentPenKind = 10;
constexpr int32_t kNoRepeatOption = 4;
constexpr int32_t kHidePageMs = 1000;
constexpr uint8_t kRepeatPages = 1, kStopAtLastPage = 3;

struct HidePen {
  uint8_t kind = kHidePenKind;
  uint32_t colour = 0;
  int32_t level = 0;
  int32_t options = 0;
};

// Only the low four bits count: flags 0x13 give mode 3, which is movable, while 0x06 gives mode 6,
// which is not.
bool MovableDragMode(const TObj& part) {
  const uint8_t mode = part.anim.dragFlags & 0x0F;
  return mode >= 1 && mode <= 5;
}

// Makes the chosen children of the container's current page fully transparent (their part and their
// keyframe, which the render reads) until it goes out of scope.
class HiddenForRender {
 public:
  template <class Choose>
  HiddenForRender(TObj& container, Choose choose) {
    if (const PlacementList* list = container.PageList(container.pageIndex))
      for (const auto& placement : *list)
        if (placement && placement->part && choose(*placement->part)) {
          kept_.push_back({placement.get(), placement->alpha, placement->part->alpha});
          placement->alpha = 0;
          placement->part->alpha = 0;
        }
  }
  ~HiddenForRender() {
    for (const Kept& k : kept_) {
      k.placement->alpha = k.placementAlpha;
      k.placement->part->alpha = k.partAlpha;
    }
  }
  HiddenForRender(const HiddenForRender&) = delete;
  HiddenForRender& operator=(const HiddenForRender&) = delete;

 private:
  // Holds bare placement pointers, so the page's placements and their parts must outlive the
  // guard.
  struct Kept {
    Placement* placement;
    int16_t placementAlpha;
    int32_t partAlpha;
  };
  std::vector<Kept> kept_;
};

}  // namespace

TObj& TKRExeDM::MakeHidePart(TObj& part, const uint8_t* mask, int32_t maskWidth, int32_t maskHeight,
                             double mx, double my, const TRect& box, double sx, double sy,
                             bool backgroundMode) {
  // When the tool is not a pen these defaults stand: a hide pen with colour 0, level 0 and
  // repeating pages.
  HidePen pen;
  if (pointer::IsPen(Tool)) {
    pen = {Settings.PenKind[Tool], static_cast<uint32_t>(Settings.PenColor[Tool]) & 0xFFFFFF,
           Settings.PenWidthIndex[Tool], Settings.PenFlags[Tool]};
  }
  if (part.kind != kindPicture && part.kind != kindStoredPicture) part.ChangeKind(kindPicture, nullptr);
  // Without a board there is nothing to render, so the part comes back without a cover page,
  // though its kind may already have changed.
  if (Container == nullptr) return part;
  TObj& board = *Container;

  std::unique_ptr<TImg> top;
  // Outside background mode this picture keeps the movable children and the next one leaves them
  // out; in background mode no child is blanked here and every visible one is blanked there.
  if (pen.kind == kTransparentPenKind && HideCoverAlpha(pen.level) != 0) {
    HiddenForRender fixed(board,
                          [&](const TObj& child) { return !backgroundMode && !MovableDragMode(child); });
    top = TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
    if (top->HasPixels()) DrawObjectsToImage(board, board, *top, board.pagePos, sx, sy);
  }
  // The block ends the guard's life, so the alphas are back before the part is changed below.
  std::unique_ptr<TImg> background;
  {
    HiddenForRender movable(board, [&](const TObj& child) {
      return !child.hidden && (backgroundMode || MovableDragMode(child));
    });
    if (ShellService().IsTransparentPage()) ShellService().CaptureTransparentBackground(board);
    background = TImg::CreateFilledInRect(box, 0xFF000000u | DocumentBackColour(board));
    if (background && background->HasPixels()) DrawTreeWithoutInk(board, board, *background, sx, sy);
  }

  // Inserting at 0 moves the cut's picture from page 0 to page 1.
  part.InsertPage(0, "", part.NewPageId());
  auto cover = TImg::CreateInRect(box.left, box.top, box.right, box.bottom);
  const TRect corner = part.GetBoundsRectUniform(&board, 1, nullptr);
  // A mask of another size than the ink layer would not line up with it, so an empty plane is
  // passed instead.
  const bool maskUsable = mask != nullptr && maskWidth == ink.InkWidth && maskHeight == ink.InkHeight &&
                          board.width > 0 && board.height > 0;
  const CutMaskPlane plane = maskUsable ? CutMaskPlane{mask, maskWidth, maskHeight} : CutMaskPlane{};
  // Scales the part's corner from board to mask units; half the mask is added later because board
  // coordinates start at the centre. With a mask 1920 wide, a board 960 wide and left -240, this
  // gives -480, and adding 960 makes column 480.
  const double originX = board.width > 0 ? static_cast<double>(maskWidth) * corner.left / board.width : 0;
  const double originY = board.height > 0 ? static_cast<double>(maskHeight) * corner.top / board.height : 0;
  const HideCoverSource source{background.get(), top.get(), pen.colour, pen.level,
                               pen.kind == kTransparentPenKind};
  if (cover->HasPixels()) {
    PaintHideCover(*cover, source, plane, mx, my, originX + maskWidth / 2, originY + maskHeight / 2);
    if (auto* pictures = dynamic_cast<TImageObjData*>(part.kindData.get()))
      pictures->SetPageImage(0, cover.get(), nullptr);
  }

  part.SetPageDuration(0, kHidePageMs);
  part.SetPageDuration(1, kHidePageMs);
  part.anim.autoZeroPage = 1;
  part.SetupPageControls(true, false, nullptr);
  part.SetMouseParentMode(0, nullptr);
  if (part.pagePos != 0) part.SetPagePos(0);
  // Tests one bit among the pen's options: 6 contains 4 and stops at the last page, 3 does not and
  // repeats.
  part.anim.animMode = (pen.options & kNoRepeatOption) != 0 ? kStopAtLastPage : kRepeatPages;
  part.MarkChanged();
  return part;
}

}  // namespace quillory
