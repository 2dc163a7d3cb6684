#pragma once
// Readers of the Ps4Zlib family's "ZldT" seek table, versions 1.0.0
// (32-byte header) and 1.1.0 (36-byte header with the last block's plain
// size). Each block's stored bytes are followed by zero padding up to the
// table's alignment.
#include <cstdint>

#include "engine/compression/KSSeekTableView.h"

namespace KSCM::Ps4Zlib {

using Ps4ZlibCompressionSeekTableAccessorBase = KSCM::detail::SeekTableAccessor;

namespace detail {
extern const KSCM::detail::SeekTableLayout kPs4ZlibSeekTable_1_0_0;
extern const KSCM::detail::SeekTableLayout kPs4ZlibSeekTable_1_1_0;
} // namespace detail

class Ps4ZlibCompressionSeekTableAccessor_1_0_0
    : public KSCM::detail::SeekTableReader<detail::kPs4ZlibSeekTable_1_0_0> {
public:
  using SeekTableReader::SeekTableReader;
};

class Ps4ZlibCompressionSeekTableAccessor_1_1_0
    : public KSCM::detail::SeekTableReader<detail::kPs4ZlibSeekTable_1_1_0> {
public:
  using SeekTableReader::SeekTableReader;
};

// The version field of a "ZldT" table, or 0 when the magic does not match
// or the bytes are too few.
uint32_t ProbePs4ZlibSeekTableVersion(const uint8_t* table, uint64_t available);

} // namespace KSCM::Ps4Zlib
