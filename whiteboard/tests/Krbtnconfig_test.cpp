// The tool-bar button vocabulary: key names, faces and captions, the command of every id, the by-name
// operations on pens and panels.
#include "whiteboard/Krbtnconfig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/tests/Buttonfakes.h"

namespace quillory::krbtnconfig_test {
namespace {

using testing::Log;

// The engine with its other-share operations recorded.
class RecordingEngine final : public TKRExeDM {
 public:
  explicit RecordingEngine(Log& log) : log_(log) {}
  void UndoMItemClick() override { log_.push_back("undo"); }
  void RedoMItemClick() override { log_.push_back("redo"); }
  void AfterBoardChange() override { log_.push_back("after board change"); }
  // The two unnamed switches are left out of the entry, so a change in them goes unnoticed here. A
  // null container reads as the board: null with copy set gives "add page board copy", the entry
  // expected of id 70.
  void AddPage(TObj* container, bool copy, bool, bool) override {
    log_.push_back(std::string("add page ") + (container ? "part" : "board") + (copy ? " copy" : ""));
  }
  void DeleteCurrentPage() override { log_.push_back("delete page"); }
  void ClearCommand(int32_t type) override { log_.push_back("clear " + std::to_string(type)); }
  // PresetAction is read at the moment of the call, so a command must store it before it opens the
  // panel; an action stored afterwards would show up as the previous number. The part argument is
  // recorded separately from PartEditPanel.Target, which the tests check on its own.
  void RunPartEditPanel(TObj* part, int32_t flag) override {
    log_.push_back("panel " + std::to_string(PartEditPanel.PresetAction) + (part ? " part" : "") +
                   (flag ? " flag" : ""));
  }
  void InkToImageParts(bool fixed) override { log_.push_back(fixed ? "ink to parts fixed" : "ink to parts"); }
  void FlattenPage() override { log_.push_back("flatten"); }
  void ShowCameraImageDialog() override { log_.push_back("camera dialog"); }

