// Recording fakes of the services that the lower subsystems call upwards: the shell, run engine and
// dialogs (also used by the common helpers), the edit event hub, the script language, the whiteboard
// engine, the network, the page list window and the renderer. Each fake writes what it was asked into a
// call log, in order: its own, or one it shares with the others so that a test sees the whole sequence
// across services. The shell, run and dialogs fakes install themselves for their life; RecordingServices
// installs a full set sharing one log.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "parts/Services.h"
#include "platform/Serviceslot.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingDocfilesServices.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

std::string NameOf(const TObj* part);

std::string Num(double v);

// The old value of an edit notice as text.
std::string OldValueText(const OldValue& old);

struct CallLog {
  std::vector<std::string> calls;
  void Add(std::string call);
  // The calls that start with one of `prefixes`, in order.
  std::vector<std::string> Starting(std::initializer_list<const char*> prefixes) const;
  void Clear();
};

// A board window the test describes; monitors come from the user-interface host as with no shell.
class RecordingShell final : public NullShellServices {
 public:
  RecordingShell();
  explicit RecordingShell(std::vector<std::string>& log);
  ~RecordingShell() override;

  int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) override;
  platform::WindowId FrontWindow() override;
  void SetFrontWindow(platform::WindowId window) override;
  platform::WindowId BoardWindowHandle() override;
  platform::WindowId HintWindowHandle() override;
  // The board window's link id: `boardWindow` too.
  uint32_t ClipWindowId() override { return static_cast<uint32_t>(boardWindow); }
  bool IsMainFormDisabled() override;
  bool IsMainFormMinimised() override;
  void EnableMainForm() override;
  void ShowBoardWindow() override;
  std::string GetDocumentsFolder() override;
  std::string TempFolder() override;
  void RequestBoardUpdate() override;
  void InvalidateBoard() override;
  TObj* DocumentRoot() override;
  void ForgetPart(TObj& part, int32_t page, TObj* sender) override;
  std::string DataFolder() override;
  std::string ProgramFolder() override;
  void FormResize() override;
  void UpdateViewTransform() override;
  // --- Ink clearing ---
  void CaptureTransparentBackground(TObj& container) override;
  // Figure parts: the hit test as "hit-test:<x>,<y>", answering `hitPart`.
  TObj* HitTest(double x, double y) override;
  // Pen and paint icons: the share icons a test installs.
  const TImg* ShareIcon(int32_t index) override;
  // Part references: "post-command:<code>:<part>:<text>".
  void PostCommandText(int32_t code, TObj* part, const std::string& text) override;
  // Logs "shell-post:<code>:<part>:<parameter>".
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override;

  platform::WindowId frontWindow = 0;
  platform::WindowId boardWindow = 0;
  platform::WindowId hintWindow = 0;
  bool mainFormDisabled = false;
  bool minimised = false;
  std::optional<platform::Rect> boardWorkArea;  // when set, the work area of monitor -1
  std::string documentsFolder;
  TObj* documentRoot = nullptr;
  TObj* hitPart = nullptr;  // what HitTest answers
  // --- Cameras: the page-background camera, kept as the board window keeps it ---
  TObj* PageBackgroundCamera() override { return backgroundCamera.get(); }
  void SetPageBackgroundCamera(std::unique_ptr<TObj>& part) override { backgroundCamera = std::move(part); }
  std::unique_ptr<TObj> backgroundCamera;
  std::string dataFolder = "/data/Quillory/";
  std::string programFolder;  // empty: the running program's folder
  // Pen and paint icons.
  std::map<int32_t, const TImg*> shareIcons;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  NullShellServices fallback_;
  ShellServices* previous_;
};

class RecordingRun final : public NullRunServices {
 public:
  std::vector<std::string> opened;

 public:
  RecordingRun();
  explicit RecordingRun(std::vector<std::string>& log);
  ~RecordingRun() override;

