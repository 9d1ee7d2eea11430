// New parts: each code of InsertNewPart with its dialog answering made and cancelled, where the new part
// goes, the nested update pass, and the recording part placed at the pointer at the board's edge and on
// a zoomed view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "docfiles/Services.h"
#include "media/Services.h"
#include "parts/Soundobj.h"
#include "parts/Textobj.h"
#include "platform/Serviceslot.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Krexe.h"

namespace quillory::newparts_test {
namespace {

using Log = std::vector<std::string>;

// The board window: a 400 x 300 client area whose board units have their origin at its centre.
class NewPartShell final : public NullShellServices {
 public:
  explicit NewPartShell(Log& log) : log_(log) {}
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.push_back("post " + std::to_string(code) + " " + testing::NameOf(part) + " " +
                   std::to_string(parameter));
  }
  std::pair<int32_t, int32_t> ClientSize() override { return {400, 300}; }
  std::pair<int32_t, int32_t> ScrollOffset() override { return {-200, -150}; }
  bool IsTransparentPage() override { return transparent; }
  // Logs the busy counter as it stands during the pass, which is how a test sees that the engine
  // lowered it for that time. The hook then lets a test change the board in the middle of the
  // insertion; an empty std::function would throw if called, hence the check.
  void RunBoardUpdateNow() override {
    log_.push_back("update pass at busy " + std::to_string(ModeFlags().UpdateBusy));
    if (duringUpdatePass) duringUpdatePass();
  }
  void BringToFront() override { log_.push_back("to front"); }
  void HideOtherForms(const TRect*, bool) override { log_.push_back("hide forms"); }
  void RestoreOtherForms(const TRect*, bool) override { log_.push_back("restore forms"); }
  void SetLayeredMode(bool on) override { log_.push_back(on ? "layered on" : "layered off"); }

  // A test that sets this gets "layered off" and "layered on" entries around the restored window.
  bool transparent = false;
  std::function<void()> duringUpdatePass;

 private:
  Log& log_;
};

// The compiler: a script naming "Out" gets that user variable.
class NewPartScript final : public NullScriptServices {
 public:
  explicit NewPartScript(Log& log) : log_(log) {}
  // Stands in for compiling by looking for the text "Out;" anywhere in the script. The recording
  // part's script "Out;\r\n" matches, so its output connector has a variable to name. The check
  // for an empty variable list keeps a second compile from adding a second "Out".
  void CompilePart(TObj& part, bool run) override {
    log_.push_back("compile " + part.name + (run ? " and run" : ""));
    if (part.scriptData.script.find("Out;") != std::string::npos && part.scriptData.variables.empty()) {
      VariableEntry out;
      out.name = "Out";
      out.code = 0x100000;
      part.scriptData.variables.push_back(std::move(out));
    }
  }
  void RecompileDependants(TObj& part) override { log_.push_back("dependants of " + part.name); }

 private:
  Log& log_;
};

// Where a screen dialog leaves its picture.
enum class ScreenAnswer { Cancelled, InBoard, Outside };

// The sound editor, the screen dialogs and the camera dialog.
class NewPartMedia final : public NullMediaServices {
 public:
  explicit NewPartMedia(Log& log) : log_(log) {}
  // The answer is whatever keepSound holds; the entry carries the part's name, so a test can tell
  // that the part existed before the editor opened.
  bool ShowSoundEditor(TObj& part, bool) override {
    log_.push_back("sound editor for " + part.name);
    return keepSound;
  }
  // Two results come back: the return value is a picture already in the target's tree, while
  // `loose` receives a picture that belongs to no board and is owned by the caller.
  TObj* ShowScreenCutter(TObj& target, std::unique_ptr<TObj>& loose) override {
    log_.push_back("screen cutter under " + target.name);
    return MakePicture(target, loose);
  }
  TObj* ShowScreenCaptureDialog(TObj& target, std::unique_ptr<TObj>& loose) override {
    log_.push_back("screen capture under " + target.name);
    return MakePicture(target, loose);
  }
  void ShowCameraImageDialog() override { log_.push_back("camera dialog"); }

