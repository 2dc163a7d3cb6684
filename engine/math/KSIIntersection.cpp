// Overlap tests between the shape records: parametric tests of segments, rays
// and lines against faces, separating axes for boxes, region tests for
// spheres, the Guigue-Devillers test for triangle pairs, composite tests by
// sides and edges, and the frustum classifications.
//
// Every acceptance is written as "the overlap condition holds" rather than
// "no separating condition holds", so that a NaN anywhere in the input fails
// the comparison it reaches and the test answers no hit.
#include "engine/math/KSIIntersection.h"

#include <cmath>

#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersectionDetail.h"
#include "engine/math/KSMatrix44.h"
#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

enum class HitLinear { Segment, Ray, Line };

// ---- Segments, rays and lines against faces ---------------------------------

// The parametric test: Cramer's rule on origin + t D = face origin + s e0 +
// u e1 with the triple products of the edges and the direction. The face
// parameters s / det and u / det (for a triangle, also their sum) and the
// linear parameter t / det must lie in [0, 1); rays and lines drop the upper
// bound of t, lines the lower one too.
template <HitLinear K, bool Triangle> bool Parametric(V4 origin, V4 direction, V4 faceOrigin, V4 e0, V4 e1) {
  V4 p = Cross3(direction, e1);
  float det = Dot3(e0, p);
  if (!(std::fabs(det) >= kEpsilon)) return false;
  float sign = det >= 0.0f ? 1.0f : -1.0f;
  det = std::fabs(det);
  V4 offset = origin - faceOrigin;
  float s = sign * Dot3(offset, p);
  if (!(s >= 0.0f && s < det)) return false;
  V4 q = Cross3(offset, e0);
  float u = sign * Dot3(direction, q);
  if constexpr (Triangle) {
    if (!(u >= 0.0f && s + u < det)) return false;
  } else {
    if (!(u >= 0.0f && u < det)) return false;
  }
  if constexpr (K == HitLinear::Line) return true;
  float t = sign * Dot3(e1, q);
  if constexpr (K == HitLinear::Ray) return t >= 0.0f;
  return t >= 0.0f && t < det;
}

template <HitLinear K>
bool LinearRectangle(const KS_VECTOR4AL& origin, const KS_VECTOR4AL& direction, const KS_RECTANGLE& r) {
  return Parametric<K, false>(Load(origin), Load(direction), Load(r.origin), Load(r.edge0), Load(r.edge1));
}

template <HitLinear K>
bool LinearTriangle(const KS_VECTOR4AL& origin, const KS_VECTOR4AL& direction, const KS_TRIANGLE& t) {
  return Parametric<K, true>(Load(origin), Load(direction), Load(t.origin), Load(t.edge0), Load(t.edge1));
}

// The segment finds its crossing with the triangle's plane, then checks that
// the crossing lies on the inner side of all three sides; both ends of the
// segment count.
bool SegmentTriangle(V4 origin, V4 direction, const KS_TRIANGLE& tri) {
  V4 v0 = Load(tri.origin);
  V4 v1 = v0 + Load(tri.edge0), v2 = v0 + Load(tri.edge1);
  V4 n = Cross3(v1 - v0, v2 - v1);
  float along = Dot3(n, direction);
  if (!(std::fabs(along) > kEpsilon)) return false;
  float t = -Dot3(n, origin - v0) / along;
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  V4 x = origin + direction * t;
  return Dot3(Cross3(v1 - v0, x - v0), n) >= 0.0f && Dot3(Cross3(v2 - v1, x - v1), n) >= 0.0f &&
         Dot3(Cross3(v0 - v2, x - v2), n) >= 0.0f;
}

// ---- Segments, rays and lines against boxes (separating axes) ----------------

