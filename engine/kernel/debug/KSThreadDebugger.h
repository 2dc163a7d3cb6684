#pragma once
// A diagnostic tracker for multi-threaded code. It keeps its own records of
// the registered threads, sync objects, lock holders, pending waits and
// thread messages, tests every reported operation against them and reports
// misuse and deadlocks as texts handed to the configuration's report
// callback. Misuse never stops the program; bookkeeping goes on.
//
// Everything lives on a private debug heap (the memory debugger's, while the
// debuggers share their heap). The shipped program leaves the debugger off
// and calls none of its hooks; whoever enables it calls them around its sync
// objects, threads and messages: On...Begin before an operation, On...ed
// after it. Every hook takes the debugger's lock for its whole duration, so
// hooks may be called from any thread; the calling thread's id comes from
// the platform.
//
// Builds on the debug heap, the memory debugger's shared heap, the sync
// objects and the engine printf.
#include <cstdint>
#include <iosfwd>
#include <map>

#include "engine/kernel/KSNonCopyable.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/debug/KSDebugStdAllocator.h"
#include "engine/kernel/debug/KSMemoryDebugger.h"

namespace KSKR {

class KSDebugHeap;

// Returned by the application's GetThreadDebuggerMemorySource. The report
// callback receives the user data and each finished text; the release
// callback gets the block back when the debugger is destroyed.
struct KSThreadDebuggerMemorySource {
  int32_t reserved;
  uint64_t memorySize;
  void* memoryBlock;
  void* userData;
  KSDebuggerReportCallback reportCallback;
  KSDebuggerReleaseCallback releaseCallback;
};

// How the debugger tracks a sync object's locks.
enum KSThreadDebuggerSyncKind : int32_t {
  // Exclusive holders; locking it again while holding it is reported;
  // deadlock detection applies.
  KS_SYNC_KIND_EXCLUSIVE = 0,
  // Exclusive and shared holders; a holder may lock it again; deadlock
  // detection applies unless the waiting thread already holds it.
  KS_SYNC_KIND_SHARED = 1,
  // Only a lock count; waits are recorded but never checked for deadlock.
  KS_SYNC_KIND_COUNTED = 2,
  // Ignored by the lock, unlock and count hooks.
  KS_SYNC_KIND_IGNORED = 3,
};

constexpr uint32_t KS_THREAD_NAME_CAPACITY = 32;

// A thread's name as a value, so it outlives the debugger's lock.
struct KSThreadName {
  char text[KS_THREAD_NAME_CAPACITY];
};

class KSThreadDebugger : public KSUT::KSNonCopyable {
public:
  KSThreadDebugger(KSDebugHeap* heap, KSDebuggerReportCallback reportCallback, void* userData);
  ~KSThreadDebugger() override;

  KSDebugHeap* GetHeap() const { return heap_; }

  // Threads. The pointer and the integer are kept with the record.
  void OnThreadCreated(uint32_t threadId, void* pointer, int32_t value);
  void OnThreadDestroyed(uint32_t threadId);
  // Registers the thread if needed; keeps 31 characters. False only when
  // the record cannot be made.
  bool SetThreadName(uint32_t threadId, const char* name);
  // "No name" for a thread that is not registered or has no name.
  KSThreadName GetThreadName(uint32_t threadId);

  // Sync objects. File and line name the caller's source position; a null
  // file prints as "<Unknown>". The two integers are kept with the record.
  void OnSyncObjectCreated(int32_t kind, const void* object, int32_t first, int32_t second, const char* file,
                           int32_t line);
  void OnSyncObjectDestroyed(const void* object, const char* file, int32_t line);
  void CheckSyncObject(const void* object);
  // Before a lock or a wait; a wait without limit (-1) is recorded and
  // checked for deadlock.
  void OnLockBegin(const void* object, int32_t timeoutMicroseconds, const char* file, int32_t line);
  // Before a try. The shared form's reports print the thread id as a number.
  void OnTryLockBegin(const void* object);
  void OnTryLockBegin(const void* object, const char* file, int32_t line);
  void OnTryLockSharedBegin(const void* object);
  void OnLocked(const void* object, bool success, const char* file, int32_t line);
  void OnTryLocked(const void* object, bool success, const char* file, int32_t line);
  void OnLockedShared(const void* object, bool success, const char* file, int32_t line);
  void OnUnlockBegin(const void* object);
  void OnUnlocked(const void* object);
  void OnUnlockedShared(const void* object);
  void OnSemaphoreReleaseBegin(const void* object);
  void OnSemaphoreReleased(const void* object, int32_t count);

