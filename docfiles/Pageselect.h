// The page list `TPageSelectF`: a stay-on-top tool window over the board window that shows every page
// of the board as a thumbnail in a scrolling grid, marks the current page and the part of it the board
// view shows, and carries a bar of page buttons. Thumbnails are rendered one per run-loop tick and kept
// per page ID, so inserting, deleting and moving pages keeps the others.
//
// Units: Pageselect.cpp (grid, painting, refresh, notices, pointer), Pageselectform.cpp (the form, its
// buttons, showing, keys, drops, the process-wide instance).
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Rect.h"

class QMimeData;
class QPushButton;

namespace quillory {

class TImg;
class TObj;

class TPageSelectF : public QWidget {
 public:
  static constexpr int32_t kPanelHeight = 51;

  explicit TPageSelectF(QWidget* parent = nullptr);
  ~TPageSelectF() override;
  TPageSelectF(const TPageSelectF&) = delete;
  TPageSelectF& operator=(const TPageSelectF&) = delete;

  // --- Notices from the hub, the part tree, the journal and the drops ---
  void InvalidatePage(int32_t page);
  void InvalidateObjectPage(TObj& part, int32_t page);
  void InvalidatePartPage(TObj& part, int32_t page);
  void InvalidateObject(TObj& part);
  void InvalidateParts(TObj* first, TObj* second);
  void PropertyChanged(TObj& part, int32_t code);
  void PageListChanged(TObj& container, int32_t oldId, int32_t newId);
  void RepaintAll();
  void CurrentPageChanged();
  void ClearThumbnails();
  // The page under the client point; the point becomes board pixels relative to that page's centre.
  int32_t PageAtPoint(int32_t& x, int32_t& y);
  // One thumbnail at most per call: the run loop's tick.
  void RefreshStep();

  // --- Grid ---
  void LayoutGrid(bool snap);
  void ScrollToCurrentPage();
  TRect CellRect(int32_t page) const;
  TRect GetViewFrameRect() const;
  // The grid over `rect` (client coordinates) as the form paints it.
  std::unique_ptr<TImg> PaintRect(const TRect& rect);
  const TImg* GetThumbnail(int32_t page);

  // --- Handlers ---
  void FormShow();
  void FormHide();
  void FormResize();
  void FormMouseDown(int32_t x, int32_t y);
  void FormMouseMove(int32_t x, int32_t y);
  void FormMouseUp();
  void PageBtnClick(QPushButton* button);
  void CloseBtnClick();
  // Ends a slide show that is on and asks in the input dialog how the pages are to change next.
  void StartSlidShowBtnClick();
  void AnimConfigBtnClick();
  void ZoomInBtnClick();
  void ZoomOutBtnClick();
  // Dropped files go into the page under the cursor through board command 11.
  void DropFiles(const std::vector<std::string>& files);
  // A dropped link, file name, text and picture (each when given) as the drop list's items, which board
  // command 11 puts into the page under the cursor.
  void DropCallback(const std::string& link, const std::string& fileName, const std::string& text,
                    std::unique_ptr<TImg> picture);

  int32_t PerLine = 1;
  bool Horizontal = false;
  int32_t ThumbWidth = 1, ThumbHeight = 1;
  int32_t ScrollPos = 0;
  bool pressed = false, moved = false;
  int32_t pressX = 0, pressY = 0, pressScrollPos = 0;
  TRect pressView, draggedView, lastFrame;
  int32_t DragMode = 0;
  std::vector<std::unique_ptr<TImg>> Thumbnails;
  std::vector<int32_t> PageIds;
  std::vector<uint8_t> DirtyFlags;
  bool RefreshPending = false;
  int32_t RefreshCursor = 0;
  bool FullRepaintPending = false;
  bool RefreshAtOnce = false;

  QWidget* BtnPanel = nullptr;
  QPushButton *AddNewPageBtn = nullptr, *AddSamePageBtn = nullptr, *DeletePageBtn = nullptr,
              *MoveToPrvBtn = nullptr, *MoveToNextBtn = nullptr, *ShuffleBtn = nullptr,
              *StartSlidShowBtn = nullptr, *AnimConfigBtn = nullptr, *ZoomOutBtn = nullptr,
              *ZoomInBtn = nullptr, *MoveToPage0Btn = nullptr, *CloseBtn = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int32_t Pitch() const;
  int32_t UsableLength() const;
  int32_t MaxScroll() const;
  void GrowTo(int32_t page);
  void Mark(int32_t page);
  void MarkPagesShowing(const TObj* part);
  void StoreSettingsWord();
  void StoreBounds();
  void RepaintCell(const TRect& cell);
  void DragView(int32_t dx, int32_t dy);
  void RequestView(const TRect& view);
  void ClickAt(int32_t x, int32_t y);
  // Files always; links, texts and pictures when the board window takes them.
  bool TakesDrop(const QMimeData* data) const;
};

// Renders `page` of `board`, its parts and ink, over the whole of `thumbnail`.
void RenderThumbnail(TObj& board, int32_t page, TImg& thumbnail);

// The process-wide page list, none until board command 7 made it.
TPageSelectF* PageSelectF();
// Board command 7: makes the page list when missing, restores it when minimised, shows it.
void ShowPageSelectF();
// Frees the page list (the board window, when it owns the list, frees it with itself).
void FreePageSelectF();

}  // namespace quillory
