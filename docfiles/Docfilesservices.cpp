/*
 * Forwards service calls to the free functions that do the document work, adapting arguments where
 * the two signatures differ. The methods keep no state of their own; what must outlast a call,
 * such as the pending insert mode or the link label, goes into the shared `Drops()` record. Most
 * bodies are a single call, while the paste methods also set or clear drop state around theirs.
 */
#include "docfiles/Docfiles.h"
#include "docfiles/Printboard.h"
#include "docfiles/Saveclip.h"
#include "docfiles/Saveimage.h"

namespace quillory {

// The `quillory::` qualifier is required: inside the class the bare name finds this method first
// and would call itself without end. The same holds for the other forwarders that share a name
// with their function.
void BoardDocfilesServices::ReleaseCaches() { quillory::ReleaseCaches(); }

std::string BoardDocfilesServices::SaveFile() { return Save(); }

void BoardDocfilesServices::SaveFileAs(intptr_t mode, TObj& part) {
  // The chosen name is dropped, so a caller cannot tell a cancelled dialog from a finished save.
  quillory::SaveFileAs(static_cast<int32_t>(mode), part);
}

std::string BoardDocfilesServices::LastSaveFileName() { return ReadLastSaveFileName(); }

std::string BoardDocfilesServices::ResolveFolderPath(const std::string& folder) {
  return quillory::ResolveFolderPath(folder);
}

void BoardDocfilesServices::ShowHelp() { quillory::ShowHelp(); }

// The `add` argument has no effect here.
void BoardDocfilesServices::OpenFileDialog(bool) { quillory::OpenFileDialog(); }

std::string BoardDocfilesServices::ChooseListBoardFile() { return quillory::ChooseListBoardFile(); }

void BoardDocfilesServices::ShowDropObjPanel(TObj& part, int32_t kind) {
  quillory::ShowDropObjPanel(&part, kind, false);
}

// `data` only selects the form: the page list's own value means the page list, anything else the
// board window.
void BoardDocfilesServices::OpenDroppedFiles(void* data) { quillory::OpenDroppedFiles(DropFormOf(data)); }

void BoardDocfilesServices::ClearDropText() { Drops().DropLinkLabel.clear(); }

void BoardDocfilesServices::TakeDroppedFiles(const std::vector<std::string>& files, bool centre) {
  quillory::TakeDroppedFiles(files, DropForm::Board);
  // The paste of copied files lands in the middle of the window when board command 11 opens them.
  if (centre) Drops().PendingInsertMode = -2;
}

void BoardDocfilesServices::MakePicturePart(TImg& picture, std::unique_ptr<TObj>& part) {
  // The empty label makes the part's name "Image".
  part = PicturePartOf(picture, "");
}

void BoardDocfilesServices::PrepareDroppedPart(TObj& part) { quillory::PrepareDroppedPart(part); }

void BoardDocfilesServices::ShowPastePanel(TObj& part, bool ask) {
  // The pasted part waits for its place as the window's own new part.
  Drops().NewPartToPlace = &part;
  // `NewPartToPlace` is only lent for this call, since the caller keeps ownership of the part;
  // kind 1 marks it as new.
  quillory::ShowDropObjPanel(&part, 1, ask);
  Drops().NewPartToPlace = nullptr;
  // The paste frees the part it made: no drop keeps pointing at it.
  if (Drops().DropSourcePart == &part) Drops().DropSourcePart = nullptr;
}

void BoardDocfilesServices::ShowScriptText(TObj& part, const std::string& text) {
  // `part` becomes the parent of a new text part holding `text`; its own content is not the
  // target.
  CreateTextPartByName(part, text);
}

bool BoardDocfilesServices::ExportRecording(TObj& document, const std::string& baseName, bool gif, bool wmv,
                                            const SaveClipChoice& clip) {
  return quillory::ExportRecording(document, baseName, gif, wmv, clip);
}

void BoardDocfilesServices::PrintBoard() { quillory::PrintBoard(); }

void BoardDocfilesServices::SaveRecordingAsVideo() { quillory::SaveRecordingAsVideo(); }

bool BoardDocfilesServices::ShowSaveClipDialog(TObj& board, bool gif, SaveClipChoice& clip) {
  return quillory::ShowSaveClipDialog(board, gif, clip);
}

}  // namespace quillory
