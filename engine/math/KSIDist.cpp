// Implements KSIDist: distances between points, segments, rays, lines, rectangles, triangles and planes.
#include "engine/math/KSIDist.h"

#include <cmath>

#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

void Put(float* out, float value) {
  if (out) *out = value;
}

// Four dot products over x, y and z at once: the products are transposed so
// that each lane sums its own (x + y) + z, the order Dot3 sums in, so the
// results are the same as four Dot3 calls without gathering lanes four times.
void Dot3x4(V4 a0, V4 b0, V4 a1, V4 b1, V4 a2, V4 b2, V4 a3, V4 b3, float* out) {
  __m128 m0 = (a0 * b0).v, m1 = (a1 * b1).v, m2 = (a2 * b2).v, m3 = (a3 * b3).v;
  _MM_TRANSPOSE4_PS(m0, m1, m2, m3);
  _mm_storeu_ps(out, _mm_add_ps(_mm_add_ps(m0, m1), m2));
}

// ---- Point against linear shapes and faces --------------------------------

float PointRay(V4 p, V4 origin, V4 direction, float* tOut) {
  V4 g = p - origin;
  float e = Dot3(direction, g);
  float t = e / Dot3(direction, direction);
  if (e <= 0.0f) {
    Put(tOut, 0.0f);
    return LengthSq3(g);
  }
  Put(tOut, t);
  return LengthSq3(g - direction * t);
}

float PointLine(V4 p, V4 origin, V4 direction, float* tOut) {
  V4 g = p - origin;
  float t = Dot3(direction, g) / Dot3(direction, direction);
  Put(tOut, t);
  return LengthSq3(g - direction * t);
}

// Separable in the two perpendicular edges.
float PointRectangle(V4 p, const KS_RECTANGLE& r, float* sOut, float* uOut) {
  V4 k = Load(r.origin) - p;
  V4 edges[2] = {Load(r.edge0), Load(r.edge1)};
  float params[2];
  float sum = LengthSq3(k);
  for (int i = 0; i < 2; ++i) {
    float g = Dot3(k, edges[i]);
    float length = Dot3(edges[i], edges[i]);
    if (-g < 0.0f) {
      params[i] = 0.0f;
    } else if (-g <= length) {
      params[i] = -g / length;
      sum += g * params[i];
    } else {
      params[i] = 1.0f;
      sum += 2.0f * g + length;
    }
  }
  Put(sOut, params[0]);
  Put(uOut, params[1]);
  return std::fabs(sum);
}

// The region method over the triangle's parameter plane.
[[gnu::always_inline]] inline float PointTriangle(V4 p, const KS_TRIANGLE& tri, float* sOut, float* uOut) {
  V4 e0 = Load(tri.edge0), e1 = Load(tri.edge1);
  V4 k = Load(tri.origin) - p;
  float dots[8];
  Dot3x4(e0, e0, e0, e1, e1, e1, k, e0, dots);
  Dot3x4(k, e1, k, k, k, k, k, k, dots + 4);
  float a00 = dots[0], a01 = dots[1], a11 = dots[2];
  float b0 = dots[3], b1 = dots[4], c = dots[5];
  float det = std::fabs(a00 * a11 - a01 * a01);
  float S = a01 * b1 - a11 * b0;
  float T = a01 * b0 - a00 * b1;
  auto general = [&](float s, float u) {
    return s * (a00 * s + a01 * u + 2.0f * b0) + u * (a01 * s + a11 * u + 2.0f * b1) + c;
  };
  float s, u, value;
  // Along the edge u = 0 (or s = 0 with the roles exchanged).
  auto alongS = [&]() {
    u = 0.0f;
    if (b0 >= 0.0f) {
      s = 0.0f;
      value = c;
    } else if (a00 <= -b0) {
      s = 1.0f;
      value = a00 + 2.0f * b0 + c;
    } else {
      s = -b0 / a00;
      value = b0 * s + c;
    }
  };
  auto alongU = [&]() {
    s = 0.0f;
    if (b1 >= 0.0f) {
      u = 0.0f;
      value = c;
    } else if (a11 <= -b1) {
      u = 1.0f;
      value = a11 + 2.0f * b1 + c;
    } else {
      u = -b1 / a11;
      value = b1 * u + c;
    }
  };
  if (S + T <= det) {
    if (S < 0.0f) {
      if (T < 0.0f && b0 < 0.0f) {
        u = 0.0f;
        if (a00 <= -b0) {
          s = 1.0f;
          value = a00 + 2.0f * b0 + c;
        } else {
          s = -b0 / a00;
          value = b0 * s + c;
        }
      } else {
        alongU();
      }
    } else if (T < 0.0f) {
      alongS();
    } else {
      float inverse = 1.0f / det;
      s = S * inverse;
      u = T * inverse;
      value = general(s, u);
    }
  } else if (S < 0.0f) {
    float m0 = a01 + b0, m1 = a11 + b1;
    if (m1 > m0) {
      float numer = m1 - m0, denom = a00 - 2.0f * a01 + a11;
      if (numer >= denom) {
        s = 1.0f;
        u = 0.0f;
        value = a00 + 2.0f * b0 + c;
      } else {
        s = numer / denom;
        u = 1.0f - s;
        value = general(s, u);
      }
    } else {
      s = 0.0f;
      if (m1 <= 0.0f) {
        u = 1.0f;
        value = a11 + 2.0f * b1 + c;
      } else if (b1 >= 0.0f) {
        u = 0.0f;
        value = c;
      } else {
        u = -b1 / a11;
        value = b1 * u + c;
      }
    }
  } else if (T < 0.0f) {
    float m0 = a01 + b1, m1 = a00 + b0;
    if (m1 > m0) {
      float numer = m1 - m0, denom = a00 - 2.0f * a01 + a11;
      if (numer >= denom) {
        u = 1.0f;
        s = 0.0f;
        value = a11 + 2.0f * b1 + c;
      } else {
        u = numer / denom;
        s = 1.0f - u;
        value = general(s, u);
      }
    } else {
      u = 0.0f;
      if (m1 <= 0.0f) {
        s = 1.0f;
        value = a00 + 2.0f * b0 + c;
      } else if (b0 >= 0.0f) {
        s = 0.0f;
        value = c;
      } else {
        s = -b0 / a00;
        value = b0 * s + c;
      }
    }
  } else {
    float numer = a11 + b1 - a01 - b0;
    if (numer <= 0.0f) {
      s = 0.0f;
      u = 1.0f;
      value = a11 + 2.0f * b1 + c;
    } else {
      float denom = a00 - 2.0f * a01 + a11;
      if (numer >= denom) {
        s = 1.0f;
        u = 0.0f;
        value = a00 + 2.0f * b0 + c;
      } else {
        s = numer / denom;
        u = 1.0f - s;
        value = general(s, u);
      }
    }
  }
  Put(sOut, s);
  Put(uOut, u);
  return std::fabs(value);
}

