// Implements KSResourceStreamLoadEventQueue: the stream-request queue.
#include "engine/resource/stream/KSResourceStreamLoadEventQueue.h"

#include <atomic>

#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"
#include "engine/resource/manager/KSResourceManagerImpl.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/stream/StreamTaskPool.h"
#include "engine/resource/task/TransferTaskTable.h"
#include "engine/runtime/KSPanic.h"

namespace KSRS {

namespace {
constexpr const char* kEventQueueSource = "KSResourceStreamLoadEventQueue";

} // namespace

KSResourceStreamLoadEventQueue::KSResourceStreamLoadEventQueue(KSResourceManagerImpl* manager,
                                                               KSKR::KSAllocator* allocator)
    : KSResourceLoadEventQueue(manager, allocator) {}

KSResourceStreamLoadEventQueue::~KSResourceStreamLoadEventQueue() { Finalize(); }

bool KSResourceStreamLoadEventQueue::Initialize(uint32_t capacity, KSRSD::StreamTaskPool* pool) {
  Finalize();
  table_ = KSNewObject<KSRSD::TransferTaskTable>(allocator_, allocator_);
  if (!table_) return false;
  table_->pool = pool;
  table_->capacity = capacity;
  if (taskManager_) {
    table_->maxLoads = taskManager_->GetMaxFileLoadNum();
    table_->terminateCacheRequests = taskManager_->GetTerminateCacheRequest();
  }
  table_->Reserve(capacity);
  pool_ = pool;
  const bool eventsCreated = events_.Create(allocator_);
  requests_ = KSNewObject<KSUT::KSVector<Request>>(allocator_, allocator_);
  boundInfos_ = KSNewObject<KSUT::KSVector<KSResourceInfo*>>(allocator_, allocator_);
  if (!eventsCreated || !requests_ || !boundInfos_) {
    Finalize();
    return false;
  }
  return true;
}

void KSResourceStreamLoadEventQueue::AbandonInfo(KSResourceInfo* info) {
  if (!info) return;
  info->MarkDone(false);
  if (manager_) manager_->TaskDoneResourceInfo(info);
}

bool KSResourceStreamLoadEventQueue::Finalize() {
  // Unregistered whatever the state says: a flush racing with the
  // scheduler's detaching may leave the queue registered in state 2, and a
  // registration must never outlive the queue.
  if (taskManager_ && table_) taskManager_->UnregisterStreamQueue(this);
  if (requests_) {
    KSUT::KSVector<Request> pending(allocator_);
    {
      KSKR::KSScopedLock lock(requestLock_);
      pending.swap(*requests_);
    }
    for (Request& entry : pending)
      AbandonInfo(entry.info);
    pending.clear();
    KSDeleteObject(requests_);
    requests_ = nullptr;
  }
  // Events go before the buffers: a handle that goes with its event may give
  // its buffers back.
  events_.Destroy();
  if (table_) {
    table_->ClearAll();
    KSDeleteObject(table_);
    table_ = nullptr;
  }
  pool_ = nullptr;
  ForgetInfos();
  buffers_.Destroy();
  state_.store(KS_QUEUE_CREATED, std::memory_order_release);
  return true;
}

KSResourceStreamHandle KSResourceStreamLoadEventQueue::RequestStream(KSResourceStreamRequest& request) {
  if (!request.IsValid() || !requests_) return KSResourceStreamHandle();
  KSResourceInfo* info = manager_ ? manager_->AcquireResourceInfo(request) : nullptr;
  if (!info) {
    PushEvent(request.GetKey(), KS_RESOURCE_RESULT_NO_RESOURCE_INFO, request.GetOwner());
    return KSResourceStreamHandle();
  }
  KSResourceStreamHandle handle(info, this);
  {
    KSKR::KSScopedLock lock(requestLock_);
    requests_->push_back(Request{KS_QUEUE_COMMAND_LOAD, info, request});
    RememberInfo(info);
  }
  return handle;
}

void KSResourceStreamLoadEventQueue::RememberInfo(KSResourceInfo* info) {
  for (KSResourceInfo* known : *boundInfos_)
    if (known == info) return;
  boundInfos_->push_back(info);
}

void KSResourceStreamLoadEventQueue::ForgetInfos() {
  KSUT::KSVector<KSResourceInfo*>* infos;
  {
    KSKR::KSScopedLock lock(requestLock_);
    infos = boundInfos_;
    boundInfos_ = nullptr;
  }
  if (!infos) return;
  for (KSResourceInfo* info : *infos) {
    if (info->GetStreamQueue() != this) continue;
    // The buffers' memory goes with the pool; the info must not hand them
    // back to a queue that is gone.
    while (info->PopOutputBuffer()) {
    }
    info->SetStreamQueue(nullptr);
  }
  KSDeleteObject(infos);
}

bool KSResourceStreamLoadEventQueue::Flush() {
  state_.store(KS_QUEUE_REGISTERED, std::memory_order_release);
  return taskManager_ && table_ && taskManager_->RegisterStreamQueue(this);
}

bool KSResourceStreamLoadEventQueue::PushEvent(const KSResourceKey& key, int32_t result, void* owner) {
  // The event's handle is found before the event lock is taken.
  return events_.Push(key, result, owner, this, manager_);
}

bool KSResourceStreamLoadEventQueue::PeekEvent(KSResourceStreamLoadEvent& event) { return events_.Peek(event); }

void KSResourceStreamLoadEventQueue::DiscardEvent() { events_.Discard(); }

uint64_t KSResourceStreamLoadEventQueue::CountEvents() { return events_.Count(); }

bool KSResourceStreamLoadEventQueue::SetStreamBuffers(uint64_t size, uint32_t count, KSKR::KSAllocator* allocator) {
  // Buffers still out would point into a freed block.
  if (buffers_.GetInUseCount() != 0) return false;
  return buffers_.Create(allocator ? allocator : allocator_, size, count);
}

void* KSResourceStreamLoadEventQueue::TakeStreamBuffer() { return buffers_.Take(); }

bool KSResourceStreamLoadEventQueue::TryReturnStreamBuffer(void* buffer) {
  // With the pool gone (the queue was finalised) nothing can be corrupted:
  // the buffer's memory went with the block.
  if (!buffers_.IsCreated()) return false;
  switch (buffers_.Return(buffer)) {
  case KSRSD::StreamBufferPool::ReturnOutcome::Accepted:
    return true;
  case KSRSD::StreamBufferPool::ReturnOutcome::OutOfRange:
    KS_PANIC(kEventQueueSource, __LINE__, "Given Pointer is Out Of Range...");
  case KSRSD::StreamBufferPool::ReturnOutcome::NotInUse:
    break;
  }
  return false;
}

void KSResourceStreamLoadEventQueue::ReturnStreamBuffer(void* buffer) { TryReturnStreamBuffer(buffer); }

void KSResourceStreamLoadEventQueue::ActOnTask(KSResourceInfo* info, TaskAction action) {
  if (!table_ || !info) return;
  // The task is acted on under the read lock: once that is let go the
  // scheduler may hand the task to another request.
  KSKR::KSScopedReadLock read(table_->lock);
  if (auto* task = static_cast<KSRSD::StreamTransferTask*>(table_->FindLocked(info))) {
    switch (action) {
    case TaskAction::Cancel:
      task->RequestCancel(false);
      break;
    case TaskAction::Suspend:
      task->SetSuspend();
      break;
    case TaskAction::Resume:
      task->ClearSuspend();
      break;
    }
  }
}

void KSResourceStreamLoadEventQueue::CancelTaskOf(KSResourceInfo* info) { ActOnTask(info, TaskAction::Cancel); }

void KSResourceStreamLoadEventQueue::CancelStream(KSResourceInfo* info) {
  ActOnTask(info, TaskAction::Cancel);
  if (taskManager_) taskManager_->SignalWork();
}

void KSResourceStreamLoadEventQueue::PauseStream(KSResourceInfo* info) {
  ActOnTask(info, TaskAction::Suspend);
  if (taskManager_) taskManager_->SignalWork();
}

void KSResourceStreamLoadEventQueue::ResumeStream(KSResourceInfo* info) {
  ActOnTask(info, TaskAction::Resume);
  if (taskManager_) taskManager_->SignalWork();
}

uint64_t KSResourceStreamLoadEventQueue::CountQueuedRequests() {
  KSKR::KSScopedLock lock(requestLock_);
  return requests_ ? requests_->size() : 0;
}

void KSResourceStreamLoadEventQueue::ProcessRequests() {
  // The requests are taken out first: creating a task takes the task lists'
  // lock and may push an event, and neither lock is ever held together with
  // the request lock.
  KSUT::KSVector<Request> taken(allocator_);
  {
    KSKR::KSScopedLock lock(requestLock_);
    if (!requests_) return;
    taken.swap(*requests_);
  }
  for (const Request& entry : taken) {
    switch (entry.command) {
    case KS_QUEUE_COMMAND_LOAD:
      CreateTask(entry);
      break;
    case KS_QUEUE_COMMAND_CANCEL:
      ActOnTask(entry.info, TaskAction::Cancel);
      break;
    default:
      KS_PANIC(kEventQueueSource, __LINE__, "Logical error. See message above.");
    }
  }
}

void KSResourceStreamLoadEventQueue::CreateTask(const Request& entry) {
  if (!table_) KS_PANIC(kEventQueueSource, __LINE__, "Invalid Parameter...");
  KSRSD::StreamTransferTask* task = pool_ ? pool_->Allocate() : nullptr;
  if (!task) {
    PushEvent(entry.request.GetKey(), KS_RESOURCE_RESULT_NO_TRANSFER_TASK, entry.request.GetOwner());
    AbandonInfo(entry.info);
    return;
  }
  if (!task->Setup(this, manager_, taskManager_, entry.info, entry.request)) {
    task->Release(table_->allocator);
    pool_->Return(task);
    AbandonInfo(entry.info);
    return;
  }
  {
    KSKR::KSScopedLock write(table_->lock);
    table_->newTasks.push_back(task);
  }
  // The client let go before the task existed: its cancel found nothing.
  if (entry.info->IsClientReleased()) task->RequestCancel(false);
}

} // namespace KSRS
