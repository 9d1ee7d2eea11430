// What lower subsystems ask of the table and graph parts. Until the table and graph parts install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class TablesServices {
 public:
  virtual ~TablesServices() = default;
};

class NullTablesServices : public TablesServices {};

using TablesSlot = platform::ServiceSlot<TablesServices, NullTablesServices>;

inline TablesServices& TablesService() { return TablesSlot::Get(); }

}  // namespace quillory
