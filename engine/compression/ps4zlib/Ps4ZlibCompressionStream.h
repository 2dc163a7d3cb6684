#pragma once
// Declares Ps4ZlibCompressionStream: writes "PS4D" data.
#include "engine/compression/ps4zlib/AlignedBlockCompressionStream.h"

namespace KSCM::Ps4Zlib {

// Writes "PS4D" data: blocks of the block size (65536 unless configured),
// each a zlib-wrapped deflate stream with a 4 KiB window (or stored), padded
// with zeros to the alignment (16 unless configured), indexed by a version
// 1.1.0 "ZldT" table of the ps4-zlib family in the attribute chunk.
class Ps4ZlibCompressionStream : public AlignedBlockCompressionStream {
public:
  // Both arguments are required; a missing one stops the program.
  Ps4ZlibCompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
};

} // namespace KSCM::Ps4Zlib
