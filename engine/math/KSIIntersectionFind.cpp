// Contact finds between the shape records: plane crossings, the surface
// crossings of spheres, boxes and capsules along a segment, ray or line, the
// parametric hits on rectangles and triangles, push vectors for spheres and
// capsules, and the common segment of two flat shapes.
#include <cfloat>
#include <cmath>

#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersection.h"
#include "engine/math/KSIIntersectionDetail.h"
#include "engine/math/KSIVecUtil.h"
#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

enum class FindLinear { Segment, Ray, Line };

// v / |v|, or the zero vector when v has no length.
V4 Unit(V4 v) {
  float lengthSq = LengthSq3(v);
  return lengthSq > 0.0f ? ClearW(v) / Splat(std::sqrt(lengthSq)) : Zero();
}

// ---- Spheres along a segment, ray or line -------------------------------------

template <FindLinear K>
bool LinearSphere(V4 origin, V4 direction, const KS_SPHERE& sphere, float t[2], unsigned int* count) {
  *count = 0;
  V4 w = origin - Load(sphere.Centre());
  float a = Dot3(direction, direction);
  // A zero-length direction defines no crossing.
  if (!(a > 0.0f)) return false;
  float b = Dot3(direction, w);
  float r = sphere.radius;
  float disc = b * b - a * (Dot3(w, w) - r * r);
  if (disc == 0.0f) {
    t[0] = -b / a;
    if constexpr (K == FindLinear::Segment) {
      if (!(t[0] >= 0.0f && t[0] <= 1.0f)) return false;
    } else if constexpr (K == FindLinear::Ray) {
      if (!(t[0] >= 0.0f)) return false;
    }
    *count = 1;
    return true;
  }
  if (!(disc > 0.0f)) return false;
  float root = std::sqrt(disc), inverse = 1.0f / a;
  float t0 = (-b - root) * inverse, t1 = (root - b) * inverse;
  t[0] = t0;
  t[1] = t1;
  if constexpr (K == FindLinear::Segment) {
    if (t0 > 1.0f || t1 < 0.0f) return false;
    if (t0 >= 0.0f) {
      *count = t1 > 1.0f ? 1 : 2;
      return true;
    }
    if (t1 <= 1.0f) {
      t[0] = t1;
      *count = 1;
      return true;
    }
    return false; // the segment lies inside the sphere
  } else if constexpr (K == FindLinear::Ray) {
    if (!(t1 >= 0.0f)) return false;
    if (t0 >= 0.0f) {
      *count = 2;
    } else {
      t[0] = t1;
      *count = 1;
    }
    return true;
  } else {
    *count = 2;
    return true;
  }
}

// ---- Boxes along a segment or line (slab clipping) -------------------------------

// One face of one slab by the Liang-Barsky rule; false when the range empties.
// Written so that NaN empties it.
inline bool ClipFace(float numerator, float denominator, float& lo, float& hi) {
  if (denominator > 0.0f) {
    if (!(numerator <= denominator * hi)) return false;
    if (numerator > denominator * lo) lo = numerator / denominator;
    return true;
  }
  if (denominator < 0.0f) {
    if (!(numerator <= denominator * lo)) return false;
    if (numerator > denominator * hi) hi = numerator / denominator;
    return true;
  }
  return denominator == 0.0f && numerator <= 0.0f;
}

// The range of parameters inside the box from -h to h of the shape o + t d
// given in the box's frame; false when empty.
bool ClipSlabs(V4 o, V4 d, V4 h, bool segment, float& lo, float& hi) {
  const float start = segment ? 0.0f : -FLT_MAX, end = segment ? 1.0f : FLT_MAX;
  const float os[3] = {X(o), Y(o), Z(o)}, ds[3] = {X(d), Y(d), Z(d)}, hs[3] = {X(h), Y(h), Z(h)};
  lo = start;
  hi = end;
  for (int i = 0; i < 3; ++i) {
    float axisLo = start, axisHi = end;
    if (!ClipFace(-hs[i] - os[i], ds[i], axisLo, axisHi)) return false;
    if (!ClipFace(os[i] - hs[i], -ds[i], axisLo, axisHi)) return false;
    if (axisLo > lo) lo = axisLo;
    if (axisHi < hi) hi = axisHi;
  }
  return lo <= hi;
}

