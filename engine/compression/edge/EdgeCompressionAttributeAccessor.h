#pragma once
// Declares EdgeCompressionAttributeAccessor: reads the "EgdT" seek table inside a DCX attribute chunk.
#include "engine/compression/KSSeekTableView.h"
#include "engine/compression/edge/EdgeCompressionSeekTableAccessor.h"

namespace KSCM::Edge {

namespace detail {
inline constexpr char kEdgeAttributePanicSource[] = "Source/EdgeCompressionAttributeAccessor";
} // namespace detail

// The attribute chunk's "EgdT" seek table, read through the shared accessor.
class EdgeCompressionAttributeAccessor
    : public KSCM::detail::SeekTableAttributeAccessor<detail::kEdgeSeekTable_1_0_0, detail::kEdgeSeekTable_1_1_0,
                                                      detail::kEdgeAttributePanicSource> {
public:
  using SeekTableAttributeAccessor::SeekTableAttributeAccessor;
};

} // namespace KSCM::Edge
