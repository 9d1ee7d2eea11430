// The full program. Until the board window exists it only brings up the application and leaves.
#include <QApplication>

#include "apps/Startup.h"
#include "core/Cmdline.h"

int main(int argc, char** argv) {
  // The command line is read before anything else, the application object included.
  quillory::ParseCommandLine(argv);
  QApplication app(argc, argv);
  const auto services = quillory::InstallServices();
  return 0;
}
