// Opening documents, folders, addresses and programs for the board, and the one permission that lets a
// board's scripts do so.
#include <string>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Procutil.h"
#include "platform/Shellopen.h"
#include "platform/Sysfile.h"
#include "run/Simmain.h"

namespace quillory {

namespace {

// The text of a shell code that has one; none for success and for codes the system does not name.
const char* ShellCodeText(int code) {
  switch (code) {
    case platform::kShellNoMemory:
      return "システムに､ メモリまたはリソースが足りません。";
    case platform::kShellFileNotFound:
      return "指定されたファイルが見つかりませんでした。";
    case platform::kShellPathNotFound:
      return "指定されたパスが見つかりませんでした。";
    case platform::kShellBadFormat:
      return ".EXEファイルが無効です (Win32 .EXEではないか､ .EXEイメージ内のエラーです)。";
    case platform::kShellShareViolation:
      return "共有違反が発生しました。";
    case platform::kShellAssocIncomplete:
      return "ファイル名の関連付けが不完全､ または無効です。";
    case platform::kShellNoAssociation:
      return "指定されたファイル名拡張子には､ アプリケーションが関連付けられていません。";
    default:
      return nullptr;
  }
}

const TObj& BoardOf(const TObj& part) { return part.root ? *part.root : part; }

}  // namespace

std::string TSimMainF::ShellOpen(const std::string& command, const std::string& argument) {
  if (command.empty()) return {};
  const std::string parameters = TrimmedText(argument).empty() ? std::string() : argument;
  const std::string extension = platform::LowerExtension(command);
  // Drivers and libraries are never opened on a board's behalf.
  if (extension == ".dll" || extension == ".sys") return {};
  // "*" hands its folder to the desktop like any other item, every time: which window shows it, and
  // whether an earlier one comes to the front instead, is the desktop's affair, and this thread touches
  // no window.
  const platform::ShellResult result = platform::OpenWithDesktop(command, parameters);
  if (result.ok()) return {};
  std::string reason = result.reason;
  if (reason.empty()) {
    const char* text = ShellCodeText(result.code);
    if (text == nullptr) return {};
    reason = text;
  }
  return "子プロセスの起動に失敗しました。\r\n" + reason + "\r\r" + "ﾌｧｲﾙ名 : " + command + "\r" +
         "引数   : " + argument;
}

void TSimMainF::StartQueuedPrograms() {
  for (const auto& [command, argument] : FileM().TakeWaitingCommands()) {
    const std::string failure = ShellOpen(command, argument);
    if (!failure.empty()) ShowErrorMessage(failure);
  }
}

TSimMainF::LaunchAnswer TSimMainF::LaunchAnswerOf(const TObj& root) const {
  return launchBoard == &root ? launchAnswer : LaunchAnswer::Ask;
}

bool TSimMainF::MayLaunch(TObj& part, const std::string& item, const std::string& arguments) {
  const TObj& board = BoardOf(part);
  LaunchAnswer answer = LaunchAnswerOf(board);
  if (answer == LaunchAnswer::Ask) {
    const bool yes =
        AskYesNo("部品 " + part.GetFullPath() + " が次のファイルを開こうとしています。\r\r" +
                 "ﾌｧｲﾙ名 : " + item + "\r" + "引数   : " + arguments + "\r\r" + "開くことを許可しますか?");
    answer = yes ? LaunchAnswer::Allowed : LaunchAnswer::Refused;
    launchBoard = &board;
    launchAnswer = answer;
  }
  if (answer == LaunchAnswer::Allowed) return true;
  LogMessage(part.GetFullPath(), "ファイル " + item + " を開くことは許可されていません。");
  return false;
}

void TSimMainF::ClearLaunchPermission() {
  launchAnswer = LaunchAnswer::Ask;
  launchBoard = nullptr;
}

}  // namespace quillory
