// Streams for the picture tests: named streams of a scratch container, filled from and read back into
// byte vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Filem.h"
#include "core/Vfile.h"

namespace quillory::testing {

class ScratchStreams {
 public:
  // A new stream holding `bytes`, positioned at 0.
  std::unique_ptr<TVFile> Make(const std::vector<uint8_t>& bytes = {}) {
    auto stream = std::make_unique<TVFile>(scratch_.get(), "picture" + std::to_string(++count_));
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream->Seek(0);
    return stream;
  }

  static std::vector<uint8_t> Contents(TVFile& stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    const int64_t position = stream.Position();
    stream.Seek(0).Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.Seek(position);
    return bytes;
  }

 private:
  TFileM cache_{8 << 20};
  std::unique_ptr<TPFile> scratch_ = cache_.OpenFile("").file;
  int count_ = 0;
};

}  // namespace quillory::testing
