// Implements KSCompressorRegistry: the process-wide list of compression back ends.
#include "engine/compression/KSCompressorRegistry.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/compression/deflate/ZlibSPI.h"
#include "engine/compression/edge/EdgeSPI.h"
#include "engine/compression/ps4zlib/Ps4ZlibSPI.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSCM {

// Immortal storage: the registry is never destroyed by the runtime, so
// threads may still create streams while the process exits.
struct RegistryStorage {
  alignas(KSCompressorRegistry) unsigned char bytes[sizeof(KSCompressorRegistry)];
  bool constructed = false;
  std::atomic<KSCompressorRegistry*> instance{nullptr};

  KSCompressorRegistry* Make() {
    if (constructed) reinterpret_cast<KSCompressorRegistry*>(bytes)->~KSCompressorRegistry();
    constructed = true;
    return new (bytes) KSCompressorRegistry();
  }
};

namespace {

RegistryStorage& Storage() {
  static RegistryStorage storage;
  return storage;
}

KSCompressorRegistry* Registry() {
  KSCompressorRegistry* registry = Storage().instance.load(std::memory_order_acquire);
  return registry ? registry : KSCompressorRegistry::GetInstance();
}

template <class Result, class Create> Result* FirstByProfile(Create create) {
  KSCompressorRegistry* registry = Registry();
  for (size_t i = 0; i < registry->GetCount(); ++i)
    if (Result* result = create(registry->GetAt(i))) return result;
  return nullptr;
}

template <class Result, class Create> Result* FirstByAttribute(const char* text, Create create) {
  KSCompressorRegistry* registry = Registry();
  for (size_t i = 0; i < registry->GetCount(); ++i) {
    KSProfileChunk chunk = KSProfileChunk::Make(KS_DCX_ALGORITHM_DEFLATE, 0, 0, 0, 1);
    std::fill(std::begin(chunk.algorithm), std::end(chunk.algorithm), '\0');
    if (registry->GetAt(i)->ParseAttribute(text, &chunk)) return create(registry->GetAt(i), &chunk);
  }
  return nullptr;
}

} // namespace

KSCompressorRegistry::KSCompressorRegistry() : list_(KSGetSystemHeapAllocator()) {
  list_.reserve(4);
  Register(Zlib::GetZlibSPI());
  Register(Edge::GetEdgeSPI());
  Register(Ps4Zlib::GetPs4ZlibSPI());
}

KSCompressorRegistry* KSCompressorRegistry::GetInstance() {
  RegistryStorage& storage = Storage();
  KSCompressorRegistry* registry = storage.instance.load(std::memory_order_acquire);
  if (registry) return registry;
  KSKR::KSScopedLock creation(*KSGetSingletonCreationMutex());
  registry = storage.instance.load(std::memory_order_relaxed);
  if (!registry) {
    registry = storage.Make();
    storage.instance.store(registry, std::memory_order_release);
  }
  return registry;
}

bool KSCompressorRegistry::Register(KSCompressorSPI* spi) {
  if (!spi || std::find(list_.begin(), list_.end(), spi) != list_.end()) return false;
  list_.push_back(spi);
  return true;
}

void KSCompressorRegistry::Destroy() {
  if (destroyed_) return;
  KSUT::KSVector<KSCompressorSPI*>(KSGetSystemHeapAllocator()).swap(list_);
  destroyed_ = true;
  Storage().instance.store(nullptr, std::memory_order_release);
}

bool RegisterCompressorSPI(KSCompressorSPI* spi) { return Registry()->Register(spi); }

KSCompressionStream* CreateCompressionStreamByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) {
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  return FirstByProfile<KSCompressionStream>(
      [&](KSCompressorSPI* spi) { return spi->CreateCompressionStream(chunk, allocator); });
}

KSCompressor* CreateCompressorByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) {
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  return FirstByProfile<KSCompressor>([&](KSCompressorSPI* spi) { return spi->CreateCompressor(chunk, allocator); });
}

KSDecompressionStream* CreateDecompressionStreamByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) {
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  return FirstByProfile<KSDecompressionStream>(
      [&](KSCompressorSPI* spi) { return spi->CreateDecompressionStream(chunk, allocator); });
}

KSSeekableDecompressionStream* CreateSeekableDecompressionStreamByProfile(const KSProfileChunk* chunk,
                                                                          KSKR::KSAllocator* allocator) {
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  return FirstByProfile<KSSeekableDecompressionStream>(
      [&](KSCompressorSPI* spi) { return spi->CreateSeekableDecompressionStream(chunk, allocator); });
}

KSDecompressor* CreateDecompressorByProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator) {
  if (!allocator) allocator = KSGetRuntimeHeapAllocator();
  return FirstByProfile<KSDecompressor>(
      [&](KSCompressorSPI* spi) { return spi->CreateDecompressor(chunk, allocator); });
}

KSCompressionStream* CreateCompressionStreamByAttribute(const char* text, KSKR::KSAllocator* allocator) {
  return FirstByAttribute<KSCompressionStream>(text, [&](KSCompressorSPI* spi, const KSProfileChunk* chunk) {
    return spi->CreateCompressionStream(chunk, allocator);
  });
}

KSCompressor* CreateCompressorByAttribute(const char* text, KSKR::KSAllocator* allocator) {
  return FirstByAttribute<KSCompressor>(
      text, [&](KSCompressorSPI* spi, const KSProfileChunk* chunk) { return spi->CreateCompressor(chunk, allocator); });
}

KSDecompressionStream* CreateDecompressionStreamByAttribute(const char* text, KSKR::KSAllocator* allocator) {
  return FirstByAttribute<KSDecompressionStream>(text, [&](KSCompressorSPI* spi, const KSProfileChunk* chunk) {
    return spi->CreateDecompressionStream(chunk, allocator);
  });
}

KSSeekableDecompressionStream* CreateSeekableDecompressionStreamByAttribute(const char* text,
                                                                            KSKR::KSAllocator* allocator) {
  return FirstByAttribute<KSSeekableDecompressionStream>(text, [&](KSCompressorSPI* spi, const KSProfileChunk* chunk) {
    return spi->CreateSeekableDecompressionStream(chunk, allocator);
  });
}

KSDecompressor* CreateDecompressorByAttribute(const char* text, KSKR::KSAllocator* allocator) {
  return FirstByAttribute<KSDecompressor>(text, [&](KSCompressorSPI* spi, const KSProfileChunk* chunk) {
    return spi->CreateDecompressor(chunk, allocator);
  });
}

} // namespace KSCM
