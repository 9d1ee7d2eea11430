// The serial link of execution parts: a part whose `_USBDevice$` names a serial port sends the bytes its
// script writes into its text, and receives the port's bytes as numbered lines of its line list.
//
// User-interface thread only; the run engine polls every tick, and no read or write waits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Serialdevice.h"

namespace quillory {

class TObj;

// The most bytes waiting to be sent, and the most unread received lines, a part may hold.
constexpr size_t kSerialBufferLimit = 65536;
// The most bytes read from one port in one tick.
constexpr size_t kSerialReadChunk = 4096;

class TUSBCommF {
 public:
  // How a checked terminal device path is opened as a serial line at an optional rate.
  using LineOpener =
      std::function<std::unique_ptr<platform::SerialLine>(const std::string& path, std::optional<int32_t> rate)>;

  explicit TUSBCommF(LineOpener opener = platform::SerialLine::Open) : opener_(std::move(opener)) {}
  ~TUSBCommF() = default;
  TUSBCommF(const TUSBCommF&) = delete;
  TUSBCommF& operator=(const TUSBCommF&) = delete;

  // Attaches `part` to the port its device text "<port>:<rate>,<key>" names: the text becomes "-1" and
  // the line list one empty line. The first part of a key owns the port; a later part of the same key
  // holds the owner's entry and is neither written nor read for. A port that cannot be opened gives the
  // message-window line "USB open error. " and the port name, and its key stays taken.
  void OpenPort(TObj& part, const std::string& device);
  // Detaches `part`; a port owner's port closes and its key is free again.
  void ClosePort(TObj& part);
  // The part's text, read as a leading decimal integer, is queued as one byte (its low 8 bits) when it
  // is 0 or more; a text without leading digits queues nothing.
  void QueueByte(TObj& part);
  // Every owned open port in turn: pending output is written when the driver's queue is empty (or
  // dropped with the text "-2" when over the limit), and waiting input is read and delivered.
  void Poll();
  // Appends `bytes` as decimal lines after line 0, the count of unread lines, and lets the part's
  // script consume them (event 14) until it leaves the count alone; "-3" drops bytes that would take
  // the unread lines over the limit.
  void DeliverBytes(TObj& part, std::span<const uint8_t> bytes);

  // The port owned by `part`, or none.
  const platform::SerialLine* PortOf(const TObj& part) const;

 private:
  struct PortEntry {
    std::string key;
    TObj* part;
    std::unique_ptr<platform::SerialLine> line;  // none when the open failed
  };
  // What the link holds for an attached part.
  struct PartLink {
    std::string device;
    std::string output;  // bytes waiting to be written
  };

  PortEntry* FindKey(const std::string& key);
  PortEntry* OwnedEntry(const TObj& part);
  void RemoveEntryOf(const TObj& part);
  void PollEntry(const std::string& key);

  LineOpener opener_;
  std::vector<PortEntry> ports_;  // in opening order
  std::unordered_map<const TObj*, PartLink> links_;
};

}  // namespace quillory
