// Recording sessions of the record button: the session document, its pages, the cuts, and the end of a
// session with its panel, placing, saving and dropping.
#include "journal/Session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "docfiles/Services.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "media/Services.h"
#include "parts/Imageobj.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// The split limits come in two pairs, and SplitLongSessionPage ends a page when either value of a
// pair is reached. Steps are hundredths of a second, so 18000 are 180 seconds; words are elements
// of the recorder's Entries. The held pair is twice as large, which gives a stroke in progress
// time to finish.
constexpr int32_t kSplitSteps = 18000;  // 3 minutes
constexpr int32_t kSplitWords = 30000;
constexpr int32_t kHeldSplitSteps = 36000;  // 6 minutes while the pointer is held
constexpr int32_t kHeldSplitWords = 60000;
constexpr int32_t kSlotWidth = 96;
constexpr int32_t kSlotReach = 48;
constexpr int32_t kSlotCount = 100;

const char* const kSessionPartMemo = "記録ﾎﾞﾀﾝによって作成された記録部品です。";

TObj* ShownBoard() { return ShellService().DocumentRoot(); }

int32_t RecordingCount() { return ShellService().RecordingTime(); }

// Sets the part's position and writes it into its keyframe on the parent's current page.
void PlaceAt(TObj& part, double x, double y) {
  part.SetX(x);
  part.SetY(y);
  part.StoreX(false, &part);
  part.StoreY(false, &part);
}

// The picture of `from`'s page `fromPage` becomes `to`'s page `toPage` (both picture parts).
void CopyPagePicture(TObj& from, int32_t fromPage, TObj& to, int32_t toPage) {
  // The static_casts below check nothing, so both parts must be of a picture kind and have their
  // kindData before they are reached.
  if (!IsPictureKind(from.kind) || !IsPictureKind(to.kind) || !from.kindData || !to.kindData) return;
  static_cast<TImageObjData&>(*to.kindData)
      .CopyPageFrom(static_cast<TImageObjData&>(*from.kindData), fromPage, toPage, &to);
}

// The board's current ink layer into the session document's stream of `page`, run-length coded. The
// board's own write-back is not touched.
void CopyInkLayer(TObj& board, TObj& doc, int32_t page) {
  // Only an ink layer that currently belongs to this board is copied; with another container, or
  // no cache for the current page, the document's page gets no ink stream.
  InkLayer* ink = WhiteboardService().Ink();
  if (!ink || ink->PageContainer != &board || !doc.container) return;
  TKRDrawDataCache* cache = ink->GetDrawDataCache(board.pageIndex);
  if (!cache) return;
  // The flag is read before WriteRle and put back after it, because this write goes to the
  // document's stream and must not count as saving the board's own page.
  const bool dirty = cache->dirty;
  TVFile stream(doc.container.get(), DrawDataStreamName(page));
  cache->WriteRle(stream);
  cache->dirty = dirty;
}

// The session document takes the current values of the board's own user variables: its script, the
// board's, gave it the same ones.
void CopyOwnVariables(TObj& board, TObj& doc) {
  // Variables are matched by name. One that is missing on either side, or has no value there, is
  // passed over, so the document keeps what its compiled script gave it.
  for (const VariableEntry& from : board.scriptData.variables) {
    if (!IsOwnValue(from.code) || !from.Value()) continue;
    for (const VariableEntry& to : doc.scriptData.variables)
      if (IsOwnValue(to.code) && to.Value() && to.name == from.name)
        ScriptService().Assign(*to.Value(), *from.Value(), ExecCause::Compiled, nullptr);
  }
}

// "$Rec<p>_<n>": n the smallest number for which neither the board nor the document has that child.
std::string SessionPartName(const TObj& board, const TObj& doc, size_t page) {
  // With "$Rec2_0" already on the board, page 2 gets "$Rec2_1". The board is checked as well as
  // the document because its parts are copied into the document only after the name is chosen.
  std::string name;
  for (int32_t n = 0; n <= 9999; ++n) {
    name = "$Rec" + std::to_string(page) + "_" + std::to_string(n);
    if (!board.FindChild(name) && !doc.FindChild(name)) break;
  }
  return name;
}

