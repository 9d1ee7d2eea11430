// A recording part's life: activation through every state and the page rules without one, stopping and
// the start when shown, its face, the ink baseline put back and shared, and the hub's recorder step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Img.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "journal/tests/Recorderfakes.h"
#include "render/Drawkind.h"
#include "render/Ink.h"
#include "render/tests/Inkdocument.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::recordstate_test {
namespace {

using Log = std::vector<std::string>;

// A shown 16 x 12 board with "A" and a recording part "Rec" (two pages, a sound child "Voice"), with the
// hub answering the edit notices.
class RecordState : public ::testing::Test {
 public:
  // The members are public because the setup lambdas in the activation table reach them through a
  // RecordState reference, which a derived test class could not do with protected members.
  RecordState() {
    board = doc.root.get();
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    rec = MakeRecording("Rec");
    voice = TObj::CreateChild(*rec, "Voice", kindSound, -1);
    doc.Bind(ink);
    whiteboard.ink = &ink;
    whiteboard.document = board;
    services.shell.documentRoot = board;
  }
  TObj* MakeRecording(const std::string& name) {
    TObj* part = TObj::CreateChild(*board, name, kindRecording, -1);
    part->InsertPage(1, "on", -1);
    part->kindData = std::make_unique<TRecObjData>(*part);
    return part;
  }
  // Also serves the second and inner recording parts of the tests below. The cast is unchecked, so
  // the part must already have its TRecObjData.
  static TRecObjData& J(TObj* part) { return *static_cast<TRecObjData*>(part->kindData.get()); }
  TRecObjData& j() { return J(rec); }
  // A click: the part turns from page 0 to page 1.
  void Activate() {
    // LastPartPage is set back to 0 so that repeated calls each count as a fresh turn from page 0
    // to page 1. Without it a second activation would find the part already on page 1.
    rec->pageIndex = 1;
    j().LastPartPage = 0;
    j().OnPageChanged(nullptr);
  }
  // A recording with one change.
  void RecordOne() {
    // Leaves the recording running with one entry, so the caller sees the difference between
    // ending with content and ending without.
    j().StartRecording(board);
    j().RecordChange(a, nullptr, 2, nullptr);
  }

  testing::RecordingServices services;
  testing::RecorderWhiteboard whiteboard;
  testing::RecorderMedia media;
  testing::ManualClock clock;
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot_{&hub};
  testing::InkDocument doc{16, 12};
  InkLayer ink;
  TObj* board;
  TObj* a;
  TObj* rec;
  TObj* voice;
};

// --- Activation ---

TEST_F(RecordState, ActivationCyclesTheStates) {
  struct Case {
    const char* name;
    // Brings fresh data into the state the case starts from. A lambda without captures converts to
    // this plain function pointer.
    void (*setUp)(RecordState&);
    uint8_t after;
    Log media;
  };
  // The click's effect depends on more than the state. A recording ends stopped or empty depending
  // on whether it has entries, and a playing part pauses, stops or plays on depending on
  // autoZeroPage and mouseModes.
  const Case cases[] = {
      {"empty arms", [](RecordState&) {}, jsArmed, {"prepare"}},
      {"armed starts", [](RecordState& t) { t.Activate(); }, jsRecording, {"start:Rec"}},
      {"recording with content stops", [](RecordState& t) { t.RecordOne(); }, jsStopped, {}},
      {"recording without content empties",
       [](RecordState& t) { t.j().StartRecording(t.board); },
       jsEmpty,
       {}},
      {"stopped plays", [](RecordState& t) { t.j().State = jsStopped; }, jsPlaying, {}},
      {"playing pauses", [](RecordState& t) { t.j().State = jsPlaying; }, jsPaused, {"pause:Voice"}},
      {"playing back to its start stops",
       [](RecordState& t) {
         t.j().State = jsPlaying;
         t.rec->anim.autoZeroPage = 1;
       },
       jsStopped,
       {}},
      {"played by click only while playing",
       [](RecordState& t) {
         t.j().State = jsPlaying;
         t.rec->anim.mouseModes = 0x32;
       },
       jsPlaying,
       {}},
      {"paused before the end resumes",
       [](RecordState& t) {
         t.j().State = jsPaused;
         // A due step other than 0 means there is more to play, so the click resumes. The last
         // case leaves the counter as built and the same click stops the part.
         t.j().PlayCounters[kPlayDueStep] = 5;
       },
       jsPlaying,
       {"resume:Voice"}},
      {"paused at the end stops", [](RecordState& t) { t.j().State = jsPaused; }, jsStopped, {}},
  };
  // Without this, the end of a recording would take "Voice" off the part, and the later pause and
  // resume cases would have no sound to report.
  whiteboard.recordsSound = true;  // the sound child stays through the recordings
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New data and default animation settings for each case, so no state, counter or flag carries
    // over from the one before.
    rec->kindData = std::make_unique<TRecObjData>(*rec);
    rec->anim = AnimSettings{};
    c.setUp(*this);
    // Drops the calls made by the setup. In "armed starts" the setup has already logged "prepare",
    // and what counts is that the second click adds "start:Rec".
    media.log.clear();
    Activate();
    EXPECT_EQ(j().State, c.after);
    // Only the recording's own start and end reach the microphone beyond the case's own calls.
    Log seen;
    for (const std::string& call : media.log)
      if (call.rfind("end:", 0) != 0 && call != "release") seen.push_back(call);
    EXPECT_EQ(seen, c.media);
    // Masked, because other flags may be set as well; the check is that the whole cfAllChanged
    // group is there.
    EXPECT_EQ(rec->changeFlags & cfAllChanged, cfAllChanged);
    // Ends a recording the case left armed or running before the next pass replaces the data
    // behind it.
    j().EndRecording();
  }
}

