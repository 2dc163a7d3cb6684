#pragma once
// The task lists of one queue. The queue adds new tasks; the scheduler moves
// them from list to list and gives them back to the pool.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRS {
class KSResourceInfo;
} // namespace KSRS

namespace KSRSD {

class TransferTask;
class TransferTaskPool;

struct TransferTaskTable {
  using List = KSUT::KSVector<TransferTask*>;

  explicit TransferTaskTable(KSKR::KSAllocator* heap)
      : allocator(heap), newTasks(heap), waiting(heap), waitingCache(heap), active(heap), activeCache(heap),
        finished(heap) {}

  void Reserve(uint32_t count) {
    for (List* list : Lists())
      list->reserve(count);
  }
  void ClearAll() {
    for (List* list : Lists())
      list->clear();
  }
  // Under the read lock.
  uint64_t CountLocked() {
    uint64_t count = 0;
    for (List* list : Lists())
      count += list->size();
    return count;
  }
  uint64_t Count() {
    KSKR::KSScopedReadLock read(lock);
    return CountLocked();
  }
  // The first task, in list order, that serves the info; null when none
  // does. Under the read lock, which must stay held while the task is acted
  // on: once it is let go the scheduler may return the task to its pool.
  TransferTask* FindLocked(const KSRS::KSResourceInfo* info);
  struct ListArray {
    List* lists[6];
    List** begin() { return lists; }
    List** end() { return lists + 6; }
  };
  ListArray Lists() { return {{&newTasks, &waiting, &waitingCache, &active, &activeCache, &finished}}; }

  KSKR::KSAllocator* allocator;
  uint32_t capacity = 0;
  int32_t maxLoads = 16;
  bool terminateCacheRequests = false;
  List newTasks;
  List waiting;
  List waitingCache;
  List active;
  List activeCache;
  List finished;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainReadWriteLock> lock;
  TransferTaskPool* pool = nullptr;
};

} // namespace KSRSD
