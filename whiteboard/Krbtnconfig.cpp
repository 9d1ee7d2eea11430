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

namespace quillory {
namespace {

constexpr uint8_t kLastButton = 75;
constexpr int16_t kNoIcon = -1;

// One button id: its key name (none for undo and redo), its caption, and the picture of its face: a
// built-in icon (`TKRExeDM::DrawIcon` code) or the glyph of a control; id 12 has neither and gets the
// page-number picture.
struct ButtonWord {
  const char* key;
  const char* caption;
  int16_t icon;
  const char* control;
};

constexpr std::array<ButtonWord, kLastButton + 1> kButtons = {{
    {"rec", "記録ボタン", 102, nullptr},
    {"dialog", "ダイアログボタン", 0, nullptr},
    {"lupe", "虫眼鏡ボタン", 1, nullptr},
    {"cutter", "はさみボタン", 103, nullptr},
    {"pointer", "矢印ボタン", 2, nullptr},
    {"eraser", "消しゴムボタン", 3, nullptr},
    {"pen0", "ペン 0 ボタン", 5, nullptr},
    {"pen1", "ペン 1 ボタン", 5, nullptr},
    {"pen2", "ペン 2 ボタン", 5, nullptr},
    {"pen3", "ペン 3 ボタン", 5, nullptr},
    {"pen4", "ペン 4 ボタン", 5, nullptr},
    {"pageup", "前ページボタン", 7, nullptr},
    {"pageno", "ページ番号ボタン", kNoIcon, nullptr},
    {"pagedown", "次ページボタン", 8, nullptr},
    {"new", "新規・追加ダイアログ", kNoIcon, "NewBtn"},
    {"save", "上書き保存", kNoIcon, "SaveBtn"},
    {"saveas", "別名保存", kNoIcon, "SaveAsBtn"},
    {"exit", "終了", kNoIcon, "ExitBtn"},
    {"folder", "フォルダ", kNoIcon, "OpenBtn"},
    {"mail", "送る", kNoIcon, "MailBitBtn"},
    {"printer", "印刷", kNoIcon, "PrintBtn"},
    {"config", "設定", kNoIcon, "ConfigBtn"},
    {"pagemode_kr", "白板背景", kNoIcon, "PageBackKRBtn"},
    {"pagemode_pc", "透明背景", kNoIcon, "PageBackPCBtn"},
    {"pagemode_file", "ファイル", kNoIcon, "PageBackFileBtn"},
    {"pagemode_camera", "カメラ", kNoIcon, "PageBackCameraBtn"},
    {"normaldisp", "通常表示", kNoIcon, "NormalWindowBtn"},
    {"topmostdisp", "前面", kNoIcon, "TopMostWindowBtn"},
    {"fulldisp", "全画面表示", kNoIcon, "FullScreenBtn"},
    {"grid", "グリッド表示", kNoIcon, "GridDispBtn"},
    {"hint", "ヒント表示", kNoIcon, "HintDispBtn"},
    {"newboard", "新しいボード", kNoIcon, "NewKRBitBtn"},
    {"newfile", "ファイル読込", kNoIcon, "OpenKRBitBtn"},
    {"paste", "貼り付け", kNoIcon, "AddObjFromCBBtn"},
    {"newcapture", "画面キャプチャー", kNoIcon, "AddRecImgBtn"},
    {"newtext", "テキスト部品作成", kNoIcon, "AddTextBitBtn"},
    {"newsound", "サウンド部品作成", kNoIcon, "AddSoundObjBtn"},
    {"newtable", "表グラフ部品作成", kNoIcon, "AddTableObjBtn"},
    {"newrec", "記録部品作成", kNoIcon, "AddRecObjBtn"},
    {"newcamera", "カメラ画像の取り込み", kNoIcon, "PageBackCameraBtn"},
    {"cutdrawdata", "描画を部品に変換", kNoIcon, "DrawToObjBtn"},
    {"cutimagedata", "背景を部品に変換", kNoIcon, "BkToObjBtn"},
    {"cutpagedata", "ページを部品に変換", kNoIcon, "PageToObjBtn"},
    {"delete", "部品を削除", kNoIcon, "DeleteBtn"},
    {"drawtofront", "前面に描画して削除", kNoIcon, "DrawFrontAndDeleteBtn"},
    {"drawtoback", "背景に描画して削除", kNoIcon, "DrawBackAndDeleteBtn"},
    {"copy", "部品を複写", kNoIcon, "DupBtn"},
    {"put", "部品を配置", kNoIcon, "PutObjBtn"},
    {"draw", "子部品を描画", kNoIcon, "DrawObjToObjBtn"},
    {"copytonextpage", "次ページに複写", kNoIcon, "DupToNextPageBtn"},
    {"deletefromallpage", "全ページから削除", kNoIcon, "DeleteFromAllPageBtn"},
    {"copytoallpage", "全ページに複写", kNoIcon, "DupToAllPageBtn"},
    {"editobj", "テキスト等の編集", kNoIcon, "EditTextOrSoundBtn"},
    {"color", "色の編集", kNoIcon, "ColorEditBtn"},
    {"addhidepage", "隠すページを追加", kNoIcon, "AddTrPageBitBtn"},
    {"info", "情報ウィンドウを開く", kNoIcon, "ObjInfoBtn"},
    {"anim", "アニメーション設定", kNoIcon, "AnimConfigBtn"},
    {"movesw", "移動の有効・無効", kNoIcon, "DragMoveBtn"},
    {"actionsw", "マウス操作有効・無効", kNoIcon, "ClickBtn"},
    {"applymag", "１倍に適用", kNoIcon, "ApplyMagBtn"},
    {"saveobj", "部品を保存", kNoIcon, "SaveBhnBitBtn"},
    {"findobj", "部品を検索", kNoIcon, "FindObjBtn"},
    {"editconnctor", "コネクタ編集", kNoIcon, "ConnectorEditBtn"},
    {"cleardraw", "前面を全てクリア", kNoIcon, "EraseAllBtn"},
    {"clearimage", "背景を全てクリア", kNoIcon, "EraseBKBtn"},
    {"exchangedrawandimage", "前面と背景を交換", kNoIcon, "SwapDrawBkBtn"},
    {nullptr, "ひとつ前に戻す", 100, nullptr},
    {nullptr, "やり直す", 101, nullptr},
    {"deleteselectobj", "選択中部品を削除", kNoIcon, "DeleteObjBtn"},
    {"newpage", "新しいページ", kNoIcon, "BitBtn11"},
    {"samepage", "同じページ", kNoIcon, "BitBtn12"},
    {"deletepage", "ページを削除", kNoIcon, "BitBtn13"},
    {"connecttonet", "ネットワーク接続", kNoIcon, "SendToNetBtn"},
    {"sendpagetonet", "ページ番号送信", kNoIcon, "SendPageNoBtn"},
    {"help", "ヘルプ表示", kNoIcon, "HelpBtn"},
    {"addqapage", "教材ページ作成", kNoIcon, "AddQAPageBtn"},
}};

// The part-edit action that an id selects; 0 for ids that run no plain action.
int32_t PartEditAction(uint8_t id) {
  switch (id) {
    case 44:
      return 8;
    case 45:
      return 9;
    case 46:
      return 10;
    case 47:
      return 11;
    case 48:
      return 9;
    case 49:
      return 12;
    case 50:
      return 13;
    case 51:
      return 14;
    case 53:
      return 15;
    case 55:
      return 16;
    case 56:
      return 17;
    case 59:
      return 20;
    case 60:
      return 22;
    case 61:
      return 23;
    case 62:
      return 26;
    default:
      return 0;
  }
}

bool IsPartEditId(uint8_t id) { return (id >= 43 && id <= 53) || (id >= 55 && id <= 62); }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The leading decimal number of a text as the C library reads one: blanks skipped, an optional sign,
// digits up to the first other character; 0 without digits. Held to the int32 range.
int32_t ReadDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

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
  uint32_t* p = face.pixels();
  for (int64_t i = 0, n = int64_t{face.width()} * face.height(); i < n; ++i)
    if ((p[i] & 0xFFFFFF) == 0xFF0000) p[i] = colour;
}

// The page-number button's picture: a black "0" on red.
std::unique_ptr<TImg> PageNumberBitmap() {
  auto bitmap = std::make_unique<TImg>(kFaceSize, kFaceSize);
  if (!bitmap->HasPixels()) return nullptr;
  bitmap->Fill(0xFFFF0000);
  platform::TextSurface surface{bitmap->pixels(), bitmap->width(), bitmap->height()};
  platform::DrawTextLine(surface, {"ＭＳ ゴシック", 45}, 15, 5, "0", 0);
  return bitmap;
}

// Keys out the colour of the top-left pixel, makes everything else opaque and stretches the picture
// over the whole face.
void StretchKeyedOnto(TImg& picture, TImg& face) {
  const uint32_t key = picture.pixels()[0] & 0xFFFFFF;
  uint32_t* p = picture.pixels();
  for (int64_t i = 0, n = int64_t{picture.width()} * picture.height(); i < n; ++i)
    p[i] = (p[i] & 0xFFFFFF) == key ? 0 : p[i] | 0xFF000000;
  face.Fill(0);
  const double matrix[6] = {static_cast<double>(picture.width()) / kFaceSize,  0, 0, 0,
                            static_cast<double>(picture.height()) / kFaceSize, 0};
  picture.DrawAffine(face, face.placeRect(), matrix, 255, 0, 0);
}

// The parts the movable and mouse switches look at: every part on the root's current page but pens
// and paints, or the target alone.
template <class Test>
bool AnyTargetPart(TObj& target, TObj* root, Test test) {
  if (&target != root) return test(target);
  if (PlacementList* list = target.PageList(target.pageIndex))
    for (const auto& placement : *list) {
      const TObj& part = *placement->part;
      if (part.kind != kindPen && part.kind != kindPaint && test(part)) return true;
    }
  return false;
}

bool IsDraggable(const TObj& part) { return (part.anim.dragFlags + 3) % 8 < 4; }

bool ReactsToMouse(const TObj& part) {
  if (part.anim.mouseModes != 0) return true;
  if (part.kind == kindControl && (part.alpha & 0x80) != 0) return true;
  return part.kind == kindTable && part.kindData && TablesService().IsInputEnabled(*part.kindData);
}

void RunPartEditAction(TKRExeDM& engine, int32_t action) {
  engine.PartEditPanel.PresetAction = action;
  engine.RunPartEditPanel(nullptr, 0);
}

}  // namespace