template <FindLinear K> bool LinearBox(const BoxFrame& box, V4 origin, V4 direction, float t[2], unsigned int* count) {
  V4 o = box.Local(ClearW(origin - box.centre)), d = box.Local(ClearW(direction));
  float lo, hi;
  if (!ClipSlabs(o, d, box.extent, K == FindLinear::Segment, lo, hi)) return false;
  if constexpr (K == FindLinear::Segment) {
    t[0] = lo;
    t[1] = hi;
    if (lo > 0.0f) {
      *count = hi >= 1.0f ? 1 : 2;
    } else if (hi < 1.0f) {
      t[0] = hi;
      *count = 1;
    } else {
      *count = 0; // the segment lies inside the box
    }
    return true;
  } else if constexpr (K == FindLinear::Line) {
    t[0] = lo;
    t[1] = hi;
    *count = 2;
    return true;
  } else {
    // The line's range, kept from 0 on; a ray starting inside keeps the exit.
    if (!(hi >= 0.0f)) return false;
    unsigned int kept = 0;
    if (lo >= 0.0f) t[kept++] = lo;
    t[kept++] = hi;
    *count = kept;
    return true;
  }
}

// ---- Capsules along a segment, ray or line ------------------------------------------

constexpr float kAxial = FromBits(0x3F7FFFFEu); // 0.9999999: a line this close to the axis is parallel to it

// The crossings of the line (or segment) with the capsule's surface, worked
// out in a frame whose z axis runs along the capsule: the cylinder wall, then
// the sphere around each end, each crossing kept only on its own part of the
// surface. The accepted parameters are reported in increasing order.
template <FindLinear K>
bool LinearCapsule(V4 origin, V4 direction, const KS_LSS& capsule, float t[2], unsigned int* count) {
  *count = 0;
  V4 p0 = Load(capsule.origin), axisVector = ClearW(Load(capsule.direction));
  float lengthSq = LengthSq3(axisVector);
  float lw = std::sqrt(lengthSq);
  // A capsule without length is a sphere; any axis describes it.
  KS_VECTOR4AL w = lengthSq > 0.0f ? Store(axisVector / Splat(lw)) : KS_VECTOR4AL{0.0f, 0.0f, 1.0f, 0.0f};
  KS_VECTOR4AL u, v;
  KSIVecUtil::Vec4AsVec3OrthonormalBasis(&u, &v, &w);
  V4 bu = Load(u), bv = Load(v), bw = Load(w);

  V4 d = ClearW(direction);
  float dLengthSq = LengthSq3(d);
  if (!(dLengthSq > 0.0f)) return false;
  float dLength = std::sqrt(dLengthSq);
  float g = 1.0f / dLength;
  V4 dn = d / Splat(dLength);
  V4 k = ClearW(origin - p0);
  float px = Dot3(k, bu), py = Dot3(k, bv), pz = Dot3(k, bw);
  float dx = Dot3(dn, bu), dy = Dot3(dn, bv), dz = Dot3(dn, bw);
  float r = capsule.radius;
  float kk = r * r - (px * px + py * py);

  float found[2];
  unsigned int accepted = 0;
  auto onShape = [&](float s) {
    if constexpr (K == FindLinear::Segment) return s * g >= 0.0f && s * g <= 1.0f;
    return true;
  };
  auto accept = [&](float s) { found[accepted++] = s * g; };

  if (std::fabs(dz) >= kAxial) {
    if (!(kk >= 0.0f)) return false;
    float root = std::sqrt(kk);
    float s0, s1;
    if (dz > 0.0f) {
      s0 = -(pz + root);
      s1 = lw - pz + root;
    } else {
      s0 = pz - lw - root;
      s1 = pz + root;
    }
    if constexpr (K == FindLinear::Segment) {
      if (onShape(s0)) accept(s0);
      if (onShape(s1)) accept(s1);
      // No crossing on the segment: it lies wholly inside or wholly outside.
      if (accepted == 0) return s0 * g < 0.0f && s1 * g > 1.0f;
    } else {
      accept(s0);
      accept(s1);
    }
  } else {
    float a = dx * dx + dy * dy;
    float b = dx * px + dy * py;
    float disc = a * kk + b * b;
    if (!(disc >= 0.0f)) return false;
    auto onWall = [&](float s) {
      float axial = pz + s * dz;
      return axial >= 0.0f && axial <= lw && onShape(s);
    };
    bool tangent = false;
    if (disc > 0.0f) {
      float root = std::sqrt(disc);
      float s0 = (-b - root) / a, s1 = (root - b) / a;
      if (onWall(s0)) accept(s0);
      if (onWall(s1)) accept(s1);
    } else {
      float s = -b / a;
      if (onWall(s)) {
        accept(s);
        tangent = true;
      }
    }
    // The caps: spheres of radius r around both ends.
    float q = px * dx + py * dy + pz * dz;
    float c = (px * px + py * py + pz * pz) - r * r;
    auto cap = [&](float qq, float cc, bool low) {
      float discCap = qq * qq - cc;
      if (!(discCap >= 0.0f)) return;
      float root = std::sqrt(discCap);
      const float roots[2] = {-qq - root, -qq + root};
      for (int i = 0; i < (discCap == 0.0f ? 1 : 2) && accepted < 2; ++i) {
        float axial = pz + roots[i] * dz;
        if ((low ? axial <= 0.0f : axial >= lw) && onShape(roots[i])) accept(roots[i]);
      }
    };
    if (!tangent && accepted < 2) cap(q, c, true);
    if (!tangent && accepted < 2) cap(q - lw * dz, (lw - 2.0f * pz) * lw + c, false);
    if constexpr (K == FindLinear::Segment) {
      if (accepted == 0) {
        // No crossing: the segment lies inside when its start does.
        KS_SEGMENT axis = capsule.AsSegment();
        KS_VECTOR4AL start = Store(WithW(origin, 1.0f));
        return KSIDist::GetDistanceSq(start, axis) <= r * r;
      }
    }
  }
  if (accepted == 2 && found[1] < found[0]) {
    float first = found[1];
    found[1] = found[0];
    found[0] = first;
  }
  if constexpr (K == FindLinear::Ray) {
    unsigned int kept = 0;
    for (unsigned int i = 0; i < accepted; ++i)
      if (found[i] >= 0.0f) t[kept++] = found[i];
    *count = kept;
    return kept > 0;
  }
  for (unsigned int i = 0; i < accepted; ++i)
    t[i] = found[i];
  *count = accepted;
  return accepted > 0;
}

