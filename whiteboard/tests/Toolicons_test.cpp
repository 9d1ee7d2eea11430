// The 45 tool icons against the actions that show them: a table of every number's uses, and the
// pictures checked against it (a picture for each used number, none for the others, one picture per
// action, pressed forms, the marks the faces recolour), and the overlay buttons composed on the board
// showing the icon their table names, the page buttons showing what the tool bar's page buttons show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "render/Ink.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::toolicons_test {
namespace {

using testing::FakeFrames;
using testing::FakeJournal;
using testing::FakeNet;
using testing::FakeRun;
using testing::FakeShell;

// Every use of each tool icon number: where it shows and what a press there does. Numbers that share
// an action word show the same picture; the pressed forms are listed with their normal form.
struct Use {
  const char* action;  // what the picture must say
  const char* where;
};
const std::map<int32_t, std::vector<Use>> kUses = {
    {0, {{"scissors", "tool bar cutter face"}, {"scissors", "tool switch overlay: scissors"}}},
    {1, {{"scissors", "tool bar cutter face, pressed"}}},
    {2, {{"record", "record button, not recording"}}},
    {3, {{"stop recording", "record button while recording"}}},
    {6, {{"eraser", "tool switch overlay: eraser"}, {"eraser", "cut overlay: the other buttons"}}},
    {7, {{"eraser", "the same, pressed"}}},
    {8, {{"cut ink into a part", "cut overlay: first button"}}},
    {9, {{"cut ink into a part", "the same, pressed"}}},
    {10, {{"undo", "tool bar undo face"}}},
    {11, {{"undo", "tool bar undo face, pressed"}}},
    {12, {{"redo", "tool bar redo face"}}},
    {13, {{"redo", "tool bar redo face, pressed"}}},
    {14,
     {{"draw the part into the drawing", "part overlay: layer button of a front part on top"},
      {"draw the part into the background", "part overlay: layer button, green and upside down"}}},
    {15, {{"let the part move", "part overlay: first button of a hidden part"}}},
    {16, {{"keep the part in place", "part overlay: first button of a movable part"}}},
    {17, {{"place the child part on its own", "part overlay: fourth of six buttons"}}},
    {18, {{"stroke to figure", "figure overlay: first button"}}},
    {19, {{"answer clicks", "part overlay: click button of a part without click action"}}},
    {20, {{"ignore clicks", "part overlay: click button of a part with a click action"}}},
    {22, {{"remove", "page overlay: delete the page"}, {"remove", "part overlay: take the part off the page"}}},
    {23, {{"click to the same part", "part overlay: click button of a part on several pages"}}},
    {24, {{"stroke to line", "figure overlay: second button"}}},
    {26, {{"run the linked animation", "link overlay"}}},
    {27, {{"new page", "page overlay: first button"}}},
    {28, {{"same page", "page overlay: second button"}}},
    {29, {{"drag to the same part", "part overlay: click button of a clicked part on several pages"}}},
    {31, {{"text pen", "tool bar face of a text pen"}}},
    {32, {{"text pen", "tool bar face of a text pen, pressed"}}},
    {34, {{"see-through", "part overlay: first button of a fixed shown part"}}},
    {38, {{"dialog", "part overlay: third button"}, {"dialog", "part page overlay: third button"}}},
    {39, {{"to the front", "part overlay: layer button of a front part below others"}}},
    {40, {{"add a hidden page", "part page overlay: first button of a part of one page"}}},
    {41, {{"delete the shown page", "part page overlay: first button of a part of several pages"}}},
    {42, {{"replace the part", "part page overlay: first button while replacing"}}},
    {43, {{"replace the page's picture", "part page overlay: second button"}}},
    {44, {{"add a page", "part page overlay: fourth button"}}},
};
// Icon n + 1 shows icon n pressed.
const std::set<int32_t> kPressedForms = {1, 7, 9, 11, 13, 32};

constexpr uint32_t kPlate = 0xFFDDDDDD, kPressedPlate = 0xFFAABBDD, kPlateFrame = 0xFF555555;

uint32_t Px(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

// Pixels of the icon that are neither its clear key, its plate nor the plate's frame.
int32_t PicturePixels(const TImg& icon) {
  int32_t n = 0;
  for (int32_t y = 0; y < kFaceSize; ++y)
    for (int32_t x = 0; x < kFaceSize; ++x) {
      const uint32_t p = Px(icon, x, y);
      n += (p >> 24) != 0 && p != kPlate && p != kPressedPlate && p != kPlateFrame;
    }
  return n;
}

int32_t DifferentPixels(const TImg& a, const TImg& b) {
  int32_t n = 0;
  for (int32_t i = 0; i < kFaceSize * kFaceSize; ++i) n += a.pixels()[i] != b.pixels()[i];
  return n;
}

// A picture over white, as the board below an overlay button shows it.
std::unique_ptr<TImg> OverWhite(const TImg& picture) {
  auto out = std::make_unique<TImg>(kFaceSize, kFaceSize);
  out->Fill(0xFFFFFFFF);
  picture.DrawTo(*out, out->placeRect(), 255);
  return out;
}

int32_t Channel(uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); }

// How many of the 10 x 10 blocks of 5 x 5 pixels differ in mean colour by more than 60 in a channel:
// a measure of two pictures looking alike that forgives the odd pixel of a resampled drawing.
int32_t UnlikeBlocks(const TImg& a, const TImg& b) {
  int32_t unlike = 0;
  for (int32_t by = 0; by < 10; ++by)
    for (int32_t bx = 0; bx < 10; ++bx) {
      bool differs = false;
      for (int shift = 0; shift < 24; shift += 8) {
        int32_t sa = 0, sb = 0;
        for (int32_t y = by * 5; y < by * 5 + 5; ++y)
          for (int32_t x = bx * 5; x < bx * 5 + 5; ++x) {
            sa += Channel(Px(a, x, y), shift);
            sb += Channel(Px(b, x, y), shift);
          }
        differs = differs || std::abs(sa - sb) > 60 * 25;
      }
      unlike += differs;
    }
  return unlike;
}

class ToolIconsTest : public ::testing::Test {
 protected:
  ToolIconsTest() { engine.BuildToolIcons(); }
  const TImg& Icon(int32_t n) const { return *engine.ToolIcons[static_cast<size_t>(n)]; }
  std::set<std::string> Actions(int32_t n) const {
    std::set<std::string> actions;
    for (const Use& use : kUses.at(n)) actions.insert(use.action);
    return actions;
  }