// c runs from the box centre to the segment's midpoint (the ray's or line's
// origin) and h is the half direction (the direction); both are taken into the
// box's frame. The face axes bound |c| per axis; the cross axes direction x
// box axis bound the perpendicular offset c x h.
template <HitLinear K> bool LinearBox(const BoxFrame& box, V4 origin, V4 direction) {
  V4 h = ClearW(K == HitLinear::Segment ? direction * 0.5f : direction);
  V4 cWorld = ClearW((K == HitLinear::Segment ? origin + h : origin) - box.centre);
  V4 c = box.Local(cWorld), hl = box.Local(h);
  V4 e = box.extent;
  if constexpr (K == HitLinear::Segment) {
    if ((LessEqualMask(Abs(c), e + Abs(hl)) & kXyz) != kXyz) return false;
  } else if constexpr (K == HitLinear::Ray) {
    // A ray misses when, on some axis, its origin lies beyond the slab and it
    // does not head back towards it. Checked axis by axis: a ray from outside
    // one slab may head away from the centre on another axis and still pass
    // through the box.
    int within = LessEqualMask(Abs(c), e);
    int towards = LessMask(c * hl, Zero());
    if (((within | towards) & kXyz) != kXyz) return false;
  }
  V4 w = box.Local(Cross3(cWorld, h));
  return (LessEqualMask(Abs(w), AbsCrossBound(e, hl)) & kXyz) == kXyz;
}

// ---- Boxes against boxes ------------------------------------------------------

// The fifteen-axis separating-axis test: the three axes of each box, then the
// nine cross products grouped by the first box's axis. R holds the dot
// products of the first box's axes with the second's.
bool BoxBox(const BoxFrame& a, const BoxFrame& b) {
  float r[3][3], ar[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = Dot3(a.axes[i], b.axes[j]);
      ar[i][j] = std::fabs(r[i][j]);
    }
  V4 tWorld = ClearW(b.centre - a.centre);
  float t[3] = {Dot3(tWorld, a.axes[0]), Dot3(tWorld, a.axes[1]), Dot3(tWorld, a.axes[2])};
  const float ea[3] = {X(a.extent), Y(a.extent), Z(a.extent)};
  const float eb[3] = {X(b.extent), Y(b.extent), Z(b.extent)};
  for (int i = 0; i < 3; ++i) {
    float radius = ea[i] + ((eb[0] * ar[i][0] + eb[1] * ar[i][1]) + eb[2] * ar[i][2]);
    if (!(std::fabs(t[i]) <= radius)) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float radius = ((ea[0] * ar[0][j] + ea[1] * ar[1][j]) + ea[2] * ar[2][j]) + eb[j];
    if (!(std::fabs(Dot3(tWorld, b.axes[j])) <= radius)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float distance = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      float radius = (ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j]) + (eb[j1] * ar[i][j2] + eb[j2] * ar[i][j1]);
      if (!(std::fabs(distance) <= radius)) return false;
    }
  }
  return true;
}

// ---- Planes against boxes -----------------------------------------------------

// The corner that minimises the plane's value takes min where the normal
// component is at least 0; the opposite corner maximises it. The plane meets
// the box unless both values lie on one side of 0.
bool PlaneBox(V4 plane, V4 lo, V4 hi) {
  __m128 nonNegative = _mm_cmpge_ps(plane.v, _mm_setzero_ps());
  V4 nearCorner = {_mm_or_ps(_mm_and_ps(nonNegative, lo.v), _mm_andnot_ps(nonNegative, hi.v))};
  V4 farCorner = {_mm_or_ps(_mm_and_ps(nonNegative, hi.v), _mm_andnot_ps(nonNegative, lo.v))};
  float low = PlaneValue(plane, nearCorner), high = PlaneValue(plane, farCorner);
  return low <= 0.0f && high >= 0.0f;
}

// The plane in the box's frame, tested against the box from -extent to extent.
bool PlaneObb(V4 plane, const BoxFrame& box) {
  V4 local = WithW(box.Local(plane), Dot3(plane, box.centre) + W(plane));
  return PlaneBox(local, -box.extent, box.extent);
}

// ---- Triangles against boxes --------------------------------------------------

