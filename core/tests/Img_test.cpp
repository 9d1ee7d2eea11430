#include "core/Img.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <vector>

#include "tests/fakes/RecordingDocfilesServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::img_test {
namespace {

// An image on (0, 0, w, h) holding the given pixels, rows top first.
std::unique_ptr<TImg> Picture(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
  auto img = TImg::CreateInRect(0, 0, w, h);
  std::copy(pixels.begin(), pixels.end(), img->pixels());
  return img;
}

TEST(Img, ConstructionGivesTheCentredRectangleOrTheEmptyImage) {
  struct Case {
    int32_t w, h;
    TRect place;
    bool empty;
  } cases[] = {
      {5, 3, {-2, -1, 3, 2}, false}, {4, 4, {-2, -2, 2, 2}, false}, {1, 1, {0, 0, 1, 1}, false},
      {0, 7, {0, 0, 0, 0}, true},    {3, -1, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    TImg img(c.w, c.h);
    EXPECT_EQ(img.placeRect(), c.place) << c.w << "x" << c.h;
    EXPECT_EQ(img.storedRect(), c.place);
    EXPECT_EQ(img.HasPixels(), !c.empty);
    EXPECT_TRUE(img.IsTransparent());
    EXPECT_EQ(img.quality(), 0);
  }
}

// Reshaping keeps the store while it holds the new size and is less than twice it; else the image
// gets a cleared store of the new size.
TEST(Img, ReshapeKeepsAStoreThatFitsAndClearsANewOne) {
  struct Case {
    TRect place;
    bool kept;
  };
  const Case cases[] = {
      {{5, 6, 105, 56}, true},   // the same size elsewhere
      {{0, 0, 60, 60}, true},    // 3720 of 5200 pixels
      {{0, 0, 40, 40}, false},   // 1680: the store is more than twice that
      {{0, 0, 101, 50}, false},  // more than the store holds
  };
  for (const Case& c : cases) {
    TImg img(100, 50);
    img.Fill(0xFF123456u);
    const uint32_t* store = img.pixels();
    img.Reshape(c.place);
    ASSERT_TRUE(img.HasPixels());
    if (c.kept) {
      EXPECT_EQ(img.pixels(), store);
    }
    EXPECT_EQ(img.IsTransparent(), !c.kept);
    EXPECT_EQ(img.placeRect(), c.place);
    EXPECT_EQ(img.width(), c.place.Width());
    EXPECT_EQ(img.height(), c.place.Height());
  }
  TImg img(10, 10);
  img.Reshape({0, 0, 0, 5});
  EXPECT_FALSE(img.HasPixels());
}

TEST(Img, CreateScaledCopiesNearestAndCreateCopyDropsTheQuality) {
  auto src = Picture(2, 2, {1, 2, 3, 4});
  auto scaled = TImg::CreateScaled(4, 3, *src);
  // Row y takes source row y * 2 / 3, column x source column x * 2 / 4.
  const std::vector<uint32_t> expected = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4};
  EXPECT_EQ(std::vector<uint32_t>(scaled->pixels(), scaled->pixels() + 12), expected);

  src->SetQuality(80);
  auto copy = TImg::CreateCopy(*src);
  EXPECT_EQ(copy->placeRect(), src->placeRect());
  EXPECT_EQ(copy->GetPixel(1, 1), 4u);
  EXPECT_EQ(copy->quality(), 0);
}

TEST(Img, GetOpaqueBounds) {
  auto lastRow = TImg::CreateInRect(-2, -2, 2, 2);
  lastRow->Row(3)[1] = 0x01000000;
  EXPECT_EQ(lastRow->GetOpaqueBounds(), (TRect{-1, 1, 0, 2}));

  TImg one(6, 8);  // placed at (-3, -4)
  one.Row(4)[3] = 0xFF123456;
  EXPECT_EQ(one.GetOpaqueBounds(), (TRect{0, 0, 1, 1}));

  TImg clear(6, 8);
  EXPECT_EQ(clear.GetOpaqueBounds(), (TRect{0, 4, 0, 4}));
  clear.Fill(0x00FFFFFF);  // colour without alpha is not visible
  EXPECT_EQ(clear.GetOpaqueBounds(), (TRect{0, 4, 0, 4}));
}

// The sides come from different rows, a later row reaching further out than an earlier one, with an empty
// row between them.
TEST(Img, GetOpaqueBoundsTakesEachSideFromItsOwnRow) {
  auto img = TImg::CreateInRect(0, 0, 40, 6);
  img->Row(1)[20] = 0x80000000;
  img->Row(3)[3] = 0x01000000;
  img->Row(3)[36] = 0x01000000;
  img->Row(4)[1] = 0xFF000000;
  img->Row(4)[39] = 0xFF000000;
  img->Row(4)[10] = 0x00FFFFFF;  // colour without alpha is not visible
  EXPECT_EQ(img->GetOpaqueBounds(), (TRect{1, 1, 40, 5}));
}

TEST(Img, FillEllipseUsesTheInclusiveRectAndTheStrictLimit) {
  auto img = TImg::CreateInRect(-1, -1, 6, 6);
  img->FillEllipse({0, 0, 4, 4}, 0xFFFFFFFF);
  for (auto [x, y] : {std::pair{0, 2}, {4, 2}, {2, 0}, {2, 4}})
    EXPECT_EQ(img->GetPixel(x, y), 0u) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}, {2, 2}})
    EXPECT_EQ(img->GetPixel(x, y), 0xFFFFFFFFu) << x << "," << y;

  auto flat = TImg::CreateInRect(0, 0, 5, 5);
  flat->FillEllipse({1, 1, 1, 4}, 0xFFFFFFFF);
  flat->FillEllipse({1, 2, 4, 2}, 0xFFFFFFFF);
  EXPECT_TRUE(flat->IsTransparent());
}