  bool keepSound = false;
  ScreenAnswer screen = ScreenAnswer::Cancelled;
  // The default size is wider than the 400 unit root but lower than its 300 units, so just the
  // horizontal scale has to shrink. `pages` counts the page a new picture starts with.
  int32_t width = 800, height = 150, pages = 1;

 private:
  // Gives the three answers of a screen dialog. InBoard returns the new child and leaves `loose`
  // alone, Outside fills `loose` and returns null, and Cancelled returns null with `loose`
  // untouched. A caller therefore has to look at `loose` before it takes null for a cancel.
  TObj* MakePicture(TObj& target, std::unique_ptr<TObj>& loose) {
    TObj* picture = nullptr;
    if (screen == ScreenAnswer::InBoard) {
      picture = TObj::CreateChild(target, "Image", kindPicture, -1);
    } else if (screen == ScreenAnswer::Outside) {
      loose = TObj::CreateRoot("Picture", kindPicture);
      // `loose` keeps the ownership; the raw pointer serves to set the size and pages below for
      // both kinds of picture alike.
      picture = loose.get();
    } else {
      return nullptr;
    }
    picture->width = width;
    picture->height = height;
    // Starts at 1 because page 0 is there from creation: pages = 1 inserts nothing, pages = 2
    // inserts one page.
    for (int32_t page = 1; page < pages; ++page) picture->InsertPage(page, "", -1);
    return screen == ScreenAnswer::InBoard ? picture : nullptr;
  }
  Log& log_;
};

// The table dialog: `make` decides between a real child of the target and null for a cancel. The
// target's name is logged in both cases, so a test can check the chosen parent without making a
// table.
class NewPartTables final : public NullTablesServices {
 public:
  explicit NewPartTables(Log& log) : log_(log) {}
  TObj* AddTable(TObj& target) override {
    log_.push_back("table dialog under " + target.name);
    return make ? TObj::CreateChild(target, "Table", kindTable, -1) : nullptr;
  }
  bool make = false;

 private:
  Log& log_;
};

// The drop panel, with whether the engine held the offered part as its pending pasted part meanwhile.
class NewPartDrops final : public NullDocfilesServices {
 public:
  NewPartDrops(Log& log, TKRExeDM& engine) : log_(log), engine_(engine) {}
  void ShowDropObjPanel(TObj& part, int32_t kind) override {
    // The pending pointer has to be compared here, during the call, because the engine has cleared
    // it again by the time InsertNewPart returns. It is compared by address, so a copy of the part
    // would not count as pending.
    log_.push_back("drop panel for " + part.name + " type " + std::to_string(kind) +
                   (engine_.PendingPastedPart == &part ? " pending" : ""));
  }

 private:
  Log& log_;
  TKRExeDM& engine_;
};

// Joins an engine, a 400 x 300 root and the fakes above. The fakes and the recording services
// write to one shared log, so a test can check the order of calls across different services.
class NewPartTest : public ::testing::Test {
 protected:
  // Runs once per test suite, and the parameterised fixtures below inherit it, so one process can
  // register these kinds several times.
  static void SetUpTestSuite() {
    RegisterTextKind();
    RegisterSoundKind();
  }
  // Root, board image and view all measure 400 x 300, the same as the client area. One client
  // pixel is thus one board unit until a test narrows ViewRect.
  NewPartTest() {
    root->width = 400;
    root->height = 300;
    services.run.runningRoot = root.get();
    engine.Container = root.get();
    engine.Board = TImg::CreateInRect(0, 0, 400, 300);
    engine.BoardWidth = 400;
    engine.BoardHeight = 300;
    engine.ViewRect = {0, 0, 400, 300};
  }
  // The mode flags outlive the fixture, so a test that sets UpdateBusy or player would otherwise
  // pass that on to the next one. This body runs before the members are destroyed.
  ~NewPartTest() override { ModeFlags() = BoardModeFlags{}; }

