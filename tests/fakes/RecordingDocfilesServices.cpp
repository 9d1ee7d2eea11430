#include "tests/fakes/RecordingDocfilesServices.h"

namespace quillory::testing {

// Passing ownCalls_ only binds a reference; the member is declared before `previous_`, so it
// exists by the time Install makes the object reachable.
RecordingDocfilesServices::RecordingDocfilesServices() : RecordingDocfilesServices(ownCalls_) {}

RecordingDocfilesServices::RecordingDocfilesServices(std::vector<std::string>& log)
    : calls(log), previous_(DocfilesSlot::Install(this)) {}

RecordingDocfilesServices::~RecordingDocfilesServices() { DocfilesSlot::Install(previous_); }

// Counted, not logged, so cache releases do not disturb comparisons of `calls`.
void RecordingDocfilesServices::ReleaseCaches() { ++releaseCaches; }

void RecordingDocfilesServices::InvalidatePartPages(TObj& part, int32_t page) {
  calls.push_back("page-list:" + part.name + ":" + std::to_string(page));
}

void RecordingDocfilesServices::InvalidatePartPage(TObj& part, int32_t page) {
  calls.push_back("page-list-off:" + part.name + ":" + std::to_string(page));
}

void RecordingDocfilesServices::InvalidateObject(TObj& part, const std::string& stream) {
  calls.push_back("page-list-part:" + part.name + ":" + stream);
}

void RecordingDocfilesServices::InvalidatePage(int32_t page) {
  calls.push_back("page-thumb:" + std::to_string(page));
}

// Either side may be null: adding A with nothing removed gives "page-parts:none:A".
void RecordingDocfilesServices::InvalidateParts(TObj* removed, TObj* added) {
  calls.push_back("page-parts:" + std::string(removed ? removed->name : "none") + ":" +
                  (added ? added->name : "none"));
}

void RecordingDocfilesServices::PropertyChanged(TObj& part, int32_t code) {
  calls.push_back("page-property:" + part.name + ":" + std::to_string(code));
}

void RecordingDocfilesServices::PageListChanged(TObj& container, int32_t oldId, int32_t newId) {
  calls.push_back("page-list-changed:" + container.name + ":" + std::to_string(oldId) + ":" +
                  std::to_string(newId));
}

void RecordingDocfilesServices::RepaintAll() { calls.push_back("page-repaint"); }

void RecordingDocfilesServices::CurrentPageChanged() { calls.push_back("page-current"); }

}  // namespace quillory::testing
