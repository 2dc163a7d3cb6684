// 4x4 matrix product and inverse of the geometry library against plain loops
// over float[4][4], compiled into the same binary.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/math/KSMatrix44.h"

using namespace KSMT;

namespace {

struct Plain {
  float m[4][4];
};

void PlainMultiply(const Plain& a, const Plain& b, Plain& out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k)
        sum += a.m[i][k] * b.m[k][j];
      out.m[i][j] = sum;
    }
}

// Gauss-Jordan elimination with partial pivoting.
bool PlainInverse(const Plain& in, Plain& out) {
  float a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = in.m[i][j];
      a[i][j + 4] = i == j ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0.0f) return false;
    if (pivot != c)
      for (int j = 0; j < 8; ++j)
        std::swap(a[c][j], a[pivot][j]);
    float scale = 1.0f / a[c][c];
    for (int j = 0; j < 8; ++j)
      a[c][j] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      float f = a[r][c];
      for (int j = 0; j < 8; ++j)
        a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out.m[i][j] = a[i][j + 4];
  return true;
}

constexpr size_t kPool = 256;

struct Pool {
  std::vector<KS_MATRIX44> library;
  std::vector<Plain> plain;
  Pool() {
    std::mt19937 engine(9);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (size_t i = 0; i < kPool; ++i) {
      KS_MATRIX44 m;
      for (auto& row : m.r)
        row = {value(engine), value(engine), value(engine), value(engine)};
      for (int d = 0; d < 4; ++d)
        (&m.r[d].x)[d] += 5.0f; // keep every matrix well conditioned
      library.push_back(m);
      Plain p;
      std::memcpy(p.m, &m, sizeof p.m);
      plain.push_back(p);
    }
  }
};

const Pool& Inputs() {
  static const Pool pool;
  return pool;
}

void Multiply_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  KS_MATRIX44 out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixMultiply44Out(p.library[i], &out, p.library[(i + 1) & (kPool - 1)]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPool - 1);
  }
}

void Multiply_PlainLoop(benchmark::State& state) {
  const Pool& p = Inputs();
  Plain out;
  size_t i = 0;
  for (auto _ : state) {
    PlainMultiply(p.plain[i], p.plain[(i + 1) & (kPool - 1)], out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPool - 1);
  }
}

void Inverse_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  KS_MATRIX44 out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixInverse44(&out, nullptr, p.library[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPool - 1);
  }
}

void Inverse_PlainLoop(benchmark::State& state) {
  const Pool& p = Inputs();
  Plain out;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainInverse(p.plain[i], out));
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPool - 1);
  }
}

void RigidInverse_Library(benchmark::State& state) {
  const Pool& p = Inputs();
  KS_MATRIX44 out;
  size_t i = 0;
  for (auto _ : state) {
    MatrixRigidInverse44(&out, p.library[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPool - 1);
  }
}

BENCHMARK(Multiply_Library);
BENCHMARK(Multiply_PlainLoop);
BENCHMARK(Inverse_Library);
BENCHMARK(Inverse_PlainLoop);
BENCHMARK(RigidInverse_Library);

} // namespace
