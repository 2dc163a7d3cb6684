// Every overlap test on random shape pairs against a double-precision
// reference, and against the finds and distances of the same pair: a test
// reports a hit exactly when the find finds a contact and the distance is
// (nearly) zero. Pairs within a small margin of touching are left out, since
// there the boundary conventions and single-precision rounding decide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersection.h"
#include "tests/engine/math/IntersectionReference.h"
#include "tests/engine/math/MathTestUtil.h"

namespace i_intersection_random_test {

using namespace KSMT;
using namespace isectref;
using mathtest::Random;

namespace {

// Shapes here span a few units; one unit in 500 keeps clear of rounding and
// of the parallelism thresholds, which reject only near-parallel pairs.
constexpr double kMargin = 2e-3;

class Tally {
public:
  explicit Tally(std::string name) : name_(std::move(name)) {}
  ~Tally() {
    EXPECT_EQ(failures_, 0) << name_ << ": " << failures_ << " of " << count_ << " pairs failed";
    // Both outcomes must be exercised, or the family proves little.
    EXPECT_GE(hits_, count_ / 10) << name_ << ": too few hits";
    EXPECT_GE(misses_, count_ / 10) << name_ << ": too few misses";
    EXPECT_LE(skipped_, count_ / 10) << name_ << ": too many pairs near the boundary";
  }
  // The reference decides the pair when its signed separation lies clear of
  // zero; returns the reference's answer then.
  enum Decision { kSkip, kHit, kMiss };
  Decision Decide(bool library, double separation, int index) {
    ++count_;
    if (std::fabs(separation) <= kMargin || std::isnan(separation)) {
      ++skipped_;
      return kSkip;
    }
    bool hit = separation < 0;
    ++(hit ? hits_ : misses_);
    Expect(library == hit, index, hit ? "test misses a pair that overlaps" : "test hits a pair that is apart");
    return hit ? kHit : kMiss;
  }
  // The squared distance is (nearly) zero for a hit and at least the
  // separation squared for a miss, the separation over the candidate axes
  // being a lower bound on the distance; both within the rounding of a
  // single-precision quadratic over coordinates of the given scale.
  void ExpectDistanceSq(double distanceSq, Decision d, double separation, double scaleSq, int index) {
    double tolerance = 4e-6 * scaleSq;
    bool ok = d == kHit ? distanceSq <= tolerance : distanceSq >= separation * separation - tolerance;
    Expect(ok, index, "distance " + std::to_string(distanceSq) + " disagrees with the test");
  }
  // The same for a plain distance.
  void ExpectDistance(double distance, Decision d, double separation, double scale, int index) {
    double tolerance = 4e-6 * scale;
    bool ok = d == kHit ? distance <= tolerance : distance >= separation - tolerance;
    Expect(ok, index, "distance " + std::to_string(distance) + " disagrees with the test");
  }
  void Expect(bool ok, int index, const std::string& what) {
    if (!ok && ++failures_ <= 5) ADD_FAILURE() << name_ << " pair " << index << ": " << what;
  }

private:
  std::string name_;
  int count_ = 0, hits_ = 0, misses_ = 0, skipped_ = 0, failures_ = 0;
};

template <class S> S RandomShape(Random& r);
template <> KS_TRIANGLE RandomShape<KS_TRIANGLE>(Random& r) { return RandomTriangle(r); }
template <> KS_RECTANGLE RandomShape<KS_RECTANGLE>(Random& r) { return RandomRectangle(r); }
template <> KS_AABB RandomShape<KS_AABB>(Random& r) { return RandomAabb(r); }
template <> KS_OBB RandomShape<KS_OBB>(Random& r) { return RandomObb(r); }

Hull HullOf(const KS_TRIANGLE& t) { return TriangleHull(t); }
Hull HullOf(const KS_RECTANGLE& q) { return RectangleHull(q); }
Hull HullOf(const KS_AABB& b) { return ToBox(b).AsHull(); }
Hull HullOf(const KS_OBB& b) { return ToBox(b).AsHull(); }

// Rays and lines reach far beyond every shape here; as segments of that
// length they have the same overlaps.
enum Kind { kSegment, kRay, kLine };
Hull LinearHull(const Linear4& l, Kind kind) {
  D3 p = ToD(l.origin), d = ToD(l.direction);
  double reach = 200 / Norm(d);
  if (kind == kSegment) return SegmentHull(p, d);
  if (kind == kRay) return SegmentHull(p, d * reach);
  return SegmentHull(p - d * reach, d * (2 * reach));
}

template <class L> L As(const Linear4& l) { return {l.origin, l.direction}; }
template <class L> constexpr Kind KindOf();
template <> constexpr Kind KindOf<KS_SEGMENT>() { return kSegment; }
template <> constexpr Kind KindOf<KS_RAY>() { return kRay; }
template <> constexpr Kind KindOf<KS_LINE>() { return kLine; }

double ScaleSq(const Hull& a, const Hull& b) {
  double s = std::max(a.Scale(), b.Scale()) + 1;
  return s * s;
}

// ---- Segments, rays and lines ------------------------------------------------------

// Against faces the test, the parametric find and the distance must agree.
template <class L, class Face> void LinearFace(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    Face face = RandomShape<Face>(r);
    Linear4 l = RandomLinear(r, Centre(face));
    bool test = KSIIntersection::Test(As<L>(l), face);
    Hull lh = LinearHull(l, KindOf<L>()), fh = HullOf(face);
    double separation = Separation(lh, fh);
    auto decision = tally.Decide(test, separation, i);
    if (decision == Tally::kSkip) continue;
    float t, s, u;
    bool found = KSIIntersection::Find(As<L>(l), face, &t, &s, &u);
    tally.Expect(found == test, i, "find disagrees with the test");
    if (found) {
      D3 onLine = ToD(l.origin) + ToD(l.direction) * t;
      D3 onFace = ToD(face.origin) + ToD(face.edge0) * s + ToD(face.edge1) * u;
      tally.Expect(Norm(onLine - onFace) <= 1e-5 * std::sqrt(ScaleSq(lh, fh)), i, "hit points differ");
    }
    tally.ExpectDistanceSq(KSIDist::GetDistanceSq(As<L>(l), face), decision, separation, ScaleSq(lh, fh), i);
  }
}

TEST(KSIIntersectionRandom, SegmentRectangle) { LinearFace<KS_SEGMENT, KS_RECTANGLE>("segment-rectangle", 201); }
TEST(KSIIntersectionRandom, SegmentTriangle) { LinearFace<KS_SEGMENT, KS_TRIANGLE>("segment-triangle", 202); }
TEST(KSIIntersectionRandom, RayRectangle) { LinearFace<KS_RAY, KS_RECTANGLE>("ray-rectangle", 203); }
TEST(KSIIntersectionRandom, RayTriangle) { LinearFace<KS_RAY, KS_TRIANGLE>("ray-triangle", 204); }
TEST(KSIIntersectionRandom, LineRectangle) { LinearFace<KS_LINE, KS_RECTANGLE>("line-rectangle", 205); }
TEST(KSIIntersectionRandom, LineTriangle) { LinearFace<KS_LINE, KS_TRIANGLE>("line-triangle", 206); }

// Against boxes the test and the slab-clipping find must agree.
template <class L, class B> void LinearBox(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    B box = RandomShape<B>(r);
    Linear4 l = RandomLinear(r, Centre(box));
    bool test = KSIIntersection::Test(As<L>(l), box);
    if (tally.Decide(test, Separation(LinearHull(l, KindOf<L>()), HullOf(box)), i) == Tally::kSkip) continue;
    float t[2];
    unsigned int count;
    tally.Expect(KSIIntersection::Find(As<L>(l), box, t, &count) == test, i, "find disagrees with the test");
  }
}

