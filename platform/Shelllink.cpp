#include "platform/Shelllink.h"

#include <fcntl.h>
// liblnk's header declares its file-handle functions only for programs that have libbfio's headers; this
// reader opens links by name and needs neither.
#include <liblnk/features.h>
#undef LIBLNK_HAVE_BFIO
#include <liblnk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUrl>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/Sysfile.h"

namespace quillory::platform {

namespace {

// --- Shell links ---

constexpr unsigned char kLnkSignature[20] = {0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// liblnk's UTF-8 strings are at most 3 bytes per UTF-16 unit of a file that is itself limited.
constexpr size_t kMaxLnkString = 3 * kMaxShortcutFileSize;

using SizeGetter = int (*)(liblnk_file_t*, size_t*, liblnk_error_t**);
using TextGetter = int (*)(liblnk_file_t*, uint8_t*, size_t, liblnk_error_t**);

struct LnkFile {
  liblnk_file_t* file = nullptr;
  ~LnkFile() {
    if (file == nullptr) return;
    liblnk_file_close(file, nullptr);
    liblnk_file_free(&file, nullptr);
  }
};

// One text of the link; empty when it is missing, too long or cannot be read.
std::string LnkText(liblnk_file_t* file, SizeGetter sizeOf, TextGetter read) {
  liblnk_error_t* error = nullptr;
  size_t size = 0;
  if (sizeOf(file, &size, &error) != 1 || size == 0 || size > kMaxLnkString) {
    liblnk_error_free(&error);
    return {};
  }
  std::vector<uint8_t> bytes(size);
  if (read(file, bytes.data(), size, &error) != 1) {
    liblnk_error_free(&error);
    return {};
  }
  // The size counts the terminating zero; a text never runs past it.
  return std::string(reinterpret_cast<const char*>(bytes.data()),
                     strnlen(reinterpret_cast<const char*>(bytes.data()), size));
}

constexpr uint64_t kShowCommandOffset = 0x3C;
constexpr size_t kLnkHeaderSize = 0x4C;
constexpr uint32_t kHasIdList = 0x1, kHasLinkInfo = 0x2, kIsUnicode = 0x80;
// Flags of the five optional texts, in file order: name, relative path, working folder, arguments, icon.
constexpr uint32_t kTextFlags[] = {0x4, 0x8, 0x10, 0x20, 0x40};

uint32_t Le(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// Walks the link's sized structures (item list, link information, texts, extra blocks) and answers
// whether each lies inside the file. liblnk allocates what a structure's size field claims before it
// reads, so a link that claims more than it holds never reaches it.
bool LnkSizesFitFile(std::string_view bytes) {
  if (bytes.size() < kLnkHeaderSize) return false;
  const uint32_t flags = Le(bytes, 0x14, 4);
  size_t at = kLnkHeaderSize;
  auto take = [&](uint64_t size) {
    if (size > bytes.size() - at) return false;
    at += static_cast<size_t>(size);
    return true;
  };
  if (flags & kHasIdList) {
    if (bytes.size() - at < 2) return false;
    const uint32_t size = Le(bytes, at, 2);
    if (!take(2) || !take(size)) return false;
  }
  if (flags & kHasLinkInfo) {
    if (bytes.size() - at < 4) return false;
    const uint32_t size = Le(bytes, at, 4);
    if (size < 4 || !take(size)) return false;
  }
  for (const uint32_t textFlag : kTextFlags) {
    if (!(flags & textFlag)) continue;
    if (bytes.size() - at < 2) return false;
    const uint64_t count = Le(bytes, at, 2);
    if (!take(2) || !take(flags & kIsUnicode ? 2 * count : count)) return false;
  }
  // Extra data blocks up to the terminal block (a size below 4); a link may also end without one.
  while (bytes.size() - at >= 4) {
    const uint32_t size = Le(bytes, at, 4);
    if (size < 4) break;
    if (!take(size)) return false;
  }
  return true;
}

int32_t ToInt32(uint32_t value) { return static_cast<int32_t>(value); }

// --- Desktop files ---

constexpr std::string_view kEntryGroup = "[Desktop Entry]";

// Valid UTF-8: malformed sequences become U+FFFD.
std::string CleanUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString();
}

std::string Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

std::string Escape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Blanks around the value are not part of it.
        out += i == 0 || i + 1 == value.size() ? "\\s" : " ";
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The target a Link entry's URL names: a local "file:" address or an absolute path; empty otherwise.
std::string UrlTarget(const std::string& url) {
  if (url.empty()) return {};
  if (url.front() == '/') return url;
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid() || !parsed.isLocalFile()) return {};
  const QString host = parsed.host();
  if (!host.isEmpty() && host != QLatin1String("localhost")) return {};
  return parsed.path(QUrl::FullyDecoded).toStdString();
}

int32_t ParseIconIndex(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

bool HasLnkSignature(std::string_view bytes) {
  return bytes.size() >= sizeof kLnkSignature &&
         std::memcmp(bytes.data(), kLnkSignature, sizeof kLnkSignature) == 0;
}

std::optional<ShellLink> ReadLnk(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxShortcutFileSize)
    return std::nullopt;
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  if (!ReadFully(fd, bytes.data(), bytes.size(), 0) || !LnkSizesFitFile(bytes)) return std::nullopt;
  // liblnk opens by name: the name of our own descriptor keeps it on the file we checked.
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  LnkFile lnk;
  liblnk_error_t* error = nullptr;
  if (liblnk_file_initialize(&lnk.file, &error) != 1) {
    liblnk_error_free(&error);
    return std::nullopt;
  }
  if (liblnk_file_open(lnk.file, name.c_str(), liblnk_get_access_flags_read(), &error) != 1) {
    liblnk_error_free(&error);
    liblnk_file_free(&lnk.file, nullptr);
    return std::nullopt;
  }
  ShellLink link;
  link.target = LnkText(lnk.file, liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path);
  if (link.target.empty())
    link.target =
        LnkText(lnk.file, liblnk_file_get_utf8_network_path_size, liblnk_file_get_utf8_network_path);
  link.arguments = LnkText(lnk.file, liblnk_file_get_utf8_command_line_arguments_size,
                           liblnk_file_get_utf8_command_line_arguments);
  link.description =
      LnkText(lnk.file, liblnk_file_get_utf8_description_size, liblnk_file_get_utf8_description);
  link.iconLocation =
      LnkText(lnk.file, liblnk_file_get_utf8_icon_location_size, liblnk_file_get_utf8_icon_location);
  link.workingFolder =
      LnkText(lnk.file, liblnk_file_get_utf8_working_directory_size, liblnk_file_get_utf8_working_directory);
  uint32_t value = 0;
  if (liblnk_file_get_icon_index(lnk.file, &value, &error) == 1)
    link.iconIndex = ToInt32(value);
  else
    liblnk_error_free(&error);
  // liblnk (20181227) answers the header's file size for the show state, so the field is read from the
  // header itself, which liblnk has just checked to be complete.
  uint8_t show[4];
  if (ReadFully(fd, show, sizeof show, kShowCommandOffset))
    link.showCommand = ToInt32(show[0] | show[1] << 8 | show[2] << 16 | static_cast<uint32_t>(show[3]) << 24);
  return link;
}

std::optional<ShellLink> ParseDesktopLink(std::string_view bytes) {
  bool inEntry = false, sawEntry = false;
  std::optional<std::string> type, url, tryExec, path, comment, icon, arguments, iconIndex;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Keys of a repeated entry group are not taken either: the first group is the entry.
      inEntry = line == kEntryGroup && !sawEntry;
      sawEntry = sawEntry || inEntry;
      continue;
    }
    if (!inEntry) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string value = CleanUtf8(Unescape(Trim(line.substr(equals + 1))));
    const std::pair<std::string_view, std::optional<std::string>*> keys[] = {
        {"Type", &type},
        {"URL", &url},
        {"TryExec", &tryExec},
        {"Path", &path},
        {"Comment", &comment},
        {"Icon", &icon},
        {"X-Quillory-Arguments", &arguments},
        {"X-Quillory-IconIndex", &iconIndex}};
    for (const auto& [name, field] : keys)
      if (key == name && !*field) *field = value;
  }
  if (!type || (*type != "Link" && *type != "Application")) return std::nullopt;
  ShellLink link;
  if (*type == "Link") {
    link.target = UrlTarget(url.value_or(""));
  } else if (tryExec && !tryExec->empty() && tryExec->front() == '/') {
    link.target = *tryExec;
  }
  link.arguments = arguments.value_or("");
  link.description = comment.value_or("");
  link.iconLocation = icon.value_or("");
  link.iconIndex = ParseIconIndex(iconIndex.value_or(""));
  link.workingFolder = path.value_or("");
  link.showCommand = 1;
  return link;
}

