// New parts of the new and add dialog and the tool panel: a text part from the text template, a sound
// recorded at once, a screen area or capture, a table or graph, a recording part; the recording part a
// slide from the record button places at the pointer; the camera still dialog.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Progress.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "parts/Soundobj.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

enum NewPartCode : int32_t {
  kNewText = 1,
  kNewSound = 3,
  kNewScreenArea = 5,
  kNewTable = 6,
  kNewScreenCapture = 8,
  kNewRecording = 10,
};

constexpr uint8_t kNewPartRunFlag = 0x10;         // the run-state bit of the first animation byte
constexpr uint8_t kNewPartDragMode = 4;           // "移動・変形・回転"
constexpr uint8_t kClickPlaysCount = 3;           // mouse mode "ｸﾘｯｸで実行(指定回数)"
constexpr int32_t kTextFromTemplate = 0x1000000;  // text-start word: the editor clears the copied text
constexpr uint8_t kFixedPlainConnector = 5;       // "接続用ｺﾈｸﾀ（固定）"
constexpr int32_t kNewConnectorRadius = 10;
constexpr int32_t kRecordEdgeMargin = 24;  // client pixels kept between a placed recording and the edge
constexpr int32_t kOpenTextEditorCommand = 2;

constexpr char kSoundMemo[] = "ｸﾘｯｸでｻｳﾝﾄﾞを再生します。";
constexpr char kRecordingMemo[] =
    "記録部品は部品操作や描画を記録します。ｸﾘｯｸで記録待ち,開始,終了,再生,停止に切り替わります。\n\n";
constexpr char kPlacedRecordingMemo[] =
    "記録部品を子部品として配置することで親部品とその子部品への操作のみが記録対象とすることが出来ます。"
    "記録後はｸﾘｯｸで再生と停止（上下反転時は一時停止あり、左右反転時は繰返し）です。"
    "記録中に入力があればｻｳﾝﾄﾞ部品も作成されます。";
constexpr char kRecordingScript[] = "Out;\r\n";

bool IsNewPartCode(int32_t code) {
  return code == kNewText || code == kNewSound || code == kNewScreenArea || code == kNewTable ||
         code == kNewScreenCapture || code == kNewRecording;
}

void SetNewPartDragMode(TObj& part) {
  part.anim.dragFlags = static_cast<uint8_t>((part.anim.dragFlags & 0xF0) | kNewPartDragMode);
}

// Into the keyframe on the parent's current page, without events: nothing of the part runs yet.
void PlaceNewPartAt(TObj& part, double x, double y) {
  part.x = x;
  part.y = y;
  part.StoreX(false, nullptr);
  part.StoreY(false, nullptr);
}

void CompileNewPart(TObj& part) {
  ScriptServices& script = ScriptService();
  script.CompilePart(part, true);
  script.RecompileDependants(part);
}

TConnector& AddNewConnector(TObj& part, double x, double y, uint8_t kind) {
  auto connector = std::make_unique<TConnector>();
  connector->localX = x;
  connector->localY = y;
  connector->radius = kNewConnectorRadius;
  connector->kind = kind;
  connector->owner = &part;
  TConnector& added = *connector;
  part.connectors.push_back(std::move(connector));
  added.UpdateWorldPos();
  return added;
}

void AnnounceNewPart(TObj& part) { JournalService().NotifyPartAddedOrRemoved(nullptr, &part, -1, nullptr); }

// The run takes the new part up on its page and makes it the active part.
void StartNewPartInRun(TObj& part) {
  RunServices& run = RunService();
  run.InitPartTreeForRun(part);
  run.PageChanged(part, part.pageIndex);
  run.ShowPart(part);
  run.SetActivePart(&part);
}

// The part the new one goes under: the active part chosen before the earlier commands ran, unless one of
// them took it off the board; then the document root.
TObj* NewPartParent(TObj& root, TObj* chosen) {
  return chosen != nullptr && root.IsSelfOrDescendant(chosen) ? chosen : &root;
}

