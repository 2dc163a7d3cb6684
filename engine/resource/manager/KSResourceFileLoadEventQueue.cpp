// Implements KSResourceFileLoadEventQueue: the file-request queue.
#include "engine/resource/manager/KSResourceFileLoadEventQueue.h"

#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/resource/manager/KSResourceManagerImpl.h"
#include "engine/resource/request/KSResourceInfo.h"
#include "engine/resource/task/FileTaskPool.h"
#include "engine/resource/task/FileTaskTable.h"
#include "engine/runtime/KSPanic.h"

namespace KSRS {

KSResourceLoadEventQueue::KSResourceLoadEventQueue(KSResourceManagerImpl* manager, KSKR::KSAllocator* allocator)
    : allocator_(allocator), manager_(manager), taskManager_(manager ? manager->GetTaskManager() : nullptr) {
  if (!allocator) KS_PANIC("KSResourceLoadEventQueue", 61, "Given Allocator is NULL.");
}

KSResourceFileLoadEventQueue::KSResourceFileLoadEventQueue(KSResourceManagerImpl* manager, KSKR::KSAllocator* allocator)
    : KSResourceLoadEventQueue(manager, allocator) {}

KSResourceFileLoadEventQueue::~KSResourceFileLoadEventQueue() { Finalize(); }

bool KSResourceFileLoadEventQueue::Initialize(uint32_t capacity, KSRSD::FileTaskPool* pool) {
  Finalize();
  table_ = KSNewObject<KSRSD::FileTaskTable>(allocator_, allocator_);
  if (!table_) return false;
  table_->pool = pool;
  table_->capacity = capacity;
  if (taskManager_) {
    table_->maxLoads = taskManager_->GetMaxFileLoadNum();
    table_->terminateCacheRequests = taskManager_->GetTerminateCacheRequest();
  }
  table_->Reserve(capacity);
  const bool eventsCreated = events_.Create(allocator_);
  commands_ = KSNewObject<KSUT::KSVector<Command>>(allocator_, allocator_);
  if (!eventsCreated || !commands_) {
    Finalize();
    return false;
  }
  return true;
}

void KSResourceFileLoadEventQueue::AbandonInfo(KSResourceInfo* info) {
  if (!info) return;
  info->SetFileQueue(nullptr);
  info->MarkDone(false);
  if (manager_) manager_->TaskDoneResourceInfo(info);
}

bool KSResourceFileLoadEventQueue::Finalize() {
  // Asked whatever the state word says: a flush that races with the
  // scheduler dropping the queue can leave it registered while the word
  // reads "dropped", and a registration must never outlive its queue.
  if (table_ && taskManager_) taskManager_->UnregisterFileQueue(this);
  if (commands_) {
    KSUT::KSVector<Command> pending(allocator_);
    {
      KSKR::KSScopedLock lock(commandLock_);
      pending.swap(*commands_);
    }
    for (Command& command : pending)
      AbandonInfo(command.info);
    pending.clear();
    KSDeleteObject(commands_);
    commands_ = nullptr;
  }
  events_.Destroy();
  if (table_) {
    table_->ClearAll();
    KSDeleteObject(table_);
    table_ = nullptr;
  }
  state_.store(KS_QUEUE_CREATED, std::memory_order_release);
  return true;
}

KSResourceFileHandle KSResourceFileLoadEventQueue::RequestFile(KSResourceFileRequest& request) {
  return Issue(request, KS_QUEUE_COMMAND_LOAD);
}

KSResourceFileHandle KSResourceFileLoadEventQueue::RequestFileToCache(KSResourceFileRequest& request) {
  return Issue(request, KS_QUEUE_COMMAND_CACHE_ONLY);
}

KSResourceFileHandle KSResourceFileLoadEventQueue::Issue(KSResourceFileRequest& request, int32_t command) {
  if (!request.IsValid() || !commands_) return KSResourceFileHandle();
  KSResourceInfo* info = manager_ ? manager_->AcquireResourceInfo(request) : nullptr;
  if (!info) {
    PushEvent(request.GetKey(), -248, request.GetOwner());
    return KSResourceFileHandle();
  }
  info->SetFileQueue(this);
  KSResourceFileHandle handle(info);
  {
    KSKR::KSScopedLock lock(commandLock_);
    commands_->push_back(Command{command, info, request});
  }
  return handle;
}

bool KSResourceFileLoadEventQueue::Flush() {
  state_.store(KS_QUEUE_REGISTERED, std::memory_order_release);
  bool pending;
  {
    KSKR::KSScopedLock lock(commandLock_);
    pending = commands_ && !commands_->empty();
  }
  if (!pending || !taskManager_) return false;
  return taskManager_->RegisterFileQueue(this);
}

bool KSResourceFileLoadEventQueue::PushEvent(const KSResourceKey& key, int32_t result, void* owner) {
  // The event's handle is found before the event lock is taken: the manager
  // lock may never be taken inside it.
  return events_.Push(key, result, owner, manager_);
}

bool KSResourceFileLoadEventQueue::PeekEvent(KSResourceFileLoadEvent& event) { return events_.Peek(event); }

void KSResourceFileLoadEventQueue::DiscardEvent() { events_.Discard(); }

uint64_t KSResourceFileLoadEventQueue::CountEvents() { return events_.Count(); }

uint64_t KSResourceFileLoadEventQueue::CountQueuedRequests() {
  KSKR::KSScopedLock lock(commandLock_);
  return commands_ ? commands_->size() : 0;
}

void KSResourceFileLoadEventQueue::ProcessCommands() {
  KSKR::KSScopedLock lock(commandLock_);
  if (!commands_) return;
  for (const Command& command : *commands_) {
    switch (command.command) {
    case KS_QUEUE_COMMAND_LOAD:
      CreateTask(command, false);
      break;
    case KS_QUEUE_COMMAND_CACHE_ONLY:
      CreateTask(command, true);
      break;
    case 1:
    case 2:
      break;
    case KS_QUEUE_COMMAND_CANCEL:
      CancelTaskLocked(command.info);
      break;
    default:
      KS_PANIC("KSResourceFileLoadEventQueue", 469, "Logical error. See message above.");
    }
  }
  commands_->clear();
}

void KSResourceFileLoadEventQueue::CreateTask(const Command& command, bool cacheOnly) {
  if (!table_) KS_PANIC("KSResourceFileLoadEventQueue", cacheOnly ? 537 : 492, "Invalid Parameter...");
  KSRSD::FileTransferTask* task = table_->pool ? static_cast<KSRSD::FileTaskPool*>(table_->pool)->Allocate() : nullptr;
  if (!task) {
    PushEvent(command.request.GetKey(), -250, command.request.GetOwner());
    AbandonInfo(command.info);
    return;
  }
  if (!task->Setup(this, manager_, taskManager_, command.info, command.request, cacheOnly)) {
    task->Release(table_->allocator);
    table_->pool->Return(task);
    AbandonInfo(command.info);
    return;
  }
  {
    KSKR::KSScopedLock write(table_->lock);
    table_->newTasks.push_back(task);
  }
  // The client let go before the task existed: its cancel found nothing.
  if (command.info->IsClientReleased()) task->RequestCancel(false);
}

void KSResourceFileLoadEventQueue::CancelTask(KSResourceInfo* info) {
  KSKR::KSScopedLock lock(commandLock_);
  CancelTaskLocked(info);
}

void KSResourceFileLoadEventQueue::CancelTaskLocked(KSResourceInfo* info) {
  if (!table_) KS_PANIC("KSResourceFileLoadEventQueue", 583, "Invalid Parameter...");
  KSKR::KSScopedReadLock read(table_->lock);
  if (KSRSD::TransferTask* found = table_->FindLocked(info)) found->RequestCancel(false);
}

} // namespace KSRS
