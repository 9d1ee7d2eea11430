// What lower subsystems ask of the whiteboard engine. Until the whiteboard engine install their
// implementation, the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/Rect.h"
#include "platform/Keys.h"

namespace quillory {

class InkLayer;
class TImg;
class TKRDrawDataCache;
class TObj;
class TPFile;
struct TRect;

// --- What a recording session reads of the board settings and the recording-end panel ---
// The board settings of recording sessions; the four boxes stored inverted read as ticked by default.
struct RecordingSessionSettings {
  bool limitMovieHeight = true;             // "動画を縦480以下に調整"
  bool showEndPanel = true;                 // "記録終了時にはﾀﾞｲｱﾛｸﾞを表示"
  bool movieAsWmv = true;                   // "WMVﾌｧｲﾙで動画保存"
  bool folderPerDay = true;                 // "記録はフォルダを作成して保存"
  std::string recordingFolder = ".\\記録";  // `RecFileFolderEdit`
};

// The recording-end panel's answer: the tag of the button pressed (-1 cancel or closed, 0..8) and its
// check boxes.
struct RecordingEndChoice {
  int32_t result = -1;
  bool useSound = false;      // `UseRecSoundCBox`
  bool usePlayPause = false;  // `UsePlayPauseCBox`
  bool addConnector = false;  // `AddConnectorToRecObjCBox`
  bool notRestore = false;    // `NotRestoreCBox`
};

class WhiteboardServices {
 public:
  virtual ~WhiteboardServices() = default;

  // The whiteboard engine (TKRExeDM). The current tool (`BoardTool`): 3 scissors, 5 eraser, 6..10 pens.
  virtual int32_t BoardTool() = 0;
  // The selected part, or none.
  virtual TObj* SelectedPart() = 0;
  virtual void SetSelectedPart(TObj* part) = 0;
  // Frees the cached ink layers; unless `discard`, changed ones are written back first.
  virtual void FreeDrawDataCaches(bool discard) = 0;
  // Makes the ink of the document's current page the active ink map again.
  virtual void LoadPageInk() = 0;
  // Clears the ink-changed flag and the unsaved-change mark: a save kept the board as it is.
  virtual void ClearInkChanged() = 0;
  // A change by the user, by undo or by a peer reached the board: its file does not hold it yet.
  virtual void NoteUnsavedChange() = 0;
  // True when the board has changes no save has kept since it started: such a change, or changed ink.
  virtual bool HasUnsavedChanges() = 0;
  // The root whose pages the whiteboard shows and edits (its current document), or none.
  virtual TObj* CurrentDocument() = 0;
  // `TKRExeDM::SaveAllInk`: writes the active and every changed cached ink layer into "DrawData.<n>".
  virtual void SaveAllInk() = 0;
  // `TKRExeDM::WriteSettings`: the board settings into "KRExeConfig.dat" of `container` (none: of the
  // current document's container).
  virtual void WriteSettings(TPFile* container) = 0;
  // The grid is shown and the setting that shows connectors and transparent parts with it is on.
  virtual bool ShowsHiddenPartsOnGrid() = 0;
  // The part that holds the whiteboard's pages, or none.
  virtual TObj* PageContainer() = 0;
  // The page container was resized: the whiteboard takes its size as the page size.
  virtual void TakePageSize(int32_t width, int32_t height) = 0;
  // `TKRExeDM::ResetZoom`: the whiteboard view goes back to its plain zoom.
  virtual void ResetZoom() = 0;
  // `TKRExeDM::FindTextTemplate`: the text part that serves as the template for new text in
  // `container`, or none.
  virtual TObj* FindTextTemplate(TObj& container) = 0;

  // --- Rendering (render/) ---
  // The whiteboard engine exists.
  virtual bool EngineExists() = 0;
  // `RenderingForSelf`: the engine renders the board into a temporary board image for its own use.
  virtual bool RenderingForSelf() = 0;
  // `DesktopImage`: the screen behind a transparent board window, or none.
  virtual const TImg* DesktopImage() = 0;
  // The engine's board image, or none.
  virtual const TImg* BoardImage() = 0;
  // `TKRExeDM::DrawInkToImage`: the live ink of `page` of the edited document over the target.
  virtual void DrawInkToImage(TImg& target, int32_t page) = 0;
  // `TKRExeDM::DrawObjectInk`: the ink of `page` of the run's document through the engine's cache.
  virtual void DrawObjectInk(TObj& root, TImg& target, int32_t page) = 0;
  // `DrawRootInkToImage`: the stored ink of `page` of the document of `root`.
  virtual void DrawRootInkToImage(TObj& root, TImg& target, int32_t page) = 0;
  // `TKRExeDM::DrawInkToPlacedImage`: the current ink into a target placed in board coordinates.
  virtual void DrawInkToPlacedImage(TImg& target) = 0;

