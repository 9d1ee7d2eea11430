// Start-up shared by both programs.
#pragma once

#include <functional>
#include <memory>

namespace quillory {

class TMainForRunF;

// The service implementations installed for the life of the program.
class InstalledServices {
 public:
  virtual ~InstalledServices() = default;
};

// Installs Qt's translations for the default locale and every subsystem's real service implementation
// into its slot, and returns their owner, which puts the null implementations back when freed. Needs the
// Qt application, which must outlive the returned object (the user-interface host owns widgets).
std::unique_ptr<InstalledServices> InstallServices();

// One client pixel is one device pixel: the board's pictures are laid out in device pixels. Runs before
// the Qt application is made.
void DisableHighDpiScaling();

// While it exists, SIGTERM, SIGINT and SIGHUP run `onSignal` on the user-interface thread; the signal handler
// itself only writes a byte into a pipe, or, while an EndAtOnceOnSignal lives (core/Procutil.h), ends the
// process at once (EndProcessAtOnce).
class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

// When QUILLORY_ANNOUNCE_READY is set in the environment, prints the line "ready" once `window` has
// painted its board's first composed page, so that a parent process can wait for the first shown board.
void AnnounceFirstPaint(TMainForRunF& window);
// When QUILLORY_ANNOUNCE_READY is set in the environment, prints the line "modal" each time a modal
// window (a message box, a dialog) is shown, so that a parent process can act while one waits for an
// answer. Needs the Qt application.
void AnnounceModalWindows();

}  // namespace quillory
