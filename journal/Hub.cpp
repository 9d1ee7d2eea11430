/*
 * Routes a board change from the code that made it to the sharing send buffer, the undo journal,
 * the active recorders and the window repaint, choosing the receivers by who sent it. The routing
 * helpers answer the questions about the sender, the notices apply them, and RecorderStep walks
 * the recorder list on their behalf. The recorder and player lists are shared by the notices, the
 * stop operations and Tick. A journal may change them while a loop runs, so a leaving part empties
 * its slot and the loops that can trigger this go by index or over a copy. Undo requests are
 * stored until RunUndoRequest carries them out.
 */
#include "journal/Hub.h"

#include <algorithm>
#include <cstdlib>

#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Sysvar.h"
#include "board/Valdata.h"
#include "core/Img.h"
#include "docfiles/Services.h"
#include "journal/Recobj.h"
#include "net/Services.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/Exec.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Set by the constructor and cleared at the very end of the destructor; it does not own the hub.
TCommToLXLinkF* theHub = nullptr;

// A pointer entry with this x carries a cursor shape as its y.
constexpr int32_t kCursorShapeX = -16100;

// The journal of a recording part; none for a missing part or another kind.
// True for a part of the board that the board window shows.
bool OnShownBoard(const TObj& part) {
  // Without a shown board the answer is false, so a part whose root is null does not match a null
  // document.
  const TObj* board = ShellService().DocumentRoot();
  return board && part.root == board;
}

bool InPlayer() { return ModeFlags().player; }

// Puts `part` into the first empty slot of `list`, or appends it; nothing when listed already.
bool AddToSlots(std::vector<TObj*>& list, TObj& part) {
  if (std::find(list.begin(), list.end(), &part) != list.end()) return false;
  // Reusing an empty slot leaves the other parts at their indices, which the loops that run by
  // index rely on, and keeps the list from growing with each start and stop.
  const auto empty = std::find(list.begin(), list.end(), nullptr);
  if (empty != list.end())
    *empty = &part;
  else
    list.push_back(&part);
  return true;
}

// The page of its parent that a part leaving all of them is taken from: the current one when it stands
// there, else the first that holds it (a page deleted while another is shown).
int32_t PageLeft(TObj& part) {
  const int32_t current = part.parent->pageIndex;
  if (part.GetPlacement(current) != nullptr) return current;
  for (int32_t page = 0; page < part.parent->PageCount(); ++page)
    if (part.GetPlacement(page) != nullptr) return page;
  // Reached when no page holds the part: the current page then serves as the answer, so the caller
  // gets an index in every case.
  return current;
}

// Nulls the slot instead of erasing it, because the call may come from inside a loop over the same
// list; erasing would shift the later parts and make that loop skip one. The const_cast only
// matches the element type for the comparison.
void EmptySlotOf(std::vector<TObj*>& list, const TObj& part) {
  std::replace(list.begin(), list.end(), const_cast<TObj*>(&part), static_cast<TObj*>(nullptr));
}

}  // namespace

TCommToLXLinkF* CommToLXLink() { return theHub; }

TCommToLXLinkF::TCommToLXLinkF() {
  if (!InPlayer()) {
    UndoObj = TObj::CreateRoot("Undo", kindRecording);
    auto journal = std::make_unique<TRecObjData>(*UndoObj);
    // UndoData is a plain pointer into the journal that UndoObj owns through kindData after the
    // move below, so it is valid only as long as UndoObj lives.
    UndoData = journal.get();
    UndoData->ShowsUndoButtons = true;
    UndoObj->kindData = std::move(journal);
  }
  theHub = this;
}

TCommToLXLinkF::~TCommToLXLinkF() {
  // A session still recording leaves no recorder slot behind that the document's parts would visit.
  if (SessionRecorder) RemoveRecorder(*SessionRecorder);
  // SessionRecorder points into the session document's tree, so it is cleared before the reset
  // destroys that tree.
  SessionRecorder = nullptr;
  SessionDocument.reset();
  FirstSessionPageCopy.reset();
  // The Undo part's own destruction may come back here through ForgetPart.
  UndoData = nullptr;
  UndoObj.reset();
  // Cleared last, so that code run by the destructions above can still find the hub.
  theHub = nullptr;
}

// --- Routing helpers ---

TRecObjData* TCommToLXLinkF::SendJournal() const {
  // In the player the network service is not even asked, so every notice that goes through here
  // sends nothing there.
  if (InPlayer()) return nullptr;
  NetServices& net = NetService();
  return net.IsSharingActive() ? JournalOf(net.SendPart()) : nullptr;
}

bool TCommToLXLinkF::UndoStep(const TObj* sender) const {
  return !sender && UndoData && !RunService().AnimatingRunningParts();
}

