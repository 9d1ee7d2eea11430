/*
 * Passes each request on to the part it is given and settles the null case here: an empty path, no
 * action, or a page count of -1. One shared instance, built on first use, serves every caller.
 */
#include "board/Boardimpl.h"

#include "board/Obj.h"

namespace quillory {

std::string BoardServicesImpl::GetFullPath(TObj* part) { return part ? part->GetFullPath() : std::string(); }

void BoardServicesImpl::StopSounds(TObj* part) {
  if (part) part->StopSounds();
}

void BoardServicesImpl::ReopenStreams(TObj* part) {
  if (part) part->ReopenStreams();
}

void BoardServicesImpl::FlushImageStreams(TObj* part) {
  if (part) part->FlushImageStreams();
}

int BoardServicesImpl::PageCount(TObj* root) { return root ? root->PageCount() : -1; }

BoardServicesImpl& BoardImplementation() {
  static BoardServicesImpl implementation;
  return implementation;
}

}  // namespace quillory
