#pragma once
// File capsules: one game file, loaded once, shared by name and released by
// reference count, with the waiter nodes that tell a waiting party when the
// files it asked for have all arrived, and the load queue (FileLoadQueue) a
// capsule sits on from registration until its bytes are handed over.
//
// A capsule goes idle -> loading -> loaded -> (post-processing ->) done; the
// file manager drives it. Subclasses parse their bytes in OnLoaded.
//
// Threads: capsules, waiters and their lists are main-thread only. A queue
// guards its ring with its own lock for the duration of each operation, and
// no operation takes two queue locks.
//
// A waiter follows one queue only: given to a capsule of another queue while
// it still waits on a queued capsule, it stays where it is. Its owner sees
// null once the last capsule of that queue it was given has finished.
//
// Misuse panics: a queue index outside 0 to 4.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/resource/request/KSResourceFileHandle.h"
#include "engine/resource/request/KSResourceFileRequest.h"
#include "game/res/PyrnFilePath.h"
#include "game/res/ResCap.h"

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuNode;
class FileCap;
class FileLoadQueue;

constexpr int32_t kFileLoadQueueCount = 5;

enum FileCapState : uint8_t {
  FILECAP_IDLE = 0,
  FILECAP_LOADING = 1,
  FILECAP_LOADED = 2,
  FILECAP_POSTPROCESS = 3,
  FILECAP_DONE = 4,
};

class FileCapWaiter {
public:
  FileCapWaiter() = default;
  ~FileCapWaiter() { Unlink(); }
  FileCapWaiter(const FileCapWaiter&) = delete;
  FileCapWaiter& operator=(const FileCapWaiter&) = delete;

  // Leaves the current capsule's list (if any) for the head of this one's.
  void Attach(FileCap* capsule);
  // Leaves the capsule's list; a node attached to nothing stays as it is.
  void Unlink();
  // Null: everything this node was attached to has finished.
  FileCap* GetCapsule() const { return capsule_; }

private:
  friend class FileCap;
  FileCap* capsule_ = nullptr;
  FileCapWaiter* prev_ = nullptr;
  FileCapWaiter* next_ = nullptr;
};

// Called on a loader thread with the capsule as argument when the file has
// been opened; the pipeline defines what it may do there.
using FileLoadCallback = KSRS::KSResourceOpenCallback;

class FileCap : public ResCap {
public:
  static constexpr uint8_t kReleaseRequested = 0x01;
  static constexpr uint8_t kQueued = 0x02;
  static constexpr uint8_t kCompressed = 0x20;

  // The node (or null) waits in the capsule until registration places it.
  explicit FileCap(FileCapWaiter* waiter);
  // Drops the handle. The waiter list must be empty by now.
  ~FileCap() override;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  // Asked when a release-requested capsule reaches the head of its queue.
  virtual bool CanRelease() { return true; }
  // May change the request path before it is normalised.
  virtual void AdjustPath(PyrnTempFilePath& path);
  // Asked only with the own-load-heap bit; null keeps the pipeline's heap.
  virtual KSKR::KSAllocator* GetLoadHeap();
  virtual FileLoadCallback GetLoadCallback() { return nullptr; }
  virtual void OnLoaded() {}
  virtual void OnDataGiven(const void* /*data*/, uint32_t /*size*/) {}
  // True keeps the capsule at the head of its queue for another OnLoaded.
  virtual bool IsStillLoading() { return false; }
  virtual bool IsPostProcessDone() { return true; }

  // The capsule's request: its name, adjusted and normalised, ".dcx" and the
  // container type for a compressed file, its load heap and callback.
  void BuildRequest(KSRS::KSResourceFileRequest& request);

  // The state steps the loading cycle takes.
  void Finish();
  void GiveData(const void* data, uint32_t size);
  void LeavePostProcess();
  void RequestRelease();
  // Unlinks every waiter, head first.
  void ReleaseWaiters();

