#pragma once
// One back end per compression algorithm: it knows its profile chunk and its
// attribute text and makes the matching streams and one-shot objects. Back
// ends are stateless static objects; what they create belongs to the caller,
// who destroys it and frees it to the heap that owns it (KSDeleteObject).
#include <cstdint>

#include "engine/compression/KSCompressionStream.h"
#include "engine/compression/KSCompressor.h"
#include "engine/compression/KSDecompressionStream.h"
#include "engine/compression/KSDecompressor.h"
#include "engine/compression/KSSeekableDecompressionStream.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM {

class KSCompressorSPI {
public:
  KSCompressorSPI() = default;
  KSCompressorSPI(const KSCompressorSPI&) = delete;
  KSCompressorSPI& operator=(const KSCompressorSPI&) = delete;
  virtual ~KSCompressorSPI() = default;

  // Each creation answers null unless the chunk has the profile magic, this
  // back end's tag and a level of 1..9; a null allocator means the runtime heap.
  virtual KSCompressionStream* CreateCompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) = 0;
  virtual KSCompressor* CreateCompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) = 0;
  virtual KSDecompressionStream* CreateDecompressionStream(const KSProfileChunk* chunk,
                                                           KSKR::KSAllocator* allocator) = 0;
  virtual KSSeekableDecompressionStream* CreateSeekableDecompressionStream(const KSProfileChunk* chunk,
                                                                           KSKR::KSAllocator* allocator) = 0;
  virtual KSDecompressor* CreateDecompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) = 0;
  // True, with the 32-byte chunk written, when the text names this back end's
  // algorithm and is valid; otherwise the chunk is left as it was.
  virtual bool ParseAttribute(const char* text, KSProfileChunk* out) = 0;

protected:
  static bool IsCreatableProfile(const KSProfileChunk* chunk, const char (&tag)[4]);
  static KSKR::KSAllocator* OrRuntimeHeap(KSKR::KSAllocator* allocator);
  // Wraps the stream in the default one-shot object, which then owns it; the
  // stream is destroyed when the wrapper cannot be made.
  static KSCompressor* WrapCompressor(KSCompressionStream* stream, KSKR::KSAllocator* allocator);
  static KSDecompressor* WrapDecompressor(KSDecompressionStream* stream, KSKR::KSAllocator* allocator);
};

} // namespace KSCM
