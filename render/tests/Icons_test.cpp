// Icon streams are built here byte by byte (blue, green, red, alpha per pixel) rather than by our writer.
#include "render/Icons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"

namespace quillory::icons_test {
namespace {

// n bytes of a raw picture whose pixel i is 0xAARRGGBB = seed + i.
std::string RawBytes(size_t n, uint32_t seed) {
  std::string bytes;
  // The lowest byte goes first, so seed 0x80100000 starts with 00 00 10 80. The inner size check
  // lets n cut a pixel short: for 4097 bytes, pixel 1024 is 0x80100400 and adds only its low byte,
  // 00.
  for (size_t i = 0; bytes.size() < n; ++i) {
    const uint32_t p = seed + static_cast<uint32_t>(i);
    for (int shift = 0; shift < 32 && bytes.size() < n; shift += 8)
      bytes.push_back(static_cast<char>(p >> shift));
  }
  return bytes;
}

constexpr size_t kIcon = 32 * 32 * 4;
// The low bits of both seeds are clear, so adding an index up to 1023 leaves the alpha alone and
// no user pixel equals a cached one. Neither alpha is opaque, so an exact match also shows that
// the icon replaced the fill and was not blended with it.
constexpr uint32_t kUser = 0x80100000;
constexpr uint32_t kCached = 0x40200000;
constexpr uint32_t kFill = 0xFF123456;

struct Doc {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  // Initialised from *root, so it has to stay declared after root.
  TObj* part = TObj::CreateChild(*root, "A", kindShell, -1);

