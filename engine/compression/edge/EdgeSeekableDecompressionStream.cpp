// Implements EdgeSeekableDecompressionStream: reads "EDGE" data at any plain position.
#include "engine/compression/edge/EdgeSeekableDecompressionStream.h"

#include "engine/runtime/KSPanic.h"

namespace KSCM::Edge {

namespace {
uint8_t CheckedLevel(const KSProfileChunk* profile, KSKR::KSAllocator* allocator) {
  if (!profile || !allocator) KS_PANIC("EdgeSeekableDecompressionStream", 72, "Invalid Parameter");
  return profile->level;
}
} // namespace

EdgeSeekableDecompressionStream::EdgeSeekableDecompressionStream(const KSProfileChunk* profile,
                                                                 KSKR::KSAllocator* allocator)
    : AlignedBlockSeekableDecompressionStream(KS_DCX_ALGORITHM_EDGE, -MAX_WBITS, UINT32_MAX,
                                              CheckedLevel(profile, allocator), allocator) {}

} // namespace KSCM::Edge
