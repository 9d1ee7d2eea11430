// The board window as a drop target: what a drop offers is read once (platform/qt/Dropdata.h); local
// files go the shell drop's way, anything else becomes the one item of an OLE drop.
#include <QDropEvent>
#include <QMimeData>

#include "board/Obj.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "platform/qt/Dropdata.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "shell/Mainforrun.h"
#include "shell/Partdrag.h"
#include "shell/Services.h"
#include "shell/Siblinglink.h"
#include "whiteboard/Krbtnconfigform.h"

namespace quillory {

namespace {

constexpr int32_t kBitmapKind = 2;

// The window takes drops only when its start-up allowed them.
bool Accepts(const TMainForRunF& window, const QMimeData* data) {
  return window.AcceptFiles && data != nullptr &&
         (data->hasUrls() || data->hasText() || data->hasImage() || data->hasFormat("text/x-moz-url"));
}

// A dialog control that stands for a tool-bar button, dragged from this program.
bool IsButtonDrag(const QDropEvent& event) {
  return event.mimeData() != nullptr && ButtonIdOfDrag(*event.mimeData()) >= 0 &&
         IsButtonControl(event.source());
}

// A variable dragged from the part-information window lands on its own part or that part's parent (the
// empty board counts as the root): `drop` takes the target and the point in board units, y downward.
// False elsewhere.
bool VariableDropAt(TMainForRunF& window, const QMimeData* data, const QPointF& at, VariableDrop& drop) {
  if (data == nullptr || !data->hasFormat(kVariableDragMime) || !DialogsService().DraggedVariable(drop))
    return false;
  TObj* root = RunService().RunningRoot();
  if (root == nullptr) return false;
  const BoardViewTransform& view = ViewTransform();
  const double bx = at.x() + view.offsetX, by = at.y() + view.offsetY;
  int32_t code = 0;
  TObj* hit = window.HitTest(bx, by, code);
  if (hit == nullptr) hit = root;
  if (hit != drop.variableOwner && hit != drop.variableOwner->parent) return false;
  drop.targetParent = hit;
  drop.dropBase = root;
  // Board pixels share the board units' origin at the page centre.
  drop.x = view.scaleX != 0 ? bx / view.scaleX : 0;
  drop.y = view.scaleY != 0 ? by / view.scaleY : 0;
  return true;
}

// A part dragged out of a board window: this window's own drag ends on it as its source decides; a peer's
// comes over the link. Its file is never read here.
bool TakesPartDrag(const TMainForRunF& window, const QMimeData* data) {
  const uint32_t source = data != nullptr ? PartDragWindow(*data) : 0;
  if (source == 0) return false;
  if (source == window.ClipWindowId) return window.FormDragOver();
  return window.AcceptFiles && !ModeFlags().player && IsWindowMutexTaken(source);
}

void ReleasePartDrag(TMainForRunF& window, uint32_t source) {
  if (source == window.ClipWindowId) {
    window.partDragReleasedHere = true;
  } else {
    SendToBoardWindow(source, kPartDropTargetMsg, window.ClipWindowId, {});
  }
}

}  // namespace

void TMainForRunF::dragEnterEvent(QDragEnterEvent* event) {
  VariableDrop drop;
  if (TakesPartDrag(*this, event->mimeData()) || IsButtonDrag(*event) || Accepts(*this, event->mimeData()) ||
      VariableDropAt(*this, event->mimeData(), event->position(), drop))
    event->acceptProposedAction();
}

void TMainForRunF::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data != nullptr && data->hasFormat(kVariableDragMime)) {
    // Only the variable's own part or its parent takes it: elsewhere the cursor says no.
    if (VariableDrop drop; VariableDropAt(*this, data, event->position(), drop)) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
    return;
  }
  const bool takes = TakesPartDrag(*this, data) || IsButtonDrag(*event) || Accepts(*this, data);
  if (takes) event->acceptProposedAction();
  // Our own part drag: the board follows the pointer.
  if (data != nullptr && PartDragWindow(*data) == ClipWindowId) {
    const QPoint at = event->position().toPoint();
    PartDragFeedback(!takes, DragTarget::BoardWindow, at.x(), at.y());
  }
}

void TMainForRunF::dropEvent(QDropEvent* event) {
  if (TakesPartDrag(*this, event->mimeData())) {
    event->acceptProposedAction();
    ReleasePartDrag(*this, PartDragWindow(*event->mimeData()));
    return;
  }
  if (IsButtonDrag(*event)) {
    event->acceptProposedAction();
    const QPoint at = event->position().toPoint();
    CreateBoardButtonForControl(event->source(), at.x(), at.y());
    return;
  }
  if (VariableDrop drop; VariableDropAt(*this, event->mimeData(), event->position(), drop)) {
    event->acceptProposedAction();
    RunService().MakeVariableTable(drop);
    DialogsService().VariableDropped();
    return;
  }
  if (!Accepts(*this, event->mimeData())) return;
  event->acceptProposedAction();
  platform::DropData drop = platform::ReadDropData(*event->mimeData());
  if (!drop.files.empty()) {
    Drops().DropSourceWindow = nullptr;
    TakeDroppedFiles(drop.files, DropForm::Board);
    return;
  }
  std::unique_ptr<TImg> picture = DroppedBitmapOf(drop.picture);
  if (!picture && drop.link.empty() && drop.text.empty() && drop.title.empty()) return;
  const int32_t kind = picture ? kBitmapKind : 0;
  OnOleDrop(drop.link, drop.title, std::move(picture), kind, drop.text);
}

void TMainForRunF::OnOleDrop(const std::string& link, const std::string& fileGroup,
                             std::unique_ptr<TImg> graphic, int32_t kind, const std::string& text) {
  DropSourceName = fileGroup;
  TakeOleDropItem(link, fileGroup, std::move(graphic), kind, text);
  PostCommand(this, 0, BoardCommand::bcOpenDropped);
}

}  // namespace quillory
