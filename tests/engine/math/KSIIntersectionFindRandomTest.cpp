// The contact finds on random shape pairs against double-precision
// references: crossing parameters and counts, push vectors that leave the
// shapes just touching, contact points on the surface, and the common
// segments of flat shapes. Pairs within a small margin of a boundary (a
// tangent line, a crossing at a segment's end) are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersection.h"
#include "tests/engine/math/IntersectionReference.h"
#include "tests/engine/math/MathTestUtil.h"

namespace i_intersection_find_random_test {

using namespace KSMT;
using namespace isectref;
using mathtest::Random;

namespace {

constexpr double kMargin = 2e-3;

class Tally {
public:
  // Lines always cross a plane: misses are not expected of every family.
  explicit Tally(std::string name, bool misses = true) : name_(std::move(name)), misses_(misses) {}
  ~Tally() {
    EXPECT_EQ(failures_, 0) << name_ << ": " << failures_ << " of " << count_ << " pairs failed";
    EXPECT_GE(found_, checked_ / 20) << name_ << ": too few contacts";
    if (misses_) {
      EXPECT_GE(checked_ - found_, checked_ / 20) << name_ << ": too few misses";
    }
    EXPECT_GE(checked_, count_ * 3 / 4) << name_ << ": too many pairs near a boundary";
  }
  void Count() { ++count_; }
  void Checked(bool found) {
    ++checked_;
    found_ += found ? 1 : 0;
  }
  void Expect(bool ok, int index, const std::string& what) {
    if (!ok && ++failures_ <= 5) ADD_FAILURE() << name_ << " pair " << index << ": " << what;
  }

private:
  std::string name_;
  bool misses_;
  int count_ = 0, checked_ = 0, found_ = 0, failures_ = 0;
};

enum Kind { kSegment, kRay, kLine };
template <class L> L As(const Linear4& l) { return {l.origin, l.direction}; }
template <class L> constexpr Kind KindOf();
template <> constexpr Kind KindOf<KS_SEGMENT>() { return kSegment; }
template <> constexpr Kind KindOf<KS_RAY>() { return kRay; }
template <> constexpr Kind KindOf<KS_LINE>() { return kLine; }

// ---- Planes ---------------------------------------------------------------------------

template <class L> void LinearPlane(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name, KindOf<L>() != kLine);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    KS_PLANE plane = RandomPlane(r);
    Linear4 l = RandomLinear(r, RandomD3(r, 3));
    D3 n = {plane.a, plane.b, plane.c}, p = ToD(l.origin), d = ToD(l.direction);
    double va = Dot(n, p) + plane.d, g = Dot(n, d), vb = va + g;
    // Nearly parallel, the crossing lies far out and is poorly conditioned.
    if (std::fabs(g) < 0.05 * Norm(d)) continue;
    bool crosses;
    if (KindOf<L>() == kSegment) {
      if (std::fabs(va) < kMargin || std::fabs(vb) < kMargin) continue;
      crosses = va * vb < 0;
    } else if (KindOf<L>() == kRay) {
      if (std::fabs(va) < kMargin || std::fabs(g) < kMargin) continue;
      crosses = va * g < 0;
    } else {
      if (std::fabs(g) < kMargin) continue;
      crosses = true;
    }
    float t = NAN;
    KS_VECTOR4AL point = {NAN, NAN, NAN, NAN};
    bool found = KSIIntersection::Find(As<L>(l), plane, &t, &point);
    tally.Checked(crosses);
    tally.Expect(found == crosses, i, "crossing not found as the reference says");
    if (!found || !crosses) continue;
    double scale = Norm(p) + Norm(d) * std::fabs(t) + 1;
    tally.Expect(std::fabs(t - (-va / g)) * Norm(d) <= 1e-5 * scale, i, "parameter off the crossing");
    tally.Expect(std::fabs(Dot(n, ToD(point)) + plane.d) <= 1e-5 * scale, i, "point off the plane");
    tally.Expect(Norm(ToD(point) - (p + d * t)) <= 1e-5 * scale && point.w == 1.0f, i, "point not at the parameter");
    tally.Expect(KSIDist::GetDistance(As<L>(l), plane) <= 1e-5 * scale, i, "distance not zero at a crossing");
  }
}

TEST(KSIIntersectionFindRandom, SegmentPlane) { LinearPlane<KS_SEGMENT>("segment-plane", 301); }
TEST(KSIIntersectionFindRandom, RayPlane) { LinearPlane<KS_RAY>("ray-plane", 302); }
TEST(KSIIntersectionFindRandom, LinePlane) { LinearPlane<KS_LINE>("line-plane", 303); }

