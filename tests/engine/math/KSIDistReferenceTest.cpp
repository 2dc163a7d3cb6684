// Every distance member against a double-precision reference on random shape
// pairs. The reference shares nothing with the library's region method: it
// minimises the squared distance, which is convex in each shape's parameters,
// by golden-section search along one shape, with exact double-precision
// distances from a point to the other shape inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "engine/math/KSIDist.h"
#include "tests/engine/math/MathTestUtil.h"

namespace i_dist_reference_test {

using namespace KSMT;

namespace {

struct D3 {
  double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm2(D3 a) { return Dot(a, a); }
D3 ToD(const KS_VECTOR4AL& v) { return {v.x, v.y, v.z}; }

enum Kind { kSegment, kRay, kLine };
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Lin {
  D3 p, d;
  Kind kind;
  double Lo() const { return kind == kLine ? -kInf : 0.0; }
  double Hi() const { return kind == kSegment ? 1.0 : kInf; }
  D3 At(double t) const { return p + d * t; }
};

struct Face {
  D3 o, e0, e1;
  bool triangle;
  D3 At(double s, double u) const { return o + e0 * s + e1 * u; }
};

double PointSegment(D3 x, D3 a, D3 d) {
  double l = Norm2(d);
  double t = l > 0 ? std::clamp(Dot(x - a, d) / l, 0.0, 1.0) : 0.0;
  return Norm2(x - (a + d * t));
}

double PointLinear(D3 x, const Lin& l) {
  double len = Norm2(l.d);
  double t = std::clamp(Dot(x - l.p, l.d) / len, l.Lo(), l.Hi());
  return Norm2(x - l.At(t));
}

// The foot of the perpendicular when it falls inside the face, otherwise the
// nearest point of its boundary.
double PointFace(D3 x, const Face& f) {
  double a = Norm2(f.e0), b = Dot(f.e0, f.e1), c = Norm2(f.e1);
  D3 k = x - f.o;
  double r0 = Dot(k, f.e0), r1 = Dot(k, f.e1), det = a * c - b * b;
  double s = (c * r0 - b * r1) / det, u = (a * r1 - b * r0) / det;
  bool inside = f.triangle ? (s >= 0 && u >= 0 && s + u <= 1) : (s >= 0 && s <= 1 && u >= 0 && u <= 1);
  if (inside) return Norm2(x - f.At(s, u));
  double best = std::min(PointSegment(x, f.o, f.e0), PointSegment(x, f.o, f.e1));
  if (f.triangle) return std::min(best, PointSegment(x, f.o + f.e0, f.e1 - f.e0));
  best = std::min(best, PointSegment(x, f.o + f.e0, f.e1));
  return std::min(best, PointSegment(x, f.o + f.e1, f.e0));
}

// Minimum of a convex function over [lo, hi]; infinite ends are replaced by a
// bracket grown until the function rises.
double MinimiseConvex(const std::function<double(double)>& f, double lo, double hi) {
  if (std::isinf(hi)) {
    double base = std::isinf(lo) ? 0.0 : lo, step = 1.0;
    while (step < 1e12 && f(base + 2 * step) < f(base + step))
      step *= 2;
    hi = base + 2 * step;
  }
  if (std::isinf(lo)) {
    double step = 1.0;
    while (step < 1e12 && f(-2 * step) < f(-step))
      step *= 2;
    lo = -2 * step;
  }
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double a = lo, b = hi;
  double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
  double f1 = f(x1), f2 = f(x2);
  double best = std::min({f(lo), f(hi), f1, f2});
  for (int i = 0; i < 120; ++i) {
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
    best = std::min({best, f1, f2});
  }
  return best;
}

double ReferenceLinLin(const Lin& a, const Lin& b) {
  return MinimiseConvex([&](double s) { return PointLinear(a.At(s), b); }, a.Lo(), a.Hi());
}

double ReferenceLinFace(const Lin& l, const Face& f) {
  return MinimiseConvex([&](double t) { return PointFace(l.At(t), f); }, l.Lo(), l.Hi());
}

// Two convex polygons are nearest at a point of the boundary of one of them.
double ReferenceFaceFace(const Face& a, const Face& b) {
  double best = kInf;
  for (const Face* f : {&a, &b}) {
    const Face& other = f == &a ? b : a;
    Lin sides[4] = {{f->o, f->e0, kSegment},
                    {f->o, f->e1, kSegment},
                    {f->o + f->e0, f->e1, kSegment},
                    {f->o + f->e1, f->e0, kSegment}};
    if (f->triangle) sides[2] = {f->o + f->e0, f->e1 - f->e0, kSegment};
    for (int i = 0; i < (f->triangle ? 3 : 4); ++i)
      best = std::min(best, ReferenceLinFace(sides[i], other));
  }
  return best;
}

// ---- Random shapes -----------------------------------------------------------

using mathtest::Random;

D3 RandomUnit(Random& r) {
  D3 v;
  do
    v = {r.UniformD(-1, 1), r.UniformD(-1, 1), r.UniformD(-1, 1)};
  while (Norm2(v) < 0.01 || Norm2(v) > 1);
  return v * (1 / std::sqrt(Norm2(v)));
}

KS_VECTOR4AL F(D3 v, float w) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w}; }

// A rectangle with perpendicular edges; axis-aligned in the z = const plane
// when flat is set, so that parallel cases are exact.
KS_RECTANGLE RandomRectangle(Random& r, bool flat) {
  D3 a = flat ? D3{1, 0, 0} : RandomUnit(r);
  D3 b = flat ? D3{0, 1, 0} : RandomUnit(r);
  b = b - a * Dot(a, b);
  b = b * (1 / std::sqrt(Norm2(b)));
  D3 o = {r.UniformD(-5, 5), r.UniformD(-5, 5), flat ? std::round(r.UniformD(-3, 3)) : r.UniformD(-5, 5)};
  return {F(a * r.UniformD(0.3, 6), 0), F(b * r.UniformD(0.3, 6), 0), F(o, 1)};
}

KS_TRIANGLE RandomTriangle(Random& r, bool flat) {
  auto edge = [&]() {
    D3 e = {r.UniformD(-5, 5), r.UniformD(-5, 5), flat ? 0.0 : r.UniformD(-5, 5)};
    return F(e, 0);
  };
  D3 o = {r.UniformD(-5, 5), r.UniformD(-5, 5), flat ? std::round(r.UniformD(-3, 3)) : r.UniformD(-5, 5)};
  KS_TRIANGLE t = {F(o, 1), edge(), edge()};
  return t;
}

struct Linear4 {
  KS_VECTOR4AL origin, direction;
};

Linear4 RandomLinear(Random& r, bool flat) {
  D3 d = {r.UniformD(-4, 4), r.UniformD(-4, 4), flat ? 0.0 : r.UniformD(-4, 4)};
  return {F({r.UniformD(-5, 5), r.UniformD(-5, 5), r.UniformD(-5, 5)}, 1), F(d, 0)};
}

// A second linear shape along the first one's direction: scaled by a power of
// two the products of the parallel test are exact, otherwise the rounding of
// the scaled direction leaves them a few units apart.
Linear4 ParallelTo(Random& r, const Linear4& first) {
  const float scales[] = {1.0f, -1.0f, 2.0f, -0.5f, 4.0f, 1.37f, -0.71f, 3.3f};
  float k = scales[r.Int(0, 7)];
  KS_VECTOR4AL d = {first.direction.x * k, first.direction.y * k, first.direction.z * k, 0};
  return {F({r.UniformD(-5, 5), r.UniformD(-5, 5), r.UniformD(-5, 5)}, 1), d};
}

Face ToFace(const KS_RECTANGLE& r) { return {ToD(r.origin), ToD(r.edge0), ToD(r.edge1), false}; }
Face ToFace(const KS_TRIANGLE& t) { return {ToD(t.origin), ToD(t.edge0), ToD(t.edge1), true}; }
Lin ToLin(const Linear4& l, Kind kind) { return {ToD(l.origin), ToD(l.direction), kind}; }

// A linear shape through a point of the face, for the crossing cases.
template <class FaceT> Linear4 Through(Random& r, const FaceT& face, bool triangle) {
  double s = r.UniformD(0, 1), u = r.UniformD(0, 1);
  if (triangle && s + u > 1) {
    s = 1 - s;
    u = 1 - u;
  }
  D3 hit = ToD(face.origin) + ToD(face.edge0) * s + ToD(face.edge1) * u;
  D3 d = {r.UniformD(-4, 4), r.UniformD(-4, 4), r.UniformD(-4, 4)};
  return {F(hit - d * r.UniformD(0.05, 0.95), 1), F(d, 0)};
}

// ---- Checking ------------------------------------------------------------

struct Outcome {
  double library;   // the returned squared distance
  double reference; // the reference minimum
  double reported;  // the squared distance between the reported points
  double scale;     // the largest coordinate of the shapes' corners and ends
  bool inDomain;
  double reach = 0; // sum of |parameter| |vector|: how far the reported points lie along the shapes
};

class Tally {
public:
  explicit Tally(std::string name) : name_(std::move(name)) {}
  ~Tally() { EXPECT_EQ(failures_, 0) << name_ << ": " << failures_ << " of " << count_ << " pairs failed"; }
  void Check(const Outcome& o, int index) {
    ++count_;
    // Single-precision rounding of sums of squares of coordinates up to
    // `scale`: a few units of 2^-23 of scale^2.
    double tolerance = 4e-6 * o.scale * o.scale + 1e-30;
    // Single-precision parameters place the reported points within half a
    // unit in the last place of the parameters along the shapes.
    double placement = std::ldexp(o.reach, -23);
    double reportedTolerance = tolerance + placement * placement + 2 * std::sqrt(o.reference) * placement;
    bool ok = o.inDomain && std::fabs(o.library - o.reference) <= tolerance &&
              std::fabs(o.reported - o.library) <= reportedTolerance;
    if (!ok && ++failures_ <= 5)
      ADD_FAILURE() << name_ << " pair " << index << ": library " << o.library << ", reference " << o.reference
                    << ", reported points " << o.reported << ", in domain " << o.inDomain << ", tolerance "
                    << tolerance;
  }
  // An extra property of pair `index` that must hold.
  void Expect(bool ok, int index, const char* what) {
    if (!ok && ++failures_ <= 5) ADD_FAILURE() << name_ << " pair " << index << ": " << what;
  }

private:
  std::string name_;
  int count_ = 0;
  int failures_ = 0;
};

double Scale(std::initializer_list<D3> points) {
  double m = 0;
  for (D3 p : points)
    m = std::max({m, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  return m;
}

double Extent(const Lin& l) { return Scale({l.p, l.p + l.d}); }
double Reach(const Lin& l, double t) { return std::fabs(t) * std::sqrt(Norm2(l.d)); }
double Extent(const Face& f) { return Scale({f.o, f.o + f.e0, f.o + f.e1, f.o + f.e0 + f.e1}); }

constexpr double kSlack = 1e-6; // parameters formed as 1 - s may round past 1

bool InLin(Kind kind, double t) {
  if (kind == kLine) return std::isfinite(t);
  if (kind == kRay) return t >= 0;
  return t >= 0 && t <= 1;
}
bool InFace(const Face& f, double s, double u) {
  if (f.triangle) return s >= 0 && u >= 0 && s + u <= 1 + kSlack;
  return s >= 0 && s <= 1 && u >= 0 && u <= 1;
}

enum class Variant { kGeneral, kParallel, kCrossing };

Variant Pick(Random& r) {
  int v = r.Int(0, 9);
  return v < 7 ? Variant::kGeneral : v < 9 ? Variant::kParallel : Variant::kCrossing;
}

// Shapes at the scale of the random generators, or 128 times smaller or
// larger; the factor is a power of two, so exact constructions stay exact.
float PickScale(Random& r) {
  int v = r.Int(0, 9);
  return v < 8 ? 1.0f : v == 8 ? 1.0f / 128 : 128.0f;
}

KS_VECTOR4AL Scaled(KS_VECTOR4AL v, float k) { return {v.x * k, v.y * k, v.z * k, v.w}; }
Linear4 Scaled(const Linear4& l, float k) { return {Scaled(l.origin, k), Scaled(l.direction, k)}; }
KS_RECTANGLE Scaled(const KS_RECTANGLE& r, float k) {
  return {Scaled(r.edge0, k), Scaled(r.edge1, k), Scaled(r.origin, k)};
}
KS_TRIANGLE Scaled(const KS_TRIANGLE& t, float k) {
  return {Scaled(t.origin, k), Scaled(t.edge0, k), Scaled(t.edge1, k)};
}

// ---- Families ------------------------------------------------------------

template <class Shape> Shape As(const Linear4& l) { return {l.origin, l.direction}; }

template <class A, class B> void LinearLinear(const char* name, Kind ka, Kind kb, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    Linear4 a = RandomLinear(r, false);
    Linear4 b = Pick(r) == Variant::kParallel ? ParallelTo(r, a) : RandomLinear(r, false);
    float k = PickScale(r);
    a = Scaled(a, k);
    b = Scaled(b, k);
    float s = NAN, t = NAN;
    float value = KSIDist::GetDistanceSq(As<A>(a), As<B>(b), &s, &t);
    Lin la = ToLin(a, ka), lb = ToLin(b, kb);
    tally.Check({value, ReferenceLinLin(la, lb), Norm2(la.At(s) - lb.At(t)), std::max(Extent(la), Extent(lb)),
                 InLin(ka, s) && InLin(kb, t), Reach(la, s) + Reach(lb, t)},
                i);
  }
}

TEST(KSIDistReference, SegmentSegment) {
  LinearLinear<KS_SEGMENT, KS_SEGMENT>("segment-segment", kSegment, kSegment, 101);
}
TEST(KSIDistReference, SegmentRay) { LinearLinear<KS_SEGMENT, KS_RAY>("segment-ray", kSegment, kRay, 102); }
TEST(KSIDistReference, SegmentLine) { LinearLinear<KS_SEGMENT, KS_LINE>("segment-line", kSegment, kLine, 103); }
TEST(KSIDistReference, RayRay) { LinearLinear<KS_RAY, KS_RAY>("ray-ray", kRay, kRay, 104); }
TEST(KSIDistReference, RayLine) { LinearLinear<KS_RAY, KS_LINE>("ray-line", kRay, kLine, 105); }
TEST(KSIDistReference, LineLine) { LinearLinear<KS_LINE, KS_LINE>("line-line", kLine, kLine, 106); }

template <class L> void PointLinearFamily(const char* name, Kind kind, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    float k = PickScale(r);
    KS_VECTOR4AL p = Scaled(r.RandomPoint(6), k);
    Linear4 l = Scaled(RandomLinear(r, false), k);
    float t = NAN;
    float value = KSIDist::GetDistanceSq(p, As<L>(l), &t);
    Lin ll = ToLin(l, kind);
    tally.Check({value, PointLinear(ToD(p), ll), Norm2(ToD(p) - ll.At(t)), std::max(Extent(ll), Scale({ToD(p)})),
                 InLin(kind, t), Reach(ll, t)},
                i);
  }
}

TEST(KSIDistReference, PointSegment) { PointLinearFamily<KS_SEGMENT>("point-segment", kSegment, 111); }
TEST(KSIDistReference, PointRay) { PointLinearFamily<KS_RAY>("point-ray", kRay, 112); }
TEST(KSIDistReference, PointLine) { PointLinearFamily<KS_LINE>("point-line", kLine, 113); }

template <class FaceT> FaceT RandomFace(Random& r, bool flat);
template <> KS_RECTANGLE RandomFace<KS_RECTANGLE>(Random& r, bool flat) { return RandomRectangle(r, flat); }
template <> KS_TRIANGLE RandomFace<KS_TRIANGLE>(Random& r, bool flat) { return RandomTriangle(r, flat); }
template <class FaceT> constexpr bool kIsTriangle = std::is_same_v<FaceT, KS_TRIANGLE>;

template <class FaceT> void PointFaceFamily(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    float k = PickScale(r);
    KS_VECTOR4AL p = Scaled(r.RandomPoint(8), k);
    FaceT face = Scaled(RandomFace<FaceT>(r, false), k);
    float s = NAN, u = NAN;
    float value = KSIDist::GetDistanceSq(p, face, &s, &u);
    Face f = ToFace(face);
    // The reference here also samples the face densely, independently of the
    // projection used inside PointFace.
    double sampled = kInf;
    for (int a = 0; a <= 40; ++a)
      for (int b = 0; b <= 40; ++b) {
        double fs = a / 40.0, fu = b / 40.0;
        if (f.triangle && fs + fu > 1) continue;
        sampled = std::min(sampled, Norm2(ToD(p) - f.At(fs, fu)));
      }
    double exact = PointFace(ToD(p), f);
    EXPECT_LE(exact, sampled + 1e-12);
    tally.Check({value, exact, Norm2(ToD(p) - f.At(s, u)), std::max(Extent(f), Scale({ToD(p)})), InFace(f, s, u)}, i);
  }
}

