// Implements KSMatrixBuilders: transform builders of the game in two storage forms.
#include "engine/math/KSMatrixBuilders.h"

#include <cmath>
#include <cstring>

#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

constexpr float kPi = FromBits(0x40490FDBu);
constexpr float kTwoPi = FromBits(0x40C90FDBu);
constexpr float kHalfPi = FromBits(0x3FC90FDBu);
constexpr float kInvTwoPi = FromBits(0x3E22F983u);
constexpr float kRoundingMagic = FromBits(0x4B000000u); // 2^23

constexpr float kSin[5] = {FromBits(0xB2CD365Bu), FromBits(0x3638B88Eu), FromBits(0xB9500BF1u), FromBits(0x3C088886u),
                           FromBits(0xBE2AAAABu)};
constexpr float kCos[5] = {FromBits(0xB48BDD11u), FromBits(0x37CFB4C2u), FromBits(0xBAB609AAu), FromBits(0x3D2AAAA3u),
                           FromBits(0xBF000000u)};

// Horner steps, each a multiply followed by an add, ending in + 1.
template <class T> T Polynomial(const float* c, T z) {
  T p = z * c[0] + c[1];
  p = p * z + c[2];
  p = p * z + c[3];
  p = p * z + c[4];
  return p * z + 1.0f;
}

struct SinCos {
  float s, c;
};

SinCos Angle(float angle) {
  SinCos r;
  ComputeSinCos(&r.s, &r.c, angle);
  return r;
}

SinCos AngleVector(float angle) {
  KS_VECTOR4AL s, c;
  ComputeSinCosVector(&s, &c, {angle, angle, angle, angle});
  return {s.x, c.x};
}

KS_MATRIX44 Scale44(float x, float y, float z) {
  KS_MATRIX44 m;
  m.r[0] = {x, 0.0f, 0.0f, 0.0f};
  m.r[1] = {0.0f, y, 0.0f, 0.0f};
  m.r[2] = {0.0f, 0.0f, z, 0.0f};
  m.r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return m;
}

KS_MATRIX44 Euler44(float x, float y, float z) {
  KS_MATRIX44 out;
  MakeRotationMatrix44FromEuler(&out, x, y, z);
  return out;
}

Matrix34 Euler34(float x, float y, float z) {
  Matrix34 out;
  MakeRotationMatrix34FromEuler(&out, x, y, z);
  return out;
}

Matrix34 Scale34(float x, float y, float z) {
  Matrix34 m = {{{x, 0.0f, 0.0f, 0.0f}, {0.0f, y, 0.0f, 0.0f}, {0.0f, 0.0f, z, 0.0f}}};
  return m;
}

Matrix34 Translation34(float x, float y, float z) {
  Matrix34 m = {{{1.0f, 0.0f, 0.0f, x}, {0.0f, 1.0f, 0.0f, y}, {0.0f, 0.0f, 1.0f, z}}};
  return m;
}

// a x b x c, left to right.
KS_MATRIX44* Product44(KS_MATRIX44* out, const KS_MATRIX44& a, const KS_MATRIX44& b, const KS_MATRIX44& c) {
  KS_MATRIX44 ab;
  MatrixMultiply44Out(a, &ab, b);
  return MatrixMultiply44Out(ab, out, c);
}

// left x middle x right in the column-vector sense: right applies first.
Matrix34* Product34(Matrix34* out, const Matrix34& left, const Matrix34& middle, const Matrix34& right) {
  Matrix34 inner;
  Matrix34Product(&inner, right, middle);
  return Matrix34Product(out, inner, left);
}

} // namespace

void ComputeSinCos(float* sinOut, float* cosOut, float angle) {
  float v = angle * kInvTwoPi;
  v = angle >= 0.0f ? v + 0.5f : v - 0.5f;
  float a = angle - TruncateToIntegral(v) * kTwoPi;
  float sign = 1.0f;
  if (a > kHalfPi) {
    a = kPi - a;
    sign = -1.0f;
  } else if (a < -kHalfPi) {
    a = -kPi - a;
    sign = -1.0f;
  }
  float z = a * a;
  *sinOut = Polynomial(kSin, z) * a;
  *cosOut = sign * Polynomial(kCos, z);
}

