#pragma once
// Declares KSResourceInfo: the shared record through which a transfer task delivers one request's data and state.
#include <atomic>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/resource/request/KSResourceKey.h"
#include "engine/runtime/container/KSList.h"

namespace KSRS {

class KSResourceFileLoadEventQueue;
class KSResourceInfoOwner;
class KSResourceOutputBufferHost;

// Load states.
constexpr int32_t KS_RESOURCE_STATE_IDLE = 0;
constexpr int32_t KS_RESOURCE_STATE_LOADING = 1;
constexpr int32_t KS_RESOURCE_STATE_DONE = 2;

// Info flags.
constexpr uint8_t KS_RESOURCE_FLAG_LOADED = 0x01;
constexpr uint8_t KS_RESOURCE_FLAG_AUTO_RELEASE = 0x02;
constexpr uint8_t KS_RESOURCE_FLAG_STREAM_ENDED = 0x04;
constexpr uint8_t KS_RESOURCE_FLAG_RELEASED = 0x10;
constexpr uint8_t KS_RESOURCE_FLAG_NOT_OWNED = 0x20;
constexpr uint8_t KS_RESOURCE_FLAG_TASK_DONE = 0x40;
constexpr uint8_t KS_RESOURCE_FLAG_CLIENT_RELEASED = 0x80;

// GetBuffer modes: only a loaded buffer, wait until done, no check.
constexpr int32_t KS_RESOURCE_BUFFER_IF_LOADED = 0;
constexpr int32_t KS_RESOURCE_BUFFER_WAIT = 1;
constexpr int32_t KS_RESOURCE_BUFFER_ANY = 2;

// The shared record through which a transfer task delivers one request's
// data and state to its client. Infos are pooled by the resource manager and
// lent out per request; clients reach them only through handles.
//
// Fields written by more than one thread are guarded by one process-wide
// re-entrant lock shared by every info (critical sections are a few loads and
// stores); the reference count has its own lock; the load state, the flags
// and the cancel flag are atomics, since single owners set some flags without
// the shared lock.
class KSResourceInfo {
public:
  // The owner gets the client release, and the buffer release notification.
  explicit KSResourceInfo(KSResourceInfoOwner* owner);
  KSResourceInfo(const KSResourceInfo&) = delete;
  KSResourceInfo& operator=(const KSResourceInfo&) = delete;
  ~KSResourceInfo();

  // Back to the state of a fresh loan: no data, no flags, type byte 255,
  // empty key, no references, idle, no queues, no output buffers (their
  // nodes are freed, the buffers are not touched).
  void Reset();

  void AddRef();
  // Drops a reference. The first time the count falls to 0 marks the info
  // released, hands it to its owner's ReleaseResourceInfo and returns every
  // remaining output buffer to its host; later falls to 0 (references taken
  // by events meanwhile) go to the owner's ReturnResourceInfo.
  void Release();
  bool IsReferenced();
  int32_t GetReferenceCount();

  // Counts a buffer lock and answers the oldest output buffer or the data.
  // 255 locks are the limit; one more stops the program.
  void* LockData();
  // The lock that takes the count to 0 frees the data when auto-release is
  // set. An unlock without a lock does nothing.
  void UnlockData();
  // Hands the oldest output buffer back to its host, or frees owned data to
  // the heap that owns it and tells the owner.
  void FreeBuffer();

  void* GetData();
  uint64_t GetSize();
  uint64_t GetAllocatedSize();
  KSKR::KSAllocator* GetDataAllocator();
  uint8_t GetLockCount();

  bool IsLocked();
  bool IsLoaded() const { return HasFlag(KS_RESOURCE_FLAG_LOADED); }
  bool IsAutoRelease() const { return HasFlag(KS_RESOURCE_FLAG_AUTO_RELEASE); }
  bool IsStreamEnded() const { return HasFlag(KS_RESOURCE_FLAG_STREAM_ENDED); }
  bool IsReleased() const { return HasFlag(KS_RESOURCE_FLAG_RELEASED); }
  bool IsTaskDone() const { return HasFlag(KS_RESOURCE_FLAG_TASK_DONE); }
  bool IsClientReleased() const { return HasFlag(KS_RESOURCE_FLAG_CLIENT_RELEASED); }
  bool IsNotOwned() const { return HasFlag(KS_RESOURCE_FLAG_NOT_OWNED); }
  bool IsCancelled() const { return cancel_.load(std::memory_order_acquire) != 0; }
  uint8_t GetFlags() const { return flags_.load(std::memory_order_acquire); }

