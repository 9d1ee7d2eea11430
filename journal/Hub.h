// TCommToLXLinkF: the edit event hub. Every change of a board passes through it: the code that changes a
// part calls one notice with the changed part, a change code, the sender and the old or new value, and
// the hub hands the change on, in a fixed order and under fixed conditions, to the sharing send buffer,
// the undo journal of its hidden part "Undo", and the page list window and board repaint. It also keeps
// the lists of recording parts that record or play, and the undo request that the main loop carries out.
//
// Senders: none is the user; the Undo part is undo and redo; the network receive part is a peer; any
// other sender (a playing recording part, the interpreter's scratch part) is neither. A user edit reaches
// the undo journal; a user or undo edit reaches the send buffer, a peer's never goes back.
//
// Main thread only; a notice may run inside another one. In the player there is no Undo part, and the
// network, undo and page list steps and the undo requests do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "journal/Services.h"

namespace quillory {

class TKRDrawDataCache;
class TRecEditF;
class TRecObjData;
struct RecordingEndChoice;
struct SaveClipChoice;
class TValData;
class TVFile;

// Frees the record editor where its type is known (journal/Receditf.cpp).
struct RecEditFormDeleter {
  void operator()(TRecEditF* form) const;
};

class TCommToLXLinkF : public JournalServices {
 public:
  // No request pending; the other requests of UndoRequest.
  static constexpr int32_t kNoUndoRequest = 0x40000000;
  static constexpr int32_t kUndoOneStep = 0x40000001;
  static constexpr int32_t kRedoOneStep = 0x40000002;
  static constexpr int32_t kUndoJump = 0x40000003;
  // RequestUndoJump's argument that remembers the cursor instead of asking for a jump.
  static constexpr int32_t kRememberUndoCursor = 0x40000004;

  // Creates the empty lists and, outside the player, the Undo part with its journal; becomes the hub
  // that CommToLXLink() answers.
  TCommToLXLinkF();
  // Frees the Undo part; CommToLXLink() answers none again.
  ~TCommToLXLinkF() override;
  TCommToLXLinkF(const TCommToLXLinkF&) = delete;
  TCommToLXLinkF& operator=(const TCommToLXLinkF&) = delete;

