#include "apps/Startup.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/Clock.h"
#include "core/Procutil.h"
#include "dialogs/Formservices.h"
#include "docfiles/Docfiles.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "media/Cameraservices.h"
#include "media/Midim.h"
#include "media/Recsoundforrec.h"
#include "media/Waveservices.h"
#include "net/Netf.h"
#include "parts/Exeobj.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Midiobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "parts/Shapeobj.h"
#include "parts/Soundobj.h"
#include "parts/Textobj.h"
#include "parts/Toolobj.h"
#include "platform/Audioin.h"
#include "platform/Audioout.h"
#include "platform/qt/Qttranslations.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"
#include "run/Printform.h"
#include "run/Simmain.h"
#include "script/Exec.h"
#include "script/Scriptservices.h"
#include "shell/Cursors.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tables/Tableobj.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"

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
    RegisterToolKind();
    // Text parts.
    PartsSlot::Install(&parts_);
    RegisterTextKind();
    // Script variables.
    ScriptSlot::Install(&script_);
    // Metafile parts.
    RegisterMetafileKind();
    // Sound and MIDI parts.
    RegisterSoundKind();
    RegisterMidiKind();
    // Recording parts.
    RegisterRecordingKind();
    RegisterExeKind();
    // Table parts.
    RegisterTableKind();
    TablesSlot::Install(&TableServices());
    // Compile driver.
    ScriptReportSlot::Install(&reports_);
    // The interpreter.
    interp_ = std::make_unique<TExecDM>();
    InstallExecDM(interp_.get());
    // The cursors and share icons.
    cursors_ = std::make_unique<TCursorDM>();
    InstallCursorDM(cursors_.get());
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
    media_ = std::make_unique<CameraMediaServices>(*waveM_);
    MediaSlot::Install(media_.get());
    // The microphone of recording parts (the full program's): ALSA's default capture device, none without
    // a sound card; it records in the board's sound format.
    if (!ModeFlags().player) {
      audioInput_ = platform::MakeAudioInput();
      recSound_ = std::make_unique<TRecSoundForRecF>(
          *audioInput_, [this] { return static_cast<uint32_t>(engine_->Settings.SoundFormat); });
      InstallRecSoundForRec(recSound_.get());
    }
    // Saving, the open dialog and the import of dropped links.
    DocfilesSlot::Install(&docfiles_);
    // Board sharing and the download of dropped links.
    net_ = std::make_unique<TNetF>();
    // The server record and the reply buttons name this machine by its address.
    net_->ReadLocalHostInfo();
    net_->SetTransferSink(&BoardTransferSink());
    // Questions about what peers sent unasked are asked once the event loop is back, outside the run
    // timer's tick, whose ticks go on polling the network while a question is open.
    net_->QuestionWaiting = [] {
      QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (auto* net = dynamic_cast<TNetF*>(&NetService())) net->AskWaitingQuestions();
      });
    };
    NetSlot::Install(net_.get());
    // --- Message window (run/Printform.cpp) ---
    // Made hidden in both programs; the first line shows it.
    printForm_ = std::make_unique<TPrintF>();
    InstallPrintForm(printForm_.get());
    // The dialogs; of them the player has only the input dialog's password prompt.
    if (ModeFlags().player)
      dialogs_ = std::make_unique<PlayerDialogsServices>();
    else
      dialogs_ = std::make_unique<FormDialogsServices>();
    DialogsSlot::Install(dialogs_.get());
  }
  ~ProgramServices() override {
    DialogsSlot::Install(nullptr);
    dialogs_.reset();
    // --- Message window ---
    InstallPrintForm(nullptr);
    printForm_.reset();
    FreeBtnConfig();
    NetSlot::Install(nullptr);
    net_.reset();
    DocfilesSlot::Install(nullptr);
    InstallRecSoundForRec(nullptr);
    recSound_.reset();
    audioInput_.reset();
    MediaSlot::Install(nullptr);
    FreeMidiM2();
    media_.reset();
    InstallWaveM(nullptr);
    waveM_.reset();
    audioOutput_.reset();
    RunSlot::Install(nullptr);
    InstallSimMain(nullptr);
    simMain_.reset();
    JournalSlot::Install(nullptr);
    hub_.reset();
    InstallCursorDM(nullptr);
    cursors_.reset();
    InstallExecDM(nullptr);
    interp_.reset();
    ScriptReportSlot::Install(nullptr);
    TablesSlot::Install(nullptr);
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
  std::unique_ptr<TCursorDM> cursors_;
  std::unique_ptr<TCommToLXLinkF> hub_;
  std::unique_ptr<TSimMainF> simMain_;
  std::unique_ptr<platform::AudioOutput> audioOutput_;
  std::unique_ptr<TWaveM> waveM_;
  std::unique_ptr<CameraMediaServices> media_;
  std::unique_ptr<platform::AudioInput> audioInput_;
  std::unique_ptr<TRecSoundForRecF> recSound_;
  BoardDocfilesServices docfiles_;
  std::unique_ptr<TNetF> net_;
  // --- Message window ---
  std::unique_ptr<TPrintF> printForm_;
  std::unique_ptr<DialogsServices> dialogs_;
};

}  // namespace

