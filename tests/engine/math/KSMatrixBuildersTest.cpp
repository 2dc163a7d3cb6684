#include "engine/math/KSMatrixBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/engine/math/MathTestUtil.h"

namespace matrix_builders_test {

using namespace KSMT;
using mathtest::Bits;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct D3 {
  double x, y, z;
};

D3 RotX(D3 p, double a) { return {p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)}; }
D3 RotY(D3 p, double a) { return {p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)}; }
D3 RotZ(D3 p, double a) { return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z}; }

D3 Apply44(const KS_MATRIX44& m, D3 p) {
  KS_VECTOR4AL v = VectorTransform44({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1}, m);
  return {v.x, v.y, v.z};
}

D3 Apply34(const Matrix34& m, D3 p) {
  D3 out;
  double* o = &out.x;
  for (int i = 0; i < 3; ++i)
    o[i] = m.m[i][0] * static_cast<float>(p.x) + m.m[i][1] * static_cast<float>(p.y) +
           m.m[i][2] * static_cast<float>(p.z) + m.m[i][3];
  return out;
}

void ExpectNear(D3 a, D3 b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The 3x3 part of the 3x4 form is the transpose of the 4x4 form's, and t is
// row 3.
void ExpectTransposed(const KS_MATRIX44& m44, const Matrix34& m34, float tolerance) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(m34.m[i][j], (&m44.r[j].x)[i], tolerance) << i << j;
    EXPECT_NEAR(m34.m[i][3], (&m44.r[3].x)[i], tolerance) << i;
    EXPECT_EQ(m44.r[i].w, 0.0f);
  }
  EXPECT_EQ(m44.r[3].w, 1.0f);
}

// A map entry image: the record's leading words, then its shape data.
struct RegionImage {
  alignas(16) unsigned char bytes[80] = {};
  RegionImage(D3 position, D3 rotation, std::vector<float> shape) {
    float p[6] = {static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z),
                  static_cast<float>(rotation.x), static_cast<float>(rotation.y), static_cast<float>(rotation.z)};
    std::memcpy(bytes + 16, p, sizeof p);
    int32_t offset = shape.empty() ? 0 : 64;
    std::memcpy(bytes + 48, &offset, 4);
    if (!shape.empty()) std::memcpy(bytes + 64, shape.data(), shape.size() * sizeof(float));
  }
  const PlacementRecord& Record() const { return *reinterpret_cast<const PlacementRecord*>(bytes); }
};

TEST(KSSinCos, ScalarAndVectorFormsAreAccurate) {
  for (int i = -4000; i <= 4000; ++i) {
    float x = static_cast<float>(i) * 0.0025f;
    float s, c;
    ComputeSinCos(&s, &c, x);
    ASSERT_NEAR(s, std::sin(static_cast<double>(x)), 1e-6) << x;
    ASSERT_NEAR(c, std::cos(static_cast<double>(x)), 1e-6) << x;
  }
  KS_VECTOR4AL vs, vc;
  KS_VECTOR4AL angles = {-7.0f, 0.25f, 2.0f, 12.0f};
  ComputeSinCosVector(&vs, &vc, angles);
  const float* a = &angles.x;
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_NEAR((&vs.x)[lane], std::sin(static_cast<double>(a[lane])), 1e-6) << lane;
    EXPECT_NEAR((&vc.x)[lane], std::cos(static_cast<double>(a[lane])), 1e-6) << lane;
  }
}

TEST(KSSinCos, FourPiReducesToZeroExactly) {
  float fourPi = 2.0f * 6.28318548f;
  KS_VECTOR4AL s, c;
  ComputeSinCosVector(&s, &c, {fourPi, -fourPi, 0.0f, 6.28318548f});
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(c.x, 1.0f);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_EQ(c.w, 1.0f);
}

TEST(KSSinCos, BadAnglesPropagateWithoutTrapping) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  float s, c;
  ComputeSinCos(&s, &c, nan);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
  ComputeSinCos(&s, &c, inf);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
  ComputeSinCos(&s, &c, 1e30f); // beyond a 32-bit quotient: a float result, no trap
  KS_VECTOR4AL vs, vc;
  ComputeSinCosVector(&vs, &vc, {nan, inf, -inf, 1e30f});
  EXPECT_TRUE(std::isnan(vs.x) && std::isnan(vc.x));
  EXPECT_TRUE(std::isnan(vs.y) && std::isnan(vc.z));
  KS_MATRIX44 m;
  MakeRotationMatrix44FromEuler(&m, nan, 0.0f, 0.0f);
  EXPECT_TRUE(std::isnan(m.r[1].y));
  EXPECT_EQ(m.r[0].x, 1.0f);
}

