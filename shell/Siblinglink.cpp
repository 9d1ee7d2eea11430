// The link with other programs of the family: the edit-link process's side of the edit link, and the
// clip object that pastes of this window's copies fetch.
#include <random>
#include <string>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "platform/Sysfile.h"
#include "shell/Mainforrun.h"

namespace quillory {

bool TMainForRunF::SendEditLinkResult() {
  const std::string path = CurrentDocumentPath();
  if (RootDocument == nullptr || path.empty()) return false;
  const std::string extension = platform::LowerExtension(path);
  DocSaveResult result = DocSaveResult::CannotWrite;
  if (extension == ".bhn")
    result = RootDocument->SaveDocument(path, false, 100);
  else if (extension == ".jpeg" || extension == ".jpg")
    result = RootDocument->SaveDocumentAs(path);
  else
    return false;
  // The notice "EditLink*<part>*<path>" to the owner window travels over the window messages of the
  // program family, which this platform does not carry yet: the owner reads the file when it is told.
  return result == DocSaveResult::Saved;
}

TObj* TMainForRunF::FetchClipObject(uint32_t id) {
  return id != 0 && id == ClipWindowId ? clipObject.get() : nullptr;
}

uint32_t TMainForRunF::DrawClipWindowId() {
  std::random_device source;
  uint32_t id = 0;
  while (id == 0) id = source();
  return id;
}

}  // namespace quillory
