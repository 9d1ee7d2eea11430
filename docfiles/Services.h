// What lower subsystems ask of document files, export and printing. Until document files, export and printing install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class DocfilesServices {
 public:
  virtual ~DocfilesServices() = default;
};

class NullDocfilesServices final : public DocfilesServices {};

using DocfilesSlot = platform::ServiceSlot<DocfilesServices, NullDocfilesServices>;

inline DocfilesServices& DocfilesService() { return DocfilesSlot::Get(); }

}  // namespace quillory
