// Card sets on a card page built here: a group part with answer cards, slots and flip cards, the board
// running in the engine and stepped by 10 ms ticks of the test clock.
#include "run/Carddata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Random.h"
#include "core/tests/Containertest.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "script/Compiler.h"
#include "script/Scriptservices.h"
#include "script/tests/Scripttree.h"

namespace quillory::carddata_test {
namespace {

using testing::ScriptTree;
using testing::TempDir;

// Slack for values worked out step by step; places where a move must end are compared exactly
// instead.
constexpr double kTol = 1e-9;

// Two full sine swings of height 0.1 over a progress of 0 to 100. Progress 12 gives sin(0.48 pi) *
// 0.1, about 0.0998, while 0, 25, 50 and 100 all give zero within rounding.
double Wobble(int p) { return std::sin(p * 4 * std::numbers::pi / 100) * 0.1; }

// A running board with the group part "G"; cards and slots are added by the tests.
class Cards : public ::testing::Test {
 protected:
  // The fixed seed makes the shuffles and draws of a test repeat from run to run, whichever tests
  // ran before it.
  void SetUp() override {
    group = TObj::CreateChild(*tree.root, "G", kindControl, -1);
    group->width = group->height = 1000;
    SeedRand15(1);
  }
  // A test may end without having started the board, so the run is stopped only when it is active.
  // This happens while the engine and the tree still exist.
  void TearDown() override {
    if (engine.runActive) engine.StopRun(true, true);
  }

  // Sets the part's pose and its keyframe on the current page.
  static void Place(TObj& part, double x, double y) {
    // The fields come first because the Store calls are given no value: they write what the part
    // holds at that moment.
    part.x = x;
    part.y = y;
    part.StoreX(false, nullptr);
    part.StoreY(false, nullptr);
  }
  static void Pose(TObj& part, double scale, double angle) {
    part.scaleX = part.scaleY = scale;
    part.angle = angle;
    part.StoreScaleX(false, nullptr);
    part.StoreScaleY(false, nullptr);
    part.StoreAngle(false, nullptr);
  }
  // A 20 x 20 answer card of `answer` at (x, y).
  TObj& Card(const std::string& name, const std::string& answer, double x, double y) {
    TObj& c = *TObj::CreateChild(*group, name, kindControl, -1);
    c.width = c.height = 20;
    // The text behind the prefix is the answer, matched against a slot's name: "BoxAnser_S1"
    // belongs on S1.
    c.text = "BoxAnser_" + answer;
    Place(c, x, y);
    return c;
  }
  // A 30 x 30 slot with an empty page 0 and a filled page 1; its name is its text.
  TObj& Slot(const std::string& name, double x, double y) {
    TObj& s = *TObj::CreateChild(*group, name, kindControl, -1);
    s.width = s.height = 30;
    s.text = name;
    // The tests read a slot's state from pagePos: 0 while no fitting card lies on it, 1 once one
    // does.
    s.InsertPage(1, "", -1);
    Place(s, x, y);
    return s;
  }
  // Two cards far from their two slots, the board running.
  void TwoCards() {
    // Positions are centres. The cards span -110 to -90 in y and the slots -15 to 15, so no card
    // touches a slot until a test places it there.
    s1 = &Slot("S1", 100, 0);
    s2 = &Slot("S2", 200, 0);
    c1 = &Card("C1", "S1", 0, -100);
    c2 = &Card("C2", "S2", 50, -100);
  }
  // Starts the run; the first tick only takes the time.
  void Start() {
    engine.StartRun(tree.root.get());
    Tick();
  }
  void Tick() {
    // The clock has to move before the timer call; otherwise the engine would see no time pass and
    // make no step.
    tree.clock.Advance(10);
    engine.SimMainLoopTimerTimer();
  }
  // `n` run steps of 10 ms ticks.
  void Steps(int n) {
    // The step counter is checked against the tick count, so progress figures in the tests can be
    // read as steps. A failed ASSERT leaves only this helper, and the calling test goes on.
    const uint32_t target = engine.stepCounter + static_cast<uint32_t>(n);
    for (int i = 0; i < n; ++i) Tick();
    ASSERT_EQ(engine.stepCounter, target);
  }
  void Command(const std::string& text, TObj* caller = nullptr) { engine.CardCommand(*group, text, caller); }
  // "show" and the step that records the home layout.
  void Show() {
    // The command itself only sets ShowPending; the layout is taken in the following step. A test
    // that needs HomeLayout therefore cannot do with the command alone.
    Command("show");
    Steps(1);
  }
  // An ASSERT cannot be used in a function that returns a reference. With an empty list, at(0)
  // throws instead of reading past the end.
  TCardData& Set() {
    EXPECT_EQ(engine.cardSets.size(), 1u);
    return *engine.cardSets.at(0);
  }
  // The home rows as "card:x,y".
  std::vector<std::string> Rows() {
    // Poses are held in hundredths, so a card at 50,-100 reads "C2:5000,-10000". A set without a
    // layout gives an empty list.
    std::vector<std::string> out;
    if (Set().HomeLayout)
      for (const CardHomeRow& r : *Set().HomeLayout)
        out.push_back(r.card + ":" + std::to_string(r.pose.x) + "," + std::to_string(r.pose.y));
    return out;
  }

