// Implements KSGaussPointsFit: fits a Gaussian to a point set.
#include "engine/math/KSGaussPointsFit.h"

#include <cmath>
#include <cstdint>

namespace KSMT {

namespace {

// Symmetric eigen solver for 2x2 and 3x3 matrices held row by row: QL with
// implicit shifts on the tridiagonal form (diag, sub). On return diag holds
// the eigenvalues in ascending order and the columns of m the unit
// eigenvectors.
template <int N> class EigenSolver {
public:
  float m[N][N];
  float diag[N];
  float sub[N];

  // False when some eigenvalue did not settle within 32 sweeps; the values
  // reached are kept.
  bool SolveTridiagonal() {
    bool settled = true;
    for (int l = 0; l < N; ++l) {
      int sweep = 0;
      for (; sweep < 32; ++sweep) {
        int mIndex = l;
        for (; mIndex < N - 1; ++mIndex) {
          float sum = std::fabs(diag[mIndex]) + std::fabs(diag[mIndex + 1]);
          if (std::fabs(sub[mIndex]) + sum == sum) break;
        }
        if (mIndex == l) break;
        Sweep(l, mIndex);
      }
      if (sweep == 32) settled = false;
    }
    Sort(0, N - 1);
    return settled;
  }

private:
  static float Hypot(float x, float y) {
    float ax = std::fabs(x), ay = std::fabs(y);
    if (ax > ay) {
      float ratio = ay / ax;
      return ax * std::sqrt(ratio * ratio + 1.0f);
    }
    if (ay == 0.0f) return 0.0f;
    float ratio = ax / ay;
    return ay * std::sqrt(ratio * ratio + 1.0f);
  }

  void Sweep(int l, int last) {
    float g = (diag[l + 1] - diag[l]) / (2.0f * sub[l]);
    float r = Hypot(g, 1.0f);
    g = (diag[last] - diag[l]) + sub[l] / (g < 0.0f ? g - r : g + r);
    float s = 1.0f, c = 1.0f, p = 0.0f;
    for (int i = last - 1; i >= l; --i) {
      float f = s * sub[i];
      float b = c * sub[i];
      r = Hypot(f, g);
      sub[i + 1] = r;
      if (r == 0.0f) {
        diag[i + 1] -= p;
        sub[last] = 0.0f;
        break;
      }
      s = f * (1.0f / r);
      c = g * (1.0f / r);
      g = diag[i + 1] - p;
      r = (diag[i] - g) * s + 2.0f * c * b;
      p = s * r;
      diag[i + 1] = g + p;
      g = c * r - b;
      for (int k = 0; k < N; ++k) {
        float t = m[k][i + 1];
        m[k][i + 1] = s * m[k][i] + c * t;
        m[k][i] = c * m[k][i] - s * t;
      }
    }
    diag[l] -= p;
    sub[l] = g;
    sub[last] = 0.0f;
  }

  void Exchange(int a, int b) {
    float value = diag[a];
    diag[a] = diag[b];
    diag[b] = value;
    for (int k = 0; k < N; ++k) {
      float t = m[k][a];
      m[k][a] = m[k][b];
      m[k][b] = t;
    }
  }

  // Quicksort moving each eigenvector column with its eigenvalue. The scans
  // stop at an entry that is not below (or not above) the pivot, so they
  // never leave the range, NaN included.
  void Sort(int lo, int hi) {
    float pivot = diag[(lo + hi) / 2];
    int i = lo, j = hi;
    for (;;) {
      while (diag[i] < pivot)
        ++i;
      while (pivot < diag[j])
        --j;
      if (i < j) {
        Exchange(i, j);
        ++i;
        --j;
      }
      if (!(i < j)) break;
    }
    if (i - 1 > lo) Sort(lo, i - 1);
    if (hi > j + 1) Sort(j + 1, hi);
  }
};

// The closed-form Householder reduction of a symmetric 3x3 matrix to
// tridiagonal form, leaving the reflection in the solver's matrix.
void Tridiagonalize(float m00, float m01, float m02, float m11, float m12, float m22, EigenSolver<3>& solver) {
  solver.diag[0] = m00;
  solver.sub[2] = 0.0f;
  if (m02 != 0.0f) {
    float length = std::sqrt(m01 * m01 + m02 * m02);
    float a = m01 * (1.0f / length);
    float b = m02 * (1.0f / length);
    float q = 2.0f * a * m12 + b * (m22 - m11);
    solver.diag[1] = m11 + b * q;
    solver.diag[2] = m22 - b * q;
    solver.sub[0] = length;
    solver.sub[1] = m12 - a * q;
    float rows[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, a, b}, {0.0f, b, -a}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        solver.m[i][j] = rows[i][j];
  } else {
    solver.diag[1] = m11;
    solver.diag[2] = m22;
    solver.sub[0] = m01;
    solver.sub[1] = m12;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        solver.m[i][j] = i == j ? 1.0f : 0.0f;
  }
}

// The flag byte must be exactly 1; a bool is read as its byte so that other
// values never reach a bool conversion.
bool Counts(const bool* valid, uint32_t i) { return !valid || reinterpret_cast<const unsigned char*>(valid)[i] == 1; }

struct Lanes {
  float v[4];
};

Lanes Read(const KS_VECTOR2& p) { return {{p.x, p.y, 0.0f, 0.0f}}; }
Lanes Read(const KS_VECTOR3& p) { return {{p.x, p.y, p.z, 0.0f}}; }
Lanes Read(const KS_VECTOR3AL& p) { return {{p.x, p.y, p.z, 0.0f}}; }
Lanes Read(const KS_VECTOR4AL& p) { return {{p.x, p.y, p.z, p.w}}; }

template <class T> constexpr int kLanes = 3;
template <> constexpr int kLanes<KS_VECTOR2> = 2;
template <> constexpr int kLanes<KS_VECTOR4AL> = 4;

// The mean over the counted points, or false when none counts. The plain
// form starts its sum from the first point, the flagged form from zero.
template <class T> bool Mean(const T* points, const bool* valid, uint32_t count, Lanes& mean, float& reciprocal) {
  Lanes sum = {{0.0f, 0.0f, 0.0f, 0.0f}};
  uint32_t counted = 0;
  uint32_t first = 0;
  if (!valid) {
    if (count == 0) return false;
    sum = Read(points[0]);
    counted = 1;
    first = 1;
  }
  for (uint32_t i = first; i < count; ++i) {
    if (!Counts(valid, i)) continue;
    Lanes p = Read(points[i]);
    for (int k = 0; k < kLanes<T>; ++k)
      sum.v[k] += p.v[k];
    ++counted;
  }
  if (counted == 0) return false;
  reciprocal = 1.0f / static_cast<float>(counted);
  for (int k = 0; k < 4; ++k)
    mean.v[k] = sum.v[k] * reciprocal;
  return true;
}

void Write(KS_VECTOR3& out, float x, float y, float z, float) { out = {x, y, z}; }
void Write(KS_VECTOR3AL& out, float x, float y, float z, float) {
  out.x = x;
  out.y = y;
  out.z = z;
}
void Write(KS_VECTOR4AL& out, float x, float y, float z, float w) { out = {x, y, z, w}; }

template <class T> void Fit3(const T* points, const bool* valid, uint32_t count, T& centre, T* axes, T& variances) {
  Lanes mean;
  float r;
  if (!Mean(points, valid, count, mean, r)) return;
  float xx = 0.0f, xy = 0.0f, xz = 0.0f, yy = 0.0f, yz = 0.0f, zz = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    if (!Counts(valid, i)) continue;
    Lanes p = Read(points[i]);
    float dx = p.v[0] - mean.v[0], dy = p.v[1] - mean.v[1], dz = p.v[2] - mean.v[2];
    xx += dx * dx;
    xy += dx * dy;
    xz += dx * dz;
    yy += dy * dy;
    yz += dy * dz;
    zz += dz * dz;
  }
  EigenSolver<3> solver;
  Tridiagonalize(xx * r, xy * r, xz * r, yy * r, yz * r, zz * r, solver);
  solver.SolveTridiagonal();
  for (int k = 0; k < 3; ++k)
    Write(axes[k], solver.m[0][k], solver.m[1][k], solver.m[2][k], 0.0f);
  Write(variances, solver.diag[0], solver.diag[1], solver.diag[2], 1.0f);
  Write(centre, mean.v[0], mean.v[1], mean.v[2], mean.v[3]);
}

void Fit2(const KS_VECTOR2* points, const bool* valid, uint32_t count, KS_VECTOR2& centre, KS_VECTOR2* axes,
          KS_VECTOR2& variances) {
  Lanes mean;
  float r;
  if (!Mean(points, valid, count, mean, r)) return;
  float xx = 0.0f, xy = 0.0f, yy = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    if (!Counts(valid, i)) continue;
    float dx = points[i].x - mean.v[0], dy = points[i].y - mean.v[1];
    xx += dx * dx;
    xy += dx * dy;
    yy += dy * dy;
  }
  EigenSolver<2> solver = {{{1.0f, 0.0f}, {0.0f, 1.0f}}, {xx * r, yy * r}, {xy * r, 0.0f}};
  solver.SolveTridiagonal();
  axes[0] = {solver.m[0][0], solver.m[1][0]};
  axes[1] = {solver.m[0][1], solver.m[1][1]};
  variances = {solver.diag[0], solver.diag[1]};
  centre = {mean.v[0], mean.v[1]};
}

} // namespace