std::string DesktopLinkText(const ShellLink& link) {
  // The address is built by hand: a path that begins with "//" must not become a host name.
  const std::string path = QUrl::toPercentEncoding(QString::fromStdString(link.target), "/").toStdString();
  const std::string address = link.target.empty()          ? std::string()
                              : link.target.front() == '/' ? "file://" + path
                                                           : "file:" + path;
  std::string text = std::string(kEntryGroup) + "\nType=Link\n";
  text += "URL=" + Escape(address) + "\n";
  // The menu name of the link: the target's file name.
  const size_t slash = link.target.rfind('/');
  const std::string name = slash == std::string::npos ? link.target : link.target.substr(slash + 1);
  text += "Name=" + Escape(name.empty() ? std::string("Link") : name) + "\n";
  if (!link.description.empty()) text += "Comment=" + Escape(link.description) + "\n";
  if (!link.iconLocation.empty()) text += "Icon=" + Escape(link.iconLocation) + "\n";
  if (link.iconIndex != 0) text += "X-Quillory-IconIndex=" + std::to_string(link.iconIndex) + "\n";
  if (!link.workingFolder.empty()) text += "Path=" + Escape(link.workingFolder) + "\n";
  if (!link.arguments.empty()) text += "X-Quillory-Arguments=" + Escape(link.arguments) + "\n";
  return text;
}

bool WriteDesktopLink(const ShellLink& link, const std::string& path) {
  std::optional<FileReplacement> file =
      FileReplacement::Begin(path, FileShare::Read, TargetHeld::ByOthersRefused);
  if (!file) return false;
  const std::string text = DesktopLinkText(link);
  return WriteFully(file->fd(), text.data(), text.size(), 0) && file->Commit();
}

std::optional<ShellLink> ReadShellLink(const std::string& path) {
  // Non-blocking, so that a pipe or device under the name cannot hold the reader.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxShortcutFileSize)
    return std::nullopt;
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  const int64_t read = ReadSome(fd.get(), bytes.data(), bytes.size(), 0);
  if (read < 0) return std::nullopt;
  bytes.resize(static_cast<size_t>(read));
  if (HasLnkSignature(bytes)) return ReadLnk(fd.get());
  return ParseDesktopLink(bytes);
}

}  // namespace quillory::platform
