/*
 * Carries out open, trash, rename and shortcut on one entry of the file-list board.
 * SetListContextPart remembers the entry; RunListOperation takes and forgets it, checks Delete and
 * Rename against ListMenuStatesFor, and has ListTargetOf turn it into a target string for the
 * matching helper. A target is a file path or a marker: "*" for a new board, "**" for a
 * transparent one, "?" for the open-file command. Entries are known by their size and the four
 * commands by their name, both of which Listboard.cpp sets.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Listboard.h"
#include "parts/Exeobj.h"
#include "platform/Shellopen.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kListSettingsCommand = 61;
constexpr int32_t kListLastSuffix = 999;

const char kListNewBoard[] = "新しいボード";
const char kListTransparentBoard[] = "透明なボード";
const char kListOpenFile[] = "ファイルを開く";
const char kListChangeSettings[] = "設定の変更";

TObj*& ListContextPart() {
  static TObj* part = nullptr;
  return part;
}

bool ListIsBoardEntry(const TObj& part) { return part.width == 255 && part.height == 195; }
bool ListIsSettingsBlockEntry(const TObj& part) { return part.width == 255 && part.height == 48; }

std::string ListLowerExtensionOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// What an operation acts on; empty when it ends here (no entry, the settings command, a cancelled
// dialog).
std::string ListTargetOf(TObj& part, ListMenuItem item) {
  if (ListIsBoardEntry(part)) {
    // A board entry's text is the whole list line, while that of a settings entry, returned at the
    // end, is the bare path.
    const std::string path = FileListField(part.text, 1);
    return path.empty() ? "*" : path;
  }
  if (!ListIsSettingsBlockEntry(part)) return {};
  if (part.name == kListNewBoard) return "*";
  if (part.name == kListTransparentBoard) return "**";
  if (part.name == kListChangeSettings) {
    // The command can rebuild the list and so remove this very part; it is only posted here, and
    // the empty result ends the operation.
    ShellService().PostCommand(kListSettingsCommand, nullptr, 0);
    return {};
  }
  // A shortcut to the command needs no file yet, so no dialog is shown for it.
  if (part.name == kListOpenFile) return item == ListMenuItem::Shortcut ? "?" : ChooseListBoardFile();
  return part.text;
}

void ListOpen(const std::string& target) {
  if (!IsFullProgramFile(ShellService().ProgramFile())) return;
  // A settings file opens as a new board: it becomes the start settings, and the document gets the
  // same "*" as the new-board entry.
  if (ListLowerExtensionOf(target) == ".krs") {
    StartSettingsPath() = target;
    CurrentDocumentPath() = "*";
  } else {
    CurrentDocumentPath() = target;
  }
  // Nothing is loaded here; the paths are set first, and then the run is asked to stop.
  RunService().RequestStop();
}

void ListOpenInNewWindow(const std::string& target) {
  const std::string program = ShellService().ProgramFile();
  if (!IsFullProgramFile(program)) return;
  // An argument vector: the target reaches the new process as one word, never through a shell.
  FileM().QueueCommand(program, platform::JoinArguments({target}));
}

void ListMoveToTrash(TObj& part, const std::string& target) {
  // The list is not rebuilt after this operation, so alpha 0 is what takes the entry out of sight.
  part.SetAlpha(0);
  if (!QFile::moveToTrash(QString::fromStdString(target)))
    ShowErrorMessage("ゴミ箱への移動に失敗しました。\r" + target);
}

// The name without blanks at its ends and without the characters no file name may hold; "_" when
// nothing is left.
std::string ListCleanFileName(const std::string& wanted) {
  std::string name = TrimmedText(wanted);
  std::string kept;
  // Going byte by byte suits UTF-8, because the listed characters are ASCII and do not occur
  // inside longer ones. " a/b.c " becomes "abc".
  for (char c : name)
    if (std::string_view(".?\"\\:*/<>|").find(c) == std::string_view::npos) kept += c;
  return kept.empty() ? "_" : kept;
}

bool ListPathExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still counts as taken.
  return ::lstat(path.c_str(), &info) == 0;
}

// The first free of name, name_0 … name_998, else name_999 untested.
std::string ListFreePath(const std::string& folder, const std::string& name, const std::string& extension) {
  std::string path = folder + name + extension;
  // `folder` must end with a slash and `extension` include its dot. With a.jpeg and a_0.jpeg
  // taken, i = 0 gives a_0.jpeg and i = 1 gives a_1.jpeg, which is free.
  for (int32_t i = 0; ListPathExists(path) && i <= kListLastSuffix; ++i)
    path = folder + name + "_" + std::to_string(i) + extension;
  return path;
}

// Renames (or only renews) the file; the list is rebuilt when it worked.
void ListRenameAndRenew(std::string target) {
  const std::filesystem::path file(target);
  const std::string folder = file.parent_path().string() + "/";
  const std::string extension = file.extension().string();
  const std::string name = file.stem().string();
  const std::string answer = InputName("ﾌｧｲﾙ名の変更・日時更新", name, 2);
  // An answer that begins with a carriage return ends the operation with nothing changed.
  if (answer.rfind("\r", 0) == 0) return;
  if (answer != name) {
    // The file's own old name counts as taken too: for plan.jpeg the answer "plan?" is cleaned to
    // "plan" and ends as plan_0.jpeg.
    const std::string path = ListFreePath(folder, ListCleanFileName(answer), extension);
    // A rename never replaces a file: a taken last candidate fails instead.
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
      ShowErrorMessage("ﾌｧｲﾙ名の変更に失敗しました。\r" + target + "\r" + path);
      return;
    }
    target = path;
  }
  // The first element is the access time, which stays; the second is the modification time, which
  // the list sorts by, so the file moves towards the front.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  ReloadFileList();
}

