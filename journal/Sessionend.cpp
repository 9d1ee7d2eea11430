// The end of a recording session: the recording-end panel and what its answer does with the session
// document (saved as a recording file, exported, placed on the board as recording parts, or dropped).
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "board/Connector.h"
#include "board/Obj.h"
#include "board/Pages.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Services.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "journal/Session.h"
#include "media/Services.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {
namespace {

// Results of the recording-end panel.
constexpr int32_t kDrop = -1;
constexpr int32_t kSaveAndOpen = 0;
constexpr int32_t kMovie = 1;
constexpr int32_t kSave = 2;
constexpr int32_t kGif = 3;
constexpr int32_t kPlaceKeep = 4;
constexpr int32_t kPlaceRepeatPause = 7;
constexpr int32_t kPlaceLast = 8;

// The kind of the connector that carries a placed part's "Out" (plain, as every kind divisible by 5).
constexpr uint8_t kOutConnectorKind = 5;

// The scales that place a recording part by the panel's result.
std::pair<double, double> PlacedScales(int32_t result) {
  switch (result) {
    case 5:
      return {1, 1};
    case 4:
    case 6:
      return {1, -1};
    default:
      return {-1, -1};
  }
}

// Every sound child of `part` leaves all its pages.
void RemoveSoundChildren(TObj& part) {
  std::vector<TObj*> sounds;
  for (size_t i = 0; i < part.children.size(); ++i)
    if (part.children[i]->kind == kindSound) sounds.push_back(part.children[i].get());
  for (auto it = sounds.rbegin(); it != sounds.rend(); ++it) (*it)->RemoveFromPage(-1, &part);
}

// The part pulses "Out" when its playback ends; an input connector at its left edge and one at its
// right edge that carries "Out" let it start and chain other parts.
void AddOutConnectors(TObj& part) {
  part.scriptData.script = "Out;\r\n";
  ScriptService().CompilePart(part, false);
  const int32_t half = part.width / 2;
  for (const auto& [kind, x] : {std::pair<uint8_t, int32_t>{ckReceive, -half}, {kOutConnectorKind, half}}) {
    auto k = std::make_unique<TConnector>();
    k->kind = kind;
    k->radius = 10;
    k->owner = &part;
    k->localX = x;
    k->UpdateWorldPos();
    part.connectors.push_back(std::move(k));
  }
  part.connectors.back()->LinkValueByName("Out");
}

// The session page's ink replaces the board page's where they differ; the change mask marks every byte
// that changed, and the engine's before-pixels are the board's, so that one undo takes it back.
void PlaceSessionInk(TObj& doc, int32_t sessionPage, int32_t boardPage) {
  InkLayer* ink = WhiteboardService().Ink();
  if (!ink) return;
  const std::optional<InkMapData> session = LoadDrawData(doc, sessionPage);
  TKRDrawDataCache* cache = ink->GetDrawDataCache(boardPage);
  if (!session || !cache || !cache->changePlane || cache->width != session->width ||
      cache->height != session->height)
    return;
  const size_t pixels = static_cast<size_t>(cache->width) * cache->height;
  uint8_t* plane = cache->InkPlane();
  const uint8_t* fresh = session->map.get();
  if (std::memcmp(plane, fresh, pixels) == 0) return;
  const uint64_t bytes = cache->PlaneBytes();
  ink->InkSnapshot = AllocInkBuffer(bytes + 4);
  if (ink->InkSnapshot) {
    std::memcpy(ink->InkSnapshot.get(), plane, bytes);
    ink->SnapshotWidth = cache->width;
    ink->SnapshotHeight = cache->height;
  }
  for (size_t i = 0; i < pixels; ++i) {
    if (plane[i] == fresh[i]) continue;
    plane[i] = fresh[i];
    cache->changePlane[i] |= 1;
  }
  cache->dirty = true;
  JournalService().NotifyDrawLayerChanged(nullptr, boardPage, nullptr, 1);
  ShellService().InvalidateBoard();
}

}  // namespace