bool TCommToLXLinkF::FromNetwork(const TObj* sender) {
  // The test for a sender comes first: if there were no receive part, a user edit (no sender)
  // would otherwise compare equal to it and be taken for a peer's.
  return sender && sender == NetService().ReceivePart();
}

void TCommToLXLinkF::NoteUnsavedChange(const TObj* sender) const {
  if (UndoStep(sender) || (sender && sender == UndoObj.get()) || FromNetwork(sender))
    WhiteboardService().NoteUnsavedChange();
}

// --- Property, variable and text notices ---

void TCommToLXLinkF::NotifyPropertyChanged(TObj& part, SysVarCode code, TObj* sender,
                                           const OldValue& oldValue, int32_t index) {
  const int32_t c = CodeOf(code);
  // Code 10 of a text part makes its session copy stale, whoever sent the change and whether or
  // not the part is on the shown board.
  if (SessionDocument && c == 10 && part.kind == kindText) InvalidateSessionCopy(part);
  // Peers and recordings rename the page they show: the name of another page cannot reach them.
  const bool otherPageName = c == 102 && index >= 0 && index != part.pageIndex;
  if (OnShownBoard(part)) {
    // A recording or execution part's own page playback is not the peers' business.
    const bool ownPlayback = c == 1 && (part.kind == kindRecording || part.kind == kindExecution);
    // Turning the board's pages only looks at it.
    const bool pageTurn = code == SysVarCode::PageUID && !part.parent;
    if (!ownPlayback && !pageTurn) NoteUnsavedChange(sender);
    if (ByUserOrUndo(sender) && !ownPlayback && !otherPageName)
      if (TRecObjData* send = SendJournal()) send->NetAddProperty(&part, nullptr, c, index);
    // The undo entry ignores ownPlayback and otherPageName: renaming page 2 while page 0 is
    // current (code 102, index 2) can be undone here, although it is neither sent nor recorded.
    if (UndoStep(sender)) UndoData->UndoAddProperty(&part, c, oldValue, index);
  }
  SessionPendingStart(sender);
  const TObj* document = RecordingDocument();
  const TObj* running = RunService().RunningRoot();
  // Passing the part as the script exemption lets a script's change through to a recorder that is
  // a direct child of the changed part; other recorders do not see script changes.
  RecorderStep(sender, true, &part, [&](TRecObjData& journal, TObj& recorder) {
    // For a session recorder, code 1 on the running root is written as the differences in
    // placement and not as a property change, hence the return before RecordChange.
    if (c == 1 && document && recorder.root == document && &part == running) {
      journal.RecordPlacementDifferences(&part, sender);
      return;
    }
    // Codes 26 to 29 and 150 are kept out of recordings on this path, though the sending and undo
    // steps above do not filter them.
    if ((c < 26 || c > 29) && c != 150 && !otherPageName) journal.RecordChange(&part, nullptr, c, sender);
  });
  if (!InPlayer()) DocfilesService().PropertyChanged(part, c);
}

