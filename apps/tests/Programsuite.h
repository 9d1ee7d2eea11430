// Full-program test suites that queue commands: a file cache of the suite's own, which keeps the command
// queue and outlives every container opened through it (the whiteboard engine keeps the last board until
// the services go), and a folder for the suite's boards; and reading what a started program writes.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "shell/tests/Programservices.h"

namespace quillory::testing {

class ProgramSuiteTest : public ProgramServicesTest {
 protected:
  static void SetUpTestSuite() {
    files = new TFileM(TFileM::kMinBudget);
    previousFiles = InstallFileM(files);
    ProgramServicesTest::SetUpTestSuite();
    dir = new TempDir;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    ProgramServicesTest::TearDownTestSuite();
    InstallFileM(previousFiles);
    delete files;
    files = nullptr;
  }
  static inline TempDir* dir = nullptr;
  static inline TFileM* files = nullptr;
  static inline TFileM* previousFiles = nullptr;
};

// Reads `fd` until `wanted` has come (true) or the writers closed it (false; with `wanted` empty: all
// they wrote); at most two minutes a read.
inline bool ReadUntil(int fd, const std::string& wanted, std::string& got) {
  for (;;) {
    if (!wanted.empty() && got.find(wanted) != std::string::npos) return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 120000) <= 0) return false;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace quillory::testing
