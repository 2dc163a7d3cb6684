#pragma once
// Scalar math of the game: the library's own sine, cosine and arcsine, and the
// C runtime's single-precision functions under one set of names.
namespace KSMT {

float ScalarSin(float x);
float ScalarCos(float x);
float ScalarASin(float x);
float ScalarACos(float x);
float ScalarTan(float x);
float ScalarATan(float x);
float ScalarATan2(float y, float x);
float ScalarSinh(float x);
float ScalarCosh(float x);
float ScalarTanh(float x);
float ScalarExp(float x);
float ScalarLog(float x);
float ScalarLog10(float x);
float ScalarPow(float base, float power);
float ScalarCeil(float x);
float ScalarFloor(float x);
float ScalarFmod(float a, float b);
// ldexp, frexp and modf run in double precision and narrow the result.
float ScalarLdexp(float x, int power);
float ScalarFrexp(float x, int* exponent);
float ScalarModf(float x, double* whole);
// a times (1 / b): the reciprocal first, then the product.
float ScalarDivide(float a, float b);

// The names other subsystems know the same operations by.
inline float Tanf(float x) { return ScalarTan(x); }
inline float Fmodf(float a, float b) { return ScalarFmod(a, b); }

} // namespace KSMT
