// The desktop behind the layered board window: captured in eight bands into `BackgroundImage`, which
// the ink tools and the scissors use, with the program's other forms parked off screen while a capture
// must not see them; the page's background parts and the see-through tests.
#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Clock.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "core/Screengrab.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "shell/Layeredpixels.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Cutmask.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Forms parked off screen lie this far left of where they were; the left edge alone tells them.
constexpr int32_t kParkShift = 20000;

// Frozen backgrounds are the only parts with layer mode 7.
bool IsCapturedBackground(const TObj& part) { return (part.anim.dragFlags & 0x0F) == 7; }

// The captured-background part on `page` of `container`, or none.
TObj* CapturedBackgroundOn(const TObj& container, int32_t page) {
  const PlacementList* list = container.PageList(page);
  if (list == nullptr) return nullptr;
  for (const auto& placement : *list)
    if (placement && placement->part != nullptr && IsCapturedBackground(*placement->part))
      return placement->part;
  return nullptr;
}

// The part alone at scale 1 in a picture of its size.
std::unique_ptr<TImg> DrawnAtScaleOne(TObj& part) {
  auto picture = std::make_unique<TImg>(std::max(part.width, 1), std::max(part.height, 1));
  if (picture->HasPixels()) DrawSelfToImage(part, part, *picture, part.pagePos, 1, 1);
  return picture;
}

// The board root's own page picture over `picture` from its top-left corner, its background colour
// see-through, scaled to fit.
void DrawPagePictureOver(TObj& root, TImg& picture) {
  const std::unique_ptr<TImg> page = ReadPagePicture(root);
  if (!page || !page->HasPixels() || !picture.HasPixels()) return;
  page->MakeBackgroundTransparent(2, DocumentBackColour(root) & 0xFFFFFF);
  const double fit = std::min(static_cast<double>(picture.width()) / page->width(),
                              static_cast<double>(picture.height()) / page->height());
  const auto w = static_cast<int32_t>(page->width() * fit), h = static_cast<int32_t>(page->height() * fit);
  if (w <= 0 || h <= 0) return;
  const TRect& place = picture.placeRect();
  TImg::CreateScaled(w, h, *page)
      ->DrawTo(picture, {place.left, place.top, place.left + w, place.top + h}, 255);
}

// Frozen backgrounds are compared over this many of a container's last children.
constexpr size_t kSameBackgroundSearch = 1000;

// A frozen background among the last children of `box`, other than `fresh`, that holds the same picture.
TObj* SameCapturedBackground(const TObj& box, TObj& fresh) {
  auto* picture = dynamic_cast<TImageObjData*>(fresh.kindData.get());
  if (picture == nullptr) return nullptr;
  const size_t count = box.children.size();
  for (size_t i = count; i > 0 && count - i < kSameBackgroundSearch; --i) {
    TObj* child = box.children[i - 1].get();
    if (child == &fresh || !IsCapturedBackground(*child)) continue;
    auto* other = dynamic_cast<TImageObjData*>(child->kindData.get());
    if (other != nullptr && child->width == fresh.width && child->height == fresh.height &&
        picture->FirstPageEquals(*other))
      return child;
  }
  return nullptr;
}

TRect FrameOf(const QWidget& w) {
  const QRect f = w.frameGeometry();
  return {f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
}

}  // namespace

bool TMainForRunF::ViewZoomed() const {
  const TKRExeDM* engine = ExeDM();
  return engine != nullptr && engine->Board && engine->ViewRect != engine->Board->placeRect();
}

bool TMainForRunF::ParkOtherForms(const TRect* rect) {
  bool moved = false;
  for (QWidget* form : QApplication::topLevelWidgets()) {
    if (form == this || !form->isVisible() || form->frameGeometry().left() <= kParkedLeft) continue;
    // A tracked modal dialog goes wherever it stands: a capture must never show it.
    const bool modal = platform::IdOf(form) == TrackedModalWindow;
    if (!modal && rect != nullptr && Intersect(*rect, FrameOf(*form)).IsEmpty()) continue;
    form->move(form->x() - kParkShift, form->y());
    moved = true;
  }
  return moved;
}

void TMainForRunF::UnparkOtherForms() {
  for (QWidget* form : QApplication::topLevelWidgets())
    if (form != this && form->frameGeometry().left() < kParkedLeft)
      form->move(form->x() + kParkShift, form->y());
  KeepOnTop();
}

bool TMainForRunF::CaptureScreenBehind(int32_t band, bool park) {
  const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
  if (!BackgroundImage || BackgroundImage->width() != w || BackgroundImage->height() != h) {
    BackgroundImage = std::make_unique<TImg>(w, h);
    BackgroundImage->Fill(0xFFFFFFFFu);
  }
  if (LayeredBitmap.isNull() || !LayeredBoard || (band != -1 && ViewZoomed())) return false;

  const TRect window = WindowBounds();
  if (park && ParkOtherForms(&window)) LetScreenSettle();
  const auto [top, rows] = DesktopBandRows(h, band);
  const QPoint origin = mapToGlobal(QPoint(0, top));
  TImg capture(w, std::max(rows, 1));
  const bool grabbed = rows > 0 && GrabScreenInto(origin.x(), origin.y(), capture);
  if (park) UnparkOtherForms();
  if (!grabbed) return false;

  BlitToLayeredWindow(capture, 0, top, 1);
  return MergeDesktopCapture(capture, top, park, *BackgroundImage);
}

