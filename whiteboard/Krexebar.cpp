#include <algorithm>
#include <string>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kMaxPages = 1000;

int32_t SlotCount(const TKRExeDM& dm) { return std::clamp(dm.Settings.ButtonCount, 0, kMaxButtons); }
uint8_t SlotId(const TKRExeDM& dm, int32_t slot) { return static_cast<uint8_t>(dm.Settings.ButtonIds[slot]); }

bool Contains(const TRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The slot whose rectangle, on the bar or its mirror, holds the client point; -1 while the bar is hidden
// or the point lies on the selected part.
int32_t SlotAt(const TKRExeDM& dm, int32_t x, int32_t y) {
  if (!dm.ToolbarShown || ShellService().IsOnSelectedPart(x, y)) return -1;
  for (int32_t slot = 0; slot < SlotCount(dm); ++slot)
    if (Contains(dm.ButtonRects[slot], x, y) || Contains(dm.ButtonRects2[slot], x, y)) return slot;
  return -1;
}

void InvalidateSlot(TKRExeDM& dm, int32_t slot) {
  dm.InvalidateRect(dm.ButtonRects[slot]);
  dm.InvalidateRect(dm.ButtonRects2[slot]);
}

// Before the board's page order changes: the ink goes to its streams and no cache keeps a page number.
void ReleaseInkForPageChange(TKRExeDM& dm) {
  dm.SaveAllInk();
  dm.ink.FreeDrawDataCaches(false);
}

std::string InkStream(int32_t page) { return "DrawData." + std::to_string(page); }

}  // namespace

uint8_t TKRExeDM::ButtonAt(int32_t x, int32_t y) const {
  const int32_t slot = SlotAt(*this, x, y);
  if (slot < 0) return kNoButton;
  const uint8_t id = SlotId(*this, slot);
  return id > kNoButton ? kNoButton : id;
}

int32_t TKRExeDM::FindButtonSlot(uint8_t id) const {
  for (int32_t slot = 0; slot < SlotCount(*this); ++slot)
    if (SlotId(*this, slot) == id) return slot;
  return -1;
}

int32_t TKRExeDM::GetFaceIndex(uint8_t id) const {
  const int32_t slot = FindButtonSlot(id);
  return slot < 0 ? -1 : 2 * slot + (ButtonStates[slot] != 0 ? 1 : 0);
}

int32_t TKRExeDM::IsButtonPressed(uint8_t id) const {
  const int32_t slot = FindButtonSlot(id);
  return slot < 0 ? 0 : ButtonStates[slot];
}

void TKRExeDM::SetButtonPressed(uint8_t id, int32_t state) {
  const int32_t slot = FindButtonSlot(id);
  if (slot < 0) return;
  const int32_t wanted = state < 0 ? (ButtonStates[slot] != 0 ? 0 : 1) : state;
  if (wanted == ButtonStates[slot]) return;
  ButtonStates[slot] = wanted;
  InvalidateSlot(*this, slot);
}

void TKRExeDM::InvalidateButton(uint8_t id) {
  const int32_t slot = FindButtonSlot(id);
  if (slot >= 0) InvalidateSlot(*this, slot);
}

bool TKRExeDM::IsPointOnToolbar(int32_t x, int32_t y) const { return SlotAt(*this, x, y) >= 0; }

void TKRExeDM::UndoMItemClick() {
  if (!ModeFlags().player) JournalService().RequestUndo();
}

void TKRExeDM::RedoMItemClick() {
  if (!ModeFlags().player) JournalService().RequestRedo();
}

// Nothing follows a change of the board's buttons or a page made into a part yet.
void TKRExeDM::AfterBoardChange() {}

void TKRExeDM::AddPage(TObj* container, bool copyParts, bool, bool) {
  AddPageInStep(container, copyParts);
  JournalService().MarkUndoStep();
}

void TKRExeDM::AddPageInStep(TObj* container, bool copy) {
  TObj* k = container ? container : Container;
  if (k == nullptr || k->PageCount() >= kMaxPages) return;
  // A blank page carries an empty background picture.
  if (!copy && !IsPictureKind(k->kind)) k->ChangeKind(kindPicture, nullptr);
  JournalServices& hub = JournalService();
  // The player keeps no undo.
  const bool undo = !ModeFlags().player;
  const int32_t cur = k->pageIndex;
  const int32_t added = cur + 1;
  const int32_t id = k->NewPageId();
  if (undo) hub.UndoRecordPageList(*k, kNoPageId, id, nullptr);
  TPFile* file = k == Container && k->root ? k->root->container.get() : nullptr;
  if (k == Container) {
    ReleaseInkForPageChange(*this);
    if (file)
      for (int32_t i = k->PageCount() - 1; i > cur; --i)
        if (file->HasStream(InkStream(i))) file->RenameStream(InkStream(i), InkStream(i + 1));
  }
  if (Container && undo) hub.UndoRecordPartInfo(*Container, nullptr);
  std::unique_ptr<PlacementList> placements;
  if (const PlacementList* list = k->PageList(cur)) {
    placements = std::make_unique<PlacementList>();
    for (const auto& placement : *list)
      if (copy ||
          (k->kind == kindFigure && (placement->part->kind == kindPen || placement->part->kind == kindPaint)))
        placements->push_back(std::make_unique<Placement>(*placement));
    if (placements->empty()) placements.reset();
  }
  if (copy) {
    if (file && file->HasStream(InkStream(cur))) {
      TVFile source(file, InkStream(cur));
      TVFile dest(file, InkStream(added));
      source.CopyTo(&dest);
    }
    k->InsertPageCopy(added, "", id);
    k->pages[added].placements = std::move(placements);
    k->SetPageDuration(added, k->GetPageDuration(cur));
    k->CapturePlacements(added);
  } else {
    k->InsertPage(added, "", id);
    k->pages[added].placements = std::move(placements);
    k->SetPageDuration(added, 1000);
  }
  k->StorePageEffect(added, k->GetPageEffectWordAt(cur));
  k->GoToPagePos(nullptr, -1, added);
  LoadPageInk();
  hub.NotifyPageListChanged(*k, kNoPageId, id, nullptr);
  if (Container) hub.NetSendPartInfo(*Container, nullptr);
  k->MarkChanged();
  k->FirePageCountChanged();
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

void TKRExeDM::ClearCommand(int32_t type) { ink.ClearCommand(type); }

// Carried out by the camera still-capture dialog.
void TKRExeDM::ShowCameraImageDialog() {}

}  // namespace quillory
