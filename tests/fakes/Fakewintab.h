// A WinTab driver for tests: while it exists the WinTab loader hands out its entry-point table. It
// answers the device information and the two default contexts from its fields, records the calls made
// to it and reads packets from a table by serial number.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/Wintab.h"

namespace quillory::testing {

class FakeWinTab {
 public:
  FakeWinTab() : previous_(SetWinTabLoader([this](const std::string& name) { return Load(name); })) {}
  ~FakeWinTab() { SetWinTabLoader(std::move(previous_)); }
  FakeWinTab(const FakeWinTab&) = delete;
  FakeWinTab& operator=(const FakeWinTab&) = delete;

  // --- What the driver answers ---
  bool present = true;            // the library is found
  std::set<std::string> missing;  // entry points the library lacks
  bool service = true;            // "WTInfoA"(0, 0, null) answers non-zero
  WinTabAxis pressureAxis{0, 1023, 0, 0};
  WinTabContext digitising = Context(0, 0, 1000, 1000);
  WinTabContext system = Context(0, 0, 1000, 1000, 0x10);
  uint32_t handle = 0x1234;                  // the context "WTOpenA" opens
  std::map<uint32_t, WinTabPacket> packets;  // by serial

  // --- What was asked of it ---
  std::vector<std::string> calls;  // "load WinTab32.dll", "open", "overlap 1", "enable 0", "close"
  WinTabContext opened;            // the record passed to "WTOpenA"

  static WinTabContext Context(int32_t orgX, int32_t orgY, int32_t extX, int32_t extY, uint32_t options = 0) {
    WinTabContext c;
    c.lcOutOrgX = orgX, c.lcOutOrgY = orgY, c.lcOutExtX = extX, c.lcOutExtY = extY;
    c.lcOptions = options;
    c.lcBtnDnMask = 0x3;
    c.lcBtnUpMask = 0x1;
    return c;
  }

 private:
  std::unique_ptr<WinTabEntryPoints> Load(const std::string& name) {
    calls.push_back("load " + name);
    if (!present) return nullptr;
    auto wt = std::make_unique<WinTabEntryPoints>();
    wt->WTInfoA = [this](uint32_t category, uint32_t index, void* out) -> uint32_t {
      if (out == nullptr) return service ? 1 : 0;
      if (category == WTI_DEVICES && index == DVC_NPRESSURE) *static_cast<WinTabAxis*>(out) = pressureAxis;
      if (category == WTI_DEFCONTEXT) *static_cast<WinTabContext*>(out) = digitising;
      if (category == WTI_DEFSYSCTX) *static_cast<WinTabContext*>(out) = system;
      return 1;
    };
    wt->WTOpenA = [this](TMainForRunF*, const WinTabContext& context, bool) {
      calls.push_back("open");
      opened = context;
      return handle;
    };
    wt->WTClose = [this](uint32_t) { return calls.push_back("close"), true; };
    wt->WTEnable = [this](uint32_t, bool on) { return calls.push_back(on ? "enable 1" : "enable 0"), true; };
    wt->WTOverlap = [this](uint32_t, bool top) {
      return calls.push_back(top ? "overlap 1" : "overlap 0"), true;
    };
    wt->WTPacket = [this](uint32_t, uint32_t serial, WinTabPacket& packet) {
      const auto it = packets.find(serial);
      if (it == packets.end()) return false;
      packet = it->second;
      return true;
    };
    wt->WTPacketsGet = [] { return 0; };
    wt->WTQueuePacketsEx = [] { return true; };
    if (missing.count("WTInfoA")) wt->WTInfoA = nullptr;
    if (missing.count("WTOpenA")) wt->WTOpenA = nullptr;
    if (missing.count("WTClose")) wt->WTClose = nullptr;
    if (missing.count("WTEnable")) wt->WTEnable = nullptr;
    if (missing.count("WTOverlap")) wt->WTOverlap = nullptr;
    if (missing.count("WTPacket")) wt->WTPacket = nullptr;
    if (missing.count("WTPacketsGet")) wt->WTPacketsGet = nullptr;
    if (missing.count("WTQueuePacketsEx")) wt->WTQueuePacketsEx = nullptr;
    return wt;
  }

  WinTabLoader previous_;
};

}  // namespace quillory::testing
