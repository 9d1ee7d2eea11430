// Dropped files, links, texts and pictures. The drop message only collects the items and queues board
// command 11; the command builds the first item as a part, lets the drop panel choose how it goes in and
// inserts it, or puts it onto the page of the page list under the cursor.
#include <QImage>
#include <algorithm>
#include <optional>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Cmdline.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Pageselect.h"
#include "journal/Services.h"
#include "parts/Imageobj.h"
#include "platform/Shelllink.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

constexpr int32_t kOpenDroppedFiles = 11;
constexpr int32_t kWindowModeCommand = 33;
constexpr int32_t kPageDisplayCommand = 64;
constexpr int32_t kOverPresentation = 2;  // page display mode: the page over a presentation file
constexpr int32_t kDropHitMargin = 24;
constexpr int32_t kOpenInSecondProcess = 130;
constexpr uint8_t kRunStateDropped = 0x10;

// An entry an OLE drop made ("*1" link, "*2" text or picture, "*3" title). Shell drops hold full paths,
// which never begin with "*"; a file whose name merely contains one stays a file.
bool IsDropItem(const std::string& entry) { return !entry.empty() && entry[0] == '*'; }

// The item a dropped picture is filed under: "*" and the picture's type number.
bool IsPictureItem(const std::string& entry) {
  return entry.size() > 1 && entry.find_first_not_of("0123456789", 1) == std::string::npos;
}

int32_t CountNames(const std::vector<std::string>& list) {
  return static_cast<int32_t>(
      std::count_if(list.begin(), list.end(), [](const auto& s) { return !s.empty(); }));
}

// The target a ".lnk" shortcut names (empty when it names none); any other name stays.
std::string ResolveShortcut(const std::string& name) {
  if (platform::LowerExtension(name) != ".lnk") return name;
  const std::optional<platform::ShellLink> link = platform::ReadShellLink(name);
  return link ? link->target : std::string();
}

void GoToLastPage(TObj& part) {
  const int32_t last = part.PageCount() - 1;
  if (part.pagePos != last) part.GoToPagePos(nullptr, -1, last);
}

void FreePreloaded(DropState& drops) {
  delete drops.PreloadedPart;
  drops.PreloadedPart = nullptr;
}

void EndDrop(DropState& drops) {
  drops.PendingDropList.clear();
  drops.DropBitmap.reset();
}

// Step 2: a presentation file shows the board over it and a settings file loads its settings; either
// ends the command. True when one did.
bool OpenSpecialFile(DropState& drops) {
  TKRExeDM* engine = ExeDM();
  for (const std::string& name : drops.PendingDropList) {
    if (name.empty() || IsDropItem(name)) continue;
    const std::string path = ResolveShortcut(name);
    const std::string ext = platform::LowerExtension(path);
    if (ShellService().IsPresentationFile(ext)) {
      ShowPresentationFile(path);
      return true;
    }
    if (ext == ".krs") {
      if (engine) engine->LoadSettingsFile(path, true);
      DialogsService().ShowSettingsDialog();
      if (engine && engine->PendingWindowMode != -1) {
        ShellService().PostCommand(kWindowModeCommand, nullptr, engine->PendingWindowMode);
        engine->PendingWindowMode = -1;
      }
      if (engine && engine->PendingPageMode != -1) {
        ShellService().PostCommand(kPageDisplayCommand, nullptr, engine->PendingPageMode);
        engine->PendingPageMode = -1;
      }
      EndDrop(drops);
      return true;
    }
  }
  return false;
}

// A part the drop made (not from a file): it takes the pointer as a dropped part does.
TObj* PrepareDropped(std::unique_ptr<TObj> part) {
  PrepareDroppedPart(*part);
  return part.release();
}

// A picture imported from the address, else a part that opens it.
std::unique_ptr<TObj> LinkPartOf(const std::string& address, const std::string& label) {
  if (std::unique_ptr<TObj> picture = ImportFileAsPart(address)) return picture;
  std::unique_ptr<TObj> part = TObj::CreateRoot(label.empty() ? "Link" : label, kindExecution);
  if (const auto load = KindTable(kindExecution).LoadFile; load && part->kindData)
    load(*part->kindData, address, label);
  return part;
}

