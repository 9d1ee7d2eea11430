/*
 * Turns port names into terminal device paths, splits a part's device text into port, rate and
 * key, and drives an opened terminal as a raw line through termios and ioctl calls. Open wraps a
 * checked descriptor in an object, claims it exclusively, has Configure set raw mode before the
 * rate, and reads the error counters once as a starting point. Rates in the standard table go
 * through termios, others through the kernel's structure with numeric rates. The transfer and
 * status methods work on the one descriptor and turn a failed system call into zero or false.
 */
#include "platform/Serialdevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

#include "platform/Sysfile.h"

namespace quillory::platform {

namespace {

// n of "COMn" (1 to 256); 0 for any other name.
int ComNumber(const std::string& name) {
  // "COM" and one to three digits make four to six characters, so n cannot pass 999 in the loop
  // below.
  if (name.size() < 4 || name.size() > 6) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  int n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 && n <= 256 ? n : 0;
}

bool IsTerminalDescriptor(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && ::isatty(fd) == 1;
}

bool IsTerminalDevice(const std::string& path) {
  struct stat info {};
  // The type is checked before opening, so a regular file, directory or pipe is turned away
  // without being opened.
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return fd.valid() && IsTerminalDescriptor(fd.get());
}

// The kernel's line settings with the rate as a number, for rates outside the standard table.
struct LineSettings2 {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  cc_t c_cc[19];
  speed_t c_ispeed;
  speed_t c_ospeed;
};
// _IOR and _IOW encode the structure's size in the request number, so a layout of another size
// would give requests the kernel does not know.
static_assert(sizeof(LineSettings2) == 44);
constexpr unsigned long kGetSettings2 = _IOR('T', 0x2A, LineSettings2);
constexpr unsigned long kSetSettings2 = _IOW('T', 0x2B, LineSettings2);
// The rate field's value that makes the driver take c_ispeed and c_ospeed as numbers.
constexpr tcflag_t kRateAsNumber = 0010000;
// Where the input rate's field starts; an empty one means the input runs at the output rate.
constexpr int kInputRateShift = 16;

constexpr std::array<std::pair<int32_t, speed_t>, 30> kStandardRates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

// An empty result sends the caller to SetOtherRate.
std::optional<speed_t> StandardRate(int32_t rate) {
  for (const auto& [bits, code] : kStandardRates)
    if (bits == rate) return code;
  return std::nullopt;
}

// A standard rate through the termios interface; read back, since a driver may keep parts of a change.
bool SetStandardRate(int fd, termios settings, speed_t code) {
  if (::cfsetspeed(&settings, code) != 0 || ::tcsetattr(fd, TCSANOW, &settings) != 0) return false;
  termios now {};
  return ::tcgetattr(fd, &now) == 0 && ::cfgetospeed(&now) == code;
}

bool SetOtherRate(int fd, int32_t rate) {
  LineSettings2 settings {};
  if (::ioctl(fd, kGetSettings2, &settings) != 0) return false;
  // The settings were read from the driver first, so the raw mode set by Configure stays and only
  // the rate bits change.
  settings.c_cflag = (settings.c_cflag & ~tcflag_t{CBAUD}) | kRateAsNumber;
  settings.c_cflag &= ~(tcflag_t{CBAUD} << kInputRateShift);
  settings.c_ispeed = settings.c_ospeed = static_cast<speed_t>(rate);
  return ::ioctl(fd, kSetSettings2, &settings) == 0;
}

}  // namespace

std::optional<std::string> TerminalDevicePath(const std::string& name) {
  const int com = ComNumber(name);
  // "COM1" becomes "/dev/ttyS0". "COM0" is not mapped, stays as it is and fails the test for a
  // leading slash.
  const std::string path = com > 0 ? "/dev/ttyS" + std::to_string(com - 1) : name;
  if (!path.starts_with('/') || !IsTerminalDevice(path)) return std::nullopt;
  return path;
}

// "COM2:9600,ab" gives "COM2", "9600" and "ab"; "COM2:9600" gives "9600" as both rate and key.
// Without a colon the whole text is still split at the comma, so "COM2,x" gives port "COM2,x",
// rate "COM2" and key "x".
SerialDeviceText SplitSerialDeviceText(const std::string& text) {
  SerialDeviceText pieces;
  const size_t colon = text.find(':');
  pieces.port = text.substr(0, colon);
  if (pieces.port.starts_with("\\\\.\\")) pieces.port.erase(0, 4);
  const std::string rest = colon == std::string::npos ? text : text.substr(colon + 1);
  const size_t comma = rest.find(',');
  pieces.rate = rest.substr(0, comma);
  pieces.key = comma == std::string::npos ? pieces.rate : rest.substr(comma + 1);
  return pieces;
}

std::optional<int32_t> SerialRate(const std::string& rate) {
  // INT32_MAX has ten digits, and the largest ten-digit number fits in int64_t, so the range can
  // be tested after the loop. Leading zeros count towards the ten.
  if (rate.empty() || rate.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : rate) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value <= 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& path, std::optional<int32_t> rate) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The path was checked before; what was opened is checked again, so a file put there meanwhile is
  // never taken for the device.
  if (!IsTerminalDescriptor(fd)) {
    ::close(fd);
    return nullptr;
  }
  // From here the object owns the descriptor, and the failing return below closes it through the
  // destructor.
  std::unique_ptr<SerialLine> line(new SerialLine(fd));
  if (::ioctl(fd, TIOCEXCL) != 0 || !line->Configure(rate)) return nullptr;
  // The result is dropped on purpose: errors the driver counted before this opening would
  // otherwise be reported as new by the first real call.
  line->TakeLineErrors();
  return line;
}

