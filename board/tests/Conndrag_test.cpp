// Connector mechanics: parts following a dragged connector (translation, turning and stretching by
// direction class), turning about the pivot, automatic connection by overlapping circles, grabbing the
// ends of a two-ended part and the connector markers' pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/tests/Connectors.h"
#include "core/Img.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::conndrag_test {
namespace {

constexpr double kEps = 1e-9;

using testing::AddConn;

// Each test starts with a new board holding one part, line, at the origin with scale 1 and angle
// 0. World positions count y downwards while a part's own y counts upwards, so a part whose y is
// -100 has its centre at world y 100.
class Conndrag : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    line = TObj::CreateChild(*root, "Line", kindControl, -1);
  }
  // A line part with snap connectors of `kind` at (-50, 0) and (50, 0).
  void MakeLine(uint8_t kind) {
    // The part's list holds smart pointers, so these addresses stay good while more connectors are
    // added. Clearing the list leaves both dangling until MakeLine is called again.
    left = &AddConn(*line, -50, 0, kind);
    right = &AddConn(*line, 50, 0, kind);
  }
  // Declared ahead of root because members are destroyed in reverse order: the parts go first,
  // while the recorder still exists.
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* line;
  TConnector* left = nullptr;
  TConnector* right = nullptr;
};

TEST_F(Conndrag, PartOnOneSnapConnectorFollowsItsPartner) {
  TObj* hook = TObj::CreateChild(*root, "Hook", kindControl, -1);
  TConnector& k = AddConn(*line, 0, 0, ckSnap);
  TConnector& h = AddConn(*hook, 0, 0, ckPlain);
  k.ConnectTo(h, nullptr);
  hook->anim.runFlags = line->anim.runFlags = 0x10;  // shown: commits move the connectors along
  // The commit comes after the assignment, so the caller has to save the previous value, here 0,
  // and hand it over.
  const double old = hook->x;
  hook->x = 30;
  hook->CommitX(nullptr, &old);
  EXPECT_NEAR(line->x, 30, kEps);
  EXPECT_NEAR(line->y, 0, kEps);
  // A single snap end gives the part nothing to turn or stretch about, so it is only shifted.
  // Scale and angle are compared exactly because they must stay untouched.
  EXPECT_EQ(line->scaleX, 1);
  EXPECT_EQ(line->angle, 0);
  EXPECT_NEAR(k.worldX, 30, kEps);
}

struct StretchCase {
  uint8_t kind;
  double scaleX, angle, x, y;
};

// The right end goes from (50, 0) to (-50, 200), straight below the left end at (-50, 0). A ckSnap
// pair spans 200 instead of 100, so scaleX becomes 2, the angle -90 degrees, and the centre lands
// halfway at world (-50, 100), which is y = -100. A ckSnapFixed pair keeps its length of 100, so
// its centre ends 50 above the target, at world y 150.
TEST_F(Conndrag, TwoEndedPartTurnsAndStretchesAboutItsOtherEnd) {
  for (const StretchCase& c :
       {StretchCase{ckSnap, 2, -M_PI / 2, -50, -100}, StretchCase{ckSnapFixed, 1, -M_PI / 2, -50, -150}}) {
    // Both cases share one part, so the connectors and the placement left by the previous case are
    // reset first.
    line->connectors.clear();
    line->x = line->y = line->angle = 0;
    line->scaleX = line->scaleY = 1;
    MakeLine(c.kind);
    right->DragTo(-50, 200, nullptr);
    EXPECT_NEAR(line->scaleX, c.scaleX, kEps) << int(c.kind);
    EXPECT_NEAR(line->angle, c.angle, kEps) << int(c.kind);
    EXPECT_NEAR(line->x, c.x, kEps) << int(c.kind);
    EXPECT_NEAR(line->y, c.y, kEps) << int(c.kind);
    // The world positions are refreshed from the part's final placement, so the checks below test
    // the placement itself and not values cached during the drag.
    right->UpdateWorldPos();
    left->UpdateWorldPos();
    EXPECT_NEAR(right->worldX, -50, kEps);
    EXPECT_NEAR(right->worldY, 200, kEps);
    // Only the stretching kind holds the other end in place. With the fixed length the left end is
    // pulled along to (-50, 100).
    if (c.kind == ckSnap) {
      EXPECT_NEAR(left->worldX, -50, kEps);
      EXPECT_NEAR(left->worldY, 0, kEps);
    }
  }
}