// ---- Segments, rays and lines against faces (parametric finds) ----------------------

// Cramer's rule on the Gram system of D, -edge0 and -edge1: the determinant
// (the squared triple product) must clear a tolerance of four units in the
// last place of |D|^2 |edge0|^2 |edge1|^2, and the numerators must lie within
// the shapes' bounds, inclusive. The system squares the condition of the
// shapes' own one, so it is formed and solved in double precision from the
// single-precision coordinates; in single precision a thin triangle crossed
// at a modest angle would already lose the hit point's fourth digit.
template <FindLinear K, bool Triangle>
bool Parametric(V4 origin, V4 direction, V4 faceOrigin, V4 e0, V4 e1, float* tOut, float* sOut, float* uOut) {
  struct D3 {
    double x, y, z;
  };
  auto wide = [](V4 v) { return D3{X(v), Y(v), Z(v)}; };
  auto dot = [](D3 a, D3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; };
  D3 d = wide(direction), a = wide(e0), b = wide(e1);
  D3 fo = wide(faceOrigin), o = wide(origin);
  D3 k = {fo.x - o.x, fo.y - o.y, fo.z - o.z};
  double dd = dot(d, d), d0 = -dot(d, a), d1 = -dot(d, b);
  double g00 = dot(a, a), g11 = dot(b, b);
  double g01 = Triangle ? dot(a, b) : 0.0;
  double r0 = dot(d, k), r1 = -dot(a, k), r2 = -dot(b, k);
  // The symmetric matrix [[dd, d0, d1], [d0, g00, g01], [d1, g01, g11]] and
  // its cofactors.
  double c00 = g00 * g11 - g01 * g01;
  double c01 = d1 * g01 - d0 * g11;
  double c02 = d0 * g01 - d1 * g00;
  double c11 = dd * g11 - d1 * d1;
  double c12 = d0 * d1 - dd * g01;
  double c22 = dd * g00 - d0 * d0;
  double det = dd * c00 + d0 * c01 + d1 * c02;

  float product = (Dot3(direction, direction) * Dot3(e0, e0)) * Dot3(e1, e1);
  uint32_t exponent = ToBits(product) & 0x7F800000u;
  double tolerance = FromBits(exponent + 4u) - FromBits(exponent);
  constexpr bool kStrict = K == FindLinear::Segment || (K == FindLinear::Ray && !Triangle);
  double sign = det >= 0.0 ? 1.0 : -1.0;
  double size = std::fabs(det);
  if (kStrict ? !(size > tolerance) : !(size >= tolerance)) return false;

  double nt = sign * (c00 * r0 + c01 * r1 + c02 * r2);
  double ns = sign * (c01 * r0 + c11 * r1 + c12 * r2);
  double nu = sign * (c02 * r0 + c12 * r1 + c22 * r2);
  if constexpr (Triangle) {
    if (!(ns >= 0.0 && nu >= 0.0 && ns + nu <= size)) return false;
  } else {
    if (!(ns >= 0.0 && ns <= size && nu >= 0.0 && nu <= size)) return false;
  }
  if constexpr (K == FindLinear::Segment) {
    if (!(nt >= 0.0 && nt <= size)) return false;
  } else if constexpr (K == FindLinear::Ray) {
    if (!(nt >= 0.0)) return false;
  }
  double inverse = 1.0 / size;
  *tOut = static_cast<float>(nt * inverse);
  *sOut = static_cast<float>(ns * inverse);
  *uOut = static_cast<float>(nu * inverse);
  return true;
}

