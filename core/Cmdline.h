// The command line at start-up: which document the program opens and which board settings file
// (".krs") it applies, and the command-line text the shell reads its switches from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// The document to open at start-up; the shell later keeps the current document's path in it.
std::string& CurrentDocumentPath();
// The first settings file named on the command line; empty when none.
std::string& StartSettingsPath();

struct StartPaths {
  std::string document;
  std::string settings;
};

// Parses a command line for the program at `programPath` (absolute), started in `workingFolder`
// (absolute). Tokens: blanks separate; "..." quotes, a doubled quote inside standing for one; a token
// beginning with "*" is the star token; one beginning with "/" is a switch, skipped, unless it names an
// existing file or folder (an absolute path); any other token may hold blanks as long as its text before
// a blank names no existing file. A relative name is taken from the working folder, so both paths come
// back absolute. The first existing file or folder that is neither a ".krs" file nor the program itself
// is the document; the first ".krs" named is the settings file. Without a document: the star token,
// else the program itself.
StartPaths ParseCommandLineText(std::string_view line, const std::string& programPath,
                                const std::string& workingFolder);

// Sets CurrentDocumentPath and StartSettingsPath from the process's arguments (argv[0] stands for the
// program itself), relative names taken from the process's working folder, and keeps the command line
// rebuilt from them (ProcessCommandLine) together with the argument memory, which
// BlankProcessCommandLine may overwrite later; that memory must outlive the process's use of the
// command line (main's argv does). Without arguments (nullptr) the document is the program itself.
// Runs once, first: before anything changes the working folder.
void ParseCommandLine(char** argv);

// The process command line: the program's own path, then each argument, separated by single blanks.
// A part is quoted when it holds a blank or a quote (doubled inside), or when it begins with "/" and
// names an existing file or folder, so that it never reads as a switch. Empty before ParseCommandLine.
const std::string& ProcessCommandLine();

// What follows the program's own path, the first part of a line as ProcessCommandLine() builds it
// (quoted when it holds a blank or a quote, a quote inside doubled): the arguments, from the blank
// before them; empty when there are none.
std::string_view ArgumentsAfterProgram(std::string_view line);

// Overwrites `count` bytes of ProcessCommandLine() from `offset` with `fill`, and the bytes of the
// argument memory they were rebuilt from, so that a secret given on the command line keeps no copy in
// either (other processes can read a process's arguments). The line keeps its length; bytes beyond it
// are left alone.
void BlankProcessCommandLine(size_t offset, size_t count, char fill);

// The running program's own absolute path.
std::string ProgramPath();

}  // namespace quillory
