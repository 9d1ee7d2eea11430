// The link with other board windows of this user: each window serves its requests under its window id,
// hands parts over, fetches clip objects, tells the owner of an edited part about the save and asks
// borderless peers to make room.
#include "shell/Siblinglink.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "media/Services.h"
#include "platform/Codepage.h"
#include "platform/Locallink.h"
#include "platform/Sysfile.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr size_t kLinkPackUnits = 250;
constexpr char kClipObjPrefix[] = "LumetrixaCLipObj_";
// This prefix extends kClipObjPrefix, so a drop file's name also begins like a clip file's;
// DropObjSender tests for the longer one.
constexpr char kDropObjPrefix[] = "LumetrixaCLipObj_D_";
constexpr char kClipObjExtension[] = ".bhn";
constexpr char kEditLinkMark[] = "EditLink*";
// A window that cannot take a mutex under a drawn id draws again this often.
constexpr int kWindowIdDraws = 16;

// A folder that is no symbolic link.
bool IsRealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinedText(const platform::LinkRequest& request) { return request.first + request.second; }

// The window's dialog or a pop-up panel is up, or queued commands run: no drop now.
bool IsBusyForDrops(const TMainForRunF& window) {
  return window.PanelOpen || window.runningCommands || DialogsService().IsSettingsDialogVisible();
}

// The centre of a part's tree in root units, y upward, each truncated toward zero.
std::pair<int32_t, int32_t> TreeCentre(TObj& part, const TObj* root) {
  // The bounds run downward, so the y sum is negated: top 10 and bottom 20 give -15. The 64-bit
  // sums leave room for two large edges.
  const TRect r = part.GetTreeBounds(root, 1.0, 1.0, false, false);
  return {static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2),
          static_cast<int32_t>(-(static_cast<int64_t>(r.top) + r.bottom) / 2)};
}

// The document in a file a peer wrote; none when it could not be read (its messages were shown).
std::unique_ptr<TObj> OpenLinkDocument(const std::string& path) {
  std::unique_ptr<TObj> document = TObj::OpenDocument(path);
  return document->kind != 0 ? std::move(document) : nullptr;
}

}  // namespace

std::pair<std::string, std::string> PackLinkText(const std::string& text) {
  const std::u16string units = platform::Utf8ToUtf16(text);
  if (units.size() < kLinkPackUnits) return {text, {}};
  size_t cut = kLinkPackUnits;
  // A surrogate pair stays together in the first piece's stead.
  if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
  // When unit 250 opens a pair, a text of 300 units is cut into 249 and 51. A text of exactly 250
  // units can give an empty second piece.
  return {platform::Utf16ToUtf8(std::u16string_view(units).substr(0, cut)),
          platform::Utf16ToUtf8(std::u16string_view(units).substr(cut))};
}

std::optional<uint32_t> SendToBoardWindow(uint32_t window, const char* message, uint32_t code,
                                          const std::string& text) {
  // An id out of range or without a held mutex is refused before a request is sent, so a closed
  // window costs no waiting. Callers can tell nullopt, no answer, from an answer of 0.
  if (window == 0 || window > kMaxBoardWindowId || !IsWindowMutexTaken(window)) return std::nullopt;
  auto [first, second] = PackLinkText(text);
  return platform::SendLinkRequest(std::to_string(window), {message, code, std::move(first), std::move(second)},
                                   kBoardLinkTimeoutMs);
}

std::string ClipObjFileName(uint32_t owner) {
  return kClipObjPrefix + std::to_string(owner) + kClipObjExtension;
}

std::string DropObjFileName(uint32_t sender) {
  return kDropObjPrefix + std::to_string(sender) + kClipObjExtension;
}

