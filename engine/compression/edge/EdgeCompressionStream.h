#pragma once
// Declares EdgeCompressionStream: writes "EDGE" data.
#include "engine/compression/ps4zlib/AlignedBlockCompressionStream.h"

namespace KSCM::Edge {

// Writes "EDGE" data: blocks of the block size (65536 unless configured),
// each a raw deflate stream (or stored), padded with zeros to the alignment
// (16 unless configured), indexed by a version 1.1.0 "EgdT" table in the
// attribute chunk.
class EdgeCompressionStream : public Ps4Zlib::AlignedBlockCompressionStream {
public:
  // Both arguments are required; a missing one stops the program.
  EdgeCompressionStream(const KSProfileChunk* profile, KSKR::KSAllocator* allocator);
};

} // namespace KSCM::Edge