// ---- Linear against linear ------------------------------------------------

constexpr float kWellConditioned = 1.0f / 4096.0f;

struct Wide {
  double x, y, z;
  Wide(double a, double b, double c) : x(a), y(b), z(c) {}
  explicit Wide(V4 v) : x(X(v)), y(Y(v)), z(Z(v)) {}
};

Wide Cross(const Wide& a, const Wide& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Wide& a, const Wide& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// The squared distance between P0 + s D0 and P1 + t D1 as a quadratic in
// (s, t).
//
// The determinant a00 a11 - a01^2 and the scaled minimiser (S, T) are
// differences of nearly equal products whenever the directions are nearly
// parallel. Unless the single-precision determinant is comfortably above its
// own rounding (2^-12 of a00 a11), they are formed again from the equivalent
// cross products in double precision, where the products of single-precision
// coordinates are exact: det = |D0 x D1|^2, S = (D1 x k) . (D0 x D1),
// T = (D0 x k) . (D0 x D1). The directions count as parallel only when det is
// exactly 0; any other det gives a strictly convex quadratic whose minimiser
// S / det, T / det is then accurate at every scale.
struct Quadratic {
  float a00, a01, a11, b0, b1, c;
  double det, S, T;
  V4 d0, d1, k;

  // Inlined into each query, so that the coefficients stay in registers.
  [[gnu::always_inline]] Quadratic(V4 p0, V4 first, V4 p1, V4 second) : d0(first), d1(second), k(p0 - p1) {
    float dots[8];
    Dot3x4(d0, d0, d0, d1, d1, d1, k, d0, dots);
    Dot3x4(k, d1, k, k, k, k, k, k, dots + 4);
    a00 = dots[0];
    a01 = -dots[1];
    a11 = dots[2];
    b0 = dots[3];
    b1 = -dots[4];
    c = dots[5];
    float lengths = a00 * a11;
    float single = std::fabs(lengths - a01 * a01);
    if (single >= lengths * kWellConditioned) {
      det = single;
      S = a01 * b1 - a11 * b0;
      T = a01 * b0 - a00 * b1;
    } else {
      Wide u(d0), v(d1), w(k);
      Wide normal = Cross(u, v);
      det = Dot(normal, normal);
      S = Dot(Cross(v, w), normal);
      T = Dot(Cross(u, w), normal);
    }
  }

  bool Parallel() const { return !(det > 0.0); }

  // |k + s D0 - t D1|^2 in double precision: rays and lines can be nearest
  // far along, where the single-precision form above cancels away.
  float DistanceAt(double s, double t) const {
    Wide u(d0), v(d1), w(k);
    Wide r(w.x + s * u.x - t * v.x, w.y + s * u.y - t * v.y, w.z + s * u.z - t * v.z);
    return static_cast<float>(Dot(r, r));
  }

  float At(float s, float t) const {
    return s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
  }
};

struct Pair {
  float s, t, value;
};

// The segment pair, region by region: each boundary minimisation is a
// one-dimensional clamp written out with its own value formula.
[[gnu::always_inline]] inline Pair SegmentSegment(const Quadratic& q) {
  const float a00 = q.a00, a01 = q.a01, a11 = q.a11, b0 = q.b0, b1 = q.b1, c = q.c;
  const double det = q.det, S = q.S, T = q.T;
  Pair r;
  auto top = [&]() { // t = 1
    r.t = 1.0f;
    float m = a01 + b0;
    if (m >= 0.0f) {
      r.s = 0.0f;
      r.value = a11 + 2.0f * b1 + c;
    } else if (a00 <= -m) {
      r.s = 1.0f;
      r.value = a00 + a11 + c + 2.0f * (b1 + m);
    } else {
      r.s = -m / a00;
      r.value = m * r.s + a11 + 2.0f * b1 + c;
    }
  };
  auto bottom = [&]() { // t = 0
    r.t = 0.0f;
    if (b0 >= 0.0f) {
      r.s = 0.0f;
      r.value = c;
    } else if (a00 <= -b0) {
      r.s = 1.0f;
      r.value = a00 + 2.0f * b0 + c;
    } else {
      r.s = -b0 / a00;
      r.value = b0 * r.s + c;
    }
  };
  auto right = [&]() { // s = 1
    r.s = 1.0f;
    float m = a01 + b1;
    if (m >= 0.0f) {
      r.t = 0.0f;
      r.value = a00 + 2.0f * b0 + c;
    } else if (a11 <= -m) {
      r.t = 1.0f;
      r.value = a00 + a11 + c + 2.0f * (b0 + m);
    } else {
      r.t = -m / a11;
      r.value = m * r.t + a00 + 2.0f * b0 + c;
    }
  };
  auto left = [&]() { // s = 0
    r.s = 0.0f;
    if (b1 >= 0.0f) {
      r.t = 0.0f;
      r.value = c;
    } else if (a11 <= -b1) {
      r.t = 1.0f;
      r.value = a11 + 2.0f * b1 + c;
    } else {
      r.t = -b1 / a11;
      r.value = b1 * r.t + c;
    }
  };

  if (!q.Parallel()) {
    if (S >= 0.0 && S <= det) {
      if (T >= 0.0 && T <= det) {
        r.s = static_cast<float>(S / det);
        r.t = static_cast<float>(T / det);
        r.value = q.At(r.s, r.t);
      } else if (T > det) {
        top();
      } else {
        bottom();
      }
    } else if (S > det) {
      if (T >= 0.0 && T <= det) {
        right();
      } else if (T > det) {
        float m = a01 + b0;
        if (a00 >= -m) {
          r.t = 1.0f;
          if (m >= 0.0f) {
            r.s = 0.0f;
            r.value = a11 + 2.0f * b1 + c;
          } else {
            r.s = -m / a00;
            r.value = m * r.s + a11 + 2.0f * b1 + c;
          }
        } else {
          right();
        }
      } else {
        if (a00 > -b0) {
          r.t = 0.0f;
          if (b0 >= 0.0f) {
            r.s = 0.0f;
            r.value = c;
          } else {
            r.s = -b0 / a00;
            r.value = b0 * r.s + c;
          }
        } else {
          right();
        }
      }
    } else {
      if (T >= 0.0 && T <= det) {
        left();
      } else if (T > det) {
        float m = a01 + b0;
        if (m < 0.0f) {
          r.t = 1.0f;
          if (a00 <= -m) {
            r.s = 1.0f;
            r.value = a00 + a11 + c + 2.0f * (b1 + m);
          } else {
            r.s = -m / a00;
            r.value = m * r.s + a11 + 2.0f * b1 + c;
          }
        } else {
          left();
        }
      } else {
        if (b0 < 0.0f) {
          r.t = 0.0f;
          if (a00 <= -b0) {
            r.s = 1.0f;
            r.value = a00 + 2.0f * b0 + c;
          } else {
            r.s = -b0 / a00;
            r.value = b0 * r.s + c;
          }
        } else {
          left();
        }
      }
    }
    return r;
  }

  // Parallel: the closest pair lies where the projections of the segments
  // onto their common direction overlap, or between the nearest ends.
  if (a01 > 0.0f) {
    if (b0 >= 0.0f) {
      r.s = 0.0f;
      r.t = 0.0f;
      r.value = c;
    } else if (a00 >= -b0) {
      r.t = 0.0f;
      r.s = -b0 / a00;
      r.value = b0 * r.s + c;
    } else {
      r.s = 1.0f;
      float m = a00 + b0;
      if (a01 <= -m) {
        r.t = 1.0f;
        r.value = a00 + a11 + c + 2.0f * (a01 + b0 + b1);
      } else {
        r.t = -m / a01;
        r.value = (a11 * r.t + 2.0f * (b1 + a01)) * r.t + a00 + 2.0f * b0 + c;
      }
    }
  } else if (a00 <= -b0) {
    r.s = 1.0f;
    r.t = 0.0f;
    r.value = a00 + 2.0f * b0 + c;
  } else if (b0 <= 0.0f) {
    r.t = 0.0f;
    r.s = -b0 / a00;
    r.value = b0 * r.s + c;
  } else {
    r.s = 0.0f;
    if (b0 >= -a01) {
      r.t = 1.0f;
      r.value = a11 + 2.0f * b1 + c;
    } else {
      r.t = -b0 / a01;
      r.value = (a11 * r.t + 2.0f * b1) * r.t + c;
    }
  }
  return r;
}

// Parameter domains of the linear shapes: bounded below by 0 (segment, ray)
// and above by 1 (segment).
struct Domain {
  bool lower, upper;

  float Clamp(float v) const {
    if (lower && v < 0.0f) return 0.0f;
    if (upper && v > 1.0f) return 1.0f;
    return v;
  }
  // -1 below, 0 inside, +1 above, for a numerator scaled by det.
  int Side(double scaled, double det) const {
    if (lower && scaled < 0.0) return -1;
    if (upper && scaled > det) return 1;
    return 0;
  }
};

constexpr Domain kSegmentDomain = {true, true};
constexpr Domain kRayDomain = {true, false};
constexpr Domain kLineDomain = {false, false};

// The region method for any pair of domains when the directions are not
// parallel: inside both, the unconstrained minimiser; outside one, the clamped
// minimiser along that bound; outside both, the bound towards which the
// quadratic falls from the corner.
Pair RegionMethod(const Quadratic& q, Domain ds, Domain dt) {
  int sideS = ds.Side(q.S, q.det), sideT = dt.Side(q.T, q.det);
  Pair r;
  auto alongS = [&](float t) { // t fixed, s free
    r.t = t;
    r.s = ds.Clamp(-(q.a01 * t + q.b0) / q.a00);
  };
  auto alongT = [&](float s) { // s fixed, t free
    r.s = s;
    r.t = dt.Clamp(-(q.a01 * s + q.b1) / q.a11);
  };
  if (sideS == 0 && sideT == 0) {
    double s = q.S / q.det, t = q.T / q.det;
    r.s = static_cast<float>(s);
    r.t = static_cast<float>(t);
    r.value = q.DistanceAt(s, t);
    return r;
  } else if (sideS == 0) {
    alongS(sideT < 0 ? 0.0f : 1.0f);
  } else if (sideT == 0) {
    alongT(sideS < 0 ? 0.0f : 1.0f);
  } else {
    float s = sideS < 0 ? 0.0f : 1.0f, t = sideT < 0 ? 0.0f : 1.0f;
    float slope = q.a00 * s + q.a01 * t + q.b0; // half the derivative in s at the corner
    bool fallsInward = sideS < 0 ? slope < 0.0f : (sideT > 0 ? slope >= 0.0f : slope > 0.0f);
    if (fallsInward)
      alongS(t);
    else
      alongT(s);
  }
  r.value = q.At(r.s, r.t);
  return r;
}

Pair Finish(const Quadratic& q, float s, float t) { return {s, t, q.At(s, t)}; }

Pair SegmentRay(const Quadratic& q) {
  if (!q.Parallel()) return RegionMethod(q, kSegmentDomain, kRayDomain);
  if (q.a01 > 0.0f) {
    if (q.b0 >= 0.0f) return Finish(q, 0.0f, 0.0f);
    if (q.a00 >= -q.b0) return Finish(q, -q.b0 / q.a00, 0.0f);
    return Finish(q, 1.0f, -(q.a00 + q.b0) / q.a01);
  }
  if (q.a00 <= -q.b0) return Finish(q, 1.0f, 0.0f);
  if (q.b0 <= 0.0f) return Finish(q, -q.b0 / q.a00, 0.0f);
  return Finish(q, 0.0f, -q.b0 / q.a01);
}

Pair RayRay(const Quadratic& q) {
  if (!q.Parallel()) return RegionMethod(q, kRayDomain, kRayDomain);
  if (q.a01 > 0.0f) return Finish(q, q.b0 >= 0.0f ? 0.0f : -q.b0 / q.a00, 0.0f);
  if (q.b0 > 0.0f) return Finish(q, 0.0f, -q.b0 / q.a01);
  return Finish(q, -q.b0 / q.a00, 0.0f);
}

// A bounded-below first shape against a line: parallel, the line's point
// closest to the first shape's origin.
Pair AgainstLine(const Quadratic& q, Domain first) {
  if (!q.Parallel()) return RegionMethod(q, first, kLineDomain);
  return Finish(q, 0.0f, -q.b1 / q.a11);
}

Pair LineLine(const Quadratic& q) {
  if (!q.Parallel()) return RegionMethod(q, kLineDomain, kLineDomain);
  return Finish(q, -q.b0 / q.a00, 0.0f);
}

float Report(const Pair& r, float* s, float* t) {
  Put(s, r.s);
  Put(t, r.t);
  return std::fabs(r.value);
}

// ---- Linear shapes against faces ------------------------------------------

enum class LinearKind { Segment, Ray, Line };

struct Linear {
  V4 origin, direction;
  LinearKind kind;
};

// A side of a face and where its parameter v lands on the face.
struct Side {
  V4 origin, direction;
  int map; // 0: (v, 0); 1: (0, v); 2: (1, v); 3: (v, 1); 4: (1 - v, v)
};

void MapSide(int map, float v, float& s, float& u) {
  switch (map) {
  case 0:
    s = v;
    u = 0.0f;
    break;
  case 1:
    s = 0.0f;
    u = v;
    break;
  case 2:
    s = 1.0f;
    u = v;
    break;
  case 3:
    s = v;
    u = 1.0f;
    break;
  default:
    s = 1.0f - v;
    u = v;
    break;
  }
}

// The sides as the linear-against-face members visit them.
int RectangleSides(const KS_RECTANGLE& r, Side* out) {
  V4 o = WithW(Load(r.origin), 1.0f), e0 = WithW(Load(r.edge0), 0.0f), e1 = WithW(Load(r.edge1), 0.0f);
  out[0] = {o, e0, 0};
  out[1] = {o, e1, 1};
  out[2] = {WithW(o + e0, 1.0f), e1, 2};
  out[3] = {WithW(o + e1, 1.0f), e0, 3};
  return 4;
}

int TriangleSides(const KS_TRIANGLE& t, Side* out) {
  V4 o = WithW(Load(t.origin), 1.0f), e0 = WithW(Load(t.edge0), 0.0f), e1 = WithW(Load(t.edge1), 0.0f);
  out[0] = {o, e0, 0};
  out[1] = {o, e1, 1};
  out[2] = {WithW(o + e0, 1.0f), WithW(e1 - e0, 0.0f), 4};
  return 3;
}

// The rectangle sides in the order the flat-shape and plane members use.
int RectangleSidesFlat(const KS_RECTANGLE& r, Side* out) {
  RectangleSides(r, out);
  Side third = out[2];
  out[2] = out[3];
  out[3] = third;
  return 4;
}

float PointFace(V4 p, const KS_RECTANGLE& r, float* s, float* u) { return PointRectangle(p, r, s, u); }
float PointFace(V4 p, const KS_TRIANGLE& t, float* s, float* u) { return PointTriangle(p, t, s, u); }
int Sides(const KS_RECTANGLE& r, Side* out) { return RectangleSides(r, out); }
int Sides(const KS_TRIANGLE& t, Side* out) { return TriangleSides(t, out); }

// The side against the linear shape: (value, the side's v, the linear t).
[[gnu::always_inline]] inline Pair SideAgainstLinear(const Side& side, const Linear& linear) {
  switch (linear.kind) {
  case LinearKind::Segment: {
    Pair r = SegmentSegment(Quadratic(linear.origin, linear.direction, side.origin, side.direction));
    return {r.t, r.s, std::fabs(r.value)};
  }
  case LinearKind::Ray: {
    Pair r = SegmentRay(Quadratic(side.origin, side.direction, linear.origin, linear.direction));
    return {r.s, r.t, std::fabs(r.value)};
  }
  default: {
    Pair r = AgainstLine(Quadratic(side.origin, side.direction, linear.origin, linear.direction), kSegmentDomain);
    return {r.s, r.t, std::fabs(r.value)};
  }
  }
}

struct FaceHit {
  float t, s, u, value;
};

// The closest pair on the boundary of the domain: the face's sides against
// the linear shape, then the linear shape's end points against the face; the
// first smallest wins.
template <class Face> FaceHit BoundaryCandidates(const Linear& linear, const Face& face) {
  Side sides[4];
  int count = Sides(face, sides);
  FaceHit best = {0.0f, 0.0f, 0.0f, 0.0f};
  bool any = false;
  auto offer = [&](const FaceHit& hit) {
    if (!any || hit.value < best.value) best = hit;
    any = true;
  };
  for (int i = 0; i < count; ++i) {
    Pair r = SideAgainstLinear(sides[i], linear);
    FaceHit hit;
    hit.t = r.t;
    hit.value = r.value;
    MapSide(sides[i].map, r.s, hit.s, hit.u);
    offer(hit);
  }
  if (linear.kind != LinearKind::Line) {
    FaceHit hit;
    hit.t = 0.0f;
    hit.value = PointFace(linear.origin, face, &hit.s, &hit.u);
    offer(hit);
  }
  if (linear.kind == LinearKind::Segment) {
    FaceHit hit;
    hit.t = 1.0f;
    hit.value = PointFace(linear.origin + linear.direction, face, &hit.s, &hit.u);
    offer(hit);
  }
  return best;
}

bool InFace(const KS_RECTANGLE&, float s, float u) { return s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f; }
bool InFace(const KS_TRIANGLE&, float s, float u) { return s >= 0.0f && u >= 0.0f && s + u <= 1.0f; }

bool InLinear(LinearKind kind, float t) {
  if (kind == LinearKind::Line) return true;
  if (kind == LinearKind::Ray) return t >= 0.0f;
  return t >= 0.0f && t <= 1.0f;
}

// Face coordinates of a point of the face's plane; the rectangle's edges are
// perpendicular, the triangle's need not be.
void FaceCoordinates(const KS_RECTANGLE&, V4 w, V4 e0, V4 e1, float& s, float& u) {
  s = Dot3(w, e0) / Dot3(e0, e0);
  u = Dot3(w, e1) / Dot3(e1, e1);
}

void FaceCoordinates(const KS_TRIANGLE&, V4 w, V4 e0, V4 e1, float& s, float& u) {
  float a00 = Dot3(e0, e0), a01 = Dot3(e0, e1), a11 = Dot3(e1, e1);
  float r0 = Dot3(w, e0), r1 = Dot3(w, e1);
  float det = a00 * a11 - a01 * a01;
  s = (a11 * r0 - a01 * r1) / det;
  u = (a00 * r1 - a01 * r0) / det;
}

// The linear shape either passes through the face, at distance 0, or is
// nearest to it at the boundary of the parameter domain (a side of the face
// or an end of the shape), the squared distance being convex. The crossing is
// found from the signed distances of two points of the shape to the face's
// plane, which stays accurate for directions nearly in the plane and for
// shapes of any size.
template <class Face> float LinearFace(const Linear& linear, const Face& face, float* tOut, float* sOut, float* uOut) {
  V4 e0 = Load(face.edge0), e1 = Load(face.edge1), o = Load(face.origin);
  V4 normal = Cross3(e0, e1);
  float start = Dot3(normal, linear.origin - o);
  float denominator = start - Dot3(normal, (linear.origin + linear.direction) - o);
  if (denominator != 0.0f) {
    float t = start / denominator;
    if (InLinear(linear.kind, t) && std::isfinite(t)) {
      float s, u;
      FaceCoordinates(face, (linear.origin + linear.direction * t) - o, e0, e1, s, u);
      if (InFace(face, s, u)) {
        Put(tOut, t);
        Put(sOut, s);
        Put(uOut, u);
        return 0.0f;
      }
    }
  }
  FaceHit best = BoundaryCandidates(linear, face);
  Put(tOut, best.t);
  Put(sOut, best.s);
  Put(uOut, best.u);
  return best.value;
}

Linear MakeLinear(const KS_VECTOR4AL& origin, const KS_VECTOR4AL& direction, LinearKind kind) {
  return {Load(origin), Load(direction), kind};
}

// ---- Faces against faces --------------------------------------------------

int FlatSides(const KS_RECTANGLE& r, Side* out) { return RectangleSidesFlat(r, out); }
int FlatSides(const KS_TRIANGLE& t, Side* out) { return TriangleSides(t, out); }

template <class A, class B>
float FaceFace(const A& a, const B& b, float* s0Out, float* u0Out, float* s1Out, float* u1Out) {
  // The first smallest wins, and no later candidate can be strictly below a
  // distance of 0: crossing shapes are done with at their first crossing.
  float best = 0.0f, s0 = 0.0f, u0 = 0.0f, s1 = 0.0f, u1 = 0.0f;
  bool any = false;
  Side sides[4];
  int count = FlatSides(a, sides);
  for (int i = 0; i < count && !(any && best == 0.0f); ++i) {
    float t, fs, fu;
    float value = LinearFace({sides[i].origin, sides[i].direction, LinearKind::Segment}, b, &t, &fs, &fu);
    if (!any || value < best) {
      best = value;
      MapSide(sides[i].map, t, s0, u0);
      s1 = fs;
      u1 = fu;
      any = true;
    }
  }
  count = best == 0.0f ? 0 : FlatSides(b, sides);
  for (int i = 0; i < count && best != 0.0f; ++i) {
    float t, fs, fu;
    float value = LinearFace({sides[i].origin, sides[i].direction, LinearKind::Segment}, a, &t, &fs, &fu);
    if (value < best) {
      best = value;
      MapSide(sides[i].map, t, s1, u1);
      s0 = fs;
      u0 = fu;
    }
  }
  Put(s0Out, s0);
  Put(u0Out, u0);
  Put(s1Out, s1);
  Put(u1Out, u1);
  return best;
}

// ---- Planes ---------------------------------------------------------------

struct PlaneFrame {
  V4 plane;  // (a, b, c, d)
  V4 normal; // (a, b, c, 0)
  float d;
  explicit PlaneFrame(const KS_PLANE& p) : plane{_mm_load_ps(&p.a)}, normal(ClearW(plane)), d(p.d) {}
  // The plane's value at a point, its w taken as 1.
  float Value(V4 point) const { return Dot4(plane, WithW(point, 1.0f)); }
};

struct PlaneHit {
  float t, distance;
  V4 point;
};

PlaneHit SegmentPlane(V4 origin, V4 direction, const PlaneFrame& plane) {
  V4 end = origin + direction;
  float va = plane.Value(origin), vb = plane.Value(end);
  if ((va < 0.0f && vb < 0.0f) || (va > 0.0f && vb > 0.0f)) {
    if (std::fabs(vb) < std::fabs(va)) return {1.0f, std::fabs(vb), end - plane.normal * vb};
    return {0.0f, std::fabs(va), origin - plane.normal * va};
  }
  float along = Dot3(plane.normal, direction);
  // A segment lying in the plane has no single crossing: report its start.
  if (along == 0.0f) return {0.0f, 0.0f, origin - plane.normal * va};
  float t = (-plane.d - Dot3(plane.normal, origin)) / along;
  return {t, 0.0f, origin + direction * t};
}

void ReportPlane(const PlaneHit& hit, float* t, KS_VECTOR4AL* point) {
  Put(t, hit.t);
  if (point) StoreTo(*point, hit.point);
}

// The first smallest of the sides' segment distances.
float SidesAgainstPlane(const Side* sides, int count, const PlaneFrame& plane, float* s, float* u,
                        KS_VECTOR4AL* point) {
  PlaneHit best{};
  int bestSide = 0;
  for (int i = 0; i < count; ++i) {
    PlaneHit hit = SegmentPlane(sides[i].origin, sides[i].direction, plane);
    if (i == 0 || hit.distance < best.distance) {
      best = hit;
      bestSide = i;
    }
  }
  float fs, fu;
  MapSide(sides[bestSide].map, best.t, fs, fu);
  Put(s, fs);
  Put(u, fu);
  if (point) StoreTo(*point, best.point);
  return best.distance;
}

// The segment against a plane with its parameter and plane point, in plain
// floats; the same operations in the same order as SegmentPlane.
[[gnu::noinline]] float SegmentPlaneWithPoint(const KS_SEGMENT& segment, const KS_PLANE& plane, float* t,
                                              KS_VECTOR4AL* planePoint) {
  const KS_VECTOR4AL &o = segment.origin, &v = segment.direction;
  const float a = plane.a, b = plane.b, c = plane.c, d = plane.d;
  const float ex = o.x + v.x, ey = o.y + v.y, ez = o.z + v.z;
  const float va = (a * o.x + c * o.z) + (b * o.y + d), vb = (a * ex + c * ez) + (b * ey + d);
  // Writes from - n value, n having w = 0.
  auto foot = [&](float x, float y, float z, float w, float value) {
    if (planePoint) *planePoint = {x - a * value, y - b * value, z - c * value, w - 0.0f * value};
  };
  if ((va < 0.0f && vb < 0.0f) || (va > 0.0f && vb > 0.0f)) {
    if (std::fabs(vb) < std::fabs(va)) {
      Put(t, 1.0f);
      foot(ex, ey, ez, o.w + v.w, vb);
      return std::fabs(vb);
    }
    Put(t, 0.0f);
    foot(o.x, o.y, o.z, o.w, va);
    return std::fabs(va);
  }
  float along = (a * v.x + b * v.y) + c * v.z;
  // A segment lying in the plane has no single crossing: report its start.
  if (along == 0.0f) {
    Put(t, 0.0f);
    foot(o.x, o.y, o.z, o.w, va);
    return 0.0f;
  }
  float crossing = (-d - ((a * o.x + b * o.y) + c * o.z)) / along;
  Put(t, crossing);
  if (planePoint)
    *planePoint = {o.x + v.x * crossing, o.y + v.y * crossing, o.z + v.z * crossing, o.w + v.w * crossing};
  return 0.0f;
}

} // namespace

