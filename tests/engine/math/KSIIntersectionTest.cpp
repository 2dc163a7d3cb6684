// Worked cases of the overlap tests: the boundary conventions, the frustum
// classifications, the cases where a shortcut would answer wrongly, and
// degenerate and NaN input. The random comparison against a double-precision
// reference lives in KSIIntersectionRandomTest.cpp.
#include "engine/math/KSIIntersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/math/MathTestUtil.h"

namespace i_intersection_test {

using namespace KSMT;
using mathtest::Dir;
using mathtest::Point;
using Result = KSIIntersection::KSIntersectResult;

namespace {

constexpr Result kOutside = KSIIntersection::KS_INTERSECT_OUTSIDE;
constexpr Result kIntersect = KSIIntersection::KS_INTERSECT_INTERSECT;
constexpr Result kInside = KSIIntersection::KS_INTERSECT_INSIDE;

const KS_RECTANGLE kRectangle = {Dir(2, 0, 0), Dir(0, 3, 0), Point(0, 0, 0)};
const KS_TRIANGLE kUnitTriangle = {Point(0, 0, 0), Dir(1, 0, 0), Dir(0, 1, 0)};

// The box [-1, 2] x [-3, 4] x [-5, 6] as a frustum: 0 is -x, 1 is +x, 2 is +y,
// 3 is -y, 4 is -z, 5 is +z.
const KS_FRUSTUM kBoxFrustum = {
    {{-1, 0, 0, -1}, {1, 0, 0, -2}, {0, 1, 0, -4}, {0, -1, 0, -3}, {0, 0, -1, -5}, {0, 0, 1, -6}}};

KS_OBB RotatedBox(float angle, KS_VECTOR4AL centre, KS_VECTOR4AL extent) {
  float c = std::cos(angle), s = std::sin(angle);
  KS_OBB box;
  box.extent = extent;
  box.transform.r[0] = Dir(c, s, 0);
  box.transform.r[1] = Dir(-s, c, 0);
  box.transform.r[2] = Dir(0, 0, 1);
  box.transform.r[3] = centre;
  return box;
}

struct Case {
  std::string name;
  std::function<bool()> run;
  bool expected;
};

std::vector<Case> Cases() {
  const KS_AABB wideBox = {Point(-100, -1, -1), Point(100, 1, 1)};
  const KS_AABB unitBox = {Point(0, 0, 0), Point(1, 1, 1)};
  const KS_AABB cube = {Point(-1, -1, -1), Point(1, 1, 1)};
  // Nearest point of the cube to this capsule: its corner (1, 1, 1), at 0.1.
  const float d = 0.1f / std::sqrt(3.0f);
  const KS_VECTOR4AL nearCorner = Point(1 + d, 1 + d, 1 + d);
  const KS_VECTOR4AL across = Dir(6 / std::sqrt(6.0f), 6 / std::sqrt(6.0f), -12 / std::sqrt(6.0f));
  const KS_VECTOR4AL capsuleStart = {nearCorner.x - across.x / 2, nearCorner.y - across.y / 2,
                                     nearCorner.z - across.z / 2, 1};
  const KS_OBB turned = RotatedBox(0.5f, Point(1, 2, 3), Dir(4, 4, 4));
  return {
      {"segment ending on a rectangle misses it",
       [=] {
         return KSIIntersection::Test(KS_SEGMENT{Point(1, 1, 1), Dir(0, 0, -1)}, kRectangle);
       },
       false},
      {"segment starting on a rectangle hits it",
       [=] {
         return KSIIntersection::Test(KS_SEGMENT{Point(1, 1, 0), Dir(0, 0, 1)}, kRectangle);
       },
       true},
      {"segment ending short of a triangle misses it",
       [=] {
         return KSIIntersection::Test(KS_SEGMENT{Point(0.25f, 0.25f, 2), Dir(0, 0, -1)}, kUnitTriangle);
       },
       false},
      {"ray along that segment hits the triangle",
       [=] {
         return KSIIntersection::Test(KS_RAY{Point(0.25f, 0.25f, 2), Dir(0, 0, -1)}, kUnitTriangle);
       },
       true},
      {"segment ending exactly on a triangle hits it",
       [=] {
         return KSIIntersection::Test(KS_SEGMENT{Point(0.25f, 0.25f, 1), Dir(0, 0, -1)}, kUnitTriangle);
       },
       true},
      {"line through a rectangle's interior backwards hits it",
       [=] {
         return KSIIntersection::Test(KS_LINE{Point(1, 1, -3), Dir(0, 0, -1)}, kRectangle);
       },
       true},
      // The ray starts outside the y slab and heads away from the centre on
      // x, yet passes through the box: only a per-axis check sees it.
      {"ray from outside one slab heading back into it hits a long box",
       [=] {
         return KSIIntersection::Test(KS_RAY{Point(50, 2, 0), Dir(1, -1, 0)}, wideBox);
       },
       true},
      {"the same ray as an oriented box",
       [=] {
         return KSIIntersection::Test(KS_RAY{Point(50, 2, 0), Dir(1, -1, 0)},
                                      RotatedBox(0, Point(0, 0, 0), Dir(100, 1, 1)));
       },
       true},
      {"ray heading away from the slab misses",
       [=] {
         return KSIIntersection::Test(KS_RAY{Point(50, 2, 0), Dir(1, 1, 0)}, wideBox);
       },
       false},
      {"segment stopping before the box misses",
       [=] {
         return KSIIntersection::Test(KS_SEGMENT{Point(50, 2, 0), Dir(0.5f, -0.5f, 0)}, wideBox);
       },
       false},
      {"parallel rectangles with unit edges",
       [] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 1, 0), Point(0, 0, 0)},
                                      KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 1, 0), Point(0.5f, 0.5f, 0)});
       },
       false},
      {"parallel rectangles with longer edges",
       [] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(3, 0, 0), Dir(0, 2, 0), Point(0, 0, 0)},
                                      KS_RECTANGLE{Dir(0, 5, 0), Dir(4, 0, 0), Point(0.5f, 0.5f, 1)});
       },
       false},
      // Raw normals (0, 0, 2) and (0, -0.866, 0.5): their product is 1,
      // although the rectangles meet at 60 degrees and cross.
      {"crossing rectangles whose raw normals have a product of 1",
       [] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(2, 0, 0), Dir(0, 1, 0), Point(0, 0, 0)},
                                      KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 0.5f, 0.8660254f), Point(0.5f, 0.2f, -0.4f)});
       },
       true},
      {"rectangle crossing a plane its raw normal has a product of 1 with",
       [] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(2, 0, 0), Dir(0, 1, 0), Point(0, 0, 0)},
                                      KS_PLANE{0, -0.8660254f, 0.5f, 0.4330127f});
       },
       true},
      {"rectangle parallel to a plane",
       [] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(2, 0, 0), Dir(0, 1, 0), Point(0, 0, 0)},
                                      KS_PLANE{0, 0, 1, 0.5f});
       },
       false},
      {"plane through one corner of a box meets it",
       [=] {
         return KSIIntersection::Test(KS_PLANE{0.5f, 0.5f, 0.5f, 0}, unitBox);
       },
       true},
      {"plane just off that corner misses",
       [=] {
         return KSIIntersection::Test(KS_PLANE{0.5f, 0.5f, 0.5f, 0.01f}, unitBox);
       },
       false},
      {"plane through one vertex of a triangle, the rest on one side",
       [=] {
         return KSIIntersection::Test(KS_PLANE{0.6f, 0.8f, 0, 0}, kUnitTriangle);
       },
       false},
      {"plane through a vertex and across the opposite side",
       [=] {
         return KSIIntersection::Test(KS_PLANE{0.6f, -0.8f, 0, 0}, kUnitTriangle);
       },
       true},
      {"plane through an oriented box's centre",
       [=] {
         return KSIIntersection::Test(KS_PLANE{0, 0, 1, -3}, turned);
       },
       true},
      {"plane beyond an oriented box",
       [=] {
         return KSIIntersection::Test(KS_PLANE{0, 0, 1, -7.5f}, turned);
       },
       false},
      {"sphere touching a box face",
       [=] {
         return KSIIntersection::Test(KS_SPHERE{1.5f, 0.5f, 0.5f, 0.5f}, unitBox);
       },
       true},
      {"sphere off a box corner by its radius along the diagonal",
       [=] {
         return KSIIntersection::Test(KS_SPHERE{1.6f, 1.6f, 1.6f, 1.0f}, unitBox);
       },
       false},
      {"sphere reaching a triangle's side",
       [=] {
         return KSIIntersection::Test(KS_SPHERE{0.5f, -0.5f, 0, 0.6f}, kUnitTriangle);
       },
       true},
      {"sphere short of a triangle's side",
       [=] {
         return KSIIntersection::Test(KS_SPHERE{0.5f, -0.5f, 0, 0.4f}, kUnitTriangle);
       },
       false},
      {"capsule wholly inside an oriented box",
       [=] {
         return KSIIntersection::Test(turned, KS_LSS{Point(1, 2, 3), Dir(0.5f, 0.2f, 0.1f), 0.1f});
       },
       true},
      // Seen along each axis the capsule's shadow reaches the box's shadow,
      // yet it passes the corner 0.1 away: projections cannot decide this.
      {"capsule passing a box corner farther than its radius",
       [=] {
         return KSIIntersection::Test(cube, KS_LSS{capsuleStart, across, 0.09f});
       },
       false},
      {"capsule passing a box corner within its radius",
       [=] {
         return KSIIntersection::Test(cube, KS_LSS{capsuleStart, across, 0.11f});
       },
       true},
      {"oriented box one and a half radii from a swept rectangle",
       [] {
         KS_OBB box = RotatedBox(0.3f, Point(0, 0, 2.5f), Dir(1, 1, 1));
         return KSIIntersection::Test(box, KS_RSS{Dir(4, 0, 0), Dir(0, 4, 0), Point(-2, -2, 0), 1.0f});
       },
       false},
      {"oriented box half a radius from a swept rectangle",
       [] {
         KS_OBB box = RotatedBox(0.3f, Point(0, 0, 1.0f), Dir(1, 1, 0.5f));
         return KSIIntersection::Test(box, KS_RSS{Dir(4, 0, 0), Dir(0, 4, 0), Point(-2, -2, 0), 1.0f});
       },
       true},
      {"axis-aligned box beside a swept rectangle's side",
       [] {
         return KSIIntersection::Test(KS_AABB{Point(2.5f, 0, -1), Point(4, 1, 1)},
                                      KS_RSS{Dir(2, 0, 0), Dir(0, 2, 0), Point(0, 0, 0), 0.6f});
       },
       true},
      {"coplanar overlapping triangles",
       [] {
         return KSIIntersection::Test(kUnitTriangle, KS_TRIANGLE{Point(0.2f, 0.2f, 0), Dir(1, 0, 0), Dir(0, 1, 0)});
       },
       true},
      {"coplanar triangles side by side",
       [] {
         return KSIIntersection::Test(kUnitTriangle, KS_TRIANGLE{Point(1, 1, 0), Dir(1, 0, 0), Dir(0, 1, 0)});
       },
       false},
      {"triangles crossing each other",
       [] {
         return KSIIntersection::Test(kUnitTriangle,
                                      KS_TRIANGLE{Point(0.2f, 0.2f, -1), Dir(0, 0, 2), Dir(0.3f, 0.1f, 1)});
       },
       true},
      {"triangle passing beside another's side",
       [] {
         return KSIIntersection::Test(kUnitTriangle,
                                      KS_TRIANGLE{Point(0.8f, 0.8f, -1), Dir(0, 0, 2), Dir(0.3f, 0.1f, 1)});
       },
       false},
      {"triangle through an axis-aligned box",
       [=] {
         return KSIIntersection::Test(unitBox, KS_TRIANGLE{Point(-1, 0.5f, -1), Dir(3, 0, 0), Dir(0, 0, 3)});
       },
       true},
      {"triangle beside an axis-aligned box's edge",
       [=] {
         return KSIIntersection::Test(unitBox, KS_TRIANGLE{Point(2, 0.5f, 0.5f), Dir(0, 1.5f, 0), Dir(-1.5f, 1.5f, 0)});
       },
       false},
      {"triangle slicing an oriented box",
       [=] {
         KS_OBB box = RotatedBox(0.7f, Point(0, 0, 0), Dir(1, 1, 1));
         return KSIIntersection::Test(box, KS_TRIANGLE{Point(0.5f, -3, -3), Dir(0, 6, 0), Dir(0, 0, 6)});
       },
       true},
      {"boxes overlapping only when rotated",
       [] {
         KS_OBB a = RotatedBox(0.785398f, Point(0, 0, 0), Dir(1, 1, 1));
         return KSIIntersection::Test(KS_AABB{Point(1.3f, -0.2f, -1), Point(2, 0.2f, 1)}, a);
       },
       true},
      {"box beside a rotated box's corner",
       [] {
         KS_OBB a = RotatedBox(0.785398f, Point(0, 0, 0), Dir(1, 1, 1));
         return KSIIntersection::Test(KS_AABB{Point(1.3f, 0.5f, -1), Point(2, 1, 1)}, a);
       },
       false},
      {"rectangle through a box",
       [=] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(4, 0, 0), Dir(0, 4, 0), Point(-1, -1, 0.5f)}, unitBox);
       },
       true},
      {"rectangle crossing a triangle",
       [=] {
         return KSIIntersection::Test(KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 0, 2), Point(0, 0.3f, -1)}, kUnitTriangle);
       },
       true},
  };
}