// A variable change gets no undo entry. With no exemption given to RecorderStep, a change made by
// a script reaches no recorder at all, and a variable without an owner is neither sent nor
// recorded.
void TCommToLXLinkF::NotifyVariableChanged(TValData& var, TObj* sender) {
  if (var.owner && OnShownBoard(*var.owner) && ByUserOrUndo(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddProperty(var.owner, &var, 0, -1);
  SessionPendingStart(sender);
  if (var.owner)
    RecorderStep(sender, true, nullptr,
                 [&](TRecObjData& journal, TObj&) { journal.RecordChange(var.owner, &var, 0, sender); });
}

void TCommToLXLinkF::NotifyQueuedVariableChanged(TValData& var, TObj* sender) {
  if (var.owner && OnShownBoard(*var.owner) && ByUserOrUndo(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddProperty(var.owner, &var, 1, -1);
  SessionPendingStart(sender);
  if (var.owner)
    RecorderStep(sender, true, nullptr,
                 [&](TRecObjData& journal, TObj&) { journal.RecordChange(var.owner, &var, 1, sender); });
}

void TCommToLXLinkF::NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText, TObj* sender,
                                       int32_t index, const std::string& oldText) {
  // There is no recorder step for text: apart from code 53, a user or undo change asks for a cut
  // of the session page at the end, so that the next page starts from the new state.
  InvalidateSessionCopy(part);
  const int32_t c = CodeOf(code);
  if (OnShownBoard(part)) NoteUnsavedChange(sender);
  if (ByUserOrUndo(sender) && OnShownBoard(part)) {
    if (TRecObjData* send = SendJournal()) send->NetAddText(&part, c, newText, index);
    if (UndoStep(sender)) UndoData->UndoAddText(&part, c, oldText, index);
  }
  if (c != 53) SessionPageCut(sender);
}

// --- Ink layer ---

TRect TCommToLXLinkF::InkNoticeRect(const TRect* rect, const TKRDrawDataCache& cache) {
  const TRect layer{0, 0, cache.width, cache.height};
  // No rectangle stands for the whole layer, which needs neither scaling nor widening.
  if (!rect) return layer;
  TRect r = *rect;
  WhiteboardServices& board = WhiteboardService();
  TRect view;
  TRect image;
  // A magnified view: the rectangle is in view-image pixels.
  if (board.GetViewRects(view, image) && view != image && view.Width() > 0 && view.Height() > 0 &&
      image.Width() > 0 && image.Height() > 0) {
    // Example: a view 400 wide from left 100, shown in an image 800 wide, gives fx = 2, so a left
    // edge of 50 becomes 50 / 2 + 100 = 125.
    const double fx = static_cast<double>(image.Width()) / view.Width();
    const double fy = static_cast<double>(image.Height()) / view.Height();
    r = {static_cast<int32_t>(r.left / fx + view.left), static_cast<int32_t>(r.top / fy + view.top),
         static_cast<int32_t>(r.right / fx + view.left), static_cast<int32_t>(r.bottom / fy + view.top)};
  }
  // An ink map of double resolution.
  if (const InkLayer* ink = board.Ink();
      ink && ink->BoardWidth > 0 && ink->BoardHeight > 0 &&
      (cache.width != ink->BoardWidth || cache.height != ink->BoardHeight)) {
    auto scale = [](int32_t v, int32_t to, int32_t from) {
      // The product is taken in 64 bits because two large pixel values can exceed 32. Example: x =
      // 125 on a board 1000 wide with a cache 2000 wide gives 125 * 2000 / 1000 = 250.
      return static_cast<int32_t>(static_cast<int64_t>(v) * to / from);
    };
    r = {scale(r.left, cache.width, ink->BoardWidth), scale(r.top, cache.height, ink->BoardHeight),
         scale(r.right, cache.width, ink->BoardWidth), scale(r.bottom, cache.height, ink->BoardHeight)};
  }
  // Clipping happens after widening, so the indices derived from the result stay inside the plane.
  // A rectangle wholly outside the layer comes out with its edges crossed or touching, which the
  // caller's IsEmpty test has to catch.
  return {std::max(r.left - 4, 0), std::max(r.top - 4, 0), std::min(r.right + 4, layer.right),
          std::min(r.bottom + 4, layer.bottom)};
}

bool TCommToLXLinkF::MarkInkNeighbours(TKRDrawDataCache& cache, const TRect& r) {
  const int32_t w = cache.width;
  uint8_t* mask = cache.changePlane;
  // Inside the border every changed pixel marks its eight neighbours.
  const int32_t x0 = std::max(r.left, 1), x1 = std::min(r.right, w - 1);
  // Starting at 1 and stopping one short of the far edge keeps row - w, row + w, x - 1 and x + 1
  // inside the plane without a test per pixel.
  const int32_t y0 = std::max(r.top, 1), y1 = std::min(r.bottom, cache.height - 1);
  bool found = false;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = mask + static_cast<size_t>(y) * w;
    for (int32_t x = x0; x < x1; ++x) {
      // Bit 0 is read as the change and bit 1 is written as the neighbour mark. Keeping them apart
      // stops the scan from taking its own marks for changes and spreading them across the
      // rectangle.
      if (!(row[x] & 1)) continue;
      found = true;
      for (uint8_t* line : {row - w, row, row + w}) {
        line[x - 1] |= 2;
        line[x] |= 2;
        line[x + 1] |= 2;
      }
    }
  }
  // The outermost pixels need no look once a change is known, since they are examined for the
  // answer alone and mark no neighbours.
  if (found) return true;
  // A change on the layer's outermost rows and columns lies outside the inner clip.
  auto changedIn = [&](int32_t y, int32_t from, int32_t to) {
    const uint8_t* row = mask + static_cast<size_t>(y) * w;
    for (int32_t x = from; x < to; ++x)
      if (row[x] & 1) return true;
    return false;
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Rows already scanned need just their ends. Example: for columns 0 to 10 and rows 0 to 10 of
    // a layer 100 by 50, row 0 is read in full, while row 5 is read at column 0 alone. When the
    // inner clip has no columns, as on the last column of the layer, each row is read in full.
    const bool innerRow = y >= y0 && y < y1 && x0 < x1;
    if (innerRow ? changedIn(y, r.left, x0) || changedIn(y, x1, r.right) : changedIn(y, r.left, r.right))
      return true;
  }
  return false;
}

void TCommToLXLinkF::NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj* sender, int32_t undo) {
  InkLayer* ink = WhiteboardService().Ink();
  if (!ink || !ink->PageContainer) return;
  TObj& container = *ink->PageContainer;
  // A negative page means the container's current one. The resolved index goes to the recorders
  // and the page list, while the undo entry below receives the page as given, together with the
  // page's ID.
  const int32_t index = page >= 0 ? page : container.pageIndex;
  TKRDrawDataCache* cache = ink->GetDrawDataCache(index);
  if (!cache || !cache->changePlane || cache->width <= 0 || cache->height <= 0) return;
  const TRect r = InkNoticeRect(rect, *cache);
  // MarkInkNeighbours also writes the neighbour marks, so it has to run before the cache is handed
  // to the journals; its false answer ends the notice before anything is marked dirty or sent.
  if (r.IsEmpty() || !MarkInkNeighbours(*cache, r)) return;
  cache->dirty = true;
  if (!InPlayer()) {
    NoteUnsavedChange(sender);
    const int32_t pageId = container.GetPageId(index);
    if (ByUserOrUndo(sender))
      if (TRecObjData* send = SendJournal()) send->NetAddDrawLayer(*cache, r, pageId);
    if (UndoStep(sender)) {
      // The engine's pixels from before the stroke count only when they cover the same layer.
      const bool sameSize = ink->SnapshotWidth == cache->width && ink->SnapshotHeight == cache->height;
      UndoData->UndoAddDrawLayer(*cache, sameSize ? ink->InkSnapshot.get() : nullptr, r, page, pageId,
                                 undo != 0);
    }
    SessionPendingStart(sender);
  }
  RecorderStep(sender, true, nullptr,
               [&](TRecObjData& journal, TObj&) { journal.RecordDrawLayer(*cache, r, index, sender); });
  if (!InPlayer()) DocfilesService().InvalidatePage(index);
  // Clearing waits until the send buffer, undo journal and recorders have been given the cache, or
  // they would find a mask without marks. The upper four bits survive, so 0x53 becomes 0x50, and a
  // second notice for the same rectangle finds no change and ends early.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = cache->changePlane + static_cast<size_t>(y) * cache->width;
    for (int32_t x = r.left; x < r.right; ++x) row[x] &= 0xF0;
  }
  // The engine's ink snapshot, the "before" of the next stroke's undo entry, takes this part anew.
  if (cache == ink->ActiveCache) ink->NoteInkChanged(r);
  WhiteboardService().InvalidateRect(r);
}