// ---- Members --------------------------------------------------------------

// The point-segment member in plain floats: a single query gains nothing from
// four lanes that each dot product must then gather again. t = e / f clamped
// to [0, 1], e being the direction's projection of point - origin and f its
// squared length, without dividing when e lies outside (0, f).
float KSIDist::GetDistanceSq(const KS_VECTOR4AL& point, const KS_SEGMENT& segment, float* t) {
  const KS_VECTOR4AL &o = segment.origin, &d = segment.direction;
  float gx = point.x - o.x, gy = point.y - o.y, gz = point.z - o.z;
  float e = (d.x * gx + d.y * gy) + d.z * gz;
  float along;
  if (e <= 0.0f) {
    along = 0.0f;
  } else {
    float f = (d.x * d.x + d.y * d.y) + d.z * d.z;
    along = e >= f ? 1.0f : e / f;
  }
  Put(t, along);
  float rx = point.x - (o.x + d.x * along), ry = point.y - (o.y + d.y * along), rz = point.z - (o.z + d.z * along);
  return (rx * rx + ry * ry) + rz * rz;
}

float KSIDist::GetDistanceSq(const KS_VECTOR4AL& point, const KS_RAY& ray, float* t) {
  return PointRay(Load(point), Load(ray.origin), Load(ray.direction), t);
}