  // --- Ink layer (render/Ink.h) ---
  // `HighResInk`: ink maps at twice the page size.
  virtual bool HighResInk() = 0;
  // `EraserButtonAction`: above 2 the ink of a page is erased when it is saved.
  virtual int32_t EraserButtonAction() = 0;

  // --- Ink strokes and clearing (render/Inkstroke.cpp, render/Inkclear.cpp) ---
  // `PenKind[tool]` (0..10), `PenWidthIndex[tool]` and `PenFlags[tool]` of a pen tool (6..10).
  virtual uint8_t PenKind(int32_t tool) = 0;
  virtual int32_t PenWidthIndex(int32_t tool) = 0;
  virtual int32_t PenFlags(int32_t tool) = 0;
  // `TKRExeDM::GetEraserSize`: the eraser's width in board pixels, at least 1.
  virtual int32_t GetEraserSize() = 0;
  // `TKRExeDM::PenUsesAltMode`: the current pen draws translucent or ruled strokes.
  virtual bool PenUsesAltMode() = 0;
  // `TKRExeDM::InvalidateInkChanges`: repaints the box where the ink map differs from its snapshot.
  virtual void InvalidateInkChanges() = 0;
  // `TKRExeDM::InvalidateRect`: repaints a rectangle of the board image.
  virtual void InvalidateRect(const TRect& rect) = 0;
  // Sets the `BoardBackColor` setting (0x00RRGGBB).
  virtual void SetBoardBackColor(uint32_t colour) = 0;

