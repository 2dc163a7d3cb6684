#pragma once
// The leading words of a placed entry of the map layout (a region or point
// entry), read in place by the placement builders: position, rotation and the
// offset of the shape data.
#include <cstddef>
#include <cstdint>

namespace KSMT {

struct PlacementRecord {
  int32_t leading[4];      // name offset, entry kind and shape words of the map entry
  float position[3];       // x, y, z
  float rotation[3];       // radians about x, y, z; applied about Z, then X, then Y
  int32_t blockOffsets[2]; // offsets of other blocks of the entry
  int32_t shapeDataOffset; // from the start of the entry; 0 when it has none

  // Value i of the shape data (sphere: radius; rectangle: width, depth; box:
  // width, depth, height); 0 for an entry without shape data.
  float ShapeValue(uint32_t index) const;
};

static_assert(offsetof(PlacementRecord, position) == 16);
static_assert(offsetof(PlacementRecord, rotation) == 28);
static_assert(offsetof(PlacementRecord, shapeDataOffset) == 48);

} // namespace KSMT

using KSMT::PlacementRecord;