// With a base of /tmp/u this accepts /tmp/u/name and /tmp/u/123/name. Folders are compared as
// files and not as text, so another spelling of the same folder still matches.
bool IsLinkFilePath(const std::string& path, const std::string& name) {
  const std::filesystem::path file(path);
  if (!file.is_absolute() || file.filename() != name) return false;
  const std::string base = platform::UserTempFolder();
  const std::string folder = file.parent_path().string();
  if (base.empty() || !IsRealFolder(folder)) return false;
  const bool inBase = platform::SameFile(folder, base);
  const bool inProcessFolder = !inBase && IsRealFolder(file.parent_path().parent_path().string()) &&
                               platform::SameFile(file.parent_path().parent_path().string(), base);
  if (!inBase && !inProcessFolder) return false;
  struct stat st {};
  // A file that does not exist yet passes, because the clip file's path is checked before this
  // window writes it. Other lstat failures refuse the path.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

std::optional<uint32_t> DropObjSender(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string prefix = kDropObjPrefix;
  const std::string extension = kClipObjExtension;
  if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
    return std::nullopt;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  uint32_t id = 0;
  // The digits have to be the id's own spelling: "007" parses as 7 but differs from "7", and a
  // number past 32 bits comes back as an error.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size() || id == 0 || id > kMaxBoardWindowId ||
      digits != std::to_string(id))
    return std::nullopt;
  return id;
}

uint32_t TMainForRunF::DrawClipWindowId() {
  std::random_device source;
  std::uniform_int_distribution<uint32_t> ids(1, kMaxBoardWindowId);
  return ids(source);
}

// Takes the mutex of the window id before listening under it, since peers treat an id without a
// mutex as no window. The first try keeps the id the window already has, later ones draw anew;
// after 16 failures the window has no link.
void TMainForRunF::StartSiblingLink() {
  for (int i = 0; i < kWindowIdDraws && windowMutex_ == nullptr; ++i) {
    if (i > 0) ClipWindowId = DrawClipWindowId();
    windowMutex_ = CreateWindowMutex(ClipWindowId);
  }
  if (windowMutex_ == nullptr) return;
  link_ = platform::LinkListener::Listen(std::to_string(ClipWindowId),
                                         [this](const platform::LinkRequest& r) { return OnLinkRequest(r); });
}

void TMainForRunF::StopSiblingLink() {
  // The listener goes before the mutex: its callback uses this window, and the id stays reserved
  // while requests can still arrive under it.
  link_.reset();
  ReleaseWindowMutex(std::move(windowMutex_));
}

// Dispatches on the message name; the value returned is the peer's answer. A 0 serves both as a
// refusal and as a plain acknowledgement, so senders that need certainty look for Ready or Done.
// Names not matched here go to the media service.
std::optional<uint32_t> TMainForRunF::OnLinkRequest(const platform::LinkRequest& request) {
  const std::string& message = request.message;
  if (message == kAddActiveAppMsg) {
    BringAppToFront();
    return 0;
  }
  if (message == kFromLumetrixaMsg) {
    if (request.code == kLinkModeQuery) return ModeFlags().EditingTools ? LinkModeEditor : LinkModeRunOnly;
    if (request.code == kLinkStopRun && ModeFlags().BoardRunning && RootDocument != nullptr)
      RunService().RequestStop();
    if (request.code == kLinkNotice && !JoinedText(request).empty()) lastNoticeText = JoinedText(request);
    return 0;
  }
  if (message == kSaveClipObjToFileMsg) {
    const std::string path = JoinedText(request);
    // The path comes from the peer and is taken only when it names this window's own clip file in
    // the temporary folder. FetchClipObject builds that name on the asking side.
    if (clipObject == nullptr || !IsLinkFilePath(path, ClipObjFileName(ClipWindowId))) return 0;
    // Written whole: the file is none of this part's own, so nothing in it can be updated in place.
    return clipObject->SaveDocument(path, false, -1) == DocSaveResult::Saved ? LinkReplyDone : 0;
  }
  if (message == kDropObjToWindowMsg) return AcceptDroppedObject(JoinedText(request));
  if (message == kPartDropTargetMsg) {
    if (!oleDragActive || request.code == 0 || request.code > kMaxBoardWindowId) return 0;
    partDragTarget = request.code;
    return LinkReplyDone;
  }
  if (message == kMinimizeAppMsg) {
    if (request.code == 0) return 1;
    if (request.code == 1 && (windowFlags() & Qt::FramelessWindowHint)) showMinimized();
    return 0;
  }
  // The camera servers and clients speak their own message.
  return MediaService().ServeCameraLinkRequest(request);
}

