// A test suite that runs with the full program's services, installed once for the whole suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "apps/Startup.h"
#include "board/Obj.h"
#include "shell/Mainforrun.h"

namespace quillory::testing {

class ProgramServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { services_ = InstallServices(); }
  static void TearDownTestSuite() { services_.reset(); }

 private:
  static inline std::unique_ptr<InstalledServices> services_;
};

// Hands `root` to `window` as its shown document, as the start-up does, and answers it.
inline TObj* ShowRoot(TMainForRunF& window, std::unique_ptr<TObj> root) {
  window.PaintState = 0;
  return window.SetRootDocument(std::move(root));
}

}  // namespace quillory::testing
