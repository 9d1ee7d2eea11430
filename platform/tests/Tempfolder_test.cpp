// The per-program temporary folder: the age rule by file dates, folders of ended programs removed at
// start, a closing program removing only its own folder, and no link ever followed.
#include "platform/Tempfolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Childprocess.h"

namespace quillory::platform::tempfolder_test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kDay = 24 * 60 * 60;

class TempfolderTest : public ::testing::Test {
 protected:
  TempfolderTest() {
    std::string pattern = (fs::temp_directory_path() / "qtempXXXXXX").string();
    base_ = ::mkdtemp(pattern.data());
    now_ = ::time(nullptr);
  }
  ~TempfolderTest() override {
    std::error_code ignored;
    fs::permissions(base_, fs::perms::owner_all, ignored);
    fs::remove_all(base_);
  }
  std::string Path(const std::string& name) const { return base_ + "/" + name; }
  void Write(const std::string& path) const { std::ofstream(path) << "x"; }
  // Dates the entry (not what a link names) `offset` seconds from now.
  void Date(const std::string& path, int64_t offset) const {
    const timespec times[2] = {{static_cast<time_t>(now_ + offset), 0},
                               {static_cast<time_t>(now_ + offset), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  std::vector<std::string> RunFolders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(base_))
      if (entry.path().filename().string().rfind("run-", 0) == 0) names.push_back(entry.path().string());
    return names;
  }

  std::string base_;
  int64_t now_ = 0;
};

TEST_F(TempfolderTest, AgeRuleByFileDates) {
  const struct {
    const char* name;
    int64_t offset;
    bool stays;
  } cases[] = {
      {"two days ago", -2 * kDay, false},     {"one day ago", -kDay, false},
      {"almost a day ago", -kDay + 60, true}, {"today", 0, true},
      {"one day ahead", kDay, true},          {"a day and a minute ahead", kDay + 60, false},
      {"two days ahead", 2 * kDay, false},
  };
  for (const auto& c : cases) {
    Write(Path(c.name));
    Date(Path(c.name), c.offset);
  }
  // An old link goes as a name; the file it names is not touched. An old folder is not a file.
  Write(base_ + "-outside");
  fs::create_symlink(base_ + "-outside", Path("old link"));
  Date(Path("old link"), -2 * kDay);
  Date(base_ + "-outside", -2 * kDay);
  fs::create_directory(Path("old folder"));
  Date(Path("old folder"), -2 * kDay);

  EXPECT_TRUE(RemoveAgedFiles(base_, now_));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(Path(c.name)), c.stays) << c.name;
  EXPECT_FALSE(fs::is_symlink(Path("old link")));
  EXPECT_TRUE(fs::exists(base_ + "-outside"));
  EXPECT_TRUE(fs::is_directory(Path("old folder")));
  fs::remove(base_ + "-outside");
}

