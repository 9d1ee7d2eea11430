// What lower subsystems ask of document files, export and printing. Until document files, export and printing
// install their implementation, the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>

namespace quillory {

class TObj;

class DocfilesServices {
 public:
  virtual ~DocfilesServices() = default;

  // The page list window (TPageSelectF), when open, refreshes the thumbnails of the pages showing
  // `part` and of `page`.
  virtual void InvalidatePartPages(TObj& part, int32_t page) = 0;
};

class NullDocfilesServices final : public DocfilesServices {
 public:
  void InvalidatePartPages(TObj&, int32_t) override {}
};

using DocfilesSlot = platform::ServiceSlot<DocfilesServices, NullDocfilesServices>;

inline DocfilesServices& DocfilesService() { return DocfilesSlot::Get(); }

}  // namespace quillory