// The session page's recording part on the document's current page.
TObj& CreateSessionPart(TObj& doc, const std::string& name) {
  // The recording data is made here if CreateChild left none, since the journal of this part is
  // started and ended later. The position is stored as a keyframe at a quarter of the height,
  // negated: a document 1080 high gives y = -270.
  TObj& part = *TObj::CreateChild(doc, name, kindRecording, -1);
  if (!part.kindData) part.kindData = std::make_unique<TRecObjData>(part);
  part.memo = kSessionPartMemo;
  part.SetAlpha(255);
  part.StoreAlpha(false, &part);
  PlaceAt(part, 0, -(doc.height / 4));
  part.anim.autoZeroPage = 1;
  part.anim.mouseModes = 3;
  part.anim.dragFlags = 4;
  return part;
}

}  // namespace

// --- Naming and panel texts ---

std::string SessionFileStem(int64_t startSeconds) {
  const std::tm t = LocalTime(startSeconds);
  char time[64];
  std::snprintf(time, sizeof time, "%02d時%02d分%02d秒", t.tm_hour, t.tm_min, t.tm_sec);
  return DayDateText(t) + time;
}

// Adding 59 hundredths rounds up from a remainder of 41, and the minimum of 100 keeps the text
// from showing 0 seconds. A count of 140 becomes 199 and shows 1 second, 141 becomes 200 and shows
// 2, and 5941 becomes 6000 and shows 1 minute 0 seconds.
std::string SessionDurationText(int32_t count) {
  const int32_t d = std::max(count + 59, 100);
  char text[64];
  if (d / 6000 < 1)
    std::snprintf(text, sizeof text, "約 %d 秒", (d / 100) % 60);
  else
    std::snprintf(text, sizeof text, "約 %d 分 %d 秒", d / 6000, (d / 100) % 60);
  return text;
}

// Scales the width with the height, rounding down: 1920 x 1080 becomes 853 x 480. The product is
// formed in 64 bits so that a large width cannot overflow. Sizes up to 480 high pass unchanged.
std::pair<int32_t, int32_t> SessionOutputSize(int32_t width, int32_t height, bool limitHeight) {
  if (limitHeight && height > 480) return {static_cast<int32_t>(int64_t{width} * 480 / height), 480};
  return {width, height};
}

// Looks for a free place in steps of 96 pixels among the recording parts whose y is less than 48
// from the clone's. Both the unshifted slot i and the slot shifted by k must be free. With k = 1
// and a part at x 0, slot 0 is taken; slot 1 tests 96 and 192, and 192 is returned.
int32_t SessionSlotX(TObj& board, int32_t page, const TObj& clone, int32_t k) {
  const PlacementList* list = board.PageList(page);
  const double y = clone.y;
  int32_t x = 0;
  for (int32_t i = 0; i < kSlotCount; ++i) {
    // Once slots come within 48 pixels of half the board's width, the search gives up and returns
    // 0. On a board 1000 wide the limit is 452, so i = 4 (384) is still tried and i = 5 (480) is
    // not.
    if (i * kSlotWidth >= board.width / 2 - kSlotReach) return 0;
    x = (i + k) * kSlotWidth;
    bool taken = false;
    for (size_t j = 0; list && j < list->size() && !taken; ++j) {
      const Placement& p = *(*list)[j];
      if (!p.part || p.part == &clone || p.part->kind != kindRecording) continue;
      if (std::abs(p.y - y) >= kSlotReach) continue;
      taken = std::abs(p.x - i * kSlotWidth) < kSlotWidth || std::abs(p.x - x) < kSlotWidth;
    }
    if (!taken) return x;
  }
  return x;
}

std::string SessionOutputFolder(const std::string& resolved, bool perDay, int64_t startSeconds) {
  std::filesystem::path folder(resolved);
  if (!perDay) return folder.string();
  std::filesystem::path day = folder / DayFolderName(LocalTime(startSeconds));
  // The folder name comes from the clock alone; still, the folder made must stay inside the resolved one.
  const std::filesystem::path base = folder.lexically_normal();
  const std::filesystem::path made = day.lexically_normal();
  // The paths are compared component by component, so a sibling such as "rec2" does not pass as
  // lying inside "rec". Unless every component of the base is matched, the resolved folder itself
  // is used.
  const auto [end, _] = std::mismatch(base.begin(), base.end(), made.begin(), made.end());
  if (end != base.end()) return folder.string();
  return OwnFolderOr(day.string(), folder.string());
}

// --- Starting and ending pages ---

