// Implements Ps4ZlibSeekableDecompressionStream: reads "PS4D" data at any plain position.
#include "engine/compression/ps4zlib/Ps4ZlibSeekableDecompressionStream.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM::Ps4Zlib {

Ps4ZlibSeekableDecompressionStream::Ps4ZlibSeekableDecompressionStream(const KSProfileChunk* profile,
                                                                       KSKR::KSAllocator* allocator)
    : AlignedBlockSeekableDecompressionStream(KS_DCX_ALGORITHM_PS4ZLIB, 12, kMaxBlockSize, profile ? profile->level : 1,
                                              allocator ? allocator : KSGetRuntimeHeapAllocator()) {}

} // namespace KSCM::Ps4Zlib
