// The executor's longer steps: the context menu, leaving the board, cuts, tool-bar buttons, selecting a
// part, recompiling, and the playback program's commands.
#include <QCursor>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/Cmdline.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "platform/Sysfile.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Pointertools.h"

namespace quillory {
namespace {

// Tool-bar buttons the tool-bar command answers itself.
constexpr uint8_t kUndoButton = 66;
constexpr uint8_t kRedoButton = 67;
// An auto-saved board's name keeps at most this many bytes of the board's name.
constexpr size_t kMaxSavedNameBytes = 120;

// The board's name as one file-name component: separators and control characters become "_", a leading
// dot too (no hidden file, no "." or ".."), cut at a character boundary to a bounded length.
std::string FileNameComponent(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    safe += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
  }
  if (safe.size() > kMaxSavedNameBytes) {
    size_t cut = kMaxSavedNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
  }
  if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
  return safe;
}

// A dated save tries the name itself and then the names numbered "(2)" up to this in one folder.
constexpr int kDatedNames = 10;

// Whether something other than this user's own file bears the name `path`.
bool HeldByAnother(const std::string& path) {
  return !platform::NameIsFree(path) && !platform::IsOwnFile(path);
}

// The first of the dated names "<stem>.jpeg", "<stem>(2).jpeg" ... in `folder` that nothing bears or
// that this user's own file bears: a name another user holds (a link put there before the save, their
// file) is passed by. None when every name is held.
std::optional<std::string> FreeDatedName(const std::string& folder, const std::string& stem) {
  for (int n = 1; n <= kDatedNames; ++n) {
    const std::string name =
        folder + "/" + stem + (n == 1 ? std::string() : "(" + std::to_string(n) + ")") + ".jpeg";
    if (!HeldByAnother(name)) return name;
  }
  return std::nullopt;
}

// "5月3日14時07分09秒" for the time of `now`.
std::string SaveTimeText(const std::tm& now) {
  char text[64];
  std::snprintf(text, sizeof text, "%d月%d日%02d時%02d分%02d秒", now.tm_mon + 1, now.tm_mday, now.tm_hour,
                now.tm_min, now.tm_sec);
  return text;
}

}  // namespace

void TMainForRunF::RunContextMenu(intptr_t listBoardItem) {
  UpdatePass();
  const QPoint at = QCursor::pos();
  ShellServices& shell = ShellService();
  shell.CancelHint();
  TKRExeDM* engine = ExeDM();
  if (ModeFlags().player) {
    if (shell.PlayerControlBarInUse())
      shell.PopupPlayerMenu(at.x() - 4, at.y() - 4);
    else
      shell.PopupRunTimeMenu(at.x() - 4, at.y() - 4);
  } else if (ListBoard && ModeFlags().EditingTools && listBoardItem != 0) {
    // With the editing tools an entry of the file list offers its own operations.
    shell.DetachStylus();
    DocfilesService().PopupListMenu(listBoardItem, at.x() - 4, at.y() - 4);
    shell.AttachStylus();
  } else if (ModeFlags().EditingTools && engine != nullptr) {
    engine->MenuTarget = nullptr;
    shell.SetBoardCursor(ShellServices::BoardCursor::Default);
    const int32_t x = std::max(at.x(), 10);
    shell.DetachStylus();
    if (!engine->BoardMenuOpen) {
      // The mouse-enter handler undoes both when the menu has closed.
      engine->BoardMenuOpen = true;
      ++ModeFlags().UpdateBusy;
    }
    engine->PopupBoardMenu(x - 4, at.y() - 4);
    engine->MenuTarget = nullptr;
  } else if (ListBoard) {
    DocfilesServices& files = DocfilesService();
    files.SetListBoardItem(listBoardItem);
    if (listBoardItem != 0) {
      shell.DetachStylus();
      DialogsService().ShowBoardOperations(listBoardItem);
      shell.AttachStylus();
    }
  } else {
    shell.DetachStylus();
    shell.PopupRunTimeMenu(at.x() - 4, at.y() - 4);
  }
  ProcessMessagesGuarded();
}

void TMainForRunF::RunExit() {
  TKRExeDM* engine = ExeDM();
  const int32_t mode = engine != nullptr ? engine->Settings.AutoSaveMode : 0;
  if (mode == 1 || (mode == 2 && !DocfilesService().LastSaveFileName().empty())) {
    if (SaveUnderLastName()) StopBoard();
  } else if (mode == 3) {
    StopBoard();
  } else {
    DialogsServices& dialogs = DialogsService();
    dialogs.CloseTextEditor();
    const int32_t answer = dialogs.ShowExitPanel();
    // Saving from the exit question saves as the save command does: a board without a file name asks for
    // one, and a save that fails or is cancelled keeps the board.
    const bool ends = answer == 1 ? !DocfilesService().SaveFile().empty() : answer != -1;
    if (ends) StopBoard();
  }
}

bool TMainForRunF::SaveUnderLastName() {
  if (DocfilesService().LastSaveFileName().empty()) return SaveUnderDatedName();
  return !DocfilesService().SaveFile().empty();
}