// Step 4: the first entry built as the part the panel shows (`PreloadedPart`). True when the media
// import found video or sound in a dropped file.
bool BuildPanelPart(DropState& drops) {
  const int32_t count = CountNames(drops.PendingDropList);
  for (std::string& entry : drops.PendingDropList) {
    if (entry.empty()) continue;
    if (!IsDropItem(entry)) {
      return LoadFile(entry, drops.DropTarget, drops.PendingInsertMode, drops.DropPointX, drops.DropPointY,
                      true, 0, count) == 2;
    }
    std::unique_ptr<TObj> part;
    // The dropped picture belongs to its own item, "*" and its type, which the page list's other items
    // come before; only a bitmap (type 2) builds a part.
    if (drops.DropBitmap && IsPictureItem(entry)) {
      if (entry == "*2") part = PicturePartOf(*drops.DropBitmap, drops.DropLinkLabel);
      drops.DropBitmap.reset();
    } else if (entry.rfind("*1", 0) == 0) {
      part = LinkPartOf(entry.substr(2), drops.DropLinkLabel);
    } else {
      part = TObj::CreateRoot("Text", kindText);
      part->SetObjText(entry.size() > 2 ? entry.substr(2) : std::string());
    }
    FreePreloaded(drops);
    if (part) drops.PreloadedPart = PrepareDropped(std::move(part));
    entry.clear();
    return false;
  }
  return false;
}

// What the decision of the panel leaves for the end of the command.
struct PanelOutcome {
  int32_t result = -1;
  bool backColorToTransparent = false, adjustBright = false;
  TObj* activateAtEnd = nullptr;
  bool feedbackAtEnd = false;
};

// Step 6: whether and how the drop panel is shown. Nothing when the panel is already showing.
std::optional<PanelOutcome> DecideByPanel(DropState& drops, DropForm form, bool media) {
  TKRExeDM* engine = ExeDM();
  TObj* const root = ShellService().DocumentRoot();
  TObj* const active = RunService().ActivePart();
  DropPanelRequest request;
  request.type = 0;
  request.target = drops.DropTarget;
  request.form = form == DropForm::PageList ? PageListDropForm() : nullptr;
  request.ownPartPending = drops.NewPartToPlace != nullptr;
  if (drops.PreloadedPart) {
    request.part = drops.PreloadedPart;
  } else if (drops.DropSourcePart == root && drops.DropTarget != root) {
    drops.DropSourcePart = drops.DropTarget;
    drops.DropTarget = root;
    request.target = root;
    request.sourceWindow = drops.DropSourceWindow;
    request.part = drops.DropSourcePart;
  } else if (drops.DropSourcePart == root && drops.DropTarget == root && active) {
    drops.DropTarget = drops.DropSourcePart = active;
    request.target = active;
    request.part = active;
  } else {
    request.sourceWindow = drops.DropSourceWindow;
    request.part = drops.DropSourcePart;
  }
  if (engine && engine->DropPanelShowing()) return std::nullopt;

  TMainForRunF* const sourceWindow = drops.DropSourceWindow;
  drops.DropSourceWindow = nullptr;
  PanelOutcome outcome;
  const bool showsForOutside = engine && engine->Settings.ShowsDropPanel();
  if (media) {
    outcome.result = 0;
  } else if (!showsForOutside && drops.DropTarget != active && sourceWindow == nullptr) {
    outcome.result = 0;
  } else if (drops.DropTarget != root || drops.PreloadedPart) {
    if (engine) engine->ShowDropPanel(request);
    outcome.result = request.result;
    outcome.backColorToTransparent = request.backColorToTransparent;
    outcome.adjustBright = request.adjustBright;
  } else {
    outcome.result = -1;
    outcome.activateAtEnd = request.part;
    outcome.feedbackAtEnd = true;
  }
  drops.DropSourceWindow = sourceWindow;
  return outcome;
}

// Makes the part just put into the board (or, without one, a target other than the board) the run
// engine's active part, where the board has its editing tools.
void SelectInserted(TObj* inserted, TObj* target) {
  if (!ModeFlags().EditingTools) return;
  TObj* const root = ShellService().DocumentRoot();
  if (inserted)
    RunService().SetActivePart(inserted);
  else if (target != root)
    RunService().SetActivePart(target);
}