float KSIDist::GetDistanceSq(const KS_VECTOR4AL& point, const KS_LINE& line, float* t) {
  return PointLine(Load(point), Load(line.origin), Load(line.direction), t);
}

float KSIDist::GetDistanceSq(const KS_VECTOR4AL& point, const KS_RECTANGLE& rectangle, float* s, float* u) {
  return PointRectangle(Load(point), rectangle, s, u);
}

float KSIDist::GetDistanceSq(const KS_VECTOR4AL& point, const KS_TRIANGLE& triangle, float* s, float* u) {
  return PointTriangle(Load(point), triangle, s, u);
}

float KSIDist::GetDistanceSq(const KS_SEGMENT& a, const KS_SEGMENT& b, float* s, float* t) {
  return Report(SegmentSegment(Quadratic(Load(a.origin), Load(a.direction), Load(b.origin), Load(b.direction))), s, t);
}

float KSIDist::GetDistanceSq(const KS_SEGMENT& segment, const KS_RAY& ray, float* s, float* t) {
  return Report(
      SegmentRay(Quadratic(Load(segment.origin), Load(segment.direction), Load(ray.origin), Load(ray.direction))), s,
      t);
}

float KSIDist::GetDistanceSq(const KS_SEGMENT& segment, const KS_LINE& line, float* s, float* t) {
  Quadratic q(Load(segment.origin), Load(segment.direction), Load(line.origin), Load(line.direction));
  return Report(AgainstLine(q, kSegmentDomain), s, t);
}

