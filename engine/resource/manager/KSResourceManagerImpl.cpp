// Implements KSResourceManagerImpl: the resource manager.
#include "engine/resource/manager/KSResourceManagerImpl.h"

#include "engine/io/file/KSFile.h"
#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/resource/cache/CacheSystem.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/request/KSResourceRequest.h"
#include "engine/resource/stream/KSResourceStreamLoadEventQueue.h"
#include "engine/resource/stream/StreamTaskPool.h"
#include "engine/resource/task/FileTaskPool.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSRS {

namespace {
constexpr const char* kManagerImplSource = "KSResourceManagerImpl";

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SamePathIgnoringCase(const KSTX::KSWString& a, const char16_t* b) {
  if (!b) return false;
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

// Heap areas are aligned for the heaps' own tables and pages.
constexpr size_t kHeapAreaAlignment = 128;

template <class Heap> bool CreateHeap(Heap& heap, KSKR::KSAllocator* source, uint64_t size) {
  if (size > SIZE_MAX) return false;
  void* area = source->AllocateAligned(static_cast<size_t>(size), kHeapAreaAlignment);
  if (!area) return false;
  if (heap.Initialize(area, static_cast<size_t>(size), 0)) return true;
  source->Free(area);
  return false;
}

template <class Heap> void ReleaseHeap(Heap& heap, KSKR::KSAllocator* source) {
  void* area = heap.GetArea();
  if (area && heap.Finalize()) source->Free(area);
}

// The file system's route into the cache file. Files are opened on any
// thread, the loaders' included, while the manager may be finalising: the
// route never waits for the manager, and a cache system handed out is held
// by a reference until its operator exists (the operator keeps its own).
struct CacheRoute {
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock;
  KSRSD::CacheSystem* system = nullptr;
  KSIO::KSCacheFileOperatorFactory previous = nullptr;
};

CacheRoute& Route() {
  static CacheRoute* route = new CacheRoute();
  return *route;
}
} // namespace

void KSResourceManagerImpl::OpenCacheRoute(KSRSD::CacheSystem* system) {
  CacheRoute& route = Route();
  {
    KSKR::KSScopedLock lock(route.lock);
    route.system = system;
  }
  route.previous = KSIO::KSSetCacheFileOperatorFactory(&KSResourceManagerImpl::CreateCacheFileOperator);
}

void KSResourceManagerImpl::CloseCacheRoute(KSRSD::CacheSystem* system) {
  CacheRoute& route = Route();
  KSKR::KSScopedLock lock(route.lock);
  if (route.system != system) return;
  route.system = nullptr;
  KSIO::KSSetCacheFileOperatorFactory(route.previous);
  route.previous = nullptr;
}

KSIO::KSFileOperator* KSResourceManagerImpl::CreateCacheFileOperator(KSTX::KSWString& path, const char16_t* fileName,
                                                                     KSIO::KSFile* file, KSKR::KSAllocator* allocator) {
  CacheRoute& route = Route();
  KSRSD::CacheSystem* system = nullptr;
  {
    KSKR::KSScopedLock lock(route.lock);
    system = route.system;
    if (system) system->AddRef();
  }
  if (!system) return nullptr;
  KSIO::KSFileOperator* op = system->CreateOperator(path, fileName, file, allocator, false);
  system->Release();
  return op;
}

bool KSResourceManagerImpl::GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name) {
  if (!IsInitialized() || !path) return false;
  taskManager_.GetCacheFileName(path, patch, name);
  return true;
}

bool KSResourceManagerImpl::PushCacheGroupCommand(const int32_t* groupId, uint8_t flag, GroupCallback callback,
                                                  uint64_t userValue) {
  if (!IsInitialized() || !groupId) return false;
  taskManager_.GetCacheableLoader()->QueueGroupCommand(groupId, flag, callback, userValue);
  return true;
}

KSResourceManagerImpl::KSResourceManagerImpl() = default;

KSResourceManagerImpl::~KSResourceManagerImpl() { Finalize(); }

void KSResourceManagerImpl::RequireInitialized(int32_t line, const char* message) const {
  if (!IsInitialized()) KS_PANIC(kManagerImplSource, line, "%s", message);
}

bool KSResourceManagerImpl::Initialize(KSKR::KSAllocator* allocator, uint64_t mainHeapSize, uint64_t resourceHeapSize,
                                       uint32_t infoCount, uint32_t fileQueueCapacity, uint32_t streamQueueCapacity,
                                       KSRSD::TransferTaskManager::AllocationGate gate, void* gateUser,
                                       KSRSD::TransferTaskManager::ReleaseNotification release, void* releaseUser) {
  if (IsInitialized()) return true;
  KSKR::KSScopedLock init(initLock_);
  if (IsInitialized()) return true;
  if (!allocator) return false;
  flags_.store(0, std::memory_order_release);
  if (!CreateHeaps(allocator, mainHeapSize, resourceHeapSize)) {
    TearDown();
    return false;
  }

  const int32_t cacheType = static_cast<int32_t>(
      KSSY::KSRuntime::GetInstance()->GetPropertyTable()->GetFloat(u"Core.Resource.CacheType", 0.0f));
  if (cacheType == 1) {
    // On the caller's allocator, not in the manager's heaps: a file opened
    // through the cache keeps the cache system alive, and may be closed only
    // after the heaps are gone.
    cacheSystem_ = KSNewObject<KSRSD::CacheSystem>(heapSource_);
    if (cacheSystem_ && !cacheSystem_->OpenCacheSystem(heapSource_)) {
      // Without its file the cache could never hold anything.
      cacheSystem_->ReleaseCacheSystem();
      cacheSystem_ = nullptr;
    }
  }
  fileQueueCapacity_ = fileQueueCapacity;
  streamQueueCapacity_ = streamQueueCapacity;
  if (!taskManager_.Initialize(this, resourceAllocator_, fileQueueCapacity, streamQueueCapacity, cacheSystem_, gate,
                               gateUser, release, releaseUser)) {
    TearDown();
    return false;
  }
  filePool_ = KSNewObject<KSRSD::FileTaskPool>(&backAllocator_, &backAllocator_);
  streamPool_ = KSNewObject<KSRSD::StreamTaskPool>(&backAllocator_, &backAllocator_);
  if (!filePool_ || !streamPool_ || !CreateInfos(infoCount ? infoCount : 1024)) {
    TearDown();
    return false;
  }
  if (cacheSystem_) OpenCacheRoute(cacheSystem_);
  flags_.fetch_or(kInitialized, std::memory_order_acq_rel);
  return true;
}

