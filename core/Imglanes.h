// Vector lanes for the pixel loops of the image units and the ink layer: the same operations on the
// registers of SSE2 (four 32-bit lanes), of AVX2 (eight) and, for the over rule, of AVX-512 (sixteen), so
// that a loop written once in their terms compiles for each. Unpacking and packing work within each 128-bit
// block, as the instructions do. The AVX2 and AVX-512 operations carry their targets: only code built for
// them, and run where the processor has them, calls them.
#pragma once

#include <immintrin.h>

#include <cstdint>

// Code between these two is compiled for AVX2 (clang takes the target as a function attribute).
#if defined(__clang__)
#define QUILLORY_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define QUILLORY_AVX2_END _Pragma("clang attribute pop")
#else
#define QUILLORY_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define QUILLORY_AVX2_END _Pragma("GCC pop_options")
#endif

namespace quillory::lanes {

namespace sse2 {

using V = __m128i;
using F = __m128;

inline V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void Store(uint32_t* p, V x) { _mm_storeu_si128(reinterpret_cast<V*>(p), x); }
inline V Set1(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
inline V Zero() { return _mm_setzero_si128(); }
inline V Add32(V a, V b) { return _mm_add_epi32(a, b); }
inline V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
inline V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
inline V Madd16(V a, V b) { return _mm_madd_epi16(a, b); }
inline V Max16(V a, V b) { return _mm_max_epi16(a, b); }
inline V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
template <int n>
inline V Srl32(V x) {
  return _mm_srli_epi32(x, n);
}
template <int n>
inline V Sll32(V x) {
  return _mm_slli_epi32(x, n);
}
template <int n>
inline V Sra32(V x) {
  return _mm_srai_epi32(x, n);
}
template <int n>
inline V Srl16(V x) {
  return _mm_srli_epi16(x, n);
}
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }
inline V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
inline V CmpGt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
inline int MoveMask(V x) { return _mm_movemask_epi8(x); }
// No bit of x is set; every bit of `bits` is set in x.
inline bool AllClear(V x) { return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF; }
inline bool AllSet(V x, V bits) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, bits), bits)) == 0xFFFF;
}
inline V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
inline V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
inline F Set1F(float x) { return _mm_set1_ps(x); }
inline F ToFloat(V x) { return _mm_cvtepi32_ps(x); }
inline V Truncate(F x) { return _mm_cvttps_epi32(x); }
inline F AddF(F a, F b) { return _mm_add_ps(a, b); }
inline F SubF(F a, F b) { return _mm_sub_ps(a, b); }
inline F MulF(F a, F b) { return _mm_mul_ps(a, b); }
inline F DivF(F a, F b) { return _mm_div_ps(a, b); }
// The compositor's row loops.
inline V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
inline V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
inline V PackS32(V a, V b) { return _mm_packs_epi32(a, b); }
// The four 32-bit values in each 128-bit half.
inline V Repeat4(const int32_t* four) { return _mm_loadu_si128(reinterpret_cast<const V*>(four)); }
inline F LoadF(const float* p) { return _mm_loadu_ps(p); }
// 0, 1, 2, ... in the lanes.
inline V Counting() { return _mm_setr_epi32(0, 1, 2, 3); }
// The first lane in every lane; the first lane's value.
inline V SplatFirst(V x) { return _mm_shuffle_epi32(x, 0); }
inline int32_t First(V x) { return _mm_cvtsi128_si32(x); }
// Doubles, half as many lanes: points mapped exactly as scalar code maps them.
using D = __m128d;
inline D Set1D(double x) { return _mm_set1_pd(x); }
inline D AddD(D a, D b) { return _mm_add_pd(a, b); }
inline D SubD(D a, D b) { return _mm_sub_pd(a, b); }
inline D MulD(D a, D b) { return _mm_mul_pd(a, b); }
// start, start + 1, ... in the lanes.
inline D CountD(double start) { return _mm_setr_pd(start, start + 1); }
// The truncated values of `low` and `high` in the 32-bit lanes, low ones first.
inline V TruncateD(D low, D high) {
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

}  // namespace sse2