// The thirteen-axis overlap test on vertices given in the box's coordinates:
// the box's own axes (the triangle's bounds), the triangle's plane, and the
// nine products of a triangle edge with a box axis.
bool TriangleBox(V4 v0, V4 v1, V4 v2, V4 lo, V4 hi) {
  // Bounds: the triangle misses when all three vertices lie beyond one face.
  int above = LessMask(hi, v0) & LessMask(hi, v1) & LessMask(hi, v2);
  int below = LessMask(v0, lo) & LessMask(v1, lo) & LessMask(v2, lo);
  if ((above | below) & kXyz) return false;

  V4 normal = Cross3(v1 - v0, v2 - v0);
  float lengthSq = LengthSq3(normal);
  V4 unit = lengthSq != 0.0f ? normal / Splat(std::sqrt(lengthSq)) : Zero();
  if (!PlaneBox(WithW(unit, -Dot3(unit, v0)), lo, hi)) return false;

  V4 centre = (lo + hi) * 0.5f;
  V4 h = ClearW(hi - centre);
  V4 a = ClearW(v0 - centre), b = ClearW(v1 - centre), c = ClearW(v2 - centre);
  const V4 verts[3] = {a, b, c};
  const V4 edges[3] = {b - a, c - b, a - c};
  const float he[3] = {X(h), Y(h), Z(h)};
  for (int i = 0; i < 3; ++i) {
    const V4 edge = edges[i];
    const float f[3] = {X(edge), Y(edge), Z(edge)};
    // The vertex on the edge and the one off it.
    const V4 on = verts[i], off = verts[(i + 2) % 3];
    for (int k = 0; k < 3; ++k) {
      // axis = edge x unit axis k.
      int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      float axis[3];
      axis[k] = 0.0f;
      axis[k1] = f[k2];
      axis[k2] = -f[k1];
      V4 av = Set(axis[0], axis[1], axis[2], 0.0f);
      float radius = he[k1] * std::fabs(axis[k1]) + he[k2] * std::fabs(axis[k2]);
      float p0 = Dot3(av, on), p1 = Dot3(av, off);
      float lowest = p0 < p1 ? p0 : p1, highest = p0 < p1 ? p1 : p0;
      if (!(lowest <= radius && highest >= -radius)) return false;
    }
  }
  return true;
}

// ---- Spheres --------------------------------------------------------------------

// Squared distance from a point to the box from -e to e, per axis the excess
// beyond the slab.
float ExcessSq(V4 local, V4 e) {
  // Zero first: the maximum keeps its second operand when either is NaN.
  V4 excess = ClearW(Max(Zero(), Abs(local) - e));
  return LengthSq3(excess);
}

// ---- Capsules and swept rectangles against boxes --------------------------------

// Separating axes widened by the radius first (the box's axes and the products
// of the capsule's axis with them), then the surface: the capsule meets the
// box when its segment comes within the radius of a face, or when it lies
// inside.
bool CapsuleBox(const BoxFrame& box, const KS_RECTANGLE* faces, V4 origin, V4 direction, float radius) {
  V4 d = ClearW(direction);
  V4 h = d * 0.5f;
  V4 cWorld = ClearW(origin + h - box.centre);
  V4 c = box.Local(cWorld), hl = box.Local(h);
  V4 e = box.extent;
  if ((LessEqualMask(Abs(c), e + Abs(hl) + radius) & kXyz) != kXyz) return false;
  float lengthSq = LengthSq3(d);
  V4 unit = lengthSq != 0.0f ? d / Splat(std::sqrt(lengthSq)) : Zero();
  V4 w = box.Local(Cross3(cWorld, unit));
  if ((LessEqualMask(Abs(w), AbsCrossBound(e, box.Local(unit)) + radius) & kXyz) != kXyz) return false;

  KS_SEGMENT segment = {Store(WithW(origin, 1.0f)), Store(d)};
  float radiusSq = radius * radius;
  for (int i = 0; i < 6; ++i)
    if (radiusSq > KSIDist::GetDistanceSq(segment, faces[i])) return true;
  V4 local = box.Local(ClearW(origin - box.centre));
  return (LessEqualMask(Abs(local), e) & kXyz) == kXyz;
}

// Segments of the box's twelve edges from its corners and edge table.
template <class Box> void BoxEdges(const Box& box, KS_SEGMENT* out) {
  KS_VECTOR4AL corners[8];
  box.ComputeVertices(corners);
  const unsigned int* edges = box.GetEdges();
  for (int i = 0; i < 12; ++i) {
    V4 a = Load(corners[edges[2 * i]]), b = Load(corners[edges[2 * i + 1]]);
    out[i] = {Store(WithW(a, 1.0f)), Store(WithW(b - a, 0.0f))};
  }
}

// The four sides of a rectangle: (origin, edge0), (origin, edge1),
// (origin + edge1, edge0), (origin + edge0, edge1).
void RectangleSides(const KS_RECTANGLE& r, KS_SEGMENT* out) {
  V4 o = WithW(Load(r.origin), 1.0f), e0 = WithW(Load(r.edge0), 0.0f), e1 = WithW(Load(r.edge1), 0.0f);
  out[0] = {Store(o), Store(e0)};
  out[1] = {Store(o), Store(e1)};
  out[2] = {Store(WithW(o + e1, 1.0f)), Store(e0)};
  out[3] = {Store(WithW(o + e0, 1.0f)), Store(e1)};
}