  // The parts the board's root holds, by name.
  std::vector<std::string> RootChildren() const {
    std::vector<std::string> names;
    for (const auto& child : root->children) names.push_back(child->name);
    return names;
  }
  // Compares whole entries, unlike CallsFrom, which takes a prefix.
  bool Logged(const std::string& entry) const {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
  // The calls from the first one starting with `first`, up to `count` of them.
  Log CallsFrom(const std::string& first, size_t count) const {
    auto it =
        std::find_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(first, 0) == 0; });
    Log calls;
    for (; it != log.end() && calls.size() < count; ++it) calls.push_back(*it);
    return calls;
  }
  TObj* Child(const std::string& name) const { return root->FindChild(name); }

  // The order of the members matters from here on. The log reference needs `services`, the fakes
  // need the log, and `drops` needs the engine. Destruction runs backwards: the slots go first,
  // while their fakes still exist, then the engine, then the root that it points to, and
  // `services` last.
  testing::RecordingServices services;
  Log& log = services.log.calls;
  NewPartShell shell{log};
  NewPartScript script{log};
  NewPartMedia media{log};
  NewPartTables tables{log};
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  TKRExeDM engine;
  NewPartDrops drops{log, engine};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot{&script};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot{&tables};
  platform::ScopedService<DocfilesSlot, DocfilesServices> docfilesSlot{&drops};
};

// --- Text ---

