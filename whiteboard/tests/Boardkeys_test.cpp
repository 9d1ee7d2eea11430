// The board keys by key source, the key-held block of the function keys, and direct typing into text
// parts (Backspace by whole characters and CR LF pairs).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Textobj.h"
#include "platform/Keys.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "whiteboard/Krexe.h"

namespace quillory::boardkeys_test {
namespace {

using Log = std::vector<std::string>;

// Writes each call of interest to the shared log, so tests can check the order of shell, run and
// engine calls together. The log is held by reference and must outlive the object.
class KeyShell final : public NullShellServices {
 public:
  explicit KeyShell(Log& log) : log_(log), installed_(this) {}
  void PostCommand(int32_t code, TObj*, int32_t parameter) override {
    // The part argument is left out, so "post 48 1" means command 48 with parameter 1.
    log_.push_back("post " + std::to_string(code) + " " + std::to_string(parameter));
  }
  bool IsTransparentPage() override { return transparent; }
  void MovePointerBy(int32_t dx, int32_t dy) override {
    log_.push_back("nudge " + std::to_string(dx) + "," + std::to_string(dy));
  }
  void FeedPointerMoveAtCursor() override { log_.push_back("move at cursor"); }
  // Without a value the pointer counts as not over the board; tests of typed text set a position.
  std::optional<std::pair<int32_t, int32_t>> CursorOverBoard() override { return cursor; }
  std::pair<int32_t, int32_t> ClientSize() override { return {400, 300}; }
  void SetTypingFlag() override { log_.push_back("typing"); }
  bool transparent = false;
  std::optional<std::pair<int32_t, int32_t>> cursor;

 private:
  Log& log_;
  platform::ScopedService<ShellSlot, ShellServices> installed_;
};

// Keeps the active part as the run service would and logs each change. Tests may write active
// directly to set up a case without a log entry.
class KeyRun final : public NullRunServices {
 public:
  explicit KeyRun(Log& log) : log_(log), installed_(this) {}
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override {
    active = part;
    log_.push_back(part ? "select " + part->name : "deselect");
  }
  TObj* active = nullptr;

 private:
  Log& log_;
  platform::ScopedService<RunSlot, RunServices> installed_;
};

// The engine with the menu items and the pointer handlers recorded.
class KeyEngine final : public TKRExeDM {
 public:
  // The overrides replace the real actions with log entries, so a key test sees which action was
  // chosen without running it.
  explicit KeyEngine(Log& log) : log_(log) {}
  void FindObjMItemClick() override { log_.push_back("find"); }
  void ObjInfoMItemClick() override { log_.push_back("info"); }
  void HintWinMItemClick() override { log_.push_back("hints"); }
  void UndoMItemClick() override { log_.push_back("undo"); }
  void RedoMItemClick() override { log_.push_back("redo"); }
  void PasteFromClipboard(void*) override { log_.push_back("paste"); }
  // Answers false and logs nothing, so cursor updates do not disturb the expected logs.
  bool UpdateCursorAndHint(bool, TObj*) override { return false; }
  void OpenTextEditorWindowCaretToEnd() override { log_.push_back("caret"); }

