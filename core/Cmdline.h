// The command line at start-up: which document the program opens and which board settings file
// (".krs") it applies. The switches are left to the shell.
#pragma once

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

// Parses a command line for the program at `programPath` (absolute). Tokens: blanks separate; "..."
// quotes; a token beginning with "*" is the star token; one beginning with "/" is a switch, skipped,
// unless it names an existing file or folder (an absolute path); any other token may hold blanks as
// long as its text before a blank names no existing file. A name without a folder part is looked up in
// the program's folder. The first existing file or folder that is neither a ".krs" file nor the
// program itself is the document; the first ".krs" named is the settings file. Without a document:
// the star token, else the program itself.
StartPaths ParseCommandLineText(std::string_view line, const std::string& programPath);

// Sets CurrentDocumentPath and StartSettingsPath from the process's arguments (argv[0] stands for the
// program itself); without arguments (nullptr) the document is the program itself. Runs once, first.
void ParseCommandLine(const char* const* argv);

// The running program's own absolute path.
std::string ProgramPath();

}  // namespace quillory
