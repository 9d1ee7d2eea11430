/*
 * Runs one camera for a set of client windows and puts its frames into shared memory that they can
 * read. Start requests and link messages maintain the client list; from it the widest and tallest
 * wish is taken, and the camera is opened or reconfigured for that size. The frame callback and
 * the timer hand each frame over through one atomic state: 0 free, 1 being written, 2 ready, 3
 * being announced. The callback touches just atomics and the mapped area, and leaves logging,
 * notices and reopening to the timer. When the last client goes, the window is closed.
 */
#include "media/Captureserver.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "core/Clock.h"

namespace quillory {
namespace {

constexpr int kNotifyIntervalMs = 5;
constexpr int32_t kMemoLineLimit = 200;
constexpr int64_t kFrameByteLimit = 268435456;  // 256 MiB
// Stands in for both sizes of a format that cannot be used, so that its entry keeps its place and
// the table index still matches the device's own list.
constexpr int32_t kUnusable = -10000;
// The starting distance of both searches; a format this far from the wish or farther is not
// chosen.
constexpr int64_t kNoChoice = 10000000;

std::string SizeText(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string ServerCaption(int32_t device) { return "Camera" + std::to_string(device) + " Capture\t"; }

// A whole decimal number of the request text; an empty text reads 0 only where the caller allows it.
bool ParseField(std::string_view text, int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus, so one leading plus is stepped over. Blanks or
  // trailing characters leave end short of last and fail the field.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

// Narrows by saturating instead of wrapping: 3000000000 becomes 2147483647.
int32_t Clamped32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::string CameraMemoryName(int32_t device) { return "Camera" + std::to_string(device) + " shared memory for"; }

size_t FrameBytesInMapping(const CameraFrameHeader& header, size_t mappingBytes) {
  // The mapping must hold at least the header, or the unsigned subtraction below would wrap to a
  // huge room.
  if (header.width <= 0 || header.height <= 0 || mappingBytes < kFrameHeaderBytes) return 0;
  // Two positive 32-bit sizes times 3 stay below 2^64, so the product cannot overflow. 640x480
  // needs 921600 bytes after the header.
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(header.width)} * static_cast<uint32_t>(header.height) * 3;
  return bytes <= mappingBytes - kFrameHeaderBytes ? static_cast<size_t>(bytes) : 0;
}

// Splits at the commas and wants exactly five fields; a wrong count or a bad number gives the
// default request. The last field alone may be empty and then reads 0, so "1234,0,640,480," gives
// 1234, 0, 640, 480 and 0. The first value keeps its 64 bits because it carries a window id.
CaptureStartRequest ParseStartRequest(const std::string& text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    fields.emplace_back(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 5) return {};
  int64_t v[5] = {};
  for (size_t i = 0; i < 5; ++i)
    if (!(i == 4 && fields[i].empty()) && !ParseField(fields[i], v[i])) return {};
  return {v[0], Clamped32(v[1]), Clamped32(v[2]), Clamped32(v[3]), Clamped32(v[4])};
}

// Returned by reference so that the pointer can be set from outside; the destructor clears it if
// it still points to that server.
TCaptureServerF*& CaptureServerF() {
  static TCaptureServerF* server = nullptr;
  return server;
}

TCaptureServerF::TCaptureServerF(CameraLink& link, CaptureServerWindow& window) : link_(link), window_(window) {
  // The timer is just prepared here; OpenCamera starts it once the device is running.
  timer_.setInterval(kNotifyIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { CaptureServerTimerTimer(); });
}

TCaptureServerF::~TCaptureServerF() {
  // The capture stops before the mapping is released, because SampleCB writes into it through
  // frameArea_.
  StopCamera(false);
  memory_.reset();
  if (CaptureServerF() == this) CaptureServerF() = nullptr;
}

// --- log ---

void TCaptureServerF::Log(const std::string& text) {
  // Starts the memo afresh once it holds more than 200 lines. LogError skips this step, so an
  // error does not wipe the lines that led to it.
  if (memo_.size() > static_cast<size_t>(kMemoLineLimit)) memo_.clear();
  memo_.push_back(text);
  window_.ShowMemo(memo_);
}

void TCaptureServerF::LogError(const std::string& text) {
  memo_.push_back(text);
  window_.ShowMemo(memo_);
}

// --- clients ---

CaptureClient* TCaptureServerF::FindClient(platform::WindowId window) {
  // The pointer leads into the vector and is void after a client is added or removed.
  const auto it = std::find_if(clients_.begin(), clients_.end(), [&](const CaptureClient& c) { return c.window == window; });
  return it == clients_.end() ? nullptr : &*it;
}

void TCaptureServerF::RemoveClient(platform::WindowId window) {
  std::erase_if(clients_, [&](const CaptureClient& c) { return c.window == window; });
}

// With clients left the size is chosen again; without any the process ends.
void TCaptureServerF::ClientGone() {
  if (!clients_.empty())
    Renegotiate();
  else
    window_.CloseWindow();
}

void TCaptureServerF::NotifyAll(int32_t code, int32_t device) {
  // The device goes above the low 16 bits and the code into them: device 2 gives 0x20000 | code.
  const CameraLinkMessage notice{int64_t{device} << 16 | code, static_cast<int64_t>(link_.OwnWindow())};
  // Walks a copy, so a change of the client list during a Send cannot invalidate the loop.
  for (const CaptureClient& c : std::vector<CaptureClient>(clients_)) link_.Send(c.window, notice);
}

// The titles after an opening: running, or the setting error with the closed notice to every client.
void TCaptureServerF::ReportOpening(int32_t device) {
  const std::string n = std::to_string(device);
  // OpenCamera stops the timer first and starts it again near its end, so an active timer means
  // that the opening succeeded.
  if (timer_.isActive()) {
    window_.SetApplicationTitle("ｶﾒﾗ" + n + " 取込み中");
    return;
  }
  window_.SetApplicationTitle("ｶﾒﾗ" + n + " 設定ｴﾗｰ");
  NotifyAll(ServerClosedCode, device);
}

void TCaptureServerF::StartRequest(const std::string& text) {
  const CaptureStartRequest r = ParseStartRequest(text);
  // One server serves one device: while a camera is open, a request naming another device is
  // dropped, and -1 passes.
  if (openDevice_ != -1 && r.device != -1 && r.device != openDevice_) return;
  const auto window = static_cast<platform::WindowId>(r.client);
  if (!FindClient(window)) clients_.push_back({window});
  // Looked up again because the push_back above may have moved the clients.
  CaptureClient& client = *FindClient(window);
  client.width = r.width, client.height = r.height, client.rate = r.rate;
  int32_t maxW = 0, maxH = 0;
  // Width and height are maximised separately: wishes of 800x450 and 640x480 give 800x480, a size
  // no client asked for.
  for (const CaptureClient& c : clients_) maxW = std::max(maxW, c.width), maxH = std::max(maxH, c.height);
  // A further client that changes neither maximum joins without interrupting the running capture.
  if (r.device == openDevice_ && maxW == maxWidth_ && maxH == maxHeight_) return;
  maxWidth_ = maxW, maxHeight_ = maxH;
  window_.SetApplicationTitle("ｶﾒﾗ設定中");
  requestDevice_ = r.device;
  OpenCamera(-1, r.device, maxW, maxH);
  ReportOpening(r.device);
}

// --- opening ---

bool TCaptureServerF::OpenDevice(int32_t device) {
  const std::vector<std::string> names = platform::ListCameraDevices();
  if (names.empty()) {
    Log("カメラが見つかりません");
    return false;
  }
  // Like a device list that is not skipped into, a negative number takes the first camera.
  device_ = platform::OpenCameraDevice(std::max(device, 0));
  if (!device_) {
    Log("カメラ" + std::to_string(device) + " が見つかりません");
    return false;
  }
  return true;
}

// Clamps the wish into each format's range and picks the usable format with the smallest sum of
// width and height differences. A wish of 640x480 against a format ending at 320x240 gives 320x240
// at distance 560. The index stays -1 when nothing is usable. maxW and maxH grow over all formats
// and later size the shared memory.
TCaptureServerF::Choice TCaptureServerF::ReadCapabilities(int32_t width, int32_t height, int32_t& maxW, int32_t& maxH) {
  Choice choice{-1, width, height};
  capabilities_.clear();
  int64_t best = kNoChoice;
  const std::vector<platform::CameraCapability> caps = device_->Capabilities();
  for (size_t i = 0; i < caps.size(); ++i) {
    const platform::CameraCapability& c = caps[i];
    // clamp needs its lower bound not above its upper one, so a maximum below the minimum is
    // raised to it.
    const int32_t w = std::clamp(width, c.minWidth, std::max(c.minWidth, c.maxWidth));
    const int32_t h = std::clamp(height, c.minHeight, std::max(c.minHeight, c.maxHeight));
    maxW = std::max(maxW, w), maxH = std::max(maxH, h);
    // The byte limit counts 3 bytes per pixel even for 16-bit formats, since frames are stored
    // with 24 bits.
    const bool usable = (c.bits == 24 || c.bits == 16) && int64_t{w} * h * 3 <= kFrameByteLimit && w > 0 && h > 0;
    capabilities_.push_back({usable ? w : kUnusable, usable ? h : kUnusable, c.bits, c.minWidth, c.minHeight,
                             std::max(c.minWidth, c.maxWidth), std::max(c.minHeight, c.maxHeight)});
    Log("ｷｬﾌﾟﾁｬｰ設定可能ｻｲｽﾞ(" + std::to_string(i) + ") = " + SizeText(c.minWidth, c.minHeight) + "-" +
        SizeText(c.maxWidth, c.maxHeight) + " " + std::to_string(c.bits) + "Bits");
    // An unusable format is never chosen: a camera without a usable one fails its opening.
    const int64_t distance = std::abs(int64_t{width} - w) + std::abs(int64_t{height} - h);
    // The strict comparison keeps the first of several equally near formats.
    if (usable && distance < best) {
      best = distance;
      choice = {static_cast<int32_t>(i), w, h};
    }
  }
  return choice;
}

// Fits the new wish into the ranges recorded at the full opening, in a copy, so the stored table
// stays as it was. Unusable entries remain in place to keep the indexes valid.
std::vector<CaptureCapability> TCaptureServerF::Candidates(int32_t width, int32_t height) const {
  std::vector<CaptureCapability> table = capabilities_;
  for (CaptureCapability& c : table) {
    if (!c.usable()) continue;
    c.width = std::clamp(width, c.minWidth, c.maxWidth);
    c.height = std::clamp(height, c.minHeight, c.maxHeight);
  }
  return table;
}

int32_t TCaptureServerF::FindExact24(const std::vector<CaptureCapability>& table, int32_t width, int32_t height) {
  for (size_t i = 0; i < table.size(); ++i) {
    const CaptureCapability& c = table[i];
    if (c.width == width && c.height == height && c.bits == 24) return static_cast<int32_t>(i);
  }
  return -1;
}

// The device delivers the size it accepted, which the header then announces.
void TCaptureServerF::SetFormat(Choice& choice) {
  // Prefers a 24-bit entry of the same size. From here the index serves the log, as the device is
  // given just the size.
  if (const int32_t exact = FindExact24(capabilities_, choice.width, choice.height); exact >= 0) choice.index = exact;
  Log("ｷｬﾌﾟﾁｬｰ設定要求ｻｲｽﾞ(" + std::to_string(choice.index) + ") = " + SizeText(choice.width, choice.height));
  if (!device_->SetFormat(choice.width, choice.height)) {
    LogError("SetFormat Error!");
    return;
  }
  choice.width = device_->Width();
  choice.height = device_->Height();
  Log("ｷｬﾌﾟﾁｬｰ設定ｻｲｽﾞ = " + SizeText(choice.width, choice.height) + " 24Bits");
}

// A full opening keeps the memory of an earlier one under its name, grown when the new sizes need more.
// A reconfiguration to a larger size grows it too (the capture is stopped meanwhile).
bool TCaptureServerF::PrepareMemory(int32_t device, int32_t maxW, int32_t maxH, bool full) {
  const size_t bytes = static_cast<size_t>(maxW) * maxH * 3 + kFrameHeaderBytes;
  // A mapping that cannot grow is dropped; a full opening then creates a new one, while a
  // reconfiguration returns false.
  if (memory_ && !memory_->Grow(bytes)) memory_.reset();
  if (!memory_ && full) memory_ = platform::SharedMemory::Create(CameraMemoryName(device), bytes);
  if (!memory_) return false;
  // Clears old pixels at a full opening, so that no picture of an earlier one remains.
  if (full) std::memset(memory_->data() + kFrameHeaderBytes, 0, memory_->size() - kFrameHeaderBytes);
  const CameraFrameHeader header{frameWidth(), frameHeight(), device, 0};
  std::memcpy(memory_->data(), &header, sizeof header);
  frameArea_.store(memory_->data() + kFrameHeaderBytes, std::memory_order_release);
  frameAreaBytes_.store(memory_->size() - kFrameHeaderBytes, std::memory_order_release);
  return true;
}

// An index of -1 asks for a full opening: device, formats and memory. Any other index is a table
// entry for the device already held, which just gets a new size. The arguments are remembered for
// the timer's reopening and for Renegotiate.
void TCaptureServerF::OpenCamera(int32_t index, int32_t device, int32_t width, int32_t height) {
  lastDevice_ = device, lastWidth_ = width, lastHeight_ = height;
  startTick_ = static_cast<int64_t>(TheClock().NowMs());
  // Stopped before anything can fail, so each early return below leaves it inactive, which
  // ReportOpening reads as an error.
  timer_.stop();
  const bool full = index == -1;
  if (openDevice_ != -1) StopCamera(!full);
  // Done once per process and before the device is tried, so clients can reach this server even if
  // the camera fails to open.
  if (!becameWindow_) {
    becameWindow_ = true;
    window_.BecomeServerWindow(device, ServerCaption(device) + " ｶﾒﾗ接続用ｳｨﾝﾄﾞｳ ");
    link_.ListenAsServer(device);
  }
  Log(std::string(full ? "カメラ初期化開始 " : "カメラ取込みサイズ変更 ") + " デバイス番号 = " + std::to_string(device) +
      " サイズ = " + SizeText(width, height));
  if (full && !OpenDevice(device)) return;
  if (!device_) return;
  int32_t maxW = 0, maxH = 0;
  Choice choice{index, width, height};
  if (full) choice = ReadCapabilities(width, height, maxW, maxH);
  Log("ｷｬﾌﾟﾁｬｰ設定要求番号 = " + std::to_string(choice.index));
  if (choice.index == -1) return;
  SetFormat(choice);
  // The device may have accepted a size above the maxima of the format table, and the memory must
  // hold that too.
  maxW = std::max(maxW, choice.width), maxH = std::max(maxH, choice.height);
  frameWidth_.store(choice.width, std::memory_order_release);
  frameHeight_.store(choice.height, std::memory_order_release);
  if (!PrepareMemory(device, maxW, maxH, full)) {
    // Without a mapping, SampleCB finds no area and copies nothing.
    frameArea_.store(nullptr, std::memory_order_release);
    frameAreaBytes_.store(0, std::memory_order_release);
  }
  Log("カメラ初期化正常終了");
  Log("カメラ取込み開始");
  // Frees the frame state before the start, since a frame left at 2 or 3 by the earlier capture
  // would block the new callback.
  frameState_.store(0, std::memory_order_release);
  if (!device_->Start([this](const uint8_t* data, size_t bytes) { SampleCB(data, bytes); })) {
    LogError("MediaControl->Run() Failed!");
    return;
  }
  startTick_ = static_cast<int64_t>(TheClock().NowMs());
  timer_.start();
  openDevice_ = device;
}

// With keep, the device, its number and the published area stay for a reconfiguration. Otherwise
// they are given up, after the capture has stopped; the mapping itself stays in memory_ for the
// next opening.
void TCaptureServerF::StopCamera(bool keep) {
  if (openDevice_ == -1) return;
  timer_.stop();
  Log("カメラ動作停止");
  if (device_) device_->Stop();
  if (keep) return;
  device_.reset();
  frameArea_.store(nullptr, std::memory_order_release);
  frameAreaBytes_.store(0, std::memory_order_release);
  openDevice_ = -1;
}

// --- negotiation ---

// A format that takes a range of sizes offers the wish clamped into it, as at the full opening; a table
// of the sizes found then would hold a camera at its first size for good.
void TCaptureServerF::Renegotiate() {
  int32_t W = 0, H = 0;
  for (const CaptureClient& c : clients_) W = std::max(W, c.width), H = std::max(H, c.height);
  const std::vector<CaptureCapability> table = Candidates(W, H);
  // If no entry is usable, the index stays -1 and OpenCamera makes a full opening with 320x120 as
  // the wish.
  Choice choice{-1, 320, 120};
  int64_t best = kNoChoice;
  for (size_t i = 0; i < table.size(); ++i) {
    const CaptureCapability& c = table[i];
    if (!c.usable()) continue;
    double cost = std::abs(int64_t{W} - c.width) + std::abs(int64_t{H} - c.height);
    if (H != 0 && c.height != 0) {
      // Compares the aspect ratios and adds a penalty beyond one percent of difference. For a wish
      // of 640x480, a 640x360 format has distance 120 and e = 0.75, so it costs about 5 * 1120 *
      // 0.25 + 120 = 1520. A 320x240 format has the right aspect, costs 560 and wins.
      const double e = (static_cast<double>(W) / H) / (static_cast<double>(c.width) / c.height);
      if (e < 0.99) cost = std::trunc(5.0 * (W + H) * (1 - e) + cost);
      if (e > 1.01) cost = std::trunc(5.0 * (W + H) * (e - 1) + cost);
    }
    if (cost < best) {
      best = static_cast<int64_t>(cost);
      choice = {static_cast<int32_t>(i), c.width, c.height};
    }
  }
  if (const int32_t exact = FindExact24(table, choice.width, choice.height); exact >= 0) choice.index = exact;
  // The timer is part of the test so that a camera that is not running is tried again even at an
  // unchanged size.
  if (choice.width == frameWidth() && choice.height == frameHeight() && timer_.isActive()) {
    Log("カメラ設定変更なし");
    return;
  }
  window_.SetApplicationTitle("ｶﾒﾗ設定中");
  OpenCamera(choice.index, openDevice_ == -1 ? lastDevice_ : openDevice_, choice.width, choice.height);
  ReportOpening(requestDevice_);
}

// --- frames ---

void TCaptureServerF::SampleCB(const uint8_t* data, size_t bytes) {
  int32_t expected = 0;
  // Claims the buffer if it is free; a frame that arrives before the last one has been announced
  // is dropped.
  if (!frameState_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
  uint8_t* area = frameArea_.load(std::memory_order_acquire);
  if (area && data) {
    const size_t want = static_cast<size_t>(std::max(frameWidth(), 0)) * std::max(frameHeight(), 0) * 3;
    // Never past the sample nor past the mapping.
    const size_t n = std::min({want, bytes, frameAreaBytes_.load(std::memory_order_acquire)});
    std::memcpy(area, data, n);
    // blank_ turns 0 on an all-zero frame and 1 on the first frame with any other byte, after
    // which the scan is skipped. A picture that follows blank frames asks for one reopening, which
    // is left to the timer because it stops this very capture.
    if (blank_.load(std::memory_order_acquire) != 1) {
      const bool picture = std::any_of(area, area + n, [](uint8_t b) { return b != 0; });
      if (picture) {
        if (blank_.load(std::memory_order_acquire) == 0) reopen_.store(true, std::memory_order_release);
        blank_.store(1, std::memory_order_release);
      } else {
        blank_.store(0, std::memory_order_release);
      }
    }
  }
  frameState_.store(2, std::memory_order_release);
}

void TCaptureServerF::CaptureServerTimerTimer() {
  // The exchange clears the request as it is read, so one request leads to one reopening.
  if (reopen_.exchange(false, std::memory_order_acq_rel)) {
    Log("ゼロ以外時間 dt = " + std::to_string(static_cast<int64_t>(TheClock().NowMs()) - startTick_));
    Log("カメラ再オープン");
    OpenCamera(-1, lastDevice_, lastWidth_, lastHeight_);
    return;
  }
  int32_t ready = 2;
  // Moves a ready frame to 3, which keeps SampleCB from overwriting it while the clients are being
  // told.
  if (!frameState_.compare_exchange_strong(ready, 3, std::memory_order_acquire)) return;
  ++cycles_;
  if (window_.IsApplicationActive())
    window_.SetCaption(ServerCaption(openDevice_) + " " + std::to_string(cycles_) + " ｶﾒﾗ接続用ｳｨﾝﾄﾞｳ");
  const CameraLinkMessage notice{int64_t{openDevice_} << 16 | FrameReadyCode, static_cast<int64_t>(link_.OwnWindow())};
  std::optional<platform::WindowId> failing;
  // A client that does not answer with the frame code counts as failing. The last such client is
  // removed on this tick; another one is found again at a later notice.
  for (const CaptureClient& c : std::vector<CaptureClient>(clients_))
    if (link_.Send(c.window, notice) != FrameReadyCode) failing = c.window;
  if (failing) {
    LogError("カメラメッセージエラー");
    RemoveClient(*failing);
    ClientGone();
  }
  frameState_.store(0, std::memory_order_release);
}

// --- the camera message ---

int32_t TCaptureServerF::HandleLinkMessage(const CameraLinkMessage& message) {
  const auto sender = static_cast<platform::WindowId>(message.wParam);
  const std::string caption = std::to_string(sender);
  // The two fixed codes are tested first, because any other lParam is read as a packed size.
  if (message.lParam == kCameraDisconnect) {
    Log("カメラ接続解除メッセージ受信 " + caption);
    if (FindClient(sender)) {
      RemoveClient(sender);
      ClientGone();
    }
  } else if (message.lParam == kCameraConnect) {
    Log("カメラ接続追加メッセージ受信 " + caption);
    // A new client must be an existing window and starts with a wish of 320x240; the camera is
    // left as it is until a size message or another change renegotiates.
    if (!FindClient(sender) && link_.WindowExists(sender)) clients_.push_back({sender, 320, 240, 10});
  } else if (CaptureClient* client = FindClient(sender)) {
    // Width is in the upper word and height in the lower one: 0x028001E0 is 640x480. A size from a
    // window that is not a client is ignored.
    const int32_t w = static_cast<int32_t>((message.lParam >> 16) & 0xFFFF);
    const int32_t h = static_cast<int32_t>(message.lParam & 0xFFFF);
    Log("カメラ設定メッセージ受信 " + SizeText(w, h) + " " + caption);
    client->width = w, client->height = h;
    Renegotiate();
  }
  return FrameReadyCode;
}

}  // namespace quillory
