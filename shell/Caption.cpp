#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <string>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Numbers.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "docfiles/Services.h"
#include "platform/Sysfile.h"
#include "player/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// The name of the file at `path`, without its folder.
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// `name` without the extension `ext` (lower case, with its dot) when it ends in it, whatever the case.
std::string WithoutExtension(const std::string& name, const std::string& ext) {
  return platform::LowerExtension(name) == ext ? name.substr(0, name.size() - ext.size()) : name;
}

// Where a part stands among its pages: " (index/count) " on a page; while it moves, the position to one
// decimal, with the page it moves to when that is one of its pages: " (p:target/count) ".
std::string PageText(const TObj& part) {
  const std::string count = std::to_string(part.PageCount());
  if (part.pagePos == part.pageIndex) return " (" + std::to_string(part.pageIndex) + "/" + count + ") ";
  const std::string position = DoubleText(std::floor(part.pagePos * 10 + 0.5) * 0.1);
  const int32_t target = part.anim.targetPage;
  if (target >= 0 && target < part.PageCount())
    return " (" + position + ":" + std::to_string(target) + "/" + count + ") ";
  return " (" + position + "/" + count + ") ";
}

// The magnification of the engine's view over its board image, "拡大[n%] ", when the view shows part of
// the image; empty otherwise. A view without width shows nothing and has no magnification.
std::string ZoomText() {
  const TKRExeDM* engine = ExeDM();
  if (engine == nullptr || engine->Board == nullptr) return {};
  const TRect& view = engine->ViewRect;
  if (view == engine->Board->placeRect() || view.Width() == 0) return {};
  return "拡大[" + std::to_string(int64_t{engine->Board->width()} * 100 / view.Width()) + "%] ";
}

// The window system shows the application's name after every window's own title, but takes the name
// only when a title is set: each window sets its title again.
void RetitleWindows() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) window->setTitle(window->title());
}

}  // namespace

std::string TMainForRunF::ApplicationTitleText() const {
  std::string name =
      TrimmedText(WithoutExtension(WithoutExtension(FileNameOf(CurrentDocumentPath()), ".jpeg"), ".exe"));
  if (name.empty()) name = "新規作成";
  if (!EditLinkName.empty()) name = EditLinkName;
  return name + " - Quillory";
}

std::string TMainForRunF::CaptionText() const {
  if (RootDocument == nullptr) return {};
  std::string text = WithoutExtension(FileNameOf(CurrentDocumentPath()), ".jpeg");
  if (const TPFile* container = RootDocument->container.get()) {
    if (container->readOnly)
      text = "保存ﾌｧｲﾙ名なし";
    else if (text.empty())
      text = "ﾌｧｲﾙ名なし";
  }
  if (!EditLinkName.empty()) text = "編集中(上書きで更新) " + EditLinkName;

  const BoardModeFlags& flags = ModeFlags();
  // The player shows no pages, only the name and the run state.
  if (flags.player) {
    text += ' ';
  } else {
    text += PageText(*RootDocument);
    if (const TObj* active = RunService().ActivePart()) text += active->GetPath() + PageText(*active);
  }

  if (Volume != -1) {
    if (Volume != 100) text += "音量Ctrl↓[" + std::to_string(Volume) + "%] ";
    if (IsRunPaused())
      text += "[Pause] ";
    else if (Speed != -1 && Speed != 100)
      text += "速度Ctrl←[" + std::to_string(Speed) + "%] ";
    if (flags.EditingTools) text += ZoomText();
  }
  return ListBoard ? "一覧 - " + text : text;
}

// Runs on every tick of the run loop: the texts are built each time, but Qt is told only of a change.
void TMainForRunF::UpdateCaption() {
  if (RootDocument == nullptr) return;
  if (ListBoard) DocfilesService().BuildListBoardPage(*RootDocument, RootDocument->pageIndex);
  const TObj* active = RunService().ActivePart();
  if ((active != nullptr ? active : RootDocument)->PageCount() == 0) return;
  const bool player = ModeFlags().player;
  if (!player) {
    const QString title = QString::fromStdString(ApplicationTitleText());
    if (QGuiApplication::applicationDisplayName() != title) {
      QGuiApplication::setApplicationDisplayName(title);
      RetitleWindows();
    }
  }
  const QString caption = QString::fromStdString(CaptionText());
  if (windowTitle() != caption) setWindowTitle(caption);
  if (player) PlayerService().ReevaluateControlBar();
}

void TMainForRunF::RunTimePopupMenuPopup() {
  QMenu& menu = *RunTimePopupMenu;
  MenuAction(menu, "FullScreenMItem").setChecked(isMaximized());
  MenuAction(menu, "PauseMItem").setChecked(IsRunPaused());
  MenuAction(menu, "DispBoarderMItem").setChecked(!windowFlags().testFlag(Qt::FramelessWindowHint));
  MenuAction(menu, "DispTrMItem").setChecked(windowOpacity() < 1.0);
  MenuAction(menu, "SoundUpMItem").setEnabled(Volume < 100);
  MenuAction(menu, "SoundDownMItem").setEnabled(Volume > 0);
  MenuAction(menu, "SpeedUpMItem").setEnabled(Speed < 500);
  MenuAction(menu, "SpeedDownMItem").setEnabled(Speed > 0);
}

}  // namespace quillory
