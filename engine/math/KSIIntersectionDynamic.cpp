// Moving-sphere finds: when a sphere moving at constant velocity first meets a
// plane, segment, line, sphere or box that moves too, and where. Each pair is
// worked in the relative motion of the sphere against the other shape.
//
// A limit below 0 admits only contact at time 0: every limited form first
// raises the limit to 0, so that no find reports a contact in the past.
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersection.h"
#include "engine/math/KSIIntersectionDetail.h"
#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

constexpr float kUnlimited = 0.0f; // the tmax argument of the unlimited forms, never read

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// ---- Plane, segment, line and sphere ---------------------------------------------

bool PlaneSphere(const KS_PLANE& plane, const KS_SPHERE& sphere, V4 vA, V4 vB, bool limited, float tmax,
                 KS_VECTOR4AL* point, float* time) {
  V4 n = ClearW(LoadPlane(plane));
  V4 centre = Load(sphere.Centre());
  float r = sphere.radius;
  V4 v = vB - vA;
  float s = Dot3(n, centre) + plane.d, g = Dot3(n, v);
  float t;
  V4 touch;
  if (s > r) {
    if (!(g < 0.0f)) return false;
    t = (r - s) / g;
    if (limited && t > tmax) return false;
    touch = centre + vB * t - n * r;
  } else if (s < -r) {
    if (!(g > 0.0f)) return false;
    t = -(r + s) / g;
    if (limited && t > tmax) return false;
    touch = centre + vB * t + n * r;
  } else if (s >= -r && s <= r) {
    // Touching now: the centre's projection onto the plane.
    float lengthSq = LengthSq3(n);
    V4 unit = lengthSq > 0.0f ? n / Splat(std::sqrt(lengthSq)) : Zero();
    t = 0.0f;
    touch = centre - unit * s;
  } else {
    return false;
  }
  *time = t;
  StoreTo(*point, touch);
  return true;
}

// The segment point closest to a point.
V4 ClosestOnSegment(V4 origin, V4 direction, V4 p) {
  float lengthSq = LengthSq3(direction);
  float along = lengthSq > 0.0f ? Clamp01(Dot3(direction, p - origin) / lengthSq) : 0.0f;
  return WithW(origin + direction * along, 1.0f);
}

bool SegmentSphere(const KS_SEGMENT& segment, const KS_SPHERE& sphere, V4 vA, V4 vB, bool limited, float tmax,
                   KS_VECTOR4AL* point, float* time) {
  V4 p = WithW(Load(segment.origin), 1.0f), d = ClearW(Load(segment.direction));
  V4 centre = Load(sphere.Centre());
  float r = sphere.radius, rSq = r * r;
  float t[2];
  unsigned int count;
  if (KSIIntersection::Find(segment, sphere, t, &count)) {
    *time = 0.0f;
    StoreTo(*point, WithW(p + d * Clamp01(t[0]), 1.0f));
    return true;
  }
  // A segment inside the sphere touches it now as well.
  if (LengthSq3(p - centre) <= rSq && LengthSq3(p + d - centre) <= rSq) {
    *time = 0.0f;
    StoreTo(*point, ClosestOnSegment(p, d, centre));
    return true;
  }
  // The centre's path over one unit of time against the capsule of the
  // segment and the radius: the path's parameter is the time.
  KS_SEGMENT path = {Store(centre), Store(ClearW(vB - vA))};
  KS_LSS capsule = {Store(p), Store(d), r};
  if (!KSIIntersection::Find(path, capsule, t, &count)) return false;
  float contact = count > 0 ? t[0] : 0.0f;
  if (limited && tmax < contact) return false;
  V4 origin = p + ClearW(vA) * contact;
  V4 moved = centre + ClearW(vB) * contact;
  *time = contact;
  StoreTo(*point, ClosestOnSegment(origin, d, moved));
  return true;
}

// The line point closest to a point.
V4 ClosestOnLine(V4 origin, V4 direction, V4 p) {
  float along = Dot3(direction, p - origin) / LengthSq3(direction);
  return WithW(origin + direction * along, 1.0f);
}

