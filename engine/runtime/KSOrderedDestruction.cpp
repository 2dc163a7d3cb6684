// Implements KSOrderedDestruction: a process-wide list of objects destroyed one at a time, highest order key first.
#include "engine/runtime/KSOrderedDestruction.h"

#include <new>

#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/runtime/container/KSList.h"
#include "engine/runtime/KSPanic.h"

namespace {

using List = KSUT::KSList<KSOrderedDestructible*>;

List& Registered() {
  alignas(List) static unsigned char storage[sizeof(List)];
  static List* list = new (storage) List(List::allocator_type(KSGetSystemHeapAllocator()));
  return *list;
}

// Start-up makes the lock early, as it does the singleton-creation mutex.
[[maybe_unused]] const bool g_lockMade = [] {
  if (!KSGetOrderedDestructionMutex()->IsCreated())
    KS_PANIC("KSOrderedDestruction", 0, "Failed to create a SyncObject.");
  return true;
}();

} // namespace

KSKR::KSPlainLightMutex* KSGetOrderedDestructionMutex() {
  alignas(KSKR::KSPlainLightMutex) static unsigned char storage[sizeof(KSKR::KSPlainLightMutex)];
  static KSKR::KSPlainLightMutex* mutex = [] {
    auto* made = new (storage) KSKR::KSPlainLightMutex;
    made->Initialize();
    return made;
  }();
  return mutex;
}

void KSRegisterOrderedDestruction(KSOrderedDestructible* object) {
  if (!object) return;
  if (!KSSystemHeapContains(dynamic_cast<void*>(object)))
    KS_PANIC("KSOrderedDestruction", 0, "Ordered destruction takes objects of the system heap only.");
  KSKR::KSScopedLock lock(KSGetOrderedDestructionMutex(), KSKR::KS_INFINITE);
  List& list = Registered();
  list.push_back(object);
  list.sort([](const KSOrderedDestructible* a, const KSOrderedDestructible* b) {
    return a->GetOrderKey() < b->GetOrderKey();
  });
}

bool KSDestroyLastRegistered() {
  KSKR::KSScopedLock lock(KSGetOrderedDestructionMutex(), KSKR::KS_INFINITE);
  List& list = Registered();
  if (list.empty()) return false;
  KSOrderedDestructible* object = list.back();
  // Off the list first, so a destructor that registers objects sees a
  // consistent list.
  list.pop_back();
  void* block = dynamic_cast<void*>(object);
  object->~KSOrderedDestructible();
  KSGetSystemHeapAllocator()->Free(block);
  return true;
}

uint64_t KSGetOrderedDestructionCount() {
  KSKR::KSScopedLock lock(KSGetOrderedDestructionMutex(), KSKR::KS_INFINITE);
  return Registered().size();
}
