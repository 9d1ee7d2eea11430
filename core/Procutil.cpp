#include "core/Procutil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/Fileutil.h"
#include "platform/Codepage.h"
#include "run/Services.h"

namespace quillory {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNameRepeat = 1024;

std::string RuntimeFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

// The key from its file, when the file is ours, private and whole.
bool ReadKey(const std::string& path, std::vector<uint8_t>& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  key.assign(kKeyBytes, 0);
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                  (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeyBytes) &&
                  ReadBytesFromHandle(fd, key.data(), kKeyBytes) == static_cast<int32_t>(kKeyBytes);
  ::close(fd);
  return ok;
}

bool RandomBytes(std::vector<uint8_t>& bytes) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadBytesFromHandle(fd, bytes.data(), static_cast<int32_t>(bytes.size())) ==
                  static_cast<int32_t>(bytes.size());
  ::close(fd);
  return ok;
}

// Writes a new key beside the final name and links it into place, so that a reader never sees a half
// written key and two processes agree on one.
bool CreateKey(const std::string& path) {
  std::vector<uint8_t> key(kKeyBytes);
  if (!RandomBytes(key)) return false;
  const std::string folder = path.substr(0, path.find_last_of('/'));
  std::string temp = folder + "/.machine.key.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return false;
  const bool written = WriteBytesToHandle(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  ::unlink(temp.c_str());
  return linked || errno == EEXIST;
}

// The per-user key; when it can be neither read nor made, a key for this process only, so that codes
// stored earlier simply do not match.
const std::vector<uint8_t>& MachineKey() {
  static std::vector<uint8_t> key = [] {
    std::vector<uint8_t> k;
    const std::string path = MachineKeyPath();
    const std::string folder = path.substr(0, path.find_last_of('/'));
    ::mkdir(folder.c_str(), 0700);
    if (ReadKey(path, k) || (CreateKey(path) && ReadKey(path, k))) return k;
    k.assign(kKeyBytes, 0);
    RandomBytes(k);
    return k;
  }();
  return key;
}

}  // namespace

WindowMutex::~WindowMutex() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

std::string WindowMutexPath(platform::WindowId window) {
  return RuntimeFolder() + "/Lumetrixa Window " + std::to_string(window);
}

std::unique_ptr<WindowMutex> CreateWindowMutex(platform::WindowId window) {
  const std::string path = WindowMutexPath(window);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<WindowMutex>(new WindowMutex(fd, path));  // owned by the unique_ptr
}

void ReleaseWindowMutex(std::unique_ptr<WindowMutex> mutex) { mutex.reset(); }

bool IsWindowMutexTaken(platform::WindowId window) {
  const int fd = ::open(WindowMutexPath(window).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A lock file nobody holds is a leftover of a program that ended.
  const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return taken;
}

void LogMessage(std::string_view partPath, std::string_view text) {
  RunService().AddLine(std::string(partPath) + " >> " + std::string(text));
}

void LogMessage(std::string_view text) { RunService().AddLine(">>" + std::string(text)); }

std::string ComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string host(name);
  return host.substr(0, host.find('.'));
}

std::string MachineKeyPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
         "/Quillory/machine.key";
}

std::string MakeMachineBoundCode(const std::string& text) {
  const std::u16string value = platform::Utf8ToUtf16(text.empty() ? "*" : text);
  const std::u16string name = platform::Utf8ToUtf16(ComputerName());
  std::u16string repeated;
  while (!name.empty() && repeated.size() < kNameRepeat) repeated += name;
  repeated.resize(name.empty() ? 0 : kNameRepeat);

  const std::vector<uint8_t>& key = MachineKey();
  const QByteArray keyBytes(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
  const size_t count = value.size() + name.size() + 4;
  std::string code;
  QByteArray block;
  for (size_t i = 0; i < count; ++i) {
    // Each element mixes one character of the repeated name, one of the text (cyclically) and its
    // position under the key; a block of the keyed hash serves 32 elements.
    if (i % 32 == 0) {
      QMessageAuthenticationCode mac(QCryptographicHash::Sha256, keyBytes);
      const uint32_t blockIndex = static_cast<uint32_t>(i / 32);
      mac.addData(reinterpret_cast<const char*>(&blockIndex), sizeof blockIndex);
      for (size_t j = i; j < i + 32 && j < count; ++j) {
        const char16_t pair[2] = {repeated.empty() ? u'\0' : repeated[j % repeated.size()],
                                  value[j % value.size()]};
        mac.addData(reinterpret_cast<const char*>(pair), sizeof pair);
      }
      block = mac.result();
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X",
                  static_cast<unsigned>(static_cast<uint8_t>(block[static_cast<qsizetype>(i % 32)])));
    code += hex;
  }
  return code;
}

int64_t GetProcessIdOfHandle(int processHandle) {
  if (processHandle < 0) return 0;
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(processHandle));
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("Pid:", 0) == 0) {
      const long long pid = std::strtoll(line.c_str() + 4, nullptr, 10);
      return pid > 0 ? pid : 0;
    }
  }
  return 0;
}

}  // namespace quillory
