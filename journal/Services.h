// What lower subsystems ask of the operation journal and edit event hub. Until the operation journal and edit
// event hub install their implementation, the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quillory {

class TImg;
class TObj;
class TValData;
class TVFile;
struct TRect;
enum class SysVarCode : int32_t;  // board/Sysvar.h

// A page position with the page it was heading for (-1 none), as a page-position notice carries them.
struct OldPagePos {
  double pagePos = 0;
  double targetPage = -1;
};

// The value a property had before an edit, in the type of the property: x, y, angle and the scales as
// double; alpha, the mouse modes, the jump page and the animation switches as int32; an effect word as
// uint32; a text or page name; a page position. std::monostate when the caller gives none. A text is
// valid during the call only.
using OldValue = std::variant<std::monostate, double, int32_t, uint32_t, std::string_view, OldPagePos>;

// The value behind `old`; none for a null pointer.
template <class T>
OldValue OldValueOf(const T* old) {
  return old ? OldValue(*old) : OldValue();
}

class JournalServices {
 public:
  virtual ~JournalServices() = default;

  // The edit event hub (TCommToLXLinkF). A property of `part` changed; `index` is a page index or -1.
  virtual void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue& oldValue,
                                     int32_t index) = 0;
  // A text property of `part` changed.
  virtual void NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText, TObj* sender,
                                 int32_t index, const std::string& oldText) = 0;
  // Tells every active recording part about a property change; no undo, no network.
  virtual void NotifyRecorders(TObj& part, SysVarCode code) = 0;
  // True while the hub has an active recording part.
  virtual bool IsRecording() = 0;
  // The hidden "Undo" part, the sender of undo and redo; none before the hub exists.
  virtual TObj* UndoPart() = 0;
  // Removes a part about to be deleted from every table of the hub.
  virtual void ForgetPart(TObj& part) = 0;
  // `TCommToLXLinkF::UndoForgetPart`: the undo journal forgets the part and its subtree (a part taken
  // off its pages).
  virtual void UndoForgetPart(TObj& part) = 0;
  // Finishes the running operation recording's current page before `part` is removed from a page.
  virtual void CutRecordingPage(TObj& part, int32_t goOn) = 0;
  // Records the part's parent and child data for undo before it changes.
  virtual void UndoRecordPartStructure(TObj& part, TObj* sender) = 0;
  // Sends the part's parent and child data to a shared board.
  virtual void NetSendPartStructure(TObj& part, TObj* sender) = 0;
  // A part left (removed) or joined (added) page `page` of its parent (-1 all pages).
  virtual void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) = 0;
  // Tells sharing peers only that `added` took the place of `removed` (the undo journal keeps its steps).
  virtual void NetSendPartReplaced(TObj& removed, TObj& added) = 0;
  // Records a page-list change of `container` for undo before it is made (IDs 0xFFFFF = none).
  virtual void UndoRecordPageList(TObj& container, int32_t idA, int32_t idB, TObj* sender) = 0;
  // A page-list change of `container` was made.
  virtual void NotifyPageListChanged(TObj& container, int32_t idA, int32_t idB, TObj* sender) = 0;
  // `TCommToLXLinkF::StopAllPlayers`: stops every playing recording part; false when none plays.
  virtual bool StopAllPlayers() = 0;
  // `TCommToLXLinkF::StopRecordersInside`: stops the active recorders inside `part` but the board's own.
  virtual void StopRecordersInside(TObj& part, const std::string& fileName) = 0;
  // Records the connectors of `part` (positions, kinds, links, connections) for undo before they change.
  virtual void UndoRecordConnectors(TObj& part, TObj* sender) = 0;
  // The connectors of `part` changed.
  virtual void NotifyConnectorsChanged(TObj& part, TObj* sender) = 0;
  // Records the part's information block for undo before it changes (only without a sender, once the
  // hub has its "Undo" part).
  virtual void UndoRecordPartInfo(TObj& part, TObj* sender) = 0;
  // Tells a running operation recording about the part and, unless the sender is the network receive
  // part, sends its information block to a shared board.
  virtual void NetSendPartInfo(TObj& part, TObj* sender) = 0;
  // --- Clones (board/Clone.cpp) ---
  // The document of the running operation recording; none when no recording runs.
  virtual TObj* RecordingDocument() = 0;
  // --- Ink layer (render/Ink.h) ---
  // The ink of `page` changed inside `rect` (board-image pixels; none: the whole page); `undo` 1 for
  // eraser strokes, fills and clears, 0 for pen strokes. The hub sets the page's cache dirty.
  virtual void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj* origin, int32_t undo) = 0;
  // The picture of `part`'s page `page` changed from `oldImage` to `newImage`.
  virtual void NotifyImageChanged(TObj& part, const TImg& newImage, int32_t page, TObj* origin,
                                  const TImg& oldImage) = 0;
  // Closes one undo step at the last journal entry.
  virtual void MarkUndoStep() = 0;
  // Empties the undo journal and the redo data.
  virtual void ClearUndoJournal() = 0;
  // --- Journal data blocks (journal/Applyblock.cpp) ---
  // `part` was renamed from `oldName` (the caller renamed it first).
  virtual void NotifyPartRenamed(const std::string& oldName, TObj& part, TObj* sender) = 0;
  // --- Edit event hub (journal/Hub.h) ---
  // The undo requests of the menu, the tool bar and the drag away from its undo and redo buttons; the
  // main loop carries out the last one set at its next tick (RunUndoRequest).
  virtual void RequestUndo() = 0;
  virtual void RequestRedo() = 0;
  // 0x40000004 remembers the undo cursor; any other value asks for a jump by that many groups from it.
  virtual void RequestUndoJump(int32_t groups) = 0;
  // Carries out the pending undo request, once per main-loop tick.
  virtual void RunUndoRequest() = 0;
  // The board view moved from `oldView` to `newView` (board-image pixels of a width x height board).
  virtual void NotifyViewChanged(const TRect& newView, int32_t width, int32_t height, TObj* sender,
                                 const TRect& oldView) = 0;
  // A script variable changed; its watchers ran at once (NotifyVariableChanged) or its change waits in
  // the run engine's queue (NotifyQueuedVariableChanged).
  virtual void NotifyVariableChanged(TValData& var, TObj* sender) = 0;
  virtual void NotifyQueuedVariableChanged(TValData& var, TObj* sender) = 0;
  // The table part's stream `stream` (its number as text) was saved as `saved`.
  virtual void NotifyTableDataChanged(TObj& part, const std::string& stream, TVFile* saved, TObj* sender) = 0;
  // --- Whiteboard engine (whiteboard/) ---
  // `TCommToLXLinkF::DrawRecordingPointers`: every recording part draws its pointer into `rect` of the
  // image (placed in window pixels).
  virtual void DrawRecordingPointers(TImg& image, const TRect& rect) = 0;
  // A recording session waits for its first change; `BeginPendingRecording` starts it now.
  virtual bool IsRecordingPending() = 0;
  virtual void BeginPendingRecording() = 0;
  // The recording session is paused.
  virtual bool IsRecordingPaused() = 0;
  // --- Run engine: playback ---
  // `TCommToLXLinkF::StopPlayingRecordersInside`: stops every recording part inside `part` that plays.
  virtual void StopPlayingRecordersInside(TObj& part) = 0;
  // `TCommToLXLinkF::SetExportMode`: on, sets the players and recording pages aside for an export and
  // fills the run engine's export area; off, puts them back.
  virtual void SetExportMode(bool on) = 0;
  // --- Run engine: events ---
  // `TCommToLXLinkF::Tick`: the hub's work of one run step (playing recorders, pointer moves, long
  // recordings), before the value-change queue is drained.
  virtual void Tick() = 0;
  // `TCommToLXLinkF::NotifyBoardPageChanged`: the running board turned to another page.
  virtual void NotifyBoardPageChanged() = 0;
  // --- The board window's record and stop commands ---
  // `TCommToLXLinkF::StartRecordingSession`, `TCommToLXLinkF::EndRecordingSession`.
  virtual void StartRecordingSession() = 0;
  virtual void EndRecordingSession() = 0;
  // --- Page operations (whiteboard/Pageops.cpp) ---
  // `TRecObjData::Stop` of a recording part: its recording ends, or its playback that returns to its
  // start; nothing for another part.
  virtual void StopRecording(TObj& recording) = 0;
  // `TRecObjData::DetachSoundParts`: with `when`, every sound child of the recording part leaves its
  // pages and the recording; nothing when false.
  virtual void DetachSoundParts(TObj& recording, bool when, TObj* sender) = 0;
  // --- Part editing (whiteboard/Parteditors.cpp) ---
  // The record editor `TRecEditF`, made on first use, given the recording part and shown modally.
  virtual void ShowRecordEditor(TObj& part) = 0;
};

