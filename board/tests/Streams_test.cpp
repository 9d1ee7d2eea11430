// The part tree's streams in the document container: renames carry a whole subtree's streams, a part
// that leaves the tree takes its streams along, and the ink streams follow a deleted page.
#include <gtest/gtest.h>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::streams_test {
namespace {

void Put(TPFile& file, const std::string& name, const std::string& bytes) {
  TVFile stream(&file, name);
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string Get(TPFile& file, const std::string& name) {
  if (!file.HasStream(name)) return "<none>";
  TVFile stream(&file, name);
  // Read fills the buffer in place, so the string must have its full length beforehand.
  std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
  stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// The tree is Board/G/Pic, deep enough to show whether an operation on G reaches the streams of
// its child. file, group and inner are borrowed from root.
class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    group = TObj::CreateChild(*root, "G", kindControl, -1);
    inner = TObj::CreateChild(*group, "Pic", kindPicture, -1);
    file = root->container.get();
  }
  // Members are destroyed in reverse order, so the services declared first outlive the tree and
  // are still there while its parts are torn down.
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj *group, *inner;
  TPFile* file;
};

TEST_F(Streams, TheRootOwnsAContainerWithoutAFile) {
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->owner, root.get());
  // The container hangs on the root alone; a part below it has none of its own.
  EXPECT_EQ(group->container, nullptr);
  EXPECT_EQ(root->GetDocumentFolder(), "/data/Quillory/");
  // Without a file name the folder is the default one. With a name it is the folder of that file,
  // and a nested part gives the same answer as its document.
  file->fileName = "/boards/lesson.krb";
  EXPECT_EQ(inner->GetDocumentFolder(), "/boards/");
}

TEST_F(Streams, RenamingAGroupCarriesTheStreamsOfItsWholeSubtree) {
  // The group itself has no kind data and so no stream of its own.
  Put(*file, "Board/G/Pic!0", "page0");
  Put(*file, "Board/G/Pic!1", "page1");
  // A stream outside the renamed group, there to show that the rename touches nothing else.
  Put(*file, "Board/Other!0", "other");
  ASSERT_EQ(group->RenameObject("H", false), RenameResult::Renamed);
  EXPECT_EQ(Get(*file, "Board/H/Pic!0"), "page0");
  EXPECT_EQ(Get(*file, "Board/H/Pic!1"), "page1");
  EXPECT_EQ(Get(*file, "Board/G/Pic!0"), "<none>");
  EXPECT_EQ(Get(*file, "Board/Other!0"), "other");
}

TEST_F(Streams, APartLeavingTheTreeTakesItsStreamsAlong) {
  Put(*file, "Board/G/Pic!0", "page0");
  Put(*file, "Board/G!0", "own");
  // "Board/Gx" begins with the same letters as "Board/G". Matching the bare prefix, without the
  // "/" or "!" after it, would remove this neighbour too.
  Put(*file, "Board/Gx!0", "neighbour");
  group->RemoveFromPage(-1, nullptr);
  EXPECT_EQ(Get(*file, "Board/G/Pic!0"), "<none>");
  EXPECT_EQ(Get(*file, "Board/G!0"), "<none>");
  EXPECT_EQ(Get(*file, "Board/Gx!0"), "neighbour");
}

TEST_F(Streams, TheInkOfTheShownBoardFollowsADeletedPage) {
  // Page 0 exists from the start, so three insertions give four pages to match the four ink
  // streams.
  for (int i = 1; i < 4; ++i) root->InsertPage(i, "", -1);
  for (int i = 0; i < 4; ++i) Put(*file, "DrawData." + std::to_string(i), "ink" + std::to_string(i));
  // The ink follows a page only on the board the shell shows, so the root has to be made the shown
  // one before the deletion.
  services.shell.documentRoot = root.get();
  // Deleting page 1 moves the later ink down by one: the content of 2 goes to 1 and that of 3 to
  // 2, and the stream at the old end disappears.
  root->DeletePage(1, nullptr);
  EXPECT_EQ(Get(*file, "DrawData.0"), "ink0");
  EXPECT_EQ(Get(*file, "DrawData.1"), "ink2");
  EXPECT_EQ(Get(*file, "DrawData.2"), "ink3");
  EXPECT_EQ(Get(*file, "DrawData.3"), "<none>");
}

TEST_F(Streams, TheInkOfABoardThatIsNotShownStaysAsItIs) {
  // The shell is not given this root, so the ink keeps its number although the page in front of it
  // goes away.
  root->InsertPage(1, "", -1);
  Put(*file, "DrawData.1", "ink1");
  root->DeletePage(0, nullptr);
  EXPECT_EQ(Get(*file, "DrawData.1"), "ink1");
}

}  // namespace
}  // namespace quillory::streams_test
