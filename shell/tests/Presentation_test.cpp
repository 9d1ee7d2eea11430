// The presentation link on a desktop the test lays out: which window lies under the board, opening a
// presentation in a helper office program first on PATH and ending it, and stepping the host window with
// the board's pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/tests/Containertest.h"
#include "platform/Keys.h"
#include "shell/Mainforrun.h"
#include "shell/tests/Programservices.h"
#include "tests/Scopedpath.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::presentation_test {
namespace {

constexpr platform::Rect kMonitor{0, 0, 1000, 800};

platform::DesktopWindow Window(platform::WindowId id, const std::string& title, platform::Rect frame,
                               std::optional<platform::Rect> client = std::nullopt, int64_t pid = 1) {
  return {id,
          pid,
          true,
          false,
          title,
          frame,
          client.value_or(platform::Rect{frame.left + 4, frame.top + 20, frame.right - 4, frame.bottom - 4})};
}

using testing::ScopedPath;

class PresentationTest : public testing::ProgramServicesTest {
 protected:
  PresentationTest() {
    desktop.monitors = {{kMonitor, kMonitor}};
    document = testing::ShowRoot(window, TObj::CreateRoot("Board", kindControl));
  }
  ~PresentationTest() override { window.ClosePresentation(); }

  // A helper office program: writes its arguments, one a line, to the descriptor $VIEWER_FD, closes it
  // and waits until it is ended.
  void WriteViewer(const std::string& name) {
    const std::string path = dir / name;
    std::ofstream(path) << "#!/bin/bash\nfor a in \"$@\"; do echo \"$a\"; done >&\"$VIEWER_FD\"\n"
                           "eval \"exec $VIEWER_FD>&-\"\nexec /bin/sleep 600\n";
    ::chmod(path.c_str(), 0755);
  }
  // Opens the presentation with the write end of a pipe open in the started viewer, and reads what the
  // viewer wrote there until it closed it.
  std::vector<std::string> OpenAndReadArguments(const std::string& deck) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const platform::UniqueFd reading(fds[0]);
    platform::UniqueFd writing(fds[1]);
    // Inherited by the viewer: the only copy without close-on-exec.
    platform::UniqueFd inherited(::fcntl(writing.get(), F_DUPFD, 10));
    ::setenv("VIEWER_FD", std::to_string(inherited.get()).c_str(), 1);
    window.OpenPresentation(deck);
    writing.Close();
    inherited.Close();
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(reading.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // True once the kept viewer process has ended (at most a minute).
  bool ViewerEnded(int process) {
    pollfd p{process, POLLIN, 0};
    return ::poll(&p, 1, 60000) == 1;
  }

  testing::RecordingUiHost desktop;
  TMainForRunF window;
  TObj* document = nullptr;
  testing::TempDir dir;
};

TEST_F(PresentationTest, TheHostIsTheLargestOtherWindowAndPresentationsWinWhenAsked) {
  window.PresentationState = 1;
  const int64_t ownPid = ::getpid();
  desktop.desktop = {
      Window(1, "Own form", {0, 0, 1000, 800}, std::nullopt, ownPid),
      Window(2, "Program Manager", {0, 0, 1000, 800}),
      Window(3, "Editor", {0, 0, 600, 500}),
      Window(4, "Deck - PowerPoint Slide Show", {0, 0, 200, 150}),
      Window(5, "tiny", {0, 0, 100, 100}),
  };
  // The editor's area beats the presentation's by less than the monitor's bonus.
  EXPECT_EQ(window.FindHostWindow(false), 4u);
  EXPECT_EQ(window.FindHostWindow(true), 4u);
  window.PresentationState = 0;
  EXPECT_EQ(window.FindHostWindow(false), 3u) << "no bonus without a started presentation";
  window.PresentationState = 1;
  // A frameless window covering the monitor counts twice.
  desktop.desktop.push_back(Window(6, "Full", kMonitor, kMonitor));
  EXPECT_EQ(window.FindHostWindow(false), 6u);
  // An invisible window never hosts.
  desktop.desktop.back().visible = false;
  EXPECT_EQ(window.FindHostWindow(false), 4u);
  // Below a fortieth of the monitor a presentation window is no host.
  desktop.desktop = {Window(7, "small PowerPoint", {0, 0, 100, 100})};
  desktop.desktopListings = 0;
  EXPECT_EQ(window.FindHostWindow(true), 0u);
  EXPECT_EQ(desktop.desktopListings, 2) << "searched once more before giving up";
  // The started viewer's own windows count as presentation windows, whatever their title.
  desktop.desktop = {Window(8, "Slide Show", {0, 0, 400, 300}, std::nullopt, 4242),
                     Window(9, "Editor", {0, 0, 600, 500})};
  EXPECT_EQ(window.FindHostWindow(true), 0u);
  window.presentationProcess = platform::StartedProgram{4242, {}};
  EXPECT_EQ(window.FindHostWindow(true), 8u);
  EXPECT_EQ(window.FindHostWindow(false), 8u);
  window.presentationProcess.reset();
  window.PresentationState = -1;
  EXPECT_EQ(window.FindHostWindow(false), 0u);
  window.PresentationState = 0;
}

TEST_F(PresentationTest, AStarOrAnotherFileOpensNothingAndNoViewerIsAMessage) {
  const ScopedPath path(dir.path());
  window.OpenPresentation("*");
  window.OpenPresentation((dir / "notes.pdf"));
  EXPECT_TRUE(desktop.boxes.empty());
  EXPECT_EQ(window.PresentationState, 0);
  const std::string deck = dir / "deck.pptx";
  window.OpenPresentation(deck);
  EXPECT_EQ(window.PresentationState, 0);
  ASSERT_EQ(desktop.boxes.size(), 1u);
  EXPECT_EQ(desktop.boxes[0].text.rfind(deck + " ﾌｧｲﾙの読み込みに失敗しました。", 0), 0u)
      << desktop.boxes[0].text;
}

TEST_F(PresentationTest, TheOfficeProgramOnPathShowsTheFileAndEndsWithThePresentation) {
  WriteViewer("libreoffice");
  const ScopedPath path(dir.path());
  const std::string deck = dir / "deck.ppsx";
  EXPECT_EQ(OpenAndReadArguments(deck), (std::vector<std::string>{"--show", deck}));
  ASSERT_EQ(window.PresentationState, 1);
  EXPECT_EQ(window.associatedViewer, "libreoffice");
  ASSERT_TRUE(window.presentationProcess);
  const int process = window.presentationProcess->process.get();
  // A second opening ends the first viewer; closing ends the second.
  const platform::UniqueFd first(::dup(process));
  EXPECT_EQ(OpenAndReadArguments(deck).size(), 2u);
  EXPECT_TRUE(ViewerEnded(first.get()));
  ASSERT_EQ(window.PresentationState, 1);
  const platform::UniqueFd second(::dup(window.presentationProcess->process.get()));
  window.ClosePresentation();
  EXPECT_EQ(window.PresentationState, 0);
  EXPECT_TRUE(ViewerEnded(second.get()));
  EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(PresentationTest, APresentationPageOpensTheFileTheSettingsNameOnce) {
  const std::string viewer = dir / "soffice";
  std::ofstream(viewer) << "#!/bin/sh\nexec /bin/sleep 600\n";
  ::chmod(viewer.c_str(), 0755);
  const ScopedPath path(dir.path());
  const std::string deck = dir / "deck.pptx";
  struct Case {
    const char* name;
    std::string file;
    int32_t stateBefore, stateAfter;
  };
  const Case cases[] = {
      {"a named deck opens", deck, 0, 1},
      {"no name keeps the running presentation", "", 1, 1},
      {"a star ends the running presentation", "*", 1, 0},
      {"no name and none running", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(window.PresentationState, c.stateBefore);
    ExeDM()->PresentationFile = c.file;
    window.SetPageDisplayMode(2, false);
    EXPECT_EQ(window.PresentationState, c.stateAfter);
    EXPECT_EQ(window.LayeredBoard, c.stateAfter == 1) << "the board lies over a running presentation only";
    EXPECT_TRUE(ExeDM()->PresentationFile.empty()) << "the name is used once";
    EXPECT_EQ(document->GetPageWindowMode(document->pageIndex), 2);
    window.SetLayeredMode(false);
  }
  EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(PresentationTest, APageTurnStepsTheHostUnderASeeThroughBoard) {
  struct Case {
    const char* name;
    int32_t pageMode;
    bool layered, panelOpen;
    int32_t state;
    bool stepped;
  };
  const Case cases[] = {
      {"over a presentation", 2, true, false, 1, true}, {"over the desktop", 1, true, false, 0, true},
      {"no host mode", 0, true, false, 1, false},       {"not see-through", 2, false, false, 1, false},
      {"panel open", 2, true, true, 1, false},          {"no presentation started", 2, true, false, 0, false},
  };
  desktop.desktop = {Window(3, "Deck - PowerPoint", {0, 0, 600, 500})};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.calls.clear();
    document->SetPageWindowMode(c.pageMode, nullptr);
    window.LayeredBoard = c.layered;
    window.PanelOpen = c.panelOpen;
    window.PresentationState = c.state;
    window.StepHostPresentation();
    std::vector<std::string> steps;
    for (const std::string& call : desktop.calls)
      if (call.rfind("activate-desktop:", 0) == 0 || call.rfind("desktop-key:", 0) == 0)
        steps.push_back(call);
    EXPECT_EQ(steps, c.stepped ? (std::vector<std::string>{"activate-desktop:3",
                                                           "desktop-key:" + std::to_string(vkNext)})
                               : std::vector<std::string>{});
    EXPECT_FALSE(window.hostStepping);
  }
  window.PresentationState = 0;
  window.LayeredBoard = false;
  window.PanelOpen = false;
}

}  // namespace
}  // namespace quillory::presentation_test
