// The programs' host of shared data: the board window, the whiteboard engine and the run engine as the
// program installs them.
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "net/Services.h"
#include "net/Sharedata.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// Holds no fields: each call asks the services for the document and the engines again, so a
// replaced document is picked up by the next call.
class ProgramNetHost final : public NetBoardHost {
 public:
  TObj* Document() override { return ShellService().DocumentRoot(); }

  // The active part is cleared and the draw data caches are freed whether or not the document is
  // playing; taking it out of the run and switching the indicator off happen only while it plays.
  void StopForSnapshot(TObj& document) override {
    RunServices& run = RunService();
    run.SetActivePart(nullptr);
    if (document.anim.playing != 0) {
      document.anim.playing = 0;
      // Clears bits 4 and 5 and keeps the others: 0x35 becomes 0x05.
      document.anim.runFlags &= static_cast<uint8_t>(~0x30);
      if (TSimMainF* sim = SimMain()) sim->RemoveRunning(document);
      WhiteboardService().SetRunIndicator(false);
    }
    WhiteboardService().FreeDrawDataCaches(true);
  }

  void WriteSettings(TPFile& container) override { WhiteboardService().WriteSettings(&container); }

  // The event lists and the part tree are set up for the loaded document before ShowPart gets it.
  // With a changed size the engine takes the new page size first, and only then are the settings
  // written to the container.
  void SnapshotLoaded(TObj& document, bool sizeChanged) override {
    if (TSimMainF* sim = SimMain()) sim->RebuildEventLists();
    RunService().InitPartTreeForRun(document);
    ShellService().FormResize();
    if (sizeChanged) {
      WhiteboardService().TakePageSize(document.width, document.height);
      if (document.container) WhiteboardService().WriteSettings(document.container.get());
    }
    RunService().ShowPart(document);
    ShellService().InvalidateBoard();
  }

  // Reads the container's entry into the engine and writes the settings back to the same container
  // before the board starts. Without an engine or a container nothing happens.
  void ReloadSettings(TObj& document) override {
    TKRExeDM* engine = ExeDM();
    if (engine == nullptr || document.container == nullptr) return;
    TVFile entry(document.container.get(), "KRExeConfig.dat");
    engine->ReadSettings(entry);
    engine->WriteSettings(document.container.get());
    engine->StartBoard(&document);
  }

  // The page's cache is loaded whichever page it is, but the board is redrawn only for the current
  // one: with page 1 shown, ink for page 3 stops at the cache.
  void ReloadPageInk(int32_t page) override {
    InkLayer* ink = WhiteboardService().Ink();
    TObj* document = Document();
    if (ink == nullptr || document == nullptr) return;
    if (TKRDrawDataCache* cache = ink->GetDrawDataCache(page)) cache->Load();
    if (page == document->pageIndex) {
      WhiteboardService().LoadPageInk();
      if (const TImg* board = WhiteboardService().BoardImage())
        WhiteboardService().InvalidateRect(board->placeRect());
    }
  }

  std::optional<NetPageInk> PageInk(int32_t page) override {
    InkLayer* ink = WhiteboardService().Ink();
    TObj* document = Document();
    if (ink == nullptr || document == nullptr || document->container == nullptr) return std::nullopt;
    // For the current page this runs before its cache is fetched and written out.
    if (page == document->pageIndex) ink->SaveCurrentInk();
    TKRDrawDataCache* cache = ink->GetDrawDataCache(page);
    if (cache == nullptr) return std::nullopt;
    const std::string name = "DrawData." + std::to_string(page);
    TVFile stream(document->container.get(), name);
    if (!cache->WriteRle(stream)) return std::nullopt;
    // Writing has moved the stream's position, so it goes back to the start before the whole entry
    // is read.
    std::optional<std::vector<uint8_t>> bytes = stream.Seek(0).ReadWhole();
    if (!bytes) return std::nullopt;
    return NetPageInk{std::move(*bytes), cache->width, cache->height};
  }

  // Without a board image both sizes are 0, which ZoomAnswerFrame checks before it divides.
  std::pair<int32_t, int32_t> BoardSize() override {
    const TImg* board = WhiteboardService().BoardImage();
    if (board == nullptr) return {0, 0};
    return {board->placeRect().Width(), board->placeRect().Height()};
  }

  TRect CurrentView() override {
    TRect view;
    TRect image;
    if (!WhiteboardService().GetViewRects(view, image)) return {};
    return view;
  }

  void ApplyView(const TRect& view) override {
    WhiteboardServices& engine = WhiteboardService();
    engine.RequestView(view, NetService().ReceivePart());
    engine.RestoreViewRect(false, view);
  }

  double RunSpeed() override { return RunService().SpeedValue(); }
  // From the receive part, so that the change is not sent back to the share.
  void SetRunSpeed(double percent) override { RunService().SetSpeed(percent, NetService().ReceivePart()); }
};

}  // namespace

// The host is built on the first call, and every caller shares that one object.
NetBoardHost& BoardNetHost() {
  static ProgramNetHost host;
  return host;
}

}  // namespace quillory