void TCommToLXLinkF::StartRecordingSession() {
  // Sets up the session document but opens no page: the cut request set at the end leaves that to
  // OpenRequestedSessionPage. Nothing happens while a session document exists, without a board, or
  // in player mode.
  TObj* board = ShownBoard();
  if (SessionDocument || !board || ModeFlags().player) return;
  SessionPaused = false;
  LastPointerX = 9999;
  LastPointerY = 9999;
  LastCursor = -1;
  Reserved = 0;
  MediaService().ForgetRecordings();
  SessionStartTime = TheClock().WallSeconds();
  // The view is kept as fractions of the ink board's size, with the whole board as the default
  // when no view rectangles or sizes are available. SetExportMode reads it later.
  StartView[0] = 0;
  StartView[1] = 0;
  StartView[2] = 1;
  StartView[3] = 1;
  TRect view;
  TRect image;
  const InkLayer* ink = WhiteboardService().Ink();
  if (WhiteboardService().GetViewRects(view, image) && ink && ink->BoardWidth > 0 && ink->BoardHeight > 0) {
    StartView[0] = static_cast<double>(view.left) / ink->BoardWidth;
    StartView[1] = static_cast<double>(view.top) / ink->BoardHeight;
    StartView[2] = static_cast<double>(view.right) / ink->BoardWidth;
    StartView[3] = static_cast<double>(view.bottom) / ink->BoardHeight;
  }
  SessionDocument = TObj::CreateRoot(board->name, kindPicture);
  TObj& doc = *SessionDocument;
  PageChangeRecorded = false;
  SessionPages.clear();
  SessionPageIds.clear();
  MediaService().BeginBoardRecording(doc);
  doc.SetSizeCentered(board->width, board->height, &doc);
  // The script must be in place before CompilePart, which creates the variables that
  // CopyOwnVariables later fills by name.
  doc.scriptData.script = board->scriptData.script;
  ScriptService().CompilePart(doc, false);
  doc.anim.dispAnim = 0;
  doc.anim.stepAnim = 0;
  doc.anim.mouseModes |= 0x01;
  doc.anim.dragFlags = 4;
  doc.anim.loopCount = 1;
  doc.SetPageDuration(0, 100);
  board->lastCopy = &doc;
  // Alpha 0 marks that the document's first page is still unused. BeginRecordingPage then takes
  // that page instead of inserting one, and sets alpha to 255.
  doc.alpha = 0;
  PageCutRequest = true;
}

// Takes a picture of the board's current page into a document page and puts a new recording part
// on it. The first page only waits for BeginPendingRecording; later pages start recording at once.
void TCommToLXLinkF::BeginRecordingPage() {
  TObj* board = ShownBoard();
  if (!SessionDocument || !board) return;
  TObj& doc = *SessionDocument;
  PageStartCount = RecordingCount();
  BoardPageAtStart = board->pageIndex;
  if (doc.alpha != 0) {
    // A further page inherits the last page's duration and effect, which are read before the
    // insertion. SetPagePos then turns the document to it, so that the copies below land on the
    // new page.
    const int32_t last = doc.PageCount() - 1;
    const int32_t duration = doc.GetPageDuration(last);
    const uint32_t effect = doc.GetPageEffectWordAt(last);
    doc.InsertPage(last + 1, "", -1);
    doc.RebuildPageIds();
    doc.SetPageDuration(last + 1, duration);
    doc.StorePageEffect(last + 1, effect);
    doc.SetPagePos(last + 1);
  } else {
    doc.alpha = 255;
  }
  const int32_t page = doc.pageIndex;
  CopyInkLayer(*board, doc, page);
  const std::string name = SessionPartName(*board, doc, SessionPages.size());
  if (IsPictureKind(board->kind)) CopyPagePicture(*board, board->pageIndex, doc, page);
  // Every part of the board's page gets its session copy; their connections are made again among them.
  std::vector<TObj*> pairs;
  if (const PlacementList* list = board->PageList(board->pageIndex)) {
    // The part pointers are collected first, so that the copying does not walk the board's live
    // placement list. Placements without a part are left out.
    const std::vector<TObj*> parts = [&] {
      std::vector<TObj*> all;
      for (const auto& k : *list)
        if (k->part) all.push_back(k->part);
      return all;
    }();
    for (TObj* part : parts) {
      part->CopyOrUpdateInto(doc);
      // Only a pair whose two lastCopy pointers name each other is used. The list is flat,
      // original then copy, as CopyConnections receives it.
      if (part->lastCopy && part->lastCopy->lastCopy == part) {
        pairs.push_back(part);
        pairs.push_back(part->lastCopy);
      }
    }
  }
  CopyOwnVariables(*board, doc);
  TObj::CopyConnections(pairs);
  TObj& part = CreateSessionPart(doc, name);
  if (!SessionPages.empty()) {
    SessionStarted = true;
    JournalOf(&part)->StartRecording(board);
  } else {
    SessionStarted = false;
  }
  // Both lists grow together, so an index names the recording part and the board page it was made
  // from. SessionPages.size() also supplied the page number in the name above, so the part must be
  // added after naming.
  SessionPages.push_back(&part);
  SessionPageIds.push_back(board->GetPageId(board->pageIndex));
  SessionRecorder = &part;
  WhiteboardService().DrawRecordButton(RecordingCount());
}

