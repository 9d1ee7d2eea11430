// `TKRExeDM`, the whiteboard data module: the pen mode of the board window. One instance lives for the
// process (`ExeDM()`); it holds the page container the board shows, the window-sized board image and the
// zoom view, the ink layer of the current page, the tools and pens, the on-board tool bar with its faces,
// the dirty rectangle, the pointer and gesture state and the board settings. It answers the whiteboard
// slots of the lower subsystems.
//
// Units: Krexe.cpp (state, binding, page changes, resizing, the slots), Krexebar.cpp (button slots and
// tools), Krexegeometry.cpp (menu items and part geometry), Compose.cpp (dirty rectangle and
// compositor), Toolbar.cpp (layout), Toolbarshow.cpp (showing, hiding and moving the bar, the ink change
// box, hints), Zoom.cpp (zoom, magnifier, page-drag snap), Faces.cpp (faces of the stateful buttons),
// Iconatlas.cpp (the built-in icons), Pageops.cpp (adding, deleting, moving, shuffling and saving pages).
//
// Coordinates: window pixels of the board image (the client area); board pixels of the same extent
// before the zoom, of which `ViewRect` fills the window; ink pixels of the ink map (the page size,
// doubled with high-resolution ink).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Img.h"
#include "core/Rect.h"
#include "platform/Keys.h"
#include "render/Ink.h"
#include "render/Services.h"
#include "whiteboard/Boardsettings.h"
#include "whiteboard/Krpopupmenu.h"
#include "whiteboard/Services.h"

namespace quillory {

class GridLines;
class TVFile;
class TObj;
struct DisplayItem;
struct EraseSituation;
struct TMenuItem;

// Tool-bar slots and button ids.
constexpr int32_t kMaxButtons = 32;
constexpr int32_t kFaceSize = 50;
constexpr uint8_t kNoButton = 76;
constexpr int32_t kToolIconCount = 45;
constexpr int32_t kAtlasWidth = 450;
constexpr int32_t kAtlasHeight = 100;
constexpr size_t kIconAtlasBytes = 46024;

// The twelve doubles of a face's mapping onto its rectangle: the inverse part, then the forward part.
using FaceTransform = std::array<double, 12>;

// The part-edit panel's fields that the button commands set (`TKRExePanel3F`).
struct PartEditPanelState {
  int32_t PresetAction = 0;
  int32_t ResultAction = -1;  // the action the shown panel closed with, -1 none (board commands reset it)
  TObj* Target = nullptr;
  TObj* EditTarget1 = nullptr;
  TObj* EditTarget2 = nullptr;
};

// The part panel `TKRExePanel3F` in drop mode 7: what the caller sets before showing it, and what it
// answers.
struct DropPanelRequest {
  int32_t type = 0;  // 0 the selected part, 1 a new part
  TObj* target = nullptr;
  void* sourceWindow = nullptr;         // the board window an OLE drag of a part started from, or none
  TObj* part = nullptr;                 // the part shown
  void* form = nullptr;                 // the form that received the drop
  bool ownPartPending = false;          // the board window holds a part of its own waiting to be placed
  int32_t result = -1;                  // -1 cancel, 0 nothing, else an action or `InsertMode` code
  bool backColorToTransparent = false;  // BackColorToTrColorCBox "背景色を透明"
  bool adjustBright = false;            // AdjustBrightCBox "外側を透明"
};

class TKRExeDM : public WhiteboardServices {
 public:
  // Runs `DataModuleCreate`.
  TKRExeDM();
  // Runs `DataModuleDestroy`.
  ~TKRExeDM() override;
  TKRExeDM(const TKRExeDM&) = delete;
  TKRExeDM& operator=(const TKRExeDM&) = delete;

  // --- Life cycle and binding (Krexe.cpp) ---
  void DataModuleCreate();
  void DataModuleDestroy();
  // Binds the engine to a page container (the document root or a container part).
  void StartBoard(TObj* container);
  // After `part`'s page index changed from `oldPage`; nothing unless it is the page container.
  void PageChanged(TObj* part, int32_t oldPage);
  // After a resize of the client area (no source, area (0, 0, 1, 1)) or a render of `area` into `source`
  // (its first pixel at the area's top-left corner).
  void ResizeView(const TImg* source, TRect area, int32_t width, int32_t height);
  // The board settings of the board window's document (Settingsfile.cpp).
  void LoadBoardSettings();

  // --- Dirty rectangle and compositor (Compose.cpp) ---
  // Clips to the board image and merges into the dirty rectangle; 0 when nothing is left or there is no
  // board image.
  int32_t InvalidateRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A board rectangle in window pixels (grown by 1 when zoomed); with `markInkChanged` the ink is marked
  // changed and the rectangle invalidated.
  TRect ViewToImageRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool markInkChanged);
  // The update pass's paint: composes the pending dirty rectangle.
  void PaintDirty();
  // Builds the pixels of the rectangle and has the board window present them.
  void ComposeView(int32_t left, int32_t top, int32_t right, int32_t bottom, bool pumped);

  // --- Tool bar: icons and faces (Iconatlas.cpp, Faces.cpp) ---
  // Decodes the built-in icon atlas into `IconAtlas`.
  void DecodeIconAtlas();
  // Makes the 45 tool icons from the image list, keyed on each one's top-left pixel.
  void BuildToolIcons();
  // Draws built-in icon `code` (0..17 atlas, 100..103, 109, 110 tool icons) into a 50 x 50 face.
  void DrawIcon(int32_t code, TImg* face);
  // Draws tool icon n (0..44) into an image; pressed: n + 1 for n <= 12, else shifted by 2.
  void DrawToolIcon(TImg& image, int32_t n, bool pressed);
  // The normal and pressed face of every slot.
  void BuildButtonImages();
  void RefreshNextPageButton();
  void RefreshDialogButton() override;
  // -2 and -1 the two fixed pictures, else the recording time in 1/100 s.
  void DrawRecordButton(int32_t value, bool invalidate);
  void DrawPageNumberButton();
  void RefreshMagnifierButton();
  void DrawMagnifierButton(int32_t slot);
  void SetRunIndicator(bool running) override;
  // --- Run engine: engine ---
  // The engine keeps no busy counter of its own; the pause item takes its check from the run engine as the
  // menu opens.
  int32_t BusyCounter() override { return 0; }
  void ResetBusyCounter() override {}
  void DrawRecordButton(int32_t time) override { DrawRecordButton(time, true); }
  bool RecordsSound() override { return Settings.RecordsSound(); }
  bool RecordsPointer() override { return Settings.RecordsPointer(); }
  void SetPauseMenuChecked(bool) override {}
  // --- Run engine: events ---
  // Every page change of the running board comes here: its ink follows the page (`PageChanged`).
  void LeavePage(TObj& root, int32_t page) override { PageChanged(&root, page); }
  // The text tool window follows the active part with the other part windows (the dialogs'
  // `BindPartWindows`); the parts the engine holds for the pointer are not dropped when it changes.
  void ForgetRememberedPartsExcept(TObj*) override {}
  void BindTextToolWindow(TObj&) override {}
  // --- Document files: drawing a part into the ink layer (Partink.cpp) ---
  void DrawPartIntoInk(TObj& part, int32_t transparencyFlags, int32_t page) override;
  void TakeInkSnapshot() override { ink.TakeInkSnapshot(); }
  // --- Document files: the part-insertion flag; no pop-up hint shows while it is set ---
  void SetInsertBusy(bool busy) override { InsertBusy = busy; }
  bool InsertBusy = false;
  void RefreshPageNumberButton() override;
  // Every face pixel below the board window's minimum face value raised to it.
  void FloorFace(TImg& face) const;

