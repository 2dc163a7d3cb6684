#pragma once
// Declares Ps4ZlibSeekableDecompressionStream: reads "PS4D" data at any plain position.
#include "engine/compression/ps4zlib/AlignedBlockSeekableDecompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionAttributeAccessor.h"

namespace KSCM::Ps4Zlib {

// Reads "PS4D" data at any plain position: the zlib-wrapped blocks of
// Ps4ZlibCompressionStream, each reached by a seek of the source through the
// "ZldT" table. Tables whose block size exceeds 65536 are refused.
class Ps4ZlibSeekableDecompressionStream
    : public AlignedBlockSeekableDecompressionStream<Ps4ZlibCompressionAttributeAccessor> {
public:
  static constexpr uint32_t kMaxBlockSize = 65536;

  // A null profile means level 1; a null allocator the runtime heap.
  Ps4ZlibSeekableDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
};

} // namespace KSCM::Ps4Zlib
