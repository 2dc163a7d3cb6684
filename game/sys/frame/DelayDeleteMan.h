#pragma once
// Deferred deletion: objects that the render thread, the physics workers or a
// loader may still be using are released a fixed number of frames after their
// owner lets go of them. Requests are queued into one of four generation
// buckets and run by the per-frame Flush; a pool of 1024 nodes inside the
// manager keeps the common frame free of heap allocation, the INGAME heap
// covers bursts beyond it. Main thread only, nothing is locked.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace NS_PYRN {

class DelayDeleteManImp;

using DelayDeleteCallback = void (*)(DelayDeleteManImp* manager, void* data);

class DelayDeleteManImp {
public:
  static constexpr int32_t kPoolSize = 1024;
  static constexpr int32_t kGenerationCount = 4;

  struct RequestNode {
    RequestNode* next;
    void* data;
    DelayDeleteCallback callback;
  };

  // Nodes beyond the pool come from overflow (the INGAME heap when null).
  // The file-capsule and physics-resource releases are added by the file
  // manager and the physics subsystem, which own what they release.
  explicit DelayDeleteManImp(KSKR::KSAllocator* overflow = nullptr);
  // Four flushes, so every pending request runs, the oldest generation first.
  virtual ~DelayDeleteManImp();
  DelayDeleteManImp(const DelayDeleteManImp&) = delete;
  DelayDeleteManImp& operator=(const DelayDeleteManImp&) = delete;

  // Runs at the end of the frame `generation` frames from now, clamped to
  // 0..3. A request that gets no node is dropped, counted and reported.
  // The pool case is inline: owners queue thousands of requests per frame.
  void AddRequest(int32_t generation, void* data, DelayDeleteCallback callback) {
    RequestNode* node = free_.head;
    if (!node) {
      AddOverflowRequest(generation, data, callback);
      return;
    }
    free_.head = node->next;
    if (!free_.head) free_.tail = nullptr;
    Queue(node, generation, data, callback);
  }
  // The per-frame step.
  void Flush();
  void FlushNow() { Flush(); }

  // Diagnostics for tests and reports.
  int32_t CountFreeNodes() const;
  int32_t CountPoolNodesInFreeList() const;
  int32_t CountPending(int32_t generation) const;
  uint64_t GetDroppedCount() const { return dropped_; }
  bool IsPoolNode(const RequestNode* node) const { return node >= pool_ && node < pool_ + kPoolSize; }

  // Ready-made callbacks.
  static void EmptyCallback(DelayDeleteManImp*, void*) {}
  // Calls the data's virtual destructor and frees its block to the owning heap.
  template <class T> static void DestroyObject(DelayDeleteManImp*, void* data);

private:
  struct List {
    RequestNode* head = nullptr;
    RequestNode* tail = nullptr;
    void AppendList(RequestNode* first, RequestNode* last) {
      if (tail)
        tail->next = first;
      else
        head = first;
      tail = last;
    }
  };

  void AddOverflowRequest(int32_t generation, void* data, DelayDeleteCallback callback);
  void Queue(RequestNode* node, int32_t generation, void* data, DelayDeleteCallback callback) {
    node->next = nullptr;
    node->data = data;
    node->callback = callback ? callback : &EmptyCallback;
    const int32_t g = generation < 0 ? 0 : (generation >= kGenerationCount ? kGenerationCount - 1 : generation);
    buckets_[g].AppendList(node, node);
  }
  KSKR::KSAllocator* OverflowHeap() const;

  RequestNode pool_[kPoolSize];
  List free_;
  List buckets_[kGenerationCount];
  KSKR::KSAllocator* overflow_;
  uint64_t dropped_ = 0;
};

extern DelayDeleteManImp* g_DelayDeleteMan;
void CreateDelayDeleteMan();
void DestroyDelayDeleteMan();

void FreeToOwningHeap(void* block);

template <class T> void DelayDeleteManImp::DestroyObject(DelayDeleteManImp*, void* data) {
  if (!data) return;
  T* object = static_cast<T*>(data);
  void* block = dynamic_cast<void*>(object);
  object->~T();
  FreeToOwningHeap(block);
}

} // namespace NS_PYRN
