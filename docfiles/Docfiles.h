// Opening files into the board and inserting parts by mode: the board-window operations of document
// files. They work on the shown document through the shell's services; the board window's drop state is
// one record behind `Drops()`.
//
// Units: Loadfile.cpp (opening by extension, numbered sequences, preload, password step), Ico.cpp
// (icon decoder), Insertmode.cpp (the frame, default insertion, placing, background, transparency
// conversion), Drawmodes.cpp (drawing and replacing modes), Pagemodes.cpp (page and structure modes),
// Insertpages.cpp (inserting pages), Save.cpp (saving, save-as, self-running programs, folder settings),
// Opendialog.cpp (the open dialog, help, data folders, launching, web import, text parts by name), Drops.cpp
// (dropped files, links, texts and pictures, the drop panel's decision, drops on the page list),
// Droppanel.cpp (panel actions, the panel for one part, placing a prepared part).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Img.h"
#include "docfiles/Services.h"

class QImage;

namespace quillory {

namespace platform {
struct FileDialogRequest;
}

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

// The engine feedback shown at the cursor while a drop is placed.
constexpr int32_t kFeedbackAtCursor = 6;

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
  // The picture attached to a "*2" entry of an OLE drop (a dropped bitmap), or none.
  std::unique_ptr<TImg> DropBitmap;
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
// The password text of the document's header; empty for none.
std::string DocumentPassword(const TObj& document);
// The password step every opening of a board file goes through (start-up, open dialog, drop, file-list
// board, player): a document whose header asks for its password (option bit 24) opens when the
// password file beside `path` holds the code of its password or when the user enters it in the password
// dialog, captioned with the file's name. Without a password dialog the answer is no: no document opens
// without the question. True when the document may open; the password itself is never shown or logged.
bool DocumentPasswordAccepted(const TObj& document, const std::string& path);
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

// --- Saving (Save.cpp) ---
// `SaveTypeCode`: what save-as writes.
enum SaveTypeCode : int32_t {
  kSaveStandard = 1,     // JPEG parts file (current or older layout) or recording file
  kSaveImage = 2,        // picture export
  kSaveSelfRunning = 3,  // self-running program
  kSaveVideo = 7,        // video, animated GIF or recording file
  kSavePrepared = 10,    // a prepared document holding a range of pages
};
// The save dialog's filter for a type code, and its title prefix (or whole title when `fixedTitle`).
struct SaveFilterChoice {
  std::string filter;
  std::string title;
  bool fixedTitle = false;
};
// `document`: the object saved is the board itself; `krrDocument`: the board came from a recording file.
SaveFilterChoice SaveFilterOf(int32_t code, bool document, bool krrDocument);

// Saves the shown board to its own file (asking for a name when it has none that a board can be saved
// under). The name written, or empty when nothing was written: cancelled, refused, or the writer failed
// (then the board keeps its unsaved marks and `LastSaveFileName` is not touched).
std::string Save();
// Asks for a name and writes `obj` (the board, a part or a prepared document) in the form of `code`; the
// chosen name, empty when cancelled.
std::string SaveFileAs(int32_t code, TObj& obj);
// The playback program's video save of the shown board: asks for a movie or GIF name, then for the area
// and size in the recording clip dialog, and writes it; nothing when either dialog is cancelled.
void SaveRecordingAsVideo();
// Writes the board as a self-running program beside `path` (extension ".exe") and opens its folder.
int32_t WriteSelfRunningProgram(const std::string& path);
// The document's icon: its current page over its opaque background colour, drawn with its ink into the
// 32 x 32 icon of its container header.
void PutDocumentIconInHeader(TObj& root);
// The default extension of filter entry `filterIndex` (1-based): its pattern from the first "." up to
// ";", "|", a blank or the end; empty when it has no ".".
std::string DefaultExtensionOf(const std::string& filter, int32_t filterIndex);
// The save dialog's type change: DefaultExt follows the chosen filter entry.
void SaveDialogTypeChange(platform::FileDialogRequest& dialog);
// Runs a file dialog through the user-interface host; true when confirmed.
bool ExecuteCommonDialog(platform::FileDialogRequest& dialog);
// A folder setting as a full path: blank gives the Desktop; a leading "./", "../" (either separator)
// starts from the data folder; "\" becomes "/" and one trailing separator goes.
std::string ResolveFolderPath(const std::string& setting);
// The user's Desktop folder.
std::string GetDesktopFolder();
// `path` without the folder above the user's documents folder.
std::string ShortenPathForTitle(const std::string& path);
// The path of the last saved board, kept in the user's settings; empty when none was saved.
void WriteLastSaveFileName(const std::string& path);
std::string ReadLastSaveFileName();

// --- Open dialog, help, data folders, launching and import (Opendialog.cpp) ---
// Board command 31: the open dialog; the chosen files and folders that exist are queued as one drop.
void OpenFileDialog();
// The open dialog of the file-list board's "ファイルを開く" entry: one file, whose folder the board's open
// dialogs start in next time; empty when cancelled.
std::string ChooseListBoardFile();
// Queues the names that exist as files or folders as one drop (board command 11); nothing when none does.
void QueueFileList(const std::vector<std::string>& names);
// A chosen or dropped presentation file: the board goes to its last page and shows its pages over the
// presentation `path` (board command 64, display mode 2).
void ShowPresentationFile(const std::string& path);
// The board dialog's folder button: the folder setting's folder in the desktop's file manager, when it
// exists.
void OpenSettingFolder();
// The help file beside the program, opened by the desktop's opener; an error naming it when missing.
void ShowHelp();
// Creates `folder` with its parents; false when it existed, the program has no editing tools or runs a
// run-only or self-running board, or the creation failed (then with a message).
bool EnsureFolder(const std::string& folder, bool silent);
// How a second process of this program is started: the argument vector in, 0 or the errno out.
using ProgramStarter = std::function<int(const std::vector<std::string>&)>;
// The starter in use (tests replace it).
ProgramStarter& LaunchStarter();
// Starts this program for `part` (a copy written to a ".bhn" file, edited through an edit link) or, without
// a part, for the file `name`; a failed start tells the user why.
void LaunchLinkedFile(TObj* part, const std::string& name);
// A picture part downloaded from a plain http:// address of a picture file; none otherwise (the caller
// makes a link part). The download is read as a picture only, never opened as a board.
std::unique_ptr<TObj> ImportFileAsPart(const std::string& address);
// Board command 82: a text part named and filled with `text` under `parent`, styled like its template.
void CreateTextPartByName(TObj& parent, const std::string& text);
// Drops the ink caches and writes back and drops the cached file pages of the running and shown boards.
void ReleaseCaches();

// --- Dropped files and the drop panel (Drops.cpp) ---
// Where a drop arrived: the board window (or another form of the program over it), or the page list.
enum class DropForm : int32_t { Board, PageList };
// The page list window as board command 11 carries it in its data; any other data is the board window.
void* PageListDropForm();
DropForm DropFormOf(const void* commandData);
// A shell drop of `names` on `form`: the new drop list, then board command 11 (or, while the file-list
// board waits for a document, the last name opened in its place).
void TakeDroppedFiles(const std::vector<std::string>& names, DropForm form);
// The one item of an OLE drop on the board window as the new drop list: a picture ("*<kind>", the bitmap
// kept), else a web address ("*1"), a text ("*2") or the file group's name ("*3"), which also labels a
// link made from the drop. The window posts board command 11 for it.
void TakeOleDropItem(const std::string& link, const std::string& fileGroup, std::unique_ptr<TImg> graphic,
                     int32_t kind, const std::string& text);
// The paste of copied files: the clipboard's files collected as a shell drop on the board window.
void TakeClipboardFiles();
// Fills `DropPoint`, `DropTarget` and `DropTargetPage` for a drop on `form` at the cursor.
void SetDropPoint(DropForm form);
// A part a drop or a paste made outside the board takes the pointer as a dropped part does: shown run
// state, compiled with its initial run and its dependants recompiled, drag mode 4 added.
void PrepareDroppedPart(TObj& part);
// A new picture part `label` ("Image" when empty) of the picture's size and pixels made opaque; not yet
// prepared.
std::unique_ptr<TObj> PicturePartOf(TImg& bitmap, const std::string& label);
// A dropped picture as a bitmap for the drop list's picture item; none when it has no pixels.
std::unique_ptr<TImg> DroppedBitmapOf(const QImage& picture);
// Board command 11: builds what was dropped, lets the drop panel choose how it goes in and inserts it;
// on the page list puts it onto the page under the cursor. The drop state is left done (mode -1).
void OpenDroppedFiles(DropForm form);

// --- Panel actions and placing single parts (Droppanel.cpp) ---
// Carries out panel action `code` on `part` (none: only actions without a part run); -1 when the action
// is complete, else the mode to insert with. Mode -1 does nothing.
int32_t DoPanelCommand(TObj* part, int32_t code, int32_t mode);
// The drop panel for `part` (none: the edited part) of `type` (0 the selected part, 1 a new part); with
// `ask` a paste shows it only when the board settings ask for it. Inserts the part as chosen.
void ShowDropObjPanel(TObj* part, int32_t type, bool ask);
// Places a part the whiteboard engine built at the cursor with mode 0; takes `part` over.
void PlacePreparedPart(std::unique_ptr<TObj>& part);

// The document files' answers to the lower subsystems: saving, dialogs and import (Docfilesservices.cpp),
// the page list, the file-list board, printing and drops.
class BoardDocfilesServices : public DocfilesServices {
 public:
  void ReleaseCaches() override;
  std::string SaveFile() override;
  void SaveFileAs(intptr_t mode, TObj& part) override;
  std::string LastSaveFileName() override;
  std::string ResolveFolderPath(const std::string& folder) override;
  void ShowHelp() override;
  void OpenFileDialog(bool add) override;
  std::string ChooseListBoardFile() override;
  void ShowScriptText(TObj& part, const std::string& text) override;
  bool ExportRecording(TObj& document, const std::string& baseName, bool gif, bool wmv,
                       const SaveClipChoice& clip) override;
  void ShowDropObjPanel(TObj& part, int32_t kind) override;
  void OpenDroppedFiles(void* data) override;
  void ClearDropText() override;
  bool HoldsDropFromOtherWindow() override { return Drops().DropSourceWindow != nullptr; }
  // --- The paste ---
  void TakeDroppedFiles(const std::vector<std::string>& files, bool centre) override;
  void MakePicturePart(TImg& picture, std::unique_ptr<TObj>& part) override;
  void PrepareDroppedPart(TObj& part) override;
  void ShowPastePanel(TObj& part, bool ask) override;
  // --- Printing and the recording clip dialog ---
  void PrintBoard() override;
  void SaveRecordingAsVideo() override;
  bool ShowSaveClipDialog(TObj& board, bool gif, SaveClipChoice& clip) override;
  // --- The page list (Pageselectform.cpp) ---
  void InvalidatePartPages(TObj& part, int32_t page) override;
  void InvalidatePartPage(TObj& part, int32_t page) override;
  void InvalidateObject(TObj& part, const std::string& stream) override;
  void InvalidatePage(int32_t page) override;
  void InvalidateParts(TObj* removed, TObj* added) override;
  void PropertyChanged(TObj& part, int32_t code) override;
  void PageListChanged(TObj& container, int32_t oldId, int32_t newId) override;
  void RepaintAll() override;
  void CurrentPageChanged() override;
  void ClearThumbnails() override;
  void RefreshPageListStep() override;
  void ShowPageList() override;
  void HidePageList() override;
  // --- The file-list board (Listboard.cpp, Listops.cpp) ---
  void UpdateListThumbnails() override;
  void BuildListBoardPage(TObj& root, int32_t page) override;
  void ShowSettingsList() override;
  void SetListBoardItem(intptr_t item) override;
  void PopupListMenu(intptr_t item, int32_t x, int32_t y) override;
  void ShowFileList() override;
};

// --- What every export does to its board (docfiles/Exportboard.cpp) ---
// A copy of `board` with the ink of its pages ("DrawData.<page>" streams), for exporting the board the
// run engine shows without disturbing it.
std::unique_ptr<TObj> CloneWithInk(TObj& board, bool rename);
// Sets the hidden flag of every recording, sound and MIDI part at or below `part` that is shown, and
// lists them so that the flags can be cleared again.
void HideRecSoundMidiParts(TObj& part, std::vector<TObj*>& hidden);
// `TObj::ExtendPageDurationsForRecords` for an export, where a page shown for the part's page time
// (duration -1) lasts at least that long rather than the 10 ms of an empty page. `saved` gets the
// durations before, for `TObj::RestorePageDurations`.
void ExtendPageDurationsForExport(TObj& part, std::vector<int32_t>& saved);

}  // namespace quillory
