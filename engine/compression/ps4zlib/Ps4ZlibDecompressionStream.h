#pragma once
// Declares Ps4ZlibDecompressionStream: reads "PS4D" data as Ps4ZlibCompressionStream writes it.
#include "engine/compression/ps4zlib/AlignedBlockDecompressionStream.h"
#include "engine/compression/ps4zlib/Ps4ZlibCompressionAttributeAccessor.h"

namespace KSCM::Ps4Zlib {

// Reads "PS4D" data as Ps4ZlibCompressionStream writes it: zlib-wrapped
// blocks read one by one through the "ZldT" table, the padding between them
// read and dropped; the source is never sought. Tables whose block size
// exceeds 65536 are refused.
class Ps4ZlibDecompressionStream : public AlignedBlockDecompressionStream<Ps4ZlibCompressionAttributeAccessor> {
public:
  static constexpr uint32_t kMaxBlockSize = 65536;

  // A null profile means level 1; a null allocator the runtime heap.
  Ps4ZlibDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
};

} // namespace KSCM::Ps4Zlib
