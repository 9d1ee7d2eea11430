// What lower subsystems ask of the run engine. Until the run engine install their implementation, the null
// one below answers.
#pragma once

#include <string>

#include "platform/Serviceslot.h"
#include "platform/Shellopen.h"

namespace quillory {

class RunServices {
 public:
  virtual ~RunServices() = default;
  // `TSimMainF::ShellOpen`: opens a file, folder, program or web address; "" on success, else the
  // failure text. May run on the command worker thread.
  virtual std::string ShellOpen(const std::string& command, const std::string& argument) = 0;
};

class NullRunServices final : public RunServices {
 public:
  std::string ShellOpen(const std::string& command, const std::string& argument) override {
    return platform::ShellOpen(command, argument);
  }
};

using RunSlot = platform::ServiceSlot<RunServices, NullRunServices>;

inline RunServices& RunService() { return RunSlot::Get(); }

}  // namespace quillory
