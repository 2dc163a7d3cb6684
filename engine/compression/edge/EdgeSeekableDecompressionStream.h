#pragma once
// Declares EdgeSeekableDecompressionStream: reads "EDGE" data at any plain position.
#include "engine/compression/edge/EdgeCompressionAttributeAccessor.h"
#include "engine/compression/ps4zlib/AlignedBlockSeekableDecompressionStream.h"

namespace KSCM::Edge {

// Reads "EDGE" data at any plain position: each block is reached by a seek
// of the source through the "EgdT" table, so the padding is never read.
class EdgeSeekableDecompressionStream
    : public Ps4Zlib::AlignedBlockSeekableDecompressionStream<EdgeCompressionAttributeAccessor> {
public:
  // Both arguments are required; a missing one stops the program.
  EdgeSeekableDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
};

} // namespace KSCM::Edge
