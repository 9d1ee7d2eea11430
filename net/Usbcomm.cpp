#include "net/Usbcomm.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Procutil.h"
#include "net/Netf.h"

namespace quillory {

namespace {

// Scripts hand numbers over as texts; they are read the way the C library's atol reads them. Nothing
// when the text does not start with a number.
std::optional<long long> LeadingInteger(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return std::nullopt;
  return value;
}

long long LineValue(const std::string& line) { return LeadingInteger(line).value_or(0); }

// Script rounds that consume received lines before the delivery ends anyway.
constexpr int kConsumeRounds = 100;

}  // namespace

TUSBCommF::PortEntry* TUSBCommF::FindKey(const std::string& key) {
  const auto it = std::find_if(ports_.begin(), ports_.end(), [&](const PortEntry& e) { return e.key == key; });
  return it == ports_.end() ? nullptr : &*it;
}

TUSBCommF::PortEntry* TUSBCommF::OwnedEntry(const TObj& part) {
  const auto it = std::find_if(ports_.begin(), ports_.end(), [&](const PortEntry& e) { return e.part == &part; });
  return it == ports_.end() ? nullptr : &*it;
}

void TUSBCommF::RemoveEntryOf(const TObj& part) {
  std::erase_if(ports_, [&](const PortEntry& e) { return e.part == &part; });
}

const platform::SerialLine* TUSBCommF::PortOf(const TObj& part) const {
  const auto it = std::find_if(ports_.begin(), ports_.end(), [&](const PortEntry& e) { return e.part == &part; });
  return it == ports_.end() ? nullptr : it->line.get();
}

void TUSBCommF::OpenPort(TObj& part, const std::string& device) {
  links_[&part] = PartLink{device, {}};
  part.SetObjText("-1");
  part.dataLines.assign(1, std::string());
  part.FireEvent(SysVarCode::Data);

  const platform::SerialDeviceText pieces = platform::SplitSerialDeviceText(device);
  // A part opened again (its page changed) keeps the port it owns under the same key; a port it owned
  // under another key is given up first.
  if (const PortEntry* owned = OwnedEntry(part); owned != nullptr && owned->key != pieces.key)
    RemoveEntryOf(part);
  if (FindKey(pieces.key) != nullptr) return;

  std::unique_ptr<platform::SerialLine> line;
  if (const std::optional<std::string> path = platform::TerminalDevicePath(pieces.port))
    line = opener_(*path, platform::SerialRate(pieces.rate));
  if (line == nullptr) LogMessage(part.GetFullPath(), "USB open error. " + pieces.port);
  ports_.push_back(PortEntry{pieces.key, &part, std::move(line)});
}

void TUSBCommF::ClosePort(TObj& part) {
  links_.erase(&part);
  RemoveEntryOf(part);
}

void TUSBCommF::QueueByte(TObj& part) {
  // Only an owner with an open port is ever written for; nothing piles up for the others.
  const auto link = links_.find(&part);
  if (link == links_.end() || PortOf(part) == nullptr) return;
  const std::optional<long long> value = LeadingInteger(part.text);
  if (value && *value >= 0) link->second.output.push_back(static_cast<char>(*value & 0xFF));
}

void TUSBCommF::Poll() {
  // Scripts run by a delivery may open and close ports, so each key is looked up again.
  std::vector<std::string> keys;
  keys.reserve(ports_.size());
  for (const PortEntry& e : ports_) keys.push_back(e.key);
  for (const std::string& key : keys) PollEntry(key);
}

void TUSBCommF::PollEntry(const std::string& key) {
  PortEntry* entry = FindKey(key);
  if (entry == nullptr || entry->line == nullptr) return;
  TObj& part = *entry->part;
  platform::SerialLine* line = entry->line.get();
  if (line->TakeLineErrors()) return;
  std::string& output = links_[&part].output;
  if (line->OutputQueued() == 0 && !output.empty()) {
    if (output.size() > kSerialBufferLimit) {
      output.clear();
      part.SetObjText("-2");
      // The text's script may have closed the port.
      entry = FindKey(key);
      if (entry == nullptr || entry->part != &part || entry->line == nullptr) return;
      line = entry->line.get();
    } else {
      output.erase(0, line->Write(std::span(reinterpret_cast<const uint8_t*>(output.data()), output.size())));
    }
  }
  if (line->InputWaiting() == 0) return;
  std::array<uint8_t, kSerialReadChunk> buffer;
  const size_t n = line->Read(buffer);
  DeliverBytes(part, std::span(buffer.data(), n));
}

void TUSBCommF::DeliverBytes(TObj& part, std::span<const uint8_t> bytes) {
  std::vector<std::string>& lines = part.dataLines;
  if (bytes.empty() || lines.empty()) return;
  long long unread = LineValue(lines[0]);
  if (unread < 0 || unread >= static_cast<long long>(lines.size())) unread = 0;
  if (bytes.size() + static_cast<size_t>(unread) > kSerialBufferLimit) {
    part.SetObjText("-3");
    return;
  }
  for (uint8_t b : bytes) lines.push_back(std::to_string(b));
  long long count = unread + static_cast<long long>(bytes.size());
  lines[0] = std::to_string(count);
  // The script consumes k lines by lowering line 0 by k; those lines go and it is called again.
  for (int round = 0; round < kConsumeRounds; ++round) {
    part.FireEvent(SysVarCode::Data);
    if (lines.empty()) return;
    const long long left = std::max(LineValue(lines[0]), 0LL);
    if (left == count) break;
    if (count > left) {
      const auto consumed = static_cast<size_t>(std::min<long long>(count - left, lines.size() - 1));
      lines.erase(lines.begin() + 1, lines.begin() + 1 + static_cast<std::ptrdiff_t>(consumed));
    }
    count = left;
  }
  if (lines.empty()) return;
  const long long kept = std::max(LineValue(lines[0]), 0LL);
  if (static_cast<long long>(lines.size()) - 1 > kept) lines.resize(static_cast<size_t>(kept) + 1);
}

// --- The network form's serial slots: the link is made by the first serial part ---

void TNetF::PollSerial() {
  if (usbComm_) usbComm_->Poll();
}

void TNetF::OpenPort(TObj& part, const std::string& device) {
  if (!usbComm_) usbComm_ = std::make_unique<TUSBCommF>();
  usbComm_->OpenPort(part, device);
}

void TNetF::ClosePort(TObj& part) {
  if (usbComm_) usbComm_->ClosePort(part);
}

void TNetF::SendTextAsByte(TObj& part) {
  if (usbComm_) usbComm_->QueueByte(part);
}

}  // namespace quillory
