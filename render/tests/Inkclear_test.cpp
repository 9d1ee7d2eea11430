// The ink snapshot (swap, revert, saved stroke regions) and the clearing commands, on a board whose page
// container is a picture part with a hand-made page picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "render/Ink.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::inkclear_test {
namespace {

using testing::RecordingServices;

// Drives an ink layer over an 8 x 6 page and checks the map, the snapshot, the page picture and
// the log of service calls. The active map holds one byte per pixel, with a second plane behind it
// that marks changed pixels. Most tests take a snapshot, change the map by a stroke or by hand,
// run one operation, and compare whole planes. The clearing commands use the same snapshot, so a
// cleared page can be swapped back. The fixture binds the page container and board size before it
// loads the page ink, and many tests clear the log just before the step they check.
constexpr int32_t kW = 8, kH = 6;
constexpr int32_t kPen = 6;
constexpr uint8_t kRed = 0xC3;

// Picture kind data that keeps each page as raw pixels in "<path>!<page>".
struct RawPictureData final : KindData {
  explicit RawPictureData(TObj& part) : part(part) {}
  // Refers back to the part that owns this data, so it must not be used once that part is gone.
  TObj& part;
};

std::string PageStream(TObj& part, int32_t page) {
  // A negative page means the part's current one: with pageIndex 0, page -1 gives the same "!0"
  // stream as page 0.
  return part.GetFullPath() + "!" + std::to_string(page < 0 ? part.pageIndex : page);
}

class InkClearTest : public ::testing::Test {
 protected:
  InkClearTest() {
    KindHandlers h;
    h.GetPageImageStream = [](KindData& d, int32_t page) {
      return PageStream(static_cast<RawPictureData&>(d).part, page);
    };
    h.SetPageImage = [](KindData& d, int32_t page, const TImg& image, TObj*) {
      TObj& part = static_cast<RawPictureData&>(d).part;
      TVFile f(part.root->container.get(), PageStream(part, page));
      // Emptied first, so a smaller picture leaves no bytes of the previous one behind it.
      f.Clear();
      // Widened before multiplying, so the byte count is worked out in 64 bits.
      f.Write(image.pixels(), int64_t{image.width()} * image.height() * 4);
    };
    // Registered before the root is created, because the root is itself a picture part and its
    // handlers must be there when it is used.
    previous_ = RegisterKind(kindPicture, h);
    root = TObj::CreateRoot("Board", kindPicture);
    root->width = kW;
    root->height = kH;
    root->kindData = std::make_unique<RawPictureData>(*root);
    ink.PageContainer = root.get();
    ink.BoardWidth = kW;
    ink.BoardHeight = kH;
    // Comes after the container and both board sizes are set, since the map is made for that page.
    ink.LoadPageInk();
    services.whiteboard.tool = kPen;
  }
  ~InkClearTest() override {
    ink.FreeDrawDataCaches(true);
    services.DeleteQueued();
    // The root goes while the test's handlers are still registered; the previous ones come back
    // only after that.
    root.reset();
    RegisterKind(kindPicture, previous_);
  }

