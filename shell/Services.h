// What the subsystems below the shell ask of the application shell.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>

namespace quillory {

class TObj;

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

  // Sets the update-needed flag so that the board window's update pass runs at the next idle tick.
  virtual void RequestBoardUpdate() = 0;
  // Marks the whole board for a full repaint.
  virtual void InvalidateBoard() = 0;
  // The root part the board window shows, or none.
  virtual TObj* DocumentRoot() = 0;
  // Drops every reference the board window keeps to `part` (page -1: all pages).
  virtual void ForgetPart(TObj& part, int32_t page, TObj* sender) = 0;
  // The data folder chosen at start-up.
  virtual std::string DataFolder() = 0;
};

class NullShellServices final : public ShellServices {
 public:
  void RequestBoardUpdate() override { ModeFlags().updatePending = true; }
  void InvalidateBoard() override {}
  TObj* DocumentRoot() override { return nullptr; }
  void ForgetPart(TObj&, int32_t, TObj*) override {}
  std::string DataFolder() override { return {}; }
};

using ShellSlot = platform::ServiceSlot<ShellServices, NullShellServices>;

inline ShellServices& ShellService() { return ShellSlot::Get(); }

}  // namespace quillory
