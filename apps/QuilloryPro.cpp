// The full program. Until the board window exists it only brings up the application and leaves.
#include <QApplication>

#include "apps/Iconblock.h"
#include "apps/Startup.h"

// The icon block of the full program: the small icon and the board-sized one.
extern const quillory::FullIconBlock kProgramIcon;
[[gnu::used]] constexpr quillory::FullIconBlock kProgramIcon = quillory::MakeFullIconBlock();

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quillory::InstallServices();
  return 0;
}
