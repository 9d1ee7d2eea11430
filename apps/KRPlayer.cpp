// The playback program: the same code as the full program, with the player flag set before anything runs
// and the screen-saver start of a program file named "*.scr".
#include <QApplication>
#include <memory>

#include "apps/Iconblock.h"
#include "apps/Runtimer.h"
#include "apps/Startup.h"
#include "core/Cmdline.h"
#include "core/Msgbox.h"
#include "player/Playerprogram.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/Switches.h"

// The icon block of the playback program: the small icon only.
extern const quillory::SmallIconImage kProgramIcon;
[[gnu::used]] constexpr quillory::SmallIconImage kProgramIcon = quillory::MakeSmallIcon();

int main(int argc, char** argv) {
  quillory::ModeFlags().player = true;
  quillory::ModeFlags().EditingTools = false;
  // The command line is read before anything else, the application object included.
  quillory::ParseCommandLine(argv);
  const quillory::ScreenSaverStart start =
      quillory::ScreenSaverStartOf(quillory::ProgramPath(), quillory::ProcessCommandLine());
  if (start == quillory::ScreenSaverStart::Exit) return 1;
  quillory::DisableHighDpiScaling();
  QApplication app(argc, argv);
  if (start == quillory::ScreenSaverStart::ShowNoSettings) {
    QApplication::setApplicationName(QString::fromUtf8(quillory::kNoSettingsTitle));
    const auto services = quillory::InstallServices();
    quillory::ShowInfoMessage(quillory::kNoSettingsMessage);
    return 1;
  }
  QApplication::setApplicationName("KRPlayer");
  auto window = std::make_unique<quillory::TMainForRunF>();
  const auto services = quillory::InstallServices();
  const quillory::TPlayerProgram player(*window);
  const quillory::RunTimer runTimer;
  const quillory::TerminationSignals termination([&window] { window->RequestTermination(); });
  quillory::AnnounceFirstPaint(*window);
  quillory::AnnounceModalWindows();
  QApplication::exec();
  // The board window and its document go before the modules they use.
  window.reset();
  return 0;
}
