#pragma once
#include <cstdint>

#include "engine/compression/KSCompressorSPI.h"

namespace KSCM::Edge {

// The "EDGE" back end, attribute algorithm "deflate_edge". It reads its
// attribute text and recognises its profile chunks, so that the registry and
// the container reader know the profile; its block streams are not part of
// this build, so every creation answers null, as for a profile no back end
// knows.
class EdgeSPI : public KSCompressorSPI {
public:
  KSCompressionStream* CreateCompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSCompressor* CreateCompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSDecompressionStream* CreateDecompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSSeekableDecompressionStream* CreateSeekableDecompressionStream(const KSProfileChunk* chunk,
                                                                   KSKR::KSAllocator* allocator) override;
  KSDecompressor* CreateDecompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  bool ParseAttribute(const char* text, KSProfileChunk* out) override;
};

EdgeSPI* GetEdgeSPI();

// A "EDGE" profile chunk: block size 65536 when 0 is given, alignment the
// low 16 bits of the value, 16 when those are 0.
void MakeProfileChunk(KSProfileChunk* out, uint8_t level, uint32_t alignment, uint8_t seekTable, uint32_t blockSize);

} // namespace KSCM::Edge