 private:
  // Held by reference so that engine calls and the entries of the service fakes land in one list,
  // which lets a test check their order relative to each other. The list must outlive the engine.
  Log& log_;
};

// Each test gets a fresh set of engine, fakes and configuration. A test that loops over cases
// shares one set between them, which is why such loops clear the log and reset the settings
// themselves.
class ButtonCommandTest : public ::testing::Test {
 protected:
  // The declaration order matters: members are built from top to bottom, and the engine and the
  // services bind to the log, the services and config to the engine. Destruction runs backwards,
  // so nothing outlives what it refers to.
  Log log;
  RecordingEngine engine{log};
  testing::ButtonServices services{log, engine};
  // The three references are short names for parts of services, so setting run.active or
  // shell.recordingTime changes what the command under test sees.
  testing::ButtonShell& shell = services.shell;
  testing::ButtonRun& run = services.run;
  testing::ButtonJournal& journal = services.journal;
  TKRBtnConfigF config{engine};
};

// --- Key names ---

// Every key name in id order; ids 66 and 67 have none.
const char* const kKeyNames[] = {"rec",
                                 "dialog",
                                 "lupe",
                                 "cutter",
                                 "pointer",
                                 "eraser",
                                 "pen0",
                                 "pen1",
                                 "pen2",
                                 "pen3",
                                 "pen4",
                                 "pageup",
                                 "pageno",
                                 "pagedown",
                                 "new",
                                 "save",
                                 "saveas",
                                 "exit",
                                 "folder",
                                 "mail",
                                 "printer",
                                 "config",
                                 "pagemode_kr",
                                 "pagemode_pc",
                                 "pagemode_file",
                                 "pagemode_camera",
                                 "normaldisp",
                                 "topmostdisp",
                                 "fulldisp",
                                 "grid",
                                 "hint",
                                 "newboard",
                                 "newfile",
                                 "paste",
                                 "newcapture",
                                 "newtext",
                                 "newsound",
                                 "newtable",
                                 "newrec",
                                 "newcamera",
                                 "cutdrawdata",
                                 "cutimagedata",
                                 "cutpagedata",
                                 "delete",
                                 "drawtofront",
                                 "drawtoback",
                                 "copy",
                                 "put",
                                 "draw",
                                 "copytonextpage",
                                 "deletefromallpage",
                                 "copytoallpage",
                                 "editobj",
                                 "color",
                                 "addhidepage",
                                 "info",
                                 "anim",
                                 "movesw",
                                 "actionsw",
                                 "applymag",
                                 "saveobj",
                                 "findobj",
                                 "editconnctor",
                                 "cleardraw",
                                 "clearimage",
                                 "exchangedrawandimage",
                                 nullptr,
                                 nullptr,
                                 "deleteselectobj",
                                 "newpage",
                                 "samepage",
                                 "deletepage",
                                 "connecttonet",
                                 "sendpagetonet",
                                 "help",
                                 "addqapage"};

// The array index is the id, so a name inserted in the middle of the table shifts all the later
// ones and fails here. The upper bound 75 has to move together with the table.
TEST_F(ButtonCommandTest, EveryKeyNameFindsItsId) {
  for (int32_t id = 0; id <= 75; ++id) {
    // Ids 66 and 67 hold null in the table, which can be neither looked up nor streamed into the
    // failure message.
    if (kKeyNames[id] == nullptr) continue;
    EXPECT_EQ(config.ButtonIdByName(kKeyNames[id]), id) << kKeyNames[id];
  }
}

struct NameCase {
  const char* name;
  int32_t id;
};

// The whole name has to match apart from case: "pen" is not taken as a prefix of "pen0", the
// trailing blank in "new " is not trimmed, and only the spelling "editconnctor" finds 62. Undo and
// redo have commands but no key name, so they give -1 like an unknown word.
TEST_F(ButtonCommandTest, KeyNamesMatchWithoutRegardToCase) {
  const NameCase cases[] = {{"New", 14},  {"REC", 0},           {"PageMode_KR", 22},
                            {"Pen4", 10}, {"editconnctor", 62}, {"editconnector", -1},
                            {"undo", -1}, {"redo", -1},         {"", -1},
                            {"new ", -1}, {"pen", -1},          {"addqapage", 75}};
  for (const NameCase& c : cases) EXPECT_EQ(config.ButtonIdByName(c.name), c.id) << "'" << c.name << "'";
}

// --- Faces and captions ---

std::vector<uint32_t> Pixels(const TImg& image) {
  // Returns a copy, so a snapshot stays as it was when the next BuildButtonFace changes the face.
  // The product is widened to 64 bits before it is added to the pointer.
  return {image.pixels(), image.pixels() + int64_t{image.width()} * image.height()};
}

// The caption is read back after BuildButtonFace because that call sets it along with the picture.
// Ids 66 and 67 have captions although they have no key name.
TEST_F(ButtonCommandTest, CaptionsFollowTheId) {
  const std::pair<uint8_t, const char*> cases[] = {{0, "記録ボタン"},
                                                   {6, "ペン 0 ボタン"},
                                                   {10, "ペン 4 ボタン"},
                                                   {12, "ページ番号ボタン"},
                                                   {14, "新規・追加ダイアログ"},
                                                   {59, "１倍に適用"},
                                                   {66, "ひとつ前に戻す"},
                                                   {67, "やり直す"},
                                                   {75, "教材ページ作成"}};
  for (const auto& [id, caption] : cases) {
    config.BuildButtonFace(id);
    // The cast makes the failure message print a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(config.FaceCaption(), caption) << int(id);
  }
}

// 76 is the first id past the last button and 255 the largest a uint8_t can hold. Both calls must
// return without touching the state left by id 14, so the earlier caption and pixels are the
// expected ones.
TEST_F(ButtonCommandTest, AnIdAboveTheVocabularyLeavesFaceAndCaptionAlone) {
  config.BuildButtonFace(14);
  const std::vector<uint32_t> before = Pixels(*config.Face());
  config.BuildButtonFace(76);
  config.BuildButtonFace(255);
  EXPECT_EQ(config.FaceCaption(), "新規・追加ダイアログ");
  EXPECT_EQ(Pixels(*config.Face()), before);
}

// A face keyed from a picture: transparent where the picture had its key colour, opaque somewhere.
void ExpectKeyedFace(const TImg& face, int id) {
  // A failed ASSERT leaves only this helper, not the calling test. It stands first because the
  // pixel checks below rely on the size being right.
  ASSERT_EQ(face.width(), kFaceSize);
  ASSERT_EQ(face.height(), kFaceSize);
  // The top left pixel stands for the keyed-out background: zero means that alpha and colour are
  // both cleared.
  EXPECT_EQ(face.pixels()[0], 0u) << id;
  const std::vector<uint32_t> pixels = Pixels(face);
  // Alpha is the top byte of a pixel, so a shift by 24 leaves 0xFF for an opaque one. This rules
  // out a face that was keyed away completely.
  EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; })) << id;
}

