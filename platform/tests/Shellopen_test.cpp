#include "platform/Shellopen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillory::platform {
namespace {

TEST(ShellopenTest, SplitsParameterTextIntoWords) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},       {"  a  b ", {"a", "b"}}, {"\"a b\" c", {"a b", "c"}}, {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(SplitArguments(text), words) << text;
}

TEST(ShellopenTest, RefusesNothingAndLibraries) {
  for (const char* command : {"", "driver.SYS", "lib.dll", "x.Dll"})
    EXPECT_EQ(ShellOpen(command, "a"), "") << command;
}

TEST(ShellopenTest, ProgramsStartFromAnArgumentVectorWithoutAShell) {
  char pattern[] = "/tmp/qshellXXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  const auto script = dir / "prog";
  const auto out = dir / "args";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out.string() << "'; done\n";
  }
  ::chmod(script.c_str(), 0700);
  EXPECT_EQ(ShellOpen(script.string(), "one \"two words\" $(touch " + (dir / "pwned").string() + ")"), "");
  std::ifstream in(out);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "one\ntwo words\n$(touch\n" + (dir / "pwned").string() + ")\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillory::platform