void ComputeSinCosVector(KS_VECTOR4AL* sinOut, KS_VECTOR4AL* cosOut, const KS_VECTOR4AL& x) {
  V4 vx = Load(x);
  V4 q = vx * kInvTwoPi;
  // Adding and taking away 2^23 rounds to the nearest integer; larger
  // quotients are integral already and are left alone.
  __m128 signBit = _mm_set1_ps(-0.0f);
  __m128 small = _mm_cmple_ps(Abs(q).v, _mm_set1_ps(kRoundingMagic));
  __m128 magic = _mm_and_ps(_mm_or_ps(_mm_and_ps(q.v, signBit), _mm_set1_ps(kRoundingMagic)), small);
  q = (q + V4{magic}) - V4{magic};
  V4 a = vx - q * kTwoPi;
  __m128 folded = _mm_cmpgt_ps(Abs(a).v, _mm_set1_ps(kHalfPi));
  V4 mirror = V4{_mm_or_ps(_mm_and_ps(a.v, signBit), _mm_set1_ps(kPi))} - a;
  V4 y{_mm_or_ps(_mm_and_ps(folded, mirror.v), _mm_andnot_ps(folded, a.v))};
  V4 sign{_mm_or_ps(_mm_and_ps(folded, signBit), _mm_set1_ps(1.0f))};
  V4 z = y * y;
  StoreTo(*sinOut, Polynomial(kSin, z) * y);
  StoreTo(*cosOut, sign * Polynomial(kCos, z));
}