// ---- Surface crossings ----------------------------------------------------------------------

// Where the line p + t d enters and leaves a convex solid, from the distance
// of its points to the solid's core minus a radius (convex along the line).
// False when the line passes the solid; near is the line's closest approach
// inside the solid (negative), the boundary margin of a tangent line.
struct LineCrossings {
  bool hits;
  double entry, exit, depth;
};

LineCrossings CrossingsOf(const std::function<double(double)>& outside, double reach) {
  double tMin;
  double least = MinimiseConvex(outside, -reach, reach, &tMin, 120);
  if (least > 0) return {false, 0, 0, least};
  auto root = [&](double inside, double out) {
    for (int k = 0; k < 100; ++k) {
      double mid = (inside + out) / 2;
      (outside(mid) <= 0 ? inside : out) = mid;
    }
    return (inside + out) / 2;
  };
  return {true, root(tMin, -reach), root(tMin, reach), least};
}

// A random solid with its signed distance (negative inside).
template <class Record> struct Solid {
  Record record;
  std::function<double(D3)> outside;
};

double BoxOutside(const Box& box, D3 x) {
  D3 l = box.Local(x);
  double e = std::max({std::fabs(l.x) - box.half[0], std::fabs(l.y) - box.half[1], std::fabs(l.z) - box.half[2]});
  return e > 0 ? std::sqrt(box.DistanceSq(x)) : e;
}

Solid<KS_SPHERE> MakeSphere(Random& r) {
  D3 c = RandomD3(r, 2);
  KS_SPHERE s = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                 static_cast<float>(r.UniformD(0.3, 2.5))};
  return {s, [s](D3 x) { return Norm(x - D3{s.x, s.y, s.z}) - s.radius; }};
}

Solid<KS_AABB> MakeAabb(Random& r) {
  KS_AABB b = RandomAabb(r);
  return {b, [box = ToBox(b)](D3 x) { return BoxOutside(box, x); }};
}

Solid<KS_OBB> MakeObb(Random& r) {
  KS_OBB b = RandomObb(r);
  return {b, [box = ToBox(b)](D3 x) { return BoxOutside(box, x); }};
}

Solid<KS_LSS> MakeCapsule(Random& r) {
  KS_LSS c = {F(RandomD3(r, 2), 1), F(RandomD3(r, 3), 0), static_cast<float>(r.UniformD(0.3, 1.5))};
  // Now and then a capsule without length, which is a sphere.
  if (r.Int(0, 9) == 0) c.direction = {0, 0, 0, 0};
  return {c, [c](D3 x) { return std::sqrt(PointSegmentSq(x, ToD(c.origin), ToD(c.direction))) - c.radius; }};
}

template <class L, class Record> void LinearSurface(const char* name, uint32_t seed, Solid<Record> (*make)(Random&)) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    Solid<Record> solid = make(r);
    Linear4 l = RandomLinear(r, RandomD3(r, 2));
    D3 p = ToD(l.origin), d = ToD(l.direction);
    double length = Norm(d);
    LineCrossings ref = CrossingsOf([&](double t) { return solid.outside(p + d * t); }, 200 / length);
    if (std::fabs(ref.depth) < kMargin) continue;
    std::vector<double> expected;
    bool nearBound = false;
    if (ref.hits) {
      for (double t : {ref.entry, ref.exit}) {
        nearBound = nearBound || std::fabs(t) * length < kMargin ||
                    (KindOf<L>() == kSegment && std::fabs(t - 1) * length < kMargin);
        if (KindOf<L>() == kLine || (t >= 0 && (KindOf<L>() == kRay || t <= 1))) expected.push_back(t);
      }
    }
    if (nearBound) continue;
    // A segment wholly inside a sphere is no contact; inside a box or a
    // capsule it is, with no crossing.
    bool inside = ref.hits && KindOf<L>() == kSegment && ref.entry < 0 && ref.exit > 1;
    bool expectFound = !expected.empty() || (inside && !std::is_same_v<Record, KS_SPHERE>);
    float t[2] = {NAN, NAN};
    unsigned int count = 99;
    bool found = KSIIntersection::Find(As<L>(l), solid.record, t, &count);
    tally.Checked(expectFound);
    tally.Expect(found == expectFound, i, std::string(found ? "found" : "not found") + " against the reference");
    if (!found || !expectFound) continue;
    tally.Expect(count == expected.size(), i, "count " + std::to_string(count));
    if (count != expected.size()) continue;
    for (unsigned int k = 0; k < count; ++k) {
      double along = Norm(p) + length * std::fabs(t[k]) + 1;
      tally.Expect(std::fabs(solid.outside(p + d * t[k])) <= 2e-5 * along, i, "reported point off the surface");
      tally.Expect(std::fabs(t[k] - expected[k]) * length <= 1e-3 * along, i,
                   "parameter " + std::to_string(t[k]) + ", reference " + std::to_string(expected[k]));
    }
  }
}

