// What lower subsystems ask of document files, export and printing. Until document files, export and printing
// install their implementation, the null one below answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Rect.h"
#include "platform/Serviceslot.h"

namespace quillory {

class TImg;
class TObj;

// --- What the recording clip dialog `TSaveClipF` gives a recording session ---
// A new document's defaults, with the output size the caller presets.
struct SaveClipChoice {
  bool transparent = false;
  int32_t framesPerSecond = 10;
  int32_t loopCount = 0;  // 0 endless
  int32_t width = 0;
  int32_t height = 0;
  TRect area;  // the part of the board to export, in board pixels; empty: all of it
};

class DocfilesServices {
 public:
  virtual ~DocfilesServices() = default;
  // Frees memory held in caches (the board window's draw-layer caches, the page-cache blocks of the
  // running and the edited document) so that a following allocation can succeed.
  virtual void ReleaseCaches() = 0;
  // The page list window (TPageSelectF), when open, refreshes the thumbnails of the pages showing
  // `part` and of `page`.
  virtual void InvalidatePartPages(TObj& part, int32_t page) = 0;
  // `TPageSelectF::InvalidateObject`: the page list window, when open, refreshes the thumbnails of the
  // pages on which `part` is placed (all pages for the board itself) after its stream `stream` changed.
  virtual void InvalidateObject(TObj& part, const std::string& stream) = 0;
  // `TPageSelectF::InvalidatePartPage`: `part` was taken off `page` (-1: off every page).
  virtual void InvalidatePartPage(TObj& part, int32_t page) = 0;