TEST(KSMatrixBuilders, SingleAxisRotationsTurnCounterclockwise) {
  const double a = 0.7;
  D3 p = {0.3, -1.2, 2.5};
  KS_MATRIX44 m44;
  Matrix34 m34;
  MakeRotationXMatrix44(&m44, static_cast<float>(a));
  MakeRotationXMatrix34(&m34, static_cast<float>(a));
  ExpectNear(Apply44(m44, p), RotX(p, a), 1e-6);
  ExpectNear(Apply34(m34, p), RotX(p, a), 1e-6);
  MakeRotationYMatrix44(&m44, static_cast<float>(a));
  MakeRotationYMatrix34(&m34, static_cast<float>(a));
  ExpectNear(Apply44(m44, p), RotY(p, a), 1e-6);
  ExpectNear(Apply34(m34, p), RotY(p, a), 1e-6);
  MakeRotationZMatrix44(&m44, static_cast<float>(a));
  MakeRotationZMatrix34(&m34, static_cast<float>(a));
  ExpectNear(Apply44(m44, p), RotZ(p, a), 1e-6);
  ExpectNear(Apply34(m34, p), RotZ(p, a), 1e-6);
  EXPECT_EQ(m44.r[3].w, 1.0f);
  EXPECT_EQ(m34.m[0][3], 0.0f);
}

TEST(KSMatrixBuilders, AxisRotationsNormaliseTheirAxis) {
  const double a = 0.7;
  const D3 p = {0.3, -1.2, 2.5};
  struct Case {
    KS_VECTOR4AL axis;
    D3 (*reference)(D3, double);
  };
  // Any length along an axis turns as that axis's own rotation does.
  const Case cases[] = {{{2, 0, 0, 0}, RotX}, {{0, 0.25f, 0, 0}, RotY}, {{0, 0, 5, 9}, RotZ}};
  for (const Case& c : cases) {
    KS_MATRIX44 m;
    MakeAxisRotationMatrix44(&m, c.axis, static_cast<float>(a));
    ExpectNear(Apply44(m, p), c.reference(p, a), 1e-6);
    EXPECT_EQ(m.r[3].w, 1.0f);
    EXPECT_EQ(m.r[0].w, 0.0f);
  }
  // Taken as it is, a unit axis gives the same; a longer one does not.
  KS_MATRIX44 normal, axis;
  MakeNormalRotationMatrix44(&normal, {0, 0, 1, 0}, static_cast<float>(a));
  MakeAxisRotationMatrix44(&axis, {0, 0, 3, 0}, static_cast<float>(a));
  ExpectNear(Apply44(normal, p), Apply44(axis, p), 1e-6);
  MakeNormalRotationMatrix44(&normal, {0, 0, 3, 0}, static_cast<float>(a));
  EXPECT_GT(std::fabs(Apply44(normal, p).z - p.z), 1.0);

  // A zero axis leaves cos(angle) times the identity; an infinite one NaNs.
  KS_MATRIX44 zero;
  MakeAxisRotationMatrix44(&zero, {0, 0, 0, 0}, static_cast<float>(a));
  ExpectNear(Apply44(zero, {1, 2, 3}), {std::cos(a), 2 * std::cos(a), 3 * std::cos(a)}, 1e-6);
  KS_MATRIX44 infinite;
  MakeAxisRotationMatrix44(&infinite, {std::numeric_limits<float>::infinity(), 0, 0, 0}, static_cast<float>(a));
  EXPECT_TRUE(std::isnan(infinite.r[0].x));
  EXPECT_EQ(infinite.r[3].w, 1.0f);
}

TEST(KSMatrixBuilders, EulerRotatesAboutXThenZThenY) {
  const double x = 0.4, y = -1.1, z = 2.3;
  D3 p = {1.0, 2.0, -0.5};
  D3 expected = RotY(RotZ(RotX(p, x), z), y);
  KS_MATRIX44 m44;
  Matrix34 m34;
  EXPECT_EQ(MakeRotationMatrix44FromEuler(&m44, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)),
            &m44);
  ExpectNear(Apply44(m44, p), expected, 2e-6);
  MakeRotationMatrix34FromEuler(&m34, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  ExpectNear(Apply34(m34, p), expected, 2e-6);

  KS_MATRIX44 rx;
  MakeRotationXMatrix44(&rx, 0.4f);
  MakeRotationMatrix44FromEuler(&m44, KS_VECTOR3{0.4f, 0.0f, 0.0f});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m44.r[i].x, rx.r[i].x);
    EXPECT_EQ(m44.r[i].y, rx.r[i].y);
    EXPECT_EQ(m44.r[i].z, rx.r[i].z);
  }
  // (a, b, 0): about X first, then about Y.
  MakeRotationMatrix44FromEuler(&m44, KS_VECTOR3AL{0.4f, -1.1f, 0.0f});
  ExpectNear(Apply44(m44, p), RotY(RotX(p, 0.4), -1.1), 2e-6);
}

