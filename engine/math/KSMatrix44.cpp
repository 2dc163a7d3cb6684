// Implements KSMatrix44: the 4x4 row-vector matrix helpers.
#include "engine/math/KSMatrix44.h"

#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

// 2x2 blocks held row by row in one register: (m00, m01, m10, m11).
#define KS_SWIZZLE(v, a, b, c, d) _mm_shuffle_ps((v), (v), _MM_SHUFFLE((d), (c), (b), (a)))

inline __m128 Mat2Mul(__m128 a, __m128 b) {
  return _mm_add_ps(_mm_mul_ps(KS_SWIZZLE(a, 0, 0, 2, 2), KS_SWIZZLE(b, 0, 1, 0, 1)),
                    _mm_mul_ps(KS_SWIZZLE(a, 1, 1, 3, 3), KS_SWIZZLE(b, 2, 3, 2, 3)));
}

// adj(a) x b
inline __m128 Mat2AdjMul(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(KS_SWIZZLE(a, 3, 3, 0, 0), b),
                    _mm_mul_ps(KS_SWIZZLE(a, 1, 1, 2, 2), KS_SWIZZLE(b, 2, 3, 0, 1)));
}

// a x adj(b)
inline __m128 Mat2MulAdj(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(a, KS_SWIZZLE(b, 3, 0, 3, 0)),
                    _mm_mul_ps(KS_SWIZZLE(a, 1, 0, 3, 2), KS_SWIZZLE(b, 2, 1, 2, 1)));
}

inline float Det2(__m128 m) {
  V4 v{m};
  return X(v) * W(v) - Y(v) * Z(v);
}

} // namespace

KS_MATRIX44* MatrixSetIdentity44(KS_MATRIX44* out) {
  out->r[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  out->r[1] = {0.0f, 1.0f, 0.0f, 0.0f};
  out->r[2] = {0.0f, 0.0f, 1.0f, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

KS_MATRIX44* MatrixTranspose44(KS_MATRIX44* out, const KS_MATRIX44& m) {
  __m128 r0 = _mm_load_ps(&m.r[0].x), r1 = _mm_load_ps(&m.r[1].x);
  __m128 r2 = _mm_load_ps(&m.r[2].x), r3 = _mm_load_ps(&m.r[3].x);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_store_ps(&out->r[0].x, r0);
  _mm_store_ps(&out->r[1].x, r1);
  _mm_store_ps(&out->r[2].x, r2);
  _mm_store_ps(&out->r[3].x, r3);
  return out;
}

KS_MATRIX44* MatrixMultiply44Out(const KS_MATRIX44& a, KS_MATRIX44* out, const KS_MATRIX44& b) {
  V4 rows[4];
  for (int i = 0; i < 4; ++i)
    rows[i] = Transform(Load(a.r[i]), b);
  for (int i = 0; i < 4; ++i)
    StoreTo(out->r[i], rows[i]);
  return out;
}

KS_MATRIX44* MatrixInverse44(KS_MATRIX44* out, float* determinant, const KS_MATRIX44& m) {
  // Block form [[A, B], [C, D]] with 2x2 blocks: the inverse blocks are the
  // adjugates of |D| A - B adj(D) C, |B| C - D adj(adj(A) B), |C| B -
  // A adj(adj(D) C) and |A| D - C adj(A) B, over the determinant.
  __m128 r0 = _mm_load_ps(&m.r[0].x), r1 = _mm_load_ps(&m.r[1].x);
  __m128 r2 = _mm_load_ps(&m.r[2].x), r3 = _mm_load_ps(&m.r[3].x);
  __m128 a = _mm_movelh_ps(r0, r1), b = _mm_movehl_ps(r1, r0);
  __m128 c = _mm_movelh_ps(r2, r3), d = _mm_movehl_ps(r3, r2);
  float detA = Det2(a), detB = Det2(b), detC = Det2(c), detD = Det2(d);
  __m128 adjAB = Mat2AdjMul(a, b);
  __m128 adjDC = Mat2AdjMul(d, c);
  __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(detD), a), Mat2Mul(b, adjDC));
  __m128 w = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(detA), d), Mat2Mul(c, adjAB));
  __m128 y = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(detB), c), Mat2MulAdj(d, adjAB));
  __m128 z = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(detC), b), Mat2MulAdj(a, adjDC));
  // trace(adj(A) B adj(D) C)
  V4 traceTerms{_mm_mul_ps(adjAB, KS_SWIZZLE(adjDC, 0, 2, 1, 3))};
  float trace = (X(traceTerms) + Y(traceTerms)) + (Z(traceTerms) + W(traceTerms));
  float det = (detA * detD + detB * detC) - trace;
  if (determinant) *determinant = det;
  float reciprocal = 1.0f / det;
  __m128 scale = _mm_setr_ps(reciprocal, -reciprocal, -reciprocal, reciprocal);
  x = _mm_mul_ps(x, scale);
  y = _mm_mul_ps(y, scale);
  z = _mm_mul_ps(z, scale);
  w = _mm_mul_ps(w, scale);
  _mm_store_ps(&out->r[0].x, _mm_shuffle_ps(x, y, _MM_SHUFFLE(1, 3, 1, 3)));
  _mm_store_ps(&out->r[1].x, _mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 2, 0, 2)));
  _mm_store_ps(&out->r[2].x, _mm_shuffle_ps(z, w, _MM_SHUFFLE(1, 3, 1, 3)));
  _mm_store_ps(&out->r[3].x, _mm_shuffle_ps(z, w, _MM_SHUFFLE(0, 2, 0, 2)));
  return out;
}

KS_MATRIX44* MatrixRigidInverse44(KS_MATRIX44* out, const KS_MATRIX44& m) {
  __m128 r0 = _mm_load_ps(&m.r[0].x), r1 = _mm_load_ps(&m.r[1].x);
  __m128 r2 = _mm_load_ps(&m.r[2].x), t = _mm_load_ps(&m.r[3].x);
  __m128 r3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  // The transposed rows carry 0 in w (from the zero row); row 3 is now the
  // old column 3 and is dropped.
  V4 tv{t};
  V4 back = SplatLane<0>(tv) * V4{r0};
  back = back + SplatLane<1>(tv) * V4{r1};
  back = back + SplatLane<2>(tv) * V4{r2};
  _mm_store_ps(&out->r[0].x, r0);
  _mm_store_ps(&out->r[1].x, r1);
  _mm_store_ps(&out->r[2].x, r2);
  StoreTo(out->r[3], WithW(-back, 1.0f));
  return out;
}

KS_MATRIX44 MakeTranslationMatrix44(float x, float y, float z) {
  KS_MATRIX44 m;
  MatrixSetIdentity44(&m);
  m.r[3] = {x, y, z, 1.0f};
  return m;
}

KS_VECTOR4AL VectorTransform44(const KS_VECTOR4AL& v, const KS_MATRIX44& m) { return Store(Transform(Load(v), m)); }

#undef KS_SWIZZLE

} // namespace KSMT
