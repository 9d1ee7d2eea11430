#include "core/Cmdline.h"

#include <unistd.h>

#include <vector>

#include "core/Fileutil.h"
#include "platform/Sysfile.h"

namespace quillory {
namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

bool HasFolderPart(const std::string& name) { return name.find('/') != std::string::npos; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file or a folder.
bool Exists(const std::string& path) { return platform::StatPath(path).has_value(); }

class Parser {
 public:
  Parser(std::string_view line, const std::string& programPath)
      : line_(line), program_(programPath), folder_(FolderOf(programPath)) {}

  StartPaths Run() {
    size_t i = 0;
    while (i < line_.size() && !done_) {
      const char c = line_[i];
      if (c == ' ') {
        ++i;
      } else if (c == '"') {
        const size_t close = line_.find('"', i + 1);
        const size_t end = close == std::string_view::npos ? line_.size() : close;
        Use(Trim(line_.substr(i + 1, end - i - 1)));
        i = end + 1;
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
  std::string Resolve(const std::string& name) const { return HasFolderPart(name) ? name : folder_ + name; }

  // A token beginning with "/" is a path when some stretch of it up to a blank, a quote or the end
  // names something that exists.
  bool NamesSomethingAt(size_t start) const {
    for (size_t j = start + 1; j <= line_.size(); ++j) {
      if (j == line_.size() || line_[j] == ' ' || line_[j] == '"') {
        if (Exists(Trim(line_.substr(start, j - start)))) return true;
        if (j < line_.size() && line_[j] == '"') return false;
      }
    }
    return false;
  }

  // Collects a token that may hold blanks: a blank ends it only where the text so far names a file.
  size_t PlainToken(size_t start) {
    size_t j = start;
    for (; j < line_.size(); ++j) {
      if (line_[j] == '"') break;
      if (line_[j] == ' ' && platform::FileExists(Resolve(Trim(line_.substr(start, j - start))))) break;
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

// One argument as it would stand on a command line: quoted when it holds a blank.
std::string Quoted(const std::string& argument) {
  return argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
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

StartPaths ParseCommandLineText(std::string_view line, const std::string& programPath) {
  return Parser(line, programPath).Run();
}

void ParseCommandLine(const char* const* argv) {
  const std::string program = ProgramPath();
  if (!argv) {
    CurrentDocumentPath() = program;
    return;
  }
  std::string line = Quoted(program);
  for (int i = 1; argv[0] && argv[i]; ++i) line.append(" ").append(Quoted(argv[i]));
  const StartPaths paths = ParseCommandLineText(line, program);
  CurrentDocumentPath() = paths.document;
  if (!paths.settings.empty()) StartSettingsPath() = paths.settings;
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  return length > 0 && static_cast<size_t>(length) < buffer.size() ? std::string(buffer.data(), length)
                                                                   : std::string();
}

}  // namespace quillory
