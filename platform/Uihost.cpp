#include "platform/Uihost.h"

#include <cstdio>

namespace quillory::platform {

int RefusingAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return mrOk;
    case MsgButtons::YesNo:
      return mrNo;
    default:
      return mrCancel;
  }
}

int NullUiHost::MessageBox(MsgType, MsgButtons buttons, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return RefusingAnswer(buttons);
}

}  // namespace quillory::platform