  uint8_t* Map() { return ink.ActiveInkMap; }
  std::vector<uint8_t> MapBytes() { return {Map(), Map() + kW * kH}; }
  std::vector<uint8_t> SnapshotBytes() { return {ink.InkSnapshot.get(), ink.InkSnapshot.get() + kW * kH}; }
  // The mark for map pixel i lies InkBufferSize bytes behind its ink byte; 1 means changed.
  uint8_t& Change(int32_t i) { return Map()[i + ink.InkBufferSize]; }
  void ClearChanges() { std::memset(Map() + ink.InkBufferSize, 0, kW * kH); }
  // A short soft stroke of the red pen across the map.
  void Stroke(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    services.whiteboard.penKind[kPen] = 0;
    ink.StrokeInk = kRed;
    ink.StrokeBlendInk = 0xC3;
    ink.SetBrushRadius(1);
    // Stroke coordinates run at twice the map's scale: (2, 2) to (12, 8) covers map pixels (1, 1)
    // to (6, 4).
    ink.DrawStrokeSegment(x0, y0, x1, y1);
  }
  void PutPicture(const std::vector<uint32_t>& pixels) {
    TVFile f(root->container.get(), PageStream(*root, 0));
    f.Clear();
    f.Write(pixels.data(), static_cast<int64_t>(pixels.size() * 4));
  }
  std::vector<uint32_t> Picture() {
    TVFile f(root->container.get(), PageStream(*root, 0));
    std::vector<uint32_t> out(kW * kH);
    f.Seek(0);
    f.Read(out.data(), static_cast<int64_t>(out.size() * 4));
    return out;
  }
  // A control part on the board's page with the layer mode `mode`.
  TObj* AddPart(const std::string& name, uint8_t mode) {
    TObj* part = TObj::CreateChild(*root, name, kindControl, 0);
    // Only the low four bits hold the mode, so the high ones are kept: 0xA1 with mode 6 becomes
    // 0xA6.
    part->anim.dragFlags = static_cast<uint8_t>((part->anim.dragFlags & 0xF0) | mode);
    return part;
  }
  std::vector<std::string> PlacedNames() {
    std::vector<std::string> out;
    // A page without a placement list gives an empty result, the same as one with no parts left.
    if (PlacementList* list = root->PageList(0))
      for (auto& p : *list) out.push_back(p->part->name);
    return out;
  }

  // Declared before root and ink, so it is destroyed after both.
  RecordingServices services;
  std::unique_ptr<TObj> root;
  InkLayer ink;