TEST(KSIIntersectionRandom, SegmentAabb) { LinearBox<KS_SEGMENT, KS_AABB>("segment-aabb", 211); }
TEST(KSIIntersectionRandom, SegmentObb) { LinearBox<KS_SEGMENT, KS_OBB>("segment-obb", 212); }
TEST(KSIIntersectionRandom, RayAabb) { LinearBox<KS_RAY, KS_AABB>("ray-aabb", 213); }
TEST(KSIIntersectionRandom, RayObb) { LinearBox<KS_RAY, KS_OBB>("ray-obb", 214); }
TEST(KSIIntersectionRandom, LineAabb) { LinearBox<KS_LINE, KS_AABB>("line-aabb", 215); }
TEST(KSIIntersectionRandom, LineObb) { LinearBox<KS_LINE, KS_OBB>("line-obb", 216); }

// ---- Polytope pairs ------------------------------------------------------------------

// The second shape is moved near the first so that both outcomes are common.
template <class S> S Near(Random& r, S shape, D3 target);
template <> KS_TRIANGLE Near(Random&, KS_TRIANGLE t, D3 target) {
  t.origin = F(target - (ToD(t.edge0) + ToD(t.edge1)) * (1.0 / 3), 1);
  return t;
}
template <> KS_RECTANGLE Near(Random&, KS_RECTANGLE q, D3 target) {
  q.origin = F(target - (ToD(q.edge0) + ToD(q.edge1)) * 0.5, 1);
  return q;
}
template <> KS_AABB Near(Random&, KS_AABB b, D3 target) {
  D3 h = (ToD(b.max) - ToD(b.min)) * 0.5;
  return {F(target - h, 1), F(target + h, 1)};
}
template <> KS_OBB Near(Random&, KS_OBB b, D3 target) {
  b.transform.r[3] = F(target, 1);
  return b;
}