class NullJournalServices : public JournalServices {
 public:
  void NotifyPropertyChanged(TObj&, SysVarCode, TObj*, const OldValue&, int32_t) override {}
  void NotifyTextChanged(TObj&, SysVarCode, const std::string&, TObj*, int32_t, const std::string&) override {
  }
  void NotifyRecorders(TObj&, SysVarCode) override {}
  bool IsRecording() override { return false; }
  TObj* UndoPart() override { return nullptr; }
  void ForgetPart(TObj&) override {}
  void UndoForgetPart(TObj&) override {}
  void CutRecordingPage(TObj&, int32_t) override {}
  void UndoRecordPartStructure(TObj&, TObj*) override {}
  void NetSendPartStructure(TObj&, TObj*) override {}
  void NotifyPartAddedOrRemoved(TObj*, TObj*, int32_t, TObj*) override {}
  void NetSendPartReplaced(TObj&, TObj&) override {}
  void UndoRecordPageList(TObj&, int32_t, int32_t, TObj*) override {}
  void NotifyPageListChanged(TObj&, int32_t, int32_t, TObj*) override {}
  bool StopAllPlayers() override { return false; }
  void StopRecordersInside(TObj&, const std::string&) override {}
  void UndoRecordConnectors(TObj&, TObj*) override {}
  void NotifyConnectorsChanged(TObj&, TObj*) override {}
  void UndoRecordPartInfo(TObj&, TObj*) override {}
  void NetSendPartInfo(TObj&, TObj*) override {}
  TObj* RecordingDocument() override { return nullptr; }
  // --- Ink layer ---
  void NotifyDrawLayerChanged(const TRect*, int32_t, TObj*, int32_t) override {}
  void NotifyImageChanged(TObj&, const TImg&, int32_t, TObj*, const TImg&) override {}
  void MarkUndoStep() override {}
  void ClearUndoJournal() override {}
  // --- Journal data blocks ---
  void NotifyPartRenamed(const std::string&, TObj&, TObj*) override {}
  // --- Edit event hub ---
  void RequestUndo() override {}
  void RequestRedo() override {}
  void RequestUndoJump(int32_t) override {}
  void RunUndoRequest() override {}
  void NotifyViewChanged(const TRect&, int32_t, int32_t, TObj*, const TRect&) override {}
  void NotifyVariableChanged(TValData&, TObj*) override {}
  void NotifyQueuedVariableChanged(TValData&, TObj*) override {}
  void NotifyTableDataChanged(TObj&, const std::string&, TVFile*, TObj*) override {}
  // --- Whiteboard engine ---
  void DrawRecordingPointers(TImg&, const TRect&) override {}
  bool IsRecordingPending() override { return false; }
  void BeginPendingRecording() override {}
  bool IsRecordingPaused() override { return false; }
  // --- Run engine: playback ---
  void StopPlayingRecordersInside(TObj&) override {}
  void SetExportMode(bool) override {}
  // --- Run engine: events ---
  void Tick() override {}
  void NotifyBoardPageChanged() override {}
  void StartRecordingSession() override {}
  void EndRecordingSession() override {}
  // --- Page operations ---
  void StopRecording(TObj&) override {}
  void DetachSoundParts(TObj&, bool, TObj*) override {}
  // --- Part editing: no record editor ---
  void ShowRecordEditor(TObj&) override {}
};

using JournalSlot = platform::ServiceSlot<JournalServices, NullJournalServices>;

inline JournalServices& JournalService() { return JournalSlot::Get(); }

}  // namespace quillory
