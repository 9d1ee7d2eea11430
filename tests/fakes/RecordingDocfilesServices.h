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
  RecordingDocfilesServices() : RecordingDocfilesServices(ownCalls_) {}
  // Writes the page list window's calls into `log`.
  explicit RecordingDocfilesServices(std::vector<std::string>& log)
      : calls(log), previous_(DocfilesSlot::Install(this)) {}
  ~RecordingDocfilesServices() override { DocfilesSlot::Install(previous_); }

  void ReleaseCaches() override { ++releaseCaches; }
  void InvalidatePartPages(TObj& part, int32_t page) override {
    calls.push_back("page-list:" + part.name + ":" + std::to_string(page));
  }
  void InvalidateObject(TObj& part, const std::string& stream) override {
    calls.push_back("page-list-part:" + part.name + ":" + stream);
  }

  // --- edit event hub ---
  void InvalidatePage(int32_t page) override { calls.push_back("page-thumb:" + std::to_string(page)); }
  void InvalidateParts(TObj* removed, TObj* added) override {
    calls.push_back("page-parts:" + std::string(removed ? removed->name : "none") + ":" +
                    (added ? added->name : "none"));
  }
  void PropertyChanged(TObj& part, int32_t code) override {
    calls.push_back("page-property:" + part.name + ":" + std::to_string(code));
  }
  void PageListChanged(TObj& container, int32_t oldId, int32_t newId) override {
    calls.push_back("page-list-changed:" + container.name + ":" + std::to_string(oldId) + ":" +
                    std::to_string(newId));
  }
  void RepaintAll() override { calls.push_back("page-repaint"); }
  void CurrentPageChanged() override { calls.push_back("page-current"); }

  int releaseCaches = 0;

 private:
  std::vector<std::string> ownCalls_;

 public:
  std::vector<std::string>& calls;

 private:
  DocfilesServices* previous_;
};

}  // namespace quillory::testing
