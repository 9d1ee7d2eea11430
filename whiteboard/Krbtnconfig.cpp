/*
 * Turns a toolbar button's number into its picture, its caption and its command, and keeps the
 * working state of the form where the bar is arranged. One constant table, indexed by button id,
 * feeds both drawing and execution, and names from outside are first looked up in it to get an id.
 * A command prepares the part-edit panel if its id needs that, is dispatched by its group, and
 * then hands on the window or page mode it left behind in the engine. The form copies the engine's
 * settings when its start timer fires, edits the copies, and writes them back on OK. Its button
 * list must be filled before its slot list, which borrows the captions.
 */
#include "whiteboard/Krbtnconfig.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "platform/Textengine.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Glyphs.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel3.h"

namespace quillory {
namespace {

constexpr uint8_t kLastButton = kLastButtonId;
constexpr int16_t kNoIcon = -1;

// What a button runs: a tool switch, the click of its control on the board command dialog or the new and
// add dialog, a part-edit action or a clear command numbered by the button, or a command of its own.
enum class Command : uint8_t { Own, Tool, BoardDialog, WindowMode, NewForm, PartAction, Clear };

// One button id: its key name (none for undo and redo), its caption, the picture of its face (a built-in
// icon, a `TKRExeDM::DrawIcon` code, or the glyph of its control; id 12 has neither and gets the
// page-number picture) and its command with the number that goes with it.
struct ButtonWord {
  // Compared without regard to ASCII case; a null key keeps the button out of the name lookup.
  const char* key;
  const char* caption;
  // `kNoIcon` sends the face drawing to `control`, and to the page-number picture when that is
  // null too.
  int16_t icon;
  // Serves twice: it picks the glyph for the face, and for the dialog commands it is also the name
  // of the control to click.
  const char* control;
  Command command;
  // Read for `PartAction` and `Clear`; the other commands leave it 0.
  int8_t number;
};

// A row's position is its button id: "pen0" is row 6 and "pageno" row 12. Saved bars, the cases in
// `OwnCommand` and the id ranges below rely on these positions, so a row put in the middle would
// shift the meaning of those after it.
constexpr std::array<ButtonWord, kLastButton + 1> kButtons = {{
    {"rec", "記録ボタン", 102, nullptr, Command::Own, 0},
    {"dialog", "ダイアログボタン", 0, nullptr, Command::Own, 0},
    {"lupe", "虫眼鏡ボタン", 1, nullptr, Command::Tool, 0},
    {"cutter", "はさみボタン", 103, nullptr, Command::Tool, 0},
    {"pointer", "矢印ボタン", 2, nullptr, Command::Tool, 0},
    {"eraser", "消しゴムボタン", 3, nullptr, Command::Tool, 0},
    {"pen0", "ペン 0 ボタン", 5, nullptr, Command::Tool, 0},
    {"pen1", "ペン 1 ボタン", 5, nullptr, Command::Tool, 0},
    {"pen2", "ペン 2 ボタン", 5, nullptr, Command::Tool, 0},
    {"pen3", "ペン 3 ボタン", 5, nullptr, Command::Tool, 0},
    {"pen4", "ペン 4 ボタン", 5, nullptr, Command::Tool, 0},
    {"pageup", "前ページボタン", 7, nullptr, Command::Own, 0},
    {"pageno", "ページ番号ボタン", kNoIcon, nullptr, Command::Own, 0},
    {"pagedown", "次ページボタン", 8, nullptr, Command::Own, 0},
    {"new", "新規・追加ダイアログ", kNoIcon, "NewBtn", Command::BoardDialog, 0},
    {"save", "上書き保存", kNoIcon, "SaveBtn", Command::BoardDialog, 0},
    {"saveas", "別名保存", kNoIcon, "SaveAsBtn", Command::BoardDialog, 0},
    {"exit", "終了", kNoIcon, "ExitBtn", Command::BoardDialog, 0},
    {"folder", "フォルダ", kNoIcon, "OpenBtn", Command::BoardDialog, 0},
    {"mail", "送る", kNoIcon, "MailBitBtn", Command::BoardDialog, 0},
    {"printer", "印刷", kNoIcon, "PrintBtn", Command::BoardDialog, 0},
    {"config", "設定", kNoIcon, "ConfigBtn", Command::BoardDialog, 0},
    {"pagemode_kr", "白板背景", kNoIcon, "PageBackKRBtn", Command::WindowMode, 0},
    {"pagemode_pc", "透明背景", kNoIcon, "PageBackPCBtn", Command::WindowMode, 0},
    {"pagemode_file", "ファイル", kNoIcon, "PageBackFileBtn", Command::WindowMode, 0},
    {"pagemode_camera", "カメラ", kNoIcon, "PageBackCameraBtn", Command::WindowMode, 0},
    {"normaldisp", "通常表示", kNoIcon, "NormalWindowBtn", Command::WindowMode, 0},
    {"topmostdisp", "前面", kNoIcon, "TopMostWindowBtn", Command::WindowMode, 0},
    {"fulldisp", "全画面表示", kNoIcon, "FullScreenBtn", Command::WindowMode, 0},
    {"grid", "グリッド表示", kNoIcon, "GridDispBtn", Command::Own, 0},
    {"hint", "ヒント表示", kNoIcon, "HintDispBtn", Command::BoardDialog, 0},
    {"newboard", "新しいボード", kNoIcon, "NewKRBitBtn", Command::NewForm, 0},
    {"newfile", "ファイル読込", kNoIcon, "OpenKRBitBtn", Command::NewForm, 0},
    {"paste", "貼り付け", kNoIcon, "AddObjFromCBBtn", Command::NewForm, 0},
    {"newcapture", "画面キャプチャー", kNoIcon, "AddRecImgBtn", Command::NewForm, 0},
    {"newtext", "テキスト部品作成", kNoIcon, "AddTextBitBtn", Command::NewForm, 0},
    {"newsound", "サウンド部品作成", kNoIcon, "AddSoundObjBtn", Command::NewForm, 0},
    {"newtable", "表グラフ部品作成", kNoIcon, "AddTableObjBtn", Command::NewForm, 0},
    {"newrec", "記録部品作成", kNoIcon, "AddRecObjBtn", Command::NewForm, 0},
    {"newcamera", "カメラ画像の取り込み", kNoIcon, "PageBackCameraBtn", Command::Own, 0},
    {"cutdrawdata", "描画を部品に変換", kNoIcon, "DrawToObjBtn", Command::Own, 0},
    {"cutimagedata", "背景を部品に変換", kNoIcon, "BkToObjBtn", Command::Own, 0},
    {"cutpagedata", "ページを部品に変換", kNoIcon, "PageToObjBtn", Command::Own, 0},
    {"delete", "部品を削除", kNoIcon, "DeleteBtn", Command::Own, 0},
    {"drawtofront", "前面に描画して削除", kNoIcon, "DrawFrontAndDeleteBtn", Command::PartAction, 8},
    {"drawtoback", "背景に描画して削除", kNoIcon, "DrawBackAndDeleteBtn", Command::PartAction, 9},
    {"copy", "部品を複写", kNoIcon, "DupBtn", Command::PartAction, 10},
    {"put", "部品を配置", kNoIcon, "PutObjBtn", Command::PartAction, 11},
    {"draw", "子部品を描画", kNoIcon, "DrawObjToObjBtn", Command::PartAction, 9},
    {"copytonextpage", "次ページに複写", kNoIcon, "DupToNextPageBtn", Command::PartAction, 12},
    {"deletefromallpage", "全ページから削除", kNoIcon, "DeleteFromAllPageBtn", Command::PartAction, 13},
    {"copytoallpage", "全ページに複写", kNoIcon, "DupToAllPageBtn", Command::PartAction, 14},
    {"editobj", "テキスト等の編集", kNoIcon, "EditTextOrSoundBtn", Command::Own, 0},
    {"color", "色の編集", kNoIcon, "ColorEditBtn", Command::PartAction, 15},
    {"addhidepage", "隠すページを追加", kNoIcon, "AddTrPageBitBtn", Command::Own, 0},
    {"info", "情報ウィンドウを開く", kNoIcon, "ObjInfoBtn", Command::PartAction, 16},
    {"anim", "アニメーション設定", kNoIcon, "AnimConfigBtn", Command::PartAction, 17},
    {"movesw", "移動の有効・無効", kNoIcon, "DragMoveBtn", Command::Own, 0},
    {"actionsw", "マウス操作有効・無効", kNoIcon, "ClickBtn", Command::Own, 0},
    {"applymag", "１倍に適用", kNoIcon, "ApplyMagBtn", Command::PartAction, 20},
    {"saveobj", "部品を保存", kNoIcon, "SaveBhnBitBtn", Command::PartAction, 22},
    {"findobj", "部品を検索", kNoIcon, "FindObjBtn", Command::PartAction, 23},
    {"editconnctor", "コネクタ編集", kNoIcon, "ConnectorEditBtn", Command::PartAction, 26},
    {"cleardraw", "前面を全てクリア", kNoIcon, "EraseAllBtn", Command::Clear, 1},
    {"clearimage", "背景を全てクリア", kNoIcon, "EraseBKBtn", Command::Clear, 5},
    {"exchangedrawandimage", "前面と背景を交換", kNoIcon, "SwapDrawBkBtn", Command::Clear, 7},
    {nullptr, "ひとつ前に戻す", 100, nullptr, Command::Own, 0},
    {nullptr, "やり直す", 101, nullptr, Command::Own, 0},
    {"deleteselectobj", "選択中部品を削除", kNoIcon, "DeleteObjBtn", Command::Clear, 3},
    {"newpage", "新しいページ", kNoIcon, "BitBtn11", Command::Own, 0},
    {"samepage", "同じページ", kNoIcon, "BitBtn12", Command::Own, 0},
    {"deletepage", "ページを削除", kNoIcon, "BitBtn13", Command::Own, 0},
    {"connecttonet", "ネットワーク接続", kNoIcon, "SendToNetBtn", Command::BoardDialog, 0},
    {"sendpagetonet", "ページ番号送信", kNoIcon, "SendPageNoBtn", Command::Own, 0},
    {"help", "ヘルプ表示", kNoIcon, "HelpBtn", Command::BoardDialog, 0},
    {"addqapage", "教材ページ作成", kNoIcon, "AddQAPageBtn", Command::NewForm, 0},
}};

// The ids whose commands read the part-edit panel's target. Id 54 lies between the two ranges but
// is left out, because it takes the active part straight from the run service.
bool IsPartEditId(uint8_t id) { return (id >= 43 && id <= 53) || (id >= 55 && id <= 62); }

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The leading decimal number of a text as the C library reads one: blanks skipped, an optional sign,
// digits up to the first other character; 0 without digits. Held to the int32 range.
int32_t ReadDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The value is held at 2147483648, one above the int32 maximum, so a long run of digits cannot
  // overflow 64 bits and a negative number can still reach the int32 minimum exactly.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  if (negative) return static_cast<int32_t>(-value);
  // A positive number loses the extra one here: "2147483648" gives 2147483647, while "-2147483648"
  // comes out whole above.
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

// Folds the letters A to Z alone; bytes outside ASCII must match exactly.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Every pixel whose colour is pure red becomes `colour`.
void ReplaceRed(TImg& face, uint32_t colour) {
  // The mask leaves alpha out of the test, so red of whatever opacity matches, and the replacement
  // is written with its own alpha.
  uint32_t* p = face.pixels();
  for (int64_t i = 0, n = int64_t{face.width()} * face.height(); i < n; ++i)
    if ((p[i] & 0xFFFFFF) == 0xFF0000) p[i] = colour;
}

// The page-number button's picture: a black "0" on red.
std::unique_ptr<TImg> PageNumberBitmap() {
  auto bitmap = std::make_unique<TImg>(kFaceSize, kFaceSize);
  if (!bitmap->HasPixels()) return nullptr;
  // The red is the key colour: the "0" starts at 15, 5, so the top-left pixel stays red and
  // `StretchKeyedOnto` later makes the ground transparent.
  bitmap->Fill(0xFFFF0000);
  platform::TextSurface surface{bitmap->pixels(), bitmap->width(), bitmap->height()};
  platform::DrawTextLine(surface, {"ＭＳ ゴシック", 45}, 15, 5, "0", 0);
  return bitmap;
}

// Keys out the colour of the top-left pixel, makes everything else opaque and stretches the picture
// over the whole face.
void StretchKeyedOnto(TImg& picture, TImg& face) {
  // The key is read before the loop because the loop overwrites the first pixel too. The picture
  // is changed in place, so the caller must own it and not need its old colours.
  const uint32_t key = picture.pixels()[0] & 0xFFFFFF;
  uint32_t* p = picture.pixels();
  for (int64_t i = 0, n = int64_t{picture.width()} * picture.height(); i < n; ++i)
    p[i] = (p[i] & 0xFFFFFF) == key ? 0 : p[i] | 0xFF000000;
  face.Fill(0);
  // The matrix leads from face pixels back to picture pixels: a picture half as wide as the face
  // gets 0.5, so two face columns share one picture column.
  const double matrix[6] = {static_cast<double>(picture.width()) / kFaceSize,  0, 0, 0,
                            static_cast<double>(picture.height()) / kFaceSize, 0};
  picture.DrawAffine(face, face.placeRect(), matrix, 255, 0, 0);
}

// The parts the movable and mouse switches look at: every part on the board's current page but pens
// and paints when the target is the board, or the target alone.
template <class Test>
bool AnyTargetPart(const TObj* target, const TObj* board, Test test) {
  // A target other than the board is tested whatever its kind; the exclusion of pens and paints
  // holds just for the walk over the board's page. No target, or a page without a list, gives
  // false.
  if (target == nullptr) return false;
  if (target != board) return test(*target);
  if (const PlacementList* list = target->PageList(target->pageIndex))
    for (const auto& placement : *list) {
      const TObj& part = *placement->part;
      if (part.kind != kindPen && part.kind != kindPaint && test(part)) return true;
    }
  return false;
}

// The part-edit panel works on the run-mode selected part, else on the whole board.
void PreparePartEditPanel(TKRExeDM& engine) {
  TObj* active = RunService().ActivePart();
  engine.PartEditPanel.Target = active ? active : ShellService().DocumentRoot();
  // Both edit targets are emptied so that one set by an earlier edit command cannot carry over
  // into this one.
  engine.PartEditPanel.EditTarget1 = nullptr;
  engine.PartEditPanel.EditTarget2 = nullptr;
}

void RunPartEditAction(TKRExeDM& engine, int32_t action) {
  // The preset must be in place before the panel runs, since the call itself does not carry the
  // action.
  engine.PartEditPanel.PresetAction = action;
  engine.RunPartEditPanel(nullptr, 0);
}

// Record: starts a recording, starts one that waits for its first change, or stops the one running.
void RecordCommand(TKRExeDM& engine) {
  ShellServices& shell = ShellService();
  // A negative time means that no recording exists. The pending test comes second because a
  // waiting recording already has a time that is not negative.
  if (shell.RecordingTime() < 0) {
    shell.StartOperationRecording();
  } else if (JournalService().IsRecordingPending()) {
    JournalService().BeginPendingRecording();
  } else {
    // The button is redrawn at once, while the stop itself is left to the posted command.
    engine.DrawRecordButton(-2, false);
    engine.InvalidateButton(0);
    shell.PostCommand(40, nullptr, 0);
  }
}

// Previous page (11), page number (12) and next page (13) on the running board; its page playback stops
// on a whole page first.
void PageCommand(const TKRExeDM& engine, uint8_t id) {
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  TObj* root = run.RunningRoot();
  if (root != nullptr && run.IsPagePlaying(*root)) {
    // While pages play, the three buttons do no more than stop. Previous and next settle on the
    // floor of the position, so 3.6 becomes page 3; the page-number button settles on the current
    // page index instead.
    run.StopPlay(*root, nullptr);
    root->GoToPagePos(nullptr, -1, id == 12 ? root->pageIndex : std::floor(root->pagePos));
    if (id == 12) NetService().ClearInputHold();
  } else if (id == 11) {
    // At position 0 there is no earlier page, and the press does nothing.
    if (root != nullptr && root->pagePos > 0) run.StepPage(*root, -1);
  } else if (id == 12 && root != nullptr && run.IsTransitionRunning(*root)) {
    shell.PostCommand(47, nullptr, 0);
    NetService().ClearInputHold();
  } else if (id == 12) {
    // Bit 0x20 makes the page-number button post 47, the same command as the next-page button;
    // without it, command 3 is posted.
    shell.PostCommand((engine.Settings.ToolOptionFlags & 0x20) != 0 ? 47 : 3, nullptr, 0);
  } else {
    shell.PostCommand(47, nullptr, 0);
  }
}

// The page of the running board becomes a part at the cursor.
void PageToPartCommand(TKRExeDM& engine) {
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  TObj* root = run.RunningRoot();
  TObj* container = engine.Container;
  // Tested before anything is touched, so a board without a page list keeps its ink and its
  // selection as they were.
  if (root == nullptr || container == nullptr || root->PageList(root->pageIndex) == nullptr) return;
  const auto [x, y] = shell.CursorClientPos();
  // The ink is saved and the active part released before the page is turned into a part; the new
  // part becomes the active one after the board has been refreshed.
  engine.SaveAllInk();
  run.SetActivePart(nullptr);
  shell.ClearBackgroundRemoval();
  TObj* part = shell.InsertObjectByMode(container, container, 110, x, y);
  engine.AfterBoardChange();
  run.SetActivePart(part);
  JournalService().NotifyDrawLayerChanged(nullptr, container->pageIndex, nullptr, 0);
}

// The commands that are no tool, dialog click, part-edit action or clear command.
void OwnCommand(TKRExeDM& engine, uint8_t id) {
  ShellServices& shell = ShellService();
  // Fresh for the ids in `IsPartEditId`, because `ExecuteButtonCommand` has just prepared the
  // panel. For other ids it may be left from an earlier command, and their cases do not use it.
  const TObj* target = engine.PartEditPanel.Target;
  switch (id) {
    case 0:
      RecordCommand(engine);
      break;
    case 1:
      shell.PostCommand(0, nullptr, 0);
      break;
    case 11:
    case 12:
    case 13:
      PageCommand(engine, id);
      break;
    case 29:
      // Passes the opposite of the present setting, so the button works as a toggle.
      DialogsService().GridDispBtnClick(!engine.Settings.GridDisplay);
      break;
    case 39:
      engine.ShowCameraImageDialog();
      break;
    case 40:
      engine.InkToImageParts(true);
      break;
    case 41:
      engine.FlattenPage();
      break;
    case 42:
      PageToPartCommand(engine);
      break;
    case 43:
      // With an active part the action is 7, without one it is 1.
      RunPartEditAction(engine, RunService().ActivePart() ? 7 : 1);
      break;
    case 52:
      // Sounds and recordings open their own editors; everything else its text.
      if (target != nullptr) {
        // Preparation has emptied both fields, so exactly one of them is set when the panel runs.
        const bool player = target->kind == kindSound || target->kind == kindRecording;
        (player ? engine.PartEditPanel.EditTarget2 : engine.PartEditPanel.EditTarget1) =
            engine.PartEditPanel.Target;
      }
      RunPartEditAction(engine, -1);
      break;
    case 54:
      if (TObj* active = RunService().ActivePart()) shell.PostCommand(51, active, 0);
      break;
    case 57:
      // One fixed part is enough to choose 18: on a page of five parts with a single fixed one the
      // action is 18, and 19 is used when none is fixed.
      RunPartEditAction(engine, AnyTargetPart(target, shell.DocumentRoot(), IsFixedPart) ? 18 : 19);
      break;
    case 58:
      // The same rule with parts that have an operation: one of them gives 25, none gives 24.
      RunPartEditAction(engine, AnyTargetPart(target, shell.DocumentRoot(), HasOperation) ? 25 : 24);
      break;
    case 66:
      engine.UndoMItemClick();
      break;
    case 67:
      engine.RedoMItemClick();
      break;
    case 69:
    case 70:
      // Ids 69 and 70 differ in the second argument alone, which is true for the "same page"
      // button.
      engine.AddPage(nullptr, id == 70, true, false);
      break;
    case 71:
      engine.DeleteCurrentPage();
      break;
    case 73:
      // The position is cut to a whole number before it is sent, so 2.7 goes out as "2".
      if (TObj* board = shell.DocumentRoot())
        JournalService().NotifyTextChanged(*board, SysVarCode::SendPageNoToBoard,
                                           std::to_string(static_cast<int32_t>(board->pagePos)), nullptr, -1,
                                           "");
      break;
    default:
      break;
  }
}

}  // namespace

// The engine is held by reference, so it must outlive the form.
TKRBtnConfigF::TKRBtnConfigF(TKRExeDM& engine) : engine_(engine) {}
TKRBtnConfigF::~TKRBtnConfigF() = default;

// Leaves its result in the shared `FaceImage` and `Caption`, which the next call overwrites; a
// caller that wants to keep a face must copy it first, as `FillButtonList` does. An id past the
// table changes neither.
void TKRBtnConfigF::BuildButtonFace(uint8_t id) {
  if (id > kLastButton) return;
  if (!FaceImage) FaceImage = std::make_unique<TImg>(kFaceSize, kFaceSize);
  TImg& face = *FaceImage;
  if (!face.HasPixels()) return;
  const ButtonWord& word = kButtons[id];
  if (word.icon != kNoIcon) {
    // The face still holds the previous button's picture, so it is cleared before the icon goes
    // on.
    face.Fill(0);
    engine_.DrawIcon(word.icon, &face);
    if (id == 4) ReplaceRed(face, 0xFFFFFFFF);
    // The five pens share icon 5; its pure red pixels become opaque black, while those of the
    // pointer's icon become white above.
    if (id >= 6 && id <= 10) ReplaceRed(face, 0xFF000000);
  } else if (std::unique_ptr<TImg> picture = word.control ? ControlGlyph(word.control) : PageNumberBitmap()) {
    StretchKeyedOnto(*picture, face);
  }
  Caption = word.caption;
}

void TKRBtnConfigF::ExecuteButtonCommand(uint8_t id) {
  // Both requests are cleared first, so that what is found after the command was left by this
  // command and not by an earlier one.
  engine_.PendingWindowMode = -1;
  engine_.PendingPageMode = -1;
  if (id <= kLastButton) {
    const ButtonWord& word = kButtons[id];
    // Must come before the dispatch, since `OwnCommand` and the part actions work on the target
    // set here.
    if (IsPartEditId(id)) PreparePartEditPanel(engine_);
    switch (word.command) {
      case Command::Own:
        OwnCommand(engine_, id);
        break;
      case Command::Tool:
        engine_.SwitchTool(id);
        break;
      case Command::BoardDialog:
        DialogsService().BoardDialogClick(word.control);
        break;
      case Command::WindowMode:
        DialogsService().WindowModeBtnClick(word.control);
        break;
      case Command::NewForm:
        DialogsService().NewFormClick(word.control);
        break;
      case Command::PartAction:
        RunPartEditAction(engine_, word.number);
        break;
      case Command::Clear:
        engine_.ClearCommand(word.number);
        break;
    }
  }
  // The board dialog's mode buttons leave their request behind; it runs as deferred commands.
  ShellServices& shell = ShellService();
  // Zero is a valid request, since -1 alone stands for none. The field is reset once posted, so
  // the request goes out once.
  if (engine_.PendingWindowMode != -1) {
    shell.PostCommand(33, nullptr, engine_.PendingWindowMode);
    engine_.PendingWindowMode = -1;
  }
  if (engine_.PendingPageMode != -1) {
    shell.PostCommand(64, nullptr, engine_.PendingPageMode);
    engine_.PendingPageMode = -1;
  }
}

// The name list is built on the first lookup and kept. Undo and redo have no key, so they cannot
// be reached by name. "PEN0" gives 6, and an unknown name gives -1.
int32_t TKRBtnConfigF::ButtonIdByName(std::string_view name) {
  if (KeyNames.empty())
    for (uint8_t id = 0; id <= kLastButton; ++id)
      if (kButtons[id].key) KeyNames.emplace_back(kButtons[id].key, id);
  for (const auto& [key, id] : KeyNames)
    if (SameKey(key, name)) return id;
  return -1;
}

std::string_view TKRBtnConfigF::KeyName(uint8_t id) const {
  return id <= kLastButton && kButtons[id].key ? kButtons[id].key : std::string_view();
}

void TKRBtnConfigF::ExecuteButtonCommandByName(std::string_view name) {
  const int32_t id = ButtonIdByName(name);
  // The sign is tested before the cast, which would turn -1 into 255.
  if (id >= 0) ExecuteButtonCommand(static_cast<uint8_t>(id));
}

void TKRBtnConfigF::ShowToolPanelByName(std::string_view name) {
  const int32_t id = ButtonIdByName(name);
  // The eraser and the pens are made the current tool first, then the panel is posted with their
  // id. The page-number button posts its own panel command, and other names are ignored.
  if (id >= 5 && id <= 10) {
    ExecuteButtonCommand(static_cast<uint8_t>(id));
    ShellService().PostCommand(24, nullptr, id);
  } else if (id == 12) {
    ShellService().PostCommand(7, nullptr, 0);
  }
}

void TKRBtnConfigF::SetPenKindByName(std::string_view name, std::string_view value) {
  const int32_t t = ButtonIdByName(name);
  if (t < 6 || t > 10) return;
  // Translates the number given by the caller into the stored pen kind; for example 3 becomes kind
  // 4. Both 6 and 10 lead to kind 10.
  static constexpr std::array<uint8_t, 11> kKinds = {1, 2, 9, 4, 3, 5, 10, 6, 7, 8, 10};
  const int32_t n = ReadDecimal(value);
  // Guards the table index, so a number outside 0 to 10 leaves the pen unchanged.
  if (n < 0 || n > 10) return;
  const uint8_t kind = kKinds[n];
  BoardSettings& settings = engine_.Settings;
  // A new kind resets the width index and discards the one set before; kinds 7, 8 and 10 get 0.
  int32_t width = 0;
  if (kind == 1 || kind == 2 || kind == 6 || kind == 9) width = 1;
  if (kind == 3 || kind == 4) width = 4;
  if (kind == 5) width = 7;
  int32_t flags = settings.PenFlags[t];
  // Kinds 5 and 10 drop the second byte of the kept flags, so 0x1234 becomes 0x0034.
  if (kind == 5 || kind == 10) flags &= ~0xFF00;
  // A second number after a space replaces the flags whole. "5 256" gives kind 5, width index 7
  // and flags 256, whereas "3" gives kind 4, width index 4 and the flags as they were.
  if (const size_t blank = value.find(' '); blank != std::string_view::npos)
    flags = ReadDecimal(value.substr(blank + 1));
  settings.PenKind[t] = kind;
  settings.PenWidthIndex[t] = width;
  settings.PenFlags[t] = flags;
  engine_.BuildButtonImages();
}

void TKRBtnConfigF::SetPenSizeByName(std::string_view name, std::string_view value) {
  const int32_t t = ButtonIdByName(name);
  if (t < 5 || t > 10) return;
  // The eraser has indices 0 to 9 and the pens 0 to 7, so "12" for a pen becomes 7; text without
  // digits gives 0.
  engine_.Settings.PenWidthIndex[t] = std::clamp(ReadDecimal(value), 0, t == 5 ? 9 : 7);
  engine_.BuildButtonImages();
}

void TKRBtnConfigF::SetPenColorByName(std::string_view name, std::string_view value) {
  const int32_t t = ButtonIdByName(name);
  if (t < 6 || t > 10) return;
  const int32_t n = ReadDecimal(value);
  // A negative code gives negative levels; each channel keeps only its byte, so the colour stays a
  // colour.
  const auto channel = [](int32_t level) { return static_cast<uint32_t>(level * 255 / 3) & 0xFF; };
  // The code packs two bits per channel: green in bits 0 and 1, red in bits 3 and 4, blue in bit 2
  // as its low bit and bit 5 as its high one. Code 45 gives red 1, green 1 and blue 3, which the
  // channel step turns into 85, 85 and 255, so the pen becomes 0x5555FF.
  const uint32_t red = channel(n / 8 % 4);
  const uint32_t green = channel(n % 4);
  const uint32_t blue = channel(n % 8 / 4 + (n >= 32 ? 2 : 0));
  engine_.Settings.PenColor[t] = static_cast<int32_t>(red << 16 | green << 8 | blue);
  engine_.BuildButtonImages();
}

// --- The configuration form ---

namespace {

constexpr int32_t kThumbSize = 25;
constexpr const char* kKeyStrLabelDefault = "キー文字列 (ボタンクリック)";
// The button whose key string is shown when none has been chosen yet.
constexpr int32_t kFirstPenButton = 6;

// Takes a signed 32-bit id because list rows and saved slots may hold -1 or a number past the
// table.
bool IsConfigButtonId(int32_t id) { return id >= 0 && id <= kLastButton; }

}  // namespace

// Arms the start timer and leaves the filling of the lists to `StartTimerTimer`.
void TKRBtnConfigF::FormShow() {
  ModalResult = FormResult::None;
  StartTimerEnabled = true;
}

void TKRBtnConfigF::StartTimerTimer() {
  // The timer stays enabled until the engine has its first tool icon, so the filling can be tried
  // again on a later tick.
  if (engine_.ToolIcons.empty() || !engine_.ToolIcons[0]) return;
  StartTimerEnabled = false;
  const BoardSettings& settings = engine_.Settings;
  // A damaged settings record may count more slots than the bar has.
  WorkCount = std::clamp(settings.ButtonCount, 0, kBarSlots);
  std::copy_n(settings.ButtonIds.begin(), kBarSlots, WorkIds.begin());
  // Must be reset before a button is selected; otherwise the memo text of the last showing would
  // be stored as a key string in the fresh list.
  KeyStringButton = -1;
  WorkKeyStrings.clear();
  // The settings hold the id first and the text second, the working list the other way round;
  // `OKBtnClick` swaps them back. Entries with blank text are dropped.
  for (const auto& [id, text] : settings.SettingsList)
    if (!TrimmedText(text).empty()) WorkKeyStrings.emplace_back(text, id);
  // `FillSlotList` copies its captions from this list, so the order of the two matters.
  FillButtonList();
  KeyStrCBoxChecked = settings.KeyStringMode != 0;
  FillSlotList();
  UpdateButtons();
}

void TKRBtnConfigF::FillButtonList() {
  BtnListBox = {};
  // Two face pixels per thumbnail pixel: thumbnail point 10, 4 reads the face at 20, 8.
  const double halve[6] = {2, 0, 0, 0, 2, 0};
  for (uint8_t id = 0; id <= kLastButton; ++id) {
    std::unique_ptr<TImg>& thumbnail = Thumbnails[id];
    if (!thumbnail) thumbnail = std::make_unique<TImg>(kThumbSize, kThumbSize);
    if (thumbnail->HasPixels()) {
      // The face has transparent areas, so white goes under it and also wipes what an earlier
      // showing drew.
      thumbnail->Fill(0xFFFFFFFF);
      BuildButtonFace(id);
      if (FaceImage && FaceImage->HasPixels())
        FaceImage->DrawAffine(*thumbnail, thumbnail->placeRect(), halve, 255, 0, 0);
    }
    // Rows are added in id order, so a row index in this list is also a button id; `UpdateButtons`
    // and `AddBtnClick` rely on that.
    BtnListBox.items.push_back(kButtons[id].caption);
    BtnListBox.objects.push_back(id);
  }
}

void TKRBtnConfigF::FillSlotList() {
  ListBoxState& list = DispBtnListBox;
  const auto count = static_cast<size_t>(WorkCount);
  list.items.resize(count);
  list.objects.resize(count);
  // A selection past the shortened bar is dropped. The callers that change the bar set their new
  // selection after this call.
  if (list.itemIndex >= WorkCount) list.itemIndex = -1;
  for (size_t i = 0; i < count; ++i) {
    const int32_t id = WorkIds[i];
    list.objects[i] = id;
    if (IsConfigButtonId(id) && static_cast<size_t>(id) < BtnListBox.items.size())
      list.items[i] = BtnListBox.items[id];
  }
}

void TKRBtnConfigF::UpdateButtons() {
  const int32_t id = BtnListBox.itemIndex;
  const int32_t slot = DispBtnListBox.itemIndex;
  // Searches the used slots alone, since those past `WorkCount` may hold leftover ids. A button
  // already on the bar cannot be added again.
  const auto onBar = [&] {
    return std::find(WorkIds.begin(), WorkIds.begin() + WorkCount, id) != WorkIds.begin() + WorkCount;
  };
  AddBtnEnabled = WorkCount < kBarSlots && id >= 0 && !onBar();
  DelBtnEnabled = slot >= 0;
  MoveUpBtnEnabled = slot > 0;
  MoveDownBtnEnabled = slot >= 0 && slot < WorkCount - 1;
}

void TKRBtnConfigF::AddBtnClick() {
  // Refreshes the enabled flag from the present selections. Its test for a free slot is what keeps
  // the shift below inside the array.
  UpdateButtons();
  if (!AddBtnEnabled) return;
  const int32_t id = BtnListBox.itemIndex;
  // The new button goes behind the selected slot, or at the end without a selection. With 3, 5, 7
  // on the bar and the first slot selected, adding 9 gives 3, 9, 5, 7.
  const int32_t at = DispBtnListBox.itemIndex >= 0 ? DispBtnListBox.itemIndex + 1 : WorkCount;
  // Source and target overlap and the move is to the right, so it copies from the back; a forward
  // copy would repeat one id.
  std::copy_backward(WorkIds.begin() + at, WorkIds.begin() + WorkCount, WorkIds.begin() + WorkCount + 1);
  WorkIds[static_cast<size_t>(at)] = id;
  ++WorkCount;
  FillSlotList();
  DispBtnListBox.itemIndex = at;
  // Repeated clicks add the buttons that follow.
  BtnListBox.itemIndex = id < kLastButton ? id + 1 : -1;
  UpdateButtons();
}

void TKRBtnConfigF::DelBtnClick() {
  const int32_t slot = DispBtnListBox.itemIndex;
  if (slot >= 0 && slot < WorkCount) {
    std::copy(WorkIds.begin() + slot + 1, WorkIds.begin() + WorkCount, WorkIds.begin() + slot);
    // The decrement comes first, so this clears the slot that was last before the others moved up.
    WorkIds[static_cast<size_t>(--WorkCount)] = 0;
    FillSlotList();
    // The selection stays at the same position and so falls on the next button; after the last one
    // is deleted, nothing is selected.
    DispBtnListBox.itemIndex = slot < WorkCount ? slot : -1;
  }
  UpdateButtons();
}

void TKRBtnConfigF::MoveUpBtnClick() {
  const int32_t slot = DispBtnListBox.itemIndex;
  if (slot > 0 && slot < WorkCount) {
    std::swap(WorkIds[static_cast<size_t>(slot)], WorkIds[static_cast<size_t>(slot - 1)]);
    FillSlotList();
    // The selection follows the moved button, so repeated clicks carry it further up.
    DispBtnListBox.itemIndex = slot - 1;
  }
  UpdateButtons();
}

void TKRBtnConfigF::MoveDownBtnClick() {
  const int32_t slot = DispBtnListBox.itemIndex;
  // The last slot has no neighbour to swap with: of five buttons, slot 4 stays where it is.
  if (slot >= 0 && slot < WorkCount - 1) {
    std::swap(WorkIds[static_cast<size_t>(slot)], WorkIds[static_cast<size_t>(slot + 1)]);
    FillSlotList();
    DispBtnListBox.itemIndex = slot + 1;
  }
  UpdateButtons();
}

void TKRBtnConfigF::Button1Click() {
  KeyStrCBoxChecked = false;
  WorkKeyStrings.clear();
  // The capacity is passed in bytes and the returned count becomes the bar's length. These are
  // working copies, so the engine's settings stay as they are until OK.
  WorkCount = GetDefaultButtons(WorkIds.data(), sizeof WorkIds);
  FillSlotList();
  UpdateButtons();
}

void TKRBtnConfigF::BtnListBoxClick() {
  UpdateButtons();
  SelectKeyStringButton(BtnListBox.itemIndex);
}

void TKRBtnConfigF::DispBtnListBoxClick() {
  UpdateButtons();
  const int32_t slot = DispBtnListBox.itemIndex;
  // The slot list gives a position, which has to be turned into the id stored there; -1 means that
  // the current button is kept.
  SelectKeyStringButton(slot >= 0 && slot < WorkCount ? WorkIds[static_cast<size_t>(slot)] : -1);
}

void TKRBtnConfigF::KeyStrCBoxClick() { SelectKeyStringButton(-1); }

// With key strings on, it first stores the memo under the button shown so far and then loads the
// text of the new one. If button 6 shows "abc" and 7 is chosen, "abc" is stored for 6 before the
// memo changes. An id of -1 stores the text and stays on the same button.
void TKRBtnConfigF::SelectKeyStringButton(int32_t id) {
  if (!KeyStrCBoxChecked) {
    KeyStrLabelCaption = kKeyStrLabelDefault;
    KeyStrMemoText.clear();
    return;
  }
  const auto entryOf = [this](int32_t button) {
    return std::find_if(WorkKeyStrings.begin(), WorkKeyStrings.end(),
                        [button](const auto& entry) { return entry.second == button; });
  };
  // Right after opening the memo belongs to no button, so there is nothing to store.
  if (KeyStringButton >= 0) {
    const std::string text = TrimmedText(KeyStrMemoText);
    const auto entry = entryOf(KeyStringButton);
    if (text.empty()) {
      // Blank text removes the entry, so the list holds no empty key strings.
      if (entry != WorkKeyStrings.end()) WorkKeyStrings.erase(entry);
    } else if (entry != WorkKeyStrings.end()) {
      entry->first = text;
    } else {
      WorkKeyStrings.emplace_back(text, KeyStringButton);
    }
  }
  if (id != -1)
    KeyStringButton = id;
  else if (KeyStringButton < 0)
    KeyStringButton = kFirstPenButton;
  KeyStrLabelCaption =
      IsConfigButtonId(KeyStringButton) ? kButtons[static_cast<size_t>(KeyStringButton)].caption : "";
  // Looked up afresh, because the button may have changed and storing may have moved the list's
  // entries.
  const auto entry = entryOf(KeyStringButton);
  KeyStrMemoText = entry != WorkKeyStrings.end() ? entry->first : std::string();
}

void TKRBtnConfigF::OKBtnClick() {
  // Brings text still standing in the memo into the working list; without this the last edit would
  // be lost.
  SelectKeyStringButton(-1);
  BoardSettings& settings = engine_.Settings;
  settings.ButtonCount = WorkCount;
  std::copy(WorkIds.begin(), WorkIds.end(), settings.ButtonIds.begin());
  settings.KeyStringMode = KeyStrCBoxChecked ? 1 : 0;
  // With key strings switched off the saved list ends up empty, and the texts are not kept for
  // later.
  settings.SettingsList.clear();
  if (settings.KeyStringMode != 0)
    for (const auto& [text, id] : WorkKeyStrings) settings.SettingsList.emplace_back(id, text);
  // Raised before `LayoutToolbar` runs, as the bar may now hold other buttons.
  engine_.FacesStale = true;
  engine_.LayoutToolbar();
  engine_.AfterBoardChange();
  if (TObj* root = ShellService().DocumentRoot()) root->MarkChanged();
  ModalResult = FormResult::OK;
}

// Nothing has to be undone: the edits live in the working copies, which the next showing loads
// anew from the settings.
void TKRBtnConfigF::CancelBtnClick() { ModalResult = FormResult::Cancel; }

// The picture remains the form's property, and the pointer is null for an id outside the table or
// a thumbnail not made yet.
const TImg* TKRBtnConfigF::Thumbnail(int32_t id) const {
  return IsConfigButtonId(id) ? Thumbnails[static_cast<size_t>(id)].get() : nullptr;
}

namespace {
std::unique_ptr<TKRBtnConfigF> theBtnConfig;
}  // namespace

// Makes the form on first use. In player mode or before the engine exists it returns null without
// remembering that, so a later call can still succeed.
TKRBtnConfigF* BtnConfig() {
  if (!theBtnConfig && !ModeFlags().player && ExeDM() != nullptr)
    theBtnConfig = std::make_unique<TKRBtnConfigF>(*ExeDM());
  return theBtnConfig.get();
}

// Has to run before the engine goes, since the form refers to it; a later `BtnConfig` call would
// make a new form.
void FreeBtnConfig() { theBtnConfig.reset(); }

}  // namespace quillory
