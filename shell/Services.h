// What the subsystems below the shell ask of the application shell.
#pragma once

#include <string>

#include "platform/Serviceslot.h"
#include "platform/Sysfile.h"

namespace quillory {

// Process-wide mode flags, set at start-up and by the run engine.
struct BoardModeFlags {
  bool editingTools = true;      // the editing tools are present (the full program)
  bool selfRunningEdit = false;  // a self-running file that allows editing
  bool runOnly = false;          // a run-only file
  bool boardRunning = false;     // a run is in progress
  bool updatePending = false;    // the board window's update pass should run at the next idle tick
  bool player = false;           // this process is the playback program
};

// The flags of this process.
inline BoardModeFlags& ModeFlags() {
  static BoardModeFlags flags;
  return flags;
}

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // `TempFolder`: the folder for work files and temporary names, created when missing; empty when it
  // cannot be had.
  virtual std::string TempFolder() = 0;
};

class NullShellServices final : public ShellServices {
 public:
  std::string TempFolder() override { return platform::UserTempFolder(); }
};

using ShellSlot = platform::ServiceSlot<ShellServices, NullShellServices>;

inline ShellServices& ShellService() { return ShellSlot::Get(); }

}  // namespace quillory