void TMainForRunF::RefreshDesktopBackground() {
  // The player's see-through board is a key colour: nothing is drawn over the desktop behind it.
  if (LayeredBitmap.isNull() || !ModeFlags().EditingTools) return;
  const TKRExeDM* engine = ExeDM();
  const int32_t interval = engine != nullptr ? engine->Settings.BackgroundInterval : 500;
  const uint32_t now = TickCount();
  if (now - RefreshTick < static_cast<uint32_t>(std::max(interval, 0) / 8)) return;
  RefreshTick = now;
  if (heldButtons != 0 || TrackedModalWindow != 0) return;
  if (RefreshBand < 0) {
    // A page with a frozen background shows that instead of the desktop: nothing to refresh.
    if (RemoveBackgroundCapture(-1, false)) {
      RefreshBand = -2;
      return;
    }
    CaptureScreenBehind(-1, false);
    RefreshBand = 0;
    return;
  }
  CaptureScreenBehind(RefreshBand, false);
  RefreshBand = (RefreshBand + 1) % 8;
}

void TMainForRunF::HideOtherForms(const TRect* rect, bool clear) {
  if (!LayeredBoard) return;
  bool happened = false;
  if (TrackedModalWindow != 0) {
    if (QWidget* modal = platform::WidgetOf(TrackedModalWindow)) modal->close();
    TrackedModalWindow = 0;
    happened = true;
  }
  if (DisplayBitsPerPixel < 32) clear = true;
  if (ParkOtherForms(rect)) happened = true;
  if (clear && !LayeredBitmap.isNull()) {
    const TRect area = rect != nullptr ? *rect : TRect{0, 0, LayeredBitmap.width(), LayeredBitmap.height()};
    LowerToHitPixel(LayeredBitmap, area, HitPixelLow);
    PushLayeredBitmap();
    happened = true;
  }
  if (happened) LetScreenSettle();
}

void TMainForRunF::RestoreOtherForms(const TRect* rect, bool repaint) {
  if (!LayeredBoard) return;
  UnparkOtherForms();
  if (DisplayBitsPerPixel >= 32 && !repaint) return;
  AddPendingPaintRect(rect != nullptr ? *rect : TRect{0, 0, width(), height()});
  ModeFlags().UpdateNeeded = true;
}

void TMainForRunF::CaptureTransparentBackground(int32_t page, TObj* container) {
  if (RootDocument == nullptr || PanelOpen) return;
  TObj& root = *RootDocument;
  if (page < 0) page = root.pageIndex;
  if (page >= root.PageCount()) return;
  TObj& box = container != nullptr ? *container : root;
  PageDisplayMode = root.GetPageWindowMode(page);
  if (PageDisplayMode == 0) return;
  const bool desktop =
      LayeredBoard && (PageDisplayMode == 1 || (PageDisplayMode == 2 && PresentationState != 0));
  const bool camera = PageDisplayMode == 3 && BackgroundCamera != nullptr;
  if (!desktop && !camera) return;
  const int32_t boxPage = &box == &root ? page : box.pageIndex;
  if (CapturedBackgroundOn(box, boxPage) != nullptr) return;
  TObj* source = &box != &root ? CapturedBackgroundOn(root, page) : nullptr;

  const PumpLockGuard lock;
  std::unique_ptr<TImg> picture;
  if (source != nullptr) {
    picture = DrawnAtScaleOne(*source);
  } else if (desktop) {
    CaptureScreenBehind(-1, true);
    picture = TImg::CreateCopy(*BackgroundImage);
  } else {
    picture = DrawnAtScaleOne(*BackgroundCamera);
  }
  if (!picture || !picture->HasPixels()) return;
  if (source == nullptr && page == root.pageIndex) DrawPagePictureOver(root, *picture);

  TObj& part = *TObj::CreateChild(box, "$TrImage", kindPicture, boxPage);
  part.width = picture->width();
  part.height = picture->height();
  if (auto* pictures = dynamic_cast<TImageObjData*>(part.kindData.get())) {
    for (int32_t p = 0; p < std::max(part.PageCount(), 1); ++p)
      pictures->SetPageImage(p, picture.get(), nullptr);
    pictures->CompressPages(100);
  }
  part.anim.dragFlags = static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | 7);
  if (desktop && source == nullptr) {
    part.scaleX = static_cast<double>(root.width) / picture->width();
    part.scaleY = static_cast<double>(root.height) / picture->height();
  } else {
    part.scaleX = part.scaleY = std::min(static_cast<double>(box.width) / picture->width(),
                                         static_cast<double>(box.height) / picture->height());
  }
  JournalServices& journal = JournalService();
  // The same desktop frozen for another page: that part serves this page too, stored once.
  TObj* kept = SameCapturedBackground(box, part);
  if (kept != nullptr) TObj::Destroy(&part);
  TObj& frozen = kept != nullptr ? *kept : part;
  // The frozen background lies under every other part of the page.
  frozen.EnsurePlacement(boxPage);
  frozen.MoveInZOrder(boxPage, 0, nullptr);
  if (kept == nullptr) journal.NotifyPartAddedOrRemoved(nullptr, &part, boxPage, nullptr);
  journal.UndoRecordPartStructure(frozen, nullptr);
  Placement& placement = frozen.EnsurePlacement(boxPage);
  placement.x = placement.y = 0;
  placement.scaleX = frozen.scaleX;
  placement.scaleY = frozen.scaleY;
  placement.alpha = 255;
  placement.angle = 0;
  placement.pagePos = 0;
  journal.NetSendPartStructure(frozen, nullptr);
  box.MarkChanged();
}

