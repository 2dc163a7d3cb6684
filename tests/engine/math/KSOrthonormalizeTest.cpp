#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/KSIVecUtil.h"
#include "tests/engine/math/MathTestUtil.h"

using namespace KSMT;
using mathtest::Bits;

namespace {

double Dot(const float* a, const float* b, int lanes) {
  double sum = 0.0;
  for (int i = 0; i < lanes; ++i)
    sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

void ExpectOrthonormal(const float* const* vectors, int count, int lanes, double tolerance) {
  for (int i = 0; i < count; ++i)
    for (int j = i; j < count; ++j)
      EXPECT_NEAR(Dot(vectors[i], vectors[j], lanes), i == j ? 1.0 : 0.0, tolerance) << i << j;
}

void ExpectVector(const float* v, float x, float y, float z) {
  EXPECT_EQ(v[0], x);
  EXPECT_EQ(v[1], y);
  EXPECT_EQ(v[2], z);
}

TEST(KSOrthonormalize, SpecifiedInputsGiveTheAxes) {
  const KS_VECTOR3 packed[3] = {{2, 0, 0}, {1, 1, 0}, {1, 1, 1}};
  KS_VECTOR3 out[3];
  KSIVecUtil::Vec3Orthonormalize(out, packed);
  ExpectVector(&out[0].x, 1, 0, 0);
  ExpectVector(&out[1].x, 0, 1, 0);
  ExpectVector(&out[2].x, 0, 0, 1);

  const KS_VECTOR3AL aligned[3] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 2}};
  KS_VECTOR3AL alignedOut[3];
  KSIVecUtil::Vec3ALOrthonormalize(alignedOut, aligned);
  ExpectVector(&alignedOut[0].x, 1, 0, 0);
  ExpectVector(&alignedOut[1].x, 0, 1, 0);
  ExpectVector(&alignedOut[2].x, 0, 0, 1);
  for (const KS_VECTOR3AL& v : alignedOut)
    EXPECT_EQ((&v.x)[3], 0.0f);

  // Points (w = 1) are treated as 3D vectors and come out as directions.
  const KS_VECTOR4AL points[3] = {{0, 3, 0, 1}, {5, 5, 0, 1}, {1, 2, -4, 1}};
  KS_VECTOR4AL pointsOut[3];
  KSIVecUtil::Vec4AsVec3Orthonormalize(pointsOut, points);
  ExpectVector(&pointsOut[0].x, 0, 1, 0);
  ExpectVector(&pointsOut[1].x, 1, 0, 0);
  ExpectVector(&pointsOut[2].x, 0, 0, -1);
  for (const KS_VECTOR4AL& v : pointsOut)
    EXPECT_EQ(v.w, 0.0f);
}

TEST(KSOrthonormalize, ParallelSecondInputGivesZero) {
  const KS_VECTOR3 packed[3] = {{0, 2, 0}, {0, -6, 0}, {3, 5, 4}};
  KS_VECTOR3 out[3];
  KSIVecUtil::Vec3Orthonormalize(out, packed);
  ExpectVector(&out[1].x, 0, 0, 0);
  EXPECT_FLOAT_EQ(out[2].x, 0.6f);
  EXPECT_EQ(out[2].y, 0.0f);
  EXPECT_FLOAT_EQ(out[2].z, 0.8f);

  const KS_VECTOR4AL four[4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 3, 0}, {0, 0, 0, 0}};
  KS_VECTOR4AL fourOut[4];
  KSIVecUtil::Vec4Orthonormalize(fourOut, four);
  ExpectVector(&fourOut[1].x, 0, 0, 0);
  ExpectVector(&fourOut[2].x, 0, 0, 1);
  ExpectVector(&fourOut[3].x, 0, 0, 0);
}