float KSIDist::GetDistanceSq(const KS_RAY& a, const KS_RAY& b, float* s, float* t) {
  return Report(RayRay(Quadratic(Load(a.origin), Load(a.direction), Load(b.origin), Load(b.direction))), s, t);
}

float KSIDist::GetDistanceSq(const KS_RAY& ray, const KS_LINE& line, float* s, float* t) {
  Quadratic q(Load(ray.origin), Load(ray.direction), Load(line.origin), Load(line.direction));
  return Report(AgainstLine(q, kRayDomain), s, t);
}

float KSIDist::GetDistanceSq(const KS_LINE& a, const KS_LINE& b, float* s, float* t) {
  return Report(LineLine(Quadratic(Load(a.origin), Load(a.direction), Load(b.origin), Load(b.direction))), s, t);
}

float KSIDist::GetDistanceSq(const KS_SEGMENT& segment, const KS_RECTANGLE& rectangle, float* t, float* s, float* u) {
  return LinearFace(MakeLinear(segment.origin, segment.direction, LinearKind::Segment), rectangle, t, s, u);
}

float KSIDist::GetDistanceSq(const KS_SEGMENT& segment, const KS_TRIANGLE& triangle, float* t, float* s, float* u) {
  return LinearFace(MakeLinear(segment.origin, segment.direction, LinearKind::Segment), triangle, t, s, u);
}

