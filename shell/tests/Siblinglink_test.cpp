// The edit-link process's save back to the file its owner reads, and the presentation extensions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/tests/Containertest.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::siblinglink_test {
namespace {

class EditLinkTest : public testing::ProgramServicesTest {
 protected:
  EditLinkTest() : savedPath_(CurrentDocumentPath()) {
    document = testing::ShowRoot(window, TObj::CreateRoot("Edited", kindPicture));
    window.EditLinkName = "Board/Part";
  }
  ~EditLinkTest() override { CurrentDocumentPath() = savedPath_; }

  testing::RecordingUiHost ui;
  TMainForRunF window;
  TObj* document = nullptr;
  testing::TempDir dir;

 private:
  std::string savedPath_;
};

TEST_F(EditLinkTest, TheDocumentIsWrittenByItsExtensionOrNotAtAll) {
  ASSERT_TRUE(ShellService().IsEditLink());
  struct Case {
    const char* file;
    bool written;
  };
  for (const Case& c : {Case{"part.bhn", true}, Case{"part.JPEG", true}, Case{"part.jpg", true},
                        Case{"part.exe", false}, Case{"part.krr", false}}) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / c.file;
    CurrentDocumentPath() = path;
    EXPECT_EQ(ShellService().SendEditLinkResult(), c.written);
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (c.written) {
      EXPECT_EQ(TObj::OpenDocument(path)->name, "Edited");
    }
  }
  CurrentDocumentPath().clear();
  EXPECT_FALSE(ShellService().SendEditLinkResult()) << "no file to write";
  CurrentDocumentPath() = dir / "missing-folder/part.bhn";
  EXPECT_FALSE(ShellService().SendEditLinkResult()) << "a failed write is no save";
}

TEST_F(EditLinkTest, AWindowOfItsOwnIsNoEditLink) {
  window.EditLinkName.clear();
  EXPECT_FALSE(ShellService().IsEditLink());
}

class JoinedNet final : public NullNetServices {
 public:
  bool IsJoined() override { return joined; }
  bool joined = false;
};

TEST(PresentationFileTest, TheNineLowerCaseExtensionsWhileNotJoined) {
  JoinedNet net;
  const platform::ScopedService<NetSlot, NetServices> installed(&net);
  for (const char* extension : {".ppt", ".pptx", ".pptm", ".pot", ".potx", ".potm", ".pps", ".ppsx", ".ppsm"})
    EXPECT_TRUE(IsPresentationFile(extension)) << extension;
  for (const char* extension : {".PPT", ".pdf", "", "ppt", ".pptxx"})
    EXPECT_FALSE(IsPresentationFile(extension)) << extension;
  net.joined = true;
  EXPECT_FALSE(IsPresentationFile(".pptx")) << "a joined board shows the server's pages";
}

}  // namespace
}  // namespace quillory::siblinglink_test
