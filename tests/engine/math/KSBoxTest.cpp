#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "engine/math/KSMatrix44.h"
#include "engine/math/KSShapes.h"
#include "tests/engine/math/MathTestUtil.h"

using namespace KSMT;
using mathtest::Point;

namespace {

// Centre (1, 2, 3), turned a quarter about z: axis 0 is +y, axis 1 is -x.
// Every corner and face value is exact in single precision.
KS_OBB QuarterTurnedBox() {
  KS_OBB box;
  box.extent = {1.0f, 2.0f, 0.5f, 0.0f};
  box.transform = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  return box;
}

KS_OBB TurnedBox(double angle, KS_VECTOR4AL centre, KS_VECTOR4AL extent) {
  float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  KS_OBB box;
  box.extent = extent;
  box.transform = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, centre}};
  return box;
}

float PlaneValue(const KS_PLANE& p, const KS_VECTOR4AL& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

TEST(KSObb, ContainsPointsOnItsSurfaceOnly) {
  KS_OBB box = QuarterTurnedBox();
  // Local (1, 2, 0.5) is world (1 - 2, 2 + 1, 3.5).
  const KS_VECTOR4AL inside[] = {Point(1, 2, 3), Point(-1, 3, 3.5f), Point(3, 1, 2.5f), Point(1, 3, 3),
                                 Point(0, 2, 3.2f)};
  for (const KS_VECTOR4AL& p : inside)
    EXPECT_TRUE(box.Contains(p)) << p.x << " " << p.y << " " << p.z;
  const KS_VECTOR4AL outside[] = {Point(std::nextafter(3.0f, 4.0f), 2, 3), Point(1, std::nextafter(3.0f, 4.0f), 3),
                                  Point(1, 2, std::nextafter(3.5f, 4.0f)), Point(-1.5f, 2, 3)};
  for (const KS_VECTOR4AL& p : outside)
    EXPECT_FALSE(box.Contains(p)) << p.x << " " << p.y << " " << p.z;
  // The fourth lane compares 0 with the extent's w.
  box.extent.w = -1.0f;
  EXPECT_FALSE(box.Contains(Point(1, 2, 3)));
  EXPECT_FALSE(box.Contains(Point(NAN, 2, 3)));
}

TEST(KSObb, ContainsAnotherBox) {
  KS_OBB large = TurnedBox(0.3, Point(5, 5, 5), {4, 3, 2, 0});
  KS_OBB small = TurnedBox(1.1, Point(6, 4, 5.5f), {1, 0.5f, 0.5f, 0});
  EXPECT_TRUE(large.Contains(large));
  EXPECT_TRUE(small.Contains(large));
  EXPECT_FALSE(large.Contains(small));
  // Touching the faces from inside counts as contained.
  KS_OBB flush = TurnedBox(0.0, Point(0, 0, 0), {2, 2, 2, 0});
  KS_OBB inner = TurnedBox(0.0, Point(1, 1, 1), {1, 1, 1, 0});
  EXPECT_TRUE(inner.Contains(flush));
  inner.transform.r[3].x = std::nextafter(1.0f, 2.0f);
  EXPECT_FALSE(inner.Contains(flush));
  // Turned by 45 degrees, a box that would fit unturned pokes out.
  KS_OBB diagonal = TurnedBox(0.785398163, Point(0, 0, 0), {1.9f, 1.0f, 1, 0});
  EXPECT_FALSE(diagonal.Contains(flush));
  diagonal.extent.x = 1.2f;
  EXPECT_TRUE(diagonal.Contains(flush));
}

TEST(KSObb, CornersPlanesAndRectangles) {
  KS_OBB box = TurnedBox(0.6, Point(-2, 4, 1), {1.5f, 0.5f, 2.0f, 0});
  KS_VECTOR4AL corners[8];
  ASSERT_TRUE(box.ComputeVertices(corners));
  const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (int i = 0; i < 8; ++i) {
    for (int lane = 0; lane < 3; ++lane) {
      double expected = (&box.transform.r[3].x)[lane];
      for (int k = 0; k < 3; ++k)
        expected += signs[i][k] * (&box.extent.x)[k] * (&box.transform.r[k].x)[lane];
      EXPECT_NEAR((&corners[i].x)[lane], expected, 1e-6) << i;
    }
    EXPECT_EQ(corners[i].w, 1.0f);
  }

  KS_PLANE planes[6];
  ASSERT_TRUE(box.ComputePlanes(planes));
  for (int f = 0; f < 6; ++f) {
    int axis = f / 2, sign = f % 2 == 0 ? 1 : -1;
    // The face's four corners lie on its plane, the others behind it.
    for (int i = 0; i < 8; ++i) {
      float value = PlaneValue(planes[f], corners[i]);
      if (signs[i][axis] == sign)
        EXPECT_NEAR(value, 0.0f, 1e-5) << f << " " << i;
      else
        EXPECT_NEAR(value, -2 * (&box.extent.x)[axis], 1e-5) << f << " " << i;
    }
    EXPECT_NEAR(planes[f].a * planes[f].a + planes[f].b * planes[f].b + planes[f].c * planes[f].c, 1.0f, 1e-6);
  }

  KS_RECTANGLE faces[6];
  ASSERT_TRUE(box.ComputeRectangles(faces));
  const int faceCorners[6][4] = {{0, 4, 1, 5}, {0, 1, 3, 2}, {1, 5, 2, 6}, {5, 4, 6, 7}, {4, 0, 7, 3}, {3, 2, 7, 6}};
  for (int f = 0; f < 6; ++f) {
    const KS_RECTANGLE& r = faces[f];
    EXPECT_EQ(r.edge0.w, 0.0f);
    EXPECT_EQ(r.edge1.w, 0.0f);
    EXPECT_EQ(r.origin.w, 1.0f);
    // origin, origin + edge0, origin + edge1 and the far corner are the
    // face's corners in that order.
    KS_VECTOR4AL points[4] = {r.origin,
                              {r.origin.x + r.edge0.x, r.origin.y + r.edge0.y, r.origin.z + r.edge0.z, 1},
                              {r.origin.x + r.edge1.x, r.origin.y + r.edge1.y, r.origin.z + r.edge1.z, 1},
                              {r.origin.x + r.edge0.x + r.edge1.x, r.origin.y + r.edge0.y + r.edge1.y,
                               r.origin.z + r.edge0.z + r.edge1.z, 1}};
    for (int k = 0; k < 4; ++k) {
      const KS_VECTOR4AL& c = corners[faceCorners[f][k]];
      EXPECT_NEAR(points[k].x, c.x, 1e-5) << f << " " << k;
      EXPECT_NEAR(points[k].y, c.y, 1e-5) << f << " " << k;
      EXPECT_NEAR(points[k].z, c.z, 1e-5) << f << " " << k;
    }
    // edge0 x edge1 points into the box.
    double nx = r.edge0.y * r.edge1.z - r.edge0.z * r.edge1.y;
    double ny = r.edge0.z * r.edge1.x - r.edge0.x * r.edge1.z;
    double nz = r.edge0.x * r.edge1.y - r.edge0.y * r.edge1.x;
    const KS_VECTOR4AL& centre = box.transform.r[3];
    EXPECT_GT(nx * (centre.x - r.origin.x) + ny * (centre.y - r.origin.y) + nz * (centre.z - r.origin.z), 0.0) << f;
  }
  EXPECT_FALSE(box.ComputePlanes(nullptr));
  EXPECT_FALSE(box.ComputeRectangles(nullptr));
  EXPECT_FALSE(box.ComputeVertices(nullptr));
  EXPECT_FALSE(box.GetVertexNormals(nullptr));
}

TEST(KSObb, NormalsPointOutOfCornersAndEdges) {
  KS_OBB box = TurnedBox(-0.9, Point(3, 0, -1), {2, 1, 1, 0});
  KS_VECTOR4AL corners[8], normals[8];
  box.ComputeVertices(corners);
  ASSERT_TRUE(box.GetVertexNormals(normals));
  const KS_VECTOR4AL& c = box.transform.r[3];
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(normals[i].w, 0.0f);
    EXPECT_NEAR(normals[i].x * normals[i].x + normals[i].y * normals[i].y + normals[i].z * normals[i].z, 1.0, 1e-6);
    // For a unit cube the corner normal is the direction from the centre;
    // here it still lies on the corner's side of all three faces.
    KS_VECTOR4AL local = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const KS_VECTOR4AL& axis = box.transform.r[k];
      (&local.x)[k] = normals[i].x * axis.x + normals[i].y * axis.y + normals[i].z * axis.z;
      float offset = (corners[i].x - c.x) * axis.x + (corners[i].y - c.y) * axis.y + (corners[i].z - c.z) * axis.z;
      EXPECT_GT((&local.x)[k] * offset, 0.0f) << i << " " << k;
      EXPECT_NEAR(std::fabs((&local.x)[k]), 0.57735026f, 1e-6);
    }
  }
  const unsigned int* edges = box.GetEdges();
  const unsigned int expectedEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 7, 6, 6, 5, 5, 4, 4, 7, 1, 5, 6, 2, 3, 7, 4, 0};
  EXPECT_EQ(0, std::memcmp(edges, expectedEdges, sizeof expectedEdges));
  const KS_VECTOR4AL* local = box.GetLocalEdgeNormals();
  KS_AABB aabb = {Point(0, 0, 0), Point(1, 1, 1)};
  EXPECT_EQ(local, aabb.GetEdgeNormals());
  EXPECT_EQ(edges, aabb.GetEdges());
  for (unsigned int e = 0; e < 12; ++e) {
    const KS_VECTOR4AL& a = corners[edges[2 * e]];
    const KS_VECTOR4AL& b = corners[edges[2 * e + 1]];
    EXPECT_EQ(local[e].w, 1.0f);
    KS_VECTOR4AL n;
    box.ComputeWorldEdgeNormals(n, e);
    EXPECT_EQ(n.w, 1.0f);
    // Perpendicular to the edge, pointing away from the centre.
    EXPECT_NEAR(n.x * (b.x - a.x) + n.y * (b.y - a.y) + n.z * (b.z - a.z), 0.0f, 1e-5) << e;
    float mx = (a.x + b.x) / 2 - c.x, my = (a.y + b.y) / 2 - c.y, mz = (a.z + b.z) / 2 - c.z;
    EXPECT_GT(n.x * mx + n.y * my + n.z * mz, 0.5f) << e;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6);
  }
}