void KSGaussPointsFit(const KS_VECTOR2* points, unsigned int count, KS_VECTOR2& centre, KS_VECTOR2* axes,
                      KS_VECTOR2& variances) {
  Fit2(points, nullptr, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR3* points, unsigned int count, KS_VECTOR3& centre, KS_VECTOR3* axes,
                      KS_VECTOR3& variances) {
  Fit3(points, nullptr, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR3AL* points, unsigned int count, KS_VECTOR3AL& centre, KS_VECTOR3AL* axes,
                      KS_VECTOR3AL& variances) {
  Fit3(points, nullptr, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR4AL* points, unsigned int count, KS_VECTOR4AL& centre, KS_VECTOR4AL* axes,
                      KS_VECTOR4AL& variances) {
  Fit3(points, nullptr, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR2* points, const bool* valid, unsigned int count, KS_VECTOR2& centre,
                      KS_VECTOR2* axes, KS_VECTOR2& variances) {
  if (valid) Fit2(points, valid, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR3* points, const bool* valid, unsigned int count, KS_VECTOR3& centre,
                      KS_VECTOR3* axes, KS_VECTOR3& variances) {
  if (valid) Fit3(points, valid, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR3AL* points, const bool* valid, unsigned int count, KS_VECTOR3AL& centre,
                      KS_VECTOR3AL* axes, KS_VECTOR3AL& variances) {
  if (valid) Fit3(points, valid, count, centre, axes, variances);
}

void KSGaussPointsFit(const KS_VECTOR4AL* points, const bool* valid, unsigned int count, KS_VECTOR4AL& centre,
                      KS_VECTOR4AL* axes, KS_VECTOR4AL& variances) {
  if (valid) Fit3(points, valid, count, centre, axes, variances);
}

} // namespace KSMT