TEST(Img, FillDiamondIsComputedFromTheClippedRect) {
  auto img = TImg::CreateInRect(0, 0, 5, 3);
  img->FillDiamond({-4, 0, 5, 3}, 1);                     // clipped to (0, 0, 5, 3): mid row 1
  const std::vector<uint32_t> expected = {0, 1, 1, 1, 0,  //
                                          1, 1, 1, 1, 1,  //
                                          0, 1, 1, 1, 0};
  EXPECT_EQ(std::vector<uint32_t>(img->pixels(), img->pixels() + 15), expected);
}

TEST(Img, FrameRectDrawsOnlyTheLinesInsideTheImage) {
  auto img = TImg::CreateInRect(0, 0, 4, 4);
  img->FrameRect({-1, 1, 3, 5}, 1);                    // left column and bottom row lie outside
  const std::vector<uint32_t> expected = {0, 0, 0, 0,  //
                                          1, 1, 1, 0,  //
                                          0, 0, 1, 0,  //
                                          0, 0, 1, 0};
  EXPECT_EQ(std::vector<uint32_t>(img->pixels(), img->pixels() + 16), expected);
}

TEST(Img, TintRectBlendsVisiblePixelsAndNeverLowersAlpha) {
  auto img = Picture(3, 1, {0x00102030, 0xFF000000, 0x40FF0000});
  img->TintRect({0, 0, 3, 1}, 0xFFFFFFFF, 128);
  EXPECT_EQ(img->GetPixel(0, 0), 0x00102030u);  // transparent pixels stay
  EXPECT_EQ(img->GetPixel(1, 0), 0xFF808080u);  // a = 128, t = 127: 255 x 128 / 255
  // a = 128, t = 127 x 64 / 255 = 31: red (255 x 128 + 255 x 31) / 159, green and blue 255 x 128 / 159.
  EXPECT_EQ(img->GetPixel(2, 0), 0x80FFCDCDu);
  img->TintRect({0, 0, 3, 1}, 0x10000000, 255);  // weak tint: alpha stays at the larger value
  EXPECT_EQ(img->GetPixel(1, 0) >> 24, 0xFFu);
}

