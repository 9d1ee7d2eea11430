#include "core/Cmdline.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/Fileutil.h"
#include "platform/Sysfile.h"

namespace quillory {
namespace {

// The system takes no path of this many bytes or more.
constexpr size_t kMaxPathBytes = PATH_MAX;

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// A file or a folder.
bool Exists(const std::string& path) { return platform::StatPath(path).has_value(); }

class Parser {
 public:
  Parser(std::string_view line, const std::string& programPath, const std::string& workingFolder)
      : line_(line), program_(programPath), folder_(workingFolder) {}

  StartPaths Run() {
    size_t i = 0;
    while (i < line_.size() && !done_) {
      const char c = line_[i];
      if (c == ' ') {
        ++i;
      } else if (c == '"') {
        i = QuotedToken(i);
      } else if (c == '*') {
        const size_t blank = std::min(line_.find(' ', i), line_.size());
        Use(Trim(line_.substr(i, blank - i)));
        i = blank + 1;
      } else if (c == '/' && !NamesSomethingAt(i)) {
        i = std::min(line_.find(' ', i), line_.size());  // a switch
      } else {
        i = PlainToken(i);
      }
    }
    if (!done_) paths_.document = star_.empty() ? program_ : star_;
    return paths_;
  }

 private:
  // A relative name is the working folder's: the shell that started the program named it from there.
  std::string Resolve(const std::string& name) const {
    if (name.starts_with('/')) return name;
    return (std::filesystem::path(folder_) / name).lexically_normal().string();
  }

  // A token beginning with "/" is a path when some stretch of it up to a blank, a quote or the end
  // names something that exists. A stretch reaching past a "/" names nothing unless the text before
  // that "/" is a folder, and none is longer than a path can be: the look stops there.
  bool NamesSomethingAt(size_t start) const {
    size_t ink = start;  // the last character above a blank; the token's first is "/"
    for (size_t j = start + 1; j <= line_.size(); ++j) {
      if (j == line_.size() || line_[j] == ' ' || line_[j] == '"') {
        if (Exists(std::string(line_.substr(start, ink + 1 - start)))) return true;
        if (j < line_.size() && line_[j] == '"') return false;
      }
      if (j == line_.size()) break;
      if (line_[j] == '/') {
        const std::optional<platform::PathInfo> folder =
            platform::StatPath(std::string(line_.substr(start, j - start)));
        if (!folder || !folder->folder) return false;
      }
      if (!IsBlankOrControl(line_[j])) ink = j;
      if (ink + 1 - start >= kMaxPathBytes) return false;
    }
    return false;
  }

  // Collects a quoted token: a doubled quote inside it stands for one quote of the name.
  size_t QuotedToken(size_t start) {
    std::string token;
    size_t j = start + 1;
    for (; j < line_.size(); ++j) {
      if (line_[j] != '"') {
        token += line_[j];
      } else if (j + 1 < line_.size() && line_[j + 1] == '"') {
        token += '"';
        ++j;
      } else {
        break;
      }
    }
    Use(Trim(token));
    return j + 1;
  }

  // Collects a token that may hold blanks: a blank ends it only where the text so far names a file.
  // Only stretches shorter than a path can be are looked up.
  size_t PlainToken(size_t start) {
    size_t j = start;
    size_t first = std::string_view::npos, last = 0;  // the token's first and last characters above a blank
    for (; j < line_.size(); ++j) {
      if (line_[j] == '"') break;
      if (line_[j] == ' ' && first != std::string_view::npos && last + 1 - first < kMaxPathBytes &&
          platform::FileExists(Resolve(std::string(line_.substr(first, last + 1 - first)))))
        break;
      if (!IsBlankOrControl(line_[j])) {
        if (first == std::string_view::npos) first = j;
        last = j;
      }
    }
    const std::string token = Trim(line_.substr(start, j - start));
    if (!token.empty()) Use(token);
    return j + 1;
  }

  void Use(std::string token) {
    if (token.empty()) return;
    if (token[0] == '*') {
      star_ = token;
      return;
    }
    token = Resolve(token);
    const bool settings = platform::LowerExtension(token) == ".krs";
    if (settings && paths_.settings.empty()) paths_.settings = token;
    if (!Exists(token) || settings || platform::SameFile(token, program_)) return;
    paths_.document = token;
    done_ = true;
  }

