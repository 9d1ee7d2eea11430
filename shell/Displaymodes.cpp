// Monitors, the sizeable window's rectangle, the window modes of the board window and its place among the
// program's other forms.
#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "media/Services.h"
#include "net/Services.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Hintwinf.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

TRect ToTRect(const platform::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

bool Meets(const TRect& a, const TRect& b) { return !Intersect(a, b).IsEmpty(); }

// A form of the program: a window, dialog or tool window; menus, pop-ups and hints are none.
bool IsForm(const QWidget& window) {
  const Qt::WindowType type = window.windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

int64_t Area(const TRect& r) { return r.IsEmpty() ? 0 : int64_t{r.Width()} * r.Height(); }

// The monitor table: the system's monitors in its order, at most `kMaxMonitors`.
std::vector<platform::MonitorInfo> MonitorTable(const std::vector<platform::MonitorInfo>& all) {
  return {all.begin(), all.begin() + std::min<size_t>(all.size(), kMaxMonitors)};
}

bool Contains(const platform::Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Squared distance from (x, y) to the nearest pixel of `r`.
int64_t DistanceSquared(const platform::Rect& r, int32_t x, int32_t y) {
  const int64_t right = std::max<int64_t>(r.left, int64_t{r.right} - 1);
  const int64_t bottom = std::max<int64_t>(r.top, int64_t{r.bottom} - 1);
  const int64_t dx = x < r.left ? int64_t{r.left} - x : std::max<int64_t>(0, x - right);
  const int64_t dy = y < r.top ? int64_t{r.top} - y : std::max<int64_t>(0, y - bottom);
  return dx * dx + dy * dy;
}

// The first monitor holding the point, else the nearest one with an area.
const platform::MonitorInfo& MonitorAtPoint(const std::vector<platform::MonitorInfo>& all, int32_t x,
                                            int32_t y) {
  for (const platform::MonitorInfo& m : all)
    if (Contains(m.bounds, x, y)) return m;
  const platform::MonitorInfo* nearest = &all.front();
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const platform::MonitorInfo& m : all)
    if (const int64_t d = DistanceSquared(m.bounds, x, y);
        m.bounds.Width() > 0 && m.bounds.Height() > 0 && d < best) {
      best = d;
      nearest = &m;
    }
  return *nearest;
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A 200 x 200 rectangle around the pointer.
TRect AroundPointer() {
  const platform::Point at = platform::Ui().PointerPos();
  return {at.x - 100, at.y - 100, at.x + 100, at.y + 100};
}

}  // namespace

int32_t GetMonitorRect(const TMainForRunF& window, int32_t index, platform::Rect* monitor,
                       platform::Rect* workArea) {
  if (index == -1) index = window.ChooseMonitor();
  const std::vector<platform::MonitorInfo> all = platform::Ui().Monitors();
  const std::vector<platform::MonitorInfo> table = MonitorTable(all);
  const auto count = static_cast<int32_t>(table.size());
  if (index >= 0 && index < count) {
    const platform::Rect& entry = table[static_cast<size_t>(index)].bounds;
    const platform::MonitorInfo& found = MonitorAtPoint(all, entry.left, entry.top);
    if (monitor != nullptr) *monitor = found.bounds;
    if (workArea != nullptr) *workArea = found.workArea;
  }
  return count;
}

int32_t TMainForRunF::MonitorOfLargestOverlap(const TRect& rect) const {
  const std::vector<platform::MonitorInfo> table = MonitorTable(platform::Ui().Monitors());
  int32_t best = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < table.size(); ++i)
    if (const int64_t area = Area(Intersect(rect, ToTRect(table[i].bounds))); area > bestArea) {
      bestArea = area;
      best = static_cast<int32_t>(i);
    }
  return best;
}

int32_t TMainForRunF::ChooseMonitor() const {
  const std::vector<platform::MonitorInfo> all = platform::Ui().Monitors();
  const TKRExeDM* engine = ExeDM();
  const int32_t setting = engine != nullptr ? engine->Settings.Monitor : 0;
  const int32_t chosen =
      setting > 0 && int64_t{setting} - 1 < static_cast<int64_t>(all.size()) ? setting - 1 : 0;
  if (chosen < static_cast<int32_t>(MonitorTable(all).size())) return chosen;
  // A parked window goes by the presentation's window, else by the pointer.
  const TRect own = WindowBounds();
  if (own.left != kParkedLeft) return MonitorOfLargestOverlap(own);
  for (const platform::DesktopWindow& w : platform::Ui().DesktopWindows())
    if (PresentationWindow != 0 && w.handle == PresentationWindow)
      return MonitorOfLargestOverlap(ToTRect(w.frame));
  return MonitorOfLargestOverlap(AroundPointer());
}

TRect TMainForRunF::GetBoardRect() const {
  if (!(windowFlags() & Qt::FramelessWindowHint)) return {0, 0, width(), height()};
  // The borderless window covers its whole monitor: the work area in the window's coordinates.
  platform::Rect monitor, work;
  services_->GetMonitorRect(MonitorIndex, &monitor, &work);
  return {work.left - monitor.left, work.top - monitor.top, work.right - monitor.left,
          work.bottom - monitor.top};
}

TRect StartWindowRect(const StartWindowInput& in) {
  const TRect& work = in.workArea;
  // Only the title strip has to be on the work area for the window to be grabbed and moved. A frame not
  // known yet (a window never shown) counts as a strip of one row.
  const int32_t strip = std::max(in.frameHeight, 1);
  if (!in.saved.IsEmpty() && Meets({in.saved.left, in.saved.top, in.saved.right, in.saved.top + strip}, work))
    return in.saved;

  int64_t b = std::max(in.boardWidth, 0), c = std::max(in.boardHeight, 0);
  if (in.widen) {
    if (b == 0 || c == 0) {
      // A board without area has no proportions to keep.
      b = 640;
      c = 480;
    }
    if (b < 640) {
      c = c * 640 / b;
      b = 640;
    }
    if (c < 480) {
      b = b * 480 / c;
      c = 480;
    }
  }
  const int64_t dx = in.frameWidth, dy = in.frameHeight;
  const auto fits = [&](int64_t w, int64_t h) { return w + dx <= work.Width() && h + dy <= work.Height(); };
  for (int32_t turn = 0; turn < 20; ++turn) {
    if (fits(b, c)) break;
    if (fits(b * 3 / 4, c * 3 / 4)) {
      b = b * 3 / 4;
      c = c * 3 / 4;
      break;
    }
    b /= 2;
    c /= 2;
  }
  const int64_t w = b + dx, h = c + dy;
  const int64_t left = work.left + (work.Width() - w) / 2, top = work.top + (work.Height() - h) / 2;
  return {ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + h)};
}