  // --- edit event hub (journal/Hub.cpp): the page list window, when open ---
  // `TPageSelectF::InvalidatePage`: refreshes the thumbnail of `page` (every page for a negative one).
  virtual void InvalidatePage(int32_t page) = 0;
  // `TPageSelectF::InvalidateParts`: refreshes the pages showing either given part.
  virtual void InvalidateParts(TObj* removed, TObj* added) = 0;
  // `TPageSelectF::PropertyChanged`: a property `code` of `part` changed.
  virtual void PropertyChanged(TObj& part, int32_t code) = 0;
  // `TPageSelectF::PageListChanged`: pages of the shown board were added, deleted or moved.
  virtual void PageListChanged(TObj& container, int32_t oldId, int32_t newId) = 0;
  // `TPageSelectF::RepaintAll`: the board view moved.
  virtual void RepaintAll() = 0;
  // `TPageSelectF::CurrentPageChanged`: the shown board switched pages.
  virtual void CurrentPageChanged() = 0;
  // `TPageSelectF::ClearThumbnails`: the board window switched to another document.
  virtual void ClearThumbnails() = 0;
  // --- Run engine: engine ---
  // `TPageSelectF::RefreshStep`: one step of the page list's thumbnail refresh (at most one page), when
  // the list exists and is visible.
  virtual void RefreshPageListStep() = 0;
  // --- Board window: update pass ---
  // `TMainForRunF::UpdateListThumbnails`: the file-list board loads the thumbnails of the entries it shows.
  virtual void UpdateListThumbnails() = 0;
  // --- Board window: caption ---
  // `TMainForRunF::BuildListBoardPage`: on the file-list board, builds `page` of `root` unless that page
  // is built already.
  virtual void BuildListBoardPage(TObj& root, int32_t page) = 0;
  // --- Board commands (shell/Runcommand.cpp) ---
  // `TMainForRunF::SaveFile`: saves the shown board; the file name, empty when it failed or was cancelled.
  virtual std::string SaveFile() = 0;
  // `TMainForRunF::SaveFileAs` in `mode` for `part`.
  virtual void SaveFileAs(intptr_t mode, TObj& part) = 0;
  // The last saved file name (kept as `LastSaveFileName`); empty when the board was never saved.
  virtual std::string LastSaveFileName() = 0;
  // `ResolveFolderPath`: a folder setting as a full path (empty: the desktop; a leading "." from the
  // data folder).
  virtual std::string ResolveFolderPath(const std::string& folder) = 0;
  // `TMainForRunF::ShowDropObjPanel` for `part` with panel `kind`.
  virtual void ShowDropObjPanel(TObj& part, int32_t kind) = 0;
  // The page list window `TPageSelectF`: made when missing, restored when minimised, shown.
  virtual void ShowPageList() = 0;
  // The board ends: the page list, when it exists, hides with the board window's other tool windows.
  virtual void HidePageList() = 0;
  // `TMainForRunF::OpenDroppedFiles` with the command's data; then the drop text is emptied.
  virtual void OpenDroppedFiles(void* data) = 0;
  virtual void ClearDropText() = 0;
  // `TMainForRunF::PrintBoard`, `TMainForRunF::ShowHelp`.
  virtual void PrintBoard() = 0;
  virtual void ShowHelp() = 0;
  // `TMainForRunF::OpenFileDialog`; with `add` the chosen files are added to the board.
  virtual void OpenFileDialog(bool add) = 0;
  // `TMainForRunF::ShowSettingsList`: the settings files of the settings folder as a list board.
  virtual void ShowSettingsList() = 0;
  // The playback program's save-as: what it plays, saved as a video or an animated GIF after a file
  // dialog and the recording clip dialog (nothing written when either is cancelled).
  virtual void SaveRecordingAsVideo() = 0;
  // --- File-list board entries (parts/Exeobj.cpp) ---
  // The board window's open dialog as the file-list board's "ファイルを開く" shows it: the chosen file,
  // whose folder the dialog starts in next time; empty when cancelled.
  virtual std::string ChooseListBoardFile() = 0;
  // `TMainForRunF::ShowScriptText`: the text part named `text` under `part`, made when missing, shows it.
  virtual void ShowScriptText(TObj& part, const std::string& text) = 0;
  // The file-list board's menu item: the entry the next operation acts on.
  virtual void SetListBoardItem(intptr_t item) = 0;
  // The file-list board's pop-up menu `KROpenPopupMenu` for the entry `item` at the screen point.
  virtual void PopupListMenu(intptr_t item, int32_t x, int32_t y) = 0;
  // `TMainForRunF::ReLoadMItemClick`: the shown board becomes the file-list board of the data folder.
  virtual void ShowFileList() = 0;
  // --- The dialogs at the end of a recording session (journal/Session.cpp) ---
  // `TSaveClipF` for `board`, as for an animated GIF with `gif`: true when confirmed, with the choices
  // in `clip`.
  virtual bool ShowSaveClipDialog(TObj& board, bool gif, SaveClipChoice& clip) = 0;
  // Writes the session document `document` as a movie (WMV tried first with `wmv`, else AVI) or with
  // `gif` as an animated GIF, to `baseName` plus the extension, at the size and rate of `clip`. False
  // when nothing was written (no export exists, the write failed or the user cancelled it): the session
  // then keeps its recording as a file instead of losing it.
  virtual bool ExportRecording(TObj& document, const std::string& baseName, bool gif, bool wmv,
                               const SaveClipChoice& clip) = 0;
  // --- The paste (whiteboard/Clipboard.cpp): what it finds goes in as a drop does ---
  // The files go the way of a shell drop on the board window (`TMainForRunF::TakeDroppedFiles`); with
  // `centre` they land in the middle of the board.
  virtual void TakeDroppedFiles(const std::vector<std::string>& files, bool centre) = 0;
  // A new picture part "Image" of the picture's size and pixels made opaque, as a dropped picture
  // becomes one; none when no picture part can be made.
  virtual void MakePicturePart(TImg& picture, std::unique_ptr<TObj>& part) = 0;
  // A part made outside the board takes the pointer as a dropped part does: shown, compiled, dragged.
  virtual void PrepareDroppedPart(TObj& part) = 0;
  // `TMainForRunF::ShowDropObjPanel`(part, 1, ask): the drop panel places copies of the parentless
  // `part` at the cursor; with `ask` it shows only when the board settings ask for it at a paste.
  virtual void ShowPastePanel(TObj& part, bool ask) = 0;
  // --- Tool feedback ---
  // The board window holds a drop of a part dragged from another board window.
  virtual bool HoldsDropFromOtherWindow() = 0;
};

// With no board window there are no caches to release and no page list to refresh.
class NullDocfilesServices : public DocfilesServices {
 public:
  void ReleaseCaches() override {}
  void InvalidatePartPages(TObj&, int32_t) override {}
  void InvalidateObject(TObj&, const std::string&) override {}
  void InvalidatePartPage(TObj&, int32_t) override {}
  // --- edit event hub ---
  void InvalidatePage(int32_t) override {}
  void InvalidateParts(TObj*, TObj*) override {}
  void PropertyChanged(TObj&, int32_t) override {}
  void PageListChanged(TObj&, int32_t, int32_t) override {}
  void RepaintAll() override {}
  void CurrentPageChanged() override {}
  void ClearThumbnails() override {}
  // --- Run engine: engine ---
  void RefreshPageListStep() override {}
  // --- Board window: update pass ---
  void UpdateListThumbnails() override {}
  // --- Board window: caption ---
  void BuildListBoardPage(TObj&, int32_t) override {}
  // --- Board commands: nothing is saved, opened or shown ---
  std::string SaveFile() override { return {}; }
  void SaveFileAs(intptr_t, TObj&) override {}
  std::string LastSaveFileName() override { return {}; }
  std::string ResolveFolderPath(const std::string& folder) override { return folder; }
  void ShowDropObjPanel(TObj&, int32_t) override {}
  void ShowPageList() override {}
  void HidePageList() override {}
  void OpenDroppedFiles(void*) override {}
  void ClearDropText() override {}
  bool HoldsDropFromOtherWindow() override { return false; }
  void PrintBoard() override {}
  void ShowHelp() override {}
  void OpenFileDialog(bool) override {}
  void ShowSettingsList() override {}
  void SaveRecordingAsVideo() override {}
  // --- File-list board entries ---
  std::string ChooseListBoardFile() override { return {}; }
  void ShowScriptText(TObj&, const std::string&) override {}
  void SetListBoardItem(intptr_t) override {}
  void PopupListMenu(intptr_t, int32_t, int32_t) override {}
  void ShowFileList() override {}
  // --- The clip dialog accepts a new document's defaults; there is no movie export ---
  bool ShowSaveClipDialog(TObj&, bool, SaveClipChoice&) override { return true; }
  bool ExportRecording(TObj&, const std::string&, bool, bool, const SaveClipChoice&) override {
    return false;
  }
  // --- The paste: no drop is taken, no part is made, no panel places one ---
  void TakeDroppedFiles(const std::vector<std::string>&, bool) override {}
  void MakePicturePart(TImg&, std::unique_ptr<TObj>&) override {}
  void PrepareDroppedPart(TObj&) override {}
  void ShowPastePanel(TObj&, bool) override {}
};

using DocfilesSlot = platform::ServiceSlot<DocfilesServices, NullDocfilesServices>;

inline DocfilesServices& DocfilesService() { return DocfilesSlot::Get(); }

}  // namespace quillory
