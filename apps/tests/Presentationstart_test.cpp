// QuilloryPro started on a presentation file with a helper office program first on PATH: the start-up
// opens the slide show in that program with "--show" and the file, and the viewer ends with the board.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tests/Programprocess.h"
#include "core/tests/Containertest.h"
#include "platform/Sysfile.h"
#include "tests/Filewatch.h"

namespace quillory::presentationstart_test {
namespace {

namespace fs = std::filesystem;

TEST(PresentationStartTest, TheSlideShowOpensInTheOfficeProgramAndEndsWithTheBoard) {
  testing::TempDir dir;
  testing::ProgramProcess child(dir.path());
  for (const char* folder : {"bin", "out"}) fs::create_directory(dir / folder);
  // The helper writes its process id and arguments, then stays until it is ended.
  const std::string viewer = dir / "bin/soffice";
  std::ofstream(viewer) << "#!/bin/sh\n{ echo $$; for a in \"$@\"; do echo \"$a\"; done; } > '"
                        << (dir / "out/viewer.tmp") << "'\nmv '" << (dir / "out/viewer.tmp") << "' '"
                        << (dir / "out/viewer.txt") << "'\nexec /bin/sleep 600\n";
  ::chmod(viewer.c_str(), 0755);
  const std::string deck = dir / "deck.pptx";
  std::ofstream(deck) << "slides";

  child.environment.insert("PATH", QString::fromStdString((dir / "bin") + ":/usr/bin:/bin"));
  ASSERT_TRUE(child.Start(QUILLORY_PRO_PROGRAM, {QString::fromStdString(deck)}));
  ASSERT_TRUE(child.WaitForLine("ready")) << child.Errors();

  // The helper writes its file under another name and renames it: the name is there once the file is whole.
  ASSERT_TRUE(testing::WaitForFolderState(dir / "out", [&] { return fs::exists(dir / "out/viewer.txt"); }));
  std::ifstream in(dir / "out/viewer.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "--show");
  EXPECT_EQ(lines[2], deck);
  const platform::UniqueFd viewerProcess(static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(lines[0]), 0)));
  ASSERT_TRUE(viewerProcess.valid()) << "the viewer runs while the board does";

  ASSERT_EQ(child.EndBySignal(SIGTERM), 0) << child.Errors();
  pollfd ended{viewerProcess.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 120000), 1) << "the viewer ends with the board";
}

}  // namespace
}  // namespace quillory::presentationstart_test
