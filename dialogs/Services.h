// What lower subsystems ask of the dialogs. Until the dialogs install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class DialogsServices {
 public:
  virtual ~DialogsServices() = default;
};

class NullDialogsServices final : public DialogsServices {};

using DialogsSlot = platform::ServiceSlot<DialogsServices, NullDialogsServices>;

inline DialogsServices& DialogsService() { return DialogsSlot::Get(); }

}  // namespace quillory
