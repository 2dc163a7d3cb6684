// Distance queries of the geometry library against straightforward scalar
// versions of the same queries, compiled into the same binary. Each pair of
// benchmarks runs over the same pool of random shapes; compare their times.
// For a fair comparison each scalar version computes what the library member
// computes (the flat-shape pair also tracks the parameters of the closest
// points, which the library reports), and is kept out of line as the
// library's members are, so that both pay one call per query.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/math/KSIDist.h"

using namespace KSMT;

namespace {

// ---- Plain scalar geometry ---------------------------------------------------

struct P3 {
  float x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 Cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
P3 P(const KS_VECTOR4AL& v) { return {v.x, v.y, v.z}; }

[[gnu::noinline]] float ScalarPointSegment(P3 p, P3 a, P3 d) {
  float l = Dot(d, d);
  float t = l > 0 ? std::clamp(Dot(p - a, d) / l, 0.0f, 1.0f) : 0.0f;
  P3 r = p - (a + d * t);
  return Dot(r, r);
}

// Closest points of two segments by clamping one parameter, then the other;
// s and t receive the parameters.
float ScalarSegmentSegment(P3 p1, P3 d1, P3 p2, P3 d2, float& sOut, float& tOut) {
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
  sOut = s;
  tOut = t;
  return Dot(q, q);
}

float ScalarSegmentSegment(P3 p1, P3 d1, P3 p2, P3 d2) {
  float s, t;
  return ScalarSegmentSegment(p1, d1, p2, d2, s, t);
}

// Closest point of a triangle by its Voronoi regions; v and w receive its
// parameters along b - a and c - a.
float ScalarPointTriangle(P3 p, P3 a, P3 b, P3 c, float& vOut, float& wOut) {
  P3 ab = b - a, ac = c - a, ap = p - a;
  auto at = [&](float v, float w) {
    vOut = v;
    wOut = w;
    P3 r = p - (a + ab * v + ac * w);
    return Dot(r, r);
  };
  float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return at(0, 0);
  P3 bp = p - b;
  float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return at(1, 0);
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(d1 / (d1 - d3), 0);
  P3 cp = p - c;
  float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return at(0, 1);
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(0, d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return at(1 - w, w);
  }
  float denom = 1 / (va + vb + vc);
  return at(vb * denom, vc * denom);
}

// The closest pair of a segment and a triangle: the segment's t and the
// triangle's (s, u).
struct Closest {
  float value, t, s, u;
};

// Zero when the segment passes through the triangle, else the nearest of the
// three sides and the two ends.
Closest ScalarSegmentTriangle(P3 p, P3 d, P3 a, P3 b, P3 c) {
  P3 n = Cross(b - a, c - a);
  float da = Dot(n, p - a), db = Dot(n, p + d - a);
  if ((da <= 0 && db >= 0) || (da >= 0 && db <= 0)) {
    float denom = da - db;
    if (denom != 0) {
      float t = da / denom;
      P3 x = p + d * t;
      if (Dot(Cross(b - a, x - a), n) >= 0 && Dot(Cross(c - b, x - b), n) >= 0 && Dot(Cross(a - c, x - c), n) >= 0) {
        float s, u;
        ScalarPointTriangle(x, a, b, c, s, u);
        return {0, t, s, u};
      }
    }
  }
  Closest best;
  float t, v;
  best.value = ScalarSegmentSegment(p, d, a, b - a, t, v);
  best = {best.value, t, v, 0};
  float value = ScalarSegmentSegment(p, d, b, c - b, t, v);
  if (value < best.value) best = {value, t, 1 - v, v};
  value = ScalarSegmentSegment(p, d, c, a - c, t, v);
  if (value < best.value) best = {value, t, 0, 1 - v};
  float s, u;
  value = ScalarPointTriangle(p, a, b, c, s, u);
  if (value < best.value) best = {value, 0, s, u};
  value = ScalarPointTriangle(p + d, a, b, c, s, u);
  if (value < best.value) best = {value, 1, s, u};
  return best;
}

// The closest pair's distance and its four parameters, each triangle's side
// mapped onto the triangle.
[[gnu::noinline]] float ScalarTriangleTriangle(const P3* t, const P3* u, float* params) {
  float best = 0;
  bool any = false;
  for (int pass = 0; pass < 2; ++pass) {
    const P3* own = pass ? u : t;
    const P3* other = pass ? t : u;
    for (int i = 0; i < 3; ++i) {
      Closest c = ScalarSegmentTriangle(own[i], own[(i + 1) % 3] - own[i], other[0], other[1], other[2]);
      if (any && !(c.value < best)) continue;
      any = true;
      best = c.value;
      // Side i runs from corner i to corner i + 1.
      const float sides[3][2] = {{c.t, 0}, {1 - c.t, c.t}, {0, 1 - c.t}};
      params[2 * pass] = sides[i][0];
      params[2 * pass + 1] = sides[i][1];
      params[2 - 2 * pass] = c.s;
      params[3 - 2 * pass] = c.u;
    }
  }
  return best;
}

[[gnu::noinline]] float ScalarSegmentPlane(P3 p, P3 d, P3 n, float dist) {
  float va = Dot(n, p) + dist, vb = Dot(n, p + d) + dist;
  if (va * vb <= 0) return 0;
  return std::min(std::fabs(va), std::fabs(vb));
}

// ---- Inputs --------------------------------------------------------------

constexpr size_t kPool = 1024;

struct Pool {
  std::vector<KS_VECTOR4AL> points;
  std::vector<KS_SEGMENT> segments, others;
  std::vector<KS_TRIANGLE> triangles, moreTriangles;
  std::vector<KS_PLANE> planes;