 private:
  KindHandlers previous_;
};

// ---- snapshots and swaps ----

TEST_F(InkClearTest, StrokeSwapSwapGivesTheStrokeBack) {
  // The fixture's helpers index by kW, so nothing below makes sense for a map of another width.
  ASSERT_EQ(ink.InkWidth, kW);
  // Ink from before the stroke, so that going back means restoring a drawing and not just emptying
  // the map.
  Map()[0] = 0xFF;
  ink.TakeInkSnapshot();
  const std::vector<uint8_t> before = MapBytes();
  Stroke(2, 2, 12, 8);
  const std::vector<uint8_t> stroke = MapBytes();
  ASSERT_NE(stroke, before);
  // Drops the stroke's own marks, so those counted below come from the swap.
  ClearChanges();
  services.log.Clear();

  ink.SwapInkWithSnapshot();
  EXPECT_EQ(MapBytes(), before);
  // Only pixels whose byte differs between the two planes are marked, not the whole map.
  for (int32_t i = 0; i < kW * kH; ++i) EXPECT_EQ(Change(i), stroke[i] != before[i] ? 1 : 0) << i;
  EXPECT_TRUE(ink.InkDirty);
  EXPECT_EQ(services.log.calls,
            (std::vector<std::string>{"invalidate-ink-changes", "ink-changed:page:0:none:1"}));

  ink.SwapInkWithSnapshot();
  EXPECT_EQ(MapBytes(), stroke);
  // After two swaps both planes hold what they held before the first, so undo and redo can
  // alternate without end.
  EXPECT_EQ(SnapshotBytes(), before);
}

TEST_F(InkClearTest, UndoOfAToolStrokeOnlyForPensAndTheEraser) {
  ink.TakeInkSnapshot();
  Stroke(2, 2, 12, 8);
  const std::vector<uint8_t> stroke = MapBytes();
  services.whiteboard.tool = 4;  // the arrow
  ink.UndoInkToolStroke();
  EXPECT_EQ(MapBytes(), stroke);
  // Tool 5 undoes the stroke by the same call that tool 4 left without effect.
  services.whiteboard.tool = 5;
  ink.UndoInkToolStroke();
  EXPECT_NE(MapBytes(), stroke);
}

// Goes through three refusals: no snapshot taken, a snapshot whose flag was cleared, and one of
// another size. Each time the map differs from what a swap would bring, so a wrong swap would
// show.
TEST_F(InkClearTest, SwapsAndRevertsNeedAValidSnapshotOfTheMapsSize) {
  Stroke(2, 2, 12, 8);
  const std::vector<uint8_t> stroke = MapBytes();
  services.log.Clear();
  ink.SwapInkWithSnapshot();  // never taken
  ink.RevertInkToSnapshot();
  EXPECT_EQ(MapBytes(), stroke);

  ink.TakeInkSnapshot();
  ink.ClearSnapshotFlag();
  // The snapshot has 0 here, so a swap that ignored the cleared flag would remove this byte.
  Map()[1] = 0xFF;
  ink.SwapInkWithSnapshot();
  EXPECT_EQ(Map()[1], 0xFF);

  ink.TakeInkSnapshot();
  // Now the snapshot holds 0xFF and the map 0, so any of the three calls below would be seen if it
  // copied.
  Map()[1] = 0;
  ink.InkWidth = kW - 1;  // another page size is active now
  ink.SwapInkWithSnapshot();
  ink.RevertInkToSnapshot();
  ink.RestorePreviewRegion();
  // Put back before the map is read and the fixture is torn down, since the buffer is still 8
  // pixels wide.
  ink.InkWidth = kW;
  EXPECT_EQ(Map()[1], 0);
  // A refused call also reports nothing: the log has been empty since it was cleared after the
  // stroke.
  EXPECT_TRUE(services.log.calls.empty());
}

TEST_F(InkClearTest, RevertPutsTheSnapshotBackAndKeepsIt) {
  ink.TakeInkSnapshot();
  const std::vector<uint8_t> before = MapBytes();
  // Several rounds, because a revert that exchanged the planes would pass the first one and then
  // leave the old preview in the snapshot.
  for (int32_t step = 0; step < 3; ++step) {
    Stroke(0, step * 3, 14, 10 - step);  // a preview drawn again and again
    services.log.Clear();
    ink.RevertInkToSnapshot();
    EXPECT_EQ(MapBytes(), before);
    EXPECT_EQ(SnapshotBytes(), before);
    EXPECT_EQ(services.log.calls,
              (std::vector<std::string>{"invalidate-ink-changes", "ink-changed:page:0:none:1"}));
  }
}

TEST_F(InkClearTest, SnapshotCopiesOnlyThePendingRegionWithABorder) {
  ink.TakeInkSnapshot();  // the whole map was pending after activation
  // An empty rectangle means that nothing waits to be copied, so later copies depend on what is
  // reported.
  EXPECT_EQ(ink.SnapshotPendingRect, TRect{});
  Map()[2 * kW + 2] = 0xC1;  // changed by a stroke the hub reported
  Map()[2 * kW + 4] = 0xC2;  // one pixel beside the report: inside the border
  Map()[5 * kW + 7] = 0xC3;  // not reported
  // Right and bottom are exclusive, so this reports the single pixel (2, 2).
  ink.InkChangedRect = {2, 2, 3, 3};
  ink.TakeInkSnapshot();
  EXPECT_EQ(ink.SnapshotValid, 1);
  EXPECT_EQ(ink.InkSnapshot[2 * kW + 2], 0xC1);
  // The border is one pixel wide: around column 2 it reaches column 3 and stops before column 4,
  // so this change is not copied.
  EXPECT_EQ(ink.InkSnapshot[2 * kW + 4], 0);
  EXPECT_EQ(ink.InkSnapshot[2 * kW + 3], 0);
  Map()[2 * kW + 3] = 0xC4;
  // The reported rectangle was not set again, yet its border is copied once more, which brings in
  // the new byte in column 3.
  ink.TakeInkSnapshot();
  EXPECT_EQ(ink.InkSnapshot[2 * kW + 3], 0xC4);
  EXPECT_EQ(ink.InkSnapshot[5 * kW + 7], 0);
  // Ignores the reported region, so it also picks up (7, 5), which both earlier copies left out.
  ink.TakeFullInkSnapshot();
  EXPECT_EQ(SnapshotBytes(), MapBytes());
}

TEST_F(InkClearTest, SavedStrokeRegionIsRemovedAndComesBackWithTheNextSwap) {
  Map()[0] = 0xFF;
  ink.TakeInkSnapshot();
  const std::vector<uint8_t> before = MapBytes();
  Stroke(4, 4, 10, 6);  // map pixels (2, 2) .. (5, 3), with its rim
  const std::vector<uint8_t> stroke = MapBytes();
  ink.MarkStraightStroke(false, 0, 0, 0, 0);
  // Starts inside out, with left and top at their largest and right and bottom at 0, so the first
  // changed pixel sets all four sides. The + 1 makes right and bottom exclusive: a last changed
  // column of 5 gives 6.
  TRect box{kW, kH, 0, 0};
  for (int32_t i = 0; i < kW * kH; ++i)
    if (stroke[i] != before[i])
      box = {std::min(box.left, i % kW), std::min(box.top, i / kW), std::max(box.right, i % kW + 1),
             std::max(box.bottom, i / kW + 1)};
  EXPECT_EQ(ink.PreviewRect, box);
  EXPECT_EQ(ink.PreviewSize, (std::array<int32_t, 2>{kW, kH}));

  ink.RestorePreviewRegion();
  EXPECT_EQ(MapBytes(), before);
  // A swap only exchanges the two planes, so the stroke can come back only because the restore
  // left it in the snapshot.
  ink.SwapInkWithSnapshot();
  EXPECT_EQ(MapBytes(), stroke);
}

TEST_F(InkClearTest, ClosingTheOutlineCopiesTheStrokeMaskIntoTheCutOutline) {
  ink.TakeInkSnapshot();
  // Larger than the 8 x 6 map on purpose: the rectangle is handed over as it stands, not clipped
  // to the map.
  ink.StrokeBounds = {1, 2, 30, 40};
  Stroke(0, 0, 14, 0);
  // The closing line runs from (14, 0) to (14, 10), which at half scale is map column 7, rows 0 to
  // 5.
  ink.MarkStraightStroke(true, 14, 0, 14, 10);
  ASSERT_TRUE(ink.CutOutlineMask);
  EXPECT_EQ(ink.CutOutlineWidth, kW);
  EXPECT_EQ(ink.CutOutlineHeight, kH);
  EXPECT_EQ(ink.CutOutlineRect, (TRect{1, 2, 30, 40}));
  for (int32_t j = 0; j < kH; ++j)
    for (int32_t i = 0; i < kW; ++i)
      EXPECT_EQ(ink.CutOutlineMask[j * kW + i], j == 0 || (i == 7 && j <= 5) ? 192 : 0) << i << "," << j;
}

// ---- clearing ----

TEST_F(InkClearTest, ClearingAnEmptyPageDoesNothing) {
  EXPECT_FALSE(ink.ClearPageInkIfAny());
  // The check for ink comes before the snapshot, so an empty page does not replace what could be
  // swapped back.
  EXPECT_EQ(ink.SnapshotValid, 0);
  EXPECT_FALSE(ink.InkDirty);
  EXPECT_TRUE(services.log.calls.empty());
}

TEST_F(InkClearTest, ClearingErasesEveryPixelAndCanBeSwappedBack) {
  Map()[3] = 0xC1;
  Map()[kW * kH - 1] = 0x20;  // an empty pixel with colour bits is still a non-zero byte
  const std::vector<uint8_t> before = MapBytes();
  ClearChanges();
  EXPECT_TRUE(ink.ClearPageInkIfAny());
  EXPECT_EQ(MapBytes(), std::vector<uint8_t>(kW * kH, 0));
  // Marks follow the byte and not its alpha, so the last pixel counts as erased too.
  for (int32_t i = 0; i < kW * kH; ++i) EXPECT_EQ(Change(i), before[i] ? 1 : 0) << i;
  EXPECT_EQ(services.log.calls,
            (std::vector<std::string>{"invalidate:0,0,8,6", "ink-changed:page:0:none:1"}));
  // The test takes no snapshot itself; the clearing call took one before it erased the map.
  ink.SwapInkWithSnapshot();
  EXPECT_EQ(MapBytes(), before);
}

// One command type and what it must leave behind. The removal notices of parts are filtered out of
// the log, and partsLeft covers them instead.
struct CommandCase {
  const char* name;
  int32_t type;
  bool inkCleared;
  std::vector<std::string> partsLeft;
  bool pictureCleared;
  std::vector<std::string> calls;  // the log without the parts' removal notices
};

class ClearCommandTest : public InkClearTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ClearCommandTest, DoesItsRowAndClosesOneUndoStep) {
  const CommandCase& c = GetParam();
  // One part for each layer mode that the commands tell apart: 0 and 4 in front, 6 and 7 at the
  // back.
  AddPart("Front", 0);
  AddPart("Fixed", 4);
  AddPart("Back6", 6);
  AddPart("Back7", 7);
  PutPicture(std::vector<uint32_t>(kW * kH, 0xFF102030));
  Map()[5] = kRed;
  // Holds pixel 5 but not pixel 9, so undoing the last stroke takes only pixel 9 away. That is why
  // the undoStroke row expects pixel 5 to stay.
  ink.TakeInkSnapshot();
  Map()[9] = kRed;  // the last stroke
  // Cleared after the setup, so the bits tested at the end come from the command.
  root->changeFlags = 0;
  services.log.Clear();

