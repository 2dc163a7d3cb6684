// Implements KSResourceManager: the process-wide entry to the resource manager.
#include "engine/resource/manager/KSResourceManager.h"

#include <atomic>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/KSPanic.h"

namespace KSRS {

namespace {
constexpr const char* kSource = "KSResourceManagerImpl";

std::atomic<KSResourceManagerImpl*>& Instance() {
  static std::atomic<KSResourceManagerImpl*> instance{nullptr};
  return instance;
}

KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>& FacadeLock() {
  static auto* lock = new KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex>();
  return *lock;
}

KSResourceManagerImpl* Require(int32_t line, const char* message) {
  KSResourceManagerImpl* impl = Instance().load(std::memory_order_acquire);
  if (!impl || !impl->IsInitialized()) KS_PANIC(kSource, line, "%s", message);
  return impl;
}
} // namespace

bool KSResourceManager::Initialize(KSKR::KSAllocator* allocator, uint64_t mainHeapSize, uint64_t resourceHeapSize,
                                   uint32_t infoCount, uint32_t fileQueueCapacity, uint32_t streamQueueCapacity,
                                   uint32_t unused, KSRSD::TransferTaskManager::AllocationGate gate, void* gateUser,
                                   KSRSD::TransferTaskManager::ReleaseNotification release, void* releaseUser,
                                   uint64_t unusedWord) {
  (void)unused;
  (void)unusedWord;
  KSResourceManagerImpl* impl;
  {
    KSKR::KSScopedLock facade(FacadeLock());
    impl = Instance().load(std::memory_order_acquire);
    if (!impl) {
      impl = KSNewObject<KSResourceManagerImpl>(KSGetRuntimeHeapAllocator());
      Instance().store(impl, std::memory_order_release);
    }
  }
  return impl && impl->Initialize(allocator, mainHeapSize, resourceHeapSize, infoCount, fileQueueCapacity,
                                  streamQueueCapacity, gate, gateUser, release, releaseUser);
}

bool KSResourceManager::Finalize() {
  KSKR::KSScopedLock facade(FacadeLock());
  KSResourceManagerImpl* impl = Instance().load(std::memory_order_acquire);
  if (!impl) return true;
  if (!impl->Finalize()) return false;
  Instance().store(nullptr, std::memory_order_release);
  KSDeleteObject(impl);
  return true;
}

void KSResourceManager::Terminate() {
  if (KSResourceManagerImpl* impl = GetInstance()) impl->Terminate();
}
void KSResourceManager::StopAcceptingRequests() {
  Require(428, "KSResourceManager but non-initialization")->StopAcceptingRequests();
}
void KSResourceManager::ResumeAcceptingRequests() {
  Require(446, "KSResourceManager But non-initialization.")->ResumeAcceptingRequests();
}
bool KSResourceManager::IsBusy() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl && impl->IsBusy();
}
bool KSResourceManager::HasFileTasks() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl && impl->HasFileTasks();
}
bool KSResourceManager::HasStreamTasks() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl && impl->HasStreamTasks();
}
KSResourceFileLoadEventQueue* KSResourceManager::CreateFileLoadEventQueue() {
  return Require(518, "KSResourceManager But non-initialization.")->CreateFileLoadEventQueue();
}
KSResourceStreamLoadEventQueue* KSResourceManager::CreateStreamLoadEventQueue() {
  return Require(558, "KSResourceManagerが未初期化です")->CreateStreamLoadEventQueue();
}
uint64_t KSResourceManager::GetFreeSize() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl && impl->IsInitialized() ? impl->GetFreeSize() : 0;
}
uint64_t KSResourceManager::GetResourceInfoMemorySize() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetResourceInfoMemorySize() : 0;
}
void KSResourceManager::SetTaskManagerThreadPriority(int32_t priority, uint32_t idleSleep) {
  Require(877, "KSResourceManagerが未初期化です")->SetTaskManagerThreadPriority(priority, idleSleep);
}
void KSResourceManager::SetLoaderThrottle(bool on, uint32_t microseconds) {
  if (KSResourceManagerImpl* impl = GetInstance()) impl->SetLoaderThrottle(on, microseconds);
}
void KSResourceManager::SetLoaderPause(bool on) {
  if (KSResourceManagerImpl* impl = GetInstance()) impl->SetLoaderPause(on);
}
void KSResourceManager::SetLoadHookFactory(KSRSD::LoadHookFactory* factory) {
  if (KSResourceManagerImpl* impl = GetInstance()) impl->SetLoadHookFactory(factory);
}
KSRSD::LoadHookFactory* KSResourceManager::GetLoadHookFactory() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetLoadHookFactory() : nullptr;
}
void KSResourceManager::SetPostProcessorMode(uint32_t index, int32_t mode) {
  if (KSResourceManagerImpl* impl = GetInstance()) impl->SetPostProcessorMode(index, mode);
}
int32_t KSResourceManager::GetPostProcessorMode(uint32_t index) {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetPostProcessorMode(index) : 0;
}
KSKR::KSAllocator* KSResourceManager::GetMainAllocator() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetMainAllocator() : nullptr;
}
KSKR::KSAllocator* KSResourceManager::GetResourceAllocator() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetResourceAllocator() : nullptr;
}
KSKR::KSAllocator* KSResourceManager::GetBackAllocator() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetBackAllocator() : nullptr;
}
KSRSD::TransferTaskManager* KSResourceManager::GetTaskManager() {
  KSResourceManagerImpl* impl = GetInstance();
  return impl ? impl->GetTaskManager() : nullptr;
}
bool KSResourceManager::GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name) {
  KSResourceManagerImpl* impl = GetInstance();
  return impl && impl->GetCacheFileName(path, patch, name);
}
bool KSResourceManager::PushCacheGroupCommand(const int32_t* groupId, uint8_t flag,
                                              KSResourceManagerImpl::GroupCallback callback, uint64_t userValue) {
  KSResourceManagerImpl* impl = GetInstance();
  return impl && impl->PushCacheGroupCommand(groupId, flag, callback, userValue);
}
KSIO::KSFileOperator* KSResourceManager::CreateCacheFileOperator(KSTX::KSWString& path, const char16_t* fileName,
                                                                 KSIO::KSFile* file, KSKR::KSAllocator* allocator) {
  return KSResourceManagerImpl::CreateCacheFileOperator(path, fileName, file, allocator);
}
KSResourceManagerImpl* KSResourceManager::GetInstance() { return Instance().load(std::memory_order_acquire); }

} // namespace KSRS