// (origin, edge0), (origin, edge1), (origin + edge0, edge1 - edge0).
void TriangleSides(const KS_TRIANGLE& t, KS_SEGMENT* out) {
  V4 o = WithW(Load(t.origin), 1.0f), e0 = WithW(Load(t.edge0), 0.0f), e1 = WithW(Load(t.edge1), 0.0f);
  out[0] = {Store(o), Store(e0)};
  out[1] = {Store(o), Store(e1)};
  out[2] = {Store(WithW(o + e0, 1.0f)), Store(WithW(e1 - e0, 0.0f))};
}

template <class Box> bool SweptRectangleBox(const Box& box, const KS_RSS& swept) {
  if (HasNaN(swept)) return false;
  BoxFrame frame = MakeFrame(box);
  KS_RECTANGLE faces[6];
  box.ComputeRectangles(faces);
  KS_SEGMENT sides[4];
  KS_RECTANGLE rectangle = swept.AsRectangle();
  RectangleSides(rectangle, sides);
  for (const KS_SEGMENT& side : sides)
    if (CapsuleBox(frame, faces, Load(side.origin), Load(side.direction), swept.radius)) return true;
  KS_SEGMENT edges[12];
  BoxEdges(box, edges);
  float radiusSq = swept.radius * swept.radius;
  for (const KS_SEGMENT& edge : edges)
    if (radiusSq > KSIDist::GetDistanceSq(edge, rectangle)) return true;
  return false;
}

template <class Box> bool RectangleBox(const KS_RECTANGLE& rectangle, const Box& box) {
  if (HasNaN(rectangle) || HasNaN(box)) return false;
  KS_SEGMENT sides[4];
  RectangleSides(rectangle, sides);
  for (const KS_SEGMENT& side : sides)
    if (KSIIntersection::Test(side, box)) return true;
  KS_SEGMENT edges[12];
  BoxEdges(box, edges);
  for (const KS_SEGMENT& edge : edges)
    if (KSIIntersection::Test(edge, rectangle)) return true;
  return false;
}

// The unit normal of a face, or the zero vector for a degenerate one.
V4 UnitNormal(V4 e0, V4 e1) {
  V4 n = Cross3(e0, e1);
  float lengthSq = LengthSq3(n);
  return lengthSq != 0.0f ? n / Splat(std::sqrt(lengthSq)) : Zero();
}

// Parallel flat shapes are rejected before their sides are tried. Both normals
// are made unit first: with edges of any other length the product of raw
// normals says nothing about the angle between them.
bool Parallel(V4 unitA, V4 normalB) {
  float lengthSq = LengthSq3(normalB);
  if (!(lengthSq > 0.0f)) return false;
  float cosine = std::fabs(Dot3(unitA, normalB)) / std::sqrt(lengthSq);
  return std::fabs(cosine - 1.0f) <= kEpsilon;
}

// ---- Frustums -------------------------------------------------------------------

using Result = KSIIntersection::KSIntersectResult;

// Inside when all six values are below 0, planes in the order 0, 1, 3, 2, 5, 4.
bool InsideFrustum(const KS_FRUSTUM& f, V4 point) {
  static constexpr int kOrder[6] = {0, 1, 3, 2, 5, 4};
  for (int i : kOrder)
    if (!(PlaneValue(LoadPlane(f.planes[i]), point) < 0.0f)) return false;
  return true;
}

// 2 when both ends are inside, 1 when one is or when the segment crosses a
// plane at a point strictly inside the four planes of the other two pairs,
// else 0.
int ClassifySegment(const KS_FRUSTUM& f, const KS_SEGMENT& segment) {
  V4 origin = Load(segment.origin);
  bool startInside = InsideFrustum(f, origin);
  bool endInside = InsideFrustum(f, origin + Load(segment.direction));
  if (startInside && endInside) return 2;
  if (startInside || endInside) return 1;
  struct Group {
    int planes[2];
    int others[4];
  };
  static constexpr Group kGroups[3] = {{{0, 1}, {2, 3, 4, 5}}, {{3, 2}, {0, 1, 4, 5}}, {{4, 5}, {0, 1, 3, 2}}};
  for (const Group& group : kGroups) {
    for (int plane : group.planes) {
      float t;
      KS_VECTOR4AL crossing;
      if (!KSIIntersection::Find(segment, f.planes[plane], &t, &crossing)) continue;
      V4 point = Load(crossing);
      bool inside = true;
      for (int other : group.others)
        inside = inside && PlaneValue(LoadPlane(f.planes[other]), point) < 0.0f;
      if (inside) return 1;
    }
  }
  return 0;
}

