// The layered board window: frameless, on top and translucent, showing a premultiplied picture of the
// board whose empty pixels let the desktop through. Where they also let clicks through, the window's
// input region leaves them out.
#include <QPainter>
#include <vector>

#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "platform/qt/Desktopx11.h"
#include "run/Printlines.h"
#include "shell/Hintwinf.h"
#include "shell/Layeredpixels.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr uint8_t kLayeredArrowTool = 4;

}  // namespace

void TMainForRunF::PresentLayeredImage(const TImg& image, const TRect& rect) {
  const bool editing = ModeFlags().EditingTools;
  if (editing && RootDocument != nullptr)
    PageDisplayMode = RootDocument->GetPageWindowMode(RootDocument->pageIndex);
  if (!LayeredBoard || LayeredBitmap.isNull()) {
    PresentOnCanvas(image, rect);
    return;
  }
  LayeredPixelRule rule;
  TRect area{0, 0, LayeredBitmap.width(), LayeredBitmap.height()};
  if (editing) {
    rule.empty = LayeredCapture ? HitPixelLow : 0;
    rule.alphaLow = static_cast<uint32_t>(HitAlphaLow);
    rule.alphaHigh = static_cast<uint32_t>(HitAlphaHigh);
    const bool presentation = PageDisplayMode == 2 && (PresentationState == 1 || PresentationState == 2);
    // A see-through page lets a trace of the desktop through its parts until its background is frozen.
    if ((PageDisplayMode == 1 || presentation) && !RemoveBackgroundCapture(-1, false)) rule.maxAlpha = 240;
    area = BoardRect;
  } else {
    rule.colourKey = true;
  }
  if (ComposeLayeredPixels(image, rect, area, rule, LayeredBitmap)) PushLayeredBitmap();
}

void TMainForRunF::SetLayeredMode(bool on) {
  LayeredBoard = !LayeredBitmap.isNull();
  if (LayeredBoard == on) return;
  LayeredBoard = on;
  if (ModeFlags().EditingTools) {
    TKRExeDM* engine = ExeDM();
    if (engine != nullptr) engine->InvalidateRect(0, 0, width(), height());
    SetLayeredInputCapture(engine == nullptr || engine->Tool != kLayeredArrowTool);
    if (on)
      EnterLayeredWindow();
    else if (RootDocument != nullptr)
      LeaveLayeredWindow();
    return;
  }
  // The player and run-only boards: only the key colour is see-through, and no form is moved.
  if (on) {
    KeepOnTop();
    SetTranslucent(true);
    LayeredBitmap = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
    LayeredBitmap.fill(0);
    PushLayeredBitmap();
  } else if (RootDocument != nullptr) {
    LeaveLayeredWindow();
  }
}

void TMainForRunF::EnterLayeredWindow() {
  // Tool windows would stand between the user and the desktop.
  if (HintWinF != nullptr && HintWinF->isVisible()) HintWinF->hide();
  DialogsServices& dialogs = DialogsService();
  dialogs.HidePartWindows();
  if (dialogs.FindObjVisible()) dialogs.ShowFindObj(false);
  if (PrintWindow* messages = PrintForm(); messages != nullptr && messages->IsShown()) messages->HideWindow();
  SetWindowFlagsShown(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, true);
  MinimizeOtherBoards();
  MonitorIndex = ChooseMonitor();
  platform::Rect monitor;
  services_->GetMonitorRect(MonitorIndex, &monitor, nullptr);
  if (monitor.Width() > 0 && monitor.Height() > 0)
    setGeometry(monitor.left, monitor.top, monitor.Width(), monitor.Height());
  BoardRect = GetBoardRect();
  KeepOnTop();
  SetTranslucent(true);
  LayeredBitmap = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  LayeredBitmap.fill(0);
  RefreshBand = -1;
  RefreshTick = TickCount();
  if (TKRExeDM* engine = ExeDM()) engine->SwitchTool(kLayeredArrowTool);
  PushLayeredBitmap();
}

void TMainForRunF::LeaveLayeredWindow() {
  raise();
  LayeredBitmap = QImage();
  LayeredInputRegionShown = QRegion();
  SetTranslucent(false);
  platform::SetInputRegion(*this, nullptr);
  update();
  if (ModeFlags().BoardRunning && StylusDM) StylusDM->Attach(*this);
}

// The translucent visual is chosen when the native window is made: a window made without it is made
// again.
void TMainForRunF::SetTranslucent(bool on) {
  if (testAttribute(Qt::WA_TranslucentBackground) == on) return;
  setAttribute(Qt::WA_TranslucentBackground, on);
  if (windowHandle() == nullptr) return;
  const bool shown = isVisible();
  const QRect bounds = geometry();
  destroy();
  create();
  setGeometry(bounds);
  if (shown) show();
}

void TMainForRunF::SetLayeredInputCapture(bool on) {
  if (on == LayeredCapture) return;
  LayeredCapture = on;
  if (LayeredBitmap.isNull()) return;
  if (SwapEmptyPixels(LayeredBitmap, BoardRect, HitPixelLow, on)) PushLayeredBitmap();
}

void TMainForRunF::PushLayeredBitmap() {
  layeredPushed_ = true;
  update();
  LayeredInputRegionShown = LayeredInputRegion(LayeredBitmap);
  platform::SetInputRegion(*this, &LayeredInputRegionShown);
}

void TMainForRunF::BlitToLayeredWindow(TImg& image, int32_t x, int32_t y, int32_t mode) const {
  if (LayeredBitmap.isNull() || !isVisible()) return;
  UncompositeCapture(LayeredBitmap, image, x, y, mode, HitPixelLow);
}

}  // namespace quillory
