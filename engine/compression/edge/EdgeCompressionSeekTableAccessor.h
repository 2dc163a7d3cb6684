#pragma once
// Readers of the Edge family's "EgdT" seek table, versions 1.0.0
// (32-byte header) and 1.1.0 (36-byte header with the last block's plain
// size). Each block's stored bytes are followed by zero padding up to the
// table's alignment.
#include <cstdint>

#include "engine/compression/KSSeekTableView.h"

namespace KSCM::Edge {

using EdgeCompressionSeekTableAccessorBase = KSCM::detail::SeekTableAccessor;

namespace detail {
extern const KSCM::detail::SeekTableLayout kEdgeSeekTable_1_0_0;
extern const KSCM::detail::SeekTableLayout kEdgeSeekTable_1_1_0;
} // namespace detail

class EdgeCompressionSeekTableAccessor_1_0_0 : public KSCM::detail::SeekTableReader<detail::kEdgeSeekTable_1_0_0> {
public:
  using SeekTableReader::SeekTableReader;
};

class EdgeCompressionSeekTableAccessor_1_1_0 : public KSCM::detail::SeekTableReader<detail::kEdgeSeekTable_1_1_0> {
public:
  using SeekTableReader::SeekTableReader;
};

// The version field of a "EgdT" table, or 0 when the magic does not match
// or the bytes are too few.
uint32_t ProbeEdgeSeekTableVersion(const uint8_t* table, uint64_t available);

} // namespace KSCM::Edge
