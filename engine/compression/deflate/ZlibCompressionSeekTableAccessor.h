#pragma once
// Readers of the deflate family's "ZldT" seek table, versions 1.0.0 and
// 1.1.0. Version 1.0.0 has no stored sizes, so it cannot say how many bytes
// of a block remain; the family has no padding between blocks.
#include <cstdint>

#include "engine/compression/KSSeekTableView.h"

namespace KSCM::Zlib {

using ZlibCompressionSeekTableAccessorBase = KSCM::detail::SeekTableAccessor;

namespace detail {
extern const KSCM::detail::SeekTableLayout kZlibSeekTable_1_0_0;
extern const KSCM::detail::SeekTableLayout kZlibSeekTable_1_1_0;
} // namespace detail

class ZlibCompressionSeekTableAccessor_1_0_0 : public KSCM::detail::SeekTableReader<detail::kZlibSeekTable_1_0_0> {
public:
  using SeekTableReader::SeekTableReader;
};

class ZlibCompressionSeekTableAccessor_1_1_0 : public KSCM::detail::SeekTableReader<detail::kZlibSeekTable_1_1_0> {
public:
  using SeekTableReader::SeekTableReader;
};

// The version field of a "ZldT" table, or 0 when the magic does not match
// or the bytes are too few.
uint32_t ProbeZlibSeekTableVersion(const uint8_t* table, uint64_t available);

} // namespace KSCM::Zlib
