// The journal-side writers of the edit event hub: one entry per change into the sharing send buffer
// (appended) or into the undo journal (inserted at the undo cursor), and the forgetting of deleted parts.
#include <cmath>
#include <string>

#include "board/Obj.h"
#include "board/Pages.h"
#include "board/Valdata.h"
#include "journal/Recobj.h"
#include "journal/Undo.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t Word1(int32_t code, int32_t pageId) { return code + (pageId << 8); }

// The ID of the current page of the part's parent; none without a parent.
int32_t ParentPageId(TObj& part) {
  return part.parent ? part.parent->GetPageId(part.parent->pageIndex) : kNoPageId;
}

// The ID of page `page` of the part's parent (a negative index: its current page); none without one.
int32_t ParentPageId(TObj& part, int32_t page) {
  if (!part.parent) return kNoPageId;
  return part.parent->GetPageId(page < 0 ? part.parent->pageIndex : page);
}

bool IsWhole(double value) { return value == std::floor(value); }

// A scale's old value becomes the matching size for the undo entry.
OldValue ScaledBy(const OldValue& value, int32_t size) {
  const auto* d = std::get_if<double>(&value);
  return (d ? *d : 0.0) * size;
}

// The names of the part's ancestors below its root, each followed by "/".
std::string AncestorPath(TObj& part) {
  return part.parent ? part.parent->GetRelativePathPrefix(part.root) : std::string();
}

}  // namespace

// --- Helpers of the undo writers ---

int32_t TRecObjData::UndoReference(TObj* part) {
  if (!part->parent) return -1;
  if (UndoLastName >= 0 && static_cast<size_t>(UndoLastName) < UndoNames.size() &&
      UndoNames[UndoLastName].part == part)
    return UndoLastName;
  const std::string path = part->GetRelativePath(part->root);
  size_t i = 0;
  while (i < UndoNames.size() && UndoNames[i].path != path) ++i;
  if (i == UndoNames.size())
    UndoNames.push_back({path, part});
  else
    UndoNames[i].part = part;
  UndoLastName = static_cast<int32_t>(i);
  return UndoLastName;
}

void TRecObjData::InsertUndoEntry(int32_t ref, int32_t word1, JournalValue value, bool group) {
  if (group) {
    const int32_t step = RunService().StepCounter();
    if (step == UndoLastStep) {
      if (UndoCursor >= 3) Entries[UndoCursor - 2] |= kUndoGroupContinues;
    } else {
      UndoLastStep = step;
    }
  }
  const int32_t words[3] = {ref, word1, static_cast<int32_t>(value)};
  Entries.insert(Entries.begin() + UndoCursor, words, words + 3);
  UndoCursor += 3;
  TrimUndoJournal();
}

void TRecObjData::MarkUndoStep() {
  if (UndoCursor >= 3) Entries[UndoCursor - 2] |= kUndoStepEnds;
}

// --- Properties ---

void TRecObjData::NetAddProperty(TObj* part, TValData* var, int32_t code, int32_t page) {
  if (var) {
    const JournalValue value = code == 0 ? EncodeVariable(var) : EncodeChangedElements(var);
    if (value != 0) PushEntry(GetVariableRefId(var), static_cast<int32_t>(kVariableEntry) + code, value);
    return;
  }
  if (code == 6) code = 7;
  if (code == 8) code = 9;
  if (code == 51) code = 17;
  Placement* next = nullptr;
  int32_t pageId = kNoPageId;
  if (!part->parent) {
    if (code == 1) code = 103;
  } else {
    TObj& parent = *part->parent;
    pageId = parent.GetPageId(parent.pageIndex);
    const bool wholePage = IsWhole(parent.pagePos);
    if (code < 1 || code > 9) {
      if (code == 131 && !wholePage) {
        next = part->GetNextPlacement();
        if (next) code = 133;
      }
      if (code == 131) code = 132;
    } else {
      next = wholePage ? nullptr : part->GetNextPlacement();
      code += next ? 120 : 110;
    }
  }
  if (page != -1) pageId = part->GetPageId(page);
  const int32_t ref = GetPartRefId(part);
  PushEntry(ref, Word1(code, pageId), EncodeProperty(part, static_cast<uint8_t>(code), next));
}

