// Applying a journal's data blocks to a board: the appliers are TRecArrayData's (journal/Recarray.h,
// "Applying to a board"); this header adds what their callers share with them. Runs on the
// user-interface thread.
#pragma once

#include <string_view>

#include "journal/Recarray.h"

namespace quillory {

class TObj;

// The part a block's path names below `board`: names ended by "/" looked up one at a time among the
// children of the part reached so far; "" is the board itself. None when a name is not found or the
// path does not end with "/".
TObj* ResolveBlockPath(TObj& board, std::string_view path);

}  // namespace quillory
