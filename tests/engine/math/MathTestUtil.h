#pragma once
// Helpers shared by the geometry library's tests.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/math/KSVector.h"

namespace mathtest {

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Random loops run fewer rounds under the sanitizers, which slow them tenfold.
#ifdef KS_SANITIZE
constexpr int kRandomRounds = 1000;
#else
constexpr int kRandomRounds = 10000;
#endif

inline KSMT::KS_VECTOR4AL Point(float x, float y, float z) { return {x, y, z, 1.0f}; }
inline KSMT::KS_VECTOR4AL Dir(float x, float y, float z) { return {x, y, z, 0.0f}; }

class Random {
public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
  double UniformD(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
  KSMT::KS_VECTOR4AL RandomPoint(float range) {
    return Point(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
  }
  KSMT::KS_VECTOR4AL RandomDir(float range) {
    return Dir(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
  }

private:
  std::mt19937 engine_;
};

} // namespace mathtest
