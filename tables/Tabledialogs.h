// The table dialogs as the table services open them (each unit of a form defines its opener). The full
// program only: the player answers as if each was cancelled.
#pragma once

#include <cstdint>

namespace quillory {

class TObj;

// `TTableConfigF` for a table part with its data, shown modally (Tableconfigform.cpp); the opener then
// finishes with FinishTableConfig (Tableconfig.h).
void ShowTableConfigDialog(TObj& part);
// `TTableEditF` for a table part at `width` x `height`, which take its final size (Tableeditform.cpp).
void ShowTableEditDialog(TObj& part, int32_t& width, int32_t& height);
// `TAddTableObjF` under `parent`: the part it made, none when cancelled (Addtableform.cpp).
TObj* ShowAddTableDialog(TObj& parent);

}  // namespace quillory
