// What lower subsystems ask of the dialogs. Until the dialogs install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class TObj;

class DialogsServices {
 public:
  virtual ~DialogsServices() = default;

  // The text editor (TTextEditF) reloads its text when it is bound to `part`.
  virtual void LoadText(TObj& part) = 0;
};

class NullDialogsServices final : public DialogsServices {
 public:
  void LoadText(TObj&) override {}
};

using DialogsSlot = platform::ServiceSlot<DialogsServices, NullDialogsServices>;

inline DialogsServices& DialogsService() { return DialogsSlot::Get(); }

}  // namespace quillory