TEST(KSIIntersection, WorkedCases) {
  for (const Case& c : Cases())
    EXPECT_EQ(c.run(), c.expected) << c.name;
}

struct FrustumCase {
  std::string name;
  std::function<Result()> run;
  Result expected;
};

TEST(KSIIntersection, FrustumClassification) {
  const KS_FRUSTUM f = kBoxFrustum;
  const std::vector<FrustumCase> cases = {
      {"sphere inside",
       [=] {
         return KSIIntersection::Test(f, KS_SPHERE{0, 0, 0, 0.5f});
       },
       kInside},
      {"sphere touching a plane from inside",
       [=] {
         return KSIIntersection::Test(f, KS_SPHERE{1.5f, 0, 0, 0.5f});
       },
       kIntersect},
      {"sphere centre one radius outside",
       [=] {
         return KSIIntersection::Test(f, KS_SPHERE{2.5f, 0, 0, 0.5f});
       },
       kOutside},
      {"sphere against scaled planes",
       [=] {
         KS_FRUSTUM scaled = f;
         for (KS_PLANE& p : scaled.planes)
           p = {p.a * 3, p.b * 3, p.c * 3, p.d * 3};
         return KSIIntersection::Test(scaled, KS_SPHERE{1.0f, 0, 0, 0.9f});
       },
       kInside},
      {"plane through one corner, the rest positive",
       [=] {
         return KSIIntersection::Test(f, KS_PLANE{-0.5f, -0.5f, -0.5f, 6});
       },
       kIntersect},
      {"plane through one corner, the rest negative",
       [=] {
         return KSIIntersection::Test(f, KS_PLANE{0.5f, 0.5f, 0.5f, -6});
       },
       kOutside},
      {"plane through the middle",
       [=] {
         return KSIIntersection::Test(f, KS_PLANE{0, 0, 1, 0});
       },
       kIntersect},
      {"box inside",
       [=] {
         return KSIIntersection::Test(f, KS_AABB{Point(0, 0, 0), Point(1, 1, 1)});
       },
       kInside},
      {"box across a face",
       [=] {
         return KSIIntersection::Test(f, KS_AABB{Point(1, 0, 0), Point(3, 1, 1)});
       },
       kIntersect},
      {"box outside",
       [=] {
         return KSIIntersection::Test(f, KS_AABB{Point(3, 0, 0), Point(4, 1, 1)});
       },
       kOutside},
      {"oriented box inside",
       [=] { return KSIIntersection::Test(f, RotatedBox(0.6f, Point(0.5f, 0, 0), Dir(0.5f, 0.5f, 1))); }, kInside},
      {"oriented box across a face",
       [=] { return KSIIntersection::Test(f, RotatedBox(0.6f, Point(2, 0, 0), Dir(0.5f, 0.5f, 1))); }, kIntersect},
      {"oriented box outside",
       [=] { return KSIIntersection::Test(f, RotatedBox(0.6f, Point(3.5f, 0, 0), Dir(0.5f, 0.5f, 1))); }, kOutside},
      {"capsule inside",
       [=] {
         return KSIIntersection::Test(f, KS_LSS{Point(0, 0, 0), Dir(1, 1, 1), 0.5f});
       },
       kInside},
      {"capsule whose segment stays outside but whose radius reaches in",
       [=] {
         return KSIIntersection::Test(f, KS_LSS{Point(2.5f, 0, 0), Dir(0, 1, 0), 0.75f});
       },
       kIntersect},
      {"capsule outside",
       [=] {
         return KSIIntersection::Test(f, KS_LSS{Point(3, 0, 0), Dir(0, 1, 0), 0.75f});
       },
       kOutside},
      {"swept rectangle inside",
       [=] {
         return KSIIntersection::Test(f, KS_RSS{Dir(1, 0, 0), Dir(0, 1, 0), Point(0, 0, 0), 0.5f});
       },
       kInside},
      {"swept rectangle reaching in",
       [=] {
         return KSIIntersection::Test(f, KS_RSS{Dir(0, 1, 0), Dir(0, 0, 1), Point(2.5f, 0, 0), 0.75f});
       },
       kIntersect},
      {"swept rectangle outside",
       [=] {
         return KSIIntersection::Test(f, KS_RSS{Dir(0, 1, 0), Dir(0, 0, 1), Point(3, 0, 0), 0.75f});
       },
       kOutside},
      {"triangle inside", [=] { return KSIIntersection::Test(f, kUnitTriangle); }, kInside},
      {"triangle slicing through",
       [=] {
         return KSIIntersection::Test(f, KS_TRIANGLE{Point(-20, -20, 0), Dir(60, 0, 0), Dir(0, 60, 0)});
       },
       kIntersect},
      {"triangle outside",
       [=] {
         return KSIIntersection::Test(f, KS_TRIANGLE{Point(3, 0, 0), Dir(1, 0, 0), Dir(0, 1, 0)});
       },
       kOutside},
      {"rectangle inside",
       [=] {
         return KSIIntersection::Test(f, KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 1, 0), Point(0, 0, 0)});
       },
       kInside},
      {"rectangle with one side crossing",
       [=] {
         return KSIIntersection::Test(f, KS_RECTANGLE{Dir(3, 0, 0), Dir(0, 1, 0), Point(0, 0, 0)});
       },
       kIntersect},
      // Its sides all lie outside; the frustum's edges pierce it.
      {"rectangle larger than the frustum's cross-section",
       [=] {
         return KSIIntersection::Test(f, KS_RECTANGLE{Dir(40, 0, 0), Dir(0, 40, 0), Point(-20, -20, 0)});
       },
       kIntersect},
      {"rectangle outside",
       [=] {
         return KSIIntersection::Test(f, KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 1, 0), Point(3, 0, 0)});
       },
       kOutside},
  };
  for (const FrustumCase& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.name;
}