TEST(KSIIntersectionFindRandom, SegmentSphere) { LinearSurface<KS_SEGMENT>("segment-sphere", 311, MakeSphere); }
TEST(KSIIntersectionFindRandom, RaySphere) { LinearSurface<KS_RAY>("ray-sphere", 312, MakeSphere); }
TEST(KSIIntersectionFindRandom, LineSphere) { LinearSurface<KS_LINE>("line-sphere", 313, MakeSphere); }
TEST(KSIIntersectionFindRandom, SegmentAabb) { LinearSurface<KS_SEGMENT>("segment-aabb", 314, MakeAabb); }
TEST(KSIIntersectionFindRandom, RayAabb) { LinearSurface<KS_RAY>("ray-aabb", 315, MakeAabb); }
TEST(KSIIntersectionFindRandom, LineAabb) { LinearSurface<KS_LINE>("line-aabb", 316, MakeAabb); }
TEST(KSIIntersectionFindRandom, SegmentObb) { LinearSurface<KS_SEGMENT>("segment-obb", 317, MakeObb); }
TEST(KSIIntersectionFindRandom, RayObb) { LinearSurface<KS_RAY>("ray-obb", 318, MakeObb); }
TEST(KSIIntersectionFindRandom, LineObb) { LinearSurface<KS_LINE>("line-obb", 319, MakeObb); }
TEST(KSIIntersectionFindRandom, SegmentCapsule) { LinearSurface<KS_SEGMENT>("segment-capsule", 320, MakeCapsule); }
TEST(KSIIntersectionFindRandom, RayCapsule) { LinearSurface<KS_RAY>("ray-capsule", 321, MakeCapsule); }
TEST(KSIIntersectionFindRandom, LineCapsule) { LinearSurface<KS_LINE>("line-capsule", 322, MakeCapsule); }

// ---- Push vectors ---------------------------------------------------------------------

template <class S> S RandomShape(Random& r);
template <> KS_AABB RandomShape<KS_AABB>(Random& r) { return RandomAabb(r); }
template <> KS_OBB RandomShape<KS_OBB>(Random& r) { return RandomObb(r); }
template <> KS_TRIANGLE RandomShape<KS_TRIANGLE>(Random& r) { return RandomTriangle(r); }
// Rectangles whose edges are perpendicular in single precision too, as the
// parametric finds assume: (p, q, 0) and (-q, p, w), axes permuted.
template <> KS_RECTANGLE RandomShape<KS_RECTANGLE>(Random& r) {
  float p = static_cast<float>(r.UniformD(-4, 4)), q = static_cast<float>(r.UniformD(-4, 4));
  float w = static_cast<float>(r.UniformD(-4, 4));
  float a[3] = {p, q, 0}, b[3] = {-q, p, w};
  int x = r.Int(0, 2), y = (x + 1 + r.Int(0, 1)) % 3, z = 3 - x - y;
  KS_RECTANGLE q4 = RandomRectangle(r);
  q4.edge0 = {a[x], a[y], a[z], 0};
  q4.edge1 = {b[x], b[y], b[z], 0};
  return q4;
}

// The shapes overlap when the core's distance is below the radius; a push
// moves the sphere or capsule so that it is then exactly at the radius.
void CheckPush(Tally& tally, int i, bool found, double distance, double radius, double after, double scale) {
  bool overlaps = distance < radius;
  tally.Checked(overlaps);
  tally.Expect(found == overlaps, i, found ? "push found for shapes apart" : "no push for overlapping shapes");
  // A core lying on the other shape gives no direction to push in; one very
  // near it gives a direction only as exact as the coordinates allow.
  if (found && overlaps && distance > 0.05)
    tally.Expect(std::fabs(after - radius) <= 1e-5 * scale, i,
                 "after the push the distance is " + std::to_string(after) + ", not the radius");
}