Result FrustumBox(const KS_FRUSTUM& f, V4 lo, V4 hi) {
  bool crosses = false;
  for (const KS_PLANE& p : f.planes) {
    V4 plane = LoadPlane(p);
    __m128 nonNegative = _mm_cmpge_ps(plane.v, _mm_setzero_ps());
    V4 nearCorner = {_mm_or_ps(_mm_and_ps(nonNegative, lo.v), _mm_andnot_ps(nonNegative, hi.v))};
    V4 farCorner = {_mm_or_ps(_mm_and_ps(nonNegative, hi.v), _mm_andnot_ps(nonNegative, lo.v))};
    if (!(PlaneValue(plane, nearCorner) <= 0.0f)) return KSIIntersection::KS_INTERSECT_OUTSIDE;
    crosses = crosses || PlaneValue(plane, farCorner) > 0.0f;
  }
  return crosses ? KSIIntersection::KS_INTERSECT_INTERSECT : KSIIntersection::KS_INTERSECT_INSIDE;
}

} // namespace

// ---- Segments, rays and lines ---------------------------------------------------

bool KSIIntersection::Test(const KS_SEGMENT& segment, const KS_RECTANGLE& rectangle) {
  return LinearRectangle<HitLinear::Segment>(segment.origin, segment.direction, rectangle);
}

bool KSIIntersection::Test(const KS_SEGMENT& segment, const KS_AABB& box) {
  return LinearBox<HitLinear::Segment>(MakeFrame(box), Load(segment.origin), Load(segment.direction));
}

bool KSIIntersection::Test(const KS_SEGMENT& segment, const KS_OBB& box) {
  return LinearBox<HitLinear::Segment>(MakeFrame(box), Load(segment.origin), Load(segment.direction));
}

bool KSIIntersection::Test(const KS_SEGMENT& segment, const KS_TRIANGLE& triangle) {
  return SegmentTriangle(Load(segment.origin), Load(segment.direction), triangle);
}

bool KSIIntersection::Test(const KS_RAY& ray, const KS_RECTANGLE& rectangle) {
  return LinearRectangle<HitLinear::Ray>(ray.origin, ray.direction, rectangle);
}

bool KSIIntersection::Test(const KS_RAY& ray, const KS_AABB& box) {
  return LinearBox<HitLinear::Ray>(MakeFrame(box), Load(ray.origin), Load(ray.direction));
}

bool KSIIntersection::Test(const KS_RAY& ray, const KS_OBB& box) {
  return LinearBox<HitLinear::Ray>(MakeFrame(box), Load(ray.origin), Load(ray.direction));
}

bool KSIIntersection::Test(const KS_RAY& ray, const KS_TRIANGLE& triangle) {
  return LinearTriangle<HitLinear::Ray>(ray.origin, ray.direction, triangle);
}

bool KSIIntersection::Test(const KS_LINE& line, const KS_RECTANGLE& rectangle) {
  return LinearRectangle<HitLinear::Line>(line.origin, line.direction, rectangle);
}

bool KSIIntersection::Test(const KS_LINE& line, const KS_AABB& box) {
  return LinearBox<HitLinear::Line>(MakeFrame(box), Load(line.origin), Load(line.direction));
}

bool KSIIntersection::Test(const KS_LINE& line, const KS_OBB& box) {
  return LinearBox<HitLinear::Line>(MakeFrame(box), Load(line.origin), Load(line.direction));
}

bool KSIIntersection::Test(const KS_LINE& line, const KS_TRIANGLE& triangle) {
  return LinearTriangle<HitLinear::Line>(line.origin, line.direction, triangle);
}

// ---- Rectangles -------------------------------------------------------------------

