// Serial port names as documents give them, turned into terminal devices, and the terminal device as a
// serial line. A document decides which name its serial part uses, so a name reaches the serial link
// only when it names a terminal, and a device is used only when the opened descriptor is one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quillory::platform {

// "COMn" (n from 1, any case) is /dev/ttyS<n-1>; any other name must be an absolute path of a character
// device that is a terminal. Nothing for every other name. Opens the device once (without making it
// the controlling terminal and without waiting for a carrier) to ask whether it is a terminal.
std::optional<std::string> TerminalDevicePath(const std::string& name);

// A serial part's device text "<port>:<rate>,<key>" in its three pieces.
struct SerialDeviceText {
  std::string port;  // before the first ":" (all of it without one); a leading "\\.\" is dropped
  std::string rate;  // after the port's ":", before the first ","; the port's text without a ":"
  std::string key;   // after the rate's ","; the rate itself without a ","
};
SerialDeviceText SplitSerialDeviceText(const std::string& text);

// The rate piece as bits per second when it is a positive decimal integer (digits only).
std::optional<int32_t> SerialRate(const std::string& rate);

// An open terminal device used as a raw serial line: 8 data bits, no parity, one stop bit, no hardware
// flow control, RTS held on, reads and writes that never wait. Held exclusively while open.
class SerialLine {
 public:
  // Opens the terminal device `path`; with `rate` the line is set to it, and a rate the driver refuses
  // keeps the line's speed. Nothing when the device cannot be opened or the opened descriptor is not a
  // character device that is a terminal.
  static std::unique_ptr<SerialLine> Open(const std::string& path, std::optional<int32_t> rate);
  virtual ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  // Takes over `other`'s device, which is left closed.
  SerialLine(SerialLine&& other) noexcept;
  SerialLine& operator=(SerialLine&&) = delete;

  // True when the driver counted line errors (framing, overrun, parity, break) since the last call;
  // a driver that keeps no counters never reports any.
  bool TakeLineErrors();
  // Bytes the driver still holds to send; 0 when it cannot tell. Pseudo-terminals always tell 0 and
  // hold fewer than a read takes, so tests of the serial link watch these two.
  virtual int32_t OutputQueued() const;
  // Bytes waiting to be read; 0 when it cannot tell.
  int32_t InputWaiting() const;
  // One write of `bytes`; the count written, 0 when nothing could be written now.
  size_t Write(std::span<const uint8_t> bytes);
  // One read of at most `buffer.size()` bytes; the count read, 0 when none.
  virtual size_t Read(std::span<uint8_t> buffer);
  // The line's output speed in bits per second.
  int32_t Speed() const;

 private:
  explicit SerialLine(int fd) : fd_(fd) {}
  bool Configure(std::optional<int32_t> rate);
  int fd_;
  // The driver's error counters when they were last read.
  int64_t errorCount_ = 0;
};

}  // namespace quillory::platform
