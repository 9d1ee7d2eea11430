// A hide part made by the whiteboard engine, clicked in the run: the first click reveals what it hides,
// the next one hides it again unless the pen asked not to repeat.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "platform/Serviceslot.h"
#include "run/tests/Pointerfakes.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"

namespace quillory::hidepartclick_test {
namespace {

constexpr int32_t kHidePen = 8;
constexpr int32_t kArrow = 4;

// The board as the run sees it while the user holds `tool`.
class HeldToolBoard final : public NullWhiteboardServices {
 public:
  HeldToolBoard(TObj* document, int32_t tool) : document_(document), tool_(tool) {}
  int32_t BoardTool() override { return tool_; }
  TObj* CurrentDocument() override { return document_; }

 private:
  TObj* document_;
  int32_t tool_;
};

class HidePartClick : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterImageKinds(); }

  // The cut's 20 x 10 picture on the board, turned into a hide part with the pen's option word.
  TObj& MakeHidePart(int32_t options) {
    TObj& part = b.Child(*b.root, "Image", 1, kindPicture);
    part.SetSizeCentered(20, 10, nullptr);
    TImg picture(20, 10);
    picture.Fill(0xFF777777);
    dynamic_cast<TImageObjData&>(*part.kindData).SetPageImage(-1, &picture, nullptr);
    TKRExeDM board;
    board.Container = b.root.get();
    board.Tool = kHidePen;
    board.Settings.PenKind[kHidePen] = 5;
    board.Settings.PenWidthIndex[kHidePen] = 7;
    board.Settings.PenFlags[kHidePen] = options;
    board.MakeHidePart(part, nullptr, 0, 0, 1, 1, {-10, -5, 10, 5}, 1, 1, false);
    return part;
  }
  void Click(TObj& part) {
    b.engine.TrackPointer(10, 10, &part, b.root.get(), 0, 1, 1.0, 1.0, nullptr);
    b.engine.PointerDown(10, 10, &part, b.root.get(), 1, 0, 0, 1.0, 1.0, nullptr);
    b.clock.Advance(100);
    b.engine.PointerUp(10, 10, 0, b.root.get(), 0, 0, nullptr);
  }

  testing::PointerBoard b;
};

TEST_F(HidePartClick, EachClickAdvancesOnePageAndRepeatsUnlessTheOptionStopsIt) {
  const struct {
    const char* what;
    int32_t options;
    int32_t tool;      // the tool held while clicking
    int32_t pages[3];  // the page after each of three clicks
  } cases[] = {
      {"repeat, pen held", 0, kHidePen, {1, 0, 1}},
      {"repeat, arrow held", 0, kArrow, {1, 0, 1}},
      {"no repeat, pen held: the content stays revealed", 4, kHidePen, {1, 1, 1}},
      {"no repeat, arrow held", 4, kArrow, {1, 0, 1}},
  };
  for (const auto& c : cases) {
    HeldToolBoard held(b.root.get(), c.tool);
    platform::ScopedService<WhiteboardSlot, WhiteboardServices> installed(&held);
    TObj& part = MakeHidePart(c.options);
    ASSERT_EQ(part.PageCount(), 2) << c.what;
    EXPECT_EQ(part.pageIndex, 0) << c.what;
    for (int32_t i = 0; i < 3; ++i) {
      Click(part);
      EXPECT_EQ(part.pageIndex, c.pages[i]) << c.what << " click " << i;
    }
  }
}

}  // namespace
}  // namespace quillory::hidepartclick_test