template <FindLinear K>
bool LinearRectangle(const KS_VECTOR4AL& origin, const KS_VECTOR4AL& direction, const KS_RECTANGLE& r, float* t,
                     float* s, float* u) {
  return Parametric<K, false>(Load(origin), Load(direction), Load(r.origin), Load(r.edge0), Load(r.edge1), t, s, u);
}

template <FindLinear K>
bool LinearTriangle(const KS_VECTOR4AL& origin, const KS_VECTOR4AL& direction, const KS_TRIANGLE& tri, float* t,
                    float* s, float* u) {
  return Parametric<K, true>(Load(origin), Load(direction), Load(tri.origin), Load(tri.edge0), Load(tri.edge1), t, s,
                             u);
}

// ---- Sphere against a box (push and contact) ---------------------------------------

// offset: the sphere's centre in the box's frame relative to its centre; h:
// the half extents. Writes the push and contact in that frame.
bool SphereBoxLocal(V4 offset, V4 h, float r, V4& push, V4& contact) {
  if (r != r) return false; // a NaN radius meets nothing, not even from inside
  const float o[3] = {X(offset), Y(offset), Z(offset)}, e[3] = {X(h), Y(h), Z(h)};
  float p[3], c[3];
  if ((LessEqualMask(Abs(offset), h) & kXyz) == kXyz) {
    // Inside: out through the nearest face, or through every face tied for
    // nearest.
    float v[3], nearest = FLT_MAX;
    for (int i = 0; i < 3; ++i) {
      v[i] = std::copysign(e[i], o[i]) - o[i];
      nearest = std::fabs(v[i]) < nearest ? std::fabs(v[i]) : nearest;
    }
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(v[i]) == nearest) {
        c[i] = std::copysign(e[i], o[i]);
        p[i] = v[i] + std::copysign(r, o[i]);
      } else {
        c[i] = o[i];
        p[i] = 0.0f;
      }
    }
    push = Set(p[0], p[1], p[2], 0.0f);
    contact = Set(c[0], c[1], c[2], 0.0f);
    return true;
  }
  V4 clamped = ClearW(Min(Max(offset, -h), h));
  V4 excess = ClearW(offset - clamped);
  float excessSq = LengthSq3(excess);
  if (!(excessSq <= r * r)) return false;
  float length = std::sqrt(excessSq);
  push = excess * ((r - length) / length);
  contact = clamped;
  return true;
}

} // namespace

