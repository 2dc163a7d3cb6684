// Worked distance cases and the degenerate inputs; the random comparison
// against a double-precision reference lives in KSIDistReferenceTest.cpp.
#include "engine/math/KSIDist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/math/MathTestUtil.h"

using namespace KSMT;
using mathtest::Dir;
using mathtest::Point;

namespace {

struct WorkedCase {
  std::string name;
  // Runs the member; writes the result and then its parameters.
  std::function<void(std::vector<float>&)> run;
  std::vector<float> expected; // result first, then the parameters in output order
};

float Run1(float value, std::vector<float>& out, std::initializer_list<float> params) {
  out.push_back(value);
  out.insert(out.end(), params);
  return value;
}

std::vector<WorkedCase> Cases() {
  std::vector<WorkedCase> cases;
  const KS_TRIANGLE unitTriangle = {Point(0, 0, 0), Dir(1, 0, 0), Dir(0, 1, 0)};
  const KS_RECTANGLE rectangle = {Dir(2, 0, 0), Dir(0, 3, 0), Point(0, 0, 0)};
  cases.push_back(
      {"point-segment",
       [](std::vector<float>& out) {
         float t;
         Run1(KSIDist::GetDistanceSq(Point(1, 2, 3), KS_SEGMENT{Point(0, 0, 0), Dir(2, 0, 0)}, &t), out, {});
         out.push_back(t);
       },
       {13, 0.5f}});
  cases.push_back({"point-triangle hypotenuse",
                   [=](std::vector<float>& out) {
                     float s, u;
                     out.push_back(KSIDist::GetDistanceSq(Point(2, 2, 1), unitTriangle, &s, &u));
                     out.insert(out.end(), {s, u});
                   },
                   {5.5f, 0.5f, 0.5f}});
  cases.push_back({"point-triangle beyond the far side, off edge1",
                   [](std::vector<float>& out) {
                     KS_TRIANGLE t = {Point(0, 0, 0), Dir(3, 0, 0), Dir(1, 1, 0)};
                     float s, u;
                     out.push_back(KSIDist::GetDistanceSq(Point(2, 2.5f, 0), t, &s, &u));
                     out.insert(out.end(), {s, u});
                   },
                   {3.2f, 0.1f, 0.9f}});
  cases.push_back({"point-ray behind the origin",
                   [](std::vector<float>& out) {
                     float t;
                     out.push_back(KSIDist::GetDistanceSq(Point(-3, 4, 0), KS_RAY{Point(0, 0, 0), Dir(1, 0, 0)}, &t));
                     out.push_back(t);
                   },
                   {25, 0}});
  cases.push_back({"point-line either side",
                   [](std::vector<float>& out) {
                     float t;
                     out.push_back(KSIDist::GetDistanceSq(Point(-3, 4, 0), KS_LINE{Point(0, 0, 0), Dir(2, 0, 0)}, &t));
                     out.push_back(t);
                   },
                   {16, -1.5f}});
  cases.push_back({"point-rectangle corner region",
                   [=](std::vector<float>& out) {
                     float s, u;
                     out.push_back(KSIDist::GetDistanceSq(Point(3, -1, 2), rectangle, &s, &u));
                     out.insert(out.end(), {s, u});
                   },
                   {6, 1, 0}});
  cases.push_back({"parallel segments, a01 < 0",
                   [](std::vector<float>& out) {
                     float s, t;
                     out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(0, 0, 0), Dir(1, 0, 0)},
                                                          KS_SEGMENT{Point(0, 1, 0), Dir(2, 0, 0)}, &s, &t));
                     out.insert(out.end(), {s, t});
                   },
                   {1, 0, 0}});
  cases.push_back({"parallel segments pointing apart",
                   [](std::vector<float>& out) {
                     float s, t;
                     out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(0, 0, 0), Dir(1, 0, 0)},
                                                          KS_SEGMENT{Point(3, 1, 0), Dir(-1, 0, 0)}, &s, &t));
                     out.insert(out.end(), {s, t});
                   },
                   {2, 1, 1}});
  cases.push_back({"skew segments",
                   [](std::vector<float>& out) {
                     float s, t;
                     out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(-1, 0, 0), Dir(2, 0, 0)},
                                                          KS_SEGMENT{Point(0, -1, 2), Dir(0, 4, 0)}, &s, &t));
                     out.insert(out.end(), {s, t});
                   },
                   {4, 0.5f, 0.25f}});
  cases.push_back(
      {"segment parallel to a rectangle: the start point wins",
       [=](std::vector<float>& out) {
         float t, s, u;
         out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(0.5f, 0.5f, 1), Dir(1, 0, 0)}, rectangle, &t, &s, &u));
         out.insert(out.end(), {t, s, u});
       },
       {1, 0, 0.25f, 1.0f / 6}});
  cases.push_back(
      {"segment crossing a rectangle",
       [=](std::vector<float>& out) {
         float t, s, u;
         out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(1, 1.5f, 1), Dir(0, 0, -4)}, rectangle, &t, &s, &u));
         out.insert(out.end(), {t, s, u});
       },
       {0, 0.25f, 0.5f, 0.5f}});
  cases.push_back({"segment crossing a triangle",
                   [=](std::vector<float>& out) {
                     float t, s, u;
                     out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(0.25f, 0.5f, -1), Dir(0, 0, 2)},
                                                          unitTriangle, &t, &s, &u));
                     out.insert(out.end(), {t, s, u});
                   },
                   {0, 0.5f, 0.25f, 0.5f}});
  cases.push_back({"segment short of a triangle: its end point",
                   [=](std::vector<float>& out) {
                     float t, s, u;
                     out.push_back(KSIDist::GetDistanceSq(KS_SEGMENT{Point(0.25f, 0.25f, 3), Dir(0, 0, -1)},
                                                          unitTriangle, &t, &s, &u));
                     out.insert(out.end(), {t, s, u});
                   },
                   {4, 1, 0.25f, 0.25f}});
  cases.push_back(
      {"ray towards a triangle it misses: a side",
       [=](std::vector<float>& out) {
         float t, s, u;
         out.push_back(KSIDist::GetDistanceSq(KS_RAY{Point(2, 0.5f, 1), Dir(0, 0, -1)}, unitTriangle, &t, &s, &u));
         out.insert(out.end(), {t, s, u});
       },
       {1.25f, 1, 1, 0}});
  cases.push_back(
      {"line through a rectangle",
       [=](std::vector<float>& out) {
         float t, s, u;
         out.push_back(KSIDist::GetDistanceSq(KS_LINE{Point(1, 1.5f, 5), Dir(0, 0, 2)}, rectangle, &t, &s, &u));
         out.insert(out.end(), {t, s, u});
       },
       {0, -2.5f, 0.5f, 0.5f}});
  cases.push_back({"rectangles nearest at their corners",
                   [=](std::vector<float>& out) {
                     KS_RECTANGLE above = {Dir(1, 0, 0), Dir(0, 1, 0), Point(4, 4, 1)};
                     float s0, u0, s1, u1;
                     out.push_back(KSIDist::GetDistanceSq(rectangle, above, &s0, &u0, &s1, &u1));
                     out.insert(out.end(), {s0, u0, s1, u1});
                   },
                   {6, 1, 1, 0, 0}});
  cases.push_back({"crossing triangles",
                   [=](std::vector<float>& out) {
                     KS_TRIANGLE upright = {Point(0.25f, 0.25f, -1), Dir(0, 0, 2), Dir(0.5f, 0, 0)};
                     float s0, u0, s1, u1;
                     out.push_back(KSIDist::GetDistanceSq(unitTriangle, upright, &s0, &u0, &s1, &u1));
                     out.insert(out.end(), {s0, u0, s1, u1});
                   },
                   {0, 0.25f, 0.25f, 0.5f, 0}});
  cases.push_back(
      {"segment against a plane, both ends equally far",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_SEGMENT{Point(1, 2, 3), Dir(4, 0, 0)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z, p.w});
       },
       {2, 0, 1, 2, 1, 1}});
  cases.push_back({"segment against a plane, the end is nearer",
                   [](std::vector<float>& out) {
                     float t;
                     KS_VECTOR4AL p;
                     out.push_back(KSIDist::GetDistance(KS_SEGMENT{Point(1, 2, 3), Dir(4, 0, -1.5f)},
                                                        KS_PLANE{0, 0, 1, -1}, &t, &p));
                     out.insert(out.end(), {t, p.x, p.y, p.z, p.w});
                   },
                   {0.5f, 1, 5, 2, 1, 1}});
  cases.push_back(
      {"segment crossing a plane",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_SEGMENT{Point(1, 2, 3), Dir(0, 0, -4)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z, p.w});
       },
       {0, 0.5f, 1, 2, 1, 1}});
  cases.push_back(
      {"ray pointing away from a plane",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_RAY{Point(1, 2, 3), Dir(0, 1, 1)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z});
       },
       {2, 0, 1, 2, 1}});
  cases.push_back(
      {"ray pointing towards a plane",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_RAY{Point(1, 2, 3), Dir(0, 1, -1)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z});
       },
       {0, 2, 1, 4, 1}});
  cases.push_back(
      {"ray parallel to a plane",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_RAY{Point(1, 2, -3), Dir(5, 1, 0)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z});
       },
       {4, 0, 1, 2, 1}});
  cases.push_back(
      {"line parallel to a plane",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_LINE{Point(1, 2, 4), Dir(5, 1, 0)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z});
       },
       {3, 0, 1, 2, 1}});
  cases.push_back(
      {"line crossing a plane",
       [](std::vector<float>& out) {
         float t;
         KS_VECTOR4AL p;
         out.push_back(KSIDist::GetDistance(KS_LINE{Point(1, 2, 4), Dir(0, 0, 1)}, KS_PLANE{0, 0, 1, -1}, &t, &p));
         out.insert(out.end(), {t, p.x, p.y, p.z});
       },
       {0, -3, 1, 2, 1}});
  cases.push_back({"rectangle above a plane: its nearest side",
                   [=](std::vector<float>& out) {
                     KS_RECTANGLE tilted = {Dir(2, 0, 0), Dir(0, 3, 3), Point(0, 0, 1)};
                     float s, u;
                     KS_VECTOR4AL p;
                     out.push_back(KSIDist::GetDistance(tilted, KS_PLANE{0, 0, 1, 0}, &s, &u, &p));
                     out.insert(out.end(), {s, u, p.x, p.y, p.z});
                   },
                   {1, 0, 0, 0, 0, 0}});
  cases.push_back({"triangle cut by a plane",
                   [=](std::vector<float>& out) {
                     float s, u;
                     KS_VECTOR4AL p;
                     out.push_back(KSIDist::GetDistance(KS_PLANE{1, 0, 0, -0.5f}, unitTriangle, &p, &s, &u));
                     out.insert(out.end(), {s, u, p.x, p.y, p.z});
                   },
                   {0, 0.5f, 0, 0.5f, 0, 0}});
  cases.push_back({"triangle behind a plane: its nearest vertex",
                   [=](std::vector<float>& out) {
                     float s, u;
                     KS_VECTOR4AL p;
                     out.push_back(KSIDist::GetDistance(KS_PLANE{-0.6f, -0.8f, 0, -1}, unitTriangle, &p, &s, &u));
                     out.insert(out.end(), {s, u});
                   },
                   {1, 0, 0}});
  return cases;
}