TEST(KSOrthonormalize, RandomInputsBecomeOrthonormal) {
  mathtest::Random random(21);
  for (int n = 0; n < 500; ++n) {
    KS_VECTOR3 packed[3];
    KS_VECTOR3AL aligned[3];
    KS_VECTOR4AL four[4];
    for (int i = 0; i < 4; ++i) {
      four[i] = {random.Uniform(-9, 9), random.Uniform(-9, 9), random.Uniform(-9, 9), random.Uniform(-9, 9)};
      if (i < 3) {
        packed[i] = {four[i].x, four[i].y, four[i].z};
        aligned[i] = {four[i].x, four[i].y, four[i].z};
      }
    }
    KS_VECTOR3 packedOut[3];
    KS_VECTOR3AL alignedOut[3];
    KS_VECTOR4AL asVec3Out[3], fourOut[4];
    KSIVecUtil::Vec3Orthonormalize(packedOut, packed);
    KSIVecUtil::Vec3ALOrthonormalize(alignedOut, aligned);
    KSIVecUtil::Vec4AsVec3Orthonormalize(asVec3Out, four);
    KSIVecUtil::Vec4Orthonormalize(fourOut, four);
    const float* p[3] = {&packedOut[0].x, &packedOut[1].x, &packedOut[2].x};
    const float* a[3] = {&alignedOut[0].x, &alignedOut[1].x, &alignedOut[2].x};
    const float* v[3] = {&asVec3Out[0].x, &asVec3Out[1].x, &asVec3Out[2].x};
    const float* f[4] = {&fourOut[0].x, &fourOut[1].x, &fourOut[2].x, &fourOut[3].x};
    ExpectOrthonormal(p, 3, 3, 1e-3);
    ExpectOrthonormal(a, 3, 3, 1e-3);
    ExpectOrthonormal(v, 3, 3, 1e-3);
    ExpectOrthonormal(f, 4, 4, 1e-3);
    // The first output is the first input's direction.
    EXPECT_NEAR(Dot(p[0], &packed[0].x, 3), std::sqrt(Dot(&packed[0].x, &packed[0].x, 3)), 1e-4);
    EXPECT_NEAR(Dot(f[0], &four[0].x, 4), std::sqrt(Dot(&four[0].x, &four[0].x, 4)), 1e-4);
  }
}

