// Gram-Schmidt orthonormalisation and perpendicular bases of KSIVecUtil.
#include <cmath>
#include <limits>

#include "engine/math/KSIVecUtil.h"
#include "engine/math/KSVectorOps.h"

namespace KSMT {

using namespace detail;

namespace {

// Packed rule: zero stays zero, an infinite length gives that infinity in
// every lane, anything else is scaled by the reciprocal square root.
KS_VECTOR3 NormalizePacked(const KS_VECTOR3& v) {
  float length = (v.x * v.x + v.y * v.y) + v.z * v.z;
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  if (std::isinf(length)) return {length, length, length};
  float scale = 1.0f / std::sqrt(length);
  return {v.x * scale, v.y * scale, v.z * scale};
}

float DotPacked(const KS_VECTOR3& a, const KS_VECTOR3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

KS_VECTOR3 SubScaled(const KS_VECTOR3& a, float s, const KS_VECTOR3& b) {
  return {a.x - s * b.x, a.y - s * b.y, a.z - s * b.z};
}

// Lane rule: divide by the length; an infinite squared length gives NaN, a
// zero length gives zero.
V4 NormalizeLanes(V4 v, float lengthSq) {
  if (lengthSq == std::numeric_limits<float>::infinity()) return Splat(FromBits(0x7FC00000u));
  float length = std::sqrt(lengthSq);
  if (length == 0.0f) return Zero();
  return v / Splat(length);
}

V4 Normalize3(V4 v) {
  V4 cleared = ClearW(v);
  return NormalizeLanes(cleared, Dot3(cleared, cleared));
}

V4 Normalize4(V4 v) { return NormalizeLanes(v, Dot4(v, v)); }

// Three aligned vectors in, three orthonormal ones out, each with w = 0.
void GramSchmidt3(V4 in0, V4 in1, V4 in2, V4 out[3]) {
  V4 u0 = Normalize3(in0);
  V4 u1 = Normalize3(in1 - u0 * Dot3(u0, in1));
  V4 u2 = Normalize3(in2 - (u0 * Dot3(u0, in2) + u1 * Dot3(u1, in2)));
  out[0] = u0;
  out[1] = u1;
  out[2] = u2;
}

// The perpendicular of step one: either choice is perpendicular to n, with
// squared length (|n.y| + |n.z|)^2 + 2 n.x^2, zero only for n = 0.
V4 FirstPerpendicular(float x, float y, float z) {
  if ((y < 0.0f) == (z < 0.0f)) return Set(y + z, -x, -x, 0.0f);
  return Set(y - z, -x, x, 0.0f);
}

} // namespace

void KSIVecUtil::Vec3Orthonormalize(KS_VECTOR3 out[3], const KS_VECTOR3 in[3]) {
  KS_VECTOR3 u0 = NormalizePacked(in[0]);
  KS_VECTOR3 u1 = NormalizePacked(SubScaled(in[1], DotPacked(u0, in[1]), u0));
  float d0 = DotPacked(u0, in[2]), d1 = DotPacked(u1, in[2]);
  KS_VECTOR3 projection = {u0.x * d0 + u1.x * d1, u0.y * d0 + u1.y * d1, u0.z * d0 + u1.z * d1};
  KS_VECTOR3 u2 = NormalizePacked({in[2].x - projection.x, in[2].y - projection.y, in[2].z - projection.z});
  out[0] = u0;
  out[1] = u1;
  out[2] = u2;
}

void KSIVecUtil::Vec3ALOrthonormalize(KS_VECTOR3AL* out, const KS_VECTOR3AL* in) {
  V4 u[3];
  GramSchmidt3(Load3(in[0]), Load3(in[1]), Load3(in[2]), u);
  for (int i = 0; i < 3; ++i)
    _mm_store_ps(&out[i].x, u[i].v);
}

void KSIVecUtil::Vec4AsVec3Orthonormalize(KS_VECTOR4AL* out, const KS_VECTOR4AL* in) {
  V4 u[3];
  GramSchmidt3(Load(in[0]), Load(in[1]), Load(in[2]), u);
  for (int i = 0; i < 3; ++i)
    StoreTo(out[i], u[i]);
}

void KSIVecUtil::Vec4Orthonormalize(KS_VECTOR4AL* out, const KS_VECTOR4AL* in) {
  V4 in0 = Load(in[0]), in1 = Load(in[1]), in2 = Load(in[2]), in3 = Load(in[3]);
  V4 u0 = Normalize4(in0);
  V4 u1 = Normalize4(in1 - u0 * Dot4(u0, in1));
  V4 u2 = Normalize4(in2 - (u0 * Dot4(u0, in2) + u1 * Dot4(u1, in2)));
  V4 u3 = Normalize4(in3 - ((u1 * Dot4(in3, u1) + u0 * Dot4(in3, u0)) + u2 * Dot4(in3, u2)));
  StoreTo(out[0], u0);
  StoreTo(out[1], u1);
  StoreTo(out[2], u2);
  StoreTo(out[3], u3);
}

void KSIVecUtil::Vec3OrthonormalBasis(KS_VECTOR3* u, KS_VECTOR3* v, const KS_VECTOR3* n) {
  V4 nv = Load3(*n);
  V4 uv = FirstPerpendicular(n->x, n->y, n->z);
  V4 vv = Cross3(nv, uv);
  *u = {X(uv), Y(uv), Z(uv)};
  *v = {X(vv), Y(vv), Z(vv)};
}

void KSIVecUtil::Vec3ALOrthonormalBasis(KS_VECTOR3AL* u, KS_VECTOR3AL* v, const KS_VECTOR3AL* n) {
  V4 nv = Load3(*n);
  V4 uv = FirstPerpendicular(n->x, n->y, n->z);
  V4 vv = Cross3(nv, uv);
  _mm_store_ps(&u->x, uv.v);
  _mm_store_ps(&v->x, vv.v);
}

void KSIVecUtil::Vec4AsVec3OrthonormalBasis(KS_VECTOR4AL* u, KS_VECTOR4AL* v, const KS_VECTOR4AL* n) {
  V4 nv = ClearW(Load(*n));
  V4 uv = Normalize3(FirstPerpendicular(n->x, n->y, n->z));
  V4 vv = Cross3(nv, uv);
  StoreTo(*u, uv);
  StoreTo(*v, vv);
}

void KSIVecUtil::Vec4OrthonormalBasis(KS_VECTOR4AL* a, KS_VECTOR4AL* b, KS_VECTOR4AL* c, const KS_VECTOR4AL* n) {
  KS_VECTOR4AL v = *n;
  *a = {v.z, v.w, -v.x, -v.y};
  *b = {-v.w, v.z, -v.y, v.x};
  *c = {-v.y, v.x, v.w, -v.z};
}

} // namespace KSMT