// Extra agreement checks for the pairs that have finds or distances.
template <class A, class B> void Agree(Tally&, const A&, const B&, Tally::Decision, double, double, int) {}

template <>
void Agree(Tally& tally, const KS_RECTANGLE& a, const KS_RECTANGLE& b, Tally::Decision d, double separation,
           double scaleSq, int i) {
  tally.ExpectDistanceSq(KSIDist::GetDistanceSq(a, b), d, separation, scaleSq, i);
}

template <>
void Agree(Tally& tally, const KS_RECTANGLE& a, const KS_TRIANGLE& b, Tally::Decision d, double separation,
           double scaleSq, int i) {
  tally.ExpectDistanceSq(KSIDist::GetDistanceSq(a, b), d, separation, scaleSq, i);
  KS_VECTOR4AL p0, p1;
  tally.Expect(KSIIntersection::Find(a, b, &p0, &p1) == (d == Tally::kHit), i, "find disagrees with the test");
}

template <>
void Agree(Tally& tally, const KS_TRIANGLE& a, const KS_TRIANGLE& b, Tally::Decision d, double separation,
           double scaleSq, int i) {
  tally.ExpectDistanceSq(KSIDist::GetDistanceSq(a, b), d, separation, scaleSq, i);
  KS_VECTOR4AL p0, p1;
  bool coplanar = false;
  tally.Expect(KSIIntersection::Find(a, b, &p0, &p1, &coplanar) == (d == Tally::kHit), i,
               "find disagrees with the test");
}

template <class A, class B> void PolytopePair(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    A a = RandomShape<A>(r);
    B b = RandomShape<B>(r);
    if (r.Int(0, 1)) b = Near(r, b, Centre(a) + RandomD3(r, 2));
    bool test = KSIIntersection::Test(a, b);
    Hull ha = HullOf(a), hb = HullOf(b);
    double separation = Separation(ha, hb);
    auto decision = tally.Decide(test, separation, i);
    if (decision != Tally::kSkip) Agree(tally, a, b, decision, separation, ScaleSq(ha, hb), i);
  }
}

TEST(KSIIntersectionRandom, RectangleRectangle) {
  PolytopePair<KS_RECTANGLE, KS_RECTANGLE>("rectangle-rectangle", 221);
}
TEST(KSIIntersectionRandom, RectangleAabb) { PolytopePair<KS_RECTANGLE, KS_AABB>("rectangle-aabb", 222); }
TEST(KSIIntersectionRandom, RectangleObb) { PolytopePair<KS_RECTANGLE, KS_OBB>("rectangle-obb", 223); }
TEST(KSIIntersectionRandom, RectangleTriangle) { PolytopePair<KS_RECTANGLE, KS_TRIANGLE>("rectangle-triangle", 224); }
TEST(KSIIntersectionRandom, AabbObb) { PolytopePair<KS_AABB, KS_OBB>("aabb-obb", 225); }
TEST(KSIIntersectionRandom, AabbTriangle) { PolytopePair<KS_AABB, KS_TRIANGLE>("aabb-triangle", 226); }
TEST(KSIIntersectionRandom, ObbObb) { PolytopePair<KS_OBB, KS_OBB>("obb-obb", 227); }
TEST(KSIIntersectionRandom, ObbTriangle) { PolytopePair<KS_OBB, KS_TRIANGLE>("obb-triangle", 228); }
TEST(KSIIntersectionRandom, TriangleTriangle) { PolytopePair<KS_TRIANGLE, KS_TRIANGLE>("triangle-triangle", 229); }

