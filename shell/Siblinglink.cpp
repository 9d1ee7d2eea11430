// The link with other programs of the family: the edit-link process's side of the edit link.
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

}  // namespace quillory
