#pragma once
// The resource manager: lends resource infos to requests, owns the
// scheduler with its loaders, the task pools and the interpreter factories,
// and creates the load-event queues.
#include <atomic>
#include <cstdint>

#include "engine/kernel/KSPlainSync.h"
#include "engine/resource/dcx/DefaultInterpreterFactory.h"
#include "engine/resource/request/KSResourceInfoOwner.h"
#include "engine/resource/task/TransferTaskManager.h"
#include "engine/runtime/KSBasicString.h"
#include "engine/runtime/KSVector.h"

namespace KSRSD {
class CacheSystem;
class FileTaskPool;
class LoadHookFactory;
} // namespace KSRSD

namespace KSRS {

class KSResourceFileLoadEventQueue;
class KSResourceInfo;
class KSResourceRequest;

class KSResourceManagerImpl : public KSResourceInfoOwner {
public:
  static constexpr uint32_t kInitialized = 0x1;
  static constexpr uint32_t kTerminating = 0x2;

  KSResourceManagerImpl();
  ~KSResourceManagerImpl() override;
  KSResourceManagerImpl(const KSResourceManagerImpl&) = delete;
  KSResourceManagerImpl& operator=(const KSResourceManagerImpl&) = delete;

  // Heap sizes are accepted for their meaning; every allocation is served
  // by the given allocator.
  bool Initialize(KSKR::KSAllocator* allocator, uint64_t mainHeapSize, uint64_t resourceHeapSize, uint32_t infoCount,
                  uint32_t fileQueueCapacity, uint32_t streamQueueCapacity,
                  KSRSD::TransferTaskManager::AllocationGate gate, void* gateUser,
                  KSRSD::TransferTaskManager::ReleaseNotification release, void* releaseUser);
  bool Finalize();
  bool IsInitialized() const { return (flags_.load(std::memory_order_acquire) & kInitialized) != 0; }
  bool IsTerminating() const { return (flags_.load(std::memory_order_acquire) & kTerminating) != 0; }
  void Terminate();

  KSResourceFileLoadEventQueue* CreateFileLoadEventQueue();

  // Null when every info is lent out; otherwise the info, reset and keyed,
  // with the key also written into the request.
  KSResourceInfo* AcquireResourceInfo(KSResourceRequest& request);
  void ReleaseResourceInfo(KSResourceInfo* info) override;
  void ReturnResourceInfo(KSResourceInfo* info) override;
  KSResourceInfo* FindResourceInfo(const KSResourceKey& key) override;
  void NotifyBufferReleased(KSKR::KSAllocator* allocator, uint64_t size) override;
  void TaskDoneResourceInfo(KSResourceInfo* info);

  KSResourceInterpreter* CreateInterpreter(uint8_t typeByte);
  bool RegisterInterpreterFactory(KSInterpreterFactory* factory);
  bool UnregisterInterpreterFactory(KSInterpreterFactory* factory);

  void StopAcceptingRequests();
  void ResumeAcceptingRequests();
  bool IsBusy() { return IsInitialized() && taskManager_.IsBusy(); }
  bool HasFileTasks() { return IsInitialized() && taskManager_.HasFileTasks(); }
  bool HasStreamTasks() { return IsInitialized() && taskManager_.HasStreamTasks(); }
  void SetLoaderThrottle(bool on, uint32_t microseconds);
  void SetLoaderPause(bool on);
  void SetTaskManagerThreadPriority(int32_t priority, uint32_t idleSleep);
  void SetPostProcessorMode(uint32_t index, int32_t mode) { taskManager_.SetPostProcessorMode(index, mode); }
  int32_t GetPostProcessorMode(uint32_t index) const { return taskManager_.GetPostProcessorMode(index); }
  void SetLoadHookFactory(KSRSD::LoadHookFactory* factory) { hookFactory_.store(factory, std::memory_order_release); }
  KSRSD::LoadHookFactory* GetLoadHookFactory() const { return hookFactory_.load(std::memory_order_acquire); }

  KSKR::KSAllocator* GetMainAllocator() const { return mainAllocator_; }
  KSKR::KSAllocator* GetResourceAllocator() const { return resourceAllocator_; }
  KSKR::KSAllocator* GetBackAllocator() const { return resourceAllocator_; }
  KSRSD::TransferTaskManager* GetTaskManager() { return &taskManager_; }
  KSRSD::FileTaskPool* GetFileTaskPool() const { return filePool_; }
  KSRSD::CacheSystem* GetCacheSystem() const { return cacheSystem_; }
  uint64_t GetFreeSize() const { return mainAllocator_ ? mainAllocator_->GetFreeSize() : 0; }
  uint64_t GetResourceInfoMemorySize() const;
  uint32_t GetInfoCount() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t GetFreeInfoCount();

private:
  struct Entry {
    uint32_t lent = 0;
    uint64_t beginOffset = 0;
    uint64_t endOffset = 0;
    KSResourceInfo* lentInfo = nullptr;
    KSResourceInfo* info = nullptr;
    KSTX::KSWString* path = nullptr;
  };

  void RequireInitialized(int32_t line, const char* message) const;
  void DestroyInfos();

  std::atomic<uint32_t> flags_{0};
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> initLock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSKR::KSAllocator* mainAllocator_ = nullptr;
  KSKR::KSAllocator* resourceAllocator_ = nullptr;
  KSRSD::CacheSystem* cacheSystem_ = nullptr;
  uint32_t fileQueueCapacity_ = 0;
  uint32_t streamQueueCapacity_ = 0;
  KSRSD::TransferTaskManager taskManager_;
  KSRSD::FileTaskPool* filePool_ = nullptr;
  KSUT::KSVector<Entry> entries_;
  KSUT::KSVector<Entry*> free_;
  KSUT::KSVector<KSInterpreterFactory*> factories_;
  DefaultInterpreterFactory defaultFactory_;
  std::atomic<KSRSD::LoadHookFactory*> hookFactory_{nullptr};
};

} // namespace KSRS
