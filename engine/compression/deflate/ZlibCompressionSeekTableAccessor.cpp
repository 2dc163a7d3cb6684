// Implements ZlibCompressionSeekTableAccessor: the layouts of the deflate family's "ZldT" seek-table versions.
#include "engine/compression/deflate/ZlibCompressionSeekTableAccessor.h"

namespace KSCM::Zlib {

namespace detail {
const KSCM::detail::SeekTableLayout kZlibSeekTable_1_0_0 = {
    {'Z', 'l', 'd', 'T'}, {0, 1, 0, 0}, 32, -1, 20, 24, -1, false};
const KSCM::detail::SeekTableLayout kZlibSeekTable_1_1_0 = {
    {'Z', 'l', 'd', 'T'}, {0, 1, 1, 0}, 32, -1, 20, 24, -1, true};
} // namespace detail

uint32_t ProbeZlibSeekTableVersion(const uint8_t* table, uint64_t available) {
  return KSCM::detail::ProbeSeekTableVersion(detail::kZlibSeekTable_1_0_0, table, available);
}

} // namespace KSCM::Zlib
