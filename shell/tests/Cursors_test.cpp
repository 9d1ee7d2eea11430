// The cursor module: the sizing cursor of turned, mirrored and offset handles, the kind of cursor
// showing, the share icons' copies pixel by pixel and the cursors it registers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "shell/Cursors.h"
#include "shell/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"

namespace quillory::cursors_test {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kH = 1018, kV = 1019, kRT = 1020, kLT = 1021, kEdge = 1022;

// Pixel (x, y) counted from the image's top-left corner.
uint32_t Px(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

class CursorsTest : public ::testing::Test {
 protected:
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }
  testing::RecordingUiHost ui;
};

// A 200 x 100 part on a board; a positive angle turns it against the clock on screen.
struct TurnedPart {
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindShell);
  TObj* part = TObj::CreateChild(*board, "Part", kindText, -1);
  TurnedPart(double angle, bool mirrored, double x = 0, double y = 0) {
    part->width = 200;
    part->height = 100;
    part->angle = angle;
    part->x = x;
    part->y = y;
    if (mirrored) part->scaleX = -1;
  }
};

TEST_F(CursorsTest, SizingCursorFollowsTheHandleTheTurnAndTheMirror) {
  struct Case {
    const char* name;
    double angle;
    bool mirrored;
    double x, y;  // where the part lies on the board
    uint16_t code;
    int32_t offset;
    int32_t cursor;
  };
  const Case cases[] = {
      // Upright: diagonals by corner, horizontal on the sides, vertical on top and bottom.
      {"upright top-left", 0, false, 0, 0, 2, -1, kLT},
      {"upright bottom-right", 0, false, 0, 0, 7, -1, kLT},
      {"upright bottom-left", 0, false, 0, 0, 4, -1, kRT},
      {"upright top-right", 0, false, 0, 0, 5, -1, kRT},
      {"upright left", 0, false, 0, 0, 3, -1, kH},
      {"upright right", 0, false, 0, 0, 6, -1, kH},
      {"upright top", 0, false, 0, 0, 8, -1, kV},
      {"upright bottom", 0, false, 0, 0, 9, -1, kV},
      {"body", 0, false, 0, 0, 1, -1, 1002},
      {"code 11", 0, false, 0, 0, 11, -1, 1002},
      {"nothing", 0, false, 0, 0, 0, -1, 0},
      {"table cell", 0, false, 0, 0, 10, -1, 0},
      {"first connector", 0, false, 0, 0, 12, -1, 1004},
      {"later connector", 0, false, 0, 0, 20, -1, 1004},
      // Moved on the board: the same choices.
      {"offset part corner", 0, false, 300, -150, 2, -1, kLT},
      {"offset part side", 0, false, -250, 90, 6, -1, kH},
      // An explicit sector offset makes the edges the sector cursor.
      {"edge with offset 0", 0, false, 0, 0, 3, 0, kEdge},
      {"top with offset 3", 0, false, 0, 0, 8, 3, kEdge},
      {"corner with offset 1", 0, false, 0, 0, 2, 1, kH},
      // -2 turns every choice by 90 degrees.
      {"side turned by -2", 0, false, 0, 0, 3, -2, kV},
      {"top turned by -2", 0, false, 0, 0, 8, -2, kH},
      {"corner turned by -2", 0, false, 0, 0, 2, -2, kRT},
      // Turned by 90 degrees: the sides show the vertical cursor, top and bottom the horizontal one.
      {"quarter turn side", kPi / 2, false, 0, 0, 3, -1, kV},
      {"quarter turn top", kPi / 2, false, 0, 0, 8, -1, kH},
      {"quarter turn back side", -kPi / 2, false, 0, 0, 6, -1, kV},
      // Turned by 45 degrees with the top edge rising to the right.
      {"eighth turn side", kPi / 4, false, 0, 0, 3, -1, kRT},
      {"eighth turn top", kPi / 4, false, 0, 0, 8, -1, kLT},
      {"eighth turn corner", kPi / 4, false, 0, 0, 5, -1, kV},
      // Mirrored horizontally: the corner diagonals swap, the sides stay.
      {"mirrored top-left", 0, true, 0, 0, 2, -1, kRT},
      {"mirrored top-right", 0, true, 0, 0, 5, -1, kLT},
      {"mirrored side", 0, true, 0, 0, 3, -1, kH},
      {"mirrored top", 0, true, 0, 0, 8, -1, kV},
  };
  TCursorDM cursors;
  for (const Case& c : cases) {
    TurnedPart turned(c.angle, c.mirrored, c.x, c.y);
    EXPECT_EQ(cursors.SizingCursor(*turned.part, turned.board.get(), c.code, c.offset), c.cursor) << c.name;
  }
}

