// Page operations of the board and of container parts: adding, deleting, moving, shuffling and saving
// pages, the next-page road, a captured picture as the next page and the page items of the context menu.
// The board page container's ink lives in streams named by page index, so every change of page order
// renames them; a stream that has to step aside takes its name with "*" appended.
#include <algorithm>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "core/Random.h"
#include "core/Vfile.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kMaxPages = 1000;
// Window display modes of a page that the page operations act on.
constexpr int32_t kTransparentPage = 1;
constexpr int32_t kCameraPage = 3;
// Mouse drag modes: background parts, and the captured background.
constexpr uint8_t kBackgroundMovable = 5;
constexpr uint8_t kBackgroundFixed = 6;
constexpr uint8_t kCapturedBackground = 7;
// Deferred commands posted here: the next page, the camera background.
constexpr int32_t kNextPageCommand = 47;
constexpr int32_t kCameraBackgroundCommand = 65;
// The part save of `SaveFileAs`: a JPEG parts file titled "部品保存".
constexpr intptr_t kPartSave = 10;
// The drop code that puts a captured picture on a page.
constexpr int32_t kCapturedPictureMode = 134;
// "次ページボタンで新しいページ作成時は背景を複写する" is stored inverted in option word 2.
constexpr int32_t kNoBackgroundCopyBit = 0x0400;

std::string InkStream(int32_t page) { return "DrawData." + std::to_string(page); }
std::string AsideStream(int32_t page) { return InkStream(page) + "*"; }

uint8_t DragMode(const TObj& part) { return part.anim.dragFlags & 0x0F; }

bool IsBackgroundPart(const TObj& part) {
  return DragMode(part) == kBackgroundMovable || DragMode(part) == kBackgroundFixed;
}

bool HasCapturedBackground(const TObj& container, int32_t page) {
  const PlacementList* list = container.PageList(page);
  return list && std::any_of(list->begin(), list->end(),
                             [](const auto& k) { return DragMode(*k->part) == kCapturedBackground; });
}

// The ink streams of the board page container are renamed in its document's container.
class InkStreams {
 public:
  explicit InkStreams(TObj* board) : file_(board && board->root ? board->root->container.get() : nullptr) {}
  void Rename(const std::string& from, const std::string& to) {
    if (file_ && file_->HasStream(from)) file_->RenameStream(from, to);
  }
  void Rename(int32_t from, int32_t to) { Rename(InkStream(from), InkStream(to)); }
  void Aside(int32_t page) { Rename(InkStream(page), AsideStream(page)); }
  void Back(int32_t page, int32_t to) { Rename(AsideStream(page), InkStream(to)); }
  // Copies a page's stream into `target` (another document's container, or this one).
  void Copy(int32_t from, TPFile* target, int32_t to) {
    if (!file_ || !target || !file_->HasStream(InkStream(from))) return;
    TVFile source(file_, InkStream(from));
    TVFile dest(target, InkStream(to));
    source.CopyTo(&dest);
  }
  TPFile* File() const { return file_; }

 private:
  TPFile* file_;
};

// Before the board's page order changes: the ink goes to its streams and no cache keeps a page number.
void ReleaseInkForPageChange(TKRExeDM& dm) {
  dm.SaveAllInk();
  dm.ink.FreeDrawDataCaches(false);
}

// Every recording part on the page stops; without sound recording its sound parts leave it.
void StopRecordingParts(TKRExeDM& dm, TObj& container, int32_t page) {
  const PlacementList* list = container.PageList(page);
  if (list == nullptr) return;
  std::vector<TObj*> recordings;
  for (const auto& k : *list)
    if (k->part->kind == kindRecording) recordings.push_back(k->part);
  JournalServices& hub = JournalService();
  for (TObj* recording : recordings) {
    hub.StopRecording(*recording);
    hub.DetachSoundParts(*recording, !dm.Settings.RecordsSound(), nullptr);
  }
}

// The keyframes a new page after `page` starts with, or none.
std::unique_ptr<PlacementList> NewPagePlacements(const TObj& k, int32_t page, bool copyParts,
                                                 bool copyBackground) {
  const PlacementList* list = k.PageList(page);
  if (list == nullptr) return nullptr;
  auto placements = std::make_unique<PlacementList>();
  for (const auto& placement : *list) {
    const TObj& part = *placement->part;
    const bool stroke = k.kind == kindFigure && (part.kind == kindPen || part.kind == kindPaint);
    if (copyParts || stroke || (copyBackground && IsBackgroundPart(part)))
      placements->push_back(std::make_unique<Placement>(*placement));
  }
  if (placements->empty() && !copyParts) return nullptr;
  return placements;
}

