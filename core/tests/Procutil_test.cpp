/*
 * Checks window lock files, run log lines, the machine-bound code and process-id lookup against
 * the real file system and kernel. Tests that touch files first create a ScopedXdgFolder, so that
 * the paths they ask for resolve inside a fresh folder, which is deleted when the object goes out
 * of scope. It has to exist before the first call that builds a path.
 */
#include "core/Procutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fakes/RecordingServices.h"

namespace quillory::procutil_test {
namespace {

namespace fs = std::filesystem;

// Points an XDG folder variable at a fresh private folder for the life of the object.
class ScopedXdgFolder {
 public:
  explicit ScopedXdgFolder(const char* variable) : variable_(variable) {
    // Copied into a string because the setenv below may invalidate the pointer getenv returned. An
    // unset variable leaves old_ empty, and the destructor then unsets it again.
    if (const char* old = std::getenv(variable)) old_ = old;
    char pattern[] = "/tmp/quillory-xdg-XXXXXX";
    path_ = ::mkdtemp(pattern);
    ::setenv(variable, path_.c_str(), 1);
  }
  ~ScopedXdgFolder() {
    if (old_) {
      ::setenv(variable_, old_->c_str(), 1);
    } else {
      ::unsetenv(variable_);
    }
    fs::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* variable_;
  std::optional<std::string> old_;
  std::string path_;
};

TEST(WindowMutex, ALockFileMarksTheWindowWhileHeld) {
  ScopedXdgFolder runtime("XDG_RUNTIME_DIR");
  constexpr platform::WindowId kWindow = 4711;
  EXPECT_EQ(WindowMutexPath(kWindow), runtime.path() + "/Lumetrixa Window 4711");
  EXPECT_FALSE(IsWindowMutexTaken(kWindow));
  auto mutex = CreateWindowMutex(kWindow);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(IsWindowMutexTaken(kWindow));
  EXPECT_FALSE(IsWindowMutexTaken(kWindow + 1));
  EXPECT_EQ(CreateWindowMutex(kWindow), nullptr);  // held already
  struct stat st {};
  ASSERT_EQ(::stat(WindowMutexPath(kWindow).c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ReleaseWindowMutex(std::move(mutex));
  EXPECT_FALSE(IsWindowMutexTaken(kWindow));
  EXPECT_FALSE(fs::exists(WindowMutexPath(kWindow)));
  ReleaseWindowMutex(nullptr);
}

TEST(WindowMutex, ALeftoverFileOfAnEndedProgramDoesNotCount) {
  ScopedXdgFolder runtime("XDG_RUNTIME_DIR");
  // The temporary stream closes at the end of this statement: the file exists, but nobody holds
  // it.
  std::ofstream(WindowMutexPath(9)) << "";
  EXPECT_FALSE(IsWindowMutexTaken(9));
  auto mutex = CreateWindowMutex(9);  // and it can be taken over
  EXPECT_NE(mutex, nullptr);
}

TEST(LogMessage, PrefixesThePartPath) {
  testing::RecordingRun run;
  LogMessage("Root/図形1", "値が変わりました");
  LogMessage("開始");
  EXPECT_EQ(run.lines, (std::vector<std::string>{"Root/図形1 >> 値が変わりました", ">>開始"}));
}

TEST(MachineBoundCode, StableOnOneComputerAndOfTheGivenForm) {
  ScopedXdgFolder config("XDG_CONFIG_HOME");
  const std::string code = MakeMachineBoundCode("secret");
  EXPECT_EQ(code, MakeMachineBoundCode("secret"));
  EXPECT_NE(code, MakeMachineBoundCode("secreT"));
  EXPECT_EQ(MakeMachineBoundCode(""), MakeMachineBoundCode("*"));
  // One element of at most two upper-case hexadecimal digits per character of text and name, plus 4.
  const size_t elements = 6 + ComputerName().size() + 4;
  // For a four-character computer name this is 6 + 4 + 4 = 14 elements, so 14 to 28 digits.
  EXPECT_GE(code.size(), elements);
  EXPECT_LE(code.size(), 2 * elements);
  EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The key is private to the user.
  struct stat st {};
  ASSERT_EQ(::stat(MachineKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(MachineKeyPath(), config.path() + "/Quillory/machine.key");
}

TEST(ProcessId, OfAProcessHandle) {
  EXPECT_EQ(GetProcessIdOfHandle(-1), 0);
  // A valid descriptor that refers to no process gives 0, just as the invalid -1 does.
  const int plain = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(GetProcessIdOfHandle(plain), 0);
  ::close(plain);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (pidfd < 0) GTEST_SKIP() << "no process handles on this kernel";
  EXPECT_EQ(GetProcessIdOfHandle(pidfd), ::getpid());
  ::close(pidfd);
}

}  // namespace
}  // namespace quillory::procutil_test