void InsertTextPart(TKRExeDM& dm, TObj& parent) {
  TObj& part = TObj::Clone(parent, *dm.FindTextTemplate(&parent), -1);
  part.DeleteConnector(-1, nullptr);
  if (part.name.rfind("Text", 0) != 0) part.RenameObject("Text", false);
  // The copy is not announced yet, so its children leave without a notice of their own.
  std::vector<TObj*> children;
  for (const auto& child : part.children) children.push_back(child.get());
  for (TObj* child : children) child->RemoveFromPage(-3, nullptr);
  if (TrimmedText(part.scriptData.script).empty()) part.scriptData.script.clear();
  part.anim.dispAnim = 0;
  part.anim.loopAnim = 0;
  part.anim.playing = 0;
  part.SetPagePos(0);
  dm.TextStartWord |= kTextFromTemplate;
  part.anim.mouseModes = 0;
  PlaceNewPartAt(part, 0, 0);
  part.anim.runFlags |= kNewPartRunFlag;
  CompileNewPart(part);
  SetNewPartDragMode(part);
  AnnounceNewPart(part);
  dm.SetSelectedPart(&part);
  // The queued command opens the editor on the part to edit, not on the posted part.
  dm.PartToEdit = &part;
  ShellService().PostCommand(kOpenTextEditorCommand, &part, 0);
}

void InsertSoundPart(TKRExeDM& dm, TObj& parent) {
  TObj& part = *TObj::CreateChild(parent, "Sound", kindSound, -1);
  part.anim.runFlags |= kNewPartRunFlag;
  part.memo = kSoundMemo;
  CompileNewPart(part);
  part.SetPagePos(0);
  part.anim.mouseModes = static_cast<uint8_t>((part.anim.mouseModes & 0xF0) | kClickPlaysCount);
  PlaceNewPartAt(part, 0, 0);
  SetNewPartDragMode(part);
  if (auto* sound = dynamic_cast<TSoundObjData*>(part.kindData.get()))
    sound->LoadFile("", static_cast<SoundFormatCode>(dm.Settings.SoundFormat));
  AddNewConnector(part, 0, 0, ckReceive);
  AnnounceNewPart(part);
  StartNewPartInRun(part);
  if (!MediaService().ShowSoundEditor(part, true)) part.RemoveFromPage(-1, nullptr);
}

// A screen picture the dialog did not put into the board is offered through the drop panel, which
// places copies of it; the dialog's own copy goes afterwards.
void OfferScreenPart(TKRExeDM& dm, std::unique_ptr<TObj> picture) {
  JournalService().MarkUndoStep();
  dm.PendingPastedPart = picture.get();
  DocfilesService().ShowDropObjPanel(*picture, 1);
  dm.PendingPastedPart = nullptr;
}

// A screen picture in the board shrinks to fit its parent, each axis on its own.
void TakeScreenPart(TObj& part, TObj& parent) {
  SetNewPartDragMode(part);
  if (part.width > parent.width) part.SetScaleX(static_cast<double>(parent.width) / part.width);
  if (part.height > parent.height) part.SetScaleY(static_cast<double>(parent.height) / part.height);
  if (part.PageCount() >= 2) part.UpdatePageControls(true, false, nullptr);
  AnnounceNewPart(part);
  StartNewPartInRun(part);
}

void InsertScreenPart(TKRExeDM& dm, TObj& parent, bool throughDialog) {
  ShellServices& shell = ShellService();
  MediaServices& media = MediaService();
  std::unique_ptr<TObj> loose;
  shell.HideOtherForms(nullptr, false);
  TObj* placed =
      throughDialog ? media.ShowScreenCaptureDialog(parent, loose) : media.ShowScreenCutter(parent, loose);
  ProcessMessagesGuarded();
  shell.RestoreOtherForms(nullptr, false);
  if (shell.IsTransparentPage()) {
    shell.SetLayeredMode(false);
    shell.SetLayeredMode(true);
  }
  if (loose)
    OfferScreenPart(dm, std::move(loose));
  else if (placed != nullptr)
    TakeScreenPart(*placed, parent);
}

