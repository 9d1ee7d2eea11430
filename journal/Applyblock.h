// Applying a journal's data blocks to a board: the appliers are TRecArrayData's (journal/Recarray.h,
// "Applying to a board"); this header adds what their callers share with them. Runs on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/Recarray.h"

namespace quillory {

class TObj;

// The part a block's path names below `board`: names ended by "/" looked up one at a time among the
// children of the part reached so far; "" is the board itself. None when a name is not found or the
// path does not end with "/".
TObj* ResolveBlockPath(TObj& board, std::string_view path);

// Bit 25 of a connector block's flags word: the connector is linked to a variable, whose name follows.
constexpr uint32_t kConnectorLinkedBit = 0x2000000;

// The state a page-list text records of `part`: its position (the current page's ID plus the fraction
// of its page position), then "," and the ID of every page in order.
std::string PagePositionAndIds(TObj& part);

}  // namespace quillory