float KSIDist::GetDistanceSq(const KS_RAY& ray, const KS_RECTANGLE& rectangle, float* t, float* s, float* u) {
  return LinearFace(MakeLinear(ray.origin, ray.direction, LinearKind::Ray), rectangle, t, s, u);
}

float KSIDist::GetDistanceSq(const KS_RAY& ray, const KS_TRIANGLE& triangle, float* t, float* s, float* u) {
  return LinearFace(MakeLinear(ray.origin, ray.direction, LinearKind::Ray), triangle, t, s, u);
}

float KSIDist::GetDistanceSq(const KS_LINE& line, const KS_RECTANGLE& rectangle, float* t, float* s, float* u) {
  return LinearFace(MakeLinear(line.origin, line.direction, LinearKind::Line), rectangle, t, s, u);
}

float KSIDist::GetDistanceSq(const KS_LINE& line, const KS_TRIANGLE& triangle, float* t, float* s, float* u) {
  return LinearFace(MakeLinear(line.origin, line.direction, LinearKind::Line), triangle, t, s, u);
}

float KSIDist::GetDistanceSq(const KS_RECTANGLE& a, const KS_RECTANGLE& b, float* s0, float* u0, float* s1, float* u1) {
  return FaceFace(a, b, s0, u0, s1, u1);
}