// The page-edit dialog's fields within the board: n pages, last not before first.
DialogsServices::PageEditResult ClampPageEdit(DialogsServices::PageEditResult r, int32_t n) {
  auto clampPage = [n](int32_t v) { return std::min(std::max(0, v), n - 1); };
  r.first = clampPage(r.first);
  r.last = clampPage(r.last);
  if (r.last < r.first) r.last = r.first;
  return r;
}

}  // namespace

// --- Adding and deleting ---

void TKRExeDM::AddPage(TObj* container, bool copyParts, bool goToNewPage, bool copyBackground) {
  TObj* k = container ? container : Container;
  if (k == nullptr || k->PageCount() >= kMaxPages) return;
  AddPageInStep(k, copyParts, goToNewPage, copyBackground);
  JournalService().MarkUndoStep();
  if (ShellService().IsTransparentPage()) ShellService().RestartLayeredRefresh();
}

void TKRExeDM::AddPageInStep(TObj* container, bool copyParts, bool goToNewPage, bool copyBackground) {
  TObj* k = container ? container : Container;
  if (k == nullptr || k->PageCount() >= kMaxPages) return;
  // A blank page carries an empty background picture.
  if (!copyParts && !copyBackground && !IsPictureKind(k->kind)) k->ChangeKind(kindPicture, nullptr);
  JournalServices& hub = JournalService();
  // The player keeps no undo.
  const bool undo = !ModeFlags().player;
  const int32_t cur = k->pageIndex;
  const int32_t added = cur + 1;
  const int32_t id = k->NewPageId();
  if (undo) hub.UndoRecordPageList(*k, kNoPageId, id, nullptr);
  StopRecordingParts(*this, *k, cur);
  const bool board = k == Container;
  InkStreams streams(board ? k : nullptr);
  if (board) {
    ReleaseInkForPageChange(*this);
    for (int32_t i = k->PageCount() - 1; i > cur; --i) streams.Rename(i, i + 1);
  }
  if (Container && undo) hub.UndoRecordPartInfo(*Container, nullptr);
  std::unique_ptr<PlacementList> placements = NewPagePlacements(*k, cur, copyParts, copyBackground);
  if (copyParts) {
    streams.Copy(cur, streams.File(), added);
    k->InsertPageCopy(added, "", id);
    k->pages[added].placements = std::move(placements);
    k->SetPageDuration(added, k->GetPageDuration(cur));
  } else {
    if (copyBackground)
      k->InsertPageCopy(added, "", id);
    else
      k->InsertPage(added, "", id);
    k->pages[added].placements = std::move(placements);
    k->SetPageDuration(added, 1000);
  }
  k->StorePageEffect(added, k->GetPageEffectWordAt(cur));
  if (copyParts) k->CapturePlacements(added);
  if (goToNewPage) k->GoToPagePos(nullptr, -1, added);
  LoadPageInk();
  hub.NotifyPageListChanged(*k, kNoPageId, id, nullptr);
  if (Container) hub.NetSendPartInfo(*Container, nullptr);
  k->MarkChanged();
  k->FirePageCountChanged();
}

void TKRExeDM::AddOpaquePage() {
  if (Container == nullptr || Container->PageCount() >= kMaxPages) return;
  AddPageInStep(Container, false, true, false);
  TObj* document = ShellService().DocumentRoot();
  if (document == nullptr) document = Container;
  if (document->GetPageWindowMode(document->pageIndex) != 0) document->SetPageWindowMode(0, nullptr);
  JournalService().MarkUndoStep();
  if (ShellService().IsTransparentPage()) ShellService().RestartLayeredRefresh();
}

void TKRExeDM::DeleteCurrentPage() {
  if (Container == nullptr || ModeFlags().player) return;
  ReleaseInkForPageChange(*this);
  Container->DeletePage(Container->pageIndex, nullptr);
  LoadPageInk();
  Container->MarkChanged();
  Container->FirePageCountChanged();
  JournalService().MarkUndoStep();
}

// --- The next page ---

