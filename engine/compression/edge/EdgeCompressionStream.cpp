// Implements EdgeCompressionStream: writes "EDGE" data.
#include "engine/compression/edge/EdgeCompressionStream.h"

namespace KSCM::Edge {

namespace {
const Ps4Zlib::AlignedBlockFormat kFormat = {
    KS_DCX_ALGORITHM_EDGE, {'E', 'g', 'd', 'T'}, -MAX_WBITS, "EdgeCompressionStream", 73};
} // namespace

EdgeCompressionStream::EdgeCompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator)
    : AlignedBlockCompressionStream(kFormat, profile, allocator) {}

} // namespace KSCM::Edge