  // --- Tool bar: layout (Toolbar.cpp) ---
  void LayoutToolbar();

  // --- Button slots and tools (Krexebar.cpp) ---
  // The button id under a window point, kNoButton when none.
  uint8_t ButtonAt(int32_t x, int32_t y) const;
  // The first slot holding `id`, or -1.
  int32_t FindButtonSlot(uint8_t id) const;
  // 2 x slot + pressed of `id`'s face, or -1.
  int32_t GetFaceIndex(uint8_t id) const;
  int32_t IsButtonPressed(uint8_t id) const;
  // Negative state toggles; nothing when unchanged or absent.
  void SetButtonPressed(uint8_t id, int32_t state);
  void InvalidateButton(uint8_t id);
  bool IsPointOnToolbar(int32_t x, int32_t y) const;
  // --- Tool selection (Toolselect.cpp) ---
  // Makes `tool` the current tool with its side effects (held part dropped, run selection ended for
  // pens and scissors, selection colour, grid, layered pointer capture); returns the old one. Nothing
  // for the current tool or without editing tools.
  uint8_t SetTool(uint8_t tool);
  // The same, also moving the bar's pressed look from the old tool's button to the new one's.
  void SwitchTool(uint8_t tool);
  // The next eraser or pen button after the current tool's slot, wrapping to the bar's first one.
  void SelectNextPen();
  // Removes the held part from all its pages and forgets it; re-entry does nothing.
  void DropHeldPart();
  // The current pen's ruled grid step (at least 1), else 0.
  int32_t GetPenGridStep();
  // `ScissorsFrameColor` follows the tool; the page's parts are drawn again when it changes.
  void UpdateSelectionColour();
  // The grid menu item (Shift+F1): switches the grid and applies it.
  void GridMItemClick();
  // The grid the tool shows: a column of `GridTable` (255 none) and its values.
  struct ToolGridState {
    int32_t column = 255;
    int32_t step = 0, colour1 = 0, colour2 = 0, opacity = 0;
    bool connectors = false;
    bool operator==(const ToolGridState&) const = default;
  };
  ToolGridState ToolGrid;
  bool DroppingHeldPart = false;
  uint32_t ToolbarShowTime = 0;  // when the bar was last shown by the pointer or F3

  // --- Board keys and direct typing (Boardkeys.cpp) ---
  // The control characters of the board (copy, paste, undo, save ...) from key source `source`; true
  // when the character was used.
  bool KeyPress(uint16_t key, int32_t source);
  // Function keys, tool keys and the part keys, over `part` (the part under the pointer, or none); true
  // when the key was used.
  bool KeyDown(uint16_t key, ShiftState shift, int32_t source, TObj* part);
  bool KeyUp(uint16_t key, ShiftState shift, int32_t source, TObj* part);
  // Direct typing of character `c` into `part` (a text part: edits its text; other parts: a new text
  // part at the pointer for a printable character), with the modifier keys `shift` held.
  void TypeIntoPart(TObj* part, uint16_t c, ShiftState shift) override;
  // A new text part under `parent`, copied from the text template; not placed on a page.
  TObj* NewTextPart(TObj& parent);
  // The text template on `container`'s page, or the built-in one (also for no container).
  TObj* FindTextTemplate(TObj* container);
  // The menu items the keys name, passed as the posted command's parameter.
  enum KeyMenuItem : int32_t {
    kCopyItem = 1,
    kCutItem = 2,
    kApplySizeItem = 3,         // "ｻｲｽﾞ調整・透明削除(&S)"
    kApplyScaleItem = 4,        // "拡大縮小の適用(&A)"
    kApplyScaleRotateItem = 5,  // "拡大縮小回転の適用(&R)"
  };
  // Context-menu items the keys run; the menu's own issue carries them out.
  virtual void FindObjMItemClick();
  virtual void ObjInfoMItemClick();
  virtual void HintWinMItemClick();
  virtual void OpenTextEditorWindowCaretToEnd();
  // The text-part copy of the template that typing and text input share; `PlaceTextPart` puts it at a
  // point of page units within `limit` of the container's half extents.
  TObj* MakeTextPart(TObj& parent, bool firstPageOnly);
  void PlaceTextPart(TObj& part, double px, double py, double limit);
  int32_t TextStartWord = 0;  // -1 new, -2 existing part, bit 24 copied from the template
  TObj* TypingTarget = nullptr;
  TObj* PartToEdit = nullptr;
  std::unique_ptr<TObj> BuiltinTextTemplate;  // kind 7 "Text", no parent: `TextTemplatePart`

  // --- Zoom and magnifier (Zoom.cpp) ---
  // The player: the magnified view follows a drag of (dx, dy) client pixels from the view at the press,
  // kept inside the board image; the new view waits for the update pass. Nothing when the start view or
  // the image has no size.
  void PanView(double dx, double dy);
  // One zoom step in or out around client point (x, y); `explicitStep` for the menu items, false for
  // the wheel (which may turn pages or do nothing instead, by the wheel mode).
  void ZoomAt(bool zoomIn, int32_t x, int32_t y, bool explicitStep);
  // The zoom menu item `item` (`ZoomMenuItem`): 100 %, or one step about the cursor (the client centre
  // when the cursor is elsewhere).
  void ZoomMItemClick(int32_t item) override;
  // "全画面表示(&F)": the board window's full-screen switch.
  void FullScreenMItemClick();
  // Board image width / view width; 1 when not zoomed.
  double Magnification() const;
  // Zooms to magnification m with page point (pageX, pageY) under the client point; 1 when it did, the
  // current magnification for m = -1 (nothing changes then).
  double ZoomToRect(double m, double clientX, double clientY, double pageX, double pageY) override;
  // The normal grid's step while the grid is switched on.
  int32_t ShownGridSize() override { return Settings.GridDisplay ? Settings.GridTable[0][kGridNormal] : 0; }
  // A started zoom animation reaches its target at once: the view paint shows no course of its own.
  void CompleteZoomAnimation();
  // The part's rectangle in screen coordinates; `small`: a 32 x 32 box on its centre unless it is a
  // fixed-size text part.
  TRect PartScreenRect(TObj& part, bool small);
  virtual void PageDragFeedback();
  // Board command 46: the board container settles on a whole page after a page drag.
  virtual void SnapPageAfterDrag(bool force);