  TKRExeDM engine;
};

TEST_F(ToolIconsTest, EachUsedNumberShowsAPictureAndTheOthersTheEmptyPlate) {
  for (int32_t n = 0; n < kToolIconCount; ++n) {
    if (kUses.count(n) != 0)
      EXPECT_GE(PicturePixels(Icon(n)), 150) << "icon " << n << " shows " << kUses.at(n)[0].action;
    else
      EXPECT_EQ(PicturePixels(Icon(n)), 0) << "icon " << n << " has no use but a picture";
  }
}

TEST_F(ToolIconsTest, DifferentActionsShowDifferentPictures) {
  for (const auto& [a, usesA] : kUses)
    for (const auto& [b, usesB] : kUses) {
      if (b <= a || Actions(a) == Actions(b)) continue;
      EXPECT_GE(DifferentPixels(Icon(a), Icon(b)), 100)
          << "icons " << a << " (" << usesA[0].action << ") and " << b << " (" << usesB[0].action << ")";
    }
}

TEST_F(ToolIconsTest, PressedFormsShowTheirPictureTwoPixelsDownRight) {
  for (const int32_t pressed : kPressedForms) {
    const TImg& normal = Icon(pressed - 1);
    const TImg& down = Icon(pressed);
    EXPECT_EQ(Actions(pressed), Actions(pressed - 1)) << pressed;
    int32_t moved = 0, kept = 0;
    for (int32_t y = 3; y < 44; ++y)
      for (int32_t x = 3; x < 44; ++x) {
        const uint32_t p = Px(normal, x, y);
        if (p == kPlate) continue;
        ++moved;
        kept += Px(down, x + 2, y + 2) == p;
      }
    EXPECT_GT(moved, 100) << pressed;
    EXPECT_EQ(kept, moved) << pressed;
    EXPECT_EQ(Px(down, 25, 4), kPressedPlate) << pressed;
  }
}

// The marks the faces and the overlay recolour must be in the pictures, and only where meant.
TEST_F(ToolIconsTest, PicturesCarryTheColoursTheirUsersRecolour) {
  const auto count = [](const TImg& icon, uint32_t colour) {
    return static_cast<int32_t>(std::count(icon.pixels(), icon.pixels() + kFaceSize * kFaceSize, colour));
  };
  // The text pen's faces colour its red letter with the pen's colour and lay their colour box over
  // columns 34 to 49, rows 23 to 46: the letter stays left of it.
  for (const int32_t pen : {31, 32}) {
    EXPECT_GT(count(Icon(pen), 0xFFFF0000), 40) << pen;
    for (int32_t y = 23; y < 47; ++y)
      for (int32_t x = 34; x < kFaceSize; ++x) ASSERT_NE(Px(Icon(pen), x, y), 0xFFFF0000u) << pen;
  }
  // The background layer button turns the colour at (12, 12) green: that is the part, not the plate.
  const uint32_t part = Px(Icon(14), 12, 12);
  EXPECT_NE(part, kPlate);
  EXPECT_NE(part, kPlateFrame);
  EXPECT_GT(count(Icon(14), part), 100);
  EXPECT_LT(count(Icon(14), part), 400);
  // The undo and redo faces grey out their yellow and green.
  EXPECT_GT(count(Icon(10), 0xFFFFFF00), 50);
  EXPECT_GT(count(Icon(12), 0xFF00FF00), 50);
}

// --- The overlay buttons on the composed board ---

constexpr int32_t kBoardWidth = 400, kBoardHeight = 60;

FaceTransform OneToOne() { return {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0}; }

class OverlayPicturesTest : public ToolIconsTest {
 protected:
  OverlayPicturesTest() {
    ModeFlags() = BoardModeFlags{};
    root->width = kBoardWidth;
    root->height = kBoardHeight;
    root->InsertPage(0, "", -1);
    engine.Container = root.get();
    engine.Board = TImg::CreateInRect(0, 0, kBoardWidth, kBoardHeight);
    engine.Board->Fill(0xFFFFFFFF);
    engine.BoardWidth = kBoardWidth;
    engine.BoardHeight = kBoardHeight;
    engine.ViewRect = {0, 0, kBoardWidth, kBoardHeight};
    shell.clientSize = {kBoardWidth, kBoardHeight};
    map = AllocInkBuffer(*InkPlaneBytes(kBoardWidth, kBoardHeight) + 4);
    engine.ink.ActiveInkMap = map.get();
    engine.ink.InkWidth = kBoardWidth;
    engine.ink.InkHeight = kBoardHeight;
    engine.Settings.ToolbarAlpha = 255;
    engine.ButtonTransforms[0] = OneToOne();
  }
  ~OverlayPicturesTest() override {
    engine.ink.ActiveInkMap = nullptr;
    ModeFlags() = BoardModeFlags{};
  }