TEST_F(NewPartTest, TextCopiesTheTemplateWithoutConnectorsChildrenOrRunSettings) {
  // The template gets a value that differs from the expected result in nearly every field the copy
  // must reset, so a field that was merely copied shows up below.
  TObj* model = TObj::CreateChild(*root, "Model", kindText, -1);
  model->width = 123;
  model->x = 50;
  model->y = 60;
  // The position is stored as well as set, so that an off-centre placement copied from the
  // template would be caught by the keyframe check.
  model->StoreX(false, nullptr);
  model->StoreY(false, nullptr);
  // Blank but not empty: space, line break and tab must count as no script at all.
  model->scriptData.script = " \r\n\t";
  model->anim.dispAnim = model->anim.loopAnim = model->anim.playing = 1;
  model->anim.mouseModes = 0x23;
  model->anim.dragFlags = 0x10;
  model->connectors.push_back(std::make_unique<TConnector>());
  model->connectors.back()->owner = model;
  TObj::CreateChild(*model, "Inner", kindText, -1);
  engine.TextStartWord = 0;

  engine.InsertNewPart(1, false);

  // The template stays, so the root holds it and the copy. The copy is called "Text" because
  // "Model" does not begin with that word.
  ASSERT_EQ(root->children.size(), 2u);
  TObj* text = Child("Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->kind, kindText);
  EXPECT_EQ(text->width, 123) << "the template's size";
  EXPECT_TRUE(text->connectors.empty());
  EXPECT_TRUE(text->children.empty());
  EXPECT_EQ(text->scriptData.script, "") << "a blank script becomes empty";
  EXPECT_EQ(text->anim.dispAnim, 0);
  EXPECT_EQ(text->anim.loopAnim, 0);
  EXPECT_EQ(text->anim.playing, 0);
  EXPECT_EQ(text->anim.mouseModes, 0);
  // The template's 0x10 is still there and the low four bits have become 4: 0x10 | 0x04 = 0x14.
  EXPECT_EQ(text->anim.dragFlags, 0x14) << "moves, resizes and turns";
  EXPECT_EQ(text->anim.runFlags & 0x10, 0x10);
  EXPECT_EQ(text->x, 0);
  EXPECT_EQ(text->y, 0);
  ASSERT_NE(text->GetPlacement(root->pageIndex), nullptr);
  EXPECT_EQ(text->GetPlacement(root->pageIndex)->x, 0) << "the keyframe holds the centre too";
  EXPECT_EQ(engine.TextStartWord, 0x1000000) << "the editor clears the copied text";
  EXPECT_EQ(engine.Selected, text);
  EXPECT_EQ(services.run.active, nullptr) << "the editor makes it active";
  EXPECT_EQ(CallsFrom("compile Text and run", 2), (Log{"compile Text and run", "dependants of Text"}));
  // In these entries the first name is the part taken off and the second the part put on, with
  // "none" for the empty side.
  EXPECT_TRUE(Logged("added-removed:none:Text:-1:none"));
  EXPECT_EQ(log.back(), "post 2 Text 0");
  EXPECT_FALSE(Logged("to front"));
  EXPECT_FALSE(Logged("added-removed:Inner:none:-1:none")) << "the copy's children leave unannounced";
}

TEST_F(NewPartTest, TextKeepsAScriptAndANameThatBeginsWithText) {
  TObj* model = TObj::CreateChild(*root, "TextBig", kindText, -1);
  model->scriptData.script = "a = 1;";
  engine.InsertNewPart(1, false);
  ASSERT_EQ(root->children.size(), 2u);
  // "TextBig" begins with "Text", so the name is kept, and the number sets the copy apart from the
  // template beside it.
  TObj* copy = Child("TextBig1");
  ASSERT_NE(copy, nullptr) << "named after the template";
  EXPECT_EQ(copy->scriptData.script, "a = 1;");
}

TEST_F(NewPartTest, TextWithoutATemplateOnThePageCopiesTheBuiltInOne) {
  engine.InsertNewPart(1, false);
  // One child, not two: the built-in template itself does not end up on the board.
  EXPECT_EQ(RootChildren(), (std::vector<std::string>{"Text"}));
  EXPECT_EQ(engine.Selected, Child("Text"));
}

// --- Sound ---

TEST_F(NewPartTest, SoundKeptByTheEditorStaysActiveWithAnEmptySoundAndAnInputConnector) {
  media.keepSound = true;
  // The code is put together unsigned and cast to the signed setting; the check below casts it
  // back so that both sides compare as unsigned.
  engine.Settings.SoundFormat = static_cast<int32_t>((2u << 28) | (1u << 24) | 11025u);
  engine.InsertNewPart(3, false);

  TObj* sound = Child("Sound");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->kind, kindSound);
  EXPECT_EQ(sound->memo, "ｸﾘｯｸでｻｳﾝﾄﾞを再生します。");
  EXPECT_EQ(sound->anim.mouseModes & 0x0F, 3) << "a click plays it the given count";
  EXPECT_EQ(sound->anim.dragFlags & 0x0F, 4);
  EXPECT_EQ(sound->anim.runFlags & 0x10, 0x10);
  EXPECT_EQ(sound->pagePos, 0);
  ASSERT_EQ(sound->connectors.size(), 1u);
  const TConnector& input = *sound->connectors[0];
  EXPECT_EQ(input.kind, ckReceive);
  EXPECT_EQ(input.radius, 10);
  EXPECT_EQ(input.localX, 0);
  EXPECT_EQ(input.localY, 0);
  EXPECT_EQ(input.owner, sound);
  auto* data = dynamic_cast<TSoundObjData*>(sound->kindData.get());
  ASSERT_NE(data, nullptr);
  // The file holds its header and no sound data after it.
  EXPECT_EQ(data->SoundFile->GetSize(), TSoundObjData::kHeaderSize) << "an empty sound";
  EXPECT_EQ(data->GetFormatCode(), static_cast<uint32_t>(engine.Settings.SoundFormat));
  EXPECT_EQ(services.run.active, sound);
  // Six entries in one unbroken run: the part is announced, started, shown and made active before
  // the editor opens.
  EXPECT_EQ(CallsFrom("added-removed:none:Sound", 6),
            (Log{"added-removed:none:Sound:-1:none", "init-run:Sound", "run-page-changed:Sound:0",
                 "show:Sound", "set-active:Sound", "sound editor for Sound"}))
      << "the editor records into a part that is on the board and active";
  EXPECT_EQ(log.back(), "to front");
}