// ---- Planes ----------------------------------------------------------------------------

// The plane meets a convex shape when its values at the corners change sign;
// the separation is the smallest value on the side all corners share.
double PlaneSeparation(const KS_PLANE& p, const Hull& h) {
  D3 n = {p.a, p.b, p.c};
  double length = Norm(n), lo = kInf, hi = -kInf;
  for (int i = 0; i < h.pointCount; ++i) {
    double v = (Dot(n, h.points[i]) + p.d) / length;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (lo > 0) return lo;
  if (hi < 0) return -hi;
  return -std::min(-lo, hi);
}

template <class S> void PlaneShape(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    S shape = RandomShape<S>(r);
    KS_PLANE plane = RandomPlane(r);
    // Planes scaled away from unit length must give the same answers.
    float k = r.Int(0, 1) ? 1.0f : static_cast<float>(r.UniformD(0.2, 5));
    KS_PLANE scaled = {plane.a * k, plane.b * k, plane.c * k, plane.d * k};
    bool test;
    if constexpr (std::is_same_v<S, KS_RECTANGLE>)
      test = KSIIntersection::Test(shape, scaled);
    else
      test = KSIIntersection::Test(scaled, shape);
    Hull hull = HullOf(shape);
    double separation = PlaneSeparation(plane, hull);
    auto decision = tally.Decide(test, separation, i);
    if constexpr (std::is_same_v<S, KS_TRIANGLE>) {
      if (decision == Tally::kSkip) continue;
      KS_VECTOR4AL p0, p1;
      tally.Expect(KSIIntersection::Find(plane, shape, &p0, &p1) == test, i, "find disagrees with the test");
      tally.ExpectDistance(KSIDist::GetDistance(plane, shape), decision, separation, hull.Scale() + 1, i);
    }
    if constexpr (std::is_same_v<S, KS_RECTANGLE>) {
      if (decision == Tally::kSkip) continue;
      tally.ExpectDistance(KSIDist::GetDistance(shape, plane), decision, separation, hull.Scale() + 1, i);
    }
  }
}

TEST(KSIIntersectionRandom, RectanglePlane) { PlaneShape<KS_RECTANGLE>("rectangle-plane", 231); }
TEST(KSIIntersectionRandom, PlaneAabb) { PlaneShape<KS_AABB>("plane-aabb", 232); }
TEST(KSIIntersectionRandom, PlaneObb) { PlaneShape<KS_OBB>("plane-obb", 233); }
TEST(KSIIntersectionRandom, PlaneTriangle) { PlaneShape<KS_TRIANGLE>("plane-triangle", 234); }

// ---- Spheres ----------------------------------------------------------------------------

template <class S> double PointDistanceSq(D3 p, const S& shape);
template <> double PointDistanceSq(D3 p, const KS_AABB& b) { return ToBox(b).DistanceSq(p); }
template <> double PointDistanceSq(D3 p, const KS_OBB& b) { return ToBox(b).DistanceSq(p); }
template <> double PointDistanceSq(D3 p, const KS_TRIANGLE& t) { return PointTriangleSq(p, t); }

template <class S> void SphereShape(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    S shape = RandomShape<S>(r);
    D3 c = Centre(shape) + RandomD3(r, 4.5);
    KS_SPHERE sphere = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                        static_cast<float>(r.UniformD(0.2, 2.5))};
    bool test = KSIIntersection::Test(sphere, shape);
    double separation = std::sqrt(PointDistanceSq(c, shape)) - sphere.radius;
    if (tally.Decide(test, separation, i) == Tally::kSkip) continue;
    KS_VECTOR4AL push, contact;
    float s, u;
    bool found;
    if constexpr (std::is_same_v<S, KS_TRIANGLE>)
      found = KSIIntersection::Find(sphere, shape, &push, &s, &u);
    else
      found = KSIIntersection::Find(sphere, shape, &push, &contact);
    tally.Expect(found == test, i, "find disagrees with the test");
  }
}

TEST(KSIIntersectionRandom, SphereAabb) { SphereShape<KS_AABB>("sphere-aabb", 241); }
TEST(KSIIntersectionRandom, SphereObb) { SphereShape<KS_OBB>("sphere-obb", 242); }
TEST(KSIIntersectionRandom, SphereTriangle) { SphereShape<KS_TRIANGLE>("sphere-triangle", 243); }

// ---- Capsules and swept rectangles against boxes ------------------------------------------

