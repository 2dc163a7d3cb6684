#include "engine/math/KSMatrix44.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/engine/math/MathTestUtil.h"

using namespace KSMT;

namespace {

float At(const KS_MATRIX44& m, int row, int column) { return (&m.r[row].x)[column]; }

KS_MATRIX44 RandomMatrix(mathtest::Random& random) {
  KS_MATRIX44 m;
  for (int i = 0; i < 4; ++i)
    m.r[i] = {random.Uniform(-2, 2), random.Uniform(-2, 2), random.Uniform(-2, 2), random.Uniform(-2, 2)};
  return m;
}

// Determinant in double by elimination with partial pivoting.
double Determinant(const KS_MATRIX44& m) {
  double a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      a[i][j] = At(m, i, j);
  double det = 1.0;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (pivot != c) {
      for (int j = 0; j < 4; ++j)
        std::swap(a[c][j], a[pivot][j]);
      det = -det;
    }
    det *= a[c][c];
    if (a[c][c] == 0.0) return 0.0;
    for (int r = c + 1; r < 4; ++r) {
      double f = a[r][c] / a[c][c];
      for (int j = c; j < 4; ++j)
        a[r][j] -= f * a[c][j];
    }
  }
  return det;
}

TEST(KSMatrix44, ProductIsRowVectorComposition) {
  mathtest::Random random(3);
  KS_MATRIX44 a = RandomMatrix(random), b = RandomMatrix(random);
  KS_MATRIX44 ab;
  ASSERT_EQ(MatrixMultiply44Out(a, &ab, b), &ab);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += static_cast<double>(At(a, i, k)) * At(b, k, j);
      EXPECT_NEAR(At(ab, i, j), sum, 1e-5);
    }
  // p (a b) = (p a) b: a applies first.
  KS_VECTOR4AL p = {0.5f, -1.0f, 2.0f, 1.0f};
  KS_VECTOR4AL viaProduct = VectorTransform44(p, ab);
  KS_VECTOR4AL stepwise = VectorTransform44(VectorTransform44(p, a), b);
  EXPECT_NEAR(viaProduct.x, stepwise.x, 1e-5);
  EXPECT_NEAR(viaProduct.w, stepwise.w, 1e-5);
  // The output may be either input.
  KS_MATRIX44 inPlace = a;
  MatrixMultiply44Out(inPlace, &inPlace, b);
  EXPECT_EQ(0, std::memcmp(&inPlace, &ab, sizeof ab));
  inPlace = b;
  MatrixMultiply44Out(a, &inPlace, inPlace);
  EXPECT_EQ(0, std::memcmp(&inPlace, &ab, sizeof ab));
}

TEST(KSMatrix44, InverseOfRandomMatrices) {
  mathtest::Random random(4);
  int checked = 0;
  for (int n = 0; n < 2000; ++n) {
    KS_MATRIX44 m = RandomMatrix(random);
    double exact = Determinant(m);
    if (std::fabs(exact) < 0.05) continue; // keep the conditioning sane
    ++checked;
    KS_MATRIX44 inverse, product;
    float det = 0.0f;
    ASSERT_EQ(MatrixInverse44(&inverse, &det, m), &inverse);
    EXPECT_NEAR(det, exact, 1e-4 * (1.0 + std::fabs(exact)));
    MatrixMultiply44Out(m, &product, inverse);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        ASSERT_NEAR(At(product, i, j), i == j ? 1.0f : 0.0f, 2e-4) << n;
  }
  EXPECT_GT(checked, 1000);
}

TEST(KSMatrix44, SingularAndNonFiniteInverses) {
  KS_MATRIX44 singular = {{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 1, 1}}};
  KS_MATRIX44 inverse;
  float det = 1.0f;
  MatrixInverse44(&inverse, &det, singular);
  EXPECT_EQ(det, 0.0f);
  EXPECT_FALSE(std::isfinite(inverse.r[0].x));
  KS_MATRIX44 nan = {{{NAN, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  MatrixInverse44(&inverse, nullptr, nan);
  EXPECT_TRUE(std::isnan(inverse.r[1].y));
}

TEST(KSMatrix44, RigidInverseUndoesRotationAndTranslation) {
  // Rotation by 30 degrees about z, then translation.
  float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  KS_MATRIX44 m = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {3, -2, 5, 1}}};
  KS_MATRIX44 rigid, general, product;
  MatrixRigidInverse44(&rigid, m);
  MatrixInverse44(&general, nullptr, m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(At(rigid, i, j), At(general, i, j), 1e-6) << i << j;
  EXPECT_EQ(rigid.r[0].w, 0.0f);
  EXPECT_EQ(rigid.r[3].w, 1.0f);
  MatrixMultiply44Out(m, &product, rigid);
  KS_VECTOR4AL p = VectorTransform44({1, 2, 3, 1}, product);
  EXPECT_NEAR(p.x, 1.0f, 1e-6);
  EXPECT_NEAR(p.y, 2.0f, 1e-6);
  EXPECT_NEAR(p.z, 3.0f, 1e-6);
  // In place too.
  MatrixRigidInverse44(&m, m);
  EXPECT_EQ(0, std::memcmp(&m, &rigid, sizeof m));
}

TEST(KSMatrix44, TransposeIdentityAndTranslation) {
  KS_MATRIX44 m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  KS_MATRIX44 t;
  MatrixTranspose44(&t, m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(At(t, i, j), At(m, j, i));
  MatrixTranspose44(&m, m);
  EXPECT_EQ(0, std::memcmp(&m, &t, sizeof m));
  KS_MATRIX44 identity;
  MatrixSetIdentity44(&identity);
  KS_VECTOR4AL moved = VectorTransform44({1, 2, 3, 1}, MakeTranslationMatrix44(10, 20, 30));
  EXPECT_EQ(moved.x, 11.0f);
  EXPECT_EQ(moved.z, 33.0f);
  EXPECT_EQ(moved.w, 1.0f);
  KS_VECTOR4AL direction = VectorTransform44({1, 2, 3, 0}, MakeTranslationMatrix44(10, 20, 30));
  EXPECT_EQ(direction.x, 1.0f);
  EXPECT_EQ(direction.w, 0.0f);
  EXPECT_EQ(VectorTransform44({7, 8, 9, 1}, identity).y, 8.0f);
}

} // namespace