void TRecObjData::UndoAddProperty(TObj* part, int32_t code, const OldValue& oldValue, int32_t page) {
  if (std::holds_alternative<std::monostate>(oldValue)) return;
  // A key event (@keydown, @keypress, @keyup) changed nothing that an undo could give back; kept, it
  // would be all that the next undo takes away.
  if (code >= 20 && code <= 22) return;
  const int32_t ref = UndoReference(part);
  OldValue value = oldValue;
  // A page name belongs to one page of the part: the entry names that page, so that undo renames it
  // whichever page is shown by then.
  int32_t pageId = ParentPageId(*part);
  if (code == 102) pageId = part->GetPageId(page < 0 ? part->pageIndex : page);
  if (code == 6) {
    code = 7;
    value = ScaledBy(oldValue, part->width);
  } else if (code == 8) {
    code = 9;
    value = ScaledBy(oldValue, part->height);
  } else if (code == 1) {
    code = 103;
  }
  InsertUndoEntry(ref, Word1(code, pageId), EncodeGivenValue(part, static_cast<uint32_t>(code), value), true);
}

// --- Ink layer ---

void TRecObjData::NetAddDrawLayer(const TKRDrawDataCache& cache, const TRect& rect, int32_t pageId) {
  auto block = std::make_unique<TRecArrayData>();
  if (block->SetInkChange(this, cache.width, cache.height, rect.left, rect.top, rect.right, rect.bottom,
                          cache.InkPlane(), cache.changePlane, false) == 0)
    return;
  PushEntry(GetPartRefId(Target), Word1(50, pageId), AddBlock(std::move(block)));
}

void TRecObjData::UndoAddDrawLayer(const TKRDrawDataCache& cache, const uint8_t* before, const TRect& rect,
                                   int32_t page, int32_t pageId, bool undo) {
  if (page == -2 || !before) return;
  auto block = std::make_unique<TRecArrayData>();
  if (block->SetInkChange(this, cache.width, cache.height, rect.left, rect.top, rect.right, rect.bottom,
                          before, cache.changePlane, undo) == 0)
    return;
  InsertUndoEntry(-1, Word1(50, pageId), AddBlock(std::move(block)), true);
}

// --- View ---

void TRecObjData::NetAddView(const double view[4]) {
  PushEntry(GetPartRefId(Target), 52, MakeValue(jvView, AddDoubles({view[0], view[1], view[2], view[3]})));
}

void TRecObjData::UndoAddView(const double view[4]) {
  InsertUndoEntry(-1, 52, MakeValue(jvView, AddDoubles({view[0], view[1], view[2], view[3]})), false);
}

// --- Pictures, part information, table data ---

void TRecObjData::NetAddImage(TObj* part, TImg* image, int32_t page) {
  const int32_t ref = GetPartRefId(part);
  PushEntry(ref, Word1(91, part->GetPageId(page)), AddImageBlock(part, image, page));
}

void TRecObjData::UndoAddImage(TObj* part, TImg* image, int32_t page) {
  const int32_t ref = UndoReference(part);
  InsertUndoEntry(ref, Word1(91, part->GetPageId(page)), AddImageBlock(part, image, page), false);
}

void TRecObjData::NetAddPartInfo(TObj* part) {
  const int32_t ref = GetPartRefId(part);
  PushEntry(ref, 93, AddPartInfoBlock(part));
}

void TRecObjData::UndoAddPartInfo(TObj* part) {
  const int32_t ref = UndoReference(part);
  InsertUndoEntry(ref, 93, AddPartInfoBlock(part), false);
}

void TRecObjData::NetAddTableData(TObj* part, const std::string& suffix, TVFile* stream) {
  const int32_t ref = GetPartRefId(part);
  PushEntry(ref, 92, AddStreamBlock(part, suffix, stream));
}

// --- Texts and names ---

void TRecObjData::NetAddText(TObj* part, int32_t code, const std::string& text, int32_t page) {
  const int32_t ref = GetPartRefId(part);
  const JournalValue value = text.empty() ? 0 : MakeValue(jvString, AddString(text));
  PushEntry(ref, Word1(code & 0xFF, ParentPageId(*part, page)), value);
}

