/*
 * Builds the page list window and connects it to its surroundings: Qt events, the button bar,
 * stored settings, drops and the notices of other subsystems. Event overrides pass plain
 * coordinates and rectangles to the Form handlers and PaintRect, while keys and the wheel are
 * handed on to the board side. One process-wide instance is held in a QPointer; the
 * BoardDocfilesServices methods forward to it and do nothing while it does not exist. PerLine and
 * the visible state share the settings word PageListZoom, and the window's place is kept in
 * PageListRect.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Formwidgets.h"
#include "docfiles/Pageselect.h"
#include "journal/Services.h"
#include "platform/qt/Dropdata.h"
#include "platform/qt/Qtkeys.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// Board command 11 opens what the drop list holds; a dropped picture is filed as type 2, a bitmap.
constexpr int32_t kPageListDropCommand = 11;
constexpr int32_t kPageListBitmapType = 2;

// The board window owns the page list as its Qt child, so the list goes when the board window does.
QPointer<TPageSelectF>& PageSelectInstance() {
  // QPointer turns null by itself when the form is destroyed, including when its Qt parent deletes
  // it, so PageSelectF() does not return a dangling pointer.
  static QPointer<TPageSelectF> form;
  return form;
}

// A rectangle lies on a work area when it adds nothing to it; an empty one lies on every work area.
bool OnWorkArea(const TRect& bounds, const platform::Rect& work) {
  if (bounds.IsEmpty()) return true;
  return bounds.left >= work.left && bounds.top >= work.top && bounds.right <= work.right &&
         bounds.bottom <= work.bottom;
}

// Keeps the stored bounds if one monitor's work area holds them whole; bounds that span two
// monitors are replaced. The fallback is 600 by 200 around the board window's centre: a centre of
// (800, 450) gives left 500 and top 350.
TRect BoundsOnSomeMonitor(const TRect& bounds) {
  ShellServices& shell = ShellService();
  // Called without output rectangles, for the monitor count it returns.
  const int count = shell.GetMonitorRect(0, nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    platform::Rect work;
    shell.GetMonitorRect(i, nullptr, &work);
    if (OnWorkArea(bounds, work)) return bounds;
  }
  const TRect board = shell.GetBoardRect();
  const int32_t left = (board.left + board.right) / 2 - 300, top = (board.top + board.bottom) / 2 - 100;
  return {left, top, left + 600, top + 200};
}

}  // namespace

TPageSelectF::TPageSelectF(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("PageSelectF");
  setWindowTitle(Q("ページ一覧"));
  resize(614, 216);
  setMinimumSize(614, 81);
  setAcceptDrops(true);
  BtnPanel = new QWidget(this);
  BtnPanel->setObjectName("BtnPanel");
  // The members and the captions below are matched by index, so both arrays must keep the same
  // order and length.
  const std::pair<QPushButton**, const char*> buttons[] = {
      {&AddNewPageBtn, "AddNewPageBtn"},   {&AddSamePageBtn, "AddSamePageBtn"}, {&DeletePageBtn, "DeletePageBtn"},
      {&MoveToPrvBtn, "MoveToPrvBtn"},     {&MoveToNextBtn, "MoveToNextBtn"},   {&ShuffleBtn, "ShuffleBtn"},
      {&StartSlidShowBtn, "StartSlidShowBtn"}, {&AnimConfigBtn, "AnimConfigBtn"}, {&ZoomOutBtn, "ZoomOutBtn"},
      {&ZoomInBtn, "ZoomInBtn"},           {&MoveToPage0Btn, "MoveToPage0Btn"}, {&CloseBtn, "CloseBtn"}};
  const char* captions[] = {"追加", "複写", "削除", "前へ", "後へ", "編集", "自動", "動き", "縮小", "拡大", "先頭へ", "閉じる"};
  int32_t x = 0;
  // Buttons are 52 wide at a step of 51, so neighbours overlap by one pixel. The twelfth ends at
  // 11 * 51 + 52 = 613, just inside the minimum width of 614.
  for (size_t i = 0; i < std::size(buttons); ++i, x += 51) {
    QPushButton* button = Make<QPushButton>(buttons[i].second, captions[i]);
    button->setParent(BtnPanel);
    button->setGeometry(x, 0, 52, 50);
    // Without focus on the buttons, key presses keep going to the form, which forwards them.
    button->setFocusPolicy(Qt::NoFocus);
    *buttons[i].first = button;
  }
  for (QPushButton* page : {AddNewPageBtn, AddSamePageBtn, DeletePageBtn, MoveToPrvBtn, MoveToNextBtn, ShuffleBtn,
                            MoveToPage0Btn})
    connect(page, &QPushButton::clicked, this, [this, page] { PageBtnClick(page); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  connect(StartSlidShowBtn, &QPushButton::clicked, this, [this] { StartSlidShowBtnClick(); });
  connect(AnimConfigBtn, &QPushButton::clicked, this, [this] { AnimConfigBtnClick(); });
  connect(ZoomInBtn, &QPushButton::clicked, this, [this] { ZoomInBtnClick(); });
  connect(ZoomOutBtn, &QPushButton::clicked, this, [this] { ZoomOutBtnClick(); });
  // The low byte holds PerLine and bit 0x100 the visible state, so 0x103 reads as 3. A value
  // outside 1 to 10, such as the 0 of an unset word, becomes 1.
  if (const TKRExeDM* engine = ExeDM()) PerLine = engine->Settings.PageListZoom & 0xFF;
  if (PerLine < 1 || PerLine > 10) PerLine = 1;
}

TPageSelectF::~TPageSelectF() = default;

// --- Showing and settings ---

void TPageSelectF::StoreSettingsWord() {
  if (TKRExeDM* engine = ExeDM()) engine->Settings.PageListZoom = (isVisible() ? 0x100 : 0) | PerLine;
}

// Records the place while the list is shown in its normal state during editing; minimised or
// maximised geometry would otherwise replace the bounds to come back to.
void TPageSelectF::StoreBounds() {
  TKRExeDM* engine = ExeDM();
  if (!engine || !RunService().IsRunning() || !ModeFlags().EditingTools || !isVisible()) return;
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  const QRect frame = geometry();
  if (frame.width() <= 0) return;
  // Right and bottom are computed from the size because QRect::right() and bottom() lie one pixel
  // short of the edge.
  engine->Settings.PageListRect = {frame.left(), frame.top(), frame.left() + frame.width(),
                                   frame.top() + frame.height()};
}

void TPageSelectF::FormShow() {
  if (const TKRExeDM* engine = ExeDM()) {
    const TRect bounds = BoundsOnSomeMonitor(engine->Settings.PageListRect);
    // Empty stored bounds come back unchanged from BoundsOnSomeMonitor; with no width to restore,
    // the form is placed at the cursor.
    if (bounds.left == bounds.right)
      PlaceFormAtCursor(platform::IdOf(this));
    else
      setGeometry(bounds.left, bounds.top, bounds.Width(), bounds.Height());
  }
  StoreSettingsWord();
  ScrollToCurrentPage();
  // Makes the next RefreshStep lay the grid out afresh and begin with the current page, without
  // the wait after a mouse release.
  RefreshCursor = -1;
}

void TPageSelectF::FormHide() {
  // Writes PerLine alone, which clears the visible bit 0x100 whatever isVisible() says at this
  // moment.
  if (TKRExeDM* engine = ExeDM()) engine->Settings.PageListZoom = PerLine;
}

// Keeps the button panel along the bottom edge, which the grid leaves free by subtracting
// kPanelHeight. Without a document there is nothing to lay out.
void TPageSelectF::FormResize() {
  BtnPanel->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
  if (!ShellService().DocumentRoot()) return;
  LayoutGrid(true);
  RepaintAll();
}

// --- Buttons ---

void TPageSelectF::PageBtnClick(QPushButton* button) {
  TKRExeDM* engine = ExeDM();
  TObj* board = ShellService().DocumentRoot();
  if (engine && board) {
    if (button == AddNewPageBtn) engine->AddPage(engine->Container, false, true, true);
    if (button == AddSamePageBtn) engine->AddPage(engine->Container, true, true, false);
    if (button == DeletePageBtn) engine->DeleteCurrentPage();
    if (button == MoveToPrvBtn) engine->MovePages(false, -1);
    if (button == MoveToNextBtn) engine->MovePages(true, -1);
    if (button == ShuffleBtn) {
      engine->EditPages();
      // The page edit may affect any number of pages, so all thumbnails are dropped and rendered
      // again as they come into sight.
      ClearThumbnails();
    }
    if (button == MoveToPage0Btn) (engine->Container ? *engine->Container : *board).GoToPagePos(nullptr, -1, 0);
  }
  ScrollToCurrentPage();
  JournalService().MarkUndoStep();
}

void TPageSelectF::CloseBtnClick() { hide(); }

void TPageSelectF::StartSlidShowBtnClick() {
  ShellServices& shell = ShellService();
  if (shell.PageStateSnapshotActive()) shell.RestorePageStates();
  DialogsService().ShowSlideShowDlg();
}

void TPageSelectF::AnimConfigBtnClick() {
  if (TKRExeDM* engine = ExeDM()) engine->ShowAnimationEditor();
}

// Fewer thumbnails per line make each one larger, as LayoutGrid divides the scale by PerLine. The
// layout has to run before ScrollToCurrentPage, which measures in the new pitch.
void TPageSelectF::ZoomInBtnClick() {
  PerLine = std::max(PerLine - 1, 1);
  LayoutGrid(true);
  ScrollToCurrentPage();
  RepaintAll();
  StoreSettingsWord();
}

void TPageSelectF::ZoomOutBtnClick() {
  // The upper limit of 10 matches the range the constructor accepts from the settings, so a stored
  // zoom can be read back.
  PerLine = std::min(PerLine + 1, 10);
  LayoutGrid(true);
  ScrollToCurrentPage();
  RepaintAll();
  StoreSettingsWord();
}

// --- Drops ---

void TPageSelectF::DropFiles(const std::vector<std::string>& files) {
  if (!files.empty()) TakeDroppedFiles(files, DropForm::PageList);
}

bool TPageSelectF::TakesDrop(const QMimeData* data) const {
  if (data == nullptr) return false;
  // Local files are tested first and do not depend on AcceptsOleDrops; a URL that yields no file
  // counts as a link below.
  if (data->hasUrls() && !platform::ReadDropData(*data).files.empty()) return true;
  return ShellService().AcceptsOleDrops() &&
         (data->hasUrls() || data->hasText() || data->hasImage() || data->hasFormat("text/x-moz-url"));
}

void TPageSelectF::DropCallback(const std::string& link, const std::string& fileName, const std::string& text,
                                std::unique_ptr<TImg> picture) {
  // The previous drop's items, picture and modes are cleared first, so a drop that brings nothing
  // leaves an empty list and posts no command.
  DropState& drops = Drops();
  drops.PendingInsertMode = 0;
  drops.DropTransparencyFlags = 0;
  drops.PendingDropList.clear();
  drops.DropBitmap.reset();
  if (!link.empty()) drops.PendingDropList.push_back("*1" + link);
  if (!fileName.empty()) drops.PendingDropList.push_back("*2" + fileName);
  if (!text.empty()) drops.PendingDropList.push_back("*3" + text);
  if (picture) {
    // The picture's entry is a bare "*2" with the image itself in DropBitmap. A file name entry
    // has the same prefix but is not added when empty, so text follows it.
    drops.PendingDropList.push_back("*" + std::to_string(kPageListBitmapType));
    drops.DropBitmap = std::move(picture);
  }
  if (drops.PendingDropList.empty()) return;
  // The command is posted, so what it needs has to stay in Drops() after this call returns.
  ShellService().PostCommand(kPageListDropCommand, static_cast<TObj*>(PageListDropForm()), 0);
}

// --- Qt events ---

void TPageSelectF::paintEvent(QPaintEvent* event) {
  // A progress phase or a stopped run loop may hold the board half-built: nothing is rendered from it.
  if (IsProgressActive() || !ModeFlags().BoardRunning) return;
  // The clip is passed on as left plus width and top plus height, since the grid code uses
  // rectangles whose right and bottom are exclusive.
  const QRect clip = event->rect();
  const std::unique_ptr<TImg> image =
      PaintRect({clip.left(), clip.top(), clip.left() + clip.width(), clip.top() + clip.height()});
  if (!image) return;
  QPainter canvas(this);
  // The image covers the clipped area alone, and its own place rectangle puts it at the right spot
  // in the window.
  image->DrawToCanvasRect(canvas, image->placeRect());
}

void TPageSelectF::showEvent(QShowEvent*) {
  // FormShow must come first: it reads the stored bounds, which StoreBounds then overwrites with
  // the window's present geometry.
  FormShow();
  StoreBounds();
}

void TPageSelectF::hideEvent(QHideEvent*) { FormHide(); }

void TPageSelectF::resizeEvent(QResizeEvent*) {
  FormResize();
  StoreBounds();
}

void TPageSelectF::moveEvent(QMoveEvent*) { StoreBounds(); }

void TPageSelectF::mousePressEvent(QMouseEvent* event) {
  FormMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void TPageSelectF::mouseMoveEvent(QMouseEvent* event) {
  FormMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TPageSelectF::mouseReleaseEvent(QMouseEvent*) { FormMouseUp(); }

// Sends a key down for a key that has a virtual code, then one key press for each UTF-16 unit the
// event produced. A key that types nothing therefore gives just the key down.
void TPageSelectF::keyPressEvent(QKeyEvent* event) {
  uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers());
  if (key != 0) ShellService().ForwardKeyDown(key, platform::ShiftStateOf(event->modifiers()));
  for (char16_t c : platform::CharactersOf(event->key(), event->modifiers(), event->text())) {
    uint16_t typed = c;
    ShellService().ForwardKeyPress(typed);
  }
}

void TPageSelectF::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesDrop(event->mimeData())) event->acceptProposedAction();
}

void TPageSelectF::dragMoveEvent(QDragMoveEvent* event) {
  if (TakesDrop(event->mimeData())) event->acceptProposedAction();
}

void TPageSelectF::dropEvent(QDropEvent* event) {
  if (!TakesDrop(event->mimeData())) return;
  event->acceptProposedAction();
  platform::DropData drop = platform::ReadDropData(*event->mimeData());
  // Files take precedence: when the drop holds some, its link, text and picture are left aside.
  if (!drop.files.empty()) {
    DropFiles(drop.files);
    return;
  }
  DropCallback(drop.link, drop.title, drop.text, DroppedBitmapOf(drop.picture));
}

void TPageSelectF::wheelEvent(QWheelEvent* event) {
  // The wheel acts as over the board window at the same point of the screen, so that a zoom centres on
  // the board point there rather than on the list's own coordinates.
  QWidget* board = platform::WidgetOf(ShellService().BoardWindowHandle());
  if (board == nullptr) return;
  // The copy has the same global position but a local one in the board window's coordinates.
  // sendEvent delivers before it returns and takes no ownership, so a stack object will do.
  QWheelEvent there(board->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                    event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                    event->phase(), event->inverted(), event->source(), event->pointingDevice());
  QApplication::sendEvent(board, &there);
  // Hands the board's answer back to Qt, so a wheel turn the board ignored counts as ignored here
  // too.
  event->setAccepted(there.isAccepted());
}

// --- The instance ---

TPageSelectF* PageSelectF() { return PageSelectInstance().data(); }

// Reuses a living form and makes a new one after the old was destroyed. In player mode the page
// list is not opened.
void ShowPageSelectF() {
  if (ModeFlags().player) return;
  QPointer<TPageSelectF>& form = PageSelectInstance();
  if (!form) {
    QWidget* board = platform::WidgetOf(ShellService().BoardWindowHandle());
    form = new TPageSelectF(board);
    // Without a board window to own it the list goes as the application ends.
    if (!board) QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { FreePageSelectF(); });
  }
  // Clears just the minimised bit, so other window states such as maximised are kept when the list
  // is restored.
  if (form->windowState() & Qt::WindowMinimized) form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  form->show();
  form->raise();
}

// Deleting null does nothing, so this may be called when no list exists or its owner has already
// deleted it.
void FreePageSelectF() { delete PageSelectInstance().data(); }

}  // namespace quillory

// --- The page list as the lower subsystems reach it: nothing while it was never opened ---

namespace quillory {

// Goes to InvalidateObjectPage, which uses the page number for the shown board itself, unlike
// InvalidatePartPage below, which uses it for the board's direct children.
void BoardDocfilesServices::InvalidatePartPages(TObj& part, int32_t page) {
  if (TPageSelectF* form = PageSelectF()) form->InvalidateObjectPage(part, page);
}

void BoardDocfilesServices::InvalidatePartPage(TObj& part, int32_t page) {
  if (TPageSelectF* form = PageSelectF()) form->InvalidatePartPage(part, page);
}

// The string argument is not used; the part alone decides which pages are marked.
void BoardDocfilesServices::InvalidateObject(TObj& part, const std::string&) {
  if (TPageSelectF* form = PageSelectF()) form->InvalidateObject(part);
}

void BoardDocfilesServices::InvalidatePage(int32_t page) {
  if (TPageSelectF* form = PageSelectF()) form->InvalidatePage(page);
}

void BoardDocfilesServices::InvalidateParts(TObj* removed, TObj* added) {
  if (TPageSelectF* form = PageSelectF()) form->InvalidateParts(removed, added);
}

void BoardDocfilesServices::PropertyChanged(TObj& part, int32_t code) {
  if (TPageSelectF* form = PageSelectF()) form->PropertyChanged(part, code);
}

void BoardDocfilesServices::PageListChanged(TObj& container, int32_t oldId, int32_t newId) {
  if (TPageSelectF* form = PageSelectF()) form->PageListChanged(container, oldId, newId);
}

void BoardDocfilesServices::RepaintAll() {
  if (TPageSelectF* form = PageSelectF()) form->RepaintAll();
}

void BoardDocfilesServices::CurrentPageChanged() {
  if (TPageSelectF* form = PageSelectF()) form->CurrentPageChanged();
}

void BoardDocfilesServices::ClearThumbnails() {
  if (TPageSelectF* form = PageSelectF()) form->ClearThumbnails();
}

void BoardDocfilesServices::RefreshPageListStep() {
  // A hidden list renders nothing. Its dirty flags stay set meanwhile and are worked off once it
  // is shown again.
  if (TPageSelectF* form = PageSelectF(); form && form->isVisible()) form->RefreshStep();
}

void BoardDocfilesServices::ShowPageList() { ShowPageSelectF(); }

void BoardDocfilesServices::HidePageList() {
  // Hiding keeps the form, its thumbnails and its zoom, so showing it again does not start from
  // nothing.
  if (TPageSelectF* form = PageSelectF()) form->hide();
}

}  // namespace quillory
