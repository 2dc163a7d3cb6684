// Overlap tests of the geometry library against straightforward scalar
// versions of the same tests, compiled into the same binary. Each pair runs
// over the same pool of random shapes, a quarter to a half of them
// overlapping; the scalar versions give the same answers and are kept out of
// line, as the library's are, so that both pay one call per test.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersection.h"

using namespace KSMT;

namespace {

// ---- Plain scalar geometry ---------------------------------------------------------

struct P3 {
  float x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
P3 P(const KS_VECTOR4AL& v) { return {v.x, v.y, v.z}; }

// The interval overlap test: each triangle's crossing of the other's plane
// as an interval on the common line, projected on its largest axis.
struct Interval {
  float lo, hi;
};

// The crossing interval of a triangle with projections p and plane distances
// d, two of which lie on one side.
bool CrossingInterval(const float* p, const float* d, Interval& out) {
  int lone;
  if (d[0] * d[1] > 0)
    lone = 2;
  else if (d[0] * d[2] > 0)
    lone = 1;
  else if (d[1] * d[2] > 0 || d[0] != 0)
    lone = 0;
  else if (d[1] != 0)
    lone = 1;
  else if (d[2] != 0)
    lone = 2;
  else
    return false; // coplanar
  int a = (lone + 1) % 3, b = (lone + 2) % 3;
  float t0 = p[a] + (p[lone] - p[a]) * d[a] / (d[a] - d[lone]);
  float t1 = p[b] + (p[lone] - p[b]) * d[b] / (d[b] - d[lone]);
  out = {std::min(t0, t1), std::max(t0, t1)};
  return true;
}

bool CoplanarOverlap(const P3* t, const P3* u, P3 n) {
  // Separating sides in the common plane.
  for (int pass = 0; pass < 2; ++pass) {
    const P3* own = pass ? u : t;
    const P3* other = pass ? t : u;
    P3 normal = pass ? Cross(u[1] - u[0], u[2] - u[0]) : n;
    for (int i = 0; i < 3; ++i) {
      P3 out = Cross(own[(i + 1) % 3] - own[i], normal);
      float side = Dot(out, own[i]);
      if (Dot(out, other[0]) >= side && Dot(out, other[1]) >= side && Dot(out, other[2]) >= side) return false;
    }
  }
  return true;
}

[[gnu::noinline]] bool ScalarTriangleTriangle(const P3* t, const P3* u) {
  P3 n2 = Cross(u[1] - u[0], u[2] - u[0]);
  float lim2 = Dot(n2, n2) * 1.4210855e-14f;
  float du[3];
  for (int i = 0; i < 3; ++i) {
    du[i] = Dot(n2, t[i] - u[0]);
    if (du[i] * du[i] <= lim2) du[i] = 0;
  }
  if ((du[0] > 0 && du[1] > 0 && du[2] > 0) || (du[0] < 0 && du[1] < 0 && du[2] < 0)) return false;
  P3 n1 = Cross(t[1] - t[0], t[2] - t[0]);
  float lim1 = Dot(n1, n1) * 1.4210855e-14f;
  float dt[3];
  for (int i = 0; i < 3; ++i) {
    dt[i] = Dot(n1, u[i] - t[0]);
    if (dt[i] * dt[i] <= lim1) dt[i] = 0;
  }
  if ((dt[0] > 0 && dt[1] > 0 && dt[2] > 0) || (dt[0] < 0 && dt[1] < 0 && dt[2] < 0)) return false;
  if ((du[0] == 0 && du[1] == 0 && du[2] == 0) || (dt[0] == 0 && dt[1] == 0 && dt[2] == 0))
    return CoplanarOverlap(t, u, n1);
  P3 line = Cross(n1, n2);
  float ax = std::fabs(line.x), ay = std::fabs(line.y), az = std::fabs(line.z);
  auto axis = [&](P3 v) { return ax >= ay && ax >= az ? v.x : (ay >= az ? v.y : v.z); };
  float pt[3] = {axis(t[0]), axis(t[1]), axis(t[2])}, pu[3] = {axis(u[0]), axis(u[1]), axis(u[2])};
  Interval a, b;
  if (!CrossingInterval(pt, du, a) || !CrossingInterval(pu, dt, b)) return false;
  return a.lo <= b.hi && b.lo <= a.hi;
}

// The parametric ray-triangle test; the upper bounds of the triangle's
// parameters are excluded, as the library's are.
// Scaled by the determinant's sign rather than divided by it.
[[gnu::noinline]] bool ScalarRayTriangle(P3 o, P3 d, P3 v0, P3 e0, P3 e1) {
  P3 p = Cross(d, e1);
  float det = Dot(e0, p);
  if (std::fabs(det) < 1.1920929e-7f) return false;
  float sign = det < 0 ? -1.0f : 1.0f;
  det = std::fabs(det);
  P3 s = o - v0;
  float u = Dot(s, p) * sign;
  if (u < 0 || u >= det) return false;
  P3 q = Cross(s, e0);
  float v = Dot(d, q) * sign;
  if (v < 0 || u + v >= det) return false;
  return Dot(e1, q) * sign >= 0;
}

// Squared distance from the centre to the box, axis by axis.
[[gnu::noinline]] bool ScalarSphereBox(P3 c, float r, P3 lo, P3 hi) {
  float d = 0;
  const float cs[3] = {c.x, c.y, c.z}, ls[3] = {lo.x, lo.y, lo.z}, hs[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; ++i) {
    float e = cs[i] < ls[i] ? cs[i] - ls[i] : (cs[i] > hs[i] ? cs[i] - hs[i] : 0);
    d += e * e;
  }
  return d <= r * r;
}

// Closest points of the two axes by clamping one parameter, then the other.
[[gnu::noinline]] bool ScalarCapsuleCapsule(P3 p1, P3 d1, float r1, P3 p2, P3 d2, float r2) {
  P3 r = p1 - p2;
  float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  float s, t;
  if (a <= 1e-12f && e <= 1e-12f) {
    s = t = 0;
  } else if (a <= 1e-12f) {
    s = 0;
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = Dot(d1, r);
    if (e <= 1e-12f) {
      t = 0;
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = Dot(d1, d2), denom = a * e - b * b;
      s = denom != 0 ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  P3 q = (p1 + d1 * s) - (p2 + d2 * t);
  float reach = r1 + r2;
  return Dot(q, q) <= reach * reach;
}

// ---- Inputs ------------------------------------------------------------------------

constexpr size_t kPool = 1024;

struct Pool {
  std::vector<KS_TRIANGLE> triangles, others;
  std::vector<KS_RAY> rays;
  std::vector<KS_SPHERE> spheres;
  std::vector<KS_AABB> boxes;
  std::vector<KS_LSS> capsules, moreCapsules;

  Pool() {
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.2f, 2.0f);
    auto vec = [&](float scale, float w) {
      return KS_VECTOR4AL{unit(engine) * scale, unit(engine) * scale, unit(engine) * scale, w};
    };
    for (size_t i = 0; i < kPool; ++i) {
      // Shapes scattered around the origin at scales where about half of
      // each pair overlap.
      triangles.push_back({vec(0.3f, 1), vec(2.5f, 0), vec(2.5f, 0)});
      others.push_back({vec(0.3f, 1), vec(2.5f, 0), vec(2.5f, 0)});
      // Rays from afar towards points near the triangle's middle.
      const KS_TRIANGLE& t = triangles.back();
      KS_VECTOR4AL from = vec(4, 1), aim = vec(0.5f, 1);
      aim = {t.origin.x + (t.edge0.x + t.edge1.x) / 3 + aim.x, t.origin.y + (t.edge0.y + t.edge1.y) / 3 + aim.y,
             t.origin.z + (t.edge0.z + t.edge1.z) / 3 + aim.z, 1};
      rays.push_back({from, {aim.x - from.x, aim.y - from.y, aim.z - from.z, 0}});
      KS_VECTOR4AL c = vec(1.2f, 1);
      spheres.push_back({c.x, c.y, c.z, size(engine) * 0.6f});
      KS_VECTOR4AL lo = vec(1.0f, 1);
      boxes.push_back({lo, {lo.x + size(engine), lo.y + size(engine), lo.z + size(engine), 1.0f}});
      capsules.push_back({vec(1.2f, 1), vec(2, 0), size(engine) * 0.4f});
      moreCapsules.push_back({vec(1.2f, 1), vec(2, 0), size(engine) * 0.4f});
    }
  }
};

const Pool& Inputs() {
  static const Pool pool;
  return pool;
}

void Corners(const KS_TRIANGLE& t, P3* out) {
  out[0] = P(t.origin);
  out[1] = P(t.origin) + P(t.edge0);
  out[2] = P(t.origin) + P(t.edge1);
}

template <class F> void RunOverPool(benchmark::State& state, F test) {
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    hits += test(i) ? 1 : 0;
    i = (i + 1) & (kPool - 1);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  // The share of the pool that overlaps, so that both sides are seen to run
  // the same mix of early and late exits.
  int pooled = 0;
  for (size_t k = 0; k < kPool; ++k)
    pooled += test(k) ? 1 : 0;
  state.counters["hit%"] = 100.0 * pooled / kPool;
}

void TriangleTriangleTest_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIIntersection::Test(p.triangles[i], p.others[i]); });
}
void TriangleTriangleTest_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    P3 a[3], b[3];
    Corners(p.triangles[i], a);
    Corners(p.others[i], b);
    return ScalarTriangleTriangle(a, b);
  });
}