 private:
  Log& log_;
};

// The log comes first because the shell, run and engine below keep references to it. The
// destructor resets the mode flags, which are shared between tests and are changed by the player
// test.
class BoardKeysTest : public ::testing::Test {
 protected:
  ~BoardKeysTest() override { ModeFlags() = BoardModeFlags{}; }
  Log log;
  testing::ManualClock clock;
  KeyShell shell{log};
  KeyRun run{log};
  KeyEngine engine{log};
};

// One key press with its expected answer and the exact list of calls. An empty list together with
// handled = true means the key is swallowed without any action.
struct PressCase {
  uint16_t character;
  int32_t source;
  bool handled;
  Log calls;
};

// The same character can act or travel on depending on its source: 27 is handled from source 3 but
// not from 1 or 4, and 26 works from 0 but not from 3. Characters 13 and 18 are taken without a
// visible action.
TEST_F(BoardKeysTest, ControlCharactersBySource) {
  const PressCase cases[] = {
      {19, 0, true, {"post 8 0"}},
      {19, 4, true, {"post 8 0"}},  // save from any source
      {27, 3, true, {"post 0 0"}},
      {27, 4, false, {}},
      {27, 1, false, {}},
      {6, 3, true, {"find"}},
      {9, 0, true, {"post 5 0"}},
      {21, 3, true, {"post 6 0"}},
      {3, 0, true, {"post 48 1"}},
      {3, 3, false, {}},
      {3, 1, false, {}},
      {24, 0, true, {"post 48 2"}},
      {20, 0, true, {"post 32 3"}},
      {22, 0, true, {"paste"}},
      {25, 0, true, {"redo"}},
      {26, 0, true, {"undo"}},
      {26, 3, false, {}},
      {13, 0, true, {}},
      {18, 0, true, {}},
      {1, 0, false, {}},
      {'a', 0, false, {}},
      {16, 0, true, {"deselect", "post 19 0"}},
  };
  for (const PressCase& c : cases) {
    // One engine serves all cases, so the log is emptied before each press.
    log.clear();
    EXPECT_EQ(engine.KeyPress(c.character, c.source), c.handled) << c.character << " from " << c.source;
    EXPECT_EQ(log, c.calls) << c.character << " from " << c.source;
  }
}

// Like PressCase, but for key-down events, which also carry the shift state. The name identifies
// the failing case in the output.
struct DownCase {
  const char* name;
  uint16_t key;
  ShiftState shift;
  int32_t source;
  bool handled;
  Log calls;
};

// Shift state and source decide together. Ctrl+Enter acts from source 0 but not from 3, and adding
// Alt turns it off; F1 and F2 are handled even from source 4.
TEST_F(BoardKeysTest, KeyDownBySourceAndShift) {
  const DownCase cases[] = {
      {"F1 help", vkF(1), 0, 4, true, {"post 21 0"}},
      {"Ctrl+F1 hints", vkF(1), ssCtrl, 4, true, {"hints"}},
      {"Ctrl+Enter edits", vkReturn, ssCtrl, 0, true, {"post 34 0"}},
      {"Ctrl+Enter forwarded travels on", vkReturn, ssCtrl, 3, false, {}},
      {"Ctrl+Alt+Enter", vkReturn, ssCtrl | ssAlt, 0, false, {}},
      {"Ctrl+M applies the scale", 'M', ssCtrl, 1, true, {"post 32 4"}},
      {"Ctrl+Shift+M applies scale and turn", 'M', ssCtrl | ssShift, 0, true, {"post 32 5"}},
      {"Insert opens the action panel", vkInsert, ssShift, 2, true, {"post 1 6"}},
      {"Insert forwarded", vkInsert, 0, 3, false, {}},
      {"Ctrl+F12 taken", vkF(12), ssCtrl, 0, true, {}},
      {"Ctrl+R without a part", 'R', ssCtrl, 0, true, {}},
      {"plain R", 'R', 0, 0, false, {}},
      {"F2 forwarded with its flag", vkF(2), 0, 4, true, {"deselect", "info"}},
  };
  for (const DownCase& c : cases) {
    log.clear();
    // The active part is cleared so that each case starts without a selection; Ctrl+R in
    // particular is tested here with nothing to reset.
    run.active = nullptr;
    EXPECT_EQ(engine.KeyDown(c.key, c.shift, c.source, nullptr), c.handled) << c.name;
    EXPECT_EQ(log, c.calls) << c.name;
  }
}

TEST_F(BoardKeysTest, ShiftF1SwitchesTheGrid) {
  EXPECT_TRUE(engine.KeyDown(vkF(1), ssShift, 0, nullptr));
  EXPECT_TRUE(engine.Settings.GridDisplay);
}

TEST_F(BoardKeysTest, CtrlRResetsAngleAndWithoutShiftTheScales) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TObj* part = TObj::CreateChild(*root, "A", kindShell, -1);
  run.active = part;
  // The angle is reset both times, the scales only without Shift. The values are set again in each
  // round, since the round before has changed them.
  for (const bool withShift : {true, false}) {
    part->angle = 0.5;
    part->scaleX = 2;
    part->scaleY = 3;
    EXPECT_TRUE(engine.KeyDown('R', withShift ? ssCtrl | ssShift : ssCtrl, 1, nullptr));
    EXPECT_EQ(part->angle, 0);
    EXPECT_EQ(part->scaleX, withShift ? 2 : 1);
    EXPECT_EQ(part->scaleY, withShift ? 3 : 1);
  }
}

// The digit is the page index, counted from 0. A turned page still returns false, so the caller
// can pass the key on.
TEST_F(BoardKeysTest, CtrlDigitTurnsThePageAndTheKeyTravelsOn) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  root->InsertPage(1, "", -1);
  root->InsertPage(2, "", -1);
  engine.Container = root.get();
  // There are three pages, 0 to 2, so 7 stops at the last one.
  EXPECT_FALSE(engine.KeyDown('7', ssCtrl, 0, nullptr));
  EXPECT_EQ(root->pageIndex, 2);
  EXPECT_FALSE(engine.KeyDown(vkNumpad0 + 1, ssCtrl, 1, nullptr));
  EXPECT_EQ(root->pageIndex, 1);
  // Digit 0 would lead to page 0, so staying on page 1 shows that the key was ignored.
  EXPECT_FALSE(engine.KeyDown('0', ssCtrl, 2, nullptr));
  EXPECT_EQ(root->pageIndex, 1) << "source 2 does not turn pages";
}

