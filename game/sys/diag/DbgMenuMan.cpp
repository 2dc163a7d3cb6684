// This file implements the debug-menu manager: the per-port sets in their
// circular lists, their set-up and their destruction.
#include "game/sys/diag/DbgMenuMan.h"

#include "engine/kernel/allocator/KSNew.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/control/DbgMenuPositionCache.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

DbgMenuMan* g_DbgMenuMan = nullptr;

namespace {

constexpr int32_t kPortCount = 4;

// The newest set becomes the head; `next` leads to older sets.
void PushSet(DbgMenuSet*& head, DbgMenuSet* set) {
  if (!head) {
    set->prev = set;
    set->next = set;
  } else {
    set->next = head;
    set->prev = head->prev;
    head->prev->next = set;
    head->prev = set;
  }
  head = set;
}

// Through the virtual destructor; the block starts at the most derived object.
template <class T> void DestroyOn(T* object, KSKR::KSAllocator* heap) {
  if (!object) return;
  void* block = dynamic_cast<void*>(object);
  object->~T();
  heap->Free(block);
}

} // namespace

DbgMenuSet* DbgMenuMan::MakeSet(int32_t port) {
  void* block = KSAllocateFrom(sizeof(DbgMenuSet), alignof(DbgMenuSet), heap_);
  if (!block) return nullptr;
  auto* set = new (block) DbgMenuSet{port, nullptr, nullptr, nullptr, nullptr};
  if (DbgMenuCtrl* controller = KSNewObject<DbgMenuCtrl>(heap_)) {
    controller->SetPositionCache(recentTable);
    controller->SetView(port);
    set->controller = controller;
  }
  return set;
}

void DbgMenuMan::Setup(KSKR::KSAllocator* heap) {
  if (heap_) return;
  heap_ = heap ? heap : g_MemoryDomainAllocator[MD_DEBUG];
  if (!heap_) return;
  recentTable = KSNewObject<DbgMenuRecentTable>(heap_);
  if (DbgMenuSet* set = MakeSet(0)) PushSet(primarySets, set);
  for (int32_t port = 1; port < kPortCount; ++port)
    if (DbgMenuSet* set = MakeSet(port)) PushSet(extraSets, set);
}

void DbgMenuMan::EmptyList(DbgMenuSet*& head) {
  while (DbgMenuSet* set = head) {
    head = set->next != set ? set->next : nullptr;
    set->prev->next = set->next;
    set->next->prev = set->prev;
    DestroyOn(set->drawer, heap_);
    DestroyOn(set->controller, heap_);
    heap_->Free(set);
  }
}

DbgMenuMan::~DbgMenuMan() {
  EmptyList(extraSets);
  EmptyList(primarySets);
  if (recentTable) {
    recentTable->~DbgMenuRecentTable();
    heap_->Free(recentTable);
  }
  recentTable = nullptr;
}

void CreateDbgMenuMan() {
  if (g_DbgMenuMan) return;
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  g_DbgMenuMan = KSNewObject<DbgMenuMan>(g_MemoryDomainAllocator[MD_MAIN]);
}

void SetupDbgMenuMan() {
  if (g_DbgMenuMan) g_DbgMenuMan->Setup();
}

void DestroyDbgMenuMan() {
  KSDeleteObject(g_DbgMenuMan);
  g_DbgMenuMan = nullptr;
}

void UpdateDbgMenuMan() {}

DbgMenuNode* GetDbgMenuRootNode() { return nullptr; }

} // namespace NS_PYRN
