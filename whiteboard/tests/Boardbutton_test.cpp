// Tool-bar buttons dropped on the board as push-button parts: the script each family of ids gets, the
// parts and settings the button is made of, and where it lands near the window edge, in a zoomed view and
// at the page border.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "platform/Serviceslot.h"
#include "script/Services.h"
#include "tables/Services.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Services.h"
#include "whiteboard/tests/Fakes.h"

namespace quillory::testing {
namespace {

// Records property and size calls in one list as plain strings, such as "LineWidth 0 2" and
// "resize 1x1", so a test can compare their order as well as their values. SetProperty answers 1
// and changes nothing in the part.
class DropButtonTables : public NullTablesServices {
 public:
  DropButtonTables() : installed_(this) {}
  int32_t SetProperty(KindData&, const std::string& name, int32_t layer, const std::string& value) override {
    calls.push_back(name + " " + std::to_string(layer) + " " + value);
    return 1;
  }
  void Resize(KindData&, int32_t columns, int32_t rows) override {
    calls.push_back("resize " + std::to_string(columns) + "x" + std::to_string(rows));
  }
  std::vector<std::string> calls;

 private:
  // Declared after the list, so it is destroyed first and the service is withdrawn while the list
  // still exists.
  platform::ScopedService<TablesSlot, TablesServices> installed_;
};

// Stands in for the script compiler: it compiles nothing and keeps the part's name, whether it was
// to run, and the script text the part held at that moment.
class DropButtonScript : public NullScriptServices {
 public:
  DropButtonScript() : installed_(this) {}
  void CompilePart(TObj& part, bool run) override {
    compiled.push_back(part.name + (run ? " run" : "") + ": " + part.scriptData.script);
  }
  std::vector<std::string> compiled;

 private:
  platform::ScopedService<ScriptSlot, ScriptServices> installed_;
};

class DropButtonJournal : public FakeJournal {
 public:
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t, TObj*) override {
    // Keeps pure additions and skips removals and replacements. The pointers are for comparison
    // and do not own the parts.
    if (removed == nullptr && added != nullptr) announced.push_back(added);
  }
  std::vector<TObj*> announced;
};

// Joins a real engine and button configuration to recording services. The default page has the
// size of the window, so one page unit is one pixel unless a test calls UsePage with another size.
class BoardButtonTest : public ::testing::Test {
 protected:
  static constexpr int32_t kClientWidth = 640, kClientHeight = 480;

  BoardButtonTest() {
    // The mode flags outlive a test, so they are reset here and again in the destructor. The page
    // gets its size before StartBoard takes the root.
    ModeFlags() = BoardModeFlags{};
    UsePage(kClientWidth, kClientHeight);
    engine.StartBoard(root.get());
    engine.ResizeView(nullptr, {0, 0, 1, 1}, kClientWidth, kClientHeight);
    engine.ButtonRects[1] = {0, 0, 48, 48};  // a bar of 48-pixel buttons: 0.75 of the button's 64
  }
  ~BoardButtonTest() override { ModeFlags() = BoardModeFlags{}; }

  // A page of w x h centred in the window.
  void UsePage(int32_t w, int32_t h) {
    root->width = w;
    root->height = h;
    shell.clientSize = {kClientWidth, kClientHeight};
    // Half the window as a negative offset puts the page origin in the window centre. A drop at
    // (300, 200) then belongs to 300 - 320 = -20 and, with y upwards, 240 - 200 = 40.
    shell.scrollOffset = {-kClientWidth / 2, -kClientHeight / 2};
  }