TEST(KSIDistReference, PointRectangle) { PointFaceFamily<KS_RECTANGLE>("point-rectangle", 121); }
TEST(KSIDistReference, PointTriangle) { PointFaceFamily<KS_TRIANGLE>("point-triangle", 122); }

template <class L, class FaceT> void LinearFaceFamily(const char* name, Kind kind, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    Variant variant = Pick(r);
    bool flat = variant == Variant::kParallel;
    FaceT face = RandomFace<FaceT>(r, flat);
    Linear4 l = variant == Variant::kCrossing ? Through(r, face, kIsTriangle<FaceT>) : RandomLinear(r, flat);
    float k = PickScale(r);
    face = Scaled(face, k);
    l = Scaled(l, k);
    float t = NAN, s = NAN, u = NAN;
    float value = KSIDist::GetDistanceSq(As<L>(l), face, &t, &s, &u);
    Lin ll = ToLin(l, kind);
    Face f = ToFace(face);
    tally.Check({value, ReferenceLinFace(ll, f), Norm2(ll.At(t) - f.At(s, u)), std::max(Extent(ll), Extent(f)),
                 InLin(kind, t) && InFace(f, s, u), Reach(ll, t) + Extent(f)},
                i);
  }
}

TEST(KSIDistReference, SegmentRectangle) {
  LinearFaceFamily<KS_SEGMENT, KS_RECTANGLE>("segment-rectangle", kSegment, 131);
}
TEST(KSIDistReference, SegmentTriangle) {
  LinearFaceFamily<KS_SEGMENT, KS_TRIANGLE>("segment-triangle", kSegment, 132);
}
TEST(KSIDistReference, RayRectangle) { LinearFaceFamily<KS_RAY, KS_RECTANGLE>("ray-rectangle", kRay, 133); }
TEST(KSIDistReference, RayTriangle) { LinearFaceFamily<KS_RAY, KS_TRIANGLE>("ray-triangle", kRay, 134); }
TEST(KSIDistReference, LineRectangle) { LinearFaceFamily<KS_LINE, KS_RECTANGLE>("line-rectangle", kLine, 135); }
TEST(KSIDistReference, LineTriangle) { LinearFaceFamily<KS_LINE, KS_TRIANGLE>("line-triangle", kLine, 136); }