// A border given back reads as none until the window manager has framed the window anew: the frame it had
// last counts meanwhile, as the window manager puts the same frame round the client where it was put.
QMargins TMainForRunF::FrameMargins() const {
  const QRect frame = frameGeometry(), client = geometry();
  const QMargins read(client.left() - frame.left(), client.top() - frame.top(),
                      frame.right() - client.right(), frame.bottom() - client.bottom());
  if (windowFlags() & Qt::FramelessWindowHint) return read;
  if (!read.isNull()) lastFrame_ = read;
  return lastFrame_;
}

std::pair<int32_t, int32_t> TMainForRunF::FrameSizes() const {
  const QMargins frame = FrameMargins();
  return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

TRect TMainForRunF::WindowBounds() const {
  const QRect client = geometry();
  const QMargins frame = FrameMargins();
  return {client.left() - frame.left(), client.top() - frame.top(), client.right() + 1 + frame.right(),
          client.bottom() + 1 + frame.bottom()};
}

void TMainForRunF::SetWindowBounds(const TRect& bounds) {
  const QMargins frame = FrameMargins();
  const auto [dx, dy] = FrameSizes();
  setGeometry(bounds.left + frame.left(), bounds.top + frame.top(), std::max(bounds.Width() - dx, 1),
              std::max(bounds.Height() - dy, 1));
}

TRect TMainForRunF::ComputeStartWindowRect() {
  MonitorIndex = ChooseMonitor();
  platform::Rect work;
  services_->GetMonitorRect(MonitorIndex, nullptr, &work);
  TKRExeDM* engine = ExeDM();
  const auto [dx, dy] = FrameSizes();
  StartWindowInput in;
  in.workArea = ToTRect(work);
  in.frameWidth = dx;
  in.frameHeight = dy;
  if (engine != nullptr) in.saved = engine->Settings.WindowRect;
  if (RootDocument != nullptr) {
    in.boardWidth = RootDocument->width;
    in.boardHeight = RootDocument->height;
  }
  if (ModeFlags().player && services_->PlayerControlBarInUse()) in.boardHeight += 24;
  in.widen = ModeFlags().EditingTools;
  const TRect r = StartWindowRect(in);
  if (engine != nullptr) engine->Settings.WindowRect = r;
  return r;
}

void TMainForRunF::FitWindowToPage() {
  platform::Rect work;
  services_->GetMonitorRect(-1, nullptr, &work);
  if (windowFlags() & Qt::FramelessWindowHint) {
    setGeometry(work.left, work.top, work.Width(), work.Height());
    return;
  }
  const TObj* page = ShownDocument != nullptr ? ShownDocument : RootDocument;
  const auto [dx, dy] = FrameSizes();
  StartWindowInput in;
  in.workArea = ToTRect(work);
  in.frameWidth = dx;
  in.frameHeight = dy;
  if (page != nullptr) {
    in.boardWidth = page->width;
    in.boardHeight = page->height;
  }
  SetWindowBounds(StartWindowRect(in));
}

// Qt re-creates a top-level window whose flags change and hides it on the way: a shown window is shown
// again. The flags change together, in one re-making: a window hidden again while a window manager is
// still answering its last showing can be left unmapped.
void TMainForRunF::SetWindowFlagsShown(Qt::WindowFlags flags, bool on) {
  const Qt::WindowFlags wanted = on ? windowFlags() | flags : windowFlags() & ~flags;
  if (wanted == windowFlags()) return;
  const bool shown = isVisible();
  setWindowFlags(wanted);
  if (shown) show();
}

// Made anew, the window would be hidden on the way, and under a window manager framed and placed afresh,
// no longer where it was put.
void TMainForRunF::KeepOnTop() {
  if (!isEnabled()) return;
  SetTopmost(true);
}

void TMainForRunF::SetTopmost(bool topmost) {
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
  // The native window takes the band itself: `setWindowFlags` would make it anew, hidden.
  overrideWindowFlags(flags);
  if (QWindow* handle = windowHandle()) handle->setFlags(flags);
  if (topmost) raise();
}

void TMainForRunF::CloseOtherForms() {
  if (!(windowFlags() & Qt::FramelessWindowHint) || isMinimized()) return;
  KeepOnTop();
  QWidget* helpHint = HintWinF.get();
  for (QWidget* form : QApplication::topLevelWidgets())
    if (form != this && form != helpHint && IsForm(*form) && form->isVisible() && form->isEnabled())
      form->close();
  if (helpHint != nullptr && helpHint->isVisible()) helpHint->raise();
}

void TMainForRunF::SetSizeableWindowMode(int32_t mode) {
  TKRExeDM* engine = ExeDM();
  const bool bordered = !(windowFlags() & Qt::FramelessWindowHint);
  // The office suite's viewer keeps its own window: there is no slide show to park.
  SetLayeredMode(false);
  const TRect saved = engine != nullptr ? engine->Settings.WindowRect : TRect{};
  // The window made anew for its border is placed before it is shown: a window manager maps it at the
  // size it is shown with and may not take a size asked for meanwhile.
  const bool shown = isVisible();
  if (windowFlags() & Qt::FramelessWindowHint) setWindowFlag(Qt::FramelessWindowHint, false);
  if (windowState() & Qt::WindowMaximized) setWindowState(windowState() & ~Qt::WindowMaximized);
  if (engine != nullptr) engine->Settings.WindowRect = saved;
  const TRect restore = RestoreRect;
  PlaceForSizeableMode(mode);
  if (shown && !isVisible()) show();
  if (bordered) return;
  // The border just given reads as none until the window manager has framed the window: a default
  // rectangle was taken without the frame, and a saved one given to the client alone. Once framed, the
  // window is placed again from where this placing started.
  platform::Ui().RefitWhenFramed(platform::IdOf(this), [this, mode, saved, restore] {
    if ((windowFlags() & Qt::FramelessWindowHint) || RootDocument == nullptr) return;
    if (TKRExeDM* engine = ExeDM()) engine->Settings.WindowRect = saved;
    RestoreRect = restore;
    PlaceForSizeableMode(mode);
  });
}

void TMainForRunF::PlaceForSizeableMode(int32_t mode) {
  TKRExeDM* engine = ExeDM();
  if (mode != 7) {
    const TRect r = ComputeStartWindowRect();
    platform::Rect work;
    services_->GetMonitorRect(MonitorIndex, nullptr, &work);
    if (Meets(r, ToTRect(work))) {
      if (WindowBounds() != r) SetWindowBounds(r);
      return;
    }
  }
  // Back to the default rectangle; a second reset in a row returns to where the window was.
  TRect remembered;
  if (engine != nullptr) {
    remembered = engine->Settings.WindowRect;
    engine->Settings.WindowRect = {};
  }
  const TRect r = ComputeStartWindowRect();
  if (WindowBounds() != r) {
    SetWindowBounds(r);
    RestoreRect = remembered;
  } else if (!RestoreRect.IsEmpty()) {
    SetWindowBounds(RestoreRect);
  }
}

void TMainForRunF::SetFullScreenWindowMode(int32_t pageMode) {
  SetWindowFlagsShown(Qt::FramelessWindowHint, true);
  MinimizeOtherBoards();
  MonitorIndex = ChooseMonitor();
  platform::Rect monitor;
  services_->GetMonitorRect(MonitorIndex, &monitor, nullptr);
  setGeometry(monitor.left, monitor.top, monitor.Width(), monitor.Height());
  if (WindowMode == 2) return;
  if (TKRExeDM* engine = ExeDM(); engine != nullptr && ViewZoomed()) engine->ResetZoom();
  // The office suite's viewer shows its slide show itself: nothing to bring back on screen.
  if (pageMode == 1 || (pageMode == 2 && (PresentationState == 1 || PresentationState == 2)))
    SetLayeredMode(true);
}

void TMainForRunF::SetWindowMode(int32_t mode) {
  if (ModeFlags().player) return;
  const int32_t pageMode = RootDocument != nullptr ? RootDocument->GetPageWindowMode(-1) : 0;
  if (mode == 0 || mode == 4 || mode == 7)
    SetSizeableWindowMode(mode);
  else if (mode == 2)
    SetFullScreenWindowMode(pageMode);

  if (TKRExeDM* engine = ExeDM()) {
    WindowMode = mode == 7 ? 0 : mode;
    engine->BuildButtonImages();
    engine->LayoutToolbar();
  }
  const bool borderless = (windowFlags() & Qt::FramelessWindowHint) != 0;
  if ((borderless && pageMode == 1) || mode == 4) {
    KeepOnTop();
  } else {
    SetTopmost(false);
    raise();
  }
  if (ShownDocument != nullptr) ShownDocument->MarkChanged();
}

// A page just added for a display mode starts without a frozen background, and without a picture made
// for another mode.
void TMainForRunF::PrepareDisplayModePage(int32_t mode) {
  RemoveBackgroundCapture(-1, true);
  if (RootDocument->GetPageWindowMode(RootDocument->pageIndex) != mode) ClearPagePicture();
}

void TMainForRunF::SetPageDisplayMode(int32_t mode, bool capture) {
  if (ModeFlags().player || RootDocument == nullptr) return;
  TObj& root = *RootDocument;
  TKRExeDM* engine = ExeDM();
  const int32_t startPage = root.pageIndex;
  if (capture) {
    CaptureTransparentBackground(startPage, &root);
    if (mode != 2 && engine != nullptr) {
      engine->AddPage(&root, false, true, false);
      PrepareDisplayModePage(mode);
    }
  } else {
    root.MarkChanged();
  }
  const auto resetZoom = [this, engine] {
    if (engine != nullptr && ViewZoomed()) engine->ResetZoom();
  };
  switch (mode) {
    case 0:
      SetLayeredMode(false);
      break;
    case 1:
      // The office suite's viewer keeps its own window: there is no slide show to park.
      resetZoom();
      SetLayeredMode(true);
      WindowMode = 2;
      break;
    case 2:
      // The board settings name the file once; "*" only ends a running presentation.
      if (engine != nullptr && !engine->PresentationFile.empty()) {
        OpenPresentation(engine->PresentationFile);
        engine->PresentationFile.clear();
      }
      if (ModeFlags().BoardRunning && capture && root.pageIndex == startPage && engine != nullptr) {
        engine->AddPage(&root, false, true, true);
        PrepareDisplayModePage(mode);
      }
      if (PresentationState == 1 || PresentationState == 2) {
        SetLayeredMode(true);
        WindowMode = 2;
        resetZoom();
      }
      break;
    case 3:
      MediaService().StartBackgroundCamera(root);
      break;
    default:
      break;
  }
  root.SetPageWindowMode(mode, nullptr);
  if (engine != nullptr) engine->LayoutToolbar();
  if ((windowFlags() & Qt::FramelessWindowHint) || WindowMode == 4) {
    KeepOnTop();
  } else {
    SetTopmost(false);
    raise();
  }
}

bool IsPresentationFile(const std::string& extension) {
  // A joined board shows the serving board's pages; it opens no presentation of its own.
  if (NetService().IsJoined()) return false;
  static constexpr std::array<const char*, 9> kExtensions{".ppt",  ".pptx", ".pptm", ".pot", ".potx",
                                                          ".potm", ".pps",  ".ppsx", ".ppsm"};
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

}  // namespace quillory