// f times the squared distance from the centre to the line at time t is
// w2 + 2 A t + m t^2; the products that cancel are formed in double precision.
bool LineSphere(const KS_LINE& line, const KS_SPHERE& sphere, V4 vA, V4 vB, bool limited, float tmax,
                KS_VECTOR4AL* point, float* time) {
  V4 p = WithW(Load(line.origin), 1.0f), dir = ClearW(Load(line.direction));
  V4 centre = Load(sphere.Centre());
  V4 d = ClearW(vB - vA);
  float f = Dot3(dir, dir);
  // A zero-length direction defines no line.
  if (!(f > 0.0f)) return false;
  float l = Dot3(d, dir);
  float m = static_cast<float>(static_cast<double>(Dot3(d, d)) * f - static_cast<double>(l) * l);
  V4 o = ClearW(centre - p);
  float u = Dot3(o, dir);
  float w2 = static_cast<float>(static_cast<double>(Dot3(o, o)) * f - static_cast<double>(u) * u);
  float r = sphere.radius;
  float big = r * r * f;
  float a = 0.0f, tc = -1.0f;
  if (m > 0.0f) {
    a = static_cast<float>(static_cast<double>(Dot3(d, o)) * f - static_cast<double>(u) * l);
    tc = -a / m;
  }
  if (!(tc >= 0.0f)) {
    if (!(w2 <= big)) return false;
    *time = 0.0f;
    StoreTo(*point, ClosestOnLine(p, dir, centre));
    return true;
  }
  if (limited && tc > tmax) tc = tmax;
  if (!(big >= (2.0f * a + tc * m) * tc + w2)) return false;
  *time = tc;
  StoreTo(*point, ClosestOnLine(p + ClearW(vA) * tc, dir, centre + ClearW(vB) * tc));
  return true;
}

bool SphereSphere(const KS_SPHERE& first, const KS_SPHERE& second, V4 vA, V4 vB, bool limited, float tmax,
                  KS_VECTOR4AL* point, float* time) {
  V4 c1 = Load(first.Centre()), c2 = Load(second.Centre());
  V4 v = ClearW(vB - vA);
  V4 d = ClearW(c2 - c1);
  float reach = first.radius + second.radius;
  float reachSq = reach * reach;
  float a = Dot3(v, v), b = Dot3(v, d), dd = Dot3(d, d);
  float q = dd - reachSq;
  float disc = b * b - a * q;
  bool approach = a > 0.0f && b <= 0.0f;
  if (limited) approach = approach && (b >= -a * tmax || (2.0f * b + a * tmax) * tmax + dd <= reachSq);
  if (approach && disc >= 0.0f) {
    if (q > 0.0f) {
      float t = -(b + std::sqrt(disc)) / a;
      if (t < 0.0f) t = 0.0f;
      if (limited && t > tmax) t = tmax;
      *time = t;
      StoreTo(*point, c1 + ClearW(vA) * t + (d + v * t) * (first.radius / reach));
      return true;
    }
  } else if (!(reachSq >= dd)) {
    return false;
  }
  *time = 0.0f;
  StoreTo(*point, WithW((c1 + c2) * 0.5f, 1.0f));
  return true;
}

// ---- Sphere against box ---------------------------------------------------------

// The sphere first touches the box when its centre, moving along c + t v in
// the box's frame, enters the box grown by the radius: the box widened by r
// across each face, rounded along the edges by cylinders and at the corners
// by spheres of radius r. The centre first enters the box widened on all
// sides; where that entry lies beyond one face only, it is the contact. Where
// it lies beyond two faces or three, in the region of an edge or a corner,
// the contact is the earliest entry into the cylinders of the edges there and
// their corner spheres: to reach the widened faces from that region the
// centre must pass those first.
//
// Region procedures that decide between face, edge and corner by where the
// path crosses one face's plane (weighing the distance to an edge or corner
// against one velocity component) miss a sphere that approaches an edge while
// moving away from one of its faces; this formulation has no such case.
struct L3 {
  float v[3];
};

// The earlier root of a t^2 + 2 b t + q = 0, written without cancellation:
// when the path enters the surface from outside (q > 0) while approaching
// (b < 0). A start already within an edge's infinite cylinder reaches the
// edge itself through its end, which the corner spheres account for.
bool EntryTime(float a, float b, float q, float& t) {
  if (!(a > 0.0f) || !(b < 0.0f) || !(q > 0.0f)) return false;
  float disc = b * b - a * q;
  if (!(disc >= 0.0f)) return false;
  t = q / (std::sqrt(disc) - b);
  return true;
}