TEST(Img, ResizeCanvasKeepsTheOriginOrTheCentre) {
  auto origin = TImg::CreateInRect(0, 0, 10, 10);
  origin->Row(0)[0] = 7;
  origin->ResizeCanvas(20, 20);
  EXPECT_EQ(origin->placeRect(), (TRect{0, 0, 20, 20}));
  EXPECT_EQ(origin->storedRect(), origin->placeRect());
  EXPECT_EQ(origin->Row(5)[5], 7u);

  TImg centred(4, 4);
  centred.Row(1)[1] = 9;
  centred.SetQuality(50);
  centred.ResizeCanvas(2, 2);  // crop: old (1, 1) goes to (0, 0)
  EXPECT_EQ(centred.placeRect(), (TRect{-1, -1, 1, 1}));
  EXPECT_EQ(centred.Row(0)[0], 9u);
  EXPECT_EQ(centred.quality(), 0);

  centred.ResizeCanvas(0, 5);
  EXPECT_FALSE(centred.HasPixels());
  EXPECT_EQ(centred.placeRect(), (TRect{}));
}

TEST(Img, ResampleToItsOwnSizeShiftsByHalfAPixel) {
  TImg img(2, 1);
  img.Row(0)[0] = 0xFFFF0000;
  img.Row(0)[1] = 0xFF0000FF;
  img.Resample(2, 1);
  EXPECT_EQ(img.Row(0)[0], 0x40FF0000u);  // the corner: one quarter of the weight
  EXPECT_EQ(img.Row(0)[1], 0x80800080u);  // half red, half blue, half the weight
  EXPECT_EQ(img.placeRect(), (TRect{-1, 0, 1, 1}));
}

TEST(Img, SampleBilinear) {
  auto img = Picture(2, 2, {0xFF102030, 0xFF405060, 0x00FFFFFF, 0xFF000000});
  struct Case {
    int32_t x, y;
    uint32_t pixel;
  } cases[] = {
      {512, 512, 0xFF102030},  // the centre of a pixel is that pixel
      {1536, 512, 0xFF405060},
      {512, 1536, 0},           // a transparent pixel whose neighbours differ
      {0, 0, 0x40102030},       // corner: three transparent neighbours
      {-1, 512, 0},             // negative coordinates
      {3072, 512, 0},           // cx beyond the width
      {1024, 512, 0xFF283848},  // between two opaque pixels: the mean, rounded
  };
  for (const Case& c : cases) EXPECT_EQ(img->SampleBilinear(c.x, c.y).pixel, c.pixel) << c.x << "," << c.y;
  const BilinearSample s = img->SampleBilinear(1024, 512);
  EXPECT_EQ((std::array{s.a, s.r, s.g, s.b}), (std::array{255, 0x28, 0x38, 0x48}));

  EXPECT_NE(img->SampleBilinearClamped(2048, 512).pixel, 0u);
  EXPECT_EQ(img->SampleBilinearClamped(2049, 512).pixel, 0u);
  EXPECT_EQ(img->SampleBilinearClamped(-1025, 0).pixel, 0u);
}

TEST(Img, DownscaleToAveragesBoxesWithRounding) {
  auto src = Picture(4, 2,
                     {0xFF000000, 0xFF000001, 0xFF000010, 0xFF000020,  //
                      0xFF000002, 0xFF000002, 0x00000030, 0xFF000040});
  TImg dest(2, 1);
  src->DownscaleTo(dest);
  // Column 0: blue (0 + 1 + 2 + 2 + 2) / 4 = 1; column 1: (16 + 32 + 48 + 64 + 2) / 4 = 40, alpha
  // (3 x 255 + 2) / 4 = 191.
  EXPECT_EQ(dest.Row(0)[0], 0xFF000001u);
  EXPECT_EQ(dest.Row(0)[1], 0xBF000028u);
}

