// Kind data, kind changes and sizes: the factory, changing a part's kind (content kept, children and
// streams dropped), the subtree walks, and the size operations that keep children, keyframes and
// connectors where they are seen.
#include <gtest/gtest.h>

#include <cmath>

#include "board/Connector.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::kinddata_test {
namespace {

using Calls = std::vector<std::string>;
constexpr double kEps = 1e-9;

// Kind data that notes what the board model asked of it.
struct NotingData : KindData {
  // The log is held by reference, so entries survive when a kind change destroys the data that
  // wrote them. In the initialiser the outer name is the member and the inner one the parameter.
  explicit NotingData(std::vector<std::string>& log) : log(log) {}
  std::vector<std::string>& log;
};

// One log serves the whole program, because the handlers capture nothing and need a fixed place to
// write to. It keeps its entries between tests, so ScopedKinds empties it.
std::vector<std::string>& KindLog() {
  static std::vector<std::string> log;
  return log;
}

// The cast is unchecked. It holds only for data made by NotingKind's create, so the kinds must be
// registered before the parts that use them are created.
NotingData& Noting(KindData& d) { return static_cast<NotingData&>(d); }

KindHandlers NotingKind() {
  KindHandlers h;
  h.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<NotingData>(KindLog()); };
  h.Resize = [](KindData& d, const TRect& r, TObj*) {
    Noting(d).log.push_back("resize:" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                            std::to_string(r.right) + "," + std::to_string(r.bottom));
  };
  h.Changed = [](KindData& d, TObj*, int32_t) { Noting(d).log.push_back("changed"); };
  // The entry holds the page, the size and the first pixel, which is enough to tell whether the
  // image handed over is the one the fake renderer drew.
  h.SetPageImage = [](KindData& d, int32_t page, const TImg& image, TObj*) {
    Noting(d).log.push_back("page-image:" + std::to_string(page) + ":" + std::to_string(image.width()) + "x" +
                            std::to_string(image.height()) + ":" + std::to_string(image.GetPixel(0, 0)));
  };
  h.KeepCurrentPageOnly = [](KindData& d) { Noting(d).log.push_back("keep-current-page"); };
  h.ReopenStreams = [](KindData& d) { Noting(d).log.push_back("reopen"); };
  h.StopSound = [](KindData& d) { Noting(d).log.push_back("stop-sound"); };
  h.StopRecording = [](KindData& d) { Noting(d).log.push_back("stop-recording"); };
  return h;
}

class ScopedKinds {
 public:
  // Each kind may be listed only once. A repeated kind would save the noting handlers as its old
  // ones, and the destructor, restoring in list order, would leave them registered.
  explicit ScopedKinds(std::initializer_list<uint8_t> kinds) {
    for (uint8_t k : kinds) old_.emplace_back(k, RegisterKind(k, NotingKind()));
    KindLog().clear();
  }
  ~ScopedKinds() {
    for (auto& [k, h] : old_) RegisterKind(k, h);
  }

 private:
  std::vector<std::pair<uint8_t, KindHandlers>> old_;
};

void Put(TPFile& file, const std::string& name, const std::string& bytes) {
  // The stream is a local object, so it is closed on return and the tests can then look at the
  // container.
  TVFile stream(&file, name);
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t SizeOf(TPFile& file, const std::string& name) {
  // -1 stands for a missing stream and 0 for one that exists but is empty. The tests need the
  // difference, since a kind change empties streams while removing a part deletes them.
  return file.HasStream(name) ? TVFile(&file, name).GetSize() : -1;
}

// As services precede root, the tree is destroyed before the fakes. Clearing the log at the end of
// SetUp keeps the calls made while building the tree out of the expectations.
class Kinds : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, "P", kindControl, -1);
    part->width = 40;
    part->height = 20;
    services.log.Clear();
  }
  testing::RecordingServices services;
  std::unique_ptr<TObj> root;
  TObj* part;
};

// --- Factory ---