// The ends lie above each other, so the stretch goes to the other axis: the span grows from 100 to
// 200 and scaleY becomes 2, with no turn.
TEST_F(Conndrag, VerticalPairStretchesScaleY) {
  TConnector& top = AddConn(*line, 0, -50, ckSnap);
  TConnector& bottom = AddConn(*line, 0, 50, ckSnap);
  bottom.DragTo(0, 150, nullptr);
  EXPECT_NEAR(line->scaleY, 2, kEps);
  EXPECT_NEAR(line->scaleX, 1, kEps);
  EXPECT_NEAR(line->angle, 0, kEps);
  top.UpdateWorldPos();
  EXPECT_NEAR(top.worldY, -50, kEps);
}

// Ends that differ in both x and y are fitted per axis. The horizontal span goes from 100 to 200,
// giving scaleX 2, while the vertical span stays 100, giving scaleY 1.
TEST_F(Conndrag, DiagonalPairChangesBothScalesNotTheAngle) {
  TConnector& pivot = AddConn(*line, -50, -50, ckSnap);
  TConnector& k = AddConn(*line, 50, 50, ckSnap);
  k.DragTo(150, 50, nullptr);
  EXPECT_NEAR(line->scaleX, 2, kEps);
  EXPECT_NEAR(line->scaleY, 1, kEps);
  EXPECT_EQ(line->angle, 0);
  k.UpdateWorldPos();
  pivot.UpdateWorldPos();
  EXPECT_NEAR(k.worldX, 150, kEps);
  EXPECT_NEAR(k.worldY, 50, kEps);
  EXPECT_NEAR(pivot.worldX, -50, kEps);
}

TEST_F(Conndrag, TargetsAlreadyReachedOrOnThePivotChangeNothing) {
  MakeLine(ckSnap);
  services.log.Clear();
  // The target is 0.05 from where the connector already is, which counts as reached.
  right->DragTo(50.05, 0, nullptr);
  // This target is about 0.7 from the left end, the pivot. Fitting the part to it would squeeze it
  // to almost no length, so the drag is ignored.
  right->DragTo(-50.5, 0.5, nullptr);
  EXPECT_EQ(line->x, 0);
  EXPECT_EQ(line->scaleX, 1);
  EXPECT_TRUE(services.log.Starting({"notice"}).empty());
  TConnector& plain = AddConn(*line, 0, 0, ckPlain);
  // A plain connector does not pull its own part, however far away the target is.
  plain.DragTo(300, 300, nullptr);
  EXPECT_EQ(line->x, 0);
}

// With both ends at (10, 10) the span is zero and no scale or angle can be derived from it. The
// part is shifted by the distance to the target instead, 40 - 10 = 30.
TEST_F(Conndrag, CoincidingConnectorsMoveThePartSoThePivotReachesTheTarget) {
  TConnector& pivot = AddConn(*line, 10, 10, ckSnap);
  TConnector& k = AddConn(*line, 10, 10, ckSnap);
  k.DragTo(40, 10, nullptr);
  EXPECT_NEAR(line->x, 30, kEps);
  pivot.UpdateWorldPos();
  EXPECT_NEAR(pivot.worldX, 40, kEps);
  EXPECT_EQ(line->scaleX, 1);
}

TEST_F(Conndrag, DragCommitsWithTheOldValuesAndTheSender) {
  MakeLine(ckSnap);
  TObj* sender = TObj::CreateChild(*root, "S", kindControl, -1);
  services.log.Clear();
  right->DragTo(-50, 200, sender);
  // The drag changes x, y, scaleX and angle, and each change gives one notice naming the sender S.
  // The field after the sender matches the values before the drag: 0 for x, y and angle, 1 for
  // scaleX. The order of the notices is checked too.
  EXPECT_EQ(services.log.Starting({"notice"}),
            (std::vector<std::string>{"notice:Line:2:S:0:-1", "notice:Line:3:S:0:-1", "notice:Line:6:S:1:-1",
                                      "notice:Line:5:S:0:-1"}));
}