// Step 7, files: each dropped file inserted with the chosen mode.
void InsertDroppedFiles(DropState& drops, int32_t mode) {
  const std::vector<std::string> names = drops.PendingDropList;
  const int32_t count = std::max(CountNames(names), 1);
  const bool resolves = mode != 0 && mode != kInsertReplacePicture;
  bool first = true;
  for (const std::string& name : names) {
    // The entry an OLE drop item was built from is empty now; the part waits in `PreloadedPart`.
    if (name.empty() && !drops.PreloadedPart) continue;
    std::string path = name;
    if (resolves && platform::LowerExtension(path) == ".lnk") {
      path = ResolveShortcut(path);
      FreePreloaded(drops);
    }
    if (resolves && ShellService().IsPresentationFile(platform::LowerExtension(path))) {
      FreePreloaded(drops);
      if (TObj* root = ShellService().DocumentRoot()) GoToLastPage(*root);
      if (TKRExeDM* engine = ExeDM()) {
        engine->PresentationFile = path;
        engine->PendingPageMode = -1;
      }
      ShellService().SetPageDisplayMode(kOverPresentation, true);
      break;
    }
    if (mode == kInsertBackground && !first)
      if (TKRExeDM* engine = ExeDM()) engine->AddPage(nullptr, false, true, true);
    LoadFile(path, drops.DropTarget, mode, drops.DropPointX, drops.DropPointY, false, 0, count);
    first = false;
    if (mode == kInsertReplace || mode == kInsertReplacePicture) break;
  }
  EndDrop(drops);
}

// Step 7: the panel's result carried out.
void ApplyPanelResult(DropState& drops, const PanelOutcome& outcome) {
  drops.PendingInsertMode = outcome.result;
  if (outcome.result == kOpenInSecondProcess) {
    const auto last = std::find_if(drops.PendingDropList.rbegin(), drops.PendingDropList.rend(),
                                   [](const std::string& s) { return !s.empty(); });
    LaunchLinkedFile(nullptr, last != drops.PendingDropList.rend() ? *last : std::string());
    drops.PendingInsertMode = -1;
  }
  drops.DropTransparencyFlags = (outcome.backColorToTransparent ? 1 : 0) | (outcome.adjustBright ? 2 : 0);
  const int32_t mode = DoPanelCommand(drops.DropSourcePart, outcome.result, drops.PendingInsertMode);
  if (mode == -1) {
    FreePreloaded(drops);
    EndDrop(drops);
  } else if (!drops.PendingDropList.empty()) {
    InsertDroppedFiles(drops, mode);
  } else if (TObj* const part = drops.DropSourcePart) {
    TObj* inserted = InsertObjectByMode(part, drops.DropTarget, mode, drops.DropPointX, drops.DropPointY, 0);
    if (drops.DropSourcePart != part) part->RemoveFromPage(-1, nullptr);
    EndProgressPhase(false);
    SelectInserted(inserted, drops.DropTarget);
  }
  drops.PendingInsertMode = -1;
  drops.DropTransparencyFlags = 0;
  drops.ReplayPointerMove = true;
  TObj* const root = ShellService().DocumentRoot();
  if (outcome.activateAtEnd && root && root->IsSelfOrDescendant(outcome.activateAtEnd))
    RunService().SetActivePart(outcome.activateAtEnd);
  if (outcome.feedbackAtEnd)
    if (TKRExeDM* engine = ExeDM()) {
      const auto [x, y] = ShellService().CursorClientPos();
      engine->StartFeedback(kFeedbackAtCursor, x, y);
    }
}

// Step 8.1: pages added to `part` until `page` exists; false when the engine refused one (then nothing
// is placed: a part put on a page that does not exist would be lost).
bool MakePageExist(TObj& part, int32_t page) {
  TKRExeDM* engine = ExeDM();
  GoToLastPage(part);
  while (part.PageCount() <= page) {
    const int32_t before = part.PageCount();
    if (engine) engine->AddPage(&part, false, true, true);
    if (part.PageCount() == before) return false;
  }
  return true;
}

// The new part's position on `page` of the board: its keyframe there when the board shows another page.
void PlaceOnPage(TObj& part, TObj& root, int32_t page, int32_t x, int32_t y) {
  if (root.pageIndex != page) {
    if (Placement* placement = part.GetPlacement(page)) {
      placement->x = x;
      placement->y = -y;
    }
  } else {
    part.SetX(x);
    part.SetY(-y);
  }
}

void DropFilesOnPage(DropState& drops, TObj& root, int32_t page) {
  const std::vector<std::string> names = drops.PendingDropList;
  for (const std::string& name : names) {
    // The entry an OLE drop item was built from is empty now and its part waits in `PreloadedPart`; the
    // drop's other items offered the same thing in other forms and name no files.
    if (IsDropItem(name) || (name.empty() && !drops.PreloadedPart)) continue;
    if (!name.empty()) {
      FreePreloaded(drops);
      LoadFile(name, drops.DropTarget, drops.PendingInsertMode, drops.DropPointX, drops.DropPointY, true, 0,
               1);
    }
    std::unique_ptr<TObj> built(drops.PreloadedPart);
    drops.PreloadedPart = nullptr;
    if (!built) continue;
    TObj& clone = TObj::Clone(root, *built, page);
    PlaceOnPage(clone, root, page, drops.DropPointX, drops.DropPointY);
    JournalService().NotifyPartAddedOrRemoved(nullptr, &clone, page, nullptr);
    JournalService().MarkUndoStep();
  }
}

