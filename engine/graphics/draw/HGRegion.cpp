// This file implements the region classes: copying and cloning, transforms,
// the double dispatch of classification and the frustum's box test.
#include "engine/graphics/draw/HGRegion.h"

#include <cmath>
#include <new>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/math/KSIIntersection.h"
#include "engine/math/KSMatrix44.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

KS_RUNTIME_CLASS(KSHG::HGRegion, "HGRegion");
KS_RUNTIME_CLASS(KSHG::HGAabb, "HGAabb");
KS_RUNTIME_CLASS_BASE(KSHG::HGAabb, KSHG::HGRegion);
KS_RUNTIME_CLASS(KSHG::HGFrustum, "HGFrustum");
KS_RUNTIME_CLASS_BASE(KSHG::HGFrustum, KSHG::HGRegion);

namespace KSHG {

namespace {

template <class R> HGRegion* CloneOf(const R& region, KSKR::KSAllocator* allocator) {
  void* block = KSAllocateFrom(sizeof(R), alignof(R), allocator);
  return block ? new (block) R(region) : nullptr;
}

KSMT::KS_VECTOR4AL Point(float x, float y, float z) { return {x, y, z, 1.0f}; }

// Planes transform by the inverse of the transposed point matrix.
KSMT::KS_MATRIX44 PlaneMatrixOf(const KSMT::KS_MATRIX44& matrix) {
  KSMT::KS_MATRIX44 transposed, inverse;
  float determinant = 0.0f;
  KSMT::MatrixTranspose44(&transposed, matrix);
  KSMT::MatrixInverse44(&inverse, &determinant, transposed);
  return inverse;
}

KSMT::KS_PLANE PlaneTimes(const KSMT::KS_PLANE& plane, const KSMT::KS_MATRIX44& planeMatrix) {
  const KSMT::KS_VECTOR4AL out = KSMT::VectorTransform44({plane.a, plane.b, plane.c, plane.d}, planeMatrix);
  return {out.x, out.y, out.z, out.w};
}

} // namespace

KSRF::KSRuntimeClass* HGRegion::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<HGRegion>::GetInstance(); }
HGRegion* HGRegion::CopyTo(void* memory) const { return new (memory) HGRegion(*this); }
HGRegion* HGRegion::Clone(KSKR::KSAllocator* allocator) const { return CloneOf(*this, allocator); }
void HGRegion::Transform(const KSMT::KS_MATRIX44&) {}
int32_t HGRegion::TestRss(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::TestLss(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::TestObb(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::TestAabb(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::TestSphere(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::TestFrustum(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::TestRegion(const HGRegion&) const { return kHGIntersecting; }
int32_t HGRegion::ClassifyIn(const HGRegion& other) const { return other.TestRegion(*this); }
float HGRegion::GetViewDepth(const KSMT::KS_MATRIX44&) const { return 0.0f; }

const HGRegion& HGRegion::GetDefault() {
  static const HGRegion region;
  return region;
}

HGAabb::HGAabb(const KSMT::KS_VECTOR4AL& minimum, const KSMT::KS_VECTOR4AL& maximum) { SetBox(minimum, maximum); }

void HGAabb::SetBox(const KSMT::KS_VECTOR4AL& minimum, const KSMT::KS_VECTOR4AL& maximum) {
  box_.min = Point(minimum.x, minimum.y, minimum.z);
  box_.max = Point(maximum.x, maximum.y, maximum.z);
}

KSRF::KSRuntimeClass* HGAabb::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<HGAabb>::GetInstance(); }
HGRegion* HGAabb::CopyTo(void* memory) const { return new (memory) HGAabb(box_.min, box_.max); }
HGRegion* HGAabb::Clone(KSKR::KSAllocator* allocator) const { return CloneOf(*this, allocator); }
int32_t HGAabb::ClassifyIn(const HGRegion& other) const { return other.TestAabb(*this); }

void HGAabb::Transform(const KSMT::KS_MATRIX44& m) {
  const KSMT::KS_VECTOR4AL& lo = box_.min;
  const KSMT::KS_VECTOR4AL& hi = box_.max;
  float p[3], extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  const float corner[3] = {lo.x, lo.y, lo.z};
  for (int c = 0; c < 3; ++c) {
    const float* column = &m.r[0].x + c;
    p[c] = corner[0] * column[0] + corner[1] * column[4] + corner[2] * column[8] + column[12];
  }
  float newMin[3] = {p[0], p[1], p[2]}, newMax[3] = {p[0], p[1], p[2]};
  for (int k = 0; k < 3; ++k) {
    const float* row = &m.r[k].x;
    for (int c = 0; c < 3; ++c) {
      const float v = extent[k] * row[c];
      if (v < 0.0f) {
        newMin[c] += v;
      } else {
        newMax[c] += v;
      }
    }
  }
  box_.min = Point(newMin[0], newMin[1], newMin[2]);
  box_.max = Point(newMax[0], newMax[1], newMax[2]);
}

float HGAabb::GetViewDepth(const KSMT::KS_MATRIX44& view) const {
  const KSMT::KS_VECTOR4AL centre = {(box_.min.x + box_.max.x) * 0.5f, (box_.min.y + box_.max.y) * 0.5f,
                                     (box_.min.z + box_.max.z) * 0.5f, 1.0f};
  return centre.x * view.r[0].z + centre.y * view.r[1].z + centre.z * view.r[2].z + view.r[3].z;
}

KSRF::KSRuntimeClass* HGFrustum::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<HGFrustum>::GetInstance(); }
HGRegion* HGFrustum::CopyTo(void* memory) const { return new (memory) HGFrustum(frustum_); }
HGRegion* HGFrustum::Clone(KSKR::KSAllocator* allocator) const { return CloneOf(*this, allocator); }
int32_t HGFrustum::TestFrustum(const HGRegion&) const { return kHGIntersecting; }
int32_t HGFrustum::TestRegion(const HGRegion&) const { return kHGIntersecting; }
int32_t HGFrustum::ClassifyIn(const HGRegion& other) const { return other.TestFrustum(*this); }

int32_t HGFrustum::TestRss(const HGRegion& region) const {
  return KSMT::KSIIntersection::Test(frustum_, ShapeOf<KSMT::KS_RSS>(region));
}
int32_t HGFrustum::TestLss(const HGRegion& region) const {
  return KSMT::KSIIntersection::Test(frustum_, ShapeOf<KSMT::KS_LSS>(region));
}
int32_t HGFrustum::TestObb(const HGRegion& region) const {
  return KSMT::KSIIntersection::Test(frustum_, ShapeOf<KSMT::KS_OBB>(region));
}
int32_t HGFrustum::TestAabb(const HGRegion& region) const {
  return KSMT::KSIIntersection::Test(frustum_, ShapeOf<KSMT::KS_AABB>(region));
}
int32_t HGFrustum::TestSphere(const HGRegion& region) const {
  return KSMT::KSIIntersection::Test(frustum_, ShapeOf<KSMT::KS_SPHERE>(region));
}

void HGFrustum::Transform(const KSMT::KS_MATRIX44& matrix) {
  const KSMT::KS_MATRIX44 planeMatrix = PlaneMatrixOf(matrix);
  for (KSMT::KS_PLANE& plane : frustum_.planes)
    plane = PlaneTimes(plane, planeMatrix);
}

void HGFrustum::SetFromProjection(const KSMT::KS_MATRIX44& p) {
  auto column = [&](int c) {
    return KSMT::KS_VECTOR4AL{(&p.r[0].x)[c], (&p.r[1].x)[c], (&p.r[2].x)[c], (&p.r[3].x)[c]};
  };
  const KSMT::KS_VECTOR4AL c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  auto negatedSum = [](const KSMT::KS_VECTOR4AL& a, const KSMT::KS_VECTOR4AL& b, float sign) {
    return KSMT::KS_PLANE{-(a.x + sign * b.x), -(a.y + sign * b.y), -(a.z + sign * b.z), -(a.w + sign * b.w)};
  };
  frustum_.planes[kLeft] = negatedSum(c0, c3, 1.0f);
  frustum_.planes[kRight] = negatedSum(c3, c0, -1.0f);
  frustum_.planes[kBottom] = negatedSum(c1, c3, 1.0f);
  frustum_.planes[kTop] = negatedSum(c3, c1, -1.0f);
  frustum_.planes[kNear] = KSMT::KS_PLANE{-c2.x, -c2.y, -c2.z, -c2.w};
  frustum_.planes[kFar] = negatedSum(c3, c2, -1.0f);
  Normalize();
}

void HGFrustum::Normalize() {
  for (KSMT::KS_PLANE& plane : frustum_.planes) {
    const float lengthSq = plane.a * plane.a + plane.b * plane.b + plane.c * plane.c;
    if (lengthSq == 0.0f) {
      plane = {0.0f, 0.0f, 0.0f, 0.0f};
    } else if (std::isinf(lengthSq)) {
      const float inf = INFINITY;
      plane = {inf, inf, inf, inf};
    } else {
      const float length = std::sqrt(lengthSq);
      plane = {plane.a / length, plane.b / length, plane.c / length, plane.d / length};
    }
  }
}

void HGFrustum::SetFromPerspective(float fieldOfView, float aspect, float nearZ, float farZ) {
  SetFromProjection(HGPerspectiveMatrix(fieldOfView, aspect, nearZ, farZ));
}

void HGFrustum::SetFromOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ) {
  SetFromProjection(HGOrthographicMatrix(left, right, bottom, top, nearZ, farZ));
}

void HGFrustum::SetFromOrtho(float width, float height, float nearZ, float farZ) {
  SetFromOffCenter(-0.5f * width, 0.5f * width, -0.5f * height, 0.5f * height, nearZ, farZ);
}

KSMT::KS_PLANE TransformPlane(const KSMT::KS_PLANE& plane, const KSMT::KS_MATRIX44& matrix) {
  return PlaneTimes(plane, PlaneMatrixOf(matrix));
}

int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_RSS& shape) {
  return KSMT::KSIIntersection::Test(frustum.GetPlanes(), shape);
}
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_LSS& shape) {
  return KSMT::KSIIntersection::Test(frustum.GetPlanes(), shape);
}
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_OBB& shape) {
  return KSMT::KSIIntersection::Test(frustum.GetPlanes(), shape);
}
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_AABB& shape) {
  return KSMT::KSIIntersection::Test(frustum.GetPlanes(), shape);
}
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_SPHERE& shape) {
  return KSMT::KSIIntersection::Test(frustum.GetPlanes(), shape);
}

} // namespace KSHG
