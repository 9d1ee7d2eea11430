// The mouse part of screen recordings: the program's own template document, and each mouse-part choice
// of the page builder over a recording whose buttons go down and up again.
#include "media/Mousetemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "media/Recordedpages.h"
#include "media/Screenrecstream.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::mousepart_test {
namespace {

class MousePart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterSoundKind();
  }
  // InstallFileM hands back the instance it replaces; keeping that lets TearDown put it back, so
  // no installed pointer to this fixture's files outlives the test.
  void SetUp() override { previous = InstallFileM(&files); }
  void TearDown() override { InstallFileM(previous); }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  TFileM files{16 << 20};
  TFileM* previous = nullptr;
};

// Gives the first sound placed on the page, or null both when the page has no list and when the
// list holds no sound.
const TObj* PlacedSound(TObj& mouse, int32_t page) {
  if (const PlacementList* list = mouse.PageList(page))
    for (const auto& k : *list)
      if (k->part->kind == kindSound) return k->part;
  return nullptr;
}

TEST_F(MousePart, TheTemplateOpensAsAMouseWhosePagesPressItsButtonsAndWhoseSoundPlaysWhilePressed) {
  std::unique_ptr<TObj> mouse = TObj::OpenFromStream(MousePartTemplate());
  ASSERT_TRUE(mouse);
  // Fatal, because the cast to TImageObjData below holds only for a picture.
  ASSERT_EQ(mouse->kind, kindPicture);
  EXPECT_EQ(mouse->name, "ﾏｳｽ（音入り）");
  EXPECT_EQ(mouse->text, "「マウス」の画像です。");
  EXPECT_EQ(mouse->width, 61);
  EXPECT_EQ(mouse->height, 61);
  ASSERT_EQ(mouse->PageCount(), 4);
  auto& pictures = static_cast<TImageObjData&>(*mouse->kindData);
  // The page number doubles as a bit mask of held buttons: bit 0 is the left one, bit 1 the right,
  // so page 0 has none down and page 3 both.
  for (int32_t pressed = 0; pressed < 4; ++pressed) {
    SCOPED_TRACE(pressed);
    const std::unique_ptr<TImg> page = pictures.PagePicture(pressed);
    ASSERT_TRUE(page);
    // A pixel of the mouse's body is the reference: a button counts as pressed when its pixel
    // differs from the body, whatever the exact colours are.
    const uint32_t body = page->Row(45)[30];
    EXPECT_EQ(page->Row(20)[22] != body, (pressed & 1) != 0);  // left button
    EXPECT_EQ(page->Row(20)[38] != body, (pressed & 2) != 0);  // right button
    EXPECT_EQ(page->Row(60)[0] >> 24, 0u);                     // clear around the mouse
    const TObj* sound = PlacedSound(*mouse, pressed);
    ASSERT_NE(sound, nullptr);
    // The last placement carries the sound's own page: 0, named 停止 below, while nothing is
    // pressed, and 1, named 再生, for the three pressed pages.
    EXPECT_EQ(mouse->PageList(pressed)->back()->pagePos, pressed == 0 ? 0 : 1);
  }
  ASSERT_FALSE(mouse->children.empty());
  TObj& sound = *mouse->children[0];
  EXPECT_EQ(sound.kind, kindSound);
  EXPECT_EQ(sound.GetPageName(0), "停止");
  EXPECT_EQ(sound.GetPageName(1), "再生");
  auto* data = dynamic_cast<TSoundObjData*>(sound.kindData.get());
  ASSERT_TRUE(data && data->SoundFile);
  EXPECT_GT(data->SoundFile->GetSize(), 26);  // a header and its click
}

