// Implements KSCompressorSPI: one back end per compression algorithm.
#include "engine/compression/KSCompressorSPI.h"

#include "engine/compression/KSDefaultCompressor.h"
#include "engine/compression/KSDefaultDecompressor.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM {

bool KSCompressorSPI::IsCreatableProfile(const KSProfileChunk* chunk, const char (&tag)[4]) {
  if (!chunk || !chunk->HasMagic() || !chunk->IsAlgorithm(tag)) return false;
  const int8_t level = static_cast<int8_t>(chunk->level);
  return level >= 1 && level <= 9;
}

KSKR::KSAllocator* KSCompressorSPI::OrRuntimeHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

KSCompressor* KSCompressorSPI::WrapCompressor(KSCompressionStream* stream, KSKR::KSAllocator* allocator) {
  if (!stream) return nullptr;
  allocator = OrRuntimeHeap(allocator);
  KSCompressor* wrapper = KSNewObject<KSDefaultCompressor>(allocator, stream, allocator);
  if (!wrapper) detail::DestroyOwned(stream, allocator);
  return wrapper;
}

KSDecompressor* KSCompressorSPI::WrapDecompressor(KSDecompressionStream* stream, KSKR::KSAllocator* allocator) {
  if (!stream) return nullptr;
  allocator = OrRuntimeHeap(allocator);
  KSDecompressor* wrapper = KSNewObject<KSDefaultDecompressor>(allocator, stream, allocator);
  if (!wrapper) detail::DestroyOwned(stream, allocator);
  return wrapper;
}

} // namespace KSCM
