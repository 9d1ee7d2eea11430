#include "platform/Shellopen.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <thread>

#include "platform/Sysfile.h"

extern char** environ;

namespace quillory::platform {

namespace {

// Results of opening: success, and the failures that have a text of their own.
enum ShellResult {
  kNoMemory = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kBadFormat = 11,
  kShareViolation = 26,
  kAssocIncomplete = 27,
  kNoAssoc = 31,
  kSuccess = 42
};

const char* Reason(int result) {
  switch (result) {
    case kNoMemory:
      return "システムに､ メモリまたはリソースが足りません。";
    case kFileNotFound:
      return "指定されたファイルが見つかりませんでした。";
    case kPathNotFound:
      return "指定されたパスが見つかりませんでした。";
    case kBadFormat:
      return ".EXEファイルが無効です (Win32 .EXEではないか､ .EXEイメージ内のエラーです)。";
    case kShareViolation:
      return "共有違反が発生しました。";
    case kAssocIncomplete:
      return "ファイル名の関連付けが不完全､ または無効です。";
    case kNoAssoc:
      return "指定されたファイル名拡張子には､ アプリケーションが関連付けられていません。";
    default:
      return nullptr;
  }
}

int FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case ENOEXEC:
      return kBadFormat;
    case ETXTBSY:
      return kShareViolation;
    default:
      return kNoMemory;
  }
}

// Starts words[0] (the opener is searched in PATH, a program is taken as named) and waits for it.
int Spawn(const std::vector<std::string>& words, bool opener) {
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = opener ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                        : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return opener ? kNoAssoc : FromErrno(rc);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kSuccess;
  }
  if (!opener) return kSuccess;  // a started program's exit code is its own business
  if (!WIFEXITED(status)) return kAssocIncomplete;
  switch (WEXITSTATUS(status)) {
    case 0:
      return kSuccess;
    case 2:
      return kFileNotFound;
    case 3:
      return kNoAssoc;
    default:
      return kAssocIncomplete;
  }
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

int StartProgram(const std::vector<std::string>& words) {
  if (words.empty()) return ENOENT;
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return rc;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string ShellOpen(const std::string& command, const std::string& argument) {
  if (command.empty()) return {};
  const std::string ext = LowerExtension(command);
  if (ext == ".dll" || ext == ".sys") return {};
  int result;
  if (command == "*") {
    result = Spawn({"xdg-open", !argument.empty() && argument[0] == '-' ? "./" + argument : argument}, true);
  } else if (IsExecutableFile(command)) {
    std::vector<std::string> words{command};
    for (auto& w : SplitArguments(argument.substr(0, 1024))) words.push_back(std::move(w));
    result = Spawn(words, false);
  } else {
    // A name that starts with "-" would read as an option of the opener.
    result = Spawn({"xdg-open", command[0] == '-' ? "./" + command : command}, true);
  }
  const char* reason = Reason(result);
  if (!reason) return {};
  return std::string("子プロセスの起動に失敗しました。\r\n") + reason + "\r\r" + "ﾌｧｲﾙ名 : " + command +
         "\r" + "引数   : " + argument;
}

}  // namespace quillory::platform
