#pragma once
// What the intersection tests, finds and moving finds share: plane values,
// box frames and the canonical vertex order of the triangle-triangle test.
// Private to the geometry library's sources.
#include <cmath>
#include <utility>

#include "engine/math/KSShapes.h"
#include "engine/math/KSVectorOps.h"

namespace KSMT::detail {

inline V4 LoadPlane(const KS_PLANE& p) { return {_mm_load_ps(&p.a)}; }

// a x + b y + c z + d for the point's x, y and z.
inline float PlaneValue(V4 plane, V4 point) { return Dot3(plane, point) + W(plane); }

// Lanes x, y, z of a comparison mask.
constexpr int kXyz = 7;

// NaN in lanes x, y, z (HasNaN) or in any lane (HasNaN4). Composite tests
// check their inputs with these first: a NaN in one side or corner would leave
// the others to answer for the shape.
inline bool HasNaN(V4 a) { return (_mm_movemask_ps(_mm_cmpunord_ps(a.v, a.v)) & kXyz) != 0; }
inline bool HasNaN4(V4 a) { return _mm_movemask_ps(_mm_cmpunord_ps(a.v, a.v)) != 0; }
inline bool HasNaN(const KS_RECTANGLE& r) { return HasNaN(Load(r.origin) + Load(r.edge0) + Load(r.edge1)); }
inline bool HasNaN(const KS_TRIANGLE& t) { return HasNaN(Load(t.origin) + Load(t.edge0) + Load(t.edge1)); }
inline bool HasNaN(const KS_RSS& r) { return HasNaN(Load(r.origin) + Load(r.edge0) + Load(r.edge1) + Splat(r.radius)); }
inline bool HasNaN(const KS_AABB& b) { return HasNaN(Load(b.min) + Load(b.max)); }
inline bool HasNaN(const KS_OBB& b) {
  return HasNaN(Load(b.extent) + Load(b.transform.r[0]) + Load(b.transform.r[1]) + Load(b.transform.r[2]) +
                Load(b.transform.r[3]));
}
inline bool HasNaN(const KS_FRUSTUM& f) {
  V4 sum = Zero();
  for (const KS_PLANE& p : f.planes)
    sum = sum + V4{_mm_load_ps(&p.a)};
  return HasNaN4(sum);
}

// The abs-cross bound of half extents e and a direction h in the same frame:
// lane i is e_j |h_k| + e_k |h_j| for (i, j, k) cycling through (x, y, z), the
// box's projected radius on the axis h x (unit axis i).
inline V4 AbsCrossBound(V4 e, V4 h) {
  V4 a = Abs(h);
  V4 eYzx = {_mm_shuffle_ps(e.v, e.v, _MM_SHUFFLE(3, 0, 2, 1))};
  V4 eZxy = {_mm_shuffle_ps(e.v, e.v, _MM_SHUFFLE(3, 1, 0, 2))};
  V4 aYzx = {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1))};
  V4 aZxy = {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 1, 0, 2))};
  return eYzx * aZxy + eZxy * aYzx;
}

// A box as a centre, three unit axes and half extents. Local() takes a world
// vector into the box's frame (x, y, z the components along the axes, w 0).
struct BoxFrame {
  V4 centre;
  V4 extent;
  // The axes as columns: Local(v) = v.x t0 + v.y t1 + v.z t2.
  V4 t0, t1, t2;
  V4 axes[3];

  V4 Local(V4 v) const { return SplatLane<0>(v) * t0 + SplatLane<1>(v) * t1 + SplatLane<2>(v) * t2; }
  // A local vector back in world space (directions only: the centre is not
  // added).
  V4 World(V4 local) const {
    return SplatLane<0>(local) * axes[0] + SplatLane<1>(local) * axes[1] + SplatLane<2>(local) * axes[2];
  }
};

inline BoxFrame MakeFrame(const KS_AABB& box) {
  V4 lo = Load(box.min), hi = Load(box.max);
  BoxFrame f;
  f.centre = WithW((lo + hi) * 0.5f, 1.0f);
  f.extent = ClearW((hi - lo) * 0.5f);
  f.axes[0] = f.t0 = Set(1.0f, 0.0f, 0.0f, 0.0f);
  f.axes[1] = f.t1 = Set(0.0f, 1.0f, 0.0f, 0.0f);
  f.axes[2] = f.t2 = Set(0.0f, 0.0f, 1.0f, 0.0f);
  return f;
}

