// "@Draw" in the full program: a part stamped into the page's ink again after its look changed, by itself
// or by a part inside it, leaves its new look, not the rendering of its first stamp.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "render/Ink.h"
#include "run/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Services.h"

namespace quillory::drawstamp_test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
// Opaque red and opaque blue ink: two bits each of alpha, blue, green and red.
constexpr int32_t kRedInk = 0xC3, kBlueInk = 0xF0;

void Paint(TObj& picture, uint32_t colour) {
  TImg image(picture.width, picture.height);
  image.Fill(colour);
  KindTable(kindPicture).SetPageImage(*picture.kindData, 0, image, nullptr);
}

// At the board's centre: a red picture "Plain", and a group "Group" holding a red picture "Face", each
// placed far from the centre so that they do not cover where they are stamped.
struct StampBoard {
  static constexpr const char* kName = "stamp.bhn";
  static std::unique_ptr<TObj> Make() {
    auto root = TObj::CreateRoot("Board", kindControl);
    root->width = 320;
    root->height = 240;
    TObj* plain = TObj::CreateChild(*root, "Plain", kindPicture, -1);
    TObj* group = TObj::CreateChild(*root, "Group", kindControl, -1);
    TObj* face = TObj::CreateChild(*group, "Face", kindPicture, -1);
    for (TObj* picture : {plain, face}) {
      picture->width = 40;
      picture->height = 40;
      Paint(*picture, kRed);
    }
    group->width = 40;
    group->height = 40;
    plain->x = -120;
    group->x = 120;
    return root;
  }
};

class DrawStampTest : public testing::ShownProgramBoardTest<StampBoard> {
 protected:
  // Stamps `part` fully opaque with its centre at the board's centre, and answers the ink byte there.
  int32_t StampAtCentre(TObj& part) {
    RunService().RegisterDraw(part, 0, 0, 255, nullptr);
    Step(1);
    InkLayer* ink = WhiteboardService().Ink();
    TKRDrawDataCache* cache = ink ? ink->LoadPageInk() : nullptr;
    if (cache == nullptr || cache->InkPlane() == nullptr) return -1;
    return cache->InkPlane()[static_cast<size_t>(cache->height / 2) * cache->width + cache->width / 2];
  }
};

TEST_F(DrawStampTest, AStampAfterAChangeShowsTheNewLook) {
  const struct {
    const char* stamped;
    const char* changed;
  } cases[] = {{"Plain", "Plain"}, {"Group", "Group/Face"}};
  for (const auto& c : cases) {
    TObj* stamped = board->document->FindChild(c.stamped);
    TObj* changed = board->document->FindChild(c.changed);
    ASSERT_NE(stamped, nullptr) << c.stamped;
    ASSERT_NE(changed, nullptr) << c.changed;
    EXPECT_EQ(StampAtCentre(*stamped), kRedInk) << c.stamped;
    Paint(*changed, kBlue);
    changed->MarkChanged();
    EXPECT_EQ(StampAtCentre(*stamped), kBlueInk) << c.stamped;
  }
}

}  // namespace
}  // namespace quillory::drawstamp_test
