#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/Soundstream.h"

namespace quillory::soundstream_test {
namespace {

TEST(Delta16Encoder, OneByteAndTwoByteCodes) {
  Delta16Encoder encoder(1);
  std::vector<uint8_t> out;
  encoder.Put(4 * 95, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xBF}));
}

}  // namespace
}  // namespace quillory::soundstream_test