bool TMainForRunF::SaveUnderDatedName() {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr || RootDocument == nullptr) return false;
  const std::tm now = LocalNow();
  const std::string saveFolder = DocfilesService().ResolveFolderPath(engine->Settings.SaveFolder);
  // Today's folder may be another user's or a link of theirs in a shared save folder: the board then
  // goes into the save folder itself. There another user may have put links or files at the names
  // a save is about to take, and a save may fail: the board then goes into the user's own data folder.
  std::vector<std::string> folders = {OwnFolderOr(saveFolder + "/" + DayFolderName(now), saveFolder)};
  const std::string dataFolder = ShellService().DataFolder();
  if (dataFolder != folders[0] && platform::IsOwnFolder(dataFolder)) folders.push_back(dataFolder);
  const std::string stem = FileNameComponent(RootDocument->name) + " " + SaveTimeText(now);
  for (const std::string& folder : folders) {
    const std::optional<std::string> name = FreeDatedName(folder, stem);
    if (name && SaveAsOwnFile(*name)) return true;
  }
  return false;
}

bool TMainForRunF::SaveAsOwnFile(const std::string& name) {
  // The save writes the board's own file: the new name becomes it, as a name chosen in the save dialog
  // does, so that the file the board came from is never written over.
  const std::string previous = std::exchange(CurrentDocumentPath(), name);
  // A link or file that another user put at the name while the save ran is no save of the user's.
  if (!DocfilesService().SaveFile().empty() && !HeldByAnother(name)) return true;
  CurrentDocumentPath() = previous;
  return false;
}

void TMainForRunF::StopBoard() {
  BoardClosing = true;
  RunService().RequestStop();
}

void TMainForRunF::RunCut(BoardCommand code, intptr_t variant) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  constexpr int32_t kLasso = 0, kRectangle = 1;
  if (code == BoardCommand::bcScissorsCut) {
    switch (variant) {
      case 0:
        engine->CutWithScissors(kLasso, true, false);
        break;
      case 1:
        if (!engine->CutWithScissors(kLasso, false, false)) engine->CutAroundPenStroke();
        break;
      case 2:
        engine->StrokeToFigure();
        break;
      case 3:
        engine->CutWithScissors(kLasso, true, true);
        break;
      default:
        return;
    }
  } else if (variant == 3) {
    engine->CutWithScissors(kRectangle, true, true);
  } else {
    engine->CutWithScissors(kRectangle, engine->Tool == pointer::kScissors, false);
  }
  if (TObj* active = RunService().ActivePart()) {
    const auto [x, y] = ShellService().LastClickPoint();
    engine->ShowClickFeedback(active, x, y);
  }
}

void TMainForRunF::RunToolbarButton(intptr_t id) {
  TKRExeDM* engine = ExeDM();
  if (engine == nullptr) return;
  const auto button = static_cast<uint8_t>(id);
  if (button == kUndoButton) {
    engine->UndoMItemClick();
    return;
  }
  if (button == kRedoButton) {
    engine->RedoMItemClick();
    return;
  }
  if (TKRBtnConfigF* config = BtnConfig()) config->ExecuteButtonCommand(button);
  const TRect boardRect{0, 0, engine->BoardWidth, engine->BoardHeight};
  if (WindowMode == -1 && !(boardRect == engine->ReportedBoardRect)) {
    engine->ReportedBoardRect = boardRect;
    InvalidateBoard();
  }
  if (windowFlags() & Qt::FramelessWindowHint) ShellService().SetTopmost(false);
}

void TMainForRunF::RunSelectPart(TObj* part, intptr_t packedPoint) {
  TKRExeDM* engine = ExeDM();
  if (!InBoard(part)) return;
  RunService().SetActivePart(part);
  if (engine == nullptr) return;
  // The sender packs y * 65536 + x into 32 bits; both halves keep their signs.
  const auto packed = static_cast<int32_t>(packedPoint);
  const auto [x, y] = packed == -1 ? ShellService().LastClickPoint()
                                   : std::pair<int32_t, int32_t>{packed % 65536, packed / 65536};
  engine->ShowClickFeedback(part, x, y);
}

void TMainForRunF::RunRecompile(TObj* part) {
  if (!InBoard(part)) return;
  ScriptServices& script = ScriptService();
  // What the compiler throws ends the command quietly; its errors are on the parts.
  try {
    script.CompilePart(*part, true);
    if (TObj* parent = part->parent) {
      script.CompilePart(*parent, true);
      for (size_t i = 0; i < parent->children.size(); ++i) script.CompilePart(*parent->children[i], false);
    }
    for (size_t i = 0; i < part->children.size(); ++i) script.CompilePart(*part->children[i], false);
    DialogsService().UpdateMessageList();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

bool TMainForRunF::RunPlayerCommand(const TEventData& item) {
  switch (static_cast<BoardCommand>(item.Code)) {
    case BoardCommand::bcContextMenu:
    case BoardCommand::bcClose:
    case BoardCommand::bcEndPartDrag:
    case BoardCommand::bcRenamePart:
    case BoardCommand::bcOpenFile:
    case BoardCommand::bcSwitchDocument:
      return true;
    case BoardCommand::bcOpenDropped:
      // The playback program opens no dropped files.
      DocfilesService().ClearDropText();
      releaseMouse();
      return false;
    case BoardCommand::bcSaveVideo:
      DocfilesService().SaveRecordingAsVideo();
      return false;
    default:
      // Saving (8) too: the playback program has no save-as, and its save names no file to end the board.
      return false;
  }
}

}  // namespace quillory