struct ListShortcutPlan {
  std::string target;
  std::vector<std::string> arguments;
  std::string description;
  std::string linkName;
};

// A board file is linked directly; the other targets start the program with arguments. With the
// start settings /d/a.krs, the target "*" gives the arguments /d/a.krs and *, and the link name
// 新しいボード_a.
ListShortcutPlan ListPlanShortcut(const TObj& part, const std::string& target) {
  const std::string program = ShellService().ProgramFile();
  if (ListIsBoardEntry(part) && target != "*") {
    const std::filesystem::path file(target);
    return {target, {}, file.filename().string() + " へのショートカット", file.stem().string()};
  }
  const std::string settings = StartSettingsPath();
  const std::string suffix = settings.empty() ? std::string() : "_" + std::filesystem::path(settings).stem().string();
  if (target == "*" || target == "**") {
    const std::string title = target == "*" ? kListNewBoard : kListTransparentBoard;
    std::vector<std::string> words;
    if (!settings.empty()) words.push_back(settings);
    words.push_back(target);
    return {program, words, title + suffix + "へのショートカット", title + suffix};
  }
  if (target == "?") {
    if (settings.empty()) return {program, {}, "Quillory へのショートカット", "Quillory"};
    return {program, {settings}, "Quillory" + suffix + "へのショートカット", "Quillory" + suffix};
  }
  const std::string stem = std::filesystem::path(target).stem().string();
  return {program, {target, "***"}, stem + "ボードへのショートカット", stem + "ボード"};
}

void ListMakeShortcut(const TObj& part, const std::string& target) {
  const ListShortcutPlan plan = ListPlanShortcut(part, target);
  const std::string desktop = GetDesktopFolder();
  const std::string link = desktop + "/" + plan.linkName + ".desktop";
  // An empty desktop path skips the creation and ends in the same error message as a failed one.
  if (!desktop.empty() && ShellService().CreateShortcutFile(link, plan.target, platform::JoinArguments(plan.arguments),
                                                            plan.description))
    ShowInfoMessage(
        "ﾃﾞｽｸﾄｯﾌﾟにｼｮｰﾄｶｯﾄを作成しました。\rｼｮｰﾄｶｯﾄのﾀﾞﾌﾞﾙｸﾘｯｸで起動出来ます。\rｼｮｰﾄｶｯﾄをﾀｽｸﾊﾞｰにﾄﾞﾗｯｸﾞして追加する事も"
        "可能です。");
  else
    ShowErrorMessage("ｼｮｰﾄｶｯﾄの作成に失敗しました。ﾌｧｲﾙが書き込み禁止でないか確認下さい。\r" + plan.target);
}

}  // namespace

ListMenuStates ListMenuStatesFor(const TObj* part) {
  ListMenuStates states;
  if (part == nullptr) return states;
  if (ListIsBoardEntry(*part)) {
    states.open = states.openNewWindow = states.shortcut = true;
    // An entry without a path still opens, as "*", but there is no file to trash or rename.
    states.remove = states.rename = !FileListField(part->text, 1).empty();
  } else if (ListIsSettingsBlockEntry(*part)) {
    states.open = states.shortcut = true;
    std::string path;
    // Commands carry "?" as their text. Among them the settings command, whose name starts with
    // 設定, offers neither a new window nor a shortcut.
    if (part->text.find('?') != std::string::npos) {
      const bool settingsCommand = part->name.rfind("設定", 0) == 0;
      states.openNewWindow = !settingsCommand;
      if (settingsCommand) states.shortcut = false;
    } else {
      path = part->text;
      states.openNewWindow = true;
    }
    states.remove = states.rename = !path.empty();
  }
  return states;
}

TObj* ListEntryOf(TObj* part) {
  // The climb starts at the part itself, so an entry returns itself and null stays null.
  for (TObj* p = part; p != nullptr; p = p->parent)
    if (ListIsBoardEntry(*p) || ListIsSettingsBlockEntry(*p)) return p;
  return part;
}

void SetListContextPart(TObj* part) { ListContextPart() = part; }

void RunListOperation(ListMenuItem item) {
  TObj* part = ListContextPart();
  // The part may go with the next rebuild: it serves one operation.
  ListContextPart() = nullptr;
  if (part == nullptr) return;
  const ListMenuStates states = ListMenuStatesFor(part);
  // Has to come before ListTargetOf: the new-board command has the target "*", which must reach
  // neither trash nor rename, and the open-file command would first show its dialog.
  if ((item == ListMenuItem::Delete && !states.remove) || (item == ListMenuItem::Rename && !states.rename)) return;
  const std::string target = ListTargetOf(*part, item);
  if (target.empty()) return;
  switch (item) {
    case ListMenuItem::Open:
      ListOpen(target);
      break;
    case ListMenuItem::OpenNewWindow:
      ListOpenInNewWindow(target);
      break;
    case ListMenuItem::Delete:
      ListMoveToTrash(*part, target);
      break;
    case ListMenuItem::Rename:
      ListRenameAndRenew(target);
      break;
    case ListMenuItem::Shortcut:
      ListMakeShortcut(*part, target);
      break;
    case ListMenuItem::None:
      break;
  }
}

// `item` carries the address of a part; with 0 the context becomes null and the next operation
// does nothing.
void BoardDocfilesServices::SetListBoardItem(intptr_t item) {
  SetListContextPart(ListEntryOf(reinterpret_cast<TObj*>(item)));
}

void BoardDocfilesServices::PopupListMenu(intptr_t item, int32_t x, int32_t y) {
  quillory::PopupListMenu(ListEntryOf(reinterpret_cast<TObj*>(item)), x, y);
}

}  // namespace quillory