// ---- Planes ------------------------------------------------------------------------------

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_PLANE& plane, float* t, KS_VECTOR4AL* point) {
  V4 p = LoadPlane(plane);
  V4 origin = Load(segment.origin), direction = Load(segment.direction);
  float va = PlaneValue(p, origin), vb = PlaneValue(p, origin + direction);
  if (!(va * vb < 0.0f)) return false;
  float crossing = (-W(p) - Dot3(p, origin)) / Dot3(p, direction);
  *t = crossing;
  float clamped = crossing < 0.0f ? 0.0f : (crossing > 1.0f ? 1.0f : crossing);
  StoreTo(*point, WithW(origin + direction * clamped, 1.0f));
  return true;
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_PLANE& plane, float* t, KS_VECTOR4AL* point) {
  V4 p = LoadPlane(plane);
  V4 origin = Load(ray.origin), direction = Load(ray.direction);
  float v = PlaneValue(p, origin), g = Dot3(p, direction);
  if (!((v >= 0.0f && g < 0.0f) || (v < 0.0f && g > 0.0f))) return false;
  float crossing = -v / g;
  *t = crossing;
  StoreTo(*point, origin + direction * crossing);
  return true;
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_PLANE& plane, float* t, KS_VECTOR4AL* point) {
  V4 p = LoadPlane(plane);
  V4 origin = Load(line.origin), direction = Load(line.direction);
  float along = Dot3(p, direction);
  if (!(std::fabs(along) >= kEpsilon)) return false;
  float crossing = (-W(p) - Dot3(p, origin)) / along;
  *t = crossing;
  StoreTo(*point, origin + direction * crossing);
  return true;
}

// ---- Surface crossings ---------------------------------------------------------------------

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_SPHERE& sphere, float t[2], unsigned int* count) {
  return LinearSphere<FindLinear::Segment>(Load(segment.origin), Load(segment.direction), sphere, t, count);
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_SPHERE& sphere, float t[2], unsigned int* count) {
  return LinearSphere<FindLinear::Ray>(Load(ray.origin), Load(ray.direction), sphere, t, count);
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_SPHERE& sphere, float t[2], unsigned int* count) {
  return LinearSphere<FindLinear::Line>(Load(line.origin), Load(line.direction), sphere, t, count);
}

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_AABB& box, float t[2], unsigned int* count) {
  return LinearBox<FindLinear::Segment>(MakeFrame(box), Load(segment.origin), Load(segment.direction), t, count);
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_AABB& box, float t[2], unsigned int* count) {
  return LinearBox<FindLinear::Ray>(MakeFrame(box), Load(ray.origin), Load(ray.direction), t, count);
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_AABB& box, float t[2], unsigned int* count) {
  return LinearBox<FindLinear::Line>(MakeFrame(box), Load(line.origin), Load(line.direction), t, count);
}

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_OBB& box, float t[2], unsigned int* count) {
  return LinearBox<FindLinear::Segment>(MakeFrame(box), Load(segment.origin), Load(segment.direction), t, count);
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_OBB& box, float t[2], unsigned int* count) {
  return LinearBox<FindLinear::Ray>(MakeFrame(box), Load(ray.origin), Load(ray.direction), t, count);
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_OBB& box, float t[2], unsigned int* count) {
  return LinearBox<FindLinear::Line>(MakeFrame(box), Load(line.origin), Load(line.direction), t, count);
}

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_LSS& capsule, float t[2], unsigned int* count) {
  return LinearCapsule<FindLinear::Segment>(Load(segment.origin), Load(segment.direction), capsule, t, count);
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_LSS& capsule, float t[2], unsigned int* count) {
  return LinearCapsule<FindLinear::Ray>(Load(ray.origin), Load(ray.direction), capsule, t, count);
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_LSS& capsule, float t[2], unsigned int* count) {
  return LinearCapsule<FindLinear::Line>(Load(line.origin), Load(line.direction), capsule, t, count);
}

