// The tool panels a second click on the current tool opens: each pen's choice written back and stored,
// its faces rebuilt and its grid applied; a cancelled panel changing nothing but the stored settings;
// the eraser's clearing actions and its kept size; tools without a panel; and a function key pressing
// the current tool's button, which opens none.
#include <gtest/gtest.h>

#include <QCursor>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/Vfile.h"
#include "platform/Keys.h"
#include "whiteboard/Krexepanel.h"
#include "whiteboard/tests/Penboard.h"
#include "whiteboard/tests/Toolpanelboard.h"

namespace quillory::toolpanel_test {
namespace {

using testing::Toolpanelboard;

constexpr const char* kEntry = "KRExeConfig.dat";

// The bytes of the board's settings entry.
std::vector<uint8_t> Entry(Toolpanelboard& b) {
  return TVFile(b.t.board->container.get(), kEntry).ReadWhole().value_or(std::vector<uint8_t>{});
}

std::vector<uint32_t> FacePixels(const TKRExeDM& engine, uint8_t id) {
  const int32_t slot = engine.FindButtonSlot(id);
  if (slot < 0 || !engine.ButtonFaces[slot][0]) return {};
  const TImg& face = *engine.ButtonFaces[slot][0];
  return {face.pixels(), face.pixels() + int64_t{face.width()} * face.height()};
}

TEST(ToolPanelTest, EachPenTakesThePanelsChoiceStoresItAndShowsIt) {
  for (uint8_t tool = 6; tool <= 10; ++tool) {
    SCOPED_TRACE(tool);
    Toolpanelboard b;
    TKRExeDM& engine = b.t.engine;
    engine.SwitchTool(tool);
    engine.Settings.PenKind[tool] = 1;
    engine.Settings.PenWidthIndex[tool] = 2;
    engine.Settings.PenFlags[tool] = 0;
    engine.Settings.PenColor[tool] = 0x000000;
    engine.Settings.GridDisplay = false;
    engine.Settings.GridTable[0][kGridDrawing] = 20;
    engine.Settings.GridTable[3][kGridDrawing] = 128;
    engine.ApplyToolGrid();
    engine.BuildButtonImages();
    const std::vector<uint32_t> faceBefore = FacePixels(engine, tool);
    b.answer = [&] {
      b.Child("PenType6Btn")->click();  // the figure pen
      b.Child("PenSize7Btn")->click();  // its ruled shape, drawn on the drawing grid
      QTest::mousePress(b.Child<QWidget>("Shape25"), Qt::LeftButton);
      QTest::mouseRelease(b.Child<QWidget>("Shape25"), Qt::LeftButton);
    };
    engine.WriteSettings(nullptr);
    const std::vector<uint8_t> stored = Entry(b);
    engine.DirtyPending = false;
    engine.ShowToolPanel(tool);
    EXPECT_EQ(b.shows, 1);
    EXPECT_EQ(engine.Settings.PenKind[tool], 6);
    EXPECT_EQ(engine.Settings.PenWidthIndex[tool], 6);
    EXPECT_EQ(engine.Settings.PenColor[tool], 0x00FF0000) << "pure red in 0x00RRGGBB";
    EXPECT_EQ(engine.ToolGrid.column, kGridDrawing) << "the ruled figure pen's grid applies";
    EXPECT_EQ(engine.ToolGrid.step, 20);
    // Pens 3 and 4 are not on the standard bar.
    if (engine.FindButtonSlot(tool) >= 0) {
      EXPECT_NE(FacePixels(engine, tool), faceBefore) << "the button shows the new pen";
    }
    EXPECT_TRUE(engine.DirtyPending) << "and is repainted";
    EXPECT_NE(Entry(b), stored) << "the choice was stored";
  }
}

TEST(ToolPanelTest, AnOpenedAndClosedPenPanelKeepsTheColour) {
  Toolpanelboard b;
  TKRExeDM& engine = b.t.engine;
  engine.SwitchTool(6);
  engine.Settings.PenKind[6] = 1;
  engine.Settings.PenWidthIndex[6] = 3;
  engine.Settings.PenColor[6] = 0x0080FF;
  b.answer = [&] { b.Child("PenOKBtn")->click(); };
  engine.ShowToolPanel(6);
  EXPECT_EQ(engine.Settings.PenColor[6], 0x0080FF);
  EXPECT_EQ(engine.Settings.PenKind[6], 1);
  EXPECT_EQ(engine.Settings.PenWidthIndex[6], 3);
}

// The pen-mode board, with its bar on the board and ink to clear, the panel answered by `answer`. Its
// engine records the posted panel command; the tests run the engine's own.
struct PanelOnPenboard {
  PanelOnPenboard() {
    ui.monitors = {{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}}};
    ui.pointer = {800, 600};
    ui.onShowModal = [this](platform::WindowId id) {
      form = reinterpret_cast<QDialog*>(id);
      if (answer) answer();
      return platform::mrOk;
    };
  }
  QPushButton* Child(const char* name) const { return form->findChild<QPushButton*>(name); }
  int64_t InkCount() const {
    const InkLayer& ink = board.engine.ink;
    if (ink.ActiveInkMap == nullptr) return 0;
    return std::count_if(ink.ActiveInkMap, ink.ActiveInkMap + int64_t{ink.InkWidth} * ink.InkHeight,
                         [](uint8_t v) { return v != 0; });
  }
  std::vector<uint8_t> Entry() const {
    return TVFile(board.root->container.get(), kEntry).ReadWhole().value_or(std::vector<uint8_t>{});
  }

