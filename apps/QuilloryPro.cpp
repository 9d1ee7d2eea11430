// The full program: the board window first, then the program's modules; the window's start timer opens
// the board named on the command line (or a new one) and the program runs until the window ends it.
#include <QApplication>
#include <memory>

#include "apps/Iconblock.h"
#include "apps/Runtimer.h"
#include "apps/Startup.h"
#include "core/Cmdline.h"
#include "shell/Mainforrun.h"
#include "shell/Startvalues.h"

// The icon block of the full program: the small icon and the board-sized one.
extern const quillory::FullIconBlock kProgramIcon;
[[gnu::used]] constexpr quillory::FullIconBlock kProgramIcon = quillory::MakeFullIconBlock();

int main(int argc, char** argv) {
  // The command line is read before anything else, the application object included.
  quillory::ParseCommandLine(argv);
  quillory::DisableHighDpiScaling();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString());
  auto window = std::make_unique<quillory::TMainForRunF>();
  const auto services = quillory::InstallServices();
  const quillory::RunTimer runTimer;
  const quillory::TerminationSignals termination([&window] { window->RequestTermination(); });
  quillory::AnnounceFirstPaint(*window);
  quillory::AnnounceModalWindows();
  QApplication::exec();
  // The board window and its document go before the modules they use.
  window.reset();
  return quillory::Startup().ExitStatus;
}
