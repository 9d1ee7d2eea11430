// Opening a file, folder, program or web address the way the desktop does, never through a shell. Every
// routine here may run on a worker thread and touches no window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sysfile.h"

namespace quillory::platform {

// The shell's return codes that have a text of their own; every code above 32 means success.
enum ShellCode : int {
  kShellNoMemory = 0,
  kShellFileNotFound = 2,
  kShellPathNotFound = 3,
  kShellBadFormat = 11,
  kShellShareViolation = 26,
  kShellAssocIncomplete = 27,
  kShellNoAssociation = 31,
  kShellOk = 42,
};

// How an open request went: a shell code, and for a failure that has no code of its own (access
// denied, ...) the system's reason in `reason` with `code` kShellAssocIncomplete.
struct ShellResult {
  int code = kShellOk;
  std::string reason;
  bool ok() const { return code > 32; }
};

// Opens `command`: an executable file starts from an argument vector (the command, then the words of
// `parameters` split by SplitArguments) and is not waited for; "*" hands the folder `parameters` to the
// desktop's opener; any other file, folder or address goes to the desktop's opener as its one argument
// (the parameters are not passed on). The opener is given a few seconds to report a failure; one that is
// still busy then counts as started. An empty command starts nothing and fails with kShellFileNotFound.
ShellResult OpenWithDesktop(const std::string& command, const std::string& parameters);

// Makes `program` the desktop's opener (searched in PATH; "xdg-open" unless changed) and returns the one
// before. Tests put a script of their own there.
std::string InstallDesktopOpener(const std::string& program);

// Starts the program `words[0]` with the other words as its arguments, never through a shell, and does
// not wait for it (a helper thread collects its end). 0 when it started, else the errno of the failure.
int StartProgram(const std::vector<std::string>& words);
// StartProgram, giving the started process's id in `processId` (left unchanged on failure).
int StartProgramWithId(const std::vector<std::string>& words, int32_t& processId);

// A program started and kept: its process id and a handle on the process itself, which a later end
// reaches even when the id was reused meanwhile.
struct StartedProgram {
  int64_t pid = 0;
  UniqueFd process;
};
// The executable `name` in the folders of PATH; empty when none holds it.
std::string FindOnPath(const std::string& name);
// Starts `words[0]` (a path) with the other words as its arguments, never through a shell, and keeps it;
// nothing when it cannot be started.
std::optional<StartedProgram> StartKeptProgram(const std::vector<std::string>& words);
// Asks a kept program to end (SIGTERM); one that ended already is left alone.
void EndKeptProgram(const StartedProgram& program);

// Splits a Windows-style parameter text into words: blanks outside double quotes separate, quotes group
// and are removed; 2n backslashes before a quote give n backslashes and the quote groups, 2n + 1 give n
// and a literal quote; other backslashes are literal.
std::vector<std::string> SplitArguments(const std::string& text);
// The parameter text that SplitArguments splits back into exactly `words`.
std::string JoinArguments(const std::vector<std::string>& words);

}  // namespace quillory::platform
