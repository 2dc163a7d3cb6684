// Implements KSThreadDebugger: a diagnostic tracker for multi-threaded code.
#include "engine/kernel/debug/KSThreadDebugger.h"

#include <atomic>
#include <cstring>
#include <new>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "engine/kernel/heap/KSHeapStrategyBase.h"
#include "engine/kernel/debug/KSDebugHeap.h"
#include "engine/kernel/debug/KSDebuggerSwitches.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSPanic.h"
#include "platform/os/thread/Thread.h"

namespace KSKRD {

// Records sit in several lists at once (a holder in its object's and in its
// thread's), so the links live in the records and cost no allocation.
template <class T> struct DebugListLinks {
  T* previous = nullptr;
  T* next = nullptr;
};

template <class T, DebugListLinks<T> T::*Member> class DebugList {
public:
  T* First() const { return first_; }
  static T* Next(const T* node) { return (node->*Member).next; }
  bool Empty() const { return first_ == nullptr; }
  uint32_t Size() const { return size_; }

  void PushBack(T* node) {
    DebugListLinks<T>& links = node->*Member;
    links.previous = last_;
    links.next = nullptr;
    if (last_)
      (last_->*Member).next = node;
    else
      first_ = node;
    last_ = node;
    ++size_;
  }

  void Remove(T* node) {
    DebugListLinks<T>& links = node->*Member;
    if (links.previous)
      (links.previous->*Member).next = links.next;
    else
      first_ = links.next;
    if (links.next)
      (links.next->*Member).previous = links.previous;
    else
      last_ = links.previous;
    links = {};
    --size_;
  }

private:
  T* first_ = nullptr;
  T* last_ = nullptr;
  uint32_t size_ = 0;
};

} // namespace KSKRD

namespace KSKR {

namespace {

constexpr const char* kThreadDebuggerSource = "KSThreadDebugger";
constexpr size_t kReportSize = 1024;
constexpr int32_t kExclusive = 0;
constexpr int32_t kShared = 1;
constexpr int32_t kMessageCreated = 0;
constexpr int32_t kMessageSent = 1;
constexpr int32_t kMessageReceived = 2;

using Guard = KSKR::KSScopedLock<KSPlainLightMutex>;

uint32_t Caller() { return platform::os::CurrentThreadId(); }

// Reports print thread ids in pointer form where the texts say %p.
const void* IdPointer(uint32_t threadId) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(threadId)); }

const char* FileText(const char* file) { return file ? file : "<Unknown>"; }

bool TracksHolders(int32_t kind) { return kind == KS_SYNC_KIND_EXCLUSIVE || kind == KS_SYNC_KIND_SHARED; }
bool CountsLocks(int32_t kind) { return kind >= KS_SYNC_KIND_EXCLUSIVE && kind <= KS_SYNC_KIND_COUNTED; }

} // namespace

struct KSThreadDebugger::HolderRecord {
  KSKRD::DebugListLinks<HolderRecord> objectLinks;
  KSKRD::DebugListLinks<HolderRecord> threadLinks;
  int32_t state = kExclusive;
  SyncRecord* sync = nullptr;
  ThreadRecord* thread = nullptr;
  const char* file = nullptr;
  int32_t line = 0;
};

struct KSThreadDebugger::WaitRecord {
  KSKRD::DebugListLinks<WaitRecord> objectLinks;
  SyncRecord* sync = nullptr;
  ThreadRecord* thread = nullptr;
  const char* file = nullptr;
  int32_t line = 0;
};

struct KSThreadDebugger::MessageRecord {
  KSKRD::DebugListLinks<MessageRecord> ownerLinks;
  const void* address = nullptr;
  int32_t state = kMessageCreated;
  uint32_t creator = 0;
  const char* file = nullptr;
  int32_t line = 0;
  // A separate flag rather than -1 in the id: any id is a valid owner.
  bool owned = false;
  uint32_t owner = 0;
};

struct KSThreadDebugger::SyncRecord {
  KSKRD::DebugList<HolderRecord, &HolderRecord::objectLinks> exclusiveHolders;
  KSKRD::DebugList<HolderRecord, &HolderRecord::objectLinks> sharedHolders;
  KSKRD::DebugList<WaitRecord, &WaitRecord::objectLinks> waiters;
  int32_t kind = KS_SYNC_KIND_EXCLUSIVE;
  const void* object = nullptr;
  int32_t first = 0;
  int32_t second = 0;
  uint32_t creator = 0;
  const char* file = nullptr;
  int32_t line = 0;
  int32_t lockCount = 0;
  int32_t sharedLockCount = 0;
};

