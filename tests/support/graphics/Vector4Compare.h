#pragma once
// Comparing four-float registers in tests: exact, within a tolerance, and
// printed for a failure message.
#include <cmath>
#include <string>

#include "engine/math/KSVector.h"

namespace vector4_compare {

inline KSMT::KS_VECTOR4AL V(float x, float y, float z, float w) { return {x, y, z, w}; }
inline bool Same(const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool Near(const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b, float tolerance = 1e-5f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance &&
         std::fabs(a.w - b.w) <= tolerance;
}
inline std::string Text(const KSMT::KS_VECTOR4AL& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ", " +
         std::to_string(v.w) + ")";
}

} // namespace vector4_compare
