#include "core/Procutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "run/Services.h"

namespace quillory {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNameRepeat = 1024;

// Writes a new key beside the final name and links it into place, so that a reader never sees a half
// written key and two processes agree on one: the first to link it wins.
void CreateKey(const std::string& path) {
  std::vector<uint8_t> key(kKeyBytes);
  if (!platform::RandomBytes(key)) return;
  std::optional<platform::FileReplacement> file =
      platform::FileReplacement::Begin(path, platform::FileShare::Read, platform::TargetHeld::ByCaller);
  if (!file) return;
  file->SetMode(0600);
  if (platform::WriteFully(file->fd(), key.data(), key.size(), 0)) file->CommitIfAbsent();
}

// The per-user key; when it can be neither read nor made, a key for this process only, so that codes
// stored earlier simply do not match.
const std::vector<uint8_t>& MachineKey() {
  static std::vector<uint8_t> key = [] {
    const std::string path = MachineKeyPath();
    // A new user may have no configuration folder yet; without it the key would last one run only.
    platform::MakeFolder(platform::UserConfigFolder());
    platform::MakeFolder(path.substr(0, path.find_last_of('/')));
    std::optional<std::vector<uint8_t>> k = platform::ReadPrivateFile(path, kKeyBytes);
    if (!k) {
      CreateKey(path);
      k = platform::ReadPrivateFile(path, kKeyBytes);
    }
    if (k) return *k;
    std::vector<uint8_t> own(kKeyBytes, 0);
    platform::RandomBytes(own);
    return own;
  }();
  return key;
}

}  // namespace

WindowMutex::~WindowMutex() { platform::RemoveFile(path_); }

std::string WindowMutexPath(platform::WindowId window) {
  return platform::UserRuntimeFolder() + "/Lumetrixa Window " + std::to_string(window);
}

std::unique_ptr<WindowMutex> CreateWindowMutex(platform::WindowId window) {
  const std::string path = WindowMutexPath(window);
  platform::UniqueFd fd = platform::TakeLockFile(path);
  if (!fd.valid()) return nullptr;
  return std::unique_ptr<WindowMutex>(new WindowMutex(std::move(fd), path));  // owned by the unique_ptr
}

void ReleaseWindowMutex(std::unique_ptr<WindowMutex> mutex) { mutex.reset(); }

bool IsWindowMutexTaken(platform::WindowId window) {
  return platform::IsLockFileTaken(WindowMutexPath(window));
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

std::string MachineKeyPath() { return platform::UserConfigFolder() + "/Quillory/machine.key"; }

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

namespace {

// Read by the signal handler: a lock-free atomic is safe there, and the folder is written only while no
// holder lives.
std::atomic<int32_t> endAtOnceHolders{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);
char endAtOnceFolder[PATH_MAX] = {};

}  // namespace

EndAtOnceOnSignal::EndAtOnceOnSignal(const std::string& workFolder) {
  if (endAtOnceHolders.load() == 0) {
    const bool fits = workFolder.size() < sizeof endAtOnceFolder;
    std::memcpy(endAtOnceFolder, workFolder.c_str(), fits ? workFolder.size() + 1 : 1);
    if (!fits) endAtOnceFolder[0] = '\0';
  }
  ++endAtOnceHolders;
}

EndAtOnceOnSignal::~EndAtOnceOnSignal() { --endAtOnceHolders; }

bool EndsAtOnceOnSignal() { return endAtOnceHolders.load() > 0; }

void EndProcessAtOnce() {
  if (endAtOnceFolder[0] != '\0') {
    const int folder = ::open(endAtOnceFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      alignas(8) char entries[4096];
      long n = 0;
      while ((n = ::syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
        for (long at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
          // Folders are left: unlinking one fails, and the folder then stays for a later start to remove.
          if (entry->d_type != DT_DIR) ::unlinkat(folder, entry->d_name, 0);
          at += entry->d_reclen;
        }
      }
      ::close(folder);
      ::rmdir(endAtOnceFolder);
    }
  }
  ::_exit(0);
}

}  // namespace quillory
