#pragma once
// Declares EdgeDecompressionStream: reads "EDGE" data block by block through the "EgdT" table.
#include "engine/compression/edge/EdgeCompressionAttributeAccessor.h"
#include "engine/compression/ps4zlib/AlignedBlockDecompressionStream.h"

namespace KSCM::Edge {

// Reads "EDGE" data block by block through the "EgdT" table: raw deflate
// blocks and stored blocks, the padding between them read and dropped. It
// never seeks its source, so it works over any input stream, also one that
// delivers the data piece by piece.
class EdgeDecompressionStream : public Ps4Zlib::AlignedBlockDecompressionStream<EdgeCompressionAttributeAccessor> {
public:
  // A null profile means level 1; a null allocator the runtime heap.
  EdgeDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
};

} // namespace KSCM::Edge
