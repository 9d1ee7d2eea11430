/*
 * Builds the mail launcher's command line, runs it as a child process and notes whether it
 * succeeded. Start moves the mail into a detached thread, where Execute takes the words from
 * Arguments, spawns the launcher and waits for it, after which the callback gets the result. The
 * launcher's name is shared between threads, so it is read and changed under one mutex.
 */
#include "net/Sendmail.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace quillory {

namespace {

std::mutex& LauncherMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& Launcher() {
  static std::string launcher = "xdg-email";
  return launcher;
}

// The address as the launcher's last argument. One that starts with "-" would read as an option.
bool PassesAddress(const std::string& recipient) {
  return !recipient.empty() && recipient != ";" && !recipient.starts_with('-');
}

}  // namespace

std::string InstallMailLauncher(const std::string& program) {
  std::lock_guard<std::mutex> lock(LauncherMutex());
  return std::exchange(Launcher(), program);
}

std::vector<std::string> TSendMailTh::Arguments() const {
  std::vector<std::string> words;
  {
    std::lock_guard<std::mutex> lock(LauncherMutex());
    words.push_back(Launcher());
  }
  words.insert(words.end(), {"--utf8", "--subject", Subject, "--body", Body});
  if (!Attachment.empty()) words.insert(words.end(), {"--attach", Attachment});
  if (PassesAddress(Recipient)) words.push_back(Recipient);
  return words;
}

void TSendMailTh::Execute() {
  std::vector<std::string> words = Arguments();
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  pid_t ended = 0;
  // A signal can interrupt the wait; without the retry a running launcher would count as failed.
  while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  done_ = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void TSendMailTh::Start(std::unique_ptr<TSendMailTh> mail, std::function<void(bool done)> ended) {
  try {
    std::thread([mail = std::move(mail), ended = std::move(ended)] {
      mail->Execute();
      // The callback runs on the worker thread, not on the one that called Start.
      if (ended) ended(mail->Done());
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the mail is not handed over, as when the launcher fails.
  }
}

}  // namespace quillory
