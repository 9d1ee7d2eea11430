// Board command 39: a camera part's recording becomes a picture part that plays the frames as pages.
#include <optional>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Services.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "shell/Mainforrun.h"

namespace quillory {

void TMainForRunF::ExecPartToImage(TObj& part) {
  if (part.kind != kindExecution || !part.kindData || !part.parent) return;
  std::optional<RecordedFrames> frames = static_cast<TExeObjData&>(*part.kindData).TakeRecordedFrames();
  const std::string recorder = part.GetFullPath();
  // The scales the picture may change, as the journal held them, so that undo restores them.
  const double scaleX = part.EffectiveScaleX(), scaleY = part.EffectiveScaleY();
  JournalServices& hub = JournalService();
  part.SetPagePos(1.0);
  hub.NotifyPartAddedOrRemoved(&part, nullptr, -1, nullptr);

  TObj& picture = TObj::Clone(*part.parent, part, 0);
  for (size_t i = picture.children.size(); i-- > 0;) picture.children[i]->RemoveFromPage(-1, nullptr);
  picture.ChangeKind(kindPicture, &part);
  if (frames && picture.kindData) {
    const std::vector<int32_t> times(frames->times.begin(), frames->times.end());
    static_cast<TImageObjData&>(*picture.kindData)
        .BuildFromRecordedFrames(recorder, times, frames->sizes, nullptr);
  }
  hub.NotifyPartAddedOrRemoved(nullptr, &picture, -1, nullptr);
  part.RemoveFromPage(-3, nullptr);
  hub.NotifyPropertyChanged(picture, SysVarCode::ScaleX, nullptr, scaleX, -1);
  hub.NotifyPropertyChanged(picture, SysVarCode::ScaleY, nullptr, scaleY, -1);
}

}  // namespace quillory
