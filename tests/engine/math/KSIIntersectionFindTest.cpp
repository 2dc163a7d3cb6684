// Worked cases of the contact finds: crossing parameters and their counts,
// parametric hits, push vectors and contact points, and the common segment of
// flat shapes, with the boundary conventions and degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/KSIIntersection.h"
#include "tests/engine/math/MathTestUtil.h"

namespace i_intersection_find_test {

using namespace KSMT;
using mathtest::Dir;
using mathtest::Point;

namespace {

const KS_RECTANGLE kRectangle = {Dir(2, 0, 0), Dir(0, 3, 0), Point(0, 0, 0)};
const KS_TRIANGLE kUnitTriangle = {Point(0, 0, 0), Dir(1, 0, 0), Dir(0, 1, 0)};
const KS_AABB kUnitBox = {Point(0, 0, 0), Point(1, 1, 1)};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectPoint(const KS_VECTOR4AL& p, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_NEAR(p.z, z, tolerance);
  EXPECT_EQ(p.w, 1.0f);
}

void ExpectVector(const KS_VECTOR4AL& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// ---- Planes -----------------------------------------------------------------------

TEST(KSIIntersectionFind, PlaneCrossings) {
  const KS_PLANE ground = {0, 0, 1, 0};
  float t = -1;
  KS_VECTOR4AL p;
  EXPECT_TRUE(KSIIntersection::Find(KS_SEGMENT{Point(1, 2, 3), Dir(0, 0, -4)}, ground, &t, &p));
  EXPECT_FLOAT_EQ(t, 0.75f);
  ExpectPoint(p, 1, 2, 0);
  // Touching at an end is no crossing.
  EXPECT_FALSE(KSIIntersection::Find(KS_SEGMENT{Point(1, 2, 3), Dir(0, 0, -3)}, ground, &t, &p));
  EXPECT_FALSE(KSIIntersection::Find(KS_SEGMENT{Point(1, 2, 0), Dir(0, 0, 3)}, ground, &t, &p));
  // A ray starting on the plane and heading into its negative side crosses at
  // once; heading into the positive side it does not.
  EXPECT_TRUE(KSIIntersection::Find(KS_RAY{Point(1, 2, 0), Dir(0, 1, -1)}, ground, &t, &p));
  EXPECT_EQ(t, 0.0f);
  ExpectPoint(p, 1, 2, 0);
  EXPECT_FALSE(KSIIntersection::Find(KS_RAY{Point(1, 2, 0), Dir(0, 1, 1)}, ground, &t, &p));
  EXPECT_TRUE(KSIIntersection::Find(KS_RAY{Point(1, 2, -2), Dir(0, 0, 4)}, ground, &t, &p));
  EXPECT_FLOAT_EQ(t, 0.5f);
  // Lines cross anywhere unless parallel.
  EXPECT_TRUE(KSIIntersection::Find(KS_LINE{Point(1, 2, 3), Dir(1, 0, 2)}, ground, &t, &p));
  EXPECT_FLOAT_EQ(t, -1.5f);
  ExpectPoint(p, -0.5f, 2, 0);
  EXPECT_FALSE(KSIIntersection::Find(KS_LINE{Point(1, 2, 3), Dir(1, 1, 0)}, ground, &t, &p));
}

// ---- Surface crossings ----------------------------------------------------------------

struct CrossingCase {
  const char* name;
  bool found;
  unsigned int count;
  float t0, t1;
};

void ExpectCrossings(const CrossingCase& c, bool found, unsigned int count, const float* t) {
  EXPECT_EQ(found, c.found) << c.name;
  EXPECT_EQ(count, c.count) << c.name;
  if (found && count > 0) {
    EXPECT_NEAR(t[0], c.t0, 1e-6f) << c.name;
  }
  if (found && count > 1) {
    EXPECT_NEAR(t[1], c.t1, 1e-6f) << c.name;
  }
}

TEST(KSIIntersectionFind, SphereCrossings) {
  const KS_SPHERE sphere = {0, 0, 0, 1};
  struct Row {
    CrossingCase expected;
    int kind; // 0 segment, 1 ray, 2 line
    KS_VECTOR4AL origin, direction;
  };
  const Row rows[] = {
      {{"segment through", true, 2, 0.25f, 0.75f}, 0, Point(-2, 0, 0), Dir(4, 0, 0)},
      {{"segment entering", true, 1, 0.5f, 0}, 0, Point(-2, 0, 0), Dir(2, 0, 0)},
      {{"segment leaving", true, 1, 0.5f, 0}, 0, Point(0, 0, 0), Dir(2, 0, 0)},
      {{"segment inside", false, 0, 0, 0}, 0, Point(-0.5f, 0, 0), Dir(1, 0, 0)},
      {{"segment short of it", false, 0, 0, 0}, 0, Point(-4, 0, 0), Dir(2, 0, 0)},
      {{"segment tangent at its middle", true, 1, 0.5f, 0}, 0, Point(-1, 1, 0), Dir(2, 0, 0)},
      {{"segment missing", false, 0, 0, 0}, 0, Point(-1, 2, 0), Dir(2, 0, 0)},
      {{"ray from outside", true, 2, 1, 3}, 1, Point(-2, 0, 0), Dir(1, 0, 0)},
      {{"ray from inside: the exit", true, 1, 3, 0}, 1, Point(-0.5f, 0, 0), Dir(0.5f, 0, 0)},
      {{"ray pointing away", false, 0, 0, 0}, 1, Point(2, 0, 0), Dir(1, 0, 0)},
      {{"line either way", true, 2, -3, -1}, 2, Point(2, 0, 0), Dir(1, 0, 0)},
      {{"zero-length line", false, 0, 0, 0}, 2, Point(1, 0, 0), Dir(0, 0, 0)},
  };
  for (const Row& row : rows) {
    float t[2] = {kNaN, kNaN};
    unsigned int count = 99;
    bool found;
    if (row.kind == 0)
      found = KSIIntersection::Find(KS_SEGMENT{row.origin, row.direction}, sphere, t, &count);
    else if (row.kind == 1)
      found = KSIIntersection::Find(KS_RAY{row.origin, row.direction}, sphere, t, &count);
    else
      found = KSIIntersection::Find(KS_LINE{row.origin, row.direction}, sphere, t, &count);
    ExpectCrossings(row.expected, found, count, t);
  }
}

TEST(KSIIntersectionFind, BoxCrossings) {
  KS_OBB turned;
  turned.extent = Dir(0.5f, 0.5f, 0.5f);
  turned.transform.r[0] = Dir(0, 1, 0);
  turned.transform.r[1] = Dir(-1, 0, 0);
  turned.transform.r[2] = Dir(0, 0, 1);
  turned.transform.r[3] = Point(0.5f, 0.5f, 0.5f); // the unit box, its axes turned
  struct Row {
    CrossingCase expected;
    int kind;
    KS_VECTOR4AL origin, direction;
  };
  const Row rows[] = {
      {{"segment through", true, 2, 0.5f, 0.75f}, 0, Point(-2, 0.5f, 0.5f), Dir(4, 0, 0)},
      {{"segment entering", true, 1, 0.5f, 0}, 0, Point(-1, 0.5f, 0.5f), Dir(2, 0, 0)},
      {{"segment leaving", true, 1, 0.5f, 0}, 0, Point(0.5f, 0.5f, 0.5f), Dir(1, 0, 0)},
      {{"segment inside", true, 0, 0, 0}, 0, Point(0.25f, 0.5f, 0.5f), Dir(0.5f, 0, 0)},
      {{"segment beside", false, 7, 0, 0}, 0, Point(-2, 1.5f, 0.5f), Dir(4, 0, 0)},
      {{"ray from inside: the exit", true, 1, 0.5f, 0}, 1, Point(0.5f, 0.5f, 0.5f), Dir(1, 0, 0)},
      {{"ray from outside", true, 2, 1, 2}, 1, Point(-1, 0.5f, 0.5f), Dir(1, 0, 0)},
      {{"ray away", false, 7, 0, 0}, 1, Point(2, 0.5f, 0.5f), Dir(1, 0, 0)},
      {{"line", true, 2, -2, -1}, 2, Point(2, 0.5f, 0.5f), Dir(1, 0, 0)},
  };
  for (const Row& row : rows) {
    for (int boxKind = 0; boxKind < 2; ++boxKind) {
      float t[2] = {kNaN, kNaN};
      unsigned int count = 7; // the box finds leave it alone on a miss
      bool found;
      if (boxKind == 0) {
        if (row.kind == 0)
          found = KSIIntersection::Find(KS_SEGMENT{row.origin, row.direction}, kUnitBox, t, &count);
        else if (row.kind == 1)
          found = KSIIntersection::Find(KS_RAY{row.origin, row.direction}, kUnitBox, t, &count);
        else
          found = KSIIntersection::Find(KS_LINE{row.origin, row.direction}, kUnitBox, t, &count);
      } else {
        if (row.kind == 0)
          found = KSIIntersection::Find(KS_SEGMENT{row.origin, row.direction}, turned, t, &count);
        else if (row.kind == 1)
          found = KSIIntersection::Find(KS_RAY{row.origin, row.direction}, turned, t, &count);
        else
          found = KSIIntersection::Find(KS_LINE{row.origin, row.direction}, turned, t, &count);
      }
      SCOPED_TRACE(boxKind ? "oriented" : "axis-aligned");
      ExpectCrossings(row.expected, found, count, t);
    }
  }
}

TEST(KSIIntersectionFind, CapsuleCrossings) {
  // Axis from (0, 0, 0) to (4, 0, 0), radius 1: caps reach from -1 to 5.
  const KS_LSS capsule = {Point(0, 0, 0), Dir(4, 0, 0), 1};
  struct Row {
    CrossingCase expected;
    int kind;
    KS_VECTOR4AL origin, direction;
  };
  const Row rows[] = {
      {{"segment along the axis through both caps", true, 2, 0.1f, 0.7f}, 0, Point(-2, 0, 0), Dir(10, 0, 0)},
      {{"the same segment reversed", true, 2, 0.3f, 0.9f}, 0, Point(8, 0, 0), Dir(-10, 0, 0)},
      {{"segment across the wall", true, 2, 0.25f, 0.75f}, 0, Point(2, -2, 0), Dir(0, 4, 0)},
      // Entering through the cap, leaving through the wall: the wall is
      // tried first, yet the entry comes first.
      {{"segment through a cap and the wall", true, 2, 0.0585786f, 0.4f}, 0, Point(-1, -1, 0), Dir(5, 5, 0)},
      {{"parallel segment stopping before the cap", false, 0, 0, 0}, 0, Point(-3, 0, 0), Dir(1.5f, 0, 0)},
      {{"slanted segment stopping before the cap", false, 0, 0, 0}, 0, Point(-3, 0.1f, 0), Dir(1.5f, 0, 0.1f)},
      {{"parallel segment beyond the cap", false, 0, 0, 0}, 0, Point(7, 0.5f, 0), Dir(1, 0, 0)},
      {{"parallel segment inside", true, 0, 0, 0}, 0, Point(1, 0.5f, 0), Dir(1, 0, 0)},
      {{"slanted segment inside", true, 0, 0, 0}, 0, Point(1, 0.2f, 0.1f), Dir(2, 0.2f, -0.2f)},
      {{"segment missing", false, 0, 0, 0}, 0, Point(2, 2, -2), Dir(0, 0, 4)},
      {{"ray from inside through the cap", true, 1, 1, 0}, 1, Point(4, 0, 0), Dir(1, 0, 0)},
      {{"line through a cap and the wall", true, 2, 0.2928932f, 2}, 2, Point(-1, -1, 0), Dir(1, 1, 0)},
  };
  for (const Row& row : rows) {
    float t[2] = {kNaN, kNaN};
    unsigned int count = 99;
    bool found;
    if (row.kind == 0)
      found = KSIIntersection::Find(KS_SEGMENT{row.origin, row.direction}, capsule, t, &count);
    else if (row.kind == 1)
      found = KSIIntersection::Find(KS_RAY{row.origin, row.direction}, capsule, t, &count);
    else
      found = KSIIntersection::Find(KS_LINE{row.origin, row.direction}, capsule, t, &count);
    ExpectCrossings(row.expected, found, count, t);
  }
  // A capsule without length is a sphere.
  float t[2];
  unsigned int count;
  EXPECT_TRUE(KSIIntersection::Find(KS_LINE{Point(-3, 0, 0), Dir(1, 0, 0)}, KS_LSS{Point(0, 0, 0), Dir(0, 0, 0), 1}, t,
                                    &count));
  ExpectCrossings({"point capsule", true, 2, 2, 4}, true, count, t);
}

// ---- Parametric hits ---------------------------------------------------------------------

TEST(KSIIntersectionFind, ParametricHitsIncludeTheirBounds) {
  float t = kNaN, s = kNaN, u = kNaN;
  EXPECT_TRUE(KSIIntersection::Find(KS_SEGMENT{Point(0.25f, 0.5f, -1), Dir(0, 0, 2)}, kUnitTriangle, &t, &s, &u));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FLOAT_EQ(s, 0.25f);
  EXPECT_FLOAT_EQ(u, 0.5f);
  // The test excludes a segment ending on the rectangle; the find includes it.
  KS_SEGMENT ending = {Point(1, 1, 1), Dir(0, 0, -1)};
  EXPECT_FALSE(KSIIntersection::Test(ending, kRectangle));
  EXPECT_TRUE(KSIIntersection::Find(ending, kRectangle, &t, &s, &u));
  EXPECT_FLOAT_EQ(t, 1.0f);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(u, 1.0f / 3);
  // Hits on the far corner of the rectangle and on the triangle's hypotenuse.
  EXPECT_TRUE(KSIIntersection::Find(KS_RAY{Point(2, 3, 5), Dir(0, 0, -1)}, kRectangle, &t, &s, &u));
  EXPECT_FLOAT_EQ(t, 5.0f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  EXPECT_FLOAT_EQ(u, 1.0f);
  EXPECT_TRUE(KSIIntersection::Find(KS_LINE{Point(0.5f, 0.5f, 5), Dir(0, 0, 2)}, kUnitTriangle, &t, &s, &u));
  EXPECT_FLOAT_EQ(t, -2.5f);
  // Misses write nothing.
  t = s = u = kNaN;
  EXPECT_FALSE(KSIIntersection::Find(KS_SEGMENT{Point(0.6f, 0.6f, -1), Dir(0, 0, 2)}, kUnitTriangle, &t, &s, &u));
  EXPECT_FALSE(KSIIntersection::Find(KS_RAY{Point(1, 1, 1), Dir(0, 0, 1)}, kRectangle, &t, &s, &u));
  EXPECT_FALSE(KSIIntersection::Find(KS_LINE{Point(1, 1, 1), Dir(1, 0, 0)}, kRectangle, &t, &s, &u));
  EXPECT_FALSE(KSIIntersection::Find(KS_SEGMENT{Point(1, 1, 1), Dir(0, 0, 0)}, kRectangle, &t, &s, &u));
  EXPECT_TRUE(std::isnan(t) && std::isnan(s) && std::isnan(u));
}

// ---- Push vectors and contacts ---------------------------------------------------------------

TEST(KSIIntersectionFind, PushVectorsSeparateToTouching) {
  float s = kNaN, u = kNaN, t = kNaN;
  KS_VECTOR4AL push, contact, closest;

  EXPECT_TRUE(KSIIntersection::Find(kRectangle, KS_SPHERE{1, 1, 0.5f, 1}, &s, &u, &push));
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(u, 1.0f / 3);
  ExpectVector(push, 0, 0, 0.5f);
  EXPECT_FALSE(KSIIntersection::Find(kRectangle, KS_SPHERE{1, 1, 1, 1}, &s, &u, &push)); // touching only

  EXPECT_TRUE(
      KSIIntersection::Find(kRectangle, KS_LSS{Point(0.5f, 0.5f, 0.25f), Dir(1, 0, 0), 0.5f}, &s, &u, &t, &push));
  ExpectVector(push, 0, 0, 0.25f);
  EXPECT_TRUE(KSIIntersection::Find(kRectangle, KS_LSS{Point(0.5f, 0.5f, -1), Dir(0, 0, 2), 0.5f}, &s, &u, &t, &push));
  ExpectVector(push, 0, 0, 0); // crossing: no single direction
  EXPECT_FLOAT_EQ(t, 0.5f);

  const KS_PLANE ground = {0, 0, 1, 0};
  EXPECT_TRUE(KSIIntersection::Find(ground, KS_SPHERE{1, 2, 0.25f, 1}, &closest, &push));
  ExpectPoint(closest, 1, 2, 0);
  ExpectVector(push, 0, 0, 0.75f);
  EXPECT_TRUE(KSIIntersection::Find(ground, KS_SPHERE{1, 2, -0.25f, 1}, nullptr, &push));
  ExpectVector(push, 0, 0, -0.75f);
  EXPECT_FALSE(KSIIntersection::Find(ground, KS_SPHERE{1, 2, 3, 1}, &closest, &push));
  ExpectPoint(closest, 1, 2, 0); // written even on a miss

  KS_VECTOR4AL planePoint;
  EXPECT_TRUE(KSIIntersection::Find(ground, KS_LSS{Point(0, 0, 0.5f), Dir(2, 0, 1), 1}, &planePoint, &t, &push));
  EXPECT_EQ(t, 0.0f);
  ExpectPoint(planePoint, 0, 0, 0);
  ExpectVector(push, 0, 0, 0.5f);
  EXPECT_FALSE(KSIIntersection::Find(ground, KS_LSS{Point(0, 0, 1.5f), Dir(2, 0, 1), 1}, &planePoint, &t, &push));

  // Outside a box: along the excess.
  EXPECT_TRUE(KSIIntersection::Find(KS_SPHERE{2, 0.5f, 0.5f, 1.5f}, kUnitBox, &push, &contact));
  ExpectVector(push, 0.5f, 0, 0);
  ExpectPoint(contact, 1, 0.5f, 0.5f);
  EXPECT_FALSE(KSIIntersection::Find(KS_SPHERE{2, 2, 2, 1.5f}, kUnitBox, &push, &contact));
  // Inside, near the top face but in the lower half of x: out through the
  // top.
  const KS_AABB big = {Point(0, 0, 0), Point(2, 2, 2)};
  EXPECT_TRUE(KSIIntersection::Find(KS_SPHERE{0.5f, 1.2f, 1.9f, 0.5f}, big, &push, &contact));
  ExpectVector(push, 0, 0, 0.6f, 1e-5f);
  ExpectPoint(contact, 0.5f, 1.2f, 2);
  // The same inside an oriented box turned a quarter about z.
  KS_OBB turned;
  turned.extent = Dir(1, 1, 1);
  turned.transform.r[0] = Dir(0, 1, 0);
  turned.transform.r[1] = Dir(-1, 0, 0);
  turned.transform.r[2] = Dir(0, 0, 1);
  turned.transform.r[3] = Point(1, 1, 1);
  EXPECT_TRUE(KSIIntersection::Find(KS_SPHERE{1.9f, 1.2f, 0.5f, 0.5f}, turned, &push, &contact));
  ExpectVector(push, 0.6f, 0, 0, 1e-5f);
  ExpectPoint(contact, 2, 1.2f, 0.5f, 1e-6f);

  EXPECT_TRUE(KSIIntersection::Find(KS_SPHERE{0.25f, 0.25f, 0.5f, 1}, kUnitTriangle, &push, &s, &u));
  ExpectVector(push, 0, 0, 0.5f);
  EXPECT_FLOAT_EQ(s, 0.25f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  s = u = kNaN;
  EXPECT_FALSE(KSIIntersection::Find(KS_SPHERE{0.25f, 0.25f, 1.5f, 1}, kUnitTriangle, &push, &s, &u));
  EXPECT_TRUE(std::isnan(s) && std::isnan(u));
}

// ---- Flat shapes ------------------------------------------------------------------------------

TEST(KSIIntersectionFind, CommonSegmentsOfFlatShapes) {
  KS_VECTOR4AL p0, p1;
  EXPECT_TRUE(KSIIntersection::Find(KS_PLANE{1, 0, 0, -0.5f}, kUnitTriangle, &p0, &p1));
  ExpectPoint(p0, 0.5f, 0, 0);
  ExpectPoint(p1, 0.5f, 0.5f, 0);
  // Through a vertex and across the opposite side: the vertex counts for no
  // side, so only one crossing is found.
  EXPECT_FALSE(KSIIntersection::Find(KS_PLANE{0.6f, -0.8f, 0, 0}, kUnitTriangle, &p0, &p1));
  EXPECT_FALSE(KSIIntersection::Find(KS_PLANE{0, 0, 1, 0}, kUnitTriangle, &p0, &p1)); // the triangle's own plane

  EXPECT_TRUE(
      KSIIntersection::Find(KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 0, 2), Point(0.1f, 0.3f, -1)}, kUnitTriangle, &p0, &p1));
  ExpectPoint(p0, 0.1f, 0.3f, 0);
  ExpectPoint(p1, 0.7f, 0.3f, 0);
  EXPECT_FALSE(
      KSIIntersection::Find(KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 0, 2), Point(0.1f, 1.3f, -1)}, kUnitTriangle, &p0, &p1));