void DropPartOnPage(DropState& drops, TObj& root, TObj& part, int32_t page) {
  JournalServices& hub = JournalService();
  const int32_t x = drops.DropPointX, y = drops.DropPointY;
  if (part.parent == &root && part.GetPlacement(page) == nullptr) {
    hub.UndoRecordPartStructure(part, nullptr);
    auto placement = std::make_unique<Placement>();
    placement->part = &part;
    placement->alpha = static_cast<int16_t>(part.alpha);
    placement->x = x;
    placement->y = -y;
    placement->scaleX = part.EffectiveScaleX();
    placement->scaleY = part.EffectiveScaleY();
    placement->angle = part.angle;
    placement->pagePos = part.pagePos;
    root.EnsurePageList(page).push_back(std::move(placement));
    if (page == root.pageIndex) root.ApplyPagePos(1, nullptr);
    hub.NetSendPartStructure(part, nullptr);
  } else {
    TObj& clone = TObj::Clone(root, part, page);
    PlaceOnPage(clone, root, page, x, y);
    hub.NotifyPartAddedOrRemoved(nullptr, &clone, page, nullptr);
  }
  hub.MarkUndoStep();
  DocfilesService().InvalidatePage(page);
}

// Step 8: a drop onto a page of the page list.
void DropOnPageList(DropState& drops) {
  TObj* const root = ShellService().DocumentRoot();
  const int32_t page = drops.DropTargetPage;
  if (root && page >= 0) {
    TObj& edited = drops.EditedPart ? *drops.EditedPart : *root;
    const bool exists = page < root->PageCount() || page < edited.PageCount() || MakePageExist(edited, page);
    if (exists && page < root->PageCount()) {
      if (!drops.PendingDropList.empty()) {
        DropFilesOnPage(drops, *root, page);
      } else if (drops.DropSourcePart && drops.DropSourcePart != root) {
        DropPartOnPage(drops, *root, *drops.DropSourcePart, page);
      } else if (drops.DropSourcePart == root) {
        if (TKRExeDM* engine = ExeDM()) {
          engine->AddPage(root, true, true, true);
          engine->MovePages(false, page);
        }
      }
    }
  }
  FreePreloaded(drops);
  EndDrop(drops);
  EndProgressPhase(false);
  drops.DropSourcePart = nullptr;
  drops.PendingInsertMode = -1;
  // What went into the page shows in its thumbnail without waiting for the pointer to rest.
  if (TPageSelectF* form = PageSelectF()) form->RefreshAtOnce = true;
}

char pageListForm;

}  // namespace

void PrepareDroppedPart(TObj& part) {
  part.anim.runFlags |= kRunStateDropped;
  ScriptService().CompilePart(part, true);
  ScriptService().RecompileDependants(part);
  part.anim.dragFlags |= 4;
}

std::unique_ptr<TObj> PicturePartOf(TImg& bitmap, const std::string& label) {
  std::unique_ptr<TObj> part = TObj::CreateRoot(label.empty() ? "Image" : label, kindPicture);
  TImg picture(bitmap.width(), bitmap.height());
  if (picture.HasPixels()) {
    const size_t n = static_cast<size_t>(bitmap.width()) * bitmap.height();
    std::transform(bitmap.pixels(), bitmap.pixels() + n, picture.pixels(),
                   [](uint32_t p) { return p | 0xFF000000u; });
  }
  part->SetSizeCentered(picture.width(), picture.height(), nullptr);
  if (auto* data = dynamic_cast<TImageObjData*>(part->kindData.get()))
    data->SetPageImage(0, &picture, nullptr);
  return part;
}

std::unique_ptr<TImg> DroppedBitmapOf(const QImage& picture) {
  if (picture.isNull()) return nullptr;
  auto bitmap = std::make_unique<TImg>();
  QImage shared = picture;  // shares the pixels
  bitmap->AssignFromBitmap(shared, true);
  if (!bitmap->HasPixels()) return nullptr;
  return bitmap;
}

void* PageListDropForm() { return &pageListForm; }

DropForm DropFormOf(const void* commandData) {
  return commandData == PageListDropForm() ? DropForm::PageList : DropForm::Board;
}

