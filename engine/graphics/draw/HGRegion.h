#pragma once
// Regions: the bounding volumes that draw entities are culled and ordered
// by. HGRegion is unbounded, HGAabb an axis-aligned box, HGFrustum the six
// planes of a camera's culling volume. Classifying one region against
// another dispatches on both classes: Classify(other) asks other's
// ClassifyIn(this), which picks the typed test of its own shape on this.
//
// Contract: plain 16-byte-aligned objects, copyable into caller memory
// (CopyTo) so a culling pass can transform a copy without allocating.
// Nothing here allocates except Clone, takes a lock or reports errors;
// non-finite shapes give non-finite results, never a crash.
#include <cstddef>
#include <cstdint>

#include "engine/math/KSShapes.h"
#include "engine/math/KSVector.h"

namespace KSKR {
class KSAllocator;
}
namespace KSRF {
class KSRuntimeClass;
}

namespace KSHG {

// The KSMT classification: where a region lies relative to another.
enum HGClassification : int32_t {
  kHGOutside = 0,
  kHGIntersecting = 1,
  kHGInside = 2,
};

class alignas(16) HGRegion {
public:
  HGRegion() = default;
  HGRegion(const HGRegion&) = default;
  HGRegion& operator=(const HGRegion&) = default;
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~HGRegion() = default;
  virtual size_t GetSize() const { return sizeof(HGRegion); }
  // Copy-constructs this region into memory of at least GetSize() bytes,
  // 16-byte aligned; returns the copy.
  virtual HGRegion* CopyTo(void* memory) const;
  // A copy from the allocator (16-byte aligned); null when it is exhausted.
  // The owner destroys it and frees it to the same allocator.
  virtual HGRegion* Clone(KSKR::KSAllocator* allocator) const;
  virtual void Transform(const KSMT::KS_MATRIX44& matrix);
  // Where a region of the named shape lies relative to this one; a shape
  // this class does not test against answers intersecting.
  virtual int32_t TestRss(const HGRegion& region) const;
  virtual int32_t TestLss(const HGRegion& region) const;
  virtual int32_t TestObb(const HGRegion& region) const;
  virtual int32_t TestAabb(const HGRegion& region) const;
  virtual int32_t TestSphere(const HGRegion& region) const;
  virtual int32_t TestFrustum(const HGRegion& region) const;
  virtual int32_t TestRegion(const HGRegion& region) const;
  // Where this region lies relative to other.
  virtual int32_t ClassifyIn(const HGRegion& other) const;
  // Where other lies relative to this region.
  virtual int32_t Classify(const HGRegion& other) const { return other.ClassifyIn(*this); }
  virtual float GetViewDepth(const KSMT::KS_MATRIX44& view) const;

  // The region every draw entity without bounds reports: intersecting every
  // test, depth 0. One process-wide object, never modified.
  static const HGRegion& GetDefault();

  // The KSMT shape of a region of that shape: the first member of its class,
  // directly after the 16-byte region header. Shape region classes (the box
  // here, swept rectangles, capsules, oriented boxes and spheres of the
  // game's) keep their shape there, so a frustum can test any of them.
  template <class Shape> static const Shape& ShapeOf(const HGRegion& region) {
    return *reinterpret_cast<const Shape*>(reinterpret_cast<const unsigned char*>(&region) + kHeaderSize);
  }
  static constexpr size_t kHeaderSize = 16;
};

class alignas(16) HGAabb : public HGRegion {
public:
  HGAabb() = default;
  // w of both corners is forced to 1.
  HGAabb(const KSMT::KS_VECTOR4AL& minimum, const KSMT::KS_VECTOR4AL& maximum);
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  size_t GetSize() const override { return sizeof(HGAabb); }
  HGRegion* CopyTo(void* memory) const override;
  HGRegion* Clone(KSKR::KSAllocator* allocator) const override;
  // The box bounding the transformed box (row vectors, translation in row 3).
  void Transform(const KSMT::KS_MATRIX44& matrix) override;
  int32_t ClassifyIn(const HGRegion& other) const override;
  // View-space z of the box centre.
  float GetViewDepth(const KSMT::KS_MATRIX44& view) const override;

  const KSMT::KS_AABB& GetBox() const { return box_; }
  void SetBox(const KSMT::KS_VECTOR4AL& minimum, const KSMT::KS_VECTOR4AL& maximum);

private:
  KSMT::KS_AABB box_ = {{0, 0, 0, 1}, {0, 0, 0, 1}};
};

// Planes left, right, bottom, top, near, far; normals point out of the
// volume, so a point p is outside a plane when n.p + d > 0.
class alignas(16) HGFrustum : public HGRegion {
public:
  enum Plane : int32_t { kLeft = 0, kRight, kBottom, kTop, kNear, kFar, kPlaneCount };

  HGFrustum() = default;
  explicit HGFrustum(const KSMT::KS_FRUSTUM& planes) : frustum_(planes) {}
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  size_t GetSize() const override { return sizeof(HGFrustum); }
  HGRegion* CopyTo(void* memory) const override;
  HGRegion* Clone(KSKR::KSAllocator* allocator) const override;
  // Each plane, as a row vector, times the inverse of the transposed matrix.
  void Transform(const KSMT::KS_MATRIX44& matrix) override;
  // The KSMT frustum tests on the shape of the argument's region.
  int32_t TestRss(const HGRegion& region) const override;
  int32_t TestLss(const HGRegion& region) const override;
  int32_t TestObb(const HGRegion& region) const override;
  int32_t TestAabb(const HGRegion& region) const override;
  int32_t TestSphere(const HGRegion& region) const override;
  int32_t TestFrustum(const HGRegion& region) const override;
  int32_t TestRegion(const HGRegion& region) const override;
  int32_t ClassifyIn(const HGRegion& other) const override;

  const KSMT::KS_FRUSTUM& GetPlanes() const { return frustum_; }
  KSMT::KS_FRUSTUM& GetPlanes() { return frustum_; }
  // The six planes of a projection matrix (see the camera), normalised.
  void SetFromProjection(const KSMT::KS_MATRIX44& projection);
  // The planes of the left-handed projections the camera builds: a
  // perspective (vertical field of view in radians), an off-centre
  // orthographic box and a centred one of the given width and height.
  void SetFromPerspective(float fieldOfView, float aspect, float nearZ, float farZ);
  void SetFromOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ);
  void SetFromOrtho(float width, float height, float nearZ, float farZ);
  // Divides each plane by the length of its normal. A zero normal gives
  // (0, 0, 0, 0), a plane that holds every point, and an infinite one all
  // infinite: neither divides, so neither becomes NaN.
  void Normalize();

private:
  KSMT::KS_FRUSTUM frustum_ = {};
};

static_assert(sizeof(HGRegion) == HGRegion::kHeaderSize, "shapes follow a 16-byte region header");

// The largest region class: a local buffer of this size holds any copy.
constexpr size_t kHGMaxRegionSize = sizeof(HGFrustum);

// The plane (a, b, c, d) as a row vector times the inverse of the
// transposed matrix: the plane that holds the transformed points.
KSMT::KS_PLANE TransformPlane(const KSMT::KS_PLANE& plane, const KSMT::KS_MATRIX44& matrix);

// A frustum against a caller's shape: outside, intersecting or inside.
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_RSS& shape);
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_LSS& shape);
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_OBB& shape);
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_AABB& shape);
int32_t TestFrustum(const HGFrustum& frustum, const KSMT::KS_SPHERE& shape);

} // namespace KSHG
