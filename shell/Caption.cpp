#include "shell/Mainforrun.h"

namespace quillory {

void TMainForRunF::UpdateCaption() {}
std::string TMainForRunF::CaptionText() const { return {}; }
std::string TMainForRunF::ApplicationTitleText() const { return {}; }
void TMainForRunF::RunTimePopupMenuPopup() {}

}  // namespace quillory