  void AddLine(const std::string& line) override;
  bool FormExists() override;
  void FormActivate(platform::WindowId window) override;
  void SetPause(bool toggle) override;
  bool IsPaused() override;
  std::string ShellOpen(const std::string& command, const std::string& argument) override;
  // Each question as "<part path>|<item>|<arguments>", answered with `launchAllowed`.
  bool MayLaunch(TObj& part, const std::string& item, const std::string& arguments) override;
  std::vector<std::string> launchQuestions;
  bool launchAllowed = true;
  void ClearLaunchPermission() override { ++launchPermissionCleared; }
  int launchPermissionCleared = 0;
  void PartDeleted(TObj& part) override;
  // Keeps the part while `running`, as a run engine queues it for its next tick.
  void DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) override;
  bool IsQueuedForDeletion(const TObj& part) override;
  void HidePart(TObj& part) override;
  void PageChanged(TObj& container, int32_t oldPage) override;
  TObj* ActivePart() override;
  void SetActivePart(TObj* part) override;
  TObj* HeldPart() override;
  TObj* RunningRoot() override;
  void SetRunningRoot(TObj* root) override;
  void FreeRenderedPictureBelow(TObj& part) override;
  void FreeRenderedPictureOf(TObj& root) override;
  void QueueConnectorPrune(TObj& part) override;
  TObj* ConnectorDragPart() override;
  std::vector<TConnector*> SavedConnectorCopies() override;
  // Figure parts: the dragged connector as "dragged:<localX>,<localY>", or "dragged:none".
  void SetDraggedConnector(TConnector* connector) override;
  // --- Journal model: the run state the test sets ---
  bool IsRunning() override;
  RunPointer GetCurrentPointer() override;
  std::pair<double, double> GetPointerPos(TObj&) override;
  RunKey LastKey(int32_t which) override;
  int32_t StepCounter() override;
  double TimeValue() override;
  double DateValue() override;
  double SpeedValue() override;
  std::pair<int32_t, int32_t> PagePlayback(TObj&) override;
  // Part references: "insert-event-entry:<index>:<code>" and "purge-value:<owner>".
  void InsertEventEntry(int32_t index, int32_t code) override;
  void PurgeChangedValue(TValData& value) override;
  // --- Edit event hub ---
  void ShowPart(TObj& part) override;
  RunPointer pointer;
  std::pair<double, double> pointerPos{0, 0};
  RunKey keys[3];
  int32_t stepCounter = 0;
  double timeValue = 0;
  double dateValue = 0;
  double speedValue = 0;
  std::pair<int32_t, int32_t> pagePlayback{0, 0};
  // --- Script compiler: "error-part:<part>", "error-text:<text>", "make-room", "remove-event-entry:<n>" ---
  void SetErrorPart(TObj* part) override;
  std::string ErrorText() override;
  void SetErrorText(const std::string& text) override;
  void MakeRoomForError() override;
  void RemoveEventEntry(int32_t index) override;
  std::string errorText;
  // --- Script interpreter, variable access: the part `SetErrorPart` set; "key-consumed" ---
  TObj* ErrorPart() override;
  void SetKeyConsumed() override;
  TObj* errorPart = nullptr;

  std::vector<std::string> lines;
  std::vector<platform::WindowId> activated;
  bool formExists = false;
  bool paused = false;
  bool running = false;
  // Taken over by DeleteLater and freed by RecordingServices::DeleteQueued; a plain list so that tests
  // of lower subsystems, which link no part tree, can use this fake.
  std::vector<TObj*> queued;
  TObj* active = nullptr;
  TObj* held = nullptr;
  TObj* runningRoot = nullptr;
  TObj* connectorDragPart = nullptr;
  std::vector<TConnector*> savedConnectorCopies;
  // --- Journal data blocks ---
  void InitPartTreeForRun(TObj& part) override;
  void MarkPartShown(TObj& part) override;
  // --- Applying journal entries ---
  void ClickPart(TObj& part, int32_t mode, TObj* sender) override;
  void FireKeyDown(TObj& part, int32_t flag, const std::string& text) override;
  void FireKeyPress(TObj& part, int32_t flag, const std::string& text) override;
  void FireKeyUp(TObj& part, int32_t flag, const std::string& text) override;
  void GotoPage(TObj& part, double position) override;
  void StartPlay(TObj& part, int32_t loops, int32_t wait, TObj* sender) override;
  void StopPlay(TObj& part, TObj* sender) override;
  void SetSpeed(double percent, TObj* sender) override;
  std::vector<std::string> GetPartValueLines(TObj& part) override;
  void CancelPageTransition(TObj& part) override;
  bool OfflineRunActive() override;
  void SetExportView(const double view[4]) override;
  TRect ExportArea() override;
  std::map<const TObj*, std::vector<std::string>> valueLines;
  bool offline = false;
  TRect exportArea;
  // --- Interpreter: the trace switch the test sets ---
  bool TraceOn() override;
  bool traceOn = false;
  // --- Script control operations: "draw:<part>:<x>,<y>:<mode>:<caller>" ---
  void RegisterDraw(TObj& part, double x, double y, int32_t mode, TObj* caller) override;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  RunServices* previous_;
};