struct KSThreadDebugger::ThreadRecord {
  uint32_t id = 0;
  char name[KS_THREAD_NAME_CAPACITY] = {};
  void* pointer = nullptr;
  int32_t value = 0;
  MessageRecord* currentMessage = nullptr;
  WaitRecord* pendingWait = nullptr;
  KSKRD::DebugList<HolderRecord, &HolderRecord::threadLinks> heldLocks;
  KSKRD::DebugList<MessageRecord, &MessageRecord::ownerLinks> ownedMessages;
};

KSThreadDebugger::KSThreadDebugger(KSDebugHeap* heap, KSDebuggerReportCallback reportCallback, void* userData)
    : heap_(heap), reportCallback_(reportCallback), userData_(userData),
      threads_(KSDebugStdAllocator<std::pair<const uint32_t, ThreadRecord*>>(heap)),
      messages_(KSDebugStdAllocator<std::pair<const void* const, MessageRecord*>>(heap)),
      syncs_(KSDebugStdAllocator<std::pair<const void* const, SyncRecord*>>(heap)) {
  lock_.Initialize();
}

KSThreadDebugger::~KSThreadDebugger() {
  {
    Guard guard(lock_);
    // Every holder and wait hangs in its object's lists.
    for (auto& [object, sync] : syncs_) {
      while (HolderRecord* holder = sync->exclusiveHolders.First()) {
        sync->exclusiveHolders.Remove(holder);
        DeleteRecord(holder);
      }
      while (HolderRecord* holder = sync->sharedHolders.First()) {
        sync->sharedHolders.Remove(holder);
        DeleteRecord(holder);
      }
      while (WaitRecord* wait = sync->waiters.First()) {
        sync->waiters.Remove(wait);
        DeleteRecord(wait);
      }
      DeleteRecord(sync);
    }
    syncs_.clear();
    for (auto& [address, message] : messages_)
      DeleteRecord(message);
    messages_.clear();
    for (auto& [id, thread] : threads_)
      DeleteRecord(thread);
    threads_.clear();
  }
  lock_.Finalize();
}

// ---------------------------------------------------------------------------
// Records