void* FailAlways(size_t, bool) { return nullptr; }
int failuresLeft = 0;
void* FailOnce(size_t bytes, bool clear) {
  if (failuresLeft-- > 0) return nullptr;
  return clear ? calloc(bytes, 1) : malloc(bytes);
}

TEST(Img, AllocationFailureReleasesCachesRetriesOnceThenReports) {
  testing::RecordingUiHost ui;
  testing::RecordingDocfilesServices docfiles;
  failuresLeft = 1;
  PixelAllocator previous = SetPixelAllocator(FailOnce);
  TImg retried(3, 3);
  EXPECT_TRUE(retried.HasPixels());
  EXPECT_EQ(docfiles.releaseCaches, 1);
  EXPECT_TRUE(ui.boxes.empty());

  SetPixelAllocator(FailAlways);
  TImg failed(3, 3);
  SetPixelAllocator(previous);
  EXPECT_FALSE(failed.HasPixels());
  EXPECT_EQ(failed.placeRect(), (TRect{}));
  EXPECT_EQ(docfiles.releaseCaches, 2);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].type, platform::MsgType::Error);
  EXPECT_EQ(ui.boxes[0].text, "ﾒﾓﾘが足りません (Image)");
  failed.Fill(1);  // operations on an image without pixels do nothing
  EXPECT_TRUE(failed.IsTransparent());
}

TEST(Img, BitmapExchange) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, 0x80102030);
  argb.setPixel(1, 0, 0x00405060);
  TImg img;
  img.AssignFromBitmap(argb, false);
  EXPECT_EQ(img.placeRect(), (TRect{-1, 0, 1, 1}));
  EXPECT_EQ(img.Row(0)[0], 0x80102030u);
  EXPECT_EQ(img.Row(0)[1], 0x00405060u);
  img.AssignFromBitmap(argb, true);
  EXPECT_EQ(img.Row(0)[1], 0xFF405060u);

  QImage rgb24(1, 2, QImage::Format_RGB888);
  rgb24.setPixel(0, 1, 0x00AABBCC);
  img.AssignFromBitmap(rgb24, false);  // same pixel count: the store is reused
  EXPECT_EQ(rgb24.format(), QImage::Format_ARGB32);
  EXPECT_EQ(img.GetPixel(0, 0), 0xFFAABBCCu);

  QImage out(3, 3, QImage::Format_ARGB32);
  out.fill(0);
  img.AssignToBitmap(out);
  EXPECT_EQ(out.pixel(0, 1), 0xFFAABBCCu);
}

TEST(Img, DrawToCanvasScalesNearestInOneBitmapOrInStrips) {
  auto src = Picture(2, 2, {0x10FF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  for (auto [w, h] : {std::pair{128, 128}, {200, 100}}) {
    QImage canvas(w + 10, h + 10, QImage::Format_RGB32);
    canvas.fill(0xFF000000);
    {
      QPainter painter(&canvas);
      src->DrawToCanvas(painter, 5, 3, 5 + w, 3 + h);
    }
    EXPECT_EQ(canvas.pixel(5, 3), 0xFFFF0000u) << w;  // colour only, alpha ignored
    EXPECT_EQ(canvas.pixel(5 + w - 1, 3), 0xFF00FF00u) << w;
    EXPECT_EQ(canvas.pixel(5, 3 + h - 1), 0xFF0000FFu) << w;
    EXPECT_EQ(canvas.pixel(5 + w / 2, 3 + h / 2), 0xFFFFFFFFu) << w;
    EXPECT_EQ(canvas.pixel(5 + w / 2 - 1, 3 + h / 2 - 1), 0xFFFF0000u) << w;
    EXPECT_EQ(canvas.pixel(4, 3), 0xFF000000u) << w;  // nothing outside the rectangle
    EXPECT_EQ(canvas.pixel(5, 3 + h), 0xFF000000u) << w;
  }
}

}  // namespace
}  // namespace quillory::img_test
