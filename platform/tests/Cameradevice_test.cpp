// Camera devices (the pattern camera, a real one where the machine has it) and named shared memory
// between our processes.
#include "platform/Cameradevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/Patterncamera.h"
#include "platform/Sharedmemory.h"

namespace quillory::cameradevice_test {
namespace {

// Sets or unsets the pattern camera's environment variable for one scope and puts the earlier
// state back at its end. The camera's shared controls are reset at both ends, so a switch such as
// failStart does not leak into the next test.
class PatternSetting {
 public:
  explicit PatternSetting(const char* value) {
    // The value is copied, since the pointer from getenv may go stale once the variable changes.
    // An empty optional records that it was unset, which the destructor restores with unsetenv.
    if (const char* old = getenv("QUILLORY_PATTERN_CAMERA")) old_ = old;
    if (value)
      setenv("QUILLORY_PATTERN_CAMERA", value, 1);
    else
      unsetenv("QUILLORY_PATTERN_CAMERA");
    platform::PatternCamera() = {};
  }
  ~PatternSetting() {
    if (old_)
      setenv("QUILLORY_PATTERN_CAMERA", old_->c_str(), 1);
    else
      unsetenv("QUILLORY_PATTERN_CAMERA");
    platform::PatternCamera() = {};
  }

 private:
  std::optional<std::string> old_;
};

TEST(PatternCameraTest, IsListedOnlyWhileItsSettingIsSet) {
  size_t real = 0;
  {
    PatternSetting off(nullptr);
    // Real cameras are counted with the pattern camera off, so the test holds on machines with or
    // without one. Index `real` is then one past the end, and becomes the pattern camera's own
    // once the setting is on.
    real = platform::ListCameraDevices().size();
    EXPECT_FALSE(platform::OpenCameraDevice(static_cast<int32_t>(real)));
  }
  PatternSetting on("1");
  const std::vector<std::string> names = platform::ListCameraDevices();
  ASSERT_EQ(names.size(), real + 1);
  EXPECT_EQ(names.back(), platform::kPatternCameraName);
  EXPECT_TRUE(platform::OpenCameraDevice(static_cast<int32_t>(real)));
  EXPECT_FALSE(platform::OpenCameraDevice(static_cast<int32_t>(real + 1)));
  EXPECT_FALSE(platform::OpenCameraDevice(-1));
}

TEST(PatternCameraTest, DeliversCountedUprightFramesAfterItsBlackOnes) {
  PatternSetting on("1");
  // In manual mode the test asks for each frame itself, so it can count on exactly two.
  platform::PatternCamera().manual = true;
  platform::PatternCamera().blackFrames = 1;
  const auto camera = platform::OpenPatternCamera();
  EXPECT_EQ(camera->Capabilities().size(), 1u);
  ASSERT_TRUE(camera->SetFormat(8, 8));
  std::vector<std::vector<uint8_t>> frames;
  // The bytes are copied inside the callback, so the checks below do not depend on the camera's
  // buffer afterwards.
  ASSERT_TRUE(camera->Start([&](const uint8_t* data, size_t bytes) { frames.emplace_back(data, data + bytes); }));
  ASSERT_TRUE(platform::DeliverPatternFrame());
  ASSERT_TRUE(platform::DeliverPatternFrame());
  camera->Stop();
  EXPECT_FALSE(platform::DeliverPatternFrame());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(std::all_of(frames[0].begin(), frames[0].end(), [](uint8_t b) { return b == 0; }));
  // Black frames are counted too: one black frame came first, so this one carries 2.
  EXPECT_EQ(platform::PatternFrameCounter(frames[1].data(), 8, 8), 2u);
  // The top row (stored last) is red past the stamps; the bottom row is not.
  const uint8_t* top = frames[1].data() + 7 * 8 * 3 + 3 * 3;
  // Rows are 8 * 3 = 24 bytes, so row 7 starts at byte 168 and its fourth pixel at 177. Red is the
  // third byte of a pixel, hence index 2.
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(top[1], 0);
  EXPECT_NE(frames[1][2], 255);
}

TEST(PatternCameraTest, RefusesWhatTheTestSays) {
  PatternSetting on("1");
  platform::PatternCamera().failFormat = true;
  EXPECT_FALSE(platform::OpenPatternCamera()->SetFormat(8, 8));
  // Clears failFormat, so that the second camera gets through SetFormat and fails at Start alone.
  platform::PatternCamera() = {};
  platform::PatternCamera().failStart = true;
  const auto camera = platform::OpenPatternCamera();
  ASSERT_TRUE(camera->SetFormat(8, 8));
  EXPECT_FALSE(camera->Start([](const uint8_t*, size_t) {}));
}

TEST(PatternCameraTest, ItsThreadDeliversUntilStopped) {
  PatternSetting on("1");
  const auto camera = platform::OpenPatternCamera();
  ASSERT_TRUE(camera->SetFormat(4, 4));
  std::mutex m;
  std::condition_variable arrived;
  int count = 0;
  // The callback runs on the camera's thread, so the count is changed under the mutex and the test
  // is woken through the condition variable.
  ASSERT_TRUE(camera->Start([&](const uint8_t*, size_t) {
    std::lock_guard<std::mutex> lock(m);
    ++count;
    arrived.notify_all();
  }));
  {
    std::unique_lock<std::mutex> lock(m);
    // The 30 seconds are only an upper limit, as the wait ends with the second frame. The lock
    // ends with this scope, before Stop: a callback waiting for the mutex could otherwise hold up
    // a Stop that waits for its thread.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return count >= 2; }));
  }
  camera->Stop();
}

// A real camera, where the machine has one.
TEST(RealCameraTest, ListsOpensAndDeliversFrames) {
  // With the pattern camera off, index 0 can only be a real device.
  PatternSetting off(nullptr);
  const std::vector<std::string> names = platform::ListCameraDevices();
  if (names.empty()) GTEST_SKIP() << "no camera on this machine";
  const auto camera = platform::OpenCameraDevice(0);
  ASSERT_TRUE(camera) << names[0];
  const std::vector<platform::CameraCapability> caps = camera->Capabilities();
  ASSERT_FALSE(caps.empty());
  // Asks for a size the device itself announced, so a refusal is a real failure.
  ASSERT_TRUE(camera->SetFormat(caps[0].minWidth, caps[0].minHeight));
  std::mutex m;
  std::condition_variable arrived;
  size_t bytes = 0;
  ASSERT_TRUE(camera->Start([&](const uint8_t*, size_t n) {
    std::lock_guard<std::mutex> lock(m);
    bytes = n;
    arrived.notify_all();
  }));
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return bytes > 0; }));
  // Released before Stop, so that a callback still waiting for the mutex can finish.
  lock.unlock();
  camera->Stop();
  // The size is read back from the camera and not taken from the request. A delivered frame has
  // three bytes a pixel and no row padding.
  EXPECT_EQ(bytes, size_t(camera->Width()) * camera->Height() * 3);
}

