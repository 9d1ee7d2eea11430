// Saves over the document's own file and file copies, killed at random moments or at each of their
// file changes in turn: afterwards the file holds exactly the old or exactly the new content (and a
// document opens).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "platform/Sysfile.h"
#include "shell/Services.h"
#include "tests/Childprocess.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::containercrash_test {
namespace {

using Contents = std::map<std::string, std::string>;

std::string Fill(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 17) % 251);
  return s;
}

void Write(TPFile& file, const std::string& name, int64_t at, const std::string& data) {
  TVFile(&file, name).Seek(at).Write(data.data(), static_cast<int64_t>(data.size()));
}

// The edits of one iteration, applied to a container or to a model of it.
struct Edits {
  int n;
  int64_t at() const { return 40000 + (n * 7919) % 100000; }
  void Apply(TPFile& file) const {
    Write(file, "big", at(), Fill(5000, n));
    Write(file, "log", TVFile(&file, "log").GetSize(), Fill(3000, n + 1));
    Write(file, "new" + std::to_string(n), 0, Fill(100, n + 2));
    TVFile(&file, "small").Clear();
  }
  void Apply(Contents& c) const {
    c["big"].replace(static_cast<size_t>(at()), 5000, Fill(5000, n));
    c["log"] += Fill(3000, n + 1);
    c["new" + std::to_string(n)] = Fill(100, n + 2);
    c.erase("small");  // emptied, it is stored no more
  }
};

// The old file: a full save, and every other time a fast save on top so that it holds several runs.
void MakeOldFile(const std::string& path, int n) {
  TFileM cache(8 << 20);
  {
    auto file = cache.OpenFile("").file;
    Write(*file, "big", 0, Fill(200000, 1));
    Write(*file, "log", 0, Fill(7000, 2));
    Write(*file, "small", 0, "small");
    Write(*file, "/", 0, "root");
    ASSERT_EQ(file->SaveToFile(path, true), SaveResult::Saved);
  }
  if (n % 4 < 2) {
    auto file = cache.OpenFile(path).file;
    Write(*file, "big", 1000 + n, Fill(9000, 3));
    Write(*file, "log", 100, Fill(50, 4));
    ASSERT_EQ(file->FastSave(), SaveResult::Saved);
  }
}

// Runs in the child: open, edit, report ready, save.
bool ChildSave(const std::string& path, int n, int ready) {
  TFileM cache(8 << 20);
  auto file = cache.OpenFile(path).file;
  Edits{n}.Apply(*file);
  (void)!::write(ready, "r", 1);
  return n % 2 ? file->FastSave() == SaveResult::Saved : file->SaveToFile(path, true) == SaveResult::Saved;
}

TEST(ContainerCrashTest, KilledSavesLeaveTheOldOrTheNewContent) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  const std::string path = dir / "doc.krb";
  const auto save = [&](int n) { return [&path, n](int ready) { return ChildSave(path, n, ready); }; };
  std::chrono::microseconds longest{0};
  for (int n = 0; n < 4; ++n) {  // how long an undisturbed save takes, for both kinds of save
    MakeOldFile(path, n);
    longest = std::max(longest, testing::RunChild(save(n), std::chrono::microseconds(-1)).took);
  }
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int64_t> delay(0, longest.count() * 6 / 5);
  int oldSeen = 0, newSeen = 0;
  for (int n = 0; n < 300; ++n) {
    MakeOldFile(path, n);
    Contents expectOld;
    {
      TFileM cache(8 << 20);
      expectOld = testing::StreamContents(*cache.OpenFile(path).file);
    }
    Contents expectNew = expectOld;
    Edits{n}.Apply(expectNew);
    testing::RunChild(save(n), std::chrono::microseconds(delay(rng)));
    TFileM cache(8 << 20);
    auto file = cache.OpenFile(path).file;
    ASSERT_FALSE(file->fileName.empty()) << "iteration " << n;
    const Contents got = testing::StreamContents(*file);
    const bool isOld = got == expectOld, isNew = got == expectNew;
    ASSERT_TRUE(isOld || isNew) << "iteration " << n << (n % 2 ? " (fast save)" : " (full save)");
    oldSeen += isOld;
    newSeen += isNew;
  }
  std::printf("undisturbed save %lld us; old content %d times, new content %d times\n",
              static_cast<long long>(longest.count()), oldSeen, newSeen);
}

// How a save writes the board over its own file.
enum class OwnSave { InPlace, JpegInPlace, JpegUnderOwnName, Program };

// A shell whose program folder holds the runtime that self-running programs are made from.
class ProgramFolderShell final : public NullShellServices {
 public:
  std::string ProgramFolder() override { return folder; }
  std::string folder;
};

// A board of 40 page pictures of 30 KB each, a tree and settings, saved at `path` in the carrier `how`
// writes.
void MakeOldBoard(const std::string& path, OwnSave how) {
  TFileM cache(8 << 20);
  auto file = cache.OpenFile("").file;
  for (int page = 0; page < 40; ++page)
    Write(*file, "Board/Picture!" + std::to_string(page), 0, Fill(30000, page));
  Write(*file, "/", 0, Fill(5000, 41));
  Write(*file, "KRExeConfig.dat", 0, "settings");
  switch (how) {
    case OwnSave::InPlace:
      ASSERT_EQ(file->SaveToFile(path, true), SaveResult::Saved);
      break;
    case OwnSave::JpegInPlace:
    case OwnSave::JpegUnderOwnName:
      ASSERT_EQ(file->SaveJpegParts(path, nullptr), JpegPartsResult::Saved);
      break;
    case OwnSave::Program:
      ASSERT_EQ(file->SaveSelfRunning(path, nullptr), SelfRunningResult::Saved);
      break;
  }
}

