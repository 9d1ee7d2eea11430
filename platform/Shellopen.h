// Opening a file, folder, program or web address the way the desktop does, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace quillory::platform {

// Opens `command` with `argument`: "*" opens the folder `argument`; an executable file starts from an
// argument vector (the command, then the words of `argument`, double quotes grouping); any other file,
// folder or address goes to the desktop's opener as its one argument. An empty command and a ".dll" or
// ".sys" command (any case) do nothing. Waits for the opener to finish. Returns "" on success, else the
// failure text for the user.
std::string ShellOpen(const std::string& command, const std::string& argument);

// Starts the program `words[0]` with the other words as its arguments, never through a shell, and does
// not wait for it (a helper thread collects its end). 0 when it started, else the errno of the failure.
int StartProgram(const std::vector<std::string>& words);

// Splits a Windows-style parameter text into words; double quotes group blanks and are removed.
std::vector<std::string> SplitArguments(const std::string& text);

}  // namespace quillory::platform
