// Whether the player's control bar can be read as it is drawn: its parts lie in order inside the bar, no
// part's drawing touches a separator or the columns beside it, the seek track shows, and the time and the
// seek tip's time fit their places by the font's metrics.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Textengine.h"
#include "player/Playerbar.h"

namespace quillory::testing {

namespace playerbarlayout {

// The face the bar writes its times in, at twice the size they show.
inline const platform::TextFont kTimeFont{"ＭＳ Ｐゴシック", 36};

// The bar's ramp on row r; the lighter one of a hovered button.
inline uint32_t Ramp(int32_t r, bool lit) {
  if (r == 0) return 0x909085;
  if (r == 23) return 0x202020;
  return static_cast<uint32_t>((lit ? 160 : 128) - 64 * (r - 1) / 22) * 0x010101u;
}

struct Part {
  const char* name;
  int32_t left, right;  // the separators around it; right exclusive
  int32_t hoverZone;    // the zone that lights it, 0 for none
};

// The fault of a text that, drawn at half size from a bitmap `bitmapWidth` by 36 with its pen at 0 on
// baseline 23 and placed at `x`, `y`, leaves its bitmap or the room from `left` to `right` and from `top`
// to `bottom` (exclusive).
inline std::string TextFault(const char* name, const std::string& text, int32_t bitmapWidth, int32_t x,
                             int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const platform::MonoInk ink = platform::MonoTextInk(kTimeFont, text);
  const std::string what = std::string(name) + " \"" + text + "\"";
  if (ink.left < 0 || ink.right > bitmapWidth || ink.top + 23 < 0 || ink.bottom + 23 > 36)
    return what + " is cut by its bitmap";
  const auto shown = [](int64_t from, int64_t to, int32_t at) {
    return std::pair{at + static_cast<int32_t>(from / 2), at + static_cast<int32_t>((to + 1) / 2)};
  };
  const auto [inkLeft, inkRight] = shown(ink.left, ink.right, x);
  const auto [inkTop, inkBottom] = shown(ink.top + 23, ink.bottom + 23, y);
  if (inkLeft < left || inkRight > right || inkTop < top || inkBottom > bottom)
    return what + " needs columns " + std::to_string(inkLeft) + ".." + std::to_string(inkRight) + ", rows " +
           std::to_string(inkTop) + ".." + std::to_string(inkBottom) + " but has " + std::to_string(left) +
           ".." + std::to_string(right) + ", " + std::to_string(top) + ".." + std::to_string(bottom);
  return {};
}

// The bar's parts between their separators, left to right; the play button's left edge is the bar's.
inline std::vector<Part> PartsOf(int32_t width) {
  const PlayerBarLayout l = LayoutPlayerBar(width);
  return {{"play", -1, l.A, pzPlay},
          {"repeat", l.A, l.B, pzRepeat},
          {"save", l.B, l.C, pzSave},
          {"track", l.C, l.D, 0},
          {"time", l.D, l.E, 0},
          {"volume", l.E, l.F, 0},
          {"full screen", l.F, width, pzFullScreen}};
}

// A part reaching out of the bar or over the next one.
inline std::vector<std::string> OrderFaults(const std::vector<Part>& parts, int32_t width) {
  std::vector<std::string> faults;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    if (p.right > width || p.left < -1) faults.push_back(std::string(p.name) + " reaches out of the bar");
    if (i + 1 < parts.size() && parts[i + 1].left < p.right)
      faults.push_back(std::string(p.name) + " overlaps " + parts[i + 1].name);
  }
  return faults;
}

// A separator drawn over, a part drawn at the column beside a separator or at the bar's end (where only
// its ramp belongs), each named with the first row it happens on; a track that does not show.
inline std::vector<std::string> DrawnFaults(const std::vector<Part>& parts, int32_t zone,
                                            const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  const auto firstRow = [&pixel](int32_t x, const std::function<uint32_t(int32_t)>& expected) {
    for (int32_t r = 0; r < kPlayerBarHeight; ++r)
      if (pixel(x, r) != expected(r)) return r;
    return -1;
  };
  std::vector<std::string> faults;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    const bool lit = p.hoverZone != 0 && zone == p.hoverZone;
    if (i > 0)
      if (const int32_t r = firstRow(p.left, [](int32_t) { return 0u; }); r >= 0)
        faults.push_back("the separator left of " + std::string(p.name) + " is drawn over from row " +
                         std::to_string(r));
    for (const int32_t x : {p.left + 1, p.right - 1})
      if (const int32_t r = firstRow(x, [lit](int32_t row) { return Ramp(row, lit); }); r >= 0)
        faults.push_back(std::string(p.name) + " is drawn at its edge " + std::to_string(x) + " from row " +
                         std::to_string(r));
  }
  const Part& track = parts[3];  // PartsOf lists it fourth
  bool shows = false;
  for (int32_t x = track.left + 1; x < track.right; ++x) shows = shows || pixel(x, 12) == 0x2F2F2F;
  if (!shows)
    faults.push_back("the track does not show in its " + std::to_string(track.right - track.left) +
                     " pixels");
  return faults;
}

// The time, and its shadow a pixel up and left, from (D + 11, 6) of the bar; the seek tip's time from
// (7, 5) of its 50 x 28 box, whose black inside spans columns 1..48 and rows 2..20.
inline std::vector<std::string> TextFaults(int32_t width, const TPlayerBar& bar) {
  const PlayerBarLayout l = LayoutPlayerBar(width);
  const std::string time = PlayerTimeText(bar.played, bar.totalTime);
  const int32_t bitmap = 2 * (l.E - l.D);
  std::vector<std::string> faults;
  for (std::string f :
       {TextFault("the time", time, bitmap, l.D + 11, 6, l.D + 2, 1, l.E - 1, kPlayerBarHeight - 1),
        TextFault("the time's shadow", time, bitmap, l.D + 10, 5, l.D + 2, 1, l.E - 1, kPlayerBarHeight - 1),
        bar.tooltipActive ? TextFault("the tip", PlayerTipText(bar.played), 100, 7, 5, 1, 2, 49, 21)
                          : std::string()})
    if (!f.empty()) faults.push_back(std::move(f));
  return faults;
}

}  // namespace playerbarlayout

// The faults of the bar drawn at client width `width` from `bar`'s state; `pixel`(x, r) is the colour
// (0xRRGGBB) drawn at column x of bar row r. Faults named in `intended`, which the design means, are left
// out.
inline std::vector<std::string> PlayerBarFaults(const std::function<uint32_t(int32_t, int32_t)>& pixel,
                                                int32_t width, const TPlayerBar& bar,
                                                const std::vector<std::string>& intended = {}) {
  using namespace playerbarlayout;
  const std::vector<Part> parts = PartsOf(width);
  std::vector<std::string> faults = OrderFaults(parts, width);
  // Parts out of order leave no edges to look at.
  if (faults.empty()) faults = DrawnFaults(parts, bar.zone, pixel);
  for (std::string& f : TextFaults(width, bar)) faults.push_back(std::move(f));
  std::erase_if(faults, [&intended](const std::string& fault) {
    return std::find(intended.begin(), intended.end(), fault) != intended.end();
  });
  return faults;
}

}  // namespace quillory::testing