// An input dialog whose answer the test sets; its window is registered with the recording host.
class RecordingDialogs final : public NullDialogsServices {
 public:
  static constexpr platform::WindowId kDialog = 0x5001;

  RecordingDialogs();
  explicit RecordingDialogs(std::vector<std::string>& log);
  ~RecordingDialogs() override;

  platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                    const std::string& prompt) override;
  InputDlgResult GetInputDlgResult(platform::WindowId) override;
  void FreeInputDlg(platform::WindowId) override;
  void LoadText(TObj& part) override;
  // --- Script compiler: "error-trace:<text>" ---
  void PrintErrorTrace(TExecDM&, const std::string& text) override;

  std::string caption, prompt, initialText;
  std::optional<std::string> answerText;  // none: as cancelled, the initial text stays
  bool okPressed = false;
  int freed = 0;
  // --- Journal data blocks ---
  void HintEditUpdateDisplay() override;
  void AnimEditUpdateDisplay() override;
  // --- Interpreter: the part-information window the test opens; "caption:<text>" and
  // "watch:<name>:<flags hex>:<target>:<value's owner>:<height>" ---
  bool HintEditExists() override;
  void SetHintEditCaption(const std::string& text) override;
  bool HintEditHasWatchList() override;
  void ReportWatchedChange(TExecDM&, const std::string& name, int32_t flags, TObj* target, TValData* value,
                           int32_t height) override;
  bool hintEditExists = false;
  bool watchList = false;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  DialogsServices* previous_;
};

class RecordingJournal final : public NullJournalServices {
 public:
  explicit RecordingJournal(CallLog& log);
  // --- Part references: the document root of a recording in progress the test sets ---
  TObj* RecordingDocument() override;
  TObj* recordingDocument = nullptr;

  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue& old,
                             int32_t index) override;
  void NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText, TObj* sender, int32_t index,
                         const std::string& oldText) override;
  void NotifyRecorders(TObj& part, SysVarCode code) override;
  bool IsRecording() override;
  bool StopAllPlayers() override;
  TObj* UndoPart() override;
  void ForgetPart(TObj& part) override;
  void UndoForgetPart(TObj& part) override;
  void CutRecordingPage(TObj& part, int32_t goOn) override;
  void UndoRecordPartStructure(TObj& part, TObj* sender) override;
  void NetSendPartStructure(TObj& part, TObj* sender) override;
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) override;
  void UndoRecordPageList(TObj& container, int32_t a, int32_t b, TObj* sender) override;
  void NotifyPageListChanged(TObj& container, int32_t a, int32_t b, TObj* sender) override;
  void UndoRecordConnectors(TObj& part, TObj* sender) override;
  void NotifyConnectorsChanged(TObj& part, TObj* sender) override;
  void UndoRecordPartInfo(TObj& part, TObj* sender) override;
  void NetSendPartInfo(TObj& part, TObj* sender) override;
  bool recording = false;
  TObj* undoPart = nullptr;
  // --- Ink strokes and clearing ---
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj* origin, int32_t undo) override;
  void NotifyImageChanged(TObj& part, const TImg& newImage, int32_t page, TObj* origin,
                          const TImg& oldImage) override;
  void MarkUndoStep() override;
  void ClearUndoJournal() override;
  // --- Journal data blocks ---
  void NotifyPartRenamed(const std::string& oldName, TObj& part, TObj* sender) override;
  // --- Table parts: "table:<part>:<stream>" ---
  void NotifyTableDataChanged(TObj& part, const std::string& stream, TVFile* saved, TObj* sender) override;

 private:
  CallLog& log_;
};