TKRBtnConfigF::TKRBtnConfigF(TKRExeDM& engine) : engine_(engine) {}
TKRBtnConfigF::~TKRBtnConfigF() = default;

void TKRBtnConfigF::BuildButtonFace(uint8_t id) {
  if (id > kLastButton) return;
  if (!FaceImage) FaceImage = std::make_unique<TImg>(kFaceSize, kFaceSize);
  TImg& face = *FaceImage;
  if (!face.HasPixels()) return;
  const ButtonWord& word = kButtons[id];
  if (word.icon != kNoIcon) {
    face.Fill(0);
    engine_.DrawIcon(word.icon, &face);
    if (id == 4) ReplaceRed(face, 0xFFFFFFFF);
    if (id >= 6 && id <= 10) ReplaceRed(face, 0xFF000000);
  } else if (std::unique_ptr<TImg> picture = word.control ? ControlGlyph(word.control) : PageNumberBitmap()) {
    StretchKeyedOnto(*picture, face);
  }
  Caption = word.caption;
}

void TKRBtnConfigF::ExecuteButtonCommand(uint8_t id) {
  TKRExeDM& engine = engine_;
  engine.PendingWindowMode = -1;
  engine.PendingPageMode = -1;
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  DialogsServices& dialogs = DialogsService();
  bool draggable = false;
  bool reactsToMouse = false;
  if (IsPartEditId(id)) {
    TObj* root = shell.DocumentRoot();
    TObj* target = run.ActivePart() ? run.ActivePart() : root;
    engine.PartEditPanel.Target = target;
    engine.PartEditPanel.EditTarget1 = nullptr;
    engine.PartEditPanel.EditTarget2 = nullptr;
    if (target != nullptr) {
      draggable = AnyTargetPart(*target, root, IsDraggable);
      reactsToMouse = AnyTargetPart(*target, root, ReactsToMouse);
    }
  }
  const char* control = id <= kLastButton ? kButtons[id].control : nullptr;
  TObj* runRoot = run.RunningRoot();
  // Playback of the run root stops on the whole page below its position.
  const auto stopPlaybackOnPage = [&](double page) {
    run.StopPlay(*runRoot, nullptr);
    runRoot->GoToPagePos(nullptr, -1, page);
  };
  const bool playing = runRoot != nullptr && run.IsPagePlaying(*runRoot);
  switch (id) {
    case 0:
      if (shell.RecordingTime() < 0) {
        shell.StartOperationRecording();
      } else if (JournalService().IsRecordingPending()) {
        JournalService().BeginPendingRecording();
      } else {
        engine.DrawRecordButton(-2, false);
        engine.InvalidateButton(0);
        shell.PostCommand(40, nullptr, 0);
      }
      break;
    case 1:
      shell.PostCommand(0, nullptr, 0);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      engine.SwitchTool(id);
      break;
    case 11:
      if (playing)
        stopPlaybackOnPage(std::floor(runRoot->pagePos));
      else if (runRoot != nullptr && runRoot->pagePos > 0)
        run.StepPage(*runRoot, -1);
      break;
    case 12:
      if (playing) {
        stopPlaybackOnPage(runRoot->pageIndex);
        NetService().ClearInputHold();
      } else if (runRoot != nullptr && run.IsTransitionRunning(*runRoot)) {
        shell.PostCommand(47, nullptr, 0);
        NetService().ClearInputHold();
      } else {
        shell.PostCommand((engine.Settings.ToolOptionFlags & 0x20) != 0 ? 47 : 3, nullptr, 0);
      }
      break;
    case 13:
      if (playing)
        stopPlaybackOnPage(std::floor(runRoot->pagePos));
      else
        shell.PostCommand(47, nullptr, 0);
      break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 30:
    case 72:
    case 74:
      dialogs.BoardDialogClick(control);
      break;
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
      dialogs.WindowModeBtnClick(control);
      break;
    case 29:
      dialogs.GridDispBtnClick(!engine.Settings.GridDisplay);
      break;
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 75:
      dialogs.NewFormClick(control);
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
      if (runRoot != nullptr && engine.Container != nullptr && runRoot->PageList(runRoot->pageIndex)) {
        const auto [x, y] = shell.CursorClientPos();
        engine.SaveAllInk();
        run.SetActivePart(nullptr);
        shell.ClearBackgroundRemoval();
        TObj* part = shell.InsertObjectByMode(engine.Container, engine.Container, 110, x, y);
        engine.AfterBoardChange();
        run.SetActivePart(part);
        JournalService().NotifyDrawLayerChanged(nullptr, engine.Container->pageIndex, nullptr, 0);
      }
      break;
    case 43:
      RunPartEditAction(engine, run.ActivePart() ? 7 : 1);
      break;
    case 52:
      if (TObj* target = engine.PartEditPanel.Target) {
        const bool player = target->kind == kindSound || target->kind == kindRecording;
        (player ? engine.PartEditPanel.EditTarget2 : engine.PartEditPanel.EditTarget1) = target;
      }
      RunPartEditAction(engine, -1);
      break;
    case 54:
      if (TObj* active = run.ActivePart()) shell.PostCommand(51, active, 0);
      break;
    case 57:
      RunPartEditAction(engine, draggable ? 18 : 19);
      break;
    case 58:
      RunPartEditAction(engine, reactsToMouse ? 25 : 24);
      break;
    case 63:
      engine.ClearCommand(1);
      break;
    case 64:
      engine.ClearCommand(5);
      break;
    case 65:
      engine.ClearCommand(7);
      break;
    case 66:
      engine.UndoMItemClick();
      break;
    case 67:
      engine.RedoMItemClick();
      break;
    case 68:
      engine.ClearCommand(3);
      break;
    case 69:
      engine.AddPage(nullptr, false);
      break;
    case 70:
      engine.AddPage(nullptr, true);
      break;
    case 71:
      engine.DeleteCurrentPage();
      break;
    case 73:
      if (TObj* root = shell.DocumentRoot())
        JournalService().NotifyTextChanged(*root, SysVarCode::SendPageNoToBoard,
                                           std::to_string(static_cast<int32_t>(root->pagePos)), nullptr, -1,
                                           "");
      break;
    default:
      if (const int32_t action = PartEditAction(id)) RunPartEditAction(engine, action);
      break;
  }
  // The board dialog's mode buttons leave their request behind; it runs as deferred commands.
  if (engine.PendingWindowMode != -1) {
    shell.PostCommand(33, nullptr, engine.PendingWindowMode);
    engine.PendingWindowMode = -1;
  }
  if (engine.PendingPageMode != -1) {
    shell.PostCommand(64, nullptr, engine.PendingPageMode);
    engine.PendingPageMode = -1;
  }
}