// --- Pictures, view, names ---

void TCommToLXLinkF::NotifyImageChanged(TObj& part, const TImg& newImage, int32_t page, TObj* sender,
                                        const TImg& oldImage) {
  if (InPlayer()) return;
  NoteUnsavedChange(sender);
  InvalidateSessionCopy(part);
  // The block builders only read the pictures they encode.
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddImage(&part, const_cast<TImg*>(&newImage), page);
  // An old picture with no width or height gives no undo entry.
  if (UndoStep(sender) && oldImage.width() > 0 && oldImage.height() > 0)
    UndoData->UndoAddImage(&part, const_cast<TImg*>(&oldImage), page);
  DocfilesService().InvalidatePartPages(part, page);
  // Recorders get no picture entry; the session page is cut instead.
  SessionPageCut(sender);
}

void TCommToLXLinkF::NotifyViewChanged(const TRect& newView, int32_t width, int32_t height, TObj* sender,
                                       const TRect& oldView) {
  WhiteboardServices& board = WhiteboardService();
  TRect view;
  TRect image;
  // Done before the check below, so the magnified view is released even when the new view is then
  // refused.
  if (board.GetViewRects(view, image) && view == image) board.FreeMagnifiedView();
  // Zero or negative sizes are refused here because the fractions divide by them.
  if (newView.bottom > height || width <= 0 || height <= 0) return;
  auto fractions = [width, height](const TRect& r, double out[4]) {
    // Fractions of the board size do not depend on pixels. Example: left 200, top 100, right 600,
    // bottom 400 on 800 by 400 gives 0.25, 0.25, 0.75 and 1.
    out[0] = static_cast<double>(r.left) / width;
    out[1] = static_cast<double>(r.top) / height;
    out[2] = static_cast<double>(r.right) / width;
    out[3] = static_cast<double>(r.bottom) / height;
  };
  double fresh[4];
  double old[4];
  fractions(newView, fresh);
  fractions(oldView, old);
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddView(fresh);
  // Undo stores the old view to return to, whereas peers and recorders get the new one.
  if (UndoStep(sender)) UndoData->UndoAddView(old);
  SessionPendingStart(sender);
  RecorderStep(sender, true, nullptr,
               [&](TRecObjData& journal, TObj&) { journal.RecordView(fresh, sender); });
  if (InPlayer()) return;
  DocfilesService().RepaintAll();
  ShellService().InvalidateBoard();
}