TEST_F(MousePart, EachChoiceAddsItsMouseAndAButtonChangeSplitsThePage) {
  struct Case {
    int32_t choice;
    bool mouse;
    double scale;
    bool click;
    std::vector<int32_t> durations;
    std::vector<int32_t> buttonsByPage;  // the mouse's page position on each page
  };
  // The records lie at 0, 100 and 200 ms. Each button change gives two pages at its time, a 0 ms
  // page with the old buttons and then one with the new: 100 ms up, 0 ms still up, 100 ms down, 0
  // ms still down, and a last page up again.
  const std::vector<int32_t> split = {100, 0, 100, 0, 0};
  const std::vector<int32_t> states = {0, 0, 1, 1, 0};
  // Choices 1 and 2 show the mouse at its own size, 3 and 4 at double size; 2 and 4 add the click.
  // Choice 0 has no mouse, and with the cursor not shown either, the pointer records make no
  // pages.
  const Case cases[] = {
      {0, false, 1, false, {100}, {}},
      {1, true, 1, false, split, states},
      {2, true, 1, true, split, states},
      {3, true, 2, false, split, states},
      {4, true, 2, true, split, states},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
    TObj& part = *TObj::CreateChild(*root, "Rec", kindPicture, 0);
    part.SetSizeCentered(32, 16, nullptr);
    CaptureBitmap bitmap(32, 16, 32);
    std::vector<uint8_t> stream;
    // The callback appends the writer's bytes to stream, which it holds by reference; stream is
    // declared first so that it outlives the writer.
    ScreenRecordWriter writer(16, bitmap.stride(),
                              [&](const uint8_t* d, size_t n) { stream.insert(stream.end(), d, d + n); });
    bitmap.Store(std::vector<uint32_t>(32 * 16, 0xFF808080));
    writer.WriteCursor(0, 0, 110, 55, 0);
    writer.WriteFrame(0, bitmap);
    writer.WriteCursor(100, 0, 110, 55, 1);  // the left button goes down where the pointer is
    writer.WriteCursor(200, 0, 112, 55, 0);  // and up while it moves on
    writer.WriteEnd();

    RecordedScreen screen;
    screen.left = 100;
    screen.top = 50;
    screen.cursorDisplay = 0;
    // The cursor records name entry 0, so the list gets one; an empty entry is a cursor without a
    // picture.
    screen.cursors.push_back(std::nullopt);
    screen.runMode = true;
    screen.mouseChoice = c.choice;
    RecordedPageBuilder builder(part, screen);
    builder.BuildRecordedPages(stream.data(), stream.size());

    std::vector<int32_t> durations;
    for (int32_t p = 0; p < part.PageCount(); ++p) durations.push_back(part.GetPageDuration(p));
    EXPECT_EQ(durations, c.durations);
    TObj* mouse = part.FindChild("ﾏｳｽ（音入り）");
    ASSERT_EQ(mouse != nullptr, c.mouse);
    if (!mouse) continue;
    EXPECT_EQ(mouse->scaleX, c.scale);
    std::vector<int32_t> buttons;
    for (int32_t p = 0; p < part.PageCount(); ++p) {
      const Placement* k = mouse->GetPlacement(p);
      ASSERT_NE(k, nullptr) << p;
      buttons.push_back(static_cast<int32_t>(k->pagePos));
    }
    EXPECT_EQ(buttons, c.buttonsByPage);
    // Its top-left corner on the pointer: 10 right of the recording's left edge, 5 below its top.
    const Placement* first = mouse->GetPlacement(0);
    // Placements give centres, measured from the part's centre with y upwards, so half the 32 x 16
    // part and half the scaled 61 pixel mouse come in. Scale 1 gives (-6 + 30.5, 3 - 30.5) =
    // (24.5, -27.5), scale 2 gives (55, -58).
    EXPECT_DOUBLE_EQ(first->x, (10 - 16) + 61 * c.scale * 0.5);
    EXPECT_DOUBLE_EQ(first->y, (8 - 5) - 61 * c.scale * 0.5);
    // Page 1 is the mouse with its left button down, where the template has its sound; a choice
    // without the click must show none there.
    EXPECT_EQ(PlacedSound(*mouse, 1) != nullptr, c.click);
    // In front of the picture's other children on every page.
    for (int32_t p = 0; p < part.PageCount(); ++p) EXPECT_EQ(part.PageList(p)->back()->part, mouse) << p;
  }
}

TEST_F(MousePart, APointerAtTheEndsOfTheIntegerRangePlacesTheMouseThereWithoutWrappingRound) {
  struct Case {
    int32_t x, y;
  };
  // Taking off the recording's origin leaves the 32-bit range in both rows: INT32_MIN + 1 - 100
  // falls below it, and 50 - INT32_MIN lies above it.
  const Case cases[] = {{INT32_MIN + 1, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindControl);
    TObj& part = *TObj::CreateChild(*root, "Rec", kindPicture, 0);
    part.SetSizeCentered(32, 16, nullptr);
    CaptureBitmap bitmap(32, 16, 32);
    std::vector<uint8_t> stream;
    ScreenRecordWriter writer(16, bitmap.stride(),
                              [&](const uint8_t* d, size_t n) { stream.insert(stream.end(), d, d + n); });
    bitmap.Store(std::vector<uint32_t>(32 * 16, 0xFF808080));
    writer.WriteCursor(0, 0, c.x, c.y, 0);
    writer.WriteFrame(0, bitmap);
    writer.WriteEnd();

    RecordedScreen screen;
    screen.left = 100;
    screen.top = 50;
    screen.cursors.push_back(std::nullopt);
    screen.mouseChoice = 1;
    RecordedPageBuilder builder(part, screen);
    builder.BuildRecordedPages(stream.data(), stream.size());

    TObj* mouse = part.FindChild("ﾏｳｽ（音入り）");
    ASSERT_NE(mouse, nullptr);
    const Placement* first = mouse->GetPlacement(0);
    ASSERT_NE(first, nullptr);
    // Worked out in double, so the expected value can't overflow either: the first row gives x =
    // -2147483647 - 116 + 30.5 = -2147483732.5.
    EXPECT_DOUBLE_EQ(first->x, (static_cast<double>(c.x) - 100 - 16) + 61 * 0.5);
    EXPECT_DOUBLE_EQ(first->y, (8 - (static_cast<double>(c.y) - 50)) - 61 * 0.5);
  }
}

}  // namespace
}  // namespace quillory::mousepart_test
