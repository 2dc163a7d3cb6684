#pragma once
#include "engine/compression/KSCompressorSPI.h"

namespace KSCM::Zlib {

// The "DFLT" back end, attribute algorithm "deflate":
//   algorithm=deflate;level=<0..9>[;<any key>[=...];<block size>]
// A third entry with any key turns the seek table on, with the fourth
// entry's value as the block size (65536 when it gives 0).
class ZlibSPI : public KSCompressorSPI {
public:
  KSCompressionStream* CreateCompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSCompressor* CreateCompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSDecompressionStream* CreateDecompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSSeekableDecompressionStream* CreateSeekableDecompressionStream(const KSProfileChunk* chunk,
                                                                   KSKR::KSAllocator* allocator) override;
  KSDecompressor* CreateDecompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  bool ParseAttribute(const char* text, KSProfileChunk* out) override;
};

// The program's one instance.
ZlibSPI* GetZlibSPI();

} // namespace KSCM::Zlib