TEST(KSIDist, WorkedCases) {
  for (const WorkedCase& c : Cases()) {
    std::vector<float> got;
    c.run(got);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.expected[i], 2e-6f) << c.name << " [" << i << "]";
  }
}

TEST(KSIDist, OutputsAreOptional) {
  KS_SEGMENT a = {Point(0, 0, 0), Dir(1, 2, 3)}, b = {Point(4, 0, 0), Dir(0, 1, 0)};
  KS_TRIANGLE t = {Point(0, 0, 5), Dir(1, 0, 0), Dir(0, 1, 0)};
  KS_RECTANGLE r = {Dir(1, 0, 0), Dir(0, 1, 0), Point(0, 0, -5)};
  float full = KSIDist::GetDistanceSq(a, t, nullptr, nullptr, nullptr);
  float t0, s0, u0;
  EXPECT_EQ(full, KSIDist::GetDistanceSq(a, t, &t0, &s0, &u0));
  EXPECT_EQ(KSIDist::GetDistanceSq(a, b), KSIDist::GetDistanceSq(a, b, &s0, &t0));
  EXPECT_EQ(KSIDist::GetDistanceSq(r, t), KSIDist::GetDistanceSq(r, t, &s0, &u0, &t0, &t0));
  EXPECT_EQ(KSIDist::GetDistance(a, KS_PLANE{0, 0, 1, 0}), 0.0f);
  EXPECT_EQ(KSIDist::GetDistance(r, KS_PLANE{0, 0, 1, 0}), 5.0f);
  EXPECT_EQ(KSIDist::GetDistance(KS_PLANE{0, 0, 1, 0}, t), 5.0f);
}