// Whole pixel vectors go into a set, so two ids that draw the same picture collapse into one entry
// and lower the count. A glyph assigned to the wrong id is caught this way if another id wears it
// too.
TEST_F(ButtonCommandTest, EveryControlGlyphMakesAFaceOfItsOwn) {
  std::set<std::vector<uint32_t>> faces;
  for (uint8_t id = 14; id <= 75; ++id) {
    // These two are drawn from built-in icons and are covered by the icon test below.
    if (id == 66 || id == 67) continue;
    config.BuildButtonFace(id);
    ExpectKeyedFace(*config.Face(), id);
    faces.insert(Pixels(*config.Face()));
  }
  // Ids 25 and 39 both wear the camera background button.
  EXPECT_EQ(faces.size(), 75u - 14u + 1u - 2u - 1u);
  // The count alone would also be met if some other pair were equal, so the pair meant by it is
  // compared directly.
  config.BuildButtonFace(25);
  const std::vector<uint32_t> camera = Pixels(*config.Face());
  config.BuildButtonFace(39);
  EXPECT_EQ(Pixels(*config.Face()), camera);
}

struct IconFaceCase {
  uint8_t id;
  int32_t code;         // of `TKRExeDM::DrawIcon`
  uint32_t redBecomes;  // 0: red stays
};

// The expected face is computed rather than stored: the engine draws the icon into a separate
// image and the red is replaced there by hand. The pens listed share icon 5 and turn its red
// black, while the pointer, id 4, turns the red of icon 2 white.
TEST_F(ButtonCommandTest, IconFacesAreTheBuiltInIconsWithTheirRedReplaced) {
  const IconFaceCase cases[] = {{0, 102, 0},         {1, 0, 0},  {2, 1, 0},          {3, 103, 0},
                                {4, 2, 0xFFFFFFFF},  {5, 3, 0},  {6, 5, 0xFF000000}, {8, 5, 0xFF000000},
                                {10, 5, 0xFF000000}, {11, 7, 0}, {13, 8, 0},         {66, 100, 0},
                                {67, 101, 0}};
  for (const IconFaceCase& c : cases) {
    TImg icon(kFaceSize, kFaceSize);
    engine.DrawIcon(c.code, &icon);
    config.BuildButtonFace(c.id);
    const std::vector<uint32_t> face = Pixels(*config.Face());
    std::vector<uint32_t> expected = Pixels(icon);
    // Red is recognised by the low 24 bits, so alpha does not matter for the match. The
    // replacement carries its own alpha: for id 4 a pixel 0xFFFF0000 becomes 0xFFFFFFFF. With
    // redBecomes at 0 the icon is compared unchanged.
    for (uint32_t& p : expected)
      if (c.redBecomes != 0 && (p & 0xFFFFFF) == 0xFF0000) p = c.redBecomes;
    EXPECT_EQ(face, expected) << int(c.id);
  }
}

// The digit is checked by region and not by exact pixels, so the test does not depend on how the
// font is rasterised. Whatever is not transparent must lie at x 15 or more and y 5 or more and be
// fully opaque.
TEST_F(ButtonCommandTest, PageNumberFaceIsABlackZeroKeyedOffRed) {
  config.BuildButtonFace(12);
  const TImg& face = *config.Face();
  ExpectKeyedFace(face, 12);
  bool black = false;
  for (int32_t y = 0; y < kFaceSize; ++y)
    for (int32_t x = 0; x < kFaceSize; ++x) {
      const uint32_t p = face.pixels()[y * kFaceSize + x];
      if (p == 0) continue;
      EXPECT_TRUE(x >= 15 && y >= 5) << x << "," << y;
      EXPECT_EQ(p >> 24, 0xFFu);
      // Edge pixels may have other colours, so a single pure black pixel anywhere in the face is
      // enough.
      black = black || p == 0xFF000000;
    }
  EXPECT_TRUE(black);
}

// --- Commands by id ---

struct CommandCase {
  uint8_t id;
  // The exact sequence expected: an entry too many, too few or out of order fails the comparison.
  Log calls;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << "id " << int(c.id); }

class EveryIdTest : public ButtonCommandTest, public ::testing::WithParamInterface<CommandCase> {};

// With no run, no selection, no document and no recording.
TEST_P(EveryIdTest, RunsItsCommandAndLeavesNoModePending) {
  // -1 in both fields means that no mode is pending. The check matters most for ids 22 to 28,
  // which set a mode button and post a message, and must still end with both fields at -1.
  const CommandCase& c = GetParam();
  config.ExecuteButtonCommand(c.id);
  EXPECT_EQ(log, c.calls);
  EXPECT_EQ(engine.PendingWindowMode, -1);
  EXPECT_EQ(engine.PendingPageMode, -1);
}

