// The boxes the container code shows, until the common message-box helpers take them over.
#pragma once

#include <string>

#include "platform/Uihost.h"

namespace quillory::containermsg {

inline void Error(const std::string& text) {
  platform::Ui().MessageBox(platform::MsgType::Error, platform::MsgButtons::Ok, text);
}

inline void Information(const std::string& text) {
  platform::Ui().MessageBox(platform::MsgType::Information, platform::MsgButtons::Ok, text);
}

}  // namespace quillory::containermsg