float KSIDist::GetDistanceSq(const KS_RECTANGLE& rectangle, const KS_TRIANGLE& triangle, float* s0, float* u0,
                             float* s1, float* u1) {
  return FaceFace(rectangle, triangle, s0, u0, s1, u1);
}

float KSIDist::GetDistanceSq(const KS_TRIANGLE& a, const KS_TRIANGLE& b, float* s0, float* u0, float* s1, float* u1) {
  return FaceFace(a, b, s0, u0, s1, u1);
}

// The segment-plane member in plain floats, the operations and their order
// being those of SegmentPlane (the plane's value summed as
// (a x + c z) + (b y + d), as four lanes sum), so the results are the same.
// The distance alone, the usual question, takes a short path without
// branches; the parameter and the plane point take the full one.
float KSIDist::GetDistance(const KS_SEGMENT& segment, const KS_PLANE& plane, float* t, KS_VECTOR4AL* planePoint) {
  if (t || planePoint) return SegmentPlaneWithPoint(segment, plane, t, planePoint);
  const KS_VECTOR4AL &o = segment.origin, &v = segment.direction;
  const float a = plane.a, b = plane.b, c = plane.c, d = plane.d;
  const float va = (a * o.x + c * o.z) + (b * o.y + d);
  const float vb = (a * (o.x + v.x) + c * (o.z + v.z)) + (b * (o.y + v.y) + d);
  // The nearer end's value when both ends lie strictly on one side, else 0.
  float fa = std::fabs(va), fb = std::fabs(vb);
  bool oneSide = ((va < 0.0f) & (vb < 0.0f)) | ((va > 0.0f) & (vb > 0.0f));
  float nearer = fb < fa ? fb : fa;
  return oneSide ? nearer : 0.0f;
}

