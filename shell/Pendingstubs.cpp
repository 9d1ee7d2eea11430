// Stand-ins for operations of neighbouring units that are built at the same time; removed when they land.
#include "shell/Pendingstubs.h"

#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

#include "core/Cmdline.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "shell/Mainforrun.h"
#include "shell/Startvalues.h"

namespace quillory {

const std::string& ProcessCommandLine() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::string line = ProgramPath();
  return line;
}

bool PasswordMatches(std::string_view stored, std::string_view given) {
  // A difference in length is recorded first and the loop then collects the differing bits with
  // OR, so a mismatch in the first byte takes as many steps as one in the last. Two empty strings
  // match.
  unsigned char differ = stored.size() == given.size() ? 0 : 1;
  for (size_t i = 0; i < std::min(stored.size(), given.size()); ++i)
    differ |= static_cast<unsigned char>(stored[i] ^ given[i]);
  return differ == 0;
}

bool ReadShortcut(ShortcutRecord& record, const std::string&) {
  record = {};
  return true;
}

std::string DocumentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::string ReadLastSaveFileName() {
  return QSettings("Velmora", "Quillory").value("LastSaveFileName").toString().toStdString();
}

int32_t GetMonitorRect(const TMainForRunF&, int32_t index, platform::Rect* monitor,
                       platform::Rect* workArea) {
  const auto monitors = platform::Ui().Monitors();
  // -1 stands for the first monitor. An index outside the list leaves both rectangles as the
  // caller set them; the count is returned either way, so with two monitors index 2 writes nothing
  // and answers 2.
  if (index == -1) index = 0;
  if (index >= 0 && index < static_cast<int32_t>(monitors.size())) {
    if (monitor) *monitor = monitors[static_cast<size_t>(index)].bounds;
    if (workArea) *workArea = monitors[static_cast<size_t>(index)].workArea;
  }
  return static_cast<int32_t>(monitors.size());
}

ScreenSaverStart ScreenSaverStartOf(const std::string&, std::string_view) { return ScreenSaverStart::Run; }

void TMainForRunF::ApplyCommandLineSwitches(TObj*, int32_t&) {}
void TMainForRunF::PrepareTempFolder() { Startup().TempFolder = platform::UserTempFolder(); }
void TMainForRunF::EndBoard() {}
void TMainForRunF::Exit1Click() {
  if (RootDocument != nullptr) FreeRootDocument();
  TerminateApplication();
}
int32_t TMainForRunF::ChooseMonitor() const { return 0; }
TRect TMainForRunF::ComputeStartWindowRect() {
  platform::Rect monitor;
  GetMonitorRect(*this, 0, &monitor, nullptr);
  // The size is the root document's when there is one: 800 by 600 on a monitor at (1920, 0) gives
  // {1920, 0, 2720, 600}.
  const int32_t w = RootDocument ? RootDocument->width : 640, h = RootDocument ? RootDocument->height : 480;
  return {monitor.left, monitor.top, monitor.left + w, monitor.top + h};
}
void TMainForRunF::SetWindowMode(int32_t) {}

}  // namespace quillory