TEST(KSOrthonormalize, NormalisationRulesForZeroAndInfiniteLengths) {
  const KS_VECTOR3 huge[3] = {{3e30f, 0, 0}, {0, 0, 0}, {0, 1, 0}};
  KS_VECTOR3 out[3];
  KSIVecUtil::Vec3Orthonormalize(out, huge);
  const float inf = std::numeric_limits<float>::infinity();
  ExpectVector(&out[0].x, inf, inf, inf);
  // The projection on an infinite vector is infinity times zero.
  EXPECT_TRUE(std::isnan(out[1].x) && std::isnan(out[2].z));
  const KS_VECTOR3 zero[3] = {{0, 0, 0}, {0, 2, 0}, {0, 0, 0}};
  KSIVecUtil::Vec3Orthonormalize(out, zero);
  ExpectVector(&out[0].x, 0, 0, 0);
  ExpectVector(&out[1].x, 0, 1, 0);
  ExpectVector(&out[2].x, 0, 0, 0);

  const KS_VECTOR3AL hugeAligned[3] = {{3e30f, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  KS_VECTOR3AL alignedOut[3];
  KSIVecUtil::Vec3ALOrthonormalize(alignedOut, hugeAligned);
  for (int lane = 0; lane < 4; ++lane)
    EXPECT_EQ(Bits((&alignedOut[0].x)[lane]), 0x7FC00000u) << lane;
  KS_VECTOR4AL four[4] = {{0, 0, 0, 0}, {0, 0, 0, 3}, {1e20f, 1e20f, 0, 0}, {0, 1, 0, 0}};
  KS_VECTOR4AL fourOut[4];
  KSIVecUtil::Vec4Orthonormalize(fourOut, four);
  EXPECT_TRUE(fourOut[0].x == 0 && fourOut[0].w == 0);
  EXPECT_EQ(fourOut[1].w, 1.0f);
  EXPECT_EQ(Bits(fourOut[2].x), 0x7FC00000u); // 2e40 overflows the squared length
}

TEST(KSOrthonormalBasis, SpecifiedDirections) {
  KS_VECTOR3 n = {0, 0, 1}, u, v;
  KSIVecUtil::Vec3OrthonormalBasis(&u, &v, &n);
  ExpectVector(&u.x, 1, 0, 0);
  ExpectVector(&v.x, 0, 1, 0);
  n = {1, 0, 0};
  KSIVecUtil::Vec3OrthonormalBasis(&u, &v, &n);
  ExpectVector(&u.x, 0, -1, -1);
  ExpectVector(&v.x, 0, 1, -1);

  KS_VECTOR3AL na = {1, 0, 0}, ua, va;
  KSIVecUtil::Vec3ALOrthonormalBasis(&ua, &va, &na);
  ExpectVector(&ua.x, 0, -1, -1);
  ExpectVector(&va.x, 0, 1, -1);
  EXPECT_EQ((&va.x)[3], 0.0f);

  KS_VECTOR4AL n4 = {1, 0, 0, 0}, u4, v4;
  KSIVecUtil::Vec4AsVec3OrthonormalBasis(&u4, &v4, &n4);
  ExpectVector(&u4.x, 0, -0.70710677f, -0.70710677f);
  ExpectVector(&v4.x, 0, 0.70710677f, -0.70710677f);
  EXPECT_EQ(u4.w, 0.0f);
  EXPECT_EQ(v4.w, 0.0f);

  KS_VECTOR4AL a, b, c;
  KSIVecUtil::Vec4OrthonormalBasis(&a, &b, &c, &n4);
  EXPECT_TRUE(a.x == 0 && a.y == 0 && a.z == -1 && a.w == 0);
  EXPECT_TRUE(b.x == 0 && b.y == 0 && b.z == 0 && b.w == 1);
  EXPECT_TRUE(c.x == 0 && c.y == 1 && c.z == 0 && c.w == 0);
}

TEST(KSOrthonormalBasis, RandomDirectionsOfEverySignPattern) {
  mathtest::Random random(22);
  for (int n = 0; n < 2000; ++n) {
    KS_VECTOR4AL d = {random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
    if (n % 4 == 1) d.y = 0.0f; // a zero counts as not below 0
    if (n % 4 == 2) d.z = -0.0f;
    double length3 = std::sqrt(Dot(&d.x, &d.x, 3));
    KS_VECTOR3 n3 = {d.x, d.y, d.z}, u, v;
    KSIVecUtil::Vec3OrthonormalBasis(&u, &v, &n3);
    EXPECT_NEAR(Dot(&u.x, &n3.x, 3), 0.0, 1e-6);
    EXPECT_NEAR(Dot(&v.x, &n3.x, 3), 0.0, 1e-6);
    EXPECT_NEAR(Dot(&v.x, &u.x, 3), 0.0, 1e-6);
    EXPECT_GT(Dot(&u.x, &u.x, 3), 0.9 * length3 * length3); // never degenerate for n != 0

    KS_VECTOR4AL unit = {static_cast<float>(d.x / length3), static_cast<float>(d.y / length3),
                         static_cast<float>(d.z / length3), 0.0f};
    KS_VECTOR4AL u4, v4;
    KSIVecUtil::Vec4AsVec3OrthonormalBasis(&u4, &v4, &unit);
    const float* basis[3] = {&unit.x, &u4.x, &v4.x};
    ExpectOrthonormal(basis, 3, 3, 1e-6);

    double length4 = std::sqrt(Dot(&d.x, &d.x, 4));
    KS_VECTOR4AL a, b, c;
    KSIVecUtil::Vec4OrthonormalBasis(&a, &b, &c, &d);
    const float* all[4] = {&d.x, &a.x, &b.x, &c.x};
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j)
        EXPECT_NEAR(Dot(all[i], all[j], 4), i == j ? length4 * length4 : 0.0, 1e-6) << i << j;
  }
}

} // namespace