// Closes the recorder's journal, renews the page picture and sets the page's length. It requests
// no new page; the callers do that or pause the session.
void TCommToLXLinkF::EndRecordingPage(TObj& board, int32_t page) {
  if (!SessionDocument) return;
  TObj& doc = *SessionDocument;
  if (TRecObjData* journal = JournalOf(SessionRecorder)) {
    journal->EndRecording();
    // The first page's recorder is cloned after its recording has ended but before
    // RetargetToCopies changes the journal's references, so this order must stay.
    if (doc.PageCount() == 1) FirstSessionPageCopy = TObj::Clone(*SessionRecorder, false, -1);
    journal->RetargetToCopies();
    journal->WriteText();
    ShellService().CaptureTransparentBackground(doc);
    SessionRecorder->MoveInZOrder(-1, 100000, SessionRecorder);
  }
  // Replaces the picture copied when the page began, so the document page ends up with the board's
  // picture as it is now.
  if (IsPictureKind(board.kind)) CopyPagePicture(board, page, doc, doc.pageIndex);
  // Hundredths of a second times 10 give milliseconds: 18000 steps become 180000. The product is
  // formed in 64 bits and clamped, so an empty page still lasts 20.
  const int64_t steps = int64_t{RecordingCount()} - PageStartCount;
  doc.SetPageDuration(doc.pageIndex, static_cast<int32_t>(std::clamp<int64_t>(steps * 10, 20, INT32_MAX)));
}

// --- Cuts ---

bool TCommToLXLinkF::IsRecordingPending() { return SessionRecorder && !SessionStarted; }

// SessionStarted is set before anything else is called, so a nested call returns at once. The
// count and PageStartCount must be reset together, or the page length would be measured from a
// stale start. StartPage becomes -1 if the board has left the page it showed when the session page
// was made.
void TCommToLXLinkF::BeginPendingRecording() {
  TObj* board = ShownBoard();
  if (!SessionRecorder || SessionStarted || !board) return;
  SessionStarted = true;
  // The count starts again; so does the page it measures.
  ShellService().SetRecordingTime(0);
  PageStartCount = 0;
  TRecObjData* journal = JournalOf(SessionRecorder);
  journal->StartRecording(board);
  WhiteboardService().DrawRecordButton(0);
  if (!SessionPageIds.empty() && board->GetPageId(board->pageIndex) != SessionPageIds.front())
    journal->StartPage = -1;
}

// Only a change without a sender starts a waiting recording, and not while the session is paused.
void TCommToLXLinkF::SessionPendingStart(const TObj* sender) {
  if (!sender && !SessionPaused && IsRecordingPending()) BeginPendingRecording();
}

// Climbs to the ancestor directly below the root, because BeginRecordingPage pairs parts at that
// level. For a button inside a group, the group's copy loses its pointer back, so the two no
// longer count as a pair.
void TCommToLXLinkF::InvalidateSessionCopy(TObj& part) {
  if (!SessionDocument || !part.parent) return;
  TObj* top = &part;
  while (top->parent && top->parent->parent) top = top->parent;
  if (top->lastCopy) top->lastCopy->lastCopy = nullptr;
}

// Returns true only when a page was really ended. A page that is still pending, or has not
// advanced by one count, is not cut.
bool TCommToLXLinkF::SessionPageCut(const TObj* sender) {
  TObj* board = ShownBoard();
  if (!ByUserOrUndo(sender) || !SessionDocument || SessionPaused || !SessionStarted || !board ||
      RecordingCount() == PageStartCount)
    return false;
  EndRecordingPage(*board, board->pageIndex);
  PageCutRequest = true;
  return true;
}