template <class A, class B> void FaceFaceFamily(const char* name, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    bool flat = Pick(r) == Variant::kParallel; // coplanar or stacked faces
    float k = PickScale(r);
    A a = Scaled(RandomFace<A>(r, flat), k);
    B b = Scaled(RandomFace<B>(r, flat), k);
    float s0 = NAN, u0 = NAN, s1 = NAN, u1 = NAN;
    float value = KSIDist::GetDistanceSq(a, b, &s0, &u0, &s1, &u1);
    Face fa = ToFace(a), fb = ToFace(b);
    tally.Check({value, ReferenceFaceFace(fa, fb), Norm2(fa.At(s0, u0) - fb.At(s1, u1)),
                 std::max(Extent(fa), Extent(fb)), InFace(fa, s0, u0) && InFace(fb, s1, u1)},
                i);
  }
}

TEST(KSIDistReference, RectangleRectangle) { FaceFaceFamily<KS_RECTANGLE, KS_RECTANGLE>("rectangle-rectangle", 141); }
TEST(KSIDistReference, RectangleTriangle) { FaceFaceFamily<KS_RECTANGLE, KS_TRIANGLE>("rectangle-triangle", 142); }
TEST(KSIDistReference, TriangleTriangle) { FaceFaceFamily<KS_TRIANGLE, KS_TRIANGLE>("triangle-triangle", 143); }