  // --- Notices ---
  // A page name (code 102) of a page other than the part's current one (`index`) is undoable but reaches
  // neither the peers nor the recorders, whose page names are those of the page they show.
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender, const OldValue& oldValue,
                             int32_t index) override;
  // Only codes 53 (z order) and 63 (a size carried as text) are undoable.
  void NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText, TObj* sender, int32_t index,
                         const std::string& oldText) override;
  // Cost: the rectangle's mask bytes and a one-pixel border; ends without any effect when no pixel of
  // the rectangle changed. Clears mask bits 0-3 inside the rectangle, never bits 4-7.
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj* sender, int32_t undo) override;
  void NotifyImageChanged(TObj& part, const TImg& newImage, int32_t page, TObj* sender,
                          const TImg& oldImage) override;
  // A view whose bottom lies below the board is neither sent nor undoable.
  void NotifyViewChanged(const TRect& newView, int32_t width, int32_t height, TObj* sender,
                         const TRect& oldView) override;
  void NotifyPartRenamed(const std::string& oldName, TObj& part, TObj* sender) override;
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) override;
  void NetSendPartReplaced(TObj& removed, TObj& added) override;
  void UndoRecordPageList(TObj& container, int32_t idA, int32_t idB, TObj* sender) override;
  void NotifyPageListChanged(TObj& container, int32_t idA, int32_t idB, TObj* sender) override;
  void UndoRecordPartInfo(TObj& part, TObj* sender) override;
  void NetSendPartInfo(TObj& part, TObj* sender) override;
  void UndoRecordConnectors(TObj& part, TObj* sender) override;
  void NotifyConnectorsChanged(TObj& part, TObj* sender) override;
  void UndoRecordPartStructure(TObj& part, TObj* sender) override;
  void NetSendPartStructure(TObj& part, TObj* sender) override;
  // The script variable `var` changed: code 0 for watchers that run at once, 1 for a queued change.
  void NotifyVariableChanged(TValData& var, TObj* sender) override;
  void NotifyQueuedVariableChanged(TValData& var, TObj* sender) override;
  // The table part's stream `stream` (its number as text) was saved as `saved`.
  void NotifyTableDataChanged(TObj& part, const std::string& stream, TVFile* saved, TObj* sender) override;

  // --- Lists ---
  // A recording part starts recording: it takes the first empty slot, or is appended; listed already,
  // nothing. Resets the pointer memory.
  void AddRecorder(TObj& part);
  // The part's slot becomes empty.
  void RemoveRecorder(TObj& part);
  // The same for the recording parts that play, without the pointer memory.
  void AddPlayer(TObj& part);
  void RemovePlayer(TObj& part);
  // Empties the players list (movie export start and end).
  void ClearPlaybackList();
  // The active recorders followed by the players, empty slots included.
  std::vector<TObj*> GetAllRecorders() const;
  // True while any slot of the active recorders holds a part.
  bool IsRecording() override;
  // False when no part plays.
  bool StopAllPlayers() override;
  // The part is deleted or replaced: every journal the hub reaches drops it from its reference tables.
  void ForgetPart(TObj& part) override;
  void UndoForgetPart(TObj& part) override;

  // --- Stepping the players and drawing their pointers ---
  // One run-engine step: every player plays its step (empty slots are compacted afterwards), the
  // session page a cut asked for opens; with the board setting to record the cursor, a changed cursor
  // shape or a move by more than 2 pixels is recorded by every active recorder; a session page that
  // lasted too long or grew too large is cut.
  void Tick() override;
  // `TCommToLXLinkF::DrawPlaybackPointersOnBoard`: every player draws its recorded pointer into the
  // board image (placed at `rect` in client pixels).
  void DrawRecordingPointers(TImg& image, const TRect& rect) override;
  // Every player draws its recorded pointer into a movie or image export frame.
  void DrawPlaybackPointers(TImg& frame);

  // --- The recorders' step of the notices and the stop operations ---
  // Only the recorder step (no session, sharing or undo), for values a keyframe interpolation gives.
  void NotifyRecorders(TObj& part, SysVarCode code) override;
  // Ends the recordings of the active recorders in `part` or below it but those of the session document.
  void StopRecordersInside(TObj& part, const std::string& fileName) override;
  // Stops every active recorder and every player and empties both lists.
  void StopAllRecordings();
  // `TCommToLXLinkF::StopPlayersInside`: unless the part's own page playback runs, every player below it
  // (not the part itself) stops.
  void StopPlayingRecordersInside(TObj& part) override;
  void StopRecording(TObj& recording) override;
  void DetachSoundParts(TObj& recording, bool when, TObj* sender) override;

  // --- Undo ---
  TObj* UndoPart() override { return UndoObj.get(); }
  // The undo journal; none in the player.
  TRecObjData* UndoJournal() const { return UndoData; }
  void RequestUndo() override;
  void RequestRedo() override;
  void RequestUndoJump(int32_t groups) override;
  // Carries out the pending request: one undo or redo step, a jump of JumpTarget groups counted from
  // RememberedCursor, or any other word as a signed number of groups; then resets the word to
  // kNoUndoRequest. Main-loop tick only, never inside an input handler.
  void RunUndoRequest() override;
  void MarkUndoStep() override;
  // The undo cursor; 0 without an undo journal.
  int32_t GetUndoCursor() const;
  // Empties the undo journal and turns the undo and redo buttons off; its name table stays so that older
  // indices keep their meaning.
  void ClearUndoJournal() override;

  // --- Fields ---
  std::vector<TObj*> ActiveRecorders;  // null: an empty slot
  std::vector<TObj*> Players;          // null: an empty slot
  int32_t LastPointerX = 9999;
  int32_t LastPointerY = 9999;
  int32_t LastCursor = -1;
  int32_t Reserved = 0;
  std::unique_ptr<TObj> UndoObj;  // the hidden part "Undo": kind 6, no parent, never on a board
  TRecObjData* UndoData = nullptr;
  int32_t UndoRequest = kNoUndoRequest;
  int32_t RememberedCursor = 0;
  int32_t JumpTarget = 0;

  // --- Recording sessions of the record button (journal/Session.cpp) ---
  // Starts a session: a new session document of the shown board; the next step opens its first page.
  // Nothing while a session exists, in the player, or without a shown board.
  void StartRecordingSession() override;
  // Ends the session: the last page ends, the recording-end panel offers the result, and the session
  // document is saved, exported, placed on the board or dropped. Nothing without a session.
  void EndRecordingSession() override;
  bool IsRecordingPending() override;
  void BeginPendingRecording() override;
  bool IsRecordingPaused() override { return SessionPaused; }
  // Ends the current session page before `part` changes the board; `goOn` 0 pauses the session.
  void CutRecordingPage(TObj& part, int32_t goOn) override;
  // Opens a session page from the shown board's current state. Cost: clones of the page's parts and
  // the ink layer written run-length coded.
  void BeginRecordingPage();
  // Closes the current session page of `board`'s page `page`.
  void EndRecordingPage(TObj& board, int32_t page);
  // Out of order (begin twice, end without begin) shows "ExecForAVIStartStop" and changes nothing.
  void SetExportMode(bool begin) override;
  void NotifyBoardPageChanged() override;
  TObj* RecordingDocument() override { return SessionDocument.get(); }
  // The session steps of Tick: the page a cut asked for opens (before the pointer step); a page that
  // lasted too long or grew too large is cut (after it).
  void OpenRequestedSessionPage();
  void SplitLongSessionPage();
  // The session steps of the notices: a waiting session starts at the first user change; the part's
  // session copy is cloned anew on the next page; a user or undo change that a recording cannot replay
  // cuts the page (true when it did).
  void SessionPendingStart(const TObj* sender);
  void InvalidateSessionCopy(TObj& part);
  bool SessionPageCut(const TObj* sender);
  // The session recorder drops a deleted part from its references.
  void SessionForgetPart(TObj& part);

  // --- Part editing: the record editor (journal/Receditf.cpp) ---
  // Shows the record editor, made on first use and kept, modally for `part`; nothing in the player.
  void ShowRecordEditor(TObj& part) override;
  std::unique_ptr<TRecEditF, RecEditFormDeleter> RecEditForm;

 private:
  // The end of a session (journal/Sessionend.cpp): the result in `choice` (and the clip dialog's
  // choices), true when the panel was shown; the sound children dropped; the "Out" connectors added;
  // the recording parts placed on the board; the session document dropped or saved.
  bool ChooseSessionResult(TObj& board, RecordingEndChoice& choice, SaveClipChoice& clip);
  void DropSessionSounds();
  void ConnectSessionParts();
  void PlaceSessionParts(TObj& board, int32_t result, const RecordingEndChoice& choice);
  void DropSessionDocument(TObj& board);
  void SaveSessionDocument(TObj& board, int32_t result, bool panelShown, const SaveClipChoice& clip);

 public:
  std::unique_ptr<TObj> SessionDocument;
  TObj* SessionRecorder = nullptr;             // a child of the session document
  std::unique_ptr<TObj> FirstSessionPageCopy;  // a parentless clone of the first page's recorder
  std::vector<TObj*> SessionPages;
  std::vector<int32_t> SessionPageIds;
  std::unique_ptr<std::vector<TObj*>> SavedPlayers;
  std::unique_ptr<std::vector<TObj*>> SavedSessionPages;
  int32_t PageStartCount = 0;
  int32_t BoardPageAtStart = 0;
  int64_t SessionStartTime = 0;  // seconds since the epoch; shown in local time
  double StartView[4] = {0, 0, 1, 1};
  bool PageCutRequest = false;
  bool ExportViewGiven = false;
  bool PageChangeRecorded = false;
  bool SessionStarted = false;
  bool SessionPaused = false;

 private:
  // --- The cursor recorded by the active recorders at every step ---
  void RecordPointerStep();
  // A deleted part: every active recorder and player forgets its tree (ending its own recording or
  // playback when inside) and its references; a slot holding the part itself empties.
  void ForgetDeletedInRecordersAndPlayers(TObj& part);
  // The send buffer's journal while sharing is active; none otherwise.
  TRecObjData* SendJournal() const;
  // True for a user edit (no sender) while the undo journal exists; what the run engine's page playback
  // and transitions change is not one.
  bool UndoStep(const TObj* sender) const;
  // True for a sender that is the user or undo.
  bool ByUserOrUndo(const TObj* sender) const { return !sender || sender == UndoObj.get(); }
  // A change by the user (an undoable edit), by undo or by a peer is work the board's file does not hold
  // yet; what recordings, scripts and the run's own playback change is not.
  void NoteUnsavedChange(const TObj* sender) const;
  // True for a change that came from a peer.
  static bool FromNetwork(const TObj* sender);
  // The rectangle of a notice in the cache's pixels, widened by 4 and clipped; the whole layer for none.
  static TRect InkNoticeRect(const TRect* rect, const TKRDrawDataCache& cache);
  // Marks the neighbours of every changed pixel of the rectangle; false when no pixel changed.
  static bool MarkInkNeighbours(TKRDrawDataCache& cache, const TRect& r);
  // --- The recorder step ---
  // Hands a change to every active recorder of kind 6 in list order through `give(journal)`; a change
  // from the interpreter's scratch part reaches only a recorder whose parent is `scriptExempt`. With
  // `compact` the empty slots are squeezed out afterwards.
  template <class Give>
  void RecorderStep(TObj* sender, bool compact, const TObj* scriptExempt, Give give);
};

// The hub; none before it is created and after it is freed.
TCommToLXLinkF* CommToLXLink();

}  // namespace quillory
