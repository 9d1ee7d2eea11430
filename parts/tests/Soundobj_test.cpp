// Sound parts: stored headers and their repair, format codes, playback from the placement (rate,
// balance, volume, loop, page 0), the player's own end, hiding, and the icon.
#include "parts/Soundobj.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "media/Wavedata.h"
#include "parts/tests/Playerpart_fixture.h"

namespace quillory::soundobj_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `bytes` bytes of v, lowest first, so the layout doesn't depend on the host's
// byte order. PutLE(out, 22050, 2) adds 0x22 0x56.
void PutLE(Bytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A stored header: the format of `code` (through the part's own MakeWaveFormat), n and count.
Bytes Header(SoundFormatCode code, int32_t n, uint32_t count) {
  // The format takes 18 bytes, n sits at bytes 18 to 21 and count at 22 to 25, so the sound data
  // begin at byte 26 when n is 0.
  const auto f = TSoundObjData::MakeWaveFormat(code);
  Bytes out(f.begin(), f.end());
  PutLE(out, static_cast<uint32_t>(n), 4);
  PutLE(out, count, 4);
  return out;
}

// The top hex digit is the channel count, the next one the bytes per sample, and the low bits hold
// the rate in Hz.
constexpr SoundFormatCode kMono16 = 0x12000000 | 22050;
constexpr SoundFormatCode kStereo16 = 0x22000000 | 22050;
constexpr SoundFormatCode kMono8 = 0x11000000 | 11025;

// `frames` plain 16-bit mono samples of a square wave at 22050 Hz.
Bytes PlainSound(int frames) {
  // For 16-bit sound the count is in bytes, hence two per frame. For 8-bit codes it is in decoded
  // samples, as the FixHeader cases show.
  Bytes out = Header(kMono16, 0, static_cast<uint32_t>(frames * 2));
  // The sign flips every 20 samples, so a full wave takes 40 and sounds at about 551 Hz. The cast
  // keeps the two's complement bits: -8000 is stored as 0xC0 0xE0.
  for (int i = 0; i < frames; ++i) PutLE(out, (i / 20) % 2 ? 8000 : static_cast<uint32_t>(-8000), 2);
  return out;
}

class SoundPart : public PlayerPartTest {
 protected:
  // GoogleTest runs this before it constructs the first fixture, so the kind is registered by the
  // time the constructor asks for a part of kindSound.
  static void SetUpTestSuite() { RegisterSoundKind(); }
  SoundPart() : PlayerPartTest(kindSound, "S") {}
  // The cast is unchecked and relies on the constructor having asked for kindSound.
  TSoundObjData& data() { return static_cast<TSoundObjData&>(*part->kindData); }
  // The part on `page` as a run shows it.
  void ShowOnPage(int32_t page) {
    // Index and position must agree before UpdatePlayback looks at the placement. Tests of the
    // page change itself set both by hand and call OnPagePosApplied instead.
    part->pageIndex = page;
    part->pagePos = page;
    data().UpdatePlayback();
  }
};

// --- formats and headers ---

TEST_F(SoundPart, AnEmptySoundOfTheStereoCodeHasBlockAlignFourAndTwiceTheBytesPerSecond) {
  // The result is false although a bare header of 18 + 4 + 4 bytes gets stored, so callers can't
  // take false to mean an untouched stream.
  EXPECT_FALSE(data().LoadFile("", kStereo16));
  const Bytes stored = Stored();
  ASSERT_EQ(stored.size(), 26u);
  EXPECT_EQ(stored, Header(kStereo16, 0, 0));
  EXPECT_EQ(stored[2], 2);                                              // channels
  // 22050 * 2 channels * 2 bytes is 88200, which no longer fits in 16 bits, so the third byte has
  // to be read too.
  EXPECT_EQ(stored[8] | stored[9] << 8 | stored[10] << 16, 44100 * 2);  // bytes per second
  EXPECT_EQ(stored[12], 4);                                             // block align
  EXPECT_EQ(data().GetFormatCode(), kStereo16);
}

TEST_F(SoundPart, CodeZeroIsMono16BitAt22050AndOutOfRangeFieldsKeepTheDefaults) {
  const auto zero = TSoundObjData::MakeWaveFormat(0);
  const Bytes expected = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  EXPECT_EQ(Bytes(zero.begin(), zero.end()), expected);
  // Each field falls back by itself: channels become 1 and bits 16, while the valid rate of 8000
  // is kept.
  const auto odd = TSoundObjData::MakeWaveFormat(0x35000000 | 8000);  // 3 channels, 5 bytes: defaults
  EXPECT_EQ(odd[2], 1);
  EXPECT_EQ(odd[14], 16);
  EXPECT_EQ(odd[4] | odd[5] << 8, 8000);
}

TEST_F(SoundPart, AStreamOfSeventeenBytesOrFewerHasCodeZero) {
  // One byte short of the 18-byte format. The filler is nonzero, so the code 0 must come from the
  // length and not from the content.
  Put(Bytes(17, 0x11));
  EXPECT_EQ(data().GetFormatCode(), 0u);
  Put(Header(kMono8, 0, 0));
  EXPECT_EQ(data().GetFormatCode(), kMono8);
}

TEST_F(SoundPart, LoadingAWavFileThatCannotBeReadEmptiesTheStream) {
  Put(PlainSound(100));
  EXPECT_FALSE(data().LoadFile("/nonexistent/a.wav", 0));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(SoundPart, ThePlayerProgramLoadsNothing) {
  ModeFlags().player = true;
  Put(PlainSound(10));
  EXPECT_FALSE(data().LoadFile("", 0));
  // All 46 bytes are still there: the refused load neither emptied the stream nor replaced it with
  // a bare 26-byte header.
  EXPECT_EQ(Stored().size(), 26u + 20);
}

// Since an empty `expected` stands for "unchanged", a case that should end with an empty stream
// can't be written in this table.
struct FixCase {
  const char* name;
  Bytes stream;
  bool quick;
  Bytes expected;  // empty: unchanged
};

// Takes `a` by value, so the shared data16 and codes8 stay intact for the next rows.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SoundPart, FixHeaderRepairsTheCountOnlyWhereItIsWrong) {
  // With its header this makes a stream of 126 bytes. A quick repair lets the wrong count 5 pass,
  // but already replaces 126 * 32 = 4032, exactly 32 times the stream. A nonzero n is cleared even
  // in quick mode.
  const Bytes data16(100, 0x60);
  // 8-bit codes: 0x12 gives two samples, 0x83 0x45 an escaped sample and a nibble, 0x67 two more.
  const Bytes codes8 = {0x12, 0x83, 0x45, 0x67};
  const FixCase cases[] = {
      {"consistent_quick", Cat(Header(kMono16, 0, 100), data16), true, {}},
      {"wrong_but_small_quick", Cat(Header(kMono16, 0, 5), data16), true, {}},
      {"wrong_but_small_full", Cat(Header(kMono16, 0, 5), data16), false,
       Cat(Header(kMono16, 0, 100), data16)},
      {"extra_count", Cat(Header(kMono16, 4, 100), data16), true, Cat(Header(kMono16, 0, 100), data16)},
      {"count_beyond_32_times_the_stream", Cat(Header(kMono16, 0, 126 * 32), data16), true,
       Cat(Header(kMono16, 0, 100), data16)},
      {"eight_bit_counts_decoded_samples", Cat(Header(kMono8, 0, 0xFFFFFF), codes8), true,
       Cat(Header(kMono8, 0, 6), codes8)},
      {"eight_bit_decoder_ends_first", Cat(Header(kMono8, 0, 3), codes8), false, {}},
      {"eight_bit_data_after_the_extra_bytes", Cat(Header(kMono8, 2, 0xFFFFFF), codes8), true,
       Cat(Header(kMono8, 0, 4), codes8)},  // 0x45 0x67 from byte 28: four nibbles
      {"eight_bit_extra_count_past_the_stream", Cat(Header(kMono8, INT32_MAX, 0xFFFFFF), codes8), true,
       Cat(Header(kMono8, 0, 0), codes8)},
      {"shorter_than_a_header", Bytes(20, 0xFF), false, {}}};
  // An 8-bit count below what the data hold is left alone even by a full repair: 3 stays although
  // the codes give 6 samples. A 16-bit count of 5 becomes 100.
  for (const FixCase& c : cases) {
    Put(c.stream);
    data().FixHeader(c.quick);
    EXPECT_EQ(Stored(), c.expected.empty() ? c.stream : c.expected) << c.name;
  }
}

// One second of sound, so the 300 ms played below cannot reach its end. Restart drops to 0 once
// the sound has started.
TEST_F(SoundPart, OnPageZeroItIsSilentAndOnPageOneItStartsFromTheBeginning) {
  Put(PlainSound(22050));
  ShowOnPage(0);
  EXPECT_EQ(data().Player, nullptr);
  part->pageIndex = 1;
  part->pagePos = 1;
  data().OnPagePosApplied();
  ASSERT_NE(data().Player, nullptr);
  EXPECT_TRUE(data().Player->playing);
  EXPECT_EQ(data().Restart, 0);
  PlayMs(300);
  EXPECT_GT(Peak(), 1000);
}

struct RateCase {
  const char* name;
  double angle;
  int32_t alpha;
  double x;
  double scaleY;
  int32_t rate;
  int32_t left, right;
};

TEST_F(SoundPart, AngleSetsTheRateAlphaTheVolumeAndTheBoardPlaceTheBalance) {
  // The rate is 4096 * 2^(-angle / pi), so -pi gives 8192 and +pi 2048. Alpha scales the gains:
  // 3072 * 128 / 255 is 1542. Only a negative scaleY brings x into play, and at -500 the left side
  // gets 4096 and the right nothing.
  const RateCase cases[] = {{"normal", 0, 255, 0, 1, 4096, 3072, 3072},
                            {"minus_pi_doubles", -std::numbers::pi, 255, 0, 1, 8192, 3072, 3072},
                            {"plus_pi_halves", std::numbers::pi, 255, 0, 1, 2048, 3072, 3072},
                            {"alpha_128", 0, 128, 0, 1, 4096, 1542, 1542},
                            {"left_edge_left_only", 0, 255, -500, -1, 4096, 4096, 0},
                            {"centre_both", 0, 255, 0, -1, 4096, 3072, 3072},
                            {"place_ignored_for_positive_scale_y", 0, 255, -500, 1, 4096, 3072, 3072}};
  Put(PlainSound(22050));
  for (const RateCase& c : cases) {
    part->angle = c.angle;
    part->alpha = c.alpha;
    part->x = c.x;
    part->scaleY = c.scaleY;
    ShowOnPage(1);
    ASSERT_NE(data().Player, nullptr) << c.name;
    EXPECT_EQ(data().Player->rateFactor(), c.rate) << c.name;
    EXPECT_EQ(data().Player->pendingGains()[0], c.left) << c.name;
    EXPECT_EQ(data().Player->pendingGains()[1], c.right) << c.name;
    // Ends this case's sound, so the next placement is checked on a fresh start.
    data().Stop(true);
  }
}

TEST_F(SoundPart, ALoopingSoundStopsOnPageZeroAndAPlainOnePlaysOn) {
  Put(PlainSound(22050));
  // A negative scaleX makes the sound loop. Such a sound would never end by itself, so going to
  // page 0 has to stop it, and Restart becomes 1 for the next showing.
  part->scaleX = -1;
  ShowOnPage(1);
  ASSERT_NE(data().Player, nullptr);
  EXPECT_TRUE(data().Player->loop);
  part->pageIndex = 0;
  part->pagePos = 0;
  data().OnPagePosApplied();
  EXPECT_EQ(data().Player, nullptr);
  EXPECT_EQ(data().Restart, 1);

  part->scaleX = 1;
  ShowOnPage(1);
  ASSERT_NE(data().Player, nullptr);
  EXPECT_FALSE(data().Player->loop);
  part->pageIndex = 0;
  part->pagePos = 0;
  // Page 0 keeps a plain sound from starting but doesn't cut off one that already plays.
  data().OnPagePosApplied();
  ASSERT_NE(data().Player, nullptr);
  EXPECT_TRUE(data().Player->playing);
}

// The part's own paging is stopped and its position parked just below 3, so it still counts as
// page 2 while the loop goes on.
TEST_F(SoundPart, ALoopingPartStaysOnItsPageWhileTheBoardRuns) {
  Put(PlainSound(22050));
  part->scaleX = -1;
  part->pageIndex = 2;
  part->pagePos = 2;
  data().OnPagePosApplied();
  ASSERT_EQ(run.stopped.size(), 1u);
  EXPECT_EQ(run.stopped[0], part);
  EXPECT_DOUBLE_EQ(part->pagePos, 2.9999999999);
  EXPECT_NE(data().Player, nullptr);
}

TEST_F(SoundPart, ASoundThatEndsByItselfIsForgottenAndStartsAgainNextTime) {
  Put(PlainSound(2205));  // a tenth of a second
  ShowOnPage(1);
  ASSERT_NE(data().Player, nullptr);
  // Far longer than the sound's 100 ms, which leaves ample time for the end to be noticed. Player
  // must then be null and Restart 1, or the second showing would not start it again.
  PlayMs(4000);
  EXPECT_EQ(data().Player, nullptr);
  EXPECT_EQ(data().Restart, 1);
  ShowOnPage(1);
  EXPECT_NE(data().Player, nullptr);
}

TEST_F(SoundPart, NothingPlaysDuringAnOfflineRun) {
  Put(PlainSound(2205));
  run.offline = true;
  ShowOnPage(1);
  EXPECT_EQ(data().Player, nullptr);
}

TEST_F(SoundPart, NothingPlaysWhileAScreenRecordingMutesSounds) {
  Put(PlainSound(2205));
  run.muted = true;
  ShowOnPage(1);
  EXPECT_EQ(data().Player, nullptr);
  // Showing the same page again is enough: the muted attempt must not leave the part marked as
  // already started.
  run.muted = false;
  ShowOnPage(1);
  EXPECT_NE(data().Player, nullptr);
}

struct HideCase {
  const char* name;
  double scaleX;
  bool ownPlayback, parentIsRecording, ancestorPlaying;
  bool stops;
};

TEST_F(SoundPart, HidingStopsUnlessPagesPlayOnForAPlainSound) {
  // The rows fix the precedence. Inside a recording nothing is stopped, not even a loop; otherwise
  // a loop stops whatever pages play; a plain sound goes on only if its own or an ancestor's pages
  // play.
  const HideCase cases[] = {{"nothing_plays", 1, false, false, false, true},
                            {"own_pages_play", 1, true, false, false, false},
                            {"ancestor_pages_play", 1, false, false, true, false},
                            {"looping_stops_anyway", -1, true, false, true, true},
                            {"inside_a_recording", -1, false, true, false, false}};
  Put(PlainSound(22050));
  for (const HideCase& c : cases) {
    part->scaleX = c.scaleX;
    part->anim.playing = c.ownPlayback;
    ShowOnPage(1);
    ASSERT_NE(data().Player, nullptr) << c.name;
    data().StopUnlessPlaying(c.parentIsRecording, c.ancestorPlaying);
    EXPECT_EQ(data().Player == nullptr, c.stops) << c.name;
    data().Stop(true);
  }
}

// Mode 0 returns 2 when silent and 1 when it had to stop a sound; mode 1 then starts the sound
// again and returns 0. The pair brackets a reload, so the first result has to be kept to know
// whether to call the second.
TEST_F(SoundPart, ReloadModeZeroTellsWhetherASoundWasPlaying) {
  Put(PlainSound(22050));
  EXPECT_EQ(data().Reload(0), 2);
  ShowOnPage(1);
  EXPECT_EQ(data().Reload(0), 1);
  EXPECT_EQ(data().Player, nullptr);
  EXPECT_EQ(data().Reload(1), 0);
  EXPECT_NE(data().Player, nullptr);
}

// --- icon ---

TEST_F(SoundPart, TheIconTurnsGreyCyanOutsideTheLoudspeakerWhenSetToStartWhenShown) {
  shell.icon = 9;
  shell.share->Fill(0xFFC6C6C6);
  part->width = part->height = 64;
  auto plain = DrawIcon();
  EXPECT_EQ(plain->Row(50)[50], 0xFFC6C6C6u);
  // The mark clears the red channel of the grey, turning C6C6C6 into 00C6C6, but only outside the
  // loudspeaker shape. Pixels are addressed as Row(y)[x].
  part->anim.dispAnim = 1;
  auto marked = DrawIcon();
  EXPECT_EQ(marked->Row(50)[50], 0xFF00C6C6u);
  EXPECT_EQ(marked->Row(32)[10], 0xFFC6C6C6u);  // loudspeaker body
  EXPECT_EQ(marked->Row(30)[20], 0xFFC6C6C6u);  // its cone: 37 - 20 < 30 < 36
  // At x = 20 the cone begins below row 37 - 20 = 17, so row 10 lies above it and is tinted.
  EXPECT_EQ(marked->Row(10)[20], 0xFF00C6C6u);
  shell.icon = 10;  // playing: the other icon
  part->pagePos = 1;
  EXPECT_EQ(DrawIcon()->Row(50)[50], 0xFF00C6C6u);
  // pagePos alone picks the icon, 10 on a page and 9 on page 0. The mark is still set here, yet it
  // leaves the empty pixels at 0.
  part->pagePos = 0;
  EXPECT_EQ(DrawIcon()->Row(50)[50], 0u);  // no share icon 9 now: the cleared image
}

TEST_F(SoundPart, ASmallerPartShowsTheIconScaledToItsSize) {
  shell.icon = 9;
  shell.share->Fill(0xFF0000FF);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) shell.share->Row(y)[x] = 0xFFFF0000;  // top half red
  // Half the size used in the test above, so the picture no longer fills the image: row 20 falls
  // in its red half, row 40 in the blue one, and row 5 stays transparent.
  part->width = part->height = 32;
  auto icon = DrawIcon();
  EXPECT_EQ(icon->Row(20)[32], 0xFFFF0000u);  // the top quarter of the target is red
  EXPECT_EQ(icon->Row(40)[32], 0xFF0000FFu);
  EXPECT_EQ(icon->Row(5)[32], 0u);  // outside the part
}

}  // namespace
}  // namespace quillory::soundobj_test
