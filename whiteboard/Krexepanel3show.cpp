// The engine's uses of the part panel: the drop, new-board and recording-end panels, the recording
// settings the panel's caller reads, and the new board the panel makes.
#include <algorithm>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Imgpixel.h"
#include "dialogs/Services.h"
#include "platform/Shellopen.h"
#include "render/Ink.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel3.h"

namespace quillory {

namespace {

// Option bits of the recording boxes, stored inverted (set: the box is not ticked).
constexpr int32_t kOptMovieHeightUnlimited = 1 << 9;
constexpr int32_t kOptNoRecordingEndPanel = 1 << 11;
constexpr int32_t kOptMovieNotWmv = 1 << 13;
constexpr int32_t kOpt2NoDatedFolder = 1 << 3;

// The map holds one byte per pixel, and a map that was never made counts as empty, so a board
// nobody drew on needs no allocation to pass. The scan stops at the first non-zero byte.
bool InkMapEmpty(const InkLayer& ink) {
  if (ink.ActiveInkMap == nullptr) return true;
  // Casting the first factor makes the whole product a size_t, so a large board is not multiplied
  // in a narrower type first.
  const size_t count = static_cast<size_t>(ink.InkWidth) * ink.InkHeight;
  return std::all_of(ink.ActiveInkMap, ink.ActiveInkMap + count, [](uint8_t b) { return b == 0; });
}

// Empty here also covers a missing board, a root that is not a picture and a page picture that
// cannot be read. A pixel counts as empty only when all 32 bits are zero, so one set bit anywhere
// makes the background count as content.
bool BackgroundPictureEmpty(TObj* board) {
  if (board == nullptr || !IsPictureKind(board->kind)) return true;
  const std::unique_ptr<TImg> picture = ReadPagePicture(*board);
  if (!picture) return true;
  const uint32_t* p = picture->pixels();
  return std::all_of(p, p + int64_t{picture->width()} * picture->height(), [](uint32_t v) { return v == 0; });
}

}  // namespace

// Only `cameraTarget` depends on `subject`, and a null subject gives false. The board is the
// shell's document root, not the engine's container.
PanelSituation CurrentPanelSituation(TKRExeDM& engine, const TObj* subject) {
  PanelSituation situation;
  ShellServices& shell = ShellService();
  situation.board = shell.DocumentRoot();
  situation.selfRunningEditable = ModeFlags().SelfRunningEditable;
  situation.runOnlyBorderless = ModeFlags().RunOnly && shell.BorderStyleNone();
  situation.clipboardHasData = FileM().ClipboardHasData();
  situation.frontEmpty = InkMapEmpty(engine.ink);
  situation.backgroundEmpty = BackgroundPictureEmpty(situation.board);
  situation.cameraTarget = subject != nullptr && IsCameraExecPart(*subject);
  return situation;
}

// The panel object is reused between uses, so its result is reset before the fields of this use
// are set. The answer goes into `PartEditPanel`, with -1 as the result when the panel cannot show.
void TKRExeDM::ShowPartEditPanel(TObj& target, int32_t flag) {
  TKRExePanel3& panel = KRExePanel3();
  panel.ResetResult();
  panel.Engine = this;
  panel.PanelMode = kObjEditMode;
  panel.EditTarget = &target;
  panel.CallerType = flag;
  if (!ShowKRExePanel3(panel)) panel.PanelResult = -1;
  PartEditPanel.ResultAction = panel.PanelResult;
  PartEditPanel.EditTarget1 = panel.TextEditPart;
  PartEditPanel.EditTarget2 = panel.KindEditPart;
}

bool TKRExeDM::DropPanelShowing() { return KRExePanel3Showing(); }

// `request` carries both the input and the answer: target, part, form and type go in, the result
// and the two box states come out.
void TKRExeDM::ShowDropPanel(DropPanelRequest& request) {
  TKRExePanel3& panel = KRExePanel3();
  panel.ResetResult();
  panel.Engine = this;
  panel.PanelMode = kDropObjMode;
  panel.CallerType = request.type;
  panel.DropDest = request.target;
  panel.DropSource = request.part;
  panel.BoardWindow = request.form;
  panel.OwnPartPending = request.ownPartPending;
  // A panel that cannot show is cancelled: nothing is placed.
  if (!ShowKRExePanel3(panel)) panel.PanelResult = -1;
  request.result = panel.PanelResult;
  // Both boxes are copied after a cancel too, so `request.result` has to be looked at first.
  request.backColorToTransparent = panel.Button("BackColorToTrColorCBox").checked;
  request.adjustBright = panel.Button("AdjustBrightCBox").checked;
  // The panel object lives on, so the pointer to the dropped part is taken out of it once the drop
  // is decided.
  panel.DropSource = nullptr;
}

// The outcome is not read here because `ChangeNewKROKBtnClick` makes the board itself while the
// panel is open.
void TKRExeDM::ShowNewBoardPanel() {
  if (ModeFlags().player) return;
  TKRExePanel3& panel = KRExePanel3();
  panel.ResetResult();
  panel.Engine = this;
  panel.PanelMode = kNewKRMode;
  ShowKRExePanel3(panel);
}

// False means that no panel was shown, and `choice` is then unchanged. True only says that it was
// shown; what the user chose is in `choice.result`.
bool TKRExeDM::ShowRecordingEndPanel(const std::string& title, RecordingEndChoice& choice) {
  if (ModeFlags().player) return false;
  TKRExePanel3& panel = KRExePanel3();
  panel.ResetResult();
  panel.Engine = this;
  panel.PanelMode = kRecEndMode;
  panel.Caption = title;
  panel.Button("UseRecSoundCBox").checked = choice.useSound;
  if (!ShowKRExePanel3(panel)) return false;
  choice.result = panel.PanelResult;
  choice.useSound = panel.Button("UseRecSoundCBox").checked;
  choice.addConnector = panel.Button("AddConnectorToRecObjCBox").checked;
  choice.usePlayPause = panel.Button("UsePlayPauseCBox").checked;
  choice.notRestore = panel.Button("NotRestoreCBox").checked;
  return true;
}

// The stored bits are inverted, so a word of zero turns all four settings on. With
// `OperationFlags` at 2048 (1 << 11), `showEndPanel` is false while `limitMovieHeight` and
// `movieAsWmv` stay true.
RecordingSessionSettings TKRExeDM::SessionSettings() {
  RecordingSessionSettings settings;
  settings.limitMovieHeight = (Settings.OperationFlags & kOptMovieHeightUnlimited) == 0;
  settings.showEndPanel = (Settings.OperationFlags & kOptNoRecordingEndPanel) == 0;
  settings.movieAsWmv = (Settings.OperationFlags & kOptMovieNotWmv) == 0;
  settings.folderPerDay = (Settings.OptionWord2 & kOpt2NoDatedFolder) == 0;
  settings.recordingFolder = Settings.RecordingFolder;
  return settings;
}

void TKRExePanel3::KRSizeCBoxSelect(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Sizes.items.size())) return;
  // The last entry stands for a size of the user's own. With five entries, 0 to 3 are taken as
  // they are and 4 goes on to the dialog below.
  if (index + 1 < static_cast<int32_t>(Sizes.items.size())) {
    SizeIndex = index;
    return;
  }
  TKRExeDM* engine = Engine;
  TObj* container = engine != nullptr ? engine->Container : nullptr;
  TRect rect;
  // Giving up the dialog leaves `SizeIndex` at the earlier choice.
  if (container == nullptr || !DialogsService().ShowChangeObjDialog(*container, 2, rect)) return;
  SetCustomSize(rect.right - rect.left, rect.bottom - rect.top);
}