// With goOn 0 the session is paused and no page follows; otherwise a new page is requested. Unlike
// SessionPageCut this also ends a page whose recording is still pending. Removing the session's
// own recorder causes no cut.
void TCommToLXLinkF::CutRecordingPage(TObj& part, int32_t goOn) {
  TObj* board = ShownBoard();
  if (&part == SessionRecorder || !SessionDocument || SessionPaused || !board ||
      RecordingCount() == PageStartCount)
    return;
  EndRecordingPage(*board, board->pageIndex);
  PageCutRequest = goOn != 0;
  SessionPaused = goOn == 0;
  WhiteboardService().DrawRecordButton(RecordingCount());
}

// The request is cleared before the page is opened, so that one made during the opening is kept
// for the next call.
void TCommToLXLinkF::OpenRequestedSessionPage() {
  if (!PageCutRequest) return;
  PageCutRequest = false;
  BeginRecordingPage();
}

void TCommToLXLinkF::SplitLongSessionPage() {
  TObj* board = ShownBoard();
  if (!SessionDocument || SessionPaused || !board) return;
  const int64_t e = int64_t{RecordingCount()} - PageStartCount;
  const TRecObjData* journal = JournalOf(SessionRecorder);
  const size_t w = journal ? journal->Entries.size() : 0;
  if (e < kSplitSteps && w < kSplitWords) return;
  // While the pointer is held, the cut waits as long as both held limits are unreached. At 20000
  // steps and few words a held pointer postpones it; at 36000 steps the page is cut regardless.
  if (e < kHeldSplitSteps && w < kHeldSplitWords && ShellService().PointerButtonHeld()) return;
  EndRecordingPage(*board, board->pageIndex);
  PageCutRequest = true;
}

// A recording still pending is started first, so that EndRecordingPage has a started journal to
// close. The players are visited through a copy of the list, so a change to Players during the
// loop does not disturb it.
void TCommToLXLinkF::NotifyBoardPageChanged() {
  TObj* board = ShownBoard();
  if (SessionDocument && !SessionPaused && board && RecordingCount() != PageStartCount) {
    BeginPendingRecording();
    EndRecordingPage(*board, board->pageIndex);
    PageCutRequest = true;
  }
  // A player's ink baseline belongs to the page it was taken on.
  for (TObj* player : std::vector<TObj*>(Players))
    if (TRecObjData* journal = JournalOf(player)) journal->OnBoardPageChanged();
  ShellService().InvalidateBoard();
}

// ForgetReferences empties the matching rows without removing them, so the row numbers held by
// journal entries stay valid. The recorder's own journal is left alone when the recorder itself is
// the part.
void TCommToLXLinkF::SessionForgetPart(TObj& part) {
  if (TRecObjData* journal = SessionRecorder != &part ? JournalOf(SessionRecorder) : nullptr)
    journal->ForgetReferences(&part);
}

// --- Export ---

void TCommToLXLinkF::SetExportMode(bool begin) {
  // SavedPlayers also serves as the flag that export mode is on. A second begin, or an end without
  // a begin, therefore changes nothing and shows the error message.
  if (begin && !SavedPlayers) {
    SavedPlayers = std::make_unique<std::vector<TObj*>>(std::move(Players));
    Players.clear();
    SavedSessionPages = std::make_unique<std::vector<TObj*>>(std::move(SessionPages));
    SessionPages.clear();
    double view[4] = {0, 0, 1, 1};
    if (ExportViewGiven) std::copy(StartView, StartView + 4, view);
    RunServices& run = RunService();
    const TRect area = run.ExportArea();
    // The export area applies only if the view is still the whole board, so a given partial view
    // wins. On a 1000 x 500 board, the area 100, 50, 600, 300 becomes 0.1, 0.1, 0.6, 0.6.
    const TObj* board = run.RunningRoot();
    if (area.left < area.right && view[0] == 0 && view[1] == 0 && view[2] == 1 && view[3] == 1 && board &&
        board->width > 0 && board->height > 0) {
      view[0] = static_cast<double>(area.left) / board->width;
      view[1] = static_cast<double>(area.top) / board->height;
      view[2] = static_cast<double>(area.right) / board->width;
      view[3] = static_cast<double>(area.bottom) / board->height;
    }
    run.SetExportView(view);
  } else if (!begin && SavedPlayers) {
    // The saved lists replace the current ones, so players or session pages added during the
    // export are dropped from them.
    Players = std::move(*SavedPlayers);
    SavedPlayers.reset();
    SessionPages = std::move(*SavedSessionPages);
    SavedSessionPages.reset();
  } else {
    ShowErrorMessage("ExecForAVIStartStop");
  }
}

}  // namespace quillory