// Earliest entry into the sphere of radius r around corner k.
bool CornerEntry(const L3& c, const L3& v, const L3& corner, float r, float& t) {
  float d[3], a = 0.0f, b = 0.0f, q = -r * r;
  for (int i = 0; i < 3; ++i) {
    d[i] = c.v[i] - corner.v[i];
    a += v.v[i] * v.v[i];
    b += v.v[i] * d[i];
    q += d[i] * d[i];
  }
  return EntryTime(a, b, q, t);
}

// Earliest entry into the rounded edge along axis k through the corner
// (its other two coordinates), the edge running from -e_k to e_k.
bool EdgeEntry(const L3& c, const L3& v, const L3& e, const L3& corner, int k, float r, float& t) {
  int i = (k + 1) % 3, j = (k + 2) % 3;
  float di = c.v[i] - corner.v[i], dj = c.v[j] - corner.v[j];
  float best = 0.0f;
  bool found = false;
  float hit;
  if (EntryTime(v.v[i] * v.v[i] + v.v[j] * v.v[j], v.v[i] * di + v.v[j] * dj, di * di + dj * dj - r * r, hit) &&
      std::fabs(c.v[k] + v.v[k] * hit) <= e.v[k]) {
    best = hit;
    found = true;
  }
  for (float end : {-e.v[k], e.v[k]}) {
    L3 point = corner;
    point.v[k] = end;
    if (CornerEntry(c, v, point, r, hit) && (!found || hit < best)) {
      best = hit;
      found = true;
    }
  }
  t = best;
  return found;
}

// The contact time of a centre outside the grown box; false when it never
// touches.
bool GrownBoxEntry(const L3& c, const L3& v, const L3& e, float r, float& t) {
  float lo = 0.0f, hi = FLT_MAX;
  for (int k = 0; k < 3; ++k) {
    float g = e.v[k] + r;
    // Slab -g <= c + t v <= g.
    if (v.v[k] == 0.0f) {
      if (!(std::fabs(c.v[k]) <= g)) return false;
      continue;
    }
    float a = (-g - c.v[k]) / v.v[k], b = (g - c.v[k]) / v.v[k];
    if (a > b) std::swap(a, b);
    if (a > lo) lo = a;
    if (b < hi) hi = b;
  }
  if (!(lo <= hi)) return false;
  L3 q, corner;
  int beyond = 0;
  for (int k = 0; k < 3; ++k) {
    q.v[k] = c.v[k] + v.v[k] * lo;
    corner.v[k] = q.v[k] < 0.0f ? -e.v[k] : e.v[k];
    beyond += std::fabs(q.v[k]) > e.v[k] ? 1 : 0;
  }
  if (beyond <= 1) {
    t = lo;
    return true;
  }
  bool found = false;
  float best = 0.0f, hit;
  for (int k = 0; k < 3; ++k) {
    // The edges whose two other coordinates lie beyond the faces.
    int i = (k + 1) % 3, j = (k + 2) % 3;
    if (!(std::fabs(q.v[i]) > e.v[i] && std::fabs(q.v[j]) > e.v[j])) continue;
    if (EdgeEntry(c, v, e, corner, k, r, hit) && (!found || hit < best)) {
      best = hit;
      found = true;
    }
  }
  t = best;
  return found;
}