  // --- Applying journal entries (journal/Apply.cpp) ---
  // `TKRExeDM::GetDrawDataCache`: the ink cache of `page` of the page container, loaded if needed; none
  // without a page container or when memory runs out.
  virtual TKRDrawDataCache* GetDrawDataCache(int32_t page) = 0;
  // `TKRExeDM::GetObjectInkMap`: the ink of `page` of `root` scaled to width x height, one plane the
  // engine owns until the next call; none when memory runs out.
  virtual uint8_t* GetObjectInkMap(TObj& root, int32_t width, int32_t height, int32_t page) = 0;
  // The engine's page size in board pixels.
  virtual std::pair<int32_t, int32_t> PageSize() = 0;
  // The view rectangle requested for the next update, or the current one when none is requested.
  virtual TRect RequestedView() = 0;
  // Requests `rect` as the view for the engine's next update on behalf of `part`.
  virtual void RequestView(const TRect& rect, TObj* part) = 0;
  // `TKRExeDM::ViewToImageRect`: a board rectangle in the pixels of the view image.
  virtual TRect ViewToImageRect(const TRect& rect) = 0;
  // `TKRExeDM::ApplyRemotePointerEvent`: a shared board's pointer event `code` with `value`.
  virtual void RemotePointerEvent(int32_t code, double value) = 0;
  // --- Script compiler (script/Compiler.cpp) ---
  // The board settings that silence script error messages and that ignore division by zero.
  virtual bool SilenceScriptErrors() = 0;
  virtual bool IgnoreDivisionByZero() = 0;
  // --- Edit event hub (journal/Hub.cpp) ---
  // The engine's ink layer, or none.
  virtual InkLayer* Ink() = 0;
  // The board view rectangle and the rectangle of its view image, in board-image pixels; false without a
  // view image.
  virtual bool GetViewRects(TRect& view, TRect& viewImage) = 0;
  // Frees the magnified view image and clears its flag.
  virtual void FreeMagnifiedView() = 0;
  // The shown board switched to another page during a run.
  virtual void BoardPageChanged() = 0;
  // --- Undo and redo (journal/Undo.cpp) ---
  // `TKRExeDM::SetUndoRedoState`: whether undo and redo are available; repaints their tool-bar buttons.
  virtual void SetUndoRedoState(bool undo, bool redo) = 0;
  // --- Run engine ---
  // `TKRExeDM::SetRunIndicator`: the tool bar shows whether the board's root plays.
  virtual void SetRunIndicator(bool running) = 0;
  // `TKRExeDM::RefreshPageNumberButton`: the page-number button shows again whether the peers' page
  // changes are followed or held.
  virtual void RefreshPageNumberButton() = 0;
  // --- Run engine: playback ---
  // `TKRExeDM::DrawObjectInk` with no board: drops the decoded ink map of the run's board.
  virtual void FreeObjectInk() = 0;
  // --- Run engine: engine ---
  // The engine's busy counter (raised while it works on the board) and its reset by the watchdog.
  virtual int32_t BusyCounter() = 0;
  virtual void ResetBusyCounter() = 0;
  // `TKRExeDM::DrawRecordButton`: the record button shows the operation-recording counter.
  virtual void DrawRecordButton(int32_t time) = 0;
  // --- Settings read by recording parts ---
  // "音声も記録する": a recording keeps the microphone's sound.
  virtual bool RecordsSound() = 0;
  // "ｶｰｿﾙも記録する": a recording records the mouse pointer.
  virtual bool RecordsPointer() = 0;
  // Checks the pause menu item `SimPauseMItem`.
  virtual void SetPauseMenuChecked(bool paused) = 0;
  // --- Pen mode: convert ---
  // `TKRExeDM::DrawInkLine`: a line of ink from (x0, y0) to (x1, y1) in half pixels of the current page's
  // ink map, stamped with a disc `width` pixels wide; a negative ink byte erases.
  virtual void DrawInkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t inkByte,
                           int32_t width) = 0;
  // --- Run engine: events ---
  // `TKRExeDM::LeavePage`: the running board `root` left page `page` for its current one.
  virtual void LeavePage(TObj& root, int32_t page) = 0;
  // The engine forgets the parts it remembers for the run (held, under the pen) unless one is `keep`.
  virtual void ForgetRememberedPartsExcept(TObj* keep) = 0;
  // The text tool window, when it exists and is visible, shows `part`.
  virtual void BindTextToolWindow(TObj& part) = 0;
  // --- Document files: inserting by mode ---
  // `TKRExeDM::DrawPartIntoInk`: draws `part` into the ink layer of `page` (-1 the current one) at its place
  // on the board, made transparent by `transparencyFlags` with the board colour, and reports the change.
  virtual void DrawPartIntoInk(TObj& part, int32_t transparencyFlags, int32_t page) = 0;
  // `TKRExeDM::TakeInkSnapshot`: keeps the current page's ink for the undo of the next ink change.
  virtual void TakeInkSnapshot() = 0;
  // `TKRExeDM::ShowClickFeedback`: the pop-up buttons after a click on `part` (or none) at client point
  // (x, y).
  virtual void ShowClickFeedback(TObj* part, int32_t x, int32_t y) = 0;
  // The busy byte of the board settings, set while an insertion changes the board.
  virtual void SetInsertBusy(bool busy) = 0;
  // --- Run-mode pointer (run/Pointerstate.cpp) ---
  // The board setting for zooming with two fingers: two-pointer gestures are on.
  virtual bool TwoFingerPinch() = 0;
  // `TKRExeDM::FinishTransformDrag`: a drag of the engine's own that is pending ends, posting deferred
  // command 46 with `flag`.
  virtual void FinishTransformDrag(int32_t flag) = 0;
  // A cancelled view gesture puts the view rectangle back (the whole page with `wholePage`, else `rect`);
  // when that changes it, the zoom background, the page and the tool bar are refreshed.
  virtual void RestoreViewRect(bool wholePage, const TRect& rect) = 0;
  // --- Run-mode drags and gestures (run/Drag.cpp, run/Gesture.cpp) ---
  // The grid step in page pixels while the grid is shown; 0 while it is not.
  virtual int32_t ShownGridSize() = 0;
  // `TKRExeDM::ZoomToRect`: with `m` -1 the current zoom factor (1 while the whole page shows), nothing
  // changed; else shows the board at zoom `m` with page point (pageX, pageY) under the client point.
  virtual double ZoomToRect(double m, double clientX, double clientY, double pageX, double pageY) = 0;
  // --- Run engine: keys ---
  // The items of the board menu's zoom command.
  enum ZoomMenuItem : int32_t { kZoom100 = 0, kZoomIn = 1, kZoomOut = 2 };
  // `TKRExeDM::ZoomMItemClick`: shows the board at 100 %, or zooms in or out about the cursor.
  virtual void ZoomMItemClick(int32_t item) = 0;
  // `TKRExeDM::TypeIntoPart`: types character `c` into `part` (a text part), or starts a new text part
  // at the pointer with it, with the modifier keys `shift` held.
  virtual void TypeIntoPart(TObj* part, uint16_t c, ShiftState shift) = 0;
  // The board setting that forbids page changes by keys.
  virtual bool PageKeysDisabled() = 0;
  // --- Value parts (run/Vartable.cpp) ---
  // The setting "計算作成時にｺﾈｸﾀ追加": value parts and variable tables get a fixed connector.
  virtual bool AddsConnectorOnCalc() = 0;
  // --- Table parts ---
  // The setting "show calculation buttons pressed longer" is on.
  virtual bool ShowsButtonsPressedLonger() = 0;
  // --- Tool commands of scripts (script/Setget.cpp) ---
  // `TKRExeDM::ShowToolbar`: shows or hides the bar; forced ends a temporary showing, and a forced hide
  // moves the hit rectangles off the board.
  virtual void ShowToolbar(bool show, bool force) = 0;
  // `TKRExeDM::RebuildToolbar`: new faces and layout; the old and new bar areas repainted.
  virtual void RebuildToolbar() = 0;
  // The button services of `TKRBtnConfigF` by key name (any case), the form made on first use: the
  // button's panel opened; the pen kind (and parameter), the width step and the colour of a pen or
  // eraser button set from a text. A name naming no such button does nothing.
  virtual void ShowToolPanelByName(std::string_view name) = 0;
  virtual void SetPenKindByName(std::string_view name, std::string_view value) = 0;
  virtual void SetPenSizeByName(std::string_view name, std::string_view value) = 0;
  virtual void SetPenColorByName(std::string_view name, std::string_view value) = 0;
  // `TKRExeDM::InputPadText`: opens (or resets) the on-screen input pad for the part's selected table
  // cell, code -1 the numeric pad, -2 the character pad; a pad open for another part closes first. The
  // pad's current text (empty when it already was in the requested state).
  virtual std::string InputPadText(TObj& part, int32_t code) = 0;
  // --- Recording sessions (journal/Session.cpp) ---
  // The board settings of recording sessions.
  virtual RecordingSessionSettings SessionSettings() = 0;
  // `TKRExePanel3F` in its recording-end mode, shown modally with `title`: `choice` comes with the
  // sound box preset and takes the button pressed and the boxes. False when there is no such panel.
  virtual bool ShowRecordingEndPanel(const std::string& title, RecordingEndChoice& choice) = 0;
  // --- Control texts (run/Controltext.cpp) ---
  // `TKRExeDM::RefreshDialogButton`: the dialog button shows the network connection state again.
  virtual void RefreshDialogButton() = 0;
  // --- Record editor (journal/Receditf.cpp) ---
  // The board font size setting, from which the record editor sizes its fonts.
  virtual int32_t BoardFontSize() = 0;
};