inline BoxFrame MakeFrame(const KS_OBB& box) {
  BoxFrame f;
  f.centre = WithW(Load(box.transform.r[3]), 1.0f);
  f.extent = ClearW(Load(box.extent));
  for (int i = 0; i < 3; ++i)
    f.axes[i] = ClearW(Load(box.transform.r[i]));
  // Transpose the three axes into columns.
  __m128 a0 = f.axes[0].v, a1 = f.axes[1].v, a2 = f.axes[2].v, a3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  f.t0 = {a0};
  f.t1 = {a1};
  f.t2 = {a2};
  return f;
}

// ---- Triangle against triangle ----------------------------------------------

// Signed distances of each triangle's vertices to the other's plane, scaled by
// the length of that plane's normal; a distance within FLT_EPSILON of the unit
// plane counts as 0.
struct TrianglePair {
  V4 p1, q1, r1, p2, q2, r2;
  V4 n1, n2;          // edge0 x edge1 of each, not normalised
  float d1[3], d2[3]; // triangle 1's vertices against plane 2, triangle 2's against plane 1
  bool separated;     // one triangle wholly on one side of the other's plane
  bool coplanar;      // all of one triangle's distances are 0
};

inline float SnapDistance(float d, float limitSq) { return d * d <= limitSq ? 0.0f : d; }

inline TrianglePair MakeTrianglePair(const KS_TRIANGLE& a, const KS_TRIANGLE& b) {
  TrianglePair t;
  V4 e0 = ClearW(Load(a.edge0)), e1 = ClearW(Load(a.edge1));
  V4 f0 = ClearW(Load(b.edge0)), f1 = ClearW(Load(b.edge1));
  t.p1 = WithW(Load(a.origin), 1.0f);
  t.q1 = t.p1 + e0;
  t.r1 = t.p1 + e1;
  t.p2 = WithW(Load(b.origin), 1.0f);
  t.q2 = t.p2 + f0;
  t.r2 = t.p2 + f1;
  t.n1 = Cross3(e0, e1);
  t.n2 = Cross3(f0, f1);
  t.separated = false;
  t.coplanar = false;
  // |n . x| <= FLT_EPSILON |n|, compared in squares.
  constexpr float kEpsilonSq = kEpsilon * kEpsilon;
  float limit1 = LengthSq3(t.n1) * kEpsilonSq, limit2 = LengthSq3(t.n2) * kEpsilonSq;
  t.d2[0] = SnapDistance(Dot3(t.n1, t.p2 - t.p1), limit1);
  t.d2[1] = SnapDistance(Dot3(t.n1, t.q2 - t.p1), limit1);
  t.d2[2] = SnapDistance(Dot3(t.n1, t.r2 - t.p1), limit1);
  if ((t.d2[0] > 0.0f && t.d2[1] > 0.0f && t.d2[2] > 0.0f) || (t.d2[0] < 0.0f && t.d2[1] < 0.0f && t.d2[2] < 0.0f)) {
    t.separated = true;
    return t;
  }
  t.d1[0] = SnapDistance(Dot3(t.n2, t.p1 - t.p2), limit2);
  t.d1[1] = SnapDistance(Dot3(t.n2, t.q1 - t.p2), limit2);
  t.d1[2] = SnapDistance(Dot3(t.n2, t.r1 - t.p2), limit2);
  if ((t.d1[0] > 0.0f && t.d1[1] > 0.0f && t.d1[2] > 0.0f) || (t.d1[0] < 0.0f && t.d1[1] < 0.0f && t.d1[2] < 0.0f)) {
    t.separated = true;
    return t;
  }
  t.coplanar = (t.d1[0] == 0.0f && t.d1[1] == 0.0f && t.d1[2] == 0.0f) ||
               (t.d2[0] == 0.0f && t.d2[1] == 0.0f && t.d2[2] == 0.0f);
  return t;
}

// Coplanar triangles overlap unless some side of either has the whole other
// triangle on or beyond it; a zero-area triangle has no outward side normals
// and so never overlaps here.
inline bool CoplanarOverlap(const TrianglePair& t) {
  struct Tri {
    V4 v[3];
    V4 n;
  };
  const Tri tris[2] = {{{t.p1, t.q1, t.r1}, t.n1}, {{t.p2, t.q2, t.r2}, t.n2}};
  for (int which = 0; which < 2; ++which) {
    const Tri& own = tris[which];
    const Tri& other = tris[1 - which];
    for (int i = 0; i < 3; ++i) {
      V4 start = own.v[i], end = own.v[(i + 1) % 3];
      V4 outward = Cross3(end - start, own.n);
      float side = Dot3(outward, start);
      float a = Dot3(outward, other.v[0]), b = Dot3(outward, other.v[1]), c = Dot3(outward, other.v[2]);
      // Written so that NaN separates.
      if (!(side > a || side > b || side > c)) return false;
    }
  }
  return true;
}