void TMainForRunF::BringAppToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// Takes three kinds of text: an empty one asks whether a drop would be taken now, one with the
// edit-link mark brings back an edited part, and another is the path of a handed-over part. That
// part is stored here and placed later by PasteSentPart.
uint32_t TMainForRunF::AcceptDroppedObject(const std::string& text) {
  // The player takes no drops and has no edit link.
  if (ModeFlags().player || !AcceptFiles) return 0;
  if (text.empty()) return IsBusyForDrops(*this) ? 0 : LinkReplyReady;
  if (text.find(kEditLinkMark) != std::string::npos) {
    ApplyEditLinkResult(text);
    return LinkReplyDone;
  }
  const std::optional<uint32_t> sender = DropObjSender(text);
  if (!sender || *sender == ClipWindowId || !IsWindowMutexTaken(*sender) ||
      !IsLinkFilePath(text, DropObjFileName(*sender)))
    return 0;
  // A part handed over before and not yet placed gives way to this one.
  draggedPart = nullptr;
  // Read before the answer goes out, because SendPartToWindow removes the file once its request
  // returns. draggedPart points at the part sentPart owns, so it had to be cleared before this
  // assignment frees that part.
  sentPart = OpenLinkDocument(text);
  if (sentPart != nullptr && !IsBusyForDrops(*this)) {
    draggedPart = sentPart.get();
    // Queued and not pasted here, so the sender is not kept waiting. PasteSentPart compares the id
    // with ClipWindowId.
    PostCommand(nullptr, static_cast<intptr_t>(ClipWindowId), BoardCommand::bcPasteSiblingPart);
  } else {
    sentPart.reset();
  }
  return LinkReplyDone;
}

// Empties both members before the busy check, so a refused paste drops the part and a second call
// finds nothing.
void TMainForRunF::PasteSentPart(intptr_t window) {
  TObj* const part = draggedPart;
  draggedPart = nullptr;
  if (part == nullptr || part != sentPart.get()) return;
  const std::unique_ptr<TObj> sent = std::move(sentPart);
  if (IsBusyForDrops(*this) || window != static_cast<intptr_t>(ClipWindowId)) return;
  BringAppToFront();
  // Placed at the cursor like a pasted clip object of another window: the board takes a copy.
  DocfilesService().ShowPastePanel(*sent, true);
}

bool TMainForRunF::SendPartToWindow(uint32_t target, TObj& part) {
  const std::string folder = ShellService().TempFolder();
  const std::string path = folder + "/" + DropObjFileName(ClipWindowId);
  {
    // The save works on a copy and leaves the board's own part alone; the block frees the copy
    // before the send waits for its answer.
    std::unique_ptr<TObj> copy = TObj::Clone(part, true, -1);
    if (&part == RootDocument) DrawDataToImageParts(*RootDocument, copy.get(), -1);
    if (folder.empty() || copy->SaveDocument(path, false, -1) != DocSaveResult::Saved) return false;
  }
  UpdatePass();
  const std::optional<uint32_t> answer = SendToBoardWindow(target, kDropObjToWindowMsg, 0, path);
  // Removed whatever the answer, a timeout included. The result is true only for Done, as a
  // missing answer compares unequal.
  platform::RemoveFile(path);
  return answer == LinkReplyDone;
}

bool TMainForRunF::SendEditLinkResult() {
  const std::string path = CurrentDocumentPath();
  if (RootDocument == nullptr || path.empty()) return false;
  const std::string extension = platform::LowerExtension(path);
  DocSaveResult result = DocSaveResult::CannotWrite;
  if (extension == ".bhn")
    result = RootDocument->SaveDocument(path, false, 100);
  else if (extension == ".jpeg" || extension == ".jpg")
    result = RootDocument->SaveDocumentAs(path);
  else
    return false;
  if (result != DocSaveResult::Saved) return false;
  // The save stands whatever the owner does; only a live owner that takes drops now is told.
  const uint32_t owner = static_cast<uint32_t>(EditLinkWindow);
  if (SendToBoardWindow(owner, kDropObjToWindowMsg, 0, {}) == LinkReplyReady)
    SendToBoardWindow(owner, kDropObjToWindowMsg, 0, kEditLinkMark + EditLinkName + "*" + path);
  return true;
}

// ApplyEditLinkResult checks against these entries and leaves them in place, so one edit can
// report several saves.
void TMainForRunF::RecordEditLink(const std::string& partPath, const std::string& file) {
  editLinks.emplace_back(partPath, file);
}

