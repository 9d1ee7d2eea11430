#include "shell/Partdrag.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QPixmap>
#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Img.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pageselect.h"
#include "docfiles/Services.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Cursors.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Siblinglink.h"

namespace quillory {
namespace {

constexpr char kUriListMime[] = "text/uri-list";

// The run's root or a part below it: a part deleted during the drag is not.
bool InRoot(const TObj* root, const TObj* part) {
  return root != nullptr && part != nullptr && root->IsSelfOrDescendant(part);
}

// Separators and control characters become "_", leading dots go; may leave nothing.
std::string CleanedComponent(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  out.erase(0, out.find_first_not_of('.'));
  return out;
}

// The board's drag cursor ("CURDEFDLG") as a picture.
QPixmap BoardDragCursor() {
  const TCursorDM* cursors = CursorDM();
  if (cursors == nullptr) return {};
  TImg picture(32, 32);
  cursors->DrawCursorPicture(Cursors().CURDEFDLG - TCursorDM::kFirstCursor, picture);
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels()), picture.width(), picture.height(),
                     picture.width() * 4, QImage::Format_ARGB32);
  return QPixmap::fromImage(image);
}

// A window under a part drag that is not the board window it started from: one of the program's (a
// widget of it) or another program's (none).
DragTarget DragTargetOf(const QWidget* widget) {
  if (widget == nullptr) return DragTarget::ForeignWindow;
  if (PageSelectF() != nullptr && widget->window() == PageSelectF()) return DragTarget::PageList;
  return DragTarget::OwnWindow;
}

}  // namespace

std::string FileNameComponent(const std::string& name) {
  const std::string cleaned = CleanedComponent(name);
  return cleaned.empty() ? "part" : cleaned;
}

std::string DragOutFileName(const TObj& part, const TObj* root, const std::string& documentPath,
                            const std::tm& local) {
  std::string base;
  if (&part == root) base = CleanedComponent(std::filesystem::path(documentPath).stem().string());
  if (base.empty()) base = FileNameComponent(part.name);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%02d%02d_%02d%02d%02d.jpeg", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return base + stamp;
}

uint32_t PartDragWindow(const QMimeData& data) {
  if (!data.hasFormat(kPartDragMime)) return 0;
  bool ok = false;
  const uint32_t id = data.data(kPartDragMime).toUInt(&ok);
  return ok && id <= kMaxBoardWindowId ? id : 0;
}

TDropSource::Step TDropSource::QueryContinueDrag(bool escape, uint32_t keyState) {
  const bool bothButtons = (keyState & (kLeftButton | kRightButton)) == (kLeftButton | kRightButton);
  if (window_.dragSourceForm == nullptr || escape || bothButtons) return Step::Cancel;
  if (keyState & kLeftButton) return Step::Continue;
  if (!overForeignWindow_) {
    window_.PostCommand(nullptr, 0, BoardCommand::bcEndPartDrag);
    window_.draggedPart = &part_;
    return Step::Cancel;
  }
  WriteFile();
  return Step::Drop;
}

DragCursor TDropSource::GiveFeedback(bool noEffect, DragTarget target, int32_t x, int32_t y) {
  if (window_.dragSourceForm == nullptr) return DragCursor::Unchanged;
  overForeignWindow_ = false;
  if (noEffect) return DragCursor::Board;
  // A see-through board lies over every other window: whatever is under the pointer, the drag is the
  // board's.
  if (window_.LayeredBoard || target == DragTarget::BoardWindow) {
    if (target == DragTarget::BoardWindow)
      window_.FormMouseMove(MouseSender::Window, window_.lastShift, x, y);
    return DragCursor::Board;
  }
  switch (target) {
    case DragTarget::ForeignWindow:
      overForeignWindow_ = true;
      return DragCursor::System;
    case DragTarget::PageList:
      return DragCursor::System;
    default:
      return DragCursor::Unchanged;
  }
}

bool TDropSource::WriteFile() {
  if (written_ || retired_) return written_;
  TObj* const root = window_.RootDocument;
  std::unique_ptr<TObj> document;
  if (&part_ != root) {
    document = TObj::Clone(part_, true, -1);
  } else if (root != nullptr) {
    document = root->ExtractPage(root->pageIndex);
    if (document) document->UpdateChildConnectors(nullptr);
  }
  // The outside program gets what was written; a failed save has shown its message.
  written_ = document && document->SaveDocumentAs(filePath_) == DocSaveResult::Saved;
  window_.dragSourceForm = nullptr;
  window_.draggedPart = nullptr;
  return written_;
}

PartDragData::PartDragData(std::shared_ptr<TDropSource> source, uint32_t window) : source_(std::move(source)) {
  setData(kPartDragMime, QByteArray::number(window));
}

QStringList PartDragData::formats() const { return {QString::fromLatin1(kUriListMime), kPartDragMime}; }

bool PartDragData::hasFormat(const QString& type) const { return formats().contains(type); }

QVariant PartDragData::retrieveData(const QString& type, QMetaType preferred) const {
  if (type != QLatin1String(kUriListMime)) return QMimeData::retrieveData(type, preferred);
  if (!source_->DeliverFile()) return {};
  return QByteArray(QUrl::fromLocalFile(QString::fromStdString(source_->filePath())).toEncoded() + "\r\n");
}

