#include "engine/math/KSIVecUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/math/KSScalarMath.h"
#include "tests/engine/math/MathTestUtil.h"

namespace i_vec_util_test {

using namespace KSMT;
using mathtest::Bits;
using mathtest::FromBits;

namespace {

constexpr double kPi = 3.14159265358979323846;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Largest |f(x) - reference(x)| over n evenly spaced floats in [lo, hi].
template <class F, class R> double MaxError(F f, R reference, double lo, double hi, int n) {
  double worst = 0.0;
  for (int i = 0; i <= n; ++i) {
    float x = static_cast<float>(lo + (hi - lo) * i / n);
    worst = std::fmax(worst, std::fabs(static_cast<double>(f(x)) - reference(static_cast<double>(x))));
  }
  return worst;
}

TEST(KSIVecUtilTrig, SeriesAreAccurateOverOneTurn) {
  auto sine = [](float x) { return KSIVecUtil::Sinf(x); };
  auto cosine = [](float x) { return KSIVecUtil::Cosf(x); };
  auto dsin = [](double x) { return std::sin(x); };
  auto dcos = [](double x) { return std::cos(x); };
  // Near +-pi the alternating terms reach 5 in magnitude, so their float sums
  // lose a few units of 2^-23; nearer 0 the series is good to the last bits.
  EXPECT_LT(MaxError(sine, dsin, -kPi / 2, kPi / 2, 20000), 2e-7);
  EXPECT_LT(MaxError(cosine, dcos, -kPi / 2, kPi / 2, 20000), 2e-7);
  EXPECT_LT(MaxError(sine, dsin, -kPi, kPi, 20000), 1.5e-6);
  EXPECT_LT(MaxError(cosine, dcos, -kPi, kPi, 20000), 1.5e-6);
  // Beyond one turn the single-precision reduction loses about one unit of
  // the argument's last place per turn.
  EXPECT_LT(MaxError(sine, dsin, -100.0, 100.0, 20000), 2e-5);
  EXPECT_LT(MaxError(cosine, dcos, -100.0, 100.0, 20000), 2e-5);
}

TEST(KSIVecUtilTrig, ExactValuesAndSymmetry) {
  EXPECT_EQ(Bits(KSIVecUtil::Sinf(0.0f)), 0u);
  EXPECT_EQ(KSIVecUtil::Cosf(0.0f), 1.0f);
  EXPECT_EQ(Bits(KSIVecUtil::Sinf(-0.0f)), Bits(-0.0f));
  mathtest::Random random(11);
  const float special[] = {1e-40f, 0.5f,  1.0f,  3.1415927f, 4.0f, 1000.0f, 1e6f,
                           3e9f,   2e10f, 1e30f, FLT_MAX,    kInf, kNaN};
  auto check = [](float x) {
    EXPECT_EQ(Bits(KSIVecUtil::Sinf(-x)), Bits(-KSIVecUtil::Sinf(x))) << x;
    EXPECT_EQ(Bits(KSIVecUtil::Cosf(-x)), Bits(KSIVecUtil::Cosf(x))) << x;
  };
  for (float x : special)
    check(x);
  for (int i = 0; i < mathtest::kRandomRounds; ++i)
    check(random.Uniform(0.0f, 5000.0f));
}

TEST(KSIVecUtilTrig, ThousandRadiansLosesTheFifthDecimal) {
  double error = std::fabs(KSIVecUtil::Sinf(1000.0f) - std::sin(1000.0));
  EXPECT_GT(error, 1e-6);
  EXPECT_LT(error, 1e-4);
}

TEST(KSIVecUtilTrig, SineCosinePairsMatchTheSingleMembers) {
  mathtest::Random random(12);
  for (int i = 0; i < 2000; ++i) {
    float x = random.Uniform(-50.0f, 50.0f);
    float s, c;
    KSIVecUtil::SinfCosf(&s, &c, x);
    EXPECT_EQ(Bits(s), Bits(KSIVecUtil::Sinf(x)));
    EXPECT_EQ(Bits(c), Bits(KSIVecUtil::Cosf(x)));
    // The vector form sums the groups the other way round: equal up to the
    // rounding of the last additions, and the same in all four lanes.
    KS_VECTOR4AL vs, vc;
    KSIVecUtil::SinfCosf(&vs, &vc, x);
    EXPECT_NEAR(vs.x, s, 1.2e-7);
    EXPECT_NEAR(vc.x, c, 1.2e-7);
    EXPECT_TRUE(vs.x == vs.y && vs.y == vs.z && vs.z == vs.w);
    EXPECT_TRUE(vc.x == vc.y && vc.y == vc.z && vc.z == vc.w);
  }
}

TEST(KSIVecUtilTrig, BadArgumentsGiveNaNNotTraps) {
  const float bad[] = {kNaN, kInf, -kInf};
  for (float x : bad) {
    EXPECT_TRUE(std::isnan(KSIVecUtil::Sinf(x))) << x;
    EXPECT_TRUE(std::isnan(KSIVecUtil::Cosf(x))) << x;
    KS_VECTOR4AL s, c;
    KSIVecUtil::SinfCosf(&s, &c, x);
    EXPECT_TRUE(std::isnan(s.x) && std::isnan(c.w));
  }
  // Huge arguments are not meaningful but must stay deterministic.
  EXPECT_EQ(Bits(KSIVecUtil::Sinf(1e30f)), Bits(KSIVecUtil::Sinf(1e30f)));
}

TEST(KSIVecUtilTrig, EstimatesStayWithinTheirBounds) {
  auto dsin = [](double x) { return std::sin(x); };
  auto dcos = [](double x) { return std::cos(x); };
  double sinError = MaxError([](float x) { return KSIVecUtil::SinfEst(x); }, dsin, -kPi, kPi, 20000);
  double cosError = MaxError([](float x) { return KSIVecUtil::CosfEst(x); }, dcos, -kPi, kPi, 20000);
  EXPECT_LT(sinError, 3e-3);
  EXPECT_LT(cosError, 6e-3);
  // A low-order fit, not the series: visibly coarser than the exact members.
  EXPECT_GT(sinError, 1e-5);
  float s, c;
  KSIVecUtil::SinfCosfEst(&s, &c, 0.7f);
  EXPECT_EQ(Bits(s), Bits(KSIVecUtil::SinfEst(0.7f)));
  EXPECT_EQ(Bits(c), Bits(KSIVecUtil::CosfEst(0.7f)));
}

TEST(KSIVecUtilTrig, ArcSines) {
  auto dasin = [](double x) { return std::asin(x); };
  auto dacos = [](double x) { return std::acos(x); };
  EXPECT_LT(MaxError([](float x) { return KSIVecUtil::ASinf(x); }, dasin, -1.0, 1.0, 20000), 2e-5);
  EXPECT_LT(MaxError([](float x) { return KSIVecUtil::ACosf(x); }, dacos, -1.0, 1.0, 20000), 2e-5);
  EXPECT_LT(MaxError([](float x) { return KSIVecUtil::ASinfEst(x); }, dasin, -1.0, 1.0, 20000), 2.3e-3);
  EXPECT_LT(MaxError([](float x) { return KSIVecUtil::ACosfEst(x); }, dacos, -1.0, 1.0, 20000), 2.3e-3);

  EXPECT_EQ(KSIVecUtil::ASinf(0.0f), 0.0f);
  EXPECT_NEAR(KSIVecUtil::ASinf(1.0f), kPi / 2, 1e-6);
  float acosOne = KSIVecUtil::ACosf(1.0f);
  EXPECT_GT(acosOne, 0.0f);
  EXPECT_LT(acosOne, 1e-6f);
  EXPECT_EQ(Bits(KSIVecUtil::ASinf(-0.5f)), Bits(-KSIVecUtil::ASinf(0.5f)));
  EXPECT_TRUE(std::isfinite(KSIVecUtil::ASinf(-1.0f)));
  const float outside[] = {1.5f, -2.0f, kInf, kNaN};
  for (float x : outside) {
    EXPECT_TRUE(std::isnan(KSIVecUtil::ASinf(x))) << x;
    EXPECT_TRUE(std::isnan(KSIVecUtil::ASinfEst(x))) << x;
  }
}

TEST(KSIVecUtilComparison, QueriesReadOnlyTheirBits) {
  struct Case {
    unsigned int cr;
    bool allTrue, anyTrue, allFalse, anyFalse, mixed;
  };
  const Case cases[] = {
      {0x00, false, true, false, true, true},   {0x80, true, true, false, false, false},
      {0x20, false, false, true, true, false},  {0xA0, true, false, true, false, false},
      {0x100, false, true, false, true, true},  {0x10, false, true, false, true, false},
      {0x1A0, true, false, true, false, false}, {0x0F, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KSIVecUtil::ComparisonAllTrue(c.cr), c.allTrue) << c.cr;
    EXPECT_EQ(KSIVecUtil::ComparisonAnyTrue(c.cr), c.anyTrue) << c.cr;
    EXPECT_EQ(KSIVecUtil::ComparisonAllFalse(c.cr), c.allFalse) << c.cr;
    EXPECT_EQ(KSIVecUtil::ComparisonAnyFalse(c.cr), c.anyFalse) << c.cr;
    EXPECT_EQ(KSIVecUtil::ComparisonMixed(c.cr), c.mixed) << c.cr;
    EXPECT_EQ(KSIVecUtil::ComparisonAllInBounds(c.cr), c.allFalse) << c.cr;
  }
}

TEST(KSIVecUtilTolerance, UnitsInTheLastPlaceOfEachLane) {
  KS_VECTOR4AL v = {1.0f, 1.0f, 0.0f, -96.0f};
  KS_VECTOR4AL bits = {FromBits(0), FromBits(3), FromBits(2), FromBits(2)};
  KS_VECTOR4AL t = KSIVecUtil::ComputeTolerance(v, bits);
  EXPECT_EQ(t.x, std::ldexp(1.0f, -23));
  EXPECT_EQ(t.y, std::ldexp(1.0f, -20));
  EXPECT_EQ(Bits(t.z), 4u); // the smallest denormal shifted by 2
  EXPECT_EQ(t.w, std::ldexp(1.0f, 6 - 23 + 2));
  // The count is taken modulo 32.
  KS_VECTOR4AL wrap = KSIVecUtil::ComputeTolerance({1.0f, 1.0f, 1.0f, 1.0f}, {FromBits(32), FromBits(33), 0, 0});
  EXPECT_EQ(wrap.x, std::ldexp(1.0f, -23));
  EXPECT_EQ(wrap.y, std::ldexp(1.0f, -22));
}

TEST(KSScalarMath, WrappersForwardAndNarrow) {
  EXPECT_EQ(Bits(ScalarSin(0.3f)), Bits(KSIVecUtil::Sinf(0.3f)));
  EXPECT_EQ(Bits(ScalarCos(0.3f)), Bits(KSIVecUtil::Cosf(0.3f)));
  EXPECT_EQ(Bits(ScalarASin(0.3f)), Bits(KSIVecUtil::ASinf(0.3f)));
  EXPECT_EQ(Bits(ScalarACos(0.3f)), Bits(KSIVecUtil::ACosf(0.3f)));
  EXPECT_EQ(ScalarATan2(1.0f, -1.0f), atan2f(1.0f, -1.0f));
  EXPECT_EQ(ScalarFmod(-7.5f, 2.0f), -1.5f);
  EXPECT_EQ(Fmodf(7.5f, -2.0f), 1.5f);
  EXPECT_EQ(Tanf(0.5f), tanf(0.5f));
  EXPECT_EQ(ScalarPow(2.0f, 10.0f), 1024.0f);
  EXPECT_EQ(ScalarLdexp(1.5f, 4), 24.0f);
  EXPECT_EQ(ScalarLdexp(1.0f, 200), kInf); // narrowed from a finite double
  int exponent = 0;
  EXPECT_EQ(ScalarFrexp(24.0f, &exponent), 0.75f);
  EXPECT_EQ(exponent, 5);
  double whole = 0.0;
  EXPECT_EQ(ScalarModf(-2.75f, &whole), -0.75f);
  EXPECT_EQ(whole, -2.0);
  // The reciprocal is formed first, which rounds twice: 10 / 3 comes out one
  // unit above the quotient.
  EXPECT_EQ(Bits(ScalarDivide(10.0f, 3.0f)), Bits(3.33333349f));
  EXPECT_NE(Bits(ScalarDivide(10.0f, 3.0f)), Bits(10.0f / 3.0f));
  EXPECT_EQ(ScalarDivide(1.0f, 0.0f), kInf);
  EXPECT_TRUE(std::isnan(ScalarDivide(0.0f, 0.0f)));
}

} // namespace

} // namespace i_vec_util_test
