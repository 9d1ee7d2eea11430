// PATH set to one folder of a test's own for the life of the object, so that the programs the code under
// test looks up there are the test's helpers.
#pragma once

#include <stdlib.h>

#include <string>

namespace quillory::testing {

class ScopedPath {
 public:
  explicit ScopedPath(const std::string& folder) {
    if (const char* old = ::getenv("PATH")) old_ = old;
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string old_;
};

}  // namespace quillory::testing
