#pragma once
// Declares KSResourceLoadEventQueue: a client's connection to the pipeline.
#include <atomic>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/resource/request/KSResourceKey.h"

namespace KSRSD {
class TransferTaskManager;
} // namespace KSRSD

namespace KSRS {

class KSResourceManagerImpl;

// Queue states.
constexpr int32_t KS_QUEUE_CREATED = 0;
constexpr int32_t KS_QUEUE_REGISTERED = 1;
constexpr int32_t KS_QUEUE_DETACHED = 2;

// A client's connection to the pipeline: requests go in, load events come
// back out in the order the tasks posted them.
class KSResourceLoadEventQueue {
public:
  KSResourceLoadEventQueue(KSResourceManagerImpl* manager, KSKR::KSAllocator* allocator);
  KSResourceLoadEventQueue(const KSResourceLoadEventQueue&) = delete;
  KSResourceLoadEventQueue& operator=(const KSResourceLoadEventQueue&) = delete;
  virtual ~KSResourceLoadEventQueue() = default;

  virtual bool PushEvent(const KSResourceKey& key, int32_t result, void* owner) = 0;
  virtual bool Flush() = 0;

  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  // The scheduler found every task list of the queue empty and let it go.
  void MarkDetached() { state_.store(KS_QUEUE_DETACHED, std::memory_order_release); }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  KSResourceManagerImpl* GetResourceManager() const { return manager_; }

protected:
  KSKR::KSAllocator* allocator_;
  KSResourceManagerImpl* manager_;
  KSRSD::TransferTaskManager* taskManager_;
  std::atomic<int32_t> state_{KS_QUEUE_CREATED};
};

} // namespace KSRS