  uint8_t GetState() const { return state_; }
  void SetState(uint8_t state) { state_ = state; }
  uint8_t GetFlags() const { return flags_; }
  bool IsQueued() const { return (flags_ & kQueued) != 0; }
  bool IsReleaseRequested() const { return (flags_ & kReleaseRequested) != 0; }
  bool IsCompressed() const { return (flags_ & kCompressed) != 0; }
  void SetCompressed(bool on) { flags_ = on ? (flags_ | kCompressed) : (flags_ & ~kCompressed); }
  int32_t GetQueueIndex() const { return (flags_ >> 2) & 7; }
  void SetQueueIndex(int32_t index);
  bool IsPrefetch() const { return prefetch_; }
  void SetPrefetch(bool on) { prefetch_ = on; }
  bool HasOwnLoadHeap() const { return ownLoadHeap_; }
  void SetOwnLoadHeap(bool on) { ownLoadHeap_ = on; }
  // The capsule's slot in its queue's ring, -1 when in none. Kept in 32 bits
  // so a ring grown past 4,096 slots cannot wrap it.
  int32_t GetSlot() const { return slot_; }
  KSRS::KSResourceFileHandle& GetHandle() { return handle_; }
  FileCapWaiter* GetWaiters() const { return waiters_; }
  // Registration takes the constructor's node out.
  FileCapWaiter* TakePendingWaiter();
  // Set once the capsule's first failed load has been logged.
  bool failureLogged = false;

private:
  friend class FileCapWaiter;
  friend class FileLoadQueue;

  KSRS::KSResourceFileHandle handle_;
  uint8_t state_ = FILECAP_IDLE;
  uint8_t flags_ = kQueued;
  bool prefetch_ = false;
  bool ownLoadHeap_ = false;
  int32_t slot_ = -1;
  FileCapWaiter* waiters_ = nullptr;
  FileCapWaiter* pendingWaiter_ = nullptr;
};

// A first-in first-out ring of capsules; only the head is ever taken off.
class FileLoadQueue {
public:
  static constexpr int32_t kInitialCapacity = 512;

  // Lines of the queue's debug page: one per entry from the head.
  static constexpr int32_t kDebugLines = 32;

  // index is the queue's place among the five; slots come from heap. A heap
  // without room leaves the queue not ready.
  FileLoadQueue(int32_t index, KSKR::KSAllocator* heap, int32_t capacity = kInitialCapacity);
  // Frees the slots and takes the debug page away.
  ~FileLoadQueue();
  FileLoadQueue(const FileLoadQueue&) = delete;
  FileLoadQueue& operator=(const FileLoadQueue&) = delete;

  // At the tail; a full ring doubles, keeping order from slot 0.
  void Push(FileCap* capsule);
  // The head when it is loaded, or release-requested and idle; else null.
  FileCap* PopFinished();
  // Back at the head, queued again.
  void PushFront(FileCap* capsule);
  // Entry k behind the head when idle and not release-requested, else null;
  // inRange tells whether k lies within the queue.
  FileCap* GetIdle(int32_t k, bool& inRange);
  // Moves the node onto result when result will leave this queue after the
  // node's current capsule (see the header note).
  void AttachWaiter(FileCapWaiter* waiter, FileCap* result);
  // Requests release of every queued capsule, head first.
  void CancelAll();
  void MarkLoaded(FileCap* capsule);
  void MarkFailed(FileCap* capsule);

  bool IsReady() const { return slots_ != nullptr; }
  void SetName(const char* name) { name_ = name; }
  const char* GetName() const { return name_; }
  int32_t GetIndex() const { return index_; }
  int32_t GetCount();
  int32_t GetCapacity();
  // Entry k behind the head, or null past the end.
  FileCap* At(int32_t k);

  // The queue's page under parent, labelled with its name (set the name
  // first); nothing without a parent. Null when it has none.
  void BuildDebugPage(DbgMenuNode* parent);
  DbgMenuNode* GetDebugNode() const { return debugNode_; }

private:
  class Guard;
  int32_t CountLocked() const { return (tail_ + capacity_ - head_) % capacity_; }
  int32_t DistanceLocked(const FileCap* capsule) const { return (capsule->slot_ + capacity_ - head_) % capacity_; }
  void Grow();
  void PrintDebugLine(DbgMenuDraw& draw, int32_t k);

  KSKR::KSPlainLightMutex lock_;
  int32_t head_ = 0;
  int32_t tail_ = 0;
  int32_t capacity_ = 0;
  FileCap** slots_ = nullptr;
  KSKR::KSAllocator* heap_ = nullptr;
  int32_t index_ = 0;
  const char* name_ = "";
  DbgMenuNode* debugNode_ = nullptr;
};

} // namespace NS_PYRN
