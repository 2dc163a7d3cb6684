#pragma once
// Point-in-region tests and frames of the regions of a map layout: points,
// circles, spheres, cylinders, rectangles and boxes placed in the world. The
// layout is untrusted data, so an entry is always read with the bytes of the
// layout that follow its start: a field or shape data outside them reads as
// absent (not inside, zero extents), never through the offset. Circle, sphere
// and cylinder exclude their surface; rectangle and box include their bounds.
#include <cstddef>
#include <cstdint>

#include "engine/math/KSMatrixBuilders.h"

namespace NS_PYRN {

enum RegionShapeType : int32_t {
  REGION_POINT = 0,
  REGION_CIRCLE = 1,
  REGION_SPHERE = 2,
  REGION_CYLINDER = 3,
  REGION_RECTANGLE = 4,
  REGION_BOX = 5,
};

// The start of a region entry and the layout's bytes from there to its end.
struct RegionEntrySpan {
  const void* entry = nullptr;
  size_t size = 0;
};

// False for a null or short entry.
bool IsPointInRegionShape(const RegionEntrySpan& region, const KSMT::KS_VECTOR4AL& point);
// (x, y, z, 1); zeros for an entry too short to hold its position.
KSMT::KS_VECTOR4AL* GetRegionPosition(KSMT::KS_VECTOR4AL* out, const RegionEntrySpan& region);
// (rotation x, y, z, 1).
KSMT::KS_VECTOR4AL* GetRegionRotation(KSMT::KS_VECTOR4AL* out, const RegionEntrySpan& region);
// (x, y, z, radius).
KSMT::KS_VECTOR4AL* GetRegionSphere(KSMT::KS_VECTOR4AL* out, const RegionEntrySpan& region);
// Half extents and world frame; a box stands on its position.
KSMT::KS_OBB* GetRegionBoxFrame(KSMT::KS_OBB* out, const RegionEntrySpan& region);
KSMT::KS_OBB* GetRegionRectFrame(KSMT::KS_OBB* out, const RegionEntrySpan& region);

} // namespace NS_PYRN
