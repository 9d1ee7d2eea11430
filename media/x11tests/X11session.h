// The X server of the X11 tests and what they drive on it: a private Xvfb started by the test program
// before its Qt application (so Qt talks to it), another program's windows, xdotool, and a bounded
// pump of events for what the server sends back.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "platform/Uihost.h"

namespace quillory::x11test {

// The display of the private server, empty when the tools to run one are missing.
const std::string& PrivateDisplay();

// Runs xdotool with `args` and waits for it; true when it succeeded. Its input reached the server then.
bool Xdotool(const QStringList& args);

// Presses made earlier and not yet taken are taken and dropped: a marker press is made and waited for,
// and the desktop reports presses in order. False when the marker never came.
bool DropEarlierPresses();

// Handles events until `done` holds or a minute passed; true when it held.
inline bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The helper program's windows, one per text "x,y,w,h,RRGGBB,title,flags" (media/x11tests/X11helper.cpp).
class HelperWindows {
 public:
  explicit HelperWindows(const QStringList& windowTexts);
  ~HelperWindows();
  bool ready() const { return ids.size() == static_cast<size_t>(count_); }
  // Repaints window `index` in colour 0xRRGGBB; back once the server did.
  bool Recolour(int index, uint32_t rgb);
  int64_t pid() const { return process_.processId(); }
  std::vector<platform::WindowId> ids;

 private:
  bool ReadLine(QByteArray& line);
  QProcess process_;
  int count_;
};

}  // namespace quillory::x11test
