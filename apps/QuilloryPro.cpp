// The full program. Until the board window exists it only brings up the application and leaves.
#include <QApplication>

#include "apps/Iconblock.h"
#include "apps/Startup.h"
#include "core/Cmdline.h"

// The icon block of the full program: the small icon and the board-sized one.
extern const quillory::FullIconBlock kProgramIcon;
[[gnu::used]] constexpr quillory::FullIconBlock kProgramIcon = quillory::MakeFullIconBlock();

int main(int argc, char** argv) {
  // The command line is read before anything else, the application object included.
  quillory::ParseCommandLine(argv);
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  return 0;
}