  // Thread messages, by their address.
  void OnMessageCreated(const void* message, const char* file, int32_t line);
  void OnMessageSent(uint32_t recipientThreadId, const void* message);
  void OnMessageReceived(const void* message);
  void OnMessageDetached(const void* message);
  void OnMessageDeleted(const void* message);

  // Every registered thread in id order; detail 1 adds its lock and message
  // counts.
  void Dump(std::ostream& stream, int32_t detail);

  // Counters of a registered object (0 for an unknown one).
  int32_t GetLockCount(const void* object);
  int32_t GetSharedLockCount(const void* object);

private:
  struct ThreadRecord;
  struct SyncRecord;
  struct HolderRecord;
  struct WaitRecord;
  struct MessageRecord;

  template <class K, class V> using Table = std::map<K, V, std::less<K>, KSDebugStdAllocator<std::pair<const K, V>>>;

  template <class... Args> void Report(const char* format, const Args&... args);
  template <class T, class... Args> T* NewRecord(Args&&... args);
  template <class T> void DeleteRecord(T* record);
  template <class Map, class K, class T> void Insert(Map& table, const K& key, T* record);

  ThreadRecord* FindThread(uint32_t threadId);
  SyncRecord* FindSync(const void* object);
  MessageRecord* FindMessage(const void* message);
  ThreadRecord* RegisterThread(uint32_t threadId);
  const char* NameOf(uint32_t threadId);
  HolderRecord* FindHolder(SyncRecord* sync, ThreadRecord* thread, int32_t state);
  void AddHolder(SyncRecord* sync, ThreadRecord* thread, int32_t state, const char* file, int32_t line);
  void RemoveHolder(HolderRecord* holder);
  void RemoveWait(WaitRecord* wait);
  void RemovePendingWait(ThreadRecord* thread);
  void DetachMessage(MessageRecord* message);
  void ReportNonexistentTry(const void* object, bool decimal);
  void TryLockBegin(const void* object, bool decimal);
  void Locked(const void* object, bool success, const char* file, int32_t line, int32_t state, bool waited);
  void Unlocked(const void* object, int32_t state);
  void CheckDeadlock(ThreadRecord* thread, SyncRecord* awaited);

  KSDebugHeap* heap_;
  KSDebuggerReportCallback reportCallback_;
  void* userData_;
  bool reporting_ = false;
  KSPlainLightMutex lock_;
  Table<uint32_t, ThreadRecord*> threads_;
  Table<const void*, MessageRecord*> messages_;
  Table<const void*, SyncRecord*> syncs_;
};

} // namespace KSKR

// The application's configuration function (the engine's weak default calls
// KSDefaultThreadDebuggerMemorySource).
KSKR::KSThreadDebuggerMemorySource GetThreadDebuggerMemorySource();
// Allowed only while the thread debugger is enabled; asks for no block and
// no release, with a report callback that does nothing.
KSKR::KSThreadDebuggerMemorySource KSDefaultThreadDebuggerMemorySource();

// The debugger, created on first use.
KSKR::KSThreadDebugger* KSGetThreadDebugger();
// Null while no instance exists; creates nothing.
KSKR::KSThreadDebugger* KSPeekThreadDebugger();
// Configures, takes the heap, builds the debugger and registers the calling
// thread as "Main Thread". The instance accessor calls it.
KSKR::KSThreadDebugger* KSCreateThreadDebugger();
// Frees every record and the debugger, then gives its heap back.
void KSDestroyThreadDebugger();
// Destroys an existing instance and switches the debugger off.
void KSShutdownThreadDebugger();
// The thread debugger's own heap (heap id 1028), used while the debuggers do
// not share theirs.
KSKR::KSDebugHeap* KSGetThreadDebuggerHeap();
// The registered name, or "<ThreadDebugger disabled>" while the debugger is off.
KSKR::KSThreadName KSGetThreadDebuggerThreadName(uint32_t threadId);