// ---- Parametric hits ---------------------------------------------------------------------------

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_RECTANGLE& rectangle, float* t, float* s, float* u) {
  return LinearRectangle<FindLinear::Segment>(segment.origin, segment.direction, rectangle, t, s, u);
}

bool KSIIntersection::Find(const KS_SEGMENT& segment, const KS_TRIANGLE& triangle, float* t, float* s, float* u) {
  return LinearTriangle<FindLinear::Segment>(segment.origin, segment.direction, triangle, t, s, u);
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_RECTANGLE& rectangle, float* t, float* s, float* u) {
  return LinearRectangle<FindLinear::Ray>(ray.origin, ray.direction, rectangle, t, s, u);
}

bool KSIIntersection::Find(const KS_RAY& ray, const KS_TRIANGLE& triangle, float* t, float* s, float* u) {
  return LinearTriangle<FindLinear::Ray>(ray.origin, ray.direction, triangle, t, s, u);
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_RECTANGLE& rectangle, float* t, float* s, float* u) {
  return LinearRectangle<FindLinear::Line>(line.origin, line.direction, rectangle, t, s, u);
}

bool KSIIntersection::Find(const KS_LINE& line, const KS_TRIANGLE& triangle, float* t, float* s, float* u) {
  return LinearTriangle<FindLinear::Line>(line.origin, line.direction, triangle, t, s, u);
}

// ---- Push vectors ---------------------------------------------------------------------------------

bool KSIIntersection::Find(const KS_RECTANGLE& rectangle, const KS_SPHERE& sphere, float* s, float* u,
                           KS_VECTOR4AL* push) {
  KS_VECTOR4AL centre = sphere.Centre();
  float distanceSq = KSIDist::GetDistanceSq(centre, rectangle, s, u);
  float r = sphere.radius;
  if (!(distanceSq < r * r)) return false;
  V4 closest = Load(rectangle.origin) + Load(rectangle.edge0) * *s + Load(rectangle.edge1) * *u;
  StoreTo(*push, Unit(Load(centre) - closest) * (r - std::sqrt(distanceSq)));
  return true;
}

bool KSIIntersection::Find(const KS_RECTANGLE& rectangle, const KS_LSS& capsule, float* s, float* u, float* t,
                           KS_VECTOR4AL* push) {
  float distanceSq = KSIDist::GetDistanceSq(capsule.AsSegment(), rectangle, t, s, u);
  float r = capsule.radius;
  if (!(distanceSq < r * r)) return false;
  if (!(distanceSq > 0.0f)) {
    StoreTo(*push, Zero());
    return true;
  }
  V4 onSegment = Load(capsule.origin) + Load(capsule.direction) * *t;
  V4 onRectangle = Load(rectangle.origin) + Load(rectangle.edge0) * *s + Load(rectangle.edge1) * *u;
  StoreTo(*push, Unit(onSegment - onRectangle) * (r - std::sqrt(distanceSq)));
  return true;
}

bool KSIIntersection::Find(const KS_PLANE& plane, const KS_SPHERE& sphere, KS_VECTOR4AL* closest, KS_VECTOR4AL* push) {
  V4 p = LoadPlane(plane);
  V4 centre = Load(sphere.Centre());
  float g = PlaneValue(p, centre);
  V4 foot = WithW(centre - ClearW(p) * g, 1.0f);
  if (closest) StoreTo(*closest, foot);
  float r = sphere.radius;
  float distance = std::fabs(g);
  if (!(r > distance)) return false;
  StoreTo(*push, Unit(centre - foot) * (r - distance));
  return true;
}

bool KSIIntersection::Find(const KS_PLANE& plane, const KS_LSS& capsule, KS_VECTOR4AL* planePoint, float* t,
                           KS_VECTOR4AL* push) {
  float distance = KSIDist::GetDistance(capsule.AsSegment(), plane, t, planePoint);
  float r = capsule.radius;
  if (!(r * r > distance * distance)) return false;
  if (!(distance * distance > 0.0f)) {
    StoreTo(*push, Zero());
    return true;
  }
  float tc = *t < 0.0f ? 0.0f : (*t > 1.0f ? 1.0f : *t);
  V4 onSegment = WithW(Load(capsule.origin) + Load(capsule.direction) * tc, 1.0f);
  StoreTo(*push, Unit(onSegment - Load(*planePoint)) * (r - std::fabs(distance)));
  return true;
}