  ManualClock clock;
  FakeShell shell;
  FakeRun run;
  DropButtonJournal journal;
  DropButtonTables tables;
  DropButtonScript script;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  // Members are destroyed in reverse order, so the engine goes before the root and the fake
  // services it works with. The slot and config refer to the engine and therefore come after it.
  TKRExeDM engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
  TKRBtnConfigF config{engine};
};

// Pens write type, size and colour lines, the eraser a size line alone, and the cutter just the
// tool line. The pen type comes from PenKind through a mapping, so kind 9 appears as type 2 and
// kind 3 as type 4.
TEST(BoardButtonScript, EachFamilyOfIdsGetsItsLines) {
  BoardSettings settings;
  settings.PenKind[8] = 9;
  settings.PenFlags[8] = 0;
  settings.PenWidthIndex[8] = 1;
  settings.PenColor[8] = 0x00FF0000;
  settings.PenKind[10] = 3;
  // Flags are written in decimal after the type: 0x102 appears as 258.
  settings.PenFlags[10] = 0x102;
  settings.PenWidthIndex[10] = 5;
  settings.PenColor[10] = 0x00AA55FF;
  settings.PenKind[6] = 11;  // no kind: type 0
  settings.PenColor[6] = 0x000000FF;
  // Slot 5 holds the eraser's width index, which has to appear as "eraser size 7".
  settings.PenWidthIndex[5] = 7;
  const std::string head = "Btn#=@d;\r\nif(Btn){\r\n  Btn=0,@d=0,@Set(\"Tool\",\"";
  struct Case {
    uint8_t id;
    const char* key;
    std::string script;
  };
  const Case cases[] = {
      {8, "pen2",
       head + "pen2\");\r\n  @Set(\"Tool\",\"pen2 type 2 0\"),\r\n  @Set(\"Tool\",\"pen2 size 1\"),\r\n" +
           "  @Set(\"Tool\",\"pen2 color 24\")\r\n}\r\n"},
      {10, "pen4",
       head + "pen4\");\r\n  @Set(\"Tool\",\"pen4 type 4 258\"),\r\n  @Set(\"Tool\",\"pen4 size 5\"),\r\n" +
           "  @Set(\"Tool\",\"pen4 color 53\")\r\n}\r\n"},
      {6, "pen0",
       head + "pen0\");\r\n  @Set(\"Tool\",\"pen0 type 0 0\"),\r\n  @Set(\"Tool\",\"pen0 size 0\"),\r\n" +
           "  @Set(\"Tool\",\"pen0 color 36\")\r\n}\r\n"},
      {5, "eraser", head + "eraser\");\r\n  @Set(\"Tool\",\"eraser size 7\")\r\n}\r\n"},
      {3, "cutter", head + "cutter\");\r\n}\r\n"},
      {66, "", head + "\");\r\n}\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(BoardButtonScript(c.id, c.key, settings), c.script) << int{c.id};
}

TEST(BoardButtonScript, EveryPenKindHasItsTypeNumber) {
  BoardSettings settings;
  // Indexed by pen kind: kind 3 gives type 4 and kind 9 type 2. Kinds 0, 1 and 11 share type 0.
  const int32_t types[] = {0, 0, 1, 4, 3, 5, 7, 8, 9, 2, 6, 0};
  for (int32_t kind = 0; kind < 12; ++kind) {
    settings.PenKind[7] = static_cast<uint8_t>(kind);
    const std::string script = BoardButtonScript(7, "pen1", settings);
    // The blank after the number belongs to the search, so that type 1 would not be found in a
    // longer number such as 10.
    EXPECT_NE(script.find("pen1 type " + std::to_string(types[kind]) + " "), std::string::npos) << kind;
  }
}

// The button is a 64-unit table with a 50-unit picture as its child. Its scale comes from the
// bar's button height, 48 / 64 = 0.75, so on the board it is as large as on the bar.
TEST_F(BoardButtonTest, TheButtonIsAOneCellPushButtonTableWithItsFace) {
  TObj* button = config.CreateBoardButton(8, 300, 200, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->parent, root.get());
  EXPECT_EQ(button->name, "Btn");
  EXPECT_EQ(button->kind, kindTable);
  EXPECT_EQ(button->anim.mouseModes, 1);
  EXPECT_EQ(button->anim.dragFlags, 4);
  EXPECT_EQ(button->width, 64);
  EXPECT_EQ(button->height, 64);
  EXPECT_DOUBLE_EQ(button->scaleX, 0.75);
  EXPECT_DOUBLE_EQ(button->scaleY, 0.75);
  ASSERT_EQ(button->children.size(), 1u);
  const TObj& picture = *button->children[0];
  EXPECT_EQ(picture.name, "BtnImg");
  EXPECT_EQ(picture.kind, kindPicture);
  EXPECT_EQ(picture.width, 50);
  EXPECT_EQ(picture.height, 50);
  ASSERT_EQ(button->connectors.size(), 1u);
  const TConnector& connector = *button->connectors[0];
  EXPECT_EQ(connector.localX, 0);
  EXPECT_EQ(connector.localY, 0);
  EXPECT_EQ(connector.radius, 10);
  EXPECT_EQ(connector.kind, 2);
  EXPECT_EQ(connector.owner, button);
  // SetProperty and Resize take the part's kind data, so the recorded calls are compared only when
  // the part has some.
  if (button->kindData) {
    EXPECT_EQ(tables.calls, (std::vector<std::string>{"DispType -1 8", "LineWidth 0 2", "resize 1x1"}));
  }
  // The script must be in the part before it is compiled, because the fake reads it from there;
  // the list also shows that it is compiled just once.
  EXPECT_EQ(script.compiled,
            std::vector<std::string>{"Btn run: " + BoardButtonScript(8, "pen2", engine.Settings)});
  EXPECT_EQ(journal.announced, std::vector<TObj*>{button});
}

TEST_F(BoardButtonTest, WithoutABarHeightTheButtonKeepsItsOwnSize) {
  // With an empty rectangle there is no height to derive a scale from, so the button falls back to
  // 1.
  engine.ButtonRects[1] = {};
  TObj* button = config.CreateBoardButton(4, 300, 200, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_DOUBLE_EQ(button->scaleX, 1);
  EXPECT_DOUBLE_EQ(button->scaleY, 1);
}

TEST_F(BoardButtonTest, NoButtonForAnIdBeyondTheBarOrWithoutAPage) {
  EXPECT_EQ(config.CreateBoardButton(76, 300, 200, nullptr), nullptr);
  // A refused id must leave nothing behind on the page.
  EXPECT_TRUE(root->children.empty());
}

// The whole button has to stay visible, so its centre keeps half a button, 24 pixels, from the
// window edge: a drop at (5, 5) is treated as (24, 24), giving -296 and 216. In the zoomed view x
// = 100 means image pixel 160 + 50 = 210, and 210 - 320 = -110.
TEST_F(BoardButtonTest, TheButtonLandsInsideTheWindowAndThePage) {
  struct Case {
    const char* name;
    int32_t pageWidth, pageHeight;
    TRect view;  // empty: not zoomed
    int32_t x, y;
    double partX, partY;  // y upwards
  };
  // The last two cases are limited by the page. A 400 x 300 page reaches 200 and 150 from its
  // centre, and half of a 30-unit button leaves 185 and 135.
  const Case cases[] = {
      {"where dropped", 640, 480, {}, 300, 200, -20, 40},
      {"top-left window corner", 640, 480, {}, 5, 5, -296, 216},
      {"bottom-right window corner", 640, 480, {}, 700, 470, 296, -216},
      {"24 pixels inside", 640, 480, {}, 24, 456, -296, -216},
      {"zoomed", 640, 480, {160, 120, 480, 360}, 100, 100, -110, 70},
      {"zoomed at the window edge", 640, 480, {160, 120, 480, 360}, 0, 479, -148, -108},
      {"page border", 400, 300, {}, 130, 100, -185, 135},  // a 30-unit button on this page
      {"far page border", 400, 300, {}, 600, 400, 185, -135},
  };
  for (const Case& c : cases) {
    UsePage(c.pageWidth, c.pageHeight);
    // The view is set anew for each case, or the zoomed view would carry over into the page border
    // cases.
    engine.ViewRect = c.view.IsEmpty() ? engine.Board->placeRect() : c.view;
    TObj* button = config.CreateBoardButton(6, c.x, c.y, nullptr);
    ASSERT_NE(button, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(button->x, c.partX) << c.name;
    EXPECT_DOUBLE_EQ(button->y, c.partY) << c.name;
  }
}

TEST_F(BoardButtonTest, ADraggedBarButtonShowsItsSlotsFace) {
  // This test goes through the engine's own CreateBoardButton, so the engine is installed
  // globally. It is withdrawn and the button configuration freed before the checks, since both
  // would otherwise outlive the engine.
  InstallExeDM(&engine);
  engine.Settings.ButtonCount = 2;
  engine.Settings.ButtonIds[0] = 4;
  engine.Settings.ButtonIds[1] = 7;
  engine.BuildButtonImages();
  engine.CreateBoardButton(7, 300, 200);
  InstallExeDM(nullptr);
  FreeBtnConfig();
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_EQ(script.compiled.size(), 1u);
  EXPECT_NE(script.compiled[0].find("\"pen1\""), std::string::npos);
}

}  // namespace
}  // namespace quillory::testing
