// Undo and redo over the hub's undo journal: the words that group its entries and the request word the
// main loop carries out. The operations themselves are TRecObjData's (journal/Recobj.h, "Undo and
// redo"), implemented in journal/Undo.cpp; the hub's requests reach them through RunUndoRequest.
#pragma once

#include <cstdint>

namespace quillory {

// Word 1 of an undo entry: the next entry belongs to the same group as this one (one kind of change
// written in one run-engine step); this entry closes a user step.
constexpr int32_t kUndoGroupContinues = 1 << 29;
constexpr int32_t kUndoStepEnds = 1 << 30;

// Above this many entry words an insertion trims the journal down to its newest kUndoKeptWords.
constexpr int32_t kUndoMaxWords = 299999;
constexpr int32_t kUndoKeptWords = 150000;

}  // namespace quillory