double SegmentBoxDistance(D3 p, D3 d, const Box& box) {
  if (Separation(SegmentHull(p, d), box.AsHull()) < 0) return 0;
  return std::sqrt(SegmentDistance(p, d, [&](D3 x) { return box.DistanceSq(x); }));
}

double SegmentRectangleDistance(D3 p, D3 d, const KS_RECTANGLE& q) {
  return std::sqrt(SegmentDistance(p, d, [&](D3 x) { return PointRectangleSq(x, q); }));
}

template <class B> void CapsuleBox(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    B box = RandomShape<B>(r);
    Linear4 l = RandomLinear(r, Centre(box));
    KS_LSS capsule = {l.origin, l.direction, static_cast<float>(r.UniformD(0.1, 2))};
    bool test = KSIIntersection::Test(box, capsule);
    double separation = SegmentBoxDistance(ToD(l.origin), ToD(l.direction), ToBox(box)) - capsule.radius;
    tally.Decide(test, separation, i);
  }
}

TEST(KSIIntersectionRandom, AabbCapsule) { CapsuleBox<KS_AABB>("aabb-capsule", 251); }
TEST(KSIIntersectionRandom, ObbCapsule) { CapsuleBox<KS_OBB>("obb-capsule", 252); }

template <class B> void SweptRectangleBox(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    B box = RandomShape<B>(r);
    KS_RECTANGLE q = RandomRectangle(r);
    if (r.Int(0, 1)) q = Near(r, q, Centre(box) + RandomD3(r, 3));
    KS_RSS swept = {q.edge0, q.edge1, q.origin, static_cast<float>(r.UniformD(0.1, 1.5))};
    bool test = KSIIntersection::Test(box, swept);
    Box reference = ToBox(box);
    double distance = 0;
    if (Separation(RectangleHull(q), reference.AsHull()) > 0) {
      distance = kInf;
      D3 o = ToD(q.origin), e0 = ToD(q.edge0), e1 = ToD(q.edge1);
      const D3 sides[4][2] = {{o, e0}, {o, e1}, {o + e1, e0}, {o + e0, e1}};
      for (const auto& side : sides)
        distance = std::min(distance, SegmentBoxDistance(side[0], side[1], reference));
      Hull h = reference.AsHull();
      const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
      for (const auto& e : edges)
        distance = std::min(distance, SegmentRectangleDistance(h.points[e[0]], h.points[e[1]] - h.points[e[0]], q));
    }
    tally.Decide(test, distance - swept.radius, i);
  }
}

TEST(KSIIntersectionRandom, AabbSweptRectangle) { SweptRectangleBox<KS_AABB>("aabb-swept-rectangle", 253); }
TEST(KSIIntersectionRandom, ObbSweptRectangle) { SweptRectangleBox<KS_OBB>("obb-swept-rectangle", 254); }

// ---- Frustums ---------------------------------------------------------------------------

using Result = KSIIntersection::KSIntersectResult;

