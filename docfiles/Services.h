// What lower subsystems ask of document files, export and printing. Until document files, export and printing install their implementation, the null one
// below answers.
#pragma once

#include "platform/Serviceslot.h"

namespace quillory {

class DocfilesServices {
 public:
  virtual ~DocfilesServices() = default;
  // Frees memory held in caches (the board window's draw-layer caches, the page-cache blocks of the
  // running and the edited document) so that a following allocation can succeed.
  virtual void ReleaseCaches() = 0;
};

// With no board window there are no caches to release.
class NullDocfilesServices final : public DocfilesServices {
 public:
  void ReleaseCaches() override {}
};

using DocfilesSlot = platform::ServiceSlot<DocfilesServices, NullDocfilesServices>;

inline DocfilesServices& DocfilesService() { return DocfilesSlot::Get(); }

}  // namespace quillory