// While a function key is held, KeyPressActive is not 0 and further key-downs are refused, even
// F1, which is handled otherwise. The release clears the block, and the same F1 works again.
TEST_F(BoardKeysTest, AHeldFunctionKeyBlocksKeyDownsUntilAKeyGoesUp) {
  engine.Board = TImg::CreateInRect(0, 0, 200, 100);
  engine.ViewRect = engine.Board->placeRect();
  EXPECT_TRUE(engine.KeyDown(vkF(5), 0, 0, nullptr));
  EXPECT_NE(engine.KeyPressActive, 0);
  EXPECT_FALSE(engine.KeyDown(vkF(1), 0, 0, nullptr));
  // Emptied so that the check after the release sees only what KeyUp does.
  log.clear();
  EXPECT_TRUE(engine.KeyUp(vkF(5), 0, 0, nullptr));
  EXPECT_EQ(engine.KeyPressActive, 0);
  EXPECT_EQ(log, Log{"move at cursor"});
  EXPECT_TRUE(engine.KeyDown(vkF(1), 0, 0, nullptr));
}

// Over a transparent page the release moves the pointer one pixel right and back, so it ends where
// it was, in place of the "move at cursor" call seen on an ordinary page. Shift is allowed; Ctrl
// or source 4 leaves the key unhandled.
TEST_F(BoardKeysTest, FunctionKeyReleaseNudgesThePointerOverATransparentPage) {
  engine.Board = TImg::CreateInRect(0, 0, 200, 100);
  engine.ViewRect = engine.Board->placeRect();
  shell.transparent = true;
  EXPECT_TRUE(engine.KeyUp(vkF(8), ssShift, 1, nullptr));
  EXPECT_EQ(log, (Log{"nudge 1,0", "nudge -1,0"}));
  log.clear();
  EXPECT_FALSE(engine.KeyUp(vkF(8), ssCtrl, 0, nullptr));
  EXPECT_FALSE(engine.KeyUp(vkF(8), 0, 4, nullptr));
  EXPECT_EQ(log, Log{});
}