namespace avx2 {

using V = __m256i;
using F = __m256;
#define QUILLORY_LANES_TARGET [[gnu::target("avx2")]]

QUILLORY_LANES_TARGET inline V Load(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}
QUILLORY_LANES_TARGET inline void Store(uint32_t* p, V x) { _mm256_storeu_si256(reinterpret_cast<V*>(p), x); }
QUILLORY_LANES_TARGET inline V Set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
QUILLORY_LANES_TARGET inline V Zero() { return _mm256_setzero_si256(); }
QUILLORY_LANES_TARGET inline V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
QUILLORY_LANES_TARGET inline V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
QUILLORY_LANES_TARGET inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
QUILLORY_LANES_TARGET inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
QUILLORY_LANES_TARGET inline V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
QUILLORY_LANES_TARGET inline V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
QUILLORY_LANES_TARGET inline V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
QUILLORY_LANES_TARGET inline V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
QUILLORY_LANES_TARGET inline V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
template <int n>
QUILLORY_LANES_TARGET inline V Srl32(V x) {
  return _mm256_srli_epi32(x, n);
}
template <int n>
QUILLORY_LANES_TARGET inline V Sll32(V x) {
  return _mm256_slli_epi32(x, n);
}
template <int n>
QUILLORY_LANES_TARGET inline V Sra32(V x) {
  return _mm256_srai_epi32(x, n);
}
template <int n>
QUILLORY_LANES_TARGET inline V Srl16(V x) {
  return _mm256_srli_epi16(x, n);
}
QUILLORY_LANES_TARGET inline V And(V a, V b) { return _mm256_and_si256(a, b); }
QUILLORY_LANES_TARGET inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
QUILLORY_LANES_TARGET inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
QUILLORY_LANES_TARGET inline V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
QUILLORY_LANES_TARGET inline V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
QUILLORY_LANES_TARGET inline V CmpGt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
QUILLORY_LANES_TARGET inline int MoveMask(V x) { return _mm256_movemask_epi8(x); }
QUILLORY_LANES_TARGET inline bool AllClear(V x) { return _mm256_testz_si256(x, x) != 0; }
QUILLORY_LANES_TARGET inline bool AllSet(V x, V bits) { return _mm256_testc_si256(x, bits) != 0; }
QUILLORY_LANES_TARGET inline V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
QUILLORY_LANES_TARGET inline V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
QUILLORY_LANES_TARGET inline V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
QUILLORY_LANES_TARGET inline F Set1F(float x) { return _mm256_set1_ps(x); }
QUILLORY_LANES_TARGET inline F ToFloat(V x) { return _mm256_cvtepi32_ps(x); }
QUILLORY_LANES_TARGET inline V Truncate(F x) { return _mm256_cvttps_epi32(x); }
QUILLORY_LANES_TARGET inline F AddF(F a, F b) { return _mm256_add_ps(a, b); }
QUILLORY_LANES_TARGET inline F SubF(F a, F b) { return _mm256_sub_ps(a, b); }
QUILLORY_LANES_TARGET inline F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
QUILLORY_LANES_TARGET inline F DivF(F a, F b) { return _mm256_div_ps(a, b); }
// The compositor's row loops.
QUILLORY_LANES_TARGET inline V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
QUILLORY_LANES_TARGET inline V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
QUILLORY_LANES_TARGET inline V PackS32(V a, V b) { return _mm256_packs_epi32(a, b); }
QUILLORY_LANES_TARGET inline V Repeat4(const int32_t* four) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(four)));
}
QUILLORY_LANES_TARGET inline F LoadF(const float* p) { return _mm256_loadu_ps(p); }
QUILLORY_LANES_TARGET inline V Counting() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
QUILLORY_LANES_TARGET inline V SplatFirst(V x) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(x)); }
QUILLORY_LANES_TARGET inline int32_t First(V x) { return _mm_cvtsi128_si32(_mm256_castsi256_si128(x)); }
using D = __m256d;
QUILLORY_LANES_TARGET inline D Set1D(double x) { return _mm256_set1_pd(x); }
QUILLORY_LANES_TARGET inline D AddD(D a, D b) { return _mm256_add_pd(a, b); }
QUILLORY_LANES_TARGET inline D SubD(D a, D b) { return _mm256_sub_pd(a, b); }
QUILLORY_LANES_TARGET inline D MulD(D a, D b) { return _mm256_mul_pd(a, b); }
QUILLORY_LANES_TARGET inline D CountD(double start) {
  return _mm256_setr_pd(start, start + 1, start + 2, start + 3);
}
QUILLORY_LANES_TARGET inline V TruncateD(D low, D high) {
  return _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
}
#undef QUILLORY_LANES_TARGET

}  // namespace avx2