float KSIDist::GetDistance(const KS_RAY& ray, const KS_PLANE& plane, float* t, KS_VECTOR4AL* planePoint) {
  PlaneFrame frame(plane);
  V4 origin = Load(ray.origin), direction = Load(ray.direction);
  float g = Dot3(frame.normal, direction);
  PlaneHit hit;
  if (std::fabs(g) >= kEpsilon) {
    float v = frame.Value(origin);
    if ((v >= 0.0f && g >= 0.0f) || (v < 0.0f && g < 0.0f)) {
      hit = {0.0f, std::fabs(v), origin - frame.normal * v};
    } else {
      float along = -v / g;
      hit = {along, 0.0f, origin + direction * (along > 0.0f ? along : 0.0f)};
    }
  } else {
    float v = Dot3(frame.normal, origin) + frame.d;
    hit = {0.0f, std::fabs(v), origin - frame.normal * v};
  }
  ReportPlane(hit, t, planePoint);
  return hit.distance;
}

float KSIDist::GetDistance(const KS_LINE& line, const KS_PLANE& plane, float* t, KS_VECTOR4AL* planePoint) {
  PlaneFrame frame(plane);
  V4 origin = Load(line.origin), direction = Load(line.direction);
  float along = Dot3(frame.normal, direction);
  PlaneHit hit;
  if (std::fabs(along) >= kEpsilon) {
    float crossing = (-frame.d - Dot3(frame.normal, origin)) / along;
    hit = {crossing, 0.0f, origin + direction * crossing};
  } else {
    float v = Dot3(frame.normal, origin) + frame.d;
    hit = {0.0f, std::fabs(v), origin - frame.normal * v};
  }
  ReportPlane(hit, t, planePoint);
  return hit.distance;
}

float KSIDist::GetDistance(const KS_RECTANGLE& rectangle, const KS_PLANE& plane, float* s, float* u,
                           KS_VECTOR4AL* planePoint) {
  Side sides[4];
  int count = RectangleSidesFlat(rectangle, sides);
  return SidesAgainstPlane(sides, count, PlaneFrame(plane), s, u, planePoint);
}

float KSIDist::GetDistance(const KS_PLANE& plane, const KS_TRIANGLE& triangle, KS_VECTOR4AL* planePoint, float* s,
                           float* u) {
  Side sides[3];
  int count = TriangleSides(triangle, sides);
  return SidesAgainstPlane(sides, count, PlaneFrame(plane), s, u, planePoint);
}

} // namespace KSMT
