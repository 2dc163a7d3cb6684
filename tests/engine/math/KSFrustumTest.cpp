#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "engine/math/KSMath.h"
#include "tests/engine/math/MathTestUtil.h"

namespace frustum_test {

using namespace KSMT;

namespace {

float PlaneValue(const KS_PLANE& p, const KS_VECTOR4AL& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// The planes of the box [-1, 2] x [-3, 4] x [-5, 6] with outward normals:
// 0 is -x, 1 is +x, 2 is +y, 3 is -y, 4 is -z, 5 is +z.
KS_FRUSTUM BoxFrustum() {
  return {{{-1, 0, 0, -1}, {1, 0, 0, -2}, {0, 1, 0, -4}, {0, -1, 0, -3}, {0, 0, -1, -5}, {0, 0, 1, -6}}};
}

// A perspective view looking down +z from the origin, near 1, far 10, with
// planes of different lengths so that nothing relies on unit normals.
KS_FRUSTUM Perspective() {
  return {{{-2, 0, -1, 0}, {2, 0, -1, 0}, {0, 3, -1.5f, 0}, {0, -3, -1.5f, 0}, {0, 0, -1, 1}, {0, 0, 2, -20}}};
}

TEST(KSFrustum, CornersFollowTheirPlaneTriples) {
  KS_VECTOR4AL corners[8];
  ASSERT_TRUE(BoxFrustum().ComputeVertices(corners));
  for (int i = 0; i < 8; ++i) {
    float x = (i & 1) ? 2.0f : -1.0f;
    float y = (i & 2) ? 4.0f : -3.0f;
    float z = (i & 4) ? 6.0f : -5.0f;
    EXPECT_EQ(corners[i].x, x) << i;
    EXPECT_EQ(corners[i].y, y) << i;
    EXPECT_EQ(corners[i].z, z) << i;
    EXPECT_EQ(corners[i].w, 1.0f) << i;
  }
  KS_FRUSTUM view = Perspective();
  ASSERT_TRUE(view.ComputeVertices(corners));
  for (int i = 0; i < 8; ++i) {
    const KS_PLANE* own[3] = {&view.planes[(i & 1) ? 1 : 0], &view.planes[(i & 2) ? 2 : 3],
                              &view.planes[(i & 4) ? 5 : 4]};
    for (const KS_PLANE* p : own)
      EXPECT_NEAR(PlaneValue(*p, corners[i]), 0.0f, 1e-5f) << i;
    for (const KS_PLANE& p : view.planes)
      EXPECT_LE(PlaneValue(p, corners[i]), 1e-5f) << i;
  }
  EXPECT_NEAR(corners[0].z, 1.0f, 1e-6f);
  EXPECT_NEAR(corners[7].z, 10.0f, 1e-5f);
  EXPECT_NEAR(corners[7].x, 5.0f, 1e-5f);
  EXPECT_NEAR(corners[0].x, -0.5f, 1e-6f);
}

TEST(KSFrustum, CornersOfPlanesWithoutACommonPointAreNotWritten) {
  KS_FRUSTUM f = BoxFrustum();
  f.planes[0] = {-1, 0.5f, 0, -1};
  f.planes[3] = {2, -1, 0, -3}; // parallel to plane 0
  KS_VECTOR4AL corners[8] = {};
  corners[0] = {9, 9, 9, 9};
  ASSERT_TRUE(f.ComputeVertices(corners));
  EXPECT_EQ(corners[0].x, 9.0f); // left as it was
  EXPECT_EQ(corners[4].w, 0.0f);
  for (int i : {1, 2, 3, 5, 6, 7})
    EXPECT_EQ(corners[i].w, 1.0f) << i;
  KS_TRIANGLE triangles[12];
  ASSERT_TRUE(f.ComputeTriangles(triangles));
  // Triangle 7 is (4, 2, 0): corners 4 and 0 read as the zero vector.
  EXPECT_EQ(triangles[7].origin.x, 0.0f);
  EXPECT_EQ(triangles[7].origin.w, 1.0f);
  EXPECT_EQ(triangles[7].edge1.x, 0.0f);
  EXPECT_EQ(triangles[7].edge0.y, corners[2].y);
}

TEST(KSFrustum, EdgesAndTrianglesCoverTheBox) {
  KS_FRUSTUM f = BoxFrustum();
  const unsigned int* edges = f.GetEdges();
  const unsigned int expectedEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 7, 6, 6, 4, 4, 5, 5, 7, 1, 5, 6, 2, 3, 7, 4, 0};
  std::set<std::pair<unsigned int, unsigned int>> distinct;
  for (int i = 0; i < 24; ++i)
    EXPECT_EQ(edges[i], expectedEdges[i]);
  for (int i = 0; i < 12; ++i) {
    unsigned int a = edges[2 * i], b = edges[2 * i + 1];
    EXPECT_EQ(__builtin_popcount(a ^ b), 1) << i; // neighbours differ in one plane
    distinct.insert({std::min(a, b), std::max(a, b)});
  }
  EXPECT_EQ(distinct.size(), 12u);

  unsigned int indices[36];
  ASSERT_TRUE(f.GetTriangleIndices(indices));
  EXPECT_EQ(indices[0], 0u);
  EXPECT_EQ(indices[1], 2u);
  EXPECT_EQ(indices[35], 3u);
  KS_VECTOR4AL corners[8];
  f.ComputeVertices(corners);
  KS_TRIANGLE triangles[12];
  ASSERT_TRUE(f.ComputeTriangles(triangles));
  double area = 0.0;
  for (int i = 0; i < 12; ++i) {
    const KS_TRIANGLE& t = triangles[i];
    const KS_VECTOR4AL& a = corners[indices[3 * i]];
    EXPECT_EQ(t.origin.x, a.x);
    EXPECT_EQ(t.origin.w, 1.0f);
    EXPECT_EQ(t.edge0.w, 0.0f);
    EXPECT_EQ(t.edge0.x, corners[indices[3 * i + 1]].x - a.x);
    EXPECT_EQ(t.edge1.z, corners[indices[3 * i + 2]].z - a.z);
    double cx = t.edge0.y * t.edge1.z - t.edge0.z * t.edge1.y;
    double cy = t.edge0.z * t.edge1.x - t.edge0.x * t.edge1.z;
    double cz = t.edge0.x * t.edge1.y - t.edge0.y * t.edge1.x;
    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  // Two triangles per face: the surface of the 3 x 7 x 11 box.
  EXPECT_NEAR(area, 2.0 * (3 * 7 + 3 * 11 + 7 * 11), 1e-9);
}

TEST(KSFrustum, NullOutputsAreRefused) {
  KS_FRUSTUM f = BoxFrustum();
  EXPECT_FALSE(f.ComputeVertices(nullptr));
  EXPECT_FALSE(f.GetTriangleIndices(nullptr));
  EXPECT_FALSE(f.ComputeTriangles(nullptr));
}

} // namespace

} // namespace frustum_test