class NullWhiteboardServices : public WhiteboardServices {
 public:
  int32_t BoardTool() override { return 0; }
  TObj* SelectedPart() override { return nullptr; }
  void SetSelectedPart(TObj*) override {}
  void FreeDrawDataCaches(bool) override {}
  void LoadPageInk() override {}
  void ClearInkChanged() override {}
  void NoteUnsavedChange() override {}
  bool HasUnsavedChanges() override { return false; }
  TObj* CurrentDocument() override { return nullptr; }
  void SaveAllInk() override {}
  void WriteSettings(TPFile*) override {}
  bool ShowsHiddenPartsOnGrid() override { return false; }
  TObj* PageContainer() override { return nullptr; }
  void TakePageSize(int32_t, int32_t) override {}
  void ResetZoom() override {}
  TObj* FindTextTemplate(TObj&) override { return nullptr; }
  bool EngineExists() override { return false; }
  bool RenderingForSelf() override { return false; }
  const TImg* DesktopImage() override { return nullptr; }
  const TImg* BoardImage() override { return nullptr; }
  void DrawInkToImage(TImg&, int32_t) override {}
  void DrawObjectInk(TObj&, TImg&, int32_t) override {}
  void DrawRootInkToImage(TObj&, TImg&, int32_t) override {}
  void DrawInkToPlacedImage(TImg&) override {}
  // --- Ink layer ---
  bool HighResInk() override { return false; }
  int32_t EraserButtonAction() override { return 0; }
  // --- Ink strokes and clearing ---
  uint8_t PenKind(int32_t) override { return 0; }
  int32_t PenWidthIndex(int32_t) override { return 0; }
  int32_t PenFlags(int32_t) override { return 0; }
  int32_t GetEraserSize() override { return 1; }
  bool PenUsesAltMode() override { return false; }
  void InvalidateInkChanges() override {}
  void InvalidateRect(const TRect&) override {}
  void SetBoardBackColor(uint32_t) override {}
  // --- Applying journal entries ---
  TKRDrawDataCache* GetDrawDataCache(int32_t) override { return nullptr; }
  uint8_t* GetObjectInkMap(TObj&, int32_t, int32_t, int32_t) override { return nullptr; }
  std::pair<int32_t, int32_t> PageSize() override { return {0, 0}; }
  TRect RequestedView() override { return {}; }
  void RequestView(const TRect&, TObj*) override {}
  TRect ViewToImageRect(const TRect& rect) override { return rect; }
  void RemotePointerEvent(int32_t, double) override {}
  // --- Script compiler: the settings' defaults ---
  bool SilenceScriptErrors() override { return false; }
  bool IgnoreDivisionByZero() override { return true; }
  // --- Edit event hub ---
  InkLayer* Ink() override { return nullptr; }
  bool GetViewRects(TRect&, TRect&) override { return false; }
  void FreeMagnifiedView() override {}
  void BoardPageChanged() override {}
  // --- Undo and redo ---
  void SetUndoRedoState(bool, bool) override {}
  // --- Run engine ---
  void SetRunIndicator(bool) override {}
  void RefreshPageNumberButton() override {}
  // --- Run engine: playback ---
  void FreeObjectInk() override {}
  // --- Run engine: engine ---
  int32_t BusyCounter() override { return 0; }
  void ResetBusyCounter() override {}
  void DrawRecordButton(int32_t) override {}
  // --- Neither sound nor pointer ---
  bool RecordsSound() override { return false; }
  bool RecordsPointer() override { return false; }
  void SetPauseMenuChecked(bool) override {}
  // --- Pen mode: convert ---
  void DrawInkLine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  // --- Run engine: events ---
  void LeavePage(TObj&, int32_t) override {}
  void ForgetRememberedPartsExcept(TObj*) override {}
  void BindTextToolWindow(TObj&) override {}
  // --- Document files: inserting by mode ---
  void DrawPartIntoInk(TObj&, int32_t, int32_t) override {}
  void TakeInkSnapshot() override {}
  void ShowClickFeedback(TObj*, int32_t, int32_t) override {}
  void SetInsertBusy(bool) override {}
  // --- Run-mode pointer: no engine, no gestures ---
  bool TwoFingerPinch() override { return false; }
  void FinishTransformDrag(int32_t) override {}
  void RestoreViewRect(bool, const TRect&) override {}
  // --- Run-mode drags and gestures: no grid, the whole page at zoom 1 ---
  int32_t ShownGridSize() override { return 0; }
  double ZoomToRect(double, double, double, double, double) override { return 1; }
  // --- Run engine: keys: no view to zoom, no typing, pages free ---
  void ZoomMItemClick(int32_t) override {}
  void TypeIntoPart(TObj*, uint16_t, ShiftState) override {}
  bool PageKeysDisabled() override { return false; }
  // --- Value parts: the setting is on by default ---
  bool AddsConnectorOnCalc() override { return true; }
  // --- Table parts ---
  bool ShowsButtonsPressedLonger() override { return false; }
  // --- Tool commands of scripts: no tool bar ---
  void ShowToolbar(bool, bool) override {}
  void RebuildToolbar() override {}
  void ShowToolPanelByName(std::string_view) override {}
  void SetPenKindByName(std::string_view, std::string_view) override {}
  void SetPenSizeByName(std::string_view, std::string_view) override {}
  void SetPenColorByName(std::string_view, std::string_view) override {}
  // No input pad: none opens.
  std::string InputPadText(TObj&, int32_t) override { return {}; }
  RecordingSessionSettings SessionSettings() override { return {}; }
  bool ShowRecordingEndPanel(const std::string&, RecordingEndChoice&) override { return false; }
  // --- Control texts: no tool bar ---
  void RefreshDialogButton() override {}
  // --- Record editor: the standard font size ---
  int32_t BoardFontSize() override { return 6; }
};

using WhiteboardSlot = platform::ServiceSlot<WhiteboardServices, NullWhiteboardServices>;

inline WhiteboardServices& WhiteboardService() { return WhiteboardSlot::Get(); }

}  // namespace quillory