TEST_F(Conndrag, RotatingKeepsThePivotAndReportsWhereTheConnectorGot) {
  MakeLine(ckSnap);
  line->scaleX = 1;
  // Both are passed by reference: they go in as the wanted point and come back as the point the
  // connector reached.
  double x = -50, y = 200;
  right->RotateTo(x, y, nullptr);
  left->UpdateWorldPos();
  EXPECT_NEAR(left->worldX, -50, kEps);
  EXPECT_NEAR(left->worldY, 0, kEps);
  EXPECT_NEAR(line->scaleX, 1, kEps);
  EXPECT_NEAR(line->angle, -M_PI / 2, kEps);
  EXPECT_NEAR(x, -50, kEps);  // the connector reached 100 along the direction, not the 200 asked
  EXPECT_NEAR(y, 100, kEps);
}

struct PartnerCase {
  const char* what;
  // This is the kind of the connector on the moved part; the follower's own ends are ckSnap in
  // every case.
  uint8_t driverKind;
  // With 2, the follower gets a second end at (0, 100) that can serve as a pivot.
  int32_t partnerSnaps;
  bool withDriver;
  bool moves;
};

TEST_F(Conndrag, ConnectedPartnersAreDraggedAsTheKindsAllow) {
  const PartnerCase cases[] = {
      {"plain drives a one-ended part", ckPlain, 1, true, true},
      {"plain with a driver leaves a two-ended part", ckPlain, 2, true, false},
      {"plain without a driver drags a two-ended part", ckPlain, 2, false, true},
      {"snap drives a two-ended part not linked back", ckSnap, 2, true, true},
      {"snap leaves a one-ended part", ckSnap, 1, true, false},
      {"receive-only drags nobody", ckReceive, 1, false, false},
  };
  for (const PartnerCase& c : cases) {
    auto doc = TObj::CreateRoot("Doc", kindControl);
    TObj* driver = TObj::CreateChild(*doc, "D", kindControl, -1);
    TObj* follower = TObj::CreateChild(*doc, "F", kindControl, -1);
    TConnector& k = AddConn(*driver, 0, 0, c.driverKind);
    TConnector& q = AddConn(*follower, 0, 0, ckSnap);
    if (c.partnerSnaps == 2) AddConn(*follower, 0, 100, ckSnap);
    // The links are set directly on both sides, because ConnectTo would also write notices and
    // might move parts before the drag under test.
    k.connections = {&q};
    q.connections = {&k};
    driver->x = 30;
    // DragConnected works from the connector's world position, so that is refreshed after the
    // driver was moved to x = 30.
    k.UpdateWorldPos();
    k.DragConnected(c.withDriver ? driver : nullptr);
    // A two-ended follower may turn or stretch as well as shift, so a change in either coordinate
    // counts as a move.
    EXPECT_EQ(follower->x != 0 || follower->y != 0, c.moves) << c.what;
  }
}

TEST_F(Conndrag, SnapLinkedBothWaysIsNotDraggedByItsDriver) {
  TObj* other = TObj::CreateChild(*root, "Other", kindControl, -1);
  MakeLine(ckSnap);
  TConnector& a = AddConn(*other, -50, 0, ckSnap);
  TConnector& b = AddConn(*other, 50, 0, ckSnap);
  a.connections = {left};
  left->connections = {&a};
  b.connections = {right};
  right->connections = {&b};
  // Both ends of line are joined to snap ends of the same part, which is what makes
  // AllSnapLinkedTo true and keeps DragConnected from pulling line. Cutting one of the two pairs
  // below is enough to make it false.
  EXPECT_TRUE(TConnector::AllSnapLinkedTo(*line, *other));
  other->x = 10;
  a.UpdateWorldPos();
  a.DragConnected(other);
  EXPECT_EQ(line->x, 0);
  b.connections.clear();
  right->connections.clear();
  EXPECT_FALSE(TConnector::AllSnapLinkedTo(*line, *other));
}

// --- Automatic connection ---

TEST_F(Conndrag, PlainConnectorsJoinOnlyPartsAbove) {
  TObj* below = TObj::CreateChild(*root, "Below", kindControl, -1);
  // Later children lie above earlier ones, so the new part has to be moved to the bottom to end up
  // under line.
  below->MoveInZOrder(-1, 0, nullptr);
  TObj* above = TObj::CreateChild(*root, "Above", kindControl, -1);
  TConnector& k = AddConn(*line, 0, 0, ckPlain);
  // This connector is nearer, 5 away against 15, and still loses because its part lies below. The
  // stacking order decides before the distance does.
  TConnector& under = AddConn(*below, 5, 0, ckSnap);
  TConnector& over = AddConn(*above, 15, 0, ckSnap);
  k.AutoConnect(nullptr);
  EXPECT_EQ(k.connections, std::vector<TConnector*>{&over});
  EXPECT_TRUE(under.connections.empty());
}