TEST(KSIIntersectionFindRandom, RectangleSphere) {
  Random r(331);
  Tally tally("rectangle-sphere");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    KS_RECTANGLE q = RandomRectangle(r);
    D3 c = Centre(q) + RandomD3(r, 3);
    KS_SPHERE sphere = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                        static_cast<float>(r.UniformD(0.2, 2.5))};
    double distance = std::sqrt(PointRectangleSq(c, q));
    if (std::fabs(distance - sphere.radius) < kMargin) continue;
    float s = NAN, u = NAN;
    KS_VECTOR4AL push = {};
    bool found = KSIIntersection::Find(q, sphere, &s, &u, &push);
    double after = std::sqrt(PointRectangleSq(c + ToD(push), q));
    CheckPush(tally, i, found, distance, sphere.radius, after, 10);
    D3 closest = ToD(q.origin) + ToD(q.edge0) * s + ToD(q.edge1) * u;
    tally.Expect(std::fabs(Norm(c - closest) - distance) <= 1e-5 * 10, i, "s and u miss the closest point");
  }
}

TEST(KSIIntersectionFindRandom, RectangleCapsule) {
  Random r(332);
  Tally tally("rectangle-capsule");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    KS_RECTANGLE q = RandomRectangle(r);
    Linear4 l = RandomLinear(r, Centre(q));
    KS_LSS capsule = {l.origin, l.direction, static_cast<float>(r.UniformD(0.2, 2))};
    D3 p = ToD(l.origin), d = ToD(l.direction);
    auto distanceOf = [&](D3 shift) {
      if (Separation(SegmentHull(p + shift, d), RectangleHull(q)) < 0) return 0.0;
      return std::sqrt(SegmentDistance(p + shift, d, [&](D3 x) { return PointRectangleSq(x, q); }));
    };
    double distance = distanceOf({0, 0, 0});
    if (std::fabs(distance - capsule.radius) < kMargin) continue;
    float s, u, t;
    KS_VECTOR4AL push = {};
    bool found = KSIIntersection::Find(q, capsule, &s, &u, &t, &push);
    CheckPush(tally, i, found, distance, capsule.radius, found ? distanceOf(ToD(push)) : 0, 10);
  }
}

TEST(KSIIntersectionFindRandom, PlaneSphereAndCapsule) {
  Random r(333);
  Tally spheres("plane-sphere"), capsules("plane-capsule");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_PLANE plane = RandomPlane(r);
    D3 n = {plane.a, plane.b, plane.c};
    auto value = [&](D3 x) { return Dot(n, x) + plane.d; };

    spheres.Count();
    D3 c = RandomD3(r, 4);
    KS_SPHERE sphere = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                        static_cast<float>(r.UniformD(0.2, 2.5))};
    double distance = std::fabs(value(c));
    if (std::fabs(distance - sphere.radius) >= kMargin) {
      KS_VECTOR4AL closest, push = {};
      bool found = KSIIntersection::Find(plane, sphere, &closest, &push);
      CheckPush(spheres, i, found, distance, sphere.radius, std::fabs(value(c + ToD(push))), 10);
      spheres.Expect(std::fabs(value(ToD(closest))) <= 1e-5 * 10 && Norm(ToD(closest) - c) <= distance + 1e-5 * 10, i,
                     "closest point is not the centre's foot");
    }

    capsules.Count();
    Linear4 l = RandomLinear(r, RandomD3(r, 3));
    KS_LSS capsule = {l.origin, l.direction, static_cast<float>(r.UniformD(0.2, 2))};
    D3 p = ToD(l.origin), d = ToD(l.direction);
    auto distanceOf = [&](D3 shift) {
      double va = value(p + shift), vb = value(p + d + shift);
      return va * vb <= 0 ? 0.0 : std::min(std::fabs(va), std::fabs(vb));
    };
    distance = distanceOf({0, 0, 0});
    if (std::fabs(distance - capsule.radius) >= kMargin) {
      KS_VECTOR4AL planePoint, push = {};
      float t;
      bool found = KSIIntersection::Find(plane, capsule, &planePoint, &t, &push);
      CheckPush(capsules, i, found, distance, capsule.radius, found ? distanceOf(ToD(push)) : 0, 10);
      if (found) capsules.Expect(std::fabs(value(ToD(planePoint))) <= 1e-5 * 10, i, "plane point off the plane");
    }
  }
}

