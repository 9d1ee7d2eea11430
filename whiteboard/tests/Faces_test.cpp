// The tool bar's built-in pictures and button faces: the atlas decode, tool-icon keying, the face of every
// built-in id and the faces that follow the board's state.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::faces_test {
namespace {

using platform::ScopedService;

constexpr uint32_t kFloor = 0x02000000;

class FaceShell : public NullShellServices {
 public:
  uint32_t MinimumFaceValue() override { return minimum; }
  int32_t RecordingTime() override { return recording; }
  bool CameraHoldActive() override { return cameraHold; }
  uint32_t minimum = kFloor;
  int32_t recording = -1;
  bool cameraHold = false;
};

class FaceNet : public NullNetServices {
 public:
  bool NetFormExists() override { return exists; }
  std::optional<int32_t> GetStatusWord() override { return word; }
  bool IsSharingActive() override { return sharing; }
  bool HoldsPageInput() override { return held; }
  bool exists = false;
  std::optional<int32_t> word;
  bool sharing = false;
  bool held = false;
};

class FaceJournal : public NullJournalServices {
 public:
  bool IsRecordingPending() override { return pending; }
  bool IsRecordingPaused() override { return paused; }
  bool pending = false;
  bool paused = false;
};

// An ink byte as the pixel it stands for, each 2-bit channel v as v x 85.
uint32_t ExpandInk(uint8_t d) {
  return uint32_t((d >> 6) & 3) * 85 << 24 | uint32_t(d & 3) * 85 << 16 | uint32_t((d >> 2) & 3) * 85 << 8 |
         uint32_t((d >> 4) & 3) * 85;
}

uint32_t Pixel(const TImg& face, int32_t x, int32_t y) { return face.Row(y)[x]; }

int32_t CountColour(const TImg& face, uint32_t colour, int32_t rowFrom = 0, int32_t rowTo = kFaceSize) {
  int32_t n = 0;
  for (int32_t y = rowFrom; y < rowTo; ++y)
    n += static_cast<int32_t>(std::count(face.Row(y), face.Row(y) + kFaceSize, colour));
  return n;
}

bool SamePixels(const TImg& a, const TImg& b) {
  return std::equal(a.pixels(), a.pixels() + kFaceSize * kFaceSize, b.pixels());
}

// The face shows the icon with its clear pixels raised to the floor.
bool SameFloored(const TImg& face, const TImg& icon) {
  return std::equal(face.pixels(), face.pixels() + kFaceSize * kFaceSize, icon.pixels(),
                    [](uint32_t f, uint32_t i) { return f == std::max(i, kFloor); });
}

class FacesTest : public ::testing::Test {
 protected:
  FacesTest() {
    dm.DecodeIconAtlas();
    dm.BuildToolIcons();
    root = TObj::CreateRoot("Board", kindControl);
    root->InsertPage(1, "", -1);
    root->InsertPage(2, "", -1);
    dm.Container = root.get();
  }

  // A bar of the given ids.
  void SetBar(std::initializer_list<int32_t> ids) {
    dm.Settings.ButtonIds.fill(0);
    std::copy(ids.begin(), ids.end(), dm.Settings.ButtonIds.begin());
    dm.Settings.ButtonCount = static_cast<int32_t>(ids.size());
  }

  // The decoded ink byte of atlas icon n at (x, y).
  uint8_t AtlasByte(int32_t n, int32_t x, int32_t y) const {
    return dm.IconAtlas[size_t((n / 9) * kFaceSize + y) * kAtlasWidth + (n % 9) * kFaceSize + x];
  }

  // Atlas icon n as the face shows it before any state marks: expanded and floored.
  uint32_t AtlasPixel(int32_t n, int32_t x, int32_t y) const {
    return std::max(ExpandInk(AtlasByte(n, x, y)), kFloor);
  }

  // The (x, y) of the last pixel of atlas icon n holding `inkByte`, or nullopt.
  std::optional<std::pair<int32_t, int32_t>> LastAtlasPixel(int32_t n, uint8_t inkByte) const {
    std::optional<std::pair<int32_t, int32_t>> found;
    for (int32_t y = 0; y < kFaceSize; ++y)
      for (int32_t x = 0; x < kFaceSize; ++x)
        if (AtlasByte(n, x, y) == inkByte) found = {x, y};
    return found;
  }

  TImg& Face(int32_t slot, int32_t pressed) { return *dm.ButtonFaces[slot][pressed]; }

