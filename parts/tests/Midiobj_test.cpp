// MIDI parts on the player over FluidSynth: page 0 and page 1, one piece at a time, loops ending on
// page 0, tempo and volume from the placement followed by the player's timer, loading, and the icon.
#include "parts/Midiobj.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "media/Midim.h"
#include "parts/tests/Playerpart_fixture.h"
#include "platform/Midistream.h"

namespace quillory::midiobj_test {
namespace {

using Bytes = std::vector<uint8_t>;

std::string FixturePath(const std::string& name) { return std::string(QUILLORY_FIXTURES) + "/midi/" + name; }

// A file that cannot be opened gives an empty vector and no error, so a missing fixture shows up
// only where a test compares or plays the bytes.
Bytes Fixture(const std::string& name) {
  std::ifstream file(FixturePath(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Loading the sound font takes seconds: the tests share one synthesizer.
platform::MidiStream* Synthesizer() {
  static const std::unique_ptr<platform::MidiStream> synthesizer =
      platform::MidiStream::Create(platform::kGeneralMidiFont, 44100);
  return synthesizer.get();
}

class MidiPart : public PlayerPartTest {
 protected:
  // The kind has to be registered before the first part is built, because the constructor already
  // asks for a part of kindMidi.
  static void SetUpTestSuite() { RegisterMidiKind(); }
  MidiPart() : PlayerPartTest(kindMidi, "M") {
    // The synthesizer outlives each test, so levels set by an earlier one would carry over. Both
    // sides go back to full here.
    Synthesizer()->SetLevels(65535, 65535);
    player = std::make_unique<TMidiM>(Synthesizer());
    InstallMidiM(player.get());
  }
  // The order matters: the parts go first, while the player is still installed, since deleting a
  // playing part has to stop it. Only then is the installed pointer cleared and the player freed.
  ~MidiPart() override {
    root.reset();
    InstallMidiM(nullptr);
    player.reset();
  }
  TMidiObjData& data(TObj* p = nullptr) { return static_cast<TMidiObjData&>(*(p ? p : part)->kindData); }
  // Sets by hand the page fields and the run flag bit, leaving the other flags alone, then calls
  // UpdatePlayback directly. Tests of the page change itself call OnPagePosApplied instead.
  void ShowOnPage(TObj* p, int32_t page) {
    p->pageIndex = page;
    p->pagePos = page;
    p->anim.runFlags |= 0x10;
    data(p).UpdatePlayback();
  }
  // Writes the piece straight into the new part's "!0" stream. The part hangs under root, so the
  // caller must not delete the returned pointer.
  TObj* SecondPart(const Bytes& piece) {
    TObj* other = TObj::CreateChild(*root, "N", kindMidi, 0);
    TVFile f(root->container.get(), other->GetFullPath() + "!0");
    f.Write(piece.data(), static_cast<int64_t>(piece.size()));
    return other;
  }

  std::unique_ptr<TMidiM> player;
};

TEST_F(MidiPart, SilentOnPageZeroAndPlayingFromTheStartOnPageOne) {
  Put(Fixture("chord.mid"));
  ShowOnPage(part, 0);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(data().MidiData, nullptr);
  part->pageIndex = 1;
  part->pagePos = 1;
  part->anim.runFlags |= 0x10;
  data().OnPagePosApplied();
  ASSERT_TRUE(player->IsPlaying());
  ASSERT_NE(data().MidiData, nullptr);
  // The addresses are compared, not just the bytes: the player reads from the part's own copy, so
  // that buffer has to stay alive while the piece plays.
  EXPECT_EQ(player->PlayData(), data().MidiData.get());
  EXPECT_EQ(*data().MidiData, Fixture("chord.mid"));
  EXPECT_EQ(player->PlayingPart, part);
  PlayMs(400);
  Synthesizer()->WaitIdle();
  EXPECT_GT(Peak(), 1000);
}

TEST_F(MidiPart, ASecondPartStartingStopsTheFirstPartsPiece) {
  Put(Fixture("long.mid"));
  TObj* other = SecondPart(Fixture("chord.mid"));
  ShowOnPage(part, 1);
  ASSERT_EQ(player->PlayData(), data().MidiData.get());
  ShowOnPage(other, 1);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(player->PlayData(), data(other).MidiData.get());
  EXPECT_EQ(player->PlayingPart, other);
  // Hiding the first part leaves the second's piece alone.
  data().Stop();
  EXPECT_TRUE(player->IsPlaying());
  data(other).Stop();
  EXPECT_FALSE(player->IsPlaying());
  // Stopping also releases the part's copy of the piece.
  EXPECT_EQ(data(other).MidiData, nullptr);
}

TEST_F(MidiPart, ALoopingPieceStopsWhenItsPartReturnsToPageZero) {
  Put(Fixture("chord.mid"));
  // A scaleX of -1 makes the piece loop. 1500 ms is three times the chord's length, so a piece
  // played once would have ended by then.
  part->scaleX = -1;
  ShowOnPage(part, 1);
  ASSERT_TRUE(player->IsPlaying());
  PlayMs(1500);
  EXPECT_TRUE(player->IsPlaying());  // the chord is half a second long
  part->pageIndex = 0;
  part->pagePos = 0;
  data().OnPagePosApplied();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(data().MidiData, nullptr);
  EXPECT_EQ(data().Restart, 1);
}

TEST_F(MidiPart, AMovedOrFadedPartIsFollowedAtTheNextTimerStep) {
  Put(Fixture("long.mid"));
  part->scaleY = -1;
  ShowOnPage(part, 1);
  int32_t l = 0, r = 0;
  Synthesizer()->GetLevels(l, r);
  EXPECT_EQ(l, 65535);
  EXPECT_EQ(r, 65535);
  part->x = -500;  // the board's left edge
  part->alpha = 128;
  // The new placement reaches the synthesizer only through the timer handler. Calling it directly
  // spares the test from waiting for a real timer.
  player->MidiModuleTimerTimer();
  Synthesizer()->GetLevels(l, r);
  EXPECT_EQ(l, 65535);  // 4112, capped at 4096
  EXPECT_EQ(r, 0);
  // Minus half a turn doubles the tempo to 200 percent, applied to a piece that is already
  // running.
  part->angle = -std::numbers::pi;
  player->MidiModuleTimerTimer();
  EXPECT_EQ(player->appliedTempoPercent(), 200);
}

TEST_F(MidiPart, APlainPieceStartsAgainEachTimeItsPageIsApplied) {
  Put(Fixture("long.mid"));
  ShowOnPage(part, 1);
  PlayMs(500);
  // Only the address is kept. Finding the same one after the page change shows that the restart
  // reuses the copy instead of loading the stream again.
  const auto* copy = data().MidiData.get();
  part->pageIndex = 2;
  part->pagePos = 2;
  data().OnPagePosApplied();
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(data().MidiData.get(), copy);
  EXPECT_EQ(data().Restart, 0);
}

TEST_F(MidiPart, NoPlayDuringAnOfflineRun) {
  Put(Fixture("chord.mid"));
  // The flag must be set before the page is shown, because the decision to play is taken in
  // UpdatePlayback.
  run.offline = true;
  ShowOnPage(part, 1);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(MidiPart, NoPlayWhileAScreenRecordingMutesSounds) {
  Put(Fixture("chord.mid"));
  run.muted = true;
  ShowOnPage(part, 1);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(MidiPart, LoadFileCopiesTheFileAndThePlayerProgramRefuses) {
  EXPECT_TRUE(data().LoadFile(FixturePath("format1.mid")));
  EXPECT_EQ(Stored(), Fixture("format1.mid"));
  EXPECT_FALSE(data().LoadFile(FixturePath("missing.mid")));
  ModeFlags().player = true;
  EXPECT_FALSE(data().LoadFile(FixturePath("chord.mid")));
  // Neither the missing file nor the refusal in player mode may touch the stream, so it still
  // holds the first file loaded.
  EXPECT_EQ(Stored(), Fixture("format1.mid"));
}

TEST_F(MidiPart, DeletingThePlayingPartStopsThePlayerFirst) {
  Put(Fixture("long.mid"));
  ShowOnPage(part, 1);
  ASSERT_TRUE(player->IsPlaying());
  // The destructor resets root once more, which does nothing on an empty pointer.
  root.reset();
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(MidiPart, TheIconTurnsEveryGreyPixelCyanWhenSetToRepeat) {
  shell.icon = 11;
  shell.share->Fill(0xFFC6C6C6);
  part->width = part->height = 64;
  part->anim.loopAnim = 1;
  auto icon = DrawIcon();
  // Cyan here means that red is dropped while green and blue keep their C6. Two distant pixels are
  // sampled.
  EXPECT_EQ(icon->Row(50)[50], 0xFF00C6C6u);
  EXPECT_EQ(icon->Row(32)[10], 0xFF00C6C6u);
}

}  // namespace
}  // namespace quillory::midiobj_test