TEST_F(Kinds, KindsWithoutAClassGetNoKindData) {
  // The factory handler is registered for these kinds too, so a null result comes from
  // CreateKindData itself and not from a missing handler. Text shows that the same handler does
  // produce data.
  ScopedKinds kinds{kindShell, kindControl, kindOldPicture, kindText, uint8_t{17}};
  for (uint8_t k : std::initializer_list<uint8_t>{kindShell, kindControl, kindOldPicture, 17}) {
    // The kind is written directly, because ChangeKind would do its own work on the kind data and
    // streams.
    part->kind = k;
    CreateKindData(*part);
    EXPECT_EQ(part->kindData, nullptr) << int(k);
  }
  part->kind = kindText;
  CreateKindData(*part);
  EXPECT_NE(part->kindData, nullptr);
  DeleteKindData(*part);
  EXPECT_EQ(part->kindData, nullptr);
}

// --- Kind changes ---

TEST_F(Kinds, BetweenThePictureKindsOnlyTheKindByteChanges) {
  ScopedKinds kinds{kindPicture, kindStoredPicture};
  TObj* pic = TObj::CreateChild(*root, "Pic", kindPicture, -1);
  const KindData* data = pic->kindData.get();
  services.log.Clear();
  pic->ChangeKind(kindStoredPicture, nullptr);
  EXPECT_EQ(pic->kind, kindStoredPicture);
  EXPECT_EQ(pic->kindData.get(), data);
  pic->ChangeKind(kindPicture, nullptr);
  // Changing to the kind the part already has does nothing either: the same data object stays,
  // nothing is logged and nothing is drawn.
  pic->ChangeKind(kindPicture, nullptr);
  EXPECT_EQ(pic->kindData.get(), data);
  EXPECT_TRUE(services.log.calls.empty());
  EXPECT_TRUE(services.render.drawnSelf.empty());
}

TEST_F(Kinds, FigureTurnedIntoAPictureDropsItsStrokesAndKeepsItsLook) {
  ScopedKinds kinds{kindPicture, kindFigure};
  TObj* figure = TObj::CreateChild(*root, "F", kindFigure, -1);
  figure->width = 30;
  figure->height = 10;
  TObj::CreateChild(*figure, "Pen", kindPen, -1);
  TObj::CreateChild(*figure, "Paint", kindPaint, -1);
  TObj::CreateChild(*figure, "Text", kindText, -1);
  // Creating the children may write to the log, so it is emptied to leave only what the kind
  // change itself does.
  KindLog().clear();
  figure->ChangeKind(kindPicture, nullptr);
  EXPECT_EQ(figure->kind, kindPicture);
  ASSERT_EQ(figure->children.size(), 1u);
  EXPECT_EQ(figure->children[0]->name, "Text");
  // The figure is drawn exactly once, and the image reaches the new picture data at the figure's
  // size of 30 by 10 with the fake's colour. Only then is the picture reduced to its current page.
  EXPECT_EQ(services.render.drawnSelf, std::vector<TObj*>{figure});
  EXPECT_EQ(KindLog(), (Calls{"reopen", "page-image:0:30x10:" + std::to_string(services.render.selfColour),
                              "keep-current-page"}));
}

TEST_F(Kinds, IntoAFigureEveryChildStays) {
  ScopedKinds kinds{kindFigure};
  TObj::CreateChild(*part, "Pen", kindPen, -1);
  TObj::CreateChild(*part, "Paint", kindPaint, -1);
  part->ChangeKind(kindFigure, nullptr);
  // Pen and paint children are dropped only on the way from a figure to a picture. A control
  // becoming a figure keeps both and needs no drawing.
  EXPECT_EQ(part->children.size(), 2u);
  EXPECT_NE(part->kindData, nullptr);
  EXPECT_TRUE(services.render.drawnSelf.empty());
}

TEST_F(Kinds, EveryKindStreamIsEmptiedAlsoAfterAGap) {
  TPFile& file = *root->container;
  Put(file, "Board/P!0", "zero");
  Put(file, "Board/P!1", "one");
  // The empty stream is the gap: a loop that stopped at the first stream without content would
  // leave number 3 filled.
  Put(file, "Board/P!2", "");
  Put(file, "Board/P!3", "three");
  Put(file, "Board/P/C!0", "child");
  Put(file, "Board/P!x", "other");
  Put(file, "Board/PQ!0", "sibling");
  part->ChangeKind(kindText, nullptr);
  for (const char* name : {"Board/P!0", "Board/P!1", "Board/P!2", "Board/P!3"})
    EXPECT_EQ(SizeOf(file, name), 0) << name;
  // The match has to be the part's exact path, then an exclamation mark, then a number. A child's
  // stream, a suffix that is not a number and a sibling whose name merely begins with P keep their
  // bytes.
  EXPECT_EQ(SizeOf(file, "Board/P/C!0"), 5);
  EXPECT_EQ(SizeOf(file, "Board/P!x"), 5);
  EXPECT_EQ(SizeOf(file, "Board/PQ!0"), 7);
}