std::unique_ptr<InstalledServices> InstallServices() {
  // Qt's own texts, the standard buttons of every message box among them, speak the system's language.
  platform::InstallQtTranslations();
  return std::make_unique<ProgramServices>();
}

void DisableHighDpiScaling() { qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); }

namespace {

// The pipe the signal handler writes into; only async-signal-safe calls touch it there.
int signalPipe[2] = {-1, -1};

extern "C" void WriteSignalByte(int) {
  if (EndsAtOnceOnSignal()) EndProcessAtOnce();
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

// A hang-up ends the program as a termination does: the end of the user's session sends it.
constexpr std::array<int, 3> kTerminationSignals = {SIGTERM, SIGINT, SIGHUP};

struct TerminationSignals::Watch {
  std::unique_ptr<QSocketNotifier> notifier;
  std::array<struct sigaction, kTerminationSignals.size()> previous{};
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : watch_(std::make_unique<Watch>()) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  watch_->notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(watch_->notifier.get(), &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    onSignal();
  });
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kTerminationSignals.size(); ++i)
    sigaction(kTerminationSignals[i], &action, &watch_->previous[i]);
}

TerminationSignals::~TerminationSignals() {
  if (!watch_->notifier) return;
  for (size_t i = 0; i < kTerminationSignals.size(); ++i)
    sigaction(kTerminationSignals[i], &watch_->previous[i], nullptr);
  watch_->notifier.reset();
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

namespace {

// Prints the ready line after the first paint that shows a composed board, then lets go of the window.
class FirstPaintWatch final : public QObject {
 public:
  explicit FirstPaintWatch(TMainForRunF& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && window_.ShowsComposedBoard()) {
      watched->removeEventFilter(this);
      // After the paint has been done.
      QTimer::singleShot(0, this, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
      });
    }
    return false;
  }

 private:
  const TMainForRunF& window_;
};

// Prints a line each time a modal window is shown.
class ModalWindowWatch final : public QObject {
 public:
  explicit ModalWindowWatch(QObject& application) : QObject(&application) {
    application.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal()) {
      std::fputs("modal\n", stdout);
      std::fflush(stdout);
    }
    return false;
  }
};

bool AnnouncementsWanted() {
  const char* wanted = std::getenv("QUILLORY_ANNOUNCE_READY");
  return wanted != nullptr && *wanted != 0;
}

}  // namespace

void AnnounceFirstPaint(TMainForRunF& window) {
  if (AnnouncementsWanted()) new FirstPaintWatch(window);
}

void AnnounceModalWindows() {
  if (AnnouncementsWanted()) new ModalWindowWatch(*QCoreApplication::instance());
}

}  // namespace quillory