  Pool() {
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
    auto point = [&]() { return KS_VECTOR4AL{coordinate(engine), coordinate(engine), coordinate(engine), 1.0f}; };
    auto dir = [&]() { return KS_VECTOR4AL{coordinate(engine), coordinate(engine), coordinate(engine), 0.0f}; };
    for (size_t i = 0; i < kPool; ++i) {
      points.push_back(point());
      segments.push_back({point(), dir()});
      others.push_back({point(), dir()});
      triangles.push_back({point(), dir(), dir()});
      moreTriangles.push_back({point(), dir(), dir()});
      KS_VECTOR4AL n = dir();
      float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      planes.push_back({n.x / length, n.y / length, n.z / length, coordinate(engine)});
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

template <class F> void RunOverPool(benchmark::State& state, F query) {
  size_t i = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    sink += query(i);
    i = (i + 1) & (kPool - 1);
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

void PointSegment_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIDist::GetDistanceSq(p.points[i], p.segments[i]); });
}
void PointSegment_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    return ScalarPointSegment(P(p.points[i]), P(p.segments[i].origin), P(p.segments[i].direction));
  });
}

void SegmentSegment_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIDist::GetDistanceSq(p.segments[i], p.others[i]); });
}
void SegmentSegment_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    return ScalarSegmentSegment(P(p.segments[i].origin), P(p.segments[i].direction), P(p.others[i].origin),
                                P(p.others[i].direction));
  });
}

void PointTriangle_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIDist::GetDistanceSq(p.points[i], p.triangles[i]); });
}
void PointTriangle_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    P3 c[3];
    Corners(p.triangles[i], c);
    float v, w;
    return ScalarPointTriangle(P(p.points[i]), c[0], c[1], c[2], v, w);
  });
}

void SegmentTriangle_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIDist::GetDistanceSq(p.segments[i], p.triangles[i]); });
}
void SegmentTriangle_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    P3 c[3];
    Corners(p.triangles[i], c);
    return ScalarSegmentTriangle(P(p.segments[i].origin), P(p.segments[i].direction), c[0], c[1], c[2]).value;
  });
}

void TriangleTriangle_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIDist::GetDistanceSq(p.triangles[i], p.moreTriangles[i]); });
}
void TriangleTriangle_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    P3 a[3], b[3];
    Corners(p.triangles[i], a);
    Corners(p.moreTriangles[i], b);
    float params[4];
    float value = ScalarTriangleTriangle(a, b, params);
    benchmark::DoNotOptimize(params);
    return value;
  });
}

void SegmentPlane_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) { return KSIDist::GetDistance(p.segments[i], p.planes[i]); });
}
void SegmentPlane_Scalar(benchmark::State& state) {
  const Pool& p = Inputs();
  RunOverPool(state, [&](size_t i) {
    const KS_PLANE& pl = p.planes[i];
    return ScalarSegmentPlane(P(p.segments[i].origin), P(p.segments[i].direction), {pl.a, pl.b, pl.c}, pl.d);
  });
}

BENCHMARK(PointSegment_Library);
BENCHMARK(PointSegment_Scalar);
BENCHMARK(SegmentSegment_Library);
BENCHMARK(SegmentSegment_Scalar);
BENCHMARK(PointTriangle_Library);
BENCHMARK(PointTriangle_Scalar);
BENCHMARK(SegmentTriangle_Library);
BENCHMARK(SegmentTriangle_Scalar);
BENCHMARK(TriangleTriangle_Library);
BENCHMARK(TriangleTriangle_Scalar);
BENCHMARK(SegmentPlane_Library);
BENCHMARK(SegmentPlane_Scalar);

} // namespace