TEST_F(Kinds, ThePlayerChangesNoKind) {
  // The flag is shared by all tests, so it is put back before the expectation.
  ModeFlags().player = true;
  part->ChangeKind(kindText, nullptr);
  ModeFlags().player = false;
  EXPECT_EQ(part->kind, kindControl);
}

// --- Walks ---

TEST_F(Kinds, RecordingPartsOnTheCurrentPagesAreMarkedOrStopped) {
  ScopedKinds kinds{kindRecording, kindSound};
  EXPECT_EQ(part->FlushRecordParts(true), 0);  // no placement list
  TObj* rec = TObj::CreateChild(*part, "Rec", kindRecording, -1);
  TObj* group = TObj::CreateChild(*part, "G", kindControl, -1);
  TObj* inner = TObj::CreateChild(*group, "Inner", kindRecording, -1);
  TObj::CreateChild(*group, "Sound", kindSound, -1);
  // The flags are cleared first so that the values read below can come only from the flush.
  rec->changeFlags = inner->changeFlags = 0;
  // The walk goes down through the plain group, so the nested recording counts as well, while the
  // sound does not. With false the same two parts are stopped, not marked.
  EXPECT_EQ(part->FlushRecordParts(true), 2);
  EXPECT_EQ(rec->changeFlags, 0x73);
  EXPECT_EQ(inner->changeFlags, 0x73);
  KindLog().clear();
  part->FlushRecordParts(false);
  EXPECT_EQ(KindLog(), (Calls{"stop-recording", "stop-recording"}));
  KindLog().clear();
  // Called on the root, this reaches a sound two levels down and leaves the recordings alone.
  root->StopSounds();
  EXPECT_EQ(KindLog(), (Calls{"stop-sound"}));
}

TEST_F(Kinds, PartLeavingTheTreeStopsItsSoundsThenDropsItsStreamsAndRebinds) {
  ScopedKinds kinds{kindSound};
  TObj* sound = TObj::CreateChild(*root, "S", kindSound, -1);
  TObj* other = TObj::CreateChild(*root, "T", kindSound, -1);
  for (const char* name : {"Board/S!0", "Board/S!1", "Board/S/x!0", "Board/T!0"})
    Put(*root->container, name, "x");
  KindLog().clear();
  // Page -1 takes the part off the tree altogether, so the pointer must not be used after this
  // call.
  sound->RemoveFromPage(-1, nullptr);
  // Rebound for the path it has left, stopped, then rebound once more because its streams went.
  ASSERT_GE(KindLog().size(), 3u);
  EXPECT_EQ(Calls(KindLog().begin(), KindLog().begin() + 3), (Calls{"reopen", "stop-sound", "reopen"}));
  // The whole list is compared: the streams are gone, not just emptied, including the one below
  // the part's path, and only the sibling's is left.
  EXPECT_EQ(root->container->StreamNames(), Calls{"Board/T!0"});
  EXPECT_EQ(root->FindChild("T"), other);
}

// --- Sizes ---

struct RectCase {
  const char* what;
  uint8_t kind;
  TRect asked;
  int32_t width, height;
  double dx, dy;  // movement of the part's origin in the parent (stored y up)
};

