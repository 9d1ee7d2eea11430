// What the fuzz targets that open documents share: set up once per process, a file cache and a
// user-interface host that records message boxes instead of showing them; and the check that a board
// that opened survives a save and a reopening.
#pragma once

#include <cstdint>
#include <vector>

#include "board/Obj.h"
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

// A board that opened is saved to memory in the current format and must open again.
inline void CheckReopens(TObj& board) {
  if (board.kind == kindShell) return;
  std::vector<uint8_t> again;
  board.SaveToMemoryStream(again, -1);
  if (TObj::OpenFromStream(again)->kind == kindShell) __builtin_trap();
}

}  // namespace quillory::fuzzing
