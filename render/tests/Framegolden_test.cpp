// Selection frames against golden pictures: the band of every mode and the handle frame at several
// zooms, stretched, turned and mirrored, over opaque, translucent and transparent pixels, with and without
// the layered hit mask. The cases and pictures come from tests/fixtures/render/frames/make_frames.py,
// which works every pixel out from the frame rules alone; compared exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "platform/Serviceslot.h"
#include "render/Frames.h"
#include "shell/Services.h"

namespace quillory::framegolden_test {
namespace {

std::string FixturePath(const std::string& name) {
  return std::string(QUILLORY_FIXTURES) + "/render/frames/" + name;
}

// Gives the mask a non-zero value, so cases with the layered flag set can show hit mask pixels in
// the picture.
struct LayeredShell : NullShellServices {
  uint32_t LayeredHitMask() override { return 0x04000000; }
};

struct FrameCase {
  std::string name;
  // mouse and drag are 32-bit here because a stream would read a uint8_t as one character, not as
  // a number. The test narrows them.
  int32_t w = 0, h = 0, mouse = 0, drag = 0, mode = 0, width = 0, handleW = 0, handleH = 0, layered = 0;
  int32_t imageW = 0, imageH = 0;
  TRect rect;
  DrawTransform t;
};

// googletest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

std::vector<FrameCase> LoadCases() {
  std::vector<FrameCase> cases;
  std::ifstream file(FixturePath("cases.txt"));
  for (std::string text; std::getline(file, text);) {
    std::istringstream line(text);
    FrameCase c;
    line >> c.name >> c.w >> c.h >> c.mouse >> c.drag >> c.mode >> c.width >> c.handleW >> c.handleH >>
        c.layered >> c.imageW >> c.imageH >> c.rect.left >> c.rect.top >> c.rect.right >> c.rect.bottom;
    // Both matrices come from the file, toLocal first, so no inverse is computed here that could
    // add rounding of its own.
    for (Affine* m : {&c.t.toLocal, &c.t.toTarget}) line >> m->a >> m->b >> m->c >> m->d >> m->e >> m->f;
    // Reading the last number may set eof but not fail, so a complete line is kept. A blank or
    // short line fails and is dropped.
    if (!line.fail()) cases.push_back(c);
  }
  return cases;
}

class FrameGolden : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameGolden, MatchesThePictureWorkedOutFromTheRules) {
  const FrameCase& c = GetParam();
  LayeredShell layered;
  NullShellServices plain;
  // Declared after both shells, so it is destroyed before the one it points to.
  platform::ScopedService<ShellSlot, ShellServices> shell(c.layered ? &layered : &plain);
  auto part = TObj::CreateBlank();
  part->width = c.w;
  part->height = c.h;
  part->anim.mouseModes = static_cast<uint8_t>(c.mouse);
  part->anim.dragFlags = static_cast<uint8_t>(c.drag);

  TImg background;
  ASSERT_TRUE(background.LoadPngFile(FixturePath("background.png")));
  const TRect place = CenteredRect(c.imageW, c.imageH);
  auto img = TImg::CreateInRect(place.left, place.top, place.right, place.bottom);
  // Row counts from 0, so the background is copied from its top left corner whatever place.left
  // and place.top are. It must be at least imageW by imageH.
  for (int32_t y = 0; y < c.imageH; ++y)
    for (int32_t x = 0; x < c.imageW; ++x) img->Row(y)[x] = background.Row(y)[x];
  DrawSelectionFrame(*part, img.get(), c.rect, c.t, c.mode, c.width, c.handleW, c.handleH);

  TImg want;
  ASSERT_TRUE(want.LoadPngFile(FixturePath(c.name + ".png")));
  // The sizes must match before the loop below, which indexes both images with the same x and y.
  ASSERT_EQ(want.width(), c.imageW);
  ASSERT_EQ(want.height(), c.imageH);
  int32_t differing = 0;
  std::string first;
  for (int32_t y = 0; y < c.imageH; ++y)
    for (int32_t x = 0; x < c.imageW; ++x) {
      const uint32_t got = img->Row(y)[x], expected = want.Row(y)[x];
      if (got == expected) continue;
      // Every mismatch is counted but only the first in row order is described, which keeps a
      // failure to one message.
      if (differing++ == 0) {
        std::ostringstream text;
        // Adds the origin back to give image coordinates: with place.left at -8, column 3 is
        // reported as -5. std::hex comes after them, so only the colours print in hex.
        text << "first at (" << x + place.left << ", " << y + place.top << "): " << std::hex << got
             << ", expected " << expected;
        first = text.str();
      }
    }
  EXPECT_EQ(differing, 0) << first;
}

// The case name is also the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FrameGolden, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillory::framegolden_test
