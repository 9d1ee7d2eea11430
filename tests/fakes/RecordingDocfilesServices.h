// Document-file services for tests: counts what lower subsystems asked of them.
#pragma once

#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Services.h"

namespace quillory::testing {

class RecordingDocfilesServices final : public NullDocfilesServices {
 public:
  // Installs itself for the life of the object.
  RecordingDocfilesServices();
  // Writes the page list window's calls into `log`.
  explicit RecordingDocfilesServices(std::vector<std::string>& log);
  ~RecordingDocfilesServices() override;

  void ReleaseCaches() override;
  void InvalidatePartPages(TObj& part, int32_t page) override;
  void InvalidatePartPage(TObj& part, int32_t page) override;
  void InvalidateObject(TObj& part, const std::string& stream) override;

  // --- edit event hub ---
  void InvalidatePage(int32_t page) override;
  void InvalidateParts(TObj* removed, TObj* added) override;
  void PropertyChanged(TObj& part, int32_t code) override;
  void PageListChanged(TObj& container, int32_t oldId, int32_t newId) override;
  void RepaintAll() override;
  void CurrentPageChanged() override;

  int releaseCaches = 0;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  DocfilesServices* previous_;
};

}  // namespace quillory::testing