void TakeDroppedFiles(const std::vector<std::string>& names, DropForm form) {
  DropState& drops = Drops();
  drops.PendingInsertMode = 0;
  drops.DropTransparencyFlags = 0;
  EndDrop(drops);
  for (const std::string& name : names)
    if (!name.empty()) drops.PendingDropList.push_back(name);
  ShellService().BringToFront();
  if (ShellService().IsListBoard()) {
    // The file-list board waits for a document: the last name dropped opens in its place.
    for (const std::string& name : drops.PendingDropList) {
      CurrentDocumentPath() = name;
      RunService().RequestStop();
    }
    return;
  }
  ShellService().PostCommand(
      kOpenDroppedFiles, form == DropForm::PageList ? static_cast<TObj*>(PageListDropForm()) : nullptr, 0);
}

void TakeOleDropItem(const std::string& link, const std::string& fileGroup, std::unique_ptr<TImg> graphic,
                     int32_t kind, const std::string& text) {
  DropState& drops = Drops();
  drops.DropLinkLabel = fileGroup;
  drops.DropBitmap.reset();
  std::vector<std::string>& list = drops.PendingDropList;
  if (graphic) {
    list = {"*" + std::to_string(kind)};
    drops.DropBitmap = std::move(graphic);
  } else if (!link.empty()) {
    list = {"*1" + link};
  } else if (!text.empty()) {
    list = {"*2" + text};
  } else {
    list = {"*3" + fileGroup};
  }
}

void TakeClipboardFiles() {
  std::vector<std::string> files = platform::Ui().ClipboardFiles();
  if (files.empty()) return;
  TakeDroppedFiles(files, DropForm::Board);
}

void SetDropPoint(DropForm form) {
  DropState& drops = Drops();
  TObj* const root = ShellService().DocumentRoot();
  const auto [x, y] = ShellService().CursorClientPos();
  drops.DropPointX = x;
  drops.DropPointY = y;
  drops.DropTarget = root;
  // A drop on the page list aims at the page under the cursor, at the point of that page the cursor
  // shows; without the window the page set before the command was posted stays.
  if (form == DropForm::PageList) {
    if (TPageSelectF* list = PageSelectF()) {
      const auto [sx, sy] = ShellService().ClientToScreen(x, y);
      const QPoint at = list->mapFromGlobal(QPoint(sx, sy));
      int32_t px = at.x(), py = at.y();
      drops.DropTargetPage = list->PageAtPoint(px, py);
      drops.DropPointX = px;
      drops.DropPointY = py;
    }
    return;
  }
  TObj* const active = RunService().ActivePart();
  if (root && active && root->IsOnCurrentPages(active)) {
    const BoardViewTransform& view = ViewTransform();
    const double bx = (x + view.offsetX) / view.scaleX;
    const double by = (y + view.offsetY) / view.scaleY;
    DrawTransform t;
    active->GetBoundsRect(root, 1, 1, &t);
    if (active->HitTest(root, t.toLocal.X(bx, by), t.toLocal.Y(bx, by), kDropHitMargin, t))
      drops.DropTarget = active;
  }
  drops.DropTargetPage = drops.DropTarget ? drops.DropTarget->pageIndex : -1;
}

void OpenDroppedFiles(DropForm form) {
  DropState& drops = Drops();
  // The player opens no dropped files.
  if (ModeFlags().player) return;
  if (ShellService().IsListBoard()) {
    drops.DropSourcePart = nullptr;
    return;
  }
  if (OpenSpecialFile(drops)) return;
  TObj* const root = ShellService().DocumentRoot();
  if (drops.PendingInsertMode == -2) {
    // The paste of copied files lands in the middle of the window.
    const auto [w, h] = ShellService().ClientSize();
    drops.PendingInsertMode = 0;
    drops.DropTarget = root;
    drops.DropPointX = w / 2;
    drops.DropPointY = h / 2;
    form = DropForm::Board;
  } else {
    SetDropPoint(form);
    drops.PendingInsertMode = 0;
    drops.DropTransparencyFlags = 0;
  }
  const bool media = BuildPanelPart(drops);
  if (!drops.DropSourcePart && !drops.PreloadedPart) {
    EndDrop(drops);
    return;
  }
  if (ModeFlags().RunOnly && drops.DropSourceWindow && drops.DropSourcePart == root &&
      form == DropForm::Board) {
    drops.DropSourcePart = nullptr;
    EndDrop(drops);
    return;
  }
  if (form == DropForm::PageList) {
    DropOnPageList(drops);
    return;
  }
  if (const std::optional<PanelOutcome> outcome = DecideByPanel(drops, form, media))
    ApplyPanelResult(drops, *outcome);
}

}  // namespace quillory