TEST(KSMatrixBuilders, CompositesScaleThenRotateThenTranslate) {
  KS_VECTOR3 scale = {2.0f, 0.5f, -3.0f}, angles = {0.3f, 1.2f, -0.8f}, move = {10.0f, -20.0f, 5.0f};
  D3 p = {1.0, -1.0, 0.25};
  D3 scaled = {p.x * 2.0, p.y * 0.5, p.z * -3.0};
  D3 rotated = RotY(RotZ(RotX(scaled, 0.3), -0.8), 1.2);
  D3 moved = {rotated.x + 10.0, rotated.y - 20.0, rotated.z + 5.0};
  D3 rotatedOnly = RotY(RotZ(RotX(p, 0.3), -0.8), 1.2);
  D3 rotatedMoved = {rotatedOnly.x + 10.0, rotatedOnly.y - 20.0, rotatedOnly.z + 5.0};
  KS_VECTOR4AL scale4 = {2.0f, 0.5f, -3.0f, 1.0f}, move4 = {10.0f, -20.0f, 5.0f, 1.0f};

  KS_MATRIX44 m44;
  Matrix34 m34;
  MakeSrtMatrix44(&m44, scale, angles, move);
  MakeSrtMatrix34(&m34, scale, angles, move);
  ExpectNear(Apply44(m44, p), moved, 1e-5);
  ExpectNear(Apply34(m34, p), moved, 1e-5);
  ExpectTransposed(m44, m34, 1e-6f);
  MakeSrtMatrix44(&m44, scale4, angles, move4);
  MakeSrtMatrix34(&m34, 2.0f, 0.5f, -3.0f, 0.3f, 1.2f, -0.8f, 10.0f, -20.0f, 5.0f);
  ExpectNear(Apply44(m44, p), moved, 1e-5);
  ExpectTransposed(m44, m34, 1e-6f);

  MakeScaleRotationMatrix44(&m44, scale, angles);
  MakeScaleRotationMatrix34(&m34, scale4, angles);
  ExpectNear(Apply44(m44, p), rotated, 1e-5);
  ExpectTransposed(m44, m34, 1e-6f);
  MakeScaleRotationMatrix44(&m44, 2.0f, 0.5f, -3.0f, 0.3f, 1.2f, -0.8f);
  ExpectNear(Apply44(m44, p), rotated, 1e-5);

  MakeRotationTranslationMatrix44(&m44, angles, move4);
  MakeRotationTranslationMatrix34(&m34, angles, move);
  ExpectNear(Apply44(m44, p), rotatedMoved, 1e-5);
  ExpectNear(Apply34(m34, p), rotatedMoved, 1e-5);
  ExpectTransposed(m44, m34, 1e-6f);
  MakeRotationTranslationMatrix34(&m34, 0.3f, 1.2f, -0.8f, 10.0f, -20.0f, 5.0f);
  ExpectNear(Apply34(m34, p), rotatedMoved, 1e-5);
}

TEST(KSMatrixBuilders, ThreeByFourFormsAreTransposesOverManyAngles) {
  mathtest::Random random(8);
  for (int i = 0; i < 500; ++i) {
    KS_VECTOR3 s = {random.Uniform(-3, 3), random.Uniform(-3, 3), random.Uniform(-3, 3)};
    KS_VECTOR3 r = {random.Uniform(-20, 20), random.Uniform(-20, 20), random.Uniform(-20, 20)};
    KS_VECTOR3 t = {random.Uniform(-99, 99), random.Uniform(-99, 99), random.Uniform(-99, 99)};
    KS_MATRIX44 m44;
    Matrix34 m34;
    MakeSrtMatrix44(&m44, s, r, t);
    MakeSrtMatrix34(&m34, s, r, t);
    ExpectTransposed(m44, m34, 4e-6f);
  }
}

