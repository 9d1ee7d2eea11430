// The part tree's answers to what the foundation asks of it (BoardServices, board/Services.h).
#pragma once

#include "board/Services.h"

namespace quillory {

class BoardServicesImpl final : public BoardServices {
 public:
  std::string GetFullPath(TObj* part) override;
  // The sound kinds stop their players here once they exist; until then nothing plays.
  void StopSounds(TObj* part) override;
  void ReopenStreams(TObj* part) override;
  // The picture kinds write their working copies back here once they exist.
  void FlushImageStreams(TObj* part) override;
  int PageCount(TObj* root) override;
};

// The one instance, for the start-up code (and tests) to install.
BoardServicesImpl& BoardImplementation();

}  // namespace quillory
