// A test suite that runs with the full program's services, installed once for the whole suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "apps/Startup.h"

namespace quillory::testing {

class ProgramServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { services_ = InstallServices(); }
  static void TearDownTestSuite() { services_.reset(); }

 private:
  static inline std::unique_ptr<InstalledServices> services_;
};

}  // namespace quillory::testing
