// Feeds a region entry and a point to the region shape tests: the first 16
// bytes are the point (x, y, z, w floats), the rest the entry, copied into a
// block of exactly its size so that any read past it is caught. Stops the
// process when an answer breaks the rules: "inside" for an unknown shape type,
// for a point with a NaN coordinate, or for a shape whose data lies outside
// the entry.
//
// Input: 16 bytes of point, then the entry's bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/sys/region/RegionShape.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "region shape broken: %s\n", what);
  std::abort();
}

int32_t Word(const std::vector<unsigned char>& entry, size_t offset) {
  int32_t value;
  std::memcpy(&value, entry.data() + offset, 4);
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  KSMT::KS_VECTOR4AL point;
  std::memcpy(&point, data, 16);
  std::vector<unsigned char> entry(data + 16, data + size);
  entry.shrink_to_fit();
  const NS_PYRN::RegionEntrySpan span{entry.empty() ? nullptr : entry.data(), entry.size()};
  const bool inside = NS_PYRN::IsPointInRegionShape(span, point);
  KSMT::KS_VECTOR4AL v;
  KSMT::KS_OBB frame;
  NS_PYRN::GetRegionPosition(&v, span);
  NS_PYRN::GetRegionRotation(&v, span);
  NS_PYRN::GetRegionSphere(&v, span);
  NS_PYRN::GetRegionBoxFrame(&frame, span);
  NS_PYRN::GetRegionRectFrame(&frame, span);
  if (!inside) return 0;
  Check(entry.size() >= 52, "inside for an entry too short for its placement");
  const int32_t type = Word(entry, 12);
  Check(type >= 0 && type <= 5, "inside for an unknown shape type");
  Check(!std::isnan(point.x) && !std::isnan(point.y) && !std::isnan(point.z), "inside for a NaN point");
  if (type != NS_PYRN::REGION_POINT) {
    const int64_t offset = Word(entry, 48);
    Check(offset > 0 && static_cast<uint64_t>(offset) + 4 <= entry.size(), "inside without shape data");
  }
  return 0;
}