void RayTriangleTest_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIIntersection::Test(p.rays[i], p.triangles[i]); });
}
void RayTriangleTest_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    const KS_TRIANGLE& t = p.triangles[i];
    return ScalarRayTriangle(P(p.rays[i].origin), P(p.rays[i].direction), P(t.origin), P(t.edge0), P(t.edge1));
  });
}

void SphereBoxTest_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIIntersection::Test(p.spheres[i], p.boxes[i]); });
}
void SphereBoxTest_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    const KS_SPHERE& s = p.spheres[i];
    return ScalarSphereBox({s.x, s.y, s.z}, s.radius, P(p.boxes[i].min), P(p.boxes[i].max));
  });
}

// There is no capsule pair among the overlap tests: the library's way is the
// squared distance of the two axes against the sum of the radii.
void CapsuleCapsuleTest_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    const KS_LSS& a = p.capsules[i];
    const KS_LSS& b = p.moreCapsules[i];
    float reach = a.radius + b.radius;
    return KSIDist::GetDistanceSq(a.AsSegment(), b.AsSegment()) <= reach * reach;
  });
}
void CapsuleCapsuleTest_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    const KS_LSS& a = p.capsules[i];
    const KS_LSS& b = p.moreCapsules[i];
    return ScalarCapsuleCapsule(P(a.origin), P(a.direction), a.radius, P(b.origin), P(b.direction), b.radius);
  });
}

BENCHMARK(TriangleTriangleTest_Library);
BENCHMARK(TriangleTriangleTest_Scalar);
BENCHMARK(RayTriangleTest_Library);
BENCHMARK(RayTriangleTest_Scalar);
BENCHMARK(SphereBoxTest_Library);
BENCHMARK(SphereBoxTest_Scalar);
BENCHMARK(CapsuleCapsuleTest_Library);
BENCHMARK(CapsuleCapsuleTest_Scalar);

} // namespace
