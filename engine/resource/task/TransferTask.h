#pragma once
// The common part of the pipeline's transfer tasks: the status words through
// which loader and post-processor threads report, the state numbering and
// the cancel word. The scheduler thread drives a task; worker threads only
// write its status words and clear its I/O-pending flag.
#include <atomic>
#include <cstdint>

#include "engine/io/file/KSFile.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/resource/dcx/KSResourceInterpreter.h"
#include "engine/resource/load/FileLoader.h"
#include "engine/resource/load/LoaderClient.h"
#include "engine/resource/load/LoaderStatus.h"
#include "engine/runtime/text/KSBasicString.h"

namespace KSRS {
class KSResourceRequest;
class KSResourceInfo;
class KSResourceManagerImpl;
} // namespace KSRS

namespace KSRSD {

struct CacheEntry;
class FileLoader;
class TransferTaskManager;
class TaskLoadHookObserver;

// Task states.
enum TransferState : int32_t {
  kStateNone = 0,
  kStatePatchOpen = 1,
  kStateCacheOpen = 2,
  kStateFileOpen = 3,
  kStateWaitClose = 4,
  kStatePrepare = 5,
  kStateLoading = 6,
  kStateLoopEnd = 8,
  kStateSuspend = 9,
  kStateError = 10,
  kStateForceTerminate = 11,
  kStateWaitNextBufferEmpty = 13,
  kStateWaitUnlockBuffer = 14,
  kStateChallengeSetup = 15,
};

// Task flags.
constexpr uint32_t kTaskOpened = 0x1;
constexpr uint32_t kTaskClosed = 0x2;
constexpr uint32_t kTaskFinalized = 0x4;
constexpr uint32_t kTaskReadError = 0x8;
constexpr uint32_t kTaskOtherError = 0x10;
constexpr uint32_t kTaskInfoCancelled = 0x20;
constexpr uint32_t kTaskSucceeded = 0x40;
constexpr uint32_t kTaskSuspendRequested = 0x80;
constexpr uint32_t kTaskAlreadyCached = 0x100;
constexpr uint32_t kTaskCompleted = 0x200;
constexpr uint32_t kTaskDcx = 0x400;
constexpr uint32_t kTaskBufferAllocated = 0x800;
constexpr uint32_t kTaskInterpreterRefused = 0x1000;
constexpr uint32_t kTaskTerminated = 0x2000;
constexpr uint32_t kTaskDataPhase = 0x4000;

// Cancel word bits.
constexpr uint32_t kCancelRequested = 0x1;
constexpr uint32_t kCancelVariant = 0x2;
constexpr uint32_t kCancelDelivered = 0x4;

// Context flag bits.
constexpr uint16_t kContextHeaderIssued = 0x4;
constexpr uint16_t kContextHeaderFirst = 0x8;
constexpr uint16_t kContextDataPhase = 0x20;

// Cache modes.
constexpr int32_t kCachePlain = 0;
constexpr int32_t kCacheRead = 1;
constexpr int32_t kCacheReadWrite = 2;
constexpr int32_t kCacheBypass = 3;

struct TransferFileContext {
  KSIO::KSFile file;
  KSIO::KSFileInputStream stream;
  KSTX::KSWString path;
  KSRS::KSResourceInterpreter* interpreter = nullptr;
  uint64_t dataBegin = 0;
  uint64_t dataEnd = 0;
  int64_t readOffset = -1;
  uint64_t outputSize = 0;
  uint16_t reserved = 0;
  uint16_t flags = 0;
};

class TransferTask : public LoaderClient {
public:
  TransferTask();
  ~TransferTask() override;

  virtual void NotifyLoadStarted() = 0;
  virtual void PostResult() = 0;
  virtual void NotifyCode6() = 0;
  bool Initialize(const char16_t* path, TransferTaskManager* manager, KSRS::KSResourceInfo* info,
                  KSKR::KSAllocator* allocator, uint8_t typeByte, int32_t requestWord);
  virtual void Release(KSKR::KSAllocator* allocator);
  bool Update() override = 0;
  virtual bool Start() = 0;
  virtual void ResetForRetry() = 0;
  virtual bool IsExemptFromLoadLimit() const = 0;
  virtual void Complete() = 0;