  ink.ClearCommand(c.type);

  EXPECT_EQ(Map()[5], c.inkCleared ? 0 : kRed);
  EXPECT_EQ(PlacedNames(), c.partsLeft);
  EXPECT_EQ(Picture(), std::vector<uint32_t>(kW * kH, c.pictureCleared ? 0 : 0xFF102030));
  // Keeps the calls that begin with one of these words, so "invalidate" also lets
  // "invalidate-ink-changes" through.
  EXPECT_EQ(services.log.Starting(
                {"ink-changed", "image-changed", "invalidate", "undo-step", "clear-undo", "back-colour"}),
            c.calls);
  // These are the types whose rows lose parts. Clearing or undoing ink alone sets none of the
  // bits.
  const bool marks = c.type == 3 || c.type == 5 || c.type == 10 || c.type == 11;
  EXPECT_EQ(root->changeFlags & 0x73, marks ? 0x73 : 0);
}

// In the order the parts are added, because the comparison with the placement list is ordered.
const std::vector<std::string> kAll = {"Front", "Fixed", "Back6", "Back7"};

// Type 3 clears everything, 5 the picture and modes 6 and 7, 10 the ink and modes 0 and 4, and 11
// mode 6 alone. Every row ends with one undo step, even for types without effect. The logged back
// colour 16777215 is 0xFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Types, ClearCommandTest,
    ::testing::Values(CommandCase{"clearInk",
                                  1,
                                  true,
                                  kAll,
                                  false,
                                  {"invalidate:0,0,8,6", "ink-changed:page:0:none:1", "undo-step"}},
                      CommandCase{"undoStroke",
                                  2,
                                  false,
                                  kAll,
                                  false,
                                  {"invalidate-ink-changes", "ink-changed:page:0:none:1", "undo-step"}},
                      CommandCase{"clearPage",
                                  3,
                                  true,
                                  {},
                                  true,
                                  {"invalidate:0,0,8,6", "ink-changed:page:0:none:1",
                                   "image-changed:Board:0:none:8x6:8x6", "undo-step"}},
                      CommandCase{"noEffect4", 4, false, kAll, false, {"undo-step"}},
                      CommandCase{
                          "clearBackground",
                          5,
                          false,
                          {"Front", "Fixed"},
                          true,
                          {"image-changed:Board:0:none:8x6:8x6", "back-colour:16777215", "undo-step"}},
                      CommandCase{"clearUndo", 8, false, kAll, false, {"clear-undo", "undo-step"}},
                      CommandCase{"inkAndForeground",
                                  10,
                                  true,
                                  {"Back6", "Back7"},
                                  false,
                                  {"invalidate:0,0,8,6", "ink-changed:page:0:none:1", "undo-step"}},
                      CommandCase{"layerSix", 11, false, {"Front", "Fixed", "Back7"}, false, {"undo-step"}},
                      CommandCase{"noEffect99", 99, false, kAll, false, {"undo-step"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkClearTest, ClearPageWithASelectedRunPartRemovesOnlyThatPart) {
  TObj* front = AddPart("Front", 0);
  AddPart("Back6", 6);
  Map()[5] = kRed;
  // With an active part in the run services, the same type 3 narrows to that part: the ink and the
  // other part stay.
  services.run.active = front;
  ink.ClearCommand(3);
  EXPECT_EQ(PlacedNames(), std::vector<std::string>{"Back6"});
  EXPECT_EQ(Map()[5], kRed);
  EXPECT_EQ(services.log.calls.back(), "undo-step");
}

TEST_F(InkClearTest, ClearBackgroundWhitensTheDocumentColour) {
  root->container->header.backgroundColor = 0x123456;
  ink.ClearCommand(5);
  EXPECT_EQ(root->container->header.backgroundColor, 0xFFFFFFu);
}

TEST_F(InkClearTest, ExchangeTurnsInkIntoThePictureAndTheBackgroundIntoSixtyFourColourInk) {
  AddPart("Front", 0);
  AddPart("Back7", 7);
  // Each channel is rounded to two bits as value * 3 / 255. Alpha 42 gives 0.49 and becomes 0,
  // alpha 43 gives 0.51 and becomes 1. For 0x80804020 that is alpha 2, blue 0, green 1 and red 2,
  // packed as 0x86.
  std::vector<uint32_t> background(kW * kH, 0);
  background[0] = 0xFF0000FF;  // opaque blue
  background[3] = 0x2AFFFFFF;  // alpha 42: empty
  background[4] = 0x2BFFFFFF;  // alpha 43: the lowest ink alpha
  background[5] = 0x80804020;  // alpha 2, red 2, green 1, blue 0
  PutPicture(background);
  Map()[kW + 1] = kRed;
  Map()[kW + 2] = 0x4C;  // alpha 1, green 3
  services.log.Clear();

  ink.ClearCommand(7);

  std::vector<uint32_t> picture(kW * kH, 0);
  picture[kW + 1] = 0xFFFF0000;
  // Each two-bit value is worth 85 steps: alpha 1 becomes 0x55 and green 3 becomes 0xFF.
  picture[kW + 2] = 0x5500FF00;
  EXPECT_EQ(Picture(), picture);
  std::vector<uint8_t> map(kW * kH, 0);
  map[0] = 0xF0;
  // Alpha 0 but white colour bits: the byte is not zero although the pixel counts as empty.
  map[3] = 0x3F;
  map[4] = 0x7F;
  map[5] = 0x86;
  EXPECT_EQ(MapBytes(), map);
  // Marks cover both directions: pixel 0 gained ink, (1, 1) lost it, and pixel 1 was empty before
  // and after.
  EXPECT_EQ(Change(0), 1);
  EXPECT_EQ(Change(kW + 1), 1);
  EXPECT_EQ(Change(1), 0);
  // The back part leaves the page along with the old background, while the front part stays.
  EXPECT_EQ(PlacedNames(), std::vector<std::string>{"Front"});
  EXPECT_EQ(services.log.Starting({"ink-changed", "image-changed", "undo-step"}),
            (std::vector<std::string>{"image-changed:Board:0:none:8x6:8x6", "ink-changed:page:0:none:1",
                                      "undo-step"}));
  EXPECT_EQ(root->changeFlags & 0x73, 0x73);
  // The old ink is the snapshot: a swap brings it back.
  ink.SwapInkWithSnapshot();
  EXPECT_EQ(Map()[kW + 1], kRed);
}

TEST_F(InkClearTest, ExchangeOnADesktopPageCapturesTheDesktopFirst) {
  root->SetPageWindowMode(1, nullptr);
  ink.ClearCommand(7);
  EXPECT_EQ(services.log.Starting({"capture-desktop"}), std::vector<std::string>{"capture-desktop:Board"});
  // The page has left desktop mode, so it now shows the captured picture as an ordinary page.
  EXPECT_EQ(root->GetPageWindowMode(0), 0);
}

TEST_F(InkClearTest, ExchangeWithoutAPagePictureKeepsTheInk) {
  // Without kind data the board has no page picture to exchange with. The command must not drop
  // the ink then, but it still closes its undo step.
  root->kindData.reset();
  Map()[3] = kRed;
  ink.ClearCommand(7);
  EXPECT_EQ(Map()[3], kRed);
  EXPECT_EQ(services.log.calls.back(), "undo-step");
}

}  // namespace
}  // namespace quillory::inkclear_test
