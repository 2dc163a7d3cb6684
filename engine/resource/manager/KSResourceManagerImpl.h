#pragma once
// The resource manager: lends resource infos to requests, owns the
// scheduler with its loaders, the task pools and the interpreter factories,
// and creates the load-event queues.
#include <atomic>
#include <cstdint>

#include "engine/kernel/allocator/KSBackAllocator.h"
#include "engine/kernel/heap/KSBiHeapStrategy.h"
#include "engine/kernel/heap/KSDefaultHeapStrategy.h"
#include "engine/kernel/heap/KSDynamicHeap.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/heap/KSRegularHeap.h"
#include "engine/kernel/heap/KSRobustHeap.h"
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"
#include "engine/resource/dcx/DefaultInterpreterFactory.h"
#include "engine/resource/request/KSResourceInfoOwner.h"
#include "engine/resource/task/TransferTaskManager.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSVector.h"

namespace KSIO {
class KSFile;
class KSFileOperator;
} // namespace KSIO

namespace KSRSD {
class CacheSystem;
class FileTaskPool;
class StreamTaskPool;
class LoadHookFactory;
} // namespace KSRSD

namespace KSRS {

class KSResourceFileLoadEventQueue;
class KSResourceStreamLoadEventQueue;
class KSResourceInfo;
class KSResourceRequest;

class KSResourceManagerImpl : public KSResourceInfoOwner {
public:
  static constexpr uint32_t kInitialized = 0x1;
  static constexpr uint32_t kTerminating = 0x2;

  // Optional heaps of the manager, each over one area taken from the
  // allocator given to Initialize.
  using MainHeap = KSKR::KSDynamicHeap<KSKR::KSDefaultHeapStrategy<KSKR::KSRegularHeap, KSKR::KSMultiThreadingPolicy>>;
  using ResourceHeap = KSKR::KSDynamicHeap<KSKR::KSBiHeapStrategy<
      KSKR::KSSmallObjectHeapWrapper<KSKR::KSRobustHeap, false, 2048, 128, 16>, KSKR::KSMultiThreadingPolicy>>;
  using GroupCallback = void (*)(int32_t groupId, uint8_t flag, uint64_t userValue);

  KSResourceManagerImpl();
  ~KSResourceManagerImpl() override;
  KSResourceManagerImpl(const KSResourceManagerImpl&) = delete;
  KSResourceManagerImpl& operator=(const KSResourceManagerImpl&) = delete;

  // A heap size of 0 serves that part from the given allocator. A failure
  // gives back everything it had built, heap areas included, so a later
  // Initialize starts from nothing.
  bool Initialize(KSKR::KSAllocator* allocator, uint64_t mainHeapSize, uint64_t resourceHeapSize, uint32_t infoCount,
                  uint32_t fileQueueCapacity, uint32_t streamQueueCapacity,
                  KSRSD::TransferTaskManager::AllocationGate gate, void* gateUser,
                  KSRSD::TransferTaskManager::ReleaseNotification release, void* releaseUser);
  bool Finalize();
  bool IsInitialized() const { return (flags_.load(std::memory_order_acquire) & kInitialized) != 0; }
  bool IsTerminating() const { return (flags_.load(std::memory_order_acquire) & kTerminating) != 0; }
  void Terminate();

  KSResourceFileLoadEventQueue* CreateFileLoadEventQueue();
  // Null when the stream-queue capacity is 0.
  KSResourceStreamLoadEventQueue* CreateStreamLoadEventQueue();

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
  KSKR::KSAllocator* GetBackAllocator() { return resourceAllocator_ ? &backAllocator_ : nullptr; }
  KSRSD::TransferTaskManager* GetTaskManager() { return &taskManager_; }
  KSRSD::FileTaskPool* GetFileTaskPool() const { return filePool_; }
  KSRSD::StreamTaskPool* GetStreamTaskPool() const { return streamPool_; }
  KSRSD::CacheSystem* GetCacheSystem() const { return cacheSystem_; }
  uint64_t GetFreeSize() const { return mainAllocator_ ? mainAllocator_->GetFreeSize() : 0; }
  uint64_t GetResourceInfoMemorySize() const;
  uint32_t GetInfoCount() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t GetFreeInfoCount();
  bool HasMainHeap() const { return mainHeap_.IsInitialized(); }
  bool HasResourceHeap() const { return resourceHeap_.IsInitialized(); }

  // The cache copy's name of a path (patch selects the letter of the patch
  // route); false, with the name untouched, before initialisation.
  bool GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name);
  // Queues a change of a cache group for the cacheable loader; false before
  // initialisation.
  bool PushCacheGroupCommand(const int32_t* groupId, uint8_t flag, GroupCallback callback, uint64_t userValue);
  // The file system's cache route while a manager with a cache system is
  // initialised: an operator over the path's copy in the cache file, or
  // null. Any thread may call it at any time.
  static KSIO::KSFileOperator* CreateCacheFileOperator(KSTX::KSWString& path, const char16_t* fileName,
                                                       KSIO::KSFile* file, KSKR::KSAllocator* allocator);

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
  bool CreateHeaps(KSKR::KSAllocator* source, uint64_t mainHeapSize, uint64_t resourceHeapSize);
  bool CreateInfos(uint32_t count);
  // Undoes whatever Initialize has built so far, in reverse order.
  void TearDown();
  static void OpenCacheRoute(KSRSD::CacheSystem* system);
  static void CloseCacheRoute(KSRSD::CacheSystem* system);

  std::atomic<uint32_t> flags_{0};
  // Declared first so they go last: everything below may live in them.
  KSKR::KSAllocator* heapSource_ = nullptr;
  MainHeap mainHeap_;
  ResourceHeap resourceHeap_;
  KSKR::KSBackAllocator backAllocator_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> initLock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
  KSKR::KSAllocator* mainAllocator_ = nullptr;
  KSKR::KSAllocator* resourceAllocator_ = nullptr;
  KSRSD::CacheSystem* cacheSystem_ = nullptr;
  uint32_t fileQueueCapacity_ = 0;
  uint32_t streamQueueCapacity_ = 0;
  KSRSD::TransferTaskManager taskManager_;
  KSRSD::FileTaskPool* filePool_ = nullptr;
  KSRSD::StreamTaskPool* streamPool_ = nullptr;
  KSUT::KSVector<Entry> entries_;
  KSUT::KSVector<Entry*> free_;
  KSUT::KSVector<KSInterpreterFactory*> factories_;
  DefaultInterpreterFactory defaultFactory_;
  std::atomic<KSRSD::LoadHookFactory*> hookFactory_{nullptr};
};

} // namespace KSRS