template <class T, class... Args> T* KSThreadDebugger::NewRecord(Args&&... args) {
  void* block = heap_->AllocateAligned(sizeof(T), alignof(T));
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void KSThreadDebugger::DeleteRecord(T* record) {
  record->~T();
  heap_->Free(record);
}

// A table that cannot grow stops the program; the record goes first.
template <class Map, class K, class T> void KSThreadDebugger::Insert(Map& table, const K& key, T* record) {
  try {
    table.emplace(key, record);
  } catch (...) {
    DeleteRecord(record);
    throw;
  }
}

KSThreadDebugger::ThreadRecord* KSThreadDebugger::FindThread(uint32_t threadId) {
  const auto found = threads_.find(threadId);
  return found == threads_.end() ? nullptr : found->second;
}

KSThreadDebugger::SyncRecord* KSThreadDebugger::FindSync(const void* object) {
  const auto found = syncs_.find(object);
  return found == syncs_.end() ? nullptr : found->second;
}

KSThreadDebugger::MessageRecord* KSThreadDebugger::FindMessage(const void* message) {
  const auto found = messages_.find(message);
  return found == messages_.end() ? nullptr : found->second;
}

KSThreadDebugger::ThreadRecord* KSThreadDebugger::RegisterThread(uint32_t threadId) {
  ThreadRecord* thread = NewRecord<ThreadRecord>();
  if (!thread) return nullptr;
  thread->id = threadId;
  Insert(threads_, threadId, thread);
  return thread;
}

const char* KSThreadDebugger::NameOf(uint32_t threadId) {
  const ThreadRecord* thread = FindThread(threadId);
  return thread && thread->name[0] ? thread->name : "No name";
}

KSThreadDebugger::HolderRecord* KSThreadDebugger::FindHolder(SyncRecord* sync, ThreadRecord* thread, int32_t state) {
  for (HolderRecord* held = thread->heldLocks.First(); held; held = decltype(thread->heldLocks)::Next(held))
    if (held->sync == sync && held->state == state) return held;
  return nullptr;
}

void KSThreadDebugger::AddHolder(SyncRecord* sync, ThreadRecord* thread, int32_t state, const char* file,
                                 int32_t line) {
  HolderRecord* holder = NewRecord<HolderRecord>();
  if (!holder) return;
  holder->state = state;
  holder->sync = sync;
  holder->thread = thread;
  holder->file = file;
  holder->line = line;
  (state == kExclusive ? sync->exclusiveHolders : sync->sharedHolders).PushBack(holder);
  thread->heldLocks.PushBack(holder);
}

void KSThreadDebugger::RemoveHolder(HolderRecord* holder) {
  (holder->state == kExclusive ? holder->sync->exclusiveHolders : holder->sync->sharedHolders).Remove(holder);
  holder->thread->heldLocks.Remove(holder);
  DeleteRecord(holder);
}

void KSThreadDebugger::RemoveWait(WaitRecord* wait) {
  wait->sync->waiters.Remove(wait);
  if (wait->thread->pendingWait == wait) wait->thread->pendingWait = nullptr;
  DeleteRecord(wait);
}

void KSThreadDebugger::RemovePendingWait(ThreadRecord* thread) {
  if (thread && thread->pendingWait) RemoveWait(thread->pendingWait);
}

// Takes the message out of its owner's list; the owner must be registered.
void KSThreadDebugger::DetachMessage(MessageRecord* message) {
  ThreadRecord* owner = FindThread(message->owner);
  owner->ownedMessages.Remove(message);
  if (owner->currentMessage == message) owner->currentMessage = nullptr;
}

// ---------------------------------------------------------------------------
// Reporting

template <class... Args> void KSThreadDebugger::Report(const char* format, const Args&... args) {
  // A report raised while the callback runs would only recurse.
  if (reporting_ || !reportCallback_) return;
  char local[kReportSize];
  char* block = static_cast<char*>(heap_->Allocate(kReportSize));
  struct Release {
    KSDebugHeap* heap;
    char* block;
    ~Release() {
      if (block) heap->Free(block);
    }
  } release{heap_, block};
  char* text = block ? block : local;
  KSSNPrintf(text, kReportSize, format, args...);
  reporting_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{reporting_};
  reportCallback_(userData_, text);
}

// ---------------------------------------------------------------------------
// Threads

void KSThreadDebugger::OnThreadCreated(uint32_t threadId, void* pointer, int32_t value) {
  Guard guard(lock_);
  if (FindThread(threadId)) {
    Report("Detected thread ID confliction\nThread ID : %d <%s>\n", threadId, NameOf(threadId));
    return;
  }
  if (ThreadRecord* thread = RegisterThread(threadId)) {
    thread->pointer = pointer;
    thread->value = value;
  }
}

bool KSThreadDebugger::SetThreadName(uint32_t threadId, const char* name) {
  Guard guard(lock_);
  ThreadRecord* thread = FindThread(threadId);
  if (!thread) thread = RegisterThread(threadId);
  if (!thread) return false;
  size_t length = name ? std::strlen(name) : 0;
  if (length > KS_THREAD_NAME_CAPACITY - 1) length = KS_THREAD_NAME_CAPACITY - 1;
  if (length) std::memcpy(thread->name, name, length);
  thread->name[length] = '\0';
  return true;
}

KSThreadName KSThreadDebugger::GetThreadName(uint32_t threadId) {
  Guard guard(lock_);
  KSThreadName result{};
  const char* name = NameOf(threadId);
  std::memcpy(result.text, name, std::strlen(name) + 1);
  return result;
}

void KSThreadDebugger::OnThreadDestroyed(uint32_t threadId) {
  Guard guard(lock_);
  ThreadRecord* thread = FindThread(threadId);
  if (!thread) {
    Report("Tried todestroy nonexistent thread\nThread : %d\n", threadId);
    return;
  }

  for (HolderRecord* held = thread->heldLocks.First(); held; held = decltype(thread->heldLocks)::Next(held)) {
    if (TracksHolders(held->sync->kind)) {
      Report("Thread terminated leaving lock\nThread      : %d <%s>\nSync Object : %p\n", threadId, NameOf(threadId),
             held->sync->object);
      break;
    }
  }
  while (HolderRecord* held = thread->heldLocks.First())
    RemoveHolder(held);

  if (WaitRecord* wait = thread->pendingWait) {
    Report("Thread terminated during sync\nThread      : %d <%s>\nSync Object : %p\n", threadId, NameOf(threadId),
           wait->sync->object);
    RemoveWait(wait);
  }

  if (MessageRecord* message = thread->ownedMessages.First()) {
    Report("Thread terminated holding message yet\nThread   : %d\nMessage  : %p\nMessage created : %s\n"
           "           line : %d\n",
           threadId, message->address, FileText(message->file), message->line);
  }
  while (MessageRecord* message = thread->ownedMessages.First()) {
    thread->ownedMessages.Remove(message);
    messages_.erase(message->address);
    DeleteRecord(message);
  }
  thread->currentMessage = nullptr;

  threads_.erase(threadId);
  DeleteRecord(thread);
}

// ---------------------------------------------------------------------------
// Sync objects

void KSThreadDebugger::OnSyncObjectCreated(int32_t kind, const void* object, int32_t first, int32_t second,
                                           const char* file, int32_t line) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  if (SyncRecord* existing = FindSync(object)) {
    if (existing->creator != caller) {
      Report("Tried tore-create sync object by secondary thread\nPrimary thread   : %d\nSecondary thread : %d\n"
             "Object : %p\nFile   : %s\nLine   : %d\n",
             existing->creator, caller, object, FileText(file), line);
    }
    return;
  }
  SyncRecord* sync = NewRecord<SyncRecord>();
  if (!sync) return;
  sync->kind = kind;
  sync->object = object;
  sync->first = first;
  sync->second = second;
  sync->creator = caller;
  sync->file = file;
  sync->line = line;
  Insert(syncs_, object, sync);
}

