// This file implements the deferred-deletion manager: the node pool, the
// generation buckets and the per-frame flush.
#include "game/sys/frame/DelayDeleteMan.h"

#include <new>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSTrace.h"
#include "game/sys/MemoryDomain.h"

namespace NS_PYRN {

DelayDeleteManImp* g_DelayDeleteMan = nullptr;

void FreeToOwningHeap(void* block) {
  if (!block) return;
  if (KSKR::KSAllocator* owner = KSFindHeapOfAddress(block)) owner->Free(block);
}

DelayDeleteManImp::DelayDeleteManImp(KSKR::KSAllocator* overflow) : overflow_(overflow) {
  for (int32_t i = 0; i < kPoolSize; ++i) {
    pool_[i].next = i + 1 < kPoolSize ? &pool_[i + 1] : nullptr;
    pool_[i].data = nullptr;
    pool_[i].callback = &EmptyCallback;
  }
  free_.head = &pool_[0];
  free_.tail = &pool_[kPoolSize - 1];
}

DelayDeleteManImp::~DelayDeleteManImp() {
  for (int32_t i = 0; i < kGenerationCount; ++i)
    Flush();
}

KSKR::KSAllocator* DelayDeleteManImp::OverflowHeap() const {
  return overflow_ ? overflow_ : g_MemoryDomainAllocator[MD_INGAME];
}

void DelayDeleteManImp::AddOverflowRequest(int32_t generation, void* data, DelayDeleteCallback callback) {
  KSKR::KSAllocator* heap = OverflowHeap();
  void* block = heap ? KSAllocateFrom(sizeof(RequestNode), alignof(RequestNode), heap) : nullptr;
  if (!block) {
    // The object behind the request is never released now: a leak that must
    // show up in the debugger output rather than pass in silence.
    ++dropped_;
    KSTracePrint(true, "DelayDeleteMan: no node for a request (pool and INGAME heap exhausted); %I64u dropped.\n",
                 dropped_);
    return;
  }
  Queue(static_cast<RequestNode*>(block), generation, data, callback);
}

void DelayDeleteManImp::Flush() {
  RequestNode* node = buckets_[0].head;
  for (int32_t i = 0; i + 1 < kGenerationCount; ++i)
    buckets_[i] = buckets_[i + 1];
  buckets_[kGenerationCount - 1] = List{};

  // Callbacks may queue new requests; they land in the shifted buckets and run
  // in a later flush, never in this one. Pool nodes stay linked where they are
  // and go back to the free list as one chain.
  List reused;
  while (node) {
    RequestNode* next = node->next;
    node->callback(this, node->data);
    if (IsPoolNode(node)) {
      node->data = nullptr;
      node->callback = &EmptyCallback;
      if (reused.tail)
        reused.tail->next = node;
      else
        reused.head = node;
      reused.tail = node;
    } else {
      KSFreeTo(node, alignof(RequestNode), OverflowHeap());
    }
    node = next;
  }
  if (reused.tail) reused.tail->next = nullptr;
  free_.AppendList(reused.head, reused.tail);
}

int32_t DelayDeleteManImp::CountFreeNodes() const {
  int32_t count = 0;
  for (const RequestNode* node = free_.head; node; node = node->next)
    ++count;
  return count;
}

int32_t DelayDeleteManImp::CountPoolNodesInFreeList() const {
  int32_t count = 0;
  for (const RequestNode* node = free_.head; node; node = node->next)
    count += IsPoolNode(node) ? 1 : 0;
  return count;
}

int32_t DelayDeleteManImp::CountPending(int32_t generation) const {
  if (generation < 0 || generation >= kGenerationCount) return 0;
  int32_t count = 0;
  for (const RequestNode* node = buckets_[generation].head; node; node = node->next)
    ++count;
  return count;
}

void CreateDelayDeleteMan() {
  if (g_DelayDeleteMan) return;
  g_DelayDeleteMan = KSNewObject<DelayDeleteManImp>(g_MemoryDomainAllocator[MD_MAIN]);
}

void DestroyDelayDeleteMan() {
  KSDeleteObject(g_DelayDeleteMan);
  g_DelayDeleteMan = nullptr;
}

} // namespace NS_PYRN