class RecordingScript final : public NullScriptServices {
  static std::string CauseText(ExecCause cause);

 public:
  explicit RecordingScript(CallLog& log);
  // Event bindings made by BindAllEvents carry the event code as their entry, so the log reads
  // "event:<part>:<code>".
  void Execute(TObj& program, int32_t entry, TObj* source, SysVarCode event) override;
  void ClearCompileErrors(TObj& part, bool deep) override;
  void DetachPartFromVariables(TObj& part) override;
  void DetachPartTreeFromVariables(TObj& part) override;
  void RefreshReferencesToPart(TObj& part) override;
  void RefreshReferencesToPartTree(TObj& part) override;
  void CompilePartTree(TObj& part, bool run) override;
  void CompilePart(TObj& part, bool run) override;
  void RecompileDependants(TObj& part) override;
  void ClearVariableReferences(TObj& part) override;
  void ConvertOldSystemVariableNames(TObj& part) override;
  void ConvertOldOperators(TObj& part) override;
  void ConvertOldStringConcat(TObj& part, bool ask) override;
  bool ValueText(const TValData& value, std::string& text) override;
  // Texts of the variables a test made up; their pointers are never read through.
  std::vector<std::pair<const TValData*, std::string>> values;

  // Variables a test makes with NewValue: the board model only passes their pointers back here.
  struct FakeValue {
    std::string name;
    uint8_t flags = 0;
    bool statementWatcher = true;
    int32_t firstConnector = -1;
    ValueElements elements;
  };
  TValData* NewValue(const std::string& name, uint8_t flags,
                     ValueElements elements = ValueElements{0, {0}, {}});
  static FakeValue& Fake(const TValData& v);
  uint8_t ValueFlags(const TValData& v) override;
  bool HasStatementWatcher(const TValData& v) override;
  int32_t FirstConnectorIndex(const TValData& v) override;
  void SetFirstConnectorIndex(TValData& v, int32_t index) override;
  ValueElements Elements(const TValData& v) override;
  void FillAll(TValData& v, ExecCause cause, TObj* origin) override;
  // Like the variables, notes only what changes.
  void Assign(TValData& v, const TValData& source, ExecCause cause, TObj* origin) override;
  void AssignFromPart(TValData& v, TObj& part, SysVarCode code, ExecCause cause, TObj* origin) override;
  std::deque<FakeValue> fakeValues;
  // Values made with NewValue stay with the fake; values the document readers made are freed.
  void DestroyValue(TValData* v) override;

 private:
  CallLog& log_;
};

