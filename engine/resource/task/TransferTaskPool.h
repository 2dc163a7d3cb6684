#pragma once
// Pools of transfer tasks, made 32 at a time and never freed until the pool
// goes: queues borrow them per request and the scheduler returns them. The
// scheduler sees every pool through the untyped base; queues take tasks of
// their own kind from the typed pool.
#include <cstdint>
#include <new>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"

namespace KSRSD {

class TransferTask;

class TransferTaskPool {
public:
  TransferTaskPool() = default;
  TransferTaskPool(const TransferTaskPool&) = delete;
  TransferTaskPool& operator=(const TransferTaskPool&) = delete;
  virtual ~TransferTaskPool() = default;

  // The task must have come from this pool and have been released.
  virtual void Return(TransferTask* task) = 0;
};

template <class Task> class TaskPool : public TransferTaskPool {
public:
  static constexpr uint32_t kChunkTasks = 32;

  explicit TaskPool(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~TaskPool() override {
    while (chunks_) {
      Chunk* next = chunks_->next;
      chunks_->~Chunk();
      allocator_->Free(chunks_);
      chunks_ = next;
    }
    free_ = nullptr;
  }

  // Null when a new chunk cannot be allocated.
  Task* Allocate() {
    KSKR::KSScopedLock hold(lock_);
    if (!free_ && allocator_) {
      if (void* block = allocator_->AllocateAligned(sizeof(Chunk), alignof(Chunk))) {
        Chunk* chunk = new (block) Chunk();
        chunk->next = chunks_;
        chunks_ = chunk;
        created_ += kChunkTasks;
        for (uint32_t i = kChunkTasks; i-- > 0;) {
          chunk->slots[i].nextFree = free_;
          free_ = &chunk->slots[i];
        }
      }
    }
    Slot* slot = free_;
    if (!slot) return nullptr;
    free_ = slot->nextFree;
    slot->nextFree = nullptr;
    return &slot->task;
  }

  void Return(Task* task) {
    if (!task) return;
    // The task is the first member of its slot.
    Slot* slot = reinterpret_cast<Slot*>(task);
    KSKR::KSScopedLock hold(lock_);
    slot->nextFree = free_;
    free_ = slot;
  }
  void Return(TransferTask* task) override { Return(static_cast<Task*>(task)); }

  uint32_t GetCreatedCount() {
    KSKR::KSScopedLock hold(lock_);
    return created_;
  }
  uint32_t GetFreeCount() {
    KSKR::KSScopedLock hold(lock_);
    uint32_t count = 0;
    for (Slot* slot = free_; slot; slot = slot->nextFree)
      ++count;
    return count;
  }

private:
  struct Slot {
    Task task;
    Slot* nextFree = nullptr;
  };
  struct Chunk {
    Slot slots[kChunkTasks];
    Chunk* next = nullptr;
  };

  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSKR::KSAllocator* allocator_;
  Chunk* chunks_ = nullptr;
  Slot* free_ = nullptr;
  uint32_t created_ = 0;
};

} // namespace KSRSD
