#pragma once
// Double-precision references for the intersection tests, finds and moving
// finds. They share nothing with the library's methods: convex shapes are
// compared by their signed separation over a complete set of candidate axes,
// spheres and capsules by exact distances, and everything is formed again from
// the shapes' corners in double precision.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/math/KSShapes.h"
#include "tests/engine/math/MathTestUtil.h"

namespace isectref {

struct D3 {
  double x, y, z;
};
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator-(D3 a) { return {-a.x, -a.y, -a.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Norm2(D3 a) { return Dot(a, a); }
inline double Norm(D3 a) { return std::sqrt(Norm2(a)); }
inline D3 ToD(const KSMT::KS_VECTOR4AL& v) { return {v.x, v.y, v.z}; }
inline double At(D3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
inline KSMT::KS_VECTOR4AL F(D3 v, float w) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w};
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Convex shapes as corners, edge directions and face normals ---------------

struct Hull {
  std::array<D3, 8> points;
  int pointCount = 0;
  std::array<D3, 12> edges;
  int edgeCount = 0;
  std::array<D3, 6> normals;
  int normalCount = 0;

  void AddPoint(D3 p) { points[pointCount++] = p; }
  void AddEdge(D3 e) { edges[edgeCount++] = e; }
  void AddNormal(D3 n) { normals[normalCount++] = n; }
  double Scale() const {
    double m = 0;
    for (int i = 0; i < pointCount; ++i)
      m = std::max({m, std::fabs(points[i].x), std::fabs(points[i].y), std::fabs(points[i].z)});
    return m;
  }
};

inline Hull SegmentHull(D3 p, D3 d) {
  Hull h;
  h.AddPoint(p);
  h.AddPoint(p + d);
  h.AddEdge(d);
  return h;
}

inline Hull TriangleHull(const KSMT::KS_TRIANGLE& t) {
  D3 o = ToD(t.origin), e0 = ToD(t.edge0), e1 = ToD(t.edge1);
  Hull h;
  h.AddPoint(o);
  h.AddPoint(o + e0);
  h.AddPoint(o + e1);
  h.AddEdge(e0);
  h.AddEdge(e1);
  h.AddEdge(e1 - e0);
  h.AddNormal(Cross(e0, e1));
  return h;
}

inline Hull RectangleHull(const KSMT::KS_RECTANGLE& r) {
  D3 o = ToD(r.origin), e0 = ToD(r.edge0), e1 = ToD(r.edge1);
  Hull h;
  h.AddPoint(o);
  h.AddPoint(o + e0);
  h.AddPoint(o + e1);
  h.AddPoint(o + e0 + e1);
  h.AddEdge(e0);
  h.AddEdge(e1);
  h.AddNormal(Cross(e0, e1));
  return h;
}

// A box as centre, unit axes and half extents.
struct Box {
  D3 centre;
  D3 axes[3];
  double half[3];

  D3 Local(D3 p) const {
    D3 d = p - centre;
    return {Dot(d, axes[0]), Dot(d, axes[1]), Dot(d, axes[2])};
  }
  D3 World(D3 local) const { return centre + axes[0] * local.x + axes[1] * local.y + axes[2] * local.z; }
  // The nearest point of the solid box.
  D3 Clamp(D3 p) const {
    D3 l = Local(p);
    return World(
        {std::clamp(l.x, -half[0], half[0]), std::clamp(l.y, -half[1], half[1]), std::clamp(l.z, -half[2], half[2])});
  }
  double DistanceSq(D3 p) const { return Norm2(p - Clamp(p)); }
  bool Contains(D3 p, double margin = 0) const {
    D3 l = Local(p);
    return std::fabs(l.x) <= half[0] - margin && std::fabs(l.y) <= half[1] - margin &&
           std::fabs(l.z) <= half[2] - margin;
  }
  Hull AsHull() const {
    Hull h;
    for (int i = 0; i < 8; ++i)
      h.AddPoint(World({(i & 1) ? half[0] : -half[0], (i & 2) ? half[1] : -half[1], (i & 4) ? half[2] : -half[2]}));
    for (const D3& a : axes) {
      h.AddEdge(a);
      h.AddNormal(a);
    }
    return h;
  }
};

inline Box ToBox(const KSMT::KS_AABB& b) {
  D3 lo = ToD(b.min), hi = ToD(b.max);
  return {
      (lo + hi) * 0.5, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2}};
}

inline Box ToBox(const KSMT::KS_OBB& b) {
  return {ToD(b.transform.r[3]),
          {ToD(b.transform.r[0]), ToD(b.transform.r[1]), ToD(b.transform.r[2])},
          {b.extent.x, b.extent.y, b.extent.z}};
}

// The largest gap between the shapes' projections over the candidate axes:
// the face normals, the products of edges of the two shapes, and the products
// of each edge with each normal (the in-plane normals that separate flat
// shapes lying in one plane). Positive: the shapes are at least that far
// apart. Negative: they overlap, and no translation shorter than its
// magnitude separates them. The axis set is complete for convex polytopes, so
// the sign decides.
inline double Separation(const Hull& a, const Hull& b) {
  double scale = std::max(a.Scale(), b.Scale()) + 1;
  double best = -kInf;
  auto tryAxis = [&](D3 axis) {
    double length = Norm(axis);
    if (length < 1e-9 * scale) return;
    axis = axis * (1 / length);
    double aLo = kInf, aHi = -kInf, bLo = kInf, bHi = -kInf;
    for (int i = 0; i < a.pointCount; ++i) {
      double p = Dot(axis, a.points[i]);
      aLo = std::min(aLo, p);
      aHi = std::max(aHi, p);
    }
    for (int i = 0; i < b.pointCount; ++i) {
      double p = Dot(axis, b.points[i]);
      bLo = std::min(bLo, p);
      bHi = std::max(bHi, p);
    }
    best = std::max(best, std::max(bLo - aHi, aLo - bHi));
  };
  const Hull* both[2] = {&a, &b};
  for (const Hull* h : both)
    for (int i = 0; i < h->normalCount; ++i)
      tryAxis(h->normals[i]);
  for (int i = 0; i < a.edgeCount; ++i)
    for (int j = 0; j < b.edgeCount; ++j)
      tryAxis(Cross(a.edges[i], b.edges[j]));
  for (const Hull* he : both)
    for (int i = 0; i < he->edgeCount; ++i)
      for (const Hull* hn : both)
        for (int j = 0; j < hn->normalCount; ++j)
          tryAxis(Cross(he->edges[i], hn->normals[j]));
  return best;
}

// ---- Distances -----------------------------------------------------------------

inline double PointSegmentSq(D3 x, D3 a, D3 d) {
  double l = Norm2(d);
  double t = l > 0 ? std::clamp(Dot(x - a, d) / l, 0.0, 1.0) : 0.0;
  return Norm2(x - (a + d * t));
}

// Point against a triangle (triangle) or parallelogram: the foot of the
// perpendicular when it falls inside, else the nearest side.
inline double PointFaceSq(D3 x, D3 o, D3 e0, D3 e1, bool triangle) {
  double a = Norm2(e0), b = Dot(e0, e1), c = Norm2(e1);
  D3 k = x - o;
  double r0 = Dot(k, e0), r1 = Dot(k, e1), det = a * c - b * b;
  if (det > 1e-12 * a * c) {
    double s = (c * r0 - b * r1) / det, u = (a * r1 - b * r0) / det;
    bool inside = triangle ? (s >= 0 && u >= 0 && s + u <= 1) : (s >= 0 && s <= 1 && u >= 0 && u <= 1);
    if (inside) return Norm2(x - (o + e0 * s + e1 * u));
  }
  double best = std::min(PointSegmentSq(x, o, e0), PointSegmentSq(x, o, e1));
  if (triangle) return std::min(best, PointSegmentSq(x, o + e0, e1 - e0));
  best = std::min(best, PointSegmentSq(x, o + e0, e1));
  return std::min(best, PointSegmentSq(x, o + e1, e0));
}

inline double PointTriangleSq(D3 x, const KSMT::KS_TRIANGLE& t) {
  return PointFaceSq(x, ToD(t.origin), ToD(t.edge0), ToD(t.edge1), true);
}
inline double PointRectangleSq(D3 x, const KSMT::KS_RECTANGLE& r) {
  return PointFaceSq(x, ToD(r.origin), ToD(r.edge0), ToD(r.edge1), false);
}

// Minimum of a function convex on [lo, hi] by golden-section search.
inline double MinimiseConvex(const std::function<double(double)>& f, double lo, double hi, double* argmin = nullptr,
                             int iterations = 80) {
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double a = lo, b = hi;
  double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
  double f1 = f(x1), f2 = f(x2);
  for (int i = 0; i < iterations; ++i) {
    if (f1 < f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - ratio * (b - a);
      f1 = f(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + ratio * (b - a);
      f2 = f(x2);
    }
  }
  double best = std::min(f1, f2), at = f1 < f2 ? x1 : x2;
  double flo = f(lo), fhi = f(hi);
  if (flo <= best) best = flo, at = lo;
  if (fhi < best) best = fhi, at = hi;
  if (argmin) *argmin = at;
  return best;
}

// Distance from a segment to a convex solid given by its point distance
// (convex along the segment).
inline double SegmentDistance(D3 p, D3 d, const std::function<double(D3)>& pointDistance) {
  return MinimiseConvex([&](double t) { return pointDistance(p + d * t); }, 0, 1);
}

// ---- Frustums -------------------------------------------------------------------

// The planes' common points in double precision, numbered as the library's
// corners (bit 0: plane 1 instead of 0; bit 1: plane 2 instead of 3; bit 2:
// plane 5 instead of 4).
inline Hull FrustumHull(const KSMT::KS_FRUSTUM& f) {
  Hull h;
  for (int i = 0; i < 8; ++i) {
    const KSMT::KS_PLANE* p[3] = {&f.planes[(i & 1) ? 1 : 0], &f.planes[(i & 2) ? 2 : 3], &f.planes[(i & 4) ? 5 : 4]};
    D3 n[3];
    double d[3];
    for (int k = 0; k < 3; ++k) {
      n[k] = {p[k]->a, p[k]->b, p[k]->c};
      d[k] = p[k]->d;
    }
    D3 c12 = Cross(n[1], n[2]), c20 = Cross(n[2], n[0]), c01 = Cross(n[0], n[1]);
    double det = Dot(n[0], c12);
    h.AddPoint((c12 * d[0] + c20 * d[1] + c01 * d[2]) * (-1 / det));
  }
  // Edge directions: the products of the twelve pairs of adjacent planes.
  const int pairs[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                            {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}};
  for (const auto& pr : pairs) {
    const KSMT::KS_PLANE& a = f.planes[pr[0]];
    const KSMT::KS_PLANE& b = f.planes[pr[1]];
    h.AddEdge(Cross({a.a, a.b, a.c}, {b.a, b.b, b.c}));
  }
  for (int i = 0; i < 6; ++i)
    h.AddNormal({f.planes[i].a, f.planes[i].b, f.planes[i].c});
  return h;
}

// Signed distance of a point to the frustum's planes, each normalised: the
// largest value, negative inside.
inline double FrustumDepth(const KSMT::KS_FRUSTUM& f, D3 p) {
  double worst = -kInf;
  for (const KSMT::KS_PLANE& plane : f.planes) {
    D3 n = {plane.a, plane.b, plane.c};
    double length = Norm(n);
    worst = std::max(worst, (Dot(n, p) + plane.d) / length);
  }
  return worst;
}

// A perspective frustum of a random camera, its planes scaled by random
// factors so that nothing relies on unit normals.
inline KSMT::KS_FRUSTUM RandomFrustum(mathtest::Random& r) {
  auto unit = [&]() {
    D3 v;
    do
      v = {r.UniformD(-1, 1), r.UniformD(-1, 1), r.UniformD(-1, 1)};
    while (Norm2(v) < 0.05 || Norm2(v) > 1);
    return v * (1 / Norm(v));
  };
  D3 eye = {r.UniformD(-3, 3), r.UniformD(-3, 3), r.UniformD(-3, 3)};
  D3 forward = unit();
  D3 right = Cross(forward, unit());
  right = right * (1 / Norm(right));
  D3 up = Cross(right, forward);
  double tanX = r.UniformD(0.3, 1.2), tanY = r.UniformD(0.3, 1.2);
  double nearD = r.UniformD(0.2, 1.5), farD = r.UniformD(4, 10);
  auto plane = [&](D3 n, D3 through) {
    double k = r.UniformD(0.5, 3);
    D3 s = n * k;
    return KSMT::KS_PLANE{static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z),
                          static_cast<float>(-Dot(s, through))};
  };
  KSMT::KS_FRUSTUM f;
  f.planes[0] = plane(forward * (-tanX) - right, eye);  // left
  f.planes[1] = plane(forward * (-tanX) + right, eye);  // right
  f.planes[2] = plane(forward * (-tanY) + up, eye);     // top
  f.planes[3] = plane(forward * (-tanY) - up, eye);     // bottom
  f.planes[4] = plane(-forward, eye + forward * nearD); // near
  f.planes[5] = plane(forward, eye + forward * farD);   // far
  return f;
}

// ---- Random shapes ---------------------------------------------------------------------

inline D3 RandomUnit(mathtest::Random& r) {
  D3 v;
  do
    v = {r.UniformD(-1, 1), r.UniformD(-1, 1), r.UniformD(-1, 1)};
  while (Norm2(v) < 0.05 || Norm2(v) > 1);
  return v * (1 / Norm(v));
}

inline D3 RandomD3(mathtest::Random& r, double range) {
  return {r.UniformD(-range, range), r.UniformD(-range, range), r.UniformD(-range, range)};
}

struct Linear4 {
  KSMT::KS_VECTOR4AL origin, direction;
};

inline KSMT::KS_TRIANGLE RandomTriangle(mathtest::Random& r) {
  return {F(RandomD3(r, 3), 1), F(RandomD3(r, 4), 0), F(RandomD3(r, 4), 0)};
}

inline KSMT::KS_RECTANGLE RandomRectangle(mathtest::Random& r) {
  D3 a = RandomUnit(r), b = RandomUnit(r);
  b = b - a * Dot(a, b);
  b = b * (1 / Norm(b));
  return {F(a * r.UniformD(0.5, 6), 0), F(b * r.UniformD(0.5, 6), 0), F(RandomD3(r, 3), 1)};
}

inline KSMT::KS_AABB RandomAabb(mathtest::Random& r) {
  D3 c = RandomD3(r, 2.5), h = {r.UniformD(0.3, 3), r.UniformD(0.3, 3), r.UniformD(0.3, 3)};
  return {F(c - h, 1), F(c + h, 1)};
}

inline KSMT::KS_OBB RandomObb(mathtest::Random& r) {
  D3 a = RandomUnit(r), b = RandomUnit(r);
  b = b - a * Dot(a, b);
  b = b * (1 / Norm(b));
  D3 c = Cross(a, b);
  KSMT::KS_OBB box;
  box.extent = {static_cast<float>(r.UniformD(0.3, 3)), static_cast<float>(r.UniformD(0.3, 3)),
                static_cast<float>(r.UniformD(0.3, 3)), 1.0f};
  box.transform.r[0] = F(a, 0);
  box.transform.r[1] = F(b, 0);
  box.transform.r[2] = F(c, 0);
  box.transform.r[3] = F(RandomD3(r, 2.5), 1);
  return box;
}

inline KSMT::KS_PLANE RandomPlane(mathtest::Random& r) {
  D3 n = RandomUnit(r);
  return {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
          static_cast<float>(-Dot(n, RandomD3(r, 3)))};
}

// A linear shape either at random or through a random point near the given
// one, so that both outcomes are common.
inline Linear4 RandomLinear(mathtest::Random& r, D3 near) {
  D3 d;
  do
    d = RandomD3(r, 4);
  while (Norm2(d) < 0.25);
  D3 origin = r.Int(0, 1) ? RandomD3(r, 6) : near + RandomD3(r, 1.5) - d * r.UniformD(0.1, 0.9);
  return {F(origin, 1), F(d, 0)};
}

inline D3 Centre(const KSMT::KS_TRIANGLE& t) { return ToD(t.origin) + (ToD(t.edge0) + ToD(t.edge1)) * (1.0 / 3); }
inline D3 Centre(const KSMT::KS_RECTANGLE& q) { return ToD(q.origin) + (ToD(q.edge0) + ToD(q.edge1)) * 0.5; }
inline D3 Centre(const KSMT::KS_AABB& b) { return (ToD(b.min) + ToD(b.max)) * 0.5; }
inline D3 Centre(const KSMT::KS_OBB& b) { return ToD(b.transform.r[3]); }

} // namespace isectref