bool KSResourceManagerImpl::CreateHeaps(KSKR::KSAllocator* source, uint64_t mainHeapSize, uint64_t resourceHeapSize) {
  heapSource_ = source;
  mainAllocator_ = source;
  resourceAllocator_ = source;
  if (mainHeapSize) {
    if (!CreateHeap(mainHeap_, source, mainHeapSize)) return false;
    mainAllocator_ = mainHeap_.GetAllocator();
  }
  if (resourceHeapSize) {
    if (!CreateHeap(resourceHeap_, source, resourceHeapSize)) return false;
    resourceAllocator_ = resourceHeap_.GetAllocator();
  }
  backAllocator_.SetTarget(resourceAllocator_);
  return true;
}

bool KSResourceManagerImpl::CreateInfos(uint32_t count) {
  // The tables are sized once; a heap too small for them fails here instead
  // of stopping the program.
  const bool reserved = KSKR::KSAllocationTransaction::Run([&] {
    entries_ = KSUT::KSVector<Entry>(resourceAllocator_);
    free_ = KSUT::KSVector<Entry*>(resourceAllocator_);
    factories_ = KSUT::KSVector<KSInterpreterFactory*>(resourceAllocator_);
    entries_.reserve(count);
    free_.reserve(count);
    factories_.reserve(4);
  });
  if (!reserved) return false;
  defaultFactory_.SetAllocator(&backAllocator_);
  factories_.push_back(&defaultFactory_);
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
  return true;
}

void KSResourceManagerImpl::DestroyInfos() {
  for (Entry& entry : entries_) {
    if (entry.info) entry.info->FreeBuffer();
    KSDeleteObject(entry.info);
    KSDeleteObject(entry.path);
  }
  entries_ = KSUT::KSVector<Entry>();
  free_ = KSUT::KSVector<Entry*>();
  factories_ = KSUT::KSVector<KSInterpreterFactory*>();
}

void KSResourceManagerImpl::TearDown() {
  if (taskManager_.GetOwner()) {
    taskManager_.StopThread();
    taskManager_.Finalize();
  }
  DestroyInfos();
  if (cacheSystem_) {
    CloseCacheRoute(cacheSystem_);
    // Operators still open on cached files keep it alive until they close.
    cacheSystem_->ReleaseCacheSystem();
    cacheSystem_ = nullptr;
  }
  KSDeleteObject(filePool_);
  filePool_ = nullptr;
  KSDeleteObject(streamPool_);
  streamPool_ = nullptr;
  backAllocator_.SetTarget(nullptr);
  ReleaseHeap(resourceHeap_, heapSource_);
  ReleaseHeap(mainHeap_, heapSource_);
  heapSource_ = nullptr;
  mainAllocator_ = nullptr;
  resourceAllocator_ = nullptr;
}

bool KSResourceManagerImpl::Finalize() {
  if (!IsInitialized()) return true;
  KSKR::KSScopedLock init(initLock_);
  if (!IsInitialized()) return true;
  taskManager_.StopThread();
  if (!taskManager_.Finalize()) return false;
  TearDown();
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

KSResourceStreamLoadEventQueue* KSResourceManagerImpl::CreateStreamLoadEventQueue() {
  RequireInitialized(558, "KSResourceManagerが未初期化です");
  auto* queue = KSNewObject<KSResourceStreamLoadEventQueue>(resourceAllocator_, this, GetBackAllocator());
  if (!queue) return nullptr;
  if (streamQueueCapacity_ == 0 || !queue->Initialize(streamQueueCapacity_, streamPool_)) {
    KSDeleteObject(queue);
    return nullptr;
  }
  return queue;
}

KSResourceInfo* KSResourceManagerImpl::AcquireResourceInfo(KSResourceRequest& request) {
  RequireInitialized(972, "KSResourceManagerが未初期化です");
  KSKR::KSScopedLock lock(lock_);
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
  KSKR::KSScopedLock lock(lock_);
  info->MarkClientReleased();
  ReturnResourceInfo(info);
}

void KSResourceManagerImpl::ReturnResourceInfo(KSResourceInfo* info) {
  KSKR::KSScopedLock lock(lock_);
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
  KSKR::KSScopedLock lock(lock_);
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
  KSKR::KSScopedLock lock(lock_);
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
  KSKR::KSScopedLock lock(lock_);
  return static_cast<uint32_t>(free_.size());
}

} // namespace KSRS