  // --- Tool-bar behaviour and hints (Toolbarshow.cpp) ---
  // Shows or hides the bar; forced ends a temporary showing, and a forced hide moves the hit
  // rectangles off the board.
  void ShowToolbar(bool show, bool force) override;
  // New faces and layout; the old and new bar areas repainted.
  void RebuildToolbar() override;
  // The button services of the button configuration form, for scripts' tool commands.
  void ShowToolPanelByName(std::string_view name) override;
  void SetPenKindByName(std::string_view name, std::string_view value) override;
  void SetPenSizeByName(std::string_view name, std::string_view value) override;
  void SetPenColorByName(std::string_view name, std::string_view value) override;
  // Every recording part below `part`'s current page, at any depth, is marked changed.
  static void MarkRecordingPartsChanged(TObj& part);
  // The dialog button released at client (x, y) moves the bar to the nearest edge position.
  virtual void DragToolbarToEdge(int32_t x, int32_t y);
  // The tool hint for `button` (kNoButton for none) and the part under client point (x, y).
  virtual void BuildToolHint(uint8_t button, TObj* part, int32_t x, int32_t y);
  // The hint of button i of n of the part pop-up overlay over `part`; none where it keeps the text.
  std::optional<std::string> PartPopupHint(TObj& part, int32_t i, int32_t n) const;
  // The bar position a drop at client (x, y) chooses in an area, for `count` buttons; -1 for no buttons.
  static int32_t ToolbarEdgeAt(const TRect& area, int32_t count, int32_t sizeSetting, int32_t current,
                               int32_t x, int32_t y);

  // --- Menu items and part geometry (Krexegeometry.cpp) ---
  void SimPauseMItemClick();
  void ObjCalcOrRunMItemClick();
  // Gives a part copied by dragging the scale and on-screen angle its source showed.
  void KeepApparentTransform(TObj& copy, TObj& source);
  static bool HasPartHierarchy(const TObj* part);
  void EndPageSlide();
  int32_t GetButtonHeightInPage() const;
  void ApplyRemotePointerEvent(double value);

  // --- The engine's other share, as far as the buttons need it (Krexebar.cpp) ---
  // Tests record these.
  virtual void UndoMItemClick();
  virtual void RedoMItemClick();
  virtual void AfterBoardChange();
  // Inside a queued command the commands and repaints posted before it are done first, so that nothing
  // waits behind the dialog about to open; the nested pass runs with the busy counter lowered.
  static void RunEarlierCommands();
  // The page commands (Pageops.cpp).
  // Inserts a page after the container's current page (null: the board page container) as one undo step:
  // a blank one, or with `copyParts` a copy of its parts and ink, with `copyBackground` its background
  // picture and background parts.
  virtual void AddPage(TObj* container, bool copyParts, bool goToNewPage, bool copyBackground);
  // As AddPage, leaving the undo step open: the page is one change of a larger action whose caller closes
  // the step.
  void AddPageInStep(TObj* container, bool copyParts, bool goToNewPage, bool copyBackground);
  // A blank page after the board's current one, shown as an opaque page whatever display mode the page
  // it follows has (the page buttons' overlay), as one undo step.
  virtual void AddOpaquePage();
  virtual void DeleteCurrentPage();
  virtual void ClearCommand(int32_t type);
  // The part-edit panel for `part` in panel mode `flag`, then the action it closed with (Partedit.cpp);
  // without a part: carries out the panel's preset action on its target, the panel unshown.
  virtual void RunPartEditPanel(TObj* part, int32_t flag);
  // The part panel in its part-edit mode for `target` in variant `flag`; its answers go to
  // `PartEditPanel` (a panel that cannot show answers -1).
  void ShowPartEditPanel(TObj& target, int32_t flag);
  // Ends the feedback and posts the drop panel of kind 1 (`first`), 2 (`second`) or 3 for the part.
  virtual void ShowPartPopup(TObj* part, bool first, bool second);
  virtual void ShowCameraImageDialog();

  // --- Inserting new parts (Newparts.cpp) ---
  // A new part by `code`: 1 text from the text template, 3 sound recorded at once, 5 screen area, 6 table
  // or graph, 8 screen capture, 10 recording. It goes under the run's document root, or with `asChild`
  // under the run's active part, is compiled, announced as added and made active; a cancelled dialog
  // leaves the board as it was. Other codes, and the player, do nothing.
  virtual void InsertNewPart(int32_t code, bool asChild);

  // --- Pointer press (Pointerdown.cpp) ---
  // A press at client point (x, y) with `buttons` (1 left, 2 right, 4 middle; 256 presses the tool-bar
  // button whose id is x) over `part`; true when the press was consumed.
  bool MouseDown(int32_t x, int32_t y, int32_t buttons, TObj* part);
  // The opaque ink byte of a colour 0x00RRGGBB.
  static int32_t ColorToInkByte(int32_t colour);
  // A client point with the pen tablet's offsets added, rounded and kept within 2^24 pixels.
  static std::pair<int32_t, int32_t> TabletPoint(int32_t x, int32_t y);
  // A client point in page units (y upwards), snapped to the pen's grid step or to whole units.
  std::pair<double, double> SnappedPagePoint(int32_t x, int32_t y);
  // A client point in page units (y upwards).
  static std::pair<double, double> PagePoint(int32_t x, int32_t y);
  // A client point in board pixels: mapped through `ViewRect` when the view is zoomed.
  std::pair<int32_t, int32_t> ViewPoint(int32_t x, int32_t y) const;

  // --- Pointer drag and hover (Pointerdrag.cpp) ---
  // A move with `buttons` held (0 none); true when a gesture used it or the cursor or hint changed.
  bool MouseDrag(int32_t x, int32_t y, int32_t buttons, TObj* part);
  // Whether a press here would land on ink or on a part that reacts to the pointer (`hitCode` 10
  // always reacts): sets `HoverOnPart` and `HoverOnInk`.
  void MouseHover(int32_t x, int32_t y, TObj* part, int32_t hitCode);
  void BeginPageSwipe(int32_t x, int32_t y);
  // Cuts the segment to the box; false when nothing of it lies inside or a coordinate is not finite.
  static bool ClipSegmentToBox(double& x0, double& y0, double& x1, double& y1, double left, double top,
                               double right, double bottom);
  // The drag's parts: one stroke segment to the point with its repaint and ink notice; the swipe and
  // part-copy detection of the arrow and scissors; the part copy made and moved; the held figure shaped.
  void DrawStrokeStep(int32_t x, int32_t y);
  void TrackSwipe(int32_t x, int32_t y, int64_t d2);
  void MakeDragCopy();
  void MoveDragCopy(int32_t x, int32_t y);
  void ShapeHeldFigure(int32_t x, int32_t y, int32_t buttons);

  // --- Pointer release (Pointerup.cpp, Buttonrelease.cpp) ---
  // Ends the gesture; true when the release was used.
  bool MouseUp(int32_t x, int32_t y, int32_t buttons, TObj* part);

  // --- Ink and parts conversions (Inkconvert.cpp) ---
  // Cuts the shown page's ink into "Image" parts (with `fixed`, layer mode 4).
  virtual void InkToImageParts(bool fixed);
  // Cuts the shown page's background picture with its background parts into "Image" parts.
  virtual void FlattenPage();
  // Marks the 4-connected region of cells of value 1 around cell (x, y) with 2.
  static void FillCellRegion(uint8_t* grid, int32_t gridWidth, int32_t gridHeight, int32_t x, int32_t y);
  // Board command 36 with parameter 2: a figure part from the figure pen's gesture.
  void StrokeToFigure();
  // Whether `StrokePoints` is straight; a straight list is reduced to its two end points.
  bool IsStrokeStraight();