void InsertTablePart(TObj& parent) {
  TObj* part = TablesService().AddTable(parent);
  if (part == nullptr) return;
  AnnounceNewPart(*part);
  RunService().SetActivePart(part);
}

// "Rec" under `parent` on its current page, back to its first page when shown.
TObj& CreateRecordingPart(TObj& parent, const std::string& memo) {
  TObj& part = *TObj::CreateChild(parent, "Rec", kindRecording, -1);
  part.memo = memo;
  part.anim.autoZeroPage = 1;
  return part;
}

// Upside down, which gives the played recording a pause state; its script holds "Out", which the
// connector on its right edge passes on; the one on its left edge takes input. Announced as added.
void FinishRecordingPart(TObj& part) {
  part.scaleY = -1.0;
  part.StoreScaleY(false, nullptr);
  SetNewPartDragMode(part);
  part.scriptData.script = kRecordingScript;
  ScriptService().CompilePart(part, true);
  const int32_t half = part.width / 2;
  AddNewConnector(part, -half, 0, ckReceive);
  AddNewConnector(part, half, 0, kFixedPlainConnector).LinkValueByName("Out");
  AnnounceNewPart(part);
}

void InsertRecordingPart(TObj& parent) {
  TObj& part = CreateRecordingPart(parent, kRecordingMemo);
  PlaceNewPartAt(part, 0, 0);
  FinishRecordingPart(part);
  RunService().SetActivePart(&part);
}

// A centre coordinate that keeps a part of half extent `half` within -limit .. limit; a part larger than
// that ends flush with the upper side.
double KeepRecordingInside(double centre, double half, double limit) {
  if (centre - half < -limit) centre = -limit + half;
  if (centre + half > limit) centre = limit - half;
  return centre;
}

}  // namespace

void TKRExeDM::InsertNewPart(int32_t code, bool asChild) {
  if (ModeFlags().player || !IsNewPartCode(code)) return;
  RunServices& run = RunService();
  TObj* const root = run.RunningRoot();
  if (root == nullptr) return;
  TObj* const chosen = asChild ? run.ActivePart() : nullptr;
  run.SetActivePart(nullptr);
  TKRExeDM::RunEarlierCommands();
  TObj& parent = *NewPartParent(*root, chosen);
  switch (code) {
    case kNewText:
      InsertTextPart(*this, parent);
      break;
    case kNewSound:
      InsertSoundPart(*this, parent);
      break;
    case kNewScreenArea:
    case kNewScreenCapture:
      InsertScreenPart(*this, parent, code == kNewScreenCapture);
      break;
    case kNewTable:
      InsertTablePart(parent);
      break;
    case kNewRecording:
      InsertRecordingPart(parent);
      break;
  }
  if (code != kNewText) ShellService().BringToFront();
}

void TKRExeDM::PlaceRecordingPart(int32_t x, int32_t y) {
  if (ModeFlags().player || Container == nullptr) return;
  const auto [clientWidth, clientHeight] = ShellService().ClientSize();
  x = std::max(std::min(x, clientWidth - kRecordEdgeMargin), kRecordEdgeMargin);
  y = std::max(std::min(y, clientHeight - kRecordEdgeMargin), kRecordEdgeMargin);
  std::tie(x, y) = ViewPoint(x, y);
  TObj& part = CreateRecordingPart(*Container, std::string(kRecordingMemo) + kPlacedRecordingMemo);
  const auto [pageX, pageY] = PagePoint(x, y);
  const double bx = KeepRecordingInside(pageX, part.EffectiveScaleX() * part.width / 2, Container->width / 2);
  const double by =
      KeepRecordingInside(-pageY, part.EffectiveScaleY() * part.height / 2, Container->height / 2);
  PlaceNewPartAt(part, bx, -by);
  FinishRecordingPart(part);
}

void TKRExeDM::ShowCameraImageDialog() {
  if (!ModeFlags().player) MediaService().ShowCameraImageDialog();
}

}  // namespace quillory
