// Moving-sphere finds: worked cases, then random motions against a
// time-stepped simulation in double precision, which steps each pair forward
// until the sphere first comes within its radius of the other shape and then
// bisects that step. The finds must report that time, miss no contact, and
// place the contact point where the shapes touch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/math/KSIIntersection.h"
#include "tests/engine/math/IntersectionReference.h"
#include "tests/engine/math/MathTestUtil.h"

namespace i_intersection_dynamic_test {

using namespace KSMT;
using namespace isectref;
using mathtest::Dir;
using mathtest::Point;
using mathtest::Random;

namespace {

const KS_VECTOR4AL kStill = Dir(0, 0, 0);

void ExpectPoint(const KS_VECTOR4AL& p, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_NEAR(p.z, z, tolerance);
  EXPECT_EQ(p.w, 1.0f);
}

// ---- Worked cases ---------------------------------------------------------------

TEST(KSIIntersectionDynamic, SphereAgainstPlane) {
  const KS_PLANE ground = {0, 0, 1, 0};
  const KS_SPHERE ball = {1, 2, 3, 1};
  KS_VECTOR4AL point;
  float time = -1;
  ASSERT_TRUE(KSIIntersection::FindDynamic(ground, ball, kStill, Dir(0, 0, -1), &point, &time));
  EXPECT_FLOAT_EQ(time, 2.0f);
  ExpectPoint(point, 1, 2, 0);
  EXPECT_FALSE(KSIIntersection::FindDynamic(ground, ball, kStill, Dir(0, 0, 1), &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(ground, ball, kStill, Dir(0, 0, -1), 1.0f, &point, &time));
  EXPECT_TRUE(KSIIntersection::FindDynamic(ground, ball, kStill, Dir(0, 0, -1), 2.5f, &point, &time));
  // The plane rising to meet the ball: the same time, the ball's lowest point.
  ASSERT_TRUE(KSIIntersection::FindDynamic(ground, ball, Dir(0, 0, 1), kStill, &point, &time));
  EXPECT_FLOAT_EQ(time, 2.0f);
  ExpectPoint(point, 1, 2, 2);
  // From below the plane.
  ASSERT_TRUE(KSIIntersection::FindDynamic(ground, KS_SPHERE{0, 0, -4, 1}, kStill, Dir(0, 0, 1.5f), &point, &time));
  EXPECT_FLOAT_EQ(time, 2.0f);
  ExpectPoint(point, 0, 0, 0);
  // Already cutting the plane: now, at the centre's foot, whatever the limit.
  const KS_SPHERE cutting = {1, 2, 0.5f, 1};
  for (float tmax : {-1.0f, 0.0f, 5.0f}) {
    ASSERT_TRUE(KSIIntersection::FindDynamic(ground, cutting, kStill, Dir(0, 0, 1), tmax, &point, &time));
    EXPECT_EQ(time, 0.0f);
    ExpectPoint(point, 1, 2, 0);
  }
}

TEST(KSIIntersectionDynamic, SphereAgainstSegment) {
  const KS_SEGMENT segment = {Point(0, 0, 0), Dir(2, 0, 0)};
  const KS_SPHERE ball = {1.5f, 3, 0, 1};
  KS_VECTOR4AL point;
  float time = -1;
  ASSERT_TRUE(KSIIntersection::FindDynamic(segment, ball, kStill, Dir(0, -3, 0), &point, &time));
  EXPECT_NEAR(time, 2.0f / 3, 1e-6f);
  ExpectPoint(point, 1.5f, 0, 0);
  // The segment moving up instead: the point is where the segment then is.
  ASSERT_TRUE(KSIIntersection::FindDynamic(segment, ball, Dir(0, 3, 0), kStill, &point, &time));
  EXPECT_NEAR(time, 2.0f / 3, 1e-6f);
  ExpectPoint(point, 1.5f, 2, 0);
  // Only one unit of time is looked at.
  EXPECT_FALSE(KSIIntersection::FindDynamic(segment, ball, kStill, Dir(0, -1, 0), &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(segment, ball, kStill, Dir(0, -3, 0), 0.5f, &point, &time));
  // Past the segment's end, the cap of the swept shape: the end point.
  ASSERT_TRUE(KSIIntersection::FindDynamic(segment, KS_SPHERE{4, 0, 0, 1}, kStill, Dir(-2, 0, 0), &point, &time));
  EXPECT_NEAR(time, 0.5f, 1e-6f);
  ExpectPoint(point, 2, 0, 0);
  // Touching now, and wholly containing the segment now.
  ASSERT_TRUE(KSIIntersection::FindDynamic(segment, KS_SPHERE{1, 0.5f, 0, 1}, kStill, Dir(9, 9, 9), &point, &time));
  EXPECT_EQ(time, 0.0f);
  ASSERT_TRUE(KSIIntersection::FindDynamic(segment, KS_SPHERE{1, 0, 0, 5}, kStill, Dir(0, 9, 0), 0.1f, &point, &time));
  EXPECT_EQ(time, 0.0f);
  ExpectPoint(point, 1, 0, 0);
  // A segment without length is a point.
  ASSERT_TRUE(KSIIntersection::FindDynamic(KS_SEGMENT{Point(1, 0, 0), kStill}, KS_SPHERE{1, 3, 0, 1}, kStill,
                                           Dir(0, -4, 0), &point, &time));
  EXPECT_NEAR(time, 0.5f, 1e-6f);
  ExpectPoint(point, 1, 0, 0);
}

TEST(KSIIntersectionDynamic, SphereAgainstLineAtClosestApproach) {
  const KS_LINE line = {Point(0, 0, 0), Dir(1, 0, 0)};
  KS_VECTOR4AL point;
  float time = -1;
  // The centre crosses the line at time 3: closest approach, not first
  // contact (time 2), is reported.
  ASSERT_TRUE(KSIIntersection::FindDynamic(line, KS_SPHERE{0, 3, 0, 1}, kStill, Dir(1, -1, 0), &point, &time));
  EXPECT_NEAR(time, 3.0f, 1e-5f);
  ExpectPoint(point, 3, 0, 0);
  // Limited before the closest approach but after first contact: the limit.
  ASSERT_TRUE(KSIIntersection::FindDynamic(line, KS_SPHERE{0, 3, 0, 1}, kStill, Dir(1, -1, 0), 2.5f, &point, &time));
  EXPECT_NEAR(time, 2.5f, 1e-5f);
  ExpectPoint(point, 2.5f, 0, 0);
  EXPECT_FALSE(KSIIntersection::FindDynamic(line, KS_SPHERE{0, 3, 0, 1}, kStill, Dir(1, -1, 0), 1.5f, &point, &time));
  // Passing at a distance greater than the radius; moving along the line.
  EXPECT_FALSE(KSIIntersection::FindDynamic(line, KS_SPHERE{0, 3, 1.5f, 1}, kStill, Dir(0, -1, 0), &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(line, KS_SPHERE{0, 3, 0, 1}, kStill, Dir(5, 0, 0), &point, &time));
  // Touching and moving away: now, the line's point nearest the centre.
  ASSERT_TRUE(KSIIntersection::FindDynamic(line, KS_SPHERE{4, 0.5f, 0, 1}, kStill, Dir(0, 1, 0), &point, &time));
  EXPECT_EQ(time, 0.0f);
  ExpectPoint(point, 4, 0, 0);
}

TEST(KSIIntersectionDynamic, SphereAgainstSphere) {
  const KS_SPHERE a = {0, 0, 0, 0.5f}, b = {-3, 1, 0, 0.6f};
  KS_VECTOR4AL point;
  float time = -1;
  ASSERT_TRUE(KSIIntersection::FindDynamic(a, b, kStill, Dir(4, 0, 0), &point, &time));
  EXPECT_NEAR(time, 0.6354f, 5e-5f);
  // The first sphere's point towards the second, at that time.
  float bx = -3 + 4 * time, by = 1;
  float length = std::sqrt(bx * bx + by * by);
  EXPECT_NEAR(length, 1.1f, 1e-5f);
  ExpectPoint(point, bx / length * 0.5f, by / length * 0.5f, 0);
  float limited = -1;
  ASSERT_TRUE(KSIIntersection::FindDynamic(a, b, kStill, Dir(4, 0, 0), 2.0f, &point, &limited));
  EXPECT_EQ(limited, time);
  EXPECT_FALSE(KSIIntersection::FindDynamic(a, b, kStill, Dir(4, 0, 0), 0.5f, &point, &time));
  // Overlapping and moving apart: now, at the midpoint.
  ASSERT_TRUE(
      KSIIntersection::FindDynamic(KS_SPHERE{0, 0, 0, 1}, KS_SPHERE{1, 0, 0, 1}, kStill, Dir(1, 0, 0), &point, &time));
  EXPECT_EQ(time, 0.0f);
  ExpectPoint(point, 0.5f, 0, 0);
  EXPECT_FALSE(KSIIntersection::FindDynamic(a, b, kStill, Dir(-4, 0, 0), &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(a, b, kStill, kStill, &point, &time));
}

TEST(KSIIntersectionDynamic, SphereAgainstBox) {
  const KS_AABB box = {Point(-1, -1, -1), Point(1, 1, 1)};
  KS_VECTOR4AL point;
  float time = -1;
  // Centre inside: now, at the centre, whatever the limit.
  for (float tmax : {-1.0f, 0.0f, 3.0f}) {
    ASSERT_TRUE(
        KSIIntersection::FindDynamic(KS_SPHERE{0.5f, 0, 0, 0.1f}, box, Dir(1, 0, 0), kStill, tmax, &point, &time));
    EXPECT_EQ(time, 0.0f);
    ExpectPoint(point, 0.5f, 0, 0);
  }
  // Straight down onto the middle of the top face.
  ASSERT_TRUE(KSIIntersection::FindDynamic(KS_SPHERE{0.2f, 0.3f, 4, 1}, box, Dir(0, 0, -2), kStill, &point, &time));
  EXPECT_NEAR(time, 1.0f, 1e-6f);
  ExpectPoint(point, 0.2f, 0.3f, 1);
  // The box rising instead: the point where the box then is.
  ASSERT_TRUE(KSIIntersection::FindDynamic(KS_SPHERE{0.2f, 0.3f, 4, 1}, box, kStill, Dir(0, 0, 2), &point, &time));
  EXPECT_NEAR(time, 1.0f, 1e-6f);
  ExpectPoint(point, 0.2f, 0.3f, 3);
  EXPECT_FALSE(
      KSIIntersection::FindDynamic(KS_SPHERE{0.2f, 0.3f, 4, 1}, box, Dir(0, 0, -2), kStill, 0.9f, &point, &time));
  // Diagonally past the corner (1, 1, 1): the path's distance from the corner
  // decides. The centre moves along (1, -1, 0) in the plane x + y + z =
  // 3 + miss sqrt(3), passing the corner at distance `miss`; nearer than the
  // radius it meets the corner while still beyond all three faces.
  const float k = 1 / std::sqrt(2.0f), j = 1 / std::sqrt(3.0f);
  for (float miss : {0.9f, 1.1f}) {
    KS_SPHERE ball = {1 + miss * j - 3 * k, 1 + miss * j + 3 * k, 1 + miss * j, 1};
    bool found = KSIIntersection::FindDynamic(ball, box, Dir(k, -k, 0), kStill, &point, &time);
    EXPECT_EQ(found, miss < 1) << miss;
    if (found) {
      ExpectPoint(point, 1, 1, 1);
      EXPECT_NEAR(time, 3 - std::sqrt(1 - miss * miss), 1e-5f);
    }
  }
  // The same box as an oriented one turned a quarter about z.
  KS_OBB turned;
  turned.extent = Dir(1, 1, 1);
  turned.transform.r[0] = Dir(0, 1, 0);
  turned.transform.r[1] = Dir(-1, 0, 0);
  turned.transform.r[2] = Dir(0, 0, 1);
  turned.transform.r[3] = Point(0, 0, 0);
  ASSERT_TRUE(KSIIntersection::FindDynamic(KS_SPHERE{4, 0.3f, 0.2f, 1}, turned, Dir(-1, 0, 0), kStill, &point, &time));
  EXPECT_NEAR(time, 2.0f, 1e-6f);
  ExpectPoint(point, 1, 0.3f, 0.2f);
  // Still, apart: no contact.
  EXPECT_FALSE(KSIIntersection::FindDynamic(KS_SPHERE{4, 0, 0, 1}, box, kStill, kStill, &point, &time));
}

TEST(KSIIntersectionDynamic, NanInputFindsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  KS_VECTOR4AL point;
  float time;
  const KS_VECTOR4AL down = Dir(0, 0, -1);
  EXPECT_FALSE(
      KSIIntersection::FindDynamic(KS_PLANE{0, 0, nan, 0}, KS_SPHERE{0, 0, 3, 1}, kStill, down, &point, &time));
  EXPECT_FALSE(
      KSIIntersection::FindDynamic(KS_PLANE{0, 0, 1, 0}, KS_SPHERE{0, 0, nan, 1}, kStill, down, &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(KS_SEGMENT{Point(nan, 0, 0), Dir(1, 0, 0)}, KS_SPHERE{0, 0, 3, 1}, kStill,
                                            down, &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(KS_LINE{Point(0, 0, 0), Dir(nan, 0, 0)}, KS_SPHERE{0, 0, 3, 1}, kStill,
                                            down, &point, &time));
  EXPECT_FALSE(
      KSIIntersection::FindDynamic(KS_SPHERE{0, 0, 3, nan}, KS_SPHERE{0, 0, 0, 1}, kStill, down, &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(KS_SPHERE{0, nan, 3, 1}, KS_AABB{Point(-1, -1, -1), Point(1, 1, 1)}, down,
                                            kStill, &point, &time));
  EXPECT_FALSE(KSIIntersection::FindDynamic(KS_SPHERE{0, 0, 3, 1}, KS_AABB{Point(-1, -1, -1), Point(1, 1, 1)},
                                            Dir(0, nan, -1), kStill, &point, &time));
}

// ---- Simulation ---------------------------------------------------------------------

constexpr double kMargin = 2e-3;

// The first time in [0, horizon] at which gap(t) (the distance between the
// shapes less the radius) reaches 0: stepped, then the step bisected. The
// least gap, found by golden-section search (every gap here is convex in
// time), tells grazing passes apart.
struct Simulated {
  bool contact;
  double time;
  double least, leastAt;
};

Simulated Simulate(const std::function<double(double)>& gap, double horizon) {
  Simulated s;
  s.least = MinimiseConvex(gap, 0, horizon, &s.leastAt, 100);
  s.contact = false;
  s.time = 0;
  const int steps = 4000;
  double before = 0;
  for (int k = 0; k <= steps; ++k) {
    double t = horizon * k / steps;
    if (gap(t) <= 0) {
      double lo = before, hi = t;
      if (k == 0) lo = hi = 0;
      for (int b = 0; b < 60; ++b) {
        double mid = (lo + hi) / 2;
        (gap(mid) <= 0 ? hi : lo) = mid;
      }
      s.contact = true;
      s.time = hi;
      return s;
    }
    before = t;
  }
  // A contact shorter than a step lies around the least gap.
  if (s.least <= 0) {
    double lo = 0, hi = s.leastAt;
    for (int b = 0; b < 60; ++b) {
      double mid = (lo + hi) / 2;
      (gap(mid) <= 0 ? hi : lo) = mid;
    }
    s.contact = true;
    s.time = hi;
  }
  return s;
}

class Tally {
public:
  explicit Tally(std::string name) : name_(std::move(name)) {}
  ~Tally() {
    EXPECT_EQ(failures_, 0) << name_ << ": " << failures_ << " of " << count_ << " motions failed";
    EXPECT_GE(contacts_, checked_ / 10) << name_ << ": too few contacts";
    EXPECT_GE(checked_ - contacts_, checked_ / 10) << name_ << ": too few misses";
    EXPECT_GE(checked_, count_ * 3 / 4) << name_ << ": too many motions near a boundary";
  }
  void Count() { ++count_; }
  void Checked(bool contact) {
    ++checked_;
    contacts_ += contact ? 1 : 0;
  }
  void Expect(bool ok, int index, const std::string& what) {
    if (!ok && ++failures_ <= 5) ADD_FAILURE() << name_ << " motion " << index << ": " << what;
  }

private:
  std::string name_;
  int count_ = 0, checked_ = 0, contacts_ = 0, failures_ = 0;
};

KS_VECTOR4AL RandomVelocity(Random& r, double speed) {
  D3 v = RandomD3(r, speed);
  return F(v, 0);
}

// The centre first, then the radius: the draws are sequenced.
KS_SPHERE RandomSphere(Random& r, D3 near, double spread) {
  D3 c = near + RandomD3(r, spread);
  double radius = r.UniformD(0.2, 2);
  return {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), static_cast<float>(radius)};
}

D3 CentreOf(const KS_SPHERE& s) { return {s.x, s.y, s.z}; }

// One random motion: the finds' answer against the simulation. `expected`
// maps the simulation to the time the find must report (first contact for
// every pair but the line). `touching(t, point)` is the distance of the
// reported point from where the shapes touch at time t.
struct Motion {
  std::function<double(double)> gap;
  double horizon;
  std::function<bool(KS_VECTOR4AL*, float*)> unlimited;
  std::function<bool(float, KS_VECTOR4AL*, float*)> limited;
  std::function<double(double, D3)> touching;
};

void CheckMotion(Tally& tally, int i, const Motion& m, double tmax, double speed) {
  tally.Count();
  Simulated sim = Simulate(m.gap, m.horizon);
  double g0 = m.gap(0);
  // Grazing passes, contact beginning at time 0, and contacts at the limit
  // are decided by rounding.
  if (std::fabs(sim.least) < kMargin || std::fabs(g0) < kMargin) return;
  if (sim.contact && std::fabs(sim.time - tmax) * speed < kMargin) return;
  if (sim.contact && std::fabs(sim.time - m.horizon) * speed < kMargin) return;
  tally.Checked(sim.contact);
  KS_VECTOR4AL point = {NAN, NAN, NAN, NAN};
  float time = NAN;
  bool found = m.unlimited(&point, &time);
  tally.Expect(found == sim.contact, i,
               found ? "contact at " + std::to_string(time) + " that the simulation does not see" : "contact missed");
  if (found && sim.contact) {
    tally.Expect(std::fabs(time - sim.time) * speed <= 1e-4 * (1 + sim.time * speed), i,
                 "time " + std::to_string(time) + ", simulated " + std::to_string(sim.time));
    // Contact from apart: the point lies where the two touch. Overlapping
    // from the start, each pair has its own point (checked in the worked
    // cases).
    if (g0 > 0)
      tally.Expect(m.touching(time, ToD(point)) <= 1e-4 * (1 + sim.time * speed), i,
                   "point not where they touch: " + std::to_string(m.touching(time, ToD(point))));
  }
  bool inLimit = sim.contact && sim.time <= tmax;
  found = m.limited(static_cast<float>(tmax), &point, &time);
  tally.Expect(found == inLimit, i, found ? "contact found beyond the limit" : "contact within the limit missed");
  if (found && inLimit)
    tally.Expect(std::fabs(time - sim.time) * speed <= 1e-4 * (1 + sim.time * speed), i,
                 "limited time " + std::to_string(time));
}

TEST(KSIIntersectionDynamicRandom, PlaneSphere) {
  Random r(401);
  Tally tally("plane-sphere");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_PLANE plane = RandomPlane(r);
    D3 n = {plane.a, plane.b, plane.c};
    KS_SPHERE sphere = RandomSphere(r, {0, 0, 0}, 5);
    KS_VECTOR4AL vA = RandomVelocity(r, 1), vB = RandomVelocity(r, 2);
    D3 c = CentreOf(sphere), va = ToD(vA), vb = ToD(vB);
    double speed = Norm(vb - va) + 0.1;
    if (std::fabs(Dot(n, vb - va)) < 0.05) continue; // nearly parallel: contact far off or never
    Motion m;
    m.gap = [&](double t) { return std::fabs(Dot(n, c + vb * t) + plane.d - Dot(n, va * t)) - sphere.radius; };
    m.horizon = 400;
    m.unlimited = [&](KS_VECTOR4AL* p, float* t) { return KSIIntersection::FindDynamic(plane, sphere, vA, vB, p, t); };
    m.limited = [&](float tmax, KS_VECTOR4AL* p, float* t) {
      return KSIIntersection::FindDynamic(plane, sphere, vA, vB, tmax, p, t);
    };
    // The sphere's point on the moved plane.
    m.touching = [&](double t, D3 p) {
      return std::fabs(Dot(n, p - va * t) + plane.d) + std::fabs(Norm(p - (c + vb * t)) - sphere.radius);
    };
    CheckMotion(tally, i, m, r.UniformD(0, 4), speed);
  }
}

TEST(KSIIntersectionDynamicRandom, SegmentSphere) {
  Random r(402);
  Tally tally("segment-sphere");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    Linear4 l = RandomLinear(r, RandomD3(r, 2));
    D3 p = ToD(l.origin), d = ToD(l.direction);
    KS_SPHERE sphere = RandomSphere(r, p + d * 0.5, 3.5);
    KS_VECTOR4AL vA = RandomVelocity(r, 2), vB = RandomVelocity(r, 6);
    D3 c = CentreOf(sphere), va = ToD(vA), vb = ToD(vB);
    KS_SEGMENT segment = {l.origin, l.direction};
    Motion m;
    m.gap = [&](double t) { return std::sqrt(PointSegmentSq(c + vb * t, p + va * t, d)) - sphere.radius; };
    m.horizon = 1; // the find looks one unit of time ahead
    m.unlimited = [&](KS_VECTOR4AL* q, float* t) {
      return KSIIntersection::FindDynamic(segment, sphere, vA, vB, q, t);
    };
    m.limited = [&](float tmax, KS_VECTOR4AL* q, float* t) {
      return KSIIntersection::FindDynamic(segment, sphere, vA, vB, tmax, q, t);
    };
    // The moved segment's point at the radius from the moved centre.
    m.touching = [&](double t, D3 q) {
      return std::sqrt(PointSegmentSq(q, p + va * t, d)) + std::fabs(Norm(q - (c + vb * t)) - sphere.radius);
    };
    CheckMotion(tally, i, m, r.UniformD(0, 1.2), Norm(vb - va) + 0.1);
  }
}

TEST(KSIIntersectionDynamicRandom, SphereSphere) {
  Random r(403);
  Tally tally("sphere-sphere");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_SPHERE a = RandomSphere(r, {0, 0, 0}, 4);
    KS_SPHERE b = RandomSphere(r, {0, 0, 0}, 4);
    KS_VECTOR4AL vA = RandomVelocity(r, 2), vB = RandomVelocity(r, 2);
    D3 ca = CentreOf(a), cb = CentreOf(b), va = ToD(vA), vb = ToD(vB);
    double reach = a.radius + b.radius;
    Motion m;
    m.gap = [&](double t) { return Norm((cb + vb * t) - (ca + va * t)) - reach; };
    m.horizon = 200;
    m.unlimited = [&](KS_VECTOR4AL* p, float* t) { return KSIIntersection::FindDynamic(a, b, vA, vB, p, t); };
    m.limited = [&](float tmax, KS_VECTOR4AL* p, float* t) {
      return KSIIntersection::FindDynamic(a, b, vA, vB, tmax, p, t);
    };
    // The first sphere's surface point on the way to the second's centre.
    m.touching = [&](double t, D3 p) {
      D3 from = ca + va * t, to = cb + vb * t;
      return Norm(p - (from + (to - from) * (a.radius / Norm(to - from))));
    };
    CheckMotion(tally, i, m, r.UniformD(0, 4), Norm(vb - va) + 0.1);
  }
}

template <class B> void SphereBox(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    B b;
    if constexpr (std::is_same_v<B, KS_AABB>)
      b = RandomAabb(r);
    else
      b = RandomObb(r);
    Box box = ToBox(b);
    KS_SPHERE sphere = RandomSphere(r, box.centre, 6);
    KS_VECTOR4AL vA = RandomVelocity(r, 2), vB = RandomVelocity(r, 2);
    D3 c = CentreOf(sphere), va = ToD(vA), vb = ToD(vB);
    auto boxGap = [&](D3 x) {
      D3 l = box.Local(x);
      double e = std::max({std::fabs(l.x) - box.half[0], std::fabs(l.y) - box.half[1], std::fabs(l.z) - box.half[2]});
      return e > 0 ? std::sqrt(box.DistanceSq(x)) : e;
    };
    Motion m;
    m.gap = [&](double t) { return boxGap(c + (va - vb) * t) - sphere.radius; };
    m.horizon = 200;
    m.unlimited = [&](KS_VECTOR4AL* p, float* t) { return KSIIntersection::FindDynamic(sphere, b, vA, vB, p, t); };
    m.limited = [&](float tmax, KS_VECTOR4AL* p, float* t) {
      return KSIIntersection::FindDynamic(sphere, b, vA, vB, tmax, p, t);
    };
    // The moved box's surface point at the radius from the moved centre.
    m.touching = [&](double t, D3 p) {
      D3 onBox = p - vb * t;
      return std::fabs(boxGap(onBox)) + std::fabs(Norm(p - (c + va * t)) - sphere.radius);
    };
    CheckMotion(tally, i, m, r.UniformD(0, 4), Norm(vb - va) + 0.1);
  }
}

TEST(KSIIntersectionDynamicRandom, SphereAabb) { SphereBox<KS_AABB>("sphere-aabb", 404); }
TEST(KSIIntersectionDynamicRandom, SphereObb) { SphereBox<KS_OBB>("sphere-obb", 405); }

// The line find reports the closest approach, when the sphere touches the
// line then (or at the limit, when that comes first); it misses no contact.
TEST(KSIIntersectionDynamicRandom, LineSphere) {
  Random r(406);
  Tally tally("line-sphere");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    tally.Count();
    Linear4 l = RandomLinear(r, RandomD3(r, 2));
    D3 p = ToD(l.origin), d = ToD(l.direction);
    KS_SPHERE sphere = RandomSphere(r, p, 5);
    KS_VECTOR4AL vA = RandomVelocity(r, 2), vB = RandomVelocity(r, 2);
    D3 c = CentreOf(sphere), va = ToD(vA), vb = ToD(vB);
    D3 dir = d * (1 / Norm(d));
    auto gap = [&](double t) {
      D3 k = (c + vb * t) - (p + va * t);
      return Norm(k - dir * Dot(k, dir)) - sphere.radius;
    };
    double tmax = r.UniformD(0, 4);
    double speed = Norm(vb - va) + 0.1;
    for (int form = 0; form < 2; ++form) {
      double limit = form == 0 ? 500 : tmax;
      double at;
      double least = MinimiseConvex(gap, 0, limit, &at, 100);
      if (std::fabs(least) < kMargin || std::fabs(gap(0)) < kMargin) continue;
      if (form == 1 && std::fabs(at - limit) * speed < kMargin && at < limit) continue;
      bool contact = least <= 0;
      KS_VECTOR4AL point;
      float time = NAN;
      bool found = form == 0
                       ? KSIIntersection::FindDynamic(KS_LINE{l.origin, l.direction}, sphere, vA, vB, &point, &time)
                       : KSIIntersection::FindDynamic(KS_LINE{l.origin, l.direction}, sphere, vA, vB,
                                                      static_cast<float>(tmax), &point, &time);
      tally.Checked(contact);
      tally.Expect(found == contact, i, found ? "contact found beyond the reach" : "contact missed");
      if (!found || !contact) continue;
      // At the least gap; when the sphere touches the line already and only
      // moves away, that is time 0.
      tally.Expect(std::fabs(time - at) * speed <= 2e-3 * (1 + at * speed), i,
                   "time " + std::to_string(time) + ", closest approach " + std::to_string(at));
      D3 k = (c + vb * time) - (p + va * time);
      D3 foot = p + va * time + dir * Dot(k, dir);
      tally.Expect(Norm(ToD(point) - foot) <= 1e-4 * (1 + Norm(foot)), i, "point is not the line's nearest");
    }
  }
}

} // namespace

} // namespace i_intersection_dynamic_test
