// Pixel arithmetic shared by the image units (not for other subsystems): exact integer divisions done
// without dividing, the over rule for one pixel, the bilinear mix of four neighbours, and the choice of the
// compositing loops' instruction set (which the ink layer's compositing follows too).
#pragma once

#include <array>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Img.h"

namespace quillory::pixel {

// x / 255 for 0 <= x <= 65534.
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// Red and blue at once: each 16-bit lane of `x` (bits 0-15 and 16-31) divided by 255, the quotients in
// bits 0-7 and 16-23. Each lane must be at most 65534.
inline uint32_t Div255Pair(uint32_t x) {
  return ((x + 0x00010001u + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// The over rule for effective alpha `a` (1..255) of `s` onto `d`, one form for every destination alpha:
// a = 255 gives the source, Ad = 255 weighs by a, Ad = 0 takes the source colour with alpha a. `bias` (0 or
// 127) is added to each weighted channel sum before the division by 255.
inline uint32_t Blend(uint32_t d, uint32_t s, uint32_t a, uint32_t bias) {
  const uint32_t outA = 255 - Div255((255 - a) * (255 - (d >> 24)));
  const uint32_t w = a * 255 / outA, nw = 255 - w;  // outA >= a > 0
  const uint32_t rb = Div255Pair((s & 0x00FF00FFu) * w + (d & 0x00FF00FFu) * nw + (bias << 16 | bias));
  const uint32_t g = Div255(((s >> 8) & 0xFF) * w + ((d >> 8) & 0xFF) * nw + bias);
  return outA << 24 | rb | g << 8;
}

// The instruction sets the compositing loops are built for: SSE2 always, AVX2 (with the bit count that
// comes with it) where the processor has it, and AVX-512 (with its byte and word operations) for the over
// rule, the other loops running as with AVX2.
enum class Simd { kSse2, kAvx2, kAvx512 };
bool SimdSupported(Simd simd);
// Makes the compositing operations use `simd` (a supported one) and returns the one used before. The best
// the processor has is picked once at start; tests run each on the same inputs.
Simd UseSimd(Simd simd);
// The instruction set the compositing operations use.
Simd SimdInUse();

// Exact floor(n / d) for n < 2^27 and 0 < d <= 261120 through a reciprocal: a quotient that is not a
// whole number lies at least 1/d below the next one, far more than the rounding error.
inline int32_t DivExact(int64_t n, double reciprocal) {
  return static_cast<int32_t>(static_cast<double>(n) * reciprocal + 1e-9);
}

// 1 / (2 x weights) as a float, for the SIMD form of the same division.
inline constexpr auto kHalfInverse = [] {
  std::array<float, 1025> t{};
  for (int e = 1; e <= 1024; ++e) t[e] = 1.0f / (2.0f * float(e));
  return t;
}();

// ceil(2^45 / (255 x weights)) for a weight sum E of 1..1024: n x it >> 45 is n / (255 E) exactly for the
// mix's numerators n < 65281 E, the error n / 2^45 staying below the step 1 / (255 E).
inline constexpr auto kOpaqueReciprocal = [] {
  std::array<uint64_t, 1025> t{};
  for (uint64_t e = 1; e <= 1024; ++e) t[e] = ((uint64_t{1} << 45) + 255 * e - 1) / (255 * e);
  return t;
}();

// The alpha-weighted bilinear mix of TL, TR, BL, BR at fractions fx, fy (0..1023).
inline BilinearSample Mix(const uint32_t p[4], int32_t fx, int32_t fy) {
  if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) {
    const uint32_t q = p[0];
    return {q, int32_t(q >> 24), int32_t((q >> 16) & 0xFF), int32_t((q >> 8) & 0xFF), int32_t(q & 0xFF)};
  }
  const int32_t w[4] = {((1024 - fx) * (1024 - fy)) >> 10, (fx * (1024 - fy)) >> 10, ((1024 - fx) * fy) >> 10,
                        (fx * fy) >> 10};
  if ((p[0] & p[1] & p[2] & p[3]) >> 24 == 255) {
    // All four opaque: the alpha is 255 and the divisor 255 x the weight sum, whose reciprocal is
    // tabled.
    const int32_t weights = w[0] + w[1] + w[2] + w[3];
#if defined(__SSE2__)
    // The four weighted channel sums S by pairs of neighbours. (255 S + total / 2) / total is (2 S + E) / 2E
    // (for an odd E the floor takes 1/2 off a numerator that is never a whole multiple of 255 E). 2 S + E
    // < 2^21 is exact in a float, and its quotient lies at least 1 / 2E = 2^-11 from the next whole number
    // unless it is one: the float product, off by less than 2^-15, with 2^-13 added, truncates to the
    // right value.
    const __m128i zero = _mm_setzero_si128();
    const auto pair = [&](int i) {
      const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[i])), _mm_cvtsi32_si128(int(p[i + 1])));
      const __m128i weight = _mm_set1_epi32(int(uint32_t(w[i]) | uint32_t(w[i + 1]) << 16));
      return _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weight);
    };
    const __m128i sums = _mm_add_epi32(pair(0), pair(2));
    const __m128 n = _mm_cvtepi32_ps(_mm_add_epi32(_mm_add_epi32(sums, sums), _mm_set1_epi32(weights)));
    const __m128 x = _mm_add_ps(_mm_mul_ps(n, _mm_set1_ps(kHalfInverse[weights])), _mm_set1_ps(1.0f / 8192));
    const __m128i q = _mm_packs_epi32(_mm_cvttps_epi32(x), zero);
    const auto pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, zero)));
    return {pixel, 255, int32_t((pixel >> 16) & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t(pixel & 0xFF)};
#else
    const int32_t total = 255 * weights;
    const uint64_t inv = kOpaqueReciprocal[weights];
    // The three weighted channel sums at once: blue, green and red in 21-bit lanes of one word (each
    // sum is at most 1024 x 255 < 2^21).
    const auto spread = [](uint32_t q) {
      return uint64_t{q & 0xFF} | uint64_t{q & 0xFF00} << 13 | uint64_t{q & 0xFF0000} << 26;
    };
    const uint64_t sums =
        w[0] * spread(p[0]) + w[1] * spread(p[1]) + w[2] * spread(p[2]) + w[3] * spread(p[3]);
    const uint64_t half = uint64_t(total / 2);
    const auto channel = [&](int lane) {
      const uint64_t sum = (sums >> (21 * lane)) & 0x1FFFFF;
      return static_cast<int32_t>(((255 * sum + half) * inv) >> 45);
    };
    BilinearSample s{0, 255, channel(2), channel(1), channel(0)};
    s.pixel = 0xFF000000u | uint32_t(s.r) << 16 | uint32_t(s.g) << 8 | uint32_t(s.b);
    return s;
#endif
  }
  int32_t total = 0, weights = 0, r = 0, g = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t t = static_cast<int32_t>(p[i] >> 24) * w[i];
    total += t;
    weights += w[i];
    r += t * static_cast<int32_t>((p[i] >> 16) & 0xFF);
    g += t * static_cast<int32_t>((p[i] >> 8) & 0xFF);
    b += t * static_cast<int32_t>(p[i] & 0xFF);
  }
  if (total == 0) return {};
  const double inv = 1.0 / total;
  BilinearSample s;
  s.r = DivExact(r + total / 2, inv);
  s.g = DivExact(g + total / 2, inv);
  s.b = DivExact(b + total / 2, inv);
  s.a = (total + weights / 2) / weights;
  s.pixel = uint32_t(s.a) << 24 | uint32_t(s.r) << 16 | uint32_t(s.g) << 8 | uint32_t(s.b);
  return s;
}

}  // namespace quillory::pixel