TEST_F(NewPartTest, SoundEditorClosedWithoutKeepingLeavesNoPart) {
  media.keepSound = false;
  engine.InsertNewPart(3, false);
  EXPECT_TRUE(RootChildren().empty());
  // The part was already on the board when the editor opened, so giving it up has to be announced
  // as a removal.
  EXPECT_TRUE(Logged("added-removed:Sound:none:-1:none")) << "taken off again";
  EXPECT_EQ(services.run.active, nullptr);
  EXPECT_FALSE(Logged("undo-step"));
}

// --- Screen area and screen capture ---

struct ScreenCase {
  const char* name;
  int32_t code;
  // The start of the entry that NewPartMedia logs for this code's dialog; the test adds " under
  // Board".
  const char* dialog;
};

// WithParamInterface adds the parameter alone. NewPartTest already derives from ::testing::Test,
// and TestWithParam would bring in that base a second time.
class ScreenPartTest : public NewPartTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenPartTest, PictureInTheBoardShrinksToItsParentAndBecomesActive) {
  const ScreenCase& c = GetParam();
  media.screen = ScreenAnswer::InBoard;
  media.pages = 2;
  engine.InsertNewPart(c.code, false);

  TObj* image = Child("Image");
  ASSERT_NE(image, nullptr);
  // Each axis is fitted by itself: 400 / 800 = 0.5 across, while 150 is within 300 and keeps 1.0.
  // The picture's proportions are not kept.
  EXPECT_DOUBLE_EQ(image->scaleX, 0.5) << "800 wide in a 400 wide parent";
  EXPECT_DOUBLE_EQ(image->scaleY, 1.0) << "150 high fits";
  EXPECT_EQ(image->anim.dragFlags & 0x0F, 4);
  EXPECT_NE(image->FindChild("$PageSlider"), nullptr) << "two pages get their page controls";
  EXPECT_EQ(services.run.active, image);
  EXPECT_EQ(CallsFrom("hide forms", 3),
            (Log{"hide forms", std::string(c.dialog) + " under Board", "restore forms"}));
  EXPECT_EQ(CallsFrom("added-removed:none:Image", 5),
            (Log{"added-removed:none:Image:-1:none", "init-run:Image", "run-page-changed:Image:0",
                 "show:Image", "set-active:Image"}));
  EXPECT_EQ(log.back(), "to front");
  EXPECT_FALSE(Logged("undo-step"));
}

TEST_P(ScreenPartTest, PictureOutsideTheBoardIsOfferedThroughTheDropPanelAndFreed) {
  const ScreenCase& c = GetParam();
  media.screen = ScreenAnswer::Outside;
  engine.InsertNewPart(c.code, false);
  // The undo step comes directly before the panel, and the panel sees the part as pending.
  EXPECT_EQ(CallsFrom("undo-step", 2), (Log{"undo-step", "drop panel for Picture type 1 pending"}));
  EXPECT_EQ(engine.PendingPastedPart, nullptr);
  EXPECT_TRUE(Logged("part-deleted:Picture")) << "the dialog's own copy goes";
  // The picture was a root of its own and was offered without joining the board, so no addition
  // may be announced.
  EXPECT_FALSE(Logged("added-removed:none:Picture:-1:none"));
  EXPECT_TRUE(RootChildren().empty());
}

TEST_P(ScreenPartTest, CancelledLeavesTheBoardAndTheUndoAsTheyWere) {
  const ScreenCase& c = GetParam();
  media.screen = ScreenAnswer::Cancelled;
  // Starts with an active part so that the null expected at the end shows the engine cleared it;
  // the fixture's own start value would prove nothing.
  services.run.active = root.get();
  engine.InsertNewPart(c.code, false);
  EXPECT_TRUE(RootChildren().empty());
  // Searches by prefix, so an addition or removal of a part of whatever name fails the test.
  for (const std::string& e : log) {
    EXPECT_EQ(e.rfind("added-removed", 0), std::string::npos) << e;
    EXPECT_NE(e, "undo-step");
  }
  EXPECT_EQ(log.back(), "to front");
  EXPECT_EQ(services.run.active, nullptr);
}