void TCommToLXLinkF::NotifyPartRenamed(const std::string& oldName, TObj& part, TObj* sender) {
  NoteUnsavedChange(sender);
  InvalidateSessionCopy(part);
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddRename(&part, oldName);
  if (UndoStep(sender)) UndoData->UndoAddRename(&part, oldName);
}

void TCommToLXLinkF::NotifyTableDataChanged(TObj& part, const std::string& stream, TVFile* saved,
                                            TObj* sender) {
  if (InPlayer()) return;
  // Table data is sent to peers but gets neither an undo entry nor a recorder step here.
  InvalidateSessionCopy(part);
  NoteUnsavedChange(sender);
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddTableData(&part, stream, saved);
  DocfilesService().InvalidateObject(part, stream);
}

// --- Structure ---

void TCommToLXLinkF::NetSendPartReplaced(TObj& removed, TObj& added) {
  // No sender is taken, so the replacement goes out whatever caused it; a caller must not use this
  // for a change that came from a peer.
  if (InPlayer()) return;
  if (TRecObjData* send = SendJournal()) send->NetAddStructureChange(&removed, &added, kNoPageId);
}

void TCommToLXLinkF::NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) {
  if (!removed && !added) return;
  if (added && !removed && added->parent && (page == -1 || page == added->parent->pageIndex) &&
      !(added->anim.runFlags & 0x10))
    RunService().ShowPart(*added);
  for (TObj* part : {removed, added})
    if (part) part->GetPageId(0);
  for (TObj* part : {removed, added})
    if (part) InvalidateSessionCopy(*part);
  // A replacement names no page. For a single part it is the ID of the given page; with page -1 an
  // added part counts as standing on its parent's current page, and a removed one on the page
  // PageLeft finds.
  int32_t pageId = kNoPageId;
  if (TObj* one = removed && added ? nullptr : removed ? removed : added; one && one->parent)
    pageId = one->parent->GetPageId(page >= 0 ? page : removed ? PageLeft(*removed) : one->parent->pageIndex);
  if (!InPlayer()) {
    if (!FromNetwork(sender))
      if (TRecObjData* send = SendJournal()) send->NetAddStructureChange(removed, added, pageId);
    NoteUnsavedChange(sender);
    if (UndoStep(sender)) UndoData->UndoAddStructureChange(removed, added, pageId);
    // After the undo writer, which names the removed part once more.
    if (removed && UndoData) UndoData->UndoForgetPart(removed);
  }
  // With a definite page the part may still stand on others, so the journals keep what they know
  // of it. A removal concerns recorders and players alike, an addition the recorders alone.
  if (page == -1) {
    // Copies: a journal that forgets or learns may end a recording, which empties its slot.
    if (removed)
      for (TObj* journalPart : GetAllRecorders())
        if (TRecObjData* journal = JournalOf(journalPart)) journal->ForgetPartTree(removed);
    if (added)
      for (TObj* recorder : std::vector<TObj*>(ActiveRecorders))
        if (TRecObjData* journal = JournalOf(recorder)) journal->LearnAddedPart(added);
  }
  if (InPlayer()) return;
  // A part added under a part with a session copy joins that copy at once unless the page was cut.
  if (!SessionPageCut(sender) && SessionDocument && added && added->parent && added->parent->lastCopy &&
      added->parent->lastCopy->root == SessionDocument.get())
    TObj::Clone(*added->parent->lastCopy, *added, -1);
  DocfilesService().InvalidateParts(removed, added);
  ShellService().InvalidateBoard();
}

void TCommToLXLinkF::UndoRecordPageList(TObj& container, int32_t idA, int32_t idB, TObj* sender) {
  NoteUnsavedChange(sender);
  // The journal receives no old state, just the container and two IDs. Sending and repainting are
  // the separate step NotifyPageListChanged.
  if (UndoStep(sender)) UndoData->UndoAddPageList(&container, idA, idB);
}

void TCommToLXLinkF::NotifyPageListChanged(TObj& container, int32_t idA, int32_t idB, TObj* sender) {
  if (InPlayer()) return;
  NoteUnsavedChange(sender);
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddPageList(&container, idA, idB);
  // The page list window shows the board's own pages, so a page list of a part below the board
  // does not touch it.
  if (&container == ShellService().DocumentRoot()) DocfilesService().PageListChanged(container, idA, idB);
  ShellService().InvalidateBoard();
}

