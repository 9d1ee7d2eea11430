// The script list text file: every script of a board in one text file that any text editor can change,
// read back part by part. The file begins with a header of "::" lines that lists the part tree, then
// one section per part headed by its full path. Files are written as UTF-8 with a byte-order mark and
// CR LF; reading takes a mark's encoding, else UTF-8 when the bytes are valid UTF-8, else CP932.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace quillory {

class TObj;

// `TProgF::SaveScriptList`: the save dialog picks a file, the scripts of `part`'s whole board go into
// it, and its opening in the desktop's application is queued. A cancelled dialog does nothing; a file
// that cannot be written shows the open error and is left as it was. Nothing in the player.
void SaveScriptList(TObj& part);
// `TProgF::LoadScriptList`: the open dialog picks a file that is read into the parts of `part`'s board
// (a file without section headers into `part` alone). A cancelled dialog does nothing; a file that
// cannot be read (or is too large for memory) shows the open error and changes no script. Nothing in
// the player.
void LoadScriptList(TObj& part);

// --- The steps of the two operations ---
// The file's text (UTF-8, CR LF, no mark) for the whole board of `part`, with `now` on the date line.
std::string ScriptListText(const TObj& part, const std::tm& now);
// The file's bytes as SaveScriptList writes them: the byte-order mark and ScriptListText.
std::string ScriptListBytes(const TObj& part, const std::tm& now);
// Reads a script list's bytes into the board of `part`: every part whose section text differs from
// its script takes it and is compiled and run. Parts whose script stays are not compiled again.
void ApplyScriptList(TObj& part, std::string_view bytes);

}  // namespace quillory