// Three releases but a single log entry: only the plain key from source 0 opens the panel, while
// source 3 and Ctrl are passed over.
TEST_F(BoardKeysTest, DeleteFromTheBoardWindowOpensTheActionPanel) {
  EXPECT_TRUE(engine.KeyUp(vkDelete, 0, 0, nullptr));
  EXPECT_FALSE(engine.KeyUp(vkDelete, 0, 3, nullptr));
  EXPECT_FALSE(engine.KeyUp(vkDelete, ssCtrl, 0, nullptr));
  EXPECT_EQ(log, Log{"post 1 5"});
}

// Each key here is handled in the other tests, so a false answer and an empty log come from player
// mode. Typing straight into a part is blocked as well.
TEST_F(BoardKeysTest, ThePlayerHandlesNoKey) {
  ModeFlags().player = true;
  EXPECT_FALSE(engine.KeyPress(19, 0));
  EXPECT_FALSE(engine.KeyDown(vkF(1), 0, 0, nullptr));
  EXPECT_FALSE(engine.KeyUp(vkDelete, 0, 0, nullptr));
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TObj* text = TObj::CreateChild(*root, "Text", kindText, -1);
  text->text = "ab";
  engine.TypeIntoPart(text, 'c', 0);
  EXPECT_EQ(text->text, "ab");
  EXPECT_EQ(log, Log{});
}

// The text before and after one typed character. Texts are UTF-8, while the character is a single
// 16-bit unit.
struct TypingCase {
  const char* name;
  std::string before;
  uint16_t character;
  ShiftState shift;
  std::string after;
};

TEST_F(BoardKeysTest, TypingIntoATextPart) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TObj* text = TObj::CreateChild(*root, "Text", kindText, -1);
  // What typing leaves in the text, before the text kind's setter (registered by other suites) filters it.
  text->kindData.reset();
  // Backspace takes off a whole UTF-8 character, three bytes for the kana and four for the emoji,
  // so no broken sequence remains. A CR LF pair goes as one when text stands before it; if the
  // pair is the entire text, only the LF goes.
  const TypingCase cases[] = {
      {"letter", "ab", 'c', 0, "abc"},
      {"kana", "a", u'あ', 0, "a\xE3\x81\x82"},
      {"Enter", "a", 13, 0, "a\r\n"},
      {"Shift+Enter", "a", 13, ssShift, "a"},
      {"Ctrl held", "a", 'b', ssCtrl, "a"},
      {"other control character", "a", 7, 0, "a"},
      {"Backspace", "ab", 8, 0, "a"},
      {"Backspace removes CR LF together", "ab\r\n", 8, 0, "ab"},
      {"Backspace on CR LF alone removes the LF", "\r\n", 8, 0, "\r"},
      {"Backspace removes a whole character", "a\xE3\x81\x82", 8, 0, "a"},
      {"Backspace removes a four-byte character", "a\xF0\x9F\x98\x80", 8, 0, "a"},
      {"Backspace on nothing", "", 8, 0, ""},
  };
  for (const TypingCase& c : cases) {
    text->text = c.before;
    engine.TypeIntoPart(text, c.character, c.shift);
    EXPECT_EQ(text->text, c.after) << c.name;
  }
  // Typing into a part also makes it the active one.
  EXPECT_EQ(run.active, text);
}

// State 13 stands for a running gesture. Typing changes it to 104 and the character still reaches
// the text, so the key that ends the gesture is not lost.
TEST_F(BoardKeysTest, TypingDuringAGestureEndsIt) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TObj* text = TObj::CreateChild(*root, "Text", kindText, -1);
  engine.GestureState = 13;
  engine.TypeIntoPart(text, 'x', 0);
  EXPECT_EQ(engine.GestureState, 104);
  EXPECT_EQ(text->text, "x");
}