TEST_F(CursorsTest, APartAsItsOwnAncestorCountsAsUnmirrored) {
  TCursorDM cursors;
  TurnedPart turned(0, true);
  EXPECT_EQ(cursors.SizingCursor(*turned.part, turned.part, 2, -1), kLT);
  EXPECT_EQ(cursors.SizingCursor(*turned.part, turned.part, 4, -1), kRT);
}

TEST_F(CursorsTest, CursorKindByShownCursorAndTool) {
  testing::RecordingShell shell;
  shell.boardWindow = 77;
  TKRExeDM engine;
  TKRExeDM* previous = ExeDM();
  InstallExeDM(&engine);
  TCursorDM cursors;
  struct Case {
    platform::CursorId shown;
    uint8_t tool;
    int32_t kind;
  };
  const Case cases[] = {
      {platform::crDefault, 6, 1},
      {1009, 10, 1},
      {1012, 5, 2},
      {1031, 3, 3},
      {platform::crDefault, 2, 0},
      {1029, 4, 0},
      {1045, 6, 4},
      {1046, 5, 4},
      {1046, 3, 4},
      {1046, 2, 4},
      {1044, 11, 0},
  };
  for (const Case& c : cases) {
    ui.SetWindowCursor(77, c.shown);
    engine.Tool = c.tool;
    EXPECT_EQ(cursors.GetCursorKind(), c.kind) << c.shown << " tool " << int{c.tool};
  }
  InstallExeDM(previous);
}

TEST_F(CursorsTest, IconCopiesPixelByPixel) {
  TCursorDM cursors;
  for (int32_t i = 0; i < TCursorDM::kIconCount; ++i) {
    SCOPED_TRACE(i);
    const TImg* icon = cursors.ShareIcon(i);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->width(), 32);
    TImg single(32, 32), keyed(32, 32), twice(64, 64), clear(64, 64);
    single.Fill(0x12345678);
    cursors.DrawIcon(i, single);
    cursors.DrawIconKeyed(i, keyed);
    cursors.DrawIcon2x(i, twice);
    const uint32_t key = Px(*icon, 5, 5);
    cursors.DrawIcon2xTransparent(i, clear, key & 0xFFFFFF);
    const uint32_t corner = Px(*icon, 31, 31);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const uint32_t p = Px(*icon, x / 2, y / 2);
        ASSERT_EQ(p >> 24, 0xFFu);
        ASSERT_EQ(Px(twice, x, y), p);
        ASSERT_EQ(Px(clear, x, y), (p & 0xFFFFFF) == (key & 0xFFFFFF) ? 0u : p);
        if (x >= 32 || y >= 32) continue;
        ASSERT_EQ(Px(single, x, y), Px(*icon, x, y));
        ASSERT_EQ(Px(keyed, x, y), Px(*icon, x, y) == corner ? 0x00FFFFFFu : Px(*icon, x, y));
      }
    }
  }
  EXPECT_EQ(cursors.ShareIcon(-1), nullptr);
  EXPECT_EQ(cursors.ShareIcon(TCursorDM::kIconCount), nullptr);
}

TEST_F(CursorsTest, KeyingReachesPixelsInsideTheIcon) {
  TCursorDM cursors;
  // The empty recording's tape shows a white window on white: the window's inside is keyed as well.
  TImg keyed(32, 32);
  cursors.DrawIconKeyed(19, keyed);
  EXPECT_EQ(Px(keyed, 15, 10), 0x00FFFFFFu);
  EXPECT_EQ(Px(keyed, 0, 0), 0x00FFFFFFu);
  EXPECT_NE(Px(keyed, 3, 15), 0x00FFFFFFu);  // the tape
}