  // The order of these members matters: they are destroyed in reverse, so each service slot goes
  // before the object it points to, and the engine goes before the tree whose parts it runs.
  ScriptTree tree;
  ScriptLanguageServices language;
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&language};
  TSimMainF engine;
  platform::ScopedService<RunSlot, RunServices> runSlot{&engine};
  TObj* group = nullptr;
  TObj *s1 = nullptr, *s2 = nullptr, *c1 = nullptr, *c2 = nullptr;
};

// --- Numbers ---

TEST(CardNumbers, HundredthsCutTowardZeroAndSaturate) {
  // The value times 100 loses its fraction toward zero: -7.891 gives -789, where rounding down
  // would give -790. Results outside int32 stop at its limits, and NaN becomes 0.
  const struct {
    double value;
    int32_t hundredths;
  } cases[] = {
      {12.349, 1234},
      {-7.891, -789},
      {0.009, 0},
      {1e12, std::numeric_limits<int32_t>::max()},
      {-1e12, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TCardData::Hundredths(c.value), c.hundredths) << c.value;
}

TEST(CardNumbers, StepNumberReadsBlanksSignAndLeadingDigits) {
  // Reading stops at the first character that is no digit, so "+7x9" is 7. Text without leading
  // digits is 0, and numbers too large for int32 stop at its limits.
  const struct {
    const char* text;
    int32_t n;
  } cases[] = {{"30", 30},
               {"  -20", -20},
               {"+7x9", 7},
               {"", 0},
               {"abc", 0},
               {"99999999999999", std::numeric_limits<int32_t>::max()},
               {"-99999999999999", std::numeric_limits<int32_t>::min()}};
  for (const auto& c : cases) EXPECT_EQ(TCardData::StepNumber(c.text), c.n) << c.text;
}

// --- Commands and the home layout ---

TEST_F(Cards, ShowInAnyCaseRecordsTheHomeLayoutAtTheNextStep) {
  TwoCards();
  Pose(*c1, 1.5, 0.123456);
  Place(*c1, 12.349, -7.891);
  Start();
  for (const char* word : {"show", "SHOW", "sHoW"}) {
    SCOPED_TRACE(word);
    // Drops the layout of the previous word, so each spelling has to record its own rows instead
    // of passing on old ones.
    engine.ClearCardCaches();
    Command(word);
    EXPECT_TRUE(Set().ShowPending);
    EXPECT_FALSE(Set().HomeLayout);
    Steps(1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"C1:1234,-789", "C2:5000,-10000"}));
    const CardHomeRow& row = Set().HomeLayout->front();
    EXPECT_EQ(row.answer, "S1");
    EXPECT_EQ(row.pose.scaleX, 150);
    EXPECT_EQ(row.pose.scaleY, 150);
    // The angle is cut to hundredths as well: 0.123456 becomes 12.
    EXPECT_EQ(row.pose.angle, 12);
  }
}

