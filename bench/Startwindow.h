// A board window started on a board file as the full program starts it.
#pragma once

#include <memory>
#include <string>

#include "core/Cmdline.h"
#include "shell/Mainforrun.h"

namespace quillory {

// A new board window whose start timer's three ticks have run the start-up sequence on `board`, as the
// program `programFile` would: the board file opened and read, the settings applied, the window placed
// and shown, the engine bound and the run started. Its `RootDocument` is null when nothing opened.
inline std::unique_ptr<TMainForRunF> StartBoardWindow(const std::string& programFile, const std::string& board) {
  auto window = std::make_unique<TMainForRunF>();
  window->ProgramFile = programFile;
  CurrentDocumentPath() = board;
  StartSettingsPath().clear();
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  return window;
}

}  // namespace quillory
