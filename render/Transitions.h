// Page transitions: the picture of a part's current page turning into the picture of its next page while
// the part's page position moves between them.
//
// The effect word of a page (board/Pages.h) chooses the family (bits 16-23: 1 scroll, 2 straight wipe,
// 3 shape wipe, 4 blend or mosaic, 5 random) and its variant (bits 8-15; the family's variant count means
// random within the family). Random choices are cached in the part's `TransitionChoice` (the module's own
// word without a part) and kept while the progress moves one way:
//
// bits   meaning
//  0-7   chosen variant
//  8-15  chosen family, 0 = no choice yet
// 16-23  previous progress in percent
// 24-31  latest progress in percent
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillory {

class TImg;
class TObj;

// The source of the random choices: a seedable generator of non-negative integers.
class TransitionRandom {
 public:
  explicit TransitionRandom(uint32_t seed) : engine_(seed) {}
  void Seed(uint32_t seed) { engine_.seed(seed); }
  uint32_t Next() { return engine_(); }

 private:
  std::mt19937 engine_;
};

class TAnimEffectDM {
 public:
  explicit TAnimEffectDM(uint32_t seed) : random_(seed) {}

  // Turns `image` in place into the picture at `progress` (0..1) of the transition to `next`; without a
  // next image a copy of `image` serves. The scroll's move variants leave the result in `next` as well.
  // Window images (placement smaller than the stored picture) re-read shifted content from their streams.
  // Modes 0 and above 5, and progress at or below 1e-10, change nothing. Costs one to two passes over the
  // pixels; a new random choice is stored in the part's `TransitionChoice` or the module's word.
  void DrawTransition(TImg& image, TImg* next, uint32_t effectWord, double progress, TObj* part);
  // The variant texts of family index 0-3 (families 1-4), as the settings dialog lists them; none for
  // other indexes.
  static const std::vector<std::string>* GetVariantNames(int32_t family);

  TransitionRandom& Random() { return random_; }
  // The choice word of calls without a part.
  uint32_t ChoiceWord() const { return choiceWord_; }

 private:
  // The family and variant to draw for mode `m` (5, or a family drawn at random within) at `progress`,
  // reusing the choice cached in `word` or making and storing a new one.
  std::pair<uint32_t, uint32_t> Choose(uint32_t m, double progress, uint32_t& word);

  TransitionRandom random_;
  uint32_t choiceWord_ = 0;
};

// The program's one transition module, seeded from the system's entropy on first use.
TAnimEffectDM& AnimEffectDM();

}  // namespace quillory
