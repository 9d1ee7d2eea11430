#include "shell/Mainforrun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Screengrab.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "media/Services.h"
#include "platform/Tempfolder.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "player/Services.h"
#include "render/Render.h"
#include "run/Services.h"
#include "shell/Cursors.h"
#include "shell/Hintwindow.h"
#include "shell/Hintwinf.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "shell/Shortcut.h"
#include "shell/Startvalues.h"
#include "shell/Textmask.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The shell's services as the board window answers them.
class BoardWindowServices final : public ShellServices {
 public:
  explicit BoardWindowServices(TMainForRunF& window) : window_(window) {}

  TObj* DocumentRoot() override { return window_.ShownDocument; }
  // --- Operation recording (Recording.cpp) ---
  int32_t RecordingTime() override { return window_.RecordingTime; }
  void SetRecordingTime(int32_t time) override { window_.RecordingTime = time; }
  void StartOperationRecording() override { window_.StartOperationRecording(); }
  void StopOperationRecording() override { window_.StopOperationRecording(); }
  bool IsBoardWindowActive() override { return window_.isActiveWindow(); }
  // The dialogs keep the settings dialog, so only they can tell whether it is up.
  bool IsSettingsDialogVisible() override { return DialogsService().IsSettingsDialogVisible(); }
  std::pair<int32_t, int32_t> CursorClientPos() override {
    const QPoint p = window_.mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
  }
  std::pair<int32_t, int32_t> ClientToScreen(int32_t x, int32_t y) override {
    const QPoint p = window_.mapToGlobal(QPoint(x, y));
    return {p.x(), p.y()};
  }
  void PresentLayeredImage(const TImg& image, const TRect& rect) override {
    window_.PresentLayeredImage(image, rect);
  }
  bool IsBoardWindowShown() override { return window_.isVisible() && !window_.isMinimized(); }
  // --- Pen mode: press ---
  BoardCursor CurrentCursor() override {
    return BoardCursorOf(platform::Ui().WindowCursor(platform::IdOf(&window_)));
  }
  void SetBoardCursor(BoardCursor cursor) override {
    platform::Ui().SetWindowCursor(platform::IdOf(&window_), ScreenCursorOf(cursor));
  }
  std::pair<double, double> TabletOffset() override { return window_.TabletOffset(); }
  int32_t TabletPressure() override { return window_.TabletPressure(); }
  TStylusDM* StylusModule() override { return window_.StylusDM.get(); }
  void SetStrokeInProgress(bool on) override { window_.SetStrokeInProgress(on); }
  // --- Caption: the run engine's speed shows in it ---
  void UpdateCaption() override { window_.UpdateCaption(); }
  double ShownSpeed() override { return window_.Speed; }
  int32_t MasterVolume() override { return window_.Volume; }
  void SetShownSpeed(double percent) override { window_.Speed = static_cast<int32_t>(percent); }
  // --- Document files: inserting by mode ---
  TObj* InsertObjectByMode(TObj* part, TObj* parent, int32_t code, int32_t x, int32_t y) override {
    return quillory::InsertObjectByMode(part, parent, code, x, y, 0);
  }
  // A picture inserted from the board keeps its background.
  void ClearBackgroundRemoval() override { Drops().DropTransparencyFlags = 0; }
  // The part that an earlier drop aimed at may be replaced by the insertion that follows.
  void ClearInsertTarget() override {
    Drops().DropTarget = nullptr;
    RunService().SetActivePart(nullptr);
  }
  // --- Page operations: a captured image goes where the pointer was last remembered ---
  TObj* InsertObjectAtDropPoint(TObj* part, TObj* parent, int32_t code, int32_t captureOptions) override {
    Drops().DropTransparencyFlags = captureOptions;
    return quillory::InsertObjectByMode(part, parent, code, Drops().DropPointX, Drops().DropPointY, 0);
  }
  // --- Document files: panel actions and drops ---
  void DoPanelCommand(TObj& part, int32_t command) override { quillory::DoPanelCommand(&part, command, 0); }
  void BringToFront() override {
    window_.raise();
    window_.activateWindow();
  }
  // --- Display list ---
  // The sender of a removal replaces nothing: the windows forget the part whoever removed it.
  void ForgetPart(TObj& part, int32_t page, TObj* /*sender*/) override {
    window_.ForgetPart(&part, nullptr, page);
  }
  // --- Deferred command queue: senders number codes as their program does ---
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    if (const auto command = BoardCommandFromSender(code, ModeFlags().player))
      window_.PostCommand(part, parameter, *command);
  }
  void PostCommandText(int32_t code, TObj* part, const std::string& text) override {
    if (const auto command = BoardCommandFromSender(code, ModeFlags().player))
      window_.PostCommandText(nullptr, reinterpret_cast<intptr_t>(part), text, *command);
  }
  int32_t CountQueuedCommands(int32_t code, TObj* part, int32_t parameter) override {
    const auto command = BoardCommandFromSender(code, ModeFlags().player);
    return command ? window_.CountQueuedCommands(part, parameter, *command) : 0;
  }
  // --- Text editor: its commands carry the editor as data ---
  void PostEditorCommand(int32_t code, const void* editor, TObj* part) override {
    if (const auto command = BoardCommandFromSender(code, ModeFlags().player))
      window_.PostCommand(const_cast<void*>(editor), reinterpret_cast<intptr_t>(part), *command);
  }
  int32_t CountEditorCommands(int32_t code, const void* editor, TObj* part) override {
    const auto command = BoardCommandFromSender(code, ModeFlags().player);
    return command ? window_.CountQueuedCommands(const_cast<void*>(editor), reinterpret_cast<intptr_t>(part),
                                                 *command)
                   : 0;
  }
  void PostCommandToPart(int32_t code, TObj* part, int32_t data, TObj* parameter) override {
    if (const auto command = BoardCommandFromSender(code, ModeFlags().player))
      window_.PostCommand(
          part != nullptr ? static_cast<void*>(part) : reinterpret_cast<void*>(intptr_t{data}),
          reinterpret_cast<intptr_t>(parameter), *command);
  }
  // --- View, repaint and resize ---
  std::pair<int32_t, int32_t> ScrollOffset() override {
    return {ViewTransform().offsetX, ViewTransform().offsetY};
  }
  std::pair<double, double> ZoomFactors() override {
    return {ViewTransform().scaleX, ViewTransform().scaleY};
  }
  std::pair<int32_t, int32_t> ClientSize() override {
    return {window_.Redraw().clientWidth, window_.Redraw().clientHeight};
  }
  void FormResize() override { window_.FormResize(); }
  void UpdateViewTransform() override { window_.UpdateViewTransform(); }
  // --- Update pass and pointer watch ---
  // The run loop starts the update pass at its next tick while the flag is set.
  void RequestBoardUpdate() override { ModeFlags().UpdateNeeded = true; }
  // A page or view change rebuilds the caption at the next pointer watch.
  void SetViewChanged() override { window_.captionRefresh = true; }
  void RunBoardUpdateNow() override { window_.RunBoardUpdateNow(); }
  void InvalidateBoard() override { window_.InvalidateBoard(); }
  void MouseCheckTimerTimer() override { window_.MouseCheckTimerTimer(); }
  // --- Player program: the control bar is the player's, drawn where the window paints ---
  bool PlayerControlBarInUse() override { return ModeFlags().RecordingPlayback; }
  bool ControlBarShown() override {
    return ModeFlags().RecordingPlayback && PlayerService().ControlBarShown();
  }
  void LayoutControlBar() override { PlayerService().InvalidatePlayerBar(-1); }
  void PaintControlBar(TImg& image) override { PlayerService().DrawPlayerBar(image); }
  TRect GetBoardRect() override { return window_.GetBoardRect(); }
  // The bar lays itself out in the board area while transparent pages show over the desktop.
  bool UsesBoardArea() override { return window_.LayeredBoard; }
  bool IsClosing() override { return window_.BoardClosing; }
  void ResetInputState() override { window_.ResetInputState(); }
  // --- Display modes ---
  int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) override {
    return quillory::GetMonitorRect(window_, index, monitor, workArea);
  }
  void SetWindowMode(int32_t mode) override { window_.SetWindowMode(mode); }
  int32_t WindowMode() override { return window_.WindowMode; }
  // --- Start-up values ---
  std::string DataFolder() override { return Startup().DataFolder; }
  std::string TempFolder() override { return platform::TempFolderInUse(); }
  // Set from the display's colour depth at start-up.
  uint32_t MinimumFaceValue() override { return window_.HitPixelHigh; }
  // --- Board settings (Settingsfile.cpp) ---
  bool CreateDesktopShortcut(const std::string& target, const std::string& name,
                             const std::string& description) override {
    ShortcutRecord record;
    const std::string desktop = GetDesktopFolder(record);
    if (desktop.empty()) return false;
    record.target = target;
    record.description = description;
    return CreateShortcut(record, desktop + "/" + name + ".desktop");
  }
  void ApplyDocumentOptions() override { window_.ApplyDocumentOptions(); }
  bool IsListBoard() override { return window_.ListBoard; }
  // --- Page list ---
  bool AcceptsOleDrops() override { return window_.AcceptFiles; }
  // --- File-list board entries ---
  std::string ProgramFile() override { return window_.ProgramFile; }
  // --- File-list board (docfiles/Listboard.cpp) ---
  void SetListBoard(bool on) override { window_.ListBoard = on; }
  bool CreateShortcutFile(const std::string& path, const std::string& target, const std::string& arguments,
                          const std::string& description) override {
    ShortcutRecord record;
    record.target = target;
    record.arguments = arguments;
    record.description = description;
    return CreateShortcut(record, path);
  }
  // --- Zoom menu and document files ---
  void FullScreenMItemClick() override { window_.FullScreenMItemClick(); }
  bool IsPresentationFile(const std::string& extension) override {
    return quillory::IsPresentationFile(extension);
  }
  bool IsEditLink() override { return !window_.EditLinkName.empty(); }
  bool SendEditLinkResult() override { return window_.SendEditLinkResult(); }
  std::string ProgramFolder() override { return Startup().ProgramFolder; }
  // --- Closing: the run engine's stop ends the board, unless the window stopped it to free the document ---
  void CloseDocument() override {
    if (window_.FreeingDocument()) return;
    // The stop held message pumping back for the rest of the run; the run is over.
    UnlockPump();
    window_.EndBoard();
  }
  std::string GetDocumentsFolder() override { return DocumentsFolder(); }
  // --- Pointer input routing ---
  bool PointerButtonHeld() override { return window_.heldButtons != 0; }
  bool PointerMovedSincePress() override { return window_.moved; }
  bool DraggedPast32() override { return window_.moved; }
  bool PartDragOutActive() override { return window_.dragSourceForm != nullptr; }
  // No operation of the board window names a drag target: a copy dragged out of its frame lands in the
  // page container.
  TObj* DragTargetPart() override { return nullptr; }
  bool TranslucentDisplay() override { return window_.LayeredBoard; }
  // The input pad took the press: no button counts as held any more.
  void ClearPressedButtonFlags() override { window_.heldButtons = 0; }
  uint32_t LastPointerMoveTick() override { return window_.moveTick; }
  std::pair<int32_t, int32_t> LastClickPoint() override { return {window_.pressPointX, window_.pressPointY}; }
  std::pair<int32_t, int32_t> LastReleasePoint() override { return {window_.releaseX, window_.releaseY}; }
  bool ReleaseForced() override { return window_.forcedRelease; }
  // Moves the window makes up itself take the last shift state of its own events.
  void FeedPointerMoveAtCursor() override {
    const QPoint p = window_.mapFromGlobal(QCursor::pos());
    window_.FormMouseMove(MouseSender::None, window_.lastShift, p.x(), p.y());
  }
  bool BorderlessNotMaximized() override {
    return (window_.windowFlags() & Qt::FramelessWindowHint) && !window_.isMaximized();
  }
  bool PageStateSnapshotActive() override { return window_.SlideShowActive; }
  // --- Tool feedback: the length of the last click ---
  uint32_t LastPressTick() override { return window_.pressTick; }
  uint32_t LastReleaseTick() override { return window_.releaseTick; }
  // --- Tool selection and board keys: the system pointer and the focus ---
  bool IsTransparentPage() override { return window_.IsTransparentPage(); }
  void MovePointerBy(int32_t dx, int32_t dy) override { QCursor::setPos(QCursor::pos() + QPoint(dx, dy)); }
  // --- Cameras: the page-background camera shows behind camera pages ---
  TObj* PageBackgroundCamera() override { return window_.BackgroundCamera.get(); }
  bool CameraHoldActive() override {
    return window_.BackgroundCamera && MediaService().BackgroundCameraLive();
  }
  void SetPageBackgroundCamera(std::unique_ptr<TObj>& part) override {
    window_.BackgroundCamera = std::move(part);
  }
  void FocusBoardWindow() override {
    if (window_.isVisible() && !window_.isActiveWindow()) window_.activateWindow();
  }
  std::optional<std::pair<int32_t, int32_t>> CursorOverBoard() override {
    const QPoint screen = QCursor::pos();
    QWidget* under = QApplication::widgetAt(screen);
    if (under == nullptr || under->window() != &window_) return std::nullopt;
    const QPoint client = window_.mapFromGlobal(screen);
    return std::pair{client.x(), client.y()};
  }
  // --- Run engine: keys ---
  void MarkPointerMoved() override {
    window_.moved = true;
    window_.forcedRelease = true;
  }
  // The board window keeps no typing flag and no pen-tool flag: none of its steps would read them.
  void SetTypingFlag() override {}
  void SetPenToolFlag(bool) override {}
  ShiftState CurrentShiftState() override { return window_.TypingShiftState(); }
  // --- Message window: its keys reach the board ---
  void ForwardKeyDown(uint16_t& key, ShiftState shift) override {
    window_.ForwardKeyDown(nullptr, key, false, shift);
  }
  void ForwardKeyPress(uint16_t& key) override { window_.ForwardKeyPress(nullptr, key, false); }
  // --- Cursors and share icons (Cursors.cpp) ---
  const TImg* ShareIcon(int32_t index) override {
    return CursorDM() != nullptr ? CursorDM()->ShareIcon(index) : nullptr;
  }
  void DrawCursorPicture(int32_t n, TImg& image) override {
    if (CursorDM() != nullptr) CursorDM()->DrawCursorPicture(n, image);
  }
  // The engines' board cursor is the window's own, which the pointer routing reads back.
  platform::CursorId BoardCursorId() override {
    return platform::Ui().WindowCursor(platform::IdOf(&window_));
  }
  void SetBoardCursorId(platform::CursorId cursor) override {
    platform::Ui().SetWindowCursor(platform::IdOf(&window_), cursor);
  }
  // --- Clipboard ---
  uint32_t ClipWindowId() override { return window_.ClipWindowId; }
  TObj* FetchClipObject(uint32_t id) override { return window_.FetchClipObject(id); }
  // The window itself, for the forms it owns and moves; peers on the link know it by `ClipWindowId`.
  platform::WindowId BoardWindowHandle() override { return platform::IdOf(&window_); }
  // --- Sibling-product link (Siblinglink.cpp) ---
  void RecordEditLink(const std::string& partPath, const std::string& file) override {
    window_.RecordEditLink(partPath, file);
  }
  void PasteSiblingPart(intptr_t window) override { window_.PasteSentPart(window); }
  // --- Drag and drop of parts (Partdrag.cpp) ---
  void StartPartDrag(TObj& part) override { window_.StartPartDrag(part); }
  void FinishPartDrag() override { window_.FinishPartDrag(); }
  // --- Presentation link (Presentation.cpp) ---
  void StepHostPresentation() override { window_.StepHostPresentation(); }
  void SetClipObject(std::unique_ptr<TObj>& part) override { window_.clipObject = std::move(part); }
  // --- Board hit tests: the point in board units of the shown root's frame ---
  TObj* HitTest(double x, double y) override {
    int32_t code = 0;
    return window_.HitTest(x * ViewTransform().scaleX, y * ViewTransform().scaleY, code);
  }
  bool IsOnSelectedPart(int32_t x, int32_t y) override { return window_.IsOnSelectedPart(x, y); }
  // --- Run-mode pointer ---
  std::vector<RunPointerState*> StylusPointerRecords() override { return window_.stylusPointers; }
  TObj* PointerHitTest(double x, double y, int32_t& code, TObj* restrict) override {
    return window_.HitTest(x, y, code, restrict);
  }
  TObj* FindInputTableAt(TObj* part, double x, double y) override {
    return window_.FindInputTableAt(part, x, y);
  }
  TObj* PartAtPoint(int32_t x, int32_t y) override {
    const BoardViewTransform& view = ViewTransform();
    return window_.FindVisiblePartAt(x + view.offsetX, y + view.offsetY, false);
  }
  // --- The on-board input pad ---
  TextMask RenderTextMask(const std::string& text, int32_t height) override {
    return quillory::RenderTextMask(text, height);
  }
  ShiftState PointerShiftState() override { return window_.lastShift; }
  void SwitchDocument(std::unique_ptr<TObj>& part) override { window_.SwitchDocument(std::move(part), true); }
  void PostSwitchDocument(std::unique_ptr<TObj>& document) override {
    window_.PostCommand(nullptr, 0, BoardCommand::bcSwitchDocument)->Document.reset(document.release());
  }
  bool OfferSaveBeforeReplace() override { return window_.OfferSaveBeforeReplace(); }
  platform::CursorId SizingCursor(const TObj& part, const TObj* board, int32_t handle,
                                  int32_t kind) override {
    return CursorDM() != nullptr ? CursorDM()->SizingCursor(part, board, static_cast<uint16_t>(handle), kind)
                                 : 0;
  }
  // --- Board context menu ---
  void PostPointerCommand(int32_t code, TObj* part, const void* parameter) override {
    if (const auto command = BoardCommandFromSender(code, ModeFlags().player))
      window_.PostCommand(part, reinterpret_cast<intptr_t>(parameter), *command);
  }
  int32_t HintLevel() override { return window_.HintLevel; }
  void SetHintLevel(int32_t level) override { window_.SetHintLevel(level); }
  // --- Settings dialog ---
  void SetToolTextSize(int32_t size) override { window_.SetTextSize(size); }
  void FitWindowToBoard() override { window_.FitWindowToPage(); }
  void PrintMItemClick() override { window_.PrintMItemClick(); }
  // --- Board command dialog ---
  void OpenDataFolder() override { window_.OpenDataFolder(); }
  // --- Window commands, guards and slide show ---
  platform::WindowId FrontWindow() override { return window_.TrackedModalWindow; }
  void SetFrontWindow(platform::WindowId window) override { window_.TrackedModalWindow = window; }
  void PopupRunTimeMenu(int32_t x, int32_t y) override { window_.PopupRunTimeMenu(x, y); }
  void PopupPlayerMenu(int32_t x, int32_t y) override { window_.PopupPlayerMenu(x, y); }
  void SetLayeredMode(bool on) override { window_.SetLayeredMode(on); }
  // --- The scissors' cut over a see-through board ---
  bool CaptureScreenUnderBoard(const TRect& area, TImg& image) override {
    if (!image.HasPixels() || image.width() != area.Width() || image.height() != area.Height()) return false;
    const QPoint at = window_.mapToGlobal(QPoint(area.left, area.top));
    const TRect onScreen{at.x(), at.y(), at.x() + area.Width(), at.y() + area.Height()};
    HideOtherForms(&onScreen, false);
    const bool taken = GrabScreenInto(onScreen.left, onScreen.top, image);
    RestoreOtherForms(&onScreen, true);
    return taken;
  }
  // --- See-through boards: the layered window and the desktop behind it ---
  TObj* GetPageBackgroundPart(int32_t page) override { return window_.GetPageBackgroundPart(page); }
  SharedBackground SharedBackgroundSource() override { return window_.SharedBackgroundSource(); }
  bool GrabScreenUnderWindow(int32_t top, TImg& image) override {
    const QPoint at = window_.mapToGlobal(QPoint(0, top));
    return GrabScreenInto(at.x(), at.y(), image);
  }
  void BlitToLayeredWindow(TImg& image, int32_t x, int32_t y, int32_t mode) override {
    window_.BlitToLayeredWindow(image, x, y, mode);
  }
  bool IsDesktopOverlayPage(int32_t page) override { return window_.IsDesktopOverlayPage(page); }
  uint32_t LayeredHitMask() override { return window_.LayeredBoard ? window_.HitPixelLow & 0xFF000000u : 0; }
  void CaptureTransparentBackground(TObj& container) override {
    window_.CaptureTransparentBackground(-1, &container);
  }
  bool DesktopDisplayMode() override { return window_.LayeredBoard; }
  void RefreshDesktopBackground() override { window_.RefreshDesktopBackground(); }
  void RestartLayeredRefresh() override { window_.RefreshBand = -1; }
  void CaptureScreenBehind() override { window_.CaptureScreenBehind(-1, true); }
  bool TaskbarActivated() override { return window_.TaskbarActivated; }
  void SetTaskbarActivated(bool on) override { window_.TaskbarActivated = on; }
  void SetLayeredInputCapture(bool capture) override { window_.SetLayeredInputCapture(capture); }
  bool RemoveBackgroundCapture(int32_t page, bool remove) override {
    return window_.RemoveBackgroundCapture(page, remove);
  }
  void HideOtherForms(const TRect* rect, bool clear) override { window_.HideOtherForms(rect, clear); }
  void RestoreOtherForms(const TRect* rect, bool repaint) override {
    window_.RestoreOtherForms(rect, repaint);
  }
  void SetPageDisplayMode(int32_t mode, bool capture) override { window_.SetPageDisplayMode(mode, capture); }
  bool BorderStyleNone() override { return (window_.windowFlags() & Qt::FramelessWindowHint) != 0; }
  void SavePageStates() override { window_.SavePageStates(); }
  void RestorePageStates() override { window_.RestorePageStates(); }
  // --- Pen tablets: the module lets go of the pointer while a menu is up ---
  void DetachStylus() override {
    if (window_.StylusDM) window_.StylusDM->Detach();
  }
  void AttachStylus() override {
    if (window_.StylusDM) window_.StylusDM->Attach(window_);
  }
  // --- Hint windows ---
  void CancelHint() override { window_.CancelHint(); }
  void ShowHelpHintWindow() override { window_.ShowHelpHintWindow(); }
  void SuspendHints(bool suspend) override { window_.SuspendHints(suspend); }
  void SetPanelOpen(bool open) override { window_.PanelOpen = open; }
  platform::WindowId HintWindowHandle() override {
    return window_.HintWindow != nullptr && window_.HintWindow->Painted
               ? platform::IdOf(window_.HintWindow.get())
               : 0;
  }
  // --- Forms: the board window among the program's other windows ---
  const std::vector<DisplayItem>* ToolPartItems() override { return &window_.ToolPartItems(); }
  bool IsMainFormDisabled() override { return window_.DisabledOrBlocked(); }
  bool IsMainFormMinimised() override { return window_.isMinimized(); }
  void EnableMainForm() override {
    window_.setEnabled(true);
    window_.update();
  }
  void ShowBoardWindow() override { window_.ShowAgain(); }
  void CloseOtherForms() override { window_.CloseOtherForms(); }
  void SetTopmost(bool topmost) override { window_.SetTopmost(topmost); }
  // The board window is no frame of child forms: the run's start has none to repaint.
  void RepaintChildForms() override {}
  void SetSynthesiseMove() override { window_.Redraw().synthesiseMove = true; }
  bool CommandBusy() override { return window_.Commands().commandBusy; }
  void SetCommandBusy(bool busy) override { window_.Commands().commandBusy = busy; }

 private:
  TMainForRunF& window_;
};

}  // namespace

