// Process-level routines: the lock by which each board window marks itself for other programs of the
// family, the message log, the machine-bound password code, the process id of a process handle and when
// a termination signal ends the process at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Sysfile.h"
#include "platform/Uihost.h"

namespace quillory {

// The window mutex of a board window: the lock file "Lumetrixa Window <n>" (n the window handle in
// decimal) in the per-user runtime folder, locked for as long as this object lives.
class WindowMutex {
 public:
  ~WindowMutex();
  WindowMutex(const WindowMutex&) = delete;
  WindowMutex& operator=(const WindowMutex&) = delete;

 private:
  friend std::unique_ptr<WindowMutex> CreateWindowMutex(platform::WindowId window);
  WindowMutex(platform::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  platform::UniqueFd fd_;  // holds the lock
  std::string path_;
};

// The path of the lock file of a window.
std::string WindowMutexPath(platform::WindowId window);
// Creates and takes the window mutex; nullptr when it cannot be made or another process holds it.
std::unique_ptr<WindowMutex> CreateWindowMutex(platform::WindowId window);
// Releases and removes it; nullptr is ignored.
void ReleaseWindowMutex(std::unique_ptr<WindowMutex> mutex);
// True while some process holds the window mutex of that window.
bool IsWindowMutexTaken(platform::WindowId window);

// Adds a line to the message window: "<part path> >> <text>".
void LogMessage(std::string_view partPath, std::string_view text);
// Adds a line without a part: ">>" directly followed by the text.
void LogMessage(std::string_view text);

// The machine-bound code of a text: as many upper-case hexadecimal elements, without separators, as the
// text's length plus the computer name's length plus 4 (lengths in UTF-16 units; an empty text counts
// as "*"). Keyed by a random per-user key, so the code differs between computers and users and stays
// the same on one. Creates the key on first use.
std::string MakeMachineBoundCode(const std::string& text);
// The computer's short name (the host name up to its first point).
std::string ComputerName();
// The key file: "machine.key" in the user's configuration folder for the program.
std::string MachineKeyPath();

// The process id behind a process handle (a pidfd); 0 when the handle names no process.
int64_t GetProcessIdOfHandle(int processHandle);

// While one lives, a termination signal (SIGTERM, SIGINT, SIGHUP) ends the process at once, from the
// signal handler, with code 0, instead of being answered on the user-interface thread once that is free.
// The start-up holds one while it opens the first board: nothing of the user's waits to be kept yet,
// and an open that takes long never holds the answer back. User-interface thread only; they nest, the
// outermost one's work folder counting.
class EndAtOnceOnSignal {
 public:
  // `workFolder`: this process's temporary folder, emptied of its files and removed on the way out; ""
  // for none.
  explicit EndAtOnceOnSignal(const std::string& workFolder);
  ~EndAtOnceOnSignal();
  EndAtOnceOnSignal(const EndAtOnceOnSignal&) = delete;
  EndAtOnceOnSignal& operator=(const EndAtOnceOnSignal&) = delete;
};
// Whether a termination signal ends the process at once; safe to call from a signal handler.
bool EndsAtOnceOnSignal();
// Removes the files of the work folder and the folder itself (kept when something else is left in it),
// then ends the process with code 0. Only calls that are safe in a signal handler.
[[noreturn]] void EndProcessAtOnce();

}  // namespace quillory
