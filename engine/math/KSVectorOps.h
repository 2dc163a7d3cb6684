#pragma once
// Four-lane helpers the library's sources share. SSE2 only (the x86-64
// baseline); every operation is a plain IEEE single-precision operation, so
// results are the same as the scalar arithmetic in the same order.
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "engine/math/KSVector.h"

namespace KSMT::detail {

struct V4 {
  __m128 v;
};

inline V4 Load(const KS_VECTOR4AL& a) { return {_mm_load_ps(&a.x)}; }
// Loads x, y, z of an aligned 3-vector; the padding lane reads as 0.
inline V4 Load3(const KS_VECTOR3AL& a) { return {_mm_setr_ps(a.x, a.y, a.z, 0.0f)}; }
inline V4 Load3(const KS_VECTOR3& a) { return {_mm_setr_ps(a.x, a.y, a.z, 0.0f)}; }
inline KS_VECTOR4AL Store(V4 a) {
  KS_VECTOR4AL out;
  _mm_store_ps(&out.x, a.v);
  return out;
}
inline void StoreTo(KS_VECTOR4AL& out, V4 a) { _mm_store_ps(&out.x, a.v); }

inline V4 Set(float x, float y, float z, float w) { return {_mm_setr_ps(x, y, z, w)}; }
inline V4 Splat(float f) { return {_mm_set1_ps(f)}; }
inline V4 Zero() { return {_mm_setzero_ps()}; }

inline float X(V4 a) { return _mm_cvtss_f32(a.v); }
inline float Y(V4 a) { return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 1, 1, 1))); }
inline float Z(V4 a) { return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 2, 2, 2))); }
inline float W(V4 a) { return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3))); }

template <int Lane> inline V4 SplatLane(V4 a) {
  return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(Lane, Lane, Lane, Lane))};
}

inline V4 operator+(V4 a, V4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline V4 operator-(V4 a, V4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline V4 operator*(V4 a, V4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline V4 operator/(V4 a, V4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline V4 operator*(V4 a, float s) { return {_mm_mul_ps(a.v, _mm_set1_ps(s))}; }
inline V4 operator*(float s, V4 a) { return {_mm_mul_ps(_mm_set1_ps(s), a.v)}; }
inline V4 operator+(V4 a, float s) { return {_mm_add_ps(a.v, _mm_set1_ps(s))}; }
inline V4 operator-(V4 a, float s) { return {_mm_sub_ps(a.v, _mm_set1_ps(s))}; }
// Sign flip (not 0 - a), so that negating is exact for zeros and NaN too.
inline V4 operator-(V4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }

inline __m128 LaneMask(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return _mm_castsi128_ps(_mm_setr_epi32(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z),
                                         static_cast<int32_t>(w)));
}
inline V4 ClearW(V4 a) { return {_mm_and_ps(a.v, LaneMask(~0u, ~0u, ~0u, 0u))}; }
// Replaces the fourth lane.
inline V4 WithW(V4 a, float w) {
  __m128 keep = _mm_and_ps(a.v, LaneMask(~0u, ~0u, ~0u, 0u));
  return {_mm_or_ps(keep, _mm_setr_ps(0.0f, 0.0f, 0.0f, w))};
}
inline V4 Abs(V4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
inline V4 Min(V4 a, V4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline V4 Max(V4 a, V4 b) { return {_mm_max_ps(a.v, b.v)}; }

// Lane-wise x <= y as a four-bit mask (bit i for lane i); NaN lanes are false.
inline int LessEqualMask(V4 a, V4 b) { return _mm_movemask_ps(_mm_cmple_ps(a.v, b.v)); }
inline int LessMask(V4 a, V4 b) { return _mm_movemask_ps(_mm_cmplt_ps(a.v, b.v)); }

// Dot products over x, y, z summed as (x + y) + z, and over all four lanes
// summed as (x + z) + (y + w), the library's four-lane order.
inline float Dot3(V4 a, V4 b) {
  V4 m = a * b;
  return (X(m) + Y(m)) + Z(m);
}
inline float Dot4(V4 a, V4 b) {
  V4 m = a * b;
  return (X(m) + Z(m)) + (Y(m) + W(m));
}
inline float LengthSq3(V4 a) { return Dot3(a, a); }

// a x b over x, y, z; w is 0.
inline V4 Cross3(V4 a, V4 b) {
  __m128 a1 = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 b1 = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 1, 0, 2));
  __m128 a2 = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 1, 0, 2));
  __m128 b2 = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
  return ClearW({_mm_sub_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2))});
}

// Row vector times matrix: a.x r0 + a.y r1 + a.z r2 + a.w r3, summed in that
// order.
inline V4 Transform(V4 a, const KS_MATRIX44& m) {
  V4 sum = SplatLane<0>(a) * Load(m.r[0]);
  sum = sum + SplatLane<1>(a) * Load(m.r[1]);
  sum = sum + SplatLane<2>(a) * Load(m.r[2]);
  return sum + SplatLane<3>(a) * Load(m.r[3]);
}

inline constexpr float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
inline constexpr uint32_t ToBits(float f) { return std::bit_cast<uint32_t>(f); }

// The integer part of v, truncated toward zero, as a float. Beyond 2^31 every
// float is already integral, so no out-of-range conversion is ever made; NaN
// and infinities pass through.
inline float TruncateToIntegral(float v) {
  float magnitude = std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu);
  if (magnitude < 2147483648.0f) return static_cast<float>(static_cast<int32_t>(v));
  return v;
}

// FLT_EPSILON, the library's parallelism and degeneracy threshold.
inline constexpr float kEpsilon = FromBits(0x34000000u);

} // namespace KSMT::detail