TEST(KSObbDeathTest, EdgeNormalIndexBeyondTheTable) {
  KS_OBB box = QuarterTurnedBox();
  KS_VECTOR4AL n;
  EXPECT_DEATH(box.ComputeWorldEdgeNormals(n, 12), "edge index 12");
}

TEST(KSObb, FitsAroundPoints) {
  mathtest::Random random(41);
  for (int n = 0; n < 100; ++n) {
    std::vector<KS_VECTOR4AL> points;
    std::vector<KS_VECTOR3> packed;
    KS_OBB shape = TurnedBox(random.UniformD(0, 6), random.RandomPoint(10), {random.Uniform(0.1f, 5), 2, 0.5f, 0});
    for (int i = 0; i < 25; ++i) {
      KS_VECTOR4AL local = {random.Uniform(-1, 1) * shape.extent.x, random.Uniform(-2, 2), random.Uniform(-0.5f, 0.5f),
                            1.0f};
      KS_VECTOR4AL world = VectorTransform44(local, shape.transform);
      world.w = random.Uniform(0.5f, 1.5f);
      points.push_back(world);
      packed.push_back({world.x, world.y, world.z});
    }
    KS_OBB fitted, fittedPacked;
    fitted.SetValue(points.data(), static_cast<unsigned int>(points.size()));
    fittedPacked.SetValue(packed.data(), static_cast<unsigned int>(packed.size()));
    EXPECT_EQ(fitted.extent.w, 1.0f);
    EXPECT_EQ(fittedPacked.transform.r[3].w, 1.0f);
    double meanW = 0.0;
    for (const KS_VECTOR4AL& p : points)
      meanW += p.w / points.size();
    EXPECT_NEAR(fitted.transform.r[3].w, meanW, 1e-5);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(fitted.transform.r[k].w, 0.0f);
      EXPECT_EQ(fittedPacked.transform.r[k].w, 0.0f);
    }
    for (const KS_OBB* box : {&fitted, &fittedPacked}) {
      // Every point lies within the extents, and some point reaches each face.
      double reach[3] = {0, 0, 0};
      for (const KS_VECTOR4AL& p : points) {
        for (int k = 0; k < 3; ++k) {
          const KS_VECTOR4AL& axis = box->transform.r[k];
          const KS_VECTOR4AL& c = box->transform.r[3];
          double local = (p.x - c.x) * axis.x + (p.y - c.y) * axis.y + (p.z - c.z) * axis.z;
          EXPECT_LE(std::fabs(local), (&box->extent.x)[k] + 1e-4);
          reach[k] = std::max(reach[k], std::fabs(local));
        }
      }
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(reach[k], (&box->extent.x)[k], 1e-4);
    }
  }
}