TEST_F(RecordState, ArmingTakesTheClockFromTheActivationThatStartsIt) {
  Activate();
  EXPECT_TRUE(j().Recording);
  // Moved between the two activations, so a start step of 33 can come only from the second one.
  // Recording is already true while the part is merely armed; the flag alone does not mean that
  // the clock runs.
  services.run.stepCounter = 33;
  rec->pageIndex = 0;
  j().OnPageChanged(nullptr);
  Activate();
  EXPECT_EQ(j().StartStep, 33);
  EXPECT_EQ(j().LastStep, 33);
}

TEST_F(RecordState, WithoutActivationAPlayedPartPausesAndAPausedOneStops) {
  struct Case {
    const char* name;
    uint8_t before;
    int32_t played;
    uint8_t autoZero;
    double scaleX;
    uint8_t after;
  };
  // Played steps turn playing into paused, and with 0 played the part goes on. Once autoZeroPage
  // is set the sign of scaleX decides instead: with the same 3 played steps, -1 stops and 1 goes
  // on.
  const Case cases[] = {
      {"played steps pause", jsPlaying, 3, 0, 1, jsPaused},
      {"nothing played yet goes on", jsPlaying, 0, 0, 1, jsPlaying},
      {"paused stops", jsPaused, 3, 0, 1, jsStopped},
      {"repeating back to its start stops", jsPlaying, 3, 1, -1, jsStopped},
      {"back to its start goes on", jsPlaying, 3, 1, 1, jsPlaying},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    j().State = c.before;
    j().PlayCounters[kPlayPlayedSteps] = c.played;
    rec->anim.autoZeroPage = c.autoZero;
    rec->scaleX = c.scaleX;
    rec->pageIndex = 0;
    // Old and new page are both 0, so OnPageChanged sees no turn to page 1 and takes its other
    // path. State and counters are set in each pass because the data is shared by the cases.
    j().LastPartPage = 0;
    j().OnPageChanged(nullptr);
    EXPECT_EQ(j().State, c.after);
  }
}

// --- Stop and the start when shown ---