// The edits before the save: one page picture redrawn, a new page, the tree rewritten.
void EditBoard(TPFile& file) {
  Write(file, "Board/Picture!7", 0, Fill(30000, 100));
  Write(file, "Board/Picture!40", 0, Fill(30000, 101));
  Write(file, "/", 0, Fill(6000, 102));
}
void EditBoard(Contents& c) {
  c["Board/Picture!7"] = Fill(30000, 100);
  c["Board/Picture!40"] = Fill(30000, 101);
  c["/"] = Fill(6000, 102);
}

// Runs in the child: open, edit, save; the process is killed just before its `end`-th file change.
bool SaveEndedAt(const std::string& path, OwnSave how, int end, int ready) {
  TFileM cache(8 << 20);
  auto file = cache.OpenFile(path).file;
  EditBoard(*file);
  int changes = 0;
  platform::SetFileChangeHook([&changes, end] {
    if (++changes == end) ::raise(SIGKILL);
    return 0;
  });
  (void)!::write(ready, "r", 1);
  switch (how) {
    case OwnSave::InPlace:
      return file->FastSave() == SaveResult::Saved;
    case OwnSave::JpegInPlace:
      return file->FastSaveJpegParts(nullptr) == JpegPartsResult::Saved;
    case OwnSave::JpegUnderOwnName:
      return file->SaveJpegParts(path, nullptr) == JpegPartsResult::Saved;
    case OwnSave::Program:
      return file->SaveSelfRunning(path, nullptr) == SelfRunningResult::Saved;
  }
  return false;
}

TEST(ContainerCrashTest, SavesEndedAtEachFileChangeLeaveTheOldOrTheNewBoard) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  ProgramFolderShell shell;
  shell.folder = dir / "program";
  std::filesystem::create_directory(shell.folder);
  testing::WriteAll(shell.folder + "/QuilloryPro", std::vector<uint8_t>(30000, 0x90));
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  struct Case {
    const char* name;
    OwnSave how;
    const char* file;
  };
  for (const Case& c : {Case{"in place", OwnSave::InPlace, "board.krb"},
                        Case{"JPEG parts in place", OwnSave::JpegInPlace, "board.jpeg"},
                        Case{"JPEG parts under its own name", OwnSave::JpegUnderOwnName, "board.jpeg"},
                        Case{"self-running program", OwnSave::Program, "board.exe"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.file;
    bool ended = true;
    int end = 1;
    for (; ended && end < 1000; ++end) {
      MakeOldBoard(path, c.how);
      Contents expectOld;
      {
        TFileM cache(8 << 20);
        expectOld = testing::StreamContents(*cache.OpenFile(path).file);
      }
      Contents expectNew = expectOld;
      EditBoard(expectNew);
      ended = testing::RunChild([&](int ready) { return SaveEndedAt(path, c.how, end, ready); },
                                std::chrono::microseconds(-1))
                  .killed;
      TFileM cache(8 << 20);
      auto file = cache.OpenFile(path).file;
      ASSERT_FALSE(file->fileName.empty()) << "ended at file change " << end;
      const Contents got = testing::StreamContents(*file);
      const bool isOld = got == expectOld, isNew = got == expectNew;
      ASSERT_TRUE(isNew || (ended && isOld)) << "ended at file change " << end;
    }
    EXPECT_FALSE(ended) << "the save never got to its end";
    std::printf("%s: %d file changes\n", c.name, end - 2);
  }
}

TEST(ContainerCrashTest, KilledCopiesLeaveTheOldOrTheNewFile) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  const std::string source = dir / "source", target = dir / "target";
  const std::string oldContent = Fill(1 << 20, 1), newContent = Fill(3 << 20, 2);
  testing::WriteAll(source, {newContent.begin(), newContent.end()});
  const auto copy = [&](int ready) {
    (void)!::write(ready, "r", 1);
    return CopyFileWithProgress(source, target);
  };
  std::chrono::microseconds undisturbed{0};
  for (int n = 0; n < 3; ++n) {  // how long an undisturbed copy takes
    testing::WriteAll(target, {oldContent.begin(), oldContent.end()});
    undisturbed = std::max(undisturbed, testing::RunChild(copy, std::chrono::microseconds(-1)).took);
    ASSERT_EQ(std::filesystem::file_size(target), newContent.size());
  }
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int64_t> delay(0, undisturbed.count() * 3 / 2);
  int oldSeen = 0, newSeen = 0;
  for (int n = 0; n < 40; ++n) {
    testing::WriteAll(target, {oldContent.begin(), oldContent.end()});
    testing::RunChild(copy, std::chrono::microseconds(delay(rng)));
    const std::vector<uint8_t> bytes = testing::ReadAll(target);
    const std::string got(bytes.begin(), bytes.end());
    const bool isOld = got == oldContent, isNew = got == newContent;
    ASSERT_TRUE(isOld || isNew) << "iteration " << n;
    oldSeen += isOld;
    newSeen += isNew;
  }
  std::printf("undisturbed copy %lld us; old content %d times, new content %d times; %zu files left\n",
              static_cast<long long>(undisturbed.count()), oldSeen, newSeen,
              testing::FileNames(dir).size() - 2);
}

}  // namespace
}  // namespace quillory::containercrash_test