bool TCommToLXLinkF::ChooseSessionResult(TObj& board, RecordingEndChoice& choice, SaveClipChoice& clip) {
  TObj& doc = *SessionDocument;
  if (!SessionStarted) {
    ShellService().CaptureTransparentBackground(doc);
    choice.result = kSave;
    return false;
  }
  WhiteboardServices& whiteboard = WhiteboardService();
  const RecordingSessionSettings settings = whiteboard.SessionSettings();
  choice.result = kDrop;
  if (!ModeFlags().EditingTools || !settings.showEndPanel) return false;
  const std::string title = "記録終了 - " + std::to_string(doc.PageCount()) + "ﾍﾟｰｼﾞ " +
                            SessionDurationText(ShellService().RecordingTime());
  ShellService().SetRecordingTime(0);
  choice.useSound = whiteboard.RecordsSound();
  LockPump();
  bool shown = false;
  for (;;) {
    if (!whiteboard.ShowRecordingEndPanel(title, choice)) {
      choice.result = kDrop;
      break;
    }
    shown = true;
    if (choice.result != kMovie && choice.result != kGif) break;
    const auto [w, h] = SessionOutputSize(doc.width, doc.height, settings.limitMovieHeight);
    clip = SaveClipChoice{};
    clip.width = w;
    clip.height = h;
    if (DocfilesService().ShowSaveClipDialog(board, choice.result == kGif, clip)) {
      RunService().SetExportArea(clip.area);
      break;
    }
  }
  UnlockPump();
  // No panel to show is the same as the setting off.
  return shown;
}

void TCommToLXLinkF::EndRecordingSession() {
  PageCutRequest = false;
  TObj* board = ShellService().DocumentRoot();
  if (!SessionDocument || !board) return;
  EndRecordingPage(*board, board->pageIndex);
  MediaService().EndBoardRecording();
  RecordingEndChoice choice;
  SaveClipChoice clip;
  const bool panelShown = ChooseSessionResult(*board, choice, clip);
  const int32_t result = choice.result;
  if (!choice.useSound) DropSessionSounds();
  if (choice.addConnector) ConnectSessionParts();
  if (result >= kPlaceKeep && result <= kPlaceLast) PlaceSessionParts(*board, result, choice);
  if (panelShown && (result == kDrop || result >= kPlaceKeep)) {
    DropSessionDocument(*board);
    return;
  }
  SaveSessionDocument(*board, result, panelShown, clip);
  FirstSessionPageCopy.reset();
}

void TCommToLXLinkF::DropSessionSounds() {
  // The removals must not reach the session itself.
  std::unique_ptr<TObj> aside = std::move(SessionDocument);
  for (TObj* part : SessionPages) RemoveSoundChildren(*part);
  if (FirstSessionPageCopy) RemoveSoundChildren(*FirstSessionPageCopy);
  SessionDocument = std::move(aside);
}

void TCommToLXLinkF::ConnectSessionParts() {
  for (TObj* part : SessionPages) AddOutConnectors(*part);
  if (FirstSessionPageCopy) AddOutConnectors(*FirstSessionPageCopy);
}

void TCommToLXLinkF::PlaceSessionParts(TObj& board, int32_t result, const RecordingEndChoice& choice) {
  if (!FirstSessionPageCopy) return;
  TObj& doc = *SessionDocument;
  for (size_t n = SessionPages.size(); n-- > 0;) {
    const int32_t id = SessionPageIds[n];
    const int32_t k =
        static_cast<int32_t>(std::count(SessionPageIds.begin(), SessionPageIds.begin() + n, id));
    const int32_t page = board.FindPageById(id);
    if (page == kNoPageId || page < 0 || page >= board.PageCount()) continue;
    if (board.pageIndex != page) board.GoToPagePos(nullptr, -1, page);
    TRecObjData* source = JournalOf(SessionPages[n]);
    if (!source || source->State == jsEmpty || source->State == jsRecording) continue;
    TObj& clone = TObj::Clone(board, *SessionPages[n], page);
    clone.anim.autoZeroPage = choice.usePlayPause ? 0 : 1;
    clone.anim.stepAnim = choice.notRestore ? 0 : 1;
    clone.RenameObject("Rec", false);
    clone.memo = kPlacedPartMemo;
    ScriptService().CompilePart(clone, false);
    clone.anim.dispAnim = 0;
    clone.y = -(board.height / 4);
    clone.x = SessionSlotX(board, page, clone, k);
    clone.alpha = 255;
    const auto [sx, sy] = PlacedScales(result);
    clone.scaleX = sx;
    clone.scaleY = sy;
    if (result == kPlaceRepeatPause) clone.anim.autoZeroPage = 0;
    if (result == kPlaceKeep) clone.anim.stepAnim = 1;
    if (Placement* k0 = clone.GetPlacement(page)) {
      k0->x = clone.x;
      k0->y = clone.y;
      k0->alpha = 255;
      k0->scaleX = clone.EffectiveScaleX();
      k0->scaleY = clone.EffectiveScaleY();
    }
    clone.UpdateConnectors(nullptr);
    clone.SetChangeFlags(clone.changeFlags | cfAllChanged);
    if (page == board.pageIndex) clone.anim.runFlags |= 0x10;
    if (TRecObjData* journal = JournalOf(&clone)) {
      // Counted as recording while its start values go to the board, the part cannot be started by its
      // own page position among them.
      journal->State = jsRecording;
      journal->ApplyStartValues();
      journal->State = jsStopped;
    }
    PlaceSessionInk(doc, static_cast<int32_t>(n), page);
    NotifyPartAddedOrRemoved(nullptr, &clone, page, nullptr);
  }
}

