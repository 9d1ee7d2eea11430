/*
 * Runs the tests' outside actors as processes and blocks until each has answered. HelperWindows
 * reads ids up to "ready" when built, then trades one command line for one answer line; both go
 * through ReadLine, which keeps answers paired with requests. Closing the helper's standard input
 * on destruction is what ends it.
 */
#include "media/x11tests/X11session.h"

namespace quillory::x11test {

// QProcess::execute gives a negative number when the program can't start or crashes, so those
// count as failure too.
bool Xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

bool DropEarlierPresses() {
  constexpr uint32_t every = platform::kPressLeft | platform::kPressRight | platform::kPressMiddle |
                             platform::kPressEscape | platform::kPressNumLock | platform::kPressPrintScreen;
  // Empties what has been gathered so far; presses still on their way are swept up while waiting
  // for the marker.
  platform::Ui().TakeDesktopPresses(every);
  platform::Ui().DesktopButtonsDown();  // a round trip: the server watches before the marker is pressed
  return Xdotool({"key", "Escape"}) &&
         PumpUntil([] { return (platform::Ui().TakeDesktopPresses(every) & platform::kPressEscape) != 0; });
}

HelperWindows::HelperWindows(const QStringList& windowTexts) : count_(static_cast<int>(windowTexts.size())) {
  process_.start(QStringLiteral(QUILLORY_X11_HELPER), windowTexts);
  if (!process_.waitForStarted(60000)) return;
  // If the helper exits or stays silent, the loop ends with too few ids, and ready() tells the
  // caller.
  for (QByteArray line; ReadLine(line) && line != "ready";) ids.push_back(line.toULong());
}

HelperWindows::~HelperWindows() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();
  // A helper that does not end within 3 seconds is killed, so a hung one can't stall the tests.
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool HelperWindows::ReadLine(QByteArray& line) {
  // Data may arrive in pieces, so one wake-up need not mean a whole line; the 60 seconds apply to
  // each wait.
  while (!process_.canReadLine())
    if (!process_.waitForReadyRead(60000)) return false;
  line = process_.readLine().trimmed();
  return true;
}

bool HelperWindows::Recolour(int index, uint32_t rgb) {
  // The colour is padded to six hex digits: 0x0000ff is sent as "0000ff".
  process_.write(QStringLiteral("colour %1 %2\n").arg(index).arg(rgb, 6, 16, QLatin1Char('0')).toLatin1());
  QByteArray answer;
  return ReadLine(answer) && answer == "ok";
}

}  // namespace quillory::x11test