// Here k is the kind that looks for a partner and c the kind it finds; cAbove tells whether the
// part with c lies above.
struct AdmitCase {
  uint8_t k, c;
  bool cAbove;
  bool joins;
};

TEST_F(Conndrag, KindRulesOfAutomaticConnection) {
  const AdmitCase cases[] = {
      {ckPlain, ckSnap, true, true},    {ckPlain, ckSnap, false, false},    {ckPlain, ckPlain, true, false},
      {ckPlain, ckReceive, true, true}, {ckSnap, ckPlain, false, true},     {ckSnap, ckSnapFixed, true, true},
      {ckSnap, ckReceive, true, false}, {ckReceive, ckPlain, false, true},  {ckReceive, ckPlain, true, false},
      {ckRelay, ckSnap, false, false},  {ckSnapFixed, ckSnap, false, true},
  };
  for (const AdmitCase& c : cases) {
    auto doc = TObj::CreateRoot("Doc", kindControl);
    TObj* first = TObj::CreateChild(*doc, "A", kindControl, -1);
    TObj* second = TObj::CreateChild(*doc, "B", kindControl, -1);
    // The first child is the lower one, so the searching connector goes on it when c has to be
    // above.
    TObj* owner = c.cAbove ? first : second;
    TObj* other = c.cAbove ? second : first;
    TConnector& k = AddConn(*owner, 0, 0, c.k);
    // The offset (3, 4) is 5 away, well inside the two radii, so only kind and stacking order can
    // prevent a join.
    AddConn(*other, 3, 4, c.c);
    k.AutoConnect(nullptr);
    EXPECT_EQ(!k.connections.empty(), c.joins)
        << int(c.k) << "->" << int(c.c) << (c.cAbove ? " above" : " below");
  }
}

// At 15 the circles overlap by 5 and at 5 by 15, so the second connector wins although the first
// one is met earlier.
TEST_F(Conndrag, DeeperOverlapOfOneSiblingWins) {
  TObj* other = TObj::CreateChild(*root, "Other", kindControl, -1);
  TConnector& k = AddConn(*line, 0, 0, ckSnap);
  AddConn(*other, 15, 0, ckSnap);
  TConnector& nearer = AddConn(*other, 5, 0, ckSnap);
  AddConn(*other, 25, 0, ckSnap);  // 25 away: the circles (10 + 10) do not overlap
  k.AutoConnect(nullptr);
  EXPECT_EQ(k.connections, std::vector<TConnector*>{&nearer});
}

TEST_F(Conndrag, ConnectionsThatNoLongerOverlapAreCutBetweenShownParts) {
  TObj* other = TObj::CreateChild(*root, "Other", kindControl, -1);
  TConnector& k = AddConn(*line, 0, 0, ckSnap);
  TConnector& far = AddConn(*other, 100, 0, ckSnap);
  k.connections = {&far};
  far.connections = {&k};
  line->anim.runFlags = 0x10;
  // The connectors are 100 apart, so the link is due to be cut, but that needs both parts to be
  // shown.
  k.AutoConnect(nullptr);
  EXPECT_EQ(k.connections.size(), 1u);  // the other part is not shown
  other->anim.runFlags = 0x10;
  k.AutoConnect(nullptr);
  EXPECT_TRUE(k.connections.empty());
  EXPECT_TRUE(far.connections.empty());
}

// --- Grabbing ends ---