void KSThreadDebugger::OnSyncObjectDestroyed(const void* object, const char* file, int32_t line) {
  Guard guard(lock_);
  SyncRecord* sync = FindSync(object);
  if (!sync) return;
  if (TracksHolders(sync->kind)) {
    const char* lockedFile = nullptr;
    int32_t lockedLine = 0;
    bool locked = true;
    if (const HolderRecord* holder = sync->exclusiveHolders.First()) {
      lockedFile = holder->file;
      lockedLine = holder->line;
    } else if (const HolderRecord* shared = sync->sharedHolders.First()) {
      lockedFile = shared->file;
      lockedLine = shared->line;
    } else if (const WaitRecord* wait = sync->waiters.First()) {
      lockedFile = wait->file;
      lockedLine = wait->line;
    } else {
      locked = false;
    }
    if (locked) {
      Report("Tried todestroy sync obj locked yet\nObject      : %p\nFile        : %s\nLine        : %d\n"
             "Locked File : %s\nLocked Line : %d\n",
             object, FileText(file), line, FileText(lockedFile), lockedLine);
    }
  }
  while (HolderRecord* holder = sync->exclusiveHolders.First())
    RemoveHolder(holder);
  while (HolderRecord* holder = sync->sharedHolders.First())
    RemoveHolder(holder);
  while (WaitRecord* wait = sync->waiters.First())
    RemoveWait(wait);
  syncs_.erase(object);
  DeleteRecord(sync);
}

void KSThreadDebugger::CheckSyncObject(const void* object) {
  Guard guard(lock_);
  if (FindSync(object)) return;
  const uint32_t caller = Caller();
  Report("Tried tomanupulate nonexistent sync obj\nThread   : %p <%s>\nSync-Obj : %p\n", IdPointer(caller),
         NameOf(caller), object);
}

void KSThreadDebugger::OnLockBegin(const void* object, int32_t timeoutMicroseconds, const char* file, int32_t line) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  SyncRecord* sync = FindSync(object);
  if (!sync) {
    Report("Tried tolock nonexistent sync object\nThread   : %p <%s>\nSync-Obj : %p\n", IdPointer(caller),
           NameOf(caller), object);
    return;
  }
  ThreadRecord* thread = FindThread(caller);
  if (sync->kind == KS_SYNC_KIND_IGNORED || !thread) return;
  if (sync->kind == KS_SYNC_KIND_EXCLUSIVE && FindHolder(sync, thread, kExclusive)) {
    Report("Tried tolock same sync-obj multiply\nThread   : %p <%s>\nSync-Obj : %p\n", IdPointer(caller),
           NameOf(caller), object);
    return;
  }
  if (timeoutMicroseconds != KS_INFINITE) return;
  // A thread waits for one thing at a time; a wait whose end was never
  // reported is over.
  RemovePendingWait(thread);
  WaitRecord* wait = NewRecord<WaitRecord>();
  if (!wait) return;
  wait->sync = sync;
  wait->thread = thread;
  wait->file = file;
  wait->line = line;
  sync->waiters.PushBack(wait);
  thread->pendingWait = wait;
  CheckDeadlock(thread, sync);
}

