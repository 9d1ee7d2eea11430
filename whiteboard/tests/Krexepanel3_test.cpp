// The part panel's model: every row of its four layouts for parts and for the board page, the drop
// situations and their code conversions, the continuous and next-page buttons, the size list, the size
// parse, the new board (replacing the shown one or queued as a new process), and the recording boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "platform/Shellopen.h"
#include "whiteboard/Krexepanel3.h"
#include "whiteboard/tests/Parteditboard.h"

namespace quillory::krexepanel3_test {
namespace {

using testing::EditLog;
using testing::Parteditboard;

// The panel laid out in `mode` over the fixture's board.
struct Panel {
  // Holds the fixture by reference, so the fixture must outlive the panel. The constructor does
  // not lay anything out; the test sets targets and situation flags first and then calls Show.
  explicit Panel(Parteditboard& t, int32_t mode) : board(t) {
    model.Engine = &t.engine;
    model.PanelMode = mode;
    situation.board = t.board.get();
  }
  // Hands the current situation to the model. A flag changed afterwards has no effect on the
  // buttons until the next Show.
  void Show() { model.Show(situation); }
  const PanelButton& B(const std::string& name) { return model.Button(name); }

  Parteditboard& board;
  TKRExePanel3 model;
  PanelSituation situation;
};

// One button with its look for a part and for the board page. A null boardCaption means the button
// must be hidden for the board. An empty glyph or hint means that this field is not compared, not
// that it must be empty.
struct EditRow {
  const char* button;
  const char* partCaption;
  int32_t partCode;
  const char* partGlyph;
  const char* partHint;  // first line
  const char* boardCaption;
  int32_t boardCode;
  const char* boardGlyph;
  const char* boardHint;
};

// Without a line break find returns npos, and substr then yields the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs the same table twice, first with a part as the target and then with the board, and compares
// the caption, the code in tag, the glyph and the first line of the hint.
TEST(PartPanelEditLayoutTest, EveryRowForAPartAndForTheBoardPage) {
  // The six page actions have codes 1 to 6 for the board, and the matching part actions lie 6
  // higher: deleting is 1 and 7, duplicating 4 and 10, the next-page button 6 and 12. Buttons from
  // the fixed switch downwards use one code for both targets, so there the target decides what the
  // code applies to.
  const EditRow rows[] = {
      {"DeleteBtn", "", 7, "DeleteBtn2", "部品削除 選択中の部品をﾍﾟｰｼﾞから削除します。", "", 1,
       "DeletePageBtn", "ページ削除 表示中のページを削除します。"},
      {"DupBtn", "", 10, "DupSBitBtn", "部品複写 選択中の部品を複写します。", "", 4, "DupPageBtn",
       "ページ複写 同じページを追加します。"},
      {"DrawFrontAndDeleteBtn", "前面に描画して削除", 8, "", "前面に描画して削除", "部品を前面に描画", 2, "",
       "部品を前面に描画"},
      {"DrawBackAndDeleteBtn", "背景に描画して削除", 9, "", "背景に描画して削除", "部品を背景に描画", 3, "",
       "部品を背景に描画"},
      {"PutObjBtn", "部品配置", 11, "PutObjBtn2", "子部品配置", "ﾍﾟｰｼﾞを部品に変換", 5, "PageToObjBtn",
       "ﾍﾟｰｼﾞを部品に変換"},
      {"DrawObjToObjBtn", "", 108, "", "子部品を描画して画像部品に変換", nullptr, 0, "", ""},
      {"DupToNextPageBtn", "次ページ", 12, "DupToNextPageBtn2",
       "次ページ 選択中の部品を親部品の次ページに複写します。", "新ページ", 6, "AddNewPageBtn",
       "新ページ 新しいページを追加します。同じページを追加する場合は複写ﾎﾞﾀﾝを使います。"},
      {"DragMoveBtn", "固定", 19, "DragMoveDisableBtn", "選択中の部品を固定（移動なし）に設定", "(固定)", 19,
       "", "全ての部品を固定（移動なし）に設定"},
      {"ClickBtn", "有効", 24, "ClickEnableBtn", "部品の操作を有効に設定", "(有効) ", 24, "",
       "全ての部品の操作を有効に設定"},
      {"ApplyMagBtn", "適用", 20, "", "拡大率をｻｲｽﾞに適用", "(適用)", 20, "",
       "全ての部品に拡大率をｻｲｽﾞに適用"},
      {"EditTextOrSoundBtn", "ﾃｷｽﾄ作成", 0, "", "ﾃｷｽﾄ作成", "ﾃｷｽﾄ作成", 0, "", "ﾃｷｽﾄ作成"},
      {"DeleteFromAllPageBtn", "", 13, "", "全ページから削除", "", 13, "", "全ページから削除"},
      {"DupToAllPageBtn", "", 14, "", "全ページに複写", "", 14, "", "全ページに複写"},
      {"ColorEditBtn", "", 15, "", "色", "", 15, "", "色"},
      {"ObjInfoBtn", "", 16, "", "部品情報", "", 16, "", "部品情報"},
      {"AnimConfigBtn", "", 17, "", "ｱﾆﾒｰｼｮﾝ設定", "", 17, "", "ｱﾆﾒｰｼｮﾝ設定"},
      {"SaveBhnBitBtn", "", 22, "", "保存", "", 22, "", "保存"},
      {"FindObjBtn", "", 23, "", "検索", "", 23, "", "検索"},
      {"CopyBtn", "コピー", 34, "", "", "コピー", 34, "", ""},
      {"PasteBtn", "貼付", 35, "", "", "貼付", 35, "", ""},
      {"ConnectorEditBtn", "ｺﾈｸﾀ", 26, "", "", "ｺﾈｸﾀ", 26, "", ""},
      {"CloseBtn", "キャンセル", 0, "", "", "キャンセル", 0, "", ""},
  };
  for (const bool onBoard : {false, true}) {
    Parteditboard t;
    Panel p(t, kObjEditMode);
    p.model.EditTarget = onBoard ? t.board.get() : t.a;
    p.Show();
    EXPECT_EQ(p.model.Caption, onBoard ? "編集 - (ボード)" : "編集 - A");
    for (const EditRow& row : rows) {
      SCOPED_TRACE(std::string(row.button) + (onBoard ? " on the board" : " on a part"));
      const PanelButton& b = p.B(row.button);
      // A hidden button has no defined look to compare, so the other fields are skipped.
      if (onBoard && row.boardCaption == nullptr) {
        EXPECT_FALSE(b.visible);
        continue;
      }
      EXPECT_EQ(b.caption, onBoard ? row.boardCaption : row.partCaption);
      EXPECT_EQ(b.tag, onBoard ? row.boardCode : row.partCode);
      if (*(onBoard ? row.boardGlyph : row.partGlyph) != '\0')
        EXPECT_EQ(b.glyph, onBoard ? row.boardGlyph : row.partGlyph);
      if (*(onBoard ? row.boardHint : row.partHint) != '\0')
        EXPECT_EQ(FirstLine(b.hint), onBoard ? row.boardHint : row.partHint);
    }
  }
}

// The two switches offer the change, not the present state. A fixed part gets the button that
// makes it movable, code 18 instead of 19, and a part that acts on a click gets the one that
// disables it, code 25 instead of 24. For the board, changing A alone is enough to turn both
// captions.
TEST(PartPanelEditLayoutTest, FixedPartsAndPartsWithAnOperationTurnTheSwitches) {
  for (const bool onBoard : {false, true}) {
    Parteditboard t;
    t.a->anim.dragFlags = 0;   // fixed
    t.a->anim.mouseModes = 1;  // acts on a click
    Panel p(t, kObjEditMode);
    p.model.EditTarget = onBoard ? t.board.get() : t.a;
    p.Show();
    EXPECT_EQ(p.B("DragMoveBtn").caption, onBoard ? "(移動)" : "移動");
    EXPECT_EQ(p.B("DragMoveBtn").tag, 18);
    EXPECT_EQ(p.B("ClickBtn").caption, onBoard ? "(無効)" : "無効");
    EXPECT_EQ(p.B("ClickBtn").tag, 25);
    if (!onBoard) {
      EXPECT_EQ(p.B("DragMoveBtn").glyph, "DragMoveEnableBtn");
      EXPECT_EQ(p.B("ClickBtn").glyph, "ClickDisableBtn");
    }
  }
  // The drag modes that count as fixed.
  Parteditboard t;
  // Goes through the 16 values of the low four bits. Half of them count as fixed: 0, 5 to 8, and
  // 13 to 15.
  for (uint8_t m = 0; m < 16; ++m) {
    t.a->anim.dragFlags = m;
    const bool fixed = m == 0 || m == 5 || m == 6 || m == 7 || m == 8 || m == 13 || m == 14 || m == 15;
    EXPECT_EQ(IsFixedPart(*t.a), fixed) << int{m};
  }
}

// Text and control parts share one caption, and a shape offers to create a text instead of editing
// one.
TEST(PartPanelEditLayoutTest, EditorCaptionFollowsTheKind) {
  const std::pair<uint8_t, const char*> kinds[] = {{kindSound, "ｻｳﾝﾄﾞ編集"},    {kindText, "ﾃｷｽﾄ編集"},
                                                   {kindControl, "ﾃｷｽﾄ編集"},   {kindTable, "表ｸﾞﾗﾌ編集"},
                                                   {kindRecording, "記録編集"}, {kindShape, "ﾃｷｽﾄ作成"}};
  for (const auto& [kind, caption] : kinds) {
    Parteditboard t;
    t.a->kind = kind;
    Panel p(t, kObjEditMode);
    p.model.EditTarget = t.a;
    p.Show();
    EXPECT_EQ(p.B("EditTextOrSoundBtn").caption, caption) << int{kind};
  }
  Parteditboard t;
  Panel p(t, kObjEditMode);
  p.model.EditTarget = t.a;
  // The camera caption is checked with both the situation flag and the execution kind set.
  p.situation.cameraTarget = true;
  t.a->kind = kindExecution;
  p.Show();
  EXPECT_EQ(p.B("EditTextOrSoundBtn").caption, "カメラ設定");
}

// Starts with a plain part, for which the conditional buttons are disabled, and then meets their
// conditions together in a single layout.
TEST(PartPanelEditLayoutTest, EnablingForAPartOnTheShownPage) {
  Parteditboard t;
  Panel p(t, kObjEditMode);
  p.model.EditTarget = t.a;
  p.Show();
  for (const char* name :
       {"DeleteBtn", "DupBtn", "DrawFrontAndDeleteBtn", "DrawBackAndDeleteBtn", "DupToNextPageBtn",
        "DrawObjToObjBtn", "DupToAllPageBtn", "DragMoveBtn", "ClickBtn", "SaveBhnBitBtn"})
    EXPECT_TRUE(p.B(name).enabled) << name;
  for (const char* name : {"PutObjBtn", "ApplyMagBtn", "DeleteFromAllPageBtn", "ColorEditBtn", "PasteBtn"})
    EXPECT_FALSE(p.B(name).enabled) << name;
  EXPECT_EQ(p.model.Focused, "DeleteBtn");
  // MouseCheck tells whether the panel closes when the pointer leaves it.
  EXPECT_TRUE(p.model.MouseCheck);

  // Scaled, also on another page, a picture, clipboard data, a self-running board.
  t.a->scaleX = 2;
  // A second placement, on page 1, gives deleting from all pages something to do beyond the shown
  // page.
  t.a->EnsurePlacement(1);
  t.a->kind = kindFigure;
  p.situation.clipboardHasData = true;
  p.situation.selfRunningEditable = true;
  p.Show();
  for (const char* name : {"ApplyMagBtn", "DeleteFromAllPageBtn", "ColorEditBtn", "PasteBtn"})
    EXPECT_TRUE(p.B(name).enabled) << name;
  // Saving is the exception in this second layout: the self-running board turns it off.
  EXPECT_FALSE(p.B("SaveBhnBitBtn").enabled);
  // Only the kind changes here; the scale, the second placement and the situation flags stay as
  // they were.
  t.a->kind = kindPicture;
  p.Show();
  EXPECT_FALSE(p.B("DrawObjToObjBtn").enabled) << "a picture without children";
}

// The part is placed on page 1 while page 0 is shown. Actions that work on the shown placement are
// disabled, but the fixed switch stays usable because it is a property of the part itself.
TEST(PartPanelEditLayoutTest, APartOnAnotherPageOffersNoPartAction) {
  Parteditboard t;
  TObj* c = TObj::CreateChild(*t.board, "C", kindShape, 1);
  // A scaled part would normally enable ApplyMagBtn, so its disabled state here must come from the
  // page.
  c->scaleX = 3;
  Panel p(t, kObjEditMode);
  p.model.EditTarget = c;
  p.Show();
  for (const char* name :
       {"DeleteBtn", "DupBtn", "DrawFrontAndDeleteBtn", "DrawBackAndDeleteBtn", "DupToNextPageBtn",
        "PutObjBtn", "DrawObjToObjBtn", "ApplyMagBtn", "DeleteFromAllPageBtn", "DupToAllPageBtn"})
    EXPECT_FALSE(p.B(name).enabled) << name;
  EXPECT_TRUE(p.B("DragMoveBtn").enabled);
  // The focus must land on a button that can be pressed, so it moves on when the delete button is
  // disabled.
  EXPECT_EQ(p.model.Focused, "EditTextOrSoundBtn") << "delete is disabled";
}

// The state of the page's parts decides what is enabled. A page with parts can be drawn, fixed and
// converted; a page without parts keeps only what its ink or background allows.
TEST(PartPanelEditLayoutTest, EnablingForTheBoardPage) {
  Parteditboard t;
  Panel p(t, kObjEditMode);
  p.model.EditTarget = nullptr;  // the board
  p.Show();
  for (const char* name :
       {"DeleteBtn", "DupBtn", "DupToNextPageBtn", "ClickBtn", "SaveBhnBitBtn", "ColorEditBtn",
        "DrawFrontAndDeleteBtn", "DrawBackAndDeleteBtn", "DragMoveBtn", "PutObjBtn"})
    EXPECT_TRUE(p.B(name).enabled) << name;
  for (const char* name : {"ApplyMagBtn", "DeleteFromAllPageBtn", "DupToAllPageBtn"})
    EXPECT_FALSE(p.B(name).enabled) << name;
  // One part scaled on one axis is enough to enable the button for the whole page.
  t.b->scaleY = 0.5;
  p.Show();
  EXPECT_TRUE(p.B("ApplyMagBtn").enabled);

  // An empty page: "ﾍﾟｰｼﾞを部品に変換" only with ink or a background picture.
  t.board->SetPagePos(2);
  // The flags say that a layer is empty, so true, true is the blank page and disables the
  // conversion. If either flag is false, there is something to turn into a part.
  const struct {
    bool front, background, enabled;
  } cases[] = {{true, true, false}, {false, true, true}, {true, false, true}};
  for (const auto& c : cases) {
    p.situation.frontEmpty = c.front;
    p.situation.backgroundEmpty = c.background;
    p.Show();
    EXPECT_EQ(p.B("PutObjBtn").enabled, c.enabled) << c.front << c.background;
    // Ink or a background does not help here: without parts there is nothing to draw or to fix.
    EXPECT_FALSE(p.B("DrawFrontAndDeleteBtn").enabled);
    EXPECT_FALSE(p.B("DragMoveBtn").enabled);
  }
}

// PlacementOffset depends on the focused button, the caller type and the panel mode. The expected
// values hold for the arguments 300 and 240; a changed button position in the layout changes them
// too.
TEST(PartPanelEditLayoutTest, PlacementPutsThePointerOnTheFocusedButton) {
  Parteditboard t;
  Panel p(t, kObjEditMode);
  p.model.EditTarget = t.a;
  p.Show();
  EXPECT_EQ(p.model.PlacementOffset(300, 240), (platform::Point{100, 70}));
  p.model.CallerType = 2;
  EXPECT_EQ(p.model.PlacementOffset(300, 240), (platform::Point{100, 0}));
  // Type 3 lies 14 closer on both axes than the first result: 100 - 14 = 86 and 70 - 14 = 56.
  p.model.CallerType = 3;
  EXPECT_EQ(p.model.PlacementOffset(300, 240), (platform::Point{86, 56}));
  p.model.CallerType = 1;
  // Caller type 1 also moves the focus to the editor button, and that happens in Show. The two
  // types before it are read without a new layout.
  p.Show();
  EXPECT_EQ(p.model.Focused, "EditTextOrSoundBtn");
  EXPECT_EQ(p.model.PlacementOffset(300, 240), (platform::Point{100, -50}));
  // The mode is switched without laying out again, so the offset is taken from PanelMode at the
  // time of the call.
  p.model.PanelMode = kDropObjMode;
  EXPECT_EQ(p.model.PlacementOffset(300, 240), (platform::Point{75, 20}));
  p.model.PanelMode = kRecEndMode;
  EXPECT_EQ(p.model.PlacementOffset(300, 240), (platform::Point{0, 0}));
}

// The editor button does not return a code. It leaves PanelResult at -1 and names the part in one
// of two fields: KindEditPart for sound and recording, TextEditPart for text. The other field must
// stay null, so that the caller opens exactly one editor. Ordinary buttons close with their tag as
// the result.
TEST(PartPanelEditClickTest, TheEditorButtonNamesTheEditorAndCodesCloseWithTheirTag) {
  const std::pair<uint8_t, bool> kinds[] = {{kindSound, true}, {kindRecording, true}, {kindText, false}};
  for (const auto& [kind, kindEditor] : kinds) {
    Parteditboard t;
    t.a->kind = kind;
    Panel p(t, kObjEditMode);
    p.model.EditTarget = t.a;
    p.Show();
    EXPECT_EQ(p.model.Click("EditTextOrSoundBtn"), TKRExePanel3::ClickAnswer::HideAndClose);
    EXPECT_EQ(p.model.PanelResult, -1);
    EXPECT_EQ(p.model.KindEditPart, kindEditor ? t.a : nullptr);
    EXPECT_EQ(p.model.TextEditPart, kindEditor ? nullptr : t.a);
  }
  Parteditboard t;
  Panel p(t, kObjEditMode);
  p.model.EditTarget = t.a;
  p.Show();
  EXPECT_EQ(p.model.Click("DupBtn"), TKRExePanel3::ClickAnswer::Close);
  EXPECT_EQ(p.model.PanelResult, 10);
  EXPECT_EQ(p.model.Click("CloseBtn"), TKRExePanel3::ClickAnswer::Close);
  // The cancel button has tag 0 in the layout but answers -1, which keeps cancelling apart from a
  // real code 0.
  EXPECT_EQ(p.model.PanelResult, -1);
}

// ---- drop panel ----

struct DropFixture {
  // The order of the members matters: the panel is built from the board and destroyed before it
  // and before the outside part. That part is a root of its own and does not belong to the board.
  Parteditboard t;
  std::unique_ptr<TObj> outside = TObj::CreateRoot("Photo", kindPicture);
  Panel p{t, kDropObjMode};
  // Sets both ends of the drop before laying out. A null source stands for the board itself.
  void Show(TObj* source, TObj* dest) {
    p.model.DropSource = source;
    p.model.DropDest = dest;
    p.Show();
  }
};

// Expected state of one drop button. The defaults describe the usual visible and enabled button,
// so a row names only deviations. For a hidden button the caption and code are placeholders and
// are not compared.
struct DropRow {
  const char* button;
  const char* caption;
  int32_t code;
  bool visible = true;
  bool enabled = true;
};

// Visibility is checked first, and a button expected to be hidden is not examined further.
void ExpectRows(Panel& p, const std::vector<DropRow>& rows) {
  for (const DropRow& row : rows) {
    SCOPED_TRACE(row.button);
    const PanelButton& b = p.B(row.button);
    EXPECT_EQ(b.visible, row.visible);
    if (!row.visible) continue;
    EXPECT_EQ(b.caption, row.caption);
    EXPECT_EQ(b.tag, row.code);
    EXPECT_EQ(b.enabled, row.enabled);
  }
}

// The widest set of choices: add as a part, open in a new window, add as a page, set as the
// background or replace the picture. Hidden rows are listed as well, to show that the extras for
// existing parts do not appear for a picture from outside.
TEST(PartPanelDropLayoutTest, APictureFromOutsideOntoTheEmptyBoard) {
  DropFixture f;
  f.Show(f.outside.get(), f.t.board.get());
  ExpectRows(f.p, {{"DragBitBtnNew", "部品として追加", 0},
                   {"DragBitBtnObj", "新しいウィンドウを開く", 130},
                   {"DragBitBtnImg", "ページとして追加", 115},
                   {"PutObjBtn4", "背景に設定", 122},
                   {"AddObjToNewPagetBtn", "画像を置換え", 109},
                   {"SrcImgBitBtn", "次ページに追加", 132},
                   {"AddTPagerBtn", "", 0, false},
                   {"MoveToFrontBtn", "", 0, false},
                   {"ObjEditBtn", "", 0, false},
                   {"DrawAndDelBtn", "", 0, false},
                   {"AddPageSmallBtn", "", 0, false},
                   {"BackColorToTrColorCBox", "背景色を透明", 0},
                   {"AdjustBrightCBox", "外側を透明", 0}});
  EXPECT_EQ(f.p.model.Caption, "Photo");
  EXPECT_FALSE(f.p.model.MouseCheck) << "a drop from outside does not close on leaving";
  EXPECT_EQ(f.p.B("DropObjCanclelBtn").glyph, "RecEndCloseBtn");
  EXPECT_EQ(f.p.model.Focused, "DragBitBtnNew");
  // The destination becomes the target of the edit actions.
  EXPECT_EQ(f.p.model.EditTarget, f.t.board.get());
  // While the window's own part waits for its place, the drop opens in no new window.
  f.p.model.OwnPartPending = true;
  f.Show(f.outside.get(), f.t.board.get());
  EXPECT_FALSE(f.p.B("DragBitBtnObj").enabled);
  EXPECT_TRUE(f.p.B("DragBitBtnNew").enabled);
  f.p.model.OwnPartPending = false;
  // A borderless run-only board offers neither adding nor the new window.
  f.p.situation.runOnlyBorderless = true;
  f.Show(f.outside.get(), f.t.board.get());
  EXPECT_FALSE(f.p.B("DragBitBtnNew").enabled);
  EXPECT_FALSE(f.p.B("DragBitBtnObj").enabled);
  // With the first button disabled, the focus moves to the next one that can be pressed.
  EXPECT_EQ(f.p.model.Focused, "DragBitBtnImg");
}

// Source and destination are the same part, so the buttons mean adding it as its own child,
// duplicating it or adding a page to it.
TEST(PartPanelDropLayoutTest, AnExistingPartOntoItself) {
  DropFixture f;
  f.Show(f.t.a, f.t.a);
  ExpectRows(f.p, {{"DragBitBtnNew", "子部品として追加", 0},
                   {"DragBitBtnObj", "部品を複写", 0},
                   {"DragBitBtnImg", "ページ追加 (ｸﾘｯｸ有)", 125},
                   {"AddObjToNewPagetBtn", "画像を置換え", 109},
                   {"PutObjBtn4", "", 0, false},
                   {"AddPageSmallBtn", "", 0, false},
                   {"BackColorToTrColorCBox", "背景色を透明", 0}});
  // The numbers in brackets are the shown page, counted from 0, and the page count: a part with a
  // single page gives 0/1.
  EXPECT_EQ(f.p.model.Caption, "A (0/1)->(同じ部品)");
  EXPECT_TRUE(f.p.model.MouseCheck);
  EXPECT_EQ(f.p.B("DropObjCanclelBtn").glyph, "CloseBtn");
}

// The drop panel doubles as a small edit panel when a part already on the board is dropped on it.
// The first half has a part that lies under another, the second a topmost part that is hidden and
// fixed.
TEST(PartPanelDropLayoutTest, AnExistingPartOntoTheBoardShowsItsExtras) {
  DropFixture f;
  f.Show(f.t.a, f.t.board.get());  // A lies under B
  ExpectRows(f.p, {{"MoveToFrontBtn", "前へ", 113},
                   {"ColorEditBtn3", "色", 15},
                   {"DragMoveBtn3", "情報", 16},
                   {"ObjEditBtn", "編集", 121},
                   {"PutObjBtn4", "ｺﾈｸﾀ", 26},
                   {"DrawAndDelBtn", "描画", 102},
                   {"PutChildObjBtn", "透明", 36},
                   {"AnimEditBitBtn", "動き", 136},
                   {"AddObjToNewPagetBtn", "", 0, false},
                   {"AddPageSmallBtn", "同じページ", 117},
                   {"BackColorToTrColorCBox", "", 0, false},
                   {"DragBitBtnObj", "編集ウィンドウを開く", 133},
                   {"DragBitBtnImg", "隠すページ追加", 112},
                   {"AddTPagerBtn", "透明", 135}});
  EXPECT_EQ(f.p.model.Caption, "A");
  // B on top: nothing covers it; hidden, fixed (drawn into the background).
  f.t.b->hidden = true;
  // A fixed part is drawn into the background, code 103, while the movable one above was drawn in
  // front with code 102. The caption is the same for both, which is why the hint is checked as
  // well.
  f.t.b->anim.dragFlags = 0;
  f.Show(f.t.b, f.t.board.get());
  ExpectRows(f.p, {{"MoveToFrontBtn", "前へ", 113, true, false},
                   {"PutChildObjBtn", "表示", 36},
                   {"DrawAndDelBtn", "描画", 103}});
  EXPECT_EQ(FirstLine(f.p.B("DrawAndDelBtn").hint), "背景に描画して削除");
}

// Three buttons depend on the source: its kind chooses the editor, its page count chooses between
// adding a hidden page and deleting one, and the third button changes with the page count and the
// mouse mode.
TEST(PartPanelDropLayoutTest, ASourceAlreadyOnTheDestination) {
  DropFixture f;
  const struct {
    uint8_t kind;
    int32_t pages;
    int32_t mouseMode;
    const char* obj;
    int32_t objCode;
    const char* img;
    int32_t imgCode;
    const char* pager;
    int32_t pagerCode;
  } cases[] = {
      {kindText, 1, 0, "テキスト編集", 123, "隠すページ追加", 112, "透明", 135},
      {kindSound, 2, 0, "サウンド編集", 123, "ﾍﾟｰｼﾞ削除", 101, "押しﾎﾞﾀﾝ", 137},
      {kindRecording, 2, 2, "記録編集", 123, "ﾍﾟｰｼﾞ削除", 101, "ｸﾘｯｸ操作", 138},
      {kindShape, 2, 0, "編集ウィンドウを開く", 133, "ﾍﾟｰｼﾞ削除", 101, "押しﾎﾞﾀﾝ", 137},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obj);
    f.t.a->kind = c.kind;
    while (f.t.a->PageCount() < c.pages) f.t.a->InsertPage(f.t.a->PageCount(), "", -1);
    // Written for each row, because the click mode of the recording row would otherwise carry over
    // to the shape.
    f.t.a->anim.mouseModes = static_cast<uint8_t>(c.mouseMode);
    f.Show(f.t.a, f.t.board.get());
    ExpectRows(f.p, {{"DragBitBtnObj", c.obj, c.objCode},
                     {"DragBitBtnImg", c.img, c.imgCode},
                     {"AddTPagerBtn", c.pager, c.pagerCode}});
    EXPECT_EQ(f.p.B("DragBitBtnObj").hint, c.obj);
  }
  TObj* table = TObj::CreateChild(*f.t.board, "T", kindShape, 0);
  table->kind = kindTable;
  f.Show(table, f.t.board.get());
  // For a table the page button reads as settings, yet its tag is still 101, the code for deleting
  // a page in the rows above. Click has to intercept it.
  ExpectRows(f.p, {{"DragBitBtnObj", "表グラフ編集", 123}, {"DragBitBtnImg", "表の設定", 101}});
}

// Covers the remaining pairs of source and destination, with the caption naming both ends: an
// outside picture onto a part, the board onto itself, the board onto a part, and one part onto
// another.
TEST(PartPanelDropLayoutTest, ANewSourceOntoAPartAndTheBoardOntoItself) {
  DropFixture f;
  f.Show(f.outside.get(), f.t.a);
  ExpectRows(f.p, {{"DragBitBtnNew", "子部品として追加", 0},
                   {"DragBitBtnObj", "部品を置換え", 106},
                   {"DragBitBtnImg", "ページ追加 (ｸﾘｯｸ有)", 125},
                   {"PutObjBtn4", "", 0, false},
                   {"AddObjToNewPagetBtn", "画像を置換え", 109},
                   {"BackColorToTrColorCBox", "背景色を透明", 0}});
  EXPECT_EQ(f.p.model.Caption, "Photo->A");

  f.Show(nullptr, f.t.board.get());
  ExpectRows(f.p, {{"DragBitBtnObj", "ページを部品に変換", 110},
                   {"DragBitBtnImg", "新しいページを追加", 129},
                   {"PutObjBtn4", "", 0, false},
                   {"AddObjToNewPagetBtn", "", 0, false},
                   {"MoveToFrontBtn", "", 0, false},
                   {"AddPageSmallBtn", "", 0, false},
                   {"BackColorToTrColorCBox", "", 0, false}});
  // Page 0 of the board's three pages is shown.
  EXPECT_EQ(f.p.model.Caption, "ボード (0/3)");
  // An empty page without ink and background cannot become a part.
  f.t.board->SetPagePos(2);
  f.Show(nullptr, f.t.board.get());
  EXPECT_FALSE(f.p.B("DragBitBtnObj").enabled);
  // Ink alone is enough to make the otherwise empty page convertible; the background flag is left
  // untouched.
  f.p.situation.frontEmpty = false;
  f.Show(nullptr, f.t.board.get());
  EXPECT_TRUE(f.p.B("DragBitBtnObj").enabled);
  // The board onto a part.
  f.Show(nullptr, f.t.a);
  EXPECT_EQ(f.p.model.Caption, "ボード->A");
  // A part of this board onto another.
  f.Show(f.t.a, f.t.b);
  EXPECT_EQ(f.p.model.Caption, "A->B");
}

// The tag in the layout is not always the final result. Adding as a page turns 115 into 120 for a
// source with several pages, and 125 into 126 when dropped on a part. An execution part with three
// pages keeps 115. Adding to a part has tag 0 but returns 128, while on the board the 0 remains.
TEST(PartPanelDropClickTest, CodesConvertForSeveralPagesAndChildren) {
  DropFixture f;
  const struct {
    int32_t sourcePages;
    uint8_t kind;
    bool ontoPart;
    const char* button;
    int32_t result;
  } cases[] = {
      {1, kindShape, false, "DragBitBtnImg", 115},     {3, kindShape, false, "DragBitBtnImg", 120},
      {3, kindExecution, false, "DragBitBtnImg", 115}, {1, kindShape, true, "DragBitBtnImg", 125},
      {3, kindShape, true, "DragBitBtnImg", 126},      {1, kindShape, false, "DragBitBtnNew", 0},
      {1, kindShape, true, "DragBitBtnNew", 128},      {1, kindShape, false, "DropObjCanclelBtn", -1},
      {1, kindShape, false, "PutObjBtn4", 122},
  };
  for (const auto& c : cases) {
    // The source is destroyed at the end of each pass, so the next one has to be handed over
    // through Show before the model is used again.
    auto source = TObj::CreateRoot("Photo", c.kind);
    while (source->PageCount() < c.sourcePages) source->InsertPage(source->PageCount(), "", -1);
    f.Show(source.get(), c.ontoPart ? f.t.a : f.t.board.get());
    EXPECT_EQ(f.p.model.Click(c.button), TKRExePanel3::ClickAnswer::Close);
    EXPECT_EQ(f.p.model.PanelResult, c.result) << c.button << " pages " << c.sourcePages;
  }
}

// Adding continuously posts a message for each click and keeps the panel open. The button then
// carries the number of the next part: after the first click it reads 2, after the third 4.
// PanelResult stays -1 because no closing choice has been made.
TEST(PartPanelDropClickTest, ContinuousAddingNumbersTheButtonAndStaysOpen) {
  for (const bool ontoPart : {false, true}) {
    DropFixture f;
    f.Show(f.outside.get(), ontoPart ? f.t.a : f.t.board.get());
    // Cleared after the layout, so the log comparison counts only what the clicks post.
    f.t.log.clear();
    for (const int n : {2, 3, 4}) {
      EXPECT_EQ(f.p.model.Click("AddObjBtn"), TKRExePanel3::ClickAnswer::StayOpen);
      EXPECT_EQ(f.p.B("DragBitBtnNew").caption,
                std::string(ontoPart ? "子部品を追加 (" : "部品を追加 (") + std::to_string(n) + ")");
      EXPECT_EQ(f.p.model.PanelResult, -1);
    }
    // The drop from outside began with MouseCheck off; adding a part switches it on.
    EXPECT_TRUE(f.p.model.MouseCheck) << "the close button takes the from-this-board look";
    EXPECT_EQ(f.p.B("DropObjCanclelBtn").glyph, "CloseBtn");
    // The destination decides the message: 49 names the part that receives the child, while 1 for
    // the board names no destination.
    const std::string post = ontoPart ? "post 49 Photo data 0 A" : "post 1 Photo 0";
    EXPECT_EQ(f.t.log, (EditLog{post, post, post}));
  }
}

// With the board as its own source, the button adds a page directly and advances the number on the
// add button. With a part as the source, it posts message 72 with that part and the destination.
// In both cases the panel stays open.
TEST(PartPanelDropClickTest, NextPageAddsAPageOrPostsTheCapture) {
  {
    DropFixture f;
    f.Show(nullptr, f.t.board.get());
    f.t.log.clear();
    EXPECT_EQ(f.p.model.Click("SrcImgBitBtn"), TKRExePanel3::ClickAnswer::StayOpen);
    EXPECT_EQ(f.t.log, (EditLog{"add page none 110"}));
    EXPECT_EQ(f.p.B("DragBitBtnNew").caption, "部品を追加 (2)");
  }
  const struct {
    bool fromBoard;
    bool ontoPart;
    const char* logged;
  } cases[] = {{false, false, "post 72 Photo data 0 Board"},
               {false, true, "post 72 Photo data 0 A"},
               {true, false, "post 72 A data 0 Board"}};  // from this board: its parent
  for (const auto& c : cases) {
    DropFixture f;
    f.Show(c.fromBoard ? f.t.a : f.outside.get(), c.ontoPart ? f.t.a : f.t.board.get());
    f.t.log.clear();
    EXPECT_EQ(f.p.model.Click("SrcImgBitBtn"), TKRExePanel3::ClickAnswer::StayOpen);
    EXPECT_EQ(f.t.log, (EditLog{c.logged}));
    EXPECT_EQ(f.p.model.PanelResult, -1);
  }
}

// The button carries tag 101, which deletes a page for other kinds. For a table, Click must answer
// TableSettings and leave -1 as the result, otherwise the caller would carry out the deletion.
TEST(PartPanelDropClickTest, TableSettingsNeverDeleteAPage) {
  DropFixture f;
  TObj* table = TObj::CreateChild(*f.t.board, "T", kindShape, 0);
  table->kind = kindTable;
  f.Show(table, f.t.board.get());
  EXPECT_EQ(f.p.model.Click("DragBitBtnImg"), TKRExePanel3::ClickAnswer::TableSettings);
  EXPECT_EQ(f.p.model.PanelResult, -1);
}

// ---- recording end ----

TEST(PartPanelRecEndTest, CodesAndTheSelfRunningBoard) {
  const std::pair<const char*, int32_t> rows[] = {{"RecEndPlayBtn", 0},
                                                  {"SaveAVIBtn", 1},
                                                  {"RecEdnFolderBtn", 2},
                                                  {"SaveImageBtn", 3},
                                                  {"RecEndClickAndKeepRecObjBtn", 4},
                                                  {"RecEndRecObjBtn", 5},
                                                  {"RecEndClickRecObjBtn", 6},
                                                  {"RecEndRepRecAndPauseObjBtn", 7},
                                                  {"RecEndClickRepRecObjBtn", 8},
                                                  {"RecEndCloseBtn", -1}};
  for (const bool self : {false, true}) {
    Parteditboard t;
    Panel p(t, kRecEndMode);
    p.situation.selfRunningEditable = self;
    p.Show();
    EXPECT_EQ(p.model.Focused, self ? "SaveImageBtn" : "RecEndPlayBtn");
    for (const char* name : {"RecEdnFolderBtn", "RecEndPlayBtn", "SaveAVIBtn"})
      EXPECT_EQ(p.B(name).enabled, !self);
    for (const auto& [name, code] : rows) {
      // Laid out again before each click, so that one button's result does not serve as the
      // starting state of the next. In the self-running pass this also clicks disabled buttons:
      // Click returns their codes without looking at enabled.
      p.Show();
      EXPECT_EQ(p.model.Click(name), TKRExePanel3::ClickAnswer::Close);
      EXPECT_EQ(p.model.PanelResult, code) << name;
    }
    EXPECT_EQ(p.B("RecEdnFolderBtn").caption, "保存");
    EXPECT_EQ(p.B("RecEndCloseBtn").caption, "ｷｬﾝｾﾙ(保存しない)");
  }
}

// A set bit switches the feature off, so zeroed settings mean that all four are on. In the
// operation flags, bit 9 is the height limit, bit 11 the end panel and bit 13 the movie format;
// bit 3 of the second option word is the folder per day. The last row sets them together: 0x2000 +
// 0x800 + 0x200 = 0x2A00.
TEST(PartPanelRecEndTest, TheBoxesReadTheInvertedBits) {
  const struct {
    int32_t operation, option2;
    bool limit, panel, wmv, dated;
  } cases[] = {{0, 0, true, true, true, true},        {1 << 9, 0, false, true, true, true},
               {1 << 11, 0, true, false, true, true}, {1 << 13, 0, true, true, false, true},
               {0, 1 << 3, true, true, true, false},  {0x2A00, 0x8, false, false, false, false}};
  Parteditboard t;
  for (const auto& c : cases) {
    t.engine.Settings.OperationFlags = c.operation;
    t.engine.Settings.OptionWord2 = c.option2;
    const RecordingSessionSettings s = t.engine.SessionSettings();
    EXPECT_EQ(s.limitMovieHeight, c.limit);
    EXPECT_EQ(s.showEndPanel, c.panel);
    EXPECT_EQ(s.movieAsWmv, c.wmv);
    EXPECT_EQ(s.folderPerDay, c.dated);
  }
}

// ---- new board ----

TEST(PartPanelNewBoardTest, SizeListOnFakedMonitors) {
  // The first rectangle is the whole monitor, the second its work area. Sizes come from the first,
  // hence 1080 and not 1040. Width is right minus left, so a monitor at negative coordinates works
  // as well: 0 - (-800) = 800.
  const std::vector<platform::MonitorInfo> monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                                       {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}},
                                                       {{-800, 0, 0, 600}, {-800, 0, 0, 600}}};
  const SizeList list = FillSizeList(monitors, 1000, 500);
  ASSERT_EQ(list.items.size(), 19u);
  EXPECT_EQ(list.items[0], "1920x1080 (全画面)");
  EXPECT_EQ(list.items[1], "1280x1024 (全画面2)");
  EXPECT_EQ(list.items[2], "800x600 (全画面3)");
  EXPECT_EQ(list.items[3], "320x240");
  EXPECT_EQ(list.items[17], "1050x1485 (縦用紙)");
  EXPECT_EQ(list.items[18], "1000x500 (ｶｽﾀﾑ設定)") << "the last fixed size gives way to the board size";
  EXPECT_EQ(list.selected, 18);
  // A board size equal to a monitor's selects that entry instead of the custom one.
  EXPECT_EQ(FillSizeList(monitors, 800, 600).selected, 2);
  // Without monitors the fixed sizes move up to the front.
  EXPECT_EQ(FillSizeList({}, 640, 480).items.front(), "320x240");
}

