// The playback program: the same code as the full program, with the player flag set before anything runs.
#include <QApplication>

#include "apps/Iconblock.h"
#include "apps/Startup.h"
#include "core/Cmdline.h"
#include "shell/Services.h"

// The icon block of the playback program: the small icon only.
extern const quillory::SmallIconImage kProgramIcon;
[[gnu::used]] constexpr quillory::SmallIconImage kProgramIcon = quillory::MakeSmallIcon();

int main(int argc, char** argv) {
  quillory::ModeFlags().player = true;
  quillory::ModeFlags().EditingTools = false;
  // The command line is read before anything else, the application object included.
  quillory::ParseCommandLine(argv);
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  return 0;
}