// Thread T starts waiting without limit on O: every object that O's holders
// hold or wait for (and so on) is reached; T holding any of them closes a
// cycle.
void KSThreadDebugger::CheckDeadlock(ThreadRecord* thread, SyncRecord* awaited) {
  if (!TracksHolders(awaited->kind) || awaited->exclusiveHolders.Empty()) return;
  if (awaited->kind == KS_SYNC_KIND_SHARED &&
      (FindHolder(awaited, thread, kExclusive) || FindHolder(awaited, thread, kShared)))
    return;

  using Reached = std::set<const SyncRecord*, std::less<const SyncRecord*>, KSDebugStdAllocator<const SyncRecord*>>;
  Reached reached{KSDebugStdAllocator<const SyncRecord*>(heap_)};
  std::vector<const SyncRecord*, KSDebugStdAllocator<const SyncRecord*>> pending{
      KSDebugStdAllocator<const SyncRecord*>(heap_)};
  const auto reach = [&](const SyncRecord* sync) {
    if (reached.insert(sync).second) pending.push_back(sync);
  };
  reach(awaited);
  while (!pending.empty()) {
    const SyncRecord* sync = pending.back();
    pending.pop_back();
    for (const HolderRecord* holder = sync->exclusiveHolders.First(); holder;
         holder = decltype(sync->exclusiveHolders)::Next(holder)) {
      const ThreadRecord* owner = holder->thread;
      if (owner->pendingWait) reach(owner->pendingWait->sync);
      for (const HolderRecord* held = owner->heldLocks.First(); held; held = decltype(owner->heldLocks)::Next(held))
        if (held->state == kExclusive) reach(held->sync);
    }
  }

  for (const HolderRecord* held = thread->heldLocks.First(); held; held = decltype(thread->heldLocks)::Next(held)) {
    if (held->state == kExclusive && reached.count(held->sync)) {
      Report("Dead lock detected\nThread   : %d <%s>\nSync-obj : %p\n", thread->id, NameOf(thread->id),
             awaited->object);
      return;
    }
  }
}

void KSThreadDebugger::TryLockBegin(const void* object, bool decimal) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  SyncRecord* sync = FindSync(object);
  const char* format = nullptr;
  if (!sync) {
    format = decimal ? "Tried tolock nonexistent sync object\nThread   : %d <%s>\nSync-Obj : %p\n"
                     : "Tried tolock nonexistent sync object\nThread   : %p <%s>\nSync-Obj : %p\n";
  } else if (sync->kind == KS_SYNC_KIND_EXCLUSIVE) {
    ThreadRecord* thread = FindThread(caller);
    if (thread && FindHolder(sync, thread, kExclusive)) {
      format = decimal ? "Tried tolock same sync-obj multiply\nThread   : %d <%s>\nSync-Obj : %p\n"
                       : "Tried tolock same sync-obj multiply\nThread   : %p <%s>\nSync-Obj : %p\n";
    }
  }
  if (!format) return;
  if (decimal)
    Report(format, caller, NameOf(caller), object);
  else
    Report(format, IdPointer(caller), NameOf(caller), object);
}

void KSThreadDebugger::OnTryLockBegin(const void* object) { TryLockBegin(object, false); }

void KSThreadDebugger::OnTryLockBegin(const void* object, const char*, int32_t) { TryLockBegin(object, false); }

void KSThreadDebugger::OnTryLockSharedBegin(const void* object) { TryLockBegin(object, true); }

void KSThreadDebugger::Locked(const void* object, bool success, const char* file, int32_t line, int32_t state,
                              bool waited) {
  Guard guard(lock_);
  ThreadRecord* thread = FindThread(Caller());
  if (waited) RemovePendingWait(thread);
  SyncRecord* sync = FindSync(object);
  if (!success || !sync) return;
  if (TracksHolders(sync->kind) && thread) AddHolder(sync, thread, state, file, line);
  if (CountsLocks(sync->kind)) ++(state == kExclusive ? sync->lockCount : sync->sharedLockCount);
}

void KSThreadDebugger::OnLocked(const void* object, bool success, const char* file, int32_t line) {
  Locked(object, success, file, line, kExclusive, true);
}

void KSThreadDebugger::OnTryLocked(const void* object, bool success, const char* file, int32_t line) {
  Locked(object, success, file, line, kExclusive, false);
}

// A shared lock may have waited as well; a wait left behind would show a
// deadlock that is not there.
void KSThreadDebugger::OnLockedShared(const void* object, bool success, const char* file, int32_t line) {
  Locked(object, success, file, line, kShared, true);
}

