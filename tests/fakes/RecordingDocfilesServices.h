// Document-file services for tests: counts what lower subsystems asked of them.
#pragma once

#include "docfiles/Services.h"

namespace quillory::testing {

class RecordingDocfilesServices final : public NullDocfilesServices {
 public:
  // Installs itself for the life of the object.
  RecordingDocfilesServices() : previous_(DocfilesSlot::Install(this)) {}
  ~RecordingDocfilesServices() override { DocfilesSlot::Install(previous_); }

  void ReleaseCaches() override { ++releaseCaches; }

  int releaseCaches = 0;

 private:
  DocfilesServices* previous_;
};

}  // namespace quillory::testing