// Parallelism is decided on the exact determinant of the single-precision
// directions, and crossings on the face's plane, so neither the size of the
// shapes nor a tiny angle changes the answer.
TEST(KSIDist, SmallShapesAndNearlyParallelDirectionsStayAccurate) {
  float s, t, u;
  // Centimetre segments: |D0|^2 |D1|^2 is far below FLT_EPSILON.
  float d = KSIDist::GetDistanceSq(KS_SEGMENT{Point(0, 0, 0), Dir(0.01f, 0, 0)},
                                   KS_SEGMENT{Point(0.005f, -0.005f, 0.001f), Dir(0, 0.01f, 0)}, &s, &t);
  EXPECT_NEAR(d, 1e-6f, 1e-11f);
  EXPECT_NEAR(s, 0.5f, 1e-6f);
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  // A centimetre segment through a centimetre triangle.
  d = KSIDist::GetDistanceSq(KS_SEGMENT{Point(0.0025f, 0.0025f, -0.005f), Dir(0, 0, 0.01f)},
                             KS_TRIANGLE{Point(0, 0, 0), Dir(0.01f, 0, 0), Dir(0, 0.01f, 0)}, &t, &s, &u);
  EXPECT_EQ(d, 0.0f);
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  EXPECT_NEAR(s, 0.25f, 1e-6f);
  EXPECT_NEAR(u, 0.25f, 1e-6f);
  // Lines at an angle of 1e-4 meet 10^4 units away.
  d = KSIDist::GetDistanceSq(KS_LINE{Point(0, 0, 0), Dir(1, 0, 0)}, KS_LINE{Point(0, 1, 0), Dir(1, -1e-4f, 0)}, &s, &t);
  EXPECT_LT(d, 1e-6f);
  EXPECT_NEAR(s, 1e4f, 1.0f);
  EXPECT_NEAR(t, 1e4f, 1.0f);
  // Exactly parallel lines still take the parallel rule.
  d = KSIDist::GetDistanceSq(KS_LINE{Point(0, 0, 0), Dir(1, 0, 0)}, KS_LINE{Point(5, 1, 0), Dir(-2, 0, 0)}, &s, &t);
  EXPECT_EQ(d, 1.0f);
  EXPECT_EQ(s, 5.0f);
  EXPECT_EQ(t, 0.0f);
}

