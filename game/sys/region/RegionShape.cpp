// This file implements the region shape tests over a bounded copy of the
// entry: its leading words and the shape data it needs.
#include "game/sys/region/RegionShape.h"

#include <cstring>

namespace NS_PYRN {

namespace {

constexpr size_t kShapeTypeOffset = 12;

// The entry's placement words with its shape data right behind them, so the
// math library's region builders read the shape data in place as usual.
struct RegionImage {
  KSMT::PlacementRecord record;
  float shape[3];
};

uint32_t ShapeValueCount(int32_t type) {
  switch (type) {
  case REGION_CIRCLE:
  case REGION_SPHERE:
    return 1;
  case REGION_CYLINDER:
  case REGION_RECTANGLE:
    return 2;
  case REGION_BOX:
    return 3;
  default:
    return 0;
  }
}

// False when the entry cannot hold its placement words. Shape data outside
// the span, or at offset 0, is left out (the image's offset 0 reads zeros).
bool ReadRegion(const RegionEntrySpan& region, RegionImage* image, int32_t* type) {
  *image = RegionImage{};
  if (!region.entry || region.size < sizeof(KSMT::PlacementRecord)) return false;
  const auto* bytes = static_cast<const unsigned char*>(region.entry);
  std::memcpy(&image->record, bytes, sizeof(KSMT::PlacementRecord));
  std::memcpy(type, bytes + kShapeTypeOffset, sizeof *type);
  const uint32_t count = ShapeValueCount(*type);
  const int64_t offset = image->record.shapeDataOffset;
  image->record.shapeDataOffset = 0;
  if (count == 0 || offset <= 0 || static_cast<uint64_t>(offset) + 4ull * count > region.size) return true;
  std::memcpy(image->shape, bytes + offset, 4 * count);
  image->record.shapeDataOffset = static_cast<int32_t>(offsetof(RegionImage, shape));
  return true;
}

bool HasShapeData(const RegionImage& image) { return image.record.shapeDataOffset != 0; }

bool InsideFrame(const KSMT::KS_OBB& frame, const KSMT::KS_VECTOR4AL& p) {
  const float d[3] = {p.x - frame.transform.r[3].x, p.y - frame.transform.r[3].y, p.z - frame.transform.r[3].z};
  const float half[3] = {frame.extent.x, frame.extent.y, frame.extent.z};
  for (int axis = 0; axis < 3; ++axis) {
    const KSMT::KS_VECTOR4AL& row = frame.transform.r[axis];
    const float local = d[0] * row.x + d[1] * row.y + d[2] * row.z;
    if (!(local <= half[axis] && local >= -half[axis])) return false;
  }
  return true;
}

} // namespace

bool IsPointInRegionShape(const RegionEntrySpan& region, const KSMT::KS_VECTOR4AL& p) {
  RegionImage image;
  int32_t type;
  if (!ReadRegion(region, &image, &type)) return false;
  const KSMT::PlacementRecord& r = image.record;
  const float dx = p.x - r.position[0];
  const float dy = p.y - r.position[1];
  const float dz = p.z - r.position[2];
  const float radius = image.shape[0];
  if (type == REGION_POINT) return p.x == r.position[0] && p.y == r.position[1] && p.z == r.position[2] && p.w == 0.0f;
  if (!HasShapeData(image)) return false;
  KSMT::KS_OBB frame;
  switch (type) {
  case REGION_CIRCLE:
    return radius * radius > dx * dx + dz * dz;
  case REGION_SPHERE:
    return radius * radius > dx * dx + dy * dy + dz * dz;
  case REGION_CYLINDER:
    if (!(dy >= 0.0f && dy <= image.shape[1])) return false;
    return radius * radius > dx * dx + dz * dz;
  case REGION_RECTANGLE:
    return InsideFrame(*KSMT::GetRegionRectangleObb(&frame, r), p);
  case REGION_BOX:
    return InsideFrame(*KSMT::GetRegionBoxObb(&frame, r), p);
  default:
    return false;
  }
}

KSMT::KS_VECTOR4AL* GetRegionPosition(KSMT::KS_VECTOR4AL* out, const RegionEntrySpan& region) {
  RegionImage image;
  int32_t type;
  ReadRegion(region, &image, &type);
  *out = {image.record.position[0], image.record.position[1], image.record.position[2], 1.0f};
  return out;
}

KSMT::KS_VECTOR4AL* GetRegionRotation(KSMT::KS_VECTOR4AL* out, const RegionEntrySpan& region) {
  RegionImage image;
  int32_t type;
  ReadRegion(region, &image, &type);
  *out = {image.record.rotation[0], image.record.rotation[1], image.record.rotation[2], 1.0f};
  return out;
}

KSMT::KS_VECTOR4AL* GetRegionSphere(KSMT::KS_VECTOR4AL* out, const RegionEntrySpan& region) {
  RegionImage image;
  int32_t type;
  ReadRegion(region, &image, &type);
  *out = {image.record.position[0], image.record.position[1], image.record.position[2], image.shape[0]};
  return out;
}

KSMT::KS_OBB* GetRegionBoxFrame(KSMT::KS_OBB* out, const RegionEntrySpan& region) {
  RegionImage image;
  int32_t type;
  ReadRegion(region, &image, &type);
  return KSMT::GetRegionBoxObb(out, image.record);
}

KSMT::KS_OBB* GetRegionRectFrame(KSMT::KS_OBB* out, const RegionEntrySpan& region) {
  RegionImage image;
  int32_t type;
  ReadRegion(region, &image, &type);
  return KSMT::GetRegionRectangleObb(out, image.record);
}

} // namespace NS_PYRN