class RecordingWhiteboard final : public NullWhiteboardServices {
 public:
  explicit RecordingWhiteboard(CallLog& log);
  int32_t BoardTool() override;
  TObj* SelectedPart() override;
  void SetSelectedPart(TObj* part) override;
  void FreeDrawDataCaches(bool discard) override;
  void LoadPageInk() override;
  void ClearInkChanged() override;
  void NoteUnsavedChange() override { ++unsavedChanges; }
  bool ShowsHiddenPartsOnGrid() override;
  TObj* PageContainer() override;
  void TakePageSize(int32_t w, int32_t h) override;
  void ResetZoom() override;
  bool showsHiddenOnGrid = false;
  int32_t unsavedChanges = 0;  // the hub's notes of an unsaved change
  TObj* pageContainer = nullptr;
  TObj* FindTextTemplate(TObj& container) override;
  int32_t tool = 0;
  TObj* selected = nullptr;
  std::map<TObj*, TObj*> textTemplates;  // container to its text template
  // --- Ink strokes and clearing ---
  uint8_t PenKind(int32_t t) override;
  int32_t PenWidthIndex(int32_t t) override;
  int32_t PenFlags(int32_t t) override;
  int32_t GetEraserSize() override;
  bool PenUsesAltMode() override;
  bool HighResInk() override;
  int32_t EraserButtonAction() override;
  void InvalidateInkChanges() override;
  void InvalidateRect(const TRect& r) override;
  void SetBoardBackColor(uint32_t colour) override;
  // --- Applying journal entries: the caches and the view the test sets ---
  TObj* CurrentDocument() override;
  TKRDrawDataCache* GetDrawDataCache(int32_t page) override;
  uint8_t* GetObjectInkMap(TObj&, int32_t width, int32_t height, int32_t page) override;
  std::pair<int32_t, int32_t> PageSize() override;
  TRect RequestedView() override;
  void RequestView(const TRect& r, TObj* part) override;
  TObj* currentDocument = nullptr;
  std::map<int32_t, TKRDrawDataCache*> caches;
  uint8_t* objectInk = nullptr;
  std::pair<int32_t, int32_t> pageSize{0, 0};
  TRect requestedView;
  // --- Script compiler: the board settings the test sets ---
  bool SilenceScriptErrors() override;
  bool IgnoreDivisionByZero() override;
  bool silenceScriptErrors = false;
  bool ignoreDivisionByZero = true;
  // --- Edit event hub ---
  InkLayer* Ink() override;
  bool GetViewRects(TRect& v, TRect& image) override;
  void FreeMagnifiedView() override;
  void BoardPageChanged() override;
  // --- Undo and redo ---
  void SetUndoRedoState(bool undo, bool redo) override;
  InkLayer* ink = nullptr;
  TRect view;
  TRect viewImage;
  bool hasViewImage = false;
  std::array<uint8_t, 16> penKind{};
  std::array<int32_t, 16> penWidthIndex{};
  std::array<int32_t, 16> penFlags{};
  int32_t eraserSize = 1;
  bool penUsesAltMode = false;
  bool highResInk = false;
  int32_t eraserButtonAction = 0;
  // --- Table parts ---
  bool ShowsButtonsPressedLonger() override;
  bool buttonsPressedLonger = false;

 private:
  CallLog& log_;
};

// Text styles of the text parts the test names; installs itself for its life.
class RecordingParts final : public NullPartsServices {
 public:
  RecordingParts();
  ~RecordingParts() override;
  std::optional<TextStyle> TextStyleOf(TObj& part) override;
  std::map<TObj*, TextStyle> textStyles;
  // --- Script interpreter, variable access: "<part>:<code>" per text change told ---
  void NotifyTextChanged(TObj& part, SysVarCode code) override;
  std::vector<std::string> textChanges;
  // --- Run engine: the execution parts' launch answers, counted ---
  void ClearRunAnswers() override;
  int32_t runAnswersCleared = 0;

 private:
  PartsServices* previous_;
};

class RecordingNet final : public NullNetServices {
 public:
  bool IsJoined() override;
  int32_t StationNumber() override;
  TObj* ReceivePart() override;
  bool joined = false;
  int32_t station = 0;
  TObj* receivePart = nullptr;

  // --- text parts ---
  bool IsSharingActive() override;
  void QueueChangedPart(TObj& part) override;
  bool sharingActive = false;
  std::vector<TObj*> queued;

  // --- journal data blocks ---
  void RemoveChangedPart(TObj& part) override;
  std::vector<TObj*> dropped;

