// The board window as a drop target: what a drop offers is read once (platform/qt/Dropdata.h); local
// files go the shell drop's way, anything else becomes the one item of an OLE drop.
#include <QDropEvent>
#include <QMimeData>

#include "core/Img.h"
#include "docfiles/Docfiles.h"
#include "platform/qt/Dropdata.h"
#include "shell/Mainforrun.h"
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

}  // namespace

void TMainForRunF::dragEnterEvent(QDragEnterEvent* event) {
  if (IsButtonDrag(*event) || Accepts(*this, event->mimeData())) event->acceptProposedAction();
}

void TMainForRunF::dragMoveEvent(QDragMoveEvent* event) {
  if (IsButtonDrag(*event) || Accepts(*this, event->mimeData())) event->acceptProposedAction();
}

void TMainForRunF::dropEvent(QDropEvent* event) {
  if (IsButtonDrag(*event)) {
    event->acceptProposedAction();
    const QPoint at = event->position().toPoint();
    CreateBoardButtonForControl(event->source(), at.x(), at.y());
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
  DropState& drops = Drops();
  DropSourceName = fileGroup;
  drops.DropLinkLabel = fileGroup;
  drops.DropBitmap.reset();
  std::vector<std::string>& list = drops.PendingDropList;
  if (graphic) {
    list = {"*" + std::to_string(kind)};
    drops.DropBitmap = std::move(graphic);
  } else if (!link.empty()) {
    list = {"*1" + link};
  } else if (!text.empty()) {
    list = {"*2" + text};
  } else {
    list = {"*3" + fileGroup};
  }
  PostCommand(this, 0, BoardCommand::bcOpenDropped);
}

}  // namespace quillory