TMainForRunF::TMainForRunF() : services_(std::make_unique<BoardWindowServices>(*this)) {
  previousServices_ = ShellSlot::Install(services_.get());
  WatchScreens();
  // --- Window guards: the session's end and the file dialogs ---
  WatchSession();
  WatchFileDialogs();
  // --- Pointer input routing: moves without a button held drive hover, cursor and hint ---
  setMouseTracking(true);
  // --- Update pass and pointer watch ---
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      AppActivated();
    else if (state == Qt::ApplicationInactive)
      AppDeactivated();
  });
  FormCreate();
}

// A window freed without closing still ends its document's run (FormDestroy frees it).
TMainForRunF::~TMainForRunF() {
  FormDestroy();
  ShellSlot::Install(previousServices_);
}

TObj* TMainForRunF::SetRootDocument(std::unique_ptr<TObj> root) {
  FreeRootDocument();
  rootDocument_ = std::move(root);
  RootDocument = ShownDocument = rootDocument_.get();
  return RootDocument;
}

// The ink the engine keeps for the document is dropped, not written into the freed document later.
void TMainForRunF::FreeRootDocument() {
  if (rootDocument_ == nullptr) return;
  freeingDocument_ = true;
  StopDocumentRun(*rootDocument_);
  freeingDocument_ = false;
  if (TKRExeDM* engine = ExeDM(); engine != nullptr && engine->Container == rootDocument_.get()) {
    engine->FreeDrawDataCaches(true);
    engine->Container = nullptr;
    engine->ink.PageContainer = nullptr;
  }
  redraw_.displayList.clear();
  RootDocument = ShownDocument = nullptr;
  rootDocument_.reset();
}