// The tools are chosen through their buttons, so the test needs a board, a visible bar and a
// rectangle for each slot. Seven buttons of 50 pixels stand side by side along the bottom of a 600
// x 300 board and carry the ids 2 to 8.
TEST_F(BoardKeysTest, FunctionKeysSelectTheirToolsLikeAClickOnTheButton) {
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  engine.Container = root.get();
  engine.Board = TImg::CreateInRect(0, 0, 600, 300);
  engine.ViewRect = engine.Board->placeRect();
  const int32_t ids[] = {2, 3, 4, 5, 6, 7, 8};
  for (int32_t slot = 0; slot < 7; ++slot) {
    engine.Settings.ButtonIds[slot] = ids[slot];
    engine.ButtonRects[slot] = {50 * slot, 250, 50 * slot + 50, 300};
  }
  engine.Settings.ButtonCount = 7;
  engine.ToolbarShown = true;
  // Pairs of function key and expected tool id. F5 has no entry, so the ids run on from F6.
  const std::pair<int, uint8_t> keys[] = {{4, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 6}, {10, 7}, {11, 8}};
  for (const auto& [f, tool] : keys) {
    // Each round starts with tool 6 selected and its button pressed, so the result does not depend
    // on the key tried before.
    engine.Tool = 6;
    engine.SetButtonPressed(6, 1);
    EXPECT_TRUE(engine.KeyDown(vkF(f), 0, 0, nullptr)) << "F" << f;
    // The release is part of the test: without it the held key would block the key-down of the
    // next round.
    EXPECT_TRUE(engine.KeyUp(vkF(f), 0, 0, nullptr)) << "F" << f;
    EXPECT_EQ(engine.Tool, tool) << "F" << f;
    // The button states are cleared so that a button pressed in this round does not count as
    // pressed in the next.
    for (int32_t slot = 0; slot < 7; ++slot) engine.ButtonStates[slot] = 0;
  }
  EXPECT_FALSE(engine.KeyDown(vkF(9), ssCtrl, 0, nullptr)) << "Ctrl+F9 is no tool key";
  EXPECT_FALSE(engine.KeyDown(vkF(9), 0, 3, nullptr)) << "F9 forwarded travels on";
}

// Text parts made on the board: the typing target, the style word and the template search.
class TextPartTest : public BoardKeysTest {
 protected:
  // Text parts must carry TTextObjData here, since AddText and DataOf work on it. The plain typing
  // tests above do without it and drop the kind data.
  static void SetUpTestSuite() { RegisterTextKind(); }
  // The page has the size that KeyShell reports for the window, 400 x 300, so pointer pixels and
  // page units are equal.
  TextPartTest() {
    root->width = 400;
    root->height = 300;
    engine.Container = root.get();
  }
  // A text part on `page` of the board with the given automatic sizing and text size.
  TObj* AddText(const std::string& name, int32_t page, bool autoSize, int32_t size) {
    // The data is set directly, without the kind's setters. If the cast fails the test is marked
    // as failed, but the part is still returned.
    TObj* part = TObj::CreateChild(*root, name, kindText, page);
    auto* data = dynamic_cast<TTextObjData*>(part->kindData.get());
    EXPECT_NE(data, nullptr);
    if (data) {
      data->AutoSize = autoSize ? 1 : 0;
      data->Size = size;
    }
    return part;
  }
  static TTextObjData* DataOf(TObj* part) { return dynamic_cast<TTextObjData*>(part->kindData.get()); }
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
};

// A blank on the empty board is ignored, while a letter makes a text part and becomes its first
// character. The pointer at (100, 50) gives x = 100 and y = -50, because y grows upwards on the
// page.
TEST_F(TextPartTest, TypingOnTheEmptyBoardMakesATextPartAtThePointer) {
  shell.cursor = std::pair{100, 50};
  engine.TypeIntoPart(nullptr, ' ', 0);
  EXPECT_TRUE(root->children.empty()) << "a blank makes nothing";
  engine.TypeIntoPart(nullptr, 'a', 0);
  ASSERT_EQ(root->children.size(), 1u);
  TObj* typed = root->children.begin()->get();
  EXPECT_EQ(typed->kind, kindText);
  EXPECT_EQ(typed->name, "Text");
  EXPECT_EQ(typed->text, "a");
  EXPECT_EQ(typed->x, 100);
  EXPECT_EQ(typed->y, -50);
  EXPECT_EQ(engine.TypingTarget, typed);
  EXPECT_EQ(run.active, typed);
  EXPECT_EQ(log.back(), "typing");
}

