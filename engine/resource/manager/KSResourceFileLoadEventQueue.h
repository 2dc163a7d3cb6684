#pragma once
// Declares KSResourceFileLoadEventQueue: the file-request queue.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/resource/manager/KSResourceEventList.h"
#include "engine/resource/manager/KSResourceLoadEventQueue.h"
#include "engine/resource/request/KSResourceFileHandle.h"
#include "engine/resource/request/KSResourceFileLoadEvent.h"
#include "engine/resource/request/KSResourceFileRequest.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRSD {
class FileTaskPool;
struct FileTaskTable;
} // namespace KSRSD

namespace KSRS {

// Commands of the queue.
constexpr int32_t KS_QUEUE_COMMAND_LOAD = 0;
constexpr int32_t KS_QUEUE_COMMAND_CANCEL = 3;
constexpr int32_t KS_QUEUE_COMMAND_CACHE_ONLY = 4;

// The file-request queue. Issuing a request never waits for the scheduler:
// the request is recorded under a light lock and a handle comes back at
// once; the scheduler later turns the records into transfer tasks, whose
// events come back here.
class KSResourceFileLoadEventQueue : public KSResourceLoadEventQueue {
public:
  KSResourceFileLoadEventQueue(KSResourceManagerImpl* manager, KSKR::KSAllocator* allocator);
  ~KSResourceFileLoadEventQueue() override;

  bool Initialize(uint32_t capacity, KSRSD::FileTaskPool* pool);
  bool Finalize();

  void SetPriority(int32_t priority) { priority_.store(priority, std::memory_order_release); }
  int32_t GetPriority() const { return priority_.load(std::memory_order_acquire); }
  KSRSD::FileTaskTable* GetTaskTable() const { return table_; }

  // The request receives its key when it is accepted.
  KSResourceFileHandle RequestFile(KSResourceFileRequest& request);
  KSResourceFileHandle RequestFileToCache(KSResourceFileRequest& request);
  bool Flush() override;
  bool PushEvent(const KSResourceKey& key, int32_t result, void* owner) override;
  bool PeekEvent(KSResourceFileLoadEvent& event);
  void DiscardEvent();

  // Scheduler side.
  void ProcessCommands();
  void CancelTask(KSResourceInfo* info);
  uint64_t CountQueuedRequests();
  uint64_t CountEvents();

private:
  struct Command {
    int32_t command;
    KSResourceInfo* info;
    KSResourceFileRequest request;
  };

  KSResourceFileHandle Issue(KSResourceFileRequest& request, int32_t command);
  void CreateTask(const Command& command, bool cacheOnly);
  void CancelTaskLocked(KSResourceInfo* info);
  // An info whose request never got a task still has to be finished, or it
  // could never go back to the pool.
  void AbandonInfo(KSResourceInfo* info);

  std::atomic<int32_t> priority_{0};
  KSRSD::FileTaskTable* table_ = nullptr;
  KSResourceEventList<KSResourceFileLoadEvent> events_;
  KSUT::KSVector<Command>* commands_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> commandLock_;
};

} // namespace KSRS
