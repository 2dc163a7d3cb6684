#pragma once
// The scheduler of the loading pipeline, thread "Core.Res.TaskManager". It
// owns the two file loaders, the post-processors, the work-buffer pool and
// the decompression task list; it turns the requests of registered file
// queues into transfer tasks, admits them under a per-queue limit, drives
// their state machines, completes them in admission order and returns them
// to their pool. File queues are served strictly by priority: each pass
// schedules only the registered queue that comes first. Stream queues are
// all served in every pass.
#include <atomic>
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/thread/KSThread.h"
#include "engine/resource/load/CacheableFileLoader.h"
#include "engine/resource/load/DecompressTaskList.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/PostProcessor.h"
#include "engine/resource/load/WorkBufferPool.h"
#include "engine/runtime/container/KSVector.h"

namespace KSRS {
class KSResourceFileLoadEventQueue;
class KSResourceInfo;
class KSResourceManagerImpl;
class KSResourceStreamLoadEventQueue;
} // namespace KSRS

namespace KSRSD {

struct FileTaskTable;
struct TransferTaskTable;
class TransferTask;

class TransferTaskManager : public KSKR::KSRunnable {
public:
  // May an output buffer of this size be allocated now?
  using AllocationGate = bool (*)(KSKR::KSAllocator* allocator, uint64_t size, uint64_t alignment, void* user);
  // An output buffer was freed, or its allocation failed after the gate let
  // it through.
  using ReleaseNotification = void (*)(KSKR::KSAllocator* allocator, uint64_t size, void* user);

  static constexpr uint32_t kTerminateBit = 0x1;

  TransferTaskManager();
  ~TransferTaskManager() override;
  TransferTaskManager(const TransferTaskManager&) = delete;
  TransferTaskManager& operator=(const TransferTaskManager&) = delete;

  bool Initialize(KSRS::KSResourceManagerImpl* owner, KSKR::KSAllocator* allocator, uint32_t fileCapacity,
                  uint32_t streamCapacity, CacheSystem* cacheSystem, AllocationGate gate, void* gateUser,
                  ReleaseNotification release, void* releaseUser);
  void StopThread();
  bool Finalize();
  void Run(KSKR::KSThreadContext& context) override;

  bool RegisterFileQueue(KSRS::KSResourceFileLoadEventQueue* queue);
  bool UnregisterFileQueue(KSRS::KSResourceFileLoadEventQueue* queue);
  bool RegisterStreamQueue(KSRS::KSResourceStreamLoadEventQueue* queue);
  // Returns only after every task of the queue has ended and gone back to
  // its pool; false when the queue is not registered.
  bool UnregisterStreamQueue(KSRS::KSResourceStreamLoadEventQueue* queue);
  void NotifyResourceCancelled(KSRS::KSResourceInfo* info);
  FileLoader* ChooseLoader(const char16_t* path, bool applyFirstAliasList);

  void StopAcceptingRequests() { hold_.store(true, std::memory_order_release); }
  void ResumeAcceptingRequests();
  bool IsBusy() { return HasFileTasks() || HasStreamTasks(); }
  bool HasFileTasks();
  bool HasStreamTasks();
  void SetThreadPriority(int32_t level, uint32_t passInterval);
  void SetLoaderThrottle(bool on, uint32_t microseconds);
  void SetLoaderPause(bool on);
  void SetPostProcessorMode(uint32_t index, int32_t mode);
  int32_t GetPostProcessorMode(uint32_t index) const;
  // Starting and preparing tasks end; the loaders refuse further work.
  void Terminate();
  bool IsTerminating() const { return (terminate_.load(std::memory_order_acquire) & kTerminateBit) != 0; }

  bool CallAllocationGate(KSKR::KSAllocator* allocator, uint64_t size, uint64_t alignment);
  void NotifyBufferReleased(KSKR::KSAllocator* allocator, uint64_t size);
  void SignalWork() { workSignal_.Set(true); }

  int32_t GetMaxFileLoadNum() const { return maxFileLoadNum_; }
  bool GetTerminateCacheRequest() const { return terminateCacheRequest_; }
  PostProcessor* GetPostProcessors() const { return postProcessors_; }
  uint32_t GetPostProcessorCount() const { return postProcessorCount_; }
  CacheableFileLoader* GetCacheableLoader() { return &cacheableLoader_; }
  FileLoader* GetFileLoader() { return &fileLoader_; }
  void GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name);
  KSRS::KSResourceManagerImpl* GetOwner() const { return owner_; }
  KSKR::KSThread* GetThread() const { return thread_; }
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

private:
  struct FileRegistration {
    KSRS::KSResourceFileLoadEventQueue* queue;
    FileTaskTable* table;
    uint32_t priority;
  };

  struct StreamRegistration {
    KSRS::KSResourceStreamLoadEventQueue* queue;
    TransferTaskTable* table;
  };

  void Schedule(FileRegistration& registration);
  void ScheduleStreams();
  // One pass over a table; true when all its lists are empty afterwards.
  // Stream tasks do not finish in admission order: with retireAnywhere
  // every finalised task is retired, not only those at the front.
  bool ScheduleTable(TransferTaskTable& table, bool retireAnywhere);
  // Cancels and winds up every task of the table on the calling thread.
  void DrainTable(TransferTaskTable& table);
  void DrainAll();
  void DestroyPostProcessors();
  // The file and stream registrations are kept alike; these serve both.
  template <class Registration, class Queue>
  bool Register(KSUT::KSVector<Registration>* registrations, KSKR::KSPlainLightMutex& lock, Queue* queue,
                Registration entry);
  template <class Registration, class Queue>
  bool Unregister(KSUT::KSVector<Registration>* registrations, KSKR::KSPlainLightMutex& lock, Queue* queue);
  template <class Registration>
  static bool AnyTasks(KSUT::KSVector<Registration>* registrations, KSKR::KSPlainLightMutex& lock);
  // Runs one task list's updates in admission order.
  static void UpdateInOrder(KSUT::KSVector<TransferTask*>& list);
  static void CompleteDelivered(KSUT::KSVector<TransferTask*>& list);

  KSRS::KSResourceManagerImpl* owner_ = nullptr;
  KSKR::KSThread* thread_ = nullptr;
  KSKR::KSAllocator* allocator_ = nullptr;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainConditionSignal> workSignal_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> fileLock_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> streamLock_;
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> passInterval_{1000};
  int32_t maxFileLoadNum_ = 16;
  std::atomic<bool> hold_{false};
  bool terminateCacheRequest_ = false;
  KSUT::KSVector<FileRegistration>* fileRegistrations_ = nullptr;
  KSUT::KSVector<StreamRegistration>* streamRegistrations_ = nullptr;
  CacheableFileLoader cacheableLoader_;
  FileLoader fileLoader_;
  FileLoader* loaders_[2] = {};
  PostProcessor* postProcessors_ = nullptr;
  uint32_t postProcessorCount_ = 0;
  DecompressTaskList decompressTaskList_;
  WorkBufferPool workBufferPool_;
  bool useSystemCache_ = false;
  bool forceHddFileCache_ = false;
  std::atomic<uint32_t> terminate_{0};
  AllocationGate gate_ = nullptr;
  void* gateUser_ = nullptr;
  ReleaseNotification release_ = nullptr;
  void* releaseUser_ = nullptr;
};

} // namespace KSRSD