// The position is limited to half the page size: on a 400 x 300 page, 390 becomes 200 and -290
// becomes -150.
TEST_F(TextPartTest, TypedTextStaysWithinTheBoard) {
  shell.cursor = std::pair{390, 290};
  engine.TypeIntoPart(nullptr, 'b', 0);
  ASSERT_EQ(root->children.size(), 1u);
  TObj* typed = root->children.begin()->get();
  EXPECT_EQ(typed->x, 200);
  EXPECT_EQ(typed->y, -150);
}

// New text is copied from a template on the page. The copy gains the drag bit 0x04 and keeps the
// template's 0x10, giving 0x14. Typing clears the mouse modes, whereas TypeCharacter leaves them
// as in the template.
TEST_F(TextPartTest, TextCopiedFromAFixedTemplateMovesAndOnlyTypedTextLosesItsClicks) {
  TObj* model = AddText("Model", -1, true, 20);
  model->anim.mouseModes = 0x23;
  model->anim.dragFlags = 0x10;  // no move, with the mouse-over animation
  shell.cursor = std::pair{10, 10};
  struct Case {
    const char* name;
    bool typed;
    uint8_t mouseModes;
  };
  for (const Case& c : {Case{"typed on the board", true, 0}, Case{"text input from a pen", false, 0x23}}) {
    // The selection and LastNewPart are cleared so that the second case makes a new part and does
    // not go on with the first one.
    run.active = nullptr;
    engine.LastNewPart = nullptr;
    if (c.typed)
      engine.TypeIntoPart(nullptr, 'x', 0);
    else
      engine.TypeCharacter(0);
    // The two ways leave the new part in different fields: TypeIntoPart in TypingTarget,
    // TypeCharacter in PartToEdit.
    TObj* part = c.typed ? engine.TypingTarget : engine.PartToEdit;
    ASSERT_NE(part, nullptr) << c.name;
    ASSERT_NE(part, model) << c.name;
    EXPECT_EQ(part->anim.dragFlags, 0x14) << c.name << ": moves, resizes and turns on the board";
    EXPECT_EQ(part->anim.mouseModes, c.mouseModes) << c.name;
    TObj::Destroy(part);  // so that the next case copies the model again
  }
}

// A style word and what must be found in the text data afterwards. backColour is compared only
// when a background is expected.
struct StyleCase {
  const char* name;
  uint32_t style;
  uint32_t colour;
  uint8_t vertical;
  bool background;
  uint32_t backColour;  // 0xAARRGGBB
};

// The low 24 bits are the text colour, the low bits of the top byte select the background preset,
// and 0x40000000 makes the text vertical. 0xC1000000 is therefore 0x80000000 with the vertical bit
// and preset 1. All cases carry 0x80000000.
TEST_F(TextPartTest, StyleWordGivesColourVerticalFlagAndBackground) {
  const StyleCase cases[] = {
      {"preset 3", 0x83000000u | 0x123456, 0x123456, 0, true, 0xC0FFFF80},
      {"preset 1, vertical", 0xC1000000u | 0xFF0000, 0xFF0000, 1, true, 0xC0FF8080},
      {"preset 7", 0x87000000u, 0, 0, true, 0xC0FFFFFF},
      {"preset 0 removes the background", 0x80000000u | 0x00FF00, 0x00FF00, 0, false, 0},
  };
  for (const StyleCase& c : cases) {
    // Without a selected part, TypeCharacter makes a new one; with a text part selected it would
    // edit that part.
    run.active = nullptr;
    log.clear();
    engine.TypeCharacter(static_cast<intptr_t>(c.style));
    ASSERT_EQ(engine.PartToEdit, engine.LastNewPart) << c.name;
    TObj* part = engine.PartToEdit;
    ASSERT_NE(part, nullptr) << c.name;
    // The new part starts with a single blank, not with an empty text.
    EXPECT_EQ(part->text, " ") << c.name;
    TTextObjData* data = DataOf(part);
    ASSERT_NE(data, nullptr) << c.name;
    EXPECT_EQ(data->Vertical, c.vertical) << c.name;
    // Preset 0 is told apart by the missing background object, not by a special colour.
    EXPECT_EQ(data->BkColorData0 != nullptr, c.background) << c.name;
    if (c.background && data->BkColorData0) {
      EXPECT_EQ(data->BkColorData0->BkColor, c.backColour) << c.name;
    }
    EXPECT_EQ(engine.TextStartWord & 0x1000000, 0x1000000) << c.name;
    EXPECT_EQ(log.back(), "post 2 0") << c.name;
  }
}