// The box's frame: centre, axes (identity for an axis-aligned box) and half
// extents, with the sphere's centre and velocity in it, folded into the first
// octant.
bool SphereBox(const BoxFrame& box, const KS_SPHERE& sphere, V4 vA, V4 vB, bool limited, float tmax,
               KS_VECTOR4AL* point, float* time) {
  V4 centre = Load(sphere.Centre());
  V4 local = box.Local(ClearW(centre - box.centre));
  V4 velocity = box.Local(ClearW(vA - vB));
  const float lanes[3] = {X(local), Y(local), Z(local)}, speeds[3] = {X(velocity), Y(velocity), Z(velocity)};
  const float extents[3] = {X(box.extent), Y(box.extent), Z(box.extent)};
  float sign[3];
  L3 c, v, e;
  float r = sphere.radius;
  float all = r;
  for (int k = 0; k < 3; ++k) {
    sign[k] = lanes[k] < 0.0f ? -1.0f : 1.0f;
    c.v[k] = lanes[k] * sign[k];
    v.v[k] = speeds[k] * sign[k];
    e.v[k] = extents[k];
    all += (c.v[k] + v.v[k]) + e.v[k];
  }
  if (all != all) return false; // NaN position, velocity, extent or radius
  if (c.v[0] <= e.v[0] && c.v[1] <= e.v[1] && c.v[2] <= e.v[2]) {
    *time = 0.0f;
    StoreTo(*point, WithW(centre, 1.0f));
    return true;
  }
  float excessSq = 0.0f;
  for (int k = 0; k < 3; ++k) {
    float excess = c.v[k] > e.v[k] ? c.v[k] - e.v[k] : 0.0f;
    excessSq += excess * excess;
  }
  float t = 0.0f;
  // Touching now, or the first contact later.
  if (!(excessSq <= r * r) && !GrownBoxEntry(c, v, e, r, t)) return false;
  *time = t;
  if (limited && tmax < t) return false;
  // The box's point nearest the centre at that time, where the box then is.
  float p[3];
  for (int k = 0; k < 3; ++k) {
    float x = c.v[k] + v.v[k] * t;
    p[k] = sign[k] * (x < -e.v[k] ? -e.v[k] : (x > e.v[k] ? e.v[k] : x));
  }
  V4 world = box.centre + ClearW(vB) * t + box.World(Set(p[0], p[1], p[2], 0.0f));
  StoreTo(*point, WithW(world, 1.0f));
  return true;
}

float Limit(float tmax) { return tmax > 0.0f ? tmax : 0.0f; }

} // namespace

bool KSIIntersection::FindDynamic(const KS_PLANE& plane, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time) {
  return PlaneSphere(plane, sphere, Load(vA), Load(vB), false, kUnlimited, point, time);
}

bool KSIIntersection::FindDynamic(const KS_PLANE& plane, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time) {
  return PlaneSphere(plane, sphere, Load(vA), Load(vB), true, Limit(tmax), point, time);
}

bool KSIIntersection::FindDynamic(const KS_SEGMENT& segment, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time) {
  return SegmentSphere(segment, sphere, Load(vA), Load(vB), false, kUnlimited, point, time);
}

bool KSIIntersection::FindDynamic(const KS_SEGMENT& segment, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time) {
  return SegmentSphere(segment, sphere, Load(vA), Load(vB), true, Limit(tmax), point, time);
}

bool KSIIntersection::FindDynamic(const KS_LINE& line, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time) {
  return LineSphere(line, sphere, Load(vA), Load(vB), false, kUnlimited, point, time);
}

bool KSIIntersection::FindDynamic(const KS_LINE& line, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time) {
  return LineSphere(line, sphere, Load(vA), Load(vB), true, Limit(tmax), point, time);
}

bool KSIIntersection::FindDynamic(const KS_SPHERE& a, const KS_SPHERE& b, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time) {
  return SphereSphere(a, b, Load(vA), Load(vB), false, kUnlimited, point, time);
}

bool KSIIntersection::FindDynamic(const KS_SPHERE& a, const KS_SPHERE& b, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time) {
  return SphereSphere(a, b, Load(vA), Load(vB), true, Limit(tmax), point, time);
}

bool KSIIntersection::FindDynamic(const KS_SPHERE& sphere, const KS_AABB& box, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time) {
  return SphereBox(MakeFrame(box), sphere, Load(vA), Load(vB), false, kUnlimited, point, time);
}

bool KSIIntersection::FindDynamic(const KS_SPHERE& sphere, const KS_AABB& box, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time) {
  return SphereBox(MakeFrame(box), sphere, Load(vA), Load(vB), true, Limit(tmax), point, time);
}

bool KSIIntersection::FindDynamic(const KS_SPHERE& sphere, const KS_OBB& box, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time) {
  return SphereBox(MakeFrame(box), sphere, Load(vA), Load(vB), false, kUnlimited, point, time);
}

bool KSIIntersection::FindDynamic(const KS_SPHERE& sphere, const KS_OBB& box, const KS_VECTOR4AL& vA,
                                  const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time) {
  return SphereBox(MakeFrame(box), sphere, Load(vA), Load(vB), true, Limit(tmax), point, time);
}

} // namespace KSMT
