// Implements EdgeCompressionAttributeAccessor: the shared accessor instantiated for the "EgdT" seek table.
#include "engine/compression/edge/EdgeCompressionAttributeAccessor.h"

// Every member is instantiated here, so that one no stream calls yet still
// has to compile.
template class KSCM::detail::SeekTableAttributeAccessor<KSCM::Edge::detail::kEdgeSeekTable_1_0_0,
                                                        KSCM::Edge::detail::kEdgeSeekTable_1_1_0,
                                                        KSCM::Edge::detail::kEdgeAttributePanicSource>;
