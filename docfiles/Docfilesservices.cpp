#include "docfiles/Docfiles.h"

namespace quillory {

void BoardDocfilesServices::ReleaseCaches() { quillory::ReleaseCaches(); }

std::string BoardDocfilesServices::SaveFile() { return Save(); }

void BoardDocfilesServices::SaveFileAs(intptr_t mode, TObj& part) {
  quillory::SaveFileAs(static_cast<int32_t>(mode), part);
}

std::string BoardDocfilesServices::LastSaveFileName() { return ReadLastSaveFileName(); }

void BoardDocfilesServices::SetLastSaveFileName(const std::string& path) { WriteLastSaveFileName(path); }

std::string BoardDocfilesServices::ResolveFolderPath(const std::string& folder) {
  return quillory::ResolveFolderPath(folder);
}

void BoardDocfilesServices::ShowHelp() { quillory::ShowHelp(); }

void BoardDocfilesServices::OpenFileDialog(bool) { quillory::OpenFileDialog(); }

void BoardDocfilesServices::ShowScriptText(TObj& part, const std::string& text) {
  CreateTextPartByName(part, text);
}

}  // namespace quillory