// Ids 2 to 10 are absent because they only switch the tool and have a test of their own. An empty
// list means the command must do nothing in this bare state, as for 11, 42, 54 and 73, which get
// their own setups further down, or that the id is past the last button, as for 76 and 200.
const CommandCase kCommands[] = {
    {0, {"start recording"}},
    {1, {"post 0 0"}},
    {11, {}},
    {12, {"post 3 0"}},
    {13, {"post 47 0"}},
    {14, {"dialog NewBtn"}},
    {15, {"dialog SaveBtn"}},
    {16, {"dialog SaveAsBtn"}},
    {17, {"dialog ExitBtn"}},
    {18, {"dialog OpenBtn"}},
    {19, {"dialog MailBitBtn"}},
    {20, {"dialog PrintBtn"}},
    {21, {"dialog ConfigBtn"}},
    {22, {"mode PageBackKRBtn", "post 64 0"}},
    {23, {"mode PageBackPCBtn", "post 64 1"}},
    {24, {"mode PageBackFileBtn", "post 64 2"}},
    {25, {"mode PageBackCameraBtn", "post 64 3"}},
    {26, {"mode NormalWindowBtn", "post 33 0"}},
    {27, {"mode TopMostWindowBtn", "post 33 1"}},
    {28, {"mode FullScreenBtn", "post 33 2"}},
    {29, {"grid down"}},
    {30, {"dialog HintDispBtn"}},
    {31, {"new NewKRBitBtn"}},
    {32, {"new OpenKRBitBtn"}},
    {33, {"new AddObjFromCBBtn"}},
    {34, {"new AddRecImgBtn"}},
    {35, {"new AddTextBitBtn"}},
    {36, {"new AddSoundObjBtn"}},
    {37, {"new AddTableObjBtn"}},
    {38, {"new AddRecObjBtn"}},
    {39, {"camera dialog"}},
    {40, {"ink to parts fixed"}},
    {41, {"flatten"}},
    {42, {}},
    {43, {"panel 1"}},
    {44, {"panel 8"}},
    {45, {"panel 9"}},
    {46, {"panel 10"}},
    {47, {"panel 11"}},
    {48, {"panel 9"}},
    {49, {"panel 12"}},
    {50, {"panel 13"}},
    {51, {"panel 14"}},
    {52, {"panel -1"}},
    {53, {"panel 15"}},
    {54, {}},
    {55, {"panel 16"}},
    {56, {"panel 17"}},
    {57, {"panel 19"}},
    {58, {"panel 24"}},
    {59, {"panel 20"}},
    {60, {"panel 22"}},
    {61, {"panel 23"}},
    {62, {"panel 26"}},
    {63, {"clear 1"}},
    {64, {"clear 5"}},
    {65, {"clear 7"}},
    {66, {"undo"}},
    {67, {"redo"}},
    {68, {"clear 3"}},
    {69, {"add page board"}},
    {70, {"add page board copy"}},
    {71, {"delete page"}},
    {72, {"dialog SendToNetBtn"}},
    {73, {}},
    {74, {"dialog HelpBtn"}},
    {75, {"new AddQAPageBtn"}},
    {76, {}},
    {200, {}},
};