// A device may announce any size: one whose read-out or frame no memory should hold is refused before
// anything is allocated, and padded rows are read at their stride.
TEST(CameraFrameTest, LayoutsKeepToTheFrameCap) {
  // With bytesPerLine 0 the stride is width * 3, so 640 gives 1920; a larger announced value such
  // as 2048 is kept. The huge sizes guard against wrapping: in 32 bits, 0x80000000 * 3 would come
  // out as 0x80000000 again.
  struct Case {
    uint32_t width, height, bytesPerLine;
    bool taken;
    size_t stride;
  } cases[] = {
      {640, 480, 0, true, 1920},        {640, 480, 2048, true, 2048},
      {0, 480, 0, false, 0},            {640, 0, 0, false, 0},
      {0x7FFFFFFF, 0x7FFFFFFF, 0, false, 0}, {0x80000000u, 1, 0, false, 0},
      {1, 1, 0xFFFFFFFFu, false, 0},    {8192, 8192, 0, true, 24576},
      {8192, 10922, 0, true, 24576},    {8192, 10923, 0, false, 0},
  };
  // The last two cases close in on the cap: 8192 x 10922 needs 268419072 bytes and is taken, while
  // one more row makes 268443648 and is refused.
  for (const Case& c : cases) {
    const std::optional<platform::CameraFrameLayout> layout =
        platform::CameraFrameLayoutOf(c.width, c.height, c.bytesPerLine);
    EXPECT_EQ(layout.has_value(), c.taken) << c.width << "x" << c.height << " " << c.bytesPerLine;
    if (layout) EXPECT_EQ(layout->stride, c.stride);
  }
}

TEST(CameraFrameTest, WholeReadOutsTurnBottomRowFirst) {
  // One pixel a row at a stride of 4 means three bytes of colour and one of padding, so three rows
  // take 12 bytes.
  const platform::CameraFrameLayout layout = *platform::CameraFrameLayoutOf(1, 3, 4);
  const std::vector<uint8_t> raw{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  std::vector<uint8_t> frame;
  // Only 8 of the 12 bytes are offered, and a short read-out must be refused.
  EXPECT_FALSE(platform::TurnCameraFrame(layout, raw.data(), raw.size() - 4, frame));
  ASSERT_TRUE(platform::TurnCameraFrame(layout, raw.data(), raw.size(), frame));
  // The rows come out in reverse order and the padding bytes are gone.
  EXPECT_EQ(frame, (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(SharedMemoryTest, IsThisUsersOnlyReadOnlyForOthersAndGoesWithItsCreator) {
  const std::string name = "Quillory test memory";
  auto owner = platform::SharedMemory::Create(name, 64);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->size(), 64u);
  EXPECT_TRUE(std::all_of(owner->data(), owner->data() + 64, [](uint8_t b) { return b == 0; }));
  const std::string full = platform::SharedMemoryName(name);
  struct stat st {};
  // Opens the object with the plain system call, to see the permission bits that the system itself
  // holds for it.
  const int fd = ::shm_open(full.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ::fstat(fd, &st);
  ::close(fd);
  // Mode 0600 lets the owning user read and write and gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  owner->data()[5] = 42;
  auto reader = platform::SharedMemory::OpenReadOnly(name);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->data()[5], 42);
  // Grown by its creator, the reader follows when it maps again.
  ASSERT_TRUE(owner->Grow(4096));
  owner->data()[4000] = 7;
  // Growing does not touch the reader's existing mapping, so byte 4000 may be read only after
  // Remap.
  EXPECT_EQ(reader->size(), 64u);
  ASSERT_TRUE(reader->Remap());
  EXPECT_EQ(reader->size(), 4096u);
  EXPECT_EQ(reader->data()[4000], 7);
  EXPECT_EQ(reader->data()[5], 42);
  // A second creator replaces what a dead one left under the name.
  auto again = platform::SharedMemory::Create(name, 32);
  ASSERT_TRUE(again);
  // The older creator ends first, while the newer one still holds its memory. Once both are gone,
  // nothing may be left to open under the name.
  owner.reset();
  again.reset();
  EXPECT_FALSE(platform::SharedMemory::OpenReadOnly(name));
}

TEST(SharedMemoryTest, NothingIsOpenedWhereNothingWasMade) {
  // Opening must not create anything, so a name that no test makes gives no object.
  EXPECT_FALSE(platform::SharedMemory::OpenReadOnly("Quillory no such memory"));
}

}  // namespace
}  // namespace quillory::cameradevice_test
