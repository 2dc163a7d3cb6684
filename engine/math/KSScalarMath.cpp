// Implements KSScalarMath: scalar math of the game.
#include "engine/math/KSScalarMath.h"

#include <cmath>

#include "engine/math/KSIVecUtil.h"

namespace KSMT {

float ScalarSin(float x) { return KSIVecUtil::Sinf(x); }
float ScalarCos(float x) { return KSIVecUtil::Cosf(x); }
float ScalarASin(float x) { return KSIVecUtil::ASinf(x); }
float ScalarACos(float x) { return KSIVecUtil::ACosf(x); }
float ScalarTan(float x) { return ::tanf(x); }
float ScalarATan(float x) { return ::atanf(x); }
float ScalarATan2(float y, float x) { return ::atan2f(y, x); }
float ScalarSinh(float x) { return ::sinhf(x); }
float ScalarCosh(float x) { return ::coshf(x); }
float ScalarTanh(float x) { return ::tanhf(x); }
float ScalarExp(float x) { return ::expf(x); }
float ScalarLog(float x) { return ::logf(x); }
float ScalarLog10(float x) { return ::log10f(x); }
float ScalarPow(float base, float power) { return ::powf(base, power); }
float ScalarCeil(float x) { return ::ceilf(x); }
float ScalarFloor(float x) { return ::floorf(x); }
float ScalarFmod(float a, float b) { return ::fmodf(a, b); }
float ScalarLdexp(float x, int power) { return static_cast<float>(std::ldexp(static_cast<double>(x), power)); }
float ScalarFrexp(float x, int* exponent) { return static_cast<float>(std::frexp(static_cast<double>(x), exponent)); }
float ScalarModf(float x, double* whole) { return static_cast<float>(std::modf(static_cast<double>(x), whole)); }
float ScalarDivide(float a, float b) {
  float reciprocal = 1.0f / b;
  return a * reciprocal;
}

} // namespace KSMT