// ---- Planes --------------------------------------------------------------

KS_PLANE RandomPlane(Random& r) {
  D3 n = RandomUnit(r);
  return {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
          static_cast<float>(r.UniformD(-6, 6))};
}

double PlaneValue(const KS_PLANE& p, D3 x) { return p.a * x.x + p.b * x.y + p.c * x.z + p.d; }

// |value| over the shape's values: 0 when they change sign, else the smallest.
double ReferencePlane(const KS_PLANE& p, std::initializer_list<D3> points) {
  double lo = kInf, hi = -kInf;
  for (D3 x : points) {
    lo = std::min(lo, PlaneValue(p, x));
    hi = std::max(hi, PlaneValue(p, x));
  }
  if (lo <= 0 && hi >= 0) return 0;
  return std::min(std::fabs(lo), std::fabs(hi));
}

// Plain distances, so the tolerances are linear in the scale: the returned
// distance against the reference, the plane's value at the reported point,
// and the plane point, which lies on the plane at the returned distance from
// the reported point (the crossing point itself at 0). Points far along a
// shape carry the rounding of their parameter.
void CheckPlane(Tally& tally, int i, const KS_PLANE& p, double library, double reference, D3 reported,
                const KS_VECTOR4AL& planePoint, double scale, double reach, bool inDomain) {
  double tolerance = 4e-6 * scale + std::ldexp(reach, -21);
  D3 q = ToD(planePoint);
  tally.Expect(inDomain, i, "parameter outside its domain");
  tally.Expect(std::fabs(library - reference) <= tolerance, i, "distance differs from the reference");
  tally.Expect(std::fabs(std::fabs(PlaneValue(p, reported)) - library) <= tolerance, i,
               "distance differs from the reported point's");
  tally.Expect(std::fabs(PlaneValue(p, q)) <= tolerance, i, "plane point off the plane");
  tally.Expect(std::fabs(std::sqrt(Norm2(reported - q)) - library) <= tolerance, i,
               "plane point not at the distance from the reported point");
  tally.Expect(planePoint.w == 1.0f, i, "plane point w");
}