  std::string_view line_;
  std::string program_;
  std::string folder_;
  std::string star_;
  StartPaths paths_;
  bool done_ = false;
};

// Where an argument stands in the rebuilt line, and the argument memory it was copied from. A quote of
// the argument stands doubled in the line: `memoryIndex` then gives each of its line bytes the byte of
// the argument it came from (empty when they correspond one to one).
struct ArgumentSpan {
  size_t offset = 0;
  size_t length = 0;
  char* memory = nullptr;
  std::vector<size_t> memoryIndex;
};

struct RebuiltLine {
  std::string text;
  std::vector<ArgumentSpan> arguments;
};

RebuiltLine& ProcessLine() {
  static RebuiltLine line;
  return line;
}

// A part of the line is quoted when it holds a blank or a quote, or when it would otherwise read as a
// switch though it names something that exists (absolute paths begin with "/" on this platform).
bool NeedsQuotes(const std::string& part) {
  return part.find_first_of(" \"") != std::string::npos || (part.starts_with('/') && Exists(part));
}

// Appends one part to the line, a quote of it doubled, so that the line reads back as the part whole
// and nothing of it reads as a switch; gives where its bytes stand.
ArgumentSpan Append(std::string& line, const std::string& part) {
  if (!line.empty()) line += ' ';
  const bool quoted = NeedsQuotes(part);
  if (quoted) line += '"';
  ArgumentSpan span;
  span.offset = line.size();
  const bool doubled = part.find('"') != std::string::npos;
  for (size_t i = 0; i < part.size(); ++i) {
    line += part[i];
    if (doubled) span.memoryIndex.push_back(i);
    if (part[i] == '"') line += '"', span.memoryIndex.push_back(i);
  }
  span.length = line.size() - span.offset;
  if (quoted) line += '"';
  return span;
}

}  // namespace

std::string& CurrentDocumentPath() {
  static std::string path;
  return path;
}

std::string& StartSettingsPath() {
  static std::string path;
  return path;
}

StartPaths ParseCommandLineText(std::string_view line, const std::string& programPath,
                                const std::string& workingFolder) {
  return Parser(line, programPath, workingFolder).Run();
}

void ParseCommandLine(char** argv) {
  const std::string program = ProgramPath();
  RebuiltLine& line = ProcessLine();
  line = {};
  Append(line.text, program);
  if (!argv) {
    CurrentDocumentPath() = program;
    return;
  }
  for (int i = 1; argv[0] && argv[i]; ++i) {
    ArgumentSpan span = Append(line.text, argv[i]);
    span.memory = argv[i];
    line.arguments.push_back(std::move(span));
  }
  std::error_code noFolder;
  const std::string workingFolder = std::filesystem::current_path(noFolder).string();
  const StartPaths paths = ParseCommandLineText(line.text, program, workingFolder);
  CurrentDocumentPath() = paths.document;
  if (!paths.settings.empty()) StartSettingsPath() = paths.settings;
}

const std::string& ProcessCommandLine() { return ProcessLine().text; }

std::string_view ArgumentsAfterProgram(std::string_view line) {
  size_t end = 0;
  if (line.starts_with('"')) {
    end = line.find('"', 1);
    while (end != std::string_view::npos && end + 1 < line.size() && line[end + 1] == '"')
      end = line.find('"', end + 2);
    end = end == std::string_view::npos ? line.size() : end + 1;
  } else {
    end = std::min(line.find(' '), line.size());
  }
  return line.substr(end);
}

void BlankProcessCommandLine(size_t offset, size_t count, char fill) {
  RebuiltLine& line = ProcessLine();
  if (offset >= line.text.size()) return;
  const size_t end = offset + std::min(count, line.text.size() - offset);
  std::fill(line.text.begin() + static_cast<std::ptrdiff_t>(offset),
            line.text.begin() + static_cast<std::ptrdiff_t>(end), fill);
  for (const ArgumentSpan& argument : line.arguments) {
    const size_t from = std::max(offset, argument.offset);
    const size_t to = std::min(end, argument.offset + argument.length);
    for (size_t i = from; i < to; ++i) {
      const size_t at = i - argument.offset;
      argument.memory[argument.memoryIndex.empty() ? at : argument.memoryIndex[at]] = fill;
    }
  }
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  return length > 0 && static_cast<size_t>(length) < buffer.size() ? std::string(buffer.data(), length)
                                                                   : std::string();
}

}  // namespace quillory
