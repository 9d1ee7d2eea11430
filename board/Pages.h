// PageEffectWord: the 32-bit word per page that says how the change to the next page is drawn and how
// the board window shows the page; PageAttributes: the lists of a part's page attributes. The page
// operations themselves are operations of TObj (board/Obj.h).
//
// bits  meaning
//  0-7  transition time in 250 ms units: 0 none, 1..15 at the end of the display time, 16+ all of it
//  8-15 effect parameter 0..255
// 16-23 effect kind: 0 none, 1 scroll, 2 wipe, 3 circle or square wipe, 4 blend or mosaic, 5 random
// 24-27 page display mode of the board window: 0 whiteboard, 1 over the desktop, 2 over a
//       presentation, 3 over the camera picture
// 28-31 unused, kept as they are
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillory {

class TObj;

constexpr uint32_t kDefaultPageEffect = 0x40000;  // blend, no transition time, display mode 0

constexpr uint32_t EffectTransitionTime(uint32_t word) { return word & 0xFF; }
constexpr uint32_t EffectParam(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr uint32_t EffectKind(uint32_t word) { return (word >> 16) & 0xFF; }
constexpr int32_t EffectWindowMode(uint32_t word) { return static_cast<int32_t>((word >> 24) & 0x0F); }
constexpr uint32_t WithWindowMode(uint32_t word, int32_t mode) {
  return (word & ~0x0F000000u) | ((static_cast<uint32_t>(mode) & 0x0F) << 24);
}

// No page ID.
constexpr int32_t kNoPageId = 0xFFFFF;

// What every page of a part carries besides its name and keyframes: its display time, effect word and
// ID, each in a list parallel to the part's pages once the list is made; and what the run engine keeps
// for a timed page transition. A list shorter than the pages answers for the pages it lacks as none.
struct PageAttributes {
  // The display time of `page`; `fallback` without a list or beyond it.
  int32_t DurationAt(int32_t page, int32_t fallback) const;
  // The effect word of `page`; `fallback` without a list or beyond it.
  uint32_t EffectAt(int32_t page, uint32_t fallback) const;
  // The duration list, made with `fill` for each of `count` pages when there is none.
  std::vector<int32_t>& EnsureDurations(int32_t count, int32_t fill);
  // The effect list, made likewise.
  std::vector<uint32_t>& EnsureEffects(int32_t count, uint32_t fill);
  // An existing list shorter than `count` pages is filled up with `fill`; none stays none.
  void FillDurations(int32_t count, int32_t fill);
  void FillEffects(int32_t count, uint32_t fill);
  // The page whose ID is `id`, kNoPageId when none; the ID list must exist. Cost: constant for the ID
  // asked last, else linear.
  int32_t FindId(int32_t id);
  // The first of (count + k) mod 1000 + station x 1000, k = 0..999, that no page uses; kNoPageId when
  // all are used.
  int32_t FreeId(int32_t count, int32_t station) const;
  // A page inserted at `index` (at most the pages' count) with its entries in every list there is.
  void InsertPage(int32_t index, int32_t id, int32_t duration, uint32_t effect);
  // The entries of page `index` leave every list that reaches it.
  void ErasePage(int32_t index);
  // The entries of page `from` move to `to` in every list; nothing for a page outside a list.
  void MovePage(int32_t from, int32_t to);

  std::optional<std::vector<int32_t>> pageDurations;  // ms; none: every page lasts anim.pageTime
  std::optional<std::vector<uint32_t>> pageEffects;   // none: every page has anim.defaultEffect
  std::optional<std::vector<int32_t>> pageIds;        // none until first needed
  int32_t pageIdCacheId = -1;                         // the ID FindId found last; -1 none
  int32_t pageIdCacheIndex = -1;                      // its page
  uint32_t transitionCache = 0;                       // run engine: the transition chosen at random
  TObj* pageSearchPart = nullptr;      // run engine: a timed transition steps to the pages showing it
  int32_t transitionMsPerPage = 1000;  // run engine: ms per page step of a timed transition
};

}  // namespace quillory