template <class L> void LinearPlaneFamily(const char* name, Kind kind, uint32_t seed) {
  Random r(seed);
  Tally tally(name);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    Linear4 l = RandomLinear(r, false);
    KS_PLANE plane = RandomPlane(r);
    float t = NAN;
    KS_VECTOR4AL planePoint;
    float value = KSIDist::GetDistance(As<L>(l), plane, &t, &planePoint);
    Lin ll = ToLin(l, kind);
    double reference;
    double g = plane.a * ll.d.x + plane.b * ll.d.y + plane.c * ll.d.z, v = PlaneValue(plane, ll.p);
    if (kind == kSegment)
      reference = ReferencePlane(plane, {ll.p, ll.p + ll.d});
    else if (kind == kRay)
      reference = v * g < 0 ? 0 : std::fabs(v);
    else
      reference = 0;
    CheckPlane(tally, i, plane, value, reference, ll.At(t), planePoint, Extent(ll) + std::fabs(plane.d), Reach(ll, t),
               InLin(kind, t));
  }
}

TEST(KSIDistReference, SegmentPlane) { LinearPlaneFamily<KS_SEGMENT>("segment-plane", kSegment, 151); }
TEST(KSIDistReference, RayPlane) { LinearPlaneFamily<KS_RAY>("ray-plane", kRay, 152); }
TEST(KSIDistReference, LinePlane) { LinearPlaneFamily<KS_LINE>("line-plane", kLine, 153); }