  FaceShell shell;
  FaceNet net;
  FaceJournal journal;
  ScopedService<ShellSlot, ShellServices> shellScope{&shell};
  ScopedService<NetSlot, NetServices> netScope{&net};
  ScopedService<JournalSlot, JournalServices> journalScope{&journal};
  TKRExeDM dm;
  std::unique_ptr<TObj> root;
};

// --- Atlas ---

TEST(IconAtlasDecode, RunsFillTheAtlasAndStopAtItsEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    size_t inked;  // bytes of 0xC3 from the start; the rest stays empty
  };
  const std::vector<Case> cases = {
      // Header, then a run of 10 (code 9) and a single pixel.
      {"short_run", {0xC2, 1, 0, 0, 100, 0, 0, 0, 9, 0xC3, 0xC3}, 11},
      // A run of 0x10000 pixels (three-byte count 0xFFFF) is cut at 45000.
      {"run_past_end", {0xC2, 1, 0, 0, 100, 0, 0, 0, 61, 0xFF, 0xFF, 0xC3}, 45000},
      // The header's size is not read: a bogus one decodes the same.
      {"header_ignored", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80, 4, 0xC3}, 5},
      // Code that ends inside the header leaves everything empty.
      {"header_only", {0xC2, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> atlas(kIconAtlasBytes, 0);
    DecodeIconAtlasCode(c.code, atlas.data());
    const auto firstEmpty = std::find_if(atlas.begin(), atlas.end(), [](uint8_t b) { return b != 0xC3; });
    EXPECT_EQ(static_cast<size_t>(firstEmpty - atlas.begin()), c.inked);
    EXPECT_TRUE(std::all_of(firstEmpty, atlas.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(FacesTest, BuiltInAtlasHoldsTheMarkerColoursFaceBuildingNeeds) {
  ASSERT_NE(dm.IconAtlas, nullptr);
  struct Marker {
    const char* what;
    int32_t icon;
    uint8_t inkByte;
  };
  const Marker markers[] = {{"pen blue marker", 5, 0xF0},          {"pen red fill", 5, 0xC3},
                            {"broad pen blue marker", 6, 0xF0},    {"broad pen white cap", 6, 0xFF},
                            {"pressed pen blue marker", 14, 0xF0}, {"arrow red", 2, 0xC3},
                            {"magnifier white", 1, 0xFF},          {"pressed magnifier white", 10, 0xFF}};
  for (const Marker& m : markers) EXPECT_TRUE(LastAtlasPixel(m.icon, m.inkByte)) << m.what;
  // The decoded atlas takes its 45000 bytes; the spare bytes behind it stay empty.
  EXPECT_TRUE(std::all_of(dm.IconAtlas.get() + 45000, dm.IconAtlas.get() + kIconAtlasBytes,
                          [](uint8_t b) { return b == 0; }));
}

// --- Tool icons ---

// A 50 x 50 8-bit RGB PNG built byte by byte: `key` at the top left and at (20, 20), `body` elsewhere.
std::vector<uint8_t> HandMadePng(uint32_t key, uint32_t body) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < 50; ++y) {
    raw.push_back(0);  // filter: none
    for (int32_t x = 0; x < 50; ++x) {
      const uint32_t c = (x == 0 && y == 0) || (x == 20 && y == 20) ? key : body;
      raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&png](const char* type, const std::vector<uint8_t>& data) {
    const auto put32 = [&png](uint32_t v) {
      png.insert(png.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    put32(static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  chunk("IHDR", {0, 0, 0, 50, 0, 0, 0, 50, 8, 2, 0, 0, 0});
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

TEST(ToolIconDecode, TopLeftColourTurnsTransparentWhereverItAppears) {
  const std::vector<uint8_t> png = HandMadePng(0xFF00FF, 0x102030);
  const std::unique_ptr<TImg> icon = DecodeToolIcon(png);
  ASSERT_TRUE(icon && icon->HasPixels());
  EXPECT_EQ(Pixel(*icon, 0, 0), 0u);
  EXPECT_EQ(Pixel(*icon, 20, 20), 0u);  // inside the picture too
  EXPECT_EQ(Pixel(*icon, 21, 20), 0xFF102030u);
  EXPECT_EQ(Pixel(*icon, 49, 49), 0xFF102030u);
}

TEST(ToolIconDecode, DamagedDataGivesATransparentIcon) {
  std::vector<uint8_t> png = HandMadePng(0xFF00FF, 0x102030);
  png.resize(png.size() / 2);
  const std::unique_ptr<TImg> icon = DecodeToolIcon(png);
  ASSERT_TRUE(icon && icon->HasPixels());
  EXPECT_EQ(icon->width(), kFaceSize);
  EXPECT_TRUE(icon->IsTransparent());
}

TEST_F(FacesTest, BuiltInToolIconsAreKeyedOnTheirTopLeftPixel) {
  ASSERT_EQ(dm.ToolIcons.size(), size_t(kToolIconCount));
  for (int32_t n = 0; n < kToolIconCount; ++n) {
    const TImg& icon = *dm.ToolIcons[n];
    ASSERT_EQ(icon.width(), kFaceSize) << n;
    EXPECT_EQ(Pixel(icon, 0, 0), 0u) << n;
    EXPECT_NE(Pixel(icon, 25, 25), 0u) << n;  // a picture on an opaque plate
  }
  // The marker colours the undo and redo faces grey out.
  EXPECT_GT(CountColour(*dm.ToolIcons[10], 0xFFFFFF00), 0);
  EXPECT_GT(CountColour(*dm.ToolIcons[11], 0xFFFFFF00), 0);
  EXPECT_GT(CountColour(*dm.ToolIcons[12], 0xFF00FF00), 0);
  EXPECT_GT(CountColour(*dm.ToolIcons[13], 0xFF00FF00), 0);
}

TEST_F(FacesTest, DrawToolIconTakesTheNextIconOrShiftsForPressed) {
  const auto drawn = [this](int32_t n, bool pressed) {
    auto image = std::make_unique<TImg>(kFaceSize, kFaceSize);
    dm.DrawToolIcon(*image, n, pressed);
    return image;
  };
  EXPECT_TRUE(SamePixels(*drawn(4, true), *dm.ToolIcons[5]));
  EXPECT_TRUE(SamePixels(*drawn(12, true), *dm.ToolIcons[13]));
  const auto shifted = drawn(20, true);
  EXPECT_EQ(Pixel(*shifted, 27, 27), Pixel(*dm.ToolIcons[20], 25, 25));
  EXPECT_EQ(Pixel(*shifted, 1, 1), 0u);
  EXPECT_TRUE(drawn(45, false)->IsTransparent());
}

// --- DrawIcon ---

TEST_F(FacesTest, DrawIconCopiesAtlasAndToolIconsByCode) {
  TImg face(kFaceSize, kFaceSize);
  for (int32_t code = 0; code < 18; ++code) {
    dm.DrawIcon(code, &face);
    bool same = true;
    for (int32_t y = 10; y < 40; ++y)  // clear of the network marks of codes 0 and 9
      for (int32_t x = 0; x < kFaceSize; ++x) same = same && Pixel(face, x, y) == AtlasPixel(code, x, y);
    EXPECT_TRUE(same) << "atlas icon " << code;
  }
  const std::pair<int32_t, int32_t> tools[] = {{100, 10}, {101, 12}, {102, 2},
                                               {103, 0},  {109, 11}, {110, 13}};
  for (const auto& [code, icon] : tools) {
    dm.DrawIcon(code, &face);
    EXPECT_TRUE(SamePixels(face, *dm.ToolIcons[icon])) << "code " << code;
  }
  face.Fill(0x12345678);
  dm.DrawIcon(104, &face);
  EXPECT_EQ(CountColour(face, 0x12345678), kFaceSize * kFaceSize);
  TImg other(40, 40);
  dm.DrawIcon(5, &other);
  EXPECT_TRUE(other.IsTransparent());
}

TEST_F(FacesTest, FloorRaisesPixelsBelowTheMinimumFaceValue) {
  shell.minimum = 0x05000000;
  TImg face(kFaceSize, kFaceSize);
  face.Row(0)[0] = 0x04FFFFFF;
  face.Row(0)[1] = 0x05000001;
  dm.FloorFace(face);
  EXPECT_EQ(Pixel(face, 0, 0), 0x05000000u);
  EXPECT_EQ(Pixel(face, 1, 0), 0x05000001u);
  EXPECT_EQ(Pixel(face, 2, 0), 0x05000000u);
}

// --- Faces by id ---

TEST_F(FacesTest, FixedFacesComeFromTheirIcons) {
  SetBar({1, 3, 4, 5, 11, 13});
  dm.BuildButtonImages();
  const auto atlasFace = [this](int32_t slot, int32_t icon) {
    for (int32_t pressed = 0; pressed < 2; ++pressed)
      for (int32_t y = 12; y < 40; ++y)
        for (int32_t x = 0; x < kFaceSize; ++x)
          if (Pixel(Face(slot, pressed), x, y) != AtlasPixel(icon + 9 * pressed, x, y)) return false;
    return true;
  };
  EXPECT_TRUE(atlasFace(0, 0)) << "dialog";
  EXPECT_TRUE(SameFloored(Face(1, 0), *dm.ToolIcons[0])) << "cutter";
  EXPECT_EQ(Pixel(Face(1, 1), 25, 25), Pixel(*dm.ToolIcons[1], 25, 25)) << "cutter pressed";
  EXPECT_TRUE(atlasFace(3, 3)) << "eraser";
  EXPECT_TRUE(atlasFace(4, 7)) << "page up";
  EXPECT_TRUE(atlasFace(5, 8)) << "page down";
  // The arrow's red becomes white.
  const auto red = LastAtlasPixel(2, 0xC3);
  ASSERT_TRUE(red);
  EXPECT_EQ(Pixel(Face(2, 0), red->first, red->second), 0xFFFFFFFFu);
  EXPECT_EQ(CountColour(Face(2, 0), 0xFFFF0000), 0);
  EXPECT_EQ(CountColour(Face(2, 1), 0xFFFF0000), 0);
}

TEST_F(FacesTest, NoPixelOfAnyFaceIsBelowTheFloor) {
  shell.minimum = 0x05000000;
  SetBar({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 66, 67, 20, 200});
  dm.BuildButtonImages();
  for (int32_t slot = 0; slot < dm.Settings.ButtonCount; ++slot)
    for (int32_t pressed = 0; pressed < 2; ++pressed) {
      const TImg& face = Face(slot, pressed);
      EXPECT_GE(*std::min_element(face.pixels(), face.pixels() + kFaceSize * kFaceSize), 0x05000000u)
          << "slot " << slot;
    }
}

TEST_F(FacesTest, WithoutAButtonConfigurationOtherIdsDrawNothing) {
  SetBar({20, 200});
  dm.BuildButtonImages();
  for (int32_t slot = 0; slot < 2; ++slot)
    for (int32_t pressed = 0; pressed < 2; ++pressed)
      EXPECT_EQ(CountColour(Face(slot, pressed), kFloor), kFaceSize * kFaceSize) << slot;
}

TEST_F(FacesTest, PlayerBuildsNoFaces) {
  SetBar({1, 5});
  ModeFlags().player = true;
  dm.BuildButtonImages();
  ModeFlags().player = false;
  EXPECT_EQ(dm.ButtonFaces[0][0], nullptr);
  EXPECT_EQ(dm.ButtonFaces[1][1], nullptr);
}

TEST_F(FacesTest, UndoAndRedoGreyTheirMarkerColourWhenUnavailable) {
  struct Case {
    const char* name;
    int32_t id;
    uint32_t marker;
    bool available;
  };
  const Case cases[] = {{"undo_available", 66, 0xFFFFFF00, true},
                        {"undo_unavailable", 66, 0xFFFFFF00, false},
                        {"redo_available", 67, 0xFF00FF00, true},
                        {"redo_unavailable", 67, 0xFF00FF00, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBar({c.id});
    dm.UndoAvailable = dm.RedoAvailable = c.available;
    dm.BuildButtonImages();
    const TImg& icon = *dm.ToolIcons[c.id == 66 ? 10 : 12];
    const int32_t markers = CountColour(icon, c.marker);
    ASSERT_GT(markers, 0);
    EXPECT_EQ(CountColour(Face(0, 0), c.marker), c.available ? markers : 0);
    EXPECT_EQ(CountColour(Face(0, 0), 0xFFC0C0C0), c.available ? 0 : markers);
    EXPECT_EQ(CountColour(Face(0, 1), c.marker) > 0, c.available);
  }
}

// --- Pen faces ---

struct PenCase {
  const char* name;
  uint8_t kind;
  int32_t width;
  int32_t flags;
  uint32_t colour;
  // Checks on the normal face, with the marker at (mx, my); colour C and contrast X given opaque.
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> pixels;  // dx, dy from the marker, expected
};

void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }

class PenFacesTest : public FacesTest, public ::testing::WithParamInterface<PenCase> {};

constexpr uint32_t kC = 0xFF123456;  // the colour of most cases: every channel dark, so X is white
constexpr uint32_t kX = 0xFFFFFFFF;

TEST_P(PenFacesTest, MarksFollowKindWidthAndFlags) {
  const PenCase& c = GetParam();
  SetBar({7});
  dm.Settings.PenKind[7] = c.kind;
  dm.Settings.PenWidthIndex[7] = c.width;
  dm.Settings.PenFlags[7] = c.flags;
  dm.Settings.PenColor[7] = static_cast<int32_t>(c.colour & 0xFFFFFF);
  dm.BuildButtonImages();
  const int32_t icon = c.kind == 7 ? 6 : 5;
  const auto marker = LastAtlasPixel(icon, 0xF0);
  ASSERT_TRUE(marker);
  const TImg& face = Face(0, 0);
  for (const auto& [dx, dy, expected] : c.pixels) {
    // Offsets of 100 and more are absolute face coordinates.
    const int32_t x = dx >= 100 ? dx - 100 : marker->first + dx;
    const int32_t y = dy >= 100 ? dy - 100 : marker->second + dy;
    EXPECT_EQ(Pixel(face, x, y), expected) << "at " << x << ", " << y;
  }
  EXPECT_EQ(CountColour(face, 0xFFFF0000), 0) << "red fill recoloured";
  if (c.kind == 8) return;  // the picture pen's icon has no fill
  const auto fill = LastAtlasPixel(icon, 0xC3);
  ASSERT_TRUE(fill);
  EXPECT_EQ(Pixel(face, fill->first, fill->second), c.colour) << "the fill takes the pen's colour";
}

// Pixels of the marks, relative to the marker (absolute when 100 is added).
INSTANTIATE_TEST_SUITE_P(
    Kinds, PenFacesTest,
    ::testing::Values(
        // Ring: W^2 <= d^2 <= (W+2)^2.
        PenCase{"ring_kind0", 0, 3, 0, kC, {{0, 0, kC}, {4, 0, kX}, {0, -5, kX}, {3, 0, kX}}},
        // Disc up to (W+2)^2, the marker included.
        PenCase{"disc_kind1", 1, 2, 0, kC, {{0, 0, kX}, {4, 0, kX}, {0, -3, kX}}},
        // Squares of R = W + 2: outer X, inner 2 pixels smaller in X (kind 3) or C (kind 4); right excluded.
        PenCase{"square_kind3", 3, 2, 0, kC, {{-4, -4, kX}, {0, 0, kX}, {3, 3, kX}}},
        PenCase{
            "square_kind4", 4, 2, 0, kC, {{-4, -4, kX}, {-3, -3, kX}, {-2, -2, kC}, {1, 1, kC}, {2, 2, kX}}},
        // Kind 5: a diamond of R = size bits + 1; ruled mark (size bits set): grey row 6, black rows 7-13.
        PenCase{"diamond_kind5_ruled",
                5,
                1,
                0x0300,
                kC,
                {{0, -3, kX},
                 {0, 0, kX},
                 {130, 106, 0xFF808080},
                 {130, 107, 0xFF000000},
                 {130, 113, 0xFF000000},
                 {141, 141, 0xFF000000},
                 {144, 144, 0xFFFFFFFF}}},
        // Kind 10 with the size bits clear: R = 8 and no ruled mark; face flag bit 2 keeps the box away.
        PenCase{"diamond_kind10", 10, 1, 4, kC, {{0, -7, kX}, {0, 0, kC}, {-1, -1, kC}}},
        // Kind 3 at width 7: a diamond of R = 8 with the ruled mark of half-thickness 3.
        PenCase{"diamond_width7", 3, 7, 0, kC, {{0, -7, kX}, {0, 0, kX}, {130, 113, 0xFF000000}}},
        // Kind 6 width 2: a square shape mark in X, its inside (inset 2) in C; ruled mark h = 1: grey
        // row 8, black rows 9-11; flag bit 1: white box.
        PenCase{"shape_square_kind6",
                6,
                2,
                2,
                kC,
                {{-8, -8, kX},
                 {-7, -7, kX},
                 {-6, -6, kC},
                 {130, 108, 0xFF808080},
                 {130, 109, 0xFF000000},
                 {130, 111, 0xFF000000},
                 {144, 144, 0xFFFFFFFF},
                 {140, 140, 0xFF000000}}},
        // Kind 6 width 1: the bar of rows my-2 .. my+1 in X; ruled mark h = 2.
        PenCase{"shape_bar_kind6", 6, 1, 0, kC, {{-8, -2, kX}, {7, 1, kX}, {130, 112, 0xFF000000}}},
        // Kind 9: the box inside 0xFF606060 with flag bit 0, else 0xFFFF2020.
        PenCase{"box_kind9_flag", 9, 0, 1, kC, {{144, 144, 0xFF606060}}},
        PenCase{"box_kind9", 9, 0, 0, kC, {{144, 144, 0xFFFF2020}}},
        PenCase{"box_kind1_flag", 1, 0, 1, kC, {{144, 144, 0xFFFFFFFF}}},
        // Contrast of a colour with light red and green: X = 0xFF0000FF.
        PenCase{"contrast_kind1", 1, 0, 0, 0xFFFF8000, {{0, 0, 0xFF0000FF}, {2, 0, 0xFF0000FF}}},
        // Kind 8: the picture pen's colour mark for width 3.
        PenCase{"picture_pen_kind8",
                8,
                3,
                0,
                kC,
                {{134, 123, 0xFF000000},
                 {149, 146, 0xFF000000},
                 {136, 125, 0xFF80FFFF},
                 {147, 144, 0xFF80FFFF}}}),
    [](const ::testing::TestParamInfo<PenCase>& info) { return std::string(info.param.name); });

TEST_F(FacesTest, BroadPenTurnsItsWhiteCapCyanForOddWidths) {
  SetBar({6});
  dm.Settings.PenKind[6] = 7;
  dm.Settings.PenColor[6] = 0x123456;
  const auto white = LastAtlasPixel(6, 0xFF);
  ASSERT_TRUE(white);
  for (const int32_t width : {1, 2}) {
    dm.Settings.PenWidthIndex[6] = width;
    dm.BuildButtonImages();
    EXPECT_EQ(Pixel(Face(0, 0), white->first, white->second), width == 1 ? 0xFF00FFFFu : 0xFFFFFFFFu)
        << width;
  }
}

TEST_F(FacesTest, PressedPenFaceCarriesItsOwnMarker) {
  SetBar({8});
  dm.Settings.PenKind[8] = 1;
  dm.Settings.PenWidthIndex[8] = 0;
  dm.Settings.PenColor[8] = 0x123456;
  dm.BuildButtonImages();
  const auto marker = LastAtlasPixel(14, 0xF0);
  ASSERT_TRUE(marker);
  EXPECT_EQ(Pixel(Face(0, 1), marker->first, marker->second), kX);
  EXPECT_EQ(Pixel(Face(0, 1), marker->first + 2, marker->second), kX);
  EXPECT_EQ(Pixel(Face(0, 1), marker->first + 3, marker->second),
            AtlasPixel(14, marker->first + 3, marker->second));
}

// --- Record face ---

TEST_F(FacesTest, RecordFaceShowsTheTimeInItsColours) {
  SetBar({0});
  dm.Settings.ButtonCount = 1;
  struct Case {
    const char* name;
    bool paused;
    uint32_t inner, text;
  };
  const Case cases[] = {{"recording", false, 0x800FF000, 0xFF000000},
                        {"paused", true, 0x8FFFF000, 0xFF0040FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.paused = c.paused;
    shell.recording = 6512;  // 1 min 5.12 s
    dm.BuildButtonImages();
    const TImg& face = Face(0, 0);
    EXPECT_GT(CountColour(face, c.inner), 200);
    EXPECT_GT(CountColour(face, c.text, 2, 26), 20) << "minutes";
    EXPECT_GT(CountColour(face, c.text, 26, 50), 20) << "seconds";
    EXPECT_EQ(Pixel(face, 3, 3), 0x80000000u);  // the dark ring, 2 pixels in
    EXPECT_EQ(Pixel(face, 0, 0), kFloor);
    EXPECT_TRUE(SamePixels(face, Face(0, 1)));
  }
}

TEST_F(FacesTest, RecordFaceDigitsFollowTheValue) {
  SetBar({0});
  dm.BuildButtonImages();
  dm.DrawRecordButton(6512, false);
  std::vector<uint32_t> first(Face(0, 0).pixels(), Face(0, 0).pixels() + kFaceSize * kFaceSize);
  dm.DrawRecordButton(6612, false);  // one second later: the same minutes
  const TImg& face = Face(0, 0);
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 20 * kFaceSize, face.pixels())) << "minutes row";
  EXPECT_FALSE(std::equal(first.begin() + 26 * kFaceSize, first.end(), face.Row(26))) << "seconds row";
}

TEST_F(FacesTest, RecordFaceFixedPicturesAndPendingCursor) {
  SetBar({0});
  dm.BuildButtonImages();
  for (const auto& [value, icon] : {std::pair{-1, 2}, std::pair{-2, 3}}) {
    dm.DrawRecordButton(value, false);
    EXPECT_EQ(Pixel(Face(0, 0), 27, 27), Pixel(*dm.ToolIcons[icon], 25, 25)) << value;
    EXPECT_EQ(Pixel(Face(0, 0), 1, 1), kFloor) << value;
  }
  // While the recording waits for its first change, the cursor picture stands in for the time.
  struct CursorShell : FaceShell {
    void DrawCursorPicture(int32_t n, TImg& image) override {
      if (n == 20) image.Fill(0xFF0000AA);
    }
  } cursorShell;
  ScopedService<ShellSlot, ShellServices> scope(&cursorShell);
  journal.pending = true;
  dm.DrawRecordButton(500, false);
  // Resampled to 48 x 48 at the work image's corner, then moved 2 pixels right and down with the face.
  EXPECT_EQ(Pixel(Face(0, 0), 25, 25), 0xFF0000AAu);
  EXPECT_EQ(Pixel(Face(0, 0), 3, 25), 0xFF0000AAu);
  EXPECT_NE(Pixel(Face(0, 0), 49, 25) >> 24, 0u);
  EXPECT_EQ(Pixel(Face(0, 0), 1, 25), kFloor);
}

TEST_F(FacesTest, RecordAndPageFacesNeedAContainer) {
  SetBar({0, 12});
  dm.Container = nullptr;
  dm.BuildButtonImages();
  EXPECT_EQ(CountColour(Face(0, 0), kFloor), kFaceSize * kFaceSize);
  EXPECT_EQ(CountColour(Face(1, 0), kFloor), kFaceSize * kFaceSize);
}

// --- Page number face ---

TEST_F(FacesTest, PageNumberFaceFrameAndDigits) {
  struct Case {
    const char* name;
    bool sharing, held, running;
    uint32_t frame, digits;
  };
  const Case cases[] = {{"plain", false, false, false, 0x80000000, 0xFF000000},
                        {"sharing", true, false, false, 0x8000C000, 0xFF000000},
                        {"sharing_held", true, true, false, 0x80000000, 0xFF000000},
                        {"running", false, false, true, 0x80000000, 0xFF00C000}};
  SetBar({12});
  dm.BuildButtonImages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net.sharing = c.sharing;
    net.held = c.held;
    dm.RunIndicator = c.running;
    dm.DrawPageNumberButton();
    const TImg& face = Face(0, 0);
    EXPECT_EQ(Pixel(face, 1, 1), 0x40FFFFFFu);  // the frame's corners stay light
    EXPECT_EQ(Pixel(face, 2, 1), c.frame);
    EXPECT_EQ(Pixel(face, 3, 20), c.frame);
    EXPECT_EQ(Pixel(face, 4, 20), 0x40FFFFFFu);
    EXPECT_EQ(Pixel(face, 0, 0), 0x40FFFFFFu);
    EXPECT_GT(CountColour(face, c.digits), 30);
    EXPECT_EQ(Pixel(Face(0, 1), 4, 3), c.frame) << "pressed: shifted by 2";
    EXPECT_EQ(Pixel(Face(0, 1), 1, 1), kFloor);
  }
}

// The rows of a face that hold digit pixels, as [first, last].
std::pair<int32_t, int32_t> DigitRows(const TImg& face) {
  int32_t first = kFaceSize, last = -1;
  for (int32_t y = 0; y < kFaceSize; ++y)
    if (std::count(face.Row(y) + 5, face.Row(y) + 45, 0xFF000000u) > 0) first = std::min(first, y), last = y;
  return {first, last};
}

TEST_F(FacesTest, PageNumberUsesTheSmallFontFrom100) {
  SetBar({12});
  dm.BuildButtonImages();
  dm.Container->pageIndex = 99;
  dm.DrawPageNumberButton();
  const auto large = DigitRows(Face(0, 0));
  dm.Container->pageIndex = 0;  // page 100 comes in by the page slide
  dm.ScrubBasePage = 0;
  dm.ScrubPage = 100;
  dm.DrawPageNumberButton();
  const auto small = DigitRows(Face(0, 0));
  ASSERT_LE(large.first, large.second);
  ASSERT_LE(small.first, small.second);
  EXPECT_GT(large.second - large.first, small.second - small.first);
  EXPECT_GE(small.first, 10);  // the small font starts at y 20 of the doubled bitmap
  EXPECT_LT(large.first, small.first);
}

TEST_F(FacesTest, RunIndicatorRedrawsThePageNumberOnlyWhenItChanges) {
  SetBar({12});
  dm.BuildButtonImages();
  dm.SetRunIndicator(true);
  EXPECT_TRUE(dm.RunIndicator);
  EXPECT_GT(CountColour(Face(0, 0), 0xFF00C000), 30);
  Face(0, 0).Fill(0);
  dm.SetRunIndicator(true);
  EXPECT_TRUE(Face(0, 0).IsTransparent());
  dm.RefreshPageNumberButton();
  EXPECT_GT(CountColour(Face(0, 0), 0xFF00C000), 30);
}

// --- Next-page face ---

TEST_F(FacesTest, NextPageFaceShowsWhetherMorePagesFollow) {
  SetBar({13});
  dm.BuildButtonImages();
  struct Case {
    const char* name;
    int32_t page;
    bool camera;
    int32_t state;
  };
  const Case cases[] = {{"first_page", 0, false, 1}, {"last_page", 2, false, 0}, {"camera", 2, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dm.Container->pageIndex = c.page;
    if (c.camera) dm.Container->SetPageWindowMode(3, nullptr);
    shell.cameraHold = c.camera;
    dm.RefreshNextPageButton();
    EXPECT_EQ(dm.NextPageButtonState, c.state);
    for (int32_t pressed = 0; pressed < 2; ++pressed)
      for (int32_t y = 0; y < kFaceSize; ++y)
        for (int32_t x = 0; x < kFaceSize; ++x) {
          const uint32_t icon = AtlasPixel(pressed ? 17 : 8, x, y);
          const uint32_t g = (icon >> 8) & 0xFF;
          const uint32_t expected = c.state == 0   ? icon
                                    : c.state == 1 ? (icon & 0xFF000000) | (g / 2) << 8 | g
                                                   : (icon & 0xFF000000) | g << 16 | g << 8 | g;
          ASSERT_EQ(Pixel(Face(0, pressed), x, y), expected) << x << ", " << y;
        }
  }
}

TEST_F(FacesTest, NextPageFaceIsLeftAloneWhileItsStateHolds) {
  SetBar({13});
  dm.BuildButtonImages();
  dm.RefreshNextPageButton();
  Face(0, 0).Fill(0x11111111);
  dm.RefreshNextPageButton();
  EXPECT_EQ(CountColour(Face(0, 0), 0x11111111), kFaceSize * kFaceSize);
  dm.NextPageButtonState += 100;  // forced
  dm.RefreshNextPageButton();
  EXPECT_EQ(CountColour(Face(0, 0), 0x11111111), 0);
}

TEST_F(FacesTest, CapturedBackgroundPartHidesTheCameraState) {
  SetBar({13});
  dm.BuildButtonImages();
  dm.Container->pageIndex = 2;
  dm.Container->SetPageWindowMode(3, nullptr);
  shell.cameraHold = true;
  TObj* captured = TObj::CreateChild(*dm.Container, "Capture", kindControl, 2);
  captured->anim.dragFlags = 7;
  dm.RefreshNextPageButton();
  EXPECT_EQ(dm.NextPageButtonState, 0);
}

// --- Magnifier face ---

TEST_F(FacesTest, MagnifierShowsZoomWithAYellowBar) {
  SetBar({2});
  dm.Board = TImg::CreateInRect(0, 0, 200, 100);
  dm.ViewRect = {0, 0, 200, 100};
  dm.BuildButtonImages();
  const auto white = LastAtlasPixel(1, 0xFF);
  ASSERT_TRUE(white);
  EXPECT_EQ(Pixel(Face(0, 0), white->first, white->second), 0x40FFFFFFu);
  EXPECT_EQ(CountColour(Face(0, 0), 0xFFFFFFFF), 0);
  EXPECT_EQ(CountColour(Face(0, 0), 0xFFFFFF00), 0);

  dm.ViewRect = {10, 10, 110, 60};
  dm.RefreshMagnifierButton();
  EXPECT_EQ(CountColour(Face(0, 0), 0xFFFFFF00), 16 * 6);
  EXPECT_EQ(Pixel(Face(0, 0), 17, 17), 0xFFFFFF00u);
  EXPECT_EQ(Pixel(Face(0, 1), 11, 24), 0xFFFFFF00u);
  EXPECT_EQ(CountColour(Face(0, 1), 0xFFFFFF00), 22 * 7);

  // Unchanged zoom: no redraw.
  Face(0, 0).Fill(0);
  dm.DrawMagnifierButton(-1);
  EXPECT_TRUE(Face(0, 0).IsTransparent());
  // A held zoom background alone counts as zoomed but draws no bar.
  dm.ViewRect = {0, 0, 200, 100};
  dm.ZoomBackValid = true;
  dm.ZoomBackRect = {5, 5, 50, 50};
  dm.DrawMagnifierButton(-1);
  EXPECT_TRUE(Face(0, 0).IsTransparent());
  dm.ZoomBackValid = false;
  dm.DrawMagnifierButton(-1);
  EXPECT_FALSE(Face(0, 0).IsTransparent());
  EXPECT_EQ(CountColour(Face(0, 0), 0xFFFFFF00), 0);
}

// --- Network marks ---

struct NetCase {
  const char* name;
  bool exists;
  std::optional<int32_t> word;
  std::vector<std::tuple<int32_t, int32_t, int32_t, uint32_t>> pixels;  // pressed, x, y, expected
};

void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kPlain = 1;  // the pixel of the icon without marks

class NetworkMarksTest : public FacesTest, public ::testing::WithParamInterface<NetCase> {};

TEST_P(NetworkMarksTest, StatusWordDrawsBandStemAndCells) {
  const NetCase& c = GetParam();
  net.exists = c.exists;
  net.word = c.word;
  SetBar({1});
  dm.BuildButtonImages();
  for (const auto& [pressed, x, y, expected] : c.pixels)
    EXPECT_EQ(Pixel(Face(0, pressed), x, y), expected == kPlain ? AtlasPixel(9 * pressed, x, y) : expected)
        << (pressed ? "pressed " : "normal ") << x << ", " << y;
}

// Icon 0: band rows 4-10 from column i, 48 - 2i long; stem rows 41-44 columns 22-27; cells of 7 from
// column 4 at rows 44-49. Icon 9: band from row i + 1, column i + 3; stem rows 42-44 columns 24-29;
// cells from column 6 at rows 45-49.
INSTANTIATE_TEST_SUITE_P(
    StatusWords, NetworkMarksTest,
    ::testing::Values(
        NetCase{"band_green_state3",
                true,
                0x00100003,
                {{0, 4, 4, 0xFF00C000},
                 {0, 43, 4, 0xFF00C000},
                 {0, 10, 10, 0xFF00C000},
                 {0, 37, 10, 0xFF00C000},
                 {1, 7, 5, 0xFF00C000},
                 {1, 46, 5, 0xFF00C000},
                 {0, 22, 41, 0xFF00C000},
                 {0, 27, 44, 0xFF00C000},
                 {1, 24, 42, 0xFF00C000},
                 {1, 29, 44, 0xFF00C000},
                 {0, 4, 49, 0xFF00C000}}},
        NetCase{"band_blue_state7",
                true,
                0x00200007,
                {{0, 4, 4, 0xFF0000C0}, {0, 22, 41, 0xFFFF0000}, {0, 45, 46, 0xFFFF0000}}},
        // Group one chooses cell 2: light there, dark elsewhere; the pressed icon turns it around.
        NetCase{"chosen_cell_state4",
                true,
                0x00002004,
                {{0, 4, 44, 0xFF0000FF},
                 {0, 11, 44, 0xFFC0C0FF},
                 {0, 17, 49, 0xFFC0C0FF},
                 {0, 18, 44, 0xFF0000FF},
                 {1, 6, 45, 0xFFC0C0FF},
                 {1, 13, 45, 0xFF0000FF},
                 {1, 20, 45, 0xFFC0C0FF},
                 {1, 27, 45, 0xFF0000FF}}},
        // Bit 16 greys the unchosen cells of group two; it chooses cell 1 (the fourth cell).
        NetCase{"second_group_state6",
                true,
                0x00010106,
                {{0, 25, 44, 0xFFFFC0C0},
                 {0, 32, 44, 0xFF404040},
                 {0, 4, 44, 0xFFFF0000},
                 {1, 27, 45, 0xFF404040},
                 {1, 34, 45, 0xFFFFC0C0}}},
        NetCase{"grey_state1", true, 0x00000001, {{0, 22, 41, 0xFF404040}, {0, 4, 44, 0xFF404040}}},
        // State 0 clears the marks (then floored).
        NetCase{"cleared_state0", true, 0x00000000, {{0, 22, 41, kFloor}, {0, 4, 49, kFloor}}},
        // A failed read and a missing form leave the icon as it is.
        NetCase{
            "read_failed", true, std::nullopt, {{0, 22, 41, kPlain}, {0, 4, 4, kPlain}, {1, 6, 45, kPlain}}},
        NetCase{"no_form", false, 0x00100003, {{0, 22, 41, kPlain}, {0, 4, 4, kPlain}, {1, 6, 45, kPlain}}}),
    [](const ::testing::TestParamInfo<NetCase>& info) { return std::string(info.param.name); });

TEST_F(FacesTest, DialogRefreshRedrawsEverySlotHoldingIt) {
  SetBar({1, 5, 1});
  dm.BuildButtonImages();
  net.exists = true;
  net.word = 0x00100003;
  dm.RefreshDialogButton();
  EXPECT_EQ(Pixel(Face(0, 0), 4, 4), 0xFF00C000u);
  EXPECT_EQ(Pixel(Face(2, 0), 4, 4), 0xFF00C000u);
  EXPECT_NE(Pixel(Face(1, 0), 4, 4), 0xFF00C000u);
}

}  // namespace
}  // namespace quillory::faces_test
