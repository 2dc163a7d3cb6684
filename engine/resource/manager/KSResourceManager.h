#pragma once
// The resource pipeline (KSRS, KSRSD). Clients queue file and stream requests
// on load-event queues and hold handles to the resource infos the manager
// lends them; the transfer-task manager turns requests into transfer tasks,
// whose reads the file loaders serve chunk by chunk through a small pool of
// work buffers, post-processor threads decipher and decompress, and a system
// cache may keep copies. Outcomes return as load events on the client's
// queue. Builds on the kernel (heaps, locks, threads), the runtime (settings,
// strings, containers), compression (DCX containers, ciphers) and io (files
// and the file system).
#include <cstdint>

#include "engine/resource/manager/KSResourceManagerImpl.h"

namespace KSRS {

// The process-wide entry to the resource manager. The implementation is made
// on the first Initialize and destroyed by a successful Finalize.
class KSResourceManager {
public:
  KSResourceManager() = delete;

  static bool Initialize(KSKR::KSAllocator* allocator, uint64_t mainHeapSize, uint64_t resourceHeapSize,
                         uint32_t infoCount, uint32_t fileQueueCapacity, uint32_t streamQueueCapacity, uint32_t unused,
                         KSRSD::TransferTaskManager::AllocationGate gate, void* gateUser,
                         KSRSD::TransferTaskManager::ReleaseNotification release, void* releaseUser,
                         uint64_t unusedWord);
  static bool Finalize();
  static void Terminate();
  static void StopAcceptingRequests();
  static void ResumeAcceptingRequests();
  static bool IsBusy();
  static bool HasFileTasks();
  static bool HasStreamTasks();
  static KSResourceFileLoadEventQueue* CreateFileLoadEventQueue();
  static KSResourceStreamLoadEventQueue* CreateStreamLoadEventQueue();
  static uint64_t GetFreeSize();
  static uint64_t GetResourceInfoMemorySize();
  static void SetTaskManagerThreadPriority(int32_t priority, uint32_t idleSleep);
  static void SetLoaderThrottle(bool on, uint32_t microseconds);
  static void SetLoaderPause(bool on);
  static void SetLoadHookFactory(KSRSD::LoadHookFactory* factory);
  static KSRSD::LoadHookFactory* GetLoadHookFactory();
  static void SetPostProcessorMode(uint32_t index, int32_t mode);
  static int32_t GetPostProcessorMode(uint32_t index);
  static KSKR::KSAllocator* GetMainAllocator();
  static KSKR::KSAllocator* GetResourceAllocator();
  static KSKR::KSAllocator* GetBackAllocator();
  static KSRSD::TransferTaskManager* GetTaskManager();
  // False, with nothing done, before initialisation.
  static bool GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name);
  static bool PushCacheGroupCommand(const int32_t* groupId, uint8_t flag, KSResourceManagerImpl::GroupCallback callback,
                                    uint64_t userValue);
  // The file system's cache route, installed while an initialised manager
  // has a cache system ("Core.Resource.CacheType" 1): files opened with
  // cache lookup read the path's copy in the cache file when it has one.
  static KSIO::KSFileOperator* CreateCacheFileOperator(KSTX::KSWString& path, const char16_t* fileName,
                                                       KSIO::KSFile* file, KSKR::KSAllocator* allocator);
  // Null before the first Initialize and after Finalize.
  static KSResourceManagerImpl* GetInstance();
};

} // namespace KSRS
