// Saves over the document's own file and file copies, ended at each of their file changes in turn:
// afterwards the file holds exactly the old or exactly the new content (and a document opens).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/Filem.h"
#include "core/Fileutil.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "platform/Sysfile.h"
#include "shell/Services.h"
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

// The edits before save `n`, applied to a container or to a model of it.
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

// A kill just before a file change leaves the files as they are at that moment (nothing the process
// holds outlives it). So one run of `save` that copies `folder` before each of its file changes stands for
// a kill at every one of them: the copies in order, the last one the folder after the save.
struct EndedSaves {
  std::vector<std::string> copies;
  bool saved = false;
};

std::string CopyFolder(const std::string& folder, const std::string& into) {
  std::filesystem::create_directories(into);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    std::filesystem::copy(entry.path(), into + "/" + entry.path().filename().string(),
                          std::filesystem::copy_options::copy_symlinks);
  return into;
}

EndedSaves EndAtEachFileChange(const std::string& folder, const std::string& into,
                               const std::function<bool()>& save) {
  EndedSaves out;
  platform::SetFileChangeHook([&] {
    out.copies.push_back(CopyFolder(folder, into + "/" + std::to_string(out.copies.size() + 1)));
    return 0;
  });
  out.saved = save();
  platform::SetFileChangeHook({});
  out.copies.push_back(CopyFolder(folder, into + "/saved"));
  return out;
}

// Opens the file `name` in each copy of `ended`: every one holds the old or the new content, the last
// one the new.
void ExpectOldOrNew(const EndedSaves& ended, const std::string& name, const Contents& expectOld,
                    const Contents& expectNew) {
  ASSERT_TRUE(ended.saved);
  for (size_t change = 0; change < ended.copies.size(); ++change) {
    const bool last = change + 1 == ended.copies.size();
    TFileM cache(8 << 20);
    auto file = cache.OpenFile(ended.copies[change] + "/" + name).file;
    ASSERT_FALSE(file->fileName.empty()) << "ended at file change " << change + 1;
    const Contents got = testing::StreamContents(*file);
    ASSERT_TRUE(got == expectNew || (!last && got == expectOld)) << "ended at file change " << change + 1;
    file.reset();
    std::filesystem::remove_all(ended.copies[change]);
  }
}

Contents ContentsOf(const std::string& path) {
  TFileM cache(8 << 20);
  return testing::StreamContents(*cache.OpenFile(path).file);
}

// Both kinds of save, over a file of one run and over one that fast saves left in several.
TEST(ContainerCrashTest, SavesEndedAtEachFileChangeLeaveTheOldOrTheNewContent) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n % 2 ? "fast save" : "full save");
    SCOPED_TRACE(n % 4 < 2 ? "old file of several runs" : "old file of one run");
    const std::string folder = dir / ("doc" + std::to_string(n)), path = folder + "/doc.krb";
    std::filesystem::create_directory(folder);
    MakeOldFile(path, n);
    const Contents expectOld = ContentsOf(path);
    Contents expectNew = expectOld;
    Edits{n}.Apply(expectNew);
    TFileM cache(8 << 20);
    auto file = cache.OpenFile(path).file;
    Edits{n}.Apply(*file);
    const EndedSaves ended = EndAtEachFileChange(folder, dir / "ended", [&] {
      return n % 2 ? file->FastSave() == SaveResult::Saved : file->SaveToFile(path, true) == SaveResult::Saved;
    });
    file.reset();
    ExpectOldOrNew(ended, "doc.krb", expectOld, expectNew);
    std::printf("%s: %zu file changes\n", n % 2 ? "fast save" : "full save", ended.copies.size() - 1);
  }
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
    const std::string folder = dir / "board", path = folder + "/" + c.file;
    std::filesystem::create_directory(folder);
    MakeOldBoard(path, c.how);
    const Contents expectOld = ContentsOf(path);
    Contents expectNew = expectOld;
    EditBoard(expectNew);
    TFileM cache(8 << 20);
    auto file = cache.OpenFile(path).file;
    EditBoard(*file);
    const EndedSaves ended = EndAtEachFileChange(folder, dir / "ended", [&] {
      switch (c.how) {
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
    });
    file.reset();
    ExpectOldOrNew(ended, c.file, expectOld, expectNew);
    std::printf("%s: %zu file changes\n", c.name, ended.copies.size() - 1);
    std::filesystem::remove_all(folder);
  }
}

TEST(ContainerCrashTest, CopiesEndedAtEachFileChangeLeaveTheOldOrTheNewFile) {
  testing::RecordingUiHost ui;
  testing::TempDir dir;
  const std::string folder = dir / "copies", source = dir / "source", target = folder + "/target";
  std::filesystem::create_directory(folder);
  const std::string oldContent = Fill(1 << 20, 1), newContent = Fill(3 << 20, 2);
  testing::WriteAll(source, {newContent.begin(), newContent.end()});
  testing::WriteAll(target, {oldContent.begin(), oldContent.end()});
  const EndedSaves ended =
      EndAtEachFileChange(folder, dir / "ended", [&] { return CopyFileWithProgress(source, target); });
  ASSERT_TRUE(ended.saved);
  for (size_t change = 0; change < ended.copies.size(); ++change) {
    const bool last = change + 1 == ended.copies.size();
    const std::vector<uint8_t> bytes = testing::ReadAll(ended.copies[change] + "/target");
    const std::string got(bytes.begin(), bytes.end());
    ASSERT_TRUE(got == newContent || (!last && got == oldContent)) << "ended at file change " << change + 1;
    if (last)  // nothing of the copy is left beside the file once it ended
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ended.copies[change]), {}), 1);
    std::filesystem::remove_all(ended.copies[change]);
  }
  std::printf("copy: %zu file changes\n", ended.copies.size() - 1);
}

}  // namespace
}  // namespace quillory::containercrash_test
