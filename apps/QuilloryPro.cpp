// The full program. With a board named on the command line it shows the board in the board window until
// the window closes; without one it only brings up the application and leaves.
#include <QApplication>

#include "apps/Iconblock.h"
#include "apps/Runtimer.h"
#include "apps/Startup.h"
#include "core/Cmdline.h"
#include "platform/Sysfile.h"
#include "shell/Mainforrun.h"

// The icon block of the full program: the small icon and the board-sized one.
extern const quillory::FullIconBlock kProgramIcon;
[[gnu::used]] constexpr quillory::FullIconBlock kProgramIcon = quillory::MakeFullIconBlock();

int main(int argc, char** argv) {
  // The command line is read before anything else, the application object included.
  quillory::ParseCommandLine(argv);
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  // Without a board named, the parsed document is the star token or the program itself.
  const std::string document = quillory::CurrentDocumentPath();
  if (document.empty() || document.starts_with('*') ||
      quillory::platform::SameFile(document, quillory::ProgramPath()))
    return 0;
  const quillory::RunTimer runTimer;
  const auto board = quillory::OpenBoardWindow(document);
  if (!board) return 1;
  return app.exec();
}
