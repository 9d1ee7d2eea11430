/*
 * Lists cameras and delivers their pictures as packed 24-bit rows, bottom row first. An index into
 * the list from `ListCameraDevices` is what `OpenCameraDevice` takes, and both build on
 * `CaptureNodes` so that their order agrees, with the pattern camera after the real ones. On an
 * opened camera `SetFormat` must succeed before `Start`, which launches a thread that polls,
 * reads, turns each frame and passes it to the callback until `Stop` joins it.
 */
#include "platform/Cameradevice.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Patterncamera.h"

namespace quillory::platform {
namespace {

constexpr size_t kMaxCameraDevices = 256;
// The capture thread looks at its stop flag at least this often (ms).
constexpr int kCaptureWakeMs = 100;

// A signal can interrupt the call before it has done its work, so that one failure is retried;
// others go back to the caller.
int RetryIoctl(int fd, unsigned long request, void* arg) {
  int rc;
  do rc = v4l2_ioctl(fd, request, arg);
  while (rc == -1 && errno == EINTR);
  return rc;
}

bool IsCaptureNode(int fd, std::string* card) {
  v4l2_capability cap{};
  if (RetryIoctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  // `device_caps` describes this node alone, while `capabilities` covers the whole physical
  // device. Without the choice, a camera's metadata node could pass for a capture node.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return false;
  // The name is a fixed-size field, so the length is bounded by the field rather than by a
  // terminator.
  if (card) card->assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  return true;
}

// The capture nodes /dev/video<n> in number order (not the names' order: video10 after video9).
std::vector<std::pair<int, std::string>> CaptureNodes() {
  std::vector<int> numbers;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    // Needs one to four characters after "video", which keeps `std::stoi` below from overflowing.
    if (!name.starts_with("video") || name.size() == 5 || name.size() > 9) continue;
    if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    numbers.push_back(std::stoi(name.substr(5)));
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::pair<int, std::string>> nodes;
  for (const int n : numbers) {
    const std::string path = "/dev/video" + std::to_string(n);
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Nodes that cannot be opened are left out, so a list position is not the device number: with
    // only video0 and video2 usable, position 1 is video2.
    if (fd < 0) continue;
    std::string card;
    if (IsCaptureNode(fd, &card)) nodes.emplace_back(n, card);
    ::close(fd);
  }
  return nodes;
}

class V4l2Camera final : public CameraDevice {
 public:
  explicit V4l2Camera(int fd) : fd_(fd) {}
  ~V4l2Camera() override {
    Stop();
    v4l2_close(fd_);
  }

  std::vector<CameraCapability> Capabilities() override {
    std::vector<CameraCapability> result;
    // Asks for index after index until the driver reports an error, which marks the end. Sizes are
    // gathered per pixel format, so the same size can appear more than once.
    for (uint32_t f = 0;; ++f) {
      v4l2_fmtdesc desc{};
      desc.index = f;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (RetryIoctl(fd_, VIDIOC_ENUM_FMT, &desc) != 0) break;
      AddFrameSizes(desc.pixelformat, result);
    }
    return result;
  }

  bool SetFormat(int32_t width, int32_t height) override {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // Cleared first, so a refused format leaves the width at 0 and `Start` refuses to run.
    layout_ = {};
    if (RetryIoctl(fd_, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
      return false;
    // The driver may change the requested size, so the layout comes from what it wrote back, and
    // `Width` and `Height` can differ from the arguments.
    const std::optional<CameraFrameLayout> layout =
        CameraFrameLayoutOf(format.fmt.pix.width, format.fmt.pix.height, format.fmt.pix.bytesperline);
    if (!layout) return false;
    layout_ = *layout;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // One tenth of a second per frame asks for 10 frames per second.
    parm.parm.capture.timeperframe = {1, 10};
    // A device without frame-rate control delivers at its own rate.
    RetryIoctl(fd_, VIDIOC_S_PARM, &parm);
    return true;
  }
  int32_t Width() const override { return layout_.width; }
  int32_t Height() const override { return layout_.height; }

  bool Start(FrameCallback callback) override {
    // The capture thread uses the callback and buffers without a lock, so an earlier one must have
    // ended before they are replaced.
    Stop();
    if (layout_.width <= 0) return false;
    callback_ = std::move(callback);
    raw_.resize(layout_.stride * static_cast<size_t>(layout_.height));
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() override {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // Waits for the current poll, at most 100 ms, and for any callback still running; none runs
    // afterwards. The callback must not call this, because a thread cannot join itself.
    thread_.join();
  }

 private:
  void AddFrameSizes(uint32_t pixelFormat, std::vector<CameraCapability>& out) {
    for (uint32_t i = 0;; ++i) {
      v4l2_frmsizeenum size{};
      size.index = i;
      size.pixel_format = pixelFormat;
      if (RetryIoctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      CameraCapability c;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        c.minWidth = c.maxWidth = static_cast<int32_t>(size.discrete.width);
        c.minHeight = c.maxHeight = static_cast<int32_t>(size.discrete.height);
        out.push_back(c);
        continue;
      }
      // A stepwise or continuous answer describes the whole range in one entry, so there is no
      // further index to ask for.
      c.minWidth = static_cast<int32_t>(size.stepwise.min_width);
      c.minHeight = static_cast<int32_t>(size.stepwise.min_height);
      c.maxWidth = static_cast<int32_t>(size.stepwise.max_width);
      c.maxHeight = static_cast<int32_t>(size.stepwise.max_height);
      out.push_back(c);
      break;
    }
  }

  // Each frame is read whole, then its rows go out bottom row first.
  void Run() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, kCaptureWakeMs);
      // Covers a timeout as well as a failed or interrupted poll; each goes back to look at the
      // stop flag.
      if (ready <= 0) continue;
      const ssize_t n = v4l2_read(fd_, raw_.data(), raw_.size());
      if (n <= 0) continue;
      // A frame too short for the layout is skipped. `frame_` is reused, so the callback must copy
      // whatever it wants to keep.
      if (TurnCameraFrame(layout_, raw_.data(), static_cast<size_t>(n), frame_)) callback_(frame_.data(), frame_.size());
    }
  }

  int fd_;
  CameraFrameLayout layout_;
  std::vector<uint8_t> raw_, frame_;
  FrameCallback callback_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace

std::optional<CameraFrameLayout> CameraFrameLayoutOf(uint32_t width, uint32_t height, uint32_t bytesPerLine) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
  // Rows may carry padding: 638 pixels take 1914 bytes, and a driver reporting 1916 per line gives
  // a stride of 1916. A reported value below the row size, such as 0, is replaced by the row size.
  const uint64_t row = uint64_t{width} * 3, stride = std::max<uint64_t>(bytesPerLine, row);
  // Both products stay far inside 64 bits: each factor is below 2^32.
  if (row * height > kMaxCameraFrameBytes || stride * height > kMaxCameraFrameBytes) return std::nullopt;
  return CameraFrameLayout{static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<size_t>(stride)};
}

bool TurnCameraFrame(const CameraFrameLayout& layout, const uint8_t* raw, size_t n, std::vector<uint8_t>& frame) {
  const size_t height = static_cast<size_t>(std::max(layout.height, 0));
  const size_t rowBytes = static_cast<size_t>(std::max(layout.width, 0)) * 3;
  // Dividing `n` instead of multiplying stride by height avoids overflow. The last row needs its
  // padding too: 480 rows of 1916 bytes need 919680.
  if (height == 0 || layout.stride < rowBytes || n / layout.stride < height) return false;
  frame.resize(rowBytes * height);
  // Drops the padding while turning the picture: with 480 rows, row 0 lands at 479 * `rowBytes`
  // and row 479 at 0.
  for (size_t y = 0; y < height; ++y)
    std::memcpy(frame.data() + (height - 1 - y) * rowBytes, raw + y * layout.stride, rowBytes);
  return true;
}

std::vector<std::string> ListCameraDevices() {
  std::vector<std::string> names;
  for (auto& node : CaptureNodes()) names.push_back(std::move(node.second));
  if (PatternCameraEnabled()) names.emplace_back(kPatternCameraName);
  // The pattern camera is last, so it is the first to go when the list is too long.
  if (names.size() > kMaxCameraDevices) names.resize(kMaxCameraDevices);
  return names;
}

std::unique_ptr<CameraDevice> OpenCameraDevice(int32_t index) {
  if (index < 0) return nullptr;
  // The nodes are looked up afresh, so an index fits only while the same cameras are present.
  const auto nodes = CaptureNodes();
  if (static_cast<size_t>(index) < nodes.size()) {
    const std::string path = "/dev/video" + std::to_string(nodes[index].first);
    // Opened through libv4l2, unlike the probing above, so that it can convert the camera's own
    // format to the BGR24 that `SetFormat` insists on. The camera object closes the descriptor.
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<V4l2Camera>(fd);
  }
  // With two real cameras, index 2 is the pattern camera.
  if (PatternCameraEnabled() && static_cast<size_t>(index) == nodes.size()) return OpenPatternCamera();
  return nullptr;
}

}  // namespace quillory::platform
