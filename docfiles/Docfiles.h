// Opening files into the board and inserting parts by mode: the board-window operations of document
// files. They work on the shown document through the shell's services; the board window's drop state is
// one record behind `Drops()`.
//
// Units: Loadfile.cpp (opening by extension, numbered sequences, preload, password step), Ico.cpp
// (icon decoder), Insertmode.cpp (the frame, default insertion, placing, background, transparency
// conversion), Drawmodes.cpp (drawing and replacing modes), Pagemodes.cpp (page and structure modes),
// Insertpages.cpp (inserting pages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillory {

class TObj;
class TMainForRunF;

// `InsertMode` codes that callers pass by name.
enum InsertModeCode : int32_t {
  kInsertDefault = 0,
  kInsertDrawToInk = 102,
  kInsertDrawToParent = 103,
  kInsertReplace = 106,
  kInsertChildrenToInk = 107,
  kInsertChildrenToPicture = 108,
  kInsertReplacePicture = 109,
  kInsertPageImage = 110,
  kInsertSeparate = 111,
  kInsertGreyCover = 112,
  kInsertToggleHidden = 114,
  kInsertCurrentPage = 115,
  kInsertOnNewPage = 116,
  kInsertCopyPage = 117,
  kInsertLink = 118,
  kInsertAllPages = 120,
  kInsertWithActionPanel = 121,
  kInsertBackground = 122,
  kInsertWithEditor = 123,
  kInsertCurrentPageAdvancing = 125,
  kInsertAllPagesAdvancing = 126,
  kInsertAsChild = 128,
  kInsertEmptyPage = 129,
  kInsertPreloadOnly = 130,
  kInsertFixedChildPage = 131,
  kInsertSelect = 134,
  kInsertTransparentPage = 135,
  kInsertWithAnimation = 136,
};

// The board window's drop state.
struct DropState {
  std::vector<std::string> PendingDropList;
  TObj* DropSourcePart = nullptr;
  TMainForRunF* DropSourceWindow = nullptr;
  int32_t PendingInsertMode = 0;
  int32_t DropTransparencyFlags = 0;
  int32_t DropPointX = 0, DropPointY = 0;
  TObj* DropTarget = nullptr;
  TObj* EditedPart = nullptr;
  int32_t DropTargetPage = -1;
  TObj* PreloadedPart = nullptr;  // owned while held
  TObj* NewPartToPlace = nullptr;
  std::string DropLinkLabel;
  bool ReplayPointerMove = false;
  // 0 ask the user, 1 load only the given file, 2 or more load the whole sequence.
  int32_t SequenceLoadAnswer = 0;
};

DropState& Drops();

// Opens the file at `path` as a part and inserts it into `target` by `mode` at client (x, y); with
// `preload` the part is only built and kept as `PreloadedPart`. Without preload 0; with it 2 when the
// media import found video or sound, else 1.
int32_t LoadFile(const std::string& path, TObj* target, int32_t mode, int32_t x, int32_t y, bool preload,
                 int32_t spare, int32_t sequence);
// --- The password step ---
// "<path without extension>_Password.txt": where the code of a document's remembered password is kept.
std::string PasswordFileOf(const std::string& path);
// The password file, read up to its first 8191 bytes, holds the machine-bound code of `password`.
bool PasswordFileAccepts(const std::string& password, const std::string& passwordFile);
// Fills `list` with the paths to load in load order; 1 when it is a sequence the user chose to load whole.
int32_t FindNumberedSequence(const std::string& path, std::vector<std::string>& list);

// Puts `part` into the board by `mode`; the new part the operation made, or null. The caller keeps `part`.
TObj* InsertObjectByMode(TObj* part, TObj* target, int32_t mode, int32_t x, int32_t y, int32_t spare);
// Clears the background of the board's current page.
void ClearPageBackground();
// The drawing and replacing modes (102, 103, 106 to 109) and the page and structure modes (110 to 117,
// 120, 125, 126, 129, 131, 135), each with the frame's resolved target; null when no part was made.
TObj* InsertByDrawMode(TObj* part, TObj* target, int32_t mode, int32_t x, int32_t y);
TObj* InsertByPageMode(TObj* part, TObj* target, int32_t mode, int32_t x, int32_t y);
// Whether `mode` has a branch in Drawmodes.cpp / Pagemodes.cpp.
bool IsDrawMode(int32_t mode);
bool IsPageMode(int32_t mode);

// --- Inserting by mode: what the insertion units share ---
// The picture transparency conversion of a new part by `Drops().DropTransparencyFlags` (not 0) with the
// board colour: the part becomes a picture part, every page loses its background and the part shrinks to
// what stayed visible.
void ConvertPictureTransparency(TObj& part);
// The run engine takes a part just put on the board; its page position and target page stay.
void TakeIntoRun(TObj& part);
// The background colour (0x00RRGGBB) of the document `part` belongs to.
uint32_t BoardColour(const TObj& part);
// The parts placed on the current page of `container`, bottom first.
std::vector<TObj*> CurrentPageParts(const TObj& container);
// Takes the part off its parent's current page; its place in the page order is recorded for undo first.
void RemoveFromCurrentPage(TObj& part);

// Appends every page of `source` after `target`'s current page.
void InsertPages(TObj* target, TObj* source);
// Inserts `source`'s pages first..last (-1: its current page) after `target`'s current page.
void InsertPageRange(TObj* target, TObj* source, int32_t first, int32_t last, int32_t transparencyFlags,
                     bool skipDrawingLayers);

// --- Inserting pages (Insertpages.cpp) ---
// True while InsertPageRange runs: the board window then skips its per-page display-mode update and its
// transparent-background capture.
bool IsAddingPages();

}  // namespace quillory