  void Cancel() { cancel_.store(1, std::memory_order_release); }

  KSResourceKey GetKey();
  void SetKey(const KSResourceKey& key);
  uint8_t GetTypeByte();
  void SetTypeByte(uint8_t typeByte);

  int32_t GetLoadState() const { return loadState_.load(std::memory_order_acquire); }
  void MarkLoading() { loadState_.exchange(KS_RESOURCE_STATE_LOADING, std::memory_order_acq_rel); }
  // Sets or clears the loaded flag, then the state becomes done.
  void MarkDone(bool loaded);
  // Polls every millisecond until the state is done. A negative timeout
  // waits without limit; false when the time ran out first.
  bool WaitDone(int32_t timeoutMicroseconds = -1);

  void SetBuffer(void* data, uint64_t size, KSKR::KSAllocator* allocator);
  // With an allocated size apart from the data size (a load hook shrank it).
  void SetBuffer(void* data, uint64_t size, uint64_t allocatedSize, KSKR::KSAllocator* allocator);
  void SetSize(uint64_t size);
  void SetAutoRelease(bool on);
  void SetStreamEnded(bool on);

  void MarkTaskDone() { SetFlag(KS_RESOURCE_FLAG_TASK_DONE); }
  void MarkClientReleased() { SetFlag(KS_RESOURCE_FLAG_CLIENT_RELEASED); }
  void MarkNotOwned() { SetFlag(KS_RESOURCE_FLAG_NOT_OWNED); }

  KSResourceFileLoadEventQueue* GetFileQueue() const { return fileQueue_.load(std::memory_order_acquire); }
  void SetFileQueue(KSResourceFileLoadEventQueue* queue) { fileQueue_.store(queue, std::memory_order_release); }
  KSResourceOutputBufferHost* GetStreamQueue() const { return bufferHost_.load(std::memory_order_acquire); }
  void SetStreamQueue(KSResourceOutputBufferHost* host) { bufferHost_.store(host, std::memory_order_release); }
  KSResourceInfoOwner* GetOwner() const { return owner_; }

  // Output buffers of a stream transfer, oldest first.
  void PushOutputBuffer(void* buffer, uint64_t size);
  // Marks the data not owned and removes the oldest output buffer's node;
  // the buffer itself is the caller's. Null when there is none.
  void* PopOutputBuffer();
  bool HasOutputBuffer();

  // The lock every info shares; re-entrant on its owner.
  static KSKR::KSPlainLightMutex& SharedLock();

private:
  struct OutputBuffer {
    void* buffer;
    uint64_t size;
  };

  bool HasFlag(uint8_t flag) const { return (flags_.load(std::memory_order_acquire) & flag) != 0; }
  void SetFlag(uint8_t flag) { flags_.fetch_or(flag, std::memory_order_acq_rel); }
  void ClearFlag(uint8_t flag) { flags_.fetch_and(static_cast<uint8_t>(~flag), std::memory_order_acq_rel); }
  void FreeBufferLocked();

  KSKR::KSLockedCounter referenceCount_;
  std::atomic<int32_t> loadState_{KS_RESOURCE_STATE_IDLE};
  void* data_ = nullptr;
  uint64_t dataSize_ = 0;
  uint8_t lockCount_ = 0;
  std::atomic<uint8_t> flags_{0};
  std::atomic<uint8_t> cancel_{0};
  uint8_t typeByte_ = 0xFF;
  KSResourceKey key_;
  uint64_t allocatedSize_ = 0;
  std::atomic<KSResourceFileLoadEventQueue*> fileQueue_{nullptr};
  std::atomic<KSResourceOutputBufferHost*> bufferHost_{nullptr};
  KSUT::KSList<OutputBuffer> outputBuffers_;
  KSResourceInfoOwner* owner_;
  KSKR::KSAllocator* dataAllocator_ = nullptr;
};

} // namespace KSRS