TEST_F(Conndrag, GrabbingAnEndWithin24Pixels) {
  MakeLine(ckSnap);
  // GetBoundsRect fills the transform that HitSnapConnector uses to place the ends in pixels.
  DrawTransform t;
  line->GetBoundsRect(root.get(), 1, 1, &t);
  struct Case {
    double x, y;
    int32_t expected, best;
  };
  for (const Case& c :
       {Case{50, 23, 1, 529}, Case{50, 24, -1, 1000}, Case{-50, 0, 0, 0}, Case{-40, 0, 0, 100}}) {
    // best is a squared distance that is passed in and updated. A click 23 below the right end
    // gives 529; 24 is already out of reach, which returns -1 and leaves best at 1000.
    int32_t best = 1000;
    EXPECT_EQ(line->HitSnapConnector(c.x, c.y, t, best), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(best, c.best);
  }
  int32_t best = 99;  // a nearer end found before on another part wins
  EXPECT_EQ(line->HitSnapConnector(50, 10, t, best), -1);
  best = 100;  // an equal distance goes to the later one
  EXPECT_EQ(line->HitSnapConnector(50, 10, t, best), 1);
  // A third snap end means the part is no longer two-ended, so even a click exactly on an end
  // finds nothing.
  AddConn(*line, 0, 0, ckSnapFixed);
  best = 1000;
  EXPECT_EQ(line->HitSnapConnector(50, 0, t, best), -1);
}

// --- Markers ---

TEST_F(Conndrag, MarkerPixelsByKind) {
  struct Pixel {
    int32_t x, y;
    uint32_t colour;
  };
  struct Case {
    uint8_t kind;
    std::vector<Pixel> pixels;
  };
  // Colours are ARGB. The red stroke tells the kinds apart by its direction, which is why the same
  // few points are sampled for several of them. Values such as 0x29FF0000 are rim pixels the ring
  // covers only in part.
  const Case cases[] = {
      {ckPlain,
       {{0, 0, 0xC0FF0000},
        {3, 3, 0xC0FF0000},
        {3, 0, 0x40FFFFFF},
        {3, -3, 0x40FFFFFF},
        {9, 2, 0x29FF0000},
        {10, 0, 0xC0FF0000},
        {10, 3, 0x6AFF0000},
        {10, 10, 0},
        {11, 0, 0}}},
      {ckSnap, {{3, 0, 0xC0FF0000}, {0, 3, 0x40FFFFFF}}},
      {ckReceive, {{3, -3, 0xC0FF0000}, {3, 3, 0x40FFFFFF}}},
      {ckSnapFixed, {{0, 3, 0xC0FF0000}, {3, 0, 0x40FFFFFF}}},
      {ckRelay, {{3, -3, 0xC0FF0000}, {9, 2, 0x40000000}, {0, 5, 0x40000000}}},
  };
  for (const Case& c : cases) {
    TConnector& k = AddConn(*line, 0, 0, c.kind);
    const TRect r = CenteredRect(41, 41);
    TImg image(41, 41);
    DrawTransform t;
    line->GetBoundsRect(root.get(), 1, 1, &t);
    // The radius of 10 reaches from -10 to 10 inclusive; right and bottom are exclusive, hence 11.
    EXPECT_EQ(k.DrawMark(&image, t, 1), (TRect{-10, -10, 11, 11}));
    for (const Pixel& p : c.pixels)
      EXPECT_EQ(image.GetPixel(p.x, p.y), p.colour) << int(c.kind) << " at " << p.x << "," << p.y;
    EXPECT_EQ(image.placeRect(), r);
    line->connectors.clear();
  }
}

TEST_F(Conndrag, MarkerCompositesOverWhatIsThereAndIsClippedToTheImage) {
  TConnector& k = AddConn(*line, 0, 0, ckPlain);
  line->x = 10;
  DrawTransform t;
  // The transform holds the placement at the time of this call, so it is fetched again whenever
  // line->x changes. At scale 2 the part's x of 10 becomes 20.
  line->GetBoundsRect(root.get(), 2, 2, &t);
  EXPECT_EQ(k.DrawMark(nullptr, t, 1.5), (TRect{5, -15, 36, 16}));  // radius 15 at (20, 0)
  TImg image(20, 20);
  image.Fill(0xFFFFFFFF);
  line->x = 0;
  line->GetBoundsRect(root.get(), 2, 2, &t);
  // The whole marker would cover -15 to 16, but the image only reaches from -10 to 10. Red with
  // alpha 0xC0 over white leaves 255 - 192 = 63, or 0x3F, in green and blue.
  EXPECT_EQ(line->DrawConnectorMark(&image, 0, t, 1.5), (TRect{-10, -10, 10, 10}));
  EXPECT_EQ(image.GetPixel(-8, -8), 0xFFFF3F3Fu);  // the diagonal, red over white
  EXPECT_EQ(image.GetPixel(5, 0), 0xFFFFFFFFu);    // the pale fill over white
  // The part has no connector 1, so nothing is drawn and the rectangle is empty.
  EXPECT_EQ(line->DrawConnectorMark(&image, 1, t, 1), TRect{});
}

}  // namespace
}  // namespace quillory::conndrag_test
