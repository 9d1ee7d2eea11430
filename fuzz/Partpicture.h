// What the fuzz targets of part pictures share: a stream filled from the input and a small draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Fuzzinput.h"

namespace quillory::fuzz {

// Replaces the stream `name` by a length byte's worth of input bytes. Length byte 255 stands for the
// part's raw size minus one, exactly or plus one (the rest of the bytes zero when the input runs out).
inline void FillStream(TPFile& file, const std::string& name, size_t rawSize, Input& in) {
  size_t n = in.Byte();
  if (n == 255) n = rawSize + in.Byte() % 3 - 1;
  std::vector<uint8_t> bytes = in.Bytes(n);
  bytes.resize(n);
  TVFile s(&file, name);
  s.Clear();
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Draws the part's kind data into a 24 x 24 picture through `t`.
template <class Data>
void DrawSmall(Data& data, const DrawTransform& t) {
  TImg target(24, 24);
  data.Draw(target, target.placeRect(), t, 200);
}

}  // namespace quillory::fuzz
