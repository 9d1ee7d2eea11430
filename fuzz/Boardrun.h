// Set-up shared by the fuzz targets that build part trees: message boxes are recorded instead of shown
// and a file cache is installed, both once for the whole run.
#pragma once

#include "core/Filem.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::fuzzing {

// Call at the start of every input: makes the set-up on first use and drops the messages recorded so far.
inline void PrepareBoardRun() {
  static auto* ui = new testing::RecordingUiHost();
  static TFileM* cache = [] {
    auto* fileM = new TFileM(8 << 20);
    InstallFileM(fileM);
    return fileM;
  }();
  (void)cache;
  ui->boxes.clear();
  ui->calls.clear();
}

}  // namespace quillory::fuzzing
