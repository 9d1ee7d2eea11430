/*
 * Exercises file helpers on real files, above all the replacement of a file as a whole. Begin
 * opens a new file for a target, the caller writes to its descriptor, and Commit or CommitIfAbsent
 * gives it the name; before that the target and the folder listing stay as they were. To look at
 * the moment between naming the new file and renaming it, tests use the file change hook, some of
 * them in a child process that is then killed. Steps that need files of another user run only as
 * the administrator.
 */
#include "platform/Sysfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/Childprocess.h"

namespace quillory::platform {
namespace {

namespace fs = std::filesystem;

// Each test has a folder of its own, so Names() shows exactly what the test and the code under
// test left behind.
class SysfileTest : public ::testing::Test {
 protected:
  SysfileTest() {
    // mkdtemp writes the chosen letters over the X's, so it needs a buffer that can be changed.
    std::string pattern = (fs::temp_directory_path() / "qsysXXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  ~SysfileTest() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    // A folder is listed in no fixed order, and the tests compare the names with sorted lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A replacement of the file `name` that holds `bytes`, not committed yet.
  std::optional<FileReplacement> Replacement(const std::string& name, const std::string& bytes,
                                             TargetHeld held = TargetHeld::ByOthersRefused) const {
    // Stays empty when Begin refuses the target; callers check it before they use the descriptor.
    std::optional<FileReplacement> next = FileReplacement::Begin(Path(name), FileShare::Read, held);
    if (next) WriteFully(next->fd(), bytes.data(), bytes.size(), 0);
    return next;
  }
  // Replaces `name` with `bytes` in a child process that is killed between naming its complete new
  // file beside the target and putting it in place; the name of the file it leaves there.
  std::string KilledBeforeItsRename(const std::string& name, const std::string& bytes) const {
    const std::vector<std::string> before = Names();
    const auto save = [&](int ready) {
      std::optional<FileReplacement> next = Replacement(name, bytes);
      // The hook is set after the content has been written, so it watches the commit alone. It
      // returns 0 to let a change go on until the folder holds one more name than before. Then the
      // new file is complete and named, so the child reports and waits to be killed.
      SetFileChangeHook([&] {
        if (Names().size() > before.size()) {
          (void)!::write(ready, "r", 1);
          ::pause();  // killed here
        }
        return 0;
      });
      return next && next->Commit();
    };
    EXPECT_TRUE(testing::RunChild(save, std::chrono::microseconds(0)).killed);
    std::vector<std::string> left;
    const std::vector<std::string> after = Names();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(left));
    // Exactly one new name is expected. Any other number gives an empty string, which the length
    // check in the calling test catches.
    return left.size() == 1 ? left[0] : std::string();
  }
  static uint32_t Mode(const std::string& path) {
    struct stat st {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type. A path that
    // cannot be examined gives 0.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  std::string folder_;
};

// Asking for the descriptor's flags changes nothing and fails once it is closed. The system may
// hand the same number out again, so the question means something only while nothing else has been
// opened since.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST_F(SysfileTest, AnOwnedDescriptorIsClosedOnceByItsLastOwner) {
  int raw = -1;
  {
    UniqueFd first(::open(folder_.c_str(), O_RDONLY | O_CLOEXEC));
    // The plain number is kept because `first` gives it up in the move and `second` is gone when
    // the closing is checked.
    raw = first.get();
    ASSERT_TRUE(first.valid());
    UniqueFd second = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
  UniqueFd closed(::open(folder_.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(closed.Close());
  EXPECT_FALSE(closed.valid());
  // Closing an empty owner counts as success, so callers may close twice.
  EXPECT_TRUE(closed.Close());  // nothing left to close
}

TEST_F(SysfileTest, AnUnnamedTemporaryFileLeavesNoName) {
  std::string name;
  UniqueFd fd = CreateUnnamedTempFile(folder_, "LXR", &name);
  ASSERT_TRUE(fd.valid());
  // rfind with position 0 matches only at the start, so this tests the prefix: the reported name
  // is in the folder and begins with "LXR", though the folder stays empty.
  EXPECT_EQ(name.rfind(Path("LXR"), 0), 0u);
  EXPECT_TRUE(WriteFully(fd.get(), "abc", 3, 0));
  EXPECT_EQ(FileSize(fd.get()), 3u);
  EXPECT_TRUE(Names().empty());
}

TEST_F(SysfileTest, ACommittedReplacementTakesTheNameAndTheOldMode) {
  Write("doc", "old");
  ::chmod(Path("doc").c_str(), 0640);
  std::optional<FileReplacement> next = Replacement("doc", "new content");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(Read("doc"), "old");  // nothing changes before the commit
  // The content is already written, yet the new file does not show in the folder: it gets a name
  // only during the commit.
  EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
  ASSERT_TRUE(next->Commit());
  EXPECT_EQ(Read("doc"), "new content");
  EXPECT_EQ(Mode(Path("doc")), 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
  // The descriptor taken after the commit is the file that now has the name, so a caller can go on
  // with it without opening the path again.
  UniqueFd kept = next->TakeFd();
  EXPECT_TRUE(SameFile(kept.get(), Path("doc")));
}

// A file of another user that this process may replace (as the administrator may) keeps its owner,
// its group and its mode, the set-group bit included.
TEST_F(SysfileTest, AReplacementKeepsTheOwnerOfTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can give a file to another user";
  Write("doc", "old");
  // The owner is changed before the mode because a change of owner may clear the set-group bit.
  ASSERT_EQ(::chown(Path("doc").c_str(), 4321, 8765), 0);
  ::chmod(Path("doc").c_str(), 02640);
  std::optional<FileReplacement> next = Replacement("doc", "new");
  ASSERT_TRUE(next.has_value());
  ASSERT_TRUE(next->Commit());
  struct stat st {};
  ASSERT_EQ(::stat(Path("doc").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(Read("doc"), "new");
}

TEST_F(SysfileTest, AReplacementNotCommittedLeavesTheTarget) {
  Write("doc", "old");
  {
    // The block ends without a commit, and destroying the replacement must drop the new file.
    std::optional<FileReplacement> next = Replacement("doc", "half");
    ASSERT_TRUE(next.has_value());
  }
  EXPECT_EQ(Read("doc"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
}

TEST_F(SysfileTest, AKilledWriterLeavesTheTargetAndNothingElse) {
  Write("doc", "old");
  const auto writeHalf = [&](int ready) {
    // The child stops after writing and before any commit. Its new file still has no name, so
    // nothing of it is left in the folder when the process ends.
    const std::optional<FileReplacement> next = Replacement("doc", "half written");
    (void)!::write(ready, "r", 1);
    ::pause();  // killed here
    return true;
  };
  EXPECT_TRUE(testing::RunChild(writeHalf, std::chrono::microseconds(0)).killed);
  EXPECT_EQ(Read("doc"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
}

// A writer killed after it named its new file and before the rename leaves that file, complete,
// beside the target. The next replacement of the same file clears it; files of like names that are no
// such leftover stay: the user's own ("doc.backup", a copy of a leftover), a link, another file's
// leftover, and one that another user owns.
TEST_F(SysfileTest, TheNextReplacementClearsWhatKilledWritersLeftAndNothingElse) {
  Write("doc", "old");
  Write("other", "old");
  const std::string first = KilledBeforeItsRename("doc", "first");
  // This writer also stops before its rename, and the first leftover is still readable below.
  // Leftovers are therefore not cleared by that point of a replacement, and two of them can lie
  // side by side.
  const std::string second = KilledBeforeItsRename("doc", "second");
  const std::string others = KilledBeforeItsRename("other", "other's");
  for (const std::string& left : {first, second}) {
    // A leftover is named after its target with a dot and six more characters.
    ASSERT_EQ(left.size(), std::string("doc.XXXXXX").size()) << left;
    EXPECT_EQ(left.rfind("doc.", 0), 0u) << left;
  }
  EXPECT_EQ(Read(first), "first");
  EXPECT_EQ(Read("doc"), "old");
  std::vector<std::string> stays = {"doc", "doc.backup", "doc.copied", "doc.linked", "other", others};
  // "backup", "copied" and "linked" have six letters each, so these names have the very shape of a
  // leftover. The copy has the content of one too, so neither name nor content is enough to have a
  // file removed.
  Write("doc.backup", "the user's");
  fs::copy_file(Path(first), Path("doc.copied"));
  fs::create_symlink(Path("doc.backup"), Path("doc.linked"));
  // As the administrator, the second leftover is given away and must stay. For other users it is
  // still their own and must go, so it is not added to the list.
  if (::geteuid() == 0) {  // only the administrator can give a file to another user
    ASSERT_EQ(::chown(Path(second).c_str(), 4321, 4321), 0);
    stays.push_back(second);
  }
  std::sort(stays.begin(), stays.end());

  std::optional<FileReplacement> next = Replacement("doc", "new");
  ASSERT_TRUE(next.has_value());
  ASSERT_TRUE(next->Commit());
  EXPECT_EQ(Read("doc"), "new");
  // The first leftover is missing from the list, since the commit must have removed it.
  EXPECT_EQ(Names(), stays);
  EXPECT_EQ(Read("doc.copied"), "first");
}

// Clearing never takes the new file of a replacement still at work (another program of ours saving the
// same file): its share locks hold it until it is in place.
TEST_F(SysfileTest, ClearingLeavesTheNewFileOfAReplacementAtWork) {
  Write("doc", "old");
  std::optional<FileReplacement> next = Replacement("doc", "new");
  ASSERT_TRUE(next.has_value());
  std::vector<std::string> whileNamed;
  SetFileChangeHook([&] {
    // The hook may run several times. It acts once, at the first call where the new file has a
    // name beside "doc", and records what is left after clearing.
    if (whileNamed.empty() && Names().size() > 1) {
      RemoveReplacementLeftovers(Path("doc"));
      whileNamed = Names();
    }
    return 0;
  });
  // The result is kept so that the hook can be taken out before an assertion leaves the test; the
  // hook refers to local variables that would be gone by then.
  const bool committed = next->Commit();
  SetFileChangeHook({});
  ASSERT_TRUE(committed);
  // Both names were still there after clearing: the target and the new file at work.
  EXPECT_EQ(whileNamed.size(), 2u);
  EXPECT_EQ(Read("doc"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"doc"});
}

TEST_F(SysfileTest, ANewFileGetsTheModeOfNewFiles) {
  // The mask is set around Begin only, so the mode must be worked out there: 0666 without 022 is
  // 0644. The commit runs under the old mask and must not change it.
  const mode_t mask = ::umask(022);
  std::optional<FileReplacement> next =
      FileReplacement::Begin(Path("new"), FileShare::Read, TargetHeld::ByOthersRefused);
  ::umask(mask);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->mode(), 0644u);
  ASSERT_TRUE(next->Commit());
  EXPECT_EQ(Mode(Path("new")), 0644u);
}

TEST_F(SysfileTest, ATargetHeldByAnotherOpenIsRefusedUnlessTheCallerHoldsIt) {
  Write("doc", "old");
  const UniqueFd holder =
      OpenShared(Path("doc"), FileAccess::Read, FileShare::Read, FileCreate::OpenExisting);
  ASSERT_TRUE(holder.valid());
  OpenFailure failure = OpenFailure::None;
  // The holder is an open in this same process, but Begin treats it like a stranger's until the
  // caller says with ByCaller that the open is its own.
  EXPECT_FALSE(FileReplacement::Begin(Path("doc"), FileShare::Read, TargetHeld::ByOthersRefused, &failure));
  EXPECT_EQ(failure, OpenFailure::SharingViolation);
  std::optional<FileReplacement> own = Replacement("doc", "new", TargetHeld::ByCaller);
  ASSERT_TRUE(own.has_value());
  ASSERT_TRUE(own->Commit());
  EXPECT_EQ(Read("doc"), "new");
  EXPECT_FALSE(
      FileReplacement::Begin(Path("missing/doc"), FileShare::Read, TargetHeld::ByOthersRefused, &failure));
  // A missing folder is reported apart from a sharing conflict, so a caller can tell a file in use
  // from a path that cannot work.
  EXPECT_EQ(failure, OpenFailure::Other);
}

TEST_F(SysfileTest, AReplacementThroughALinkReplacesTheFileItNames) {
  fs::create_directory(Path("real"));
  Write("real/doc", "old");
  fs::create_symlink(Path("real/doc"), Path("link"));
  std::optional<FileReplacement> next = Replacement("link", "new");
  ASSERT_TRUE(next.has_value());
  ASSERT_TRUE(next->Commit());
  // The link itself stays and goes on naming the same path, where the new content now is.
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Read("real/doc"), "new");
}

// A link that another user put at the chosen name is never written through: the new file takes the
// link's own place, and the file the link names stays as it was.
TEST_F(SysfileTest, AReplacementTakesThePlaceOfALinkThatAnotherUserOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can give a link to another user";
  fs::create_directory(Path("theirs"));
  Write("theirs/doc", "theirs");
  fs::create_symlink(Path("theirs/doc"), Path("planted"));
  // lchown changes the owner of the link; chown would follow it and change the file it names.
  ASSERT_EQ(::lchown(Path("planted").c_str(), 4321, 4321), 0);
  std::optional<FileReplacement> next = Replacement("planted", "mine");
  ASSERT_TRUE(next.has_value());
  ASSERT_TRUE(next->Commit());
  EXPECT_FALSE(fs::is_symlink(Path("planted")));
  EXPECT_EQ(Read("planted"), "mine");
  EXPECT_EQ(Read("theirs/doc"), "theirs");
}

TEST_F(SysfileTest, OwnFoldersAreFoldersOfThisUserThatAreNoLinks) {
  fs::create_directory(Path("own"));
  fs::create_directory_symlink(Path("own"), Path("link"));
  Write("file", "x");
  struct Case {
    const char* name;
    bool own;
  };
  // The link names a folder of this user and is refused all the same, so the check looks at the
  // path itself and does not follow it.
  for (const Case& c : {Case{"own", true}, Case{"link", false}, Case{"file", false}, Case{"missing", false}})
    EXPECT_EQ(IsOwnFolder(Path(c.name)), c.own) << c.name;
  // The skip stands after the checks that any user can run, so only the part with a foreign folder
  // is left out.
  if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can give a folder to another user";
  fs::create_directory(Path("theirs"));
  ASSERT_EQ(::chown(Path("theirs").c_str(), 4321, 4321), 0);
  EXPECT_FALSE(IsOwnFolder(Path("theirs")));
}

// A file for its owner alone never has more than the owner's bits, whatever the old file, the umask or
// SetMode allow, and a link in its place is replaced by it: the file the link names is never opened.
TEST_F(SysfileTest, AnOwnerOnlyReplacementIsPrivateAndTakesTheLinksOwnPlace) {
  fs::create_directory(Path("real"));
  Write("real/doc", "old");
  ::chmod(Path("real/doc").c_str(), 0644);
  fs::create_symlink(Path("real/doc"), Path("link"));
  Write("open", "old");
  ::chmod(Path("open").c_str(), 0666);
  struct Case {
    const char* name;
    std::optional<uint32_t> setMode;
    uint32_t mode;
  };
  // With an empty mask no permission bits are removed by the system, so a private mode can come
  // only from the code under test.
  const mode_t mask = ::umask(0);
  // "link" and "open" replace files that others could read, and "new" has no old file. "program"
  // asks for 0755 and gets 0700: the owner keeps the execute bit, and the bits of group and others
  // go.
  for (const Case& c : {Case{"link", std::nullopt, 0600}, Case{"open", std::nullopt, 0600},
                        Case{"new", std::nullopt, 0600}, Case{"program", 0755, 0700}}) {
    std::optional<FileReplacement> next = FileReplacement::Begin(
        Path(c.name), FileShare::Read, TargetHeld::ByOthersRefused, nullptr, NewFileReaders::OwnerOnly);
    ASSERT_TRUE(next.has_value()) << c.name;
    if (c.setMode) next->SetMode(*c.setMode);
    ASSERT_TRUE(WriteFully(next->fd(), "new", 3, 0));
    ASSERT_TRUE(next->Commit()) << c.name;
    EXPECT_FALSE(fs::is_symlink(Path(c.name))) << c.name;
    EXPECT_EQ(Mode(Path(c.name)), c.mode) << c.name;
    EXPECT_EQ(Read(c.name), "new") << c.name;
  }
  ::umask(mask);
  EXPECT_EQ(Read("real/doc"), "old");
  EXPECT_EQ(Mode(Path("real/doc")), 0644u);
}

// Every folder made is this user's alone; folders that were there keep their modes.
TEST_F(SysfileTest, MakeFoldersMakesEachMissingFolderPrivate) {
  fs::create_directory(Path("shared"));
  ::chmod(Path("shared").c_str(), 0755);
  EXPECT_TRUE(MakeFolders(Path("shared/a/b")));
  // Folders that already exist count as success, so the call can be repeated. A closing slash is
  // accepted as well.
  EXPECT_TRUE(MakeFolders(Path("shared/a/b")));
  EXPECT_TRUE(MakeFolders(Path("shared/c/")));
  EXPECT_EQ(Mode(Path("shared")), 0755u);
  for (const char* made : {"shared/a", "shared/a/b", "shared/c"}) EXPECT_EQ(Mode(Path(made)), 0700u) << made;
  Write("file", "x");
  // A file at the path, or in the place of a parent folder, makes the call fail, as does an empty
  // path.
  EXPECT_FALSE(MakeFolders(Path("file")));
  EXPECT_FALSE(MakeFolders(Path("file/below")));
  EXPECT_FALSE(MakeFolders(""));
}

TEST_F(SysfileTest, CommitIfAbsentNeverReplaces) {
  Write("key", "first");
  // The replacement is made ready although the target exists; whether the name is free is decided
  // only at the commit. The first content therefore wins, and the late writer learns of it from
  // the result.
  std::optional<FileReplacement> late = Replacement("key", "second", TargetHeld::ByCaller);
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->CommitIfAbsent());
  // Destroying the refused replacement drops its file, which the listing below relies on.
  late.reset();
  EXPECT_EQ(Read("key"), "first");
  EXPECT_EQ(Names(), std::vector<std::string>{"key"});
  std::optional<FileReplacement> fresh = Replacement("new", "made", TargetHeld::ByCaller);
  ASSERT_TRUE(fresh.has_value());
  fresh->SetMode(0600);
  ASSERT_TRUE(fresh->CommitIfAbsent());
  EXPECT_EQ(Read("new"), "made");
  // The mode set before the commit holds in place of the one for new files.
  EXPECT_EQ(Mode(Path("new")), 0600u);
}

TEST_F(SysfileTest, FileExistsAndIsWritableAreTrueForFilesOnly) {
  Write("file", "x");
  EXPECT_TRUE(FileExists(Path("file")));
  EXPECT_FALSE(FileExists(folder_));
  EXPECT_FALSE(FileExists(Path("missing")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(IsWritable(Path("file")));
  // The answer is false for a folder even when files may be created in it.
  EXPECT_FALSE(IsWritable(folder_));
  EXPECT_FALSE(IsWritable(Path("missing")));
  ASSERT_TRUE(StatPath(folder_).has_value());
  EXPECT_TRUE(StatPath(folder_)->folder);
  EXPECT_FALSE(StatPath(Path("missing")).has_value());
}

TEST_F(SysfileTest, SameFileComparesDeviceAndInode) {
  Write("a", "1");
  Write("b", "1");
  ::link(Path("a").c_str(), Path("hard").c_str());
  ::symlink(Path("a").c_str(), Path("soft").c_str());
  // A hard link is a second name of one file, and a symbolic link is followed to its target, so
  // both match. Different spellings of one path match too, while equal content in "a" and "b" does
  // not.
  EXPECT_TRUE(SameFile(Path("a"), Path("a")));
  EXPECT_TRUE(SameFile(Path("a"), Path("hard")));
  EXPECT_TRUE(SameFile(Path("soft"), Path("a")));
  EXPECT_TRUE(SameFile(Path("a"), folder_ + "/./a"));
  EXPECT_FALSE(SameFile(Path("a"), Path("b")));
  EXPECT_FALSE(SameFile(Path("a"), Path("A")));  // names are never compared ignoring case
  EXPECT_FALSE(SameFile(Path("a"), ""));
  // A missing file has no identity to compare, so a path does not match even itself.
  EXPECT_FALSE(SameFile(Path("gone"), Path("gone")));
}

TEST_F(SysfileTest, ReadSomeStopsAtTheEnd) {
  Write("file", "abcdef");
  const UniqueFd fd =
      OpenShared(Path("file"), FileAccess::Read, FileShare::ReadWrite, FileCreate::OpenExisting);
  char buffer[16] = {};
  // The last argument is the offset. From 2 only four of the six bytes are left, so the count is
  // shorter than the sixteen asked for. At offset 6 the result is 0 for the end, while a
  // descriptor that cannot be read gives -1, so callers must tell the two apart.
  EXPECT_EQ(ReadSome(fd.get(), buffer, sizeof buffer, 2), 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(ReadSome(fd.get(), buffer, sizeof buffer, 6), 0);
  EXPECT_EQ(ReadSome(-1, buffer, sizeof buffer, 0), -1);
}

}  // namespace
}  // namespace quillory::platform