  // Opens overlay `kind` with `count` buttons side by side and composes the board; each button's
  // 50 x 50 pixels come back in order.
  std::vector<std::unique_ptr<TImg>> Overlay(int32_t kind, int32_t count) {
    engine.FeedbackKind = kind;
    engine.FeedbackButtonCount = count;
    engine.FeedbackHit = -1;
    for (int32_t i = 0; i < count; ++i) engine.FeedbackButtonRects[static_cast<size_t>(i)] = Button(i);
    shell.presented.clear();
    engine.ComposeView(0, 0, kBoardWidth, kBoardHeight, false);
    std::vector<std::unique_ptr<TImg>> buttons;
    if (shell.presented.empty()) return buttons;
    const TImg& out = *shell.presented.back().image;
    for (int32_t i = 0; i < count; ++i) {
      auto button = std::make_unique<TImg>(kFaceSize, kFaceSize);
      const TRect r = Button(i);
      for (int32_t y = 0; y < kFaceSize; ++y)
        for (int32_t x = 0; x < kFaceSize; ++x) button->Row(y)[x] = out.GetPixel(r.left + x, r.top + y);
      buttons.push_back(std::move(button));
    }
    return buttons;
  }
  static TRect Button(int32_t i) { return {5 + 55 * i, 5, 55 + 55 * i, 55}; }

  // Whether a composed button shows tool icon n: every pixel but the rounded corners is the icon's
  // where the icon is opaque and the board's white where it is clear.
  ::testing::AssertionResult ShowsIcon(const TImg& button, int32_t n) const {
    const std::unique_ptr<TImg> expected = OverWhite(Icon(n));
    int32_t wrong = 0;
    for (int32_t y = 3; y < kFaceSize - 3; ++y)
      for (int32_t x = 3; x < kFaceSize - 3; ++x) {
        const uint32_t a = Px(button, x, y), b = Px(*expected, x, y);
        for (int shift = 0; shift < 24; shift += 8) wrong += std::abs(Channel(a, shift) - Channel(b, shift)) > 2;
      }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " channels differ from icon " << n;
  }

