// The board window's document switch: another board becomes the running one in the same window, as
// when a peer's board replaces this one or a file opens as the new board.
#include <memory>
#include <utility>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

void TMainForRunF::SwitchDocument(std::unique_ptr<TObj> document, bool resetWindow) {
  if (document == nullptr) return;
  const bool player = ModeFlags().player;
  // Only the picture kinds can be a board's root.
  if (!IsPictureKind(document->kind)) document->ChangeKind(kindPicture, nullptr);
  RunService().SetActivePart(nullptr);
  if (!player) JournalService().ClearUndoJournal();
  // No run step may see a half-switched board.
  StopRunKeepingBoard();
  ModeFlags().BoardRunning = false;

  std::unique_ptr<TObj> old = std::move(rootDocument_);
  redraw_.displayList.clear();
  rootDocument_ = std::move(document);
  RootDocument = ShownDocument = rootDocument_.get();
  CurrentDocumentPath() = RootDocument->container ? RootDocument->container->fileName : std::string();
  MergeDrawImagesIntoDrawData(*RootDocument, *RootDocument);
  FormResize();
  InvalidateBoard();
  TKRExeDM* engine = ExeDM();
  if (engine != nullptr) {
    // The engine's board image is the window's client area: it stays unsized from the binding until the
    // next view resize makes it so, whether or not the window's size changes.
    engine->StartBoard(RootDocument);
    engine->FacesStale = true;
  }
  StartDocumentRun(*RootDocument);
  // The page list's thumbnails were of the board that went.
  if (!player) DocfilesService().ClearThumbnails();
  if (!player) {
    NetServices& net = NetService();
    net.DocumentReplaced(RootDocument);
    net.RequestSnapshotsForAll();
  }
  if (resetWindow && !Borderless()) {
    showNormal();
    if (engine != nullptr) engine->Settings.WindowRect = {};
    SetWindowBounds(ComputeStartWindowRect());
  }
  old.reset();
  UnlockPump();
}

bool TMainForRunF::OfferSaveBeforeReplace() {
  // The playback program saves nothing.
  if (ModeFlags().player || RootDocument == nullptr) return true;
  const TKRExeDM* engine = ExeDM();
  const int32_t mode = engine != nullptr ? engine->Settings.AutoSaveMode : 0;
  if (mode == 3) return true;
  if (mode != 1 && !(mode == 2 && !DocfilesService().LastSaveFileName().empty())) {
    const int32_t answer = DialogsService().ShowExitPanel();
    if (answer == -1) return false;
    if (answer != 1) return true;
  }
  return SaveUnderLastName();
}

}  // namespace quillory