// ---- Degenerate and NaN input ---------------------------------------------------------

TEST(KSIIntersection, DegenerateShapesFailWithoutDividing) {
  const KS_TRIANGLE flat = {Point(0, 0, 0), Dir(1, 1, 0), Dir(2, 2, 0)}; // zero area
  const KS_RECTANGLE thin = {Dir(1, 0, 0), Dir(2, 0, 0), Point(0, 0, 0)};
  EXPECT_FALSE(KSIIntersection::Test(KS_SEGMENT{Point(0.5f, 0.5f, -1), Dir(0, 0, 2)}, flat));
  EXPECT_FALSE(KSIIntersection::Test(KS_RAY{Point(0.5f, 0.5f, -1), Dir(0, 0, 2)}, flat));
  EXPECT_FALSE(KSIIntersection::Test(KS_LINE{Point(0.5f, 0, -1), Dir(0, 0, 2)}, thin));
  EXPECT_FALSE(KSIIntersection::Test(KS_SEGMENT{Point(0.5f, 0.5f, 0), Dir(0, 0, 0)}, kUnitTriangle));
  EXPECT_FALSE(KSIIntersection::Test(KS_RAY{Point(0.5f, 0.5f, 0), Dir(0, 0, 0)}, kRectangle));
  EXPECT_FALSE(KSIIntersection::Test(KS_LINE{Point(0.5f, 0.5f, 0), Dir(0, 0, 0)}, kUnitTriangle));
  // A zero-area triangle has no normal: against a proper triangle it counts
  // as coplanar and never overlaps.
  EXPECT_FALSE(KSIIntersection::Test(flat, kUnitTriangle));
  EXPECT_FALSE(KSIIntersection::Test(kUnitTriangle, flat));
  // A point-sized segment or capsule is still a point or a sphere.
  const KS_AABB box = {Point(0, 0, 0), Point(1, 1, 1)};
  EXPECT_TRUE(KSIIntersection::Test(KS_SEGMENT{Point(0.5f, 0.5f, 0.5f), Dir(0, 0, 0)}, box));
  EXPECT_FALSE(KSIIntersection::Test(KS_SEGMENT{Point(1.5f, 0.5f, 0.5f), Dir(0, 0, 0)}, box));
  EXPECT_TRUE(KSIIntersection::Test(box, KS_LSS{Point(1.4f, 0.5f, 0.5f), Dir(0, 0, 0), 0.5f}));
  EXPECT_FALSE(KSIIntersection::Test(box, KS_LSS{Point(1.6f, 0.5f, 0.5f), Dir(0, 0, 0), 0.5f}));
  // Flat boxes are boxes of zero thickness.
  EXPECT_TRUE(KSIIntersection::Test(KS_SPHERE{0.5f, 0.5f, 0.2f, 0.3f}, KS_AABB{Point(0, 0, 0), Point(1, 1, 0)}));
}