void KSThreadDebugger::OnUnlockBegin(const void* object) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  SyncRecord* sync = FindSync(object);
  if (!sync) {
    Report("Tried tounlock nonexistent sync object\nThread   : %d <%s>\nSync-Obj : %p\n", caller, NameOf(caller),
           object);
    return;
  }
  ThreadRecord* thread = FindThread(caller);
  if (!TracksHolders(sync->kind) || !thread) return;
  if (!FindHolder(sync, thread, kExclusive) && !FindHolder(sync, thread, kShared)) {
    Report("Tried tounlock sync-obj isn't locked\nThread   : %d <%s>\nSync-Obj : %p\n", caller, NameOf(caller), object);
  }
}

void KSThreadDebugger::Unlocked(const void* object, int32_t state) {
  Guard guard(lock_);
  SyncRecord* sync = FindSync(object);
  if (!sync) return;
  ThreadRecord* thread = FindThread(Caller());
  if (TracksHolders(sync->kind) && thread) {
    if (HolderRecord* holder = FindHolder(sync, thread, state)) RemoveHolder(holder);
  }
  if (CountsLocks(sync->kind)) --(state == kExclusive ? sync->lockCount : sync->sharedLockCount);
}

void KSThreadDebugger::OnUnlocked(const void* object) { Unlocked(object, kExclusive); }

void KSThreadDebugger::OnUnlockedShared(const void* object) { Unlocked(object, kShared); }

void KSThreadDebugger::OnSemaphoreReleaseBegin(const void* object) {
  Guard guard(lock_);
  if (FindSync(object)) return;
  const uint32_t caller = Caller();
  Report("Tried torelease nonexistent semaphore\nThread   : %p <%s>\nSync-Obj : %p\n", IdPointer(caller),
         NameOf(caller), object);
}

void KSThreadDebugger::OnSemaphoreReleased(const void* object, int32_t count) {
  Guard guard(lock_);
  SyncRecord* sync = FindSync(object);
  if (sync && CountsLocks(sync->kind)) sync->lockCount -= count;
}

int32_t KSThreadDebugger::GetLockCount(const void* object) {
  Guard guard(lock_);
  const SyncRecord* sync = FindSync(object);
  return sync ? sync->lockCount : 0;
}

int32_t KSThreadDebugger::GetSharedLockCount(const void* object) {
  Guard guard(lock_);
  const SyncRecord* sync = FindSync(object);
  return sync ? sync->sharedLockCount : 0;
}

// ---------------------------------------------------------------------------
// Messages

void KSThreadDebugger::OnMessageCreated(const void* message, const char* file, int32_t line) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  if (FindMessage(message)) {
    Report("Detected message object confliction\nThread ID : %d <%s>\nMessage   : %p\n", caller, NameOf(caller),
           message);
    return;
  }
  MessageRecord* record = NewRecord<MessageRecord>();
  if (!record) return;
  record->address = message;
  record->state = kMessageCreated;
  record->creator = caller;
  record->file = file;
  record->line = line;
  Insert(messages_, message, record);
}

void KSThreadDebugger::OnMessageSent(uint32_t recipientThreadId, const void* message) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  MessageRecord* record = FindMessage(message);
  if (!record) {
    Report("Tried tosend nonexistent message\nThread ID : %d <%s>\nMessage   : %p\nRecipient thread : %d <%s>\n",
           caller, NameOf(caller), message, recipientThreadId, NameOf(recipientThreadId));
    return;
  }
  ThreadRecord* recipient = FindThread(recipientThreadId);
  if (!recipient) {
    Report("Tried tosend message to nonexistent thread\nThread ID : %d <%s>\nMessage   : %p\n"
           "Recipient thread : %d (nonexistent)\n",
           caller, NameOf(caller), message, recipientThreadId);
    return;
  }
  if (record->owned) {
    if (!FindThread(record->owner)) {
      Report("Message owner lost in sending message\nThread ID : %d <%s>\nMessage   : %p\n"
             "Recipient thread : %d <%s>\nOwner thread : %d (lost)\n",
             caller, NameOf(caller), message, recipientThreadId, NameOf(recipientThreadId), record->owner);
    } else {
      DetachMessage(record);
    }
  }
  record->owned = true;
  record->owner = recipientThreadId;
  record->state = kMessageSent;
  recipient->ownedMessages.PushBack(record);
}