void TCommToLXLinkF::UndoRecordPartInfo(TObj& part, TObj* sender) {
  NoteUnsavedChange(sender);
  if (UndoStep(sender)) UndoData->UndoAddPartInfo(&part);
}

void TCommToLXLinkF::NetSendPartInfo(TObj& part, TObj* sender) {
  // The unsaved change is not noted here; in this pair UndoRecordPartInfo does that, so calling
  // this alone leaves the board unmarked.
  InvalidateSessionCopy(part);
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddPartInfo(&part);
}

void TCommToLXLinkF::UndoRecordConnectors(TObj& part, TObj* sender) {
  NoteUnsavedChange(sender);
  if (UndoStep(sender)) UndoData->UndoAddConnectors(&part);
}

void TCommToLXLinkF::NotifyConnectorsChanged(TObj& part, TObj* sender) {
  NoteUnsavedChange(sender);
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddConnectors(&part);
  // Recorders see connector changes as code 104. No exemption is given, so those made by a script
  // are not recorded.
  RecorderStep(sender, false, nullptr,
               [&](TRecObjData& journal, TObj&) { journal.RecordChange(&part, nullptr, 104, sender); });
}

void TCommToLXLinkF::UndoRecordPartStructure(TObj& part, TObj* sender) {
  NoteUnsavedChange(sender);
  if (UndoStep(sender)) UndoData->UndoAddParentChildData(&part);
}

void TCommToLXLinkF::NetSendPartStructure(TObj& part, TObj* sender) {
  if (!FromNetwork(sender))
    if (TRecObjData* send = SendJournal()) send->NetAddParentChildData(&part);
}

// --- Lists ---

void TCommToLXLinkF::AddRecorder(TObj& part) {
  if (!AddToSlots(ActiveRecorders, part)) return;
  // These values make the next Tick see a difference, so a new recording starts with the current
  // cursor shape and pointer place; otherwise a resting pointer would be missing from it. Since
  // 9999 also stands for a pointer off the board, one that rests outside adds no entry.
  LastPointerX = 9999;
  LastPointerY = 9999;
  LastCursor = -1;
}

void TCommToLXLinkF::RemoveRecorder(TObj& part) { EmptySlotOf(ActiveRecorders, part); }

void TCommToLXLinkF::AddPlayer(TObj& part) { AddToSlots(Players, part); }

void TCommToLXLinkF::RemovePlayer(TObj& part) { EmptySlotOf(Players, part); }

// The slots go without stopping their journals, unlike StopAllPlayers.
void TCommToLXLinkF::ClearPlaybackList() { Players.clear(); }

std::vector<TObj*> TCommToLXLinkF::GetAllRecorders() const {
  std::vector<TObj*> all = ActiveRecorders;
  all.insert(all.end(), Players.begin(), Players.end());
  return all;
}

bool TCommToLXLinkF::IsRecording() {
  return std::any_of(ActiveRecorders.begin(), ActiveRecorders.end(), [](TObj* p) { return p != nullptr; });
}

bool TCommToLXLinkF::StopAllPlayers() {
  if (std::none_of(Players.begin(), Players.end(), [](TObj* p) { return p != nullptr; })) return false;
  // Stopping empties slots in the list itself, so the walk uses a copy, from the last slot to the
  // first.
  const std::vector<TObj*> players = Players;
  for (auto it = players.rbegin(); it != players.rend(); ++it)
    if (TRecObjData* journal = JournalOf(*it)) journal->Stop();
  return true;
}

void TCommToLXLinkF::ForgetPart(TObj& part) {
  ForgetDeletedInRecordersAndPlayers(part);
  NetServices& net = NetService();
  net.RemoveChangedPart(part);
  // If the deleted part is one of the buffers, that buffer's own journal is passed over and the
  // other one still forgets it.
  for (TObj* buffer : {net.SendPart(), net.ReceivePart()})
    if (TRecObjData* journal = buffer != &part ? JournalOf(buffer) : nullptr)
      journal->ForgetReferences(&part);
  SessionForgetPart(part);
  if (UndoData) UndoData->ForgetReferences(&part);
}

void TCommToLXLinkF::UndoForgetPart(TObj& part) {
  if (UndoData) UndoData->UndoForgetPart(&part);
}

// --- Stepping the players and drawing their pointers ---

