// The factory and the deleter of a part's kind data (the classes come from the kind table of
// board/Objkind.h). Kind changes, the subtree walks and the size operations are operations of TObj
// (board/Obj.h, "Kind changes and sizes").
#pragma once

#include <cstdint>

namespace quillory {

class TObj;

// No part is wider or higher: the size operations cut a span to this. A record that claims more is
// damaged, and a picture of its size is never read.
inline constexpr int32_t kMaxPartSide = 10000;

// Whether the part's pictures may be read at its size: neither side above kMaxPartSide. A part that
// fails it shows nothing and keeps its stored pictures as they are.
bool PictureSizeFits(const TObj& part);

// True for the kinds that have a kind-data class: 1-4, 6-8 and 10-16 (not 0, 5, 9 or above 16).
bool KindHasData(uint8_t kind);

// Makes the kind data for the part's kind, after deleting any it has; none for a kind without a class
// or without an entry in the kind table.
void CreateKindData(TObj& part);

// Destroys the kind data; call before the kind byte changes.
void DeleteKindData(TObj& part);

// A table part's content changed: its after-change hook runs and its rendered stream "<path>!1" is
// emptied.
void TableContentChanged(TObj& part, TObj* sender);

}  // namespace quillory
