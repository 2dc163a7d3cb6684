#include "engine/math/KSGaussPointsFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/engine/math/MathTestUtil.h"

using namespace KSMT;
using mathtest::Bits;

namespace {

// Eigenvalues of a symmetric 3x3 matrix in double by cyclic Jacobi rotations.
void JacobiEigenvalues(double a[3][3], double out[3]) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    for (int p = 0; p < 3; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (std::fabs(a[p][q]) < 1e-300) continue;
        double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
      }
  }
  for (int i = 0; i < 3; ++i)
    out[i] = a[i][i];
  std::sort(out, out + 3);
}

struct Cloud {
  std::vector<KS_VECTOR4AL> points;
  double covariance[3][3] = {};
  double mean[4] = {};
};

// An elongated cloud in a turned frame, with its covariance in double.
Cloud MakeCloud(mathtest::Random& random, int count) {
  Cloud cloud;
  double sx = random.UniformD(0.5, 6), sy = random.UniformD(0.2, 3), sz = random.UniformD(0.01, 1);
  double a = random.UniformD(0, 6.28), b = random.UniformD(0, 6.28);
  for (int i = 0; i < count; ++i) {
    double x = random.UniformD(-1, 1) * sx, y = random.UniformD(-1, 1) * sy, z = random.UniformD(-1, 1) * sz;
    double x1 = x * std::cos(a) - y * std::sin(a), y1 = x * std::sin(a) + y * std::cos(a);
    double y2 = y1 * std::cos(b) - z * std::sin(b), z2 = y1 * std::sin(b) + z * std::cos(b);
    cloud.points.push_back({static_cast<float>(x1 + 3), static_cast<float>(y2 - 2), static_cast<float>(z2 + 1),
                            static_cast<float>(random.UniformD(0, 2))});
  }
  for (const KS_VECTOR4AL& p : cloud.points)
    for (int k = 0; k < 4; ++k)
      cloud.mean[k] += (&p.x)[k] / count;
  for (const KS_VECTOR4AL& p : cloud.points)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        cloud.covariance[i][j] += ((&p.x)[i] - cloud.mean[i]) * ((&p.x)[j] - cloud.mean[j]) / count;
  return cloud;
}

TEST(KSGaussPointsFit, RecoversCovarianceOfTurnedClouds) {
  mathtest::Random random(31);
  for (int n = 0; n < 200; ++n) {
    Cloud cloud = MakeCloud(random, 40);
    double expected[3];
    double copy[3][3];
    std::memcpy(copy, cloud.covariance, sizeof copy);
    JacobiEigenvalues(copy, expected);

    KS_VECTOR4AL centre, axes[3], variances;
    KSGaussPointsFit(cloud.points.data(), static_cast<unsigned int>(cloud.points.size()), centre, axes, variances);
    double scale = expected[2];
    const float* v = &variances.x;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(v[k], expected[k], 1e-4 * scale) << n << " " << k;
    EXPECT_LE(v[0], v[1]);
    EXPECT_LE(v[1], v[2]);
    EXPECT_EQ(variances.w, 1.0f);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR((&centre.x)[k], cloud.mean[k], 1e-5);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(axes[k].w, 0.0f);
      const float* a = &axes[k].x;
      // Unit length, mutually perpendicular, and a^T C a is the variance.
      double quad = 0.0, length = 0.0;
      for (int i = 0; i < 3; ++i) {
        length += static_cast<double>(a[i]) * a[i];
        for (int j = 0; j < 3; ++j)
          quad += a[i] * cloud.covariance[i][j] * a[j];
      }
      EXPECT_NEAR(length, 1.0, 1e-5);
      EXPECT_NEAR(quad, expected[k], 1e-4 * scale);
      for (int j = k + 1; j < 3; ++j)
        EXPECT_NEAR(axes[k].x * axes[j].x + axes[k].y * axes[j].y + axes[k].z * axes[j].z, 0.0, 1e-5);
    }

    // The three 3D point types give the same x, y and z.
    std::vector<KS_VECTOR3> packed;
    std::vector<KS_VECTOR3AL> aligned;
    for (const KS_VECTOR4AL& p : cloud.points) {
      packed.push_back({p.x, p.y, p.z});
      aligned.push_back({p.x, p.y, p.z});
    }
    KS_VECTOR3 pc, pa[3], pv;
    KS_VECTOR3AL ac, aa[3], av;
    KSGaussPointsFit(packed.data(), static_cast<unsigned int>(packed.size()), pc, pa, pv);
    KSGaussPointsFit(aligned.data(), static_cast<unsigned int>(aligned.size()), ac, aa, av);
    EXPECT_EQ(Bits(pv.z), Bits(variances.z));
    EXPECT_EQ(Bits(av.x), Bits(variances.x));
    EXPECT_EQ(Bits(pa[1].y), Bits(axes[1].y));
    EXPECT_EQ(Bits(aa[2].z), Bits(axes[2].z));
    EXPECT_EQ(Bits(ac.y), Bits(centre.y));
  }
}

TEST(KSGaussPointsFit, PointsAlongOneAxis) {
  const KS_VECTOR3 points[2] = {{-1, 0, 0}, {1, 0, 0}};
  KS_VECTOR3 centre, axes[3], variances;
  KSGaussPointsFit(points, 2, centre, axes, variances);
  EXPECT_EQ(variances.x, 0.0f);
  EXPECT_EQ(variances.y, 0.0f);
  EXPECT_EQ(variances.z, 1.0f);
  EXPECT_EQ(std::fabs(axes[2].x), 1.0f);
  EXPECT_EQ(centre.x, 0.0f);
}

