// What lower subsystems ask of the operation journal and edit event hub. Until the operation journal and edit event hub install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class JournalServices {
 public:
  virtual ~JournalServices() = default;
};

class NullJournalServices final : public JournalServices {};

using JournalSlot = platform::ServiceSlot<JournalServices, NullJournalServices>;

inline JournalServices& JournalService() { return JournalSlot::Get(); }

}  // namespace quillory