TEST(KSMatrixBuilders, ProductAppliesItsSecondArgumentLast) {
  Matrix34 a, b, out;
  MakeRotationZMatrix34(&a, 0.5f);
  MakeTranslationMatrix34(&b, 1.0f, 2.0f, 3.0f);
  D3 p = {1.0, 0.0, 0.0};
  D3 rotatedThenMoved = RotZ(p, 0.5);
  rotatedThenMoved = {rotatedThenMoved.x + 1.0, rotatedThenMoved.y + 2.0, rotatedThenMoved.z + 3.0};
  EXPECT_EQ(Matrix34Product(&out, a, b), &out);
  ExpectNear(Apply34(out, p), rotatedThenMoved, 1e-6);
  Matrix34 viaMultiply;
  EXPECT_EQ(MultiplyMatrix34(a, &viaMultiply, b), &viaMultiply);
  EXPECT_EQ(0, std::memcmp(&out, &viaMultiply, sizeof out));
  Matrix34 inPlace = a;
  Matrix34Product(&inPlace, inPlace, b);
  EXPECT_EQ(0, std::memcmp(&out, &inPlace, sizeof out));
  inPlace = b;
  Matrix34Product(&inPlace, a, inPlace);
  EXPECT_EQ(0, std::memcmp(&out, &inPlace, sizeof out));

  KS_VECTOR4AL scale = {2.0f, 3.0f, 4.0f, 9.0f};
  MakeScaleMatrix34(&out, scale);
  ExpectNear(Apply34(out, {1, 1, 1}), {2, 3, 4}, 0);
  MakeIdentityMatrix34(&out);
  ExpectNear(Apply34(out, {5, 6, 7}), {5, 6, 7}, 0);
}

TEST(KSMatrixBuilders, PlacementsRotateAboutZThenXThenYThenMove) {
  RegionImage image({4.0, 5.0, 6.0}, {0.3, -0.9, 1.4}, {});
  D3 p = {1.0, -2.0, 0.5};
  D3 turned = RotY(RotX(RotZ(p, 1.4), 0.3), -0.9);
  D3 expected = {turned.x + 4.0, turned.y + 5.0, turned.z + 6.0};
  KS_MATRIX44 m44;
  Matrix34 m34;
  EXPECT_EQ(MakePlacementMatrix44(&m44, image.Record()), &m44);
  EXPECT_EQ(MakePlacementMatrix34(&m34, image.Record()), &m34);
  ExpectNear(Apply44(m44, p), expected, 2e-6);
  ExpectNear(Apply34(m34, p), expected, 2e-6);
  ExpectTransposed(m44, m34, 1e-6f);
}

TEST(KSMatrixBuilders, RegionShapes) {
  RegionImage box({0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {2.0f, 4.0f, 6.0f});
  KS_OBB obb;
  EXPECT_EQ(GetRegionBoxObb(&obb, box.Record()), &obb);
  EXPECT_EQ(obb.extent.x, 1.0f);
  EXPECT_EQ(obb.extent.y, 3.0f);
  EXPECT_EQ(obb.extent.z, 2.0f);
  EXPECT_EQ(obb.extent.w, 0.0f);
  EXPECT_EQ(obb.transform.r[3].x, 0.0f);
  EXPECT_EQ(obb.transform.r[3].y, 3.0f);
  EXPECT_EQ(obb.transform.r[3].z, 0.0f);
  EXPECT_EQ(obb.transform.r[3].w, 1.0f);

  // A turned box still stands on its position: the lift follows the turn.
  RegionImage tilted({1.0, 2.0, 3.0}, {kPi / 2, 0.0, 0.0}, {2.0f, 4.0f, 6.0f});
  GetRegionBoxObb(&obb, tilted.Record());
  EXPECT_NEAR(obb.transform.r[3].x, 1.0f, 1e-6);
  EXPECT_NEAR(obb.transform.r[3].y, 2.0f, 1e-5);
  EXPECT_NEAR(obb.transform.r[3].z, 6.0f, 1e-5);

  RegionImage rect({1.0, 2.0, 3.0}, {0.0, 0.5, 0.0}, {8.0f, 10.0f});
  GetRegionRectangleObb(&obb, rect.Record());
  EXPECT_EQ(obb.extent.x, 4.0f);
  EXPECT_EQ(obb.extent.y, 0.0f);
  EXPECT_EQ(obb.extent.z, 5.0f);
  KS_MATRIX44 placement;
  MakePlacementMatrix44(&placement, rect.Record());
  EXPECT_EQ(0, std::memcmp(&placement, &obb.transform, sizeof placement));

  RegionImage sphere({-1.0, 7.0, 2.5}, {1.0, 2.0, 3.0}, {1.75f});
  KS_SPHERE ball;
  EXPECT_EQ(GetRegionSphere(&ball, sphere.Record()), &ball);
  EXPECT_EQ(ball.x, -1.0f);
  EXPECT_EQ(ball.y, 7.0f);
  EXPECT_EQ(ball.z, 2.5f);
  EXPECT_EQ(ball.radius, 1.75f);
  KS_VECTOR4AL position;
  EXPECT_EQ(GetRegionPosition(&position, sphere.Record()), &position);
  EXPECT_EQ(position.y, 7.0f);
  EXPECT_EQ(position.w, 0.0f);

  // An entry without shape data reads zeros rather than its own header.
  RegionImage bare({1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {});
  GetRegionSphere(&ball, bare.Record());
  EXPECT_EQ(ball.radius, 0.0f);
}

} // namespace

} // namespace matrix_builders_test