  // --- Stroke completion and the script's ink line (Strokeend.cpp) ---
  void FillRuledStroke();
  void FinishEnclosingStroke(int32_t x, int32_t y, uint32_t time, bool cancelled, int32_t gap2);
  void InvalidateStrokeRect(const TRect& rect);
  // A line of ink in half pixels of the map; a negative ink erases.
  void DrawInkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t inkByte, int32_t width) override;

  // --- Bucket fills and the colour test (Bucketfill.cpp) ---
  // Marks the outside of an outline from a seed (stops at bytes of 192 and above, marks with OR 3);
  // the number of cells marked.
  int32_t FillMaskSpan(uint8_t* mask, int32_t x, int32_t y);
  // Paints the connected area around ink pixel (x, y) whose seen colour matches `reference` with
  // `inkByte`: change marks set, 255 in `CutWorkBuffer` (which must be allocated), `FillBox` widened over
  // the painted spans. The number of pixels painted.
  int32_t FillInkSpan(int32_t x, int32_t y, uint8_t inkByte, uint32_t reference);
  // Marks with 0x80 a ring of about two pixels around the cells of 255 of a width x height mask.
  static void GrowFillMask(uint8_t* mask, int32_t width, int32_t height);
  // Every ring cell (0x80) of the mask over ink that is not opaque takes `inkByte` made opaque (0 stays
  // 0) and its change mark.
  void PaintFillHalo(const uint8_t* mask, int32_t width, int32_t height, uint8_t inkByte);
  // The colour seen at ink pixel (x, y): the ink over the board image's pixel there; 0 outside the map.
  uint32_t InkColorAt(int32_t x, int32_t y) const;
  // Two ARGB colours count as the same for the bucket.
  static bool IsSimilarColor(uint32_t a, uint32_t b);

  // --- Tool feedback: the pop-up buttons (Feedback.cpp) ---
  // Shows the pop-up buttons of `kind` above client point (x, y), when the board settings show that
  // kind (6 and 8 part pop-up buttons, the others tool pop-up buttons); kinds 2, 3, 6 and 9 keep the
  // ink's change area for their undo.
  virtual void StartFeedback(int32_t kind, int32_t x, int32_t y);
  // Removes the pop-up buttons; nothing when none show.
  virtual void ClearFeedback();
  // The point lies on a shown pop-up button or on the open input pad; never in the player.
  virtual bool IsPointOnOverlay(int32_t x, int32_t y);
  // After a click on `part` (or none): the part pop-up buttons when it is the selected part or inside
  // it, else the tool pop-up buttons of the current tool; nothing while pop-up buttons or the pad show.
  void ShowClickFeedback(TObj* part, int32_t x, int32_t y) override;
  // --- The engine's other share, as far as the pointer handlers call it (Krexeshare.cpp) ---
  // Tests record these; the issues of the board commands, overlays, pad and panels carry them out.
  // Chooses cursor and tool hint for the pointer position (`force`: even without a cursor choice); true
  // when a cursor was chosen.
  virtual bool UpdateCursorAndHint(bool force, TObj* part);
  virtual void UpdateZoomBackground();
  void FinishTransformDrag(int32_t flag) override;
  // --- Run-mode pointer ---
  bool TwoFingerPinch() override { return Settings.TwoFingerPinch(); }
  void RestoreViewRect(bool wholePage, const TRect& rect) override;
  // A recording part on the board page container at the pointer's client point (x, y), kept inside the
  // board.
  virtual void PlaceRecordingPart(int32_t x, int32_t y);
  virtual void EditPart(TObj* part);
  // The option panel of the current tool (Toolpanel.cpp); `tool` is the tool the re-click was posted for.
  virtual void ShowToolPanel(int32_t tool);
  // The pen and eraser panels, and what their choices do; the board as the eraser panel sees it.
  void ShowEraserPanel();
  void ShowPenPanel();
  EraseSituation CurrentEraseSituation();
  // The scissors' panel of conversions and captures, and what its choice does.
  void ShowCutActionsPanel();
  virtual void ApplyToolGrid();
  // --- The other share, as far as the release calls it ---
  // Drops tool-bar button `id` on the board as a push-button part at client point (x, y).
  virtual void CreateBoardButton(uint8_t id, int32_t x, int32_t y);
  // --- Update pass and pointer watch ---
  // The pointer watch's check whether the bar shows or hides itself.
  virtual void CheckToolbarAutoShow();
  // --- The other share, as far as the board commands call it ---
  virtual void OpenTextEditor();
  virtual void ShowAnimationEditor();
  // Paste from the clipboard; `param` is set when a menu asked.
  virtual void PasteFromClipboard(void* param);
  // The part-menu change `item` names (layer order, applying scale or rotation, ...) on `part`.
  virtual void ChangePartByMenu(const TMenuItem* item, TObj& part);
  virtual void ShowResizeDialog(TObj& part);
  // The pop-up panel `TKRExePanel3F`, made once, reset and shown modally as the new-board panel.
  virtual void ShowNewBoardPanel();
  virtual void ApplyMagnification(const TMenuItem* item);
  virtual void ShowConnectorEditor(TObj& part);
  // `CutWithScissors` (mode 0 lasso, 1 rectangle); false when nothing was cut.
  virtual bool CutWithScissors(int32_t mode, bool removeSources, bool buildHidePart);
  // The pen-stroke cut's fallback: the stroke put back into the ink and its rectangle, widened by the pen,
  // cut as a rectangle.
  virtual void CutAroundPenStroke();
  // A hook the pointer handlers call before posting a lasso cut; it has nothing to clear.
  void ClearCutPreview();
  // The desktop under the cut on a see-through board: `maskBox` in ink pixels, `canvasBox` the new
  // picture's box in image pixels; `transform` takes the canvas-to-capture matrix. None where the page is
  // not see-through, holds a captured background, or the screen cannot be read.
  std::unique_ptr<TImg> CaptureScreenUnderCut(const TRect& maskBox, const TRect& canvasBox,
                                              double transform[6]);
  // --- The scissors' straight line (Cutsplit.cpp) ---
  // Splits the movable parts of the page that the drawn line crosses into a picture part per side, or
  // when it crosses none the page content of `document` (the shown board root); consumes the cut outline.
  // True when a part was crossed, and when there was no line to split by (no outline, one of another
  // size, or splitting switched off in the settings).
  virtual bool SplitPartsAlongLine(TObj& document);
  // The page content split into two grouped picture parts by the line; `mask` stays the caller's.
  bool SplitPageAlongLine(TObj& root, const uint8_t* mask);
  // The drawn line in board units from the board's centre, y downward, within 5 degrees of an axis
  // snapped onto it; side A is the side (-s, c) points to, the line itself included.
  struct SplitLine {
    double x0, y0, x1, y1, s, c;
    bool SideA(double x, double y) const { return -s * (x - x0) + c * (y - y0) >= 0; }
  };
  static SplitLine MakeSplitLine(double x0, double y0, double x1, double y1);
  // The line from the press to the release point through the board window's view.
  SplitLine ViewSplitLine() const;
  // Replaces one crossed part, recorded at z position `z` before any split, by its two sides; `shift`
  // counts the placements the earlier splits added.
  void SplitPart(TObj& part, int32_t z, const SplitLine& line, TObj*& first, int32_t& shift);
  // --- Hide parts of the hide and transparent pens (Hidepart.cpp) ---
  // Gives the cut's new picture `part` a cover page in front of the cut picture, which a click takes
  // away. `mask` (maskWidth x maskHeight, may be none): the cut's region; mx, my: mask pixels per picture
  // pixel; `box`: the part's picture rectangle; sx, sy: picture pixels per board unit; `backgroundMode`:
  // the cut found neither ink nor movable parts. Returns the part.
  TObj& MakeHidePart(TObj& part, const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, double mx,
                     double my, const TRect& box, double sx, double sy, bool backgroundMode);
  // The next page of the board, or a new page after the last one (the camera's held picture released
  // first when the page shows it). The page operations are in Pageops.cpp.
  virtual void NextPage();
  // Moves the board's current page one step (`target` negative) or to `target`.
  virtual void MovePages(bool forward, int32_t target);
  // The page-edit dialog: moves, shuffles, deletes or saves a range of pages.
  virtual void EditPages();
  // The context menu's page items, on the menu's target part.
  void ZeroPageMItemClick();
  void PrvPageMItemClick();
  void NextPageMItemClick();
  // Copies the selected part or the current page to the clipboard, cutting it when `item` is the cut item.
  virtual void CopyToClipboard(const TMenuItem* item);
  virtual void TypeCharacter(intptr_t styleWord);
  // Places a captured picture on the container's next page, appending one after the last.
  virtual void InsertCapturedImageAsPage(TObj* image, TObj* container);
  // Pops the board's context menu `KRPopupMenu` up at the screen point.
  virtual void PopupBoardMenu(int32_t x, int32_t y);
  // --- Board context menu (Krpopupmenu.cpp) ---
  // `KRPopupMenu`, made on first use.
  TMenuItem& PopupMenu();
  // Adapts the menu to its target part before it opens; nothing in the player.
  void KRPopupMenuPopup();
  // The part the menu and the colour dialog act on: the run's active part, else the last selected part,
  // else the board page container; a part outside the board gives the container.
  TObj* MenuTargetPart();
  // The menu items' handlers that act at once (the others post their board commands).
  void PageMItemClick(const TMenuItem& item);
  void ToolBtnClickMItemClick(const TMenuItem& item);
  // Posts command 26 with the item for the run's active part (27 for the size item).
  void ChangeMItemClick(const TMenuItem& item);
  // Posts command 35 for the run's active part, else the board page container.
  void ConnectorEditMItemClick();
  void ToolBtnMItemClick();
  void HelpMItemClick();
  void PageDialogMItemClick();
  // Command 0: the board dialog, then the window and page modes it left pending.
  virtual void RunBoardDialog();
  // Command 5: the colour dialog for the menu's target part, when its kind has colours to edit.
  virtual void ShowColorEditor();
  // The colour dialog can edit `part`.
  bool CanEditColors(const TObj& part) const;
  // --- Clipboard menu items (Clipboard.cpp) ---
  // The cut item `CutMItem` and the copy item `CopyMItem`: board command 48 cuts or copies later;
  // nothing in the player.
  void CopyMItemClick(const TMenuItem* item);
  // The paste item: board command 25 pastes later, as a menu paste; nothing in the player.
  void PasteMItemClick(const TMenuItem* item);
  // --- The part panel in drop mode (dropped files, panel actions) ---
  // The part panel is showing.
  virtual bool DropPanelShowing();
  // Shows the part panel modally in drop mode (`ShowModalTracked`) and fills the request's answers.
  virtual void ShowDropPanel(DropPanelRequest& request);

  // --- WhiteboardServices ---
  int32_t BoardTool() override { return Tool; }
  TObj* SelectedPart() override { return Selected; }
  void SetSelectedPart(TObj* part) override { Selected = part; }
  void FreeDrawDataCaches(bool discard) override { ink.FreeDrawDataCaches(discard); }
  void LoadPageInk() override;
  void ClearInkChanged() override {
    ink.InkEverChanged = false;
    unsavedChange_ = false;
  }
  void NoteUnsavedChange() override { unsavedChange_ = true; }
  bool HasUnsavedChanges() override { return unsavedChange_ || ink.InkEverChanged || ink.InkDirty; }
  TObj* CurrentDocument() override;
  void SaveAllInk() override { ink.SaveAllInk(); }
  void WriteSettings(TPFile* container) override;
  bool ShowsHiddenPartsOnGrid() override { return Settings.GridDisplay && Settings.GridShown; }
  TObj* PageContainer() override { return Container; }
  void TakePageSize(int32_t width, int32_t height) override;
  void ResetZoom() override;
  TObj* FindTextTemplate(TObj& container) override { return FindTextTemplate(&container); }
  bool EngineExists() override { return true; }
  bool RenderingForSelf() override { return RenderingSelf; }
  const TImg* DesktopImage() override { return Desktop.get(); }
  const TImg* BoardImage() override { return Board.get(); }
  void DrawInkToImage(TImg& target, int32_t page) override { ink.DrawInkToImage(target, page); }
  void DrawObjectInk(TObj& root, TImg& target, int32_t page) override {
    ink.DrawObjectInk(&root, &target, page);
  }
  void DrawRootInkToImage(TObj& root, TImg& target, int32_t page) override {
    ink.DrawRootInkToImage(root, target, page);
  }
  // --- Run engine: playback ---
  void FreeObjectInk() override { ink.DrawObjectInk(nullptr, nullptr, 0); }
  void DrawInkToPlacedImage(TImg& target) override { ink.DrawInkToPlacedImage(target); }
  bool HighResInk() override { return Settings.HighResInk; }
  int32_t EraserButtonAction() override { return Settings.EraserButtonAction; }
  bool ShowsButtonsPressedLonger() override { return Settings.ButtonHoldOff == 0; }
  // --- The on-board input pad (Inputpad.cpp) ---
  // Opens the pad for a table part (`key` -1 the numeric pad, -2 the kana pad) or draws key `key` pressed
  // and the last one released; then places the pad on a full redraw. The text key `key` types; empty
  // when it opens the pad and for an index that is no key. A pad open for another part closes first, and
  // the numeric pad opens for the new part.
  std::string InputPadText(TObj& part, int32_t key) override;
  // A press at client (x, y) on the pad types its key into the table's current cell; nothing in the
  // player, or when the pad has no part.
  virtual void InputPadPress(int32_t x, int32_t y);
  // The last pressed key is drawn released; the pad stays open. Nothing in the player.
  virtual void InputPadRelease();
  // Ends the pad and the table's cell selection and repaints its area; nothing in the player.
  virtual void CloseInputPad();
  // A press at client (x, y) on `part` (or none) outside the pad closes it, unless `part` is a table
  // whose first layer is a table taking input (it then takes the pad over).
  void ClosePadOnOutsidePress(TObj* part, int32_t x, int32_t y);
  // --- Recording sessions: the settings' boxes and folder, the part panel's recording-end mode
  // (Krexepanel3show.cpp) ---
  RecordingSessionSettings SessionSettings() override;
  bool ShowRecordingEndPanel(const std::string& title, RecordingEndChoice& choice) override;
  // --- Record editor ---
  int32_t BoardFontSize() override { return Settings.FontSizeIndex; }
  uint8_t PenKind(int32_t tool) override;
  int32_t PenWidthIndex(int32_t tool) override;
  int32_t PenFlags(int32_t tool) override;
  int32_t GetEraserSize() override;
  bool PenUsesAltMode() override;
  void InvalidateInkChanges() override;
  void InvalidateRect(const TRect& rect) override {
    InvalidateRect(rect.left, rect.top, rect.right, rect.bottom);
  }
  void SetBoardBackColor(uint32_t colour) override { Settings.BoardBackColor = colour; }
  TKRDrawDataCache* GetDrawDataCache(int32_t page) override { return ink.GetDrawDataCache(page); }
  uint8_t* GetObjectInkMap(TObj& root, int32_t width, int32_t height, int32_t page) override;
  std::pair<int32_t, int32_t> PageSize() override;
  TRect RequestedView() override;
  void RequestView(const TRect& rect, TObj* part) override;
  TRect ViewToImageRect(const TRect& rect) override {
    return ViewToImageRect(rect.left, rect.top, rect.right, rect.bottom, false);
  }
  void RemotePointerEvent(int32_t, double value) override { ApplyRemotePointerEvent(value); }
  bool SilenceScriptErrors() override { return Settings.SilenceScriptErrors; }
  bool IgnoreDivisionByZero() override { return !Settings.ReportDivisionByZero; }
  InkLayer* Ink() override { return &ink; }
  bool GetViewRects(TRect& view, TRect& viewImage) override;
  void FreeMagnifiedView() override;
  void BoardPageChanged() override;
  void SetUndoRedoState(bool undo, bool redo) override;
  bool PageKeysDisabled() override { return Settings.PageKeysDisabled(); }
  // --- Value parts ---
  bool AddsConnectorOnCalc() override { return Settings.AddsTableConnectors(); }

  // ===================== State =====================
  // --- Board settings and settings files (Settingsfile.cpp) ---
  // The settings of `container`'s document: its entry "KRExeConfig.dat", made from the current settings
  // file when the document has none (the player only reads it); then the start tool.
  void LoadBoardSettings(TObj* container);
  // One record from the stream's position (left after it); with none, the current board's entry.
  void ReadSettings(TVFile& stream);
  void ReadSettings();
  // One record at the stream's position; the current board's entry is rewritten whole, with the view.
  void WriteSettings(TVFile& stream);
  // The standard defaults of `preset` (-1 built in, 0..2 the presets, which become the current settings
  // file); with `withBoardSize` the board size, background, size choice, monitor and window too.
  void ResetSettings(bool withBoardSize, int32_t preset);
  // Stores a view rectangle (none: the current one) as 16.16 fractions of the board image; returns them.
  TRect StoreViewFractions(const TRect* rect);
  // Writes a `.krs` file ("", "*", "*2": the presets) with an empty window rectangle, owner-only when it
  // carries a password, and with `withShortcut` a desktop shortcut to it; false when it was not written
  // (the stream layer's error shown). The path becomes the current settings file.
  bool SaveSettingsFile(const std::string& path, bool withShortcut);
  // Reads a `.krs` file (empty or missing: the standard preset); without `full` the board size,
  // background, size choice, monitor and window stay. False, settings and current path unchanged, for a
  // file that is no settings file.
  bool LoadSettingsFile(const std::string& path, bool full);
  // The start mode byte inside a settings file (0 for any other file), and its rewrite in place (false
  // when the file is no settings file or cannot be written). The current path stays.
  uint8_t ReadStartModeFromFile(const std::string& path);
  bool WriteStartModeToFile(const std::string& path, uint8_t mode);
  // Copies the settings into the document's container header and the board window's flags; reloads the
  // ink when its map no longer has the board size.
  void ApplySettingsToDocument();
  // The other way: a document with options of its own sets the page keys, the error display, the
  // password setting and the hint level from its container's first and third option words.
  void TakeDocumentOptions(uint32_t flags, uint32_t settings);
  // The board area of the window, which a reset with board size takes.
  std::pair<int32_t, int32_t> BoardArea();
  // The template text part of the settings, made when missing: "TEXT" at size 50 on a grey editing
  // background, without effect.
  TObj& TextTemplatePart();
  // A new template text part replaces the held one; the settings keep the old one's streams.
  void ResetTextTemplate();
  // The template streams a record carried replace the template part's and it reloads them; then the
  // settings hold the part's streams.
  void TakeTemplateStreams();
  // The settings take the template part's text-data and effect streams, for writing.
  void KeepTemplateStreams();
  void TakeEntryFromPreset(TObj& root, TVFile& entry);
  BoardSettings Settings;
  std::string SettingsFilePath;  // the current settings file; empty: the standard preset
  bool SettingsDirty = false;

  // --- Tool icons and faces ---
  std::vector<std::unique_ptr<TImg>> ToolIcons;  // 45, 50 x 50
  std::unique_ptr<uint8_t[]> IconAtlas;          // kIconAtlasBytes; the first 45000 the decoded atlas
  std::array<std::array<std::unique_ptr<TImg>, 2>, kMaxButtons> ButtonFaces;  // normal, pressed
  std::array<std::string, kMaxButtons> ButtonCaptions;
  std::array<FaceTransform, kMaxButtons> ButtonTransforms{};
  std::array<FaceTransform, kMaxButtons> ButtonTransforms2{};
  std::array<int32_t, kMaxButtons> ButtonStates{};
  std::array<TRect, kMaxButtons> ButtonRects{};
  std::array<TRect, kMaxButtons> ButtonRects2{};
  bool FacesStale = false;
  bool UndoAvailable = false;
  bool RedoAvailable = false;
  int32_t NextPageButtonState = 0;
  bool RunIndicator = false;
  bool ToolbarShown = false;
  int32_t LastZoomedState = -1;  // the magnifier face's last zoomed state, -1 forgotten

  // --- Board, view and repaint ---
  TObj* Container = nullptr;    // `PageContainer`
  std::unique_ptr<TImg> Board;  // `BoardImage`
  int32_t BoardWidth = 0;
  int32_t BoardHeight = 0;
  TRect ViewRect;
  int32_t PaintDepth = 0;
  bool DirtyPending = false;
  TRect DirtyRect;
  bool ZoomBackValid = false;
  TRect ZoomBackRect;
  std::unique_ptr<TImg> ZoomBackImage;
  bool ResizePending = false;
  std::unique_ptr<TImg> Desktop;  // `DesktopImage`
  bool RenderingSelf = false;     // `RenderingForSelf`
  // The presentation file that the page display over a presentation opens next; "*" keeps the page
  // from being matched.
  std::string PresentationFile;
  uint32_t ScissorsFrameColor = 0;
  TRect RequestedViewRect;
  bool ViewRequested = false;
  TObj* Selected = nullptr;
  // The part the pointer tool moves or sizes: the engine draws it, the board repaint leaves it out.
  TObj* MovingPart = nullptr;

  // --- Ink layer ---
  InkLayer ink;

  // --- Tools and pens ---
  uint8_t Tool = 5;  // `BoardTool`
  uint8_t LastTool = 5;
  uint8_t LastPen = 6;
  uint8_t PressedButton = 5;
  uint8_t NextPenCandidate = 6;
  TObj* HeldFigure = nullptr;
  uint32_t StrokeColor = 0;

  // --- Pointer and gesture state ---
  int32_t GestureState = 0;
  int32_t PointerButtons = 0;
  int32_t PointerX = 0, PointerY = 0, PressX = 0, PressY = 0, ReleaseX = 0, ReleaseY = 0;
  int32_t StrokeLastX = 0, StrokeLastY = 0;
  TObj* PartUnderPointer = nullptr;
  TObj* PartAtPress = nullptr;
  TRect ViewRectAtPress;
  int32_t SwipeState = 0;
  int32_t SwipeMinDX = 0, SwipeMaxDX = 0, SwipeMinDY = 0, SwipeMaxDY = 0, SwipeStartX = 0, SwipeStartY = 0;
  bool MovedPastTap = false;
  bool MovedPastSlide = false;
  uint32_t PressTick = 0;
  double PagePosAtPress = 0;
  double PagePosDragged = 0;
  int32_t PageDragDirection = -1;
  int32_t ScrubBasePage = -1;
  int32_t ScrubPage = 0;
  int32_t PressureMode = 1;
  bool HoverOnPart = false;
  bool HoverOnInk = false;
  int32_t InputPadMode = 0;  // 0 no pad, 3 the numeric pad, 4 the kana pad
  TRect InputPadRect;
  std::unique_ptr<TImg> InputPadImage;
  // --- The on-board input pad (Inputpad.cpp) ---
  TObj* PadPart = nullptr;                      // the table typed into; none after a hand-over found none
  int32_t PadCellColumn = -1, PadCellRow = -1;  // the table's current cell when the pad opened
  int32_t PadKey = -1;                          // the key pressed last (drawn pressed), -1 none
  std::unique_ptr<TImg> PageDragImage;

  // --- Action-button overlay ---
  uint8_t FeedbackKind = 0;
  int32_t FeedbackButtonCount = 0;
  int32_t FeedbackHit = -1;
  int32_t FeedbackX = 0, FeedbackY = 0;
  bool FeedbackData = false;
  std::array<TRect, 9> FeedbackButtonRects{};
  TRect FeedbackRect;    // the buttons and the anchor grown by 25 sx: a hover leaving it ends the buttons
  TRect FeedbackBounds;  // the union of the buttons

  // --- Part carried across a page change ---
  TObj* CarriedPart = nullptr;
  double CarriedAlpha = 0, CarriedX = 0, CarriedY = 0, CarriedScaleX = 0, CarriedScaleY = 0;
  double CarriedAngle = 0, CarriedPagePos = 0;

  // --- Button commands ---
  int32_t PendingWindowMode = -1;
  int32_t PendingPageMode = -1;
  PartEditPanelState PartEditPanel;

  // --- Pen mode: press and drag ---
  int32_t CursorAtPress = 0;  // the board window's cursor (ShellServices::BoardCursor) at the press

  // --- Pen mode: strokes, figures, drags (pointer handlers) ---
  uint8_t StrokeOneWay = 0;
  int32_t HeldFigureClicks = 0;
  int32_t FigureStartX = 0, FigureStartY = 0;
  uint8_t EraserReclickUndo = 0;
  uint8_t ReclickWhileZoomed = 0;
  uint8_t KeyPressActive = 0;  // a function key holds a bar button down: keys and re-clicks wait
  std::vector<int32_t> StrokePoints, StrokePointsPrev;  // x0, y0, x1, y1, ... window pixels
  TRect InkNoticeRect;
  uint32_t InkNoticeStep = 0;
  TObj* DragCopyPart = nullptr;
  TObj* DragCopySource = nullptr;
  bool DragCopyReplaced = false;
  int32_t LineInk = 0;    // the script's ink line: ink byte, negative erases
  int32_t LineWidth = 1;  // width in map pixels
  // --- Pen mode: conversions ---
  TRect StraightLineRect;  // the end points of the last stroke found straight (not ordered)

  // --- Pen mode: the bucket's fill (Bucketfill.cpp) ---
  InkBuffer CutWorkBuffer;  // the fill mask, map size
  TRect FillBox;            // ink pixels painted by the last fill

  // --- Other state ---
  int32_t TableEditorWidth = 400;
  int32_t TableEditorHeight = 300;
  TObj* LastNewPart = nullptr;
  // --- Board commands ---
  TObj* MenuTarget = nullptr;  // the part the context menu acts on
  bool BoardMenuOpen = false;  // `KRPopupMenu` is marked open (its tag); the mouse-enter clears it
  std::unique_ptr<TMenuItem> KRPopupMenu;
  TObj* PendingPastedPart = nullptr;  // made by a paste and not yet inserted
  TRect ReportedBoardRect;            // the board image's rectangle last reported to the edit hub
  // --- Bar and zoom (Toolbarshow.cpp, Zoom.cpp) ---
  uint32_t ToolbarShowTick = 0;    // the bar was last shown, or the pointer last stood in its zone
  uint32_t FeedbackStartTick = 0;  // the running tool feedback started
  // `ZoomBackValid` marks a zoom animation pending towards `ZoomBackRect`; it starts from this one.
  TRect ZoomStartRect;
  bool ScreenBehindCaptured = false;
  // --- Pointer input routing (shell/Pointerrouting.cpp) ---
  uint8_t DragSuppress = 0;         // set: arrow drags of nothing reach the engine even at the window edge
  bool SelectAfterGesture = false;  // a release ending gestures 14..18 may select the part under it
  std::string HintText;             // the engine's hint for the pointer's place; empty when none
  // Buttons, gesture and cut mask back to rest.
  void ResetGesture();

  // The first part on the container's current page with the captured background's layer mode, or none;
  // the camera client asks it before it marks the board changed.
  TObj* CapturedBackgroundPart() const;

 private:
  // A change by the user, undo or a peer since the board started or was last saved.
  bool unsavedChange_ = false;

  // The view is zoomed: `ViewRect` differs from the board image's rectangle.
  bool IsZoomed() const;

  // --- Tool feedback (Feedback.cpp) ---
  // The number of buttons of a kind, 0 for a kind that does not exist.
  int32_t FeedbackButtonsOf(int32_t kind) const;
  // A layered board shows its current page as a transparent desktop page: the tool kinds get 2 buttons.
  bool ShowsTwoToolButtons() const;
  // The row of `count` buttons above (x, y), moved down and aside near the top and kept in the view.
  void PlaceFeedbackButtons(int32_t kind, int32_t count, int32_t x, int32_t y);

  // --- Pen mode: release (Pointerup.cpp, Buttonrelease.cpp) ---
  // What the release steps share.
  struct PointerRelease {
    int32_t x = 0, y = 0;
    int32_t held = 0;            // the gesture's buttons
    uint32_t tick = 0;           // the release tick
    int64_t d2 = 0;              // squared distance from the press
    int64_t diag2 = 0;           // squared diagonal of `StrokeBounds`
    bool closed = false;         // ends near its start, as a loop
    uint8_t openOverlay = 0;     // the overlay kind open when the release came
    int32_t overlayHit = -1;     // the overlay button under the release
    uint8_t button = kNoButton;  // the tool-bar button released (an id release: its id)
    bool taken = false;          // an overlay or tool-bar button took the release
    bool result = false;
  };
  // The overlay button under a client point, -1 when none.
  int32_t OverlayButtonAt(int32_t x, int32_t y) const;
  // A client point in ink pixels of the map (nearest).
  std::pair<int32_t, int32_t> WindowToInk(int32_t x, int32_t y) const;
  // A box of ink pixels as a repaint rectangle in client pixels, grown by 2.
  TRect InkBoxToClient(const TRect& box) const;
  // The scissors' or bucket's outline runs along the line from the press to the release.
  bool IsOutlineStraight(const PointerRelease& r) const;
  void SendInkNotice();
  // Page playback of the container stops and it settles on the whole page below its position.
  void StopOnWholePage(TObj& container);
  bool RightButtonRelease(PointerRelease& r);
  void MagnifierRelease();
  void ScissorsRelease(PointerRelease& r);
  void BucketRelease(PointerRelease& r);
  void BucketTapFill(PointerRelease& r);
  void PenRelease(PointerRelease& r);
  // Turns, sizes and connects a finished figure; false when it had no elements to keep.
  void CompleteFigure(TObj& figure);
  bool FigurePenRelease(PointerRelease& r);
  bool PolygonRelease(PointerRelease& r);
  void FinishDragCopy();
  // Buttonrelease.cpp
  bool CommandButtonRelease(PointerRelease& r);
  void OverlayRelease(PointerRelease& r);
  void OverlayPartAction(int32_t button, TObj& part);
  void DialogOrRecordRelease(PointerRelease& r);
  void ToolbarButtonRelease(PointerRelease& r);
  void RefreshPressedLooks();
  void ReclickRelease(PointerRelease& r);
  void EndRelease();

  // --- datamodule: page changes and resizing (Krexe.cpp) ---
  // Carries the run's active part onto the container's current page (see PageChanged).
  void CarryActivePart(TObj& container);
  // A box of ink pixels as window pixels.
  TRect InkBoxToWindow(TRect box) const;
  // A new board image of width x height with the ink, snapshot, view and tool bar following it.
  void ResizeBoard(int32_t width, int32_t height);
  // --- Compositor layers (Compose.cpp, Composeink.cpp, Composegrid.cpp, Composeoverlay.cpp) ---
  // Where window pixel (x, y) reads the ink map at this paint: x * stepX / 32768 + offsetX (likewise y).
  struct InkSampling {
    int64_t stepX = 32768;
    int64_t stepY = 32768;
    int64_t offsetX = 0;
    int64_t offsetY = 0;
    bool scaled = false;  // the ink map is not read 1:1
  };
  InkSampling GetInkSampling() const;
  // The board image and the page dragged beside it, shifted by the drag; false when no slide shows.
  bool DrawPageSlide(TImg& out) const;
  // The board image's pixels of the output's rectangle with the active ink map over them, row by row,
  // the grid lines over each row when `grid` is given and the faces over each band of rows when
  // `faces`.
  void DrawBoardAndInk(TImg& out, const InkSampling& s, const GridLines* grid, bool faces) const;
  // The scissors' or magnifier's outline over the output, sampled nearest.
  void ComposeToolOutline(TImg& out, const InkSampling& s) const;
  // What the part layers draw at this paint: frames and parts between the ink and the grid.
  struct PartLayers {
    TObj* captured = nullptr;  // the captured background, framed
    TObj* held = nullptr;      // the held figure
    const std::vector<DisplayItem>* toolParts = nullptr;
    bool scissorsFrames = false;  // a frame around every part of the page
    TObj* active = nullptr;       // the run's active part, framed with its children
    bool Empty() const { return !captured && !held && !toolParts && !scissorsFrames && !active; }
  };
  PartLayers PartLayersOf(bool sliding);
  // The part layers drawn in part coordinates (the output placed at the scroll offset).
  void DrawPartLayers(TImg& out, const PartLayers& layers);
  // The grid group shown at this paint (kGridDrawing or kGridNormal), or -1 for none.
  int32_t ShownGridGroup();
  // Connector marks are drawn with the grid of `group` and some part of the page has a connector.
  bool ShowsConnectorMarks(int32_t group) const;
  // The connector marks of the page's parts, drawn before the grid lines.
  void DrawConnectorMarks(TImg& out);
  // The grid lines of `group` over the rectangle, or null when no lines show.
  std::unique_ptr<GridLines> MakeGridLines(const TRect& rect, int32_t group) const;
  // The tool-bar faces at `ToolbarAlpha`, on the rows of `band` of the output.
  void DrawFaces(TImg& out, const TRect& band) const;
  // The action buttons of `FeedbackKind`.
  void DrawFeedback(TImg& out);
  // The content of action button i of the current overlay into a 50 x 50 image.
  void DrawFeedbackContent(TImg& image, int32_t i);
  // The current face of button `id` (pressed or not) into the image; nothing when it has none.
  void DrawFaceOf(TImg& image, uint8_t id);
  // The part's layer mode: 1..5 in front, above 5 the page background (7 a captured background).
  static int32_t LayerMode(const TObj& part);
  // The output of the last paint, kept for the next paint of the same size.
  std::unique_ptr<TImg> ComposeOutput;
};

