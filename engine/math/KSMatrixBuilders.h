#pragma once
// Transform builders of the game in two storage forms: the row-vector 4x4
// KS_MATRIX44 (translation in row 3) and the column-vector affine Matrix34
// (translation in column 3, implicit fourth row (0, 0, 0, 1)). The two forms
// of one transform are transposes of each other in their 3x3 part. Every
// builder writes caller storage and returns it; angles are in radians.
#include "engine/math/KSMatrix44.h"
#include "engine/math/KSPlacementRecord.h"
#include "engine/math/KSShapes.h"

namespace KSMT {

// Row i is (m_i0, m_i1, m_i2, t_i); p maps to (row0 . (p, 1), row1 . (p, 1),
// row2 . (p, 1)).
struct alignas(16) Matrix34 {
  float m[3][4];
};
static_assert(sizeof(Matrix34) == 48);

// Scalar sine and cosine of the graphics code (reduction by the nearest
// multiple of 2 pi, folding into [-pi/2, pi/2], degree-11 and -10 series).
void ComputeSinCos(float* sinOut, float* cosOut, float angle);
// The same series lane by lane, reduced by rounding to the nearest multiple.
void ComputeSinCosVector(KS_VECTOR4AL* sinOut, KS_VECTOR4AL* cosOut, const KS_VECTOR4AL& x);

KS_MATRIX44* MakeRotationXMatrix44(KS_MATRIX44* out, float angle);
KS_MATRIX44* MakeRotationYMatrix44(KS_MATRIX44* out, float angle);
KS_MATRIX44* MakeRotationZMatrix44(KS_MATRIX44* out, float angle);
// Rotation by angle about the axis (x, y, z), normalised first: a zero axis
// becomes the zero vector (the 3x3 part is then cos(angle) times the
// identity), an axis of infinite length NaNs.
KS_MATRIX44* MakeAxisRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& axis, float angle);
// The same about an axis taken as it is (of unit length).
KS_MATRIX44* MakeNormalRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& axis, float angle);
Matrix34* MakeRotationXMatrix34(Matrix34* out, float angle);
Matrix34* MakeRotationYMatrix34(Matrix34* out, float angle);
Matrix34* MakeRotationZMatrix34(Matrix34* out, float angle);

// Euler rotations act about X, then Z, then Y: RX x RZ x RY in the 4x4 form.
KS_MATRIX44* MakeRotationMatrix44FromEuler(KS_MATRIX44* out, const KS_VECTOR3& angles);
KS_MATRIX44* MakeRotationMatrix44FromEuler(KS_MATRIX44* out, const KS_VECTOR3AL& angles);
KS_MATRIX44* MakeRotationMatrix44FromEuler(KS_MATRIX44* out, float x, float y, float z);
KS_MATRIX44* MakeRotationTranslationMatrix44(KS_MATRIX44* out, const KS_VECTOR3& angles, const KS_VECTOR3& translation);
KS_MATRIX44* MakeRotationTranslationMatrix44(KS_MATRIX44* out, const KS_VECTOR3& angles,
                                             const KS_VECTOR4AL& translation);
KS_MATRIX44* MakeRotationTranslationMatrix44(KS_MATRIX44* out, float ax, float ay, float az, float tx, float ty,
                                             float tz);
KS_MATRIX44* MakeScaleRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles);
KS_MATRIX44* MakeScaleRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles);
KS_MATRIX44* MakeScaleRotationMatrix44(KS_MATRIX44* out, float sx, float sy, float sz, float ax, float ay, float az);
KS_MATRIX44* MakeSrtMatrix44(KS_MATRIX44* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles,
                             const KS_VECTOR3& translation);
KS_MATRIX44* MakeSrtMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles,
                             const KS_VECTOR4AL& translation);
KS_MATRIX44* MakeSrtMatrix44(KS_MATRIX44* out, float sx, float sy, float sz, float ax, float ay, float az, float tx,
                             float ty, float tz);
// Placements act about Z, then X, then Y, then translate: RZ x RX x RY x T.
KS_MATRIX44* MakePlacementMatrix44(KS_MATRIX44* out, const PlacementRecord& record);
// The world matrix of a region of the map layout: a region is placed like
// any other entry.
inline KS_MATRIX44* MakeRegionWorldMatrix(KS_MATRIX44* out, const PlacementRecord& record) {
  return MakePlacementMatrix44(out, record);
}