TEST_F(Kinds, BoundsRectangleIsBroughtIntoRange) {
  // In the cut row -10000 to 20000 has its middle at 5000, so the span becomes 0 to 10000 and the
  // origin moves by 5000; the middle 5 of the height gives -5 with y up. Reversed edges are
  // swapped first, so 30 and -10 give width 40 and middle 10. Sounds and MIDI ignore the rectangle
  // and do not move.
  const RectCase cases[] = {
      {"empty grows to 2 x 2", kindControl, {0, 0, 0, 0}, 2, 2, 0, 0},
      {"one-pixel span grows to 2", kindControl, {5, 5, 6, 25}, 2, 20, 5, -15},
      {"span over 10000 is cut around its middle", kindControl, {-10000, 0, 20000, 10}, 10000, 10, 5000, -5},
      {"reversed", kindControl, {30, 10, -10, -10}, 40, 20, 10, 0},
      {"sound keeps 32 x 32", kindSound, {0, 0, 500, 500}, 32, 32, 0, 0},
      {"MIDI keeps 32 x 32", kindMidi, {-3, -3, 3, 3}, 32, 32, 0, 0},
  };
  for (const RectCase& c : cases) {
    TObj* p = TObj::CreateChild(*root, "R", c.kind, -1);
    p->width = 40;
    p->height = 20;
    p->x = 100;
    p->y = 100;
    // The fields were written directly, so they are stored to make the current page's keyframe
    // agree with them before the resize moves the part.
    p->StoreX(false, nullptr);
    p->StoreY(false, nullptr);
    EXPECT_EQ(p->SetBoundsRect(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom, nullptr), 0);
    EXPECT_EQ(p->width, c.width) << c.what;
    EXPECT_EQ(p->height, c.height) << c.what;
    EXPECT_NEAR(p->x, 100 + c.dx, kEps) << c.what;
    EXPECT_NEAR(p->y, 100 + c.dy, kEps) << c.what;
  }
}

TEST_F(Kinds, FixedSizePartAlreadyAt32ChangesNothing) {
  TObj* sound = TObj::CreateChild(*root, "S", kindSound, -1);
  sound->width = sound->height = 32;
  // Cleared so that a flag set by creation cannot hide a change. A fixed-size part already at 32
  // must report nothing, whatever rectangle is asked for.
  sound->changeFlags = 0;
  services.log.Clear();
  sound->SetBoundsRect(-100, -100, 100, 100, nullptr);
  EXPECT_EQ(sound->changeFlags, 0);
  EXPECT_TRUE(services.log.calls.empty());
}

TEST_F(Kinds, MovingTheRectangleKeepsEverythingWhereItIsSeen) {
  root->pages.resize(2);
  part->x = 100;
  part->y = 50;
  part->scaleX = 2;
  part->angle = M_PI / 2;
  part->StoreX(false, nullptr);
  part->StoreY(false, nullptr);
  part->StoreScaleX(false, nullptr);
  part->StoreAngle(false, nullptr);
  // This key has neither the scale nor the turn set, which makes the last checks meaningful: it
  // must still receive the same movement of 20.
  auto key = std::make_unique<Placement>();
  key->part = part;
  root->EnsurePageList(1).push_back(std::move(key));
  TObj* child = TObj::CreateChild(*part, "C", kindControl, -1);
  auto k = std::make_unique<TConnector>();
  k->owner = part;
  k->localX = 5;
  k->localY = 5;
  part->connectors.push_back(std::move(k));
  double before[2] = {0, 0}, beforeY[2] = {0, 0};
  // The child's place on the board is taken before the move and compared again after it.
  child->LocalToAncestor(root.get(), before, beforeY, 1);
  part->SetBoundsRect(-10, -10, 30, 10, nullptr);  // same size, 10 to the right
  EXPECT_EQ(part->width, 40);
  EXPECT_NEAR(part->x, 100, kEps);
  EXPECT_NEAR(part->y, 70, kEps);  // 10 scaled by 2 and turned a quarter: 20 up
  // The part's origin went 10 to the right in its own frame, so what hangs on it goes 10 to the
  // left: the child from 0 to -10 and the connector from 5 to -5.
  EXPECT_NEAR(child->x, -10, kEps);
  EXPECT_NEAR(part->connectors[0]->localX, -5, kEps);
  double after[1] = {0}, afterY[1] = {0};
  child->LocalToAncestor(root.get(), after, afterY, 1);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(afterY[0], beforeY[0], 1e-6);
  EXPECT_NEAR(part->GetPlacement(0)->y, 70, kEps);
  EXPECT_NEAR(part->GetPlacement(1)->y, 20, kEps);  // the other page's keyframe moves alike
  EXPECT_NEAR(child->GetPlacement(0)->x, -10, kEps);
}