bool KSIIntersection::Find(const KS_SPHERE& sphere, const KS_AABB& box, KS_VECTOR4AL* push, KS_VECTOR4AL* contact) {
  V4 lo = Load(box.min), hi = Load(box.max);
  V4 centre = (lo + hi) * 0.5f;
  V4 h = ClearW(hi - centre);
  V4 offset = ClearW(Load(sphere.Centre()) - centre);
  V4 localPush, localContact;
  if (!SphereBoxLocal(offset, h, sphere.radius, localPush, localContact)) return false;
  StoreTo(*push, localPush);
  StoreTo(*contact, WithW(localContact + centre, 1.0f));
  return true;
}

bool KSIIntersection::Find(const KS_SPHERE& sphere, const KS_OBB& box, KS_VECTOR4AL* push, KS_VECTOR4AL* contact) {
  BoxFrame frame = MakeFrame(box);
  V4 offset = frame.Local(ClearW(Load(sphere.Centre()) - frame.centre));
  V4 localPush, localContact;
  if (!SphereBoxLocal(offset, frame.extent, sphere.radius, localPush, localContact)) return false;
  StoreTo(*push, frame.World(localPush));
  StoreTo(*contact, WithW(frame.World(localContact) + frame.centre, 1.0f));
  return true;
}

bool KSIIntersection::Find(const KS_SPHERE& sphere, const KS_TRIANGLE& triangle, KS_VECTOR4AL* push, float* s,
                           float* u) {
  KS_VECTOR4AL centre = sphere.Centre();
  float fs, fu;
  float distance = std::sqrt(KSIDist::GetDistanceSq(centre, triangle, &fs, &fu));
  float r = sphere.radius;
  if (!(distance < r)) return false;
  V4 closest = Load(triangle.origin) + Load(triangle.edge0) * fs + Load(triangle.edge1) * fu;
  StoreTo(*push, Unit(Load(centre) - closest) * (r - distance));
  *s = fs;
  *u = fu;
  return true;
}

// ---- Flat shapes ------------------------------------------------------------------------------------

bool KSIIntersection::Find(const KS_PLANE& plane, const KS_TRIANGLE& triangle, KS_VECTOR4AL* p0, KS_VECTOR4AL* p1) {
  V4 p = LoadPlane(plane);
  V4 o = WithW(Load(triangle.origin), 1.0f), e0 = ClearW(Load(triangle.edge0)), e1 = ClearW(Load(triangle.edge1));
  V4 n = Unit(Cross3(e0, e1));
  float planeLengthSq = LengthSq3(p);
  if (planeLengthSq > 0.0f && std::fabs(std::fabs(Dot3(n, p)) / std::sqrt(planeLengthSq) - 1.0f) <= kEpsilon)
    return false;
  const KS_SEGMENT sides[3] = {
      {Store(o), Store(e0)}, {Store(o), Store(e1)}, {Store(WithW(o + e0, 1.0f)), Store(e1 - e0)}};
  KS_VECTOR4AL* outputs[2] = {p0, p1};
  int found = 0;
  for (const KS_SEGMENT& side : sides) {
    float t;
    if (Find(side, plane, &t, outputs[found]) && ++found == 2) return true;
  }
  return false;
}

