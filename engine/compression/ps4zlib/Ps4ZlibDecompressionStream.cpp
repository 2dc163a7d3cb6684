// Implements Ps4ZlibDecompressionStream: reads "PS4D" data as Ps4ZlibCompressionStream writes it.
#include "engine/compression/ps4zlib/Ps4ZlibDecompressionStream.h"

#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM::Ps4Zlib {

Ps4ZlibDecompressionStream::Ps4ZlibDecompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator)
    : AlignedBlockDecompressionStream(KS_DCX_ALGORITHM_PS4ZLIB, 12, kMaxBlockSize, profile ? profile->level : 1,
                                      allocator ? allocator : KSGetRuntimeHeapAllocator()) {}

} // namespace KSCM::Ps4Zlib