bool KSIIntersection::Test(const KS_RECTANGLE& a, const KS_RECTANGLE& b) {
  if (HasNaN(a) || HasNaN(b)) return false;
  if (Parallel(UnitNormal(Load(a.edge0), Load(a.edge1)), Cross3(Load(b.edge0), Load(b.edge1)))) return false;
  KS_SEGMENT sides[4];
  RectangleSides(a, sides);
  for (const KS_SEGMENT& side : sides)
    if (Test(side, b)) return true;
  RectangleSides(b, sides);
  for (const KS_SEGMENT& side : sides)
    if (Test(side, a)) return true;
  return false;
}

bool KSIIntersection::Test(const KS_RECTANGLE& rectangle, const KS_PLANE& plane) {
  V4 p = LoadPlane(plane);
  if (HasNaN(rectangle) || HasNaN4(p)) return false;
  if (Parallel(UnitNormal(Load(rectangle.edge0), Load(rectangle.edge1)), ClearW(p))) return false;
  V4 o = Load(rectangle.origin), e0 = Load(rectangle.edge0), e1 = Load(rectangle.edge1);
  float v00 = PlaneValue(p, o), v10 = PlaneValue(p, o + e0), v01 = PlaneValue(p, o + e1);
  float v11 = PlaneValue(p, o + e0 + e1);
  return v00 * v10 < 0.0f || v00 * v01 < 0.0f || v01 * v11 < 0.0f || v10 * v11 < 0.0f;
}

bool KSIIntersection::Test(const KS_RECTANGLE& rectangle, const KS_AABB& box) { return RectangleBox(rectangle, box); }

bool KSIIntersection::Test(const KS_RECTANGLE& rectangle, const KS_OBB& box) { return RectangleBox(rectangle, box); }

bool KSIIntersection::Test(const KS_RECTANGLE& rectangle, const KS_TRIANGLE& triangle) {
  if (HasNaN(rectangle) || HasNaN(triangle)) return false;
  KS_SEGMENT sides[4];
  RectangleSides(rectangle, sides);
  for (const KS_SEGMENT& side : sides)
    if (Test(side, triangle)) return true;
  TriangleSides(triangle, sides);
  for (int i = 0; i < 3; ++i)
    if (Test(sides[i], rectangle)) return true;
  return false;
}

// ---- Planes ------------------------------------------------------------------------

bool KSIIntersection::Test(const KS_PLANE& plane, const KS_AABB& box) {
  return PlaneBox(LoadPlane(plane), Load(box.min), Load(box.max));
}

bool KSIIntersection::Test(const KS_PLANE& plane, const KS_OBB& box) {
  return PlaneObb(LoadPlane(plane), MakeFrame(box));
}

bool KSIIntersection::Test(const KS_PLANE& plane, const KS_TRIANGLE& triangle) {
  V4 p = LoadPlane(plane);
  if (HasNaN4(p) || HasNaN(triangle)) return false;
  V4 e0 = Load(triangle.edge0), e1 = Load(triangle.edge1);
  if (Parallel(UnitNormal(e0, e1), ClearW(p))) return false;
  V4 v0 = Load(triangle.origin);
  float a = PlaneValue(p, v0), b = PlaneValue(p, v0 + e0), c = PlaneValue(p, v0 + e1);
  return a * b < 0.0f || a * c < 0.0f || b * c < 0.0f;
}

// ---- Spheres -----------------------------------------------------------------------

bool KSIIntersection::Test(const KS_SPHERE& sphere, const KS_AABB& box) {
  V4 s = {_mm_load_ps(&sphere.x)};
  // Below min and above max per axis, 0 inside; zero first in each maximum so
  // that NaN passes through.
  V4 below = Max(Zero(), Load(box.min) - s), above = Max(Zero(), s - Load(box.max));
  V4 excess = ClearW(below + above);
  return LengthSq3(excess) <= sphere.radius * sphere.radius;
}

bool KSIIntersection::Test(const KS_SPHERE& sphere, const KS_OBB& box) {
  BoxFrame frame = MakeFrame(box);
  V4 c = frame.Local(ClearW(Load(sphere.Centre()) - frame.centre));
  return ExcessSq(c, frame.extent) <= sphere.radius * sphere.radius;
}

bool KSIIntersection::Test(const KS_SPHERE& sphere, const KS_TRIANGLE& triangle) {
  V4 centre = Load(sphere.Centre());
  float radiusSq = sphere.radius * sphere.radius;
  V4 v0 = Load(triangle.origin);
  if (LengthSq3(v0 - centre) <= radiusSq || LengthSq3(v0 + Load(triangle.edge0) - centre) <= radiusSq ||
      LengthSq3(v0 + Load(triangle.edge1) - centre) <= radiusSq)
    return true;
  KS_VECTOR4AL point = Store(centre);
  return radiusSq > KSIDist::GetDistanceSq(point, triangle);
}