void TKRExeDM::NextPage() {
  ShellServices& shell = ShellService();
  if (Container == nullptr || ModeFlags().player || shell.IsMainFormDisabled()) return;
  // A held camera picture is let go before the board moves on.
  if (TObj* root = Container->root) {
    const int32_t page = root->pageIndex;
    if (root->GetPageWindowModeRaw(page) == kCameraPage && !HasCapturedBackground(*root, page) &&
        shell.CameraHoldActive()) {
      MediaService().HoldBackgroundCamera(false);
      root->MarkChanged();
      return;
    }
  }
  if (Container->pageIndex < Container->PageCount() - 1) {
    RunService().StepPage(*Container, +1);
  } else {
    AddPage(Container, false, true, (Settings.OptionWord2 & kNoBackgroundCopyBit) == 0);
  }
  const int32_t mode = Container->GetPageWindowMode(Container->pageIndex);
  if (mode == kCameraPage) shell.PostCommand(kCameraBackgroundCommand, nullptr, 0);
  if (mode == kTransparentPage && !shell.IsTransparentPage() && shell.BorderStyleNone())
    shell.SetLayeredMode(true);
  if (shell.IsTransparentPage()) shell.RestartLayeredRefresh();
}

// --- Moving, shuffling and saving ---

void TKRExeDM::MovePages(bool forward, int32_t target) {
  if (Container == nullptr || ModeFlags().player) return;
  TObj& k = *Container;
  const int32_t cur = k.pageIndex;
  if (target < 0) target = forward ? cur + 1 : cur - 1;
  if (target >= k.PageCount()) target = k.PageCount() - 1;
  if (target < 0) return;
  ReleaseInkForPageChange(*this);
  InkStreams streams(&k);
  streams.Aside(cur);
  if (cur < target) {
    for (int32_t i = cur; i < target; ++i) streams.Rename(i + 1, i);
  } else {
    for (int32_t d = cur; d > target; --d) streams.Rename(d - 1, d);
  }
  streams.Back(cur, target);
  k.MovePage(cur, target, nullptr);
  k.GoToPagePos(nullptr, -1, target);
  LoadPageInk();
  k.MarkChanged();
  JournalService().MarkUndoStep();
}

namespace {

// The block first..last moves to start at `target`; the pages it passes close up behind it. The caller
// keeps the block within the pages.
void MovePageBlock(TObj& k, InkStreams& streams, int32_t first, int32_t last, int32_t target) {
  const int32_t h = target - first;
  if (h < 0) {
    for (int32_t i = target; i < first; ++i) streams.Aside(i);
    for (int32_t j = first; j <= last; ++j) streams.Rename(j, j + h);
    for (int32_t j = target; j < first; ++j) streams.Back(j, last + j - first + 1);
    for (int32_t p = first; p <= last; ++p) k.MovePage(p, p + h, nullptr);
  } else if (h > 0) {
    for (int32_t p = last + 1; p <= last + h; ++p) streams.Aside(p);
    for (int32_t j = last; j >= first; --j) streams.Rename(j, j + h);
    for (int32_t p = last + 1; p <= last + h; ++p) streams.Back(p, p + first - last - 1);
    for (int32_t p = last; p >= first; --p) k.MovePage(p, p + h, nullptr);
  }
}

// Blocks of `f` pages from `first` on each move to a random later block start before `last`.
void ShufflePages(TObj& k, InkStreams& streams, int32_t first, int32_t last, int32_t f) {
  for (int32_t h = first; h < last - f; h += f) {
    const int32_t o = (last + 1 - h) / f;
    if (o <= 0) continue;
    const int32_t r = static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(o - 1))) + 1;
    const int32_t t = h + f * r;
    if (t <= h || t + f > last + 1) continue;
    for (int32_t i = 0; i < f; ++i) streams.Aside(h + i);
    for (int32_t i = h; i < t; ++i) streams.Rename(i + f, i);
    for (int32_t i = 0; i < f; ++i) streams.Back(h + i, t + i);
    for (int32_t i = f - 1; i >= 0; --i) k.MovePage(h + i, t + i, nullptr);
  }
}