KS_MATRIX44* MakeRotationXMatrix44(KS_MATRIX44* out, float angle) {
  SinCos a = Angle(angle);
  out->r[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  out->r[1] = {0.0f, a.c, a.s, 0.0f};
  out->r[2] = {0.0f, -a.s, a.c, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

KS_MATRIX44* MakeNormalRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& axis, float angle) {
  const SinCos a = Angle(angle);
  const float k = a.c, m = a.s, n = 1.0f - a.c;
  const float x = axis.x, y = axis.y, z = axis.z;
  out->r[0] = {k + n * x * x, n * x * y + m * z, n * x * z - m * y, 0.0f};
  out->r[1] = {n * x * y - m * z, k + n * y * y, n * y * z + m * x, 0.0f};
  out->r[2] = {n * x * z + m * y, n * y * z - m * x, k + n * z * z, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

KS_MATRIX44* MakeAxisRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& axis, float angle) {
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  KS_VECTOR4AL unit = {0.0f, 0.0f, 0.0f, 0.0f};
  if (length > 0.0f) unit = {axis.x / length, axis.y / length, axis.z / length, 0.0f};
  if (std::isinf(length)) unit = {NAN, NAN, NAN, 0.0f};
  return MakeNormalRotationMatrix44(out, unit, angle);
}

KS_MATRIX44* MakeRotationYMatrix44(KS_MATRIX44* out, float angle) {
  SinCos a = Angle(angle);
  out->r[0] = {a.c, 0.0f, -a.s, 0.0f};
  out->r[1] = {0.0f, 1.0f, 0.0f, 0.0f};
  out->r[2] = {a.s, 0.0f, a.c, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

KS_MATRIX44* MakeRotationZMatrix44(KS_MATRIX44* out, float angle) {
  SinCos a = Angle(angle);
  out->r[0] = {a.c, a.s, 0.0f, 0.0f};
  out->r[1] = {-a.s, a.c, 0.0f, 0.0f};
  out->r[2] = {0.0f, 0.0f, 1.0f, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

Matrix34* MakeRotationXMatrix34(Matrix34* out, float angle) {
  SinCos a = AngleVector(angle);
  *out = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, a.c, -a.s, 0.0f}, {0.0f, a.s, a.c, 0.0f}}};
  return out;
}

Matrix34* MakeRotationYMatrix34(Matrix34* out, float angle) {
  SinCos a = AngleVector(angle);
  *out = {{{a.c, 0.0f, a.s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-a.s, 0.0f, a.c, 0.0f}}};
  return out;
}

Matrix34* MakeRotationZMatrix34(Matrix34* out, float angle) {
  SinCos a = AngleVector(angle);
  *out = {{{a.c, -a.s, 0.0f, 0.0f}, {a.s, a.c, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
  return out;
}

KS_MATRIX44* MakeRotationMatrix44FromEuler(KS_MATRIX44* out, float x, float y, float z) {
  KS_MATRIX44 rx, ry, rz;
  MakeRotationXMatrix44(&rx, x);
  MakeRotationYMatrix44(&ry, y);
  MakeRotationZMatrix44(&rz, z);
  return Product44(out, rx, rz, ry);
}

KS_MATRIX44* MakeRotationMatrix44FromEuler(KS_MATRIX44* out, const KS_VECTOR3& angles) {
  return MakeRotationMatrix44FromEuler(out, angles.x, angles.y, angles.z);
}

KS_MATRIX44* MakeRotationMatrix44FromEuler(KS_MATRIX44* out, const KS_VECTOR3AL& angles) {
  return MakeRotationMatrix44FromEuler(out, angles.x, angles.y, angles.z);
}

KS_MATRIX44* MakeRotationTranslationMatrix44(KS_MATRIX44* out, float ax, float ay, float az, float tx, float ty,
                                             float tz) {
  return MatrixMultiply44Out(Euler44(ax, ay, az), out, MakeTranslationMatrix44(tx, ty, tz));
}

KS_MATRIX44* MakeRotationTranslationMatrix44(KS_MATRIX44* out, const KS_VECTOR3& angles,
                                             const KS_VECTOR3& translation) {
  return MakeRotationTranslationMatrix44(out, angles.x, angles.y, angles.z, translation.x, translation.y,
                                         translation.z);
}

KS_MATRIX44* MakeRotationTranslationMatrix44(KS_MATRIX44* out, const KS_VECTOR3& angles,
                                             const KS_VECTOR4AL& translation) {
  return MakeRotationTranslationMatrix44(out, angles.x, angles.y, angles.z, translation.x, translation.y,
                                         translation.z);
}

KS_MATRIX44* MakeScaleRotationMatrix44(KS_MATRIX44* out, float sx, float sy, float sz, float ax, float ay, float az) {
  return MatrixMultiply44Out(Scale44(sx, sy, sz), out, Euler44(ax, ay, az));
}

KS_MATRIX44* MakeScaleRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles) {
  return MakeScaleRotationMatrix44(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z);
}

KS_MATRIX44* MakeScaleRotationMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles) {
  return MakeScaleRotationMatrix44(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z);
}

KS_MATRIX44* MakeSrtMatrix44(KS_MATRIX44* out, float sx, float sy, float sz, float ax, float ay, float az, float tx,
                             float ty, float tz) {
  return Product44(out, Scale44(sx, sy, sz), Euler44(ax, ay, az), MakeTranslationMatrix44(tx, ty, tz));
}

KS_MATRIX44* MakeSrtMatrix44(KS_MATRIX44* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles,
                             const KS_VECTOR3& translation) {
  return MakeSrtMatrix44(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z, translation.x, translation.y,
                         translation.z);
}

KS_MATRIX44* MakeSrtMatrix44(KS_MATRIX44* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles,
                             const KS_VECTOR4AL& translation) {
  return MakeSrtMatrix44(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z, translation.x, translation.y,
                         translation.z);
}

KS_MATRIX44* MakePlacementMatrix44(KS_MATRIX44* out, const PlacementRecord& record) {
  KS_MATRIX44 rx, ry, rz;
  MakeRotationXMatrix44(&rx, record.rotation[0]);
  MakeRotationYMatrix44(&ry, record.rotation[1]);
  MakeRotationZMatrix44(&rz, record.rotation[2]);
  KS_MATRIX44 zx;
  MatrixMultiply44Out(rz, &zx, rx);
  return Product44(out, zx, ry, MakeTranslationMatrix44(record.position[0], record.position[1], record.position[2]));
}

Matrix34* MakeRotationMatrix34FromEuler(Matrix34* out, float x, float y, float z) {
  Matrix34 rx, ry, rz;
  MakeRotationXMatrix34(&rx, x);
  MakeRotationYMatrix34(&ry, y);
  MakeRotationZMatrix34(&rz, z);
  return Product34(out, ry, rz, rx);
}

Matrix34* MakeRotationMatrix34FromEuler(Matrix34* out, const KS_VECTOR3& angles) {
  return MakeRotationMatrix34FromEuler(out, angles.x, angles.y, angles.z);
}

Matrix34* MakeRotationMatrix34FromEuler(Matrix34* out, const KS_VECTOR3AL& angles) {
  return MakeRotationMatrix34FromEuler(out, angles.x, angles.y, angles.z);
}

Matrix34* MakeRotationTranslationMatrix34(Matrix34* out, float ax, float ay, float az, float tx, float ty, float tz) {
  return Matrix34Product(out, Euler34(ax, ay, az), Translation34(tx, ty, tz));
}

Matrix34* MakeRotationTranslationMatrix34(Matrix34* out, const KS_VECTOR3& angles, const KS_VECTOR3& translation) {
  return MakeRotationTranslationMatrix34(out, angles.x, angles.y, angles.z, translation.x, translation.y,
                                         translation.z);
}

Matrix34* MakeRotationTranslationMatrix34(Matrix34* out, const KS_VECTOR3& angles, const KS_VECTOR4AL& translation) {
  return MakeRotationTranslationMatrix34(out, angles.x, angles.y, angles.z, translation.x, translation.y,
                                         translation.z);
}

Matrix34* MakeScaleRotationMatrix34(Matrix34* out, float sx, float sy, float sz, float ax, float ay, float az) {
  return Matrix34Product(out, Scale34(sx, sy, sz), Euler34(ax, ay, az));
}

Matrix34* MakeScaleRotationMatrix34(Matrix34* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles) {
  return MakeScaleRotationMatrix34(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z);
}

Matrix34* MakeScaleRotationMatrix34(Matrix34* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles) {
  return MakeScaleRotationMatrix34(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z);
}

Matrix34* MakeSrtMatrix34(Matrix34* out, float sx, float sy, float sz, float ax, float ay, float az, float tx, float ty,
                          float tz) {
  return Product34(out, Translation34(tx, ty, tz), Euler34(ax, ay, az), Scale34(sx, sy, sz));
}

Matrix34* MakeSrtMatrix34(Matrix34* out, const KS_VECTOR3& scale, const KS_VECTOR3& angles,
                          const KS_VECTOR3& translation) {
  return MakeSrtMatrix34(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z, translation.x, translation.y,
                         translation.z);
}

Matrix34* MakeSrtMatrix34(Matrix34* out, const KS_VECTOR4AL& scale, const KS_VECTOR3& angles,
                          const KS_VECTOR4AL& translation) {
  return MakeSrtMatrix34(out, scale.x, scale.y, scale.z, angles.x, angles.y, angles.z, translation.x, translation.y,
                         translation.z);
}

Matrix34* MakePlacementMatrix34(Matrix34* out, const PlacementRecord& record) {
  Matrix34 rx, ry, rz;
  MakeRotationXMatrix34(&rx, record.rotation[0]);
  MakeRotationYMatrix34(&ry, record.rotation[1]);
  MakeRotationZMatrix34(&rz, record.rotation[2]);
  Matrix34 xz;
  Matrix34Product(&xz, rz, rx);
  return Product34(out, Translation34(record.position[0], record.position[1], record.position[2]), ry, xz);
}

Matrix34* MakeTranslationMatrix34(Matrix34* out, float x, float y, float z) {
  *out = Translation34(x, y, z);
  return out;
}

Matrix34* MakeScaleMatrix34(Matrix34* out, const KS_VECTOR4AL& scale) {
  *out = Scale34(scale.x, scale.y, scale.z);
  return out;
}

Matrix34* MakeIdentityMatrix34(Matrix34* out) {
  *out = Translation34(0.0f, 0.0f, 0.0f);
  return out;
}

Matrix34* Matrix34Product(Matrix34* out, const Matrix34& a, const Matrix34& b) {
  V4 rows[3] = {{_mm_load_ps(a.m[0])}, {_mm_load_ps(a.m[1])}, {_mm_load_ps(a.m[2])}};
  V4 result[3];
  for (int i = 0; i < 3; ++i) {
    const float* bi = b.m[i];
    V4 sum = rows[0] * bi[0] + rows[1] * bi[1];
    sum = sum + rows[2] * bi[2];
    result[i] = sum + Set(0.0f, 0.0f, 0.0f, bi[3]);
  }
  for (int i = 0; i < 3; ++i)
    _mm_store_ps(out->m[i], result[i].v);
  return out;
}

Matrix34* MultiplyMatrix34(const Matrix34& a, Matrix34* out, const Matrix34& b) { return Matrix34Product(out, a, b); }

float PlacementRecord::ShapeValue(uint32_t index) const {
  if (shapeDataOffset == 0) return 0.0f;
  float value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(this) + shapeDataOffset + 4 * index, sizeof value);
  return value;
}

KS_VECTOR4AL* GetRegionPosition(KS_VECTOR4AL* out, const PlacementRecord& record) {
  *out = {record.position[0], record.position[1], record.position[2], 0.0f};
  return out;
}

KS_SPHERE* GetRegionSphere(KS_SPHERE* out, const PlacementRecord& record) {
  *out = {record.position[0], record.position[1], record.position[2], record.ShapeValue(0)};
  return out;
}

KS_OBB* GetRegionRectangleObb(KS_OBB* out, const PlacementRecord& record) {
  out->extent = {record.ShapeValue(0) / 2.0f, 0.0f, record.ShapeValue(1) / 2.0f, 0.0f};
  MakePlacementMatrix44(&out->transform, record);
  return out;
}

KS_OBB* GetRegionBoxObb(KS_OBB* out, const PlacementRecord& record) {
  float width = record.ShapeValue(0), depth = record.ShapeValue(1), height = record.ShapeValue(2);
  out->extent = {width / 2.0f, height / 2.0f, depth / 2.0f, 0.0f};
  KS_MATRIX44 placement;
  MakePlacementMatrix44(&placement, record);
  MatrixMultiply44Out(MakeTranslationMatrix44(0.0f, height / 2.0f, 0.0f), &out->transform, placement);
  return out;
}

} // namespace KSMT
