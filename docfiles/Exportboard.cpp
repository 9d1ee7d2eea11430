// What the picture, GIF and movie exports do alike to the board they export.
#include <algorithm>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "docfiles/Docfiles.h"

namespace quillory {

// Copies streams only when both boards have a container. Each copy goes under the same stream name
// in the clone, so ink is found there as in the board.
std::unique_ptr<TObj> CloneWithInk(TObj& board, bool rename) {
  std::unique_ptr<TObj> clone = TObj::Clone(board, rename, -1);
  if (board.container && clone->container)
    for (const std::string& name : board.container->StreamNames())
      if (name.starts_with("DrawData.")) {
        TVFile source(board.container.get(), name);
        TVFile copy(clone->container.get(), name);
        source.CopyTo(&copy);
      }
  return clone;
}

// Parts already hidden are not listed, so a caller that later shows the listed parts leaves those
// hidden.
void HideRecSoundMidiParts(TObj& part, std::vector<TObj*>& hidden) {
  if ((part.kind == kindRecording || part.kind == kindSound || part.kind == kindMidi) && !part.hidden) {
    part.hidden = true;
    hidden.push_back(&part);
  }
  for (const auto& child : part.children) HideRecSoundMidiParts(*child, hidden);
}

void ExtendPageDurationsForExport(TObj& part, std::vector<int32_t>& saved) {
  part.ExtendPageDurationsForRecords(saved);
  std::vector<int32_t>& durations = part.pageAttributes.EnsureDurations(part.PageCount(), part.anim.pageTime);
  // Pages marked -1 in `saved` last at least one page time: with 3000, a duration of 1000 becomes
  // 3000 and 5000 stays.
  for (size_t i = 0; i < saved.size() && i < durations.size(); ++i)
    if (saved[i] == -1) durations[i] = std::max(durations[i], part.anim.pageTime);
}

}  // namespace quillory