TEST_F(TempfolderTest, StartMakesALockedPrivateFolderAndAppliesTheAgeRule) {
  Write(Path("old.tmp"));
  Date(Path("old.tmp"), -2 * kDay);
  Write(Path("new.tmp"));
  std::optional<ProcessTempFolder> folder = ProcessTempFolder::Create(base_, now_);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path().rfind(Path("run-" + std::to_string(::getpid()) + "-"), 0), 0u) << folder->path();
  EXPECT_EQ(fs::status(folder->path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(IsLockFileTaken(folder->path() + "/" + kTempFolderLockName));
  EXPECT_FALSE(fs::exists(Path("old.tmp")));
  EXPECT_TRUE(fs::exists(Path("new.tmp")));
}

TEST_F(TempfolderTest, StartRemovesOnlyTheFoldersOfEndedPrograms) {
  // A running program's folder: its lock is held.
  fs::create_directory(Path("run-1-alive"));
  const UniqueFd alive = TakeLockFile(Path("run-1-alive/") + kTempFolderLockName);
  ASSERT_TRUE(alive.valid());
  Write(Path("run-1-alive/work.tmp"));
  // An ended program's folder, with a link out of it and a nested folder; its process number may be
  // ours again.
  const std::string ended = Path("run-" + std::to_string(::getpid()) + "-ended");
  fs::create_directories(ended + "/nested/deeper");
  Write(ended + "/nested/deeper/a.tmp");
  TakeLockFile(ended + "/" + kTempFolderLockName);  // taken and let go at once
  Write(base_ + "-outside");
  fs::create_symlink(base_ + "-outside", ended + "/link");
  fs::create_directory_symlink(base_, ended + "/folder link");
  // An ended program's folder without a lock file; a folder of someone else's naming; a link named
  // like a program's folder.
  fs::create_directory(Path("run-2-nolock"));
  fs::create_directory(Path("keep me"));
  fs::create_directory_symlink(Path("keep me"), Path("run-3-link"));
  // Folders still being named: a fresh one belongs to a starting program, a day-old one was left.
  fs::create_directory(Path("new-fresh"));
  fs::create_directory(Path("new-stale"));
  Date(Path("new-stale"), -2 * kDay);

  std::optional<ProcessTempFolder> folder = ProcessTempFolder::Create(base_, now_);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::exists(Path("run-1-alive/work.tmp")));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(base_ + "-outside"));
  EXPECT_FALSE(fs::exists(Path("run-2-nolock")));
  EXPECT_TRUE(fs::is_directory(Path("keep me")));
  EXPECT_TRUE(fs::exists(Path("new-fresh")));
  EXPECT_FALSE(fs::exists(Path("new-stale")));
  fs::remove(base_ + "-outside");
}

TEST_F(TempfolderTest, AKilledProgramsFolderGoesAtTheNextStart) {
  const auto outcome = testing::RunChild(
      [&](int ready) {
        std::optional<ProcessTempFolder> folder = ProcessTempFolder::Create(base_, now_);
        if (folder) std::ofstream(folder->path() + "/work.tmp") << "x";
        (void)!::write(ready, "r", 1);
        ::pause();
        return true;
      },
      std::chrono::microseconds(0));
  ASSERT_TRUE(outcome.killed);
  ASSERT_EQ(RunFolders().size(), 1u);

  std::optional<ProcessTempFolder> folder = ProcessTempFolder::Create(base_, now_);
  ASSERT_TRUE(folder);
  EXPECT_EQ(RunFolders(), std::vector<std::string>{folder->path()});
}

TEST_F(TempfolderTest, CloseRemovesOwnFolderOnly) {
  fs::create_directory(Path("run-1-alive"));
  const UniqueFd alive = TakeLockFile(Path("run-1-alive/") + kTempFolderLockName);
  Write(Path("run-1-alive/work.tmp"));
  std::optional<ProcessTempFolder> folder = ProcessTempFolder::Create(base_, now_);
  ASSERT_TRUE(folder);
  const std::string path = folder->path();
  Write(path + "/a.tmp");
  ::chmod((path + "/a.tmp").c_str(), 0400);
  Date(path + "/a.tmp", 3 * kDay);

  EXPECT_TRUE(folder->Remove());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(Path("run-1-alive/work.tmp")));
}

TEST_F(TempfolderTest, AFileThatCannotGoKeepsTheFolderMarkedAlive) {
  std::optional<ProcessTempFolder> folder = ProcessTempFolder::Create(base_, now_);
  ASSERT_TRUE(folder);
  const std::string path = folder->path();
  Write(path + "/a.tmp");
  fs::create_directory(path + "/held");

  EXPECT_FALSE(folder->Remove());
  EXPECT_TRUE(fs::is_directory(path + "/held"));
  EXPECT_FALSE(fs::exists(path + "/a.tmp"));
  EXPECT_TRUE(IsLockFileTaken(path + "/" + kTempFolderLockName));
}

TEST_F(TempfolderTest, NoFolderWhereTheBaseCannotBeWritten) {
  EXPECT_FALSE(ProcessTempFolder::Create("", now_));
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  fs::permissions(base_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(ProcessTempFolder::Create(base_, now_));
}

}  // namespace
}  // namespace quillory::platform::tempfolder_test