int32_t TKRBtnConfigF::ButtonIdByName(std::string_view name) {
  if (KeyNames.empty())
    for (uint8_t id = 0; id <= kLastButton; ++id)
      if (kButtons[id].key) KeyNames.emplace_back(kButtons[id].key, id);
  for (const auto& [key, id] : KeyNames)
    if (SameKey(key, name)) return id;
  return -1;
}

void TKRBtnConfigF::ExecuteButtonCommandByName(std::string_view name) {
  const int32_t id = ButtonIdByName(name);
  if (id >= 0) ExecuteButtonCommand(static_cast<uint8_t>(id));
}

void TKRBtnConfigF::ShowToolPanelByName(std::string_view name) {
  const int32_t id = ButtonIdByName(name);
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
  static constexpr std::array<uint8_t, 11> kKinds = {1, 2, 9, 4, 3, 5, 10, 6, 7, 8, 10};
  const int32_t n = ReadDecimal(value);
  if (n < 0 || n > 10) return;
  const uint8_t kind = kKinds[n];
  BoardSettings& settings = engine_.Settings;
  int32_t width = 0;
  if (kind == 1 || kind == 2 || kind == 6 || kind == 9) width = 1;
  if (kind == 3 || kind == 4) width = 4;
  if (kind == 5) width = 7;
  int32_t flags = settings.PenFlags[t];
  if (kind == 5 || kind == 10) flags &= ~0xFF00;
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
  const uint32_t red = channel(n / 8 % 4);
  const uint32_t green = channel(n % 4);
  const uint32_t blue = channel(n % 8 / 4 + (n >= 32 ? 2 : 0));
  engine_.Settings.PenColor[t] = static_cast<int32_t>(red << 16 | green << 8 | blue);
  engine_.BuildButtonImages();
}

namespace {
std::unique_ptr<TKRBtnConfigF> theBtnConfig;
}  // namespace

TKRBtnConfigF* BtnConfig() {
  if (!theBtnConfig && !ModeFlags().player && ExeDM() != nullptr)
    theBtnConfig = std::make_unique<TKRBtnConfigF>(*ExeDM());
  return theBtnConfig.get();
}

void FreeBtnConfig() { theBtnConfig.reset(); }

}  // namespace quillory
