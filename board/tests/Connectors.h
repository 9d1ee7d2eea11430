// Connectors made directly on a part for the board model's tests.
#pragma once

#include <memory>

#include "board/Connector.h"
#include "board/Obj.h"

namespace quillory::testing {

// Appends a connector of `kind` at (lx, ly) of the part's frame, with its world position.
inline TConnector& AddConn(TObj& part, double lx, double ly, uint8_t kind = ckPlain, int32_t radius = 10) {
  auto k = std::make_unique<TConnector>();
  k->owner = &part;
  k->localX = lx;
  k->localY = ly;
  k->kind = kind;
  k->radius = radius;
  part.connectors.push_back(std::move(k));
  part.connectors.back()->UpdateWorldPos();
  return *part.connectors.back();
}

}  // namespace quillory::testing