TEST_P(ScreenPartTest, LayeredWindowIsSwitchedOffAndOnAfterTheGrab) {
  const ScreenCase& c = GetParam();
  shell.transparent = true;
  // The dialog answers with its default, Cancelled, so the window is switched over even when no
  // picture comes back.
  engine.InsertNewPart(c.code, false);
  EXPECT_EQ(CallsFrom("restore forms", 3), (Log{"restore forms", "layered off", "layered on"}));
}

// The last argument names each case after its `name` field, as in ".../Cutter". GoogleTest accepts
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Codes, ScreenPartTest,
                         ::testing::Values(ScreenCase{"Cutter", 5, "screen cutter"},
                                           ScreenCase{"CaptureDialog", 8, "screen capture"}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(NewPartTest, ScreenPictureTallerThanItsParentShrinksOnlyInHeight) {
  media.screen = ScreenAnswer::InBoard;
  media.width = 100;
  media.height = 600;
  engine.InsertNewPart(5, false);
  TObj* image = Child("Image");
  ASSERT_NE(image, nullptr);
  EXPECT_DOUBLE_EQ(image->scaleX, 1.0);
  // 300 / 600 = 0.5 in height, while a width of 100 fits into 400 and stays at 1.0.
  EXPECT_DOUBLE_EQ(image->scaleY, 0.5);
  EXPECT_EQ(image->FindChild("$PageSlider"), nullptr) << "one page, no controls";
}

// --- Table ---

TEST_F(NewPartTest, TableMadeByTheDialogIsAnnouncedAndActive) {
  tables.make = true;
  engine.InsertNewPart(6, false);
  TObj* table = Child("Table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(CallsFrom("table dialog", 3),
            (Log{"table dialog under Board", "added-removed:none:Table:-1:none", "set-active:Table"}));
  EXPECT_EQ(log.back(), "to front");
}

TEST_F(NewPartTest, TableDialogCancelledMakesNothing) {
  engine.InsertNewPart(6, false);
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_EQ(CallsFrom("table dialog", 2), (Log{"table dialog under Board", "to front"}));
}

// --- Recording ---

// The recording part's own settings, wherever it was made.
void ExpectRecordingPart(const TObj& rec) {
  EXPECT_EQ(rec.kind, kindRecording);
  EXPECT_EQ(rec.anim.autoZeroPage, 1) << "back to the first page";
  EXPECT_DOUBLE_EQ(rec.scaleY, -1.0) << "upside down";
  EXPECT_EQ(rec.anim.dragFlags & 0x0F, 4);
  EXPECT_EQ(rec.scriptData.script, "Out;\r\n");
  // The connectors are indexed below, so a wrong count must stop here. An ASSERT in a helper
  // leaves just the helper; the calling test goes on.
  ASSERT_EQ(rec.connectors.size(), 2u);
  const TConnector& input = *rec.connectors[0];
  const TConnector& output = *rec.connectors[1];
  EXPECT_EQ(input.kind, ckReceive);
  // The part is 64 units wide with its origin in the middle, so its edges lie at -32 and 32.
  EXPECT_EQ(input.localX, -32) << "the left edge";
  EXPECT_EQ(input.valueIndex, -1);
  EXPECT_EQ(output.kind, 5);
  EXPECT_EQ(output.localX, 32) << "the right edge";
  EXPECT_EQ(output.GetValueName(), "Out");
  for (const auto& k : rec.connectors) {
    EXPECT_EQ(k->localY, 0);
    EXPECT_EQ(k->radius, 10);
    EXPECT_EQ(k->owner, &rec);
  }
}

TEST_F(NewPartTest, RecordingPartIsCentredUpsideDownWithItsConnectorsAndActive) {
  engine.InsertNewPart(10, false);
  TObj* rec = Child("Rec");
  ASSERT_NE(rec, nullptr);
  ExpectRecordingPart(*rec);
  EXPECT_EQ(rec->memo,
            "記録部品は部品操作や描画を記録します。ｸﾘｯｸで記録待ち,開始,終了,再生,停止に切り替わります。\n\n");
  EXPECT_EQ(rec->x, 0);
  EXPECT_EQ(rec->y, 0);
  // Compiling comes before the announcement, so the variable "Out" exists by the time others hear
  // of the part.
  EXPECT_EQ(CallsFrom("compile Rec", 3),
            (Log{"compile Rec and run", "added-removed:none:Rec:-1:none", "set-active:Rec"}));
  EXPECT_EQ(services.run.active, rec);
  EXPECT_EQ(log.back(), "to front");
}

// --- Where the new part goes ---

TEST_F(NewPartTest, AsChildGoesUnderTheActivePartAndElseUnderTheRoot) {
  TObj* group = TObj::CreateChild(*root, "Group", kindPicture, -1);
  services.run.active = group;
  engine.InsertNewPart(10, true);
  EXPECT_NE(group->FindChild("Rec"), nullptr) << "with the box ticked and a selected part";
  // The insertion above left the new recording part active, so the group has to be selected again
  // before the next case.
  services.run.active = group;
  engine.InsertNewPart(10, false);
  EXPECT_NE(Child("Rec"), nullptr) << "without the box";
  services.run.active = nullptr;
  // The table code is enough here: the dialog's entry names the parent even though no table is
  // made.
  engine.InsertNewPart(6, true);
  EXPECT_TRUE(Logged("table dialog under Board")) << "with the box and no selected part";
}

TEST_F(NewPartTest, InsideAQueuedCommandTheEarlierCommandsRunFirstWithTheCounterLowered) {
  ModeFlags().UpdateBusy = 1;
  engine.InsertNewPart(10, false);
  // The active part is dropped first, then the pass runs with the counter at 0 instead of 1; the
  // next check finds it back at 1.
  EXPECT_EQ(CallsFrom("set-active", 2), (Log{"set-active:none", "update pass at busy 0"}));
  EXPECT_EQ(ModeFlags().UpdateBusy, 1);
  // A counter of 0 means no command is running and 2 a deeper nesting; neither may start the pass
  // or change the counter.
  for (int32_t busy : {0, 2}) {
    log.clear();
    ModeFlags().UpdateBusy = busy;
    engine.InsertNewPart(10, false);
    EXPECT_TRUE(CallsFrom("update pass", 1).empty()) << "outside a queued command, busy " << busy;
    EXPECT_EQ(ModeFlags().UpdateBusy, busy);
  }
}

TEST_F(NewPartTest, ParentRemovedByAnEarlierCommandLeavesTheNewPartOnTheRoot) {
  TObj* group = TObj::CreateChild(*root, "Group", kindPicture, -1);
  services.run.active = group;
  services.run.running = true;  // the run takes the removed part over until its next tick
  ModeFlags().UpdateBusy = 1;
  // The group was the chosen parent when InsertNewPart began and leaves the board during the pass,
  // so the choice has to be checked again afterwards.
  shell.duringUpdatePass = [&] { group->RemoveFromPage(-1, nullptr); };
  engine.InsertNewPart(10, true);
  EXPECT_EQ(RootChildren(), (std::vector<std::string>{"Rec"}));
  services.DeleteQueued();  // the run's next tick, while the board still exists
}

TEST_F(NewPartTest, OtherCodesWithoutARootAndThePlayerMakeNothing) {
  // The codes between 1 and 10 that make no part, and one beyond each end. They must return before
  // any service is called, which the empty log shows.
  for (int32_t code : {0, 2, 4, 7, 9, 11, -1}) engine.InsertNewPart(code, false);
  EXPECT_TRUE(log.empty());
  services.run.runningRoot = nullptr;
  engine.InsertNewPart(10, false);
  // The root is put back so that the player flag alone is what stops the calls below.
  services.run.runningRoot = root.get();
  ModeFlags().player = true;
  engine.InsertNewPart(10, false);
  engine.PlaceRecordingPart(100, 100);
  engine.ShowCameraImageDialog();
  EXPECT_TRUE(RootChildren().empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(NewPartTest, CameraStillDialogIsShown) {
  engine.ShowCameraImageDialog();
  EXPECT_EQ(log, (Log{"camera dialog"}));
}

// --- The recording part at the pointer ---

struct PlaceCase {
  const char* name;
  // May lie outside the 400 x 300 client area, even with negative values.
  int32_t x, y;        // the client point
  TRect view;          // the zoom view of the 400 x 300 board image
  int32_t boardWidth;  // of the page container
  double partX, partY;
};

class PlaceRecordingTest : public NewPartTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceRecordingTest, LandsInsideTheBoard) {
  const PlaceCase& c = GetParam();
  // Set before the call, because the view and the container's width both shape the result.
  engine.ViewRect = c.view;
  root->width = c.boardWidth;
  engine.PlaceRecordingPart(c.x, c.y);
  TObj* rec = Child("Rec");
  ASSERT_NE(rec, nullptr);
  EXPECT_DOUBLE_EQ(rec->x, c.partX);
  EXPECT_DOUBLE_EQ(rec->y, c.partY);
  // The keyframe is checked beside the live position, since a part placed in one but not the other
  // would be in two places.
  const Placement* keyframe = rec->GetPlacement(root->pageIndex);
  ASSERT_NE(keyframe, nullptr);
  EXPECT_DOUBLE_EQ(keyframe->x, c.partX);
  EXPECT_DOUBLE_EQ(keyframe->y, c.partY);
  EXPECT_DOUBLE_EQ(keyframe->scaleY, -1.0);
}

// Board units have their origin at the client centre (200, 150), y upwards; the part is 64 x 64.
INSTANTIATE_TEST_SUITE_P(
    Points, PlaceRecordingTest,
    ::testing::Values(PlaceCase{"Inside", 300, 100, {0, 0, 400, 300}, 400, 100, 50},
                      PlaceCase{"TopLeftCorner", 2, 3, {0, 0, 400, 300}, 400, -168, 118},
                      PlaceCase{"BottomRightCorner", 399, 299, {0, 0, 400, 300}, 400, 168, -118},
                      PlaceCase{"OutsideTheWindow", -50, 1000, {0, 0, 400, 300}, 400, -168, -118},
                      PlaceCase{"Zoomed", 300, 60, {100, 75, 300, 225}, 400, 50, 45},
                      PlaceCase{"ZoomedAtTheEdge", 0, 0, {100, 75, 300, 225}, 400, -88, 63},
                      PlaceCase{"BoardNarrowerThanThePart", 300, 100, {0, 0, 400, 300}, 40, -12, 50}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(NewPartTest, PlacedRecordingPartExplainsItselfAndIsAnnouncedNotActivated) {
  engine.PlaceRecordingPart(300, 100);
  TObj* rec = Child("Rec");
  ASSERT_NE(rec, nullptr);
  ExpectRecordingPart(*rec);
  EXPECT_EQ(
      rec->memo,
      "記録部品は部品操作や描画を記録します。ｸﾘｯｸで記録待ち,開始,終了,再生,停止に切り替わります。\n\n"
      "記録部品を子部品として配置することで親部品とその子部品への操作のみが記録対象とすることが出来ます。"
      "記録後はｸﾘｯｸで再生と停止（上下反転時は一時停止あり、左右反転時は繰返し）です。"
      "記録中に入力があればｻｳﾝﾄﾞ部品も作成されます。");
  // Three entries are asked for and two expected, so the announcement is the last call of the
  // placement.
  EXPECT_EQ(CallsFrom("compile", 3), (Log{"compile Rec and run", "added-removed:none:Rec:-1:none"}));
  EXPECT_TRUE(CallsFrom("set-active", 1).empty());
}

}  // namespace
}  // namespace quillory::newparts_test
