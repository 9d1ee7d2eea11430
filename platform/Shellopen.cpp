#include "platform/Shellopen.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace quillory::platform {

namespace {

// The opener hands the request to the desktop and ends; one that opens the item itself keeps running,
// and the command thread must not wait for that.
constexpr auto kOpenerReportTime = std::chrono::seconds(5);

std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& Opener() {
  static std::string opener = "xdg-open";
  return opener;
}

std::string SystemReason(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

// A spawn's errno as the shell's code where one matches, else with the system's reason.
ShellResult FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return {kShellFileNotFound, {}};
    case ENOTDIR:
      return {kShellPathNotFound, {}};
    case ENOEXEC:
      return {kShellBadFormat, {}};
    case ETXTBSY:
      return {kShellShareViolation, {}};
    case ENOMEM:
      return {kShellNoMemory, {}};
    default:
      return {kShellAssocIncomplete, SystemReason(error)};
  }
}

// The opener's documented exit codes: 2 the item does not exist, 3 no tool for it.
ShellResult FromOpenerStatus(int status) {
  if (!WIFEXITED(status)) return {kShellAssocIncomplete, {}};
  switch (WEXITSTATUS(status)) {
    case 0:
      return {};
    case 2:
      return {kShellFileNotFound, {}};
    case 3:
      return {kShellNoAssociation, {}};
    default:
      return {kShellAssocIncomplete, {}};
  }
}

std::vector<char*> Argv(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The end of a child, handed from the thread that collects it to the one that may wait for it.
struct ChildEnd {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int status = 0;
};

// Collects `pid` on a helper thread so that no child is left a zombie, whoever waits.
std::shared_ptr<ChildEnd> CollectLater(pid_t pid) {
  auto end = std::make_shared<ChildEnd>();
  std::thread([pid, end] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(end->mutex);
    end->status = status;
    end->done = true;
    end->ended.notify_all();
  }).detach();
  return end;
}

// Hands `item` to the desktop's opener as its one argument.
ShellResult RunOpener(const std::string& item) {
  std::string opener;
  {
    std::lock_guard<std::mutex> lock(OpenerMutex());
    opener = Opener();
  }
  // An item that starts with "-" would read as an option of the opener.
  const std::vector<std::string> words{opener, !item.empty() && item[0] == '-' ? "./" + item : item};
  std::vector<char*> argv = Argv(words);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return {kShellNoAssociation, {}};
  const std::shared_ptr<ChildEnd> end = CollectLater(pid);
  std::unique_lock<std::mutex> lock(end->mutex);
  if (!end->ended.wait_for(lock, kOpenerReportTime, [&] { return end->done; })) return {};
  return FromOpenerStatus(end->status);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string InstallDesktopOpener(const std::string& program) {
  std::lock_guard<std::mutex> lock(OpenerMutex());
  return std::exchange(Opener(), program);
}

int StartProgramWithId(const std::vector<std::string>& words, int32_t& processId) {
  if (words.empty()) return ENOENT;
  std::vector<char*> argv = Argv(words);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return rc;
  CollectLater(pid);
  processId = pid;
  return 0;
}

int StartProgram(const std::vector<std::string>& words) {
  int32_t processId = 0;
  return StartProgramWithId(words, processId);
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return {};
  const std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    // An empty entry would mean the current folder: never searched.
    if (!folder.empty() && folder[0] == '/' && IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
    start = end + 1;
  }
  return {};
}

std::optional<StartedProgram> StartKeptProgram(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  std::vector<char*> argv = Argv(words);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  // The handle is taken before anyone can collect the child, so it names this child and no other.
  StartedProgram program{pid, UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))};
  CollectLater(pid);
  return program;
}

void EndKeptProgram(const StartedProgram& program) {
  if (program.process.valid()) ::syscall(SYS_pidfd_send_signal, program.process.get(), SIGTERM, nullptr, 0);
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') ++run;
      const bool beforeQuote = i + run < text.size() && text[i + run] == '"';
      word.append(beforeQuote ? run / 2 : run, '\\');
      inWord = true;
      i += run - 1;
      if (beforeQuote && run % 2 == 1) {
        word += '"';
        ++i;
      }
    } else if (c == '"') {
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

std::string JoinArguments(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    if (!word.empty() && word.find_first_of(" \t\"\\") == std::string::npos) {
      text += word;
      continue;
    }
    text += '"';
    size_t backslashes = 0;
    for (char c : word) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count double only in front of a quote, the word's own or the closing one.
      text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      text += c;
    }
    text.append(backslashes * 2, '\\');
    text += '"';
  }
  return text;
}

ShellResult OpenWithDesktop(const std::string& command, const std::string& parameters) {
  if (command.empty()) return {kShellFileNotFound, {}};
  if (command == "*") return RunOpener(parameters);
  struct stat st {};
  if (::stat(command.c_str(), &st) != 0 && errno == EACCES)
    return {kShellAssocIncomplete, SystemReason(EACCES)};
  if (!IsExecutableFile(command)) return RunOpener(command);
  std::vector<std::string> words{command};
  for (std::string& w : SplitArguments(parameters)) words.push_back(std::move(w));
  const int error = StartProgram(words);
  return error == 0 ? ShellResult{} : FromErrno(error);
}

}  // namespace quillory::platform
