#include "engine/resource/task/FileTaskPool.h"

#include <new>

namespace KSRSD {

FileTaskPool::~FileTaskPool() {
  while (chunks_) {
    Chunk* next = chunks_->next;
    chunks_->~Chunk();
    allocator_->Free(chunks_);
    chunks_ = next;
  }
  free_ = nullptr;
}

FileTransferTask* FileTaskPool::Allocate() {
  lock_.Lock(KSKR::KS_INFINITE);
  if (!free_ && allocator_) {
    void* block = allocator_->AllocateAligned(sizeof(Chunk), alignof(Chunk));
    if (block) {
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
  if (slot) {
    free_ = slot->nextFree;
    slot->nextFree = nullptr;
  }
  lock_.Unlock();
  return slot ? &slot->task : nullptr;
}

void FileTaskPool::Return(FileTransferTask* task) {
  if (!task) return;
  // The task is the first member of its slot.
  Slot* slot = reinterpret_cast<Slot*>(task);
  lock_.Lock(KSKR::KS_INFINITE);
  slot->nextFree = free_;
  free_ = slot;
  lock_.Unlock();
}

uint32_t FileTaskPool::GetCreatedCount() {
  lock_.Lock(KSKR::KS_INFINITE);
  const uint32_t count = created_;
  lock_.Unlock();
  return count;
}

uint32_t FileTaskPool::GetFreeCount() {
  lock_.Lock(KSKR::KS_INFINITE);
  uint32_t count = 0;
  for (Slot* slot = free_; slot; slot = slot->nextFree)
    ++count;
  lock_.Unlock();
  return count;
}

} // namespace KSRSD