TEST(KSIDistReference, FacePlane) {
  Random r(154);
  Tally rectangles("rectangle-plane"), triangles("triangle-plane");
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_PLANE plane = RandomPlane(r);
    KS_RECTANGLE rect = RandomRectangle(r, false);
    KS_TRIANGLE tri = RandomTriangle(r, false);
    float s = NAN, u = NAN;
    KS_VECTOR4AL planePoint;
    float value = KSIDist::GetDistance(rect, plane, &s, &u, &planePoint);
    Face f = ToFace(rect);
    double reference = ReferencePlane(plane, {f.o, f.o + f.e0, f.o + f.e1, f.o + f.e0 + f.e1});
    CheckPlane(rectangles, i, plane, value, reference, f.At(s, u), planePoint, Extent(f) + std::fabs(plane.d),
               Extent(f), InFace(f, s, u));

    value = KSIDist::GetDistance(plane, tri, &planePoint, &s, &u);
    f = ToFace(tri);
    reference = ReferencePlane(plane, {f.o, f.o + f.e0, f.o + f.e1});
    CheckPlane(triangles, i, plane, value, reference, f.At(s, u), planePoint, Extent(f) + std::fabs(plane.d), Extent(f),
               InFace(f, s, u));
  }
}

} // namespace

} // namespace i_dist_reference_test
