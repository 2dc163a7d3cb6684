#pragma once
// The game's memory: fixed heaps, one per area of the game (a memory domain),
// each with an allocator published at start-up; the dynamic heaps "LOCAL",
// "MAPPED" and "SN_WAVE"; the back views, the sound-or-main allocator and the
// shared small-object allocator. Builds on the kernel's static and dynamic
// heaps. Areas come from the runtime heap and stay uncommitted until used.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/heap/KSBiHeapStrategy.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/heap/KSSegregatedBiHeapStrategy.h"
#include "engine/kernel/allocator/KSSmallObjectAllocator.h"

namespace NS_PYRN {

enum MemoryDomain : int32_t {
  MD_MAIN = 0,
  MD_INGAME = 1,
  MD_HGSYS = 2,
  MD_HAVOK = 3,
  MD_SN = 4,
  MD_BFX = 5,
  MD_MENU = 6,
  MD_PYRNNET = 7,
  MD_SERVER = 8,
  MD_NETWORK = 9,
  MD_TWSYS = 10,
  MD_LUA = 11,
  MD_CORERES = 12,
  MD_TEMP = 13,
  MD_DEBUG = 14,
  MD_COUNT = 15,
};

using LocalHeap = KSKR::KSDynamicHeap<KSKR::KSSegregatedBiHeapStrategy<KSKR::KSMultiThreadingPolicy>>;
using MappedHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;
using SnWaveHeap = KSKR::KSDynamicHeap<KSKR::KSBiHeapStrategy<KSKR::KSRobustHeap, KSKR::KSMultiThreadingPolicy>>;
using SharedSmallObjectAllocator = KSKR::KSSmallObjectAllocator<KSKR::KSMultiThreadingPolicy>;

// Published by InitializeMemoryDomains, then only read. Ids 8 to 10 share
// domain 7's heap.
extern KSKR::KSAllocator* g_MemoryDomainAllocator[MD_COUNT];
extern KSKR::KSAllocator* g_MainBackAllocator;
extern KSKR::KSAllocator* g_SoundBackAllocator;
extern KSKR::KSAllocator* g_SnOrMainAllocator;

// The domain's label ("MAIN", ..., "DEBUG"); null outside 0..14.
const char* GetMemoryDomainName(int32_t domain);
// The size the game was designed with, before scaling; 0 for ids without a
// heap of their own.
uint64_t GetMemoryDomainDesignSize(int32_t domain);
// The size its heap is (or will be) created with.
uint64_t GetMemoryDomainAreaSize(int32_t domain);
// The most bytes the domain's heap has had in use at once.
uint64_t GetMemoryDomainHighWaterMark(int32_t domain);

// Object sizes here differ from those the sizes were chosen for: every heap
// size (domains and the dynamic heaps) is multiplied by percent / 100 and
// rounded up to 4 KiB. Takes effect for heaps not yet created; 100 by default.
void SetMemoryDomainScalePercent(uint32_t percent);
uint32_t GetMemoryDomainScalePercent();

// The whole set-up in its fixed order; the game's static initialiser runs it,
// tests call it themselves. Runs once; later calls do nothing.
void InitializeMemoryDomains();
bool AreMemoryDomainsInitialized();

// Whether the static initialiser sets the domains up before main. The game
// leaves it true; a test binary that links this module may say no and call
// InitializeMemoryDomains itself.
bool ShouldInitializeMemoryDomainsAtStartup();

SharedSmallObjectAllocator* GetSmallObjectAllocator();
LocalHeap* GetLocalHeap();
uint64_t GetLocalHeapSize();
KSKR::KSAllocator* GetLocalBackAllocator();
MappedHeap* GetMappedHeap();
uint64_t GetMappedHeapSize();
uint64_t GetGraphicsConfigSize();
SnWaveHeap* GetSnWaveHeap();
uint64_t GetSnWaveHeapSize();
KSKR::KSAllocator* GetSnWaveHeapAllocator();

// One heap's state as the memory page shows it:
// "<name>> FREE:<free KiB>/<total KiB>[<percent>%]  MAX:<KiB>  NUM:<n>  ID:<id>";
// "unknown" without an allocator. Returns the length written.
int32_t FormatHeapLabel(char* buffer, uint64_t capacity, const char* name, KSKR::KSAllocator* allocator);

// Prints every domain's label with its high-water mark and area size to the
// debugger output, forced past the trace switch.
void ReportMemoryDomains();

} // namespace NS_PYRN
