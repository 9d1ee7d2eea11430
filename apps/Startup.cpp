#include "apps/Startup.h"

#include "core/Clock.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "media/Waveservices.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/Shapeobj.h"
#include "parts/Textobj.h"
#include "platform/Audioout.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"
#include "run/Simmain.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krbtnconfig.h"

namespace quillory {
namespace {

class ProgramServices final : public InstalledServices {
 public:
  ProgramServices() {
    platform::UiHostSlot::Install(&uiHost_);
    RenderSlot::Install(&render_);
    // The whiteboard engine, which owns the ink layer.
    engine_ = std::make_unique<TKRExeDM>();
    InstallExeDM(engine_.get());
    WhiteboardSlot::Install(engine_.get());
    RegisterImageKinds();
    // Pen and paint parts.
    RegisterPenKind();
    RegisterPaintKind();
    // Figure parts.
    RegisterFigureKind();
    // Shape parts.
    RegisterShapeKind();
    // Text parts.
    PartsSlot::Install(&parts_);
    RegisterTextKind();
    // Script variables.
    ScriptSlot::Install(&script_);
    // Metafile parts.
    RegisterMetafileKind();
    // Recording parts.
    RegisterRecordingKind();
    // Compile driver.
    ScriptReportSlot::Install(&reports_);
    // The interpreter.
    interp_ = std::make_unique<TExecDM>();
    InstallExecDM(interp_.get());
    // The edit event hub, with its Undo part outside the player.
    hub_ = std::make_unique<TCommToLXLinkF>();
    JournalSlot::Install(hub_.get());
    // The run engine; the programs' run timer drives its tick.
    simMain_ = std::make_unique<TSimMainF>();
    InstallSimMain(simMain_.get());
    RunSlot::Install(simMain_.get());
    // The sound output: ALSA on a machine with a sound card, else the silent device.
    audioOutput_ = platform::MakeAudioOutput([] { return TheClock().NowMs(); });
    waveM_ = std::make_unique<TWaveM>(*audioOutput_);
    InstallWaveM(waveM_.get());
    media_ = std::make_unique<WaveMediaServices>(*waveM_);
    MediaSlot::Install(media_.get());
  }
  ~ProgramServices() override {
    FreeBtnConfig();
    MediaSlot::Install(nullptr);
    media_.reset();
    InstallWaveM(nullptr);
    waveM_.reset();
    audioOutput_.reset();
    RunSlot::Install(nullptr);
    InstallSimMain(nullptr);
    simMain_.reset();
    JournalSlot::Install(nullptr);
    hub_.reset();
    InstallExecDM(nullptr);
    interp_.reset();
    ScriptReportSlot::Install(nullptr);
    ScriptSlot::Install(nullptr);
    PartsSlot::Install(nullptr);
    WhiteboardSlot::Install(nullptr);
    InstallExeDM(nullptr);
    engine_.reset();
    RenderSlot::Install(nullptr);
    platform::UiHostSlot::Install(nullptr);
  }

 private:
  platform::QtUiHost uiHost_;
  TreeRenderServices render_;
  std::unique_ptr<TKRExeDM> engine_;
  TreePartsServices parts_;
  ScriptLanguageServices script_;
  CompilerReports reports_;
  std::unique_ptr<TExecDM> interp_;
  std::unique_ptr<TCommToLXLinkF> hub_;
  std::unique_ptr<TSimMainF> simMain_;
  std::unique_ptr<platform::AudioOutput> audioOutput_;
  std::unique_ptr<TWaveM> waveM_;
  std::unique_ptr<WaveMediaServices> media_;
};

}  // namespace

std::unique_ptr<InstalledServices> InstallServices() { return std::make_unique<ProgramServices>(); }

}  // namespace quillory
