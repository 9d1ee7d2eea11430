// What lower subsystems ask of the run engine. Until the run engine install their implementation, the null
// one below answers.
#pragma once

#include <string>

#include "platform/Serviceslot.h"
#include "platform/Shellopen.h"
#include "platform/Uihost.h"

namespace quillory {

class RunServices {
 public:
  virtual ~RunServices() = default;
  // `TSimMainF::ShellOpen`: opens a file, folder, program or web address; "" on success, else the
  // failure text. May run on the command worker thread.
  virtual std::string ShellOpen(const std::string& command, const std::string& argument) = 0;

  // `TPrintF::AddLine`: queues one line for the message window (dropped when the window is disabled or
  // more than 10000 lines wait).
  virtual void AddLine(const std::string& line) = 0;
  // The run engine's form exists; its activation handler `TSimMainF::FormActivate` puts an activated
  // form of another window at the top of the topmost windows.
  virtual bool FormExists() = 0;
  virtual void FormActivate(platform::WindowId activated) = 0;
  // `TSimMainF::SetPause`: with `toggle`, inverts the pause flag and shows it on its buttons.
  virtual void SetPause(bool toggle) = 0;
  // The pause flag.
  virtual bool IsPaused() = 0;
};

class NullRunServices final : public RunServices {
 public:
  std::string ShellOpen(const std::string& command, const std::string& argument) override {
    return platform::ShellOpen(command, argument);
  }
  void AddLine(const std::string&) override {}
  bool FormExists() override { return false; }
  void FormActivate(platform::WindowId) override {}
  void SetPause(bool) override {}
  bool IsPaused() override { return false; }
};

using RunSlot = platform::ServiceSlot<RunServices, NullRunServices>;

inline RunServices& RunService() { return RunSlot::Get(); }

}  // namespace quillory
