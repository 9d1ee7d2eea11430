// A built program started as a child under the offscreen platform, in a home of its own below a folder
// (its home, tmp and run folders): it says "ready" (or "modal" for a box) on its standard output, and is
// killed should the test leave early.
#pragma once

#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <string>

namespace quillory::testing {

class ProgramProcess {
 public:
  // Makes `folder`'s home, tmp and run folders; `environment` may be changed before Start().
  explicit ProgramProcess(const std::string& folder) : environment(QProcessEnvironment::systemEnvironment()) {
    for (const char* sub : {"home", "tmp", "run"}) std::filesystem::create_directories(folder + "/" + sub);
    std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromStdString(folder + "/home"));
    environment.insert("TMPDIR", QString::fromStdString(folder + "/tmp"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder + "/run"));
    environment.insert("QUILLORY_ANNOUNCE_READY", "1");
  }
  ~ProgramProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(60000);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // Starts `program` with `arguments`; whether it started.
  bool Start(const std::string& program, const QStringList& arguments) {
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QString::fromStdString(program), arguments);
    return process_.waitForStarted(60000);
  }

  // Reads the standard output until the line `line` has come; false when the program ended or stayed
  // silent for two minutes first.
  bool WaitForLine(const std::string& line) {
    const std::string whole = line + "\n";
    while (output_.find(whole) == std::string::npos && process_.waitForReadyRead(120000))
      output_ += process_.readAllStandardOutput().toStdString();
    return output_.find(whole) != std::string::npos;
  }

  // Sends `signal` and waits for the end: the exit code, or -1 when the program did not end normally.
  int EndBySignal(int signal) {
    if (process_.state() == QProcess::NotRunning) return -1;
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    if (!process_.waitForFinished(120000) || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
  }

  std::string Errors() { return process_.readAllStandardError().toStdString(); }
  // The program's process id; 0 when it does not run.
  int64_t Pid() const { return process_.processId(); }

  QProcessEnvironment environment;

 private:
  QProcess process_;
  std::string output_;
};

}  // namespace quillory::testing
