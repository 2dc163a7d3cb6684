// Implements KSIVecUtil: scalar trigonometry, comparison-record queries, tolerances and orthonormalisation.
#include "engine/math/KSIVecUtil.h"

#include <cmath>

#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

constexpr float kPi = FromBits(0x40490FDBu);
constexpr float kTwoPi = FromBits(0x40C90FDBu);
constexpr float kHalfPi = FromBits(0x3FC90FDBu);
// One unit above 1, so that |x| = 1 never divides by zero in the arcsines.
constexpr float kOneAbove = FromBits(0x3F800001u);

// Single-precision (-1)^k / (2k+1)! and (-1)^k / (2k)!, k = 0 to 11; the r^12
// cosine coefficient is one unit above the nearest float.
constexpr uint32_t kSinBits[12] = {0x3F800000u, 0xBE2AAAABu, 0x3C088889u, 0xB9500D01u, 0x3638EF1Du, 0xB2D7322Bu,
                                   0x2F309231u, 0xAB573F9Fu, 0x274A963Cu, 0xA317A4DAu, 0x1EB8DC78u, 0x9A3B0DA1u};
constexpr uint32_t kCosBits[12] = {0x3F800000u, 0xBF000000u, 0x3D2AAAABu, 0xBAB60B61u, 0x37D00D01u, 0xB493F27Eu,
                                   0x310F76C8u, 0xAD49CBA5u, 0x29573F9Fu, 0xA53413C3u, 0x20F2A15Du, 0x9C8671CBu};

V4 Coefficients(const uint32_t* bits) {
  return Set(FromBits(bits[0]), FromBits(bits[1]), FromBits(bits[2]), FromBits(bits[3]));
}

// Reduction of a non-negative angle into [0, pi] up to rounding. The sign is
// applied by the callers, which keeps the odd and even symmetries exact for
// every input, huge ones included.
float ReduceMagnitude(float ax) {
  float q = TruncateToIntegral((ax + kPi) / kTwoPi);
  return ax - q * kTwoPi;
}

struct SeriesGroups {
  float g[3];
};

// The three four-term groups of each series for a reduced angle r.
void EvaluateSeries(float r, SeriesGroups* sine, SeriesGroups* cosine) {
  float r2 = r * r;
  V4 powers = Set(1.0f, r, r2, r2 * r); // 1, r, r^2, r^3
  V4 squares = powers * powers;         // 1, r^2, r^4, r^6
  if (sine) {
    V4 odd = squares * r; // r, r^3, r^5, r^7
    float r8 = W(odd) * r;
    V4 odd2 = odd * r8;
    V4 odd3 = odd2 * r8;
    sine->g[0] = Dot4(odd, Coefficients(kSinBits));
    sine->g[1] = Dot4(odd2, Coefficients(kSinBits + 4));
    sine->g[2] = Dot4(odd3, Coefficients(kSinBits + 8));
  }
  if (cosine) {
    float r8 = W(squares) * Y(squares);
    V4 even2 = squares * r8;
    V4 even3 = even2 * r8;
    cosine->g[0] = Dot4(squares, Coefficients(kCosBits));
    cosine->g[1] = Dot4(even2, Coefficients(kCosBits + 4));
    cosine->g[2] = Dot4(even3, Coefficients(kCosBits + 8));
  }
}

float SumForward(const SeriesGroups& s) { return (s.g[0] + s.g[1]) + s.g[2]; }
float SumBackward(const SeriesGroups& s) { return (s.g[2] + s.g[1]) + s.g[0]; }

// Flips the sign of value when x is negative (NaN signs included).
float WithSignOf(float value, float x) { return FromBits(ToBits(value) ^ (ToBits(x) & 0x80000000u)); }

} // namespace

float KSIVecUtil::Sinf(float x) {
  SeriesGroups s;
  EvaluateSeries(ReduceMagnitude(std::fabs(x)), &s, nullptr);
  return WithSignOf(SumForward(s), x);
}

float KSIVecUtil::Cosf(float x) {
  SeriesGroups c;
  EvaluateSeries(ReduceMagnitude(std::fabs(x)), nullptr, &c);
  return SumForward(c);
}

void KSIVecUtil::SinfCosf(KS_VECTOR4AL* sinOut, KS_VECTOR4AL* cosOut, float x) {
  SeriesGroups s, c;
  EvaluateSeries(ReduceMagnitude(std::fabs(x)), &s, &c);
  StoreTo(*sinOut, Splat(WithSignOf(SumBackward(s), x)));
  StoreTo(*cosOut, Splat(SumBackward(c)));
}