void TCommToLXLinkF::Tick() {
  // By index and up to the players listed now: a step may end playback (its slot empties) or start
  // another player, and a part deleted by a step empties its slot before its memory goes.
  const size_t listed = Players.size();
  // The second bound guards against a step that shortens the list. A player started by a step and
  // appended waits for the next Tick, but one that takes an empty slot further on is still stepped
  // in this one.
  for (size_t i = 0; i < listed && i < Players.size(); ++i)
    if (TRecObjData* journal = JournalOf(Players[i])) journal->PlaybackStep();
  Players.erase(std::remove(Players.begin(), Players.end(), nullptr), Players.end());
  OpenRequestedSessionPage();
  RecordPointerStep();
  SplitLongSessionPage();
}

void TCommToLXLinkF::RecordPointerStep() {
  WhiteboardServices& engine = WhiteboardService();
  TRect view, viewImage;
  if (!engine.RecordsPointer() || !engine.GetViewRects(view, viewImage)) return;
  TObj* board = engine.CurrentDocument();
  ShellServices& shell = ShellService();
  const auto [x, y] = shell.CursorClientPos();
  const auto [clientWidth, clientHeight] = shell.ClientSize();
  // 9999 for both stays in place when the pointer is outside the window or no usable board or view
  // exists, so leaving the board is recorded as a move.
  int32_t px = 9999, py = 9999;
  const int32_t w = viewImage.Width(), h = viewImage.Height();
  if (board != nullptr && x >= 0 && y >= 0 && x <= clientWidth && y <= clientHeight && w > 0 && h > 0 &&
      view.Width() > 0 && view.Height() > 0) {
    const double f = static_cast<double>(w) / view.Width();
    const double g = static_cast<double>(h) / view.Height();
    const int32_t boardWidth = board->width, boardHeight = board->height;
    // Window pixels become board units counted from the centre, with y growing upwards. Example:
    // an image 1600 wide, a view 800 wide from left 200 and a board 1000 wide turn x = 400 into
    // 400 / 2 + 200 = 400, then 400 * 1000 / 1600 = 250, then 250 - 500 = -250.
    px = static_cast<int32_t>((x / f + view.left) * boardWidth / w - boardWidth / 2);
    py = static_cast<int32_t>(-((y / g + view.top) * boardHeight / h) + boardHeight / 2);
  }
  const auto record = [&](int32_t rx, int32_t ry) {
    for (size_t i = 0; i < ActiveRecorders.size(); ++i)
      if (TRecObjData* journal = JournalOf(ActiveRecorders[i])) journal->RecordPointer(board, rx, ry);
  };
  // The shape is recorded before the position, and even when the pointer has not moved.
  if (const auto cursor = static_cast<int32_t>(shell.CurrentCursor()); cursor != LastCursor) {
    LastCursor = cursor;
    record(kCursorShapeX, cursor);
  }
  // The distance is measured from the last recorded place, so slow movement adds up: from 100, a
  // move to 102 records nothing and the next to 103 does.
  if (std::abs(px - LastPointerX) > 2 || std::abs(py - LastPointerY) > 2) {
    LastPointerX = px;
    LastPointerY = py;
    record(px, py);
  }
}

void TCommToLXLinkF::ForgetDeletedInRecordersAndPlayers(TObj& part) {
  // By index: forgetting may end a recording or playback, which empties its slot.
  for (auto* list : {&ActiveRecorders, &Players})
    for (size_t i = 0; i < list->size(); ++i) {
      TObj* recorder = (*list)[i];
      if (recorder == &part) {
        // Its memory goes next: no slot may keep it.
        (*list)[i] = nullptr;
      } else if (TRecObjData* journal = JournalOf(recorder)) {
        journal->ForgetPartTree(&part);
        journal->ForgetReferences(&part);
      }
    }
}

void TCommToLXLinkF::DrawRecordingPointers(TImg& image, const TRect& rect) {
  for (TObj* player : Players)
    if (TRecObjData* journal = JournalOf(player)) journal->DrawPointerOnBoard(image, rect);
}

void TCommToLXLinkF::DrawPlaybackPointers(TImg& frame) {
  for (TObj* player : Players)
    if (TRecObjData* journal = JournalOf(player)) journal->DrawPointerInFrame(frame);
}

// --- Undo ---

void TCommToLXLinkF::RequestUndo() {
  // Only the request word is set; a later request made before the main loop runs replaces it.
  if (UndoData) UndoRequest = kUndoOneStep;
}

void TCommToLXLinkF::RequestRedo() {
  if (UndoData) UndoRequest = kRedoOneStep;
}

void TCommToLXLinkF::RequestUndoJump(int32_t groups) {
  if (!UndoData) return;
  // Remembering the cursor takes effect at once and leaves a pending request as it is.
  if (groups == kRememberUndoCursor) {
    RememberedCursor = UndoData->UndoCursor;
    return;
  }
  JumpTarget = groups;
  UndoRequest = kUndoJump;
}

