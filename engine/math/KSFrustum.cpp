// Derived geometry of a frustum: corners, edges and face triangles, used by
// the frustum tests.
#include <cmath>

#include "engine/math/KSShapes.h"
#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

constexpr unsigned int kFrustumEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 7, 6, 6, 4, 4, 5, 5, 7, 1, 5, 6, 2, 3, 7, 4, 0};

constexpr unsigned int kFrustumTriangles[36] = {0, 2, 1, 1, 2, 3, 5, 1, 3, 5, 3, 7, 5, 7, 6, 5, 6, 4,
                                                4, 6, 2, 4, 2, 0, 4, 0, 1, 4, 1, 5, 2, 6, 7, 2, 7, 3};

V4 PlaneVector(const KS_PLANE& p) { return Set(p.a, p.b, p.c, p.d); }

} // namespace

bool KS_FRUSTUM::ComputeVertices(KS_VECTOR4AL* out) const {
  if (!out) return false;
  for (unsigned int corner = 0; corner < 8; ++corner) {
    V4 p0 = PlaneVector(planes[(corner & 1) ? 1 : 0]);
    V4 p1 = PlaneVector(planes[(corner & 2) ? 2 : 3]);
    V4 p2 = PlaneVector(planes[(corner & 4) ? 5 : 4]);
    V4 n0 = ClearW(p0), n1 = ClearW(p1), n2 = ClearW(p2);
    V4 c12 = Cross3(n1, n2);
    float det = Dot3(n0, c12);
    // Three planes without one common point leave the caller's value.
    if (std::fabs(det) < kEpsilon) continue;
    V4 sum = c12 * W(p0) + Cross3(n2, n0) * W(p1) + Cross3(n0, n1) * W(p2);
    V4 point = -(sum / Splat(det));
    StoreTo(out[corner], WithW(point, 1.0f));
  }
  return true;
}

const unsigned int* KS_FRUSTUM::GetEdges() const { return kFrustumEdges; }

bool KS_FRUSTUM::GetTriangleIndices(unsigned int* out) const {
  if (!out) return false;
  for (int i = 0; i < 36; ++i)
    out[i] = kFrustumTriangles[i];
  return true;
}

bool KS_FRUSTUM::ComputeTriangles(KS_TRIANGLE* out) const {
  if (!out) return false;
  KS_VECTOR4AL corners[8] = {};
  ComputeVertices(corners);
  for (int i = 0; i < 12; ++i) {
    V4 a = Load(corners[kFrustumTriangles[3 * i]]);
    V4 b = Load(corners[kFrustumTriangles[3 * i + 1]]);
    V4 c = Load(corners[kFrustumTriangles[3 * i + 2]]);
    out[i].origin = Store(WithW(a, 1.0f));
    out[i].edge0 = Store(WithW(b - a, 0.0f));
    out[i].edge1 = Store(WithW(c - a, 0.0f));
  }
  return true;
}

} // namespace KSMT