TEST(KSGaussPointsFit, SinglePointKeepsTheExchangedIdentity) {
  const KS_VECTOR4AL point = {4, 5, 6, 1};
  KS_VECTOR4AL centre, axes[3], variances;
  KSGaussPointsFit(&point, 1, centre, axes, variances);
  EXPECT_TRUE(centre.x == 4 && centre.y == 5 && centre.z == 6 && centre.w == 1);
  EXPECT_TRUE(variances.x == 0 && variances.y == 0 && variances.z == 0);
  EXPECT_TRUE(axes[0].x == 0 && axes[0].y == 0 && axes[0].z == 1);
  EXPECT_TRUE(axes[1].x == 0 && axes[1].y == 1 && axes[1].z == 0);
  EXPECT_TRUE(axes[2].x == 1 && axes[2].y == 0 && axes[2].z == 0);
}

TEST(KSGaussPointsFit, PlaneFits) {
  // An ellipse of points: variances 4.5 and 0.5 along the turned axes.
  std::vector<KS_VECTOR2> points;
  const double angle = 0.4;
  for (int i = 0; i < 360; ++i) {
    double t = i * 3.14159265358979 / 180.0;
    double x = 3 * std::cos(t), y = std::sin(t);
    points.push_back({static_cast<float>(x * std::cos(angle) - y * std::sin(angle) + 1),
                      static_cast<float>(x * std::sin(angle) + y * std::cos(angle))});
  }
  KS_VECTOR2 centre, axes[2], variances;
  KSGaussPointsFit(points.data(), static_cast<unsigned int>(points.size()), centre, axes, variances);
  EXPECT_NEAR(variances.x, 0.5f, 1e-4);
  EXPECT_NEAR(variances.y, 4.5f, 1e-4);
  EXPECT_NEAR(centre.x, 1.0f, 1e-5);
  EXPECT_NEAR(std::fabs(axes[1].x), std::cos(angle), 1e-5);
  EXPECT_NEAR(std::fabs(axes[1].y), std::sin(angle), 1e-5);
  EXPECT_NEAR(axes[0].x * axes[1].x + axes[0].y * axes[1].y, 0.0, 1e-6);
}

TEST(KSGaussPointsFit, FlaggedFitsCountOnlyFlagsOfOne) {
  mathtest::Random random(32);
  Cloud cloud = MakeCloud(random, 30);
  std::vector<unsigned char> flagBytes(cloud.points.size());
  std::vector<KS_VECTOR4AL> chosen;
  for (size_t i = 0; i < flagBytes.size(); ++i) {
    flagBytes[i] = static_cast<unsigned char>(i % 3); // 0, 1, 2, ...: only 1 counts
    if (flagBytes[i] == 1) chosen.push_back(cloud.points[i]);
  }
  bool flags[30];
  std::memcpy(flags, flagBytes.data(), sizeof flags);
  KS_VECTOR4AL centre, axes[3], variances;
  KS_VECTOR4AL plainCentre, plainAxes[3], plainVariances;
  KSGaussPointsFit(cloud.points.data(), flags, 30, centre, axes, variances);
  KSGaussPointsFit(chosen.data(), static_cast<unsigned int>(chosen.size()), plainCentre, plainAxes, plainVariances);
  EXPECT_EQ(0, std::memcmp(&centre, &plainCentre, sizeof centre));
  EXPECT_EQ(0, std::memcmp(&variances, &plainVariances, sizeof variances));
  EXPECT_EQ(0, std::memcmp(axes, plainAxes, sizeof axes));
}

TEST(KSGaussPointsFit, EmptySetsWriteNothing) {
  const KS_VECTOR3 points[2] = {{1, 2, 3}, {4, 5, 6}};
  const bool none[2] = {false, false};
  KS_VECTOR3 centre = {7, 7, 7}, axes[3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, variances = {7, 7, 7};
  KSGaussPointsFit(points, none, 2, centre, axes, variances);
  KSGaussPointsFit(points, 0, centre, axes, variances);
  KSGaussPointsFit(static_cast<const KS_VECTOR3*>(nullptr), 0, centre, axes, variances);
  EXPECT_TRUE(centre.x == 7 && axes[2].z == 7 && variances.y == 7);
  KS_VECTOR2 c2 = {7, 7}, a2[2] = {{7, 7}, {7, 7}}, v2 = {7, 7};
  KSGaussPointsFit(static_cast<const KS_VECTOR2*>(nullptr), 0, c2, a2, v2);
  EXPECT_TRUE(c2.x == 7 && a2[1].y == 7 && v2.x == 7);
}

TEST(KSGaussPointsFit, NonFinitePointsEndWithoutHanging) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const KS_VECTOR3 points[3] = {{1, 2, 3}, {nan, 0, 0}, {0, 1, 0}};
  KS_VECTOR3 centre, axes[3], variances;
  KSGaussPointsFit(points, 3, centre, axes, variances);
  EXPECT_TRUE(std::isnan(centre.x));
  EXPECT_TRUE(std::isnan(variances.x) || std::isnan(variances.y) || std::isnan(variances.z));
  const KS_VECTOR3 infinite[2] = {{1e30f, 0, 0}, {-1e30f, 1, 0}};
  KSGaussPointsFit(infinite, 2, centre, axes, variances);
  EXPECT_FALSE(std::isfinite(variances.z));
}

} // namespace