template <class B> void SphereBox(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    B b = RandomShape<B>(r);
    Box box = ToBox(b);
    D3 c = box.centre + RandomD3(r, 4);
    KS_SPHERE sphere = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                        static_cast<float>(r.UniformD(0.2, 2.5))};
    double outside = BoxOutside(box, c);
    if (std::fabs(outside - sphere.radius) < kMargin || std::fabs(outside) < kMargin) continue;
    KS_VECTOR4AL push = {}, contact = {};
    bool found = KSIIntersection::Find(sphere, b, &push, &contact);
    tally.Checked(outside < sphere.radius);
    tally.Expect(found == (outside < sphere.radius), i, "push found against the reference");
    if (!found) continue;
    tally.Expect(std::fabs(BoxOutside(box, c + ToD(push)) - sphere.radius) <= 1e-5 * 10, i,
                 "after the push the sphere does not just touch");
    tally.Expect(std::fabs(BoxOutside(box, ToD(contact))) <= 1e-5 * 10 && contact.w == 1.0f, i,
                 "contact off the surface");
    if (outside > 0) tally.Expect(Norm(ToD(contact) - box.Clamp(c)) <= 1e-5 * 10, i, "contact not the nearest point");
  }
}

TEST(KSIIntersectionFindRandom, SphereAabb) { SphereBox<KS_AABB>("sphere-aabb push", 334); }
TEST(KSIIntersectionFindRandom, SphereObb) { SphereBox<KS_OBB>("sphere-obb push", 335); }

TEST(KSIIntersectionFindRandom, SphereTriangle) {
  Random r(336);
  Tally tally("sphere-triangle push");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    KS_TRIANGLE t = RandomTriangle(r);
    D3 c = Centre(t) + RandomD3(r, 3);
    KS_SPHERE sphere = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                        static_cast<float>(r.UniformD(0.2, 2.5))};
    double distance = std::sqrt(PointTriangleSq(c, t));
    if (std::fabs(distance - sphere.radius) < kMargin) continue;
    KS_VECTOR4AL push = {};
    float s = NAN, u = NAN;
    bool found = KSIIntersection::Find(sphere, t, &push, &s, &u);
    CheckPush(tally, i, found, distance, sphere.radius, std::sqrt(PointTriangleSq(c + ToD(push), t)), 10);
    if (found)
      tally.Expect(s >= 0 && u >= 0 && s + u <= 1 + 1e-6 &&
                       std::fabs(Norm(c - (ToD(t.origin) + ToD(t.edge0) * s + ToD(t.edge1) * u)) - distance) <= 1e-4,
                   i, "s and u miss the closest point");
  }
}

// ---- Common segments of flat shapes -----------------------------------------------------------

// A convex polygon's chord with a plane: its crossing points, as the lowest
// and highest along the direction.
struct Chord {
  bool crosses;
  double lo, hi;
  double margin; // the smallest |distance| of a corner to the plane
};

Chord ChordOf(const std::vector<D3>& corners, D3 n, double offset, D3 along) {
  Chord c = {false, kInf, -kInf, kInf};
  double length = Norm(n);
  for (size_t k = 0; k < corners.size(); ++k) {
    D3 a = corners[k], b = corners[(k + 1) % corners.size()];
    double da = (Dot(n, a) + offset) / length, db = (Dot(n, b) + offset) / length;
    c.margin = std::min(c.margin, std::fabs(da));
    if (da * db < 0) {
      D3 x = a + (b - a) * (da / (da - db));
      c.crosses = true;
      c.lo = std::min(c.lo, Dot(x, along));
      c.hi = std::max(c.hi, Dot(x, along));
    }
  }
  return c;
}

std::vector<D3> CornersOf(const KS_TRIANGLE& t) {
  return {ToD(t.origin), ToD(t.origin) + ToD(t.edge0), ToD(t.origin) + ToD(t.edge1)};
}
std::vector<D3> CornersOf(const KS_RECTANGLE& q) {
  D3 o = ToD(q.origin), e0 = ToD(q.edge0), e1 = ToD(q.edge1);
  return {o, o + e0, o + e0 + e1, o + e1};
}
D3 NormalOf(const KS_TRIANGLE& t) { return Cross(ToD(t.edge0), ToD(t.edge1)); }
D3 NormalOf(const KS_RECTANGLE& q) { return Cross(ToD(q.edge0), ToD(q.edge1)); }
double DistanceTo(D3 x, const KS_TRIANGLE& t) { return std::sqrt(PointTriangleSq(x, t)); }
double DistanceTo(D3 x, const KS_RECTANGLE& q) { return std::sqrt(PointRectangleSq(x, q)); }