void TCommToLXLinkF::RunUndoRequest() {
  if (UndoData && UndoRequest != kNoUndoRequest) {
    TRecObjData& j = *UndoData;
    switch (UndoRequest) {
      case kUndoOneStep:
        j.MoveUndoCursor(j.CountUndoStep());
        break;
      case kRedoOneStep:
        j.MoveUndoCursor(j.CountRedoStep());
        break;
      case kUndoJump:
        // The target counts from the remembered cursor, not from the present one, so steps made
        // since then are included; a result of 0 means the cursor already stands there.
        if (const int32_t groups = j.CountStepsBetween(RememberedCursor, JumpTarget); groups != 0)
          j.MoveUndoCursor(groups);
        break;
      default:
        j.MoveUndoCursor(UndoRequest);
        break;
    }
  }
  // The word is reset after the move, so a request made while the move runs is dropped with it.
  UndoRequest = kNoUndoRequest;
}

void TCommToLXLinkF::MarkUndoStep() {
  if (UndoData) UndoData->MarkUndoStep();
}

int32_t TCommToLXLinkF::GetUndoCursor() const { return UndoData ? UndoData->UndoCursor : 0; }

void TCommToLXLinkF::ClearUndoJournal() {
  if (UndoData) UndoData->RemoveEntries(0, true, -1);
}

// --- The recorder step and the stop operations ---

template <class Give>
void TCommToLXLinkF::RecorderStep(TObj* sender, bool compact, const TObj* scriptExempt, Give give) {
  TExecDM* interpreter = TheExecDM();
  const bool byScript = sender && interpreter && sender == &interpreter->ScratchPart();
  bool emptySlot = false;
  // By index: a recorder that ends or starts inside its writer changes the list.
  for (size_t i = 0; i < ActiveRecorders.size(); ++i) {
    TObj* recorder = ActiveRecorders[i];
    if (!recorder) {
      emptySlot = true;
      continue;
    }
    // A script's change skips each recorder unless an exemption is given and the recorder's parent
    // is that very part; a deeper descendant does not qualify.
    if (byScript && (!scriptExempt || recorder->parent != scriptExempt)) continue;
    if (TRecObjData* journal = JournalOf(recorder)) give(*journal, *recorder);
  }
  // A slot emptied after the loop has passed it goes unnoticed here and stays until a later
  // compacting step meets it.
  if (compact && emptySlot) std::erase(ActiveRecorders, nullptr);
}

void TCommToLXLinkF::NotifyRecorders(TObj& part, SysVarCode code) {
  const int32_t c = CodeOf(code);
  // The same range that NotifyPropertyChanged keeps from recorders; with no sender passed on, the
  // script filter does not apply and all active recorders get the change.
  if (c >= 26 && c <= 29) return;
  RecorderStep(nullptr, false, nullptr,
               [&](TRecObjData& journal, TObj&) { journal.RecordChange(&part, nullptr, c, nullptr); });
}

void TCommToLXLinkF::StopRecordersInside(TObj& part, const std::string&) {
  const TObj* document = RecordingDocument();
  // The journals are collected first, because EndRecording empties slots of the list being walked.
  std::vector<TRecObjData*> inside;
  for (TObj* recorder : ActiveRecorders)
    if (recorder && part.IsSelfOrDescendant(recorder) && !(document && recorder->root == document))
      if (TRecObjData* journal = JournalOf(recorder)) inside.push_back(journal);
  for (TRecObjData* journal : inside) journal->EndRecording();
}

void TCommToLXLinkF::StopAllRecordings() {
  for (TObj* part : GetAllRecorders())
    if (TRecObjData* journal = JournalOf(part)) journal->Stop();
  // Stopping leaves emptied slots behind, and clearing both lists removes them along with any part
  // whose journal did not take itself out.
  ActiveRecorders.clear();
  Players.clear();
}

void TCommToLXLinkF::StopPlayingRecordersInside(TObj& part) {
  if (part.anim.playing) return;
  // A copy, since Stop empties the player's slot in the list.
  const std::vector<TObj*> players = Players;
  for (TObj* player : players)
    if (player && player != &part && part.IsSelfOrDescendant(player))
      if (TRecObjData* journal = JournalOf(player)) journal->Stop();
}

void TCommToLXLinkF::StopRecording(TObj& recording) {
  if (TRecObjData* journal = JournalOf(&recording)) journal->Stop();
}

void TCommToLXLinkF::DetachSoundParts(TObj& recording, bool when, TObj* sender) {
  if (TRecObjData* journal = JournalOf(&recording)) journal->RemoveSoundChildren(when, sender);
}

}  // namespace quillory