// Test names must be unique and alphanumeric, so each id may stand only once in the table.
// to_string promotes the uint8_t to an integer, giving names such as "id14".
INSTANTIATE_TEST_SUITE_P(Ids, EveryIdTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

// The tool number equals the button id for the whole range, which is also why pen settings can be
// indexed by button id.
TEST_F(ButtonCommandTest, ToolButtonsSwitchTheTool) {
  for (uint8_t id = 2; id <= 10; ++id) {
    config.ExecuteButtonCommand(id);
    EXPECT_EQ(engine.Tool, id);
  }
}

// The switch is set to the opposite of the current display: with the grid shown it goes up, while
// the table above expects "grid down" from the default settings.
TEST_F(ButtonCommandTest, GridButtonSetsTheSwitchAgainstTheGrid) {
  engine.Settings.GridDisplay = true;
  config.ExecuteButtonCommand(29);
  EXPECT_EQ(log, Log{"grid up"});
}

struct RecordCase {
  const char* name;
  // -1 means not recording, 0 that a recording waits for its first change, and a positive value
  // that one is running.
  int32_t recordingTime;
  bool pending;
  Log calls;
};

// The recording time decides before the pending flag does: at -1 a new recording starts although
// the journal is marked pending. At 0 with the flag set the waiting recording begins, and at 120
// the stop goes out as a posted message.
TEST_F(ButtonCommandTest, RecordButtonStartsOrStopsRecording) {
  const RecordCase cases[] = {
      {"not recording", -1, true, {"start recording"}},
      {"waiting for the first change", 0, true, {"begin pending recording"}},
      {"recording", 120, false, {"post 40 0"}},
  };
  for (const RecordCase& c : cases) {
    log.clear();
    shell.recordingTime = c.recordingTime;
    journal.pending = c.pending;
    config.ExecuteButtonCommand(0);
    EXPECT_EQ(log, c.calls) << c.name;
  }
}

struct PageCase {
  const char* name;
  uint8_t id;
  bool playing;
  bool transition;
  bool option;
  Log calls;
  double pagePos;  // of the run root afterwards
};

// Position 1.5 lies between two pages, so a command that stops playback shows itself by ending on
// page 1, while the others leave 1.5 alone. Playback comes before all else. For the page number
// button, a transition and the option both post 47 instead of 3, but only the transition also
// clears the input hold.
TEST_F(ButtonCommandTest, PageButtonsFollowPlaybackAndTransitions) {
  const PageCase cases[] = {
      {"back while playing", 11, true, false, false, {"stop play"}, 1},
      {"back", 11, false, false, false, {"step -1"}, 1.5},
      {"page number while playing", 12, true, false, false, {"stop play", "clear input hold"}, 1},
      {"page number in a transition", 12, false, true, false, {"post 47 0", "clear input hold"}, 1.5},
      {"page number with the option", 12, false, false, true, {"post 47 0"}, 1.5},
      {"page number", 12, false, false, false, {"post 3 0"}, 1.5},
      {"next while playing", 13, true, false, false, {"stop play"}, 1},
      {"next", 13, false, false, false, {"post 47 0"}, 1.5},
  };
  for (const PageCase& c : cases) {
    auto root = TObj::CreateRoot("Board", kindPicture);
    while (root->PageCount() < 3) root->InsertPage(root->PageCount(), "", -1);
    root->SetPagePos(1.5);
    // The run holds a bare pointer and the root lives for one pass of the loop, so it must be set
    // again for each case before the command runs.
    run.runRoot = root.get();
    run.playing = c.playing;
    run.transition = c.transition;
    // 0x20 is the option bit the page number button looks at; the other bits are kept at zero.
    engine.Settings.ToolOptionFlags = c.option ? 0x20 : 0;
    log.clear();
    config.ExecuteButtonCommand(c.id);
    EXPECT_EQ(log, c.calls) << c.name;
    EXPECT_EQ(root->pagePos, c.pagePos) << c.name;
  }
}

// A new root stands on its first page, so there is nothing to step back to and not even a "step
// -1" may be logged.
TEST_F(ButtonCommandTest, PreviousPageOnTheFirstPageDoesNothing) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  run.runRoot = root.get();
  config.ExecuteButtonCommand(11);
  EXPECT_EQ(log, Log{});
}

// The order is part of the contract: the selection and the background removal are dropped before
// the insertion, the board change is reported after it, and only then is the new part selected.
// shell.inserted is what the fake hands back as the inserted part, hence "select A".
TEST_F(ButtonCommandTest, PageToPartConvertsThePageAtTheCursor) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  TObj* part = TObj::CreateChild(*root, "A", kindShape, 0);
  run.runRoot = root.get();
  engine.Container = root.get();
  shell.inserted = part;
  config.ExecuteButtonCommand(42);
  EXPECT_EQ(log, (Log{"deselect", "clear background removal", "insert 110 at 30,40", "after board change",
                      "select A", "ink changed page 0"}));
}

// The same setup without a child part. The command must give up before its first step, so not even
// "deselect" is logged.
TEST_F(ButtonCommandTest, PageToPartNeedsPartsOnThePage) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  run.runRoot = root.get();
  engine.Container = root.get();
  config.ExecuteButtonCommand(42);
  EXPECT_EQ(log, Log{});
}

// With a part selected, id 43 opens the panel with action 7 instead of the 1 expected without a
// selection. The part travels in PartEditPanel.Target and not as the argument, so the entry has no
// " part" suffix. Without a selection the target falls back to the document root.
TEST_F(ButtonCommandTest, SelectedPartIsTheTargetOfThePanel) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  TObj* part = TObj::CreateChild(*root, "A", kindShape, 0);
  shell.documentRoot = root.get();
  run.active = part;
  // Filled beforehand so that the null check below proves that the command clears a leftover edit
  // target.
  engine.PartEditPanel.EditTarget1 = root.get();
  config.ExecuteButtonCommand(43);
  config.ExecuteButtonCommand(54);
  EXPECT_EQ(log, (Log{"panel 7", "post 51 0 part"}));
  EXPECT_EQ(engine.PartEditPanel.Target, part);
  EXPECT_EQ(engine.PartEditPanel.EditTarget1, nullptr);
  run.active = nullptr;
  config.ExecuteButtonCommand(44);
  EXPECT_EQ(engine.PartEditPanel.Target, root.get());
}