// The canonical order of the Guigue-Devillers test: L1 is the vertex of
// triangle 1 alone on its side of plane 2 and L2 that of triangle 2 alone on
// its side of plane 1, both triangles ordered so that the lone vertices lie on
// the positive sides (a zero distance joins whichever side leaves one vertex
// alone). dL1, dX1, dY1 are triangle 1's distances to plane 2 in that order.
struct CanonicalPair {
  V4 l1, x1, y1, l2, x2, y2;
  float dl1, dx1, dy1, dl2, dx2, dy2;
};

// How one triangle is rotated (0: p first, 1: q first, 2: r first) and
// whether the other triangle must be mirrored, from the signs of its three
// distances. False for three zero distances.
inline bool CanonicalRotation(float dp, float dq, float dr, int& rotation, bool& mirror) {
  if (dp > 0.0f) {
    if (dq > 0.0f) {
      rotation = 2, mirror = true;
    } else if (dr > 0.0f) {
      rotation = 1, mirror = true;
    } else {
      rotation = 0, mirror = false;
    }
  } else if (dp < 0.0f) {
    if (dq < 0.0f) {
      rotation = 2, mirror = false;
    } else if (dr < 0.0f) {
      rotation = 1, mirror = false;
    } else {
      rotation = 0, mirror = true;
    }
  } else if (dq < 0.0f) {
    if (dr >= 0.0f) {
      rotation = 1, mirror = true;
    } else {
      rotation = 0, mirror = false;
    }
  } else if (dq > 0.0f) {
    if (dr > 0.0f) {
      rotation = 0, mirror = true;
    } else {
      rotation = 1, mirror = false;
    }
  } else if (dr > 0.0f) {
    rotation = 2, mirror = false;
  } else if (dr < 0.0f) {
    rotation = 2, mirror = true;
  } else {
    return false;
  }
  return true;
}

inline void Rotate(int rotation, V4& p, V4& q, V4& r, float& dp, float& dq, float& dr) {
  if (rotation == 1) {
    V4 v = p;
    p = q, q = r, r = v;
    float d = dp;
    dp = dq, dq = dr, dr = d;
  } else if (rotation == 2) {
    V4 v = p;
    p = r, r = q, q = v;
    float d = dp;
    dp = dr, dr = dq, dq = d;
  }
}

// Brings a pair in general position (not separated, not coplanar) into the
// canonical order. False when the signs leave no lone vertex (NaN distances).
inline bool MakeCanonical(const TrianglePair& t, CanonicalPair& c) {
  c.l1 = t.p1, c.x1 = t.q1, c.y1 = t.r1;
  c.dl1 = t.d1[0], c.dx1 = t.d1[1], c.dy1 = t.d1[2];
  c.l2 = t.p2, c.x2 = t.q2, c.y2 = t.r2;
  c.dl2 = t.d2[0], c.dx2 = t.d2[1], c.dy2 = t.d2[2];
  int rotation;
  bool mirror;
  if (!CanonicalRotation(c.dl1, c.dx1, c.dy1, rotation, mirror)) return false;
  Rotate(rotation, c.l1, c.x1, c.y1, c.dl1, c.dx1, c.dy1);
  if (mirror) {
    std::swap(c.x2, c.y2);
    std::swap(c.dx2, c.dy2);
  }
  if (!CanonicalRotation(c.dl2, c.dx2, c.dy2, rotation, mirror)) return false;
  Rotate(rotation, c.l2, c.x2, c.y2, c.dl2, c.dx2, c.dy2);
  if (mirror) {
    std::swap(c.x1, c.y1);
    std::swap(c.dx1, c.dy1);
  }
  return true;
}

// The two orientation determinants: the triangles' intervals on the common
// line overlap when neither is positive. NaN never overlaps.
inline bool CanonicalOverlap(const CanonicalPair& c) {
  float first = Dot3(Cross3(c.x1 - c.l1, c.x2 - c.l2), c.l1 - c.l2);
  if (!(first <= 0.0f)) return false;
  float second = Dot3(Cross3(c.y1 - c.l1, c.y2 - c.l2), c.l2 - c.l1);
  return second <= 0.0f;
}

} // namespace KSMT::detail