void TKRExePanel3::ChangeNewKROKBtnClick() {
  const std::string entry =
      SizeIndex >= 0 && SizeIndex < static_cast<int32_t>(Sizes.items.size()) ? Sizes.items[SizeIndex] : "";
  const auto [width, height] = ParseBoardSize(entry);
  TKRExeDM* engine = Engine;
  const std::string name = engine != nullptr ? engine->Settings.NewBoardName : "KR";
  const std::vector<std::string> arguments = NewBoardArguments(width, height, name);
  // An empty list means no board is made, and it also guards the reads of elements 1 to 3 below.
  if (arguments.empty()) return;
  if (Button("ClearAllPageCBox").checked) {
    // Width and height are read back from the argument list, so replacing the document and
    // starting the program anew use the same values.
    const int32_t w = std::stoi(arguments[1]), h = std::stoi(arguments[2]);
    if (engine != nullptr) {
      engine->Settings.BoardWidth = w;
      engine->Settings.BoardHeight = h;
    }
    std::unique_ptr<TObj> board = TObj::CreateRoot(arguments[3], kindPicture);
    board->SetSizeCentered(w, h, nullptr);
    ShellService().SwitchDocument(board);
    return;
  }
  // Without the clear box the current document stays, and the new board is made by running this
  // program again with the arguments.
  FileM().QueueCommand(ProgramPath(), platform::JoinArguments(arguments));
}

}  // namespace quillory