// ---- Boxes ---------------------------------------------------------------------------

bool KSIIntersection::Test(const KS_AABB& box, const KS_OBB& other) { return BoxBox(MakeFrame(box), MakeFrame(other)); }

bool KSIIntersection::Test(const KS_AABB& box, const KS_LSS& capsule) {
  KS_RECTANGLE faces[6];
  box.ComputeRectangles(faces);
  return CapsuleBox(MakeFrame(box), faces, Load(capsule.origin), Load(capsule.direction), capsule.radius);
}

bool KSIIntersection::Test(const KS_AABB& box, const KS_RSS& swept) { return SweptRectangleBox(box, swept); }

bool KSIIntersection::Test(const KS_AABB& box, const KS_TRIANGLE& triangle) {
  V4 v0 = Load(triangle.origin);
  return TriangleBox(v0, v0 + Load(triangle.edge0), v0 + Load(triangle.edge1), Load(box.min), Load(box.max));
}

bool KSIIntersection::Test(const KS_OBB& box, const KS_OBB& other) { return BoxBox(MakeFrame(box), MakeFrame(other)); }

bool KSIIntersection::Test(const KS_OBB& box, const KS_LSS& capsule) {
  KS_RECTANGLE faces[6];
  box.ComputeRectangles(faces);
  return CapsuleBox(MakeFrame(box), faces, Load(capsule.origin), Load(capsule.direction), capsule.radius);
}

bool KSIIntersection::Test(const KS_OBB& box, const KS_RSS& swept) { return SweptRectangleBox(box, swept); }

bool KSIIntersection::Test(const KS_OBB& box, const KS_TRIANGLE& triangle) {
  KS_MATRIX44 inverse;
  MatrixInverse44(&inverse, nullptr, box.transform);
  V4 v[3];
  V4 origin = WithW(Load(triangle.origin), 1.0f);
  const V4 world[3] = {origin, origin + ClearW(Load(triangle.edge0)), origin + ClearW(Load(triangle.edge1))};
  for (int i = 0; i < 3; ++i) {
    V4 local = Transform(world[i], inverse);
    v[i] = local / SplatLane<3>(local);
  }
  V4 e = ClearW(Load(box.extent));
  return TriangleBox(v[0], v[1], v[2], -e, e);
}

// ---- Triangles ------------------------------------------------------------------------

bool KSIIntersection::Test(const KS_TRIANGLE& a, const KS_TRIANGLE& b) {
  TrianglePair pair = MakeTrianglePair(a, b);
  if (pair.separated) return false;
  if (pair.coplanar) return CoplanarOverlap(pair);
  CanonicalPair canonical;
  if (!MakeCanonical(pair, canonical)) return false;
  return CanonicalOverlap(canonical);
}

