#pragma once
// The process-wide list of compression back ends, and the factory functions
// that offer a request (a profile chunk or an attribute text) to each back
// end in list order; the first that answers wins. The list is made on first
// use under the singleton-creation mutex, holds the deflate, edge and
// ps4-zlib back ends in that order, and is then read without a lock: register
// further back ends before any thread creates streams.
#include <cstddef>

#include "engine/compression/KSCompressorSPI.h"
#include "engine/runtime/container/KSVector.h"

namespace KSCM {

class KSCompressorRegistry {
public:
  static KSCompressorRegistry* GetInstance();

  // False when the back end is listed already.
  bool Register(KSCompressorSPI* spi);
  // Frees the list; the next GetInstance makes a new one.
  void Destroy();

  size_t GetCount() const { return list_.size(); }
  KSCompressorSPI* GetAt(size_t index) const { return list_[index]; }

  KSCompressorRegistry(const KSCompressorRegistry&) = delete;
  KSCompressorRegistry& operator=(const KSCompressorRegistry&) = delete;

private:
  KSCompressorRegistry();
  ~KSCompressorRegistry() = default;
  friend struct RegistryStorage;

  KSUT::KSVector<KSCompressorSPI*> list_;
  bool destroyed_ = false;
};

bool RegisterCompressorSPI(KSCompressorSPI* spi);

// By profile chunk: the first back end whose creation answers. A null
// allocator means the runtime heap.
KSCompressionStream* CreateCompressionStreamByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator);
KSCompressor* CreateCompressorByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator);
KSDecompressionStream* CreateDecompressionStreamByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator);
KSSeekableDecompressionStream* CreateSeekableDecompressionStreamByProfile(const KSProfileChunk* chunk,
                                                                          KSKR::KSAllocator* allocator);
KSDecompressor* CreateDecompressorByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator);

// By attribute text: the first back end that parses the text creates the
// object, and its answer (null included) is the result.
KSCompressionStream* CreateCompressionStreamByAttribute(const char* text, KSKR::KSAllocator* allocator);
KSCompressor* CreateCompressorByAttribute(const char* text, KSKR::KSAllocator* allocator);
KSDecompressionStream* CreateDecompressionStreamByAttribute(const char* text, KSKR::KSAllocator* allocator);
KSSeekableDecompressionStream* CreateSeekableDecompressionStreamByAttribute(const char* text,
                                                                            KSKR::KSAllocator* allocator);
KSDecompressor* CreateDecompressorByAttribute(const char* text, KSKR::KSAllocator* allocator);

} // namespace KSCM