TEST_F(Cards, AScriptGivesCommandsThroughSetCard) {
  TwoCards();
  // The script belongs to B but addresses G, so the command reaches the set of G. Running it
  // leaves ShowPending set, and the rows appear one step later.
  TObj& button = tree.Part("B", "@G@Set(\"card\", \"SHOW\");");
  Start();
  tree.Run(button);
  EXPECT_TRUE(Set().ShowPending);
  Steps(1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C1:0,-10000", "C2:5000,-10000"}));
}

TEST_F(Cards, UnknownWordsOnlyRefreshTheSlots) {
  TwoCards();
  Start();
  Show();
  // "MOVE2" and "show2" begin like known commands but must not act as such. The slot page follows
  // the card right after the command, with no step in between.
  for (const char* word : {"bogus", "", "MOVE2", "show2"}) {
    SCOPED_TRACE(word);
    Place(*c1, 100, 0);
    Command(word);
    EXPECT_EQ(s1->pagePos, 1);
    EXPECT_TRUE(Set().MoveList.empty());
    EXPECT_FALSE(Set().ShowPending);
    Place(*c1, 0, -100);
    Command(word);
    EXPECT_EQ(s1->pagePos, 0);
  }
  Steps(1);
  EXPECT_EQ(engine.cardSets.size(), 1u);
}

// If a solved layout became home, "move1" would have nowhere to bring the cards back to. Hence a
// show records anew only while some card is wrong.
TEST_F(Cards, ShowKeepsASolvedLayoutAndRecordsAnyOtherAnew) {
  TwoCards();
  Start();
  Show();
  const std::vector<std::string> home{"C1:0,-10000", "C2:5000,-10000"};
  ASSERT_EQ(Rows(), home);
  // Solved: the cards on their slots never become home.
  Place(*c1, 100, 0);
  Place(*c2, 200, 0);
  Show();
  EXPECT_EQ(Rows(), home);
  // One card wrong: the layout is taken from where the cards lie.
  Place(*c2, 150, -50);
  Show();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C1:10000,0", "C2:15000,-5000"}));
}

TEST_F(Cards, ASaveMakesTheNextShowRecordAnew) {
  TwoCards();
  Start();
  Show();
  Place(*c1, 100, 0);
  Place(*c2, 200, 0);
  TempDir dir;
  // The cards are solved here, and a plain show would keep the old home. The new rows can appear
  // only because the save dropped the layout.
  ASSERT_EQ(tree.root->SaveDocument(dir / "cards.krb", false, -1), DocSaveResult::Saved);
  EXPECT_FALSE(Set().HomeLayout);
  Show();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C1:10000,0", "C2:20000,0"}));
}

TEST_F(Cards, ShowOnAnotherPageForgetsTheLayout) {
  TwoCards();
  group->InsertPage(1, "", -1);
  Start();
  Show();
  Place(*c1, 100, 0);
  Place(*c2, 200, 0);
  // Gives the parts the same placement on page 1, so the new rows hold known positions. The cards
  // are solved, so it is the change of page that makes the show record again.
  for (TObj* p : {s1, s2, c1, c2}) p->PlaceOnAllPages();
  group->GoToPagePos(nullptr, -1, 1);
  ASSERT_EQ(group->pageIndex, 1);
  Show();
  EXPECT_EQ(Set().Page, 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C1:10000,0", "C2:20000,0"}));
}

// --- Slots ---

TEST_F(Cards, SlotPagesShowTheirOwnCardOrWithStepanimTheWholeExercise) {
  TwoCards();
  TObj& s3 = Slot("S3", 300, 0);
  // This turns S3 into an indicator: its page follows all the slots together. In the swapped row
  // it shows page 0 although its own card lies on it.
  s3.anim.stepAnim = 1;
  TObj& c3 = Card("C3", "S3", 100, -100);
  Start();
  Show();
  struct At {
    double x, y;
  };
  const At away1{0, -100}, away2{50, -100}, away3{100, -100}, on1{100, 0}, on2{200, 0}, on3{300, 0};
  const struct {
    At c1, c2, c3;
    double s1, s2, s3;
  } cases[] = {
      {on1, away2, away3, 1, 0, 0},   {on1, on2, away3, 1, 1, 0},
      {on1, on2, on3, 1, 1, 1},  // every slot filled: the indicator shows
      {on2, on1, on3, 0, 0, 0},  // swapped: neither matches, the indicator is off
      {away1, away2, away3, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Place(*c1, c.c1.x, c.c1.y);
    Place(*c2, c.c2.x, c.c2.y);
    Place(c3, c.c3.x, c.c3.y);
    Command("refresh");
    EXPECT_EQ(s1->pagePos, c.s1) << i;
    EXPECT_EQ(s2->pagePos, c.s2) << i;
    EXPECT_EQ(s3.pagePos, c.s3) << i;
  }
}

TEST_F(Cards, TheLargestOverlapPicksTheSlotAndTheEarliestWinsATie) {
  TwoCards();
  Start();
  Show();
  // The slots span 85..115 and 185..215.
  const struct {
    double x;
    int32_t width;
    TObj** slot;
  } cases[] = {{120, 20, &s1}, {180, 20, &s2}, {150, 120, &s1}, {160, 120, &s2}, {150, 20, nullptr}};
  // At 120, width 20, the card covers 110 to 130 and shares 5 with S1. At 150, width 120, it
  // covers 90 to 210 and shares 30 less 5 with both slots, a tie that goes to S1. At 160 it shares
  // 15 with S1 and 30 with S2. At 150, width 20, it lies between the slots.
  for (const auto& c : cases) {
    c1->width = c.width;
    Place(*c1, c.x, 0);
    Command("refresh");
    EXPECT_EQ(Set().FindSlotUnder(*c1, -1), c.slot ? *c.slot : nullptr) << c.x << " " << c.width;
  }
}

struct GroupCase {
  const char* name;
  const char* c1Script;
  const char* c2Script;
  int32_t wrong;  // C1 on S2 and C2 on S1
};

class GroupMatching : public Cards, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupMatching, CardsOfOneGroupTakeEachOthersSlots) {
  TwoCards();
  c1->scriptData.script = GetParam().c1Script;
  c2->scriptData.script = GetParam().c2Script;
  // Running the scripts gives the cards their Group values before the set looks them up. A script
  // that failed to compile would look like a card without a group, hence the check.
  tree.Run(*c1);
  tree.Run(*c2);
  ASSERT_FALSE(TheCompileState().compileError);
  Start();
  Show();
  Place(*c1, 200, 0);
  Place(*c2, 100, 0);
  EXPECT_EQ(Set().CountWrong(), GetParam().wrong);
  Command("refresh");
  // Each right card fills one slot and each wrong one leaves a slot empty, so the two page numbers
  // add up to 2 less the wrong cards.
  EXPECT_EQ(s1->pagePos + s2->pagePos, 2 - GetParam().wrong);
}

// In "cut", C1 searches with 1 and finds C2's 1, so it counts as right. C2 searches with 1 but
// meets C1's uncut 1.5 and stays wrong, which makes one.
INSTANTIATE_TEST_SUITE_P(Cards, GroupMatching,
                         ::testing::Values(GroupCase{"same", "Group = 1;", "Group = 1;", 0},
                                           // 1.5 is cut to 1 for its own look-up only.
                                           GroupCase{"cut", "Group = 1.5;", "Group = 1;", 1},
                                           GroupCase{"other", "Group = 2;", "Group = 1;", 2},
                                           GroupCase{"lowercase name", "group = 1;", "group = 1;", 2},
                                           GroupCase{"none", "", "", 2}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest allows no blanks in test names.
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

// --- Moves ---

TEST_F(Cards, AMoveTakesOneHundredAndOneStepsAndEndsExactlyOnTarget) {
  TwoCards();
  Pose(*s1, 2, 0.5);
  Start();
  Show();
  Place(*c1, 90, 5);
  // C1 at 90 overlaps its own slot S1 and is drawn onto its centre. C2 lies off both slots and
  // gets no move, so the list holds one entry.
  Command("move0,0");
  ASSERT_EQ(Set().MoveList.size(), 1u);
  const struct {
    int steps;
    double x, y, scale, angle;
  } cases[] = {{1, 90, 5, 1, 0}, {50, 95, 2.5, 1.5, 0.25}, {50, 100, 0, 2, 0.5}};
  // The step counts add up to 1, 51 and 101. The first step runs at progress 0 and leaves the card
  // at its start; at progress 50, x is 90 + 10 * 50 / 100 = 95; progress 100 lands on the slot's
  // pose, scale and angle included.
  for (const auto& c : cases) {
    Steps(c.steps);
    EXPECT_NEAR(c1->x, c.x, kTol) << c.steps;
    EXPECT_NEAR(c1->y, c.y, kTol);
    EXPECT_NEAR(c1->scaleX, c.scale, kTol);
    EXPECT_NEAR(c1->scaleY, c.scale, kTol);
    EXPECT_NEAR(c1->angle, c.angle, kTol);
  }
  EXPECT_EQ(c1->x, 100.0);
  EXPECT_EQ(c1->y, 0.0);
  EXPECT_TRUE(Set().MoveList.empty());
  // The end of the last move refreshed the slots.
  EXPECT_EQ(s1->pagePos, 1);
  EXPECT_EQ(c2->x, 50);
}

TEST_F(Cards, AnswerMovesEveryCardToItsSlotAndMove1BringsThemHome) {
  TwoCards();
  Start();
  Show();
  Command("ANSER");
  EXPECT_EQ(Set().MoveList.size(), 2u);
  Steps(101);
  EXPECT_EQ(std::make_pair(c1->x, c1->y), std::make_pair(100.0, 0.0));
  EXPECT_EQ(std::make_pair(c2->x, c2->y), std::make_pair(200.0, 0.0));
  EXPECT_EQ(s1->pagePos + s2->pagePos, 2);
  Command("Move1");
  Steps(101);
  EXPECT_EQ(std::make_pair(c1->x, c1->y), std::make_pair(0.0, -100.0));
  EXPECT_EQ(std::make_pair(c2->x, c2->y), std::make_pair(50.0, -100.0));
  EXPECT_EQ(s1->pagePos + s2->pagePos, 0);
  // Already home: nothing to move.
  Command("move1");
  EXPECT_TRUE(Set().MoveList.empty());
}

TEST_F(Cards, ADroppedCardOnAWrongSlotGoesHomeAndOffAnySlotStays) {
  TwoCards();
  Start();
  Show();
  Place(*c1, 195, 0);  // over S2
  Place(*c2, 400, 400);
  // Clearing a held DragPart through SetDragPart is what makes it a drop. C1 covers 185 to 205,
  // inside S2, so it is wrong and goes home.
  engine.mousePointer.DragPart = c1;
  engine.SetDragPart(nullptr, nullptr);  // the drop
  ASSERT_EQ(Set().MoveList.size(), 1u);
  Steps(101);
  EXPECT_EQ(std::make_pair(c1->x, c1->y), std::make_pair(0.0, -100.0));
  EXPECT_EQ(std::make_pair(c2->x, c2->y), std::make_pair(400.0, 400.0));
}

TEST_F(Cards, TheMoveThatCompletesTheExerciseMakesEveryCardWobble) {
  TwoCards();
  Start();
  Show();
  Place(*c2, 200, 0);
  Place(*c1, 105, 0);
  Command("move0,0");
  ASSERT_EQ(Set().MoveList.size(), 1u);
  int done = 0;
  // These are totals since the command, and `done` turns them into increments. The first step has
  // progress 0, hence step - 1 in the wobble.
  for (int step : {1, 13, 26, 51, 101}) {
    Steps(step - done);
    done = step;
    const double w = Wobble(step - 1);
    EXPECT_NEAR(c1->angle, w, kTol) << step;
    EXPECT_NEAR(c2->angle, w, kTol) << step;
  }
  // At progress 100 the sine of 4 pi is not exactly zero in floating point, so a tiny rest is
  // allowed.
  EXPECT_NEAR(c2->angle, 0, 1e-12);
  EXPECT_EQ(c1->x, 100.0);
  EXPECT_TRUE(Set().MoveList.empty());
}

TEST_F(Cards, TheGrabbedCardIsLeftAlone) {
  TwoCards();
  Start();
  Show();
  Command("anser");
  // C1 is grabbed after its move was already entered, so this checks the steps of a move and not
  // the command that starts it.
  engine.mousePointer.DragPart = c1;
  Steps(101);
  EXPECT_EQ(std::make_pair(c1->x, c1->y), std::make_pair(0.0, -100.0));
  EXPECT_EQ(std::make_pair(c2->x, c2->y), std::make_pair(200.0, 0.0));
  // The field is cleared directly, not through SetDragPart, so no drop is handled at the end of
  // the test.
  engine.mousePointer.DragPart = nullptr;
}

// --- Shuffles ---

class Shuffles : public Cards {
 protected:
  void FourCards() {
    for (int i = 0; i < 4; ++i)
      cards.push_back(&Card("K" + std::to_string(i), "A" + std::to_string(i), i * 40, 0));
    Start();
    // A place is the pair of x and stacking index. Comparing both shows that a card takes over the
    // other's depth along with its position.
    for (TObj* c : cards) before[c] = {c->x, c->GetZIndex(-1)};
  }
  // Every card stands where another stood, with that card's stacking place.
  void ExpectDeranged() {
    std::set<std::pair<double, int32_t>> taken;
    for (TObj* c : cards) {
      const std::pair<double, int32_t> now{c->x, c->GetZIndex(-1)};
      EXPECT_NE(now, before[c]) << c->name;
      EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const auto& b) { return b.second == now; }))
          << c->name << " at " << now.first << " z " << now.second;
      taken.insert(now);
    }
    // As many different places as cards means no two cards ended on the same one.
    EXPECT_EQ(taken.size(), cards.size());
  }
  std::vector<TObj*> cards;
  std::map<TObj*, std::pair<double, int32_t>> before;
};

TEST_F(Shuffles, EachCardGoesToAnothersPlace) {
  FourCards();
  for (uint32_t seed : {1u, 7u, 12345u, 99u}) {
    SCOPED_TRACE(seed);
    SeedRand15(seed);
    Command("Shuffle");
    Steps(101);
    ExpectDeranged();
    // The next seed shuffles from the layout just reached, so that layout becomes the one to
    // compare with.
    for (TObj* c : cards) before[c] = {c->x, c->GetZIndex(-1)};
  }
}

TEST_F(Shuffles, ASecondShuffleMidMoveSendsCardsWhereTheOthersWereHeading) {
  FourCards();
  Command("shuffle");
  // Stops halfway: a card going from 0 to 120 is at 58.8 after 50 steps. Were the second shuffle
  // to take present positions as places, such values would turn up in the final set.
  Steps(50);
  Command("shuffle");
  Steps(101);
  // Only the set of places is compared. Two shuffles in a row may bring a card back to where it
  // began, so ExpectDeranged would not hold here.
  std::set<double> places, was;
  for (TObj* c : cards) places.insert(c->x);
  for (const auto& b : before) was.insert(b.second.first);
  EXPECT_EQ(places, was);
}

TEST_F(Cards, AShuffleOfFewerThanTwoCardsMovesNothing) {
  TObj& only = Card("K", "A", 10, 0);
  Start();
  Command("shuffle");
  EXPECT_TRUE(Set().MoveList.empty());
  Steps(101);
  EXPECT_EQ(only.x, 10);
}

TEST_F(Cards, WithoutAnswerCardsTheDraggablePartsShuffleButNoTable) {
  TObj& a = *TObj::CreateChild(*group, "A", kindControl, -1);
  TObj& b = *TObj::CreateChild(*group, "B", kindControl, -1);
  TObj& fixed = *TObj::CreateChild(*group, "F", kindControl, -1);
  // Without drag flags F takes no part in the shuffle. That leaves two parts, and since each must
  // go to another's place, a swap is the one possible outcome for any seed.
  fixed.anim.dragFlags = 0;
  Place(a, 10, 0);
  Place(b, 50, 0);
  Place(fixed, 90, 0);
  Start();
  Command("shuffle");
  Steps(101);
  EXPECT_EQ(a.x, 50);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(fixed.x, 90);
}

// --- Flip cards ---

struct FlipCase {
  const char* command;
  int onPageZero;  // of three flip cards
};

class FlipShares : public Cards, public ::testing::WithParamInterface<FlipCase> {
 protected:
  void ThreeFlipCards() {
    for (int i = 0; i < 3; ++i) {
      TObj& f = *TObj::CreateChild(*group, "F" + std::to_string(i), kindControl, -1);
      f.InsertPage(1, "", -1);
      f.anim.autoZeroPage = 1;
      f.anim.mouseModes = 1;
      flips.push_back(&f);
    }
    // A click-through part of two pages that does not turn by itself is no flip card.
    other = TObj::CreateChild(*group, "O", kindControl, -1);
    other->InsertPage(1, "", -1);
    other->anim.autoZeroPage = 1;
    // Apart from the bit 0x10 this part is set up like the flip cards, so that bit alone keeps it
    // out of the draw.
    other->anim.mouseModes = 0x11;
  }
  // One digit for each card, so "010" means that the second card shows page 1. This works for
  // single-digit pages.
  std::string Pages() {
    std::string s;
    for (TObj* f : flips) s += std::to_string(static_cast<int>(f->pagePos));
    return s;
  }
  std::vector<TObj*> flips;
  TObj* other = nullptr;
};

TEST_P(FlipShares, TurnTheShareToPageZeroAndTheRestToPageOne) {
  ThreeFlipCards();
  Start();
  // The flip cards start on page 0, so those outside the share must really turn. The other part
  // starts on page 1, where being drawn to page 0 would show.
  for (TObj* f : flips) f->GoToPagePos(nullptr, -1, 0.0);
  other->GoToPagePos(nullptr, -1, 1);
  Command(GetParam().command);
  const std::string pages = Pages();
  EXPECT_EQ(std::count(pages.begin(), pages.end(), '0'), GetParam().onPageZero) << pages;
  EXPECT_EQ(std::count(pages.begin(), pages.end(), '1'), 3 - GetParam().onPageZero) << pages;
  EXPECT_EQ(other->pagePos, 1);
  // The same seed draws the same cards.
  SeedRand15(77);
  // The set is already marked finished here but not yet freed, and still carries out further
  // commands until the next step.
  Command(GetParam().command);
  const std::string first = Pages();
  SeedRand15(77);
  Command(GetParam().command);
  EXPECT_EQ(Pages(), first);
  // "step" ends the set at the next run step.
  EXPECT_TRUE(Set().Finished);
  Steps(1);
  EXPECT_TRUE(engine.cardSets.empty());
}

// The number is a percentage of the three cards: 30 gives 0.9 and turns one, 50 gives 1.5 and
// turns two. Negative numbers count as 0, and those above 100 as all cards, including the one that
// overflows int32.
INSTANTIATE_TEST_SUITE_P(Cards, FlipShares,
                         ::testing::Values(FlipCase{"step50", 2}, FlipCase{"STEP30", 1}, FlipCase{"step", 0},
                                           FlipCase{"step150", 3}, FlipCase{"step100", 3},
                                           FlipCase{"step -40", 0}, FlipCase{"Step 99999999999", 3}),
                         [](const auto& info) {
                           std::string n;
                           for (char c : std::string(info.param.command))
                             if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                           // Test names must be unique as well as alphanumeric. "step -40" becomes
                           // "step40", so a case "step40" added later would clash with it.
                           return n;
                         });

// --- Commands from the scripts that moves set off ---

struct ScriptedCase {
  const char* command;
  bool freed;  // the command ends the set ("hide" from a card counts only that card)
};

class ScriptedCommands : public Cards, public ::testing::WithParamInterface<ScriptedCase> {};

// C2 gives the command each time its x changes, in the middle of the step that moves it.
TEST_P(ScriptedCommands, LeaveTheSetSound) {
  TwoCards();
  // Reading @x ties the command to the card's position, so the script runs again whenever x
  // changes. The factor 0 keeps the value of x out of the result.
  c2->scriptData.script =
      std::string("@@Set(\"card\", \"") + GetParam().command + "\" !! SubString(\"\", 0, @x * 0));";
  Start();
  Show();
  // The compile state is shared, so an error left from earlier would otherwise fail the check
  // below.
  TheCompileState().compileError = false;
  CompilePart(*c2, false);
  ASSERT_FALSE(TheCompileState().compileError);
  Command("anser");
  // A command may restart moves or free the set, so the loop has a fixed limit, longer than the
  // 101 steps of one move, and ends early once no set is left.
  for (int step = 0; step < 150 && !engine.cardSets.empty(); ++step) {
    Steps(1);
    for (const auto& set : engine.cardSets)
      for (const CardMove& m : set->MoveList) {
        EXPECT_TRUE(m.part == c1 || m.part == c2);
        // Only the low 16 bits are the step count; the upper bits are masked off before comparing.
        EXPECT_LE(m.progress & 0xFFFF, 101);
      }
  }
  EXPECT_EQ(engine.cardSets.empty(), GetParam().freed);
}

INSTANTIATE_TEST_SUITE_P(Cards, ScriptedCommands,
                         ::testing::Values(ScriptedCase{"shuffle", false}, ScriptedCase{"hide", false},
                                           ScriptedCase{"move1", false}, ScriptedCase{"anser", false},
                                           ScriptedCase{"move0,0", false}, ScriptedCase{"step50", true},
                                           ScriptedCase{"show", false}),
                         [](const auto& info) {
                           std::string n;
                           for (char c : std::string(info.param.command))
                             if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                           return n;
                         });

// --- Hide and freeing ---

TEST_F(Cards, HideFromACardsScriptPutsOnlyThatCardsKeyframeHome) {
  TwoCards();
  Start();
  Show();
  Place(*c1, 100, 0);
  Place(*c2, 200, 0);
  Command("hide", c1);
  // The keyframe of page 0 is read, not the live x: hide has to put back what the page stores.
  EXPECT_EQ(c1->GetPlacement(0)->x, 0);
  EXPECT_EQ(c1->GetPlacement(0)->y, -100);
  EXPECT_EQ(c2->GetPlacement(0)->x, 200);
  EXPECT_FALSE(Set().Finished);
  Steps(1);
  EXPECT_EQ(engine.cardSets.size(), 1u);
  Command("HIDE");
  EXPECT_EQ(c2->GetPlacement(0)->x, 50);
  EXPECT_TRUE(Set().Finished);
}

TEST_F(Cards, HideAfterThePageChangedPutsEveryCardHomeOnTheSetsPage) {
  TwoCards();
  group->InsertPage(1, "", -1);
  Start();
  Show();
  Place(*c1, 100, 0);
  Place(*c2, 200, 0);
  group->GoToPagePos(nullptr, -1, 1);
  ASSERT_EQ(group->pageIndex, 1);
  // The card's own script no longer counts: the set's page is not shown.
  Command("hide", c1);
  EXPECT_EQ(c1->GetPlacement(0)->x, 0);
  EXPECT_EQ(c2->GetPlacement(0)->x, 50);
  EXPECT_EQ(c2->GetPlacement(0)->y, -100);
  EXPECT_EQ(Set().Page, -1);
  EXPECT_TRUE(Set().Finished);
  Steps(1);
  EXPECT_TRUE(engine.cardSets.empty());
}

TEST_F(Cards, HideAndStepFreeTheSetAtTheNextStep) {
  TwoCards();
  Start();
  for (const char* word : {"hide", "step"}) {
    SCOPED_TRACE(word);
    Show();
    Command(word);
    // Both words only mark the set as finished. It stays in the list until the next step, and the
    // Show of the second round then makes a new one.
    EXPECT_EQ(engine.cardSets.size(), 1u);
    Steps(1);
    EXPECT_TRUE(engine.cardSets.empty());
  }
}

TEST_F(Cards, ASetWhoseGroupPartLeftTheRunningBoardIsFreed) {
  TwoCards();
  auto elsewhere = TObj::CreateRoot("Other", kindControl);
  TObj& outside = *TObj::CreateChild(*elsewhere, "X", kindControl, -1);
  Start();
  // The command does make a set for a part outside the running board, but the set takes no show,
  // and the next step removes it.
  engine.CardCommand(outside, "show", nullptr);
  ASSERT_EQ(engine.cardSets.size(), 1u);
  EXPECT_FALSE(engine.cardSets[0]->ShowPending);  // not driven outside the running board
  Steps(1);
  EXPECT_TRUE(engine.cardSets.empty());
  // The group part leaves the running board mid-move; the engine deletes it after the step loop.
  Show();
  Command("anser");
  Steps(10);
  group->RemoveFromPage(-1, nullptr);
  Steps(1);
  EXPECT_TRUE(engine.cardSets.empty());
  // Further ticks after the group part is gone would bring out a pointer to it left in the engine.
  Steps(5);
}

TEST_F(Cards, DeletedCardsStopMovingAndTheOthersMoveOn) {
  TwoCards();
  Start();
  Show();
  Command("anser");
  Steps(30);
  TObj::Destroy(c1);
  // Together with the 30 steps before, this makes 101, so C2 has to arrive on time although C1 was
  // deleted midway.
  Steps(71);
  EXPECT_EQ(std::make_pair(c2->x, c2->y), std::make_pair(200.0, 0.0));
  EXPECT_TRUE(Set().MoveList.empty());
  Command("move1");
  Steps(40);
  // Deleting the group part removes its set at once, without waiting for a step, in the middle of
  // the moves home.
  TObj::Destroy(group);
  EXPECT_TRUE(engine.cardSets.empty());
  Steps(70);
}

TEST_F(Cards, NothingHappensInAnOfflineRun) {
  TwoCards();
  Start();
  Show();
  Command("anser");
  engine.BeginOfflineRun(*tree.root, 0);
  // S1 has no set yet, so an accepted command would add a second one; the count of 1 shows that it
  // was ignored.
  engine.CardCommand(*s1, "show", nullptr);
  EXPECT_EQ(engine.cardSets.size(), 1u);
  engine.AdvanceOfflineRun(2000);
  EXPECT_EQ(std::make_pair(c1->x, c1->y), std::make_pair(0.0, -100.0));
  engine.EndOfflineRun();
  // The full 101 steps are still needed afterwards: the offline run used up nothing of the waiting
  // move.
  Steps(101);
  EXPECT_EQ(std::make_pair(c1->x, c1->y), std::make_pair(100.0, 0.0));
}

// --- Slot labels ---

TEST_F(Cards, RestoredSlotLabelsStayOneStringConstant) {
  // Each name holds something that could break a quoted script string. The fourth would close the
  // string and run b=1 if its quotes were not escaped.
  const std::string ids[] = {"q\"uote", "back\\slash", "line\r\nbreak", "a\";b=1;\"c", "tab\tend"};
  std::vector<TObj*> slots;
  for (size_t i = 0; i < std::size(ids); ++i) {
    TObj& s = Slot("z" + std::to_string(i), 100.0 * i, 0);
    // With the text cleared, the show has to restore the label from the name and write it into the
    // script as its first line.
    group->children.Rename(s, ids[i]);  // a name as an older document may hold it
    s.text.clear();
    // Every other slot has a script of its own, which still runs after the label line.
    if (i % 2 == 0) s.scriptData.script = "n = 5;";
    slots.push_back(&s);
    Card("C" + std::to_string(i), ids[i], 100.0 * i, -100);
  }
  Start();
  Show();
  for (size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(i);
    TObj& s = *slots[i];
    ASSERT_EQ(s.name, ids[i]);
    EXPECT_EQ(s.text, ids[i]);
    EXPECT_TRUE(s.scriptData.script.starts_with("@t=\""));
    TheCompileState().compileError = false;
    // Running the script sets the text from the written constant, so an unchanged text proves that
    // the escaping reads back exactly.
    tree.Run(s);
    EXPECT_FALSE(TheCompileState().compileError) << s.scriptData.script;
    EXPECT_EQ(s.text, ids[i]);
    EXPECT_EQ(ScriptTree::Elements(s, "n"), i % 2 == 0 ? "5" : "?");
    // No element b may exist: that would mean part of the fourth name had run as code.
    EXPECT_EQ(ScriptTree::Value(s, "b"), nullptr);
  }
  // Labels in place: the next capture leaves the scripts alone.
  const std::string script = slots[0]->scriptData.script;
  // Drops the layout so the show captures again. An unchanged script means that no second label
  // line was put in front.
  engine.ClearCardCaches();
  Show();
  EXPECT_EQ(slots[0]->scriptData.script, script);
}

}  // namespace
}  // namespace quillory::carddata_test
