#pragma once
// The file tasks of one resource manager, made 32 at a time and never freed
// until the pool goes: queues borrow them per request and the scheduler
// returns them.
#include <cstdint>

#include "engine/kernel/KSAllocator.h"
#include "engine/kernel/KSPlainSync.h"
#include "engine/resource/task/FileTransferTask.h"

namespace KSRSD {

class FileTaskPool {
public:
  static constexpr uint32_t kChunkTasks = 32;

  explicit FileTaskPool(KSKR::KSAllocator* allocator) : allocator_(allocator) {}
  ~FileTaskPool();
  FileTaskPool(const FileTaskPool&) = delete;
  FileTaskPool& operator=(const FileTaskPool&) = delete;

  // Null when a new chunk cannot be allocated.
  FileTransferTask* Allocate();
  void Return(FileTransferTask* task);
  uint32_t GetCreatedCount();
  uint32_t GetFreeCount();

private:
  struct Slot {
    FileTransferTask task;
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
