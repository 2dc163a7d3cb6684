#pragma once
// The 4x4 row-vector matrix helpers: identity, transpose, product, inverse,
// rigid inverse and the row-vector transform. Outputs may alias inputs.
#include "engine/math/KSVector.h"

namespace KSMT {

KS_MATRIX44* MatrixSetIdentity44(KS_MATRIX44* out);
KS_MATRIX44* MatrixTranspose44(KS_MATRIX44* out, const KS_MATRIX44& m);
// out = a x b: a applies first.
KS_MATRIX44* MatrixMultiply44Out(const KS_MATRIX44& a, KS_MATRIX44* out, const KS_MATRIX44& b);
// General inverse through the adjugate. The determinant is written when
// requested; a singular matrix gives the IEEE infinities and NaN of 1 / 0.
KS_MATRIX44* MatrixInverse44(KS_MATRIX44* out, float* determinant, const KS_MATRIX44& m);
// Inverse of a rotation followed by a translation: the transposed 3x3 part and
// the back-rotated negative translation; column 3 becomes (0, 0, 0, 1).
KS_MATRIX44* MatrixRigidInverse44(KS_MATRIX44* out, const KS_MATRIX44& m);
// The identity with row 3 = (x, y, z, 1).
KS_MATRIX44 MakeTranslationMatrix44(float x, float y, float z);
// v.x r0 + v.y r1 + v.z r2 + v.w r3.
KS_VECTOR4AL VectorTransform44(const KS_VECTOR4AL& v, const KS_MATRIX44& m);

} // namespace KSMT