// A selected text part is edited in place: no part is added, and TextStartWord is -2. During a
// gesture the call does nothing, which is why PartToEdit is cleared first and must stay null.
TEST_F(TextPartTest, StartingTextOnASelectedTextPartEditsIt) {
  TObj* text = AddText("Note", -1, true, 20);
  run.active = text;
  engine.TypeCharacter(0);
  EXPECT_EQ(engine.PartToEdit, text);
  EXPECT_EQ(engine.TextStartWord, -2);
  EXPECT_EQ(root->children.size(), 1u);
  engine.GestureState = 13;
  engine.PartToEdit = nullptr;
  engine.TypeCharacter(0);
  EXPECT_EQ(engine.PartToEdit, nullptr) << "nothing during a gesture";
}

// The search falls back to one shared built-in part, which has no parent, so both first calls
// return the same pointer. The parts are then changed step by step, and each step removes or adds
// one reason for a part to serve.
TEST_F(TextPartTest, TemplateSearch) {
  EXPECT_EQ(engine.FindTextTemplate(nullptr), engine.FindTextTemplate(root.get())) << "built-in";
  TObj* builtin = engine.FindTextTemplate(nullptr);
  EXPECT_EQ(builtin->name, "Text");
  EXPECT_EQ(builtin->parent, nullptr);
  TObj* fixedSize = AddText("Fixed", -1, false, 20);
  EXPECT_EQ(engine.FindTextTemplate(root.get()), builtin) << "automatic sizing off never serves";
  TObj* lower = AddText("Lower", -1, true, 20);
  TObj* upper = AddText("Upper", -1, true, 20);
  // Lower and Upper both qualify; the part added later lies on top and wins. Hiding it brings
  // Lower forward.
  EXPECT_EQ(engine.FindTextTemplate(root.get()), upper) << "the topmost first";
  upper->hidden = true;
  EXPECT_EQ(engine.FindTextTemplate(root.get()), lower);
  // With the size at 0 the last candidate drops out on the current page, and the built-in part
  // serves again.
  DataOf(lower)->Size = 0;
  EXPECT_EQ(engine.FindTextTemplate(root.get()), builtin) << "no text size on the current page";
  (void)fixedSize;
}

// On page 1 the search also looks back to page 0 and accepts a part there even with size 0. Back
// on page 0 the same part belongs to the current page, where a size is required, and it is passed
// over.
TEST_F(TextPartTest, TemplateSearchLooksAtThePreviousPageWithoutTheSizeCondition) {
  root->InsertPage(1, "", -1);
  TObj* sizeless = AddText("Sizeless", 0, true, 0);
  root->GoToPagePos(nullptr, 1, 1);
  ASSERT_EQ(root->pageIndex, 1);
  EXPECT_EQ(engine.FindTextTemplate(root.get()), sizeless);
  root->GoToPagePos(nullptr, 0, 0);
  EXPECT_NE(engine.FindTextTemplate(root.get()), sizeless) << "on page 0 a sizeless part does not serve";
}

}  // namespace
}  // namespace quillory::boardkeys_test