TEST(KSIDist, DegenerateInputsGiveIeeeResults) {
  const float nan = NAN;
  // A zero-length segment is its origin: no division happens.
  float t = -1;
  EXPECT_EQ(KSIDist::GetDistanceSq(Point(3, 4, 0), KS_SEGMENT{Point(0, 0, 0), Dir(0, 0, 0)}, &t), 25.0f);
  EXPECT_EQ(t, 0.0f);
  // A zero-length line divides zero by zero.
  EXPECT_TRUE(std::isnan(KSIDist::GetDistanceSq(Point(3, 4, 0), KS_LINE{Point(0, 0, 0), Dir(0, 0, 0)}, &t)));
  EXPECT_TRUE(std::isnan(t));
  // A zero-length ray in front of nothing reports its origin, t = 0.
  EXPECT_EQ(KSIDist::GetDistanceSq(Point(3, 4, 0), KS_RAY{Point(0, 0, 0), Dir(0, 0, 0)}, &t), 25.0f);
  // Zero edges: the parameters may be NaN, the calls return.
  KS_SEGMENT point = {Point(1, 1, 1), Dir(0, 0, 0)};
  KS_TRIANGLE flat = {Point(0, 0, 0), Dir(0, 0, 0), Dir(0, 0, 0)};
  KS_RECTANGLE empty = {Dir(0, 0, 0), Dir(0, 0, 0), Point(0, 0, 0)};
  float s, u;
  (void)KSIDist::GetDistanceSq(point, flat, &t, &s, &u);
  (void)KSIDist::GetDistanceSq(flat, flat, &s, &u, &s, &u);
  (void)KSIDist::GetDistanceSq(empty, flat, &s, &u, &s, &u);
  (void)KSIDist::GetDistanceSq(point, point, &s, &t);
  (void)KSIDist::GetDistanceSq(KS_LINE{Point(0, 0, 0), Dir(0, 0, 0)}, empty, &t, &s, &u);
  // A segment lying in the plane is at distance 0 and reports its start.
  KS_VECTOR4AL p;
  EXPECT_EQ(KSIDist::GetDistance(KS_SEGMENT{Point(1, 2, 0), Dir(3, 0, 0)}, KS_PLANE{0, 0, 1, 0}, &t, &p), 0.0f);
  EXPECT_EQ(t, 0.0f);
  EXPECT_TRUE(p.x == 1 && p.y == 2 && p.z == 0);
  // NaN coordinates propagate.
  EXPECT_TRUE(std::isnan(KSIDist::GetDistanceSq(Point(nan, 0, 0), KS_SEGMENT{Point(0, 0, 0), Dir(1, 0, 0)})));
  EXPECT_TRUE(std::isnan(KSIDist::GetDistanceSq(KS_SEGMENT{Point(nan, 0, 0), Dir(1, 0, 0)},
                                                KS_TRIANGLE{Point(0, 0, 0), Dir(1, 0, 0), Dir(0, 1, 0)})));
  EXPECT_TRUE(std::isnan(KSIDist::GetDistanceSq(KS_TRIANGLE{Point(0, 0, 0), Dir(nan, 0, 0), Dir(0, 1, 0)},
                                                KS_TRIANGLE{Point(0, 0, 1), Dir(1, 0, 0), Dir(0, 1, 0)})));
  EXPECT_TRUE(std::isnan(KSIDist::GetDistance(KS_LINE{Point(0, 0, nan), Dir(1, 0, 0)}, KS_PLANE{0, 0, 1, 0})));
}

} // namespace
