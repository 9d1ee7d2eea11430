#include "script/Exec.h"

#include <gtest/gtest.h>

#include "board/Obj.h"
#include "board/Valdata.h"
#include "script/Compiler.h"
#include "script/Scriptservices.h"

namespace quillory {
namespace {

// A part's script compiled and run on an installed interpreter, through the compiler's own reports.
class ExecTest : public ::testing::Test {
 protected:
  ExecTest() {
    reportsBefore_ = ScriptReportSlot::Install(&reports_);
    InstallExecDM(&interp_);
  }
  ~ExecTest() override {
    InstallExecDM(nullptr);
    ScriptReportSlot::Install(reportsBefore_);
  }
  CompilerReports reports_;
  ScriptReports* reportsBefore_ = nullptr;
  TExecDM interp_;
};

TEST_F(ExecTest, CompiledStatementRunsAndStores) {
  auto root = TObj::CreateRoot("Board", 1);
  root->scriptData.script = "x = 1 + 2";
  CompilePart(*root, true);
  const TValData* x = root->scriptData.variables[0].Value();
  ASSERT_EQ(x->type, vtDouble);
  EXPECT_EQ(x->doubles[0], 3.0);
  EXPECT_EQ(interp_.GetStackHeight(), 0);
}

}  // namespace
}  // namespace quillory