  // --- journal data blocks: page changes held by local input ---
  bool HoldsPageInput() override;
  bool holdsPageInput = false;

  // --- Applying journal entries ---
  void ClearInputHold() override;
  // --- edit event hub ---
  TObj* SendPart() override;
  TObj* sendPart = nullptr;
};

// A renderer whose display list is what the test put into `items` (every item, whatever is asked).
class RecordingRender final : public NullRenderServices {
 public:
  void BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>& list) override;
  // Selection frames are recorded with their numbers; DrawSelfToImage fills the image with `selfColour`.
  struct Frame {
    TObj* part;
    TRect rect;
    int32_t style, band, widthX, widthY;
  };
  void DrawSelectionFrame(TObj& part, TImg*, const TRect& rect, const DrawTransform&, const TObj*,
                          int32_t style, int32_t band, int32_t widthX, int32_t widthY) override;
  void DrawSelfToImage(TObj& part, TImg& image) override;
  // Tree drawings are recorded with the picture's size and the scale asked for.
  struct TreeDrawing {
    int32_t width, height;
    double scaleX, scaleY;
    bool controlsOpaque;
  };
  void DrawTreeToImage(TObj&, TObj&, TImg& image, double, double scaleX, double scaleY,
                       bool controlsOpaque) override;
  std::vector<DisplayItem> items;
  std::vector<Frame> frames;
  std::vector<TObj*> drawnSelf;
  std::vector<int32_t> drawnSelfPages;  // the page each part stood on while drawn
  std::vector<TreeDrawing> treeDrawings;
  uint32_t selfColour = 0xFF336699;
};

// Tables whose kind data the test made: cells set per table data, data lines the test put in.
class RecordingTables final : public NullTablesServices {
 public:
  explicit RecordingTables(CallLog& log);
  void SetCells(KindData& table, const std::vector<std::string>& lines, TObj* sender) override;
  std::vector<std::string> DataLines(KindData& table) override;
  // --- Journal model ---
  TObj* DataSourcePart(KindData& table) override;
  std::map<const KindData*, std::vector<std::string>> cells;
  std::map<const KindData*, std::vector<std::string>> dataLines;
  std::map<const KindData*, TObj*> sources;
  // --- Applying journal entries ---
  bool HasPushButtonLayer(KindData& table) override;
  std::set<const KindData*> pushButtons;
  // --- Interpreter: "announce-cells:<sender>" ---
  void AnnounceCells(KindData&, TObj* sender) override;
  // --- Script diagnostics ---
  int32_t ColumnCount(KindData& table) override;
  int32_t RowCount(KindData& table) override;
  std::map<const KindData*, std::pair<int32_t, int32_t>> sizes;  // columns, rows
  // --- Script interpreter, "@d": a script's store replaces the data lines and logs
  // "store-cells:<cells joined by |>" ---
  void StoreCells(KindData& table, const std::vector<std::string>& lines) override;

 private:
  CallLog& log_;
};

struct RecordingServices {
  RecordingServices();
  ~RecordingServices();
  // Deletes the parts the run engine took over, as its next tick would (before their parents go).
  void DeleteQueued();
  CallLog log;
  RecordingShell shell{log.calls};
  RecordingRun run{log.calls};
  RecordingDialogs dialogs{log.calls};
  RecordingDocfilesServices docfiles{log.calls};
  RecordingJournal journal{log};
  RecordingScript script{log};
  RecordingWhiteboard whiteboard{log};
  RecordingNet net;
  RecordingRender render;
  RecordingTables tables{log};

 private:
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot_{&whiteboard};
  platform::ScopedService<NetSlot, NetServices> netSlot_{&net};
  platform::ScopedService<RenderSlot, RenderServices> renderSlot_{&render};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot_{&tables};
};

// Binds every event code the board model fires to an entry of the part itself, so that each fired
// event appears in the log as "event:<part>:<code>".
void BindAllEvents(TObj& part);

}  // namespace quillory::testing
