// Implements EdgeDecompressionStream: reads "EDGE" data block by block through the "EgdT" table.
#include "engine/compression/edge/EdgeDecompressionStream.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM::Edge {

EdgeDecompressionStream::EdgeDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator)
    : AlignedBlockDecompressionStream(KS_DCX_ALGORITHM_EDGE, -MAX_WBITS, UINT32_MAX, profile ? profile->level : 1,
                                      allocator ? allocator : KSGetRuntimeHeapAllocator()) {}

} // namespace KSCM::Edge