// Shapes that all overlap one another around the origin; each test pair of
// them is a hit, and a NaN in any coordinate of either shape turns it into a
// miss.
struct Shapes {
  KS_SEGMENT segment = {Point(-2, 0.1f, 0.2f), Dir(4, 0.1f, -0.4f)};
  KS_RAY ray = {Point(-2, 0.1f, 0.2f), Dir(4, 0.1f, -0.4f)};
  KS_LINE line = {Point(-2, 0.1f, 0.2f), Dir(4, 0.1f, -0.4f)};
  KS_RECTANGLE rectangle = {Dir(2, 0, 0), Dir(0, 2, 0), Point(-1, -1, 0)};
  KS_TRIANGLE triangle = {Point(0, -1, -1), Dir(0, 2, 0.2f), Dir(0.1f, 0.3f, 2)};
  KS_PLANE plane = {0.6f, 0, 0.8f, 0};
  KS_SPHERE sphere = {0.1f, 0.2f, 0.3f, 0.5f};
  KS_AABB aabb = {Point(-1, -1, -1), Point(1, 1, 1)};
  KS_OBB obb = RotatedBox(0.4f, Point(0.1f, 0, 0), Dir(1, 0.8f, 1.2f));
  KS_LSS capsule = {Point(-1, 0, 0.1f), Dir(2, 0.2f, 0), 0.3f};
  KS_RSS swept = {Dir(1.5f, 0, 0), Dir(0, 0.6f, 0.8f), Point(-0.7f, -0.3f, -0.4f), 0.2f};
  KS_FRUSTUM frustum = kBoxFrustum;
};

