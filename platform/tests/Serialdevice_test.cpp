// Serial device texts and the terminal device as a serial line, over a pseudo-terminal pair whose
// slave the line opens by its path.
#include "platform/Serialdevice.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillory::serialdevice_test {
namespace {

using platform::SerialLine;

struct SplitCase {
  const char* text;
  const char* port;
  const char* rate;
  const char* key;
};

TEST(SerialDeviceText, SplitsIntoPortRateAndKey) {
  const SplitCase cases[] = {
      {"COM3:9600,dev", "COM3", "9600", "dev"},
      // Without a ":" the whole text is port, rate and key.
      {"COM3", "COM3", "COM3", "COM3"},
      // Without a "," the rate is also the key.
      {"COM3:9600", "COM3", "9600", "9600"},
      // A "," before any ":" belongs to the port.
      {"COM3,dev", "COM3,dev", "COM3", "dev"},
      // Only the first ":" and the first "," after it split.
      {"/dev/ttyUSB0:115200,a:b,c", "/dev/ttyUSB0", "115200", "a:b,c"},
      {"\\\\.\\COM12:9600,k", "COM12", "9600", "k"},
      {"COM3:,k", "COM3", "", "k"},
      {"", "", "", ""},
      {":,", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    const platform::SerialDeviceText pieces = platform::SplitSerialDeviceText(c.text);
    EXPECT_EQ(pieces.port, c.port) << c.text;
    EXPECT_EQ(pieces.rate, c.rate) << c.text;
    EXPECT_EQ(pieces.key, c.key) << c.text;
  }
}

TEST(SerialDeviceText, ARateIsAPositiveDecimalNumber) {
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"9600", 9600},     {"0009600", 9600},   {"2147483647", 2147483647},
      {"2147483648", {}}, {"99999999999", {}}, {"0", {}},
      {"-9600", {}},      {"+9600", {}},       {" 9600", {}},
      {"9600 ", {}},      {"96x", {}},         {"", {}},
      {"COM3", {}},
  };
  for (const auto& [text, rate] : cases) EXPECT_EQ(platform::SerialRate(text), rate) << text;
}

class PtyPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    path = ::ttyname(slave);
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

TEST_F(PtyPair, OnlyATerminalOpensAsALine) {
  EXPECT_EQ(platform::TerminalDevicePath(path), path);
  const std::string file = std::filesystem::temp_directory_path().string() + "/qserial-regular";
  std::ofstream(file) << "x";
  for (const std::string& p : {file, std::string("/dev/null"), std::string("/nonexistent/tty")}) {
    EXPECT_FALSE(platform::TerminalDevicePath(p)) << p;
    // The line checks what it opened itself, whatever path it is given.
    EXPECT_EQ(SerialLine::Open(p, std::nullopt), nullptr) << p;
  }
  std::filesystem::remove(file);
  EXPECT_NE(SerialLine::Open(path, std::nullopt), nullptr);
}

TEST_F(PtyPair, TheLineIsRawEightBitsWithoutParityOrFlowControlAndNeverWaits) {
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  const auto line = SerialLine::Open(path, 9600);
  ASSERT_NE(line, nullptr);
  termios now{};
  ASSERT_EQ(::tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(now.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(now.c_cc[VMIN], 0);
  EXPECT_EQ(now.c_cc[VTIME], 0);
  EXPECT_EQ(line->Speed(), 9600);

  // Every byte value passes unchanged both ways, and an empty line reads nothing at once.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(line->Write(all), 256u);
  std::vector<uint8_t> got(512);
  EXPECT_EQ(::read(master, got.data(), got.size()), 256);
  got.resize(256);
  EXPECT_EQ(got, all);
  std::vector<uint8_t> buffer(300);
  EXPECT_EQ(line->InputWaiting(), 0);
  EXPECT_EQ(line->Read(buffer), 0u);
  ASSERT_EQ(::write(master, all.data(), all.size()), 256);
  // The terminal hands what the device sent to the reading side a moment later.
  pollfd arrived{slave, POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 60000), 1);
  EXPECT_EQ(line->InputWaiting(), 256);
  EXPECT_EQ(line->Read(buffer), 256u);
  buffer.resize(256);
  EXPECT_EQ(buffer, all);
  EXPECT_FALSE(line->TakeLineErrors());
}

TEST_F(PtyPair, RatesOutsideTheStandardTableAreSetAsNumbers) {
  for (const int32_t rate : {115200, 12345, 250000}) {
    const auto line = SerialLine::Open(path, rate);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Speed(), rate);
  }
  // No rate keeps the speed the port has.
  const auto line = SerialLine::Open(path, std::nullopt);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Speed(), 250000);
}

}  // namespace
}  // namespace quillory::serialdevice_test