TEST_F(RecordState, StopEndsARecordingOrAPlaybackThatReturnsToItsStart) {
  RecordOne();
  j().Stop();
  EXPECT_FALSE(j().Recording);
  EXPECT_EQ(j().State, jsStopped);
  // The state is forced without any playback behind it. Stop leaves a playing part alone until
  // autoZeroPage is set, so a caller cannot count on Stop to end just any playback.
  j().State = jsPlaying;
  j().Stop();
  EXPECT_EQ(j().State, jsPlaying);
  rec->anim.autoZeroPage = 1;
  j().Stop();
  EXPECT_EQ(j().State, jsStopped);
}

TEST_F(RecordState, AStoppedPartPlaysWhenShownUnlessSwitchedOff) {
  struct Case {
    const char* name;
    uint8_t dispAnim;
    double scaleY;
    int32_t pageTime;
    uint8_t after;
  };
  const Case cases[] = {
      {"plays", 0, 1, 0, jsPlaying},
      {"the page has a time", 0, 1, 500, jsStopped},
      {"shown by its own playback", 1, 1, 0, jsStopped},
      {"switched off by a negative scale", 0, -1, 0, jsStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    j().State = jsStopped;
    rec->anim.dispAnim = c.dispAnim;
    // Both pages get the same time, so the result does not hang on which page is shown.
    rec->SetPageDuration(1, c.pageTime);
    rec->SetPageDuration(0, c.pageTime);
    rec->scaleY = c.scaleY;
    j().Play();
    EXPECT_EQ(j().State, c.after);
  }
}

// --- The face ---

class Face : public RecordState {
 protected:
  Face() {
    for (int32_t i = 0; i < 6; ++i) {
      // Each icon has its own fill, the low byte being 0x33 + i, so one pixel tells which icon was
      // drawn: 0x37 is i = 4, slot 23. The white first row makes the scaling visible.
      icons[i].Fill(0xFF112233u + static_cast<uint32_t>(i));
      for (int32_t c = 0; c < 32; ++c) icons[i].Row(0)[c] = 0xFFFFFFFFu;
      services.shell.shareIcons[19 + i] = &icons[i];
    }
  }
  // The face drawn at the part's size into a transparent image of that size, 1:1.
  std::unique_ptr<TImg> Draw() {
    auto target = std::make_unique<TImg>(rec->width, rec->height);
    // Both matrices are the identity, so a pixel of the part is the same pixel of the target and
    // the tests can read coordinates directly.
    const DrawTransform t{{1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}};
    j().DrawFace(DrawCall{*target, target->placeRect(), t, 255, 1, 1, rec});
    return target;
  }
  TImg icons[6] = {TImg(32, 32), TImg(32, 32), TImg(32, 32), TImg(32, 32), TImg(32, 32), TImg(32, 32)};
};

TEST_F(Face, TheStateIconAtDoubleSizeWithTheProgressBarWhilePlaying) {
  // Twice the icon's 32 pixels: the white row covers rows 0 and 1, and row 2 is already fill.
  rec->width = rec->height = 64;
  j().State = jsPlaying;
  j().PlayCounters[kPlayProgress] = 10;
  const std::unique_ptr<TImg> face = Draw();
  EXPECT_EQ(face->Row(1)[5], 0xFFFFFFFFu);  // icon row 0, doubled
  EXPECT_EQ(face->Row(2)[5], 0xFF112237u);  // icon 23 for state 4
  // Progress 10 lights the bar up to x 16, which is ten pixels counted from x 7, where row 57
  // begins. The dark rest runs to x 56, and from x 57 the icon shows again.
  EXPECT_EQ(face->Row(50)[16], 0xFF40FF40u);
  EXPECT_EQ(face->Row(50)[17], 0xFF004000u);
  EXPECT_EQ(face->Row(55)[56], 0xFF004000u);
  EXPECT_EQ(face->Row(55)[57], 0xFF112237u);
  EXPECT_EQ(face->Row(57)[7], 0xFF202020u);
  EXPECT_EQ(face->Row(57)[6], 0xFF112237u);
  EXPECT_EQ(face->Row(58)[20], 0xFF112237u);
}

TEST_F(Face, TheStepFlagRecoloursTheKeyColourAndOtherSizesScale) {
  rec->width = rec->height = 64;
  rec->anim.stepAnim = 1;
  j().State = jsStopped;
  std::unique_ptr<TImg> face = Draw();
  // Pixel (25, 32) lies in the icon's fill, which turns to 0xFFCCCC00 while the white row keeps
  // its colour.
  EXPECT_EQ(face->Row(32)[25], 0xFFCCCC00u);
  EXPECT_EQ(face->Row(0)[0], 0xFFFFFFFFu);
  rec->anim.stepAnim = 0;
  rec->width = rec->height = 128;
  j().State = jsPaused;
  j().PlayCounters[kPlayProgress] = 50;
  face = Draw();
  // At 128 pixels this is the point (10, 53) of the 64 pixel face, inside the lit part of the bar,
  // so the bar grows with the part. The pixel below ends in 0x38, the fill of slot 24 for paused.
  EXPECT_EQ(face->Row(106)[20], 0xFF40FF40u);
  EXPECT_EQ(face->Row(20)[20], 0xFF112238u);
}

// --- The ink baseline ---

class Baseline : public RecordState {
 protected:
  TKRDrawDataCache& Cache() { return *ink.GetDrawDataCache(0); }
  // Pixel (x, y) of the layer takes `value`; the journal's mask marks it as changed.
  void Stroke(TRecObjData& journal, int32_t x, int32_t y, uint8_t value) {
    // The layer and the journal each index with their own width, as the two can differ once the
    // layer is resized. The mask exists only after a baseline was taken, so that has to come
    // first.
    Cache().InkPlane()[y * Cache().width + x] = value;
    journal.InkMask[y * journal.InkWidth + x] = 1;
  }
};

TEST_F(Baseline, RestoringPutsTheMaskedPixelsBackAndFreesTheBaseline) {
  Cache().InkPlane()[5] = 0xC1;
  j().SnapshotDrawLayer(board);
  ASSERT_EQ(j().InkWidth, 16);
  EXPECT_EQ(j().InkBase[5], 0xC1);
  Stroke(j(), 5, 0, 0xFF);
  Stroke(j(), 3, 2, 0xFE);
  // Changed in the layer but not marked in the mask: restoring must leave it, or ink from
  // elsewhere would be lost.
  Cache().InkPlane()[20] = 0xEE;  // not the journal's
  j().RestoreDrawLayer();
  EXPECT_EQ(Cache().InkPlane()[5], 0xC1);
  EXPECT_EQ(Cache().InkPlane()[2 * 16 + 3], 0);
  EXPECT_EQ(Cache().InkPlane()[20], 0xEE);
  EXPECT_TRUE(j().InkBase.empty());
  EXPECT_FALSE(whiteboard.invalidated.empty());
}

TEST_F(Baseline, NoneIsTakenWhileAnExportStepsOffline) {
  services.run.offline = true;
  j().SnapshotDrawLayer(board);
  EXPECT_TRUE(j().InkBase.empty());
}

TEST_F(Baseline, ALaterBaselineLearnsThePixelsAnEarlierOnePutsBack) {
  TObj* second = MakeRecording("Rec2");
  Cache().InkPlane()[5] = 0xC1;
  j().StartRecording(board);
  // The second baseline is taken after this stroke and so holds 0xFF, a value that belongs to the
  // first recording. When the first puts 0xC1 back it must correct the second's baseline too, or
  // the second would keep the stroke as original ink.
  Stroke(j(), 5, 0, 0xFF);  // recorded by the first, seen by the second's baseline
  J(second).StartRecording(board);
  EXPECT_EQ(J(second).InkBase[5], 0xFF);
  Stroke(J(second), 6, 0, 0xFE);
  j().RestoreDrawLayer();
  EXPECT_EQ(J(second).InkBase[5], 0xC1);
  // Set again right before the second restore, so the 0 expected at the end can come only from
  // that restore.
  Cache().InkPlane()[6] = 0xFE;
  J(second).RestoreDrawLayer();
  EXPECT_EQ(Cache().InkPlane()[5], 0xC1);
  EXPECT_EQ(Cache().InkPlane()[6], 0);
}

TEST_F(Baseline, AResizedLayerGetsItsPixelsBackAtItsNewSize) {
  std::fill_n(Cache().InkPlane(), 16 * 12, uint8_t{0xC0});
  j().SnapshotDrawLayer(board);
  Stroke(j(), 3, 2, 0xFF);
  // The board grows: its layer follows.
  board->width = 32;
  board->height = 24;
  Cache().Resize(32, 24);
  ASSERT_EQ(Cache().width, 32);
  j().RestoreDrawLayer();
  // At double size the masked pixel (3, 2) covers x 6 to 7 and y 4 to 5. The two checks are
  // opposite corners of that block, so a restore that filled a single pixel would fail.
  EXPECT_EQ(Cache().InkPlane()[4 * 32 + 6], 0xC0);
  EXPECT_EQ(Cache().InkPlane()[5 * 32 + 7], 0xC0);
}

// --- The hub's recorder step ---

TEST_F(RecordState, TheHubGivesPropertyChangesToItsRecordersButNotTheClocks) {
  j().StartRecording(board);
  // Both ways into the recorders are tried, the full notice and NotifyRecorders, each with one
  // code that is recorded and one, 27 or 28, that is held back.
  hub.NotifyPropertyChanged(*a, SysVarCode::X, nullptr, OldValue(), -1);
  hub.NotifyPropertyChanged(*a, static_cast<SysVarCode>(27), nullptr, OldValue(), -1);
  hub.NotifyRecorders(*a, static_cast<SysVarCode>(28));
  hub.NotifyRecorders(*a, SysVarCode::Y);
  ASSERT_EQ(j().EntryCount(), 2);
  // The low byte is the code; the mask removes the wait, which the first entry carries in its top
  // byte.
  EXPECT_EQ(j().EntryAt(0).code & 0xFF, 2);
  EXPECT_EQ(j().EntryAt(1).code & 0xFF, 3);
}

TEST_F(RecordState, AStoppedRecorderLeavesASlotTheNextNoticeSqueezesOut) {
  TObj* second = MakeRecording("Rec2");
  j().StartRecording(board);
  J(second).StartRecording(board);
  j().EndRecording();
  // Ending a recording nulls its slot and leaves the others where they are, so readers of
  // ActiveRecorders must expect null. The next notice closes the gap and still reaches the second
  // recorder.
  EXPECT_EQ(hub.ActiveRecorders, (std::vector<TObj*>{nullptr, second}));
  hub.NotifyPropertyChanged(*a, SysVarCode::X, nullptr, OldValue(), -1);
  EXPECT_EQ(hub.ActiveRecorders, std::vector<TObj*>{second});
  EXPECT_EQ(J(second).EntryCount(), 1);
}

TEST_F(RecordState, StoppingTheRecordersInsideAPartEndsOnlyThoseBelowIt) {
  TObj* inside = TObj::CreateChild(*a, "Inner", kindRecording, -1);
  inside->kindData = std::make_unique<TRecObjData>(*inside);
  j().StartRecording(board);
  J(inside).StartRecording(nullptr);
  // What counts is where the recorder sits, not what it records: "Rec" records the board that
  // contains A, but lies beside A and so keeps running.
  hub.StopRecordersInside(*a, "");
  EXPECT_FALSE(J(inside).Recording);
  EXPECT_TRUE(j().Recording);
  hub.StopRecordersInside(*board, "");
  EXPECT_FALSE(j().Recording);
}

TEST_F(RecordState, StopAllPlayersStopsThosePlayingBackToTheirStart) {
  EXPECT_FALSE(hub.StopAllPlayers());
  j().State = jsPlaying;
  j().Content = "x";
  // Needed for the stop, because Stop leaves a playing part alone without it. The part is also
  // added as a player by hand, since setting State does not tell the hub.
  rec->anim.autoZeroPage = 1;
  hub.AddPlayer(*rec);
  EXPECT_TRUE(hub.StopAllPlayers());
  EXPECT_EQ(j().State, jsStopped);
}

}  // namespace
}  // namespace quillory::recordstate_test