bool TMainForRunF::StartPartDrag(TObj& part) {
  if (StylusDM) StylusDM->Suspend();
  oleDragActive = true;
  const bool dragged = DoPartDragOut(part);
  oleDragActive = false;
  if (StylusDM) StylusDM->Resume();
  TakePointerBackAfterDrag();
  return dragged;
}

void TMainForRunF::TakePointerBackAfterDrag() {
  // A button already up takes nothing: a capture then would swallow the next click anywhere.
  if (dragSourceForm == nullptr && (heldButtons & 1) && (platform::Ui().MouseButtons() & 1)) {
    platform::Ui().CaptureMouse(platform::IdOf(this));
    pointerTakenBack = true;
  }
}

void TMainForRunF::PartDragFeedback(bool noEffect, DragTarget target, int32_t x, int32_t y) {
  if (!partDragSource || partDrag == nullptr) return;
  const DragCursor cursor = partDragSource->GiveFeedback(noEffect, target, x, y);
  if (cursor == DragCursor::Unchanged) return;
  const QPixmap shown = cursor == DragCursor::Board ? BoardDragCursor() : QPixmap();
  for (const Qt::DropAction action : {Qt::MoveAction, Qt::CopyAction}) partDrag->setDragCursor(shown, action);
}

bool TMainForRunF::DoPartDragOut(TObj& part) {
  const std::string data = ShellService().DataFolder();
  if (data.empty()) return false;
  const std::string folder = data + "/" + kMailFolderName;
  platform::MakeFolder(folder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  auto source = std::make_shared<TDropSource>(
      *this, part, folder + "/" + DragOutFileName(part, RootDocument, CurrentDocumentPath(), local));
  auto* drag = new QDrag(this);  // owned by this window; Qt frees it when the drag ends
  drag->setMimeData(new PartDragData(source, ClipWindowId));  // owned by the drag
  // Where nothing takes the drop, the board's drag cursor shows.
  drag->setDragCursor(BoardDragCursor(), Qt::IgnoreAction);
  // Our board window reports the pointer from its drag events; other windows by the drag's target.
  connect(drag, &QDrag::targetChanged, this, [this](QObject* target) {
    const auto* widget = qobject_cast<QWidget*>(target);
    if (widget != nullptr && widget->window() == this) return;
    const QPoint at = mapFromGlobal(QCursor::pos());
    PartDragFeedback(false, DragTargetOf(widget), at.x(), at.y());
  });
  partDragTarget = 0;
  partDragReleasedHere = false;
  partDragSource = source;
  partDrag = drag;
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
  partDrag = nullptr;
  partDragSource.reset();
  // A release over one of our windows (a peer board window says so over the link) is finished by command
  // 13; a drop another program took gets its file now at the latest; anything else was cancelled.
  const bool ours = partDragReleasedHere || partDragTarget != 0 ||
                    (action != Qt::IgnoreAction && QApplication::widgetAt(QCursor::pos()) != nullptr);
  if (source->Asked() || (!ours && action != Qt::IgnoreAction)) {
    source->ReleasedOver(true);
    source->QueryContinueDrag(false, 0);
  } else if (ours) {
    source->ReleasedOver(false);
    source->QueryContinueDrag(false, 0);
  } else {
    dragSourceForm = nullptr;
    draggedPart = nullptr;
  }
  source->Retire();
  return true;
}

void TMainForRunF::FinishPartDrag() {
  DropDraggedPart();
  dragSourceForm = nullptr;
  draggedPart = nullptr;
  returnedToActive = false;
}

void TMainForRunF::DropDraggedPart() {
  if (!InRoot(RootDocument, draggedPart)) draggedPart = nullptr;
  const uint32_t peer = std::exchange(partDragTarget, 0);
  const QPoint screen = QCursor::pos();
  QWidget* const under = QApplication::widgetAt(screen);
  const bool inClient = rect().contains(mapFromGlobal(screen));
  if (under != nullptr && under->window() == this && inClient) {
    FormDragDrop();
    return;
  }
  if (under != nullptr && PageSelectF() != nullptr && under->window() == PageSelectF()) {
    if (draggedPart != nullptr) {
      Drops().DropSourcePart = draggedPart;
      Drops().DropSourceWindow = this;
      DocfilesService().OpenDroppedFiles(PageListDropForm());
    }
    draggedPart = nullptr;
    return;
  }
  if (peer != 0 && draggedPart != nullptr &&
      SendToBoardWindow(peer, kDropObjToWindowMsg, 0, {}) == LinkReplyReady) {
    SendPartToWindow(peer, *draggedPart);
    return;
  }
  if (LayeredBoard && inClient) {
    FormDragDrop();
    return;
  }
  if (dragSourceForm == this && draggedPart == RootDocument && draggedPart != nullptr)
    if (TObj* current = RunService().ActivePart()) draggedPart = current;
  FormDragDrop();
}

bool TMainForRunF::FormDragOver() const {
  return RootDocument != nullptr && !ModeFlags().RunOnly && draggedPart != nullptr;
}

void TMainForRunF::FormDragDrop() {
  if (RootDocument == nullptr) return;
  if (draggedPart != nullptr) {
    // The pending-drop handling places it at the cursor.
    Drops().DropSourcePart = draggedPart;
    Drops().DropSourceWindow = this;
    DocfilesService().OpenDroppedFiles(nullptr);
  }
  draggedPart = nullptr;
  dragSourceForm = nullptr;
}

}  // namespace quillory