  testing::Penboard board;
  testing::RecordingUiHost ui;
  QDialog* form = nullptr;
  std::function<void()> answer;
};

// The action buttons start a drag when pressed: let go inside the panel the action runs, elsewhere the
// panel closes without it.
TEST(ToolPanelTest, AnEraserActionPressedActsOnlyWhereItsDragEndsInsideThePanel) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "let go inside" : "let go outside");
    PanelOnPenboard b;
    TKRExeDM& engine = b.board.engine;
    b.board.UsePen(6, 1, 3, 0);
    b.board.Stroke({{40, 40}, {120, 40}});
    engine.SwitchTool(5);
    ASSERT_GT(b.InkCount(), 0);
    b.answer = [&] {
      b.form->show();
      QPushButton* button = b.Child("EraseAllBtn");
      const QPoint centre = button->rect().center();
      QCursor::setPos(inside ? button->mapToGlobal(centre) : b.form->mapToGlobal(QPoint(-40, -40)));
      QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
    };
    engine.TKRExeDM::ShowToolPanel(5);
    EXPECT_EQ(b.InkCount() == 0, inside);
  }
}

TEST(ToolPanelTest, TheEraserClearsTheInkAndKeepsItsSize) {
  PanelOnPenboard b;
  TKRExeDM& engine = b.board.engine;
  b.board.UsePen(6, 1, 3, 0);
  b.board.Stroke({{40, 40}, {120, 40}});
  engine.SwitchTool(5);
  engine.Settings.PenWidthIndex[5] = 6;
  ASSERT_GT(b.InkCount(), 0);

  // Cancelled: nothing cleared, the size kept.
  b.answer = [&] { b.Child("BitBtn7")->click(); };
  engine.TKRExeDM::ShowToolPanel(5);
  ASSERT_NE(b.form, nullptr);
  EXPECT_GT(b.InkCount(), 0);
  EXPECT_EQ(engine.Settings.PenWidthIndex[5], 6);

  // Clear all: the page's ink goes with an undo point.
  b.board.journal.inkNotices.clear();
  bool enabled = false;
  b.answer = [&] {
    enabled = b.Child("EraseAllBtn")->isEnabled();
    b.Child("EraseAllBtn")->click();
  };
  engine.TKRExeDM::ShowToolPanel(5);
  EXPECT_TRUE(enabled) << "there was ink to clear";
  EXPECT_EQ(b.InkCount(), 0);
  ASSERT_FALSE(b.board.journal.inkNotices.empty());
  EXPECT_TRUE(b.board.journal.inkNotices.back().whole);
  EXPECT_EQ(engine.Settings.PenWidthIndex[5], 6) << "the size stays";

  // A size chosen is stored.
  engine.WriteSettings(nullptr);
  const std::vector<uint8_t> stored = b.Entry();
  b.answer = [&] { b.Child("SpeedButton12")->click(); };
  engine.TKRExeDM::ShowToolPanel(5);
  EXPECT_EQ(engine.Settings.PenWidthIndex[5], 1);
  EXPECT_NE(b.Entry(), stored);
}