TEST(KSObb, FitOfOnePointAndOfNone) {
  KS_VECTOR4AL point = Point(3, -4, 5);
  KS_OBB box = QuarterTurnedBox();
  box.SetValue(&point, 1);
  EXPECT_TRUE(box.extent.x == 0 && box.extent.y == 0 && box.extent.z == 0 && box.extent.w == 1);
  EXPECT_TRUE(box.transform.r[3].x == 3 && box.transform.r[3].y == -4 && box.transform.r[3].z == 5);
  KS_OBB untouched = QuarterTurnedBox();
  untouched.SetValue(static_cast<const KS_VECTOR4AL*>(nullptr), 0);
  untouched.SetValue(static_cast<const KS_VECTOR3*>(nullptr), 0);
  KS_OBB reference = QuarterTurnedBox();
  EXPECT_EQ(0, std::memcmp(&untouched, &reference, sizeof reference));
}

TEST(KSAabb, PlanesCornersAndNormals) {
  KS_AABB box = {{0, 0, 0, 1}, {1, 2, 3, 7}};
  KS_PLANE planes[6];
  std::memset(planes, 0x7F, sizeof planes);
  ASSERT_TRUE(box.ComputePlanes(planes));
  const float expected[6][4] = {{1, 0, 0, -1}, {-1, 0, 0, 0}, {0, 1, 0, -2},
                                {0, -1, 0, 0}, {0, 0, 1, -3}, {0, 0, -1, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(planes[i].a, expected[i][0]) << i;
    EXPECT_EQ(planes[i].b, expected[i][1]) << i;
    EXPECT_EQ(planes[i].c, expected[i][2]) << i;
    EXPECT_EQ(planes[i].d, expected[i][3]) << i;
  }
  KS_VECTOR4AL corners[8];
  ASSERT_TRUE(box.ComputeVertices(corners));
  EXPECT_TRUE(corners[2].x == 1 && corners[2].y == 2 && corners[2].z == 0 && corners[2].w == 1);
  EXPECT_TRUE(corners[7].x == 0 && corners[7].y == 2 && corners[7].z == 3 && corners[7].w == 1);
  EXPECT_TRUE(corners[6].x == 1 && corners[6].y == 2 && corners[6].z == 3 && corners[6].w == 7);
  KS_RECTANGLE faces[6];
  ASSERT_TRUE(box.ComputeRectangles(faces));
  // The +z face starts at corner 5 and runs back along x.
  EXPECT_TRUE(faces[3].origin.x == 1 && faces[3].origin.z == 3 && faces[3].origin.w == 1);
  EXPECT_TRUE(faces[3].edge0.x == -1 && faces[3].edge0.w == 0 && faces[3].edge1.y == 2);
  const KS_VECTOR4AL* normals = box.GetVertexNormals();
  EXPECT_EQ(normals[0].x, -0.577350259f);
  EXPECT_EQ(normals[6].z, 0.577350259f);
  EXPECT_EQ(normals[3].y, 0.577350259f);
  EXPECT_EQ(normals[3].x, -0.577350259f);
  EXPECT_EQ(normals[5].w, 1.0f);
  const KS_VECTOR4AL* edgeNormals = box.GetEdgeNormals();
  EXPECT_TRUE(edgeNormals[1].x == 0.707106769f && edgeNormals[1].y == 0 && edgeNormals[1].z == -0.707106769f);
  EXPECT_TRUE(edgeNormals[11].x == -0.707106769f && edgeNormals[11].y == -0.707106769f && edgeNormals[11].z == 0);
  EXPECT_FALSE(box.ComputePlanes(nullptr));
  EXPECT_FALSE(box.ComputeVertices(nullptr));
  EXPECT_FALSE(box.ComputeRectangles(nullptr));
}

TEST(KSAabb, OutlinesAreTheSilhouettes) {
  KS_AABB box = {Point(-1, -2, -3), Point(1, 2, 3)};
  unsigned int count = 99;
  EXPECT_EQ(box.ComputeOutline(Point(0, 0, 0), count), nullptr);
  EXPECT_EQ(count, 0u);
  const signed char* entry = box.ComputeOutline(Point(2, 0, 0), count);
  ASSERT_NE(entry, nullptr);
  const signed char plusX[8] = {1, 2, 6, 5, 1, -1, -1, 4};
  EXPECT_EQ(0, std::memcmp(entry, plusX, 8));
  EXPECT_EQ(count, 4u);
  entry = box.ComputeOutline(Point(2, 3, 4), count);
  const signed char code42[8] = {1, 2, 3, 7, 4, 5, 1, 6};
  EXPECT_EQ(0, std::memcmp(entry, code42, 8));
  EXPECT_EQ(count, 6u);
  // Strict comparisons: on a face is within range.
  EXPECT_EQ(box.ComputeOutline(Point(1, 2, 3), count), nullptr);

  // Every reachable code lists the corners of the visible faces (without the
  // one all three share) as a closed loop along box edges.
  const int cornerSigns[8] = {0b000, 0b001, 0b011, 0b010, 0b100, 0b101, 0b111, 0b110};
  for (int code = 1; code < 64; ++code) {
    bool reachable = true;
    for (int axis = 0; axis < 3; ++axis)
      reachable = reachable && ((code >> (2 * axis)) & 3) != 3;
    float coords[3];
    for (int axis = 0; axis < 3; ++axis) {
      int bits = (code >> (2 * axis)) & 3;
      coords[axis] = bits == 1 ? -10.0f : bits == 2 ? 10.0f : 0.0f;
    }
    if (!reachable) continue;
    entry = box.ComputeOutline(Point(coords[0], coords[1], coords[2]), count);
    ASSERT_NE(entry, nullptr) << code;
    std::set<int> expected;
    int visible = 0;
    for (int axis = 0; axis < 3; ++axis) {
      int bits = (code >> (2 * axis)) & 3;
      if (!bits) continue;
      ++visible;
      for (int c = 0; c < 8; ++c)
        if (((cornerSigns[c] >> axis) & 1) == (bits == 2 ? 1 : 0)) expected.insert(c);
    }
    if (visible == 3)
      for (int c = 0; c < 8; ++c) {
        bool shared = true;
        for (int axis = 0; axis < 3; ++axis)
          shared = shared && ((cornerSigns[c] >> axis) & 1) == (((code >> (2 * axis)) & 3) == 2 ? 1 : 0);
        if (shared) expected.erase(c);
      }
    EXPECT_EQ(count, expected.size()) << code;
    EXPECT_EQ(entry[7], static_cast<signed char>(count));
    std::set<int> listed(entry, entry + count);
    EXPECT_EQ(listed, expected) << code;
    EXPECT_EQ(entry[0], entry[count]) << code;
    for (unsigned int i = 0; i < count; ++i)
      EXPECT_EQ(
          __builtin_popcount(cornerSigns[static_cast<int>(entry[i])] ^ cornerSigns[static_cast<int>(entry[i + 1])]), 1)
          << code;
    for (unsigned int i = count + 1; i < 7; ++i)
      EXPECT_EQ(entry[i], -1);
  }
}

struct P2 {
  double x, y;
};

double HullArea(std::vector<P2> p) {
  std::sort(p.begin(), p.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  std::vector<P2> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0)
      --k;
    hull[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0)
      --k;
    hull[k++] = p[i - 1];
  }
  double area = 0.0;
  for (size_t i = 0; i + 1 < k; ++i)
    area += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
  return std::fabs(area) / 2;
}