bool TMainForRunF::RemoveBackgroundCapture(int32_t page, bool remove) {
  if (RootDocument == nullptr) return false;
  if (page < 0) page = RootDocument->pageIndex;
  const PlacementList* list = RootDocument->PageList(page);
  if (list == nullptr) return false;
  std::vector<TObj*> captured;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    TObj* part = (*it)->part;
    if (part == nullptr || !IsCapturedBackground(*part)) continue;
    if (!remove) return true;
    captured.push_back(part);
  }
  for (TObj* part : captured) part->RemoveFromPage(page, nullptr);
  return false;
}

void TMainForRunF::ClearPagePicture() {
  if (RootDocument == nullptr) return;
  quillory::ClearPagePicture(*RootDocument);
  RootDocument->MarkChanged();
}

TObj* TMainForRunF::GetPageBackgroundPart(int32_t page) const {
  if (RootDocument == nullptr) return nullptr;
  // A joined board draws the serving board's background, which the network keeps: none of ours.
  if (!ModeFlags().player && NetService().IsJoined()) return NetService().GetBackgroundPart();
  switch (RootDocument->GetPageWindowMode(page)) {
    case 3:
      return BackgroundCamera.get();
    case 2:
      return PresentationPart;
    default:
      return nullptr;
  }
}

ShellServices::SharedBackground TMainForRunF::SharedBackgroundSource() {
  using Kind = ShellServices::SharedBackground::Kind;
  const TKRExeDM* engine = ExeDM();
  // A file dialog over the board is tracked as its modal window.
  if (RootDocument == nullptr || engine == nullptr || !engine->Board || TrackedModalWindow != 0)
    return {Kind::Wait};
  // A frozen background is part of the page and travels with the document.
  if (RemoveBackgroundCapture(-1, false)) return {};
  const int32_t mode = RootDocument->GetPageWindowMode(RootDocument->pageIndex);
  if (mode == 3) {
    auto* camera = BackgroundCamera ? dynamic_cast<TExeObjData*>(BackgroundCamera->kindData.get()) : nullptr;
    TImg* picture = camera != nullptr ? camera->cameraImage() : nullptr;
    if (picture == nullptr || !picture->HasPixels()) return {};
    return {Kind::Picture, picture, picture->width(), picture->height()};
  }
  const bool desktop = mode == 1 || (mode == 2 && (PresentationState == 1 || PresentationState == 2));
  if (!desktop || !LayeredBoard || LayeredBitmap.isNull()) return {};
  if (BackgroundImage && BackgroundImage->HasPixels())
    return {Kind::Desktop, BackgroundImage.get(), BackgroundImage->width(), BackgroundImage->height()};
  return {Kind::Screen, nullptr, std::max(width(), 1), std::max(height(), 1)};
}

bool TMainForRunF::IsTransparentPage() const {
  if (!LayeredBoard || RootDocument == nullptr) return false;
  switch (RootDocument->GetPageWindowMode(RootDocument->pageIndex)) {
    case 1:
      return true;
    case 2:
      return PresentationState == 1 || PresentationState == 2;
    default:
      return false;
  }
}

bool TMainForRunF::IsDesktopOverlayPage(int32_t page) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr || engine->DesktopImage() == nullptr || RootDocument == nullptr) return false;
  if (page < 0) page = RootDocument->pageIndex;
  if (NetService().IsJoined()) {
    // The page's own word: a joined board otherwise reads every page as opaque.
    PageDisplayMode = RootDocument->GetPageWindowModeRaw(page);
    return PageDisplayMode == 1;
  }
  PageDisplayMode = RootDocument->GetPageWindowMode(page);
  return PageDisplayMode == 1 && LayeredBoard && WindowMode == 2;
}

}  // namespace quillory