TEST(ToolPanelTest, ACancelledPenPanelChangesNothingButRewritesTheSettings) {
  PanelOnPenboard b;
  TKRExeDM& engine = b.board.engine;
  engine.SwitchTool(7);
  engine.Settings.PenKind[7] = 2;
  engine.Settings.PenWidthIndex[7] = 5;
  engine.Settings.PenFlags[7] = 0x4;
  engine.Settings.PenColor[7] = 0x123456;
  engine.WriteSettings(nullptr);
  const std::vector<uint8_t> stored = b.Entry();
  engine.Settings.ToolbarPosition ^= 1;  // changed since the last write
  b.answer = [&] {
    b.Child("PenType8Btn")->click();
    b.Child("PenSize1Btn")->click();
    QTest::mousePress(b.form->findChild<QWidget*>("Shape1"), Qt::LeftButton);
    b.Child("PenConfigCancelBtn")->click();
  };
  const TRect button = Intersect(engine.ButtonRects[engine.FindButtonSlot(7)], engine.Board->placeRect());
  ASSERT_FALSE(button.IsEmpty());
  engine.DirtyPending = false;
  engine.TKRExeDM::ShowToolPanel(7);
  EXPECT_EQ(engine.Settings.PenKind[7], 2);
  EXPECT_EQ(engine.Settings.PenWidthIndex[7], 5);
  EXPECT_EQ(engine.Settings.PenFlags[7], 0x4);
  EXPECT_EQ(engine.Settings.PenColor[7], 0x123456);
  EXPECT_TRUE(engine.DirtyPending && Intersect(engine.DirtyRect, button) == button)
      << "the button is repainted";
  EXPECT_NE(b.Entry(), stored) << "the settings are written anyway";
}

TEST(ToolPanelTest, ToolsWithoutAPanelAndThePlayerOpenNone) {
  Toolpanelboard b;
  for (uint8_t tool : {0, 1, 2, 4}) {
    b.t.engine.Tool = tool;
    b.t.engine.ShowToolPanel(tool);
  }
  ModeFlags().player = true;
  for (uint8_t tool : {5, 6}) {
    b.t.engine.Tool = tool;
    b.t.engine.ShowToolPanel(tool);
  }
  ModeFlags().player = false;
  EXPECT_EQ(b.shows, 0);
}

// A function key presses the current tool's button like a click, but asks for no panel.
TEST(ToolPanelTest, AFunctionKeyOnTheCurrentToolOpensNoPanel) {
  testing::Penboard board;
  board.engine.SwitchTool(6);
  board.Click(6);
  const auto panelPosts = [&] {
    return std::count_if(board.shell.commands.begin(), board.shell.commands.end(),
                         [](const auto& command) { return command.code == 24; });
  };
  ASSERT_EQ(panelPosts(), 1) << "a click on the current pen asks for its panel";
  board.shell.commands.clear();
  EXPECT_TRUE(board.engine.KeyDown(vkF(9), 0, 0, nullptr));
  EXPECT_NE(board.engine.KeyPressActive, 0);
  EXPECT_TRUE(board.engine.KeyUp(vkF(9), 0, 0, nullptr));
  EXPECT_EQ(board.engine.KeyPressActive, 0);
  EXPECT_EQ(panelPosts(), 0);
  EXPECT_EQ(board.engine.Tool, 6);
}

}  // namespace
}  // namespace quillory::toolpanel_test