template <class T> std::vector<int> GeometryLanes() {
  if constexpr (std::is_same_v<T, KS_SEGMENT> || std::is_same_v<T, KS_RAY> || std::is_same_v<T, KS_LINE> ||
                std::is_same_v<T, KS_AABB>)
    return {0, 1, 2, 4, 5, 6};
  else if constexpr (std::is_same_v<T, KS_RECTANGLE> || std::is_same_v<T, KS_TRIANGLE>)
    return {0, 1, 2, 4, 5, 6, 8, 9, 10};
  else if constexpr (std::is_same_v<T, KS_PLANE> || std::is_same_v<T, KS_SPHERE>)
    return {0, 1, 2, 3};
  else if constexpr (std::is_same_v<T, KS_OBB>)
    return {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18};
  else if constexpr (std::is_same_v<T, KS_LSS>)
    return {0, 1, 2, 4, 5, 6, 8};
  else if constexpr (std::is_same_v<T, KS_RSS>)
    return {0, 1, 2, 4, 5, 6, 8, 9, 10, 12};
  else {
    std::vector<int> all;
    for (int i = 0; i < 24; ++i)
      all.push_back(i);
    return all;
  }
}

template <class T> T Poisoned(T shape, int lane) {
  reinterpret_cast<float*>(&shape)[lane] = std::numeric_limits<float>::quiet_NaN();
  return shape;
}