  TPFile& file() { return *root->container; }
  std::string Name(const char* suffix) const { return part->GetFullPath() + suffix; }
  void Put(const char* suffix, const std::string& bytes) {
    TVFile f(&file(), Name(suffix));
    // Emptied before writing, so a shorter stream keeps no tail of a longer one.
    f.Clear();
    f.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  std::string Get(const char* suffix) {
    const auto bytes = TVFile(&file(), Name(suffix)).ReadWhole();
    // Keeps a stream that is there but empty, which gives "", apart from one that cannot be read.
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
  }
};

// The target's pixel (x, y) of the 32 x 32 icon block, index y * 32 + x from (-16, -16).
uint32_t IconPixel(const TImg& img, int32_t i) { return img.GetPixel(-16 + i % 32, -16 + i / 32); }

void ExpectIcon(const TImg& img, uint32_t seed) {
  // ASSERT leaves the helper at the first wrong pixel instead of reporting up to 1024 of them.
  for (int32_t i = 0; i < 32 * 32; ++i) ASSERT_EQ(IconPixel(img, i), seed + i) << "pixel " << i;
}

struct StreamCase {
  std::string name;
  size_t userBytes;    // 0: no stream
  size_t cachedBytes;  // 0: no stream
  bool stale;          // change bit 0x20
  char from;           // 'u' user icon, 'c' cached icon, 'r' rendered
};

std::ostream& operator<<(std::ostream& os, const StreamCase& c) { return os << c.name; }

class IconStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(IconStreams, PreferUserThenFreshCacheElseRender) {
  const StreamCase& c = GetParam();
  Doc d;
  if (c.userBytes) d.Put("!UserIcon", RawBytes(c.userBytes, kUser));
  if (c.cachedBytes) d.Put("!Icon", RawBytes(c.cachedBytes, kCached));
  // Assigned rather than or-ed, so bits left by creating the part are dropped and the checks below
  // can compare exactly.
  d.part->changeFlags = c.stale ? cfIconStale : 0;
  TImg target(32, 32);
  target.Fill(kFill);
  const bool fromStream = GetIcon(*d.part, target, false);
  EXPECT_EQ(fromStream, c.from != 'r');
  if (c.from == 'u') ExpectIcon(target, kUser);
  if (c.from == 'c') ExpectIcon(target, kCached);
  if (c.from == 'r') {
    // Nothing in the tree draws: the render leaves the fill, which becomes the cached icon.
    std::string fill;
    // The length 4 counts out one pixel: 0xFF123456 is stored as 56 34 12 FF.
    for (int i = 0; i < 32 * 32; ++i) fill += std::string("\x56\x34\x12\xFF", 4);
    EXPECT_EQ(d.Get("!Icon"), fill);
    // Storing the rendered icon clears the stale bit and sets cfIcon; other bits are not looked
    // at.
    EXPECT_EQ(d.part->changeFlags & (cfIconStale | cfIcon), cfIcon);
  } else {
    // Taking an icon from a stream changes no flag, so a stale part with a user icon stays stale.
    EXPECT_EQ(d.part->changeFlags, c.stale ? cfIconStale : 0);
  }
}

// A user icon counts at 4096 bytes or with one byte more; 4095, 4098 and the 4-byte form fall
// through to the cache. A cached icon must also be fresh, or the part is rendered.
const StreamCase kStreamCases[] = {
    {"user_icon_wins", kIcon, kIcon, false, 'u'},
    {"user_icon_wins_when_stale", kIcon, kIcon, true, 'u'},
    {"user_icon_with_zero_byte", kIcon + 1, 0, false, 'u'},
    {"user_icon_one_short_ignored", kIcon - 1, kIcon, false, 'c'},
    {"user_icon_two_long_ignored", kIcon + 2, kIcon, false, 'c'},
    {"user_icon_64x64_ignored", 64 * 64 * 4, kIcon, false, 'c'},
    {"user_icon_colour_form_ignored", 4, kIcon, false, 'c'},
    {"cached_icon", 0, kIcon, false, 'c'},
    {"cached_icon_stale_renders", 0, kIcon, true, 'r'},
    {"cached_icon_one_short_renders", 0, kIcon - 1, false, 'r'},
    {"cached_icon_colour_form_renders", 0, 4, false, 'r'},
    {"no_streams_render", 0, 0, false, 'r'},
};

INSTANTIATE_TEST_SUITE_P(Icons, IconStreams, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& i) { return i.param.name; });

TEST(Icons, OtherSizesAlwaysRenderAndStoreNothing) {
  Doc d;
  // A valid user icon that a 32 x 32 request would take, so the 64 x 64 target shows that streams
  // are passed over.
  d.Put("!UserIcon", RawBytes(kIcon, kUser));
  d.part->changeFlags = cfIconStale;
  TImg target(64, 64);
  EXPECT_FALSE(GetIcon(*d.part, target, false));
  // No part of this tree draws, so the pixel stays at zero; the user icon would have left a
  // non-zero one.
  EXPECT_EQ(target.GetPixel(0, 0), 0u);
  EXPECT_FALSE(d.file().HasStream(d.Name("!Icon")));
  EXPECT_EQ(d.part->changeFlags, cfIconStale);
}

TEST(Icons, InvalidateEmptiesTheCacheAndMarksTheIcon) {
  Doc d;
  TObj* child = TObj::CreateChild(*d.part, "B", kindShell, -1);
  d.Put("!Icon", RawBytes(kIcon, kCached));
  TVFile(&d.file(), child->GetFullPath() + "!Icon").Write("abcd", 4);
  // Cleared after the tree is built, so the bits found below come from the invalidation alone.
  d.root->changeFlags = d.part->changeFlags = child->changeFlags = 0;
  // Works on this part only: the child keeps its flags until InvalidateIcons goes through the tree
  // from the root.
  InvalidateIcon(*d.part);
  // The stream is emptied but still readable; a failed read would give "<unreadable>".
  EXPECT_EQ(d.Get("!Icon"), "");
  EXPECT_EQ(d.part->changeFlags, cfIcon);
  EXPECT_EQ(child->changeFlags, 0);
  InvalidateIcons(*d.root);
  EXPECT_EQ(TVFile(&d.file(), child->GetFullPath() + "!Icon").GetSize(), 0);
  EXPECT_EQ(d.root->changeFlags, cfIcon);
  EXPECT_EQ(child->changeFlags, cfIcon);
  EXPECT_FALSE(d.file().HasStream(d.root->GetFullPath() + "!Icon"));  // nothing to empty, none made
}

// The window's 38 x 38 picture: the document colour made opaque around the user icon.
TEST(Icons, InfoIconShowsTheUserIconOnTheDocumentColour) {
  Doc d;
  d.file().header.backgroundColor = 0x00ABCDEF;
  d.Put("!UserIcon", RawBytes(kIcon, kUser));
  TImg target(38, 38);
  DrawInfoIcon(*d.part, target);
  EXPECT_EQ(target.GetPixel(-19, -19), 0xFFABCDEFu);
  // The picture spans -19 to 18 and the icon -16 to 15, so x = 16 is the first column to the right
  // of the icon.
  EXPECT_EQ(target.GetPixel(16, 0), 0xFFABCDEFu);
  ExpectIcon(target, kUser);
  TImg rootTarget(38, 38);
  d.Put("!UserIcon", "");
  // The temporary string lives until the end of the full expression, so data() is valid throughout
  // the write.
  TVFile(&d.file(), d.root->GetFullPath() + "!UserIcon").Write(RawBytes(kIcon, kUser).data(), kIcon);
  DrawInfoIcon(*d.root, rootTarget);
  // The root has a user icon of the right size, yet its picture is the document colour in all 38 x
  // 38 pixels.
  for (int32_t y = -19; y < 19; ++y)
    for (int32_t x = -19; x < 19; ++x) ASSERT_EQ(rootTarget.GetPixel(x, y), 0xFFABCDEFu);
}

}  // namespace
}  // namespace quillory::icons_test