// ---- Frustums ---------------------------------------------------------------------------

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_RECTANGLE& rectangle) {
  if (HasNaN(frustum) || HasNaN(rectangle)) return KS_INTERSECT_OUTSIDE;
  V4 o = WithW(Load(rectangle.origin), 1.0f), e0 = ClearW(Load(rectangle.edge0)), e1 = ClearW(Load(rectangle.edge1));
  if (InsideFrustum(frustum, o) && InsideFrustum(frustum, o + e0) && InsideFrustum(frustum, o + e1) &&
      InsideFrustum(frustum, o + e0 + e1))
    return KS_INTERSECT_INSIDE;
  KS_SEGMENT sides[4];
  RectangleSides(rectangle, sides);
  for (const KS_SEGMENT& side : sides)
    if (ClassifySegment(frustum, side) != 0) return KS_INTERSECT_INTERSECT;
  KS_VECTOR4AL corners[8] = {};
  frustum.ComputeVertices(corners);
  const unsigned int* edges = frustum.GetEdges();
  for (int i = 0; i < 12; ++i) {
    V4 a = Load(corners[edges[2 * i]]), b = Load(corners[edges[2 * i + 1]]);
    KS_SEGMENT edge = {Store(WithW(a, 1.0f)), Store(WithW(b - a, 0.0f))};
    if (Test(edge, rectangle)) return KS_INTERSECT_INTERSECT;
  }
  return KS_INTERSECT_OUTSIDE;
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_PLANE& plane) {
  if (HasNaN(frustum)) return KS_INTERSECT_OUTSIDE;
  KS_VECTOR4AL corners[8] = {};
  frustum.ComputeVertices(corners);
  V4 p = LoadPlane(plane);
  bool first = PlaneValue(p, Load(corners[0])) > 0.0f;
  for (int i = 1; i < 8; ++i)
    if ((PlaneValue(p, Load(corners[i])) > 0.0f) != first) return KS_INTERSECT_INTERSECT;
  return KS_INTERSECT_OUTSIDE;
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_SPHERE& sphere) {
  static constexpr int kOrder[6] = {0, 1, 3, 2, 5, 4};
  V4 centre = Load(sphere.Centre());
  float r = sphere.radius;
  bool inside = true;
  for (int i : kOrder) {
    V4 plane = LoadPlane(frustum.planes[i]);
    float lengthSq = LengthSq3(plane);
    plane = lengthSq != 0.0f ? plane / Splat(std::sqrt(lengthSq)) : Zero();
    float d = PlaneValue(plane, centre);
    if (!(d < r)) return KS_INTERSECT_OUTSIDE;
    inside = inside && d < -r;
  }
  return inside ? KS_INTERSECT_INSIDE : KS_INTERSECT_INTERSECT;
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_AABB& box) {
  return FrustumBox(frustum, WithW(Load(box.min), 1.0f), WithW(Load(box.max), 1.0f));
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_OBB& box) {
  KS_FRUSTUM local;
  V4 axes[3] = {ClearW(Load(box.transform.r[0])), ClearW(Load(box.transform.r[1])), ClearW(Load(box.transform.r[2]))};
  V4 centre = WithW(Load(box.transform.r[3]), 1.0f);
  for (int i = 0; i < 6; ++i) {
    V4 p = LoadPlane(frustum.planes[i]);
    local.planes[i] = {Dot4(axes[0], p), Dot4(axes[1], p), Dot4(axes[2], p), Dot4(centre, p)};
  }
  V4 e = WithW(Load(box.extent), 1.0f);
  return FrustumBox(local, WithW(-e, 1.0f), e);
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_LSS& capsule) {
  if (HasNaN(frustum)) return KS_INTERSECT_OUTSIDE;
  KS_TRIANGLE faces[12];
  frustum.ComputeTriangles(faces);
  KS_SEGMENT segment = capsule.AsSegment();
  float radiusSq = capsule.radius * capsule.radius;
  for (const KS_TRIANGLE& face : faces)
    if (radiusSq > KSIDist::GetDistanceSq(segment, face)) return KS_INTERSECT_INTERSECT;
  return ClassifySegment(frustum, segment) == 2 ? KS_INTERSECT_INSIDE : KS_INTERSECT_OUTSIDE;
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_RSS& swept) {
  if (HasNaN(frustum) || HasNaN(swept)) return KS_INTERSECT_OUTSIDE;
  KS_TRIANGLE faces[12];
  frustum.ComputeTriangles(faces);
  KS_RECTANGLE rectangle = swept.AsRectangle();
  float radiusSq = swept.radius * swept.radius;
  for (const KS_TRIANGLE& face : faces)
    if (radiusSq > KSIDist::GetDistanceSq(rectangle, face)) return KS_INTERSECT_INTERSECT;
  return Test(frustum, rectangle) == KS_INTERSECT_INSIDE ? KS_INTERSECT_INSIDE : KS_INTERSECT_OUTSIDE;
}

KSIIntersection::KSIntersectResult KSIIntersection::Test(const KS_FRUSTUM& frustum, const KS_TRIANGLE& triangle) {
  if (HasNaN(frustum)) return KS_INTERSECT_OUTSIDE;
  V4 v0 = WithW(Load(triangle.origin), 1.0f);
  if (InsideFrustum(frustum, v0) && InsideFrustum(frustum, v0 + ClearW(Load(triangle.edge0))) &&
      InsideFrustum(frustum, v0 + ClearW(Load(triangle.edge1))))
    return KS_INTERSECT_INSIDE;
  KS_TRIANGLE faces[12];
  frustum.ComputeTriangles(faces);
  for (const KS_TRIANGLE& face : faces)
    if (Test(face, triangle)) return KS_INTERSECT_INTERSECT;
  return KS_INTERSECT_OUTSIDE;
}

} // namespace KSMT