  // Crossing triangles: the ends of their common segment, in either order.
  bool coplanar = true;
  KS_TRIANGLE crossing = {Point(0.2f, 0.2f, -1), Dir(0, 0, 2), Dir(0.3f, 0.1f, 1.5f)};
  ASSERT_TRUE(KSIIntersection::Find(kUnitTriangle, crossing, &p0, &p1, &coplanar));
  EXPECT_FALSE(coplanar);
  if (p0.x > p1.x) std::swap(p0, p1);
  ExpectPoint(p0, 0.2f, 0.2f, 0, 1e-6f);
  ExpectPoint(p1, 0.4f, 0.2f + 0.2f / 3, 0, 1e-6f);
  // One triangle's segment reaching beyond the other: the overlap only.
  KS_TRIANGLE wide = {Point(-0.5f, 0.25f, -1), Dir(0, 0, 2), Dir(2, 0, 1.5f)};
  ASSERT_TRUE(KSIIntersection::Find(kUnitTriangle, wide, &p0, &p1, &coplanar));
  if (p0.x > p1.x) std::swap(p0, p1);
  ExpectPoint(p0, 0, 0.25f, 0, 1e-6f);
  ExpectPoint(p1, 0.75f, 0.25f, 0, 1e-6f);
  // Coplanar and overlapping: flagged, the points left alone.
  p0 = p1 = {kNaN, kNaN, kNaN, kNaN};
  ASSERT_TRUE(KSIIntersection::Find(kUnitTriangle, KS_TRIANGLE{Point(0.2f, 0.2f, 0), Dir(1, 0, 0), Dir(0, 1, 0)}, &p0,
                                    &p1, &coplanar));
  EXPECT_TRUE(coplanar);
  EXPECT_TRUE(std::isnan(p0.x) && std::isnan(p1.x));
  EXPECT_FALSE(KSIIntersection::Find(
      kUnitTriangle, KS_TRIANGLE{Point(0.8f, 0.8f, -1), Dir(0, 0, 2), Dir(0.3f, 0.1f, 1)}, &p0, &p1, &coplanar));
}

TEST(KSIIntersectionFind, NanCoordinatesFindNothing) {
  const KS_SEGMENT bad = {Point(kNaN, 0, 0), Dir(4, 0, 0)};
  float t[2], s, u;
  unsigned int count = 5;
  KS_VECTOR4AL p0, p1, push, contact;
  bool coplanar;
  EXPECT_FALSE(KSIIntersection::Find(bad, KS_PLANE{1, 0, 0, 0}, t, &p0));
  EXPECT_FALSE(KSIIntersection::Find(bad, KS_SPHERE{0, 0, 0, 1}, t, &count));
  EXPECT_FALSE(KSIIntersection::Find(bad, kUnitBox, t, &count));
  EXPECT_FALSE(KSIIntersection::Find(bad, KS_LSS{Point(0, 0, 0), Dir(1, 0, 0), 1}, t, &count));
  EXPECT_FALSE(KSIIntersection::Find(KS_LINE{Point(0.5f, 0.5f, -1), Dir(0, kNaN, 1)}, kUnitTriangle, t, &s, &u));
  EXPECT_FALSE(KSIIntersection::Find(kRectangle, KS_SPHERE{kNaN, 1, 0, 1}, &s, &u, &push));
  EXPECT_FALSE(KSIIntersection::Find(KS_PLANE{0, 0, kNaN, 0}, KS_SPHERE{0, 0, 0, 1}, nullptr, &push));
  EXPECT_FALSE(KSIIntersection::Find(KS_SPHERE{0.5f, 0.5f, 0.5f, kNaN}, kUnitBox, &push, &contact));
  EXPECT_FALSE(KSIIntersection::Find(KS_SPHERE{0.5f, kNaN, 0.5f, 1}, kUnitBox, &push, &contact));
  EXPECT_FALSE(KSIIntersection::Find(KS_SPHERE{0.2f, 0.2f, 0, kNaN}, kUnitTriangle, &push, &s, &u));
  EXPECT_FALSE(KSIIntersection::Find(KS_PLANE{kNaN, 0, 0, -0.5f}, kUnitTriangle, &p0, &p1));
  EXPECT_FALSE(KSIIntersection::Find(
      kUnitTriangle, KS_TRIANGLE{Point(0.2f, 0.2f, -1), Dir(0, 0, kNaN), Dir(0.3f, 0.1f, 1)}, &p0, &p1, &coplanar));
}

} // namespace

} // namespace i_intersection_find_test