// The level is kept in the document's options, so that the board opens with it again.
void TMainForRunF::SetHintLevel(int32_t level) {
  HintLevel = static_cast<int8_t>(level);
  ShowHint = level != 0;
  if (TKRExeDM* engine = ExeDM()) engine->Settings.HintLevel = level;
  const auto withLevel = [level](uint32_t word) {
    return (word & ~(0x0Fu << 20)) | ((static_cast<uint32_t>(level) & 0x0F) << 20);
  };
  if (RootDocument != nullptr && RootDocument->container != nullptr) {
    uint32_t& options = RootDocument->container->header.documentSettings;
    options = withLevel(options);
  }
  OptionWordB = withLevel(OptionWordB);
}

void TMainForRunF::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery() && FormClose() == CloseAction::Free) {
    event->accept();
    // The window is freed: the program ends with it.
    TerminateApplication();
  } else {
    event->ignore();
  }
}

void TMainForRunF::PresentOnCanvas(const TImg& image, const TRect& rect) {
  if (!presented_ || !presented_->HasPixels() || !image.HasPixels()) return;
  const TRect source{rect.left, rect.top, rect.left + image.width(), rect.top + image.height()};
  const TRect area = Intersect(Intersect(rect, source), {0, 0, presented_->width(), presented_->height()});
  if (area.IsEmpty()) return;
  for (int32_t y = area.top; y < area.bottom; ++y)
    std::memcpy(presented_->Row(y) + area.left, image.Row(y - rect.top) + (area.left - rect.left),
                static_cast<size_t>(area.Width()) * 4);
  const QRect reached(area.left, area.top, area.Width(), area.Height());
  unpresented_ -= reached;
  update(reached);
}

}  // namespace quillory