void KSIVecUtil::SinfCosf(float* sinOut, float* cosOut, float x) {
  SeriesGroups s, c;
  EvaluateSeries(ReduceMagnitude(std::fabs(x)), &s, &c);
  *sinOut = WithSignOf(SumForward(s), x);
  *cosOut = SumForward(c);
}

float KSIVecUtil::SinfEst(float x) {
  float x2 = x * x;
  V4 powers = Set(1.0f, x, x2, x2 * x);
  V4 odd = (powers * powers) * x;
  return Dot4(odd, Set(FromBits(0x3F800000u), FromBits(0xBE2A84B5u), FromBits(0x3C0658EEu), FromBits(0xB92951DEu)));
}

float KSIVecUtil::CosfEst(float x) {
  float x2 = x * x;
  V4 powers = Set(1.0f, x, x2, x2 * x);
  V4 even = powers * powers;
  return Dot4(even, Set(FromBits(0x3F800000u), FromBits(0xBEFD9E41u), FromBits(0x3D1EDA81u), FromBits(0xBA72600Cu)));
}

void KSIVecUtil::SinfCosfEst(float* sinOut, float* cosOut, float x) {
  *sinOut = SinfEst(x);
  *cosOut = CosfEst(x);
}

float KSIVecUtil::ASinf(float x) {
  float a = std::fabs(x);
  float p = a * x;
  float q = p * x;
  float d = (x - p) / std::sqrt(kOneAbove - a);
  V4 r1 = Set(d * q, d, x * q, x);
  V4 c0 = Set(FromBits(0xBD6DD42Du), FromBits(0xBED65553u), FromBits(0x3E663246u), FromBits(0x400B1889u));
  V4 c1 = Set(FromBits(0x3F1DD7B6u), FromBits(0x408980BDu), FromBits(0xBF983F2Fu), FromBits(0xC0D1360Eu));
  V4 c2 = Set(FromBits(0xBFAF4418u), FromBits(0xC08F6AD9u), FromBits(0x3FB58485u), FromBits(0x40AF6AD8u));
  V4 va = Splat(a);
  V4 r0 = (va * c0 + c1) * va + c2;
  return Dot4(r0, r1);
}

float KSIVecUtil::ACosf(float x) { return kHalfPi - ASinf(x); }

float KSIVecUtil::ASinfEst(float x) {
  float a = std::fabs(x);
  float m = kOneAbove - a;
  float s = std::sqrt(m);
  float ax = a * x;
  V4 e = Set(FromBits(0xBFAE4EE5u), FromBits(0x401849A5u), FromBits(0xBF4EE811u), FromBits(0x3E8E8FB5u));
  V4 lhs = Set(s, x, ax, m * a);
  V4 rhs = Set(x * X(e), Y(e), Z(e), ax * W(e));
  return Dot4(lhs, rhs);
}

float KSIVecUtil::ACosfEst(float x) { return kHalfPi - ASinfEst(x); }

bool KSIVecUtil::ComparisonAllTrue(unsigned int cr) { return (cr & KS_CR_ALL_TRUE) != 0; }
bool KSIVecUtil::ComparisonAnyTrue(unsigned int cr) { return (cr & KS_CR_ALL_FALSE) == 0; }
bool KSIVecUtil::ComparisonAllFalse(unsigned int cr) { return (cr & KS_CR_ALL_FALSE) != 0; }
bool KSIVecUtil::ComparisonAnyFalse(unsigned int cr) { return (cr & KS_CR_ALL_TRUE) == 0; }
bool KSIVecUtil::ComparisonMixed(unsigned int cr) { return (cr & 0xF0u) == 0; }
bool KSIVecUtil::ComparisonAllInBounds(unsigned int cr) { return (cr & KS_CR_ALL_FALSE) != 0; }

KS_VECTOR4AL KSIVecUtil::ComputeTolerance(const KS_VECTOR4AL& v, const KS_VECTOR4AL& bits) {
  const float* lanes = &v.x;
  const float* counts = &bits.x;
  KS_VECTOR4AL out;
  float* result = &out.x;
  for (int i = 0; i < 4; ++i) {
    uint32_t exponent = ToBits(lanes[i]) & 0x7F800000u;
    uint32_t shift = ToBits(counts[i]) & 31u;
    result[i] = FromBits(exponent | (1u << shift)) - FromBits(exponent);
  }
  return out;
}

} // namespace KSMT