struct EditCase {
  const char* name;
  uint8_t kind;
  bool second;  // the part goes to the second edit target
};

// Sound and recording parts go to EditTarget2, text and table parts to EditTarget1, and the other
// field must be null. The cases share one panel: after "recording" has filled EditTarget2, the
// "text" case passes only if the command empties it again.
TEST_F(ButtonCommandTest, EditButtonStoresTheTargetByKind) {
  const EditCase cases[] = {{"sound", kindSound, true},
                            {"recording", kindRecording, true},
                            {"text", kindText, false},
                            {"table", kindTable, false}};
  for (const EditCase& c : cases) {
    auto root = TObj::CreateRoot("Board", kindPicture);
    TObj* part = TObj::CreateChild(*root, "A", c.kind, 0);
    run.active = part;
    config.ExecuteButtonCommand(52);
    EXPECT_EQ(engine.PartEditPanel.EditTarget2, c.second ? part : nullptr) << c.name;
    EXPECT_EQ(engine.PartEditPanel.EditTarget1, c.second ? nullptr : part) << c.name;
    EXPECT_EQ(engine.PartEditPanel.PresetAction, -1);
  }
  // The part was destroyed with the root of the last case, so the run must not go on pointing at
  // it.
  run.active = nullptr;
}

struct SwitchCase {
  const char* name;
  bool onRoot;   // the board root is the target (nothing selected)
  uint8_t kind;  // of the one part on the page
  uint8_t dragFlags;
  uint8_t mouseModes;
  int32_t alpha;
  const char* move;    // panel call of the movable switch
  const char* action;  // panel call of the mouse switch
};

// The drag mode sits in the low bits of dragFlags: 0x17 counts as mode 7. Modes 1 and 4 give panel
// 19, the modes 0, 5, 6 and 7 listed give 18. A pen on the page is passed over by both switches,
// but a selected pen counts. The mouse switch gives 25 for nonzero mouseModes or, on a control
// only, for bit 0x80 of alpha: 0x80 gives 25 and 0x7F gives 24, while a shape with alpha 255 stays
// at 24.
TEST_F(ButtonCommandTest, MovableAndMouseSwitchesLookAtTheTargets) {
  const SwitchCase cases[] = {
      {"fixed part on the page", true, kindShape, 4, 0, 255, "panel 19", "panel 24"},
      {"movable part on the page", true, kindShape, 1, 0, 255, "panel 19", "panel 24"},
      {"part of mode 0 on the page", true, kindShape, 0, 0, 255, "panel 18", "panel 24"},
      {"part of mode 7 on the page", true, kindShape, 0x17, 0, 255, "panel 18", "panel 24"},
      {"clickable part on the page", true, kindShape, 4, 1, 255, "panel 19", "panel 25"},
      {"pen on the page", true, kindPen, 0, 1, 255, "panel 19", "panel 24"},
      {"control with its action flag", true, kindControl, 4, 0, 0x80, "panel 19", "panel 25"},
      {"control without it", true, kindControl, 4, 0, 0x7F, "panel 19", "panel 24"},
      {"selected part of mode 5", false, kindShape, 5, 2, 255, "panel 18", "panel 25"},
      {"selected pen of mode 6", false, kindPen, 6, 0, 255, "panel 18", "panel 24"},
  };
  for (const SwitchCase& c : cases) {
    auto root = TObj::CreateRoot("Board", kindPicture);
    TObj* part = TObj::CreateChild(*root, "A", c.kind, 0);
    part->anim.dragFlags = c.dragFlags;
    part->anim.mouseModes = c.mouseModes;
    part->alpha = c.alpha;
    shell.documentRoot = root.get();
    // With no active part the command falls back to the document root and examines the parts on
    // its page; otherwise it examines the selected part alone.
    run.active = c.onRoot ? nullptr : part;
    log.clear();
    config.ExecuteButtonCommand(57);
    config.ExecuteButtonCommand(58);
    EXPECT_EQ(log, (Log{c.move, c.action})) << c.name;
  }
  run.active = nullptr;
}

// Four pages are needed to make 3 a valid position. The number is sent as the plain zero-based
// position, without adding one.
TEST_F(ButtonCommandTest, SendPageNumberReportsTheBoardPage) {
  auto root = TObj::CreateRoot("Board", kindPicture);
  while (root->PageCount() < 4) root->InsertPage(root->PageCount(), "", -1);
  root->SetPagePos(3);
  shell.documentRoot = root.get();
  config.ExecuteButtonCommand(73);
  EXPECT_EQ(log, Log{"text 64 '3' -1 ''"});
}