bool Hit(bool r) { return r; }
bool Hit(Result r) { return r != kOutside; }

template <class A, class B> void ExpectNanMisses(const char* name, const A& a, const B& b) {
  ASSERT_TRUE(Hit(KSIIntersection::Test(a, b))) << name << ": the unpoisoned pair must overlap";
  for (int lane : GeometryLanes<A>())
    EXPECT_FALSE(Hit(KSIIntersection::Test(Poisoned(a, lane), b))) << name << ", first shape, lane " << lane;
  for (int lane : GeometryLanes<B>())
    EXPECT_FALSE(Hit(KSIIntersection::Test(a, Poisoned(b, lane)))) << name << ", second shape, lane " << lane;
}

TEST(KSIIntersection, NanCoordinatesNeverHit) {
  Shapes s;
  ExpectNanMisses("segment-rectangle", s.segment, s.rectangle);
  ExpectNanMisses("segment-aabb", s.segment, s.aabb);
  ExpectNanMisses("segment-obb", s.segment, s.obb);
  ExpectNanMisses("segment-triangle", s.segment, s.triangle);
  ExpectNanMisses("ray-rectangle", s.ray, s.rectangle);
  ExpectNanMisses("ray-aabb", s.ray, s.aabb);
  ExpectNanMisses("ray-obb", s.ray, s.obb);
  ExpectNanMisses("ray-triangle", s.ray, s.triangle);
  ExpectNanMisses("line-rectangle", s.line, s.rectangle);
  ExpectNanMisses("line-aabb", s.line, s.aabb);
  ExpectNanMisses("line-obb", s.line, s.obb);
  ExpectNanMisses("line-triangle", s.line, s.triangle);
  ExpectNanMisses("rectangle-rectangle", s.rectangle,
                  KS_RECTANGLE{Dir(1, 0, 0), Dir(0, 0.6f, 0.8f), Point(0, 0, -0.3f)});
  ExpectNanMisses("rectangle-plane", s.rectangle, s.plane);
  ExpectNanMisses("rectangle-aabb", s.rectangle, s.aabb);
  ExpectNanMisses("rectangle-obb", s.rectangle, s.obb);
  ExpectNanMisses("rectangle-triangle", s.rectangle, s.triangle);
  ExpectNanMisses("plane-aabb", s.plane, s.aabb);
  ExpectNanMisses("plane-obb", s.plane, s.obb);
  ExpectNanMisses("plane-triangle", s.plane, s.triangle);
  ExpectNanMisses("sphere-aabb", s.sphere, s.aabb);
  ExpectNanMisses("sphere-obb", s.sphere, s.obb);
  ExpectNanMisses("sphere-triangle", s.sphere, s.triangle);
  ExpectNanMisses("aabb-obb", s.aabb, s.obb);
  ExpectNanMisses("aabb-capsule", s.aabb, s.capsule);
  ExpectNanMisses("aabb-swept", s.aabb, s.swept);
  ExpectNanMisses("aabb-triangle", s.aabb, s.triangle);
  ExpectNanMisses("obb-obb", s.obb, RotatedBox(1.0f, Point(1, 1, 0), Dir(1, 1, 1)));
  ExpectNanMisses("obb-capsule", s.obb, s.capsule);
  ExpectNanMisses("obb-swept", s.obb, s.swept);
  ExpectNanMisses("obb-triangle", s.obb, s.triangle);
  ExpectNanMisses("triangle-triangle", s.triangle, KS_TRIANGLE{Point(-1, -1, 0), Dir(2, 0, 0), Dir(0, 2, 0)});
  ExpectNanMisses("frustum-rectangle", s.frustum, s.rectangle);
  ExpectNanMisses("frustum-plane", s.frustum, s.plane);
  ExpectNanMisses("frustum-sphere", s.frustum, s.sphere);
  ExpectNanMisses("frustum-aabb", s.frustum, s.aabb);
  ExpectNanMisses("frustum-obb", s.frustum, s.obb);
  ExpectNanMisses("frustum-capsule", s.frustum, s.capsule);
  ExpectNanMisses("frustum-swept", s.frustum, s.swept);
  ExpectNanMisses("frustum-triangle", s.frustum, s.triangle);
}

} // namespace

} // namespace i_intersection_test
