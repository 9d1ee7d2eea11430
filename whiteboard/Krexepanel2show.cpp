// The engine's uses of the pop-up settings panel: what a show reads of the board, and the scissors'
// panel of conversions and captures with what its choice does.
#include <algorithm>
#include <memory>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel2.h"
#include "whiteboard/Krexepanel3.h"
#include "whiteboard/Pointertools.h"

namespace quillory {

namespace {

// Layer modes above 5 put a part behind the ink, as the page background.
constexpr int32_t kLastFrontLayerMode = 5;
constexpr int32_t kScreenAreaPart = 5;

bool HasBackgroundPart(const TObj* root) {
  const PlacementList* page = root != nullptr ? root->PageList(root->pageIndex) : nullptr;
  if (page == nullptr) return false;
  return std::any_of(page->begin(), page->end(), [](const std::unique_ptr<Placement>& p) {
    return p && p->part != nullptr && (p->part->anim.dragFlags & 0x0F) > kLastFrontLayerMode;
  });
}

// A dialog the chosen action opens runs with the pump free.
class PumpReleased {
 public:
  PumpReleased() { UnlockPump(); }
  ~PumpReleased() { LockPump(); }
  PumpReleased(const PumpReleased&) = delete;
  PumpReleased& operator=(const PumpReleased&) = delete;
};

}  // namespace

Panel2Situation CurrentPanel2Situation(TKRExeDM& engine) {
  ShellServices& shell = ShellService();
  const PanelSituation board = CurrentPanelSituation(engine, nullptr);
  Panel2Situation situation;
  situation.selfRunningEditable = board.selfRunningEditable;
  if (board.board != nullptr && board.board->container != nullptr)
    situation.documentFile = board.board->container->fileName;
  situation.settingsFile = engine.SettingsFilePath;
  situation.dataFolder = shell.DataFolder();
  situation.hasNoInk = board.frontEmpty;
  situation.hasNoBackground = board.backgroundEmpty && !HasBackgroundPart(board.board);
  situation.pageHasPlacements =
      board.board != nullptr && board.board->PageList(board.board->pageIndex) != nullptr;
  return situation;
}

void TKRExeDM::ShowCutActionsPanel() {
  if (ModeFlags().player) return;
  TKRExePanel2& panel = KRExePanel2();
  panel.Engine = this;
  panel.PanelMode = kCutterMode;
  // A panel that cannot show is cancelled: nothing is converted.
  if (!ShowKRExePanel2(panel)) return;
  const int32_t result = panel.PanelResult;
  const PumpLockGuard locked;
  ShellServices& shell = ShellService();
  switch (result) {
    case 1:
    case 5: {
      {
        const PumpReleased released;
        if (result == 1) {
          InsertNewPart(kScreenAreaPart, true);
        } else {
          ShowCameraImageDialog();
        }
      }
      SwitchTool(pointer::kArrow);
      shell.SetBoardCursor(ShellServices::BoardCursor::Default);
      break;
    }
    case 4:
      InkToImageParts(true);
      break;
    case 6:
      FlattenPage();
      break;
    case 7: {
      if (Container == nullptr) break;
      ink.SaveCurrentInk();
      RunServices& run = RunService();
      run.SetActivePart(nullptr);
      shell.ClearInsertTarget();
      const auto [x, y] = shell.CursorClientPos();
      TObj* part = shell.InsertObjectByMode(Container, Container, 110, x, y);
      run.SetActivePart(part);
      Container->MarkChanged();
      break;
    }
    case 8:
    case 9:
      BuildButtonImages();
      InvalidateButton(pointer::kScissors);
      break;
    default:
      break;
  }
}

}  // namespace quillory