void TRecObjData::UndoAddText(TObj* part, int32_t code, const std::string& oldText, int32_t page) {
  code &= 0xFF;
  if (code != 53 && code != 63) return;
  // A z-order change keeps the index the part had, which undo exchanges with the one it has then.
  const std::string text = code == 53 ? std::to_string(part->GetZIndex(page)) : oldText;
  const int32_t ref = UndoReference(part);
  const JournalValue value = text.empty() ? 0 : MakeValue(jvString, AddString(text));
  InsertUndoEntry(ref, Word1(code, ParentPageId(*part, page)), value, false);
}

void TRecObjData::NetAddRename(TObj* part, const std::string& oldName) {
  const int32_t ref = GetPartRefId(part->root);
  PushEntry(ref, 94, MakeValue(jvString, AddString(AncestorPath(*part) + oldName + "," + part->name)));
}

void TRecObjData::UndoAddRename(TObj* part, const std::string& oldName) {
  InsertUndoEntry(-1, 94, MakeValue(jvString, AddString(AncestorPath(*part) + part->name + "," + oldName)),
                  false);
}

// --- Structure, pages, connectors, placements ---

void TRecObjData::NetAddStructureChange(TObj* removed, TObj* added, int32_t pageId) {
  TObj* board = ShellService().DocumentRoot();
  const int32_t ref = GetPartRefId(board ? board : Target);
  PushEntry(ref, Word1(90, pageId), AddPartBlock(removed, added, pageId));
}

void TRecObjData::UndoAddStructureChange(TObj* removed, TObj* added, int32_t pageId) {
  // The part block brings a removed part back on one page, on top. Its places on all of the parent's
  // pages, stacking order included, go into a parent/child entry before it, which undo applies right
  // after the part is back; the two are one group, so that no jump stops between them.
  if (removed && !added && removed->parent) {
    UndoAddParentChildData(removed);
    Entries[static_cast<size_t>(UndoCursor) - 2] |= kUndoGroupContinues;
  }
  InsertUndoEntry(-1, Word1(90, pageId), AddPartBlock(added, removed, pageId), false);
}

void TRecObjData::NetAddPageList(TObj* container, int32_t fromId, int32_t toId) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetPageList(container, fromId, toId);
  const int32_t ref = GetPartRefId(container);
  PushEntry(ref, 95, AddBlock(std::move(block)));
}

void TRecObjData::UndoAddPageList(TObj* container, int32_t fromId, int32_t toId) {
  auto block = std::make_unique<TRecArrayData>();
  block->SetPageList(container, toId, fromId);
  const int32_t ref = UndoReference(container);
  InsertUndoEntry(ref, 95, AddBlock(std::move(block)), false);
}

void TRecObjData::NetAddConnectors(TObj* part) {
  const int32_t ref = GetPartRefId(part);
  PushEntry(ref, 104, AddConnectorBlock(part));
}

void TRecObjData::UndoAddConnectors(TObj* part) {
  const int32_t ref = UndoReference(part);
  InsertUndoEntry(ref, 104, AddConnectorBlock(part), false);
}

void TRecObjData::NetAddParentChildData(TObj* part) {
  const int32_t ref = GetPartRefId(part);
  PushEntry(ref, 105, AddParentChildBlock(part));
}

void TRecObjData::UndoAddParentChildData(TObj* part) {
  const int32_t ref = UndoReference(part);
  InsertUndoEntry(ref, 105, AddParentChildBlock(part), false);
}

// --- Forgetting parts ---

void TRecObjData::ForgetReferences(TObj* part) {
  for (std::vector<PartRef>* table : {&PartRefs, &UndoNames})
    for (PartRef& row : *table)
      if (row.part == part) row.part = nullptr;
  for (VariableRef& row : VarRefs)
    if (row.var && row.var->owner == part) row.var = nullptr;
}

void TRecObjData::UndoForgetPart(TObj* part) {
  for (PartRef& row : UndoNames)
    if (row.part && part->IsSelfOrDescendant(row.part)) row.part = nullptr;
}

}  // namespace quillory