TEST(KSAabb, BoxAreaIsTheProjectedSilhouette) {
  KS_AABB unit = {Point(0, 0, 0), Point(1, 1, 1)};
  KS_MATRIX44 identity;
  MatrixSetIdentity44(&identity);
  EXPECT_EQ(unit.ComputeBoxArea(Point(0.5f, 0.5f, 10), identity, 2, 2), 1.0f);
  EXPECT_EQ(unit.ComputeBoxArea(Point(0.5f, 0.5f, 10), identity, 4, 2), 2.0f);
  EXPECT_EQ(unit.ComputeBoxArea(Point(0.5f, 0.5f, 0.5f), identity, 4, 2), -1.0f);
  EXPECT_EQ(unit.ComputeBoxArea(Point(1, 0.5f, 0), identity, 4, 2), -1.0f);

  // Perspective views from outside: the silhouette is the convex hull of the
  // eight projected corners.
  mathtest::Random random(42);
  KS_AABB box = {Point(-1, -0.5f, -2), Point(2, 1.5f, 1)};
  for (int n = 0; n < 200; ++n) {
    double eye[3];
    do {
      for (double& e : eye)
        e = random.UniformD(-12, 12);
    } while (std::fabs(eye[0]) < 4 && std::fabs(eye[1]) < 4 && std::fabs(eye[2]) < 4);
    double forward[3] = {0.5 - eye[0], 0.5 - eye[1], -0.5 - eye[2]};
    double length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    for (double& f : forward)
      f /= length;
    double up[3] = {0, 1, 0};
    double right[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                       up[0] * forward[1] - up[1] * forward[0]};
    length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    for (double& r : right)
      r /= length;
    double trueUp[3] = {forward[1] * right[2] - forward[2] * right[1], forward[2] * right[0] - forward[0] * right[2],
                        forward[0] * right[1] - forward[1] * right[0]};
    // Row-vector view (rotate into right, up, forward after moving the eye
    // to the origin) followed by a projection whose w is the depth.
    KS_MATRIX44 view, projection, viewProjection;
    for (int i = 0; i < 3; ++i)
      view.r[i] = {static_cast<float>(right[i]), static_cast<float>(trueUp[i]), static_cast<float>(forward[i]), 0};
    float t[3];
    for (int j = 0; j < 3; ++j)
      t[j] = -static_cast<float>(eye[0] * (&view.r[0].x)[j] + eye[1] * (&view.r[1].x)[j] + eye[2] * (&view.r[2].x)[j]);
    view.r[3] = {t[0], t[1], t[2], 1};
    projection = {{{1.5f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 1, 1}, {0, 0, -0.1f, 0}}};
    MatrixMultiply44Out(view, &viewProjection, projection);
    KS_VECTOR4AL corners[8];
    box.ComputeVertices(corners);
    std::vector<P2> projected;
    for (const KS_VECTOR4AL& c : corners) {
      KS_VECTOR4AL p = VectorTransform44(c, viewProjection);
      projected.push_back({p.x / p.w * 320 + 320, p.y / p.w * 240 + 240});
    }
    float area =
        box.ComputeBoxArea({static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2]), 1},
                           viewProjection, 640, 480);
    EXPECT_NEAR(std::fabs(area), HullArea(projected), 1e-3 * HullArea(projected)) << n;
  }
}

} // namespace