bool KSIIntersection::Find(const KS_RECTANGLE& rectangle, const KS_TRIANGLE& triangle, KS_VECTOR4AL* p0,
                           KS_VECTOR4AL* p1) {
  KS_VECTOR4AL* outputs[2] = {p0, p1};
  int found = 0;
  V4 o = WithW(Load(rectangle.origin), 1.0f), e0 = ClearW(Load(rectangle.edge0)), e1 = ClearW(Load(rectangle.edge1));
  const KS_SEGMENT rectangleSides[4] = {{Store(o), Store(e0)},
                                        {Store(o), Store(e1)},
                                        {Store(WithW(o + e1, 1.0f)), Store(e0)},
                                        {Store(WithW(o + e0, 1.0f)), Store(e1)}};
  for (const KS_SEGMENT& side : rectangleSides) {
    float t, s, u;
    if (Find(side, triangle, &t, &s, &u)) {
      StoreTo(*outputs[found], WithW(Load(side.origin) + Load(side.direction) * t, 1.0f));
      if (++found == 2) return true;
    }
  }
  V4 to = WithW(Load(triangle.origin), 1.0f), f0 = ClearW(Load(triangle.edge0)), f1 = ClearW(Load(triangle.edge1));
  const KS_SEGMENT triangleSides[3] = {
      {Store(to), Store(f0)}, {Store(to), Store(f1)}, {Store(WithW(to + f0, 1.0f)), Store(f1 - f0)}};
  for (const KS_SEGMENT& side : triangleSides) {
    float t, s, u;
    if (Find(side, rectangle, &t, &s, &u)) {
      StoreTo(*outputs[found], WithW(Load(side.origin) + Load(side.direction) * t, 1.0f));
      if (++found == 2) return true;
    }
  }
  return false;
}

bool KSIIntersection::Find(const KS_TRIANGLE& a, const KS_TRIANGLE& b, KS_VECTOR4AL* p0, KS_VECTOR4AL* p1,
                           bool* coplanar) {
  TrianglePair pair = MakeTrianglePair(a, b);
  if (pair.separated) return false;
  if (pair.coplanar) {
    if (!CoplanarOverlap(pair)) return false;
    *coplanar = true;
    return true;
  }
  CanonicalPair c;
  if (!MakeCanonical(pair, c) || !CanonicalOverlap(c)) return false;

  // Where an edge from the lone vertex L to V crosses the other plane.
  auto crossing = [](V4 l, V4 v, float dl, float dv) { return v - (v - l) * (dv / (dv - dl)); };
  V4 a0 = crossing(c.l1, c.y1, c.dl1, c.dy1), a1 = crossing(c.l1, c.x1, c.dl1, c.dx1);
  V4 b0 = crossing(c.l2, c.y2, c.dl2, c.dy2), b1 = crossing(c.l2, c.x2, c.dl2, c.dx2);

  // Compare the four points along the common line by their coordinate on the
  // line direction's largest component, where they are farthest apart.
  V4 line = Abs(Cross3(pair.n1, pair.n2));
  int axis = 0;
  if (Y(line) > X(line)) axis = 1;
  if (Z(line) > (axis == 1 ? Y(line) : X(line))) axis = 2;
  auto coordinate = [axis](V4 v) { return axis == 0 ? X(v) : axis == 1 ? Y(v) : Z(v); };
  float ka0 = coordinate(a0), ka1 = coordinate(a1), kb0 = coordinate(b0), kb1 = coordinate(b1);

  // The two points that bound the overlap of the intervals [A0, A1] and
  // [B0, B1], whichever way round each runs.
  V4 first, second;
  if (ka0 < kb0) {
    if (ka0 < kb1) {
      if (ka1 < kb0) {
        first = b1, second = a1;
      } else if (ka1 < kb1) {
        first = b0, second = a1;
      } else {
        first = b0, second = b1;
      }
    } else if (ka0 > ka1) {
      if (ka1 < kb1) {
        first = b1, second = a0;
      } else {
        first = a1, second = a0;
      }
    } else if (ka1 < kb0) {
      first = a0, second = a1;
    } else {
      first = a0, second = b0;
    }
  } else if (ka0 < kb1) {
    if (ka0 < ka1) {
      if (ka1 > kb1) {
        first = a0, second = b1;
      } else {
        first = a0, second = a1;
      }
    } else if (ka1 < kb0) {
      first = b0, second = a0;
    } else {
      first = a1, second = a0;
    }
  } else if (kb0 < kb1) {
    if (ka1 > kb0) {
      first = a1, second = b1;
    } else {
      first = b0, second = b1;
    }
  } else {
    first = ka1 > kb1 ? a1 : b1;
    second = b0;
  }
  StoreTo(*p0, WithW(first, 1.0f));
  StoreTo(*p1, WithW(second, 1.0f));
  *coplanar = false;
  return true;
}

} // namespace KSMT
