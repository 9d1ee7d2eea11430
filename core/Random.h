// The process-wide random generator: one 32-bit linear congruential state (state x 134775813 + 1 modulo
// 2^32) shared by the random wait times of animated parts and everything else that draws at random, so
// that a seeded run repeats itself. User-interface thread only.
#pragma once

#include <cstdint>

namespace quillory {

// Sets the state (tests fix it; the run engine seeds it from the performance counter).
void SeedRandom(uint32_t seed);
// Seeds the state from the high-resolution clock.
void SeedRandomFromCounter();
// The state after one more step.
uint32_t NextRandom();
// A whole number in 0 .. range - 1 drawn from the next state (0 for a range of 0).
uint32_t RandomBelow(uint32_t range);

// The second, 15-bit generator that card shuffles, card steps and the order of fill-in cards draw
// from: its own state, so that drawing cards never shifts the sequence of the 32-bit one above.
// Seeded with 1 at start; tests and the lesson-page generator seed it.
void SeedRand15(uint32_t seed);
// The next value, 0 .. 32767.
int32_t Rand15();

}  // namespace quillory
