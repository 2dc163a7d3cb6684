// Implements EdgeCompressionSeekTableAccessor: readers of the Edge family's "EgdT" seek table.
#include "engine/compression/edge/EdgeCompressionSeekTableAccessor.h"

namespace KSCM::Edge {

namespace detail {
const KSCM::detail::SeekTableLayout kEdgeSeekTable_1_0_0 = {
    {'E', 'g', 'd', 'T'}, {0, 1, 0, 0}, 32, -1, 20, 24, 28, true};
const KSCM::detail::SeekTableLayout kEdgeSeekTable_1_1_0 = {
    {'E', 'g', 'd', 'T'}, {0, 1, 1, 0}, 36, 20, 24, 28, 32, true};
} // namespace detail

uint32_t ProbeEdgeSeekTableVersion(const uint8_t* table, uint64_t available) {
  return KSCM::detail::ProbeSeekTableVersion(detail::kEdgeSeekTable_1_0_0, table, available);
}

} // namespace KSCM::Edge
