// Implements MemoryDomain: the game's memory.
#include "game/sys/MemoryDomain.h"

#include <atomic>
#include <new>

#include "engine/kernel/allocator/KSBackAllocator.h"
#include "engine/kernel/heap/KSBiHeap.h"
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"
#include "engine/kernel/heap/KSStaticHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/kernel/allocator/SnOrMainAllocator.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSTrace.h"

namespace NS_PYRN {

KSKR::KSAllocator* g_MemoryDomainAllocator[MD_COUNT] = {};
KSKR::KSAllocator* g_MainBackAllocator = nullptr;
KSKR::KSAllocator* g_SoundBackAllocator = nullptr;
KSKR::KSAllocator* g_SnOrMainAllocator = nullptr;

namespace {

using MT = KSKR::KSMultiThreadingPolicy;
using SmallObjects = KSKR::KSSmallObjectHeapWrapper<KSKR::KSRobustHeap, true, 4096, 128, 16>;
template <int32_t N> using RobustHeap = KSKR::KSStaticHeap<N, KSKR::KSBiHeapStrategy<KSKR::KSRobustHeap, MT>>;
template <int32_t N> using SmallObjectHeap = KSKR::KSStaticHeap<N, KSKR::KSDefaultHeapStrategy<SmallObjects, MT>>;
template <int32_t N> using BiHeap = KSKR::KSStaticHeap<N, KSKR::KSBiHeapStrategy<KSKR::KSBiHeap, MT>>;
template <int32_t N> using RegularHeap = KSKR::KSStaticHeap<N, KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, MT>>;

struct Domain {
  const char* name;
  uint64_t designSize;
  int32_t memoryKind;
  void (*setArea)(uint64_t, int32_t);
  KSKR::KSAllocator* (*allocator)();
  uint64_t (*highWaterMark)();
  uint64_t (*areaSize)();
};

template <class Heap> constexpr Domain Static(const char* name, uint64_t size, int32_t kind) {
  return {name, size, kind, &Heap::SetAreaSetting, &Heap::GetAllocator, &Heap::GetHighWaterMark, &Heap::GetAreaSize};
}
constexpr Domain Shared(const char* name) { return {name, 0, 0, nullptr, nullptr, nullptr, nullptr}; }

constexpr Domain kDomains[MD_COUNT] = {
    Static<RobustHeap<0>>("MAIN", 0x19000000, 8),
    Static<SmallObjectHeap<1>>("INGAME", 0x500000, 2),
    Static<SmallObjectHeap<2>>("HGSYS", 0x1800000, 8),
    Static<BiHeap<3>>("HAVOK", 0x4000000, 8),
    Static<RobustHeap<4>>("SN", 0x390000, 2),
    Static<RobustHeap<5>>("BFX", 0x1320000, 2),
    Static<SmallObjectHeap<6>>("MENU", 0x400000, 8),
    Static<SmallObjectHeap<7>>("PYRNNET", 0x800000, 8),
    Shared("SERVER"),
    Shared("NETWORK"),
    Shared("TWSYS"),
    Static<SmallObjectHeap<11>>("LUA", 0x380000, 2),
    Static<RegularHeap<12>>("CORERES", 0x5280000, 2),
    Static<BiHeap<13>>("TEMP", 0xE0000, 2),
    Static<RegularHeap<14>>("DEBUG", 0x200000, 2),
};

constexpr uint64_t kLocalHeapSize = 0x7D00000;
constexpr uint64_t kMappedHeapSize = 0x300000;
constexpr uint64_t kGraphicsConfigSize = 0x5FF000;
constexpr uint64_t kSnWaveHeapSize = 0x2400000;

std::atomic<uint32_t> g_scalePercent{100};
std::atomic<bool> g_initialized{false};

SharedSmallObjectAllocator* g_smallObjects = nullptr;
LocalHeap* g_localHeap = nullptr;
MappedHeap* g_mappedHeap = nullptr;
SnWaveHeap* g_snWaveHeap = nullptr;
KSKR::KSBackAllocator* g_localBack = nullptr;

uint64_t Scaled(uint64_t size) {
  const uint64_t scaled = size / 100 * g_scalePercent.load(std::memory_order_relaxed) +
                          size % 100 * g_scalePercent.load(std::memory_order_relaxed) / 100;
  const uint64_t rounded = (scaled + 4095) & ~uint64_t{4095};
  return rounded ? rounded : 4096;
}

// Owner of the domain's heap: ids 8 to 10 are domain 7's.
const Domain& HeapOf(int32_t domain) {
  return kDomains[domain >= MD_SERVER && domain <= MD_TWSYS ? MD_PYRNNET : domain];
}

KSKR::KSAllocator* SetUpDomain(int32_t domain) {
  const Domain& d = kDomains[domain];
  d.setArea(Scaled(d.designSize), d.memoryKind);
  KSKR::KSAllocator* allocator = d.allocator();
  g_MemoryDomainAllocator[domain] = allocator;
  return allocator;
}

// Constructed once in static storage and never destroyed: exit-time code may
// still free into these.
template <class T, int Slot = 0, class... Args> T* Immortal(Args... args) {
  alignas(T) static unsigned char storage[sizeof(T)];
  return new (storage) T(args...);
}

// Every thread's temporary heap comes from the back end of "TEMP", which
// holds only about a dozen heaps of the default size: each one taken is
// logged with what is left, so a thread that needs little can be given less.
class TemporaryHeapSource final : public KSKR::KSBackAllocator {
public:
  using KSKR::KSBackAllocator::KSBackAllocator;
  void* Allocate(size_t size) override {
    void* block = KSKR::KSBackAllocator::Allocate(size);
    const uint64_t freeBytes = GetTarget()->GetFreeSize();
    const uint64_t total = GetTarget()->GetTotalSize();
    if (!block) {
      KSTracePrint(true,
                   "TEMP cannot hold another thread temporary heap of %I64u bytes: %I64u of %I64u bytes free. Give "
                   "threads that need little a smaller temporary heap.\n",
                   uint64_t{size}, freeBytes, total);
    } else {
      KSTracePrint(false,
                   "TEMP: thread temporary heap of %I64u bytes taken; %I64u of %I64u bytes free, room for %I64u more "
                   "of the default size.\n",
                   uint64_t{size}, freeBytes, total, freeBytes / (KSKR::KS_THREAD_TEMPORARY_DEFAULT_SIZE + 64));
    }
    return block;
  }
};

} // namespace

const char* GetMemoryDomainName(int32_t domain) {
  return domain >= 0 && domain < MD_COUNT ? kDomains[domain].name : nullptr;
}

uint64_t GetMemoryDomainDesignSize(int32_t domain) {
  return domain >= 0 && domain < MD_COUNT ? kDomains[domain].designSize : 0;
}

uint64_t GetMemoryDomainAreaSize(int32_t domain) {
  if (domain < 0 || domain >= MD_COUNT) return 0;
  const Domain& d = HeapOf(domain);
  const uint64_t configured = d.areaSize();
  return configured ? configured : Scaled(d.designSize);
}

uint64_t GetMemoryDomainHighWaterMark(int32_t domain) {
  return domain >= 0 && domain < MD_COUNT ? HeapOf(domain).highWaterMark() : 0;
}

void SetMemoryDomainScalePercent(uint32_t percent) {
  g_scalePercent.store(percent ? percent : 100, std::memory_order_relaxed);
}

uint32_t GetMemoryDomainScalePercent() { return g_scalePercent.load(std::memory_order_relaxed); }

void InitializeMemoryDomains() {
  KSKR::KSScopedLock guard(*KSGetSingletonCreationMutex());
  if (g_initialized.load(std::memory_order_acquire)) return;
  KSKR::KSAllocator* main = SetUpDomain(MD_MAIN);
  g_MainBackAllocator = Immortal<KSKR::KSBackAllocator>(main);
  for (int32_t domain : {MD_INGAME, MD_HGSYS, MD_HAVOK, MD_SN})
    SetUpDomain(domain);
  g_SoundBackAllocator = Immortal<KSKR::KSBackAllocator, 1>(g_MemoryDomainAllocator[MD_SN]);
  g_SnOrMainAllocator = Immortal<SnOrMainAllocator>(g_MemoryDomainAllocator[MD_SN], main);
  for (int32_t domain : {MD_BFX, MD_MENU, MD_PYRNNET, MD_LUA, MD_CORERES, MD_TEMP, MD_DEBUG})
    SetUpDomain(domain);
  for (int32_t domain : {MD_SERVER, MD_NETWORK, MD_TWSYS})
    g_MemoryDomainAllocator[domain] = g_MemoryDomainAllocator[MD_PYRNNET];
  g_smallObjects = Immortal<SharedSmallObjectAllocator>(g_MemoryDomainAllocator[MD_DEBUG], size_t{4096}, size_t{128},
                                                        size_t{8}, size_t{16});
  g_localHeap = Immortal<LocalHeap>();
  g_mappedHeap = Immortal<MappedHeap>();
  g_snWaveHeap = Immortal<SnWaveHeap>();
  g_localBack = Immortal<KSKR::KSBackAllocator, 2>(g_localHeap->GetAllocator());
  g_initialized.store(true, std::memory_order_release);
}

bool AreMemoryDomainsInitialized() { return g_initialized.load(std::memory_order_acquire); }

SharedSmallObjectAllocator* GetSmallObjectAllocator() { return g_smallObjects; }
LocalHeap* GetLocalHeap() { return g_localHeap; }
uint64_t GetLocalHeapSize() { return Scaled(kLocalHeapSize); }
KSKR::KSAllocator* GetLocalBackAllocator() { return g_localBack; }
MappedHeap* GetMappedHeap() { return g_mappedHeap; }
uint64_t GetMappedHeapSize() { return Scaled(kMappedHeapSize); }
uint64_t GetGraphicsConfigSize() { return kGraphicsConfigSize; }
SnWaveHeap* GetSnWaveHeap() { return g_snWaveHeap; }
uint64_t GetSnWaveHeapSize() { return Scaled(kSnWaveHeapSize); }
KSKR::KSAllocator* GetSnWaveHeapAllocator() { return g_snWaveHeap ? g_snWaveHeap->GetAllocator() : nullptr; }

int32_t FormatHeapLabel(char* buffer, uint64_t capacity, const char* name, KSKR::KSAllocator* allocator) {
  if (!allocator) return KSSNPrintf(buffer, capacity, "unknown");
  const uint64_t total = allocator->GetTotalSize();
  const uint64_t freeBytes = allocator->GetFreeSize();
  const float percent = total ? 100.0f * static_cast<float>(freeBytes) / static_cast<float>(total) : 0.0f;
  return KSSNPrintf(buffer, capacity, "%s> FREE:%d/%d[%0.1f%%]  MAX:%d  NUM:%d  ID:%d", name,
                    static_cast<int32_t>(freeBytes / 1024), static_cast<int32_t>(total / 1024),
                    static_cast<double>(percent), static_cast<int32_t>(allocator->GetLargestFreeBlockSize() >> 10),
                    static_cast<int32_t>(allocator->GetAllocatedBlockCount()), allocator->GetHeapId());
}

void ReportMemoryDomains() {
  KSTracePrint(true, "Memory domains (sizes scaled to %u%%):\n", GetMemoryDomainScalePercent());
  for (int32_t domain = 0; domain < MD_COUNT; ++domain) {
    if (domain >= MD_SERVER && domain <= MD_TWSYS) continue;
    char label[256];
    FormatHeapLabel(label, sizeof label, kDomains[domain].name, g_MemoryDomainAllocator[domain]);
    KSTracePrint(true, "%s  PEAK:%I64u KiB  AREA:%I64u KiB\n", label, GetMemoryDomainHighWaterMark(domain) >> 10,
                 GetMemoryDomainAreaSize(domain) >> 10);
  }
}

} // namespace NS_PYRN

// The source of every thread's temporary heap: the back end of "TEMP".
KSKR::KSAllocator* KSGetTemporaryHeapSourceAllocator() {
  static KSKR::KSAllocator* source = [] {
    const NS_PYRN::Domain& temp = NS_PYRN::kDomains[NS_PYRN::MD_TEMP];
    if (temp.areaSize() == 0) temp.setArea(NS_PYRN::Scaled(temp.designSize), temp.memoryKind);
    return NS_PYRN::Immortal<NS_PYRN::TemporaryHeapSource>(temp.allocator());
  }();
  return source;
}
