// Hands a mail to the desktop's mail program on a worker thread, so that the board stays responsive
// while the program's compose window is open. The worker touches only the fields its creator filled
// before starting it, and nobody waits for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillory {

class TSendMailTh {
 public:
  // Filled by the creator before the thread starts, never touched afterwards.
  std::string Subject;
  std::string Body;
  std::string Attachment;  // a file path; none when empty
  std::string Recipient;   // one address; empty or ";" passes none

  // The mail launcher's argument vector: the launcher, "--utf8", the subject, body and attachment each
  // after its option, then the address when there is one.
  std::vector<std::string> Arguments() const;
  // Runs the mail launcher and waits for it to end; the done flag is set when it ended with 0. A
  // launcher that cannot be started, or that fails, ends the call quietly.
  void Execute();
  bool Done() const { return done_; }

  // Runs `mail` on a worker thread of its own, which calls `ended` (when given) with the done flag
  // and then frees it.
  static void Start(std::unique_ptr<TSendMailTh> mail, std::function<void(bool done)> ended = {});

 private:
  bool done_ = false;
};

// Makes `program` the mail launcher (searched in PATH; "xdg-email" unless changed) and returns the one
// before. Tests put a script of their own there.
std::string InstallMailLauncher(const std::string& program);

}  // namespace quillory