void KSThreadDebugger::OnMessageReceived(const void* message) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  MessageRecord* record = FindMessage(message);
  if (!record) {
    Report("Nonexistent message received\nThread ID : %d <%s>\nMessage   : %p\n", caller, NameOf(caller), message);
    return;
  }
  if (!record->owned || record->owner != caller) {
    const int32_t owner = record->owned ? static_cast<int32_t>(record->owner) : -1;
    Report("Message owner link broken in debugger\nThread ID : %d <%s>\nMessage   : %p\nOwner thread : %d <%s>\n",
           caller, NameOf(caller), message, owner, record->owned ? NameOf(record->owner) : "No name");
    return;
  }
  ThreadRecord* thread = FindThread(caller);
  if (!thread) {
    Report("Receive message operation in unregistered thread\nThread ID : %d (unregistered)\nMessage   : %p\n", caller,
           message);
    return;
  }
  if (thread->currentMessage) {
    Report("Detected message object leak\nThread ID : %d <%s>\nLeak message : %p\nNext message : %p\n", caller,
           NameOf(caller), thread->currentMessage->address, message);
  }
  record->state = kMessageReceived;
  thread->currentMessage = record;
}

void KSThreadDebugger::OnMessageDetached(const void* message) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  MessageRecord* record = FindMessage(message);
  if (!record) {
    Report("Tried to detach nonexistent message\nThread ID : %d <%s>\nMessage   : %p\n", caller, NameOf(caller),
           message);
    return;
  }
  ThreadRecord* thread = FindThread(caller);
  if (!thread) {
    Report("Receive message operation in unregistered thread\nThread ID : %d (unregistered)\nMessage   : %p\n", caller,
           message);
    return;
  }
  if (!record->owned || record->owner != caller) {
    const int32_t owner = record->owned ? static_cast<int32_t>(record->owner) : -1;
    Report("Tried to detach not-owning message\nThread ID : %d <%s>\nMessage   : %p\nOwner thread : %d <%s>\n", caller,
           NameOf(caller), message, owner, record->owned ? NameOf(record->owner) : "No name");
    return;
  }
  if (thread->currentMessage != record) {
    Report("Tried to detach non-current message\nThread ID : %d <%s>\nMessage   : %p\n", caller, NameOf(caller),
           message);
  }
  thread->currentMessage = nullptr;
}

void KSThreadDebugger::OnMessageDeleted(const void* message) {
  Guard guard(lock_);
  const uint32_t caller = Caller();
  MessageRecord* record = FindMessage(message);
  if (!record) {
    Report("Tried todelete nonexistent message\nThread ID : %d <%s>\nMessage   : %p\n", caller, NameOf(caller),
           message);
    return;
  }
  if (record->owned) {
    if (!FindThread(record->owner)) {
      Report("Tried todelete message of unregistered owner\nThread ID : %d <%s>\nMessage   : %p\n"
             "Owner thread : %d (unregistered)\n",
             caller, NameOf(caller), message, record->owner);
    } else {
      DetachMessage(record);
    }
  }
  messages_.erase(message);
  DeleteRecord(record);
}

void KSThreadDebugger::Dump(std::ostream& stream, int32_t detail) {
  Guard guard(lock_);
  for (const auto& [id, thread] : threads_) {
    stream << "Thread " << id << " : <" << NameOf(id) << ">" << std::endl;
    if (detail == 1) {
      stream << "\tLocking objects : " << thread->heldLocks.Size() << std::endl;
      stream << "\tOwning messages : " << thread->ownedMessages.Size() << std::endl;
      stream << std::endl;
    }
  }
}

} // namespace KSKR

// ---------------------------------------------------------------------------
// Life cycle

namespace {

using KSKR::KSDebugHeap;
using KSKR::KSThreadDebugger;
using KSKR::KSThreadDebuggerMemorySource;

std::atomic<KSThreadDebugger*> g_threadDebugger{nullptr};
bool g_threadDebuggerDestroyed = false;
// Which heap the live instance took, and what its own heap must hand back.
bool g_usesSharedHeap = true;
KSThreadDebuggerMemorySource g_ownConfiguration{};

// Immortal, like the memory debugger's.
KSDebugHeap* OwnHeap() {
  alignas(KSDebugHeap) static unsigned char storage[sizeof(KSDebugHeap)];
  static KSDebugHeap* const heap = new (storage) KSDebugHeap(KSKR::KS_HEAP_ID_THREAD_DEBUGGER);
  return heap;
}

// Under the singleton-creation mutex.
void ReleaseHeap(bool shared) {
  if (shared) {
    KSReleaseMemoryDebuggerHeap();
    return;
  }
  OwnHeap()->Finalize();
  const KSThreadDebuggerMemorySource released = g_ownConfiguration;
  g_ownConfiguration = KSThreadDebuggerMemorySource{};
  if (released.memoryBlock && released.releaseCallback) released.releaseCallback(released.memoryBlock);
}

} // namespace