TEST_F(Kinds, SizeEventsFireOnlyForWhatChangedAndOnlyWithAnEventList) {
  part->changeFlags = 0;
  part->SetSize(40, 20, nullptr);
  EXPECT_EQ(part->changeFlags, 0);
  part->SetSize(40, 30, nullptr);
  EXPECT_EQ(part->changeFlags, 0x73);
  // A change marks the part even when no events are bound; the event itself needs an event list.
  EXPECT_TRUE(services.log.Starting({"event"}).empty());
  testing::BindAllEvents(*part);
  services.log.Clear();
  part->SetSize(40, 35, nullptr);
  EXPECT_EQ(services.log.Starting({"event"}), (Calls{"event:P:9"}));
  services.log.Clear();
  part->SetSizeCentered(50, 36, nullptr);
  // Event 7 goes with the width and 9 with the height, and the width comes first. The step from 30
  // to 35 above changed only the height and so gave 9 alone.
  EXPECT_EQ(services.log.Starting({"event"}), (Calls{"event:P:7", "event:P:9"}));
  EXPECT_EQ(part->width, 50);
}

TEST_F(Kinds, ResizedPageContainerResizesTheWhiteboard) {
  // Only the part set here as the page container has this effect, and the three calls are expected
  // in this order: size, form, zoom.
  services.whiteboard.pageContainer = part;
  part->SetSize(800, 600, nullptr);
  EXPECT_EQ(services.log.Starting({"page-size", "form-resize", "reset-zoom"}),
            (Calls{"page-size:800x600", "form-resize", "reset-zoom"}));
}

TEST_F(Kinds, ContentFollowsTheNewRectangle) {
  ScopedKinds kinds{kindText, kindTable};
  TObj* text = TObj::CreateChild(*root, "T", kindText, -1);
  text->SetBoundsRect(-10, -5, 30, 15, nullptr);
  // Text receives the rectangle as asked, in the frame from before the move, not centred again on
  // the new origin.
  EXPECT_EQ(KindLog(), (Calls{"resize:-10,-5,30,15"}));
  TObj* table = TObj::CreateChild(*root, "Tab", kindTable, -1);
  Put(*root->container, "Board/Tab!1", "rendered");
  KindLog().clear();
  table->SetSize(100, 50, nullptr);
  // A table is told of a change and not given a rectangle, although its Resize handler is
  // registered too. Its stored rendering is emptied because it shows the old size.
  EXPECT_EQ(KindLog(), (Calls{"changed"}));
  EXPECT_EQ(SizeOf(*root->container, "Board/Tab!1"), 0);
}

TEST_F(Kinds, ContentSizeKeepsPositionAndScale) {
  part->x = 7;
  part->scaleX = 2;
  part->relativeScale = true;
  part->SetContentSize(0, 0, 60, 30, nullptr);
  EXPECT_EQ(part->width, 60);
  EXPECT_EQ(part->height, 30);
  // The rectangle's middle is at 30, and SetBoundsRect would move the part there. Here only the
  // size is taken, so x stays 7 and the scale stays 2.
  EXPECT_EQ(part->x, 7);
  EXPECT_TRUE(part->relativeScale);
  EXPECT_NEAR(part->scaleX, 2, kEps);
  struct Case {
    TRect r;
    bool fromNet;
  };
  TObj* receive = TObj::CreateChild(*root, "Net", kindControl, -1);
  services.net.receivePart = receive;
  // Each of these is refused: a zero width, a negative height, and a valid size that comes from
  // the network's receiving part. The 60 by 30 set above therefore has to survive all three.
  for (const Case& c :
       {Case{{0, 0, 0, 10}, false}, Case{{0, 0, 10, -1}, false}, Case{{0, 0, 80, 80}, true}}) {
    part->SetContentSize(c.r.left, c.r.top, c.r.right, c.r.bottom, c.fromNet ? receive : nullptr);
    EXPECT_EQ(part->width, 60);
    EXPECT_EQ(part->height, 30);
  }
}

}  // namespace
}  // namespace quillory::kinddata_test
