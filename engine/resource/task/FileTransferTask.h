#pragma once
// A transfer task that loads a whole file or a byte range of it into one
// output buffer, optionally after reading a 48-byte DCX header that tells the
// data range and the plain size.
#include <cstdint>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/resource/task/ChainedFileRsrcRequest.h"
#include "engine/resource/task/TransferTask.h"

namespace KSRS {
class KSResourceFileLoadEventQueue;
class KSResourceManagerImpl;
} // namespace KSRS

namespace KSRSD {

class FileTransferTask : public TransferTask {
public:
  static constexpr uint64_t kHeaderSize = 48;

  FileTransferTask();
  ~FileTransferTask() override;

  // Takes the request over from a queue; false when the request is not valid.
  bool Setup(KSRS::KSResourceFileLoadEventQueue* queue, KSRS::KSResourceManagerImpl* resourceManager,
             TransferTaskManager* manager, KSRS::KSResourceInfo* info, const KSRS::KSResourceFileRequest& request,
             bool cacheOnly);

  void NotifyLoadStarted() override;
  void PostResult() override;
  void NotifyCode6() override;
  void Release(KSKR::KSAllocator* allocator) override;
  bool Update() override;
  bool Start() override;
  void ResetForRetry() override;
  bool IsExemptFromLoadLimit() const override { return false; }
  void Complete() override;

  bool AllocateOutput();
  void IssueOpen();
  void IssueRead(uint64_t size);

  KSRS::KSResourceFileLoadEventQueue* GetParentQueue() const { return queue_; }
  const ChainedFileRsrcRequest& GetRequest() const { return request_; }

private:
  void Post(int32_t code);
  // False when the state has no handler.
  bool RunHandler(int32_t state);
  void HandlePatchOpen();
  void HandleCacheOpen();
  void HandleFileOpen();
  void HandlePrepare();
  void HandleLoading();
  void HandleLoopEnd();
  void HandleWaitClose();
  void HandleForceTerminate();
  void HandleChallengeSetup();
  // The answers shared by the three open states while the file is not open;
  // true when one of them applied.
  bool HandleOpenFailure();
  bool StartRead();
  bool IsReadComplete() const;
  uint64_t SourceSize();
  void FreeOwnedBuffer();

  KSRS::KSResourceFileLoadEventQueue* queue_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint64_t bufferSize_ = 0;
  uint64_t readBytes_ = 0;
  KSKR::KSAllocator* bufferAllocator_ = nullptr;
  bool ownsBuffer_ = false;
  // The data range was empty or ran backwards.
  bool rangeError_ = false;
  // The output size can never be allocated; the task fails instead of waiting.
  bool allocationImpossible_ = false;
  ChainedFileRsrcRequest request_;
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> mutex_;
  alignas(16) uint8_t header_[kHeaderSize] = {};
};

} // namespace KSRSD
