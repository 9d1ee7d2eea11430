// The process-wide values the start of the program decides and the subsystems read through the shell's
// services: where the program lives, where its data and work files go, and how the window closes.
#pragma once

#include <cstdint>
#include <string>

namespace quillory {

struct StartupValues {
  // The folder of the running program file, with a trailing separator; also the current directory.
  std::string ProgramFolder;
  // The data folder: "Quillory" in the documents folder, or the folder of a settings file named on the
  // command line.
  std::string DataFolder;
  // How the board window closes: 2 closes it without questions.
  int32_t ExitMode = 0;
  // The program's exit status: 1 when a termination could save the board's unsaved work nowhere.
  int32_t ExitStatus = 0;
};

StartupValues& Startup();

}  // namespace quillory
