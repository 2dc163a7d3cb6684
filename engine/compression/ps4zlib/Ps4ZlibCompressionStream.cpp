// Implements Ps4ZlibCompressionStream: writes "PS4D" data.
#include "engine/compression/ps4zlib/Ps4ZlibCompressionStream.h"

namespace KSCM::Ps4Zlib {

namespace {
const AlignedBlockFormat kFormat = {KS_DCX_ALGORITHM_PS4ZLIB, {'Z', 'l', 'd', 'T'}, 12, "Ps4ZlibCompressionStream", 67};
} // namespace

Ps4ZlibCompressionStream::Ps4ZlibCompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator)
    : AlignedBlockCompressionStream(kFormat, profile, allocator) {}

} // namespace KSCM::Ps4Zlib