  int32_t GetState() override { return state_.load(std::memory_order_acquire); }
  void NotifyFileOpened() override;
  LoadHookObserver* GetHookObserver() override;

  void ShiftState(int32_t state, bool force);
  void RequestCancel(bool variant);
  void Finalize();
  const char* GetStateName() const;

  uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
  bool HasFlag(uint32_t flag) const { return (GetFlags() & flag) != 0; }
  uint32_t GetCancelWord() const { return cancel_.load(std::memory_order_acquire); }
  bool IsDelivered() const { return (GetCancelWord() & kCancelDelivered) != 0; }
  bool IsCacheOnly() const { return (options_ & 1u) != 0; }
  KSRS::KSResourceInfo* GetResourceInfo() const { return info_; }
  void SetSetupPermitted(uint32_t permitted) { setupPermitted_.store(permitted, std::memory_order_release); }
  uint32_t GetSetupPermitted() const { return setupPermitted_.load(std::memory_order_acquire); }
  void SetNextInSetupOrder(TransferTask* next) { nextInSetupOrder_.store(next, std::memory_order_release); }

protected:
  void SetFlag(uint32_t flag) { flags_.fetch_or(flag, std::memory_order_acq_rel); }
  void ClearFlag(uint32_t flag) { flags_.fetch_and(~flag, std::memory_order_acq_rel); }
  // Clears everything but the request-owned fields; drops the hook observer.
  void ResetBase();
  void DestroyHookObserver();
  void DestroyInterpreter();
  bool IsIoPending() const { return __atomic_load_n(&ioPending_, __ATOMIC_ACQUIRE) != 0; }
  void SetIoPending() { __atomic_store_n(&ioPending_, uint8_t(1), __ATOMIC_RELEASE); }
  bool IsTerminating() const;
  // Loader hand-overs shared by file and stream tasks. A loader that is not
  // running would never answer: the task then ends as if it had been
  // terminated.
  void SubmitOpen(FileLoader::OpenRequest& r);
  // What every read asks of the loader, for the request's cipher.
  FileLoader::ReadRequest MakeReadRequest(void* destination, uint64_t size, const KSRS::KSResourceRequest& request);
  void SubmitRead(FileLoader::ReadRequest& r, bool headerIssued);
  // Sets the file context up for the request: read through an interpreter
  // for its type when one is made (the request's own factory comes before
  // the resource manager's), else over the request's byte range.
  void PrepareContext(const KSRS::KSResourceRequest& request);
  // The path a request names: its key's, else its own text.
  static const char16_t* PathOf(const KSRS::KSResourceRequest& request);
  void IssueClose();

  KSKR::KSAllocator* outputAllocator_ = nullptr;
  KSRS::KSResourceInfo* info_ = nullptr;
  KSRS::KSResourceManagerImpl* resourceManager_ = nullptr;
  TransferTaskManager* manager_ = nullptr;
  FileLoader* pathLoader_ = nullptr;
  FileLoader* cacheableLoader_ = nullptr;
  FileLoader* currentLoader_ = nullptr;
  PostProcessor* postProcessorSlot_ = nullptr;
  int32_t requestWord_ = -1;
  uint32_t options_ = 0;
  std::atomic<int32_t> state_{kStateNone};
  int32_t readStatus_ = 0;
  int32_t chunkStatus_ = kChunkIdle;
  int32_t openStatus_ = 0;
  int32_t requestStatus_ = kRequestPending;
  int32_t cacheMode_ = kCachePlain;
  int32_t savedCacheMode_ = kCachePlain;
  int32_t patchFlag_ = 0;
  std::atomic<TransferTask*> nextInSetupOrder_{nullptr};
  TransferFileContext context_;
  uint64_t remaining_ = 0;
  uint64_t bytesInFlight_ = 0;
  void (*openCallback_)(void* owner) = nullptr;
  void* ownerWord_ = nullptr;
  const CacheEntry* cacheEntry_ = nullptr;
  TaskLoadHookObserver* hookObserver_ = nullptr;
  std::atomic<uint32_t> flags_{0};
  std::atomic<uint32_t> setupPermitted_{1};
  std::atomic<uint32_t> cancel_{0};
  uint8_t ioPending_ = 0;
};

} // namespace KSRSD