// Pages first..last with their ink saved as a parts file; the board stays as it is.
void SavePageRange(TObj& k, InkStreams& streams, int32_t first, int32_t last) {
  std::unique_ptr<TObj> copy = TObj::Clone(k, true, -1);
  {
    // The copy is no part of the document: its page removals reach no undo journal, recording or peer.
    NullJournalServices quiet;
    const platform::ScopedService<JournalSlot, JournalServices> noHub(&quiet);
    for (int32_t p = copy->PageCount() - 1; p > last; --p) copy->DeletePage(p, nullptr);
    for (int32_t p = first - 1; p >= 0; --p) copy->DeletePage(p, nullptr);
  }
  for (int32_t j = first; j <= last; ++j) streams.Copy(j, copy->container.get(), j - first);
  DocfilesService().SaveFileAs(kPartSave, *copy);
}

}  // namespace

void TKRExeDM::EditPages() {
  if (Container == nullptr || ModeFlags().player) return;
  TObj& k = *Container;
  const int32_t n = k.PageCount();
  const int32_t cur = k.pageIndex;
  const DialogsServices::PageEditResult asked = DialogsService().ShowPageEditDlg(cur, n);
  if (asked.code < 0 || asked.code > 3) return;
  const DialogsServices::PageEditResult r = ClampPageEdit(asked, n);
  ReleaseInkForPageChange(*this);
  InkStreams streams(&k);
  switch (r.code) {
    case 0: {
      // A block that would pass the last page stops at it.
      const int32_t target = std::min(std::min(std::max(0, r.third), n - 1), n - (r.last - r.first + 1));
      MovePageBlock(k, streams, r.first, r.last, target);
      break;
    }
    case 1:
      ShufflePages(k, streams, r.first, r.last, std::max(1, r.third));
      break;
    case 2:
      for (int32_t p = r.last; p >= r.first; --p) k.DeletePage(p, nullptr);
      break;
    case 3:
      SavePageRange(k, streams, r.first, r.last);
      break;
  }
  LoadPageInk();
  // Through a fraction and back: the page is entered and drawn again even when its index stays.
  const int32_t shown = std::min(cur, k.PageCount() - 1);
  k.GoToPagePos(nullptr, -1, shown + 0.1);
  k.GoToPagePos(nullptr, -1, shown);
  k.MarkChanged();
  JournalService().MarkUndoStep();
}

// --- A captured picture as the next page ---

void TKRExeDM::InsertCapturedImageAsPage(TObj* image, TObj* container) {
  if (image == nullptr || container == nullptr || ModeFlags().player) return;
  TObj& k = *container;
  const int32_t next = k.pageIndex + 1;
  if (next >= k.PageCount()) AddPage(&k, false, false, &k == Container);
  CarriedPart = nullptr;
  k.GoToPagePos(nullptr, -1, next);
  if (image->parent == &k) {
    const PlacementList* list = k.PageList(next);
    if (list && std::any_of(list->begin(), list->end(), [&](const auto& p) { return p->part == image; }))
      return;
  }
  // The part panel's boxes; unticked while it has none to show.
  const int32_t captureOptions = 0;
  TObj* inserted = ShellService().InsertObjectAtDropPoint(image, &k, kCapturedPictureMode, captureOptions);
  if (inserted && DropPanelShowing()) PartEditPanel.Target = inserted;
  if (inserted && &k != Container) {
    inserted->SetMouseDragMode(0, nullptr);
    k.SetMouseMode(1, nullptr);
  }
  SetProgressTitle("", false);
}

// --- The page items of the context menu ---

namespace {

// The run's active part when it is the board page container or lies below it, else the container.
TObj* PageMenuTarget(TObj* board) {
  TObj* active = RunService().ActivePart();
  if (active && board && board->IsSelfOrDescendant(active)) return active;
  return board;
}

}  // namespace

void TKRExeDM::ZeroPageMItemClick() {
  if (TObj* t = PageMenuTarget(Container)) t->GoToPagePos(nullptr, -1, 0);
}

void TKRExeDM::PrvPageMItemClick() {
  if (TObj* t = PageMenuTarget(Container)) RunService().StepPage(*t, -1);
}

void TKRExeDM::NextPageMItemClick() {
  TObj* t = PageMenuTarget(Container);
  if (t == nullptr || ModeFlags().player) return;
  if (t->PageCount() - 1 > t->pagePos) {
    RunService().StepPage(*t, +1);
  } else if (ModeFlags().EditingTools) {
    if (t == Container) {
      ShellService().PostCommand(kNextPageCommand, nullptr, 0);
    } else {
      AddPage(t, true, true, true);
      JournalService().MarkUndoStep();
    }
  }
}

}  // namespace quillory
