// Implements Ps4ZlibCompressionSeekTableAccessor: readers of the Ps4Zlib family's "ZldT" seek table.
#include "engine/compression/ps4zlib/Ps4ZlibCompressionSeekTableAccessor.h"

namespace KSCM::Ps4Zlib {

namespace detail {
const KSCM::detail::SeekTableLayout kPs4ZlibSeekTable_1_0_0 = {
    {'Z', 'l', 'd', 'T'}, {0, 1, 0, 0}, 32, -1, 20, 24, 28, true};
const KSCM::detail::SeekTableLayout kPs4ZlibSeekTable_1_1_0 = {
    {'Z', 'l', 'd', 'T'}, {0, 1, 1, 0}, 36, 20, 24, 28, 32, true};
} // namespace detail

uint32_t ProbePs4ZlibSeekTableVersion(const uint8_t* table, uint64_t available) {
  return KSCM::detail::ProbeSeekTableVersion(detail::kPs4ZlibSeekTable_1_0_0, table, available);
}

} // namespace KSCM::Ps4Zlib