// --- By name ---

TEST_F(ButtonCommandTest, CommandsByName) {
  config.ExecuteButtonCommandByName("New");
  config.ExecuteButtonCommandByName("CLEARDRAW");
  config.ExecuteButtonCommandByName("undo");
  config.ExecuteButtonCommandByName("nothing");
  EXPECT_EQ(log, (Log{"dialog NewBtn", "clear 1"}));
}

struct PanelCase {
  const char* name;
  Log calls;
  uint8_t tool;  // afterwards
};

// Pens and the eraser post 24 with their id and become the tool; "pen3" also deselects, as the
// tool really changes from 5 to 9. "pageno" posts its own message and keeps the tool. "lupe" is a
// valid name but has no panel.
TEST_F(ButtonCommandTest, ToolPanelsByName) {
  const PanelCase cases[] = {{"pen3", {"deselect", "post 24 9"}, 9},
                             {"ERASER", {"post 24 5"}, 5},
                             {"pageno", {"post 7 0"}, 5},
                             {"lupe", {}, 5},
                             {"undo", {}, 5},
                             {"pen", {}, 5}};
  for (const PanelCase& c : cases) {
    engine.SetTool(5);
    // Cleared after SetTool, so that anything logged by the reset does not count towards the case.
    log.clear();
    config.ShowToolPanelByName(c.name);
    EXPECT_EQ(log, c.calls) << c.name;
    EXPECT_EQ(engine.Tool, c.tool) << c.name;
  }
}

struct PenKindCase {
  const char* name;
  const char* value;
  bool changed;
  uint8_t kind;
  int32_t width;
  int32_t flags;
};

void PrintTo(const PenKindCase& c, std::ostream* os) { *os << c.name << " '" << c.value << "'"; }

// The value is a kind index from 0 to 10, optionally followed by a blank and new flags. The index
// is mapped to the stored kind, 2 to 9 for instance, and picks the width too. Flags follow the
// first blank, so "  4" is read as index 4 and also as flags 4. Without a second number most kinds
// keep 0x1207, while 5 and 6 reduce it to 0x0007. Text such as "x" counts as 0; 11 and -1 change
// nothing.
TEST_F(ButtonCommandTest, PenKindByName) {
  const int32_t flags = 0x1207;
  const PenKindCase cases[] = {
      {"pen2", "6 3", true, 10, 0, 3},  {"pen2", "6", true, 10, 0, 0x0007},
      {"pen0", "0", true, 1, 1, flags}, {"pen0", "1", true, 2, 1, flags},
      {"pen0", "2", true, 9, 1, flags}, {"pen0", "3", true, 4, 4, flags},
      {"pen0", "4", true, 3, 4, flags}, {"pen0", "5", true, 5, 7, 0x0007},
      {"PEN4", "7", true, 6, 1, flags}, {"pen4", "8", true, 7, 0, flags},
      {"pen4", "9", true, 8, 0, flags}, {"pen4", "10 256", true, 10, 0, 256},
      {"pen1", "x", true, 1, 1, flags}, {"pen1", "  4", true, 3, 4, 4},
      {"pen1", "11", false, 0, 0, 0},   {"pen1", "-1", false, 0, 0, 0},
      {"eraser", "3", false, 0, 0, 0},  {"pointer", "3", false, 0, 0, 0},
      {"undo", "3", false, 0, 0, 0},
  };
  for (const PenKindCase& c : cases) {
    // The starting values differ from what a successful call stores in at least the kind, since no
    // listed kind is 0. Rejected calls must leave all three as filled here.
    engine.Settings.PenKind.fill(0);
    engine.Settings.PenWidthIndex.fill(3);
    engine.Settings.PenFlags.fill(flags);
    config.SetPenKindByName(c.name, c.value);
    // The button id doubles as the index into the pen arrays: "pen0" is entry 6. For "undo" it is
    // -1, so the guard below skips the reads and the case only shows that the call returns.
    const int32_t t = config.ButtonIdByName(c.name);
    const uint8_t kind = c.changed ? c.kind : 0;
    const int32_t width = c.changed ? c.width : 3;
    const int32_t flagsAfter = c.changed ? c.flags : flags;
    if (t >= 0) {
      EXPECT_EQ(engine.Settings.PenKind[t], kind) << ::testing::PrintToString(c);
      EXPECT_EQ(engine.Settings.PenWidthIndex[t], width) << ::testing::PrintToString(c);
      EXPECT_EQ(engine.Settings.PenFlags[t], flagsAfter) << ::testing::PrintToString(c);
    }
  }
}

struct PenValueCase {
  const char* name;
  const char* value;
  int32_t tool;
  int32_t stored;
};

