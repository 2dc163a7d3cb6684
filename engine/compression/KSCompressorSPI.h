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
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/allocator/KSNew.h"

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

// The creations of a back end whose streams take (profile chunk, allocator):
// they differ between back ends only in the tag and the stream classes. A
// back end derives from this and adds its attribute parser; its source file
// instantiates the template once, where the stream classes are complete.
template <const char (&Tag)[4], class CompressionStreamT, class DecompressionStreamT, class SeekableStreamT>
class KSStreamCompressorSPI : public KSCompressorSPI {
public:
  KSCompressionStream* CreateCompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSCompressor* CreateCompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSDecompressionStream* CreateDecompressionStream(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;
  KSSeekableDecompressionStream* CreateSeekableDecompressionStream(const KSProfileChunk* chunk,
                                                                   KSKR::KSAllocator* allocator) override;
  KSDecompressor* CreateDecompressor(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) override;

private:
  template <class Stream> static Stream* Create(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) {
    if (!IsCreatableProfile(chunk, Tag)) return nullptr;
    return KSNewObject<Stream>(OrRuntimeHeap(allocator), chunk, OrRuntimeHeap(allocator));
  }
};

// Defined out of the class so that only the back end's own instantiation,
// not every caller, needs the stream classes.
template <const char (&Tag)[4], class C, class D, class S>
KSCompressionStream* KSStreamCompressorSPI<Tag, C, D, S>::CreateCompressionStream(const KSProfileChunk* chunk,
                                                                                  KSKR::KSAllocator* allocator) {
  return Create<C>(chunk, allocator);
}

template <const char (&Tag)[4], class C, class D, class S>
KSCompressor* KSStreamCompressorSPI<Tag, C, D, S>::CreateCompressor(const KSProfileChunk* chunk,
                                                                    KSKR::KSAllocator* allocator) {
  return WrapCompressor(CreateCompressionStream(chunk, allocator), allocator);
}

template <const char (&Tag)[4], class C, class D, class S>
KSDecompressionStream* KSStreamCompressorSPI<Tag, C, D, S>::CreateDecompressionStream(const KSProfileChunk* chunk,
                                                                                      KSKR::KSAllocator* allocator) {
  return Create<D>(chunk, allocator);
}

template <const char (&Tag)[4], class C, class D, class S>
KSSeekableDecompressionStream*
KSStreamCompressorSPI<Tag, C, D, S>::CreateSeekableDecompressionStream(const KSProfileChunk* chunk,
                                                                       KSKR::KSAllocator* allocator) {
  return Create<S>(chunk, allocator);
}

template <const char (&Tag)[4], class C, class D, class S>
KSDecompressor* KSStreamCompressorSPI<Tag, C, D, S>::CreateDecompressor(const KSProfileChunk* chunk,
                                                                        KSKR::KSAllocator* allocator) {
  return WrapDecompressor(CreateDecompressionStream(chunk, allocator), allocator);
}

} // namespace KSCM