// Both points lie on both shapes, and they are the ends of the overlap of
// the two chords on the planes' common line.
template <class A, class B> void FlatPair(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    A a = RandomShape<A>(r);
    B b = RandomShape<B>(r);
    D3 shift = Centre(a) + RandomD3(r, 1.5) - Centre(b);
    b.origin = F(ToD(b.origin) + shift, 1);
    D3 na = NormalOf(a), nb = NormalOf(b);
    D3 along = Cross(na, nb);
    if (Norm(along) < 0.05 * Norm(na) * Norm(nb)) continue; // nearly parallel
    along = along * (1 / Norm(along));
    std::vector<D3> ca = CornersOf(a), cb = CornersOf(b);
    Chord chordA = ChordOf(ca, nb, -Dot(nb, cb[0]), along), chordB = ChordOf(cb, na, -Dot(na, ca[0]), along);
    if (chordA.margin < kMargin || chordB.margin < kMargin) continue;
    double lo = std::max(chordA.lo, chordB.lo), hi = std::min(chordA.hi, chordB.hi);
    bool meets = chordA.crosses && chordB.crosses && hi > lo;
    if (chordA.crosses && chordB.crosses && std::fabs(hi - lo) < kMargin) continue;
    KS_VECTOR4AL p0 = {}, p1 = {};
    bool found;
    if constexpr (std::is_same_v<A, KS_TRIANGLE>) {
      bool coplanar = true;
      found = KSIIntersection::Find(a, b, &p0, &p1, &coplanar);
      if (found) tally.Expect(!coplanar, i, "flagged coplanar");
    } else {
      found = KSIIntersection::Find(a, b, &p0, &p1);
    }
    tally.Checked(meets);
    tally.Expect(found == meets, i, found ? "segment found for shapes apart" : "no segment for crossing shapes");
    if (!found || !meets) continue;
    for (const KS_VECTOR4AL& p : {p0, p1})
      tally.Expect(DistanceTo(ToD(p), a) <= 1e-4 && DistanceTo(ToD(p), b) <= 1e-4 && p.w == 1.0f, i,
                   "end point off a shape");
    double e0 = Dot(ToD(p0), along), e1 = Dot(ToD(p1), along);
    tally.Expect(std::fabs(std::min(e0, e1) - lo) <= 1e-4 && std::fabs(std::max(e0, e1) - hi) <= 1e-4, i,
                 "end points " + std::to_string(e0) + " " + std::to_string(e1) + ", reference " + std::to_string(lo) +
                     " " + std::to_string(hi));
  }
}

TEST(KSIIntersectionFindRandom, RectangleTriangle) { FlatPair<KS_RECTANGLE, KS_TRIANGLE>("rectangle-triangle", 341); }
TEST(KSIIntersectionFindRandom, TriangleTriangle) { FlatPair<KS_TRIANGLE, KS_TRIANGLE>("triangle-triangle", 342); }

TEST(KSIIntersectionFindRandom, PlaneTriangle) {
  Random r(343);
  Tally tally("plane-triangle");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    KS_TRIANGLE t = RandomTriangle(r);
    D3 n = RandomUnit(r);
    KS_PLANE plane = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                      static_cast<float>(-Dot(n, Centre(t) + RandomD3(r, 2)))};
    D3 tn = NormalOf(t);
    if (std::fabs(Dot(tn, n)) > 0.95 * Norm(tn)) continue; // nearly parallel
    D3 along = Cross(tn, n);
    along = along * (1 / Norm(along));
    Chord chord = ChordOf(CornersOf(t), n, plane.d, along);
    if (chord.margin < kMargin) continue;
    KS_VECTOR4AL p0 = {}, p1 = {};
    bool found = KSIIntersection::Find(plane, t, &p0, &p1);
    tally.Checked(chord.crosses);
    tally.Expect(found == chord.crosses, i, "crossing found against the reference");
    if (!found || !chord.crosses) continue;
    for (const KS_VECTOR4AL& p : {p0, p1})
      tally.Expect(std::fabs(Dot(n, ToD(p)) + plane.d) <= 1e-5 * 10 && DistanceTo(ToD(p), t) <= 1e-4, i,
                   "end point off the plane or the triangle");
    double e0 = Dot(ToD(p0), along), e1 = Dot(ToD(p1), along);
    tally.Expect(std::fabs(std::min(e0, e1) - chord.lo) <= 1e-4 && std::fabs(std::max(e0, e1) - chord.hi) <= 1e-4, i,
                 "end points are not the chord's");
  }
}

} // namespace

} // namespace i_intersection_find_random_test
