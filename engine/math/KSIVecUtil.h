#pragma once
// Scalar trigonometry, comparison-record queries, tolerances and
// orthonormalisation. Stateless; every member may be called from any thread.
#include <cstdint>

#include "engine/math/KSVector.h"

namespace KSMT {

// Comparison record: a lane-wise comparison summarised in the low byte.
constexpr uint32_t KS_CR_ALL_TRUE = 0x80;  // held in every compared lane
constexpr uint32_t KS_CR_ALL_FALSE = 0x20; // held in none (bounds: all within)

class KSIVecUtil {
public:
  KSIVecUtil& operator=(const KSIVecUtil&) = default;
  KSIVecUtil& operator=(KSIVecUtil&&) = default;

  // Sine and cosine of any angle, range-reduced into [-pi, pi] and summed from
  // 12-term series. Sinf(-x) is exactly -Sinf(x).
  static float Sinf(float x);
  static float Cosf(float x);
  static void SinfCosf(KS_VECTOR4AL* sinOut, KS_VECTOR4AL* cosOut, float x);
  static void SinfCosf(float* sinOut, float* cosOut, float x);
  // Low-order estimates without range reduction, for |x| <= pi.
  static float SinfEst(float x);
  static float CosfEst(float x);
  static void SinfCosfEst(float* sinOut, float* cosOut, float x);
  // For x in [-1, 1]; beyond it the square root of a negative gives NaN.
  static float ASinf(float x);
  static float ACosf(float x);
  static float ASinfEst(float x);
  static float ACosfEst(float x);

  static bool ComparisonAllTrue(unsigned int cr);
  static bool ComparisonAnyTrue(unsigned int cr);
  static bool ComparisonAllFalse(unsigned int cr);
  static bool ComparisonAnyFalse(unsigned int cr);
  static bool ComparisonMixed(unsigned int cr);
  static bool ComparisonAllInBounds(unsigned int cr);

  // Per lane: 2^n units in the last place of a number of v's magnitude, n
  // being the lane of bits read as a 32-bit integer (a bit count, not a float).
  static KS_VECTOR4AL ComputeTolerance(const KS_VECTOR4AL& v, const KS_VECTOR4AL& bits);

  // Classical Gram-Schmidt. Dependent or zero inputs give zero outputs.
  static void Vec3Orthonormalize(KS_VECTOR3 out[3], const KS_VECTOR3 in[3]);
  static void Vec3ALOrthonormalize(KS_VECTOR3AL* out, const KS_VECTOR3AL* in);
  static void Vec4AsVec3Orthonormalize(KS_VECTOR4AL* out, const KS_VECTOR4AL* in);
  static void Vec4Orthonormalize(KS_VECTOR4AL* out, const KS_VECTOR4AL* in);

  // Vectors perpendicular to n and to each other. The Vec3 forms do not
  // normalise; Vec4AsVec3OrthonormalBasis makes u a unit vector (and v too
  // when n is one).
  static void Vec3OrthonormalBasis(KS_VECTOR3* u, KS_VECTOR3* v, const KS_VECTOR3* n);
  static void Vec3ALOrthonormalBasis(KS_VECTOR3AL* u, KS_VECTOR3AL* v, const KS_VECTOR3AL* n);
  static void Vec4AsVec3OrthonormalBasis(KS_VECTOR4AL* u, KS_VECTOR4AL* v, const KS_VECTOR4AL* n);
  static void Vec4OrthonormalBasis(KS_VECTOR4AL* a, KS_VECTOR4AL* b, KS_VECTOR4AL* c, const KS_VECTOR4AL* n);
};

} // namespace KSMT