// Reads a number on each side of the x and ignores blanks before it and text behind it. A side
// without digits gives 0, a text without an x uses its number for both sides, and a number that is
// too large stops at INT32_MAX. Negative values pass through; turning them down is left to the
// code that makes the board.
TEST(PartPanelNewBoardTest, SizeParse) {
  const struct {
    const char* text;
    int32_t width, height;
  } cases[] = {{"1920x1080 (全画面)", 1920, 1080},
               {"1000x500 (ｶｽﾀﾑ設定)", 1000, 500},
               {"  640x 480", 640, 480},
               {"abc", 0, 0},
               {"x300", 0, 300},
               {"800", 800, 800},
               {"-5x7", -5, 7},
               {"99999999999x2", INT32_MAX, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(ParseBoardSize(c.text), (std::pair<int32_t, int32_t>{c.width, c.height})) << c.text;
}

// An empty list means that no process is to be started, which is the answer when a side is below
// 1. Larger sides are cut to 8192: 9000 and 8193 both become 8192.
TEST(PartPanelNewBoardTest, ArgumentsOfTheNewProcess) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(NewBoardArguments(1000, 500, "KR"), (Args{"*****", "1000", "500", "KR"}));
  EXPECT_EQ(NewBoardArguments(0, 500, "KR"), Args{});
  EXPECT_EQ(NewBoardArguments(10, -1, "KR"), Args{});
  EXPECT_EQ(NewBoardArguments(9000, 8193, "KR"), (Args{"*****", "8192", "8192", "KR"}));
  // Slashes, the asterisk, quotes and control characters are dropped, while the blank stays. The
  // blank also ends the hex escape in the literal; without it the f would be read as a further hex
  // digit.
  EXPECT_EQ(NewBoardArguments(1, 1, "a/b\\c*\"d'e\x01 f"), (Args{"*****", "1", "1", "abcde f"}));
  // When no character of the name is left, the default name takes its place.
  EXPECT_EQ(NewBoardArguments(1, 1, "/*\""), (Args{"*****", "1", "1", "KR"}));
  EXPECT_EQ(NewBoardArguments(1, 1, std::string(150, 'n'))[3], std::string(100, 'n'));
  std::string wide;
  for (int i = 0; i < 120; ++i) wide += "板";
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "板";
  // In UTF-8 this character takes three bytes, so cutting at 100 bytes would keep 33 characters
  // and split the next one.
  EXPECT_EQ(NewBoardArguments(1, 1, wide)[3], hundred) << "characters, not bytes";
}

// Takes the new board over by moving it out of the caller's pointer, which is null afterwards. The
// test can then examine the part that would have been shown.
class NewBoardShell final : public NullShellServices {
 public:
  void SwitchDocument(std::unique_ptr<TObj>& part) override { switched = std::move(part); }
  std::unique_ptr<TObj> switched;
};

// Follows OK through both of its outcomes: queueing a new program start, or replacing the shown
// board when the clear-all box is ticked. In between, the custom size entry is edited through the
// size dialog, and the replacement then uses that size.
TEST(PartPanelNewBoardTest, OkQueuesTheProgramOrReplacesTheBoard) {
  Parteditboard t;
  t.engine.Settings.NewBoardName = "My \"board\"";
  Panel p(t, kNewKRMode);
  p.model.LayoutNewKR(FillSizeList({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}}, 1000, 500));
  EXPECT_EQ(p.model.Caption, "新規 - 新しいボードを作成");
  // The panel starts on the first entry, the full screen, even though the custom entry holds the
  // board's own size.
  EXPECT_EQ(p.model.SizeIndex, 0);
  TFileM files;
  // The click queues its command in the installed TFileM, so a local one is installed for the
  // click alone. The previous one is put back before the first ASSERT, which could leave the test
  // early with the local object still installed.
  TFileM* const previous = InstallFileM(&files);
  p.model.ChangeNewKROKBtnClick();
  InstallFileM(previous);
  ASSERT_EQ(files.commandQueue().size(), 2u);
  EXPECT_EQ(files.commandQueue()[0], ProgramPath());
  // The queue holds the program and then one string with all its arguments. It is split again
  // before comparing, so the test does not depend on how the name with a blank is quoted.
  EXPECT_EQ(platform::SplitArguments(files.commandQueue()[1]),
            (std::vector<std::string>{"*****", "1920", "1080", "My board"}));

  // The custom entry: a cancelled size dialog keeps the list; a confirmed one makes the entry.
  t.log.clear();
  // With one monitor the custom entry has index 16. No size answer has been set yet, so the dialog
  // counts as cancelled and the selection stays at 0.
  p.model.KRSizeCBoxSelect(16);
  EXPECT_EQ(t.log, (EditLog{"size dialog Board mode 2"}));
  EXPECT_EQ(p.model.Sizes.items[16], "1000x500 (ｶｽﾀﾑ設定)");
  EXPECT_EQ(p.model.SizeIndex, 0);
  // Only the differences of the edges count: 500 - (-500) = 1000 and 250 - (-250) = 500, which
  // gives the same text as before.
  t.dialogs.sizeAnswer = TRect{-500, -250, 500, 250};
  p.model.KRSizeCBoxSelect(16);
  EXPECT_EQ(p.model.Sizes.items[16], "1000x500 (ｶｽﾀﾑ設定)");
  t.dialogs.sizeAnswer = TRect{0, 0, 1200, 700};
  p.model.KRSizeCBoxSelect(16);
  EXPECT_EQ(p.model.Sizes.items[16], "1200x700 (ｶｽﾀﾑ設定)");
  EXPECT_EQ(p.model.SizeIndex, 16);

  // Clear-all replaces the shown board.
  NewBoardShell shell;
  // The shell receives the replacement until the end of the test. It is declared before the slot,
  // so the slot is released while the shell still exists.
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  p.model.Button("ClearAllPageCBox").checked = true;
  p.model.ChangeNewKROKBtnClick();
  ASSERT_NE(shell.switched, nullptr);
  EXPECT_EQ(shell.switched->kind, kindPicture);
  EXPECT_EQ(shell.switched->name, "Myboard") << "a part name keeps no blanks";
  EXPECT_EQ(shell.switched->width, 1200);
  EXPECT_EQ(shell.switched->height, 700);
  // The settings must follow the size of the new board.
  EXPECT_EQ(t.engine.Settings.BoardWidth, 1200);
  EXPECT_EQ(t.engine.Settings.BoardHeight, 700);

  // A side below 1 makes no board.
  shell.switched.reset();
  t.dialogs.sizeAnswer = TRect{0, 0, 0, 700};
  p.model.KRSizeCBoxSelect(16);
  p.model.ChangeNewKROKBtnClick();
  EXPECT_EQ(shell.switched, nullptr);
}

}  // namespace
}  // namespace quillory::krexepanel3_test
