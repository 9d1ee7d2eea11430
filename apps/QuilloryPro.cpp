// The full program. Until the board window exists it only brings up the application and leaves.
#include <QApplication>

#include "apps/Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quillory::InstallServices();
  return 0;
}