// Sixteen lanes with AVX-512BW: only what the over rule's loop uses.
namespace avx512 {

using V = __m512i;
using F = __m512;
#define QUILLORY_LANES_TARGET [[gnu::target("avx512f,avx512bw")]]

QUILLORY_LANES_TARGET inline V Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
QUILLORY_LANES_TARGET inline void Store(uint32_t* p, V x) { _mm512_storeu_si512(p, x); }
QUILLORY_LANES_TARGET inline V Set1(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
QUILLORY_LANES_TARGET inline V Zero() { return _mm512_setzero_si512(); }
QUILLORY_LANES_TARGET inline V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
QUILLORY_LANES_TARGET inline V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
QUILLORY_LANES_TARGET inline V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
QUILLORY_LANES_TARGET inline V Mul16(V a, V b) { return _mm512_mullo_epi16(a, b); }
QUILLORY_LANES_TARGET inline V MulHiU16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
QUILLORY_LANES_TARGET inline V Max16(V a, V b) { return _mm512_max_epi16(a, b); }
// Shifts and conversions through the compiler's vector types: its AVX-512 intrinsics for them warn of an
// uninitialised value inside themselves.
using U32 = uint32_t __attribute__((vector_size(64)));
using I32 = int32_t __attribute__((vector_size(64)));
using F32 = float __attribute__((vector_size(64)));
template <int n>
QUILLORY_LANES_TARGET inline V Srl32(V x) {
  return V(U32(x) >> n);
}
template <int n>
QUILLORY_LANES_TARGET inline V Sll32(V x) {
  return V(U32(x) << n);
}
template <int n>
QUILLORY_LANES_TARGET inline V Srl16(V x) {
  return _mm512_srli_epi16(x, n);
}
QUILLORY_LANES_TARGET inline V And(V a, V b) { return _mm512_and_si512(a, b); }
QUILLORY_LANES_TARGET inline V Or(V a, V b) { return _mm512_or_si512(a, b); }
QUILLORY_LANES_TARGET inline V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
QUILLORY_LANES_TARGET inline bool AllClear(V x) { return _mm512_test_epi32_mask(x, x) == 0; }
QUILLORY_LANES_TARGET inline bool AllSet(V x, V bits) {
  return _mm512_cmpneq_epi32_mask(_mm512_and_si512(x, bits), bits) == 0;
}
QUILLORY_LANES_TARGET inline V UnpackLo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
QUILLORY_LANES_TARGET inline V UnpackHi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
QUILLORY_LANES_TARGET inline V PackUs16(V a, V b) { return _mm512_packus_epi16(a, b); }
QUILLORY_LANES_TARGET inline F ToFloat(V x) { return F(__builtin_convertvector(I32(x), F32)); }
// Only for values that fit the lanes.
QUILLORY_LANES_TARGET inline V Truncate(F x) { return V(__builtin_convertvector(F32(x), I32)); }
QUILLORY_LANES_TARGET inline F DivF(F a, F b) { return _mm512_div_ps(a, b); }
QUILLORY_LANES_TARGET inline V UnpackLo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
QUILLORY_LANES_TARGET inline V UnpackHi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
QUILLORY_LANES_TARGET inline V PackS32(V a, V b) { return _mm512_packs_epi32(a, b); }
#undef QUILLORY_LANES_TARGET

}  // namespace avx512

}  // namespace quillory::lanes