// Swaps the named part for the document its edit process saved, keeping the old scale and centre.
// The text must hold the mark, which AcceptDroppedObject has checked. An unknown part or file, or
// a failed read, leaves the board as it was.
void TMainForRunF::ApplyEditLinkResult(const std::string& text) {
  const size_t mark = text.find(kEditLinkMark);
  const std::string rest = text.substr(mark + std::string_view(kEditLinkMark).size());
  const size_t star = rest.find('*');
  if (star == std::string::npos || RootDocument == nullptr) return;
  const std::string name = rest.substr(0, star);
  const std::string path = rest.substr(star + 1);
  // Only a part and file this window handed to an edit process of its own come back.
  const bool handedOut = std::any_of(editLinks.begin(), editLinks.end(), [&](const auto& link) {
    return link.first == name && platform::SameFile(link.second, path);
  });
  if (!handedOut) return;
  TObj* const old = RootDocument->FindChild(name);
  if (old == nullptr) return;
  std::unique_ptr<TObj> saved = OpenLinkDocument(path);
  if (saved == nullptr) return;
  const auto [oldX, oldY] = TreeCentre(*old, RootDocument);
  const double scaleX = old->EffectiveScaleX(), scaleY = old->EffectiveScaleY();
  DrawDataToImageParts(*saved, saved.get(), -1);
  TObj& replaced = TObj::ReplaceWith(*old, *saved, true, nullptr);
  replaced.SetScaleX(scaleX);
  replaced.SetScaleY(scaleY);
  // Measured once the scale is back, since scaling changes the bounds. A centre that went from 100
  // to 104 gives dx 4, so 4 is taken off x. A difference of 1 is let pass, as the truncation in
  // TreeCentre alone can cause it.
  const auto [newX, newY] = TreeCentre(replaced, RootDocument);
  const int32_t dx = newX - oldX, dy = newY - oldY;
  if (std::abs(dx) > 1) {
    const double before = replaced.x;
    replaced.SetX(replaced.x - dx);
    replaced.CommitX(nullptr, &before);
  }
  if (std::abs(dy) > 1) {
    const double before = replaced.y;
    replaced.SetY(replaced.y - dy);
    replaced.CommitY(nullptr, &before);
  }
  replaced.UpdateConnectors(nullptr);
  RunServices& run = RunService();
  // The new part is set up for the run before its page is announced and it is shown; off the
  // board's current page it is not shown.
  run.InitPartTreeForRun(replaced);
  run.PageChanged(replaced, static_cast<int32_t>(std::lround(replaced.pagePos)));
  if (RootDocument->IsVisibleAtPagePos(&replaced, RootDocument->pagePos)) run.ShowPart(replaced);
}

void TMainForRunF::MinimizeOtherBoards() {
  for (const std::string& endpoint : platform::LinkEndpoints()) {
    uint32_t id = 0;
    // An endpoint whose name is not wholly a number is skipped, as is this window's own.
    // SendToBoardWindow then drops ids without a live window.
    const auto [end, error] = std::from_chars(endpoint.data(), endpoint.data() + endpoint.size(), id);
    if (error != std::errc() || end != endpoint.data() + endpoint.size() || id == ClipWindowId) continue;
    SendToBoardWindow(id, kMinimizeAppMsg, 1, {});
  }
}

// The pointer stays owned by this window: clipObject for its own id, otherwise fetchedClipObject,
// which the next successful request to a peer replaces. Callers must not free it.
TObj* TMainForRunF::FetchClipObject(uint32_t id) {
  if (id == 0) return nullptr;
  if (id == ClipWindowId) return clipObject.get();
  const std::string folder = ShellService().TempFolder();
  if (folder.empty() || !IsWindowMutexTaken(id)) return nullptr;
  // The file is named after the peer and not after this window, because the peer checks the path
  // against its own id before it saves.
  const std::string path = folder + "/" + ClipObjFileName(id);
  if (SendToBoardWindow(id, kSaveClipObjToFileMsg, 0, path) != LinkReplyDone) return nullptr;
  fetchedClipObject = OpenLinkDocument(path);
  return fetchedClipObject.get();
}

}  // namespace quillory
