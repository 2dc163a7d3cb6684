#include "engine/resource/manager/KSResourceManagerImpl.h"

#include "engine/kernel/KSNew.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/request/KSResourceRequest.h"
#include "engine/resource/task/FileTaskPool.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSRS {

namespace {
constexpr const char* kSource = "KSResourceManagerImpl";

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SamePathIgnoringCase(const KSTX::KSWString& a, const char16_t* b) {
  if (!b) return false;
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

class ScopedLock {
public:
  explicit ScopedLock(KSKR::KSPlainLightMutex& mutex) : mutex_(mutex) { mutex_.Lock(KSKR::KS_INFINITE); }
  ~ScopedLock() { mutex_.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

private:
  KSKR::KSPlainLightMutex& mutex_;
};
} // namespace

KSResourceManagerImpl::KSResourceManagerImpl() = default;

KSResourceManagerImpl::~KSResourceManagerImpl() { Finalize(); }

void KSResourceManagerImpl::RequireInitialized(int32_t line, const char* message) const {
  if (!IsInitialized()) KS_PANIC(kSource, line, "%s", message);
}

bool KSResourceManagerImpl::Initialize(KSKR::KSAllocator* allocator, uint64_t mainHeapSize, uint64_t resourceHeapSize,
                                       uint32_t infoCount, uint32_t fileQueueCapacity, uint32_t streamQueueCapacity,
                                       KSRSD::TransferTaskManager::AllocationGate gate, void* gateUser,
                                       KSRSD::TransferTaskManager::ReleaseNotification release, void* releaseUser) {
  (void)mainHeapSize;
  (void)resourceHeapSize;
  if (IsInitialized()) return true;
  ScopedLock init(initLock_);
  if (IsInitialized()) return true;
  if (!allocator) return false;
  flags_.store(0, std::memory_order_release);
  mainAllocator_ = allocator;
  resourceAllocator_ = allocator;

  const int32_t cacheType = static_cast<int32_t>(
      KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetFloat(u"Core.Resource.CacheType", 0.0f));
  if (cacheType == 1 && !cacheSystem_) {
    cacheSystem_ = KSNewObject<KSRSD::CacheSystem>(resourceAllocator_);
    if (cacheSystem_ && !cacheSystem_->OpenCacheSystem(resourceAllocator_)) {
      KSDeleteObject(cacheSystem_);
      cacheSystem_ = nullptr;
    }
  }
  fileQueueCapacity_ = fileQueueCapacity;
  streamQueueCapacity_ = streamQueueCapacity;
  if (!taskManager_.Initialize(this, resourceAllocator_, fileQueueCapacity, streamQueueCapacity, cacheSystem_, gate,
                               gateUser, release, releaseUser))
    return false;
  filePool_ = KSNewObject<KSRSD::FileTaskPool>(resourceAllocator_, resourceAllocator_);
  entries_ = KSUT::KSVector<Entry>(resourceAllocator_);
  free_ = KSUT::KSVector<Entry*>(resourceAllocator_);
  factories_ = KSUT::KSVector<KSInterpreterFactory*>(resourceAllocator_);
  defaultFactory_.SetAllocator(resourceAllocator_);
  factories_.push_back(&defaultFactory_);

  const uint32_t count = infoCount ? infoCount : 1024;
  entries_.reserve(count);
  free_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    entry.info = KSNewObject<KSResourceInfo>(resourceAllocator_, this);
    entry.path = KSNewObject<KSTX::KSWString>(resourceAllocator_, resourceAllocator_);
    if (!entry.info || !entry.path) {
      KSDeleteObject(entry.info);
      KSDeleteObject(entry.path);
      return false;
    }
    entries_.push_back(entry);
  }
  for (Entry& entry : entries_)
    free_.push_back(&entry);
  flags_.fetch_or(kInitialized, std::memory_order_acq_rel);
  return true;
}

void KSResourceManagerImpl::DestroyInfos() {
  for (Entry& entry : entries_) {
    if (entry.info) entry.info->FreeBuffer();
    KSDeleteObject(entry.info);
    KSDeleteObject(entry.path);
  }
  entries_.clear();
  free_.clear();
}

bool KSResourceManagerImpl::Finalize() {
  if (!IsInitialized()) return true;
  ScopedLock init(initLock_);
  if (!IsInitialized()) return true;
  taskManager_.StopThread();
  if (!taskManager_.Finalize()) return false;
  DestroyInfos();
  if (cacheSystem_) {
    cacheSystem_->ReleaseCacheSystem();
    KSDeleteObject(cacheSystem_);
    cacheSystem_ = nullptr;
  }
  KSDeleteObject(filePool_);
  filePool_ = nullptr;
  entries_ = KSUT::KSVector<Entry>();
  free_ = KSUT::KSVector<Entry*>();
  factories_ = KSUT::KSVector<KSInterpreterFactory*>();
  flags_.fetch_and(~kInitialized, std::memory_order_acq_rel);
  return true;
}

void KSResourceManagerImpl::Terminate() {
  flags_.fetch_or(kTerminating, std::memory_order_acq_rel);
  taskManager_.Terminate();
}

KSResourceFileLoadEventQueue* KSResourceManagerImpl::CreateFileLoadEventQueue() {
  RequireInitialized(518, "KSResourceManager But non-initialization.");
  auto* queue = KSNewObject<KSResourceFileLoadEventQueue>(resourceAllocator_, this, GetBackAllocator());
  if (!queue) return nullptr;
  if (fileQueueCapacity_ == 0 || !queue->Initialize(fileQueueCapacity_, filePool_)) {
    KSDeleteObject(queue);
    return nullptr;
  }
  return queue;
}

KSResourceInfo* KSResourceManagerImpl::AcquireResourceInfo(KSResourceRequest& request) {
  RequireInitialized(972, "KSResourceManagerが未初期化です");
  ScopedLock lock(lock_);
  if (free_.empty()) return nullptr;
  Entry* entry = free_.back();
  free_.pop_back();
  entry->path->assign(request.GetPathText());
  entry->beginOffset = request.GetBeginOffset();
  entry->endOffset = request.GetEndOffset();
  entry->lentInfo = entry->info;
  entry->lent = 1;
  entry->info->Reset();
  KSResourceKey key;
  key.path = entry->path->c_str();
  key.beginOffset = entry->beginOffset;
  key.endOffset = entry->endOffset;
  key.info = entry->info;
  entry->info->SetKey(key);
  request.SetKey(key);
  return entry->info;
}

void KSResourceManagerImpl::ReleaseResourceInfo(KSResourceInfo* info) {
  RequireInitialized(769, "KSResourceManagerが未初期化です");
  if (!info) return;
  if (!info->IsTaskDone()) taskManager_.NotifyResourceCancelled(info);
  ScopedLock lock(lock_);
  info->MarkClientReleased();
  ReturnResourceInfo(info);
}

void KSResourceManagerImpl::ReturnResourceInfo(KSResourceInfo* info) {
  ScopedLock lock(lock_);
  if (!info || !info->IsTaskDone() || !info->IsClientReleased() || info->IsReferenced()) return;
  for (Entry& entry : entries_) {
    if (entry.info != info) continue;
    if (!entry.lent) return;
    entry.path->clear();
    entry.beginOffset = 0;
    entry.endOffset = 0;
    entry.lentInfo = nullptr;
    entry.lent = 0;
    free_.push_back(&entry);
    info->FreeBuffer();
    return;
  }
}

KSResourceInfo* KSResourceManagerImpl::FindResourceInfo(const KSResourceKey& key) {
  if (!IsInitialized()) return nullptr;
  ScopedLock lock(lock_);
  for (size_t i = entries_.size(); i-- > 0;) {
    Entry& entry = entries_[i];
    if (!entry.lentInfo || entry.lentInfo != key.info || entry.beginOffset != key.beginOffset ||
        entry.endOffset != key.endOffset || !SamePathIgnoringCase(*entry.path, key.path))
      continue;
    entry.info->AddRef();
    return entry.info;
  }
  return nullptr;
}

void KSResourceManagerImpl::NotifyBufferReleased(KSKR::KSAllocator* allocator, uint64_t size) {
  taskManager_.NotifyBufferReleased(allocator, size);
}

void KSResourceManagerImpl::TaskDoneResourceInfo(KSResourceInfo* info) {
  ScopedLock lock(lock_);
  info->MarkTaskDone();
  ReturnResourceInfo(info);
}

KSResourceInterpreter* KSResourceManagerImpl::CreateInterpreter(uint8_t typeByte) {
  RequireInitialized(597, "KSResourceManagerが未初期化です");
  for (KSInterpreterFactory* factory : factories_)
    if (KSResourceInterpreter* interpreter = factory->CreateInterpreter(typeByte)) return interpreter;
  return nullptr;
}

bool KSResourceManagerImpl::RegisterInterpreterFactory(KSInterpreterFactory* factory) {
  if (!factory) return false;
  factories_.push_back(factory);
  return true;
}

bool KSResourceManagerImpl::UnregisterInterpreterFactory(KSInterpreterFactory* factory) {
  RequireInitialized(644, "KSResourceManagerが未初期化です");
  for (size_t i = 0; i < factories_.size(); ++i) {
    if (factories_[i] != factory) continue;
    factories_.erase(factories_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

void KSResourceManagerImpl::StopAcceptingRequests() {
  RequireInitialized(428, "KSResourceManager but non-initialization");
  taskManager_.StopAcceptingRequests();
}

void KSResourceManagerImpl::ResumeAcceptingRequests() {
  RequireInitialized(446, "KSResourceManager But non-initialization.");
  taskManager_.ResumeAcceptingRequests();
}

void KSResourceManagerImpl::SetLoaderThrottle(bool on, uint32_t microseconds) {
  if (!IsTerminating()) taskManager_.SetLoaderThrottle(on, microseconds);
}

void KSResourceManagerImpl::SetLoaderPause(bool on) {
  if (!IsTerminating()) taskManager_.SetLoaderPause(on);
}

void KSResourceManagerImpl::SetTaskManagerThreadPriority(int32_t priority, uint32_t idleSleep) {
  RequireInitialized(877, "KSResourceManagerが未初期化です");
  taskManager_.SetThreadPriority(priority, idleSleep);
}

uint64_t KSResourceManagerImpl::GetResourceInfoMemorySize() const {
  return static_cast<uint64_t>(entries_.size()) * sizeof(KSResourceInfo);
}

uint32_t KSResourceManagerImpl::GetFreeInfoCount() {
  ScopedLock lock(lock_);
  return static_cast<uint32_t>(free_.size());
}

} // namespace KSRS
