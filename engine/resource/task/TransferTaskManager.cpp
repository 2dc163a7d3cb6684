// Implements TransferTaskManager: the scheduler of the loading pipeline, thread "Core.Res.TaskManager".
#include "engine/resource/task/TransferTaskManager.h"

#include <algorithm>
#include <atomic>

#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/stream/KSResourceStreamLoadEventQueue.h"
#include "engine/resource/task/FileTaskTable.h"
#include "engine/resource/task/TransferTask.h"
#include "engine/resource/task/TransferTaskPool.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/KSPropertyTable.h"
#include "engine/runtime/KSRuntime.h"

namespace KSRSD {

namespace {
constexpr const char* kTransferManagerSource = "TransferTaskManager";
constexpr uint64_t kStackSize = 8192;

const char16_t* FileTimingName() { return u"KS.Core.Resource.Performance.BDVD"; }

KSSY::KSPropertyTable* Properties() { return KSSY::KSRuntime::GetInstance()->GetPropertyTable(); }

using TaskList = KSUT::KSVector<TransferTask*>;

void ReleaseTo(TransferTaskTable& table, TransferTask* task) {
  task->Release(table.allocator);
  if (table.pool) table.pool->Return(task);
}

// Admits waiting tasks to an active list in order, chaining each admitted
// task behind the last active one so that output buffers are allocated in
// admission order. With stopAtFull the scan ends at the first task that
// finds the list full.
void Admit(TaskList& from, TaskList& to, int32_t limit, bool stopAtFull) {
  size_t kept = 0;
  bool stopped = false;
  for (size_t i = 0; i < from.size(); ++i) {
    TransferTask* task = from[i];
    if (!stopped && task->IsExemptFromLoadLimit()) {
      to.push_back(task);
      continue;
    }
    if (!stopped && static_cast<int64_t>(to.size()) < limit) {
      if (to.empty()) {
        task->SetSetupPermitted(1);
      } else {
        TransferTask* last = to.back();
        last->SetNextInSetupOrder(task);
        task->SetSetupPermitted(last->HasFlag(kTaskBufferAllocated) ? 1 : 0);
      }
      to.push_back(task);
      continue;
    }
    if (stopAtFull) stopped = true;
    from[kept++] = task;
  }
  from.resize(kept);
}

void RetireFinalized(TaskList& from, TaskList& finished) {
  size_t count = 0;
  while (count < from.size() && from[count]->HasFlag(kTaskFinalized)) {
    finished.push_back(from[count]);
    ++count;
  }
  from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
}

void RetireEveryFinalized(TaskList& from, TaskList& finished) {
  size_t kept = 0;
  for (TransferTask* task : from) {
    if (task->HasFlag(kTaskFinalized))
      finished.push_back(task);
    else
      from[kept++] = task;
  }
  from.resize(kept);
}

// Sorts the queue's new tasks into the waiting lists; a task that cannot
// start is finalised at once. Under the table's write lock.
void StartNewTasks(TransferTaskTable& table) {
  for (TransferTask* task : table.newTasks) {
    if (!task->Start()) {
      task->Finalize();
      table.finished.push_back(task);
    } else if (task->IsCacheOnly()) {
      table.waitingCache.push_back(task);
    } else {
      table.waiting.push_back(task);
    }
  }
  table.newTasks.clear();
}
} // namespace

TransferTaskManager::TransferTaskManager() : fileLoader_(&FileTimingName) {}

TransferTaskManager::~TransferTaskManager() {
  StopThread();
  if (owner_) Finalize();
}

bool TransferTaskManager::Initialize(KSRS::KSResourceManagerImpl* owner, KSKR::KSAllocator* allocator,
                                     uint32_t fileCapacity, uint32_t streamCapacity, CacheSystem* cacheSystem,
                                     AllocationGate gate, void* gateUser, ReleaseNotification release,
                                     void* releaseUser) {
  if (owner_ || !owner || !allocator) return false;
  KSSY::KSPropertyTable* properties = Properties();
  maxFileLoadNum_ = static_cast<int32_t>(properties->GetFloat(u"Core.Resource.MaxFileLoadNum", 16.0f));
  const uint32_t workBuffers = static_cast<uint32_t>(properties->GetFloat(u"Core.Resource.WorkBufferNum", 2.0f));
  const int32_t onceReadSize = properties->GetInt(u"Core.Resource.OnceReadSize", 65536);
  terminateCacheRequest_ = properties->GetBool(u"Core.Resource.TerminateCacheRequest", false);
  if (!workBufferPool_.Create(allocator, static_cast<uint64_t>(onceReadSize > 0 ? onceReadSize : 65536),
                              workBuffers * 2))
    return false;
  if (!decompressTaskList_.Initialize(allocator)) {
    workBufferPool_.Destroy();
    return false;
  }

  postProcessorCount_ = properties->GetUInt(u"Core.Resource.PostProcessorNum", 1);
  if (postProcessorCount_ == 0) postProcessorCount_ = 1;
  void* block = allocator->AllocateAligned(sizeof(PostProcessor) * postProcessorCount_, 16);
  if (!block) {
    decompressTaskList_.Finalize(&workBufferPool_);
    workBufferPool_.Destroy();
    return false;
  }
  postProcessors_ = static_cast<PostProcessor*>(block);
  for (uint32_t i = 0; i < postProcessorCount_; ++i)
    new (&postProcessors_[i]) PostProcessor();
  allocator_ = allocator;
  for (uint32_t i = 0; i < postProcessorCount_; ++i) {
    char16_t key[64];
    const char16_t prefix[] = u"Core.Resource.PostProcessorThreadAffinityMask_";
    size_t at = 0;
    for (; prefix[at]; ++at)
      key[at] = prefix[at];
    char16_t digits[12];
    size_t count = 0;
    uint32_t value = i;
    do {
      digits[count++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value);
    while (count)
      key[at++] = digits[--count];
    key[at] = 0;
    uint32_t affinity = properties->GetUInt(std::u16string_view(key, at), 0xFFFFFFFFu);
    if (i == 0 && affinity == 0xFFFFFFFFu)
      affinity = properties->GetUInt(u"Core.Resource.PostProcessorThreadAffinityMask", 240);
    if (!postProcessors_[i].Initialize(allocator, nullptr, &workBufferPool_, &decompressTaskList_, affinity)) {
      DestroyPostProcessors();
      decompressTaskList_.Finalize(&workBufferPool_);
      workBufferPool_.Destroy();
      allocator_ = nullptr;
      return false;
    }
  }

  useSystemCache_ =
      properties->GetBool(u"Core.Resource.UseSystemCache", false) && KSSY::KSRuntime::GetInstance()->IsCacheMounted();
  forceHddFileCache_ = properties->GetBool(u"Core.Resource.ForceHDDFileCache", false);
  const int32_t subdirectories = properties->GetInt(u"Core.Resource.SystemCacheSubDirNum", 16);
  if (!cacheableLoader_.InitializeCacheable(allocator, useSystemCache_, subdirectories, postProcessors_,
                                            postProcessorCount_, &workBufferPool_, cacheSystem, &decompressTaskList_) ||
      !fileLoader_.Initialize(allocator, postProcessors_, postProcessorCount_, &cacheableLoader_, &workBufferPool_,
                              cacheSystem, &decompressTaskList_)) {
    cacheableLoader_.Shutdown();
    fileLoader_.Shutdown();
    DestroyPostProcessors();
    decompressTaskList_.Finalize(&workBufferPool_);
    workBufferPool_.Destroy();
    allocator_ = nullptr;
    return false;
  }
  loaders_[0] = &cacheableLoader_;
  loaders_[1] = &fileLoader_;
  owner_ = owner;
  fileRegistrations_ = KSNewObject<KSUT::KSVector<FileRegistration>>(allocator, allocator);
  if (!fileRegistrations_)
    KS_PANIC(kTransferManagerSource, __LINE__, "Tried to create container with incompatible heap.");
  fileRegistrations_->reserve(fileCapacity ? fileCapacity : 64);
  streamRegistrations_ = KSNewObject<KSUT::KSVector<StreamRegistration>>(allocator, allocator);
  if (!streamRegistrations_)
    KS_PANIC(kTransferManagerSource, __LINE__, "Tried to create container with incompatible heap.");
  streamRegistrations_->reserve(streamCapacity);
  gate_ = gate;
  gateUser_ = gateUser;
  release_ = release;
  releaseUser_ = releaseUser;
  terminate_.store(0, std::memory_order_release);
  workSignal_.Set(false);

  running_.store(true, std::memory_order_release);
  const uint32_t affinity = properties->GetUInt(u"Core.Resource.TaskManagerThreadAffinityMask", 0xFFFFFFFFu);
  thread_ = KSNewObject<KSKR::KSThread>(KSGetSystemHeapAllocator(), this, kStackSize, static_cast<int32_t>(affinity),
                                        "Core.Res.TaskManager", 0);
  if (thread_) thread_->Start();
  return true;
}

void TransferTaskManager::DestroyPostProcessors() {
  if (!postProcessors_) return;
  for (uint32_t i = 0; i < postProcessorCount_; ++i) {
    postProcessors_[i].Terminate();
    postProcessors_[i].~PostProcessor();
  }
  allocator_->Free(postProcessors_);
  postProcessors_ = nullptr;
  postProcessorCount_ = 0;
}

void TransferTaskManager::StopThread() {
  if (!thread_) return;
  running_.store(false, std::memory_order_release);
  workSignal_.Set(true);
  thread_->Wait(KSKR::KS_INFINITE);
  KSDeleteObject(thread_);
  thread_ = nullptr;
}

bool TransferTaskManager::Finalize() {
  DestroyPostProcessors();
  decompressTaskList_.Finalize(&workBufferPool_);
  cacheableLoader_.Shutdown();
  fileLoader_.Shutdown();
  gate_ = nullptr;
  gateUser_ = nullptr;
  release_ = nullptr;
  releaseUser_ = nullptr;
  workBufferPool_.Destroy();
  KSDeleteObject(fileRegistrations_);
  fileRegistrations_ = nullptr;
  KSDeleteObject(streamRegistrations_);
  streamRegistrations_ = nullptr;
  owner_ = nullptr;
  allocator_ = nullptr;
  return true;
}

void TransferTaskManager::Run(KSKR::KSThreadContext& context) {
  (void)context;
  while (running_.load(std::memory_order_acquire)) {
    if (workSignal_.TryLock() != 0)
      workSignal_.Lock(KSKR::KS_INFINITE);
    else if (const uint32_t interval = passInterval_.load(std::memory_order_acquire))
      KSSleepMicroseconds(static_cast<int32_t>(interval));
    if (!running_.load(std::memory_order_acquire)) break;

    KSKR::KSScopedLock files(fileLock_);
    KSKR::KSScopedLock streams(streamLock_);
    KSUT::KSVector<FileRegistration>& registrations = *fileRegistrations_;
    if (!hold_.load(std::memory_order_acquire)) {
      for (FileRegistration& registration : registrations)
        registration.queue->ProcessCommands();
    }
    // Streams keep flowing while file requests are held.
    for (StreamRegistration& registration : *streamRegistrations_)
      registration.queue->ProcessRequests();
    if (registrations.empty() && streamRegistrations_->empty()) {
      workSignal_.Set(false);
    } else {
      if (!registrations.empty()) {
        std::stable_sort(registrations.begin(), registrations.end(),
                         [](const FileRegistration& a, const FileRegistration& b) { return a.priority > b.priority; });
        Schedule(registrations.front());
      }
      ScheduleStreams();
    }
  }
  KSKR::KSScopedLock files(fileLock_);
  KSKR::KSScopedLock streams(streamLock_);
  DrainAll();
}

void TransferTaskManager::UpdateInOrder(TaskList& list) {
  uint32_t permission = 1;
  for (TransferTask* task : list) {
    if (permission) task->SetSetupPermitted(1);
    if (!task->Update()) break;
    permission = permission && task->HasFlag(kTaskBufferAllocated) ? 1 : 0;
  }
}

void TransferTaskManager::CompleteDelivered(TaskList& list) {
  for (TransferTask* task : list) {
    if (!task->IsDelivered()) break;
    if (!task->HasFlag(kTaskCompleted)) task->Complete();
  }
}

void TransferTaskManager::Schedule(FileRegistration& registration) {
  if (!registration.queue) KS_PANIC(kTransferManagerSource, __LINE__, "Invalid Parameter...");
  const bool empty = ScheduleTable(*registration.table, false);
  if (empty && registration.queue->CountQueuedRequests() == 0) {
    registration.queue->MarkDetached();
    KSUT::KSVector<FileRegistration>& registrations = *fileRegistrations_;
    const size_t index = static_cast<size_t>(&registration - registrations.data());
    registrations[index] = registrations.back();
    registrations.pop_back();
  }
}

void TransferTaskManager::ScheduleStreams() {
  KSUT::KSVector<StreamRegistration>& registrations = *streamRegistrations_;
  for (size_t i = 0; i < registrations.size();) {
    StreamRegistration& registration = registrations[i];
    if (!registration.queue) KS_PANIC(kTransferManagerSource, __LINE__, "Invalid Parameter...");
    // A request queued after this pass took the requests would be stranded
    // by detaching now, although its flush found the queue registered.
    if (ScheduleTable(*registration.table, true) && registration.queue->CountQueuedRequests() == 0) {
      registration.queue->MarkDetached();
      registrations[i] = registrations.back();
      registrations.pop_back();
      continue;
    }
    ++i;
  }
}

bool TransferTaskManager::ScheduleTable(TransferTaskTable& table, bool retireAnywhere) {
  {
    KSKR::KSScopedLock write(table.lock);
    StartNewTasks(table);
    Admit(table.waiting, table.active, table.maxLoads, false);
    if (table.active.empty()) Admit(table.waitingCache, table.activeCache, table.maxLoads, true);
  }
  {
    KSKR::KSScopedReadLock read(table.lock);
    UpdateInOrder(table.active);
    CompleteDelivered(table.active);
    if (table.active.empty()) UpdateInOrder(table.activeCache);
    CompleteDelivered(table.activeCache);
  }
  KSKR::KSScopedLock write(table.lock);
  if (retireAnywhere) {
    RetireEveryFinalized(table.active, table.finished);
  } else {
    RetireFinalized(table.active, table.finished);
    if (table.active.empty()) RetireFinalized(table.activeCache, table.finished);
  }
  for (TransferTask* task : table.finished)
    ReleaseTo(table, task);
  table.finished.clear();
  return table.CountLocked() == 0;
}

void TransferTaskManager::DrainTable(TransferTaskTable& table) {
  KSKR::KSScopedLock write(table.lock);
  for (TaskList* list : {&table.active, &table.activeCache, &table.waiting, &table.waitingCache})
    for (TransferTask* task : *list)
      task->RequestCancel(false);
  for (TransferTask* task : table.newTasks)
    task->Finalize();
  for (TaskList* list : {&table.active, &table.activeCache, &table.waiting, &table.waitingCache, &table.newTasks}) {
    table.finished.insert(table.finished.end(), list->begin(), list->end());
    list->clear();
  }
  // The loaders wind up the outstanding requests of cancelled tasks; each
  // round gives them a moment instead of spinning on their status words.
  while (!table.finished.empty()) {
    bool progressed = false;
    for (size_t i = 0; i < table.finished.size();) {
      TransferTask* task = table.finished[i];
      if (task->HasFlag(kTaskFinalized)) {
        ReleaseTo(table, task);
        table.finished.erase(table.finished.begin() + static_cast<std::ptrdiff_t>(i));
        progressed = true;
        continue;
      }
      task->Update();
      if (task->HasFlag(kTaskFinalized)) continue;
      ++i;
    }
    if (!progressed && !table.finished.empty()) KSSleepMicroseconds(1000);
  }
}

void TransferTaskManager::DrainAll() {
  if (fileRegistrations_)
    for (FileRegistration& registration : *fileRegistrations_)
      DrainTable(*registration.table);
  if (streamRegistrations_)
    for (StreamRegistration& registration : *streamRegistrations_)
      DrainTable(*registration.table);
}

template <class Registration, class Queue>
bool TransferTaskManager::Register(KSUT::KSVector<Registration>* registrations, KSKR::KSPlainLightMutex& lock,
                                   Queue* queue, Registration entry) {
  if (!running_.load(std::memory_order_acquire) || !queue || !registrations) return false;
  {
    KSKR::KSScopedLock hold(lock);
    const bool present = std::any_of(registrations->begin(), registrations->end(),
                                     [queue](const Registration& registration) { return registration.queue == queue; });
    if (!present) registrations->push_back(entry);
  }
  workSignal_.Set(true);
  return true;
}

template <class Registration, class Queue>
bool TransferTaskManager::Unregister(KSUT::KSVector<Registration>* registrations, KSKR::KSPlainLightMutex& lock,
                                     Queue* queue) {
  if (!registrations) return false;
  KSKR::KSScopedLock hold(lock);
  for (Registration& registration : *registrations) {
    if (registration.queue != queue) continue;
    DrainTable(*registration.table);
    registration = registrations->back();
    registrations->pop_back();
    return true;
  }
  return false;
}

bool TransferTaskManager::RegisterFileQueue(KSRS::KSResourceFileLoadEventQueue* queue) {
  return Register(fileRegistrations_, fileLock_, queue,
                  queue ? FileRegistration{queue, queue->GetTaskTable(), static_cast<uint32_t>(queue->GetPriority())}
                        : FileRegistration{});
}

bool TransferTaskManager::UnregisterFileQueue(KSRS::KSResourceFileLoadEventQueue* queue) {
  return Unregister(fileRegistrations_, fileLock_, queue);
}

bool TransferTaskManager::RegisterStreamQueue(KSRS::KSResourceStreamLoadEventQueue* queue) {
  return Register(streamRegistrations_, streamLock_, queue,
                  queue ? StreamRegistration{queue, queue->GetTaskTable()} : StreamRegistration{});
}

bool TransferTaskManager::UnregisterStreamQueue(KSRS::KSResourceStreamLoadEventQueue* queue) {
  return Unregister(streamRegistrations_, streamLock_, queue);
}

void TransferTaskManager::NotifyResourceCancelled(KSRS::KSResourceInfo* info) {
  if (info && info->GetFileQueue()) {
    info->GetFileQueue()->CancelTask(info);
  } else if (KSRS::KSResourceOutputBufferHost* host = info ? info->GetStreamQueue() : nullptr) {
    // Only stream queues host output buffers.
    static_cast<KSRS::KSResourceStreamLoadEventQueue*>(host)->CancelTaskOf(info);
  }
  workSignal_.Set(true);
}

FileLoader* TransferTaskManager::ChooseLoader(const char16_t* path, bool applyFirstAliasList) {
  return KSIO::KSFileSystem::GetMediaType(path, applyFirstAliasList) != 0 ? static_cast<FileLoader*>(&fileLoader_)
                                                                          : &cacheableLoader_;
}

void TransferTaskManager::ResumeAcceptingRequests() {
  hold_.store(false, std::memory_order_release);
  workSignal_.Set(true);
}

template <class Registration>
bool TransferTaskManager::AnyTasks(KSUT::KSVector<Registration>* registrations, KSKR::KSPlainLightMutex& lock) {
  if (!registrations) return false;
  KSKR::KSScopedLock hold(lock);
  return std::any_of(registrations->begin(), registrations->end(),
                     [](const Registration& registration) { return registration.table->Count() != 0; });
}

bool TransferTaskManager::HasFileTasks() { return AnyTasks(fileRegistrations_, fileLock_); }

bool TransferTaskManager::HasStreamTasks() { return AnyTasks(streamRegistrations_, streamLock_); }

void TransferTaskManager::SetThreadPriority(int32_t level, uint32_t passInterval) {
  if (!thread_) return;
  thread_->SetPriority(level);
  passInterval_.store(passInterval, std::memory_order_release);
}

void TransferTaskManager::SetLoaderThrottle(bool on, uint32_t microseconds) {
  for (FileLoader* loader : loaders_)
    if (loader) loader->SetThrottle(on, on ? microseconds : 0);
}

void TransferTaskManager::SetLoaderPause(bool on) {
  for (FileLoader* loader : loaders_)
    if (loader) loader->SetPause(on);
}

void TransferTaskManager::SetPostProcessorMode(uint32_t index, int32_t mode) {
  if (index < postProcessorCount_) postProcessors_[index].SetMode(mode);
}

int32_t TransferTaskManager::GetPostProcessorMode(uint32_t index) const {
  return index < postProcessorCount_ ? postProcessors_[index].GetMode() : 0;
}

void TransferTaskManager::Terminate() {
  terminate_.fetch_or(kTerminateBit, std::memory_order_acq_rel);
  for (FileLoader* loader : loaders_)
    if (loader) loader->SetControlFlags(FileLoader::kControlTerminate);
  workSignal_.Set(true);
}

bool TransferTaskManager::CallAllocationGate(KSKR::KSAllocator* allocator, uint64_t size, uint64_t alignment) {
  return !gate_ || gate_(allocator, size, alignment, gateUser_);
}

void TransferTaskManager::NotifyBufferReleased(KSKR::KSAllocator* allocator, uint64_t size) {
  if (release_) release_(allocator, size, releaseUser_);
}

void TransferTaskManager::GetCacheFileName(const char16_t* path, bool patch, KSTX::KSWString& name) {
  cacheableLoader_.GetCacheManager().GetCacheFileName(path, patch, name);
}

} // namespace KSRSD