// --- Tool bar icons (Iconatlas.cpp) ---
// Decodes icon-atlas code (8 header bytes, then ink run code) into the kAtlasWidth x kAtlasHeight bytes of
// `atlas`, which must be zero-filled: the header's size is not read, code that ends early leaves the rest
// empty and a run past the end is cut there.
void DecodeIconAtlasCode(std::span<const uint8_t> code, uint8_t* atlas);
// A 50 x 50 tool icon from PNG bytes, transparent wherever the colour equals its top-left pixel's;
// transparent throughout when the bytes are no 50 x 50 PNG. Null only when memory runs out.
std::unique_ptr<TImg> DecodeToolIcon(std::span<const uint8_t> png);

// --- Ink layers as "$DrawImage" parts and back (Inkconvert.cpp) ---
// Turns the ink of every page (`page` -1) or of the source's current page into "$DrawImage" picture parts
// of `target` (none: the source); with the source as its own target its ink streams are emptied. Nothing
// unless the source is a document root. The last part made, or none.
TObj* DrawDataToImageParts(TObj& source, TObj* target, int32_t page);
// Writes the first "$DrawImage" part of each source page firstPage..lastPage, rendered at the target's
// size, as the ink of target page p - firstPage + targetFirstPage; the parts stay.
void CopyDrawImagesToDrawData(TObj& source, TObj& target, int32_t firstPage, int32_t lastPage,
                              int32_t targetFirstPage);
// Renders the "$DrawImage" parts of each page of the container at the target's size, removes them and
// writes them as that page's ink of the target; pages without such parts keep their ink.
void MergeDrawImagesIntoDrawData(TObj& container, TObj& target);

// The part is placed on more than one page of its parent (Composeoverlay.cpp).
bool IsOnSeveralPages(TObj& part);

// The process's engine, or none before it is made (and in the lower subsystems' tests).
TKRExeDM* ExeDM();
void InstallExeDM(TKRExeDM* engine);

}  // namespace quillory