void TCommToLXLinkF::DropSessionDocument(TObj& board) {
  SessionRecorder = nullptr;
  std::unique_ptr<TObj> doc = std::move(SessionDocument);
  SessionPages.clear();
  SessionPageIds.clear();
  RunService().DeleteLater(doc, nullptr);
  board.ClearCopyLinks();
  FirstSessionPageCopy.reset();
}

void TCommToLXLinkF::SaveSessionDocument(TObj& board, int32_t result, bool panelShown,
                                         const SaveClipChoice& clip) {
  TObj& doc = *SessionDocument;
  SetProgressTitle("記録保存", false);
  doc.SetPagePos(0);
  // Recording parts of page 0 that still record are dropped; without any other the page lasts 0 ms.
  std::vector<TObj*> recording;
  bool otherRecording = false;
  if (const PlacementList* list = doc.PageList(0))
    for (const auto& k : *list) {
      if (!k->part || k->part->kind != kindRecording) continue;
      const TRecObjData* j = JournalOf(k->part);
      if (j && j->State == jsRecording)
        recording.push_back(k->part);
      else
        otherRecording = true;
    }
  for (TObj* part : recording) {
    std::erase(SessionPages, part);
    if (SessionRecorder == part) SessionRecorder = nullptr;
    part->RemoveFromPage(-1, &doc);
  }
  if (!otherRecording) doc.SetPageDuration(0, 0);
  doc.DropDuplicateImagePages();
  doc.RecompressImages(100);
  if (board.container && doc.container)
    doc.container->header.documentFlags = board.container->header.documentFlags;

  const RecordingSessionSettings settings = WhiteboardService().SessionSettings();
  const std::string folder = SessionOutputFolder(
      DocfilesService().ResolveFolderPath(settings.recordingFolder), settings.folderPerDay, SessionStartTime);
  const std::string document = CurrentDocumentPath().empty() ? board.name : CurrentDocumentPath();
  const std::string base = TrimmedText(std::filesystem::path(document).stem().string());
  const std::string baseName =
      (std::filesystem::path(folder) / (base + "_" + SessionFileStem(SessionStartTime))).string();
  ExportViewGiven = true;
  // Detached, the document's export and save no longer reach the session.
  SessionRecorder = nullptr;
  std::unique_ptr<TObj> finished = std::move(SessionDocument);

  bool saveFile = result == kSaveAndOpen || result == kSave || result == kDrop;
  if (result == kMovie || result == kGif) {
    ShellService().SetRecordingTime(-1);
    if (!DocfilesService().ExportRecording(doc, baseName, result == kGif, settings.movieAsWmv, clip)) {
      // When no movie or GIF was written the recording is kept as a recording file, and the user is told.
      saveFile = true;
      ShowInfoMessage("動画・アニメGIFの保存はできないため、記録ファイルとして保存します。\r" + baseName +
                      ".krr");
    }
  }
  const std::string fileName = baseName + ".krr";
  if (saveFile) {
    UpdateProgress("ﾌｧｲﾙ保存中 - " + fileName, 0);
    if (!SessionStarted) doc.SetPageDuration(0, 1000);
    doc.SaveDocument(fileName, false, 100);
  }
  EndProgressPhase(false);
  SessionPages.clear();
  SessionPageIds.clear();
  RunService().DeleteLater(finished, nullptr);
  board.ClearCopyLinks();
  ExportViewGiven = false;
  RunService().SetExportArea(TRect{});

  if (!panelShown || result == kDrop) return;
  SetProgressTitle(result == kSaveAndOpen ? "ﾌｧｲﾙを開いています。" : "フォルダを開いています。", false);
  if (result == kSaveAndOpen)
    FileM().QueueCommand(fileName, "");
  else
    FileM().QueueCommand(folder, "");
  EndProgressPhase(false);
}

}  // namespace quillory
