// What the fuzz targets that open documents set up once per process: a file cache, and a user-interface
// host that records message boxes instead of showing them.
#pragma once

#include "core/Filem.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::fuzzing {

// The host, its records cleared for the next input; the cache and the host live for the whole run.
inline testing::RecordingUiHost& QuietDocumentHost() {
  static auto* ui = new testing::RecordingUiHost();
  static TFileM* cache = [] {
    auto* fileM = new TFileM(8 << 20);
    InstallFileM(fileM);
    return fileM;
  }();
  (void)cache;
  ui->boxes.clear();
  ui->calls.clear();
  return *ui;
}

}  // namespace quillory::fuzzing
