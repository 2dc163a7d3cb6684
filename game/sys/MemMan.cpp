// Implements MemMan: the game's memory manager.
#include "game/sys/MemMan.h"

#include <new>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSTrace.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

MemMan* g_MemMan = nullptr;

MemMan::MemMan() { snWaveReady_ = InitializeSnWaveHeap(); }

MemMan::~MemMan() { ReleaseDebugMenu(); }

// The sound library cannot play without its wave heap; a failure is not fatal
// here (every wave allocation then returns null) but must not go unnoticed.
bool MemMan::InitializeSnWaveHeap() {
  SnWaveHeap* heap = GetSnWaveHeap();
  if (!heap) {
    KSTracePrint(true, "MemMan: the memory domains are not set up; \"SN_WAVE\" has no heap.\n");
    return false;
  }
  if (heap->IsInitialized()) return true;
  const uint64_t size = GetSnWaveHeapSize();
  void* area = KSGetRuntimeHeapAllocator()->AllocateAligned(size, 128);
  if (!area) {
    KSTracePrint(true, "MemMan: \"SN_WAVE\" could not get its area of %I64u bytes; sound waves cannot be loaded.\n",
                 size);
    return false;
  }
  if (!heap->Initialize(area, size, 0)) {
    KSGetRuntimeHeapAllocator()->Free(area);
    KSTracePrint(true, "MemMan: \"SN_WAVE\" could not be set up over %I64u bytes; sound waves cannot be loaded.\n",
                 size);
    return false;
  }
  return true;
}

void CreateMemMan() {
  if (g_MemMan) return;
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  void* block = KSAllocateFrom(sizeof(MemMan), 8, g_MemoryDomainAllocator[MD_MAIN]);
  if (!block) return;
  try {
    g_MemMan = new (block) MemMan;
  } catch (...) {
    KSFreeTo(block, 8, g_MemoryDomainAllocator[MD_MAIN]);
    throw;
  }
}

void DestroyMemMan() {
  if (!g_MemMan) return;
  KSKR::KSAllocator* owner = KSFindHeapOfAddress(g_MemMan);
  g_MemMan->~MemMan();
  owner->Free(g_MemMan);
  g_MemMan = nullptr;
}

} // namespace NS_PYRN