// The frustum's six faces as triangles in double precision, from the corners
// each plane carries.
std::array<KS_TRIANGLE, 12> FrustumFaces(const Hull& frustum) {
  // Corners on each plane, in order around the face: plane 0 has bit 0 clear,
  // plane 1 bit 0 set, plane 3 bit 1 clear, plane 2 bit 1 set, plane 4 bit 2
  // clear, plane 5 bit 2 set.
  const int quads[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  std::array<KS_TRIANGLE, 12> out;
  for (int f = 0; f < 6; ++f) {
    D3 q[4];
    for (int k = 0; k < 4; ++k)
      q[k] = frustum.points[quads[f][k]];
    out[2 * f] = {F(q[0], 1), F(q[1] - q[0], 0), F(q[2] - q[0], 0)};
    out[2 * f + 1] = {F(q[0], 1), F(q[2] - q[0], 0), F(q[3] - q[0], 0)};
  }
  return out;
}

// How a shape lies against the frustum: its separation (negative when they
// overlap) and its depth (the largest normalised plane value over the shape,
// negative when it lies wholly inside).
struct Placement {
  double separation, depth;
};

class FrustumTally {
public:
  FrustumTally(std::string name, bool exact) : name_(std::move(name)), exact_(exact) {}
  ~FrustumTally() {
    EXPECT_EQ(failures_, 0) << name_ << ": " << failures_ << " of " << count_ << " failed";
    for (int k = 0; k < 3; ++k)
      EXPECT_GE(seen_[k], count_ / 20) << name_ << ": too few results " << k;
  }
  // Exact classifications must match the reference away from the margins;
  // the conservative ones (spheres and boxes against the planes alone) may
  // answer intersect for a shape that is outside, but never outside for one
  // that meets the frustum, and inside exactly when it is.
  void Check(Result library, Placement p, int index) {
    ++count_;
    ++seen_[library];
    bool outside = p.separation > kMargin, meets = p.separation < -kMargin;
    bool inside = p.depth<-kMargin, notInside = p.depth> kMargin;
    if (library == KSIIntersection::KS_INTERSECT_INSIDE) Expect(!notInside && !outside, index, "inside, but is not");
    if (library == KSIIntersection::KS_INTERSECT_OUTSIDE) Expect(!meets, index, "outside, but meets the frustum");
    if (library == KSIIntersection::KS_INTERSECT_INTERSECT) Expect(!inside, index, "intersect, but lies inside");
    if (exact_ && library == KSIIntersection::KS_INTERSECT_INTERSECT)
      Expect(!outside, index, "intersect, but lies outside");
  }
  void Expect(bool ok, int index, const std::string& what) {
    if (!ok && ++failures_ <= 5) ADD_FAILURE() << name_ << " " << index << ": " << what;
  }

private:
  std::string name_;
  bool exact_;
  int count_ = 0, failures_ = 0;
  int seen_[3] = {};
};

double HullDepth(const KS_FRUSTUM& f, const Hull& h) {
  double depth = -kInf;
  for (int i = 0; i < h.pointCount; ++i)
    depth = std::max(depth, FrustumDepth(f, h.points[i]));
  return depth;
}

// Distance from a segment to the frustum solid: 0 when they overlap, else the
// nearest face.
double SegmentFrustumDistance(D3 p, D3 d, const Hull& frustum, const std::array<KS_TRIANGLE, 12>& faces) {
  if (Separation(SegmentHull(p, d), frustum) < 0) return 0;
  double best = kInf;
  for (const KS_TRIANGLE& face : faces)
    best = std::min(best, SegmentDistance(p, d, [&](D3 x) { return PointTriangleSq(x, face); }));
  return std::sqrt(best);
}

D3 FrustumMiddle(const Hull& frustum) {
  D3 sum = {0, 0, 0};
  for (int i = 0; i < 8; ++i)
    sum = sum + frustum.points[i];
  return sum * (1.0 / 8);
}

// Shapes shrunk about their centres, so that some fit inside the frustum.
KS_VECTOR4AL Scaled(const KS_VECTOR4AL& v, double k) { return F(ToD(v) * k, v.w); }
KS_RECTANGLE Shrunk(KS_RECTANGLE q, double k) { return {Scaled(q.edge0, k), Scaled(q.edge1, k), q.origin}; }
KS_TRIANGLE Shrunk(KS_TRIANGLE t, double k) { return {t.origin, Scaled(t.edge0, k), Scaled(t.edge1, k)}; }
KS_AABB Shrunk(KS_AABB b, double k) {
  D3 c = Centre(b), h = (ToD(b.max) - ToD(b.min)) * (0.5 * k);
  return {F(c - h, 1), F(c + h, 1)};
}
KS_OBB Shrunk(KS_OBB b, double k) {
  b.extent = Scaled(b.extent, k);
  return b;
}

template <class S> void FrustumPolytope(const char* name, bool exact, uint32_t seed) {
  Random r(seed);
  FrustumTally tally(name, exact);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_FRUSTUM f = RandomFrustum(r);
    Hull fh = FrustumHull(f);
    S shape = RandomShape<S>(r);
    shape = Shrunk(shape, r.UniformD(0.1, 0.8));
    shape = Near(r, shape, FrustumMiddle(fh) + RandomD3(r, 5));
    Hull sh = HullOf(shape);
    tally.Check(KSIIntersection::Test(f, shape), {Separation(sh, fh), HullDepth(f, sh)}, i);
  }
}

TEST(KSIIntersectionRandom, FrustumRectangle) { FrustumPolytope<KS_RECTANGLE>("frustum-rectangle", true, 261); }
TEST(KSIIntersectionRandom, FrustumTriangle) { FrustumPolytope<KS_TRIANGLE>("frustum-triangle", true, 262); }
TEST(KSIIntersectionRandom, FrustumAabb) { FrustumPolytope<KS_AABB>("frustum-aabb", false, 263); }
TEST(KSIIntersectionRandom, FrustumObb) { FrustumPolytope<KS_OBB>("frustum-obb", false, 264); }