// Every use of each share icon number: what shows it and what the picture must say. Numbers with the
// same word show the same kind of picture (a pen, a paint bucket) told apart by a sign; the others differ.
struct ShareIconUse {
  int32_t icon;
  const char* says;
  const char* where;
};
const ShareIconUse kShareIconUses[] = {
    {0, "pen", "pen part of style 0"},
    {1, "pen", "pen part of style 1"},
    {2, "pen", "pen part of style 2"},
    {3, "no line", "pen part of style 3, which draws no line"},
    {4, "pen", "pen part of style 4"},
    {5, "pen", "pen part of style 5"},
    {6, "pen", "pen part of style 6"},
    {7, "pen", "pen part of style 7"},
    {8, "pen", "pen part of style 8"},
    {9, "sound stopped", "sound part before its first page"},
    {10, "sound playing", "sound part playing"},
    {11, "MIDI stopped", "MIDI part before its first page"},
    {12, "MIDI playing", "MIDI part playing"},
    {13, "paint", "paint part of fill mode 0"},
    {14, "paint", "paint part of fill mode 1"},
    {15, "paint", "paint part of fill mode 2"},
    {16, "no fill", "paint part of fill mode 3, which fills nothing"},
    {17, "paint", "paint part of fill mode 4"},
    {18, "paint", "paint part of fill mode 5"},
    {19, "nothing recorded", "recording part in state 0"},
    {20, "armed", "recording part in state 1, waiting for the first change"},
    {21, "recording", "recording part in state 2"},
    {22, "recorded", "recording part in state 3"},
    {23, "playing", "recording part in state 4"},
    {24, "paused", "recording part in state 5"},
    {25, "arrow pointer", "recorded pointer, page 0"},
    {26, "pen pointer", "recorded pointer, page 1"},
    {27, "eraser pointer", "recorded pointer, page 2"},
    {28, "scissors pointer", "recorded pointer, page 3"},
    {30, "missing file", "file part whose path names nothing"},
    {32, "open a file", "list board's file entry"},
    {33, "change the settings", "list board's settings entry"},
};

int32_t Inked(const TImg& icon) {
  int32_t n = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) n += Px(icon, x, y) != 0xFFFFFFFFu;
  return n;
}

int32_t Differing(const TImg& a, const TImg& b) {
  int32_t n = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) n += Px(a, x, y) != Px(b, x, y);
  return n;
}

int32_t CountOf(const TImg& icon, uint32_t colour, int32_t rowFrom = 0) {
  int32_t n = 0;
  for (int32_t y = rowFrom; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) n += Px(icon, x, y) == colour;
  return n;
}

TEST_F(CursorsTest, ShareIconsShowWhatTheirUsesSay) {
  TCursorDM cursors;
  const auto icon = [&](int32_t n) -> const TImg& { return *cursors.ShareIcon(n); };
  for (const ShareIconUse& use : kShareIconUses) {
    EXPECT_GE(Inked(icon(use.icon)), 40) << use.icon << " " << use.where;
    for (const ShareIconUse& other : kShareIconUses)
      if (other.icon > use.icon && std::string(other.says) != use.says)
        EXPECT_GE(Differing(icon(use.icon), icon(other.icon)), 30)
            << use.icon << " (" << use.says << ") and " << other.icon << " (" << other.says << ")";
  }
  // The pen that draws no line and the paint that fills nothing carry the red cross, no other pen or
  // paint does.
  constexpr uint32_t kCrossRed = 0xFFE03030;
  for (int32_t n = 0; n <= 18; ++n) {
    if (n >= 9 && n <= 12) continue;
    EXPECT_EQ(CountOf(icon(n), kCrossRed) > 10, n == 3 || n == 16) << n;
  }
  // The recording states keep their body at (12, 16), which a kept played state recolours, and leave
  // the rows of the progress bar free.
  const uint32_t body = Px(icon(19), 12, 16);
  EXPECT_NE(body, 0xFFFFFFFFu);
  for (int32_t state = 19; state <= 24; ++state) {
    EXPECT_EQ(Px(icon(state), 12, 16), body) << state;
    EXPECT_EQ(CountOf(icon(state), 0xFFFFFFFFu, 24), 8 * 32) << state << ": drawn over the progress bar";
  }
  // The recorded pointer's pictures point at (8, 8), where the pointer part puts the pointer.
  for (int32_t pointer = 25; pointer <= 28; ++pointer) {
    int32_t near = 0;
    for (int32_t y = 7; y <= 9; ++y)
      for (int32_t x = 7; x <= 9; ++x) near += Px(icon(pointer), x, y) != 0xFFFFFFFFu;
    EXPECT_GT(near, 0) << pointer;
  }
  EXPECT_EQ(Px(icon(25), 8, 8) & 0xFFFFFF, 0u) << "the arrow's tip";
}

