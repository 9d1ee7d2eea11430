#include "script/Scriptlist.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Picfile.h"
#include "core/Textutil.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "script/Compiler.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
const std::string kColonLine(70, ':');
// Ten colons, a double quote and "[": what begins a section header.
constexpr std::string_view kHeaderMark = "::::::::::\"[";
constexpr const char* kFilter = "ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt";
// The changed icon mark a read script leaves on its part.
constexpr uint8_t kScriptReadFlag = 0x10;

bool IsBlankOrBreak(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The text without trailing blanks and line breaks.
std::string_view TrimEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlankOrBreak(text[end - 1])) --end;
  return text.substr(0, end);
}

// The form a script read from the file takes: trailing blanks and line breaks removed, one CR LF added.
std::string ReadScriptForm(std::string_view text) {
  std::string out(TrimEnd(text));
  out += kCrLf;
  return out;
}

void AddLine(std::string& out, std::string_view line) {
  out += line;
  out += kCrLf;
}

// `TProgF::WritePartTreeLines`: one header line for `part` and each descendant, depth first.
void WritePartTreeLines(std::string& out, const TObj& part, int32_t depth) {
  char size[32];
  std::snprintf(size, sizeof size, " %dx%d", part.width, part.height);
  out += "::    ";
  out.append(static_cast<size_t>(2 * depth), ' ');
  out += part.name + " (" + std::to_string(part.PageCount()) + "Page) " + part.GetKindName() + size;
  out += kCrLf;
  for (const auto& child : part.children) WritePartTreeLines(out, *child, depth + 1);
}

// `TProgF::WritePartScripts`: the section of `part` and of each descendant, depth first.
void WritePartScripts(std::string& out, const TObj& part) {
  AddLine(out, std::string(kHeaderMark) + " " + part.GetFullPath() + " ]\"::::");
  const std::string_view script = TrimEnd(part.scriptData.script);
  if (!script.empty()) AddLine(out, script);
  out += kCrLf;
  for (const auto& child : part.children) WritePartScripts(out, *child);
}

std::string DateText(const std::tm& now) {
  char text[64];
  std::snprintf(text, sizeof text, "%4d/%02d/%02d %2d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}

void ShowOpenError(const std::string& file) { ShowErrorMessage("ﾌｧｲﾙ " + file + " が開けません。"); }

// The file the user chose in the dialog of `root`'s board, or none when the dialog was cancelled.
std::optional<std::string> ChooseFile(const TObj& root, bool save) {
  platform::FileDialogRequest dialog;
  dialog.save = save;
  dialog.title = save ? "全関係式の保存 - " + root.name : "関係式の読込み";
  dialog.filter = kFilter;
  dialog.defaultExt = ".txt";
  dialog.initialFolder = root.GetDocumentFolder();
  dialog.fileName = root.name + ".txt";
  if (!platform::Ui().RunFileDialog(dialog) || dialog.files.empty()) return std::nullopt;
  return dialog.files.front();
}

// Writes the whole file beside `path` and puts it in place only once complete; false leaves the old
// file as it was. A read-only file is refused.
bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::optional<platform::FileReplacement> file = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  return file && platform::WriteFully(file->fd(), bytes.data(), bytes.size(), 0) && file->Commit();
}

// A section's text becomes `part`'s script when it differs from it.
void TakeScript(TObj& part, std::string_view collected) {
  std::string script = ReadScriptForm(collected);
  if (script != part.scriptData.script) {
    part.scriptData.script = std::move(script);
    CompilePart(part, true);
  }
  part.SetChangeFlags(part.changeFlags | kScriptReadFlag);
}

// The part a header line names, or none (also for a line that is no header); `header` tells whether it
// was one.
TObj* HeaderPart(TObj& root, std::string_view line, bool& header) {
  header = false;
  if (!line.starts_with(kHeaderMark)) return nullptr;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return nullptr;
  header = true;
  const size_t open = line.find('[');  // within the mark, so before `close`
  return root.FindByFullPath(TrimmedText(std::string(line.substr(open + 1, close - open - 1))));
}

// The lines of the file, or none when it cannot be read or held in memory.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  try {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return std::nullopt;
    const std::string text = platform::MarkedTextFileToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    bytes = {};
    return SplitLines(text);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

void ApplyLines(TObj& part, const std::vector<std::string>& lines) {
  TObj& root = *part.root;
  TObj* open = nullptr;
  std::string collected;
  bool anyHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool last = i + 1 == lines.size();
    if (open) {
      const bool marked = line.starts_with(kHeaderMark);
      if (!marked) AddLine(collected, line);
      if (!marked && !last) continue;
      TakeScript(*open, collected);
      open = nullptr;
    }
    bool header = false;
    TObj* named = HeaderPart(root, line, header);
    anyHeader = anyHeader || header;
    if (named) {
      open = named;
      collected.clear();
    }
  }
  if (anyHeader) return;
  std::string whole;
  for (const std::string& line : lines) AddLine(whole, line);
  TakeScript(part, whole);
}

}  // namespace

std::string ScriptListText(const TObj& part, const std::tm& now) {
  const TObj& root = *part.root;
  std::string out;
  AddLine(out, kColonLine);
  AddLine(out, "::");
  AddLine(out, "::  関係式一覧  (" + DateText(now) + ")");
  AddLine(out, "::  ");
  AddLine(out, "::    読込み時は、一致する \"[ 部品名 ]\" の部品に読み込まれます。");
  AddLine(out, "::    先頭が::の行は、読込み時に参照するため変更しないで下さい。");
  AddLine(out, "::");
  WritePartTreeLines(out, root, 0);
  AddLine(out, "::");
  AddLine(out, kColonLine);
  WritePartScripts(out, root);
  return out;
}

std::string ScriptListBytes(const TObj& part, const std::tm& now) {
  return std::string(kUtf8Mark) + ScriptListText(part, now);
}

void ApplyScriptList(TObj& part, std::string_view bytes) {
  ApplyLines(part, SplitLines(platform::MarkedTextFileToUtf8(bytes)));
}

void SaveScriptList(TObj& part) {
  if (ModeFlags().player) return;
  const std::optional<std::string> file = ChooseFile(*part.root, true);
  if (!file) return;
  if (!WriteWholeFile(*file, ScriptListBytes(part, LocalNow()))) {
    ShowOpenError(*file);
    return;
  }
  FileM().QueueCommand(*file, "");
}

void LoadScriptList(TObj& part) {
  if (ModeFlags().player) return;
  const std::optional<std::string> file = ChooseFile(*part.root, false);
  if (!file) return;
  const std::optional<std::vector<std::string>> lines = ReadLines(*file);
  if (!lines) {
    ShowOpenError(*file);
    return;
  }
  // A section too large to collect stops the reading where it is; the parts read so far keep theirs.
  try {
    ApplyLines(part, *lines);
  } catch (const std::bad_alloc&) {
    ShowOpenError(*file);
  }
}

}  // namespace quillory
