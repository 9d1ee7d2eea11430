// The end of a board in the full program: the MIDI output closes, the programs the board's scripts
// queued start although no tick is left to start them, and a part another board window handed over
// goes with the window's close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/tests/Containertest.h"
#include "media/Midim.h"
#include "platform/Midistream.h"
#include "shell/Mainforrun.h"
#include "shell/Startvalues.h"
#include "shell/tests/Programservices.h"
#include "tests/Filewatch.h"

namespace quillory::endboard_test {
namespace {

class EndBoardTest : public testing::ProgramServicesTest {
 protected:
  void SetUp() override {
    window = std::make_unique<TMainForRunF>();
    auto root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "Part", kindControl, -1);
    ASSERT_TRUE(testing::ShowRoot(*window, std::move(root)));
  }
  void TearDown() override {
    window.reset();
    Startup().ExitMode = savedExitMode;
  }

  int32_t savedExitMode = Startup().ExitMode;
  std::unique_ptr<TMainForRunF> window;
  TObj* part = nullptr;
};

TEST_F(EndBoardTest, TheRealEndClosesTheMidiOutput) {
  const std::unique_ptr<platform::MidiStream> stream =
      platform::MidiStream::Create(platform::kGeneralMidiFont, 44100);
  ASSERT_NE(stream, nullptr);
  TMidiM player(stream.get());
  InstallMidiM(&player);
  player.OpenDevice();
  ASSERT_TRUE(stream->IsOpen());
  window->EndBoard();
  EXPECT_FALSE(stream->IsOpen());
  InstallMidiM(nullptr);
}

TEST_F(EndBoardTest, TheRealEndStartsTheProgramsTheBoardQueued) {
  testing::TempDir dir;
  {
    std::ofstream program(dir / "note");
    program << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (dir / "ran") << "\"\n";
  }
  std::filesystem::permissions(dir / "note", std::filesystem::perms::owner_all);
  TFileM files(TFileM::kMinBudget);
  TFileM* const previous = InstallFileM(&files);
  // A script's "Load" or launcher queued them just before the board was closed.
  files.QueueCommand(dir / "note", "one");
  files.QueueCommand(dir / "note", "two");
  window->EndBoard();
  EXPECT_TRUE(files.commandQueue().empty());
  EXPECT_EQ(testing::LinesOnceWritten(dir / "ran", 2), (std::multiset<std::string>{"one", "two"}));
  InstallFileM(previous);
}

TEST_F(EndBoardTest, TheCloseFreesAPartHandedOverAndNotPlacedButLeavesTheBoardsOwn) {
  window->sentPart = TObj::CreateRoot("Handed", kindControl);
  window->draggedPart = window->sentPart.get();
  window->FormClose();
  EXPECT_EQ(window->sentPart, nullptr);
  EXPECT_EQ(window->draggedPart, nullptr);

  window->draggedPart = part;
  window->FormClose();
  EXPECT_EQ(window->draggedPart, part);
  EXPECT_EQ(part->name, "Part");
}

}  // namespace
}  // namespace quillory::endboard_test