bool SerialLine::Configure(std::optional<int32_t> rate) {
  termios settings {};
  if (::tcgetattr(fd_, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  // CSIZE is the mask over the character size bits, so it must be cleared before CS8 is put in.
  settings.c_cflag &= ~tcflag_t{CSIZE | PARENB | CSTOPB | CRTSCTS};
  settings.c_cflag |= CS8 | CREAD;
  // With both at zero a read returns at once with whatever has arrived, even nothing.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return false;
  if (rate) {
    const std::optional<speed_t> code = StandardRate(*rate);
    // SetStandardRate takes its own copy of the settings, so this one keeps the port's earlier
    // speed for the restore below.
    const bool set = code ? SetStandardRate(fd_, settings, *code) : SetOtherRate(fd_, *rate);
    // A refused rate leaves the line as it was configured above, at the port's own speed.
    if (!set) ::tcsetattr(fd_, TCSANOW, &settings);
  }
  // Devices that have no modem lines (pseudo-terminals) refuse this; the line works without it.
  const int rts = TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIS, &rts);
  return true;
}

// The -1 left in the source tells its destructor that there is nothing to release.
SerialLine::SerialLine(SerialLine&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), errorCount_(other.errorCount_) {}

SerialLine::~SerialLine() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

bool SerialLine::TakeLineErrors() {
  serial_icounter_struct counters {};
  if (::ioctl(fd_, TIOCGICOUNT, &counters) != 0) return false;
  // The first operand is widened so that the whole sum is done in 64 bits.
  const int64_t errors = int64_t{counters.frame} + counters.overrun + counters.parity + counters.brk +
                         counters.buf_overrun;
  // Stores the new total and compares it with the old one, so an increase is reported once: totals
  // of 3, 5 and 5 after a stored 3 give false, true and false.
  return std::exchange(errorCount_, errors) != errors;
}

int32_t SerialLine::OutputQueued() const {
  int count = 0;
  return ::ioctl(fd_, TIOCOUTQ, &count) == 0 && count > 0 ? count : 0;
}

int32_t SerialLine::InputWaiting() const {
  int count = 0;
  return ::ioctl(fd_, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

size_t SerialLine::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return 0;
  // The driver may take only part of the bytes; the caller has to offer the rest again from the
  // returned count.
  const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t SerialLine::Read(std::span<uint8_t> buffer) {
  if (buffer.empty()) return 0;
  const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  return n > 0 ? static_cast<size_t>(n) : 0;
}

int32_t SerialLine::Speed() const {
  LineSettings2 settings {};
  // This structure gives the speed as a plain number, where cfgetospeed would give a B code. The
  // result is 0 when the driver refuses the request.
  if (::ioctl(fd_, kGetSettings2, &settings) == 0) return static_cast<int32_t>(settings.c_ospeed);
  return 0;
}

}  // namespace quillory::platform
