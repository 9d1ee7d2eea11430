// The board the scissors' benchmarks cut: 1920 x 1080 with high-resolution ink (a 3840 x 2160 map)
// holding 200 wavy strokes, and 20 picture parts of 240 x 160 pixels in two rows of five on each side of
// the board's middle column, reaching across its middle row.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "board/Obj.h"
#include "core/Img.h"
#include "parts/Imageobj.h"
#include "shell/Services.h"

namespace quillory::cutboard {

inline constexpr int32_t kBoardW = 1920, kBoardH = 1080, kW = 3840, kH = 2160;

// A shown board window of the board's size.
class BenchShell final : public NullShellServices {
 public:
  bool IsBoardWindowShown() override { return true; }
  std::pair<int32_t, int32_t> ClientSize() override { return {kBoardW, kBoardH}; }
};

// The 200 strokes into a kW x kH ink map.
inline void DrawWavyStrokes(uint8_t* map) {
  for (int32_t row = 0; row < 10; ++row)
    for (int32_t col = 0; col < 20; ++col) {
      const int32_t left = col * 192 + 20, middle = row * 216 + 108;
      for (int32_t i = 0; i < 150; ++i) {
        const auto y = static_cast<int32_t>(middle + 60 * std::sin((i + row * 7 + col * 13) * 0.05));
        for (int32_t t = 0; t < 4; ++t) map[static_cast<size_t>(y + t) * kW + left + i] = 0xC3;
      }
    }
}

// The 20 parts showing `picture`.
inline void AddPictureParts(TObj& root, const TImg& picture) {
  for (int32_t i = 0; i < 20; ++i) {
    TObj* p = TObj::CreateChild(root, "Photo", kindPicture, -1);
    p->width = picture.width();
    p->height = picture.height();
    KindTable(p->kind).SetPageImage(*p->kindData, 0, picture, nullptr);
    const int32_t side = i < 10 ? -1 : 1, k = i % 5, row = (i % 10) / 5;
    p->SetX(side * (150 + k * 170));
    p->SetY(row == 0 ? 60 : -60);
    p->StoreX(false, nullptr);
    p->StoreY(false, nullptr);
  }
}

}  // namespace quillory::cutboard