// What the parts' pictures rely on: the pen icons' key and mark, the paint icons' key and mark, the
// MIDI icons' grey.
TEST_F(CursorsTest, IconsCarryTheColoursThePartsRecolour) {
  TCursorDM cursors;
  for (int32_t pen = 0; pen <= 8; ++pen) {
    const TImg& icon = *cursors.ShareIcon(pen);
    EXPECT_NE(Px(icon, 12, 20), Px(icon, 0, 31)) << pen;
  }
  for (int32_t paint = 13; paint <= 18; ++paint) {
    const TImg& icon = *cursors.ShareIcon(paint);
    EXPECT_NE(Px(icon, 8, 15), Px(icon, 0, 0)) << paint;
  }
  for (int32_t midi : {11, 12}) {
    const TImg& icon = *cursors.ShareIcon(midi);
    int32_t grey = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) grey += Px(icon, x, y) == 0xFFC6C6C6u;
    EXPECT_GT(grey, 0) << midi;
  }
}

TEST_F(CursorsTest, RegistersOurCursorsAndFillsTheVariables) {
  struct Case {
    bool player;
    int32_t registered;
  };
  for (const Case& c : {Case{false, 47}, Case{true, 36}}) {
    SCOPED_TRACE(c.player);
    ModeFlags().player = c.player;
    Cursors() = CursorIds{};
    ui.registeredCursors.clear();
    TCursorDM cursors;
    EXPECT_EQ(cursors.CursorEnd, 1000 + c.registered);
    ASSERT_EQ(static_cast<int32_t>(ui.registeredCursors.size()), c.registered);
    std::set<std::vector<uint32_t>> pictures;
    for (const auto& [id, picture] : ui.registeredCursors) {
      EXPECT_GE(id, 1000);
      EXPECT_LT(id, 1000 + c.registered);
      EXPECT_EQ(picture.width, 32);
      EXPECT_EQ(picture.argb.size(), 32u * 32u);
      EXPECT_TRUE(picture.hotX >= 0 && picture.hotX < 32 && picture.hotY >= 0 && picture.hotY < 32) << id;
      pictures.insert(picture.argb);
    }
    // Every cursor is a picture of its own.
    EXPECT_EQ(static_cast<int32_t>(pictures.size()), c.registered);
    EXPECT_EQ(Cursors().CURPTOFF, 1000);
    EXPECT_EQ(Cursors().CURLINKON, 1035);
    EXPECT_EQ(Cursors().CURPOINT, c.player ? 0 : 1045);
    EXPECT_EQ(Cursors().CURHIDE, c.player ? 0 : 1046);
  }
  // The hidden cursor shows nothing.
  for (uint32_t p : CursorPictureOf(46).argb) ASSERT_EQ(p >> 24, 0u);
  EXPECT_TRUE(CursorPictureOf(47).argb.empty());
}

// The colour chooser's eyedropper samples the pixel under its tip: the hot spot lies on the drawn tip at
// the bottom left, and the rest of the cursor is above and right of it.
TEST_F(CursorsTest, TheEyedropperIsHotAtItsTip) {
  const platform::CursorPicture dropper = CursorPictureOf(28);  // CURSPD, id 1028
  ASSERT_EQ(dropper.argb.size(), 32u * 32u);
  EXPECT_LT(dropper.hotX, 4);
  EXPECT_GT(dropper.hotY, 27);
  EXPECT_NE(dropper.argb[static_cast<size_t>(dropper.hotY) * 32 + static_cast<size_t>(dropper.hotX)] >> 24, 0u);
  for (int32_t y = dropper.hotY + 2; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(dropper.argb[static_cast<size_t>(y) * 32 + x] >> 24, 0u) << x << "," << y;
  EXPECT_NE(dropper.argb[5 * 32 + 24] >> 24, 0u) << "the bulb at the top right";
}

TEST_F(CursorsTest, CursorPictureIsTheRegisteredPicture) {
  TCursorDM cursors;
  TImg image(32, 32);
  cursors.DrawCursorPicture(20, image);
  const platform::CursorPicture& picture = ui.registeredCursors.at(1020);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(Px(image, x, y), picture.argb[y * 32 + x]);
}

}  // namespace
}  // namespace quillory::cursors_test
