// The part tree's answers to what the foundation asks of it (BoardServices, board/Services.h).
#pragma once

#include "board/Services.h"

namespace quillory {

class BoardServicesImpl final : public BoardServices {
 public:
  std::string GetFullPath(TObj* part) override;
  void StopSounds(TObj* part) override;
  void ReopenStreams(TObj* part) override;
  void FlushImageStreams(TObj* part) override;
  int PageCount(TObj* root) override;
};

// The one instance, for the start-up code (and tests) to install.
BoardServicesImpl& BoardImplementation();

}  // namespace quillory