// Sizes are clamped and not rejected: 12 becomes 7 for a pen and 9 for the eraser, and -3 becomes
// 0. Parsing accepts leading blanks and a sign and stops at the first other character, so "5x" is
// 5. Names that are neither pen nor eraser store nothing.
TEST_F(ButtonCommandTest, PenSizeByName) {
  const PenValueCase cases[] = {{"pen0", "12", 6, 7},    {"eraser", "12", 5, 9}, {"eraser", "-3", 5, 0},
                                {"pen4", "5x", 10, 5},   {"pen1", "", 7, 0},     {"eraser", " +4", 5, 4},
                                {"pageno", "3", 12, -1}, {"lupe", "3", 2, -1}};
  for (const PenValueCase& c : cases) {
    engine.Settings.PenWidthIndex.fill(-1);
    config.SetPenSizeByName(c.name, c.value);
    // "pageno" has id 12, past the last pen at 10, so the array is not read for it and -1 is
    // supplied instead. For "lupe" entry 2 is really read and must still hold the filled -1.
    EXPECT_EQ(c.tool < 11 ? engine.Settings.PenWidthIndex[c.tool] : -1, c.stored) << c.name << " " << c.value;
  }
}

// The value is an index into a palette and not a colour itself. For the indexes from 0 to 63
// listed here each byte of the result is 0, 0x55, 0xAA or 0xFF. The eraser has a size but no
// colour, so its entry stays as it was.
TEST_F(ButtonCommandTest, PenColourByName) {
  const PenValueCase cases[] = {{"pen1", "63", 7, 0xFFFFFF}, {"pen1", "32", 7, 0x0000AA},
                                {"pen1", "5", 7, 0x005555},  {"pen1", "24", 7, 0xFF0000},
                                {"pen0", "0", 6, 0},         {"Pen4", "48", 10, 0xAA00AA},
                                {"pen2", "-1", 8, 0x00AB00}, {"eraser", "63", 5, -1}};
  for (const PenValueCase& c : cases) {
    // -1 is used because 0 is a real result, black, as the "pen0" case shows.
    engine.Settings.PenColor.fill(-1);
    config.SetPenColorByName(c.name, c.value);
    EXPECT_EQ(engine.Settings.PenColor[c.tool], c.stored) << c.name << " " << c.value;
  }
}

// --- The instance ---

TEST(BtnConfigInstance, MadeOnceWithTheEngineAndNeverInThePlayer) {
  // Nothing is installed yet, so no instance can be made; the call returns null and a later one
  // may still succeed.
  EXPECT_EQ(BtnConfig(), nullptr);
  TKRExeDM engine;
  InstallExeDM(&engine);
  // The player flag wins over an installed engine. It is shared by the whole process, so it has to
  // be switched off again for the tests that follow.
  ModeFlags().player = true;
  EXPECT_EQ(BtnConfig(), nullptr);
  ModeFlags().player = false;
  TKRBtnConfigF* config = BtnConfig();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(BtnConfig(), config);
  // The form is freed while its engine is still alive and installed, as the engine is a local of
  // this test. With both gone the accessor is back to null.
  FreeBtnConfig();
  InstallExeDM(nullptr);
  EXPECT_EQ(BtnConfig(), nullptr);
}

// Scripts reach the buttons through the engine's services, which make the form on first use.
TEST(BtnConfigInstance, EngineServicesReachTheButtons) {
  TKRExeDM engine;
  InstallExeDM(&engine);
  // The calls go through the interface, so the test covers the engine's forwarding and not just
  // the form's own methods.
  WhiteboardServices& services = engine;
  engine.Settings.PenWidthIndex.fill(-1);
  engine.Settings.PenColor.fill(-1);
  ModeFlags().player = true;
  // In player mode there is no form to pass the call to, so it must be dropped quietly and leave
  // the filled -1.
  services.SetPenSizeByName("pen0", "3");
  EXPECT_EQ(engine.Settings.PenWidthIndex[6], -1);
  ModeFlags().player = false;
  services.SetPenSizeByName("PEN0", "3");
  services.SetPenColorByName("pen1", "63");
  services.SetPenKindByName("pen2", "3");
  EXPECT_EQ(engine.Settings.PenWidthIndex[6], 3);
  EXPECT_EQ(engine.Settings.PenColor[7], 0xFFFFFF);
  EXPECT_EQ(engine.Settings.PenKind[8], 4);
  EXPECT_NE(BtnConfig(), nullptr);
  FreeBtnConfig();
  InstallExeDM(nullptr);
}

}  // namespace
}  // namespace quillory::krbtnconfig_test