__attribute__((weak)) KSThreadDebuggerMemorySource GetThreadDebuggerMemorySource() {
  return KSDefaultThreadDebuggerMemorySource();
}

KSThreadDebuggerMemorySource KSDefaultThreadDebuggerMemorySource() {
  if (!KSIsThreadDebuggerEnabled()) {
    KS_PANIC(KSKR::kThreadDebuggerSource, __LINE__,
             "Logical error. Default thread debugger configuration called while it is disabled.");
  }
  KSThreadDebuggerMemorySource source{};
  source.reportCallback = [](void*, const char*) {};
  return source;
}

KSThreadDebugger* KSCreateThreadDebugger() {
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  if (KSThreadDebugger* instance = g_threadDebugger.load(std::memory_order_acquire)) return instance;

  const KSThreadDebuggerMemorySource source = GetThreadDebuggerMemorySource();
  const bool shared = KSIsDebuggerHeapShared();
  KSDebugHeap* heap;
  if (shared) {
    heap = KSAcquireMemoryDebuggerHeap();
  } else {
    if (source.memorySize != 0 && !source.memoryBlock)
      KS_PANIC(KSKR::kThreadDebuggerSource, __LINE__, "GetThreadDebuggerMemorySource() returned NULL buffer.");
    if (source.memoryBlock) std::memset(source.memoryBlock, 0, source.memorySize);
    heap = OwnHeap();
    heap->Initialize(source.memoryBlock, source.memorySize);
    g_ownConfiguration = source;
  }

  // Until the debugger is published, a failure gives everything back.
  KSThreadDebugger* instance = nullptr;
  struct Rollback {
    KSDebugHeap* heap;
    bool shared;
    KSThreadDebugger** instance;
    bool committed = false;
    ~Rollback() {
      if (committed) return;
      if (*instance) {
        (*instance)->~KSThreadDebugger();
        heap->Free(*instance);
      }
      ReleaseHeap(shared);
    }
  } rollback{heap, shared, &instance};

  void* block = heap->AllocateAligned(sizeof(KSThreadDebugger), alignof(KSThreadDebugger));
  if (!block) return nullptr;
  instance = new (block) KSThreadDebugger(heap, source.reportCallback, source.userData);
  instance->SetThreadName(platform::os::CurrentThreadId(), "Main Thread");
  rollback.committed = true;
  g_usesSharedHeap = shared;
  g_threadDebuggerDestroyed = false;
  g_threadDebugger.store(instance, std::memory_order_release);
  return instance;
}

KSThreadDebugger* KSGetThreadDebugger() {
  if (KSThreadDebugger* instance = g_threadDebugger.load(std::memory_order_acquire)) return instance;
  return KSCreateThreadDebugger();
}

KSThreadDebugger* KSPeekThreadDebugger() { return g_threadDebugger.load(std::memory_order_acquire); }

void KSDestroyThreadDebugger() {
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  KSThreadDebugger* instance = g_threadDebugger.exchange(nullptr, std::memory_order_acq_rel);
  if (!instance) return;
  KSDebugHeap* heap = instance->GetHeap();
  instance->~KSThreadDebugger();
  heap->Free(instance);
  ReleaseHeap(g_usesSharedHeap);
}

void KSShutdownThreadDebugger() {
  {
    KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
    if (g_threadDebugger.load(std::memory_order_acquire) && !g_threadDebuggerDestroyed) {
      KSDestroyThreadDebugger();
      g_threadDebuggerDestroyed = true;
    }
  }
  KSSetThreadDebuggerEnabled(false);
}

KSDebugHeap* KSGetThreadDebuggerHeap() { return OwnHeap(); }

KSKR::KSThreadName KSGetThreadDebuggerThreadName(uint32_t threadId) {
  if (!KSIsThreadDebuggerEnabled()) {
    KSKR::KSThreadName disabled{};
    std::memcpy(disabled.text, "<ThreadDebugger disabled>", sizeof "<ThreadDebugger disabled>");
    return disabled;
  }
  return KSGetThreadDebugger()->GetThreadName(threadId);
}
