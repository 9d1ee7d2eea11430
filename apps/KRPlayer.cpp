// The playback program: the same code as the full program, with the player flag set before anything runs.
#include <QApplication>

#include "apps/Iconblock.h"
#include "apps/Startup.h"
#include "core/Cmdline.h"
#include "core/Msgbox.h"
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
  // Started as a screen saver, the program has nothing to set and runs only when asked to show.
  const auto screenSaver =
      quillory::ScreenSaverStartOf(quillory::ProgramPath(), quillory::ProcessCommandLine());
  if (screenSaver == quillory::ScreenSaverStart::Exit) return 1;
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  if (screenSaver == quillory::ScreenSaverStart::ShowNoSettings) {
    QApplication::setApplicationDisplayName(QString::fromUtf8(quillory::kNoSettingsTitle));
    quillory::ShowInfoMessage(quillory::kNoSettingsMessage);
    return 1;
  }
  return 0;
}
