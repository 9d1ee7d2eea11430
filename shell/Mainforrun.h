// `TMainForRunF`, the board window, as far as it hosts the whiteboard engine: it sizes the engine's board
// with its client area, renders the shown page into it, runs the update pass that has the engine paint
// its dirty rectangle, and shows what the engine presents. While it exists it answers the board-window
// operations of `ShellServices`.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/Obj.h"
#include "core/Rect.h"

namespace quillory {

class TImg;
class ShellServices;

class TMainForRunF : public QWidget {
 public:
  // A hidden window showing `document`, which must outlive it; installs the board window's services
  // until it is destroyed.
  explicit TMainForRunF(TObj& document);
  ~TMainForRunF() override;
  TMainForRunF(const TMainForRunF&) = delete;
  TMainForRunF& operator=(const TMainForRunF&) = delete;

  // The document root the window shows.
  TObj& ShownDocument() const { return document_; }
  // The engine takes the client size, then the page rendered at that size.
  void FormResize();
  // The update pass: the engine paints its dirty rectangle.
  void UpdatePass();
  // Copies the composed image (its first pixel at the rectangle's top-left corner) into the shown
  // pixels, clipped to the client area, and repaints that area.
  void PresentImage(const TImg& image, const TRect& rect);
  // Runs the update pass at the next turn of the event loop when one is asked for.
  void ScheduleUpdate();

  // --- Pen mode: the pointer as the engine's handlers take it ---
  // While a tablet event is routed: the tablet's offsets from the whole pixel and its pressure 0..4096.
  std::pair<double, double> TabletOffset() const { return tabletOffset_; }
  int32_t TabletPressure() const { return tabletPressure_; }
  void SetStrokeInProgress(bool on) { strokeInProgress_ = on; }
  bool StrokeInProgress() const { return strokeInProgress_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;

 private:
  TObj& document_;
  // The pixels on screen, client-sized, and the bitmap view onto them that paints draw from.
  std::unique_ptr<TImg> presented_;
  QImage presentedView_;
  QTimer updateTimer_;
  std::unique_ptr<ShellServices> services_;
  ShellServices* previousServices_ = nullptr;

  // --- Pen mode: press ---
  enum class PointerEvent { Press, Move, Release };
  // Hands a press, move or release at client point (x, y) with the button mask to the engine, then
  // paints what it left dirty.
  void RoutePointer(PointerEvent kind, int32_t x, int32_t y, int32_t buttons);
  std::pair<double, double> tabletOffset_{0, 0};
  int32_t tabletPressure_ = -1;
  bool strokeInProgress_ = false;
};

// A document opened from a file and the board window showing it; the window goes first.
struct ShownBoard {
  std::unique_ptr<TObj> document;
  std::unique_ptr<TMainForRunF> window;
};

// Opens the board file at `path`, binds the whiteboard engine to it and shows it in a board window of the
// page size (kept within the screen's work area). Nullopt, after the error message, when the file cannot
// be opened as a board; the engine must exist.
std::optional<ShownBoard> OpenBoardWindow(const std::string& path);

}  // namespace quillory