// The 3x4 forms compose right to left: RY x RZ x RX applies RX first.
Matrix34* MakeRotationMatrix34FromEuler(Matrix34* out, const KS_VECTOR3& angles);
Matrix34* MakeRotationMatrix34FromEuler(Matrix34* out, const KS_VECTOR3AL& angles);
Matrix34* MakeRotationMatrix34FromEuler(Matrix34* out, float x, float y, float z);
Matrix34* MakeRotationTranslationMatrix34(Matrix34* out, const KS_VECTOR3& angles, const KS_VECTOR3& translation);
Matrix34* MakeRotationTranslationMatrix34(Matrix34* out, const KS_VECTOR3& angles, const KS_VECTOR4AL& translation);
Matrix34* MakeRotationTranslationMatrix34(Matrix34* out, float ax, float ay, float az, float tx, float ty, float tz);
Matrix34* MakeScaleRotationMatrix34(Matrix34* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles);
Matrix34* MakeScaleRotationMatrix34(Matrix34* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles);
Matrix34* MakeScaleRotationMatrix34(Matrix34* out, float sx, float sy, float sz, float ax, float ay, float az);
Matrix34* MakeSrtMatrix34(Matrix34* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles,
                          const KS_VECTOR3& translation);
Matrix34* MakeSrtMatrix34(Matrix34* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles,
                          const KS_VECTOR4AL& translation);
Matrix34* MakeSrtMatrix34(Matrix34* out, float sx, float sy, float sz, float ax, float ay, float az, float tx, float ty,
                          float tz);
Matrix34* MakePlacementMatrix34(Matrix34* out, const PlacementRecord& record);
Matrix34* MakeTranslationMatrix34(Matrix34* out, float x, float y, float z);
Matrix34* MakeScaleMatrix34(Matrix34* out, const KS_VECTOR4AL& scale);
Matrix34* MakeIdentityMatrix34(Matrix34* out);

// out = b x a (a applies first). out may be a or b.
Matrix34* Matrix34Product(Matrix34* out, const Matrix34& a, const Matrix34& b);
Matrix34* MultiplyMatrix34(const Matrix34& a, Matrix34* out, const Matrix34& b);

// Shapes of map regions. The position is returned with w = 0.
KS_VECTOR4AL* GetRegionPosition(KS_VECTOR4AL* out, const PlacementRecord& record);
KS_SPHERE* GetRegionSphere(KS_SPHERE* out, const PlacementRecord& record);
KS_OBB* GetRegionRectangleObb(KS_OBB* out, const PlacementRecord& record);
// The box stands on the region's position: its centre is half its height up.
KS_OBB* GetRegionBoxObb(KS_OBB* out, const PlacementRecord& record);

} // namespace KSMT

// Game code names the builders without the library's namespace.
using KSMT::ComputeSinCos;
using KSMT::ComputeSinCosVector;
using KSMT::GetRegionBoxObb;
using KSMT::GetRegionPosition;
using KSMT::GetRegionRectangleObb;
using KSMT::GetRegionSphere;
using KSMT::MakeIdentityMatrix34;
using KSMT::MakePlacementMatrix34;
using KSMT::MakePlacementMatrix44;
using KSMT::MakeRotationMatrix34FromEuler;
using KSMT::MakeRotationMatrix44FromEuler;
using KSMT::MakeRotationTranslationMatrix34;
using KSMT::MakeRotationTranslationMatrix44;
using KSMT::MakeRotationXMatrix34;
using KSMT::MakeRotationXMatrix44;
using KSMT::MakeRotationYMatrix34;
using KSMT::MakeRotationYMatrix44;
using KSMT::MakeRotationZMatrix34;
using KSMT::MakeRotationZMatrix44;
using KSMT::MakeScaleMatrix34;
using KSMT::MakeScaleRotationMatrix34;
using KSMT::MakeScaleRotationMatrix44;
using KSMT::MakeSrtMatrix34;
using KSMT::MakeSrtMatrix44;
using KSMT::MakeTranslationMatrix34;
using KSMT::MakeTranslationMatrix44;
using KSMT::Matrix34;
using KSMT::Matrix34Product;
using KSMT::MatrixMultiply44Out;
using KSMT::MatrixSetIdentity44;
using KSMT::MatrixTranspose44;
using KSMT::MultiplyMatrix34;