  TObj* ActivePart(int32_t dragMode, bool hidden, uint8_t mouseModes) {
    TObj* part = TObj::CreateChild(*root, "Part", kindControl, 0);
    part->anim.dragFlags = static_cast<uint8_t>(dragMode);
    part->hidden = hidden;
    part->anim.mouseModes = mouseModes;
    if (part->PageCount() == 0) part->InsertPage(0, "", -1);
    run.activePart = part;
    return part;
  }

  FakeShell shell;
  FakeJournal journal;
  FakeNet net;
  FakeRun run;
  FakeFrames frames;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  InkBuffer map;
};

// Each overlay state with the icon numbers its buttons show, checked against the table of uses.
TEST_F(OverlayPicturesTest, ButtonsShowTheIconsOfTheirActions) {
  struct Case {
    const char* state;
    int32_t kind, count;
    int32_t dragMode;
    bool hidden;
    uint8_t mouseModes;
    std::vector<std::pair<int32_t, const char*>> icons;  // per button: the icon and its action
  };
  const Case cases[] = {
      {"page buttons", 8, 3, 0, false, 0, {{27, "new page"}, {28, "same page"}, {22, "remove"}}},
      {"movable part",
       6,
       5,
       4,
       false,
       0,
       {{16, "keep the part in place"}, {19, "answer clicks"}, {38, "dialog"}, {14, "draw the part into the drawing"},
        {22, "remove"}}},
      {"hidden part with a click action",
       6,
       5,
       0,
       true,
       0x05,
       {{15, "let the part move"}, {20, "ignore clicks"}, {38, "dialog"}, {-1, nullptr}, {22, "remove"}}},
      {"fixed shown part",
       6,
       6,
       0,
       false,
       0,
       {{34, "see-through"}, {19, "answer clicks"}, {38, "dialog"}, {17, "place the child part on its own"}}},
      {"part of one page", 7, 4, 0, false, 0,
       {{40, "add a hidden page"}, {43, "replace the page's picture"}, {38, "dialog"}, {44, "add a page"}}},
      {"cut", 4, 2, 0, false, 0, {{8, "cut ink into a part"}, {6, "eraser"}}},
      {"figure", 5, 2, 0, false, 0, {{18, "stroke to figure"}, {24, "stroke to line"}}},
      {"link", 10, 1, 0, false, 0, {{26, "run the linked animation"}}},
  };
  for (const Case& c : cases) {
    ActivePart(c.dragMode, c.hidden, c.mouseModes);
    const auto buttons = Overlay(c.kind, c.count);
    ASSERT_EQ(buttons.size(), size_t(c.count)) << c.state;
    for (size_t i = 0; i < c.icons.size(); ++i) {
      const auto [n, action] = c.icons[i];
      if (n < 0) continue;
      EXPECT_TRUE(ShowsIcon(*buttons[i], n)) << c.state << ", button " << i;
      ASSERT_EQ(kUses.count(n), 1u) << n;
      EXPECT_EQ(Actions(n).count(action), 1u) << c.state << ", button " << i << ": icon " << n;
    }
  }
}

// The page overlay's buttons do what the tool bar's new page, same page and delete page buttons do,
// and look like them.
TEST_F(OverlayPicturesTest, PageButtonsLookLikeTheToolBarsPageButtons) {
  const auto buttons = Overlay(8, 3);
  ASSERT_EQ(buttons.size(), 3u);
  TKRBtnConfigF config(engine);
  const uint8_t ids[3] = {69, 70, 71};  // newpage, samepage, deletepage
  for (int32_t i = 0; i < 3; ++i) {
    config.BuildButtonFace(ids[i]);
    ASSERT_NE(config.Face(), nullptr);
    const std::unique_ptr<TImg> face = OverWhite(*config.Face());
    EXPECT_LE(UnlikeBlocks(*buttons[static_cast<size_t>(i)], *face), 12) << config.FaceCaption();
  }
  // And each looks unlike the other two.
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      if (i == j) continue;
      config.BuildButtonFace(ids[j]);
      const std::unique_ptr<TImg> face = OverWhite(*config.Face());
      EXPECT_GT(UnlikeBlocks(*buttons[static_cast<size_t>(i)], *face), 3) << i << " against " << config.FaceCaption();
    }
}

}  // namespace
}  // namespace quillory::toolicons_test