TEST(KSIIntersectionRandom, FrustumPlane) {
  Random r(265);
  Tally tally("frustum-plane");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_FRUSTUM f = RandomFrustum(r);
    Hull fh = FrustumHull(f);
    D3 n = RandomUnit(r), through = FrustumMiddle(fh) + RandomD3(r, 6);
    KS_PLANE plane = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                      static_cast<float>(-Dot(n, through))};
    Result result = KSIIntersection::Test(f, plane);
    tally.Expect(result != KSIIntersection::KS_INTERSECT_INSIDE, i, "a plane is never inside");
    tally.Decide(result == KSIIntersection::KS_INTERSECT_INTERSECT, PlaneSeparation(plane, fh), i);
  }
}

TEST(KSIIntersectionRandom, FrustumSphere) {
  Random r(266);
  FrustumTally tally("frustum-sphere", false);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_FRUSTUM f = RandomFrustum(r);
    Hull fh = FrustumHull(f);
    auto faces = FrustumFaces(fh);
    D3 c = FrustumMiddle(fh) + RandomD3(r, 5);
    KS_SPHERE sphere = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                        static_cast<float>(r.UniformD(0.1, 2))};
    double distance = SegmentFrustumDistance(c, {0, 0, 0}, fh, faces);
    tally.Check(KSIIntersection::Test(f, sphere), {distance - sphere.radius, FrustumDepth(f, c) + sphere.radius}, i);
  }
}

TEST(KSIIntersectionRandom, FrustumCapsule) {
  Random r(267);
  FrustumTally tally("frustum-capsule", true);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_FRUSTUM f = RandomFrustum(r);
    Hull fh = FrustumHull(f);
    auto faces = FrustumFaces(fh);
    D3 p = FrustumMiddle(fh) + RandomD3(r, 5), d = RandomD3(r, 2);
    KS_LSS capsule = {F(p, 1), F(d, 0), static_cast<float>(r.UniformD(0.1, 1))};
    double distance = SegmentFrustumDistance(p, d, fh, faces);
    double depth = std::max(FrustumDepth(f, p), FrustumDepth(f, p + d)) + capsule.radius;
    tally.Check(KSIIntersection::Test(f, capsule), {distance - capsule.radius, depth}, i);
  }
}

TEST(KSIIntersectionRandom, FrustumSweptRectangle) {
  Random r(268);
  FrustumTally tally("frustum-swept-rectangle", true);
  for (int i = 0; i < mathtest::kRandomRounds / 4; ++i) {
    KS_FRUSTUM f = RandomFrustum(r);
    Hull fh = FrustumHull(f);
    auto faces = FrustumFaces(fh);
    KS_RECTANGLE q = RandomRectangle(r);
    q.edge0 = F(ToD(q.edge0) * 0.4, 0);
    q.edge1 = F(ToD(q.edge1) * 0.4, 0);
    q = Near(r, q, FrustumMiddle(fh) + RandomD3(r, 5));
    KS_RSS swept = {q.edge0, q.edge1, q.origin, static_cast<float>(r.UniformD(0.1, 1))};
    Hull qh = RectangleHull(q);
    double distance = 0;
    if (Separation(qh, fh) > 0) {
      D3 o = ToD(q.origin), e0 = ToD(q.edge0), e1 = ToD(q.edge1);
      const D3 sides[4][2] = {{o, e0}, {o, e1}, {o + e1, e0}, {o + e0, e1}};
      distance = kInf;
      for (const auto& side : sides)
        distance = std::min(distance, SegmentFrustumDistance(side[0], side[1], fh, faces));
      for (const KS_TRIANGLE& face : faces) {
        D3 fo = ToD(face.origin), f0 = ToD(face.edge0), f1 = ToD(face.edge1);
        const D3 edges[3][2] = {{fo, f0}, {fo, f1}, {fo + f0, f1 - f0}};
        for (const auto& e : edges)
          distance = std::min(distance, SegmentRectangleDistance(e[0], e[1], q));
      }
    }
    tally.Check(KSIIntersection::Test(f, swept), {distance - swept.radius, HullDepth(f, qh) + swept.radius}, i);
  }
}

} // namespace

} // namespace i_intersection_random_test
